/*
 * Splits a request target into its parts, prints it back from them, and codes or normalises
 * percent escapes. parse_uri() chooses one of four forms by the look of the source, lets
 * authority() and path_and_query() fill the parts from the pool, and sets URI_CHANGED. print_uri()
 * rebuilds the text only while that flag is set, so code that alters a part has to set it again. A
 * failed parse sets URI_INVALID, which makes print_uri() refuse the record. Passwords are masked
 * before a URI is logged.
 */
#include "runtime/uri.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <string>

#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

namespace {

struct scheme_entry {
    const char *name;
    int port;
};
// Indexed by the URI_FTP to URI_SIP constants, so both must keep the same order. Entry 0 has no
// name and port -1; authority() also uses it for URI_OTHER.
const scheme_entry SCHEMES[] = {
    {nullptr, -1}, {"ftp", 21}, {"gopher", 70}, {"http", 80}, {"https", 443}, {"icap", 1344}, {"sip", 5060},
};

const char HEX[] = "0123456789ABCDEF";

bool unreserved(int c)
{
    return isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Common exit for every syntax error in parse_uri(): it marks the record and gives the -1 that the
// caller returns. Parts filled before the error stay in the record.
int parse_error(uri *u)
{
    char masked[1024];
    logmsg(0, "URIP-720-E %s(): Parsing error in URI %[']s", "parse_uri",
           uri_mask_password(masked, sizeof masked, u->source));
    u->uflags |= URI_INVALID;
    return -1;
}

void path_and_query(pool *p, uri *u, const char *rest)
{
    if (!*rest) {
        u->path = pool_strdup(p, "/");
        u->query = pool_strdup(p, "");
        return;
    }
    const char *q = strchr(rest, '?');
    if (!q)
        q = rest + strlen(rest);
    u->path = pool_strdup2(p, rest, q);
    u->query = pool_strdup(p, q);
}

// The authority from a up to the end or "/"; the rest follows at *next.
bool authority(pool *p, uri *u, const char *a, const char **next)
{
    const char *slash = strchr(a, '/');
    const char *end = slash ? slash : a + strlen(a);
    if (*a != '[') {
        const char *at = static_cast<const char *>(memchr(a, '@', static_cast<size_t>(end - a)));
        if (at) {
            u->userinfo = pool_strdup2(p, a, at + 1);
            // A second copy is split at its first colon. For "joe:p%40w@host" the user is "joe"
            // and the password "p@w", while userinfo keeps "joe:p%40w@" undecoded, so that
            // printing gives back the original escapes.
            char *info = pool_strdup2(p, a, at);
            char *colon = strchr(info, ':');
            if (colon) {
                *colon = 0;
                u->password = pool_strdup(p, colon + 1);
                uri_percent_decode(u->password);
            }
            u->user = info;
            uri_percent_decode(u->user);
            a = at + 1;
        }
    }
    const char *h = a;
    if (*a == '[') {
        const char *close = static_cast<const char *>(memchr(a, ']', static_cast<size_t>(end - a)));
        if (!close)
            return false;
        // The address is converted without its brackets, but h still points at "[", so the host is
        // stored as "[::1]" and prints back correctly.
        char *inner = pool_strdup2(p, a + 1, close);
        host2ip(p, inner, &u->addr);
        // Brackets are accepted only around an IPv6 address; a name or an IPv4 address inside them
        // is a syntax error.
        if (u->addr.type != IP_V6)
            return false;
        a = close + 1;
    } else {
        // A colon here would mean a port without a host.
        if (*a == ':')
            return false;
        while (a < end && *a != ':')
            ++a;
        char *name = pool_strdup2(p, h, a);
        host2ip(p, name, &u->addr);
    }
    u->host = pool_strdup2(p, h, a);
    for (char *c = u->host; *c; ++c)
        *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    if (*a == ':') {
        ++a;
        long port = 0;
        if (!isdigit(static_cast<unsigned char>(*a)))
            return false;
        while (isdigit(static_cast<unsigned char>(*a))) {
            port = port * 10 + (*a++ - '0');
            // Checked after each digit, so a long row of digits ends the parse before the number
            // can overflow: 65536 is refused at its fifth digit.
            if (port > 65535)
                return false;
        }
        // The digits must reach the end of the authority; "host:80x" fails here.
        if (a != end)
            return false;
        u->port = static_cast<int>(port);
        u->uflags |= URI_PORT_GIVEN;
    } else if (a != end) {
        // Reached only behind a closing bracket, as in "[::1]x", because a plain name runs up to a
        // colon or the end.
        return false;
    } else if (u->scheme_index) {
        u->port = SCHEMES[u->scheme_index < URI_OTHER ? u->scheme_index : 0].port;
    }
    if (u->port >= 0)
        u->addr.port = htons(static_cast<uint16_t>(u->port));
    *next = end;
    return true;
}

} // namespace

int uri_scheme_lookup(const char *name, int length, int *port)
{
    int index = URI_OTHER;
    // The listed names have 3 to 6 characters, so other lengths need no search. The name may be a
    // piece of a longer text, since tokencmp() compares by length.
    if (length >= 3 && length <= 6)
        for (int i = URI_FTP; i < URI_OTHER; ++i)
            if (tokencmp(SCHEMES[i].name, name, length) == 0)
                index = i;
    if (port)
        *port = index < URI_OTHER ? SCHEMES[index].port : -1;
    return index;
}

// The tests run from special to general: "*", then a leading "/", then a text without any "/" such
// as "host:443", and whatever remains must start with a scheme and "://". Returns 0, or -1 after
// parse_error().
int parse_uri(pool *p, uri *u)
{
    ZEV_CHECK_NULL(u);
    ZEV_CHECK_NULL(u->source);
    // Only these two bits are reset; a URI_CHANGED left from earlier survives a failed parse.
    u->uflags &= ~(URI_INVALID | URI_PORT_GIVEN);
    memset(&u->addr, 0, sizeof u->addr);
    u->port = -1;
    u->scheme = u->userinfo = u->host = u->path = u->query = u->user = u->password = nullptr;
    u->scheme_index = 0;
    char *s = u->source;
    if (!*s)
        return parse_error(u);
    const char *next = nullptr;
    if (strcmp(s, "*") == 0) {
        u->form = URI_ASTERISK;
    } else if (*s == '/') {
        u->form = URI_ORIGIN;
        path_and_query(p, u, s);
    } else if (!strchr(s, '/')) {
        u->form = URI_AUTHORITY;
        if (!authority(p, u, s, &next))
            return parse_error(u);
    } else {
        u->form = URI_ABSOLUTE;
        char *e = s;
        if (!isalpha(static_cast<unsigned char>(*e)))
            return parse_error(u);
        while (isalnum(static_cast<unsigned char>(*e)) || *e == '+' || *e == '-' || *e == '.') {
            *e = static_cast<char>(tolower(static_cast<unsigned char>(*e)));
            ++e;
        }
        if (strncmp(e, "://", 3) != 0)
            return parse_error(u);
        u->scheme = pool_strdup2(p, s, e);
        u->scheme_index = uri_scheme_lookup(s, static_cast<int>(e - s), nullptr);
        if (!authority(p, u, e + 3, &next))
            return parse_error(u);
        path_and_query(p, u, next);
    }
    // The parts are new: the text is printed from them.
    u->uflags |= URI_CHANGED;
    return 0;
}

int print_uri(pool *p, uri *u)
{
    ZEV_CHECK_NULL(u);
    if (u->uflags & URI_INVALID) {
        logmsg(0, "URIP-730-E %s(): Invalid URI", __func__);
        return -1;
    }
    if (!(u->uflags & URI_CHANGED))
        return 0;
    u->uflags &= ~URI_CHANGED;
    std::string t;
    auto path = [&] {
        t += u->path && *u->path ? u->path : "/";
        if (u->query)
            t += u->query;
    };
    switch (u->form) {
    case URI_ASTERISK:
        t = "*";
        break;
    case URI_ABSOLUTE:
        // An absolute URI needs an index from 1 to 7; the 0 that parse_uri() starts with is not
        // valid here.
        if (u->scheme_index > URI_OTHER || u->scheme_index < URI_FTP)
            ZEV_INVALID("URI scheme number", u->scheme_index);
        t = u->scheme_index < URI_OTHER ? SCHEMES[u->scheme_index].name : u->scheme;
        t += "://";
        if (u->userinfo)
            t += u->userinfo;
        t += u->host;
        // The absolute form shows a port only if the source had one, even if it equals the
        // default. The authority form below shows any port other than -1.
        if (u->uflags & URI_PORT_GIVEN)
            t += ":" + std::to_string(u->port);
        path();
        break;
    case URI_ORIGIN:
        path();
        break;
    case URI_AUTHORITY:
        t = u->host;
        if (u->port != -1)
            t += ":" + std::to_string(u->port);
        break;
    default:
        ZEV_INVALID("URI form", u->form);
    }
    u->text = pool_strdup(p, t.c_str());
    return 0;
}

// Each byte outside letters, digits and "-._~" becomes three characters, so out needs up to three
// times the text's length plus one. "a b/c" becomes "a%20b%2Fc" with the result 9.
int uri_percent_encode(char *out, const char *text)
{
    char *o = out;
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; ++s) {
        if (unreserved(*s)) {
            *o++ = static_cast<char>(*s);
        } else {
            *o++ = '%';
            *o++ = HEX[*s >> 4];
            *o++ = HEX[*s & 15];
        }
    }
    *o = 0;
    return static_cast<int>(o - out);
}

// Decodes in place, as the output cannot grow past the input. Returns the new end, not the start,
// so a caller can still measure a text in which "%00" produced a zero byte.
char *uri_percent_decode(char *text)
{
    char *o = text;
    for (char *s = text; *s;) {
        if (*s != '%') {
            *o++ = *s++;
        } else if (hexval(s[1]) >= 0 && hexval(s[2]) >= 0) {
            *o++ = static_cast<char>(hexval(s[1]) * 16 + hexval(s[2]));
            s += 3;
        } else {
            // A "%" without two hex digits is dropped and the characters behind it stay: "%zz"
            // gives "zz".
            ++s;
        }
    }
    *o = 0;
    return o;
}

// Brings equivalent spellings to one form: "%7euser%2f" becomes "~user%2F", since unreserved
// characters are decoded and other escapes get upper-case digits. Bytes outside blank to "~" are
// escaped. Works on begin up to end without needing a zero there; returns null for a malformed
// escape.
char *normalize_uri(pool *p, const char *begin, const char *end)
{
    std::string t;
    for (const char *s = begin; s < end;) {
        unsigned char c = static_cast<unsigned char>(*s);
        // Reads count hex digits at an offset from s and gives -1 if one is missing or lies at or
        // behind end.
        auto hex_at = [&](int from, int count) {
            int v = 0;
            for (int k = from; k < from + count; ++k) {
                if (s + k >= end || hexval(s[k]) < 0)
                    return -1;
                v = v * 16 + hexval(s[k]);
            }
            return v;
        };
        if (c == '%') {
            int v;
            if ((v = hex_at(1, 2)) >= 0) {
                if (unreserved(v)) {
                    t += static_cast<char>(v);
                } else {
                    t += '%';
                    t += HEX[v >> 4];
                    t += HEX[v & 15];
                }
                s += 3;
            } else if (s + 1 < end && s[1] == 'u' && (v = hex_at(2, 4)) >= 0) {
                // Codes below 128 are written as the two-digit form would be, so "%u0041" gives
                // "A" and "%u002f" gives "%2F". Larger ones keep four digits: "%u20ac" gives
                // "%u20AC".
                if (v < 128 && unreserved(v)) {
                    t += static_cast<char>(v);
                } else if (v < 128) {
                    t += '%';
                    t += HEX[(v >> 4) & 15];
                    t += HEX[v & 15];
                } else {
                    t += "%u";
                    for (int shift = 12; shift >= 0; shift -= 4)
                        t += HEX[(v >> shift) & 15];
                }
                s += 6;
            } else {
                char masked[1024];
                uri_mask_password(masked, sizeof masked, begin, end - begin);
                logmsg(0, "URIP-710-E %s(): Percent encoding %[+.*']s invalid in URI %[.*']s", __func__,
                       static_cast<int>(end - s < 6 ? end - s : 6), s, static_cast<int>(strlen(masked)), masked);
                return nullptr;
            }
        } else if (c >= ' ' && c <= '~') {
            t += static_cast<char>(c);
            ++s;
        } else {
            t += '%';
            t += HEX[c >> 4];
            t += HEX[c & 15];
            ++s;
        }
    }
    return pool_strdup(p, t.c_str());
}

char *uri_mask_password(char *dst, int size, const char *text, long length)
{
    std::string t = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
    // Every "...:secret@" piece of the text: the segment before an at sign, back to a
    // "/" or an earlier at sign, loses what follows its first ":".
    for (size_t at = t.find('@'); at != std::string::npos; at = t.find('@', at + 1)) {
        size_t start = at;
        while (start > 0 && t[start - 1] != '/' && t[start - 1] != '@')
            --start;
        size_t colon = t.find(':', start);
        if (colon < at) {
            t.replace(colon + 1, at - colon - 1, "***");
            // The three stars end at colon + 3, so the at sign has moved to colon + 4; the search
            // goes on behind it.
            at = colon + 4;
        }
    }
    snprintf(dst, static_cast<size_t>(size), "%s", t.c_str());
    return dst;
}
