#include "runtime/iputil.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/resolver.h"
#include "runtime/zevprintf.h"


namespace {

enum { IPV6_TEXT_SIZE = 47 };

char ip_text[4][IP_TEXT_SIZE];
int ip_text_next;

// Socket library state for port2n: 0 not started, 1 started, -1 failed to start.
int sock_lib_state;

bool is_v4_or_v6(const ip_addr *ip) { return ip->type == IP_V4 || ip->type == IP_V6; }

// Keeps the first `prefix` bits of a 16-byte address (keep_net) or the bits after them.
void split_bits(const uint8_t *src, uint8_t *dst, int prefix, bool keep_net)
{
    for (int i = 0; i < 16; ++i) {
        int bits = prefix - i * 8;
        uint8_t mask = bits >= 8 ? 0xff : bits <= 0 ? 0 : (uint8_t)(0xff << (8 - bits));
        dst[i] = src[i] & (keep_net ? mask : (uint8_t)~mask);
    }
}

// Containment of a 16-byte address in a network of the given prefix length.
int in6net(const uint8_t *addr, const uint8_t *net, int prefix)
{
    int whole = prefix / 8;
    for (int i = 0; i < whole; ++i)
        if (addr[i] != net[i])
            return -1;
    int rest = prefix % 8;
    if (rest == 0)
        return 0;
    uint8_t mask = (uint8_t)(0xff << (8 - rest));
    return ((addr[whole] ^ net[whole]) & mask) ? 1 : 0;
}

} // namespace

void host2ip(pool *p, const char *host, ip_addr *ip)
{
    ZEV_CHECK_NULL(host);
    ZEV_CHECK_NULL(ip);
    memset(ip, 0, sizeof *ip);
    uint32_t a;
    if (zev_inet_aton(host, &a) == 1) {
        ip->type = IP_V4;
        ip->v4.addr = a;
        ip->v4.mask = 0xffffffffu;
    } else if (zev_inet_pton(ZEV_AF_INET6, host, ip->addr6) == 1) {
        ip->type = IP_V6;
    } else {
        ip->type = IP_DOMAIN;
        ip->name = pool_strdup(p, host);
    }
    logmsg(0, "LIBI-951-T %s(): Host %[n]i recognized", __func__, ip);
}

int dupip(pool *p, ip_addr *dst, const ip_addr *src)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(src);
    logmsg(0, "LIBI-940-T %s(): Duplicating IP struct %[np]i", __func__, src);
    memset(dst, 0, sizeof *dst);
    dst->type = src->type;
    dst->res = p && src->res ? dupres(p, src) : nullptr;
    dst->port = src->port;
    switch (src->type) {
    case IP_NONE:
        break;
    case IP_DOMAIN:
        dst->name = pool_strdup(p, src->name);
        break;
    case IP_PATTERN:
        if (makeregexp(&dst->re, src->re.option, src->re.pattern) != 0) {
            logmsg(0, "LIBI-141-E %s(): IP struct %[p]i duplication failed", __func__, src);
            return -1;
        }
        break;
    case IP_V4:
        dst->v4 = src->v4;
        break;
    case IP_V6:
        dst->prefix = src->prefix;
        memcpy(dst->addr6, src->addr6, 16);
        break;
    default:
        ZEV_INVALID("IP type", src->type);
    }
    logmsg(0, "LIBI-941-T %s(): IP struct %[p]i duplicated", __func__, dst);
    return 0;
}

void freeip(ip_addr *ip)
{
    if (!ip)
        return;
    switch (ip->type) {
    case IP_PATTERN:
        freeregexp(&ip->re);
        [[fallthrough]];
    case IP_NONE:
    case IP_DOMAIN:
    case IP_V4:
    case IP_V6:
        memset(ip, 0, sizeof *ip);
        break;
    default:
        ZEV_INVALID("IP type", ip->type);
    }
}

const char *zevip2asc(const ip_addr *ip, int brackets)
{
    ZEV_CHECK_NULL(ip);
    switch (ip->type) {
    case IP_NONE:
        return "<NOIP>";
    case IP_DOMAIN:
        return ip->name ? ip->name : "";
    case IP_PATTERN:
        return ip->re.pattern ? ip->re.pattern : "";
    case IP_V4:
    case IP_V6:
        break;
    default:
        ZEV_INVALID("IP type", ip->type);
    }
    char *buf = ip_text[ip_text_next];
    ip_text_next = (ip_text_next + 1) % 4;
    if (ip->type == IP_V4) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&ip->v4.addr);
        zevsnprintf(buf, IP_TEXT_SIZE, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        return buf;
    }
    char text[IPV6_TEXT_SIZE];
    if (!zev_inet_ntop(ZEV_AF_INET6, ip->addr6, text, sizeof text)) {
        log_errno("VELK-100-E", "inet_ntop", __FILE_NAME__, __LINE__);
        buf[0] = 0;
        return buf;
    }
    zevsnprintf(buf, IP_TEXT_SIZE, brackets ? "[%s]" : "%s", text);
    return buf;
}

int ipcmp(const ip_addr *ip1, const ip_addr *ip2)
{
    ZEV_CHECK_NULL(ip1);
    ZEV_CHECK_NULL(ip2);
    if (ip1->type != ip2->type)
        return -1;
    switch (ip1->type) {
    case IP_DOMAIN:
        return strcasecmp(ip1->name ? ip1->name : "", ip2->name ? ip2->name : "");
    case IP_PATTERN:
        return strcmp(ip1->re.pattern ? ip1->re.pattern : "", ip2->re.pattern ? ip2->re.pattern : "");
    case IP_V4: {
        uint32_t a = ntohl(ip1->v4.addr), b = ntohl(ip2->v4.addr);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    case IP_V6: {
        int c = memcmp(ip1->addr6, ip2->addr6, 16);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
        ZEV_INVALID("IP type", ip1->type);
    }
}

int ipinnet(const ip_addr *ip, const ip_addr *net)
{
    ZEV_CHECK_NULL(ip);
    ZEV_CHECK_NULL(net);
    logmsg(0, "LIBI-960-T %s(): Checking network addresses %[n]i and %[nm]i", __func__, ip, net);
    if (ip->type != net->type)
        return -1;
    if (ip->type == IP_V4)
        return ((ip->v4.addr ^ net->v4.addr) & net->v4.mask) ? 1 : 0;
    if (ip->type == IP_V6)
        return in6net(ip->addr6, net->addr6, net->prefix);
    return -1;
}

int uninnet(const sock_addr *addr, const ip_addr *net)
{
    ZEV_CHECK_NULL(addr);
    ZEV_CHECK_NULL(net);
    logmsg(0, "LIBI-960-T %s(): Checking network addresses %[n]a and %[nm]i", __func__, addr, net);
    if (net->type == IP_V4 && addr->family == ZEV_AF_INET)
        return ((addr->in.addr ^ net->v4.addr) & net->v4.mask) ? 1 : 0;
    if (net->type == IP_V6 && addr->family == ZEV_AF_INET6)
        return in6net(addr->in6.addr, net->addr6, net->prefix);
    return -1;
}

int getmaskbits(const ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    if (ip->type == IP_V6)
        return ip->prefix;
    if (ip->type != IP_V4)
        return -1;
    uint32_t inv = ~ntohl(ip->v4.mask);
    if (inv & (inv + 1))
        return -1;
    return __builtin_popcount(~inv);
}

int ipdefmask(ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    if (ip->type == IP_V4) {
        uint32_t a = ntohl(ip->v4.addr);
        uint32_t mask;
        if (a == 0)
            mask = 0;
        else if ((a >> 31) == 0)
            mask = 0xff000000u;
        else if ((a >> 30) == 2)
            mask = 0xffff0000u;
        else if ((a >> 29) == 6)
            mask = 0xffffff00u;
        else {
            ip->v4.mask = 0xffffffffu;
            return -1;
        }
        ip->v4.mask = htonl(mask);
        return 0;
    }
    if (ip->type == IP_V6) {
        static const uint8_t zeros[12] = {};
        uint32_t last;
        memcpy(&last, ip->addr6 + 12, 4);
        last = ntohl(last);
        ip->prefix = memcmp(ip->addr6, zeros, 12) == 0 && last <= 1 ? 128 : 64;
        return 0;
    }
    return -1;
}

int checkiptype(ip_addr *ip, int mask_given, int type, int mask_allowed)
{
    ZEV_CHECK_NULL(ip);
    bool single = type == TYPE_HOST || type == TYPE_SOCK;
    if (!single && type != TYPE_NET && type != TYPE_ADDR)
        return 0;
    if (!mask_given) {
        if (single) {
            if (ip->type == IP_V4)
                ip->v4.mask = 0xffffffffu;
            else if (ip->type == IP_V6)
                ip->prefix = 128;
            return 0;
        }
        // A name or pattern has no default mask: a network or address refuses it.
        if (ipdefmask(ip) != 0)
            return -1;
    } else if (single && !mask_allowed) {
        return -1;
    }
    if (!is_v4_or_v6(ip))
        return 0;
    if (ip->type == IP_V4) {
        uint32_t mask = ntohl(ip->v4.mask);
        if (mask == 0xffffffffu)
            return 0;
        uint32_t host = ntohl(ip->v4.addr) & ~mask;
        if (type != TYPE_ADDR)
            return host == 0 ? 0 : -1;
        if (host == 0)
            return -1;
        if (host == ~mask && mask != 0xfffffffeu)
            return -1;
        return 0;
    }
    if (type != TYPE_ADDR && ip->prefix != 128) {
        sock_addr h;
        if (cphostaddr(ip, &h) != 0 || !ip6_is_any(h.in6.addr))
            return -1;
    }
    return 0;
}

int ip2netaddr(const ip_addr *ip, ip_addr *dst)
{
    ZEV_CHECK_NULL(ip);
    ZEV_CHECK_NULL(dst);
    *dst = *ip;
    if (ip->type == IP_V4) {
        dst->v4.addr = ip->v4.addr & ip->v4.mask;
        return 0;
    }
    if (ip->type == IP_V6) {
        split_bits(ip->addr6, dst->addr6, ip->prefix, true);
        return 0;
    }
    return -1;
}

static int cp6part(const char *func, const ip_addr *ip, sock_addr *dst, int prefix, bool net)
{
    ZEV_CHECK_NULL_IN(func, ip);
    ZEV_CHECK_NULL_IN(func, dst);
    logmsg(0, "LIBI-960-T %s(): Getting %s from IP=%d, PREF=%d, %[n]i", func, net ? "net" : "host",
           ip->type, prefix, ip);
    if (ip->type != IP_V6 || prefix < 0 || prefix > 128)
        return -1;
    memset(dst, 0, sizeof dst->in6);
    dst->in6.family = ZEV_AF_INET6;
    split_bits(ip->addr6, dst->in6.addr, prefix, net);
    logmsg(0, "LIBI-961-T %s(): Got %s address %[n]a", func, net ? "net" : "host", dst);
    return 0;
}

int cpnetaddr(const ip_addr *ip, sock_addr *dst, int prefix)
{
    return cp6part(__func__, ip, dst, prefix, true);
}

int cphostaddr(const ip_addr *ip, sock_addr *dst)
{
    return cp6part(__func__, ip, dst, ip ? ip->prefix : 0, false);
}

int ip6_is_any(const uint8_t *addr6)
{
    ZEV_CHECK_NULL(addr6);
    for (int i = 0; i < 16; ++i)
        if (addr6[i])
            return 0;
    return 1;
}

int ipv2sock(const ip_addr *ip, sock_addr *dst, int wanted)
{
    ZEV_CHECK_NULL(ip);
    ZEV_CHECK_NULL(dst);
    memset(dst, 0, sizeof *dst);
    switch (ip->type) {
    case IP_V4:
        if (wanted == 6)
            return -1;
        dst->in.family = ZEV_AF_INET;
        dst->in.port = ip->port;
        dst->in.addr = ip->v4.addr;
        break;
    case IP_V6:
        if (wanted == 4)
            return -1;
        dst->in6.family = ZEV_AF_INET6;
        dst->in6.port = ip->port;
        memcpy(dst->in6.addr, ip->addr6, 16);
        break;
    case IP_DOMAIN: {
        const sock_addr *found = nullptr;
        for (int i = 0; ip->res && i < ip->res->count && !found; ++i) {
            const sock_addr *s = static_cast<const sock_addr *>(ip->res->entries[i]);
            if ((s->family == ZEV_AF_INET && wanted != 6) || (s->family == ZEV_AF_INET6 && wanted != 4))
                found = s;
        }
        if (!found) {
            logmsg(0, "LIBI-752-W %s(): Domain name (%[n]i) unresolved", __func__, ip);
            return -1;
        }
        cpsockaddr(dst, found);
        dst->in.port = ip->port;   // the same place in both families
        break;
    }
    default:
        ZEV_INVALID("IP type", ip->type);
    }
    logmsg(0, "LIBI-952-T %s(): IP %[np]i converted to %[np]a", __func__, ip, dst);
    return 0;
}

int sock2ip(const sock_addr *sock, ip_addr *ip)
{
    ZEV_CHECK_NULL(sock);
    ZEV_CHECK_NULL(ip);
    memset(ip, 0, sizeof *ip);
    if (sock->family == ZEV_AF_INET) {
        ip->type = IP_V4;
        ip->v4.addr = sock->in.addr;
        ip->v4.mask = 0xffffffffu;
        ip->port = sock->in.port;
    } else if (sock->family == ZEV_AF_INET6) {
        ip->type = IP_V6;
        memcpy(ip->addr6, sock->in6.addr, 16);
        ip->port = sock->in6.port;
    }
    logmsg(0, "LIBI-950-T %s(): Socket addr %[np]a converted to %[np]i", __func__, sock, ip);
    return 0;
}

int uni_cmp(const sock_addr *unip, const sock_addr *unisp, int ports)
{
    ZEV_CHECK_NULL(unip);
    ZEV_CHECK_NULL(unisp);
    if (unip->family != unisp->family)
        return -1;
    switch (unip->family) {
    case ZEV_AF_INET:
        if (ports && unip->in.port != unisp->in.port)
            return -1;
        return unip->in.addr == unisp->in.addr ? 0 : 1;
    case ZEV_AF_INET6: {
        if (ports && unip->in6.port != unisp->in6.port)
            return -1;
        int c = memcmp(unip->in6.addr, unisp->in6.addr, 16);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case ZEV_AF_LOCAL:
        return strncmp(unip->local.path, unisp->local.path, sizeof unip->local.path) ? 1 : 0;
    default:
        ZEV_INVALID("address family", unip->family);
    }
}

size_t sockaddr_size(const sock_addr *sock)
{
    ZEV_CHECK_NULL(sock);
    switch (sock->family) {
    case ZEV_AF_INET:
        return sizeof(sock_addr_in);
    case ZEV_AF_INET6:
        return sizeof(sock_addr_in6);
    case ZEV_AF_LOCAL:
        return sizeof(sock_addr_local);
    default:
        ZEV_INVALID("address family", sock->family);
    }
}

sock_addr *dupsockaddr(pool *p, const sock_addr *sock)
{
    ZEV_CHECK_NULL(sock);
    if (sock->family != ZEV_AF_INET && sock->family != ZEV_AF_INET6)
        ZEV_INVALID("address family", sock->family);
    size_t n = sockaddr_size(sock);
    // Room for the whole union, so that readers of any member stay inside the copy.
    sock_addr *copy = static_cast<sock_addr *>(pool_calloc(p, sizeof(sock_addr)));
    if (!copy)
        return nullptr;
    memcpy(copy, sock, n);
    logmsg(0, "LIBI-953-T %s(): Socket address %[np]a duplicated to %p", __func__, sock, copy);
    return copy;
}

int path2sock(sock_addr *dst, const char *path)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(path);
    memset(dst, 0, sizeof dst->local);
    dst->local.family = ZEV_AF_LOCAL;
    size_t len = strlen(path);
    bool cut = len > SOCK_PATH_MAX;
    memcpy(dst->local.path, path, cut ? (size_t)SOCK_PATH_MAX : len);
    return cut ? 1 : 0;
}

sock_addr *ip4tosock(sock_addr *dst, uint32_t addr, uint16_t port)
{
    ZEV_CHECK_NULL(dst);
    memset(dst, 0, sizeof dst->in);
    dst->in.family = ZEV_AF_INET;
    dst->in.port = htons(port);
    dst->in.addr = htonl(addr);
    return dst;
}

sock_addr *ip6tosock(sock_addr *dst, const uint8_t *addr6, uint16_t port)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(addr6);
    memset(dst, 0, sizeof dst->in6);
    dst->in6.family = ZEV_AF_INET6;
    dst->in6.port = htons(port);
    memcpy(dst->in6.addr, addr6, 16);
    return dst;
}

sock_addr *cpsockaddr(sock_addr *dst, const sock_addr *src)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(src);
    memcpy(dst, src, sockaddr_size(src));
    return dst;
}

unsigned port2n(const char *port, const char *protocol)
{
    ZEV_CHECK_NULL(port);
    if (sock_lib_state == 0)
        sock_lib_state = 1;   // nothing to start on this platform
    if (sock_lib_state < 0)
        return 0;
    const char *s = port;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return (unsigned)service_port(port, protocol);
    while (*port == '0')
        ++port;
    if (strlen(port) > 5)
        return 0;
    unsigned value = 0;
    for (s = port; *s; ++s)
        value = value * 10 + (unsigned)(*s - '0');
    return value < 65536 ? value : 0;
}

const char *normalize_mac(const char *text)
{
    static char result[18];
    ZEV_CHECK_NULL(text);
    char digits[12];
    int n = 0;
    char sep = 0;
    int width = 0;
    const char *s = text;
    while (n < 12) {
        const char *start = s;
        while (hexval((unsigned char)*s) >= 0)
            ++s;
        int len = (int)(s - start);
        if (!sep) {
            if (*s != '-' && *s != ':' && *s != '.')
                return nullptr;
            sep = *s;
            width = sep == '.' ? 4 : 2;
        }
        if (len == 0 || len > width || n + width > 12)
            return nullptr;
        for (int i = len; i < width; ++i)
            digits[n++] = '0';
        memcpy(digits + n, start, len);
        n += len;
        if (*s == 0 || n == 12)
            break;
        if (*s != sep)
            return nullptr;
        ++s;
    }
    // Fewer digits than a MAC address has: not one.
    if (n < 12)
        return nullptr;
    for (int i = 0; i < 6; ++i) {
        result[i * 3] = digits[i * 2];
        result[i * 3 + 1] = digits[i * 2 + 1];
        result[i * 3 + 2] = i < 5 ? ':' : 0;
    }
    return result;
}

void zevclose(int fd)
{
    logmsg(0, "LIBI-900-T %s(): Closing file descriptor (%d)", __func__, fd);
    if (fd == -1)
        return;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (close(fd) == 0)
            return;
        if (errno != EINTR)
            break;
        logmsg(0, "LIBI-909-D %s(): Operation interrupted", __func__);
    }
    if (errno != EINTR)
        log_errno("VELK-100-E", "close", __FILE_NAME__, __LINE__);
}

int zev_socket(int, int, int) { return -2; }
int zev_connect(int, const sock_addr *, size_t) { return -3; }
int zev_socketpair(int, int, int, int fds[2])
{
    if (fds)
        fds[0] = fds[1] = -1;
    return -2;
}

// ---- Formatter printers of "%[]a" and "%[]i" ----

namespace {

struct out_buf {
    char *dst;
    int room;
    int len = 0;
    bool full = false;

    void put(const char *text, int n = -1)
    {
        if (full)
            return;
        if (n < 0)
            n = (int)strlen(text);
        if (len + n >= room) {
            int fit = room - 1 - len;
            if (fit > 0)
                memcpy(dst + len, text, fit);
            len = room - 1;
            full = true;
        } else {
            memcpy(dst + len, text, n);
            len += n;
        }
        dst[len] = 0;
    }
    void quoted(const char *text)
    {
        if (full)
            return;
        int n = zev_quote(dst + len, room - len, text, -1, ' ');
        if (n >= room - len) {
            len = room - 1;
            full = true;
        } else {
            len += n;
        }
    }
    int result() const { return full ? room : len; }
};

void put_port(out_buf &o, uint16_t port_net)
{
    char num[8];
    zevsnprintf(num, sizeof num, ":%u", (unsigned)ntohs(port_net));
    o.put(num);
}

void put_v4(out_buf &o, uint32_t addr_net, bool brackets)
{
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&addr_net);
    char text[24];
    zevsnprintf(text, sizeof text, brackets ? "[%u.%u.%u.%u]" : "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    o.put(text);
}

// The IPv6 text; nothing when the conversion fails.
bool put_v6(out_buf &o, const uint8_t *addr6, bool brackets)
{
    char text[IPV6_TEXT_SIZE];
    if (!zev_inet_ntop(ZEV_AF_INET6, addr6, text, sizeof text)) {
        log_errno("VELK-100-E", "inet_ntop", __FILE_NAME__, __LINE__);
        return false;
    }
    if (brackets)
        o.put("[");
    o.put(text);
    if (brackets)
        o.put("]");
    return true;
}

int print_sockaddr(char *dst, int room, const zev_directive *d, const void *record)
{
    const sock_addr *s = static_cast<const sock_addr *>(record);
    out_buf o{dst, room};
    unsigned f = d->flags;
    switch (s->family) {
    case 0:
        o.put("<NOAF>");
        break;
    case ZEV_AF_LOCAL:
        o.put("'");
        o.put(s->local.path, (int)strnlen(s->local.path, sizeof s->local.path));
        o.put("'");
        break;
    case ZEV_AF_INET:
        put_v4(o, s->in.addr, !(f & (ZEVF_d | ZEVF_D)));
        if (f & ZEVF_p)
            put_port(o, s->in.port);
        break;
    case ZEV_AF_INET6:
        put_v6(o, s->in6.addr, !(f & ZEVF_d));
        if (f & ZEVF_p)
            put_port(o, s->in6.port);
        break;
    default:
        ZEV_PANIC("LIBU-021-X **PANIC** [%[]s:%d] %[]s(): Unknown address family (%d) printing %[']s",
                  (int)s->family, d->form);
    }
    return o.result();
}

void put_pattern(out_buf &o, const regexp_obj &re)
{
    if (re.option == RE_RELEASED) {
        o.put("<NORE>");
        return;
    }
    bool delimited = re.option == RE_REGEX || re.option == RE_REGEX_ICASE;
    if (delimited)
        o.put("/");
    for (const char *c = re.pattern ? re.pattern : ""; *c; ++c)
        *c == '\n' ? o.put("\\n") : o.put(c, 1);
    if (delimited)
        o.put(re.option == RE_REGEX_ICASE ? "/i" : "/");
}

int print_ipaddr(char *dst, int room, const zev_directive *d, const void *record)
{
    const ip_addr *ip = static_cast<const ip_addr *>(record);
    out_buf o{dst, room};
    unsigned f = d->flags;
    bool bare4 = f & (ZEVF_d | ZEVF_D), bare6 = f & ZEVF_d;
    const resolver_entry *res = ip->res;
    switch (ip->type) {
    case IP_NONE:
        if (!bare4)
            o.put("<NOIP>");
        break;
    case IP_DOMAIN:
    case IP_NAME_OTHER:
        if (!(f & ZEVF_i)) {
            o.quoted(ip->name ? ip->name : "");
        } else if (res && res->count > 0) {
            const sock_addr *s = static_cast<const sock_addr *>(res->entries[0]);
            if (s->family == ZEV_AF_INET)
                put_v4(o, s->in.addr, !bare4);
            else if (s->family == ZEV_AF_INET6)
                put_v6(o, s->in6.addr, !bare6);
        }
        break;
    case IP_PATTERN:
        put_pattern(o, ip->re);
        break;
    case IP_V4:
    case IP_V6: {
        bool no_name = f & ZEVF_n;
        if (f & ZEVF_h) {
            if (resolver_count(ip) > 0) {
                o.quoted(static_cast<const char *>(res->entries[0]));
                break;
            }
            no_name = true;
        }
        bool v4 = ip->type == IP_V4;
        char text[IPV6_TEXT_SIZE + 24] = "";
        out_buf t{text, (int)sizeof text};
        bool ok = true;
        if (v4)
            put_v4(t, ip->v4.addr, false);
        else
            ok = put_v6(t, ip->addr6, false);
        if (ok && (f & ZEVF_m)) {
            char mask[24] = "";
            if (!v4) {
                if (ip->prefix)
                    zevsnprintf(mask, sizeof mask, "/%d", ip->prefix);
            } else if (int bits = getmaskbits(ip); bits >= 0) {
                zevsnprintf(mask, sizeof mask, "/%d", bits);
            } else {
                const uint8_t *b = reinterpret_cast<const uint8_t *>(&ip->v4.mask);
                zevsnprintf(mask, sizeof mask, "/%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
            }
            t.put(mask);
        }
        bool brackets = ok && (v4 ? !bare4 : !bare6);
        if (brackets)
            o.put("[");
        o.put(text);
        if (brackets)
            o.put("]");
        if (!no_name) {
            o.put("/");
            if (res && res->count > 0)
                o.quoted(static_cast<const char *>(res->entries[0]));
            else
                o.put(res ? "unknown" : "unresolved");
        }
        break;
    }
    default:
        ZEV_PANIC("LIBU-023-X **PANIC** [%[]s:%d] %[]s(): Unknown IP type (%d) printing %[']s",
                  (int)ip->type, d->form);
    }
    if ((f & ZEVF_p) && ip->type != IP_NAME_OTHER)
        put_port(o, ip->port);
    return o.result();
}

struct printers_installer {
    printers_installer() { install_address_printers(); }
} installer;

} // namespace

void install_address_printers()
{
    zev_set_record_printer('a', print_sockaddr);
    zev_set_record_printer('i', print_ipaddr);
}
