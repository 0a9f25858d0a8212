// Writes a typed list as text with punctuation chosen by the caller, so one printer
// serves every file format of the generator and the trace output of the checks.
#include <arpa/inet.h>
#include <cstdarg>
#include <cstring>

#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/resolver.h"
#include "runtime/zevprintf.h"


namespace {

enum { ITEM_TEXT_SIZE = 1024 };

// Destination and progress of the current output, shared by the functions below. start() must set
// it before outstrings() writes to a stream or buffer; pos is the place of the terminating null,
// and total counts the characters of the whole run.
struct printer_state {
    int mode;
    FILE *stream;
    char *buffer;
    int size;
    int pos;
    int total;
} P;

const char *nz(const char *text) { return text ? text : ""; }

// The pieces of one item before it goes out: one text, two parts, or a numeric range.
struct item_text {
    char a[ITEM_TEXT_SIZE];
    char b[ITEM_TEXT_SIZE];
};

void start(int mode, void *out, int size)
{
    P = {};
    P.mode = mode;
    if (mode == LIST_OUT_STREAM)
        P.stream = static_cast<FILE *>(out);
    if (mode == LIST_OUT_BUFFER) {
        P.buffer = static_cast<char *>(out);
        P.size = size;
        // Leaves a valid empty string even if nothing is written later.
        if (P.buffer && size > 0)
            P.buffer[0] = 0;
    }
}

// Mode 1: one trace line for an item, with the indent and the exclusion mark.
void log_item(int indent, const char *mark, const char *text)
{
    logmsg(0, "TEST-990-N ---- %*s%2s%s", indent, "", mark, text);
}

int number_text(char *dst, const cfg_list *list, uint64_t value, const name_entry *codes)
{
    // Names replace numbers when a code table is given, except for 64-bit values, which would not
    // fit the int cast, and for fractions.
    if (codes && list->type != TYPE_UINT64 && list->type != TYPE_FRACT)
        return zevsnprintf(dst, ITEM_TEXT_SIZE, "%s", code2name(codes, (int)value));
    if (list->type == TYPE_UINT64)
        return zevsnprintf(dst, ITEM_TEXT_SIZE, "%qu", value);
    if (list->type == TYPE_FRACT)
        return zevsnprintf(dst, ITEM_TEXT_SIZE, "%[.3]4", (uint32_t)value);
    return zevsnprintf(dst, ITEM_TEXT_SIZE, "%u", (unsigned)value);
}

// Turns one list member into one or more output pieces. A member can expand into several, such as
// the addresses of a name, so the writer remembers whether the lead has been used and whether the
// output has failed.
struct item_writer {
    int mode;
    int indent;
    const char *mark;       // written before the item (or the empty text)
    const char *lead;
    const char *separator;
    int count = 0;          // characters written
    bool full = false;
    bool first = true;

    // One piece of the item; pieces after the first are separated.
    void piece(const char *a, const char *b = nullptr, bool range = false)
    {
        if (mode == LIST_OUT_LOG) {
            if (range)
                logmsg(0, "TEST-992-N ---- %*s%2s%s - %s", indent, "", mark, a, b);
            else if (b)
                logmsg(0, "TEST-991-N ---- %*s%2s%s%s", indent, "", mark, a, b);
            else
                log_item(indent, mark, a);
            return;
        }
        // The lead and the mark go out with the first piece, the separator with later ones. A null
        // b would end the argument list, so it is replaced by the empty text.
        int n = outstrings(mode, first ? lead : separator, first ? mark : "", a, nz(b), (const char *)nullptr);
        first = false;
        // Remembered so that the loops producing further pieces can stop and the caller can return
        // -1.
        if (n < 0)
            full = true;
        else
            count += n;
    }
};

// The address must be in host order: 0x0a010203 gives 10.1.2.3.
void dotted(char *dst, uint32_t host_order, bool brackets)
{
    zevsnprintf(dst, ITEM_TEXT_SIZE, brackets ? "[%u.%u.%u.%u]" : "%u.%u.%u.%u", host_order >> 24,
                (host_order >> 16) & 0xff, (host_order >> 8) & 0xff, host_order & 0xff);
}

void ip_item(item_writer &w, const cfg_list_member *m, int flags, const char *rangesep, item_text &t)
{
    bool brackets = flags & LIST_PRINT_BRACKETS;
    if (m->mflags & MEMBER_RANGE) {
        uint32_t lo = m->value.n.lo, hi = m->value.n.hi;
        if (rangesep) {
            dotted(t.a, lo, brackets);
            char hi_text[ITEM_TEXT_SIZE];
            dotted(hi_text, hi, brackets);
            // The separator is joined to the upper bound so that the range goes out as a single
            // piece with one lead.
            zevsnprintf(t.b, ITEM_TEXT_SIZE, "%s%s", rangesep, hi_text);
            w.piece(t.a, t.b);
            return;
        }
        for (uint64_t a = lo; a <= hi && !w.full; ++a) {
            dotted(t.a, (uint32_t)a, brackets);
            w.piece(t.a);
        }
        return;
    }
    const ip_addr *ip = &m->value.host;
    char port[8] = "";
    // A port of 0 means none and leaves the text empty. Ports are stored in network order; the
    // longest text, ":65535", takes 7 bytes with its null.
    if (ip->port)
        zevsnprintf(port, sizeof port, ":%hu", (unsigned)ntohs(ip->port));
    switch (ip->type) {
    case IP_DOMAIN:
        if (flags & LIST_PRINT_RESOLVED) {
            // Each resolved address becomes its own piece with the item's port; a name without
            // addresses writes nothing.
            for (int i = 0; ip->res && i < ip->res->count && !w.full; ++i) {
                zevsnprintf(t.a, ITEM_TEXT_SIZE, brackets ? "%[]a" : "%[d]a", ip->res->entries[i]);
                w.piece(t.a, port);
            }
            return;
        }
        w.piece(nz(ip->name), port);
        return;
    case IP_PATTERN:
        zevsnprintf(t.a, ITEM_TEXT_SIZE, "%[]r%s", &ip->re, port);
        break;
    case IP_V4:
    case IP_V6: {
        static const char *const forms[] = {"%[nmd]i%s", "%[nm]i%s", "%[nd]i%s", "%[n]i%s"};
        // The masked flag bits are used directly as an index, so the mask must not yield more than
        // 3.
        zevsnprintf(t.a, ITEM_TEXT_SIZE, forms[flags & LIST_PRINT_ADDRFORM], ip, port);
        break;
    }
    default:
        zevsnprintf(t.a, ITEM_TEXT_SIZE, "%2s[bad IP: %u]", "", (unsigned)ip->type);
    }
    w.piece(t.a);
}

// Prints a list and, by calling itself, its sub-lists. Returns -1 as soon as a piece cannot be
// written, which ends the outer levels too.
int print_r(const cfg_list *list, int excluded, int indent, int flags, const name_entry *codes, const char *lead,
            const char *opening, const char *separator, const char *closing, const char *exclmark,
            const char *rangesep, const char *anytext, const char *suffix)
{
    const char *mark = excluded ? nz(exclmark) : "";
    int mode = P.mode;
    if (!list || (list->options & LIST_ANY)) {
        const char *text = list ? nz(anytext) : "NULL";
        if (mode == LIST_OUT_LOG) {
            log_item(indent, mark, text);
            return 0;
        }
        return outstrings(mode, nz(lead), mark, text, (const char *)nullptr) < 0 ? -1 : 0;
    }
    // The members carry the exclusion themselves; only a stream marks the list too.
    if (mode == LIST_OUT_LOG)
        log_item(indent, mark, "{");
    else if (outstrings(mode, nz(lead), mode == LIST_OUT_STREAM ? mark : "", nz(opening), (const char *)nullptr) < 0)
        return -1;
    bool first = true;
    for (const cfg_list_member *m = list->head; m; m = m->next) {
        // The separator travels as the lead of the next member, so none is left hanging after the
        // last one.
        const char *mlead = first ? "" : nz(separator);
        if (m->mflags & MEMBER_SUBLIST) {
            const cfg_list *sub = m->value.sub;
            // On request, a final sub-list that accepts anything is dropped, and the closing text
            // follows the member before it.
            if ((flags & LIST_PRINT_NO_ANY_TAIL) && !m->next && (sub->options & LIST_ANY))
                break;
            // Exclusion inside an exclusion cancels out: 1 ^ 1 gives 0, and the sub-list's members
            // are printed without the mark.
            int subexcl = excluded ^ ((m->mflags & MEMBER_EXCL) ? 1 : 0);
            // The suffix is withheld from sub-lists, since in log mode it is printed beside the
            // closing brace and belongs to the outermost list.
            if (print_r(sub, subexcl, indent + 2, flags, codes, mlead, opening, separator, closing, exclmark,
                        rangesep, anytext, "") < 0)
                return -1;
        } else if (outlistitem(mode, list, excluded, indent, flags, codes, mlead, separator, exclmark, rangesep,
                               m) < 0) {
            return -1;
        }
        first = false;
    }
    if (mode == LIST_OUT_LOG) {
        logmsg(0, "TEST-990-N ---- %*s%s%s", indent, "", "}", nz(suffix));
        return 0;
    }
    return outstrings(mode, nz(closing), (const char *)nullptr) < 0 ? -1 : 0;
}

} // namespace

// The arguments must end with a null cast to const char *, because they are read back as that
// type. Returns the number of characters of this call, or -1 when the buffer is full; a mode that
// is neither stream nor buffer just counts.
int outstrings(int mode, const char *text, ...)
{
    if (mode == LIST_OUT_LOG || mode < 0 || mode > LIST_OUT_COUNT)
        ZEV_INVALID("output mode", mode);
    va_list ap;
    va_start(ap, text);
    int written = 0;
    for (const char *s = text; s; s = va_arg(ap, const char *)) {
        int len = (int)strlen(s);
        if (mode == LIST_OUT_STREAM) {
            fputs(s, P.stream);
        } else if (mode == LIST_OUT_BUFFER) {
            // One byte stays reserved for the null. With size 8 and pos 5, a text of 2 fits (7 <
            // 8) and one of 3 does not. Texts already copied remain, properly terminated.
            if (P.pos + len >= P.size) {
                va_end(ap);
                return -1;
            }
            // Copies the null as well, but pos does not move past it, so the next text overwrites
            // it.
            memcpy(P.buffer + P.pos, s, len + 1);
            P.pos += len;
        }
        written += len;
        P.total += len;
    }
    va_end(ap);
    return written;
}

int outlistitem(int mode, const cfg_list *list, int excluded, int indent, int flags, const name_entry *codes,
                const char *lead, const char *separator, const char *exclmark, const char *rangesep,
                const cfg_list_member *member)
{
    ZEV_CHECK_NULL(list);
    ZEV_CHECK_NULL(member);
    if (mode < 0 || mode > LIST_OUT_COUNT)
        ZEV_UNREACHABLE();
    // The member's own exclusion and that of the surrounding list cancel each other when both are
    // set.
    bool excl = ((member->mflags & MEMBER_EXCL) ? 1 : 0) ^ (excluded ? 1 : 0);
    item_writer w{mode, indent, excl ? nz(exclmark) : "", nz(lead), nz(separator)};
    // Static to keep 2 KB off the stack; the next call overwrites it, so no pointer into it may be
    // kept.
    static item_text t;
    const cfg_value &v = member->value;
    if (is_integer_type(list->type)) {
        bool wide = list->type == TYPE_UINT64;
        uint64_t lo = wide ? v.q.lo : v.n.lo, hi = wide ? v.q.hi : v.n.hi;
        number_text(t.a, list, lo, codes);
        if (!(member->mflags & MEMBER_RANGE)) {
            w.piece(t.a);
        } else if (mode == LIST_OUT_LOG) {
            // A log line takes both bounds separately and supplies its own " - ", so rangesep is
            // not used.
            number_text(t.b, list, hi, codes);
            w.piece(t.a, t.b, true);
        } else if (rangesep) {
            char hi_text[ITEM_TEXT_SIZE];
            number_text(hi_text, list, hi, codes);
            zevsnprintf(t.b, ITEM_TEXT_SIZE, "%s%s", rangesep, hi_text);
            w.piece(t.a, t.b);
        } else {
            w.piece(t.a);
        }
        return w.full ? -1 : w.count;
    }
    switch (list->type) {
    case TYPE_NAME:
        w.piece(v.sect ? nz(cfg_section_name(v.sect)) : "<NULL>");
        break;
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_SOCK:
        ip_item(w, member, flags, rangesep, t);
        break;
    case TYPE_STR:
        zevsnprintf(t.a, ITEM_TEXT_SIZE, (flags & LIST_PRINT_BRACKETS) ? "%[\"]s" : "%s", v.str);
        w.piece(t.a);
        break;
    case TYPE_RE:
        zevsnprintf(t.a, ITEM_TEXT_SIZE, "%[]r", &v.re);
        w.piece(t.a);
        break;
    default:
        ZEV_INVALID("list type", list->type);
    }
    return w.full ? -1 : w.count;
}

// Returns the characters written, including prefix and suffix, or 0 when the output did not fit.
// Log mode returns 1 without counting.
int printlist(int mode, void *out, int size, const cfg_list *list, int excluded, int indent, int flags,
              const name_entry *codes, const char *prefix, const char *suffix, const char *opening,
              const char *separator, const char *closing, const char *exclmark, const char *rangesep,
              const char *anytext)
{
    if (mode == LIST_OUT_STREAM)
        ZEV_CHECK_NULL(out);
    if (mode == LIST_OUT_BUFFER)
        ZEV_CHECK_NULL(out);
    // Has to come before the prefix, as it selects the destination and resets the total.
    start(mode, out, size);
    bool ok = true;
    // Log mode is kept away from outstrings(), which rejects it; print_r puts the suffix on its
    // last line instead.
    if (mode != LIST_OUT_LOG && prefix)
        ok = outstrings(mode, prefix, (const char *)nullptr) >= 0;
    ok = ok && print_r(list, excluded, indent, flags, codes, "", opening, separator, closing, exclmark, rangesep,
                       anytext, suffix) >= 0;
    if (ok && mode != LIST_OUT_LOG && suffix)
        ok = outstrings(mode, suffix, (const char *)nullptr) >= 0;
    if (mode == LIST_OUT_LOG)
        return 1;
    return ok ? P.total : 0;
}

int sprintlistitem(char *buffer, int size, const cfg_list *list, int flags, const cfg_list_member *member)
{
    ZEV_CHECK_NULL(buffer);
    start(LIST_OUT_BUFFER, buffer, size);
    if (!member)
        return 0;
    // The exclusion mark is empty, so an excluded member looks like an included one; ranges are
    // written with "-". A member that does not fit is reported as 0.
    int n = outlistitem(LIST_OUT_BUFFER, list, 0, 0, flags, nullptr, "", " ", "", "-", member);
    return n < 0 ? 0 : n;
}

// Prints the table's names whose codes are in the list, in table order. The format must take
// exactly one string. A null list prints nothing, because intinlist() then answers 1.
void listenumprint(FILE *stream, const char *format, const cfg_list *list, const name_entry *table)
{
    ZEV_CHECK_NULL(stream);
    ZEV_CHECK_NULL(format);
    // The table ends at the first entry with a null name; a null table is treated as empty.
    for (const name_entry *e = table; e && e->name; ++e) {
        if (intinlist(list, (uint32_t)e->code) != 0)
            continue;
        char text[ITEM_TEXT_SIZE];
        zevsnprintf(text, sizeof text, format, e->name);
        fputs(text, stream);
    }
}
