// Verification through the library facade with the real schema: the systems of a loaded
// configuration read by the interpreter, their names linked at the end of each system,
// then the system constraints.
#include "tests/cfg/verify_fixture.h"

#include "cml/tree.h"

namespace {

using verify_fixture::Strings;
using verify_fixture::messages;
using Verify = verify_fixture::Verify;

// The least a system needs to verify.
const char *good_body = "  hostname gw;\n"
                        "  domain example.org;\n"
                        "  shared-file services { path \"services\"; }\n"
                        "  interface lan { dev em0; ipv4 [192.0.2.1/24]; }\n"
                        "  use-services services;\n"
                        "  use-resolver r1;\n"
                        "  resolver r1 { server ns [192.0.2.53]; }\n"
                        "  crontab { }\n";

// The body goes in unchanged between the braces, so it has to end with a newline or a complete
// item. The name is what findPath() takes later.
std::string sys(const std::string &name, const std::string &body) { return "system " + name + " {\n" + body + "}\n"; }

// One failed system makes the whole result -1, but it does not stop the run.
TEST_F(Verify, AFaultySystemFailsAndTheNextIsStillVerified)
{
    EXPECT_EQ(verify(sys("bad", "  hostname bad;\n") + sys("good", good_body)), -1);
    // The notices are compared as a whole list: both systems are started in text order, and the
    // closing success notice is there for 'good' alone.
    EXPECT_EQ(of_levels("N"), (Strings{"CZMR-711-N ---- Trying verification of system 'bad'...",
                                       "CZMR-711-N ---- Trying verification of system 'good'...",
                                       "CZMR-719-N ---- System 'good' successfully verified"}))
        << all();
    EXPECT_EQ(texts("CZMR-718-E"), Strings{"CZMR-718-E ---- System 'bad' verification failed"}) << all();
}

TEST_F(Verify, AGoodSystemVerifies)
{
    EXPECT_EQ(verify(sys("good", good_body)), 0) << all();
    // Warnings and notices are left out of this filter, so the test asks for no faults, not for
    // silence.
    EXPECT_EQ(of_levels("XCE"), Strings{}) << all();
}

// A shared section refused for its name fails the verification as it fails the generation.
TEST_F(Verify, ASharedSectionOutsideTheConfigurationFailsTheVerification)
{
    // The suffix is added to the directory's own name, which makes the file a neighbour of the
    // configuration directory and not a member of it.
    const std::string outside = dir + "-outside.pem";
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before verify() looks for the file.
    std::ofstream(outside) << "secret\n";
    // The rest of the system is good_body, which verifies by itself, so the failure can be put
    // down to the section 'far'.
    EXPECT_EQ(verify(sys("gw", std::string(good_body) + "  shared-file far { path \"" + outside + "\"; }\n")), -1);
    EXPECT_EQ(texts("CMLS-512-E").size(), 1u) << all();
    EXPECT_EQ(texts("CZMR-718-E"), Strings{"CZMR-718-E ---- System 'gw' verification failed"}) << all();
    // The start notice stands alone; a success notice beside the failure would show up here.
    EXPECT_EQ(of_levels("N"), Strings{"CZMR-711-N ---- Trying verification of system 'gw'..."}) << all();
    // The file lies outside the test's directory, so it is removed here by hand. The checks above
    // are EXPECT, not ASSERT, so a failed one still reaches this line.
    std::filesystem::remove(outside);
}

TEST_F(Verify, AnEmptySystemGivesTheRequiredMembersInOrder)
{
    // An empty body leaves every required member out at once, which shows both the set and the
    // order of the checks. good_body supplies exactly these six, plus the sections they refer to.
    EXPECT_EQ(verify(sys("bare", "")), -1);
    EXPECT_EQ(texts("CFGR-500-E"),
              (Strings{"Hostname must be specified", "Domainname must be specified", "Interfaces must be specified",
                       "Source for /etc/services must be specified",
                       "Name resolver configuration must be specified", "Crontab content must be specified"}))
        << all();
}

TEST_F(Verify, MissingNamesComeBeforeTheConstraints)
{
    // The resolver is named but not defined. The reference counts as given, so the list below has
    // the missing section but no "Name resolver configuration must be specified".
    EXPECT_EQ(verify(sys("lonely", "  use-resolver r1;\n")), -1);
    Strings faults;
    // The first 11 characters are the code and its blank; the location up to ": " is cut out.
    // "CFGR-500-E <place>: Hostname must be specified" becomes "CFGR-500-E Hostname must be
    // specified". A line without ": ", such as the final CZMR-718-E, is kept whole.
    for (const auto &f : of_levels("XCE"))  // without the location
        faults.push_back(f.find(": ") == std::string::npos ? f : f.substr(0, 11) + f.substr(f.find(": ") + 2));
    // Linking the names comes first and the constraints follow, so CFGR-531-E has to lead the
    // list.
    EXPECT_EQ(faults, (Strings{"CFGR-531-E No 'resolver' section has name 'r1'", "CFGR-500-E Hostname must be specified",
                               "CFGR-500-E Domainname must be specified", "CFGR-500-E Interfaces must be specified",
                               "CFGR-500-E Source for /etc/services must be specified",
                               "CFGR-500-E Crontab content must be specified",
                               "CZMR-718-E ---- System 'lonely' verification failed"}))
        << all();
}

TEST_F(Verify, ReferencesAreLinkedInMemberOrderNotTextOrder)
{
    std::string body = good_body;
    // 15 is the length of "use-resolver r1" and has to follow any change of that text. The section
    // "resolver r1" stays defined, just no longer used.
    body.replace(body.find("use-resolver r1"), 15, "use-resolver nores");
    // The names are placed so that the text order is nores, norad, Services, nokey, which differs
    // from the expected order at both ends.
    body += "  acl a1 { service tcp-proxy; auth radius norad; accept; }\n"
            "  acl a2 { service tcp-proxy; auth ldap Services; accept; }\n"
            "  ica-auto 22 nokey SERVICES;\n";
    EXPECT_EQ(verify(sys("gw", body)), -1);
    Strings missing;
    for (const auto &t : texts("CFGR-531-E"))
        missing.push_back(t);
    // Names are looked up within their kind of section: 'Services' is missing as an
    // ldap-client-auth even though a shared-file is called services. SERVICES on the ica-auto line
    // gives no message, although that section is written in lower case.
    EXPECT_EQ(missing, (Strings{"No 'shared-file' section has name 'nokey'",
                                "No 'radius-client' section has name 'norad'",
                                "No 'ldap-client-auth' section has name 'Services'",
                                "No 'resolver' section has name 'nores'"}))
        << all();
}

TEST_F(Verify, AnEmptyConfigurationIsAFailure)
{
    // A hidden system is not verified: alone it leaves the configuration empty.
    for (const std::string &text : {std::string("# nothing\n"), "hidden " + sys("gw", good_body)}) {
        // The result is -1 although the one message is just a warning, so a caller cannot rely on
        // errors being reported whenever verification fails. Comparing the full list in both
        // passes also needs verify() to start without the messages of the pass before.
        EXPECT_EQ(verify(text), -1) << text;
        EXPECT_EQ(of_levels("XCEWN"), Strings{"CZMR-500-W Configuration is empty"}) << text;
    }
}

TEST_F(Verify, AHiddenFaultySystemDoesNotFailTheOthers)
{
    // An empty body would give six faults if it were verified. The exact list below, with warnings
    // and notices included, shows that the hidden system is not even tried.
    EXPECT_EQ(verify("hidden " + sys("bad", "") + sys("good", good_body)), 0) << all();
    EXPECT_EQ(of_levels("XCEWN"), (Strings{"CZMR-711-N ---- Trying verification of system 'good'...",
                                           "CZMR-719-N ---- System 'good' successfully verified"}));
}

// The general ACLs reach the proxies their service lists name, as the reader read them.
TEST_F(Verify, AGeneralAclIsAppliedToTheProxiesItNames)
{
    // Both ways of writing the service are used, a list in braces for a1 and a single name for a2.
    // Just p1 exists as a proxy.
    std::string body = good_body;
    body += "  acl a1 { service { p1 }; accept; }\n"
            "  acl a2 { service nobody; accept; }\n"
            "  tcp-proxy p1 { listen-on { non-transparent address [127.0.0.1] port 8080; } }\n";
    // The unmatched a2 costs a warning and leaves the result 0.
    EXPECT_EQ(verify(sys("gw", body)), 0) << all();
    EXPECT_EQ(texts("CMLS-540-W").size(), 1u) << all();  // a2 matches no component
    // The system is looked up in the tree that the verification left in llcfg, so this has to come
    // after verify() and before the next one.
    cml_node *system = llcfg.findPath("gw", 0);
    ASSERT_NE(system, nullptr);
    // gen_cml_tree sets this pointer and takes the pool as its first argument; the test copies the
    // text into a string and does not free it.
    char *flat = nullptr;
    ASSERT_EQ(gen_cml_tree(current_pool, &flat, system), 0) << all();
    std::string text = flat;
    // The body contains no "session-acl" at all, so this text can only have come from applying the
    // general ACL to p1.
    EXPECT_NE(text.find("session-acl a1 {"), std::string::npos) << text;
    EXPECT_EQ(text.find("session-acl a2 {"), std::string::npos) << text;
}

} // namespace

namespace {

// The least system with one proxy of each kind written so far; their first ACLs come
// from the general ACLs that name them, with each proxy's own additions.
const std::string sample_body = std::string(good_body) +
                                "  acl all { service { tcp1, udp1, dns1, gk1, h3231 }; accept; }\n"
                                "  acl authed { service { ftp1, http1, icap1 }; accept; auth none; }\n"
                                "  shared-dir www { path \"www\"; }\n"
                                "  tcp-proxy tcp1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1] port 8080; }\n"
                                "  }\n"
                                "  udp-proxy udp1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1] port 5300; }\n"
                                "    udpserver { max-sessions 100; }\n"
                                "  }\n"
                                "  dns-proxy dns1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1]; }\n"
                                "    request-acl r { accept; query * fake; fake 60 A [192.0.2.1]; }\n"
                                "  }\n"
                                "  ftp-proxy ftp1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1]; }\n"
                                "    command-acl c { accept; command * permit; }\n"
                                "    doc-acl d { accept; }\n"
                                "  }\n"
                                "  gk-proxy gk1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1]; }\n"
                                "    udpserver { max-sessions 10; }\n"
                                "    map-file \"yp\";\n"
                                "    session-acl all { register client; h323-address [127.0.0.1] : 1720; }\n"
                                "  }\n"
                                "  h323-proxy h3231 {\n"
                                "    listen-on { non-transparent address [0.0.0.0]; }\n"
                                "  }\n"
                                "  http-proxy http1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1] port 3128; }\n"
                                "    document-root www;\n"
                                "    request-acl r { accept; }\n"
                                "    doc-acl d { accept; }\n"
                                "  }\n"
                                "  icap-server icap1 {\n"
                                "    listen-on { non-transparent address [127.0.0.1]; }\n"
                                "    document-root www;\n"
                                "    service-acl v { accept; }\n"
                                "    request-acl r { accept; }\n"
                                "    doc-acl d { accept; }\n"
                                "  }\n";

// The sample is the base that later tests edit and extend. When it stops verifying they fail as
// well, so this is the first result to look at after a change to sample_body.
TEST_F(Verify, TheSampleSystemWithItsProxiesVerifies)
{
    EXPECT_EQ(verify(sys("gw", sample_body)), 0) << all();
    EXPECT_EQ(of_levels("XCE"), Strings{}) << all();
}

// Each editor window of a process starts the engine again (and a program may install the
// schema again): a configuration verifies after another start as it did after the first,
// whatever was verified in between.
TEST_F(Verify, AnotherStartOfTheEngineVerifiesAlike)
{
    // The second configuration has to fail with messages of its own, otherwise something left over
    // from it could not be told from a clean run.
    std::string faulty = sample_body;
    // The search meets http1 first: the request-acl of dns1 goes on with "query" after "accept;"
    // and does not match, and that of icap1 comes later and stays as it was. The replacement gives
    // one ACL both accept and deny.
    faulty.replace(faulty.find("request-acl r { accept; }"), 25, "request-acl r { accept; deny; }");
    const std::string first = sys("gw", sample_body), second = sys("fw", faulty);
    // The result and the complete messages are kept together, so two runs are equal only if they
    // also said the same in the same order.
    auto run = [this](const std::string &text) {
        int result = verify(text);
        Strings seen = of_levels("XCEWN");
        return std::make_pair(result, seen);
    };
    // This is the reference, taken before this test starts the engine again.
    const auto alone = run(first);
    EXPECT_EQ(alone.first, 0) << all();
    // start 0 starts the engine alone, start 1 installs the schema first.
    for (int start = 0; start < 2; ++start) {
        // The tables are installed before init(), so that the engine starts with the schema just
        // installed.
        auto again = [start] {
            if (start)
                install_schema_tables();
            return llcfg.init(nullptr, nullptr);
        };
        ASSERT_EQ(again(), 0);
        // The runs alternate, good after faulty and faulty after good, with a start before each.
        // State that leaks in either direction makes one of the two comparisons below differ.
        const auto other = run(second);
        EXPECT_EQ(other.first, -1) << all();
        // An empty list would make the later comparison of messages meaningless.
        EXPECT_FALSE(other.second.empty());
        ASSERT_EQ(again(), 0);
        EXPECT_EQ(run(first), alone) << "start " << start << "\n" << all();
        ASSERT_EQ(again(), 0);
        EXPECT_EQ(run(second), other) << "start " << start << "\n" << all();
    }
    // The header items are the schema's once, however often the engine starts.
    int headers = 0;
    // The pass with start 1 installs the schema three times. Header items that were appended at
    // each install would make this count grow beyond 4.
    for (const cdf_node *c = cdf_cml_root.son; c; c = c->next)
        headers += (c->flags & CDF_HEADER) != 0;
    EXPECT_EQ(headers, 4);
}

// Web categories without the database's updates only warn, at the item that uses them.
TEST_F(Verify, WebCategoriesWithoutTheirDatabaseOnlyWarn)
{
    // The request-acl changed is that of http1, the first one with exactly this text; an ACL c
    // with a category match is added behind it.
    std::string body = sample_body;
    body.replace(body.find("request-acl r { accept; }"), 25,
                 "request-acl r { accept; }\n    request-acl c { accept;\n sorvia-db-match any { gambling }; }");
    // The result stays 0, so a missing database does not keep a system from being used.
    EXPECT_EQ(verify(sys("gw", body)), 0) << all();
    Strings warned = texts("SVDX-800-W");
    ASSERT_EQ(warned.size(), 1u) << all();
    EXPECT_EQ(warned[0], "Sorvia DataBase used, but database updates (SYSTEM.SORVIA-DB) not enabled");
    for (const auto &m : messages) {  // located at the item
        // The raw messages are searched because texts() gives the wording without the place. The
        // place has to name the ACL and the item, c.sorvia-db-match, and not just the proxy.
        if (m.compare(0, 10, "SVDX-800-W") == 0) {
            EXPECT_NE(m.find("c.sorvia-db-match"), std::string::npos) << m;
        }
    }
    // The same body with the section added has to lose the warning, which shows that the section's
    // presence decides it.
    body += "  sorvia-db { }\n";
    EXPECT_EQ(verify(sys("gw", body)), 0) << all();
    EXPECT_EQ(texts("SVDX-800-W"), Strings{});
}

// Listening sockets of the proxies that overlap are reported on both sides, each once.
TEST_F(Verify, OverlappingListeningSocketsOfProxies)
{
    static const struct {
        const char *proxies;
        // The count is per socket and not per pair: three proxies on one socket give 3 messages,
        // where reporting both sides of each of the three pairs would give 6.
        size_t reported;
    } rows[] = {
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [127.0.0.1] port 8080; } }\n", 2},
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [127.0.0.1] port 8000 to 8100; } }\n", 2},
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [127.0.0.1] port 8080; } }\n"
         "  tcp-proxy tcp3 { listen-on { non-transparent address [127.0.0.1] port 8080; } }\n", 3},
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [127.0.0.1] port 5300; } }\n", 0},  // UDP there
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [::1] port 8080; } }\n", 0},
        {"  tcp-proxy tcp2 { listen-on { transparent address [0.0.0.0] port 8080; } }\n", 0},
        {"  tcp-proxy tcp2 { listen-on { non-transparent address [127.0.0.2] port 8080; } }\n", 0},
    };
    for (const auto &r : rows) {
        std::string body = sample_body;
        // The new proxies need an ACL as well, so their names join the general one. In most rows
        // tcp3 does not exist, and in these rows without overlaps the result is still 0, so naming
        // an absent proxy is no error. 10 is the length of "tcp1, udp1".
        body.replace(body.find("tcp1, udp1"), 10, "tcp1, tcp2, tcp3, udp1");
        body += r.proxies;
        int result = verify(sys("gw", body));
        Strings overlaps = texts("CZMR-587-E");
        EXPECT_EQ(overlaps.size(), r.reported) << r.proxies << all();
        // Any overlap makes the verification fail, unlike the warnings tested around it.
        EXPECT_EQ(result, r.reported ? -1 : 0) << r.proxies << all();
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the text begins with the prefix.
        for (const auto &o : overlaps)
            EXPECT_EQ(o.rfind("Overlaping socket: tcp-proxy listen-on ", 0), 0u) << o;
    }
}

// A reserved data port needs the superuser: an FTP proxy under another user is warned.
TEST_F(Verify, ReservedFtpDataPortsUnderAnotherUserOnlyWarn)
{
    // The rows change one condition at a time: a port below 1024 with another user warns, while a
    // high port, the user root or no app-user at all does not.
    static const struct {
        const char *items;
        Strings warned;
    } rows[] = {
        {"app-user \"ftp\"; session-acl authed { data-port 20; }",
         {"ACL 'authed' uses reserved data port 20 under unprivileged user 'ftp'"}},
        {"app-user \"ftp\"; session-acl authed { data-port 2020; }", {}},
        {"app-user \"root\"; session-acl authed { data-port 20; }", {}},
        {"session-acl authed { data-port 20; }", {}},
    };
    for (const auto &r : rows) {
        std::string body = sample_body;
        // The first "doc-acl d { accept; }" in the sample belongs to ftp1, so the items land in
        // the FTP proxy. Their session-acl is called authed, like the general ACL that names ftp1,
        // and adds the data port to it. 21 is the length of the text replaced.
        body.replace(body.find("doc-acl d { accept; }"), 21, std::string("doc-acl d { accept; }\n    ") + r.items);
        EXPECT_EQ(verify(sys("gw", body)), 0) << r.items << all();
        EXPECT_EQ(texts("CZMR-573-W"), r.warned) << r.items << all();
    }
}

} // namespace

namespace {

// The mail, voice, database and unified proxies through the whole verification; the
// general ACL gives them their first ACLs, as a configuration of the appliance would.
TEST_F(Verify, TheMailVoiceDatabaseAndUnifiedProxiesVerify)
{
    // The general ACL leaves out gate, which brings its own session-acl and ties it to the
    // listening socket through the id web. The other proxies refer to "session-acl all", a name
    // that exists in them only because the general ACL named them.
    std::string body = std::string(good_body) +
                       "  acl all { service { imap, pop, mx, voice, db }; accept; }\n"
                       "  imap4-proxy imap {\n"
                       "    listen-on { non-transparent address [127.0.0.1]; }\n"
                       "    mail-pool \"/data/imap\";\n"
                       "    command-acl c { session-acl all; accept; download { no-mail-scanning; } }\n"
                       "    doc-acl d { command-acl c; accept; }\n"
                       "  }\n"
                       "  pop3-proxy pop {\n"
                       "    listen-on { non-transparent address [127.0.0.1]; }\n"
                       "    mail-pool \"/data/pop3\";\n"
                       "    command-acl c { session-acl all; accept; commands { USER, PASS, RETR }; }\n"
                       "  }\n"
                       "  smtp-proxy mx {\n"
                       "    listen-on { non-transparent address [127.0.0.1]; }\n"
                       "    mail-pool \"/data/smtp\";\n"
                       "    postmaster \"postmaster@example.org\";\n"
                       "    delivery-acl d { session-acl all; accept; sender ok; recipient ok; }\n"
                       "    mail-acl m { delivery-acl d; accept; }\n"
                       "    doc-acl o { delivery-acl d; accept; }\n"
                       "  }\n"
                       "  sip-proxy voice {\n"
                       "    listen-on { non-transparent address [127.0.0.1] proto udp; }\n"
                       "    map-file \"/data/sip.map\";\n"
                       "    sessions-table-size 100;\n"
                       "    sockets-table-size 400;\n"
                       "    request-acl r { session-acl all; accept; }\n"
                       "  }\n"
                       "  sqlnet-proxy db {\n"
                       "    listen-on { non-transparent address [127.0.0.1]; }\n"
                       "    service-acl s { session-acl all; accept; }\n"
                       "  }\n"
                       "  proxy-ng gate {\n"
                       "    listen-on { non-transparent [127.0.0.1] port 3128 listen-socket-id web; }\n"
                       "    session-acl web { listen-socket-id web; accept; protocol http-proxy; }\n"
                       "    http-proxy { request-acl all { accept; } }\n"
                       "  }\n";
    EXPECT_EQ(verify(sys("gw", body)), 0) << all();
    EXPECT_EQ(of_levels("XCE"), Strings{}) << all();
}

} // namespace

namespace {

// The mailbox proxies' server connections, through the whole verification.
TEST_F(Verify, MailboxProxiesWarnOfUnverifiedServerSsl)
{
    // Each row gives the server-ssl item for the two proxies. With plain in both, the same text is
    // expected twice, so each proxy reports for itself and equal messages are not merged.
    static const struct {
        const char *pop3, *imap4;
        Strings warned;
    } rows[] = {
        {"server-ssl plain;", "", {"Unsafe SSL 'plain' (without VERIFY-PEER) used on server side"}},
        {"", "server-ssl plain;", {"Unsafe SSL 'plain' (without VERIFY-PEER) used on server side"}},
        {"server-ssl plain;", "server-ssl plain;",
         {"Unsafe SSL 'plain' (without VERIFY-PEER) used on server side",
          "Unsafe SSL 'plain' (without VERIFY-PEER) used on server side"}},
        {"server-ssl checked;", "server-ssl checked;", {}},
        {"", "", {}},
    };
    // Both ssl-params sections are present in every pass. The last row uses neither and expects no
    // warning, so an unverified section alone is no reason to complain.
    for (const auto &r : rows) {
        std::string body = std::string(good_body) +
                           "  ssl-params plain { }\n"
                           "  ssl-params checked { verify-peer enable; }\n"
                           "  acl all { service { imap, pop }; accept; }\n"
                           "  imap4-proxy imap {\n"
                           "    listen-on { non-transparent address [127.0.0.1]; }\n"
                           "    mail-pool \"/data/imap\";\n"
                           "    command-acl c { session-acl all; accept; " + r.imap4 + " download { no-mail-scanning; } }\n"
                           "  }\n"
                           "  pop3-proxy pop {\n"
                           "    listen-on { non-transparent address [127.0.0.1]; }\n"
                           "    mail-pool \"/data/pop3\";\n"
                           "    command-acl c { session-acl all; accept; " + r.pop3 + " }\n"
                           "  }\n";
        // The connection without peer verification is reported but accepted, so the result is 0 in
        // all rows.
        EXPECT_EQ(verify(sys("gw", body)), 0) << r.pop3 << r.imap4 << all();
        EXPECT_EQ(texts("OSSL-510-W"), r.warned) << r.pop3 << r.imap4 << all();
    }
}

// Every address the SMTP proxy sends mail to needs a forwarder for its domain; a
// forwarder without domains takes every one, and a delivery through a named forwarder
// needs none.
TEST_F(Verify, SmtpProxyAddressesNeedAForwarder)
{
    // This forwarder takes the one domain example.org; the next has no domain item and so covers
    // example.net as well.
    const char *to_org = "  smtp-forwarder org { server [192.0.2.25]:25; domain { \"example.org\" }; }\n";
    const char *to_any = "  smtp-forwarder any { server [192.0.2.26]:25; }\n";
    // The first column is a key, "org", "any" or empty, and not configuration text. The next three
    // are items put into the delivery, mail and document ACL of the proxy.
    static const struct {
        const char *forwarders, *delivery, *mail, *doc;
        Strings uncovered;  // SMTC-569-C texts
    } rows[] = {
        {"org", "copy-to \"a@example.org\";", "", "", {}},
        {"org", "copy-to \"a@example.net\";", "", "",
         {"COPY-TO address 'a@example.net' (ACL 'd') is not covered by forwarders"}},
        {"", "copy-to \"a@example.org\";", "", "",
         {"COPY-TO address 'a@example.org' (ACL 'd') is not covered by forwarders"}},
        {"any", "copy-to \"a@example.net\";", "", "", {}},
        {"org", "deliver to \"b@example.net\";", "", "",
         {"DELIVER.TO address 'b@example.net' (ACL 'd') is not covered by forwarders"}},
        {"org", "deliver via org to \"b@example.net\";", "", "", {}},
        {"org", "", "redirect-to \"r@example.net\"; copy-to \"c@example.org\";", "copy-to \"o@example.com\";",
         {"REDIRECT-TO address 'r@example.net' (ACL 'm') is not covered by forwarders",
          "COPY-TO address 'o@example.com' (ACL 'o') is not covered by forwarders"}},
    };
    for (const auto &r : rows) {
        // An empty key adds no forwarder, so even an address in example.org is then uncovered.
        std::string forwarders = !strcmp(r.forwarders, "org") ? to_org : !strcmp(r.forwarders, "any") ? to_any : "";
        std::string body = std::string(good_body) + forwarders +
                           "  acl all { service mx; accept; }\n"
                           "  smtp-proxy mx {\n"
                           "    listen-on { non-transparent address [127.0.0.1]; }\n"
                           "    mail-pool \"/data/smtp\";\n"
                           "    postmaster \"postmaster@example.org\";\n"
                           "    delivery-acl d { session-acl all; accept; sender ok; recipient ok; " + r.delivery + " }\n"
                           "    mail-acl m { delivery-acl d; accept; " + r.mail + " }\n"
                           "    doc-acl o { delivery-acl d; accept; " + r.doc + " }\n"
                           "  }\n";
        int result = verify(sys("gw", body));
        EXPECT_EQ(texts("SMTC-569-C"), r.uncovered) << r.delivery << r.mail << r.doc << all();
        // An uncovered address is a failure, not a warning.
        EXPECT_EQ(result, r.uncovered.empty() ? 0 : -1) << all();
        // The general fault goes with the single ones: it has to appear when at least one address
        // is uncovered and be absent otherwise.
        EXPECT_EQ(has_fault("All configured email domains must be handled by some SMTP-FORWARDER"),
                  !r.uncovered.empty())
            << all();
    }
}

} // namespace

namespace {

// The derived values of an interface's addresses: the network and the address alone,
// asked through paths and used as values.
TEST_F(Verify, InterfaceAddressesGiveTheirNetworkAndHost)
{
    std::string body = good_body;
    // This has to repeat the line of good_body to the letter. If it is not found, find() gives
    // npos and replace() throws std::out_of_range.
    std::string lan = "  interface lan { dev em0; ipv4 [192.0.2.1/24]; }\n";
    // The alias has its own addresses, so that its values cannot be mistaken for those of the
    // interface. The route uses a derived value inside the configuration itself, before any path
    // is asked for.
    body.replace(body.find(lan), lan.size(),
                 "  interface lan { dev em0; ipv4 [192.0.2.1/24]; ipv6 [2001:db8:5::1/64];\n"
                 "    alias a1 { ipv4 [198.51.100.7/25]; ipv6 [2001:db8:1::7/48]; } }\n"
                 "  routes { default ^system.lan.ipv4.host; }\n");
    EXPECT_EQ(verify(sys("gw", body)), 0) << all();
    cml_node *system = llcfg.findPath("gw", 0);
    ASSERT_NE(system, nullptr);
    static const struct {
        const char *path, *value;
    } rows[] = {
        {"lan.ipv4.net", "[192.0.2.0/24]"},
        {"lan.ipv4.host", "[192.0.2.1]"},
        {"lan.ipv6.net", "[2001:db8:5::/64]"},
        {"lan.ipv6.host", "[2001:db8:5::1]"},
        {"lan.a1.ipv4.net", "[198.51.100.0/25]"},
        {"lan.a1.ipv4.host", "[198.51.100.7]"},
        {"lan.a1.ipv6.net", "[2001:db8:1::/48]"},
        {"lan.a1.ipv6.host", "[2001:db8:1::7]"},
    };
    for (const auto &r : rows) {
        // The pointer is reset in each pass, so a lookup that sets nothing is caught by the ASSERT
        // and does not reuse the node of the row before.
        cml_node *out = nullptr;
        // The paths start below the system node that is handed in, hence "lan" without the name of
        // the system.
        EXPECT_EQ(get_cml_path(&out, nullptr, system, nullptr, r.path, 0, 0), 0) << r.path << all();
        ASSERT_NE(out, nullptr) << r.path;
        EXPECT_STREQ(out->string, r.value) << r.path;
    }
    // The reference as the reader gets it.
    char *flat = nullptr;
    ASSERT_EQ(gen_cml_tree(current_pool, &flat, system), 0) << all();
    // The reference ^system.lan.ipv4.host has been replaced by its value, and the /24 of the
    // interface address is gone.
    EXPECT_NE(std::string(flat).find("default [192.0.2.1]"), std::string::npos) << flat;
}

} // namespace

// A switch on a loop's control variable verifies as one on a variable of its own does,
// whatever the members' form; a value no label covers is named.
TEST_F(Verify, ASwitchOnALoopVariableVerifiesOrSaysWhy)
{
    // The loop member is written as a number and as a quoted string, and both have to match the
    // quoted label "1". The member 2 matches no label, and the switch has no other branch.
    const struct {
        const char *members;
        const char *label;
        int result;
        const char *said;
    } rows[] = {{"1", "\"1\"", 0, "CZMR-719-N"}, {"\"1\"", "\"1\"", 0, "CZMR-719-N"}, {"2", "\"1\"", -1, "CMLS-507-E"}};
    for (const auto &r : rows) {
        // The loop has a single member, so its body is passed once and one message about an
        // uncovered value is the most to expect.
        const std::string loop = std::string("  for j in { ") + r.members + " } {\n    switch $j {\n      case " + r.label +
                                 " {\n        set y = 1;\n      }\n    }\n  }\n";
        EXPECT_EQ(verify(sys("gw", good_body + loop)), r.result) << loop << all();
        // The code checked is the success notice for the good rows and the fault for the last one,
        // so each row proves why it ended as it did and not just the result.
        EXPECT_EQ(texts(r.said).size(), 1u) << loop << all();
    }
}
