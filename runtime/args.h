// Program set-up: the process identity of runtime/ident.h (program name, process id, version
// tag, configuration file name, process kind) and the rest of it: arguments, start time,
// working directory and installation root. Messages: "ARGS".
#pragma once

#include <ctime>

#include "runtime/ident.h"

enum { WORKDIR_SIZE = 259, ROOT_SIZE = 261 };

extern int prog_argc;
extern const char *prog_name_ptr;        // points to prog_name
extern time_t prog_start;
extern char prog_workdir[WORKDIR_SIZE];  // ends with "/" unless it is "/" itself
extern char version_tag_copy[VERSION_TAG_SIZE];
extern int version_tag_len;
extern char velkor_root[ROOT_SIZE];      // set by set_velkor_root

// The build's version tag.
extern const char *const zev_version_tag;

int initarg(int argc, char **argv);
void zev_setprogname(const char *name);
int set_velkor_root(void);
