// The ClamAV daemon and updater files, and the URL-categorisation daemon's file.
#include "tests/gen/gen_fixture.h"

#include "gen/daemons.h"

namespace {

using namespace gen_fixture;

// Generates the files of the ClamAV daemon, its updater and the URL-categorisation daemon, and
// compares their bodies, without the comment header, with golden texts or checks single lines.
// Most tests run the whole generation through generate; the one whose configuration the
// verification would refuse prepares a context and calls gen_clamd itself. Files that a
// configuration names by absolute path must be written before the generation, which reads them.
TEST_F(Generate, ClamdOfTheDefaultExcludePuaAndTheUpdaterFile)
{
    std::string urls = dir + "/urls";
    // A comment, an empty line and trailing blanks: only the bare URL may reach the updater file.
    std::ofstream(urls) << "# mirrors\n\nhttps://sigs.example.org/a.ndb   \n";
    ASSERT_EQ(generate(system_text("  antivirus scanner { connection clamav-net [127.0.0.1]:3310;\n"
                                   "    clamav-agent { clamd-raw \"LogTime yes\"; custom-db-source file \"" +
                                   urls +
                                   "\";\n"
                                   "      custom-db-url \"https://sigs.example.org/b.ndb\"; freshclam-raw \"Checks 12\"; } }\n")),
              0)
        << all();
    std::string clamd = body("usr/local/velkor/etc/antivirus/clamd.scanner.conf");
    expect_golden(clamd, "clamd.scanner.conf");
    std::vector<std::string> pua;
    for (const auto &l : lines(clamd))
        if (l.rfind("ExcludePUA ", 0) == 0)
            pua.push_back(l);
    // The configuration has no exclude-pua statement, so these three lines are the default, in
    // this order.
    EXPECT_EQ(pua, (Strings{"ExcludePUA Packed", "ExcludePUA PUA.Win.Packer", "ExcludePUA EncryptedDoc"}));
    std::string fresh = body("usr/local/velkor/etc/antivirus/freshclam.conf");
    expect_golden(fresh, "freshclam.conf");
    std::vector<std::string> custom;
    for (const auto &l : lines(fresh))
        if (l.rfind("DatabaseCustomURL", 0) == 0)
            custom.push_back(l);
    // URLs from the source file come before the one given by custom-db-url.
    EXPECT_EQ(custom, (Strings{"DatabaseCustomURL https://sigs.example.org/a.ndb",
                               "DatabaseCustomURL https://sigs.example.org/b.ndb"}));
}

TEST_F(Direct, ClamdSectionsOfOtherEnginesAndSeveralSections)
{
    // The verification allows one agent: the writer is called by itself.
    ASSERT_TRUE(prepare(system_text("  antivirus a { connection clamav-net [127.0.0.1]:3310;"
                                   " clamav-agent { custom-db-source none; exclude-pua \"\"; } }\n"
                                   "  antivirus b { connection clamav-file [127.0.0.1]:3311; clamav-agent { custom-db-source none; } }\n"
                                   "  antivirus i { connection icap [127.0.0.1]:1344; }\n"
                                   "  antivirus k { connection kav-net [127.0.0.1]:1345; }\n")));
    // Only the two ClamAV connections, clamav-net and clamav-file, get a daemon file; icap and
    // kav-net sections are passed over without an error.
    ASSERT_EQ(gen_clamd(&ctx), 0) << all();
    EXPECT_TRUE(exists("usr/local/velkor/etc/antivirus/clamd.a.conf"));
    EXPECT_TRUE(exists("usr/local/velkor/etc/antivirus/clamd.b.conf"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/antivirus/clamd.i.conf"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/antivirus/clamd.k.conf"));
    // Section a has its own exclude-pua statement, and the default lines do not appear.
    EXPECT_EQ(body("usr/local/velkor/etc/antivirus/clamd.a.conf").find("ExcludePUA"), std::string::npos);
    // Both agents share one updater file, which carries the PidFile of b, the later section.
    EXPECT_TRUE(has_line(file("usr/local/velkor/etc/antivirus/freshclam.conf"), "PidFile /var/run/clamd.b/freshclam.pid"));
    EXPECT_TRUE(has_line(file("usr/local/velkor/etc/antivirus/clamd.b.conf"), "TCPSocket 3311"));
}

TEST_F(Generate, ClamdWithoutItsUrlFileIsNotGenerated)
{
    // The missing file does not stop the loading, which generate expects to succeed; it shows only
    // in the generation's result and in the message naming the section.
    EXPECT_NE(generate(system_text("  antivirus a { connection clamav-net [127.0.0.1]:3310;"
                                   " clamav-agent { custom-db-source file \"" + dir + "/missing\"; } }\n")),
              0);
    EXPECT_EQ(texts("CZMR-121-E"), Strings{"CZMR-121-E ClamAV 'a' configuration not generated"}) << all();
}

TEST_F(Generate, SvcatdFileOnlyWithItsSection)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    // Both generations use the same directory, so the absence has to be checked before the second
    // one creates the file.
    EXPECT_FALSE(exists("usr/local/velkor/etc/SVCATD.cfg"));
    ASSERT_EQ(generate(system_text("  svcatd { wakeup 120; }\n")), 0) << all();
    expect_golden(body("usr/local/velkor/etc/SVCATD.cfg"), "SVCATD.cfg");
}

} // namespace
