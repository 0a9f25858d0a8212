// Name servers: zones, their split into classful blocks, the localhost zones of every
// instance, the generated databases; and the listen-on expansion they write.
#include "tests/gen/gen_fixture.h"

#include <arpa/inet.h>

#include "gen/listen.h"

// Written by hand, so the compiler cannot check them against the definitions: a changed parameter
// list shows up when linking, but a changed return type may not. They stand outside the unnamed
// namespace, which would make them different functions.
const char *make_rev_name(const ip_addr *a, char *buf, int labels);
int make_fqdn(char *buf, size_t size, const char *name, const char *domain);

namespace {

using namespace gen_fixture;

// The listening address is the same in each server made here, so a second server in one system
// needs another port, as ns2 has below.
std::string ns(const std::string &name, const std::string &zones)
{
    return "  nameserver " + name + " { listen-on { socket address [192.0.2.1]; } forward disable; " + zones + " }\n";
}

// Picks the zone declarations in the order of the file. A line counts only if "zone " is at its
// very start, so indented lines are passed over.
std::vector<std::string> zone_lines(const std::string &conf)
{
    std::vector<std::string> out;
    for (const auto &l : Generate::lines(conf))
        if (l.rfind("zone ", 0) == 0)
            out.push_back(l);
    return out;
}

TEST_F(Generate, AReverseZoneIsCutIntoClassfulBlocks)
{
    // Reverse zones are delegated at whole octets. A /20 leaves four bits of the third octet free,
    // so it becomes 2^4 = 16 zones of size /24, from 0.0.10 to 15.0.10.
    ASSERT_EQ(generate(system_text(ns("ns1", "zone z { reverse [10.0.0.0/20]; }"))), 0) << all();
    std::vector<std::string> zones = zone_lines(file("etc/namedb.ns1/named.conf"));
    std::vector<std::string> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back("zone " + std::to_string(i) + ".0.10.in-addr.arpa {");
    expected.push_back("zone 0.0.127.in-addr.arpa {");
    // 16 blocks and the two localhost zones make 18. The last one, for IPv6, is counted here but
    // not compared below.
    ASSERT_EQ(zones.size(), 18u) << file("etc/namedb.ns1/named.conf");
    EXPECT_EQ(std::vector<std::string>(zones.begin(), zones.begin() + 17), expected);
}

// Two instances in one run, to show that a zone the first one declares itself does not suppress
// the built-in zone of the second.
TEST_F(Generate, EveryNameServerKeepsItsOwnLocalhostZones)
{
    // The first instance's own 127.0.0.0/24 replaces its built-in zone only.
    ASSERT_EQ(generate(system_text(ns("ns1", "zone lo { reverse [127.0.0.0/24]; }") +
                                   "  nameserver ns2 { listen-on { socket address [192.0.2.1] port 5353; } forward disable; }\n")),
              0)
        << all();
    std::string one = file("etc/namedb.ns1/named.conf"), two = file("etc/namedb.ns2/named.conf");
    // Compares the whole declaration line, so a longer zone name that merely ends in the same
    // labels is not counted.
    auto count = [](const std::string &conf, const std::string &zone) {
        int n = 0;
        for (const auto &l : zone_lines(conf))
            n += l == "zone " + zone + " {";
        return n;
    };
    const std::string v6 = "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa";
    // Exactly one: named refuses a configuration that declares a zone twice, so the instance's own
    // zone must take the place of the built-in one.
    EXPECT_EQ(count(one, "0.0.127.in-addr.arpa"), 1) << one;
    EXPECT_EQ(count(one, v6), 1) << one;
    EXPECT_EQ(count(two, "0.0.127.in-addr.arpa"), 1) << two;
    EXPECT_EQ(count(two, v6), 1) << two;
    // Each localhost database names localhost.
    EXPECT_TRUE(has_line(file("etc/namedb.ns2/master/0.0.127.in-addr.arpa.db"), "1.0.0.127.in-addr.arpa.\tIN\tPTR\tlocalhost."));
    // The port from the socket line moves in front of the address list, which is where named
    // expects it.
    EXPECT_TRUE(has_line(two, "  listen-on port 5353 { 192.0.2.1 ; };")) << two;
}

TEST_F(Generate, ALocalhostNetworkOtherThanTheBuiltInOneIsDeclaredBeside)
{
    ASSERT_EQ(generate(system_text(ns("ns1", "zone lo8 { reverse [127.0.0.0/8]; }"))), 0) << all();
    std::vector<std::string> zones = zone_lines(file("etc/namedb.ns1/named.conf"));
    ASSERT_GE(zones.size(), 2u);
    EXPECT_EQ(zones[0], "zone 127.in-addr.arpa {");
    EXPECT_EQ(zones[1], "zone 0.0.127.in-addr.arpa {");
}

TEST_F(Generate, AGeneratedForwardZoneHoldsTheHostTable)
{
    // The table holds two names on one address, the domain itself written with its final dot, an
    // IPv6 host, and a name that belongs to another domain.
    std::string text = system_text("  hosts-table { host [10.0.0.1] { gw, router }; host [10.0.0.2] { \"corp.\" };"
                                   " host [2001:db8::5] { v6host }; host [10.0.0.9] { other.example.net }; }\n" +
                                   ns("ns1", "zone fwd { name corp; generate { raw \"; own line\"; } }"));
    // 18 is the length of "domain example.org". The system's domain becomes corp, the name of the
    // zone, so that short host names belong to it.
    text.replace(text.find("domain example.org"), 18, "domain corp");
    ASSERT_EQ(generate(text), 0) << all();
    expect_golden(file("etc/namedb.ns1/master/corp.db"), "corp.db");
    expect_golden(file("etc/namedb.ns1/named.conf"), "named.conf");
}

TEST_F(Generate, AGeneratedReverseZoneHoldsPointerRecords)
{
    ASSERT_EQ(generate(system_text("  hosts-table { host [192.0.2.10] { web }; host [198.51.100.1] { far }; }\n" +
                                   ns("ns1", "zone rev { reverse [192.0.2.0/24]; generate { } }"))),
              0)
        << all();
    std::string db = body("etc/namedb.ns1/master/2.0.192.in-addr.arpa.db");
    // The owner is the reversed address. The target is the short name web completed with the
    // system's domain, and its final dot keeps named from adding the zone name again.
    EXPECT_TRUE(has_line(db, "10.2.0.192.in-addr.arpa.\tIN\tPTR\tweb.example.org.")) << db;
    EXPECT_EQ(db.find("far"), std::string::npos) << db;
    EXPECT_TRUE(has_line(db, "\t\t\t\t1700000000\t; Serial")) << db;
}

// Calls gen_named on a prepared configuration, because a full generate would be stopped by the
// verification before the generator saw these networks.
TEST_F(Direct, ReverseZonesTheVerificationRefusesYieldNoDeclaration)
{
    // A /25 and a /0 have no classful block; the generator writes nothing for them.
    for (const char *net : {"192.168.1.0/25", "10.0.0.0/26"}) {
        ASSERT_TRUE(prepare(system_text(ns("ns1", std::string("zone z { reverse [") + net + "]; }")))) << all();
        ASSERT_EQ(gen_named(&ctx), 0) << all();
        std::vector<std::string> zones = zone_lines(file("etc/namedb.ns1/named.conf"));
        // The two that remain are the localhost zones, so the refused network has added nothing.
        ASSERT_EQ(zones.size(), 2u) << net;
        EXPECT_EQ(zones[0], "zone 0.0.127.in-addr.arpa {") << net;
    }
}

TEST(NameServerNames, ReverseNamesAndFullNames)
{
    ip_addr a{};
    a.type = IP_V4;
    // The address is held in network byte order; without htonl a little-endian machine would give
    // the octets reversed.
    a.v4.addr = htonl(0x0a010203);
    char buf[128];
    EXPECT_STREQ(make_rev_name(&a, buf, 1), "2.1.10.in-addr.arpa");
    EXPECT_STREQ(make_rev_name(&a, buf, 2), "1.10.in-addr.arpa");
    EXPECT_STREQ(make_rev_name(&a, buf, 3), "10.in-addr.arpa");
    ip_addr b{};
    b.type = IP_V6;
    b.addr6[0] = 0x20;
    b.addr6[1] = 0x01;
    b.addr6[15] = 0xab;
    // For IPv6 a label is one nibble, and 0 drops none. The result is copied because buf is
    // written again further down; the full name needs 32 * 2 + 8 = 72 characters and its end.
    std::string full = make_rev_name(&b, buf, 0);
    // The last byte 0xab comes first, and its low nibble b before a.
    EXPECT_EQ(full.substr(0, 4), "b.a.");
    EXPECT_EQ(full.substr(full.size() - 16), "1.0.0.2.ip6.arpa");
    EXPECT_EQ(std::string(make_rev_name(&b, buf, 31)), "2.ip6.arpa");
    // A name without a dot gets the domain appended, and one with a dot inside is kept. The result
    // is the position of the first dot left in the name: 2 for gw.corp, and 0 for "gw.", whose
    // final dot is removed.
    struct row {
        const char *name, *fqdn;
        int dot;
    } rows[] = {{"gw", "gw.corp", 2}, {"gw.other.net", "gw.other.net", 2}, {"gw.", "gw", 0}};
    for (const row &r : rows) {
        char out[64];
        EXPECT_EQ(make_fqdn(out, sizeof out, r.name, "corp"), r.dot) << r.name;
        EXPECT_STREQ(out, r.fqdn) << r.name;
    }
}

// Checks the expansion in two steps: first the list of sockets, then the text that two differently
// shaped writers make of the same list.
TEST_F(Direct, ListenOnSocketsFromAddressesAndInterfaces)
{
    ASSERT_TRUE(prepare(system_text(
        "  interface dmz { dev em1; ipv4 [198.51.100.1/24]; ipv6 [2001:db8::1/64]; alias a1 { ipv4 [198.51.100.2/24]; }"
        " alias a2 { ipv4 [198.51.100.3/24]; } }\n"
        "  ssh-server s1 { listen-on { socket address [192.0.2.1] port 22 to 23; socket iface dmz alias { a2 } port 2022; } }\n"
        "  ssh-server s2 { listen-on { socket iface dmz version ipv6 port 22; } }\n")))
        << all();
    static const cfg_field servers("ssh-server"), listen("listen-on");
    cfg_section *s1 = cfg_sections(servers.on(ctx.sys), ctx.sys);
    // Both servers must be there before the table below reads s1->next.
    ASSERT_TRUE(s1 && s1->next);
    // Naming iface dmz with alias { a2 } gives the interface's own two addresses and then a2's,
    // but not a1's. A single port is a range with equal ends, and version ipv6 leaves one address
    // over.
    struct expect_case {
        cfg_section *server;
        std::vector<std::string> sockets;
    } cases[] = {
        {s1, {"192.0.2.1 22-23", "198.51.100.1 2022-2022", "2001:db8::1 2022-2022", "198.51.100.3 2022-2022"}},
        {s1->next, {"2001:db8::1 22-22"}},
    };
    for (const auto &c : cases) {
        auto *l = static_cast<cfg_section *>(cfg_at(listen.on(c.server), c.server));
        // The call starts from an empty array, sets the pointer and returns the number of sockets
        // in it.
        void *array = nullptr;
        int n = get_iface_addrs(nullptr, l, &array, 0);
        ASSERT_EQ(n, static_cast<int>(c.sockets.size())) << c.server->name << all();
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i) {
            const listen_socket &s = static_cast<listen_socket *>(array)[i];
            got.push_back(std::string(zevip2asc(&s.address, 0)) + " " + std::to_string(s.port_lo) + "-" +
                          std::to_string(s.port_hi));
        }
        EXPECT_EQ(got, c.sockets) << c.server->name;
    }
    // The sshd shape: one line per socket and port, IPv6 in brackets.
    gen::out_file o;
    ASSERT_EQ(open_system_file(&o, &ctx, 0, "etc/listen", nullptr, nullptr, 0444, -1, 0), 0);
    auto *l = static_cast<cfg_section *>(cfg_at(listen.on(s1), s1));
    // Port 22 to 23 is written as two lines, since an sshd ListenAddress takes one port.
    EXPECT_EQ(gen_listen_on(&o, l, "ListenAddress ", nullptr, "\n", ":", 1, 0, 0, 0), 0);
    // The same sockets in another shape: IPv4 only, tcp: before each address, commas between them
    // and one line end after the last.
    EXPECT_EQ(gen_listen_on(&o, l, "agentaddress ", ",", "\n", ":", 0, 0, 4, 1), 0);
    // Closed before the text is compared, so that buffered output has reached the file.
    ASSERT_EQ(close_system_file(&o, &ctx, 0), 0);
    EXPECT_EQ(file("etc/listen"), "ListenAddress 192.0.2.1:22\nListenAddress 192.0.2.1:23\n"
                                  "ListenAddress 198.51.100.1:2022\nListenAddress [2001:db8::1]:2022\n"
                                  "ListenAddress 198.51.100.3:2022\n"
                                  "agentaddress tcp:192.0.2.1:22,tcp:192.0.2.1:23,tcp:198.51.100.1:2022,"
                                  "tcp:198.51.100.3:2022\n");
}

// A daemon without its listen line may fall back to listening everywhere, so an address that
// cannot be resolved has to be reported and not passed over.
TEST_F(Direct, AListeningNameOrAnAddresslessInterfaceIsAnErrorNotAMissingLine)
{
    struct row {
        // The first row gives a host name where an address is needed; the second an interface that
        // gets its address by DHCP and has none when the files are generated.
        const char *lines, *message;
    } rows[] = {
        {"  ssh-server s1 { listen-on { socket address gw.example.org; } }\n", "CZMR-393-E"},
        {"  interface dyn { dev em4; dhcp-client; }\n  ssh-server s1 { listen-on { socket iface dyn; } }\n",
         "CZMR-394-E"},
    };
    for (const row &r : rows) {
        ASSERT_TRUE(prepare(system_text(r.lines))) << r.lines << all();
        static const cfg_field servers("ssh-server"), listen("listen-on");
        cfg_section *s1 = cfg_sections(servers.on(ctx.sys), ctx.sys);
        ASSERT_TRUE(s1) << r.lines;
        gen::out_file o;
        ASSERT_EQ(open_system_file(&o, &ctx, 0, "etc/listen", nullptr, nullptr, 0444, -1, 0), 0);
        auto *l = static_cast<cfg_section *>(cfg_at(listen.on(s1), s1));
        EXPECT_LT(gen_listen_on(&o, l, "ListenAddress ", nullptr, "\n", ":", 1, 0, 0, 0), 0) << r.lines;
        close_system_file(&o, &ctx, 0);
        EXPECT_EQ(texts(r.message).size(), 1u) << r.lines << all();
        // The failed call has left nothing behind, not even its leading "ListenAddress ".
        EXPECT_EQ(file("etc/listen"), "") << r.lines;
        // Both rows use the same path, so the next one starts without the file of this one.
        std::filesystem::remove(system_dir() + "/etc/listen");
    }
}

} // namespace
