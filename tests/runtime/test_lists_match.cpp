/*
 * Exercises lookups in configuration lists: numbers, strings, addresses, domain names, domain
 * suffixes and regular expressions. The tests add members and sublists in order, look keys up and
 * compare the result, where 0 means the key is in the list and 1 means it is not. Order matters,
 * because the first member that matches decides, an excluding one against the key. Some tests also
 * read back the member that decided, or the trace records left by the lookup.
 */
#include <arpa/inet.h>

#include "runtime/lists.h"
#include "runtime/resolver.h"
#include "tests/runtime/lists_fixture.h"

namespace {

using MatchTest = ListsTest;

cfg_list *hosts(int type, std::initializer_list<std::pair<const char *, bool>> members, int level = 0)
{
    cfg_list *l = makelist(type, type == TYPE_ADDR || type == TYPE_SOCK ? LIST_SIMPLE : LIST_EXTEND, level);
    for (auto &[text, excl] : members) {
        ip_addr a = ip(text);
        EXPECT_EQ(addmember(l, excl, &a, nullptr), 0) << text;
    }
    return l;
}

// A domain-name key with resolved IPv4 addresses.
struct NameKey {
    ip_addr key;
    std::vector<sock_addr> addrs;
    std::vector<void *> ptrs;
    resolver_entry res{};

    // The entries point into addrs, which therefore gets its full size before any pointer is
    // taken; growing it later could leave them dangling. The key in turn points at this object's
    // own res, so the key must not outlive its NameKey, and a copied NameKey would still refer to
    // the original.
    NameKey(const char *name, std::initializer_list<uint32_t> v4) : key(ip(name)), addrs(v4.size())
    {
        size_t i = 0;
        // The numbers are in host byte order: 0x0a000001 is 10.0.0.1.
        for (uint32_t a : v4)
            ip4tosock(&addrs[i++], a, 0);
        for (sock_addr &s : addrs)
            ptrs.push_back(&s);
        res.count = (int)ptrs.size();
        res.entries = ptrs.data();
        key.res = &res;
    }
};

TEST_F(MatchTest, FirstMatchingMemberDecides)
{
    cfg_list *l = makelist(TYPE_PORT, LIST_EXTEND, 0);
    uint16_t p80 = 80, lo = 1, hi = 1024;
    addmember(l, 1, &p80, nullptr);
    addmember(l, 0, &lo, &hi);
    struct Row {
        uint32_t key;
        int in;
    };
    // The list is { !80, 1-1024 }. Key 80 meets the excluding member first and is out although the
    // range covers it, 79 falls through to the range, and 0 and 1025 match nothing, which also
    // gives 1.
    for (Row r : {Row{80, 1}, Row{79, 0}, Row{1, 0}, Row{1024, 0}, Row{1025, 1}, Row{0, 1}})
        EXPECT_EQ(intinlist(l, r.key), r.in) << r.key;
    // The remembered member is the one that decided the last lookup, even when it excluded the
    // key.
    intinlist(l, 80);
    EXPECT_EQ(getlistmatch(), l->head);
    intinlist(l, 79);
    EXPECT_EQ(getlistmatch(), l->tail);
    clearlistmatch();
    EXPECT_EQ(getlistmatch(), nullptr);
    uint16_t key = 80;
    EXPECT_EQ(isinlist(l, &key), 1);
    EXPECT_EQ(intinlist(nullptr, 1), 1);
    EXPECT_TRUE(logged("CFGL-938-T isinlist_r(): Opening list"));
    EXPECT_TRUE(logged("CFGL-939-T isinlist_r(): Exiting list"));

    cfg_list *q = makelist(TYPE_UINT64, LIST_EXTEND, 0);
    // Both bounds need more than 32 bits. Cut to 32 bits the range would read 0-10 and wrongly
    // hold the key 5 looked up below.
    uint64_t qlo = 1ull << 40, qhi = (1ull << 40) + 10;
    addmember(q, 0, &qlo, &qhi);
    EXPECT_EQ(quadinlist(q, qlo + 5), 0);
    EXPECT_EQ(quadinlist(q, 5), 1);
}

TEST_F(MatchTest, SublistsAndTheAnyList)
{
    // { 1-100, ! { 10-19 } } holds 10 through its first member; { ! { 10-19 }, 1-100 } does not.
    auto build = [](bool excl_first) {
        cfg_list *l = makelist(TYPE_UINT32, LIST_EXTEND, 0);
        cfg_list *sub = makelist(TYPE_UINT32, LIST_EXTEND, 1);
        uint32_t a = 10, b = 19, lo = 1, hi = 100;
        addmember(sub, 0, &a, &b);
        if (!excl_first)
            addmember(l, 0, &lo, &hi);
        addsublist(l, 1, sub);
        if (excl_first)
            addmember(l, 0, &lo, &hi);
        return l;
    };
    EXPECT_EQ(intinlist(build(false), 10), 0);
    cfg_list *l = build(true);
    EXPECT_EQ(intinlist(l, 10), 1);
    // The match is the outer member that holds the sublist, not the range 10-19 inside it.
    EXPECT_EQ(getlistmatch(), l->head);
    // 20 is not in the sublist, so the search goes on to 1-100.
    EXPECT_EQ(intinlist(l, 20), 0);

    cfg_list *any = makelist(TYPE_STR, LIST_EXTEND | LIST_ANY, 0);
    EXPECT_EQ(strinlist(any, "whatever"), 0);
    EXPECT_EQ(strinlist(any, nullptr), 0);
    EXPECT_EQ(isinlist(any, nullptr), 0);
    cfg_list *s = makelist(TYPE_STR, LIST_SIMPLE, 0);
    char *t = (char *)"Text";
    addmember(s, 0, &t, nullptr);
    EXPECT_EQ(strinlist(s, nullptr), 1);
    EXPECT_EQ(strinlist(s, "TEXT"), 0);
    const char *key = "text";
    EXPECT_EQ(isinlist(s, &key), 0);
}

TEST_F(MatchTest, NetworksAndAddresses)
{
    cfg_list *h = hosts(TYPE_HOST, {{"192.168.1.0/24", false}});
    cfg_list *a = hosts(TYPE_ADDR, {{"192.168.1.0/24", false}});
    ip_addr k200 = ip("192.168.1.200"), k0 = ip("192.168.1.0");
    // A host list applies the mask, so .200 lies in the /24. An address list compares the address
    // alone, and of the two keys just .0 equals the member.
    EXPECT_EQ(ipinlist(h, &k200, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(a, &k200, MATCH_ANY), 1);
    EXPECT_EQ(ipinlist(a, &k0, MATCH_ANY), 0);

    cfg_list *r = makelist(TYPE_NET, LIST_EXTEND, 0);
    ip_addr lo = ip("10.0.0.1"), hi = ip("10.0.0.3");
    addmember(r, 0, &lo, &hi);
    ip_addr k2 = ip("10.0.0.2"), k4 = ip("10.0.0.4");
    EXPECT_EQ(ipinlist(r, &k2, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(r, &k4, MATCH_ANY), 1);

    cfg_list *v6 = hosts(TYPE_NET, {{"2001:db8::/32", false}});
    ip_addr in6 = ip("2001:db8:1::1"), out6 = ip("2001:db9::1");
    // The first 32 bits decide: 2001:db8:1::1 shares them and 2001:db9::1 does not. An IPv4 key
    // does not match an IPv6 member.
    EXPECT_EQ(ipinlist(v6, &in6, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(v6, &out6, MATCH_ANY), 1);
    EXPECT_EQ(ipinlist(v6, &k2, MATCH_ANY), 1);

    // Socket lists match the port first.
    cfg_list *s = makelist(TYPE_SOCK, LIST_SIMPLE, 0);
    ip_addr m = ip("10.0.0.1", 25);
    addmember(s, 0, &m, nullptr);
    ip_addr k25 = ip("10.0.0.1", 25), k26 = ip("10.0.0.1", 26);
    EXPECT_EQ(ipinlist(s, &k25, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(s, &k26, MATCH_ANY), 1);
    EXPECT_TRUE(logged("CFGL-930-T ipinlist(): Searching for [10.0.0.1]/unresolved in"));
}

TEST_F(MatchTest, DomainNamesMatchByNameOrPattern)
{
    cfg_list *h = hosts(TYPE_HOST, {{"Mail.Example", false}});
    ip_addr pat{};
    pat.type = IP_PATTERN;
    ASSERT_EQ(makeregexp(&pat.re, RE_REGEX_ICASE, "^mx[0-9]+\\."), 0);
    addmember(h, 0, &pat, nullptr);
    ip_addr same = ip("mail.example"), mx = ip("MX2.example"), other = ip("www.example");
    // Names compare without regard to case. MX2.example differs from the first member and gets in
    // by the pattern, which wants a digit and a dot after mx.
    EXPECT_EQ(ipinlist(h, &same, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(h, &mx, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(h, &other, MATCH_ANY), 1);
    // Without resolution a name never matches an address member, nor an address a name.
    cfg_list *nets = hosts(TYPE_HOST, {{"0.0.0.0/0", false}});
    EXPECT_EQ(ipinlist(nets, &same, MATCH_ANY), 1);
    ip_addr addr = ip("10.0.0.1");
    EXPECT_EQ(ipinlist(h, &addr, MATCH_ANY), 1);
}

TEST_F(MatchTest, NameKeysStandForTheirAddresses)
{
    cfg_list *l = hosts(TYPE_HOST, {{"10.0.0.0/24", false}});
    NameKey both("two.example", {0x0a000001, 0x0a000002});
    NameKey mixed("mixed.example", {0x0a000001, 0x0b000001});
    EXPECT_EQ(ipinlist(l, &both.key, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(l, &mixed.key, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(l, &both.key, MATCH_ALL), 0);
    EXPECT_EQ(ipinlist(l, &mixed.key, MATCH_ALL), 1);
    EXPECT_TRUE(logged("CFGL-932-T acceptseckey(): Secondary key match to [10.0.0.1] OK"));

    // An excluding member in MATCH-ALL mode rules the key out at once.
    cfg_list *ex = hosts(TYPE_HOST, {{"10.0.0.2", true}, {"10.0.0.0/8", false}});
    EXPECT_EQ(ipinlist(ex, &both.key, MATCH_ALL), 1);
    // In MATCH-ANY mode it only uses up that address; the other one still matches.
    EXPECT_EQ(ipinlist(ex, &both.key, MATCH_ANY), 0);
    NameKey excluded("x.example", {0x0a000002});
    EXPECT_EQ(ipinlist(ex, &excluded.key, MATCH_ANY), 1);

    // isinlist looks at the name only.
    EXPECT_EQ(isinlist(l, &both.key), 1);

    // A domain-name member matches an address through its own resolved addresses.
    cfg_list *names = makelist(TYPE_HOST, LIST_EXTEND, 0);
    NameKey member("gw.example", {0x0a000009});
    addmember(names, 0, &member.key, nullptr);
    ip_addr gw = ip("10.0.0.9"), notgw = ip("10.0.0.8");
    EXPECT_EQ(ipinlist(names, &gw, MATCH_ANY), 0);
    EXPECT_EQ(ipinlist(names, &notgw, MATCH_ANY), 1);
    EXPECT_TRUE(logged("CFGL-931-T is4inres(): Matched [10.0.0.9] address of gw.example item"));
}

TEST_F(MatchTest, DomainSuffixes)
{
    cfg_list *l = makelist(TYPE_STR, LIST_SIMPLE, 0);
    char *d = (char *)"example.test";
    addmember(l, 0, &d, nullptr);
    struct Row {
        const char *key;
        int in;
    };
    // A key matches when its tail equals the item and that tail is the whole key or follows a dot
    // or hyphen. In myexample.test a letter comes before it, and test is shorter than the item.
    // For mail.example.test the tail starts at 17 - 12 = 5, the offset in the trace.
    const Row rows[] = {{"mail.example.test", 0}, {"EXAMPLE.TEST", 0}, {"mail-example.test", 0},
                        {"myexample.test", 1},    {"test", 1},         {"example.test.org", 1}};
    for (const Row &r : rows)
        EXPECT_EQ(dominlist(l, r.key), r.in) << r.key;
    EXPECT_TRUE(logged("CFGL-935-T isinlist_r(): Comparing item 'example.test' with tail of 'mail.example.test' (offset 5)"));
}

TEST_F(MatchTest, RegexpLists)
{
    cfg_list *l = makelist(TYPE_RE, LIST_EXTEND, 0);
    regexp_obj plain{}, rx{}, excl{};
    makeregexp(&plain, RE_PLAIN_ICASE, "Exact");
    makeregexp(&rx, RE_REGEX, "^ab+c$");
    makeregexp(&excl, RE_REGEX_ICASE, "^abbbc$");
    addmember(l, 0, &plain, nullptr);
    // The excluding expression has to stand before ^ab+c$, which would otherwise let abbbc in
    // first.
    addmember(l, 1, &excl, nullptr);
    addmember(l, 0, &rx, nullptr);
    EXPECT_EQ(strinlist(l, "EXACT"), 0);
    EXPECT_EQ(strinlist(l, "abc"), 0);
    EXPECT_EQ(strinlist(l, "ABBBC"), 1);
    EXPECT_EQ(strinlist(l, "abx"), 1);

    // The probe is tried on the text of the members' own expressions: b\+ finds the literal b+ in
    // ^ab+c$, and zzz finds nothing. A null list gives -1, distinct from both results.
    regexp_obj probe{};
    makeregexp(&probe, RE_REGEX, "b\\+");
    EXPECT_EQ(checkregexplist(l, &probe), 1);
    regexp_obj none{};
    makeregexp(&none, RE_REGEX, "zzz");
    EXPECT_EQ(checkregexplist(l, &none), 0);
    EXPECT_EQ(checkregexplist(nullptr, &none), -1);
}

TEST(MatchDeathTest, WrongKeysAndListsPanic)
{
    // EXPECT_DEATH runs its statement in a child process and compares what that writes to stderr,
    // so the log has to go there.
    log_to_stderr();
    if (!root_pool)
        pool_new(nullptr, "test", -1, -1, -1, nullptr);
    cfg_list *h = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr net;
    host2ip(nullptr, "10.0.0.0", &net);
    // The mask is held in network byte order, and 0xffffff00 is /24. A key has to be a single
    // address, so the mask is what brings on the panic.
    net.v4.mask = htonl(0xffffff00u);
    EXPECT_DEATH(ipinlist(h, &net, MATCH_ANY), "CFGL-031-X \\*\\*PANIC\\*\\* .*IP cannot have mask \\(\\[10.0.0.0/24\\]\\)");
    ip_addr none{};
    EXPECT_DEATH(ipinlist(h, &none, MATCH_ANY), "VELK-012-X .*Invalid key IP type \\(0\\)");
    cfg_list *s = makelist(TYPE_STR, LIST_SIMPLE, 0);
    EXPECT_DEATH(intinlist(s, 1), "VELK-012-X .*Invalid list type \\(14\\)");
    EXPECT_DEATH(dominlist(s, nullptr), "VELK-001-X .*NULL argument 'key'");
    regexp_obj re{};
    EXPECT_DEATH(checkregexplist(s, &re), "CFGL-010-X .*List 0x[0-9a-f]+ is not of regexp-type");
}

} // namespace
