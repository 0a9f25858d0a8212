// Values of the structures the reader made, by schema path: a path below a record is
// resolved once into a handle, which is then read against any structure of that record.
// For the hand-written checks and the generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "cml/cdf.h"

enum cfg_place {
    CFG_NOWHERE = 0,
    CFG_VALUE,     // an argument value
    CFG_SLOT,      // a non-repeatable item's slot (cfg_item)
    CFG_SECTION,   // an embedded unique section (cfg_section)
    CFG_ITEMS,     // a repeatable item's chain head (cfg_item *)
    CFG_SECTIONS,  // a named section's chain head (cfg_section *)
};

struct cfg_handle {
    const cdf_node *owner = nullptr;   // the record of the structures it is read against
    const cdf_node *target = nullptr;  // the record reached; null: not resolved
    cfg_place place = CFG_NOWHERE;
    size_t offset = 0;                 // of the place, from the start of the structure
    size_t holder = 0;                 // of the innermost slot or section holding it
};

// A handle standing for a structure of owner itself.
cfg_handle cfg_handle_at(const cdf_node *owner);
// One step down to a son of the handle's target; false (handle unchanged) when the son
// is not below a slot or section there.
bool cfg_handle_step(cfg_handle *h, const cdf_node *son);
// A dotted path of keywords below owner ("cfg-resolution.pool-dir", keywords without
// regard to case); target is null when a name is no member or a chain is in the way.
cfg_handle cfg_resolve(const cdf_node *owner, const char *path);

// The place in structure (null when the handle is not resolved).
void *cfg_at(const cfg_handle &h, const void *structure);
// Integer and enumeration values in their width, and keyword flags; 0 for others.
uint64_t cfg_uint(const cfg_handle &h, const void *structure);
const char *cfg_str(const cfg_handle &h, const void *structure);
const ip_addr *cfg_addr(const cfg_handle &h, const void *structure);
const cfg_name_value *cfg_name(const cfg_handle &h, const void *structure);
cfg_list *cfg_list_value(const cfg_handle &h, const void *structure);
// The present flag of the slot or section, or of the one that holds a value. Inline:
// most constraints ask it. An element of a repeatable item has no flag: it is there
// because it was read, and a value is read against the element itself.
inline bool cfg_present(const cfg_handle &h, const void *structure)
{
    if (!h.target || !structure)
        return false;
    const char *holder = static_cast<const char *>(structure) + (h.place == CFG_VALUE ? h.holder : h.offset);
    bool item = h.place == CFG_VALUE ? h.target->parent->type == cdf_item : h.place == CFG_SLOT;
    if (h.place == CFG_VALUE && item && (h.target->parent->flags & CDF_REPEAT))
        return true;
    if (h.place == CFG_ITEMS || h.place == CFG_SECTIONS)
        return *reinterpret_cast<void *const *>(holder) != nullptr;
    return item ? reinterpret_cast<const cfg_item *>(holder)->present != 0
                : reinterpret_cast<const cfg_section *>(holder)->present != 0;
}
// First element or instance of a chain.
cfg_item *cfg_items(const cfg_handle &h, const void *structure);
cfg_section *cfg_sections(const cfg_handle &h, const void *structure);

// The same path for structures of several records (copies of one prototype): resolved
// once per record met, against the record the structure says it has.
class cfg_field {
public:
    explicit cfg_field(const char *path) : path_(path) {}
    const cfg_handle &on(const void *structure) const;

private:
    const char *path_;
    mutable std::vector<std::pair<const cdf_node *, cfg_handle>> cache_;
};

// Loads and stores an integer in the width of its value type.
inline uint64_t cfg_load_uint(int vtype, const void *src)
{
    switch (cfg_value_size(vtype, 0)) {
    case 1:
        return *static_cast<const uint8_t *>(src);
    case 2:
        return *static_cast<const uint16_t *>(src);
    case 8:
        return *static_cast<const uint64_t *>(src);
    default:
        return *static_cast<const uint32_t *>(src);
    }
}

inline void cfg_store_uint(int vtype, uint64_t value, void *dest)
{
    switch (cfg_value_size(vtype, 0)) {
    case 1:
        *static_cast<uint8_t *>(dest) = static_cast<uint8_t>(value);
        break;
    case 2:
        *static_cast<uint16_t *>(dest) = static_cast<uint16_t>(value);
        break;
    case 8:
        *static_cast<uint64_t *>(dest) = value;
        break;
    default:
        *static_cast<uint32_t *>(dest) = static_cast<uint32_t>(value);
        break;
    }
}

