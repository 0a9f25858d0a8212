// Editing operations: tests, execs and closes of every statement, the undelete stack,
// branch masks and the parameters of section variables.
#include "cml/edit.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "runtime/log.h"
#include "runtime/zevprintf.h"

namespace {

// A branch of -1 has all its bits set, so mask_branch finds the element allowed whatever number
// the selector holds.
cdf_node builtin(const char* keyword, unsigned flags) {
  cdf_node r{};
  r.type = cdf_elem;
  r.flags = flags;
  r.keyword = keyword;
  r.cid = keyword;
  r.tname = keyword;
  r.branch = -1;
  return r;
}

// A statement counts as hidden through its own flag or through what is_hidden_path reports for the
// current node. The tests use this to leave out the search for an equal sibling or the check of a
// name's use.
bool hidden_stmt(unsigned flags) { return (flags & STMT_HIDDEN) || is_hidden_path(cml.cur); }

// Nothing is inserted among a loop's fixed sons, whoever asks: the loop's list would end
// there. An edit keeps its node where it is.
bool parts_fixed_sons(unsigned flags) {
  // A true result means refused, with the message already logged, so callers just return -1.
  if ((flags & STMT_EDIT) || !cml_parts_fixed_sons(cml.cur, cml_following())) return false;
  logmsg(0, "CMLT-770-E Current node has different context");
  return true;
}

// Gives -1 at the root and 0 elsewhere, so a caller can chain it with || and stop at the first
// refusal.
int at_root(const char* what) {
  if (cml.cur != &cml_tree) return 0;
  logmsg(0, "CMLT-589-E Cannot define %s in this context", what);
  return -1;
}

// append_cml_node works on cml.cur, so the parent is made current before the call and again after
// it. That lets a caller add several sons in a row without ascending. cml.pos is not saved here;
// callers that depend on it set it afterwards.
cml_node* add_son(cml_node* parent, unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text) {
  cml.cur = parent;
  cml_node* n = append_cml_node(kind, cdf, flags, content, text);
  cml.cur = parent;
  return n;
}

// Rewrites a node where it stands instead of inserting another. The parent is made current first,
// and callers such as exec_elem then pick the rewritten node up from cml.cur.
void refill(cml_node* node, unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text) {
  cml_node* parent = node->parent;
  cml.cur = parent;
  create_cml_node(node, kind, cdf, flags, content, text);
}

// Common to data variables, parameters and variable applications: a replaced
// node goes on the undelete stack.
unsigned replace_position(int answer, unsigned flags) {
  // The edit bit and the reused mark share a value: strip first, then mark.
  flags &= ~STMT_EDIT;
  if (answer == -1) flags |= CML_ERRONEOUS;
  // The old node is pushed before it is unlinked, and the stack holds the node itself, whose next
  // and parent later tell find_ud_parent where it stood. The position that delete_cml_node returns
  // is where the caller's insert then goes.
  if (answer == 0 && cml.pos) {
    cml_node* old = cml.pos;
    push_undelete(old);
    cml.pos = delete_cml_node(old);
    // This mark tells the close functions that one undelete entry belongs to the new node: they
    // must either restore it or pop it. Setting it without a push would make them take somebody
    // else's entry.
    flags |= CML_REUSED;
  }
  return flags;
}

// Answers like the other tests: -1 refused, 0 for an edit or when an equal definition exists, 1
// when a new node is to be inserted. The exec function takes this answer as its first argument.
int test_var_def(const char* name, unsigned kind, const char* value, cdf_node* rec, unsigned flags) {
  logmsg(0, "CMLT-989-D %s(): Testing %s variable ---- %s(%s) %[08b]4", "test_var_def",
         kind == cml_vars ? "section" : "data", name, value ? value : "", flags);
  if (parts_fixed_sons(flags)) return -1;
  // Hidden, it goes unchecked against what it stands among, but its name must read back.
  if (check_word_name(name, 0) < 0) return -1;
  if (hidden_stmt(flags)) return (flags & STMT_EDIT) ? 0 : 1;
  // An edit is compared with the node at the position. Otherwise the first visible sibling of the
  // same kind and name counts as equal, ignoring case, so "Foo" matches "foo".
  cml_node* equal = nullptr;
  if (flags & STMT_EDIT)
    equal = cml.pos;
  else
    for (cml_node* s = *body_head(cml.cur); s && !equal; s = s->next)
      if (s->type == kind && !(s->flags & CML_HIDDEN) && s->content == NAME_WORD && s->string &&
          !strcasecmp(s->string, name))
        equal = s;
  if (check_node_validity(cml.cur, cml_following(), equal, kind, rec, flags, NAME_WORD, name, 0) < 0) return -1;
  if (!equal) return 1;
  // Outside loading the position moves onto the match, because the exec step with answer 0 acts on
  // cml.pos. While loading, the position stays where the reader is.
  if (!cml.loading) cml.pos = equal;
  return 0;
}

// Steps out of the current node. After ascend the node just left is at cml.pos, which is where the
// close functions look for it, so they must call this before reading cml.pos.
void leave(const char* fn) {
  logmsg(0, "CMLT-919-D %s(): Leaving node ---- %[]F flags %[08b]4", fn, print_cml_node_ref, cml.cur, cml.cur->flags);
  if (cml.cur == &cml_tree)
    ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "cml.cur == &cml_tree");
  ascend(1);
}

// Removes the node at the position for good as far as the undelete stack goes: nothing is pushed
// here. A caller that wants the old node back must have an entry on the stack already.
void unlink_position() {
  cml_node* n = cml.pos;
  cml.pos = delete_cml_node(n);
  cml.modified = cml.unverified = 1;
}

// Sections, switches, cases and section variables are re-opened, not replaced.
bool reopen_position(int answer) {
  // True means the existing node has been entered and the caller must not insert another. The
  // reused mark later keeps an error in the new statements from unlinking a node that had content
  // before.
  if (answer != 0 || !cml.pos) return false;
  descend(cml.pos);
  cml.cur->flags |= CML_REUSED;
  return true;
}

// Zero means that there is no operator, and exec_elem relies on that to tell a plain value from a
// compound one.
int opcode(int op) {
  switch (op) {
    case '+': return ATOM_PLUS;
    case '-': return ATOM_MINUS;
    case ':': return ATOM_COLON;
    case '<': return ATOM_LT;
    default: return 0;
  }
}

}  // namespace

// The sibling that a node inserted at the current position would stand in front of. With no
// position that is the first son, and null means the end of the list.
cml_node* cml_following() { return cml.pos ? cml.pos->next : *body_head(cml.cur); }

// Given to the list under a loop's "_all_" variable, which has no description from the schema.
// CDF_LIST is what makes test_list accept a list nested in it.
cdf_node cml_iteration_list = builtin("<for-loop-iteration-list>", CDF_LIST);
cdf_node cml_data_variable = builtin("<data-variable-definition>", CDF_SET);

// Sections.
int test_section(cdf_node* rec, int nameclass, const char* name, unsigned flags) {
  logmsg(0, "CMLT-980-D %s(): Testing section ---- %s %d(%s) %[08b]4", "test_section", rec->keyword, nameclass,
         name ? name : "", flags);
  if (parts_fixed_sons(flags)) return -1;
  // A depth 1 section with this keyword is accepted at the root alone, and this is tested before
  // the parent comparison so that the more exact message is logged.
  if (rec->keyword && !strcmp(rec->keyword, "system") && rec->depth == 1 && cml.cur != &cml_tree) {
    logmsg(0, "CMLT-589-E Cannot define %s in this context", "system");
    return -1;
  }
  // The section's description must hang directly under that of the current node; this is a pointer
  // comparison, so an equal keyword from another branch does not pass.
  if (rec->parent != cml.cur->cdf) {
    logmsg(0, "CMLT-770-E Current node has different context");
    return -1;
  }
  cml_node* equal = nullptr;
  if (flags & STMT_EDIT) {
    equal = cml.pos;
  } else if (!hidden_stmt(flags)) {
    // A section that may repeat is told apart by its name as well, ignoring case; one that may not
    // repeat matches on description and name class alone.
    bool repeat = rec->flags & CDF_REPEAT;
    auto same = [&](const cml_node* s) {
      return s->type == cml_sect && !(s->flags & CML_HIDDEN) && s->cdf == rec && s->content == nameclass &&
             (!repeat || (s->string && name && !strcasecmp(s->string, name)));
    };
    // The first in the chain: from the index when it names one candidate at most.
    const std::vector<cml_node*>* kept = repeat && !name ? nullptr : cml_indexed_sections(cml.cur, rec, repeat ? name : nullptr);
    // One match from the index is taken as it is, and no match means a new section. With two or
    // more the index order proves nothing about the chain, so the search starts again.
    int found = 0;
    if (kept)
      for (cml_node* s : *kept)
        if (same(s) && ++found == 1) equal = s;
    // Walks the sons in order and stops at the first match. This also serves the case of a
    // repeating section without a name, for which the index is not asked.
    if (!kept || found > 1) {
      equal = nullptr;
      for (cml_node* s = *body_head(cml.cur); s && !equal; s = s->next)
        if (same(s)) equal = s;
    }
  }
  if (check_node_validity(cml.cur, cml_following(), equal, cml_sect, rec, flags, nameclass, name, 0) < 0) return -1;
  if (!equal) return 1;
  if (!cml.loading) cml.pos = equal;
  return 0;
}

void exec_section(int answer, cdf_node* rec, int nameclass, const char* name, unsigned flags) {
  if (answer == -1 || nameclass == NAME_BAD) flags |= CML_ERRONEOUS;
  // The flags, including the error mark set above, reach a newly inserted section alone. A
  // re-opened one keeps its own flags and gains the reused mark.
  if (reopen_position(answer)) return;
  insert_cml_node(cml_sect, rec, flags & ~STMT_EDIT, nameclass, name);
}

// Items.
int test_item(cdf_node* rec, unsigned flags) {
  logmsg(0, "CMLT-981-D %s(): Testing item ---- %s %[08b]4", "test_item", rec->keyword, flags);
  if (parts_fixed_sons(flags)) return -1;
  if (rec->parent != cml.cur->cdf) {
    logmsg(0, "CMLT-770-E Current node has different context");
    return -1;
  }
  if (flags & STMT_EDIT) return 0;
  // A repeating item never collides with a sibling, and a hidden one is not compared, so both are
  // new. Any other item may stand once, and finding it gives 0 with the position on it.
  if (hidden_stmt(flags) || (rec->flags & CDF_REPEAT)) return 1;
  for (cml_node* s = *body_head(cml.cur); s; s = s->next)
    if (s->type == cml_item && !(s->flags & CML_HIDDEN) && s->cdf == rec) {
      if (!cml.loading) cml.pos = s;
      return 0;
    }
  return 1;
}

void exec_item(int answer, cdf_node* rec, unsigned flags) {
  flags = replace_position(answer, flags);
  cml_node* item = insert_cml_node(cml_item, rec, flags, 0, nullptr);
  // The link names the element whose value selects the branch, that is, which of the other
  // elements are allowed.
  cdf_node* select = rec->link && rec->link->type == cdf_elem ? rec->link : nullptr;
  bool after = false, masked = false;
  // Each plain element gets an empty son in schema order, so later values fill existing places
  // instead of being inserted. Methods and descriptions of other types get none.
  for (cdf_node* e = rec->son; e; e = e->next) {
    if (e->type != cdf_elem || (e->flags & CDF_METHOD)) continue;
    unsigned ef = flags;
    // Without a default the branch is unknown, so the elements behind the selector start masked
    // until exec_elem stores a selector value and calls mask_branch.
    if (after && select && !(select->flags & CDF_HASDEF)) {
      ef |= CML_MASKED;
      masked = true;
    }
    add_son(item, cml_elem, e, ef, ATOM_EMPTY, nullptr);
    if (e == select) {
      after = true;
      // The item's content holds the selector number, and mask_branch reads it from there.
      if (select->flags & CDF_HASDEF) item->content = (int)select->defval[0];
    }
  }
  cml.cur = item;
  cml.pos = nullptr;
  // Skipped when the elements were masked above: the item's content is still 0 then, and
  // mask_branch would replace the general mask with the one for number 0.
  if (select && !masked) mask_branch();
  cml.cur = item;
  // The position rests on the first element, so the next value goes there.
  cml.pos = item->son;
}

void mask_branch() {
  cml_node* item = cml.cur;
  if (!item || item->type != cml_item || !item->cdf || !item->cdf->link) return;
  // Each bit of an element's branch stands for one selector number. Number 3 gives bit value 8, so
  // a branch of 10 (binary 1010) is allowed for 1 and 3 but masked for 2. Numbers wrap at 32, so
  // 35 acts like 3.
  unsigned bit = 1u << ((unsigned)item->content % 32);
  for (cml_node* s = item->son; s; s = s->next) {
    if (!s->cdf) continue;
    bool allowed = (unsigned)s->cdf->branch & bit;
    if (allowed)
      s->flags &= ~CML_MASKED;
    else
      s->flags |= CML_MASKED;
    logmsg(0, "CMLT-916-D %s(): Elem %[']s mask set to: %s", "mask_branch", s->cdf->keyword,
           allowed ? "allowed" : "forbidden");
  }
}

// Values.
int test_elem(int content, const char* text, int op, int content2, const char* text2, unsigned flags) {
  const char* shown = text ? text : "";
  if (cml.pos && cml.pos->cdf && (cml.pos->cdf->flags & CDF_SECRET)) shown = "****";
  if (op)
    logmsg(0, "CMLT-983-D %s(): Testing value ---- %d(%s) %[]c %d(%s) %[011b]4", "test_elem", content,
           shown, op, content2, text2 ? text2 : "", flags);
  else
    logmsg(0, "CMLT-982-D %s(): Testing value ---- %d(%s) %[011b]4", "test_elem", content, shown, flags);
  cml_node* cur = cml.cur;
  // The description that the value is checked against. It comes from the element at the position,
  // or from the current node when the value goes inside a list or a range. It stays null for a
  // piece of a concatenation.
  const cdf_node* rec = nullptr;
  bool excl = flags & STMT_EXCLUDED;
  switch (cur->type) {
    case cml_item:
      if (!cml.pos) return -1;
      if (op == '+') {
        logmsg(0, "CMLT-583-E Cannot use string concatenation here");
        return -1;
      }
      rec = cml.pos->cdf;
      break;
    case cml_elem:
      if (op == '+') {
        logmsg(0, "CMLT-583-E Cannot use string concatenation here");
        return -1;
      }
      switch (cur->content) {
        case ATOM_LBRACE:
        case ATOM_LT: rec = cur->cdf; break;
        case ATOM_MINUS:
          rec = cur->cdf;
          if (excl) {
            logmsg(0, "CMLT-568-E %s not allowed within %s", "Excluding member ('! ...')", "range bound");
            return -1;
          }
          break;
        case ATOM_PLUS:
          if (excl) {
            logmsg(0, "CMLT-568-E %s not allowed within %s", "Excluding member ('! ...')", "non-list value");
            return -1;
          }
          break;
        default:
          ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "node content", cur->content);
      }
      break;
    case cml_vapp:
      // A hidden application has no parameters bound, so there may be no position and no
      // description to check against. It must be answered before the test of cml.pos in the case
      // below.
      if (hidden_stmt(flags)) return (flags & STMT_EDIT) ? 0 : 1;
      [[fallthrough]];
    case cml_vari:
      if (!cml.pos) return -1;
      if (excl) {
        logmsg(0, "CMLT-568-E %s not allowed within %s", "Excluding member ('! ...')", "non-list value");
        return -1;
      }
      if (op == '-') {
        logmsg(0, "CMLT-568-E %s not allowed within %s", "Member range", "non-list value");
        return -1;
      }
      rec = cml.pos->cdf;
      break;
    default: return -1;
  }
  // The value is built in local nodes that are never linked into the tree, so check_value can
  // judge it in its future place while a refusal leaves nothing to undo. The operands are declared
  // at this level because value.son points to them until the check is done.
  cml_node value{};
  cml_node first{}, second{};
  value.type = cml_elem;
  value.flags = flags;
  value.parent = cur;
  value.cdf = const_cast<cdf_node*>(rec);
  if (op) {
    value.content = opcode(op);
    second = cml_node{.string = cml_ptr<char>(const_cast<char*>(text2)), .next = nullptr, .son = nullptr,
                      .parent = cml_link(&value), .cdf = nullptr, .type = cml_elem,
                      .flags = static_cast<unsigned short>(flags & ~0x1a5u), .depth = 0, .content = content2};
    // The '<' operator has one operand, the second; the others have two, chained first to second.
    if (op != '<') {
      first = cml_node{.string = cml_ptr<char>(const_cast<char*>(text)), .next = cml_link(&second),
                       .son = nullptr, .parent = cml_link(&value), .cdf = nullptr, .type = cml_elem,
                       .flags = static_cast<unsigned short>(flags & ~0x1a5u), .depth = 0, .content = content};
      value.son = &first;
    } else {
      value.son = &second;
    }
  } else {
    value.content = content;
    value.string = const_cast<char*>(text);
  }
  if (check_value(cur, &value, rec, nullptr, 0, nullptr) < 0) return -1;
  return (flags & STMT_EDIT) ? 0 : 1;
}

// Stores a value that test_elem has passed: in a new node when append is set, else in the node at
// the position. Afterwards it climbs back to the container, unless the value opened something that
// more values belong to.
void exec_elem(int append, int content, const char* text, int op, int content2, const char* text2, unsigned flags) {
  flags &= ~STMT_EDIT;
  int code = opcode(op);
  // An operator becomes the node's content and the operands become its sons. The range 5 to 9
  // gives a node with ATOM_MINUS and no text, with sons 5 and 9; a plain 5 keeps its own content
  // and text.
  int ncontent = code ? code : content;
  const char* ntext = code ? nullptr : text;
  int levels = 1;
  cml_node* cur = cml.cur;
  // A hidden application binds no parameters: its values are kept as written, in turn.
  if (!cml.pos && cur->type == cml_vapp) append = 1;
  // A single value for a list element goes into a list of its own.
  if (cml.pos && cml.pos->cdf && (cml.pos->cdf->flags & CDF_LIST) && cur->type == cml_item &&
      ncontent != ATOM_LBRACE) {
    cml_node* list;
    if (append)
      list = add_son(cur, cml_elem, cml.pos->cdf, flags & CML_HIDDEN, ATOM_LBRACE, nullptr);
    else {
      refill(cml.pos, cml_elem, cml.pos->cdf, flags & CML_HIDDEN, ATOM_LBRACE, nullptr);
      list = cml.cur;
    }
    cml.cur = list;
    // From here the value is appended to the list just made. Two levels must then be climbed, from
    // the value to the list and from the list to the item.
    cml.pos = nullptr;
    append = 1;
    levels = 2;
  }
  cml_node* node;
  if (!append && !code) {
    refill(cml.pos, cml_elem, cml.pos->cdf, flags, ncontent, ntext);
    node = cml.cur;
  } else if (append) {
    node = append_cml_node(cml_elem, cml.cur->cdf, flags, ncontent, ntext);
  } else {
    node = cml.pos;
    // With two sons already there, the operands are rewritten in place; adding sons would leave
    // the old operands in front of the new ones.
    if (node->son && node->son->next) {
      node->content = code;
      cml.cur = node;
      if (op != '<') create_cml_node(node->son, cml_elem, node->cdf, 0, content, text);
      cml.cur = node;
      create_cml_node(node->son->next, cml_elem, node->cdf, 0, content2, text2);
      cml.cur = node;
      // Neither 0 nor positive, so the block below adds no operands a second time.
      code = -1;  // operands done
    } else {
      refill(node, cml_elem, node->cdf, flags, ncontent, nullptr);
    }
  }
  if (code > 0) {
    if (op != '<') add_son(node, cml_elem, nullptr, 0, content, text);
    add_son(node, cml_elem, nullptr, 0, content2, text2);
  }
  cml.cur = node;
  cml.pos = nullptr;
  // A list stays current so that its members can follow, and a concatenation likewise for its
  // further pieces. Their levels are climbed later, not here.
  if (ncontent == ATOM_LBRACE) return;
  if (ncontent == ATOM_PLUS) return;
  ascend(levels);
  cml_node* item = cml.cur;
  // After the climb the finished element is at the position. If it is the item's selector, the
  // other elements must be masked anew.
  if (item->type == cml_item && item->cdf && item->cdf->link && cml.pos && item->cdf->link == cml.pos->cdf) {
    // Starts as the selector's default and is handed over by address. Unless check_value returns
    // 0, the item keeps its number and masks. A result of 2, for example, becomes the content and
    // allows elements whose branch has bit value 4.
    uint64_t number = item->cdf->link->defval[0];
    if (check_value(item, cml.pos, cml.pos->cdf, &number, 0, nullptr) == 0) {
      item->content = (int)number;
      mask_branch();
    }
  }
}

int test_list(unsigned flags) {
  (void)flags;
  logmsg(0, "CMLT-985-D %s(): Testing list", "test_list");
  cml_node* cur = cml.cur;
  const cdf_node* rec = nullptr;
  switch (cur->type) {
    case cml_item:
      if (!cml.pos) return -1;
      rec = cml.pos->cdf;
      break;
    case cml_elem:
      // Neither a range bound nor a piece of a concatenation can be a list, whatever the element's
      // type allows.
      if (cur->content == ATOM_MINUS || cur->content == ATOM_PLUS) {
        logmsg(0, "CMLT-568-E %s not allowed within %s", "List",
               cur->content == ATOM_MINUS ? "range bound" : "non-list value");
        return -1;
      }
      rec = cur->cdf;
      break;
    case cml_vapp: return 1;
    case cml_vari: return cml.pos ? 1 : -1;
    default: return -1;
  }
  // A place without a description puts no limit on lists, so a null rec passes.
  if (rec && !(rec->flags & CDF_LIST)) {
    logmsg(0, "CMLT-569-E %s not allowed for type %[']s", "List", rec->tname ? rec->tname : "UNKNOWN");
    return -1;
  }
  return 1;
}

void exec_list(int append, unsigned flags) {
  flags &= ~STMT_EDIT;
  // Without a position there is nothing to rewrite, so the list is appended even if append is 0.
  // There is no ascend in either case: the list stays open for its members.
  if (append || !cml.pos) {
    append_cml_node(cml_elem, cml.cur->cdf, flags, ATOM_LBRACE, nullptr);
  } else {
    refill(cml.pos, cml_elem, cml.pos->cdf, flags, ATOM_LBRACE, nullptr);
  }
}

// For-loops.
int test_for(const char* name, unsigned flags) {
  logmsg(0, "CMLT-986-D %s(): Testing for-loop ---- %s %[08b]4", "test_for", name, flags);
  // The root test comes first and short-circuits, so a loop at the root logs one message and not
  // two.
  if (at_root("for-loop") || parts_fixed_sons(flags)) return -1;
  if (check_name(name, 0, NAME_WORD) != NAME_WORD) return -1;
  // Hidden or not, it stands where the reader reads it: only the uses of names go unchecked.
  if (check_node_validity(cml.cur, cml_following(), nullptr, cml_fors, cml.cur->cdf, flags, NAME_WORD, name, 0) < 0)
    return -1;
  return (flags & STMT_EDIT) ? 0 : 1;
}

void exec_for(int answer, const char* name, unsigned flags) {
  if (answer == -1) flags |= CML_ERRONEOUS;
  flags &= ~STMT_EDIT;
  // The loop's own sons inherit the hidden bit and no other, so an error mark stays on the loop
  // itself.
  unsigned fixed = flags & CML_HIDDEN;
  cml_node* loop;
  cml_node* run;
  bool reopened = answer == 0 && cml.pos && cml.pos->type == cml_fors;
  if (reopened) {
    loop = cml.pos;
    loop->flags |= CML_REUSED;
    // A loop's first three sons have a fixed order: the loop variable, "_run_", "_all_". These
    // steps find them by place and not by name, so the order made in the other branch must be
    // kept.
    run = loop->son->next;
    cml_node* all = run->next;
    cml.cur = loop;
    // Only the old iteration list is replaced; the loop's body stays. close_var later drops this
    // entry, or restores it if the new list is in error.
    push_undelete(all);
    delete_cml_node(all);
  } else {
    loop = insert_cml_node(cml_fors, cml.cur->cdf, flags, NAME_WORD, name);
    add_son(loop, cml_vari, nullptr, fixed | CML_PARAM, NAME_WORD, name);
    run = add_son(loop, cml_vari, nullptr, fixed | CML_PARAM, NAME_WORD, "_run_");
    add_son(run, cml_elem, nullptr, fixed, ATOM_INT, "0");
  }
  cml.cur = loop;
  // With the position on "_run_" the insert below lands right behind it, in the third place. The
  // reused mark is set just when an old list was pushed, so that close_var and the stack agree.
  cml.pos = run;
  cml_node* all = insert_cml_node(cml_vari, nullptr, fixed | (reopened ? (unsigned)CML_REUSED : 0u), NAME_WORD, "_all_");
  cml_node* list = add_son(all, cml_elem, &cml_iteration_list, fixed, ATOM_LBRACE, nullptr);
  cml.cur = all;
  // The position is on the empty list, so exec_list rewrites it instead of appending a second one.
  cml.pos = list;
}

// Switches and cases.
int test_switch(const char* expr, unsigned flags) {
  logmsg(0, "CMLT-986-D %s(): Testing switch ---- %s %[08b]4", "test_switch", expr, flags);
  if (at_root("switch") || parts_fixed_sons(flags)) return -1;
  // Hidden or not, it stands where the reader reads it: only the uses of names go unchecked.
  if (check_node_validity(cml.cur, cml_following(), nullptr, cml_swis, cml.cur->cdf, flags, NAME_VAR, expr, 0) < 0)
    return -1;
  return (flags & STMT_EDIT) ? 0 : 1;
}

void exec_switch(int answer, const char* expr, unsigned flags) {
  if (answer == -1) flags |= CML_ERRONEOUS;
  // An existing switch is entered and keeps its cases; its expression is not rewritten here.
  if (reopen_position(answer)) return;
  insert_cml_node(cml_swis, cml.cur->cdf, flags & ~STMT_EDIT, ATOM_DOLLAR, expr);
}

int test_case(int nameclass, const char* label, unsigned flags) {
  logmsg(0, "CMLT-986-D %s(): Testing case ---- %s %[08b]4", "test_case", label, flags);
  if (parts_fixed_sons(flags)) return -1;
  // Hidden or not, it stands where the reader reads it: only the uses of names go unchecked.
  if (check_node_validity(cml.cur, cml_following(), nullptr, cml_case, cml.cur->cdf, flags, nameclass, label, 0) < 0)
    return -1;
  return (flags & STMT_EDIT) ? 0 : 1;
}

void exec_case(int answer, int nameclass, const char* label, unsigned flags) {
  if (answer == -1) flags |= CML_ERRONEOUS;
  if (reopen_position(answer)) return;
  insert_cml_node(cml_case, cml.cur->cdf, flags & ~STMT_EDIT, nameclass, label);
}

// Variables.
int test_sect_var(const char* name, const char* value, cdf_node* rec, unsigned flags) {
  return test_var_def(name, cml_vars, value, rec, flags);
}

void exec_sect_var(int answer, const char* name, const char* value, cdf_node* rec, unsigned flags) {
  if (answer == -1) flags |= CML_ERRONEOUS;
  if (reopen_position(answer)) return;
  cml_node* def = insert_cml_node(cml_vars, rec, flags & ~STMT_EDIT, NAME_WORD, name);
  // The value is the definition's first son, ahead of any parameter. apply_params counts on this
  // when it starts from the second son.
  add_son(def, cml_elem, nullptr, flags & CML_HIDDEN, ATOM_EMPTY, value);
  cml.cur = def;
  cml.pos = nullptr;
}

int test_data_var(const char* name, unsigned flags) { return test_var_def(name, cml_vari, nullptr, nullptr, flags); }

void exec_data_var(int answer, const char* name, unsigned flags) {
  flags = replace_position(answer, flags);
  cml_node* var = insert_cml_node(cml_vari, nullptr, flags, NAME_WORD, name);
  // An empty value is put in at once and the position set on it, so that exec_elem or exec_list
  // fills it in place.
  cml_node* value = add_son(var, cml_elem, &cml_data_variable, flags & CML_HIDDEN, ATOM_EMPTY, nullptr);
  cml.cur = var;
  cml.pos = value;
}

int test_param(const char* name, unsigned flags) {
  logmsg(0, "CMLT-984-D %s(): Testing parameter declaration ---- %s", "test_param", name);
  int r = test_var_def(name, cml_vari, nullptr, nullptr, flags | STMT_PARAM);
  // A new parameter must stand ahead of the definition's body, so the position moves to the last
  // of the leading sons. With the sons value, parameter A, section X, it moves to A, and the new
  // one goes between A and X. If the first son is not a leading one, the position becomes null, in
  // front of all.
  if (r == 1 && !cml.loading && cml.pos) {
    cml_node* last = nullptr;
    for (cml_node* s = cml.cur->son; s; s = s->next) {
      bool leading = s->type == cml_comm || s->type == cml_elem || (s->type == cml_vari && (s->flags & CML_PARAM)) ||
                     (s->cdf && (s->cdf->flags & CDF_METHOD));
      if (!leading) break;
      last = s;
    }
    cml.pos = last;
  }
  return r;
}

void exec_param(int answer, const char* name, unsigned flags) {
  // The definition is marked too, not just the new variable, so its flags show that it takes
  // parameters.
  cml.cur->flags |= CML_PARAM;
  flags = replace_position(answer, flags);
  insert_cml_node(cml_vari, new_param_cdf(name), flags | CML_PARAM, NAME_WORD, name);
  // A parameter declaration has nothing to fill in, so the definition becomes current again for
  // the next one.
  ascend(1);
}

int test_var_app(const char* name, unsigned flags) {
  if (parts_fixed_sons(flags)) return -1;
  if (!hidden_stmt(flags) && check_sect_var_context(cml.cur, cml_following(), name) == 0) return -1;
  return (flags & STMT_EDIT) ? 0 : 1;
}

void exec_var_app(int answer, const char* name, unsigned flags) {
  flags = replace_position(answer, flags);
  insert_cml_node(cml_vapp, nullptr, flags, ATOM_DOLLAR, name);
  // Hidden applications are left unbound, and exec_elem then appends their values as written.
  if (!(flags & CML_HIDDEN)) update_var_app_params();
}

int update_var_app_params() {
  cml_node* app = cml.cur;
  if (!app || app->type != cml_vapp) return -1;
  cml_node* def = find_var(app, app, app->string, cml_vars, 0, 0);
  if (!def) return -1;
  cml_node* son = app->son;
  for (cml_node* p = def->son; p; p = p->next) {
    if (p->type != cml_vari || !(p->flags & CML_PARAM)) continue;
    // Values and parameters are paired in order. With three parameters and one value, that value
    // takes the first description and two empty sons are added for the rest. Values beyond the
    // last parameter are left as they are.
    if (son) {
      son->cdf = p->cdf;
      son = son->next;
    } else {
      add_son(app, cml_elem, p->cdf, 0, ATOM_EMPTY, nullptr);
    }
  }
  cml.cur = app;
  cml.pos = app->son;
  return 0;
}

// Undoes what apply_params bound. It cuts the links alone: the value nodes belong to the
// application and stay there.
void reset_params(cml_node* def) {
  ZEV_CHECK_NULL_IN("reset_params", def);
  logmsg(0, "CMLT-991-T %s(): Reseting params of %[]F", "reset_params", print_cml_node_ref, def);
  for (cml_node* p = def->son; p; p = p->next)
    if (p->type == cml_vari && (p->flags & CML_PARAM)) p->son = nullptr;
}

// Binds the application's values to the definition's visible parameters in order and checks each
// one. Gives -1 on the first failure, with all bindings cleared, else the highest result of
// check_value. On success the bindings stay until reset_params is called on the definition.
int apply_params(cml_node* app, cml_node* def) {
  ZEV_CHECK_NULL_IN("apply_params", app);
  ZEV_CHECK_NULL_IN("apply_params", def);
  ZEV_CHECK_NULL_IN("apply_params", app->string);
  cml_node* p = def->son ? def->son->next : nullptr;
  int bound = 0, rc = 0;
  auto next_param = [](cml_node* n) {
    while (n && !(n->type == cml_vari && (n->flags & CML_PARAM) && !(n->flags & CML_HIDDEN))) n = n->next;
    return n;
  };
  p = next_param(p);
  for (cml_node* s = app->son; s; s = s->next) {
    // More values than parameters: with two parameters, the third value finds none left and the
    // message reports 2.
    if (!p) {
      logmsg(0, "CMLT-591-E Only %d parameter(s) of %[']s expected", bound, def->string);
      reset_params(def);
      return -1;
    }
    logmsg(0, "CMLT-992-T %s(): Applying param #%d (%[]F) of %[']s to %[]F", "apply_params", bound + 1,
           print_cml_node_ref, p, def->string, print_cml_node_ref, s);
    // The parameter borrows the application's node, not a copy, so the value is reachable from
    // both sides.
    p->son = s;
    int r = check_value(app, s, s->cdf, nullptr, 0, nullptr);
    if (r < 0) {
      reset_params(def);
      return -1;
    }
    if (r > rc) rc = r;
    s->cdf = p->cdf;
    ++bound;
    p = next_param(p->next);
  }
  // Values ran out first. This parameter is the first one unbound, so it is the one named.
  if (p) {
    logmsg(0, "CMLT-592-E Parameter %[']s of %[']s not specified", p->cdf ? p->cdf->keyword : p->string, def->string);
    reset_params(def);
    return -1;
  }
  return rc;
}

cdf_node* new_param_cdf(const char* name) {
  cdf_node* r = static_cast<cdf_node*>(pool_calloc(current_pool, sizeof(cdf_node)));
  r->type = cdf_elem;
  // Both flags are set because the declaration gives no type: the parameter must accept a list as
  // well as a single value.
  r->flags = CDF_LIST | CDF_SET;
  r->keyword = pool_strdup(current_pool, name);
  r->branch = -1;
  return r;
}

// Includes and comments.
void exec_include(int keep, const char* name, unsigned flags) {
  // The old node is removed first so that the new one takes its place. It does not go on the
  // undelete stack.
  if (!keep && cml.pos) unlink_position();
  insert_cml_node(cml_incl, cml.cur->cdf, flags & ~STMT_EDIT, ATOM_STRING, name);
}

std::string comment_line(const char* text) {
  const char* p = text;
  bool second = false;
  if (*p == '#') {
    ++p;
    if (*p == '#') {
      second = true;
      ++p;
    }
  }
  if (*p == ' ') ++p;
  std::string s = "#";
  // A second marker is kept outside a comment group and dropped inside one: "##text" gives "##
  // text" at section level and "# text" in a group, while plain "text" gives "# text" in both.
  if (second && !(cml.cur->type == cml_comm)) s += "#";
  s += " ";
  s += p;
  // The blank the marker gets must not make a line the lexer reads too long to read.
  if (s.size() > CML_COMMENT_MAX && *text == '#') return text;
  return s;
}

void exec_comment(int mode, const char* text) {
  const std::string s = comment_line(text);
  // Mode 1 inserts a comment and mode 0 rewrites the one at the position; any other mode changes
  // nothing.
  if (mode == 1) {
    insert_cml_node(cml_comm, nullptr, 0, ATOM_COMMENT, s.c_str());
    ascend(1);
  } else if (mode == 0 && cml.pos) {
    cml.pos->string = pool_strdup(current_pool, s.c_str());
    cml.modified = cml.unverified = 1;
  }
}

void exec_comment_group(int mode, const char* text) {
  if (mode == 1) {
    // Unlike a single comment, the group stays current, so that its lines can follow.
    insert_cml_node(cml_comm, nullptr, 0, ATOM_LBRACE, text);
  } else if (mode == 0 && cml.pos) {
    cml.pos->string = pool_strdup(current_pool, text);
    descend(cml.pos);
  }
}

void exec_comment_lines(const char* text) {
  descend(cml.pos);
  cml_node* group = cml.cur;
  // The group's former lines are dropped, since the text given replaces all of them.
  group->son = nullptr;
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, '\n');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    // Each line with its marker and blank is one the lexer reads.
    size_t take = n > CML_COMMENT_MAX - 2 ? CML_COMMENT_MAX - 2 : n;
    std::string line(p, take);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    add_son(group, cml_comm, nullptr, 0, ATOM_COMMENT, ("# " + line).c_str());
    p += take;
    // The newline is stepped over only once its whole line is taken; otherwise the next round goes
    // on with the rest. For an empty line this step is the one that moves p, and without it the
    // loop would not end.
    if (take == n && end) ++p;
  }
  cml.cur = group;
  cml.pos = nullptr;
  ascend(1);
}

// The undelete stack.
void push_undelete(cml_node* node) {
  logmsg(0, "CMLT-999-T %s(): Pushing node %[]F to undelete stack", "push_undelete", print_cml_node_ref, node);
  // Plain values are refused: they are replaced along with the statement that holds them.
  if (node->type == cml_none || node->type == cml_elem)
    ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "cloned node type", (int)node->type);
  cml_undelete* u = static_cast<cml_undelete*>(recycle_alloc(&cml_undelete_items, 1));
  u->node = node;
  u->next = cml_undelete_stack;
  cml_undelete_stack = u;
}

cml_node* pop_undelete() {
  cml_undelete* u = cml_undelete_stack;
  if (!u) return nullptr;
  cml_undelete_stack = u->next;
  // The node is read out before the entry is recycled, as the entry may be used again after that.
  cml_node* n = u->node;
  recycle_free(&cml_undelete_items, u);
  return n;
}

// Finds where the top entry can go back, without popping it. The result is the link to write into,
// not a node, so restore_undeleted can splice in front of a sibling or at the end with the same
// two assignments.
cml_link* find_ud_parent() {
  if (!cml_undelete_stack) {
    logmsg(0, "CMLT-723-E Undelete buffer empty");
    return nullptr;
  }
  cml_node* node = cml_undelete_stack->node;
  logmsg(0, "CMLT-912-D %s(): Undeleting node %[]F", "find_ud_parent", print_cml_node_ref, node);
  cml_link* link = nullptr;
  // A node that had a successor goes back in front of it, provided the successor is still in the
  // tree. One that was last goes to the end of its parent, which must itself still be found.
  if (node->next) {
    link = find_node(&cml_tree, node->next);
  } else if (node->parent == &cml_tree) {
    link = find_node(&cml_tree, nullptr);
  } else if (node->parent && find_node(&cml_tree, node->parent)) {
    link = find_node(node->parent, nullptr);
  }
  if (!link) logmsg(0, "CMLT-724-E Undelete context does not exist");
  return link;
}

int restore_undeleted() {
  // The place must be looked up before the pop, because find_ud_parent reads the top of the stack.
  // The entry is gone even if no place was found.
  cml_link* link = find_ud_parent();
  cml_node* node = pop_undelete();
  if (!link || !node) return -1;
  // The node must take over the old link before the link is overwritten, or the rest of the chain
  // would be lost.
  node->next = *link;
  *link = node;
  cml.cur = node->parent;
  cml.pos = node;
  cml.modified = cml.unverified = 1;
  return 0;
}

// Closing statements.
void close_section() {
  leave("close_section");
  cml_node* n = cml.pos;
  bool err = n->flags & CML_ERRONEOUS;
  n->flags &= ~CML_ERRONEOUS;
  // A new section in error is removed, but a re-opened one stays, as it held content before. The
  // error mark is cleared either way, so it does not count at the next close.
  if (err && !(n->flags & CML_REUSED)) unlink_position();
}

void close_for() {
  leave("close_for");
  cml_node* n = cml.pos;
  if ((n->flags & CML_ERRONEOUS) && !(n->flags & CML_REUSED)) unlink_position();
}

namespace {

void close_replacing(const char* fn) {
  leave(fn);
  cml_node* n = cml.pos;
  // Settles the entry that replace_position pushed. On error the new node goes and the old one, if
  // any, comes back; without error the old one is popped and given up. A new node without error
  // needs nothing.
  if (n->flags & CML_ERRONEOUS) {
    unlink_position();
    if (n->flags & CML_REUSED) restore_undeleted();
  } else if (n->flags & CML_REUSED) {
    pop_undelete();
  }
}

}  // namespace

void close_item() { close_replacing("close_item"); }
void close_var_app() { close_replacing("close_var_app"); }

void close_var() {
  leave("close_var");
  cml_node* n = cml.pos;
  bool err = n->flags & CML_ERRONEOUS;
  bool reused = n->flags & CML_REUSED;
  // The "_all_" variable directly under a loop is a fixed son, so it is settled apart from
  // ordinary variables.
  if (n->type == cml_vari && n->string && !strcasecmp(n->string, "_all_") && n->parent &&
      n->parent->type == cml_fors) {
    cml_node* loop = n->parent;
    if (err) {
      // The error is handed up to the loop, so that close_for can remove a loop that was new.
      loop->flags |= CML_ERRONEOUS;
      if (reused) {
        unlink_position();
        restore_undeleted();
      }
    } else if (reused) {
      pop_undelete();
    }
    // The loop must be current again when this returns, because the statements of its body come
    // next.
    descend(loop);
    return;
  }
  if (n->type == cml_vari) {
    if (err) {
      unlink_position();
      if (reused) restore_undeleted();
    } else if (reused) {
      pop_undelete();
    }
  } else if (n->type == cml_vars && err && !reused) {
    unlink_position();
  }
}
