// Checks of the system services: routes, mail, SSH servers, source addresses, DHCP,
// resolvers, the name server and the cluster monitor.
#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <strings.h>

#include "cfg/checks-util.h"
#include "cfg/system.h"
#include "runtime/iputil.h"
#include "runtime/log.h"

namespace {

using namespace chk;

// Reports a route whose destination and gateway are of different families, such as an IPv6
// destination through an IPv4 gateway. Both items must be present with an address; otherwise the
// answer is 0.
int route_family_consistency(void *b)
{
    static const cfg_field dst("dest.dst"), gw("gw.gw"), dest_f("dest"), gw_f("gw");
    const ip_addr *d = addr(b, dst), *g = addr(b, gw);
    return has(b, dest_f) && has(b, gw_f) && d && g && d->type != g->type;
}

// One or two members, none 0, two different.
bool bad_version_list(const cfg_list *l)
{
    // True means a bad list, so a missing one is bad as well.
    if (!l)
        return true;
    // Members beyond the third are counted but not stored, which keeps the writes inside v. Only
    // the low bound of each member is read.
    uint32_t v[3] = {0, 0, 0};
    int n = 0;
    each_member(l, [&](const cfg_list_member &m) {
        if (n < 3)
            v[n] = m.value.n.lo;
        ++n;
    });
    // The list "2,1" passes; "2,2" fails as a repeat, "0" for its zero, and any three members for
    // their count.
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

// The transport map modes "relay" and "fallback" need a relayhost; with one present, or with any
// other mode, nothing is reported.
int no_relay_for_map(void *b)
{
    static const cfg_field relay("relayhost"), mode("transport-map.mode");
    return !has(b, relay) && (is(b, mode, "relay") || is(b, mode, "fallback"));
}

// Each field is refused only if it holds an address of the opposite family, so an absent one
// passes. Both are tested before returning, so one run shows both mistakes.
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


// A check that reports and counts its findings itself.
void counted(const char *form, const cfg_position *at, const char *what = nullptr)
{
    // Since the error is counted here, checks that report through this function return 0 even when
    // they found something. Returning 1 as well would signal the same finding twice.
    ++cfg_errors;
    if (what)
        logmsg(0, form, print_parser_pos, at, what);
    else
        logmsg(0, form, print_parser_pos, at);
}

// Shared by several DHCP checks, hence not local statics as in most functions here.
const cfg_field f_subnet("subnet"), f_failover("failover"), f_range("range"), f_disable_failover("disable-failover");

int conflicting_dhcp_failover(void *b)
{
    if (!has(b, f_failover))
        return 0;
    // With failover requested, each subnet needs at least one range unless it opts out with
    // disable-failover. Every offending subnet is reported at its own position.
    for (cfg_section *net = sections(b, f_subnet); net; net = net->next)
        if (!has(net, f_disable_failover) && !items(net, f_range))
            counted("DHCP-540-E %[]F Subnet must have RANGEs if FAILOVER requested", &net->pos);
    return 0;
}

// IPv4 as a 32-bit number in host order, IPv6 as 16 bytes from the most significant.
int compare_bounds(const ip_addr *a, const ip_addr *b)
{
    if (a->type == IP_V4) {
        uint32_t x = ntohl(a->v4.addr), y = ntohl(b->v4.addr);
        return x < y ? -1 : x > y;
    }
    return memcmp(a->addr6, b->addr6, 16);
}

bool outside_net(const ip_addr *bound, const ip_addr *net)
{
    sock_addr sock{};
    // ip4tosock is given host order, hence the ntohl, while the IPv6 bytes are passed as they are.
    // The port plays no part and is 0. A nonzero result of uninnet is taken as "not in the net".
    if (bound->type == IP_V4)
        ip4tosock(&sock, ntohl(bound->v4.addr), 0);
    else
        ip6tosock(&sock, bound->addr6, 0);
    return uninnet(&sock, net) != 0;
}

int bad_dhcp_range(void *b)
{
    static const cfg_field address_f("address"), address("address.net"), lo_f("lo"), hi_f("hi");
    const ip_addr *net = has(b, address_f) ? addr(b, address) : nullptr;
    // Without a subnet address of a known family there is nothing to compare the ranges with.
    if (!net || (net->type != IP_V4 && net->type != IP_V6))
        return 0;
    int bad = 0;
    for (cfg_item *r = items(b, f_range); r; r = r->next) {
        const ip_addr *lo = addr(r, lo_f), *hi = addr(r, hi_f);
        // Ranges with a missing bound or another family are skipped, because compare_bounds and
        // the net test rely on matching families.
        if (!lo || !hi || lo->type != net->type || hi->type != net->type)
            continue;
        if (compare_bounds(lo, hi) > 0) {
            logmsg(0, "DHCP-522-E %[]F Subnet range lower bound (%[n]i) higher then upper one (%[n]i)",
                   print_parser_pos, &r->pos, lo, hi);
            bad = 1;
        }
        if (outside_net(lo, net)) {
            logmsg(0, "DHCP-523-E %[]F Subnet range %s bound (%[n]i) out of address space (%[nm]i)",
                   print_parser_pos, &r->pos, "lower", lo, net);
            bad = 1;
        }
        if (outside_net(hi, net)) {
            logmsg(0, "DHCP-523-E %[]F Subnet range %s bound (%[n]i) out of address space (%[nm]i)",
                   print_parser_pos, &r->pos, "upper", hi, net);
            bad = 1;
        }
    }
    return bad;
}

int unknown_dhcp_failover_identity(void *b)
{
    static const cfg_field server("dhcp-server"), failover("dhcp-server.failover"), primary("primary.addr"),
        secondary("secondary.addr"), primary_f("primary"), secondary_f("secondary");
    cfg_section *fo = section(b, failover);
    // A section pointer alone does not prove that the failover block was written, so its present
    // flag is tested too.
    if (!has(b, server) || !fo || !fo->present)
        return 0;
    auto *system = static_cast<cfg_section *>(b);
    const ip_addr *p = has(fo, primary_f) ? addr(fo, primary) : nullptr;
    const ip_addr *s = has(fo, secondary_f) ? addr(fo, secondary) : nullptr;
    // This machine must be exactly one of the two failover peers: one of the addresses has to
    // belong to its interfaces and the other must not. An address left out counts as not ours.
    bool mine_p = p && is_iface_address(system, p), mine_s = s && is_iface_address(system, s);
    if (mine_p && mine_s)
        counted("DHCP-551-E %[]F Both PRIMARY and SECONDARY address found within system interfaces", &fo->pos);
    else if (!mine_p && !mine_s)
        counted("DHCP-550-E %[]F Neither PRIMARY nor SECONDARY address found within system interfaces", &fo->pos);
    return 0;
}

const cfg_field f_server("server"), f_server_name("name"), f_server_addr("addr"), f_server_port("port");

int nonstd_resolver_port(void *b)
{
    static const cfg_field use("use-resolver.name"), use_f("use-resolver");
    cfg_section *r = has(b, use_f) ? target(name(b, use)) : nullptr;
    int bad = 0;
    for (cfg_item *s = items(r, f_server); s; s = s->next) {
        uint64_t port = num(s, f_server_port);
        // Every server of the resolver the system uses is examined, and each one on a port other
        // than 53 gets its own message.
        if (port != 53) {
            const char *n = str(s, f_server_name);
            logmsg(0, "CZMR-580-E %[]F System resolver server %[']s uses incorrect port (%d)", print_parser_pos,
                   &s->pos, n ? n : "", static_cast<int>(port));
            bad = 1;
        }
    }
    return bad;
}

int resolver_servers_check(void *b)
{
    int total = 0;
    for (cfg_item *s = items(b, f_server); s; s = s->next) {
        const cfg_list *l = list(s, f_server_addr);
        // Addresses are summed, not server items: two servers with two addresses each make 4 and
        // draw the warning, though there are only two items. It is a warning, so the result stays
        // 0.
        total += l ? getlistsize(l) : 0;
    }
    if (total > 3)
        logmsg(0, "RSLI-523-W %[]F %s list too long (%d > %d)", print_parser_pos, &static_cast<cfg_section *>(b)->pos,
               "Nameserver", total, 3);
    return 0;
}

int zone_mask_oob(void *b)
{
    static const cfg_field zone("zone");
    const ip_addr *z = addr(b, zone);
    if (!z)
        return 0;
    bool bad = false;
    if (z->type == IP_V4)
        bad = z->v4.mask == 0 || (ntohl(z->v4.mask) & 0xff) != 0;
    else if (z->type == IP_V6)
        bad = z->prefix < 1 || z->prefix > 124;
    if (bad)
        logmsg(0, "CZMR-584-E %[]F Invalid mask of zone address %[nm]i", print_parser_pos, here(), z);
    return bad;
}

int missing_primary_nameserver(void *b)
{
    static const cfg_field ns_f("nameserver"), zone_f("zone"), generate("generate"), zone_name("name.zone"),
        domain_f("domain.name"), hostname_f("hostname.name"), host_f("hosts-table.host"), names_f("names");
    const char *domain = str(b, domain_f);
    const char *hostname = str(b, hostname_f);
    if (!domain || !hostname)
        return 0;
    // Looks for a zone with "generate" set whose name equals the system's domain, ignoring case.
    // The first such zone decides and ends the search, so at most one error is counted.
    for (cfg_section *ns = sections(b, ns_f); ns; ns = ns->next)
        for (cfg_section *z = sections(ns, zone_f); z; z = z->next) {
            const char *zn = str(z, zone_name);
            if (!has(z, generate) || !zn || strcasecmp(zn, domain))
                continue;
            std::string full = std::string(hostname) + "." + domain;
            bool listed = false;
            // The host may be listed by its short or its full name, for example "gw" or
            // "gw.example.com". The lambda keeps listed once it is set, because each_member goes
            // on to the later names of the same host.
            for (cfg_item *h = items(b, host_f); h && !listed; h = h->next)
                each_member(list(h, names_f), [&](const cfg_list_member &m) {
                    listed = listed || (m.value.str && (!strcmp(m.value.str, hostname) || !strcmp(m.value.str, full.c_str())));
                });
            if (!listed)
                counted("CZMR-578-E %[]F Host %s must be in HOSTS-TABLE due to primary nameserver role", &z->pos,
                        full.c_str());
            return 0;
        }
    return 0;
}

int hmac_misconfigured(void *b)
{
    static const cfg_field secret("shared-secret"), optional("optional");
    const char *s = str(b, secret);
    // The cast must fit the structure the constraint stands in: here an item, while the cluster
    // checks below receive sections.
    const cfg_position *at = &static_cast<cfg_item *>(b)->pos;
    if (!s || !*s)
        logmsg(0, "PIKE-550-W %[]F Empty shared secret effectively disables HMAC check", print_parser_pos, at);
    if (num(b, optional))
        logmsg(0, "PIKE-551-W %[]F Optional use of HMAC is only temporary exception", print_parser_pos, at);
    return 0;
}

int duplicite_heart_beat(void *b)
{
    static const cfg_field socket("socket"), mode("mode");
    cfg_item *first = items(b, socket);
    // The tests run left to right, so first is not null when its next pointer and mode are read.
    // No socket, a second socket, or a mode other than "address" all lead to the same warning.
    if (!first || first->next || !is(first, mode, "address"))
        logmsg(0, "PIKE-501-W %[]F Exactly one IPv4 address to listen on must be specified", print_parser_pos,
               &static_cast<cfg_section *>(b)->pos);
    return 0;
}

int void_virtual_cluster(void *b)
{
    static const cfg_field iface("interface");
    if (!items(b, iface))
        logmsg(0, "PIKE-519-W %[]F At least one %s for every virtual cluster must be specified", print_parser_pos,
               &static_cast<cfg_section *>(b)->pos, "INTERFACE");
    return 0;
}

int duplicite_virtual_cluster_id(void *b)
{
    static const cfg_field clusters("virtual-cluster"), id("id.id");
    unsigned seen[256] = {};
    int bad = 0;
    for (cfg_section *vc = sections(b, clusters); vc; vc = vc->next) {
        // Masking to the low byte keeps the index inside seen. It also means that IDs equal in
        // that byte collide, as 1 and 257 would.
        unsigned n = static_cast<unsigned>(num(vc, id) & 0xff);
        // The post-increment lets the first user of an ID through and reports each later one at
        // its own position, so three clusters with the same ID give two messages.
        if (seen[n]++) {
            logmsg(0, "PIKE-510-C %[]F Virtual cluster ID #%d collision", print_parser_pos, &vc->pos,
                   static_cast<int>(n));
            bad = 1;
        }
    }
    return bad;
}

int monitoring_short_data(void *b)
{
    static const cfg_field chars("chars"), tail("tail");
    // The length must exceed the tail by at least 4: with a tail of 10, a length of 13 is reported
    // and 14 passes.
    return num(b, chars) <= num(b, tail) + 3;
}

} // namespace

// Pairs the names with the functions above, up to the null row. A check left out of the table
// cannot be found by name.
extern const cdf_check_def cdf_service_checks[] = {
    {"cdf_route_family_consistency", route_family_consistency},
    {"cdf_bad_ssh_proto", bad_ssh_proto},
    {"cdf_bad_ip_version_list", bad_ip_version_list},
    {"cdf_no_relay_for_map", no_relay_for_map},
    {"cdf_source_address_af", source_address_af},
    {"cdf_conflicting_dhcp_failover", conflicting_dhcp_failover},
    {"cdf_bad_dhcp_range", bad_dhcp_range},
    {"cdf_unknown_dhcp_failover_identity", unknown_dhcp_failover_identity},
    {"cdf_nonstd_resolver_port", nonstd_resolver_port},
    {"cdf_resolver_servers_check", resolver_servers_check},
    {"cdf_zone_mask_oob", zone_mask_oob},
    {"cdf_missing_primary_nameserver", missing_primary_nameserver},
    {"cdf_hmac_misconfigured", hmac_misconfigured},
    {"cdf_duplicite_heart_beat", duplicite_heart_beat},
    {"cdf_void_virtual_cluster", void_virtual_cluster},
    {"cdf_duplicite_virtual_cluster_id", duplicite_virtual_cluster_id},
    {"cdf_monitoring_short_data", monitoring_short_data},
    {nullptr, nullptr},
};
