// Checks of the OpenVPN, IPsec and routing daemon sections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <cstring>
#include <strings.h>
#include <utility>

#include "cfg/checks-util.h"
#include "cfg/checks.h"
#include "cfg/interp.h"
#include "cml/cdf.h"
#include "runtime/log.h"
#include "runtime/proc.h"

using namespace chk;

namespace {

// ovpn-protocols and ovpn-remote-proto
enum { P_UDP, P_TCP_CLIENT, P_TCP_SERVER, P_UDP6, P_TCP6_CLIENT, P_TCP6_SERVER };
// R_IMPLICIT marks a remote without a protocol of its own, which is then judged by the section's
// proto.
enum { R_UDP, R_TCP, R_UDP6, R_TCP6, R_IMPLICIT };

// Paths are relative to the structure they are applied to, so f_proto and f_rproto share the text
// "proto" but are read from an openvpn section and from a remote item.
const cfg_field f_interface("interface"), f_ifname("interface.ifname"), f_topology("topology"),
    f_topo("topology.topo"), f_local("local"), f_scope("local.local-scope"), f_local_addr("local.addr"),
    f_proto("proto"), f_proto_val("proto.proto"), f_remote("remote"), f_host("host"), f_rproto("proto"),
    f_pool("ifconfig-pool"), f_pool_start("ifconfig-pool.start-IP"), f_pool_end("ifconfig-pool.end-IP"),
    f_pool_warn("ifconfig-pool.warn"), f_pool6("ifconfig-ipv6-pool"), f_pool6_addr("ifconfig-ipv6-pool.ipv6addr"),
    f_ccd("ccd"), f_push("ifconfig-push"), f_push_addr("ifconfig-push.local"), f_push6("ifconfig-ipv6-push"),
    f_push6_addr("ifconfig-ipv6-push.local"), f_openvpn("openvpn"), f_ipv4("ipv4"), f_ipv4_addr("ipv4.addr"),
    f_ipv6("ipv6"), f_ipv6_addr("ipv6.addr"), f_dev("dev");

// These four return null when the item was not given, so callers can tell "not configured" from an
// address by testing the pointer alone.
const ip_addr *iface_v4(const cfg_section *iface) { return has(iface, f_ipv4) ? addr(iface, f_ipv4_addr) : nullptr; }
const ip_addr *iface_v6(const cfg_section *iface) { return has(iface, f_ipv6) ? addr(iface, f_ipv6_addr) : nullptr; }
const ip_addr *pushed_v4(const cfg_section *ccd) { return has(ccd, f_push) ? addr(ccd, f_push_addr) : nullptr; }
const ip_addr *pushed_v6(const cfg_section *ccd) { return has(ccd, f_push6) ? addr(ccd, f_push6_addr) : nullptr; }

// An unset address prints as the formatter prints an empty record ("<NOIP>").
const ip_addr *shown(const ip_addr *a)
{
    // Static, so the returned pointer stays valid after the call and can be passed straight to
    // logmsg.
    static const ip_addr none{};
    return a ? a : &none;
}

// Only P_TCP_SERVER is limited: two or more remote items are the fault, none or one passes. The
// return value is the whole answer, as nothing is logged here.
int cdf_openvpn_tcp_server_one_remote(void *base)
{
    if (num(base, f_proto_val) != P_TCP_SERVER)
        return 0;
    int n = 0;
    for (cfg_item *r = items(base, f_remote); r; r = r->next)
        ++n;
    return n > 1;
}

// Judges addresses in three steps: the local address and the remotes without their own protocol
// against the section's proto, then the remotes with their own protocol against that protocol.
// Only the exactly opposite family counts as wrong, so an unset host or an address of another type
// passes.
int cdf_openvpn_proto_listen_remote(void *base)
{
    static const char *const form = "OVPN-514-E %[]F Items PROTO, LOCAL and REMOTE must respect each other's address family";
    uint64_t proto = num(base, f_proto_val);
    // Relies on the enumerators from P_UDP6 on all being IPv6. For example P_TCP6_CLIENT is 4, so
    // 4 >= 3 makes IP_V4 the wrong family, while P_TCP_CLIENT is 1 and makes IP_V6 wrong.
    bool v6 = proto >= P_UDP6;
    uint8_t wrong = v6 ? IP_V4 : IP_V6;
    // When proto was not written, where() falls back to the parser's current position, so the
    // message still has a place to point to.
    const cfg_position *at_proto = where(slot(base, f_proto));
    int fail = 0;
    // The conflict is between two items, so the same message is logged at proto and then at the
    // item that disagrees with it.
    auto twice = [&](const cfg_position *at) {
        logmsg(0, form, print_parser_pos, at_proto);
        logmsg(0, form, print_parser_pos, at);
        fail = 1;
    };
    cfg_item *local = slot(base, f_local);
    if (local && local->present && num(base, f_scope) == 1) {
        const ip_addr *a = addr(base, f_local_addr);
        if (a && a->type == wrong)
            twice(&local->pos);
    }
    for (cfg_item *r = items(base, f_remote); r; r = r->next) {
        const ip_addr *h = addr(r, f_host);
        if (num(r, f_rproto) == R_IMPLICIT && h && h->type == wrong)
            twice(&r->pos);
    }
    // Here the conflict lies within one remote item, such as R_TCP6 with an IP_V4 host, so only
    // that item's position is logged and the section's proto plays no part.
    for (cfg_item *r = items(base, f_remote); r; r = r->next) {
        const ip_addr *h = addr(r, f_host);
        uint64_t rp = num(r, f_rproto);
        if (!h || rp == R_IMPLICIT)
            continue;
        bool r6 = rp == R_UDP6 || rp == R_TCP6;
        if (h->type == (r6 ? IP_V4 : IP_V6)) {
            logmsg(0, form, print_parser_pos, &r->pos);
            fail = 1;
        }
    }
    return fail;
}

const cfg_position *section_pos(const cfg_section *s) { return &s->pos; }

// An openvpn section whose interface name is not linked is skipped, since there is no type to
// judge. Otherwise the fault is logged at the reference and at the interface's dev item, or at the
// interface section itself when dev was not written.
int cdf_openvpn_interfaces_types(void *base)
{
    int fail = 0;
    for (cfg_section *vpn = sections(base, f_openvpn); vpn; vpn = vpn->next) {
        cfg_section *iface = linked(vpn, f_ifname);
        if (!iface)
            continue;
        int type = iface_type(iface);
        if (type == IFACE_TUN || type == IFACE_TAP)
            continue;
        static const char *const form =
            "OVPN-502-E %[]F OPENVPN %[']s must reference an INTERFACE of type TUN or TAP (%[']s)";
        logmsg(0, form, print_parser_pos, where(slot(vpn, f_interface)), vpn->name, iface->name);
        cfg_item *dev = slot(iface, f_dev);
        logmsg(0, form, print_parser_pos, dev && dev->present ? &dev->pos : section_pos(iface), vpn->name,
               iface->name);
        fail = 1;
    }
    return fail;
}

// Tests that pool and pushed addresses lie in the network of the linked interface. in_net is false
// for null, so a pool on an interface without an address of that family is a fault too, and
// shown() then stands in for the missing address in the message.
int cdf_openvpn_ip_addrs(void *base)
{
    int fail = 0;
    for (cfg_section *vpn = sections(base, f_openvpn); vpn; vpn = vpn->next) {
        cfg_section *iface = linked(vpn, f_ifname);
        if (!iface)
            continue;
        const ip_addr *net4 = iface_v4(iface), *net6 = iface_v6(iface);
        cfg_item *v4_item = slot(iface, f_ipv4), *v6_item = slot(iface, f_ipv6);
        const cfg_position *at_v4 = v4_item && v4_item->present ? &v4_item->pos : &iface->pos;
        const cfg_position *at_v6 = v6_item && v6_item->present ? &v6_item->pos : &iface->pos;
        if (has(vpn, f_pool)) {
            const ip_addr *start = addr(vpn, f_pool_start), *end = addr(vpn, f_pool_end);
            // Testing both ends is enough: with a prefix mask, everything between two addresses of
            // a network is in it as well.
            if (!in_net(start, net4) || !in_net(end, net4)) {
                static const char *const form = "OVPN-503-E %[]F Ifconfig-pool addresses (%[n]i--%[n]i) in OPENVPN "
                                                "%[']s must respect INTERFACE %[']s network range (%[mn]i)";
                logmsg(0, form, print_parser_pos, &slot(vpn, f_pool)->pos, shown(start), shown(end), vpn->name,
                       iface->name, shown(net4));
                logmsg(0, form, print_parser_pos, at_v4, shown(start), shown(end), vpn->name, iface->name,
                       shown(net4));
                fail = 1;
            }
        }
        if (has(vpn, f_pool6)) {
            const ip_addr *a = addr(vpn, f_pool6_addr);
            if (!in_net(a, net6)) {
                static const char *const form = "OVPN-512-E %[]F Ifconfig-ipv6-pool address (%[n]i) in OPENVPN %[']s "
                                                "must respect INTERFACE %[']s IPv6 network range (%[mn]i)";
                logmsg(0, form, print_parser_pos, &slot(vpn, f_pool6)->pos, shown(a), vpn->name, iface->name,
                       shown(net6));
                logmsg(0, form, print_parser_pos, at_v6, shown(a), vpn->name, iface->name, shown(net6));
                fail = 1;
            }
        }
        // Unlike the pools, a ccd without a push is no fault, hence the null tests before in_net.
        // A push on an interface lacking that family is still reported.
        for (cfg_section *ccd = sections(vpn, f_ccd); ccd; ccd = ccd->next) {
            const ip_addr *p4 = pushed_v4(ccd), *p6 = pushed_v6(ccd);
            if (p4 && !in_net(p4, net4)) {
                static const char *const form = "OVPN-504-E %[]F Ifconfig-push address (%[n]i) used in OPENVPN %[']s "
                                                "must respect the INTERFACE %[']s network range (%[mn]i)";
                logmsg(0, form, print_parser_pos, &ccd->pos, p4, vpn->name, iface->name, shown(net4));
                logmsg(0, form, print_parser_pos, &iface->pos, p4, vpn->name, iface->name, shown(net4));
                fail = 1;
            }
            if (p6 && !in_net(p6, net6)) {
                static const char *const form = "OVPN-513-E %[]F Ifconfig-ipv6-push address (%[n]i) used in OPENVPN "
                                                "%[']s must respect the INTERFACE %[']s IPv6 network range (%[mn]i)";
                logmsg(0, form, print_parser_pos, &ccd->pos, p6, vpn->name, iface->name, shown(net6));
                logmsg(0, form, print_parser_pos, at_v6, p6, vpn->name, iface->name, shown(net6));
                fail = 1;
            }
        }
    }
    return fail;
}

// net30 topology on a TUN device: clients get /30 blocks.
bool net30(const cfg_section *vpn, const cfg_section *iface, bool need_tun_when_unset)
{
    // A written topology decides alone, and number 0 is the one that counts as net30. Without one,
    // need_tun_when_unset chooses: cdf_openvpn_tun_addrs passes false because it has already
    // required a TUN, while cdf_openvpn_ccd_push_collide passes true because its interface may be
    // of another type or null.
    if (has(vpn, f_topology))
        return num(vpn, f_topo) == 0;
    return !need_tun_when_unset || iface_type(iface) == IFACE_TUN;
}

// Reads the IPv4 member without looking at the type, so callers must have checked for IP_V4 first.
// Host order is what makes the shifts, masks and range comparisons below meaningful.
uint32_t host_order(const ip_addr *a) { return ntohl(a->v4.addr); }

// Applies only to TUN interfaces with net30 addressing, where the first and last address of a /30
// block cannot belong to a client.
int cdf_openvpn_tun_addrs(void *base)
{
    int fail = 0;
    for (cfg_section *vpn = sections(base, f_openvpn); vpn; vpn = vpn->next) {
        cfg_section *iface = linked(vpn, f_ifname);
        if (!iface || iface_type(iface) != IFACE_TUN || !net30(vpn, iface, false))
            continue;
        for (cfg_section *ccd = sections(vpn, f_ccd); ccd; ccd = ccd->next) {
            const ip_addr *p4 = pushed_v4(ccd);
            if (!p4 || p4->type != IP_V4)
                continue;
            uint32_t low = host_order(p4) & 3;
            if (low != 0 && low != 3)
                continue;
            static const char *const form =
                "OVPN-505-E %[]F Address pushing in OPENVPN %[']s (%[n]i) must respect INTERFACE %[']s type (tun).";
            logmsg(0, form, print_parser_pos, &slot(ccd, f_push)->pos, vpn->name, p4, iface->name);
            logmsg(0, form, print_parser_pos, &iface->pos, vpn->name, p4, iface->name);
            fail = 1;
        }
    }
    return fail;
}

bool same_v4(const ip_addr *a, const ip_addr *b, bool blocks)
{
    if (!a || !b || a->type != IP_V4 || b->type != IP_V4)
        return false;
    return blocks ? (host_order(a) >> 2) == (host_order(b) >> 2) : host_order(a) == host_order(b);
}

// The address with the mask of its /30 block, for the messages of the block comparison.
ip_addr block_of(const ip_addr *a)
{
    ip_addr b = *a;
    b.v4.mask = htonl(0xfffffffcu);
    return b;
}

void report_v4(const char *exact, const char *block, const cfg_position *at, const ip_addr *a, bool blocks)
{
    if (blocks) {
        ip_addr b = block_of(a);
        logmsg(0, block, print_parser_pos, at, &b);
    } else {
        logmsg(0, exact, print_parser_pos, at, a);
    }
}

// Each ccd is tested against the address pools, the interface's own addresses and the ccd sections
// before it. Pool collisions are warnings and leave fail at 0; the other two are errors. Because
// only earlier sections are scanned, each pair is compared once, and the work grows with the
// square of the number of ccd sections.
int cdf_openvpn_ccd_push_collide(void *base)
{
    static const char *const collide = "OVPN-506-E %[]F OPENVPN pushing address collision: %[n]i";
    static const char *const collide30 = "OVPN-506-E %[]F OPENVPN pushing address collision: %[nm]i";
    int fail = 0;
    for (cfg_section *vpn = sections(base, f_openvpn); vpn; vpn = vpn->next) {
        cfg_section *first = sections(vpn, f_ccd);
        if (!first)
            continue;
        cfg_section *iface = linked(vpn, f_ifname);
        // iface may be null here. iface_type then answers IFACE_NONE, so without a written
        // topology the comparison falls back to whole addresses.
        bool blocks = net30(vpn, iface, true);
        cfg_item *pool = slot(vpn, f_pool), *pool6 = slot(vpn, f_pool6);
        for (cfg_section *c = first; c; c = c->next) {
            const ip_addr *p4 = pushed_v4(c), *p6 = pushed_v6(c);
            cfg_item *c4 = slot(c, f_push), *c6 = slot(c, f_push6);
            // f_pool_warn switches only this IPv4 warning on; the IPv6 pool below is tested
            // regardless of it.
            if (pool && pool->present && num(vpn, f_pool_warn) && p4 && p4->type == IP_V4) {
                const ip_addr *s = addr(vpn, f_pool_start), *e = addr(vpn, f_pool_end);
                if (s && e && s->type == IP_V4 && e->type == IP_V4) {
                    uint32_t lo = host_order(s), hi = host_order(e), a = host_order(p4);
                    if (lo > hi)
                        std::swap(lo, hi);
                    if (a >= lo && a <= hi) {
                        static const char *const form = "OVPN-510-W %[]F Ifconfig-pool (%[n]i--%[n]i) collides with "
                                                        "the ifconfig-push address (%[n]i) of ccd %s";
                        logmsg(0, form, print_parser_pos, &c4->pos, s, e, p4, c->name);
                        logmsg(0, form, print_parser_pos, &pool->pos, s, e, p4, c->name);
                    }
                }
            }
            if (pool6 && pool6->present && p6) {
                const ip_addr *net = addr(vpn, f_pool6_addr);
                // The IPv6 pool is given as one address with its network rather than as a start
                // and an end, so membership replaces the range test.
                if (in_net(p6, net)) {
                    static const char *const form = "OVPN-515-W %[]F Ifconfig-ipv6-pool (%[n]i) collides with the "
                                                    "ifconfig-ipv6-push address (%[n]i) of ccd %s";
                    logmsg(0, form, print_parser_pos, &c6->pos, net, p6, c->name);
                    logmsg(0, form, print_parser_pos, &pool6->pos, net, p6, c->name);
                }
            }
            // An unlinked interface skips only this comparison; the search for duplicates among
            // the ccd sections below still runs.
            if (iface) {
                const ip_addr *own = iface_v4(iface), *own6 = iface_v6(iface);
                if (same_v4(p4, own, blocks)) {
                    if (blocks) {
                        ip_addr a = block_of(p4), b = block_of(own);
                        logmsg(0, "OVPN-511-E %[]F OPENVPN pushing address (%[nm]i) must not collide with the "
                                  "INTERFACE address (%[nm]i)",
                               print_parser_pos, &c4->pos, &a, &b);
                    } else {
                        logmsg(0, "OVPN-511-E %[]F OPENVPN pushing address (%[n]i) must not collide with the "
                                  "INTERFACE address (%[n]i)",
                               print_parser_pos, &c4->pos, p4, own);
                    }
                    fail = 1;
                }
                // IPv6 addresses are compared whole even when blocks is set, as the /30 rule
                // concerns IPv4 only.
                if (p6 && same_ip(p6, own6)) {
                    logmsg(0, "OVPN-511-E %[]F OPENVPN pushing address (%[n]i) must not collide with the "
                              "INTERFACE address (%[n]i)",
                           print_parser_pos, &c6->pos, p6, own6);
                    fail = 1;
                }
            }
            logmsg(0, "OVPN-822-D %[]F Checking collision for ccd %[']s (%[n]i)", print_parser_pos, &c->pos, c->name,
                   shown(p4));
            // The most recent earlier section with the same address.
            cfg_section *hit = nullptr;
            // Both flags are overwritten together with hit, so they describe that one section.
            // With three sections pushing the same address, the third is reported against the
            // second and the second against the first.
            bool hit4 = false, hit6 = false;
            for (cfg_section *e = first; e != c; e = e->next) {
                bool same4 = same_v4(p4, pushed_v4(e), blocks);
                bool same6 = p6 && same_ip(p6, pushed_v6(e));
                if (same4 || same6) {
                    hit = e;
                    hit4 = same4;
                    hit6 = same6;
                }
            }
            if (!hit)
                continue;
            if (hit4) {
                // Logs the earlier section first, then the current one, so both places of the
                // collision can be found.
                report_v4(collide, collide30, &slot(hit, f_push)->pos, pushed_v4(hit), blocks);
                report_v4(collide, collide30, &c4->pos, p4, blocks);
            }
            if (hit6) {
                logmsg(0, collide, print_parser_pos, &slot(hit, f_push6)->pos, pushed_v6(hit));
                logmsg(0, collide, print_parser_pos, &c6->pos, p6);
            }
            fail = 1;
        }
    }
    return fail;
}

// IPsec

// An enumerated DH group stored as a plain number that is no group.
int bad_dh_group(void *base, const char *arg)
{
    // The schema record of base is searched for arg, and the element's enumeration supplies the
    // permitted numbers. If the element is not found or has no enumeration there is nothing to
    // compare with, and the answer is 0.
    const cdf_node *rec = cfg_record_of(base);
    const cdf_node *el = rec ? find_cdf(const_cast<cdf_node *>(rec), arg) : nullptr;
    if (!el || !el->link || !el->link->enumdesc)
        return 0;
    cfg_field f(arg);
    uint64_t group = num(base, f);
    // The value table ends with a null name, so the loop needs no count.
    for (const cdf_enum_value *v = el->link->enumdesc->values; v && v->name; ++v)
        if (static_cast<uint64_t>(v->number) == group)
            return 0;
    logmsg(0, "IPSE-803-E %[]F Invalid value %u of DH group", print_parser_pos, &cfg_parser.tokpos,
           static_cast<unsigned>(group));
    return 1;
}

// Two registered names for one test: both structures keep the number under "group", and base
// decides which of them is read.
int cdf_ipsec1_dh_group(void *base) { return bad_dh_group(base, "group"); }
int cdf_ipsec2_pfs_group(void *base) { return bad_dh_group(base, "group"); }

const cfg_field f_t_addr("addr"), f_t_dest("dest");


// Expects an IPv4 or IPv6 address, as is_ip ensures in the caller; whatever is not IP_V4 is read
// as 16 bytes of IPv6.
bool zero_ip(const ip_addr *a)
{
    if (a->type == IP_V4)
        return a->v4.addr == 0;
    static const uint8_t none[16] = {};
    return memcmp(a->addr6, none, 16) == 0;
}

// A missing destination, one of another type and an all-zero one are all faults. is_ip has to run
// first, because it rules out the null that zero_ip would dereference.
int cdf_ipsec_tunnel_dest(void *base)
{
    const ip_addr *d = addr(base, f_t_dest);
    return !is_ip(d) || zero_ip(d);
}

// These belong to different structures: the tunnel-mode and transport-mode paths to ipsec
// sections, the peer paths to ipsec-remote sections, and "tunnel" to the interfaces either of them
// links to.
const cfg_field f_ipsec("ipsec"), f_ipsec_remote("ipsec-remote"), f_transport("transport-mode"),
    f_transport_iface("transport-mode.interface"), f_tunnel_mode("tunnel-mode"), f_tm_tunnel("tunnel-mode.tunnel"),
    f_tm_dest("tunnel-mode.tunnel.dest"), f_iface_tunnel("tunnel"), f_iface_tunnel_dest("tunnel.dest"),
    f_peer("peer"), f_peer_mode("peer.mode"), f_peer_iface("peer.iface"), f_peer_host("peer.peer");


// Null means the interface has no tunnel item, which remote_match takes as "any address".
const ip_addr *tunnel_dest_of(const cfg_section *iface)
{
    return has(iface, f_iface_tunnel) ? addr(iface, f_iface_tunnel_dest) : nullptr;
}

// The remote address of an ipsec section; *lost when its transport interface is unknown.
const ip_addr *ipsec_remote_addr(const cfg_section *s, bool *lost)
{
    *lost = false;
    // Tunnel mode takes precedence over transport mode. A null result has two meanings that *lost
    // separates: with *lost false the address is merely unset and matches anything, with *lost
    // true the section has to be left out.
    if (has(s, f_tm_tunnel))
        return addr(s, f_tm_dest);
    if (has(s, f_transport)) {
        cfg_section *iface = linked(s, f_transport_iface);
        *lost = !iface;
        return iface ? tunnel_dest_of(iface) : nullptr;
    }
    return nullptr;
}

const ip_addr *peer_addr(const cfg_section *r, bool *lost)
{
    *lost = false;
    if (!has(r, f_peer))
        return nullptr;
    // In mode 1 the address comes from the tunnel of the linked interface, and only this path can
    // set *lost; in the other modes it is the peer's own address.
    if (num(r, f_peer_mode) == 1) {
        cfg_section *iface = linked(r, f_peer_iface);
        *lost = !iface;
        return iface ? tunnel_dest_of(iface) : nullptr;
    }
    return addr(r, f_peer_host);
}

// Unset addresses match any address.
bool remote_match(const ip_addr *a, const ip_addr *b)
{
    if (!a || !b || a->type == IP_NONE || b->type == IP_NONE)
        return true;
    return a->type == b->type && ipcmp(a, b) == 0;
}

// The first pass looks for a matching ipsec-remote for every ipsec section, and only its failures
// set the result. The second pass goes over the ipsec-remote sections and warns about duplicates
// and about those no ipsec section uses.
int cdf_ipsec_remote_sections(void *base)
{
    int fail = 0;
    cfg_section *remotes = sections(base, f_ipsec_remote);
    for (cfg_section *s = sections(base, f_ipsec); s; s = s->next) {
        bool lost;
        const ip_addr *a = ipsec_remote_addr(s, &lost);
        // A lost address is null and would match every remote, hiding a missing section, so it is
        // skipped before any comparison.
        if (lost)
            continue;
        logmsg(0, "IPSE-920-T %s(): Checking %s %[']s with address %[n]i", "cdf_ipsec_remote_sections", "IPSEC",
               s->name, shown(a));
        bool found = false;
        for (cfg_section *r = remotes; r && !found; r = r->next) {
            bool lost_r;
            const ip_addr *p = peer_addr(r, &lost_r);
            if (lost_r)
                continue;
            logmsg(0, "IPSE-920-T %s(): Checking %s %[']s with address %[n]i", "cdf_ipsec_remote_sections",
                   "IPSEC-REMOTE", r->name, shown(p));
            found = remote_match(a, p);
        }
        if (!found) {
            logmsg(0, "IPSE-520-E %[]F No IPSEC-REMOTE section found for remote address (%[n]i)", print_parser_pos,
                   &s->pos, shown(a));
            fail = 1;
        }
    }
    for (cfg_section *r = remotes; r; r = r->next) {
        bool lost;
        const ip_addr *a = peer_addr(r, &lost);
        if (lost)
            continue;
        // Only earlier sections are compared, and the search stops at the first match, so each
        // ipsec-remote gets at most one duplicate warning.
        for (cfg_section *e = remotes; e != r; e = e->next) {
            bool lost_e;
            const ip_addr *p = peer_addr(e, &lost_e);
            if (!lost_e && remote_match(a, p)) {
                logmsg(0, "IPSE-521-W %[]F Duplicite remote address (%[n]i) found in %[']s section", print_parser_pos,
                       &r->pos, shown(a), e->name);
                break;
            }
        }
        bool used = false;
        for (cfg_section *s = sections(base, f_ipsec); s && !used; s = s->next) {
            bool lost_s;
            const ip_addr *p = ipsec_remote_addr(s, &lost_s);
            // lost_s is tested first, otherwise an ipsec section with an unknown interface would
            // count as using every remote.
            used = !lost_s && remote_match(p, a);
        }
        if (!used)
            logmsg(0, "IPSE-522-W %[]F No IPSEC section refers to remote address (%[n]i)", print_parser_pos, &r->pos,
                   shown(a));
    }
    return fail;
}

// Routing daemons

const cfg_field f_area("area"), f_id_mode("id.mode"), f_id_num("id.id"), f_area_iface("interface"),
    f_iface("iface"), f_iface_mode("mode"), f_iface_name("name");

// One area numbered 0 in id mode 0 is allowed; from the second on the check fails, with a single
// message at the enclosing section however many there are. base must be a section, since its
// position is read.
int cdf_ospf_areas_invalid(void *base)
{
    int backbones = 0;
    for (cfg_section *a = sections(base, f_area); a; a = a->next)
        if (num(a, f_id_mode) == 0 && num(a, f_id_num) == 0)
            ++backbones;
    if (backbones < 2)
        return 0;
    logmsg(0, "CZMR-541-E %[]F Multiple OSPF area 0 definition", print_parser_pos,
           &static_cast<cfg_section *>(base)->pos);
    return 1;
}

// Gives warnings only and always returns 0, so nothing found here counts as a fault. base must be
// the area section, whose position the first message uses.
int cdf_ospf_area_interfaces(void *base)
{
    auto *area = static_cast<cfg_section *>(base);
    cfg_section *first = sections(base, f_area_iface);
    int count = 0;
    for (cfg_section *s = first; s; s = s->next)
        ++count;
    for (cfg_section *s = first; s; s = s->next) {
        for (cfg_item *i = items(s, f_iface); i; i = i->next) {
            // Mode 0 is the ANY entry. It has no name to compare, so after the possible warning
            // the loop moves on.
            if (num(i, f_iface_mode) == 0) {
                if (count > 1)
                    logmsg(0, "CZMR-551-W %[]F Only one INTERFACE allowed when IFACE ANY used", print_parser_pos,
                           &area->pos);
                continue;
            }
            const cfg_name_value *n = cfg_name(f_iface_name.on(i), i);
            if (!n || !n->name)
                continue;
            // Looking only at later sections reports a pair once, at the earlier item. For example
            // eth0 in the first section and ETH0 in the third give one warning, as case is
            // ignored; repeats within one section are not looked for.
            for (cfg_section *later = s->next; later; later = later->next)
                for (cfg_item *j = items(later, f_iface); j; j = j->next) {
                    const cfg_name_value *m = cfg_name(f_iface_name.on(j), j);
                    if (num(j, f_iface_mode) == 1 && m && m->name && !strcasecmp(m->name, n->name))
                        logmsg(0, "CZMR-554-W %[]F Interface '%s' used also in section '%s'", print_parser_pos,
                               &i->pos, n->name, later->name);
                }
        }
    }
    return 0;
}

int cdf_ospf_area_interface_ifaces(void *base)
{
    int any = 0, all = 0;
    for (cfg_item *i = items(base, f_iface); i; i = i->next) {
        ++all;
        if (num(i, f_iface_mode) == 0)
            ++any;
    }
    // ANY has to be the sole entry: one ANY beside a named interface gives any 1 and all 2 and
    // warns, as do two ANY entries. The result stays 0 either way.
    if (any && all > 1)
        logmsg(0, "CZMR-550-W %[]F Cannot use IFACE ANY with other IFACEs", print_parser_pos, &cfg_parser.tokpos);
    return 0;
}

// The address text as inet_aton takes it: one to four parts, decimal, octal or hexadecimal.
bool dotted_ipv4(const char *text)
{
    // Only whether the text parses matters, and the address is dropped. Short forms pass too:
    // "10.1" is read as 10.0.0.1. Null and empty text are refused before inet_aton sees them.
    in_addr a;
    return text && *text && inet_aton(text, &a) != 0;
}

const cfg_field f_ospf_mode("mode"), f_ospf_addr("addr"), f_password("password");

// In mode 1 a missing address is a fault as well, because dotted_ipv4 is false for null; in other
// modes the text is not looked at.
int cdf_ospf_area_bad_number(void *base)
{
    return num(base, f_ospf_mode) == 1 && !dotted_ipv4(str(base, f_ospf_addr));
}

// The limit depends on the mode: in mode 1 a password of 8 characters passes and 9 fails, in mode
// 2 16 pass and 17 fail. A missing password has length 0 and passes, and other modes have no
// limit.
int cdf_check_ospf_password(void *base)
{
    const char *pw = str(base, f_password);
    size_t len = pw ? strlen(pw) : 0;
    uint64_t mode = num(base, f_ospf_mode);
    return (mode == 1 && len > 8) || (mode == 2 && len > 16);
}


} // namespace

// extern is needed because a const array at namespace scope is otherwise local to its file, and
// the registry could not link to it. The null entry must stay last, as the registry's loop stops
// there.
extern const cdf_check_def cdf_vpn_checks[] = {
    {"cdf_openvpn_tcp_server_one_remote", cdf_openvpn_tcp_server_one_remote},
    {"cdf_openvpn_proto_listen_remote", cdf_openvpn_proto_listen_remote},
    {"cdf_openvpn_interfaces_types", cdf_openvpn_interfaces_types},
    {"cdf_openvpn_ip_addrs", cdf_openvpn_ip_addrs},
    {"cdf_openvpn_tun_addrs", cdf_openvpn_tun_addrs},
    {"cdf_openvpn_ccd_push_collide", cdf_openvpn_ccd_push_collide},
    {"cdf_ipsec1_dh_group", cdf_ipsec1_dh_group},
    {"cdf_ipsec2_pfs_group", cdf_ipsec2_pfs_group},
    {"cdf_ipsec_tunnel_dest", cdf_ipsec_tunnel_dest},
    {"cdf_ipsec_remote_sections", cdf_ipsec_remote_sections},
    {"cdf_ospf_areas_invalid", cdf_ospf_areas_invalid},
    {"cdf_ospf_area_interfaces", cdf_ospf_area_interfaces},
    {"cdf_ospf_area_interface_ifaces", cdf_ospf_area_interface_ifaces},
    {"cdf_ospf_area_bad_number", cdf_ospf_area_bad_number},
    {"cdf_check_ospf_password", cdf_check_ospf_password},
    {nullptr, nullptr},
};

