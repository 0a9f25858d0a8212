// The checks of the mail proxies: header texts, MIME types, encoded words and mail
// addresses as the mail library parses them, the transfer directions of a document type
// order, and the SMTP proxy's rules between its top level and its ACLs.
#include "cfg/checks.h"

#include <cstring>
#include <deque>
#include <initializer_list>
#include <strings.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "cfg/access.h"
#include "runtime/docheader.h"
#include "runtime/lists.h"
#include "runtime/mailcfg.h"
#include "runtime/mailcheck.h"
#include "runtime/mimecode.h"
#include "runtime/pool.h"

namespace {





// Whether the "for" set of an order names the direction; the "*" set names none.
int names_direction(void *base, uint32_t direction)
{
    static const cfg_field directions("for");
    const cfg_list *list = cfg_list_value(directions.on(base), base);
    // A missing list and the "*" set both answer 0, so the check reacts only to a direction that
    // is written out. intinlist() returns 0 when the number is found, hence the comparison.
    if (!list || listtype(list) == any_list)
        return 0;
    return intinlist(list, direction) == 0;
}

enum { DIRECTION_DOWNLOAD = 0, DIRECTION_UPLOAD = 1 };
int ident_directions_up(void *base) { return names_direction(base, DIRECTION_UPLOAD); }
int ident_directions_down(void *base) { return names_direction(base, DIRECTION_DOWNLOAD); }




// Walks the chain of a repeatable item; an absent item has an empty chain and counts as 0.
int count_items(void *base, const cfg_field &field)
{
    int n = 0;
    for (const cfg_item *i = cfg_items(field.on(base), base); i; i = i->next)
        ++n;
    return n;
}

int multiple_redirect(void *base)
{
    static const cfg_field redirect("redirect-to");
    return count_items(base, redirect) > 1;
}

bool present(void *base, const cfg_field &field) { return cfg_present(field.on(base), base); }

// Whether some instance of the ACL kinds of an SMTP proxy has one of the items.
bool some_acl_has(void *proxy, const cfg_field &acls, std::initializer_list<const cfg_field *> items)
{
    for (cfg_section *acl = cfg_sections(acls.on(proxy), proxy); acl; acl = acl->next)
        for (const cfg_field *item : items)
            if (present(acl, *item))
                return true;
    return false;
}

const cfg_field mail_acls("mail-acl"), doc_acls("doc-acl"), delivery_acls("delivery-acl"), session_acls("session-acl");
const cfg_field acl_quarantine("quarantine"), acl_from_quarantine("from-quarantine");

// Reports a proxy whose mail or document ACLs test the virus status although use-antivirus is
// absent. Once that item is present, the ACLs are not looked at.
int av_check_misconfigured(void *base)
{
    static const cfg_field antivirus("use-antivirus"), virus_status("virus-status");
    if (present(base, antivirus))
        return 0;
    return some_acl_has(base, mail_acls, {&virus_status}) || some_acl_has(base, doc_acls, {&virus_status});
}

// Delivery ACLs are searched for quarantine alone, mail and document ACLs also for
// from-quarantine. Any of these without the proxy's own quarantine item makes the check return 1.
int quarantine_misconfigured(void *base)
{
    static const cfg_field quarantine("quarantine");
    if (present(base, quarantine))
        return 0;
    return some_acl_has(base, delivery_acls, {&acl_quarantine}) ||
           some_acl_has(base, mail_acls, {&acl_quarantine, &acl_from_quarantine}) ||
           some_acl_has(base, doc_acls, {&acl_quarantine, &acl_from_quarantine});
}

// Released mails come back from the appliance itself, so only a loopback socket takes them.
bool is_loopback_socket(const ip_addr *a)
{
    if (!a)
        return false;
    if (a->type == IP_DOMAIN)
        return a->name && !strcasecmp(a->name, "localhost");
    return a->type == IP_V4 && a->v4.addr == htonl(INADDR_LOOPBACK);
}

// Returns 1 when a quarantine with a port has no matching non-transparent socket. With no
// quarantine, or with port 0, there is nothing to match and the result is 0.
int quarantine_unbound(void *base)
{
    static const cfg_field quarantine("quarantine"), qport("quarantine.port");
    static const cfg_field sockets("listen-on.non-transparent"), mode("mode"), addr("addr"), port("port");
    enum { LISTEN_ADDRESS = 0 };
    if (!present(base, quarantine))
        return 0;
    uint64_t wanted = cfg_uint(qport.on(base), base);
    if (!wanted)
        return 0;
    // Mode, port and address must all fit on the same element; a loopback socket on another port
    // does not help. Sockets given by interface are passed over.
    for (cfg_item *s = cfg_items(sockets.on(base), base); s; s = s->next)
        if (cfg_uint(mode.on(s), s) == LISTEN_ADDRESS && cfg_uint(port.on(s), s) == wanted &&
            is_loopback_socket(cfg_addr(addr.on(s), s)))
            return 0;
    return 1;
}

int grey_listing_misconfigured(void *base)
{
    static const cfg_field grey("grey-listing");
    return !present(base, grey) && some_acl_has(base, delivery_acls, {&grey});
}

// Two ACL kinds are combined here: spf in some delivery ACL calls for white-listing in at least
// one session ACL. Without spf the result is 0 whatever the session ACLs hold.
int white_listing_misconfigured(void *base)
{
    static const cfg_field white("white-listing"), spf("spf");
    return !some_acl_has(base, session_acls, {&white}) && some_acl_has(base, delivery_acls, {&spf});
}

// The mail records of the channel checks, made from a read system. They point into the
// read structures and live as long as this value.
struct mail_records {
    std::deque<smtp_forwarder_cfg> forwarders;
    std::deque<smtp_domain_item> domains;
    std::deque<smtp_address_item> addresses;
    std::deque<smtp_delivery_acl_cfg> deliveries;
    std::deque<smtp_mail_acl_cfg> mails;
    std::deque<smtp_doc_acl_cfg> docs;

    // The chain of the addresses of a repeatable mailbox item.
    smtp_address_item *mailboxes(void *acl, const cfg_field &item)
    {
        static const cfg_field email("email");
        // tail is the place where the next link goes: first the head, then the next field of the
        // latest record. This keeps the configuration order, and an empty item leaves the head
        // null.
        smtp_address_item *first = nullptr, **tail = &first;
        for (cfg_item *e = cfg_items(item.on(acl), acl); e; e = e->next) {
            *tail = &addresses.emplace_back(smtp_address_item{cfg_str(email.on(e), e), nullptr});
            tail = &(*tail)->next;
        }
        return first;
    }

    const smtp_forwarder_cfg *forwarders_of(void *system)
    {
        static const cfg_field chain("smtp-forwarder"), domain("domain"), names("names");
        // No separate head is needed, because the first record is the front of the deque. That is
        // why tail starts null, and why this should be called once per mail_records: a second call
        // would start an unlinked chain behind the first.
        smtp_forwarder_cfg **tail = nullptr;
        for (cfg_section *f = cfg_sections(chain.on(system), system); f; f = f->next) {
            smtp_forwarder_cfg &rec = forwarders.emplace_back(smtp_forwarder_cfg{f->ordinal, f->name, nullptr, nullptr});
            if (tail)
                *tail = &rec;
            tail = &rec.next;
            // Each forwarder starts a domain chain of its own, although the nodes of all
            // forwarders share one deque.
            smtp_domain_item **dtail = &rec.domains;
            for (cfg_item *d = cfg_items(domain.on(f), f); d; d = d->next) {
                *dtail = &domains.emplace_back(smtp_domain_item{cfg_list_value(names.on(d), d), nullptr});
                dtail = &(*dtail)->next;
            }
        }
        return forwarders.empty() ? nullptr : &forwarders.front();
    }

    // Builds the three ACL chains of one proxy and returns their heads by value; the nodes stay in
    // the deques, so the result is usable only while this object lives. Nodes of several proxies
    // lie side by side there, but each call starts from fresh heads, so the chains stay separate.
    smtp_proxy_cfg proxy_of(void *proxy)
    {
        static const cfg_field copy_to("copy-to"), redirect_to("redirect-to"), deliver("deliver"),
            to("deliver.to"), via("deliver.via");
        smtp_proxy_cfg rec{};
        smtp_delivery_acl_cfg **dtail = &rec.delivery_acls;
        for (cfg_section *a = cfg_sections(delivery_acls.on(proxy), proxy); a; a = a->next) {
            // A delivery without a via forwarder gets a null name, while the record also tells
            // whether the deliver item is present at all.
            const cfg_name_value *v = cfg_name(via.on(a), a);
            smtp_deliver_cfg how{present(a, deliver), cfg_str(to.on(a), a), v ? v->name : nullptr};
            *dtail = &deliveries.emplace_back(smtp_delivery_acl_cfg{a->name, nullptr, mailboxes(a, copy_to), how});
            dtail = &(*dtail)->next;
        }
        smtp_mail_acl_cfg **mtail = &rec.mail_acls;
        for (cfg_section *a = cfg_sections(mail_acls.on(proxy), proxy); a; a = a->next) {
            *mtail = &mails.emplace_back(
                smtp_mail_acl_cfg{a->name, nullptr, mailboxes(a, copy_to), mailboxes(a, redirect_to)});
            mtail = &(*mtail)->next;
        }
        smtp_doc_acl_cfg **ctail = &rec.doc_acls;
        for (cfg_section *a = cfg_sections(doc_acls.on(proxy), proxy); a; a = a->next) {
            *ctail = &docs.emplace_back(smtp_doc_acl_cfg{a->name, nullptr, mailboxes(a, copy_to)});
            ctail = &(*ctail)->next;
        }
        return rec;
    }
};

// Every address an SMTP proxy sends mail to needs a forwarder for its domain.
int system_address_channels(void *system)
{
    static const cfg_field proxies("smtp-proxy");
    // Declared outside the loop because the forwarder chain is built once and shared by the
    // proxies, and the chains must stay alive during check_address_channels().
    mail_records records;
    const smtp_forwarder_cfg *forwarders = records.forwarders_of(system);
    int rc = 0;
    for (cfg_section *p = cfg_sections(proxies.on(system), system); p; p = p->next) {
        smtp_proxy_cfg proxy = records.proxy_of(p);
        // The results are combined, so a failure in one proxy does not keep the next from being
        // checked.
        rc |= check_address_channels(forwarders, &proxy);
    }
    return rc;
}

} // namespace

// A const array at namespace scope is private to its file by default; extern makes it visible to
// others. The null pair marks the end and must stay last.
extern const cdf_check_def cdf_mail_checks[] = {
    {"cdf_ident_directions_up", ident_directions_up},
    {"cdf_ident_directions_down", ident_directions_down},
    {"cdf_multiple_redirect", multiple_redirect},
    {"cdf_av_check_misconfigured", av_check_misconfigured},
    {"cdf_quarantine_misconfigured", quarantine_misconfigured},
    {"cdf_quarantine_unbound", quarantine_unbound},
    {"cdf_grey_listing_misconfigured", grey_listing_misconfigured},
    {"cdf_white_listing_misconfigured", white_listing_misconfigured},
    {"cdf_system_address_channels", system_address_channels},
    {nullptr, nullptr},
};
