// Process identity that the log's prefix and start messages show. The program
// set-up (initarg, setprogname) fills it; the log only reads it.
#pragma once

enum { PROG_NAME_SIZE = 65, VERSION_TAG_SIZE = 51, CFG_FILE_NAME_SIZE = 261 };

extern char prog_name[PROG_NAME_SIZE];      // empty until the set-up ran
extern int prog_pid;
extern char version_tag[VERSION_TAG_SIZE];
extern char cfg_file_name[CFG_FILE_NAME_SIZE];
extern char **prog_argv;                    // as given to the set-up
extern int proc_kind;                       // index into proc_kind_names; 0 "REG"
extern const char *const proc_kind_names[7];
enum { PROC_KIND_AUX = 6 };
