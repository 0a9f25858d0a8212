// Judgements about whole nodes: whether a node is valid for the appliance (its flat
// text read by the reader of its schema record) and whether it matters for a component.
#pragma once

#include "cml/tree.h"

// Plain form (no outputs): 0 valid, 1 invalid; the expansion error of a "system" is
// returned as it is. With out data the reader's data block is handed to the caller's pool.
int verify_cml_node(cml_node* node, void** data, char** text);
// The current node, without outputs.
int verify_cur_node();
// Every top-level system: 0 when all verified, -1 otherwise.
int verify_systems(int checked);
// The same run in steps, one system each, so that a caller can keep other work going
// between them. The tree must not change between begin and end: a caller whose tree
// changed abandons the run.
struct cml_node_item;
struct verify_run {
  cml_node_item* list;
  int shared;
  int top;  // what stands at the top level beside the systems: every system fails with it
  int result;
  bool any;
  cml_node* next;
};
void verify_run_begin(verify_run* run, int checked);
// 1 after verifying the next system, 0 when none is left.
int verify_run_step(verify_run* run);
// What verify_systems returns; prints "Configuration is empty" when no system was met.
int verify_run_end(verify_run* run);
void verify_run_abandon(verify_run* run);
// While a caller reads every system in turn with its data (the generation), the readings
// borrow the shared files' head as a verification run's do; the data keeps the head's
// sections until the end.
void verify_lend_begin(cml_node_item* list);
void verify_lend_end();
int is_relevant_for(cml_node* node, cml_node* component);
int find_node_usage(cml_node* component, cml_node* node);
