// Linkage of a read system: every name value below the root is bound to the instance of
// the named section it designates, in declaration order, depth first, instances and
// elements in chain order; a name without a section is reported (CFGR-531-E) and
// counted. The walk is driven by the schema records of the structures.
#pragma once

#include <cstddef>
#include <string>

#include "cfg/readcfg.h"

// A chain offset for a kind the root has no member for: every name is missing.
constexpr size_t LINK_NO_CHAIN = (size_t)-1;

// Binds the name value at byte offset value of the slot to the instance of the chain at
// byte offset chain of the root structure; kind is the target's keyword for the message.
void linkage_name(cfg_item *slot, size_t value, size_t chain, const char *kind);
// The same for every member (sub-lists too) of the name list whose pointer is at offset
// list of the slot; missing names are reported at the item's position.
void linkage_namelist(cfg_item *slot, size_t list, size_t chain, const char *kind);
void report_missing_section(const cfg_position *pos, const char *kind, const char *name);

struct cdf_node;

// The keyword of the section kind a name argument refers to.
std::string link_target_kind(const cdf_node *arg);
// Whether a member record holds name values, itself or below (excluded members never).
bool link_has_references(const cdf_node *record);
// The walkers of one named-section instance and of one repeatable-item element: every
// reference inside, found through the structure's own record.
void link_section(void *instance);
void link_element(void *element);
// The walk of a whole root structure (the system's linkage step).
void link_root(cfg_section *root);

// The resolve walks: every host, net, addr and sock value below a named-section instance,
// a repeatable-item element or a whole system is handed to the base library's name
// resolution (resolve_ip; resolvelist for lists), in the order of the linkage walk.
void rslv_section(void *instance);
void rslv_element(void *element);
void rslv_all(cfg_section *system);

// What the resolve walks call; returns the ones before (tests watch the walk with it).
struct rslv_resolvers {
    int (*ip)(ip_addr *address);
    void (*list)(const cfg_list *list);
};
rslv_resolvers rslv_set_resolvers(const rslv_resolvers &with);
