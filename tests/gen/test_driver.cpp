// The driver: systems, directories, component files, the fixed failures.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

#include "cfg/schema/tables.h"
#include "gen/frame.h"

namespace {

using namespace gen_fixture;

// The sample's files, the intrusion detection ones of its head office aside.
const char *const sample_files[] = {
    "etc/velkor-system", "etc/rc.conf", "etc/ip6addrctl.conf", "etc/rtadvd.conf", "etc/sysctl.conf",
    "etc/crontab", "etc/periodic.conf", "etc/services", "etc/hosts", "etc/resolv.conf", "etc/ipsec.conf",
    "etc/.velkor-apply.conf", "etc/.sorvia-db-update.conf", "usr/local/etc/smartd.conf",
    "usr/local/velkor/etc/sv-uri.conf", "usr/local/velkor/etc/usb.conf", "usr/local/velkor/etc/newsyslog.master",
    "usr/local/velkor/etc/rotatelog.master", "usr/local/velkor/etc/component.lst",
    "usr/local/velkor/etc/reporter_stats.cfg", "usr/local/velkor/etc/reporter.cfg", "usr/local/velkor/etc/lan.cfg"};

// The merged suricata.yaml is left out of this list because it appears only when the merge script
// is there. That lets the run with the script and the run without it share the list. The IDS files
// are looked for in the fixture's default tree, not in that of branch.
const char *const sample_ids_files[] = {"usr/local/velkor/etc/velkor-suricata.yaml",
                                        "usr/local/velkor/etc/IDS-AGENT.cfg", "usr/local/velkor/etc/pulledpork.conf",
                                        "usr/local/share/suricata/rules/velkor-cml.rules"};

TEST_F(Generate, TheBundledSampleGivesEverySystemItsFiles)
{
    // The head office has an IDS agent: its YAML is merged by the appliance's script.
    merge_stub();
    // An assertion, since the checks below read what this run wrote; on failure the collected
    // messages are printed with it.
    ASSERT_EQ(generate(sample_text()), 0) << all();
    for (const char *rel : sample_ids_files)
        EXPECT_TRUE(exists(rel)) << rel;
    EXPECT_TRUE(exists("usr/local/velkor/etc/suricata.yaml"));
    // Both systems come from one run, so a file that reached just the first tree shows up here
    // with its system and path.
    for (const char *system : {"gw", "branch"})
        for (const char *rel : sample_files)
            EXPECT_TRUE(exists(rel, system)) << system << " " << rel;
    // What the sample's head office shows of the rules the lines follow.
    std::string rc = file("etc/rc.conf");
    // The entries are given as they stand in rc.conf, shell quoting included. In the em2 line the
    // old value is expanded inside double quotes, and the added flags follow in single quotes with
    // their own leading blank.
    for (const char *line : {
             // A gif interface in IPsec transport mode has no tunnel of its own.
             "ifconfig_gif0=\"inet 10.9.0.1 10.9.0.2 netmask 255.255.255.252 descr gif0\"",
             // The routing daemon keeps the default route and the OpenVPN routes.
             "defaultrouter=\"NO\"", "static_routes=\"\"",
             "route_ovpn_roadwarriors=\"10.8.0.0 -netmask 255.255.255.0 10.8.0.2\"",
             "route_ovpn_ccd_roadwarriors__alice_1=\"192.168.60.0 -netmask 255.255.255.0 10.8.0.2\"",
             "ifconfig_em2=\"$ifconfig_em2\"' -rxcsum -tso -toe -lro'", ". /usr/local/velkor/etc/IDS-AGENT.cfg",
             "clamd_enable=\"NO\"", "zidur_enable=\"YES\""})
        EXPECT_TRUE(has_line(rc, line)) << line;
    // The empty static_routes line would still be found if a later line appended to the variable,
    // so the appending form is ruled out separately.
    EXPECT_EQ(rc.find("static_routes=\"$static_routes"), std::string::npos);
    EXPECT_TRUE(has_line(file("etc/namedb.ns1/named.conf"), "  listen-on port 53 { 192.168.1.1 ; };"));
    EXPECT_TRUE(has_line(file("etc/krb5.conf", "branch"), "    default_keytab_name = FILE:/usr/local/velkor/etc/shared/krb5.keytab"));
    // The principal has to be in single quotes: unquoted or in double quotes, the shell would
    // replace the $@ in it with its positional parameters and kinit would get another name. The 15
    // in front runs it at a quarter past every hour.
    EXPECT_TRUE(has_line(file("etc/crontab", "branch"),
                         "15 * * * * velkor kinit -t '/usr/local/velkor/etc/shared/krb5.keytab' 'branch$@corp.example.org'"
                         " > /dev/null 2>&1"));
}

// One file that cannot be made turns the result of the whole run to -1, yet the rest of that
// system and the system after it are still written.
TEST_F(Generate, WithoutTheMergeScriptOnlyTheMergedIdsFileIsMissing)
{
    // This machine has no appliance installation below VELKOR_ROOT.
    EXPECT_EQ(generate(sample_text()), -1);
    // The message names the full path of the script, which the fixture's directory stands in front
    // of.
    const std::string script = dir + "/bin/yaml_merge.pl";
    // Comparing with a list of one entry also checks that the message came once. The LIBU and IPSY
    // texts are expected without their code in front, unlike the CZMR ones.
    EXPECT_EQ(texts("LIBU-142-E"), Strings{"File '" + script + "' does not exist"}) << all();
    EXPECT_EQ(texts("IPSY-100-E"),
              Strings{"Cannot create ips llcfg file '" + system_dir() + "/usr/local/velkor/etc/suricata.yaml'"});
    EXPECT_TRUE(texts("LIBU-150-E").empty()) << all();
    // The last notice belongs to branch, so the failure in the head office did not stop the loop
    // over the systems.
    EXPECT_EQ(of_levels("N").back(), "CZMR-719-N ---- System 'branch' successfully generated");
    // A failed merge must not leave an empty or half-written result that could pass for a merged
    // file.
    EXPECT_FALSE(exists("usr/local/velkor/etc/suricata.yaml"));
    for (const char *rel : sample_ids_files)
        EXPECT_TRUE(exists(rel)) << rel;
    for (const char *system : {"gw", "branch"})
        for (const char *rel : sample_files)
            EXPECT_TRUE(exists(rel, system)) << system << " " << rel;
}

} // namespace

namespace {

using namespace gen_fixture;

TEST_F(Generate, AConfigurationWithoutSystemsIsEmpty)
{
    // The text has a version line and no system section. The result is -1 although the message has
    // warning level, and the flag is 1 after the run.
    EXPECT_EQ(generate("version \"VELKOR-3_12_2-H3\";\n"), -1);
    EXPECT_EQ(texts("CZMR-500-W"), Strings{"CZMR-500-W Configuration is empty"});
    EXPECT_EQ(cml.unverified, 1);
}

TEST_F(Generate, ASuccessfulRunClearsTheNeedsVerificationFlag)
{
    // With a single system the first and the last notice frame the whole run: preparing comes
    // before any other notice, success after all of them. The flag goes to 0 here, where the
    // failing runs of this file end with 1.
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_EQ(cml.unverified, 0);
    EXPECT_EQ(of_levels("N").front(), "CZMR-710-N ---- Preparing files for system 'gw'...");
    EXPECT_EQ(of_levels("N").back(), "CZMR-719-N ---- System 'gw' successfully generated");
}

TEST_F(Generate, ARenamedSystemLeavesNoTreeOfItsOldName)
{
    // One configuration cannot hold both names: the earlier tree is the same system's.
    ASSERT_EQ(generate(system_text("", "FW1")), 0) << all();
    // The second run goes into the same output directory as the first, and the names differ in
    // case alone. The check for FW1 below therefore needs a file system that tells case apart.
    ASSERT_EQ(generate(system_text("", "fw1")), 0) << all();
    EXPECT_TRUE(exists("etc/rc.conf", "fw1"));
    EXPECT_FALSE(std::filesystem::exists(system_dir("FW1")));
}

TEST_F(Generate, EarlierTreesOfTheSystemGoWhateverTheirCaseAndNothingElse)
{
    // Two spellings of the system's name must both go. The tree of gw2 must stay although its name
    // begins with gw, so names have to be compared as a whole and not by their beginning.
    std::filesystem::create_directories(system_dir("gw") + "/stale");
    std::filesystem::create_directories(system_dir("GW") + "/stale");
    std::filesystem::create_directories(system_dir("gw2") + "/other");
    // A link of the system's name goes itself; what it names, outside the root, stays.
    const std::string outside = dir + "-outside";
    std::filesystem::create_directories(outside + "/kept");
    // The link has a third spelling, Gw, and leads to a directory beside the output root. Removing
    // through it would take kept along.
    std::filesystem::create_directory_symlink(outside, system_dir("Gw"));
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_FALSE(exists("stale", "gw"));
    EXPECT_TRUE(exists("etc/rc.conf", "gw"));
    EXPECT_FALSE(std::filesystem::exists(system_dir("GW")));
    // symlink_status looks at the link itself. A plain exists follows it, and would report false
    // for a link left behind whose target was deleted.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(system_dir("Gw"))));
    EXPECT_TRUE(std::filesystem::exists(outside + "/kept"));
    EXPECT_TRUE(exists("other", "gw2"));
    // This directory lies beside the fixture's own and not below it, so the test removes it
    // itself.
    std::filesystem::remove_all(outside);
}

// A shared directory that holds a system's tree (the output root, the system's directory, one
// on the way down) is not copied into it, for the second system as for the first; the other
// shared files still are. Another system's directory is copied as any other.
TEST_F(Generate, ASharedDirectoryHoldingTheTreeIsNotCopiedIntoIt)
{
    // The flag says whether the directory holds the second system's tree too. The output root
    // holds both trees, so both copies are refused; the directory of gw and its usr hold the first
    // tree alone, so gw2 gets its copy.
    const struct {
        std::string held;
        bool in_second;
    } cases[] = {{dir, true}, {system_dir("gw"), false}, {system_dir("gw") + "/usr", false}};
    for (const auto &[held, in_second] : cases) {
        // The named directory has to exist before the run to count as a source. On later turns it
        // may be there already, which create_directories accepts.
        std::filesystem::create_directories(system_dir("gw") + "/usr");
        std::string second = system_text("", "gw2");
        // Both systems come from the same template, so the second one's shared section gets a name
        // and path of its own. The closing quote tells the two patterns apart: the one ending in a
        // quote gets the new path as well, the other just the new name.
        for (const std::string from : {"services { path \"services\"", "use-services services"})
            second.replace(second.find(from), from.size(),
                           from.back() == '"' ? "services2 { path \"services2\"" : "use-services services2");
        std::string text = system_text("  shared-dir held { path \"" + held + "\"; }\n") + second;
        EXPECT_EQ(generate(text), -1) << held;
        // A copy is named after the last part of its source: for the usr directory of gw this is
        // usr/local/velkor/etc/shared/usr.
        const std::string base = "usr/local/velkor/etc/shared/" + std::filesystem::path(held).filename().string();
        // The section services2 is declared in gw2 alone, so finding it in gw shows that shared
        // files go into the trees of both systems, and that the refused directory did not stop the
        // copying.
        for (const char *system : {"gw", "gw2"})
            EXPECT_TRUE(exists("usr/local/velkor/etc/shared/services2", system)) << held << all();
        EXPECT_FALSE(exists(base, "gw")) << held;
        EXPECT_EQ(exists(base, "gw2"), !in_second) << held;
        // The refusal is reported once per system it concerns: two messages for the output root,
        // one for a directory inside the tree of gw.
        EXPECT_EQ(texts("CZMR-100-E").size(), in_second ? 2u : 1u) << held << all();
    }
}

// A shared section refused for its name fails the generation, named, with no system said
// to be generated; a source that is merely missing is left out with a warning.
TEST_F(Generate, ASharedSectionOutsideTheConfigurationFailsTheGeneration)
{
    // The name of this sibling begins with the full name of the configuration's directory, so a
    // comparison of leading characters without the separator would take it for a path inside.
    const std::string outside = dir + "-outside";
    std::filesystem::create_directories(outside + "/www");
    std::ofstream(outside + "/key.pem") << "secret\n";
    // The second member is the path the message must show, which is the path as the section writes
    // it: the relative cases keep their leading ../ and are not turned into absolute paths.
    const struct {
        std::string section;
        std::string shown;
    } cases[] = {{"shared-dir far { path \"" + outside + "/www\"; }", outside + "/www"},
                 {"shared-file far { path \"" + outside + "/key.pem\"; }", outside + "/key.pem"},
                 {"shared-dir far { path \"../" + std::filesystem::path(outside).filename().string() + "/www\"; }",
                  "../" + std::filesystem::path(outside).filename().string() + "/www"},
                 // Missing, in a folder missing too, outside all the same.
                 {"shared-file far { path \"../" + std::filesystem::path(outside).filename().string() + "/new/x.pem\"; }",
                  "../" + std::filesystem::path(outside).filename().string() + "/new/x.pem"}};
    std::string second = system_text("", "gw2");
    for (const std::string from : {"services { path \"services\"", "use-services services"})
        second.replace(second.find(from), from.size(),
                       from.back() == '"' ? "services2 { path \"services2\"" : "use-services services2");
    // The refused section stands in gw alone, but gw2 fails with it, because shared files go to
    // both. The CMLS-512-E message still comes once per run and not once per system.
    for (const auto &[section, shown] : cases) {
        const std::string text = system_text("  " + section + "\n") + second;
        EXPECT_EQ(generate(text), -1) << section;
        EXPECT_EQ(texts("CMLS-512-E"), Strings{"CMLS-512-E Shared file '" + shown + "' outside the configuration "
                                                                                   "directory"})
            << all();
        EXPECT_TRUE(texts("CZMR-719-N").empty()) << all();
        EXPECT_EQ(texts("CZMR-718-E"), (Strings{"CZMR-718-E ---- System 'gw' generation failed",
                                                "CZMR-718-E ---- System 'gw2' generation failed"}))
            << all();
        EXPECT_EQ(cml.unverified, 1);
    }
    // A source not there (the only difference from the first system) stays a warning, in a
    // folder not there too.
    for (const char *path : {"gone.pem", "newdir/later.pem", "newdir/deeper/later.pem"}) {
        // The shared files are made from the plain text, which does not have the section later,
        // and the run is told false so that the absent source stays absent. The deeper paths check
        // that missing parent folders do not turn the warning into a refusal.
        const std::string missing = system_text("  shared-file later { path \"" + std::string(path) + "\"; }\n");
        make_shared(system_text(""));
        EXPECT_EQ(generate(missing, false), 0) << path << all();
        EXPECT_TRUE(texts("CMLS-512-E").empty()) << path << all();
        EXPECT_EQ(texts("CMLS-569-W").size(), 1u) << path << all();
        EXPECT_EQ(texts("CZMR-719-N"), Strings{"CZMR-719-N ---- System 'gw' successfully generated"}) << path;
    }
    std::filesystem::remove_all(outside);
}

TEST_F(Generate, AVerificationFailureWritesNothingForThatSystem)
{
    std::string bad = system_text("", "bad");
    // Without its hostname the system fails the verification. The counts 15, 41 and 21 are the
    // lengths of the searched texts and have to change with them.
    bad.replace(bad.find("  hostname gw;\n"), 15, "");
    bad.replace(bad.find("shared-file services { path \"services\"; }"), 41, "shared-file svc2 { path \"services2\"; }");
    bad.replace(bad.find("use-services services"), 21, "use-services svc2");
    // The failing system comes first, so the tree of gw shows that the run went on. The result is
    // -1 all the same, since one failed system is enough.
    ASSERT_EQ(generate(bad + system_text("")), -1);
    EXPECT_FALSE(std::filesystem::exists(system_dir("bad")));
    EXPECT_TRUE(exists("etc/rc.conf", "gw"));
    EXPECT_EQ(texts("CZMR-718-E"), Strings{"CZMR-718-E ---- System 'bad' generation failed"});
    EXPECT_EQ(cml.unverified, 1);
}

TEST_F(Generate, ComponentFilesCarryVersionModeAndTheirSharedFiles)
{
    const std::string extra = "  ntp { server [192.0.2.123]; }\n  proxy-ng unified { listen-on { } }\n";
    ASSERT_EQ(generate(system_text(extra)), 0) << all();
    std::string ntp = body("usr/local/velkor/etc/ntp.cfg");
    std::vector<std::string> l = lines(ntp);
    // The checks below index up to the third line, so a shorter file has to end the test here.
    ASSERT_GE(l.size(), 3u) << ntp;
    EXPECT_EQ(l[0].rfind("version \"", 0), 0u) << ntp;
    EXPECT_EQ(l[2], "ipv6-mode disable;") << ntp;
    EXPECT_NE(body("usr/local/velkor/etc/lan.cfg").find("ipv6-mode disable;"), std::string::npos);
    // A unified proxy's own file is there, empty.
    EXPECT_TRUE(exists("usr/local/velkor/etc/unified.cfg"));
    // The whole file is compared, so not even a header may be in it.
    EXPECT_EQ(file("usr/local/velkor/etc/unified.cfg"), "");
    // With an IPv6 address anywhere the mode line goes.
    std::string v6 = system_text(extra);
    // The address is added to an interface, while the file looked at belongs to ntp: the mode
    // depends on the whole system and not on the section a file is made from.
    v6.replace(v6.find("ipv4 [192.0.2.1/24];"), 20, "ipv4 [192.0.2.1/24]; ipv6 [2001:db8::1/64];");
    ASSERT_EQ(generate(v6), 0) << all();
    EXPECT_EQ(body("usr/local/velkor/etc/ntp.cfg").find("ipv6-mode"), std::string::npos);
}

TEST_F(Generate, SharedFilesAreCopiedWithWhateverTheirNamesHold)
{
    std::string text = system_text("");
    // A blank would split a shell's word; the commands take each path as one argument.
    text.replace(text.find("path \"services\""), 15, "path \"my -rf services\"");
    ASSERT_EQ(generate(text), 0) << all();
    EXPECT_EQ(file("etc/services"), "# my -rf services\n");
    EXPECT_TRUE(exists("usr/local/velkor/etc/shared/my -rf services"));
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/etc/services").c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others, and none may be set on the
    // copy.
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(Generate, ATooLongInstallationRootFailsItsFilesOnly)
{
    // The root has 241 characters and /etc/component.lst another 18, which makes 259 before the
    // system's directory is put in front, so the path is over the limit. A single part of 240
    // characters is still a legal file name on common Unix file systems, so the generator's own
    // limit is what is met.
    std::string root = "/" + std::string(240, 'v');
    ASSERT_EQ(generate(system_text("  velkor-root \"" + root + "\";\n")), -1) << all();
    EXPECT_FALSE(texts("CZMR-390-E").empty()) << all();
    // The helper takes paths relative to the system's tree, hence the leading slash is cut off.
    // The file etc/rc.conf lies outside the installation root and keeps a short path.
    EXPECT_FALSE(exists(root.substr(1) + "/etc/component.lst"));
    EXPECT_TRUE(exists("etc/rc.conf"));
}

TEST_F(Generate, AnUnsavedConfigurationIsMarkedInEveryHeader)
{
    std::string text = system_text("");
    make_shared(text);
    std::string path = dir + "/test.cml";
    std::ofstream(path) << text;
    // Loading and generating are called one by one here, because the modified mark has to be set
    // between them, on the configuration already loaded. The header names velkor.cml although the
    // file loaded is test.cml, so that name is not taken from the path given to load.
    ASSERT_EQ(llcfg.load(path.c_str()), 0);
    cml.modified = 1;
    ASSERT_EQ(generate_systems(), 0) << all();
    for (const char *rel : {"etc/rc.conf", "etc/hosts", "usr/local/velkor/etc/component.lst"})
        EXPECT_TRUE(has_line(file(rel), "# Source: [CHANGED] velkor.cml 1.7 2026/01/02 03:04:05 admin")) << rel;
}

TEST_F(Generate, AConfigurationLoadedByARelativeNameFindsItsSharedFiles)
{
    const std::string text = system_text("");
    make_shared(text);
    std::ofstream(dir + "/test.cml") << text;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The results are kept and checked after the way back. An assertion failing at this point
    // would leave the test with the process still in the fixture's directory, and the tests after
    // it would start there.
    const int loaded = llcfg.load("test.cml");
    // Messages of the loading are dropped, so the checks below see those of the generation alone.
    verify_fixture::messages.clear();
    const int generated = loaded == 0 ? generate_systems() : -1;
    // The run does not depend on where the process stands afterwards either.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(generated, 0) << all();
    EXPECT_TRUE(texts("CMLS-512-E").empty()) << all();
    EXPECT_EQ(file("etc/services"), "# services\n");
    EXPECT_TRUE(exists("usr/local/velkor/etc/shared/services"));
}

TEST_F(Direct, TheServicesCopyIsReadFromTheConfigurationsDirectory)
{
    ASSERT_TRUE(prepare(system_text(""))) << all();
    // This replaces the text that the preparation may have put there, so the copy can be
    // recognised by its content.
    std::ofstream(dir + "/services") << "smtp 25/tcp\n";
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // From the root directory a relative open of services would not reach the file in the
    // configuration's directory, so the first call succeeds only with a path built from that
    // directory.
    ASSERT_EQ(chdir("/"), 0);
    int copied = gen_services(&ctx);
    std::filesystem::remove(dir + "/services");
    // The source is gone for this second call. The file is read after both calls, so the check of
    // its text also shows that the failed call left the earlier copy as it was.
    int missing = gen_services(&ctx);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(copied, 0) << all();
    EXPECT_EQ(file("etc/services"), "smtp 25/tcp\n");
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(texts("CZMR-799-C"), Strings{"CZMR-799-C File 'etc/services' not saved"});
}

} // namespace
