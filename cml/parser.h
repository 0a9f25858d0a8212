// The CML parser: one state machine over the lexer's atoms that builds the tree
// through the editing operations; loading, includes and completion.
#pragma once

#include "cml/edit.h"

struct cml_pcb_block {
  int state;
  unsigned flags;
  int level;
  int c3h;
  int op;
  cdf_node* cdf;
  char name[66];
};

extern cml_pcb_block cml_pcb;
// The current atom and where its value lies.
extern int cml_atom;
extern void* cml_atomval;

struct cml_keyword {
  const char* word;
  int code;
};

int parse_cfg();
int close_node();
void scratch_node();
const cml_keyword* find_cml_keyword(const char* word, int length);

int load_file(const char* path, const char* revision);
int start_cml_string(const char* text);
int parse_cml_text(const char* text);
int parse_c3h(const char* text);
void save_pcb();
void load_pcb();
void print_cml_usage(int kind);

// Internal to the parser: the include statement and the header items.
int parse_include_statement();
// Whether a statement keyword (codes 0 to 6) may begin a statement at the current node.
bool statement_keyword_allowed(int code);
void interpret_header_item(cml_node* item);
int next_atom();
