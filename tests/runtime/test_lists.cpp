/*
 * Builds typed configuration lists and checks what they store, refuse and turn into. A list comes
 * from makelist with a type, options and nesting level, is filled through addmember and
 * addsublist, and is then sized, flattened, mapped, compared, copied or converted. Values are
 * passed by address and read according to the list's type, so the variable's type must match it.
 * Refusals that a configuration can cause return an error and are checked in the captured log,
 * while misuse by the calling code panics and is tested in a child process.
 */
#include <arpa/inet.h>
#include <vector>

#include "runtime/lists.h"
#include "runtime/resolver.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/reader_standin.h"

namespace {

using ListTest = ListsTest;

// A port list from a compact description: {value, upper or -1, excluding}.
struct Port {
    uint16_t lo;
    // Wider than a port, because any uint16_t can be a real bound and -1 has to stay distinct.
    int hi;
    bool excl;
};
cfg_list *ports(std::initializer_list<Port> members, int options = LIST_EXTEND)
{
    cfg_list *l = makelist(TYPE_PORT, options, 0);
    for (const Port &p : members) {
        // For -1 this wraps to 65535, but that value goes unused because a null upper bound is
        // passed instead.
        uint16_t hi = (uint16_t)p.hi;
        EXPECT_EQ(addmember(l, p.excl, &p.lo, p.hi < 0 ? nullptr : &hi), 0);
    }
    return l;
}

TEST_F(ListTest, MakelistChecksOptionsAndLevels)
{
    // An extended string list is created as a pattern list at once; a simple one keeps TYPE_STR. A
    // list without members reports dum_list, which differs from the no_list given for a null
    // pointer.
    cfg_list *re = makelist(TYPE_STR, LIST_EXTEND, 0);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->type, TYPE_RE);
    EXPECT_EQ(listtype(re), dum_list);

    EXPECT_EQ(makelist(TYPE_PORT, LIST_ANY, 0), nullptr);
    EXPECT_TRUE(logged("CFGL-500-E makelist(): '*' is not allowed for simple lists"));
    // Levels run from 0 to 69, so 70 is the first one refused.
    EXPECT_EQ(makelist(TYPE_PORT, LIST_SIMPLE, 70), nullptr);
    EXPECT_TRUE(logged("CFGL-501-E makelist(): Too many levels of sublist"));
    cfg_list *deep = makelist(TYPE_PORT, LIST_SIMPLE, 69);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->level, 69);
    EXPECT_TRUE(logged("CFGL-900-T makelist(): Allocated list at"));

    EXPECT_EQ(listtype(nullptr), no_list);
    cfg_list *any = makelist(TYPE_HOST, LIST_EXTEND | LIST_ANY, 0);
    EXPECT_EQ(listtype(any), any_list);
    ip_addr a = ip("10.0.0.1");
    EXPECT_EQ(addmember(any, 0, &a, nullptr), -1);
    EXPECT_TRUE(logged("CFGL-520-E addtolist(): Cannot add item to '*'-list"));
    EXPECT_EQ(any->head, nullptr);
}

TEST_F(ListTest, AddmemberRefusesWhatTheListCannotHold)
{
    cfg_list *simple = ports({{22, -1, false}}, LIST_SIMPLE);
    uint16_t p = 80, lo = 90, hi = 89;
    EXPECT_EQ(addmember(simple, 1, &p, nullptr), -1);
    EXPECT_TRUE(logged("CFGL-521-E addtolist(): Exclude-members are not allowed in simple list"));
    EXPECT_EQ(addmember(simple, 0, &lo, &hi), -1);
    EXPECT_TRUE(logged("CFGL-522-E addmember(): Lower bound is greater than upper one"));
    // Both refused members left no trace: the size is still 1 and the last index is still that of
    // the first member.
    EXPECT_EQ(getlistsize(simple), 1);
    EXPECT_EQ(simple->tail->index, 0);

    cfg_list *q = makelist(TYPE_UINT64, LIST_EXTEND, 0);
    uint64_t qlo = 0x200000001ull, qhi = 0x100000005ull;   // low words in order, high words not
    // Cut to 32 bits the bounds would read 1 and 5 and look valid, so the comparison has to use
    // the full width.
    EXPECT_EQ(addmember(q, 0, &qlo, &qhi), -1);
    EXPECT_EQ(listtype(q), dum_list);

    cfg_list *s = makelist(TYPE_STR, LIST_SIMPLE, 0);
    // String members are passed as the address of a char pointer, not as the pointer itself.
    char *a = (char *)"a", *b = (char *)"b";
    EXPECT_EQ(addmember(s, 0, &a, &b), -1);
    EXPECT_TRUE(logged("CFGL-524-E addmember(): String/regexp range is not allowed"));
    EXPECT_EQ(addmember(s, 0, &a, nullptr), 0);
    EXPECT_STREQ(s->head->value.str, "a");

    cfg_list *sock = makelist(TYPE_SOCK, LIST_SIMPLE, 0);
    ip_addr x = ip("10.0.0.1", 80), y = ip("10.0.0.9", 80);
    EXPECT_EQ(addmember(sock, 0, &x, &y), -1);
    EXPECT_TRUE(logged("CFGL-524-E addmember(): SOCK range is not allowed"));
}

TEST_F(ListTest, AddressMembers)
{
    cfg_list *l = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr lo = ip("10.0.0.1"), hi = ip("10.0.1.0/24");
    ASSERT_EQ(addmember(l, 0, &lo, &hi), 0);
    EXPECT_EQ(l->tail->mflags, MEMBER_RANGE);
    EXPECT_EQ(l->tail->value.n.lo, 0x0A000001u);
    EXPECT_EQ(l->tail->value.n.hi, 0x0A0001FFu);
    EXPECT_TRUE(logged("CFGL-923-T addmember(): Adding 0A000001-0A0001FF into"));

    ip_addr v6 = ip("2001:db8::1");
    EXPECT_EQ(addmember(l, 0, &lo, &v6), -1);
    EXPECT_TRUE(logged("CFGL-523-E addmember(): Upper bound has different IP type (6)"));
    ip_addr name = ip("mail.example");
    EXPECT_EQ(addmember(l, 0, &name, &hi), -1);

    ip_addr host = ip("192.168.1.7/24");
    ASSERT_EQ(addmember(l, 1, &host, nullptr), 0);
    EXPECT_EQ(l->tail->mflags, MEMBER_EXCL);
    EXPECT_EQ(ntohl(l->tail->value.host.v4.addr), 0xC0A80100u);
    EXPECT_EQ(ntohl(l->tail->value.host.v4.mask), 0xFFFFFF00u);
    // The answer follows the last member: it is 1 although the list starts with a plain range, and
    // turns 0 once a plain name is appended.
    EXPECT_EQ(listisexcl(l), 1);
    ASSERT_EQ(addmember(l, 0, &name, nullptr), 0);
    EXPECT_EQ(listisexcl(l), 0);
    // Two adds were refused in between, yet the third stored member has index 2, so a refusal uses
    // up no index.
    EXPECT_EQ(l->tail->index, 2);
    EXPECT_EQ(nameinhostlist(l), 1);
}

TEST(ListDeathTest, ProgrammingErrorsPanic)
{
    log_to_stderr();
    // There is no fixture here, so the test makes the root pool itself unless an earlier test in
    // the process already did.
    if (!root_pool)
        pool_new(nullptr, "test", -1, -1, -1, nullptr);
    EXPECT_DEATH(makelist(TYPE_WORD, LIST_SIMPLE, 0), "VELK-012-X .*Invalid list type \\(13\\)");
    EXPECT_DEATH(makelist(TYPE_ADDR, LIST_EXTEND, 0), "VELK-012-X .*Invalid list type \\(10\\)");
    EXPECT_DEATH(addmember(nullptr, 0, nullptr, nullptr), "VELK-001-X .*NULL argument 'list'");
    cfg_list *l = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr a, b;
    host2ip(nullptr, "2001:db8::1", &a);
    host2ip(nullptr, "2001:db8::9", &b);
    // Both bounds share a family here, so this is not the logged refusal of mixed families: a
    // range of IPv6 addresses panics.
    EXPECT_DEATH(addmember(l, 0, &a, &b), "VELK-012-X .*Invalid item IP type \\(6\\)");
    cfg_list *s = makelist(TYPE_STR, LIST_SIMPLE, 0);
    EXPECT_DEATH(nameinhostlist(s), "VELK-012-X .*Invalid list type \\(14\\)");
}

TEST_F(ListTest, SizesAndFlatArrays)
{
    // { 1, { 2, 3 }, 4-9 }
    cfg_list *l = makelist(TYPE_UINT32, LIST_EXTEND, 0);
    // Created at level 1 because it will hang below a list of level 0.
    cfg_list *sub = makelist(TYPE_UINT32, LIST_EXTEND, 1);
    uint32_t v[] = {1, 2, 3, 4, 9};
    addmember(l, 0, &v[0], nullptr);
    addmember(sub, 0, &v[1], nullptr);
    addmember(sub, 0, &v[2], nullptr);
    ASSERT_EQ(addsublist(l, 0, sub), 0);
    addmember(l, 0, &v[3], &v[4]);
    // Sub-lists are counted by their members and a range counts once: 1, 2, 3 and 4-9 make four.
    EXPECT_EQ(getlistsize(l), 4);
    EXPECT_EQ(getlistsize(nullptr), 0);
    // An extended list may hold ranges and sub-lists, which have no fixed cell size, so it cannot
    // be flattened.
    EXPECT_EQ(itemsize(l), -1);
    uint32_t out[8];
    EXPECT_EQ(getlistarray(l, out, 8), -1);

    cfg_list *simple = makelist(TYPE_UINT16, LIST_SIMPLE, 0);
    uint16_t w[] = {7, 8, 9};
    for (uint16_t &x : w)
        addmember(simple, 0, &x, nullptr);
    EXPECT_EQ(itemsize(simple), 2);
    // Zeroed so that a write past the limit would show. The limit counts elements and not bytes: 2
    // copies two values and leaves the third cell at 0.
    uint16_t cells[3] = {};
    EXPECT_EQ(getlistarray(simple, cells, 0), 0);
    EXPECT_EQ(getlistarray(simple, cells, 2), 2);
    EXPECT_EQ(cells[1], 8);
    EXPECT_EQ(cells[2], 0);

    struct Row {
        int type;
        int size;
    };
    // Strings flatten to pointers, while patterns and sockets are copied as whole records, so a
    // caller must size the array by the list type.
    const Row rows[] = {{TYPE_UINT8, 1},  {TYPE_TIME, 2},  {TYPE_FRACT, 4},
                        {TYPE_UINT64, 8}, {TYPE_STR, (int)sizeof(char *)}, {TYPE_RE, (int)sizeof(regexp_obj)},
                        {TYPE_SOCK, (int)sizeof(ip_addr)}};
    for (const Row &r : rows)
        EXPECT_EQ(itemsize(makelist(r.type, LIST_SIMPLE, 0)), r.size) << r.type;

    cfg_list *hosts = makelist(TYPE_HOST, LIST_SIMPLE, 0);
    ip_addr a = ip("10.0.0.1"), b = ip("10.0.0.2");
    addmember(hosts, 0, &a, nullptr);
    addmember(hosts, 0, &b, nullptr);
    ip_addr flat[2];
    ASSERT_EQ(getlistarray(hosts, flat, 2), 2);
    EXPECT_EQ(ipcmp(&flat[1], &b), 0);
}

TEST_F(ListTest, SocketListArrays)
{
    cfg_list *l = makelist(TYPE_SOCK, LIST_SIMPLE, 0);
    ip_addr a = ip("10.0.0.1", 25), n = ip("mx.example", 587);
    sock_addr r1, r2;
    // The resolved addresses carry port 0; the 587 expected in the output has to come from the
    // list member.
    ip4tosock(&r1, 0x0a000002, 0);
    ip4tosock(&r2, 0x0a000003, 0);
    void *addrs[] = {&r1, &r2};
    resolver_entry res{};
    res.count = 2;
    res.entries = addrs;
    // The member holds its own copy of the address record, so the resolver entry must be attached
    // before addmember.
    n.res = &res;
    addmember(l, 0, &a, nullptr);
    addmember(l, 0, &n, nullptr);
    // One literal address plus two resolved ones make three IPv4 records of 16 bytes, 48 in all.
    EXPECT_EQ(getsocklistsize(l), 48);
    sock_addr_in out[3];
    EXPECT_EQ(getsocklistarray(l, out, sizeof out), 48);
    EXPECT_EQ(ntohs(out[0].port), 25);
    EXPECT_EQ(ntohl(out[2].addr), 0x0a000003u);
    EXPECT_EQ(ntohs(out[2].port), 587);
    // This size is in bytes. Forty bytes hold two whole records, so 32 are written and the third
    // is dropped with a warning.
    EXPECT_EQ(getsocklistarray(l, out, 40), 32);
    EXPECT_TRUE(logged("CFGL-340-W getsocklistarray(): Array size (40) insufficient"));
}

TEST_F(ListTest, List2mapTakesExclusionsOutOfTheNextMember)
{
    std::vector<uint8_t> map(LIST_MAP_SIZE, 0);
    // An exclusion applies to the next including member, so it must stand before it: 80 is taken
    // out of 1-1024, leaving 1-79 and 81-1024 marked.
    list2map(0, ports({{80, -1, true}, {1, 1024, false}}), map.data());
    for (int v = 0; v < LIST_MAP_SIZE; ++v) {
        bool marked = (v >= 1 && v <= 79) || (v >= 81 && v <= 1024);
        ASSERT_EQ(map[v], marked ? 1 : 0) << v;
    }

    // Clearing with the same list leaves only what it does not hold; a trailing run
    // of exclusions changes nothing.
    std::fill(map.begin(), map.end(), 1);
    // A first argument of 1 clears instead of setting. The exclusion works the same way, so 80
    // keeps its old mark while 500 loses it, and 5000 has no member after it to act on.
    list2map(1, ports({{80, -1, true}, {1, 1024, false}, {5000, -1, true}}), map.data());
    EXPECT_EQ(map[80], 1);
    EXPECT_EQ(map[500], 0);
    EXPECT_EQ(map[5000], 1);

    // An excluding sub-list removes its own values; "*" sets everything.
    cfg_list *l = ports({});
    cfg_list *sub = makelist(TYPE_PORT, LIST_EXTEND, 1);
    uint16_t lo = 10, hi = 19;
    addmember(sub, 0, &lo, &hi);
    addsublist(l, 1, sub);
    uint16_t all_lo = 1, all_hi = 100;
    addmember(l, 0, &all_lo, &all_hi);
    // The map still holds marks from the clearing check, which would hide values that were wrongly
    // set or left out.
    std::fill(map.begin(), map.end(), 0);
    list2map(0, l, map.data());
    EXPECT_EQ(map[9], 1);
    EXPECT_EQ(map[10], 0);
    EXPECT_EQ(map[19], 0);
    EXPECT_EQ(map[20], 1);
    list2map(0, makelist(TYPE_PORT, LIST_EXTEND | LIST_ANY, 0), map.data());
    EXPECT_EQ(map[65535], 1);
    list2map(0, nullptr, map.data());
}

TEST_F(ListTest, CmplistAndDuplist)
{
    cfg_list *a = ports({{22, -1, false}, {80, 89, false}});
    cfg_list *b = ports({{80, 89, false}, {22, -1, false}});
    cfg_list *c = ports({{22, -1, false}, {80, 89, false}, {443, -1, false}});
    // Zero means equal. Lists of different length give 1 in either direction, and other
    // differences give -1. Order counts, so the same two members swapped are not equal.
    EXPECT_EQ(cmplist(a, a), 0);
    EXPECT_EQ(cmplist(a, b), -1);
    EXPECT_EQ(cmplist(a, c), 1);
    EXPECT_EQ(cmplist(c, a), 1);
    EXPECT_EQ(cmplist(a, ports({{22, -1, true}, {80, 89, false}})), -1);
    EXPECT_EQ(cmplist(a, makelist(TYPE_UINT16, LIST_EXTEND, 0)), -1);

    cfg_list *h = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr n = ip("mail.example"), r = ip("10.0.0.0/8");
    addmember(h, 0, &n, nullptr);
    cfg_list *sub = makelist(TYPE_HOST, LIST_EXTEND, 1);
    addmember(sub, 1, &r, nullptr);
    addsublist(h, 0, sub);
    cfg_list *copy = duplist(h, TYPE_HOST, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(cmplist(h, copy), 0);
    // The copy is deep: the name and the sub-list have their own storage, so changing or releasing
    // one list does not reach into the other.
    EXPECT_NE(copy->head->value.host.name, n.name);
    EXPECT_NE(copy->tail->value.sub, sub);
    EXPECT_EQ(copy->tail->value.sub->level, 1);
    // The tail has to point at the copy's own second member; a tail carried over from the source
    // would send later additions into the wrong list.
    EXPECT_EQ(copy->tail, copy->head->next);
    EXPECT_TRUE(logged("CFGL-910-T duplist(): List"));
    EXPECT_EQ(duplist(h, TYPE_HOST, 70), nullptr);
    EXPECT_EQ(duplist(nullptr, TYPE_HOST, 0), nullptr);
}

TEST_F(ListTest, ListQueries)
{
    // A "*" list answers -1, a third result besides 0 and 1, so a plain truth test would take it
    // for a list with exclusions.
    EXPECT_EQ(listhasexcl(makelist(TYPE_PORT, LIST_EXTEND | LIST_ANY, 0)), -1);
    EXPECT_EQ(listhasexcl(nullptr), 0);
    EXPECT_EQ(listhasexcl(ports({{22, -1, false}})), 0);
    // A null list counts as excluding here, although listhasexcl answers 0 for it.
    EXPECT_EQ(listisexcl(nullptr), 1);
    cfg_list *l = ports({{22, -1, false}});
    cfg_list *sub = ports({{23, -1, true}});
    // The helper creates lists at level 0, so the level is corrected by hand before nesting.
    sub->level = 1;
    addsublist(l, 0, sub);
    EXPECT_EQ(listhasexcl(l), 1);

    cfg_list *h = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr a = ip("10.0.0.0/8");
    addmember(h, 0, &a, nullptr);
    EXPECT_EQ(listhaspattern(h), 0);
    EXPECT_EQ(listcheckmasks(h), 0);
    EXPECT_EQ(nameinhostlist(h), 0);
    ip_addr odd = ip("10.0.0.0");
    odd.v4.mask = htonl(0xff00ff00u);
    cfg_list *hs = makelist(TYPE_HOST, LIST_EXTEND, 1);
    addmember(hs, 0, &odd, nullptr);
    addsublist(h, 0, hs);
    EXPECT_EQ(listcheckmasks(h), -1);

    ip_addr pat{};
    pat.type = IP_PATTERN;
    ASSERT_EQ(makeregexp(&pat.re, RE_REGEX, "^mx[0-9]"), 0);
    addmember(h, 0, &pat, nullptr);
    EXPECT_EQ(listhaspattern(h), -1);

    cfg_list *re = makelist(TYPE_RE, LIST_SIMPLE, 0);
    // A plain text in a pattern list does not count as a pattern. Adding a real expression after
    // it turns the answer to -1, so the search must go past the first member.
    regexp_obj plain{};
    makeregexp(&plain, RE_PLAIN_ICASE, "abc");
    addmember(re, 0, &plain, nullptr);
    EXPECT_EQ(listhaspattern(re), 0);
    regexp_obj rx{};
    makeregexp(&rx, RE_REGEX_ICASE, "a.c");
    addmember(re, 0, &rx, nullptr);
    EXPECT_EQ(listhaspattern(re), -1);
}

TEST_F(ListTest, RegexpizelistEscapesPlainTexts)
{
    cfg_list *l = makelist(TYPE_STR, LIST_SIMPLE, 0);
    // The loop below takes references, so addmember gets the address of an array element that
    // holds the text pointer.
    char *texts[] = {(char *)"a.b", (char *)"keep.me"};
    for (char *&t : texts)
        addmember(l, 0, &t, nullptr);
    regexp_obj exempt{};
    ASSERT_EQ(makeregexp(&exempt, RE_REGEX, "^keep"), 0);
    // Texts that the exempt expression matches become plain, caseless comparisons. The others are
    // escaped and wrapped in the prefix and suffix, so a.b turns into an expression where the dot
    // matches only a dot.
    ASSERT_EQ(regexpizelist(l, &exempt, "^", "$"), 0);
    EXPECT_EQ(l->type, TYPE_RE);
    EXPECT_EQ(l->head->value.re.option, RE_REGEX_ICASE);
    EXPECT_STREQ(l->head->value.re.pattern, "^a\\.b$");
    EXPECT_EQ(l->tail->value.re.option, RE_PLAIN_ICASE);
    // Zero means found. The converted texts match without regard to case, and axb fails because of
    // the escaped dot.
    EXPECT_EQ(strinlist(l, "A.B"), 0);
    EXPECT_EQ(strinlist(l, "axb"), 1);
    EXPECT_EQ(strinlist(l, "KEEP.me"), 0);
    // The log prints the backslash doubled, so it appears twice there but once in the stored
    // pattern.
    EXPECT_TRUE(logged("CFGL-910-D regexpizelist(): Changing string to /^a\\\\.b$/"));
}

TEST_F(ListTest, LinkageReplacesNamesBySections)
{
    ReaderStandin::reset();
    // The sections form a chain from first to second, and lookup starts at the one passed in.
    // Second is built first so that its address can be linked.
    cfg_section second{"Second", nullptr}, first{"first", &second};
    cfg_list *l = makelist(TYPE_NAME, LIST_SIMPLE, 0);
    cfg_list *sub = makelist(TYPE_NAME, LIST_SIMPLE, 1);
    char *names[] = {(char *)"FIRST", (char *)"missing", (char *)"second"};
    addmember(l, 0, &names[0], nullptr);
    addmember(l, 0, &names[1], nullptr);
    addmember(sub, 0, &names[2], nullptr);
    addsublist(l, 0, sub);
    cfg_position pos{3, 7};
    linkage_listnames(&pos, l, &first, "rule", "interface");
    // Lookup ignores case, so FIRST finds first. A name without a section becomes null and is
    // reported, and the walk then goes on into the sub-list.
    EXPECT_EQ(l->head->value.sect, &first);
    EXPECT_EQ(l->head->next->value.sect, nullptr);
    EXPECT_EQ(sub->head->value.sect, &second);
    EXPECT_EQ(ReaderStandin::missing, std::vector<std::string>{"interface:missing"});
    // Links are recorded with the spelling used in the list, and for the missing name too, so a
    // link does not prove that the section exists.
    EXPECT_EQ(ReaderStandin::links, (std::vector<std::string>{"rule=>FIRST", "rule=>missing", "rule=>second"}));

    ReaderStandin::reset();
    cfg_list *l2 = makelist(TYPE_NAME, LIST_SIMPLE, 0);
    addmember(l2, 0, &names[0], nullptr);
    // Without a referring name no links are recorded, while the names are still looked up.
    linkage_listnames(&pos, l2, &first, nullptr, "interface");
    EXPECT_TRUE(ReaderStandin::links.empty());
}

TEST_F(ListTest, ResolvelistAndFreelist)
{
    cfg_list *h = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr n = ip("mail.example");
    addmember(h, 0, &n, nullptr);
    resolvelist(h);   // nothing is resolved in this build
    EXPECT_EQ(h->head->value.host.res, nullptr);
    resolvelist(nullptr);

    cfg_list *re = makelist(TYPE_RE, LIST_SIMPLE, 0);
    regexp_obj rx{};
    makeregexp(&rx, RE_REGEX, "x+");
    addmember(re, 0, &rx, nullptr);
    freelist(re);
    // The list is still readable after freelist; the released marker shows that the pattern held
    // by the member was freed.
    EXPECT_EQ(re->head->value.re.option, RE_RELEASED);
    freelist(nullptr);
}

} // namespace
