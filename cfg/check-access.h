// Small readers of section and item structures for the hand-written checks: presence,
// values, chains and positions by keyword path, each path resolved once per record.
#pragma once

#include <cstdint>

#include "cfg/access.h"
#include "cfg/readcfg.h"

namespace cfgchk {

inline bool has(const cfg_field &f, const void *s) { return s && cfg_present(f.on(s), s); }
inline uint64_t num(const cfg_field &f, const void *s) { return s ? cfg_uint(f.on(s), s) : 0; }
inline const char *str(const cfg_field &f, const void *s) { return s ? cfg_str(f.on(s), s) : nullptr; }
inline const ip_addr *addr(const cfg_field &f, const void *s) { return s ? cfg_addr(f.on(s), s) : nullptr; }
inline cfg_list *list(const cfg_field &f, const void *s) { return s ? cfg_list_value(f.on(s), s) : nullptr; }
inline cfg_item *items(const cfg_field &f, const void *s) { return s ? cfg_items(f.on(s), s) : nullptr; }
inline cfg_section *sections(const cfg_field &f, const void *s) { return s ? cfg_sections(f.on(s), s) : nullptr; }

// The slot of a non-repeatable item, or the embedded unique section.
inline cfg_item *slot(const cfg_field &f, const void *s)
{
    const cfg_handle &h = f.on(s);
    return s && h.place == CFG_SLOT ? static_cast<cfg_item *>(cfg_at(h, s)) : nullptr;
}
inline cfg_section *section(const cfg_field &f, const void *s)
{
    const cfg_handle &h = f.on(s);
    return s && h.place == CFG_SECTION ? static_cast<cfg_section *>(cfg_at(h, s)) : nullptr;
}

// The section a name value was linked to (null before linkage or when none matched).
inline cfg_section *linked(const cfg_field &f, const void *s)
{
    const cfg_name_value *n = s ? cfg_name(f.on(s), s) : nullptr;
    return n ? n->target : nullptr;
}

// Where a given item was written; the current position when it was not.
const cfg_position *where(const cfg_item *slot);

// Whether the address is a real IPv4 or IPv6 address (the only kinds compared).
inline bool is_ip(const ip_addr *a) { return a && (a->type == IP_V4 || a->type == IP_V6); }
// Equal addresses of one family; never compares unset values.
inline bool same_ip(const ip_addr *a, const ip_addr *b) { return is_ip(a) && is_ip(b) && ipcmp(a, b) == 0; }
// The address lies in the network (both of one family).
inline bool in_net(const ip_addr *a, const ip_addr *net) { return is_ip(a) && is_ip(net) && ipinnet(a, net) == 0; }

// The kind of an interface section by its device (IFACE_NONE .. IFACE_OTHER).
int iface_type(const cfg_section *iface);

} // namespace cfgchk
