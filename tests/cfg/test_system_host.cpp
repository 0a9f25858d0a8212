// The host basics, interfaces, router advertisements, local mailer and SSH servers of the
// system schema, with their checks: a valid system, and each constraint met by a one-line
// change of it.
#include <gtest/gtest.h>

#include "cfg/access.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "tests/cfg/sysverify.h"
#include "tests/cfg/system_fixture.h"

namespace {

// Every test in this file starts from this one text. It is a reference to the shared fixture, not
// a copy, so an edit to the fixture reaches the search strings in the table below, the expected
// messages that quote its names, and the port test, which counts on exactly one ssh socket.
const std::string &valid_system = system_fixture::host_system;

TEST(SystemHost, TheValidSystemHasNoFault)
{
    // The unedited text has to verify without messages before the table means anything: a row
    // lists just the messages that its own edit causes, so a fault already in the base text would
    // turn up in the rows as well.
    sysverify_expect_clean(valid_system);
}

// Each row holds the text to find, its replacement, the expected messages and the expected error
// count. The text to find must match the fixture to the character, blanks included. Rows that add
// an interface replace use-services with the new block followed by use-services, so that statement
// survives the edit. The count is not the number of messages: the row adding d1 and d2 expects
// four messages but two errors, and the row with user Admin expects one warning and no error.
// Messages marked C count too, as the vlan 4096 row shows.
const sysverify_mutation mutations[] = {
    {"role admin; ", "",
     {"CFGR-500-E User role must be specified"},
     1},
    {"\"The Admin\"", "\"The:Admin\"",
     {"CFGR-500-E Full name must not contain colon (':')"},
     1},
    {"user admin {", "user Admin {",
     {"CZMR-530-W Login name for user 'Admin' will be converted to lowercase"},
     0},
    {"net.inet.ip.forwarding", "net/ip",
     {"CFGR-500-E Variable name must contain alphanumeric chars and dots only"},
     1},
    {"dest [10.1.0.0/16]; ", "",
     {"CFGR-500-E Route destination must be specified"},
     1},
    {"gw [192.0.2.253]; ", "",
     {"CFGR-500-E Router address must be specified"},
     1},
    {"gw [192.0.2.253]", "gw [2001:db8::1]",
     {"CFGR-500-E Dest and gateway must be of the same internet family"},
     1},
    {"set-env X", "set-env X.Y",
     {"CFGR-500-E Variable name must contain alphanumeric chars only"},
     1},
    {"{ web, www.example.org }", "{}",
     {"CFGR-500-E Name list must not be empty"},
     1},
    {"\"00:11:22:33:44:55\"", "\"00-11\"",
     {"CFGR-500-E MAC address must be in colon, dash or dot separated format"},
     1},
    {"rotate size 100;", "rotate;",
     {"CFGR-500-E Use either size criterion or defined periodicity"},
     1},
    {"\"/var/log/messages\"", "\"var/log/messages\"",
     {"CFGR-500-E Log file name must be absolute and must not contain punctuation chars"},
     1},
    {"\"/var/run/syslog.pid\"", "\"/var/run/sys;log.pid\"",
     {"LIBU-530-E check_filename(): Illegal char ';' in file name '/var/run/sys;log.pid'", "CFGR-500-E PID file name must be absolute and must not contain punctuation chars"},
     1},
    {"set-env PATH", "set-env PA.TH",
     {"CFGR-500-E Variable name must contain alphanumeric chars only"},
     1},
    {"set-env daily_output", "set-env daily.output",
     {"CFGR-500-E Variable name must contain alphanumeric chars only"},
     1},
    {"dev gif0; ", "",
     {"CFGR-500-E Device name must be specified"},
     1},
    {"dev em0;", "dev em0 mediaopt full-duplex;",
     {"CFGR-500-E Media options can be set only if media is set, too"},
     1},
    {"dev em0;", "dev em0123456789abcd;",
     {},
     0},
    {"dev em0;", "dev em0123456789abcde;",
     {"CASE-519-E Interface has too long device name (>16 chars)"},
     1},
    {"tunnel [203.0.113.1] [203.0.113.2]", "tunnel [203.0.113.1] [2001:db8::2]",
     {"CFGR-500-E Tunnel addresses must have the same family."},
     1},
    {" tunnel [203.0.113.1] [203.0.113.2];", "",
     {"CFGR-500-E Tunnel addresses needed and allowed only for GIF and GRE"},
     1},
    {"ipv4 [10.9.0.1/30] [10.9.0.2]", "ipv4 [10.9.0.1/30]",
     {"CFGR-500-E Destination address needed and allowed only for IPv4 in GIF, GRE and TUN."},
     1},
    {"dev gif0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [203.0.113.1] [203.0.113.2];", "dev gre0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [2001:db8::1/64] [2001:db8:1::2];",
     {"CFGR-500-E Tunnel IPv6 addresses not allowed for GRE"},
     1},
    {"use-services", "interface lg { dev lagg0; ipv4 [10.7.0.1/24]; }\nuse-services",
     {"CFGR-500-E AGGREGATE is obligatory item of LAGG interfaces"},
     1},
    {" vlan 10 lan;", "",
     {"CFGR-500-E VLAN is obligatory item of VLAN interfaces"},
     1},
    {"use-services", "interface br { dev bridge0; ipv4 [10.8.0.1/24]; }\nuse-services",
     {"CFGR-500-E PIKE is obligatory item of PIKE interfaces"},
     1},
    {"alias a1 { ipv4 [192.0.2.2/24]; }", "alias a1 { ipv4 [192.0.2.2/24]; ipv6 [2001:db8::2/64]; } alias a2 { ipv6 [2001:db8::3/64]; }",
     {"CASE-518-E Base interface address of IP version 6 does not exist", "CASE-518-E Base interface address of IP version 6 does not exist"},
     1},
    {"tag lan-side", "tag lan_side",
     {"CFGR-500-E Tag must contain letters, digits, hyphens and dots, only"},
     1},
    {"use-services", "interface lan2 { dev em0; ipv4 [192.0.2.3/24]; }\nuse-services",
     {"CZMR-586-E Device name 'em0' collides with interface 'lan2'", "CFGR-500-E All interfaces must use unique device names"},
     1},
    {"use-services", "interface d1 { dev em1; dhcp-client; }\ninterface d2 { dev em2; dhcp-client; }\nuse-services",
     {"CFGR-500-E DEFAULT router allowed only if DHCP-CLIENT not used", "CZMR-570-E Multiple DHCP interface", "CZMR-570-E Multiple DHCP interface", "CFGR-500-E At most one interface with DHCP-CLIENT allowed"},
     2},
    {"use-services", "interface idle { dev em1; }\nuse-services",
     {"CASE-511-E IPv4, IPv6, or DHCP-CLIENT must be specified"},
     1},
    {"vlan 10 lan", "vlan 4096 lan",
     {"CASE-515-C VLAN ID must be between 0 and 4095"},
     1},
    {"use-services", "interface vl11 { dev vlan11; vlan 10 lan; ipv4 [198.51.101.1/24]; }\nuse-services",
     {"CASE-517-C Interface 'vl11' has colliding VLAN ID", "CASE-517-C Interface 'vl10' has colliding VLAN ID"},
     1},
    {"use-services", "interface lo { dev lo0; ipv4 [127.0.0.1/8]; }\ninterface vl12 { dev vlan12; vlan 12 lo; ipv4 [198.51.102.1/24]; }\nuse-services",
     {"CASE-516-C VLAN parent interface 'lo' of invalid type (lo0)"},
     1},
    {"use-services", "interface lg { dev lagg0; aggregate gif; ipv4 [10.7.0.1/24]; }\nuse-services",
     {"CASE-512-E No IPv4, IPv6, DHCP-CLIENT, or ALIAS allowed on aggregated interfaces", "CASE-513-C Aggregated interface 'gif' of invalid type (gif0)"},
     2},
    {"use-services", "interface m1 { dev em1; }\ninterface lg { dev lagg0; aggregate { m1 }; ipv4 [10.7.0.1/24]; }\ninterface lg2 { dev lagg1; aggregate { m1 }; ipv4 [10.7.1.1/24]; }\nuse-services",
     {"CASE-514-C Interface m1 referenced by more than one AGGREGATE", "CASE-514-C Interface m1 referenced by more than one AGGREGATE"},
     1},
    {"use-services", "interface m1 { dev em1; ipv4 [10.6.0.1/24]; }\ninterface lg { dev lagg0; aggregate { m1 }; ipv4 [10.7.0.1/24]; }\nuse-services",
     {"CASE-512-E No IPv4, IPv6, DHCP-CLIENT, or ALIAS allowed on aggregated interfaces"},
     1},
    {"master-cf master; ", "",
     {"CFGR-500-E MASTER-CF must be specified"},
     1},
    {"transport-map extern master;", "transport-map fallback [192.0.2.26] 25;",
     {"CFGR-500-E Fallback port must differ from smtp port", "CFGR-500-E Cannost use automatic transport map for local-mailer"},
     2},
    {"relayhost [192.0.2.25]:25; ", "transport-map relay;",
     {"CFGR-559-E Nonrepeatable item 'transport-map' redefinition"},
     1},
    {"relayhost [192.0.2.25]:25;", "relayhost [192.0.2.25]:25; source-address client;",
     {"CFGR-500-E Using of client source address is not possible"},
     1},
    {"relayhost [192.0.2.25]:25;", "relayhost [192.0.2.25]:25; source-address cluster { [192.0.2.9] };",
     {"CFGR-500-E Using of cluster source address is not possible"},
     1},
    {"relayhost [192.0.2.25]:25;", "relayhost [192.0.2.25]:25; source-address addr4 [2001:db8::9];",
     {"VELK-515-E Address [2001:db8::9]: invalid address family", "CFGR-500-E Address family must respect the element's address family."},
     1},
    {"listen-on { socket address [192.0.2.1]; } ", "",
     {"CFGR-500-E Addresses to listen on must be specified"},
     1},
    {"{ socket address [192.0.2.1]; }", "{ }",
     {"CFGR-500-E At least one address to listen on must be specified"},
     1},
    {"protocol ssh-2;", "protocol { ssh-2, ssh-2 };",
     {"CFGR-500-E Protocol list must contain just one item (ssh-2)"},
     1},
    {"socket address [192.0.2.1];", "socket address [192.0.2.1] port 0;",
     {"CFGR-500-E Port number must be positive"},
     1},
    {"socket address [192.0.2.1];", "socket address [192.0.2.1]; transparent address [192.0.2.1] port 22;",
     {"CFGR-519-E Item 'transparent' is not allowed in this section"},
     1},
    {"managed-address yes;", "enable yes;",
     {"CFGR-519-E Item 'enable' is not allowed in this section"},
     1},
    {"routes {", "interface d1 { dev em1; dhcp-client; }\nroutes {",
     {"CFGR-500-E DEFAULT router allowed only if DHCP-CLIENT not used"},
     1},
    {"{ web, www.example.org }", "{ ok, \"-bad\", \"a b\" }",
     {"CZMR-576-E Hostname '-bad' doesn't start with letter or digit", "CZMR-577-E Hostname 'a b' contains invalid character ' '", "CFGR-500-E Hostnames must comply RFC1034"},
     1},
    {"relayhost [192.0.2.25]:25; master-cf master; transport-map extern master;", "master-cf master; transport-map relay;",
     {"CFGR-500-E Relayhost must be defined for automatic transport maps", "CFGR-500-E Cannost use automatic transport map for local-mailer"},
     2},
    // The kind of an interface comes from its device name alone, byte for byte.
    {"dev vlan10;", "dev vlan10 virtual;",
     {"CFGR-500-E VLAN is obligatory item of VLAN interfaces"},
     1},
    {"dev em0;", "dev LO0;",
     {},
     0},
    {"use-services", "interface lo { dev lo0; ipv4 [127.0.0.1/8]; tunnel [127.0.0.1] [127.0.0.2]; }\nuse-services",
     {"CFGR-500-E Tunnel addresses needed and allowed only for GIF and GRE"},
     1},
    {"full-name \"The Admin\"; ", "",
     {},
     0},
};

// Some rows come in pairs that pin a limit from both sides. The device name em0123456789abcd has 2
// + 10 + 4 = 16 characters and passes, while one more letter makes 17 and fails. Other rows need
// two objects to clash: vl11 takes VLAN ID 10 on lan, which vl10 already holds, so both interfaces
// are named in a message although the error count is 1. A new check needs a row here whose edit
// breaks that check and as little else as possible.
TEST(SystemHost, EachConstraintByAOneLineChange)
{
    sysverify_expect_mutations(valid_system, mutations);
}

// A socket given only its address listens on the daemon's own port, with tcp.
TEST(SystemHost, AnSshSocketGivenOnlyAnAddressReadsPort22AndTcp)
{
    // All three start at 0, which is none of the expected values, so a callback that finds no
    // section or no socket cannot pass by accident.
    uint64_t port = 0, proto = 0, sockets = 0;
    // The callback reads the section tree and hands back plain numbers through the captured
    // references. No pointer into the configuration leaves it, so the checks after the call do not
    // depend on how long the tree lives.
    sysverify_result r = sysverify_flat(valid_system, [&](cfg_section *system) {
        // Reading a value takes two steps throughout this callback: a name is resolved against the
        // record of the enclosing section or item, and the result is then applied to that same
        // section or item. Mixing the record of one with the data of another would break the
        // pairing.
        const cdf_node *rec = cfg_record_of(system);
        cfg_section *ssh = cfg_sections(cfg_resolve(rec, "ssh-server"), system);
        // A failed ASSERT returns from the lambda only, not from the test. The test then goes on
        // to the checks below, where the socket count of 0 fails as well.
        ASSERT_TRUE(ssh);
        // The dotted name reaches the socket items nested in listen-on directly from the record of
        // the ssh-server section. The loop follows the next links, so a null first item simply
        // means no pass and a count of 0.
        for (cfg_item *s = cfg_items(cfg_resolve(cfg_record_of(ssh), "listen-on.socket"), ssh); s; s = s->next) {
            ++sockets;
            // The fixture's socket names an address and no port, so the number read here has to
            // come from the schema and not from the text. Each pass overwrites port and proto,
            // which therefore hold the values of the last socket.
            port = cfg_uint(cfg_resolve(cfg_record_of(s), "port"), s);
            proto = cfg_uint(cfg_resolve(cfg_record_of(s), "proto"), s);
        }
    });
    EXPECT_EQ(r.errors, 0) << sysverify_report(r);
    // With exactly one socket, the port and protocol checked next belong to it without doubt. A
    // second socket in the fixture would fail here first.
    EXPECT_EQ(sockets, 1u);
    EXPECT_EQ(port, 22u);
    EXPECT_EQ(proto, 1u);  // tcp
}

// Keys of users and of the system are read but never logged, traced or reported, also
// where a check fails on their item.
TEST(SystemHost, KeysNeverReachTheLog)
{
    // The edit changes the word for the key type and leaves the key text after it alone, so the
    // search below looks for the same string in both runs.
    std::string text = sysverify_mutate(valid_system, "ssh-rsa AAAAB3Nz", "ssh-dsa AAAAB3Nz");
    // The braced list copies both strings and lives until the loop ends, so the reference stays
    // valid. The unedited and the edited system go through the same search.
    for (const std::string &t : {valid_system, text}) {
        sysverify_result r = sysverify_flat(t);
        // An empty log would make the loop below pass without looking at anything, so there must
        // be at least one line to search.
        EXPECT_FALSE(r.log.empty());
        for (const auto &l : r.log) {
            // The search is for a fragment anywhere in the line, so a key embedded in a longer
            // message is found too, even if it is cut off after the fragment. A key added to the
            // fixture with other leading text needs its own search here.
            EXPECT_EQ(l.find("AAAAC3Nz"), std::string::npos) << l;
            EXPECT_EQ(l.find("AAAAB3Nz"), std::string::npos) << l;
        }
    }
}

// The same system written in the configuration language verifies the same way.
TEST(SystemHost, AConfigurationFileIsVerifiedSystemBySystem)
{
    // The flat form used by the other tests is the bare body of a system. Here the header and the
    // closing brace are put around it to make a complete configuration text for the language
    // reader.
    sysverify_result good = sysverify_cml("system gw {\n" + valid_system + "}\n");
    // Just the error count is checked here, not the messages, because text built this way has no
    // VERSION statement and the warning about that does not count as an error.
    EXPECT_EQ(good.errors, 0) << sysverify_report(good);
    // This is the 17-character device name from the table, so the same fault can be compared
    // between the flat form and the configuration language.
    sysverify_result bad = sysverify_cml("system gw {\n" +
                                         sysverify_mutate(valid_system, "dev em0;", "dev em0123456789abcde;") + "}\n");
    EXPECT_EQ(bad.errors, 1);
    // The whole report is compared as one string: each message on its own line in order, then the
    // error count and a final newline. The warning comes first and leaves the count at 1.
    EXPECT_EQ(sysverify_report(bad),
              "CMLR-511-W VERSION statement missing\n"
              "CASE-519-E Interface has too long device name (>16 chars)\nerrors=1\n");
}

} // namespace
