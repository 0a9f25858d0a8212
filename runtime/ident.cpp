#include "runtime/ident.h"

char prog_name[PROG_NAME_SIZE];
int prog_pid;
char version_tag[VERSION_TAG_SIZE];
char cfg_file_name[CFG_FILE_NAME_SIZE];
char **prog_argv;
int proc_kind;
const char *const proc_kind_names[7] = {"REG", "ACR", "APR", "CFG", "ENF", "LSN", "AUX"};
