#include "cfg/checks-util.h"

#include <strings.h>

#include "runtime/proc.h"

namespace chk {

bool is(const void *s, const cfg_field &f, const char *keyword)
{
    if (!s)
        return false;
    const cfg_handle &h = f.on(s);
    if (!h.target || h.place != CFG_VALUE || !h.target->link)
        return false;
    for (const cdf_node *v = h.target->link->son; v; v = v->next)
        if (v->keyword && !strcasecmp(v->keyword, keyword))
            return cfg_uint(h, s) == v->defval[0];
    return false;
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
