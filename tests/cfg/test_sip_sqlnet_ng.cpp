// The SIP, SQL*Net and unified proxies as the interpreter reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>

#include "cfg/access.h"
#include "cfg/schema/tables.h"
#include "runtime/lists.h"
#include "tests/cfg/mail_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The messages are compared as a whole list, so their order and the absence of further ones are
// checked too. Then a readable section is searched for defaults.
TEST_F(ProxySchema, SipProxy)
{
    body("sip-proxy", "listen-on { transparent address [0.0.0.0]; }");
    EXPECT_EQ(said(), (Strings{"CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some "
                               "SYSTEM.ACL.SERVICES)",
                               "CFGR-500-E At least one REQUEST-ACL must be specified",
                               "CFGR-500-E SIP Registration Yellow Pages File name must be specified",
                               "CFGR-500-E Sessions table size must be specified",
                               "CFGR-500-E Sockets table size must be specified"}));

    // Each row gives the path of a section, its body, the messages in order and the number of
    // errors. In the first row a table size of 0 is reported as zero and not as missing, and the
    // faults of single entries come before those about entries that are absent from the section.
    const said_case cases[] = {
        {"sip-proxy", "tcpserver { } sessions-table-size 0; sockets-table-size 1; stats-daily { top-clients 3; }",
         {"CFGR-519-E Section 'tcpserver' is not allowed in this section", "CFGR-500-E Number of sessions must not be zero",
          "CFGR-519-E Item 'top-clients' is not allowed in this section",
          "CFGR-500-E Addresses to listen on must be specified",
          "CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)",
          "CFGR-500-E At least one REQUEST-ACL must be specified",
          "CFGR-500-E SIP Registration Yellow Pages File name must be specified"},
         7},
        {"sip-proxy.data-conn", "recv-timeout 0; recv-bufsize 100;", {"CFGR-500-E Timeout must not be set to zero"}, 1},
        {"sip-proxy.listen-on", "", {"CFGR-500-E At least one address to listen on must be specified"}, 1},
        {"sip-proxy.stats-monthly", "top-callers 5; top-receivers; activity-report { }",
         {"CFGR-519-E Section 'activity-report' is not allowed in this section"}, 1},
        {"sip-proxy.session-acl", "accept; hide both; reject-gracefully now;", {"CFGR-511-E ';' expected"}, 1},
        {"sip-proxy.session-acl", "accept; auth none; plug-to [192.0.2.1]:5060;",
         {"CFGR-519-E Item 'auth' is not allowed in this section"}, 1},
        {"sip-proxy.request-acl", "accept; session-acl { s1 }; user none; request-method { INVITE, REGISTER }; server *;",
         {"CFGR-519-E Item 'server' is not allowed in this section"}, 1},
        {"sip-proxy.request-acl", "accept; request-uri;", {"CFGR-540-E Value must be present for 'request-uri.val'"}, 1},
        {"sip-proxy",
         "keepalive; listen-on { transparent address [0.0.0.0]; } map-file \"/data/sip.map\"; session-acl s { accept; }"
         " request-acl r { accept; } sessions-table-size 300; sockets-table-size 900;",
         {"CFGR-540-E Value must be present for 'keepalive.peer'"}, 1},
    };
    for (const said_case &c : cases)
        expect_said(c);

    // This body still lacks mandatory entries such as the session and request ACLs. Its messages
    // are not looked at, since only the values read from the section matter here.
    cfg_section *s = body("sip-proxy", "listen-on { transparent address [0.0.0.0]; non-transparent address [::1] proto udp; }"
                                       " keepalive [192.0.2.9];");
    EXPECT_EQ(number("sip-proxy", s, "idle-timeout.seconds"), 60u);
    EXPECT_EQ(number("sip-proxy", s, "queue-size.value"), 4u);
    EXPECT_STREQ(text("sip-proxy", s, "hash-salt.text"), "");
    EXPECT_EQ(number("sip-proxy", s, "timeouts.timer-C.seconds"), 180u);
    EXPECT_EQ(number("sip-proxy", s, "timeouts.timer-DJ.seconds"), 32u);
    EXPECT_EQ(number("sip-proxy", s, "ctrl-conn.recv-timeout.seconds"), 120u);
    const cdf_node *keepalive = at("sip-proxy.keepalive");
    // The keepalive entry names just the peer, so the period of 20 is a default. An argument is
    // looked up in two steps: the item is resolved in the schema and its first element taken from
    // the section, then the argument is resolved in the item and read from that element.
    EXPECT_EQ(cfg_uint(cfg_resolve(keepalive, "period"), cfg_items(cfg_resolve(at("sip-proxy"), "keepalive"), s)), 20u);
    cfg_section *l = static_cast<cfg_section *>(cfg_at(cfg_resolve(at("sip-proxy"), "listen-on"), s));
    // The first socket leaves proto unwritten and reads 0; the second says udp and reads 2.
    const struct {
        const char *kind;
        unsigned proto;
    } sockets[] = {{"transparent", 0}, {"non-transparent", 2}};
    for (const auto &k : sockets) {
        const cdf_node *item = at(std::string("sip-proxy.listen-on.") + k.kind);
        cfg_item *el = cfg_items(cfg_resolve(at("sip-proxy.listen-on"), k.kind), l);
        // Without an element the reads below would have nothing to work on, so the test ends here
        // and names the kind of socket.
        ASSERT_TRUE(el) << k.kind;
        // Neither socket writes a port, so both must show the default.
        EXPECT_EQ(cfg_uint(cfg_resolve(item, "port"), el), 5060u) << k.kind;
        EXPECT_EQ(cfg_uint(cfg_resolve(item, "proto"), el), k.proto) << k.kind;
    }
}

TEST_F(ProxySchema, SqlnetProxy)
{
    // The two strings lie on either side of the limit: 256 characters pass without a message and
    // 257 are refused.
    const std::string charset256(256, 'x'), charset257(257, 'x');
    // The port and address rows also show that one fault does not hide the next: an on-off value
    // of 2, a port of 0 and two missing ACLs are reported together as four errors. By contrast,
    // deny with auth gives one message.
    const said_case cases[] = {
        {"sqlnet-proxy", "listen-on { non-transparent address db.example.org; }",
         {"CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)",
          "CFGR-500-E At least one SERVICE-ACL must be specified"},
         2},
        {"sqlnet-proxy", "check-reserved-bits 2; listen-on { non-transparent address [10.0.0.1] port 0; }",
         {"CFGR-542-E Value (2) is larger than maximum (1) of type 'on-off' for 'check-reserved-bits.val'",
          "CFGR-500-E Port number must be positive",
          "CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)",
          "CFGR-500-E At least one SERVICE-ACL must be specified"},
         4},
        {"sqlnet-proxy", "check-reserved-bits 0; connect-string-charset \"" + charset256 + "\"; session-acl s { accept; }"
                         " service-acl a { accept; } listen-on { transparent address [0.0.0.0]; }",
         {}, 0},
        {"sqlnet-proxy", "connect-string-charset \"" + charset257 + "\"; session-acl s { accept; } service-acl a { accept; }"
                         " listen-on { transparent address [0.0.0.0]; }",
         {"SQLP-550-C CN string charset must be at most 256 chars long"}, 1},
        {"sqlnet-proxy.session-acl", "accept; auth passwd \"/etc/pw\"; redirections 3; server *;",
         {"CFGR-519-E Item 'server' is not allowed in this section",
          "CFGR-500-E Only out-of-band authentication is supported in this proxy"},
         2},
        {"sqlnet-proxy.session-acl", "deny; auth oob o1; doctype-ident-order for download magic;",
         {"CFGR-500-E DENY and AUTH are mutually exclusive"}, 1},
        {"sqlnet-proxy.service-acl", "accept; protocol-version 1; rule r; to non-transparent *;",
         {"CFGR-518-E Word 'protocol-version' is not a SECTION/ITEM name",
          "CFGR-519-E Item 'to' is not allowed in this section"},
         2},
        {"sqlnet-proxy.server-conn", "send-timeout 0; recv-bufsize 100;", {"CFGR-500-E Timeout must not be set to zero"}, 1},
    };
    for (const said_case &c : cases)
        expect_said(c);

    // Only a1 and a3 use db-user. The ACL a2 between them must stay out of the messages, which
    // shows that each ACL is judged by itself.
    const std::string acls = " session-acl s { accept; } service-acl a1 { accept; db-user scott; }"
                             " service-acl a2 { accept; } service-acl a3 { accept; db-user { sys, system }; }"
                             " listen-on { transparent address [0.0.0.0]; }";
    body("sqlnet-proxy", "protocol-version { !301, 300 };" + acls);
    Strings got = said();
    // The first 11 characters are the code and the space after it; what stands between them and
    // "Misused" is dropped. The loop works on references, so the list itself is changed. A message
    // with this code but without that word would make substr throw, and the test would fail.
    for (auto &m : got)  // without the position
        if (m.compare(0, 10, "SQLP-590-C") == 0)
            m = m.substr(0, 11) + m.substr(m.find("Misused"));
    EXPECT_EQ(got, (Strings{"SQLP-590-C Misused DB-USER in ACL 'a1'", "SQLP-590-C Misused DB-USER in ACL 'a3'",
                            "SQLP-500-C Cannot use DB-USER for unknown protocol versions"}));
    // Three messages are expected but a single error: the two lines naming ACLs and the closing
    // one belong to one failed rule.
    EXPECT_EQ(errors, 1);
    // An empty version list lifts the restriction, so the same ACLs with db-user pass without a
    // message.
    body("sqlnet-proxy", "protocol-version { };" + acls);
    EXPECT_EQ(said(), Strings{});

    cfg_section *s = body("sqlnet-proxy", "listen-on { transparent address [0.0.0.0]; }");
    EXPECT_EQ(number("sqlnet-proxy", s, "init-timeout.seconds"), 10u);
    EXPECT_EQ(number("sqlnet-proxy", s, "check-reserved-bits.val"), 1u);
    EXPECT_STREQ(text("sqlnet-proxy", s, "connect-string-charset.chars"), ".@:-/\\");
    // An entry that was not written still yields a list value, of type dum_list, and not a list of
    // some default versions.
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(at("sqlnet-proxy"), "protocol-version.list"), s)), dum_list);
    // A socket sits two levels down, so the listen-on section is fetched first and then serves as
    // the base for finding the transparent item.
    cfg_section *l = static_cast<cfg_section *>(cfg_at(cfg_resolve(at("sqlnet-proxy"), "listen-on"), s));
    EXPECT_EQ(cfg_uint(cfg_resolve(at("sqlnet-proxy.listen-on.transparent"), "port"),
                       cfg_items(cfg_resolve(at("sqlnet-proxy.listen-on"), "transparent"), l)),
              1521u);
    // From here s points to an ACL section read on its own, so the paths given to number start at
    // that section and no longer at the proxy.
    s = body("sqlnet-proxy.service-acl", "accept;");
    EXPECT_EQ(number("sqlnet-proxy.service-acl", s, "default-port.value"), 1521u);
    s = body("sqlnet-proxy.session-acl", "accept; redirections 3;");
    // The lone number in "redirections 3" goes to hops, while mode, which was left out, reads 0.
    EXPECT_EQ(number("sqlnet-proxy.session-acl", s, "redirections.mode"), 0u);
    EXPECT_EQ(number("sqlnet-proxy.session-acl", s, "redirections.hops"), 3u);
    // No auth entry was written at all, and its mode can still be read, as 0.
    EXPECT_EQ(number("sqlnet-proxy.session-acl", s, "auth.mode"), 0u);
}

// Shared with the raw JSON test below, so that both expect the same wording.
const char *const raw_bad = "CFGR-500-E Invalid JSON in RAW.";
const char *const path_empty = "CFGR-500-E PATH must not be empty.";

TEST_F(ProxySchema, UnifiedProxy)
{
    // The log sections share the word level but accept different values: debug passes in log-stats
    // and is refused in log-audit, where error passes, and log-debug takes full. For jval, leaving
    // out the path gives two messages, one for the missing value and one for the empty path, while
    // writing empty braces gives only the second.
    const said_case cases[] = {
        {"proxy-ng", "listen-on { }", {}, 0},
        {"proxy-ng", "monitoring { } phase 3; idle-timeout 5;",
         {"CFGR-519-E Section 'monitoring' is not allowed in this section",
          "CFGR-519-E Item 'idle-timeout' is not allowed in this section",
          "CFGR-500-E Addresses to listen on must be specified"},
         3},
        {"proxy-ng.log-stats", "level trace;",
         {"CFGR-500-E Only values NORMAL (log top-level protocol only) and DEBUG (log all protocols) are allowed."}, 1},
        {"proxy-ng.log-stats", "level debug; file \"/var/log/ng\" usec;", {}, 0},
        {"proxy-ng.log-audit", "level debug; mem-file x;",
         {"CFGR-519-E Item 'mem-file' is not allowed in this section",
          "CFGR-500-E Only values NORMAL (all audit messages) and ERROR (security violations attempts only) are allowed."},
         2},
        {"proxy-ng.log-audit", "level error; rotate count 3;",
         {"CFGR-500-E Use either size criterion or defined periodicity", "CFGR-500-E Cannot use ROTATE without FILE"}, 2},
        {"proxy-ng.log-debug", "level full;", {}, 0},
        {"proxy-ng", "jval null; listen-on { }",
         {"CFGR-540-E Value must be present for 'jval.path'", path_empty}, 2},
        {"proxy-ng", "jval null { }; jval uint { a, b } 5; jval str { a } \"x\"; listen-on { }", {path_empty}, 1},
        {"proxy-ng.session-acl", "deny; accept; protocol http-proxy; hand-off yes;",
         {"CFGR-500-E Only one of ACCEPT, DENY is allowed."}, 1},
        {"proxy-ng.session-acl", "continue; set-flag { a, b }; hand-off;",
         {"CFGR-540-E Value must be present for 'hand-off.val'"}, 1},
        {"proxy-ng.http-proxy.request-acl", "accept; protocol tcp-proxy; plug-to [192.0.2.1]:80; resp-status 200;",
         {"CFGR-519-E Item 'protocol' is not allowed in this section",
          "CFGR-518-E Word 'resp-status' is not a SECTION/ITEM name"},
         2},
        {"proxy-ng.http-proxy.doc-acl", "accept; resp-status { 200, 204 }; plug-to [192.0.2.1]:80;",
         {"CFGR-519-E Item 'plug-to' is not allowed in this section"}, 1},
    };
    for (const said_case &c : cases)
        expect_said(c);

    // This socket has its address directly after the keyword, without the word address that the
    // SIP and SQL*Net sockets use.
    cfg_section *s = body("proxy-ng", "listen-on { non-transparent [127.0.0.1] port 8080 listen-socket-id web; }");
    EXPECT_EQ(said(), Strings{});
    const cdf_node *socket = at("proxy-ng.listen-on.non-transparent");
    // The call nests the lookups: the inner one finds the listen-on section in the proxy, the
    // outer one takes the first non-transparent item in it.
    cfg_item *el = cfg_items(cfg_resolve(at("proxy-ng.listen-on"),
                                         "non-transparent"),
                             cfg_at(cfg_resolve(at("proxy-ng"), "listen-on"), s));
    ASSERT_TRUE(el);
    // The version was not written and reads 0, whereas the port and the socket id below come from
    // the body.
    EXPECT_EQ(cfg_uint(cfg_resolve(socket, "version"), el), 0u);
    EXPECT_EQ(cfg_uint(cfg_resolve(socket, "port"), el), 8080u);
    EXPECT_STREQ(cfg_str(cfg_resolve(socket, "listen-socket-id"), el), "web");
    // None of the sections read from here on appears in the body, so these values show that
    // defaults are reachable through sections that were never written.
    EXPECT_EQ(number("proxy-ng", s, "resolver-ng.refresh-time.val"), 300000u);
    EXPECT_EQ(number("proxy-ng", s, "resolver-ng.cache-size.val"), 10000u);
    EXPECT_EQ(number("proxy-ng", s, "tcpserver.max-sessions.value"), 1500u);
    EXPECT_EQ(number("proxy-ng", s, "log-stats.facility.value"), 6u);
    EXPECT_EQ(number("proxy-ng", s, "log-audit.facility.value"), 5u);
    EXPECT_EQ(number("proxy-ng", s, "log-debug.enabled.val"), 1u);
}

// The raw JSON text of a value is one JSON value, judged whole.
TEST_F(ProxySchema, RawJsonValues)
{
    // The text is unescaped twice, first by C++ and then as a quoted configuration string. Three
    // backslashes and a quote in the source become a backslash and a quote in the configuration
    // and a bare quote in the JSON; four backslashes before u00e9 leave one, which makes a JSON
    // escape.
    const struct {
        const char *raw;
        bool valid;
    } rows[] = {
        {"{\\\"a\\\": [1, -2.5e3, true, false, null, \\\"\\\\u00e9\\\\n\\\"]}", true},
        {"  42 ", true},
        {"\\\"text\\\"", true},
        {"[]", true},
        {"{}", true},
        {"", false},
        {"{\\\"a\\\": 1,}", false},
        {"[1 2]", false},
        {"01", false},
        {"1.", false},
        {"tru", false},
        {"\\\"\\\\x\\\"", false},
        {"{\\\"a\\\" 1}", false},
        {"[1] [2]", false},
        {"{'a': 1}", false},
    };
    for (const auto &r : rows) {
        body("proxy-ng.session-acl", std::string("accept; jval raw \"") + r.raw + "\";");
        // An invalid text must give exactly one message, however many faults it holds, and nothing
        // else about the ACL.
        EXPECT_EQ(said(), r.valid ? Strings{} : Strings{raw_bad}) << r.raw;
    }
    // Nesting deeper than any configuration needs is refused, not followed down the stack.
    body("proxy-ng.session-acl", "accept; jval raw \"" + std::string(300, '[') + std::string(300, ']') + "\";");
    // The 300 opening and 300 closing brackets balance, so the grammar alone would accept them and
    // only the depth can be the reason for refusal. The exact limit is not fixed here, just that
    // 300 lies beyond it.
    EXPECT_EQ(said(), Strings{raw_bad});
}

} // namespace

namespace {

// Counts r and everything below it. The siblings of r itself are not followed, so the caller has
// to pass each root. The sums are added to what the pointers already hold, which lets several
// trees share one total.
void count_kinds(const cdf_node *r, std::map<int, size_t> *kinds, size_t *total)
{
    ++*total;
    // A kind met for the first time is created by the map with a count of 0 before it is raised.
    ++(*kinds)[r->type];
    // Siblings are walked in a loop and only the descent to a son recurses, so the stack grows
    // with the depth of the schema and not with the length of a list.
    for (const cdf_node *c = r->son; c; c = c->next)
        count_kinds(c, kinds, total);
}

// The installed schema, counted by kind of record: what the program installs at start.
TEST_F(ProxySchema, InstalledRecordsAreCounted)
{
    std::map<int, size_t> kinds;
    size_t total = 0;
    for (const cdf_node *root : {schema_cml_root(), schema_proto_root(), schema_enum_root()})
        count_kinds(root, &kinds, &total);
    // The roots count as records too. The equality holds only if every counted record is reached
    // exactly once: one left unlinked would make the total too small, one linked under two parents
    // too large.
    EXPECT_EQ(total, cdf_schema_records.count);
    // Five kinds are printed, and a kind that does not occur prints as 0. Records of other kinds
    // would be in the total but not in this breakdown.
    std::cout << total << " schema records installed: " << kinds[cdf_sect] << " sections, " << kinds[cdf_item]
              << " items, " << kinds[cdf_elem] << " arguments, " << kinds[cdf_case] << " constraints, "
              << kinds[cdf_enum] << " enumeration records\n";
    // Puts the total into the test report as a property, next to the printed line.
    RecordProperty("records", static_cast<int>(total));
    for (const char *proxy : {"imap4-proxy", "pop3-proxy", "smtp-proxy", "sip-proxy", "sqlnet-proxy", "proxy-ng"})
        EXPECT_TRUE(at(proxy)) << proxy;
}

} // namespace
