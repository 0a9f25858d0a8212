// The system-wide check that no two listening sockets of one configuration overlap, and
// that no listening port range overlaps a range the system keeps for outgoing
// connections. Each new socket is compared with every socket registered before it.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfg/access.h"
#include "cfg/checks-proxy.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "runtime/iputil.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

namespace {

// apart() adds the kinds of two sockets and switches on the sum, so the values must keep the sums
// distinct: 0 and 2 are two sockets of the same kind, 1 is a mixed pair, 3 and 4 pair a system
// range with a listening socket, and 6 is two system ranges.
enum sock_kind { NON_TRANSPARENT = 0, TRANSPARENT = 1, SYSTEM_RANGE = 3 };

// address and pos are borrowed pointers, so what they point to must stay alive as long as the list
// is compared; the strings are copies. Both low and high belong to the range, in host byte order.
struct listen_socket {
    const ip_addr *address = nullptr;  // null: every address
    int family = 0;                    // 0 any, 4, 6
    int proto = 3;                     // 1 TCP, 2 UDP, 3 both
    int kind = NON_TRANSPARENT;
    // Set once the socket has been logged, so that one colliding with several later sockets is
    // logged a single time.
    bool reported = false;
    std::string name, owner, item;
    uint32_t low = 0, high = 0;
    const cfg_position *pos = nullptr;
};

std::vector<listen_socket> &sockets()
{
    // The list outlives a run, so cfg_listen_collision() must empty it before the next
    // configuration is checked.
    static std::vector<listen_socket> list;
    return list;
}

std::string socket_text(const listen_socket &s)
{
    static const char *const protos[] = {"*", "TCP", "UDP", "*"};
    char text[2048];
    // A null address must not reach the address format of the other branch. Transparent sockets
    // and system ranges are shown by name too, which may be empty.
    if (s.kind != NON_TRANSPARENT || !s.address)
        zevsnprintf(text, sizeof text, "%s %s %[']s:%u-%u/%s", s.owner.c_str(), s.item.c_str(), s.name.c_str(),
                    s.low, s.high, protos[s.proto & 3]);
    else
        zevsnprintf(text, sizeof text, "%s %s %[n]i:%u-%u/%s", s.owner.c_str(), s.item.c_str(), s.address, s.low,
                    s.high, protos[s.proto & 3]);
    return text;
}

bool full_range(const listen_socket &s) { return s.low == 1 && s.high == 65535; }

// Whether an earlier socket cannot collide with the new one, whatever their ports.
bool apart(const listen_socket &s, const listen_socket &n)
{
    // Protocols are bit masks: TCP 1 and UDP 2 share no bit, while TCP 1 and both 3 share one. For
    // families only the pair 4 and 6 gives an exclusive or of 2; with 0, any family, the result is
    // 4, 6 or 0, so the sockets stay comparable.
    if (!(s.proto & n.proto) || (s.family ^ n.family) == 2)
        return true;
    switch (s.kind + n.kind) {
    case 0:
        // When just one side has an address, a full range 1-65535 on the addressed side counts as
        // apart from the socket on every address. A narrower range goes on to the port comparison
        // in check_socket().
        if (!n.address)
            return full_range(s);
        if (s.address)
            return ipcmp(s.address, n.address) != 0;
        return full_range(n);
    case 1:
        return true;
    // Two transparent sockets can collide only if both the server address and the interface name
    // agree. The same server reached through two different interfaces is no collision.
    case 2:
        if (s.address && n.address)
            return ipcmp(s.address, n.address) != 0 || s.name != n.name;
        return false;
    // The tests look at n alone, which relies on the system ranges being registered before the
    // listening sockets. A single port inside a system range is accepted, and so is the full
    // range; a range such as 50000-50100 is left to the port comparison.
    case 3:
    case 4:
        return n.low == n.high || full_range(n);
    default:
        return true;
    }
}

// Builds a record, compares it with the registered ones and then registers it, colliding or not,
// so that later sockets are compared with it too. Returns -1 on an overlap and 0 otherwise, which
// lets callers gather results with a bitwise or.
int check_socket(const char *name, const ip_addr *address, int family, uint32_t low, uint32_t high, int proto,
                 int kind, const char *owner, const char *item, const cfg_position *pos)
{
    // The port inside an address is in network byte order, hence the conversion. It is used only
    // when no port was given separately.
    if (low == 0 && address)
        low = ntohs(address->port);
    listen_socket n;
    n.address = address;
    n.family = family;
    n.proto = proto == 0 ? 3 : proto & 3;
    n.kind = kind;
    // An upper end of 0 means a single port: low 8080 and high 0 become 8080-8080.
    n.high = high ? high : low;
    n.low = low;
    n.name = name ? name : "";
    n.owner = owner;
    n.item = item;
    n.pos = pos;
    // A non-transparent address of another type is left out before the comparison, so it neither
    // collides nor is registered.
    if (kind == NON_TRANSPARENT && address && address->type != IP_DOMAIN && address->type != IP_V4 &&
        address->type != IP_V6) {
        logmsg(0, "CZMR-987-T %[]F Ignoring socket: %s", print_parser_pos, pos, socket_text(n).c_str());
        return 0;
    }
    logmsg(0, "CZMR-987-D %[]F Verifying socket: %s", print_parser_pos, pos, socket_text(n).c_str());
    bool overlap = false;
    for (listen_socket &s : sockets()) {
        // Both ends are inclusive. An earlier 8000-8010 and a new 8010-8020 overlap at 8010, while
        // a new 8011-8020 is skipped because 8011 is above 8010.
        if (apart(s, n) || n.low > s.high || s.low > n.high)
            continue;
        overlap = true;
        if (!s.reported) {
            logmsg(0, "CZMR-587-E %[]F Overlaping socket: %s", print_parser_pos, s.pos, socket_text(s).c_str());
            s.reported = true;
        }
    }
    if (overlap) {
        logmsg(0, "CZMR-587-E %[]F Overlaping socket: %s", print_parser_pos, n.pos, socket_text(n).c_str());
        n.reported = true;
    }
    // Registered after the loop, so that the socket is not compared with itself, and after its
    // reported flag is settled, since the list keeps a copy.
    sockets().push_back(n);
    return overlap ? -1 : 0;
}

const cdf_node *son(const void *structure, const char *keyword)
{
    const cdf_node *rec = cfg_record_of(structure);
    return rec ? find_cdf(const_cast<cdf_node *>(rec), keyword) : nullptr;
}

// The value of the first argument of an item given in a section, of the interfaces.
const ip_addr *first_address(cfg_section *section, const char *keyword)
{
    const cdf_node *item = son(section, keyword);
    if (!item || item->type != cdf_item || (item->flags & CDF_REPEAT) || cfg_interp_excluded(item))
        return nullptr;
    auto *slot = static_cast<cfg_item *>(cfg_member(section, item));
    const cdf_node *arg = item->son;
    while (arg && arg->type != cdf_elem)
        arg = arg->next;
    if (!slot || !slot->present || !arg || (arg->flags & CDF_LIST) ||
        (arg->vtype != TYPE_HOST && arg->vtype != TYPE_NET && arg->vtype != TYPE_ADDR))
        return nullptr;
    auto *a = static_cast<const ip_addr *>(cfg_arg(slot, arg));
    return a && a->type != IP_NONE ? a : nullptr;
}

// For a repeatable member cfg_member() gives the place of the list head, so one more dereference
// leads to the first instance. An unsuitable or excluded keyword gives null, which callers' loops
// treat as an empty list.
cfg_section *instances(const void *s, const char *keyword)
{
    const cdf_node *m = son(s, keyword);
    if (!m || m->type != cdf_sect || !(m->flags & CDF_REPEAT) || cfg_interp_excluded(m))
        return nullptr;
    auto **head = static_cast<cfg_section **>(cfg_member(static_cast<cfg_section *>(const_cast<void *>(s)), m));
    return head ? *head : nullptr;
}

cfg_item *elements(const void *s, const char *keyword)
{
    const cdf_node *m = son(s, keyword);
    if (!m || m->type != cdf_item || !(m->flags & CDF_REPEAT) || cfg_interp_excluded(m))
        return nullptr;
    auto **head = static_cast<cfg_item **>(cfg_member(static_cast<cfg_section *>(const_cast<void *>(s)), m));
    return head ? *head : nullptr;
}

bool unspecified(const ip_addr *a)
{
    static const uint8_t zero6[16] = {};
    return (a->type == IP_V4 && a->v4.addr == 0) || (a->type == IP_V6 && !memcmp(a->addr6, zero6, 16));
}

// The interface that owns an address (its own or one of its aliases').
cfg_section *owner_of(cfg_section *system, const ip_addr *address)
{
    for (cfg_section *i = instances(system, "interface"); i; i = i->next) {
        for (const char *family : {"ipv4", "ipv6"}) {
            const ip_addr *a = first_address(i, family);
            if (a && !ipcmp(a, address))
                return i;
        }
        for (cfg_section *alias = instances(i, "alias"); alias; alias = alias->next)
            for (const char *family : {"ipv4", "ipv6"}) {
                const ip_addr *a = first_address(alias, family);
                if (a && !ipcmp(a, address))
                    return i;
            }
    }
    return nullptr;
}

struct element_values {
    uint64_t mode, version, port, to, proto;
    const ip_addr *addr;
    cfg_section *iface;
    cfg_list *alias;
};

// An iface that is absent or does not resolve gives a null pointer here, and the callers skip such
// elements in interface mode.
element_values values_of(cfg_item *el)
{
    cfg_field mode("mode"), version("version"), port("port"), to("to"), proto("proto"), addr("addr"), iface("iface"),
        alias("alias");
    const cfg_name_value *link = cfg_name(iface.on(el), el);
    return {cfg_uint(mode.on(el), el), cfg_uint(version.on(el), el), cfg_uint(port.on(el), el), cfg_uint(to.on(el), el),
            cfg_uint(proto.on(el), el), cfg_addr(addr.on(el), el), link ? link->target : nullptr,
            cfg_list_value(alias.on(el), el)};
}

enum { MODE_ADDRESS = 0, MODE_IFACE = 1 };

int check_listen_on(cfg_section *system, cfg_section *listen, const char *owner)
{
    int result = 0;
    for (cfg_item *el = elements(listen, "transparent"); el; el = el->next) {
        element_values v = values_of(el);
        cfg_field server("server-addr");
        const ip_addr *given = cfg_addr(server.on(el), el);
        if (!given)
            continue;
        // A copy of its own: the checks compare the pointed addresses later.
        auto *srv = static_cast<ip_addr *>(pool_calloc(current_pool, sizeof(ip_addr)));
        if (!srv)
            continue;
        *srv = *given;
        // The client-side port travels with the server address, so check_socket() can fall back on
        // it when the element gives no port of its own.
        if (v.addr)
            srv->port = v.addr->port;
        std::string name;
        if (v.mode == MODE_IFACE) {
            if (!v.iface)
                continue;
            name = v.iface->name;
        } else if (v.addr) {
            bool search = !unspecified(v.addr) || v.addr->type == IP_DOMAIN;
            if (v.addr->type == IP_V6 && srv->type == IP_V4) {
                if (srv->v4.addr != 0) {
                    search = !unspecified(v.addr);
                } else {
                    uint16_t port = srv->port;
                    host2ip(current_pool, "::", srv);
                    srv->port = port;
                }
            }
            // A specific listening address must belong to a configured interface, otherwise the
            // element is skipped. An unspecified one keeps the empty name.
            if (search) {
                cfg_section *i = owner_of(system, v.addr);
                if (!i)
                    continue;
                name = i->name;
            }
        }
        result |= check_socket(name.c_str(), srv, (int)v.version, (uint32_t)v.port, (uint32_t)v.to, (int)v.proto,
                               TRANSPARENT, owner, "listen-on", &el->pos);
    }
    for (cfg_item *el = elements(listen, "non-transparent"); el; el = el->next) {
        element_values v = values_of(el);
        auto add = [&](const ip_addr *a) {
            result |= check_socket(nullptr, a, (int)v.version, (uint32_t)v.port, (uint32_t)v.to, (int)v.proto,
                                   NON_TRANSPARENT, owner, "listen-on", &el->pos);
        };
        // In address mode a null address is passed on and stands for every address.
        if (v.mode == MODE_ADDRESS) {
            add(v.addr);
            continue;
        }
        if (!v.iface)
            continue;
        // Version 0 registers both addresses of the section, 4 and 6 just the matching one.
        auto both = [&](cfg_section *s) {
            const ip_addr *a4 = first_address(s, "ipv4");
            const ip_addr *a6 = first_address(s, "ipv6");
            if (a4 && v.version != 6)
                add(a4);
            if (a6 && v.version != 4)
                add(a6);
        };
        // Without an alias list the interface's own addresses are used; with one, the addresses of
        // the listed aliases replace them. strinlist() returns 0 for a match.
        if (getlistsize(v.alias) <= 0) {
            both(v.iface);
            continue;
        }
        for (cfg_section *alias = instances(v.iface, "alias"); alias; alias = alias->next)
            if (strinlist(v.alias, alias->name) == 0)
                both(alias);
    }
    return result;
}

int check_app_listen_on(cfg_section *system, const char *section)
{
    int result = 0;
    for (cfg_section *app = instances(system, section); app; app = app->next) {
        logmsg(0, "CZMR-988-T %s(): Verifying %s %s", "check_app_listen_on", section, app->name);
        const cdf_node *m = son(app, "listen-on");
        if (!m || m->type != cdf_sect || cfg_interp_excluded(m))
            continue;
        auto *listen = static_cast<cfg_section *>(cfg_member(app, m));
        if (listen)
            result |= check_listen_on(system, listen, section);
    }
    return result;
}

// A port range item of sysctl: its two ports in either order, defaults when absent.
int check_portrange(cfg_section *sysctl, const char *keyword)
{
    const cdf_node *item = son(sysctl, keyword);
    if (!item || item->type != cdf_item || cfg_interp_excluded(item))
        return 0;
    auto *slot = static_cast<cfg_item *>(cfg_member(sysctl, item));
    uint32_t ports[2] = {0, 0};
    int n = 0;
    for (const cdf_node *a = item->son; a && n < 2; a = a->next)
        if (a->type == cdf_elem && !(a->flags & CDF_LIST))
            ports[n++] = (uint32_t)cfg_load_uint(a->vtype, cfg_arg(slot, a));
    // With fewer than two plain elements there is no range to register.
    if (n < 2)
        return 0;
    // Ports given as 60000 and 50000 are registered as 50000-60000, since the overlap test needs
    // low not above high.
    uint32_t low = ports[0] < ports[1] ? ports[0] : ports[1];
    uint32_t high = ports[0] < ports[1] ? ports[1] : ports[0];
    return check_socket(nullptr, nullptr, 0, low, high, 3, SYSTEM_RANGE, "sysctl", keyword,
                        slot->present ? &slot->pos : &sysctl->pos);
}

} // namespace

int cfg_listen_collision(void *system_structure)
{
    auto *system = static_cast<cfg_section *>(system_structure);
    // The records left from an earlier run point into that run's configuration and must not be
    // compared.
    sockets().clear();
    int result = 0;
    // The system ranges go in first: apart() takes the later socket of a pair as the listening
    // one. The ranges do not collide with each other, their kinds adding up to 6.
    const cdf_node *sysctl = son(system, "sysctl");
    if (sysctl && sysctl->type == cdf_sect && !cfg_interp_excluded(sysctl)) {
        auto *s = static_cast<cfg_section *>(cfg_member(system, sysctl));
        for (const char *range : {"portrange-default", "portrange-high", "portrange-low"})
            result |= check_portrange(s, range);
    }
    // Results are gathered without stopping, so one run logs the collisions of all these sections.
    for (const char *section : {"atrmon", "dns-proxy", "ftp-proxy", "gk-proxy", "h323-proxy", "http-proxy",
                                "icap-server", "imap4-proxy", "pop3-proxy", "sip-proxy", "smtp-proxy", "sqlnet-proxy",
                                "tcp-proxy", "udp-proxy", "ssh-server", "nameserver"})
        result |= check_app_listen_on(system, section);
    return result != 0;
}
