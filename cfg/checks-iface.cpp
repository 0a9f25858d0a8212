// Checks of the interfaces: each one by itself at its end, and all of them together with
// the sections that name them at the end of the system, after the names are linked.
#include <cstring>
#include <iterator>
#include <vector>
#include <strings.h>

#include "cfg/checks-util.h"
#include "runtime/log.h"
#include "runtime/proc.h"

namespace {

using namespace chk;

// Judges interfaces in two groups. The first functions get one interface, or a part of it, and
// compare what is configured with the device type; the later ones get an enclosing structure,
// mostly the system, and walk its chains to compare interfaces with each other and with the
// proxies, queues, clusters and IPsec sections that name them. Many of the later ones compare
// linked section pointers, so they depend on names having been linked. A nonzero result marks a
// finding; some functions also log positions, while the short ones just return the verdict. The
// fields here are shared by several checks and are also read on alias sections, which have a
// record of their own.
const cfg_field f_tunnel("tunnel"), f_ipv4("ipv4"), f_ipv6("ipv6"), f_dhcp("dhcp-client"), f_alias("alias"),
    f_aggregate("aggregate"), f_agg_iface("aggregate.iface"), f_agg_proto("aggregate.proto"), f_pike("pike"),
    f_pike_iface("pike.iface"), f_vlan("vlan"), f_vlan_id("vlan.id"), f_vlan_parent("vlan.parent"), f_dev("dev"),
    f_interface("interface");

// A missing address is not a zero one, so callers have to treat null separately.
bool zero_ipv4(const ip_addr *a) { return a && a->type == IP_V4 && a->v4.addr == 0; }

// Whether the list of linked names holds the interface.
bool lists(const cfg_list *l, const cfg_section *iface)
{
    // Members are matched by the identity of the linked section, not by spelling, so a member
    // linked to nothing cannot match a real interface.
    bool found = false;
    each_member(l, [&](const cfg_list_member &m) { found = found || m.value.sect == iface; });
    return found;
}

// The base has to be an item, since its position is read through a cfg_item cast. A name of 16
// characters passes and one of 17 is reported.
int too_long_device(void *b)
{
    static const cfg_field name("name");
    const char *n = str(b, name);
    if (!n || strlen(n) <= 16)
        return 0;
    logmsg(0, "CASE-519-E %[]F Interface has too long device name (>%d chars)", print_parser_pos,
           &static_cast<cfg_item *>(b)->pos, 16);
    return 1;
}

// Fires only when both ends are given; a single address has no family to disagree with.
int tunnel_addrs_inconsistent(void *b)
{
    static const cfg_field addr_f("addr"), dest_f("dest");
    const ip_addr *a = addr(b, addr_f), *d = addr(b, dest_f);
    return a && d && a->type != d->type;
}

// GIF and GRE must have a tunnel and other known types must not: GIF without one and VLAN with one
// both give 1. An interface of type IFACE_NONE passes either way.
int gif_gre_tunnel(void *b)
{
    int t = iface_type(static_cast<cfg_section *>(b));
    bool tunnel = has(b, f_tunnel);
    if (t == IFACE_GIF || t == IFACE_GRE)
        return !tunnel;
    return t != IFACE_NONE && tunnel;
}

int gif_gre_tun_dest(void *b)
{
    static const cfg_field dest_f("ipv4.dest");
    int t = iface_type(static_cast<cfg_section *>(b));
    const ip_addr *d = addr(b, dest_f);
    if (t == IFACE_NONE)
        return 0;
    // These types need a nonzero IPv4 destination, but only once ipv4 is configured; without it
    // nothing is asked.
    if (t == IFACE_GIF || t == IFACE_GRE || t == IFACE_TUN)
        return has(b, f_ipv4) && (!d || d->type != IP_V4 || zero_ipv4(d));
    // Elsewhere a destination is refused unless it is 0.0.0.0. An IPv6 address counts as nonzero
    // here, because zero_ipv4 accepts only the IPv4 family.
    return d && !zero_ipv4(d);
}

// Only the tunnel's addr is looked at, so an IPv6 dest alone does not trigger it.
int gre_no_ipv6_tunnel(void *b)
{
    static const cfg_field addr_f("tunnel.addr");
    const ip_addr *a = addr(b, addr_f);
    return iface_type(static_cast<cfg_section *>(b)) == IFACE_GRE && has(b, f_tunnel) && a && a->type == IP_V6;
}

// The comparison of two truth values catches both directions: a LAGG device without aggregate, and
// an aggregate on another device. Unlike the tunnel check, it makes no exception for IFACE_NONE,
// so an aggregate there is reported. The next two functions work the same way.
int lagg_attributes(void *b) { return has(b, f_aggregate) != (iface_type(static_cast<cfg_section *>(b)) == IFACE_LAGG); }
int vlan_attributes(void *b) { return has(b, f_vlan) != (iface_type(static_cast<cfg_section *>(b)) == IFACE_VLAN); }
int pike_attributes(void *b) { return has(b, f_pike) != (iface_type(static_cast<cfg_section *>(b)) == IFACE_BRIDGE); }

// An alias may use an address family only if the base interface has that family itself. Both
// families are tested for each alias and the loop goes on after a finding, so one run logs them
// all.
int aliases_check(void *b)
{
    int bad = 0;
    for (cfg_section *alias = sections(b, f_alias); alias; alias = alias->next) {
        if (has(alias, f_ipv4) && !has(b, f_ipv4)) {
            logmsg(0, "CASE-518-E %[]F Base interface address of IP version %d does not exist", print_parser_pos,
                   &alias->pos, 4);
            bad = 1;
        }
        if (has(alias, f_ipv6) && !has(b, f_ipv6)) {
            logmsg(0, "CASE-518-E %[]F Base interface address of IP version %d does not exist", print_parser_pos,
                   &alias->pos, 6);
            bad = 1;
        }
    }
    return bad;
}

// System-wide checks: base is the system structure.
cfg_section *interfaces(void *system) { return sections(system, f_interface); }

int iface_dev_collision(void *b)
{
    int bad = 0;
    for (cfg_section *i = interfaces(b); i; i = i->next) {
        static const cfg_field name("dev.name");
        const char *d = str(i, name);
        if (!d)
            continue;
        // Starting after i visits each pair once, with the message placed at the earlier
        // interface. Three interfaces sharing a name give three messages: 1 with 2, 1 with 3 and 2
        // with 3. The comparison is case-sensitive.
        for (cfg_section *j = i->next; j; j = j->next) {
            const char *e = str(j, name);
            if (e && !strcmp(d, e)) {
                logmsg(0, "CZMR-586-E %[]F Device name %[']s collides with interface %[']s", print_parser_pos, &i->pos,
                       d, j->name);
                bad = 1;
            }
        }
    }
    return bad;
}

int multiple_dhcp(void *b)
{
    cfg_section *first = nullptr;
    int n = 0;
    for (cfg_section *i = interfaces(b); i; i = i->next) {
        if (!has(i, f_dhcp))
            continue;
        // The first DHCP interface is only remembered, since alone it is no error. When the second
        // turns up, both are logged; a third adds just its own line, so each interface is named
        // once.
        if (++n == 1) {
            first = i;
            continue;
        }
        if (n == 2)
            logmsg(0, "CZMR-570-E %[]F Multiple DHCP interface", print_parser_pos, &first->pos);
        logmsg(0, "CZMR-570-E %[]F Multiple DHCP interface", print_parser_pos, &i->pos);
    }
    return n > 1;
}

int non_dhcp_dyn_router(void *b)
{
    static const cfg_field route("routes.default");
    bool dynamic = false;
    for (cfg_section *i = interfaces(b); i; i = i->next)
        if (has(i, f_dhcp)) {
            // Logged for each DHCP interface whether or not the check fails; the result depends on
            // the default route as well.
            logmsg(0, "CZMR-970-T %[]F Dynamic mode set by interface %s", print_parser_pos, &i->pos, i->name);
            dynamic = true;
        }
    return dynamic && has(b, route);
}

int non_dhcp_dyn_resolver(void *b)
{
    static const cfg_field nameserver("nameserver"), forwarder("forwarder"), mode("mode");
    // One DHCP interface anywhere in the system is enough to allow dynamic forwarders.
    for (cfg_section *i = interfaces(b); i; i = i->next)
        if (has(i, f_dhcp))
            return 0;
    int bad = 0;
    for (cfg_section *ns = sections(b, nameserver); ns; ns = ns->next)
        for (cfg_item *fw = items(ns, forwarder); fw; fw = fw->next)
            if (is(fw, mode, "dynamic")) {
                logmsg(0, "CZMR-572-E %[]F Dynamic forwarder needs some DHCP interface", print_parser_pos, &fw->pos);
                bad = 1;
                // Ends the search in this nameserver section only, so each section reports at most
                // its first dynamic forwarder.
                break;
            }
    return bad;
}

int iface_addr_check(void *b)
{
    int bad = 0;
    for (cfg_section *p = interfaces(b); p; p = p->next) {
        bool parent = false, member = false, aggregated = false;
        // Looks for an interface that names p as VLAN parent, bridge member or aggregated port.
        // The scan stops at the first role found, so at most one flag is set, and that role
        // decides which address rule applies below.
        for (cfg_section *q = interfaces(b); q && !parent && !member && !aggregated; q = q->next) {
            if (target(name(q, f_vlan_parent)) == p)
                parent = true;
            else if (target(name(q, f_pike_iface)) == p)
                member = true;
            else if (lists(list(q, f_agg_iface), p))
                aggregated = true;
        }
        bool v4 = has(p, f_ipv4), v6 = has(p, f_ipv6), dhcp = has(p, f_dhcp);
        const char *form = nullptr;
        // A bridge needs a static address section: dhcp-client alone does not satisfy this test.
        if (iface_type(p) == IFACE_BRIDGE) {
            if (!v4 && !v6)
                form = "CASE-510-E %[]F IPv4 or IPv6 must be specified";
        } else if (aggregated) {
            if (v4 || v6 || dhcp || sections(p, f_alias))
                form = "CASE-512-E %[]F No IPv4, IPv6, DHCP-CLIENT, or ALIAS allowed on aggregated interfaces";
        } else if (!parent && !member && !v4 && !v6 && !dhcp) {
            // Only an interface without a role must have an address source of its own; a VLAN
            // parent or bridge member passes with none.
            form = "CASE-511-E %[]F IPv4, IPv6, or DHCP-CLIENT must be specified";
        }
        if (form) {
            logmsg(0, form, print_parser_pos, &p->pos);
            bad = 1;
        }
    }
    return bad;
}

int vlan_interfaces_check(void *b)
{
    int bad = 0;
    for (cfg_section *i = interfaces(b); i; i = i->next) {
        if (iface_type(i) != IFACE_VLAN)
            continue;
        const cfg_item *vlan = slot(i, f_vlan);
        // Messages point at the vlan item when there is one, otherwise at the interface.
        const cfg_position *at = vlan ? &vlan->pos : &i->pos;
        uint64_t id = num(i, f_vlan_id);
        // The value is unsigned, so the upper bound is the only test needed. A missing id reads as
        // 0 and passes.
        if (id > 4095) {
            logmsg(0, "CASE-515-C %[]F VLAN ID must be between 0 and 4095", print_parser_pos, at);
            bad = 1;
        }
        cfg_section *parent = target(name(i, f_vlan_parent));
        // A parent name that was not linked skips the type test, but can still take part in the
        // collision test by its spelling.
        if (parent) {
            int t = iface_type(parent);
            if (t == IFACE_NONE || t == IFACE_LOOPBACK || t == IFACE_BRIDGE || t == IFACE_VLAN) {
                logmsg(0, "CASE-516-C %[]F VLAN parent interface %[']s of invalid type (%s)", print_parser_pos, at,
                       parent->name, iface_dev(parent));
                bad = 1;
            }
        }
        if (!has(i, f_vlan))
            continue;
        const cfg_name_value *mine = name(i, f_vlan_parent);
        // Runs over all interfaces rather than those after i, so a colliding pair is reported from
        // both sides: A's message names B, and B's names A.
        for (cfg_section *j = interfaces(b); j; j = j->next) {
            if (j == i || iface_type(j) != IFACE_VLAN || !has(j, f_vlan) || num(j, f_vlan_id) != id)
                continue;
            const cfg_name_value *theirs = name(j, f_vlan_parent);
            // With a linked parent the sections are compared. Without one the written names are
            // compared regardless of case, and a missing name on either side means no collision.
            bool same = parent ? target(theirs) == parent
                               : mine && theirs && mine->name && theirs->name && !strcasecmp(mine->name, theirs->name);
            if (same) {
                logmsg(0, "CASE-517-C %[]F Interface %[']s has colliding VLAN ID", print_parser_pos, at, j->name);
                bad = 1;
            }
        }
    }
    return bad;
}

int lagg_interfaces_check(void *b)
{
    int bad = 0;
    for (cfg_section *p = interfaces(b); p; p = p->next) {
        int t = iface_type(p);
        const cfg_item *first = nullptr;
        int places = 0;
        for (cfg_section *q = interfaces(b); q; q = q->next) {
            if (!has(q, f_aggregate) || !lists(list(q, f_agg_iface), p))
                continue;
            const cfg_item *agg = slot(q, f_aggregate);
            // IFACE_OTHER is the only type accepted for aggregation. A wrong type is reported for
            // each aggregate that lists it and is not counted as a place, so it never leads to the
            // multiple-reference message.
            if (t != IFACE_OTHER) {
                logmsg(0, "CASE-513-C %[]F Aggregated interface %[']s of invalid type (%s)", print_parser_pos,
                       &agg->pos, p->name, iface_dev(p));
                bad = 1;
                continue;
            }
            // The first reference is held back until a second proves the conflict. With three
            // aggregates the messages come at the first, second and third, one each.
            if (++places == 1) {
                first = agg;
                continue;
            }
            if (places == 2)
                logmsg(0, "CASE-514-C %[]F Interface %s referenced by more than one AGGREGATE", print_parser_pos,
                       &first->pos, p->name);
            logmsg(0, "CASE-514-C %[]F Interface %s referenced by more than one AGGREGATE", print_parser_pos,
                   &agg->pos, p->name);
            bad = 1;
        }
    }
    // A finding gives -1 here, not the 1 of the neighbouring checks.
    return bad ? -1 : 0;
}

// Follows each virtual cluster item to its virtual interface, from there to the bridge member, and
// then to whatever else uses that member or its VLAN parent. A link that leads nowhere ends the
// walk for that item without a message.
int pike_interfaces_check(void *b)
{
    static const cfg_field vc_f("doderoz.virtual-cluster"), virt_f("virt");
    int bad = 0;
    for (cfg_section *vc = sections(b, vc_f); vc; vc = vc->next) {
        for (cfg_item *it = items(vc, f_interface); it; it = it->next) {
            cfg_section *v = target(name(it, virt_f));
            if (!v)
                continue;
            const cfg_position *at = &it->pos;
            // A wrong type is logged but does not stop the walk; the member of this interface is
            // still examined.
            if (iface_type(v) != IFACE_BRIDGE) {
                logmsg(0, "PIKE-511-C %[]F PIKE %s interface %[']s has incorrect device (%[']s)", print_parser_pos, at,
                       "virtual", v->name, iface_dev(v));
                bad = 1;
            }
            cfg_section *m = has(v, f_pike) ? target(name(v, f_pike_iface)) : nullptr;
            if (!m)
                continue;
            int t = iface_type(m);
            // The range test depends on the order of the IFACE_ constants: adding or moving one
            // between IFACE_LOOPBACK and IFACE_TAP changes which members are refused.
            if ((t >= IFACE_LOOPBACK && t <= IFACE_TAP) || t == IFACE_BRIDGE) {
                logmsg(0, "PIKE-511-C %[]F PIKE %s interface %[']s has incorrect device (%[']s)", print_parser_pos, at,
                       "member", m->name, iface_dev(m));
                bad = 1;
            } else if (t == IFACE_VLAN) {
                // Moves on to the next cluster item, so the aggregation test further down is
                // skipped too.
                if (!has(m, f_vlan))
                    continue;
                const cfg_name_value *pn = name(m, f_vlan_parent);
                // Searches for a bridge that has this VLAN's parent as its member, which would use
                // the parent both directly and through the VLAN. The loop does not run at all when
                // the parent has no name.
                for (cfg_section *n = interfaces(b); n && pn && pn->name; n = n->next) {
                    const cfg_name_value *member = name(n, f_pike_iface);
                    // Prefers the name of the linked section and falls back to the name as
                    // written, so an unlinked member can still be matched.
                    const char *member_name = target(member) ? target(member)->name : member ? member->name : nullptr;
                    if (has(n, f_pike) && member_name && !strcasecmp(member_name, pn->name)) {
                        logmsg(0, "PIKE-513-C %[]F Interface %[']s is parent of %[']s and member of %[']s",
                               print_parser_pos, at, pn->name, m->name, n->name);
                        bad = 1;
                        break;
                    }
                }
            }
            // The member may not be part of an aggregate either. Only the first aggregate holding
            // it is reported for each cluster item.
            for (cfg_section *n = interfaces(b); n; n = n->next)
                if (has(n, f_aggregate) && lists(list(n, f_agg_iface), m)) {
                    logmsg(0, "PIKE-512-C %[]F Interface %[']s is aggregated in %[']s and member of %[']s",
                           print_parser_pos, at, m->name, n->name, v->name);
                    bad = 1;
                    break;
                }
        }
    }
    return bad;
}

int listen_dynamic(void *b)
{
    static const char *const kinds[] = {"atrmon", "dns-proxy", "ftp-proxy", "gk-proxy", "h323-proxy",
                                        "http-proxy", "imap4-proxy", "pop3-proxy", "sip-proxy", "smtp-proxy",
                                        "sqlnet-proxy", "tcp-proxy", "udp-proxy"};
    static const cfg_field socket_f("listen-on.non-transparent"), mode("mode"), iface_f("iface"), alias("alias");
    static const std::vector<cfg_field> chains(std::begin(kinds), std::end(kinds));
    int bad = 0;
    // Each proxy kind is a separate chain below the system, with its own field and cache. A kind
    // missing from the list above is not examined here.
    for (const cfg_field &chain : chains) {
        for (cfg_section *proxy = cfg_sections(chain.on(b), b); proxy; proxy = proxy->next)
            for (cfg_item *s = items(proxy, socket_f); s; s = s->next) {
                cfg_section *i = target(name(s, iface_f));
                const cfg_list *a = list(s, alias);
                // Only sockets in iface mode with a linked interface are judged. One with an alias
                // list of a type other than dum_list is passed over.
                if (!is(s, mode, "iface") || !i || (a && listtype(a) != dum_list))
                    continue;
                // DHCP alone leaves no configured address to listen on; an ipv4 section next to it
                // is enough to pass.
                if (has(i, f_dhcp) && !has(i, f_ipv4)) {
                    logmsg(0, "CZMR-571-E %[]F Proxy cannot listen on dynamic interface %[']s", print_parser_pos,
                           &s->pos, i->name);
                    bad = 1;
                }
            }
    }
    return bad;
}

int non_altq_ifaces(void *b)
{
    static const cfg_field altq_f("packet-filter.altq"), on("on");
    int bad = 0;
    for (cfg_section *q = sections(b, altq_f); q; q = q->next) {
        cfg_section *i = target(name(q, on));
        int t = iface_type(i);
        // TUN is not in this set, although the destination check above groups it with GIF and GRE.
        if (t == IFACE_GIF || t == IFACE_GRE || t == IFACE_TAP) {
            logmsg(0, "CZMR-552-E %[]F Cannot use ALTQ on GRE, GIF, or TAP interface", print_parser_pos, &q->pos);
            // A LAGG device is accepted only with the failover protocol; an aggregate with another
            // protocol is reported.
            bad = 1;
        } else if (t == IFACE_LAGG && !is(i, f_agg_proto, "failover")) {
            logmsg(0, "CZMR-553-E %[]F Cannot use ALTQ on LAGG not having FAILOVER protocol", print_parser_pos, &q->pos);
            bad = 1;
        }
    }
    return bad;
}

// A warning only: the result is 0 whatever is found. The message carries the position of the
// bridge interface, not of the agent's item that names it.
int ids_agent_on_bridge(void *b)
{
    static const cfg_field iface_f("adaptive-firewall.ids-agent.iface"), name_f("name");
    for (cfg_item *it = items(b, iface_f); it; it = it->next) {
        cfg_section *i = target(name(it, name_f));
        if (iface_type(i) == IFACE_BRIDGE)
            logmsg(0, "CZMR-555-W %[]F Using of IDS on bridge interface causes blocking of fragmented UDP packets",
                   print_parser_pos, &i->pos);
    }
    return 0;
}

// The path starts at ids-agent, one level lower than in the bridge check, so the base is the
// section that holds it and not the system. Names are compared as written and with regard to case,
// which needs no linkage. The first equal pair is logged at both positions and ends the check.
int ids_agent_iface_duplicity_check(void *b)
{
    static const cfg_field iface_f("ids-agent.iface"), name_f("name");
    for (cfg_item *x = items(b, iface_f); x; x = x->next)
        for (cfg_item *y = x->next; y; y = y->next) {
            const cfg_name_value *nx = name(x, name_f), *ny = name(y, name_f);
            if (nx && ny && nx->name && ny->name && !strcmp(nx->name, ny->name)) {
                logmsg(0, "CASE-520-E %[]F Section IDS-AGENT uses device %s multiple times", print_parser_pos, &x->pos,
                       nx->name);
                logmsg(0, "CASE-520-E %[]F Section IDS-AGENT uses device %s multiple times", print_parser_pos, &y->pos,
                       ny->name);
                return 1;
            }
        }
    return 0;
}

int ipsec_interfaces_types(void *b)
{
    static const cfg_field ipsec_f("ipsec"), mode_f("transport-mode"), iface_f("transport-mode.interface");
    int bad = 0;
    for (cfg_section *s = sections(b, ipsec_f); s; s = s->next) {
        // Sections without transport-mode need no interface and are skipped.
        if (!has(s, mode_f))
            continue;
        const cfg_name_value *n = name(s, iface_f);
        cfg_section *i = target(n);
        if (!i) {
            // The name may be missing altogether or merely unlinked; in the first case the
            // position of the IPsec section is used.
            logmsg(0, "IPSE-801-E %[]F IPSEC %[']s must reference an INTERFACE of type GIF or GRE", print_parser_pos,
                   n ? &n->pos : &s->pos, s->name);
            bad = 1;
            continue;
        }
        int t = iface_type(i);
        if (t != IFACE_GIF && t != IFACE_GRE) {
            logmsg(0, "IPSE-800-E %[]F IPSEC %[']s must reference an INTERFACE of type GIF or GRE (%[']s)",
                   print_parser_pos, &n->pos, s->name, i->name);
            const cfg_item *dev = slot(i, f_dev);
            // The same message again at the other end of the conflict, the interface's dev item,
            // so that both places to edit are shown.
            logmsg(0, "IPSE-800-E %[]F IPSEC %[']s must reference an INTERFACE of type GIF or GRE (%[']s)",
                   print_parser_pos, dev ? &dev->pos : &i->pos, s->name, i->name);
            bad = 1;
        }
    }
    return bad;
}

} // namespace

// Publishes the functions, which are local to this file, under the names of the checks. The extern
// gives the const table external linkage even without an earlier declaration, and the null pair
// marks its end.
extern const cdf_check_def cdf_iface_checks[] = {
    {"cdf_too_long_device", too_long_device},
    {"cdf_tunnel_addrs_inconsistent", tunnel_addrs_inconsistent},
    {"cdf_gif_gre_tunnel", gif_gre_tunnel},
    {"cdf_gif_gre_tun_dest", gif_gre_tun_dest},
    {"cdf_gre_no_ipv6_tunnel", gre_no_ipv6_tunnel},
    {"cdf_lagg_attributes", lagg_attributes},
    {"cdf_vlan_attributes", vlan_attributes},
    {"cdf_pike_attributes", pike_attributes},
    {"cdf_aliases_check", aliases_check},
    {"cdf_iface_dev_collision", iface_dev_collision},
    {"cdf_multiple_dhcp", multiple_dhcp},
    {"cdf_non_dhcp_dyn_router", non_dhcp_dyn_router},
    {"cdf_non_dhcp_dyn_resolver", non_dhcp_dyn_resolver},
    {"cdf_iface_addr_check", iface_addr_check},
    {"cdf_vlan_interfaces_check", vlan_interfaces_check},
    {"cdf_lagg_interfaces_check", lagg_interfaces_check},
    {"cdf_pike_interfaces_check", pike_interfaces_check},
    {"cdf_listen_dynamic", listen_dynamic},
    {"cdf_non_altq_ifaces", non_altq_ifaces},
    {"cdf_ids_agent_on_bridge", ids_agent_on_bridge},
    {"cdf_ids_agent_iface_duplicity_check", ids_agent_iface_duplicity_check},
    {"cdf_ipsec_interfaces_types", ipsec_interfaces_types},
    {nullptr, nullptr},
};
