/*
 * Checks the address helpers by turning text into ip_addr or sock_addr records, applying a helper,
 * and comparing the printed text, mask, prefix or return code. Most tests loop over a table of
 * rows and add the row's input to the failure message, so a broken case names itself. The single
 * checks after the loops cover what a table cannot hold, such as changes made to an argument,
 * copies, buffers and log lines. Addresses, ports and masks are stored in network order, so
 * expected numbers pass through htonl, ntohl or ntohs. The death tests come last and use no
 * fixture.
 */
#include <arpa/inet.h>
#include <unistd.h>

#include "runtime/resolver.h"
#include "runtime/zevprintf.h"
#include "tests/runtime/lists_fixture.h"

namespace {

// Returns a std::string so that the text outlives the local buffer. An expected text must fit in
// 127 characters plus the terminator, or the comparison would see a cut result.
std::string fmt(const char *form, const void *record)
{
    char buf[128];
    zevsnprintf(buf, sizeof buf, form, record);
    return buf;
}

using AddressTest = ListsTest;

TEST_F(AddressTest, Host2ipRecognisesAddressesAndNames)
{
    struct Row {
        const char *text;
        int type;
        const char *shown;
    };
    // In a short form the last number fills the remaining bytes, so 10.1 is 10.0.0.1. A 0x prefix
    // means hex and a leading 0 means octal, so 010 gives 8. Text after a blank is ignored. Digits
    // that do not form an address, such as a part of 256 or a fifth part, are kept as a domain
    // name and not refused.
    const Row rows[] = {
        {"10.1", IP_V4, "10.0.0.1"},
        {"0x7f.1", IP_V4, "127.0.0.1"},
        {"010.0.0.1", IP_V4, "8.0.0.1"},
        {"10.0.0.1 trailing", IP_V4, "10.0.0.1"},
        {"::ffff:1.2.3.4", IP_V6, "::ffff:1.2.3.4"},
        {"2001:db8::1", IP_V6, "2001:db8::1"},
        {"mail", IP_DOMAIN, "mail"},
        {"1.2.3.256", IP_DOMAIN, "1.2.3.256"},
        {"1.2.3.4.5", IP_DOMAIN, "1.2.3.4.5"},
    };
    for (const Row &r : rows) {
        ip_addr a;
        host2ip(current_pool, r.text, &a);
        EXPECT_EQ(a.type, r.type) << r.text;
        EXPECT_STREQ(zevip2asc(&a, 0), r.shown) << r.text;
        // Without a mask in the text, IPv4 gets the full host mask but IPv6 keeps prefix 0, not
        // 128. Code that needs a real IPv6 prefix has to set it later, as ipdefmask and
        // checkiptype do below.
        if (a.type == IP_V4) {
            EXPECT_EQ(a.v4.mask, 0xffffffffu) << r.text;
        } else if (a.type == IP_V6) {
            EXPECT_EQ(a.prefix, 0) << r.text;
        }
    }
    EXPECT_TRUE(logged("LIBI-951-T host2ip(): Host [10.0.0.1] recognized"));
}

TEST_F(AddressTest, Ip2ascKeepsFourResultsAndBracketsIpv6)
{
    // One address more than there are buffers, so the last call has to wrap. Only the oldest text
    // is lost: text[1] keeps its value, while text[0] and text[4] read the same.
    ip_addr a[5];
    const char *text[5];
    for (int i = 0; i < 5; ++i) {
        a[i] = ip("10.0.0." + std::to_string(i + 1));
        text[i] = zevip2asc(&a[i], 0);
    }
    EXPECT_STREQ(text[1], "10.0.0.2");
    EXPECT_STREQ(text[4], "10.0.0.5");
    EXPECT_STREQ(text[0], "10.0.0.5");   // the fifth call reused the first buffer
    ip_addr v6 = ip("::1"), none{};
    // The flag puts brackets around an IPv6 text, but the placeholder for a record without an
    // address stays bare.
    EXPECT_STREQ(zevip2asc(&v6, 1), "[::1]");
    EXPECT_STREQ(zevip2asc(&none, 1), "<NOIP>");
}

TEST_F(AddressTest, MasksAndDefaultMasks)
{
    ip_addr a = ip("10.0.0.0");
    a.v4.mask = htonl(0xffff00ffu);
    EXPECT_EQ(getmaskbits(&a), -1);
    EXPECT_EQ(getmaskbits(&(a = ip("10.0.0.0/24"))), 24);
    EXPECT_EQ(getmaskbits(&(a = ip("::/48"))), 48);
    a = ip("mail");
    EXPECT_EQ(getmaskbits(&a), -1);

    struct Row {
        const char *text;
        int rc;
        uint32_t mask;   // host order, IPv4
        int prefix;      // IPv6
    };
    // IPv4 defaults follow the old address classes: 10 gets 8 bits, 172.16 gets 16, 192.168 gets
    // 24. The multicast address belongs to none of them, so the call fails and the mask reads all
    // ones. For IPv6, 2001:db8:: with its low 64 bits zero gets prefix 64, while ::1 and the
    // all-zero address get 128.
    const Row rows[] = {
        {"0.0.0.0", 0, 0, 0},           {"10.1.2.3", 0, 0xff000000u, 0},
        {"172.16.0.1", 0, 0xffff0000u, 0}, {"192.168.1.1", 0, 0xffffff00u, 0},
        {"224.0.0.1", -1, 0xffffffffu, 0}, {"::1", 0, 0, 128},
        {"::", 0, 0, 128},              {"2001:db8::", 0, 0, 64},
    };
    for (const Row &r : rows) {
        a = ip(r.text);
        EXPECT_EQ(ipdefmask(&a), r.rc) << r.text;
        if (a.type == IP_V4) {
            EXPECT_EQ(ntohl(a.v4.mask), r.mask) << r.text;
        } else {
            EXPECT_EQ(a.prefix, r.prefix) << r.text;
        }
    }
}

TEST_F(AddressTest, CheckIpTypeByValueType)
{
    struct Row {
        const char *text;
        int type;
        int mask_given, mask_allowed;
        int rc;
    };
    const Row rows[] = {
        {"10.0.0.1/24", TYPE_NET, 1, 0, -1},
        {"10.0.0.0/24", TYPE_NET, 1, 0, 0},
        {"10.0.0.0/24", TYPE_ADDR, 1, 0, -1},
        {"10.0.0.255/24", TYPE_ADDR, 1, 0, -1},
        {"10.0.0.1/24", TYPE_ADDR, 1, 0, 0},
        {"10.0.0.1/31", TYPE_ADDR, 1, 0, 0},
        {"10.0.0.0/24", TYPE_HOST, 1, 0, -1},
        {"10.0.0.0/24", TYPE_HOST, 1, 1, 0},
        {"10.0.0.1/24", TYPE_SOCK, 1, 1, -1},
        {"10.0.0.0", TYPE_NET, 0, 0, 0},       // default mask 255.0.0.0
        {"10.1.0.0", TYPE_NET, 0, 0, -1},      // host bits under the default mask
        {"224.0.0.1", TYPE_NET, 0, 0, -1},
        {"2001:db8::/64", TYPE_NET, 1, 0, 0},
        {"2001:db8::1/64", TYPE_NET, 1, 0, -1},
        {"2001:db8::1/64", TYPE_ADDR, 1, 0, 0},
        {"10.0.0.7/24", 0, 1, 0, 0},
    };
    for (const Row &r : rows) {
        // Parsed afresh for each row, because checkiptype may write a default mask into its
        // argument.
        ip_addr a = ip(r.text);
        EXPECT_EQ(checkiptype(&a, r.mask_given, r.type, r.mask_allowed), r.rc) << r.text << " type " << r.type;
    }
    // With no mask given, an accepted host leaves the call with a full mask. Clearing it first
    // proves that checkiptype wrote it and that it was not left over from parsing.
    ip_addr h = ip("10.0.0.9");
    h.v4.mask = 0;
    ASSERT_EQ(checkiptype(&h, 0, TYPE_HOST, 0), 0);
    EXPECT_EQ(h.v4.mask, 0xffffffffu);
    // The parser leaves prefix 0 here, so the 128 has to come from checkiptype.
    ip_addr h6 = ip("2001:db8::9");
    ASSERT_EQ(checkiptype(&h6, 0, TYPE_SOCK, 0), 0);
    EXPECT_EQ(h6.prefix, 128);
    // A name has no default mask: a host or socket takes it, a network or address does not.
    struct NameRow {
        int type;
        int rc;
    };
    for (const NameRow &r : {NameRow{TYPE_HOST, 0}, NameRow{TYPE_SOCK, 0}, NameRow{TYPE_NET, -1},
                             NameRow{TYPE_ADDR, -1}, NameRow{0, 0}}) {
        // The name points at a string literal with its const cast away, so this record must not go
        // to code that writes to the name or frees it.
        ip_addr n{};
        n.type = IP_DOMAIN;
        n.name = const_cast<char *>("gw.example");
        EXPECT_EQ(checkiptype(&n, 0, r.type, 0), r.rc) << "type " << r.type;
        EXPECT_EQ(n.type, IP_DOMAIN);
    }
}

TEST_F(AddressTest, NetworkContainmentAndParts)
{
    struct Row {
        const char *addr, *net;
        int rc;
    };
    // Zero means inside. Outside can be 1 or -1, even for two addresses of the same family, so
    // callers should test against zero and not rely on the sign. The /33 rows end inside a byte:
    // four whole bytes match and then one bit of the fifth counts, so 0x80 falls outside while
    // 0x7f is still inside. Prefix 0 compares nothing and admits any IPv6 address.
    const Row rows[] = {
        {"192.168.1.200", "192.168.1.0/24", 0}, {"192.168.2.1", "192.168.1.0/24", 1},
        {"2001:db8::5", "2001:db8::/32", 0},    {"2001:db9::5", "2001:db8::/32", -1},
        {"2001:db8:8000::", "2001:db8::/33", 1}, {"2001:db8:7fff::", "2001:db8::/33", 0},
        {"1::", "::/0", 0},                     {"10.0.0.1", "2001:db8::/32", -1},
    };
    for (const Row &r : rows) {
        ip_addr a = ip(r.addr), n = ip(r.net);
        EXPECT_EQ(ipinnet(&a, &n), r.rc) << r.addr << " in " << r.net;
        sock_addr s;
        // Sends the same row through the socket form, which has to give the identical code, sign
        // included. Family 0 places no demand on the address family.
        if (ipv2sock(&a, &s, 0) == 0) {
            EXPECT_EQ(uninnet(&s, &n), r.rc) << r.addr << " in " << r.net;
        }
    }

    // /64 cuts the 16 bytes in half. The network part keeps bytes 0 to 7, and the host part keeps
    // bytes 8 to 15 with the others cleared, so byte 15 stays 0x77 while byte 7, which was 2,
    // becomes 0.
    ip_addr n6 = ip("2001:db8:1:2::77/64"), net;
    ASSERT_EQ(ip2netaddr(&n6, &net), 0);
    EXPECT_STREQ(zevip2asc(&net, 0), "2001:db8:1:2::");
    sock_addr host;
    ASSERT_EQ(cphostaddr(&n6, &host), 0);
    EXPECT_EQ(host.family, ZEV_AF_INET6);
    EXPECT_EQ(host.in6.addr[15], 0x77);
    EXPECT_EQ(host.in6.addr[7], 0);
    // An IPv6 address has 128 bits, so a length of 129 is refused.
    EXPECT_EQ(cpnetaddr(&n6, &host, 129), -1);
    // The host part can be taken from IPv6 only; ip2netaddr accepts both families.
    ip_addr v4 = ip("10.1.2.3/8");
    EXPECT_EQ(cphostaddr(&v4, &host), -1);
    ASSERT_EQ(ip2netaddr(&v4, &net), 0);
    EXPECT_STREQ(zevip2asc(&net, 0), "10.0.0.0");
    const uint8_t zero[16] = {};
    EXPECT_EQ(ip6_is_any(zero), 1);
    EXPECT_EQ(ip6_is_any(n6.addr6), 0);
}

TEST_F(AddressTest, CompareAndCopy)
{
    // Names compare without regard to case, so m1 and m2 are equal. Records of different types are
    // unequal whatever they hold.
    ip_addr a = ip("10.0.0.1"), b = ip("10.0.0.2"), m1 = ip("Mail.Example"), m2 = ip("mail.example");
    EXPECT_LT(ipcmp(&a, &b), 0);
    EXPECT_GT(ipcmp(&b, &a), 0);
    EXPECT_EQ(ipcmp(&m1, &m2), 0);
    EXPECT_EQ(ipcmp(&a, &m1), -1);
    ip_addr n1 = ip("10.0.0.1/8");
    EXPECT_EQ(ipcmp(&a, &n1), 0);   // masks are not compared

    ip_addr copy;
    ASSERT_EQ(dupip(current_pool, &copy, &m1), 0);
    // The copy owns its own name: the pointers differ and the original letter case is kept, which
    // ipcmp alone would not show.
    EXPECT_NE(copy.name, m1.name);
    EXPECT_STREQ(copy.name, "Mail.Example");
    ip_addr v6 = ip("2001:db8::1/56", 443);
    ASSERT_EQ(dupip(current_pool, &copy, &v6), 0);
    // Prefix and port are checked one by one, since ipcmp ignores masks and its result would not
    // reveal a lost prefix.
    EXPECT_EQ(copy.prefix, 56);
    EXPECT_EQ(ntohs(copy.port), 443);
    EXPECT_EQ(ipcmp(&copy, &v6), 0);
    // freeip also resets the type, so a released record reads as having no address. A null pointer
    // is accepted.
    freeip(&copy);
    EXPECT_EQ(copy.type, IP_NONE);
    freeip(nullptr);
}

TEST_F(AddressTest, SocketAddresses)
{
    ip_addr a = ip("10.0.0.1", 8080);
    sock_addr s;
    ASSERT_EQ(ipv2sock(&a, &s, 4), 0);
    EXPECT_EQ(s.family, ZEV_AF_INET);
    EXPECT_EQ(ntohs(s.in.port), 8080);
    EXPECT_EQ(sockaddr_size(&s), 16u);
    // The last argument of ipv2sock demands a family, 4 or 6, and a mismatch is refused. The
    // family then reads 0, so the record cannot pass for a filled one.
    sock_addr refused;
    EXPECT_EQ(ipv2sock(&a, &refused, 6), -1);
    EXPECT_EQ(refused.family, 0);
    ip_addr back;
    // A socket address carries no mask, so the way back gives the full host mask, whatever mask
    // the source had.
    ASSERT_EQ(sock2ip(&s, &back), 0);
    EXPECT_EQ(back.type, IP_V4);
    EXPECT_EQ(back.v4.mask, 0xffffffffu);
    EXPECT_EQ(ntohs(back.port), 8080);

    ip_addr v6 = ip("::1", 53);
    sock_addr s6;
    EXPECT_EQ(ipv2sock(&v6, &s6, 4), -1);
    ASSERT_EQ(ipv2sock(&v6, &s6, 6), 0);
    EXPECT_EQ(s6.family, ZEV_AF_INET6);
    EXPECT_EQ(sockaddr_size(&s6), 28u);

    // A name converts only through its resolved addresses. Having none, it is refused even with
    // family 0, and a warning is logged.
    ip_addr name = ip("unresolved.example");
    EXPECT_EQ(ipv2sock(&name, &refused, 0), -1);
    EXPECT_TRUE(logged("LIBI-752-W ipv2sock(): Domain name (unresolved.example) unresolved"));

    sock_addr t, u;
    // ip4tosock takes address and port in host order, so 0x0a000001 with 8080 must equal the
    // record made from text above.
    ip4tosock(&t, 0x0a000001, 8080);
    EXPECT_EQ(uni_cmp(&s, &t, 1), 0);
    ip4tosock(&u, 0x0a000001, 80);
    EXPECT_EQ(uni_cmp(&t, &u, 0), 0);
    EXPECT_EQ(uni_cmp(&t, &u, 1), -1);
    EXPECT_EQ(uni_cmp(&t, &s6, 0), -1);
    ip4tosock(&u, 0x0a000002, 8080);
    EXPECT_EQ(uni_cmp(&t, &u, 1), 1);

    sock_addr *d = dupsockaddr(current_pool, &s6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(uni_cmp(d, &s6, 1), 0);

    sock_addr l;
    EXPECT_EQ(path2sock(&l, "/run/sock"), 0);
    EXPECT_EQ(l.family, ZEV_AF_LOCAL);
    // The size depends on the family and not on the path: nine characters still count as the full
    // 106 bytes.
    EXPECT_EQ(sockaddr_size(&l), 106u);
    // A path that is too long is cut to SOCK_PATH_MAX characters and still stored; the 1 reports
    // the cut.
    EXPECT_EQ(path2sock(&l, std::string(200, 'p').c_str()), 1);
    EXPECT_EQ(strlen(l.local.path), (size_t)SOCK_PATH_MAX);
    sock_addr lc;
    cpsockaddr(&lc, &l);
    EXPECT_EQ(uni_cmp(&lc, &l, 0), 0);
}

TEST_F(AddressTest, PortNumbersFromText)
{
    struct Row {
        const char *text;
        unsigned port;
    };
    // Service names are case-sensitive. Numbers may have leading zeros up to five digits, while
    // six digits, values above 65535 and mixed text are refused. Refusal is 0, so the text "0"
    // cannot be told from an error.
    const Row rows[] = {{"smtp", 25},  {"SMTP", 0},      {"00025", 25}, {"00080", 80},
                        {"65535", 65535}, {"65536", 0}, {"123456", 0}, {"0", 0},
                        {"8o", 0}};
    for (const Row &r : rows)
        EXPECT_EQ(port2n(r.text, "tcp"), r.port) << r.text;
    EXPECT_EQ(port2n("smtp", "udp"), 0u);
}

TEST_F(AddressTest, NormalizeMac)
{
    struct Row {
        const char *text;
        const char *mac;   // null: refused
    };
    // Accepted are six groups with one kind of separator, one or two digits each, or three dotted
    // groups of four. Single digits are padded and letter case is kept. The refused rows show a
    // three-digit group, mixed separators, no separators, too few groups and an empty group.
    const Row rows[] = {
        {"00-11-22-33-44-55", "00:11:22:33:44:55"},
        {"0:1:2:a:b:c", "00:01:02:0a:0b:0c"},
        {"0011.2233.4455", "00:11:22:33:44:55"},
        {"AA:bb:CC:dd:EE:ff", "AA:bb:CC:dd:EE:ff"},
        {"001:22:33:44:55:66", nullptr},
        {"00:11-22:33:44:55", nullptr},
        {"001122334455", nullptr},
        {"00:11:22", nullptr},
        {"00:11::22:33:44", nullptr},
    };
    for (const Row &r : rows) {
        const char *got = normalize_mac(r.text);
        // EXPECT_STREQ copes with a null result, so an unexpected refusal is reported as a failure
        // and does not crash the test.
        if (r.mac)
            EXPECT_STREQ(got, r.mac) << r.text;
        else
            EXPECT_EQ(got, nullptr) << r.text;
    }
}

TEST_F(AddressTest, FormatterPrintsAddresses)
{
    ip_addr host = ip("10.0.0.1"), net = ip("10.0.0.0/24", 80), v6 = ip("2001:db8::/32"), name = ip("mail.example");
    ip_addr odd = ip("10.0.0.0");
    odd.v4.mask = htonl(0xffff00ffu);
    ip_addr none{};
    // Without flags an address is bracketed and followed by its name. The flags are: n drops the
    // name, d drops the brackets, D drops them for IPv4 only, m adds the mask, p adds the port,
    // and i asks for the address alone, which is empty for an unresolved name.
    EXPECT_EQ(fmt("%[]i", &host), "[10.0.0.1]/unresolved");
    EXPECT_EQ(fmt("%[n]i", &host), "[10.0.0.1]");
    EXPECT_EQ(fmt("%[dn]i", &host), "10.0.0.1");
    EXPECT_EQ(fmt("%[Dn]i", &host), "10.0.0.1");
    EXPECT_EQ(fmt("%[nm]i", &net), "[10.0.0.0/24]");
    EXPECT_EQ(fmt("%[nmp]i", &net), "[10.0.0.0/24]:80");
    // A mask with a gap has no bit count, so it is written out in dotted form.
    EXPECT_EQ(fmt("%[nmd]i", &odd), "10.0.0.0/255.255.0.255");
    EXPECT_EQ(fmt("%[nm]i", &v6), "[2001:db8::/32]");
    EXPECT_EQ(fmt("%[Dnm]i", &v6), "[2001:db8::/32]");
    EXPECT_EQ(fmt("%[]i", &name), "mail.example");
    EXPECT_EQ(fmt("%[i]i", &name), "");
    EXPECT_EQ(fmt("%[]i", &none), "<NOIP>");
    EXPECT_EQ(fmt("%[d]i", &none), "");
    EXPECT_EQ(fmt("%[]i", nullptr), "<NULL>");

    // A name the resolver gave the address.
    const char *names[] = {"fw.example"};
    // Entries is an untyped array. For an address it holds name strings, and for a name, further
    // down, sock_addr pointers. The formatter picks the reading by the record's type, so the two
    // must not be mixed.
    resolver_entry res{};
    res.count = 1;
    res.entries = (void **)names;
    host.res = &res;
    EXPECT_EQ(fmt("%[]i", &host), "[10.0.0.1]/fw.example");
    EXPECT_EQ(fmt("%[h]i", &host), "fw.example");
    // The literal text "unknown" counts as having no name, so h falls back to the bracketed
    // address.
    const char *unknown[] = {"unknown"};
    res.entries = (void **)unknown;
    EXPECT_EQ(fmt("%[h]i", &host), "[10.0.0.1]");

    // s0 is zeroed so that its family matches none and prints the placeholder; the other three are
    // filled by the calls below.
    sock_addr s4, s6, sl, s0{};
    ip4tosock(&s4, 0x01020304, 80);
    const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ip6tosock(&s6, one, 53);
    path2sock(&sl, "/run/x");
    EXPECT_EQ(fmt("%[]a", &s4), "[1.2.3.4]");
    EXPECT_EQ(fmt("%[dp]a", &s4), "1.2.3.4:80");
    EXPECT_EQ(fmt("%[Dp]a", &s6), "[::1]:53");
    EXPECT_EQ(fmt("%[d]a", &s6), "::1");
    EXPECT_EQ(fmt("%[]a", &sl), "'/run/x'");
    EXPECT_EQ(fmt("%[]a", &s0), "<NOAF>");

    // A resolved name prints its first address with "i".
    sock_addr *addrs[] = {&s4};
    resolver_entry nres{};
    nres.count = 1;
    nres.entries = (void **)addrs;
    name.res = &nres;
    EXPECT_EQ(fmt("%[i]i", &name), "[1.2.3.4]");
}

TEST_F(AddressTest, SocketLayerStubsFail)
{
    EXPECT_EQ(zev_socket(ZEV_AF_INET, 1, 0), -2);
    sock_addr s;
    ip4tosock(&s, 0x7f000001, 1);
    EXPECT_EQ(zev_connect(3, &s, sockaddr_size(&s)), -3);
    // Starting from 5 shows that the failing call itself overwrites the array, so a caller is not
    // left with a stale descriptor number.
    int fds[2] = {5, 5};
    EXPECT_EQ(zev_socketpair(ZEV_AF_LOCAL, 1, 0, fds), -2);
    EXPECT_EQ(fds[0], -1);

    // A real pipe gives a descriptor known to be open. Nothing may open another between the two
    // closes of p[0], or the system could hand out the same number again and the second close
    // would hit the wrong one.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    zevclose(p[0]);
    EXPECT_EQ(close(p[0]), -1);   // already closed
    close(p[1]);
    zevclose(-1);
    zevclose(p[0]);
    EXPECT_TRUE(logged("VELK-100-E"));
}

TEST(AddressDeathTest, NullArgumentsAndBadTypesPanic)
{
    // EXPECT_DEATH matches what the dying child process writes to stderr, so the log has to go
    // there for the message patterns to be found.
    log_to_stderr();
    ip_addr bad{};
    bad.type = 5;
    EXPECT_DEATH(host2ip(nullptr, nullptr, &bad), "VELK-001-X .*NULL argument 'host'");
    EXPECT_DEATH(freeip(&bad), "VELK-012-X .*Invalid IP type \\(5\\)");
    sock_addr s{};
    s.family = 7;
    EXPECT_DEATH(uni_cmp(&s, &s, 0), "VELK-012-X .*Invalid address family \\(7\\)");
}

} // namespace
