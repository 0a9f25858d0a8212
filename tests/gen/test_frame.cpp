// The output frame: paths and their limit, headers, closing, the shared routines, and
// every configuration path the generators read.
#include "tests/gen/gen_fixture.h"

#include <strings.h>

#include "cfg/schema/tables.h"

namespace {

using namespace gen_fixture;

// A path the generators read that the schema does not have would read as absent forever.
TEST_F(Generate, EveryPathTheGeneratorsReadIsInTheSchema)
{
    const cdf_node *system = find_cdf(&cdf_cml_root, "system");
    ASSERT_TRUE(system);
    // Follows a dotted path one part at a time: for a.b it resolves a, moves behind the dot and
    // resolves b from there. A part that is not found makes the position null, which ends the loop
    // and is returned as the result.
    auto step = [](const cdf_node *from, const std::string &dotted) -> const cdf_node * {
        size_t start = 0;
        const cdf_node *at = from;
        while (at && start <= dotted.size()) {
            size_t dot = dotted.find('.', start);
            std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            at = cfg_resolve(at, part.c_str()).target;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return at;
    };
    // An empty or nearly empty list would let the loop below pass without checking anything.
    ASSERT_GT(gen::fields().size(), 100u);
    for (const gen::field_use &u : gen::fields()) {
        bool found = false;
        std::stringstream owners(u.owner);
        std::string owner;
        // An owner may name several alternatives divided by bars, and the path has to exist below
        // one of them.
        while (!found && std::getline(owners, owner, '|')) {
            const cdf_node *o = owner.empty() ? system : step(system, owner);
            found = o && cfg_resolve(o, u.path).target;
        }
        // For an empty owner getline delivers nothing, so the loop above does not run at all and
        // the path has to be looked up from the system here.
        if (std::string(u.owner).empty())
            found = cfg_resolve(system, u.path).target != nullptr;
        EXPECT_TRUE(found) << "'" << u.owner << "' " << u.path;
    }
}

TEST_F(Direct, APathOf259CharactersFitsOneOf260DoesNot)
{
    ASSERT_TRUE(prepare(system_text("")));
    // The room is what the system's directory leaves of the buffer. A name one character shorter
    // fills the path to 259 characters and leaves one for the terminating zero; a name of the full
    // room would need that one too.
    int room = gen::PATH_SIZE - ctx.path_len;
    std::string fits(static_cast<size_t>(room - 1), 'f'), over(static_cast<size_t>(room), 'o');
    const char *p = make_system_path(&ctx, 0, "%s", fits.c_str());
    ASSERT_TRUE(p);
    EXPECT_EQ(strlen(p), 259u);
    EXPECT_TRUE(texts("CZMR-390-E").empty());
    EXPECT_EQ(make_system_path(&ctx, 0, "%s", over.c_str()), nullptr);
    // The message shows the format string and not the expanded name, which did not fit.
    EXPECT_EQ(texts("CZMR-390-E"), Strings{"CZMR-390-E Too long filename '%s'"});
    gen::out_file o;
    // Opening a file goes by the same limit and must fail instead of creating a file under a
    // shortened name.
    EXPECT_EQ(open_system_file(&o, &ctx, 0, "%s", over.c_str(), nullptr, 0444, -1, 1), -1);
    EXPECT_FALSE(std::filesystem::exists(system_dir() + "/" + over.substr(0, 200)));
}

TEST_F(Direct, HeaderStylesAndTheSavedMessage)
{
    ASSERT_TRUE(prepare(system_text("")));
    // Styles 1 to 4 have the same four lines of text. Style 2 puts a shell line in front, style 3
    // uses semicolons, style 4 begins as a YAML document; style 0 writes nothing before the body.
    struct row {
        int style;
        const char *text;
    } rows[] = {
        {0, ""},
        {1, "#\n# File /etc/x (system 'gw')\n# Made by Velkor Generation Base (zmr)\n# Source: velkor.cml 1.7 "
            "2026/01/02 03:04:05 admin\n#\n\n"},
        {2, "#!/bin/sh\n#\n# File /etc/x (system 'gw')\n# Made by Velkor Generation Base (zmr)\n# Source: velkor.cml "
            "1.7 2026/01/02 03:04:05 admin\n#\n\n"},
        {3, ";\n; File /etc/x (system 'gw')\n; Made by Velkor Generation Base (zmr)\n; Source: velkor.cml 1.7 "
            "2026/01/02 03:04:05 admin\n;\n\n"},
        {4, "%YAML 1.1\n---\n#\n# File /etc/x (system 'gw')\n# Made by Velkor Generation Base (zmr)\n# Source: "
            "velkor.cml 1.7 2026/01/02 03:04:05 admin\n#\n\n"},
    };
    for (const row &r : rows) {
        // Cleared for each row, so that the comparison below finds exactly one saved message.
        verify_fixture::messages.clear();
        gen::out_file o;
        ASSERT_EQ(open_system_file(&o, &ctx, 0, "etc/x", nullptr, nullptr, 0444, -1, r.style), 0);
        gen::put(&o, "body\n");
        ASSERT_EQ(close_system_file(&o, &ctx, 0), 0);
        EXPECT_EQ(file("etc/x"), std::string(r.text) + "body\n") << r.style;
        EXPECT_EQ(texts("CZMR-790-N"), Strings{"CZMR-790-N File 'etc/x' saved"});
    }
    // A failure flag still closes the file, which stays.
    verify_fixture::messages.clear();
    gen::out_file o;
    // The 1 places the file below the installation root, as the path in the message shows; the
    // rows above pass 0 and get etc/x directly below the system's directory. The second name fills
    // the %s of the first.
    ASSERT_EQ(open_system_file(&o, &ctx, 1, "etc/%s.cfg", "y", nullptr, 0400, -1, 0), 0);
    gen::put(&o, "partial\n");
    EXPECT_EQ(close_system_file(&o, &ctx, -1), -1);
    EXPECT_EQ(texts("CZMR-799-C"), Strings{"CZMR-799-C File 'usr/local/velkor/etc/y.cfg' not saved"});
    EXPECT_EQ(file("usr/local/velkor/etc/y.cfg"), "partial\n");
}

TEST_F(Direct, NothingIsMadeOutsideTheOutputRoot)
{
    ASSERT_TRUE(prepare(system_text("")));
    // The output root does not count as below itself, and a sibling that begins with its name does
    // not either. The path with a dot part would lead inside but is refused as well, so such parts
    // are not resolved first.
    struct row {
        std::string path;
        bool inside;
    } rows[] = {
        {dir + "/SYSTEM-gw/etc", true},
        {dir + "/SYSTEM-gw/../../etc", false},
        {dir + "/./x", false},
        {dir, false},
        {dir + "-other/x", false},
        {"/etc", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(gen_below_root(&ctx, r.path.c_str()), r.inside) << r.path;
    EXPECT_EQ(make_system_dir(&ctx, (dir + "/SYSTEM-gw/../../escaped").c_str(), -1), -1);
    EXPECT_EQ(texts("CZMR-191-C").size(), 1u);
    gen::out_file o;
    // The path starts from the system's directory, which lies one level below the output root. Two
    // steps up therefore end in the parent of that root, where the next check looks for the file.
    EXPECT_EQ(open_system_file(&o, &ctx, 0, "../../%s", "escaped", nullptr, 0444, -1, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "escaped"));
}

TEST(SharedRoutines, YesNoAlwaysAndCounts)
{
    // The values are 0 for no, 1 for yes and 2 for always. Yes follows the condition, while no and
    // always ignore it.
    struct row {
        int value, condition, result;
    } rows[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {2, 0, 1}, {2, 1, 1}};
    for (const row &r : rows)
        EXPECT_EQ(get_yes_no_always(r.value, r.condition), r.result) << r.value << " " << r.condition;
    // A null pointer counts as one, not as zero.
    EXPECT_EQ(count_or_one(nullptr), 1);
    EXPECT_STREQ(shared_file_basename("dir/sub/file.pem"), "file.pem");
    EXPECT_STREQ(shared_file_basename("plain"), "plain");
    // A slash at the end is dropped before the last part is taken; otherwise the name would come
    // out empty.
    EXPECT_STREQ(shared_file_basename("certs/"), "certs");
}

TEST(SharedRoutinesDeathTest, AnInvalidSwitchValueEndsTheProcess)
{
    // GoogleTest runs the statement in a child process, so the exit does not end the test run. The
    // empty pattern accepts whatever the child prints.
    EXPECT_DEATH(get_yes_no_always(3, 1), "");
}

} // namespace
