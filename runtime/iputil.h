// Address values of the configuration language: IPv4/IPv6 addresses and networks
// with an optional port, domain names still to be resolved and name patterns
// (ip_addr), and the socket addresses they turn into (sock_addr). Messages: "LIBI".
//
// The address families are the library's own numbers (IPv4 2, IPv6 23, local 1),
// whatever this platform calls them; only a real system call would convert them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/porting.h"
#include "runtime/util.h"

struct pool;
struct resolver_entry;

// ip_addr::type
// The formatter also prints type 3, a name without a port, like a domain name.
enum ip_type : uint8_t { IP_NONE = 0, IP_DOMAIN = 1, IP_PATTERN = 2, IP_NAME_OTHER = 3, IP_V4 = 4, IP_V6 = 6 };

struct sock_addr_in {
    uint16_t family;      // ZEV_AF_INET
    uint16_t port;        // network order
    uint32_t addr;        // network order
    uint8_t zero[8];
};

struct sock_addr_in6 {
    uint16_t family;      // ZEV_AF_INET6
    uint16_t port;        // network order
    uint32_t flowinfo;
    uint8_t addr[16];
    uint32_t scope;
};

// Local addresses keep the family in the same first 16 bits as the others, so every
// reader of a sock_addr finds it in one place.
enum { SOCK_PATH_MAX = 103 };
struct sock_addr_local {
    uint16_t family;      // ZEV_AF_LOCAL
    char path[SOCK_PATH_MAX + 1];
};

union sock_addr {
    uint16_t family;
    sock_addr_in in;
    sock_addr_in6 in6;
    sock_addr_local local;
};

static_assert(sizeof(sock_addr_in) == 16);
static_assert(sizeof(sock_addr_in6) == 28);
static_assert(sizeof(sock_addr_local) == 106);

struct ip4_net {
    uint32_t addr;        // network order
    uint32_t mask;        // network order; all ones for a single address
};

struct ip_addr {
    uint8_t type;         // ip_type
    uint8_t prefix;       // IPv6 prefix length; 0 none given, 128 a single address
    uint16_t port;        // network order; 0 none
    union {
        ip4_net v4;
        uint8_t addr6[16];
        char *name;       // IP_DOMAIN
        regexp_obj re;    // IP_PATTERN
    };
    resolver_entry *res;  // none before resolution
};

// Size of the text of one zevip2asc result.
enum { IP_TEXT_SIZE = 80 };

void host2ip(pool *p, const char *host, ip_addr *ip);
int dupip(pool *p, ip_addr *dst, const ip_addr *src);
void freeip(ip_addr *ip);
const char *zevip2asc(const ip_addr *ip, int brackets);
int ipcmp(const ip_addr *ip1, const ip_addr *ip2);
int ipinnet(const ip_addr *ip, const ip_addr *net);
int uninnet(const sock_addr *addr, const ip_addr *net);
int getmaskbits(const ip_addr *ip);
int ipdefmask(ip_addr *ip);
int checkiptype(ip_addr *ip, int mask_given, int type, int mask_allowed);
int ip2netaddr(const ip_addr *ip, ip_addr *dst);
int cpnetaddr(const ip_addr *ip, sock_addr *dst, int prefix);
int cphostaddr(const ip_addr *ip, sock_addr *dst);
int ip6_is_any(const uint8_t *addr6);
int ipv2sock(const ip_addr *ip, sock_addr *dst, int wanted);
int sock2ip(const sock_addr *sock, ip_addr *ip);
int uni_cmp(const sock_addr *unip, const sock_addr *unisp, int ports);
sock_addr *dupsockaddr(pool *p, const sock_addr *sock);
int path2sock(sock_addr *dst, const char *path);
sock_addr *ip4tosock(sock_addr *dst, uint32_t addr, uint16_t port);
sock_addr *ip6tosock(sock_addr *dst, const uint8_t *addr6, uint16_t port);
// Bytes of a socket address of that family (16, 28 or 106).
size_t sockaddr_size(const sock_addr *sock);
sock_addr *cpsockaddr(sock_addr *dst, const sock_addr *src);
unsigned port2n(const char *port, const char *protocol);
const char *normalize_mac(const char *text);
void zevclose(int fd);

// The socket layer of this build: no socket is ever created.
int zev_socket(int family, int type, int protocol);
int zev_connect(int fd, const sock_addr *addr, size_t size);
int zev_socketpair(int family, int type, int protocol, int fds[2]);

// Installs the formatter's printers of "%[]a" and "%[]i"; done at start-up.
void install_address_printers();
