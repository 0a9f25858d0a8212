/*
 * Checks configured addresses, header lines and Content-Type values with the runtime's mail
 * parsers. check_address_channels walks the proxy's ACL lists; for each list check_mbox_channel
 * parses the addresses and asks find_smtp_channel for a forwarder serving the domain. Findings are
 * logged, and the result says whether there were some.
 */
#include "runtime/mailcheck.h"

#include <cstring>

#include "runtime/lists.h"
#include "runtime/docheader.h"
#include "runtime/log.h"
#include "runtime/mailhdr.h"
#include "runtime/pool.h"

int find_smtp_channel(const smtp_forwarder_cfg *forwarders, const char *domain)
{
    for (const smtp_forwarder_cfg *f = forwarders; f; f = fwd_next(f)) {
        int item = 0;
        // A forwarder without domain items takes any domain and is logged as item 0. The first
        // match wins, so such an entry hides those after it.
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
    // Zero means no forwarder, so a forwarder with ordinal 0 would look like none.
    return 0;
}

int parse_cfg_address(smtp_address *a, const char *text, int quiet)
{
    // Null text passes and leaves a unset, which is why check_mbox_channel tests for it first.
    if (!text)
        return 0;
    const char *code = nullptr;
    const char *rest = nullptr;
    // Quoting is itself a bit in aflags, so its test must precede the general one, which also
    // refuses address literals and missing domains. An lpl of 0 at the end comes from <>; other
    // empty local parts already fail in the parser.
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
        // Malformed addresses are passed over quietly; this check is about coverage.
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
    // The cast serves the visitor's void pointer; check_one_list makes it const again.
    return smtp_proxy_visit_addresses(proxy, check_one_list, const_cast<smtp_forwarder_cfg *>(forwarders));
}

int check_hdr_line(const char *name, const char *value)
{
    doc_hdr_set *set = new_doc_hdr_set(current_pool, DOC_HDR_KINDS, doc_hdr_kind_find);
    if (!set)
        return -1;
    char *line = pool_strcat(current_pool, name, ": ", value, nullptr);
    if (!line)
        return -1;
    long len = static_cast<long>(strlen(line));
    if (len > 998)
        logmsg(0, "SMTC-541-W %s(): Header too long (%ld bytes)", __func__, len);
    doc_hdr *h = doc_hdr_parse(set, line, static_cast<int>(len), 1);
    if (!h || (h->hflags & DOC_HDR_INVALID) || h->herrors)
        return -1;
    // Kinds marked mime are done here; the others still need the scan for eight-bit bytes.
    if (h->kind && h->kind->mime)
        return 0;
    check_non_mime_hdr(set, h);
    return (h->herrors & DOC_HDR_ILLEGAL_CHAR) ? -1 : 0;
}

doc_hdr *parse_content_type(doc_hdr_set *set, const char *text)
{
    static const doc_hdr_kind *ct = nullptr;
    if (!ct) {
        ct = doc_hdr_kind_find("Content-Type", 12);
        ZEV_ASSERT(ct);
    }
    doc_hdr *h = static_cast<doc_hdr *>(pool_calloc(set->p, sizeof(doc_hdr)));
    if (!h)
        return nullptr;
    h->kind = ct;
    h->name = const_cast<char *>(ct->name);
    h->value = h->raw = pool_strdup(set->p, text);
    // A bad value comes back marked invalid, not as null, and so does one that parsed but left
    // findings in herrors.
    if (parse_mime_hdr(set, h) != 0 || h->herrors)
        h->hflags |= DOC_HDR_INVALID;
    return h;
}
