// The packet filter: the tables its ACL lists become, the rules, and its two files.
#include "tests/gen/gen_fixture.h"

#include "gen/frame.h"

namespace {

using namespace gen_fixture;

std::string addresses(int n, int first = 1)
{
    std::string s = "{ ";
    // The comma belongs to the entry that follows it, so the first entry has none and the list
    // never ends in one.
    for (int i = 0; i < n; ++i)
        s += (i ? ", [10.0.0." : "[10.0.0.") + std::to_string(first + i) + "]";
    return s + " }";
}

// Wraps the ACL text in a packet-filter section. What the ACLs refer to by name, such as further
// interfaces, queues or routes, goes into extra, which lands beside that section in the same
// system and not inside it.
std::string pf_system(const std::string &pf, const std::string &extra = "")
{
    return system_text("  packet-filter {\n" + pf + "  }\n" + extra);
}

// Takes the fixture as an argument because reading a generated file is a member of it; the tests
// pass *this after a successful generate().
std::string pf_conf(const Generate &g) { return g.file("usr/local/velkor/etc/pf.conf"); }

TEST_F(Generate, SevenAddressesMakeATableSixStayInline)
{
    ASSERT_EQ(generate(pf_system("    filter-acl web { from " + addresses(7) + "; accept; }\n"
                                 "    filter-acl six { from " + addresses(6, 20) + "; accept; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // The table name is made of a letter for the kind of ACL, the ACL's number, its name and a
    // three-digit count of its tables that starts at 000.
    EXPECT_TRUE(has_line(c, "table <F1-web-000> persist { 10.0.0.1/32, 10.0.0.2/32, 10.0.0.3/32, 10.0.0.4/32, "
                            "10.0.0.5/32, 10.0.0.6/32, 10.0.0.7/32 }"))
        << c;
    EXPECT_TRUE(has_line(c, "pass log quick from <F1-web-000> to any tag \"NOTRANSP\" label \"web\"")) << c;
    EXPECT_TRUE(has_line(c, "pass log quick from { 10.0.0.20/32, 10.0.0.21/32, 10.0.0.22/32, 10.0.0.23/32, 10.0.0.24/32, "
                            "10.0.0.25/32 }"
                            " to any tag \"NOTRANSP\" label \"six\""))
        << c;
    // The bare name is searched for, without "table <", so a rule that refers to such a table
    // would fail here as well as a definition.
    EXPECT_EQ(c.find("F2-six"), std::string::npos) << c;
}

TEST_F(Generate, EqualListsShareOneTableButNatAndRdrMakeTheirOwn)
{
    std::string seven = addresses(7);
    ASSERT_EQ(generate(pf_system("    filter-acl a { from " + seven + "; accept; }\n"
                                 "    filter-acl b { to " + seven + "; deny; }\n"
                                 "    filter-acl c { from " + addresses(7, 50) + "; to " + addresses(8, 40) + "; deny; }\n"
                                 "    nat-acl n { from " + seven + "; accept; map-to { [192.0.2.1] }; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // ACLs are numbered within their kind: n is written fourth but is the first nat ACL, hence N1.
    // It is also written last, and yet its table is the one the filter ACLs find, so the nat lists
    // are handled before theirs.
    EXPECT_TRUE(has_line(c, "table <N1-n-000> persist { 10.0.0.1/32, 10.0.0.2/32, 10.0.0.3/32, 10.0.0.4/32, "
                            "10.0.0.5/32, 10.0.0.6/32, 10.0.0.7/32 }"))
        << c;
    // The filter ACLs share the table that their equal list met first, whatever its ACL's type.
    EXPECT_EQ(c.find("table <F1-a-"), std::string::npos) << c;
    EXPECT_EQ(c.find("table <F2-b-"), std::string::npos) << c;
    EXPECT_TRUE(has_line(c, "pass log quick from <N1-n-000> to any tag \"NOTRANSP\" label \"a\"")) << c;
    // Sharing goes by content and not by side: the table made from a source list serves here as a
    // destination. A deny rule has no tag, unlike the pass rule above.
    EXPECT_TRUE(has_line(c, "block drop log quick from any to <N1-n-000> label \"b\"")) << c;
    // The second table of an ACL is numbered 001.
    EXPECT_TRUE(has_line(c, "block drop log quick from <F3-c-000> to <F3-c-001> label \"c\"")) << c;
    // The nat rule carries no label, and its pool is written in braces even when it holds one
    // address.
    EXPECT_TRUE(has_line(c, "nat from <N1-n-000> to any tag \"NOTRANSP\" -> { 192.0.2.1/32 }")) << c;
}

// The same sharing with a redirection in place of the nat ACL. The rdr ACL is again written last,
// to show that the order in the configuration does not decide whose table is used.
TEST_F(Generate, FilterAclsShareATableAmongThemselves)
{
    std::string seven = addresses(7);
    ASSERT_EQ(generate(pf_system("    filter-acl a { from " + seven + "; accept; }\n"
                                 "    filter-acl b { to " + seven + "; deny; }\n"
                                 "    rdr-acl r { from " + seven + "; accept; rdr-to [192.0.2.5]; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // The rdr ACL's lists are judged first and it never reuses: the filter ACLs use its table.
    EXPECT_TRUE(c.find("table <R1-r-000> persist {") != std::string::npos) << c;
    // The prefix stops after the F, so a table made by either filter ACL fails the test, whatever
    // its number or name.
    EXPECT_EQ(c.find("table <F"), std::string::npos) << c;
    EXPECT_TRUE(has_line(c, "block drop log quick from any to <R1-r-000> label \"b\"")) << c;
    // The target of a redirection is a bare address, with neither the braces nor the /32 of a nat
    // pool.
    EXPECT_TRUE(has_line(c, "rdr from <R1-r-000> to any tag \"NOTRANSP\" -> 192.0.2.5")) << c;
}

// Both lists are far shorter than the seven entries that otherwise make a table. What counts here
// is the kind of entry: a host name in one, an exclusion in the other.
TEST_F(Generate, HostNamesAndExclusionsAlwaysMakeATable)
{
    ASSERT_EQ(generate(pf_system("    filter-acl named { from { www.example.org }; accept; }\n"
                                 "    filter-acl excl { from { ! [10.0.0.1], [10.0.0.0/24] }; deny; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // The name does not appear in pf.conf, where the table starts out empty. It is handed over in
    // PF.cfg instead, under the same table name, so the two files must agree on F1-named-000.
    EXPECT_TRUE(has_line(c, "table <F1-named-000> persist { }")) << c;
    // The exclusion keeps its place before the network it is cut out of, and its mark is set off
    // by a space.
    EXPECT_TRUE(has_line(c, "table <F2-excl-000> persist { ! 10.0.0.1/32, 10.0.0.0/24 }")) << c;
    std::string cfg = file("usr/local/velkor/etc/PF.cfg");
    EXPECT_NE(cfg.find("  table F1-named-000 {\n    list { www.example.org };\n  }\n"), std::string::npos) << cfg;
    // All entries of this list are numeric and already stand in pf.conf, so PF.cfg has no table
    // entry for it.
    EXPECT_EQ(cfg.find("F2-excl"), std::string::npos) << cfg;
}

// In a list of several ports a single one is marked with "=" and an interval is written with a
// colon. A list of one entry loses its braces, as the last two rows show.
TEST_F(Generate, PortsPrintAsRangesOfSinglePortsAndIntervals)
{
    struct row {
        const char *ports;
        // Starts with a space because it is joined directly to the closing brace of the address
        // list.
        const char *text;
    } rows[] = {
        {"{ 22, 8000-8080 }", " port { = 22, 8000:8080 }"},
        {"{ 443 }", " port = 443"},
        {"{ 1-65535 }", " port 1:65535"},
    };
    for (const row &r : rows) {
        // Every row is a generation of its own with the same ACL name, so only the port text
        // differs between the expected rules.
        ASSERT_EQ(generate(pf_system(std::string("    filter-acl p { to [192.0.2.1] port ") + r.ports +
                                     "; protocol tcp; accept; }\n")),
                  0)
            << r.ports << all();
        std::string c = pf_conf(*this);
        EXPECT_TRUE(has_line(c, std::string("pass log quick proto tcp from any to { 192.0.2.1/32 }") + r.text +
                                    " tag \"NOTRANSP\" label \"p\""))
            << r.ports << "\n" << c;
    }
}

// Each row changes one part of an ACL without peers, whose rule then says "all" in place of from
// and to. An accept rule is tagged and a deny rule is not; "continue" takes away "quick"; "log
// off" leaves the log keyword and shows as a minus before the label.
TEST_F(Generate, FilterRuleHeadsAndTails)
{
    struct row {
        // The body of the ACL. Its name is N in each row, which is why the labels below are "N" or
        // "-N".
        const char *acl;
        // The whole expected line, so a word added to the rule or moved within it fails the row.
        const char *rule;
    } rows[] = {
        {"accept;", "pass log quick all tag \"NOTRANSP\" label \"N\""},
        {"deny;", "block drop log quick all label \"N\""},
        {"deny; return icmp 3;", "block return-icmp (3) log quick all label \"N\""},
        {"deny; continue;", "block drop log all label \"N\""},
        {"deny; log off;", "block drop log quick all label \"-N\""},
        {"accept; no-state; option \"keep state\";", "pass log quick all tag \"NOTRANSP\" no state keep state label \"N\""},
    };
    for (const row &r : rows) {
        ASSERT_EQ(generate(pf_system(std::string("    filter-acl N { ") + r.acl + " }\n")), 0) << r.acl << all();
        std::string c = pf_conf(*this);
        EXPECT_TRUE(has_line(c, r.rule)) << r.acl << "\n" << c;
    }
}

TEST_F(Generate, RulesForEveryInterfaceAndPeerWithTheirReverses)
{
    // The second interface is declared in the extra text, since the ACL refers to it by name and
    // the rules need its device.
    ASSERT_EQ(generate(pf_system("    filter-acl many { iface name lan; iface name lan2; from [10.1.0.1]; from [10.1.0.2];"
                                 " to [10.2.0.1]; to [10.2.0.2]; to [10.2.0.3]; deny; }\n"
                                 "    filter-acl sym { iface name lan in; from [10.1.0.1]; symmetric; deny; }\n"
                                 "    filter-acl rt { from [10.1.0.1]; accept; route-to lan [192.0.2.254]; }\n",
                                 "  interface lan2 { dev em1; ipv4 [198.51.100.1/24]; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // Separate from, to and iface statements are multiplied out and not merged into one list: 2
    // interfaces x 2 sources x 3 destinations make 12 rules. They are counted by their label, so
    // their order is left open.
    int many = 0;
    for (const auto &l : lines(c))
        many += l.find("label \"many\"") != std::string::npos;
    EXPECT_EQ(many, 12) << c;
    EXPECT_TRUE(has_line(c, "block drop in log quick on em0 from { 10.1.0.1/32 } to any label \"sym\"")) << c;
    // The reverse rule swaps the two peers as well as the direction, but stays on the same
    // interface.
    EXPECT_TRUE(has_line(c, "block drop out log quick on em0 from any to { 10.1.0.1/32 } label \"sym\"")) << c;
    // The ACL gives no direction, but a route-to rule is written once for "in" and once for "out".
    // The peers are not swapped here, unlike with symmetric, and the interface name lan becomes
    // its device em0.
    EXPECT_TRUE(has_line(c, "pass in log quick route-to (em0 192.0.2.254) from { 10.1.0.1/32 } to any tag \"NOTRANSP\""
                            " label \"rt\""))
        << c;
    EXPECT_TRUE(has_line(c, "pass out log quick route-to (em0 192.0.2.254) from { 10.1.0.1/32 } to any tag \"NOTRANSP\""
                            " label \"rt\""))
        << c;
}

// Queues form a tree: std and ssh hang from the altq line, while web and mail name std as their
// parent and are listed in braces at the end of its line.
TEST_F(Generate, AltqAndQueueLinesOfTheExamples)
{
    ASSERT_EQ(generate(pf_system("    altq out { on lan; scheduler cbq; bandwidth 10000000; queue std; queue ssh; }\n",
                                 "  pf-queue std { bandwidth ratio 50; priority 2; cbq { default; borrow; } }\n"
                                 "  pf-queue web { parent std; bandwidth ratio 30; cbq { } }\n"
                                 "  pf-queue mail { parent std; bandwidth ratio 20; cbq { } }\n"
                                 "  pf-queue ssh { bandwidth ratio 10; cbq { } }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // Only the queues that the altq section names are listed here; web and mail are reached
    // through std.
    EXPECT_TRUE(has_line(c, "altq on em0 cbq bandwidth 10000000b queue { std, ssh }")) << c;
    EXPECT_TRUE(has_line(c, "queue std bandwidth 50% priority 2 cbq(default borrow) { web, mail }")) << c;
    // A child is indented by two spaces. An empty cbq section prints the bare word without
    // parentheses, and a priority that is not set is left out.
    EXPECT_TRUE(has_line(c, "  queue web bandwidth 30% cbq")) << c;
}

// The altq section names the aggregate, but the lines are expected on the devices of its members,
// em3 and em4, and not on lagg0.
TEST_F(Generate, AltqOnAnAggregatedInterfaceQueuesOnEachMember)
{
    ASSERT_EQ(generate(pf_system("    altq out { on agg; bandwidth 1000; queue q; }\n",
                                 "  interface m1 { dev em3; } interface m2 { dev em4; }\n"
                                 "  interface agg { dev lagg0; aggregate proto lacp { m1, m2 }; ipv4 [10.7.0.1/24]; }\n"
                                 "  pf-queue q { cbq { default; } }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // Both members get the full 1000b; the bandwidth is not divided between them. The section
    // names no scheduler, and the lines still say cbq.
    EXPECT_TRUE(has_line(c, "altq on em3 cbq bandwidth 1000b queue { q }")) << c;
    EXPECT_TRUE(has_line(c, "altq on em4 cbq bandwidth 1000b queue { q }")) << c;
}

TEST_F(Generate, PfConfOptionsLimitsAndTheDefaultScrub)
{
    ASSERT_EQ(generate(pf_system("    timeouts { tcp-closing 30; udp-single 20; }\n    filter-acl any { accept; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // The configuration's tcp-closing becomes pf's own spelling with a dot.
    EXPECT_TRUE(has_line(c, "set timeout tcp.closing 30")) << c;
    EXPECT_TRUE(has_line(c, "set timeout udp.single 20")) << c;
    // The configuration sets no limits, so these three values are what the generator writes by
    // itself.
    EXPECT_TRUE(has_line(c, "set limit frags 50000")) << c;
    EXPECT_TRUE(has_line(c, "set limit states 100000")) << c;
    EXPECT_TRUE(has_line(c, "set limit table-entries 200000")) << c;
    EXPECT_TRUE(has_line(c, "scrub in all")) << c;
    std::string cfg = file("usr/local/velkor/etc/PF.cfg");
    // The path is the one on the installed system, without the output directory that the test
    // reads the files from.
    EXPECT_TRUE(has_line(cfg, "  pf-conf \"/usr/local/velkor/etc/pf.conf\";")) << cfg;
    EXPECT_TRUE(has_line(cfg, "ipv6-mode disable;")) << cfg;
}

// Three kinds of table are made per interface: nw holds its networks, ad its addresses and rt what
// is expected behind it. They are numbered in the order of the interfaces, with the fixture's own
// lan first.
TEST_F(Generate, InterfaceTablesForAntispoofing)
{
    ASSERT_EQ(generate(pf_system("    filter-acl spoof { antispoof routes; deny; }\n",
                                 "  interface lan2 { dev em1; ipv4 [198.51.100.1/24]; alias a1 { ipv4 [198.51.100.7/24]; } }\n"
                                 "  interface bare { dev em5; dhcp-client; }\n"
                                 "  routes { static s { dest [10.20.0.0/16]; gw [192.0.2.253]; } }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    EXPECT_TRUE(has_line(c, "table <if-lan-001-nw> persist { 192.0.2.0/24 }")) << c;
    EXPECT_TRUE(has_line(c, "table <if-lan-001-ad> persist { 192.0.2.1 }")) << c;
    // The interface address and its alias lie in the same /24, so the network is listed once,
    // while both addresses appear in the ad table.
    EXPECT_TRUE(has_line(c, "table <if-lan2-002-nw> persist { 198.51.100.0/24 }")) << c;
    EXPECT_TRUE(has_line(c, "table <if-lan2-002-ad> persist { 198.51.100.1, 198.51.100.7 }")) << c;
    // An interface without an address has empty tables.
    EXPECT_TRUE(has_line(c, "table <if-bare-003-ad> persist {  }")) << c;
    EXPECT_TRUE(has_line(c, "table <if-lan-001-rt> persist { 192.0.2.0/24, ! 198.51.100.0/24, 10.20.0.0/16 }")) << c;
    EXPECT_TRUE(has_line(c, "table <if-lan2-002-rt> persist { ! 192.0.2.0/24, 198.51.100.0/24, ! 10.20.0.0/16 }")) << c;
    // Gathers the addresses of the interfaces for this one ACL. The interface bare has none and
    // adds nothing.
    EXPECT_TRUE(has_line(c, "table <if-ACL-1-ADDR-ad> persist { 192.0.2.1, 198.51.100.1, 198.51.100.7 }")) << c;
    // Matches packets that claim one of the system's own addresses as source but arrive from
    // outside; lo0 is left out because local traffic legitimately has such sources there.
    EXPECT_TRUE(has_line(c, "block drop in log quick on ! lo0 from <if-ACL-1-ADDR-ad> to ! <if-ACL-1-ADDR-ad>"
                            " label \"spoof\""))
        << c;
    // Blocks a source that belongs behind em0 when it comes in on another device. The two leading
    // spaces are part of the expected line.
    EXPECT_TRUE(has_line(c, "  block drop in log quick on ! em0 from <if-lan-001-rt> to any label \"spoof\"")) << c;
}

// Without the section the files are absent, not empty.
TEST_F(Generate, NoPacketFilterWritesNeitherFile)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_FALSE(exists("usr/local/velkor/etc/pf.conf"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/PF.cfg"));
}

TEST_F(Generate, AdaptiveFirewallTablesLimitsAndBlocks)
{
    ASSERT_EQ(generate(pf_system("    filter-acl any { accept; }\n",
                                 "  adaptive-firewall { honeypot { non-transparent address [192.0.2.1] port 23;"
                                 " max-entries 1000; } blacklist { [203.0.113.1/32], [203.0.113.2/32], [203.0.113.0/24] }; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // The default of 200000 grows by the 1000 entries allowed for the honeypot and by the 3 of the
    // blacklist. The /24 covers both single hosts, and still each entry counts.
    EXPECT_TRUE(has_line(c, "set limit table-entries 201003")) << c;
    EXPECT_TRUE(has_line(c, "table <auto-blacklist> persist { }")) << c;
    // Written without spaces, unlike the ACL tables, and with the covered hosts kept beside their
    // network.
    EXPECT_TRUE(has_line(c, "table <af-blacklist> persist {203.0.113.1/32,203.0.113.2/32,203.0.113.0/24}")) << c;
    EXPECT_TRUE(has_line(c, "block drop log quick from <af-blacklist> to any label \"+af-src-cfg-blacklist\"")) << c;
    std::string cfg = file("usr/local/velkor/etc/PF.cfg");
    // The line break in front requires the section to begin at the start of a line, so an indented
    // one nested in another section would not match.
    EXPECT_NE(cfg.find("\nadaptive-firewall {\n"), std::string::npos) << cfg;
}

// Calls gen_pf alone, so its return value and what it leaves on disk can be seen without the rest
// of the generation.
TEST_F(Direct, PfConfThatCannotBeOpenedLeavesNoPfCfg)
{
    ASSERT_TRUE(prepare(pf_system("    filter-acl any { accept; }\n")));
    std::string etc = system_dir() + "/usr/local/velkor/etc";
    // A directory in pf.conf's place: the file cannot be opened.
    std::filesystem::create_directories(etc + "/pf.conf");
    // A directory makes the open fail even for root, whom permission bits would not stop. Creating
    // it also creates the directories above it, so a missing parent is not what fails.
    EXPECT_EQ(gen_pf(&ctx), -1);
    EXPECT_FALSE(std::filesystem::exists(etc + "/PF.cfg"));
    // The message is about PF.cfg, the file that was given up because pf.conf failed.
    EXPECT_EQ(texts("CZMR-799-C"), Strings{"CZMR-799-C File 'usr/local/velkor/etc/PF.cfg' not saved"}) << all();
}

} // namespace

namespace {

using namespace gen_fixture;

TEST_F(Generate, PfCfgCarriesThePacketFilterAndTheTimeLimitedTables)
{
    ASSERT_EQ(generate(pf_system("    filter-acl tp { time-period-set { time-spec work { weekdays mon fri; } } accept; }\n")),
              0)
        << all();
    std::string c = pf_conf(*this);
    // One table for both sides of a time-limited ACL without peers.
    EXPECT_TRUE(has_line(c, "table <F1-tp-000> persist { }")) << c;
    // With no peers there is no list to print, yet the rule must be switched by time. The empty
    // table on both sides matches nothing until it is filled.
    EXPECT_TRUE(has_line(c, "pass log quick from <F1-tp-000> to <F1-tp-000> tag \"NOTRANSP\" label \"tp\"")) << c;
    std::string cfg = file("usr/local/velkor/etc/PF.cfg");
    // The ACL's period travels with its table, with the days as numbers: mon fri becomes 1 5. NULL
    // stands where a list of peers would be.
    EXPECT_NE(cfg.find("  table F1-tp-000 {\n    list { NULL };\n    time-period-set {\n      time-spec work {\n"
                       "        weekdays 1 5;\n      }\n    }\n  }\n"),
              std::string::npos)
        << cfg;
    size_t pf = cfg.find("\npf {\n");
    ASSERT_NE(pf, std::string::npos) << cfg;
    // The search starts at the pf section, so text that comes earlier in the file cannot satisfy
    // it.
    EXPECT_NE(cfg.find("filter-acl tp {", pf), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("use-resolver r1;"), std::string::npos) << cfg;
    // The resolver has to be named before the pf section. If it were missing, find() would return
    // npos, the largest value, and this check would fail too.
    EXPECT_LT(cfg.find("use-resolver r1;"), pf) << cfg;
}

} // namespace
