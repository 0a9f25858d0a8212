// Checks of the system services: routes, mail, SSH servers, source addresses, DHCP,
// resolvers, the name server and the cluster monitor.
#include <cstring>
#include <strings.h>

#include "cfg/checks-util.h"
#include "runtime/log.h"

namespace {

using namespace chk;

int route_family_consistency(void *b)
{
    static const cfg_field dst("dest.dst"), gw("gw.gw"), dest_f("dest"), gw_f("gw");
    const ip_addr *d = addr(b, dst), *g = addr(b, gw);
    return has(b, dest_f) && has(b, gw_f) && d && g && d->type != g->type;
}

// One or two members, none 0, two different.
bool bad_version_list(const cfg_list *l)
{
    if (!l)
        return true;
    uint32_t v[3] = {0, 0, 0};
    int n = 0;
    each_member(l, [&](const cfg_list_member &m) {
        if (n < 3)
            v[n] = m.value.n.lo;
        ++n;
    });
    if (n < 1 || n > 2 || v[0] == 0)
        return true;
    return n == 2 && (v[1] == 0 || v[1] == v[0]);
}

int bad_ssh_proto(void *b)
{
    static const cfg_field f("list");
    return bad_version_list(list(b, f));
}

int bad_ip_version_list(void *b)
{
    static const cfg_field f("versions");
    return bad_version_list(list(b, f));
}

int no_relay_for_map(void *b)
{
    static const cfg_field relay("relayhost"), mode("transport-map.mode");
    return !has(b, relay) && (is(b, mode, "relay") || is(b, mode, "fallback"));
}

int source_address_af(void *b)
{
    static const cfg_field a4("addr4"), a6("addr6");
    int bad = 0;
    const ip_addr *v4 = addr(b, a4), *v6 = addr(b, a6);
    if (v4 && v4->type == IP_V6) {
        logmsg(0, "VELK-515-E %[]F Address %[n]i: invalid address family", print_parser_pos, here(), v4);
        bad = 1;
    }
    if (v6 && v6->type == IP_V4) {
        logmsg(0, "VELK-515-E %[]F Address %[n]i: invalid address family", print_parser_pos, here(), v6);
        bad = 1;
    }
    return bad;
}

} // namespace

extern const cdf_check_def cdf_service_checks[] = {
    {"cdf_route_family_consistency", route_family_consistency},
    {"cdf_bad_ssh_proto", bad_ssh_proto},
    {"cdf_bad_ip_version_list", bad_ip_version_list},
    {"cdf_no_relay_for_map", no_relay_for_map},
    {"cdf_source_address_af", source_address_af},
    {nullptr, nullptr},
};
