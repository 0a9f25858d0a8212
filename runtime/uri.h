// Request targets of the proxies: parsing into parts with the scheme's default port,
// printing back, percent coding and the normalisation of escapes. Messages: "URIP".
#pragma once

#include "runtime/iputil.h"

struct pool;

enum : unsigned { URI_INVALID = 1, URI_CHANGED = 2, URI_PORT_GIVEN = 4 };
enum { URI_ASTERISK = 0, URI_ABSOLUTE = 1, URI_ORIGIN = 2, URI_AUTHORITY = 3 };
enum { URI_FTP = 1, URI_GOPHER, URI_HTTP, URI_HTTPS, URI_ICAP, URI_SIP, URI_OTHER };

struct uri {
    unsigned uflags;
    int form;
    char *text;          // printed form
    char *scheme;
    int scheme_index;
    char *userinfo;      // as written, with its "@"
    char *host;
    int port;            // -1 none
    char *path;
    char *query;         // with its "?"
    char *source;        // the text to parse; the scheme is lowered in place
    char *user;
    char *password;
    ip_addr addr;
};

// Index of a known scheme (1 to 6) ignoring case, 7 for any other; its default port or -1.
int uri_scheme_lookup(const char *name, int length, int *port);
int parse_uri(pool *p, uri *u);
int print_uri(pool *p, uri *u);
char *normalize_uri(pool *p, const char *begin, const char *end);
int uri_percent_encode(char *out, const char *text);
char *uri_percent_decode(char *text);
// The text with the password of a "user:password@" part replaced by "***", for messages.
// Writes at most size bytes with the zero; returns dst.
char *uri_mask_password(char *dst, int size, const char *text, long length = -1);
