// Parameter sets: key "=" value parameters after a header value or in similar lists,
// with continuations and extended values split over several parameters reassembled.
// Messages: "KEYV".
#pragma once

#include <cstdint>

#include "runtime/list2.h"

struct pool;
struct key_val;
struct key_val_set;
struct doc_hdr_buf;

// The position is passed by address, so a reader can move its caller's cursor forward.
typedef int (*key_val_reader)(key_val_set *set, key_val *kv, const char **pos);
typedef int (*key_val_printer)(doc_hdr_buf *buf, const key_val *kv);

enum : unsigned { KEY_MAY_BE_BARE = 1, KEY_NO_VALUE = 2 };
struct key_val_key {
    const char *name;
    int code;
    unsigned flags;
    key_val_reader reader;
    key_val_printer print;
};
typedef const key_val_key *(*key_val_lookup)(const char *name, int length);

enum : unsigned { KV_ACCEPT_UNKNOWN = 1, KV_ACCEPT_BARE = 2, KV_LENIENT = 16 };
struct key_val_set {
    list2_head entries;
    pool *p;
    key_val_lookup hash;
    key_val_reader reader;
    unsigned options;
    unsigned eight_bit;
    unsigned status;
};

// These are separate bits, so one entry can carry several of them in kflags.
enum : unsigned { KV_INVALID = 1, KV_QUOTE = 2, KV_HOOK = 4, KV_EXTENDED = 8, KV_HIDDEN = 16 };
struct key_val {
    // Must stay the first member: the list code casts an element's address straight to list2_link,
    // and key_val_each casts the same address back to key_val. Moving it would make both casts
    // point at the wrong bytes.
    list2_link link;
    unsigned kflags;
    // The offset of one keeps a first piece numbered 0 apart from a parameter without
    // continuation: 0 is stored as 1, 1 as 2.
    int cont;                     // continuation number + 1, 0 none
    const key_val_key *map;
    char *name;
    char *value;
    uint64_t number;
};

// Walks the entries of a set in order.
template <typename F> void key_val_each(const key_val_set *set, F f)
{
    // The walk fetches the following entry before it calls f, so f may unlink the entry it
    // receives. It must not unlink or free the next one, because the walk already holds that
    // pointer. An empty set makes no calls.
    list2_each(&set->entries, [&](void *e) { f(static_cast<key_val *>(e)); });
}

typedef int (*key_val_keyfn)(key_val_set *set, key_val *kv, const char **pos);
typedef int (*key_val_sepfn)(key_val_set *set, const char **pos);

int key_val_set_parse(key_val_set *set, key_val_keyfn key, key_val_sepfn sep, const char **pos);
int key_val_skip_space(key_val_set *set, const char **pos);
int key_val_scan_asciistr(key_val_set *set, key_val *kv, const char **pos);
int key_val_scan_anstr(key_val_set *set, key_val *kv, const char **pos);
int key_val_scan_uint64(key_val_set *set, key_val *kv, const char **pos);
key_val *key_val_find_name(key_val_set *set, const char *name);
key_val *key_val_find_code(key_val_set *set, int code);
key_val *concatenate_mime_param(key_val_set *set, key_val *first);
int reassembly_mime_header(key_val_set *set, char *out, const char *first_sep, const char *sep);
int key_val_add(key_val_set *set, const char *name, key_val *ref, int position, const char *value);
void key_val_dup(key_val_set *dst, const key_val_set *src);
void key_val_set_print(doc_hdr_buf *buf, const key_val_set *set, const char *sep, int form);
