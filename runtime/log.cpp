/*
 * Turns coded messages into records and hands them to a file descriptor, an in-memory ring and a
 * callback, as the level letter decides. A message passes through startrun, which finds its level
 * and copies the prefix, then through formatting, then deliver; emit_text takes the same path for
 * text that is already formed. The settings and the cached prefix of each log type live in
 * log_controls, and log_top_level sums up the levels so that callers can drop messages early. A
 * thread that has set a capture gets its records stored instead, and log_replay sends them out
 * later. The program name must be set before the first message, since building a prefix without it
 * aborts.
 */
#include "runtime/log.h"
#include "runtime/logcapture.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/ident.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

namespace {

// Syslog priorities per LOCALn facility and level; the severity is capped at 7.
struct priority_table {
    int rows[8][10];
    // A value is (16 + facility) * 8 + severity: facility 0 at level 3 gives 131, facility 7 at
    // level 9 gives 191. The range is 128 to 191, so the first digit is always 1 and startrun has
    // to fill in only the last two.
    priority_table()
    {
        for (int f = 0; f < 8; ++f)
            for (int l = 0; l < 10; ++l)
                rows[f][l] = (16 + f) * 8 + (l < 7 ? l : 7);
    }
};
const priority_table priorities;

const char *const level_names[10] = {"LOG_EMERG", "LOG_ALERT",  "LOG_CRIT", "LOG_ERR",   "LOG_WARNING",
                                     "LOG_NOTICE", "LOG_INFO", "LOG_DEBUG", "LOG_TRACE", "LOG_FULL"};

// Indexed directly by errno value in log_errno, so the order of the included entries has to follow
// the error numbers.
const char *const errno_names[] = {
#include "runtime/errnames.inc"
};

// Fields not named here start as zero, and two of those zeros matter: prefix_len 0 makes the first
// message build the prefix, and a null mem_pos keeps the memory log off. With fd at -1 the file
// sink discards records until a descriptor is set, while the callback already writes to standard
// error.
log_control initial_control(const char *name)
{
    log_control c{};
    c.name = name;
    c.priority_row = priorities.rows[0];
    c.mode = -1;
    c.fd = -1;
    c.ratelimit_interval = 60;
    c.hexdump_size = 80;
    c.file_level = 6;
    c.mem_level = 7;
    c.callback_level = 6;
    c.callback = stderr_callback;
    return c;
}

// Shared by all log types. setlogprefix clears both, so code that rebuilds a prefix in mid-session
// has to put them back.
int log_session, log_subsession;

// What startrun finds out about a message and deliver needs to route it. forced sends it to the
// file whatever the level; saved_errno is put back before the text is formatted.
struct log_info {
    unsigned type;
    int level;
    bool forced;
    int saved_errno;
    char letter;
};

// Each thread captures its own messages.
thread_local log_capture *capturing;

// Level of a message letter; -1 for an unknown one.
int letter_level(char c, bool *forced)
{
    static const char letters[] = "XACEWKNIDTF";
    static const int levels[] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
    // strchr also finds the terminating zero, which would give index 11, past the end of levels;
    // hence the test of c first.
    const char *p = c ? strchr(letters, c) : nullptr;
    if (!p)
        return -1;
    *forced = c == 'X' || c == 'A' || c == 'C' || c == 'E' || c == 'K';
    return levels[p - letters];
}

// Guards the indexing of log_controls. The report goes to type 0, which passes this same check, so
// the nested call cannot fail here again.
void check_type(unsigned type)
{
    if (type >= LOG_TYPE_COUNT) {
        // Reported on the debug log, which always exists.
        logmsg(0, "VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", __FILE_NAME__, __LINE__,
               "logmsg", "type < LOG_TYPE_COUNT");
        abort();
    }
}

// Writes "<1##>Mon dd hh:mm:ss" (20 characters) at dst.
void write_stamp(char *dst, time_t sec)
{
    struct tm tm;
    char buf[32];
    size_t n = 0;
    if (localtime_r(&sec, &tm))
        n = strftime(buf, sizeof buf, "%b %e %H:%M:%S", &tm);
    // The stamp has to be exactly 15 characters because later prefix fields sit at fixed offsets.
    // A failed conversion, or a locale whose month names have another length, gets the placeholder
    // of the same width.
    if (n != 15) {
        memcpy(buf, "??? ?? ??:??:??", 15);
        n = 15;
    }
    // The two # characters stay in the cached prefix; startrun replaces them in each record's own
    // copy.
    memcpy(dst, "<1##>", 5);
    memcpy(dst + 5, buf, 15);
}

const char *host_short_name(char *buf, size_t size)
{
    if (gethostname(buf, size - 1) != 0)
        strcpy(buf, "unknown");
    // gethostname may leave a truncated name without its zero, so the last byte is set before
    // strchr scans the buffer.
    buf[size - 1] = 0;
    char *dot = strchr(buf, '.');
    if (dot)
        *dot = 0;
    return buf;
}

// Starts a record in rec: false when the message is dropped.
bool startrun(log_info &info, const char *form, char *rec)
{
    log_control &lc = log_controls[info.type];
    // A captured record gets its prefix when it is delivered again: it writes nothing that
    // the other threads' records share.
    if (lc.prefix_len == 0 && !capturing) {
        // Building the prefix makes system calls, and the caller's errno must survive until it is
        // saved below for the formatter.
        int e = errno;
        setlogprefix(info.type);
        errno = e;
    }
    ZEV_CHECK_NULL_IN("startrun", form);
    bool forced = false;
    // The length test comes first so that form[9] is read only when ten characters exist.
    // "SLOG-910-D ..." gives 'D', level 7.
    int level = strnlen(form, 10) == 10 ? letter_level(form[9], &forced) : -1;
    bool level_known = level >= 0;
    // A malformed code is reported and the message then treated as a forced X, so it is still
    // delivered.
    if (level < 0) {
        logmsg(0, "SLOG-020-X %s(): Unknown message level (%['.9]s), setting to X", "startrun", form);
        level = 0;
        forced = true;
    }
    info.letter = level_known ? form[9] : 'X';
    info.level = level;
    info.forced = forced;
    // For emit_text this is the only level test, because log_dropped is applied in logmsg alone.
    // Returning here skips the clock and the formatting.
    if (!forced && level > lc.file_level && level > lc.mem_level && level > lc.callback_level)
        return false;
    info.saved_errno = errno;
    // The prefix part of rec stays unset; deliver stores only what follows it.
    if (capturing)
        return true;
    // Only the file and the memory log show the stamp and the priority: a record that goes
    // to the callback alone (every trace, when it takes them) does without the clock.
    if (!forced && level > lc.file_level && (level > lc.mem_level || !lc.mem_pos)) {
        // The stamp copied here may be old and the ## unfilled, which does not show: the callback
        // is handed the text behind the prefix.
        memcpy(rec, lc.prefix, lc.prefix_len);
        errno = info.saved_errno;
        return true;
    }
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        tv = timeval{};
    // The stamp is formatted again only when the second changes. Only the first 20 bytes and the
    // blank are rewritten; host, name and process id stay as setlogprefix left them.
    if (tv.tv_sec != lc.prefix_second) {
        lc.prefix_second = tv.tv_sec;
        write_stamp(lc.prefix, tv.tv_sec);
        lc.prefix[20] = ' ';
    }
    // The fraction fills the eight bytes from usec_pos, a point, six digits and a blank, which
    // setlogprefix reserved when the option was on. Turning the option on therefore requires a new
    // prefix before the next message.
    if (lc.options & 1) {
        char us[8];
        dec2str(us, sizeof us, static_cast<uint32_t>(tv.tv_usec), 6, '0');
        lc.prefix[lc.usec_pos] = '.';
        memcpy(lc.prefix + lc.usec_pos + 1, us, 6);
        lc.prefix[lc.usec_pos + 7] = ' ';
    }
    memcpy(rec, lc.prefix, lc.prefix_len);
    // For priority 134 this writes '3' and '4' behind the fixed '1', giving "<134>". Only rec
    // changes, so the cached prefix serves the next level too.
    int prio = lc.priority_row[level];
    rec[2] = static_cast<char>('0' + prio / 10 % 10);
    rec[3] = static_cast<char>('0' + prio % 10);
    errno = info.saved_errno;
    return true;
}

// Append mode puts each write at the current end of the file, so the old and the new descriptor
// may be open on the same file while a log is being switched.
int open_append(const char *name)
{
    // Log files can hold configuration text: private to the user.
    return open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// The null device of the other platform's naming; other names are normalised, relative
// ones below the installation root. Null when the name is not acceptable.
const char *log_path(const char *name, char *buf, size_t size)
{
    if (strcasecmp(name, "nul") == 0)
        return "/dev/null";
    const char *merged = name[0] == '/' ? mergename(nullptr, nullptr, nullptr, name)
                                        : mergename(velkor_root[0] ? velkor_root : "/usr/local/velkor", "/", nullptr, name);
    // The result needs room for its zero: a 300-byte buffer takes at most 299 characters.
    if (!merged || strlen(merged) >= size)
        return nullptr;
    strcpy(buf, merged);
    return buf;
}

// Reopens the forward file, for instance after it was renamed. The first message still goes to the
// old descriptor and the last ones to the new. On failure, or without a forward file, the type
// ends with fd -1 and log_failed set.
void rotate_logfile(unsigned type)
{
    log_control &lc = log_controls[type];
    logmsg(type, "SLOG-910-D %s(): [%s] Changing log from mode=%d, fd=%d to fac=%d, fn=%[']s", "rotate_logfile",
           lc.name, lc.mode, lc.fd, -1, lc.forward_file);
    char buf[300];
    const char *path = lc.forward_file ? log_path(lc.forward_file, buf, sizeof buf) : nullptr;
    int fd = path ? open_append(path) : -1;
    if (fd < 0) {
        log_errno("VELK-100-E", "open", __FILE_NAME__, __LINE__);
        logmsg(type, "SLOG-110-C %s(): [%s] Forwarding log to %[']s failed", "rotate_logfile", lc.name,
               lc.forward_file);
        // Closed only after the failure messages, which are forced and so still reach the old
        // file. Descriptor 2 is left open because it is the process's standard error.
        if (lc.fd != -1 && lc.fd != 2)
            close(lc.fd);
        log_failed = 1;
        lc.fd = -1;
        return;
    }
    if (lc.fd != -1 && lc.fd != 2)
        close(lc.fd);
    lc.fd = fd;
    lc.is_tty = isatty(fd);
    logmsg(type, "SLOG-709-K %s(): [%s] Running %s version %[']s, configuration file %[']s ...", "rotate_logfile",
           lc.name, prog_name, version_tag, cfg_file_name);
    logmsg(type, "SLOG-911-D %s(): [%s] Log changed to mode=%d, fd=%d", "rotate_logfile", lc.name, lc.mode, lc.fd);
}

// Loops because write may take only part: if 60 of 100 bytes go out, the next turn writes the
// other 40. An interrupted call is repeated; any other error gives up with the rest unwritten.
bool write_all(int fd, const char *p, size_t n)
{
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The file sink. rec has room for a newline and a zero behind len.
void zevsyslog(unsigned type, char *rec, int len)
{
    log_control &lc = log_controls[type];
    if (lc.mode == -1) {
        rec[len] = '\n';
        rec[len + 1] = 0;
        // The bit is cleared before the call because rotate_logfile logs messages that come back
        // through here; a bit still set would start the rotation again and again.
        if (log_reopen_request & (1u << type)) {
            log_reopen_request &= ~(1u << type);
            rotate_logfile(type);
        }
        if (lc.fd == -1)
            return;
        // A terminal gets the bare text, a file everything but the five-byte priority. With len 80
        // and a prefix of 50, the terminal gets 31 bytes and the file 76, newline included. This
        // is worked out after the rotation, which can change both fd and is_tty.
        int skip = lc.is_tty ? lc.prefix_len : 5;
        if (!write_all(lc.fd, rec + skip, len + 1 - skip) && lc.failure_mode != 0)
            log_failed = 1;
        return;
    }
    if (lc.mode > 0) {
        // The system log gets the record with its priority and no newline, cut to 1024 bytes;
        // log_room tells callers how much text that leaves.
        int n = len < 1024 ? len : 1024;
        if (!write_all(lc.fd, rec, n))
            log_failed = 1;
        return;
    }
    // Connection to the system log lost.
    if (lc.failure_mode == 1 && lc.fd >= 0) {
        rec[len] = '\n';
        write_all(lc.fd, rec + 5, len + 1 - 5);
    }
    // prefix_second moves at most once a second, so there is at most one attempt per second. It is
    // noted before the attempt, so messages logged meanwhile do not start another.
    if (lc.prefix_second != lc.reconnect_second) {
        lc.reconnect_second = lc.prefix_second;
        if (syslog_connect(type) == 0) {
            logmsg(type, "SLOG-713-K %s(): [%s] Log restarted by %s version %[']s, configuration file %[']s ...",
                   "zevsyslog", lc.name, prog_name, version_tag, cfg_file_name);
            zevsyslog(type, rec, len);
        }
    }
}

// The ring holds records followed by "END OF LOG" at the write position, and "END OF FILE" after
// the last used byte. mem_pos points at the first marker, so the next record overwrites it. Each
// write leaves 23 bytes free behind mem_pos, 11 for one marker and 12 for the other.
void memlog_write(log_control &lc, const char *rec, int len)
{
    if (!lc.mem_pos)
        return;
    long n = len - 4; // without the priority field, plus a newline
    // A record that could not fit with both markers even in an empty buffer is left out.
    if (n > lc.mem_size - 23)
        return;
    char *end = lc.mem_start + lc.mem_size;
    if (lc.mem_pos + n + 23 <= end) {
        memcpy(lc.mem_pos, rec + 5, n - 1);
        lc.mem_pos[n - 1] = '\n';
        lc.mem_pos += n;
        memcpy(lc.mem_pos, "END OF LOG\n", 11);
        // On the first lap the end of file moves along with the log. After a wrap it stays put
        // until the log marker passes it, so the older records in between remain readable.
        if (lc.mem_pos + 11 > lc.mem_end) {
            lc.mem_end = lc.mem_pos + 11;
            memcpy(lc.mem_end, "END OF FILE\n", 12);
        }
    } else {
        // Starts again at the front. With 4096 bytes, mem_pos at 4050 and n = 60, 4133 would pass
        // the end: the file now ends at 4050, the record takes bytes 0 to 59 and the log marker
        // starts at 60. mem_end must be set before mem_pos moves, and lies behind the new marker
        // if the record reaches further than the old position.
        char *wrapped = lc.mem_start + n + 11;
        lc.mem_end = lc.mem_pos > wrapped ? lc.mem_pos : wrapped;
        memcpy(lc.mem_start, rec + 5, n - 1);
        lc.mem_start[n - 1] = '\n';
        lc.mem_pos = lc.mem_start + n;
        memcpy(lc.mem_pos, "END OF LOG\n", 11);
        memcpy(lc.mem_end, "END OF FILE\n", 12);
    }
}

// Sends a started record of len characters to the outputs its level asks for.
void deliver(const log_info &info, char *rec, int len)
{
    log_control &lc = log_controls[info.type];
    rec[len] = 0;
    // A capture takes the place of all outputs. The text is kept without a prefix, as log_replay
    // adds a fresh one, and the listener is told once the record is stored.
    if (capturing) {
        int plen = lc.prefix_len;
        capturing->records.push_back({info.type, info.letter, std::string(rec + plen, static_cast<size_t>(len - plen))});
        if (capturing->heard)
            capturing->heard(capturing->records.back(), capturing->listener);
        return;
    }
    if (info.forced || info.level <= lc.file_level)
        zevsyslog(info.type, rec, len);
    // Forced records enter the memory log at any level setting except a negative one, which
    // openzevlog uses to switch it off.
    if ((lc.mem_level >= 0 && info.forced) || info.level <= lc.mem_level)
        memlog_write(lc, rec, len);
    // forced does not count here: a K message, level 5, reaches the file but not a callback
    // limited to level 3.
    if (lc.callback && info.level <= lc.callback_level) {
        int plen = lc.prefix_len;
        lc.callback(rec + plen, static_cast<unsigned>(len - plen));
    }
}

// One record made of the prefix and a text that is already formed.
void emit_text(unsigned type, const char *code, const char *text, int n)
{
    int saved = errno;
    log_info info{type, 0, false, saved, 'X'};
    char rec[LOG_RECORD_SIZE + 2];
    if (startrun(info, code, rec)) {
        int plen = log_controls[type].prefix_len;
        // Cuts the text so that prefix and text stay within LOG_RECORD_SIZE; the two extra bytes
        // of rec are for the newline and zero that zevsyslog appends.
        if (n > LOG_RECORD_SIZE - plen)
            n = LOG_RECORD_SIZE - plen;
        memcpy(rec + plen, text, n);
        deliver(info, rec, plen + n);
    }
    errno = saved;
}

// Rewrites the tail of every type's prefix from the current session numbers, in place and without
// rebuilding the rest.
void update_suffix()
{
    if (log_controls[0].suffix_len == 0)
        logmsg(0, "SLOG-703-K %s(): Adding session ID as PID suffix", "update_suffix");
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t) {
        log_control &lc = log_controls[t];
        if (lc.prefix_len == 0) {
            // setlogprefix zeroes the numbers that are about to be printed, so they are kept
            // across the call.
            int s = log_session, ss = log_subsession;
            setlogprefix(t);
            log_session = s;
            log_subsession = ss;
        }
        // Drops the old suffix, then overwrites the closing "]: ". From "name[123]: ", session 7
        // writes ".7]: ", 5 characters, so suffix_len is 2 and the result is "name[123.7]: ".
        // Adding subsession 2 later starts at the same place and gives "name[123.7.2]: ".
        lc.prefix_len -= lc.suffix_len;
        char *at = lc.prefix + lc.prefix_len - 3;
        int room = LOG_PREFIX_SIZE - (lc.prefix_len - 3);
        int n = log_subsession > 0 ? zevsnprintf(at, room, ".%d.%d]: ", log_session, log_subsession)
                                   : zevsnprintf(at, room, ".%d]: ", log_session);
        lc.suffix_len = n - 3;
        lc.prefix_len += lc.suffix_len;
    }
}

} // namespace

log_control log_controls[LOG_TYPE_COUNT] = {initial_control("debug"), initial_control("stats")};

namespace {

// At start the file and callback levels are 6 and the memory level 7, but without a buffer that 7
// does not count: the result is 6, and D messages are dropped at the call.
int top_level_of(const log_control &lc)
{
    int top = lc.file_level;
    if (lc.mem_pos && lc.mem_level > top)
        top = lc.mem_level;
    if (lc.callback && lc.callback_level > top)
        top = lc.callback_level;
    return top;
}

} // namespace

// Has to stay below log_controls: its initialiser reads those entries, and within a file such
// variables are set up in order of definition.
int log_top_level[LOG_TYPE_COUNT] = {top_level_of(log_controls[0]), top_level_of(log_controls[1])};

void log_levels_changed(unsigned type)
{
    if (type < LOG_TYPE_COUNT)
        log_top_level[type] = top_level_of(log_controls[type]);
}
int log_failed;
unsigned log_reopen_request;

void logmsg_format(unsigned type, const char *form, ...)
{
    check_type(type);
    int saved = errno;
    log_info info{type, 0, false, saved, 'X'};
    char rec[LOG_RECORD_SIZE + 2];
    if (!startrun(info, form, rec)) {
        errno = saved;
        return;
    }
    // Read after startrun, which may just have built the prefix.
    int plen = log_controls[type].prefix_len;
    va_list ap;
    va_start(ap, form);
    int n = zevvprintf(rec + plen, LOG_RECORD_SIZE - plen, form, ap);
    va_end(ap);
    // When the count reaches the limit the text may have been cut, so the length is taken from
    // what is really in the buffer.
    if (plen + n >= LOG_RECORD_SIZE)
        n = static_cast<int>(strlen(rec + plen));
    deliver(info, rec, plen + n);
    errno = saved;
}

// Only the pointer is kept: the capture must outlive the matching log_capture_end. A second begin
// replaces the first; a caller that nests can save log_capture_current and begin with it again.
void log_capture_begin(log_capture *capture) { capturing = capture; }

void log_capture_end() { capturing = nullptr; }

log_capture *log_capture_current() { return capturing; }

void log_replay(const log_capture &capture)
{
    // startrun looks only at the tenth character, so this code merely carries the letter and is
    // not printed. Replay belongs after the capture has ended, as otherwise the records would be
    // captured again. The stamp shows the time of the replay.
    char code[] = "SLOG-000-X";
    for (const log_capture::record &r : capture.records) {
        code[9] = r.letter;
        emit_text(r.type, code, r.text.data(), static_cast<int>(r.text.size()));
    }
}

void stderr_callback(const char *text, unsigned length)
{
    int saved = errno;
    write_all(2, text, length);
    write_all(2, "\n", 1);
    errno = saved;
}

void setlogcallback(log_callback callback, int level)
{
    log_controls[0].callback = callback;
    log_controls[0].callback_level = level;
    log_levels_changed(0);
}

// Builds "<1##>stamp[.usec] host name[pid]: " from the current settings and drops any session
// suffix. It has to run again whenever the mode, the microsecond option, the program name or the
// process id changes.
void setlogprefix(unsigned type)
{
    check_type(type);
    log_control &lc = log_controls[type];
    timeval tv;
    if (gettimeofday(&tv, nullptr) != 0)
        tv = timeval{};
    lc.prefix_second = tv.tv_sec;
    write_stamp(lc.prefix, tv.tv_sec);
    int len = 20;
    if (lc.options & 1) {
        lc.usec_pos = len;
        memcpy(lc.prefix + len, ".      ", 7);
        len += 7;
    }
    lc.prefix[len++] = ' ';
    bool known = prog_name[0] != 0;
    const char *name = known ? prog_name : "unknown";
    // Room for the name, the process id and the longest session suffix.
    int tail = static_cast<int>(strlen(name)) + 40;
    if (lc.mode == -1) {
        char host[257];
        host_short_name(host, sizeof host);
        int n = static_cast<int>(strlen(host));
        // The host name gives way so that the rest fits: with a six-letter program name and no
        // microseconds, 120 - 21 - 46 - 1 leaves 52 characters for it.
        if (n > LOG_PREFIX_SIZE - len - tail - 1)
            n = LOG_PREFIX_SIZE - len - tail - 1;
        if (n > 0) {
            memcpy(lc.prefix + len, host, n);
            len += n;
            lc.prefix[len++] = ' ';
        }
    }
    int n = zevsnprintf(lc.prefix + len, LOG_PREFIX_SIZE - len, "%s[%u]: ", name, static_cast<unsigned>(prog_pid));
    // Set before the panic below: with a length of 0, that message would call this function again
    // without end.
    lc.prefix_len = len + n;
    lc.suffix_len = 0;
    log_session = 0;
    log_subsession = 0;
    if (!known) {
        logmsg(0, "SLOG-009-X **PANIC** [%[]s:%d] %[]s(): Function initarg() has not been called", __FILE_NAME__,
               __LINE__, "setlogprefix");
        abort();
    }
}

// Switches a log type to a file, to standard error or to a system log facility, then applies
// levels and memory settings. A return of -1 comes before the prefix and the levels are touched,
// but after the rate limit, backup file and failure mode are stored.
int openzevlog(unsigned type, int facility, const char *forward_file, int file_level, int hexdump_size,
               int failure_mode, const char *backup_file, int mem_key, int mem_level, long mem_size,
               int ratelimit_interval, int usec, int quiet)
{
    check_type(type);
    log_control &lc = log_controls[type];
    logmsg(type, "SLOG-910-D %s(): [%s] Changing log from mode=%d, fd=%d to fac=%d, fn=%[']s", "openzevlog", lc.name,
           lc.mode, lc.fd, facility, forward_file);
    lc.ratelimit_interval = ratelimit_interval;
    free(lc.backup_file);
    lc.backup_file = backup_file ? strdup(backup_file) : nullptr;
    lc.failure_mode = failure_mode;
    char buf[300];
    // The backup file is opened only to prove that it can be, and closed at once.
    if (failure_mode == 1) {
        const char *path = backup_file ? log_path(backup_file, buf, sizeof buf) : nullptr;
        int fd = path ? open_append(path) : -1;
        if (fd < 0) {
            log_errno("VELK-100-E", "open", __FILE_NAME__, __LINE__);
            logmsg(type, "SLOG-100-C %s(): [%s] Backup log file (%[']s) open failed", "openbaklog", lc.name,
                   backup_file);
            return -1;
        }
        close(fd);
    } else if (failure_mode != 0 && failure_mode != 2) {
        ZEV_INVALID_IN("openbaklog", "failure mode", failure_mode);
    }
    lc.hexdump_size = hexdump_size;
    if (facility == -1) {
        if (forward_file) {
            free(lc.forward_file);
            lc.forward_file = strdup(forward_file);
            const char *path = log_path(forward_file, buf, sizeof buf);
            if (!path)
                return -1;
            // The new file is opened before the old log is given up, so a failure leaves the old
            // output in use.
            int fd = open_append(path);
            if (fd < 0) {
                log_errno("VELK-100-E", "open", __FILE_NAME__, __LINE__);
                logmsg(type, "SLOG-110-C %s(): [%s] Forwarding log to %[']s failed", "openzevlog", lc.name,
                       forward_file);
                return -1;
            }
            logmsg(type, "SLOG-710-K %s(): [%s] Closing log, forwarding to %[']s file ...", "openzevlog", lc.name,
                   forward_file);
            // resetlog closes the old descriptor and selects standard error, so the new descriptor
            // must be stored after it, and the closing message logged before it.
            resetlog(type);
            lc.fd = fd;
            lc.is_tty = isatty(fd);
        } else if (lc.mode != -1) {
            logmsg(type, "SLOG-711-K %s(): [%s] Closing log, switching to stderr ...", "openzevlog", lc.name);
            resetlog(type);
        }
        lc.options = usec ? (lc.options | 1u) : (lc.options & ~1u);
    } else {
        if (forward_file) {
            logmsg(0, "SLOG-011-X **PANIC** [%[]s:%d] %[]s(): Syslog facility (%d) && filename (%[']s) specified",
                   __FILE_NAME__, __LINE__, "openzevlog", facility, forward_file);
            abort();
        }
        ZEV_ASSERT(facility >= 0 && facility <= 7);
        if (lc.mode == -1) {
            lc.priority_row = priorities.rows[facility];
            logmsg(type, "SLOG-712-K %s(): [%s] Forwarding log to LOCAL%d facility ...", "openzevlog", lc.name,
                   facility);
            if (syslog_connect(type) != 0)
                return -1;
        }
        lc.options &= ~1u;
    }
    // The host name depends on the mode and the fraction on the option, both of which may just
    // have changed; no message may come between those changes and this call.
    setlogprefix(type);
    if (mem_level != 0)
        lc.mem_level = mem_level;
    lc.mem_key = mem_key;
    // Without a key the level becomes -1, which keeps even forced records out of the memory log.
    if (mem_key == 0)
        lc.mem_level = -1;
    log_levels_changed(type);
    // At least the 23 bytes of the two markers, rounded up to whole blocks of 4096: 0 gives 4096
    // and 5000 gives 8192.
    long size = mem_size < 23 ? 23 : mem_size;
    lc.mem_size = (size + 4095) / 4096 * 4096;
    if (!quiet && cfg_file_name[0])
        logmsg(type, "SLOG-700-K %s(): [%s] Starting %s version %[']s, configuration file %[']s ...", "openzevlog",
               lc.name, prog_name, version_tag, cfg_file_name);
    if (file_level != 0)
        lc.file_level = file_level;
    log_levels_changed(type);
    logmsg(type, "SLOG-911-D %s(): [%s] Log changed to mode=%d, fd=%d", "openzevlog", lc.name, lc.mode, lc.fd);
    return 0;
}

int setloglevel(int level)
{
    int old = log_controls[0].file_level;
    // Levels up to 2 are ignored, so a call with 0 just reads the current level.
    if (level > 2) {
        log_controls[0].file_level = level;
        log_levels_changed(0);
        logmsg(0, "SLOG-720-K %s(): [%s] Log level set to %d (%s)", "setloglevel", log_controls[0].name, level,
               level <= 9 ? level_names[level] : "?");
    }
    return old;
}

int getloglevel() { return log_controls[0].file_level; }

// Returns the old level when it raised it and 0 when it did not. forceloglevel ignores 0, so
// handing it this result later restores the level in both cases.
int raiseloglevel(int level)
{
    int old = log_controls[0].file_level;
    if (old < level) {
        log_controls[0].file_level = level;
        log_levels_changed(0);
        return old;
    }
    return 0;
}

int forceloglevel(int level)
{
    if (level != 0)
        log_controls[0].file_level = level;
    log_levels_changed(0);
    return level;
}

void decloglevel()
{
    // Stops at 3, the lowest level setloglevel accepts.
    if (log_controls[0].file_level > 3)
        setloglevel(log_controls[0].file_level - 1);
}

void incloglevel()
{
    if (log_controls[0].file_level != 9)
        setloglevel(log_controls[0].file_level + 1);
}

void setlogident()
{
    const char *arg = prog_argv && prog_argv[0] ? prog_argv[0] : "";
    const char *slash = strrchr(arg, '/');
    if (slash)
        arg = slash + 1;
    // Logged before the prefixes are rebuilt. The rebuild below also ends any session suffix.
    if (strcasecmp(arg, prog_name) != 0)
        logmsg(0, "SLOG-702-K %s(): Changing program name to %[']s ...", "setlogident", prog_name);
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t)
        setlogprefix(t);
}

int setlogsession(int number)
{
    int old = log_session;
    // A new session starts without a subsession; both numbers must be set before update_suffix
    // prints them.
    log_session = number;
    log_subsession = 0;
    update_suffix();
    return old;
}

int setlogsubsession(int number)
{
    int old = log_subsession;
    log_subsession = number;
    update_suffix();
    return old;
}

void lognewprocess(int parent_pid)
{
    // The cached prefixes still show the parent's process id and session. prog_pid has to hold the
    // new id by now.
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t)
        setlogprefix(t);
    if (proc_kind == PROC_KIND_AUX)
        logmsg(0, "SLOG-701-D %s: New process started by process %d", prog_name, parent_pid);
    else
        logmsg(0, "SLOG-701-K %s: New process started by process %d", prog_name, parent_pid);
}

// Falls back to standard error in descriptor mode. Levels, options and the prefix are left as they
// are.
void resetlog(unsigned type)
{
    check_type(type);
    log_control &lc = log_controls[type];
    if (lc.fd != -1 && lc.fd != 2)
        close(lc.fd);
    lc.fd = 2;
    lc.is_tty = isatty(2);
    lc.mode = -1;
}

void resetlogs()
{
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t)
        resetlog(t);
}

void refreshlogs()
{
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t) {
        setlogprefix(t);
        log_controls[t].is_tty = log_controls[t].fd >= 0 && isatty(log_controls[t].fd);
    }
}

void log_text(const char *code, const char *text)
{
    if (!text)
        return;
    ZEV_CHECK_NULL(code);
    char line[LOG_RECORD_SIZE];
    for (;;) {
        const char *nl = strchr(text, '\n');
        size_t piece = nl ? static_cast<size_t>(nl - text) : strlen(text);
        // Keeps code, separator and text, at most 10 + 3 + 4100 bytes, inside line. The rest of a
        // longer line is dropped, as the next turn starts after the newline. Text that ends in a
        // newline yields one last record with nothing after the separator.
        if (piece > 4100)
            piece = 4100;
        size_t clen = strnlen(code, 10);
        memcpy(line, code, clen);
        memcpy(line + clen, " > ", 3);
        memcpy(line + clen + 3, text, piece);
        emit_text(0, code, line, static_cast<int>(clen + 3 + piece));
        if (!nl)
            break;
        text = nl + 1;
    }
}

void log_errno(const char *code, const char *call, const char *file, unsigned line)
{
    int e = errno;
    int count = static_cast<int>(sizeof errno_names / sizeof errno_names[0]);
    const char *name = e >= 0 && e < count ? errno_names[e] : "errno";
    char text[1024];
    // The %m below reads errno, so it must hold the caller's value when the text is formatted.
    errno = e;
    int n = zevsnprintf(text, sizeof text, "%s [%s:%u] %s(): %m (%s=%d)", code, file, line, call, name, e);
    if (n >= static_cast<int>(sizeof text))
        n = static_cast<int>(strlen(text));
    emit_text(0, code, text, n);
    errno = e;
}

void log_hexdump(const char *code, const void *data, int length, int size)
{
    if (length <= 0)
        return;
    ZEV_CHECK_NULL(code);
    char line[250];
    size_t clen = strnlen(code, 10);
    memcpy(line, code, clen);
    if (!data) {
        static const char tail[] = "       >(null pointer specified)";
        memcpy(line + clen, tail, sizeof tail - 1);
        emit_text(0, code, line, static_cast<int>(clen + sizeof tail - 1));
        return;
    }
    // Without a size the configured one applies; if that is not positive either, size ends as 0
    // and the data is dumped whole.
    if (size <= 0)
        size = log_controls[0].hexdump_size;
    if (size < 0)
        size = 0;
    size = (size + 31) / 32 * 32;
    const unsigned char *b = static_cast<const unsigned char *>(data);
    int skip_at = -1, skip = 0;
    // Long data loses its middle. For 200 bytes and a size of 80, rounded up to 96, skip_at is 48
    // and skip 96: bytes 0 to 47 and 144 to 199 are shown. Both are multiples of 16, so the loop
    // meets skip_at exactly and the offsets stay aligned; the 15 makes sure that at least one row
    // is skipped.
    if (size > 0 && length > size + 15) {
        skip_at = size / 2;
        skip = (length - size) / 16 * 16;
    }
    for (int off = 0; off < length;) {
        if (off == skip_at)
            off += skip;
        int n = length - off < 16 ? length - off : 16;
        int len = static_cast<int>(clen);
        line[len++] = ' ';
        hexup2str(line + len, 5, static_cast<uint32_t>(off), 4, '0');
        len += 4;
        line[len++] = ' ';
        line[len++] = ' ';
        line[len++] = '>';
        for (int i = 0; i < n; ++i)
            line[len++] = b[off + i] >= 32 && b[off + i] <= 126 ? static_cast<char>(b[off + i]) : '.';
        line[len++] = '<';
        // A short last row is padded so that its hex part starts in the same column as the others.
        while (len < 39)
            line[len++] = ' ';
        for (int i = 0; i < n; ++i) {
            hexup2str(line + len, 3, b[off + i], 2, '0');
            len += 2;
            if (i % 2 == 1 && i + 1 < n)
                line[len++] = ' ';
        }
        emit_text(0, code, line, len);
        off += n;
    }
}

// Returns 0 when the caller may log and -1 when it is too soon. With an interval of 60, a pass at
// 1000 blocks up to 1060 and the next comes at 1061. All callers share this one window.
int log_ratelimit()
{
    time_t now = time(nullptr);
    log_control &lc = log_controls[0];
    if (now > lc.ratelimit_next) {
        lc.ratelimit_next = now + lc.ratelimit_interval;
        return 0;
    }
    return -1;
}

// -1 means no such limit, as in descriptor mode; otherwise the answer is what the 1024-byte cut in
// zevsyslog leaves after the prefix.
int log_room(unsigned type)
{
    check_type(type);
    if (log_controls[type].mode == -1)
        return -1;
    return 1024 - log_controls[type].prefix_len;
}

int log_reconnect()
{
    if (!log_failed)
        return 0;
    for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t)
        if (syslog_connect(t) != 0)
            return -1;
    return 0;
}

// Reports failure for each type, so openzevlog returns -1 when a facility is asked for in
// descriptor mode.
int syslog_connect(unsigned) { return -1; }

void log_exit_hook() {}
