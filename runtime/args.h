// Process identity: program name, process id, start time, working directory, version tag,
// configuration file name and installation root. Messages: "ARGS".
#pragma once

#include <ctime>
#include <sys/types.h>

enum {
    PROGNAME_SIZE = 65,   // 64 characters and the terminating zero
    WORKDIR_SIZE = 259,
    VERSION_SIZE = 51,    // 50 characters and the terminating zero
    CFGFILE_SIZE = 261,
    ROOT_SIZE = 261,
};

// Kinds of process; this program is always PROC_REG.
enum { PROC_REG, PROC_ACR, PROC_APR, PROC_CFG, PROC_ENF, PROC_LSN, PROC_AUX };

struct proc_identity {
    int argc;
    char **argv;
    char progname[PROGNAME_SIZE]; // empty until initarg
    const char *prog;             // points to progname
    pid_t pid;
    time_t start;
    char workdir[WORKDIR_SIZE];   // ends with "/" unless it is "/" itself
    char version[VERSION_SIZE];
    char version_copy[VERSION_SIZE];
    int version_len;
    char cfgfile[CFGFILE_SIZE];   // empty after set-up
    char root[ROOT_SIZE];         // installation root, set by set_velkor_root
    int kind;
};

extern proc_identity zev_proc;

// The build's version tag.
extern const char *const zev_version_tag;

const char *proc_kind_name(int kind);

int initarg(int argc, char **argv);
void zev_setprogname(const char *name);
int set_velkor_root(void);
