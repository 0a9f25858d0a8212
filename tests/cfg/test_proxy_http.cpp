// The HTTP proxy and the ICAP server with their ACL phases, read by the interpreter.
#include <gtest/gtest.h>

#include "cml/cdf.h"
#include "tests/cfg/proxy_fixture.h"

namespace {

// Feeds configuration text for the HTTP proxy and the ICAP server to the interpreter and compares
// the messages, the error count and the resulting values with what is expected. Most tests hand
// check() a base text that is complete on its own and a table, where a row holds the text to add,
// the expected reports and the expected error count. Tests of values call read() first and then
// look items up by dotted path, so each lookup depends on the read() before it.
class HttpIcap : public ProxyTest {};

// Both sections are read without their required parts. The messages are compared as a sequence, so
// moving one requirement check ahead of another fails this test even when no wording changes.
TEST_F(HttpIcap, EmptySectionsGiveTheirMessagesInOrder)
{
    read("http-proxy", "");
    EXPECT_EQ(texts(), (Lines{"Addresses to listen on must be specified", kSessionAcl,
                              "At least one REQUEST-ACL must be specified", "At least one DOC-ACL must be specified",
                              "Document root path required"}));
    // Here the count equals the number of messages, but that is no general rule. The first
    // blacklist row of HttpProxy lists four reports and expects a count of 1, which is why the
    // count is asserted separately.
    EXPECT_EQ(errors, 5);
    read("icap-server", "");
    // ICAP differs from HTTP by one requirement: the SERVICE-ACL message comes after the session
    // ACL and before the request ACL.
    EXPECT_EQ(texts(), (Lines{"Addresses to listen on must be specified", kSessionAcl,
                              "At least one SERVICE-ACL must be specified", "At least one REQUEST-ACL must be specified",
                              "At least one DOC-ACL must be specified", "Document root path required"}));
    // The count is 6 and not 5 + 6 = 11, so it covers the latest read() alone.
    EXPECT_EQ(errors, 6);
}

// The smallest text that satisfies the five requirements listed above, one statement for each. The
// session ACL needs its "auth none", since an accepting one without it is reported in HttpAcls.
// The names s, r and d are taken here, so rows that add an ACL use other names, and some rows
// refer back to s and r.
const std::string kHttp = "listen-on { non-transparent [127.0.0.1]; }\ndocument-root www;\n"
                          "session-acl s { accept; auth none; }\nrequest-acl r { accept; }\ndoc-acl d { accept; }\n";

TEST_F(HttpIcap, HttpProxy)
{
    // Two refusals must stay apart: udpserver is a known section in the wrong place (CFGR-519),
    // while sorvia-db is no known word at all (CFGR-518). The activity-report block is likewise
    // accepted in stats-daily and refused in stats-weekly. The monitoring row sits on the limit:
    // with tail 60, CHARS must exceed 60 + 3, so 63 is one too few. A zero size and a zero max-age
    // in one cookie-table are both reported, so the first error does not hide the second.
    check("http-proxy", kHttp,
          {
              {"", {}, 0},
              {"request-acl b1 { accept; blacklist { ads }; } request-acl b2 { deny; blacklist { porn }; } "
               "doc-acl b3 { accept; blacklist { x }; }",
               {"HTTX-800-C HTTP-PROXY.BLACKLIST-DB required", "HTTX-800-C HTTP-PROXY.BLACKLIST-DB required",
                "HTTX-800-C HTTP-PROXY.BLACKLIST-DB required",
                "CFGR-500-E BLACKLIST-DB required by REQUEST-ACL.BLACKLIST and DOC-ACL.BLACKLIST"}, 1},
              {"blacklist-db \"bl.db\"; request-acl b1 { accept; blacklist { ads }; }", {}, 0},
              {"cookie-table { size 0; max-age 0; }",
               {"CFGR-500-E Cookie table size must be at least 1", "CFGR-500-E Cookie lifetime must not be zero"}, 2},
              {"stats-daily { top-categories 5; activity-report { server-max 10; } }", {}, 0},
              {"stats-weekly { activity-report { } }", {"CFGR-519-E Section 'activity-report' is not allowed in this section"}, 1},
              {"monitoring { aproxy-user 4; uri 63 tail 60; }", {"CFGR-500-E CHARS must be greater than TAIL plus 3"}, 1},
              {"ftp-proxy [192.0.2.1]:21;", {"CFGR-540-E Value must be present for 'ftp-proxy.anon-usr'"}, 1},
              {"udpserver { }", {"CFGR-519-E Section 'udpserver' is not allowed in this section"}, 1},
              {"sorvia-db { }", {"CFGR-518-E Word 'sorvia-db' is not a SECTION/ITEM name"}, 1},
          });
    // The base text sets none of the items looked up below, so the values found are the defaults.
    read("http-proxy", kHttp);
    // Only the first entry spells out std::pair. That fixes the element type of the list, and the
    // plain brace lists after it convert to the same type; without it the loop would not compile.
    // The path is streamed into the assertion so that a failure names the item.
    for (const auto &[path, v] : {std::pair{"tcpserver.init-children.value", 50u}, {"tcpserver.max-children.value", 1500u},
                                  {"tcpserver.min-idle.value", 50u}, {"tcpserver.max-idle.value", 70u},
                                  {"hdr-line-len.bytes", 12288u}, {"cookie-table.size.sz", 1024u},
                                  {"cookie-table.clean.when", 1u}, {"max-bypass-sessions.num", 1000u}})
        EXPECT_EQ(u(path), v) << path;
    // Text defaults need their own lookup through s(), because the loop above compares numbers
    // only.
    EXPECT_STREQ(s("cookie-table.file.path"), "/tmp/http-proxy.cookie-table");
}

TEST_F(HttpIcap, HttpAcls)
{
    // Rows ending in a count of 0 may still list reports: the two -W messages for "sni-result *"
    // are warnings, and "{ specified }" avoids them. Conflicts are reported pair by pair, so
    // SNI-INSP beside three rivals gives three errors. A star is refused as the list of an exact
    // sorvia-db-match but accepted for subset. Message texts must match to the character: the
    // DENY-MSG report ends in a full stop for a doc-acl and has none for a request-acl.
    check("http-proxy", kHttp,
          {
              {"session-acl t { accept; }", {"CFGR-500-E Authentication method must be set"}, 1},
              {"session-acl t { deny; auth none; }", {"CFGR-500-E DENY and AUTH are mutually exclusive"}, 1},
              {"session-acl t { accept; auth none; captured-connect no; connect-session-acl { s }; }", {}, 0},
              {"session-acl t { accept; auth none; connect-session-acl { s }; connect-request-acl { r }; }",
               {"CFGR-500-E CONNECT-SESSION-ACL requires CAPTURED-CONNECT",
                "CFGR-500-E CONNECT-REQUEST-ACL requires CAPTURED-CONNECT"}, 2},
              {"session-acl t { accept; auth none; sni-insp; client-ssl p; server-ssl p; simulate-connect; }",
               {"CFGR-500-E Only one of SIMULATE-CONNECT and SNI-INSP may be used",
                "CFGR-500-E CLIENT-SSL and SNI-INSP are mutually exclusive",
                "CFGR-500-E SERVER-SSL and SNI-INSP are mutually exclusive"}, 3},
              {"session-acl t { accept; auth none; client-cert-match subject x; ntlm-auth n; kerberos-auth k; }",
               {"CFGR-500-E SSL/TLS required on connection in order to match client certificates",
                "CFGR-500-E Only one of NTLM-AUTH and KERBEROS-AUTH may be used"}, 2},
              {"session-acl t { accept; auth none; client-keepalive 5; }", {"CFGR-511-E ';' expected"}, 1},
              {"request-acl q { accept; file-response; program-response prog; plug-to [192.0.2.1]:80; }",
               {"CFGR-500-E FILE-RESPONSE cannot be combined with HAND-OFF or PLUG-TO",
                "CFGR-500-E PROGRAM-RESPONSE cannot be combined with HAND-OFF or PLUG-TO",
                "CFGR-500-E Only one of FILE-RESPONSE, PROGRAM-RESPONSE, and LIBRARY-RESPONSE can be set"}, 3},
              {"request-acl q { accept; capture-connect; plug-to [192.0.2.1]:80; }",
               {"CFGR-500-E CAPTURE-CONNECT cannot be combined with AUTH-REQ, HAND-OFF, PLUG-TO, FILE-RESPONSE, "
                "PROGRAM-RESPONSE and LIBRARY-RESPONSE"}, 1},
              {"request-acl q { accept; capture-connect stats-log yes; sni-result *; }",
               {"HTTX-816-W CAPTURED-CONNECT request will fail when SNI-RESULT is UNKNOWN-PROTOCOL",
                "HTTX-817-W CAPTURED-CONNECT request will fail when SNI-RESULT is SKYPE"}, 0},
              {"request-acl q { accept; capture-connect; sni-result { specified }; }", {}, 0},
              {"request-acl q { deny; sorvia-db-bypass { } server-cert-match subject x; }",
               {"CFGR-500-E SSL/TLS required on connection in order to match server certificates",
                "CFGR-500-E Items DENY and SORVIA-DB-BYPASS are mutually exclusive",
                "CFGR-500-E Item SORVIA-DB-BYPASS requires SORVIA-DB-MATCH"}, 3},
              {"request-acl q { accept; deny-msg template \"denied\" \"No\"; }", {"CFGR-500-E Item DENY-MSG requires DENY"}, 1},
              {"request-acl q { accept; sorvia-db-match exact *; }", {"CFGR-563-E '*' not allowed for simple list ('sorvia-db-match.categories-list')",
                "CFGL-500-E '*' is not allowed for simple lists",
                "CFGR-162-C Making of sub-list (for 'sorvia-db-match.categories-list') failed"}, 2},
              {"request-acl q { accept; sorvia-db-match subset *; sorvia-db-bypass { cookie; } language cz; }", {}, 0},
              {"request-acl q { accept; language; }", {"CFGR-540-E Value must be present for 'language.lang'"}, 1},
              {"request-acl q { accept; library-response { param a b; } }", {"CFGR-500-E Item LIB must be specified"}, 1},
              {"request-acl q { accept; replace-authorization \"db\" keep-not-found replace-not-found \"x\"; }",
               {"CFGR-500-E Only one of elements KEEP-NOT-FOUND and REPLACE-NOT-FOUND may be specified"}, 1},
              {"request-acl q { accept; replace-authorization radius \"db\"; }",
               {"CFGR-540-E Value must be present for 'replace-authorization.radius'"}, 1},
              {"request-acl q { accept; request-via pass \"x\"; }", {"CFGR-511-E ';' expected"}, 1},
              {"request-acl q { accept; to non-transparent *; }", {"CFGR-519-E Item 'to' is not allowed in this section"}, 1},
              {"doc-acl e { accept; deny-msg; }", {"CFGR-500-E Item DENY-MSG requires DENY."}, 1},
              {"doc-acl e { deny; html-filter h; force-doctype-ident; }",
               {"CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on"}, 1},
              {"doc-acl e { accept; set-mime-type \"t/x\"; replace-response 200 \"t/x\" \"p\"; force-doctype-ident; }",
               {"CFGR-500-E SET-MIME-TYPE and REPLACE-RESPONSE are mutually exclusive",
                "CFGR-500-E SET-MIME-TYPE and FORCE-DOCTYPE-IDENT are mutually exclusive",
                "CFGR-500-E REPLACE-RESPONSE and FORCE-DOCTYPE-IDENT are mutually exclusive"}, 3},
              {"doc-acl e { accept; direction { upload }; }", {"CFGR-519-E Item 'direction' is not allowed in this section"}, 1},
          });
}

// The redirect codes need their 16 bits; the anonymous FTP password never reaches a trace.
TEST_F(HttpIcap, RedirectCodesAndTheAnonymousPassword)
{
    // The three rewrites cover both ways of giving a code: by keyword (permanent,
    // temporary-same-method) and by number (302). Cut to eight bits, 301 would read back as 45,
    // since 301 - 256 = 45.
    read("http-proxy", kHttp + "request-acl w { accept; rewrite /a/ \"b\" redirect permanent; rewrite /c/ \"d\" redirect 302; "
                               "rewrite /e/ \"f\" redirect temporary-same-method; }\n"
                               "ftp-proxy [192.0.2.1]:21 \"anonymous\" \"s3cret-word\";");
    // A clean read comes first; otherwise the lookups below would examine a partly rejected
    // configuration.
    EXPECT_EQ(reports(), Lines{});
    cfg_section *acl = cfg_sections(cfg_resolve(record, "request-acl"), instance);
    // The base text already defines request ACL r, so w has to be found by name. The null test
    // stands before strcmp(), which ends the walk at the end of the list instead of reading
    // through a null pointer.
    while (acl && strcmp(acl->name, "w"))
        acl = acl->next;
    // A fatal assertion, because acl is dereferenced from here on.
    ASSERT_TRUE(acl);
    // The schema node is kept apart from the data: it says where redirect lies and which type it
    // has, while the values come from the list elements. The cast only fits the parameter of
    // find_cdf().
    const cdf_node *rewrite = find_cdf(const_cast<cdf_node *>(cfg_record_of(acl)), "rewrite");
    std::vector<uint64_t> codes;
    std::vector<std::string> names;
    // Walks the rewrite items of this one ACL. The vectors are compared in order, so the test also
    // fixes that the items come back in the order they were written.
    for (cfg_item *el = cfg_items(cfg_resolve(cfg_record_of(acl), "rewrite"), acl); el; el = el->next) {
        codes.push_back(cfg_uint(cfg_resolve(rewrite, "redirect"), el));
        // The link of the redirect node leads to its enum type. The lookup below takes the address
        // of a type pointer, so it gets a local copy and the schema's own link cannot be altered.
        const cdf_node *type = find_cdf(const_cast<cdf_node *>(rewrite), "redirect")->link;
        const char *n = enum_value_name(&type, (long)codes.back());
        // A code without a name becomes "?", because building a std::string from a null pointer is
        // undefined. The mismatch then shows up in the comparison below.
        names.push_back(n ? n : "?");
    }
    EXPECT_EQ(codes, (std::vector<uint64_t>{301, 302, 307}));
    // The middle entry was written as the number 302 and still yields the keyword "temporary", so
    // numbers and keywords share one enum.
    EXPECT_EQ(names, (std::vector<std::string>{"permanent", "temporary", "temporary-same-method"}));
    // The password must be stored unchanged. This also shows that its absence from the log lines
    // below is not due to its being lost while reading.
    EXPECT_STREQ(s("ftp-proxy.anon-pass"), "s3cret-word");
    // Searches all captured lines and not just reports(), which was found empty above and so could
    // prove nothing about trace output.
    for (const auto &l : LogCapture::lines)
        EXPECT_EQ(l.find("s3cret-word"), std::string::npos) << l;
    // One more than the highest code used above, 307, and it is refused.
    read("http-proxy", kHttp + "request-acl w { accept; rewrite /a/ \"b\" redirect 308; }");
    // Fatal, since the next line indexes the first report.
    ASSERT_EQ(reports().size(), 1u);
    // Only the ten characters of the message code are compared, which leaves the wording after it
    // free to change.
    EXPECT_EQ(reports()[0].substr(0, 10), "CFGR-542-E");
}

// The ICAP counterpart of kHttp. It adds a service ACL, and its session ACL accepts without an
// auth item, which the HTTP proxy would report.
const std::string kIcap = "listen-on { non-transparent [127.0.0.1]; }\ndocument-root www;\nsession-acl s { accept; }\n"
                          "service-acl v { accept; }\nrequest-acl r { accept; }\ndoc-acl d { accept; }\n";

TEST_F(HttpIcap, IcapServer)
{
    // The reply-code rows stand on both sides of each limit: 399 and 600 are refused, 400 and 599
    // pass, for request and document ACLs alike. In the plug-to row the refused item is reported
    // before the missing SSL/TLS, although it is written after client-cert-match: a refusal arises
    // as the item is read, a check of the whole ACL comes later. In ldap-cache the zero max-groups
    // is reported ahead of the syntax error in the lock item that follows it.
    check("icap-server", kIcap,
          {
              {"", {}, 0},
              {"request-acl q { deny; replace-response 399 \"r\" \"t/x\" \"p\"; }", {"CFGR-500-E Reply-code must be 4xx or 5xx"}, 1},
              {"request-acl q { deny; replace-response 600 \"r\" \"t/x\" \"p\"; }", {"CFGR-500-E Reply-code must be 4xx or 5xx"}, 1},
              {"request-acl q { deny; replace-response 400 \"r\" \"t/x\" \"p\"; }", {}, 0},
              {"doc-acl q { deny; replace-response 599 \"r\" \"t/x\" \"p\"; }", {}, 0},
              {"doc-acl q { accept; replace-response 302 \"r\" \"t/x\" \"p\"; }", {"CFGR-500-E Reply-code must be 4xx or 5xx"}, 1},
              {"request-acl q { deny; sorvia-db-bypass { } }",
               {"CFGR-500-E Items DENY and SORVIA-DB-BYPASS are mutually exclusive",
                "CFGR-500-E Item SORVIA-DB-BYPASS requires SORVIA-DB-MATCH"}, 2},
              {"request-acl q { accept; sorvia-db-match { gambling }; sorvia-db-bypass { } replace-response 403 \"r\" \"t\" \"p\"; }",
               {"CFGR-500-E Items REPLACE-RESPONSE and SORVIA-DB-BYPASS are mutually exclusive"}, 1},
              {"session-acl t { deny; auth none; idle-timeout 10; }",
               {"CFGR-500-E DENY and AUTH are mutually exclusive", "CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive"}, 2},
              {"session-acl t { accept; client-cert-match subject x; plug-to [192.0.2.1]:80; }",
               {"CFGR-519-E Item 'plug-to' is not allowed in this section",
                "CFGR-500-E SSL/TLS required on connection in order to match client certificates"}, 2},
              {"service-acl w { deny; use-antivirus enable { av } interval 10; preview disable; user-match long; max-bytes 1000; flush client; }", {}, 0},
              {"service-acl w { accept; use-antivirus enable; }", {"CFGR-540-E Value must be present for 'use-antivirus.channel'"}, 1},
              {"service-acl w { accept; language; }", {"CFGR-540-E Value must be present for 'language.lang'"}, 1},
              {"doc-acl e { deny; html-filter h; force-doctype-ident; }",
               {"CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on"}, 1},
              {"doc-acl e { accept; deny-msg; virus-status { found }; }", {"CFGR-500-E Item DENY-MSG requires DENY"}, 1},
              {"ldap-cache { max-groups 0; lock none \"/x\"; }",
               {"CFGR-500-E MAX-GROUPS must be nonzero", "CFGR-511-E ';' expected"}, 2},
              {"preview 4096; source-address client;", {"CFGR-519-E Item 'source-address' is not allowed in this section"}, 1},
              {"client-conn { recv-timeout 5; }", {"CFGR-519-E Item 'recv-timeout' is not allowed in this section"}, 1},
          });
    read("icap-server", kIcap);
    // Enum items such as preview.mode and ldap-cache.lock.type are compared by their stored
    // number, so renumbering an enum fails here as well as changing a default.
    for (const auto &[path, v] : {std::pair{"preview.mode", 1u}, {"ldap-cache.max-user.val", 48u},
                                  {"ldap-cache.lock.type", 3u}, {"monitoring.uri.chars", 180u}})
        EXPECT_EQ(u(path), v) << path;
    EXPECT_STREQ(s("ldap-cache.file.path"), "/tmp/ldap-cache");
}

} // namespace
