// The proxies' access-control runtime. The time cache, the RUR sets and the remembered
// ACL name are process-wide, as in every proxy process that links it.
#include "gen/acl.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "gen/frame.h"
#include "runtime/docheader.h"
#include "runtime/list2.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/timeutil.h"

using namespace gen;

namespace {

// The owners name the ACLs that carry each condition; the paths are the same in the ACLs
// of every proxy.
#define ACL_OWNER "acl|http-proxy.request-acl|http-proxy.doc-acl"
// The time fields also belong to the schedule of openvpn.ccd, so checktime can read those items
// with the same code. The fields of dates and ranges are read by checktimeset alone.
const field f_from(ACL_OWNER, "from"), f_from_addr("acl.from", "addr"), f_to(ACL_OWNER, "to"),
    f_to_mode("acl.to", "mode"), f_to_dest("acl.to", "destinations"),
    f_to_port("acl.to", "port"), f_server(ACL_OWNER, "server"),
    f_server_addr("http-proxy.request-acl.server", "addr"), f_server_port("http-proxy.request-acl.server", "port"),
    f_user(ACL_OWNER, "user"), f_user_spec("acl.user", "spec"),
    f_user_name("acl.user", "name"), f_user_group("acl.user", "group"),
    f_time(ACL_OWNER, "time"), f_tps(ACL_OWNER, "time-period-set"), f_deny(ACL_OWNER, "deny"),
    f_tps_exclude("acl.time-period-set", "exclude"),
    f_tps_spec("acl.time-period-set", "time-spec"),
    f_spec_dates("acl.time-period-set.time-spec", "dates"),
    f_spec_weekdays("acl.time-period-set.time-spec", "weekdays"),
    f_spec_hours("acl.time-period-set.time-spec", "hours"),
    f_dates_from_day("acl.time-period-set.time-spec.dates", "from-day"),
    f_dates_from_mon("acl.time-period-set.time-spec.dates", "from-mon"),
    f_dates_till_day("acl.time-period-set.time-spec.dates", "till-day"),
    f_dates_till_mon("acl.time-period-set.time-spec.dates", "till-mon"),
    f_range_from("acl.time-period-set.time-spec.weekdays|"
                 "acl.time-period-set.time-spec.hours",
                 "from"),
    f_range_till("acl.time-period-set.time-spec.weekdays|"
                 "acl.time-period-set.time-spec.hours",
                 "till"),
    f_time_day("acl.time|openvpn.ccd.schedule", "day"),
    f_time_month("acl.time|openvpn.ccd.schedule", "month"),
    f_time_wday("acl.time|openvpn.ccd.schedule", "wday"),
    f_time_hhmm("acl.time|openvpn.ccd.schedule", "hhmm"),
    f_modify("pop3-proxy.mail-acl", "modify-header"), f_mod_action("pop3-proxy.mail-acl.modify-header", "action"),
    f_mod_names("pop3-proxy.mail-acl.modify-header", "names"), f_mod_name("pop3-proxy.mail-acl.modify-header", "name"),
    f_mod_text("pop3-proxy.mail-acl.modify-header", "text");
#undef ACL_OWNER

// The parent ACL item carries the name of the level above it.
const field f_parents[] = {
    field("http-proxy.request-acl", "session-acl"),     field("http-proxy.doc-acl", "request-acl"),
    field("smtp-proxy.mail-acl", "delivery-acl"),       field("pop3-proxy.mail-acl", "command-acl"),
    field("icap-server.request-acl", "service-acl"),
    field("http-proxy.request-acl|smtp-proxy.mail-acl", "parent-acl"),
};
// Runs parallel to f_parents: the index at which getnextacl finds a parent item there picks the
// field with its names here, so both tables must keep the same order and length.
const field f_parent_names[] = {
    field("http-proxy.request-acl.session-acl", "name"), field("http-proxy.doc-acl.request-acl", "name"),
    field("smtp-proxy.mail-acl.delivery-acl", "name"), field("pop3-proxy.mail-acl.command-acl", "name"),
    field("icap-server.request-acl.service-acl", "name"), field("http-proxy.request-acl.session-acl", "name"),
};

// A set element left out holds every value.
bool in_set(const cfg_list *l, uint32_t v) { return !l || intinlist(l, v) == 0; }

// The start value -1 equals no minute counted from the epoch, so the first call of acltime fills
// the cache.
struct {
    long minute = -1;
    acl_time value = 0;
} time_cache;

// Entries are numbered from 1, as getnextacl numbers the items of an ACL; entry 0 stays unused, so
// a pos of 0 can mean that there is no hit.
rur_set sets[RUR_SETS];
std::string rur_acl_name;
// Set once getnextacl has recorded an ACL; until then log_acl_rur has nothing to report and
// returns.
bool rur_named = false;

const char *text(const char *s) { return s ? s : ""; }

int sign(int x) { return (x > 0) - (x < 0); }

bool has_dest(const ip_addr *a) { return a && a->type != IP_NONE; }

} // namespace

// Gives the current time packed with weekday, month, day and hhmm, computed at most once while the
// minute stays the same. The hhmm part is a decimal number, not minutes since midnight: 14:05
// becomes 14 * 100 + 5 = 1405.
acl_time acltime()
{
    time_t t = gen_now();
    long minute = static_cast<long>(t / 60);
    // Tested for a difference and not for a later minute, so a clock that is set back also
    // refreshes the value.
    if (minute != time_cache.minute) {
        struct tm tm;
        zevmktm(&tm, t, 1);
        time_cache.minute = minute;
        time_cache.value = acl_time_pack(static_cast<unsigned>(tm.tm_wday), static_cast<unsigned>(tm.tm_mon + 1),
                                         static_cast<unsigned>(tm.tm_mday),
                                         static_cast<unsigned>(tm.tm_hour * 100 + tm.tm_min));
        acl_time v = time_cache.value;
        logmsg(0, "LIBA-920-T %s(): Returned wday=%u month=%02u day=%02u hhmm=%04u", "acltime", acl_wday(v),
               acl_month(v), acl_day(v), acl_hhmm(v));
    }
    return time_cache.value;
}

// Nonzero when v lies outside from..till, both ends included, where from > till wraps around.
// Range 5..1: for v = 6 the left side is -1 and the product 1, so v is inside; for v = 3 both are
// -1, so it is outside. At an end the product is 0 and never equals the left side.
int out_of_cyclic_range(int v, int from, int till)
{
    // Equal ends mean that one value. The formula below would turn this round: the left side would
    // be 0, matching the product just for v == from and so calling it outside.
    if (from == till)
        return v != till;
    return sign(till - from) == sign(v - from) * sign(v - till);
}

// Returns 0 when the time is in all four sets of the item, 1 at the first that does not hold it.
// The code is used as the format of the trace message, so it must take two strings and an int, in
// that order.
int checktime_item(const cfg_item *item, const acl_time *t, const char *code, int number)
{
    struct step {
        const char *what;
        const field *f;
        unsigned value;
    } steps[] = {
        {"TIME/HHMM", &f_time_hhmm, acl_hhmm(*t)},
        {"TIME/WDAY", &f_time_wday, acl_wday(*t)},
        {"TIME/MDAY", &f_time_day, acl_day(*t)},
        {"TIME/MONTH", &f_time_month, acl_month(*t)},
    };
    for (const step &s : steps) {
        logmsg(0, code, "checktime", s.what, number);
        if (!in_set(list(item, *s.f), s.value))
            return 1;
    }
    return 0;
}

// The items are alternatives: the first that fits gives 0. An empty chain gives 1, so a caller for
// whom a missing condition means no limit has to test for that first, as getnextacl does.
int checktime(const cfg_item *first, const acl_time *t)
{
    int n = 0;
    for (const cfg_item *i = first; i; i = i->next, ++n)
        if (checktime_item(i, t, "LIBA-925-F %s(): Checking %s # %d ...", n) == 0)
            return 0;
    return 1;
}

// Returns 0 when the set allows the time and 1 when it does not; no set at all allows it. The
// first time-spec whose weekdays, hours and dates all fit decides, and exclude turns the outcome
// round.
int checktimeset(const cfg_section *set, const acl_time *t, const char *kind, const char *name)
{
    if (!set)
        return 0;
    bool exclude = has(set, f_tps_exclude);
    auto decide = [&](bool allowed, const char *spec) {
        logmsg(0, "LIBA-922-D %s(): %s %[']s %s due to TIME-SPEC %[']s", "checktimeset", kind, name,
               allowed ? "enabled" : "disabled", spec);
        return allowed ? 0 : 1;
    };
    const cfg_section *first = sections(set, f_tps_spec);
    // A set without any time-spec counts as fitting: it allows every time, or none when it
    // excludes.
    if (!first)
        return decide(!exclude, nullptr);
    int wday = static_cast<int>(acl_wday(*t)), hhmm = static_cast<int>(acl_hhmm(*t));
    // Month and day form one ordered number, so a range may run over the new year. From 20
    // December (1220) till 5 January (105), the date 1225 is inside and 601 is outside.
    int date = static_cast<int>(acl_month(*t) * 100 + acl_day(*t));
    for (const cfg_section *spec = first; spec; spec = spec->next) {
        // One fitting range is enough, and a spec without items of this kind sets no limit by it.
        auto within = [&](const field &f, int value, bool hours, const char *what) {
            const cfg_item *first_item = items(spec, f);
            if (!first_item)
                return true;
            for (const cfg_item *i = first_item; i; i = i->next) {
                int from, till;
                // Dates are recognised by the address of the field, because their ends are made of
                // two numbers each; a copy of f_spec_dates passed here would be read as a plain
                // range.
                if (&f == &f_spec_dates) {
                    from = static_cast<int>(num(i, f_dates_from_mon) * 100 + num(i, f_dates_from_day));
                    till = static_cast<int>(num(i, f_dates_till_mon) * 100 + num(i, f_dates_till_day));
                } else {
                    from = static_cast<int>(num(i, f_range_from));
                    // The end of an hours range is exclusive, while weekdays include theirs. Hours
                    // 900 to 1700 are compared as 900..1699, so 1659 fits and 1700 does not. Equal
                    // hours, such as 900 to 900, become 900..899, which wraps and covers the whole
                    // day.
                    till = static_cast<int>(num(i, f_range_till)) - (hours ? 1 : 0);
                }
                if (!out_of_cyclic_range(value, from, till))
                    return true;
            }
            logmsg(0, "LIBA-921-T %s(): %s %[']s TIME-SPEC %[']s excluded by %[]s", "checktimeset", kind, name,
                   spec->name, what);
            return false;
        };
        if (!within(f_spec_weekdays, wday, false, "WEEKDAYS") || !within(f_spec_hours, hhmm, true, "HOURS") ||
            !within(f_spec_dates, date, false, "DATES"))
            continue;
        return decide(!exclude, spec->name);
    }
    // No spec fitted: a plain set refuses the time, an excluding one allows it.
    return decide(exclude, nullptr);
}

rur_set *rur_sets() { return sets; }

// Keeps the memory and the count, so the count is the largest size reached so far and not the
// number of items of the current ACL. Entries beyond those items stay zeroed, and member_text
// yields no text for them.
void rur_clear_set(rur_set *set)
{
    if (set->entries)
        memset(set->entries, 0, sizeof *set->entries * static_cast<size_t>(set->count));
    set->pos = 0;
}

// Records the outcome of the list check made just before. The matched member comes from
// getlistmatch, so no other list check may run between that check and this call. The entry keeps
// the pointer to the list, which must stay valid until the set is cleared or no longer printed.
void rur_save_hit(rur_set *set, const cfg_list *l, int index, int result)
{
    if (index < 1)
        return;
    if (set->count <= index) {
        // Grows just far enough for the index: saving item 3 into an empty set gives 4 entries,
        // and the memset below zeroes them all, so items that were skipped read as empty.
        int grown = index + 1;
        auto *e = static_cast<rur_entry *>(realloc(set->entries, sizeof(rur_entry) * static_cast<size_t>(grown)));
        if (!e) {
            // The set stays as it was: this entry is not recorded.
            logmsg(0, "LIBA-116-E %s(): Cannot enlarge RUR set to %d entries", "rur_save_hit", grown);
            return;
        }
        memset(e + set->count, 0, sizeof(rur_entry) * static_cast<size_t>(grown - set->count));
        logmsg(0, "LIBA-916-D %s(): Reallocated RUR set (%d -> %d)", "rur_save_hit", set->count, grown);
        set->entries = e;
        set->count = grown;
    }
    rur_entry &r = set->entries[index];
    r.list = l;
    r.match = getlistmatch();
    r.result = result;
    // The latest save decides: a later item that fails takes the position back to 0. Just a result
    // of 0 counts as a hit here.
    set->pos = result == 0 ? index : 0;
    logmsg(0, "LIBA-914-T %s(): Saved item #%d (%p), pos=%d", "rur_save_hit", index, static_cast<const void *>(l),
           set->pos);
}

namespace {

// The matched member of entry i when it shows what the record reports.
void member_text(char *buf, int size, const rur_set *s, int i, bool positive)
{
    buf[0] = 0;
    if (i < 1 || i >= s->count)
        return;
    const rur_entry &e = s->entries[i];
    // The positive form shows members of checks that returned 0, the negative form members found
    // although the check returned something else.
    if (!e.match || !e.list || (positive ? e.result != 0 : e.result == 0))
        return;
    sprintlistitem(buf, size, e.list, 0, e.match);
}

} // namespace

// With a == 0 prints the hit at each set's saved position; otherwise prints entry a in the
// negative form. Returns the place of the terminating null, so that the next call can go on from
// there. P may be null, and then the second colon is left out too.
char *print_rur_hit(char *out, char *end, int a, const rur_set *A, const rur_set *P)
{
    ZEV_CHECK_NULL_IN("print_rur_hit", A);
    char addr_text[276], port_text[20];
    member_text(addr_text, sizeof addr_text, A, a ? a : A->pos, a == 0);
    port_text[0] = 0;
    if (P) {
        int pi = a ? a : P->pos;
        if (pi)
            member_text(port_text, sizeof port_text, P, pi, a == 0);
    }
    // With ports given, their position is the number shown, otherwise that of the addresses.
    int shown = a ? a : P ? P->pos : A->pos;
    logmsg(0, "LIBA-915-T %s(): Prepared RUR output #%d (%s,%s)", "print_rur_hit", shown, addr_text, port_text);
    if (out >= end)
        return out;
    if (!addr_text[0] && !port_text[0]) {
        *out = 0;
        return out;
    }
    int room = static_cast<int>(end - out);
    int n = zevsnprintf(out, room, "#%d:%s%s%s", shown, addr_text, P ? ":" : "", port_text);
    // When the text did not fit, n is the length it would have had. With room 10 and n 25 the
    // result is out + 9, the terminator, so a following call stays inside the buffer.
    return out + (n < room ? n : room - 1);
}

// Reports on the ACL recorded last: n = 0 for a match, 1 when FROM failed, 2 for TO and 3 for
// SERVER. It reads the shared sets, so it must run before the next recorded search clears them. If
// no set yields any text, nothing is logged.
void log_acl_rur(int n)
{
    if (!rur_named)
        return;
    logmsg(0, "LIBA-910-T %s(): Logging RUR (neg=%d)", "log_acl_rur", n);
    enum { TEXT = 4096 };
    char from[TEXT] = "", to[TEXT] = "", server[TEXT] = "";
    switch (n) {
    case 0:
        print_rur_hit(from, from + TEXT, 0, &sets[RUR_FROM], nullptr);
        print_rur_hit(to, to + TEXT, 0, &sets[RUR_TO_ADDR], &sets[RUR_TO_PORT]);
        print_rur_hit(server, server + TEXT, 0, &sets[RUR_SERVER_ADDR], &sets[RUR_SERVER_PORT]);
        break;
    case 1: {
        char *at = from;
        for (int i = 1; i < sets[RUR_FROM].count; ++i)
            at = print_rur_hit(at, from + TEXT, i, &sets[RUR_FROM], nullptr);
        break;
    }
    case 2:
    case 3: {
        char *buf = n == 2 ? to : server;
        const rur_set *A = &sets[n == 2 ? RUR_TO_ADDR : RUR_SERVER_ADDR];
        const rur_set *P = &sets[n == 2 ? RUR_TO_PORT : RUR_SERVER_PORT];
        char *at = buf;
        // Counting by the port set covers the addresses too, since getnextacl saves an item's port
        // before its address.
        for (int i = 1; i < P->count; ++i)
            at = print_rur_hit(at, buf + TEXT, i, A, P);
        break;
    }
    default:
        break;
    }
    if (!from[0] && !to[0] && !server[0])
        return;
    logmsg(0, "LIBA-810-I ACL-RUR NAME=%[]s FROM=%s TO=%s SERVER=%s MATCH=%d", rur_acl_name.c_str(), from, to, server,
           n == 0 ? 1 : 0);
}

// Returns the position of the first ACL whose conditions all hold, counted from 1 at first, and
// sets match to it; 0 and null when there is none. A condition the ACL does not carry sets no
// limit, while one it carries fails if the caller has no value for it, except for a USER item
// meant for requests without a user. t must be valid whenever an ACL has a time condition.
int getnextacl(const cfg_section *first, const cfg_section **match, int record, const ip_addr *client,
               const ip_addr *destination, int transparent, const ip_addr *server, const char *parent,
               const char *user, const char *const *groups, int ngroups, const acl_time *t)
{
    ZEV_CHECK_NULL_IN("getnextacl", match);
    *match = nullptr;
    int position = 0;
    auto no_match = [](const char *what) { logmsg(0, "LIBA-912-D %s(): No %s matched", "getnextacl", what); };
    auto trying = [](const char *what, int n) {
        logmsg(0, "LIBA-911-F %s(): Checking %s # %d ...", "getnextacl", what, n);
    };
    for (const cfg_section *acl = first; acl; acl = acl->next) {
        ++position;
        logmsg(0, "LIBA-910-D %s(): Checking ACL %[']s ...", "getnextacl", acl->name);
        // Cleared for every ACL, so after a match the sets hold just the checks of the matching
        // ACL, ready for log_acl_rur.
        if (record) {
            rur_acl_name = acl->name;
            rur_named = true;
            for (rur_set &s : sets)
                rur_clear_set(&s);
        }
        int deny_mode = has(acl, f_deny) ? 0 : 1;

        // The parent ACL: the item under whichever name this level gives it.
        const cfg_item *parents = nullptr;
        size_t pi = 0;
        // The field must exist for this kind of ACL before its items are read. The loop stops at
        // the first field with items, and pi then also selects the field of names.
        for (; pi < sizeof f_parents / sizeof *f_parents; ++pi)
            if (f_parents[pi].on(acl).target && (parents = items(acl, f_parents[pi])))
                break;
        if (parents) {
            bool ok = false;
            int n = 1;
            for (const cfg_item *p = parents; p && !ok; p = p->next, ++n) {
                trying("PARENT-ACL", n);
                ok = parent && strinlist(list(p, f_parent_names[pi]), parent) == 0;
            }
            if (!ok) {
                no_match("PARENT-ACL");
                continue;
            }
        }

        if (const cfg_item *froms = items(acl, f_from)) {
            bool ok = false;
            int n = 1;
            for (const cfg_item *f = froms; f && !ok; f = f->next, ++n) {
                trying("FROM", n);
                // Without this, a member matched by an earlier check could be recorded for this
                // item, above all when there is no client and no list is searched.
                clearlistmatch();
                const cfg_list *l = list(f, f_from_addr);
                int r = client ? ipinlist(l, client, deny_mode) : 1;
                if (record)
                    rur_save_hit(&sets[RUR_FROM], l, n, r);
                // Any result but 1 satisfies the condition, whereas rur_save_hit marks a hit for 0
                // alone. A third result would therefore let the ACL pass without a saved position.
                ok = r != 1;
            }
            if (!ok) {
                no_match("FROM");
                if (record)
                    log_acl_rur(1);
                continue;
            }
        }

        // TO and SERVER: the port first, then the address.
        auto sockets = [&](const cfg_item *first_item, const field &fa, const field &fp, const ip_addr *a,
                           const char *what, int addr_set, int port_set, bool by_mode) {
            if (!first_item)
                return true;
            if (!has_dest(a)) {
                logmsg(0, "LIBA-913-D %s(): %s required but not given", "getnextacl", what);
                return false;
            }
            int n = 1;
            for (const cfg_item *i = first_item; i; i = i->next, ++n) {
                // A TO item applies to either transparent or direct connections. Skipped items
                // still advance n, so the numbers in the log remain the places in the
                // configuration.
                if (by_mode && (num(i, f_to_mode) != 0) != (transparent != 0))
                    continue;
                trying(what, n);
                clearlistmatch();
                const cfg_list *ports = list(i, fp);
                // The port is held in network byte order, while the list is compared with host
                // order values.
                int r = intinlist(ports, ntohs(a->port));
                if (record)
                    rur_save_hit(&sets[port_set], ports, n, r);
                // The address of this item is not checked, and its entry stays empty; the port and
                // the address must fit within the same item.
                if (r == 1)
                    continue;
                clearlistmatch();
                const cfg_list *addrs = list(i, fa);
                r = ipinlist(addrs, a, deny_mode);
                if (record)
                    rur_save_hit(&sets[addr_set], addrs, n, r);
                if (r != 1)
                    return true;
            }
            no_match(what);
            if (record)
                log_acl_rur(addr_set == RUR_TO_ADDR ? 2 : 3);
            return false;
        };
        const cfg_item *tos = items(acl, f_to);
        if (tos && !has_dest(destination)) {
            logmsg(0, "LIBA-913-D %s(): %s required but not given", "getnextacl", "TO");
            continue;
        }
        if (!sockets(tos, f_to_dest, f_to_port, destination, "TO", RUR_TO_ADDR, RUR_TO_PORT, true))
            continue;
        // SERVER items carry no mode, so they are compared whether or not the connection is
        // transparent.
        if (!sockets(items(acl, f_server), f_server_addr, f_server_port, server, "SERVER", RUR_SERVER_ADDR,
                     RUR_SERVER_PORT, false))
            continue;

        if (const cfg_item *users = items(acl, f_user)) {
            bool ok = false;
            int n = 1;
            for (const cfg_item *u = users; u && !ok; u = u->next, ++n) {
                trying("USER", n);
                // An item with spec 0 fits just a request without a user name; any other needs a
                // name and then looks at the names and groups.
                bool spec_none = num(u, f_user_spec) == 0;
                if (!user || !*user) {
                    ok = spec_none;
                } else if (!spec_none && strinlist(list(u, f_user_name), user) == 0) {
                    const cfg_list *g = list(u, f_user_group);
                    // One of the user's groups in the list is enough. A user without groups passes
                    // only if the item has no group list or one that accepts anything.
                    if (ngroups > 0) {
                        for (int k = 0; k < ngroups && !ok; ++k)
                            ok = groups[k] && strinlist(g, groups[k]) == 0;
                    } else {
                        ok = !g || listtype(g) == any_list;
                    }
                }
            }
            if (!ok) {
                no_match("USER");
                continue;
            }
        }

        // The time items take precedence: a time-period-set is looked at just when the ACL has
        // none of them.
        if (const cfg_item *times = items(acl, f_time)) {
            if (checktime(times, t) != 0) {
                no_match("TIME");
                continue;
            }
        } else if (has(acl, f_tps) && checktimeset(section(acl, f_tps), t, "ACL", acl->name) != 0) {
            continue;
        }
        *match = acl;
        return position;
    }
    return 0;
}

// Applies the header changes of an ACL in their order, each working on the result of those before
// it. Action 0 deletes, 1 adds and 2 replaces. Returns -1 at the first header that cannot be added
// or is marked invalid; changes made up to then remain in the set.
int modify_doc_hdr(doc_hdr_set *h, const cfg_section *acl)
{
    if (!acl || !h)
        return 0;
    for (const cfg_item *m = items(acl, f_modify); m; m = m->next) {
        int action = static_cast<int>(num(m, f_mod_action));
        const char *name = text(str(m, f_mod_name));
        if (action == 0) {
            delete_doc_hdr_set(h, list(m, f_mod_names), 2);
            continue;
        }
        const doc_hdr_kind *kind = h->lookup ? h->lookup(name, static_cast<int>(strlen(name))) : nullptr;
        if (action == 1) {
            // A header that may occur only once is removed before the new one is appended, so
            // adding does not leave two. A name without a known kind is simply appended beside
            // those present.
            if (kind && !(kind->flags & DOC_HDR_MULTIPLE)) {
                logmsg(0, "LIBA-900-D %s(): Using REPLACE instead of ADD for %[']s", "modify_doc_hdr", name);
                delete_hdr_grp(h, kind->code);
            }
        } else if (action == 2) {
            delete_doc_hdr_set(h, name, 0);
        } else {
            GEN_PANIC("modify_doc_hdr", "header operation", action);
        }
        // A header its kind refuses stays in the set, marked, for the proxy to see.
        doc_hdr *added = doc_hdr_append(h, name, text(str(m, f_mod_text)));
        if (!added || (added->hflags & DOC_HDR_INVALID))
            return -1;
        logmsg(0, "LIBA-900-T %s(): Header %[']s accepted", "modify_doc_hdr", added->name);
        log_text("LIBA-900-F", added->value);
    }
    return 0;
}

// Logs the first of the user's groups, in the caller's order, that a USER item lists together with
// the user. The order of the items does not matter: for groups A, B and items listing B, then A,
// it logs A. The result is 0 in every case and tells the caller nothing.
int log_first_matched_group(pool *p, const cfg_section *acl, const char *user, const char *const *groups, int ngroups)
{
    const cfg_item *users = items(acl, f_user);
    if (!users || ngroups <= 0)
        return 0;
    (void)p;
    for (int k = 0; k < ngroups; ++k)
        for (const cfg_item *u = users; u; u = u->next)
            if (user && groups[k] && strinlist(list(u, f_user_name), user) == 0 &&
                strinlist(list(u, f_user_group), groups[k]) == 0) {
                logmsg(0, "LIBA-700-I ACL FIRST-MATCHED-GROUP=%[']s", groups[k]);
                return 0;
            }
    logmsg(0, "LIBA-701-I ACL NO-MATCHED-GROUPS");
    return 0;
}
