/*
 * Prints configuration lists and compares the text, with the punctuation supplied by the caller. A
 * helper writes to a memory buffer; other cases use a stream, the log or a mode that just counts.
 * Flags change how members look, and exclusion marks follow from the member and the lists around
 * it. Buffer, stream and count modes return the number of characters, and a buffer that is too
 * small gives 0.
 */
#include <arpa/inet.h>
#include <cstdio>

#include "runtime/lists.h"
#include "runtime/resolver.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/reader_standin.h"

namespace {

using PrintTest = ListsTest;

// A negative upper bound stands for a single port. It is passed as an int because no uint16_t
// value is left over to mean "absent".
cfg_list *ports(std::initializer_list<std::tuple<uint16_t, int, bool>> members, int level = 0)
{
    cfg_list *l = makelist(TYPE_PORT, LIST_EXTEND, level);
    for (auto [lo, hi, excl] : members) {
        uint16_t h = (uint16_t)hi;
        EXPECT_EQ(addmember(l, excl, &lo, hi < 0 ? nullptr : &h), 0);
    }
    return l;
}

// Mode 2 with the punctuation of the generator's files.
struct Punct {
    // The prefix and suffix frame the whole print once, while the opening and closing go around
    // each list, sublists included.
    const char *prefix = " { ", *suffix = " }", *opening = nullptr, *separator = ", ", *closing = nullptr,
               *exclmark = "! ", *rangesep = "-", *anytext = "any";
};

std::string print(const cfg_list *l, Punct p = {}, int flags = 0, int size = 256, int *rc = nullptr)
{
    // The filler is not zero, so the text ends properly only if printlist writes the terminator.
    std::vector<char> buf(size, '#');
    int n = printlist(LIST_OUT_BUFFER, buf.data(), size, l, 0, 0, flags, nullptr, p.prefix, p.suffix, p.opening,
                      p.separator, p.closing, p.exclmark, p.rangesep, p.anytext);
    if (rc)
        *rc = n;
    return buf.data();
}

TEST_F(PrintTest, PunctuationIsTheCallers)
{
    cfg_list *l = ports({{22, -1, false}, {80, 89, false}});
    int rc = 0;
    EXPECT_EQ(print(l, {}, 0, 256, &rc), " { 22, 80-89 }");
    EXPECT_EQ(rc, (int)strlen(" { 22, 80-89 }"));

    Punct open;
    open.prefix = open.suffix = nullptr;
    open.opening = "{";
    open.closing = "}";
    // Without a range separator a port range shrinks to its lower bound, so 80-89 prints as 80.
    open.rangesep = nullptr;
    EXPECT_EQ(print(l, open), "{22, 80}");

    EXPECT_EQ(print(nullptr), " { NULL }");
    EXPECT_EQ(print(makelist(TYPE_PORT, LIST_EXTEND | LIST_ANY, 0)), " { any }");
    EXPECT_EQ(print(makelist(TYPE_PORT, LIST_EXTEND, 0)), " {  }");

    // Counting gives the same length; a short buffer ends the print with 0.
    EXPECT_EQ(printlist(LIST_OUT_COUNT, nullptr, 0, l, 0, 0, 0, nullptr, " { ", " }", nullptr, ", ", nullptr,
                        "! ", "-", "any"),
              rc);
    // The 7 characters of " { 22, " and the terminator fill the 8 bytes. The next member does not
    // fit, so the text stops there, still terminated.
    int short_rc = -1;
    EXPECT_EQ(print(l, {}, 0, 8, &short_rc), " { 22, ");
    EXPECT_EQ(short_rc, 0);
}

TEST_F(PrintTest, ExclusionMarksAndSublists)
{
    // { !80, 1-1024, ! { 7, !8 }, * }
    cfg_list *l = ports({{80, -1, true}, {1, 1024, false}});
    // Inside an excluded sublist the marks turn around: 7 is printed with a mark and the excluded
    // 8 without one.
    addsublist(l, 1, ports({{7, -1, false}, {8, -1, true}}, 1));
    // An any-list in last place is what LIST_PRINT_NO_ANY_TAIL drops, together with the separator
    // before it.
    addsublist(l, 0, makelist(TYPE_PORT, LIST_EXTEND | LIST_ANY, 1));
    Punct p;
    p.opening = "{";
    p.closing = "}";
    EXPECT_EQ(print(l, p), " { {! 80, 1-1024, {! 7, 8}, any} }");
    EXPECT_EQ(print(l, p, LIST_PRINT_NO_ANY_TAIL), " { {! 80, 1-1024, {! 7, 8}} }");

    // An excluded list turns every mark around. Only a stream shows the mark of the
    // excluded list itself.
    std::vector<char> buf(128);
    printlist(LIST_OUT_BUFFER, buf.data(), 128, l, 1, 0, LIST_PRINT_NO_ANY_TAIL, nullptr, "", "", "(", " ",
              ")", "!", ":", "*");
    // The outer exclusion turns !80 into 80 and gives 1-1024 a mark. The sublist is excluded twice
    // over, so 7 and !8 keep their own marks.
    EXPECT_STREQ(buf.data(), "(80 !1:1024 (7 !8))");
}

TEST_F(PrintTest, AddressMembers)
{
    cfg_list *l = makelist(TYPE_HOST, LIST_EXTEND, 0);
    ip_addr lo = ip("10.0.0.1"), hi = ip("10.0.0.3"), net = ip("192.168.0.0/16"), v6 = ip("2001:db8::/32"),
            name = ip("mx.example", 25);
    addmember(l, 0, &lo, &hi);
    addmember(l, 0, &net, nullptr);
    addmember(l, 1, &v6, nullptr);
    addmember(l, 0, &name, nullptr);
    EXPECT_EQ(print(l), " { 10.0.0.1-10.0.0.3, 192.168.0.0/16, ! 2001:db8::/32, mx.example:25 }");
    // Flag 1 puts literal addresses in brackets but leaves names bare, flag 2 drops the mask, and
    // 3 does both.
    EXPECT_EQ(print(l, {}, 1), " { [10.0.0.1]-[10.0.0.3], [192.168.0.0/16], ! [2001:db8::/32], mx.example:25 }");
    EXPECT_EQ(print(l, {}, 2), " { 10.0.0.1-10.0.0.3, 192.168.0.0, ! 2001:db8::, mx.example:25 }");
    // For addresses a null range separator writes the range out one address at a time, unlike a
    // port range, which keeps just its lower bound.
    Punct no_range;
    no_range.rangesep = nullptr;
    EXPECT_EQ(print(l, no_range, 3),
              " { [10.0.0.1], [10.0.0.2], [10.0.0.3], [192.168.0.0], ! [2001:db8::], mx.example:25 }");

    // With flag 4 a name is written as its resolved addresses.
    sock_addr a1, a2;
    ip4tosock(&a1, 0x0a000005, 0);
    ip4tosock(&a2, 0x0a000006, 0);
    void *addrs[] = {&a1, &a2};
    resolver_entry res{};
    res.count = 2;
    res.entries = addrs;
    cfg_list *n = makelist(TYPE_HOST, LIST_SIMPLE, 0);
    // The resolved addresses carry port 0; the 25 printed with each of them comes from this
    // member.
    ip_addr resolved = ip("mx.example", 25);
    resolved.res = &res;
    addmember(n, 0, &resolved, nullptr);
    EXPECT_EQ(print(n, {}, LIST_PRINT_RESOLVED), " { 10.0.0.5:25, 10.0.0.6:25 }");
    EXPECT_EQ(print(n, {}, LIST_PRINT_RESOLVED | 1), " { [10.0.0.5]:25, [10.0.0.6]:25 }");
}

TEST_F(PrintTest, OtherValueTypes)
{
    cfg_list *s = makelist(TYPE_STR, LIST_SIMPLE, 0);
    char *texts[] = {(char *)"a b", (char *)"say \"hi\""};
    for (char *&t : texts)
        addmember(s, 0, &t, nullptr);
    EXPECT_EQ(print(s), " { a b, say \"hi\" }");
    // Flag 1 quotes strings and escapes the quotes within them.
    EXPECT_EQ(print(s, {}, 1), " { \"a b\", \"say \\\"hi\\\"\" }");

    cfg_list *re = makelist(TYPE_RE, LIST_SIMPLE, 0);
    regexp_obj r1{}, r2{};
    makeregexp(&r1, RE_REGEX_ICASE, "^a+");
    makeregexp(&r2, RE_PLAIN_ICASE, "txt");
    addmember(re, 0, &r1, nullptr);
    addmember(re, 0, &r2, nullptr);
    EXPECT_EQ(print(re), " { /^a+/i, \"txt\" }");

    cfg_list *fr = makelist(TYPE_FRACT, LIST_SIMPLE, 0);
    // The value counts thousandths, so 1250 prints as 1.250.
    uint32_t f = 1250;
    addmember(fr, 0, &f, nullptr);
    EXPECT_EQ(print(fr), " { 1.250 }");

    cfg_list *q = makelist(TYPE_UINT64, LIST_EXTEND, 0);
    uint64_t qlo = 1ull << 33, qhi = (1ull << 33) + 1;
    addmember(q, 0, &qlo, &qhi);
    EXPECT_EQ(print(q), " { 8589934592-8589934593 }");

    // The null name ends the table. A value with an entry prints as its name, while 3, which has
    // none, prints as a number.
    static const name_entry levels[] = {{"low", 1}, {"high", 2}, {nullptr, 0}};
    cfg_list *c = makelist(TYPE_UINT8, LIST_SIMPLE, 0);
    uint8_t one = 1, three = 3;
    addmember(c, 0, &one, nullptr);
    addmember(c, 0, &three, nullptr);
    char buf[64];
    printlist(LIST_OUT_BUFFER, buf, sizeof buf, c, 0, 0, 0, levels, "", "", nullptr, ",", nullptr, "!", "-", "*");
    EXPECT_STREQ(buf, "low,3");

    cfg_section sect{"lan", nullptr};
    cfg_list *names = makelist(TYPE_NAME, LIST_SIMPLE, 0);
    char *lan = (char *)"LAN";
    addmember(names, 0, &lan, nullptr);
    // The member was added as LAN. Once linked to the section it prints in the section's own
    // spelling, lan.
    linkage_listnames(nullptr, names, &sect, nullptr, "interface");
    EXPECT_EQ(print(names), " { lan }");
}

TEST_F(PrintTest, StreamTraceAndSingleItems)
{
    cfg_list *l = ports({{22, -1, false}, {80, 89, true}});
    char *text = nullptr;
    size_t len = 0;
    // open_memstream() makes text and len valid only after a flush or close, so fclose() comes
    // before each comparison. The buffer is allocated by the library and has to be freed here.
    FILE *f = open_memstream(&text, &len);
    int n = printlist(LIST_OUT_STREAM, f, 0, l, 0, 0, 0, nullptr, "ports=", ";", "(", " ", ")", "!", ":", "*");
    fclose(f);
    EXPECT_STREQ(text, "ports=(22 !80:89);");
    EXPECT_EQ(n, (int)strlen(text));
    free(text);
    f = open_memstream(&text, &len);
    // With the list itself excluded, 22 gains a mark and the excluded range loses its own.
    printlist(LIST_OUT_STREAM, f, 0, l, 1, 0, 0, nullptr, "", "", "(", " ", ")", "!", ":", "*");
    fclose(f);
    EXPECT_STREQ(text, "!(!22 80:89)");
    free(text);

    // The log gets a record for each brace and each member, so the result is 1 here instead of a
    // length. The range is written with spaces around the dash.
    EXPECT_EQ(printlist(LIST_OUT_LOG, nullptr, 0, l, 0, 4, 0, nullptr, nullptr, ";", nullptr, nullptr, nullptr,
                        "!", "-", "*"),
              1);
    EXPECT_EQ(log.with("TEST-99"), (std::vector<std::string>{"TEST-990-N ----       {",
                                                            "TEST-990-N ----       22",
                                                            "TEST-992-N ----      !80 - 89",
                                                            "TEST-990-N ----     };"}));

    char buf[16];
    // The tail member is excluded, yet a single item is written without the mark. Its 5 characters
    // need 6 bytes, so a size of 4 gives 0; a null item gives 0 and an empty string.
    EXPECT_EQ(sprintlistitem(buf, sizeof buf, l, 0, l->tail), 5);
    EXPECT_STREQ(buf, "80-89");
    EXPECT_EQ(sprintlistitem(buf, 4, l, 0, l->tail), 0);
    EXPECT_EQ(sprintlistitem(buf, sizeof buf, l, 0, nullptr), 0);
    EXPECT_STREQ(buf, "");

    static const name_entry svc[] = {{"ssh", 22}, {"http", 80}, {"https", 443}, {nullptr, 0}};
    cfg_list *web = ports({{80, 443, false}});
    f = open_memstream(&text, &len);
    // The format is applied to the table entries whose value is in the list: 22 lies outside
    // 80-443, and both bounds count as inside.
    listenumprint(f, "<%s>", web, svc);
    fclose(f);
    EXPECT_STREQ(text, "<http><https>");
    free(text);
}

TEST(PrintDeathTest, AddrListsAndModesPanic)
{
    log_to_stderr();
    if (!root_pool)
        pool_new(nullptr, "test", -1, -1, -1, nullptr);
    cfg_list *a = makelist(TYPE_ADDR, LIST_SIMPLE, 0);
    ip_addr x;
    host2ip(nullptr, "10.0.0.1", &x);
    addmember(a, 0, &x, nullptr);
    char buf[64];
    // An address list can be built and filled; it is printing it that panics.
    EXPECT_DEATH(printlist(LIST_OUT_BUFFER, buf, 64, a, 0, 0, 0, nullptr, "", "", nullptr, ",", nullptr, "!", "-", "*"),
                 "VELK-012-X .*Invalid list type \\(10\\)");
    EXPECT_DEATH(outstrings(LIST_OUT_LOG, "x", (const char *)nullptr), "VELK-012-X .*Invalid output mode \\(1\\)");
    EXPECT_DEATH(outlistitem(7, a, 0, 0, 0, nullptr, "", "", "", "-", a->head), "VELK-020-X .*Unreachable code");
}

} // namespace
