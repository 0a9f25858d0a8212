#include "runtime/pool.h"

#include <alloca.h>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/log.h"
#include "runtime/region.h"

pool *current_pool;
pool *root_pool;
int pool_exit_on_error = 1;

namespace {

list2_head exit_list;

struct pool_block {
    list2_link link;
    int cls;                   // the region class; -1: from malloc
    bool resident;             // its pages were resident when it came: no need to ask for them
    // The memory handed out follows, aligned like any malloc result.
    alignas(16) unsigned char data[];
};
static_assert(offsetof(pool_block, data) == REGION_HEADER, "a pool block is a region block");
static_assert(offsetof(pool_block, data) == POOL_BLOCK_HEADER, "the pieces of a block where the header says");

// A block with room for size bytes, from the region when it can serve it.
pool_block *block_new(size_t size, bool zero)
{
    int cls = region_class(size);
    // Only the room asked for is zeroed: the rest of the class size stays unused.
    bool resident = false;
    pool_block *b =
        cls >= 0 ? static_cast<pool_block *>(region_alloc(cls, zero, sizeof(pool_block) + size, &resident)) : nullptr;
    if (!b) {
        resident = false;
        cls = -1;
        b = static_cast<pool_block *>(zero ? calloc(1, sizeof(pool_block) + size) : malloc(sizeof(pool_block) + size));
        if (!b)
            return nullptr;
    }
    b->link = list2_link{};
    b->cls = cls;
    b->resident = resident;
    return b;
}

void block_free(void *memory)
{
    pool_block *b = static_cast<pool_block *>(memory);
    if (b->cls >= 0)
        region_free(b, b->cls);
    else
        free(b);
}

size_t round8(size_t n) { return n == 0 ? 8 : (n + 7) & ~static_cast<size_t>(7); }

const char *nm(const pool *p) { return p ? p->name : nullptr; }
const char *nm(const pool_limits *l) { return l ? l->name : nullptr; }
void *fp(cleanup_fn f) { return reinterpret_cast<void *>(f); }

// Error text of a pool's error bits, without the first ", ".
const char *error_text(unsigned bits, char *buf, size_t size)
{
    static const char *const parts[] = {", malloc() error", ", large pool", ", large alloc",
                                        ", many allocs", ", many pools", ", many cleanups"};
    buf[0] = 0;
    for (int i = 0; i < 6; ++i)
        if (bits & (1u << i))
            strncat(buf, parts[i], size - strlen(buf) - 1);
    if (!buf[0])
        strcpy(buf, ", no error");
    return buf + 2;
}

bool exceeds(const pool_limits *l, size_t request)
{
    return (l->total_limit >= 0 && l->total > l->total_limit) ||
           (l->single_limit >= 0 && request > static_cast<size_t>(l->single_limit)) ||
           (l->alloc_limit >= 0 && l->allocs > l->alloc_limit) ||
           (l->pool_limit >= 0 && l->pools > l->pool_limit) ||
           (l->cleanup_limit >= 0 && l->cleanups > l->cleanup_limit);
}

pool_limits *limits_add(pool_limits *l, long bytes, long allocs, long pools, long cleanups, size_t request)
{
    pool_limits *hit = nullptr;
    for (; l; l = l->parent) {
        l->total += bytes;
        l->allocs += allocs;
        l->pools += pools;
        l->cleanups += cleanups;
        if (!hit && exceeds(l, request))
            hit = l;
    }
    return hit;
}

void limits_sub(pool_limits *l, long bytes, long allocs, long pools, long cleanups)
{
    for (; l; l = l->parent) {
        struct {
            const char *name;
            long *value;
            long amount;
        } fields[] = {{"sz", &l->total, bytes}, {"allocs", &l->allocs, allocs},
                      {"pools", &l->pools, pools}, {"cleanups", &l->cleanups, cleanups}};
        for (auto &f : fields) {
            if (*f.value - f.amount < 0)
                ZEV_PANIC("MEMM-003-X **PANIC** [%[]s:%d] %[]s(): Negative value %s=%ld in limits %p %[']s", f.name,
                          *f.value - f.amount, static_cast<void *>(l), l->name);
            *f.value -= f.amount;
        }
    }
}

// Reports each exceeded limit of l for an operation on p and sets the error bits.
void limits_exceeded(pool *p, const pool_limits *l, size_t request)
{
    const void *lp = l;
    if (l->total_limit >= 0 && l->total > l->total_limit) {
        logmsg(0, "MEMM-105-C limits_exceeded(): Total size %ld exceeds limit %ld (%p %[']s) in allocation of %lu bytes in pool %p %[']s",
               l->total, l->total_limit, lp, l->name, static_cast<unsigned long>(request), static_cast<void *>(p), p->name);
        p->errors |= POOL_ERR_TOTAL;
    }
    if (l->single_limit >= 0 && request > static_cast<size_t>(l->single_limit)) {
        logmsg(0, "MEMM-106-C limits_exceeded(): Single allocation %lu exceeds limit %ld (%p %[']s) in allocation in pool %p %[']s",
               static_cast<unsigned long>(request), l->single_limit, lp, l->name, static_cast<void *>(p), p->name);
        p->errors |= POOL_ERR_SINGLE;
    }
    if (l->alloc_limit >= 0 && l->allocs > l->alloc_limit) {
        logmsg(0, "MEMM-107-C limits_exceeded(): %ld allocations exceeds limit %ld (%p %[']s) in allocation of %lu bytes in pool %p %[']s",
               l->allocs, l->alloc_limit, lp, l->name, static_cast<unsigned long>(request), static_cast<void *>(p), p->name);
        p->errors |= POOL_ERR_ALLOCS;
    }
    if (l->pool_limit >= 0 && l->pools > l->pool_limit) {
        logmsg(0, "MEMM-108-C limits_exceeded(): %ld sub-pools exceeds limit %ld (%p %[']s) in allocation of sub-pool in pool %p %[']s",
               l->pools, l->pool_limit, lp, l->name, static_cast<void *>(p), p->name);
        p->errors |= POOL_ERR_POOLS;
    }
    if (l->cleanup_limit >= 0 && l->cleanups > l->cleanup_limit) {
        logmsg(0, "MEMM-114-C limits_exceeded(): %ld cleanup handlers exceeds limit %ld (%p %[']s) in allocation of cleanup handler in pool %p %[']s",
               l->cleanups, l->cleanup_limit, lp, l->name, static_cast<void *>(p), p->name);
        p->errors |= POOL_ERR_CLEANUPS;
    }
}

void clear_internal(pool *p)
{
    void *pv = p;
    logmsg(0, "MEMM-922-F pool_clear_internal(): Clearing pool %p %[']s (%s)", pv, p->name, "destroying subpools");
    while (p->subpools.last)
        pool_destroy(static_cast<pool *>(p->subpools.last));
    logmsg(0, "MEMM-911-F pool_clear_internal(): Clearing pool %p %[']s (%s)", pv, p->name, "running cleanups");
    while (p->cleanups.last && static_cast<pool_cleanup *>(p->cleanups.last)->fun)
        run_cleanup(static_cast<pool_cleanup *>(p->cleanups.last));
    logmsg(0, "MEMM-911-F pool_clear_internal(): Clearing pool %p %[']s (%s)", pv, p->name, "freeing memory");
    limits_sub(p->limits, p->total, p->allocs, 0, 0);
    p->total = p->allocs = p->cur_size = p->cur_used = p->cur_ready = 0;
    p->strings = p->larges = pool_run{};
    while (p->blocks.last) {
        void *b = p->blocks.last;
        list2_remove(&p->blocks, b);
        block_free(b);
    }
    // The deleted clean-up records lived in the freed blocks.
    p->cleanups = list2_head{};
    logmsg(0, "MEMM-911-F pool_clear_internal(): Clearing pool %p %[']s (%s)", pv, p->name, "finished");
}

// The name lives in the pool's own memory: it waits on the caller's stack while that goes.
char *name_to_stack(pool *p, void *stack)
{
    size_t n = strlen(p->name) + 1;
    char *copy = static_cast<char *>(stack_alloc_helper(n, stack));
    if (copy)
        memcpy(copy, p->name, n);
    p->name = copy;
    return copy;
}

// The pool's name is its first piece, in its first block of small pieces.
char *copy_name(pool *p, const char *name)
{
    size_t n = strlen(name) + 1;
    char *s = static_cast<char *>(pool_malloc(p, n));
    if (s)
        memcpy(s, name, n);
    return s;
}

void unlink_exit(void *arg)
{
    list2_remove(&exit_list, arg);
}

struct cleanup_pair {
    pool_cleanup *partner;
    cleanup_fn fun;
    void *arg;
};

void pair_first(void *arg)
{
    cleanup_pair *pair = static_cast<cleanup_pair *>(arg);
    del_cleanup(pair->partner);
    if (pair->fun)
        pair->fun(pair->arg);
}

void pair_second(void *arg)
{
    del_cleanup(static_cast<pool_cleanup *>(arg));
}

} // namespace

pool *pool_new(pool *parent, const char *name, long prealloc, long small_limit, int exit_on_error,
               pool_limits *limits)
{
    if (!parent && root_pool)
        ZEV_PANIC("MEMM-001-X **PANIC** [%[]s:%d] %[]s(): Repeated initialization of root pool");
    logmsg(0, "MEMM-924-T pool_new(): Creating pool %[']s parent=%p %[']s, prealloc=%ld, small=%ld, exit_err=%d, limits=%p %[']s",
           name, static_cast<void *>(parent), nm(parent), prealloc, small_limit, exit_on_error,
           static_cast<void *>(limits), nm(limits));
    bool parent_exits = parent ? (parent->options & POOL_OPT_EXIT_ON_ERROR) != 0 : pool_exit_on_error != 0;
    if (parent) {
        parent->errors = 0;
        pool_limits *hit = limits_add(parent->limits, 0, 0, 1, 0, 0);
        if (hit) {
            limits_exceeded(parent, hit, 0);
            limits_sub(parent->limits, 0, 0, 1, 0);
            char buf[120];
            const char *why = error_text(parent->errors, buf, sizeof buf);
            if (parent_exits) {
                logmsg(0, "MEMM-116-C pool_new(): Creating pool %[']s failed (%s), exiting", name, why);
                run_exit_handlers(1);
            }
            logmsg(0, "MEMM-117-C pool_new(): Creating pool %[']s failed (%s)", name, why);
            return nullptr;
        }
    }
    pool *p = static_cast<pool *>(calloc(1, sizeof(pool)));
    if (!p) {
        if (parent)
            limits_sub(parent->limits, 0, 0, 1, 0);
        if (parent_exits) {
            logmsg(0, "MEMM-115-C pool_new(): Cannot allocate pool %[']s structure, exiting", name);
            run_exit_handlers(1);
        }
        logmsg(0, "MEMM-109-C pool_new(): Cannot allocate pool %[']s structure", name);
        return nullptr;
    }
    p->parent = parent;
    if (parent) {
        ++parent->npools;
        list2_insert(&parent->subpools, p, nullptr);
        p->prealloc = prealloc < 0 ? parent->prealloc : prealloc;
        p->small_limit = small_limit < 0 ? parent->small_limit : small_limit;
        bool exits = exit_on_error < 0 ? (parent->options & POOL_OPT_EXIT_ON_ERROR) != 0 : exit_on_error != 0;
        p->options = exits ? static_cast<unsigned>(POOL_OPT_EXIT_ON_ERROR) : 0u;
    } else {
        root_pool = p;
        current_pool = p;
        p->prealloc = prealloc < 0 ? 1000 : prealloc;
        p->small_limit = small_limit < 0 ? 100 : small_limit;
        bool exits = exit_on_error < 0 ? pool_exit_on_error != 0 : exit_on_error != 0;
        p->options = exits ? static_cast<unsigned>(POOL_OPT_EXIT_ON_ERROR) : 0u;
    }
    p->limits = limits;
    p->name = name ? copy_name(p, name) : nullptr;
    if (name && !p->name)
        logmsg(0, "MEMM-125-C pool_new(): Cannot allocate memory for pool name %[']s leaving NULL name", name);
    logmsg(0, "MEMM-923-T pool_new(): Created pool %p %[']s", static_cast<void *>(p), p->name);
    return p;
}

namespace {
const long small_block_cap = 64 * 1024;
// Large pieces up to this size share blocks, from a first one of large_block_first bytes
// doubling up to the cap: a block for each costs more than the piece is worth.
const long shared_large_most = 8 * 1024;
const long large_block_first = 16 * 1024;

// A large piece has a block of its own, from calloc.
bool is_large(const pool *p, size_t n)
{
    return static_cast<long>(n) > p->small_limit || static_cast<long>(n) > p->prealloc;
}
}

namespace {

// The pages of a block are made resident a step at a time, ahead of the pieces cut from it:
// a fault each costs more than its share of one call for the step, and a block the pool
// stops using early was not made resident for nothing beyond one step. Small blocks are
// left to their faults: a step would cost as much as it saves.
const long ready_step = 16 * 1024;

// Up to `need` bytes and a step beyond from `from` on, of the `left` a block has there.
[[gnu::noinline]] long make_ready(char *from, long ready, long need, long left, long size)
{
    long to = need + ready_step < left ? need + ready_step : left;
    if (size >= ready_step)
        region_populate(from + ready, static_cast<size_t>(to - ready));
    return to;
}

// The next `take` bytes of the run's current block; null when it has too little left.
inline char *cut_from_run(pool_run &run, long take)
{
    if (run.ready < take) [[unlikely]] {
        if (run.left < take)
            return nullptr;
        run.ready = make_ready(run.at, run.ready, take, run.left, run.size);
    }
    char *piece = run.at;
    run.at += take;
    run.left -= take;
    run.ready -= take;
    return piece;
}

// The next `take` bytes of a run, in a new block when the current one has too little left:
// each block twice the last, from `first` bytes up to the cap of small blocks (or `first`
// when that is more). Null when no block could be had.
char *take_from_run(pool *p, pool_run &run, long take, long first)
{
    if (run.left < take) {
        long bs = run.size > 0 ? run.size * 2 : first;
        if (bs > small_block_cap)
            bs = first > small_block_cap ? first : small_block_cap;
        if (pool_block *b = block_new(static_cast<size_t>(bs), false)) {
            list2_insert_after(&p->blocks, b, nullptr);
            run = pool_run{reinterpret_cast<char *>(b->data), bs, bs, b->resident ? bs : 0};
        }
    }
    return cut_from_run(run, take);
}

// The current block of small pieces, made resident through `need` bytes and a step beyond.
void make_ready(pool *p, long need)
{
    if (p->cur_ready < need)
        p->cur_ready = make_ready(reinterpret_cast<char *>(static_cast<pool_block *>(p->blocks.last)->data),
                                  p->cur_ready, need, p->cur_size, p->cur_size);
}

// Where a small piece goes in the current block, and the bytes it takes there (n is the
// size rounded to 8).
long small_at(const pool *p, long align) { return align > 0 ? (p->cur_used + align - 1) & -align : 0; }
long small_room(size_t size, size_t n, long align)
{
    return align == 8 || !size ? static_cast<long>(n) : static_cast<long>(size);
}
// What a shorter large piece takes of the run they share: as aligned as a block of its
// own would be.
long shared_take(size_t n) { return static_cast<long>((n + 15) & ~static_cast<size_t>(15)); }

// A piece of size bytes at the given alignment (8 for pool_malloc; 0 for a string, which
// goes to a block of strings), counted and reported as the size rounded to 8: pieces
// that need less alignment sit closer together. A large piece comes zeroed unless the
// caller fills it itself.
[[gnu::noinline]] void *alloc_piece_slow(pool *p, size_t size, long align, bool zero_large)
{
    size_t n = round8(size);
    if (!p) {
        logmsg(0, "MEMM-914-F pool_malloc(): Allocating %lu bytes using malloc()", static_cast<unsigned long>(n));
        void *m = malloc(n);
        if (m)
            return m;
        log_errno("VELK-100-E", "malloc", __FILE_NAME__, __LINE__);
        if (pool_exit_on_error) {
            logmsg(0, "MEMM-101-C pool_malloc(): Allocation of %lu bytes failed, exiting", static_cast<unsigned long>(n));
            run_exit_handlers(1);
        }
        logmsg(0, "MEMM-102-C pool_malloc(): Allocation of %lu bytes failed", static_cast<unsigned long>(n));
        return nullptr;
    }
    bool large = is_large(p, n);
    long at = small_at(p, align), room = small_room(size, n, align), shared = shared_take(n);
    logmsg(0, "MEMM-903-F pool_malloc(): %s allocation of %lu bytes from pool %p %[']s", large ? "Large" : "Small",
           static_cast<unsigned long>(n), static_cast<void *>(p), p->name);
    p->errors = 0;
    void *piece = nullptr;
    pool_limits *hit = p->limits ? limits_add(p->limits, static_cast<long>(n), 1, 0, 0, n) : nullptr;
    if (hit) {
        limits_exceeded(p, hit, n);
    } else if (large && static_cast<long>(n) <= shared_large_most) {
        // As zeroed as a block of its own would be.
        piece = take_from_run(p, p->larges, shared, large_block_first);
        if (piece && zero_large)
            memset(piece, 0, n);
    } else if (large) {
        pool_block *b = block_new(n, zero_large);
        if (b) {
            list2_insert_after(&p->blocks, b, nullptr);
            piece = b->data;
        }
    } else if (align == 0) {
        // Strings have blocks of their own, without alignment between them.
        piece = take_from_run(p, p->strings, room, p->prealloc);
    } else if (!p->blocks.last || p->cur_size - at < room) {
        // Each new block of small pieces is twice the last, from the preallocation up to
        // a cap: a large tree costs few system allocations, a small pool little memory.
        long size = p->cur_size > 0 ? p->cur_size * 2 : p->prealloc;
        if (size > small_block_cap)
            size = p->prealloc > small_block_cap ? p->prealloc : small_block_cap;
        // Zeroed, so that a zeroed small piece needs no clearing of its own: pieces are only
        // ever cut beyond the last, from bytes nobody wrote. A fresh block of the region
        // costs nothing to zero; a reused one is cleared at once, not piece by piece.
        pool_block *b = block_new(static_cast<size_t>(size), true);
        if (b) {
            list2_insert(&p->blocks, b, nullptr);
            p->cur_size = size;
            p->cur_used = room;
            p->cur_ready = b->resident ? size : 0;
            make_ready(p, room);
            piece = b->data;
        }
    } else {
        make_ready(p, at + room);
        piece = static_cast<pool_block *>(p->blocks.last)->data + at;
        p->cur_used = at + room;
    }
    if (!hit && !piece) {
        log_errno("VELK-100-E", "malloc", __FILE_NAME__, __LINE__);
        p->errors |= POOL_ERR_MALLOC;
    }
    if (piece) {
        p->total += static_cast<long>(n);
        ++p->allocs;
        logmsg(0, "MEMM-902-F %s(): Allocated %lu bytes at %p in %[']s", "pool_malloc", static_cast<unsigned long>(n),
               piece, p->name);
        return piece;
    }
    limits_sub(p->limits, static_cast<long>(n), 1, 0, 0);
    char buf[120];
    const char *why = error_text(p->errors, buf, sizeof buf);
    if (p->options & POOL_OPT_EXIT_ON_ERROR) {
        logmsg(0, "MEMM-103-C pool_malloc(): Allocation of %lu bytes from pool %p %[']s failed (%s), exiting",
               static_cast<unsigned long>(n), static_cast<void *>(p), p->name, why);
        run_exit_handlers(1);
    }
    logmsg(0, "MEMM-104-C pool_malloc(): Allocation of %lu bytes from pool %p %[']s failed (%s)",
           static_cast<unsigned long>(n), static_cast<void *>(p), p->name, why);
    return nullptr;
}

// Most pieces fit where the last one ended, with no limit to count and no trace to
// write (both traces are of level F): they are cut here, the same as the way above would.
[[gnu::always_inline]] inline void *alloc_piece(pool *p, size_t size, long align, bool zero_large = true)
{
    if (p && !p->limits && log_dropped(0, "MEMM-903-F")) {
        size_t n = round8(size);
        long room = small_room(size, n, align), shared = shared_take(n);
        void *piece = nullptr;
        if (is_large(p, n)) {
            if (static_cast<long>(n) <= shared_large_most && (piece = cut_from_run(p->larges, shared)) && zero_large)
                memset(piece, 0, n);
        } else if (align == 0) {
            piece = cut_from_run(p->strings, room);
        } else if (align > 0) {
            if (void *here = pool_cut_here(p, size, align))
                return here;
        }
        if (piece) {
            p->errors = 0;
            p->total += static_cast<long>(n);
            ++p->allocs;
            return piece;
        }
    }
    return alloc_piece_slow(p, size, align, zero_large);
}

} // namespace

void *pool_malloc(pool *p, size_t size) { return alloc_piece(p, size, 8); }

void *pool_malloc_packed(pool *p, size_t size, size_t align)
{
    return alloc_piece(p, size, static_cast<long>(align));
}

// A piece of a pool comes zeroed: a large one is cleared where it is cut, a small one lies
// in a block that came zeroed (alloc_piece_slow). Only malloc's needs clearing.
void *pool_calloc_packed_slow(pool *p, size_t size, size_t align)
{
    logmsg(0, "MEMM-905-F pool_calloc(): Entered");
    void *m = alloc_piece(p, size, static_cast<long>(align));
    if (m && !p)
        memset(m, 0, size);
    return m;
}

void *pool_calloc(pool *p, size_t size)
{
    logmsg(0, "MEMM-905-F pool_calloc(): Entered");
    void *m = pool_malloc(p, size);
    if (m && !p)
        memset(m, 0, round8(size));
    return m;
}

void *pool_calloc_image(pool *p, size_t size, const void *image, size_t image_size)
{
    logmsg(0, "MEMM-905-F pool_calloc(): Entered");
    size_t n = round8(size);
    void *m = alloc_piece(p, size, 8, false);
    if (m) {
        size_t copied = image_size < n ? image_size : n;
        memcpy(m, image, copied);
        memset(static_cast<char *>(m) + copied, 0, n - copied);
    }
    return m;
}

namespace {

// The n bytes at text and a null, as a string of the pool.
[[gnu::always_inline]] inline char *copy_string(pool *p, const char *text, size_t n)
{
    char *s = static_cast<char *>(alloc_piece(p, n + 1, 0));
    if (s) {
        if (n)
            memcpy(s, text, n);
        s[n] = 0;
    }
    return s;
}

} // namespace

char *pool_strdup(pool *p, const char *text)
{
    if (!text)
        text = "";
    return copy_string(p, text, strlen(text));
}

char *pool_strdup2(pool *p, const char *begin, const char *end)
{
    if ((!begin && end) || (begin && (!end || end < begin)))
        ZEV_PANIC("MEMM-011-X **PANIC** [%[]s:%d] %[]s(): Invalid arguments s_begin=%p, s_end=%p",
                  static_cast<const void *>(begin), static_cast<const void *>(end));
    return copy_string(p, begin, begin ? static_cast<size_t>(end - begin) : 0);
}

char *pool_strcat(pool *p, const char *text, ...)
{
    va_list ap;
    size_t total = 0;
    va_start(ap, text);
    for (const char *t = text; t; t = va_arg(ap, const char *))
        total += strlen(t);
    va_end(ap);
    char *s = static_cast<char *>(pool_malloc(p, total + 1));
    if (!s)
        return nullptr;
    char *at = s;
    va_start(ap, text);
    for (const char *t = text; t; t = va_arg(ap, const char *)) {
        size_t n = strlen(t);
        memcpy(at, t, n);
        at += n;
    }
    va_end(ap);
    *at = 0;
    return s;
}

void pool_free(void *memory)
{
    logmsg(0, "MEMM-926-F %s(): Freeing %p", "pool_free", memory);
    free(memory);
}

void pool_clear(pool *p)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    char *copy = p->name ? name_to_stack(p, alloca(strlen(p->name) + 1)) : nullptr;
    clear_internal(p);
    region_return_freed();
    p->name = copy ? copy_name(p, copy) : nullptr;
    if (copy && !p->name)
        logmsg(0, "MEMM-125-C pool_new(): Cannot allocate memory for pool name %[']s leaving NULL name", copy);
}

void pool_destroy(pool *p)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    if (p == root_pool)
        ZEV_PANIC("MEMM-010-X **PANIC** [%[]s:%d] %[]s(): Cannot destroy root pool");
    void *pv = p;
    logmsg(0, "MEMM-912-T pool_destroy(): Destroying pool %p %[']s", pv, p->name);
    char *copy = p->name ? name_to_stack(p, alloca(strlen(p->name) + 1)) : nullptr;
    clear_internal(p);
    region_return_freed();
    if (current_pool == p)
        current_pool = p->parent;
    pool *parent = p->parent;
    list2_remove(&parent->subpools, p);
    --parent->npools;
    limits_sub(parent->limits, 0, 0, 1, 0);
    logmsg(0, "MEMM-913-T pool_destroy(): Pool %p %[']s destroyed", pv, copy);
    free(p);
}

void pool_reparent(pool *p, pool *parent)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    ZEV_CHECK_NULL(parent);
    if (p == root_pool)
        ZEV_PANIC("MEMM-002-X **PANIC** [%[]s:%d] %[]s(): Cannot reparent root pool to %p %[']s",
                  static_cast<void *>(parent), parent->name);
    for (pool *up = parent; up; up = up->parent)
        if (up == p)
            ZEV_PANIC("MEMM-004-X **PANIC** [%[]s:%d] %[]s(): Cycle in reparenting pool %p %[']s to %p %[']s",
                      static_cast<void *>(p), p->name, static_cast<void *>(parent), parent->name);
    logmsg(0, "MEMM-919-T pool_reparent(): Reparenting pool %p %[']s to %p %[']s", static_cast<void *>(p), p->name,
           static_cast<void *>(parent), parent->name);
    pool *old = p->parent;
    list2_remove(&old->subpools, p);
    // The sub-pool count moves along, so that destroying the pool later takes it
    // back from the parent that counted it.
    --old->npools;
    limits_sub(old->limits, 0, 0, 1, 0);
    list2_insert(&parent->subpools, p, nullptr);
    ++parent->npools;
    limits_add(parent->limits, 0, 0, 1, 0, 0);
    p->parent = parent;
}

pool_cleanup *set_cleanup(pool *p, cleanup_fn fun, void *arg)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    ZEV_CHECK_NULL(fun);
    logmsg(0, "MEMM-904-F set_cleanup(): Setting cleanup handler %p(%p) in pool %p %[']s", fp(fun), arg,
           static_cast<void *>(p), p->name);
    p->errors = 0;
    pool_cleanup *c = nullptr;
    pool_limits *hit = limits_add(p->limits, 0, 0, 0, 1, 0);
    if (hit) {
        limits_exceeded(p, hit, 0);
    } else {
        pool_cleanup *first = static_cast<pool_cleanup *>(p->cleanups.first);
        if (first && !first->fun) {
            list2_remove(&p->cleanups, first);
            c = first;
        } else {
            c = static_cast<pool_cleanup *>(pool_malloc(p, sizeof(pool_cleanup)));
            if (c)
                c->link = list2_link{};
        }
    }
    if (!c) {
        limits_sub(p->limits, 0, 0, 0, 1);
        char buf[120];
        const char *why = error_text(p->errors, buf, sizeof buf);
        if (p->options & POOL_OPT_EXIT_ON_ERROR) {
            logmsg(0, "MEMM-112-C set_cleanup(): Setting cleanup %p(%p) in pool %p %[']s failed (%s), exiting", fp(fun),
                   arg, static_cast<void *>(p), p->name, why);
            run_exit_handlers(1);
        }
        logmsg(0, "MEMM-113-C set_cleanup(): Setting cleanup %p(%p) in pool %p %[']s failed (%s)", fp(fun), arg,
               static_cast<void *>(p), p->name, why);
        return nullptr;
    }
    c->fun = fun;
    c->arg = arg;
    c->owner = p;
    list2_insert(&p->cleanups, c, nullptr);
    ++p->ncleanups;
    logmsg(0, "MEMM-906-F set_cleanup(): Cleanup handler set at %p", static_cast<void *>(c));
    return c;
}

namespace {

void check_live(pool_cleanup *c)
{
    if (!c->fun)
        ZEV_PANIC("MEMM-005-X **PANIC** [%[]s:%d] %[]s(): Cleanup %p(%p) at %p already deleted", fp(c->fun), c->arg,
                  static_cast<void *>(c));
}

} // namespace

void run_cleanup(pool_cleanup *c)
{
    ZEV_CHECK_NULL_NAMED(c, "cleanup");
    check_live(c);
    logmsg(0, "MEMM-908-F run_cleanup(): Running cleanup %p(%p) at %p from pool %p %[']s", fp(c->fun), c->arg,
           static_cast<void *>(c), static_cast<void *>(c->owner), c->owner->name);
    c->fun(c->arg);
    del_cleanup(c);
}

void del_cleanup(pool_cleanup *c)
{
    ZEV_CHECK_NULL_NAMED(c, "cleanup");
    check_live(c);
    pool *p = c->owner;
    logmsg(0, "MEMM-907-F del_cleanup(): Deleting cleanup %p(%p) at %p from pool %p %[']s", fp(c->fun), c->arg,
           static_cast<void *>(c), static_cast<void *>(p), p->name);
    list2_remove(&p->cleanups, c);
    c->fun = nullptr;
    list2_insert_after(&p->cleanups, c, nullptr);
    --p->ncleanups;
    limits_sub(p->limits, 0, 0, 0, 1);
}

int set_cleanup_pair(pool *first, pool *second, cleanup_fn fun, void *arg, pool_cleanup **first_cleanup,
                     pool_cleanup **second_cleanup)
{
    ZEV_CHECK_NULL_NAMED(first, "pool");
    ZEV_CHECK_NULL_NAMED(second, "pool2");
    logmsg(0, "MEMM-909-F set_cleanup_pair(): Setting cleanup %p(%p) in pools %p %[']s and %p %[']s", fp(fun), arg,
           static_cast<void *>(first), first->name, static_cast<void *>(second), second->name);
    cleanup_pair *pair = static_cast<cleanup_pair *>(pool_malloc(first, sizeof(cleanup_pair)));
    pool_cleanup *c1 = nullptr, *c2 = nullptr;
    if (pair) {
        pair->fun = fun;
        pair->arg = arg;
        pair->partner = nullptr;
        c1 = set_cleanup(first, pair_first, pair);
        if (c1) {
            c2 = set_cleanup(second, pair_second, c1);
            if (!c2)
                del_cleanup(c1);
        }
    }
    if (!c2) {
        logmsg(0, "MEMM-122-C set_cleanup_pair(): Failed");
        return -1;
    }
    pair->partner = c2;
    if (first_cleanup)
        *first_cleanup = c1;
    if (second_cleanup)
        *second_cleanup = c2;
    logmsg(0, "MEMM-925-F set_cleanup_pair(): Cleanup pair set at %p", static_cast<void *>(pair));
    return 0;
}

pool_exit *push_exit(pool *p, cleanup_fn fun, void *arg)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    ZEV_CHECK_NULL(fun);
    logmsg(0, "MEMM-934-T push_exit(): Registering exit function %p(%p) in pool %p %[']s", fp(fun), arg,
           static_cast<void *>(p), p->name);
    pool_exit *e = static_cast<pool_exit *>(pool_malloc(p, sizeof(pool_exit)));
    if (!e) {
        logmsg(0, "MEMM-110-C push_exit(): Exit function record allocation failed");
        return nullptr;
    }
    e->link = list2_link{};
    e->fun = fun;
    e->arg = arg;
    e->cleanup = set_cleanup(p, unlink_exit, e);
    if (!e->cleanup) {
        logmsg(0, "MEMM-111-C push_exit(): Exit function cleanup allocation failed");
        return nullptr;
    }
    list2_insert_after(&exit_list, e, nullptr);
    logmsg(0, "MEMM-935-T push_exit(): Registered as %p", static_cast<void *>(e));
    return e;
}

void pop_exit(pool_exit *fun)
{
    ZEV_CHECK_NULL(fun);
    logmsg(0, "MEMM-936-T pop_exit(): Unregistering cleanup %p: %p(%p)", static_cast<void *>(fun->cleanup),
           fp(fun->fun), fun->arg);
    run_cleanup(fun->cleanup);
}

void run_exit_handlers(int status)
{
    list2_head pending = exit_list;
    exit_list = list2_head{};
    if (pending.first) {
        // The records stay linked to each other; walk the detached ring once.
        void *e = pending.first;
        do {
            pool_exit *x = static_cast<pool_exit *>(e);
            void *next = x->link.next;
            x->fun(x->arg);
            e = next;
        } while (e != pending.first);
    }
    _exit(status);
}

pool_limits *pool_limits_new(pool *p, const char *name, pool_limits *parent)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    logmsg(0, "MEMM-900-T pool_limits_new(): Allocating limits %[']s with parent %p %[']s", name,
           static_cast<void *>(parent), nm(parent));
    pool_limits *l = static_cast<pool_limits *>(pool_calloc(p, sizeof(pool_limits)));
    if (!l) {
        logmsg(0, "MEMM-100-C pool_limits_new(): Cannot allocate limits structure");
        return nullptr;
    }
    l->name = pool_strdup(p, name);
    l->parent = parent;
    l->total_limit = l->single_limit = l->alloc_limit = l->pool_limit = l->cleanup_limit = -1;
    logmsg(0, "MEMM-910-T pool_limits_new(): Allocated limits %p %[']s", static_cast<void *>(l), l->name);
    return l;
}

pool_limits *pool_setlimits(pool *p, pool_limits *limits)
{
    ZEV_CHECK_NULL_NAMED(p, "pool");
    logmsg(0, "MEMM-921-T pool_setlimits(): Setting limits %p %[']s to pool %p %[']s", static_cast<void *>(limits),
           nm(limits), static_cast<void *>(p), p->name);
    limits_sub(p->limits, p->total, p->allocs, p->npools, p->ncleanups);
    p->limits = limits;
    return limits_add(limits, p->total, p->allocs, p->npools, p->ncleanups, 0);
}

void pool_limits_reparent(pool_limits *limits, pool_limits *parent)
{
    if (!limits) {
        logmsg(0, "MEMM-901-T pool_limits_reparent(): Reparenting limits structure %p %[']s from %p %[']s to %p %[']s",
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    logmsg(0, "MEMM-901-T pool_limits_reparent(): Reparenting limits structure %p %[']s from %p %[']s to %p %[']s",
           static_cast<void *>(limits), limits->name, static_cast<void *>(limits->parent), nm(limits->parent),
           static_cast<void *>(parent), nm(parent));
    for (pool_limits *up = parent; up; up = up->parent)
        if (up == limits)
            ZEV_PANIC("MEMM-000-X **PANIC** [%[]s:%d] %[]s(): Cycle in reparenting limits structure %p %[']s to %p %[']s",
                      static_cast<void *>(limits), limits->name, static_cast<void *>(parent), nm(parent));
    limits_sub(limits->parent, limits->total, limits->allocs, limits->pools, limits->cleanups);
    limits_add(parent, limits->total, limits->allocs, limits->pools, limits->cleanups, 0);
    limits->parent = parent;
}

void recycle_init(recycle_list *list, const char *name, pool *p, size_t size)
{
    ZEV_CHECK_NULL(list);
    logmsg(0, "MEMM-937-T %s(): Initializing recycle list %[']s", "recycle_init", name);
    list->name = name;
    list->owner = p;
    list->size = size < 8 ? 8 : size;
    list->free = list2_head{};
}

void *recycle_alloc(recycle_list *list, int zero)
{
    ZEV_CHECK_NULL(list);
    logmsg(0, "MEMM-915-F %s(): Recycle list %[']s", zero ? "recycle_calloc" : "recycle_malloc", list->name);
    void *item = list->free.first;
    if (item) {
        list2_remove(&list->free, item);
        logmsg(0, "MEMM-916-F %s(): Recycled %p in list %[']s", "recycle_alloc", item, list->name);
    } else {
        item = pool_malloc(list->owner, list->size);
        if (!item)
            return nullptr;
        logmsg(0, "MEMM-917-F %s(): Allocated %p in list %[']s", "recycle_alloc", item, list->name);
    }
    if (zero)
        memset(item, 0, list->size);
    return item;
}

void recycle_free(recycle_list *list, void *item)
{
    ZEV_CHECK_NULL(list);
    ZEV_CHECK_NULL(item);
    logmsg(0, "MEMM-918-F recycle_free(): Put %p to recycle list %[']s", item, list->name);
    *list2_of(item) = list2_link{};
    list2_insert_after(&list->free, item, nullptr);
}

void *stack_alloc_helper(size_t size, void *memory)
{
    if (memory) {
        logmsg(0, "MEMM-920-F %s(): Allocated %lu stack bytes at %p", "stack_alloc_helper",
               static_cast<unsigned long>(size), memory);
        return memory;
    }
    if (pool_exit_on_error) {
        logmsg(0, "MEMM-121-C %s(): Cannot allocate %lu bytes from stack, exiting", "stack_alloc_helper",
               static_cast<unsigned long>(size));
        run_exit_handlers(1);
    }
    logmsg(0, "MEMM-120-C %s(): Cannot allocate %lu bytes from stack", "stack_alloc_helper",
           static_cast<unsigned long>(size));
    return nullptr;
}
