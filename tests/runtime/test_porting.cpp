// String and address helpers of the porting layer, and the fixed results of its stubs.
#include "runtime/porting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <string>

#include "tests/runtime/util_support.h"

TEST(Strings, SearchBackwardsAndForwards)
{
    // The letters sit at 0 to 5, a zero byte at 6 and "abx" at 7 to 9, so a length of 9 cuts off
    // the x and the search fails.
    const char data[] = "abcabc\0abx";
    EXPECT_EQ(zev_memrchr(data, 'b', 6), data + 4);
    EXPECT_EQ(zev_memrchr(data, 'b', 1), nullptr);
    EXPECT_EQ(zev_memrchr(data, 'x', 0), nullptr);
    EXPECT_EQ(zev_memstr(data, "abx", 10), data + 7); // zero bytes of the data allowed
    EXPECT_EQ(zev_memstr(data, "abx", 9), nullptr);
    EXPECT_EQ(zev_memstr(data, "", 3), data);
    EXPECT_EQ(zev_memstr(data, "abcabc\1", 3), nullptr);
}

TEST(Strings, BoundedCopiesAndCase)
{
    char buf[4];
    // The result is the full source length, 6, not what was copied; a result of at least the
    // buffer size tells the caller that text was cut.
    EXPECT_EQ(zev_strlcpy(buf, "abcdef", sizeof buf), 6u);
    EXPECT_STREQ(buf, "abc");
    char untouched[2] = "z";
    EXPECT_EQ(zev_strlcpy(untouched, "abc", 0), 3u);
    EXPECT_STREQ(untouched, "z");

    char cat[8] = "ab";
    // 2 + 6 = 8 is the length that was wanted; 8 bytes hold 7 characters and the terminator, so
    // the h is lost.
    EXPECT_EQ(zev_strlcat(cat, "cdefgh", sizeof cat), 8u);
    EXPECT_STREQ(cat, "abcdefg");
    char full[3] = {'x', 'y', 'z'}; // not terminated within the size
    // Without a terminator in the first 3 bytes the size itself stands for the old length: 3 + 2 =
    // 5.
    EXPECT_EQ(zev_strlcat(full, "ab", sizeof full), 5u);

    char text[16];
    EXPECT_EQ(zev_stpcpy(text, "head"), text + 4);
    EXPECT_STREQ(zev_strupr(text), "HEAD");
    EXPECT_STREQ(zev_strlwr(text), "head");
    EXPECT_DEATH(zev_strlwr(nullptr), "VELK-001-X .*NULL argument 'str'");
    EXPECT_DEATH(zev_stpcpy(text, nullptr), "VELK-001-X .*NULL argument 'src'");
}

TEST(Addresses, TextToIPv4)
{
    struct Case {
        const char *text;
        int pton;                 // strict form
        int aton;                 // classic form
        const char *aton_address; // dotted result of the classic form
    } cases[] = {
        {"10.1.2.3", 1, 1, "10.1.2.3"},
        {"1.2.3.04", 0, 1, "1.2.3.4"},
        {"10.1", 0, 1, "10.0.0.1"},
        {"10.1.300", 0, 1, "10.1.1.44"},
        {"0x7f.1", 0, 1, "127.0.0.1"},
        {"017.0.0.1", 0, 1, "15.0.0.1"},
        {"3232235777", 0, 1, "192.168.1.1"},
        {"1.2.3.4 trailing", 0, 1, "1.2.3.4"},
        {"1.2.3.256", 0, 0, nullptr},
        {"1.2.65536", 0, 0, nullptr},
        {"1.16777216", 0, 0, nullptr},
        {"4294967296", 0, 0, nullptr},
        {"256.1", 0, 0, nullptr},
        {"1..2", 0, 0, nullptr},
        {"1.2.3.", 0, 0, nullptr},
        {"08.1.1.1", 0, 0, nullptr},
        {"1.2.3.4.5", 0, 0, nullptr},
        {"", 0, 0, nullptr},
        {"0.0.0.0", 1, 1, "0.0.0.0"},
    };
    for (const Case &c : cases) {
        unsigned char a[4] = {};
        EXPECT_EQ(zev_inet_pton(ZEV_AF_INET, c.text, a), c.pton) << c.text;
        uint32_t word = 0;
        EXPECT_EQ(zev_inet_aton(c.text, &word), c.aton) << c.text;
        if (c.aton_address) {
            char text[16];
            EXPECT_STREQ(zev_inet_ntop(ZEV_AF_INET, &word, text, sizeof text), c.aton_address) << c.text;
        }
    }
    EXPECT_EQ(zev_inet_aton("10.1", nullptr), 1);
    unsigned char a[16];
    // An unknown family gives -1, unlike the 0 for text that is no address.
    EXPECT_EQ(zev_inet_pton(99, "1.2.3.4", a), -1);
}

TEST(Addresses, IPv6BothWays)
{
    // The longest run of zero groups becomes "::", the first one on a tie, and a single zero group
    // stays. A dotted tail is printed below "::" and "::ffff:" but not for 64:ff9b, and "::1"
    // stays hexadecimal where "::2" does not.
    struct Case {
        const char *text, *canonical;
    } cases[] = {
        {"2001:db8::", "2001:db8::"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"::", "::"},
        {"::1", "::1"},
        {"::2", "::0.0.0.2"},
        {"::ffff:10.1.2.3", "::ffff:10.1.2.3"},
        {"::10.1.2.3", "::10.1.2.3"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
        {"fe80:0:0:1::", "fe80:0:0:1::"},
        {"fe80::1:0:0:0", "fe80::1:0:0:0"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1:0:3:4:5:6:7:8", "1:0:3:4:5:6:7:8"},
        {"64:ff9b::1.2.3.4", "64:ff9b::102:304"},
    };
    for (const Case &c : cases) {
        unsigned char a[16];
        ASSERT_EQ(zev_inet_pton(ZEV_AF_INET6, c.text, a), 1) << c.text;
        unsigned char system[16];
        ASSERT_EQ(inet_pton(AF_INET6, c.text, system), 1) << c.text;
        EXPECT_EQ(memcmp(a, system, 16), 0) << c.text;
        char text[48];
        EXPECT_STREQ(zev_inet_ntop(ZEV_AF_INET6, a, text, sizeof text), c.canonical) << c.text;
    }
    // "::" must stand for at least one group, so it fails beside eight others; a dotted part has
    // to come last and follows the strict IPv4 rules.
    const char *bad[] = {":", ":::", "1::2::3", "1:2:3:4:5:6:7:8:9", "12345::", "1:2:3:4:5:6:7",
                         "::g", "1:", ":1", "1::2:3:4:5:6:7:8", "::1.2.3", "1.2.3.4::", "::01.2.3.4"};
    for (const char *t : bad) {
        unsigned char a[16];
        EXPECT_EQ(zev_inet_pton(ZEV_AF_INET6, t, a), 0) << t;
    }
}

TEST(Addresses, TextThatDoesNotFit)
{
    unsigned char a[16];
    zev_inet_pton(ZEV_AF_INET6, "2001:db8::1", a);
    // The text has 11 characters, so 12 bytes just hold it with its terminator and 11 do not.
    char text[12];
    EXPECT_STREQ(zev_inet_ntop(ZEV_AF_INET6, a, text, 12), "2001:db8::1");
    errno = 0;
    EXPECT_EQ(zev_inet_ntop(ZEV_AF_INET6, a, text, 11), nullptr);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(zev_inet_ntop(99, a, text, sizeof text), nullptr);
}

TEST(Stubs, FixedResults)
{
    char buf[16] = "kept";
    EXPECT_EQ(zev_chown("/tmp", 0, 0), 1);
    EXPECT_EQ(zev_symlink("/tmp", "/tmp/never-created-link"), 1);
    EXPECT_NE(access("/tmp/never-created-link", F_OK), 0);
    EXPECT_EQ(zev_basename("/a/b"), nullptr);
    EXPECT_EQ(zev_getwd(buf), nullptr);
    EXPECT_STREQ(buf, "kept");
    int value = 42;
    EXPECT_EQ(sysctl_get_int("net.inet.ip.portrange.first", &value), -1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(check_listen_socket_ids(), 0);
    EXPECT_EQ(proxy_tag_id(7), 0);
    EXPECT_EQ(blocked_transp_ports(), nullptr);
    // Starts out non-null, so the null afterwards must come from the call.
    uint16_t dummy = 0, *ports = &dummy;
    EXPECT_EQ(get_listen_sockets(&ports), 0);
    EXPECT_EQ(ports, nullptr);
    EXPECT_EQ(write_app_cfg(), 0);
}
