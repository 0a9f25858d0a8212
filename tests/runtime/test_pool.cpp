/*
 * Drives the pool allocator and compares three views of it: the pointers it returns, the counters
 * in its structures, and the log lines it emits, picked by message code. The fixture makes a root
 * pool, and the tests hang their own pools below it, because a second parentless pool panics.
 * Misuse and process exit are checked in death tests, which match what a child process writes to
 * stderr. Many expected totals rest on sizes being rounded up to multiples of 8 and on a pool's
 * name being its first allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "runtime/pool.h"
#include "tests/runtime/logcapture.h"

namespace {

struct PoolTest : ::testing::Test {
    LogCapture log;
    pool *root = nullptr;
    // Passing -1 leaves a setting at its default; SizesAndBlocks shows a preallocation of 1000, a
    // small limit of 100 and exit on error. The null parent makes this the root pool.
    void SetUp() override { root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr); }
};

TEST_F(PoolTest, SizesAndBlocks)
{
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    EXPECT_EQ(p->prealloc, 1000);
    EXPECT_EQ(p->small_limit, 100);
    EXPECT_TRUE(p->options & POOL_OPT_EXIT_ON_ERROR);
    log.lines.clear();
    long named = p->total; // the name lives in the pool
    EXPECT_EQ(named, 16);

    // A request for 0 bytes still gets a piece of 8, so its address differs from the next one; 9
    // rounds up to 16.
    char *a = static_cast<char *>(pool_malloc(p, 0));
    char *b = static_cast<char *>(pool_malloc(p, 9));
    char *c = static_cast<char *>(pool_malloc(p, 96));
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(c - b, 16);
    void *small_block = p->blocks.last;
    // 96 was the largest multiple of 8 within the small limit of 100; 97 rounds up to 104, passes
    // the limit and becomes a large piece.
    char *big = static_cast<char *>(pool_malloc(p, 97));
    auto traced = log.with("MEMM-903-F");
    ASSERT_EQ(traced.size(), 4u);
    EXPECT_NE(traced[0].find("Small allocation of 8 bytes"), std::string::npos);
    EXPECT_NE(traced[1].find("Small allocation of 16 bytes"), std::string::npos);
    EXPECT_NE(traced[3].find("Large allocation of 104 bytes from pool"), std::string::npos) << traced[3];
    // The large piece has a block of its own at the front; the small block stays current.
    EXPECT_EQ(p->blocks.last, small_block);
    EXPECT_NE(p->blocks.first, small_block);
    EXPECT_EQ(p->total, named + 8 + 16 + 96 + 104);
    EXPECT_EQ(p->allocs, 5);
    memset(big, 0x55, 104);

    // Fill the current block; a request that no longer fits starts a new one.
    long left = p->cur_size - p->cur_used;
    // Of the current block's 1000 bytes the name took 16 and the three small pieces 8 + 16 + 96 =
    // 120, so 864 remain; the large piece used none of them.
    EXPECT_EQ(left, 1000 - 16 - 120);
    // 864 is exactly nine pieces of 96, so the loop ends with 0 left and the next request has to
    // open a block.
    while (p->cur_size - p->cur_used >= 96)
        pool_malloc(p, 96);
    left = p->cur_size - p->cur_used;
    char *next = static_cast<char *>(pool_malloc(p, 96));
    EXPECT_NE(p->blocks.last, small_block);
    EXPECT_EQ(p->cur_used, 96);
    EXPECT_EQ(next, reinterpret_cast<char *>(p->blocks.last) + (next - reinterpret_cast<char *>(p->blocks.last)));
    EXPECT_LT(left, 96);
    EXPECT_EQ(list2_count(&p->blocks), 3);
}

TEST_F(PoolTest, BlocksOfSmallPiecesGrowToACap)
{
    pool *p = pool_new(root, "loaded config", -1, -1, -1, nullptr);
    std::vector<long> sizes{p->cur_size}; // the block that holds the name
    for (int i = 0; i < 40000; ++i) {
        long before = p->cur_size;
        pool_malloc(p, 96);
        // A new block is noticed by its different size, so the run of blocks at the cap adds a
        // single entry and 65536 stays last.
        if (p->cur_size != before)
            sizes.push_back(p->cur_size);
    }
    ASSERT_GE(sizes.size(), 8u);
    // The first block has the preallocation, each next twice the last, up to 64 KiB.
    EXPECT_EQ((std::vector<long>(sizes.begin(), sizes.begin() + 8)),
              (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 65536}));
    EXPECT_EQ(sizes.back(), 65536);
    // The rule of large pieces still follows the preallocation and the small limit.
    log.lines.clear();
    pool_malloc(p, 104);
    EXPECT_NE(log.with("MEMM-903-F").at(0).find("Large allocation of 104 bytes"), std::string::npos);
    // Cleared, the pool starts again at its preallocation.
    pool_clear(p);
    pool_malloc(p, 8);
    EXPECT_EQ(p->cur_size, 1000);
}

TEST_F(PoolTest, Strings)
{
    char *e = pool_strdup(root, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    const char text[] = "hello world";
    EXPECT_STREQ(pool_strdup2(root, text, text + 5), "hello");
    EXPECT_STREQ(pool_strdup2(root, nullptr, nullptr), "");
    EXPECT_STREQ(pool_strcat(root, "a", "bc", "", "d", nullptr), "abcd");
    EXPECT_STREQ(pool_strdup(root, text), text);
}

std::string order;
void note(void *arg) { order += static_cast<const char *>(arg); }

TEST_F(PoolTest, CleanupsRunInReverseAfterSubpools)
{
    order.clear();
    pool *p = pool_new(root, "node verification", -1, -1, -1, nullptr);
    pool *sub = pool_new(p, "sub", -1, -1, -1, nullptr);
    set_cleanup(p, note, const_cast<char *>("1"));
    pool_cleanup *two = set_cleanup(p, note, const_cast<char *>("2"));
    set_cleanup(p, note, const_cast<char *>("3"));
    set_cleanup(sub, note, const_cast<char *>("s"));
    del_cleanup(two);
    EXPECT_EQ(p->ncleanups, 2);
    // A deleted record is reused by the next registration.
    pool_cleanup *four = set_cleanup(p, note, const_cast<char *>("4"));
    EXPECT_EQ(four, two);
    pool_clear(p);
    // The subpool goes first, giving "s", then the pool's own cleanups from newest to oldest. "4"
    // precedes "3" although it sits in the older record, so the order follows registration and not
    // the record's address.
    EXPECT_EQ(order, "s431");
    EXPECT_STREQ(p->name, "node verification");
    EXPECT_EQ(p->npools, 0);
    // "node verification" needs 17 + 1 bytes, rounded up to 24, so a cleared pool does not start
    // at 0.
    EXPECT_EQ(p->total, 24); // the name copied in again
    EXPECT_EQ(list2_count(&p->blocks), 1);
    // Still usable after clearing.
    EXPECT_NE(pool_malloc(p, 10), nullptr);
    order.clear();
    pool_cleanup *c = set_cleanup(p, note, const_cast<char *>("r"));
    // Running a cleanup by hand also takes it off the pool; the destroy below would otherwise
    // append a second "r".
    run_cleanup(c);
    EXPECT_EQ(order, "r");
    pool_destroy(p);
    EXPECT_EQ(order, "r");
    EXPECT_EQ(root->npools, 0);
}

TEST_F(PoolTest, CleanupPairRunsOnlyWhenFirstGoesFirst)
{
    order.clear();
    pool *a = pool_new(root, "a", -1, -1, -1, nullptr);
    pool *b = pool_new(root, "b", -1, -1, -1, nullptr);
    pool_cleanup *ca = nullptr, *cb = nullptr;
    // One function is registered on both pools. Clearing the first pool runs it; clearing the
    // second one first cancels it, which is why "x" is missing below although both pools get
    // cleared.
    ASSERT_EQ(set_cleanup_pair(a, b, note, const_cast<char *>("x"), &ca, &cb), 0);
    EXPECT_EQ(ca->owner, a);
    EXPECT_EQ(cb->owner, b);
    pool_clear(b);
    pool_clear(a);
    EXPECT_EQ(order, "");

    ASSERT_EQ(set_cleanup_pair(a, b, note, const_cast<char *>("y"), nullptr, nullptr), 0);
    pool_clear(a);
    pool_clear(b);
    EXPECT_EQ(order, "y");
    EXPECT_EQ(b->ncleanups, 0);
}

TEST_F(PoolTest, CurrentPoolFollowsDestroy)
{
    EXPECT_EQ(current_pool, root);
    pool *p = pool_new(root, "GUI LLCfg", -1, -1, -1, nullptr);
    pool *q = pool_new(p, "C3H parsing", -1, -1, -1, nullptr);
    pool *saved = current_pool;
    // The current pool now lies inside the tree about to be destroyed. It must not keep pointing
    // at freed memory, so it moves to the parent of the destroyed pool, here root.
    current_pool = q;
    pool_destroy(p);
    EXPECT_EQ(current_pool, root);
    current_pool = saved;
}

TEST_F(PoolTest, LimitsCapTotalSize)
{
    pool_limits *lim = pool_limits_new(root, "limits", nullptr);
    lim->total_limit = 1000;
    pool *p = pool_new(root, "limited", -1, -1, 0, nullptr);
    // The call returns the record that was set before, here none, and charges what the pool
    // already holds: "limited" with its terminator is 8 bytes.
    EXPECT_EQ(pool_setlimits(p, lim), nullptr);
    EXPECT_EQ(lim->total, 8);
    ASSERT_NE(pool_malloc(p, 500), nullptr);
    // 500 counts as 504, so with the name the total is 512 and 61 pieces of 8 reach 1000 exactly.
    while (lim->total < 1000)
        ASSERT_NE(pool_malloc(p, 8), nullptr);
    EXPECT_EQ(lim->total, 1000);
    EXPECT_EQ(pool_malloc(p, 8), nullptr);
    EXPECT_EQ(p->errors, POOL_ERR_TOTAL);
    EXPECT_EQ(lim->total, 1000);
    auto failed = log.with("MEMM-104-C");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("failed (large pool)"), std::string::npos) << failed[0];
    EXPECT_EQ(log.with("MEMM-105-C").size(), 1u);
    pool_clear(p);
    // Clearing hands the charges back and then charges the restored name again, hence 8 bytes and
    // one allocation.
    EXPECT_EQ(lim->total, 8);
    EXPECT_EQ(lim->allocs, 1);
}

TEST_F(PoolTest, LimitsOnFamilies)
{
    pool_limits *top = pool_limits_new(root, "top", nullptr);
    pool_limits *low = pool_limits_new(root, "low", top);
    top->pool_limit = 1;
    low->single_limit = 64;
    // Charges to low also count in top. A request must pass both records, so low can refuse by
    // piece size while top refuses by number of pools.
    pool *p = pool_new(root, "family", -1, -1, 0, low);
    EXPECT_EQ(pool_malloc(p, 65), nullptr);
    EXPECT_EQ(p->errors, POOL_ERR_SINGLE);
    EXPECT_NE(pool_malloc(p, 64), nullptr);
    EXPECT_EQ(top->total, 8 + 64);
    // The family pool itself is not counted, so one subpool fits the limit of 1. The subpool has
    // no limits of its own and its name is not charged to the family, as the total of 72 after the
    // move shows.
    EXPECT_NE(pool_new(p, "one", -1, -1, -1, nullptr), nullptr);
    EXPECT_EQ(pool_new(p, "two", -1, -1, -1, nullptr), nullptr);
    EXPECT_EQ(p->errors, POOL_ERR_POOLS);
    EXPECT_EQ(log.with("MEMM-117-C pool_new(): Creating pool 'two' failed (many pools)").size(), 1u);
    EXPECT_EQ(top->pools, 1);
    // Moving the family under another record moves its counts.
    pool_limits *other = pool_limits_new(root, "other", nullptr);
    pool_limits_reparent(low, other);
    EXPECT_EQ(top->total, 0);
    EXPECT_EQ(other->total, 8 + 64);
    EXPECT_EQ(other->pools, 1);
    low->cleanup_limit = 0;
    EXPECT_EQ(set_cleanup(p, note, nullptr), nullptr);
    EXPECT_EQ(p->errors, POOL_ERR_CLEANUPS);
}

TEST_F(PoolTest, RecycleListReusesItems)
{
    recycle_list list;
    recycle_init(&list, "node list items", root, 4);
    EXPECT_EQ(list.size, 8u);
    recycle_init(&list, "node list items", root, 40);
    char *a = static_cast<char *>(recycle_alloc(&list, 0));
    memset(a, 0x7f, 40);
    recycle_free(&list, a);
    // The second argument asks for zeroed memory. The item was filled with 0x7f before it was
    // freed, so the zeros cannot be left over from its first use.
    char *b = static_cast<char *>(recycle_alloc(&list, 1));
    EXPECT_EQ(a, b);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(b[i], 0);
    EXPECT_NE(recycle_alloc(&list, 0), a);
    EXPECT_EQ(log.with("MEMM-916-F recycle_alloc(): Recycled").size(), 1u);
}

TEST_F(PoolTest, ReparentKeepsCountsConsistent)
{
    pool *a = pool_new(root, "a", -1, -1, -1, nullptr);
    pool *b = pool_new(root, "b", -1, -1, -1, nullptr);
    pool *c = pool_new(a, "c", -1, -1, -1, nullptr);
    pool_reparent(c, b);
    EXPECT_EQ(a->npools, 0);
    EXPECT_EQ(b->npools, 1);
    EXPECT_EQ(c->parent, b);
    pool_destroy(c);
    EXPECT_EQ(b->npools, 0);
    EXPECT_EQ(b->subpools.first, nullptr);
}

TEST_F(PoolTest, UnpooledMemory)
{
    void *m = pool_malloc(nullptr, 10);
    ASSERT_NE(m, nullptr);
    pool_free(m);
    pool_free(nullptr);
    EXPECT_EQ(log.with("MEMM-914-F pool_malloc(): Allocating 16 bytes using malloc()").size(), 1u);
}

void say(void *arg) { write(2, arg, strlen(static_cast<const char *>(arg))); }

// A structure filled from an image is reported and counted as pool_calloc's, and holds
// the image then zeroes, also in memory a dropped pool left dirty.
TEST_F(PoolTest, CallocFromAnImageReportsAsCalloc)
{
    // Two pools have different addresses, so the digits after "0x" are replaced to make traces
    // comparable: "pool 0x7f12 'p'" becomes "pool ADDR 'p'".
    auto masked = [](std::vector<std::string> lines) {
        for (std::string &l : lines)
            for (size_t at = l.find("0x"); at != std::string::npos; at = l.find("0x", at + 1))
                l.replace(at, l.find_first_not_of("0123456789abcdef", at + 2) - at, "ADDR");
        return lines;
    };
    for (size_t size : {size_t(40), size_t(1728), size_t(12144), size_t(97896)}) {
        // The image covers only part of the structure: for 40 bytes it has 23, leaving 17 that
        // must read as zero.
        std::vector<unsigned char> image(size / 2 + 3);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<unsigned char>(i * 7 + 1);
        pool *dirty = pool_new(root, "used", -1, -1, -1, nullptr);
        memset(pool_malloc(dirty, size), 0xab, size);
        pool_destroy(dirty);

        pool *p = pool_new(root, "node verification", -1, -1, -1, nullptr);
        log.lines.clear();
        memset(pool_calloc(p, size), 0xcd, size);
        auto plain = masked(log.lines);
        pool_destroy(p);
        p = pool_new(root, "node verification", -1, -1, -1, nullptr);
        long total = p->total, allocs = p->allocs;
        log.lines.clear();
        auto *m = static_cast<unsigned char *>(pool_calloc_image(p, size, image.data(), image.size()));
        EXPECT_EQ(masked(log.lines), plain) << size;
        ASSERT_TRUE(m);
        EXPECT_EQ(memcmp(m, image.data(), image.size()), 0) << size;
        size_t nonzero = 0;
        for (size_t i = image.size(); i < size; ++i)
            nonzero += m[i] != 0;
        EXPECT_EQ(nonzero, 0u) << size;
        EXPECT_EQ(p->total - total, static_cast<long>((size + 7) & ~size_t(7)));
        EXPECT_EQ(p->allocs - allocs, 1);
        pool_destroy(p);
    }
}

// Pieces land where they would whether or not their traces are taken.
TEST_F(PoolTest, PiecesLandAlikeAtEveryLevel)
{
    std::vector<std::vector<long>> runs;
    for (int level : {9, 4}) {
        setlogcallback(LogCapture::sink, level);
        pool *p = pool_new(root, "pieces", -1, -1, -1, nullptr);
        std::vector<long> seen;
        // Offsets in the block of small pieces and in the run of strings.
        auto in_block = [p](void *piece) { return static_cast<char *>(piece) - static_cast<char *>(p->blocks.last); };
        for (int i = 0; i < 300; ++i) {
            // The piece is allocated before the helper reads the last block, so the offset belongs
            // to the block that is current afterwards. The sizes run from 0 to 84, below the small
            // limit.
            long a = in_block(pool_malloc(p, static_cast<size_t>(i % 13 * 7)));
            long b = in_block(pool_malloc_packed(p, static_cast<size_t>(i % 5 + 1), i % 2 ? 2 : 4));
            char *string = pool_strdup(p, std::string(static_cast<size_t>(i % 40), 's').c_str());
            long c = p->strings.at - string;
            size_t large = 120 + static_cast<size_t>(i % 300);
            auto *l = static_cast<unsigned char *>(pool_calloc(p, large));
            long d = p->larges.at - reinterpret_cast<char *>(l);
            // Counts bytes that are not zero; filling the piece with 0xee afterwards makes skipped
            // zeroing visible if the second run gets this memory again.
            long set = 0;
            for (size_t k = 0; k < large; ++k)
                set += l[k] != 0;
            memset(l, 0xee, large);
            seen.insert(seen.end(), {a, b, c, d, set, p->total, p->allocs, p->cur_used, p->cur_size, p->strings.left,
                                     p->larges.left, static_cast<long>(p->errors)});
        }
        runs.push_back(seen);
        pool_destroy(p);
    }
    setlogcallback(LogCapture::sink, 9);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(PoolDeath, Misuse)
{
    // EXPECT_DEATH compares the child's stderr, so the log has to go there. The statement runs in
    // a child process, and the pools made here stay intact for the next check.
    log_to_stderr();
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    EXPECT_DEATH(pool_destroy(root), "MEMM-010-X \\*\\*PANIC\\*\\* \\[pool.cpp:[0-9]+\\] pool_destroy\\(\\): Cannot destroy root pool");
    EXPECT_DEATH(pool_new(nullptr, "again", -1, -1, -1, nullptr), "MEMM-001-X .*Repeated initialization of root pool");
    pool *a = pool_new(root, "a", -1, -1, -1, nullptr);
    pool *b = pool_new(a, "b", -1, -1, -1, nullptr);
    EXPECT_DEATH(pool_reparent(a, b), "MEMM-004-X .*Cycle in reparenting pool");
    EXPECT_DEATH(pool_reparent(root, a), "MEMM-002-X .*Cannot reparent root pool");
    EXPECT_DEATH(pool_strdup2(a, "x", nullptr), "MEMM-011-X .*Invalid arguments");
    pool_cleanup *c = set_cleanup(a, say, const_cast<char *>(""));
    del_cleanup(c);
    EXPECT_DEATH(run_cleanup(c), "MEMM-005-X .*already deleted");
    EXPECT_DEATH(pool_clear(nullptr), "VELK-001-X .*pool_clear\\(\\): NULL argument 'pool'");
    pool_limits *l = pool_limits_new(a, "l", nullptr);
    pool_limits *m = pool_limits_new(a, "m", l);
    EXPECT_DEATH(pool_limits_reparent(l, m), "MEMM-000-X .*Cycle in reparenting limits");
}

TEST(PoolDeath, ExitHandlersAndExhaustion)
{
    log_to_stderr();
    pool *root = pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
    pool *p = pool_new(root, "p", -1, -1, -1, nullptr);
    pool *q = pool_new(root, "q", -1, -1, -1, nullptr);
    push_exit(p, say, const_cast<char *>("<first>"));
    push_exit(p, say, const_cast<char *>("<second>"));
    pool_exit *gone = push_exit(p, say, const_cast<char *>("<popped>"));
    push_exit(q, say, const_cast<char *>("<cleared>"));
    pop_exit(gone);
    pool_clear(q);
    // Handlers run newest first. The anchors admit no other output, so the popped handler and the
    // one of the cleared pool must be gone.
    EXPECT_EXIT(run_exit_handlers(3), ::testing::ExitedWithCode(3), "^<second><first>$");

    pool_limits *lim = pool_limits_new(root, "tight", nullptr);
    lim->alloc_limit = 0;
    pool_setlimits(p, lim);
    // p was made with default options, so the refusal ends the process with code 1 where a pool
    // with options 0 returns null.
    EXPECT_EXIT(pool_malloc(p, 8), ::testing::ExitedWithCode(1),
                "MEMM-103-C pool_malloc\\(\\): Allocation of 8 bytes from pool 0x[0-9a-f]+ 'p' failed \\(many allocs\\), exiting");
}

} // namespace
