/*
 * Follows mail headers from the raw line to the printed value: parsing into a set, editing and
 * copying sets, folding, MIME parameters, dates and address lists. Tests that need a set take a
 * fresh one from current_pool, then compare header fields, list contents and log codes. A
 * malformed header line gives no header at all, whereas a bad value gives a header flagged
 * DOC_HDR_INVALID, so the tests look at the pointer in one case and at the flag in the other. The
 * key and value parser is also driven directly, with callbacks defined in its test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "runtime/docheader.h"
#include "runtime/keyval.h"
#include "runtime/lists.h"
#include "runtime/mailcheck.h"
#include "runtime/mailhdr.h"
#include "tests/runtime/mail_fixture.h"

using HeaderSet = MailTest;
using MimeValue = MailTest;

namespace {

doc_hdr_set *new_set() { return new_doc_hdr_set(current_pool, DOC_HDR_KINDS, doc_hdr_kind_find); }

// The length comes from strlen, so a line with an embedded zero byte cannot pass through here and
// has to call doc_hdr_parse itself.
doc_hdr *parse(doc_hdr_set *set, const char *line) { return doc_hdr_parse(set, line, static_cast<int>(strlen(line)), 1); }

// Returns the names in list order, which lets the tests compare the position of headers as well as
// their presence.
std::vector<std::string> names(const doc_hdr_set *set)
{
    std::vector<std::string> out;
    // An empty list has to leave here, because the loop below visits first before it tests for the
    // end.
    if (!list2_nonempty(&set->all))
        return out;
    // The walk stops on reaching last and does not rely on what the next link of the last element
    // holds. doc_hdr_of_all gets from the link back to its header.
    for (void *e = set->all.first;; e = list2_of(e)->next) {
        out.push_back(doc_hdr_of_all(e)->name);
        if (e == set->all.last)
            break;
    }
    return out;
}

} // namespace

TEST_F(HeaderSet, ParsesHeaderLines)
{
    doc_hdr_set *set = new_set();
    doc_hdr *h = parse(set, "content-type: text/plain");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kind->code, 25);
    // A known header takes the spelling of its kind, whatever case the line used. An unknown one
    // has a null kind and keeps its own spelling.
    EXPECT_STREQ(h->name, "Content-Type");
    h = parse(set, "X-Custom: 1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kind, nullptr);
    EXPECT_STREQ(h->name, "X-Custom");
    h = parse(set, "Subject : hi");
    ASSERT_NE(h, nullptr);
    // sep keeps the blanks around the colon as written, so they are part of neither name nor
    // value.
    EXPECT_STREQ(h->sep, " : ");
    EXPECT_STREQ(h->value, "hi");

    h = parse(set, "X-Velkor-Spam-Score: 12 ");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->number, 12u);
    EXPECT_FALSE(h->hflags & DOC_HDR_INVALID);
    // A bad number does not reject the line. The header joins the set with its flag raised, and
    // the counts at the end include it.
    h = parse(set, "X-Velkor-Spam-Score: 12a");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->hflags & DOC_HDR_INVALID);
    EXPECT_TRUE(logged("DHDR-721-E"));

    // The explicit length of 11 carries the zero byte inside the name; without it the string would
    // end after "Sub".
    struct {
        std::string line;
        const char *code;
    } bad[] = {{": hi", "DHDR-710-E"}, {"Subject hi", "DHDR-711-E"}, {std::string("Sub\0ject: x", 11), "DHDR-713-E"}};
    for (const auto &b : bad) {
        log.lines.clear();
        EXPECT_EQ(doc_hdr_parse(set, b.line.data(), static_cast<int>(b.line.size()), 1), nullptr);
        EXPECT_TRUE(logged(b.code)) << b.code;
    }
    // Five lines parsed, and the three malformed ones added nothing. Each header is also listed
    // under its kind: both scores under 32, and X-Custom, which has no kind, under 0.
    EXPECT_EQ(list2_count(&set->all), 5);
    EXPECT_EQ(list2_count(&set->kinds[32]), 2);
    EXPECT_EQ(list2_count(&set->kinds[0]), 1);
}

// The position arguments are a reference header and a side, -1 for before and 1 for after. With a
// null reference, -1 puts the header at the front of the set.
TEST_F(HeaderSet, AddsDeletesAndCopies)
{
    doc_hdr_set *set = new_set();
    doc_hdr *subject = doc_hdr_add_str(set, "subject", nullptr, 1, "s");
    doc_hdr_add_str(set, "X-One", subject, -1, "1");
    doc_hdr_add_str(set, "x-two", subject, 1, "2");
    doc_hdr *score = doc_hdr_add_uint32(set, "X-Velkor-Spam-Score", nullptr, -1, 7);
    ASSERT_NE(score, nullptr);
    EXPECT_STREQ(score->value, "7");
    // X-One went before Subject and x-two after it, then the score went in front of them all. Only
    // the known name "subject" was respelled.
    EXPECT_EQ(names(set), (std::vector<std::string>{"X-Velkor-Spam-Score", "X-One", "Subject", "x-two"}));
    EXPECT_EQ(doc_hdr_add_str(set, "X-Velkor-Loop-Info", nullptr, 1, "nope"), nullptr);

    doc_hdr_set *copy = dup_doc_hdr_set(current_pool, set);
    EXPECT_EQ(names(copy), names(set));
    // A last argument of 1 matches by prefix and ignores case. The count of 3 also proves that the
    // refused X-Velkor-Loop-Info header left nothing behind.
    EXPECT_EQ(delete_doc_hdr_set(set, "x-", 1), 3);
    EXPECT_EQ(names(set), (std::vector<std::string>{"Subject"}));
    EXPECT_EQ(delete_hdr_grp(set, 11), 1);
    EXPECT_TRUE(names(set).empty());
    // The copy has its own lists: after the deletions from set it still holds four headers, and
    // removing kind 32 leaves three.
    EXPECT_EQ(delete_hdr_grp(copy, 32), 1);
    EXPECT_EQ(names(copy).size(), 3u);
    // With 0 the whole name has to match, still without regard to case.
    EXPECT_EQ(delete_doc_hdr_set(copy, "SUBJECT", 0), 1);
}

TEST_F(HeaderSet, FoldingBuffer)
{
    doc_hdr_buf buf;
    doc_hdr_buf_init(&buf, 78, "Received");
    // 78 columns less 8 for "Received" and 2 for the colon and blank after it leave 68.
    EXPECT_EQ(buf.room, 68);
    std::string first(60, 'a'), second(10, 'b');
    EXPECT_EQ(doc_hdr_app_nonfold(&buf, "%s", first.c_str()), 0);
    // After 60 characters only 8 columns remain, so this piece of 10 moves as a whole to a
    // continuation line that starts with a tab.
    EXPECT_EQ(doc_hdr_app_nonfold(&buf, "%s", second.c_str()), 0);
    // A bare zeroed header outside any set is enough here, since only its value is read back.
    doc_hdr h{};
    ASSERT_EQ(doc_hdr_buf_done(&buf, current_pool, &h), 0);
    EXPECT_EQ(std::string(h.value), first + "\r\n\t" + second);
    EXPECT_EQ(buf.room, 70);
}

TEST_F(MimeValue, ContentTypesAndVersions)
{
    doc_hdr_set *set = new_set();
    doc_hdr *h = parse_content_type(set, "text/plain; charset=utf-8");
    ASSERT_FALSE(h->hflags & DOC_HDR_INVALID);
    // parsed is untyped, and this cast is right only for headers whose value was parsed as a MIME
    // value.
    auto *mv = static_cast<mime_hdr_value *>(h->parsed);
    EXPECT_STREQ(mv->main, "text");
    EXPECT_STREQ(mv->second, "plain");
    key_val *cs = key_val_find_code(&mv->params, MIME_CHARSET);
    ASSERT_NE(cs, nullptr);
    EXPECT_STREQ(cs->value, "utf-8");

    log.lines.clear();
    h = parse_content_type(set, "text/plain charset=utf-8 name=x");
    // Semicolons are missing before both charset and name, yet the warning comes once.
    EXPECT_EQ(log.with("SMTB-760-W").size(), 1u);
    EXPECT_TRUE(h->hflags & DOC_HDR_INVALID);    // the finding counts
    mv = static_cast<mime_hdr_value *>(h->parsed);
    ASSERT_NE(mv, nullptr);
    // Parsing went on after the missing semicolons, so the later parameter is present although the
    // header is flagged.
    EXPECT_NE(key_val_find_name(&mv->params, "name"), nullptr);

    // Every case still returns a header, whose flag is read without a null check.
    struct {
        const char *value;
        const char *code;
    } bad[] = {
        {"text", "SMTB-780-E"}, {"text/", "SMTB-781-E"}, {"/plain", "SMTB-781-E"},
        {"text/plain; charset=a; charset=b", "KEYV-711-E"}, {"text/plain (open", "SMTB-752-E"},
        {"text/plain; name=\"open", "SMTB-753-E"}, {"text/plain; a=\"\xe9\"", "SMTB-750-E"},
    };
    for (const auto &b : bad) {
        log.lines.clear();
        h = parse_content_type(set, b.value);
        EXPECT_TRUE(h->hflags & DOC_HDR_INVALID) << b.value;
        EXPECT_TRUE(logged(b.code)) << b.value;
    }

    // The general line parser checks this value too. A trailing comment is allowed, but "1"
    // without a minor number is not.
    h = parse(set, "MIME-Version: 1.0 (generated)");
    EXPECT_FALSE(h->hflags & DOC_HDR_INVALID);
    h = parse(set, "MIME-Version: 1");
    EXPECT_TRUE(h->hflags & DOC_HDR_INVALID);
}

TEST_F(MimeValue, ContinuationsAndExtendedValues)
{
    doc_hdr_set *set = new_set();
    // title*0 and title*1 join to "ab". x*1* has no part 0 to join, so it stays a separate entry.
    doc_hdr *h = parse_content_type(set, "text/plain; title*0=\"a\"; title*1=\"b\"; x*1*=y");
    auto *mv = static_cast<mime_hdr_value *>(h->parsed);
    ASSERT_NE(mv, nullptr);
    key_val *t = key_val_find_name(&mv->params, "title");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->value, "ab");
    key_val *x = nullptr;
    // Skipping hidden entries finds the x that is still visible. Its cont is 2 for part number 1,
    // so the field holds the part number plus one.
    key_val_each(&mv->params, [&](key_val *kv) {
        if (!strcmp(kv->name, "x") && !(kv->kflags & KV_HIDDEN))
            x = kv;
    });
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->cont, 2);
    EXPECT_TRUE(x->kflags & KV_EXTENDED);

    // The charset and language before the second apostrophe are removed and %20 is decoded, which
    // leaves "x y".
    h = parse_content_type(set, "text/plain; title*0*=us-ascii'en'x%20y");
    mv = static_cast<mime_hdr_value *>(h->parsed);
    EXPECT_STREQ(key_val_find_name(&mv->params, "title")->value, "x y");

    // Part 1 is missing, so the value is incomplete: the parameter is flagged and reassembly below
    // refuses the whole list.
    h = parse_content_type(set, "text/plain; title*0=a; title*2=c");
    mv = static_cast<mime_hdr_value *>(h->parsed);
    t = key_val_find_name(&mv->params, "title");
    EXPECT_TRUE(t->kflags & KV_INVALID);
    EXPECT_TRUE(logged("KEYV-770-W"));
    // The calls pass no buffer size, so the array must be large enough for any result built here.
    char out[256];
    EXPECT_EQ(reassembly_mime_header(&mv->params, out, "", "; "), -1);

    h = parse_content_type(set, "text/plain; Charset=x; t*0=a; t*1=b");
    mv = static_cast<mime_hdr_value *>(h->parsed);
    ASSERT_EQ(reassembly_mime_header(&mv->params, out, "", "; "), 0);
    // Joined parts print as one parameter, names keep their spelling, and values are quoted even
    // where they need no quotes.
    EXPECT_STREQ(out, "Charset=\"x\"; t=\"ab\"");
}

TEST_F(MimeValue, PrintsFolded)
{
    doc_hdr_set *set = new_set();
    doc_hdr *h = parse_content_type(set, "Text/Plain ;charset=utf-8; name=\"a b\"");
    ASSERT_FALSE(h->hflags & DOC_HDR_INVALID);
    // Printing replaces h->value with the normalised text: no blank before a semicolon, one after
    // it, and quotes only around a value that needs them.
    ASSERT_EQ(print_mime_hdr(current_pool, h), 0);
    EXPECT_STREQ(h->value, "Text/Plain; charset=utf-8; name=\"a b\"");

    // On one line this would take 92 characters with "Content-Type: " in front, so the break goes
    // before the parameter, and a tab replaces the blank.
    std::string longer = "multipart/mixed; boundary=\"" + std::string(50, 'x') + "\"";
    h = parse_content_type(set, longer.c_str());
    ASSERT_EQ(print_mime_hdr(current_pool, h), 0);
    EXPECT_EQ(std::string(h->value), "multipart/mixed;\r\n\tboundary=\"" + std::string(50, 'x') + "\"");
}

TEST_F(MimeValue, KeyValueSetErrors)
{
    // The table is static so that the lookup lambda can use it without a capture; only then does
    // the lambda convert to a plain function pointer for set.hash.
    static const key_val_key keys[] = {{"size", 1, 0, key_val_scan_uint64, nullptr},
                                       {"flag", 2, KEY_MAY_BE_BARE | KEY_NO_VALUE, nullptr, nullptr}};
    // The name comes with a length and may not end there, so lengths are compared first. Otherwise
    // "size" would also match a longer name that starts with it.
    auto lookup = [](const char *name, int length) -> const key_val_key * {
        for (const auto &k : keys)
            if (static_cast<int>(strlen(k.name)) == length && !strncmp(k.name, name, length))
                return &k;
        return nullptr;
    };
    // Takes the name up to '=', a blank or the end. An empty name returns -1 and leaves the
    // position alone; otherwise the position moves to the delimiter.
    auto key = [](key_val_set *set, key_val *kv, const char **pos) {
        const char *e = *pos;
        while (*e && *e != '=' && *e != ' ')
            ++e;
        if (e == *pos)
            return -1;
        kv->name = pool_strdup2(set->p, *pos, e);
        *pos = e;
        return 0;
    };
    // KV_LENIENT lowers the severity in the message from E to D but not the result, which stays 5.
    // Two blanks stop the parse with 2 before the repeated key is seen, while a single blank gets
    // as far as the duplicate and returns 4.
    struct {
        const char *text;
        unsigned options;
        int rc;
        const char *code;
    } cases[] = {
        {"size=12", 0, 0, nullptr},
        {"size", 0, 1, "KEYV-701-E"},
        {"flag", KV_ACCEPT_BARE, 0, nullptr},
        {"flag=1", KV_ACCEPT_BARE, 5, "KEYV-704-E"},
        {"size=x", 0, 5, "KEYV-751-E"},
        {"size=x", KV_LENIENT, 5, "KEYV-751-D"},
        {"other=1", 0, 3, "KEYV-703-E"},
        {"size=1  size=2", 0, 2, "KEYV-702-E"},
        {"size=1 size=2", 0, 4, "KEYV-711-E"},
    };
    for (const auto &c : cases) {
        log.lines.clear();
        // A fresh zeroed set for each case, since a key left from an earlier one would count as a
        // duplicate.
        key_val_set set{};
        set.p = current_pool;
        set.hash = lookup;
        set.options = c.options;
        const char *pos = c.text;
        // The first key has no separator before it.
        auto skip = [](key_val_set *s, const char **p) { return **p == ' ' ? key_val_skip_space(s, p) : 0; };
        EXPECT_EQ(key_val_set_parse(&set, key, skip, &pos), c.rc) << c.text;
        if (c.code) {
            EXPECT_TRUE(logged(c.code)) << c.text;
        }
        if (c.rc == 0 && !strncmp(c.text, "size", 4)) {
            EXPECT_EQ(key_val_find_code(&set, 1)->number, 12u);
        }
    }
}

// Name and value arrive separately. A blank in the name, a byte outside ASCII or a value that its
// kind refuses gives -1.
TEST_F(MimeValue, HeaderLineChecks)
{
    struct {
        const char *name, *value;
        int rc;
    } cases[] = {
        {"Subject", "hello", 0},
        {"X-Test", "caf\xc3\xa9", -1},
        {"Content-Type", "text/plain; charset=utf-8", 0},
        {"Content-Type", "text", -1},
        {"X-Velkor-Spam-Score", "5", 0},
        {"X-Velkor-Spam-Score", "five", -1},
        {"Bad Name", "x", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check_hdr_line(c.name, c.value), c.rc) << c.name << ": " << c.value;
    log.lines.clear();
    std::string longer(1000, 'x');
    // Excess length only earns a warning; the line is still accepted.
    EXPECT_EQ(check_hdr_line("Subject", longer.c_str()), 0);
    EXPECT_TRUE(logged("SMTC-541-W"));
}

TEST_F(MimeValue, Dates)
{
    // Years count from 1900 and months from 0, so this is December 2026. The weekday is set by
    // hand for each date.
    struct tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_wday = 6;
    t.tm_hour = 4;
    std::string d = smtp_date(&t);
    // A one-digit day has no leading zero or padding, which is why this prefix is one character
    // shorter than the one for the 15th.
    EXPECT_EQ(d.substr(0, 11), "Sat, 5 Dec ") << d;
    t.tm_mday = 15;
    t.tm_wday = 2;
    d = smtp_date(&t);
    EXPECT_EQ(d.substr(0, 12), "Tue, 15 Dec ") << d;
}

TEST_F(MimeValue, AddressLists)
{
    doc_hdr_set *set = new_set();
    // Covers display names, an empty item, a quoted comma that must not split, a comment, and a
    // group whose members join the flat result.
    doc_hdr *h = parse(set, "To: Joe Doe <joe@example.com>, , \"Ann, B.\" <ann@example.org> (note),"
                            " friends: a@x.example, b@y.example;, plain@z.example");
    ASSERT_NE(h, nullptr);
    char **r = smtp_parse_address_list(current_pool, h);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> got;
    // The array ends with a null pointer and carries no count.
    for (char **i = r; *i; ++i)
        got.emplace_back(*i);
    EXPECT_EQ(got, (std::vector<std::string>{"joe@example.com", "ann@example.org", "a@x.example", "b@y.example",
                                             "plain@z.example"}));
    EXPECT_EQ(smtp_parse_address_list(current_pool, h), r);   // parsed once

    h = parse(set, "Cc: joe@example.com bad");
    // One item with trailing text makes the whole list fail, though its address is valid.
    EXPECT_EQ(smtp_parse_address_list(current_pool, h), nullptr);
    EXPECT_TRUE(logged("SMTB-900-W"));
}
