// The configuration hash file: one line of a 32-character hash.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfg/readcfg.h"
#include "tests/runtime/logcapture.h"
#include "tests/runtime/tempdir.h"

namespace {

const std::string kHash = "0123456789abcdef0123456789ABCDEF";

TEST(HashFile, LoadReadsOneWholeLine)
{
    static const struct {
        const char *name;
        std::string contents;
        int result;
        std::string hash;  // in the buffer afterwards
        const char *code;  // of the message, or null
    } rows[] = {
        {"exact", kHash + "\n", 0, kHash, "CFGR-710-D"},
        {"more lines", kHash + "\nsecond\n", 0, kHash, "CFGR-710-D"},
        {"no newline", kHash, 1, kHash, "CFGR-710-E"},
        {"too long", kHash + "X\n", 1, kHash, "CFGR-710-E"},
        {"too short", "abc\n", 1, "abc\n", "CFGR-710-E"},
        {"empty", "", 1, "", nullptr},
    };
    TempDir dir;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        std::string path = dir.file("cfg.hash");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.contents;
        char buf[CFG_HASH_SIZE + 1] = "untouched";
        EXPECT_EQ(load_cfg_hash("ignored", path.c_str(), buf), r.result);
        if (r.code) {
            EXPECT_EQ(buf, r.hash);
            auto said = log.with(r.code);
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("load_cfg_hash(): Read hash '"), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(path), std::string::npos) << said[0];
        } else {
            EXPECT_EQ(log.with("CFGR-710").size(), 0u);
            EXPECT_EQ(log.with("VELK-100-E").size(), 1u);  // the failed read
        }
    }
    char buf[CFG_HASH_SIZE + 1];
    EXPECT_EQ(load_cfg_hash("ignored", dir.file("missing.hash").c_str(), buf), -1);
}

TEST(HashFileDeath, ABufferIsRequired)
{
    EXPECT_DEATH(
        {
            log_to_stderr();
            load_cfg_hash("x", "/dev/null", nullptr);
        },
        "VELK-001-X.*NULL argument 'buf'");
}

// The file of a name lies in the system's run directory: the test lays a directory of its
// own over it in a private mount namespace, so that nothing of the host's is touched.
TEST(HashFile, SaveCreatesOrEmptiesTheFileOfTheName)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char run[PATH_MAX];
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !realpath("/var/run", run) || mount("tmpfs", run, "tmpfs", 0, "mode=0755") != 0)
            _exit(77);
        int failed = 0;
        const std::string path = std::string(run) + "/velkor-cfg.hash";
        char buf[CFG_HASH_SIZE + 1];
        // Made, then emptied when it holds a hash.
        failed |= save_cfg_hash("velkor-cfg") != 0;
        struct stat st {};
        failed |= (stat(path.c_str(), &st) != 0 || st.st_size != 0) << 1;
        std::ofstream(path) << kHash << "\n";
        failed |= (load_cfg_hash("velkor-cfg", nullptr, buf) != 0 || buf != kHash) << 2;
        failed |= save_cfg_hash("velkor-cfg") != 0 ? 8 : 0;
        failed |= (stat(path.c_str(), &st) != 0 || st.st_size != 0) << 4;
        // A directory that cannot be written.
        if (mount(nullptr, run, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            failed |= save_cfg_hash("velkor-other") != -1 ? 32 : 0;
        else
            failed |= 64;
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
