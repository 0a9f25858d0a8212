// Process helpers: orderly exit, pid file, numeric conditions, admin address and interface
// kinds. Messages: "LIBP".
#pragma once

#include <cstdint>

[[noreturn]] void zevexit(int code);

int write_pidfile(void);
void remove_pidfile(void);

// Operators of a numeric condition.
enum {
    NUMCOND_NONE = 0, NUMCOND_LT, NUMCOND_LE, NUMCOND_EQ, NUMCOND_NE, NUMCOND_GT, NUMCOND_GE,
    NUMCOND_IN, NUMCOND_OUT,
};

struct numcond {
    numcond *next;
    uint8_t op;
    uint64_t value;
    uint64_t low;
    uint64_t high;
};

int numcond_match(const numcond *cond, int has_value, uint64_t value);
int numcond_any(const numcond *first, int has_value, uint64_t value);

// The settings that name the administrator's address.
struct admin_address_cfg {
    uint16_t present;
    const char *list;    // address list text
    const char *address; // explicit address
};

const char *default_admin_address(const admin_address_cfg *cfg);

// The part of an interface record that decides its kind.
struct iface_record {
    uint16_t dev;           // 0: the record names no device
    const char *device;     // device name or null
    const void *after_dev;  // the field behind the device name; set means a virtual device
};

enum {
    IFACE_NONE, IFACE_LOOPBACK, IFACE_GIF, IFACE_GRE, IFACE_TUN, IFACE_TAP, IFACE_LAGG,
    IFACE_BRIDGE, IFACE_VLAN, IFACE_OTHER,
};

int get_iface_type(const iface_record *iface);
