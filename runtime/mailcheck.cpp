#include "runtime/mailcheck.h"

#include <cstring>

#include "runtime/lists.h"
#include "runtime/log.h"

int find_smtp_channel(const smtp_forwarder_cfg *forwarders, const char *domain)
{
    for (const smtp_forwarder_cfg *f = forwarders; f; f = fwd_next(f)) {
        int item = 0;
        bool chosen = !fwd_domains(f);
        for (const smtp_domain_item *d = fwd_domains(f); d && !chosen; d = fwd_domain_next(d)) {
            ++item;
            chosen = dominlist(fwd_domain_names(d), domain) == 0;
        }
        if (chosen) {
            logmsg(0, "SMTC-969-D %s(): For domain %[']s chosen channel %[']s due to DOMAIN #%d", __func__, domain,
                   fwd_name(f), item);
            return fwd_ordinal(f);
        }
    }
    return 0;
}

int parse_cfg_address(smtp_address *a, const char *text, int quiet)
{
    if (!text)
        return 0;
    const char *code = nullptr;
    const char *rest = nullptr;
    if (strlen(text) >= SMTP_ADDR_TEXT)
        code = "SMTC-561-C %s(): %[']s address too long";
    else if (!(rest = smtp_parse_path(a, text)))
        code = "SMTC-560-C %s(): %[']s address invalid";
    else if (a->lpl > 64)
        code = "SMTC-565-C %s(): %[']s address local part too long";
    else if (a->aflags & SMTP_A_QUOTING)
        code = "SMTC-564-C %s(): %[']s address needs quotting";
    else if (a->aflags)
        code = "SMTC-560-C %s(): %[']s address invalid";
    else if (*rest) {
        if (!quiet)
            logmsg(0, "SMTC-563-C %s(): %[']s address contains %[']c character", __func__, text, *rest);
        return -1;
    } else if (a->lpl == 0)
        code = "SMTC-562-C %s(): %[']s address empty";
    if (!code)
        return 0;
    if (!quiet)
        logmsg(0, code, __func__, text);
    return -1;
}

int check_mbox_channel(const smtp_forwarder_cfg *forwarders, const char *acl, const char *kind,
                       const smtp_address_item *list)
{
    int rc = 0;
    for (const smtp_address_item *i = list; i; i = acl_address_next(i)) {
        smtp_address a;
        if (!acl_address_text(i) || parse_cfg_address(&a, acl_address_text(i), 1) != 0 || a.domain.type != IP_DOMAIN)
            continue;
        if (!find_smtp_channel(forwarders, a.domain.name)) {
            logmsg(0, "SMTC-569-C %s(): %s address %[']s (ACL %[']s) is not covered by forwarders", __func__, kind,
                   acl_address_text(i), acl);
            rc = 1;
        }
    }
    return rc;
}

namespace {

int check_one_list(const smtp_acl_addresses *addresses, void *forwarders)
{
    return check_mbox_channel(static_cast<const smtp_forwarder_cfg *>(forwarders), addresses->acl, addresses->kind,
                              addresses->list);
}

} // namespace

int check_address_channels(const smtp_forwarder_cfg *forwarders, const smtp_proxy_cfg *proxy)
{
    return smtp_proxy_visit_addresses(proxy, check_one_list, const_cast<smtp_forwarder_cfg *>(forwarders));
}
