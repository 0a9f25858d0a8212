// The printer: writes nodes of the tree back as CML text to a stream, a file or
// memory; the saver writes the whole tree with its header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cml/tree.h"
#include "runtime/copy_piece.h"

// Print flags.
enum : unsigned {
  PRINT_EXPAND = 0x1,
  PRINT_DEPTH = 0x2,
  PRINT_MARK = 0x4,
  PRINT_NUMBER = 0x8,
  PRINT_IN_VALUE = 0x20,
  PRINT_ONE_LINE = 0x80,
  // Leave out hidden nodes without expanding anything.
  PRINT_VISIBLE = 0x4000,
};

// Save flags.
// A scratch copy (the editor's private ones) is not synced to the disk: it is read back
// at once or thrown away, and the sync was most of its cost.
// SAVE_READ_BACK: the text written is read again before it replaces the file, so that a
// tree the reader would refuse is not written, whatever let it through.
// SAVE_OWNER_ONLY: the file is its owner's alone (0600), also where it replaces one: the
// text holds the configuration's passwords and keys.
// Neither counts among the flags whose absence clears the modified mark.
enum : unsigned { SAVE_KEEP_HEADER = 0x1000, SAVE_SCRATCH = 0x2000, SAVE_READ_BACK = 0x4000, SAVE_OWNER_ONLY = 0x8000 };

enum { OUTPUT_STREAM = 0, OUTPUT_LINES = 1, OUTPUT_TEXT = 2 };

enum { OUTPUT_BUFFER_SIZE = 4100 };

struct cml_output_buffer {
  cml_output_buffer* next;
  cml_output_buffer* prev;
  size_t used;
  char data[OUTPUT_BUFFER_SIZE];
};

struct cml_output {
  int mode;
  FILE* stream;
  char filename[CFG_NAME_SIZE];
  cml_output_buffer* text;  // mode 2: chain of buffers
  cml_output_buffer* tail;  // its last buffer
  cml_output_buffer* line;  // mode 1: the line buffer
  int lines;                // line counter for numbered output, 0 when off
  int failed;               // a write to the stream failed (or, gathering, no memory)
  struct kept_text* gathered;  // a text gathered in one block: what is past the last buffer
  size_t gathered_used;
};

// The printer's start-up: output buffers and the dependency lists of the sections
// below "system".
void init_printer();
void init_cml_show();
int open_output(cml_output* out, const char* filename, FILE* stream);
void close_output(cml_output* out);
// Mode 2: the collected text joined into one string of the pool.
char* buf_list_dup(cml_output* out, pool* p);
// Appends to the output; a piece that fits in the last buffer of a text goes there at
// once, without a call.
void output_text_rest(cml_output* out, const char* text, size_t length);
inline void output_text(cml_output* out, const char* text, size_t length) {
  cml_output_buffer* last = out->tail;  // only a text has one
  if (last && last->used + length <= OUTPUT_BUFFER_SIZE) {
    copy_piece(last->data + last->used, text, length);
    last->used += length;
    return;
  }
  output_text_rest(out, text, length);
}
// Room for length bytes at the end of a text, taken; null where they do not fit in its
// last buffer.
inline char* output_room(cml_output* out, size_t length) {
  cml_output_buffer* last = out->tail;
  if (!last || last->used + length > OUTPUT_BUFFER_SIZE) return nullptr;
  char* at = last->data + last->used;
  last->used += length;
  return at;
}

int print_cfg_fun(cml_output* out, unsigned flags, cml_node* node, int depth, int levels, const char* const* filter);
int print_cfg_chain(cml_output* out, unsigned flags, cml_node* first, int depth, int levels,
                    const char* const* filter);

int save_cml(const char* path, unsigned flags);
// Why this thread's last save with SAVE_READ_BACK wrote nothing: the reader's first error
// on the text; null when that save wrote, or failed for another reason.
struct cml_read_back_error;
const cml_read_back_error* save_read_back_error();
// The errno of this thread's last save that failed at a system call; 0 otherwise.
int save_failed_errno();
void show_cml(FILE* stream, unsigned flags, const char* path, const char* member);
// The node printed at depth 0 into one string of the pool.
char* cml_print_text(pool* p, cml_node* node, unsigned flags, int levels);
char* cml_node_text(pool* p, cml_node* node);
char* cml_subtree_text(pool* p, cml_node* node);
// The node with its subtree as written, hidden nodes left out, indented for its depth.
char* cml_visible_text(pool* p, cml_node* node);
void print_cml_tree(cml_node* node, int tolog);
void show_position();

// The directory against which includes resolve and that the saver writes as "cfgpath".
extern char cml_cfgdir[CFG_NAME_SIZE];
// The printer's recycle lists of output buffers and node list items.
extern recycle_list cml_buffer_items;
extern recycle_list cml_node_items;
