// Operations on nodes that exist: clipboard, hiding, deletion and renaming. Each test
// answers 0 (allowed) or -1 with a coded message; its exec works on cml.pos.
#pragma once

#include "cml/tree.h"

int test_cb_copy_op(int count, int cut);
int exec_cb_copy_op(int count, int cut, int append);
int test_cb_paste_op(const char* newname);
int exec_cb_paste_op(const char* newname, cml_node** first);
int test_hide_op();
void exec_hide_op();
int test_unhide_op();
int exec_unhide_op();
int test_delete_op();
void exec_delete_op(int save);
int test_undelete_op();
int exec_undelete_op();
// The top count entries of the undelete stack, all or none; restored gets them in the
// order they came back.
int exec_undelete_run(int count, cml_node** restored);
int test_rename_op(const char* newname);
void exec_rename_op(const char* newname);
