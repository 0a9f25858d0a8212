/*
 * Checks the region that hands out blocks in size classes and the pools that draw on it. Freed
 * blocks, resident pages and the used mark are state of the process, so tests take a reading first
 * and compare against it, or look at the very blocks they allocated. Physical memory is observed
 * through Linux's /proc: freed pages may be kept, or given back lazily while their addresses stay
 * reusable. The later tests cover the fallback to malloc, the 32-bit references that stand for
 * pointers, and the packing of strings and small pieces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/pool.h"
#include "runtime/region.h"
#include "runtime/region_hold.h"
#include "tests/runtime/logcapture.h"

namespace {

bool aligned16(const void *p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST(Region, ClassesHoldTheirRoom)
{
    // The class is the exponent of the smallest power of two that holds the size, from 5 (32
    // bytes) up to 20 (1 MiB); 33 therefore needs class 6, and -1 says that no class fits.
    EXPECT_EQ(region_class(0), 5);
    EXPECT_EQ(region_class(32), 5);
    EXPECT_EQ(region_class(33), 6);
    EXPECT_EQ(region_class(65536), 16);
    EXPECT_EQ(region_class(size_t(1) << 20), 20);
    EXPECT_EQ(region_class((size_t(1) << 20) + 1), -1);
}

TEST(Region, FreedBlocksAreReusedByTheirClassOnly)
{
    char *a = static_cast<char *>(region_alloc(10, false));
    char *b = static_cast<char *>(region_alloc(10, false));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(region_contains(a) && region_contains(b));
    EXPECT_TRUE(aligned16(a) && aligned16(b));
    EXPECT_GE(b - a, static_cast<long>(REGION_HEADER + 1024));
    // A block has REGION_HEADER bytes on top of its class's room. The whole of it is dirtied here,
    // so the zeroed reuse below must clear the header too.
    memset(a, 0x5a, REGION_HEADER + 1024);
    region_free(a, 10);
    // Another class does not take it; its own class does, zeroed when asked.
    char *c = static_cast<char *>(region_alloc(9, false));
    EXPECT_NE(c, a);
    char *again = static_cast<char *>(region_alloc(10, true));
    EXPECT_EQ(again, a);
    for (size_t i = 0; i < REGION_HEADER + 1024; ++i)
        ASSERT_EQ(again[i], 0) << i;
}

TEST(Region, LargeFreedBlocksBeyondTheSlackGoBack)
{
    std::vector<void *> blocks;
    // 24 blocks of 1 MiB are far more than the 8 MiB that may stay resident, so freeing them
    // forces some pages back to the system.
    for (int i = 0; i < 24; ++i)
        blocks.push_back(region_alloc(20, false));
    for (void *b : blocks) {
        ASSERT_NE(b, nullptr);
        memset(b, 1, REGION_HEADER + (1 << 20));
    }
    size_t used = region_used();
    for (void *b : blocks)
        region_free(b, 20);
    // A few MB stay resident for the next pool; the rest went back, yet is reused.
    EXPECT_GT(region_resident_free(), 0u);
    EXPECT_LE(region_resident_free(), size_t(8) << 20);
    std::set<void *> reused;
    for (int i = 0; i < 24; ++i) {
        void *b = region_alloc(20, true);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(*static_cast<char *>(b), 0);
        reused.insert(b);
    }
    // The used mark did not move, so the blocks came from freed ones and not from fresh space. The
    // order of reuse is left open, hence the sets.
    EXPECT_EQ(region_used(), used);
    EXPECT_EQ(reused, std::set<void *>(blocks.begin(), blocks.end()));
}

// Pages of this process freed lazily (given back to the system when it needs them), in kB.
long lazy_free_kb()
{
    FILE *f = fopen("/proc/self/smaps_rollup", "r");
    // Stays -1 when the file or its line is missing, which lets callers tell that from a real 0.
    long kb = -1;
    char line[256];
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "LazyFree: %ld kB", &kb) == 1)
            break;
    if (f)
        fclose(f);
    return kb;
}

// Whether the mapping that holds the address may take large pages ("THPeligible").
int large_pages_eligible(const void *at)
{
    FILE *f = fopen("/proc/self/smaps", "r");
    char line[512];
    bool inside = false;
    int eligible = -1;
    while (f && eligible < 0 && fgets(line, sizeof line, f)) {
        unsigned long from, to;
        int v;
        // A mapping's first line; its fields' names are not hexadecimal ranges.
        if (sscanf(line, "%lx-%lx ", &from, &to) == 2)
            inside = reinterpret_cast<uintptr_t>(at) >= from && reinterpret_cast<uintptr_t>(at) < to;
        else if (inside && sscanf(line, "THPeligible: %d", &v) == 1)
            eligible = v;
    }
    if (f)
        fclose(f);
    return eligible;
}

TEST(Region, OnlyTheLargePagesARangeIsExpectedToFillAreTakenAsSuch)
{
    std::string mode;
    if (FILE *f = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        char text[128] = "";
        mode = fgets(text, sizeof text, f) ? text : "";
        fclose(f);
    }
    // The brackets mark the active mode. With "always" or "never" the request makes no difference
    // to tell apart, so the test is skipped.
    if (mode.find("[madvise]") == std::string::npos)
        GTEST_SKIP() << "large pages are not taken on request here";
    const size_t large = size_t(2) << 20;
    // A program's blocks so far; then a large read is expected, then it has ended.
    void *small = region_alloc(10, false);
    ASSERT_NE(small, nullptr);
    const size_t start = region_used();
    region_expect(5 * large);
    std::vector<char *> expected, after;
    while (region_used() < start + 5 * large)
        expected.push_back(static_cast<char *>(region_alloc(20, false)));
    region_expect(0);
    while (region_used() < start + 8 * large)
        after.push_back(static_cast<char *>(region_alloc(20, false)));
    ASSERT_FALSE(expected.empty() || after.empty());
    // The large page that the program had begun stays small; those wholly within what was
    // expected are large; those reached later are small again.
    const size_t first = (start + large - 1) / large * large, last = (start + 5 * large) / large * large;
    auto offset = [](const char *b) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(b) - region_base); };
    if (offset(static_cast<char *>(small)) < first) {
        EXPECT_EQ(large_pages_eligible(small), 0);
    }
    int large_ones = 0;
    for (char *b : expected)
        if (offset(b) >= first && offset(b) + REGION_HEADER + (1 << 20) <= last) {
            EXPECT_EQ(large_pages_eligible(b), 1);
            ++large_ones;
        }
    // At least four large pages, 8 MiB, lie wholly inside. A block is slightly over 1 MiB and one
    // may straddle each border, which still leaves six.
    EXPECT_GE(large_ones, 6);
    for (char *b : after) {
        // Skips the large page that holds the end of the expected range, since blocks there may
        // touch either kind.
        if (offset(b) >= last + large) {
            EXPECT_EQ(large_pages_eligible(b), 0);
        }
    }
    // Fresh blocks read as zero either way.
    for (char *b : {expected.back(), after.back()})
        EXPECT_EQ(b[REGION_HEADER + (1 << 20) - 1], 0);
    for (char *b : expected)
        region_free(b, 20);
    for (char *b : after)
        region_free(b, 20);
    region_free(small, 10);
}

TEST(Region, ADroppedPoolsBlocksGoBackAsOneRunAndTheirNeighboursKeepTheirBytes)
{
    // This block and the one allocated after the pool's act as guards around them; giving back too
    // wide a run of pages could turn their bytes to zero.
    char *before = static_cast<char *>(region_alloc(9, false));
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    std::vector<char *> large;
    for (int i = 0; i < 40; ++i) {
        large.push_back(static_cast<char *>(pool_malloc(p, 600 << 10)));
        ASSERT_TRUE(region_contains(large.back()));
        memset(large.back(), 0x33, 600 << 10);
    }
    char *after = static_cast<char *>(region_alloc(9, false));
    memset(before, 0x5a, REGION_HEADER + 512);
    memset(after, 0xa5, REGION_HEADER + 512);
    long lazy = lazy_free_kb();
    ASSERT_GE(lazy, 0) << "no LazyFree figure";
    // The 40 pieces hold 24000 kB of written pages; less the 8192 kB kept, at least 15808 kB
    // should go back, so the 25 * 600 = 15000 below leaves some room for page borders.
    pool_destroy(p);
    // Beyond the 8 MB kept resident the blocks went back: the 600 kB written of each.
    EXPECT_GE(lazy_free_kb() - lazy, 25 * 600);
    for (size_t i = 0; i < REGION_HEADER + 512; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(before[i]), 0x5a) << i;
        ASSERT_EQ(static_cast<unsigned char>(after[i]), 0xa5) << i;
    }
    // The blocks come back zeroed when asked, the blocks kept resident first.
    std::set<char *> again;
    for (int i = 0; i < 40; ++i) {
        char *b = static_cast<char *>(region_alloc(20, true));
        ASSERT_NE(b, nullptr);
        // The step is just under a 4096-byte page, so no page is skipped and the offset within the
        // page shifts.
        for (size_t at = 0; at < REGION_HEADER + (600 << 10); at += 4093)
            ASSERT_EQ(b[at], 0) << at;
        // A pool's large piece starts REGION_HEADER bytes into its block, so this is the address
        // the pool had returned.
        again.insert(b + REGION_HEADER);
    }
    EXPECT_EQ(again, std::set<char *>(large.begin(), large.end()));
}

TEST(Region, HeldFreedBlocksStayResidentUntilTheReleaseGivesBackTheSurplusInRuns)
{
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    std::vector<char *> large;
    for (int i = 0; i < 40; ++i) {
        large.push_back(static_cast<char *>(pool_malloc(p, 600 << 10)));
        memset(large.back(), 0x33, 600 << 10);
    }
    long lazy = lazy_free_kb();
    ASSERT_GE(lazy, 0) << "no LazyFree figure";
    region_hold_freed();
    // Holds nest, so two calls need two releases before surplus pages go back.
    region_hold_freed();
    pool_destroy(p);
    // Held: nothing went back, and the next tree takes the blocks with their pages.
    EXPECT_GE(region_resident_free(), size_t(40) * (600 << 10));
    EXPECT_LT(lazy_free_kb() - lazy, 600);
    pool *next = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    // Takes ten of the forty held blocks; the thirty left are what the checks after the releases
    // count on.
    for (int i = 0; i < 10; ++i)
        memset(pool_malloc(next, 600 << 10), 0x44, 600 << 10);
    // The inner release keeps the hold; the outer one gives back what lies beyond the slack.
    region_release_held();
    EXPECT_GE(region_resident_free(), size_t(30) * (600 << 10));
    region_release_held();
    EXPECT_LE(region_resident_free(), size_t(8) << 20);
    // 30 * 600 kB less the 8192 kB kept is 9808 kB, just above the 9000 asked for.
    EXPECT_GE(lazy_free_kb() - lazy, 15 * 600);
    // What went back comes again zeroed when asked.
    for (int i = 0; i < 30; ++i) {
        char *b = static_cast<char *>(region_alloc(20, true));
        ASSERT_NE(b, nullptr);
        for (size_t at = 0; at < REGION_HEADER + (600 << 10); at += 4093)
            ASSERT_EQ(b[at], 0) << at;
    }
    pool_destroy(next);
}

TEST(Region, AnExhaustedRegionLeavesThePoolsToMalloc)
{
    region_set_limit(size_t(256) << 10);
    LogCapture log;
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    std::vector<char *> pieces;
    // 20000 pieces of 96 bytes are about 1.9 MB against a limit of 256 KiB, so the pool has to
    // change over to malloc midway while the caller notices nothing.
    for (int i = 0; i < 20000; ++i) {
        char *m = static_cast<char *>(pool_malloc(p, 96));
        ASSERT_NE(m, nullptr);
        memset(m, i & 0xff, 96);
        pieces.push_back(m);
    }
    char *large = static_cast<char *>(pool_calloc(p, 300000));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large[299999], 0);
    EXPECT_TRUE(region_contains(pieces.front()));
    EXPECT_FALSE(region_contains(pieces.back()));
    EXPECT_LE(region_used(), size_t(256) << 10);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(static_cast<unsigned char>(pieces[i][95]), static_cast<unsigned>(i & 0xff));
    // References reach both kinds.
    for (char *m : {pieces.front(), pieces.back(), large})
        EXPECT_EQ(region_ptr(region_ref(m)), m);
    // The count does not depend on where the memory came from: 16 for the name, then the pieces
    // and the large one.
    EXPECT_EQ(p->total, 16 + 20000 * 96 + 300000);
    pool_destroy(p);
}

int static_object;

TEST(Region, ReferencesRoundTrip)
{
    EXPECT_EQ(region_ref(nullptr), 0u);
    EXPECT_EQ(region_ptr(0), nullptr);
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    char *inside = pool_strdup(root, "inside");
    uint32_t r = region_ref(inside);
    // The top bit marks a reference into the region; the outside addresses below leave it clear,
    // and 0 is kept for null.
    EXPECT_TRUE(r & 0x80000000u);
    EXPECT_EQ(region_ptr(r), inside);
    // Addresses outside: a static, the stack, a literal, the heap.
    int local = 0;
    const char *literal = "literal";
    std::string heap(100, 'x');
    std::vector<const void *> outside{&static_object, &local, literal, heap.data()};
    std::set<uint32_t> refs;
    for (const void *p : outside) {
        uint32_t ref = region_ref(p);
        EXPECT_FALSE(ref & 0x80000000u);
        EXPECT_NE(ref, 0u);
        EXPECT_EQ(region_ptr(ref), p);
        EXPECT_EQ(region_ref(p), ref);
        refs.insert(ref);
    }
    EXPECT_EQ(refs.size(), outside.size());
    // More addresses than the recent ones kept: each keeps its own reference.
    std::vector<int> many(5000);
    std::vector<uint32_t> first;
    for (int &m : many)
        first.push_back(region_ref(&m));
    // Going backwards asks for the newest addresses first and ends with those longest out of the
    // recent ones.
    for (size_t i = many.size(); i-- > 0;) {
        ASSERT_EQ(region_ref(&many[i]), first[i]);
        ASSERT_EQ(region_ptr(first[i]), &many[i]);
    }
    EXPECT_EQ(region_ptr(r), inside);
}

TEST(Region, StringsAndSmallPiecesArePackedButCountedRounded)
{
    LogCapture log;
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    long before = p->total;
    char *a = pool_strdup(p, "abc");
    char *b = pool_strdup(p, "defgh");
    const char *ij = "ij";
    char *c = pool_strdup2(p, ij, ij + 2);
    // Strings lie end to end with their terminators: 3 + 1 = 4 bytes, then 5 + 1 = 6. The total
    // still counts 8 for each, as if they were rounded.
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(c, b + 6);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "defgh");
    EXPECT_STREQ(c, "ij");
    EXPECT_EQ(p->total - before, 8 + 8 + 8);
    log.lines.clear();
    struct four {
        int v[7];
    };
    four *x = static_cast<four *>(pool_malloc_packed(p, sizeof(four), alignof(four)));
    memset(x, 0x77, sizeof(four));
    four *y = static_cast<four *>(pool_calloc_packed(p, sizeof(four), alignof(four)));
    // The second piece begins right after the 28 bytes of the first, although both are traced and
    // counted as 32.
    EXPECT_EQ(reinterpret_cast<char *>(y), reinterpret_cast<char *>(x) + 28);
    for (int v : y->v)
        EXPECT_EQ(v, 0);
    for (int v : x->v)
        EXPECT_EQ(v, 0x77777777);
    // A plain piece after them is 8-aligned again.
    char *plain = static_cast<char *>(pool_malloc(p, 8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain) % 8, 0u);
    auto traced = log.with("MEMM-903-F");
    ASSERT_EQ(traced.size(), 3u);
    EXPECT_NE(traced[0].find("Small allocation of 32 bytes"), std::string::npos) << traced[0];
    EXPECT_NE(traced[1].find("Small allocation of 32 bytes"), std::string::npos) << traced[1];
    EXPECT_EQ(p->total - before, 24 + 32 + 32 + 8);
    // A long string is a large piece, in a block of its own, as before.
    std::string text(150, 'q');
    log.lines.clear();
    char *big = pool_strdup(p, text.c_str());
    EXPECT_EQ(text, big);
    EXPECT_NE(log.with("MEMM-903-F").at(0).find("Large allocation of 152 bytes"), std::string::npos);
    pool_destroy(p);
}

} // namespace
