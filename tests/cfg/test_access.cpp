// The accessor: paths resolved once, read against the structures of their record.
#include "cfg/access.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// Resolves member paths against a schema record and reads values, slots and chains through the
// handles that come back. cfg_resolve needs the record alone; the getters then take the handle
// together with a structure of that record, which read_root builds from a body. The handle's place
// tells a value, a single slot and a chain apart. Each test loads its schema first, since records
// are looked up in the compiled tree.
TEST_F(InterpTest, NtpInitialValuesThroughTheAccessor)
{
    authored_schema();
    const cdf_node *r = ntp();
    ASSERT_TRUE(r);
    cfg_section *s = read_root(r, "");
    EXPECT_EQ(errors, 0);
    struct row {
        const char *path;
        uint64_t value;
    } rows[] = {
        {"phase.number", 70},           {"cfg-resolution.max-addrs", 10}, {"cfg-resolution.min-ttl", 10},
        {"cfg-resolution.def-ttl", 60}, {"cfg-resolution.max-ttl", 86400}, {"cfg-resolution.hosts-ttl", 86400},
    };
    for (const row &w : rows) {
        cfg_handle h = cfg_resolve(r, w.path);
        ASSERT_EQ(h.place, CFG_VALUE) << w.path;
        EXPECT_EQ(cfg_uint(h, s), w.value) << w.path;
        // An empty body sets nothing, so phase.number gives its default 70 and still counts as not
        // present.
        EXPECT_FALSE(cfg_present(h, s)) << w.path;
    }
    EXPECT_STREQ(cfg_str(cfg_resolve(r, "cfg-resolution.pool-dir"), s), "/tmp");
    EXPECT_EQ(cfg_str(cfg_resolve(r, "drift-file.path"), s), nullptr);
    // Slots know their section; chains start empty.
    auto *slot = static_cast<cfg_item *>(cfg_at(cfg_resolve(r, "phase"), s));
    EXPECT_EQ(slot->owner, s);
    EXPECT_EQ(cfg_resolve(r, "phase").place, CFG_SLOT);
    for (const char *chain : {"tag", "peer", "server", "clock", "restrict"}) {
        cfg_handle h = cfg_resolve(r, chain);
        EXPECT_EQ(h.place, CFG_ITEMS) << chain;
        EXPECT_FALSE(cfg_items(h, s)) << chain;
    }
}

TEST_F(InterpTest, PathsThatDoNotResolve)
{
    ASSERT_EQ(schema("SECTION s { ITEM * r { uint8 v; } SECTION * n { ITEM i { str t; } } "
                     "SECTION u { ITEM i { uint16 w = 7; } } ITEM k { uint8 a = 3; } }"),
              0);
    const cdf_node *s = find_cdf(&cdf_cml_root, "s");
    // A path cannot step into a repeatable member, because it would not say which element is
    // meant: that rules out r.v and n.i. The others name an unknown member or go on below a value.
    for (const char *bad : {"nothing", "r.v", "n.i", "k.a.b", "k.x", "u.i.w.z"}) {
        cfg_handle h = cfg_resolve(s, bad);
        EXPECT_FALSE(h.target) << bad;
        // The fixture is no configuration structure; a handle without target has to give null
        // whatever pointer comes with it.
        EXPECT_FALSE(cfg_at(h, this)) << bad;
    }
    cfg_section *root = read_root(s, "u { i 9; } n one { i \"t\"; }");
    // Path lookup ignores case, and the 9 from the body replaces the default 7.
    EXPECT_EQ(cfg_uint(cfg_resolve(s, "U.I.W"), root), 9u);
    EXPECT_TRUE(cfg_present(cfg_resolve(s, "u.i"), root));
    EXPECT_TRUE(cfg_present(cfg_resolve(s, "u"), root));
    EXPECT_FALSE(cfg_present(cfg_resolve(s, "k"), root));
    EXPECT_EQ(cfg_uint(cfg_resolve(s, "k.a"), root), 3u);
    // Values of another type read as nothing rather than as garbage.
    EXPECT_FALSE(cfg_str(cfg_resolve(s, "k.a"), root));
    EXPECT_FALSE(cfg_addr(cfg_resolve(s, "k.a"), root));
    EXPECT_FALSE(cfg_items(cfg_resolve(s, "k"), root));
    // One field serves the instances of one record, resolved once.
    cfg_field text("i.t");
    cfg_section *n = cfg_sections(cfg_resolve(s, "n"), root);
    ASSERT_TRUE(n);
    EXPECT_STREQ(cfg_str(text.on(n), n), "t");
    // Equal addresses show that the field hands out the handle it keeps rather than a new one per
    // call.
    EXPECT_EQ(&text.on(n), &text.on(n));
}

TEST_F(InterpTest, AValueOfARepeatableItemIsThereWithItsElement)
{
    ASSERT_EQ(schema("SECTION s { ITEM * r { uint8 v; key flag = 0; } }"), 0);
    const cdf_node *s = find_cdf(&cdf_cml_root, "s");
    cfg_section *root = read_root(s, "r 1 flag; r 2;");
    cfg_field v("v"), flag("flag");
    cfg_item *first = cfg_items(cfg_resolve(s, "r"), root);
    ASSERT_TRUE(first && first->next);
    // Presence follows the element: flag counts as present in the second one too, where the body
    // left it out and it reads 0.
    for (cfg_item *e : {first, first->next}) {
        EXPECT_TRUE(cfg_present(v.on(e), e));
        EXPECT_TRUE(cfg_present(flag.on(e), e));
    }
    EXPECT_EQ(cfg_uint(flag.on(first), first), 1u);
    EXPECT_EQ(cfg_uint(flag.on(first->next), first->next), 0u);
}

} // namespace
