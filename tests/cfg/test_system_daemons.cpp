// The SNMP daemons, the URL database, SMTP forwarding, updates, statistics and the HTTP
// cache verified through the facade, with the service checks and the socket collisions.
#include "tests/cfg/verify_fixture.h"

#include <fstream>
#include <sstream>

namespace {

using verify_fixture::messages;
using verify_fixture::Strings;
using Services = verify_fixture::Verify;

// A second valid system, edited as text like the one for the content tests. Indentation tells
// similar lines apart: four spaces before domain select the one in smtp-forwarder, two spaces the
// one of the system. The listen-on of s1 and that of snmpd have the same text, but the latter is
// followed directly by a line end, and the rows use that to pick it.
const std::vector<std::string> base_lines = {
    "  hostname gw;",
    "  domain example.org;",
    "  shared-file services { path \"services\"; }",
    "  shared-file mcf { path \"master.cf\"; }",
    "  interface lan { dev em0; ipv4 [192.168.1.1/24]; }",
    "  use-services services;",
    "  use-resolver r1;",
    "  resolver r1 { server ns [192.0.2.53]; }",
    "  crontab { }",
    "  ssh-server s1 { listen-on { socket address [192.168.1.1]; } }",
    "  alertd { monitoring { data 100; } snmp-manager nms { host [192.168.1.50]; } }",
    "  snmpd {",
    "    listen-on { socket address [192.168.1.1]; }",
    "    user \"monitor\" \"Sn-secret-never-shown\" privacy-passwd \"Sp-secret-never-shown\";",
    "    group public { community \"public\"; access auth; }",
    "    proc \"sshd\" min 1;",
    "    disk \"/\" percent 10;",
    "    load 5 5 5;",
    "  }",
    "  sorvia-db { local-db { timeout-search 0.25; } }",
    "  svcatd { wakeup 30; }",
    "  web-filter wf1 { connection [192.168.1.60]:8000; fail-ok; }",
    "  smtp-forwarder mx {",
    "    server [192.168.1.25]:25;",
    "    agent { relayhost [192.168.1.26]:25; master-cf mcf; transport-map relay; }",
    "    domain { \"example.org\" };",
    "  }",
    "  update { adaptive-firewall { ids-agent { schedule daily time 0330; } } sorvia { credentials \"dl\" \"Up-secret-never-shown\"; } }",
    "  feedback { errors no; }",
    "  stats { keep-days 62; }",
    "  http-cache { listen-on { socket address [192.168.1.1] port 3128; } cache-size 1000000; }",
};

// Called with one pair of texts this exchanges one piece of the system, and without arguments it
// leaves the system as it is. Several rows put a new section in front of an existing line by
// repeating that line at the end of the new text.
std::string base_text(const std::string &from = "", const std::string &to = "")
{
    return verify_fixture::system_of(base_lines, from, to);
}

// Verifying the unedited text first gives the edits below their meaning, since a fault of the base
// system would show up in every one of them.
TEST_F(Services, TheBaseSystemVerifies)
{
    EXPECT_EQ(verify(base_text()), 0) << all();
    EXPECT_EQ(errors(), 0) << all();
}

// As with the content filters, the named fault has to be among those reported and the verification
// has to fail; further faults caused by the same edit are tolerated.
TEST_F(Services, EachConstraintHasItsMessage)
{
    // Short and long values miss the limit by one: the replacement passwords have 7 characters
    // where 8 are needed, and the group name has 26 + 7 = 33 where 32 are allowed. An empty
    // listen-on and a missing one have different messages. The two antivirus agents get different
    // ports, 3310 and 3320, so that the fault is their number and not a shared socket.
    static const struct {
        const char *from, *to, *message;
    } rows[] = {
        {"monitoring { data 100; }", "monitoring { data 63; }", "CHARS must be greater than TAIL plus 3"},
        {"monitoring { data 100; }", "log-debug { level 2; }", "Logging of error messages cannot be switched off"},
        {"\"Sn-secret-never-shown\"", "\"Sn-7chr\"", "SNMP user password must be at least 8 characters long"},
        {"\"Sp-secret-never-shown\"", "\"Sp-7chr\"", "SNMP privacy password must be at least 8 characters long"},
        {"proc \"sshd\" min 1;", "proc \"sshd\" min 0;", "Either min or max must be nonzero"},
        {"listen-on { socket address [192.168.1.1]; }\n", "listen-on { socket address [192.168.1.1] port 0; }\n",
         "Port number must be positive"},
        {"listen-on { socket address [192.168.1.1]; }\n", "listen-on { socket address [192.168.1.1] port 100 to 50; }\n",
         "Port upper bound must be higher than lower one"},
        {"listen-on { socket address [192.168.1.1]; }\n", "listen-on { }\n",
         "At least one address to listen on must be specified"},
        {"    listen-on { socket address [192.168.1.1]; }\n", "", "Addresses to listen on must be specified"},
        {"group public", "group abcdefghijklmnopqrstuvwxyz0123456", "SNMP group name must be at most 32 characters long"},
        {"    server [192.168.1.25]:25;\n", "", "At least one server must be specified"},
        {"    domain", "    server-cert-match subject { \"mx\" };\n    domain",
         "SSL/TLS required on connection in order to match server certificates"},
        {"agent { relayhost", "agent { source-address client; relayhost", "Using of client source address is not possible"},
        {"agent { relayhost", "agent { source-address client cluster; relayhost", "Using of cluster source address is not possible"},
        {"transport-map relay;", "transport-map fallback [192.168.1.27] 25;", "Fallback port must differ from smtp port"},
        {"relayhost [192.168.1.26]:25; ", "", "Relayhost must be defined for automatic transport maps"},
        {"master-cf mcf; ", "", "MASTER-CF must be specified"},
        {"master-cf mcf;", "master-cf mcf; set-var \"my-var\" \"1\";", "Variable name must contain alphanumeric chars only"},
        {"    domain", "    source-address client addr4 [2001:db8::1];\n    domain", "Address family must respect the element's address family."},
        {"socket address [192.168.1.1] port 3128;", "socket address [192.168.1.1] port 0;", "Port number must be positive"},
        {"socket address [192.168.1.1] port 3128;", "socket address [192.168.1.1] port 8080 to 8000;",
         "Port upper bound must be higher than lower one"},
        {"http-cache { listen-on { socket address [192.168.1.1] port 3128; } ", "http-cache { listen-on { } ",
         "At least one address to listen on must be specified"},
        {"http-cache { listen-on { socket address [192.168.1.1] port 3128; } ", "http-cache { ",
         "Addresses to listen on must be specified"},
        {" cache-size 1000000;", "", "HTTP cache size must be specified"},
        // system checks
        {"  crontab { }", "  crontab { }\n  antivirus a1 { connection kav-net [127.0.0.1]:3310; kav-agent { } }\n"
                          "  antivirus a2 { connection kav-net [127.0.0.1]:3320; kav-agent { } }",
         "Multiple antivirus agents"},
        {"  crontab { }", "  crontab { }\n  ntlm-auth n1 { domain \"a\"; ad-controller [192.168.1.40]; interfaces { interface lan; } }\n"
                          "  ntlm-auth n2 { domain \"a\"; ad-controller [192.168.1.40]; interfaces { interface lan; } }",
         "At most one NTLM-AUTH section allowed"},
        {"  crontab { }", "  crontab { }\n  kerberos-auth k1 { domain \"a\"; ad-controller [192.168.1.40]; }\n"
                          "  kerberos-auth k2 { domain \"a\"; ad-controller [192.168.1.40]; }",
         "At most one KERBEROS-AUTH section allowed"},
        {"  alertd", "  ssh-server s2 { listen-on { socket address [192.168.1.1]; } }\n  alertd", "Overlaping socket"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(verify(base_text(r.from, r.to)), -1) << r.from << " -> " << r.to;
        EXPECT_TRUE(has_fault(r.message)) << r.from << " -> " << r.to << "\n" << all();
    }
}

// Both sides of the limit run through the same code, so 31 servers show that the generated text is
// valid and that the failure with 32 comes from the count alone.
TEST_F(Services, ThirtyTwoForwarderServersAreTooMany)
{
    for (int count : {31, 32}) {
        std::string servers;
        for (int i = 1; i <= count; ++i)
            servers += "    server [192.168.2." + std::to_string(i) + "]:25;\n";
        int rc = verify(base_text("    server [192.168.1.25]:25;\n", servers));
        // With 31 servers the list must be empty, not merely lack the text; with 32 the message
        // must come once and not once per surplus server.
        EXPECT_EQ(texts("SMTI-502-C"), count == 32 ? Strings{"At most 31 servers can be used"} : Strings{}) << all();
        EXPECT_EQ(rc, count == 32 ? -1 : 0) << all();
    }
}

// The number of lines shows how collisions are counted: a socket is named once however many others
// it meets, and the system port ranges take part like sockets.
TEST_F(Services, SocketsThatOverlap)
{
    // Two equal servers give two lines, one for each side. The range 700 to 710 gives the socket
    // and the low system range, again two. The range 50000 to 50010 meets two system ranges, so 1
    // + 2 = 3 lines. Three servers on one port form three pairs but still give three lines, not
    // six. A null owner means that no name is looked for.
    static const struct {
        const char *add;
        int reported;  // CZMR-587-E lines
        const char *owner;
    } rows[] = {
        // Two SSH servers on one address and port: both sides.
        {"  ssh-server s2 { listen-on { socket address [192.168.1.1]; } }", 2, "ssh-server listen-on"},
        // Another address, another protocol or another family: apart.
        {"  ssh-server s2 { listen-on { socket address [192.168.1.2]; } }", 0, nullptr},
        {"  nameserver ns2 { listen-on { socket address [192.168.1.1] port 22 proto udp; } forward disable; }", 0, nullptr},
        // A range inside the low system range collides with it; a single port does not.
        {"  ssh-server s2 { listen-on { socket address [192.168.1.1] port 700 to 710; } }", 2, "sysctl portrange-low"},
        {"  ssh-server s2 { listen-on { socket address [192.168.1.1] port 700; } }", 0, nullptr},
        // A range in the ephemeral ports meets two system ranges, the socket reported once.
        {"  ssh-server s2 { listen-on { socket address [192.168.1.1] port 50000 to 50010; } }", 3, "sysctl portrange-high"},
        // Three on one port: each reported once.
        {"  ssh-server s2 { listen-on { socket address [192.168.1.1]; } }\n"
         "  ssh-server s3 { listen-on { socket address [192.168.1.1]; } }",
         3, nullptr},
    };
    for (const auto &r : rows) {
        // The new text ends with the line it replaces, so alertd stays in the system and the
        // additional servers stand in front of it.
        int rc = verify(base_text("  alertd", std::string(r.add) + "\n  alertd"));
        Strings hits = texts("CZMR-587-E");
        EXPECT_EQ(hits.size(), (size_t)r.reported) << r.add << "\n" << all();
        // A collision is a fault and not a warning, so a single reported line is enough to make
        // the verification fail.
        EXPECT_EQ(rc, r.reported ? -1 : 0) << r.add << "\n" << all();
        if (r.owner) {
            bool named = false;
            // One line with the owner is enough, because the other lines name the other sides of
            // the collision and their order is not part of the check.
            for (const auto &h : hits)
                named |= h.find(r.owner) != std::string::npos;
            EXPECT_TRUE(named) << r.add << "\n" << all();
        }
    }
    // The system range is shown with an empty name.
    verify(base_text("  alertd", "  ssh-server s2 { listen-on { socket address [192.168.1.1] port 700 to 710; } }\n  alertd"));
    // The expected text also shows the range itself: 700 to 710 lies inside 600 to 1023, which is
    // why that range collides.
    EXPECT_TRUE(has_fault("Overlaping socket: sysctl portrange-low '':600-1023/*")) << all();
}

// The number of lines and the number of errors are separate things: one name that is too long is
// reported in two equal lines but counted once.
TEST_F(Services, ALongSnmpGroupNameCountsOnce)
{
    std::string name32(32, 'g'), name33(33, 'g');
    // Exactly 32 characters are still accepted, so the limit is inclusive and 33 is the first
    // length refused.
    EXPECT_EQ(verify(base_text("group public", "group " + name32)), 0) << all();
    verify(base_text("group public", "group " + name33));
    EXPECT_EQ(texts("CZMR-545-E"), (Strings{"SNMP group name must be at most 32 characters long",
                                            "SNMP group name must be at most 32 characters long"}))
        << all();
    EXPECT_EQ(errors(), 1) << all();
}

// A file that cannot be opened gives an empty string and no error here. Tests that depend on the
// content have to notice that themselves, by asserting that the text is not empty or by searching
// for something in it.
std::string sample_text()
{
    std::ifstream in(SAMPLE_CML);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample with the first occurrence of from replaced by to.
std::string sample(const std::string &from = "", const std::string &to = "")
{
    std::string text = sample_text();
    if (!from.empty()) {
        size_t at = text.find(from);
        // This is EXPECT and not ASSERT because the ASSERT macros can be used only in functions
        // that return void. The test therefore goes on with the unchanged text, and the check
        // below keeps replace from throwing on npos.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(Services, TheSampleConfigurationVerifiesCleanly)
{
    std::string text = sample_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(verify(text), 0) << all();
    // No line of the four levels may appear, so the sample has to be free of warnings too, which
    // is stricter than a result of 0.
    EXPECT_EQ(of_levels("XCEW"), Strings{}) << all();
    // The systems are verified one after the other in the order of the file, each with its own
    // opening and closing line. Adding a system to the sample adds two lines here.
    EXPECT_EQ(of_levels("N"), (Strings{"CZMR-711-N ---- Trying verification of system 'gw'...",
                                       "CZMR-719-N ---- System 'gw' successfully verified",
                                       "CZMR-711-N ---- Trying verification of system 'branch'...",
                                       "CZMR-719-N ---- System 'branch' successfully verified"}));
    // The bundled copy is the same configuration.
    std::ifstream bundled(BUNDLED_SAMPLE_CML);
    std::stringstream copy;
    copy << bundled.rdbuf();
    // The copies are compared character by character, so an edit of the sample, even of a comment
    // or a space, has to be made in both files.
    EXPECT_EQ(copy.str(), text);
}

// The sample uses every section of the system schema.
TEST_F(Services, TheSampleUsesEverySystemSection)
{
    // The list of sections comes from the schema and not from this test. A section added to the
    // schema therefore fails here until the sample uses it.
    std::string text = sample_text();
    cdf_node *sys = find_cdf(schema_cml_root(), "system");
    ASSERT_NE(sys, nullptr);
    for (const cdf_node *m = sys->son; m; m = m->next) {
        // The children of a node form a linked list that also holds plain items; those need not
        // appear in the sample and are skipped.
        if (m->type != cdf_sect)
            continue;
        // The line end and exactly two spaces tie the keyword to the top level of a system, and
        // the space after it keeps a longer keyword from matching. A section written with another
        // indentation would count as missing.
        std::string opening = std::string("\n  ") + m->keyword + " ";
        EXPECT_NE(text.find(opening), std::string::npos) << m->keyword;
    }
}

TEST_F(Services, OneLineChangesOfTheSample)
{
    // The edits show that checks across sections work in a full configuration: bob gets an address
    // that is already in use, the remote peer no longer fits its ipsec section, and widening port
    // 5514 to a range up to 60000 makes it run into other sockets. The text to be replaced must
    // match the sample exactly, indentation included.
    static const struct {
        const char *from, *to, *message;
    } rows[] = {
        {"    ccd bob { ifconfig-push [10.8.0.9]; }", "    ccd bob { ifconfig-push [10.8.0.6]; }",
         "Addresses pushing in OPENVPN section must not collide"},
        {"peer address [203.0.113.9];", "peer address [203.0.113.99];",
         "For every IPSEC section must exist IPSEC-REMOTE section with proper remote address"},
        {"      iface wan;\n", "", "At least one IFACE has to be specified"},
        {"  bird6 { use-id lan;", "  bird6 {", "USE-ID is mandatory in IPv6"},
        {"    dh dh2048;\n", "", "DH required for SERVER or TLS-SERVER"},
        {"auth-ca fake-ca-key fake-ca-cert; ", "", "Trusted certification authority (AUTH-CA) must be set"},
        {"    groups \"ou=groups,dc=example,dc=org\";\n", "",
         "Pair of items USERS and GROUPS or item ACTIVE-DIRECTORY required"},
        {"    server-ssl server-side command required;\n", "",
         "SSL/TLS required on connection in order to match server certificates"},
        {"cache-size 2000000000; ", "", "HTTP cache size must be specified"},
        {"  udp-proxy syslog-relay { listen-on { non-transparent address [192.168.1.1] port 5514; }",
         "  udp-proxy syslog-relay { listen-on { non-transparent address [192.168.1.1] port 5514 to 60000; }",
         "Overlaping socket"},
        {"group monitoring", "group monitoring-group-name-over-32-chars", "SNMP group name must be at most 32 characters long"},
        {"  kerberos-auth windows", "  ntlm-auth other { domain \"a\"; ad-controller [192.168.10.10]; interfaces { interface lan; } }\n"
                                    "  kerberos-auth windows",
         "NTLM-AUTH and KERBEROS-AUTH are mutually exclusive"},
    };
    for (const auto &r : rows) {
        // One system at a time, so that the count is that system's.
        bool branch = std::string(r.from).find("kerberos-auth") != std::string::npos;
        std::string text = sample(r.from, r.to);
        size_t other = text.find(branch ? "system gw {" : "system branch {");
        ASSERT_NE(other, std::string::npos);
        // Placed in front of the word system, this takes the system that was not edited out of the
        // verification.
        text.insert(other, "hidden ");
        EXPECT_EQ(verify(text), -1) << r.from;
        // An exact count is stricter than the table for the base system: the edit may not cause a
        // second error. The long group name still fits, since its two lines count as one error.
        EXPECT_EQ(errors(), 1) << r.from << "\n" << all();
        EXPECT_TRUE(has_fault(r.message)) << r.from << "\n" << all();
    }
}

// The three strings are the two snmpd passwords and the password for the sorvia update, and they
// must match base_lines exactly for the search to mean anything.
TEST_F(Services, SecretsNeverReachTheLog)
{
    EXPECT_EQ(verify(base_text()), 0) << all();
    // Without lines of level T the search would cover little of the log, so their presence is
    // required before looking for the passwords.
    ASSERT_FALSE(of_levels("T").empty());
    for (const auto &m : messages)
        for (const char *secret : {"Sn-secret-never-shown", "Sp-secret-never-shown", "Up-secret-never-shown"})
            EXPECT_EQ(m.find(secret), std::string::npos) << m;
}

} // namespace
