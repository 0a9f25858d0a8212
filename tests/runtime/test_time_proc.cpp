// Program set-up, time texts and process helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/proc.h"
#include "runtime/timeutil.h"
#include "runtime/util.h"
#include "tests/runtime/util_support.h"

using util_test::logged;

TEST(ProgramSetUp, NameIdentityAndWorkingDirectory)
{
    struct Case {
        const char *arg0, *name;
    } cases[] = {{"/usr/bin/prog", "prog"}, {"prog", "prog"}, {"./a/b/c", "c"}};
    for (const Case &c : cases) {
        char arg[64];
        strcpy(arg, c.arg0);
        char *argv[] = {arg, nullptr};
        ASSERT_EQ(initarg(1, argv), 0);
        EXPECT_STREQ(prog_name, c.name);
    }
    EXPECT_EQ(prog_pid, getpid());
    EXPECT_STREQ(version_tag, "VELKOR-3_12_2-H3");
    EXPECT_STREQ(version_tag_copy, version_tag);
    EXPECT_EQ(version_tag_len, 16);
    EXPECT_EQ(cfg_file_name[0], 0);
    EXPECT_LE(std::abs(prog_start - time(nullptr)), 2);
    char cwd[WORKDIR_SIZE];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(std::string(prog_workdir), std::string(cwd) + (strcmp(cwd, "/") ? "/" : ""));

    std::string long_name(80, 'n');
    zev_setprogname(long_name.c_str());
    EXPECT_EQ(std::string(prog_name), long_name.substr(0, 64));
    zev_setprogname(nullptr);
    EXPECT_EQ(strlen(prog_name), 64u);
}

TEST(ProgramSetUp, NullArgumentsAreReportedOnStandardError)
{
    char *argv[] = {nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(initarg(0, nullptr), -1);
    EXPECT_EQ(initarg(1, argv), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ARGS-002-X initarg(): NULL argument array\n"
              "ARGS-000-X initarg(): Initialisation failed, exiting\n"
              "ARGS-500-X initarg(): NULL program name\n"
              "ARGS-000-X initarg(): Initialisation failed, exiting\n");
}

TEST(ProgramSetUp, InstallationRoot)
{
    struct Case {
        const char *value; // null: unset
        int result;
        const char *root;
    } cases[] = {
        {nullptr, 0, "/usr/local/velkor"},
        {"", 0, "/usr/local/velkor"},
        {"/opt/velkor", 0, "/opt/velkor"},
        {"relative/path", -1, nullptr},
        {"/../etc", -1, nullptr},
    };
    for (const Case &c : cases) {
        if (c.value)
            setenv("VELKOR_ROOT", c.value, 1);
        else
            unsetenv("VELKOR_ROOT");
        velkor_root[0] = 0;
        EXPECT_EQ(set_velkor_root(), c.result) << (c.value ? c.value : "(unset)");
        if (c.root) {
            EXPECT_STREQ(velkor_root, c.root);
        }
    }
    EXPECT_EQ(logged("ARGS-710-C set_velkor_root(): VELKOR_ROOT ('relative/path') is not absolute").size(), 1u);
    EXPECT_EQ(logged("ARGS-910-D set_velkor_root(): VELKOR_ROOT set to '/opt/velkor'").size(), 1u);
}

TEST(TimeTexts, PrintedAndParsedBack)
{
    struct Case {
        time_t seconds;
        const char *text;
    } cases[] = {
        {1, "1970/01/01 00:00:01"},
        {86399, "1970/01/01 23:59:59"},
        {951782400, "2000/02/29 00:00:00"},
        {1700000000, "2023/11/14 22:13:20"},
        {2147483647, "2038/01/19 03:14:07"},
        {4102444800, "2100/01/01 00:00:00"},
    };
    for (const Case &c : cases) {
        char text[32];
        ASSERT_EQ(zevprintt(text, sizeof text, 0, "%Y/%m/%d %H:%M:%S", c.seconds), 19);
        EXPECT_STREQ(text, c.text);
        struct tm tm = {};
        ASSERT_TRUE(strptime(text, "%Y/%m/%d %H:%M:%S", &tm)) << text;
        EXPECT_EQ(timegm(&tm), c.seconds) << text;
        struct tm back;
        zevmktm(&back, c.seconds, 0);
        EXPECT_EQ(timegm(&back), c.seconds);
    }
}

TEST(TimeTexts, SpecialValuesAndSmallBuffers)
{
    struct Case {
        time_t seconds;
        int size, result;
        const char *text;
    } cases[] = {
        {0, 5, 3, "[0]"},   {0, 4, 4, ""},      {-1, 6, 4, "[-1]"}, {-1, 5, 5, ""},
        {1, 19, 19, ""},    {1, 20, 19, "1970/01/01 00:00:01"},
    };
    for (const Case &c : cases) {
        char text[32] = "garbage";
        EXPECT_EQ(zevprintt(text, c.size, 0, "%Y/%m/%d %H:%M:%S", c.seconds), c.result) << c.seconds << "/" << c.size;
        EXPECT_STREQ(text, c.text) << c.seconds << "/" << c.size;
    }
    char text[4] = "abc";
    EXPECT_EQ(zevprintt(text, 0, 0, "%Y", 5), 0);
    EXPECT_EQ(zevprintm(text, -1, 0, "%Y", nullptr), -1);
    EXPECT_STREQ(text, "abc");
    EXPECT_DEATH(zevprintt(nullptr, 5, 0, "%Y", 5), "VELK-001-X .*zevprintt\\(\\): NULL argument 'dst'");
    EXPECT_DEATH(zevmktm(nullptr, 5, 0), "VELK-001-X .*NULL argument 'tm'");
}

TEST(TimeTexts, LocalTimeAndCurrentTime)
{
    setenv("TZ", "CET-1", 1);
    tzset();
    char text[32];
    EXPECT_EQ(zevprintt(text, sizeof text, ZEVTIME_LOCAL, "%H:%M", 1700000000), 5);
    EXPECT_STREQ(text, "23:13");
    struct tm tm;
    zevmktm(&tm, 1700000000, ZEVTIME_LOCAL);
    EXPECT_EQ(tm.tm_hour, 23);

    const char *stamp = zevprintunow();
    ASSERT_EQ(strlen(stamp), 26u);
    struct tm parsed = {};
    const char *rest = strptime(stamp, "%Y/%m/%d %H:%M:%S.", &parsed);
    ASSERT_TRUE(rest);
    EXPECT_EQ(strspn(rest, "0123456789"), 6u);
    EXPECT_LE(std::abs(now() - time(nullptr)), 1);
}

TEST(TimeDifferences, NegativeOnlyWhenAllowed)
{
    struct timeval earlier = {10, 500000}, later = {10, 200000};
    EXPECT_EQ(difftimevals(&earlier, &later, 0), 0);
    EXPECT_EQ(logged("LIBT-120-W difftimevals(): Negative time difference (-0.300000)").size(), 1u);
    EXPECT_EQ(difftimevals(&earlier, &later, 1), -300000);
    EXPECT_EQ(difftimevals(&later, &earlier, 0), 300000);
    struct timeval a = {5, 999999}, b = {7, 1};
    EXPECT_EQ(difftimevals(&a, &b, 0), 1000002);
    struct timeval start;
    unow(&start);
    EXPECT_GE(elapsed_usec(&start), 0);
    EXPECT_LT(elapsed_usec(&start), 10000000);
}

TEST(NumericConditions, OperatorsAndChains)
{
    struct Case {
        uint8_t op;
        int has;
        uint64_t value;
        int result;
    } cases[] = {
        {NUMCOND_NONE, 0, 0, 0}, {NUMCOND_NONE, 1, 7, -1}, {NUMCOND_LT, 1, 6, 0},
        {NUMCOND_LT, 1, 7, -1},  {NUMCOND_LE, 1, 7, 0},    {NUMCOND_EQ, 1, 7, 0},
        {NUMCOND_NE, 1, 7, -1},  {NUMCOND_GT, 1, 8, 0},    {NUMCOND_GE, 1, 6, -1},
        {NUMCOND_IN, 1, 5, 0},   {NUMCOND_IN, 1, 10, 0},   {NUMCOND_IN, 1, 11, -1},
        {NUMCOND_OUT, 1, 4, 0},  {NUMCOND_OUT, 1, 11, 0},  {NUMCOND_OUT, 1, 5, -1},
        {NUMCOND_OUT, 1, 10, -1}, {NUMCOND_EQ, 0, 7, -1},  {9, 1, 7, -1},
    };
    for (const Case &c : cases) {
        numcond cond = {nullptr, c.op, 7, 5, 10};
        EXPECT_EQ(numcond_match(&cond, c.has, c.value), c.result) << int(c.op) << " " << c.value;
    }
    numcond second = {nullptr, NUMCOND_GT, 100, 0, 0};
    numcond first = {&second, NUMCOND_LT, 10, 0, 0};
    EXPECT_EQ(numcond_any(&first, 1, 5), 0);
    EXPECT_EQ(numcond_any(&first, 1, 200), 0);
    EXPECT_EQ(numcond_any(&first, 1, 50), -1);
    EXPECT_EQ(numcond_any(nullptr, 1, 50), -1);
}

TEST(InterfaceKinds, ByDeviceName)
{
    struct Case {
        uint16_t dev;
        const char *name;
        bool virtual_dev;
        int type;
    } cases[] = {
        {1, "lo0", false, IFACE_LOOPBACK}, {1, "lo1", false, IFACE_OTHER}, {1, "gif0", false, IFACE_GIF},
        {1, "gre3", false, IFACE_GRE},     {1, "tun1", false, IFACE_TUN},  {1, "tap0", false, IFACE_TAP},
        {1, "lagg0", false, IFACE_LAGG},   {1, "bridge0", false, IFACE_BRIDGE},
        {1, "vlan20", false, IFACE_VLAN},  {1, "VLAN20", false, IFACE_OTHER}, {1, "em0", false, IFACE_OTHER},
        {0, "em0", false, IFACE_NONE},     {1, nullptr, false, IFACE_NONE}, {1, "tun0", true, IFACE_NONE},
    };
    int marker = 1;
    for (const Case &c : cases) {
        iface_record rec = {c.dev, c.name, c.virtual_dev ? &marker : nullptr};
        EXPECT_EQ(get_iface_type(&rec), c.type) << (c.name ? c.name : "(none)");
    }
    EXPECT_EQ(get_iface_type(nullptr), IFACE_NONE);
}

TEST(AdminAddress, FirstWordOfTheListIsKept)
{
    admin_address_cfg cfg = {1, "admin@example.org, ops@example.org", nullptr};
    const char *a = default_admin_address(&cfg);
    EXPECT_STREQ(a, "admin@example.org");
    admin_address_cfg other = {1, nullptr, "x@y"};
    EXPECT_EQ(default_admin_address(&other), a); // computed once
}

TEST(AdminAddress, ExplicitAddressOrRootAtHost)
{
    admin_address_cfg cfg = {1, "list@x", "boss@example.org"};
    EXPECT_STREQ(default_admin_address(&cfg), "boss@example.org");
}

TEST(AdminAddress, RootAtHostWithoutSettings)
{
    admin_address_cfg cfg = {0, "admin@example.org", "boss@example.org"};
    EXPECT_EQ(std::string(default_admin_address(&cfg)), std::string("root@") + get_hostname());
}

TEST(Exit, LogsAndEndsWithTheCode)
{
    EXPECT_EXIT(zevexit(3), testing::ExitedWithCode(3),
                "LIBP-990-D zevexit\\(\\): REG process finished with exit code 3");
}
