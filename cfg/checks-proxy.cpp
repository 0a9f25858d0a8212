// Checks that the constraints of the proxy sections and their shared blocks name. Each
// takes the structure its constraint stands in (a section, an item slot or an element).
#include "cfg/checks.h"

#include "cfg/access.h"
#include "cfg/checks.h"
#include "cfg/readcfg.h"
#include "runtime/iputil.h"
#include "runtime/lists.h"
#include "runtime/log.h"

namespace {

uint64_t value(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_uint(f.on(s), s);
}

bool given(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_present(f.on(s), s);
}

cfg_list *list_at(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_list_value(f.on(s), s);
}

const ip_addr *addr_at(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_addr(f.on(s), s);
}

// The tag of an application: letters, digits, hyphens and dots only.
int bad_tag_charset(void *slot)
{
    cfg_field f("value");
    const char *tag = cfg_str(f.on(slot), slot);
    for (const char *p = tag; p && *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return 1;
    }
    return 0;
}

int ident_method_count(void *slot) { return getlistsize(list_at("order", slot)) > 3; }

// Patterns in ACL host sets are only warned about: the proxies match them, slowly.
int regexp_in(void *slot, const char *path, const char *what)
{
    if (listhaspattern(list_at(path, slot)))
        logmsg(0, "VELK-510-W %[]F Regexps not allowed in %s item", print_parser_pos, &cfg_parser.tokpos, what);
    return 0;
}

int regexp_in_acl_from(void *slot) { return regexp_in(slot, "addr", "FROM"); }
int regexp_in_acl_to(void *slot) { return regexp_in(slot, "destinations", "TO"); }

int source_address_af(void *slot)
{
    int wrong = 0;
    const ip_addr *a4 = addr_at("addr4", slot);
    const ip_addr *a6 = addr_at("addr6", slot);
    for (const ip_addr *a : {a4 && a4->type == IP_V6 ? a4 : nullptr, a6 && a6->type == IP_V4 ? a6 : nullptr}) {
        if (!a)
            continue;
        logmsg(0, "VELK-515-E %[]F Address %[n]i: invalid address family", print_parser_pos, &cfg_parser.tokpos, a);
        wrong = 1;
    }
    return wrong;
}

// The effective rates: an omitted limit is derived from the process counts.
int conn_rate_collision(void *tcpserver)
{
    bool rate = given("conn-rate", tcpserver);
    bool per_ip = given("conn-rate-per-ip", tcpserver);
    if (!rate && !per_ip)
        return 0;
    uint64_t total = rate ? value("conn-rate.value", tcpserver) : (value("max-children.value", tcpserver) + 5) / 6;
    uint64_t each = per_ip ? value("conn-rate-per-ip.value", tcpserver)
                           : (value("max-children-per-ip.value", tcpserver) + 2) / 3;
    return total != 0 && total < each;
}

int monitoring_short_data(void *slot) { return value("tail", slot) + 3 >= value("chars", slot); }

} // namespace

extern const cdf_check_def cdf_proxy_checks[] = {
    {"cdf_bad_tag_charset", bad_tag_charset},
    {"cdf_conn_rate_collision", conn_rate_collision},
    {"cdf_ident_method_count", ident_method_count},
    {"cdf_monitoring_short_data", monitoring_short_data},
    {"cdf_regexp_in_acl_from", regexp_in_acl_from},
    {"cdf_regexp_in_acl_to", regexp_in_acl_to},
    {"cdf_source_address_af", source_address_af},
    {nullptr, nullptr},
};
