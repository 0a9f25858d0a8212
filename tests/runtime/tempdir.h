// Test helper: a private directory that is removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

// Where a test's temporary files go: TMPDIR, as for any program, else /tmp.
inline std::string temp_root()
{
    const char *dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// A new private directory below it whose name begins with prefix; empty when none could be made.
inline std::string make_temp_dir(const std::string &prefix)
{
    std::string name = temp_root() + "/" + prefix + "-XXXXXX";
    return mkdtemp(name.data()) ? name : std::string();
}

// A socket's address holds a path of at most this many bytes.
constexpr size_t socket_path_room = 107;

// A new private directory for sockets whose paths below it take up to room more bytes: below
// TMPDIR while they fit in a socket's address, else below /tmp.
inline std::string make_socket_dir(const std::string &prefix, size_t room)
{
    const std::string name = "/" + prefix + "-XXXXXX";
    std::string dir = temp_root() + name;
    if (dir.size() + room > socket_path_room)
        dir = "/tmp" + name;
    return mkdtemp(dir.data()) ? dir : std::string();
}

struct TempDir {
    std::string path = make_temp_dir("velkor-test");
    TempDir() = default;
    explicit TempDir(std::string made) : path(std::move(made)) {}
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};
