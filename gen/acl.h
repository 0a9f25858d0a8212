// The proxies' access-control runtime: the first ACL of a list whose entry conditions
// hold, the time conditions, the ACL-RUR log record, header modifications and the first
// matched group. Messages: "LIBA".
#pragma once

#include <cstdint>

struct cfg_item;
struct cfg_list;
struct cfg_list_member;
struct cfg_section;
struct doc_hdr_set;
struct ip_addr;
struct pool;

// Weekday (0 Sunday) in the low 4 bits, month (1 to 12) in the next 4, the day of the
// month in byte 1, hour * 100 + minute in the upper 16 bits.
using acl_time = uint32_t;
inline acl_time acl_time_pack(unsigned wday, unsigned month, unsigned day, unsigned hhmm)
{
    return (wday & 0xf) | (month & 0xf) << 4 | (day & 0xff) << 8 | (hhmm & 0xffff) << 16;
}
inline unsigned acl_wday(acl_time t) { return t & 0xf; }
inline unsigned acl_month(acl_time t) { return (t >> 4) & 0xf; }
inline unsigned acl_day(acl_time t) { return (t >> 8) & 0xff; }
inline unsigned acl_hhmm(acl_time t) { return t >> 16; }

// The current local time; recomputed once a minute. The clock is the generator's
// (gen_set_clock).
acl_time acltime();
// 0 when one of the chained time items holds at t, 1 when none does.
int checktime(const cfg_item *first, const acl_time *t);
// 0 when the time-period-set allows t, 1 when it excludes it; kind and name for messages.
int checktimeset(const cfg_section *set, const acl_time *t, const char *kind, const char *name);
// The four sets of one time item (or schedule row) against t; 0 when all hold. what
// names the item's kind in the trace lines.
int checktime_item(const cfg_item *item, const acl_time *t, const char *func, int number);

// 1 when v lies outside the inclusive range from..till, which wraps when from > till.
int out_of_cyclic_range(int v, int from, int till);

// The 1-based position of the first ACL from first on whose conditions hold (stored in
// *match), or 0 (*match none). record: keep the RUR sets of the ACLs tested.
int getnextacl(const cfg_section *first, const cfg_section **match, int record, const ip_addr *client,
               const ip_addr *destination, int transparent, const ip_addr *server, const char *parent,
               const char *user, const char *const *groups, int ngroups, const acl_time *t);

struct rur_entry {
    const cfg_list *list;
    const cfg_list_member *match;
    int result;
};
struct rur_set {
    int count;       // entries, index 0 unused
    int pos;         // the entry that matched, 0 none
    rur_entry *entries;
};
enum { RUR_FROM, RUR_TO_ADDR, RUR_TO_PORT, RUR_SERVER_ADDR, RUR_SERVER_PORT, RUR_SETS };
rur_set *rur_sets();

void rur_save_hit(rur_set *set, const cfg_list *list, int index, int result);
char *print_rur_hit(char *out, char *end, int index, const rur_set *addresses, const rur_set *ports);
// outcome: 0 matched, 1 FROM failed, 2 TO failed, 3 SERVER failed.
void log_acl_rur(int outcome);
void rur_clear_set(rur_set *set);

// 0, or -1 when a kind's check refused a new header.
int modify_doc_hdr(doc_hdr_set *headers, const cfg_section *acl);
int log_first_matched_group(pool *p, const cfg_section *acl, const char *user, const char *const *groups, int ngroups);
