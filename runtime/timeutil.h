// Time helpers: current time, differences, broken-down times and their texts. Messages: "LIBT".
#pragma once

#include <cstdint>
#include <ctime>
#include <sys/time.h>

enum { ZEVTIME_LOCAL = 1 }; // flag bit: local time instead of UTC

time_t now(void);
void unow(struct timeval *tv);
int64_t difftimevals(const struct timeval *earlier, const struct timeval *later, int allow_negative);
int64_t elapsed_usec(const struct timeval *earlier);
void zevmktm(struct tm *tm, time_t seconds, int flags);
int zevprintm(char *dst, int size, int unused, const char *form, const struct tm *tm);
int zevprintt(char *dst, int size, int flags, const char *form, time_t seconds);
const char *zevprintunow(void);
