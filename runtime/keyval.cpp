/*
 * Turns keyword=value text into a list of entries held by a key_val_set, then looks up, extends,
 * copies and prints that list. The parser is driven by callbacks: one consumes the separator, one
 * reads the keyword, and a reader chosen per keyword or per set consumes the value. Parameters
 * split into numbered pieces stay in the list as parsed; a lookup joins them into an extra entry
 * marked KV_HIDDEN, which later lookups, printing and reassembly pass over. Entries and their
 * copied text come from the set's pool, so they live as long as that pool.
 */
#include "runtime/keyval.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "runtime/docheader.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/util.h"

// Findings of a lenient set are written at level D.
#define KV_FINDING(set, num, text, ...)                                                              \
    logmsg(0, ((set)->options & KV_LENIENT) ? "KEYV-" num "-D %s(): " text : "KEYV-" num "-E %s(): " text, \
           __func__, __VA_ARGS__)

namespace {

// Known keywords compare by code, so different spellings that map to one code match. A known and
// an unknown keyword never match, even with equal names.
bool same_key(const key_val *a, const key_val *b)
{
    if (a->map || b->map)
        return a->map && b->map && a->map->code == b->map->code;
    return strcasecmp(a->name, b->name) == 0;
}

void require_map(const key_val *kv)
{
    if (!kv->map)
        ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "kvp->map");
}

// Takes the longest run of accepted characters, copies it to the pool and leaves *pos on the first
// character refused. An empty run is no error: the value becomes an empty string.
int scan_run(key_val_set *set, key_val *kv, const char **pos, bool (*ok)(char))
{
    // The value scanners need a keyword found in the table. Used as a set's general reader
    // together with KV_ACCEPT_UNKNOWN, they panic on an unknown keyword.
    require_map(kv);
    const char *s = *pos;
    while (*s && ok(*s))
        ++s;
    kv->value = pool_strdup2(set->p, *pos, s);
    kv->kflags &= ~KV_QUOTE;
    logmsg(0, "KEYV-950-T %s(): Read %[']s value %[']s", "key_val_scan", kv->name, kv->value);
    *pos = s;
    return 0;
}

} // namespace

// Returns 0 on success or when a callback ends the parse, 1 for a missing equal sign, 2 for a
// separator error, 3 for a bad or unknown keyword or no memory, 4 for a duplicate, 5 for a value
// error. After a failure the entries already inserted remain in the set. KV_LENIENT changes only
// the level of the logged finding, not these results.
int key_val_set_parse(key_val_set *set, key_val_keyfn key, key_val_sepfn sep, const char **pos)
{
    ZEV_CHECK_NULL_NAMED(set, "val_set");
    ZEV_CHECK_NULL_NAMED(key, "key");
    ZEV_CHECK_NULL_NAMED(sep, "sep");
    if (!set->hash)
        ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "val_set->hash");
    set->status = 0;
    while (**pos) {
        // The separator callback runs before the first keyword too. With key_val_skip_space the
        // text must therefore start with a space, as in " a=1 b=2".
        int r = sep(set, pos);
        if (r == 1)
            return 0;
        if (r == -1)
            return 2;
        if (r)
            ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", "key-val-sep", r);
        // A separator at the very end of the text is accepted.
        if (!**pos)
            return 0;
        key_val *kv = static_cast<key_val *>(pool_calloc(set->p, sizeof(key_val)));
        if (!kv)
            return 3;
        const char *start = *pos;
        r = key(set, kv, pos);
        // Here 1 means a normal end: the entry just allocated is not inserted, and the parse
        // succeeds.
        if (r == 1)
            return 0;
        if (r == -1) {
            KV_FINDING(set, "710", "Keyword expected: %[']s", start);
            return 3;
        }
        if (r)
            ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", "key-val-key", r);
        // cont holds the piece number plus one, so that 0 can mean "not a piece": piece #0 is
        // stored as 1.
        logmsg(0, "KEYV-910-T %s(): Found keyword: %[']s, continuation: %[']s", __func__, kv->name,
               kv->cont ? std::to_string(kv->cont - 1).c_str() : "");
        kv->map = set->hash(kv->name, static_cast<int>(strlen(kv->name)));
        if (!kv->map && !(set->options & KV_ACCEPT_UNKNOWN)) {
            KV_FINDING(set, "703", "Unrecognized keyword: %[']s", kv->name);
            return 3;
        }
        // Pieces of a split parameter repeat their keyword legitimately, so they are left out on
        // both sides. Unknown keywords have no code and are not checked for duplicates.
        if (kv->map && !kv->cont) {
            bool dup = false;
            key_val_each(set, [&](key_val *e) { dup |= !e->cont && e->map && e->map->code == kv->map->code; });
            if (dup) {
                KV_FINDING(set, "711", "Duplicated keyword: %[]s", kv->name);
                return 4;
            }
        }
        if (**pos == '=') {
            ++*pos;
            if (kv->map && (kv->map->flags & KEY_NO_VALUE)) {
                KV_FINDING(set, "704", "Keyword cannot have value: %[']s", kv->name);
                return 5;
            }
            // The keyword's own reader takes precedence over the set's; with neither, a value
            // cannot be read and the parse fails with 5.
            key_val_reader reader = kv->map && kv->map->reader ? kv->map->reader : set->reader;
            if (!reader || reader(set, kv, pos) != 0)
                return 5;
        } else if (!(set->options & KV_ACCEPT_BARE) || (kv->map && !(kv->map->flags & KEY_MAY_BE_BARE))) {
            // A bare keyword needs KV_ACCEPT_BARE on the set and, if it is a known one,
            // KEY_MAY_BE_BARE as well.
            KV_FINDING(set, "701", "Equal sign expected: %[']s", start);
            return 1;
        }
        // Inserted only once the value has been read, so a failed entry never becomes visible in
        // the list.
        list2_insert(&set->entries, kv, nullptr);
    }
    return 0;
}

// Accepts exactly one space; two in a row are reported as a missing separator.
int key_val_skip_space(key_val_set *set, const char **pos)
{
    if (**pos == ' ' && (*pos)[1] != ' ') {
        ++*pos;
        return 0;
    }
    KV_FINDING(set, "702", "Separator expected: %[']s", *pos);
    return -1;
}

// The range covers printable ASCII without the space, so a value ends at a space but may itself
// contain '=' or quotes.
int key_val_scan_asciistr(key_val_set *set, key_val *kv, const char **pos)
{
    return scan_run(set, kv, pos, [](char c) { return c >= '!' && c <= '~'; });
}

int key_val_scan_anstr(key_val_set *set, key_val *kv, const char **pos)
{
    return scan_run(set, kv, pos, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

int key_val_scan_uint64(key_val_set *set, key_val *kv, const char **pos)
{
    require_map(kv);
    uint64_t v = 0;
    const char *end = nullptr;
    // On failure *pos stays at the start of the value. On success both forms are kept: "42" as
    // text in value and 42 in number.
    if (adtouq(*pos, &v, &end) != 0) {
        KV_FINDING(set, "751", "%[']s value invalid: %['+*.20]S", kv->name, static_cast<int>(strlen(*pos)), *pos);
        return -1;
    }
    kv->value = pool_strdup2(set->p, *pos, end);
    kv->number = v;
    *pos = end;
    logmsg(0, "KEYV-900-T %s(): Read %[']s value %[]8", __func__, kv->name, v);
    return 0;
}

// Builds a new hidden entry on each call and places it after first; the pieces themselves are not
// changed. Returns null for an empty list or no memory, and an entry flagged KV_INVALID without a
// value if a piece is missing.
key_val *concatenate_mime_param(key_val_set *set, key_val *first)
{
    ZEV_CHECK_NULL_NAMED(first, "init");
    if (!list2_nonempty(&set->entries))
        return nullptr;
    key_val *kv = static_cast<key_val *>(pool_calloc(set->p, sizeof(key_val)));
    if (!kv)
        return nullptr;
    kv->kflags = KV_HIDDEN;
    kv->map = first->map;
    kv->name = first->name;
    std::vector<key_val *> pieces;
    int total = 0;
    key_val_each(set, [&](key_val *e) {
        if (!(e->kflags & KV_HIDDEN) && same_key(e, first)) {
            pieces.push_back(e);
            total += e->value ? static_cast<int>(strlen(e->value)) : 0;
            logmsg(0, "KEYV-970-T %s(): Found piece #%d, total length: %dB", __func__, static_cast<int>(pieces.size()),
                   total);
        }
    });
    list2_insert_after(&set->entries, kv, first);
    logmsg(0, "KEYV-970-D %s(): Found %d pieces for %[']s with len %dB", __func__, static_cast<int>(pieces.size()),
           first->name, total);
    // An extended value starts with two quote-delimited fields, which are cut off: "utf-8'en'abc"
    // gives "abc". Only the initial piece carries them, and the rest is taken as it stands.
    auto text_of = [](const key_val *piece, bool initial) {
        const char *v = piece->value ? piece->value : "";
        if (initial && (piece->kflags & KV_EXTENDED)) {
            const char *q = strchr(v, '\'');
            q = q ? strchr(q + 1, '\'') : nullptr;
            if (q)
                v = q + 1;
        }
        return v;
    };
    std::string value;
    if (!first->cont) {
        value = text_of(first, true);
        logmsg(0, "KEYV-971-D %s(): Added continuation #%d for %[']s: %[']s", __func__, 0, first->name, value.c_str());
    } else {
        // Pieces may arrive in any order, so each number is searched for in turn. The count of
        // matching entries sets the range: pieces 0, 1 and 3 make three, number 2 is not found,
        // and the result is invalid. A repeated number leaves a gap in the same way.
        for (size_t n = 0; n < pieces.size(); ++n) {
            key_val *piece = nullptr;
            for (key_val *p : pieces)
                if (p->cont == static_cast<int>(n) + 1)
                    piece = p;
            if (!piece) {
                logmsg(0, "KEYV-770-W %s(): Continuation #%d for %[']s not found", __func__, static_cast<int>(n),
                       first->name);
                kv->kflags |= KV_INVALID;
                return kv;
            }
            const char *t = text_of(piece, n == 0);
            logmsg(0, "KEYV-971-D %s(): Added continuation #%d for %[']s: %[']s", __func__, static_cast<int>(n),
                   first->name, t);
            value += t;
        }
    }
    kv->value = pool_strdup(set->p, value.c_str());
    logmsg(0, "KEYV-979-D %s(): Final text for %[']s: %[']s", __func__, first->name, kv->value);
    return kv;
}

namespace {

// Returns the first visible match itself if it is a plain parameter, otherwise the joined entry.
// Callers must therefore check KV_INVALID before using the value.
template <typename P> key_val *find_first(key_val_set *set, P match)
{
    key_val *found = nullptr;
    key_val_each(set, [&](key_val *e) {
        if (!found && !(e->kflags & KV_HIDDEN) && match(e))
            found = e;
    });
    if (found && (found->cont || (found->kflags & KV_EXTENDED)))
        return concatenate_mime_param(set, found);
    return found;
}

} // namespace

key_val *key_val_find_name(key_val_set *set, const char *name)
{
    return find_first(set, [&](const key_val *e) { return strcasecmp(e->name, name) == 0; });
}

key_val *key_val_find_code(key_val_set *set, int code)
{
    return find_first(set, [&](const key_val *e) { return e->map && e->map->code == code; });
}

// Writes each distinct name once, with its pieces joined, as name="value". The caller's buffer
// must have room for the whole text. On -1 it may be untouched or hold only the leading
// parameters.
int reassembly_mime_header(key_val_set *set, char *out, const char *first_sep, const char *sep)
{
    std::vector<key_val *> found;
    std::vector<const char *> names;
    bool failed = false;
    key_val_each(set, [&](key_val *e) {
        if (failed || (e->kflags & KV_HIDDEN))
            return;
        // Later pieces share the name of the first, which the lookup has already joined.
        for (const char *n : names)
            if (strcasecmp(n, e->name) == 0)
                return;
        names.push_back(e->name);
        // This lookup may insert a hidden entry into the list being walked; the KV_HIDDEN test
        // above skips it when the walk reaches it.
        key_val *kv = key_val_find_name(set, e->name);
        if (!kv)
            failed = true;
        else
            found.push_back(kv);
    });
    if (failed)
        return -1;
    char *o = out;
    *o = 0;
    for (key_val *kv : found) {
        if (kv->kflags & KV_INVALID)
            return -1;
        o += sprintf(o, "%s%s=\"%s\"", o == out ? first_sep : sep, kv->name, kv->value ? kv->value : "");
        logmsg(0, "KEYV-975-D %s(): Added parameter %[]s=%[']s", __func__, kv->name, kv->value);
    }
    return 0;
}

// position 0 takes no reference entry, 1 inserts after ref and -1 before it; a ref that does not
// fit the position panics. Unlike the parser, this works without a hash function and does not look
// for duplicates.
int key_val_add(key_val_set *set, const char *name, key_val *ref, int position, const char *value)
{
    key_val *kv = static_cast<key_val *>(pool_calloc(set->p, sizeof(key_val)));
    if (!kv)
        return -1;
    kv->map = set->hash ? set->hash(name, static_cast<int>(strlen(name))) : nullptr;
    // A known keyword takes the table's spelling and shares its string, so the name must not be
    // modified.
    kv->name = kv->map ? const_cast<char *>(kv->map->name) : pool_strdup(set->p, name);
    if (value) {
        char *copy = pool_strdup(set->p, value);
        key_val_reader reader = kv->map && kv->map->reader ? kv->map->reader : set->reader;
        const char *pos = copy;
        if (reader) {
            if (reader(set, kv, &pos) != 0)
                return -1;
        } else {
            kv->value = copy;
        }
    }
    if (position == 0) {
        if (ref)
            ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "ref");
        list2_insert(&set->entries, kv, nullptr);
    } else if (position == 1 || position == -1) {
        if (!ref)
            ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "ref");
        if (position == 1)
            list2_insert_after(&set->entries, kv, ref);
        else
            list2_insert(&set->entries, kv, ref);
    } else {
        ZEV_INVALID("inserting position", position);
    }
    logmsg(0, "KEYV-901-T %s(): Added %[]s=%[']s parameter", __func__, kv->name, kv->value);
    return 0;
}

// Names and values are copied into the destination's pool, so they do not depend on the source's
// pool; the keyword table entries stay shared. Hidden entries are copied too, with their flags.
void key_val_dup(key_val_set *dst, const key_val_set *src)
{
    ZEV_CHECK_NULL(src);
    ZEV_CHECK_NULL(dst);
    key_val_each(src, [&](key_val *e) {
        key_val *kv = static_cast<key_val *>(pool_calloc(dst->p, sizeof(key_val)));
        if (!kv)
            return;
        kv->kflags = e->kflags;
        kv->cont = e->cont;
        kv->map = e->map;
        kv->name = pool_strdup(dst->p, e->name);
        kv->value = e->value ? pool_strdup(dst->p, e->value) : nullptr;
        kv->number = e->number;
        list2_insert(&dst->entries, kv, nullptr);
    });
}

void key_val_set_print(doc_hdr_buf *buf, const key_val_set *set, const char *sep, int form)
{
    ZEV_CHECK_NULL(set);
    key_val_each(set, [&](key_val *e) {
        if (e->kflags & KV_HIDDEN)
            return;
        // The hook runs before the value is read below, so a value it sets in the entry is the one
        // written.
        if (e->map && e->map->print)
            e->map->print(buf, e);
        doc_hdr_app_strings(buf, sep, nullptr);
        // Form 1 writes an entry without a value as the bare name; other forms write "name=" with
        // nothing after it.
        if (form == 1) {
            if (e->value)
                doc_hdr_app_nonfold(buf, "%s=%s", e->name, e->value);
            else
                doc_hdr_app_nonfold(buf, "%s", e->name);
        } else {
            doc_hdr_app_strings(buf, e->name, "=", e->value ? e->value : "", nullptr);
        }
    });
}
