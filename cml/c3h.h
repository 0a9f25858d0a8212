// Completion hooks: the parser reports, while it parses the text typed so far, what
// may follow. The host (the element editors) provides them; a program without
// completion links without them, so they are weak and called through the wrappers.
#pragma once

// Candidate flags and kinds of c3h_list_add.
enum { C3H_PLAIN = 0, C3H_INCLUDE_PARAM = 2, C3H_SEPARATOR = 4, C3H_WORD = 8, C3H_VARIABLE = 9,
       C3H_ITEM_ELEM = 10, C3H_CARET = 0x10000 };
enum { C3H_TEXT = 0, C3H_SCHEMA = 1, C3H_NODE = 2, C3H_KEYWORD = 3 };

[[gnu::weak]] int c3h_list_begin(const char* text, int length);
[[gnu::weak]] int c3h_list_add(const char* text, int flags, int kind, const void* pointer);
[[gnu::weak]] int c3h_list_end(const char* suffix, int flag);
[[gnu::weak]] void c3h_no_match(int flag);
[[gnu::weak]] void c3h_end_expected(const char* text);
[[gnu::weak]] void c3h_string_expected(const char* partial, const char* directory);
[[gnu::weak]] void c3h_empty_input(const void* context);
[[gnu::weak]] void c3h_prompt_changed(int operation, const char* text);

inline int hook_list_begin(const char* t, int n) { return c3h_list_begin ? c3h_list_begin(t, n) : 0; }
inline int hook_list_add(const char* t, int f, int k, const void* p) { return c3h_list_add ? c3h_list_add(t, f, k, p) : 0; }
inline int hook_list_end(const char* s, int f) { return c3h_list_end ? c3h_list_end(s, f) : 0; }
inline void hook_no_match(int f) { if (c3h_no_match) c3h_no_match(f); }
inline void hook_end_expected(const char* t) { if (c3h_end_expected) c3h_end_expected(t); }
inline void hook_string_expected(const char* p, const char* d) { if (c3h_string_expected) c3h_string_expected(p, d); }
inline void hook_empty_input(const void* c) { if (c3h_empty_input) c3h_empty_input(c); }
inline void hook_prompt_changed(int o, const char* t) { if (c3h_prompt_changed) c3h_prompt_changed(o, t); }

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
