// The backtracking walker: visits the statements below a node in text order, entering
// the constructs that expansion flattens (loops, switches, cases, lists, references and
// variable applications) instead of returning them.
#pragma once

#include <string>

#include "cml/tree.h"

enum { BT_LEVELS = 10 };

struct bt_level {
  cml_node* construct;  // what was entered at this level; null at level 0
  cml_node* cur;        // the node taken last
  cml_node* next;       // the node to take next
  cml_node* def;        // for an entered variable application: its bound definition
  bool single;          // the level holds one node, not a chain
};

struct bt_state {
  cml_node* root;
  int level;
  long steps;
  bool quiet;     // no message at the depth limit; quiet path lookups
  bool finished;  // the end was reached or the walk failed
  bool failed;
  bt_level lv[BT_LEVELS];
};

cml_node* bt_init(bt_state* w, cml_node* root, int quiet);
cml_node* bt_next(bt_state* w);
// Walks again from the start up to the step count reached, rebinding what the walk had
// bound (an expansion in between may have unbound it).
cml_node* bt_rewind(bt_state* w);
// Whether a level above the current node holds a construct of the kind.
bool bt_inside(const bt_state* w, unsigned kind);
// Debugging dump of the walker's levels, to the log or to standard output.
void print_bt_state(const bt_state* w, int tolog);
// Path of the walker's levels: node identifiers joined by ".", a "/" after a variable
// application.
std::string bt_location(const bt_state* w);

// Resolves a variable application and binds its parameters. 0 with target (the node its
// path names, or the definition) and definition set; -1 unresolved; -2 bad parameters.
int bind_var_app(cml_node* app, cml_node** target, cml_node** def, int quiet);
