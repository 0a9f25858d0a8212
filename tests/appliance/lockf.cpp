// lockf [-knsw] [-t seconds] file command [arguments]: the appliance's own tool, as its system
// has it. Takes an exclusive lock on FILE (made where missing, unless -n), waiting for it at most
// SECONDS (-t 0: not at all), runs COMMAND as a child that does not hold the lock, and gives the
// lock up when the child has ended: its exit is lockf's. The lock is the descriptor's, which the
// kernel gives up with the process. FILE is removed at the end unless -k. Exits 75 when the lock
// was not had in time (saying so on standard error, unless -s), 73 when FILE cannot be opened,
// 69 when it is missing under -n, 64 for a wrong call, 70 when the child ended by a signal.
#include <sys/file.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char *lockName = nullptr;
int lockFd = -1;
bool keep = false;
volatile sig_atomic_t timedOut = 0;

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: lockf [-knsw] [-t seconds] file command [arguments]\n");
    std::exit(64);
}

[[noreturn]] void fail(int code, const char *what)
{
    std::fprintf(stderr, "lockf: %s: %s\n", what, std::strerror(errno));
    std::exit(code);
}

// The descriptor that holds the lock, or -1 when another holds it (or the wait was cut).
int acquire(int flags, bool wait)
{
    const int fd = ::open(lockName, flags, 0666);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT))
            fail(69, lockName);
        fail(73, lockName);
    }
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK || error == EINTR)
        return -1;
    errno = error;
    fail(73, lockName);
}

void cleanup()
{
    if (keep)
        ::flock(lockFd, LOCK_UN);
    else
        ::unlink(lockName);
}

void killed(int sig)
{
    cleanup();
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
}

void timeout(int)
{
    timedOut = 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool silent = false;
    int flags = O_CREAT | O_RDONLY;
    long waitSeconds = -1;
    int opt;
    while ((opt = ::getopt(argc, argv, "+sknt:w")) != -1) {
        switch (opt) {
        case 'k': keep = true; break;
        case 'n': flags &= ~O_CREAT; break;
        case 's': silent = true; break;
        case 't': {
            char *end = nullptr;
            errno = 0;
            waitSeconds = std::strtol(optarg, &end, 10);
            if (errno || !end || *end || waitSeconds < 0 || waitSeconds > UINT_MAX) {
                std::fprintf(stderr, "lockf: invalid timeout \"%s\"\n", optarg);
                return 64;
            }
            break;
        }
        case 'w': flags = (flags & ~O_RDONLY) | O_WRONLY; break;
        default: usage();
        }
    }
    if (argc - optind < 2)
        usage();
    lockName = argv[optind++];
    argv += optind;
    if (waitSeconds > 0) {
        struct sigaction act {};
        act.sa_handler = timeout;
        sigemptyset(&act.sa_mask);
        // No restart: the alarm cuts the wait.
        act.sa_flags = 0;
        ::sigaction(SIGALRM, &act, nullptr);
        ::alarm(unsigned(waitSeconds));
    }
    // Without -k a holder removes the file at its end: the wait is for the lock to go, and the
    // lock is then taken on the file that is there, not on the one removed.
    lockFd = acquire(flags, false);
    while (lockFd < 0 && !timedOut && waitSeconds != 0) {
        if (keep) {
            lockFd = acquire(flags, true);
        } else {
            const int fd = ::open(lockName, O_RDONLY);
            if (fd >= 0) {
                ::flock(fd, LOCK_EX);
                ::close(fd);
            }
            if (!timedOut)
                lockFd = acquire(flags, false);
        }
    }
    if (waitSeconds > 0)
        ::alarm(0);
    if (lockFd < 0) {
        if (!silent)
            std::fprintf(stderr, "lockf: %s: already locked\n", lockName);
        return 75;
    }
    std::atexit(cleanup);
    const pid_t child = ::fork();
    if (child < 0)
        fail(71, "cannot fork");
    if (child == 0) {
        ::close(lockFd);
        ::execvp(argv[0], argv);
        std::fprintf(stderr, "lockf: %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(1);
    }
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGTERM, killed);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail(71, "waitpid failed");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 70;
}
