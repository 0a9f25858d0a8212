// Value types, word dictionary, name tables, text helpers, files and path merging.
#include "runtime/util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/porting.h"
#include "runtime/zevprintf.h"
#include "tests/runtime/tempdir.h"
#include "tests/runtime/util_support.h"

using util_test::logged;
using util_test::messages;

namespace {

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ValueTypes, NamesOfEveryCode)
{
    EXPECT_STREQ(type2str(TYPE_UINT8), "TYPE_UINT8");
    EXPECT_STREQ(type2str(TYPE_WORD), "TYPE_WORD");
    EXPECT_STREQ(type2str(TYPE_RE), "TYPE_RE");
    EXPECT_STREQ(type2str(TYPE_FRACT), "TYPE_FRACT");
    EXPECT_DEATH(type2str(17), "VELK-012-X .*type2str\\(\\): Invalid type \\(17\\)");
}

TEST(ValueTypes, SchemaTypeSpecs)
{
    struct Case {
        const char *spec;
        int type, kind, result;
    } cases[] = {
        {"uint16-LIST", TYPE_UINT16, 1, 0},
        {"UINT16-list", TYPE_UINT16, 1, 0},
        {"addr-SET", TYPE_ADDR, 3, 2},
        {"sock-LIST", TYPE_SOCK, 1, 0},
        {"key-LIST", TYPE_WORD, 1, 1},
        {"key", TYPE_WORD, 0, 0},
        {"name", TYPE_NAME, 0, -1},
        {"interface-NAME", TYPE_NAME, 0, 0},
        {"interface-NAME-LIST", TYPE_NAME, 1, 0},
        {"interface-NAME-SET", TYPE_NAME, 3, 2},
        {"regexp", TYPE_RE, 0, 0},
        {"colour", TYPE_NONE, 0, 0},
        {"uint8-SET-LIST", TYPE_NONE, 1, 0}, // a second list suffix stops the cutting
    };
    for (const Case &c : cases) {
        int type = -1, kind = -1;
        EXPECT_EQ(str2type(c.spec, &type, &kind), c.result) << c.spec;
        EXPECT_EQ(type, c.type) << c.spec;
        EXPECT_EQ(kind, c.kind) << c.spec;
    }
}

TEST(ValueTypes, Compatibility)
{
    struct Case {
        int dst, src, result;
    } cases[] = {
        {TYPE_UINT16, TYPE_PORT, 0},  {TYPE_UINT8, TYPE_UINT16, -1}, {TYPE_SOCK, TYPE_HOST, 0},
        {TYPE_UINT8, TYPE_UINT8, 0},  {TYPE_TIME, TYPE_UINT8, -1},   {TYPE_UINT31, TYPE_UINT32, -1},
        {TYPE_UINT32, TYPE_UINT31, 0}, {TYPE_UINT64, TYPE_PORT, 0},  {TYPE_HOST, TYPE_STR, 0},
        {TYPE_HOST, TYPE_SOCK, -1},   {TYPE_PORT, TYPE_UINT31, -1},  {TYPE_STR, TYPE_HOST, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checktypes(c.dst, c.src), c.result) << c.dst << " <- " << c.src;
    EXPECT_DEATH(checktypes(TYPE_NET, TYPE_NET), "VELK-012-X .*Invalid destination type \\(9\\)");
}

TEST(HostName, ReadOnceAndKept)
{
    char expected[257] = {};
    gethostname(expected, sizeof expected - 1);
    const char *name = get_hostname();
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(get_hostname(), name);
}

TEST(Words, OrderedDictionaryRefusesEqualWords)
{
    zev_word *list = nullptr;
    ASSERT_TRUE(addword(&list, "delta", 4, WORD_UNIQUE | WORD_COPY));
    ASSERT_TRUE(addword(&list, "Alpha", 1, WORD_UNIQUE));
    ASSERT_TRUE(addword(&list, "charlie", 3, WORD_UNIQUE));
    ASSERT_TRUE(addword(&list, "alpha", 2, WORD_UNIQUE)); // differs in case only
    EXPECT_EQ(addword(&list, "charlie", 9, WORD_UNIQUE), nullptr);
    EXPECT_EQ(logged("LIBU-999-T addword(): Word 'charlie' already present").size(), 1u);
    std::string order;
    for (zev_word *w = list; w; w = w->next)
        order += std::string(w->word) + " ";
    EXPECT_EQ(order, "Alpha alpha charlie delta ");
    EXPECT_EQ(findword(list, "CHARLIE")->code, 3);
    EXPECT_EQ(findword(list, "echo"), nullptr);
}

TEST(Words, UnorderedAppendsAndRestartMarkSplitsTheOrder)
{
    zev_word *list = nullptr;
    addword(&list, "b", 1, 0);
    addword(&list, "a", 2, 0);
    EXPECT_STREQ(list->word, "b");
    EXPECT_STREQ(list->next->word, "a");

    // Behind an entry marked 4 the sorted order starts again.
    zev_word *sorted = nullptr;
    addword(&sorted, "m", 1, WORD_SORTED);
    addword(&sorted, "z", 2, WORD_SORTED | WORD_RESTART);
    addword(&sorted, "c", 3, WORD_SORTED);
    std::string order;
    for (zev_word *w = sorted; w; w = w->next)
        order += w->word;
    EXPECT_EQ(order, "mzc");
}

TEST(Words, LinkArray)
{
    zev_word words[] = {{"one", 1, 0, nullptr}, {"two", 2, 0, nullptr}, {nullptr, 0, 0, nullptr}};
    linkwords(words);
    EXPECT_EQ(words[0].next, &words[1]);
    EXPECT_EQ(words[1].next, nullptr);
}

TEST(NameTables, LookupBothWays)
{
    const name_entry table[] = {{"tcp", 6}, {"udp", 17}, {nullptr, 0}};
    EXPECT_EQ(name2entry(table, "UDP")->code, 17);
    EXPECT_EQ(name2entry(table, "icmp"), nullptr);
    EXPECT_EQ(name2entry(nullptr, "tcp"), nullptr);
    EXPECT_EQ(name2entry(table, nullptr), nullptr);
    EXPECT_STREQ(code2name(table, 6), "tcp");
    EXPECT_STREQ(code2name(nullptr, 6), "<NULL>");
    // Two unknown codes can stand in one message.
    char text[64];
    zevsnprintf(text, sizeof text, "%s and %s", code2name(table, 41), code2name(table, 50));
    EXPECT_STREQ(text, "41 and 50");
}

TEST(TextHelpers, TokensPrefixesTrimming)
{
    EXPECT_EQ(tokencmp(nullptr, "abc", 3), -1);
    EXPECT_EQ(tokencmp("ABC", "abcdef", 3), 0);
    EXPECT_EQ(tokencmp("abcd", "abcdef", 3), 1);
    EXPECT_EQ(tokencmp("abx", "abcdef", 3), 1);
    EXPECT_EQ(prefixlen("Config", "conFIGURE"), 6);
    EXPECT_EQ(prefixlen("abc", "xbc"), 0);
    EXPECT_EQ(trimmed_len("word \t\n", 7), 4);
    EXPECT_EQ(trimmed_len("   ", 3), 0);
}

TEST(TextHelpers, DecimalConversion)
{
    uint64_t v = 0;
    const char *end = nullptr;
    errno = 77;
    EXPECT_EQ(adtouq("18446744073709551615x", &v, &end), 0);
    EXPECT_EQ(v, UINT64_MAX);
    EXPECT_STREQ(end, "x");
    EXPECT_EQ(errno, 77);
    EXPECT_EQ(adtouq("-1", &v, &end), EINVAL);
    EXPECT_EQ(adtouq(" 1", &v, &end), EINVAL);
    EXPECT_EQ(adtouq("18446744073709551616", &v, &end), ERANGE);
    EXPECT_EQ(errno, 77);
}

// A machine's temporary directory is the one TMPDIR names, as for any program.
TEST(Files, TestDirectoriesGoWhereTmpdirSays)
{
    TempDir outer;
    ASSERT_FALSE(outer.path.empty());
    const char *was = getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", outer.path.c_str(), 1);
    {
        TempDir inner;
        EXPECT_EQ(inner.path.rfind(outer.path + "/velkor-test-", 0), 0u) << inner.path;
        EXPECT_TRUE(std::filesystem::is_directory(inner.path));
    }
    if (was)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(Files, LinesLongerThanTheBufferAreCutButCounted)
{
    TempDir dir;
    write_file(dir.file("lines"), "short\nsomewhat longer line\n\nlast without newline");
    FILE *f = zev_fopen(dir.file("lines").c_str(), "r");
    ASSERT_TRUE(f);
    char buf[8];
    EXPECT_EQ(fgetline(f, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "short");
    EXPECT_EQ(fgetline(f, buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "somewha");
    EXPECT_EQ(fgetline(f, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fgetline(f, buf, sizeof buf), -1);
    fclose(f);
}

TEST(Files, OpenRewriteRenameFailures)
{
    TempDir dir;
    EXPECT_EQ(zev_fopen(dir.file("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(logged("LIBU-145-C zev_fopen(): Cannot open file").size(), 1u);
    EXPECT_EQ(logged("VELK-100-E").size(), 1u);

    write_file(dir.file("a"), "old contents");
    FILE *f = rewrite_file(dir.file("a").c_str());
    ASSERT_TRUE(f);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(read_file(dir.file("a")), "new");
    EXPECT_EQ(rewrite_file(dir.file("no/such/dir").c_str()), nullptr);
    EXPECT_EQ(logged("LIBU-140-C rewrite_file(): Cannot rewrite file").size(), 1u);

    EXPECT_EQ(zev_rename(dir.file("a").c_str(), dir.file("b").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("b")), "new");
    EXPECT_EQ(zev_rename(dir.file("a").c_str(), dir.file("c").c_str()), -1);
    EXPECT_EQ(logged("LIBU-146-E zev_rename(): Cannot rename file").size(), 1u);
}

TEST(Files, StatKindsAndExpectations)
{
    TempDir dir;
    write_file(dir.file("f"), "x");
    const std::string f = dir.file("f"), d = dir.path, m = dir.file("m");
    struct stat st = {};
    EXPECT_EQ(zev_stat(f.c_str(), FILE_OTHER, &st), FILE_REGULAR);
    EXPECT_EQ(st.st_size, 1);
    EXPECT_EQ(zev_stat(d.c_str(), FILE_DIRECTORY, nullptr), FILE_DIRECTORY);
    EXPECT_EQ(zev_stat("/dev/null", FILE_OTHER, nullptr), FILE_OTHER);
    EXPECT_TRUE(logged("LIBU-14").empty());

    EXPECT_EQ(zev_stat(m.c_str(), FILE_REGULAR, nullptr), FILE_MISSING);
    EXPECT_EQ(logged("LIBU-142-E zev_stat(): File '" + m + "' does not exist").size(), 1u);
    EXPECT_EQ(zev_stat(f.c_str(), FILE_MISSING, nullptr), FILE_REGULAR);
    EXPECT_EQ(logged("LIBU-143-E zev_stat(): File '" + f + "' already exists").size(), 1u);
    EXPECT_EQ(zev_stat(f.c_str(), FILE_DIRECTORY, nullptr), FILE_REGULAR);
    EXPECT_EQ(logged("LIBU-144-E zev_stat(): File '" + f + "' has incorrect type").size(), 1u);
    EXPECT_EQ(zev_stat(m.c_str(), 7, nullptr), FILE_MISSING);
    EXPECT_DEATH(zev_stat(f.c_str(), 7, nullptr), "VELK-012-X .*Invalid filetype \\(7\\)");
}

TEST(FileNames, AllowedCharactersAndLength)
{
    EXPECT_EQ(check_filename("conf/my-file_1.cml", -1, 0), 0);
    EXPECT_EQ(check_filename("a b+c@d,e:f", -1, 0), 0);
    EXPECT_EQ(check_filename("x;rm", -1, 0), -1);
    EXPECT_EQ(logged("LIBU-530-E check_filename(): Illegal char ';' in file name 'x;rm'").size(), 1u);
    EXPECT_EQ(check_filename("ok;bad", 2, 0), 0); // only the given length counts
    EXPECT_EQ(check_filename("$(x)", -1, 0), -1);
    std::string n259(259, 'a');
    EXPECT_EQ(check_filename(n259.c_str(), -1, 0), 0);
    EXPECT_EQ(check_filename(n259.c_str(), -1, 1), -1);
    EXPECT_EQ(logged("LIBU-330-E check_filename(): File name").size(), 1u);
}

TEST(FileNames, SplitBaseAndExtension)
{
    struct Case {
        const char *path, *base, *ext;
    } cases[] = {
        {"/a/b/file.tar.gz", "file.tar.gz", ".gz"},
        {"dir.d/file", "file", ""},
        {"/a/.hidden", ".hidden", ""},
        {"plain", "plain", ""},
        {"/a/b/", "", ""},
    };
    for (const Case &c : cases) {
        const char *base = nullptr, *ext = nullptr;
        splitfn(c.path, &base, &ext);
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        EXPECT_EQ(*ext, 0 == strlen(c.ext) ? '\0' : '.');
    }
    splitfn("x.y", nullptr, nullptr);
    EXPECT_DEATH(splitfn(nullptr, nullptr, nullptr), "VELK-001-X .*NULL argument 'filename'");
}

TEST(MergeName, JoinsAndNormalises)
{
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string here = strcmp(cwd, "/") ? cwd : "";
    struct Case {
        const char *root, *dir, *ref, *name;
        std::string expected;
    } cases[] = {
        {"/r", nullptr, nullptr, "/x/./y/../z", "/r/x/z"},
        {"/r/", nullptr, nullptr, "/x", "/r/x"},
        {nullptr, "/etc/velkor/", nullptr, "a.cml", "/etc/velkor/a.cml"},
        {nullptr, "/etc", "inc/b.cml", "c.cml", "/etc/inc/c.cml"},
        {nullptr, "/etc", "/abs/b.cml", "c.cml", "/abs/c.cml"},
        {"/r", "/d", "/abs/b.cml", "../c.cml", "/r/c.cml"},
        {"/r", "/d", nullptr, "/x/", "/r/x/"},
        {"/r", nullptr, nullptr, "/x/.", "/r/x/"},
        {nullptr, nullptr, nullptr, "f", here + "/f"},
        {"/r", "/", nullptr, "f", "/r/f"},
    };
    for (const Case &c : cases) {
        const char *r = mergename(c.root, c.dir, c.ref, c.name);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

TEST(MergeName, RefusesEscapesBadRootsAndLongNames)
{
    struct Case {
        const char *root, *dir, *name, *message;
    } cases[] = {
        {"/r", nullptr, "/../etc/passwd", "LIBU-534-E mergename(): Path '/../etc/passwd' invalid"},
        {"/r", nullptr, "/x/../../y", "LIBU-534-E mergename(): Path '/x/../../y' invalid"},
        {"/r", nullptr, "/..", "LIBU-534-E mergename(): Path '/..' invalid"},
        {"r", nullptr, "/x", "LIBU-534-E mergename(): Path 'r' invalid"},
        {nullptr, "relative", "x", "LIBU-534-E mergename(): Path 'relative' invalid"},
    };
    for (const Case &c : cases) {
        messages().clear();
        EXPECT_EQ(mergename(c.root, c.dir, nullptr, c.name), nullptr) << c.name;
        EXPECT_EQ(logged(c.message).size(), 1u) << c.name;
    }
    std::string long_name = "/" + std::string(258, 'n');
    EXPECT_EQ(mergename(nullptr, nullptr, nullptr, long_name.c_str()), nullptr);
    std::string part = "/" + std::string(200, 'p');
    EXPECT_EQ(mergename(part.c_str(), nullptr, nullptr, part.c_str()), nullptr);
    EXPECT_EQ(logged("LIBU-533-E mergename(): Filename").size(), 2u);
    EXPECT_DEATH(mergename("/r", nullptr, nullptr, nullptr), "VELK-001-X .*NULL argument 'name'");
}

TEST(MergeName, ClimbingAboveTheRootWorkingDirectory)
{
    char saved[PATH_MAX];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(mergename(nullptr, nullptr, nullptr, "../x"), nullptr);
    EXPECT_EQ(logged("LIBU-534-E mergename(): Path '../x' invalid").size(), 1u);
    EXPECT_STREQ(mergename(nullptr, nullptr, nullptr, "x"), "/x");
    ASSERT_EQ(chdir(saved), 0);
}

TEST(Commands, WordsStaySeparateAndNothingIsInterpreted)
{
    TempDir dir;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const std::string target = dir.file("a b;echo x>pwned");
    EXPECT_EQ(call_system("touch %s", target.c_str()), 0);
    EXPECT_EQ(access(target.c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("pwned").c_str(), F_OK), 0);
    EXPECT_EQ(logged("LIBU-950-T call_system(): Running command 'touch " + target + "'").size(), 1u);

    // Quotes of the form group a word and are removed.
    EXPECT_EQ(call_system("sh -c 'printf %%s \"$0\" > %s' %s", dir.file("out").c_str(), "$(id)"), 0);
    EXPECT_EQ(read_file(dir.file("out")), "$(id)");

    EXPECT_EQ(call_system("false"), 1);
    EXPECT_EQ(logged("LIBU-150-E call_system(): Command 'false' failed with rc 1").size(), 1u);
    EXPECT_EQ(call_system("%s", dir.file("no-such-program").c_str()), 127);
}

TEST(Commands, RedirectionsOfTheForm)
{
    TempDir dir;
    const std::string out = dir.file("out file"), err = dir.file("err");
    EXPECT_EQ(call_system("echo one >%s", out.c_str()), 0);
    EXPECT_EQ(call_system("echo two >> %s", out.c_str()), 0);
    EXPECT_EQ(read_file(out), "one\ntwo\n");
    EXPECT_EQ(logged("LIBU-950-T call_system(): Running command 'echo two >>" + out + "'").size(), 1u);
    EXPECT_NE(call_system("ls %s 2>%s", dir.file("missing").c_str(), err.c_str()), 0);
    EXPECT_NE(read_file(err), "");
    EXPECT_EQ(call_system("sh -c 'echo e >&2' 2>&1 >%s", out.c_str()), 0);
    EXPECT_EQ(call_system("cat <%s", out.c_str()), 0);
    // A substituted text is never an operator, and a lone operator is malformed.
    EXPECT_EQ(call_system("echo %s", ">x"), 0);
    EXPECT_NE(access(">x", F_OK), 0);
    EXPECT_NE(access("x", F_OK), 0);
    EXPECT_EQ(call_system("echo >"), -1);
}

TEST(Commands, TooLongOrUnbalancedIsNotRun)
{
    TempDir dir;
    std::string arg(4100, 'a');
    EXPECT_EQ(call_system("touch %s/%s", dir.path.c_str(), arg.c_str()), -1);
    EXPECT_EQ(call_system("touch '%s", dir.file("x").c_str()), -1);
    EXPECT_NE(access(dir.file("x").c_str(), F_OK), 0);
}

TEST(Cleanup, UnlinkPointer)
{
    int value = 5;
    int *p = &value;
    unlink_ptr(&p);
    EXPECT_EQ(p, nullptr);
}
