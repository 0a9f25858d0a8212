/*
 * Manages resolver records hung on ip_addr objects, while the query functions give fixed answers.
 * Preallocation works through the shared apr state: apr_prealloc runs its callback to count names,
 * sizes the arrays from that count, and runs it again so that apr_register can bind each name to
 * its part of them. my_acr_resolve then walks the bound names. The slot table made by apr_init is
 * separate state, scanned by apr_count and apr_cancel. dupres copies a record for another owner,
 * except a shared one, which it passes on as it is.
 */
#include "runtime/resolver.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/iputil.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

namespace {

struct apr_slot {
    int id;               // 0: free
    const ip_addr *ip;
    long spare[2];
};

apr_slot *apr_table;
int apr_size;

// The preallocated-name resolver: names registered by the passes of apr_prealloc.
struct apr_area {
    int names;            // registered in the current pass
    int capacity;         // names the area holds; 0 during the counting pass
    resolver_entry *entries;
    void **pointers;      // APR_SLOTS per name
    sock_addr *addrs;     // APR_SLOTS per name
    ip_addr **registered;
};
apr_area apr;

} // namespace

const char *dnsrc2str(int rc)
{
    static const char *const names[] = {"dns_rc_none", "dns_rc_fail", "dns_rc_noname",
                                        "dns_rc_nodata", "dns_rc_again", "dns_rc_found"};
    return rc >= 0 && rc < 6 ? names[rc] : "unknown";
}

const char *resto2str(int to)
{
    static const char *const names[] = {"res_null_to", "res_conf_to", "res_init_to", "res_fine_to",
                                        "res_conn_to"};
    return to >= 0 && to < 5 ? names[to] : "unknown";
}

int resolve_ip(ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    return 0;
}

int resolve_query(ip_addr *ip, int, int)
{
    ZEV_CHECK_NULL(ip);
    return -1;
}

int resolve_a(ip_addr *ip, int option1, int option2)
{
    ZEV_CHECK_NULL(ip);
    // Only a domain name needs a query; an ip of another type succeeds at once with 0.
    return ip->type == IP_DOMAIN ? resolve_query(ip, option1, option2) : 0;
}

resolver_entry *resolve_mx(const char *name, int, pool *p)
{
    ZEV_CHECK_NULL(name);
    logmsg(0, "RSLV-911-T %s(): Resolving %[']s...", __func__, name);
    // The caller gets a zeroed record with no entries and error -1, or null when the allocation
    // failed.
    resolver_entry *e = static_cast<resolver_entry *>(pool_calloc(p, sizeof *e));
    if (e)
        e->error = -1;
    return e;
}

void apr_register(ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    // In the counting pass ip is left untouched; its res is set only once there is an area to
    // point into.
    if (apr.capacity == 0 || apr.names >= apr.capacity) {
        ++apr.names;    // counting pass
        return;
    }
    int n = apr.names++;
    resolver_entry *e = &apr.entries[n];
    // The shared flag makes dupres return this very record instead of copying it.
    e->rflags = RES_SHARED;
    e->error = -1;
    // Each name owns a run of APR_SLOTS pointers and as many addresses: name 2 takes indexes 20 to
    // 29 of both arrays. count stays 0 from the zeroed allocation, so the addresses are wired up
    // but not yet in use.
    e->entries = &apr.pointers[n * APR_SLOTS];
    for (int i = 0; i < APR_SLOTS; ++i)
        e->entries[i] = &apr.addrs[n * APR_SLOTS + i];
    ip->res = e;
    apr.registered[n] = ip;
}

int apr_prealloc(int (*callback)(void *arg), void *arg)
{
    ZEV_CHECK_NULL(callback);
    apr.names = 0;
    apr.capacity = 0;
    int rc = callback(arg);
    if (apr.names == 0)
        return 0;
    int n = apr.names;
    // The arrays come from the root pool because the static apr and the registered ip_addr objects
    // keep pointing into them after this call.
    pool *p = root_pool;
    apr.entries = static_cast<resolver_entry *>(pool_calloc(p, n * sizeof(resolver_entry)));
    apr.pointers = static_cast<void **>(pool_calloc(p, n * APR_SLOTS * sizeof(void *)));
    apr.addrs = static_cast<sock_addr *>(pool_calloc(p, n * APR_SLOTS * sizeof(sock_addr)));
    apr.registered = static_cast<ip_addr **>(pool_calloc(p, n * sizeof(ip_addr *)));
    // Without the complete area no name is bound: apr goes back to its empty state and the
    // counting pass's result is returned.
    if (!apr.entries || !apr.pointers || !apr.addrs || !apr.registered) {
        apr = {};
        return rc;
    }
    apr.capacity = n;
    // Numbering restarts at 0 for the filling pass, which relies on the callback registering as
    // many names as it did before.
    apr.names = 0;
    return callback(arg);
}

void my_acr_resolve()
{
    // While capacity is 0, names is a bare count with no registered array behind it, so there is
    // nothing to walk.
    int n = apr.capacity ? apr.names : 0;
    for (int i = 0; i < n; ++i)
        resolve_a(apr.registered[i], 1, 0);
    logmsg(0, "RSLV-770-N %s(): Resolved %d preallocated configuration name(s)", __func__, n);
}

int apr_init(int size)
{
    ZEV_CHECK_NULL(size);
    int fds[2];
    if (zev_socketpair(ZEV_AF_LOCAL, 0, 0, fds) < 0)
        return -1;
    // Zeroed memory means id 0 throughout, so the table starts with all slots free.
    apr_table = static_cast<apr_slot *>(pool_calloc(current_pool, size * sizeof(apr_slot)));
    if (!apr_table)
        return -1;
    apr_size = size;
    logmsg(0, "RSLV-960-D %s(): APR server ready, fd={%d,%d}, size=%d", __func__, fds[0], fds[1], size);
    return 0;
}

int apr_count(int id)
{
    int n = 0;
    for (int i = 0; apr_table && i < apr_size; ++i) {
        if (apr_table[i].id == id) {
            logmsg(0, "RSLV-963-T %s(): Query #%d for %[n]i pending", __func__, i, apr_table[i].ip);
            ++n;
        }
    }
    return n;
}

void apr_cancel(int id, const ip_addr *ip)
{
    logmsg(0, "RSLV-964-D %s(): Cancelling queries for ID=%d, IP=%[n]i", __func__, id, ip);
    // A null ip cancels all queries of the id; otherwise the pointer itself must match, not just
    // an equal address. Clearing a slot sets its id to 0, which frees it.
    for (int i = 0; apr_table && i < apr_size; ++i)
        if (apr_table[i].id == id && (!ip || apr_table[i].ip == ip))
            apr_table[i] = {};
}

int resolver_count(const ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    const resolver_entry *e = ip->res;
    if (!e || e->count == 0)
        return 0;
    // An address whose single name is missing or a placeholder such as "unknown" counts as having
    // no name. Domain names and longer lists report their count as it stands.
    if ((ip->type == IP_V4 || ip->type == IP_V6) && e->count == 1) {
        const char *name = static_cast<const char *>(e->entries[0]);
        if (!name || !strcmp(name, "broadcast") || !strcmp(name, "unknown") || !strcmp(name, "unspecified"))
            return 0;
        return 1;
    }
    return e->count;
}

int name_in_domain(const char *name, const char *domain)
{
    ZEV_CHECK_NULL(name);
    if (!domain)
        return 0;
    // d is the length of the part before the domain. "mail.example.com" in "example.com" gives 16
    // - 11 = 5, and the dot at index 4 confirms it. "badexample.com" gives 3, but index 2 holds
    // 'd', so the result is -1. An equal name gives 0, as does a null domain.
    int d = (int)strlen(name) - (int)strlen(domain);
    int result = -1;
    if (d >= 0 && strcasecmp(name + d, domain) == 0 && (d == 0 || name[d - 1] == '.'))
        result = d;
    logmsg(0, "RSLV-915-T %s(): Checking name %[']s and domain %[']s: %d", __func__, name, domain, result);
    return result;
}

resolver_entry *dupres(pool *p, const ip_addr *ip)
{
    ZEV_CHECK_NULL(ip);
    resolver_dbg(ip, 1);
    resolver_entry *src = ip->res;
    if (!src || (src->rflags & RES_SHARED))
        return src;
    resolver_entry *e = static_cast<resolver_entry *>(pool_malloc(p, sizeof *e));
    if (!e)
        return nullptr;
    *e = *src;
    // The structure copy still points at the source's array; it is cleared so that the new record
    // never shares entries with the old one.
    e->entries = nullptr;
    if (src->count > 0) {
        e->entries = static_cast<void **>(pool_calloc(p, src->count * sizeof(void *)));
        if (!e->entries)
            return nullptr;
        for (int i = 0; i < src->count; ++i) {
            // The type of ip decides what the untyped entries are: socket addresses for a domain
            // name, strings for an address.
            if (ip->type == IP_DOMAIN)
                e->entries[i] = dupsockaddr(p, static_cast<const sock_addr *>(src->entries[i]));
            else
                e->entries[i] = pool_strdup(p, static_cast<const char *>(src->entries[i]));
        }
    }
    return e;
}

void resolver_dbg(const ip_addr *ip, int to_log)
{
    ZEV_CHECK_NULL(ip);
    char text[1000];
    const resolver_entry *e = ip->res;
    // A missing record is printed as zeros and null pointers, so this can be called before
    // anything is attached to ip.
    zevsnprintf(text, sizeof text, "IP(%d): %[n]i, res=%p, cnt=%d, err=%d, exp=%[]t, ref=%p", ip->type, ip,
                e, e ? e->count : 0, e ? e->error : 0, e ? e->expires : (time_t)0,
                e ? e->entries : nullptr);
    if (to_log)
        logmsg(0, "RSLV-900-F %s", text);
    else
        printf("%s\n", text);
}

int check_json_text(const char *) { return 0; }
