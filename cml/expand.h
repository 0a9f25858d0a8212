// Expansion of the tree into flat configuration text: no variables, loops, switches,
// includes or hidden nodes; every statement follows a "cml-loc-info" line naming the
// CML path it came from.
#pragma once

#include "cml/printer.h"

// One shared file or directory of the tree.
struct cml_node_item {
  cml_node* node;
  char path[CFG_NAME_SIZE];
  const char* base;  // the file name within path
  cml_node_item* next;
};

// Print flags of the expansion.
enum : unsigned { EXPAND_LOCATIONS = 0x100, EXPAND_WARN_UNRESOLVED = 0x200 };

// The list of one verification run; when set, expansions use it instead of their own.
extern cml_node_item* cml_shared_list;

int build_shared_list(cml_node_item** list, int checked);
void free_shared_list(cml_node_item** list);
// Expands the node into one string of the pool; the highest error result (0 success),
// -1 with no text on error.
int gen_cml_tree(pool* p, char** retp, cml_node* node);
// Writes the contents of the shared file the reference names as a list value.
int expand_file(cml_output* out, cml_node* ref, int depth);
