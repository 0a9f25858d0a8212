/*
 * Builds linked lists of typed values, then queries, copies, compares and rewrites them or
 * flattens them into arrays and maps. makelist fixes the type and options, and the type together
 * with a member's flags decides which field of the value union is live. addmember and addsublist
 * bring a value into that form and pass it to addtolist, which links a copy at the tail. The other
 * functions walk from head along next and recurse into sub-lists. Headers and members are taken
 * from current_pool, so freelist has only regexps to release. Socket lists need the res field of
 * their domain members set before they are sized or written.
 */
#include "runtime/lists.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "runtime/lists-common.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/resolver.h"
#include "runtime/zevprintf.h"


namespace {

// Relies on the numbering of the value types: list types lie between 1 and TYPE_FRACT, and
// TYPE_WORD falls inside that interval but cannot be a list type.
bool valid_list_type(int type) { return type > 0 && type <= TYPE_FRACT && type != TYPE_WORD; }

void check_list_type(int type)
{
    if (!valid_list_type(type))
        ZEV_INVALID("list type", type);
}

bool is_range(const cfg_list_member *m) { return m->mflags & MEMBER_RANGE; }
bool is_sub(const cfg_list_member *m) { return m->mflags & MEMBER_SUBLIST; }

// The caller passes its own __func__, since here that would name the helper. The constant -1 lets
// callers log and fail in one return statement.
int range_refused(const char *func, const char *what)
{
    logmsg(0, "CFGL-524-E %s(): %s range is not allowed", func, what);
    return -1;
}

int bounds_refused(const char *func)
{
    logmsg(0, "CFGL-522-E %s(): Lower bound is greater than upper one", func);
    return -1;
}

} // namespace

// Returns null for too deep a level or a misplaced '*'. The type stored may differ from the one
// asked for, so callers must fill the list according to list->type.
cfg_list *makelist(int type, int options, int level)
{
    if (level > LIST_MAX_LEVEL) {
        logmsg(0, "CFGL-501-E %s(): Too many levels of sublist", __func__);
        return nullptr;
    }
    check_list_type(type);
    // Names, addr and sock lists exist only in simple form, so the extended option is rejected for
    // them.
    if ((options & LIST_EXTEND) && (type == TYPE_NAME || type == TYPE_ADDR || type == TYPE_SOCK))
        ZEV_INVALID("list type", type);
    // An extended string list holds regexps. From here on its members are regexp_obj values, not
    // char pointers, and addmember reads lo accordingly.
    if (type == TYPE_STR && (options & LIST_EXTEND))
        type = TYPE_RE;
    // '*' needs the extended bit beside it: options 6 (LIST_ANY | LIST_EXTEND) pass, while 4 or 5
    // are refused.
    if ((options & LIST_ANY) && !(options & LIST_EXTEND)) {
        logmsg(0, "CFGL-500-E %s(): '*' is not allowed for simple lists", __func__);
        return nullptr;
    }
    cfg_list *list = static_cast<cfg_list *>(pool_malloc(current_pool, sizeof(cfg_list)));
    ZEV_ASSERT(list);
    list->type = (uint8_t)type;
    list->options = (uint8_t)options;
    list->level = (uint8_t)level;
    list->lastexcl = 0;
    // Both ends must start out null: addtolist takes a null tail to mean that the new member also
    // becomes the head.
    list->head = list->tail = nullptr;
    logmsg(0, "CFGL-900-T %s(): Allocated list at %p with options: %[03b]4", __func__, list, options);
    return list;
}

// Links a shallow copy of the member, so the caller's struct may be temporary but whatever it
// points to must outlive the list. On -1 the list is unchanged and the caller still has to release
// the value.
int addtolist(cfg_list *list, const cfg_list_member *member)
{
    ZEV_CHECK_NULL(list);
    ZEV_CHECK_NULL(member);
    // A '*' list stays without members; listtype and list2map answer for it from the option bit
    // alone.
    if (list->options & LIST_ANY) {
        logmsg(0, "CFGL-520-E %s(): Cannot add item to '*'-list", __func__);
        return -1;
    }
    if ((member->mflags & MEMBER_EXCL) && !(list->options & LIST_EXTEND)) {
        logmsg(0, "CFGL-521-E %s(): Exclude-members are not allowed in simple list", __func__);
        return -1;
    }
    cfg_list_member *m = static_cast<cfg_list_member *>(pool_malloc(current_pool, sizeof *m));
    if (!m)
        return -1;
    *m = *member;
    // The index in the caller's struct is overwritten. Members are numbered from 0 in order of
    // insertion, separately in each list.
    m->index = list->tail ? list->tail->index + 1 : 0;
    m->next = nullptr;
    if (list->tail)
        list->tail->next = m;
    else
        list->head = m;
    list->tail = m;
    // Remembered in the header so that listisexcl can answer without a walk.
    list->lastexcl = member->mflags & MEMBER_EXCL;
    logmsg(0, "CFGL-520-T %s(): Added member #%d", __func__, m->index);
    return 0;
}

// Takes charge of the sub-list even on failure: if addtolist refuses, its regexps are freed here
// and the caller must not use it again. An excluding sub-list gets flags 1 | 4 = 5.
int addsublist(cfg_list *list, int excluding, cfg_list *sublist)
{
    ZEV_CHECK_NULL(list);
    ZEV_CHECK_NULL(sublist);
    logmsg(0, "CFGL-920-T %s(): Adding sublist %p into %p", __func__, sublist, list);
    cfg_list_member m{};
    m.value.sub = sublist;
    m.mflags = MEMBER_SUBLIST | (excluding ? MEMBER_EXCL : 0);
    if (addtolist(list, &m) != 0) {
        freelist(sublist);
        return -1;
    }
    return 0;
}

// A null hi means a single value. For string and regexp lists, failures go through freemember, so
// a regexp passed in belongs to this function whether or not the call succeeds.
int addmember(cfg_list *list, int excluding, const void *lo, const void *hi)
{
    ZEV_CHECK_NULL(list);
    ZEV_CHECK_NULL(lo);
    cfg_list_member m{};
    m.mflags = (excluding ? MEMBER_EXCL : 0) | (hi ? MEMBER_RANGE : 0);
    int type = list->type;
    // A nonzero width marks a numeric type. A single number is stored as a range with equal
    // bounds, 7 as 7-7, so readers of numbers need not test MEMBER_RANGE.
    if (int w = list_number_width(type)) {
        uint64_t l = read_number(lo, w), h = hi ? read_number(hi, w) : l;
        // 64-bit values live in q and narrower ones in n. Readers must make the same choice from
        // the list type, as member_range does.
        if (w == 8) {
            m.value.q.lo = l;
            m.value.q.hi = h;
            logmsg(0, "CFGL-921-T %s(): Adding %qu-%qu into %p", __func__, l, h, list);
        } else {
            m.value.n.lo = (uint32_t)l;
            m.value.n.hi = (uint32_t)h;
            logmsg(0, "CFGL-921-T %s(): Adding %u-%u into %p", __func__, (unsigned)l, (unsigned)h, list);
        }
        // Equal bounds are fine; 9-5 is refused here, before anything is linked.
        if (l > h)
            return bounds_refused(__func__);
        return addtolist(list, &m);
    }
    switch (type) {
    case TYPE_NAME:
    case TYPE_STR:
        if (hi) {
            // Has an effect only for regexp lists; for names and strings freemember returns at
            // once.
            freemember(list, const_cast<void *>(lo), const_cast<void *>(hi));
            return range_refused(__func__, "String/regexp");
        }
        // lo points to the char pointer, not to the text. Only the pointer is kept, so the text
        // has to live as long as the list.
        m.value.str = *static_cast<char *const *>(lo);
        logmsg(0, "CFGL-922-T %s(): Adding %[\"]s into %p", __func__, m.value.str, list);
        if (addtolist(list, &m) != 0) {
            freemember(list, const_cast<void *>(lo), nullptr);
            return -1;
        }
        return 0;
    case TYPE_RE:
        if (hi) {
            freemember(list, const_cast<void *>(lo), const_cast<void *>(hi));
            return range_refused(__func__, "String/regexp");
        }
        // A shallow copy: the list now refers to the caller's regexp, which freelist releases
        // later. The caller must not free it as well.
        m.value.re = *static_cast<const regexp_obj *>(lo);
        logmsg(0, "CFGL-922-T %s(): Adding %[]r into %p", __func__, &m.value.re, list);
        if (addtolist(list, &m) != 0) {
            freemember(list, const_cast<void *>(lo), nullptr);
            return -1;
        }
        return 0;
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_ADDR:
    case TYPE_SOCK:
        break;
    default:
        ZEV_INVALID("list type", type);
    }
    if (type == TYPE_SOCK && hi)
        return range_refused(__func__, "SOCK");
    const ip_addr *l = static_cast<const ip_addr *>(lo);
    m.value.host = *l;
    // Switches on the caller's l->type, not on the copy in m, because the range branch overwrites
    // that copy through the overlapping n field.
    switch (l->type) {
    case IP_DOMAIN:
    case IP_PATTERN:
        if (hi)
            return range_refused(__func__, "String/regexp");
        logmsg(0, "CFGL-922-T %s(): Adding %[np]i into %p", __func__, l, list);
        break;
    case IP_V4:
        if (hi) {
            const ip_addr *h = static_cast<const ip_addr *>(hi);
            if (h->type != IP_V4) {
                logmsg(0, "CFGL-523-E %s(): Upper bound has different IP type (%d)", __func__, h->type);
                return -1;
            }
            m.value.n.lo = ntohl(l->v4.addr);
            m.value.n.hi = ntohl(h->v4.addr | ~h->v4.mask);
            logmsg(0, "CFGL-923-T %s(): Adding %08X-%08X into %p", __func__, m.value.n.lo, m.value.n.hi, list);
            if (m.value.n.lo > m.value.n.hi)
                return bounds_refused(__func__);
        } else {
            m.value.host.v4.addr &= l->v4.mask;
            logmsg(0, "CFGL-922-T %s(): Adding %[nm]i into %p", __func__, &m.value.host, list);
        }
        break;
    case IP_V6:
        if (hi)
            ZEV_INVALID("item IP type", l->type);
        logmsg(0, "CFGL-922-T %s(): Adding %[nm]i into %p", __func__, l, list);
        break;
    default:
        ZEV_INVALID("item IP type", l->type);
    }
    return addtolist(list, &m);
}

// Releases values that did not get into a list. Only regexps hold anything to release; either
// pointer may be null.
void freemember(const cfg_list *list, void *lo, void *hi)
{
    ZEV_CHECK_NULL(list);
    check_list_type(list->type);
    if (list->type != TYPE_RE)
        return;
    if (lo)
        freeregexp(static_cast<regexp_obj *>(lo));
    if (hi)
        freeregexp(static_cast<regexp_obj *>(hi));
}

// Frees the regexps, including those in sub-lists, and leaves headers and members to the pool. The
// pointers are not reset, so the list must not be used or freed again afterwards.
void freelist(cfg_list *list)
{
    if (!list)
        return;
    logmsg(0, "CFGL-909-T %s(): Attempt to free %p", __func__, list);
    for (cfg_list_member *m = list->head; m; m = m->next) {
        if (is_range(m))
            continue;
        if (is_sub(m))
            freelist(m->value.sub);
        else if (list->type == TYPE_RE)
            freeregexp(&m->value.re);
    }
}

// Makes a deep copy labelled with the given type, which is passed down to the sub-lists too.
// Values are not converted, so the new type must use the same union field as the old one. Null
// means no source list, too deep a nesting or a failed step; a partial copy is then left in the
// pool.
cfg_list *duplist(const cfg_list *list, int type, int level)
{
    if (!list)
        return nullptr;
    if (level > LIST_MAX_LEVEL) {
        logmsg(0, "CFGL-501-E %s(): Too many levels of sublist", __func__);
        return nullptr;
    }
    cfg_list *copy = static_cast<cfg_list *>(pool_malloc(current_pool, sizeof(cfg_list)));
    if (!copy)
        return nullptr;
    *copy = *list;
    copy->type = (uint8_t)type;
    copy->level = (uint8_t)level;
    // The struct copy above brought the source's member pointers along. Without this reset, new
    // members would be appended to the source list.
    copy->head = copy->tail = nullptr;
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        cfg_list_member *c = static_cast<cfg_list_member *>(pool_malloc(current_pool, sizeof *c));
        if (!c)
            return nullptr;
        *c = *m;
        c->next = nullptr;
        // Sub-lists nest one level deeper than this copy, so the LIST_MAX_LEVEL check applies
        // again relative to the level given by the caller.
        if (is_sub(m) && !is_range(m)) {
            c->value.sub = duplist(m->value.sub, type, level + 1);
            if (!c->value.sub)
                return nullptr;
        } else if (list_is_ip(type) && !is_range(m)) {
            if (dupip(current_pool, &c->value.host, &m->value.host) != 0)
                return nullptr;
        } else if (type == TYPE_STR) {
            // Strings get their own text in the current pool. Name members match none of these
            // branches and keep sharing the source's pointer.
            c->value.str = pool_strdup(current_pool, m->value.str);
        } else if (type == TYPE_RE) {
            // Rebuilt from option and pattern instead of sharing the object, so that freelist on
            // one list leaves the other's regexp intact.
            if (makeregexp(&c->value.re, m->value.re.option, m->value.re.pattern) != 0)
                return nullptr;
        }
        if (copy->tail)
            copy->tail->next = c;
        else
            copy->head = c;
        copy->tail = c;
    }
    logmsg(0, "CFGL-910-T %s(): List %p copied into %p", "duplist", list, copy);
    return copy;
}

// The '*' option has to be tested before head, because such a list has no members and would
// otherwise pass for an empty one.
int listtype(const cfg_list *list)
{
    if (!list)
        return no_list;
    if (list->options & LIST_ANY)
        return any_list;
    return list->head ? full_list : dum_list;
}

// A missing list counts as ending in an exclusion and gives 1, whereas an empty one gives 0.
int listisexcl(const cfg_list *list)
{
    if (!list)
        return 1;
    return list->lastexcl ? 1 : 0;
}

// Three results: -1 for a '*' list, 1 when an excluding member exists at some depth, 0 otherwise,
// which covers null and empty lists.
int listhasexcl(const cfg_list *list)
{
    int kind = listtype(list);
    if (kind == any_list)
        return -1;
    if (kind != full_list)
        return 0;
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (m->mflags & MEMBER_EXCL)
            return 1;
        // The comparison with 1 matters: a nested '*' list returns -1, which would count as true
        // in a bare test.
        if (is_sub(m) && listhasexcl(m->value.sub) == 1)
            return 1;
    }
    return 0;
}

// Returns -1 when a real pattern is found at some depth, else 0. In regexp lists, members with
// RE_PLAIN_ICASE count as plain text.
int listhaspattern(const cfg_list *list)
{
    if (listtype(list) != full_list)
        return 0;
    bool ip = list_is_ip(list->type);
    // In an address list a range keeps its bounds in n, which overlaps host, so host.type may be
    // read only after is_range has been ruled out.
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m)) {
            if (listhaspattern(m->value.sub) == -1)
                return -1;
        } else if (ip && !is_range(m) && m->value.host.type == IP_PATTERN) {
            return -1;
        } else if (list->type == TYPE_RE && m->value.re.option != RE_PLAIN_ICASE) {
            return -1;
        }
    }
    return 0;
}

// Returns -1 as soon as getmaskbits does so for an IPv4 member, nested ones included. Ranges are
// skipped because they hold only two bounds and no mask. Lists of other types give 0.
int listcheckmasks(const cfg_list *list)
{
    if (!list || !list_is_ip(list->type))
        return 0;
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m)) {
            if (listcheckmasks(m->value.sub) == -1)
                return -1;
        } else if (!is_range(m) && m->value.host.type == IP_V4 && getmaskbits(&m->value.host) == -1) {
            return -1;
        }
    }
    return 0;
}

// Unlike the two checks above, this one signals a find with 1, so the recursive result can be used
// directly as a condition.
int nameinhostlist(const cfg_list *list)
{
    if (!list)
        return 0;
    if (!list_is_ip(list->type))
        ZEV_INVALID("list type", list->type);
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m)) {
            if (nameinhostlist(m->value.sub))
                return 1;
        } else if (!is_range(m) && m->value.host.type == IP_DOMAIN) {
            return 1;
        }
    }
    return 0;
}

// Counts the leaves: a sub-list adds its members but not itself, and a range counts once. The list
// 1, (2, 3), 4-9 gives 4.
static int count_members(const cfg_list *list)
{
    int n = 0;
    for (const cfg_list_member *m = list->head; m; m = m->next)
        n += is_sub(m) ? count_members(m->value.sub) : 1;
    return n;
}

int getlistsize(const cfg_list *list)
{
    int n = list ? count_members(list) : 0;
    logmsg(0, "CFGL-940-T %s(): List: %p, size: %d", __func__, list, n);
    return n;
}

// Gives the cell size that getlistarray uses, or -1 for extended lists, which cannot be flattened
// into plain values.
int itemsize(const cfg_list *list)
{
    ZEV_CHECK_NULL(list);
    if (list->options & LIST_EXTEND)
        return -1;
    if (int w = list_number_width(list->type))
        return w;
    switch (list->type) {
    case TYPE_NAME:
    case TYPE_STR:
        // The cell holds the pointer to the text, not the text itself.
        return (int)sizeof(char *);
    case TYPE_RE:
        return (int)sizeof(regexp_obj);
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_ADDR:
    case TYPE_SOCK:
        return (int)sizeof(ip_addr);
    default:
        return -1;
    }
}

namespace {

// Flattens nested lists into consecutive cells. written is shared by all levels of the recursion,
// so a sub-list continues where its parent stopped, and the parent goes on after it.
struct array_writer {
    // Decides the cell format at each depth, so sub-lists must have the same type as the outermost
    // list.
    const cfg_list *top;
    char *out;
    int size;       // cell size
    // Counted in cells, not bytes.
    int capacity;
    int written = 0;

    void walk(const cfg_list *list)
    {
        for (const cfg_list_member *m = list->head; m && written < capacity; m = m->next) {
            if (is_sub(m)) {
                walk(m->value.sub);
                continue;
            }
            // The cast comes before the multiplication so that the offset is computed in size_t
            // and cannot overflow int.
            char *cell = out + (size_t)written * size;
            const cfg_value &v = m->value;
            switch (list_number_width(top->type)) {
            // Narrowing into a local of the right width first makes the copy independent of byte
            // order; copying the first byte of the 32-bit field would not be.
            case 1: { uint8_t x = (uint8_t)v.n.lo; memcpy(cell, &x, 1); break; }
            case 2: { uint16_t x = (uint16_t)v.n.lo; memcpy(cell, &x, 2); break; }
            case 4: memcpy(cell, &v.n.lo, 4); break;
            case 8: memcpy(cell, &v.q.lo, 8); break;
            default:
                // These are shallow copies: the cells share text, regexps and resolver data with
                // the list and are valid only as long as it is.
                if (top->type == TYPE_RE)
                    memcpy(cell, &v.re, sizeof v.re);
                else if (list_is_ip(top->type))
                    memcpy(cell, &v.host, sizeof v.host);
                else
                    memcpy(cell, &v.str, sizeof v.str);
            }
            ++written;
        }
    }
};

} // namespace

// Returns the number of cells written, at most capacity: five members with capacity 3 give 3,
// without a warning. -1 means the list cannot be flattened. To detect truncation, compare with
// getlistsize.
int getlistarray(const cfg_list *list, void *array, int capacity)
{
    int size = itemsize(list);
    if (size < 0)
        return -1;
    if (capacity <= 0 || !list->head)
        return 0;
    // Checked only now, so a null array is acceptable when capacity is 0 or the list is empty.
    ZEV_CHECK_NULL(array);
    array_writer w{list, static_cast<char *>(array), size, capacity};
    w.walk(list);
    return w.written;
}

// Counts socket addresses, not members: one IPv4 member and a name with three resolved addresses
// give 4. host is read without a range test because addmember refuses ranges in sock lists.
static int sock_entries(const cfg_list *list)
{
    int n = 0;
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m)) {
            n += sock_entries(m->value.sub);
            continue;
        }
        const ip_addr &ip = m->value.host;
        if (ip.type == IP_V4) {
            n += 1;
        } else if (ip.type == IP_DOMAIN) {
            if (!ip.res)
                ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "p->i.host.res");
            n += ip.res->count;
        } else {
            ZEV_INVALID("item IP type", ip.type);
        }
    }
    return n;
}

// The result is in bytes, the unit getsocklistarray expects for its buffer. Resolving the names
// again between the two calls may change the size needed.
int getsocklistsize(const cfg_list *list)
{
    ZEV_CHECK_NULL(list);
    if (list->type != TYPE_SOCK)
        ZEV_INVALID("list type", list->type);
    int n = sock_entries(list) * (int)sizeof(sock_addr_in);
    logmsg(0, "CFGL-940-T %s(): List: %p, size: %d", __func__, list, n);
    return n;
}

namespace {

// Writes socket addresses one after another, with bytes and written both counted in bytes and
// shared by all levels of the walk.
struct sock_writer {
    char *out;
    unsigned bytes;
    unsigned written = 0;
    bool short_array = false;

    bool put(const sock_addr_in &s)
    {
        // Compares the space left, which cannot wrap below zero because written grows only after
        // this test. Only whole structures are stored.
        if (bytes - written < sizeof s) {
            short_array = true;
            return false;
        }
        memcpy(out + written, &s, sizeof s);
        written += sizeof s;
        return true;
    }
    // A false result passes up through all levels, so writing ends at the first entry that does
    // not fit.
    bool walk(const cfg_list *list)
    {
        for (const cfg_list_member *m = list->head; m; m = m->next) {
            if (is_sub(m)) {
                if (!walk(m->value.sub))
                    return false;
                continue;
            }
            const ip_addr &ip = m->value.host;
            if (ip.type == IP_V4) {
                sock_addr_in s{};
                s.family = ZEV_AF_INET;
                // Port and address are copied without conversion; the address is in network order,
                // as the ntohl calls in addmember show.
                s.port = ip.port;
                s.addr = ip.v4.addr;
                if (!put(s))
                    return false;
            } else if (ip.type == IP_DOMAIN) {
                if (!ip.res)
                    ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "p->i.host.res");
                for (int i = 0; i < ip.res->count; ++i) {
                    sock_addr_in s;
                    memcpy(&s, ip.res->entries[i], sizeof s);
                    // The port comes from the list member and replaces whatever the resolved entry
                    // carried.
                    s.port = ip.port;
                    if (!put(s))
                        return false;
                }
            } else {
                ZEV_INVALID("item IP type", ip.type);
            }
        }
        return true;
    }
};

} // namespace

int getsocklistarray(const cfg_list *list, void *array, unsigned bytes)
{
    ZEV_CHECK_NULL(list);
    if (list->type != TYPE_SOCK)
        ZEV_INVALID("list type", list->type);
    // A null array is treated as a buffer of 0 bytes, so put fails before it touches the pointer.
    sock_writer w{static_cast<char *>(array), array ? bytes : 0};
    w.walk(list);
    // A short buffer is not an error for the caller: the entries that fit stay in place and their
    // size in bytes is returned.
    if (w.short_array)
        logmsg(0, "CFGL-340-W %s(): Array size (%u) insufficient", __func__, bytes);
    logmsg(0, "CFGL-940-T %s(): List: %p, size: %ld", __func__, list, (long)w.written);
    return (int)w.written;
}

namespace {

// Both bounds are inclusive and lo must not exceed hi. Values beyond the map are cut off:
// 65530-70000 touches 65530 to 65535, which is 65535 - 65530 + 1 = 6 entries.
void map_range(uint8_t *map, uint64_t lo, uint64_t hi, bool set)
{
    if (lo >= LIST_MAP_SIZE)
        return;
    if (hi >= LIST_MAP_SIZE)
        hi = LIST_MAP_SIZE - 1;
    memset(map + lo, set ? 1 : 0, hi - lo + 1);
}

void member_range(const cfg_list *list, const cfg_list_member *m, uint64_t &lo, uint64_t &hi)
{
    if (list->type == TYPE_UINT64) {
        lo = m->value.q.lo;
        hi = m->value.q.hi;
    } else {
        lo = m->value.n.lo;
        hi = m->value.n.hi;
    }
}

// Sets (set) or clears the values of one ordinary member.
void map_member(const cfg_list *list, const cfg_list_member *m, uint8_t *map, bool set)
{
    if (is_sub(m)) {
        // list2map takes a clear flag, the opposite of set, hence the inversion. The two functions
        // recurse into each other for nested lists.
        list2map(set ? 0 : 1, m->value.sub, map);
        return;
    }
    uint64_t lo, hi;
    member_range(list, m, lo, hi);
    map_range(map, lo, hi, set);
}

} // namespace

// Changes only the entries the list covers, so the caller must initialise all LIST_MAP_SIZE
// entries first. A nonzero clear writes 0 instead of 1; a null list changes nothing.
void list2map(int clear, const cfg_list *list, uint8_t *map)
{
    ZEV_CHECK_NULL(map);
    if (!list)
        return;
    if (list->options & LIST_ANY) {
        memset(map, clear ? 0 : 1, LIST_MAP_SIZE);
        return;
    }
    if (!list_number_width(list->type))
        ZEV_INVALID("list type", list->type);
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (!(m->mflags & MEMBER_EXCL)) {
            map_member(list, m, map, !clear);
            continue;
        }
        // A run of excluding members takes its values out of the member that follows it.
        const cfg_list_member *run = m;
        while (m && (m->mflags & MEMBER_EXCL))
            m = m->next;
        // An excluding run at the end has no member to take values from and so leaves the map
        // alone.
        if (!m)
            return;
        // The exclusions work on a separate map so that they cannot wipe values set by earlier
        // members. With 6, !5-7, 1-9 the scratch map ends up as 1-4 and 8-9, and the 6 set before
        // stays.
        std::vector<uint8_t> scratch(LIST_MAP_SIZE, 0);
        map_member(list, m, scratch.data(), true);
        for (const cfg_list_member *e = run; e != m; e = e->next)
            map_member(list, e, scratch.data(), false);
        for (int i = 0; i < LIST_MAP_SIZE; ++i)
            if (scratch[i])
                map[i] = clear ? 0 : 1;
    }
}

// Compares position by position: 0 for equal, 1 when one list is the beginning of the other, -1
// for other differences. So 1, 2 against 1, 2, 3 gives 1, but against 2, 1 gives -1.
int cmplist(const cfg_list *list_1, const cfg_list *list_2)
{
    ZEV_CHECK_NULL(list_1);
    ZEV_CHECK_NULL(list_2);
    // An empty list against a filled one already differs here and gives -1, not 1. Two '*' lists
    // of one type pass and compare equal, as neither has members.
    if (list_1->type != list_2->type || listtype(list_1) != listtype(list_2))
        return -1;
    int type = list_1->type;
    if (!valid_list_type(type) || type == TYPE_NAME)
        ZEV_INVALID("list type", type);
    const cfg_list_member *a = list_1->head, *b = list_2->head;
    for (; a && b; a = a->next, b = b->next) {
        if (a->mflags != b->mflags)
            return -1;
        if (is_sub(a)) {
            // A sub-list that is merely the beginning of its counterpart counts as a difference,
            // so the result 1 refers to the outermost lists alone.
            if (cmplist(a->value.sub, b->value.sub) != 0)
                return -1;
            continue;
        }
        const cfg_value &x = a->value, &y = b->value;
        bool equal;
        if (type == TYPE_UINT64) {
            equal = x.q.lo == y.q.lo && x.q.hi == y.q.hi;
        } else if (list_number_width(type)) {
            equal = x.n.lo == y.n.lo && x.n.hi == y.n.hi;
        } else if (type == TYPE_STR) {
            equal = strcmp(x.str ? x.str : "", y.str ? y.str : "") == 0;
        } else if (type == TYPE_RE) {
            equal = strcmp(x.re.pattern ? x.re.pattern : "", y.re.pattern ? y.re.pattern : "") == 0;
        } else if (is_range(a)) {
            // Address ranges keep their bounds in n. The flags were found equal above, so b is a
            // range too.
            equal = x.n.lo == y.n.lo && x.n.hi == y.n.hi;
        } else {
            equal = (type != TYPE_SOCK || x.host.port == y.host.port) && ipcmp(&x.host, &y.host) == 0;
        }
        if (!equal)
            return -1;
    }
    return a || b ? 1 : 0;
}

// Turns plain strings into regexps in place, at all depths, and makes a string list a regexp list.
// Sub-lists of other types are passed over. Returns -1 at the first failing step.
int regexpizelist(cfg_list *list, const regexp_obj *exempt, const char *prefix, const char *suffix)
{
    ZEV_CHECK_NULL(list);
    if (list->type != TYPE_STR && list->type != TYPE_RE)
        ZEV_PANIC("CFGL-010-X **PANIC** [%[]s:%d] %[]s(): List %p is not of regexp-type", list);
    bool from_str = list->type == TYPE_STR;
    for (cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m)) {
            if (m->value.sub->type == TYPE_STR || m->value.sub->type == TYPE_RE)
                if (regexpizelist(m->value.sub, exempt, prefix, suffix) != 0)
                    return -1;
            continue;
        }
        regexp_obj &re = m->value.re;
        if (from_str) {
            // str and re share the union, so the text pointer must be saved before the next line
            // overwrites it.
            char *text = m->value.str;
            re = regexp_obj{};
            if (makeregexp(&re, RE_PLAIN_ICASE, text ? text : "") != 0)
                return -1;
        } else if (re.option != RE_PLAIN_ICASE) {
            // A member that is already a real regexp keeps its pattern and gets no prefix or
            // suffix.
            continue;
        }
        // Members for which testregexp returns 0 against exempt stay plain, though in a string
        // list they have already become regexp_obj values.
        if (exempt && testregexp(exempt, re.pattern) == 0)
            continue;
        if (raw2regexp(&re, prefix, suffix) != 0)
            return -1;
        logmsg(0, "CFGL-910-D %s(): Changing string to /%[]s/", __func__, re.pattern);
    }
    // The members now hold regexp_obj values, and the type has to say so, or later readers would
    // take them for char pointers.
    list->type = TYPE_RE;
    return 0;
}

// Resolves the domain members in place: const covers only the header, while the members are
// reached through a non-const pointer. Valid lists without addresses are silently left alone.
void resolvelist(const cfg_list *list)
{
    if (!list)
        return;
    check_list_type(list->type);
    if (!list_is_ip(list->type))
        return;
    for (cfg_list_member *m = list->head; m; m = m->next) {
        if (is_sub(m))
            resolvelist(m->value.sub);
        else if (!is_range(m) && m->value.host.type == IP_DOMAIN)
            resolve_ip(&m->value.host);
    }
}
