#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "runtime/uri.h"
#include "tests/runtime/mail_fixture.h"

using Uri = MailTest;

namespace {

uri parsed(const char *text, int *rc)
{
    uri u{};
    u.source = pool_strdup(current_pool, text);
    *rc = parse_uri(current_pool, &u);
    return u;
}

} // namespace

TEST_F(Uri, ParsesAndPrintsEachForm)
{
    struct {
        const char *in;
        int form;
        const char *scheme;
        int index;
        const char *host;
        int port;
        bool explicit_port;
        const char *path, *query, *printed;
    } cases[] = {
        {"HTTP://Proxy1:8080/a?b", URI_ABSOLUTE, "http", URI_HTTP, "proxy1", 8080, true, "/a", "?b",
         "http://proxy1:8080/a?b"},
        {"https://proxy1", URI_ABSOLUTE, "https", URI_HTTPS, "proxy1", 443, false, "/", "", "https://proxy1/"},
        {"Svn+X://h/p", URI_ABSOLUTE, "svn+x", URI_OTHER, "h", -1, false, "/p", "", "svn+x://h/p"},
        {"icap://[2001:DB8::1]:99/x", URI_ABSOLUTE, "icap", URI_ICAP, "[2001:db8::1]", 99, true, "/x", "",
         "icap://[2001:db8::1]:99/x"},
        {"proxy1:25", URI_AUTHORITY, nullptr, 0, "proxy1", 25, true, nullptr, nullptr, "proxy1:25"},
        {"Proxy1", URI_AUTHORITY, nullptr, 0, "proxy1", -1, false, nullptr, nullptr, "proxy1"},
        {"/a/b?c=d", URI_ORIGIN, nullptr, 0, nullptr, -1, false, "/a/b", "?c=d", "/a/b?c=d"},
        {"*", URI_ASTERISK, nullptr, 0, nullptr, -1, false, nullptr, nullptr, "*"},
    };
    for (const auto &c : cases) {
        int rc;
        uri u = parsed(c.in, &rc);
        ASSERT_EQ(rc, 0) << c.in;
        EXPECT_EQ(u.form, c.form) << c.in;
        EXPECT_EQ(u.scheme_index, c.index) << c.in;
        if (c.scheme) {
            EXPECT_STREQ(u.scheme, c.scheme) << c.in;
        }
        if (c.host) {
            EXPECT_STREQ(u.host, c.host) << c.in;
        }
        EXPECT_EQ(u.port, c.port) << c.in;
        EXPECT_EQ((u.uflags & URI_PORT_GIVEN) != 0, c.explicit_port) << c.in;
        if (c.port >= 0) {
            EXPECT_EQ(ntohs(u.addr.port), c.port) << c.in;
        }
        if (c.path) {
            EXPECT_STREQ(u.path, c.path) << c.in;
            EXPECT_STREQ(u.query, c.query) << c.in;
        }
        ASSERT_EQ(print_uri(current_pool, &u), 0) << c.in;
        EXPECT_STREQ(u.text, c.printed) << c.in;
    }
}

TEST_F(Uri, UserInformationIsDecoded)
{
    int rc;
    uri u = parsed("ftp://Jo%20e:p%40ss@Host/f", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(u.userinfo, "Jo%20e:p%40ss@");
    EXPECT_STREQ(u.user, "Jo e");
    EXPECT_STREQ(u.password, "p@ss");
    EXPECT_STREQ(u.host, "host");
    EXPECT_EQ(u.port, 21);
}

TEST_F(Uri, RefusedFormsAreReported)
{
    const char *bad[] = {"proxy1:65536", "proxy1:", "proxy1:8x", ":80", "http//x/", "1http://x/", "http://[::1/",
                         "http://[host]/", "http://h:80x/", ""};
    for (const char *b : bad) {
        log.lines.clear();
        int rc;
        uri u = parsed(b, &rc);
        EXPECT_EQ(rc, -1) << b;
        EXPECT_TRUE(u.uflags & URI_INVALID) << b;
        EXPECT_TRUE(logged("URIP-720-E")) << b;
        EXPECT_EQ(print_uri(current_pool, &u), -1) << b;
        EXPECT_TRUE(logged("URIP-730-E")) << b;
    }
    log.lines.clear();
    int rc;
    parsed("proxy1:65536", &rc);
    EXPECT_EQ(first("URIP-720-E"), "URIP-720-E parse_uri(): Parsing error in URI 'proxy1:65536'");
}

TEST_F(Uri, PasswordsNeverReachTheLog)
{
    const char *bad[] = {"http://user:s3cret@host:99999/", "u:s3cret@:25", "http:/u:s3cret@h/x",
                         "http://u:s3cret@[::1/"};
    for (const char *b : bad) {
        log.lines.clear();
        int rc;
        parsed(b, &rc);
        ASSERT_EQ(rc, -1) << b;
        std::string line = first("URIP-720-E");
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_NE(line.find(":***@"), std::string::npos) << line;
    }
    log.lines.clear();
    const char text[] = "http://u:s3cret@h/%zz";
    EXPECT_EQ(normalize_uri(current_pool, text, text + strlen(text)), nullptr);
    std::string line = first("URIP-710-E");
    EXPECT_NE(line.find("'http://u:***@h/%zz'"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(Uri, PercentCoding)
{
    struct {
        const char *in, *out;
    } norm[] = {
        {"%7e%41%2f", "~A%2F"}, {"%u0041", "A"}, {"%u002f", "%2F"}, {"%u20ac", "%u20AC"},
        {"a b\x01\x7f\xe9", "a b%01%7F%E9"}, {"", ""},
    };
    for (const auto &n : norm)
        EXPECT_STREQ(normalize_uri(current_pool, n.in, n.in + strlen(n.in)), n.out) << n.in;
    const char *invalid[] = {"%zz", "a%4", "%u004"};
    for (const char *i : invalid) {
        log.lines.clear();
        EXPECT_EQ(normalize_uri(current_pool, i, i + strlen(i)), nullptr) << i;
        EXPECT_TRUE(logged("URIP-710-E")) << i;
    }

    char text[] = "a%2";
    EXPECT_EQ(uri_percent_decode(text), text + 2);
    EXPECT_STREQ(text, "a2");
    char text2[] = "%41%2fb%7E";
    uri_percent_decode(text2);
    EXPECT_STREQ(text2, "A/b~");

    char out[64];
    EXPECT_EQ(uri_percent_encode(out, "a b/~"), 9);
    EXPECT_STREQ(out, "a%20b%2F~");
}
