/*
 * Keeps the headers of a document as records in a set, where each record hangs in two lists at
 * once: one of all headers in order and one for its kind. Headers enter as raw lines, as name and
 * value, or as numbers; the set's lookup function finds the kind, whose parse and print functions
 * translate between text and parsed form. Records and texts come from a pool and are not freed one
 * by one, so deleting only unlinks. The buffer functions at the end build a folded value:
 * initialise, append tokens, then finish into a record.
 */
#include "runtime/docheader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/mailhdr.h"
#include "runtime/pool.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

namespace {

// The second column is the code, which picks the list in a set's kinds array, so codes must be
// unique and start at 1: 0 is kept for headers without a kind. A kind without a parse function
// accepts every value.
const doc_hdr_kind KINDS[DOC_HDR_KINDS] = {
    {"Date", 1, 0, nullptr, nullptr, 0},
    {"From", 2, 0, nullptr, nullptr, 0},
    {"Sender", 3, 0, nullptr, nullptr, 0},
    {"Reply-To", 4, 0, nullptr, nullptr, 0},
    {"To", 5, 0, nullptr, nullptr, 0},
    {"Cc", 6, 0, nullptr, nullptr, 0},
    {"Bcc", 7, 0, nullptr, nullptr, 0},
    {"Message-ID", 8, 0, nullptr, nullptr, 0},
    {"In-Reply-To", 9, 0, nullptr, nullptr, 0},
    {"References", 10, 0, nullptr, nullptr, 0},
    {"Subject", 11, 0, nullptr, nullptr, 0},
    {"Comments", 12, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Keywords", 13, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Date", 14, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-From", 15, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Sender", 16, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Reply-To", 17, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-To", 18, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Cc", 19, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Bcc", 20, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Resent-Message-ID", 21, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"Return-Path", 22, 0, nullptr, nullptr, 0},
    {"Received", 23, 0, nullptr, print_hdr_Received, DOC_HDR_MULTIPLE},
    {"MIME-Version", 24, 1, parse_mime_hdr, print_mime_hdr, 0},
    {"Content-Type", 25, 1, parse_mime_hdr, print_mime_hdr, 0},
    {"Content-Transfer-Encoding", 26, 1, parse_mime_hdr, print_mime_hdr, 0},
    {"Content-ID", 27, 0, nullptr, nullptr, 0},
    {"Content-Description", 28, 0, nullptr, nullptr, 0},
    {"Content-Disposition", 29, 1, parse_mime_hdr, print_mime_hdr, 0},
    {"DKIM-Signature", 30, 0, nullptr, nullptr, DOC_HDR_MULTIPLE},
    {"X-Velkor-Loop-Info", 31, 0, doc_hdr_parse_uint32, doc_hdr_print_uint32, 0},
    {"X-Velkor-Spam-Score", 32, 0, doc_hdr_parse_uint32, doc_hdr_print_uint32, 0},
    {"X-Velkor-Virus-Status", 33, 0, nullptr, nullptr, 0},
    {"X-Velkor-Virus-Name", 34, 0, nullptr, nullptr, 0},
    {"X-Velkor-Quarantine-Tag", 35, 0, nullptr, nullptr, 0},
    {"X-Orig-Content-Type", 36, 0, nullptr, nullptr, 0},
    {"X-Orig-Content-Disposition", 37, 0, nullptr, nullptr, 0},
};

// Line breaks count as white here, so a folded line is skipped over like a blank.
bool white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives the index of the kind list a record belongs to. Every link and unlink must go through the
// same answer. A code above the set's nkinds falls back to list 0, so in a set made with nkinds
// 21, Return-Path (22) is filed with the unknown headers and the array is not overrun.
int code_of(const doc_hdr_set *set, const doc_hdr *h)
{
    int code = h->kind ? h->kind->code : 0;
    return code <= set->nkinds ? code : 0;
}

doc_hdr *new_record(doc_hdr_set *set)
{
    return static_cast<doc_hdr *>(pool_calloc(set->p, sizeof(doc_hdr)));
}

// Walks a list of headers linked through all_link or kind_link.
template <typename F> void walk(const list2_head &head, bool all, F f)
{
    // The lists hand out the address of the link inside the record, so the link's offset is taken
    // off to reach the record itself; "all" must therefore match the list that is walked. The
    // deleting callers unlink the record within f, so the walk depends on list2_each allowing the
    // current element to be removed.
    list2_each(&head, [&](void *e) {
        char *base = static_cast<char *>(e) - (all ? offsetof(doc_hdr, all_link) : offsetof(doc_hdr, kind_link));
        f(reinterpret_cast<doc_hdr *>(base));
    });
}

void link_end(doc_hdr_set *set, doc_hdr *h)
{
    // Both links are set together: a record in only one list would be missed by some walks and
    // break a later removal.
    list2_insert(&set->all, &h->all_link, nullptr);
    list2_insert(&set->kinds[code_of(set, h)], &h->kind_link, nullptr);
}

// Links h at the end and runs its kind's check: a refused header stays in the set, marked.
bool link_checked(doc_hdr_set *set, doc_hdr *h)
{
    // Linking comes before the check, so the parse function sees the header already in the set.
    link_end(set, h);
    if (h->kind && h->kind->parse && h->kind->parse(set, h) != 0) {
        h->hflags |= DOC_HDR_INVALID;
        return false;
    }
    return true;
}

} // namespace

const doc_hdr_kind *doc_hdr_kind_find(const char *name, int length)
{
    // The bounds are the shortest and longest names in KINDS: "To" has 2 characters,
    // "X-Orig-Content-Disposition" has 26. A longer name added to the table needs a higher limit,
    // or it is never found.
    if (length < 2 || length > 26)
        return nullptr;
    for (const doc_hdr_kind &k : KINDS)
        if (tokencmp(k.name, name, length) == 0)
            return &k;
    return nullptr;
}

doc_hdr_set *new_doc_hdr_set(pool *p, int nkinds, doc_hdr_lookup_fn lookup)
{
    doc_hdr_set *set = static_cast<doc_hdr_set *>(pool_calloc(p, sizeof(doc_hdr_set)));
    if (!set)
        return nullptr;
    // One list more than there are kinds, as list 0 takes the headers without one. The zeroed
    // memory makes every list start empty.
    set->kinds = static_cast<list2_head *>(pool_calloc(p, sizeof(list2_head) * static_cast<size_t>(nkinds + 1)));
    if (!set->kinds)
        return nullptr;
    set->p = p;
    set->lookup = lookup;
    set->nkinds = nkinds;
    logmsg(0, "DHDR-900-T %s(): Creating new header set at %p", __func__, set);
    return set;
}

// Splits one raw header into name, separator and value. "Subject : Hi" gives the name "Subject",
// the separator " : " and the value "Hi"; white space at the end stays in the value. Null means
// that the line is malformed or memory ran out, and nothing was linked. A value refused by its
// kind still yields a record, so callers must look at DOC_HDR_INVALID too.
doc_hdr *doc_hdr_parse(doc_hdr_set *set, const char *line, int length, int eol)
{
    logmsg(0, "DHDR-900-T %s(): Parsing header (%d bytes) %['+.80]s", __func__, length, line);
    // The parts are kept as C strings, so a NUL inside would silently cut off the rest.
    if (const char *nul = static_cast<const char *>(memchr(line, 0, static_cast<size_t>(length)))) {
        logmsg(0, "DHDR-713-E %s(): NUL found at position %d in header %['+.80]s", __func__,
               static_cast<int>(nul - line), line);
        return nullptr;
    }
    const char *end = line + length;
    const char *s = line;
    // A name consists of printable ASCII without blank or colon; an empty line or one that starts
    // with a blank stops here at once and is refused below.
    while (s < end && *s >= '!' && *s <= '~' && *s != ':')
        ++s;
    if (s == line) {
        logmsg(0, "DHDR-710-E %s(): Missing field-name in header %['+.80]s", __func__, line);
        return nullptr;
    }
    const char *name_end = s;
    // White space between name and colon is tolerated and kept in sep, so that the original
    // spelling is not lost.
    while (s < end && white(*s))
        ++s;
    if (s == end || *s != ':') {
        logmsg(0, "DHDR-711-E %s(): Missing ':' after field-name in header %['+.80]s", __func__, line);
        return nullptr;
    }
    ++s;
    while (s < end && white(*s))
        ++s;
    doc_hdr *h = new_record(set);
    if (!h)
        return nullptr;
    h->kind = set->lookup ? set->lookup(line, static_cast<int>(name_end - line)) : nullptr;
    // A known header takes the table's spelling, so "subject" becomes "Subject". That string is
    // shared by all such records and must not be written to, despite the cast.
    h->name = h->kind ? const_cast<char *>(h->kind->name) : pool_strdup2(set->p, line, name_end);
    h->sep = pool_strdup2(set->p, name_end, s);
    h->raw = pool_strdup2(set->p, s, end);
    // Value and raw start as the same string; a print function later replaces value and leaves raw
    // as it was received.
    h->value = h->raw;
    h->eol = eol;
    bool checked = h->kind && h->kind->parse;
    if (!link_checked(set, h))
        return h;
    if (checked) {
        logmsg(0, "DHDR-910-D %s(): Header %['+.80]s accepted (%d bytes, %d left, %d eol)", __func__, line, length, 0,
               eol);
        logmsg(0, "DHDR-910-F %s(): Value %[']s", __func__, h->value);
    }
    return h;
}

// Creates a header and places it before ref (position -1) or after it (position 1); without ref it
// goes to the very front or the very end. With numeric set, value points to a uint32_t, otherwise
// to a string. Unlike doc_hdr_append, it runs the kind's functions before linking, so a refused
// value returns null and leaves the set unchanged.
doc_hdr *doc_hdr_add(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, int numeric, const void *value)
{
    doc_hdr *h = new_record(set);
    if (!h)
        return nullptr;
    h->kind = set->lookup ? set->lookup(name, static_cast<int>(strlen(name))) : nullptr;
    h->name = h->kind ? const_cast<char *>(h->kind->name) : pool_strdup(set->p, name);
    if (numeric) {
        h->number = *static_cast<const uint32_t *>(value);
        if (h->kind && h->kind->print) {
            if (h->kind->print(set->p, h) != 0)
                return nullptr;
        } else {
            char text[16];
            // The largest value, 4294967295, has ten digits and fits.
            snprintf(text, sizeof text, "%u", h->number);
            h->value = pool_strdup(set->p, text);
        }
    } else {
        // The string is kept without a copy, so it must live as long as the record;
        // doc_hdr_add_str copies it into the pool first.
        h->value = const_cast<char *>(static_cast<const char *>(value));
        if (h->kind && h->kind->parse && h->kind->parse(set, h) != 0)
            return nullptr;
    }
    list2_head &kind = set->kinds[code_of(set, h)];
    // ref can mark the place in the kind's list only if it hangs in that same list. With a ref of
    // another kind, the new header goes to the front or the end of its own kind's list.
    bool same = ref && code_of(set, ref) == code_of(set, h);
    if (position == -1) {
        list2_insert(&set->all, &h->all_link, ref ? &ref->all_link : set->all.first);
        list2_insert(&kind, &h->kind_link, same ? &ref->kind_link : kind.first);
    } else if (position == 1) {
        list2_insert_after(&set->all, &h->all_link, ref ? &ref->all_link : set->all.last);
        list2_insert_after(&kind, &h->kind_link, same ? &ref->kind_link : kind.last);
    } else {
        ZEV_INVALID("inserting position", position);
    }
    logmsg(0, "DHDR-901-T %s(): Added %[']s header (%[']s)", __func__, h->name, h->value);
    return h;
}

doc_hdr *doc_hdr_append(doc_hdr_set *set, const char *name, const char *value)
{
    doc_hdr *h = new_record(set);
    if (!h)
        return nullptr;
    // The record is linked whatever the check says: a refused value is marked DOC_HDR_INVALID and
    // still returned, where doc_hdr_add would return null.
    h->kind = set->lookup ? set->lookup(name, static_cast<int>(strlen(name))) : nullptr;
    h->name = h->kind ? const_cast<char *>(h->kind->name) : pool_strdup(set->p, name);
    h->value = h->raw = pool_strdup(set->p, value);
    link_checked(set, h);
    logmsg(0, "DHDR-901-T %s(): Added %[']s header (%[']s)", __func__, h->name, h->value);
    return h;
}

doc_hdr *doc_hdr_add_str(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, const char *value)
{
    return doc_hdr_add(set, name, ref, position, 0, pool_strdup(set->p, value));
}

doc_hdr *doc_hdr_add_uint32(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, uint32_t value)
{
    // The address of the parameter is enough, as doc_hdr_add reads the number before it returns.
    return doc_hdr_add(set, name, ref, position, 1, &value);
}

void delete_doc_hdr(doc_hdr_set *set, doc_hdr *h)
{
    // The record must be in this set. Its memory stays in the pool, which is why its name can
    // still be logged after the removal.
    list2_remove(&set->all, &h->all_link);
    list2_remove(&set->kinds[code_of(set, h)], &h->kind_link);
    logmsg(0, "DHDR-931-T %s(): Deleted %d header(s) of code %d (%[']s)", __func__, 1, code_of(set, h), h->name);
}

// Removes every header whose name matches and returns how many there were. The mode decides what
// key is: 0 a whole name, 1 the beginning of a name, 2 a cfg_list of names. In mode 1 the key
// "X-Velkor-" takes X-Velkor-Spam-Score along with its siblings, and an empty key matches every
// header.
long delete_doc_hdr_set(doc_hdr_set *set, const void *key, int mode)
{
    ZEV_CHECK_NULL_NAMED(set, "hdr_set");
    ZEV_CHECK_NULL_NAMED(key, "key");
    if (mode < 0 || mode > 2)
        ZEV_INVALID("delete headers mode", mode);
    long n = 0;
    walk(set->all, true, [&](doc_hdr *h) {
        bool match = mode == 0   ? strcasecmp(h->name, static_cast<const char *>(key)) == 0
                     : mode == 1 ? strncasecmp(h->name, static_cast<const char *>(key),
                                               strlen(static_cast<const char *>(key))) == 0
                                 : strinlist(static_cast<const cfg_list *>(key), h->name) == 0;
        if (match) {
            list2_remove(&set->all, &h->all_link);
            list2_remove(&set->kinds[code_of(set, h)], &h->kind_link);
            ++n;
        }
    });
    logmsg(0, "DHDR-932-T %s(): Deleted %ld header(s)", __func__, n);
    return n;
}

// The code is used directly as an index, so it must lie between 0 and the set's nkinds; 0 removes
// the headers that have no list of their own.
int delete_hdr_grp(doc_hdr_set *set, int code)
{
    int n = 0;
    walk(set->kinds[code], false, [&](doc_hdr *h) {
        list2_remove(&set->all, &h->all_link);
        list2_remove(&set->kinds[code], &h->kind_link);
        ++n;
    });
    logmsg(0, "DHDR-931-T %s(): Deleted %d header(s) of code %d (%[']s)", __func__, n, code, "");
    return n;
}

namespace {

// Rebuilds the set in pool p with the headers in the same order. A deep copy gets its own texts; a
// shallow one has new records that share their texts with the source, so the source's pool must
// outlive it. Values are not checked again, and the flags, including DOC_HDR_INVALID, come over
// with the record.
doc_hdr_set *copy_set(pool *p, const doc_hdr_set *set, bool deep)
{
    doc_hdr_set *copy = new_doc_hdr_set(p, set->nkinds, set->lookup);
    if (!copy)
        return nullptr;
    copy->options = set->options;
    copy->options2 = set->options2;
    bool failed = false;
    walk(set->all, true, [&](doc_hdr *h) {
        doc_hdr *c = static_cast<doc_hdr *>(pool_malloc(p, sizeof(doc_hdr)));
        if (!c) {
            // The walk cannot be stopped from here, so the failure is remembered and the
            // incomplete copy is discarded at the end.
            failed = true;
            return;
        }
        *c = *h;
        // The assignment above also copied the links, which still point into the source's lists;
        // they are cleared before the record joins the new ones.
        c->all_link = list2_link{};
        c->kind_link = list2_link{};
        if (deep) {
            // The name of a known kind lies in the kind's own entry and not in the pool, so it can
            // be shared.
            if (!h->kind)
                c->name = pool_strdup(p, h->name);
            c->sep = h->sep ? pool_strdup(p, h->sep) : nullptr;
            c->raw = h->raw ? pool_strdup(p, h->raw) : nullptr;
            c->value = h->value ? pool_strdup(p, h->value) : nullptr;
            // The value is made anew from the parsed form: a number header received as "007" holds
            // 7 and gets the value "7" in the copy, while raw keeps "007".
            if (h->kind && h->kind->print)
                h->kind->print(p, c);
        }
        link_end(copy, c);
    });
    return failed ? nullptr : copy;
}

} // namespace

doc_hdr_set *dup_doc_hdr_set(pool *p, const doc_hdr_set *set) { return copy_set(p, set, true); }
doc_hdr_set *copy_doc_hdr_set(pool *p, const doc_hdr_set *set) { return copy_set(p, set, false); }

// Code -1 shows all headers in order, any other code the list with that index, 0 being the headers
// without a kind.
void doc_hdr_dbg(const doc_hdr_set *set, int code, int tolog)
{
    int n = 0;
    auto show = [&](doc_hdr *h) {
        ++n;
        if (tolog)
            logmsg(0, "DHDR-900-D %3d %p %s: %[']s", n, h, h->name, h->value);
        else
            printf("%3d %p %s: %s\n", n, static_cast<void *>(h), h->name, h->value);
    };
    if (code == -1)
        walk(set->all, true, show);
    else
        walk(set->kinds[code], false, show);
    if (tolog)
        logmsg(0, "DHDR-900-D %s(): Found %d header(s)", __func__, n);
    else
        printf("Found %d header(s)\n", n);
}

// Accepts digits followed by blanks or tabs, with no sign or leading blank. The number is stored
// only on success. DOC_HDR_LENIENT merely changes the message that is logged: the value is refused
// and marked either way. The set may be null.
int doc_hdr_parse_uint32(doc_hdr_set *set, doc_hdr *h)
{
    ZEV_CHECK_NULL_NAMED(h, "dh");
    const char *s = h->value;
    uint32_t v = 0;
    bool ok = *s >= '0' && *s <= '9';
    for (; ok && *s >= '0' && *s <= '9'; ++s) {
        // Tests before multiplying, as the product would wrap around. With 429496729 read so far,
        // a 5 gives the limit (4294967295 - 5) / 10 = 429496729 and passes; a 6 gives 429496728
        // and is refused.
        if (v > (UINT32_MAX - static_cast<uint32_t>(*s - '0')) / 10)
            ok = false;
        v = v * 10 + static_cast<uint32_t>(*s - '0');
    }
    while (ok && (*s == ' ' || *s == '\t'))
        ++s;
    if (!ok || *s) {
        if (set && (set->options & DOC_HDR_LENIENT))
            logmsg(0, "DHDR-721-D %s(): Invalid %[']s value: %[']s", __func__, h->name, h->value);
        else
            logmsg(0, "DHDR-721-E %s(): Invalid %[']s value: %[']s", __func__, h->name, h->value);
        h->hflags |= DOC_HDR_INVALID;
        return -1;
    }
    h->number = v;
    return 0;
}

int doc_hdr_print_uint32(pool *p, doc_hdr *h)
{
    ZEV_CHECK_NULL_NAMED(h, "dh");
    char text[16];
    snprintf(text, sizeof text, "%u", h->number);
    // The text comes from the pool passed in and not from the record's own, so copy_set can have
    // it made in the new set's pool.
    h->value = pool_strdup(p, text);
    logmsg(0, "DHDR-900-T %s(): Printed %[']s value: %[']s", __func__, h->name, h->value);
    return h->value ? 0 : -1;
}

// A line_len of 0 stands for the longest line the buffer can hold. The first line has less room
// because the name stands before the value: with line_len 78 and "Received" it is 78 - 8 - 2 = 68.
void doc_hdr_buf_init(doc_hdr_buf *buf, int line_len, const char *name)
{
    logmsg(0, "DHDR-900-T %s(): Initializing header buffer for %[']s", __func__, name);
    buf->text[0] = 0;
    buf->used = 0;
    buf->overflow = 0;
    buf->line_len = line_len ? line_len : DOC_HDR_BUF_SIZE - 1;
    buf->line_start = 0;
    buf->room = buf->line_len - static_cast<int>(strlen(name)) - 2;
}

// Breaks the line before the last token if the current line has outgrown its room. The token must
// be the last toklen bytes of the text with one space before it, since that space is replaced by
// the break. Returns 1 when the buffer has no place for the two extra bytes.
int doc_hdr_insert_eol(doc_hdr_buf *buf, int toklen)
{
    if (buf->used - buf->line_start <= buf->room)
        return 0;
    if (buf->used + 2 >= DOC_HDR_BUF_SIZE) {
        buf->overflow = 1;
        return 1;
    }
    int space = buf->used - toklen - 1;
    logmsg(0, "DHDR-920-T %s(): Breaking line at position %ld", __func__, static_cast<long>(space));
    // Moves the token and its closing NUL up by two, as three bytes take the place of one. With
    // room 10, " alpha beta" has 11 bytes: the space is at 11 - 4 - 1 = 6, the text becomes "
    // alpha", the break and "beta", used is 13 and the new line starts at 9.
    memmove(buf->text + space + 3, buf->text + space + 1, static_cast<size_t>(toklen) + 1);
    memcpy(buf->text + space, "\r\n\t", 3);
    buf->used += 2;
    buf->line_start = space + 3;
    buf->room = buf->line_len - 8;
    return 0;
}

// Appends a space and the formatted text as one token, which may itself contain blanks: a break
// can fall before it but not within it.
int doc_hdr_app_nonfold(doc_hdr_buf *buf, const char *form, ...)
{
    logmsg(0, "DHDR-921-T %s(): Adding token (%[']s) to buffer (EOL=%ld, LEN=%ld)", __func__, form,
           static_cast<long>(buf->line_start), static_cast<long>(buf->used));
    // What is left must hold at least the space and the closing NUL.
    int left = DOC_HDR_BUF_SIZE - buf->used;
    if (left < 2) {
        buf->overflow = 1;
        return 1;
    }
    buf->text[buf->used] = ' ';
    va_list ap;
    va_start(ap, form);
    int n = zevvprintf(buf->text + buf->used + 1, left - 1, form, ap);
    va_end(ap);
    if (n >= left - 1) {
        // The space overwrote the closing NUL; putting it back removes the truncated token and
        // keeps the earlier text intact.
        buf->text[buf->used] = 0;
        buf->overflow = 1;
        return 1;
    }
    buf->used += n + 1;
    return doc_hdr_insert_eol(buf, n);
}

// Appends strings as they are, without a space or a line break, so they extend the token before
// them. The argument list must end with a null pointer of type const char *. On overflow the
// strings that did fit remain.
int doc_hdr_app_strings(doc_hdr_buf *buf, const char *text, ...)
{
    logmsg(0, "DHDR-921-T %s(): Adding tokens (%[']s...) to buffer (EOL=%ld, LEN=%ld)", __func__, text,
           static_cast<long>(buf->line_start), static_cast<long>(buf->used));
    va_list ap;
    va_start(ap, text);
    int rc = 0;
    for (const char *t = text; t; t = va_arg(ap, const char *)) {
        size_t n = strlen(t);
        // Greater or equal, so that one byte is left for the closing NUL.
        if (buf->used + static_cast<int>(n) >= DOC_HDR_BUF_SIZE) {
            buf->overflow = 1;
            rc = 1;
            break;
        }
        memcpy(buf->text + buf->used, t, n + 1);
        buf->used += static_cast<int>(n);
    }
    va_end(ap);
    return rc;
}

// The overflow mark is never reset by the append functions, so a caller may ignore their results
// and check only here. After an overflow the header's value is left untouched.
int doc_hdr_buf_done(doc_hdr_buf *buf, pool *p, doc_hdr *h)
{
    if (buf->overflow)
        return -1;
    const char *t = buf->text;
    // The first token also brought its space, or a line break if it was too long for the first
    // line; neither belongs to the value.
    if (strncmp(t, "\r\n\t", 3) == 0)
        t += 3;
    else if (*t == ' ')
        ++t;
    h->value = pool_strdup(p, t);
    return h->value ? 0 : -1;
}
