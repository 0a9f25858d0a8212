// Directories, copies and the write protection of a system's tree, made by the library: a
// process per directory and shared file cost more than the rest of a system's generation.
// Below the output root every directory is opened by its name in the one above, without
// following a link, so nothing is written through one.
#include "gen/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gen/frame.h"
#include "runtime/log.h"
#include "runtime/filemode.h"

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

// The directories of the tree being made, by their path below the output root ("" is the
// root itself), and the umask they were begun with (-1 unknown).
struct kept_dirs {
    bool active = false;
    int mask = -1;
    std::unordered_map<std::string, int> fds;
} kept;

void close_kept()
{
    for (const auto &k : kept.fds)
        ::close(k.second);
    kept.fds.clear();
}

// A directory descriptor: a kept one, or one of its own that goes with it.
struct dir_fd {
    int fd = -1;
    bool own = false;
    dir_fd() = default;
    dir_fd(const dir_fd &) = delete;
    dir_fd &operator=(const dir_fd &) = delete;
    dir_fd(dir_fd &&o) noexcept : fd(o.fd), own(o.own) { o.fd = -1; }
    ~dir_fd()
    {
        if (own)
            close_keep(fd);
    }
    // Steps to next, which is kept under key when the tree's directories are.
    void step(int next, const std::string &key)
    {
        if (own)
            close_keep(fd);
        fd = next;
        own = !kept.active;
        if (next >= 0 && kept.active) {
            auto [it, fresh] = kept.fds.emplace(key, next);
            if (!fresh) {
                ::close(next);
                fd = it->second;
            }
        }
    }
};

// The directory of the first n components below the output root as an O_PATH descriptor,
// the missing ones made when make is set (parents get u+wx, as mkdir -p gives them).
dir_fd open_dirs(const std::vector<std::string> &parts, size_t n, bool make)
{
    dir_fd d;
    std::string key;
    size_t i = 0;
    auto root = kept.active ? kept.fds.find(key) : kept.fds.end();
    if (root != kept.fds.end()) {
        d.fd = root->second;
        // The kept part of the path.
        for (; i < n; ++i) {
            std::string k = i ? key + "/" + parts[i] : parts[i];
            auto it = kept.fds.find(k);
            if (it == kept.fds.end())
                break;
            key = std::move(k);
            d.fd = it->second;
        }
    } else {
        d.step(::open(gen_output_root(), O_PATH | O_DIRECTORY | O_CLOEXEC), key);
    }
    for (; d.fd >= 0 && i < n; ++i) {
        const char *name = parts[i].c_str();
        bool made = false;
        if (make) {
            if (mkdirat(d.fd, name, 0777) == 0)
                made = true;
            else if (errno != EEXIST) {
                d.step(-1, key);
                return d;
            }
        }
        int next = openat(d.fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (next >= 0 && made && i + 1 < n && fstat(next, &st) == 0 && (st.st_mode & 0300) != 0300 &&
            fchmodat(d.fd, name, (st.st_mode | 0300) & 07777, 0) != 0) {
            close_keep(next);
            next = -1;
        }
        key = i ? key + "/" + parts[i] : parts[i];
        d.step(next, key);
    }
    return d;
}

// The parent directory of path below the output root, and its last component.
dir_fd open_parent(const char *path, std::string &leaf)
{
    std::vector<std::string> parts;
    if (!below_root(path, parts))
        return dir_fd();
    if (parts.empty()) {
        errno = EINVAL;
        return dir_fd();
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

using dir_id = std::pair<dev_t, ino_t>;

// The directory dir and every one above it, up to the file system's root.
std::vector<dir_id> ids_up(int dir)
{
    std::vector<dir_id> ids;
    int fd = openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        struct stat at, up;
        int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fstat(fd, &at) == 0)
            ids.emplace_back(at.st_dev, at.st_ino);
        bool top = parent < 0 || (fstat(parent, &up) == 0 && up.st_dev == at.st_dev && up.st_ino == at.st_ino);
        ::close(fd);
        fd = parent;
        if (top)
            break;
    }
    close_keep(fd);
    return ids;
}

// The directories above the output root, found once while it stays the same directory.
struct above_root {
    std::string root;
    dir_id id{};
    std::vector<dir_id> ids;
} above;

// Whether the directory of the first n components below the output root lies in the
// directory of st (or is it): its copy would hold itself.
bool inside(const std::vector<std::string> &parts, size_t n, int dir, const struct stat &st)
{
    const dir_id source(st.st_dev, st.st_ino);
    auto root = kept.active ? kept.fds.find("") : kept.fds.end();
    struct stat at;
    if (root == kept.fds.end() || fstat(root->second, &at) != 0) {
        std::vector<dir_id> ids = ids_up(dir);
        return std::find(ids.begin(), ids.end(), source) != ids.end();
    }
    // The kept directories down from the root, then the ones above it.
    const dir_id root_id(at.st_dev, at.st_ino);
    std::string key;
    for (size_t i = 0;; ++i) {
        if (dir_id(at.st_dev, at.st_ino) == source)
            return true;
        if (i == n)
            break;
        key = i ? key + "/" + parts[i] : parts[i];
        auto it = kept.fds.find(key);
        if (it == kept.fds.end() || fstat(it->second, &at) != 0) {
            std::vector<dir_id> ids = ids_up(dir);
            return std::find(ids.begin(), ids.end(), source) != ids.end();
        }
    }
    if (above.root != gen_output_root() || above.id != root_id) {
        above.root = gen_output_root();
        above.id = root_id;
        above.ids = ids_up(root->second);
    }
    return std::find(above.ids.begin(), above.ids.end(), source) != above.ids.end();
}

// A walk down the directory name of parent that holds a bounded number of descriptors
// however deep the tree goes: the directories near its top stay open, a deeper one is
// closed on the way down and opened again on the way up as ".." of the one below, which
// must then be the directory the walk came down through. Nothing is entered through a
// link. entry(dir, name, d_type) is called for each entry of a directory (not for the
// top): -1 failed, 0 done with it, 1 go into it. leave(dir, name, ok) is called in the
// directory above once one has been walked, the top too; ok says whether all in it went
// well, and so does its result for that directory.
template <class Entry, class Leave> bool walk_tree(int parent, const char *name, Entry entry, Leave leave)
{
    constexpr size_t kept_levels = 32;
    struct level {
        int fd = -1;
        dir_id id{};
        std::string name;
        std::vector<std::pair<std::string, unsigned char>> entries;
        size_t next = 0;
        bool ok = true;
    };
    // The names first: entries removed while the directory is read could be skipped.
    auto read_entries = [](level &l) {
        int fd = fcntl(l.fd, F_DUPFD_CLOEXEC, 0);
        DIR *d = fd < 0 ? nullptr : fdopendir(fd);
        if (!d) {
            FAILED("fdopendir");
            close_keep(fd);
            l.ok = false;
            return;
        }
        errno = 0;
        while (dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                l.entries.emplace_back(e->d_name, e->d_type);
            errno = 0;
        }
        if (errno != 0) {
            FAILED("readdir");
            l.ok = false;
        }
        closedir(d);
    };
    // The caller's directory is the bottom level, with the top as its one entry.
    std::vector<level> levels(1);
    levels[0].fd = parent;
    levels[0].entries.emplace_back(name, DT_DIR);
    auto give_up = [&levels] {
        for (size_t i = 1; i < levels.size(); ++i)
            close_keep(levels[i].fd);
    };
    while (levels.size() > 1 || levels[0].next < levels[0].entries.size()) {
        level &at = levels.back();
        if (at.next < at.entries.size()) {
            const std::string sub_name = at.entries[at.next].first;
            const unsigned char type = at.entries[at.next].second;
            ++at.next;
            const int r = levels.size() == 1 ? 1 : entry(at.fd, sub_name.c_str(), type);
            if (r < 0)
                at.ok = false;
            if (r <= 0)
                continue;
            level down;
            down.name = sub_name;
            down.fd = openat(at.fd, sub_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (down.fd < 0 || fstat(down.fd, &st) != 0) {
                FAILED("open");
                close_keep(down.fd);
                at.ok = false;
                continue;
            }
            down.id = dir_id(st.st_dev, st.st_ino);
            read_entries(down);
            if (levels.size() > kept_levels) {
                ::close(at.fd);
                at.fd = -1;
            }
            levels.push_back(std::move(down));
            continue;
        }
        level done = std::move(levels.back());
        levels.pop_back();
        level &up = levels.back();
        if (up.fd < 0) {
            int fd = openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0 || dir_id(st.st_dev, st.st_ino) != up.id) {
                // Moved while it was walked: the way up is no longer the way down.
                if (fd >= 0)
                    errno = ESTALE;
                FAILED("open");
                close_keep(fd);
                close_keep(done.fd);
                give_up();
                return false;
            }
            up.fd = fd;
        }
        ::close(done.fd);
        if (!leave(up.fd, done.name.c_str(), done.ok))
            up.ok = false;
    }
    return levels[0].ok;
}

bool protect(int parent, const char *name)
{
    auto entry = [](int dir, const char *e, unsigned char type) {
        // What the directory says an entry is needs no look but for a file; what is neither
        // a directory nor a file is left alone.
        if (type == DT_DIR)
            return 1;
        if (type != DT_REG && type != DT_UNKNOWN)
            return 0;
        // The mode changes through the entry itself, never through a link put in its place
        // meanwhile: a path descriptor holds what was looked at.
        const int fd = openat(dir, e, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            FAILED("stat");
            close_keep(fd);
            return -1;
        }
        int r = S_ISDIR(st.st_mode) ? 1 : 0;
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222)
            && chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), st.st_mode & 07555) != 0) {
            FAILED("chmod");
            r = -1;
        }
        close_keep(fd);
        return r;
    };
    return walk_tree(parent, name, entry, [](int, const char *, bool ok) { return ok; });
}

// The entry name of dir and, for a directory, everything in it; a link goes itself. What
// is missing is no failure, as with rm -f; the rest is still removed after a failure.
bool remove_entry(int dir, const char *name)
{
    auto entry = [](int at, const char *e, unsigned char) {
        struct stat st;
        if (fstatat(at, e, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return 0;
            FAILED("stat");
            return -1;
        }
        if (S_ISDIR(st.st_mode))
            return 1;
        if (unlinkat(at, e, 0) != 0 && errno != ENOENT) {
            FAILED("unlink");
            return -1;
        }
        return 0;
    };
    const int top = entry(dir, name, DT_UNKNOWN);
    if (top <= 0)
        return top == 0;
    return walk_tree(dir, name, entry, [](int at, const char *e, bool ok) {
        if (ok && unlinkat(at, e, AT_REMOVEDIR) != 0 && errno != ENOENT) {
            FAILED("rmdir");
            return false;
        }
        return ok;
    });
}

} // namespace

int gen_remove_tree(const char *path)
{
    std::string leaf;
    bool ok;
    {
        dir_fd parent = open_parent(path, leaf);
        if (parent.fd < 0) {
            FAILED("open");
            return -1;
        }
        ok = remove_entry(parent.fd, leaf.c_str());
    }
    // What was kept may have gone with it.
    close_kept();
    return ok ? 0 : -1;
}

int gen_make_dirs(const char *path)
{
    std::vector<std::string> parts;
    if (!below_root(path, parts))
        return -1;
    return open_dirs(parts, parts.size(), true).fd < 0 ? -1 : 0;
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
    dir_fd target = open_dirs(parts, parts.size(), false);
    if (target.fd < 0) {
        FAILED("open");
        return -1;
    }
    bool ok = true;
    if (S_ISDIR(st.st_mode) && inside(parts, parts.size(), target.fd, st)) {
        errno = ELOOP;
        FAILED("copy");
        ok = false;
    }
    return ok && copy_entry(AT_FDCWD, source, st, target.fd, name.c_str()) ? 0 : -1;
}

int gen_copy_file(const char *source, const char *dest)
{
    std::string leaf;
    dir_fd dir = open_parent(dest, leaf);
    if (dir.fd < 0) {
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
    ok = ok && copy_regular(in, st, dir.fd, leaf.c_str());
    close_keep(in);
    return ok ? 0 : -1;
}

int gen_write_protect(const char *top)
{
    std::string leaf;
    dir_fd parent = open_parent(top, leaf);
    if (parent.fd < 0) {
        FAILED("open");
        return -1;
    }
    return protect(parent.fd, leaf.c_str()) ? 0 : -1;
}

int gen_create_file(const char *path, int mode)
{
    std::string leaf;
    dir_fd dir = open_parent(path, leaf);
    if (dir.fd < 0)
        return -1;
    const mode_t m = static_cast<mode_t>(mode) & 07777;
    int fd = openat(dir.fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m);
    // A new file has the mode it was made with, unless the umask took bits off it.
    bool exact = fd >= 0 && kept.mask >= 0 && !(m & (static_cast<mode_t>(kept.mask) | 07000));
    if (fd < 0 && errno == EEXIST)
        fd = openat(dir.fd, leaf.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !exact && fchmod(fd, m) != 0) {
        FAILED("chmod");
        close_keep(fd);
        return -1;
    }
    return fd;
}

void gen_dirs_begin()
{
    close_kept();
    kept.active = true;
    kept.mask = process_umask();
}

void gen_dirs_end()
{
    close_kept();
    kept.active = false;
    kept.mask = -1;
}
