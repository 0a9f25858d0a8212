/*
 * Resolves enumeration keywords to stored numbers through the schema nodes, and gives checks the
 * parser's position, resolved section links and the kind or device name of an interface. The
 * keyword test builds on the number lookup, where -1 means no such keyword. Null sections yield
 * null, false, IFACE_NONE or an empty name.
 */
#include "cfg/checks-util.h"

#include <strings.h>

#include "runtime/proc.h"

namespace chk {

long enum_number(const cfg_handle &h, const char *keyword)
{
    if (!h.target || h.place != CFG_VALUE || !h.target->link || h.target->link->type != cdf_enum)
        return -1;
    for (const cdf_node *v = h.target->link->son; v; v = v->next)
        if (v->keyword && !strcasecmp(v->keyword, keyword))
            return static_cast<long>(v->defval[0]);
    return -1;
}

bool is(const void *s, const cfg_field &f, const char *keyword)
{
    if (!s)
        return false;
    const cfg_handle &h = f.on(s);
    long n = enum_number(h, keyword);
    // The sign test must come first: -1 cast to uint64_t is the largest value and could equal a
    // stored one.
    return n >= 0 && cfg_uint(h, s) == static_cast<uint64_t>(n);
}

const cfg_position *here() { return &cfg_parser.tokpos; }

cfg_section *target(const cfg_name_value *v) { return v ? v->target : nullptr; }

int iface_type(const cfg_section *iface)
{
    static const cfg_field dev("dev"), name("dev.name"), virt("dev.virtual");
    if (!iface)
        return IFACE_NONE;
    iface_record r{static_cast<uint16_t>(has(iface, dev)), str(iface, name),
                   num(iface, virt) ? iface : nullptr};
    return get_iface_type(&r);
}

const char *iface_dev(const cfg_section *iface)
{
    static const cfg_field name("dev.name");
    const char *d = str(iface, name);
    return d ? d : "";
}

} // namespace chk
