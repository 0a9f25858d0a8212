// Binding of single names and name lists to the chains of the root structure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "cfg/linkage.h"
#include "tests/runtime/lists_fixture.h"

namespace {

// Tests how linkage_name() and linkage_namelist() turn written names into pointers to sections.
// The structs imitate the layout of a read configuration: each begins with its generic head, and
// the functions get an item plus byte offsets, one to the value in the item and one to the chain
// in the root. The root is reached through the owner and parent links, so the fixture sets these
// by hand before a call. Results show in the bound sections, the error count and the log lines.
struct ref_item {
    cfg_item head;
    cfg_name_value value;
};
struct list_item {
    cfg_item head;
    cfg_list *names;
};
// Serves both for ntp, embedded in the root without a name, and for web, hung on a chain with one;
// only the named one counts as a referer.
struct inner {  // a unique or a named section with references
    cfg_section head;
    ref_item use;
    list_item many;
};
struct root_struct {
    cfg_section head;
    cfg_section *ifaces;
    ref_item own;
    inner ntp;            // unique, no name
    cfg_section *proxies; // inner instances
};

// VALUE and LIST are measured from the start of the item, IFACES from the start of the root
// struct, so they cannot be exchanged.
const size_t VALUE = offsetof(ref_item, value);
const size_t LIST = offsetof(list_item, names);
const size_t IFACES = offsetof(root_struct, ifaces);

struct Linkage : ListsTest {
    root_struct root{};
    cfg_section inside{}, outside{};
    inner web{};

    void SetUp() override
    {
        ListsTest::SetUp();
        cfg_errors = 0;
        strcpy(inside.name, "inside");
        strcpy(outside.name, "Outside");
        inside.next = &outside;
        root.ifaces = &inside;
        root.own.head.owner = &root.head;
        root.ntp.head.parent = &root.head;
        root.ntp.use.head.owner = &root.ntp.head;
        root.ntp.many.head.owner = &root.ntp.head;
        strcpy(web.head.name, "web");
        web.head.parent = &root.head;
        web.use.head.owner = &web.head;
        web.many.head.owner = &web.head;
        root.proxies = &web.head;
    }
    void TearDown() override
    {
        globsearch_clear();
        ListsTest::TearDown();
    }

    // With a location, a fault begins with that text, as in "gw.ntp.use:"; without one it gives
    // line and char. A null text stands for a name that was not written.
    static void name(ref_item &item, const char *text, int line = 3, const char *location = nullptr)
    {
        item.value.name = text ? pool_strdup(current_pool, text) : nullptr;
        item.value.pos = cfg_position{line, 7, const_cast<char *>(location)};
    }
    // The sub-list goes in last, so after two names it is the third member. addmember() is given
    // the address of the copied pointer, not the string.
    static cfg_list *names(std::initializer_list<const char *> members, cfg_list *sub = nullptr)
    {
        cfg_list *l = makelist(TYPE_NAME, LIST_SIMPLE, 0);
        for (const char *m : members) {
            char *copy = pool_strdup(current_pool, m);
            addmember(l, 0, &copy, nullptr);
        }
        if (sub)
            addsublist(l, 0, sub);
        return l;
    }
};

// root.own is reused, so each pass has to overwrite the target of the last. "outside" must also
// match a name stored with a capital letter in the second section of the chain.
TEST_F(Linkage, NamesBindWithoutRegardToCase)
{
    const char *written[] = {"inside", "INSIDE", "outside"};
    cfg_section *expected[] = {&inside, &inside, &outside};
    for (int i = 0; i < 3; ++i) {
        name(root.own, written[i]);
        linkage_name(&root.own.head, VALUE, IFACES, "interface");
        EXPECT_EQ(root.own.value.target, expected[i]) << written[i];
    }
    EXPECT_EQ(cfg_errors, 0);
    EXPECT_TRUE(log.with("CFGR-531").empty());
}

TEST_F(Linkage, MissingNamesAreReportedAtTheirOwnPosition)
{
    name(root.ntp.use, "dmz", 3, "gw.ntp.use");
    // Set beforehand so that the null below proves that a failed lookup clears an old target.
    root.ntp.use.value.target = &inside;
    linkage_name(&root.ntp.use.head, VALUE, IFACES, "interface");
    EXPECT_EQ(root.ntp.use.value.target, nullptr);
    name(web.use, "dmz", 12);
    linkage_name(&web.use.head, VALUE, IFACES, "interface");
    name(root.own, "r1", 4);
    // LINK_NO_CHAIN replaces the chain offset, and the name is then reported as missing under the
    // kind passed in.
    linkage_name(&root.own.head, VALUE, LINK_NO_CHAIN, "resolver");
    EXPECT_EQ(cfg_errors, 3);
    EXPECT_EQ(log.with("CFGR-531"),
              (std::vector<std::string>{"CFGR-531-E gw.ntp.use: No 'interface' section has name 'dmz'",
                                        "CFGR-531-E Line 12, char 7: No 'interface' section has name 'dmz'",
                                        "CFGR-531-E Line 4, char 7: No 'resolver' section has name 'r1'"}));
}

TEST_F(Linkage, AnAbsentNameIsNeitherLookedUpNorReported)
{
    name(root.own, nullptr);
    linkage_name(&root.own.head, VALUE, IFACES, "interface");
    linkage_namelist(&web.many.head, LIST, IFACES, "interface");  // no list
    EXPECT_EQ(cfg_errors, 0);
    // No trace line shows that the name was not even searched for.
    EXPECT_TRUE(log.with("CFGR-931").empty());
}

TEST_F(Linkage, NameListsBindSubListsAndReportAtTheItem)
{
    web.many.head.pos = cfg_position{20, 2, nullptr};
    web.many.names = names({"OUTSIDE", "lan"}, names({"inside", "wan"}));
    linkage_namelist(&web.many.head, LIST, IFACES, "interface");
    const cfg_list_member *m = web.many.names->head;
    EXPECT_EQ(m->value.sect, &outside);
    EXPECT_EQ(m->next->value.sect, nullptr);
    const cfg_list_member *s = m->next->next->value.sub->head;
    EXPECT_EQ(s->value.sect, &inside);
    EXPECT_EQ(s->next->value.sect, nullptr);
    EXPECT_EQ(cfg_errors, 2);
    EXPECT_EQ(log.with("CFGR-531"),
              (std::vector<std::string>{"CFGR-531-E Line 20, char 2: No 'interface' section has name 'lan'",
                                        "CFGR-531-E Line 20, char 2: No 'interface' section has name 'wan'"}));
}

// web refers to inside by its single name and to outside by its list, which gives the two
// CFGR-932-D lines. ntp has no name and own sits in the root itself, so both are searched with an
// empty referer and add no relation. The trace lines come from the three single names; the list
// call writes none.
TEST_F(Linkage, ReferencesFromNamedTopSectionsAreRelations)
{
    globsearch_begin();
    name(web.use, "inside");
    linkage_name(&web.use.head, VALUE, IFACES, "interface");
    web.many.names = names({"outside"});
    linkage_namelist(&web.many.head, LIST, IFACES, "interface");
    name(root.ntp.use, "inside");  // a unique section: no referer
    linkage_name(&root.ntp.use.head, VALUE, IFACES, "interface");
    name(root.own, "outside");     // the root itself: none either
    linkage_name(&root.own.head, VALUE, IFACES, "interface");
    globsearch_warshall();
    EXPECT_EQ(globsearch_isrelated("web", "inside"), 1);
    EXPECT_EQ(globsearch_isrelated("web", "outside"), 1);
    EXPECT_EQ(log.with("CFGR-932-D").size(), 2u);
    EXPECT_EQ(log.with("CFGR-931-T"),
              (std::vector<std::string>{
                  "CFGR-931-T linkage_name(): Searching global name, name='inside', referer='web'",
                  "CFGR-931-T linkage_name(): Searching global name, name='inside', referer=''",
                  "CFGR-931-T linkage_name(): Searching global name, name='outside', referer=''"}));
}

TEST_F(Linkage, DuringVerificationNothingIsRelated)
{
    name(web.use, "inside");
    linkage_name(&web.use.head, VALUE, IFACES, "interface");
    EXPECT_EQ(web.use.value.target, &inside);
    EXPECT_TRUE(log.with("CFGR-932-D").empty());
    // Without globsearch_begin() the answer is -1, which is distinct from the 0 for two names that
    // are not related.
    EXPECT_EQ(globsearch_isrelated("web", "inside"), -1);
}

using LinkageDeath = Linkage;

TEST_F(LinkageDeath, AListOfOtherValuesIsAFaultOfTheCaller)
{
    web.many.names = makelist(TYPE_STR, LIST_SIMPLE, 0);
    // A death test runs the statement in a child process and matches its stderr, so the log has to
    // be sent there first.
    EXPECT_DEATH(
        {
            log_to_stderr();
            linkage_namelist(&web.many.head, LIST, IFACES, "interface");
        },
        "VELK-002-X.*list->type == TYPE_NAME");
}

} // namespace
