// The SMTP proxy as the interpreter reads it: its limits and replies, grey-listing, the
// four ACL levels and the proxy-wide rules between them.
#include <gtest/gtest.h>

#include "cfg/access.h"
#include "runtime/lists.h"
#include "tests/cfg/mail_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The texts are kept whole, code included, because several rows below expect the same wording. The
// limit is inclusive: a size of 1001 draws this message, while 1002 passes.
const char *const buffer = "CFGR-500-E Buffer must be at least 1002 bytes long";
// Abort 399 and reply 600 draw this text, whereas reject 400 and cancel 599, the two ends of the
// accepted range, pass in the same mail-acl row.
const char *const reply = "CFGR-500-E Reply-code must be 4xx or 5xx";
// Grey-listing adds this rule to the general range check, so reply 550 breaks this one alone and
// reply 600 breaks both, giving two messages for one value.
const char *const temporary = "CFGR-500-E Refusing must be temporary (4xx)";

TEST_F(ProxySchema, SmtpItemChecks)
{
    // The rows wrap these in "a." and ".org", six more characters, so the names measure 2 + 233 +
    // 4 = 239 and 240: the longest accepted and the first refused. The variable names give the
    // total, not the run of b's.
    const std::string domain239(233, 'b'), domain240(234, 'b');
    // A row holds the section path, its body, the expected messages and the expected error count.
    // The count is not the length of the list: the copy-to row lists three messages but 2 errors,
    // because an invalid address brings two lines for one error. Complaints about a single word or
    // value come before the rules on the section as a whole, so plug-to stands last in its body
    // and first in its list.
    const said_case cases[] = {
        {"smtp-proxy.client-conn", "recv-bufsize 1001; send-bufsize 1002;", {buffer}, 1},
        {"smtp-proxy.client-conn", "recv-bufsize 1002; send-bufsize;", {}, 0},
        {"smtp-proxy.client-conn", "conn-timeout 5;", {"CFGR-519-E Item 'conn-timeout' is not allowed in this section"}, 1},
        {"smtp-proxy.listen-on", "", {"CFGR-500-E At least one address to listen on must be specified"}, 1},
        {"smtp-proxy.stats-daily", "top-senders 5; spam-threshold 900; top-users 3;",
         {"CFGR-519-E Item 'top-users' is not allowed in this section"}, 1},
        {"smtp-proxy.server-conn", "conn-timeout 0; send-bufsize 100;",
         {"CFGR-500-E Timeout must not be set to zero", buffer}, 2},
        {"smtp-proxy.session-acl", "accept; size-tolerance 100;", {}, 0},
        {"smtp-proxy.session-acl", "accept; size-tolerance 101;", {"CFGR-500-E Size tolerance must be at most 100%"}, 1},
        {"smtp-proxy.session-acl", "accept; size-tolerance;",
         {"CFGR-540-E Value must be present for 'size-tolerance.percent'"}, 1},
        {"smtp-proxy.session-acl", "accept; client-ssl p1 command required; client-cert-match subject *;", {}, 0},
        {"smtp-proxy.session-acl", "accept; client-ssl p1 session required;", {"CFGR-511-E ';' expected"}, 1},
        {"smtp-proxy.session-acl", "deny; idle-timeout 5; client-cert-match subject *; plug-to [10.0.0.1]:25;",
         {"CFGR-519-E Item 'plug-to' is not allowed in this section",
          "CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive",
          "CFGR-500-E SSL/TLS required on connection in order to match client certificates"},
         3},
        {"smtp-proxy.session-acl", "accept; blacklisted-client \"a." + domain239 + ".org\";", {}, 0},
        {"smtp-proxy.session-acl", "accept; blacklisted-client \"a." + domain240 + ".org\" \"Listed\";",
         {"SMTI-520-C Blacklist domain name too long"}, 1},
        {"smtp-proxy.session-acl", "accept; doctype-ident-order for download magic; doctype-ident-order for * magic;",
         {"CFGR-500-E Only UPLOAD direction can be used"}, 1},
        {"smtp-proxy.grey-listing", "reply 451; file \"/data/grey.db\";", {}, 0},
        {"smtp-proxy.grey-listing", "reply 550; file \"/data/grey.db\";", {temporary}, 1},
        {"smtp-proxy.grey-listing", "reply 600 5 1 \"later\";",
         {reply, temporary, "CFGR-500-E Triplet database file name must be defined"}, 3},
        {"smtp-proxy.delivery-acl.grey-listing", "block-time; file x;",
         {"CFGR-540-E Value must be present for 'block-time.seconds'",
          "CFGR-519-E Item 'file' is not allowed in this section"},
         2},
        {"smtp-proxy.mail-acl", "deny; abort 399; reject 400; cancel 599; discard; replace notice;",
         {reply, "CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on",
          "CFGR-500-E ABORT, REJECT, DISCARD and CANCEL are mutually exclusive"},
         3},
        {"smtp-proxy.mail-acl", "accept; redirect-to \"a@example.org\"; redirect-to \"b@example.org\"; omit-dsn;",
         {"CFGR-500-E Item REDIRECT-TO must be used only once"}, 1},
        {"smtp-proxy.mail-acl", "deny; discard; omit-dsn; copy-to \"not an address\";",
         {"SMTC-560-C 'not an address' address invalid", "CFGR-500-E E-mail must comply with RFC", "CFGR-500-E Items REDIRECT-TO/OMIT-DSN and DENY are mutually exclusive"},
         2},
        {"smtp-proxy.mail-acl", "accept; reject; discard; direction upload;",
         {"CFGR-519-E Item 'direction' is not allowed in this section",
          "CFGR-500-E ABORT, REJECT, DISCARD and CANCEL cannot be specified if ACCEPT is on",
          "CFGR-500-E ABORT, REJECT, DISCARD and CANCEL are mutually exclusive"},
         3},
        {"smtp-proxy.doc-acl", "deny; add-virus-names; omit-dsn;",
         {"CFGR-518-E Word 'omit-dsn' is not a SECTION/ITEM name",
          "CFGR-500-E Item ADD-VIRUS-NAMES is not allowed if DENY is on",
          "CFGR-500-E ABORT, REJECT, DISCARD or CANCEL must be specified if DENY is on"},
         3},
        {"smtp-proxy.doc-acl", "deny; abort; quarantine; size unknown;",
         {"CFGR-500-E Value UNKNOWN is not allowed", "CFGR-500-E Items QUARANTINE/COPY-TO and ABORT are mutually exclusive"},
         2},
    };
    for (const said_case &c : cases)
        expect_said(c);
}

// These rules depend on how the verdict, the reply items and the delivery items of one ACL
// combine, so a row breaks a chosen combination and keeps the rest of the body valid.
TEST_F(ProxySchema, SmtpDeliveryAclRules)
{
    // Appended to a body, this meets the demand for a SENDER and a RECIPIENT, which would
    // otherwise add two messages. The leading space separates it from the statement before. The
    // first row leaves it out to get exactly those two messages.
    const char *const sr = " sender ok; recipient ok;";
    // The fourth row breaks three rules at once and expects one message for each: abort and refuse
    // beside accept, abort beside refuse, and discard beside deliver. In the last row the spf
    // words are accepted in mixed case, and the single complaint concerns server.
    const said_case cases[] = {
        {"smtp-proxy.delivery-acl", "accept; deliver via f1 to \"x@example.org\"; quarantine;", {
             "CFGR-500-E At least one SENDER must be specified", "CFGR-500-E At least one RECIPIENT must be specified"}, 2},
        {"smtp-proxy.delivery-acl", std::string("deny;") + sr,
         {"CFGR-500-E ABORT, REJECT or REFUSE must be specified if DENY is on"}, 1},
        {"smtp-proxy.delivery-acl", std::string("deny; reject; copy-to \"a@example.org\";") + sr,
         {"CFGR-500-E DISCARD, DELIVER, QUARANTINE and COPY-TO cannot be specified if DENY is on"}, 1},
        {"smtp-proxy.delivery-acl", std::string("accept; abort; refuse; discard; deliver;") + sr,
         {"CFGR-500-E ABORT, REJECT and REFUSE cannot be specified if ACCEPT is on",
          "CFGR-500-E ABORT, REJECT and REFUSE are mutually exclusive", "CFGR-500-E DISCARD and DELIVER are mutually exclusive"},
         3},
        {"smtp-proxy.delivery-acl", std::string("accept; spf { Fail, softfail }; server *;") + sr,
         {"CFGR-519-E Item 'server' is not allowed in this section"}, 1},
    };
    for (const said_case &c : cases)
        expect_said(c);
}

// The first half reads arguments back from parsed items to see which words landed in which
// argument; the second half reads values that were not written, to pin the defaults of the schema.
TEST_F(ProxySchema, SmtpArgumentConditionsAndDefaults)
{
    const std::string acl = "smtp-proxy.delivery-acl";
    // The three items cover the cases compared below: sender with nothing but ok, recipient with
    // the error switch and two lists, and helo with a length and a word after ok.
    cfg_section *s = body(acl, "accept; sender ok; recipient error { unknown-temp, too-long } { \"@example.org\" };"
                               " helo local-part-len 10 ok cmd-missing;");
    // The values below mean something only if the body was accepted without a message, so this is
    // settled first.
    EXPECT_EQ(said(), Strings{});
    // This schema node is taken from sender but also used to read recipient and helo. The test
    // therefore relies on the three items having the same arguments; if one gets its own layout,
    // its lookups need their own node.
    const cdf_node *check = at(acl + ".sender");
    cfg_item *sender = cfg_items(cfg_resolve(at(acl), "sender"), s);
    ASSERT_TRUE(sender);
    // Nothing but ok was written, so 64 is the default length; helo below writes 10 and reads 10.
    EXPECT_EQ(cfg_uint(cfg_resolve(check, "local-part-len"), sender), 64u);
    EXPECT_EQ(cfg_uint(cfg_resolve(check, "switch"), sender), 0u);
    // A list that was not written reads as the any list, not as an empty one, so code using these
    // values must treat it as no restriction.
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(check, "errors"), sender)), any_list);
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(check, "addrs"), sender)), any_list);
    // Error values above 8 bits stay whole.
    cfg_item *recipient = cfg_items(cfg_resolve(at(acl), "recipient"), s);
    ASSERT_TRUE(recipient);
    cfg_list *errors_list = cfg_list_value(cfg_resolve(check, "errors"), recipient);
    ASSERT_TRUE(errors_list);
    EXPECT_EQ(errors_list->type, TYPE_UINT16);
    // Both error words must arrive as two separate numbers, in this order, since the vectors are
    // compared element by element.
    EXPECT_EQ(members(errors_list), (std::vector<unsigned>{128, 8}));
    // Without the error switch the error words are addresses.
    cfg_item *helo = cfg_items(cfg_resolve(at(acl), "helo"), s);
    ASSERT_TRUE(helo);
    EXPECT_EQ(cfg_uint(cfg_resolve(check, "local-part-len"), helo), 10u);
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(check, "errors"), helo)), any_list);
    EXPECT_EQ(getlistsize(cfg_list_value(cfg_resolve(check, "addrs"), helo)), 1);

    // This body lacks the six things named in proxy_rows, so it is not a valid proxy. That does
    // not matter here: the section is still returned and its values can be read, which is why the
    // messages are not checked.
    s = body("smtp-proxy", "dsn-mail-copy disable; listen-on { non-transparent address [127.0.0.1]; }");
    EXPECT_EQ(number("smtp-proxy", s, "idle-timeout.seconds"), 300u);
    EXPECT_EQ(number("smtp-proxy", s, "dsn-mail-copy.switch"), 0u);
    // Switching the copy off leaves its other argument at the default, so a reader of bytes has to
    // look at the switch as well.
    EXPECT_EQ(number("smtp-proxy", s, "dsn-mail-copy.bytes"), 16000u);
    // The grey-listing section is not written at all, yet its defaults can be read through the
    // path: 3600 seconds is one hour, 14400 is four hours and 3110400 is 36 days (36 * 86400).
    EXPECT_EQ(number("smtp-proxy", s, "grey-listing.block-time.seconds"), 3600u);
    EXPECT_EQ(number("smtp-proxy", s, "grey-listing.retry-time.seconds"), 14400u);
    EXPECT_EQ(number("smtp-proxy", s, "grey-listing.guard-time.seconds"), 3110400u);
    EXPECT_EQ(number("smtp-proxy", s, "grey-listing.client-mask.bits"), 24u);
    EXPECT_EQ(number("smtp-proxy", s, "monitoring.rcpts.chars"), 180u);
    EXPECT_EQ(number("smtp-proxy", s, "stats-daily.top-mime-types.top"), 10u);
    EXPECT_EQ(number("smtp-proxy", s, "stats-daily.spam-threshold.value"), 5000u);
    s = body("smtp-proxy.session-acl", "accept;");
    EXPECT_EQ(number("smtp-proxy.session-acl", s, "rcpt-limit.soft.val"), 100u);
    EXPECT_EQ(number("smtp-proxy.session-acl", s, "dsn-rcpt-limit.soft.val"), 5u);
    EXPECT_EQ(number("smtp-proxy.session-acl", s, "client-ssl.obligation"), 1u);
    // An abort beside accept breaks a mail-acl rule tested above; here it serves to read the
    // arguments of an abort written without them.
    s = body("smtp-proxy.mail-acl", "accept; abort;");
    EXPECT_EQ(number("smtp-proxy.mail-acl", s, "abort.subject"), 255u);
    EXPECT_EQ(number("smtp-proxy.mail-acl", s, "abort.detail"), 255u);
}

// The complaints of a proxy that has nothing but a place to listen on. The order counts, because
// the list is compared as a whole and is also used as the tail of a longer list.
const Strings proxy_rows = {
    "CFGR-500-E MAIL-POOL must be specified",
    "CFGR-500-E POSTMASTER must be specified",
    "CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)",
    "CFGR-500-E At least one DELIVERY-ACL must be specified",
    "CFGR-500-E At least one MAIL-ACL must be specified",
    "CFGR-500-E At least one DOC-ACL must be specified",
};

TEST_F(ProxySchema, SmtpProxyRowsInOrder)
{
    body("smtp-proxy", "listen-on { non-transparent address [127.0.0.1]; }");
    EXPECT_EQ(said(), proxy_rows);
    // Six messages and six errors: unlike an invalid mail address, a missing member is counted
    // once per line.
    EXPECT_EQ(errors, 6);
    // The words phase and top-senders are accepted and so have no line in the expected list.
    // Leaving out listen-on altogether gives another message than an empty listen-on section does.
    body("smtp-proxy", "source-address client; phase 40; udpserver { } stats-weekly { top-callers 3; top-senders 4; }");
    Strings expected{"CFGR-519-E Item 'source-address' is not allowed in this section",
                     "CFGR-519-E Section 'udpserver' is not allowed in this section",
                     "CFGR-519-E Item 'top-callers' is not allowed in this section",
                     "CFGR-500-E Addresses to listen on must be specified"};
    // Unknown words come first, then the missing listen-on, then the six known rows. The
    // comparison also shows that the messages of the previous body are gone by now.
    expected.insert(expected.end(), proxy_rows.begin(), proxy_rows.end());
    EXPECT_EQ(said(), expected);
}

// The whole proxy with every ACL level, changed by one statement a case.
TEST_F(ProxySchema, SmtpProxyWideRules)
{
    // The smallest proxy without complaints. The ACLs form a chain by name: d refers to s, and
    // both m and o refer to d. Port 2525 is used again by the quarantine rows, so a change here
    // must be made there too.
    const std::string head = "listen-on { non-transparent address localhost port 2525; } mail-pool \"/data/pool\";"
                             " postmaster \"postmaster@example.org\"; session-acl s { from *; accept; }"
                             " delivery-acl d { session-acl s; accept; sender ok; recipient ok; }"
                             " mail-acl m { delivery-acl d; accept; } doc-acl o { delivery-acl d; accept; }";
    // The second row configures everything that the later rows lack: an antivirus for
    // virus-status, a quarantine on the port listened on, grey-listing and white-listing. It shows
    // that those rows fail for the missing part and not for the ACL item itself.
    const struct {
        const char *more;
        Strings messages;
    } cases[] = {
        {"", {}},
        {"quarantine \"/data/q\" 2525; use-antivirus enable av1; mail-acl v { accept; virus-status found; }"
         " doc-acl q { accept; from-quarantine; } grey-listing { file g; } delivery-acl g { accept; sender ok;"
         " recipient ok; grey-listing { } spf Pass; } session-acl w { accept; white-listing; }",
         {}},
        {"doc-acl v { accept; virus-status found; }",
         {"SMTI-552-C USE-ANTIVIRUS must be configured if VIRUS-STATUS used"}},
        {"delivery-acl q { accept; sender ok; recipient ok; quarantine; }",
         {"SMTI-553-C QUARANTINE must be configured at proxy level if used in ACLs"}},
        {"mail-acl q { accept; from-quarantine; }",
         {"SMTI-553-C QUARANTINE must be configured at proxy level if used in ACLs"}},
        {"quarantine \"/data/q\" 2526;", {"SMTI-554-C Proxy must listen on QUARANTINE.PORT if used"}},
        {"quarantine \"/data/q\"; listen-on { transparent address [127.0.0.1] port 2526; }", {}},
        {"delivery-acl g { accept; sender ok; recipient ok; grey-listing { } }",
         {"SMTI-555-C GREY-LISTING must be configured if used in DELIVERY-ACL"}},
        {"delivery-acl g { accept; sender ok; recipient ok; spf; }",
         {"SMTI-556-C WHITE-LISTING must be configured if SPF used in DELIVERY-ACL"}},
        {"postmaster \"@@\";", {"SMTC-560-C '@@' address invalid", "CFGR-500-E E-mail must comply with RFC"}},
    };
    for (const auto &c : cases) {
        body("smtp-proxy", head + " " + c.more);
        Strings got;
        // Some rows write listen-on or postmaster a second time, and the messages about that are
        // not the subject here. Since compare gives zero on equality, a message is kept when its
        // first ten characters match neither code.
        for (const auto &m : said())
            if (m.compare(0, 10, "CFGR-559-E") && m.compare(0, 10, "CFGR-550-E"))  // the repeated members
                got.push_back(m);
        EXPECT_EQ(got, c.messages) << c.more;
    }
}

} // namespace
