// Expansion of the tree into flat configuration text: no variables, loops, switches,
// includes or hidden nodes; every statement follows a "cml-loc-info" line naming the
// CML path it came from.
#pragma once

#include "cml/printer.h"
#include "cml/walker.h"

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

// The system's "acl" sections read into a zeroed structure of the system record (the
// ACL set); token continues the location path after "_". 0, or the reader's result.
int gen_system_acl(cml_node* system, const char* token, void** set, unsigned flags);
// One proxy component where the walker stands, with the system's ACLs whose service
// lists name it.
int gen_proxy(cml_output* out, cml_node* system, void* set, bt_state* w, unsigned flags);
// One component for the system-file generator; name is written for a repeatable one
// (its own name when null).
int gen_component(cml_output* out, cml_node* system, bt_state* w, const char* name);

// Expanded printing of a node's sons at depth 1: the "resolver" sections and the
// "use-resolver" items; the sons of one keyword; the sons that matter for a component
// (relevant or not known to be irrelevant).
int print_resolver_cfg(cml_output* out, cml_node* node);
int print_named_cfg(cml_output* out, cml_node* node, const char* keyword);
int print_cfg_for(cml_output* out, cml_node* node, cml_node* component);
// The node alone, expanded at depth 0.
int print_node_expanded(cml_output* out, cml_node* node);
// The node expanded at depth with the given print flags (location lines only with
// EXPAND_LOCATIONS); the highest error result, -1 on error.
int print_expanded(cml_output* out, cml_node* node, int depth, unsigned flags);
