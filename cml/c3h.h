// Completion hooks: the parser reports, while it parses the text typed so far, what
// may follow. The host (the element editors) provides them.
#pragma once

// Candidate flags and kinds of c3h_list_add.
enum { C3H_PLAIN = 0, C3H_INCLUDE_PARAM = 2, C3H_SEPARATOR = 4, C3H_WORD = 8, C3H_VARIABLE = 9,
       C3H_ITEM_ELEM = 10, C3H_CARET = 0x10000 };
enum { C3H_TEXT = 0, C3H_SCHEMA = 1, C3H_NODE = 2, C3H_KEYWORD = 3 };

int c3h_list_begin(const char* text, int length);
int c3h_list_add(const char* text, int flags, int kind, const void* pointer);
int c3h_list_end(const char* suffix, int flag);
void c3h_no_match(int flag);
void c3h_end_expected(const char* text);
void c3h_string_expected(const char* partial, const char* directory);
void c3h_empty_input(const void* context);
void c3h_prompt_changed(int operation, const char* text);
