// Peer statistics tables: per-peer use counts of IPv4 and IPv6 addresses in open-addressed
// hash tables of factor x 65536 slots, with search statistics. Messages: "LIBU".
#pragma once

#include <cstdint>
#include <sys/time.h>

union sock_addr;

enum { PAST_SLOTS = 65536 };

struct past_slot {
    uint8_t family;   // 4 or 6; 0 while the slot was never used
    uint8_t flags;    // for the table's users
    uint16_t count;   // 0: empty
    uint8_t addr[];   // 4 or 16 bytes
};

struct past_stats {
    int used;
    int max_used;     // since the last reset
    int calls;
    int steps;
    int failures;
    int slot_size;    // sizeof(past_slot) + 4 or + 16
    uint8_t *slots;
};

struct past_cb {
    int table;
    int max_steps;
    int factor;
    struct timeval reset;
    past_stats v4;
    past_stats v6;
};

past_cb *past_alloc(int factor, int max_steps, int table);
past_slot *past_add(past_cb *cb, const sock_addr *peer);
past_slot *past_get(past_cb *cb, const sock_addr *peer);
void past_sub(past_cb *cb, past_slot *slot);
void past_reset(past_cb *cb);
void past_clear(past_cb *cb);
