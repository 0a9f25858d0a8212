/*
 * Answers questions about a system section that has been read, and ties the reader's work on that
 * section to the engine. Members are found by keyword through the section's record and cfg_member,
 * so no fixed struct layout is assumed here. The address test, the proxy relations and the service
 * lists for the engine's ACL hooks all rest on the same two lookups, one for repeated sections and
 * one for an item's first argument. For a direct read, initsyscfg comes first, because the two
 * read functions do not prepare the storage.
 */
#include "cfg/system.h"

#include <cstring>
#include <strings.h>

#include "cfg/globsearch.h"
#include "cfg/interp.h"
#include "cfg/linkage.h"
#include "cfg/seams.h"
#include "cml/aclset.h"
#include "cml/cdfcall.h"

namespace {

const cdf_node *son(const cdf_node *rec, const char *keyword)
{
    return rec ? find_cdf(const_cast<cdf_node *>(rec), keyword) : nullptr;
}

// First instance of the named member of a section.
cfg_section *chain(cfg_section *section, const char *keyword)
{
    const cdf_node *m = son(cfg_record_of(section), keyword);
    // Null also covers a keyword that is unknown or names no repeatable section, so the callers'
    // loops then simply run zero times.
    if (!m || m->type != cdf_sect || !(m->flags & CDF_REPEAT))
        return nullptr;
    auto **head = static_cast<cfg_section **>(cfg_member(section, m));
    return head ? *head : nullptr;
}

// Storage of the first argument of the section's item, when the item is given.
void *first_value(cfg_section *section, const char *keyword, const cdf_node **arg)
{
    const cdf_node *item = son(cfg_record_of(section), keyword);
    if (!item || item->type != cdf_item || (item->flags & CDF_REPEAT))
        return nullptr;
    auto *slot = static_cast<cfg_item *>(cfg_member(section, item));
    const cdf_node *first = item->son;
    // An item's sons need not start with an element, so records of other types are passed over.
    while (first && first->type != cdf_elem)
        first = first->next;
    if (!slot || !slot->present || !first)
        return nullptr;
    if (arg)
        *arg = first;
    return cfg_arg(slot, first);
}

// The first argument of the section's ipv4 item equals the address.
bool ipv4_is(cfg_section *section, const ip_addr *address)
{
    auto *value = static_cast<const ip_addr *>(first_value(section, "ipv4", nullptr));
    return value && ipcmp(value, address) == 0;
}

const cdf_node *system_record() { return son(&cdf_cml_root, "system"); }

// Links each instance of one section with each of the other: two proxies and three servers give
// six links, and an empty chain on either side gives none.
void relate(cfg_section *system, const char *from, const char *to)
{
    for (cfg_section *a = chain(system, from); a; a = a->next)
        for (cfg_section *b = chain(system, to); b; b = b->next)
            globsearch_addlink(a->name, b->name);
}

// The service list of an acl instance as the reader stored it; null when it names none.
const cfg_list *acl_service_list(cfg_section *acl)
{
    const cdf_node *arg = nullptr;
    auto *list = static_cast<cfg_list **>(first_value(acl, "service", &arg));
    // The null test must come first: arg is set only on the path that can return a value.
    return list && (arg->flags & CDF_LIST) ? *list : nullptr;
}

const cfg_list *set_services(const cdf_node *, void *set, const char *name)
{
    if (!set || !name)
        return nullptr;
    // The first ACL whose name matches without regard to case decides, even when it lists no
    // services.
    for (cfg_section *a = chain(static_cast<cfg_section *>(set), "acl"); a; a = a->next)
        if (!strcasecmp(a->name, name))
            return acl_service_list(a);
    return nullptr;
}

const cfg_list *acl_services(const cdf_node *, void *data)
{
    return data ? acl_service_list(static_cast<cfg_section *>(data)) : nullptr;
}

const acl_hooks system_acl_hooks = {set_services, acl_services};

} // namespace

void cfg_system_end(cfg_section *system) { link_root(system); }

void cfg_install_system_hooks(const cdf_node *cml_root)
{
    // install_schema_tables passes its own root because it runs before init_cml installs one.
    const cdf_node *system = son(cml_root ? cml_root : &cdf_cml_root, "system");
    if (system)
        cfg_interp_set_end_hook(system, cfg_system_end);
    cfg_install_reader_hooks();
    // The engine applies the general ACLs to the proxies their service lists name.
    set_acl_hooks(&system_acl_hooks);
}

int is_iface_address(cfg_section *system, const ip_addr *address)
{
    for (cfg_section *iface = chain(system, "interface"); iface; iface = iface->next) {
        if (ipv4_is(iface, address))
            return 1;
        for (cfg_section *alias = chain(iface, "alias"); alias; alias = alias->next)
            if (ipv4_is(alias, address))
                return 1;
    }
    return 0;
}

void link_system_globals(cfg_section *system)
{
    relate(system, "http-proxy", "ldap-client-auth");
    relate(system, "icap-server", "ldap-client-auth");
    relate(system, "smtp-proxy", "smtp-forwarder");
}

int initsyscfg(cfg_section *system, int options)
{
    initcfgreader(options);
    const cdf_node *rec = system_record();
    if (!rec)
        return -1;
    // Clears rec->size bytes, so the caller's storage must be at least that long. It has to
    // precede cdf_prepare_root, whose stored values it would otherwise wipe.
    memset(system, 0, rec->size);
    return cdf_prepare_root(rec, system);
}

int readstrsyscfg(const char *text, cfg_section *system)
{
    const cdf_node *rec = system_record();
    return rec ? readstrcfg(text, cdf_section_reader(rec), system) : -1;
}

int readfilesyscfg(const char *path, cfg_section *system)
{
    const cdf_node *rec = system_record();
    return rec ? readfilecfg(path, cdf_section_reader(rec), system) : -1;
}
