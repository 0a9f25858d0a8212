// The sockets of a component's "listen-on" section, computed from the configuration: the
// written addresses and ports, interface names through the system's interface sections.
#pragma once

#include <cstdint>

#include "gen/frame.h"
#include "runtime/iputil.h"
#include "runtime/porting.h"

struct pool;

struct listen_socket {
    ip_addr address;
    uint16_t port_lo;  // both inclusive
    uint16_t port_hi;
    int proto;         // 1 TCP, 2 UDP, else both
};

// get_iface_addrs (declared with the platform layer, defined here): the number of
// listen_socket records put into *sockets (an array from the pool, the current one when
// null); 0 when there is nothing to listen on, -1 after a reported address that needs the
// live appliance (a name to resolve, an interface without an address of its own).

// The address alone, as a socket binds it (no prefix, no port), and as text.
ip_addr host_of(const ip_addr *a);
const char *host_text(const ip_addr *a);
// The mask of an IPv4 network in dotted form.
const char *dotted_mask(const ip_addr *a);

// The listening addresses as lines of the caller's shape; 0 after writing, else the
// expansion's count when below 1.
int gen_listen_on(gen::out_file *o, const cfg_section *listen_on, const char *first_prefix, const char *separator,
                  const char *line_end, const char *addr_port_sep, int addr_flag, int port_first, int family,
                  int proto_prefixes);
