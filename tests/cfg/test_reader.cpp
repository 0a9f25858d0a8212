// Statements, sections, items, recovery and versions of the reading loop.
#include "tests/cfg/toy.h"

#include "tests/runtime/tempdir.h"

using Strings = std::vector<std::string>;

TEST_F(CfgTest, TwoNonMembersGiveOneMessageAndTwoErrors)
{
    EXPECT_EQ(read("foo; bar;"), 2);
    EXPECT_EQ(cfg_errors, 2);
    EXPECT_EQ(faults(), Strings{"CFGR-518-E .: Word 'foo' is not a SECTION/ITEM name"});
    EXPECT_EQ(toy::ends, Strings{"(root)"});
}

TEST_F(CfgTest, FaultsCarryTheLocationOfTheLastLocInfo)
{
    EXPECT_EQ(read("cml-loc-info \"a.b\"; val 300; cml-loc-info \"a.c\"; foo; }"), 2);
    EXPECT_EQ(codes(), (Strings{"CFGR-542-E", "CFGR-518-E"}));
    EXPECT_EQ(faults()[0].substr(0, 16), "CFGR-542-E a.b: ");
    EXPECT_EQ(faults()[1], "CFGR-518-E a.c: Word 'foo' is not a SECTION/ITEM name");
    // Positions kept while reading keep the location of their time.
    ASSERT_TRUE(root.val.head.pos.location);
    EXPECT_STREQ(root.val.head.pos.location, "a.b");
}

TEST_F(CfgTest, RecoveryAfterFaults)
{
    struct Case {
        const char *text;
        int errors;
        Strings codes;
        int value;  // of val afterwards, -1 when not given
    };
    const Case cases[] = {
        {"; ; val 7; }", 0, {}, 7},
        // A brace group where a statement belongs is one fault, skipped whole.
        {"{ val 1; foo; } val 2; }", 1, {"CFGR-517-E"}, 2},
        {"val 1 2; val 3; }", 2, {"CFGR-511-E", "CFGR-559-E"}, 3},
        {"denied 1; denied; val 4; }", 2, {"CFGR-519-E"}, 4},
        // A stray atom while skipping is silent, a word after the statement is reported again once read.
        {"foo 1 2 3; val 5; }", 1, {"CFGR-518-E"}, 5},
        {"5; val 6; }", 1, {"CFGR-517-E"}, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture::lines.clear();
        EXPECT_EQ(read(c.text), c.errors);
        EXPECT_EQ(codes(), c.codes);
        EXPECT_EQ(root.val.head.present ? (int)(uint8_t)root.val.value.q : -1, c.value);
    }
}

TEST_F(CfgTest, MemberThatCouldNotBeMade)
{
    EXPECT_EQ(read("broken; broken 1; val 1; }"), 3);
    EXPECT_EQ(codes(), (Strings{"CFGR-110-E", "CFGR-110-E", "CFGR-511-E"}));
    EXPECT_EQ(faults()[0], "CFGR-110-E .: Member 'broken' not initialized");
    EXPECT_EQ(root.val.value.q & 0xff, 1u);
}

TEST_F(CfgTest, UnknownReaderAnswerIsAPanic)
{
    EXPECT_DEATH(
        {
            log_to_stderr();
            read("weird; }");
        },
        "CFGR-000-X \\*\\*PANIC\\*\\* \\[readcfg:[0-9]+\\] getsectbody\\(\\): Function sub_configuration string\\(\\) returned 7");
}

TEST_F(CfgTest, ItemsArgumentsAndTheirEnd)
{
    EXPECT_EQ(read("pair 1; pair 2 3; rep 10; rep 11; rep 12 }"), 1);
    EXPECT_EQ(codes(), Strings{"CFGR-559-E"});
    EXPECT_EQ(root.pair.a, 2);
    EXPECT_EQ(root.pair.b, 3);
    Strings ordinals;
    for (cfg_item *e = root.rep; e; e = e->next)
        ordinals.push_back(std::to_string(e->ordinal) + "=" +
                           std::to_string(reinterpret_cast<toy_item *>(e)->value.q & 0xffff));
    EXPECT_EQ(ordinals, (Strings{"1=10", "2=11", "3=12"}));
    EXPECT_EQ(toy::item_ends, (Strings{"pair", "pair", "rep", "rep", "rep"}));
    // The item's position is that of its ';'.
    EXPECT_EQ(root.pair.head.pos.column, 17);
}

TEST_F(CfgTest, StoppedArgumentLoopLeavesTheRestAsStatements)
{
    // "stop" ends at its first argument: "x" is then a statement of its own.
    EXPECT_EQ(read("stop x; ; val 1; }"), 1);
    EXPECT_EQ(codes(), Strings{"CFGR-518-E"});
    EXPECT_TRUE(toy::item_ends.size() == 1 && toy::item_ends[0] == "val");
}

TEST_F(CfgTest, SectionsUniqueAndNamed)
{
    EXPECT_EQ(read("sub { val 1; } host a { val 2; } host b { } host A { pair 9; } sub { val 3; } }"), 3);
    EXPECT_EQ(codes(), (Strings{"CFGR-550-E", "CFGR-550-E", "CFGR-559-E"}));
    ASSERT_TRUE(root.sub);
    EXPECT_EQ(root.sub->val.value.q & 0xff, 3u);
    toy_section *a = reinterpret_cast<toy_section *>(root.hosts);
    ASSERT_TRUE(a && a->head.next);
    EXPECT_STREQ(a->head.name, "a");
    EXPECT_EQ(a->head.ordinal, 1);
    EXPECT_EQ(a->val.value.q & 0xff, 2u);
    EXPECT_EQ(a->pair.a, 9);  // both bodies filled the same instance
    EXPECT_EQ(a->head.next->ordinal, 2);
    EXPECT_FALSE(a->head.next->next);
    EXPECT_EQ(a->head.parent, &root.head);
    // Sub-sections are checked before their parents, each at its closing brace.
    EXPECT_EQ(toy::ends, (Strings{"(sub)", "a", "b", "a", "(sub)", "(root)"}));
    EXPECT_EQ(a->head.pos.column, 62) << "the closing brace of the second body";
}

TEST_F(CfgTest, SectionNames)
{
    const std::string n64(64, 'n'), n65(65, 'm');
    // The section after "host ;" lends its body to the nameless one (the "{" is looked for).
    EXPECT_EQ(read("host " + n64 + " { } host " + n65 + " { } host { } host ; host { } }"), 4);
    EXPECT_EQ(codes(), (Strings{"CFGR-552-E", "CFGR-551-E", "CFGR-551-E", "CFGR-512-E"}));
    Strings names;
    for (cfg_section *s = root.hosts; s; s = s->next)
        names.push_back(s->name);
    EXPECT_EQ(names, (Strings{n64, std::string(64, 'm'), "-noname", "-noname"}));
    EXPECT_EQ(faults()[1], "CFGR-551-E .: Section name expected (found '{')");
}

TEST_F(CfgTest, SectionWithoutBrace)
{
    // The body after the dropped atoms is still the section's, and dropping goes on up to
    // the brace that closes the enclosing section.
    EXPECT_EQ(read("sub x y { val 4; } val 5; } val 6;"), 1);
    EXPECT_EQ(codes(), Strings{"CFGR-512-E"});
    ASSERT_TRUE(root.sub);
    EXPECT_EQ(root.sub->val.value.q & 0xff, 4u);
    EXPECT_FALSE(root.val.head.present);
    EXPECT_EQ(toy::ends, (Strings{"(sub)", "(root)"}));
}

TEST_F(CfgTest, EndOfInputWithoutClosingBrace)
{
    for (int options : {int(OPT_NO_VERSION_CHECK), OPT_NO_VERSION_CHECK | OPT_EOF_WITHOUT_END}) {
        toy::ends.clear();
        LogCapture::lines.clear();
        EXPECT_EQ(read("sub { val 1; ", options), 1);
        EXPECT_EQ(codes(), Strings{"CFGR-515-E"});
        EXPECT_EQ(toy::ends, options & OPT_EOF_WITHOUT_END ? Strings{} : (Strings{"(sub)", "(root)"}));
    }
}

TEST_F(CfgTest, VersionStatements)
{
    // Nothing computed the schema's version yet: the first member without VERSION is a fault, once.
    EXPECT_EQ(read("VERSION 5; VERSION x; val 1; val 2; }", 0), 3);
    EXPECT_EQ(codes(), (Strings{"CFGR-504-C", "CFGR-505-W", "CFGR-502-E", "CFGR-559-E"}));
    EXPECT_EQ(root.val.value.q & 0xff, 2u);
}

TEST_F(CfgTest, VersionTagIsCompared)
{
    EXPECT_STREQ(getcdfversion(), "VELKOR-3_12_2-H3");
    EXPECT_EQ(read("version \"velkor-3_12_2-h3\"; val 1; }", 0), 0);
    EXPECT_TRUE(faults().empty());
    EXPECT_EQ(read("val 1; }", 0), 0) << "a version read once counts for later reads";
    // Only the first statement counts; a different tag is a warning.
    cfg_reader.version_stmt[0] = 0;
    EXPECT_EQ(read("VERSION VELKOR-3_11_0-H1; val 1; }", 0), 0);
    EXPECT_EQ(codes(), Strings{"CFGR-503-W"});
    EXPECT_EQ(faults()[0], "CFGR-503-W .: Incompatible version, \"VELKOR-3_12_2-H3\" expected");
}

TEST_F(CfgTest, VersionWithoutTagKeepsTheNextStatement)
{
    EXPECT_EQ(read("VERSION ; val 3; }", 0), 2);
    EXPECT_EQ(codes(), (Strings{"CFGR-504-C", "CFGR-502-E"}));
    EXPECT_EQ(root.val.value.q & 0xff, 3u);
}

TEST_F(CfgTest, CdfVersionDropsABuildLetter)
{
    strcpy(version_tag, "VELKOR-3_12_2b-H3");
    EXPECT_STREQ(getcdfversion(), "VELKOR-3_12_2-H3");
    strcpy(version_tag, "VELKOR-9");
    EXPECT_STREQ(getcdfversion(), "VELKOR-3_12_2-H3") << "computed once";
}

TEST_F(CfgTest, CheckMessagesThroughCfgerror)
{
    start("x; }");
    cfgerror(nullptr, "Something wrong");
    cfgerror("CZMR-801-W", "Only a warning");
    cfgerror("CASE-500-E", nullptr);
    cfgerror("CFGR-10%-E", "percent");
    EXPECT_EQ(cfg_errors, 3);
    EXPECT_EQ(LogCapture::lines.size() >= 3, true);
    Strings mine;
    for (const auto &l : LogCapture::lines)
        if (l.find("wrong") != std::string::npos || l.find("warning") != std::string::npos ||
            l.find("percent") != std::string::npos)
            mine.push_back(l);
    EXPECT_EQ(mine, (Strings{"CFGR-500-E .: Something wrong", "CZMR-801-W .: Only a warning",
                             "CFGR-10?-E .: percent"}));
}

TEST_F(CfgTest, StatementHelpers)
{
    start("a { b; } c; d");
    EXPECT_EQ(skipstatement(7), 7);
    EXPECT_STREQ(cfg_atomtext(), "d");
    EXPECT_EQ(skipstatement(7), -1);

    start("a ; b } c x y; z");
    EXPECT_EQ(expectsemicolon(0), 0);
    EXPECT_STREQ(cfg_atomtext(), "b");
    EXPECT_EQ(expectsemicolon(0), 0);
    EXPECT_EQ(cfg_reader.atom, ATOM_RBRACE);
    cfg_nextatom();
    EXPECT_EQ(expectsemicolon(1), -1);
    EXPECT_STREQ(cfg_atomtext(), "z");
    EXPECT_EQ(cfg_errors, 0);
    EXPECT_EQ(expectsemicolon(0), -1);
    EXPECT_EQ(codes(), Strings{"CFGR-511-E"});
}

TEST_F(CfgTest, MissingSectionReports)
{
    cfg_position pos{3, 9, nullptr};
    report_missing_section(&pos, "interface", "eth9");
    pos.location = "system.a";
    report_missing_section(&pos, "host", "h");
    EXPECT_EQ(cfg_errors, 2);
    EXPECT_EQ(faults(), (Strings{"CFGR-531-E Line 3, char 9: No 'interface' section has name 'eth9'",
                                 "CFGR-531-E system.a: No 'host' section has name 'h'"}));
    EXPECT_EQ(globsearch_isrelated("a", "b"), -1);
}

TEST_F(CfgTest, FileInputPrintsLinesAndChars)
{
    std::string path;
    ASSERT_NO_FATAL_FAILURE(temp_file("val 1;\n  foo;\n}\nval 2;\n", &path));
    root = toy_section{};
    initcfgreader(OPT_NO_VERSION_CHECK);
    EXPECT_EQ(readfilecfg(path.c_str(), toy::read, &root.head), 2);
    EXPECT_EQ(faults(), (Strings{"CFGR-518-E Line 2, char 3: Word 'foo' is not a SECTION/ITEM name",
                                 "CFGR-514-E Line 3, char 1: End of configuration expected"}));
    EXPECT_EQ(closecfg(), 2);

    initcfgreader(0);
    EXPECT_EQ(readfilecfg("", toy::read, &root.head), 1);
    EXPECT_EQ(readfilecfg("/nonexistent/x.cfg", toy::read, &root.head), 1);
    EXPECT_EQ(codes().back(), "CFGR-109-E");
    EXPECT_EQ(cfg_errors, 2);
}

TEST_F(CfgTest, NoTraceShowsTheTextOrItsValues)
{
    EXPECT_EQ(read("val \"s3cr3t-psk\"; }"), 1);  // an integer expected: the value is refused
    for (const auto &l : LogCapture::lines)
        if (l.compare(0, 5, "CFGR-") == 0) {
            EXPECT_EQ(l.find("s3cr3t"), std::string::npos) << l;
        }
}

TEST_F(CfgTest, LongSectionChainsFindTheirNamesAsShortOnesDo)
{
    // Past a few dozen siblings the reader looks names up in an index: the same instances,
    // ordinals and redefinitions as the walk along the chain.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "host h" + std::to_string(i) + " { } ";
    text += "host H7 { val 5; } host h99 { } host new { } host NEW { } }";
    EXPECT_EQ(read(text), 3);
    EXPECT_EQ(codes(), (Strings{"CFGR-550-E", "CFGR-550-E", "CFGR-550-E"}));
    Strings names;
    int ordinal = 0;
    for (cfg_section *s = root.hosts; s; s = s->next) {
        EXPECT_EQ(s->ordinal, ++ordinal);
        names.push_back(s->name);
    }
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[7], "h7");
    EXPECT_EQ(names[100], "new");
    EXPECT_EQ(reinterpret_cast<toy_section *>(root.hosts->next->next->next->next->next->next->next)->val.value.q & 0xff, 5u);
    // A second reading into a fresh root starts a fresh index.
    EXPECT_EQ(read("host x { } host X { } }"), 1);
    EXPECT_STREQ(root.hosts->name, "x");
    EXPECT_FALSE(root.hosts->next);
}

// The fixture's files go where TMPDIR says, as any program's.
TEST_F(CfgTest, TemporaryFilesGoWhereTmpdirSays)
{
    TempDir outer;
    ASSERT_FALSE(outer.path.empty());
    setenv("TMPDIR", outer.path.c_str(), 1);
    std::string path;
    temp_file("val 1;\n", &path);
    unsetenv("TMPDIR");
    EXPECT_EQ(path.rfind(outer.path + "/cfgtest-", 0), 0u) << path;
}
