// A tree written down entry by entry (path, kind, mode, size, a hash of the bytes, link
// target, and the modification time where it is an old one kept by a copy), so that two
// generations can be compared whole. Nothing is followed through a link.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace gen_fixture {

// Times before this are the fixed times a test gave its sources; later ones are "now".
constexpr time_t old_time_limit = 1000000000;

// Sets every entry below top (top too) to the fixed times, links themselves included.
inline void set_old_times(const std::string &top, time_t when = 900000000)
{
    struct timespec t[2] = {{when, 123456789}, {when + 1, 987654321}};
    utimensat(AT_FDCWD, top.c_str(), t, AT_SYMLINK_NOFOLLOW);
    struct stat st;
    if (lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    DIR *d = opendir(top.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    closedir(d);
    for (const auto &n : names)
        set_old_times(top + "/" + n, when);
    // Making the entries changed nothing, but the walk may have: set it last.
    utimensat(AT_FDCWD, top.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

// The bytes of the file, every occurrence of mask in them as "<dir>" (a temporary
// directory's name, whose length must not show either); false when it cannot be read.
inline bool masked_bytes(const std::string &path, const std::string &mask, std::string &bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    close(fd);
    if (!mask.empty())
        for (size_t at = 0; (at = bytes.find(mask, at)) != std::string::npos;)
            bytes.replace(at, mask.size(), "<dir>");
    return true;
}

inline uint64_t content_hash(const std::string &bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

inline void manifest_of(const std::string &top, const std::string &rel, const std::string &mask, std::string &out,
                        bool detailed = false)
{
    std::string path = rel.empty() ? top : top + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        out += rel + " missing\n";
        return;
    }
    char line[600];
    const char kind = S_ISDIR(st.st_mode)    ? 'd'
                      : S_ISREG(st.st_mode)  ? 'f'
                      : S_ISLNK(st.st_mode)  ? 'l'
                      : S_ISFIFO(st.st_mode) ? 'p'
                                             : '?';
    std::string target;
    if (kind == 'l') {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        target.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
        if (!mask.empty() && target.compare(0, mask.size(), mask) == 0)
            target.replace(0, mask.size(), "<dir>");
    }
    std::string when = "-";
    if (st.st_mtime < old_time_limit)
        when = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    long long size = kind == 'd' ? 0LL : static_cast<long long>(st.st_size);
    uint64_t hash = 0;
    if (std::string bytes; kind == 'f' && masked_bytes(path, mask, bytes)) {
        size = static_cast<long long>(bytes.size());
        hash = content_hash(bytes);
    }
    snprintf(line, sizeof line, "%s %c %04o %lld %016" PRIx64 " %s %s\n", rel.empty() ? "." : rel.c_str(), kind,
             static_cast<unsigned>(st.st_mode & 07777), size, hash, target.empty() ? "-" : target.c_str(),
             when.c_str());
    out += line;
    if (detailed) {
        // Owners, link counts and access times, for trees made side by side.
        std::string atime = "-";
        if (st.st_atime < old_time_limit)
            atime = std::to_string(st.st_atim.tv_sec) + "." + std::to_string(st.st_atim.tv_nsec);
        snprintf(line, sizeof line, "  owner %u:%u links %lu atime %s\n", static_cast<unsigned>(st.st_uid),
                 static_cast<unsigned>(st.st_gid), kind == 'd' ? 0UL : static_cast<unsigned long>(st.st_nlink),
                 atime.c_str());
        out += line;
    }
    if (kind != 'd')
        return;
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const auto &n : names)
        manifest_of(top, rel.empty() ? n : rel + "/" + n, mask, out, detailed);
}

// The manifest of the tree at top, paths relative to it.
inline std::string tree_manifest(const std::string &top, const std::string &mask = "", bool detailed = false)
{
    std::string out;
    manifest_of(top, "", mask, out, detailed);
    return out;
}

} // namespace gen_fixture
