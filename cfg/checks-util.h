// Small helpers of the hand-written checks: values by path, positions for the checks' own
// messages, and the kind of an interface.
#pragma once

#include <cstdint>

#include "cfg/access.h"
#include "cfg/interp.h"
#include "cfg/checks.h"
#include "cfg/readcfg.h"

namespace chk {

// Values of a structure by a path below its record; none when the path is no member.
inline const char *str(const void *s, const cfg_field &f) { return s ? cfg_str(f.on(s), s) : nullptr; }
inline uint64_t num(const void *s, const cfg_field &f) { return s ? cfg_uint(f.on(s), s) : 0; }
inline const ip_addr *addr(const void *s, const cfg_field &f) { return s ? cfg_addr(f.on(s), s) : nullptr; }
inline bool has(const void *s, const cfg_field &f) { return s && cfg_present(f.on(s), s); }
inline cfg_list *list(const void *s, const cfg_field &f) { return s ? cfg_list_value(f.on(s), s) : nullptr; }
inline const cfg_name_value *name(const void *s, const cfg_field &f) { return s ? cfg_name(f.on(s), s) : nullptr; }
// The slot of a non-repeatable item (for its position).
inline cfg_item *slot(const void *s, const cfg_field &f)
{
    return s && f.on(s).place == CFG_SLOT ? static_cast<cfg_item *>(cfg_at(f.on(s), s)) : nullptr;
}
inline cfg_section *sections(const void *s, const cfg_field &f) { return s ? cfg_sections(f.on(s), s) : nullptr; }
inline cfg_item *items(const void *s, const cfg_field &f) { return s ? cfg_items(f.on(s), s) : nullptr; }
inline cfg_section *section(const void *s, const cfg_field &f)
{
    return s && f.on(s).place == CFG_SECTION ? static_cast<cfg_section *>(cfg_at(f.on(s), s)) : nullptr;
}

// The number of a keyword of the enumeration of the handle's argument; -1 when none.
long enum_number(const cfg_handle &h, const char *keyword);
// Whether an enumerated value is the enumeration's keyword.
bool is(const void *s, const cfg_field &f, const char *keyword);

// The position of the statement being read.
const cfg_position *here();
// The named section a name value was linked to (null when unresolved).
cfg_section *target(const cfg_name_value *v);

// The section a name value of a structure was linked to (null when unresolved).
inline cfg_section *linked(const void *s, const cfg_field &f) { return target(name(s, f)); }
// Where a given item was written; the current position when it was not.
inline const cfg_position *where(const cfg_item *slot) { return slot && slot->present ? &slot->pos : here(); }

// Whether the address is a real IPv4 or IPv6 address (the only kinds compared).
inline bool is_ip(const ip_addr *a) { return a && (a->type == IP_V4 || a->type == IP_V6); }
// Equal addresses of one family; never compares unset values.
inline bool same_ip(const ip_addr *a, const ip_addr *b) { return is_ip(a) && is_ip(b) && ipcmp(a, b) == 0; }
// The address lies in the network (both of one family).
inline bool in_net(const ip_addr *a, const ip_addr *net) { return is_ip(a) && is_ip(net) && ipinnet(a, net) == 0; }

// The interface kind by its device name (IFACE_NONE ... IFACE_OTHER).
int iface_type(const cfg_section *iface);
// The device name of an interface; "" when none (never null, for messages).
const char *iface_dev(const cfg_section *iface);

// Walks the members of a list (sub-lists included) in order.
template <class F>
void each_member(const cfg_list *l, F &&f)
{
    for (const cfg_list_member *m = l ? l->head : nullptr; m; m = m->next) {
        if (m->mflags & MEMBER_SUBLIST)
            each_member(m->value.sub, f);
        else
            f(*m);
    }
}

} // namespace chk
