// The linkage walkers, driven by the schema records of the structures the interpreter
// made: one walk per named-section instance and per repeatable-item element, members in
// declaration order, unique sections and single items inline.
#include "cfg/linkage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "cfg/interp.h"
#include "runtime/lists.h"
#include "runtime/resolver.h"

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

// What the walk of a record's structures visits, worked out once per record and binding:
// every structure of a read system is walked, and the records say the same each time.
struct link_step {
    const cdf_node *rec;
    bool arg;         // an argument the walk visits; else a member with such arguments below
    std::string kind; // an argument's target keyword
    const cdf_node *root = nullptr; // the root record the chain below was found for
    size_t chain = LINK_NO_CHAIN;
    long offset = -1; // where the member or argument lies in its structure; -1 none
};

struct link_plans {
    unsigned binding = 0;
    std::unordered_map<const cdf_node *, std::vector<link_step>> by_record;
};

// One walk over read structures: the arguments it visits, what it does with each, and
// the walkers it hands to the chains of named sections and repeatable items.
struct walk_kind {
    bool (*leaf)(const cdf_node *arg);
    void (*visit)(cfg_item *slot, link_step &step);
    cfg_walker section, element;
    link_plans plans;
};

// Whether a member record holds arguments the walk visits, itself or below (excluded
// members never).
bool has_leaves(const cdf_node *record, bool (*leaf)(const cdf_node *))
{
    if (!record || excluded(record))
        return false;
    if (record->type == cdf_elem)
        return leaf(record);
    if (record->type != cdf_sect && record->type != cdf_item)
        return false;
    for (const cdf_node *m = record->son; m; m = m->next)
        if (has_leaves(m, leaf))
            return true;
    return false;
}

void build_plan(const cdf_node *record, std::vector<link_step> &plan, const walk_kind &kind)
{
    for (const cdf_node *m = record->son; m; m = m->next) {
        if (excluded(m))
            continue;
        if (record->type == cdf_item && m->type == cdf_elem && kind.leaf(m))
            plan.push_back({m, true, link_target_kind(m), nullptr, LINK_NO_CHAIN, cfg_interp_offset(m)});
        else if (record->type == cdf_sect && (m->type == cdf_sect || m->type == cdf_item) && has_leaves(m, kind.leaf))
            plan.push_back({m, false, {}, nullptr, LINK_NO_CHAIN, cfg_interp_offset(m)});
    }
}

// Null before the records are bound, when the engine's flags still decide.
std::vector<link_step> *plan_of(const cdf_node *record, walk_kind &kind)
{
    link_plans &plans = kind.plans;
    unsigned binding = cfg_interp_binding();
    if (!binding)
        return nullptr;
    if (plans.binding != binding) {
        plans.by_record.clear();
        plans.binding = binding;
    }
    auto [it, fresh] = plans.by_record.try_emplace(record);
    if (fresh)
        build_plan(record, it->second, kind);
    return &it->second;
}

// An argument of a branch that the item's selector did not choose holds no value.
void link_arg(cfg_item *slot, link_step &step)
{
    const cdf_node *arg = step.rec;
    if (step.offset < 0 || !cfg_arg_chosen(slot, arg))
        return;
    size_t at = static_cast<size_t>(step.offset);
    cfg_section *root = root_of(slot->owner);
    const cdf_node *root_rec = root ? cfg_record_of(root) : nullptr;
    if (!root_rec || step.root != root_rec) {
        step.chain = chain_offset(root, step.kind);
        step.root = root_rec;
    }
    if (arg->flags & CDF_LIST)
        linkage_namelist(slot, at, step.chain, step.kind.c_str());
    else
        linkage_name(slot, at, step.chain, step.kind.c_str());
}

void walk(void *structure, const cdf_node *record, walk_kind &kind);

// One member of a section structure.
void walk_member(cfg_section *section, const link_step &step, walk_kind &kind)
{
    if (step.offset < 0)
        return;
    const cdf_node *m = step.rec;
    void *storage = (char *)section + step.offset;
    bool repeat = m->flags & CDF_REPEAT;
    if (m->type == cdf_sect && repeat)
        foreach_section(*(cfg_section **)storage, kind.section);
    else if (m->type == cdf_item && repeat)
        foreach_item(*(cfg_item **)storage, kind.element);
    else
        walk(storage, m, kind);
}

void walk(void *structure, const cdf_node *record, walk_kind &kind)
{
    std::vector<link_step> own;
    std::vector<link_step> *plan = plan_of(record, kind);
    if (!plan) {
        build_plan(record, own, kind);
        plan = &own;
    }
    for (link_step &step : *plan) {
        if (step.arg)
            kind.visit((cfg_item *)structure, step);
        else
            walk_member((cfg_section *)structure, step, kind);
    }
}

void walk_own(void *structure, walk_kind &kind)
{
    const cdf_node *record = structure ? cfg_record_of(structure) : nullptr;
    if (record)
        walk(structure, record, kind);
}

walk_kind &linking()
{
    static walk_kind kind{is_reference, link_arg, link_section, link_element, {}};
    return kind;
}

// Resolution of the addresses: every host, net, addr and sock value, single or listed;
// a method holds no value of its own.
bool is_address(const cdf_node *r)
{
    if (r->flags & CDF_METHOD)
        return false;
    return r->vtype == TYPE_HOST || r->vtype == TYPE_NET || r->vtype == TYPE_ADDR || r->vtype == TYPE_SOCK;
}

rslv_resolvers resolvers{resolve_ip, resolvelist};

void resolve_arg(cfg_item *slot, link_step &step)
{
    if (step.offset < 0 || !cfg_arg_chosen(slot, step.rec))
        return;
    void *value = (char *)slot + step.offset;
    if (step.rec->flags & CDF_LIST)
        resolvers.list(*(cfg_list **)value);
    else
        resolvers.ip((ip_addr *)value);
}

walk_kind &resolving()
{
    static walk_kind kind{is_address, resolve_arg, rslv_section, rslv_element, {}};
    return kind;
}

} // namespace

bool link_has_references(const cdf_node *record) { return has_leaves(record, is_reference); }

void link_section(void *instance) { walk_own(instance, linking()); }

void link_element(void *element) { walk_own(element, linking()); }

void link_root(cfg_section *root) { walk_own(root, linking()); }

void rslv_section(void *instance) { walk_own(instance, resolving()); }

void rslv_element(void *element) { walk_own(element, resolving()); }

void rslv_all(cfg_section *system) { walk_own(system, resolving()); }

rslv_resolvers rslv_set_resolvers(const rslv_resolvers &with)
{
    rslv_resolvers before = resolvers;
    resolvers = with;
    return before;
}
