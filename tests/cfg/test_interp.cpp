// The reader interpreter: the ntp section as authored, and a small schema of the test's
// own for the rules the authored one does not show.
#include <arpa/inet.h>

#include "cfg/access.h"
#include "cml/cdfcall.h"
#include "runtime/pool.h"
#include "runtime/lists.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// Reads short bodies through the reader interpreter and compares the structures, the faults and
// their count with what the schema says. Tests on InterpTest take the authored schema; those on
// Interp compile this small one with load(), fill root with read() and look at values with u().
// Some tests change records in the compiled tree, either to show that the reader does not follow
// such a change or to force a failure. Log level, log lines and the reader's state are shared by
// the process, so tests set or clear them around each step.
const char *const kSchema = R"(
ENUM yes-no 8 ! { no = 0, yes = 1 };
ENUM dbglev 8 { error = 3, warning = 4, normal = 6, debug = 7, trace = 8, full = 9 };
ENUM mode 8 ! { plain, tls, both };
PROTOTYPE SECTION base {
  ITEM keep { uint8 n = 1; }
  ITEM gone { uint8 n = 2; }
  SECTION gone-sect { ITEM x { uint8 v; } }
}
SECTION top {
  ITEM flag { yes-no value = no; }
  ITEM level { dbglev value = normal; }
  SECTION * host {
    ITEM port { uint16 number = 25; }
    ITEM * alias { str name; }
    ITEM addr { host ip = [10.1.2.3]; net lan = [192.168.0.0/16]; }
  }
  SECTION part IS base { EXCLUDE gone; EXCLUDE gone-sect; }
  ITEM sel { SELECT mode how = plain; uint8 p BRANCH { plain }; uint8 t BRANCH { tls, both }; }
  ITEM opt { uint8 a = 5; uint16 b = 6; str c = "x"; str-SET any = *; str-LIST none = {}; }
  ITEM need { str-LIST l; }
  ITEM words { key verbose = 0; uint8 n = 0; }
}
)";

class Interp : public InterpTest {
protected:
    const cdf_node *top = nullptr;
    cfg_section *root = nullptr;

    // Has to run before read(), which needs the record found here.
    void load() { ASSERT_EQ(schema(kSchema), 0); top = rec("top"); ASSERT_TRUE(top); }
    // Every call replaces root, so structures fetched from an earlier one no longer belong to it.
    void read(const std::string &body) { root = read_root(top, body); }
    // For a structure below root the owner record and s go together: the path is then relative to
    // that record and s has to be one of its structures.
    uint64_t u(const char *path, const cdf_node *owner = nullptr, const void *s = nullptr)
    {
        cfg_handle h = cfg_resolve(owner ? owner : top, path);
        EXPECT_TRUE(h.target) << path;
        return cfg_uint(h, s ? s : root);
    }
};

TEST_F(InterpTest, NtpStatementsWithTheirConstraints)
{
    authored_schema();
    const cdf_node *r = ntp();
    ASSERT_TRUE(r);
    // The clock statement breaks two limits at once, unit 5 above 3 and stratum 20 above 15; the
    // other two statements are valid.
    cfg_section *s = read_root(r, "PHASE 20; restrict net [10.0.0.0/8] nomodify; clock 1 5 20;");
    EXPECT_EQ(errors, 2);
    ASSERT_EQ(faults().size(), 2u) << LogCapture::lines.size();
    EXPECT_EQ(faults_with("CFGR-500-E"), 2);
    EXPECT_EQ(faults_with("Unit number must be at most 3"), 1);
    EXPECT_EQ(faults_with("Stratum number must be at most 15"), 1);
    // The find result is below npos only when the text is there: the unit fault is the first of
    // the two.
    EXPECT_LT(faults()[0].find("Unit"), std::string::npos);

    EXPECT_EQ(cfg_uint(cfg_resolve(r, "phase.number"), s), 20u);
    cfg_item *el = cfg_items(cfg_resolve(r, "restrict"), s);
    ASSERT_TRUE(el);
    EXPECT_FALSE(el->next);
    const cdf_node *restrict_rec = cfg_record_of(el);
    ASSERT_EQ(restrict_rec, find_cdf(const_cast<cdf_node *>(r), "restrict"));
    EXPECT_EQ(el->owner, s);
    // The word net sets the selector to 1 and sends the address to the net member; host stays
    // without an address.
    EXPECT_EQ(cfg_uint(cfg_resolve(restrict_rec, "type"), el), 1u);
    EXPECT_EQ(cfg_addr(cfg_resolve(restrict_rec, "host"), el)->type, IP_NONE);
    const ip_addr *net = cfg_addr(cfg_resolve(restrict_rec, "net"), el);
    ASSERT_EQ(net->type, IP_V4);
    EXPECT_EQ(net->v4.addr, htonl(0x0a000000));
    EXPECT_EQ(net->v4.mask, htonl(0xff000000));
    cfg_list *flags = cfg_list_value(cfg_resolve(restrict_rec, "flags"), el);
    EXPECT_EQ(getlistsize(flags), 1);
    EXPECT_EQ(intinlist(flags, 4), 0); // nomodify
    cfg_item *clock = cfg_items(cfg_resolve(r, "clock"), s);
    ASSERT_TRUE(clock);
    EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(clock), "stratum"), clock), 20u);
}

TEST_F(InterpTest, NtpRefusesWhatItDoesNotHold)
{
    authored_schema();
    const cdf_node *r = ntp();
    ASSERT_TRUE(r);
    // The included resolver prototype adds no member; IPv6 is denied below ntp.
    read_root(r, "use-resolver r; server [::1]; Peer [192.0.2.1];");
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(faults_with("CFGR-518-E"), 1);
    EXPECT_EQ(faults_with("CFGR-546-E"), 1);
}

TEST_F(InterpTest, ProxyAclAsCompiledNotAsEdited)
{
    authored_schema();
    // The editor marks the phase-1 ACL's "from" not allowed; the reader still takes it.
    add_header_items();
    const cdf_node *acl = rec("system.tcp-proxy.session-acl");
    ASSERT_TRUE(acl);
    const cdf_node *from = find_cdf(const_cast<cdf_node *>(acl), "from");
    ASSERT_TRUE(from);
    EXPECT_TRUE(from->flags & CDF_EXCLUDED);
    // The flag in the tree and the interpreter's own answer are separate: the first has changed,
    // the second has not.
    EXPECT_FALSE(cfg_interp_excluded(from));
    cfg_section *s = read_root(acl, "from [192.0.2.0/24]; server *;");
    EXPECT_EQ(faults_with("Item 'server' is not allowed in this section"), 1);
    EXPECT_EQ(faults_with("CFGR-519-E"), 1);
    cfg_item *el = cfg_items(cfg_resolve(acl, "from"), s);
    ASSERT_TRUE(el);
    EXPECT_EQ(getlistsize(cfg_list_value(cfg_resolve(from, "addr"), el)), 1);
}

TEST_F(Interp, ExcludedMembersAsCompiled)
{
    load();
    // What the editor marks at run time does not change what the reader accepts.
    const_cast<cdf_node *>(rec("top.part.keep"))->flags |= CDF_EXCLUDED;
    const_cast<cdf_node *>(rec("top.part.gone"))->flags &= ~CDF_EXCLUDED;
    read("part { keep 3; gone 4; keep 5; gone-sect { x 1; } }");
    // Two errors are for the excluded gone and gone-sect, the third for giving keep a second time.
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(faults_with("CFGR-519-E"), 2);
    EXPECT_EQ(faults_with("Item 'gone' is not allowed in this section"), 1);
    EXPECT_EQ(faults_with("Section 'gone-sect' is not allowed in this section"), 1);
    EXPECT_EQ(faults_with("CFGR-559-E"), 1);
    // The repeated item is reported, yet its value is still stored: 5 replaces 3.
    EXPECT_EQ(u("part.keep.n"), 5u);
    // An excluded member gets no default either, so this is 0 and not the 2 of the prototype.
    EXPECT_EQ(u("part.gone.n"), 0u); // never initialised
    EXPECT_TRUE(cfg_present(cfg_resolve(top, "part"), root));
}

TEST_F(Interp, NamedRedefinitionIsReinitialised)
{
    load();
    read("host a { port 80; alias x; addr [1.1.1.1] [10.0.0.0/8]; }\n"
         "host A { alias y; }");
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(faults_with("CFGR-550-E"), 1);
    EXPECT_EQ(faults_with("Section 'A' redefinition"), 1);
    cfg_section *h = cfg_sections(cfg_resolve(top, "host"), root);
    // "A" matches "a" regardless of case, so there is one section and it keeps the first spelling
    // of its name.
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->next);
    EXPECT_STREQ(h->name, "a");
    EXPECT_EQ(h->parent, root);
    const cdf_node *hr = rec("top.host");
    // The second definition puts single items back to their defaults, 25 here and not 80, while
    // the mark that port was given remains.
    EXPECT_EQ(u("port.number", hr, h), 25u);
    EXPECT_TRUE(cfg_present(cfg_resolve(hr, "port.number"), h));
    cfg_item *alias = cfg_items(cfg_resolve(hr, "alias"), h);
    // Chains survive the redefinition: y is appended behind x and gets ordinal 2.
    ASSERT_TRUE(alias && alias->next);
    EXPECT_STREQ(cfg_str(cfg_resolve(rec("top.host.alias"), "name"), alias), "x");
    EXPECT_STREQ(cfg_str(cfg_resolve(rec("top.host.alias"), "name"), alias->next), "y");
    EXPECT_EQ(alias->next->ordinal, 2);
    const ip_addr *ip = cfg_addr(cfg_resolve(hr, "addr.ip"), h);
    EXPECT_EQ(ip->v4.addr, htonl(0x0a010203));
    EXPECT_EQ(ip->v4.mask, 0xffffffffu);
    const ip_addr *lan = cfg_addr(cfg_resolve(hr, "addr.lan"), h);
    EXPECT_EQ(lan->v4.addr, htonl(0xc0a80000));
    EXPECT_EQ(lan->v4.mask, htonl(0xffff0000));
}

// Later instances take their defaults from the first one's image: numeric addresses are
// parsed again only where the parse's trace is taken.
TEST_F(Interp, AddressDefaultsOfLaterInstancesAtEveryLevel)
{
    load();
    const cdf_node *hr = rec("top.host");
    // Level 9 lets the address parser's trace through and level 4 does not; the values must be the
    // same either way.
    for (int level : {9, 4}) {
        setlogcallback(LogCapture::sink, level);
        LogCapture::lines.clear();
        read("host a { port 80; } host b { port 81; } host c { }");
        EXPECT_EQ(errors, 0);
        int n = 0;
        for (cfg_section *h = cfg_sections(cfg_resolve(top, "host"), root); h; h = h->next, ++n) {
            const ip_addr *ip = cfg_addr(cfg_resolve(hr, "addr.ip"), h);
            EXPECT_EQ(ip->type, IP_V4) << h->name;
            EXPECT_EQ(ip->v4.addr, htonl(0x0a010203)) << h->name;
            EXPECT_EQ(ip->v4.mask, 0xffffffffu) << h->name;
            const ip_addr *lan = cfg_addr(cfg_resolve(hr, "addr.lan"), h);
            EXPECT_EQ(lan->v4.addr, htonl(0xc0a80000)) << h->name;
            EXPECT_EQ(lan->v4.mask, htonl(0xffff0000)) << h->name;
        }
        EXPECT_EQ(n, 3);
        size_t traced = 0;
        for (const std::string &l : LogCapture::lines)
            traced += l.find("LIBI-951-T host2ip(): Host [10.1.2.3] recognized") != std::string::npos;
        // One trace for each of the three sections at level 9, also for those that start from the
        // image.
        EXPECT_EQ(traced, level == 9 ? 3u : 0u) << level;
    }
    // The level is global, so the fixture's full tracing is put back for what follows.
    setlogcallback(LogCapture::sink, 9);
}

// A root made from the image an earlier root left is what a zeroed block prepared for the
// record is, with the same messages.
TEST_F(Interp, RootFromTheImageAsFromZeroes)
{
    load();
    // This read leaves the image behind. Its flag is yes while the default is no, so a copy that
    // took over read values would show up in the comparison below.
    read("flag yes;");
    // The two roots lie at different places in memory, so hexadecimal addresses in the traces are
    // replaced by one word before the lines are compared.
    auto masked = [] {
        std::vector<std::string> lines = LogCapture::lines;
        for (std::string &l : lines)
            for (size_t at = l.find("0x"); at != std::string::npos; at = l.find("0x", at + 1))
                l.replace(at, l.find_first_not_of("0123456789abcdef", at + 2) - at, "ADDR");
        return lines;
    };
    for (int level : {9, 4}) {
        setlogcallback(LogCapture::sink, level);
        LogCapture::lines.clear();
        // cdf_prepare_root gets a block that is all zero and as large as the record says, as the
        // reference for the other way of making a root.
        void *zeroed = pool_calloc(current_pool, top->size);
        cdf_prepare_root(top, zeroed);
        auto plain = masked();
        LogCapture::lines.clear();
        void *filled = cfg_interp_new_root(current_pool, top);
        ASSERT_TRUE(filled);
        EXPECT_EQ(masked(), plain) << level;
        for (const char *path : {"flag.value", "level.value", "opt.a", "opt.b", "words.n", "part.keep.n", "sel.how"})
            EXPECT_EQ(u(path, top, filled), u(path, top, zeroed)) << path;
        EXPECT_STREQ(cfg_str(cfg_resolve(top, "opt.c"), filled), "x");
        // Each root has its own copy of the default string; sharing the pointer would tie the two
        // together.
        EXPECT_NE(cfg_str(cfg_resolve(top, "opt.c"), filled), cfg_str(cfg_resolve(top, "opt.c"), zeroed));
        EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(top, "opt.any"), filled)), any_list);
        // Pointers back to the root have to be set anew in the copy, or part would still name the
        // root the image was taken from.
        EXPECT_EQ(static_cast<cfg_section *>(cfg_at(cfg_resolve(top, "part"), filled))->parent, filled);
        EXPECT_EQ(static_cast<cfg_item *>(cfg_at(cfg_resolve(top, "flag"), filled))->owner, filled);
        EXPECT_EQ(cfg_record_of(filled), top);
        // The reader is initialised again before it reads into a root that was made by hand.
        initcfgreader(OPT_NO_VERSION_CHECK);
        EXPECT_EQ(readstrcfg("level debug; host a { port 80; }", cdf_section_reader(top), static_cast<cfg_section *>(filled)), 0);
        EXPECT_EQ(u("level.value", top, filled), 7u);
        // Reading debug into one root gives 7 there and leaves the other at its default 6.
        EXPECT_EQ(u("level.value", top, zeroed), 6u);
    }
    setlogcallback(LogCapture::sink, 9);
}

TEST_F(Interp, ArgumentsByTypeSelectorAndDefaults)
{
    load();
    // yes-no is declared with '!' and refuses the number 1, while dbglev takes 5, which has no
    // name, but not 10, above its highest value 9. A refused argument reads 0, not the default. In
    // "sel 7" the selector is left out, so plain applies and 7 goes to p; with tls or both the
    // number goes to t and p stays 0. "words 4" skips the key and fills n.
    struct row {
        const char *body;
        int errors;
        const char *code;
        const char *path;
        uint64_t value;
    } rows[] = {
        {"flag YES;", 0, nullptr, "flag.value", 1},
        {"flag 1;", 1, "CFGR-545-E", "flag.value", 0},
        {"level 5;", 0, nullptr, "level.value", 5},
        {"level 10;", 1, "CFGR-542-E", "level.value", 0},
        {"level Debug;", 0, nullptr, "level.value", 7},
        {"sel 7;", 0, nullptr, "sel.p", 7},
        {"sel 7 8;", 1, "CFGR-511-E", "sel.how", 0},
        {"sel TLS 9;", 0, nullptr, "sel.t", 9},
        {"sel tls 9;", 0, nullptr, "sel.p", 0},
        {"sel both 3;", 0, nullptr, "sel.t", 3},
        {"opt;", 0, nullptr, "opt.b", 6},
        {"opt 1 2;", 0, nullptr, "opt.b", 2},
        {"need;", 1, "CFGR-540-E", "need.l", 0},
        {"words verbose 3;", 0, nullptr, "words.verbose", 1},
        {"words 4;", 0, nullptr, "words.n", 4},
    };
    for (const row &r : rows) {
        LogCapture::lines.clear();
        read(r.body);
        EXPECT_EQ(errors, r.errors) << r.body;
        if (r.code) {
            EXPECT_EQ(faults_with(r.code), 1) << r.body;
        }
        EXPECT_EQ(u(r.path), r.value) << r.body;
    }
    read("sel both 3;");
    // mode gives no numbers, so its values count up from 0 and both is 2.
    EXPECT_EQ(u("sel.how"), 2u);
    read("opt 1;");
    EXPECT_EQ(u("opt.a"), 1u);
    EXPECT_STREQ(cfg_str(cfg_resolve(top, "opt.c"), root), "x");
    // Three different starts: '*' gives a list of type any_list, '{}' one of type dum_list, and a
    // member without a default has no list at all.
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(top, "opt.any"), root)), any_list);
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(top, "opt.none"), root)), dum_list);
    EXPECT_FALSE(cfg_list_value(cfg_resolve(top, "need.l"), root));
}

TEST_F(Interp, ListThatCannotBeMadeStopsNamingTheInitialiser)
{
    load();
    // A simple list that would start as '*': makelist refuses it.
    cdf_node *none = const_cast<cdf_node *>(rec("top.opt.none"));
    // Turns the start value of the list from '{}' into '*', which a simple list cannot be.
    none->defval[0] = 1;
    // The log goes to standard error because a death test matches its pattern against that stream
    // only. The pattern expects the name of the item's initialiser, built from the path top.opt.
    EXPECT_DEATH(
        {
            log_to_stderr();
            read("");
        },
        "VELK-002-X .*cib-zmr.*ini_top_opt\\(\\): Assertion failed "
        "'base->p_none = makelist\\(TYPE_STR, LIST_SIMPLE\\+LIST_ANY, 0\\)'");
}

TEST_F(InterpTest, ElementListThatCannotBeMadeNamesTheItemBelowSystem)
{
    authored_schema();
    const cdf_node *r = ntp();
    ASSERT_TRUE(r);
    // restrict is repeatable, so its lists are made with an element and the body needs a restrict
    // statement to get there. The expected name starts at ntp and leaves out system.
    const_cast<cdf_node *>(find_cdf(const_cast<cdf_node *>(r), "restrict.flags"))->defval[0] = 1;
    EXPECT_DEATH(
        {
            log_to_stderr();
            read_root(r, "restrict host [192.0.2.1];");
        },
        "ini_ntp_restrict\\(\\): Assertion failed 'base->p_flags = makelist\\(TYPE_UINT8, LIST_SIMPLE\\+LIST_ANY, 0\\)'");
}

TEST_F(Interp, RecordsAndMembersOfStructures)
{
    load();
    read("host h { alias z; } opt;");
    EXPECT_EQ(cfg_record_of(root), top);
    const cdf_node *opt = rec("top.opt");
    // For a single item cfg_member gives the slot inside the section; its owner leads back to
    // root.
    auto *slot = static_cast<cfg_item *>(cfg_member(root, opt));
    ASSERT_TRUE(slot);
    EXPECT_EQ(cfg_record_of(slot), opt);
    EXPECT_EQ(slot->owner, root);
    EXPECT_EQ(*static_cast<uint8_t *>(cfg_arg(slot, rec("top.opt.a"))), 5);
    // For a repeatable member cfg_member gives the place of the chain's head pointer, hence the
    // double pointer and the test of both levels.
    auto **hosts = static_cast<cfg_section **>(cfg_member(root, rec("top.host")));
    ASSERT_TRUE(hosts && *hosts);
    EXPECT_EQ(cfg_record_of(*hosts), rec("top.host"));
    auto *part = static_cast<cfg_section *>(cfg_member(root, rec("top.part")));
    EXPECT_EQ(part->parent, root);
    // port is a member of host, not of top, and value is an argument of flag, not of opt: a record
    // that does not belong directly to the structure gives null.
    EXPECT_FALSE(cfg_member(root, rec("top.host.port")));
    EXPECT_FALSE(cfg_arg(slot, rec("top.flag.value")));
    EXPECT_EQ(top->size % 8, 0u);
}

} // namespace

namespace {

// The system reads its sections by keyword in any case; a sub-section's constraints are
// reported before those of the section around it.
TEST_F(InterpTest, SystemOpensNtpInCapitals)
{
    authored_schema();
    const cdf_node *sys = rec("system");
    ASSERT_TRUE(sys);
    // Only the stratum breaks a clock limit here: unit 1 is allowed, 20 is above 15.
    cfg_section *s = read_root(sys, "NTP { PHASE 20; Clock 1 1 20; }");
    EXPECT_EQ(cfg_uint(cfg_resolve(sys, "ntp.phase.number"), s), 20u);
    EXPECT_TRUE(cfg_present(cfg_resolve(sys, "ntp"), s));
    std::vector<std::string> f = faults();
    // The nearly empty system breaks rules of its own too, so the number of faults is left open
    // and only its lower bound is checked.
    ASSERT_GE(f.size(), 2u);
    // ntp ends before the system around it does, so its fault comes first and the missing hostname
    // later.
    EXPECT_NE(f[0].find("Stratum number must be at most 15"), std::string::npos) << f[0];
    EXPECT_EQ(faults_with("Hostname must be specified"), 1);
    // Whatever their number, every fault logged has been counted once.
    EXPECT_EQ(errors, static_cast<int>(f.size()));
}

} // namespace
