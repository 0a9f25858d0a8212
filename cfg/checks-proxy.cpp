// Checks that the constraints of the proxy sections and their shared blocks name. Each
// takes the structure its constraint stands in (a section, an item slot or an element).
#include "cfg/checks-util.h"

#include "cfg/access.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "runtime/docheader.h"
#include "runtime/iputil.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/mailcheck.h"
#include "runtime/pool.h"
#include "runtime/resolver.h"
#include "runtime/zevprintf.h"

namespace {

using namespace chk;

// A path written where it is used: one field per text, so that it is resolved once per
// record and not at every call. Kept to this file: nothing of it is shared by symbol.
template <size_t N>
struct path_text {
    // The array includes the terminating zero, because N counts it for a string literal, so text
    // can be used directly as a C string. The member has to stay public: only a type with public
    // members can serve as a template parameter.
    char text[N];
    constexpr path_text(const char (&s)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};
// Each distinct text gives its own instantiation and so its own static cfg_field, built on the
// first call. The reference and the text behind it last until the program ends, so callers may
// keep the address, as the field tables further down do.
template <path_text P>
const cfg_field &field()
{
    static const cfg_field f(P.text);
    return f;
}





// The effective rates: an omitted limit is derived from the process counts.
int conn_rate_collision(void *tcpserver)
{
    // A section that sets neither rate is not judged, even if the rates derived from its process
    // counts would clash. Once one of them is given, the other is filled in from the counts and
    // compared with it.
    bool rate = has(tcpserver, field<"conn-rate">());
    bool per_ip = has(tcpserver, field<"conn-rate-per-ip">());
    if (!rate && !per_ip)
        return 0;
    // Adding 5 before dividing by 6, and 2 before dividing by 3, rounds up, so a count above zero
    // never derives a rate of zero. With max-children 20 the total becomes 25 / 6 = 4, and an
    // explicit per-address rate of 5 then collides.
    uint64_t total = rate ? num(tcpserver, field<"conn-rate.value">()) : (num(tcpserver, field<"max-children.value">()) + 5) / 6;
    uint64_t each = per_ip ? num(tcpserver, field<"conn-rate-per-ip.value">())
                           : (num(tcpserver, field<"max-children-per-ip.value">()) + 2) / 3;
    // A total of 0 is exempt from the comparison, otherwise it would collide with every
    // per-address rate above zero. Equal rates pass.
    return total != 0 && total < each;
}


// The type is tested first because v4 holds the address only for IP_V4. Zero reads the same in
// either byte order, so no conversion is needed. An IPv6 wildcard does not count here.
bool is_ipv4_any(const ip_addr *a) { return a && a->type == IP_V4 && a->v4.addr == 0; }

int dns_default_socket(void *el) { return is_ipv4_any(addr(el, field<"addr">())) && num(el, field<"port">()) == 53; }

int gk_any_address(void *el) { return is_ipv4_any(addr(el, field<"addr">())); }

// These are the standard DNS record type numbers, compared directly with the configured "type"
// value, so they must not be renumbered.
enum { DNS_FAKE_A = 1, DNS_FAKE_NS = 2, DNS_FAKE_CNAME = 5, DNS_FAKE_PTR = 12, DNS_FAKE_MX = 15, DNS_FAKE_AAAA = 28 };
// The range tests below treat anything above QACT_FAKE as invalid. An action added to the list
// needs those bounds moved as well, or it ends in a panic.
enum { QACT_ABORT = 0, QACT_DENY = 1, QACT_RESOLVE = 2, QACT_FORWARD = 3, QACT_FAKE = 4 };

// A CNAME must be the only fake of its ACL. The count covers every fake, so two CNAMEs are refused
// just like a CNAME next to an A record, while several fakes without a CNAME pass.
int dns_cname_and_other(void *acl)
{
    int fakes = 0, cnames = 0;
    for (cfg_item *f = items(acl, field<"fake">()); f; f = f->next) {
        ++fakes;
        if (num(f, field<"type">()) == DNS_FAKE_CNAME)
            ++cnames;
    }
    return cnames > 0 && fakes > 1;
}

// Elements after one that takes every type can never match.
int report_unreachable(cfg_item *first, const char *what, int *state)
{
    // Returns 1 if some element was reported. When state is given, the same walk also sums up what
    // the actions of the elements do, in the numbering described at dns_op_incompatibility; REPLY
    // lists pass a null pointer and skip that part.
    int found = 0;
    bool passed_any = false;
    for (cfg_item *el = first; el; el = el->next) {
        // The test comes before this element's own types are looked at, so the catch-all element
        // itself is not reported, only those after it. With the lists A, any, MX, only the third
        // gets a message.
        if (passed_any) {
            logmsg(0, "DNSX-501-W %[]F %[]s unreachable", print_parser_pos, &el->pos, what);
            found = 1;
        }
        // The state only rises: a fake lifts 0 to 1 but leaves 2 alone, and resolve or forward
        // sets 2 whatever came before. The order of the elements therefore does not affect the
        // result, and unreachable elements are counted too.
        if (state) {
            uint64_t op = num(el, field<"op">());
            if (op > QACT_FAKE)
                ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "QUERY-action", (int)op);
            if (op == QACT_FAKE && *state == 0)
                *state = 1;
            else if (op == QACT_RESOLVE || op == QACT_FORWARD)
                *state = 2;
        }
        if (listtype(list(el, field<"types">())) == any_list)
            passed_any = true;
    }
    return found;
}

// State: 0 nothing resolves or fakes, 1 something fakes, 2 something resolves or
// forwards, 3 only NOTIFY resolves or forwards.
int dns_op_incompatibility(void *acl)
{
    // The steps depend on order. The QUERY walk must fill in state first, then NOTIFY may turn a 0
    // or 1 into 3, and only then can the REPLY and FAKE tests read the final value.
    int state = 0;
    int found = report_unreachable(items(acl, field<"query">()), "QUERY", &state);
    cfg_item *replies = items(acl, field<"reply">());
    bool notify_resolves = false;
    if (has(acl, field<"notify">())) {
        uint64_t op = num(acl, field<"notify.op">());
        if (op > QACT_FAKE)
            ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "NOTIFY-action", (int)op);
        notify_resolves = op == QACT_RESOLVE || op == QACT_FORWARD;
    }
    // A resolving NOTIFY justifies REPLY items even when no QUERY resolves, so the incompatibility
    // message is confined to the other branch. State 2 is kept, since it carries the stronger
    // demand tested next.
    if (notify_resolves) {
        if (state < 2)
            state = 3;
    } else if (state < 2 && replies) {
        logmsg(0, "DNSX-502-W %[]F %[]s incompatible to QUERY/NOTIFY set", print_parser_pos, &cfg_parser.tokpos, "REPLY");
        found = 1;
    }
    // Only a resolving or forwarding QUERY makes a REPLY item necessary. State 3 asks for none, so
    // an ACL whose NOTIFY alone resolves may have REPLY items or leave them out.
    if (state == 2 && !replies) {
        logmsg(0, "DNSX-503-W %[]F No REPLY item found", print_parser_pos, &cfg_parser.tokpos);
        found = 1;
    }
    // Using |= keeps a finding made earlier; the call stands on its own so that the REPLY list is
    // walked whatever was found before.
    found |= report_unreachable(replies, "REPLY", nullptr);
    if (state == 0 && items(acl, field<"fake">())) {
        logmsg(0, "DNSX-502-W %[]F %[]s incompatible to QUERY/NOTIFY set", print_parser_pos, &cfg_parser.tokpos, "FAKE");
        found = 1;
    }
    return found;
}

// A regular expression ending in "$" after anything but "." or "?" cannot match the
// names the proxy tests, which always carry their final dot.
bool misses_final_dot(const cfg_list *list)
{
    // A null list has no members and gives false. The walk stops at the first offending pattern,
    // since the caller issues one warning for the whole list.
    for (const cfg_list_member *m = list ? list->head : nullptr; m; m = m->next) {
        // The flags say which form the member's value has, so they are tested before value.sub or
        // value.re is read. Nested lists are searched to any depth.
        if (m->mflags & MEMBER_SUBLIST) {
            if (misses_final_dot(m->value.sub))
                return true;
            continue;
        }
        // Ranges, plain case-insensitive texts and members without a pattern have no regular
        // expression to judge and are passed over.
        if (m->mflags & MEMBER_RANGE || m->value.re.option == RE_PLAIN_ICASE || !m->value.re.pattern)
            continue;
        const char *p = m->value.re.pattern;
        size_t n = strlen(p);
        // Needing two characters keeps p[n - 2] inside the string, so a lone "$" is not reported.
        // "example$" is reported, while "example\.$" and "example\.?$" pass because the character
        // before "$" is "." or "?".
        if (n >= 2 && p[n - 1] == '$' && p[n - 2] != '.' && p[n - 2] != '?')
            return true;
    }
    return false;
}

// Only a warning: the result is 0 whatever was found, so the configuration is not refused for it.
// Names of another type than NAME_FORWARD are not examined.
int query_name_ending(void *el)
{
    enum { NAME_FORWARD = 0 };
    if (num(el, field<"type">()) == NAME_FORWARD && misses_final_dot(list(el, field<"names">())))
        logmsg(0, "DNSX-520-W %[]F QUERY-NAME regexps must respect dot at the end of names when matching the list",
               print_parser_pos, &cfg_parser.tokpos);
    return 0;
}

// The explicit ranges keep the answer independent of the locale, unlike isalnum. Underscore and
// slash are accepted besides letters, digits and the hyphen.
bool label_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '/';
}

// Reports the first fault and returns 1, or returns 0 for a usable name. The total length is
// checked before the labels, so an overlong name gets just that message.
int faked_name_invalid(const char *name)
{
    size_t n = strlen(name);
    // One final dot is left out of the length, so the same name written with and without it is
    // judged alike: "a.b." and "a.b" both count 3.
    if ((n && name[n - 1] == '.' ? n - 1 : n) > 254) {
        logmsg(0, "DNSX-510-E %[]F Name too long", print_parser_pos, &cfg_parser.tokpos);
        return 1;
    }
    // With a dot guaranteed at the end, every label is closed by one and the loop needs no special
    // case for the last. Each round steps past a label and its dot, and stops at the terminating
    // zero.
    std::string dotted = name;
    if (dotted.empty() || dotted.back() != '.')
        dotted += '.';
    for (const char *p = dotted.c_str(); *p;) {
        int run = 0;
        while (label_char(p[run]))
            ++run;
        // A run of zero covers an empty label as well as one that starts with a bad character:
        // "a..b" fails here at its second label, and so does "a.!b". At most 63 characters are
        // allowed, the DNS limit for a label.
        if (run == 0 || run > 63) {
            logmsg(0, "DNSX-511-E %[]F Name label invalid (%['.*]s)", print_parser_pos, &cfg_parser.tokpos, run, p);
            return 1;
        }
        // Reached only after at least one good character, so p[run] is the one that ended the run.
        // In "a b" the run is 1 and the blank is reported.
        if (p[run] != '.') {
            logmsg(0, "DNSX-512-E %[]F Name contains invalid char (%[']c)", print_parser_pos, &cfg_parser.tokpos,
                   p[run]);
            return 1;
        }
        p += run + 1;
    }
    return 0;
}

// A value the reader already reported missing (type, name or address) leaves nothing
// to check.
int faked_rr_invalid(void *el)
{
    // Address records are checked for the family that fits their type, name records for their
    // syntax. Any type number not listed is an internal error and panics rather than being
    // reported to the user.
    uint64_t type = num(el, field<"type">());
    switch (type) {
    case 0:
        return 0;
    case DNS_FAKE_A:
    case DNS_FAKE_AAAA: {
        const ip_addr *a = addr(el, field<"addr">());
        if (!a || a->type == IP_NONE)
            return 0;
        bool v4 = type == DNS_FAKE_A;
        if (a->type == (v4 ? IP_V4 : IP_V6))
            return 0;
        logmsg(0, "DNSX-513-E %[]F Address %[n]i invalid for RR %s", print_parser_pos, &cfg_parser.tokpos, a,
               v4 ? "A" : "AAAA");
        return 1;
    }
    case DNS_FAKE_NS:
    case DNS_FAKE_CNAME:
    case DNS_FAKE_PTR:
    case DNS_FAKE_MX: {
        const char *name = str(el, field<"name">());
        return name ? faked_name_invalid(name) : 0;
    }
    default:
        ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "faked RR type", (int)type);
    }
    return 0;
}

// Content-Type cannot be relied on for FTP transfers: only warned about.
int ftp_ident_method_types(void *slot)
{
    enum { METHOD_CONTENT_TYPE = 1 };
    // As it is used in these checks, intinlist returns 0 when the value is in the list, so == 0
    // reads as "contains".
    if (intinlist(list(slot, field<"order">()), METHOD_CONTENT_TYPE) == 0)
        logmsg(0, "MIMX-503-W %[]F Unappropriate method %[']s", print_parser_pos, &cfg_parser.tokpos, "content-type");
    return 0;
}


int http_blacklist_db(void *proxy)
{
    // One database at the proxy serves all its ACLs, so its presence settles the check at once.
    // Without it, each request or document ACL with a blacklist item gets its own message at its
    // own position.
    if (has(proxy, field<"blacklist-db">()))
        return 0;
    int found = 0;
    for (const cfg_field *phase : {&field<"request-acl">(), &field<"doc-acl">()})
        for (cfg_section *acl = sections(proxy, *phase); acl; acl = acl->next)
            if (items(acl, field<"blacklist">())) {
                logmsg(0, "HTTX-800-C %[]F HTTP-PROXY.BLACKLIST-DB required", print_parser_pos, &acl->pos);
                found = 1;
            }
    return found;
}

// A captured CONNECT request cannot be served for sessions whose TLS start was not
// understood.
int http_sni_result_check(void *acl)
{
    enum { SNI_SKYPE = 3, SNI_UNKNOWN_PROTOCOL = 4 };
    // The conflict needs both items, so an ACL with only one of them is left alone. The two
    // results are tested separately, and a list naming both gets two warnings. The result stays 0.
    if (!has(acl, field<"sni-result">()) || !has(acl, field<"capture-connect">()))
        return 0;
    const cfg_list *results = list(acl, field<"sni-result.result">());
    const cfg_position *at = &static_cast<cfg_section *>(acl)->pos;
    if (intinlist(results, SNI_UNKNOWN_PROTOCOL) == 0)
        logmsg(0, "HTTX-816-W %[]F CAPTURED-CONNECT request will fail when SNI-RESULT is UNKNOWN-PROTOCOL",
               print_parser_pos, at);
    if (intinlist(results, SNI_SKYPE) == 0)
        logmsg(0, "HTTX-817-W %[]F CAPTURED-CONNECT request will fail when SNI-RESULT is SKYPE", print_parser_pos, at);
    return 0;
}



// TLS parameters towards a server that do not verify it: a warning at the section
// that uses them.
void warn_unverified_server_ssl(cfg_section *user)
{
    // The item is tested before its "params" argument is read. If the reference leads to no
    // section there is nothing to judge and no warning is given.
    cfg_section *params = has(user, field<"server-ssl">()) ? target(name(user, field<"server-ssl.params">())) : nullptr;
    if (!params || has(params, field<"verify-peer">()))
        return;
    logmsg(0, "OSSL-510-W %[]F Unsafe SSL %[']s (without VERIFY-PEER) used on server side", print_parser_pos,
           &user->pos, params->name);
}

// The server-side TLS of the sections of a proxy kind, in every instance of it.
void warn_unverified_in(void *system, const cfg_field &proxies, std::initializer_list<const cfg_field *> kinds)
{
    // Takes field addresses because an initializer_list cannot hold references; they stay valid
    // since field() returns statics. The walk visits each proxy, then each kind of section in the
    // order listed.
    for (cfg_section *p = sections(system, proxies); p; p = p->next)
        for (const cfg_field *kind : kinds)
            for (cfg_section *s = sections(p, *kind); s; s = s->next)
                warn_unverified_server_ssl(s);
}

int tcp_server_ssl_veri_check(void *system)
{
    warn_unverified_in(system, field<"tcp-proxy">(), {&field<"session-acl">()});
    return 0;
}

int http_server_ssl_veri_check(void *system)
{
    warn_unverified_in(system, field<"http-proxy">(), {&field<"session-acl">(), &field<"request-acl">()});
    return 0;
}

int pop3_server_ssl_veri_check(void *system)
{
    warn_unverified_in(system, field<"pop3-proxy">(), {&field<"command-acl">()});
    return 0;
}

int imap4_server_ssl_veri_check(void *system)
{
    warn_unverified_in(system, field<"imap4-proxy">(), {&field<"command-acl">()});
    return 0;
}

int smtp_server_ssl_veri_check(void *system)
{
    // Forwarders carry the server TLS item themselves, so they are handed over directly instead of
    // through the ACLs of a proxy.
    for (cfg_section *f = sections(system, field<"smtp-forwarder">()); f; f = f->next)
        warn_unverified_server_ssl(f);
    return 0;
}

// Ports below 1024 need the superuser, which an FTP proxy under another user is not.
int ftp_data_port(void *system)
{
    for (cfg_section *p = sections(system, field<"ftp-proxy">()); p; p = p->next) {
        // Without an app-user, or with "root", the proxy is passed over. For other users each ACL
        // with a low port gets a warning: 1023 is reported, 1024 is not.
        const char *user = has(p, field<"app-user">()) ? str(p, field<"app-user.name">()) : nullptr;
        if (!user || !strcmp(user, "root"))
            continue;
        for (cfg_section *acl = sections(p, field<"session-acl">()); acl; acl = acl->next)
            if (has(acl, field<"data-port">()) && num(acl, field<"data-port.port">()) < 1024)
                logmsg(0, "CZMR-573-W %[]F ACL %[']s uses reserved data port %d under unprivileged user %[']s",
                       print_parser_pos, &acl->pos, acl->name, (int)num(acl, field<"data-port.port">()), user);
    }
    return 0;
}

bool needs_mime_db(const cfg_name_value *ref)
{
    // A missing reference, or one without a target, counts as needing no database. One test with
    // the flag set is enough to stop the search.
    cfg_section *dm = ref ? ref->target : nullptr;
    for (cfg_item *t = dm ? items(dm, field<"test">()) : nullptr; t; t = t->next)
        if (num(t, field<"match-data-mime">()))
            return true;
    return false;
}

// The first ACL of a proxy that filters with such rules stands for the proxy.
int proxy_data_mime_db(void *system)
{
    // Each row describes one proxy kind: the proxy section, its database item, the ACL to walk,
    // the filter rules for both directions and the message. Another proxy kind with the same rule
    // needs only a new row, whose message must take the same position argument.
    static const struct {
        cfg_field proxy, db, acl, client, server;
        const char *form;
    } uses[] = {
        {cfg_field("http-proxy"), cfg_field("connect-data-mime-db"), cfg_field("request-acl"),
         cfg_field("connect-data-filter-client.rules"), cfg_field("connect-data-filter-server.rules"),
         "HTTX-801-C %[]F CONNECT-DATA-MIME-DB required by DATA-MATCH containing test with MATCH-DATA-MIME set"},
        {cfg_field("tcp-proxy"), cfg_field("data-mime-db"), cfg_field("session-acl"),
         cfg_field("data-filter-client.rules"), cfg_field("data-filter-server.rules"),
         "TCPX-801-C %[]F DATA-MIME-DB required by DATA-MATCH containing test with MATCH-DATA-MIME set"},
    };
    int found = 0;
    for (const auto &u : uses)
        for (cfg_section *p = sections(system, u.proxy); p; p = p->next) {
            if (has(p, u.db))
                continue;
            for (cfg_section *acl = sections(p, u.acl); acl; acl = acl->next)
                if (needs_mime_db(name(acl, u.client)) || needs_mime_db(name(acl, u.server))) {
                    logmsg(0, u.form, print_parser_pos, &p->pos);
                    found = 1;
                    break;
                }
        }
    return found;
}

// Whether the TLS parameters fake the server's certificate; parameters whose schema
// has no fake-cert member yet cannot be judged (-1).
int fakes_certificate(const cfg_section *params)
{
    // Null parameters also give -1, which lets callers pass on the result of a failed lookup.
    // Callers must compare with 1 or test for < 0, because -1 would count as true.
    const cdf_node *rec = params ? cfg_record_of(params) : nullptr;
    if (!rec || !find_cdf(const_cast<cdf_node *>(rec), "fake-cert"))
        return -1;
    return has(params, field<"fake-cert">()) ? 1 : 0;
}

// The TLS parameters an item of the ACL names (its "params" argument).
cfg_section *ssl_target(const cfg_field &item, const cfg_field &params, const cfg_section *acl)
{
    // The item's presence is tested before its argument is read. Null means that the item is
    // absent or that its reference has no target.
    const cfg_name_value *ref = has(acl, item) ? name(acl, params) : nullptr;
    return ref ? ref->target : nullptr;
}

cfg_section *client_ssl(const cfg_section *acl)
{
    return ssl_target(field<"client-ssl">(), field<"client-ssl.params">(), acl);
}

cfg_section *server_ssl(const cfg_section *acl)
{
    return ssl_target(field<"server-ssl">(), field<"server-ssl.params">(), acl);
}

// For a session ACL the client side decides. If it fakes certificates, server TLS must be present
// and must not itself fake; if it does not, neither server TLS nor server-cert-match may appear.
// An ACL whose client parameters cannot be judged is skipped.
int http_ssl_fake_cert_check(void *system)
{
    int found = 0;
    auto report = [&](const char *form, const cfg_section *acl) {
        logmsg(0, form, print_parser_pos, &acl->pos);
        found = 1;
    };
    for (cfg_section *p = sections(system, field<"http-proxy">()); p; p = p->next) {
        for (cfg_section *acl = sections(p, field<"session-acl">()); acl; acl = acl->next) {
            int fakes = fakes_certificate(client_ssl(acl));
            if (fakes < 0)
                continue;
            // Presence of the item, not of its target, is what counts, so a server-ssl whose
            // parameters cannot be found still satisfies the second rule and still breaks the
            // third.
            bool server = has(acl, field<"server-ssl">());
            if (fakes && server && fakes_certificate(server_ssl(acl)) == 1)
                report("HTTX-810-C %[]F Cannot use FAKE-CERT on server SSL", acl);
            else if (fakes && !server)
                report("HTTX-811-C %[]F Server SSL must be defined when FAKE-CERT used", acl);
            else if (!fakes && (server || items(acl, field<"server-cert-match">())))
                report("HTTX-812-C %[]F Cannot define server SSL when FAKE-CERT not used", acl);
        }
        // Request ACLs are tested on their server side alone; here an unjudged -1 simply fails the
        // comparison with 1.
        for (cfg_section *acl = sections(p, field<"request-acl">()); acl; acl = acl->next)
            if (fakes_certificate(server_ssl(acl)) == 1)
                report("HTTX-810-C %[]F Cannot use FAKE-CERT on server SSL", acl);
    }
    return found;
}

} // namespace

// The number is written first, so the code can be told from the text whatever name follows. The
// result is that of zevsnprintf.
int dns_rcode_text(char *buf, int size, int rcode)
{
    return zevsnprintf(buf, size, "%d=%s", rcode, dnsrc2str(rcode));
}

// The functions above have internal linkage and are reached from elsewhere through this table.
// "extern" is needed because a const object at namespace scope would otherwise be internal too.
// The null row marks the end and must stay last.
extern const cdf_check_def cdf_proxy_checks[] = {
    {"cdf_conn_rate_collision", conn_rate_collision},
    {"cdf_dns_cname_and_other", dns_cname_and_other},
    {"cdf_dns_default_socket", dns_default_socket},
    {"cdf_dns_op_incompatibility", dns_op_incompatibility},
    {"cdf_faked_rr_invalid", faked_rr_invalid},
    {"cdf_ftp_ident_method_types", ftp_ident_method_types},
    {"cdf_ftp_data_port", ftp_data_port},
    {"cdf_gk_any_address", gk_any_address},
    {"cdf_http_blacklist_db", http_blacklist_db},
    {"cdf_http_server_ssl_veri_check", http_server_ssl_veri_check},
    {"cdf_http_ssl_fake_cert_check", http_ssl_fake_cert_check},
    {"cdf_http_sni_result_check", http_sni_result_check},
    {"cdf_imap4_server_ssl_veri_check", imap4_server_ssl_veri_check},
    {"cdf_pop3_server_ssl_veri_check", pop3_server_ssl_veri_check},
    {"cdf_proxy_data_mime_db", proxy_data_mime_db},
    {"cdf_query_name_ending", query_name_ending},
    {"cdf_smtp_server_ssl_veri_check", smtp_server_ssl_veri_check},
    {"cdf_tcp_server_ssl_veri_check", tcp_server_ssl_veri_check},
    {nullptr, nullptr},
};
