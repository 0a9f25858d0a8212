// The table-driven reader over the schema records: what a generator would write per
// section and item, done by walking the records. Per-record layouts are worked out on
// first use and kept; the structures carry a pointer to theirs.
#include "cfg/interp.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <arpa/inet.h>

#include "cfg/access.h"
#include "cfg/constraint.h"
#include "cml/cdfcall.h"
#include "cml/lexer.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/pool.h"

namespace {

// The record word sits at the same place in sections and items, so that
// cfg_record_of needs not know which it was given.
constexpr size_t kInfoAt = (std::max(sizeof(cfg_section), sizeof(cfg_item)) + 7) & ~size_t(7);
constexpr size_t kBodyAt = kInfoAt + sizeof(void *);

size_t align_up(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

enum member_kind { M_ITEM, M_ITEMS, M_SECT, M_SECTS };

struct node_info;

struct member_info {
    const cdf_node *rec;
    member_kind kind;
    bool excluded;
    size_t offset;
    node_info *info; // made when first needed
    int first;       // the keyword's first byte folded to lower case; -1 without keyword
};

struct arg_info {
    const cdf_node *rec;
    size_t offset;
    int vtype;
    int flags;         // the low eight bits, for the value conversion
    int restrict_bits;
    const cfg_enum *en;
    int32_t mask;      // -1 always read, 0 never
};

struct node_info {
    const cdf_node *rec;
    size_t size;
    std::vector<member_info> members;  // a section's
    std::vector<arg_info> args;        // an item's
    int selector = -1;                 // index into args
    std::vector<const cdf_node *> constraints;
    std::vector<cfg_constraint *> applied;  // the same, as they are applied
    cfg_end_hook hook = nullptr;
    // A long member list of a section by the hash of each folded keyword, open addressed:
    // the first member of each hash, no_member in an empty slot.
    std::vector<std::pair<uint64_t, uint32_t>> by_keyword;
    // A section's body as its initialiser leaves it, made by the first initialisation.
    std::unique_ptr<struct init_image> image;
};

// What an initialisation does beyond fixed bytes: pointers into the structure itself, and
// the values that allocate or trace (lists, strings, addresses), redone in their order.
enum init_op_kind { OP_REL, OP_LIST, OP_STR, OP_ADDR };
struct init_op {
    uint32_t at;   // offset of the field in the structure
    uint32_t rel;  // OP_REL: the offset it points to
    init_op_kind kind;
    const arg_info *arg;
    // OP_ADDR: a numeric address, whose bytes the image holds already; only the parse's
    // trace needs it parsed again.
    bool fixed = false;
};
struct init_image {
    std::vector<unsigned char> body;  // bytes from kBodyAt to the end
    // The runs of body that are not zero: a fresh structure is zeroed already, and a
    // large one is mostly zero.
    std::vector<std::pair<uint32_t, uint32_t>> set_runs;  // offset in body, length
    std::vector<init_op> ops;
    // The OP_REL ops apart, as offset pairs: they neither allocate nor trace, so their
    // order does not matter, and a root has hundreds.
    std::vector<std::pair<uint32_t, uint32_t>> rels;
    // A root's whole structure before the ops, made when a root is first made from it.
    std::vector<unsigned char> whole;
};
// While the first initialisation of a section records its image.
init_image *recording;
const char *recording_base;

void record(init_op_kind kind, const void *field, const void *target, const arg_info *arg)
{
    uint32_t at = static_cast<uint32_t>(static_cast<const char *>(field) - recording_base);
    uint32_t rel = target ? static_cast<uint32_t>(static_cast<const char *>(target) - recording_base) : 0;
    recording->ops.push_back({at, rel, kind, arg});
}

// What host2ip traces; its level decides whether a numeric default needs parsing again.
constexpr const char *kHostTrace = "LIBI-951-T";

constexpr uint32_t no_member = UINT32_MAX;
enum { KEYWORD_TABLE_FROM = 16 };

uint64_t keyword_hash(const char *word)
{
    uint64_t h = 14695981039346656037ull;
    // Bit 5 set folds the letters' case; the few other bytes it merges only collide, and
    // every hit is compared in full.
    for (const char *p = word; *p; ++p)
        h = (h ^ static_cast<uint64_t>(static_cast<unsigned char>(*p) | 0x20u)) * 1099511628211ull;
    return h;
}

struct interp_state {
    bool bound = false;
    bool compiled = false;  // bound at build time: the records hold what the binding found
    unsigned binding = 0;
    std::unordered_set<const cdf_node *> excluded;
    std::unordered_map<const cdf_node *, std::unique_ptr<node_info>> infos;
    std::unordered_map<const cdf_node *, cfg_end_hook> hooks;
    std::unordered_map<const cdf_enum_desc *, cfg_enum> enums;
    // Layouts of an earlier binding stay valid for structures still around.
    std::vector<std::unique_ptr<node_info>> retired;
};

interp_state &S()
{
    static interp_state s;
    return s;
}

bool is_member(const cdf_node *c) { return c->type == cdf_sect || c->type == cdf_item; }

// Excluded by the schema: the engine's marks on the proxies' phase 1 ACL items bind the
// editing, not the reading of the flat text, whichever of the two was set up first.
bool schema_excluded(const cdf_node *rec) { return (rec->flags & CDF_EXCLUDED) && !cdf_phase1_mark(rec); }

bool excluded(const cdf_node *rec)
{
    if (!S().bound)
        return schema_excluded(rec);
    return S().compiled ? (cdf_built(rec) & CDF_BUILT_EXCLUDED) != 0 : S().excluded.count(rec) != 0;
}

size_t value_align(int vtype, unsigned flags)
{
    if (flags & CDF_LIST)
        return alignof(cfg_list *);
    size_t n = cfg_value_size(vtype, flags);
    return n >= 8 ? 8 : n;
}

size_t layout_item(const cdf_node *item, std::vector<arg_info> *out)
{
    size_t at = kBodyAt;
    for (const cdf_node *c = item->son; c; c = c->next) {
        // A method is worked out from the other values when asked: never read, no storage.
        if (c->type != cdf_elem || (c->flags & CDF_METHOD))
            continue;
        at = align_up(at, value_align(c->vtype, c->flags));
        if (out)
            out->push_back({c, at, c->vtype, static_cast<int>(c->flags & 0xff), static_cast<int>(c->denyaf), nullptr,
                            c->branch});
        at += cfg_value_size(c->vtype, c->flags);
    }
    return align_up(at, 8);
}

// With sized, the section sons already carry their layout's size (they were bound first).
size_t layout_section(const cdf_node *sect, std::vector<member_info> *out, bool sized = false)
{
    size_t at = kBodyAt;
    for (const cdf_node *c = sect->son; c; c = c->next) {
        if (!is_member(c))
            continue;
        bool repeat = c->flags & CDF_REPEAT;
        member_kind kind = c->type == cdf_item ? (repeat ? M_ITEMS : M_ITEM) : (repeat ? M_SECTS : M_SECT);
        size_t size;
        switch (kind) {
        case M_ITEM:
            size = layout_item(c, nullptr);
            break;
        case M_SECT:
            size = sized ? c->size : layout_section(c, nullptr);
            break;
        default:
            size = sizeof(void *);
            break;
        }
        if (out)
            out->push_back({c, kind, excluded(c), at, nullptr, c->keyword ? ascii_lower(c->keyword[0]) : -1});
        at = align_up(at + size, 8);
    }
    return at;
}

const cfg_enum *enum_of(const cdf_node *arg)
{
    const cdf_node *type = arg->link;
    if (!type || type->type != cdf_enum || !type->enumdesc)
        return nullptr;
    const cdf_enum_desc *d = type->enumdesc;
    auto [it, fresh] = S().enums.try_emplace(d);
    if (fresh) {
        static_assert(sizeof(cdf_enum_value) == sizeof(cfg_enum_value));
        uint32_t width = d->width == 1 ? 1 : d->width == 2 ? 2 : 4;
        it->second = cfg_enum{d->name, width | (d->names_only ? ENUM_KEYWORDS_ONLY : 0u),
                              static_cast<uint32_t>(d->highest), reinterpret_cast<const cfg_enum_value *>(d->values)};
    }
    return &it->second;
}

node_info *info_for(const cdf_node *rec)
{
    auto &slot = S().infos[rec];
    if (slot)
        return slot.get();
    auto in = std::make_unique<node_info>();
    in->rec = rec;
    if (rec->type == cdf_item) {
        in->size = layout_item(rec, &in->args);
        for (size_t i = 0; i < in->args.size(); ++i) {
            arg_info &a = in->args[i];
            a.en = enum_of(a.rec);
            if (a.rec == rec->link || (in->selector < 0 && (a.rec->flags & CDF_SELECT)))
                in->selector = static_cast<int>(i);
        }
    } else {
        in->size = layout_section(rec, &in->members);
        if (in->members.size() >= KEYWORD_TABLE_FROM) {
            size_t slots = 1;
            while (slots < 2 * in->members.size())
                slots *= 2;
            in->by_keyword.assign(slots, {0, no_member});
            for (size_t i = 0; i < in->members.size(); ++i) {
                const char *k = in->members[i].rec->keyword;
                if (!k)
                    continue;
                uint64_t h = keyword_hash(k);
                size_t at = h & (slots - 1);
                while (in->by_keyword[at].second != no_member && in->by_keyword[at].first != h)
                    at = (at + 1) & (slots - 1);
                if (in->by_keyword[at].second == no_member)
                    in->by_keyword[at] = {h, static_cast<uint32_t>(i)};
            }
        }
        auto h = S().hooks.find(rec);
        if (h != S().hooks.end())
            in->hook = h->second;
    }
    for (const cdf_node *c = rec->son; c; c = c->next)
        if (c->type == cdf_case)
            in->constraints.push_back(c);
    slot = std::move(in);
    return slot.get();
}

node_info *sub_info(member_info &m)
{
    if (!m.info)
        m.info = info_for(m.rec);
    return m.info;
}

void set_info(void *structure, node_info *in)
{
    *reinterpret_cast<node_info **>(static_cast<char *>(structure) + kInfoAt) = in;
}

node_info *info_in(const void *structure)
{
    node_info *in = *reinterpret_cast<node_info *const *>(static_cast<const char *>(structure) + kInfoAt);
    ZEV_CHECK_NULL(in);
    return in;
}

// The routine name of a record: its path below the system section (or below its root),
// dots and dashes as underscores.
std::string routine_name(const char *prefix, const cdf_node *rec)
{
    std::vector<const char *> parts;
    for (const cdf_node *r = rec; r && r->parent; r = r->parent) {
        parts.push_back(r->keyword ? r->keyword : "");
        if (r->parent->parent == nullptr && r->keyword && !strcmp(r->keyword, "system") && r != rec) {
            parts.pop_back();
            break;
        }
    }
    std::string name = prefix;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin())
            name += '_';
        name += *it;
    }
    for (char &c : name)
        if (c == '-' || c == '.')
            c = '_';
    return name;
}

const char *type_macro(int vtype)
{
    static const char *const names[] = {"TYPE_NONE", "TYPE_UINT8", "TYPE_UINT16", "TYPE_UINT31", "TYPE_UINT32",
                                        "TYPE_UINT64", "TYPE_TIME", "TYPE_NAME", "TYPE_HOST", "TYPE_NET",
                                        "TYPE_ADDR", "TYPE_PORT", "TYPE_SOCK", "TYPE_WORD", "TYPE_STR",
                                        "TYPE_RE", "TYPE_FRACT"};
    return vtype >= 0 && vtype <= TYPE_FRACT ? names[vtype] : "TYPE_NONE";
}

// An address default as written ("[0.0.0.0]", "[10.0.0.0/8]", "[::] : 25").
void address_default(const char *text, ip_addr *dest)
{
    std::string t = text;
    std::string port;
    size_t colon = t.find(" : ");
    if (colon != std::string::npos) {
        port = t.substr(colon + 3);
        t.resize(colon);
    }
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        t = t.substr(1, t.size() - 2);
    int prefix = -1;
    size_t slash = t.find('/');
    if (slash != std::string::npos) {
        prefix = atoi(t.c_str() + slash + 1);
        t.resize(slash);
    }
    host2ip(current_pool, t.c_str(), dest);
    if (prefix >= 0 && dest->type == IP_V4)
        dest->v4.mask = prefix >= 32 ? 0xffffffffu : htonl(prefix ? ~0u << (32 - prefix) : 0u);
    else if (prefix >= 0 && dest->type == IP_V6)
        dest->prefix = static_cast<uint8_t>(std::min(prefix, 128));
    if (!port.empty())
        dest->port = htons(static_cast<uint16_t>(atoi(port.c_str())));
}

[[noreturn]] void list_assertion(const arg_info &a, int options)
{
    std::string opts = options & LIST_EXTEND ? "LIST_EXTEND" : "LIST_SIMPLE";
    if (options & LIST_ANY)
        opts += "+LIST_ANY";
    std::string statement = std::string("base->p_") + (a.rec->cid ? a.rec->cid : "") + " = makelist(" +
                            type_macro(a.vtype) + ", " + opts + ", 0)";
    std::string ini = routine_name("ini_", a.rec->parent);
    logmsg(0, "VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "cib-zmr", __LINE__, ini.c_str(),
           statement.c_str());
    abort();
}

int list_options(const cdf_node *r)
{
    int options = (r->flags & CDF_SET) ? LIST_EXTEND : LIST_SIMPLE;
    if (r->defval[0] == ATOM_STAR)
        options |= LIST_ANY;
    return options;
}

cfg_list *default_list(const arg_info &a)
{
    int options = list_options(a.rec);
    cfg_list *list = makelist(a.vtype, options, 0);
    if (!list)
        list_assertion(a, options);
    return list;
}

// Initial values of an item's arguments, as the generated initialiser sets them.
void init_args(const node_info *in, cfg_item *slot)
{
    char *base = reinterpret_cast<char *>(slot);
    for (const arg_info &a : in->args) {
        const cdf_node *r = a.rec;
        void *dest = base + a.offset;
        bool has_default = r->flags & CDF_HASDEF;
        if (r->flags & CDF_LIST) {
            cfg_list *list = nullptr;
            if (has_default) {
                list = default_list(a);
                if (recording)
                    record(OP_LIST, dest, nullptr, &a);
            }
            *static_cast<cfg_list **>(dest) = list;
            continue;
        }
        switch (a.vtype) {
        case TYPE_STR:
            if (r->flags & CDF_SET) {
                memset(dest, 0, sizeof(regexp_obj));
            } else if (has_default && r->deftext) {
                *static_cast<char **>(dest) = pool_strdup(current_pool, r->deftext);
                if (recording)
                    record(OP_STR, dest, nullptr, &a);
            } else {
                *static_cast<char **>(dest) = nullptr;
            }
            break;
        case TYPE_HOST:
        case TYPE_NET:
        case TYPE_ADDR:
        case TYPE_SOCK:
            memset(dest, 0, sizeof(ip_addr));
            if (has_default && r->deftext) {
                address_default(r->deftext, static_cast<ip_addr *>(dest));
                if (recording)
                    record(OP_ADDR, dest, nullptr, &a);
            }
            break;
        case TYPE_NAME:
        case TYPE_WORD:
        case TYPE_RE:
            memset(dest, 0, cfg_value_size(a.vtype, r->flags));
            break;
        default:
            cfg_store_uint(a.vtype, has_default ? r->defval[0] : 0, dest);
            break;
        }
    }
}

void run_constraints(node_info *in, void *base)
{
    // Found on the first run: parsing a condition needs the checks registered.
    if (in->applied.size() != in->constraints.size()) {
        in->applied.clear();
        for (const cdf_node *c : in->constraints)
            in->applied.push_back(cfg_constraint_of(c));
    }
    for (cfg_constraint *c : in->applied)
        cfg_constraint_run(c, base);
}

int generic_arg(const char *word, int index, void *, void *slot);
int generic_read(const char *word, cfg_section *section, cfg_callback *chosen, void **target);

void init_body(cfg_section *parent, cfg_section *own)
{
    node_info *in = info_in(own);
    own->parent = parent;
    char *base = reinterpret_cast<char *>(own);
    for (member_info &m : in->members) {
        void *p = base + m.offset;
        if (m.kind == M_SECT) {
            set_info(p, sub_info(m));
            if (!m.excluded) {
                if (recording)
                    record(OP_REL, &static_cast<cfg_section *>(p)->parent, own, nullptr);
                init_body(own, static_cast<cfg_section *>(p));
            }
        } else if (m.kind == M_ITEM) {
            set_info(p, sub_info(m));
            if (!m.excluded) {
                static_cast<cfg_item *>(p)->owner = own;
                if (recording)
                    record(OP_REL, &static_cast<cfg_item *>(p)->owner, own, nullptr);
                init_args(m.info, static_cast<cfg_item *>(p));
            }
        }
    }
}

void redo_ops(const init_image &image, char *base);

// A fresh structure comes zeroed. The first initialisation of a section walks its
// members and keeps the result; later ones copy it and redo only what allocates or
// traces, in the same order, so that every message and allocation stays as the walk has
// them. A section defined again (it has its parent) keeps what the walk leaves alone.
int generic_init(cfg_section *parent, cfg_section *own)
{
    node_info *in = info_in(own);
    char *base = reinterpret_cast<char *>(own);
    if (own->parent || recording) {
        init_body(parent, own);
        return 0;
    }
    if (!in->image) {
        auto image = std::make_unique<init_image>();
        recording = image.get();
        recording_base = base;
        init_body(parent, own);
        recording = nullptr;
        if (in->size > kBodyAt) {
            image->body.assign(base + kBodyAt, base + in->size);
            const std::vector<unsigned char> &b = image->body;
            // Zero gaps shorter than this are copied with their neighbours, and a small
            // body is copied whole: a call per run costs more than its zeroes.
            constexpr size_t kGap = 32, kWhole = 2048;
            if (b.size() <= kWhole)
                image->set_runs.emplace_back(0u, static_cast<uint32_t>(b.size()));
            size_t i = b.size() <= kWhole ? b.size() : 0;
            while (i < b.size()) {
                if (!b[i]) {
                    ++i;
                    continue;
                }
                size_t start = i, end = i + 1, zeros = 0;
                for (size_t j = end; j < b.size() && zeros < kGap; ++j) {
                    if (b[j]) {
                        end = j + 1;
                        zeros = 0;
                    } else {
                        ++zeros;
                    }
                }
                image->set_runs.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
                i = end;
            }
        }
        std::vector<init_op> rest;
        for (const init_op &op : image->ops)
            if (op.kind == OP_REL)
                image->rels.emplace_back(op.at, op.rel);
            else
                rest.push_back(op);
        image->ops = std::move(rest);
        for (init_op &op : image->ops)
            if (op.kind == OP_ADDR) {
                uint8_t type = reinterpret_cast<const ip_addr *>(base + op.at)->type;
                op.fixed = type == IP_V4 || type == IP_V6;
            }
        in->image = std::move(image);
        return 0;
    }
    own->parent = parent;
    const init_image &image = *in->image;
    for (const auto &run : image.set_runs)
        memcpy(base + kBodyAt + run.first, image.body.data() + run.first, run.second);
    redo_ops(image, base);
    return 0;
}

// What an initialisation from the image does once its bytes are in place.
void redo_ops(const init_image &image, char *base)
{
    for (const auto &[at, rel] : image.rels)
        *reinterpret_cast<void **>(base + at) = base + rel;
    for (const init_op &op : image.ops) {
        void *field = base + op.at;
        switch (op.kind) {
        case OP_REL:
            *static_cast<void **>(field) = base + op.rel;
            break;
        case OP_LIST:
            *static_cast<cfg_list **>(field) = default_list(*op.arg);
            break;
        case OP_STR:
            *static_cast<char **>(field) = pool_strdup(current_pool, op.arg->rec->deftext);
            break;
        case OP_ADDR:
            if (op.fixed && log_dropped(0, kHostTrace))
                break;
            memset(field, 0, sizeof(ip_addr));
            address_default(op.arg->rec->deftext, static_cast<ip_addr *>(field));
            break;
        }
    }
}

bool selector_holds(const node_info *in, const arg_info &a, const char *base)
{
    if (a.mask == 0)
        return false;
    if (in->selector < 0)
        return true;
    const arg_info &sel = in->args[static_cast<size_t>(in->selector)];
    uint64_t v = cfg_load_uint(sel.vtype, base + sel.offset);
    return v < 32 && ((static_cast<uint32_t>(a.mask) >> v) & 1u);
}

int generic_arg(const char *word, int index, void *, void *slot)
{
    node_info *in = info_in(slot);
    int n = static_cast<int>(in->args.size());
    if (index >= 0 && index < n) {
        const arg_info &a = in->args[static_cast<size_t>(index)];
        char *base = static_cast<char *>(slot);
        if (a.mask != -1 && !selector_holds(in, a, base))
            return ARG_NEXT;
        return getelemvalue(word, a.rec->keyword, a.vtype, a.en, a.flags, a.restrict_bits, base + a.offset);
    }
    if (index == n)
        return ARG_END;
    if (index == -1) {
        run_constraints(in, slot);
        return ARG_END;
    }
    return ARG_STOP;
}

int generic_read(const char *word, cfg_section *section, cfg_callback *chosen, void **target)
{
    node_info *in = info_in(section);
    if (!word) {
        if (in->hook)
            in->hook(section);
        run_constraints(in, section);
        return 0;
    }
    char *base = reinterpret_cast<char *>(section);
    const int first = ascii_lower(word[0]);
    size_t from = 0, to = in->members.size();
    bool known = false;
    if (!in->by_keyword.empty()) {
        uint64_t h = keyword_hash(word);
        size_t mask = in->by_keyword.size() - 1;
        size_t at = h & mask;
        while (in->by_keyword[at].second != no_member && in->by_keyword[at].first != h)
            at = (at + 1) & mask;
        uint32_t i = in->by_keyword[at].second;
        known = i != no_member && ascii_equal_nocase(in->members[i].rec->keyword, word);
        if (known) {
            from = i;  // no member before it has the keyword
            to = from + 1;
        }
    }
    for (size_t i = from; i < to; ++i) {
        member_info &m = in->members[i];
        if (!known && (m.first != first || strcasecmp(m.rec->keyword, word) != 0))
            continue;
        if (m.excluded)
            return m.rec->type == cdf_item ? RES_ITEM_NOT_ALLOWED : RES_SECTION_NOT_ALLOWED;
        void *p = base + m.offset;
        node_info *sub = sub_info(m);
        switch (m.kind) {
        case M_ITEM:
            set_info(p, sub);
            return setitem(static_cast<cfg_item *>(p), chosen, target, generic_arg);
        case M_ITEMS: {
            chosen->parser = generic_arg;
            cfg_item *el = finditem(static_cast<cfg_item **>(p), sub->size);
            *target = el;
            if (!el)
                return RES_NOT_INITIALISED;
            set_info(el, sub);
            el->owner = section;
            init_args(sub, el);
            return RES_ITEM_REPEATABLE;
        }
        case M_SECT:
            set_info(p, sub);
            return setsect(static_cast<cfg_section *>(p), chosen, target, generic_read);
        case M_SECTS: {
            chosen->reader = generic_read;
            cfg_section *inst = findsect(static_cast<cfg_section **>(p), sub->size);
            *target = inst;
            if (!inst)
                return RES_NOT_INITIALISED;
            set_info(inst, sub);
            generic_init(section, inst);
            return RES_SECTION_NAMED;
        }
        }
    }
    return RES_NOT_MEMBER;
}

cdf_init_fn generic_init_fn() { return reinterpret_cast<cdf_init_fn>(reinterpret_cast<void *>(&generic_init)); }
cdf_reader_fn generic_reader_fn() { return reinterpret_cast<cdf_reader_fn>(reinterpret_cast<void *>(&generic_read)); }

// The record fields have the engine's types; the routines are the reader's.
void point_at_generic(cdf_node *rec, bool sons_bound = false)
{
    rec->size = layout_section(rec, nullptr, sons_bound);
    rec->init = generic_init_fn();
    rec->reader = generic_reader_fn();
}

bool is_generic(const cdf_node *rec) { return cdf_record_reader(rec) == generic_reader_fn(); }

void bind_tree(cdf_node *rec)
{
    for (cdf_node *c = rec->son; c; c = c->next)
        if (is_member(c))
            bind_tree(c);
    if (schema_excluded(rec))
        S().excluded.insert(rec);
    if (rec->type == cdf_sect)
        point_at_generic(rec, true);
}

// What every binding starts with: the layouts of the last one retired.
interp_state &new_binding(bool compiled)
{
    interp_state &s = S();
    for (auto &entry : s.infos)
        s.retired.push_back(std::move(entry.second));
    s.infos.clear();
    s.excluded.clear();
    s.bound = true;
    s.compiled = compiled;
    ++s.binding;
    set_cdf_generic_routines(generic_init_fn(), generic_reader_fn());
    return s;
}

} // namespace

void cfg_interp_bind(cdf_node *cml_root, cdf_node *proto_root)
{
    new_binding(false);
    for (cdf_node *root : {cml_root, proto_root})
        if (root)
            for (cdf_node *c = root->son; c; c = c->next)
                if (is_member(c))
                    bind_tree(c);
}

void cfg_interp_bind_compiled() { new_binding(true); }

bool cfg_interp_generic(const cdf_node *rec) { return is_generic(rec); }

void cfg_interp_prepare(const cdf_node *section_record, void *block)
{
    if (section_record && block && is_generic(section_record))
        set_info(block, info_for(section_record));
}

void *cfg_interp_new_root(pool *p, const cdf_node *section_record)
{
    node_info *in = section_record && is_generic(section_record) && !recording ? info_for(section_record) : nullptr;
    if (!in || !in->image || in->size > section_record->size) {
        void *block = pool_calloc(p, section_record->size);
        if (block)
            cdf_prepare_root(section_record, block);
        return block;
    }
    init_image &image = *in->image;
    if (image.whole.empty()) {
        image.whole.assign(in->size, 0);
        set_info(image.whole.data(), in);
        std::copy(image.body.begin(), image.body.end(), image.whole.begin() + kBodyAt);
    }
    void *block = pool_calloc_image(p, section_record->size, image.whole.data(), image.whole.size());
    if (block)
        redo_ops(image, static_cast<char *>(block));
    return block;
}

void *cfg_member(cfg_section *section, const cdf_node *member)
{
    node_info *in = info_in(section);
    for (const member_info &m : in->members)
        if (m.rec == member)
            return reinterpret_cast<char *>(section) + m.offset;
    return nullptr;
}

void *cfg_arg(cfg_item *slot, const cdf_node *arg)
{
    const node_info *in = info_in(slot);
    for (const arg_info &a : in->args)
        if (a.rec == arg)
            return reinterpret_cast<char *>(slot) + a.offset;
    return nullptr;
}

const cdf_node *cfg_record_of(const void *structure)
{
    if (!structure)
        return nullptr;
    const node_info *in = *reinterpret_cast<node_info *const *>(static_cast<const char *>(structure) + kInfoAt);
    return in ? in->rec : nullptr;
}

void cfg_interp_set_end_hook(const cdf_node *section_record, cfg_end_hook hook)
{
    S().hooks[section_record] = hook;
    auto it = S().infos.find(section_record);
    if (it != S().infos.end())
        it->second->hook = hook;
}

bool cfg_arg_chosen(const cfg_item *slot, const cdf_node *arg)
{
    const node_info *in = info_in(slot);
    for (const arg_info &a : in->args)
        if (a.rec == arg)
            return a.mask == -1 || selector_holds(in, a, reinterpret_cast<const char *>(slot));
    return false;
}

long cfg_interp_offset(const cdf_node *member)
{
    if (!member || !member->parent)
        return -1;
    const node_info *in = info_for(member->parent);
    for (const member_info &m : in->members)
        if (m.rec == member)
            return static_cast<long>(m.offset);
    for (const arg_info &a : in->args)
        if (a.rec == member)
            return static_cast<long>(a.offset);
    return -1;
}

bool cfg_interp_excluded(const cdf_node *rec) { return excluded(rec); }

unsigned cfg_interp_binding() { return S().binding; }
