// The parts of the mail configuration records that the channel checks read: the
// forwarders with their domain items, and the address lists of the SMTP proxy's ACLs.
// The checks reach them only through the accessors below.
#pragma once

#include <cstdint>

struct cfg_list;

struct smtp_domain_item {
    cfg_list *names;             // str list of mail domains
    smtp_domain_item *next;
};

struct smtp_forwarder_cfg {
    uint16_t ordinal;
    const char *name;
    smtp_forwarder_cfg *next;
    smtp_domain_item *domains;
};

struct smtp_address_item {
    const char *address;
    smtp_address_item *next;
};

struct smtp_deliver_cfg {
    uint16_t present;
    const char *to;
    const char *via;
};

struct smtp_delivery_acl_cfg {
    const char *name;
    smtp_delivery_acl_cfg *next;
    smtp_address_item *copy_to;
    smtp_deliver_cfg deliver;
};

struct smtp_mail_acl_cfg {
    const char *name;
    smtp_mail_acl_cfg *next;
    smtp_address_item *copy_to;
    smtp_address_item *redirect_to;
};

struct smtp_doc_acl_cfg {
    const char *name;
    smtp_doc_acl_cfg *next;
    smtp_address_item *copy_to;
};

struct smtp_proxy_cfg {
    smtp_delivery_acl_cfg *delivery_acls;
    smtp_mail_acl_cfg *mail_acls;
    smtp_doc_acl_cfg *doc_acls;
};

// One address list of an ACL, as the checks see it.
struct smtp_acl_addresses {
    const char *acl;             // ACL name
    const char *kind;            // "COPY-TO", "DELIVER.TO", "REDIRECT-TO"
    const smtp_address_item *list;
};
typedef int (*smtp_acl_visitor)(const smtp_acl_addresses *addresses, void *data);

inline int fwd_ordinal(const smtp_forwarder_cfg *f) { return f->ordinal; }
inline const char *fwd_name(const smtp_forwarder_cfg *f) { return f->name; }
inline const smtp_forwarder_cfg *fwd_next(const smtp_forwarder_cfg *f) { return f->next; }
inline const smtp_domain_item *fwd_domains(const smtp_forwarder_cfg *f) { return f->domains; }
inline const smtp_domain_item *fwd_domain_next(const smtp_domain_item *d) { return d->next; }
inline const cfg_list *fwd_domain_names(const smtp_domain_item *d) { return d->names; }
inline const char *acl_address_text(const smtp_address_item *a) { return a->address; }
inline const smtp_address_item *acl_address_next(const smtp_address_item *a) { return a->next; }

// Calls the visitor for every address list of the proxy's ACLs in configuration order
// (a delivery without "via" as a one-address list); returns the visitors' results or-ed.
int smtp_proxy_visit_addresses(const smtp_proxy_cfg *proxy, smtp_acl_visitor visitor, void *data);
