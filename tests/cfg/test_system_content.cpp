// The adaptive firewall, the content filters, the SSL parameters and the authentication
// services verified through the facade: a valid system and one-line changes of it.
#include "tests/cfg/verify_fixture.h"

namespace {

using verify_fixture::messages;
using verify_fixture::Strings;
using Content = verify_fixture::Verify;

// One valid system that the tests alter by replacing text, so spacing, line ends and order belong
// to the contract. For example, "action block; " also occurs inside "new-action block; " further
// down, and the row that removes it means the one in add-rule. The sections refer to each other by
// name (tls2 to fc1, fc1 to key and cert, ap1, o1 and n1 to dir1), so renaming one breaks others.
// The ldap-client-auth entry is two adjacent literals that join into one line.
const std::vector<std::string> base_lines = {
    "  hostname gw;",
    "  domain example.org;",
    "  shared-file services { path \"services\"; }",
    "  shared-file key { path \"key.pem\"; }",
    "  shared-file cert { path \"cert.pem\"; }",
    "  shared-file rules { path \"local.rules\"; }",
    "  interface lan { dev em0; ipv4 [192.168.1.1/24]; }",
    "  interface wan { dev em1; ipv4 [198.51.100.2/24]; }",
    "  use-services services;",
    "  use-resolver r1;",
    "  resolver r1 { server ns [192.0.2.53]; }",
    "  crontab { }",
    "  packet-filter { altq a1 { on lan; scheduler cbq; bandwidth 1000; queue q1; } }",
    "  pf-queue q1 { bandwidth abs 600; cbq { default; } }",
    "  adaptive-firewall {",
    "    ids-agent {",
    "      iface wan;",
    "      rotate-log size 1024;",
    "      rules {",
    "        include-rules rules;",
    "        enable-rules { 2000001 };",
    "        add-rule r1 { action block; options \"sid:1500001;\"; src { [10.0.0.0/8] } { 1024-65535 }; }",
    "        rule-rate-filter f1 { sid 2000001; track-by src; count 5; seconds 60; new-action block; timeout 300; }",
    "        global-threshold t1 { type limit; track-by src; count 1; seconds 60; }",
    "        rule-suppress s1 { sid 2000002; direction src; address { [192.168.1.10] }; }",
    "        global-suppress s2 { address { [192.168.1.11] }; }",
    "      }",
    "      blocking { alerts yes; }",
    "      engine { log-level info; }",
    "    }",
    "    watchdog w1 { id \"sshd\"; file \"/var/log/auth.log\"; pattern /Failed password from ([0-9.]+)/; threshold 5 60; }",
    "    honeypot { non-transparent address [198.51.100.3] port 23; record-lifetime 3600; }",
    "    auto-blocking { refresh every period 5; cleanup-time 0400; }",
    "    address-groups { home-net { [192.168.1.0/24] }; }",
    "    port-groups { ssh-ports { 22 }; }",
    "  }",
    "  antivirus av1 {",
    "    connection kav-net [127.0.0.1]:3310;",
    "    sock-opt { conn-timeout 10; }",
    "    altq q1;",
    "    kav-agent { threads-count 8; }",
    "  }",
    "  antivirus av2 { connection clamav-net [127.0.0.1]:3311; clamav-agent { custom-db-source none; } }",
    "  antispam as1 { connection [127.0.0.1]:783; }",
    "  html-filter h1 { script-tag-language deny { \"javascript\" }; replace-body-script-tags \"removed\"; script-end-hack; }",
    "  mail-filter m1 { stamp-limit 40; bad-mime-struct reject; invalid-header drop; long-body-lines fix pass fallback reject 2000; }",
    "  radius-client rad1 { nas \"gw\"; server [192.168.1.20] \"Rd-secret-never-shown\"; }",
    "  data-match d1 { max-size 1024; test html-replace-radius { \"user\", \"pass\" } \"map\" keep-not-found radius rad1 radius-delimiter \":\"; }",
    "  fake-cert fc1 { key key; auth-ca key cert; fail-ca key cert; purge 3; }",
    "  ssl-params tls1 { id key cert; auth-cert file cert; verify-peer enable; }",
    "  ssl-params tls2 { fake-cert fc1 pass; versions { TLSv1-2 }; }",
    "  ldap-client-auth dir1 { server { \"ldap://192.168.1.30\" }; bindinfo \"cn=gw\" \"Ld-secret-never-shown\"; "
    "users \"ou=people\"; groups \"ou=groups\"; }",
    "  aproxy ap1 { auth ldap dir1; }",
    "  oob-auth o1 { method external dir1; max-user 64; }",
    "  ntlm-auth n1 { domain \"corp.example.org\"; ad-controller [192.168.1.40]; interfaces { interface lan; } ldap dir1; }",
};

// Without arguments this gives the unchanged system; with a pair it gives the system with that one
// piece of text exchanged. An empty second text removes the piece.
std::string base_text(const std::string &from = "", const std::string &to = "")
{
    return verify_fixture::system_of(base_lines, from, to);
}

// The other tests draw their conclusions from this one: a fault after an edit can be blamed on the
// edit only while the unedited text has none. If this fails, look here first.
TEST_F(Content, TheBaseSystemVerifies)
{
    EXPECT_EQ(verify(base_text()), 0) << all();
    EXPECT_EQ(errors(), 0) << all();
}

// A row makes one edit and names the fault it must cause. The check asks whether that fault is
// present, not whether it is the only one; some of the edits are repeated in later tests that
// compare the full list.
TEST_F(Content, EachConstraintHasItsMessage)
{
    // Limits are tested just past the edge where there is one: 11 against a maximum of 10, and
    // zero where a positive number is needed. The agent rows change the connection and leave the
    // agent alone, so that kav-agent meets icap or clamav-net. Removing fail-ca is a fault because
    // tls2 uses fc1 with pass, which is why the message names tls2. The kerberos-auth row needs no
    // second edit, as n1 is already there.
    static const struct {
        const char *from, *to, *message;
    } rows[] = {
        // adaptive firewall and IDS agent
        {"threshold 5 60;", "threshold 11 60;", "Maximum COUNT value is 10."},
        {"id \"sshd\"; ", "", "Watchdog identification must be specified"},
        {"pattern /Failed password from ([0-9.]+)/; ", "", "At least one pattern must be specified"},
        {"include-rules rules;", "include-rules rules; modify-rules { } /a/ \"b\";", "SID list must not be empty"},
        {"port 23;", "port 0;", "Port number must be positive"},
        {"port 23;", "port 100 to 50;", "Port upper bound must be higher than lower one"},
        {"home-net { [192.168.1.0/24] };", "home-net { };", "IDS-AGENT requires non-empty ADDRESS-GROUPS.HOME-NET"},
        {"      iface wan;", "      iface wan; iface wan;", "Section IDS-AGENT uses device wan multiple times"},
        {"rotate-log size 1024;", "rotate-log;", "Use either size criterion or defined periodicity"},
        {"enable-rules { 2000001 };", "enable-rules { };", "SID list must not be empty"},
        {"      iface wan;\n", "", "At least one IFACE has to be specified"},
        {"action block; ", "", "ACTION must be specified"},
        {"options \"sid:1500001;\"; ", "", "OPTIONS must be specified"},
        {"track-by src; count 5;", "count 5;", "Item TRACK-BY required"},
        {"count 5; ", "", "Item COUNT required"},
        {"seconds 60; new-action", "new-action", "Item SECONDS required"},
        {"new-action block; ", "", "Item NEW-ACTION required"},
        {"timeout 300; ", "", "Item TIMEOUT required"},
        {"sid 2000001; track-by", "track-by", "At least one SID must be entered"},
        {"type limit; ", "", "Item TYPE required"},
        {"direction src; ", "", "Item ADDRESS requires item DIRECTION to be specified."},
        {"address { [192.168.1.10] }; ", "", "Item DIRECTION requires atleast one item ADDRESS to be specified."},
        {"global-suppress s2 { address { [192.168.1.11] }; }", "global-suppress s2 { }", "At least one address must be specified."},
        {"  packet-filter { altq a1 { on lan; scheduler cbq; bandwidth 1000; queue q1; } }\n", "", "Section SYSTEM.ADAPTIVE-FIREWALL requires section SYSTEM.PACKET-FILTER"},
        {"  crontab { }", "  crontab { }\n  update { adaptive-firewall { ids-agent { enabled no; } } }",
         "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.ENABLE-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled"},
        // antivirus, antispam, filters
        {"conn-timeout 10;", "conn-timeout 0;", "Timeout must not be set to zero"},
        {"connection kav-net [127.0.0.1]:3310;", "connection icap [127.0.0.1]:1344;",
         "ICAP Antivirus engine is not available as agent"},
        {"connection kav-net [127.0.0.1]:3310;", "connection clamav-net [127.0.0.1]:3310;",
         "KAV-AGENT are allowed only for KAV-NET antivirus"},
        {"connection clamav-net [127.0.0.1]:3311;", "connection kav-net [127.0.0.1]:3311;",
         "CLAMAV-AGENT are allowed only for CLAMAV-* antiviruses"},
        {"antispam as1 { connection [127.0.0.1]:783; }", "antispam as1 { }",
         "Connection parameters of SpamAssassin server must be defined"},
        {"bad-mime-struct reject;", "bad-mime-struct drop;", "DROP reaction is not allowed here"},
        {"fallback reject 2000;", "fallback drop 2000;", "DROP reaction is not allowed here"},
        {"keep-not-found radius", "keep-not-found replace-not-found \"x\" radius", ""},
        {"{ \"user\", \"pass\" }", "{ \"user\" }", "CONTROL must contain at least 2 items if HTML-REPLACE-RADIUS action is used."},
        // ssl
        {"ssl-params tls1 { id key cert;", "ssl-params tls1 { id key cert; fake-cert fc1 ignore;",
         "ID and FAKE-CERT are mutually exclusive"},
        {"fake-cert fc1 { key key; ", "fake-cert fc1 { ", "Private key used in faked certificates (KEY) must be set"},
        {"auth-ca key cert; ", "", "Trusted certification authority (AUTH-CA) must be set"},
        {"fail-ca key cert; ", "", "FAIL-CA must be defined if FAKE-CERT with PASS is used (in SSL-PARAMS 'tls2' section)"},
        // authentication
        {"aproxy ap1 { auth ldap dir1; }", "aproxy ap1 { }", "Authentication method must be set"},
        {"aproxy ap1 { auth ldap dir1; }", "aproxy ap1 { auth oob o1; }", "Out-of-band authentication cannot be used here"},
        {"nas \"gw\"; ", "", "Item NAS required"},
        {"server [192.168.1.20] \"Rd-secret-never-shown\"; ", "", "Item SERVER required"},
        {"server { \"ldap://192.168.1.30\" }; ", "", "Item server required"},
        {"\"Ld-secret-never-shown\";", "\"Ld-secret-never-shown\"; kerberos;", "Items BINDINFO a KERBEROS are mutually exclusive"},
        {"bindinfo \"cn=gw\" \"Ld-secret-never-shown\"; ", "", "Item BINDINFO or KERBEROS required"},
        {"groups \"ou=groups\"; ", "", "Pair of items USERS and GROUPS or item ACTIVE-DIRECTORY required"},
        {"groups \"ou=groups\";", "groups \"ou=groups\"; active-directory \"corp\";",
         "Item ACTIVE-DIRECTORY is mutually exclusive with USERS and GROUPS"},
        {"max-user 64;", "max-user 0;", "MAX-USER must be nonzero"},
        {"max-user 64;", "max-sessions 0;", "MAX-SESSIONS must be nonzero"},
        {"max-user 64;", "max-groups 0;", "MAX-GROUPS must be nonzero"},
        {"domain \"corp.example.org\"; ", "", "Active Directory domain name must be specified"},
        {"ad-controller [192.168.1.40]; ", "", "Active Directory controller address must be specified"},
        {"interfaces { interface lan; } ", "", "INTERFACES must be specified"},
        {"interfaces { interface lan; }", "interfaces { }", "NTLM-related communication must be limited by INTERFACE or NETWORK"},
        {"  crontab { }", "  crontab { }\n  kerberos-auth k1 { domain \"corp\"; ad-controller [192.168.1.40]; }",
         "NTLM-AUTH and KERBEROS-AUTH are mutually exclusive"},
    };
    for (const auto &r : rows) {
        // The row that combines keep-not-found with replace-not-found leaves its message empty,
        // and the long text is filled in here. Another row with an empty message would silently
        // expect this same text.
        std::string message =
            *r.message ? r.message : "Only one of elements KEEP-NOT-FOUND and REPLACE-NOT-FOUND may be specified";
        // The edited texts go into the output because the rows share one loop, and a failure could
        // not be traced to its row otherwise.
        EXPECT_EQ(verify(base_text(r.from, r.to)), -1) << r.from << " -> " << r.to;
        EXPECT_TRUE(has_fault(message)) << r.from << " -> " << r.to << "\n" << all();
    }
}

// Comparing the full list shows that the two demands are independent: a missing interface does not
// also bring the complaint about the home network, nor the other way round.
TEST_F(Content, IdsAgentNeedsInterfacesAndAHomeNetwork)
{
    verify(base_text("      iface wan;\n", ""));
    EXPECT_EQ(faults(), Strings{"CFGR-500-E At least one IFACE has to be specified"}) << all();
    // The table empties home-net, while this removes the address-groups section around it; both
    // must lead to the same message. The comparison also relies on each verification starting with
    // a fresh list, or the fault from the first call would still be in it.
    verify(base_text("    address-groups { home-net { [192.168.1.0/24] }; }\n", ""));
    EXPECT_EQ(faults(), Strings{"CFGR-500-E IDS-AGENT requires non-empty ADDRESS-GROUPS.HOME-NET"}) << all();
}

// A recommendation is reported at warning level and must not change the outcome, so the result
// stays 0 and the error count stays zero beside the warnings.
TEST_F(Content, KavAgentRecommendationsOnlyWarn)
{
    // Four threads bring KAVD-501-W, and adding eight scanners brings KAVD-500-W in front of it.
    // An empty agent section brings neither, so the advice concerns numbers that were written and
    // not the defaults.
    static const struct {
        const char *agent;
        Strings warnings;
    } rows[] = {
        {"kav-agent { threads-count 4; }", {"KAVD-501-W"}},
        {"kav-agent { threads-count 4; scanners-count 8; }", {"KAVD-500-W", "KAVD-501-W"}},
        {"kav-agent { }", {}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(verify(base_text("kav-agent { threads-count 8; }", r.agent)), 0) << r.agent << all();
        EXPECT_EQ(errors(), 0) << r.agent;
        Strings got;
        // Other parts of the system may warn as well, so just the KAVD lines are kept. Ten
        // characters cover the code with its level, as in KAVD-501-W, which leaves the wording
        // free to change.
        for (const auto &m : of_levels("W"))
            if (m.rfind("KAVD-", 0) == 0)
                got.push_back(m.substr(0, 10));
        EXPECT_EQ(got, r.warnings) << r.agent << all();
    }
}

TEST_F(Content, AnAntivirusWithoutConnectionIsJudgedAsClamavFile)
{
    // The protocol reads as clamav-file (0): a KAV agent is refused, a ClamAV agent accepted.
    verify(base_text("connection kav-net [127.0.0.1]:3310;", ""));
    // Only the connection is removed and the kav-agent section stays, so the agent is judged
    // against the protocol value that a missing connection yields. No separate complaint about the
    // missing connection is expected.
    EXPECT_EQ(faults(), Strings{"CFGR-500-E KAV-AGENT are allowed only for KAV-NET antivirus"}) << all();
    // The same removal in av2 leaves a clamav-agent, which fits that value, and the system
    // verifies. Together the two checks would notice a change of the default protocol.
    EXPECT_EQ(verify(base_text("connection clamav-net [127.0.0.1]:3311; ", "")), 0) << all();
}

// The table already makes this edit, but there a second fault would go unnoticed. Here half a pair
// must give exactly one message, although dir1 is also used by ap1, o1 and n1.
TEST_F(Content, LdapUsersWithoutGroups)
{
    verify(base_text("groups \"ou=groups\"; ", ""));
    EXPECT_EQ(faults(), Strings{"CFGR-500-E Pair of items USERS and GROUPS or item ACTIVE-DIRECTORY required"})
        << all();
}

// The clash must be reported once and by itself: fc1 is complete in the base system, so the added
// reference to it brings no fault of its own.
TEST_F(Content, SslParamsWithIdAndFakeCert)
{
    verify(base_text("ssl-params tls1 { id key cert;", "ssl-params tls1 { id key cert; fake-cert fc1 ignore;"));
    EXPECT_EQ(faults(), Strings{"CFGR-500-E ID and FAKE-CERT are mutually exclusive"}) << all();
}

// Warnings depend on how the parameters are used and not just on what they contain, so the first
// two steps add the same forwarder and change nothing but the name of its parameters.
TEST_F(Content, SslWarnings)
{
    // Parameters without peer verification towards a mail server.
    EXPECT_EQ(verify(base_text("  crontab { }", "  crontab { }\n  smtp-forwarder mx { server [192.168.1.25]:25; "
                                                 "server-ssl tls2 session; }")),
              0)
        << all();
    // The parameters tls2 have no verify-peer, which matters once they are used towards a server.
    // The text names the parameters, and the result above is still 0.
    EXPECT_EQ(texts("OSSL-510-W"), Strings{"Unsafe SSL 'tls2' (without VERIFY-PEER) used on server side"}) << all();
    EXPECT_EQ(verify(base_text("  crontab { }", "  crontab { }\n  smtp-forwarder mx { server [192.168.1.25]:25; "
                                                 "server-ssl tls1 session; }")),
              0)
        << all();
    // With tls1, which enables verify-peer, the same forwarder brings no such warning. An empty
    // list is compared, so a warning left over from the previous verification would fail here.
    EXPECT_EQ(texts("OSSL-510-W"), Strings{}) << all();
    // Two changes are made to tls2 in one edit, an old protocol version and another source for
    // auth-cert. Two different codes must appear, once each, so neither warning may hide or repeat
    // the other.
    EXPECT_EQ(verify(base_text("versions { TLSv1-2 };", "versions { SSLv3, TLSv1-2 }; auth-cert velkor-dist;")), 0)
        << all();
    EXPECT_EQ(texts("OSSL-511-W").size(), 1u) << all();
    EXPECT_EQ(texts("OSSL-516-W").size(), 1u) << all();
}

// The two strings are the passwords of rad1 and dir1 in base_lines. They have to stay identical in
// both places: if one is changed there and not here, the search finds nothing and the test passes
// without checking anything.
TEST_F(Content, SecretsNeverReachTheLog)
{
    EXPECT_EQ(verify(base_text()), 0) << all();
    // Level T must have produced output, otherwise the loop below would search too little and pass
    // for the wrong reason. The loop itself goes through the messages of every level.
    ASSERT_FALSE(of_levels("T").empty());
    for (const auto &m : messages)
        for (const char *secret : {"Rd-secret-never-shown", "Ld-secret-never-shown"})
            EXPECT_EQ(m.find(secret), std::string::npos) << m;
}

} // namespace
