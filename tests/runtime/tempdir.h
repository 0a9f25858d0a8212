// Test helper: a private directory that is removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

struct TempDir {
    std::string path = make_temp_dir("velkor-test");
    TempDir() = default;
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
