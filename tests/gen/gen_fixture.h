// Generation through the library with the compiled schema: a configuration written to a
// temporary directory with the shared files it names, loaded, generated there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gen/gen.h"
#include "tests/cfg/verify_fixture.h"
#include "tests/gen/manifest.h"

namespace gen_fixture {

using verify_fixture::Strings;

inline time_t fixed_clock() { return 1700000000; }

#ifdef BUNDLED_SAMPLE_CML
inline std::string sample_text()
{
    std::ifstream in(BUNDLED_SAMPLE_CML);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
#endif

struct Generate : verify_fixture::Verify {
    void SetUp() override
    {
        Verify::SetUp();
        gen_set_clock(fixed_clock);
        gen_set_rcs_id("velkor.cml 1.7 2026/01/02 03:04:05 admin");
    }
    void TearDown() override
    {
        // GEN_KEEP=<dir> keeps the generated trees for a look.
        if (const char *keep = getenv("GEN_KEEP")) {
            std::error_code ignored;
            std::filesystem::remove_all(keep, ignored);
            std::filesystem::copy(dir, keep, std::filesystem::copy_options::recursive, ignored);
        }
        // GEN_MANIFEST=<dir> writes there the manifest of every test's trees, to compare two builds.
        if (const char *manifests = getenv("GEN_MANIFEST")) {
            const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string text;
            for (const std::string &top : system_dirs())
                text += "== " + top + "\n" + tree_manifest(dir + "/" + top, dir);
            std::ofstream(std::string(manifests) + "/" + test->test_suite_name() + "." + test->name()) << text;
        }
        gen_set_clock(nullptr);
        gen_set_rcs_id(nullptr);
        Verify::TearDown();
    }

    // Every "path" value of the text becomes a file (a directory when it names a
    // shared-dir) below the temporary directory.
    void make_shared(const std::string &text)
    {
        size_t at = 0;
        while ((at = text.find("shared-", at)) != std::string::npos) {
            bool is_dir = text.compare(at, 10, "shared-dir") == 0;
            size_t p = text.find("path \"", at);
            size_t close = text.find('}', at);
            at += 7;
            if (p == std::string::npos || p > close)
                continue;
            size_t end = text.find('"', p + 6);
            std::string name = text.substr(p + 6, end - p - 6);
            std::string where = this->dir + "/" + name;
            if (is_dir) {
                std::filesystem::create_directories(where);
                std::ofstream(where + "/inside") << "x\n";
            } else {
                std::ofstream(where) << "# " << name << "\n";
            }
        }
    }

    // The names of the system directories below the temporary directory, sorted.
    std::vector<std::string> system_dirs() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("SYSTEM-", 0) == 0)
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // With GEN_MANIFEST the sources get fixed times, so that kept times show in the manifest.
    void old_source_times() const
    {
        if (!getenv("GEN_MANIFEST"))
            return;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("SYSTEM-", 0) != 0)
                set_old_times(e.path().string());
    }

    int generate(const std::string &text, bool shared = true)
    {
        if (shared)
            make_shared(text);
        old_source_times();
        std::string path = dir + "/test.cml";
        std::ofstream(path) << text;
        EXPECT_EQ(llcfg.load(path.c_str()), 0) << all();
        verify_fixture::messages.clear();
        return generate_systems();
    }

    // The appliance's merge script for the intrusion detection YAML, below the installation
    // root: a stub that records its arguments and passes the generated file through.
    void merge_stub(int rc = 0)
    {
        std::filesystem::create_directories(dir + "/bin");
        std::string script = dir + "/bin/yaml_merge.pl";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/merge-args\"\ncat \"$2\"\nexit "
                              << rc << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::string merge_args() const
    {
        std::ifstream in(dir + "/merge-args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string system_dir(const std::string &name = "gw") const { return dir + "/SYSTEM-" + name; }
    bool exists(const std::string &rel, const std::string &system = "gw") const
    {
        return std::filesystem::exists(system_dir(system) + "/" + rel);
    }
    std::string file(const std::string &rel, const std::string &system = "gw") const
    {
        std::ifstream in(system_dir(system) + "/" + rel);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The file without its comment header (up to the first empty line).
    std::string body(const std::string &rel, const std::string &system = "gw") const
    {
        std::string t = file(rel, system);
        size_t end = t.find("\n\n");
        return end == std::string::npos ? t : t.substr(end + 2);
    }
    static std::vector<std::string> lines(const std::string &t)
    {
        std::vector<std::string> out;
        std::stringstream s(t);
        for (std::string l; std::getline(s, l);)
            out.push_back(l);
        return out;
    }
    static bool has_line(const std::string &t, const std::string &line)
    {
        for (const auto &l : lines(t))
            if (l == line)
                return true;
        return false;
    }
    // GEN_UPDATE_GOLDEN=1 writes the texts instead (to be read before they are committed).
    static void expect_golden(const std::string &actual, const std::string &name)
    {
        if (getenv("GEN_UPDATE_GOLDEN")) {
            std::ofstream(std::string(GEN_GOLDEN_DIR) + "/" + name) << actual;
            return;
        }
        EXPECT_EQ(actual, golden(name)) << name;
    }
    static std::string golden(const std::string &name)
    {
        std::ifstream in(std::string(GEN_GOLDEN_DIR) + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace gen_fixture

namespace gen_fixture {

// A small valid system named gw with the extra lines inside it.
inline std::string system_text(const std::string &extra, const std::string &name = "gw")
{
    return "system " + name +
           " {\n"
           "  hostname gw;\n"
           "  domain example.org;\n"
           "  shared-file services { path \"services\"; }\n"
           "  interface lan { dev em0; ipv4 [192.0.2.1/24]; }\n"
           "  use-services services;\n"
           "  use-resolver r1;\n"
           "  resolver r1 { server ns [192.0.2.53]; }\n"
           "  crontab { }\n" +
           extra + "}\n";
}

} // namespace gen_fixture

#include "cml/verify.h"
#include "gen/frame.h"

namespace gen_fixture {

// A file generator called by itself on a system the verification may refuse: the
// configuration is read, its first system verified for its data, and a context made.
struct Direct : Generate {
    gen_context ctx{};
    char path[gen::PATH_SIZE] = "";

    bool prepare(const std::string &text)
    {
        std::string file = dir + "/test.cml";
        std::ofstream(file) << text;
        if (llcfg.load(file.c_str()) != 0)
            return false;
        cml_node *system = cml_tree.son;
        while (system && (system->type != cml_sect || !system->string))
            system = system->next;
        if (!system)
            return false;
        void *data = nullptr;
        verify_cml_node(system, &data, nullptr);
        if (!data)
            return false;
        verify_fixture::messages.clear();
        ctx.node = system;
        ctx.sys = static_cast<cfg_section *>(data);
        ctx.name = system->string;
        std::string prefix = dir + "/SYSTEM-" + ctx.name + "/";
        zev_strlcpy(path, prefix.c_str(), sizeof path);
        ctx.path = path;
        ctx.path_len = static_cast<int>(prefix.size());
        zev_strlcpy(ctx.root, "/usr/local/velkor/", sizeof ctx.root);
        ctx.root_len = 18;
        gen_set_output_root(dir.c_str());
        std::filesystem::create_directories(prefix + "etc");
        std::filesystem::create_directories(prefix + "usr/local/velkor/etc");
        return true;
    }
};

} // namespace gen_fixture
