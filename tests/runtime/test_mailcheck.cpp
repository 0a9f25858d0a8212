/*
 * Exercises mail address parsing and the checks that tie configured addresses to forwarders. The
 * address tests feed strings to smtp_parse_path and parse_cfg_address and compare return value,
 * flags and log lines. The channel tests build linked configuration records with Config, which
 * owns them, and hand raw pointers to find_smtp_channel and check_address_channels. Messages pile
 * up in the fixture's log, so a test clears log.lines before it looks for a code that an earlier
 * call may have written.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/lists.h"
#include "runtime/mailcheck.h"
#include "tests/runtime/mail_fixture.h"

using MailAddress = MailTest;
using MailChannels = MailTest;

// MailAddress is an alias of the shared fixture, so it changes only the suite name under which the
// tests run.
TEST_F(MailAddress, Paths)
{
    // The path is the normalised form and local the unquoted local part. A source route is
    // dropped, and quotes survive in path only where needed: "plain" loses them and gets no flag,
    // while "john doe" keeps them and gets SMTP_A_QUOTING. rest is the text left at the returned
    // pointer, so the routed case stops right after '>' and leaves " x".
    struct {
        const char *in;
        const char *path;   // null: the parse fails
        const char *local;
        unsigned flags;
        const char *rest;
    } cases[] = {
        {"<>", "", "", 0, ""},
        {"<@relay1.example,@relay2.example:joe@dest.example> x", "joe@dest.example", "joe", 0, " x"},
        {"\"john doe\"@example.com", "\"john doe\"@example.com", "john doe", SMTP_A_QUOTING, ""},
        {"\"a\\\"b\"@h", "\"a\\\"b\"@h", "a\"b", SMTP_A_QUOTING, ""},
        {"\"plain\"@h", "plain@h", "plain", 0, ""},
        {"a.b+c@my_host.example", "a.b+c@my_host.example", "a.b+c", 0, ""},
        {"postmaster", "postmaster", "postmaster", SMTP_A_NO_DOMAIN, ""},
        {"x@[192.0.2.1]", "x@[192.0.2.1]", "x", SMTP_A_LITERAL, ""},
        {"x@#host", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"x@[192.0.2.1", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"x@[no.such]", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"x@", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"<x@h", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"@h", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"\"open@h", nullptr, nullptr, SMTP_A_INVALID | SMTP_A_QUOTING, nullptr},
        {"j\xe9@h", nullptr, nullptr, SMTP_A_INVALID, nullptr},
        {"x@h.-a", nullptr, nullptr, SMTP_A_INVALID, nullptr},
    };
    for (const auto &c : cases) {
        smtp_address a;
        const char *end = smtp_parse_path(&a, c.in);
        // Flags are compared before the failure branch, because a failed parse must still report
        // its reason in aflags.
        EXPECT_EQ(a.aflags, c.flags) << c.in;
        if (!c.path) {
            EXPECT_EQ(end, nullptr) << c.in;
            continue;
        }
        ASSERT_NE(end, nullptr) << c.in;
        EXPECT_STREQ(a.path, c.path) << c.in;
        EXPECT_STREQ(a.text, c.local) << c.in;
        EXPECT_STREQ(end, c.rest) << c.in;
    }

    smtp_address a;
    ASSERT_NE(smtp_parse_path(&a, "Joe@Example.COM"), nullptr);
    char buffer[64];
    // Printing keeps the letter case. The text has 15 characters and needs 16 bytes with its
    // terminator, so the 8-byte call below fails and records SMTP_A_TOO_LONG in the address
    // itself.
    EXPECT_EQ(print_real_path(&a, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Joe@Example.COM");
    EXPECT_EQ(print_real_path(&a, buffer, 8), -1);
    EXPECT_TRUE(a.aflags & SMTP_A_TOO_LONG);
}

// Both rejected inputs are 259 characters long, one through its local part and one through its
// domain, and the accepted one has 254. The exact limit between them is not pinned down here.
TEST_F(MailAddress, LengthLimits)
{
    smtp_address a;
    std::string local(257, 'a');
    // The joined string is a temporary that dies with this statement, so only the flags of a are
    // read afterwards.
    EXPECT_EQ(smtp_parse_path(&a, (local + "@h").c_str()), nullptr);
    EXPECT_EQ(a.aflags, SMTP_A_TOO_LONG);
    std::string domain(250, 'd');
    EXPECT_EQ(smtp_parse_path(&a, ("abcdefgh@" + domain).c_str()), nullptr);
    EXPECT_EQ(a.aflags, SMTP_A_TOO_LONG);
    EXPECT_NE(smtp_parse_path(&a, ("abc@" + domain).c_str()), nullptr);
}

// Configured addresses face stricter rules than parsed paths: a missing domain, an address
// literal, needed quotes and trailing text all parse above but are refused here.
TEST_F(MailAddress, ConfiguredAddresses)
{
    // With the 64-letter case in the table this brackets the limit: a local part of 64 passes and
    // one of 65 fails.
    const std::string long_local = std::string(65, 'l') + "@example.com";
    const std::string too_long = std::string(999, 'l');
    // code is matched as a prefix of the message, so the two overlong addresses give only the
    // message number. A null code means that nothing may be logged.
    struct {
        std::string text;
        int rc;
        const char *code;
    } cases[] = {
        {"joe@example.com", 0, nullptr},
        {"<joe@example.com>", 0, nullptr},
        {"<>", -1, "SMTC-562-C parse_cfg_address(): '<>' address empty"},
        {"joe", -1, "SMTC-560-C parse_cfg_address(): 'joe' address invalid"},
        {"joe@[192.0.2.1]", -1, "SMTC-560-C parse_cfg_address(): 'joe@[192.0.2.1]' address invalid"},
        {"joe@", -1, "SMTC-560-C parse_cfg_address(): 'joe@' address invalid"},
        {"\"joe doe\"@example.com", -1, "SMTC-564-C parse_cfg_address(): '\"joe doe\"@example.com' address needs quotting"},
        {"joe@example.com more", -1, "SMTC-563-C parse_cfg_address(): 'joe@example.com more' address contains ' ' character"},
        {"joe@example.com;", -1, "SMTC-563-C parse_cfg_address(): 'joe@example.com;' address contains ';' character"},
        {long_local, -1, "SMTC-565-C"},
        {std::string(64, 'l') + "@example.com", 0, nullptr},
        {too_long, -1, "SMTC-561-C"},
    };
    for (const auto &c : cases) {
        log.lines.clear();
        smtp_address a;
        EXPECT_EQ(parse_cfg_address(&a, c.text.c_str(), 0), c.rc) << c.text;
        auto found = log.with("SMTC-");
        if (!c.code) {
            EXPECT_TRUE(found.empty()) << c.text;
            continue;
        }
        // Exactly one message is allowed, so one fault must not set off further findings. The
        // assertion also guards found[0] below.
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found[0].compare(0, strlen(c.code), c.code), 0) << found[0];
        log.lines.clear();
        // A last argument of 1 silences the messages but must leave the return code unchanged.
        EXPECT_EQ(parse_cfg_address(&a, c.text.c_str(), 1), c.rc) << c.text;
        EXPECT_TRUE(log.with("SMTC-").empty()) << c.text;
    }
    smtp_address a;
    // A null text counts as success, unlike '<>', which is an error.
    EXPECT_EQ(parse_cfg_address(&a, nullptr, 0), 0);
}

namespace {

// Configuration records as the reader would build them.
struct Config {
    // The records link to each other by raw pointers. Holding them through unique_ptr keeps their
    // addresses fixed while the vectors grow, and the links stay valid as long as the Config
    // lives.
    std::vector<std::unique_ptr<smtp_forwarder_cfg>> forwarders;
    std::vector<std::unique_ptr<smtp_domain_item>> domains;
    std::vector<std::unique_ptr<smtp_address_item>> addresses;

    // Appends a forwarder with one domain item per inner list and returns the head of the chain,
    // not the new record. Ordinals start at 1 in call order.
    smtp_forwarder_cfg *forwarder(const char *name, std::vector<std::vector<const char *>> items)
    {
        auto f = std::make_unique<smtp_forwarder_cfg>();
        f->ordinal = static_cast<uint16_t>(forwarders.size() + 1);
        f->name = name;
        // tail points at the link to fill next: first f->domains, then the next field of the item
        // added last, which keeps the items in the given order.
        smtp_domain_item **tail = &f->domains;
        for (const auto &names : items) {
            auto d = std::make_unique<smtp_domain_item>();
            d->names = makelist(TYPE_STR, LIST_SIMPLE, 0);
            for (const char *n : names) {
                char *copy = pool_strdup(current_pool, n);
                addmember(d->names, 0, &copy, nullptr);
            }
            *tail = d.get();
            // This must come before the move below, which leaves d null.
            tail = &d->next;
            domains.push_back(std::move(d));
        }
        if (!forwarders.empty())
            forwarders.back()->next = f.get();
        forwarders.push_back(std::move(f));
        return forwarders.front().get();
    }
    // Chains the texts in order and returns the head, or null for an empty list. Only the pointers
    // are stored, so the texts must outlive the records.
    smtp_address_item *list(std::vector<const char *> texts)
    {
        smtp_address_item *head = nullptr, **tail = &head;
        for (const char *t : texts) {
            auto a = std::make_unique<smtp_address_item>();
            a->address = t;
            *tail = a.get();
            tail = &a->next;
            addresses.push_back(std::move(a));
        }
        return head;
    }
};

} // namespace

TEST_F(MailChannels, ForwarderChoice)
{
    Config c;
    c.forwarder("internal", {{"other.example"}, {"example.com", "example.org"}});
    // fwd is the "internal" record, since forwarder returns the head of the chain.
    smtp_forwarder_cfg *fwd = c.forwarder("outside", {});
    // The subdomain matches example.org in the second item. DOMAIN #2 therefore counts items, not
    // names, of which example.org is the third.
    EXPECT_EQ(find_smtp_channel(fwd, "mail.example.org"), 1);
    EXPECT_EQ(first("SMTC-969-D"), "SMTC-969-D find_smtp_channel(): For domain 'mail.example.org' chosen channel "
                                   "'internal' due to DOMAIN #2");
    log.lines.clear();
    // No domain item matches, so the forwarder without items takes it, and its message shows
    // DOMAIN #0.
    EXPECT_EQ(find_smtp_channel(fwd, "elsewhere.net"), 2);
    EXPECT_NE(first("SMTC-969-D").find("'outside' due to DOMAIN #0"), std::string::npos);
    // A match must start at a label boundary: badexample.com ends in example.com but is no
    // subdomain of it.
    EXPECT_EQ(find_smtp_channel(fwd, "badexample.com"), 2);
}

TEST_F(MailChannels, EveryUncoveredAddressIsReported)
{
    Config c;
    c.forwarder("a", {{"example.com"}});
    smtp_forwarder_cfg *fwd = c.forwarder("b", {{"example.org"}});

    smtp_delivery_acl_cfg d2{"d2", nullptr, c.list({"x@nowhere.net"}), {1, "y@nowhere.net", "relay"}};
    smtp_delivery_acl_cfg d1{"d1", &d2, c.list({"ok@example.com", "bad@nowhere.net", "not valid"}),
                             {1, "to@nowhere.net", nullptr}};
    smtp_mail_acl_cfg m1{"m1", nullptr, c.list({"a@sub.example.org"}), c.list({"r@nowhere.net"})};
    smtp_doc_acl_cfg c1{"c1", nullptr, c.list({"doc@nowhere.net", "doc@example.com"})};
    smtp_proxy_cfg proxy{&d1, &m1, &c1};

    // The result is 1 for five findings, so it is a status and not a count.
    EXPECT_EQ(check_address_channels(fwd, &proxy), 1);
    // The order matters: delivery ACLs along their chain, then mail, then document ACLs, and
    // within an ACL the copy list before its target.
    std::vector<std::string> want = {
        "SMTC-569-C check_mbox_channel(): COPY-TO address 'bad@nowhere.net' (ACL 'd1') is not covered by forwarders",
        "SMTC-569-C check_mbox_channel(): DELIVER.TO address 'to@nowhere.net' (ACL 'd1') is not covered by forwarders",
        "SMTC-569-C check_mbox_channel(): COPY-TO address 'x@nowhere.net' (ACL 'd2') is not covered by forwarders",
        "SMTC-569-C check_mbox_channel(): REDIRECT-TO address 'r@nowhere.net' (ACL 'm1') is not covered by forwarders",
        "SMTC-569-C check_mbox_channel(): COPY-TO address 'doc@nowhere.net' (ACL 'c1') is not covered by forwarders",
    };
    EXPECT_EQ(log.with("SMTC-569-C"), want);
    EXPECT_TRUE(log.with("SMTC-560-C").empty());   // the invalid address is its own check's finding

    smtp_proxy_cfg covered{nullptr, nullptr, &c1};
    // covered holds a pointer to c1, so replacing the list here still takes effect in the call
    // below.
    c1.copy_to = c.list({"doc@example.com"});
    EXPECT_EQ(check_address_channels(fwd, &covered), 0);

    // One forwarder without domain items serves every domain.
    Config all;
    // proxy still contains the entry 'not valid', so the 0 also shows that an unparsable address
    // does not fail this check.
    EXPECT_EQ(check_address_channels(all.forwarder("any", {}), &proxy), 0);
}
