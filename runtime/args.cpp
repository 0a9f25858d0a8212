/*
 * Fills the process-wide values that other code reads as globals: arguments, program name, start
 * time, working directory, version tag and, in a separate call, the installation root. initarg
 * takes the program name from argv before it touches the log, so its earliest failures go to
 * stderr and its later ones through the log. It returns -1 at the first failure and leaves the
 * values that come after it unset.
 */
#include "runtime/args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/timeutil.h"
#include "runtime/util.h"

int prog_argc;
const char *prog_name_ptr = prog_name;
time_t prog_start;
char prog_workdir[WORKDIR_SIZE];
char version_tag_copy[VERSION_TAG_SIZE];
int version_tag_len;
char velkor_root[ROOT_SIZE];

const char *const zev_version_tag = "VELKOR-3_12_2-H3";

namespace {

// Before the program name is known nothing can go through the log.
int early_failure(const char *code, const char *text)
{
    char line[200];
    snprintf(line, sizeof line, "%s %s(): %s\nARGS-000-X %s(): Initialisation failed, exiting\n",
             code, "initarg", text, "initarg");
    fputs(line, stderr);
    return -1;
}

} // namespace

int initarg(int argc, char **argv)
{
    prog_pid = getpid();
    prog_argc = argc;
    prog_argv = argv;
    cfg_file_name[0] = 0;
    if (!argv)
        return early_failure("ARGS-002-X", "NULL argument array");
    if (!argv[0])
        return early_failure("ARGS-500-X", "NULL program name");
    // Keeps what follows the last slash: "/opt/bin/tool" gives "tool". The name has to stand
    // before refreshlogs runs, as the log messages start from there.
    const char *slash = strrchr(argv[0], '/');
    zev_strlcpy(prog_name, slash ? slash + 1 : argv[0], sizeof prog_name);
    prog_name_ptr = prog_name;
    refreshlogs();
    prog_start = now();
    if (!getcwd(prog_workdir, sizeof prog_workdir)) {
        log_errno("VELK-100-E", "getcwd", __FILE_NAME__, __LINE__);
        logmsg(0, "ARGS-000-X %s(): Initialisation failed, exiting", "initarg");
        return -1;
    }
    // A path of one character is "/", which already ends in a slash; "/home/u" becomes "/home/u/".
    size_t n = strlen(prog_workdir);
    if (n > 1 && n + 1 < sizeof prog_workdir)
        zev_strlcat(prog_workdir, "/", sizeof prog_workdir);
    zev_strlcpy(version_tag, zev_version_tag, sizeof version_tag);
    zev_strlcpy(version_tag_copy, zev_version_tag, sizeof version_tag_copy);
    version_tag_len = static_cast<int>(strlen(version_tag));
    return 0;
}

void zev_setprogname(const char *name)
{
    if (!name)
        return;
    // prog_name_ptr points into this same buffer, so it needs no update.
    zev_strlcpy(prog_name, name, sizeof prog_name);
    setlogident();
}

int set_velkor_root(void)
{
    // An empty variable counts as unset.
    const char *value = getenv("VELKOR_ROOT");
    if (!value || !*value)
        value = "/usr/local/velkor";
    if (value[0] != '/') {
        logmsg(0, "ARGS-710-C %s(): VELKOR_ROOT (%[']s) is not absolute", "set_velkor_root", value);
        return -1;
    }
    if (!mergename(nullptr, nullptr, nullptr, value))
        return -1;
    // Reached only when both checks passed, so a failed call leaves the former root in place.
    zev_strlcpy(velkor_root, value, sizeof velkor_root);
    logmsg(0, "ARGS-910-D %s(): VELKOR_ROOT set to %[']s", "set_velkor_root", velkor_root);
    return 0;
}
