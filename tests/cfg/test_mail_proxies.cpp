// The IMAP4 and POP3 proxies and the mail ACL blocks as the interpreter reads them.
#include <gtest/gtest.h>

#include "cfg/access.h"
#include "runtime/lists.h"
#include "tests/cfg/mail_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The text gives listening addresses and nothing else, so the values checked here are the ones the
// schema supplies for members left out. Blocks such as cfg-resolution, monitoring and server-conn
// never appear in the text, yet their fields can be read through a dotted path. The reading also
// lacks a mail pool and ACLs; those messages are not looked at in this test.
TEST_F(ProxySchema, Imap4ProxyDefaults)
{
    // Both kinds of item stop after the address, which leaves port and proto to their defaults for
    // the loop at the end.
    cfg_section *s = body("imap4-proxy", "listen-on { non-transparent address [127.0.0.1]; transparent address [0.0.0.0]; }");
    EXPECT_EQ(number("imap4-proxy", s, "phase.number"), 50u);
    EXPECT_EQ(number("imap4-proxy", s, "cfg-resolution.max-addrs"), 10u);
    EXPECT_EQ(number("imap4-proxy", s, "cfg-resolution.min-ttl"), 10u);
    EXPECT_EQ(number("imap4-proxy", s, "cfg-resolution.def-ttl"), 60u);
    EXPECT_EQ(number("imap4-proxy", s, "cfg-resolution.max-ttl"), 86400u);
    EXPECT_EQ(number("imap4-proxy", s, "cfg-resolution.hosts-ttl"), 86400u);
    EXPECT_STREQ(text("imap4-proxy", s, "cfg-resolution.pool-dir"), "/tmp");
    // The timeout is held in seconds, so 3600 is one hour; the resolver's 86400 above is likewise
    // one day.
    EXPECT_EQ(number("imap4-proxy", s, "idle-timeout.seconds"), 3600u);
    EXPECT_EQ(number("imap4-proxy", s, "monitoring.uri.chars"), 180u);
    EXPECT_EQ(number("imap4-proxy", s, "monitoring.uri.tail"), 60u);
    EXPECT_EQ(number("imap4-proxy", s, "server-conn.conn-timeout.seconds"), 75u);
    EXPECT_EQ(number("imap4-proxy", s, "doctype-identification.magic.scan-size"), 4096u);
    const cdf_node *listen = at("imap4-proxy.listen-on");
    // Reading an item inside a nested section takes two steps. The path is resolved from the
    // proxy's record and applied to the proxy's instance to get the listen-on instance; the item
    // chains are then resolved from the listen-on record and applied to that inner instance. A
    // handle must be used with an instance of the record it was resolved from.
    cfg_section *l = static_cast<cfg_section *>(cfg_at(cfg_resolve(at("imap4-proxy"), "listen-on"), s));
    for (const char *kind : {"non-transparent", "transparent"}) {
        cfg_item *el = cfg_items(cfg_resolve(listen, kind), l);
        // The fields are read through this pointer, so the test has to stop here if the item was
        // not stored.
        ASSERT_TRUE(el) << kind;
        // find_cdf takes a non-const node, hence the cast; the record is only read. Port and proto
        // are then resolved from the item's own record, because they are applied to the item and
        // not to the section.
        const cdf_node *item = find_cdf(const_cast<cdf_node *>(listen), kind);
        EXPECT_EQ(cfg_uint(cfg_resolve(item, "port"), el), 143u) << kind;
        // The value 1 is the one a tcp-proxy's listening items hold as well, where a udp-proxy's
        // hold 2.
        EXPECT_EQ(cfg_uint(cfg_resolve(item, "proto"), el), 1u) << kind;
    }
}

TEST_F(ProxySchema, ListeningPortsAndRefusedHeadMembers)
{
    // No port is written, so the 110 expected below is the POP3 proxy's own default, where the
    // IMAP4 proxy's is 143.
    cfg_section *s = body("pop3-proxy", "listen-on { non-transparent address [127.0.0.1]; }");
    const cdf_node *nt = at("pop3-proxy.listen-on.non-transparent");
    cfg_section *l = static_cast<cfg_section *>(cfg_at(cfg_resolve(at("pop3-proxy"), "listen-on"), s));
    EXPECT_EQ(cfg_uint(cfg_resolve(nt, "port"), cfg_items(cfg_resolve(at("pop3-proxy.listen-on"), "non-transparent"), l)),
              110u);
    // proto is never read outside the SIP proxy: the word after it is left over.
    body("imap4-proxy", "listen-on { non-transparent address [127.0.0.1] proto udp; } udpserver { } "
                        "monitoring { uri 100 tail 50; aproxy-user 4; comm-dir \"/var\"; data 100; } "
                        "stats-daily { top-groups 3; }");
    // Faults of single words come first, in the order of the text, and the checks for missing
    // members follow once the section ends. The stray proto costs one message and reading goes on
    // to udpserver. A name the schema knows but refuses here gives 519, while a word that is no
    // name in this section gives 518. No message about listening addresses appears, since the
    // faulty item still counts as one. The earlier POP3 reading also lacked a pool and ACLs, yet
    // MAIL-POOL is listed once: said() covers the last reading only.
    EXPECT_EQ(said(), (Strings{"CFGR-511-E ';' expected", "CFGR-519-E Section 'udpserver' is not allowed in this section",
                               "CFGR-519-E Item 'aproxy-user' is not allowed in this section",
                               "CFGR-518-E Word 'data' is not a SECTION/ITEM name",
                               "CFGR-519-E Item 'top-groups' is not allowed in this section",
                               "CFGR-500-E MAIL-POOL must be specified",
                               "CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some "
                               "SYSTEM.ACL.SERVICES)",
                               "CFGR-500-E At least one COMMAND-ACL must be specified"}));
}

// Both mailbox proxies must give the same messages in the same order, so one expected list serves
// the two. Changing a check or its place for one proxy alone breaks its round of the loop.
TEST_F(ProxySchema, AnEmptyMailboxProxyGivesItsFourMessagesInOrder)
{
    for (const char *proxy : {"imap4-proxy", "pop3-proxy"}) {
        body(proxy, "");
        // The first message is the one for a listen-on section that is absent. A listen-on that is
        // present but empty is worded differently, as the first row of the ACL table below shows.
        EXPECT_EQ(said(), (Strings{"CFGR-500-E Addresses to listen on must be specified",
                                   "CFGR-500-E MAIL-POOL must be specified",
                                   "CFGR-500-E At least one SESSION-ACL must be specified (proxy must be named in some "
                                   "SYSTEM.ACL.SERVICES)",
                                   "CFGR-500-E At least one COMMAND-ACL must be specified"}))
            << proxy;
        // The count is 4 in both rounds, not 4 and then 8, so it starts afresh with each reading.
        EXPECT_EQ(errors, 4) << proxy;
    }
}

// The rule goes by presence, not by value: rows below get this message with "use-antivirus
// disable", so an item that switches scanning off still clashes with no-mail-scanning.
const char *const nms = "CFGR-500-E MAIL-FILTER, USE-ANTISPAM, and USE-ANTIVIRUS cannot be used together with NO-MAIL-SCANNING";
// This closes a list of more detailed messages about single strings. In its row two bad strings
// give one MENC message each, and then this one appears once for the whole item.
const char *const mime = "CFGR-500-E MIME encoded strings must comply with MIME definition";
// Only POP3 rows expect this; the same upload order in the IMAP4 proxy is accepted. An order
// without "for" also passes in POP3, so its default direction does not offend.
const char *const download = "CFGR-500-E Only DOWNLOAD direction can be used";

// Each row is a section, its text, the exact messages and the number of errors. Checks of a single
// item speak while the text is read, and checks of how items combine speak at the end. In the row
// with server-cert-match, that item is written first, but its SSL/TLS message comes last, after
// those for "to" and "language".
TEST_F(ProxySchema, AclMessagesInOrder)
{
    // The last number is not the length of the message list. It counts the CFGR messages; those of
    // the MENC, SMTB, SMTD, DHDR and LIBA kinds add nothing, even with an E in their code. The bad
    // encoded strings give two MENC messages and one CFGR, so 1; the replacement type "text/"
    // gives two messages and 0. Some rows expect no message at all and pin down what must stay
    // allowed, such as a lone use-antispam in a download block, or spam-score given twice.
    const said_case cases[] = {
        {"imap4-proxy.listen-on", "", {"CFGR-500-E At least one address to listen on must be specified"}, 1},
        {"pop3-proxy.listen-on", "transparent address [0.0.0.0] port 0;", {"CFGR-500-E Port number must be positive"}, 1},
        {"imap4-proxy.command-acl", "accept; upload { no-mail-scanning; use-antivirus disable; }", {nms}, 1},
        {"imap4-proxy.command-acl", "accept; download { use-antispam enable as1; }", {}, 0},
        {"imap4-proxy.command-acl", "accept; server-cert-match subject *; to non-transparent *; language;",
         {"CFGR-519-E Item 'to' is not allowed in this section", "CFGR-540-E Value must be present for 'language.code'",
          "CFGR-500-E SSL/TLS required on in order to match server certificates"},
         3},
        {"pop3-proxy.command-acl", "accept; max-mail-out 5; no-mail-scanning; use-antivirus disable;",
         {"CFGR-518-E Word 'max-mail-out' is not a SECTION/ITEM name", nms}, 2},
        {"pop3-proxy.command-acl", "accept; doctype-ident-order for upload extension;", {download}, 1},
        {"pop3-proxy.doctype-identification", "order for { download, upload } magic; order magic; order for download magic;",
         {download}, 1},
        {"imap4-proxy.doctype-identification", "order for upload { content-type, extension };", {}, 0},
        {"pop3-proxy.mail-acl", "accept; direction upload;",
         {"CFGR-519-E Item 'direction' is not allowed in this section"}, 1},
        {"imap4-proxy.mail-acl", "accept; size lt 5; direction upload; add-virus-names;",
         {"CFGR-519-E Item 'size' is not allowed in this section",
          "CFGR-518-E Word 'add-virus-names' is not a SECTION/ITEM name"},
         2},
        {"imap4-proxy.mail-acl", "accept; header Subject enc { \"=?utf-8?Q?ok\", \"=?utf-8?X?ab?=\" };",
         {"MENC-751-E Syntax error in encoded string '=?utf-8?Q?ok'",
          "MENC-752-E Invalid encoding ('X') in string '=?utf-8?X?ab?='", mime},
         1},
        {"imap4-proxy.mail-acl", "accept; header Subject enc \"=?utf-8?Q?ok?=\"; header X-A err; header X-B raw x;", {}, 0},
        // The selector left out keeps its default, whose branch still wants its value.
        {"imap4-proxy.mail-acl", "accept; header Subject;", {"CFGR-540-E Value must be present for 'header.value'"}, 1},
        {"pop3-proxy.mail-acl", "accept; header Subject raw;", {"CFGR-540-E Value must be present for 'header.value'"}, 1},
        {"imap4-proxy.mail-acl", "accept; header Subject err; header X-A \"x\";", {}, 0},
        {"imap4-proxy.mail-acl", "accept; prefix-subject \"[x]\"; spam-score unknown; spam-score in 1 5;", {}, 0},
        {"imap4-proxy.mail-acl", "accept; prefix-subject \"caf\xe9\";",
         {"SMTB-750-W Illegal header char ('\\xE9'=0xE9)", "SMTD-531-W Subject prefix must comply with RFC"}, 0},
        {"imap4-proxy.mail-acl", "deny; replace f1; sender *;",
         {"CFGR-519-E Item 'sender' is not allowed in this section",
          "CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on"},
         2},
        {"imap4-proxy.doc-acl", "deny; replace f1; html-filter h1; add-virus-names; size unknown;",
         {"CFGR-500-E Value UNKNOWN is not allowed",
          "CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on",
          "CFGR-500-E Items HTML-FILTER/FORCE-DOCTYPE-IDENT and REPLACE are mutually exclusive",
          "CFGR-500-E Item ADD-VIRUS-NAMES is not allowed if DENY is on"},
         4},
        {"imap4-proxy.doc-acl", "accept; replace f1 \"text/\"; modify-header add X-A \"a\"; modify-header delete { X-B, X-C };",
         {"SMTB-781-E No subtype present (Content-Type: 'text/')",
          "LIBA-501-W MIME type of replacement must comply with RFC"},
         0},
        {"imap4-proxy.doc-acl", "accept; modify-header add \"X A\" \"a\"; modify-header delete \"X A\";",
         {"DHDR-711-E Missing ':' after field-name in header 'X A: a'",
          "LIBA-511-W Header modification text must comply with RFC"},
         0},
        {"imap4-proxy.session-acl", "accept; auth passwd \"/etc/pw\"; idle-timeout;",
         {"CFGR-500-E Only out-of-band authentication is supported in this proxy",
          "CFGR-500-E IDLE-TIMEOUT has no use without SSL/TLS"},
         2},
        {"pop3-proxy.session-acl", "deny; auth oob o1; user x; client-cert-match issuer *;",
         {"CFGR-519-E Item 'user' is not allowed in this section", "CFGR-500-E DENY and AUTH are mutually exclusive",
          "CFGR-500-E SSL/TLS required on in order to match client certificates"},
         3},
        {"pop3-proxy.session-acl", "accept; client-ssl p1; idle-timeout 5; language CZ-ASCII;", {}, 0},
    };
    // The rows are independent readings, so a new one can be added anywhere without changing what
    // the others expect.
    for (const said_case &c : cases)
        expect_said(c);
}

// Where the table above checks messages, this checks what a reading leaves in the instance, both
// for values written in the text and for defaults of items left out.
TEST_F(ProxySchema, StoredAclValues)
{
    cfg_section *s = body("pop3-proxy.command-acl", "accept; commands { USER, PASS, RETR };");
    // The list keeps the order of the text: USER, PASS and RETR are held as 15, 7 and 9, which is
    // not sorted by number. A change that sorts the members or renumbers the command names fails
    // here.
    EXPECT_EQ(members(cfg_list_value(cfg_resolve(at("pop3-proxy.command-acl"), "commands.cmd"), s)),
              (std::vector<unsigned>{15, 7, 9}));
    // Neither line length is written in the text, so both are defaults.
    EXPECT_EQ(number("pop3-proxy.command-acl", s, "cmd-line-len.bytes"), 255u);
    EXPECT_EQ(number("pop3-proxy.command-acl", s, "resp-line-len.bytes"), 512u);
    // With no capabilities item the list is of the "any" type, which differs from a list that
    // exists but has no members.
    EXPECT_EQ(listtype(cfg_list_value(cfg_resolve(at("pop3-proxy.command-acl"), "capabilities.cap"), s)), any_list);

    s = body("imap4-proxy.session-acl", "accept; language;");
    // The bare "language;" carries no code, and the field then holds 0.
    EXPECT_EQ(number("imap4-proxy.session-acl", s, "language.code"), 0u);
    // There is no auth item in the text, so mode 1 is what an absent one reads as.
    EXPECT_EQ(number("imap4-proxy.session-acl", s, "auth.mode"), 1u);

    s = body("imap4-proxy.doc-acl", "accept; direction upload; spam-score in 3 9;");
    // A single word without braces still becomes a list, here with the one member 1.
    EXPECT_EQ(members(cfg_list_value(cfg_resolve(at("imap4-proxy.doc-acl"), "direction.dir"), s)),
              std::vector<unsigned>{1});
    // The text has no replace item, yet its type can be read and is the default. That is also why
    // "replace f1" may be written without a type.
    EXPECT_STREQ(text("imap4-proxy.doc-acl", s, "replace.mime-type"), "text/plain");
    const cdf_node *score = at("imap4-proxy.doc-acl.spam-score");
    // spam-score may be repeated, so its instances form a chain and cfg_items gives the head of
    // it. The fields are resolved from the item's own record, not from the ACL's.
    cfg_item *el = cfg_items(cfg_resolve(at("imap4-proxy.doc-acl"), "spam-score"), s);
    ASSERT_TRUE(el);
    // The operator decides which fields are filled. "in 3 9" stores 7 for the operator, 3 as lower
    // and 9 as upper, and leaves limit at 0, so a reader of the item must look at op before using
    // a bound.
    EXPECT_EQ(cfg_uint(cfg_resolve(score, "op"), el), 7u);
    EXPECT_EQ(cfg_uint(cfg_resolve(score, "limit"), el), 0u);
    EXPECT_EQ(cfg_uint(cfg_resolve(score, "lower"), el), 3u);
    EXPECT_EQ(cfg_uint(cfg_resolve(score, "upper"), el), 9u);
}

} // namespace

namespace {

// The least a system needs, and an instance of each proxy of the mail, voice, database and
// unified kinds.
const char *const sample_system = R"(
  hostname gw;
  domain example.org;
  shared-file services { path "services"; }
  shared-file notice { path "notice.txt"; }
  interface lan { dev "em0"; ipv4 [192.168.1.1/24]; }
  use-services services;
  use-resolver r1;
  resolver r1 { server ns [192.0.2.53]; }
  crontab { }
  imap4-proxy imap {
    listen-on { non-transparent address [127.0.0.1]; }
    mail-pool "/data/mailpool";
    session-acl all { from *; accept; language CZ; }
    command-acl mail { session-acl all; accept; commands { LOGIN, SELECT, FETCH }; download { no-mail-scanning; } }
    mail-acl mails { command-acl mail; accept; direction download; prefix-subject "[checked]"; }
    doc-acl exe { command-acl mail; deny; filename "*.exe"; }
    doc-acl rest { command-acl mail; accept; replace notice "text/plain"; add-virus-names; }
  }
  pop3-proxy pop {
    listen-on { non-transparent address [127.0.0.1]; transparent address [0.0.0.0]; }
    mail-pool "/data/pop3pool";
    doctype-identification { order for download { extension, magic }; }
    session-acl all { from *; accept; }
    command-acl mail { session-acl all; accept; commands { USER, PASS, RETR, QUIT }; cmd-line-len 512; }
    mail-acl mails { command-acl mail; accept; header Subject txt "spam"; }
    doc-acl docs { command-acl mail; accept; size lt 10000000; }
  }
  smtp-forwarder out { server [192.0.2.25]:25; domain { "example.org" }; }
  smtp-proxy mx {
    listen-on { non-transparent address [0.0.0.0]; non-transparent address localhost port 10025; }
    mail-pool "/data/smtppool";
    postmaster "postmaster@example.org";
    quarantine "/data/quarantine" 10025;
    grey-listing { file "/data/grey.db"; }
    client-conn { recv-bufsize 32768; }
    session-acl all { from *; accept; white-listing check-all { "example.net" }; size-limit { soft 10000000; } }
    delivery-acl local { session-acl all; accept; sender ok; recipient ok { "@example.org" }; spf { Pass, None };
      grey-listing { block-time 600; } }
    delivery-acl bad { session-acl all; deny; refuse 550 5 1 "No such user"; sender ignore-err; recipient ok; }
    mail-acl spam { delivery-acl local; deny; reject 554; spam-score ge 9000; }
    mail-acl keep { delivery-acl local; accept; from-quarantine; copy-to "archive@example.org"; quarantine; }
    doc-acl all { delivery-acl local; accept; }
  }
  sip-proxy voice {
    listen-on { non-transparent address [0.0.0.0] proto udp; non-transparent address [0.0.0.0] proto tcp; }
    map-file "/data/sip.map";
    sessions-table-size 300;
    sockets-table-size 1200;
    hash-salt "site-salt";
    keepalive { [192.0.2.10] } 30;
    session-acl phones { from { [10.0.0.0/8] }; accept; hide client; }
    request-acl calls { session-acl phones; accept; request-method { INVITE, ACK, BYE, CANCEL, REGISTER }; }
  }
  sqlnet-proxy db {
    listen-on { non-transparent address [0.0.0.0]; }
    protocol-version { 315 };
    session-acl clients { from *; accept; auth oob o1 allowed; }
    service-acl orcl { session-acl clients; accept; service-name { ORCL }; }
  }
  oob-auth o1 { }
  proxy-ng gate {
    listen-on { non-transparent [0.0.0.0] port 3128 listen-socket-id web; }
    resolver-ng { threads 8; }
    jval uint { limits, max-body } 1048576;
    jval raw "{\"mode\": \"strict\", \"ports\": [80, 443]}";
    log-stats { level debug; }
    session-acl web { listen-socket-id web; accept; protocol http-proxy; set-flag { web }; }
    http-proxy {
      request-acl all { is-flagged { web }; accept; req-version { HTTP-1-1 }; }
      doc-acl ok { accept; resp-status { 200, 304 }; }
    }
  }
)";

// One text holds every kind of proxy together, so it also checks names that refer from one section
// to another. Some are used before they are defined: use-resolver r1 stands above resolver r1, and
// the database proxy names o1 before oob-auth o1. A reading that refused such forward references
// would fail here.
TEST_F(ProxySchema, SampleSystemVerifies)
{
    read_root(rec("system"), sample_system);
    // The empty list is the stricter of the two checks, as a warning would appear in it while
    // leaving the error count at 0.
    EXPECT_EQ(said(), Strings{});
    EXPECT_EQ(errors, 0);
}

} // namespace
