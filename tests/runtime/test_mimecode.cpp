/*
 * Runs the quoted-printable, encoded-word and Base64 routines over short inputs. The
 * quoted-printable calls advance an output pointer through a stack buffer, and the tests rebuild
 * the text from the distance it moved, so no terminator is needed. The pool based calls return
 * finished strings instead. Flags and log codes are compared along with the text, because some bad
 * input is reported while decoding goes on.
 */
#include <cstring>
#include <string>

#include "runtime/lists.h"
#include "runtime/mimecode.h"
#include "tests/runtime/mail_fixture.h"

using MimeCode = MailTest;

namespace {

// One call encodes at most one line. rc is 0 when a line ended, by line feed or soft break, and -1
// when the input ran out first; consumed says where the next call has to resume.
struct qp_enc {
    std::string in;
    size_t room;
    int encode_lf;
    std::string out;
    size_t consumed;
    int rc;
};

} // namespace

TEST_F(MimeCode, QuotedPrintableEncoding)
{
    // A blank before a line feed becomes =20. With room 8, "hello =" breaks after the blank and
    // keeps a column for the '='. With encode_lf set, a line feed turns into =0A and no longer
    // ends the line.
    const qp_enc cases[] = {
        {"a b\n", 76, 0, "a b", 4, 0},
        {"a \n", 76, 0, "a=20", 3, 0},
        {"hello world", 8, 0, "hello =", 6, 0},
        {"x=y!", 76, 0, "x=3Dy=21", 4, -1},
        {"a\nb", 76, 1, "a=0Ab", 3, -1},
        {"abcdef", 4, 0, "abc=", 3, 0},       // no blank: break right where the room ends
        {"ab\xe9", 76, 0, "ab=E9", 3, -1},
        {"abc", 3, 0, "abc", 3, -1},          // fills the line exactly at the end of input
    };
    for (const auto &c : cases) {
        char buffer[128];
        char *o = buffer;
        const char *i = c.in.c_str();
        int rc = qp_encode_txt(&o, &i, c.in.size(), c.room, c.encode_lf);
        EXPECT_EQ(std::string(buffer, o), c.out) << c.in;
        EXPECT_EQ(static_cast<size_t>(i - c.in.c_str()), c.consumed) << c.in;
        EXPECT_EQ(rc, c.rc) << c.in;
    }
}

TEST_F(MimeCode, QuotedPrintableDecoding)
{
    // With body 0 an underscore stands for a blank, while a raw blank or '?' is flagged. With body
    // 1 the underscore is plain text. Flagged characters are still copied, and the cut-off "=4"
    // passes through without a flag.
    struct {
        const char *in;
        int body;
        const char *out;
        int flags;
    } cases[] = {
        {"a_b=3D", 0, "a b=", 0},
        {"a b", 0, "a b", QP_BAD_CHAR},
        {"a?b", 0, "a?b", QP_BAD_CHAR},
        {"a_b", 1, "a_b", 0},
        {"line=", 1, "line", QP_SOFT_BREAK},
        {"a=0Ab=3d", 1, "a\nb=", QP_LINE_FEED},
        {"a\xe9", 1, "a\xe9", QP_BAD_CHAR},
        {"=4", 1, "=4", 0},
    };
    for (const auto &c : cases) {
        char buffer[64];
        char *o = buffer;
        EXPECT_EQ(qp_decode_txt(&o, c.in, strlen(c.in), c.body), c.flags) << c.in;
        EXPECT_EQ(std::string(buffer, o), c.out) << c.in;
    }
}

TEST_F(MimeCode, EncodedWords)
{
    char *utf8 = nullptr, *local = nullptr;
    const char plain[] = "no words here";
    ASSERT_EQ(decode_mime_encoded_word(current_pool, plain, &utf8, &local), 0);
    // These compare addresses, not text: without encoded words both results are the input itself.
    EXPECT_EQ(utf8, plain);
    EXPECT_EQ(local, plain);

    // The charset conversion of this build yields nothing: only the text around the words stays.
    ASSERT_EQ(decode_mime_encoded_word(current_pool, "=?UTF-8?q?x?= =?UTF-8?q?y?=", &utf8, &local), 0);
    // The blank between two adjacent encoded words is dropped. Next to ordinary text it stays, so
    // the case below keeps two blanks, one from each side of the word.
    EXPECT_STREQ(utf8, "");
    EXPECT_EQ(log.with("MENC-950-T").size(), 4u);
    ASSERT_EQ(decode_mime_encoded_word(current_pool, "a =?UTF-8*en?B?eA==?= b", &utf8, &local), 0);
    EXPECT_STREQ(utf8, "a  b");
    EXPECT_TRUE(logged("MENC-951-T"));

    struct {
        const char *value;
        const char *code;
    } bad[] = {
        {"=?UTF-8?X?abc?=", "MENC-752-E"},
        {"=?UTF-8?QQ?abc?=", "MENC-752-E"},
        {"=?UTF-8?Q?a b?=", "MENC-753-E"},
        {"=?UTF-8?Q?abc", "MENC-751-E"},
    };
    for (const auto &b : bad) {
        log.lines.clear();
        // Reset so that the null check after the call proves that a failure stores no result.
        utf8 = nullptr;
        EXPECT_EQ(decode_mime_encoded_word(current_pool, b.value, &utf8, &local), -1) << b.value;
        EXPECT_TRUE(logged(b.code)) << b.value;
        EXPECT_EQ(utf8, nullptr);
        if (!strcmp(b.code, "MENC-753-E")) {
            EXPECT_EQ(first(b.code), "MENC-753-E decode_mime_encoded_word(): Invalid 'Q' encoding in string '=?UTF-8?Q?a b?='");
        }
    }
}

TEST_F(MimeCode, ConfiguredHeaderValuesAreAllDecoded)
{
    cfg_list *list = makelist(TYPE_STR, LIST_SIMPLE, 0);
    const char *values[] = {"plain", "=?x?Z?y?=", "second"};
    for (const char *v : values) {
        char *copy = pool_strdup(current_pool, v);
        ASSERT_EQ(addmember(list, 0, &copy, nullptr), 0);
    }
    char **out = nullptr;
    // One bad value gives -1, but the others are still decoded and keep their positions.
    EXPECT_EQ(decode_mime_hdr_cfg(&out, list), -1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out[0], "plain");
    EXPECT_EQ(out[1], nullptr);
    EXPECT_STREQ(out[2], "second");
    // Null marks both a failed entry and the end, so a walk that stops at the first null would
    // miss "second".
    EXPECT_EQ(out[3], nullptr);
    // The array comes from the heap and not from the pool, so the caller has to free it.
    free(out);
    // A null result pointer is allowed and still reports the bad value.
    EXPECT_EQ(decode_mime_hdr_cfg(nullptr, list), -1);
}

TEST_F(MimeCode, Base64)
{
    // Characters outside the alphabet, such as blanks, line ends and '!', are skipped.
    struct {
        const char *in;
        const char *out;
        bool incomplete;
    } dec[] = {
        {"YW Jj", "abc", false},
        {"YWJ", "ab", true},
        {"YWI=", "ab", false},
        {"Y\r\nQ=!=", "a", false},
        {"YQ==YQ==", "a", false},    // "=" ends the data
    };
    for (const auto &d : dec) {
        log.lines.clear();
        char *text = pool_base64_decode(current_pool, d.in, strlen(d.in));
        EXPECT_STREQ(text, d.out) << d.in;
        EXPECT_EQ(logged("MENC-791-W"), d.incomplete) << d.in;
    }

    // A run keeps its state between calls.
    unsigned acc = 0;
    int bits = 0;
    unsigned char out[8];
    // "YW" carries 12 bits: one byte comes out and 4 bits wait in acc. "Jj" brings 12 more, which
    // completes two bytes and leaves bits at 0.
    size_t n = base64_decode_run(out, "YW", 2, &acc, &bits);
    n += base64_decode_run(out + n, "Jj", 2, &acc, &bits);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n), "abc");
    EXPECT_EQ(bits, 0);

    // Lengths 0 to 4 cover each kind of padding, and every result is decoded again.
    const char *enc[][2] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    for (const auto &e : enc) {
        char *text = pool_base64_encode(current_pool, reinterpret_cast<const unsigned char *>(e[0]), strlen(e[0]));
        EXPECT_STREQ(text, e[1]);
        EXPECT_STREQ(pool_base64_decode(current_pool, text, strlen(text)), e[0]);
    }
}
