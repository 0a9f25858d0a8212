/*
 * Drives the logger through its outputs: a callback, files, a terminal, a system log connection
 * and a memory ring. The letter at the end of a message's code sets its level, and each output
 * takes or drops the message by its own level. The tests share the global log_controls: several
 * set its fields by hand and call log_levels_changed() so that new levels or a new ring take
 * effect. LogCapture collects what reaches the callback, while files, a pipe and a terminal are
 * read back to check prefix and text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/zevprintf.h"
#include "tests/runtime/logcapture.h"
#include "tests/runtime/tempdir.h"

namespace {

std::vector<std::string> read_lines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The prefix is taken by its stored length, not up to a terminator.
std::string prefix_of(unsigned type)
{
    return std::string(log_controls[type].prefix, log_controls[type].prefix_len);
}

TEST(Log, CallbackGetsTextFromTheCodeOn)
{
    LogCapture log(5);
    logmsg(0, "CMLS-715-N Configuration saved to file %[']s", "a.cml");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "CMLS-715-N Configuration saved to file 'a.cml'");

    // At level 4 the N record is held back and the W record passes. The letter K forces a record
    // into a file, as a later test shows, but not into the callback.
    setlogcallback(LogCapture::sink, 4);
    logmsg(0, "CMLS-715-N not at level 4");
    logmsg(0, "SLOG-720-K forced letters do not pass the callback filter");
    logmsg(0, "CMLS-500-W warnings do");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "CMLS-500-W warnings do");
}

TEST(Log, UnknownLevelLetterIsReportedFirst)
{
    LogCapture log(0);
    // The complaint quotes the first nine characters of the code. The message itself then counts
    // as X, which passes even a callback level of 0.
    logmsg(0, "ABCD-123-Q odd letter %d", 5);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "SLOG-020-X startrun(): Unknown message level ('ABCD-123-'), setting to X");
    EXPECT_EQ(log.lines[1], "ABCD-123-Q odd letter 5");
}

int conversions;
// The %[]F conversion calls this with the room left and its argument. Counting the calls shows
// whether a message was formatted at all.
int counting(char *dst, int room, const void *)
{
    ++conversions;
    return zevsnprintf(dst, room, "x");
}

TEST(Log, LongRecordIsCut)
{
    LogCapture log(9);
    std::string text(5000, 'a');
    logmsg(0, "TEST-500-E %s", text.c_str());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("LIBU-320-W zevvprintf(): Insufficient buffer printing form \"TEST-500-E %s\"", 0), 0u);
    // The prefix takes its share of the record size, and the text gets what is left less one
    // character. The warning about the cut is delivered before the cut record.
    int room = LOG_RECORD_SIZE - log_controls[0].prefix_len;
    EXPECT_EQ(log.lines[1].size(), static_cast<size_t>(room - 1));
    EXPECT_EQ(log.lines[1].rfind("TEST-500-E aaa", 0), 0u);
}

TEST(Log, DroppedMessageFormatsNothingAndKeepsErrno)
{
    LogCapture log(4);
    // The file and callback stand at 4 and the memory log is off, so no output wants a D record
    // and its conversion must not run.
    log_controls[0].file_level = 4;
    log_controls[0].mem_level = -1;
    log_levels_changed(0);
    conversions = 0;
    // errno gets a recognisable value first: logging has to leave it unchanged, and %m must still
    // see it after the callback conversion.
    errno = EMFILE;
    logmsg(0, "TEST-901-D %[]F", counting, static_cast<const void *>(nullptr));
    EXPECT_EQ(conversions, 0);
    EXPECT_EQ(errno, EMFILE);
    logmsg(0, "TEST-501-W %[]F %m", counting, static_cast<const void *>(nullptr));
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(errno, EMFILE);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], std::string("TEST-501-W x ") + strerror(EMFILE));
}

TEST(Log, OnlyAnOpenMemoryLogTakesMessagesAboveTheOtherLevels)
{
    LogCapture log(4);
    log_control &lc = log_controls[0];
    lc.file_level = 4;
    // The memory level would admit the D record, at 7 against 4 for the others. It counts only
    // while a ring is attached, so the first row formats nothing and the second formats once.
    lc.mem_level = 7;
    log_levels_changed(0);
    static char ring[4096];
    struct Row {
        bool ring_open;
        int conversions;
    };
    for (const Row &r : {Row{false, 0}, Row{true, 1}}) {
        // The pointers change before log_levels_changed() runs, because an attached ring alters
        // which messages are worth formatting.
        lc.mem_start = lc.mem_pos = lc.mem_end = r.ring_open ? ring : nullptr;
        log_levels_changed(0);
        lc.mem_size = r.ring_open ? sizeof ring : 0;
        conversions = 0;
        logmsg(0, "TEST-901-D %[]F", counting, static_cast<const void *>(nullptr));
        EXPECT_EQ(conversions, r.conversions) << "ring open: " << r.ring_open;
    }
    lc.mem_start = lc.mem_pos = lc.mem_end = nullptr;
    log_levels_changed(0);
    EXPECT_TRUE(log.lines.empty());
}

TEST(Log, FileSinkWritesPrefixWithoutPriority)
{
    LogCapture log(4);
    TempDir dir;
    std::string path = dir.file("debug.log");
    ASSERT_EQ(openzevlog(0, -1, path.c_str(), 4, 0, 0, "nul", 0, 0, 0, 60, 0, 1), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // At file level 4 the N record is dropped while K is written regardless, so two of the three
    // records remain.
    logmsg(0, "CMLS-715-N below the file level");
    logmsg(0, "CMLS-715-K forced %d", 1);
    logmsg(0, "CMLS-500-W warned");
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 2u);
    // The last byte stays zero even if the name is cut. The prefix uses the host name up to its
    // first dot.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string shortname(host, strcspn(host, "."));
    std::regex line("[A-Z][a-z][a-z] [ 1-3][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] " + shortname +
                    " prog\\[1234\\]: CMLS-715-K forced 1");
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
    // The priority field belongs to the system log and must not show up in a file.
    EXPECT_EQ(lines[0].find("<1"), std::string::npos);
    EXPECT_NE(lines[1].find("prog[1234]: CMLS-500-W warned"), std::string::npos);
    resetlog(0);
}

TEST(Log, NulTargetIsTheNullDevice)
{
    LogCapture log(4);
    ASSERT_EQ(openzevlog(0, -1, "nul", 4, 0, 0, "nul", 0, 0, 0, 60, 0, 1), 0);
    // The link under /proc/self/fd names the file behind the descriptor. readlink() adds no
    // terminator, so the array starts zeroed and its last byte is kept free.
    char link[PATH_MAX] = {};
    std::string fd = "/proc/self/fd/" + std::to_string(log_controls[0].fd);
    ASSERT_GT(readlink(fd.c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "/dev/null");
    EXPECT_EQ(log_controls[0].mem_level, -1);
    EXPECT_EQ(log_controls[0].file_level, 4);
    logmsg(0, "CMLS-500-W goes nowhere");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(Log, RelativeNamesLieBelowTheInstallationRoot)
{
    LogCapture log(4);
    TempDir dir;
    strcpy(velkor_root, dir.path.c_str());
    // This test creates no logs directory, so the name has to be reduced to debug.log before the
    // file is opened.
    ASSERT_EQ(openzevlog(0, -1, "logs/../debug.log", 4, 0, 0, "nul", 0, 0, 0, 60, 0, 1), 0);
    logmsg(0, "CMLS-500-W below the root");
    auto lines = read_lines(dir.file("debug.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("CMLS-500-W below the root"), std::string::npos);
    // A name that climbs out of the root is refused.
    EXPECT_EQ(openzevlog(0, -1, "../escape.log", 4, 0, 0, "nul", 0, 0, 0, 60, 0, 1), -1);
    resetlog(0);
    // The root is global and would otherwise redirect relative names in later tests.
    velkor_root[0] = 0;
}

TEST(Log, OpenFailures)
{
    LogCapture log(9);
    TempDir dir;
    // The directory does not exist, so the open fails with ENOENT, and the record carries both the
    // name and the number of the error.
    std::string bad = dir.file("missing/debug.log");
    EXPECT_EQ(openzevlog(0, -1, bad.c_str(), 4, 0, 0, nullptr, 0, 0, 0, 60, 0, 1), -1);
    EXPECT_EQ(log.with("SLOG-110-C openzevlog(): [debug] Forwarding log to").size(), 1u);
    auto failed = log.with("VELK-100-E");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("open(): "), std::string::npos);
    EXPECT_NE(failed[0].find("(ENOENT=2)"), std::string::npos);
    // The main log has no target here; it is the backup file that cannot be opened, and
    // openbaklog() reports it.
    EXPECT_EQ(openzevlog(0, -1, nullptr, 4, 0, 1, bad.c_str(), 0, 0, 0, 60, 0, 1), -1);
    EXPECT_EQ(log.with("SLOG-100-C openbaklog(): [debug] Backup log file").size(), 1u);
}

TEST(Log, ReopenRequestRotatesTheFile)
{
    LogCapture log(9);
    TempDir dir;
    std::string path = dir.file("debug.log");
    ASSERT_EQ(openzevlog(0, -1, path.c_str(), 7, 0, 0, nullptr, 0, 0, 0, 60, 0, 1), 0);
    logmsg(0, "TEST-700-N before");
    // The open descriptor follows the renamed file, so records would keep going to old.log until
    // the path is opened again. The request is just a flag, which the next message acts on and
    // clears before its own text is written.
    ASSERT_EQ(rename(path.c_str(), dir.file("old.log").c_str()), 0);
    log_reopen_request = 1;
    logmsg(0, "TEST-701-N after");
    EXPECT_EQ(log_reopen_request, 0u);
    auto old = read_lines(dir.file("old.log"));
    auto fresh = read_lines(path);
    auto has = [](const std::vector<std::string> &lines, const char *text) {
        for (const auto &l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(old, "TEST-700-N before"));
    EXPECT_FALSE(has(old, "TEST-701-N after"));
    ASSERT_FALSE(fresh.empty());
    // The logger may write records of its own to the new file, hence the look at the last line.
    EXPECT_NE(fresh.back().find("TEST-701-N after"), std::string::npos);
    EXPECT_EQ(log.with("SLOG-709-K rotate_logfile(): [debug] Running prog version").size(), 1u);
    resetlog(0);
}

TEST(Log, SessionSuffix)
{
    LogCapture log(9);
    setlogprefix(0);
    setlogprefix(1);
    EXPECT_TRUE(prefix_of(0).ends_with(" prog[1234]: "));
    EXPECT_EQ(setlogsession(7), 0);
    EXPECT_EQ(log.with("SLOG-703-K update_suffix(): Adding session ID as PID suffix").size(), 1u);
    EXPECT_TRUE(prefix_of(0).ends_with(" prog[1234.7]: ")) << prefix_of(0);
    EXPECT_EQ(setlogsubsession(2), 0);
    EXPECT_TRUE(prefix_of(0).ends_with(" prog[1234.7.2]: ")) << prefix_of(0);
    EXPECT_TRUE(prefix_of(1).ends_with(" prog[1234.7.2]: ")) << prefix_of(1);
    // The call returns the session it replaces. A new session also drops the subsession, so
    // 1234.7.2 becomes 1234.8.
    EXPECT_EQ(setlogsession(8), 7);
    EXPECT_TRUE(prefix_of(0).ends_with(" prog[1234.8]: ")) << prefix_of(0);

    TempDir dir;
    std::string path = dir.file("s.log");
    setlogsubsession(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    // A plain file is attached directly and marked as no terminal, so the record is written with
    // its prefix.
    log_controls[0].fd = fd;
    log_controls[0].is_tty = 0;
    logmsg(0, "TEST-500-E in a session");
    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" prog[1234.8.2]: TEST-500-E in a session"), std::string::npos) << lines[0];
    setlogprefix(0);
    EXPECT_TRUE(prefix_of(0).ends_with(" prog[1234]: "));
    resetlog(0);
}

TEST(Log, PriorityField)
{
    LogCapture log(9);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // A connected system log gets the whole record, priority field included.
    log_controls[0].mode = 1;
    log_controls[0].fd = pipefd[1];
    setlogprefix(0);
    logmsg(0, "TEST-700-I info");
    log_controls[0].mode = -1;
    // No system log here: the facility's row is chosen, then connecting fails.
    EXPECT_EQ(openzevlog(0, 7, nullptr, 0, 0, 0, nullptr, 0, 0, 0, 60, 0, 1), -1);
    EXPECT_EQ(log.with("SLOG-712-K openzevlog(): [debug] Forwarding log to LOCAL7 facility ...").size(), 1u);
    // The failed open left the pipe attached, but the mode has to be set again before records go
    // out with the new facility.
    log_controls[0].mode = 1;
    log_controls[0].file_level = 9;
    log_levels_changed(0);
    logmsg(0, "TEST-700-X emergency");
    logmsg(0, "TEST-700-F full");
    // With the write end closed, the read below returns end of file instead of blocking if nothing
    // was written.
    close(pipefd[1]);
    char buf[4096] = {};
    ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string all(buf, n);
    EXPECT_EQ(all.rfind("<134>", 0), 0u) << all;
    EXPECT_NE(all.find("<184>"), std::string::npos) << all;
    EXPECT_NE(all.find("<191>"), std::string::npos) << all;
    log_controls[0].mode = -1;
    log_controls[0].fd = -1;
}

TEST(Log, TerminalGetsTextWithoutPrefix)
{
    LogCapture log(9);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    log_controls[0].fd = slave;
    log_controls[0].is_tty = isatty(slave);
    logmsg(0, "CMLS-500-W on a terminal");
    char buf[256] = {};
    ssize_t n = read(master, buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    // The terminal driver turns the newline into a carriage return and a newline.
    EXPECT_EQ(std::string(buf, n), "CMLS-500-W on a terminal\r\n");
    resetlog(0);
    close(master);
}

TEST(Log, MemoryRing)
{
    LogCapture log(9);
    static char ring[4096];
    log_control &lc = log_controls[0];
    lc.mem_start = lc.mem_pos = lc.mem_end = ring;
    lc.mem_size = sizeof ring;
    lc.mem_level = 6;
    log_levels_changed(0);
    setlogprefix(0);
    logmsg(0, "TEST-700-I first");
    int plen = lc.prefix_len;
    // A memory record leaves out the first five characters of the prefix, the priority field such
    // as <134>.
    std::string first = std::string(lc.prefix + 5, plen - 5) + "TEST-700-I first\n";
    EXPECT_EQ(std::string(ring, lc.mem_pos - ring), first);
    // Two end marks follow the newest record, 11 and 12 characters long with their newlines. The
    // position points at them, not past them.
    EXPECT_EQ(std::string(lc.mem_pos, 23), "END OF LOG\nEND OF FILE\n");
    logmsg(0, "TEST-700-D above the memory level");
    EXPECT_EQ(lc.mem_pos - ring, static_cast<long>(first.size()));
    // Fill until the ring wraps: the newest record starts at the front again.
    std::string filler(300, 'x');
    char *before = lc.mem_pos;
    int records = 0;
    // A position below the previous one means that the ring has wrapped. At that point before
    // holds the end of the last record written ahead of the wrap. The limit of 100 ends the loop
    // if no wrap happens.
    for (; lc.mem_pos >= before && records < 100; ++records) {
        before = lc.mem_pos;
        logmsg(0, "TEST-700-I %s", filler.c_str());
    }
    EXPECT_GT(records, 5);
    ASSERT_LT(lc.mem_pos - ring, 400);
    EXPECT_EQ(std::string(lc.mem_pos - 301, 301), filler + "\n");
    // The two marks now part: END OF LOG follows the newest record near the front, while END OF
    // FILE stays behind the last record before the wrap, where its 12 characters must still fit in
    // the ring.
    EXPECT_EQ(lc.mem_end, before);
    EXPECT_EQ(std::string(lc.mem_pos, 11), "END OF LOG\n");
    EXPECT_EQ(std::string(lc.mem_end, 12), "END OF FILE\n");
    EXPECT_GT(lc.mem_end, lc.mem_pos);
    EXPECT_LE(lc.mem_end + 12, ring + sizeof ring);
    lc.mem_start = lc.mem_pos = lc.mem_end = nullptr;
    log_levels_changed(0);
}

TEST(Log, Microseconds)
{
    LogCapture log(9);
    TempDir dir;
    std::string path = dir.file("us.log");
    ASSERT_EQ(openzevlog(0, -1, path.c_str(), 7, 0, 0, nullptr, 0, 0, 0, 60, 1, 1), 0);
    logmsg(0, "TEST-700-N one");
    // The pause keeps the two microsecond fields apart.
    usleep(1000);
    logmsg(0, "TEST-700-N two");
    auto lines = read_lines(path);
    ASSERT_GE(lines.size(), 2u);
    std::regex us("[A-Z][a-z][a-z] [ 1-3][0-9] [0-9:]{8}\\.([0-9]{6}) .*TEST-700-N (one|two)");
    std::smatch m1, m2;
    std::string a = lines[lines.size() - 2], b = lines.back();
    ASSERT_TRUE(std::regex_match(a, m1, us)) << a;
    ASSERT_TRUE(std::regex_match(b, m2, us)) << b;
    EXPECT_NE(m1[1], m2[1]);
    resetlog(0);
}

TEST(Log, Levels)
{
    LogCapture log(9);
    log_controls[0].file_level = 6;
    log_levels_changed(0);
    // A level of 2 is refused without a record: the call returns the current level, 6, and leaves
    // it in force.
    EXPECT_EQ(setloglevel(2), 6);
    EXPECT_EQ(getloglevel(), 6);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(setloglevel(7), 6);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "SLOG-720-K setloglevel(): [debug] Log level set to 7 (LOG_DEBUG)");
    // Ten steps down from 7 stop at 3, and the ten steps up that follow stop at 9.
    for (int i = 0; i < 10; ++i)
        decloglevel();
    EXPECT_EQ(getloglevel(), 3);
    for (int i = 0; i < 10; ++i)
        incloglevel();
    EXPECT_EQ(getloglevel(), 9);
    // Raising does not lower: 5 against a level of 9 changes nothing and returns 0. Forcing does
    // go down to 5, so the next raise to 8 returns 5 as the old level. Forcing 0 leaves the 8
    // untouched.
    EXPECT_EQ(raiseloglevel(5), 0);
    EXPECT_EQ(forceloglevel(5), 5);
    EXPECT_EQ(raiseloglevel(8), 5);
    EXPECT_EQ(getloglevel(), 8);
    EXPECT_EQ(forceloglevel(0), 0);
    EXPECT_EQ(getloglevel(), 8);
}

TEST(Log, TextErrnoAndHexdump)
{
    LogCapture log(9);
    // Each newline starts another record, so the one at the end yields an empty third record.
    log_text("TEST-700-I", "first\nsecond\n");
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "TEST-700-I > first");
    EXPECT_EQ(log.lines[1], "TEST-700-I > second");
    EXPECT_EQ(log.lines[2], "TEST-700-I > ");
    log_text("TEST-700-I", nullptr);
    EXPECT_EQ(log.lines.size(), 3u);

    log.lines.clear();
    // 150 has no symbolic name, so the plain number is printed, while ENOENT appears with its name
    // and text.
    errno = 150;
    log_errno("VELK-100-E", "getcwd", "util.cpp", 12);
    errno = ENOENT;
    log_errno("VELK-100-E", "getcwd", "util.cpp", 13);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("VELK-100-E [util.cpp:12] getcwd(): Error: 150 (errno=150)", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[1], std::string("VELK-100-E [util.cpp:13] getcwd(): ") + strerror(ENOENT) + " (ENOENT=2)");

    log.lines.clear();
    // Sixteen characters fill the first row and three are left for the second, at offset 0010,
    // where the unprintable 01 shows as a dot.
    const char data[] = "0123456789abcdefXY\x01";
    log_hexdump("TEST-900-D", data, 19, 0);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "TEST-900-D 0000  >0123456789abcdef<    3031 3233 3435 3637 3839 6162 6364 6566");
    EXPECT_EQ(log.lines[1], "TEST-900-D 0010  >XY.<                 5859 01");
    log.lines.clear();
    log_hexdump("TEST-900-D", nullptr, 4, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "TEST-900-D       >(null pointer specified)");
    log.lines.clear();
    log_hexdump("TEST-900-D", data, 0, 0);
    EXPECT_TRUE(log.lines.empty());

    // A long dump keeps its head and tail with their true offsets.
    std::vector<unsigned char> big(200);
    log_hexdump("TEST-900-D", big.data(), 200, 32);
    // With rows of 16 bytes, the limit of 32 keeps row 0000 and the last two, 00B0 (176) and 00C0
    // (192, just 8 bytes long). The offset is read after the 11 characters of the code and its
    // space.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].substr(11, 4), "0000");
    EXPECT_EQ(log.lines[1].substr(11, 4), "00B0");
    EXPECT_EQ(log.lines[2].substr(11, 4), "00C0");
}

TEST(Log, NewProcessAndIdent)
{
    LogCapture log(9);
    char arg0[] = "/usr/bin/prog";
    char *argv[] = {arg0, nullptr};
    prog_argv = argv;
    lognewprocess(99);
    EXPECT_EQ(log.with("SLOG-701-K prog: New process started by process 99").size(), 1u);
    // The name in use is already prog, so nothing is announced until prog_name changes.
    setlogident();
    EXPECT_TRUE(log.with("SLOG-702-K").empty());
    strcpy(prog_name, "other");
    setlogident();
    EXPECT_EQ(log.with("SLOG-702-K setlogident(): Changing program name to 'other' ...").size(), 1u);
    EXPECT_TRUE(prefix_of(0).ends_with(" other[1234]: "));
    // The argument array lives on this test's stack and must not stay reachable through the
    // global.
    prog_argv = nullptr;
}

TEST(Log, RateLimitAndRoom)
{
    LogCapture log(9);
    // A second call straight after the first is turned down with -1.
    EXPECT_EQ(log_ratelimit(), 0);
    EXPECT_EQ(log_ratelimit(), -1);
    EXPECT_EQ(log_room(0), -1);
    EXPECT_EQ(log_reconnect(), 0);
}

TEST(LogDeath, PanicsAndMisuse)
{
    log_to_stderr();
    EXPECT_DEATH(logmsg(2, "TEST-500-E x"), "VELK-002-X .*Assertion failed 'type < LOG_TYPE_COUNT'");
    EXPECT_DEATH(logmsg(0, nullptr), "VELK-001-X .*startrun\\(\\): NULL argument 'form'");
    EXPECT_DEATH(ZEV_ASSERT(1 == 2), "VELK-002-X \\*\\*PANIC\\*\\* \\[test_log.cpp:[0-9]+\\] .*Assertion failed '1 == 2'");
    // A log goes either to a facility or to a file. Passing -1 means no facility, so 3 together
    // with a name is a contradiction.
    EXPECT_DEATH(openzevlog(0, 3, "file", 0, 0, 0, nullptr, 0, 0, 0, 60, 0, 1), "SLOG-011-X .*Syslog facility \\(3\\) && filename \\('file'\\) specified");
    EXPECT_DEATH(openzevlog(0, -1, nullptr, 0, 0, 5, nullptr, 0, 0, 0, 60, 0, 1), "VELK-012-X .*openbaklog\\(\\): Invalid failure mode \\(5\\)");
    // With no prefix stored, the first message has to build one, and that needs the program name.
    // The child process inherits both cleared fields.
    prog_name[0] = 0;
    log_controls[0].prefix_len = 0;
    EXPECT_DEATH(logmsg(0, "TEST-500-E x"), "SLOG-009-X .*setlogprefix\\(\\): Function initarg\\(\\) has not been called");
}

} // namespace
