// The CML parser: one state machine over the lexer's atoms that builds the tree
// through the editing operations; loading, includes and completion.
#pragma once

#include <string>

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
// What the reader said of a text that does not load: its first error as logged, the line
// it was reading and the node it was reading in ("" at the top).
struct cml_read_back_error {
  std::string message;
  int line = 0;
  std::string node;
};
// Reads the file into a tree of its own, the loaded tree and the reader's state kept as
// they were: 0 when it loads without error, else -1 and the first error. What the read
// says reaches no output. Given as, the text is read as the file of that name would be
// (its directory, its messages), path being opened in its place.
int read_back_cml(const char* path, cml_read_back_error* error, const char* as = nullptr);
// While a read-back runs, the tree in place is the one being read: a host hook that turns
// an event loop must not save it.
bool cml_reading_back();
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
