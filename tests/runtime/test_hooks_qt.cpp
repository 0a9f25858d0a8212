// The Qt-backed host hooks: regular expressions, service names from the compiled-in table,
// the library's regular expression objects on top of them, and the one conversion into the
// appliance's 8-bit set.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegExp>
#include <QResource>

#include <cstring>
#include <string>

#include "runtime/hooks.h"
#include "runtime/qt/codec.h"
#include "runtime/qt/hooks_qt.h"
#include "runtime/qt/services.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"
#include "tests/runtime/util_support.h"

using util_test::logged;

namespace {

// Installs the hooks before each test of this fixture, since the hooks are global and the NoHooks
// test clears them; the order of the tests then does not matter.
struct QtHooks : ::testing::Test {
    void SetUp() override { zev_install_qt_hooks(); }
};

} // namespace

TEST_F(QtHooks, ServicePortsFromTheCompiledInTable)
{
    // Port 0 means that there is no such entry. Name and protocol are both compared with case:
    // "smtp" with "tcp" gives 25, while "SMTP" with "tcp" and "smtp" with "TCP" give 0.
    struct Case {
        const char *name, *protocol;
        int port;
    } cases[] = {
        {"smtp", "tcp", 25},  {"SMTP", "tcp", 0},   {"smtp", "sctp", 0}, {"domain", "udp", 53},
        {"ssh", "tcp", 22},   {"ntp", "udp", 123},  {"mail", "tcp", 0},  {"no-such", "tcp", 0},
        {"smtp", "TCP", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(service_port(c.name, c.protocol), c.port) << c.name << "/" << c.protocol;
}

TEST(ServiceTable, StoredCompressedWithZlib)
{
    QResource res(QStringLiteral(":res/services"));
    ASSERT_TRUE(res.isValid());
    // The compression is checked on the resource itself, because QFile unpacks it while reading
    // and shows only the plain text.
    EXPECT_EQ(res.compressionAlgorithm(), QResource::ZlibCompression);
    QFile file(QStringLiteral(":res/services"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("smtp\t\t25/tcp"));
}

TEST(ServiceTable, CommentLinesLookingLikeEntriesAreSkipped)
{
    // The first and third lines would yield the names "#" and "#private" if they were split like
    // entries. "odd" has no numeric port, "other" has a protocol that is not asked for, and "lmtp"
    // comes twice with different ports.
    QByteArray text = "#\t\t24/tcp\t\t# any private mail system\n"
                      "# 26/udp\n"
                      "#private 27/tcp\n"
                      "lmtp\t\t24/tcp\n"
                      "quake\t\t26000/udp\t\t# game\n"
                      "odd\t\tx/tcp\n"
                      "other\t\t99/ddp\n"
                      "lmtp\t\t2400/tcp\n";
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    // Fills the table that the static lookups share across the whole process, so the names here
    // are ones that the other port test does not ask for.
    Services::fill(buffer);
    // The first lookup adds the table's own entries, which use none of these names; a later
    // line of the same name wins.
    EXPECT_EQ(Services::getServicePort("lmtp", "tcp"), 2400);
    EXPECT_EQ(Services::getServicePort("quake", "udp"), 26000);
    EXPECT_EQ(Services::getServicePort("odd", "tcp"), 0);
    EXPECT_EQ(Services::getServicePort("other", "tcp"), 0);
    EXPECT_EQ(Services::getServicePort("#", "tcp"), 0);
    EXPECT_EQ(Services::getServicePort("#private", "tcp"), 0);
}

TEST(NoHooks, NothingCompilesAndNoServiceIsKnown)
{
    zev_set_host_hooks(nullptr);
    zev_regex_t re = nullptr;
    EXPECT_EQ(zev_regcomp(&re, "a", 0), -1);
    EXPECT_EQ(service_port("smtp", "tcp"), 0);
    char text[8];
    // The result is the room the whole message needs with its closing zero, not the number of
    // bytes written. Here it exceeds 8, and the buffer holds seven characters and the zero.
    EXPECT_GT(zev_regerror(-1, &re, text, sizeof text), sizeof text);
    EXPECT_EQ(strlen(text), sizeof text - 1);
}

TEST_F(QtHooks, MatchAnywhereCaretAndCase)
{
    // A result of 0 is a match and 1 is none. The search may start anywhere, so "b" is found in
    // "abc", but "^b" is tied to the start and fails. Flag 4 drops case: "ABC" finds "xabcx" with
    // it and misses without it.
    struct Case {
        const char *pattern;
        int flags;
        const char *text;
        int result;
    } cases[] = {
        {"b", 1, "abc", 0},     {"^b", 1, "abc", 1},       {"^a", 1, "abc", 0},
        {"ABC", 1 | 4, "xabcx", 0}, {"ABC", 1, "xabcx", 1}, {"a+b", 8, "caaab", 0},
        {"\xe8", 4, "\xc8", 0}, // ISO-8859-2 letters compare without case too
    };
    for (const Case &c : cases) {
        zev_regex_t re = nullptr;
        ASSERT_EQ(zev_regcomp(&re, c.pattern, c.flags), 0) << c.pattern;
        EXPECT_EQ(zev_regexec(&re, c.text), c.result) << c.pattern << " ~ " << c.text;
        zev_regfree(&re);
        // Freeing also clears the caller's handle, and that is what makes the second call a no-op.
        EXPECT_EQ(re, nullptr);
        zev_regfree(&re); // an empty handle is left alone
    }
}

TEST_F(QtHooks, InvalidPatternReportsTheToolkitText)
{
    zev_regex_t re = nullptr;
    EXPECT_EQ(zev_regcomp(&re, "(ab", 1), -1);
    // A failed compilation still leaves a handle, because the error text is read from it; it has
    // to be freed like a good one.
    ASSERT_NE(re, nullptr);
    // The expected text comes from the same toolkit class at run time, so the test does not depend
    // on the wording of the installed version.
    QRegExp reference(QStringLiteral("(ab"), Qt::CaseSensitive, QRegExp::RegExp2);
    const QByteArray expected = reference.errorString().toUtf8();
    char text[256];
    EXPECT_EQ(zev_regerror(0, &re, text, sizeof text), size_t(expected.size()) + 1);
    EXPECT_EQ(QByteArray(text), expected);
    // Four bytes take three characters and the closing zero, while the returned size stays that of
    // the full text, so a caller can tell that it was cut.
    char small[4];
    EXPECT_EQ(zev_regerror(0, &re, small, sizeof small), size_t(expected.size()) + 1);
    EXPECT_EQ(QByteArray(small), expected.left(3));
    zev_regfree(&re);
}

TEST_F(QtHooks, RegexpObjectsOfEveryOption)
{
    regexp_obj plain = {}, re = {}, icase = {};
    ASSERT_EQ(makeregexp(&plain, RE_PLAIN_ICASE, "Example.COM"), 0);
    // Plain text is compared directly and never compiled. Its dot is an ordinary character, which
    // is why "exampleXcom" does not match.
    EXPECT_EQ(plain.re, nullptr);
    EXPECT_EQ(testregexp(&plain, "example.com"), 0);
    EXPECT_NE(testregexp(&plain, "exampleXcom"), 0);

    ASSERT_EQ(makeregexp(&re, RE_REGEX, "^ab+c$"), 0);
    EXPECT_EQ(testregexp(&re, "abbbc"), 0);
    EXPECT_EQ(testregexp(&re, "ABC"), 1);
    ASSERT_EQ(makeregexp(&icase, RE_REGEX_ICASE, "^ab+c$"), 0);
    EXPECT_EQ(testregexp(&icase, "ABC"), 0);
    // Recompiling must keep the option: "abC" still matches without regard to case.
    EXPECT_EQ(recompile_regexp(&icase, 1), 0);
    EXPECT_EQ(testregexp(&icase, "abC"), 0);

    regexp_obj bad = {};
    EXPECT_EQ(makeregexp(&bad, RE_REGEX, "a(b"), -1);
    // The pattern is kept even though the compilation failed, and the failure is logged exactly
    // once.
    EXPECT_STREQ(bad.pattern, "a(b");
    EXPECT_EQ(logged("LIBU-510-E makeregexp(): Compilation of 'a(b' failed for: ").size(), 1u);

    freeregexp(&re);
    EXPECT_EQ(re.option, RE_RELEASED);
    // The RE_RELEASED mark lets a second release pass without effect.
    freeregexp(&re);
    // EXPECT_DEATH runs its statement in a child process, so the fatal exit leaves this process
    // and the object unchanged.
    EXPECT_DEATH(makeregexp(&re, 4, "x"), "VELK-012-X .*Invalid regexp option \\(4\\)");
    EXPECT_DEATH(testregexp(nullptr, "x"), "VELK-001-X .*NULL argument 're'");
}

TEST_F(QtHooks, PooledObjectsAreReleasedWithTheirPool)
{
    pool *p = pool_new(current_pool, "regexp test", -1, -1, -1, nullptr);
    pool *saved = current_pool;
    // The new object attaches itself to the pool that is current when it is made, so the pool is
    // switched just for that call. It is switched back before pool_destroy(), or current_pool
    // would point to a destroyed pool.
    current_pool = p;
    regexp_obj re = {};
    ASSERT_EQ(makeregexp(&re, RE_REGEX, "x"), 0);
    current_pool = saved;
    EXPECT_EQ(re.pool, p);
    pool_clear(p);
    // Clearing the pool released the expression through its clean-up. The object itself is a local
    // variable and can still be read.
    EXPECT_EQ(re.option, RE_RELEASED);
    EXPECT_EQ(logged("LIBU-912-F freeregexp(): Cleaning up regexp for 'x'").size(), 1u);
    pool_destroy(p);
}

TEST_F(QtHooks, PlainTextTurnedIntoLiteralExpression)
{
    // The text is escaped character by character and put between prefix and suffix, where a null
    // one adds nothing: "a.b" with "^" and "$" becomes ^a\.b$. The option reads RE_REGEX_ICASE
    // afterwards, also where RE_NO_POOL was given.
    struct Case {
        int option;
        const char *text, *prefix, *suffix, *pattern;
    } cases[] = {
        {RE_PLAIN_ICASE, "a.b", "^", "$", "^a\\.b$"},
        {RE_PLAIN_ICASE | RE_NO_POOL, "(x)*+?[y]{z}\\", nullptr, nullptr,
         "\\(x\\)\\*\\+\\?\\[y\\]\\{z\\}\\\\"},
    };
    for (const Case &c : cases) {
        regexp_obj re = {};
        ASSERT_EQ(makeregexp(&re, c.option, c.text), 0);
        ASSERT_EQ(raw2regexp(&re, c.prefix, c.suffix), 0);
        EXPECT_EQ(re.option, RE_REGEX_ICASE);
        EXPECT_STREQ(re.pattern, c.pattern);
        // Whatever special characters the text holds, the expression made from it must match that
        // text.
        EXPECT_EQ(testregexp(&re, c.text), 0);
        freeregexp(&re);
    }
    regexp_obj re = {};
    makeregexp(&re, RE_PLAIN_ICASE, "a.b");
    raw2regexp(&re, "^", "$");
    EXPECT_EQ(testregexp(&re, "A.B"), 0);
    // The escaped dot rejects "axb", and the caret rejects "xa.b".
    EXPECT_EQ(testregexp(&re, "axb"), 1);
    EXPECT_EQ(testregexp(&re, "xa.b"), 1);
    // Other options and empty patterns stay as they are.
    regexp_obj other = {};
    makeregexp(&other, RE_REGEX, "a.b");
    EXPECT_EQ(raw2regexp(&other, "^", "$"), 0);
    EXPECT_STREQ(other.pattern, "a.b");
}

// Every byte the set decodes converts back to itself: a name read from the appliance is
// named again by its own bytes.
TEST(EightBit, EveryByteRoundTrips)
{
    // Includes the zero byte, which survives because QByteArray and QString carry their length.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::optional<ApplianceText> back = ApplianceText::of(fromEightBit(all));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->bytes(), all);
}

// Exact bytes after composing, or a refusal naming the first character the set lacks: the
// letters of the text that stand for it, and its words (invisible ones by code alone).
TEST(EightBit, ExactOrRefusedNamingTheCharacter)
{
    struct Case
    {
        const char *text;
        const char *bytes;       // null: refused
        const char *words;       // the refusal's words
        int position, length;    // where the refused letters stand in the text given
    };
    // Positions and lengths count UTF-16 units of the text as given, before composing. In "Espan"
    // with a combining tilde, n and tilde form one refused letter at 4 with length 2; the flame is
    // a surrogate pair, also 2. No composed q with acute exists, so the mark is named, but the
    // range covers the q too. The split literal in the third row keeps the "b" out of the hex
    // escape.
    const Case cases[] = {
        {"plain $'\"\n", "plain $'\"\n", "", -1, 0},
        {"\u00e1 \u0151 \u0171 \u010d \u00df \u0141 \u017e", "\xe1 \xf5 \xfb \xe8 \xdf \xa3 \xbe", "", -1, 0},
        {"a\u00a0b", "a\xa0" "b", "", -1, 0},
        {"Cafe\u0301", "Caf\xe9", "", -1, 0},
        {"rm \u0436\u0436.txt", nullptr, "\"\u0436\" (U+0436)", 3, 1},
        {"a \u2014 b", nullptr, "\"\u2014\" (U+2014)", 2, 1},
        {"x\u202Etxt.exe", nullptr, "U+202E", 1, 1},
        {"aq\u0301", nullptr, "U+0301", 1, 2},
        {"Espan\u0303a", nullptr, "\"\u00f1\" (U+00F1)", 4, 2},
        {"hot \U0001F525", nullptr, "\"\U0001F525\" (U+1F525)", 4, 2},
        {"em\u2003space", nullptr, "U+2003", 2, 1},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EightBitRefusal refusal;
        const std::optional<ApplianceText> bytes = ApplianceText::of(text, &refusal);
        EXPECT_EQ(bytes.has_value(), c.bytes != nullptr) << c.text;
        EXPECT_EQ(fits8bit(text), c.bytes != nullptr) << c.text;
        if (bytes) {
            EXPECT_EQ(bytes->bytes(), QByteArray(c.bytes)) << c.text;
            // Compared with the composed form, not with the input: "Cafe" and its combining accent
            // are five units going in and four coming out.
            EXPECT_EQ(bytes->text(), applianceForm(text)) << c.text;
            EXPECT_TRUE(refusal.isEmpty());
            // Accepted texts stop here, so the -1 and 0 in their rows are not compared.
            continue;
        }
        EXPECT_EQ(refusal.words(), QString::fromUtf8(c.words)) << c.text;
        EXPECT_EQ(refusal.position, c.position) << c.text;
        EXPECT_EQ(refusal.length, c.length) << c.text;
        // The separate query must name the same character as the refusal that ApplianceText::of()
        // filled in.
        EXPECT_EQ(eightBitRefusal(text).character, refusal.character) << c.text;
    }
    // A lone surrogate is no character at all: refused by its code.
    EXPECT_FALSE(ApplianceText::of(QString(QChar(0xD800))).has_value());
    EXPECT_EQ(eightBitRefusal(QString(QChar(0xD800))).words(), QStringLiteral("U+D800"));
}
