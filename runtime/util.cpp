// Small helpers: pointer cleaning, the word dictionary, name tables and text helpers.
#include "runtime/util.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

// Takes the address of a pointer variable and sets that variable to null. What it pointed to is
// not released.
void unlink_ptr(void *ptrptr)
{
    void **p = static_cast<void **>(ptrptr);
    logmsg(0, "LIBU-950-T %s(): Cleaning pointer at %p, value=%p", "unlink_ptr", ptrptr, *p);
    *p = nullptr;
}

// ---- word dictionary ----

namespace {

// Ignores case first and uses it only to break a tie, so "Abc" and "abc" are neighbours but not
// equal.
int wordcmp(const char *a, const char *b)
{
    int r = strcasecmp(a, b);
    return r ? r : strcmp(a, b);
}

} // namespace

// Returns the new record, or null for a refused duplicate or a failed allocation. Without
// WORD_COPY the record keeps the caller's pointer, so the word must live as long as the list.
zev_word *addword(zev_word **head, const char *word, int code, int flags)
{
    ZEV_CHECK_NULL(head);
    ZEV_CHECK_NULL(word);
    zev_word **at = nullptr;  // the link that the new record takes
    zev_word **end = head;
    bool ordered = flags & (WORD_UNIQUE | WORD_SORTED);
    // Remembers the first link whose word is not smaller than the new one: "c" goes in front of
    // "d" in "b, d". A WORD_RESTART entry discards that place, so the walk continues to the end
    // and sorts into the section behind the last such entry.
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
    // One comparison is enough, because an equal word in a sorted section sits exactly at the
    // insertion place. Words that differ in case are both kept.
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

// Turns an array that ends with a null word into a list that findword() can walk. An empty array
// is left as it is.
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
    // Two buffers take turns, so two unknown codes can appear in one message; a third call
    // overwrites the first text.
    char *buf = unknown[turn];
    turn ^= 1;
    zevsnprintf(buf, sizeof unknown[0], "%u", static_cast<unsigned>(code));
    return buf;
}

// ---- text helpers ----

int tokencmp(const char *word, const char *token, int length)
{
    // The result tells equal (0) from unequal and gives no order. The token needs no zero at
    // length.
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
    // strtoull() would also take leading blanks and a sign; here the first character must be a
    // digit.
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
    // The end is stored even on overflow, when ERANGE is returned and *value stays untouched.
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
