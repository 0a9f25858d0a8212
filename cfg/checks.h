// The hand-written checks that schema constraints call by name ("cdf_" and the name).
#pragma once

#include <cstdint>

// A check answers non-zero when the fault is there. base is the structure the
// constraint stands in (a section or an item slot).
typedef int (*cdf_check_fn)(void *base);

// The function of a check named with its "cdf_" prefix, or null if none is known.
cdf_check_fn cdf_find_check(const char *name);

// Registers or replaces a check; a later registration wins over an earlier one and
// over a written one. name must stay valid (a literal).
void cdf_register_check(const char *name, cdf_check_fn fn);

// A written check by its name; tables of them end with a null name.
struct cdf_check_def {
    const char *name;
    cdf_check_fn fn;
};

// "<code>=<name>" of a DNS response code into buf (size bytes); the formatter's result.
int dns_rcode_text(char *buf, int size, int rcode);

// The operating system's range of ports for outgoing connections: first port and number
// of ports, 49152 and 16384 until refresh_port_range has read the kernel's values.
struct ephemeral_port_range {
    uint16_t first;
    uint16_t count;
};
const ephemeral_port_range &ephemeral_ports();
// Reads "net.inet.ip.portrange.first" and "net.inet.ip.portrange.last" with get (the
// system's variables by default): 0 and the range stored when both reads succeed, else
// -1 and nothing changed.
int refresh_port_range(int (*get)(const char *name, int *value) = nullptr);
