// Peer statistics tables.
#include "runtime/past.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/iputil.h"
#include "tests/runtime/util_support.h"

using util_test::logged;

namespace {

sock_addr v4(uint32_t host_order)
{
    sock_addr a;
    ip4tosock(&a, host_order, 0);
    return a;
}

} // namespace

TEST(PeerTables, SlotSizesFollowTheRecords)
{
    past_cb *cb = past_alloc(1, 4, 3);
    // Both sizes are the address length plus 4 bytes: 4 + 4 for IPv4 and 16 + 4 for IPv6.
    EXPECT_EQ(cb->v4.slot_size, 8);
    EXPECT_EQ(cb->v6.slot_size, 20);
    EXPECT_EQ(cb->table, 3);
    EXPECT_EQ(logged("LIBU-960-D past_alloc(): Allocated CB at").size(), 1u);
}

TEST(PeerTables, AddCountsAndCollidingAddressesProbeOn)
{
    past_cb *cb = past_alloc(1, 2, 1);
    // 1.2.3.4, 3.4.1.2 and 0.0.2.6 have the same hash.
    sock_addr a = v4(0x01020304), again = v4(0x01020304), b = v4(0x03040102), e = v4(0x00000206);
    past_slot *sa = past_add(cb, &a);
    ASSERT_TRUE(sa);
    EXPECT_EQ(sa->count, 1);
    EXPECT_EQ(sa->family, 4);
    EXPECT_EQ(past_add(cb, &again), sa);
    EXPECT_EQ(sa->count, 2);
    past_slot *sb = past_add(cb, &b);
    ASSERT_TRUE(sb);
    // The colliding address lands in the very next slot. The distance is taken in bytes because
    // the slot size depends on the family.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(sb) - reinterpret_cast<uint8_t *>(sa), cb->v4.slot_size);
    EXPECT_EQ(past_get(cb, &b), sb);
    EXPECT_EQ(sb->count, 1); // get does not count
    EXPECT_EQ(cb->v4.used, 2);

    // The third finds no room within two steps.
    EXPECT_EQ(past_add(cb, &e), nullptr);
    EXPECT_EQ(cb->v4.failures, 1);
    EXPECT_EQ(logged("LIBU-969-D past_op(): Address [0.0.2.6] with hash 1538 not found in table 1 after 2 steps, failure #1").size(), 1u);

    // Dropping the count to 0 gives the slot back, so used falls while max_used keeps the peak.
    past_sub(cb, sb);
    EXPECT_EQ(sb->count, 0);
    EXPECT_EQ(cb->v4.used, 1);
    EXPECT_EQ(cb->v4.max_used, 2);
}

TEST(PeerTables, IPv6AndWrongFamilies)
{
    past_cb *cb = past_alloc(1, 3, 2);
    // The remaining bytes start as zero, so with the last one set to 1 the address is 2001:db8::1.
    uint8_t addr[16] = {0x20, 0x01, 0x0d, 0xb8};
    addr[15] = 1;
    sock_addr a;
    ip6tosock(&a, addr, 0);
    past_slot *s = past_add(cb, &a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->family, 6);
    EXPECT_EQ(memcmp(s->addr, addr, 16), 0);
    EXPECT_EQ(cb->v6.used, 1);
    EXPECT_EQ(cb->v4.used, 0);
    sock_addr local = {};
    local.family = ZEV_AF_LOCAL;
    // A family other than IPv4 or IPv6 ends the process, so the call runs in a child process.
    EXPECT_DEATH(past_get(cb, &local), "VELK-012-X .*Invalid peer user family \\(1\\)");
}

TEST(PeerTables, ResetKeepsEntriesClearEmptiesThem)
{
    past_cb *cb = past_alloc(1, 2, 5);
    sock_addr a = v4(0x0a000001), b = v4(0x0a000002);
    past_add(cb, &a)->flags = 1;
    past_add(cb, &b);
    past_add(cb, &b);
    past_reset(cb);
    EXPECT_EQ(logged("LIBU-962-D past_vcb_stat(): Table 5 item").size(), 1u);
    EXPECT_EQ(logged("LIBU-961-D past_vcb_stat(): Resetting table PAST5.IPv4, AGE=").size(), 1u);
    // A reset zeroes the call counter and the flags of the slots but keeps addresses and counts.
    EXPECT_EQ(cb->v4.calls, 0);
    EXPECT_EQ(cb->v4.used, 2);
    EXPECT_EQ(past_get(cb, &a)->flags, 0);
    EXPECT_EQ(past_get(cb, &b)->count, 2);

    past_clear(cb);
    EXPECT_EQ(logged("LIBU-961-D past_vcb_clear(): Clearing table PAST5.IPv6, AGE=").size(), 1u);
    EXPECT_EQ(cb->v4.used, 0);
    // A lookup after clearing still returns a slot, so a count of 0, and not a null pointer, shows
    // that the peer is absent.
    EXPECT_EQ(past_get(cb, &a)->count, 0);
}
