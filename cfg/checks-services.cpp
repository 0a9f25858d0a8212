// Checks of the services: SNMP, mail forwarding, antivirus agents, authentication
// services, the URL database, monitoring records, and the listening sockets of every
// application of a system.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

#include "cfg/checks-util.h"
#include "cfg/checks.h"
#include "cfg/system.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

using namespace chk;

namespace {


// Nonzero from the 32nd server item on: 31 items pass, 32 fail. An empty chain counts as 0 and
// passes.
int cdf_fwd_server_count(void *base)
{
    static const cfg_field servers("server");
    int n = 0;
    for (cfg_item *s = items(base, servers); s; s = s->next)
        ++n;
    return n >= 32;
}



// Each kind of agent may run once: the second and every further one are reported, the
// first once with the second.
int cdf_more_av_agents(void *base)
{
    static const cfg_field antivirus("antivirus"), kav("kav-agent"), clamav("clamav-agent");
    int fail = 0;
    for (const cfg_field *agent : {&kav, &clamav}) {
        // Both variables start afresh for each agent kind, so one section with kav-agent and
        // another with clamav-agent pass together.
        cfg_section *first = nullptr;
        int seen = 0;
        for (cfg_section *s = sections(base, antivirus); s; s = s->next) {
            if (!has(s, *agent))
                continue;
            if (++seen == 1) {
                first = s;
                continue;
            }
            // The first section is named only now, because a single agent is no error. Three
            // sections with the same agent give three messages: two at the second section and one
            // at the third.
            if (seen == 2)
                logmsg(0, "CZMR-574-E %[]F Multiple antivirus agents", print_parser_pos, &first->pos);
            logmsg(0, "CZMR-574-E %[]F Multiple antivirus agents", print_parser_pos, &s->pos);
            fail = 1;
        }
    }
    return fail;
}

// Nonzero as soon as the chain has a second section; it stops there and does not count further. An
// empty chain passes.
int more_than_one(void *base, const cfg_field &chain)
{
    cfg_section *s = sections(base, chain);
    return s && s->next;
}

int cdf_ntlm_auth_multiple(void *base)
{
    static const cfg_field ntlm("ntlm-auth");
    return more_than_one(base, ntlm);
}

int cdf_kerberos_auth_multiple(void *base)
{
    static const cfg_field kerberos("kerberos-auth");
    return more_than_one(base, kerberos);
}

// Compares each proxy with the ones after it, so a pair is met once. Three proxies sharing one
// server name give three messages: 1-2, 1-3 and 2-3. The failure is counted in cfg_errors
// directly, which is why the return value stays 0.
int cdf_oob_auth_srv_multiple(void *base)
{
    static const cfg_field proxies("http-proxy"), srv("oob-auth-srv"), name("oob-auth-srv.name");
    for (cfg_section *a = sections(base, proxies); a; a = a->next) {
        // The name is read only where the oob-auth-srv item is given; proxies without it, or
        // without a name in it, take no part in the comparison.
        const cfg_name_value *n = has(a, srv) ? cfg_name(name.on(a), a) : nullptr;
        if (!n || !n->name)
            continue;
        for (cfg_section *b = a->next; b; b = b->next) {
            const cfg_name_value *m = has(b, srv) ? cfg_name(name.on(b), b) : nullptr;
            if (!m || !m->name || strcmp(n->name, m->name) != 0)
                continue;
            logmsg(0, "OOBA-590-C %[]F Duplicite OOB authentication server using name %[']s in HTTP-PROXY %[']s",
                   print_parser_pos, &a->pos, n->name, b->name);
            ++cfg_errors;
        }
    }
    return 0;
}

// Without the database section its category matches only warn: nothing is downloaded.
int cdf_sorvia_db_updates(void *base)
{
    // A present database section ends the check at once, as the warning concerns only matches used
    // without it.
    static const cfg_field db("sorvia-db"), acls("request-acl"), match("sorvia-db-match");
    if (has(base, db))
        return 0;
    static const cfg_field chains[] = {cfg_field("http-proxy"), cfg_field("icap-server")};
    for (const cfg_field &chain : chains) {
        for (cfg_section *p = sections(base, chain); p; p = p->next)
            for (cfg_section *acl = sections(p, acls); acl; acl = acl->next) {
                // The match may be stored as a chain of items or as a single slot, depending on
                // the record. The handle tells which, and the loop below then walks the chain or
                // runs once for a present slot.
                const cfg_handle &h = match.on(acl);
                cfg_item *first = h.place == CFG_ITEMS ? items(acl, match) : nullptr;
                cfg_item *one = h.place == CFG_SLOT ? slot(acl, match) : nullptr;
                for (cfg_item *m = first ? first : (one && one->present ? one : nullptr); m;
                     m = first ? m->next : nullptr)
                    logmsg(0, "SVDX-800-W %[]F Sorvia DataBase used, but database updates (SYSTEM.SORVIA-DB) not "
                              "enabled",
                           print_parser_pos, &m->pos);
            }
    }
    return 0;
}

// Listening sockets

enum { KIND_PLAIN = 0, KIND_TRANSPARENT = 1, KIND_SYSTEM = 3 };
// The values are bits, so a bitwise and of two masks shows whether two sockets share a protocol,
// and both is 1 | 2 = 3.
enum { PROTO_TCP = 1, PROTO_UDP = 2, PROTO_BOTH = 3 };

// One claimed port range. The pointers are borrowed, not copied, so the address, the names and the
// position must outlive the run of the collision check. Ports are in host byte order and both ends
// belong to the range.
struct listen_socket {
    const ip_addr *address;  // null: every address
    uint8_t family;          // 0 any, 4, 6
    uint8_t proto;           // mask of PROTO_TCP and PROTO_UDP
    uint8_t kind;
    bool reported;
    const char *name;        // interface of a transparent socket, "" for an unspecified address
    const char *owner;
    const char *item;
    uint32_t low, high;
    const cfg_position *pos;
};

// Registered sockets of the current run, in registration order.
std::vector<listen_socket> &listen_sockets()
{
    static std::vector<listen_socket> sockets;
    return sockets;
}

// Formats a socket for the messages. The text lives in one static buffer that the next call
// overwrites, so it must be used before another socket is formatted.
const char *socket_text(const listen_socket &s)
{
    static char buffer[2048];
    static const char *const protos[] = {"*", "TCP", "UDP", "*"};
    const char *proto = protos[s.proto & 3];
    // Plain sockets are shown by address; transparent and system ones by name, with an empty text
    // for a null name.
    if (s.kind) {
        zevsnprintf(buffer, sizeof buffer, "%s %s %[']s:%u-%u/%s", s.owner, s.item, s.name ? s.name : "", s.low,
                     s.high, proto);
    } else {
        // A socket without an address is printed through an all-zero ip_addr, since the format
        // needs an object to point to.
        static ip_addr every{};
        zevsnprintf(buffer, sizeof buffer, "%s %s %[n]i:%u-%u/%s", s.owner, s.item, s.address ? s.address : &every,
                     s.low, s.high, proto);
    }
    return buffer;
}

// Equal addresses of one kind that can be compared (names, IPv4, IPv6).
bool equal_address(const ip_addr *a, const ip_addr *b)
{
    bool comparable = a->type == IP_DOMAIN || a->type == IP_V4 || a->type == IP_V6;
    return comparable && a->type == b->type && ipcmp(a, b) == 0;
}

// Only exactly 1-65535 counts as the whole range. apart() uses this to let such sockets stand
// beside others in some combinations instead of colliding with every port.
bool whole_range(const listen_socket &s) { return s.low == 1 && s.high == 65535; }

// Whether the earlier socket s cannot collide with the new socket n whatever their ports.
bool apart(const listen_socket &s, const listen_socket &n)
{
    // Families are 0, 4 or 6, and only 4 ^ 6 gives 2; 0 ^ 4 is 4 and 0 ^ 6 is 6, so a socket of
    // any family still meets both versions. Sockets with no common protocol bit are apart as well.
    if (!(s.proto & n.proto) || (s.family ^ n.family) == 2)
        return true;
    // The sum identifies the pair of kinds: 0 is two plain sockets, 1 plain with transparent, 2
    // two transparent, 3 system with plain, 4 system with transparent. Two system ranges give 6
    // and fall to the default. A new kind must keep these sums distinct.
    switch (s.kind + n.kind) {
    case 0:
        // When either side has no address, the addresses cannot separate the two, and only a whole
        // range excuses the pair. With two addresses, equality alone decides.
        if (!n.address)
            return whole_range(s);
        if (s.address)
            return !equal_address(n.address, s.address);
        return whole_range(n);
    case 1:
        return true;
    case 2:
        // Transparent sockets collide only if both the server address and the interface name
        // agree; a null name equals an empty one. If either address is absent, the port ranges
        // decide.
        if (s.address && n.address) {
            if (!equal_address(s.address, n.address))
                return true;
            return strcmp(s.name ? s.name : "", n.name ? n.name : "") != 0;
        }
        return false;
    case 3:
    case 4:
        // Beside a kernel port range, a single port or the whole range is accepted. With
        // 49152-65535 registered, a new socket on 50000 passes, while 50000-50010 is reported.
        // Only the new socket n is examined, so the kernel ranges have to be registered first.
        return n.low == n.high || whole_range(n);
    default:
        return true;
    }
}

// The flag limits each socket to one message, however many others it overlaps.
void report_socket(listen_socket &s)
{
    if (s.reported)
        return;
    s.reported = true;
    logmsg(0, "CZMR-587-E %[]F Overlaping socket: %s", print_parser_pos, s.pos, socket_text(s));
}

// Registers one socket and compares it with those registered before it. Returns -1 on an overlap
// and 0 otherwise, so callers can combine results with a bitwise or. The socket is registered even
// when it collides, so later ones are still compared with it.
int check_socket(const char *name, const ip_addr *address, int family, uint32_t low, uint32_t high, int proto,
                 int kind, const char *owner, const char *item, const cfg_position *pos)
{
    // Port 0 means that the port is inside the address, where it is kept in network byte order;
    // without an address it stays 0.
    if (low == 0 && address)
        low = ntohs(address->port);
    // Defaults are settled here: protocol 0 becomes both, and an upper port of 0 becomes the lower
    // one. Thus 67 with 0 is the range 67-67.
    listen_socket n{address,
                    static_cast<uint8_t>(family),
                    static_cast<uint8_t>(proto == 0 ? PROTO_BOTH : proto & 3),
                    static_cast<uint8_t>(kind),
                    false,
                    name,
                    owner,
                    item,
                    low,
                    high ? high : low,
                    pos};
    // A plain socket whose address is neither a name nor IPv4 or IPv6 cannot be compared, so it is
    // logged and left out of the register. A null address is different: it stands for every
    // address and goes on.
    if (kind == KIND_PLAIN && address && address->type != IP_DOMAIN && address->type != IP_V4 &&
        address->type != IP_V6) {
        static constexpr const char *ignoring = "CZMR-987-T %[]F Ignoring socket: %s";
        // The text is made only for a message that goes out.
        if (!log_dropped(0, ignoring))
            logmsg(0, ignoring, print_parser_pos, pos, socket_text(n));
        return 0;
    }
    static constexpr const char *verifying = "CZMR-987-D %[]F Verifying socket: %s";
    if (!log_dropped(0, verifying))
        logmsg(0, verifying, print_parser_pos, pos, socket_text(n));
    auto &all = listen_sockets();
    bool overlap = false;
    for (listen_socket &s : all) {
        // Two closed ranges overlap when each starts no later than the other ends: 80-90 and
        // 90-100 share port 90, while 80-89 and 90-100 do not.
        if (apart(s, n) || !(n.low <= s.high && s.low <= n.high))
            continue;
        report_socket(s);
        overlap = true;
    }
    // The new socket is reported before it is copied into the register, so the copy carries the
    // flag and a later collision does not report it again. Adding it only after the loop also
    // keeps it from being compared with itself and keeps the loop's references valid.
    if (overlap)
        report_socket(n);
    all.push_back(n);
    return overlap ? -1 : 0;
}

const cfg_field f_interface("interface"), f_ipv4("ipv4"), f_ipv4_addr("ipv4.addr"), f_ipv6("ipv6"),
    f_ipv6_addr("ipv6.addr"), f_alias("alias");

// The configured address of the item of a section (interface or alias), or null.
const ip_addr *configured(const cfg_section *s, const cfg_field &item, const cfg_field &value)
{
    const ip_addr *a = has(s, item) ? addr(s, value) : nullptr;
    return is_ip(a) ? a : nullptr;
}

// The name of the interface that owns the address, or null.
const char *owner_of(cfg_section *interfaces, const ip_addr *a)
{
    for (cfg_section *i = interfaces; i; i = i->next) {
        if (same_ip(configured(i, f_ipv4, f_ipv4_addr), a) || same_ip(configured(i, f_ipv6, f_ipv6_addr), a))
            return i->name;
        // An address of an alias yields the name of the interface that carries the alias, not the
        // alias's own name, so transparent sockets are compared by interface.
        for (cfg_section *al = sections(i, f_alias); al; al = al->next)
            if (same_ip(configured(al, f_ipv4, f_ipv4_addr), a) || same_ip(configured(al, f_ipv6, f_ipv6_addr), a))
                return i->name;
    }
    return nullptr;
}

bool unspecified(const ip_addr *a)
{
    static const uint8_t none[16] = {};
    if (a->type == IP_V4)
        return a->v4.addr == 0;
    return a->type == IP_V6 && memcmp(a->addr6, none, 16) == 0;
}

enum { MODE_ADDRESS = 0, MODE_IFACE = 1 };
enum { VERSION_4 = 4, VERSION_6 = 6 };

const cfg_field f_mode("mode"), f_addr("addr"), f_iface("iface"), f_alias_list("alias"), f_version("version"),
    f_port("port"), f_to("to"), f_proto("proto"), f_server_addr("server-addr"), f_transparent("transparent"),
    f_plain("non-transparent"), f_socket("socket");

// Registers the sockets of one listen-on section: first the transparent items, then the plain
// ones. Items that cannot be tied to an address or interface are skipped without a message. The
// result is nonzero if any socket collided, and a collision does not stop the rest.
int check_listen_on(cfg_section *interfaces, cfg_section *listen_on, const char *owner)
{
    int result = 0;
    for (cfg_item *t = items(listen_on, f_transparent); t; t = t->next) {
        const ip_addr *a = addr(t, f_addr);
        const ip_addr *given = addr(t, f_server_addr);
        if (!given)
            continue;
        // The server address is kept in the pool of the read for the rest of the run.
        auto *server = static_cast<ip_addr *>(pool_calloc(current_pool, sizeof(ip_addr)));
        *server = *given;
        // The listening port fills in for a missing server port before check_socket() sees the
        // address, because a lower port of 0 is taken from there.
        if (a && !server->port)
            server->port = a->port;
        const char *name = nullptr;
        if (num(t, f_mode) == MODE_IFACE) {
            cfg_section *iface = linked(t, f_iface);
            if (!iface)
                continue;
            name = iface->name;
        } else if (a) {
            // Computed before the server address may be rewritten below, since the rewrite changes
            // the type that this test looks at.
            bool v6_on_v4 = a->type == IP_V6 && server->type == IP_V4;
            if (v6_on_v4 && server->v4.addr == 0) {
                uint16_t port = server->port;
                memset(server, 0, sizeof *server);
                server->type = IP_V6;
                server->prefix = 128;
                server->port = port;
            }
            if (v6_on_v4 && unspecified(a)) {
                name = "";
            } else if (a->type == IP_DOMAIN || !unspecified(a)) {
                // A concrete address is replaced by the name of its interface, so a socket given
                // by address and one given by interface can meet in the comparison. An address
                // that no interface owns is skipped.
                name = interfaces ? owner_of(interfaces, a) : nullptr;
                if (!name)
                    continue;
            } else {
                name = "";
            }
        }
        result |= check_socket(name, server, static_cast<int>(num(t, f_version)), static_cast<uint32_t>(num(t, f_port)),
                               static_cast<uint32_t>(num(t, f_to)), static_cast<int>(num(t, f_proto)),
                               KIND_TRANSPARENT, owner, "listen-on", &t->pos);
    }
    // Records that do not have the non-transparent field keep their plain sockets under socket;
    // the resolved target tells which field applies.
    const cfg_field &plain = f_plain.on(listen_on).target ? f_plain : f_socket;
    for (cfg_item *p = items(listen_on, plain); p; p = p->next) {
        int version = static_cast<int>(num(p, f_version));
        uint32_t low = static_cast<uint32_t>(num(p, f_port)), high = static_cast<uint32_t>(num(p, f_to));
        int proto = static_cast<int>(num(p, f_proto));
        // Everything but the address is the same for all sockets of the item, so one item may
        // register several sockets with the same ports and position.
        auto one = [&](const ip_addr *a) {
            result |= check_socket(nullptr, a, version, low, high, proto, KIND_PLAIN, owner, "listen-on", &p->pos);
        };
        if (num(p, f_mode) == MODE_ADDRESS) {
            one(addr(p, f_addr));
            continue;
        }
        cfg_section *iface = linked(p, f_iface);
        if (!iface)
            continue;
        cfg_list *aliases = list(p, f_alias_list);
        // Version 4 leaves out the IPv6 address and version 6 the IPv4 one; with 0 both are
        // registered, if configured.
        auto addresses = [&](cfg_section *s) {
            const ip_addr *v4 = configured(s, f_ipv4, f_ipv4_addr), *v6 = configured(s, f_ipv6, f_ipv6_addr);
            if (v4 && version != VERSION_6)
                one(v4);
            if (v6 && version != VERSION_4)
                one(v6);
        };
        // Without a full alias list the interface's own addresses are used. With one, only the
        // selected aliases are registered and the interface's own addresses are not.
        if (listtype(aliases) != full_list) {
            addresses(iface);
            continue;
        }
        for (cfg_section *al = sections(iface, f_alias); al; al = al->next)
            if (strinlist(aliases, al->name) == 0)
                addresses(al);
    }
    return result;
}

int check_app_listen_on(cfg_section *interfaces, cfg_section *first, const cfg_field &listen_on, const char *owner)
{
    int result = 0;
    for (cfg_section *s = first; s; s = s->next) {
        logmsg(0, "CZMR-988-T %s(): Verifying %s %s", "check_app_listen_on", owner, s->name);
        cfg_section *l = section(s, listen_on);
        if (l)
            result |= check_listen_on(interfaces, l, owner);
    }
    return result;
}

// A port range of the kernel parameters; its defaults when the item is not given.
void check_portrange(cfg_section *system, const char *item, uint32_t lo, uint32_t hi)
{
    // Resolved once per item name: every system asks for the same three.
    struct fields {
        std::string path, lo, hi;
        cfg_field range{nullptr}, first{nullptr}, last{nullptr};
    };
    static std::map<std::string, std::unique_ptr<fields>> known;
    std::unique_ptr<fields> &entry = known[item];
    if (!entry) {
        entry = std::make_unique<fields>();
        entry->path = std::string("sysctl.") + item;
        entry->lo = entry->path + ".lo";
        entry->hi = entry->path + ".hi";
        entry->range = cfg_field(entry->path.c_str());
        entry->first = cfg_field(entry->lo.c_str());
        entry->last = cfg_field(entry->hi.c_str());
    }
    const cfg_field &range = entry->range, &first = entry->first, &last = entry->last;
    const cfg_position *pos = &system->pos;
    // The slot is read only if the field resolved in this record; otherwise, or if the item is not
    // present, the defaults passed in and the position of the system remain.
    cfg_item *given = range.on(system).target ? slot(system, range) : nullptr;
    if (given && given->present) {
        lo = static_cast<uint32_t>(num(system, first));
        hi = static_cast<uint32_t>(num(system, last));
        pos = &given->pos;
    }
    // The bounds may come in descending order, as the default of portrange-low does: 1023 and 600
    // become 600-1023. The overlap test relies on low not exceeding high.
    if (lo > hi)
        std::swap(lo, hi);
    // The result can be dropped: so far only system ranges are registered, and apart() separates
    // any two of them.
    check_socket(nullptr, nullptr, 0, lo, hi, PROTO_BOTH, KIND_SYSTEM, "sysctl", item, pos);
}

// Collects the sockets of one system from all sources and compares each with the earlier ones. The
// register is static, so it is cleared first; otherwise sockets of a previously checked system
// would collide with this one. The kernel ranges must stay ahead of all others because of the way
// apart() treats them.
int cdf_listen_collision(void *base)
{
    auto *system = static_cast<cfg_section *>(base);
    listen_sockets().clear();
    int result = 0;
    check_portrange(system, "portrange-default", 49152, 65535);
    check_portrange(system, "portrange-high", 49152, 65535);
    check_portrange(system, "portrange-low", 1023, 600);

    cfg_section *interfaces = sections(base, f_interface);
    static const cfg_field listen_on("listen-on");
    static const char *const apps[] = {"atrmon",      "dns-proxy",   "ftp-proxy",  "gk-proxy",     "h323-proxy",
                                       "http-proxy",  "icap-server", "imap4-proxy", "pop3-proxy",  "sip-proxy",
                                       "smtp-proxy",  "sqlnet-proxy", "tcp-proxy",  "udp-proxy",    "ssh-server",
                                       "nameserver"};
    // Fields resolve once per record; every system is checked with the same ones.
    static const std::vector<cfg_field> chains(std::begin(apps), std::end(apps));
    // chains is built from apps in the same order, so the index also gives the owner name for the
    // messages.
    for (size_t i = 0; i < chains.size(); ++i)
        result |= check_app_listen_on(interfaces, sections(base, chains[i]), listen_on, apps[i]);

    static const cfg_field forwarders("smtp-forwarder"), agent("agent"), servers("server"), server_addr("addr");
    for (cfg_section *f = sections(base, forwarders); f; f = f->next) {
        // Only forwarders with an agent have their servers checked, each on the TCP port held in
        // its address.
        if (!has(f, agent))
            continue;
        for (cfg_item *s = items(f, servers); s; s = s->next)
            result |= check_socket(nullptr, addr(s, server_addr), 0, 0, 0, PROTO_TCP, KIND_PLAIN, "smtp-forwarder",
                                   "server", &s->pos);
    }

    // Services with fixed UDP ports and no address. The family keeps versions apart: dhcp-server
    // on 67 does not collide with an IPv6-only socket on 67, whereas ntp takes part for both
    // versions.
    static const struct {
        const char *section;
        int family;
        uint32_t port;
    } fixed[] = {{"dhcp-server", VERSION_4, 67}, {"dhcp6-server", VERSION_6, 547}, {"ntp", 0, 123}};
    static const cfg_field fixed_f[] = {cfg_field(fixed[0].section), cfg_field(fixed[1].section),
                                        cfg_field(fixed[2].section)};
    // The fields are listed by hand, so a row added to the table without its field stops the build
    // instead of reading past the array.
    static_assert(std::size(fixed_f) == std::size(fixed));
    for (size_t i = 0; i < std::size(fixed); ++i) {
        const auto &d = fixed[i];
        cfg_section *s = section(base, fixed_f[i]);
        if (s && s->present)
            result |= check_socket(nullptr, nullptr, d.family, d.port, 0, PROTO_UDP, KIND_PLAIN, d.section,
                                   "listen-sock", &s->pos);
    }

    static const cfg_field ica("ica-auto"), ica_port("ica-auto.port");
    if (has(base, ica))
        result |= check_socket(nullptr, nullptr, 0, static_cast<uint32_t>(num(base, ica_port)), 0, PROTO_TCP,
                               KIND_PLAIN, "ica-auto", "listen-sock", &slot(base, ica)->pos);

    static const cfg_field zidur("zidur"), zidur_listen("zidur.listen-on"), honeypot("adaptive-firewall.honeypot");
    if (has(base, zidur) && section(base, zidur_listen))
        result |= check_listen_on(interfaces, section(base, zidur_listen), "zidur");
    cfg_section *pot = section(base, honeypot);
    if (pot && pot->present)
        result |= check_listen_on(interfaces, pot, "honeypot");

    static const cfg_field antivirus("antivirus"), kav("kav-agent"), clamav("clamav-agent"),
        connection("connection.inet-socket");
    // A section with both agents is still registered once, since its connection is a single
    // socket.
    for (cfg_section *av = sections(base, antivirus); av; av = av->next)
        if (has(av, kav) || has(av, clamav))
            result |= check_socket(nullptr, addr(av, connection), 0, 0, 0, PROTO_TCP, KIND_PLAIN, "antivirus",
                                   "connection", &av->pos);

    static const cfg_field openvpn("openvpn"), nobind("nobind"), proto("proto.proto"), local("local"),
        scope("local.local-scope"), local_addr("local.addr"), local_port("local.port");
    for (cfg_section *vpn = sections(base, openvpn); vpn; vpn = vpn->next) {
        // With nobind the tunnel claims no local port, so there is nothing to register.
        if (has(vpn, nobind))
            continue;
        uint64_t p = num(vpn, proto);
        if (p > 5)
            ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "Openvpn protocol type",
                      static_cast<int>(p));
        // Protocol values 0 and 3 are checked as UDP, 2 and 5 as TCP; 1 and 4 leave the mask at 0
        // and the tunnel is skipped. The skip is needed, as check_socket() would read a mask of 0
        // as both protocols.
        int mask = p == 0 || p == 3 ? PROTO_UDP : p == 2 || p == 5 ? PROTO_TCP : 0;
        if (!mask)
            continue;
        auto *a = static_cast<ip_addr *>(cfg_at(local_addr.on(vpn), vpn));
        if (a && num(vpn, scope) == 0) {
            memset(a, 0, sizeof *a);
            a->type = IP_V4;
            a->v4.mask = 0xffffffffu;
        }
        cfg_item *l = slot(vpn, local);
        result |= check_socket(nullptr, a, 0, static_cast<uint32_t>(num(vpn, local_port)), 0, mask, KIND_PLAIN,
                               "openvpn", "local", l && l->present ? &l->pos : &vpn->pos);
    }

    static const cfg_field ipsec("ipsec"), transport("transport-mode.interface"), tm_tunnel("tunnel-mode.tunnel"),
        tm_addr("tunnel-mode.tunnel.addr"), iface_tunnel("tunnel"), iface_tunnel_addr("tunnel.addr");
    // Several tunnels may share one local address and then use the same socket on it. Addresses
    // already handled are remembered, as a second registration would be reported as a collision of
    // the address with itself.
    std::vector<const ip_addr *> seen;
    for (cfg_section *s = sections(base, ipsec); s; s = s->next) {
        const ip_addr *a = nullptr;
        if (cfg_section *iface = linked(s, transport))
            a = has(iface, iface_tunnel) ? addr(iface, iface_tunnel_addr) : nullptr;
        // The tunnel-mode address comes second and so wins over one found through the
        // transport-mode interface.
        if (has(s, tm_tunnel))
            a = addr(s, tm_addr);
        if (!is_ip(a))
            continue;
        bool again = false;
        for (const ip_addr *e : seen)
            again |= same_ip(e, a);
        if (again)
            continue;
        seen.push_back(a);
        // Port 500 on the address alone.
        auto *bound = static_cast<ip_addr *>(pool_calloc(current_pool, sizeof(ip_addr)));
        *bound = *a;
        bound->port = htons(500);
        result |= check_socket(nullptr, bound, 0, 0, 0, PROTO_UDP, KIND_PLAIN, "ipsec", "local", &s->pos);
    }

    check_listen_socket_ids();
    uint16_t *ports = nullptr;
    int count = get_listen_sockets(&ports);
    static const cfg_field transp("proxy-ng-transp-ports"), ng("proxy-ng");
    // These ports have no position of their own, so messages point to the proxy-ng-transp-ports
    // item, else to the first proxy-ng section, else to the system.
    const cfg_position *at = &system->pos;
    if (has(base, transp))
        at = &slot(base, transp)->pos;
    else if (cfg_section *first = sections(base, ng))
        at = &first->pos;
    // Each port is registered once as plain and once as transparent. The two do not collide with
    // each other, since apart() separates these kinds, and together they meet configured sockets
    // of either kind.
    for (int i = 0; ports && i < count; ++i)
        for (int kind : {KIND_PLAIN, KIND_TRANSPARENT})
            result |= check_socket(kind ? "" : nullptr, nullptr, 0, ports[i], ports[i], PROTO_BOTH, kind,
                                   "proxy-ng-transp-ports", "ng-proxy", at);
    return result;
}

} // namespace

// The functions have internal linkage, so other files reach them through this table, which ends
// with the null pair. The extern matters because a const object is otherwise local to its file in
// C++.
extern const cdf_check_def cdf_services_checks[] = {
    {"cdf_fwd_server_count", cdf_fwd_server_count},
    {"cdf_more_av_agents", cdf_more_av_agents},
    {"cdf_ntlm_auth_multiple", cdf_ntlm_auth_multiple},
    {"cdf_kerberos_auth_multiple", cdf_kerberos_auth_multiple},
    {"cdf_oob_auth_srv_multiple", cdf_oob_auth_srv_multiple},
    {"cdf_sorvia_db_updates", cdf_sorvia_db_updates},
    {"cdf_listen_collision", cdf_listen_collision},
    {nullptr, nullptr},
};

namespace {

// Start and count, not start and end: 49152 + 16384 = 65536, so the last port is 65535. The values
// hold until refresh_port_range() succeeds.
ephemeral_port_range kernel_ports{49152, 16384};

} // namespace

const ephemeral_port_range &ephemeral_ports() { return kernel_ports; }

// Reads the range through the given getter, or through sysctl_get_int when it is null. Both reads
// must succeed before anything is stored, so on -1 the previous range remains intact.
int refresh_port_range(int (*get)(const char *name, int *value))
{
    if (!get)
        get = sysctl_get_int;
    int first = 0, last = 0;
    if (get("net.inet.ip.portrange.first", &first) != 0 || get("net.inet.ip.portrange.last", &last) != 0)
        return -1;
    if (first > last)
        std::swap(first, last);
    kernel_ports.first = static_cast<uint16_t>(first);
    // Both ends belong to the range, hence the 1: 49152 to 65535 gives 16384 ports. The swap above
    // keeps the difference from being negative.
    kernel_ports.count = static_cast<uint16_t>(last - first + 1);
    return 0;
}
