// MIME header values with their parameters, comments and folding white space, and the
// printers that write MIME and Received header values back folded. Messages: "SMTB".
#pragma once

#include <ctime>

#include "runtime/keyval.h"

struct pool;
struct doc_hdr;
struct doc_hdr_set;
struct ip_addr;

// Status bits a MIME parameter set collects, each finding reported once.
enum : unsigned {
    SMTB_DUP_CR = 1,
    SMTB_ILLEGAL_CHAR = 2,
    SMTB_OBSOLETE_QUOTING = 4,
    SMTB_NO_SEMICOLON = 8,
    SMTB_QUOTING_NEEDED = 16,
    SMTB_RFC2231 = 1u << 20,
};

enum { MIME_BOUNDARY = 1, MIME_CHARSET = 2, MIME_FILENAME = 3 };

struct mime_hdr_value {
    char *main;        // type, or the major version
    char *second;      // subtype, or the minor version
    key_val_set params;
};

// The parts of a Received header that its printer writes; held as the header's parsed value.
struct received_info {
    const char *from;
    const char *peer_name;     // resolved name of the peer, or null
    const ip_addr *peer;       // null when unknown
    const char *by, *via, *with, *id, *for_;
    const struct tm *date;
};

const key_val_key *mime_param_lookup(const char *name, int length);
int smtp_skip_cfws(key_val_set *set, const char **pos);
int smtp_skip_semicolon(key_val_set *set, const char **pos);
int smtp_get_arg_name(key_val_set *set, key_val *kv, const char **pos);
int smtp_get_arg_val(key_val_set *set, key_val *kv, const char **pos);
int smtp_put_arg(char *buffer, int room, const key_val *kv);
int parse_mime_hdr(doc_hdr_set *set, doc_hdr *h);
int print_mime_hdr(pool *p, doc_hdr *h);
int print_hdr_Received(pool *p, doc_hdr *h);
void check_non_mime_hdr(doc_hdr_set *set, doc_hdr *h);
const char *smtp_date(const struct tm *tm);

// Address lists of address headers. The recipients found ("local@domain", pool copies)
// go into out, at most room of them; the count is added to *count.
int parse_address(pool *p, const char **pos, char **out, int room, int *count);
int parse_address_list(pool *p, const char **pos, char **out, int room, int *count);
// The recipients of an address header, parsed once: a null-ended array.
char **smtp_parse_address_list(pool *p, doc_hdr *h);
int smtp_get_word(pool *p, char **field, const char **pos);
