// The whole output tree, byte for byte and mode for mode: directories, the shared files and
// directories copied with their modes, links and times, the write protection.
#include "tests/gen/gen_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gen/files.h"
#include "runtime/util.h"

namespace {

using namespace gen_fixture;

// Keeps the umask of a test fixed, as the modes of new directories follow it.
struct Umask {
    mode_t old = umask(022);
    ~Umask() { umask(old); }
};

// Sources with what a shared directory may hold: sub-directories, odd modes, links, a pipe,
// an empty and a larger file; a shared file that is a link, another read through one.
void odd_sources(const std::string &dir)
{
    const std::string ca = dir + "/ca-certs", www = dir + "/www";
    std::filesystem::create_directories(ca + "/sub");
    std::ofstream(ca + "/sub/deep.pem") << "deep\n";
    std::ofstream(ca + "/run.sh") << "#!/bin/sh\nexit 0\n";
    std::ofstream(ca + "/empty");
    std::ofstream(ca + "/ro") << "read only\n";
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n";
    std::ofstream(www + "/big") << big;
    std::ofstream(www + "/index.html") << "<html></html>\n";
    ASSERT_EQ(symlink("run.sh", (ca + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/target", (ca + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((www + "/pipe").c_str(), 0620), 0);
    std::filesystem::remove(dir + "/crl.pem");
    ASSERT_EQ(symlink("ca.pem", (dir + "/crl.pem").c_str()), 0);
    std::filesystem::remove(dir + "/services.branch");
    ASSERT_EQ(symlink("services", (dir + "/services.branch").c_str()), 0);
    const struct {
        std::string path;
        mode_t mode;
    } modes[] = {{ca + "/sub/deep.pem", 0600},
                 {ca + "/sub", 02750},
                 {ca + "/run.sh", 04755},
                 {ca + "/ro", 0444},
                 {www + "/index.html", 0640},
                 {dir + "/gw.key", 0600},
                 {ca, 0700},
                 {www, 0555}};
    for (const auto &m : modes)
        ASSERT_EQ(chmod(m.path.c_str(), m.mode), 0) << m.path;
}

std::string src_file(const std::string &dir)
{
    std::ofstream(dir + "/source") << "source\n";
    return dir + "/source";
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Generate, TheSamplesWholeTreeStaysAsRecorded)
{
    Umask fixed;
    merge_stub();
    std::string text = sample_text();
    make_shared(text);
    odd_sources(dir);
    for (const auto &e : std::filesystem::directory_iterator(dir))
        set_old_times(e.path().string());
    ASSERT_EQ(generate(text, false), 0) << all();
    std::string manifest;
    for (const std::string &top : system_dirs())
        manifest += "== " + top + "\n" + tree_manifest(dir + "/" + top, dir);
    expect_golden(manifest, "tree.manifest");
    // Writable again, so that the temporary directory can go.
    for (const std::string &d : {dir + "/www", system_dir() + "/usr/local/velkor/etc/shared/www",
                                 system_dir("branch") + "/usr/local/velkor/etc/shared/www"})
        chmod(d.c_str(), 0755);
}

// A source tree with what the copies must keep: modes with set-id bits, a directory its
// owner cannot write, links (dangling too), a pipe, hard links, names a shell would split.
void odd_tree(const std::string &src)
{
    const std::string t = src + "/tree";
    std::filesystem::create_directories(t + "/locked");
    std::filesystem::create_directories(t + "/shared group");
    const struct {
        const char *name;
        mode_t mode;
    } files[] = {{"plain", 0644},     {"secret", 0600},       {"setuid", 04755},
                 {"ro", 0444},        {"empty", 0640},        {"-leading dash", 0644},
                 {"new\nline", 0644}, {"locked/inner", 0600}, {"shared group/f", 0664}};
    for (const auto &f : files) {
        std::ofstream(t + "/" + f.name) << (strcmp(f.name, "empty") ? f.name : "");
        ASSERT_EQ(chmod((t + "/" + f.name).c_str(), f.mode), 0) << f.name;
    }
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = static_cast<char>('a' + i % 26);
    std::ofstream(t + "/big") << big;
    ASSERT_EQ(link((t + "/plain").c_str(), (t + "/hard").c_str()), 0);
    ASSERT_EQ(symlink("plain", (t + "/to plain").c_str()), 0);
    ASSERT_EQ(symlink("../../nowhere", (t + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((t + "/pipe").c_str(), 0640), 0);
    ASSERT_EQ(chmod((t + "/shared group").c_str(), 02775), 0);
    ASSERT_EQ(chmod((t + "/locked").c_str(), 0500), 0);
    if (geteuid() == 0) { // another owner is kept where the copier may set it
        ASSERT_EQ(lchown((t + "/secret").c_str(), 1234, 4321), 0);
    }
    std::ofstream(src + "/file") << "file\n";
    ASSERT_EQ(chmod((src + "/file").c_str(), 0640), 0);
    ASSERT_EQ(symlink("file", (src + "/link").c_str()), 0);
    ASSERT_EQ(symlink("tree", (src + "/dirlink").c_str()), 0);
    set_old_times(src);
}

int run(const std::string &form, const std::string &a, const std::string &b = "")
{
    return b.empty() ? call_system(form.c_str(), a.c_str()) : call_system(form.c_str(), a.c_str(), b.c_str());
}

TEST_F(Generate, CopiesDirectoriesAndTheWriteProtectionAgreeWithThePrograms)
{
    Umask fixed;
    gen_set_output_root(dir.c_str());
    const std::string src = dir + "/src", by_cp = dir + "/cp", by_lib = dir + "/lib";
    odd_tree(src);
    // cp -Rp into a directory: a directory, a file, a link to each, a directory named with a
    // trailing slash.
    const char *const sources[] = {"tree", "file", "link", "dirlink", "tree/"};
    for (int k = 0; k < 5; ++k) {
        const std::string s = src + "/" + sources[k], into = "/into" + std::to_string(k) + "/";
        std::filesystem::create_directories(by_cp + into);
        std::filesystem::create_directories(by_lib + into);
        // Each copy reads the sources, which gives them new access times.
        set_old_times(src);
        EXPECT_EQ(run("cp -Rp -- %s %s", s, by_cp + into), 0) << s;
        set_old_times(src);
        EXPECT_EQ(gen_copy_into(s.c_str(), (by_lib + into).c_str()), 0) << s << all();
    }
    // cp -p to a file name, through a link too; an existing file is rewritten.
    for (const char *s : {"file", "link", "tree/setuid"})
        for (const std::string &top : {by_cp, by_lib}) {
            std::string dest = top + "/as-" + std::filesystem::path(s).filename().string();
            set_old_times(src);
            if (top == by_cp)
                EXPECT_EQ(run("cp -p -- %s %s", src + "/" + s, dest), 0) << s;
            else
                EXPECT_EQ(gen_copy_file((src + "/" + s).c_str(), dest.c_str()), 0) << s << all();
        }
    std::ofstream(by_cp + "/again") << "longer old contents\n";
    std::ofstream(by_lib + "/again") << "longer old contents\n";
    set_old_times(src);
    EXPECT_EQ(run("cp -p -- %s %s", src + "/file", by_cp + "/again"), 0);
    set_old_times(src);
    EXPECT_EQ(gen_copy_file((src + "/file").c_str(), (by_lib + "/again").c_str()), 0) << all();
    EXPECT_EQ(tree_manifest(by_lib, "", true), tree_manifest(by_cp, "", true));

    EXPECT_EQ(run("find %s -type f -exec chmod a-w {} +", by_cp), 0);
    EXPECT_EQ(gen_write_protect(by_lib.c_str()), 0) << all();
    EXPECT_EQ(tree_manifest(by_lib, "", true), tree_manifest(by_cp, "", true));
    for (const std::string &top : {src, by_cp, by_lib})
        for (const auto &e : std::filesystem::recursive_directory_iterator(top))
            if (e.is_directory() && !e.is_symlink())
                chmod(e.path().c_str(), 0755);
}

TEST_F(Generate, ARemovedTreeGoesAsWithRmAndNoLinkIsFollowed)
{
    gen_set_output_root(dir.c_str());
    const std::string src = dir + "/src", by_rm = dir + "/rm", by_lib = dir + "/lib";
    odd_tree(src);
    for (const std::string &top : {by_rm, by_lib}) {
        std::filesystem::create_directories(top);
        ASSERT_EQ(run("cp -Rp -- %s %s", src + "/tree", top + "/"), 0);
        ASSERT_EQ(symlink("tree", (top + "/link").c_str()), 0);
    }
    // A link goes itself; a tree goes whole (where the user may remove what is in it).
    for (const char *name : {"/link", "/tree"}) {
        int rm = run("rm -rf -- %s", by_rm + name);
        EXPECT_EQ(gen_remove_tree((by_lib + name).c_str()) == 0, rm == 0) << name << all();
    }
    EXPECT_EQ(tree_manifest(by_lib, "", true), tree_manifest(by_rm, "", true));
    // What is missing is no failure.
    EXPECT_EQ(gen_remove_tree((by_lib + "/tree").c_str()), 0) << all();
    // Nothing through a link below the root, nothing outside it however it is named.
    const std::string out = dir + "-outside";
    std::filesystem::create_directories(out + "/kept");
    ASSERT_EQ(symlink(out.c_str(), (dir + "/out").c_str()), 0);
    ASSERT_EQ(symlink("src", (dir + "/in").c_str()), 0);
    for (const std::string &p : {dir + "/in/tree", dir + "/out/kept", out + "/kept", src + "/../src/tree"})
        EXPECT_EQ(gen_remove_tree(p.c_str()), -1) << p;
    EXPECT_TRUE(std::filesystem::exists(src + "/tree/plain"));
    EXPECT_EQ(gen_remove_tree((dir + "/out").c_str()), 0) << all();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/out")));
    EXPECT_TRUE(std::filesystem::exists(out + "/kept"));
    std::filesystem::remove_all(out);
    for (const std::string &top : {src, by_rm, by_lib})
        if (std::filesystem::exists(top + "/tree/locked"))
            chmod((top + "/tree/locked").c_str(), 0755);
}

// The soft limit of open descriptors lowered for a test, the hard one kept.
struct DescriptorLimit {
    rlimit old{};
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &old);
        rlimit lower = old;
        lower.rlim_cur = std::min(soft, old.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &old); }
};

// A chain of levels directories "d" below top, made one level at a time (the path is longer
// than a name may be), a writable file at its bottom.
void chain(const std::string &top, int levels)
{
    std::filesystem::create_directories(top);
    int fd = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
        int next = openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0) << i;
        fd = next;
    }
    int file = openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

// The mode of the file at the bottom of the chain below top, -1 when it is not there.
int bottom_mode(const std::string &top, int levels)
{
    int fd = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < levels; ++i) {
        int next = openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    struct stat st;
    const bool found = fd >= 0 && fstatat(fd, "bottom", &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd >= 0)
        close(fd);
    return found ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A tree deeper than the descriptors a process may hold: an earlier one of the system goes
// and the system generates; the write protection and the removal walk one as deep.
TEST_F(Generate, TreesDeeperThanTheFreeDescriptorsAreRemovedAndProtected)
{
    Umask fixed;
    const int levels = 1100;
    DescriptorLimit limit(1024);
    chain(system_dir("gw") + "/stale", levels);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_FALSE(exists("stale"));
    EXPECT_TRUE(exists("etc/rc.conf"));
    gen_set_output_root(dir.c_str());
    const std::string deep = dir + "/deep";
    chain(deep, levels);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(gen_write_protect(deep.c_str()), 0) << all();
    EXPECT_EQ(bottom_mode(deep, levels), 0444);
    EXPECT_EQ(gen_remove_tree(deep.c_str()), 0) << all();
    EXPECT_FALSE(std::filesystem::exists(deep));
}

TEST_F(Generate, DirectoriesGetTheModesOfMkdirAndNoLinkIsFollowed)
{
    gen_set_output_root(dir.c_str());
    const struct {
        mode_t mask;
        const char *tag;
    } masks[] = {{022, "022"}, {077, "077"}, {0277, "0277"}};
    for (const auto &[mask, tag] : masks) {
        mode_t old = umask(mask);
        EXPECT_EQ(run("mkdir -p -- %s", dir + "/p" + tag + "/a/b/c"), 0);
        EXPECT_EQ(gen_make_dirs((dir + "/l" + tag + "/a/b/c").c_str()), 0) << all();
        // Existing parts stay as they are.
        EXPECT_EQ(gen_make_dirs((dir + "/l" + tag + "/a/b/c/").c_str()), 0);
        umask(old);
        EXPECT_EQ(tree_manifest(dir + "/l" + tag, "", true), tree_manifest(dir + "/p" + tag, "", true)) << tag;
        chmod((dir + "/p" + tag + "/a/b/c").c_str(), 0755);
        chmod((dir + "/l" + tag + "/a/b/c").c_str(), 0755);
    }
    // A link below the root leads nowhere, whether it points out or in.
    const std::string out = dir + "-outside";
    std::filesystem::create_directories(out);
    ASSERT_EQ(symlink(out.c_str(), (dir + "/out").c_str()), 0);
    const std::string made = dir + "/p022"; // made above
    ASSERT_EQ(symlink("p022", (dir + "/in").c_str()), 0);
    std::ofstream(out + "/victim") << "kept\n";
    EXPECT_EQ(gen_make_dirs((dir + "/out/made").c_str()), -1);
    EXPECT_EQ(gen_make_dirs((dir + "/in/made").c_str()), -1);
    EXPECT_EQ(gen_copy_file((src_file(dir)).c_str(), (dir + "/out/victim").c_str()), -1);
    EXPECT_EQ(gen_copy_into(src_file(dir).c_str(), (dir + "/out").c_str()), -1);
    ASSERT_EQ(symlink((out + "/victim").c_str(), (made + "/victim").c_str()), 0);
    EXPECT_EQ(gen_copy_file(src_file(dir).c_str(), (made + "/victim").c_str()), -1);
    EXPECT_EQ(gen_write_protect((dir + "/out").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(out + "/made"));
    EXPECT_FALSE(std::filesystem::exists(made + "/made"));
    EXPECT_EQ(file_text(out + "/victim"), "kept\n");
    struct stat st;
    ASSERT_EQ(stat((out + "/victim").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    // Nothing outside the root, however it is named.
    for (const std::string &p : {out + "/x", made + "/../../x", std::string("/tmp/x")}) {
        EXPECT_EQ(gen_make_dirs(p.c_str()), -1) << p;
        EXPECT_EQ(gen_copy_into(src_file(dir).c_str(), p.c_str()), -1) << p;
        EXPECT_EQ(gen_copy_file(src_file(dir).c_str(), p.c_str()), -1) << p;
    }
    std::filesystem::remove_all(out);
}

TEST_F(Generate, ACopyThatCannotBeMadeFails)
{
    gen_set_output_root(dir.c_str());
    for (const char *top : {"/cp/sub", "/lib/sub", "/d"})
        std::filesystem::create_directories(dir + top);
    verify_fixture::messages.clear();
    // Like the programs: no source; a directory where a file is to be copied.
    EXPECT_NE(run("cp -Rp -- %s %s", dir + "/missing", dir + "/cp/"), 0);
    EXPECT_EQ(gen_copy_into((dir + "/missing").c_str(), (dir + "/lib/").c_str()), -1);
    EXPECT_NE(run("cp -p -- %s %s", dir + "/d", dir + "/cp/as-d"), 0);
    EXPECT_EQ(gen_copy_file((dir + "/d").c_str(), (dir + "/lib/as-d").c_str()), -1);
    EXPECT_EQ(tree_manifest(dir + "/lib", "", true), tree_manifest(dir + "/cp", "", true));
    EXPECT_EQ(texts("VELK-100-E").size(), 2u) << all();
    // A directory that holds the target is not copied at all (cp would copy all it could of
    // it, the output trees too, into itself); nor is anything made for a missing target.
    EXPECT_EQ(gen_copy_into(dir.c_str(), (dir + "/lib/sub/").c_str()), -1);
    EXPECT_EQ(gen_copy_into((dir + "/d").c_str(), (dir + "/lib/absent/").c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/lib/sub"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/lib/absent"));
}

} // namespace
