// The accessor over the interpreter's layout.
#include "cfg/access.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "cfg/interp.h"

// Turns a keyword path into a byte offset once, then reads typed values at that offset. Resolving
// starts from a handle that stands for the whole structure at offset 0, and each step down adds
// the son's own offset. The typed readers add the sum to a structure's address and test the
// handle's place and value type before they cast, so a mismatch gives null or 0. A handle points
// into the schema but not into a structure, which is why one handle serves many structures of the
// same record.
cfg_handle cfg_handle_at(const cdf_node *owner)
{
    cfg_handle h;
    h.owner = owner;
    h.target = owner;
    h.place = owner && owner->type == cdf_item ? CFG_SLOT : CFG_SECTION;
    return h;
}

bool cfg_handle_step(cfg_handle *h, const cdf_node *son)
{
    if (!h->target || !son || son->parent != h->target || (h->place != CFG_SLOT && h->place != CFG_SECTION))
        return false;
    // An argument must sit below an item, and an item or section below something that is not an
    // item; the two tests have to agree.
    bool item_below = h->target->type == cdf_item;
    if (item_below != (son->type == cdf_elem))
        return false;
    if (son->type != cdf_elem && son->type != cdf_item && son->type != cdf_sect)
        return false;
    // A negative offset is refused before the first write to h, which keeps the handle unchanged
    // on failure.
    long at = cfg_interp_offset(son);
    if (at < 0)
        return false;
    cfg_place place;
    bool repeat = son->flags & CDF_REPEAT;
    if (son->type == cdf_elem)
        place = CFG_VALUE;
    else if (son->type == cdf_item)
        place = repeat ? CFG_ITEMS : CFG_SLOT;
    else
        place = repeat ? CFG_SECTIONS : CFG_SECTION;
    // The offset is still that of the enclosing slot or section, so it is saved before the
    // addition. From a slot at 40, an argument at 16 gives holder 40 and offset 56.
    h->holder = h->offset;
    h->offset += static_cast<size_t>(at);
    h->target = son;
    h->place = place;
    if (place == CFG_SLOT || place == CFG_SECTION)
        h->holder = h->offset;
    return true;
}

cfg_handle cfg_resolve(const cdf_node *owner, const char *path)
{
    cfg_handle h = cfg_handle_at(owner);
    std::string p = path ? path : "";
    size_t start = 0;
    // An empty path skips the loop and yields the owner itself. A trailing dot brings one more
    // round with an empty name, which no non-empty keyword matches.
    while (h.target && start <= p.size() && !p.empty()) {
        size_t dot = p.find('.', start);
        std::string name = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const cdf_node *son = nullptr;
        for (const cdf_node *c = h.target->son; c && !son; c = c->next)
            if (c->type != cdf_case && c->type != cdf_dref && c->keyword &&
                ascii_lower(c->keyword[0]) == ascii_lower(name[0]) && !strcasecmp(c->keyword, name.c_str()))
                son = c;
        // The step refuses a null son too, so an unknown name and a path through a chain both end
        // here.
        if (!cfg_handle_step(&h, son))
            return cfg_handle{owner, nullptr, CFG_NOWHERE, 0, 0};
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return h;
}

void *cfg_at(const cfg_handle &h, const void *structure)
{
    if (!h.target || !structure)
        return nullptr;
    return const_cast<char *>(static_cast<const char *>(structure)) + h.offset;
}

namespace {

// The value of an argument of one of the given kinds, or null.
const void *value_at(const cfg_handle &h, const void *structure, bool list)
{
    // The place is tested first because an unresolved handle has no target to read flags from.
    if (h.place != CFG_VALUE || ((h.target->flags & CDF_LIST) != 0) != list)
        return nullptr;
    return cfg_at(h, structure);
}

// Enumerated words are stored as their numbers.
bool is_integer(int vtype) { return is_integer_type(vtype) || vtype == TYPE_WORD; }

} // namespace

uint64_t cfg_uint(const cfg_handle &h, const void *structure)
{
    const void *p = value_at(h, structure, false);
    return p && is_integer(h.target->vtype) ? cfg_load_uint(h.target->vtype, p) : 0;
}

const char *cfg_str(const cfg_handle &h, const void *structure)
{
    const void *p = value_at(h, structure, false);
    if (!p || h.target->vtype != TYPE_STR || (h.target->flags & CDF_SET))
        return nullptr;
    return *static_cast<char *const *>(p);
}

const ip_addr *cfg_addr(const cfg_handle &h, const void *structure)
{
    const void *p = value_at(h, structure, false);
    // This runs before p is tested, so the target may still be null.
    int t = h.target ? h.target->vtype : 0;
    if (!p || (t != TYPE_HOST && t != TYPE_NET && t != TYPE_ADDR && t != TYPE_SOCK))
        return nullptr;
    return static_cast<const ip_addr *>(p);
}

const cfg_name_value *cfg_name(const cfg_handle &h, const void *structure)
{
    const void *p = value_at(h, structure, false);
    return p && h.target->vtype == TYPE_NAME ? static_cast<const cfg_name_value *>(p) : nullptr;
}

cfg_list *cfg_list_value(const cfg_handle &h, const void *structure)
{
    const void *p = value_at(h, structure, true);
    return p ? *static_cast<cfg_list *const *>(p) : nullptr;
}

cfg_item *cfg_items(const cfg_handle &h, const void *structure)
{
    void *p = h.place == CFG_ITEMS ? cfg_at(h, structure) : nullptr;
    return p ? *static_cast<cfg_item **>(p) : nullptr;
}

cfg_section *cfg_sections(const cfg_handle &h, const void *structure)
{
    void *p = h.place == CFG_SECTIONS ? cfg_at(h, structure) : nullptr;
    return p ? *static_cast<cfg_section **>(p) : nullptr;
}

const cfg_handle &cfg_field::on(const void *structure) const
{
    const cdf_node *rec = cfg_record_of(structure);
    for (const auto &entry : cache_)
        if (entry.first == rec)
            return entry.second;
    // Failed resolutions are cached as well. Growing the vector can move its entries, so a
    // returned reference must not be kept across a call on this field with another record.
    cache_.emplace_back(rec, cfg_resolve(rec, path_));
    return cache_.back().second;
}
