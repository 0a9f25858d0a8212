// Named memory pools: a tree under one root pool, small pieces cut from blocks,
// large pieces in blocks of their own (blocks from the region of runtime/region.h;
// strings are packed without rounding), clean-up handlers run (last first) when a
// pool is cleared, optional limits over families of pools, and recycle lists of
// fixed-size items. Everything is released with its pool.
#pragma once
#include <cstddef>
#include "runtime/list2.h"
#include "runtime/log.h"

struct pool_limits {
    char *name;
    pool_limits *parent;
    long total, total_limit;   // bytes
    long single_limit;         // largest single allocation
    long allocs, alloc_limit;
    long pools, pool_limit;
    long cleanups, cleanup_limit;
};

// Error bits of the last operation of a pool.
enum : unsigned {
    POOL_ERR_MALLOC = 1,
    POOL_ERR_TOTAL = 2,
    POOL_ERR_SINGLE = 4,
    POOL_ERR_ALLOCS = 8,
    POOL_ERR_POOLS = 16,
    POOL_ERR_CLEANUPS = 32,
};
enum : unsigned { POOL_OPT_EXIT_ON_ERROR = 1 };

// Pieces taken one after another from blocks of their own: the rest of the current block
// and its size.
struct pool_run {
    char *at;
    long left, size;
    long ready;                // bytes of the rest whose pages are resident
};

struct pool {
    list2_link link;           // in the parent's sub-pool list
    char *name;                // copy inside the pool; null when that failed
    pool *parent;              // null only for the root
    list2_head blocks;         // large pieces first; the last block is the current one
    long cur_size, cur_used;
    long cur_ready;            // bytes of the current block whose pages are resident
    pool_run strings;          // strings, packed without alignment
    pool_run larges;           // the shorter large pieces
    long prealloc;
    long small_limit;
    list2_head subpools;
    list2_head cleanups;
    long total, allocs, npools, ncleanups;
    pool_limits *limits;
    unsigned options;
    unsigned errors;
};

typedef void (*cleanup_fn)(void *arg);

struct pool_cleanup {
    list2_link link;
    cleanup_fn fun;            // null: deleted, waiting for reuse
    void *arg;
    pool *owner;
};

struct pool_exit {
    list2_link link;
    cleanup_fn fun;
    void *arg;
    pool_cleanup *cleanup;     // unregisters this record
};

struct recycle_list {
    const char *name;          // not copied
    pool *owner;
    size_t size;               // at least 8
    list2_head free;
};

extern pool *current_pool;
extern pool *root_pool;
// Taken by the root pool; decides for allocations without a pool.
extern int pool_exit_on_error;

pool *pool_new(pool *parent, const char *name, long prealloc, long small_limit, int exit_on_error,
               pool_limits *limits);
void *pool_malloc(pool *p, size_t size);
void *pool_calloc(pool *p, size_t size);
// pool_calloc for a structure that starts as a copy of image: what pool_calloc reports and
// counts, with the image's bytes where it would write zeroes (one pass instead of two).
void *pool_calloc_image(pool *p, size_t size, const void *image, size_t image_size);
// The same for pieces that need less than 8-byte alignment (align: 1, 2 or 4): placed
// closer together, still counted and reported at the size rounded to 8.
void *pool_malloc_packed(pool *p, size_t size, size_t align);
void *pool_calloc_packed_slow(pool *p, size_t size, size_t align);
inline void *pool_calloc_packed(pool *p, size_t size, size_t align);
char *pool_strdup(pool *p, const char *text);
char *pool_strdup2(pool *p, const char *begin, const char *end);
// The texts up to a null one, joined.
char *pool_strcat(pool *p, const char *text, ...);
void pool_free(void *memory);
void pool_clear(pool *p);
void pool_destroy(pool *p);
void pool_reparent(pool *p, pool *parent);

pool_cleanup *set_cleanup(pool *p, cleanup_fn fun, void *arg);
void run_cleanup(pool_cleanup *c);
void del_cleanup(pool_cleanup *c);
int set_cleanup_pair(pool *first, pool *second, cleanup_fn fun, void *arg,
                     pool_cleanup **first_cleanup, pool_cleanup **second_cleanup);

pool_exit *push_exit(pool *p, cleanup_fn fun, void *arg);
void pop_exit(pool_exit *e);
[[noreturn]] void run_exit_handlers(int status);

pool_limits *pool_limits_new(pool *p, const char *name, pool_limits *parent);
pool_limits *pool_setlimits(pool *p, pool_limits *limits);
void pool_limits_reparent(pool_limits *limits, pool_limits *parent);

void recycle_init(recycle_list *list, const char *name, pool *p, size_t size);
void *recycle_alloc(recycle_list *list, int zero);
void recycle_free(recycle_list *list, void *item);

// For users of temporary stack memory: checks the result of the stack allocation.
void *stack_alloc_helper(size_t size, void *memory);

// Bytes of a pool's block ahead of the pieces cut from it.
enum : size_t { POOL_BLOCK_HEADER = 32 };

// A small piece (align 1 to 8) cut where the last one ended in the current block, within
// its resident pages, and counted; null where it does not fit there. The caller has made
// sure that no limit counts it and no trace is to be written.
inline void *pool_cut_here(pool *p, size_t size, long align)
{
    const long n = size == 0 ? 8 : static_cast<long>((size + 7) & ~static_cast<size_t>(7));
    if (!p->blocks.last || n > p->small_limit || n > p->prealloc)
        return nullptr;
    const long at = (p->cur_used + align - 1) & -align;
    const long room = align == 8 || !size ? n : static_cast<long>(size);
    if (p->cur_ready - at < room)
        return nullptr;
    p->cur_used = at + room;
    p->errors = 0;
    p->total += n;
    ++p->allocs;
    return static_cast<char *>(p->blocks.last) + POOL_BLOCK_HEADER + at;
}

// A loaded tree takes a piece per node: one that fits where the last one ended, with no
// limit to count and no trace to write, is cut here without a call, as the pool would cut
// it (its block came zeroed).
inline void *pool_calloc_packed(pool *p, size_t size, size_t align)
{
    if (p && !p->limits && align - 1 < 4 && log_dropped(0, "MEMM-905-F pool_calloc(): Entered") &&
        log_dropped(0, "MEMM-903-F"))
        if (void *piece = pool_cut_here(p, size, static_cast<long>(align)))
            return piece;
    return pool_calloc_packed_slow(p, size, align);
}
