// Editing operations: every change of the tree is a test (-1 refused, 0 an equal node
// is the position, 1 create) followed by its exec, and a close at the statement's end.
#pragma once

#include "cml/tree.h"

// Statement flags as tests and execs see them.
enum : unsigned {
  STMT_HIDDEN = 0x001,
  STMT_EDIT = 0x004,
  STMT_C3H = 0x008,
  STMT_PARAM = 0x010,
  STMT_NAMED = 0x020,
  STMT_EXCLUDED = 0x080,
  STMT_CONTINUED = 0x100,
};

extern cdf_node cml_iteration_list;
extern cdf_node cml_data_variable;

int test_section(cdf_node* rec, int nameclass, const char* name, unsigned flags);
void exec_section(int answer, cdf_node* rec, int nameclass, const char* name, unsigned flags);
int test_item(cdf_node* rec, unsigned flags);
void exec_item(int answer, cdf_node* rec, unsigned flags);
int test_elem(int content, const char* text, int op, int content2, const char* text2, unsigned flags);
void exec_elem(int append, int content, const char* text, int op, int content2, const char* text2, unsigned flags);
int test_list(unsigned flags);
void exec_list(int append, unsigned flags);
int test_for(const char* name, unsigned flags);
void exec_for(int answer, const char* name, unsigned flags);
int test_switch(const char* expr, unsigned flags);
void exec_switch(int answer, const char* expr, unsigned flags);
int test_case(int nameclass, const char* label, unsigned flags);
void exec_case(int answer, int nameclass, const char* label, unsigned flags);
int test_sect_var(const char* name, const char* value, cdf_node* rec, unsigned flags);
void exec_sect_var(int answer, const char* name, const char* value, cdf_node* rec, unsigned flags);
int test_data_var(const char* name, unsigned flags);
void exec_data_var(int answer, const char* name, unsigned flags);
int test_param(const char* name, unsigned flags);
void exec_param(int answer, const char* name, unsigned flags);
int test_var_app(const char* name, unsigned flags);
void exec_var_app(int answer, const char* name, unsigned flags);
void exec_include(int keep, const char* name, unsigned flags);
// The longest comment line the lexer reads, its "#" included.
constexpr size_t CML_COMMENT_MAX = CFG_TOKEN_SIZE - 1;
// A comment's text as the tree keeps it at the current node: its marker and one blank.
std::string comment_line(const char* text);
void exec_comment(int mode, const char* text);
void exec_comment_group(int mode, const char* text);
void exec_comment_lines(const char* text);

void close_section();
void close_for();
void close_item();
void close_var_app();
void close_var();

// The node that will follow a node inserted at the position.
cml_node* cml_following();

void push_undelete(cml_node* node);
cml_node* pop_undelete();
// The link where the top of the undelete stack goes back; null with CMLT-723/724-E.
cml_link* find_ud_parent();
int restore_undeleted();
void mask_branch();
int update_var_app_params();
int apply_params(cml_node* app, cml_node* def);
void reset_params(cml_node* def);
cdf_node* new_param_cdf(const char* name);
