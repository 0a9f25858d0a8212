// Value types of the configuration language and the general helpers every module uses:
// type names, host name, commands, word dictionaries, name tables, regular expression
// objects, text and file helpers, file-name checks and path merging. Messages: "LIBU".
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "runtime/hooks.h"

struct pool;

enum value_type {
    TYPE_NONE = 0,
    TYPE_UINT8 = 1,
    TYPE_UINT16 = 2,
    TYPE_UINT31 = 3,
    TYPE_UINT32 = 4,
    TYPE_UINT64 = 5,
    TYPE_TIME = 6,
    TYPE_NAME = 7,
    TYPE_HOST = 8,
    TYPE_NET = 9,
    TYPE_ADDR = 10,
    TYPE_PORT = 11,
    TYPE_SOCK = 12,
    TYPE_WORD = 13,
    TYPE_STR = 14,
    TYPE_RE = 15,
    TYPE_FRACT = 16,
};

// A (name, code) table ends with an entry whose name is null.
struct name_entry {
    const char *name;
    int code;
};

// List kinds given by a schema type suffix.
enum { LIST_KIND_NONE = 0, LIST_KIND_LIST = 1, LIST_KIND_SET = 3 };


// Option values of a regexp_obj.
enum {
    RE_RELEASED = 0,
    RE_PLAIN_ICASE = 1,
    RE_REGEX = 2,
    RE_REGEX_ICASE = 3,
    RE_NO_POOL = 0x100, // added to the option of makeregexp: copies from the system allocator
};

struct regexp_obj {
    int option;
    char *pattern;
    zev_regex_t *re; // host handle, null for plain text
    struct pool *pool;
};

// Word dictionary record.
enum {
    WORD_COPY = 1,       // copy the word into the current pool
    WORD_UNIQUE = 2,     // sorted, an equal word is refused
    WORD_RESTART = 4,    // on an entry in the list: sorted order starts again behind it
    WORD_SORTED = 8,     // sorted
};

struct zev_word {
    const char *word;
    int code;
    int flags;
    zev_word *next;
};

// Kinds answered by zev_stat.
enum { FILE_MISSING = 0, FILE_REGULAR = 1, FILE_DIRECTORY = 2, FILE_OTHER = 3, FILE_STAT_FAILED = 4 };

const char *type2str(int code);
// Value types stored as unsigned integers of their width.
bool is_integer_type(int code);
int str2type(const char *spec, int *type, int *listkind);
int checktypes(int dst, int src);

const char *get_hostname(void);

// Runs a program. The form is split into words at blanks outside quotes before anything is
// substituted, quotes of the form group and are removed, and each substituted text stays
// inside its word; the words are run as an argument vector without a command interpreter.
// A word of the form may begin with a redirection of a standard stream: "<", ">", ">>",
// "2>", "2>>" (the file follows, in the same or the next word) or "2>&1".
// Returns 0, the program's exit status, or -1 when the command is too long or malformed.
int call_system(const char *form, ...);

void unlink_ptr(void *ptrptr);

zev_word *addword(zev_word **head, const char *word, int code, int flags);
zev_word *findword(zev_word *list, const char *word);
void linkwords(zev_word *array);

const name_entry *name2entry(const name_entry *table, const char *name);
const char *code2name(const name_entry *table, int code);

int tokencmp(const char *word, const char *token, int length);
int prefixlen(const char *a, const char *b);
int adtouq(const char *text, uint64_t *value, const char **end);
int trimmed_len(const char *text, int length);

int makeregexp(regexp_obj *obj, int option, const char *pattern);
int recompile_regexp(regexp_obj *obj, int newline);
int testregexp(const regexp_obj *obj, const char *text);
void freeregexp(regexp_obj *obj);
int raw2regexp(regexp_obj *obj, const char *prefix, const char *suffix);

int fgetline(FILE *file, char *buffer, int size);
FILE *zev_fopen(const char *path, const char *mode);
FILE *rewrite_file(const char *path);
int zev_rename(const char *from, const char *to);
int zev_stat(const char *path, int expected, struct stat *st);
int check_filename(const char *name, int length, int extra);
// check_filename's rule without its message: 0 for a name it takes, the first byte it may
// not hold, or -1 when the name (with EXTRA bytes more) is too long.
int filename_fault(const char *name, int length, int extra);
void splitfn(const char *path, const char **base, const char **ext);
// The longest path mergename() gives, in bytes: a configuration is saved under no longer one.
constexpr int mergeNameMax = 258;
const char *mergename(const char *root, const char *dir, const char *reffile, const char *name);
