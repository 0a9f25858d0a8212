// The reader of flat configuration text: cuts it into statements, hands each keyword to
// the reader of the section being read, runs the argument parsers of items, keeps the
// error count that decides a verification, and converts argument values by type.
// Messages: "CFGR". One read at a time per process; nothing here is re-entrant.
//
// Everything it allocates (instances, elements, copied texts) comes from the current
// pool and lives as long as that pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cml/lexer.h"
#include "runtime/iputil.h"
#include "runtime/lists.h"
#include "runtime/util.h"

// Reader option bits (initcfgreader).
enum : int {
    OPT_NO_HOSTNAMES = 0x1,      // host names and name patterns refused in address values
    OPT_NO_VERSION_CHECK = 0x2,  // no "Version statement missing"
    OPT_EOF_WITHOUT_END = 0x4,   // end of input returns without the end-of-section call
};

// Answers of a section reader to a word.
enum cfg_sect_result {
    RES_NOT_MEMBER = 0,
    RES_ITEM_REPEATABLE = 1,
    RES_SECTION_NAMED = 2,
    RES_ITEM = 3,
    RES_SECTION = 4,
    RES_ITEM_NOT_ALLOWED = 5,
    RES_SECTION_NOT_ALLOWED = 6,
    RES_NOT_INITIALISED = 12,
};

// Answers of an argument parser (and of the value conversion).
enum cfg_arg_result {
    ARG_NEXT = 0,
    ARG_BAD_VALUE = 1,
    ARG_SKIP_STATEMENT = 2,
    ARG_END = 4,
    ARG_STOP = 5,
};

enum {
    CFG_NAME_MAX = 64,       // section names and keywords
    CFG_VERSION_MAX = 50,
    CFG_ORDINAL_MAX = 65534, // instances of one chain
    CFG_HOSTNAME_MAX = 256,
};

// Head of every section structure; the section's members follow it. A unique section
// uses the present flag, a named (repeatable) one the ordinal, name and next instance.
struct cfg_section {
    cfg_section *parent;     // null for the root
    cfg_position pos;        // the closing brace once the body has been read
    uint16_t present;        // set by setsect
    uint16_t ordinal;        // 1 for the first instance of its chain
    uint8_t marker;          // cleared by the node verification before a read
    char name[CFG_NAME_MAX + 1];
    cfg_section *next;
};

// Head of every item slot; the converted arguments follow it. A repeatable item's
// elements are chained through next.
struct cfg_item {
    cfg_section *owner;
    cfg_position pos;        // where the argument loop ended (normally the ';')
    uint16_t present;        // set by setitem
    uint16_t ordinal;        // set by finditem
    cfg_item *next;
};

// A reference to a named section: the name as written, the section once linked.
struct cfg_name_value {
    char *name;
    cfg_section *target;
    cfg_position pos;
};

union cfg_callback;
// word is null for the end-of-section call, which runs the section's checks and returns 0.
typedef int (*cfg_sect_reader)(const char *word, cfg_section *section, cfg_callback *chosen,
                               void **target);
// index -1 runs the end-of-item checks; reserved is always null.
typedef int (*cfg_arg_parser)(const char *word, int index, void *reserved, void *slot);
typedef int (*cfg_sect_init)(cfg_section *parent, cfg_section *own);
typedef void (*cfg_walker)(void *instance);

// What a section reader chose: the parser of an item or the reader of a sub-section.
union cfg_callback {
    cfg_arg_parser parser;
    cfg_sect_reader reader;
};

// Enumerations of integer arguments.
enum : uint32_t {
    ENUM_WIDTH_MASK = 0xff,      // stored width in bytes: 1, 2 or 4
    ENUM_KEYWORDS_ONLY = 0x100,  // integers and ranges refused
};

struct cfg_enum_value {
    const char *keyword;         // null ends the table
    uint32_t value;
};

struct cfg_enum {
    const char *name;            // type name shown in messages
    uint32_t flags;
    uint32_t max;
    const cfg_enum_value *values;
};

// Argument flags, beside LIST_SIMPLE (a cfg_list) and LIST_EXTEND ('*', '!' and ranges in
// lists, match patterns for texts, name patterns and masks for addresses).
enum : int {
    ELEM_OPTIONAL = 0x4,
    ELEM_OWN_KEYWORD = 0x8,      // introduced by the argument's name
    ELEM_ENUM_WORD = 0x20,       // with ELEM_OPTIONAL: only a keyword of the enumeration
};

// Address restrictions.
enum : int {
    ADDR_NO_NAMES = 0x1,
    ADDR_NO_IPV4 = 0x2,
    ADDR_NO_IPV6 = 0x4,
};

// Process-wide reader state. The error count is the lexer's cfg_errors, shared with the
// CML parser. The current atom is kept here for everyone who reads statements through
// these functions (section bodies, the schema text reader, the condition compiler).
struct cfg_reader_state {
    int options;
    char *location;              // text of the last cml-loc-info statement
    char version_stmt[CFG_VERSION_MAX + 1];
    char cdf_version[CFG_VERSION_MAX + 1];
    bool cdf_version_set;
    int atom;                    // code of the current atom
    void *atomval;               // its value as getatom gave it
    char value_text[CFG_TOKEN_SIZE + 8];  // text of the last value converted
};
extern cfg_reader_state cfg_reader;

// Reads the next atom into cfg_reader and returns its code.
int cfg_nextatom();
// Text of the current atom: a word, the value of a string, else the lexer's token.
const char *cfg_atomtext();

void initcfgreader(int options);
int readstrcfg(const char *text, cfg_sect_reader reader, cfg_section *root);
int readfilecfg(const char *path, cfg_sect_reader reader, cfg_section *root);
int closecfg();
int getsectbody(const char *name, cfg_sect_reader reader, cfg_section *section);

int setitem(cfg_item *slot, cfg_callback *chosen, void **target, cfg_arg_parser parser);
int setsect(cfg_section *section, cfg_callback *chosen, void **target, cfg_sect_reader reader);
cfg_item *finditem(cfg_item **head, size_t size);
cfg_section *findsect(cfg_section **head, size_t size);

void cfgerror(const char *code, const char *message);
int skipstatement(int value);
int expectsemicolon(int quiet);
const char *getcdfversion();

// The configuration hash file, "/var/run/<name>.hash": one line of CFG_HASH_SIZE
// characters. save_cfg_hash creates or empties it (0, or -1 when it cannot); load_cfg_hash
// reads it from path, or from the file of name when path is null, into buf (room for
// CFG_HASH_SIZE + 1): 0 for a whole hash line, 1 for another line or a failed read, -1
// when the file does not open.
enum { CFG_HASH_SIZE = 32 };
int save_cfg_hash(const char *name);
int load_cfg_hash(const char *name, const char *path, char *buf);

void foreach_section(cfg_section *first, cfg_walker walker);
void foreach_item(cfg_item *first, cfg_walker walker);

// Value conversion of one argument into dest (its layout by type: 8, 16, 32 or 64-bit
// integers, cfg_name_value, ip_addr, char *, regexp_obj, or cfg_list * for lists).
int getelemvalue(const char *item, const char *arg, int type, const cfg_enum *enumeration, int flags,
                 int restrict_bits, void *dest);
int getlist(const char *item, const char *arg, int type, const cfg_enum *enumeration, int restrict_bits,
            cfg_list *list);
int parseintvalue(const char *item, const char *arg, int type, const cfg_enum *enumeration,
                  uint64_t *value);

// The relation table of global names.
#include "cfg/globsearch.h"
