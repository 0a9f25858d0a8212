// Membership tests: the first member that matches decides; an excluding one says
// "not in the list". A domain-name key stands for all its resolved addresses
// (secondary keys), each matched on its own and marked once matched.
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "runtime/lists.h"
#include "runtime/lists-common.h"
#include "runtime/log.h"
#include "runtime/resolver.h"
#include "runtime/zevprintf.h"


namespace {

enum { MAX_SECONDARY = 256 };

// One search at a time; nothing in a walk calls back into the lists.
struct search_state {
    // Kept from one search to the next: a search without a match leaves the old value here, so
    // clearlistmatch has to run first when the caller needs to tell the two apart.
    const cfg_list_member *last;
    uint8_t marks[MAX_SECONDARY];   // list level + 1 of the member that matched; 0 unmarked
    int left;                       // secondary keys still to be matched
    int keys;                       // secondary keys of the current key
    const resolver_entry *keyres;   // the current key's addresses
} S;

const char *const mode_names[] = {"MATCH-ANY", "MATCH-ALL", "MATCH-TAIL"};

// An excluding sub-list turns the question round. If one matching address is enough to accept a
// name, then every address must be covered before the name as a whole is rejected, and the
// reverse.
int swapped(int mode) { return mode == MATCH_ANY ? MATCH_ALL : MATCH_ANY; }

// 64-bit lists are left out because their bounds and keys are read through different types in
// value_member.
bool is_int_list(int type) { return type != TYPE_UINT64 && list_number_width(type) != 0; }

const sock_addr *key_addr(int i) { return static_cast<const sock_addr *>(S.keyres->entries[i]); }

// Is the IPv4 address (network order) among the resolved addresses of the name?
bool is4inres(const ip_addr *item, uint32_t addr)
{
    // An item without resolved addresses skips the loop and matches nothing.
    for (int i = 0; item->res && i < item->res->count; ++i) {
        const sock_addr *s = static_cast<const sock_addr *>(item->res->entries[i]);
        if (s->family == ZEV_AF_INET && s->in.addr == addr) {
            logmsg(0, "CFGL-931-T %s(): Matched %[n]a address of %[n]i item", __func__, s, item);
            return true;
        }
    }
    return false;
}

bool is6inres(const ip_addr *item, const uint8_t *addr6)
{
    for (int i = 0; item->res && i < item->res->count; ++i) {
        const sock_addr *s = static_cast<const sock_addr *>(item->res->entries[i]);
        if (s->family == ZEV_AF_INET6 && memcmp(s->in6.addr, addr6, 16) == 0) {
            logmsg(0, "CFGL-931-T %s(): Matched %[n]a address of %[n]i item", __func__, s, item);
            return true;
        }
    }
    return false;
}

// -1 no decision yet, 0 in the list, 1 not in it.
int acceptseckey(const ip_addr *key, int index, bool excl, int mode, int level)
{
    (void)key;
    logmsg(0, "CFGL-932-T %s(): Secondary key match to %[n]a OK", __func__, key_addr(index));
    // A single accepted address settles MATCH-ANY, and a single excluded one settles MATCH-ALL.
    // Other combinations have to wait until no address is left.
    if (!excl && mode == MATCH_ANY) {
        logmsg(0, "CFGL-933-T %s(): %s secondary key match, %d left", __func__, "Positive", 0);
        return 0;
    }
    if (excl && mode == MATCH_ALL) {
        logmsg(0, "CFGL-933-T %s(): %s secondary key match, %d left", __func__, "Negative", 0);
        return 1;
    }
    // The level is stored plus one so that a match at level 0 differs from an unmarked address.
    S.marks[index] = (uint8_t)(level + 1);
    --S.left;
    logmsg(0, "CFGL-933-T %s(): %s secondary key match, %d left", __func__, excl ? "Negative" : "Positive",
           S.left);
    // The member that takes the last open address decides for the whole name. With three addresses
    // under MATCH-ALL, two accepted ones bring left from 3 to 1 and return -1; the third brings it
    // to 0 and returns 0.
    if (S.left == 0)
        return excl ? 1 : 0;
    return -1;
}

// Tries the unmarked resolved addresses of the key against a member.
template <typename Match>
int secondary(const ip_addr *key, bool excl, int mode, int level, Match match)
{
    for (int i = 0; i < S.keys; ++i) {
        // An address that an earlier member matched is skipped, which applies the rule of the
        // first match to each address separately.
        if (S.marks[i] || !match(key_addr(i)))
            continue;
        int r = acceptseckey(key, i, excl, mode, level);
        if (r >= 0)
            return r;
    }
    return -1;
}

int ip_member(const cfg_list *list, const cfg_list_member *m, const ip_addr *key, int mode)
{
    const ip_addr &item = m->value.host;
    bool excl = m->mflags & MEMBER_EXCL;
    int decided = excl ? 1 : 0;
    int level = list->level;
    // Ports count in socket lists alone, and a different port rules the member out before its
    // address is looked at.
    if (list->type == TYPE_SOCK && key->port != item.port)
        return -1;
    if (m->mflags & MEMBER_RANGE) {
        auto in_range = [m](uint32_t addr_net) {
            // The bounds are in host order, while addresses arrive in network order. Without the
            // conversion, a little-endian machine would compare the last octet as the most
            // significant one.
            uint32_t a = ntohl(addr_net);
            return a >= m->value.n.lo && a <= m->value.n.hi;
        };
        if (key->type == IP_V4)
            return in_range(key->v4.addr) ? decided : -1;
        if (key->type == IP_DOMAIN)
            return secondary(key, excl, mode, level,
                             [&](const sock_addr *s) { return s->family == ZEV_AF_INET && in_range(s->in.addr); });
        // Ranges hold IPv4 bounds, so an IPv6 key cannot fall into one.
        return -1;
    }
    switch (item.type) {
    case IP_DOMAIN:
        if (key->type == IP_V4)
            return is4inres(&item, key->v4.addr) ? decided : -1;
        if (key->type == IP_V6)
            return is6inres(&item, key->addr6) ? decided : -1;
        // Equal names decide for the whole key at once, without touching the marks; the resolved
        // addresses are compared only when the names differ.
        if (strcasecmp(item.name ? item.name : "", key->name ? key->name : "") == 0)
            return decided;
        return secondary(key, excl, mode, level, [&](const sock_addr *s) {
            return (s->family == ZEV_AF_INET && is4inres(&item, s->in.addr)) ||
                   (s->family == ZEV_AF_INET6 && is6inres(&item, s->in6.addr));
        });
    case IP_PATTERN:
        // A pattern is tested against the key's name, never against its addresses, so a numeric
        // key does not match here.
        if (key->type == IP_DOMAIN && testregexp(&item.re, key->name ? key->name : "") == 0)
            return decided;
        return -1;
    case IP_V4: {
        uint32_t mask = list->type == TYPE_ADDR ? 0xffffffffu : item.v4.mask;
        auto in_net = [&](uint32_t addr_net) { return (addr_net & mask) == item.v4.addr; };
        if (key->type == IP_V4)
            return in_net(key->v4.addr) ? decided : -1;
        if (key->type == IP_DOMAIN)
            return secondary(key, excl, mode, level,
                             [&](const sock_addr *s) { return s->family == ZEV_AF_INET && in_net(s->in.addr); });
        return -1;
    }
    case IP_V6:
        if (key->type == IP_V6) {
            sock_addr kn, in;
            // Both sides are converted with the item's prefix, so that the full 16-byte comparison
            // is made on equal terms.
            cpnetaddr(key, &kn, item.prefix);
            cpnetaddr(&item, &in, item.prefix);
            return memcmp(kn.in6.addr, in.in6.addr, 16) == 0 ? decided : -1;
        }
        if (key->type == IP_DOMAIN)
            return secondary(key, excl, mode, level, [&](const sock_addr *s) {
                return s->family == ZEV_AF_INET6 && uninnet(s, &item) == 0;
            });
        return -1;
    default:
        ZEV_INVALID("item IP type", item.type);
    }
}

// A taillen of 0 asks for equality of the whole text; otherwise it is the length of the key, and
// the item may match the key's end. Regular-expression lists do not use it.
int str_member(const cfg_list *list, const cfg_list_member *m, const char *key, int taillen)
{
    int decided = (m->mflags & MEMBER_EXCL) ? 1 : 0;
    if (list->type == TYPE_RE) {
        const regexp_obj &re = m->value.re;
        switch (re.option) {
        case RE_PLAIN_ICASE:
            return strcasecmp(re.pattern, key) == 0 ? decided : -1;
        case RE_REGEX:
        case RE_REGEX_ICASE:
            return testregexp(&re, key) == 0 ? decided : -1;
        default:
            ZEV_INVALID("item RE type", re.option);
        }
    }
    const char *item = m->value.str ? m->value.str : "";
    if (taillen == 0)
        return strcasecmp(item, key) == 0 ? decided : -1;
    int n = (int)strlen(item);
    // For key "mail.example.org" (16) and item "example.org" (11) the offset is 5, and the
    // comparison starts right after the first dot. An item longer than the key gives a negative
    // offset and cannot match.
    int offset = taillen - n;
    logmsg(0, "CFGL-935-T %s(): Comparing item %[']s with tail of %[']s (offset %d)", "isinlist_r", item, key,
           offset);
    if (offset < 0 || strcasecmp(key + offset, item) != 0)
        return -1;
    // The tail must begin at a label boundary. "example.org" is found in "myexample.org" at offset
    // 2, but the character before it is "y", so the item is refused.
    if (offset > 0 && isalnum((unsigned char)key[offset - 1]))
        return -1;
    return decided;
}

int value_member(const cfg_list *list, const cfg_list_member *m, const void *key, int taillen, int mode)
{
    int decided = (m->mflags & MEMBER_EXCL) ? 1 : 0;
    int type = list->type;
    if (type == TYPE_UINT64) {
        uint64_t k = *static_cast<const uint64_t *>(key);
        // The range flag is not consulted, so a single number has to be stored with both bounds
        // equal to it.
        return k >= m->value.q.lo && k <= m->value.q.hi ? decided : -1;
    }
    if (is_int_list(type)) {
        // Narrower list types share this path because the key has been widened to 32 bits before
        // the search; the pointer must refer to a full uint32_t.
        uint32_t k = *static_cast<const uint32_t *>(key);
        return k >= m->value.n.lo && k <= m->value.n.hi ? decided : -1;
    }
    if (type == TYPE_STR || type == TYPE_RE)
        return str_member(list, m, static_cast<const char *>(key), taillen);
    if (list_is_ip(type))
        return ip_member(list, m, static_cast<const ip_addr *>(key), mode);
    ZEV_INVALID("list type", type);
}

// After a sub-list of a host or sock list: its marks move up (MATCH-ALL) or are undone.
void settle_marks(const cfg_list *list, const cfg_list *sub, int submode)
{
    // In the other list types, marks stay as the sub-list left them.
    if (list->type != TYPE_HOST && list->type != TYPE_SOCK)
        return;
    for (int i = 0; i < S.keys; ++i) {
        // Marks made directly in the sub-list carry its level plus one, so marks from this list or
        // from outer ones are not disturbed.
        if (S.marks[i] != sub->level + 1)
            continue;
        if (submode == MATCH_ALL) {
            // The address stays settled and now belongs to this list. For example, a mark of 2
            // from a level 1 sub-list becomes 1 in a level 0 list. This is how an address covered
            // by an excluding sub-list under MATCH-ANY is kept from being accepted by a later
            // member.
            S.marks[i] = (uint8_t)(list->level + 1);
        } else {
            // The sub-list did not decide on these addresses together, so they become open again
            // for the members that follow, and left must rise with them to keep matching the
            // number of unmarked addresses.
            S.marks[i] = 0;
            ++S.left;
            logmsg(0, "CFGL-934-T %s(): Secondary key mark removed, left: %d", "isinlist_r", S.left);
        }
    }
}

// Returns 0 for "in the list" and 1 otherwise, and calls itself for sub-lists. Members are tried
// in order until one decides; reaching the end leaves the initial result of 1.
int isinlist_r(const cfg_list *list, const void *key, int taillen, int mode)
{
    logmsg(0, "CFGL-938-T %s(): Opening list %p, level %d, %s mode ...", __func__, list, list->level,
           mode_names[mode]);
    int result = 1, item = -1;
    const cfg_list_member *match = nullptr;
    if (list->options & LIST_ANY) {
        result = 0;
    } else {
        for (const cfg_list_member *m = list->head; m; m = m->next) {
            item = m->index;
            bool excl = m->mflags & MEMBER_EXCL;
            int decided;
            if (m->mflags & MEMBER_SUBLIST) {
                int submode = excl ? swapped(mode) : mode;
                int r = isinlist_r(m->value.sub, key, taillen, submode);
                // Has to run before the next member is tried, since that member reads the marks
                // and the count.
                if (key && list_is_ip(list->type))
                    settle_marks(list, m->value.sub, submode);
                // A sub-list that does not contain the key gives no decision, even if one of its
                // excluding members matched, and the search goes on. One that contains it decides,
                // with the result reversed if the sub-list itself is excluded.
                decided = r == 0 ? (excl ? 1 : 0) : -1;
            } else {
                // A null key cannot be compared with a plain member, so the search ends here;
                // sub-lists standing earlier can still decide, for instance one that accepts
                // anything.
                if (!key)
                    break;
                decided = value_member(list, m, key, taillen, mode);
            }
            if (decided >= 0) {
                match = m;
                result = decided;
                break;
            }
        }
    }
    // Inner calls store their match first and outer ones overwrite it, so a match inside a
    // deciding sub-list is finally reported as the sub-list's member in the outermost list.
    if (match)
        S.last = match;
    logmsg(0, "CFGL-939-T %s(): Exiting list %p, item %d, result %s, match %p", __func__, list, item,
           result == 0 ? "OK" : "KO", match);
    return result;
}

} // namespace

int intinlist(const cfg_list *list, uint32_t value)
{
    logmsg(0, "CFGL-930-T %s(): Searching for %[]4 in %p", __func__, value, list);
    // A missing list contains nothing; the other search functions here answer 1 in the same way.
    if (!list)
        return 1;
    if (!is_int_list(list->type))
        ZEV_INVALID("list type", list->type);
    return isinlist_r(list, &value, 0, MATCH_ANY);
}

int quadinlist(const cfg_list *list, uint64_t value)
{
    logmsg(0, "CFGL-930-T %s(): Searching for %[]8 in %p", __func__, value, list);
    if (!list)
        return 1;
    if (list->type != TYPE_UINT64)
        ZEV_INVALID("list type", list->type);
    return isinlist_r(list, &value, 0, MATCH_ANY);
}

int strinlist(const cfg_list *list, const char *text)
{
    logmsg(0, "CFGL-930-T %s(): Searching for %[\"]s in %p", __func__, text, list);
    if (!list)
        return 1;
    if (list->type != TYPE_STR && list->type != TYPE_RE)
        ZEV_INVALID("list type", list->type);
    return isinlist_r(list, text, 0, MATCH_ANY);
}

int dominlist(const cfg_list *list, const char *key)
{
    ZEV_CHECK_NULL(key);
    logmsg(0, "CFGL-930-T %s(): Searching for %[\"]s in %p", __func__, key, list);
    if (!list)
        return 1;
    if (list->type != TYPE_STR)
        ZEV_INVALID("list type", list->type);
    // The length turns on tail matching. An empty key has length 0 and is therefore compared as a
    // whole text.
    return isinlist_r(list, key, (int)strlen(key), MATCH_ANY);
}

int ipinlist(const cfg_list *list, const ip_addr *key, int mode)
{
    ZEV_CHECK_NULL(key);
    switch (key->type) {
    case IP_V4:
        // The key must be one address, not a network: an IPv4 mask needs all bits set, and an IPv6
        // prefix must be 128 or 0.
        if (key->v4.mask != 0xffffffffu)
            ZEV_PANIC("CFGL-031-X **PANIC** [%[]s:%d] %[]s(): IP cannot have mask (%[nm]i)", key);
        break;
    case IP_V6:
        if (key->prefix != 0 && key->prefix != 128)
            ZEV_PANIC("CFGL-031-X **PANIC** [%[]s:%d] %[]s(): IP cannot have mask (%[nm]i)", key);
        break;
    case IP_DOMAIN:
        break;
    default:
        ZEV_INVALID("key IP type", key->type);
    }
    logmsg(0, "CFGL-930-T %s(): Searching for %[]i in %p", __func__, key, list);
    if (!list)
        return 1;
    if (!list_is_ip(list->type))
        ZEV_INVALID("list type", list->type);
    static const resolver_entry no_addresses{};
    // The state is shared by all searches, so marks from the previous key have to go before the
    // walk starts.
    memset(S.marks, 0, sizeof S.marks);
    S.keyres = key->type == IP_DOMAIN && key->res ? key->res : &no_addresses;
    S.keys = key->type == IP_DOMAIN ? S.keyres->count : 0;
    // The marks array has 256 slots; addresses beyond that number take no part in the search.
    if (S.keys > MAX_SECONDARY)
        S.keys = MAX_SECONDARY;
    S.left = S.keys;
    return isinlist_r(list, key, 0, mode);
}

int isinlist(const cfg_list *list, const void *value)
{
    if (!list)
        return 1;
    // Tested before the null check, so a list that accepts anything also accepts a null value.
    if (list->options & LIST_ANY)
        return 0;
    if (!value)
        return 1;
    if (int width = list_number_width(list->type)) {
        // The value must be read at the list's own width, as a wider read would pick up
        // neighbouring bytes; the result is widened afterwards.
        uint64_t n = read_number(value, width);
        return width == 8 ? quadinlist(list, n) : intinlist(list, (uint32_t)n);
    }
    switch (list->type) {
    case TYPE_STR:
    case TYPE_RE:
        // For text lists, value is the address of a char pointer, not the text itself.
        return strinlist(list, *static_cast<const char *const *>(value));
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_ADDR:
    case TYPE_SOCK: {
        // A name key matches by its name only here.
        ip_addr key = *static_cast<const ip_addr *>(value);
        // Done on a copy so that the caller's key keeps its addresses.
        key.res = nullptr;
        return ipinlist(list, &key, MATCH_ANY);
    }
    default:
        ZEV_INVALID("list type", list->type);
    }
}

const cfg_list_member *getlistmatch() { return S.last; }

void clearlistmatch() { S.last = nullptr; }

// Works the other way round from a search: the given expression is tested against the source text
// of the list's expressions. Plain-text members are skipped, and the exclusion flag plays no part.
static int regexp_in_list(const cfg_list *list, const regexp_obj *re)
{
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        if (m->mflags & MEMBER_SUBLIST) {
            if (regexp_in_list(m->value.sub, re))
                return 1;
        } else if ((m->value.re.option == RE_REGEX || m->value.re.option == RE_REGEX_ICASE) &&
                   testregexp(re, m->value.re.pattern) == 0) {
            return 1;
        }
    }
    return 0;
}

// Here 1 means found and 0 not found, the opposite of the membership tests; a null list gives -1.
int checkregexplist(const cfg_list *list, const regexp_obj *re)
{
    if (!list)
        return -1;
    ZEV_CHECK_NULL(re);
    if (list->type != TYPE_RE)
        ZEV_PANIC("CFGL-010-X **PANIC** [%[]s:%d] %[]s(): List %p is not of regexp-type", list);
    return regexp_in_list(list, re);
}
