/*
 * Reads SMTP mailbox text into an smtp_address and prints it back. smtp_parse_path drives the
 * work: it clears the record, skips a source route, collects the local part through the quoted or
 * dotted parser and hands over to smtp_parse_domain. The parsers return the position after what
 * they took, or null with a flag set in aflags. They share the record: text holds the unescaped
 * parts, path the canonical form, and the domain parser relies on lpl and path being filled
 * already. Decisions about characters come from one table of classes.
 */
#include "runtime/mailaddr.h"

#include <cstring>

#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

namespace {

struct class_table {
    unsigned char cls[256];
    class_table()
    {
        // The order of the tests matters. Zero goes first because strchr below would also find the
        // string's own terminator, and line breaks and blanks go before the range below 32, which
        // would take them as controls.
        for (int c = 0; c < 256; ++c) {
            int k;
            if (c == 0)
                k = SMTP_CH_END;
            else if (c == '\n' || c == '\r')
                k = SMTP_CH_EOL;
            else if (c == '\t' || c == ' ')
                k = SMTP_CH_BLANK;
            else if (c < 32 || c == 127)
                k = SMTP_CH_CONTROL;
            else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                k = SMTP_CH_LETTER;
            else if (c >= '0' && c <= '9')
                k = SMTP_CH_DIGIT;
            else if (c == '-' || c == '_')
                k = SMTP_CH_DASH;
            else if (c == '.')
                k = SMTP_CH_DOT;
            else if (c == '"')
                k = SMTP_CH_QUOTE;
            else if (c == '\\')
                k = SMTP_CH_BACKSLASH;
            else if (c == '(' || c == ')')
                k = SMTP_CH_PAREN;
            else if (strchr(",:;<>@[]", c))
                k = SMTP_CH_SPECIAL;
            else if (c < 128)
                k = SMTP_CH_ATEXT;
            else
                k = SMTP_CH_8BIT;
            cls[c] = static_cast<unsigned char>(k);
        }
    }
};
const class_table classes;

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
int cls(const char *s) { return classes.cls[static_cast<unsigned char>(*s)]; }

// Returns null so that a parser can record the flag and give up in one statement.
const char *fail(smtp_address *a, unsigned flag)
{
    a->aflags |= flag;
    return nullptr;
}

const char *invalid_char(smtp_address *a, const char *func, const char *at)
{
    logmsg(0, "SMTB-930-D %s(): Invalid char at %[']s", func, at);
    return fail(a, SMTP_A_INVALID);
}

// Appends one character of the local part or domain to the text buffer.
bool put(smtp_address *a, int &len, char c)
{
    // text has SMTP_ADDR_TEXT + 1 bytes, so the last character lands at index 998 and its zero at
    // 999. len is the caller's counter: lpl for the local part, a local variable for the domain.
    if (len >= SMTP_ADDR_TEXT) {
        a->aflags |= SMTP_A_TOO_LONG;
        return false;
    }
    a->text[len++] = c;
    a->text[len] = 0;
    return true;
}

// Tells whether an escaped character must stay quoted in the canonical path. An escaped letter or
// dot just loses its backslash, while an escaped blank or @ makes smtp_parse_escape set
// SMTP_A_QUOTING.
bool needs_quoting_escaped(int c)
{
    int k = classes.cls[static_cast<unsigned char>(c)];
    return k == SMTP_CH_CONTROL || k == SMTP_CH_BLANK || k == SMTP_CH_QUOTE || k == SMTP_CH_PAREN ||
           k == SMTP_CH_SPECIAL || k == SMTP_CH_BACKSLASH;
}

const char *parse_source_route(smtp_address *a, const char *s)
{
    while (*s == '@') {
        smtp_address relay{};
        s = smtp_parse_domain(&relay, s + 1);
        if (!s)
            return fail(a, relay.aflags & (SMTP_A_INVALID | SMTP_A_TOO_LONG));
        if (*s == ',' && s[1] == '@') {
            ++s;
            continue;
        }
        if (*s == ':')
            return s + 1;
        break;
    }
    return invalid_char(a, "smtp_parse_source_route", s);
}

} // namespace

int smtp_char_class(int c) { return classes.cls[static_cast<unsigned char>(c)]; }

const char *smtp_parse_escape(smtp_address *a, const char *text)
{
    const char *c = text + 1;
    if (!*c) {
        logmsg(0, "SMTB-930-D %s(): Unexpected end of address", __func__);
        return fail(a, SMTP_A_INVALID);
    }
    if (cls(c) == SMTP_CH_8BIT)
        return invalid_char(a, __func__, c);
    if (needs_quoting_escaped(*c))
        a->aflags |= SMTP_A_QUOTING;
    if (!put(a, a->lpl, *c))
        return nullptr;
    return c + 1;
}

// Starts at the opening quote and stores the content without quotes. SMTP_A_QUOTING follows from
// the content, not from the quotes: "ann" becomes plain ann, while "a b" gets the flag and is
// quoted again in path.
const char *smtp_parse_quoted_string(smtp_address *a, const char *text)
{
    const char *s = text + 1;
    while (*s != '"') {
        switch (cls(s)) {
        case SMTP_CH_END:
            logmsg(0, "SMTB-930-D %s(): Unexpected end of address", __func__);
            return fail(a, SMTP_A_INVALID);
        case SMTP_CH_BACKSLASH:
            if (!(s = smtp_parse_escape(a, s)))
                return nullptr;
            continue;
        case SMTP_CH_EOL:
        case SMTP_CH_8BIT:
            return invalid_char(a, __func__, s);
        case SMTP_CH_CONTROL:
        case SMTP_CH_BLANK:
        case SMTP_CH_PAREN:
        case SMTP_CH_SPECIAL:
            a->aflags |= SMTP_A_QUOTING;
            break;
        default:
            break;
        }
        if (!put(a, a->lpl, *s++))
            return nullptr;
    }
    return s + 1;
}

// Stops without error at the first character it cannot take, even when it took nothing;
// smtp_parse_path then tests lpl for an empty local part.
const char *smtp_parse_dotted_string(smtp_address *a, const char *text)
{
    const char *s = text;
    for (;;) {
        switch (cls(s)) {
        case SMTP_CH_LETTER:
        case SMTP_CH_DIGIT:
        case SMTP_CH_DASH:
        case SMTP_CH_DOT:
        case SMTP_CH_ATEXT:
            if (!put(a, a->lpl, *s++))
                return nullptr;
            break;
        case SMTP_CH_BACKSLASH:
            if (!(s = smtp_parse_escape(a, s)))
                return nullptr;
            break;
        case SMTP_CH_8BIT:
            return invalid_char(a, __func__, s);
        default:
            return s;
        }
    }
}

const char *smtp_parse_domain(smtp_address *a, const char *text)
{
    const char *s = text;
    int start = a->lpl + 1;     // the domain text follows the local part and its zero
    // A separate counter, so that lpl keeps the local part's length while the domain is appended.
    int len = start;
    if (*s == '#')
        return invalid_char(a, __func__, s);
    if (!*s) {
        logmsg(0, "SMTB-930-D %s(): Unexpected end of address", __func__);
        return fail(a, SMTP_A_INVALID);
    }
    if (*s == '[') {
        const char *close = strchr(s, ']');
        if (!close) {
            logmsg(0, "SMTB-930-D %s(): Address literal not closed (%[']s)", __func__, text);
            return fail(a, SMTP_A_INVALID);
        }
        char inner[64];
        size_t n = static_cast<size_t>(close - s - 1);
        bool ok = n < sizeof inner;
        if (ok) {
            memcpy(inner, s + 1, n);
            inner[n] = 0;
            memset(&a->domain, 0, sizeof a->domain);
            uint32_t v4;
            // The strspn test limits this branch to digits and dots, so an address in another
            // notation does not count as IPv4.
            if (zev_inet_aton(inner, &v4) == 1 && strspn(inner, "0123456789.") == n) {
                a->domain.type = IP_V4;
                a->domain.v4.addr = v4;
                a->domain.v4.mask = 0xffffffffu;
            } else if (zev_inet_pton(ZEV_AF_INET6, inner, a->domain.addr6) == 1) {
                a->domain.type = IP_V6;
                a->domain.prefix = 128;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            logmsg(0, "SMTB-930-D %s(): Address literal invalid (%[']s)", __func__, text);
            return fail(a, SMTP_A_INVALID);
        }
        a->aflags |= SMTP_A_LITERAL;
        s = close + 1;
    } else {
        // Each label must start with a letter or digit, so a..b and a trailing dot are refused:
        // after a dot the loop wants a new label.
        for (;;) {
            if (cls(s) != SMTP_CH_LETTER && cls(s) != SMTP_CH_DIGIT)
                return invalid_char(a, "smtp_parse_subdomain", s);
            while (cls(s) == SMTP_CH_LETTER || cls(s) == SMTP_CH_DIGIT || cls(s) == SMTP_CH_DASH)
                if (!put(a, len, *s++))
                    return nullptr;
            if (*s != '.')
                break;
            if (!put(a, len, *s++))
                return nullptr;
        }
        memset(&a->domain, 0, sizeof a->domain);
        a->domain.type = IP_DOMAIN;
        // The name points into this record's own text, so it lasts as long as the record, and a
        // plain copy of the struct would still point into the original.
        a->domain.name = a->text + start;
    }
    // path already holds the local part and @ (nothing for a relay), and the domain is printed
    // after them. With 65 characters there, a domain of 191 makes 256 and passes; one of 192 is
    // too long for the path.
    int apl = static_cast<int>(strlen(a->path));
    int dpl = zevsnprintf(a->path + apl, static_cast<int>(sizeof a->path) - apl, "%[n]i", &a->domain);
    logmsg(0, "SMTB-930-T %s(): Domain part: <%[]s>, dpl=%d, apl=%d", __func__, a->path + apl, dpl, apl);
    if (dpl > SMTP_DOMAIN_MAX) {
        logmsg(0, "SMTB-930-D %s(): Domain part too long %d > %d (%[n]i)", __func__, dpl, SMTP_DOMAIN_MAX, &a->domain);
        return fail(a, SMTP_A_TOO_LONG);
    }
    if (apl + dpl > SMTP_PATH_MAX) {
        logmsg(0, "SMTB-930-D %s(): Address path too long %d > %d (%[.*]s%[n]i)", __func__, apl + dpl,
               SMTP_PATH_MAX, apl, a->path, &a->domain);
        return fail(a, SMTP_A_TOO_LONG);
    }
    return s;
}

const char *smtp_parse_path(smtp_address *a, const char *text)
{
    ZEV_CHECK_NULL(a);
    ZEV_CHECK_NULL(text);
    logmsg(0, "SMTB-901-T %s(): Path=%[']s", __func__, text);
    memset(a, 0, sizeof *a);
    const char *s = text;
    bool angle = *s == '<';
    if (angle) {
        ++s;
        // The path <> succeeds with a record of zeros, so a caller that needs a recipient must
        // test lpl as well as the result.
        if (*s == '>')
            return s + 1;
    }
    if (*s == '@' && !(s = parse_source_route(a, s)))
        return nullptr;
    const char *lp = s;
    s = *s == '"' ? smtp_parse_quoted_string(a, s) : smtp_parse_dotted_string(a, s);
    if (!s)
        return fail(a, SMTP_A_INVALID);
    if (a->lpl == 0) {
        logmsg(0, "SMTB-930-D %s(): Empty local part (%['.40]s)", __func__, lp);
        return fail(a, SMTP_A_INVALID);
    }
    if (a->aflags & SMTP_A_QUOTING) {
        char *p = a->path;
        *p++ = '"';
        for (int i = 0; i < a->lpl; ++i) {
            if (p - a->path > SMTP_QUOTED_MAX) {
                logmsg(0, "SMTB-930-D %s(): Address path too long %s > %d (%s)", __func__, "quoted", SMTP_QUOTED_MAX,
                       a->text);
                return fail(a, SMTP_A_TOO_LONG);
            }
            if (a->text[i] == '"' || a->text[i] == '\\')
                *p++ = '\\';
            *p++ = a->text[i];
        }
        *p++ = '"';
        *p = 0;
    } else {
        if (a->lpl > SMTP_PATH_MAX) {
            logmsg(0, "SMTB-930-D %s(): Address path too long %d > %d (%s)", __func__, a->lpl, SMTP_PATH_MAX, a->text);
            return fail(a, SMTP_A_TOO_LONG);
        }
        memcpy(a->path, a->text, static_cast<size_t>(a->lpl) + 1);
    }
    logmsg(0, "SMTB-930-T %s(): Local part: <%[]s>, lpl=%d", __func__, a->path, a->lpl);
    if (*s == '@') {
        // The @ has to be in path before the call, since smtp_parse_domain appends at the end of
        // path and counts what is there.
        strcat(a->path, "@");
        if (!(s = smtp_parse_domain(a, s + 1)))
            return nullptr;
    } else {
        // A missing domain is a flag, not a failure, and the caller decides; parse_cfg_address
        // refuses it.
        a->aflags |= SMTP_A_NO_DOMAIN;
        logmsg(0, "SMTB-930-D %s(): No domain part (%[']s)", __func__, text);
        int len = static_cast<int>(strlen(a->path));
        if (len > SMTP_PATH_MAX) {
            logmsg(0, "SMTB-930-D %s(): Address path too long %d > %d", __func__, len, SMTP_PATH_MAX);
            return fail(a, SMTP_A_TOO_LONG);
        }
    }
    if (angle) {
        if (*s != '>')
            return invalid_char(a, __func__, s);
        ++s;
    }
    return s;
}

int print_real_domain(const smtp_address *a, char *buffer, int size)
{
    ZEV_CHECK_NULL_NAMED(size, "size");
    switch (a->domain.type) {
    case IP_NONE:
        buffer[0] = 0;
        return 0;
    case IP_DOMAIN:
    case IP_V4:
    case IP_V6:
        return zevsnprintf(buffer, size, "%[n]i", &a->domain) >= size ? -1 : 0;
    default:
        ZEV_INVALID("IP type", a->domain.type);
    }
}

int print_real_path(smtp_address *a, char *buffer, int size)
{
    ZEV_CHECK_NULL_NAMED(size, "size");
    int n = static_cast<int>(strlen(a->text));
    bool domain = a->domain.type != IP_NONE;
    // With size 10, nine characters fit with their zero when there is no domain, but not when an @
    // must follow.
    if (n + (domain ? 1 : 0) >= size) {
        a->aflags |= SMTP_A_TOO_LONG;
        return -1;
    }
    memcpy(buffer, a->text, static_cast<size_t>(n) + 1);
    if (domain) {
        buffer[n++] = '@';
        if (print_real_domain(a, buffer + n, size - n) != 0) {
            a->aflags |= SMTP_A_TOO_LONG;
            return -1;
        }
    }
    return 0;
}
