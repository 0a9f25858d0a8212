// The mail transfer agents: maps, main.cf and the master.cf copied from its model.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

namespace {

using namespace gen_fixture;

// The model mixes a comment, service lines, continuation lines that begin with blanks or with a
// tab, and a line already switched off by the "# ZMR:" marker. In master.cf a line that starts
// with white space continues the one before it, so switching a service off has to cover its -o
// lines too.
const char model_master_cf[] =
    "# service type private unpriv chroot wakeup maxproc command\n"
    "smtp      inet  n       -       n       -       -       smtpd\n"
    "  -o smtpd_tls_security_level=may\n"
    "pickup    unix  n       -       n       60      1       pickup\n"
    "local     unix  -       n       n       -       -       local\n"
    "# ZMR: submission inet n - n - - smtpd\n"
    "relay     unix  -       -       n       -       -       smtp\n"
    "\t-o smtp_fallback_relay=\n";

// Runs the generator with a master.cf model of the test's choice and reads the files of one mail
// instance, which live in a directory named after it.
struct Mail : Generate {
    int run(const std::string &extra, const std::string &model = model_master_cf)
    {
        // The shared-file section is put in front of every configuration so that an agent can
        // refer to the model as master-cf.
        std::string text = system_text("  shared-file master-cf { path \"master.cf\"; }\n" + extra);
        make_shared(text);
        // Written after make_shared, so that the model is what master.cf holds when generate reads
        // it. The stream is a temporary and closes at the end of this statement, which puts the
        // text on disk in time.
        std::ofstream(dir + "/master.cf") << model;
        return generate(text, false);
    }
    std::string agent(const std::string &instance, const std::string &name)
    {
        return body("usr/local/velkor/etc/postfix." + instance + "/" + name);
    }
};

const std::string forwarder_f =
    "  smtp-forwarder F {\n"
    "    server [192.0.2.1]:25;\n"
    "    server [192.0.2.2]:2525;\n"
    "    domain { \"a.test\", \"b.test\" };\n"
    "    agent { relayhost [192.0.2.25]:25; transport-map relay; master-cf master-cf; smtpd-option \"-o x=y\"; }\n"
    "  }\n";

// A forwarder with two servers, two domains and a relay map, so that the golden texts cover lists
// as well as single values.
TEST_F(Mail, RelayMapAndMainCfOfAForwarderMatchTheirGoldenTexts)
{
    ASSERT_EQ(run(forwarder_f), 0) << all();
    expect_golden(agent("F", "map"), "postfix-relay.map");
    std::string main_cf = agent("F", "main.cf");
    expect_golden(main_cf, "postfix-forwarder.main.cf");
    // The map names the relay: main.cf names none.
    EXPECT_TRUE(has_line(main_cf, "relayhost = ")) << main_cf;
    // Postfix looks the map up on the running system, so the path is written without the directory
    // the test generates into.
    EXPECT_TRUE(has_line(main_cf, "transport_maps = hash:/usr/local/velkor/etc/postfix.F/map")) << main_cf;
}

TEST_F(Mail, FallbackMapEndsWithTheCatchAllLine)
{
    std::string text = forwarder_f;
    // 19 is the length of "transport-map relay"; the rest of the agent section stays as it is.
    text.replace(text.find("transport-map relay"), 19, "transport-map fallback [192.0.2.26] 2525");
    ASSERT_EQ(run(text), 0) << all();
    std::string map = agent("F", "map");
    auto l = lines(map);
    ASSERT_FALSE(l.empty());
    // In a transport map the asterisk stands for recipients that no other entry matches. They go
    // to the fallback host, while the line checked next still sends b.test's subdomains to the
    // relay host.
    EXPECT_EQ(l.back(), "* smtp:[192.0.2.26]:2525") << map;
    EXPECT_TRUE(has_line(map, ".b.test smtp:[192.0.2.25]:25")) << map;
}

TEST_F(Mail, LocalMailerMainCfMatchesItsGoldenText)
{
    ASSERT_EQ(run("  local-mailer { master-cf master-cf; source-address addr4 [0.0.0.0] addr6 [::]; myhostname \"mx.example.org\";"
                  " inet-protocol ipv4; mynetworks { [10.0.0.0/8], [192.0.2.0/24] }; set-var soft_bounce \"yes\"; }\n"),
              0)
        << all();
    std::string main_cf = agent("LOCAL-MAILER", "main.cf");
    expect_golden(main_cf, "postfix-local.main.cf");
    // Both source addresses unspecified: no bind line at all.
    EXPECT_EQ(main_cf.find("smtp_bind_address"), std::string::npos) << main_cf;
    // A local mailer without a transport map gets no map file, in contrast to the forwarder.
    EXPECT_FALSE(exists("usr/local/velkor/etc/postfix.LOCAL-MAILER/map"));
}

// A local mailer with nothing but its model, which brings out the value of each setting checked
// here.
TEST_F(Mail, DefaultsOfMainCf)
{
    ASSERT_EQ(run("  local-mailer { master-cf master-cf; }\n"), 0) << all();
    std::string main_cf = agent("LOCAL-MAILER", "main.cf");
    EXPECT_TRUE(has_line(main_cf, "mynetworks = 127.0.0.0/8")) << main_cf;
    // Without a source-address the line is there with an empty value; with both addresses given as
    // unspecified, as in the test above, it is left out.
    EXPECT_TRUE(has_line(main_cf, "smtp_bind_address =")) << main_cf;
    EXPECT_TRUE(has_line(main_cf, "myhostname = gw.example.org")) << main_cf;
    EXPECT_TRUE(has_line(main_cf, "smtpd_banner = gw.example.org ESMTP LOCAL-MAILER Velkor UTM")) << main_cf;
    EXPECT_TRUE(has_line(main_cf, "message_size_limit = 10000000")) << main_cf;
    // 432000 seconds are five days.
    EXPECT_TRUE(has_line(main_cf, "bounce_queue_lifetime = 432000s")) << main_cf;
    // The blank after the equals sign is part of this line, while transport_maps below has none.
    EXPECT_TRUE(has_line(main_cf, "relayhost = ")) << main_cf;
    EXPECT_TRUE(has_line(main_cf, "transport_maps =")) << main_cf;
    EXPECT_TRUE(has_line(main_cf, "inet_protocols = all")) << main_cf;
}

// The two kinds of agent take the same model and change it differently, so they are generated
// together in one system.
TEST_F(Mail, ModelMasterCfOfAForwarderBesideALocalMailer)
{
    ASSERT_EQ(run("  local-mailer { master-cf master-cf; }\n" + forwarder_f), 0) << all();
    expect_golden(agent("F", "master.cf"), "postfix-forwarder.master.cf");
    // The local mailer keeps its local delivery; its network listener is off.
    std::string local = agent("LOCAL-MAILER", "master.cf");
    EXPECT_TRUE(has_line(local, "local     unix  -       n       n       -       -       local")) << local;
    // The marker goes on the service line and on its continuation line alike. A -o line left
    // unmarked would attach itself to the service line before it.
    EXPECT_TRUE(has_line(local, "# ZMR: smtp      inet  n       -       n       -       -       smtpd")) << local;
    EXPECT_TRUE(has_line(local, "# ZMR:   -o smtpd_tls_security_level=may")) << local;
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/usr/local/velkor/etc/postfix.F/master.cf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u); // the driver takes write access from every file at the end
}

// Feeds the generator its own output to show that "# ZMR:" markers do not pile up and that a line
// once switched off is not treated as new.
TEST_F(Mail, AModelThatAlreadyCarriesMarkersGivesTheSameResult)
{
    ASSERT_EQ(run("  local-mailer { master-cf master-cf; }\n" + forwarder_f), 0) << all();
    // Kept as a string because the second run writes the same file again. The cut below relies on
    // the blank line that ends the forwarder's own listeners.
    std::string once = agent("F", "master.cf");
    // The generated text (without the forwarder's own listeners) as the next model.
    std::string copied = once.substr(once.find("\n\n") + 2);
    ASSERT_EQ(run("  local-mailer { master-cf master-cf; }\n" + forwarder_f, copied), 0) << all();
    EXPECT_EQ(agent("F", "master.cf"), once);
}

TEST_F(Mail, ALineTooLongStopsTheInstance)
{
    // The line has 26 + 240 = 266 characters before its line end. The test fixes that this is too
    // long, not where the limit lies.
    std::string model = std::string("smtp inet n - n - - smtpd ") + std::string(240, 'x') + "\n";
    EXPECT_NE(run("  local-mailer { master-cf master-cf; }\n", model), 0);
    // The message names the instance, so a system with several agents shows which one was not
    // generated.
    EXPECT_EQ(texts("CZMR-121-E"), Strings{"CZMR-121-E Postfix 'LOCAL-MAILER' agent not generated"}) << all();
    EXPECT_EQ(texts("CZMR-321-C").size(), 1u) << all();
}

// With an extern map the administrator supplies the file, so the generator links to it and does
// not write one.
TEST_F(Mail, ExternMapIsALinkIntoTheSharedFiles)
{
    std::string text = forwarder_f;
    text.replace(text.find("transport-map relay"), 19, "transport-map extern maps");
    ASSERT_EQ(run("  shared-file maps { path \"maps.txt\"; }\n" + text), 0) << all();
    std::string link = system_dir() + "/usr/local/velkor/etc/postfix.F/map";
    char target[512] = "";
    // readlink does not end its result with a null byte. Reading one byte less than the array
    // holds leaves room for the one set below.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    ASSERT_GT(n, 0) << all();
    target[n] = 0;
    EXPECT_EQ(std::string(target), system_dir() + "/usr/local/velkor/etc/shared/maps.txt");
    // Unlike with a generated relay map, the relay host stands in main.cf here, since the
    // generator did not write it into the map itself.
    EXPECT_TRUE(has_line(agent("F", "main.cf"), "relayhost = [192.0.2.25]:25"));
}

TEST_F(Mail, NoMailerNoForwarderNoMailFile)
{
    ASSERT_EQ(run(""), 0) << all();
    // Goes through the directory entries so that an agent directory of whatever instance name
    // would be found, not only those the other tests use.
    for (const auto &e : std::filesystem::directory_iterator(system_dir() + "/usr/local/velkor/etc"))
        EXPECT_NE(e.path().filename().string().rfind("postfix.", 0), 0u) << e.path();
}

} // namespace
