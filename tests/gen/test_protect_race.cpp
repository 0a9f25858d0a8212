// The write protection with a link exchanged in for a tree file at the worst moment: just
// before its mode changes. The mode changes of this program are wrapped so that the first
// one after the test arms the exchange makes it first, as another process racing the
// generator could; without the wrapper a race needs luck to show.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "gen/files.h"
#include "gen/frame.h"
#include "tests/runtime/tempdir.h"

namespace {

// The two names whose entries are exchanged, once, by the next mode change.
std::string exchange_a, exchange_b;

void exchange_once()
{
    if (exchange_a.empty())
        return;
    const std::string a = exchange_a, b = exchange_b;
    exchange_a.clear();
    renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

template <class F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int chmod(const char *path, mode_t mode) noexcept
{
    exchange_once();
    static auto next = real<int (*)(const char *, mode_t)>("chmod");
    return next(path, mode);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    exchange_once();
    static auto next = real<int (*)(int, mode_t)>("fchmod");
    return next(fd, mode);
}

extern "C" int fchmodat(int dir, const char *path, mode_t mode, int flags) noexcept
{
    exchange_once();
    static auto next = real<int (*)(int, const char *, mode_t, int)>("fchmodat");
    return next(dir, path, mode, flags);
}

namespace {

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file outside the root keeps its mode, and the tree's file, wherever the exchange put it,
// loses its write bits all the same.
TEST(Protect, ALinkExchangedInForAFileChangesNothingOutsideTheRoot)
{
    TempDir root, away;
    ASSERT_FALSE(root.path.empty() || away.path.empty());
    gen_set_output_root(root.path.c_str());
    const std::string top = root.file("SYSTEM-gw"), file = top + "/rc.conf", swapped = top + "/rc.link";
    const std::string outside = away.file("victim");
    std::filesystem::create_directories(top);
    std::ofstream(file) << "tree\n";
    std::ofstream(outside) << "outside\n";
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(symlink(outside.c_str(), swapped.c_str()), 0);

    exchange_a = file;
    exchange_b = swapped;
    EXPECT_EQ(gen_write_protect(top.c_str()), 0);
    EXPECT_TRUE(exchange_a.empty()) << "no mode was changed";
    EXPECT_EQ(mode_of(outside), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(mode_of(swapped), 0555u);
    gen_set_output_root(nullptr);
}

} // namespace
