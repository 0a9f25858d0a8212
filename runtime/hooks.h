// Host hooks: the program lends the library its regular expressions and its table of
// service names. The library only sees this table; a program without hooks gets no
// expression support (compiling fails) and no service names (every lookup gives 0).
#pragma once

#include <cstddef>

// One pointer-sized slot holding the host's compiled expression, or null.
typedef void *zev_regex_t;

// Compile flags as the library passes them; only ZEV_REG_ICASE changes anything.
enum { ZEV_REG_EXTENDED = 1, ZEV_REG_ICASE = 4, ZEV_REG_NEWLINE = 8 };

struct zev_host_hooks {
    int (*regcomp)(zev_regex_t *handle, const char *pattern, int flags);
    int (*regexec)(const zev_regex_t *handle, const char *text);
    size_t (*regerror)(int code, const zev_regex_t *handle, char *buffer, size_t size);
    void (*regfree)(zev_regex_t *handle);
    int (*service_port)(const char *name, const char *protocol);
};

// Installs the hooks (copied); null removes them.
void zev_set_host_hooks(const zev_host_hooks *hooks);

// 0 when the pattern is valid, -1 when not (the handle may still hold an object to free).
int zev_regcomp(zev_regex_t *handle, const char *pattern, int flags);
// 0 when the expression matches anywhere in the text, 1 when not.
int zev_regexec(const zev_regex_t *handle, const char *text);
// Copies the error text (cut, terminated) and returns its full length plus 1.
size_t zev_regerror(int code, const zev_regex_t *handle, char *buffer, size_t size);
void zev_regfree(zev_regex_t *handle);

// Port of a service name for "tcp" or "udp", 0 when unknown.
int service_port(const char *name, const char *protocol);
