// Regular expression objects, compiled through the host hooks.
#include "runtime/util.h"

#include <alloca.h>
#include <cstring>

#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

namespace {

const char *pool_label(const pool *p) { return p ? p->name : nullptr; }

void freeregexp_cleanup(void *obj) { freeregexp(static_cast<regexp_obj *>(obj)); }

// Compiles the object's pattern into its handle; the error text is logged.
int compile_regexp(regexp_obj *obj, int flags, const char *func)
{
    int rc = zev_regcomp(obj->re, obj->pattern, flags);
    if (rc != 0) {
        char text[256];
        zev_regerror(rc, obj->re, text, sizeof text);
        logmsg(0, "LIBU-510-E %s(): Compilation of %[']s failed for: %s (%d)", func, obj->pattern,
               text, rc);
        rc = -1;
    }
    // Registered even after a failed compile, since the handle may still hold an expression that
    // freeregexp has to release.
    if (obj->pool)
        set_cleanup(obj->pool, freeregexp_cleanup, obj);
    logmsg(0, "LIBU-911-F %s(): Initialized regexp for %[']s at %p in %[']s", func, obj->pattern,
           obj, pool_label(obj->pool));
    return rc;
}

int host_flags(int option)
{
    // Knows only the two regex options; callers deal with RE_PLAIN_ICASE first, as it has nothing
    // to compile.
    if (option == RE_REGEX)
        return ZEV_REG_EXTENDED;
    if (option == RE_REGEX_ICASE)
        return ZEV_REG_EXTENDED | ZEV_REG_ICASE;
    ZEV_INVALID("regexp option", option);
}

} // namespace

int makeregexp(regexp_obj *obj, int option, const char *pattern)
{
    ZEV_CHECK_NULL(obj);
    ZEV_CHECK_NULL(pattern);
    logmsg(0, "LIBU-910-T %s(): Making regexp for %[']s at %p", "makeregexp", pattern, obj);
    // RE_NO_POOL is a bit on top of the option proper. It is read here and then cleared, so that
    // the comparisons below and the stored option see the plain value.
    pool *p = (option & RE_NO_POOL) ? nullptr : current_pool;
    option &= ~RE_NO_POOL;
    int flags = option == RE_PLAIN_ICASE ? 0 : host_flags(option);
    obj->option = option;
    obj->pool = p;
    // Stays null for a plain pattern, which is how freeregexp knows that there is no expression to
    // free.
    obj->re = nullptr;
    obj->pattern = pool_strdup(p, pattern);
    if (option == RE_PLAIN_ICASE)
        return 0;
    obj->re = static_cast<zev_regex_t *>(pool_malloc(p, sizeof(zev_regex_t)));
    *obj->re = nullptr;
    return compile_regexp(obj, flags, "makeregexp");
}

int recompile_regexp(regexp_obj *obj, int newline)
{
    ZEV_CHECK_NULL(obj);
    logmsg(0, "LIBU-913-T %s(): Recompiling regexp at %p for %[']s: REG_NEWLINE=%d",
           "recompile_regexp", obj, obj->pattern, newline);
    if (obj->option == RE_PLAIN_ICASE)
        return 0;
    int flags = host_flags(obj->option) | (newline ? ZEV_REG_NEWLINE : 0);
    // The old expression is freed in both cases. A pooled object then reuses the memory of its
    // handle, while an unpooled one gives it back and gets a new one below.
    if (obj->re) {
        zev_regfree(obj->re);
        if (!obj->pool) {
            pool_free(obj->re);
            obj->re = nullptr;
        }
    }
    if (!obj->re)
        obj->re = static_cast<zev_regex_t *>(pool_malloc(obj->pool, sizeof(zev_regex_t)));
    *obj->re = nullptr;
    return compile_regexp(obj, flags, "recompile_regexp");
}

// Returns 0 on a match. A plain pattern must equal the whole text, ignoring case, and a mismatch
// may be negative or positive, so callers should compare the result with 0 only.
int testregexp(const regexp_obj *re, const char *text)
{
    ZEV_CHECK_NULL(re);
    ZEV_CHECK_NULL(text);
    switch (re->option) {
    case RE_PLAIN_ICASE: return strcasecmp(text, re->pattern);
    case RE_REGEX:
    case RE_REGEX_ICASE: return zev_regexec(re->re, text);
    default:
        ZEV_INVALID("regexp option", re->option);
    }
}

void freeregexp(regexp_obj *obj)
{
    // The RE_RELEASED mark makes a second call do nothing, so an object freed by hand can still
    // meet its pool's cleanup later.
    if (!obj || obj->option == RE_RELEASED)
        return;
    logmsg(0, "LIBU-912-F %s(): Cleaning up regexp for %[']s at %p in %[']s", "freeregexp",
           obj->pattern, obj, pool_label(obj->pool));
    if (obj->re)
        zev_regfree(obj->re);
    // Pattern and handle memory of a pooled object belongs to the pool and is left to it.
    if (!obj->pool) {
        pool_free(obj->pattern);
        pool_free(obj->re);
        obj->pattern = nullptr;
        obj->re = nullptr;
    }
    obj->option = RE_RELEASED;
}

int raw2regexp(regexp_obj *obj, const char *prefix, const char *suffix)
{
    ZEV_CHECK_NULL(obj);
    if (obj->option != RE_PLAIN_ICASE || !obj->pattern || !obj->pattern[0])
        return 0;
    if (!prefix)
        prefix = "";
    if (!suffix)
        suffix = "";
    // Allows a backslash before each pattern character. Prefix "^", pattern "a.b" and suffix "$"
    // reserve 1 + 6 + 1 + 1 = 9 bytes, of which "^a\.b$" and its terminator use 7.
    size_t size = strlen(prefix) + 2 * strlen(obj->pattern) + strlen(suffix) + 1;
    char *text = static_cast<char *>(stack_alloc_helper(size, alloca(size)));
    if (!text)
        return -1;
    char *o = zev_stpcpy(text, prefix);
    for (const char *s = obj->pattern; *s; ++s) {
        if (strchr("()*+.?[\\]{}", *s))
            *o++ = '\\';
        *o++ = *s;
    }
    zev_stpcpy(o, suffix);
    // The new copies go where the old ones were.
    pool *owner = obj->pool;
    // The old pattern can go now, because text already holds its expansion; makeregexp overwrites
    // the pointer without freeing it.
    if (!owner) {
        pool_free(obj->pattern);
        obj->pattern = nullptr;
        return makeregexp(obj, RE_REGEX_ICASE | RE_NO_POOL, text);
    }
    // makeregexp allocates from current_pool, so the object's own pool takes its place for the
    // call and the caller's pool is put back whatever the result.
    pool *saved = current_pool;
    current_pool = owner;
    int rc = makeregexp(obj, RE_REGEX_ICASE, text);
    current_pool = saved;
    return rc;
}
