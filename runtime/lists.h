// Typed value lists (cfg_list): the value of every list-valued item of the
// configuration language. Members are tried in order and the first that matches
// decides; "!" members exclude, ranges cover intervals, networks their addresses,
// sub-lists nest and the "*" list holds everything. Messages: "CFGL".
//
// Headers and members come from the current pool and live as long as it does.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/iputil.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

struct cfg_list;
struct cfg_section;
struct cfg_position;

enum : uint8_t { LIST_SIMPLE = 1, LIST_EXTEND = 2, LIST_ANY = 4 };
enum : uint8_t { MEMBER_SUBLIST = 1, MEMBER_RANGE = 2, MEMBER_EXCL = 4 };
enum { LIST_MAX_LEVEL = 69 };

// listtype()
enum { no_list = 0, dum_list = 1, full_list = 2, any_list = 3 };

// Membership walk modes.
enum { MATCH_ANY = 0, MATCH_ALL = 1, MATCH_TAIL = 2 };

// Entries of a list2map() map: one per 16-bit value.
enum { LIST_MAP_SIZE = 65536 };

union cfg_value {
    struct { uint32_t lo, hi; } n;    // numbers; IPv4 ranges in host order
    struct { uint64_t lo, hi; } q;    // uint64
    char *str;                        // name and str
    cfg_section *sect;                // name after linkage; null when missing
    regexp_obj re;
    ip_addr host;                     // host, net, addr, sock
    cfg_list *sub;
};

struct cfg_list_member {
    cfg_value value;
    int32_t index;
    cfg_list_member *next;
    uint8_t mflags;
};

struct cfg_list {
    uint8_t type;         // value_type of every member
    uint8_t options;
    uint8_t level;
    uint8_t lastexcl;     // MEMBER_EXCL when the member added last was excluding
    cfg_list_member *head;
    cfg_list_member *tail;
};

// Creation and filling. lo and hi point to values in the list type's internal form:
// uint8_t, uint16_t (uint16, time, port), uint32_t (uint31, uint32, fract), uint64_t,
// char * (name, str), regexp_obj, ip_addr.
cfg_list *makelist(int type, int options, int level);
int addmember(cfg_list *list, int excluding, const void *lo, const void *hi);
int addsublist(cfg_list *list, int excluding, cfg_list *sublist);
int addtolist(cfg_list *list, const cfg_list_member *member);
void freemember(const cfg_list *list, void *lo, void *hi);
void freelist(cfg_list *list);
cfg_list *duplist(const cfg_list *list, int type, int level);

// Queries.
int listtype(const cfg_list *list);
int listisexcl(const cfg_list *list);
int listhasexcl(const cfg_list *list);
int listhaspattern(const cfg_list *list);
int listcheckmasks(const cfg_list *list);
int nameinhostlist(const cfg_list *list);
int getlistsize(const cfg_list *list);
int itemsize(const cfg_list *list);
int getlistarray(const cfg_list *list, void *array, int capacity);
int getsocklistsize(const cfg_list *list);
int getsocklistarray(const cfg_list *list, void *array, unsigned bytes);
void list2map(int clear, const cfg_list *list, uint8_t *map);
int cmplist(const cfg_list *list_1, const cfg_list *list_2);
int regexpizelist(cfg_list *list, const regexp_obj *exempt, const char *prefix, const char *suffix);
void resolvelist(const cfg_list *list);
void linkage_listnames(const cfg_position *pos, cfg_list *list, const cfg_section *sections,
                       const char *referrer, const char *kind);

// Membership: 0 when the key is in the list, 1 when it is not (1 also for no list).
int intinlist(const cfg_list *list, uint32_t value);
int quadinlist(const cfg_list *list, uint64_t value);
int strinlist(const cfg_list *list, const char *text);
int dominlist(const cfg_list *list, const char *key);
int ipinlist(const cfg_list *list, const ip_addr *key, int mode);
int isinlist(const cfg_list *list, const void *value);
const cfg_list_member *getlistmatch();
void clearlistmatch();
int checkregexplist(const cfg_list *list, const regexp_obj *re);

// Printing. Modes: 0 a stream (FILE *), 1 trace lines of the log, 2 a bounded buffer
// (char *, size), 3 counting only.
enum { LIST_OUT_STREAM = 0, LIST_OUT_LOG = 1, LIST_OUT_BUFFER = 2, LIST_OUT_COUNT = 3 };
// Print flags.
enum {
    LIST_PRINT_BRACKETS = 1,   // bracketed addresses, quoted strings
    LIST_PRINT_ADDRFORM = 3,   // bits choosing the form of IPv4 and IPv6 members
    LIST_PRINT_RESOLVED = 4,   // domain names as their resolved addresses
    LIST_PRINT_NO_ANY_TAIL = 16, // a trailing "*" sub-list is left out
};

int printlist(int mode, void *out, int size, const cfg_list *list, int excluded, int indent, int flags,
              const name_entry *codes, const char *prefix, const char *suffix, const char *opening,
              const char *separator, const char *closing, const char *exclmark, const char *rangesep,
              const char *anytext);
int sprintlistitem(char *buffer, int size, const cfg_list *list, int flags, const cfg_list_member *member);
int outstrings(int mode, const char *text, ...);
int outlistitem(int mode, const cfg_list *list, int excluded, int indent, int flags, const name_entry *codes,
                const char *lead, const char *separator, const char *exclmark, const char *rangesep,
                const cfg_list_member *member);
void listenumprint(FILE *stream, const char *format, const cfg_list *list, const name_entry *table);

// Services of the configuration reader that the name linkage calls.
void report_missing_section(const cfg_position *pos, const char *kind, const char *name);
void globsearch_addlink(const char *referrer, const char *target);
// The name and the next instance of a named section.
const char *cfg_section_name(const cfg_section *section);
const cfg_section *cfg_section_next(const cfg_section *section);
