// Checks of the adaptive firewall, the content filters and the SSL parameters.
#include <cstring>
#include <utility>

#include "cfg/check-access.h"
#include "cfg/checks.h"
#include "runtime/log.h"
#include "runtime/proc.h"

using namespace cfgchk;

namespace {

const cfg_field f_ids_iface("ids-agent.iface"), f_iface_name("name"), f_adaptive("adaptive-firewall"),
    f_ids("adaptive-firewall.ids-agent");

int cdf_ids_agent_iface_duplicity_check(void *base)
{
    for (cfg_item *a = items(f_ids_iface, base); a; a = a->next) {
        const cfg_name_value *n = cfg_name(f_iface_name.on(a), a);
        if (!n || !n->name)
            continue;
        for (cfg_item *b = a->next; b; b = b->next) {
            const cfg_name_value *m = cfg_name(f_iface_name.on(b), b);
            if (!m || !m->name || strcmp(n->name, m->name) != 0)
                continue;
            static const char *const form = "CASE-520-E %[]F Section IDS-AGENT uses device %s multiple times";
            logmsg(0, form, print_parser_pos, &a->pos, n->name);
            logmsg(0, form, print_parser_pos, &b->pos, m->name);
            return 1;
        }
    }
    return 0;
}

int cdf_ids_agent_on_bridge(void *base)
{
    cfg_section *ids = section(f_ids, base);
    if (!ids || !ids->present)
        return 0;
    static const cfg_field iface("iface");
    for (cfg_item *i = items(iface, ids); i; i = i->next) {
        cfg_section *target = linked(f_iface_name, i);
        if (target && iface_type(target) == IFACE_BRIDGE)
            logmsg(0, "CZMR-555-W %[]F Using of IDS on bridge interface causes blocking of fragmented UDP packets",
                   print_parser_pos, &target->pos);
    }
    return 0;
}

int cdf_html_replace_ctl_list_len(void *base)
{
    static const cfg_field action("action"), controls("controls");
    enum { HTML_REPLACE_RADIUS = 8 };
    return num(action, base) == HTML_REPLACE_RADIUS && getlistsize(list(controls, base)) < 2;
}

int cdf_obsoleted_ssl_versions(void *base)
{
    static const cfg_field ver("ver");
    enum { SSLV3 = 0 };
    cfg_list *versions = list(ver, base);
    if (versions && intinlist(versions, SSLV3) == 0)
        logmsg(0, "OSSL-511-W %[]F Using of SSL protocols was deprecated by RFC 7568", print_parser_pos,
               where(static_cast<cfg_item *>(base)));
    return 0;
}

int cdf_distrusted(void *base)
{
    static const cfg_field auth_cert("auth-cert"), type("type"), distrusted("distrusted-certs");
    enum { VELKOR_DIST = 0 };
    if (has(distrusted, base))
        return 0;
    for (cfg_item *a = items(auth_cert, base); a; a = a->next)
        if (num(type, a) == VELKOR_DIST) {
            logmsg(0, "OSSL-516-W %[]F DISTRUSTED-CERTS should be specified when AUTH-CERT is VELKOR-DIST",
                   print_parser_pos, &cfg_parser.tokpos);
            break;
        }
    return 0;
}

int cdf_ssl_params_fake_cert_check(void *base)
{
    static const cfg_field params("ssl-params"), fake("fake-cert"), action("fake-cert.action"),
        faking("fake-cert.faking"), fail_ca("fail-ca");
    enum { PASS = 1 };
    int fail = 0;
    for (cfg_section *s = sections(params, base); s; s = s->next) {
        if (!has(fake, s) || num(action, s) != PASS)
            continue;
        cfg_section *target = linked(faking, s);
        if (!target || has(fail_ca, target))
            continue;
        logmsg(0, "HTTX-540-E %[]F FAIL-CA must be defined if FAKE-CERT with PASS is used (in SSL-PARAMS %[']s section)",
               print_parser_pos, &target->pos, s->name);
        fail = 1;
    }
    return fail;
}

// The value fails when a character lies outside the allowed ones; the empty value passes.
bool outside(const char *value, const char *allowed)
{
    return value && value[strspn(value, allowed)] != 0;
}

#define LETTERS_DIGITS "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

int cdf_bad_tag_charset(void *base)
{
    static const cfg_field value("value");
    return outside(str(value, base), LETTERS_DIGITS "-.");
}

int cdf_non_alphanumeric_name(void *base)
{
    static const cfg_field name("name");
    return outside(str(name, base), LETTERS_DIGITS "_");
}

int cdf_source_address_af(void *base)
{
    static const cfg_field addr4("addr4"), addr6("addr6");
    int fail = 0;
    for (auto [field, wrong] : {std::pair{&addr4, IP_V6}, std::pair{&addr6, IP_V4}}) {
        const ip_addr *a = addr(*field, base);
        if (a && a->type == wrong) {
            logmsg(0, "VELK-515-E %[]F Address %[n]i: invalid address family", print_parser_pos, &cfg_parser.tokpos,
                   a);
            fail = 1;
        }
    }
    return fail;
}

// SSL parameters towards mail servers that do not verify them.
int cdf_smtp_server_ssl_veri_check(void *base)
{
    static const cfg_field forwarders("smtp-forwarder"), ssl("server-ssl"), params("server-ssl.params"),
        verify("verify-peer");
    for (cfg_section *f = sections(forwarders, base); f; f = f->next) {
        cfg_section *p = has(ssl, f) ? linked(params, f) : nullptr;
        if (p && !has(verify, p))
            logmsg(0, "OSSL-510-W %[]F Unsafe SSL %[']s (without VERIFY-PEER) used on server side", print_parser_pos,
                   &f->pos, p->name);
    }
    return 0;
}


} // namespace

extern const cdf_check_def cdf_content_checks[] = {
    {"cdf_smtp_server_ssl_veri_check", cdf_smtp_server_ssl_veri_check},
    {"cdf_bad_tag_charset", cdf_bad_tag_charset},
    {"cdf_non_alphanumeric_name", cdf_non_alphanumeric_name},
    {"cdf_source_address_af", cdf_source_address_af},
    {"cdf_ids_agent_iface_duplicity_check", cdf_ids_agent_iface_duplicity_check},
    {"cdf_ids_agent_on_bridge", cdf_ids_agent_on_bridge},
    {"cdf_html_replace_ctl_list_len", cdf_html_replace_ctl_list_len},
    {"cdf_obsoleted_ssl_versions", cdf_obsoleted_ssl_versions},
    {"cdf_distrusted", cdf_distrusted},
    {"cdf_ssl_params_fake_cert_check", cdf_ssl_params_fake_cert_check},
    {nullptr, nullptr},
};
