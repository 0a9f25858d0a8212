// Conversion of argument values: integers with units and enumerations, names, addresses,
// sockets, texts, patterns, and lists of any of them.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "cfg/access.h"
#include "cfg/reader-internal.h"
#include "runtime/pool.h"
#include "runtime/porting.h"

namespace {

// The reader's shared state. The functions here look at its current atom and move on with
// cfg_nextatom, so each must leave the atom where its caller expects it.
cfg_reader_state &R = cfg_reader;

// One converted value, as a list member takes it (a name by its text first).
union elem_value {
    cfg_value v;
    cfg_name_value name;
};

// Callers rely on this not returning: after it, range_check would go on with a maximum of 0 and
// getelemvalue with r unset.
[[noreturn]] void invalid_type(int type)
{
    ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "argument TYPE", type);
}

// Tells getlist which types can form a range from IPv4 addresses alone.
bool is_addr_type(int type)
{
    return type == TYPE_HOST || type == TYPE_NET || type == TYPE_ADDR || type == TYPE_SOCK;
}

// Finds a keyword without regard to case, or returns null, also when there is no table. The table
// ends at a null keyword. Comparing first letters saves most of the full comparisons.
const cfg_enum_value *find_keyword(const cfg_enum *en, const char *word)
{
    if (!en || !en->values)
        return nullptr;
    const int first = ascii_lower(word[0]);
    for (const cfg_enum_value *v = en->values; v->keyword; ++v)
        if (ascii_lower(v->keyword[0]) == first && strcasecmp(v->keyword, word) == 0)
            return v;
    return nullptr;
}

// Skips to the brace that closes depth open ones (consumed); stops early at ';' or the
// end of input.
void skip_braces(int depth)
{
    // Started at depth 0 on '{', the first round raises the depth to 1, so "{ a, { b }, c }" runs
    // through 1, 2, 1 and 0 and ends behind the last brace. Started at 1, the opening brace counts
    // as already read. A ';' is left in place, so a missing '}' cannot swallow the next statement.
    for (;;) {
        switch (R.atom) {
        case ATOM_SEMICOLON:
        case ATOM_EOF:
            return;
        case ATOM_LBRACE:
            ++depth;
            break;
        case ATOM_RBRACE:
            if (--depth <= 0) {
                cfg_nextatom();
                return;
            }
            break;
        default:
            break;
        }
        cfg_nextatom();
    }
}

// A '*' or a brace group with nested braces.
void skip_list_value()
{
    if (R.atom == ATOM_STAR)
        cfg_nextatom();
    else
        skip_braces(0);
}

// The rest of a list whose '{' has been read.
void skip_list_rest() { skip_braces(1); }

// Host names and name patterns where the argument or the read refuses them (reported).
bool names_refused(const char *item, const char *arg, int type, int restrict_bits)
{
    // Names pass when three things agree: the argument does not forbid them, the read does not
    // forbid them, and the type is TYPE_HOST. Net and addr values therefore refuse names whatever
    // the options say.
    if (!(restrict_bits & ADDR_NO_NAMES) && !(R.options & OPT_NO_HOSTNAMES) && type == TYPE_HOST)
        return false;
    CFGR_FAULT("CFGR-546-E %[]F %s (value of '%s.%s') not allowed here", "Hostnames", item, arg);
    return true;
}

// A host, net or addr value from the current atom, without reading further.
int convert_address(const char *item, const char *arg, int type, int flags, int restrict_bits, ip_addr *dest)
{
    // The old value is released first, so dest must hold a valid or zeroed address on entry.
    // Clearing it then leaves an empty address behind if the conversion fails.
    freeip(dest);
    memset(dest, 0, sizeof *dest);
    switch (R.atom) {
    case ATOM_WORD:
    case ATOM_STRING: {
        if (names_refused(item, arg, type, restrict_bits))
            return ARG_BAD_VALUE;
        const char *text = cfg_atomtext();
        size_t n = strlen(text);
        if (n == 0) {
            CFGR_FAULT("CFGR-544-E %[]F Empty hostname (value of '%s.%s') not allowed", item, arg);
            return ARG_BAD_VALUE;
        }
        // A name of exactly CFG_HOSTNAME_MAX bytes is accepted. A longer one gets two messages,
        // the first naming the argument, the second showing the text with its length and the
        // limit.
        if (n > CFG_HOSTNAME_MAX) {
            logmsg(0, "CFGR-549-E %[]F Hostname (value of '%s.%s') too long", print_parser_pos, &cfg_parser.tokpos,
                   item, arg);
            CFGR_FAULT("CFGR-549-E %[]F Hostname: %[']s (%d B), limit: %d B", text, static_cast<int>(n),
                       CFG_HOSTNAME_MAX);
            return ARG_BAD_VALUE;
        }
        dest->name = pool_strdup(current_pool, text);
        if (!dest->name)
            return ARG_STOP;
        dest->type = IP_DOMAIN;
        return ARG_NEXT;
    }
    case ATOM_REGEXP:
        if (names_refused(item, arg, type, restrict_bits))
            return ARG_BAD_VALUE;
        // Patterns make sense for matching, so they are taken for members of extended lists and
        // refused where one definite host is needed.
        if (!(flags & LIST_EXTEND)) {
            CFGR_FAULT("CFGR-525-E %[]F Host name or IP address for '%s.%s' expected", item, arg);
            return ARG_BAD_VALUE;
        }
        dest->type = IP_PATTERN;
        // A plain struct assignment: nothing is compiled anew, and dest points to the same pattern
        // as the atom.
        dest->re = *static_cast<regexp_obj *>(R.atomval);
        return ARG_NEXT;
    case ATOM_ADDR:
    case ATOM_NET: {
        ip_addr *a = static_cast<ip_addr *>(R.atomval);
        int r = ARG_NEXT;
        // The tests form one chain, so an address gets at most one message, and a forbidden family
        // is reported before an unfit mask.
        if ((restrict_bits & ADDR_NO_IPV4) && a->type == IP_V4) {
            CFGR_FAULT("CFGR-546-E %[]F %s (value of '%s.%s') not allowed here", "IPv4 addresses", item, arg);
            r = ARG_BAD_VALUE;
        } else if ((restrict_bits & ADDR_NO_IPV6) && a->type == IP_V6) {
            CFGR_FAULT("CFGR-546-E %[]F %s (value of '%s.%s') not allowed here", "IPv6 addresses", item, arg);
            r = ARG_BAD_VALUE;
        } else if (checkiptype(a, R.atom == ATOM_NET, type, (flags & LIST_EXTEND) != 0) != 0) {
            CFGR_FAULT("CFGR-529-E %[]F IP address and mask/prefix incompatible for '%s.%s'", item, arg);
            r = ARG_BAD_VALUE;
        }
        // A refused address is copied too: ARG_BAD_VALUE means the syntax was right, so the caller
        // can read on with a filled dest.
        if (dupip(current_pool, dest, a) != 0)
            return ARG_STOP;
        return r;
    }
    default:
        if (flags & LIST_EXTEND)
            CFGR_FAULT("CFGR-526-E %[]F Host name/regexp or IP network for '%s.%s' expected", item, arg);
        else
            CFGR_FAULT("CFGR-525-E %[]F Host name or IP address for '%s.%s' expected", item, arg);
        // The atom is no address at all, so the result is more severe than for a bad value and the
        // statement is given up.
        return ARG_SKIP_STATEMENT;
    }
}

// Tests v against the type's limit and writes *value on failure too, because getelemvalue stores
// the number before it looks at the result. The type must be one of those listed; others end in
// the panic.
int range_check(const char *item, const char *arg, int type, uint64_t v, uint64_t *value)
{
    uint64_t max = 0;
    switch (type) {
    case TYPE_UINT8:
        max = 255;
        break;
    case TYPE_UINT16:
    case TYPE_PORT:
        max = 65535;
        break;
    case TYPE_UINT31:
        max = 2147483647;
        break;
    case TYPE_UINT32:
        max = 4294967295u;
        break;
    case TYPE_FRACT:
        // Whole numbers are multiplied by 1000 below, and this limit keeps the product within 31
        // bits: 2147483 becomes 2147483000, while 2147484 would pass 2147483647.
        max = 2147483;
        break;
    case TYPE_UINT64:
        max = UINT64_MAX;
        break;
    case TYPE_TIME:
        // Times are hours * 100 + minutes. 2359 and 2400 pass, 2401 is above the bound, and 1260
        // fails because its last two digits are 60.
        if (v > 2400 || v % 100 > 59) {
            CFGR_FAULT("CFGR-548-E %[]F Time value (%04qu) for '%s.%s' is illegal", v, item, arg);
            *value = v;
            return ARG_BAD_VALUE;
        }
        *value = v;
        return ARG_NEXT;
    default:
        invalid_type(type);
    }
    if (v > max) {
        CFGR_FAULT("CFGR-542-E %[]F Value (%qu) is larger than maximum (%qu) of type %[']s for '%s.%s'", v, max,
                   type2str(type), item, arg);
        *value = v;
        return ARG_BAD_VALUE;
    }
    *value = type == TYPE_FRACT ? v * 1000 : v;
    return ARG_NEXT;
}

// The list case of getelemvalue.
int convert_list(const char *item, const char *arg, int type, const cfg_enum *en, int flags, int restrict_bits,
                 cfg_list **dest)
{
    // The previous list is released and *dest cleared at once, so a failure below leaves a null
    // list and not a dangling one.
    freelist(*dest);
    *dest = nullptr;
    int options = flags & (LIST_SIMPLE | LIST_EXTEND);
    if (R.atom == ATOM_STAR || R.atom == ATOM_LBRACE) {
        bool star = R.atom == ATOM_STAR;
        if (star) {
            // A '*' adds no members: it is an empty list carrying LIST_ANY.
            options |= LIST_ANY;
            if (!(flags & LIST_EXTEND))
                CFGR_FAULT("CFGR-563-E %[]F '*' not allowed for simple list ('%s.%s')", item, arg);
        }
        cfg_list *list = makelist(type, options, 0);
        if (!list) {
            CFGR_FAULT("CFGR-162-C %[]F Making of sub-list (for '%s.%s') failed", item, arg);
            // With no list to fill, one atom is passed so that the reader moves on, unless it
            // already stands at the end of the statement, which the caller must still see.
            if (!cfg_atom_ends_statement())
                cfg_nextatom();
            return ARG_SKIP_STATEMENT;
        }
        if (star) {
            *dest = list;
            cfg_nextatom();
            return ARG_NEXT;
        }
        // getlist expects '{' to be the current atom and steps over it itself. The list is handed
        // to *dest just on full success; otherwise it is freed here.
        int r = getlist(item, arg, type, en, restrict_bits, list);
        if (r != ARG_NEXT)
            freelist(list);
        else
            *dest = list;
        return r;
    }
    elem_value value;
    // Zeroing matters: the address and pattern conversions first release what their destination
    // holds.
    memset(&value, 0, sizeof value);
    // A bare value stands for a list of one. Passing LIST_EXTEND alone drops LIST_SIMPLE, which
    // would lead getelemvalue straight back into convert_list.
    int r = getelemvalue(item, arg, type, en, flags & LIST_EXTEND, restrict_bits, &value);
    if (r != ARG_NEXT) {
        CFGR_FAULT("CFGR-564-E %[]F List assignment of '%s.%s' failed", item, arg);
        return r;
    }
    cfg_list *list = makelist(type, options, 0);
    if (!list || addmember(list, 0, &value, nullptr) != 0) {
        CFGR_FAULT("CFGR-161-C %[]F Value of '%s.%s' - conversion to list failed", item, arg);
        if (list)
            freemember(list, &value, nullptr);
        freelist(list);
        return ARG_BAD_VALUE;
    }
    *dest = list;
    return ARG_NEXT;
}

// Remembers the text of the current atom for those who show it (defaults of the schema).
void keep_value_text(const char *text, bool append)
{
    // Used for the port of a socket, so that host www and port 80 are kept as "www : 80".
    if (append) {
        zev_strlcat(R.value_text, " : ", sizeof R.value_text);
        zev_strlcat(R.value_text, text, sizeof R.value_text);
        return;
    }
    // The token of a word, an address or a number holds no zero byte: its length is known.
    bool plain = R.atom == ATOM_WORD || R.atom == ATOM_ADDR || R.atom == ATOM_NET || R.atom == ATOM_INT ||
                 R.atom == ATOM_FRACT;
    size_t n = plain && text == cfg_parser.token ? static_cast<size_t>(cfg_parser.toklen) : strlen(text);
    // Overlong text is cut to leave room for the closing zero.
    if (n >= sizeof R.value_text)
        n = sizeof R.value_text - 1;
    memcpy(R.value_text, text, n);
    R.value_text[n] = 0;
}

} // namespace

// Turns the current atom into an integer without moving past it; that is left to the caller.
// *value starts at 0, so it is defined on each path, including those that fail before a number is
// known.
int parseintvalue(const char *item, const char *arg, int type, const cfg_enum *en, uint64_t *value)
{
    *value = 0;
    logmsg(0, "CFGR-900-T %s(): Checking integer for '%s.%s', type %d", "parseintvalue", item, arg, type);
    switch (R.atom) {
    case ATOM_INT: {
        uint64_t v = *static_cast<const uint64_t *>(R.atomval);
        // An enumeration may insist on its keywords, which is tested before the number is.
        // Otherwise the enumeration's maximum applies first and the type's own range after it.
        if (en && (en->flags & ENUM_KEYWORDS_ONLY)) {
            CFGR_FAULT("CFGR-545-E %[]F Integer values not allowed for enumeration %[']s (for '%s.%s')", en->name,
                       item, arg);
            return ARG_SKIP_STATEMENT;
        }
        if (en && v > en->max) {
            CFGR_FAULT("CFGR-542-E %[]F Value (%qu) is larger than maximum (%u) of type %[']s for '%s.%s'", v,
                       en->max, en->name, item, arg);
            return ARG_SKIP_STATEMENT;
        }
        return range_check(item, arg, type, v, value);
    }
    case ATOM_FRACT:
        // A fraction arrives already scaled and is stored as it is, whereas the whole number 5
        // goes through range_check and becomes 5000.
        if (type == TYPE_FRACT) {
            *value = *static_cast<const uint64_t *>(R.atomval);
            return ARG_NEXT;
        }
        CFGR_FAULT("CFGR-541-E %[]F Fractional values not allowed for '%s.%s'", item, arg);
        return ARG_SKIP_STATEMENT;
    case ATOM_WORD: {
        const char *word = cfg_atomtext();
        if (en) {
            const cfg_enum_value *kv = find_keyword(en, word);
            if (!kv) {
                CFGR_FAULT("CFGR-547-E %[]F Keyword %[']s is not of type %[']s for '%s.%s'", word, en->name, item,
                           arg);
                return ARG_SKIP_STATEMENT;
            }
            // Keyword values pass the same range test as written numbers, so a table entry too
            // large for the type is reported and not cut.
            return range_check(item, arg, type, kv->value, value);
        }
        if (type == TYPE_PORT) {
            // A null protocol finds no service at all: a name of either protocol is taken.
            unsigned port = port2n(word, "tcp");
            if (!port)
                port = port2n(word, "udp");
            if (port) {
                *value = port;
                return ARG_NEXT;
            }
            CFGR_FAULT("CFGR-543-E %[]F Cannot find service named %[']s for '%s.%s'", word, item, arg);
            return ARG_SKIP_STATEMENT;
        }
        CFGR_FAULT("CFGR-521-E %[]F Integer value for '%s.%s' expected", item, arg);
        return ARG_SKIP_STATEMENT;
    }
    default:
        if (en)
            CFGR_FAULT("CFGR-524-E %[]F Keyword of type %[']s for '%s.%s' expected", en->name, item, arg);
        else
            CFGR_FAULT("CFGR-521-E %[]F Integer value for '%s.%s' expected", item, arg);
        return ARG_SKIP_STATEMENT;
    }
}

// Converts one value into dest, whose layout follows from type and flags: a cfg_list pointer with
// LIST_SIMPLE, a regexp_obj instead of a char pointer for TYPE_STR with LIST_EXTEND. Optional
// forms are recognised before anything is consumed, so an absent one leaves both atom and dest
// untouched for the next argument.
int getelemvalue(const char *item, const char *arg, int type, const cfg_enum *en, int flags, int restrict_bits,
                 void *dest)
{
    // Values may be secrets: the trace names the argument, never the atom.
    logmsg(0, "CFGR-902-T %s(): Getting value for '%s.%s', type %d", "getelemvalue", item, arg, type);
    if (cfg_atom_ends_statement()) {
        // An absent selector keeps its default, and the arguments of the branch that the
        // default selects are still due: the parser goes on to them, as after an absent
        // keyword-form argument.
        if (flags & ELEM_OPTIONAL)
            return (flags & (ELEM_OWN_KEYWORD | ELEM_ENUM_WORD)) ? ARG_NEXT : ARG_END;
        CFGR_FAULT("CFGR-540-E %[]F Value must be present for '%s.%s'", item, arg);
        return ARG_END;
    }
    // The argument is introduced by its own name. If another word stands there and the argument is
    // optional, that word is left for whoever comes next.
    if (flags & ELEM_OWN_KEYWORD) {
        if (R.atom != ATOM_WORD || strcasecmp(cfg_atomtext(), arg) != 0) {
            if (flags & ELEM_OPTIONAL)
                return ARG_NEXT;
            CFGR_FAULT("CFGR-520-E %[]F Keyword %[']s expected", arg);
            return ARG_SKIP_STATEMENT;
        }
        // The keyword is the whole value here: its presence is stored as 1 and nothing is read
        // after it.
        if (type == TYPE_WORD) {
            *static_cast<uint8_t *>(dest) = 1;
            keep_value_text(cfg_atomtext(), false);
            cfg_nextatom();
            return ARG_NEXT;
        }
        cfg_nextatom();
    }
    // Without a keyword of its own, an optional enumeration can be told apart just by its words,
    // so a word it does not know is taken to belong to the next argument.
    if ((flags & ELEM_ENUM_WORD) && (flags & ELEM_OPTIONAL)) {
        if (R.atom != ATOM_WORD || !find_keyword(en, cfg_atomtext()))
            return ARG_NEXT;
    }
    if (flags & LIST_SIMPLE)
        return convert_list(item, arg, type, en, flags, restrict_bits, static_cast<cfg_list **>(dest));
    if (R.atom == ATOM_LBRACE || R.atom == ATOM_STAR) {
        // The whole group is passed over, nested braces included, so its contents are not misread
        // as further arguments.
        CFGR_FAULT("CFGR-569-E %[]F List of values for '%s.%s' is not possible", item, arg);
        skip_list_value();
        return ARG_SKIP_STATEMENT;
    }
    keep_value_text(cfg_atomtext(), false);
    int r;
    if (is_integer_type(type)) {
        uint64_t v;
        r = parseintvalue(item, arg, type, en, &v);
        // Stored whatever the result; parseintvalue sets v on every path, so no undefined number
        // reaches dest.
        cfg_store_uint(type, v, dest);
    } else {
        switch (type) {
        case TYPE_NAME: {
            cfg_name_value *nv = static_cast<cfg_name_value *>(dest);
            memset(nv, 0, sizeof *nv);
            // The position is kept with the name, next to its text, since at this point the name
            // is just text and has not been resolved.
            nv->pos = cfg_parser.tokpos;
            if (cfg_atom_is_name()) {
                nv->name = pool_strdup(current_pool, cfg_atomtext());
                r = nv->name ? ARG_NEXT : ARG_STOP;
            } else {
                CFGR_FAULT("CFGR-530-E %[]F Section name expected (for '%s.%s')", item, arg);
                r = ARG_SKIP_STATEMENT;
            }
            break;
        }
        case TYPE_HOST:
        case TYPE_NET:
        case TYPE_ADDR:
            r = convert_address(item, arg, type, flags, restrict_bits, static_cast<ip_addr *>(dest));
            break;
        case TYPE_SOCK: {
            ip_addr *a = static_cast<ip_addr *>(dest);
            // The host part is converted as TYPE_HOST with no flags, so names are possible but
            // patterns are not, even inside an extended list.
            r = convert_address(item, arg, TYPE_HOST, 0, restrict_bits, a);
            // The result codes are ordered by severity, here and below. Up to ARG_BAD_VALUE the
            // syntax was right, so the port is still read and its faults are reported in the same
            // pass.
            if (r > ARG_BAD_VALUE)
                break;
            cfg_nextatom();
            if (R.atom != ATOM_COLON) {
                CFGR_FAULT("CFGR-528-E %[]F Port specification for '%s.%s' expected", item, arg);
                r = ARG_SKIP_STATEMENT;
                break;
            }
            cfg_nextatom();
            keep_value_text(cfg_atomtext(), true);
            uint64_t port;
            int rp = parseintvalue(item, arg, TYPE_PORT, nullptr, &port);
            // The port is kept in network byte order. A valid one is at most 65535, so the cast
            // loses nothing.
            a->port = htons(static_cast<uint16_t>(port));
            // The worse of the two results counts, so a good port cannot hide a refused host.
            if (rp > r)
                r = rp;
            break;
        }
        case TYPE_STR:
            // Plain arguments keep the text itself. Members of extended lists become patterns,
            // where a word or string is made a literal, case-insensitive one, so that matching
            // need not tell the two forms apart.
            if (!(flags & LIST_EXTEND)) {
                char **text = static_cast<char **>(dest);
                *text = nullptr;
                if (R.atom == ATOM_WORD || R.atom == ATOM_STRING) {
                    *text = pool_strdup(current_pool, cfg_atomtext());
                    r = *text ? ARG_NEXT : ARG_STOP;
                    break;
                }
            } else {
                regexp_obj *re = static_cast<regexp_obj *>(dest);
                freeregexp(re);
                memset(re, 0, sizeof *re);
                if (R.atom == ATOM_WORD || R.atom == ATOM_STRING) {
                    r = makeregexp(re, RE_PLAIN_ICASE, cfg_atomtext()) == 0 ? ARG_NEXT : ARG_STOP;
                    break;
                }
                if (R.atom == ATOM_REGEXP) {
                    *re = *static_cast<regexp_obj *>(R.atomval);
                    r = ARG_NEXT;
                    break;
                }
            }
            // Reached from both forms when the atom fits neither, since each success leaves the
            // switch before this.
            CFGR_FAULT("CFGR-523-E %[]F String value for '%s.%s' expected", item, arg);
            r = ARG_SKIP_STATEMENT;
            break;
        case TYPE_RE: {
            regexp_obj *re = static_cast<regexp_obj *>(dest);
            freeregexp(re);
            memset(re, 0, sizeof *re);
            if (R.atom == ATOM_REGEXP) {
                *re = *static_cast<regexp_obj *>(R.atomval);
                r = ARG_NEXT;
            } else {
                CFGR_FAULT("CFGR-527-E %[]F Regular expression for '%s.%s' expected", item, arg);
                r = ARG_SKIP_STATEMENT;
            }
            break;
        }
        default:
            invalid_type(type);
        }
    }
    // After a usable or merely bad value its atom is passed. After a worse result the atom is
    // passed too, unless it ends the statement: the caller needs that one to find its place again.
    if (r <= ARG_BAD_VALUE || !cfg_atom_ends_statement())
        cfg_nextatom();
    return r;
}

// Reads the members of a brace group into list, entered with '{' as the current atom and left
// behind the matching '}'. Nested groups are read by recursion into sub-lists. The caller keeps
// ownership of list, whatever the result.
int getlist(const char *item, const char *arg, int type, const cfg_enum *en, int restrict_bits, cfg_list *list)
{
    if (!list)
        return ARG_SKIP_STATEMENT;
    logmsg(0, "CFGR-901-T %s(): Getting list for '%s.%s', type %d", "getlist", item, arg, type);
    cfg_nextatom();
    // An empty group is valid and leaves the list without members.
    if (R.atom == ATOM_RBRACE) {
        cfg_nextatom();
        return ARG_NEXT;
    }
    bool extended = (list->options & LIST_EXTEND) != 0;
    for (;;) {
        int r = ARG_NEXT;
        int excluding = 0;
        if (R.atom == ATOM_NOT) {
            excluding = 1;
            if (!extended)
                CFGR_FAULT("CFGR-561-E %[]F Exclude-members not allowed for simple list ('%s.%s')", item, arg);
            cfg_nextatom();
        }
        if (R.atom == ATOM_STAR || R.atom == ATOM_LBRACE) {
            bool star = R.atom == ATOM_STAR;
            // A sub-list takes over its parent's options and lies one level deeper; '*' becomes a
            // sub-list with LIST_ANY, as at the top level.
            int options = list->options | (star && extended ? LIST_ANY : 0);
            cfg_list *sub = makelist(type, options, list->level + 1);
            if (!sub) {
                CFGR_FAULT("CFGR-162-C %[]F Making of sub-list (for '%s.%s') failed", item, arg);
                skip_list_value();
                r = ARG_SKIP_STATEMENT;
            } else if (star) {
                if (!extended) {
                    CFGR_FAULT("CFGR-563-E %[]F '*' not allowed for simple list ('%s.%s')", item, arg);
                    r = ARG_BAD_VALUE;
                }
                cfg_nextatom();
            } else {
                r = getlist(item, arg, type, en, restrict_bits, sub);
            }
            if (sub && r == ARG_NEXT) {
                // After success the parent list owns sub. If adding fails, it is freed here and
                // the rest of this group is skipped.
                if (addsublist(list, excluding, sub) != 0) {
                    freelist(sub);
                    CFGR_FAULT("CFGR-160-E %[]F Adding to a list failed for '%s.%s'", item, arg);
                    skip_list_rest();
                    return ARG_SKIP_STATEMENT;
                }
            } else {
                freelist(sub);
            }
        } else {
            elem_value lo, hi;
            // Both ends are zeroed, as the conversions release old contents and freemember may
            // meet an upper end that was not filled.
            memset(&lo, 0, sizeof lo);
            memset(&hi, 0, sizeof hi);
            bool range = false;
            r = getelemvalue(item, arg, type, en, list->options & LIST_EXTEND, restrict_bits, &lo);
            // getelemvalue has already moved past the lower end, so a '-' here can just mean a
            // range.
            if (r <= ARG_BAD_VALUE && R.atom == ATOM_MINUS) {
                range = true;
                int rr = ARG_NEXT;
                // Ranges need an order: numbers have one, addresses are accepted from an IPv4
                // lower end, while strings, patterns and keyword-only enumerations are refused.
                if (!extended) {
                    CFGR_FAULT("CFGR-562-E %[]F Range of values not allowed for simple list ('%s.%s')", item, arg);
                    rr = ARG_BAD_VALUE;
                } else if ((is_addr_type(type) && lo.v.host.type != IP_V4) || type == TYPE_STR || type == TYPE_RE) {
                    CFGR_FAULT("CFGR-566-E %[]F Range of values of type %[']s ('%s.%s') is not allowed",
                               type2str(type), item, arg);
                    rr = ARG_BAD_VALUE;
                } else if (!is_addr_type(type) && en && (en->flags & ENUM_KEYWORDS_ONLY)) {
                    CFGR_FAULT("CFGR-566-E %[]F Range of values of type %[']s ('%s.%s') is not allowed", en->name,
                               item, arg);
                    rr = ARG_BAD_VALUE;
                }
                cfg_nextatom();
                // The upper end is read even if the range was refused, so the reader stands behind
                // it and the next ',' or '}' is found.
                int rh = getelemvalue(item, arg, type, en, list->options & LIST_EXTEND, restrict_bits, &hi);
                // The most severe of the three results decides whether the member is added: a good
                // lower end with a bad upper one gives ARG_BAD_VALUE.
                r = std::max({r, rr, rh});
            }
            if (r == ARG_NEXT) {
                if (addmember(list, excluding, &lo, range ? &hi : nullptr) != 0) {
                    // Both ends belong to this function until addmember succeeds, so they are
                    // released here and in the branch below.
                    freemember(list, &lo, range ? &hi : nullptr);
                    CFGR_FAULT("CFGR-160-E %[]F Adding to a list failed for '%s.%s'", item, arg);
                    skip_list_rest();
                    return ARG_SKIP_STATEMENT;
                }
            } else {
                freemember(list, &lo, range ? &hi : nullptr);
            }
        }
        if (R.atom == ATOM_COMMA) {
            cfg_nextatom();
            continue;
        }
        if (R.atom == ATOM_RBRACE) {
            // Just a warning: the list is still accepted.
            if (listisexcl(list))
                logmsg(0, "CFGR-560-W %[]F Last member of list '%s.%s' is excluding", print_parser_pos,
                       &cfg_parser.tokpos, item, arg);
            cfg_nextatom();
            return r;
        }
        CFGR_FAULT("CFGR-513-E %[]F ',' or '}' expected");
        // Skips to the brace that closes this group. For "{ { a b }, c }" the inner call stops at
        // b and ends behind its '}', so the outer one drops the sub-list, finds the ',' and still
        // checks c.
        skip_list_rest();
        return ARG_SKIP_STATEMENT;
    }
}
