// The reading loop: statements, sections, items, recovery after errors and versions.
#include "cfg/readcfg.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cfg/interp.h"
#include "cfg/prefix.h"
#include "cfg/reader-internal.h"
#include "cml/cdf.h"
#include "runtime/ident.h"
#include "runtime/log.h"
#include "runtime/logcapture.h"
#include "runtime/pool.h"
#include "runtime/porting.h"

// Carries the look-ahead between calls: R.atom is the atom not yet consumed, and routines hand
// over to each other by leaving it on the first atom they did not take. As there is one such state
// for the whole process, a reading must end before another begins.
cfg_reader_state cfg_reader;

namespace {

cfg_reader_state &R = cfg_reader;

// A long chain of sibling sections (shared files, systems) gets a name index, so each new
// section costs one look-up rather than a comparison with every one before it. The index
// lives for one reading: pools are freed between readings and their addresses come back.
struct section_chain_index {
    // The value of the chain's head when the index was built; a different one makes indexed_link
    // rebuild.
    cfg_section *first = nullptr;
    cfg_section **tail = nullptr;  // the link holding null at the end of the chain
    int count = 0;
    struct place {
        // The pointer that leads to the section, either the chain's head or the next field of the
        // section before it, so a hit can stand in for the link a walk in findsect would stop at.
        cfg_section **link;
        int ordinal;
        // Stored so that the table can grow without reading names again, and so that most unequal
        // names are told apart without strcasecmp.
        uint64_t hash;
    };
    // The first section of each folded name, and an open-addressed table of them (the
    // index of a place plus one; 0 is free).
    std::vector<place> places;
    std::vector<uint32_t> slots;
};

// With seven siblings findsect still walks the chain; once eight are present, the look-up for the
// next name builds the index.
enum { SECTION_INDEX_FROM = 8 };

// Keyed by the address of the head pointer rather than its value, so the key stays the same when
// the first section is hung there.
std::unordered_map<cfg_section **, section_chain_index> section_indexes;
// Indexes of earlier readings, kept for the room their tables have.
std::vector<section_chain_index> spare_indexes;

// As strcasecmp folds: tolower() of the current locale, read from the C library's table
// once per name rather than called for each byte.
uint64_t folded_hash(const char *name)
{
    // Two names that strcasecmp calls equal must give the same hash, because slot_of compares
    // names only where the hashes agree. A different folding here would let a second section of
    // the same name slip past findsect.
    uint64_t h = 14695981039346656037ull;
#ifdef __GLIBC__
    const int32_t *lower = *__ctype_tolower_loc();
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        h = (h ^ static_cast<uint64_t>(lower[*p])) * 1099511628211ull;
#else
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        h = (h ^ static_cast<uint64_t>(tolower(*p))) * 1099511628211ull;
#endif
    return h;
}

// The place of the name, or the free slot where it would go.
uint32_t &slot_of(section_chain_index &ix, const char *name, uint64_t h)
{
    // The mask needs a table size that is a power of two, and the endless probe needs a free slot.
    // Both hold because sizes start at 64 and double, and index_place never fills more than half:
    // with 64 slots the 33rd name grows the table first.
    size_t mask = ix.slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        uint32_t &slot = ix.slots[at];
        if (!slot)
            return slot;
        const section_chain_index::place &p = ix.places[slot - 1];
        if (p.hash == h && strcasecmp((*p.link)->name, name) == 0)
            return slot;
    }
}

// Enters each place again by its stored hash. The places have distinct names, so the first free
// slot is right without comparing any. References into the old table must not be used afterwards.
void grow_slots(section_chain_index &ix)
{
    size_t size = ix.slots.empty() ? 64 : ix.slots.size() * 2;
    ix.slots.assign(size, 0);
    for (size_t i = 0; i < ix.places.size(); ++i) {
        size_t mask = size - 1;
        size_t at = ix.places[i].hash & mask;
        while (ix.slots[at])
            at = (at + 1) & mask;
        ix.slots[at] = static_cast<uint32_t>(i + 1);
    }
}

// Only the first section of a name is found, as a walk along the chain finds it.
void index_place(section_chain_index &ix, cfg_section **link, int ordinal)
{
    // Growing has to come before slot_of, since the reference that one returns points into the
    // table being replaced.
    if (2 * (ix.places.size() + 1) > ix.slots.size())
        grow_slots(ix);
    const char *name = (*link)->name;
    uint64_t h = folded_hash(name);
    uint32_t &slot = slot_of(ix, name, h);
    if (slot)
        return;
    ix.places.push_back({link, ordinal, h});
    slot = static_cast<uint32_t>(ix.places.size());
}

// A spare index still holds links of the reading that ended; index_chain resets its fields before
// it is used again.
void forget_section_indexes()
{
    for (auto &entry : section_indexes)
        spare_indexes.push_back(std::move(entry.second));
    section_indexes.clear();
}

// Builds the index afresh from the chain, whatever the index held before. Each section raises the
// count, even one whose name is already placed, so ordinals stay positions in the chain.
void index_chain(section_chain_index &ix, cfg_section **head)
{
    ix.first = *head;
    ix.places.clear();
    ix.count = 0;
    // Room for the whole chain at once.
    size_t length = 0;
    for (cfg_section *s = *head; s; s = s->next)
        ++length;
    // A chain of 100 sections needs at least 202 slots, so 64 doubles to 256. With that room
    // index_place does not have to grow the table during this loop.
    size_t size = 64;
    while (size < 2 * (length + 1))
        size *= 2;
    ix.slots.assign(size, 0);
    cfg_section **link = head;
    for (; *link; link = &(*link)->next)
        index_place(ix, link, ++ix.count);
    ix.tail = link;
}

// The link of the section named `name` in the chain, else its null tail link; the 1-based
// position it has or would take goes to `ordinal`. Null when the chain is short.
cfg_section **indexed_link(cfg_section **head, const char *name, int &ordinal)
{
    auto found = section_indexes.find(head);
    if (found == section_indexes.end()) {
        int n = 0;
        for (cfg_section *s = *head; s && n < SECTION_INDEX_FROM; s = s->next)
            ++n;
        if (n < SECTION_INDEX_FROM)
            return nullptr;
        section_chain_index fresh;
        if (!spare_indexes.empty()) {
            fresh = std::move(spare_indexes.back());
            spare_indexes.pop_back();
        }
        found = section_indexes.emplace(head, std::move(fresh)).first;
        index_chain(found->second, head);
    }
    section_chain_index &ix = found->second;
    // A section appended without note_appended shows as a tail link that is no longer null, a
    // replaced chain as another first section. The index is rebuilt from the chain in both cases
    // before it is trusted for an answer.
    if (ix.first != *head || !ix.tail || *ix.tail)
        index_chain(ix, head);  // the chain changed behind the index
    uint32_t slot = slot_of(ix, name, folded_hash(name));
    if (!slot) {
        ordinal = ix.count + 1;
        return ix.tail;
    }
    ordinal = ix.places[slot - 1].ordinal;
    return ix.places[slot - 1].link;
}

// Keeps an existing index in step after findsect has hung a new section on link. If link is not
// the tail the index knows, the index is left alone, and the next indexed_link sees the filled
// tail and rebuilds.
void note_appended(cfg_section **head, cfg_section **link)
{
    auto found = section_indexes.find(head);
    if (found == section_indexes.end() || found->second.tail != link)
        return;
    section_chain_index &ix = found->second;
    index_place(ix, link, ++ix.count);
    ix.tail = &(*link)->next;
}

// The chain heads a head's reading passes to findsect, while it is read.
std::vector<cfg_section **> *prefix_heads;

} // namespace

// Everything readstrcfg_after needs in order to go on as if it had just read the head itself. The
// chains and the links of their indexes point into the head's root and its sections, so that
// storage must outlive this object and the roots read after it.
struct cfg_prefix {
    std::string text;
    cfg_reader_state state;  // as the head left the reader
    int errors = 0;
    // Added to the lexer's count, so that positions in the following text are numbered as if both
    // texts were one.
    int lines = 0;           // line feeds of the head
    cfg_section *root = nullptr;
    log_capture messages;
    struct chain {
        size_t offset;       // of the chain's head in the root
        cfg_section *first;
        section_chain_index index;
    };
    std::vector<chain> chains;
};

namespace {

// The head a root is being read after.
const cfg_prefix *reading_after;

// Called on opening an item or a section, so a version statement has to come before the first of
// them. R.cdf_version_set is raised by getcdfversion, which read_version calls once it has a tag.
// Setting the option after the report keeps the message from coming again at each later statement.
void version_check()
{
    if ((R.options & OPT_NO_VERSION_CHECK) || R.cdf_version_set)
        return;
    CFGR_FAULT("CFGR-502-E %[]F Version statement missing");
    R.options |= OPT_NO_VERSION_CHECK;
}

// The end of an item statement: ';' is consumed, '}' and the end of input stay.
void item_end()
{
    if (R.atom == ATOM_SEMICOLON) {
        cfg_nextatom();
    } else if (R.atom != ATOM_RBRACE && R.atom != ATOM_EOF) {
        CFGR_FAULT("CFGR-511-E %[]F ';' expected");
        cfg_skip_rest();
    }
}

// Calls the parser with the argument index 0, 1, 2 and so on until it answers something that ends
// the item. ARG_END leads to a last call with index -1, for what is to be done once the arguments
// are complete, and then to the check for ';'.
void read_item(const char *keyword, cfg_arg_parser parser, void *target, int result)
{
    cfg_item *item = static_cast<cfg_item *>(target);
    int ordinal = 0;
    if (result == RES_ITEM_REPEATABLE) {
        ordinal = item->ordinal;
        item->next = nullptr;
    }
    logmsg(0, "CFGR-904-T %s(): Opening item %[']s #%d", "getitem", keyword, ordinal);
    version_check();
    cfg_nextatom();
    for (int i = 0;; ++i) {
        int r = parser(keyword, i, nullptr, target);
        if (r == ARG_END) {
            // Set before the call with index -1, so that whatever that call reports about the item
            // can already use its position.
            item->pos = cfg_parser.tokpos;
            parser(keyword, -1, nullptr, target);
            item_end();
            return;
        }
        // Nothing is skipped here, unlike for ARG_SKIP_STATEMENT: reading goes on at the atom
        // where the parser stopped.
        if (r == ARG_STOP)
            return;
        if (r == ARG_SKIP_STATEMENT) {
            cfg_skip_rest();
            return;
        }
    }
}

// Expects the current atom to be the '{', where setsect and findsect leave it after a well-formed
// opening. getsectbody steps over that brace itself and stops on the matching '}', which is
// consumed here.
void read_subsection(const char *keyword, cfg_sect_reader reader, void *target)
{
    cfg_section *sect = static_cast<cfg_section *>(target);
    logmsg(0, "CFGR-906-T getsection(): Opening section %[']s", keyword);
    version_check();
    if (R.atom == ATOM_LBRACE) {
        getsectbody(keyword, reader, sect);
        if (R.atom == ATOM_RBRACE)
            cfg_nextatom();
        else
            CFGR_FAULT("CFGR-515-E %[]F '}' expected, section %[']s not closed", keyword);
        return;
    }
    CFGR_FAULT("CFGR-512-E %[]F '{' expected");
    // Without the '{' in its place, atoms are dropped up to the next brace. Each body found is
    // read into this same section, until a '}' that closes the enclosing section, or the end of
    // input, is met; that atom is left for the caller.
    for (;;) {
        while (R.atom != ATOM_LBRACE && R.atom != ATOM_RBRACE && R.atom != ATOM_EOF)
            cfg_nextatom();
        if (R.atom != ATOM_LBRACE)
            return;
        getsectbody(keyword, reader, sect);
        // The body's own brace must not close the enclosing section.
        if (R.atom == ATOM_RBRACE)
            cfg_nextatom();
    }
}

// The first byte of R.version_stmt tells whether a version statement was seen. A second one gets a
// warning and is passed over, so the first tag stands.
void read_version()
{
    if (R.version_stmt[0]) {
        logmsg(0, "CFGR-505-W %[]F Version (%[']s) already specified", print_parser_pos, &cfg_parser.tokpos,
               R.version_stmt);
        cfg_nextatom();
        expectsemicolon(0);
        return;
    }
    cfg_nextatom();
    if (R.atom != ATOM_WORD && R.atom != ATOM_STRING) {
        CFGR_FAULT("CFGR-504-C %[]F Version tag expected (found %[']s)", cfg_atomtext());
        // A non-empty placeholder marks the statement as seen although it had no usable tag, so a
        // later version statement is still treated as a repetition.
        R.version_stmt[0] = 1;
        R.version_stmt[1] = 0;
        // A statement that ends right here must not take the next one with it.
        if (R.atom == ATOM_SEMICOLON)
            cfg_nextatom();
        else if (R.atom != ATOM_RBRACE && R.atom != ATOM_EOF)
            expectsemicolon(1);
        return;
    }
    zev_strlcpy(R.version_stmt, cfg_atomtext(), sizeof R.version_stmt);
    // Besides giving the text to compare with, this call raises R.cdf_version_set, which is what
    // satisfies version_check. A differing version is just a logged warning: reading goes on.
    const char *cdf = getcdfversion();
    if (strcasecmp(R.version_stmt, cdf) != 0)
        logmsg(0, "CFGR-503-W %[]F Incompatible version, %[\"]s expected", print_parser_pos, &cfg_parser.tokpos,
               cdf);
    expectsemicolon(0);
}

void read_location()
{
    cfg_nextatom();
    if (R.atom == ATOM_WORD || R.atom == ATOM_STRING) {
        // Copied into the pool because the atom's text belongs to the lexer, while positions taken
        // from now on keep pointing at the location.
        R.location = pool_strdup(current_pool, cfg_atomtext());
        cfg_parser.tokpos.location = R.location;
    }
    expectsemicolon(0);
}

} // namespace

int cfg_nextatom()
{
    R.atom = getatom(&R.atomval);
    return R.atom;
}

// Gives the decoded value for a word or string and the raw token for other atoms, so messages can
// quote whatever was found. Copy the text before calling cfg_nextatom if it is needed afterwards.
const char *cfg_atomtext()
{
    if ((R.atom == ATOM_WORD || R.atom == ATOM_STRING) && R.atomval)
        return static_cast<const char *>(R.atomval);
    return cfg_parser.token;
}

bool cfg_atom_ends_statement()
{
    return R.atom == ATOM_SEMICOLON || R.atom == ATOM_RBRACE || R.atom == ATOM_EOF;
}

// Accepts a string atom just when its token does not begin with '"' or '@' and its text has
// nothing but letters, digits, '-' and '_'. findsect can then report a name as too long instead of
// as missing.
bool cfg_atom_is_name()
{
    if (R.atom == ATOM_WORD)
        return true;
    // The lexer calls a long word a string; a name may still be that long.
    if (R.atom != ATOM_STRING || cfg_parser.token[0] == '"' || cfg_parser.token[0] == '@')
        return false;
    for (const char *p = cfg_atomtext(); *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_')
            return false;
    return true;
}

// Drops the rest of a statement, nested bodies included, starting with the current atom. In "a {
// b; } c; d" the first ';' lies at depth 1 and is passed, the one after c ends the skipping, and d
// becomes the current atom. A '}' at depth 0 belongs to the enclosing section and is left, as is
// the end of input.
void cfg_skip_rest()
{
    int depth = 0;
    for (;;) {
        switch (R.atom) {
        case ATOM_EOF:
            return;
        case ATOM_SEMICOLON:
            if (depth == 0) {
                cfg_nextatom();
                return;
            }
            break;
        case ATOM_RBRACE:
            if (depth == 0)
                return;
            --depth;
            break;
        case ATOM_LBRACE:
            ++depth;
            break;
        default:
            break;
        }
        cfg_nextatom();
    }
}

// Call before a reading to set its options and clear the error count. The location is held both in
// R and in the lexer's position, so both are cleared; otherwise new positions would carry the
// location of the reading before.
void initcfgreader(int options)
{
    forget_section_indexes();  // a reader started without readstrcfg/readfilecfg
    cfg_errors = 0;
    R.options = options;
    R.location = nullptr;
    cfg_parser.tokpos.location = nullptr;
}

// Returns the errors this text added, not the running total in cfg_errors. A null text counts as
// an empty one: it gives 0 and leaves root untouched, without the reader's call for the end of the
// section.
int readstrcfg(const char *text, cfg_sect_reader reader, cfg_section *root)
{
    if (!text)
        return 0;
    // The text itself may hold secrets; it is never traced.
    logmsg(0, "CFGR-701-D %s(): Opening configuration string:", "readstrcfg");
    if (initstrparser(text, CFG_MODE_FLAT, nullptr) != 0) {
        logmsg(0, "CFGR-109-E %s(): Reading of configuration failed", "readstrcfg");
        ++cfg_errors;
        return 1;
    }
    forget_section_indexes();
    int before = cfg_errors;
    getsectbody("configuration string", reader, root);
    return cfg_errors - before;
}

// Reads the head into root, then compares root with a copy of its bytes taken before. Only if
// nothing but chain heads changed can another root be given the same content by copying those
// heads. It resets cfg_errors and the location on its way, so it belongs before a reading, not
// within one.
cfg_prefix *cfg_read_prefix(const char *text, cfg_sect_reader reader, cfg_section *root)
{
    const cdf_node *rec = cfg_record_of(root);
    size_t length = text ? strlen(text) : 0;
    // What follows must begin a line of its own, where the lexer's count can pick it up.
    if (!rec || !rec->size || !length || text[length - 1] != '\n')
        return nullptr;
    auto prefix = std::make_unique<cfg_prefix>();
    prefix->text = text;
    prefix->root = root;
    prefix->lines = static_cast<int>(std::count(text, text + length, '\n'));
    const auto *bytes = reinterpret_cast<const unsigned char *>(root);
    std::vector<unsigned char> before(bytes, bytes + rec->size);
    int options = R.options;
    // The end of the head is not the end of the section: with this option getsectbody returns at
    // the end of input without the reader's closing call, which is left to the text that follows.
    initcfgreader(options | OPT_EOF_WITHOUT_END);
    bool read = initstrparser(text, CFG_MODE_FLAT, nullptr) == 0;
    std::vector<cfg_section **> heads;
    if (read) {
        forget_section_indexes();
        prefix_heads = &heads;
        log_capture_begin(&prefix->messages);
        getsectbody("configuration string", reader, root);
        log_capture_end();
        prefix_heads = nullptr;
        // A stray '}' makes getsectbody return early. The head was then not read to its end and
        // cannot be lent.
        read = R.atom == ATOM_EOF;
    }
    prefix->errors = cfg_errors;
    prefix->state = R;
    // The caller's options go back in, without the one added for the head, since readstrcfg_after
    // compares them with the options then in force and installs this state for the rest.
    prefix->state.options = options;
    initcfgreader(options);
    // Only the heads of chains of the root may have changed: anything else the head left
    // in the root would be lost to the roots read after it.
    auto head_at = [&](size_t at) {
        // Chains of nested sections are noted too, but their heads lie outside root. Their offset
        // falls beyond the record's size (one below root wraps to a huge value), so they do not
        // excuse a changed byte.
        for (cfg_section **h : heads) {
            size_t offset = static_cast<size_t>(reinterpret_cast<const unsigned char *>(h) - bytes);
            if (offset < before.size() && at >= offset && at < offset + sizeof *h)
                return true;
        }
        return false;
    };
    for (size_t at = 0; read && at < before.size(); ++at)
        read = before[at] == bytes[at] || head_at(at);
    if (!read)
        return nullptr;
    // Just the chains that hang from the root itself are lent; nested ones come along with the
    // sections that hold them.
    for (cfg_section **h : heads) {
        size_t offset = static_cast<size_t>(reinterpret_cast<const unsigned char *>(h) - bytes);
        if (offset >= before.size() || !*h)
            continue;
        prefix->chains.push_back({offset, *h, {}});
        index_chain(prefix->chains.back().index, h);
    }
    return prefix->chains.empty() ? nullptr : prefix.release();
}

void cfg_free_prefix(cfg_prefix *prefix) { delete prefix; }

// Puts root and reader into the condition the head left them in, then reads the text as usual. The
// head's sections are linked in, not copied: a new section in one of those chains would be written
// into the next field of the last shared one, hence the rule that the text defines none.
int readstrcfg_after(const cfg_prefix *prefix, const char *text, cfg_sect_reader reader, cfg_section *root)
{
    if (!text)
        return 0;
    // Read another way than the head was, the two are read as one.
    if (!prefix || R.options != prefix->state.options)
        return readstrcfg(prefix ? (prefix->text + text).c_str() : text, reader, root);
    logmsg(0, "CFGR-701-D %s(): Opening configuration string:", "readstrcfg");
    if (initstrparser(text, CFG_MODE_FLAT, nullptr) != 0) {
        logmsg(0, "CFGR-109-E %s(): Reading of configuration failed", "readstrcfg");
        ++cfg_errors;
        return 1;
    }
    cfg_parser.line = prefix->lines;
    forget_section_indexes();
    // The offsets were taken in the head's root, so this root must have the same record and
    // therefore the same layout.
    for (const cfg_prefix::chain &c : prefix->chains)
        *reinterpret_cast<cfg_section **>(reinterpret_cast<char *>(root) + c.offset) = c.first;
    R = prefix->state;
    cfg_parser.tokpos.location = R.location;
    // Taken before the head's errors are added, so they are part of the result: 2 in the head and
    // 1 in the text give 3.
    int before = cfg_errors;
    log_replay(prefix->messages);
    cfg_errors += prefix->errors;
    // Set just around the body, because linkage run from the reader's closing call looks names up
    // through cfg_prefix_find.
    reading_after = prefix;
    getsectbody("configuration string", reader, root);
    reading_after = nullptr;
    return cfg_errors - before;
}

// A true answer means that the chain is one of the head's, not that the name exists: *found is
// null for an unknown name. linkage_name relies on this to skip its own walk along the chain.
bool cfg_prefix_find(const cfg_section *first, const char *name, cfg_section **found)
{
    if (!reading_after || !first || !name)
        return false;
    for (const cfg_prefix::chain &c : reading_after->chains) {
        if (c.first != first)
            continue;
        // The index is read only; its look-up merely takes it as it is.
        auto &index = const_cast<section_chain_index &>(c.index);
        uint32_t slot = slot_of(index, name, folded_hash(name));
        *found = slot ? *index.places[slot - 1].link : nullptr;
        return true;
    }
    return false;
}

int readfilecfg(const char *path, cfg_sect_reader reader, cfg_section *root)
{
    if (!path || !*path) {
        logmsg(0, "CFGR-501-C readfilecfg(): Configuration file not specified");
        ++cfg_errors;
        return 1;
    }
    logmsg(0, "CFGR-700-K readfilecfg(): Opening configuration file %[']s", path);
    if (initfileparser(path, nullptr, CFG_MODE_FLAT, nullptr) != 0) {
        logmsg(0, "CFGR-109-E %s(): Reading of configuration failed", "readfilecfg");
        ++cfg_errors;
        return 1;
    }
    forget_section_indexes();
    int before = cfg_errors;
    getsectbody(path, reader, root);
    // getsectbody also returns at a '}' that closes nothing at this level, so anything but the end
    // of input here means that part of the file was left unread.
    if (R.atom != ATOM_EOF)
        CFGR_FAULT("CFGR-514-E %[]F End of configuration expected");
    return cfg_errors - before;
}

// Returns the total since initcfgreader last cleared it, where the reading functions return just
// their own share. Despite the wording of the message, the process goes on and the caller decides.
int closecfg()
{
    forget_section_indexes();
    closeallcfgfiles();
    R.location = nullptr;
    cfg_parser.tokpos.location = nullptr;
    if (cfg_errors != 0)
        logmsg(0, "CFGR-590-C %s(): Configuration failed, exiting", "closecfg");
    return cfg_errors;
}

// Reads statements until the section's '}' or the end of input and leaves that atom for the
// caller. Each word goes to reader, which names the member's kind and fills chosen and target;
// read_item or read_subsection then consumes the statement. A call of reader with a null word
// marks the end of the section.
int getsectbody(const char *name, cfg_sect_reader reader, cfg_section *section)
{
    // Counts the braces opened while recovering. It is nonzero only when state is nonzero too, so
    // a '}' met in state 0 is the section's own.
    int depth = 0;
    // For an unknown "foo { a; } bar 1;" state becomes 1 at foo, '{' raises depth to 1, the ';'
    // inside changes nothing, '}' brings depth back to 0 and state to 2, and bar is offered to
    // reader again.
    int state = 0; // 1 skipping after an error; 2 or -1 resumed
    cfg_callback chosen;
    void *target;
    cfg_nextatom();
    for (;;) {
        switch (R.atom) {
        case ATOM_SEMICOLON:
            if (state != 0 && depth == 0)
                state = 2;
            cfg_nextatom();
            continue;
        case ATOM_RBRACE:
            if (state != 0 && depth != 0) {
                if (--depth == 0)
                    state = 2;
                cfg_nextatom();
                continue;
            }
            // The position of the closing brace is stored first, so that the closing call can
            // report faults of the section as a whole there.
            section->pos = cfg_parser.tokpos;
            reader(nullptr, section, &chosen, &target);
            return 0;
        case ATOM_EOF:
            if (!(R.options & OPT_EOF_WITHOUT_END))
                reader(nullptr, section, &chosen, &target);
            return 0;
        case ATOM_LBRACE:
            ++depth;
            break;
        case ATOM_WORD:
            if (state == 1) {
                cfg_nextatom();
                continue;
            }
            if (depth != 0)
                break;
            {
                const char *word = cfg_atomtext();
                // A word is the lexer's token, of letters, digits, '-' and '_' only and
                // shorter than a name may be.
                size_t length = word == cfg_parser.token ? static_cast<size_t>(cfg_parser.toklen) : strlen(word);
                // Most words are neither: their first letter tells.
                const int first = ascii_lower(word[0]);
                if (first == 'v' && length == 7 && ascii_equal_nocase(word, "VERSION")) {
                    read_version();
                    continue;
                }
                if (first == 'c' && length == 12 &&
                    (!memcmp(word, "cml-loc-info", 12) || ascii_equal_nocase(word, "cml-loc-info"))) {
                    read_location();
                    continue;
                }
                // A copy is needed because reader may move the lexer on, as findsect and setsect
                // do, while the keyword is still used for messages and for reading the member.
                char keyword[CFG_NAME_MAX + 1];
                if (length > CFG_NAME_MAX)
                    length = CFG_NAME_MAX;
                memcpy(keyword, word, length);
                keyword[length] = 0;
                chosen.parser = nullptr;
                target = nullptr;
                int r = reader(keyword, section, &chosen, &target);
                switch (r) {
                case RES_NOT_MEMBER:
                    // A message comes just from state 0, yet the error is counted each time: in
                    // "foo 1; baz 2;" with both words unknown, foo is reported, baz is not, and
                    // cfg_errors grows by 2. State returns to 0 once a member has been read.
                    if (state == 0)
                        logmsg(0, "CFGR-518-E %[]F Word %[']s is not a SECTION/ITEM name", print_parser_pos,
                               &cfg_parser.tokpos, keyword);
                    ++cfg_errors;
                    state = 1;
                    cfg_nextatom();
                    continue;
                case RES_ITEM_NOT_ALLOWED:
                case RES_SECTION_NOT_ALLOWED:
                    if (state == 0)
                        logmsg(0, "CFGR-519-E %[]F %s %[']s is not allowed in this section", print_parser_pos,
                               &cfg_parser.tokpos, r == RES_ITEM_NOT_ALLOWED ? "Item" : "Section", keyword);
                    ++cfg_errors;
                    state = 1;
                    cfg_nextatom();
                    continue;
                case RES_NOT_INITIALISED:
                    CFGR_FAULT("CFGR-110-E %[]F Member %[']s not initialized", keyword);
                    // A nonzero state passed as quiet suppresses the message about a missing ';'
                    // while recovering. The result, 0 or -1, becomes the new state, and with -1
                    // the next words are again offered to reader.
                    state = expectsemicolon(state);
                    continue;
                case RES_ITEM_REPEATABLE:
                case RES_ITEM:
                    read_item(keyword, chosen.parser, target, r);
                    state = 0;
                    continue;
                case RES_SECTION_NAMED:
                case RES_SECTION:
                    read_subsection(keyword, chosen.reader, target);
                    state = 0;
                    continue;
                default:
                    logmsg(0, "CFGR-000-X **PANIC** [%[]s:%d] %[]s(): Function sub_%s() returned %d", "readcfg",
                           __LINE__, "getsectbody", name, r);
                    abort();
                }
            }
        default:
            break;
        }
        // A stray atom.
        if (state == 0) {
            CFGR_FAULT("CFGR-517-E %[]F SECTION/ITEM name or end of %[']s expected", name);
            state = 1;
        }
        cfg_nextatom();
    }
}

// Called by a reader for an item that may occur once. A repetition is reported but still accepted,
// so its arguments are parsed into the same slot and the statement is consumed in the normal way.
// The lexer stays on the keyword; read_item steps past it.
int setitem(cfg_item *slot, cfg_callback *chosen, void **target, cfg_arg_parser parser)
{
    chosen->parser = parser;
    *target = slot;
    if (slot->present)
        CFGR_FAULT("CFGR-559-E %[]F Nonrepeatable item %[']s redefinition", cfg_atomtext());
    slot->present = 1;
    return RES_ITEM;
}

// The counterpart of setitem for a section without a name. A repeated section is reported and then
// read into the same structure.
int setsect(cfg_section *section, cfg_callback *chosen, void **target, cfg_sect_reader reader)
{
    chosen->reader = reader;
    *target = section;
    if (section->present)
        CFGR_FAULT("CFGR-550-E %[]F Section %[']s redefinition", cfg_atomtext());
    section->present = 1;
    // Steps from the keyword to where read_subsection expects the '{'; it comes after the report,
    // which quotes the keyword as the current atom.
    cfg_nextatom();
    return RES_SECTION;
}

// Appends a zeroed element of size bytes to the chain and numbers it from 1 by its place there.
// Null comes back when the chain already holds CFG_ORDINAL_MAX elements or the pool has no room,
// and the chain is then unchanged.
cfg_item *finditem(cfg_item **head, size_t size)
{
    ZEV_CHECK_NULL(head);
    ZEV_ASSERT(size >= sizeof(cfg_item));
    logmsg(0, "CFGR-903-T %s(): Searching for item %[']s", "finditem", cfg_atomtext());
    int n = 0;
    cfg_item **tail = head;
    for (; *tail; tail = &(*tail)->next)
        ++n;
    if (n + 1 > CFG_ORDINAL_MAX) {
        ++cfg_errors;
        logmsg(0, "CFGR-300-C %s(): Too many %s found (%d)", "finditem", "items", n + 1);
        return nullptr;
    }
    cfg_item *item = static_cast<cfg_item *>(pool_calloc(current_pool, size));
    if (!item)
        return nullptr;
    *tail = item;
    item->ordinal = static_cast<uint16_t>(n + 1);
    logmsg(0, "CFGR-999-T %s(): Allocated %p for item #%d", "finditem", item, n + 1);
    return item;
}

// Takes the section's name from the lexer and returns the section of that name in the chain, or
// appends a zeroed one. On return the atom after the name is current, which should be the '{'.
// Null means that the pool had no room.
cfg_section *findsect(cfg_section **head, size_t size)
{
    ZEV_CHECK_NULL(head);
    ZEV_ASSERT(size >= sizeof(cfg_section));
    logmsg(0, "CFGR-905-T %s(): Searching for section %[']s, size %lu", "findsect", cfg_atomtext(),
           static_cast<unsigned long>(size));
    cfg_nextatom();
    // Saved because the lexer has moved past the name by the time a missing name or a redefinition
    // is reported.
    cfg_position namepos = cfg_parser.tokpos;
    char name[CFG_NAME_MAX + 1];
    size_t length;
    int ordinal = 1;
    cfg_section **link = head;
    if (cfg_atom_is_name()) {
        const char *text = cfg_atomtext();
        length = strlen(text);
        if (length > CFG_NAME_MAX) {
            CFGR_FAULT("CFGR-552-E %[]F Name %[']s too long", text);
            // The name is cut and reading goes on, so two names that agree in their first
            // CFG_NAME_MAX characters meet as a redefinition.
            length = CFG_NAME_MAX;
        }
        memcpy(name, text, length);
        name[length] = 0;
        cfg_nextatom();
        // Names of another length never match: most siblings are passed without a comparison.
        auto differs = [&](const cfg_section *s) {
            return strnlen(s->name, sizeof s->name) != length || strcasecmp(s->name, name) != 0;
        };
        if (cfg_section **indexed = indexed_link(head, name, ordinal))
            link = indexed;
        else
            for (; *link && differs(*link); link = &(*link)->next)
                ++ordinal;
    } else {
        // These atoms are not part of a bad name, so they stay current. A '{' in particular lets
        // read_subsection read the body as usual.
        if (cfg_atom_ends_statement() || R.atom == ATOM_LBRACE) {
            logmsg(0, "CFGR-551-E %[]F Section name expected (found %[']s)", print_parser_pos, &namepos,
                   cfg_atomtext());
        } else {
            char refused[CFG_NAME_MAX * 4];
            // Copied before the step to the next atom, since the message is written after it.
            zev_strlcpy(refused, cfg_atomtext(), sizeof refused);
            cfg_nextatom();
            logmsg(0, "CFGR-551-E %[]F Section name expected (found %[']s)", print_parser_pos, &namepos, refused);
        }
        ++cfg_errors;
        // A section without a usable name still gets a structure, so its body can be checked. The
        // walk goes straight to the end of the chain, so several such sections never count as
        // redefinitions of each other.
        length = zev_strlcpy(name, "-noname", sizeof name);
        for (; *link; link = &(*link)->next)
            ++ordinal;
    }
    if (ordinal > CFG_ORDINAL_MAX) {
        ++cfg_errors;
        logmsg(0, "CFGR-300-C %s(): Too many %s found (%d)", "findsect", "sections", ordinal);
    }
    if (*link) {
        logmsg(0, "CFGR-550-E %[]F Section %[']s redefinition", print_parser_pos, &namepos, name);
        ++cfg_errors;
        // The existing section is returned after the report, so the second body adds to the first
        // one's content.
        return *link;
    }
    // While a head is being read, each chain that gains a section is noted once; cfg_read_prefix
    // works out from these what it can lend.
    if (prefix_heads && std::find(prefix_heads->begin(), prefix_heads->end(), head) == prefix_heads->end())
        prefix_heads->push_back(head);
    cfg_section *sect = static_cast<cfg_section *>(pool_calloc(current_pool, size));
    if (!sect)
        return nullptr;
    *link = sect;
    logmsg(0, "CFGR-999-T %s(): Allocated %p for section %[']s #%d", "findsect", sect, name, ordinal);
    sect->ordinal = static_cast<uint16_t>(ordinal);
    memcpy(sect->name, name, length + 1);
    // Must follow the copying of the name, which index_place reads and hashes.
    note_appended(head, link);
    return sect;
}

// Reports a fault at the current token under the caller's code. A null code becomes CFGR-500-E,
// and a null message still counts the error but logs nothing.
void cfgerror(const char *code, const char *message)
{
    if (!code)
        code = "CFGR-500-E";
    size_t n = strnlen(code, 10);
    // The tenth character is the level: "CFGR-505-W" has W at index 9 and is not counted, while a
    // shorter code or another letter there counts as an error.
    if (n < 10 || code[9] != 'W')
        ++cfg_errors;
    if (!message)
        return;
    // The code leads the form, so that its level decides; nothing of it is a directive.
    char form[32];
    for (size_t i = 0; i < n; ++i)
        form[i] = code[i] == '%' ? '?' : code[i];
    zev_strlcpy(form + n, " %[]F %s", sizeof form - n);
    logmsg(0, form, print_parser_pos, &cfg_parser.tokpos, message);
}

// Passes value through so a caller can skip and return in one step; -1 instead tells it that the
// input has ended.
int skipstatement(int value)
{
    cfg_skip_rest();
    return R.atom == ATOM_EOF ? -1 : value;
}

// Call it with the last atom of the statement still current, because it steps forward before
// looking. A ';' is consumed and a '}' is left to close the section, both giving 0. Anything else
// is skipped to the end of the statement and gives -1, with a message unless quiet is set.
int expectsemicolon(int quiet)
{
    cfg_nextatom();
    if (R.atom == ATOM_SEMICOLON) {
        cfg_nextatom();
        return 0;
    }
    if (R.atom == ATOM_RBRACE)
        return 0;
    if (!quiet)
        CFGR_FAULT("CFGR-511-E %[]F ';' expected");
    cfg_skip_rest();
    return -1;
}

// Derives the schema's version from version_tag on the first call and keeps it in R for later
// ones. A tag longer than CFG_VERSION_MAX ends the process, since it could not be stored whole.
const char *getcdfversion()
{
    if (R.cdf_version_set)
        return R.cdf_version;
    size_t n = strnlen(version_tag, sizeof version_tag);
    if (n > CFG_VERSION_MAX) {
        // The tag may fill its array without a terminating null, so it is copied into one byte
        // more and ended there before it is printed.
        char shown[sizeof version_tag + 1];
        memcpy(shown, version_tag, sizeof version_tag);
        shown[sizeof version_tag] = 0;
        logmsg(0, "CFGR-003-X **PANIC** [%[]s:%d] %[]s(): Application version misformed (%[']s)", "readcfg",
               __LINE__, "getcdfversion", shown);
        abort();
    }
    memcpy(R.cdf_version, version_tag, n);
    R.cdf_version[n] = 0;
    // A build letter after the last version digit is no part of the schema's version.
    if (strncmp(R.cdf_version, "VELKOR-", 7) == 0) {
        // For example "VELKOR-4.2.1c-x" becomes "VELKOR-4.2.1-x": the text from the second dash
        // on, with its final null, moves one place left over the letter. A tag without a second
        // dash, or with a digit before it, stays as it is.
        char *dash = strchr(R.cdf_version + 7, '-');
        if (dash && dash > R.cdf_version + 7 && islower(static_cast<unsigned char>(dash[-1])))
            memmove(dash - 1, dash, strlen(dash) + 1);
    }
    R.cdf_version_set = true;
    return R.cdf_version;
}

// The next link is read before the call, so the walker may release or relink the section it is
// given.
void foreach_section(cfg_section *first, cfg_walker walker)
{
    for (cfg_section *s = first; s;) {
        cfg_section *next = s->next;
        walker(s);
        s = next;
    }
}

// As in foreach_section, the successor is fetched first, so the walker may change the element's
// own link.
void foreach_item(cfg_item *first, cfg_walker walker)
{
    for (cfg_item *i = first; i;) {
        cfg_item *next = i->next;
        walker(i);
        i = next;
    }
}

namespace {

// The hash file of a configuration name; false when the name does not fit.
bool hash_path(char *path, size_t size, const char *name)
{
    // snprintf returns the length the whole path would need, so a result of size or more means
    // that it was cut.
    int n = snprintf(path, size, "/var/run/%s.hash", name);
    return n > 0 && static_cast<size_t>(n) < size;
}

} // namespace

int save_cfg_hash(const char *name)
{
    ZEV_CHECK_NULL(name);
    char path[320];
    if (!hash_path(path, sizeof path, name))
        return -1;
    FILE *f = fopen(path, "w");
    if (!f)
        return -1;
    if (fclose(f) != 0) {
        log_errno("VELK-100-E", "fclose", __FILE_NAME__, __LINE__);
        return -1;
    }
    return 0;
}

// Reads the hash from path, or from the file that belongs to name when path is null. Returns 0 for
// a well-formed hash, 1 when nothing or a malformed line was read, and -1 when the file name does
// not fit or the file cannot be opened. buf must hold CFG_HASH_SIZE + 1 bytes.
int load_cfg_hash(const char *name, const char *path, char *buf)
{
    ZEV_CHECK_NULL(buf);
    char own[320];
    if (!path) {
        ZEV_CHECK_NULL(name);
        if (!hash_path(own, sizeof own, name))
            return -1;
        path = own;
    }
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    // The hash and its newline; a longer or shorter line is no hash.
    char line[CFG_HASH_SIZE + 2];
    bool read = fgets(line, sizeof line, f) != nullptr;
    if (!read)
        log_errno("VELK-100-E", "fgets", __FILE_NAME__, __LINE__);
    fclose(f);
    if (!read)
        return 1;
    size_t n = strnlen(line, CFG_HASH_SIZE);
    // buf is filled before the line is judged, so with result 1 it may hold the start of a
    // malformed line. When fgets got nothing it is left as it was.
    memcpy(buf, line, n);
    buf[n] = 0;
    // The length is tested first: with a shorter line, the byte at CFG_HASH_SIZE may never have
    // been written by fgets.
    bool whole = n == CFG_HASH_SIZE && line[CFG_HASH_SIZE] == '\n';
    logmsg(0, whole ? "CFGR-710-D %s(): Read hash %[']s from file %[']s" : "CFGR-710-E %s(): Read hash %[']s from file %[']s",
           "load_cfg_hash", buf, path);
    return whole ? 0 : 1;
}
