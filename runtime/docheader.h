// Header sets of one mail document: every header in document order and the headers of
// each known kind, with value parsers and printers for some kinds, and the folding
// buffer that header values are printed into. Messages: "DHDR".
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/list2.h"

struct pool;
struct doc_hdr;
struct doc_hdr_set;
struct cfg_list;

typedef int (*doc_hdr_parse_fn)(doc_hdr_set *set, doc_hdr *h);
typedef int (*doc_hdr_print_fn)(pool *p, doc_hdr *h);

struct doc_hdr_kind {
    const char *name;
    int code;
    int mime;
    doc_hdr_parse_fn parse;
    doc_hdr_print_fn print;
    unsigned flags;             // DOC_HDR_MULTIPLE
};
typedef const doc_hdr_kind *(*doc_hdr_lookup_fn)(const char *name, int length);

enum { DOC_HDR_KINDS = 37, DOC_HDR_CONTENT_TYPE = 25 };
enum : unsigned { DOC_HDR_MULTIPLE = 2 };         // doc_hdr_kind flags: may occur several times
enum : unsigned { DOC_HDR_LENIENT = 16 };       // options: findings at level D
enum : unsigned { DOC_HDR_8BIT = 1 };           // second options: bytes above 127 tolerated
enum : unsigned { DOC_HDR_INVALID = 1 };        // hflags
enum : unsigned { DOC_HDR_ILLEGAL_CHAR = 2 };   // herrors

struct doc_hdr_set {
    pool *p;
    doc_hdr_lookup_fn lookup;
    unsigned options;
    unsigned options2;
    int nkinds;
    list2_head all;
    list2_head *kinds;          // nkinds + 1 lists, code 0 for unknown names
};

struct doc_hdr {
    list2_link kind_link;
    list2_link all_link;
    unsigned hflags;
    int eol;
    unsigned herrors;
    const doc_hdr_kind *kind;
    char *name;
    char *sep;
    char *raw;
    char *value;
    uint32_t number;
    void *parsed;               // MIME kinds: mime_hdr_value
};

enum { DOC_HDR_BUF_SIZE = 4096 };
struct doc_hdr_buf {
    char text[DOC_HDR_BUF_SIZE];
    int overflow;
    int line_len;
    int used;
    int line_start;
    int room;
};

// Header of a link in the list of all headers.
inline doc_hdr *doc_hdr_of_all(void *link)
{
    return reinterpret_cast<doc_hdr *>(static_cast<char *>(link) - offsetof(doc_hdr, all_link));
}

const doc_hdr_kind *doc_hdr_kind_find(const char *name, int length);
doc_hdr_set *new_doc_hdr_set(pool *p, int nkinds, doc_hdr_lookup_fn lookup);
doc_hdr *doc_hdr_parse(doc_hdr_set *set, const char *line, int length, int eol);
doc_hdr *doc_hdr_add(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, int numeric, const void *value);
// Appended at the end and checked by its kind; a refused header stays, DOC_HDR_INVALID.
doc_hdr *doc_hdr_append(doc_hdr_set *set, const char *name, const char *value);
doc_hdr *doc_hdr_add_str(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, const char *value);
doc_hdr *doc_hdr_add_uint32(doc_hdr_set *set, const char *name, doc_hdr *ref, int position, uint32_t value);
void delete_doc_hdr(doc_hdr_set *set, doc_hdr *h);
long delete_doc_hdr_set(doc_hdr_set *set, const void *key, int mode);
int delete_hdr_grp(doc_hdr_set *set, int code);
doc_hdr_set *dup_doc_hdr_set(pool *p, const doc_hdr_set *set);
doc_hdr_set *copy_doc_hdr_set(pool *p, const doc_hdr_set *set);
void doc_hdr_dbg(const doc_hdr_set *set, int code, int tolog);
int doc_hdr_parse_uint32(doc_hdr_set *set, doc_hdr *h);
int doc_hdr_print_uint32(pool *p, doc_hdr *h);

void doc_hdr_buf_init(doc_hdr_buf *buf, int line_len, const char *name);
int doc_hdr_app_nonfold(doc_hdr_buf *buf, const char *form, ...);
int doc_hdr_app_strings(doc_hdr_buf *buf, const char *text, ...);
int doc_hdr_insert_eol(doc_hdr_buf *buf, int toklen);
int doc_hdr_buf_done(doc_hdr_buf *buf, pool *p, doc_hdr *h);
