// The linkage walkers, driven by the schema records of the structures the interpreter
// made: one walk per named-section instance and per repeatable-item element, members in
// declaration order, unique sections and single items inline.
#include "cfg/linkage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>

#include "cfg/interp.h"

// The keyword of the section its type links to, else its type name without "-name" and
// a list suffix.
std::string link_target_kind(const cdf_node *arg)
{
    if (arg->link && arg->link->keyword)
        return arg->link->keyword;
    std::string t = arg->tname ? arg->tname : "";
    for (const char *suffix : {"-list", "-set", "-name"})
        if (t.size() > strlen(suffix) && !strcasecmp(t.c_str() + t.size() - strlen(suffix), suffix))
            t.resize(t.size() - strlen(suffix));
    return t;
}

namespace {

// What the reader left out, as it saw it: not what the engine marked afterwards.
bool excluded(const cdf_node *r) { return cfg_interp_excluded(r); }

bool is_reference(const cdf_node *r) { return r->type == cdf_elem && r->vtype == TYPE_NAME; }

cfg_section *root_of(cfg_section *s)
{
    while (s && s->parent)
        s = s->parent;
    return s;
}

// Offset of the chain of that kind in the root structure.
size_t chain_offset(cfg_section *root, const std::string &kind)
{
    const cdf_node *rec = root ? cfg_record_of(root) : nullptr;
    for (const cdf_node *m = rec ? rec->son : nullptr; m; m = m->next)
        if (m->type == cdf_sect && (m->flags & CDF_REPEAT) && m->keyword && !strcasecmp(m->keyword, kind.c_str())) {
            void *head = cfg_member(root, m);
            return head ? (size_t)((char *)head - (char *)root) : LINK_NO_CHAIN;
        }
    return LINK_NO_CHAIN;
}

// An argument of a branch that the item's selector did not choose holds no value.
void link_arg(cfg_item *slot, const cdf_node *arg)
{
    if (!cfg_arg_chosen(slot, arg))
        return;
    void *value = cfg_arg(slot, arg);
    if (!value)
        return;
    std::string kind = link_target_kind(arg);
    size_t at = (char *)value - (char *)slot;
    size_t chain = chain_offset(root_of(slot->owner), kind);
    if (arg->flags & CDF_LIST)
        linkage_namelist(slot, at, chain, kind.c_str());
    else
        linkage_name(slot, at, chain, kind.c_str());
}

void walk(void *structure, const cdf_node *record);

// One member of a section structure.
void walk_member(cfg_section *section, const cdf_node *m)
{
    void *storage = cfg_member(section, m);
    if (!storage)
        return;
    bool repeat = m->flags & CDF_REPEAT;
    if (m->type == cdf_sect && repeat)
        foreach_section(*(cfg_section **)storage, link_section);
    else if (m->type == cdf_item && repeat)
        foreach_item(*(cfg_item **)storage, link_element);
    else
        walk(storage, m);
}

void walk(void *structure, const cdf_node *record)
{
    for (const cdf_node *m = record->son; m; m = m->next) {
        if (excluded(m))
            continue;
        if (record->type == cdf_item && is_reference(m))
            link_arg((cfg_item *)structure, m);
        else if (record->type == cdf_sect && (m->type == cdf_sect || m->type == cdf_item) && link_has_references(m))
            walk_member((cfg_section *)structure, m);
    }
}

void walk_own(void *structure)
{
    const cdf_node *record = structure ? cfg_record_of(structure) : nullptr;
    if (record)
        walk(structure, record);
}

} // namespace

bool link_has_references(const cdf_node *record)
{
    if (!record || excluded(record))
        return false;
    if (is_reference(record))
        return true;
    if (record->type != cdf_sect && record->type != cdf_item)
        return false;
    for (const cdf_node *m = record->son; m; m = m->next)
        if (link_has_references(m))
            return true;
    return false;
}

void link_section(void *instance) { walk_own(instance); }

void link_element(void *element) { walk_own(element); }

void link_root(cfg_section *root) { walk_own(root); }
