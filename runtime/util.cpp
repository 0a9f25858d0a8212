#include "runtime/util.h"

#include <alloca.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

extern char **environ;

// ---- value types ----

namespace {

const char *const type_names[] = {
    nullptr,      "TYPE_UINT8", "TYPE_UINT16", "TYPE_UINT31", "TYPE_UINT32", "TYPE_UINT64",
    "TYPE_TIME",  "TYPE_NAME",  "TYPE_HOST",   "TYPE_NET",    "TYPE_ADDR",   "TYPE_PORT",
    "TYPE_SOCK",  "TYPE_WORD",  "TYPE_STR",    "TYPE_RE",     "TYPE_FRACT",
};

const name_entry type_spellings[] = {
    {"uint8", TYPE_UINT8}, {"uint16", TYPE_UINT16}, {"uint31", TYPE_UINT31},
    {"uint32", TYPE_UINT32}, {"uint64", TYPE_UINT64}, {"fract", TYPE_FRACT},
    {"host", TYPE_HOST},   {"addr", TYPE_ADDR},     {"net", TYPE_NET},
    {"str", TYPE_STR},     {"regexp", TYPE_RE},     {"port", TYPE_PORT},
    {"sock", TYPE_SOCK},   {"time", TYPE_TIME},     {"name", TYPE_NAME},
    {"key", TYPE_WORD},    {nullptr, 0},
};

// Cuts a suffix (compared without regard to case) off the first *len characters of a type.
bool cut_suffix(const char *spec, size_t *len, const char *suffix)
{
    size_t n = strlen(suffix);
    if (*len < n || strncasecmp(spec + *len - n, suffix, n) != 0)
        return false;
    *len -= n;
    return true;
}

} // namespace

bool is_integer_type(int code)
{
    switch (code) {
    case TYPE_UINT8:
    case TYPE_UINT16:
    case TYPE_UINT31:
    case TYPE_UINT32:
    case TYPE_UINT64:
    case TYPE_TIME:
    case TYPE_PORT:
    case TYPE_FRACT:
        return true;
    default:
        return false;
    }
}

const char *type2str(int code)
{
    if (code < TYPE_UINT8 || code > TYPE_FRACT)
        ZEV_INVALID("type", code);
    return type_names[code];
}

int str2type(const char *spec, int *type, int *listkind)
{
    ZEV_CHECK_NULL(spec);
    size_t len = strlen(spec);
    int kind = LIST_KIND_NONE;
    bool named = false;
    if (cut_suffix(spec, &len, "-LIST"))
        kind = LIST_KIND_LIST;
    else if (cut_suffix(spec, &len, "-SET"))
        kind = LIST_KIND_SET;
    // A second list suffix stops the cutting.
    size_t probe = len;
    bool second = kind != LIST_KIND_NONE &&
                  (cut_suffix(spec, &probe, "-LIST") || cut_suffix(spec, &probe, "-SET"));
    if (!second)
        named = cut_suffix(spec, &len, "-NAME");
    if (listkind)
        *listkind = kind;
    if (named) {
        if (type)
            *type = TYPE_NAME;
        return kind == LIST_KIND_SET ? 2 : 0;
    }
    const name_entry *e = type_spellings;
    for (; e->name; ++e)
        if (tokencmp(e->name, spec, static_cast<int>(len)) == 0)
            break;
    if (type)
        *type = e->name ? e->code : TYPE_NONE;
    switch (e->name ? e->code : TYPE_NONE) {
    case TYPE_NONE: return 0;
    case TYPE_NAME: return -1;
    case TYPE_ADDR:
    case TYPE_SOCK: return kind == LIST_KIND_SET ? 2 : 0;
    case TYPE_WORD: return kind;
    default: return 0;
    }
}

int checktypes(int dst, int src)
{
    bool ok;
    switch (dst) {
    case TYPE_UINT8:
    case TYPE_TIME:
    case TYPE_STR:
    case TYPE_FRACT: ok = src == dst; break;
    case TYPE_UINT16:
    case TYPE_PORT: ok = src == TYPE_UINT8 || src == TYPE_UINT16 || src == TYPE_PORT; break;
    case TYPE_UINT31: ok = (src >= TYPE_UINT8 && src <= TYPE_UINT31) || src == TYPE_PORT; break;
    case TYPE_UINT32: ok = (src >= TYPE_UINT8 && src <= TYPE_UINT32) || src == TYPE_PORT; break;
    case TYPE_UINT64: ok = (src >= TYPE_UINT8 && src <= TYPE_UINT64) || src == TYPE_PORT; break;
    case TYPE_HOST: ok = src == TYPE_HOST || src == TYPE_STR; break;
    case TYPE_SOCK: ok = src == TYPE_HOST || src == TYPE_SOCK || src == TYPE_STR; break;
    default:
        ZEV_INVALID("destination type", dst);
    }
    return ok ? 0 : -1;
}

// ---- host name ----

const char *get_hostname(void)
{
    static char name[257];
    if (name[0])
        return name;
    if (gethostname(name, sizeof name - 1) != 0) {
        name[0] = 0;
        log_errno("VELK-100-E", "gethostname", __FILE_NAME__, __LINE__);
        return "unknown";
    }
    name[sizeof name - 1] = 0;
    return name;
}

// ---- commands ----

namespace {

// Marks of the form's own structure; a substituted text holding one is refused.
const char word_separator = '\x1f';
const char redirection = '\x1e'; // followed by one of the operators below, then the file

// Redirections a command form may write at the start of a word, longest first.
const struct {
    const char *text;
    char op;
} redirections[] = {{"2>&1", 'd'}, {"2>>", 'E'}, {"2>", 'e'}, {">>", 'a'}, {">", 'o'}, {"<", 'i'}};

// Length of the directive at form (which points to its '%').
size_t directive_length(const char *form)
{
    const char *p = form + 1;
    if (*p == '%')
        return 2;
    if (*p == '[') {
        const char *close = strchr(p, ']');
        if (!close)
            return strlen(form);
        return close[1] ? close - form + 2 : close - form + 1;
    }
    while (*p && strchr("-0123456789.*hlLq", *p))
        ++p;
    return *p ? p - form + 1 : p - form;
}

// Rewrites the form so that its words are split at blanks outside quotes and its quotes
// are gone, before anything is substituted. Returns the number of marks, -1 for an
// unbalanced quote.
int mark_words(const char *form, char *out)
{
    size_t w = 0;
    int marks = 0;
    char quote = 0;
    bool word_start = true;
    for (size_t i = 0; form[i];) {
        char c = form[i];
        if (c == '%') {
            size_t n = directive_length(form + i);
            memcpy(out + w, form + i, n);
            w += n;
            i += n;
            word_start = false;
            continue;
        }
        if (!quote && word_start) {
            bool found = false;
            for (const auto &r : redirections) {
                size_t n = strlen(r.text);
                if (strncmp(form + i, r.text, n) == 0) {
                    out[w++] = redirection;
                    out[w++] = r.op;
                    ++marks;
                    i += n;
                    while (r.op != 'd' && (form[i] == ' ' || form[i] == '\t'))
                        ++i; // the file may stand in the next word
                    found = true;
                    break;
                }
            }
            if (found) {
                word_start = false;
                continue;
            }
        }
        ++i;
        word_start = false;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out[w++] = c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ' ' || c == '\t') {
            out[w++] = word_separator;
            ++marks;
            word_start = true;
        } else {
            out[w++] = c;
        }
    }
    out[w] = 0;
    return quote ? -1 : marks;
}

// Adds the file action of one redirection word (its mark and operator stripped).
bool add_redirection(posix_spawn_file_actions_t *actions, char op, const char *file)
{
    if (op == 'd')
        return !*file && posix_spawn_file_actions_adddup2(actions, 1, 2) == 0;
    if (!*file)
        return false;
    int fd = op == 'i' ? 0 : (op == 'e' || op == 'E') ? 2 : 1;
    int flags = op == 'i' ? O_RDONLY : O_WRONLY | O_CREAT | ((op == 'a' || op == 'E') ? O_APPEND : O_TRUNC);
    return posix_spawn_file_actions_addopen(actions, fd, file, flags, 0666) == 0;
}

int command_failed(const char *shown, int rc)
{
    logmsg(0, "LIBU-150-E %s(): Command %[']s failed with rc %d", "call_system", shown, rc);
    return rc;
}

} // namespace

int call_system(const char *form, ...)
{
    ZEV_CHECK_NULL(form);
    enum { COMMAND_SIZE = 4096 };
    char *marked = static_cast<char *>(alloca(2 * strlen(form) + 1));
    int marks = mark_words(form, marked);

    char command[COMMAND_SIZE];
    va_list ap;
    va_start(ap, form);
    int len = zevvprintf(command, COMMAND_SIZE, marked, ap);
    va_end(ap);
    if (len >= COMMAND_SIZE)
        return -1;

    int found = 0;
    char shown[2 * COMMAND_SIZE];
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (command[i] == word_separator) {
            shown[o++] = ' ';
            ++found;
        } else if (command[i] == redirection) {
            ++found;
            for (const auto &r : redirections)
                if (r.op == command[i + 1])
                    o += sprintf(shown + o, "%s", r.text);
            if (command[i + 1])
                ++i;
        } else {
            shown[o++] = command[i];
        }
    }
    shown[o] = 0;
    logmsg(0, "LIBU-950-T %s(): Running command %[']s", "call_system", shown);
    if (marks < 0 || found != marks)
        return command_failed(shown, -1);

    char *argv[COMMAND_SIZE / 2 + 1];
    int argc = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    bool ok = true;
    for (char *p = command; *p && ok;) {
        char *end = strchr(p, word_separator);
        if (end)
            *end = 0;
        if (*p == redirection)
            ok = add_redirection(&actions, p[1], p + 2);
        else if (*p)
            argv[argc++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    argv[argc] = nullptr;
    int rc;
    pid_t pid;
    if (!ok || argc == 0) {
        rc = -1;
    } else if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        rc = 127; // as a command interpreter answers for a program it cannot run
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return rc ? command_failed(shown, rc) : 0;
}

void unlink_ptr(void *ptrptr)
{
    void **p = static_cast<void **>(ptrptr);
    logmsg(0, "LIBU-950-T %s(): Cleaning pointer at %p, value=%p", "unlink_ptr", ptrptr, *p);
    *p = nullptr;
}

// ---- word dictionary ----

namespace {

int wordcmp(const char *a, const char *b)
{
    int r = strcasecmp(a, b);
    return r ? r : strcmp(a, b);
}

} // namespace

zev_word *addword(zev_word **head, const char *word, int code, int flags)
{
    ZEV_CHECK_NULL(head);
    ZEV_CHECK_NULL(word);
    zev_word **at = nullptr;  // the link that the new record takes
    zev_word **end = head;
    bool ordered = flags & (WORD_UNIQUE | WORD_SORTED);
    for (zev_word **link = head; *link; link = &(*link)->next) {
        end = &(*link)->next;
        if (!ordered)
            continue;
        if ((*link)->flags & WORD_RESTART)
            at = nullptr;
        else if (!at && wordcmp((*link)->word, word) >= 0)
            at = link;
    }
    if (!at)
        at = end;
    if ((flags & WORD_UNIQUE) && *at && strcmp((*at)->word, word) == 0) {
        logmsg(0, "LIBU-999-T %s(): Word %[']s already present", "addword", word);
        return nullptr;
    }
    zev_word *rec = static_cast<zev_word *>(pool_malloc(current_pool, sizeof(zev_word)));
    if (!rec)
        return nullptr;
    rec->word = (flags & WORD_COPY) ? pool_strdup(current_pool, word) : word;
    rec->code = code;
    rec->flags = flags;
    rec->next = *at;
    *at = rec;
    logmsg(0, "LIBU-999-T %s(): Allocated address=%p word=%[']s code=%d flags=%d", "addword", rec,
           rec->word, code, flags);
    return rec;
}

zev_word *findword(zev_word *list, const char *word)
{
    if (!word)
        return nullptr;
    for (; list; list = list->next)
        if (strcasecmp(list->word, word) == 0)
            return list;
    return nullptr;
}

void linkwords(zev_word *array)
{
    ZEV_CHECK_NULL(array);
    for (; array->word; ++array)
        array->next = array[1].word ? &array[1] : nullptr;
}

// ---- name tables ----

const name_entry *name2entry(const name_entry *table, const char *name)
{
    if (!table || !name)
        return nullptr;
    for (; table->name; ++table)
        if (strcasecmp(table->name, name) == 0)
            return table;
    return nullptr;
}

const char *code2name(const name_entry *table, int code)
{
    static char unknown[2][16];
    static int turn;
    if (!table)
        return "<NULL>";
    if (const name_entry *e = code2entry(table, code))
        return e->name;
    char *buf = unknown[turn];
    turn ^= 1;
    zevsnprintf(buf, sizeof unknown[0], "%u", static_cast<unsigned>(code));
    return buf;
}

// ---- text helpers ----

int tokencmp(const char *word, const char *token, int length)
{
    if (!word)
        return -1;
    if (length < 0 || strlen(word) != static_cast<size_t>(length))
        return 1;
    return strncasecmp(word, token, length) == 0 ? 0 : 1;
}

int prefixlen(const char *a, const char *b)
{
    ZEV_CHECK_NULL(a);
    ZEV_CHECK_NULL(b);
    int n = 0;
    while (a[n] && tolower(static_cast<unsigned char>(a[n])) == tolower(static_cast<unsigned char>(b[n])))
        ++n;
    return n;
}

int adtouq(const char *text, uint64_t *value, const char **end)
{
    ZEV_CHECK_NULL(text);
    if (!isdigit(static_cast<unsigned char>(text[0])))
        return EINVAL;
    int saved = errno;
    errno = 0;
    char *stop = nullptr;
    unsigned long long v = strtoull(text, &stop, 10);
    int err = errno;
    errno = saved;
    logmsg(0, "LIBU-920-T %s(): Conversion result: val=%['+.22]s(%p), err=%d, res=%qu", "adtouq",
           text, stop, err, static_cast<uint64_t>(v));
    if (end)
        *end = stop;
    if (err)
        return err;
    if (value)
        *value = v;
    return 0;
}

int trimmed_len(const char *text, int length)
{
    ZEV_CHECK_NULL(text);
    if (length < 0)
        length = static_cast<int>(strlen(text));
    while (length > 0 && isspace(static_cast<unsigned char>(text[length - 1])))
        --length;
    return length;
}

// ---- regular expression objects ----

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
    if (obj->pool)
        set_cleanup(obj->pool, freeregexp_cleanup, obj);
    logmsg(0, "LIBU-911-F %s(): Initialized regexp for %[']s at %p in %[']s", func, obj->pattern,
           obj, pool_label(obj->pool));
    return rc;
}

int host_flags(int option)
{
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
    pool *p = (option & RE_NO_POOL) ? nullptr : current_pool;
    option &= ~RE_NO_POOL;
    int flags = option == RE_PLAIN_ICASE ? 0 : host_flags(option);
    obj->option = option;
    obj->pool = p;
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
    if (!obj || obj->option == RE_RELEASED)
        return;
    logmsg(0, "LIBU-912-F %s(): Cleaning up regexp for %[']s at %p in %[']s", "freeregexp",
           obj->pattern, obj, pool_label(obj->pool));
    if (obj->re)
        zev_regfree(obj->re);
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
    if (!owner) {
        pool_free(obj->pattern);
        obj->pattern = nullptr;
        return makeregexp(obj, RE_REGEX_ICASE | RE_NO_POOL, text);
    }
    pool *saved = current_pool;
    current_pool = owner;
    int rc = makeregexp(obj, RE_REGEX_ICASE, text);
    current_pool = saved;
    return rc;
}

// ---- files ----

int fgetline(FILE *file, char *buffer, int size)
{
    ZEV_CHECK_NULL(file);
    ZEV_CHECK_NULL(buffer);
    int n = 0;
    int c;
    while ((c = getc(file)) != EOF && c != '\n') {
        if (n < size - 1)
            buffer[n] = static_cast<char>(c);
        ++n;
    }
    if (size > 0)
        buffer[n < size - 1 ? n : size - 1] = 0;
    if (c == EOF)
        return -1;
    logmsg(0, "LIBU-999-T %s(): Read %u byte(s): %['+.*]s", "fgetline", static_cast<unsigned>(n),
           size - 3 > 0 ? size - 3 : 0, buffer);
    return n;
}

FILE *zev_fopen(const char *path, const char *mode)
{
    ZEV_CHECK_NULL(path);
    ZEV_CHECK_NULL(mode);
    logmsg(0, "LIBU-945-D %s(): Opening file %[']s ...", "zev_fopen", path);
    FILE *f = fopen(path, mode);
    if (!f) {
        log_errno("VELK-100-E", "fopen", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-145-C %s(): Cannot open file %[']s", "zev_fopen", path);
    }
    return f;
}

FILE *rewrite_file(const char *path)
{
    ZEV_CHECK_NULL(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        log_errno("VELK-100-E", "open", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-140-C %s(): Cannot rewrite file %[']s", "rewrite_file", path);
        return nullptr;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        log_errno("VELK-100-E", "fdopen", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-140-C %s(): Cannot rewrite file %[']s", "rewrite_file", path);
        close(fd);
    }
    return f;
}

int zev_rename(const char *from, const char *to)
{
    ZEV_CHECK_NULL(from);
    ZEV_CHECK_NULL(to);
    if (rename(from, to) != 0) {
        log_errno("VELK-100-E", "rename", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-146-E %s(): Cannot rename file %[']s to %[']s", "zev_rename", from, to);
        return -1;
    }
    logmsg(0, "LIBU-946-D %s(): File %[']s renamed to %[']s", "zev_rename", from, to);
    return 0;
}

int zev_stat(const char *path, int expected, struct stat *st)
{
    ZEV_CHECK_NULL(path);
    logmsg(0, "LIBU-942-T %s(): Getting stat of %[']s file for type %d", "zev_stat", path, expected);
    struct stat buf;
    int type;
    if (stat(path, &buf) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            type = FILE_MISSING;
        } else {
            log_errno("VELK-100-E", "stat", __FILE_NAME__, __LINE__);
            type = FILE_STAT_FAILED;
        }
    } else {
        type = S_ISREG(buf.st_mode) ? FILE_REGULAR : S_ISDIR(buf.st_mode) ? FILE_DIRECTORY : FILE_OTHER;
        if (st)
            *st = buf;
    }
    if (type != FILE_STAT_FAILED) {
        if (type != FILE_MISSING && expected > FILE_OTHER)
            ZEV_INVALID("filetype", expected);
        if (expected == FILE_MISSING && type != FILE_MISSING)
            logmsg(0, "LIBU-143-E %s(): File %[']s already exists", "zev_stat", path);
        else if ((expected == FILE_REGULAR || expected == FILE_DIRECTORY) && type == FILE_MISSING)
            logmsg(0, "LIBU-142-E %s(): File %[']s does not exist", "zev_stat", path);
        else if ((expected == FILE_REGULAR || expected == FILE_DIRECTORY) && type != expected)
            logmsg(0, "LIBU-144-E %s(): File %[']s has incorrect type", "zev_stat", path);
    }
    logmsg(0, "LIBU-943-T %s(): Got stat of %[']s file: type=%d", "zev_stat", path, type);
    return type;
}

int check_filename(const char *name, int length, int extra)
{
    ZEV_CHECK_NULL(name);
    if (length < 0)
        length = static_cast<int>(strlen(name));
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!isalnum(c) && !strchr("_-+@,./: ", c)) {
            logmsg(0, "LIBU-530-E %s(): Illegal char %[']c in file name %['.*]s", "check_filename",
                   c, length, name);
            return -1;
        }
    }
    if (length + extra >= 260) {
        logmsg(0, "LIBU-330-E %s(): File name %['.*]s too long", "check_filename", length, name);
        return -1;
    }
    return 0;
}

void splitfn(const char *path, const char **base, const char **ext)
{
    ZEV_CHECK_NULL_NAMED(path, "filename");
    const char *slash = strrchr(path, '/');
    const char *b = slash ? slash + 1 : path;
    const char *dot = strrchr(b, '.');
    if (base)
        *base = b;
    if (ext)
        *ext = dot && dot != b ? dot : b + strlen(b);
}

// ---- path merging ----

namespace {

enum { MERGE_MAX = 258 };

struct path_buf {
    char text[4 * (MERGE_MAX + 2) + 8];
    size_t len = 0;
    void add(const char *s, size_t n)
    {
        memcpy(text + len, s, n);
        len += n;
        text[len] = 0;
    }
    void add(const char *s) { add(s, strlen(s)); }
};

size_t without_trailing_slash(const char *s)
{
    size_t n = strlen(s);
    while (n > 0 && s[n - 1] == '/')
        --n;
    return n;
}

const char *invalid_path(const char *part)
{
    logmsg(0, "LIBU-534-E mergename(): Path %[']s invalid", part);
    return nullptr;
}

// Resolves "." and ".." components behind the root in place; false when ".." would leave
// the root. A trailing "." or ".." counts like one followed by "/".
bool normalise(path_buf &b, size_t root)
{
    char out[sizeof b.text];
    size_t o = 0;
    size_t starts[sizeof b.text / 2]; // where each kept component begins in out
    size_t depth = 0;
    const char *s = b.text + root;
    while (*s == '/') {
        const char *comp = s + 1;
        const char *next = strchr(comp, '/');
        size_t n = next ? static_cast<size_t>(next - comp) : strlen(comp);
        if ((n == 1 && comp[0] == '.') || (n == 2 && comp[0] == '.' && comp[1] == '.')) {
            logmsg(0, "LIBU-933-F mergename(): Found dot at char # %ld in %[']s",
                   static_cast<long>(comp - b.text), b.text);
            if (n == 2) {
                if (depth == 0)
                    return false;
                o = starts[--depth];
            }
            if (!next) {
                out[o++] = '/';
                break;
            }
        } else {
            starts[depth++] = o;
            out[o++] = '/';
            memcpy(out + o, comp, n);
            o += n;
        }
        s = comp + n;
    }
    b.len = root;
    b.add(out, o);
    return true;
}

} // namespace

const char *mergename(const char *root, const char *dir, const char *reffile, const char *name)
{
    static char result[MERGE_MAX + 1];
    logmsg(0, "LIBU-932-T mergename(): Merging names %[']s, %[']s, %[']s, %[']s", root, dir,
           reffile, name);
    ZEV_CHECK_NULL(name);
    for (const char *part : {name, root, dir, reffile}) {
        if (part && strlen(part) > MERGE_MAX) {
            logmsg(0, "LIBU-533-E mergename(): Filename %[']s too long", part);
            return nullptr;
        }
    }
    path_buf b;
    b.text[0] = 0;
    if (root) {
        if (root[0] != '/')
            return invalid_path(root);
        b.add(root, without_trailing_slash(root));
    }
    size_t rootlen = b.len;
    if (name[0] == '/') {
        b.add(name);
    } else {
        if (!(reffile && reffile[0] == '/')) {
            if (dir) {
                if (dir[0] != '/')
                    return invalid_path(dir);
                b.add(dir, without_trailing_slash(dir));
            } else {
                char cwd[259];
                if (!getcwd(cwd, sizeof cwd)) {
                    log_errno("VELK-100-E", "getcwd", __FILE_NAME__, __LINE__);
                    return nullptr;
                }
                if (strcmp(cwd, "/") != 0)
                    b.add(cwd);
            }
            b.add("/");
        }
        if (reffile) {
            const char *slash = strrchr(reffile, '/');
            if (slash)
                b.add(reffile, slash - reffile + 1);
        }
        b.add(name);
    }
    if (!normalise(b, rootlen))
        return invalid_path(name);
    if (b.len > MERGE_MAX) {
        logmsg(0, "LIBU-533-E mergename(): Filename %[']s too long", name);
        return nullptr;
    }
    memcpy(result, b.text, b.len + 1);
    logmsg(0, "LIBU-934-T mergename(): Returning %[']s", result);
    return result;
}
