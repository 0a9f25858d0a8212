// Test helper: a private directory that is removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/velkor-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};
