// The completion parse: the candidates for what may follow the typed text, the
// interactive prompt, and the parser state saved around the parse.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cml/c3h.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "cml/reader.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

// Runs a parse over typed text only to learn what could come next, leaving tree and parser as they
// were. parse_c3h sets the lexer aside and starts it on the text; save_pcb records the tree state
// and switches to a pool of its own; after parse_cfg, load_pcb puts everything back and destroys
// that pool. Candidates are built from the parser's state number: c3h_candidates picks an offer
// function, which walks the tree or the record tables and fills a list between hook_list_begin and
// hook_list_end. Results leave only through the hooks. The saved state is held in single static
// objects, so save_pcb and load_pcb must come in pairs and cannot nest.
cml_node* c3h_start_node;

namespace {

cml_pcb_block& B = cml_pcb;
const cfg_position* here() { return &cfg_parser.tokpos; }

// Statement keywords in the order completion offers them.
const cml_keyword sorted_statements[] = {{"case", 2},    {"for", 0}, {"hidden", 6}, {"include", 3},
                                         {"param", 4},   {"set", 5}, {"switch", 1}};

void prompt(int op, const char* text);
void prompt_reset() { prompt(0, "CML"); }

// Nodes of a completion parse: the start node's sons are worked on as copies, which
// vanish with the parse, so a node candidate names the original.
std::unordered_map<const cml_node*, cml_node*> c3h_originals;

const char* typed_text() { return cfg_parser.token; }

void add_text(const char* text, int flags = C3H_PLAIN) { hook_list_add(text, flags, C3H_TEXT, nullptr); }
void add_separator() { hook_list_add(nullptr, C3H_SEPARATOR, C3H_TEXT, nullptr); }
void add_record(const cdf_node* r, int flags = C3H_WORD) { hook_list_add(r->keyword, flags, C3H_SCHEMA, r); }

// A node made by the completion parse itself is gone when the host reads the list:
// it is offered as plain text.
void add_node(const char* text, int flags, const cml_node* n) {
  // The map is asked before the flag: clone_for_c3h passes CML_COMPLETION for its copies too, so
  // testing the flag first would offer a copy as plain text although its original outlives the
  // parse.
  auto o = c3h_originals.find(n);
  if (o != c3h_originals.end()) {
    hook_list_add(text, flags, C3H_NODE, o->second);
  } else if (n->flags & CML_COMPLETION) {
    hook_list_add(text, flags, C3H_TEXT, nullptr);
  } else {
    hook_list_add(text, flags, C3H_NODE, n);
  }
}

void add_variable(const cml_node* v) { add_node(("$" + std::string(v->string)).c_str(), C3H_VARIABLE, v); }

bool is_var(const cml_node* n) { return n->type == cml_vari || n->type == cml_vars; }

// The named, not hidden variables of a chain.
void add_variables(const cml_node* first) {
  for (const cml_node* v = first; v; v = v->next)
    if (is_var(v) && v->string && !(v->flags & CML_HIDDEN)) add_variable(v);
}

void usage(const char* text) { hook_usage((std::string("    ") + text).c_str()); }

// Variables of one level, those before the limit (all without one), with the
// non-hidden ones declared inside switches.
void level_variables(cml_node* level, const cml_node* limit, bool inclusive) {
  // A loop keeps its control variable as its first son, ahead of what body_head returns, so the
  // walk below would miss it.
  if (level->type == cml_fors && level->son && level->son->string)
    add_node(("$" + std::string(level->son->string)).c_str(), C3H_INCLUDE_PARAM, level->son);
  for (cml_node* v = *body_head(level); v; v = v->next) {
    // With sons a, b, c and limit b, the inclusive walk offers a and b, the other one only a. A
    // null limit matches no son, so the whole level is offered.
    if (v == limit && !inclusive) break;
    if (!(v->flags & CML_HIDDEN)) {
      if (is_var(v) && v->string) add_variable(v);
      // Variables declared directly in a switch are offered at the level that holds the switch,
      // since they are reachable after it.
      if (v->type == cml_swis) add_variables(v->son);
    }
    if (v == limit) break;
  }
}

// The variables in reach of the current node: those of the included files, then of
// each level up to the place being completed.
void variables_in_reach() {
  for (cml_node* top = cml_tree.son; top; top = top->next)
    if (top->type == cml_incl) add_variables(top->son);
  // No position: the place is before the first son, where nothing of this level is defined.
  const cml_node* limit = cml.pos;
  // Only the innermost level is inclusive, as cml.pos is a finished son there. Further out the
  // limit is the level just left, which is still open and so must not offer itself or anything
  // after it.
  for (cml_node* level = cml.cur; level; level = level->parent) {
    bool own = level == cml.cur;
    if (level->type != cml_incl && (limit || !own)) level_variables(level, limit, own);
    limit = level;
  }
}

// The sub-nodes a path may go on with.
void path_continuations(cml_node* n) {
  switch (n->type) {
    case cml_vapp: {
      // An application has no body of its own to list: the path goes on in the section variable's
      // definition, found by name. An application whose definition is not found offers nothing.
      cml_node* def = n->string ? find_var(n, nullptr, n->string, cml_vars, 0, 1) : nullptr;
      if (def) path_continuations(def);
      return;
    }
    case cml_vari:
      // An address or net value has named parts instead of sons. Other data variables go on to the
      // loop below, which skips cml_elem sons and so offers none of their values.
      if (n->son && (n->son->content == ATOM_ADDR || n->son->content == ATOM_NET)) {
        for (const char* part : {"host", "net", "port"}) add_text(part);
        return;
      }
      break;
    case cml_sect:
    case cml_fors:
    case cml_swis:
    case cml_case:
    case cml_vars: break;
    default: return;
  }
  for (cml_node* s = *body_head(n); s; s = s->next) {
    if (s->flags & CML_HIDDEN || s->type == cml_comm || s->type == cml_elem) continue;
    const char* id = get_node_id(s);
    if (id) add_node(id, is_var(s) ? C3H_VARIABLE : C3H_WORD, s);
  }
}

// Variables, references and paths that may follow a "$" or "^" typed.
void c3h_cml_path(const char* text, int all) {
  logmsg(0, "CMLR-930-T %s(): Making C3H for %[']s, all=%d", "c3h_cml_path", text, all);
  if (strchr(text, '/')) {
    logmsg(0, "CMLR-530-E %s as separator not allowed here (%[']s)", "Slash", text);
    return;
  }
  const char* dot = strrchr(text, '.');
  if (!strcmp(text, ".")) {
    hook_end_expected(".");
    return;
  }
  // Only the part after the last dot is completed. For "$a.b.po" the dot is at index 4: "$a.b" is
  // resolved to a node, the list starts at offset 5, and the sub-nodes of that node are matched
  // against "po".
  if (dot) {
    std::string head(text, dot);
    cml_node* found = nullptr;
    hook_list_begin(text, (int)(dot - text) + 1);
    if (get_cml_path(&found, nullptr, cml.cur, nullptr, head.c_str(), 0, 1) == 0 && found)
      path_continuations(found);
    if (hook_list_end("", 0)) hook_no_match(1);
    return;
  }
  hook_list_begin(text, -1);
  if (text[0] == '$') {
    variables_in_reach();
  } else if (text[0] == '^') {
    // "^" names an enclosing section by keyword. The walk starts at the current node itself and
    // goes outwards; for "^sy" n is 2, so a "system" section qualifies, while a bare "^" has n 0
    // and lets every enclosing section with a keyword through.
    size_t n = strlen(text + 1);
    for (cml_node* a = cml.cur; a && a != &cml_tree; a = a->parent)
      if ((a->type == cml_sect || a->type == cml_vars) && a->cdf && a->cdf->keyword &&
          !strncasecmp(a->cdf->keyword, text + 1, n))
        add_node(a->cdf->keyword, C3H_CARET, a);
  } else {
    if (cml.cur->parent) add_text("^");
    add_text("$");
    add_text(".");
    add_separator();
    path_continuations(cml.cur);
  }
  // A list without a match is reported only if something was typed; empty text is a question, not
  // a mistake.
  if (hook_list_end("", 0) && *text) hook_no_match(1);
}

}  // namespace

// The codes are those of sorted_statements, and print_cml_usage indexes its texts by the same
// numbers, so a new statement has to be added in all three places. Once "hidden" has been read,
// STMT_HIDDEN rules out include, param and a second hidden.
bool statement_keyword_allowed(int code) {
  cml_node* cur = cml.cur;
  bool hidden = B.flags & STMT_HIDDEN;
  switch (code) {
    case 0:
    case 1: return cur->type != cml_incl && cur->type != cml_swis;
    case 2: return cur->type == cml_swis;
    case 3: return !cur->string && !hidden;
    case 4: return !hidden && (cur->type == cml_vars || cur->type == cml_incl || cur->type == cml_swis);
    case 5: return cur->type != cml_swis;
    case 6: return !hidden;
    default: return false;
  }
}

namespace {

// One word may follow; true when the typed text matched it not.
bool only_word_unmatched(const char* typed, const char* word, const char* suffix) {
  hook_list_begin(typed, -1);
  add_text(word);
  return hook_list_end(suffix, 0) != 0;
}

void offer_statement_start() {
  const char* typed = typed_text();
  cml_node* cur = cml.cur;
  // A structured comment holds no statements, so its closing mark is the one candidate, and the
  // usual list must not be reached.
  if (cur->type == cml_comm) {
    if (only_word_unmatched(typed, "#}", "")) {
      logmsg(0, "CMLR-543-E %[]F Cannot use %[']s in structured comment", print_parser_pos, here(), typed);
      ++cfg_errors;
    }
    return;
  }
  if (!*typed) {
    if (B.flags & STMT_HIDDEN) print_cml_usage(6);
    hook_empty_input(cur->cdf ? static_cast<const void*>(cur->cdf) : cur);
  }
  if (typed[0] == '$') {
    c3h_cml_path(typed, 1);
    return;
  }
  hook_list_begin(typed, -1);
  for (const cml_keyword& k : sorted_statements)
    if (statement_keyword_allowed(k.code)) hook_list_add(k.word, C3H_WORD, C3H_KEYWORD, &k);
  add_separator();
  // A switch takes no sections or items, so the list is closed here with the keywords and "}", and
  // a word that fits none of them counts as an error. Elsewhere an unmatched word is only reported
  // to the host.
  if (cur->type == cml_swis) {
    add_text("}");
    if (hook_list_end(" ", 0)) {
      logmsg(0, "CMLR-587-E %[]F Illegal symbol %[']s, 'CASE' or 'PARAM' expected", print_parser_pos, here(), typed);
      ++cfg_errors;
    }
    return;
  }
  if (cur->cdf)
    for (cdf_node* m = cur->cdf->son; m; m = m->next)
      if ((m->type == cdf_sect || m->type == cdf_item) && !(m->flags & (CDF_EXCLUDED | CDF_HEADER))) add_record(m);
  if (hook_list_end(" ", 0) && *typed) hook_no_match(0);
}

// Named sections of a record below one node.
void sections_of(cml_node* parent, bool (*wanted)(const cml_node*, const void*), const void* what) {
  // enclosing_system answers null when no system encloses the current node, and
  // referenced_sections may climb past the root; both end here with no candidates.
  if (!parent) return;
  for (cml_node* s = *body_head(parent); s; s = s->next)
    if (s->type == cml_sect && s->string && !(s->flags & CML_HIDDEN) && wanted(s, what))
      add_node(s->string, C3H_WORD, s);
}

bool has_record(const cml_node* n, const void* rec) { return n->cdf == rec; }
bool has_keyword(const cml_node* n, const void* kw) { return cml_has_keyword(n, static_cast<const char*>(kw)); }
// cdf_derives_from answers 0 for a match, hence the comparison.
bool derives(const cml_node* n, const void* kw) { return cdf_derives_from(n->cdf, static_cast<const char*>(kw)) == 0; }

cml_node* enclosing_system() {
  cml_node* sys = nullptr;
  if (get_cml_path(&sys, nullptr, cml.cur, nullptr, "^system", 0, 1) != 0) return nullptr;
  return sys;
}

// State 10: the name of a repeatable section.
void offer_section_names() {
  const char* typed = typed_text();
  if (typed[0] == '$') {
    c3h_cml_path(typed, 1);
    return;
  }
  hook_list_begin(typed, -1);
  // For an ACL the candidates are the names that sections of the same record already have in this
  // node. Other sections are offered "*" and the names of the enclosing system's ACLs; outside a
  // system only "*" remains.
  const cdf_node* rec = B.cdf;
  if (rec && rec->keyword && (!strcasecmp(rec->keyword, "acl") || !strcasecmp(rec->keyword, "acl-1"))) {
    sections_of(cml.cur, has_record, rec);
  } else {
    add_text("*", C3H_WORD);
    sections_of(enclosing_system(), has_keyword, "acl");
  }
  hook_list_end(" {", 0);
}

// The shared files a "<" may name.
void shared_files(cml_node* first) {
  // Shared files may be nested in other sections, loops, switches and cases, so the walk recurses
  // into those. A hidden node is skipped with its whole subtree, and a shared-file section is not
  // searched for further ones.
  for (cml_node* n = first; n; n = n->next) {
    if (n->flags & CML_HIDDEN) continue;
    if (n->type == cml_sect && cml_has_keyword(n, "shared-file")) {
      if (n->string) add_node(n->string, C3H_WORD, n);
    } else if (n->type == cml_sect || n->type == cml_fors || n->type == cml_case || n->type == cml_swis) {
      shared_files(*body_head(n));
    }
  }
}

// The existing sections a reference element may name.
void referenced_sections(const cdf_node* target) {
  const char* kw = target->keyword ? target->keyword : "";
  if (!strcasecmp(kw, "system")) {
    sections_of(&cml_tree, has_keyword, "system");
  } else if (!strcasecmp(kw, "proxy") || !strcasecmp(kw, "service")) {
    sections_of(enclosing_system(), derives, kw);
  } else if (!strcasecmp(kw, "parent-acl")) {
    sections_of(enclosing_system(), has_keyword, "acl");
  } else {
    // The named section is a sibling by record: the climb stops at the nearest enclosing node
    // whose record is the parent of the target's, and sections of exactly the target record are
    // listed there.
    cml_node* level = cml.cur;
    while (level && level->cdf != target->parent) level = level->parent;
    sections_of(level, has_record, target);
  }
}

// Keyworded elements are collected from e and each later unmasked sibling, while everything after
// the loop looks at e alone. TYPE_WORD is left out of the loop because the word itself is offered
// further down, and only for e, the element whose turn it is.
void offer_element(cml_node* e) {
  const cdf_node* r = e->cdf;
  if (!r) return;
  for (cml_node* n = e; n; n = n->next)
    if (!(n->flags & CML_MASKED) && n->cdf && (n->cdf->flags & CDF_KEYWORD) && n->cdf->vtype != TYPE_WORD)
      hook_list_add(n->cdf->keyword, C3H_ITEM_ELEM, C3H_SCHEMA, n->cdf);
  if (r->flags & CDF_SET) add_text("*", C3H_WORD);
  if (r->flags & (CDF_LIST | CDF_SET)) add_text("{");
  if (r->link && r->link->type == cdf_enum && r->vtype != TYPE_NAME)
    for (cdf_node* m = r->link->son; m; m = m->next) add_record(m);
  if (r->vtype == TYPE_WORD) add_record(r, C3H_PLAIN);
  if (r->vtype == TYPE_NAME && r->link && r->link->type == cdf_sect) referenced_sections(r->link);
}

void data_variable_usage() {
  usage("<complex-value>;");
  usage("<string> [+ <string>];");
}

// States 20, 21, 30, 31: a value.
void offer_values() {
  const char* typed = typed_text();
  cml_node* cur = cml.cur;
  switch (typed[0]) {
    // The first character already decides what kind of value was begun, so each of these cases
    // returns without a candidate list: only the end of the value, or a path, can still be
    // completed.
    case '"':
      usage("\"string\"");
      hook_string_expected(typed + 1, cml_cfgdir);
      return;
    case '$':
    case '^': c3h_cml_path(typed, 0); return;
    case '/':
      usage("/regexp/");
      hook_end_expected("/");
      return;
    case '[':
      usage("[IP1.IP2.IP3.IP4]");
      usage("[IP1.IP2.IP3.IP4/NM1.NM2.NM3.NM4]");
      usage("[IP1.IP2.IP3.IP4/0xNM]");
      hook_end_expected("]");
      return;
  }
  if (!*typed) hook_empty_input(cml.pos && cml.pos->cdf ? static_cast<const void*>(cml.pos->cdf) : cur);
  // A variable's value has no record to take candidates from, so only the usage and ";" are shown.
  // In states 30 and 31 it goes on instead, but no branch below handles cml_vari, so the list
  // stays empty.
  if (cur->type == cml_vari && !(B.state == 30 || B.state == 31)) {
    data_variable_usage();
    hook_end_expected(";");
    return;
  }
  hook_list_begin(typed, -1);
  // What an application takes are the parameters of its section variable, so they are read from
  // the definition's sons and offered by name.
  if (cur->type == cml_vapp) {
    cml_node* def = cur->string ? find_var(cur, nullptr, cur->string, cml_vars, 0, 1) : nullptr;
    for (cml_node* p = def ? def->son : nullptr; p; p = p->next)
      if (p->type == cml_vari && (p->flags & CML_PARAM) && p->string) add_node(p->string, C3H_ITEM_ELEM, p);
  } else if (cur->type == cml_elem && cur->cdf) {
    // A list member: the list's own record.
    cml_node member = {};
    // The node is zeroed, so it has no sibling and no mask, and offer_element's loop sees exactly
    // this one record. Only record pointers reach the hooks, so the node may live on the stack.
    member.cdf = cur->cdf;
    offer_element(&member);
  } else if (cur->type == cml_item) {
    cml_node* e = cml.pos;
    while (e && (e->flags & CML_MASKED)) e = e->next;
    // All elements of the item are filled, so nothing but ";" can follow. The list opened above is
    // closed first to keep each begin paired with an end.
    if (!e) {
      hook_list_end("", 0);
      hook_end_expected(";");
      return;
    }
    offer_element(e);
  }
  hook_list_end(" ", 0);
}

// After "<": the shared files.
void offer_shared_files() {
  hook_list_begin(typed_text(), -1);
  shared_files(cml_tree.son);
  hook_list_end(" ", 0);
}

// States 40 and 50: names of variables that may be set.
void offer_variable_names() {
  hook_list_begin(typed_text(), -1);
  cml_node* cur = cml.cur;
  for (cml_node* v = *body_head(cur); v; v = v->next) {
    if (is_var(v) && v->string && !(v->flags & CML_HIDDEN)) add_node(v->string, C3H_PLAIN, v);
    // Parameters of an included file are set from the level that includes it, so they are offered
    // next to the level's own variables.
    if (v->type == cml_incl)
      for (cml_node* p = v->son; p; p = p->next)
        if (p->type == cml_vari && (p->flags & CML_PARAM) && p->string) add_node(p->string, C3H_INCLUDE_PARAM, p);
  }
  // A case may also set the parameters its switch declares; these are sons of the switch and not
  // of the case.
  if (cur->type == cml_case && cur->parent && cur->parent->type == cml_swis)
    for (cml_node* p = cur->parent->son; p; p = p->next)
      if (p->type == cml_vari && (p->flags & CML_PARAM) && p->string) add_node(p->string, C3H_INCLUDE_PARAM, p);
  hook_list_end(" ", 0);
}

cml_node* variable_named(cml_node* level, const char* name, bool own_loop_vars) {
  // The first three sons of a loop are its control variable, "_run_" and "_all_". They are skipped
  // by position, whatever their names, unless the caller wants them counted as well.
  int fixed = level->type == cml_fors && !own_loop_vars ? 3 : 0;
  for (cml_node* v = level->son; v; v = v->next) {
    if (fixed > 0) {
      --fixed;
      continue;
    }
    if (is_var(v) && v->string && !strcasecmp(v->string, name) && !(v->flags & CML_HIDDEN)) return v;
  }
  return nullptr;
}

// Section members of a record, for the context of a section variable.
void section_members(const cdf_node* rec) {
  for (cdf_node* m = rec->son; m; m = m->next)
    if (m->type == cdf_sect && !(m->flags & (CDF_EXCLUDED | CDF_HEADER))) add_record(m);
}

// State 41: after 'set NAME', what makes it a data or a section variable.
void offer_variable_head() {
  const char* typed = typed_text();
  cml_node* cur = cml.cur;
  // A name taken at an outer level, loop variables included, cannot be set again here, so the
  // warning replaces any candidates. The current level is left to the next step, where setting the
  // same name again is allowed.
  for (cml_node* level = cur->parent; level; level = level->parent)
    if (variable_named(level, B.name, true)) {
      logmsg(0, "CMLR-770-W Cannot redefine variable '%s'", B.name);
      return;
    }
  // A variable that exists at this level keeps its kind: a data variable can only go on with "=",
  // a section variable with the context stored in its first son, or with "{" if it has none.
  if (cml_node* v = variable_named(cur, B.name, false)) {
    const char* head = v->type == cml_vari ? "=" : v->son && v->son->string ? v->son->string : "{";
    if (*typed) {
      hook_list_begin(typed, -1);
      add_node(head, C3H_PLAIN, v);
      hook_list_end(" ", 0);
    } else {
      hook_end_expected(head);
    }
    return;
  }
  if (!*typed) {
    print_cml_usage(5);
    hook_empty_input(cur->cdf ? static_cast<const void*>(cur->cdf) : cur);
  }
  if (const char* dot = strrchr(typed, '.')) {
    std::string path(typed, dot);
    // The path before the last dot is looked up below the current record first and among the
    // prototypes second, so a section of the current context wins over a prototype of the same
    // path. As with variable paths, the list starts after the dot and holds the sections of the
    // record found.
    cdf_node* rec = cur->cdf ? find_cdf(cur->cdf, path.c_str()) : nullptr;
    if (!rec) rec = find_cdf(&cdf_proto_root, path.c_str());
    if (!rec) {
      logmsg(0, "CMLR-732-E CDF path invalid");
      return;
    }
    hook_list_begin(typed, (int)(dot - typed) + 1);
    section_members(rec);
    hook_list_end(" ", 0);
    return;
  }
  hook_list_begin(typed, -1);
  add_text("=");
  add_text("{");
  add_separator();
  if (cur->cdf) section_members(cur->cdf);
  add_separator();
  section_members(&cdf_proto_root);
  if (hook_list_end(" ", 0)) logmsg(0, "CMLR-732-E CDF path invalid");
}

// State 70: the switch variable.
void offer_switch_variables() {
  hook_list_begin(typed_text(), -1);
  add_text("$");
  const cml_node* limit = cml.pos;
  for (cml_node* level = cml.cur; level; level = level->parent) {
    bool own = level == cml.cur;
    // The limits work as in variables_in_reach: without a position the own level gives nothing,
    // the own position is included, and outer levels stop before the node the walk came from. Loop
    // control variables and variables inside a neighbouring switch are not added here.
    for (cml_node* v = *body_head(level); v && (limit || !own); v = v->next) {
      if (v == limit && !own) break;
      if (is_var(v) && v->string && !(v->flags & CML_HIDDEN)) add_variable(v);
      if (v == limit) break;
    }
    limit = level;
  }
  if (hook_list_end(" ", 0)) hook_no_match(0);
}

void offer_list_continuation() {
  hook_list_begin(typed_text(), -1);
  add_text(",");
  cml_node* member = cml.pos;
  const cdf_node* r = cml.cur->cdf;
  // "-" joins two members into a range, so it needs a member before it that is not itself a minus.
  // It is offered for a set, or where no record says what the list is.
  if (member && member->content != ATOM_MINUS && (!r || (r->flags & CDF_SET))) add_text("-");
  add_text("}");
  if (hook_list_end(" ", 0)) hook_no_match(1);
}

// The prompt of the interactive shell, rebuilt from the tree.
std::string prompt_text = "CML";

// Only operations 0, 1, 3 and 8 change prompt_text. The others go to the host alone, so the state
// hint and the failure mark never become part of the stored prompt; 6 and 7 come with a null text
// that must not be appended.
void prompt(int op, const char* text) {
  switch (op) {
    case 0: prompt_text = text; break;
    case 1: prompt_text += std::string(" ") + text; break;
    case 3: prompt_text += std::string(" ") + text; break;
    case 8: prompt_text.clear(); break;
    default: break;
  }
  hook_prompt_changed(op, text);
}

void push_level(const char* what, const char* name) {
  prompt(1, what);
  if (name && *name) prompt(3, name);
}

void rebuild_prompt() {
  prompt(0, "CML");
  // The path is gathered from the current node outwards and then walked backwards, so the prompt
  // reads from the outside in: a proxy "web" inside a system "s1" gives "CML system s1 proxy web".
  std::vector<cml_node*> path;
  for (cml_node* n = cml.cur; n && n != &cml_tree; n = n->parent) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    cml_node* n = *it;
    const char* kw = cml_node_keyword(n);
    switch (n->type) {
      case cml_sect: push_level(kw, n->string); break;
      case cml_item: push_level(kw, nullptr); break;
      case cml_vars:
      case cml_vari: push_level("set", n->string); break;
      case cml_fors: push_level("for", n->string); break;
      case cml_swis: push_level("switch", n->string); break;
      case cml_case: push_level("case", n->string); break;
      case cml_elem:
        if (n->content == ATOM_LBRACE) push_level("{_}", nullptr);
        break;
      case cml_vapp: push_level("$", n->string); break;
      case cml_comm: push_level("#", nullptr); break;
      default: break;
    }
  }
  if (cml.cur->flags & CML_ERRONEOUS) prompt(4, "!FAILED!");
}

const char* state_hint(int state) {
  switch (state) {
    case 10:
    case 40:
    case 50:
    case 60:
    case 70:
    case 75: return "[NAME] ";
    case 11:
    case 42:
    case 71:
    case 76: return "[OPEN] ";
    case 41: return "[TYPE] ";
    case 62: return "[LIST] ";
    case 80:
    case 81: return "[FAIL] ";
    default: return "";
  }
}

// Everything but the lexer that the parse may change. start_copy holds the start node by value,
// because the node itself stays in the tree at its address and is worked on in place.
struct saved_parse {
  cml_state tree;
  cml_pcb_block pcb;
  int errors;
  cml_undelete* undelete;
  cml_node* start;
  cml_node start_copy;
};

// A son of the start node as it was: the parse may link nodes after it or unlink it.
struct saved_son {
  cml_node* node;
  cml_node* next;
  unsigned flags;
};
std::vector<saved_son> start_sons;

saved_parse saved;
// Kept apart from saved, because it has to be taken before the lexer is pointed at the typed text,
// while save_pcb runs only after the first atom has been read.
cfg_parser_state saved_lexer;
pool* c3h_pool;

// Walks copy and original in step, which works because both have the same shape. The whole subtree
// is entered, since a candidate may be a node deep inside a copy.
void note_originals(const cml_node* copy, const cml_node* node) {
  c3h_originals[copy] = const_cast<cml_node*>(node);
  for (const cml_node *c = copy->son, *s = node->son; c && s; c = c->next, s = s->next) note_originals(c, s);
}

cml_node* clone_for_c3h(const cml_node* node) {
  cml_node* copy = clone_cml_node(node, node->depth, CML_COMPLETION);
  note_originals(copy, node);
  return copy;
}

}  // namespace

void save_pcb() {
  saved.tree = cml;
  saved.pcb = B;
  saved.errors = cfg_errors;
  saved.undelete = cml_undelete_stack;
  prompt(6, nullptr);
  logmsg(0, "CMLR-939-T %s(): Parser state %s, prompt=%[']s", "save_pcb", "suspended", prompt_text.c_str());
  logmsg(0, "CMLR-900-D %s(): State: %d, flags: %[08b]4, CDF: %s", "save_pcb", B.state, B.flags,
         B.cdf && B.cdf->keyword ? B.cdf->keyword : "");
  c3h_start_node = cml.cur;
  // Made current at once, so that what the parse takes from current_pool goes away with this pool
  // in load_pcb.
  c3h_pool = pool_new(current_pool, "C3H parsing", -1, -1, -1, nullptr);
  current_pool = c3h_pool;
  cml_node* start = cml.cur;
  saved.start = start;
  // Must be taken before the sons are replaced below: its son link still heads the original chain,
  // and load_pcb brings the chain back by assigning the whole node.
  saved.start_copy = *start;
  c3h_originals.clear();
  start_sons.clear();
  if (start->type == cml_item || start->type == cml_vapp || start->type == cml_vari || start->type == cml_elem) {
    // Values are refilled in place: the parse works on copies of the few sons.
    cml_node* pos = nullptr;
    cml_link* link = &start->son;
    for (cml_node* s = saved.start_copy.son; s; s = s->next) {
      cml_node* c = clone_for_c3h(s);
      c->parent = start;
      *link = c;
      link = &c->next;
      // The position has to move to the matching copy, or the parse would go on in the original
      // chain. If there was no position it stays null.
      if (s == cml.pos) pos = c;
    }
    *link = nullptr;
    cml.pos = pos;
  } else {
    // A block's sons stay; what the parse re-opens is copied first (c3h_copy_position),
    // and their links are put back afterwards.
    for (cml_node* s = start->son; s; s = s->next) start_sons.push_back({s, s->next, s->flags});
  }
  // Set after saved.pcb was taken, so load_pcb removes the flag again along with the rest of the
  // block.
  B.flags |= STMT_C3H;
  rebuild_prompt();
}

void load_pcb() {
  // Undoes links and flags changed among the sons. The link to the first son belongs to the start
  // node, which is put back as a whole right after. The undelete stack is then popped to its
  // former top, so no removal made by the parse can be undone later.
  for (const saved_son& s : start_sons) {
    s.node->next = s.next;
    s.node->flags = s.flags;
  }
  start_sons.clear();
  *saved.start = saved.start_copy;
  while (cml_undelete_stack && cml_undelete_stack != saved.undelete) pop_undelete();
  cml = saved.tree;
  B = saved.pcb;
  // Errors counted while completing are dropped here, so an unfinished line does not make the
  // configuration count as faulty.
  cfg_errors = saved.errors;
  prompt(7, nullptr);
  logmsg(0, "CMLR-939-T %s(): Parser state %s, prompt=%[']s", "load_pcb", "restored", prompt_text.c_str());
  logmsg(0, "CMLR-900-D %s(): State: %d, flags: %[08b]4, CDF: %s", "load_pcb", B.state, B.flags,
         B.cdf && B.cdf->keyword ? B.cdf->keyword : "");
  // The keys are nodes of the pool destroyed below and must not outlive it.
  c3h_originals.clear();
  // Read before the pool is destroyed, as the pool that was current earlier is known only through
  // it.
  pool* parent = c3h_pool->parent;
  pool_destroy(c3h_pool);
  current_pool = parent;
  c3h_pool = nullptr;
  c3h_start_node = nullptr;
}

int parse_c3h(const char* text) {
  ZEV_CHECK_NULL_IN("parse_c3h", text);
  saved_lexer = cfg_parser;
  // The current atom and its value lie outside cfg_parser, so saving the lexer does not cover
  // them. They are put back last, together with it, and the interrupted parse finds the atom it
  // had.
  int atom = cml_atom;
  void* atomval = cml_atomval;
  reader_reset(6);
  // The state, flags, context and name are the caller's: it may start inside a statement.
  B.c3h = 1;
  initstrparser(text, CFG_MODE_C3H, cml_fopen_cb);
  // Gives the typed text, which comes from no file, the configuration directory as its base path.
  zev_strlcpy(cfg_parser.input->basepath, cml_cfgdir, sizeof cfg_parser.input->basepath);
  next_atom();
  save_pcb();
  parse_cfg();
  load_pcb();
  // Cleared by hand: c3h was set before save_pcb copied the block, so load_pcb has just brought
  // the 1 back.
  B.c3h = 0;
  cfg_parser = saved_lexer;
  cml_atom = atom;
  cml_atomval = atomval;
  return 0;
}

// Candidates for what may follow the typed text, by the parser's state.
void c3h_candidates() {
  rebuild_prompt();
  prompt(5, state_hint(B.state));
  const char* typed = typed_text();
  switch (B.state) {
    case 0:
    case 82: offer_statement_start(); break;
    case 10: offer_section_names(); break;
    case 11:
    case 42:
    case 62:
    case 71:
    case 76: only_word_unmatched(typed, "{", " "); break;
    case 20:
    case 21:
    case 30:
    case 31: offer_values(); break;
    case 22:
      data_variable_usage();
      hook_list_begin(typed, -1);
      add_text("+");
      add_text(";");
      hook_list_end(" ", 0);
      break;
    case 32: offer_list_continuation(); break;
    case 40:
    case 50:
      if (!*typed) print_cml_usage(B.state == 40 ? 5 : 4);
      offer_variable_names();
      break;
    case 41: offer_variable_head(); break;
    case 51: hook_end_expected(";"); break;
    case 60:
      if (!*typed) print_cml_usage(0);
      // The name of a loop variable is free, so an empty list is sent: the host still learns that
      // completion took place, and no name is proposed.
      hook_list_begin(typed, -1);
      hook_list_end(" ", 0);
      break;
    case 61:
      if (only_word_unmatched(typed, "in", " ")) {
        logmsg(0, "CMLR-585-E %[]F Illegal symbol %[']s, keyword 'IN' expected", print_parser_pos, here(), typed);
        ++cfg_errors;
      }
      break;
    case 70:
      if (!*typed) print_cml_usage(1);
      offer_switch_variables();
      break;
    case 75:
      if (!*typed) print_cml_usage(2);
      hook_no_match(0);
      break;
    case 80:
    case 81:
      // One "}" for each level still open, then the end of the statement: with B.level 2 the host
      // is told "}", "}" and ";".
      for (int i = 0; i < B.level; ++i) hook_end_expected("}");
      hook_end_expected(";");
      break;
    default:
      hook_list_begin(typed, -1);
      hook_list_end("", 0);
      break;
  }
}

void c3h_copy_position() {
  cml_node* pos = cml.pos;
  // A node that already carries CML_COMPLETION was made or copied by this parse and may be changed
  // as it is; a second copy would lose what was parsed into the first.
  if (!pos || (pos->flags & CML_COMPLETION)) return;
  logmsg(0, "CMLR-935-D %s(): C3H copy-on-write used for node %[]F", "clone_directive", print_cml_node_ref, pos);
  cml_node* copy = clone_for_c3h(pos);
  copy->parent = pos->parent;
  copy->next = pos->next;
  // The copy takes the original's place in the chain, and the original keeps its own links. What
  // changes is either the parent's son link or the next link of the son before; for the start
  // node's block, load_pcb restores the one from start_copy and the other from start_sons.
  cml_link* link = &pos->parent->son;
  while (*link && *link != pos) link = &(*link)->next;
  if (*link) *link = copy;
  cml.pos = copy;
}

// A completion that ends right after "<" in a value: the shared files.
void c3h_shared_files() {
  rebuild_prompt();
  prompt(5, state_hint(B.state));
  offer_shared_files();
}

// A completion that ends inside an include statement.
void c3h_include(int stage) {
  const char* typed = typed_text();
  // Stage 0 is the file name, which needs its opening quote before names can be completed; the
  // text is passed on without that quote. Any later stage waits for the semicolon.
  if (stage == 0 && typed[0] == '"') {
    hook_string_expected(typed + 1, cml_cfgdir);
  } else if (stage == 0) {
    print_cml_usage(3);
    hook_end_expected("\"");
  } else {
    hook_end_expected(";");
  }
}

void c3h_prompt_reset() { prompt_reset(); }
void c3h_prompt_push(const char* text) { prompt(1, text); }

void print_cml_usage(int kind) {
  static const char* const texts[] = {
      "    for <var> in { <list> } {\n      <section body>\n    }",
      "    switch $var {\n      case <str> {\n        ...\n      }\n      case * {\n        ...\n      }\n    }",
      "    switch $var {\n      case <str> {\n        ...\n      }\n      case * {\n        ...\n      }\n    }",
      "    include \"<filename>\";  # include variable definition from file",
      "    param <var>;     # declare section variable parameter",
      ("    set <var> = <complex-value>;\n    set <var> = <string> [+ <string>];\n    set <var> [<section.path>] { "
       "<section body> }\n    set <var> <prototype.path> { <section body> }"),
      "    hidden ...       # hidden configuration node",
  };
  // The kind is a statement code from 0 to 6, and other values print nothing. Codes 1 and 2 have
  // the same text, because a case is explained by the switch around it.
  if (kind >= 0 && kind <= 6) hook_usage(texts[kind]);
}
