/*
 * Walks the delivery, mail and document ACL chains in that order and shows each address list to a
 * visitor. The descriptors live on the stack, so a visitor must not keep pointers to them.
 */
#include "runtime/mailcfg.h"

int smtp_proxy_visit_addresses(const smtp_proxy_cfg *proxy, smtp_acl_visitor visitor, void *data)
{
    // Results are or-ed without stopping the walk: 0, 1, 0 gives 1 after the last list.
    int rc = 0;
    for (const smtp_delivery_acl_cfg *d = proxy->delivery_acls; d; d = d->next) {
        smtp_acl_addresses copy{d->name, "COPY-TO", d->copy_to};
        rc |= visitor(&copy, data);
        if (d->deliver.present && d->deliver.to && !d->deliver.via) {
            smtp_address_item to{d->deliver.to, nullptr};
            smtp_acl_addresses deliver{d->name, "DELIVER.TO", &to};
            rc |= visitor(&deliver, data);
        }
    }
    for (const smtp_mail_acl_cfg *m = proxy->mail_acls; m; m = m->next) {
        smtp_acl_addresses copy{m->name, "COPY-TO", m->copy_to};
        smtp_acl_addresses redirect{m->name, "REDIRECT-TO", m->redirect_to};
        rc |= visitor(&copy, data);
        rc |= visitor(&redirect, data);
    }
    for (const smtp_doc_acl_cfg *c = proxy->doc_acls; c; c = c->next) {
        smtp_acl_addresses copy{c->name, "COPY-TO", c->copy_to};
        rc |= visitor(&copy, data);
    }
    return rc;
}
