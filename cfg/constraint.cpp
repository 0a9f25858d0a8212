// Constraint conditions: the expression texts the CASE compiler stores, parsed into trees
// whose member paths are resolved to places in the owner's structure.
#include "cfg/constraint.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "cfg/access.h"
#include "cfg/checks.h"
#include "cfg/readcfg.h"
#include "runtime/lists.h"
#include "runtime/log.h"

namespace {

// A value with its C type: int, unsigned int, long, unsigned long (LP64). The bits are
// kept as the 64-bit pattern of the value, sign-extended for the signed types.
enum ckind { K_INT, K_UINT, K_LONG, K_ULONG };

struct cval {
    ckind k;
    uint64_t u;
};

bool is_signed(ckind k) { return k == K_INT || k == K_LONG; }
// Signed and unsigned types of the same width share a rank, so common can settle a mixed pair by
// comparing two small numbers.
int rank(ckind k) { return k == K_INT || k == K_UINT ? 1 : 2; }

// Brings bits into the one pattern the type allows: an int is cut to 32 bits and sign-extended, an
// unsigned int is cut and zero-extended, the long types keep 64 bits. For 0xffffffff, K_INT gives
// the 64-bit pattern of -1 and K_UINT gives 4294967295. Comparisons look at whole patterns, so
// equal values must have equal ones.
cval make(ckind k, uint64_t bits)
{
    switch (k) {
    case K_INT:
        return {k, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits)))};
    case K_UINT:
        return {k, bits & 0xffffffffu};
    default:
        return {k, bits};
    }
}

// The usual arithmetic conversions between two promoted operands.
ckind common(ckind a, ckind b)
{
    if (a == b)
        return a;
    if (is_signed(a) == is_signed(b))
        return rank(a) >= rank(b) ? a : b;
    // The signs differ from here on. The unsigned type wins at equal or higher rank, so int with
    // unsigned int gives unsigned int; long with unsigned int has the higher signed rank and stays
    // long.
    ckind u = is_signed(a) ? b : a;
    ckind s = is_signed(a) ? a : b;
    if (rank(u) >= rank(s))
        return u;
    return s; // long holds every unsigned int
}

// Both sides are converted before they are compared, with C's surprises: an int -1 against an
// unsigned int 1 becomes 4294967295 and is not less.
bool less(cval a, cval b)
{
    ckind k = common(a.k, b.k);
    a = make(k, a.u);
    b = make(k, b.u);
    return is_signed(k) ? static_cast<int64_t>(a.u) < static_cast<int64_t>(b.u) : a.u < b.u;
}

bool equal(cval a, cval b)
{
    ckind k = common(a.k, b.k);
    return make(k, a.u).u == make(k, b.u).u;
}

cval truth(bool b) { return {K_INT, b ? 1u : 0u}; }

enum nop {
    N_CONST, N_LOAD, N_PRESENT, N_LISTTYPE, N_STRLEN, N_CHECK,
    N_NOT, N_NEG, N_AND, N_OR, N_EQ, N_NE, N_LT, N_LE, N_GT, N_GE, N_SUB, N_ADD,
};

// Operands are indices into cfg_cond::nodes, not pointers, because the vector moves its nodes as
// it grows; -1 stands for no operand. Which of c, h and fn counts depends on op.
struct node {
    explicit node(nop o) : op(o) {}
    nop op;
    int a = -1, b = -1;
    cval c{K_INT, 0};
    cfg_handle h;
    cdf_check_fn fn = nullptr;
};

} // namespace

// A tree in a flat vector. Operands are added before the operator that joins them, so a child's
// index is lower than its parent's. The root has to be set before eval runs, as it is used as an
// index unchecked.
struct cfg_cond {
    std::vector<node> nodes;
    int root = -1;
};

namespace {

// Recursive descent with one token of look-ahead: tok is the current token and p stands just
// behind it. The grammar methods start with their first token current, leave the one after their
// text current, and return a node index, or -1 once fail has noted the reason.
struct parser {
    parser(const cdf_node *o, const char *t) : owner(o), text(t), p(t) {}
    const cdf_node *owner;
    const char *text;
    const char *p;
    std::string tok;
    bool ident = false, number = false;
    std::string error;
    cfg_cond cond;

    // Keeps the first reason and ignores later ones. The offset is taken from p, so it points
    // behind the current token. The fixed false lets path return the call directly; methods that
    // return an index write "fail(...), -1".
    bool fail(const std::string &why)
    {
        if (error.empty())
            error = why + " at offset " + std::to_string(p - text);
        return false;
    }

    // Reads one token. At the end of the text tok stays empty with both flags down, which is how
    // the callers recognise the end.
    void next()
    {
        while (*p && isspace(static_cast<unsigned char>(*p)))
            ++p;
        ident = number = false;
        tok.clear();
        if (!*p)
            return;
        const char *s = p;
        if (isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
            while (isalnum(static_cast<unsigned char>(*p)) || *p == '_')
                ++p;
            ident = true;
        } else if (isdigit(static_cast<unsigned char>(*p))) {
            while (isdigit(static_cast<unsigned char>(*p)))
                ++p;
            number = true;
        } else {
            // Pairs are tried before single characters, so "->" is not read as a minus and "<="
            // not as "<" followed by "=". An unknown character becomes a token of its own and is
            // refused by the method that meets it.
            static const char *const two[] = {"->", "&&", "||", "==", "!=", "<=", ">="};
            size_t n = 1;
            for (const char *t : two)
                if (!strncmp(p, t, 2))
                    n = 2;
            p += n;
        }
        tok.assign(s, p);
    }

    bool is(const char *t) const { return !ident && !number && tok == t; }

    int add(node n)
    {
        cond.nodes.push_back(n);
        return static_cast<int>(cond.nodes.size()) - 1;
    }

    int binary(nop op, int a, int b)
    {
        node n{op};
        n.a = a;
        n.b = b;
        return add(n);
    }

    // base followed by ->m_x / .m_y / .p_z / .on steps; the current token is "base".
    bool path(cfg_handle *h, bool *present)
    {
        *h = cfg_handle_at(owner);
        *present = false;
        next();
        if (!is("->"))
            return fail("'->' expected after base");
        // Both separators are accepted at each step and not passed on: how a member is reached is
        // settled by cfg_handle_step from the record, not by the text.
        while (is("->") || is(".")) {
            next();
            if (!ident)
                return fail("member expected");
            if (*present)
                return fail("nothing may follow .on");
            if (tok == "on") {
                // The flag exists just for items and sections, so the handle must already have
                // moved from the owner to one of them.
                if (h->target == owner || (h->place != CFG_SLOT && h->place != CFG_SECTION))
                    return fail("'.on' of no item or section");
                *present = true;
                next();
                continue;
            }
            if (tok.size() < 3 || (tok[0] != 'm' && tok[0] != 'p') || tok[1] != '_')
                return fail("member '" + tok + "' is neither m_ nor p_");
            // The prefix is dropped, so m_ and p_ spellings lead to the same record. The first son
            // whose cid matches without regard to case is taken; sons of other record types are
            // passed over.
            std::string cid = tok.substr(2);
            const cdf_node *son = nullptr;
            for (const cdf_node *c = h->target->son; c && !son; c = c->next)
                if ((c->type == cdf_elem || c->type == cdf_item || c->type == cdf_sect) && c->cid &&
                    !strcasecmp(c->cid, cid.c_str()))
                    son = c;
            if (!son)
                return fail("'" + cid + "' is no member of '" + (h->target->keyword ? h->target->keyword : "") + "'");
            if (!cfg_handle_step(h, son))
                return fail("'" + cid + "' cannot be reached");
            next();
        }
        return true;
    }

    bool enum_constant(const std::string &word, cval *v)
    {
        for (const cdf_node *t = cdf_enum_root.son; t; t = t->next) {
            size_t n = t->cid ? strlen(t->cid) : 0;
            // The word must be a type's cid, an underscore and a member's cid: with type "mode",
            // "mode_fast" is split at n = 4 and "fast" is sought. A miss goes on to the next type,
            // since a cid may contain underscores itself and more than one type can fit the front.
            if (!n || word.size() <= n + 1 || word.compare(0, n, t->cid) != 0 || word[n] != '_')
                continue;
            for (const cdf_node *m = t->son; m; m = m->next)
                if (m->cid && word.compare(n + 1, std::string::npos, m->cid) == 0) {
                    *v = make(K_INT, m->defval[0]);
                    return true;
                }
        }
        return false;
    }

    // A path as a value: argument values, chain heads, present flags.
    int load(const cfg_handle &h, bool present)
    {
        node n{present ? N_PRESENT : N_LOAD};
        n.h = h;
        // An embedded item or section has no scalar to read, so it is refused while parsing;
        // load_value relies on this and handles no such place.
        if (!present && (h.place == CFG_SLOT || h.place == CFG_SECTION)) {
            fail("an item or section is no value");
            return -1;
        }
        return add(n);
    }

    int primary()
    {
        if (is("(")) {
            next();
            int e = expr();
            if (e < 0)
                return -1;
            if (!is(")"))
                return fail("')' expected"), -1;
            next();
            return e;
        }
        if (number) {
            unsigned long long v = strtoull(tok.c_str(), nullptr, 10);
            node n{N_CONST};
            // The literal takes the first type that holds it: 2147483647 is int, 2147483648 is
            // long, and above the largest long it is unsigned long. Digits are read as decimal
            // even after a leading zero; suffixes and 0x are not known, so "0x10" is 0 followed by
            // a stray word and fails.
            n.c = v <= 0x7fffffffu ? make(K_INT, v) : v <= 0x7fffffffffffffffull ? make(K_LONG, v) : make(K_ULONG, v);
            next();
            return add(n);
        }
        if (!ident)
            return fail(tok.empty() ? "unexpected end" : "unexpected '" + tok + "'"), -1;
        std::string word = tok;
        if (word == "base") {
            cfg_handle h;
            bool present;
            if (!path(&h, &present))
                return -1;
            return load(h, present);
        }
        if (word == "listtype" || word == "STRLEN") {
            next();
            if (!is("("))
                return fail("'(' expected"), -1;
            next();
            if (!ident || tok != "base")
                return fail("member path expected"), -1;
            cfg_handle h;
            bool present;
            if (!path(&h, &present))
                return -1;
            if (!is(")"))
                return fail("')' expected"), -1;
            next();
            // The kind of the target is tested here, once, so that eval can fetch a list or a
            // string from the handle without testing again.
            bool list = h.place == CFG_VALUE && (h.target->flags & CDF_LIST);
            if (word == "listtype" && (present || !list))
                return fail("listtype of no list"), -1;
            bool str = h.place == CFG_VALUE && !list && h.target->vtype == TYPE_STR && !(h.target->flags & CDF_SET);
            if (word == "STRLEN" && (present || !str))
                return fail("STRLEN of no string"), -1;
            node n{word == "listtype" ? N_LISTTYPE : N_STRLEN};
            n.h = h;
            return add(n);
        }
        next();
        // The word has been passed already, so a following '(' tells a check from a constant. The
        // check function receives the owner's structure itself, which is why no member path is
        // accepted as argument.
        if (word.compare(0, 4, "cdf_") == 0 && is("(")) {
            next();
            if (!ident || tok != "base")
                return fail("check of base expected"), -1;
            next();
            if (!is(")"))
                return fail("')' expected"), -1;
            next();
            node n{N_CHECK};
            n.fn = cdf_find_check(word.c_str());
            if (!n.fn)
                return fail("no check '" + word + "'"), -1;
            return add(n);
        }
        node n{N_CONST};
        if (word == "dum_list")
            n.c = make(K_INT, dum_list);
        else if (word == "any_list")
            n.c = make(K_INT, any_list);
        else if (!enum_constant(word, &n.c))
            return fail("'" + word + "' is no enumeration constant"), -1;
        return add(n);
    }

    int unary()
    {
        // Recursion lets prefix operators stack, as in "!!x", and binds them tighter than the
        // binary ones. The unused operand is stored as -1.
        if (is("!") || is("-")) {
            nop op = is("!") ? N_NOT : N_NEG;
            next();
            int a = unary();
            return a < 0 ? -1 : binary(op, a, -1);
        }
        return primary();
    }

    // One left-associative precedence level: the tree so far becomes the left operand of the next
    // operator, so 10 - 3 - 2 is (10 - 3) - 2 = 5. N_CONST can mark "no operator here" because no
    // level lists it.
    template <typename Sub>
    int chain(Sub sub, std::initializer_list<std::pair<const char *, nop>> ops)
    {
        int a = sub();
        for (;;) {
            if (a < 0)
                return -1;
            nop op = N_CONST;
            for (const auto &o : ops)
                if (is(o.first))
                    op = o.second;
            if (op == N_CONST)
                return a;
            next();
            int b = sub();
            if (b < 0)
                return -1;
            a = binary(op, a, b);
        }
    }

    // Each level from here to expr uses the one before it as operand, so a later method binds
    // looser: "a || b && c == d - 1" groups as a || (b && (c == (d - 1))).
    int additive() { return chain([this] { return unary(); }, {{"-", N_SUB}, {"+", N_ADD}}); }
    int relational()
    {
        return chain([this] { return additive(); }, {{"<", N_LT}, {"<=", N_LE}, {">", N_GT}, {">=", N_GE}});
    }
    int equality() { return chain([this] { return relational(); }, {{"==", N_EQ}, {"!=", N_NE}}); }
    int conjunction() { return chain([this] { return equality(); }, {{"&&", N_AND}}); }
    int expr() { return chain([this] { return conjunction(); }, {{"||", N_OR}}); }
};

// Reads a member as C would see it in an expression. For pointers, lists, names, patterns and
// addresses just presence survives, as 1 or 0, which is enough to test them against zero.
cval load_value(const cfg_handle &h, void *base)
{
    void *p = cfg_at(h, base);
    if (h.place == CFG_ITEMS || h.place == CFG_SECTIONS)
        return {K_ULONG, *static_cast<void **>(p) != nullptr};
    const cdf_node *r = h.target;
    if (r->flags & CDF_LIST)
        return {K_ULONG, *static_cast<cfg_list **>(p) != nullptr};
    // Narrow types promote to int, so with two 16-bit members 3 - 5 is -2. The 32-bit ones stay
    // unsigned, and there 3 - 5 wraps to 4294967294.
    switch (r->vtype) {
    case TYPE_UINT8:
    case TYPE_UINT16:
    case TYPE_TIME:
    case TYPE_PORT:
    case TYPE_WORD:
        return make(K_INT, cfg_load_uint(r->vtype, p));
    case TYPE_UINT64:
        return make(K_ULONG, cfg_load_uint(r->vtype, p));
    case TYPE_UINT31:
    case TYPE_UINT32:
    case TYPE_FRACT:
        return make(K_UINT, cfg_load_uint(r->vtype, p));
    case TYPE_STR:
        if (r->flags & CDF_SET)
            return {K_ULONG, static_cast<regexp_obj *>(p)->pattern != nullptr};
        return {K_ULONG, *static_cast<char **>(p) != nullptr};
    case TYPE_NAME:
        return {K_ULONG, static_cast<cfg_name_value *>(p)->name != nullptr};
    case TYPE_RE:
        return {K_ULONG, static_cast<regexp_obj *>(p)->pattern != nullptr};
    default:
        return {K_ULONG, static_cast<ip_addr *>(p)->type != IP_NONE};
    }
}

// Walks the tree from node i. Leaves and the unary and logical operators return from the first
// switch; the others need both operands and go on to the second.
cval eval(const cfg_cond &c, int i, void *base)
{
    const node &n = c.nodes[static_cast<size_t>(i)];
    switch (n.op) {
    case N_CONST:
        return n.c;
    case N_LOAD:
        return load_value(n.h, base);
    case N_PRESENT:
        return truth(cfg_present(n.h, base));
    case N_LISTTYPE:
        return make(K_INT, static_cast<uint64_t>(listtype(cfg_list_value(n.h, base))));
    case N_STRLEN: {
        // A string never set counts as empty.
        const char *s = cfg_str(n.h, base);
        return make(K_ULONG, s ? strlen(s) : 0);
    }
    case N_CHECK:
        return make(K_INT, static_cast<uint64_t>(static_cast<int64_t>(n.fn(base))));
    case N_NOT:
        return truth(eval(c, n.a, base).u == 0);
    case N_NEG: {
        cval a = eval(c, n.a, base);
        return make(a.k, 0 - a.u);
    }
    case N_AND:
        // The right operand is left unevaluated when the left one decides, as in C, so a condition
        // can guard a check or a load by what stands before it.
        return truth(eval(c, n.a, base).u != 0 && eval(c, n.b, base).u != 0);
    case N_OR:
        return truth(eval(c, n.a, base).u != 0 || eval(c, n.b, base).u != 0);
    default:
        break;
    }
    cval a = eval(c, n.a, base);
    cval b = eval(c, n.b, base);
    switch (n.op) {
    case N_EQ:
        return truth(equal(a, b));
    case N_NE:
        return truth(!equal(a, b));
    case N_LT:
        return truth(less(a, b));
    // The remaining orderings are built from less by swapping or negating: a <= b is "not b < a".
    // Conversion does not depend on the side, so this holds for mixed types too.
    case N_LE:
        return truth(!less(b, a));
    case N_GT:
        return truth(less(b, a));
    case N_GE:
        return truth(!less(a, b));
    case N_SUB:
        // The operands need no conversion first, since make cuts the 64-bit result to the common
        // type: int -1 plus unsigned int 1 wraps to 0.
        return make(common(a.k, b.k), a.u - b.u);
    default:
        return make(common(a.k, b.k), a.u + b.u);
    }
}

} // namespace

// A constraint as it is applied. Once entry_made is done, either cond is set or error says why it
// is not. reported keeps the log line of a faulty constraint to one.
struct cfg_constraint {
    const cdf_node *rec = nullptr;
    std::unique_ptr<cfg_cond> cond;
    std::string error;
    std::string code;  // empty: the reader's default
    bool reported = false;
};

namespace {

using entry = cfg_constraint;

const char *code_of(const entry &e) { return e.code.empty() ? nullptr : e.code.c_str(); }

std::unordered_map<const cdf_node *, entry> &cache()
{
    static std::unordered_map<const cdf_node *, entry> m;
    return m;
}

// Parses a constraint at its first request. A failed one stays in the map with its error, so it is
// not parsed again.
entry &entry_made(const cdf_node *constraint)
{
    auto [it, fresh] = cache().try_emplace(constraint);
    entry &e = it->second;
    if (!fresh)
        return e;
    e.rec = constraint;
    if (constraint->defval[0]) {
        std::string code = reinterpret_cast<const char *>(static_cast<uintptr_t>(constraint->defval[0]));
        // The stored text may carry its own quotes; they are stripped, so a quoted CZMR-545-E of
        // 12 characters becomes 10. The length test keeps a lone quote from counting as both ends.
        if (code.size() >= 2 && code.front() == '"' && code.back() == '"')
            code = code.substr(1, code.size() - 2);
        e.code = code;
    }
    const cdf_node *owner = constraint->parent;
    if (!owner || (owner->type != cdf_sect && owner->type != cdf_item)) {
        e.error = "constraint without a section or item";
        return e;
    }
    parser ps(owner, constraint->cond ? constraint->cond : "");
    ps.next();
    int root = ps.expr();
    // expr stops at the first token it cannot use, so a valid beginning such as "1 2" must still
    // be refused for what is left over.
    if (root >= 0 && !ps.tok.empty())
        ps.fail("unexpected '" + ps.tok + "'");
    if (root < 0 || !ps.error.empty()) {
        e.error = ps.error.empty() ? "no condition" : ps.error;
        return e;
    }
    ps.cond.root = root;
    e.cond = std::make_unique<cfg_cond>(std::move(ps.cond));
    return e;
}

// Every item and section read applies its constraints: the entries met lately are found
// without hashing (entries never move nor go).
entry &entry_of(const cdf_node *constraint)
{
    struct recent {
        const cdf_node *constraint;
        entry *e;
    };
    static recent recents[256];
    uintptr_t a = reinterpret_cast<uintptr_t>(constraint);
    // The low four address bits are dropped and higher ones mixed in to spread the records over
    // 256 slots. Two constraints that meet in one slot merely displace each other here; the map
    // still holds both.
    recent &r = recents[(a >> 4 ^ a >> 12) & 255];
    if (r.constraint != constraint || !r.e)
        r = recent{constraint, &entry_made(constraint)};
    return *r.e;
}

} // namespace

const cfg_cond *cfg_cond_of(const cdf_node *constraint, std::string *error)
{
    entry &e = entry_of(constraint);
    if (error)
        *error = e.error;
    return e.cond.get();
}

// cond must not be null: callers test the result of cfg_cond_of, or the entry's cond, first.
int cfg_cond_eval(const cfg_cond *cond, void *base) { return eval(*cond, cond->root, base).u != 0; }

const char *cfg_constraint_code(const cdf_node *constraint)
{
    return code_of(entry_of(constraint));
}

// Returns an entry for a faulty constraint as well; the fault is reported when it is run.
cfg_constraint *cfg_constraint_of(const cdf_node *constraint) { return &entry_of(constraint); }

void cfg_constraint_apply(const cdf_node *constraint, void *base) { cfg_constraint_run(&entry_of(constraint), base); }

void cfg_constraint_run(cfg_constraint *c, void *base)
{
    entry &e = *c;
    const cdf_node *constraint = e.rec;
    if (!e.cond) {
        // A fault of the schema: the verification must not pass over it.
        if (!e.reported)
            logmsg(0, "CFGR-199-C %s(): Condition %[']s of %[']s cannot be evaluated: %s", "cfg_constraint_apply",
                   constraint->cond ? constraint->cond : "", constraint->parent ? constraint->parent->keyword : "",
                   e.error.c_str());
        // The explanation is logged once, but cfgerror is called at each run, so every structure
        // read under this constraint counts as failed.
        e.reported = true;
        cfgerror(nullptr, nullptr);
        return;
    }
    if (!cfg_cond_eval(e.cond.get(), base))
        return;
    if (!constraint->descr || !*constraint->descr)
        cfgerror(nullptr, nullptr);
    else
        cfgerror(code_of(e), constraint->descr);
}
