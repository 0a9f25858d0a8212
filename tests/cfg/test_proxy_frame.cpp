// The proxy frame and its shared blocks, with the TCP and UDP proxies built on it.
#include <gtest/gtest.h>

#include "cfg/interp.h"
#include "cml/lexer.h"
#include "tests/cfg/proxy_fixture.h"

namespace {

// The least text a tcp-proxy accepts without a message. It ends in a newline so that a row's own
// text can be added straight after it.
const std::string kTcp = "listen-on { non-transparent [127.0.0.1] port 8080; }\nsession-acl a { accept; }\n";
// A UDP proxy needs more than a TCP one: without udpserver it reports the section as required, and
// an empty udpserver is refused for want of max-sessions.
const std::string kUdp = "listen-on { non-transparent [127.0.0.1] port 5300; }\nudpserver { max-sessions 10; }\n"
                         "session-acl a { accept; }\n";

// The two proxies share the first and last checks, and the UDP one puts its own between them,
// giving 2 errors against 3. texts() gives the messages without their codes, where reports() used
// further down includes them.
TEST_F(ProxyTest, EmptySectionsGiveTheFrameMessagesInOrder)
{
    read("tcp-proxy", "");
    EXPECT_EQ(texts(), (Lines{"Addresses to listen on must be specified", kSessionAcl}));
    EXPECT_EQ(errors, 2);
    read("udp-proxy", "");
    EXPECT_EQ(texts(), (Lines{"Addresses to listen on must be specified", "Section UDPSERVER required", kSessionAcl}));
    EXPECT_EQ(errors, 3);
}

TEST_F(ProxyTest, MinimalProxiesKeepTheFrameDefaults)
{
    // The checks in the loop hold for both proxies, so they concern what the frame supplies;
    // values that differ between the two are checked after it.
    for (const auto &[section, body] : {std::pair{"tcp-proxy", kTcp}, std::pair{"udp-proxy", kUdp}}) {
        read(section, body);
        // The defaults below count only if the text was accepted whole, so silence is checked
        // first.
        EXPECT_EQ(reports(), Lines{}) << section;
        EXPECT_EQ(u("phase.number"), 50u);
        EXPECT_STREQ(s("app-user.name"), "velkor");
        // These paths lead into blocks that neither text mentions. The rotate mode is compared
        // with decimal 640: it is held as the digits read, not as octal 0640, which would be 416.
        for (const auto &[path, value] : {std::pair{"cfg-resolution.max-addrs", 10u}, {"cfg-resolution.min-ttl", 10u},
                                         {"cfg-resolution.def-ttl", 60u}, {"cfg-resolution.max-ttl", 86400u},
                                         {"cfg-resolution.hosts-ttl", 86400u}, {"log-debug.level.value", 6u},
                                         {"log-stats.rotate.mode", 640u},
                                         {"stats-daily.top-servers.top", 20u}, {"monitoring.interval.seconds", 5u},
                                         {"doctype-identification.magic.scan-size", 4096u}})
            EXPECT_EQ(u(path), value) << section << " " << path;
        EXPECT_STREQ(s("cfg-resolution.pool-dir"), "/tmp");
        EXPECT_STREQ(s("log-debug.rotate.group"), "wheel");
        // The listening protocol is never read: the proxy's own.
        cfg_item *el = cfg_items(cfg_resolve(record, "listen-on.non-transparent"), instance);
        // The item is dereferenced on the next line, so a missing one has to end the test here.
        ASSERT_TRUE(el);
        // The section name is made a std::string because comparing two char pointers would compare
        // addresses. The record is taken from the item itself, which keeps the path short and
        // right for both proxies.
        EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(el), "proto"), el), std::string(section) == "tcp-proxy" ? 1u : 2u);
    }
    // The loop ended with the UDP proxy, so the TCP text is read again before its own values are
    // checked; u(), record and instance follow the last reading.
    read("tcp-proxy", kTcp);
    // 172800 seconds are 2 x 86400, two days.
    EXPECT_EQ(u("idle-timeout.seconds"), 172800u);
    EXPECT_EQ(u("server-conn.conn-timeout.seconds"), 75u);
    // The text has no tcpserver section, so this limit is a default. The check of init-children
    // 500 in the table further down relies on it.
    EXPECT_EQ(u("tcpserver.max-children.value"), 400u);
    cfg_section *acl = cfg_sections(cfg_resolve(record, "session-acl"), instance);
    ASSERT_TRUE(acl);
    // The ACL has an idle timeout of its own, which stays 0 when unset and does not take over the
    // proxy's 172800.
    EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(acl), "idle-timeout.seconds"), acl), 0u);
    read("udp-proxy", kUdp);
    // The pointer must be fetched again, as the old one belongs to the TCP reading.
    acl = cfg_sections(cfg_resolve(record, "session-acl"), instance);
    ASSERT_TRUE(acl);
    // For UDP the idle timeout lives in the ACL with a default of 60, since the proxy itself
    // refuses that item.
    for (const auto &[path, value] : {std::pair{"idle-timeout.seconds", 60u}, {"max-dgram-sz-in.bytes", 65535u},
                                     {"session.type", 1u}, {"session.bits", 24u}, {"source-port.mode", 1u}})
        EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(acl), path), acl), value) << path;
}

// Members a section refuses keep their records, marked not allowed.
TEST_F(ProxyTest, RefusedMembersAreNotAllowedHere)
{
    // Several rows come in pairs that show how narrow a refusal is: conn-timeout is refused in
    // client-conn but allowed in server-conn, and the http-proxy allows activity-report in
    // stats-daily but not in stats-weekly. A change to a shared block must therefore keep the
    // marks of each place it is used in.
    static const struct {
        const char *section, *member;
        bool refused;
    } marks[] = {
        {"tcp-proxy", "udpserver", true},        {"tcp-proxy", "tcpserver", false},
        {"udp-proxy", "tcpserver", true},        {"udp-proxy", "udpserver", false},
        {"udp-proxy", "idle-timeout", true},     {"tcp-proxy", "idle-timeout", false},
        {"tcp-proxy", "monitoring.aproxy-user", true}, {"tcp-proxy", "monitoring.data", true},
        {"tcp-proxy", "stats-daily.top-groups", true}, {"tcp-proxy", "stats-monthly.top-users", false},
        {"tcp-proxy", "session-acl.auth", true}, {"tcp-proxy", "session-acl.user", false},
        {"udp-proxy", "session-acl.server", true}, {"udp-proxy", "session-acl.idle-timeout-peer", false},
        {"tcp-proxy", "client-conn.conn-timeout", true}, {"tcp-proxy", "server-conn.conn-timeout", false},
        {"dns-proxy", "tcpserver", true},        {"dns-proxy", "udpserver", true},
        {"dns-proxy", "source-address", true},   {"ftp-proxy", "udpserver", true},
        {"ftp-proxy", "tcpserver", false},       {"gk-proxy", "tcpserver", true},
        {"gk-proxy", "udpserver", false},        {"h323-proxy", "udpserver", true},
        {"h323-proxy", "source-address", true},  {"http-proxy", "udpserver", true},
        {"http-proxy", "source-address", false}, {"icap-server", "udpserver", true},
        {"icap-server", "source-address", true}, {"http-proxy", "stats-weekly.activity-report", true},
        {"http-proxy", "stats-daily.activity-report", false}, {"dns-proxy", "monitoring.user", true},
    };
    for (const auto &m : marks) {
        // The path is built from the root, for example system.tcp-proxy.monitoring.data.
        const cdf_node *r = rec((std::string("system.") + m.section + "." + m.member).c_str());
        // A missing record is a different failure from a refused one: a word without a record is
        // unknown, while a refused member is known and marked.
        ASSERT_TRUE(r) << m.section << "." << m.member;
        EXPECT_EQ(cfg_interp_excluded(r), m.refused) << m.section << "." << m.member;
    }
    // The same refusals seen from the text. Code 519 means known but not allowed here, 518 means
    // no such name, and 559 a second use of an item that may stand once. The last row also shows
    // that case is ignored in names, since PHASE and phase count as the same item.
    static const struct {
        const char *section, *body, *report;
    } uses[] = {
        {"tcp-proxy", "udpserver { }", "CFGR-519-E Section 'udpserver' is not allowed in this section"},
        {"udp-proxy", "tcpserver { }", "CFGR-519-E Section 'tcpserver' is not allowed in this section"},
        {"udp-proxy", "idle-timeout 5;", "CFGR-519-E Item 'idle-timeout' is not allowed in this section"},
        {"tcp-proxy", "stats-daily { activity-report { } }", "CFGR-519-E Section 'activity-report' is not allowed in this section"},
        {"tcp-proxy", "client-conn { conn-timeout 5; }", "CFGR-519-E Item 'conn-timeout' is not allowed in this section"},
        {"tcp-proxy", "sysctl { }", "CFGR-518-E Word 'sysctl' is not a SECTION/ITEM name"},
        {"tcp-proxy", "PHASE 20; phase 30;", "CFGR-559-E Nonrepeatable item 'phase' redefinition"},
    };
    for (const auto &c : uses) {
        read(c.section, std::string(c.section) == "tcp-proxy" ? kTcp + c.body : kUdp + c.body);
        // Comparing with a list of one also proves that the refused member causes no further
        // messages.
        EXPECT_EQ(reports(), Lines{c.report}) << c.section << ": " << c.body;
    }
}

// Checks of the blocks and of the proxies' own items, each in a valid proxy.
TEST_F(ProxyTest, ItemBlockAndAclChecks)
{
    // Several rows lean on defaults. init-children 500 fails against the default max-children of
    // 400. conn-rate 40 is refused but 50 passes, so the default rate per address lies above 40
    // and not above 50; conn-rate 0 is exempt from the comparison. The order of messages is that
    // of the checks, not of the text: with min-start-rate 0 written before kill-rate 0, the
    // kill-rate message still comes first.
    static const struct {
        const char *section, *body;
        Lines reports;
        int errors;
    } rows[] = {
        {"tcp-proxy", "tcpserver { }", {}, 0},
        {"tcp-proxy", "tcpserver { init-children 500; }", {"TCPS-500-C INIT-CHILDREN must be within 0 < INIT-CHILDREN <= MAX-CHILDREN"}, 1},
        {"tcp-proxy", "tcpserver { conn-rate 40; }", {"TCPS-541-C CONN-RATE-PER-IP must not be greater than CONN-RATE"}, 1},
        {"tcp-proxy", "tcpserver { conn-rate 0; }", {}, 0},
        {"tcp-proxy", "tcpserver { conn-rate 50; }", {}, 0},
        {"tcp-proxy", "tcpserver { conn-rate-per-ip 68; }", {"TCPS-541-C CONN-RATE-PER-IP must not be greater than CONN-RATE"}, 1},
        {"tcp-proxy", "tcpserver { listener no; max-children-per-ip 10; }", {"TCPS-550-C MAX-CHILDREN-PER-IP is allowed only in LISTENER mode"}, 1},
        {"tcp-proxy", "tcpserver { listener no; conn-rate-table size 10; }", {"TCPS-540-C Connection rate limitation is allowed only in LISTENER mode"}, 1},
        {"tcp-proxy", "tcpserver { max-children 100; }", {"TCPS-551-C MAX-CHILDREN-PER-IP must not be greater than MAX-CHILDREN"}, 1},
        {"tcp-proxy", "tcpserver { min-idle 10; }", {"TCPS-501-C Idle-values must be within 0 < MIN-IDLE < MAX-IDLE <= MAX-CHILDREN"}, 1},
        {"tcp-proxy", "tcpserver { min-start-rate 0; kill-rate 0; }", {"TCPS-503-C KILL-RATE must be positive", "TCPS-502-C MIN-START-RATE must be within 0 < MIN-START-RATE <= MAX-START-RATE"}, 2},
        {"udp-proxy", "udpserver { } session-acl a { accept; }", {"CFGR-500-E Maximum number of sessions must be specified"}, 1},
        {"tcp-proxy", "tag web-1.example; tag a_b;", {"CFGR-500-E Tag must contain letters, digits, hyphens and dots, only"}, 1},
        {"tcp-proxy", "source-address addr4 [::1];", {"VELK-515-E Address [::1]: invalid address family", "CFGR-500-E Address family must respect the element's address family."}, 1},
        {"tcp-proxy", "source-address client addr4 [192.0.2.1] addr6 [::1] cluster [192.0.2.7];", {}, 0},
        {"tcp-proxy", "doctype-identification { order for upload { content-type, extension, magic, magic }; }", {"MIME-501-W Only 3 methods can be specified"}, 0},
        {"tcp-proxy", "auth radius r1;", {"CFGR-500-E Only out-of-band authentication is supported in this proxy"}, 1},
        {"udp-proxy", "auth oob o1 required;", {}, 0},
        {"tcp-proxy", "listen-on { non-transparent [127.0.0.1] port 5 proto udp; }", {"CFGR-550-E Section 'listen-on' redefinition", "CFGR-511-E ';' expected"}, 2},
        {"tcp-proxy", "listen-on { transparent [0.0.0.0] port 80 to 79; }", {"CFGR-550-E Section 'listen-on' redefinition", "CFGR-500-E Port upper bound must be higher than lower one"}, 2},
        {"tcp-proxy", "log-debug { facility 8; file \"x\"; rotate count 3; }", {"CFGR-500-E Maximal facility number is 7", "CFGR-500-E Use either size criterion or defined periodicity", "CFGR-500-E FACILITY and FILE are mutually exclusive"}, 3},
        {"tcp-proxy", "session-acl d { deny; idle-timeout 5; source-address client; plug-to [192.0.2.1]:80; client-altq q; }",
         {"CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive", "CFGR-500-E DENY and SOURCE-ADDRESS are mutually exclusive", "CFGR-500-E DENY and PLUG-TO are mutually exclusive"}, 3},
        {"tcp-proxy", "session-acl c { accept; server-cert-match subject x; server-cert-match issuer y; }", {"CFGR-500-E SSL/TLS required on connection in order to match server certificates"}, 1},
        {"tcp-proxy", "session-acl c { accept; time-spec-less; }", {"CFGR-518-E Word 'time-spec-less' is not a SECTION/ITEM name"}, 1},
        {"tcp-proxy", "session-acl c { accept; time mon; time-period-set { time-spec w { hours 0800 0000; } } }", {"CFGR-500-E Upper bound must nost be 0000 (use 2400)", "CFGR-500-E TIME and TIME-PERIOD-SET are mutually exclusive"}, 2},
        {"tcp-proxy", "session-acl c { accept; from /gw.*/; }", {"VELK-510-W Regexps not allowed in FROM item"}, 0},
        {"tcp-proxy", "session-acl c { accept; ip-tos-to-client { fixed 3; other; } ip-tos-to-server { received; other; } }", {"CFGR-500-E Only one of FIXED, RECEIVED, and OTHER may be specified"}, 1},
        {"tcp-proxy", "ssl-session-cache { capacity 10 10; } server-conn { conn-timeout 0; }", {"CFGR-500-E Item DIR (session cache directory) must be set", "CFGR-500-E Timeout must not be set to zero"}, 2},
        {"udp-proxy", "session-acl s { accept; source-port 1000; source-address addr4 [192.0.2.1]; }", {"CFGR-500-E SOURCE-PORT can be used with SOURCE-ADDRESS CLIENT only"}, 1},
        {"udp-proxy", "session-acl s { accept; source-port client; source-address client; session broadcast 33; }", {"CFGR-500-E Number of bits must be at most 32"}, 1},
        {"udp-proxy", "session-acl s { accept; session normal; user none; user name { a } group { g }; }", {}, 0},
    };
    // Errors are counted apart from messages because the two differ. The CFGR and TCPS messages
    // count, while warnings and the VELK detail do not: an IPv6 address after addr4 gives two
    // messages but 1 error.
    for (const auto &r : rows) {
        // The row's text is added to a valid proxy, so whatever is reported comes from the row.
        // Rows that write listen-on again therefore expect the redefinition message first,
        // followed by the fault inside the second block, which is still read.
        std::string base = std::string(r.section) == "tcp-proxy" ? kTcp : kUdp;
        // rfind with position 0 can match only at the start, so this asks whether the body begins
        // with udpserver. Such a row brings its own udpserver and session ACL; on top of kUdp they
        // would be reported as defined twice.
        if (std::string(r.body).rfind("udpserver", 0) == 0)
            base = "listen-on { non-transparent [127.0.0.1] port 5300; }\n";
        read(r.section, base + r.body);
        EXPECT_EQ(reports(), r.reports) << r.section << ": " << r.body;
        EXPECT_EQ(errors, r.errors) << r.section << ": " << r.body;
    }
}

using ProxyDeathTest = ProxyTest;

// A list an initialiser cannot make ends the program, naming the initialiser.
TEST_F(ProxyDeathTest, AFailedListInAnInitialiserNamesIt)
{
    for (const char *section : {"tcp-proxy", "udp-proxy"}) {
        std::string path = std::string("system.") + section + ".source-address.cluster";
        // The cast is needed because the test changes the default held in the schema itself.
        cdf_node *cluster = const_cast<cdf_node *>(rec(path.c_str()));
        ASSERT_TRUE(cluster) << path;
        // This builds the name the message must contain, for example ini_tcp_proxy_source_address.
        std::string ini = std::string("ini_") + (section[0] == 't' ? "tcp" : "udp") + "_proxy_source_address";
        // The statement runs in a child process, so the changed default does not reach the parent
        // or later tests. The log has to go to stderr, because that is the output the pattern is
        // matched against. The text read is empty: the initialiser runs for a source-address
        // nobody wrote. In the pattern the doubled backslashes make the parentheses and the plus
        // sign literal.
        EXPECT_DEATH(
            {
                log_to_stderr();
                cluster->defval[0] = ATOM_STAR;  // a simple list that holds "any": refused
                read(section, "");
            },
            "VELK-002-X .*" + ini + "\\(\\): Assertion failed 'base->p_cluster = makelist\\(TYPE_HOST, LIST_SIMPLE\\+LIST_ANY, 0\\)'");
    }
}

} // namespace
