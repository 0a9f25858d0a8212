#include "cml/clipboard.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cml/edit.h"
#include "cml/verify.h"
#include "runtime/log.h"

namespace {

const char* const copy_what[2] = {"copy", "cut"};

int refuse(const char* what) {
  logmsg(0, "CMLT-720-E Cannot %s current node", what);
  return -1;
}

void changed() { cml.modified = cml.unverified = 1; }

int clipboard_count() {
  int n = 0;
  for (cml_node* c = cml.cb.son; c; c = c->next) ++n;
  return n;
}

int rename_class(const cml_node* node, const char* name) {
  return check_name(name, 0, node->type == cml_case ? NAME_QUOTED : NAME_WORD);
}

// Whether every visible use of a name below the node still finds what it names: a
// section variable's application, a switch's control variable, a section named by a
// variable, a value's reference.
bool uses_resolve(cml_node* node) {
  for (cml_node* s = node->son; s; s = s->next) {
    if ((s->flags & CML_HIDDEN) || s->type == cml_comm) continue;
    if (s->type == cml_vapp || s->type == cml_swis || (s->type == cml_sect && s->string && s->string[0] == '$')) {
      if (check_node_validity(node, s->next, s, 0, nullptr, s->flags, 0, nullptr, 1) < 0) return false;
    } else if (s->type == cml_elem && cml_is_ref(s) && s->string) {
      cml_node* target = nullptr;
      if (get_cml_path(&target, nullptr, s, nullptr, s->string, 0, 1) != 0 || !target) return false;
    }
    if (!uses_resolve(s)) return false;
  }
  return true;
}

// A definition hidden while something visible still uses it would leave a text that does
// not read back.
bool hides_a_used_definition(cml_node* def) {
  if (!def->parent) return false;
  def->flags |= CML_HIDDEN;
  const bool resolve = uses_resolve(def->parent);
  def->flags &= ~CML_HIDDEN;
  return !resolve;
}

// Whether every visible node below stands as the reader would read it once shown: what
// was added while hidden had the uses of its names unchecked.
// A hidden node is read too, for where it may stand: hidden_too takes those in.
// A loop's control variable, "_run_" and "_all_" are the reader's own, made by the loop's
// statement: no name rule of a definition applies to them.
bool reads_when_shown(cml_node* node, bool hidden_too = false) {
  cml_node* const body = *body_head(node);
  bool fixed = node->son != body;
  for (cml_node* s = node->son; s; s = s->next) {
    if (s == body) fixed = false;
    if (fixed || (!hidden_too && (s->flags & CML_HIDDEN)) || s->type == cml_elem || s->type == cml_comm ||
        s->type == cml_incl)
      continue;
    if (check_node_validity(node, s->next, s, 0, nullptr, s->flags, 0, nullptr, 1) < 0 ||
        !reads_when_shown(s, hidden_too))
      return false;
  }
  return true;
}

// Whether what the node holds reads where it would stand at link below parent: it was
// checked where it stood before, and a use inside it may find nothing here, or a name of
// it be defined twice.
bool reads_at(cml_node* node, cml_node* parent, cml_link* link, bool hidden) {
  cml_node* const was_parent = node->parent;
  cml_node* const next = node->next;
  cml_node* const follow = *link;
  node->parent = parent;
  node->next = follow;
  *link = node;
  // Hidden, it still stands where the reader reads it; only the uses of names go unchecked.
  const bool reads = hidden ? reads_when_shown(node, true) : reads_when_shown(node) && uses_resolve(node);
  *link = follow;
  node->next = next;
  node->parent = was_parent;
  return reads;
}

// Whether a clipboard node may stand after the position; quiet for the second try.
int paste_valid(cml_node* node, unsigned flags, const char* newname, int quiet) {
  if (check_node_validity(cml.cur, cml_following(), node, 0, nullptr, flags, 0, newname, quiet) < 0) return -1;
  const bool hidden = (flags & CML_HIDDEN) || is_hidden_path(cml.cur);
  if (reads_at(node, cml.cur, cml.pos ? &cml.pos->next : body_head(cml.cur), hidden)) return 0;
  return quiet ? -1 : refuse("paste");
}

}  // namespace

int test_cb_copy_op(int count, int cut) {
  cml_node* n = cml.pos;
  if (!n) return refuse(copy_what[cut ? 1 : 0]);
  for (int i = 0; n && (count < 0 || i < count); ++i, n = n->next)
    if (n->type == cml_none || n->type == cml_elem || (cut && cml_fixed_son(cml.cur, n)))
      return refuse(copy_what[cut ? 1 : 0]);
  return 0;
}

int exec_cb_copy_op(int count, int cut, int append) {
  cml_node* first = cml.pos;
  logmsg(0, "CMLT-921-D %s(): Storing %d nodes into clipboard, 1st: %[]F", "exec_cb_copy_op", count,
         print_cml_node_ref, first);
  // Replaced clipboard nodes stay in the load's pool: a host may still hold them.
  if (!append) cml.cb.son = nullptr;
  cml_link* link = &cml.cb.son;
  while (*link) link = &(*link)->next;
  cml.cb.type = cml_none;
  int stored = 0;
  cml_node* before = nullptr;
  if (cut && first) {
    before = *body_head(cml.cur) == first ? nullptr : cml.cur->son;
    while (before && before->next != first) before = before->next;
  }
  cml_node* n = first;
  for (; n && (count < 0 || stored < count); ++stored) {
    cml_node* copy = clone_cml_node(n, n->depth, 0);
    copy->parent = &cml.cb;
    *link = copy;
    link = &copy->next;
    cml_node* next = n->next;
    if (cut) {
      push_undelete(n);
      delete_cml_node(n);
    }
    n = next;
  }
  if (cut) {
    cml.pos = n ? n : before;
    changed();
  }
  return stored;
}

int test_cb_paste_op(const char* newname) {
  int total = clipboard_count();
  if (!total) {
    logmsg(0, "CMLT-722-E Clipboard not initialized");
    return -1;
  }
  if (newname && total > 1) {
    logmsg(0, "CMLT-774-E Cannot rename multiitem clipboard");
    return -1;
  }
  logmsg(0, "CMLT-922-D %s(): Pasting, 1st node: %[]F, name: %[']s", "test_cb_paste_op", print_cml_node_ref,
         cml.cb.son, newname);
  int i = 1;
  if (!cml.cur->cdf) {
    if (cml.cur->type != cml_comm) return -1;
    for (cml_node* c = cml.cb.son; c; c = c->next, ++i)
      if (c->type != cml_comm || c->content != ATOM_COMMENT) {
        logmsg(0, "CMLT-770-E Current node has different context");
        logmsg(0, "CMLT-773-E Clipboard item #%d invalid", i);
        return -1;
      }
    return 0;
  }
  for (cml_node* c = cml.cb.son; c; c = c->next, ++i) {
    unsigned flags = c->flags | (total > 1 ? CML_HIDDEN : 0u);
    if (paste_valid(c, flags, newname, 0) < 0) {
      logmsg(0, "CMLT-773-E Clipboard item #%d invalid", i);
      return -1;
    }
  }
  return 0;
}

int exec_cb_paste_op(const char* newname, cml_node** first) {
  ZEV_ASSERT(cml.cb.son);
  int total = clipboard_count();
  int pasted = 0, hidden = 0, i = 0;
  if (first) *first = nullptr;
  for (cml_node* c = cml.cb.son; c; c = c->next) {
    ++i;
    unsigned flags = c->flags | (total > 1 ? CML_HIDDEN : 0u);
    if (cml.cur->cdf && paste_valid(c, flags, newname, 0) < 0) {
      logmsg(0, "CMLT-773-W Clipboard item #%d invalid", i);
      continue;
    }
    unsigned extra = 0;
    if (total > 1 && !(c->flags & CML_HIDDEN) && cml.cur->cdf && paste_valid(c, c->flags, nullptr, 1) < 0) {
      extra = CML_HIDDEN;
      ++hidden;
    }
    logmsg(0, "CMLT-922-D %s(): Pasting node: %[]F, name: %[']s", "exec_cb_paste_op", print_cml_node_ref, c,
           newname);
    cml_node* copy = clone_cml_node(c, cml.cur->depth + 1, 0);
    copy->flags |= extra;
    copy->parent = cml.cur;
    cml_link* link = cml.pos ? &cml.pos->next : body_head(cml.cur);
    copy->next = *link;
    *link = copy;
    cml.pos = copy;
    if (newname) exec_rename_op(newname);
    verify_cml_node(copy, nullptr, nullptr);
    changed();
    if (first && !*first) *first = copy;
    ++pasted;
  }
  logmsg(0, "CMLT-973-D %s(): Number of pasted nodes: %d (%d hidden)", "exec_cb_paste_op", pasted, hidden);
  return pasted;
}

int test_hide_op() {
  cml_node* n = cml.pos;
  // A loop's control variable, "_run_" and "_all_" are written as the loop's own words,
  // which have no place for a hidden mark.
  bool ok = n && !(n->flags & CML_HIDDEN) && !(n->parent && cml_fixed_son(n->parent, n));
  if (ok) {
    switch (n->type) {
      case cml_sect:
      case cml_item:
      case cml_fors:
      case cml_swis:
      case cml_case:
      case cml_vapp: break;
      case cml_vars: ok = !hides_a_used_definition(n); break;
      case cml_vari: ok = !(n->flags & CML_PARAM) && !hides_a_used_definition(n); break;
      default: ok = false;
    }
  }
  return ok ? 0 : refuse("hide");
}

void exec_hide_op() {
  ZEV_ASSERT(cml.pos);
  cml.pos->flags |= CML_HIDDEN;
  changed();
}

int test_unhide_op() {
  if (!cml.pos || !(cml.pos->flags & CML_HIDDEN)) return refuse("unhide");
  if (check_node_validity(cml.cur, cml.pos->next, cml.pos, 0, nullptr, cml.pos->flags & ~CML_HIDDEN, 0, nullptr, 0) <
      0)
    return -1;
  cml_node* n = cml.pos;
  n->flags &= ~CML_HIDDEN;
  const bool reads = reads_when_shown(n);
  n->flags |= CML_HIDDEN;
  return reads ? 0 : refuse("unhide");
}

int exec_unhide_op() {
  ZEV_ASSERT(cml.pos);
  cml.pos->flags &= ~CML_HIDDEN;
  int rc = verify_cml_node(cml.pos, nullptr, nullptr);
  changed();
  return rc;
}

// A loop without one of its fixed sons has no list to read back.
int test_delete_op() { return cml.pos && !cml_fixed_son(cml.cur, cml.pos) ? 0 : refuse("delete"); }

void exec_delete_op(int save) {
  ZEV_ASSERT(cml.pos);
  cml_node* n = cml.pos;
  if (save) push_undelete(n);
  cml.pos = delete_cml_node(n);
  changed();
}

int test_undelete_op() {
  cml_link* link = find_ud_parent();
  if (!link) return -1;
  cml_node* n = cml_undelete_stack->node;
  if (!n->parent) return -1;
  if (check_node_validity(n->parent, *link, n, 0, nullptr, n->flags, 0, nullptr, 0) < 0) return -1;
  if (n->flags & CML_HIDDEN) return 0;
  // A definition hidden or added since the removal counts too.
  return reads_at(n, n->parent, link, false) ? 0 : refuse("undelete");
}

int exec_undelete_op() {
  if (restore_undeleted() < 0) return -1;
  int rc = verify_cml_node(cml.pos, nullptr, nullptr);
  changed();
  return rc;
}

int exec_undelete_run(int count, cml_node** restored) {
  cml_node* const cur = cml.cur;
  cml_node* const pos = cml.pos;
  const int modified = cml.modified, unverified = cml.unverified;
  int done = 0;
  for (; done < count && test_undelete_op() == 0; ++done) {
    restored[done] = cml_undelete_stack->node;
    exec_undelete_op();
  }
  if (done == count) return 0;
  // A group comes back whole or not at all: what came back before the refusal goes again,
  // on the stack as it was.
  while (done > 0) {
    cml_node* n = restored[--done];
    push_undelete(n);
    delete_cml_node(n);
  }
  cml.cur = cur;
  cml.pos = pos;
  cml.modified = modified;
  cml.unverified = unverified;
  return -1;
}

int test_rename_op(const char* newname) {
  if (!cml.pos) return refuse("rename");
  return check_node_validity(cml.cur, cml.pos->next, cml.pos, 0, nullptr, cml.pos->flags, 0, newname, 0) < 0 ? -1
                                                                                                             : 0;
}

void exec_rename_op(const char* newname) {
  ZEV_ASSERT(cml.pos);
  cml_node* n = cml.pos;
  int cls = rename_class(n, newname);
  n->content = cls;
  std::string name = newname;
  if (n->type == cml_case && cls == NAME_QUOTED && isdigit(static_cast<unsigned char>(name[0])))
    name = "\"" + name + "\"";
  n->string = pool_strdup(current_pool, name.c_str());
  if (n->type == cml_fors && n->son) n->son->string = pool_strdup(current_pool, name.c_str());
  if (n->type == cml_vari && (n->flags & CML_PARAM)) n->cdf = new_param_cdf(n->string);
  changed();
}
