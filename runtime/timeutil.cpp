/*
 * Reads the wall clock through gettimeofday() and turns seconds into calendar texts. A failing
 * clock call is logged and then handed to ZEV_PANIC, so callers get no error code. unow() supplies
 * elapsed_usec() and zevprintunow(). A text is made by zevprintt(), which breaks the time down
 * with zevmktm() and formats it with zevprintm(); a result equal to size means that no complete
 * text was stored.
 */
#include "runtime/timeutil.h"

#include <cstdio>
#include <cstring>

#include "runtime/log.h"

time_t now(void)
{
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        log_errno("VELK-100-E", "gettimeofday", __FILE_NAME__, __LINE__);
        ZEV_PANIC("LIBT-001-X **PANIC** [%[]s:%d] %[]s(): Call of gettimeofday() failed");
    }
    return tv.tv_sec;
}

void unow(struct timeval *tv)
{
    ZEV_CHECK_NULL(tv);
    if (gettimeofday(tv, nullptr) != 0) {
        log_errno("VELK-100-E", "gettimeofday", __FILE_NAME__, __LINE__);
        ZEV_PANIC("LIBT-001-X **PANIC** [%[]s:%d] %[]s(): Call of gettimeofday() failed");
    }
    logmsg(0, "LIBT-901-F %s(): Current time: %[s.6]T", "unow", tv);
}

// Works in signed 64-bit microseconds: from 10 s 900000 us to 12 s 100000 us gives 2 * 1000000 -
// 800000 = 1200000. When the clock was set back between two readings, the negative result becomes
// 0 unless allow_negative is set.
int64_t difftimevals(const struct timeval *earlier, const struct timeval *later, int allow_negative)
{
    ZEV_CHECK_NULL(earlier);
    ZEV_CHECK_NULL(later);
    int64_t d = (static_cast<int64_t>(later->tv_sec) - earlier->tv_sec) * 1000000 +
                (static_cast<int64_t>(later->tv_usec) - earlier->tv_usec);
    if (d < 0 && !allow_negative) {
        logmsg(0, "LIBT-120-W difftimevals(): Negative time difference (%[.6]8)", d);
        return 0;
    }
    return d;
}

int64_t elapsed_usec(const struct timeval *earlier)
{
    struct timeval t;
    unow(&t);
    return difftimevals(earlier, &t, 0);
}

void zevmktm(struct tm *tm, time_t seconds, int flags)
{
    ZEV_CHECK_NULL(tm);
    if (flags & ZEVTIME_LOCAL)
        localtime_r(&seconds, tm);
    else
        gmtime_r(&seconds, tm);
}

int zevprintm(char *dst, int size, int, const char *form, const struct tm *tm)
{
    if (size <= 0)
        return size;
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(form);
    ZEV_CHECK_NULL(tm);
    // strftime() also answers 0 for an empty result, so an empty form is settled here and not
    // taken for a text that did not fit.
    if (!form[0]) {
        dst[0] = 0;
        return 0;
    }
    size_t n = strftime(dst, size, form, tm);
    if (n == 0) {
        dst[0] = 0;
        return size;
    }
    return static_cast<int>(n);
}

int zevprintt(char *dst, int size, int flags, const char *form, time_t seconds)
{
    if (size < 1)
        return size;
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(form);
    const char *fixed = seconds == -1 ? "[-1]" : seconds == 0 ? "[0]" : nullptr;
    if (fixed) {
        int n = static_cast<int>(strlen(fixed));
        if (size > n + 1) {
            memcpy(dst, fixed, n + 1);
            return n;
        }
        dst[0] = 0;
        return size;
    }
    struct tm tm;
    zevmktm(&tm, seconds, flags);
    return zevprintm(dst, size, 0, form, &tm);
}

const char *zevprintunow(void)
{
    static char text[28];
    struct timeval tv;
    unow(&tv);
    // With a four-digit year the date and its dot take 20 characters; six digits of microseconds
    // and the zero make 27 of the 28 bytes. The next call overwrites the static text.
    int n = zevprintt(text, sizeof text, ZEVTIME_LOCAL, "%Y/%m/%d %H:%M:%S.", tv.tv_sec);
    if (n < static_cast<int>(sizeof text))
        snprintf(text + n, sizeof text - n, "%06ld", static_cast<long>(tv.tv_usec));
    return text;
}
