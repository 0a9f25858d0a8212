// The parse state machine: statements, element values, error recovery.
#include "cml/parser.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <strings.h>

#include "cml/atoms.h"
#include "cml/c3h.h"
#include "cml/verify.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

// Reads a configuration text atom by atom and builds the node tree with a state machine.
// parse_cfg() hands the current atom to step(), which picks a handler by B.state; the handler
// checks a statement with a test_ function, builds it with the matching exec_ function and sets
// the next state. State, flags, name, operator and brace level are shared in B, the place in the
// tree in cml.cur and cml.pos, and the first atom has to be read before parse_cfg() is called. A
// failed statement is marked and closed by scratch_node(), then skipped by recover() or passed
// over silently in state 82.
cml_pcb_block cml_pcb;
// The one atom of lookahead. A handler that has used it calls next_atom(); one that returns
// without doing so has the same atom dispatched again in the new state, and several handlers rely
// on that.
int cml_atom;
void* cml_atomval;

// Closing this node ends a completion parse, see close_node().
extern cml_node* c3h_start_node;

namespace {

cml_pcb_block& B = cml_pcb;
// The live position, not a copy: it follows the lexer, so a message has to be written before
// next_atom() moves on.
const cfg_position* here() { return &cfg_parser.tokpos; }
const char* tok() { return cfg_parser.token; }

// Reports an error of the running statement and counts it.
#define PERR(...)                   \
  do {                              \
    logmsg(0, __VA_ARGS__);         \
    ++cfg_errors;                   \
  } while (0)
// The same at a statement start, where state 82 counts without a message.
#define PERR_START(...)                           \
  do {                                            \
    if (B.state != 82) logmsg(0, __VA_ARGS__);    \
    ++cfg_errors;                                 \
  } while (0)

// Goes with the return to a statement start. Without it a STMT_HIDDEN set for one statement would
// still hold for the next.
void clear_statement() { B.flags &= ~(STMT_HIDDEN | STMT_EDIT | STMT_NAMED | STMT_EXCLUDED | STMT_CONTINUED); }

// Keeps the name of a variable, parameter or loop in B, since the statement is tested and built an
// atom or more later, when tok() no longer holds it. A null becomes an empty name.
void set_name(const char* s) { zev_strlcpy(B.name, s ? s : "", sizeof B.name); }

const char* node_name(const cml_node* n) {
  return n->string ? n->string : cml_node_keyword(n);
}

bool is_value_atom(int a) { return cml_value_atom(a); }

// Tells process_elem() whether a variable's value may start an expression, so that "+" or "-" may
// follow it in state 22.
bool string_like(int a) {
  return a == ATOM_EMPTY || a == ATOM_WORD || a == ATOM_INT || a == ATOM_STRING || a == ATOM_FRACT ||
         a == ATOM_DOLLAR || a == ATOM_CARET;
}

// Verifying reads flat text with the reader, which has its own lexer input and error
// count: the parse's are kept around it. Returns the verification's result.
int verify_kept(cml_node* node) {
  // What verify_cml_node passes over at once needs no state kept.
  if ((node->flags & CML_ERRONEOUS) || cml.loading) return 0;
  // The kept states live on, one per level of nesting: a state is large, a copy of its
  // used part small.
  static std::vector<std::unique_ptr<cfg_parser_state>> kept;
  // Counts the calls in progress, so a verification that gets back here saves into the next state
  // and not over the one its caller still needs. As the states are held by pointer, the reference
  // taken below stays good when a nested call makes the vector grow.
  static size_t depth;
  if (kept.size() <= depth) kept.push_back(std::make_unique<cfg_parser_state>());
  cfg_parser_state& lexer = *kept[depth++];
  copy_parser_state(&lexer, &cfg_parser);
  int errors = cfg_errors;
  // verify_cur_node() takes its node from cml.cur, so the node is put there for the call and the
  // parse's own place is restored right after.
  cml_node* cur = cml.cur;
  cml.cur = node;
  int r = verify_cur_node();
  cml.cur = cur;
  copy_parser_state(&cfg_parser, &lexer);
  --depth;
  // What the verification counted is dropped from the parse's total; the caller learns of a
  // failure from the result alone.
  cfg_errors = errors;
  return r;
}

// A failure here is a warning: it adds nothing to cfg_errors and the node is still closed.
void verify_closed(cml_node* node, const char* what, const char* kind) {
  if (verify_kept(node) != 0)
    logmsg(0, "CMLR-592-W %[]F %s %[']s %s not correct", print_parser_pos, here(), what, node_name(node), kind);
}

// A completion parse re-opens a copy of an existing block, never the block itself.
void copy_reopened(int r) {
  if (B.c3h && r == 0) c3h_copy_position();
}

// The three results of the test_ functions are handed on to the exec_ functions: -1 refused, 0 an
// equal statement exists and is opened again, 1 a new one. Any other number would drive the tree
// wrongly, so it panics.
int test_result(int r, const char* fn, const char* test) {
  if (r < -1 || r > 1)
    ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", test, r);
  (void)fn;
  return r;
}

// A defining statement that found its equal while loading: a duplicate.
int reentered(int r, const char* what, const char* name) {
  // Turning 0 into 1 makes the exec_ function add a second node instead of opening the first one
  // again. Outside loading, 0 stays and means that the user goes back into the block.
  if (r == 0 && cml.loading) {
    PERR("CMLR-593-E %[]F %s %[']s %s reentered", print_parser_pos, here(), what, name, "definition");
    return 1;
  }
  return r;
}

// Passes -1 on after counting it. The caller decides what follows: process_section() still builds
// the node, process_var_app() does not.
int refused(int r, const char* what, const char* name, const char* kind = "definition") {
  if (r == -1) PERR("CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), what, name, kind);
  return r;
}

// Edit mode: the statement must match the position node.
int test_edit(unsigned kind, unsigned flags, int atom, const char* name, const cdf_node* cdf) {
  if (!(flags & STMT_EDIT)) return 0;
  logmsg(0, "CMLR-920-D %s(): Testing edit of %[]F", "test_edit", print_cml_node_ref, cml.pos);
  cml_node* p = cml.pos;
  if (!p) {
    logmsg(0, "CMLR-720-E Current node not set");
    return -1;
  }
  // The first difference found names the message. Items are compared by their cdf node, comments
  // by content, and the other kinds by content and, when a name is given, by name without regard
  // to case.
  const char* what = nullptr;
  if (p->type != kind)
    what = "nature";
  else if ((p->flags & CML_HIDDEN) != (flags & STMT_HIDDEN))
    what = "hidden-status";
  else if (kind == cml_comm && p->content != atom)
    what = "type";
  else if (kind != cml_item && kind != cml_comm &&
           (p->content != atom || (name && (!p->string || strcasecmp(p->string, name)))))
    what = "name";
  else if (cdf && p->cdf != cdf)
    what = "type";
  if (what) {
    logmsg(0, "CMLR-721-E Cannot change %s of current node by /EDIT", what);
    return -1;
  }
  return 0;
}

void process_section(int atom, const char* name) {
  cdf_node* rec = B.cdf;
  int cls = 0;
  // A section that is not repeatable comes without a name and keeps class 0; "*" gets its own
  // class without going through check_name().
  if (name) cls = atom == ATOM_STAR ? NAME_STAR : check_name(name, 0, NAME_WORD);
  if (test_edit(cml_sect, B.flags, cls, name, rec) < 0) {
    B.state = 1;
    return;
  }
  int r = test_result(test_section(rec, cls, name, B.flags), "process_section", "test_section");
  const char* shown = name ? name : rec->keyword;
  r = reentered(r, "Section", shown);
  // Under /EDIT a refusal ends the parse through state 1. Otherwise the refused section is still
  // executed, with -1, and state 11 follows, so its body is parsed within a node of its own and
  // not as statements of the enclosing block.
  if (r == -1 && (B.flags & STMT_EDIT)) {
    B.state = 1;
    return;
  }
  refused(r, "Section", shown);
  copy_reopened(r);
  exec_section(r, rec, cls, name, B.flags);
  B.state = 11;
}

void process_item(cdf_node* rec) {
  if (test_edit(cml_item, B.flags, 0, nullptr, rec) < 0) {
    B.state = 1;
    return;
  }
  int r = test_result(test_item(rec, B.flags), "parse_cfg", "test_item");
  r = reentered(r, "Item", rec->keyword);
  if (r == -1 && (B.flags & STMT_EDIT)) {
    B.state = 1;
    return;
  }
  refused(r, "Item", rec->keyword);
  exec_item(r, rec, B.flags);
  // From here the values fill the item's elements, starting at cml.pos, until a semicolon closes
  // it.
  B.state = 20;
}

void process_var_app(const char* name) {
  if (test_edit(cml_vapp, B.flags, ATOM_DOLLAR, name, nullptr) < 0) {
    B.state = 1;
    return;
  }
  int r = test_result(test_var_app(name, B.flags), "parse_cfg", "test_var_app");
  if (r == -1) {
    refused(r, "Variable", name, "application");
    // Nothing was built for the refused application, so there is no node that its values could go
    // to: state 81 skips them up to the semicolon.
    B.state = (B.flags & STMT_EDIT) ? 1 : 81;
    return;
  }
  exec_var_app(r, name, B.flags);
  B.state = 20;
}

void process_comment(const char* text) {
  if (B.flags & STMT_HIDDEN) {
    PERR("CMLR-540-E %[]F Command %[']s not valid here", print_parser_pos, here(), text);
    B.state = 82;
    return;
  }
  // Groups do not nest: an opening mark inside a group is an error. A closing mark outside a group
  // falls through to the end and is kept as a plain comment.
  bool group = cml.cur->type == cml_comm;
  bool opens = !strncmp(text, "#{", 2) || !strncmp(text, "##{", 3);
  bool closes = !strncmp(text, "#}", 2) || !strncmp(text, "##}", 3);
  if (opens) {
    if (group) {
      PERR("CMLR-543-E %[]F Cannot use %[']s in structured comment", print_parser_pos, here(), text);
      return;
    }
    exec_comment_group((B.flags & STMT_EDIT) ? 0 : 1, text);
    return;
  }
  if (closes && group) {
    ascend(1);
    return;
  }
  exec_comment((B.flags & STMT_EDIT) ? 0 : 1, text);
}

// For errors among element values. scratch_node() may leave a brace level and state 80 or 81,
// which would make recover() skip text; both are overwritten, so the next atom is tried as a
// statement at once, and errors at that start are counted without a message.
void scratch_errors_to_82() {
  scratch_node();
  B.level = 0;
  B.state = 82;
}

// Whether the atoms of an item may be a secret value.
bool holds_secret(const cdf_node* item) {
  for (const cdf_node* c = item ? item->son : nullptr; c; c = c->next)
    if (c->type == cdf_elem && (c->flags & CDF_SECRET)) return true;
  return false;
}

// Walks the item's elements for a word: 1 the word names an element, 0 the
// position is the element that takes the value, -1 an error was reported.
int move_elem(const char* word) {
  cml_node* item = cml.cur;
  // Starts at the current position and not at the first element, so elements already filled are
  // not offered again.
  for (cml_node* e = cml.pos; e; e = e->next) {
    if (e->flags & CML_MASKED) {
      logmsg(0, "CMLR-961-D %s(): Skipped elem %[']s from other branch", "move_elem", e->cdf ? e->cdf->keyword : "");
      continue;
    }
    const cdf_node* r = e->cdf;
    // The atom shown is looked up only when the trace is kept.
    static const char checking_form[] = "CMLR-960-D %s(): Checking elem %[']s for atom %[']s";
    if (!log_dropped(0, checking_form))
      logmsg(0, checking_form, "move_elem", r ? r->keyword : "",
             // An atom tried on the item's other elements may still be its secret.
             (r && (r->flags & CDF_SECRET)) || holds_secret(item ? item->cdf : nullptr) ? "****"
             : word                                                                    ? word
                                                                                       : tok());
    // Such an element has to be introduced by its keyword. A null word, passed for atoms that are
    // not words, can never match it.
    if (r && (r->flags & CDF_KEYWORD) && r->vtype != TYPE_WORD) {
      if (word && r->keyword && !strcasecmp(word, r->keyword)) {
        cml.pos = e;
        return 1;
      }
      // With a default the element may be left out. If an optional keyword element is followed by
      // a plain one and the word is not that keyword, the loop goes on, puts the position on the
      // plain element and returns 0.
      if (r->flags & CDF_HASDEF) continue;
      PERR("CMLR-560-E %[]F Value for element %[']s not specified", print_parser_pos, here(), r->keyword);
      item->flags |= CML_ERRONEOUS;
      return -1;
    }
    // A flag word with a default may be left out before the values that follow it.
    if (r && r->vtype == TYPE_WORD && (r->flags & CDF_HASDEF) && e->next && (!word || !r->keyword || strcasecmp(word, r->keyword))) continue;
    // The word is the value itself here, even when it equals the keyword of a flag word; it is not
    // read away as a name.
    cml.pos = e;
    return 0;
  }
  // Reached when no element is left or all the remaining ones were passed over.
  PERR("CMLR-569-E Too many elements, excessive atom %[']s", tok());
  item->flags |= CML_ERRONEOUS;
  return -1;
}

// Adds one value; false when the statement had to be scratched.
bool process_elem(int atom, const char* text, int op, int atom2, const char* text2) {
  cml_node* cur = cml.cur;
  // Opens a list, also within another list. The members follow from state 30, where an empty list
  // is still allowed.
  if (atom == ATOM_LBRACE && !op) {
    int r = test_list(B.flags);
    if (r < 0) {
      scratch_errors_to_82();
      return false;
    }
    exec_list(cur->type == cml_elem, B.flags);
    B.state = 30;
    // The flags spoke of this one value. Left set, a "!" before the list would also exclude its
    // first member.
    B.flags &= ~(STMT_EXCLUDED | STMT_CONTINUED | STMT_NAMED);
    return true;
  }
  int r;
  if (B.flags & STMT_CONTINUED) {
    if (B.flags & STMT_EXCLUDED) {
      PERR("CMLR-564-E %[]F Excluding member ('! ...') not valid here", print_parser_pos, here());
      scratch_errors_to_82();
      return false;
    }
    // The expression exists already, so the operand is added behind the others: in "a + b + c"
    // this takes c.
    if (cur->type == cml_elem && cur->content == ATOM_PLUS) {
      r = test_elem(atom, text, 0, 0, nullptr, B.flags & ~STMT_CONTINUED);
      if (r >= 0) exec_elem(1, atom, text, 0, 0, nullptr, B.flags & ~STMT_CONTINUED);
    } else {
      // The first operator. The value before it already stands at cml.pos, so it is tested and
      // executed again as the left side of a pair: "1 - 5" in a list passes 1, '-', 5. The text is
      // copied into pt so that it stays valid whatever happens to that node.
      cml_node* prev = cml.pos;
      int pc = prev ? prev->content : 0;
      std::string pt = prev && prev->string ? prev->string : "";
      r = test_elem(pc, pt.c_str(), B.op, atom, text, B.flags & ~STMT_CONTINUED);
      if (r >= 0) exec_elem(0, pc, pt.c_str(), B.op, atom, text, B.flags & ~STMT_CONTINUED);
    }
  } else {
    r = test_elem(atom, text, op, atom2, text2, B.flags);
    // The first argument is 1 inside a list, where a member is added; elsewhere it is 0 and the
    // element at the position takes the value.
    if (r >= 0) exec_elem(cur->type == cml_elem && cur->content == ATOM_LBRACE, atom, text, op, atom2, text2, B.flags);
  }
  if (r < 0) {
    scratch_errors_to_82();
    return false;
  }
  B.flags &= ~(STMT_EXCLUDED | STMT_CONTINUED | STMT_NAMED);
  cml_node* now = cml.cur;
  // A list member leads to state 32, where a comma, "-" or the closing brace follows.
  if (B.state == 30 || B.state == 31) {
    B.state = 32;
  } else if (B.state == 21) {
    B.state = 22;
  } else if (now->type == cml_vari && string_like(op ? ATOM_STRING : atom)) {
    // The position stays on the value, because a "+" or "-" read next in state 22 needs it as the
    // left side. A pair counts as a string here, whatever its first atom was.
    B.state = 22;
  } else if (now->type == cml_elem && now->content == ATOM_PLUS) {
    B.state = 22;
  } else {
    // The value is complete, so the position moves to the next element. It becomes null after the
    // last one, and move_elem() then reports a further value as too many.
    if (cml.pos) cml.pos = cml.pos->next;
    B.state = 20;
  }
  return true;
}

// Reads a value (and the pair behind a ":"), then adds it.
void read_value() {
  int a = cml_atom;
  if (a == ATOM_STAR || a == ATOM_LBRACE) {
    process_elem(a, tok(), 0, 0, nullptr);
    next_atom();
    return;
  }
  if (a == ATOM_LT) {
    next_atom();
    // The completion request came right behind "<": the shared files are offered and state 1 ends
    // the parse.
    if (cml_atom == ATOM_C3H_END) {
      c3h_shared_files();
      B.state = 1;
      return;
    }
    if (cml_atom == ATOM_LBRACE || cml_atom == ATOM_LT || !is_value_atom(cml_atom)) {
      PERR("CMLR-550-E %[]F String %[']s is not valid here", print_parser_pos, here(), tok());
      scratch_errors_to_82();
      next_atom();
      return;
    }
    process_elem(0, nullptr, '<', cml_atom, tok());
    next_atom();
    return;
  }
  // Copied, because looking for the value behind a colon reads further atoms, and these replace
  // the token.
  std::string text = tok();
  // The colon is seen by its character before it is read as an atom. Behind an operator no pair is
  // looked for, since the value is already the right side of one.
  if (!(B.flags & STMT_CONTINUED) && skip_blanks() == ':') {
    next_atom();  // the colon
    next_atom();
    if (!is_value_atom(cml_atom) || cml_atom == ATOM_LBRACE || cml_atom == ATOM_LT || cml_atom == ATOM_STAR) {
      PERR("CMLR-550-E %[]F String %[']s is not valid here", print_parser_pos, here(), tok());
      scratch_errors_to_82();
      next_atom();
      return;
    }
    process_elem(a, text.c_str(), ':', cml_atom, tok());
    next_atom();
    return;
  }
  process_elem(a, text.c_str(), 0, 0, nullptr);
  next_atom();
}

// States 20, 21, 30, 31.
void parse_elem() {
  int a = cml_atom;
  cml_node* cur = cml.cur;
  if (a == ATOM_SEMICOLON) {
    if (B.state == 20) {
      // A variable whose first son is still an empty element without a string has been given no
      // value.
      if (cur->type == cml_vari && cur->son && cur->son->content == ATOM_EMPTY && !cur->son->string) {
        PERR("CMLR-573-E %[]F Missing value for variable", print_parser_pos, here());
      } else if (B.flags & STMT_NAMED) {
        // The element was named by its keyword, but the semicolon came before its value.
        PERR("CMLR-560-E %[]F Value for element %[']s not specified", print_parser_pos, here(),
             cml.pos && cml.pos->cdf ? cml.pos->cdf->keyword : "");
      } else {
        // State 0 has to be set before close_node(), which may replace it with 1 to end a
        // completion parse.
        B.state = 0;
        clear_statement();
        close_node();
        next_atom();
        return;
      }
    } else if (B.state == 21) {
      PERR("CMLR-572-E %[]F String expression value expected", print_parser_pos, here());
    } else {
      PERR("CMLR-565-E %[]F List not closed", print_parser_pos, here());
    }
    --cfg_errors;  // scratch_node counts the statement
    scratch_errors_to_82();
    next_atom();
    return;
  }
  if (a == ATOM_RBRACE) {
    if (B.state == 30) {
      // An empty list: the brace is not read here, so list_member_done() meets it again and closes
      // the list in the usual way.
      B.state = 32;
      return;
    }
    if (B.state == 20)
      PERR("CMLR-567-E %[]F Item not closed", print_parser_pos, here());
    else if (B.state == 21)
      PERR("CMLR-572-E %[]F String expression value expected", print_parser_pos, here());
    else
      PERR("CMLR-566-E %[]F List member value expected", print_parser_pos, here());
    --cfg_errors;
    scratch_errors_to_82();
    next_atom();
    return;
  }
  if (a == ATOM_NOT) {
    // Marks the next value as an excluded member; process_elem() uses the flag up and refuses it
    // behind an operator.
    B.flags |= STMT_EXCLUDED;
    next_atom();
    return;
  }
  // Only a word can name an element, and only once per value: with STMT_NAMED set, the next word
  // is the value even if it spells a keyword. List members skip this step, as they all belong to
  // the element that holds the list.
  if (a == ATOM_WORD && cur->type == cml_item && !(B.flags & STMT_NAMED) && B.state == 20) {
    int m = move_elem(tok());
    if (m < 0) {
      --cfg_errors;
      scratch_errors_to_82();
      next_atom();
      return;
    }
    if (m == 1) {
      B.flags |= STMT_NAMED;
      next_atom();
      return;
    }
  } else if (cur->type == cml_item && B.state == 20 && is_value_atom(a) && !(B.flags & STMT_NAMED)) {
    if (move_elem(nullptr) < 0) {
      --cfg_errors;
      scratch_errors_to_82();
      next_atom();
      return;
    }
  }
  if (!is_value_atom(a)) {
    PERR("CMLR-550-E %[]F String %[']s is not valid here", print_parser_pos, here(), tok());
    --cfg_errors;
    scratch_errors_to_82();
    next_atom();
    return;
  }
  read_value();
}

// State 32: after a list member.
void list_member_done() {
  int a = cml_atom;
  if (a == ATOM_COMMA) {
    B.state = 31;
    next_atom();
    return;
  }
  if (a == ATOM_MINUS) {
    // A range takes two ends: after "1 - 5" the position holds the pair, so a further "- 9" is
    // refused.
    if (cml.pos && cml.pos->content == ATOM_MINUS) {
      PERR("CMLR-584-E %[]F Illegal symbol %[']s, comma or end of list expected", print_parser_pos, here(), tok());
      --cfg_errors;
      scratch_errors_to_82();
      next_atom();
      return;
    }
    // With the flag set, process_elem() joins the next value to the member at the position instead
    // of adding a new one.
    B.flags |= STMT_CONTINUED;
    B.op = '-';
    B.state = 31;
    next_atom();
    return;
  }
  if (a == ATOM_RBRACE) {
    cml_node* list = cml.cur;
    // The list is checked as a whole before it is closed; a failure scratches the entire
    // statement, not just the list.
    if (verify_kept(list) != 0) {
      scratch_errors_to_82();
      next_atom();
      return;
    }
    // The values of a for-loop are the list of a variable named "_all_". Closing the list then
    // closes this variable too, and state 11 expects the brace of the loop's body.
    bool iteration = list->parent && list->parent->type == cml_vari && list->parent->string &&
                     !strcasecmp(list->parent->string, "_all_");
    bool nested = list->parent && list->parent->type == cml_elem;
    close_node();
    if (iteration) {
      close_node();
      B.state = 11;
    } else {
      // Inside an outer list the finished list is itself a member, so state 32 goes on; otherwise
      // the statement waits for further values or its semicolon.
      B.state = nested ? 32 : 20;
    }
    next_atom();
    return;
  }
  if (a == ATOM_SEMICOLON)
    PERR("CMLR-565-E %[]F List not closed", print_parser_pos, here());
  else
    PERR("CMLR-584-E %[]F Illegal symbol %[']s, comma or end of list expected", print_parser_pos, here(), tok());
  --cfg_errors;
  scratch_errors_to_82();
  next_atom();
}

// The statement keywords: 0 handled, -1 not (kw set when refused here).
int parse_include(const cml_keyword** kw) {
  *kw = nullptr;
  const cml_keyword* k = find_cml_keyword(tok(), (int)strlen(tok()));
  if (!k || k->code > 6) return -1;
  if (!statement_keyword_allowed(k->code)) {
    *kw = k;
    // With kw set the caller reports a known keyword in the wrong place; with kw null it reports
    // an illegal symbol.
    return -1;
  }
  if (B.c3h) c3h_prompt_push(k->word);
  switch (k->code) {
    case 0: B.state = 60; break;
    case 1: B.state = 70; break;
    case 2: B.state = 75; break;
    // Leaves before the next_atom() below, so reading on is up to parse_include_statement(), whose
    // result is passed on.
    case 3: return parse_include_statement();
    case 4: B.state = 50; break;
    case 5: B.state = 40; break;
    case 6:
      // A prefix, not a statement: the state stays at a statement start and the flag holds for
      // what follows. Leaving 82 lets errors after it show their messages again.
      B.flags |= STMT_HIDDEN;
      if (B.state == 82) B.state = 0;
      break;
  }
  next_atom();
  return 0;
}

void refuse_keyword(const cml_keyword* kw, const cdf_node* excluded, const char* where_kw) {
  if (kw)
    PERR_START("CMLR-540-E %[]F Command %[']s not valid here", print_parser_pos, here(), tok());
  else if (excluded)
    PERR_START("CMLR-551-E %[]F Member %[']s is not valid here", print_parser_pos, here(), tok());
  else
    PERR_START("CMLR-580-E %[]F Illegal symbol %[']s, %[']s member name or end expected", print_parser_pos, here(),
               tok(), where_kw);
  // Set after the message, since PERR_START looks at the state to tell whether to stay silent.
  B.state = 80;
  next_atom();
}

// The kind of the open node decides what may start here: included files and switches take
// keywords, comment groups take comments, the others members, keywords, variables and the closing
// brace. Comments and stray semicolons are settled first, as they are valid in all kinds but the
// comment group.
void statement_start() {
  cml_node* cur = cml.cur;
  int a = cml_atom;
  if (a == ATOM_COMMENT && cur->type != cml_comm) {
    process_comment(tok());
    next_atom();
    return;
  }
  if (a == ATOM_SEMICOLON && cur->type != cml_comm) {
    next_atom();
    return;
  }
  if (cur->type == cml_incl) {
    if (a == ATOM_WORD) {
      const cml_keyword* kw;
      if (parse_include(&kw) == 0) return;
    }
    PERR_START("CMLR-542-E %[]F Cannot use %[']s in included file", print_parser_pos, here(), tok());
    B.state = 81;
    next_atom();
    return;
  }
  if (cur->type == cml_comm) {
    if (a == ATOM_COMMENT) {
      process_comment(tok());
    } else {
      PERR_START("CMLR-543-E %[]F Cannot use %[']s in structured comment", print_parser_pos, here(), tok());
      // The rest of the line is skipped as one error. The loop stops on the first atom of the next
      // line, which is still unread, hence the return without next_atom().
      int line = cfg_parser.tokpos.line;
      while (cml_atom != ATOM_EOF && cml_atom != ATOM_C3H_END && cfg_parser.tokpos.line == line) next_atom();
      B.state = 82;
      return;
    }
    next_atom();
    return;
  }
  if (cur->type == cml_swis) {
    if (a == ATOM_WORD) {
      const cml_keyword* kw;
      if (parse_include(&kw) == 0) return;
      if (kw) {
        refuse_keyword(kw, nullptr, nullptr);
        return;
      }
    } else if (a == ATOM_RBRACE) {
      close_node();
      next_atom();
      return;
    }
    PERR_START("CMLR-587-E %[]F Illegal symbol %[']s, 'CASE' or 'PARAM' expected", print_parser_pos, here(), tok());
    B.state = 80;
    next_atom();
    return;
  }
  if (a == ATOM_WORD) {
    const char* word = tok();
    // A member that is excluded does not end the search, as a later son with the same word may be
    // usable. It is remembered just for a more exact message.
    const cdf_node* excluded = nullptr;
    cdf_node* member = nullptr;
    // Members with CDF_HEADER are recognized only when the input is a stream; for other input the
    // word is looked up as if they did not exist.
    bool file = cfg_parser.input && cfg_parser.input->stream;
    // The first letters first: most members differ there.
    const int first = ascii_lower(word[0]);
    // Set by the lookup when other sons may have the same word; if it stays false, the loop ends
    // after the first one.
    bool more = false;
    cdf_node* from = cur->cdf ? cdf_son_by_keyword(cur->cdf, word, &more) : nullptr;
    for (cdf_node* m = from; m; m = more ? m->next : nullptr) {
      // The first son found has the word; later ones are compared.
      if ((m->type != cdf_sect && m->type != cdf_item) ||
          (m != from && (!m->keyword || ascii_lower(m->keyword[0]) != first || strcasecmp(m->keyword, word))))
        continue;
      if ((m->flags & CDF_HEADER) && !file) continue;
      if (m->flags & CDF_EXCLUDED) {
        excluded = m;
        continue;
      }
      member = m;
      break;
    }
    if (member) {
      // The first member that is not a header shows that no version came before it. Filling in
      // "unknown" also keeps the warning from being repeated for each later member.
      if (cml.loading && !cml.version[0] && !(member->flags & CDF_HEADER)) {
        logmsg(0, "CMLR-511-W VERSION statement missing");
        zev_strlcpy(cml.version, "unknown", sizeof cml.version);
      }
      if (B.state == 82) B.state = 0;
      B.cdf = member;
      if (B.c3h) c3h_prompt_push(member->keyword);
      // A repeatable section needs a name, which state 10 reads; other sections and items are
      // built right away, while the position still points at their keyword.
      if (member->type == cdf_sect && (member->flags & CDF_REPEAT)) {
        B.state = 10;
      } else if (member->type == cdf_sect) {
        process_section(ATOM_WORD, nullptr);
      } else {
        process_item(member);
      }
      next_atom();
      return;
    }
    const cml_keyword* kw;
    // Keywords are tried after the members, so a member with the same word wins.
    if (parse_include(&kw) == 0) return;
    refuse_keyword(kw, excluded, cml_node_keyword(cur));
    return;
  }
  if (a == ATOM_DOLLAR) {
    if (B.state == 82) B.state = 0;
    process_var_app(tok());
    next_atom();
    return;
  }
  if (a == ATOM_RBRACE) {
    // The root has no block to close. Elsewhere the brace ends the open one.
    if (cur == &cml_tree) {
      PERR_START("CMLR-550-E %[]F String %[']s is not valid here", print_parser_pos, here(), tok());
      B.state = 82;
    } else {
      close_node();
    }
    next_atom();
    return;
  }
  PERR_START("CMLR-580-E %[]F Illegal symbol %[']s, %[']s member name or end expected", print_parser_pos, here(), tok(),
             cml_node_keyword(cur));
  B.state = 80;
  // The brace is read away here and recover() never sees it, so it has to be counted now.
  // Otherwise the first semicolon inside the block would end the recovery.
  B.level = a == ATOM_LBRACE ? 1 : 0;
  next_atom();
}

void expect_brace() {
  if (cml_atom == ATOM_LBRACE) {
    // Behind IN the brace opens the list of loop values, not a body.
    if (B.state == 62) {
      B.state = 31;
      process_elem(ATOM_LBRACE, "{", 0, 0, nullptr);
      next_atom();
      return;
    }
    B.state = 0;
    clear_statement();
    next_atom();
    return;
  }
  PERR("CMLR-582-E %[]F Illegal symbol %[']s, left brace (%[']c) expected", print_parser_pos, here(), tok(), '{');
  --cfg_errors;
  // Closes the node whose brace is missing; the state set for recovery stays, so recover() skips
  // on from the next atom.
  scratch_node();
  next_atom();
}

void recover() {
  logmsg(0, "CMLR-989-T %s(): Error recovery: state=%d, level=%d", "parse_cfg", B.state, B.level);
  int a = cml_atom;
  if (a == ATOM_LBRACE) {
    ++B.level;
  } else if (a == ATOM_RBRACE) {
    // This brace belongs to the enclosing block. It stays unread, and state 0 lets
    // statement_start() close that block with it.
    if (B.level == 0) {
      B.state = 0;
      clear_statement();
      return;  // dispatched again
    }
    // The skipped block is complete. In "x { a; b; } z" the level goes 0, 1, 0: the semicolons at
    // level 1 are ignored, and z is the next statement.
    if (--B.level == 0) {
      B.state = 82;
      clear_statement();
    }
  } else if (a == ATOM_SEMICOLON && B.level == 0) {
    B.state = 82;
    clear_statement();
  }
  next_atom();
}

// Builds a node named "_UNKNOWN_" where a name is missing, so the block's body still has a parent.
// The atom stays unread: if it is the opening brace, expect_brace() then takes it as usual.
void placeholder(int state) {
  switch (state) {
    case 10:
      PERR("CMLR-552-E %[]F Section %[']s repeatable, name expected (found %[']s)", print_parser_pos, here(),
           B.cdf->keyword, tok());
      process_section(ATOM_WORD, "_UNKNOWN_");
      // process_section() made the new section the current node, so the mark lands on it.
      cml.cur->flags |= CML_ERRONEOUS;
      break;
    case 70:
      PERR("CMLR-574-E %[]F Switch variable expected (found %[']s)", print_parser_pos, here(), tok());
      exec_switch(-1, "_UNKNOWN_", B.flags);
      B.state = 71;
      break;
    case 75:
      PERR("CMLR-575-E %[]F Case label expected (found %[']s)", print_parser_pos, here(), tok());
      exec_case(-1, NAME_WORD, "_UNKNOWN_", B.flags);
      B.state = 76;
      break;
  }
}

void step() {
  int a = cml_atom;
  switch (B.state) {
    case 0:
    case 82: statement_start(); return;
    case 10:
      if (a == ATOM_STAR || a == ATOM_WORD || a == ATOM_DOLLAR) {
        std::string name = tok();
        process_section(a, name.c_str());
        next_atom();
      } else {
        placeholder(10);
      }
      return;
    case 11:
    case 42:
    case 62:
    case 71:
    case 76: expect_brace(); return;
    case 20:
    case 21:
    case 30:
    case 31: parse_elem(); return;
    case 22:
      if (a == ATOM_SEMICOLON) {
        // process_elem() left the position on the value in case an operator followed; now the
        // value is final. The semicolon is not read, so state 20 sees it and closes the variable.
        if (cml.cur->type == cml_vari && cml.pos) cml.pos = cml.pos->next;
        B.state = 20;
        return;
      }
      if (a == ATOM_PLUS) {
        B.state = 21;
        B.op = '+';
        B.flags |= STMT_CONTINUED;
        next_atom();
        return;
      }
      if (a == ATOM_MINUS) {
        B.op = '-';
        B.flags |= STMT_CONTINUED;
        B.state = 21;
        next_atom();
        return;
      }
      PERR("CMLR-583-E %[]F Illegal symbol %[']s, semicolon or plus expected", print_parser_pos, here(), tok());
      --cfg_errors;
      scratch_errors_to_82();
      next_atom();
      return;
    case 32: list_member_done(); return;
    case 40:
    case 50:
    case 60:
      if (a == ATOM_WORD) {
        set_name(tok());
        // 40, 50 and 60 lead to 41, 51 and 61, the states that follow the name in each statement.
        B.state += 1;
      } else {
        PERR("CMLR-570-E %[]F Variable name expected (found %[']s)", print_parser_pos, here(), tok());
        B.state = 80;
      }
      next_atom();
      return;
    case 41: {
      if (a == ATOM_WORD || a == ATOM_STRING) {
        std::string path = tok();
        // A variable with a context path: the path has to lead to a cdf node, and its block opens
        // with a brace in state 42.
        cdf_node* rec = find_context_path(path.c_str());
        if (!rec) {
          PERR("CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "Variable", B.name, "definition");
          B.state = 80;
          next_atom();
          return;
        }
        int r = test_result(test_sect_var(B.name, path.c_str(), rec, B.flags), "process_sect_var", "test_sect_var");
        r = reentered(r, "Variable", B.name);
        refused(r, "Variable", B.name);
        copy_reopened(r);
        exec_sect_var(r, B.name, path.c_str(), rec, B.flags);
        B.state = 42;
      } else if (a == ATOM_LBRACE) {
        // Without a path the context is that of the enclosing node. The brace has been seen
        // already, so the body starts in state 0 and state 42 is left out.
        cdf_node* rec = cml.cur->cdf;
        int r = test_result(test_sect_var(B.name, nullptr, rec, B.flags), "process_sect_var", "test_sect_var");
        r = reentered(r, "Variable", B.name);
        refused(r, "Variable", B.name);
        copy_reopened(r);
        exec_sect_var(r, B.name, nullptr, rec, B.flags);
        B.state = 0;
        clear_statement();
      } else if (a == ATOM_ASSIGN) {
        int r = test_result(test_data_var(B.name, B.flags), "parse_cfg", "test_data_var");
        r = reentered(r, "Variable", B.name);
        refused(r, "Variable", B.name);
        exec_data_var(r, B.name, B.flags);
        // A data variable takes its values like an item, up to the semicolon.
        B.state = 20;
      } else {
        PERR("CMLR-571-E %[]F Variable %[']s: context or '=' expected", print_parser_pos, here(), B.name);
        B.state = 80;
      }
      next_atom();
      return;
    }
    case 51:
      if (a == ATOM_SEMICOLON) {
        int r = test_result(test_param(B.name, B.flags), "parse_cfg", "test_param");
        r = reentered(r, "Parameter", B.name);
        refused(r, "Parameter", B.name);
        exec_param(r, B.name, B.flags);
        B.state = 0;
        clear_statement();
      } else {
        PERR("CMLR-581-E %[]F Illegal symbol %[']s, semicolon (%[']c) expected", print_parser_pos, here(), tok(), ';');
        B.state = 80;
      }
      next_atom();
      return;
    case 61:
      if (a == ATOM_WORD && !strcasecmp(tok(), "in")) {
        int r = test_result(test_for(B.name, B.flags), "process_for", "test_for");
        // A refused loop is not built, so its list and body are skipped; a refused section, switch
        // or case is still built.
        if (r == -1) {
          refused(r, "For-loop", B.name);
          B.state = 80;
        } else {
          copy_reopened(r);
          exec_for(r, B.name, B.flags);
          B.state = 62;
        }
      } else {
        PERR("CMLR-585-E %[]F Illegal symbol %[']s, keyword 'IN' expected", print_parser_pos, here(), tok());
        B.state = 80;
      }
      next_atom();
      return;
    case 70:
      if (a == ATOM_DOLLAR) {
        std::string expr = tok();
        int r = test_result(test_switch(expr.c_str(), B.flags), "process_switch", "test_switch");
        refused(r, "Switch", expr.c_str());
        copy_reopened(r);
        exec_switch(r, expr.c_str(), B.flags);
        B.state = 71;
        next_atom();
      } else {
        placeholder(70);
      }
      return;
    case 75:
      if (a == ATOM_STAR || a == ATOM_WORD || a == ATOM_STRING) {
        std::string label = tok();
        // A label that starts with a digit is put in quotes before it is checked and stored, so
        // the word 3a becomes "3a" with its quotes.
        if (label[0] >= '0' && label[0] <= '9') label = "\"" + label + "\"";
        int cls = a == ATOM_STAR ? NAME_STAR : check_name(label.c_str(), 0, NAME_QUOTED);
        int r = test_result(test_case(cls, label.c_str(), B.flags), "process_case", "test_case");
        refused(r, "Case", label.c_str());
        copy_reopened(r);
        exec_case(r, cls, label.c_str(), B.flags);
        B.state = 76;
        next_atom();
      } else {
        placeholder(75);
      }
      return;
    case 80:
    case 81: recover(); return;
    default:
      ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "parser state", B.state);
  }
}

}  // namespace

// Sets the atom and its value together; tok() and here() move along with the lexer.
int next_atom() {
  cml_atom = getatom(&cml_atomval);
  return cml_atom;
}

int parse_cfg() {
  for (;;) {
    // State 1 is the request to stop, from an /EDIT refusal or the end of a completion. It is
    // reset here, so that the next call starts at a statement.
    if (B.state == 1) {
      B.state = 0;
      clear_statement();
      return 0;
    }
    if (cml_atom == ATOM_EOF) {
      // Apart from 82 the state is left as it is at the end of input, so a statement that is still
      // open remains so in B. Both returns give 0; errors show in cfg_errors.
      if (B.state == 82) {
        B.state = 0;
        clear_statement();
      }
      return 0;
    }
    if (cml_atom == ATOM_C3H_END) {
      c3h_candidates();
      B.state = 1;
      continue;
    }
    // Once per atom: what the message shows is looked up only when it is kept.
    static const char state_form[] = "CMLR-900-D %s(): State: %d, atom: %d(%['.50]s), CDF: %s, CFG: %s/%d %d/%['.100]s";
    if (!log_dropped(0, state_form))
      logmsg(0, state_form, "parse_cfg", B.state, cml_atom, holds_secret(B.cdf) ? "****" : tok(),
             B.cdf && B.cdf->keyword ? B.cdf->keyword : "", cml_node_type2str(cml.cur->type), cml.cur->depth,
             cml.cur->content, cml_shown_string(cml.cur));
    step();
  }
}

int close_node() {
  cml_node* cur = cml.cur;
  logmsg(0, "CMLR-998-D %s(): Closing node %[]F in state %d", "close_node", print_cml_node_ref, cur, B.state);
  // A completion parse stops here with the node still open: either the statement failed, or the
  // node it began in is about to be closed, where <Enter> is offered as the way on. -1 tells that
  // nothing was closed.
  if (B.c3h && (B.state >= 80 || cur == c3h_start_node)) {
    if (B.state < 80) hook_usage("<Enter>");
    B.state = 1;
    return -1;
  }
  switch (cur->type) {
    case cml_sect:
      verify_closed(cur, "Section", "definition");
      close_section();
      break;
    case cml_swis:
    case cml_case: close_section(); break;
    case cml_item:
      // Header items are interpreted instead of verified.
      if (cur->cdf && (cur->cdf->flags & CDF_HEADER))
        interpret_header_item(cur);
      else
        verify_closed(cur, "Item", "definition");
      close_item();
      break;
    case cml_elem: {
      // Read before going up, so that an error inside a value also marks the node that holds it,
      // through all levels of nested lists.
      unsigned err = cur->flags & CML_ERRONEOUS;
      ascend(1);
      cml.cur->flags |= err;
      if (cur->content == ATOM_LBRACE) {
        // Moves past the finished list to the statement's next element. In an outer list the
        // position stays on the inner one.
        if (cml.cur->type != cml_elem && cml.pos) cml.pos = cml.pos->next;
      } else if (cur->content == ATOM_PLUS || cur->content == ATOM_LT) {
        // Such an element has no closing sign of its own: the semicolon that ends the statement
        // closes it and then the node above it.
        return close_node();
      }
      break;
    }
    case cml_fors: close_for(); break;
    case cml_vapp:
      verify_closed(cur, "Variable", "application");
      close_var_app();
      break;
    case cml_vars:
    case cml_vari: close_var(); break;
    case cml_comm: ascend(1); break;
    default: ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "cml_node_type", (int)cur->type);
  }
  return 0;
}

// Gives up the statement around the current place: leaves its elements, reports it, marks it
// erroneous and closes it, with the state set for recover(). It counts one error itself, so a
// caller that has used PERR takes one back first: 1, 0, then 1 again.
void scratch_node() {
  ++cfg_errors;
  B.level = 0;
  cml_node* elem = nullptr;
  // Goes up to the statement itself. Each list left on the way adds an open brace to the level, so
  // recover() would wait for all of them to close.
  while (cml.cur->type == cml_elem && cml.cur != &cml_tree) {
    if (cml.cur->content == ATOM_LBRACE) ++B.level;
    elem = cml.cur;
    ascend(1);
  }
  // When no element was open, the one at the position is named in the message.
  if (!elem && cml.pos && cml.pos->type == cml_elem) elem = cml.pos;
  cml_node* n = cml.cur;
  logmsg(0, "CMLR-999-T %s(): Scratching node %[]F", "scratch_node", print_cml_node_ref, n);
  const char* ekw = elem && elem->cdf && elem->cdf->keyword ? elem->cdf->keyword : nullptr;
  switch (n->type) {
    case cml_sect:
      logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "Section", node_name(n), "definition");
      B.state = 80;
      break;
    case cml_item:
      if (ekw)
        logmsg(0, "CMLR-591-E %[]F Value of %s %[']s of %s %[']s not valid", print_parser_pos, here(), "element", ekw,
               "item", node_name(n));
      else
        logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "Item", node_name(n), "definition");
      B.state = 81;
      break;
    case cml_fors:
    case cml_swis:
    case cml_case:
    case cml_vars: {
      const char* what = n->type == cml_fors ? "For-loop" : n->type == cml_swis ? "Switch" : n->type == cml_case ? "Case" : "Variable";
      logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), what, node_name(n), "definition");
      B.state = 80;
      break;
    }
    case cml_vapp:
      if (ekw)
        logmsg(0, "CMLR-591-E %[]F Value of %s %[']s of %s %[']s not valid", print_parser_pos, here(), "parameter", ekw,
               "variable", node_name(n));
      else
        logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "Variable", node_name(n),
               "application");
      B.state = 81;
      break;
    case cml_vari:
      // The variable belongs to the loop, so both are marked and closed, the inner one first.
      // State 80 comes last, because close_node() works with the state of the moment.
      if (n->string && !strcasecmp(n->string, "_all_") && n->parent && n->parent->type == cml_fors) {
        n->flags |= CML_ERRONEOUS;
        close_node();
        logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "For-loop",
               node_name(cml.cur), "definition");
        cml.cur->flags |= CML_ERRONEOUS;
        close_node();
        B.state = 80;
        return;
      }
      logmsg(0, "CMLR-590-E %[]F %s %[']s %s not valid", print_parser_pos, here(), "Variable", node_name(n), "definition");
      B.state = 81;
      break;
    default: break;
  }
  // The root is neither marked nor closed.
  if (n == &cml_tree) return;
  n->flags |= CML_ERRONEOUS;
  // The recovery state has to outlast close_node(), but a 1 set there wins, since it ends the
  // completion parse.
  int state = B.state;
  close_node();
  if (B.state != 1) B.state = state;
}
