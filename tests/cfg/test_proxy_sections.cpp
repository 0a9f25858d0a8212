// The DNS, FTP and H.323 proxies and the document ACL blocks, read by the interpreter.
#include <gtest/gtest.h>

#include "tests/cfg/proxy_fixture.h"

namespace {

// Runs the DNS, FTP, gatekeeper and H.323 proxy sections through the interpreter and checks the
// messages, error counts and default values. Tables of added text go to check() together with a
// base text that supplies what the section requires; where the rows bring their own listen-on, the
// base leaves it out. Other tests call read() and follow the record and instance it sets, so they
// must look at values before the next read(). The last test reads no configuration and inspects
// the schema itself.
class ProxySections : public ProxyTest {};

// Each section has its own set of requirements and its own order. The gatekeeper, for example,
// asks for UDPSERVER and the Yellow Pages file before the session ACL, while the H.323 proxy has
// only two demands.
TEST_F(ProxySections, EmptySectionsGiveTheirMessagesInOrder)
{
    static const struct {
        const char *section;
        Lines texts;
    } rows[] = {
        {"dns-proxy", {"Addresses to listen on must be specified", kSessionAcl, "At least one REQUEST-ACL must be specified"}},
        {"ftp-proxy", {"Addresses to listen on must be specified", kSessionAcl, "At least one COMMAND-ACL must be specified",
                       "At least one DOC-ACL must be specified"}},
        {"gk-proxy", {"Addresses to listen on must be specified", "Section UDPSERVER required",
                      "RAS Yellow Pages File name must be specified", kSessionAcl}},
        {"h323-proxy", {"Addresses to listen on must be specified", kSessionAcl}},
    };
    for (const auto &r : rows) {
        read(r.section, "");
        // The section name is streamed into both assertions, since all rows share these lines and
        // a failure would otherwise not tell which proxy it concerns.
        EXPECT_EQ(texts(), r.texts) << r.section;
        // Every message listed in this table counts as an error, so the size of the list serves as
        // the expected count. The cast avoids comparing a signed with an unsigned number.
        EXPECT_EQ(errors, static_cast<int>(r.texts.size())) << r.section;
    }
}

// The request ACL pairs its QUERY with a REPLY. Dropping the REPLY from an accepting ACL that
// passes queries on leads to the "must be consistent" error, as the resolve row below shows.
const std::string kDns = "listen-on { non-transparent [127.0.0.1]; }\nsession-acl s { accept; }\n"
                         "request-acl r { accept; query * forward ns1; reply * permit; }\n";

TEST_F(ProxySections, DnsRequestAcls)
{
    // An inconsistent set gives a warning that names the cause and then one error, so these rows
    // list two reports but count 1. Items are matched in order: after "query * deny" a later
    // "query { A } fake" can never apply and is called unreachable. Two CNAME records clash just
    // as a CNAME and an A record do. Of the two query-name patterns only the one without the final
    // dot is warned about. Type numbers end at 257, so 257 passes and 258 does not.
    check("dns-proxy", kDns,
          {
              {"", {}, 0},
              {"request-acl q { accept; query { A } fake; fake 60 CNAME www.example.org; fake 60 A [192.0.2.1]; }",
               {"CFGR-500-E Cannot mix CNAME and other RR types"}, 1},
              {"request-acl q { accept; query * fake; fake 60 CNAME a.example.org; fake 60 CNAME b.example.org; }",
               {"CFGR-500-E Cannot mix CNAME and other RR types"}, 1},
              {"request-acl q { accept; query { A } resolve ns1; }",
               {"DNSX-503-W No REPLY item found", "CFGR-500-E QUERY/NOTIFY and REPLY set must be consistent"}, 1},
              {"request-acl q { accept; query * deny; query { A } fake; }",
               {"DNSX-501-W QUERY unreachable", "CFGR-500-E QUERY/NOTIFY and REPLY set must be consistent"}, 1},
              {"request-acl q { accept; query * deny; fake 60 A [192.0.2.1]; }",
               {"DNSX-502-W FAKE incompatible to QUERY/NOTIFY set", "CFGR-500-E QUERY/NOTIFY and REPLY set must be consistent"}, 1},
              {"request-acl q { accept; query * deny Refused; reply * permit; }",
               {"DNSX-502-W REPLY incompatible to QUERY/NOTIFY set", "CFGR-500-E QUERY/NOTIFY and REPLY set must be consistent"}, 1},
              {"request-acl q { accept; notify resolve ns1; reply * permit; }",
               {"CFGR-500-E NOTIFY requests cannot be handled by RESOLVE or FAKE"}, 1},
              {"request-acl q { deny; query * deny; }", {"CFGR-500-E DENY and QUERY/NOTIFY are mutually exclusive"}, 1},
              {"request-acl q { accept; }", {"CFGR-500-E At least one QUERY/NOTIFY must be specified"}, 1},
              {"request-acl q { deny; session-acl { s }; }", {}, 0},
              {"request-acl q { accept; query-name /example$/; query-name /example\\.$/; query * fake; }",
               {"DNSX-520-W QUERY-NAME regexps must respect dot at the end of names when matching the list"}, 0},
              {"request-acl q { accept; query-name reverse { [192.0.2.0/24] }; query * fake; }", {}, 0},
              {"request-acl q { accept; query { CAA, 49, 257, NSEC3 } fake; request-type { NOTIFY } { ANY }; }", {}, 0},
              {"request-acl q { accept; query { 258 } fake; }",
               {"CFGR-542-E Value (258) is larger than maximum (257) of type 'dns-type' for 'query.types'"}, 1},
          });
}

// Faked records: a missing value is the reader's report alone.
TEST_F(ProxySections, DnsFakedRecords)
{
    // Three labels of 63 letters, three dots and a last label of 62 make 3 * 63 + 3 + 62 = 254
    // characters.
    std::string label63(63, 'a'), name254 = label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b');
    // The extra letter brings the last label to 63, still a valid length. The total of 255 is
    // therefore the only thing wrong with this name.
    std::string name255 = name254 + "c";
    // With its closing dot the text is 255 characters long, yet it is accepted, whereas 255
    // characters without such a dot are not. The final dot thus does not count towards the limit.
    std::string fake254 = "request-acl q { accept; query * fake; fake 60 NS \"" + name254 + ".\"; }";
    std::string fake255 = "request-acl q { accept; query * fake; fake 60 NS \"" + name255 + "\"; }";
    // Here the label is at fault and not the total: 63 letters and one more make 64, in a name of
    // only 68 characters.
    std::string fake64 = "request-acl q { accept; query * fake; fake 60 NS \"" + label63 + "a.org\"; }";
    // A wrong address family, an empty label, a forbidden character and the two length limits each
    // have their own message. The label message quotes the offending label, so "a..b" shows an
    // empty pair of quotes and the long one shows all 64 letters. The c_str() pointers stay valid
    // throughout the call because the strings are locals of this test.
    check("dns-proxy", kDns,
          {
              {"request-acl q { accept; query * fake; fake 60; }",
               {"CFGR-540-E Value must be present for 'fake.type'"}, 1},
              {"request-acl q { accept; query * fake; fake 60 CNAME; }",
               {"CFGR-540-E Value must be present for 'fake.name'"}, 1},
              {"request-acl q { accept; query * fake; fake 60 MX 10; }",
               {"CFGR-540-E Value must be present for 'fake.name'"}, 1},
              {"request-acl q { accept; query * fake; fake 60 MX 10 mail.example.org; fake 60 AAAA [2001:db8::1]; }", {}, 0},
              {"request-acl q { accept; query * fake; fake 60 A [2001:db8::1]; }",
               {"DNSX-513-E Address [2001:db8::1] invalid for RR A"}, 1},
              {"request-acl q { accept; query * fake; fake 60 NS \"a..b\"; }", {"DNSX-511-E Name label invalid ('')"}, 1},
              {"request-acl q { accept; query * fake; fake 60 PTR \".\"; }", {"DNSX-511-E Name label invalid ('')"}, 1},
              {"request-acl q { accept; query * fake; fake 60 NS \"a*b.org\"; }",
               {"DNSX-512-E Name contains invalid char ('*')"}, 1},
              {fake254.c_str(), {}, 0},
              {fake255.c_str(), {"DNSX-510-E Name too long"}, 1},
              {fake64.c_str(), {"DNSX-511-E Name label invalid ('" + label63 + "a')"}, 1},
          });
}

TEST_F(ProxySections, DnsSectionAndBlocks)
{
    // This base has no listen-on, because the rows below supply it. Its request ACL answers with
    // fake, which needs no REPLY item.
    const std::string acls = "session-acl s { accept; }\nrequest-acl r { accept; query * fake; }\n";
    check("dns-proxy", acls,
          {
              {"listen-on { non-transparent [0.0.0.0]; }", {"DNSI-500-C DNS proxy cannot bind address [0.0.0.0] : 53"}, 1},
              {"listen-on { non-transparent [0.0.0.0] port 5353; non-transparent [::]; transparent [0.0.0.0]; }", {}, 0},
              {"listen-on { non-transparent [0.0.0.0] port 0; }", {"CFGR-500-E Port number must be positive"}, 1},
              {"listen-on { non-transparent gw.example.org proto udp; }",
               {"CFGR-546-E Hostnames (value of 'non-transparent.addr') not allowed here"}, 1},
          });
    // One mistake can count twice: the host name in "from" is reported itself and again as a
    // failed list assignment. The reverse happens with the table sizes, where two zeros produce
    // the single message about requests. The buffer row tests the limit of 512 bytes, with 511
    // refused and 512 accepted. DNSSEC alone is fine because EDNS is on by default; it fails only
    // once EDNS is disabled.
    check("dns-proxy", kDns,
          {
              {"request-acl q { accept; from gw.example.org; query * fake; }",
               {"CFGR-546-E Hostnames (value of 'from.addr') not allowed here", "CFGR-564-E List assignment of 'from.addr' failed"}, 2},
              {"dnssec enable;", {}, 0},
              {"edns disable; dnssec enable;", {"CFGR-500-E EDNS must be enabled for DNSSEC"}, 1},
              {"requests-table-size 0; sockets-table-size 0;", {"CFGR-500-E Number of requests must not be zero"}, 1},
              {"client-conn { recv-bufsize 511; send-bufsize 512; }", {"CFGR-500-E Input buffer size must be at least 512B"}, 1},
              {"monitoring { query 63 tail 60; }", {"CFGR-500-E CHARS must be greater than TAIL plus 3"}, 1},
              {"stats-daily { top-qnames 5; top-users 5; }", {"CFGR-519-E Item 'top-users' is not allowed in this section"}, 1},
              {"source-address client;", {"CFGR-519-E Item 'source-address' is not allowed in this section"}, 1},
              {"admin x;", {"CFGR-518-E Word 'admin' is not a SECTION/ITEM name"}, 1},
          });
    read("dns-proxy", kDns);
    // These defaults must also satisfy the section's own checks. EDNS is on and DNSSEC off, which
    // agrees with the rule that DNSSEC needs EDNS, and the 4100-byte buffers lie well above the
    // minimum of 512.
    for (const auto &[path, v] : {std::pair{"phase.number", 20u}, {"idle-timeout.seconds", 120u},
                                  {"requests-table-size.number", 256u}, {"edns.support", 1u}, {"dnssec.support", 0u},
                                  {"cache.max-hosts.items", 2000u}, {"client-conn.recv-bufsize.bytes", 4100u},
                                  {"server-conn.send-bufsize.bytes", 4100u}, {"server-conn.send-timeout.seconds", 60u},
                                  {"monitoring.query.chars", 180u}, {"stats-weekly.top-qtypes.top", 10u}})
        EXPECT_EQ(u(path), v) << path;
}

// FTP requires a command ACL with a command item in it and, unlike DNS, an auth item in an
// accepting session ACL. No document root is asked for.
const std::string kFtp = "listen-on { non-transparent [127.0.0.1]; }\nsession-acl s { accept; auth none; }\n"
                         "command-acl c { accept; command * permit; }\ndoc-acl d { accept; }\n";

TEST_F(ProxySections, FtpAcls)
{
    // The denying session ACL gathers five errors, one for each item that makes no sense with DENY
    // plus one for the OOB mode itself, which shows that checking goes on after the first
    // conflict. The two conn-timeout rows fail for different reasons: client-ctrl does not take
    // the item at all, while server-data takes it but not a value of zero. The "direction" item
    // that the HTTP doc-acl refuses is valid here, and "size" is not. The content-type method in
    // the identification order earns only a warning.
    check("ftp-proxy", kFtp,
          {
              {"", {}, 0},
              {"session-acl t { accept; }", {"CFGR-500-E Authentication method must be set"}, 1},
              {"session-acl t { deny; auth oob o1 allowed; idle-timeout 5; source-address client; plug-to [192.0.2.1]:21; }",
               {"CFGR-500-E OOB authentication mode cannot be ALLOWED", "CFGR-500-E DENY and AUTH are mutually exclusive",
                "CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive",
                "CFGR-500-E DENY and SOURCE-ADDRESS are mutually exclusive",
                "CFGR-500-E DENY and PLUG-TO are mutually exclusive"}, 5},
              {"session-acl t { accept; auth passwd \"f\"; language CZ-ASCII; msgs { welcome \"hi\"; } hand-off [192.0.2.1]:21 \"USER\"; }", {}, 0},
              {"session-acl t { accept; auth none; user x; }", {"CFGR-519-E Item 'user' is not allowed in this section"}, 1},
              {"command-acl x { accept; }", {"CFGR-500-E Command configuration must be set"}, 1},
              {"command-acl x { deny; to non-transparent *; }", {"CFGR-519-E Item 'to' is not allowed in this section"}, 1},
              {"command-acl x { accept; session-acl { s }; command { RETR, STOR, CWD } permit size 1000000; feature * remove; }", {}, 0},
              {"doc-acl x { deny; html-filter h; antivirus { av1 }; accept-antivirus-status { skipped }; }",
               {"CFGR-500-E Filtration items (REPLACE, HTML-FILTER, FORCE-DOCTYPE-IDENT) are not allowed if DENY is on",
                "CFGR-500-E Item ANTIVIRUS not allowed if DENY is on",
                "CFGR-500-E Item ACCEPT-ANTIVIRUS-STATUS not allowed if DENY is on"}, 3},
              {"doc-acl x { accept; size lt 5; }", {"CFGR-519-E Item 'size' is not allowed in this section"}, 1},
              {"doc-acl x { accept; command-acl { c }; direction { upload }; mime-type { text/html }; filename { \"a\" }; }", {}, 0},
              {"doctype-identification { order { content-type, magic }; }", {"MIMX-503-W Unappropriate method 'content-type'"}, 0},
              {"client-ctrl { conn-timeout 5; }", {"CFGR-519-E Item 'conn-timeout' is not allowed in this section"}, 1},
              {"server-data { conn-timeout 0; }", {"CFGR-500-E Timeout must not be set to zero"}, 1},
              {"monitoring { file 63 tail 60; }", {"CFGR-500-E CHARS must be greater than TAIL plus 3"}, 1},
              {"data-transfer passive; data-transfer active { [192.0.2.1] };", {}, 0},
          });
    read("ftp-proxy", kFtp);
    // Control and data connections have separate defaults, 1536 against 16384 bytes, so a mix-up
    // of the two blocks would be noticed.
    for (const auto &[path, v] : {std::pair{"idle-timeout.seconds", 900u}, {"client-ctrl.recv-bufsize.bytes", 1536u},
                                  {"client-data.recv-bufsize.bytes", 16384u}, {"server-ctrl.send-bufsize.bytes", 1536u},
                                  {"init-cmdlimit.number", 10u}})
        EXPECT_EQ(u(path), v) << path;
    // The base text gives no port, so the 21 expected below is a default filled in for a list
    // element. Such an item has no single dotted path; its field is resolved from the element's
    // own record and then read from the element.
    cfg_item *el = cfg_items(cfg_resolve(record, "listen-on.non-transparent"), instance);
    ASSERT_TRUE(el);
    EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(el), "port"), el), 21u);
}

TEST_F(ProxySections, GatekeeperAndCallProxies)
{
    // No listen-on in the base, as every row brings one. Two wildcard addresses, one of them
    // transparent, give a single MMCG-590-C beside the port error. An accepting session ACL must
    // have both H323-ADDRESS and REGISTER, but a denying one needs neither. The monitoring block
    // is accepted with a warning and leaves the count at 0.
    check("gk-proxy",
          "udpserver { max-sessions 5; }\nmap-file \"yp\";\nsession-acl s { accept; register client; h323-address [127.0.0.1]:1720; }\n",
          {
              {"listen-on { non-transparent [0.0.0.0] port 0; transparent [0.0.0.0]; }",
               {"CFGR-500-E Port number must be positive", "MMCG-590-C GK proxy cannot bind address [0.0.0.0]"}, 2},
              {"listen-on { non-transparent [::]; non-transparent [127.0.0.1] proto tcp; }", {"CFGR-511-E ';' expected"}, 1},
              {"listen-on { non-transparent [127.0.0.1]; } monitoring { }",
               {"UDPS-590-W Monitoring is not functional in H.323 proxies in this version"}, 0},
              {"listen-on { non-transparent [127.0.0.1]; } session-acl t { accept; }",
               {"CFGR-500-E Item H323-ADDRESS required", "CFGR-500-E Item REGISTER required"}, 2},
              {"listen-on { non-transparent [127.0.0.1]; } session-acl t { deny; }", {}, 0},
              {"listen-on { non-transparent [127.0.0.1]; } tcpserver { }",
               {"CFGR-519-E Section 'tcpserver' is not allowed in this section"}, 1},
          });
    // The wildcard address that the gatekeeper refuses is accepted by this proxy and therefore
    // stands in the base. Two zero timeouts in one data-channel block give one error. The
    // source-address item is refused in the section itself but known in the session ACL, where it
    // merely conflicts with DENY.
    check("h323-proxy", "listen-on { non-transparent [0.0.0.0]; }\nsession-acl s { accept; ras; }\n",
          {
              {"", {}, 0},
              {"monitoring { }", {"UDPS-590-W Monitoring is not functional in H.323 proxies in this version"}, 0},
              {"data-channel { conn-timeout 0; close-timeout 0; }", {"CFGR-500-E Timeout must not be set to zero"}, 1},
              {"source-address client;", {"CFGR-519-E Item 'source-address' is not allowed in this section"}, 1},
              {"session-acl t { deny; idle-timeout 5; source-address client; }",
               {"CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive",
                "CFGR-500-E DENY and SOURCE-ADDRESS are mutually exclusive"}, 2},
          });
    read("gk-proxy", "");
    cfg_section *acl = nullptr;
    // The text lacks most of what the section requires, which does not matter here: the ACL is
    // still stored, and neither reports nor errors are examined.
    read("gk-proxy", "session-acl t { deny; }");
    acl = cfg_sections(cfg_resolve(record, "session-acl"), instance);
    ASSERT_TRUE(acl);
    // The idle timeout is present with its default of 120 even in a denying ACL whose text never
    // mentions it.
    EXPECT_EQ(cfg_uint(cfg_resolve(cfg_record_of(acl), "idle-timeout.seconds"), acl), 120u);
    // Defaults are filled in although the section is incomplete, so the value below can be read
    // without a valid base text.
    read("h323-proxy", "");
    EXPECT_EQ(u("max-channel-ports.limit"), 16u);
}

// The document items that only other proxies take, through their FTP copy's prototype.
TEST_F(ProxySections, DocumentAclBlocks)
{
    const cdf_node *acl3 = find_cdf(&cdf_proto_root, "acl-3");
    // Fatal, because all member lookups below start from this node.
    ASSERT_TRUE(acl3);
    // The block keeps every member of the generic ACL; its carriers refuse what they do not take.
    for (const char *m : {"to", "doctype-ident-order"}) {
        const cdf_node *member = find_cdf(const_cast<cdf_node *>(acl3), m);
        ASSERT_TRUE(member) << m;
        // Being present is not enough for these two: an excluded member would still be found by
        // name, so the flag is tested as well.
        EXPECT_FALSE(member->flags & CDF_EXCLUDED) << m;
    }
    // Only presence is checked for this group. Whether a proxy accepts a member is a separate
    // matter: "size" is found here although the doc-acl row in FtpAcls refuses it.
    for (const char *m : {"direction", "size", "content-type", "mime-type", "virus-status", "modify-header",
                          "force-doctype-ident", "replace", "html-filter"})
        EXPECT_TRUE(find_cdf(const_cast<cdf_node *>(acl3), m)) << m;
    // The FTP proxy links its ACLs by name in two directions, documents to commands and commands
    // to sessions. Both paths must lead to the item itself, which the keyword confirms.
    EXPECT_STREQ(rec("system.ftp-proxy.doc-acl.command-acl")->keyword, "command-acl");
    EXPECT_STREQ(rec("system.ftp-proxy.command-acl.session-acl")->keyword, "session-acl");
    // Pins the number behind a command name that the FtpAcls rows use in a list.
    EXPECT_EQ(enum_value(find_cdf(&cdf_enum_root, "ftp-cmd"), "CWD"), 13);
}

} // namespace
