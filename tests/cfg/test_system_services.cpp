// The DHCP servers, cluster monitor and inter-node link, transport routing monitor,
// resolvers and name server of the system schema, with the checks they call.
#include <gtest/gtest.h>

#include "cfg/access.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "tests/cfg/sysverify.h"
#include "tests/cfg/system_fixture.h"

namespace {

// A reference to the fixture's text, not a copy, and the starting point of the tests below. The
// rows of mutations quote fragments of it word for word, spaces included, so rewording the fixture
// means rewording the rows that quote it.
const std::string &valid_system = system_fixture::services_system;

// The table below relies on this test. Its rows put their messages down to one change, which holds
// only while the unchanged text gives no fault of its own.
TEST(SystemServices, TheValidSystemHasNoFault)
{
    sysverify_expect_clean(valid_system);
}

// Each row gives a fragment of the valid system, the text that replaces it, the messages the
// changed system must produce and an error count. The letter ending a code is its severity: rows
// that expect only W messages, such as the empty shared secret, count 0, while rows with a C or E
// message count at least 1. A row with no message and a count of 0 pins a change that must be
// accepted, for example priority normal without a number. Neighbouring words in a fragment, such
// as udpserver after listen-on, tie the change to its place.
const sysverify_mutation mutations[] = {
    {"virtual-cluster vc1 { id 3; interface pk; ping-group pg { timeout 2; host [192.0.2.254]; } iface-monitor lan; control cmd \"up.sh\" \"down.sh\"; }", "virtual-cluster vc1 { id 3; interface pk; } virtual-cluster vc2 { id 3; interface pk; }",
     {"PIKE-510-C Virtual cluster ID #3 collision"},
     1},
    {"listen-on { socket address [192.0.2.1] port 10000; } udpserver", "listen-on { } udpserver",
     {"PIKE-501-C Exactly one address to listen on must be specified", "PIKE-501-W Exactly one IPv4 address to listen on must be specified"},
     1},
    {"listen-on { socket address [192.0.2.1] port 10000; } udpserver", "udpserver",
     {},
     0},
    {"socket address [192.0.2.1] port 10000;", "socket iface lan port 10000;",
     {"PIKE-501-W Exactly one IPv4 address to listen on must be specified"},
     0},
    {"socket address [192.0.2.1] port 10000;", "socket address [192.0.2.1] port 10000 to 9999;",
     {"CFGR-500-E Port upper bound must be higher than lower one"},
     1},
    {"udpserver { max-sessions 10; }", "udpserver { }",
     {"CFGR-500-E Maximum number of sessions must be specified"},
     1},
    {"priority realtime 10;", "priority realtime 32;",
     {"CFGR-500-E Priority value must be between 0 and 31"},
     1},
    {"priority realtime 10;", "priority normal;",
     {},
     0},
    {"hmac \"s3cret-value\";", "hmac \"\";",
     {"PIKE-550-W Empty shared secret effectively disables HMAC check"},
     0},
    {"hmac \"s3cret-value\";", "hmac optional \"s3cret-value\";",
     {"PIKE-551-W Optional use of HMAC is only temporary exception"},
     0},
    {"hmac \"s3cret-value\";", "",
     {"CFGR-500-E HMAC has to be configured"},
     1},
    {"ping-group pg { timeout 2; host [192.0.2.254]; }", "ping-group pg { }",
     {"CFGR-500-E At least one HOST must be specified", "CFGR-500-E Ping timeout must be specified"},
     2},
    {"ping-group pg { timeout 2; host [192.0.2.254]; }", "ping-group pg { host [192.0.2.254]; }",
     {"CFGR-500-E Ping timeout must be specified"},
     1},
    {"interface pk; ping-group", "ping-group",
     {"PIKE-519-W At least one INTERFACE for every virtual cluster must be specified"},
     0},
    {"control cmd \"up.sh\" \"down.sh\";", "control cmd \"up.sh\";",
     {"CFGR-540-E Value must be present for 'control.down'"},
     1},
    {"doderoz { hmac", "doderoz { stats-daily { top-clients 5; } hmac",
     {"CFGR-519-E Item 'top-clients' is not allowed in this section"},
     1},
    {"doderoz { hmac", "doderoz { log-debug { rotate; } hmac",
     {"CFGR-500-E Use either size criterion or defined periodicity", "CFGR-500-E Cannot use ROTATE without FILE"},
     2},
    {"doderoz { hmac", "doderoz { monitoring { data 63 tail 60; } hmac",
     {"CFGR-500-E CHARS must be greater than TAIL plus 3"},
     1},
    {"virtual-cluster vc1 { id 3; interface pk; ping-group pg { timeout 2; host [192.0.2.254]; } iface-monitor lan; control cmd \"up.sh\" \"down.sh\"; } ", "",
     {"CFGR-500-E At least one VIRTUAL-CLUSTER must be defined"},
     1},
    {"socket address [192.0.2.1] port 22222;", "socket address [2001:db8::1] port 22222;",
     {"CFGR-546-E IPv6 addresses (value of 'socket.addr') not allowed here"},
     1},
    {"socket address [192.0.2.1] port 22222;", "socket address [192.0.2.1] version ipv6 port 22222;",
     {"CFGR-520-E Keyword 'port' expected"},
     1},
    {"zidur { listen-on { socket address [192.0.2.1] port 22222; }", "zidur { listen-on { }",
     {"CFGR-500-E At least one address to listen on must be specified"},
     1},
    {"zidur { listen-on { socket address [192.0.2.1] port 22222; } priv-key master;", "zidur {",
     {"CFGR-500-E Listen-on must be specified", "CFGR-500-E Private key must be specified"},
     2},
    {"slave s1 { pub-key master; }", "slave s1 { }",
     {"CFGR-500-E Public key must be specified"},
     1},
    {"vuzuv { priv-key master; master m1 { addr [192.0.2.7]:22222; pub-key master; } }", "vuzuv { master m1 { pub-key master; } }",
     {"CFGR-500-E Address of the zere daemon must be specified", "CFGR-500-E Private key must be specified"},
     2},
    {"use-services", "ica-auto 2200 master master;\nuse-services",
     {"CFGR-500-E Item ICA-AUTO is mutually exclusive with sections VUZUV or ZIDUR"},
     1},
    {"interface pk { dev bridge0; pike lan;", "interface pk { dev em5; pike lan;",
     {"CFGR-500-E PIKE is obligatory item of PIKE interfaces", "PIKE-511-C PIKE virtual interface 'pk' has incorrect device ('em5')"},
     2},
    {"interface pk; ping-group", "interface lan; ping-group",
     {"PIKE-511-C PIKE virtual interface 'lan' has incorrect device ('em0')"},
     1},
    {"range [192.0.2.50] [192.0.2.60];", "range [192.0.2.60] [192.0.2.50];",
     {"DHCP-522-E Subnet range lower bound ([192.0.2.60]) higher then upper one ([192.0.2.50])"},
     1},
    {"range [192.0.2.50] [192.0.2.60];", "range [192.0.2.50] [192.0.3.60];",
     {"DHCP-523-E Subnet range upper bound ([192.0.3.60]) out of address space ([192.0.2.0/24])"},
     1},
    {"range [192.0.2.50] [192.0.2.60];", "range [192.0.2.50] [192.0.2.60]; range [192.0.2.70] [192.0.2.65]; range [192.0.2.90] [192.0.2.80];",
     {"DHCP-522-E Subnet range lower bound ([192.0.2.70]) higher then upper one ([192.0.2.65])", "DHCP-522-E Subnet range lower bound ([192.0.2.90]) higher then upper one ([192.0.2.80])"},
     1},
    {"subnet lan { address [192.0.2.0/24];", "subnet lan {",
     {"CFGR-500-E Address must be specified"},
     1},
    {"range [192.0.2.50] [192.0.2.60]; router", "router",
     {"DHCP-540-E Subnet must have RANGEs if FAILOVER requested"},
     1},
    {"secondary [192.0.2.222] port 520;", "secondary [192.0.2.2] port 520;",
     {"DHCP-551-E Both PRIMARY and SECONDARY address found within system interfaces"},
     1},
    {"primary [192.0.2.1];", "primary [192.0.2.221];",
     {"DHCP-550-E Neither PRIMARY nor SECONDARY address found within system interfaces"},
     1},
    {"primary [192.0.2.1]; secondary [192.0.2.222] port 520;", "primary [192.0.2.1];",
     {"CFGR-500-E PRIMARY and SECONDARY must be specified"},
     1},
    {"split 256;", "split 257;",
     {"CFGR-500-E Maximum value 256 is allowed"},
     1},
    {"router [192.0.2.1]; subnet", "router [2001:db8::1]; subnet",
     {"CFGR-546-E IPv6 addresses (value of 'router.host') not allowed here"},
     1},
    {"range [192.0.2.50] [192.0.2.60];", "range [192.0.2.50] gw;",
     {"CFGR-546-E Hostnames (value of 'range.hi') not allowed here"},
     1},
    {"dhcp6-server {", "dhcp6-server { router [2001:db8::1];",
     {"CFGR-519-E Item 'router' is not allowed in this section"},
     1},
    {"dhcp6-server {", "dhcp6-server { failover { }",
     {"CFGR-519-E Section 'failover' is not allowed in this section"},
     1},
    {"dhcp6-server {", "dhcp6-server { name-server [192.0.2.1];",
     {"CFGR-546-E IPv4 addresses (value of 'name-server.host') not allowed here"},
     1},
    {"lan6 { address", "lan6 { disable-failover; address",
     {"CFGR-519-E Item 'disable-failover' is not allowed in this section"},
     1},
    {"tag dhcp;", "tag dhcp_1;",
     {"CFGR-500-E Tag must contain letters, digits, hyphens and dots, only"},
     1},
    {"resolver r1 { server ns [192.0.2.53];", "resolver r1 { server ns { [192.0.2.53], [192.0.2.54] }; server ns2 { [192.0.2.55], [192.0.2.56] };",
     {"RSLI-523-W Nameserver list too long (4 > 3)"},
     0},
    {"resolver r2 { server ns2 [192.0.2.54]; search { example.org }; preference { ipv4, ipv6 }; initial-timeout 0.5; }", "resolver r2 { search { example.org }; }",
     {"CFGR-500-E At least one server must be specified"},
     1},
    {"search { example.org };", "search {};",
     {"CFGR-500-E Search list must not be empty"},
     1},
    {"preference { ipv4, ipv6 };", "preference { ipv4, ipv4 };",
     {"CFGR-500-E Version list must contain one or two items of ipv4/ipv6"},
     1},
    {"server ns [192.0.2.53];", "server ns dns.example.org;",
     {"CFGR-546-E Hostnames (value of 'server.addr') not allowed here", "CFGR-564-E List assignment of 'server.addr' failed"},
     2},
    {"server ns [192.0.2.53];", "server ns [192.0.2.53] port 5353;",
     {"CZMR-580-E System resolver server 'ns' uses incorrect port (5353)", "CFGR-500-E System name resolvers must use standard port"},
     1},
    {"ns-list roots { server a.root { a.root-servers.net }; }", "ns-list roots { }",
     {"CFGR-500-E At least one server must be specified"},
     1},
    {"forwarder [127.0.0.1]:5353;", "",
     {"CFGR-500-E FORWARDER must be specified for forward mode ONLY or FIRST"},
     1},
    {"forwarder [127.0.0.1]:5353;", "forward disable; forwarder [127.0.0.1]:5353;",
     {"CFGR-500-E FORWARDER must not be specified for forward mode DISABLE"},
     1},
    {"forwarder [127.0.0.1]:5353;", "forwarder dynamic;",
     {"CZMR-572-E Dynamic forwarder needs some DHCP interface"},
     1},
    {"from { [192.0.2.0/24] };", "from { [10.0.0.0/255.0.255.0] };",
     {"CFGR-500-E Regexps and discontiguous masks not allowed in nameserver lists"},
     1},
    {"from { [192.0.2.0/24] };", "from { /^x/ };",
     {"CFGR-546-E Hostnames (value of 'from.clients') not allowed here"},
     1},
    {"zone z2 { reverse [192.0.2.0/24]; }", "zone z2 { reverse [192.0.2.0/25]; }",
     {"CZMR-584-E Invalid mask of zone address [192.0.2.0/25]"},
     1},
    {"zone z2 { reverse [192.0.2.0/24]; }", "zone z2 { }",
     {"CFGR-500-E Exactly one of NAME and REVERSE must be specified"},
     1},
    {"zone z2 { reverse [192.0.2.0/24]; }", "zone z2 { name x.org; reverse [192.0.2.0/24]; }",
     {"CFGR-500-E Exactly one of NAME and REVERSE must be specified"},
     1},
    {"zone z1 { name example.org;", "zone z1 { name example.org; master-server [192.0.2.9]:53;",
     {"CFGR-500-E MASTER-SERVER and GENERATE are mutually exclusive"},
     1},
    {"host [192.0.2.1] { gw };", "",
     {"CZMR-578-E Host gw.example.org must be in HOSTS-TABLE due to primary nameserver role"},
     1},
    {"nameserver ns1 { listen-on { socket address [127.0.0.1]; }", "nameserver ns1 {",
     {"CFGR-500-E Addresses to listen on must be specified"},
     1},
    {"listen-on { socket address [127.0.0.1]; }", "listen-on { socket address [127.0.0.1]; transparent address [127.0.0.1] port 53; }",
     {"CFGR-519-E Item 'transparent' is not allowed in this section"},
     1},
    {"listen-on { non-transparent address [192.0.2.1]; } client-conn", "listen-on { } client-conn",
     {"CFGR-500-E At least one address to listen on must be specified"},
     1},
    {"listen-on { non-transparent address [192.0.2.1]; } client-conn", "listen-on { transparent address [192.0.2.1]; } client-conn",
     {},
     0},
    {"non-transparent address [192.0.2.1];", "non-transparent address [192.0.2.1] port 0;",
     {"CFGR-500-E Port number must be positive"},
     1},
    {"client-conn { log-limit 100; }", "client-conn { recv-bufsize 511; }",
     {"CFGR-500-E Input buffer size must be at least 512B"},
     1},
    {"client-conn { log-limit 100; }", "client-conn { send-timeout 0; close-timeout 0; send-bufsize 100; conn-timeout 0; recv-timeout 0; }",
     {"CFGR-500-E Timeout must not be set to zero", "CFGR-500-E Output buffer size must be at least 512B", "CFGR-500-E Timeout must not be set to zero", "CFGR-500-E Timeout must not be set to zero"},
     4},
    {"atrmon at1 { listen-on", "atrmon at1 { tcpserver { } listen-on",
     {"CFGR-519-E Section 'tcpserver' is not allowed in this section"},
     1},
    {"atrmon at1 { listen-on", "atrmon at1 { idle-timeout 5; listen-on",
     {"CFGR-519-E Item 'idle-timeout' is not allowed in this section"},
     1},
    {"atrmon at1 { listen-on", "atrmon at1 { monitoring { user 5; } listen-on",
     {"CFGR-519-E Item 'user' is not allowed in this section"},
     1},
    {"atrmon at1 { listen-on", "atrmon at1 { monitoring { query 60 tail 60; } listen-on",
     {"CFGR-500-E CHARS must be greater than TAIL plus 3"},
     1},
    {"session-acl s1 { from *; accept;", "session-acl s1 { from *; accept; deny;",
     {"CFGR-500-E Exactly one of DENY and ACCEPT must be specified"},
     1},
    {"session-acl s1 { from *; accept;", "session-acl s1 { from *; deny; source-address addr4 [192.0.2.1];",
     {"CFGR-500-E DENY and SOURCE-ADDRESS are mutually exclusive"},
     1},
    {"session-acl s1 { from *; accept;", "session-acl s1 { from *; accept; auth radius rad;",
     {"CFGR-519-E Item 'auth' is not allowed in this section"},
     1},
    {"session-acl s1 { from *; accept; neg-resp-ttl 30; }", "session-acl s1 { from *; accept; neg-resp-ttl 30; time day { 1 }; time-period-set { time-spec t { hours 0800 2400; } } }",
     {"CFGR-500-E TIME and TIME-PERIOD-SET are mutually exclusive"},
     1},
    {"name www.example.org;", "",
     {"CFGR-500-E NAME must be specified"},
     1},
    {"name www.example.org; address a1 { data 60 [192.0.2.80]; ping-group pg { timeout 1; host [192.0.2.80]; } }", "name www.example.org;",
     {"CFGR-500-E At least one ADDRESS or NAMESERVER must be specified"},
     1},
    {"name www.example.org;", "name www.example.org; nameserver 60 ns.example.org;",
     {"CFGR-500-E ADDRESS and NAMESERVER are mutually exclusive"},
     1},
    {"data 60 [192.0.2.80];", "ratio 5;",
     {"CFGR-500-E Host DATA must be specified"},
     1},
    {"request-acl r1 { from *;", "request-acl r1 { to non-transparent *; from *;",
     {"CFGR-519-E Item 'to' is not allowed in this section"},
     1},
    {"client-altq root;", "client-altq noq;",
     {"CFGR-531-E No 'pf-queue' section has name 'noq'"},
     1},
    {"session-acl s1 { from *; accept; neg-resp-ttl 30; } request-acl", "request-acl",
     {"CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)"},
     1},
    {"atrmon at1 { listen-on { non-transparent address [192.0.2.1]; } client-conn", "atrmon at1 { client-conn",
     {"CFGR-500-E Addresses to listen on must be specified"},
     1},
    {"request-acl r1 { from *; session-acl { s1 }; accept; client-altq root; name www.example.org; address a1 { data 60 [192.0.2.80]; ping-group pg { timeout 1; host [192.0.2.80]; } } strategy first; }", " ",
     {"CFGR-500-E At least one REQUEST-ACL must be specified"},
     1},
};

TEST(SystemServices, EachConstraintByAOneLineChange)
{
    // The count is not the number of messages, so a new row needs both worked out. Two reversed
    // DHCP ranges give two DHCP-522-E messages but count 1, whereas a hostname as a resolver's
    // server gives two messages and counts 2. A repeated text is listed as often as it is
    // expected: the client-conn row sets four timeouts to 0 and lists the timeout message three
    // times, plus one for the output buffer, for a count of 4.
    sysverify_expect_mutations(valid_system, mutations);
}

// Reads a number through a dotted path relative to the given structure. Only a pointer is passed,
// so cfg_record_of has to find the record from the structure itself; cfg_resolve turns the path
// into a handle, and cfg_uint applies that handle to the same structure. A path may cross nested
// sections, so dhcp-server.failover.split.ratio can be read straight from the system.
uint64_t value(void *structure, const char *path)
{
    return cfg_uint(cfg_resolve(cfg_record_of(structure), path), structure);
}

// Gives the head of the list that the path names. The result is void * because the list may hold
// items or sections, so the caller must know which it asked for: the resolver lookup casts back to
// cfg_section, while socket items go on to value as they are.
void *first(cfg_section *section, const char *path)
{
    cfg_handle h = cfg_resolve(cfg_record_of(section), path);
    // Whatever is not a list of items is read as a list of sections, so the path has to name
    // something repeatable. Both branches are cast to give the conditional expression a single
    // type.
    return h.place == CFG_ITEMS ? static_cast<void *>(cfg_items(h, section))
                                : static_cast<void *>(cfg_sections(h, section));
}

// Defaults that the sections give where the text says nothing.
TEST(SystemServices, SocketsAndTimeoutsKeepTheirDefaults)
{
    struct row {
        const char *section, *item, *arg;
        uint64_t expected;
    } rows[] = {
        {"nameserver", "listen-on.socket", "port", 53},  {"nameserver", "listen-on.socket", "proto", 3},  // tcp-udp
        {"atrmon", "listen-on.non-transparent", "port", 53}, {"atrmon", "listen-on.non-transparent", "proto", 0},
        {"doderoz", "listen-on.socket", "proto", 1},  // tcp, never read
    };
    // Values are copied out inside the callback and compared after the call, because the error
    // count is part of the result and is known only once sysverify_flat has returned.
    std::vector<uint64_t> got;
    // The expected values are all nonzero, so starting from 0 makes a callback that never ran, or
    // stopped early, fail the checks at the end.
    uint64_t conf = 0, initial = 0, split = 0, secondary = 0;
    sysverify_result r = sysverify_flat(valid_system, [&](cfg_section *system) {
        for (const auto &row : rows) {
            cfg_handle h = cfg_resolve(cfg_record_of(system), row.section);
            // A section that resolves to CFG_SECTIONS is a list, and its first instance is taken;
            // otherwise the handle is followed with cfg_at to a single section. The rows therefore
            // need not say which kind they name.
            cfg_section *s = h.place == CFG_SECTIONS ? cfg_sections(h, system) : static_cast<cfg_section *>(cfg_at(h, system));
            void *item = s ? first(s, row.item) : nullptr;
            // The 999 marks a section or item that was not found. No row expects it, so the row
            // fails with its own path in the message instead of a null pointer reaching value, and
            // got keeps one entry per row, as the comparison by index needs.
            got.push_back(item ? value(item, row.arg) : 999);
        }
        auto *resolvers = static_cast<cfg_section *>(first(system, "resolver"));
        // This ASSERT_TRUE leaves only the lambda, not the test; the outer checks still run and
        // fail on the remaining zeros. The second resolver is read below because it sets
        // initial-timeout 0.5 and leaves conf-timeout out.
        ASSERT_TRUE(resolvers && resolvers->next);
        conf = value(resolvers->next, "conf-timeout.seconds");
        initial = value(resolvers->next, "initial-timeout.seconds");
        // The text itself states split 256 and secondary port 520, so these two reads show that
        // written values come back through a nested path, not that a default is filled in.
        split = value(system, "dhcp-server.failover.split.ratio");
        secondary = value(system, "dhcp-server.failover.secondary.port");
    });
    EXPECT_EQ(r.errors, 0) << sysverify_report(r);
    // The loop uses the same index for got and rows. An empty got would let it check nothing, and
    // a got longer than rows would read past the end of the table.
    ASSERT_EQ(got.size(), std::size(rows));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], rows[i].expected) << rows[i].section << "." << rows[i].item << "." << rows[i].arg;
    // The member is called seconds, but it counts thousandths: the 0.5 written in the second
    // resolver is read as 0.5 * 1000 = 500. On that scale the default conf-timeout of 15000 is 15
    // seconds.
    EXPECT_EQ(conf, 15000u);
    EXPECT_EQ(initial, 500u);
    EXPECT_EQ(split, 256u);
    EXPECT_EQ(secondary, 520u);
}

// The cluster's shared secret is read but never logged, traced or reported.
TEST(SystemServices, TheSharedSecretNeverReachesTheLog)
{
    // Both texts contain the secret. The second also makes hmac optional, which draws the warning
    // PIKE-551-W about the very item that carries it, so reporting on that item is covered too.
    for (const std::string &t : {valid_system, sysverify_mutate(valid_system, "hmac \"s3cret-value\";",
                                                                 "hmac optional \"s3cret-value\";")}) {
        sysverify_result r = sysverify_flat(t);
        // With no log lines at all, the search below would pass without having looked at anything.
        EXPECT_FALSE(r.log.empty());
        // Searching for the first six characters instead of the whole s3cret-value also catches a
        // line that shows the secret cut short.
        for (const auto &l : r.log)
            EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    }
}

} // namespace
