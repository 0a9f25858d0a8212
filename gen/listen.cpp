/*
 * Expands listen-on sections into flat socket records and prints them in whatever line shape a
 * caller asks for. get_iface_addrs walks the three kinds of socket entry, takes each address
 * either as written or from an interface section through interface_addresses, and returns a pool
 * array of records. gen_listen_on calls it, filters the records by family and writes one item per
 * protocol prefix and port. Both pass a negative result up, so a caller can tell an unresolvable
 * address from an empty section.
 */
#include "gen/listen.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "runtime/log.h"
#include "runtime/pool.h"

using namespace gen;

namespace {

// The names joined by | let one field constant read the same attribute from any of the three
// socket section kinds.
const char *const socket_owners =
    "nameserver.listen-on.socket|tcp-proxy.listen-on.non-transparent|tcp-proxy.listen-on.transparent";
const field f_mode(socket_owners, "mode"), f_addr(socket_owners, "addr"), f_iface(socket_owners, "iface"),
    f_alias(socket_owners, "alias"), f_version(socket_owners, "version"), f_port(socket_owners, "port"),
    f_to(socket_owners, "to"), f_proto(socket_owners, "proto");
// The order here is the order of the resulting records, and so of the printed addresses.
const field f_chains[] = {{"nameserver.listen-on", "socket"}, {"tcp-proxy.listen-on", "non-transparent"},
                          {"tcp-proxy.listen-on", "transparent"}};
const field f_ipv4("interface", "ipv4.addr"), f_ipv6("interface", "ipv6.addr"), f_has_ipv4("interface", "ipv4"),
    f_has_ipv6("interface", "ipv6"), f_aliases("interface", "alias"), f_alias_ipv4("interface.alias", "ipv4.addr"),
    f_alias_ipv6("interface.alias", "ipv6.addr"), f_alias_has4("interface.alias", "ipv4"),
    f_alias_has6("interface.alias", "ipv6");

// Appends the host addresses of an interface and of its selected aliases to out, and returns true
// only if something was added. Version 4 or 6 restricts the family; other values take both. A null
// interface yields false, which get_iface_addrs turns into an error.
bool interface_addresses(const cfg_section *iface, int version, const cfg_list *aliases, std::vector<ip_addr> &out)
{
    if (!iface)
        return false;
    size_t before = out.size();
    if (version != 6 && has(iface, f_has_ipv4) && addr(iface, f_ipv4))
        out.push_back(host_of(addr(iface, f_ipv4)));
    if (version != 4 && has(iface, f_has_ipv6) && addr(iface, f_ipv6))
        out.push_back(host_of(addr(iface, f_ipv6)));
    for (cfg_section *a = sections(iface, f_aliases); a; a = a->next) {
        // Without an alias list only the interface's own addresses count; with one, an alias is
        // taken when strinlist returns 0 for its name.
        if (!aliases || strinlist(aliases, a->name) != 0)
            continue;
        if (version != 6 && has(a, f_alias_has4) && addr(a, f_alias_ipv4))
            out.push_back(host_of(addr(a, f_alias_ipv4)));
        if (version != 4 && has(a, f_alias_has6) && addr(a, f_alias_ipv6))
            out.push_back(host_of(addr(a, f_alias_ipv6)));
    }
    return out.size() > before;
}

} // namespace

// Works on a copy, so the configuration's own address keeps its mask and port. The all-ones mask
// reads the same in either byte order.
ip_addr host_of(const ip_addr *a)
{
    ip_addr h = *a;
    if (h.type == IP_V4)
        h.v4.mask = 0xffffffffu;
    else if (h.type == IP_V6)
        h.prefix = 128;
    h.port = 0;
    h.res = nullptr;
    return h;
}

const char *host_text(const ip_addr *a)
{
    if (!a)
        return "";
    ip_addr h = host_of(a);
    return zevip2asc(&h, 0);
}

// The text lives in one static buffer that the next call overwrites, so use or copy it first. A
// null address gives 0.0.0.0.
const char *dotted_mask(const ip_addr *a)
{
    static char buf[INET_ADDRSTRLEN];
    struct in_addr m;
    m.s_addr = a ? a->v4.mask : 0;
    inet_ntop(AF_INET, &m, buf, sizeof buf);
    return buf;
}

// Collects everything in a vector first, so a failure halfway returns -1 with *sockets still null
// and no array allocated. The array belongs to the pool; callers do not free it.
int get_iface_addrs(pool *p, const void *listen_on, void **sockets, int flags)
{
    (void)flags;
    *sockets = nullptr;
    if (!listen_on)
        return 0;
    std::vector<listen_socket> found;
    for (const field &chain : f_chains) {
        for (const cfg_item *s = items(listen_on, chain); s; s = s->next) {
            unsigned lo = static_cast<unsigned>(num(s, f_port)), to = static_cast<unsigned>(num(s, f_to));
            listen_socket rec{};
            rec.port_lo = static_cast<uint16_t>(lo);
            // An end port that is missing or below the start collapses to a single port: port 53
            // with end 0 gives 53 to 53, while 8000 with end 8010 keeps the range.
            rec.port_hi = static_cast<uint16_t>(to > lo ? to : lo);
            rec.proto = static_cast<int>(num(s, f_proto));
            std::vector<ip_addr> addrs;
            if (num(s, f_mode) == 1) {
                const cfg_section *iface = linked(s, f_iface);
                int version = static_cast<int>(num(s, f_version));
                if (!interface_addresses(iface, version, list(s, f_alias), addrs)) {
                    logmsg(0, "CZMR-394-E Interface %[']s has no address to listen on", iface ? iface->name : "");
                    return -1;
                }
            } else {
                const ip_addr *a = addr(s, f_addr);
                if (!a || (a->type != IP_V4 && a->type != IP_V6)) {
                    logmsg(0, "CZMR-393-E Listening address %[']s must be resolved on the appliance",
                           a ? zevip2asc(a, 0) : "");
                    return -1;
                }
                addrs.push_back(host_of(a));
            }
            // An entry with several addresses becomes several records that share ports and
            // protocol.
            for (const ip_addr &a : addrs) {
                rec.address = a;
                found.push_back(rec);
            }
        }
    }
    if (found.empty())
        return 0;
    auto *array = static_cast<listen_socket *>(pool_malloc(p ? p : current_pool, found.size() * sizeof(listen_socket)));
    if (!array)
        return -1;
    memcpy(static_cast<void *>(array), found.data(), found.size() * sizeof(listen_socket));
    *sockets = array;
    return static_cast<int>(found.size());
}

int gen_listen_on(out_file *o, const cfg_section *listen_on, const char *first_prefix, const char *separator,
                  const char *line_end, const char *addr_port_sep, int addr_flag, int port_first, int family,
                  int proto_prefixes)
{
    void *array = nullptr;
    int n = get_iface_addrs(current_pool, listen_on, &array, 0);
    if (n < 1)
        return n;
    const auto *socks = static_cast<const listen_socket *>(array);
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const listen_socket &s = socks[i];
        int t = s.address.type;
        // Only the opposite family is dropped, so family 0 lets both through.
        if ((family == 4 && t == IP_V6) || (family == 6 && t == IP_V4))
            continue;
        const char *text = zevip2asc(&s.address, addr_flag);
        std::vector<const char *> prefixes;
        if (!proto_prefixes || (t != IP_V4 && t != IP_V6 && t != IP_DOMAIN)) {
            prefixes = {""};
        } else if (s.proto == 1) {
            prefixes = t == IP_V4 ? std::vector<const char *>{"tcp:"}
                       : t == IP_V6 ? std::vector<const char *>{"tcp6:"}
                                    : std::vector<const char *>{"tcp:", "tcp6:"};
        } else if (s.proto == 2) {
            prefixes = t == IP_V4 ? std::vector<const char *>{"udp:"}
                       : t == IP_V6 ? std::vector<const char *>{"udp6:"}
                                    : std::vector<const char *>{"udp:", "udp6:"};
        } else {
            // With neither TCP nor UDP chosen, each port is printed once per protocol; a domain
            // name may resolve to either family and so gets all four prefixes.
            prefixes = t == IP_V4 ? std::vector<const char *>{"udp:", "tcp:"}
                       : t == IP_V6 ? std::vector<const char *>{"udp6:", "tcp6:"}
                                    : std::vector<const char *>{"udp:", "udp6:", "tcp:", "tcp6:"};
        }
        for (const char *prefix : prefixes)
            for (unsigned port = s.port_lo; port <= s.port_hi; ++port) {
                // With a separator all items share one line; without one, each item after the
                // first closes the previous line and starts again with first_prefix.
                if (!written)
                    puts_(o, first_prefix);
                else if (separator)
                    puts_(o, separator);
                else {
                    puts_(o, line_end);
                    puts_(o, first_prefix);
                }
                if (port_first)
                    put(o, "%s%u%s%s", prefix, port, addr_port_sep, text);
                else
                    put(o, "%s%s%s%u", prefix, text, addr_port_sep, port);
                ++written;
            }
    }
    // The last line is closed only if something was printed; when the family filter removes every
    // record, the output stays untouched.
    if (written)
        puts_(o, line_end);
    logmsg(0, "CZMR-900-D %s(): Generated %d address(es)", "gen_listen_on", written);
    return 0;
}
