// The host name and commands run without a shell.
#include "runtime/util.h"

#include <alloca.h>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

extern char **environ;

// ---- host name ----

const char *get_hostname(void)
{
    static char name[257];
    if (name[0])
        return name;
    if (gethostname(name, sizeof name - 1) != 0) {
        name[0] = 0;
        log_errno("VELK-100-E", "gethostname", __FILE_NAME__, __LINE__);
        return "unknown";
    }
    name[sizeof name - 1] = 0;
    return name;
}

// ---- commands ----

namespace {

// Marks of the form's own structure; a substituted text holding one is refused.
const char word_separator = '\x1f';
const char redirection = '\x1e'; // followed by one of the operators below, then the file

// Redirections a command form may write at the start of a word, longest first.
const struct {
    const char *text;
    char op;
} redirections[] = {{"2>&1", 'd'}, {"2>>", 'E'}, {"2>", 'e'}, {">>", 'a'}, {">", 'o'}, {"<", 'i'}};

// Length of the directive at form (which points to its '%').
size_t directive_length(const char *form)
{
    const char *p = form + 1;
    if (*p == '%')
        return 2;
    if (*p == '[') {
        const char *close = strchr(p, ']');
        if (!close)
            return strlen(form);
        return close[1] ? close - form + 2 : close - form + 1;
    }
    while (*p && strchr("-0123456789.*hlLq", *p))
        ++p;
    return *p ? p - form + 1 : p - form;
}

// Rewrites the form so that its words are split at blanks outside quotes and its quotes
// are gone, before anything is substituted. Returns the number of marks, -1 for an
// unbalanced quote.
int mark_words(const char *form, char *out)
{
    size_t w = 0;
    int marks = 0;
    char quote = 0;
    bool word_start = true;
    for (size_t i = 0; form[i];) {
        char c = form[i];
        if (c == '%') {
            size_t n = directive_length(form + i);
            memcpy(out + w, form + i, n);
            w += n;
            i += n;
            word_start = false;
            continue;
        }
        if (!quote && word_start) {
            bool found = false;
            for (const auto &r : redirections) {
                size_t n = strlen(r.text);
                if (strncmp(form + i, r.text, n) == 0) {
                    out[w++] = redirection;
                    out[w++] = r.op;
                    ++marks;
                    i += n;
                    while (r.op != 'd' && (form[i] == ' ' || form[i] == '\t'))
                        ++i; // the file may stand in the next word
                    found = true;
                    break;
                }
            }
            if (found) {
                word_start = false;
                continue;
            }
        }
        ++i;
        word_start = false;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out[w++] = c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ' ' || c == '\t') {
            out[w++] = word_separator;
            ++marks;
            word_start = true;
        } else {
            out[w++] = c;
        }
    }
    out[w] = 0;
    return quote ? -1 : marks;
}

// Adds the file action of one redirection word (its mark and operator stripped).
bool add_redirection(posix_spawn_file_actions_t *actions, char op, const char *file)
{
    if (op == 'd')
        return !*file && posix_spawn_file_actions_adddup2(actions, 1, 2) == 0;
    if (!*file)
        return false;
    int fd = op == 'i' ? 0 : (op == 'e' || op == 'E') ? 2 : 1;
    int flags = op == 'i' ? O_RDONLY : O_WRONLY | O_CREAT | ((op == 'a' || op == 'E') ? O_APPEND : O_TRUNC);
    return posix_spawn_file_actions_addopen(actions, fd, file, flags, 0666) == 0;
}

int command_failed(const char *shown, int rc)
{
    logmsg(0, "LIBU-150-E %s(): Command %[']s failed with rc %d", "call_system", shown, rc);
    return rc;
}

} // namespace

int call_system(const char *form, ...)
{
    ZEV_CHECK_NULL(form);
    enum { COMMAND_SIZE = 4096 };
    char *marked = static_cast<char *>(alloca(2 * strlen(form) + 1));
    int marks = mark_words(form, marked);

    char command[COMMAND_SIZE];
    va_list ap;
    va_start(ap, form);
    int len = zevvprintf(command, COMMAND_SIZE, marked, ap);
    va_end(ap);
    if (len >= COMMAND_SIZE)
        return -1;

    int found = 0;
    char shown[2 * COMMAND_SIZE];
    int o = 0;
    for (int i = 0; i < len; ++i) {
        if (command[i] == word_separator) {
            shown[o++] = ' ';
            ++found;
        } else if (command[i] == redirection) {
            ++found;
            for (const auto &r : redirections)
                if (r.op == command[i + 1])
                    o += sprintf(shown + o, "%s", r.text);
            if (command[i + 1])
                ++i;
        } else {
            shown[o++] = command[i];
        }
    }
    shown[o] = 0;
    logmsg(0, "LIBU-950-T %s(): Running command %[']s", "call_system", shown);
    if (marks < 0 || found != marks)
        return command_failed(shown, -1);

    char *argv[COMMAND_SIZE / 2 + 1];
    int argc = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    bool ok = true;
    for (char *p = command; *p && ok;) {
        char *end = strchr(p, word_separator);
        if (end)
            *end = 0;
        if (*p == redirection)
            ok = add_redirection(&actions, p[1], p + 2);
        else if (*p)
            argv[argc++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    argv[argc] = nullptr;
    int rc;
    pid_t pid;
    if (!ok || argc == 0) {
        rc = -1;
    } else if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        rc = 127; // as a command interpreter answers for a program it cannot run
    } else {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return rc ? command_failed(shown, rc) : 0;
}
