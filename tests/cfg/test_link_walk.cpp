// The linkage walk at the end of a system read by the interpreter, on a small schema of
// the test's own: declaration order, instances and elements in chain order, unique
// sections inline, name lists, selector branches, relations; the interface address
// query; and the resolve walk of the addresses.
#include <arpa/inet.h>
#include <cstdio>
#include <string>
#include <vector>

#include "cfg/access.h"
#include "cfg/globsearch.h"
#include "cfg/linkage.h"
#include "cfg/system.h"
#include "runtime/pool.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// Runs the linkage walk and the resolve walk over two small schemas written here as text. A
// fixture loads a schema, installs the system hooks and reads configuration text into a root
// section; the tests then look at the fault lines, the bound targets, the relations and the
// addresses visited. Names are bound after the whole text has been read, so a text may use a name
// before the section it refers to. The resolve tests swap in resolvers that append to a shared
// vector, which has to be cleared before a walk is checked.
const char *const kSchema = R"(
ENUM am 8 ! { file = 0, radius = 1 };
PROTOTYPE SECTION * shared-file { ITEM path { str name; } }
PROTOTYPE SECTION * interface {
  ITEM ipv4 { addr addr; }
  SECTION * alias { ITEM ipv4 { addr addr; } }
  ITEM * key { shared-file-NAME file; }
}
PROTOTYPE SECTION * radius-client { }
PROTOTYPE SECTION * ldap-client-auth { }
PROTOTYPE SECTION * smtp-forwarder { }
PROTOTYPE SECTION * proxy {
  ITEM via { interface-NAME iface; }
  SECTION * rule { ITEM out { interface-NAME iface; } }
}
SECTION * system {
  SECTION * shared-file IS shared-file;
  SECTION * interface IS interface;
  SECTION * radius-client IS radius-client;
  SECTION local {
    ITEM cert { shared-file-NAME file; }
    ITEM peers { interface-NAME-LIST names; }
  }
  ITEM auth { SELECT am method; str file BRANCH { file }; radius-client-NAME client BRANCH { radius }; }
  SECTION * ldap-client-auth IS ldap-client-auth;
  SECTION * smtp-forwarder IS smtp-forwarder;
  SECTION * http-proxy IS proxy;
  SECTION * icap-server IS proxy;
  SECTION * smtp-proxy IS proxy;
  CASE (!auth) "Auth must be given";
}
)";

class LinkWalk : public InterpTest {
protected:
    const cdf_node *system = nullptr;
    cfg_section *root = nullptr;

    void SetUp() override
    {
        InterpTest::SetUp();
        ASSERT_EQ(schema(kSchema), 0) << LogCapture::lines.size();
        system = rec("system");
        ASSERT_TRUE(system);
        cfg_install_system_hooks(&cdf_cml_root);
    }
    void TearDown() override
    {
        // The relation search keeps its state outside the fixture, so what one test records would
        // otherwise reach the next.
        globsearch_clear();
        InterpTest::TearDown();
    }
    void read(const std::string &body) { root = read_root(system, body); }
    // Goes down the chain at the path, comparing names without regard to case as the linkage does,
    // and gives null when none matches. The path is resolved from the system node and read in the
    // root, so it does not reach chains inside a named section.
    cfg_section *instance(const char *path, const char *name)
    {
        cfg_section *s = cfg_sections(cfg_resolve(system, path), root);
        while (s && strcasecmp(s->name, name))
            s = s->next;
        return s;
    }
};

// Faults follow the schema, not the text: interface, then local with cert before peers, then the
// proxies, although the text puts the proxies first and peers before cert. The name missing in
// both r2 and r3 is reported for each, which brings the count to six.
TEST_F(LinkWalk, EveryReferenceInDeclarationOrder)
{
    read("http-proxy p1 {\n"
         "  via eth9;\n"
         "  rule r1 { out LAN; }\n"
         "  rule r2 { out nowhere; }\n"
         "  rule r3 { out nowhere; }\n"
         "}\n"
         "auth radius RAD;\n"
         "local { peers { lan, ghost, { wan, Lan } }; cert nocert; }\n"
         "interface lan { ipv4 [10.0.0.1/24]; key k1; key gone; }\n"
         "interface wan { ipv4 [192.168.1.1/24]; }\n"
         "shared-file K1 { path \"k\"; }\n"
         "radius-client rad { }\n");
    EXPECT_EQ(faults(),
              (std::vector<std::string>{"CFGR-531-E Line 9, char 49: No 'shared-file' section has name 'gone'",
                                        "CFGR-531-E Line 8, char 50: No 'shared-file' section has name 'nocert'",
                                        // A list's names are reported at the item's end.
                                        "CFGR-531-E Line 8, char 43: No 'interface' section has name 'ghost'",
                                        "CFGR-531-E Line 2, char 7: No 'interface' section has name 'eth9'",
                                        "CFGR-531-E Line 4, char 17: No 'interface' section has name 'nowhere'",
                                        "CFGR-531-E Line 5, char 17: No 'interface' section has name 'nowhere'"}));
    EXPECT_EQ(errors, 6);

    cfg_section *lan = instance("interface", "lan"), *wan = instance("interface", "wan");
    ASSERT_TRUE(lan && wan);
    EXPECT_EQ(cfg_name(cfg_resolve(system, "auth.client"), root)->target, instance("radius-client", "rad"));
    const cdf_node *key = rec("system.interface.key");
    cfg_item *k = cfg_items(cfg_resolve(rec("system.interface"), "key"), lan);
    ASSERT_TRUE(k && k->next);
    EXPECT_EQ(cfg_name(cfg_resolve(key, "file"), k)->target, instance("shared-file", "k1"));
    EXPECT_EQ(cfg_name(cfg_resolve(key, "file"), k->next)->target, nullptr);
    const cfg_list *peers = cfg_list_value(cfg_resolve(system, "local.peers.names"), root);
    ASSERT_TRUE(peers);
    // The members are lan, ghost and a sub-list. A name that was not found keeps its place with a
    // null section, so the sub-list is still the third member.
    const cfg_list_member *m = peers->head;
    EXPECT_EQ(m->value.sect, lan);
    EXPECT_EQ(m->next->value.sect, nullptr);
    const cfg_list_member *sub = m->next->next->value.sub->head;
    EXPECT_EQ(sub->value.sect, wan);
    EXPECT_EQ(sub->next->value.sect, lan);
    cfg_section *r1 = cfg_sections(cfg_resolve(rec("system.http-proxy"), "rule"), instance("http-proxy", "p1"));
    ASSERT_TRUE(r1);
    EXPECT_EQ(cfg_name(cfg_resolve(rec("system.http-proxy.rule"), "out.iface"), r1)->target, lan);
}

// The missing name is reported before the CASE of the system section, so names are bound before
// that constraint is checked. In the second text the selector picks file, so the client of the
// radius branch is not looked up, and nofile is a plain string.
TEST_F(LinkWalk, NamesBeforeTheSystemConstraintsAndUnchosenBranchesLeftAlone)
{
    read("local { cert none; }\n");
    EXPECT_EQ(faults(), (std::vector<std::string>{"CFGR-531-E Line 1, char 14: No 'shared-file' section has name 'none'",
                                                  "CFGR-500-E .: Auth must be given"}));
    LogCapture::lines.clear();
    read("auth file nofile;\n");
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

TEST_F(LinkWalk, RelationsFromNamedTopSections)
{
    // Relations are recorded during the read, while the names are bound, so the search has to
    // begin first. The closure comes last, after link_system_globals() has added its own
    // relations.
    globsearch_begin();
    read("interface lan { }\n"
         "http-proxy web { via lan; rule r { out LAN; } }\n"
         "icap-server icap { }\n"
         "smtp-proxy mail { }\n"
         "local { peers { lan }; }\n"
         "ldap-client-auth dir { }\n"
         "smtp-forwarder relay { }\n");
    link_system_globals(root);
    globsearch_warshall();
    // The text of web and icap never names dir, nor does mail name relay; these relations come
    // from link_system_globals(). The last row is 0 because the reference to lan in local, a
    // unique section, has no named referer.
    struct Case {
        const char *from, *to;
        int related;
    } cases[] = {{"web", "lan", 1}, {"web", "dir", 1}, {"icap", "dir", 1}, {"mail", "relay", 1},
                 {"mail", "dir", 0}, {"icap", "lan", 0}, {"", "lan", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(globsearch_isrelated(c.from, c.to), c.related) << c.from << " -> " << c.to;
}

TEST_F(LinkWalk, InterfaceAddresses)
{
    read("interface lan { ipv4 [10.0.0.1/24]; alias a1 { ipv4 [10.0.1.1/24]; } alias a2 { } }\n"
         "interface bare { }\n"
         "interface wan { ipv4 [192.168.1.1/24]; }\n");
    EXPECT_EQ(faults(), std::vector<std::string>{"CFGR-500-E .: Auth must be given"});
    struct Case {
        const char *address;
        int found;
    } cases[] = {{"10.0.0.1", 1}, {"10.0.1.1", 1}, {"192.168.1.1", 1}, {"10.0.0.2", 0}, {"10.0.0.0", 0}};
    for (const auto &c : cases) {
        ip_addr a{};
        a.type = IP_V4;
        a.v4.addr = inet_addr(c.address);
        EXPECT_EQ(is_iface_address(root, &a), c.found) << c.address;
    }
    read("");
    ip_addr a{};
    a.type = IP_V4;
    a.v4.addr = inet_addr("10.0.0.1");
    EXPECT_EQ(is_iface_address(root, &a), 0);
}

TEST_F(LinkWalk, EntryPointsReadAWholeSystem)
{
    // The caller supplies the block, sized from the system node of the schema. Writing 7 into it
    // shows that initsyscfg() clears what was there, and the call is repeated before the block is
    // read into a second time.
    auto *block = static_cast<cfg_section *>(pool_calloc(current_pool, system->size));
    block->present = 7;  // zeroed again
    ASSERT_EQ(initsyscfg(block, OPT_NO_VERSION_CHECK), 0);
    EXPECT_EQ(block->present, 0);
    EXPECT_EQ(readstrsyscfg("auth radius r; radius-client R { }", block), 0) << faults().size();
    EXPECT_TRUE(cfg_name(cfg_resolve(system, "auth.client"), block)->target);

    std::string path;
    ASSERT_NO_FATAL_FAILURE(temp_file("auth radius nobody;\n", &path));
    ASSERT_EQ(initsyscfg(block, OPT_NO_VERSION_CHECK), 0);
    // The result is 0 for the text without faults above and 1 here, with one unbound name.
    EXPECT_EQ(readfilesyscfg(path.c_str(), block), 1);
    EXPECT_EQ(faults(), std::vector<std::string>{"CFGR-531-E Line 1, char 13: No 'radius-client' section has name 'nobody'"});
}

} // namespace

namespace {

// The resolve walk: every address value in the order of the linkage walk.
const char *const kAddressSchema = R"(
ENUM am 8 ! { file = 0, radius = 1 };
PROTOTYPE SECTION * interface {
  ITEM ipv4 { addr addr; METHOD net net; METHOD host host; host dest = [0.0.0.0]; }
  SECTION * alias { ITEM ipv4 { addr addr; } }
}
SECTION * system {
  SECTION * interface IS interface;
  ITEM * route { net dest; host gw; }
  SECTION local {
    ITEM peers { host-LIST names; }
    ITEM pick { SELECT am how; str file BRANCH { file }; sock at BRANCH { radius }; }
  }
  ITEM name { str text; }
}
)";

// Kept outside the fixture because the resolvers are plain functions with no argument that could
// carry it.
std::vector<std::string> resolved;

int record_ip(ip_addr *a)
{
    char text[64] = "?";
    if (a->type == IP_V4)
        inet_ntop(AF_INET, &a->v4.addr, text, sizeof text);
    else if (a->type == IP_DOMAIN)
        snprintf(text, sizeof text, "%s", a->name);
    resolved.push_back(text);
    return 0;
}

// A host list arrives whole in one call; its members do not pass through record_ip() as well.
void record_list(const cfg_list *l) { resolved.push_back("list of " + std::to_string(getlistsize(l))); }

class ResolveWalk : public InterpTest {
protected:
    const cdf_node *system = nullptr;
    rslv_resolvers before{};

    void SetUp() override
    {
        InterpTest::SetUp();
        ASSERT_EQ(schema(kAddressSchema), 0) << LogCapture::lines.size();
        system = rec("system");
        ASSERT_TRUE(system);
        cfg_install_system_hooks(&cdf_cml_root);
        // The former resolvers are kept so that TearDown() can put them back.
        before = rslv_set_resolvers({record_ip, record_list});
        resolved.clear();
    }
    void TearDown() override
    {
        rslv_set_resolvers(before);
        InterpTest::TearDown();
    }
};

TEST_F(ResolveWalk, EveryAddressValueOnceInDeclarationOrder)
{
    // The rows pick different branches: the string of the file branch adds no address, and the
    // radius branch adds its sock address after the list.
    static const struct {
        const char *pick;
        std::vector<std::string> tail;  // what the local section adds
    } rows[] = {
        {"pick file \"x\";", {"list of 2"}},
        {"pick radius [10.0.0.9]:53;", {"list of 2", "10.0.0.9"}},
    };
    for (const auto &r : rows) {
        cfg_section *root = read_root(system, std::string("name \"gw\";\n"
                                                          "local { peers { [10.0.0.2], { [10.0.0.3] } }; ") +
                                                  r.pick + " }\n"
                                                  "route [172.16.0.0/16] [10.0.0.254];\n"
                                                  "interface lan { ipv4 [10.0.0.1/24]; alias a1 { ipv4 [10.0.1.1/24]; }"
                                                  " alias a2 { ipv4 [10.0.2.1/24]; } }\n"
                                                  "interface wan { ipv4 [192.0.2.1/24] [192.0.2.9]; }\n"
                                                  "route [172.17.0.0/16] gwhost;\n");
        ASSERT_EQ(errors, 0) << r.pick;
        resolved.clear();
        rslv_all(root);
        // The second entry is the default of dest in lan, while wan gives its own dest, 192.0.2.9.
        // Both routes follow the interfaces, as in the schema, although the text has one before
        // and one after them, and each gives dest before gw.
        std::vector<std::string> want = {"10.0.0.1", "0.0.0.0",  "10.0.1.1", "10.0.2.1",   "192.0.2.1",
                                         "192.0.2.9", "172.16.0.0", "10.0.0.254", "172.17.0.0", "gwhost"};
        want.insert(want.end(), r.tail.begin(), r.tail.end());
        EXPECT_EQ(resolved, want) << r.pick;

        // One instance alone: its own values and those of its sub-sections.
        resolved.clear();
        cfg_section *lan = cfg_sections(cfg_resolve(system, "interface"), root);
        ASSERT_TRUE(lan);
        // wan comes next in the chain, so the absence of its addresses shows that the walk stays
        // on the instance it was given.
        rslv_section(lan);
        EXPECT_EQ(resolved, (std::vector<std::string>{"10.0.0.1", "0.0.0.0", "10.0.1.1", "10.0.2.1"}));
    }
}

// With the base library's resolution, which resolves nothing here, the walk changes nothing.
TEST_F(ResolveWalk, TheLibraryResolutionLeavesTheValues)
{
    // Replaces the recording resolvers from SetUp() with the ones that were in place before.
    rslv_set_resolvers(before);
    cfg_section *root = read_root(system, "route [172.16.0.0/16] gwhost;\n");
    ASSERT_EQ(errors, 0);
    cfg_item *route = cfg_items(cfg_resolve(system, "route"), root);
    ASSERT_TRUE(route);
    const ip_addr *gw = cfg_addr(cfg_resolve(rec("system.route"), "gw"), route);
    ASSERT_TRUE(gw);
    rslv_all(root);
    EXPECT_EQ(gw->type, IP_DOMAIN);
    EXPECT_STREQ(gw->name, "gwhost");
    EXPECT_EQ(gw->res, nullptr);
}

} // namespace
