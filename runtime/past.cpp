/*
 * Keeps use counts per peer address in two hash tables, one for IPv4 and one for IPv6, searched by
 * linear probing. past_add and past_get share one search routine and return a pointer into the
 * table; past_sub takes such a pointer back to lower the count. past_reset and past_clear both log
 * the statistics and restart them, but only past_clear also empties the slots. A control block
 * from past_alloc has to exist before any other call.
 */
#include "runtime/past.h"

#include <cstring>

#include "runtime/iputil.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/timeutil.h"

namespace {

// The zeroed memory matters, because a count of 0 is what marks a slot as empty.
void init_stats(past_stats &s, int factor, int addr_size)
{
    s.slot_size = static_cast<int>(sizeof(past_slot)) + addr_size;
    s.slots = static_cast<uint8_t *>(pool_calloc(nullptr, static_cast<size_t>(factor) * PAST_SLOTS * s.slot_size));
}

// Slots are addressed in bytes, since sizeof(past_slot) leaves out the address stored behind it.
past_slot *slot_at(past_stats &s, int index)
{
    return reinterpret_cast<past_slot *>(s.slots + static_cast<size_t>(index) * s.slot_size);
}

// Returns null only when max_steps slots were tried without a match or an empty slot. A lookup
// that ends at an empty slot returns that slot, so callers of past_get must test count before
// using it.
past_slot *past_op(past_cb *cb, const sock_addr *peer, bool add)
{
    ZEV_CHECK_NULL_IN("past_op", cb);
    ZEV_CHECK_NULL_IN("past_op", peer);
    const uint8_t *addr;
    int size;
    unsigned hash = 0;
    bool v4 = peer->family == ZEV_AF_INET;
    if (v4) {
        addr = reinterpret_cast<const uint8_t *>(&peer->in.addr);
        size = 4;
        hash = (addr[0] | addr[1] << 8) ^ (addr[2] | addr[3] << 8);
    } else if (peer->family == ZEV_AF_INET6) {
        addr = peer->in6.addr;
        size = 16;
        for (int i = 0; i < 16; i += 2)
            hash ^= addr[i] | addr[i + 1] << 8;
    } else {
        // Must not return, as addr and size have no value on this path.
        ZEV_INVALID_IN("past_op", "peer user family", peer->family);
    }
    past_stats &s = v4 ? cb->v4 : cb->v6;
    const int slots = cb->factor * PAST_SLOTS;
    // Spreads the 65536 hash values evenly over the table; hash 450 with factor 2 starts at slot
    // 900. The index stays below slots because the hash is at most 65535.
    int index = static_cast<int>(hash) * cb->factor;
    ++s.calls;
    for (int step = 1; step <= cb->max_steps; ++step, index = (index + 1) % slots) {
        logmsg(0, "LIBU-966-T %s(): Searching for item %d, index %d", "past_op", step, index);
        past_slot *slot = slot_at(s, index);
        if (slot->count == 0) {
            s.steps += step;
            logmsg(0, "LIBU-967-D %s(): Address %[n]a with hash %d not found in table %d after %d/%d steps",
                   "past_op", peer, static_cast<int>(hash), cb->table, step, cb->max_steps);
            if (add) {
                memcpy(slot->addr, addr, size);
                // The slot may have served another address before, so its old flags have to go.
                slot->flags = 0;
                slot->count = 1;
                // past_sub relies on this to pick the right table.
                slot->family = v4 ? 4 : 6;
                if (++s.used > s.max_used)
                    s.max_used = s.used;
            }
            return slot;
        }
        if (memcmp(slot->addr, addr, size) == 0) {
            s.steps += step;
            if (add)
                ++slot->count;
            logmsg(0, "LIBU-968-D %s(): Address %[n]a with hash %d found in table %d after %d steps, idx %d, count %d",
                   "past_op", peer, static_cast<int>(hash), cb->table, step, index, slot->count);
            return slot;
        }
    }
    ++s.failures;
    logmsg(0, "LIBU-969-D %s(): Address %[n]a with hash %d not found in table %d after %d steps, failure #%d",
           "past_op", peer, static_cast<int>(hash), cb->table, cb->max_steps, s.failures);
    return nullptr;
}

// Statistics of one table, then its reset (clear: all slots emptied as well).
void past_vcb(past_cb *cb, past_stats &s, int version, time_t age, bool clear)
{
    const char *func = clear ? "past_vcb_clear" : "past_vcb_stat";
    const int slots = cb->factor * PAST_SLOTS;
    // Flags are dropped one by one only when the entries survive; a clear wipes them with the
    // slots.
    if (!clear) {
        for (int i = 0; i < slots; ++i) {
            past_slot *slot = slot_at(s, i);
            if (slot->count && slot->flags) {
                slot->flags = 0;
                logmsg(0, "LIBU-962-D %s(): Table %d item %d flags reset", func, cb->table, i);
            }
        }
    }
    if (s.failures)
        logmsg(0, "LIBU-461-C %s(): PAST%d.IPv%d table has failure count %d", func, cb->table, version,
               s.failures);
    if (clear)
        memset(s.slots, 0, static_cast<size_t>(slots) * s.slot_size);
    logmsg(0, "LIBU-961-D %s(): %s table PAST%d.IPv%d, AGE=%d, ITEMs=%d, CALLs=%d, STEPs=%d, FAILs=%d", func,
           clear ? "Clearing" : "Resetting", cb->table, version, static_cast<int>(age), s.used, s.calls,
           s.steps, s.failures);
    // These go to zero only after the log line above has reported them.
    s.calls = s.steps = s.failures = 0;
    if (clear)
        s.used = 0;
    // Has to follow the change of used: after a reset the peak starts from the entries still
    // present, after a clear from 0.
    s.max_used = s.used;
}

void past_restart(past_cb *cb, bool clear)
{
    ZEV_CHECK_NULL_IN(clear ? "past_clear" : "past_reset", cb);
    struct timeval t;
    unow(&t);
    // reset is zero until the first restart, so the first age logged is the full seconds value
    // from unow.
    time_t age = t.tv_sec - cb->reset.tv_sec;
    cb->reset = t;
    past_vcb(cb, cb->v4, 4, age, clear);
    past_vcb(cb, cb->v6, 6, age, clear);
}

} // namespace

past_cb *past_alloc(int factor, int max_steps, int table)
{
    // A factor below 1 would give a table without slots.
    if (factor < 1)
        factor = 1;
    past_cb *cb = static_cast<past_cb *>(pool_calloc(nullptr, sizeof(past_cb)));
    cb->table = table;
    cb->max_steps = max_steps;
    cb->factor = factor;
    init_stats(cb->v4, factor, 4);
    init_stats(cb->v6, factor, 16);
    logmsg(0, "LIBU-960-D %s(): Allocated CB at %p for table %d", "past_alloc", cb, table);
    return cb;
}

past_slot *past_add(past_cb *cb, const sock_addr *peer) { return past_op(cb, peer, true); }

past_slot *past_get(past_cb *cb, const sock_addr *peer) { return past_op(cb, peer, false); }

// The slot must come from past_add on the same control block. Its address stays in place when the
// count reaches 0.
void past_sub(past_cb *cb, past_slot *slot)
{
    ZEV_CHECK_NULL(cb);
    ZEV_CHECK_NULL(slot);
    past_stats &s = slot->family == 6 ? cb->v6 : cb->v4;
    int index = static_cast<int>((reinterpret_cast<uint8_t *>(slot) - s.slots) / s.slot_size);
    // The test keeps the unsigned count from wrapping and used from being lowered twice for one
    // entry.
    if (slot->count > 0 && --slot->count == 0)
        --s.used;
    logmsg(0, "LIBU-966-D %s(): Table %d item %d count changed to %d", "past_sub", cb->table, index,
           slot->count);
}

void past_reset(past_cb *cb) { past_restart(cb, false); }

// Slot pointers obtained earlier should be dropped, because a cleared slot may since have been
// given to another address.
void past_clear(past_cb *cb) { past_restart(cb, true); }
