// One reserved address range for the pools' blocks: everything the pools hand out lies
// within 2 GiB of one base, so that a tree can link its nodes with 32-bit references.
// Blocks come in classes of a power of two plus a fixed header; freed blocks wait on a
// list per class, and large ones beyond some slack give their pages back to the system.
#pragma once
#include <cstddef>
#include <cstdint>

enum : size_t {
    REGION_HEADER = 32,          // bytes of every block ahead of its power-of-two room
    REGION_MIN_CLASS = 5,        // 32 bytes of room
    REGION_MAX_CLASS = 20,       // 1 MiB; larger requests are not served here
};

extern uintptr_t region_base;    // 0 until the range is reserved, or when that failed
extern size_t region_size;

// The class whose room holds room bytes; -1 above the largest class.
int region_class(size_t room);
// A block of REGION_HEADER + (1 << cls) bytes, aligned to 16, zeroed when asked (its
// first zero_bytes only, where the caller uses no more); null when the range is exhausted
// or could not be reserved (the caller falls back to malloc).
// *resident, where given, tells whether the block's pages are resident already (a block
// freed lately and not given back).
void *region_alloc(int cls, bool zero, size_t zero_bytes = SIZE_MAX, bool *resident = nullptr);
void region_free(void *block, int cls);
// Large freed blocks give their pages back in runs, side by side: this returns the last
// run (a pool does when it is cleared or dropped).
void region_return_freed();
// Makes the pages of the range resident and writable in one call rather than a fault each
// (a large load takes thousands); without the kernel's support they come as touched.
void region_populate(void *from, size_t bytes);

inline bool region_contains(const void *p)
{
    return reinterpret_cast<uintptr_t>(p) - region_base < region_size;
}

// 32-bit references to any address: an address in the region is its offset with the top
// bit set; any other (static and stack objects, string literals, malloc'd memory) is an
// index into a table that only grows; 0 is null. Reading one is an add or a table read.
extern uintptr_t region_bias;        // region_base less the top bit
extern void *const *foreign_slots;   // slot 0 is null
// An address seen lately is found without hashing: a tree refers to a few hundred
// schema records, over and over.
struct region_recent {
    const void *p;
    uint32_t ref;
};
extern region_recent region_recents[1024];
uint32_t foreign_ref_entered(const void *p, region_recent &r); // enters p on first use

inline uint32_t foreign_ref(const void *p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    region_recent &r = region_recents[(a >> 4 ^ a >> 14) & 1023];
    return r.p == p ? r.ref : foreign_ref_entered(p, r);
}

inline uint32_t region_ref(const void *p)
{
    uintptr_t off = reinterpret_cast<uintptr_t>(p) - region_base;
    if (off < region_size)
        return static_cast<uint32_t>(off) | 0x80000000u;
    return p ? foreign_ref(p) : 0;
}

inline void *region_ptr(uint32_t ref)
{
    return static_cast<int32_t>(ref) < 0 ? reinterpret_cast<void *>(region_bias + ref) : foreign_slots[ref];
}

// The range is expected to grow by about this many bytes soon (a large file being read
// into a tree): what it will fill is taken in large pages. 0: no growth is expected.
void region_expect(size_t bytes);

// For tests: a smaller range (reserved on first use), the bytes taken from it so far,
// and the bytes of freed blocks kept resident.
void region_set_limit(size_t bytes);
size_t region_used();
size_t region_resident_free();
