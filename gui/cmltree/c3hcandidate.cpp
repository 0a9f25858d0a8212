/*
 * Fills a caller's list with the completion candidates that the engine's parser reports for a
 * node, filtered by the kind of query. c3hQuery saves the parser state, positions the parser,
 * publishes the list and kind in file-level variables, and runs the parse. The engine then calls
 * back into c3h_list_add, which picks a filter by that kind and appends what passes. Because the
 * parser and these variables are shared, a query started inside another would divert the outer
 * one's remaining candidates to its own list.
 */
#include "gui/cmltree/c3hcandidate.h"

#include "cml/c3h.h"
#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "runtime/qt/codec.h"

#include <algorithm>
#include <unordered_set>

C3HCandidate::C3HCandidate(const char *text, int flags, int kind, void *pointer)
    : text(text ? from8bit(text) : QString()), flags(flags), kind(kind), pointer(pointer)
{
}

namespace {

// The running query; c3hQuery sets both before the parse.
int queryKind = -1;
QList<C3HCandidate> *queryList = nullptr;
// Counts the queries that reached the parse; one whose position could not be set is not counted.
int queryCount = 0;

// Kind 1 asks for every candidate whether the current node already has such a child.
// On a large node that is one walk per query instead of one per candidate.
struct PresentChildren
{
    bool built = false;
    std::unordered_set<const cdf_node *> sections, items;

    void build()
    {
        // Set before the walk, so a missing current node or one without children also counts as
        // built and is not examined again.
        built = true;
        cml_node *cur = llcfg.current();
        for (cml_node *c = cur ? cur->son : nullptr; c; c = c->next) {
            // A child skipped here does not count as present, so its schema record is still
            // offered.
            if ((c->flags & CML_HIDDEN) || c->content != 0 || !c->cdf)
                continue;
            if (c->type == cml_sect)
                sections.insert(c->cdf);
            else if (c->type == cml_item)
                items.insert(c->cdf);
        }
    }
    bool has(unsigned type, const cdf_node *rec)
    {
        if (!built)
            build();
        return type == cdf_sect ? sections.count(rec) != 0 : items.count(rec) != 0;
    }
} present;

bool acceptKind1(int kind, const void *pointer)
{
    if (kind == C3H_NODE)
        return true;
    if (kind != C3H_SCHEMA)
        return false;
    const auto *rec = static_cast<const cdf_node *>(pointer);
    if (!rec || (rec->flags & CDF_HEADER))
        return false;
    // A section or item that may not repeat is offered only while the current node lacks it: with
    // one such child visible its record is dropped, while a record flagged CDF_REPEAT falls
    // through and is offered again.
    if (!(rec->flags & CDF_REPEAT) && (rec->type == cdf_sect || rec->type == cdf_item))
        return !present.has(rec->type, rec);
    return true;
}

// Drops a node whose name is already used by a child of the current node under the parser's
// context record. Both names go through from8bit, so they are compared in the same decoding, and
// case matters.
bool acceptKind5(int kind, const QString &text, const void *pointer)
{
    if (kind == C3H_TEXT)
        return true;
    if (kind != C3H_NODE || !pointer)
        return false;
    cml_node *cur = llcfg.current();
    cdf_node *context = llcfgParser.context();
    for (cml_node *c = cur ? cur->son : nullptr; c; c = c->next)
        if (c->cdf == context && c->string && from8bit(c->string) == text)
            return false;
    return true;
}

// Lets an ordinary record win over a CDF_PROTO one of the same text, in whichever order they
// arrive. If a proto "x" is listed and an ordinary "x" comes, it takes over that slot; a later
// proto "x" is then discarded. Two ordinary records of the same text both stay.
void addDeduplicated(const C3HCandidate &candidate)
{
    const auto *rec = static_cast<const cdf_node *>(candidate.pointer);
    const bool proto = rec && (rec->flags & CDF_PROTO);
    int replace = -1;
    for (int i = 0; i < queryList->size(); ++i) {
        const C3HCandidate &old = queryList->at(i);
        if (old.kind != C3H_SCHEMA || old.text != candidate.text)
            continue;
        const auto *oldRec = static_cast<const cdf_node *>(old.pointer);
        const bool oldProto = oldRec && (oldRec->flags & CDF_PROTO);
        if (proto && !oldProto)
            return;
        if (!proto && oldProto)
            replace = i;
    }
    if (replace >= 0)
        (*queryList)[replace] = candidate;
    else
        queryList->append(candidate);
}

} // namespace

// The engine's completion hooks. Only c3h_list_add does anything: the caller of a query
// supplies the list, and a listing is always accepted.
int c3h_list_begin(const char *, int) { return 0; }

int c3h_list_add(const char *text, int flags, int kind, const void *pointer)
{
    if ((flags & C3H_SEPARATOR) || queryKind < 0 || queryKind > 8 || !queryList)
        return 0;
    void *target = const_cast<void *>(pointer);
    switch (queryKind) {
    case 1:
        if (acceptKind1(kind, pointer))
            queryList->append(C3HCandidate(text, flags, kind, target));
        break;
    case 2:
        if (kind == C3H_NODE && pointer && static_cast<const cml_node *>(pointer)->type == cml_vars)
            queryList->append(C3HCandidate(text, flags, kind, target));
        break;
    case 5: {
        // Built before the test because the filter compares the decoded text.
        C3HCandidate candidate(text, flags, kind, target);
        if (acceptKind5(kind, candidate.text, pointer))
            queryList->append(candidate);
        break;
    }
    case 6:
        if (kind == C3H_SCHEMA)
            addDeduplicated(C3HCandidate(text, flags, kind, target));
        break;
    // Kinds 0, 3, 4, 7 and 8 are taken unfiltered.
    default:
        queryList->append(C3HCandidate(text, flags, kind, target));
        break;
    }
    return 0;
}

int c3h_list_end(const char *, int) { return 0; }
void c3h_no_match(int) {}
void c3h_end_expected(const char *) {}
void c3h_string_expected(const char *, const char *) {}
void c3h_empty_input(const void *) {}
void c3h_prompt_changed(int, const char *) {}

namespace {

const c3h_hooks editorHooks = {c3h_list_begin,     c3h_list_add,         c3h_list_end,    c3h_no_match,
                               c3h_end_expected,   c3h_string_expected,  c3h_empty_input, c3h_prompt_changed, nullptr};

// The engine reports candidates to whoever registered last: the editors, from their first query on.
void registerHooks()
{
    if (get_c3h_hooks() != &editorHooks)
        set_c3h_hooks(&editorHooks);
}

} // namespace

namespace {

// Prepares the parser for the query; false when the position cannot be set there.
bool prepare(int kind, cml_node *node, cdf_node *context)
{
    // Kinds 0, 1, 2 and 6 go on whatever setPosition returns; the others handled here give up on a
    // negative result.
    switch (kind) {
    case 0:
    case 1:
    case 2:
        llcfg.setPosition(node, 2);
        llcfgParser.setState(0);
        return true;
    case 3:
    case 4:
    case 8:
        llcfgParser.setFlags(32);
        if (llcfg.setPosition(node, 0) < 0)
            return false;
        llcfgParser.setState(31);
        return true;
    case 5:
        if (llcfg.setPosition(node, 1) < 0)
            return false;
        llcfgParser.setState(10);
        llcfgParser.setContext(context);
        return true;
    case 6:
        llcfg.setPosition(node, 2);
        llcfgParser.setState(41);
        llcfgParser.setName("-");
        return true;
    case 7:
        if (llcfg.setPosition(node, 1) < 0)
            return false;
        llcfgParser.setState(70);
        return true;
    default:
        return true;
    }
}

} // namespace

// Appends to the list without clearing it, and the sort covers entries that were there before.
// With a null node the parser is not positioned, and the parse starts from its present state. If
// positioning fails, the list is left untouched.
void c3hQuery(const char *text, QList<C3HCandidate> *list, int kind, cml_node *node, cdf_node *context)
{
    registerHooks();
    // Must come before prepare, which changes the parser's state; both ways out restore it.
    llcfgParser.saveState();
    if (node && kind >= 0 && kind <= 8 && !prepare(kind, node, context)) {
        llcfgParser.restoreState();
        return;
    }
    queryKind = kind;
    queryList = list;
    // Forgets the children gathered for the previous query, which may have concerned another node
    // or an older tree.
    present = PresentChildren();
    ++queryCount;
    llcfgParser.parseCompletion(text ? text : "");
    llcfgParser.restoreState();
    // Kind 4 keeps the order in which the engine reported the candidates.
    if (kind == 4)
        return;
    std::sort(list->begin(), list->end(), c3hCandidateLessThan);
}

void c3hQueryAll(QList<C3HCandidate> *list, int kind, cml_node *node, cdf_node *context)
{
    c3hQuery("", list, kind, node, context);
}

namespace {

// Variables and section-variable definitions form a group of their own after the other
// candidates, variables first; everything else goes by text. Ordering by that key keeps
// the comparison a strict weak ordering.
int groupOf(const C3HCandidate &c)
{
    // The kind is tested before the cast because only a C3H_NODE candidate points to a cml_node; a
    // schema candidate's pointer is a cdf_node.
    if (c.kind != C3H_NODE || !c.pointer)
        return 0;
    const unsigned type = static_cast<const cml_node *>(c.pointer)->type;
    return type == cml_vari ? 1 : type == cml_vars ? 2 : 0;
}

} // namespace

bool c3hCandidateLessThan(const C3HCandidate &a, const C3HCandidate &b)
{
    const int ga = groupOf(a), gb = groupOf(b);
    if (ga != gb)
        return ga < gb;
    // Texts differing only in case compare as equal, and std::sort leaves their relative order
    // unspecified.
    return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
}

int c3hQueryCount()
{
    return queryCount;
}
