// Value types: names, spellings and compatibility.
#include "runtime/util.h"

#include <cstring>
#include <strings.h>

#include "runtime/log.h"

namespace {

// Indexed by value_type, so a new type needs its name at the same position; TYPE_NONE has the null
// slot.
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
    // The suffix is compared at the current end given by *len, so several suffixes can be cut one
    // after another without changing the text.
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
    // Limits the index to the named entries 1 to 16 of type_names.
    if (code < TYPE_UINT8 || code > TYPE_FRACT)
        ZEV_INVALID("type", code);
    return type_names[code];
}

// Reads a spelling with optional suffixes: "zone-NAME-LIST" gives TYPE_NAME and LIST_KIND_LIST,
// whatever stands in front of "-NAME". The return value is separate from the type: 2 for a set of
// names, addresses or sockets, the list kind itself for "key", -1 for a bare "name", otherwise 0.
// An unknown spelling also returns 0 and shows only as TYPE_NONE in *type.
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
    // Probes with a copy of the length, so "str-LIST-SET" keeps "str-LIST" as its remainder, which
    // matches no spelling and ends as TYPE_NONE.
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

// Returns 0 if a value of type src may go into dst, else -1. Unsigned types accept their own width
// and narrower ones: TYPE_UINT31 takes TYPE_UINT16 but not TYPE_UINT32. Destinations without a
// case, such as TYPE_ADDR, go to ZEV_INVALID.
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
    // The range tests rely on TYPE_UINT8 to TYPE_UINT64 being numbered by rising width. A port
    // counts as a 16-bit number and is named separately because its code lies outside that range.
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
