// Mail paths and addresses: source routes, quoted and dotted local parts, domains and
// address literals. Messages: "SMTB".
#pragma once

#include "runtime/iputil.h"

// Character classes of the mail scanners.
enum {
    SMTP_CH_END = 0,
    SMTP_CH_CONTROL,
    SMTP_CH_EOL,
    SMTP_CH_BLANK,
    SMTP_CH_LETTER,
    SMTP_CH_DIGIT,
    SMTP_CH_DASH,
    SMTP_CH_DOT,
    SMTP_CH_QUOTE,
    SMTP_CH_BACKSLASH,
    SMTP_CH_PAREN,
    SMTP_CH_SPECIAL,
    SMTP_CH_ATEXT,
    SMTP_CH_8BIT,
};
int smtp_char_class(int c);

enum {
    SMTP_ADDR_TEXT = 999,     // local part and domain text
    SMTP_PATH_MAX = 256,      // a path that needs no quoting
    SMTP_DOMAIN_MAX = 255,
    SMTP_QUOTED_MAX = 998,
};

enum : unsigned {
    SMTP_A_INVALID = 4,
    SMTP_A_TOO_LONG = 8,
    SMTP_A_NO_DOMAIN = 16,
    SMTP_A_LITERAL = 32,
    SMTP_A_QUOTING = 256,
};

struct smtp_address {
    ip_addr domain;                      // IP_DOMAIN naming the domain text, or the literal's address
    char text[SMTP_ADDR_TEXT + 1];       // the local part, its zero, then the domain
    char path[SMTP_QUOTED_MAX + 3];      // canonical form: local part (quoted when needed), "@", domain
    int lpl;                             // local-part length
    unsigned aflags;
};

const char *smtp_parse_path(smtp_address *a, const char *text);
const char *smtp_parse_domain(smtp_address *a, const char *text);
const char *smtp_parse_quoted_string(smtp_address *a, const char *text);
const char *smtp_parse_dotted_string(smtp_address *a, const char *text);
const char *smtp_parse_escape(smtp_address *a, const char *text);
int print_real_path(smtp_address *a, char *buffer, int size);
int print_real_domain(const smtp_address *a, char *buffer, int size);
