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
inline const cfg_item *slot(const void *s, const cfg_field &f)
{
    return s && f.on(s).place == CFG_SLOT ? static_cast<const cfg_item *>(cfg_at(f.on(s), s)) : nullptr;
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
