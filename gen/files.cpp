// Directories, copies and the write protection of a system's tree, made by the library: a
// process per directory and shared file cost more than the rest of a system's generation.
// Below the output root every directory is opened by its name in the one above, without
// following a link, so nothing is written through one.
#include "gen/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gen/frame.h"
#include "runtime/log.h"

namespace {

#define FAILED(call) log_errno("VELK-100-E", call, "zmr", __LINE__)

// Keeps errno across the close of an error path.
void close_keep(int fd)
{
    int e = errno;
    if (fd >= 0)
        ::close(fd);
    errno = e;
}

// The components of path below the output root; false when it does not lie below it.
bool below_root(const char *path, std::vector<std::string> &parts)
{
    if (!gen_below_root(nullptr, path)) {
        errno = EACCES;
        return false;
    }
    for (const char *p = path + strlen(gen_output_root()); *p;) {
        while (*p == '/')
            ++p;
        size_t n = strcspn(p, "/");
        if (n)
            parts.emplace_back(p, n);
        p += n;
    }
    return true;
}

// The directory of the first n components below the output root as an O_PATH descriptor,
// the missing ones made when make is set (parents get u+wx, as mkdir -p gives them).
int open_dirs(const std::vector<std::string> &parts, size_t n, bool make)
{
    int fd = ::open(gen_output_root(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < n; ++i) {
        const char *name = parts[i].c_str();
        bool made = false;
        if (make) {
            if (mkdirat(fd, name, 0777) == 0)
                made = true;
            else if (errno != EEXIST) {
                close_keep(fd);
                return -1;
            }
        }
        int next = openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (next >= 0 && made && i + 1 < n && fstat(next, &st) == 0 && (st.st_mode & 0300) != 0300 &&
            fchmodat(fd, name, (st.st_mode | 0300) & 07777, 0) != 0) {
            close_keep(next);
            next = -1;
        }
        close_keep(fd);
        fd = next;
    }
    return fd;
}

// The parent directory of path below the output root, and its last component.
int open_parent(const char *path, std::string &leaf)
{
    std::vector<std::string> parts;
    if (!below_root(path, parts))
        return -1;
    if (parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    leaf = parts.back();
    return open_dirs(parts, parts.size() - 1, false);
}

// An owner that cannot be kept (not privileged) is no failure, but the set-id and sticky
// bits then go, as they would grant the copier's ids.
bool keep_owner(int fd, const char *name, const struct stat &src, const struct stat &dst, mode_t &mode)
{
    if (src.st_uid == dst.st_uid && src.st_gid == dst.st_gid)
        return true;
    int rc =
        name ? fchownat(fd, name, src.st_uid, src.st_gid, AT_SYMLINK_NOFOLLOW) : fchown(fd, src.st_uid, src.st_gid);
    if (rc == 0)
        return true;
    if (errno == EPERM || errno == EINVAL) {
        mode &= ~static_cast<mode_t>(07000);
        return true;
    }
    FAILED("chown");
    return false;
}

bool copy_bytes(int in, int out)
{
    bool plain = false;
    for (;;) {
        ssize_t n;
        if (!plain) {
            n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF || errno == ETXTBSY)) {
                plain = true;
                continue;
            }
        } else {
            char buf[65536];
            n = read(in, buf, sizeof buf);
            for (ssize_t done = 0; n > 0 && done < n;) {
                ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0) {
                    FAILED("write");
                    return false;
                }
                done += w;
            }
        }
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR) {
            FAILED(plain ? "read" : "copy_file_range");
            return false;
        }
    }
}

// The open source file in, described by st, as the file name of dir.
bool copy_regular(int in, const struct stat &st, int dir, const char *name)
{
    mode_t mode = st.st_mode & 07777;
    // Made for its owner only until its owner and mode are those of the source.
    int out = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0700);
    if (out < 0 && errno == EEXIST)
        out = openat(dir, name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
        FAILED("open");
        return false;
    }
    struct stat now;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool ok = copy_bytes(in, out);
    if (ok && fstat(out, &now) != 0) {
        FAILED("fstat");
        ok = false;
    }
    ok = ok && keep_owner(out, nullptr, st, now, mode);
    if (ok && futimens(out, times) != 0) {
        FAILED("futimens");
        ok = false;
    }
    if (ok && fchmod(out, mode) != 0) {
        FAILED("chmod");
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        FAILED("close");
        ok = false;
    }
    return ok;
}

// Owner, times and mode of an entry made by name (a link, a pipe, a device).
bool keep_attributes(int dir, const char *name, const struct stat &st, bool link)
{
    struct stat now;
    mode_t mode = st.st_mode & 07777;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
        FAILED("stat");
        return false;
    }
    if (!keep_owner(dir, name, st, now, mode))
        return false;
    if (utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW) != 0) {
        FAILED("utimensat");
        return false;
    }
    if (!link && fchmodat(dir, name, mode, 0) != 0) {
        FAILED("chmod");
        return false;
    }
    return true;
}

// Makes the entry by make(); an existing one that is no directory is replaced first.
template <class Make> bool make_entry(int dir, const char *name, Make make)
{
    if (make() == 0)
        return true;
    struct stat old;
    if (errno == EEXIST && fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode))
            errno = EISDIR;
        else if (unlinkat(dir, name, 0) == 0 && make() == 0)
            return true;
    }
    return false;
}

bool copy_entry(int sdir, const char *sname, const struct stat &st, int ddir, const char *dname);

bool copy_directory(int sdir, const char *sname, const struct stat &st, int ddir, const char *dname)
{
    int src = openat(sdir, sname, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (src < 0) {
        FAILED("open");
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    bool made = mkdirat(ddir, dname, mode & 0700) == 0;
    struct stat now;
    if (!made && errno != EEXIST) {
        FAILED("mkdir");
        close_keep(src);
        return false;
    }
    int dst = openat(ddir, dname, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dst < 0 || fstat(dst, &now) != 0) {
        FAILED("open");
        close_keep(src);
        close_keep(dst);
        return false;
    }
    // Its entries are made before it gets the source's mode.
    if (made && (now.st_mode & 0700) != 0700 && fchmod(dst, (now.st_mode | 0700) & 07777) != 0)
        FAILED("chmod");
    bool ok = true;
    DIR *d = fdopendir(src);
    if (!d) {
        FAILED("fdopendir");
        close_keep(src);
        ok = false;
    } else {
        errno = 0;
        while (dirent *e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                continue;
            struct stat est;
            if (fstatat(src, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) {
                FAILED("stat");
                ok = false;
            } else if (!copy_entry(src, e->d_name, est, dst, e->d_name)) {
                ok = false;
            }
            errno = 0;
        }
        if (errno != 0) {
            FAILED("readdir");
            ok = false;
        }
        closedir(d);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!keep_owner(dst, nullptr, st, now, mode))
        ok = false;
    else if (futimens(dst, times) != 0 || fchmod(dst, mode) != 0) {
        FAILED("futimens");
        ok = false;
    }
    ::close(dst);
    return ok;
}

bool copy_entry(int sdir, const char *sname, const struct stat &st, int ddir, const char *dname)
{
    switch (st.st_mode & S_IFMT) {
    case S_IFDIR: return copy_directory(sdir, sname, st, ddir, dname);
    case S_IFREG: {
        int in = openat(sdir, sname, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) {
            FAILED("open");
            return false;
        }
        bool ok = copy_regular(in, st, ddir, dname);
        ::close(in);
        return ok;
    }
    case S_IFLNK: {
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        for (;;) {
            ssize_t n = readlinkat(sdir, sname, target.data(), target.size());
            if (n < 0) {
                FAILED("readlink");
                return false;
            }
            if (static_cast<size_t>(n) < target.size()) {
                target[static_cast<size_t>(n)] = 0;
                break;
            }
            target.resize(2 * target.size());
        }
        if (!make_entry(ddir, dname, [&] { return symlinkat(target.data(), ddir, dname); })) {
            FAILED("symlink");
            return false;
        }
        return keep_attributes(ddir, dname, st, true);
    }
    default: {
        mode_t mode = st.st_mode & (S_IFMT | 0700);
        if (!make_entry(ddir, dname, [&] { return mknodat(ddir, dname, mode, st.st_rdev); })) {
            FAILED("mknod");
            return false;
        }
        return keep_attributes(ddir, dname, st, false);
    }
    }
}

// Whether the directory dir lies in the directory of st (or is it): its copy would hold itself.
bool inside(int dir, const struct stat &st)
{
    int fd = openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        struct stat at, up;
        int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        bool same = fstat(fd, &at) == 0 && at.st_dev == st.st_dev && at.st_ino == st.st_ino;
        bool top = parent < 0 || (fstat(parent, &up) == 0 && up.st_dev == at.st_dev && up.st_ino == at.st_ino);
        ::close(fd);
        fd = parent;
        if (same || top) {
            close_keep(fd);
            return same;
        }
    }
    close_keep(fd);
    return false;
}

bool protect(int dir)
{
    DIR *d = fdopendir(dir);
    if (!d) {
        FAILED("fdopendir");
        close_keep(dir);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent *e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        struct stat st;
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            FAILED("stat");
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            int sub = openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                FAILED("open");
                ok = false;
            } else if (!protect(sub)) {
                ok = false;
            }
        } else if (S_ISREG(st.st_mode) && (st.st_mode & 0222) && fchmodat(dir, e->d_name, st.st_mode & 07555, 0) != 0) {
            FAILED("chmod");
            ok = false;
        }
        errno = 0;
    }
    if (errno != 0) {
        FAILED("readdir");
        ok = false;
    }
    closedir(d);
    return ok;
}

// The entry name of dir and, for a directory, everything in it; a link goes itself. What
// is missing is no failure, as with rm -f; the rest is still removed after a failure.
bool remove_entry(int dir, const char *name)
{
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        FAILED("stat");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) {
            FAILED("unlink");
            return false;
        }
        return true;
    }
    int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *d = sub < 0 ? nullptr : fdopendir(sub);
    if (!d) {
        FAILED("open");
        close_keep(sub);
        return false;
    }
    // The names first: entries removed while the directory is read could be skipped.
    std::vector<std::string> names;
    errno = 0;
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.emplace_back(e->d_name);
        errno = 0;
    }
    bool ok = errno == 0;
    if (!ok)
        FAILED("readdir");
    for (const std::string &n : names)
        ok = remove_entry(sub, n.c_str()) && ok;
    closedir(d);
    if (ok && unlinkat(dir, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        FAILED("rmdir");
        ok = false;
    }
    return ok;
}

} // namespace

int gen_remove_tree(const char *path)
{
    std::string leaf;
    int parent = open_parent(path, leaf);
    if (parent < 0) {
        FAILED("open");
        return -1;
    }
    bool ok = remove_entry(parent, leaf.c_str());
    ::close(parent);
    return ok ? 0 : -1;
}

int gen_make_dirs(const char *path)
{
    std::vector<std::string> parts;
    if (!below_root(path, parts))
        return -1;
    int fd = open_dirs(parts, parts.size(), true);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 0;
}

int gen_copy_into(const char *source, const char *dir)
{
    std::vector<std::string> parts;
    struct stat st;
    if (!below_root(dir, parts))
        return -1;
    if (lstat(source, &st) != 0) {
        FAILED("stat");
        return -1;
    }
    // Its last name; "." or ".." would name the target directory or the one above.
    std::string name = source;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name.erase(0, name.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        FAILED("basename");
        return -1;
    }
    int target = open_dirs(parts, parts.size(), false);
    if (target < 0) {
        FAILED("open");
        return -1;
    }
    bool ok = true;
    if (S_ISDIR(st.st_mode) && inside(target, st)) {
        errno = ELOOP;
        FAILED("copy");
        ok = false;
    }
    ok = ok && copy_entry(AT_FDCWD, source, st, target, name.c_str());
    ::close(target);
    return ok ? 0 : -1;
}

int gen_copy_file(const char *source, const char *dest)
{
    std::string leaf;
    int dir = open_parent(dest, leaf);
    if (dir < 0) {
        FAILED("open");
        return -1;
    }
    int in = ::open(source, O_RDONLY | O_CLOEXEC);
    struct stat st;
    bool ok = in >= 0 && fstat(in, &st) == 0;
    if (!ok)
        FAILED("open");
    else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        FAILED("open");
        ok = false;
    }
    ok = ok && copy_regular(in, st, dir, leaf.c_str());
    close_keep(in);
    ::close(dir);
    return ok ? 0 : -1;
}

int gen_write_protect(const char *top)
{
    std::string leaf;
    int parent = open_parent(top, leaf);
    int dir = parent < 0 ? -1 : openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close_keep(parent);
    if (dir < 0) {
        FAILED("open");
        return -1;
    }
    return protect(dir) ? 0 : -1;
}
