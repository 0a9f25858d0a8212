/*
 * Checks the formatter behind zevsnprintf and zevvprintf, and the number converters next to it,
 * against fixed texts and return values. Cases that need only the text go through fmt, which
 * renders into a buffer of a given size; where the return value or the cut matters, a small array
 * is passed to zevsnprintf directly. A LogCapture made at the start of a test collects the LIBU
 * messages, so overflow warnings can be counted. Two pieces of state outlive a call: errno, set
 * just before each %m that reads it, and the printer registered for 'a', which its test takes out
 * again.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sys/time.h>

#include "runtime/util.h"
#include "runtime/zevprintf.h"
#include "tests/runtime/logcapture.h"

namespace {

// The size must leave room for the terminating zero, since the result is read up to it. The return
// value of zevvprintf is dropped here.
std::string fmt(int size, const char *form, ...)
{
    // Filled with '#' instead of zeros, so that the terminating zero has to come from the
    // formatter.
    std::vector<char> buf(size > 0 ? size : 1, '#');
    va_list ap;
    va_start(ap, form);
    zevvprintf(buf.data(), size, form, ap);
    va_end(ap);
    return std::string(buf.data());
}

TEST(Formatter, QuotingAndText)
{
    // Made before the table, because the fmt calls run while the rows are being initialised.
    LogCapture log;
    struct Row {
        std::string form_out;
        std::string expected;
    };
    const char nl[] = "a\nb";
    // A precision cuts the source text, not the quoted result: "%[\"+.5]s" keeps abcde of
    // abcdefgh, closes the quote and then adds "..." because of the '+'. With "abc" nothing is
    // cut, so no dots follow. '*' takes the length from the arguments, which lets %S print a zero
    // byte inside the text as \0.
    std::vector<Row> rows = {
        {fmt(64, "%[']s", "it's"), "'it\\'s'"},
        {fmt(64, "%[']s", nl), "'a\\nb'"},
        {fmt(64, "%[']s", static_cast<const char *>(nullptr)), "<NULL>"},
        {fmt(64, "%[]s", "a b"), "a\\ b"},
        {fmt(64, "%s", "a b"), "a b"},
        {fmt(64, "%[\"+.5]s", "abcdefgh"), "\"abcde\"..."},
        {fmt(64, "%[\"+]s", "abc"), "\"abc\""},
        {fmt(64, "%[$]s", "a\"$`\\"), "\"a\\\"\\$\\`\\\\\""},
        {fmt(64, "%[(]s", "f(x)"), "(f\\(x\\))"},
        {fmt(64, "%[.]s", "a.b\\c"), "a\\.b\\\\c"},
        {fmt(64, "%[']s", "\x01\x8a"), "'\\x01\\x8A'"},
        {fmt(64, "%[']s", "back\\slash"), "'back\\\\slash'"},
        {fmt(64, "%s", "back\\slash"), "back\\slash"},
        {fmt(64, "%[8]s|%[-8]s|", "ab", "cd"), "      ab|cd      |"},
        {fmt(64, "%.3s|%5s|%-5s|", "abcdef", "ab", "ab"), "abc|   ab|ab   |"},
        {fmt(64, "%s", static_cast<const char *>(nullptr)), "<NULL>"},
        {fmt(64, "%[*]S", 3, "a\0b"), "a\\0b"},
        {fmt(64, "%[+.2*']S", 4, "abcd"), "'ab'..."},
        {fmt(64, "%c%c%c", 'a', '\'', '\n'), "a\\'\\n"},
        {fmt(64, "%[x]c", 138), "\\x8A"},
        {fmt(64, "%[']c", '\''), "'\\''"},
        {fmt(64, "100%%"), "100%"},
        {fmt(64, "ends in %"), "ends in %"},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].form_out, rows[i].expected) << "row " << i;
    EXPECT_TRUE(log.with("LIBU-320").empty());
}

TEST(Formatter, Numbers)
{
    LogCapture log;
    int x = 0;
    char ptr[64];
    snprintf(ptr, sizeof ptr, "0x%016lx", reinterpret_cast<unsigned long>(&x));
    // The 1 and 2 directives keep the low bytes: 0x1ff gives 255 and 0x12345 gives 0x2345, which
    // is 9029. A precision places a decimal point in an integer, so 1250 with .2 is 12.50; a zero
    // fraction is dropped by the 4 directive (1200 gives 12) but kept by the 8 directive (2000
    // with .3 gives 2.000).
    struct Row {
        std::string got, expected;
    } rows[] = {
        {fmt(64, "%[08b]4", 5), "00000101"},
        {fmt(64, "%[.2]4", 1250), "12.50"},
        {fmt(64, "%[.2]4", 1200), "12"},
        {fmt(64, "%[.3]8", int64_t{-1500}), "-1.500"},
        {fmt(64, "%[.3]8", int64_t{2000}), "2.000"},
        {fmt(64, "%[x]4|%[s]4|%[]4", 255, -2, -2), "ff|-2|4294967294"},
        {fmt(64, "%[s]8|%[]8", int64_t{-3}, int64_t{1} << 40), "-3|1099511627776"},
        {fmt(64, "%[b]1|%[]1|%[]2", 0x105, 0x1ff, 0x12345), "101|255|9029"},
        {fmt(64, "%d|%5d|%05d|%-5d|", -7, 42, -7, 3), "-7|   42|-0007|    3|"},
        {fmt(64, "%hd|%hu", 0x18000, 0x18000), "-32768|98304"},
        {fmt(64, "%Ld|%qu|%ld", int64_t{-5000000000}, uint64_t{1} << 63, -1L), "-5000000000|9223372036854775808|-1"},
        {fmt(64, "%x|%X|%o|%u", 0xabcu, 0xabcu, 8u, 4000000000u), "abc|ABC|10|4000000000"},
        {fmt(64, "%p", static_cast<void *>(&x)), ptr},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].got, rows[i].expected) << "row " << i;
}

// Callback for %F. It returns the count from zevsnprintf, which equals room on overflow, so the
// outer formatter can tell how far the text reached.
int print_pair(char *dst, int room, const void *value)
{
    const int *v = static_cast<const int *>(value);
    return zevsnprintf(dst, room, "<%d,%d>", v[0], v[1]);
}

TEST(Formatter, CallbacksDumpsAndTimes)
{
    LogCapture log;
    int pair[2] = {3, 4};
    EXPECT_EQ(fmt(64, "at %[]F!", print_pair, static_cast<const void *>(pair)), "at <3,4>!");
    unsigned char bytes[16];
    // Multiples of 17 are 0x00, 0x11 up to 0xff, so a byte dumped out of place is easy to spot.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i * 17);
    EXPECT_EQ(fmt(64, "%[16]x", bytes), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(fmt(64, "%[2]X|%[0]x|%[4]x", bytes + 10, bytes, static_cast<const void *>(nullptr)), "AABB||<NULL>");

    timeval tv{1000000000, 123456};
    struct tm tm;
    time_t t = tv.tv_sec;
    // The expected texts come from the local time of the same second, so the test holds in any
    // time zone.
    localtime_r(&t, &tm);
    char full[32], day[16], clock[16];
    strftime(full, sizeof full, "%Y/%m/%d %H:%M:%S", &tm);
    strftime(day, sizeof day, "%Y/%m/%d", &tm);
    strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    EXPECT_EQ(fmt(64, "%[]T", &tv), full);
    EXPECT_EQ(fmt(64, "%[d]T|%[T]T", &tv, &tv), std::string(day) + "|" + clock);
    EXPECT_EQ(fmt(64, "%[s.6]T", &tv), "1000000000.123456");
    EXPECT_EQ(fmt(64, "%[s.3]T", &tv), "1000000000.123");
    EXPECT_EQ(fmt(64, "%[s]t|%[]t|%[.6]t", time_t{42}, time_t{0}, time_t{-1}), "42|[0]|[-1]");
    // Seconds of zero print as zeros on the clock, whatever the time zone; the expected text is
    // therefore fixed.
    timeval midnight{0, 5};
    EXPECT_EQ(fmt(64, "%[T]T", &midnight), "00:00:00");
    EXPECT_EQ(fmt(64, "%[-12s]t|", time_t{42}), "42          |");
}

TEST(Formatter, SystemMessages)
{
    LogCapture log;
    errno = ENOENT;
    EXPECT_EQ(fmt(128, "%m"), strerror(ENOENT));
    errno = 4321;
    EXPECT_EQ(fmt(128, "%m"), "Error: 4321");
    errno = 4321;
    // "Error: 4321" needs 12 bytes with its zero, so in 6 bytes the bare number is printed
    // instead.
    EXPECT_EQ(fmt(6, "%m"), "4321");
    EXPECT_EQ(errno, 4321);
}

TEST(Formatter, Overflow)
{
    LogCapture log;
    char buf[4];
    // A return value equal to the size means overflow. Text that fits returns at most size - 1, as
    // "abc" does below with 3.
    EXPECT_EQ(zevsnprintf(buf, 4, "abcdef"), 4);
    EXPECT_STREQ(buf, "abc");
    auto warned = log.with("LIBU-320-W");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0], "LIBU-320-W zevvprintf(): Insufficient buffer printing form \"abcdef\" into \"abc\"");

    // An escape is written whole or not at all.
    char q[6];
    // After 'ab two characters of room remain, but \x01 takes four, so the escape and the closing
    // quote are both left out.
    EXPECT_EQ(zevsnprintf(q, 6, "%[']s", "ab\x01"), 6);
    EXPECT_STREQ(q, "'ab");
    // A number that does not fit is an overflow too, not a silently shorter number.
    EXPECT_EQ(zevsnprintf(buf, 4, "%d", 123456), 4);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(zevsnprintf(buf, 0, "x"), 0);
    EXPECT_EQ(zevsnprintf(buf, 4, "abc"), 3);
    // A width that the room cannot hold stops before the directive.
    char w[8];
    // Six bytes are left after "ab", so a width of 6 has no place for the zero. A width of 5 just
    // fits and returns 2 + 5 = 7.
    EXPECT_EQ(zevsnprintf(w, 8, "ab%[6]s", "x"), 8);
    EXPECT_STREQ(w, "ab");
    EXPECT_EQ(zevsnprintf(w, 8, "ab%5d", 1), 7);
    EXPECT_STREQ(w, "ab    1");
    EXPECT_EQ(zevsnprintf(w, 8, "ab%6d", 1), 8);
    EXPECT_STREQ(w, "ab");
    // One warning for each call above that returned a nonzero size; the call with size 0 logs
    // nothing.
    EXPECT_EQ(log.with("LIBU-320-W").size(), 5u);
    // The warning shows at most 512 characters of what was written.
    std::string big(600, 'z');
    std::vector<char> out(560);
    EXPECT_EQ(zevsnprintf(out.data(), 560, "%s", big.c_str()), 560);
    EXPECT_EQ(strlen(out.data()), 559u);
    EXPECT_EQ(log.lines.back(), "LIBU-320-W zevvprintf(): Insufficient buffer printing form \"%s\" into \"" +
                                    std::string(512, 'z') + "\"...");
}

TEST(Formatter, Converters)
{
    char b[16];
    EXPECT_EQ(dec2str(b, 4, 123456, 0, ' '), 3);
    EXPECT_STREQ(b, "123");
    EXPECT_EQ(dec2str(b, 4, 123456, 4, ' '), 4);
    // A fill of numeric 0 pads with the digit zero, and the sign counts towards the width of 5.
    EXPECT_EQ(sdec2str(b, 16, -7, 5, 0), 5);
    EXPECT_STREQ(b, "-0007");
    EXPECT_EQ(sdec2str(b, 16, INT32_MIN, 0, ' '), 11);
    EXPECT_STREQ(b, "-2147483648");
    char wide[32];
    EXPECT_EQ(sdec2str64(wide, 32, INT64_MIN, 0, ' '), 20);
    EXPECT_STREQ(wide, "-9223372036854775808");
    // Short of room the most significant digits stay.
    EXPECT_EQ(sdec2str64(b, 8, INT64_MIN, 0, ' '), 7);
    EXPECT_STREQ(b, "-922337");
    EXPECT_EQ(bin2str(b, 16, 5, 8, '0'), 8);
    EXPECT_STREQ(b, "00000101");
    EXPECT_EQ(hexup2str64(b, 16, 0xABCDEFull, 0, ' '), 6);
    EXPECT_STREQ(b, "ABCDEF");
    EXPECT_EQ(dec2str(b, 0, 1, 0, ' '), 0);
    EXPECT_EQ(hexval('a'), 10);
    EXPECT_EQ(hexval('F'), 15);
    EXPECT_EQ(hexval('g'), -1);
    // The entry with a null name ends the table; a code not found before it gives a null pointer.
    const name_entry table[] = {{"one", 1}, {"two", 2}, {nullptr, 0}};
    EXPECT_STREQ(code2entry(table, 2)->name, "two");
    EXPECT_EQ(code2entry(table, 3), nullptr);
    EXPECT_EQ(code2entry(nullptr, 1), nullptr);
}

// Passes on the quoting of the directive and the count from zev_quote, through which the formatter
// notices that room ran out.
int print_tagged(char *dst, int room, const zev_directive *d, const void *rec)
{
    long used = 0;
    int n = zev_quote(dst, room, static_cast<const char *>(rec), -1, d->quote, &used);
    return n;
}

TEST(Formatter, RecordPrinters)
{
    LogCapture log;
    zev_record_printer old = zev_set_record_printer('a', print_tagged);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(fmt(64, "%[']a|%[]a", "a'b", static_cast<const char *>(nullptr)), "'a\\'b'|<NULL>");
    // A printer that runs out of room cuts the text like any directive.
    char small[6];
    EXPECT_EQ(zevsnprintf(small, 6, "%[']a", "abcdef"), 6);
    EXPECT_STREQ(small, "'abcd");
    EXPECT_EQ(log.with("LIBU-320-W").size(), 1u);
    // The registration is not tied to an object, so it would otherwise stay for later tests.
    zev_set_record_printer('a', nullptr);
}

TEST(Formatter, RegularExpressions)
{
    LogCapture log;
    char plain_text[] = "a\"b\nc", expr[] = "^x/y$";
    regexp_obj plain{RE_PLAIN_ICASE, plain_text, nullptr, nullptr};
    regexp_obj re{RE_REGEX, expr, nullptr, nullptr};
    regexp_obj icase{RE_REGEX_ICASE, expr, nullptr, nullptr};
    regexp_obj released{RE_RELEASED, nullptr, nullptr, nullptr};
    // Plain expressions appear in double quotes and regular ones between slashes, with an i added
    // when case is ignored; the d and D options leave these delimiters out. A slash inside the
    // expression is not escaped.
    EXPECT_EQ(fmt(64, "%[]r", &plain), "\"a\\\"b\\nc\"");
    EXPECT_EQ(fmt(64, "%[]r %[]r", &re, &icase), "/^x/y$/ /^x/y$/i");
    EXPECT_EQ(fmt(64, "%[d]r %[D]r %[d]r", &plain, &re, &icase), "a\"b\\nc ^x/y$ ^x/y$");
    EXPECT_EQ(fmt(64, "%[]r %[]r", &released, static_cast<const void *>(nullptr)), "<NORE> <NULL>");
    char buf[64];
    EXPECT_EQ(printregexp(buf, 64, &re, ""), 7);
    EXPECT_STREQ(buf, "/^x/y$/");
    printregexp(buf, 64, &plain, "");
    EXPECT_STREQ(buf, "a\"b\\nc");
}

TEST(FormatterDeath, MisformedDirectivesAndNullDestination)
{
    // EXPECT_DEATH matches its pattern against the standard error of a child process, so the panic
    // text has to be written there.
    log_to_stderr();
    char buf[32];
    EXPECT_DEATH(zevsnprintf(buf, 32, "%[q]s", "x"), "LIBU-020-X \\*\\*PANIC\\*\\* \\[zevprintf.cpp:[0-9]+\\] zevvprintf\\(\\): Directive '%\\[q\\]s' misformed");
    EXPECT_DEATH(zevsnprintf(buf, 32, "a %[xq]s b", "x"), "Directive '%\\[xq\\]s' misformed in form \"a %\\[xq\\]s b\"");
    EXPECT_DEATH(zevsnprintf(buf, 32, "%y and more"), "Directive '%y' misformed");
    EXPECT_DEATH(zevsnprintf(buf, 32, "%[.4]4", 1), "LIBU-020-X");
    EXPECT_DEATH(zevsnprintf(buf, 32, "%[.7]8", int64_t{1}), "LIBU-020-X");
    EXPECT_DEATH(zevsnprintf(buf, 32, "%[]i", "x"), "LIBU-020-X");
    char text[] = "x";
    regexp_obj odd{7, text, nullptr, nullptr};
    EXPECT_DEATH(zevsnprintf(buf, 32, "%[]r", &odd), "LIBU-022-X .*printregexp\\(\\): Unknown regexp type \\(7\\) printing 'x'");
    EXPECT_DEATH(zevsnprintf(nullptr, 32, "abc"), "LIBU-029-X .* NULL destination buffer printing 'abc'");
}

} // namespace
