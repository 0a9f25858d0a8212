// The whole message stream of verification, at levels 9, 7 and 4, against the stream
// recorded from a known-good build: the bundled samples, a generated configuration of many
// systems and faulty configurations. Addresses, the temporary folder (whose path has a fixed
// length) and the characters the lexer traces are masked; all else must be the same byte
// for byte. A long stream is recorded by its length and digest.
// VELKOR_RECORD_STREAMS=1 writes the recordings anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "runtime/hooks.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/tempdir.h"

namespace {

std::string *sink;
void capture(const char *text, unsigned length)
{
    if (sink)
        sink->append(text, length).push_back('\n');
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Streams longer than this are recorded by their digest only.
const size_t whole_up_to = 32 * 1024;

std::string digest(const std::string &stream)
{
    uint64_t h = 14695981039346656037ull; // FNV-1a
    size_t lines = 0;
    for (unsigned char c : stream) {
        h = (h ^ c) * 1099511628211ull;
        lines += c == '\n';
    }
    char out[96];
    snprintf(out, sizeof out, "%zu bytes, %zu lines, digest %016llx\n", stream.size(), lines,
             static_cast<unsigned long long>(h));
    return out;
}

// The sample's system repeated as gw0, gw1, ..., each with its own shared file and proxy
// names, as the benchmarks scale it.
std::string scaled(const std::string &sample, int copies)
{
    size_t at = sample.find("system gw {");
    std::string out = sample.substr(0, at);
    const std::string system = sample.substr(at);
    auto replace = [](std::string &s, const std::string &from, const std::string &to) {
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
    };
    for (int n = 0; n < copies; ++n) {
        std::string id = std::to_string(n), copy = system;
        replace(copy, "system gw {", "system gw" + id + " {");
        replace(copy, "shared-file services { path \"services\"; }",
                "shared-file services" + id + " { path \"services" + id + "\"; }");
        replace(copy, "use-services services;", "use-services services" + id + ";");
        for (const char *proxy : {"imap", "pop", "mx", "voice", "db"})
            replace(copy, std::string("-proxy ") + proxy + " {", std::string("-proxy ") + proxy + id + " {");
        replace(copy, "proxy-ng web {", "proxy-ng web" + id + " {");
        replace(copy, "service { imap, pop, mx, voice, db };",
                "service { imap" + id + ", pop" + id + ", mx" + id + ", voice" + id + ", db" + id + " };");
        out += copy;
    }
    return out;
}

// Faults of several kinds, each in a system of its own between good ones.
std::string faulty(const std::string &sample)
{
    std::string good = scaled(sample, 3);
    auto with = [&](int n, const std::string &from, const std::string &to) {
        std::string key = "system gw" + std::to_string(n) + " {";
        size_t start = good.find(key);
        size_t at = good.find(from, start);
        if (start != std::string::npos && at != std::string::npos)
            good.replace(at, from.size(), to);
    };
    with(0, "use-services services0;", "use-services nosuchfile;");
    with(1, "shared-file services1 { path \"services1\"; }", "shared-file services1 { path \"../outside\"; }");
    with(2, "system gw2 {", "system gw2 {\n  hostname again;\n  ntp { server [10.0.0.1]; server [10.0.0.1]; }\n");
    return good + "system empty {\n}\nsystem half {\n  hostname half;\n  use-resolver none;\n}\n";
}

// Shared files as every system's verification reads them all: a shared directory, a
// system naming another system's file, a name that differs from another only in case, and
// a body holding the keyword that opens a shared file as a value.
std::string shared(const std::string &sample)
{
    std::string text = scaled(sample, 4);
    auto with = [&](int n, const std::string &from, const std::string &to) {
        size_t start = text.find("system gw" + std::to_string(n) + " {");
        size_t at = text.find(from, start);
        if (start != std::string::npos && at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    // Not first in the list: the traced head of each system's text would cut the folder's name.
    with(1, "system gw1 {", "system gw1 {\n  shared-dir certs { path \"certs\"; }\n");
    with(1, "use-services services1;", "use-services services0;");
    with(2, "system gw2 {", "system gw2 {\n  shared-file Services0 { path \"upper0\"; }\n");
    with(3, "hostname gw;", "hostname shared-file;");
    return text;
}

// The same shared file name in every system: each system's text defines it again and
// again, and two of the files collide.
std::string duplicates(const std::string &sample)
{
    std::string text = scaled(sample, 3);
    for (int n = 0; n < 3; ++n) {
        std::string id = std::to_string(n);
        auto replace = [&](const std::string &from, const std::string &to) {
            size_t at = text.find(from);
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        };
        replace("shared-file services" + id + " { path \"services" + id + "\"; }",
                "shared-file services { path \"services" + std::to_string(n == 1 ? 0 : n) + "\"; }");
        replace("use-services services" + id + ";", "use-services services;");
    }
    return text;
}

// More shared files than a chain may hold instances, so that every system reads past the
// limit; the sample's system names the last of them.
std::string beyond_the_limit(const std::string &sample)
{
    std::string text = scaled(sample, 1);
    std::string many = "system many {\n  hostname many;\n";
    for (int n = 0; n < 65535; ++n)
        many += "  shared-file f" + std::to_string(n) + " { path \"f" + std::to_string(n) + "\"; }\n";
    many += "}\n";
    text.insert(text.find("system gw0 {"), many);
    return text;
}

// A private folder whose path has always the same length, so that what follows the length
// (the lexer's trace of each of its characters, the sizes the pool allocates) is the same
// under any TMPDIR up to that length; empty when TMPDIR is longer.
std::string fixed_length_dir()
{
    const size_t length = 160;
    std::string name = temp_root() + "/velkor-stream-";
    if (name.size() + 6 > length)
        return std::string();
    name.append(length - name.size() - 6, 'x');
    name += "XXXXXX";
    return mkdtemp(name.data()) ? name : std::string();
}

struct Stream : ::testing::Test {
    TempDir root{fixed_length_dir()};

    void SetUp() override
    {
        static char arg0[] = "verify-stream";
        static char *argv[] = {arg0, nullptr};
        llcfg.initLibrary(argv);
        static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                          lists_test::re_free, lists_test::services};
        zev_set_host_hooks(&hooks);
        ASSERT_FALSE(root.path.empty()) << "no folder of the fixed length below " << temp_root();
        setenv("VELKOR_ROOT", root.path.c_str(), 1);
        install_schema_tables();
        ASSERT_EQ(llcfg.init(nullptr, nullptr), 0);
        for (int n = 0; n < 60; ++n)
            std::ofstream(root.path + "/services" + std::to_string(n)) << "smtp 25/tcp\n";
    }
    void TearDown() override
    {
        sink = nullptr;
        llcfg.setMessageCallback(nullptr, 0);
        zev_set_host_hooks(nullptr);
    }

    std::string mask(const std::string &stream) const
    {
        std::string out = std::regex_replace(stream, std::regex("0x[0-9a-fA-F]+"), "0x?");
        // The lexer traces every character it reads, those of the folder's random name too.
        out = std::regex_replace(out, std::regex("Next char: '[^'\n]'"), "Next char: '?'");
        for (size_t p = out.find(root.path); p != std::string::npos; p = out.find(root.path, p))
            out.replace(p, root.path.size(), "ROOT");
        // A traced head cut within the folder's name ends in the part of it that fits.
        const std::string cut = "'...";
        for (size_t p = out.find(cut); p != std::string::npos; p = out.find(cut, p + cut.size())) {
            size_t k = std::min(p, root.path.size() - 1);
            while (k > 0 && out.compare(p - k, k, root.path, 0, k) != 0)
                --k;
            if (k > 0) {
                out.replace(p - k, k, "ROOT");
                p = p - k + 4;
            }
        }
        // A name that leads out of the folder, as a faulty configuration's does, begins with
        // the folder above it.
        const std::string above = root.path.substr(0, root.path.rfind('/') + 1);
        for (size_t p = out.find(above); p != std::string::npos; p = out.find(above, p))
            out.replace(p, above.size(), "ABOVE/");
        return out;
    }

    // The verification's messages of the configuration at each level, against the recordings.
    void compare(const std::string &name, const std::string &text, const std::vector<int> &levels = {9, 7, 4})
    {
        std::string path = root.path + "/" + name + ".cml";
        std::ofstream(path) << text;
        bool record = getenv("VELKOR_RECORD_STREAMS") != nullptr;
        for (int level : levels) {
            std::string stream;
            llcfg.setMessageCallback(capture, level);
            int loaded = llcfg.load(path.c_str());
            sink = &stream;
            int rc = llcfg.verifyAll();
            sink = nullptr;
            stream = "load " + std::to_string(loaded) + "\n" + mask(stream) + "result " + std::to_string(rc) + "\n";
            if (const char *dump = getenv("VELKOR_STREAMS_DUMP"))
                std::ofstream(std::string(dump) + "/" + name + "-" + std::to_string(level) + ".txt") << stream;
            if (stream.size() > whole_up_to)
                stream = digest(stream);
            std::string recorded = std::string(VELKOR_STREAMS_DIR) + "/" + name + "-" + std::to_string(level) + ".txt";
            if (record) {
                std::ofstream(recorded, std::ios::binary) << stream;
                continue;
            }
            std::string want = read_file(recorded);
            ASSERT_FALSE(want.empty()) << recorded;
            if (stream == want)
                continue;
            // The first line that differs, with its number.
            std::istringstream a(stream), b(want);
            std::string la, lb;
            int line = 1;
            while (std::getline(a, la) && std::getline(b, lb) && la == lb)
                ++line;
            ADD_FAILURE() << name << " at level " << level << ", line " << line << ":\n  now:      " << la
                          << "\n  recorded: " << lb;
        }
    }
};

const std::string &sample()
{
    static std::string s = read_file(std::string(VELKOR_SOURCE_DIR) + "/resources/samples/velkor-sample.cml");
    return s;
}

TEST_F(Stream, OfTheSamples)
{
    compare("sample", sample());
    compare("complete", read_file(std::string(VELKOR_SOURCE_DIR) + "/resources/sample/velkor.cml"));
}

TEST_F(Stream, OfAGeneratedConfigurationOfManySystems)
{
    ASSERT_NE(sample().find("system gw {"), std::string::npos);
    compare("generated", scaled(sample(), 12));
}

TEST_F(Stream, OfFaultyConfigurations)
{
    compare("faulty", faulty(sample()));
}

TEST_F(Stream, OfSharedFilesAcrossSystems)
{
    compare("shared", shared(sample()));
    compare("duplicates", duplicates(sample()));
}

// Level 4 only: at the finer levels the stream of 65,536 files in each system is too long.
TEST_F(Stream, OfMoreSharedFilesThanAChainHolds)
{
    compare("limit", beyond_the_limit(sample()), {4});
}

} // namespace
