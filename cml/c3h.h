// Completion hooks: the parser reports, while it parses the text typed so far, what
// may follow. The host (the element editors) registers them; a program without
// completion registers none, and every call is then a no-op.
#pragma once

// Candidate flags and kinds of list_add.
enum { C3H_PLAIN = 0, C3H_INCLUDE_PARAM = 2, C3H_SEPARATOR = 4, C3H_WORD = 8, C3H_VARIABLE = 9,
       C3H_ITEM_ELEM = 10, C3H_CARET = 0x10000 };
enum { C3H_TEXT = 0, C3H_SCHEMA = 1, C3H_NODE = 2, C3H_KEYWORD = 3 };

struct c3h_hooks {
  int (*list_begin)(const char* text, int length);
  int (*list_add)(const char* text, int flags, int kind, const void* pointer);
  int (*list_end)(const char* suffix, int flag);
  void (*no_match)(int flag);
  void (*end_expected)(const char* text);
  void (*string_expected)(const char* partial, const char* directory);
  void (*empty_input)(const void* context);
  void (*prompt_changed)(int operation, const char* text);
  // The usage text of a statement, for an interactive shell; the GUI registers none.
  void (*usage)(const char* text);
};

// The hooks must outlive their use; null removes them. A null member is skipped.
void set_c3h_hooks(const c3h_hooks* hooks);
const c3h_hooks* get_c3h_hooks();

int hook_list_begin(const char* t, int n);
int hook_list_add(const char* t, int f, int k, const void* p);
int hook_list_end(const char* s, int f);
void hook_no_match(int f);
void hook_end_expected(const char* t);
void hook_string_expected(const char* p, const char* d);
void hook_empty_input(const void* c);
void hook_prompt_changed(int o, const char* t);
void hook_usage(const char* t);

// The parser's side of completion (internal to the parser).
void c3h_candidates();
// The completion point lies right after "<" in a value.
void c3h_shared_files();
// The completion point lies inside an include statement: 0 its file name, 1 its end.
void c3h_include(int stage);
// Before a statement re-opens the position in a completion parse: the position is
// replaced by a copy, so that the tree keeps the original.
void c3h_copy_position();
// The prompt starts again at "CML"; a statement keyword or member adds a level.
void c3h_prompt_reset();
void c3h_prompt_push(const char* text);
