/*
 * Reads and prints structured mail headers: main values with parameters, Received lines and
 * address lists. parse_mime_hdr reads the main value and hands key_val_set_parse the scanners for
 * names, values and semicolons; print_mime_hdr later prints the result from h->parsed. Address
 * lists go through list_until and parse_address, which call each other for groups. The scanners
 * move a position pointer past what they read, and findings that do not stop them gather as status
 * bits in the key_val_set. Parsed strings live in the pool.
 */
#include "runtime/mailhdr.h"

#include <cstring>
#include <strings.h>

#include "runtime/docheader.h"
#include "runtime/iputil.h"
#include "runtime/log.h"
#include "runtime/mailaddr.h"
#include "runtime/pool.h"
#include "runtime/uri.h"
#include "runtime/util.h"

// Findings of a lenient set are written at level D.
#define SMTB_FINDING(set, num, level, text, ...)                                                       \
    logmsg(0, ((set)->options & KV_LENIENT) ? "SMTB-" num "-D %s(): " text : "SMTB-" num "-" level " %s(): " text, \
           __func__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

const key_val_key MIME_PARAMS[] = {
    {"boundary", MIME_BOUNDARY, 0, smtp_get_arg_val, nullptr},
    {"charset", MIME_CHARSET, 0, smtp_get_arg_val, nullptr},
    {"filename", MIME_FILENAME, 0, smtp_get_arg_val, nullptr},
};

bool token_char(char c)
{
    int k = smtp_char_class(c);
    // Zero is excluded first because strchr would find it as the terminator. The characters / and
    // = are not in the list, so token_end stops at them in text/html and charset=utf-8.
    return k == SMTP_CH_LETTER || k == SMTP_CH_DIGIT || (c && strchr("!#$%&'*+-.^_`{|}~", c));
}

// True the first time a bit is seen. The bits also reach herrors through parse_mime_hdr, so a call
// records the finding as well as silencing repeats.
bool once(key_val_set *set, unsigned bit)
{
    bool first = !(set->status & bit);
    set->status |= bit;
    return first;
}

// An eight-bit byte inside a comment or quoted string: fatal unless the set tolerates them.
bool eight_bit(key_val_set *set, const char *s, bool escaped)
{
    unsigned char c = static_cast<unsigned char>(*s);
    // A set that does not accept eight-bit bytes stops here even when lenient; lenience changes
    // just the message level.
    if (!set->eight_bit) {
        SMTB_FINDING(set, "750", "E", "Illegal header char (%[']c=0x%02X)", c, c);
        return false;
    }
    if (once(set, SMTB_ILLEGAL_CHAR))
        SMTB_FINDING(set, "762", "W", "Illegal char (%[']c=0x%02X) in header", c, c);
    if (escaped && once(set, SMTB_OBSOLETE_QUOTING))
        SMTB_FINDING(set, "751", "W", "Obsolete quoting %[']s", s - 1);
    return true;
}

const char *token_end(const char *s)
{
    while (token_char(*s))
        ++s;
    return s;
}

} // namespace

const key_val_key *mime_param_lookup(const char *name, int length)
{
    // The known names have 7 or 8 characters, so a new entry in MIME_PARAMS of another length
    // needs this range widened too.
    if (length < 7 || length > 8)
        return nullptr;
    for (const key_val_key &k : MIME_PARAMS)
        if (tokencmp(k.name, name, length) == 0)
            return &k;
    return nullptr;
}

// Skips blanks, line breaks and comments. On -1 the caller's position keeps its old value.
int smtp_skip_cfws(key_val_set *set, const char **pos)
{
    const char *s = *pos;
    logmsg(0, "SMTB-951-T %s(): Skipping CFWS in %[']s", __func__, s);
    for (;;) {
        if (*s == ' ' || *s == '\t' || *s == '\n') {
            ++s;
        } else if (*s == '\r') {
            if (s[1] == '\r' && once(set, SMTB_DUP_CR))
                SMTB_FINDING(set, "754", "W", "Duplicite CR");
            ++s;
        } else if (*s == '(') {
            const char *open = s;
            int depth = 0;
            // Comments nest, so depth counts the brackets: in (a(b)c) x it runs 1, 2, 1, 0 and the
            // scan goes on at the blank before x. The test stands at the bottom because depth is
            // still 0 at the first bracket.
            do {
                if (!*s) {
                    SMTB_FINDING(set, "752", "E", "Comment not closed: %[']s", open);
                    return -1;
                }
                if (*s == '\\') {
                    // An escaped character is skipped together with its backslash, so \) does not
                    // close the comment. Refusing a zero here keeps the step of two from passing
                    // the end of the text.
                    if (!s[1] || s[1] == '\r' || s[1] == '\n') {
                        SMTB_FINDING(set, "751", "E", "Obsolete quoting %[']s", s);
                        return -1;
                    }
                    if (static_cast<unsigned char>(s[1]) > 127 && !eight_bit(set, s + 1, true))
                        return -1;
                    s += 2;
                    continue;
                }
                if (static_cast<unsigned char>(*s) > 127 && !eight_bit(set, s, false))
                    return -1;
                if (*s == '(')
                    ++depth;
                else if (*s == ')')
                    --depth;
                ++s;
            } while (depth > 0);
        } else {
            break;
        }
    }
    logmsg(0, "SMTB-952-T %s(): Returning position %[']s", __func__, s);
    *pos = s;
    return 0;
}

// Returns 0 when more text follows, 1 at the end and -1 on a bad comment. A trailing semicolon, as
// in a=b;, counts as the end.
int smtp_skip_semicolon(key_val_set *set, const char **pos)
{
    if (smtp_skip_cfws(set, pos) != 0)
        return -1;
    if (!**pos)
        return 1;
    if (**pos == ';') {
        ++*pos;
        if (smtp_skip_cfws(set, pos) != 0)
            return -1;
        return **pos ? 0 : 1;
    }
    // A missing semicolon is noted but tolerated: in a=b c=d the position is left at c.
    if (once(set, SMTB_NO_SEMICOLON))
        SMTB_FINDING(set, "760", "W", "Missing semicolon");
    return 0;
}

int smtp_get_arg_name(key_val_set *set, key_val *kv, const char **pos)
{
    const char *s = *pos, *e = token_end(s);
    if (e == s)
        return -1;
    char *name = pool_strdup2(set->p, s, e);
    size_t n = strlen(name);
    // RFC 2231 names: a last * marks an encoded value, * with a number a continuation. Thus
    // filename*1* becomes filename with KV_EXTENDED and cont 2; adding one keeps section 0 apart
    // from a cont of 0.
    if (name[n - 1] == '*') {
        name[--n] = 0;
        kv->kflags |= KV_EXTENDED;
        set->status |= SMTB_RFC2231;
    }
    char *star = strrchr(name, '*');
    // The limit of three digits keeps atoi in range. Numbers from 255 on are left in the name as
    // ordinary text.
    if (star && star[1] && strspn(star + 1, "0123456789") == strlen(star + 1) && strlen(star + 1) <= 3 &&
        atoi(star + 1) < 255) {
        kv->cont = atoi(star + 1) + 1;
        *star = 0;
        set->status |= SMTB_RFC2231;
    }
    kv->name = name;
    logmsg(0, "SMTB-763-D %s(): Found parameter name %[']s, EXT=%d, CONT=%d", __func__, name,
           (kv->kflags & KV_EXTENDED) ? 1 : 0, kv->cont);
    *pos = e;
    return smtp_skip_cfws(set, pos);
}

int smtp_get_arg_val(key_val_set *set, key_val *kv, const char **pos)
{
    if (smtp_skip_cfws(set, pos) != 0)
        return -1;
    const char *s = *pos;
    if (*s == '"') {
        enum { MAX = 1002 };
        char value[MAX + 1];
        int n = 0;
        const char *open = s++;
        for (; *s != '"'; ++s) {
            if (!*s) {
                logmsg(0, "SMTB-753-E %s(): %[']s value - quoted string not closed %[']s", __func__, kv->name, open);
                return -1;
            }
            bool escaped = false;
            if (*s == '\\') {
                if (!s[1] || s[1] == '\r' || s[1] == '\n') {
                    SMTB_FINDING(set, "751", "E", "Obsolete quoting %[']s", s);
                    return -1;
                }
                ++s;
                escaped = true;
            }
            if (static_cast<unsigned char>(*s) > 127 && !eight_bit(set, s, escaped))
                return -1;
            // Tested before storing, so 1002 characters fit and the zero has its own byte.
            if (n == MAX) {
                SMTB_FINDING(set, "350", "E", "%[']s value - too long: %['+*.100]S", kv->name,
                             static_cast<int>(strlen(open)), open);
                return -1;
            }
            value[n++] = *s;
        }
        value[n] = 0;
        kv->value = pool_strdup(set->p, value);
        // The copy has lost its quotes and escapes; this flag makes smtp_put_arg write them again.
        kv->kflags |= KV_QUOTE;
        s++;
    } else {
        const char *e = token_end(s);
        // An unquoted a/b stops being a token at the slash. It is still taken whole, up to a
        // blank, line break or semicolon, and marked KV_QUOTE, so it is printed as "a/b".
        if (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n' && *e != ';') {
            if (once(set, SMTB_QUOTING_NEEDED))
                SMTB_FINDING(set, "761", "W", "Quoting needed for char %[']c", *e);
            kv->kflags |= KV_QUOTE;
            while (*e && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n' && *e != ';')
                ++e;
        }
        kv->value = pool_strdup2(set->p, s, e);
        s = e;
    }
    if (kv->kflags & KV_EXTENDED)
        uri_percent_decode(kv->value);
    logmsg(0, "SMTB-951-T %s(): Read %[']s value %[']s", __func__, kv->name, kv->value);
    *pos = s;
    return 0;
}

// Returns the number of characters stored, not the number needed: output past room - 1 is dropped
// silently.
int smtp_put_arg(char *buffer, int room, const key_val *kv)
{
    logmsg(0, "SMTB-970-T %s(): Printing argument %s=%[\"]s", __func__, kv->name, kv->value);
    int n = 0;
    auto put = [&](char c) {
        if (n < room - 1)
            buffer[n++] = c;
    };
    for (const char *c = kv->name; *c; ++c)
        put(*c);
    put('=');
    const char *v = kv->value ? kv->value : "";
    if (kv->kflags & KV_QUOTE) {
        put('"');
        for (const char *c = v; *c; ++c) {
            if (*c == '"' || *c == '\\')
                put('\\');
            // A line feed without a carriage return before it gets one, while an existing pair is
            // kept. Testing c == v first avoids reading before the value.
            if (*c == '\n' && (c == v || c[-1] != '\r'))
                put('\r');
            put(*c);
        }
        put('"');
    } else {
        for (const char *c = v; *c; ++c)
            put(*c);
    }
    if (room > 0)
        buffer[n] = 0;
    return n;
}

// Returns 0 with h->parsed set, or -1 with it unchanged. Findings can be left in herrors even on
// 0, so a strict caller tests both, as parse_content_type does.
int parse_mime_hdr(doc_hdr_set *set, doc_hdr *h)
{
    mime_hdr_value *mv = static_cast<mime_hdr_value *>(pool_calloc(set->p, sizeof(mime_hdr_value)));
    if (!mv)
        return -1;
    key_val_set &ps = mv->params;
    ps.p = set->p;
    ps.hash = mime_param_lookup;
    ps.reader = smtp_get_arg_val;
    ps.options = KV_ACCEPT_UNKNOWN | ((set->options & DOC_HDR_LENIENT) ? unsigned(KV_LENIENT) : 0u);
    ps.eight_bit = set->options2 & DOC_HDR_8BIT;
    int code = h->kind ? h->kind->code : 0;
    // The name c is SIP's compact form of Content-Type. That header needs two tokens around a
    // slash, as in text/html; a version needs digits around a dot, as in 1.0; other headers have
    // one token, as in attachment.
    bool content_type = code == DOC_HDR_CONTENT_TYPE || strcasecmp(h->name, "c") == 0;
    bool version = code == 24;
    const char *s = h->value;
    unsigned status = 0;
    int rc = -1;
    // Runs once; a break from a failed step leads to the shared end, where the findings are
    // collected.
    do {
        if (smtp_skip_cfws(&ps, &s) != 0)
            break;
        const char *b = s, *e = version ? s + strspn(s, "0123456789") : token_end(s);
        if (e == b) {
            SMTB_FINDING(&ps, "781", "E", "No %s present (%s: %[']s)", version ? "version" : "type", h->name, h->value);
            break;
        }
        mv->main = pool_strdup2(set->p, b, e);
        s = e;
        if (content_type || version) {
            char want = version ? '.' : '/';
            if (smtp_skip_cfws(&ps, &s) != 0)
                break;
            if (*s != want) {
                SMTB_FINDING(&ps, "780", "E", "%[']c expected (%s: %[']s)", want, h->name, h->value);
                break;
            }
            ++s;
            if (smtp_skip_cfws(&ps, &s) != 0)
                break;
            b = s;
            e = version ? s + strspn(s, "0123456789") : token_end(s);
            if (e == b) {
                SMTB_FINDING(&ps, "781", "E", "No %s present (%s: %[']s)", version ? "subversion" : "subtype", h->name,
                             h->value);
                break;
            }
            mv->second = pool_strdup2(set->p, b, e);
            s = e;
        }
        logmsg(0, "SMTB-980-T %s(): Found %[]s value %s", __func__, h->name, mv->main);
        // Saved before the parameters are read and or-ed afterwards, so findings on the main value
        // are kept even if key_val_set_parse starts the status afresh.
        status = ps.status;
        int r = key_val_set_parse(&ps, smtp_get_arg_name, smtp_skip_semicolon, &s);
        status |= ps.status;
        if (r == 0)
            rc = 0;
    } while (false);
    status |= ps.status;
    // RFC 2231 names are legal, so their bit is not passed on as an error.
    h->herrors |= status & ~SMTB_RFC2231;
    if (rc != 0) {
        check_non_mime_hdr(set, h);
        return -1;
    }
    h->parsed = mv;
    return 0;
}

void check_non_mime_hdr(doc_hdr_set *set, doc_hdr *h)
{
    // The scan ends at the first byte above 127, so it gives at most one message per call. A null
    // set counts as not lenient.
    for (const char *s = h->value; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c > 127) {
            h->herrors |= DOC_HDR_ILLEGAL_CHAR;
            if (set && (set->options & DOC_HDR_LENIENT))
                logmsg(0, "SMTB-750-D %s(): Illegal header char (%[']c=0x%02X)", __func__, c, c);
            else
                logmsg(0, "SMTB-750-W %s(): Illegal header char (%[']c=0x%02X)", __func__, c, c);
            return;
        }
    }
}

namespace {

[[noreturn]] void buffer_too_small(const char *func, const char *name)
{
    logmsg(0, "SMTB-081-X **PANIC** [%[]s:%d] %[]s(): Buffer too small for %s header", __FILE_NAME__, __LINE__, func,
           name);
    abort();
}

} // namespace

int print_mime_hdr(pool *p, doc_hdr *h)
{
    const mime_hdr_value *mv = static_cast<const mime_hdr_value *>(h->parsed);
    // A header without a parsed value is left as it is, and that is no error.
    if (!mv)
        return 0;
    doc_hdr_buf buf;
    doc_hdr_buf_init(&buf, 78, h->name);
    if (mv->second)
        doc_hdr_app_nonfold(&buf, "%s%c%s", mv->main, (h->kind && h->kind->code == 24) ? '.' : '/', mv->second);
    else
        doc_hdr_app_nonfold(&buf, "%s", mv->main);
    key_val_each(&mv->params, [&](key_val *kv) {
        if (kv->kflags & KV_HIDDEN)
            return;
        char arg[DOC_HDR_BUF_SIZE];
        smtp_put_arg(arg, sizeof arg, kv);
        doc_hdr_app_strings(&buf, ";", nullptr);
        // The argument goes through %s because its value may contain percent signs, which must not
        // be read as a format.
        doc_hdr_app_nonfold(&buf, "%s", arg);
    });
    if (doc_hdr_buf_done(&buf, p, h) != 0)
        buffer_too_small(__func__, h->name);
    return 0;
}

int print_hdr_Received(pool *p, doc_hdr *h)
{
    const received_info *r = static_cast<const received_info *>(h->parsed);
    if (!r)
        return 0;
    doc_hdr_buf buf;
    doc_hdr_buf_init(&buf, 78, "Received");
    // The sender is printed in any case, as UNKNOWN when null or empty, while a clause in parts is
    // left out when null.
    doc_hdr_app_nonfold(&buf, "from %s", r->from && *r->from ? r->from : "UNKNOWN");
    if (r->peer)
        doc_hdr_app_nonfold(&buf, "(%s %[n]i)", r->peer_name ? r->peer_name : "unknown", r->peer);
    const char *parts[][2] = {{"by", r->by}, {"via", r->via}, {"with", r->with}, {"id", r->id}, {"for", r->for_}};
    for (const auto &part : parts)
        if (part[1])
            doc_hdr_app_nonfold(&buf, "%s %s", part[0], part[1]);
    if (r->date) {
        doc_hdr_app_strings(&buf, ";", nullptr);
        doc_hdr_app_nonfold(&buf, "%s", smtp_date(r->date));
    }
    if (doc_hdr_buf_done(&buf, p, h) != 0)
        buffer_too_small(__func__, "Received");
    return 0;
}

const char *smtp_date(const struct tm *tm)
{
    // One static buffer serves all calls, so the text must be used or copied before the next one.
    static char result[100];
    // %e pads a single digit with a blank, so the second format leaves out its own: Mon, 5 Jan and
    // Mon, 15 Jan both have one blank after the comma.
    size_t rc = strftime(result, sizeof result, tm->tm_mday > 9 ? "%a, %e %b %Y %T %z (%Z)" : "%a,%e %b %Y %T %z (%Z)",
                         tm);
    if (rc == sizeof result || rc == 0)
        ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "rc == sizeof(result)");
    return result;
}

namespace {

// Address lists tolerate eight-bit bytes in comments and report at level D.
key_val_set list_scanner()
{
    // The set serves smtp_skip_cfws, which needs neither a pool nor a lookup, so both stay null.
    key_val_set set{};
    set.options = KV_LENIENT;
    set.eight_bit = 1;
    return set;
}

int list_until(pool *p, const char **pos, char **out, int room, int *count, char stop);

} // namespace

// Reads one list item: a plain address, a name with <address>, or a group such as team: a@x, b@y;.
// The count goes up even when out is full, so it can exceed room.
int parse_address(pool *p, const char **pos, char **out, int room, int *count)
{
    key_val_set cfws = list_scanner();
    const char *s = *pos;
    if (smtp_skip_cfws(&cfws, &s) != 0)
        return -1;
    const char *start = s;
    int angle = 0;
    // A display name, or the local part of a plain address.
    for (;;) {
        logmsg(0, "SMTB-999-F %s(): Parsing status: angle=%d at %[']s", __func__, angle, s);
        if (*s == '"') {
            const char *q = s + 1;
            while (*q && *q != '"')
                q += (*q == '\\' && q[1]) ? 2 : 1;
            if (!*q)
                return -1;
            s = q + 1;
        } else if (smtp_char_class(*s) == SMTP_CH_LETTER || smtp_char_class(*s) == SMTP_CH_DIGIT ||
                   smtp_char_class(*s) == SMTP_CH_DASH || smtp_char_class(*s) == SMTP_CH_DOT ||
                   smtp_char_class(*s) == SMTP_CH_ATEXT || smtp_char_class(*s) == SMTP_CH_8BIT) {
            ++s;
            continue;
        } else {
            const char *w = s;
            if (smtp_skip_cfws(&cfws, &w) != 0)
                return -1;
            // No progress means the end of the text or a character that cannot be part of a name,
            // such as <, : or @.
            if (w == s)
                break;
            s = w;
            continue;
        }
    }
    if (*s == ':') {
        ++s;
        // Group members go into the same array and count. The end of the text may close a group in
        // place of the semicolon.
        if (list_until(p, &s, out, room, count, ';') != 0)
            return -1;
        if (*s == ';')
            ++s;
        *pos = s;
        return 0;
    }
    smtp_address a;
    const char *e;
    if (*s == '<') {
        angle = 1;
        logmsg(0, "SMTB-999-F %s(): Parsing status: angle=%d at %[']s", __func__, angle, s);
        e = smtp_parse_path(&a, s);
    } else {
        e = smtp_parse_path(&a, start);
    }
    // The path <> parses well but has an empty local part, so it is no recipient.
    if (!e || a.lpl == 0)
        return -1;
    char text[SMTP_ADDR_TEXT + 2];
    if (print_real_path(&a, text, sizeof text) != 0)
        return -1;
    if (*count < room)
        out[*count] = pool_strdup(p, text);
    ++*count;
    logmsg(0, "SMTB-999-D %s(): Recipient %[']s added", __func__, text);
    *pos = e;
    return 0;
}

namespace {

int list_until(pool *p, const char **pos, char **out, int room, int *count, char stop)
{
    key_val_set cfws = list_scanner();
    const char *s = *pos;
    for (;;) {
        if (smtp_skip_cfws(&cfws, &s) != 0)
            return -1;
        if (!*s || *s == stop)
            break;
        if (*s == ',') {
            ++s;
            continue;
        }
        const char *at = s;
        // After an item a comma, the stop character or the end must follow, so a@x b@y is refused.
        // Items taken before the error stay in out and count.
        if (parse_address(p, &s, out, room, count) != 0 || smtp_skip_cfws(&cfws, &s) != 0 ||
            (*s && *s != ',' && *s != stop)) {
            logmsg(0, "SMTB-900-W %s(): Invalid header format starting at %[']s", "parse_address_list", at);
            return -1;
        }
    }
    *pos = s;
    return 0;
}

} // namespace

int parse_address_list(pool *p, const char **pos, char **out, int room, int *count)
{
    // The result is what this call added, so several headers can be gathered in one array with a
    // running count.
    int before = *count;
    if (list_until(p, pos, out, room, count, 0) != 0)
        return -1;
    return *count - before;
}

char **smtp_parse_address_list(pool *p, doc_hdr *h)
{
    // h->parsed is untyped and holds a mime_hdr_value after parse_mime_hdr, so this must be called
    // for address headers only.
    if (h->parsed)
        return static_cast<char **>(h->parsed);
    // One address more than there are commas, plus the closing null: a@x, b@y has 1 comma and gets
    // 3 slots. Commas inside quotes just make the array larger.
    int room = 2;
    for (const char *c = h->value; *c; ++c)
        room += *c == ',';
    char **out = static_cast<char **>(pool_calloc(p, sizeof(char *) * static_cast<size_t>(room)));
    if (!out)
        return nullptr;
    int count = 0;
    const char *s = h->value;
    if (parse_address_list(p, &s, out, room - 1, &count) < 0)
        return nullptr;
    out[count < room - 1 ? count : room - 1] = nullptr;
    logmsg(0, "SMTB-900-D %s(): Found %d recipient(s) in %[']s mail header", __func__, count, h->name);
    h->parsed = out;
    return out;
}

int smtp_get_word(pool *p, char **field, const char **pos)
{
    const char *s = *pos, *e = s;
    // The dash is compared directly because SMTP_CH_DASH would also let _ through.
    while (smtp_char_class(*e) == SMTP_CH_LETTER || smtp_char_class(*e) == SMTP_CH_DIGIT || *e == '-')
        ++e;
    if (e == s)
        return -1;
    *field = pool_strdup2(p, s, e);
    *pos = e;
    return 0;
}
