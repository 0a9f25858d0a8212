// The library log: every message is one coded line ("MODU-123-L text") passed to logmsg.
// The level letter (10th character) decides which outputs get it: the file sink,
// the memory ring buffer and the host callback.
#pragma once
#include <cstdlib>
#include <ctime>

enum { LOG_TYPE_COUNT = 2 };
enum { LOG_RECORD_SIZE = 4200, LOG_PREFIX_SIZE = 120 };

typedef void (*log_callback)(const char *text, unsigned length);

struct log_control {
    const char *name;            // "debug" or "stats"
    const int *priority_row;     // syslog priorities per level for the facility
    char *forward_file;          // kept for reopening
    int mode;                    // -1 descriptor, 0 system log lost, >0 system log connected
    int fd;                      // -1 none, 2 standard error
    int is_tty;
    unsigned options;            // bit 0: microseconds in the time stamp
    int failure_mode;            // 0, 1 or 2
    char *backup_file;
    int mem_key;                 // 0: memory buffer off
    char *mem_start, *mem_pos, *mem_end;
    long mem_size;
    int prefix_len;              // 0 until the prefix is first built
    int suffix_len;
    int usec_pos;
    time_t prefix_second;
    time_t reconnect_second;
    time_t ratelimit_next;
    int ratelimit_interval;
    int hexdump_size;
    int file_level, mem_level, callback_level;
    log_callback callback;
    char prefix[LOG_PREFIX_SIZE];
};

extern log_control log_controls[LOG_TYPE_COUNT];
// Set when a log output failed.
extern int log_failed;
// Bit n asks log type n to reopen its forward file before the next write.
extern unsigned log_reopen_request;

// Levels of the message letters (-1 for any other byte), and whether a letter is always
// delivered.
struct log_letter_table {
    signed char level[256];
    bool forced[256];
    constexpr log_letter_table() : level(), forced()
    {
        for (int i = 0; i < 256; ++i)
            level[i] = -1;
        const char letters[] = "XACEWKNIDTF";
        const signed char levels[] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
        for (int i = 0; letters[i]; ++i) {
            level[static_cast<unsigned char>(letters[i])] = levels[i];
            forced[static_cast<unsigned char>(letters[i])] = i < 4 || letters[i] == 'K';
        }
    }
};
inline constexpr log_letter_table log_letters;

// The highest level an output of the type takes (the memory log counts only once it exists,
// the callback only when there is one), read by every log_dropped. Whatever changes a level,
// the callback or the memory log of a type calls log_levels_changed(type) after.
extern int log_top_level[LOG_TYPE_COUNT];
void log_levels_changed(unsigned type);

// True when no output of the type takes a message of this form. Tested where logmsg is
// called, before any argument is passed or anything formatted; anything odd (an unknown
// type, level or form) is left to logmsg_format, which reports it.
inline bool log_dropped(unsigned type, const char *form)
{
    if (type >= LOG_TYPE_COUNT || !form)
        return false;
    // A literal form is measured by the compiler; any other is scanned.
    if (__builtin_constant_p(__builtin_strlen(form))) {
        if (__builtin_strlen(form) < 10)
            return false;
    } else {
        for (int i = 0; i < 10; ++i)
            if (!form[i])
                return false;
    }
    unsigned char c = static_cast<unsigned char>(form[9]);
    int level = log_letters.level[c];
    if (level < 0 || log_letters.forced[c])
        return false;
    return level > log_top_level[type];
}

// The extended directives of the form are those of zevvprintf. errno is kept. The first
// message needs the program set-up (initarg): without a program name it is the panic SLOG-009-X.
void logmsg_format(unsigned type, const char *form, ...);
// What an argument hands the formatter; a type that is not a plain value overloads it.
template <typename T>
inline T log_arg(T value)
{
    return value;
}
template <typename... Args>
inline void logmsg(unsigned type, const char *form, Args... args)
{
    if (!log_dropped(type, form))
        logmsg_format(type, form, log_arg(args)...);
}
void stderr_callback(const char *text, unsigned length);
void setlogcallback(log_callback callback, int level);

int openzevlog(unsigned type, int facility, const char *forward_file, int file_level,
               int hexdump_size, int failure_mode, const char *backup_file, int mem_key,
               int mem_level, long mem_size, int ratelimit_interval, int usec, int quiet);

int setloglevel(int level);
int getloglevel();
int raiseloglevel(int level);
int forceloglevel(int level);
void decloglevel();
void incloglevel();

void setlogident();
void setlogprefix(unsigned type);
int setlogsession(int number);
int setlogsubsession(int number);
void lognewprocess(int parent_pid);

void resetlog(unsigned type);
void resetlogs();
void refreshlogs();

void log_text(const char *code, const char *text);
void log_errno(const char *code, const char *call, const char *file, unsigned line);
void log_hexdump(const char *code, const void *data, int length, int size);
int log_ratelimit();
int log_room(unsigned type);
int log_reconnect();

// Platform hooks: there is no system log here.
int syslog_connect(unsigned type);
void log_exit_hook();

// Panics shared by every module: log the line, then abort.
#define ZEV_PANIC(form, ...)                                                          \
    do {                                                                              \
        logmsg(0, form, __FILE_NAME__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__); \
        abort();                                                                      \
    } while (0)
#define ZEV_CHECK_NULL(arg)                                                          \
    do {                                                                             \
        if (!(arg))                                                                  \
            ZEV_PANIC("VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", #arg); \
    } while (0)
// The same for a function name other than the enclosing one.
#define ZEV_CHECK_NULL_IN(func, arg)                                                 \
    do {                                                                             \
        if (!(arg)) {                                                                \
            logmsg(0, "VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s",  \
                   __FILE_NAME__, __LINE__, func, #arg);                             \
            abort();                                                                 \
        }                                                                            \
    } while (0)
// The same with the argument's name given as text.
#define ZEV_CHECK_NULL_NAMED(arg, name)                                              \
    do {                                                                             \
        if (!(arg))                                                                  \
            ZEV_PANIC("VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", name); \
    } while (0)
#define ZEV_ASSERT(cond)                                                             \
    do {                                                                             \
        if (!(cond))                                                                 \
            ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", #cond); \
    } while (0)
// A value outside the set the function knows.
#define ZEV_INVALID(what, value) \
    ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", what, (int)(value))
// The same for a function name other than the enclosing one.
#define ZEV_INVALID_IN(func, what, value)                                              \
    do {                                                                               \
        logmsg(0, "VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", __FILE_NAME__, \
               __LINE__, func, what, (int)(value));                                    \
        abort();                                                                       \
    } while (0)
#define ZEV_UNREACHABLE() ZEV_PANIC("VELK-020-X **PANIC** [%[]s:%d] %[]s(): Unreachable code reached")
