// Binding of name values to the named sections they designate, once a whole system has
// been read. The chain of every named kind hangs from the root structure.
#include <strings.h>

#include "cfg/globsearch.h"
#include "cfg/linkage.h"
#include "cfg/prefix.h"
#include "runtime/log.h"

void report_missing_section(const cfg_position *pos, const char *kind, const char *name)
{
    ++cfg_errors;
    if (pos && pos->location)
        logmsg(0, "CFGR-531-E %s: No %[']s section has name %[']s", pos->location, kind, name);
    else
        logmsg(0, "CFGR-531-E Line %d, char %d: No %[']s section has name %[']s", pos ? pos->line : 0,
               pos ? pos->column : 0, kind, name);
}

const char *cfg_section_name(const cfg_section *section) { return section->name; }

const cfg_section *cfg_section_next(const cfg_section *section) { return section->next; }

namespace {

// The root above the slot and the name of the outermost section below it (null when the
// slot belongs to the root or that section is a unique one).
cfg_section *root_of(const cfg_item *slot, const char **referer)
{
    *referer = nullptr;
    cfg_section *s = slot->owner;
    if (!s)
        return nullptr;
    while (s->parent && s->parent->parent)
        s = s->parent;
    if (!s->parent)
        return s;
    if (s->name[0])
        *referer = s->name;
    return s->parent;
}

cfg_section *chain_at(cfg_section *root, size_t chain)
{
    if (!root || chain == LINK_NO_CHAIN)
        return nullptr;
    return *reinterpret_cast<cfg_section **>(reinterpret_cast<char *>(root) + chain);
}

} // namespace

void linkage_name(cfg_item *slot, size_t value, size_t chain, const char *kind)
{
    auto *ref = reinterpret_cast<cfg_name_value *>(reinterpret_cast<char *>(slot) + value);
    if (!ref->name)
        return;
    const char *referer;
    cfg_section *root = root_of(slot, &referer);
    logmsg(0, "CFGR-931-T %s(): Searching global name, name=%[']s, referer=%[']s", "linkage_name", ref->name,
           referer ? referer : "");
    if (referer)
        globsearch_addlink(referer, ref->name);
    cfg_section *s = chain_at(root, chain);
    // A chain every system shares is long: its index knows the first of each name.
    if (!cfg_prefix_find(s, ref->name, &s))
        while (s && strcasecmp(s->name, ref->name) != 0)
            s = s->next;
    if (!s)
        report_missing_section(&ref->pos, kind, ref->name);
    ref->target = s;
}

void linkage_namelist(cfg_item *slot, size_t at, size_t chain, const char *kind)
{
    cfg_list *list = *reinterpret_cast<cfg_list **>(reinterpret_cast<char *>(slot) + at);
    if (!list)
        return;
    ZEV_ASSERT(list->type == TYPE_NAME);
    const char *referer;
    cfg_section *root = root_of(slot, &referer);
    linkage_listnames(&slot->pos, list, chain_at(root, chain), referer, kind);
}
