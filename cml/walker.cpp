/*
 * Walks a statement tree with an explicit stack of levels instead of recursion, so the walk can
 * pause at each statement it returns. bt_init sets up level 0 and takes the first statement;
 * bt_next then takes the next node of the deepest level, pushes a level through enter for a
 * construct and pops one when a chain runs out. An entered application keeps its definition's
 * parameters bound until its level is left by ascending or by stop. The end and a failure both
 * return null; the failed flag tells them apart.
 */
#include "cml/walker.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "cml/edit.h"
#include "runtime/log.h"
#include "runtime/zevprintf.h"

namespace {

// Clearing def keeps the parameters from being reset a second time for the same entry.
void unbind(bt_level& l) {
  if (l.def) reset_params(l.def);
  l.def = nullptr;
}

// Ends the walk, unbinding every application still entered.
cml_node* stop(bt_state* w, bool failed) {
  // Goes from the deepest level up, the reverse of the order of binding; level 0 is left out
  // because nothing is bound there.
  for (int i = w->level; i > 0; --i) unbind(w->lv[i]);
  w->level = 0;
  w->finished = true;
  w->failed = failed;
  return nullptr;
}

// Enters a level holding the chain from first (or first alone); false at the limit.
bool enter(bt_state* w, cml_node* construct, cml_node* first, bool single, cml_node* def) {
  // Level 9 is the deepest: from there 9 + 1 reaches BT_LEVELS (10) and is refused. The definition
  // is already bound but has no level yet, so stop would miss it and it is reset here.
  if (w->level + 1 >= BT_LEVELS) {
    if (def) reset_params(def);
    if (!w->quiet) logmsg(0, "CMLS-321-E Too deep structure");
    return false;
  }
  bt_level& l = w->lv[++w->level];
  l = bt_level{construct, nullptr, first, def, single};
  logmsg(0, "CMLS-923-T %s(): Descending to level %d (curr: %[]F next: %[]F)", "bt_next", w->level,
         print_cml_node_ref, construct, print_cml_node_ref, first);
  return true;
}

}  // namespace

int bind_var_app(cml_node* app, cml_node** target, cml_node** def, int quiet) {
  *target = *def = nullptr;
  if (!app->string || get_cml_path(target, def, app, nullptr, app->string, 0, quiet) != 0 || !*target) return -1;
  if ((*target)->type == cml_vars) *def = *target;
  if (!*def || (*def)->type != cml_vars) return -1;
  return apply_params(app, *def) < 0 ? -2 : 0;
}

cml_node* bt_init(bt_state* w, cml_node* root, int quiet) {
  ZEV_CHECK_NULL_IN("bt_init", w);
  ZEV_CHECK_NULL_IN("bt_init", root);
  *w = bt_state{};
  w->root = root;
  w->quiet = quiet != 0;
  w->lv[0].next = *body_head(root);
  return bt_next(w);
}

cml_node* bt_next(bt_state* w) {
  ZEV_CHECK_NULL_IN("bt_next", w);
  while (!w->finished) {
    bt_level& l = w->lv[w->level];
    cml_node* n = l.next;
    if (!n) {
      if (w->level == 0) return stop(w, false);
      unbind(l);
      --w->level;
      logmsg(0, "CMLS-922-T %s(): Ascending to level %d, node %[]F", "bt_next", w->level, print_cml_node_ref,
             w->lv[w->level].cur);
      continue;
    }
    logmsg(0, "CMLS-921-T %s(): Moving in level %d from %[]F to %[]F", "bt_next", w->level, print_cml_node_ref,
           l.cur, print_cml_node_ref, n);
    l.cur = n;
    // The continuation is stored before any descent, so ascending resumes behind the construct. A
    // single node ends its level at once, which keeps the siblings of a referenced node out of the
    // walk.
    l.next = l.single ? nullptr : n->next;
    // Hidden nodes and entered constructs count as well, because bt_rewind replays the walk by
    // this number.
    ++w->steps;
    if (n->flags & CML_HIDDEN) continue;
    bool entered = true;
    switch (n->type) {
      case cml_elem:
        if (cml_is_ref(n)) {
          // Each reference followed costs a level, so references that lead back to themselves end
          // at the depth limit.
          cml_node* target = deref_elem(n, nullptr);
          if (!target) return stop(w, true);
          entered = enter(w, n, target, true, nullptr);
        } else if (n->content == ATOM_LBRACE) {
          entered = enter(w, n, n->son, false, nullptr);
        } else {
          return n;
        }
        break;
      case cml_fors:
      case cml_case: entered = enter(w, n, *body_head(n), false, nullptr); break;
      case cml_swis: {
        cml_node* chosen = nullptr;
        int label = get_label(&chosen, nullptr, n);
        if (label < 0 && bt_inside(w, cml_fors)) {
          // A loop's body is walked without its control variable bound: a switch that
          // names it may take any branch, so every branch is walked.
          entered = enter(w, n, n->son, false, nullptr);
          break;
        }
        if (label < 0 || !chosen) return stop(w, true);
        entered = enter(w, n, *body_head(chosen), false, nullptr);
        break;
      }
      case cml_vapp: {
        cml_node* target = nullptr;
        cml_node* def = nullptr;
        if (bind_var_app(n, &target, &def, w->quiet) != 0) return stop(w, true);
        // A path that ends at the definition itself walks the whole body; otherwise just the node
        // it names is walked.
        bool body = target == def;
        entered = enter(w, n, body ? (cml_node*)*body_head(def) : target, !body, def);
        break;
      }
      default: return n;
    }
    if (!entered) return stop(w, true);
  }
  return nullptr;
}

cml_node* bt_rewind(bt_state* w) {
  ZEV_CHECK_NULL_IN("bt_rewind", w);
  // Read first, because bt_init clears the state and starts counting anew.
  long steps = w->steps;
  cml_node* n = bt_init(w, w->root, w->quiet);
  while (n && w->steps < steps) n = bt_next(w);
  return n;
}

bool bt_inside(const bt_state* w, unsigned kind) {
  for (int i = 1; i <= w->level; ++i)
    if (w->lv[i].construct && w->lv[i].construct->type == kind) return true;
  return false;
}

std::string bt_location(const bt_state* w) {
  std::string path;
  for (int i = 0; i <= w->level; ++i) {
    const char* id = get_node_id(w->lv[i].cur);
    // The separator depends on what was entered to reach level i, so it stands before that level's
    // identifier.
    if (i > 0) path += w->lv[i].construct && w->lv[i].construct->type == cml_vapp ? "/" : ".";
    path += id ? id : "?";
  }
  return path;
}

void print_bt_state(const bt_state* w, int tolog) {
  char line[600];
  auto emit = [&] {
    if (tolog)
      logmsg(0, "CMLS-900-D %s", line);
    else
      fputs(line, stdout);
  };
  zevsnprintf(line, sizeof line, "Backtracking structure %p, depth %d, count %d\n", (const void*)w, w->level,
              (int)w->steps);
  emit();
  for (int i = 0; i <= w->level && i < BT_LEVELS; ++i) {
    const bt_level& l = w->lv[i];
    const std::pair<const char*, const cml_node*> nodes[] = {{"C", l.cur}, {"N", l.next}};
    for (const auto& [tag, n] : nodes) {
      zevsnprintf(line, sizeof line, "%d %s %p %[09b]4 %[]F\n", i, tag, (const void*)n, n ? n->flags : 0u,
                  print_cml_node_ref, n);
      emit();
    }
  }
}
