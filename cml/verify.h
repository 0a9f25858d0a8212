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
int is_relevant_for(cml_node* node, cml_node* component);
int find_node_usage(cml_node* component, cml_node* node);
