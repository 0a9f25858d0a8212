// The DHCP servers' files: one body writer for both families, with the options, the
// failover block, the subnets and the host reservations of the host table.
#include <cstring>

#include "cfg/system.h"
#include "gen/listen.h"
#include "runtime/lists.h"

using namespace gen;

namespace {

// Writes the configuration of the DHCPv4 and DHCPv6 servers. gen_dhcpd() and gen_dhcpd6() differ
// only in output path, section and family number; write_dhcpd() opens the file, gen_dhcpd_common()
// fills it and the close decides the result. The body runs from server-wide statements through the
// failover block and the subnets to the host reservations, which come from the system's host table
// and not from the server section. The small option writers serve both the server level and the
// subnets, told apart by the indent they are given. text() turns a null string into an empty one
// so that it can go to a %s.
const char *text(const char *s) { return s ? s : ""; }

// The "|" separates alternative section paths, so one field object reads the same setting from
// either server section.
const char *const servers = "dhcp-server|dhcp6-server";
// Each prefix tells which object a field is read from: d_ and fo_ the server section, s_ a subnet,
// r_ a range item, h_ a host item, f_ the system itself. The fo_ paths start with "failover.", so
// they take the server section and not the failover section.
const field d_lease(servers, "lease-file.path"), d_default(servers, "default-lease-time"),
    d_default_s(servers, "default-lease-time.seconds"), d_max(servers, "max-lease-time"),
    d_max_s(servers, "max-lease-time.seconds"), d_domain(servers, "domain"),
    dom_name("dhcp-server.domain|dhcp-server.subnet.domain", "name"), d_ns(servers, "name-server"),
    d_ts("dhcp-server", "time-server"), d_router("dhcp-server", "router"),
    host_host("dhcp-server.name-server|dhcp-server.subnet.router", "host"), d_raw(servers, "raw"),
    raw_line("dhcp-server.raw|dhcp-server.subnet.raw|dhcp-server.failover.raw", "line"),
    d_subnet(servers, "subnet"), s_address("dhcp-server.subnet", "address.net"), s_range("dhcp-server.subnet", "range"),
    r_lo("dhcp-server.subnet.range", "lo"), r_hi("dhcp-server.subnet.range", "hi"),
    s_domain("dhcp-server.subnet", "domain"), s_ns("dhcp-server.subnet", "name-server"),
    s_ts("dhcp-server.subnet", "time-server"), s_router("dhcp-server.subnet", "router"),
    s_no_failover("dhcp-server.subnet", "disable-failover"), s_raw("dhcp-server.subnet", "raw"),
    d_failover("dhcp-server", "failover"), fo_primary("dhcp-server", "failover.primary.addr"),
    fo_primary_port("dhcp-server", "failover.primary.port"), fo_secondary("dhcp-server", "failover.secondary.addr"),
    fo_secondary_port("dhcp-server", "failover.secondary.port"),
    fo_delay("dhcp-server", "failover.max-response-delay.sec"),
    fo_unacked("dhcp-server", "failover.max-unacked-updates.number"), fo_mclt("dhcp-server", "failover.mclt.sec"),
    fo_split("dhcp-server", "failover.split.ratio"), fo_lbms("dhcp-server", "failover.lbms.sec"),
    fo_raw("dhcp-server", "failover.raw"), f_domain("", "domain.name"), f_host("", "hosts-table.host"),
    h_addr("hosts-table.host", "address"), h_names("hosts-table.host", "names"), h_mac("hosts-table.host", "mac"),
    h_opt("hosts-table.host", "dhcp-opt"), f_dhcp("", "dhcp-server"), f_dhcp6("", "dhcp6-server");


void gen_dhcp_option_list(out_file *o, const char *indent, const char *option, const cfg_item *first)
{
    // An option without a value is a syntax error to dhcpd, so an empty list leaves the statement
    // out.
    if (!first)
        return;
    put(o, "%soption %s ", indent, option);
    for (const cfg_item *i = first; i; i = i->next)
        put(o, "%s%s", i == first ? "" : ", ", host_text(addr(i, host_host)));
    puts_(o, ";\n");
}

// The configured domains win over the fallback. DHCPv4 gets all names inside one quoted string,
// "a.example b.example"; DHCPv6 gets a list of separately quoted names, "a.example","b.example".
void gen_dhcp_domain_option(out_file *o, const char *indent, const cfg_item *first, int family, const char *fallback)
{
    if (!first && (!fallback || !*fallback))
        return;
    put(o, "%soption %s \"", indent, family == 4 ? "domain-name" : "dhcp6.domain-search");
    if (first) {
        // The opening and closing quotes are written outside the loop, so the IPv6 separator has
        // to close one string and open the next.
        for (const cfg_item *i = first; i; i = i->next)
            put(o, "%s%s", i == first ? "" : family == 4 ? " " : "\",\"", text(str(i, dom_name)));
    } else {
        puts_(o, fallback);
    }
    puts_(o, "\";\n");
}

// The indent doubles as a keyword prefix: called with "  peer " it writes "  peer address ...;"
// and "  peer port ...;", the lines for the other side.
void gen_dhcp_peer_addr(out_file *o, const char *indent, const ip_addr *a, unsigned port)
{
    put(o, "%saddress %s;\n", indent, host_text(a));
    put(o, "%sport %u;\n", indent, port);
}


// The order matters to dhcpd: server-wide statements set the defaults that subnets may override,
// and the failover peer is declared before the pools that refer to it by name.
void gen_dhcpd_common(out_file *o, const cfg_section *s, int family, gen_context *ctx)
{
    const char *sfx = family == 4 ? "" : "6";
    put(o, "%slease-file-name \"%s\";\n", family == 4 ? "" : "dhcpv6-", text(str(s, d_lease)));
    // The limits are written only when configured; otherwise dhcpd's built-in values apply.
    if (has(s, d_default))
        put(o, "default-lease-time %u;\n", static_cast<unsigned>(num(s, d_default_s)));
    if (has(s, d_max))
        put(o, "max-lease-time %u;\n", static_cast<unsigned>(num(s, d_max_s)));
    puts_(o, "authoritative;\nddns-update-style none;\n");
    gen_dhcp_domain_option(o, "", items(s, d_domain), family, str(ctx->sys, f_domain));
    const char *ns_option = family == 4 ? "domain-name-servers" : "dhcp6.name-servers";
    gen_dhcp_option_list(o, "", ns_option, items(s, d_ns));
    // Stays false for family 6, so no IPv6 subnet is ever given a failover pool.
    bool failover = false;
    if (family == 4) {
        gen_dhcp_option_list(o, "", "time-servers", items(s, d_ts));
        gen_dhcp_option_list(o, "", "routers", items(s, d_router));
        const cfg_section *fo = section(s, d_failover);
        failover = fo && fo->present;
        if (failover) {
            puts_(o, "failover peer \"velkor\" {\n");
            const ip_addr *primary = addr(s, fo_primary), *secondary = addr(s, fo_secondary);
            unsigned pport = static_cast<unsigned>(num(s, fo_primary_port)),
                     sport = static_cast<unsigned>(num(s, fo_secondary_port));
            if (primary && is_iface_address(ctx->sys, primary)) {
                puts_(o, "  primary;\n");
                gen_dhcp_peer_addr(o, "  ", primary, pport);
                gen_dhcp_peer_addr(o, "  peer ", secondary, sport);
                // dhcpd takes split and mclt on the primary only; the secondary learns them from
                // its peer.
                put(o, "  split %d;\n  mclt %d;\n", static_cast<int>(num(s, fo_split)),
                    static_cast<int>(num(s, fo_mclt)));
            } else {
                puts_(o, "  secondary;\n");
                gen_dhcp_peer_addr(o, "  ", secondary, sport);
                gen_dhcp_peer_addr(o, "  peer ", primary, pport);
            }
            put(o, "  max-response-delay %d;\n  max-unacked-updates %d;\n  load balance max seconds %d;\n",
                static_cast<int>(num(s, fo_delay)), static_cast<int>(num(s, fo_unacked)),
                static_cast<int>(num(s, fo_lbms)));
            for (const cfg_item *r = items(s, fo_raw); r; r = r->next)
                put(o, "  %s\n", text(str(r, raw_line)));
            puts_(o, "}\n");
        }
    }
    for (const cfg_item *r = items(s, d_raw); r; r = r->next)
        put(o, "%s\n", text(str(r, raw_line)));
    for (const cfg_section *n = sections(s, d_subnet); n; n = n->next) {
        put(o, "\n# SUBNET %s\n", text(n->name));
        const ip_addr *net = addr(n, s_address);
        put(o, "subnet%s %s", sfx, host_text(net));
        if (family == 4)
            put(o, " netmask %s {\n", net ? dotted_mask(net) : "");
        else
            put(o, "/%d {\n", net ? getmaskbits(net) : 0);
        // A subnet with disable-failover keeps its ranges directly in the subnet block, outside
        // any pool tied to the peer.
        bool pool = failover && !has(n, s_no_failover);
        if (pool)
            puts_(o, "  pool {\n    failover peer \"velkor\";\n");
        for (const cfg_item *r = items(n, s_range); r; r = r->next) {
            put(o, "    range%s %s", sfx, host_text(addr(r, r_lo)));
            put(o, " %s;\n", host_text(addr(r, r_hi)));
        }
        // No fallback here: a subnet without its own domain inherits the server-wide option
        // written above.
        gen_dhcp_domain_option(o, "    ", items(n, s_domain), family, nullptr);
        gen_dhcp_option_list(o, "    ", ns_option, items(n, s_ns));
        if (family == 4) {
            gen_dhcp_option_list(o, "    ", "time-servers", items(n, s_ts));
            gen_dhcp_option_list(o, "    ", "routers", items(n, s_router));
        }
        for (const cfg_item *r = items(n, s_raw); r; r = r->next)
            put(o, "    %s\n", text(str(r, raw_line)));
        // The pool closes only now, so the ranges, options and raw lines of such a subnet all lie
        // inside it.
        if (pool)
            puts_(o, "  }\n");
        puts_(o, "}\n");
    }
    for (const cfg_item *h = items(ctx->sys, f_host); h; h = h->next) {
        const char *mac = str(h, h_mac);
        const ip_addr *a = addr(h, h_addr);
        // The host table serves both files. An entry becomes a reservation only if it has a MAC
        // and an address, and only in the file of that address's family.
        if (!mac || !a || a->type != (family == 4 ? IP_V4 : IP_V6))
            continue;
        const char *first = "";
        const cfg_list *names = list(h, h_names);
        // value.str holds a string only when the first member is not a sublist, so the flag is
        // tested before it is read.
        if (names && names->head && !(names->head->mflags & MEMBER_SUBLIST))
            first = text(names->head->value.str);
        put(o, "\nhost %s {\n", first);
        put(o, "  fixed-address%s %s;\n", sfx, host_text(a));
        put(o, "  %s %s;\n", family == 4 ? "hardware ethernet" : "host-identifier option dhcp6.client-id",
            normalize_mac(mac));
        if (const char *opt = str(h, h_opt))
            put(o, "  %s;\n", opt);
        puts_(o, "}\n");
    }
}

// The path is relative to the system's output directory. When opening fails there is nothing to
// close; otherwise the result of the close is the result of the file.
int write_dhcpd(gen_context *ctx, const char *path, const field &which, int family)
{
    out_file o;
    if (open_system_file(&o, ctx, 1, path, nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    gen_dhcpd_common(&o, section(ctx->sys, which), family, ctx);
    return close_system_file(&o, ctx, 0);
}

} // namespace

int gen_dhcpd(gen_context *ctx) { return write_dhcpd(ctx, "etc/dhcpd.conf", f_dhcp, 4); }

int gen_dhcpd6(gen_context *ctx) { return write_dhcpd(ctx, "etc/dhcpd6.conf", f_dhcp6, 6); }
