#include "runtime/region.h"
#include "runtime/region_hold.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

uintptr_t region_base;
size_t region_size;
uintptr_t region_bias;
namespace {
void *const no_slots[1] = {nullptr};
}
void *const *foreign_slots = no_slots;

namespace {

// 2 GiB: a reference keeps its top bit to tell a region offset from anything else.
size_t reserve_bytes = size_t(1) << 31;
// Pages are made accessible in steps as the range fills: what was never used costs
// nothing, even where the system accounts every writable page.
const size_t commit_step = size_t(8) << 20;
// Freed blocks kept resident over all classes: pools made and dropped in turn (one per
// verified system, for instance) reuse their pages instead of faulting them in again.
const size_t slack = size_t(8) << 20;
// Only blocks this large give their pages back.
const size_t release_from = size_t(64) << 10;

bool tried;
size_t bump, committed, resident_free;
size_t page;

// A range expected to fill is taken in large pages where the system has them: a fault each
// 2 MiB instead of each 4 kiB, which on some machines costs as much as the work done in the
// page. Only whole large pages that the range is expected to fill: a small program's few
// blocks stay on small pages. A large page is chosen when the bump first reaches it.
const size_t large_page = size_t(2) << 20;
size_t expected_to;            // the bump is expected to reach this soon
size_t decided_to;             // large pages below this were chosen or not

void choose_pages(size_t end)
{
    for (; decided_to < end; decided_to += large_page)
        if (decided_to + large_page <= expected_to)
            madvise(reinterpret_cast<void *>(region_base + decided_to), large_page, MADV_HUGEPAGE);
}

struct free_block {
    free_block *next;
};
// Per class: blocks whose pages are resident, and blocks whose pages may have gone back.
// The latter are listed outside them, as their pages may come back empty; the lists are
// never destroyed, as pools may be dropped at exit.
free_block *resident[REGION_MAX_CLASS + 1];
std::vector<void *> &released(int cls)
{
    static auto *lists = new std::vector<void *>[REGION_MAX_CLASS + 1];
    return lists[cls];
}

// Blocks given back lately whose pages are not yet returned: the blocks of a dropped pool
// mostly lie side by side, and one call for all of them costs the processors one flush of
// their address caches instead of one per block.
uintptr_t pending_from, pending_to;

void return_pending()
{
    uintptr_t from = (pending_from + page - 1) & ~(page - 1);
    uintptr_t to = pending_to & ~(page - 1);
    // Lazily: pages the system has not taken back by the next use cost no fault.
    if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_FREE) != 0)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    pending_from = pending_to = 0;
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
bool populate_fails;

bool reserve()
{
    if (tried)
        return region_base != 0;
    tried = true;
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // On a large page's boundary, so that the range's large pages are the system's.
    void *m = mmap(nullptr, reserve_bytes + large_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(m), from = (at + large_page - 1) & ~(large_page - 1);
    if (from > at)
        munmap(m, from - at);
    munmap(reinterpret_cast<void *>(from + reserve_bytes), at + large_page - from);
    m = reinterpret_cast<void *>(from);
    region_base = reinterpret_cast<uintptr_t>(m);
    region_bias = region_base - 0x80000000u;
    region_size = reserve_bytes;
    return true;
}

// The addresses outside the region, by index.
std::vector<void *> &slots()
{
    static std::vector<void *> v{nullptr};
    return v;
}
std::unordered_map<const void *, uint32_t> &slot_of()
{
    static std::unordered_map<const void *, uint32_t> m;
    return m;
}

size_t block_size(int cls) { return REGION_HEADER + (size_t(1) << cls); }

} // namespace

region_recent region_recents[1024];

uint32_t foreign_ref_entered(const void *p, region_recent &r)
{
    auto [it, fresh] = slot_of().try_emplace(p, 0);
    if (fresh) {
        std::vector<void *> &v = slots();
        if (v.size() >= 0x80000000u) {
            fputs("too many addresses outside the pool region\n", stderr);
            abort();
        }
        it->second = static_cast<uint32_t>(v.size());
        v.push_back(const_cast<void *>(p));
        foreign_slots = v.data();
    }
    r = region_recent{p, it->second};
    return it->second;
}

int region_class(size_t room)
{
    int cls = REGION_MIN_CLASS;
    while ((size_t(1) << cls) < room)
        if (++cls > static_cast<int>(REGION_MAX_CLASS))
            return -1;
    return cls;
}

void *region_alloc(int cls, bool zero, size_t zero_bytes, bool *was_resident)
{
    size_t size = block_size(cls);
    free_block *f = resident[cls];
    if (was_resident)
        *was_resident = f != nullptr;
    if (f) {
        resident[cls] = f->next;
        resident_free -= size;
    } else if (!released(cls).empty()) {
        // Its pages are returned before it is written again.
        if (pending_to > pending_from)
            return_pending();
        f = static_cast<free_block *>(released(cls).back());
        released(cls).pop_back();
    }
    if (f) {
        if (zero)
            memset(f, 0, zero_bytes < size ? zero_bytes : size);
        return f;
    }
    if (!reserve() || size > region_size - bump)
        return nullptr;
    size_t end = bump + size;
    if (end > committed) {
        size_t to = (end + commit_step - 1) / commit_step * commit_step;
        if (to > region_size)
            to = region_size;
        if (mprotect(reinterpret_cast<void *>(region_base + committed), to - committed, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        committed = to;
    }
    if (end > decided_to)
        choose_pages(end);
    void *block = reinterpret_cast<void *>(region_base + bump);
    bump = end;
    return block; // never used: zero
}

namespace {

// Holds of region_hold_freed.
int holding;

void release(void *block, int cls)
{
    uintptr_t from = reinterpret_cast<uintptr_t>(block), to = from + block_size(cls);
    if (from == pending_to && pending_to > pending_from) {
        pending_to = to;
    } else if (to == pending_from) {
        pending_from = from;
    } else {
        if (pending_to > pending_from)
            return_pending();
        pending_from = from;
        pending_to = to;
    }
    released(cls).push_back(block);
}

} // namespace

void region_free(void *block, int cls)
{
    size_t size = block_size(cls);
    free_block *f = static_cast<free_block *>(block);
    if (!holding && (size_t(1) << cls) >= release_from && resident_free + size > slack) {
        release(block, cls);
        return;
    }
    resident_free += size;
    f->next = resident[cls];
    resident[cls] = f;
}

void region_populate(void *from, size_t bytes)
{
    if (populate_fails || !bytes)
        return;
    size_t page_size = page ? page : static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uintptr_t a = reinterpret_cast<uintptr_t>(from) & ~(page_size - 1);
    uintptr_t b = (reinterpret_cast<uintptr_t>(from) + bytes + page_size - 1) & ~(page_size - 1);
    // A kernel without it says so once; the pages then come as they are touched.
    if (madvise(reinterpret_cast<void *>(a), b - a, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        populate_fails = true;
}

void region_return_freed()
{
    if (pending_to > pending_from)
        return_pending();
}

void region_hold_freed() { ++holding; }

void region_release_held()
{
    if (holding && --holding)
        return;
    // The largest first; given back in address order, so that neighbours go back in one run.
    std::vector<std::pair<free_block *, int>> surplus;
    for (int cls = REGION_MAX_CLASS; cls >= static_cast<int>(REGION_MIN_CLASS) && resident_free > slack; --cls) {
        if ((size_t(1) << cls) < release_from)
            break;
        while (resident[cls] && resident_free > slack) {
            free_block *f = resident[cls];
            resident[cls] = f->next;
            resident_free -= block_size(cls);
            surplus.emplace_back(f, cls);
        }
    }
    std::sort(surplus.begin(), surplus.end());
    for (auto [block, cls] : surplus)
        release(block, cls);
    region_return_freed();
}

void region_expect(size_t bytes)
{
    expected_to = bytes && bump < region_size ? bump + std::min(bytes, region_size - bump) : 0;
}

void region_set_limit(size_t bytes)
{
    if (!tried)
        reserve_bytes = bytes;
}

size_t region_used() { return bump; }
size_t region_resident_free() { return resident_free; }
