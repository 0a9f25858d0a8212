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
    {"cdf_conn_rate_collision", conn_rate_collision},
    {"cdf_ident_method_count", ident_method_count},
    {"cdf_monitoring_short_data", monitoring_short_data},
    {"cdf_regexp_in_acl_from", regexp_in_acl_from},
    {"cdf_regexp_in_acl_to", regexp_in_acl_to},
    {nullptr, nullptr},
};
