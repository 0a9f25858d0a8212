/*
 * Formats text into a buffer of fixed size from a form with plain "%" directives and bracketed
 * "%[...]" ones. zevvprintf() walks the form, copies literal text and passes each directive to
 * plain_directive() or extended_directive(). Both write through one out_buf, whose full flag stops
 * further output, and take their values in order from one shared argument list. Numbers are first
 * converted in a small buffer and padded in the destination, while quoted text goes through
 * escape_byte(). A result equal to the size tells the caller that the text was cut. Malformed
 * directives are logged and abort the program.
 */
#include "runtime/zevprintf.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "runtime/log.h"
#include "runtime/util.h"

namespace {

const char lower_digits[] = "0123456789abcdef";
const char upper_digits[] = "0123456789ABCDEF";

// Digits of value in base (2, 8, 10, 16), most significant first; returns the count.
int digits_of(uint64_t value, unsigned base, const char *set, char *out)
{
    // 64 places are enough for the longest case, a 64-bit value in base 2.
    char tmp[64];
    int n = 0;
    // The loop runs at least once, so zero gives the digit "0" and not an empty text.
    do {
        tmp[n++] = set[value % base];
        value /= base;
    } while (value);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// The converter contract: digits right-aligned in width, padded, cut at the low end.
// The text is written straight into dst, so any width up to the size fits.
int put_number(char *dst, int size, bool negative, uint64_t value, unsigned base, const char *set,
               int width, int pad)
{
    if (size <= 0)
        return size;
    if (pad == 0)
        pad = '0';
    if (width > size)
        width = size;
    int sign = negative ? 1 : 0;
    char digits[64];
    int nd = digits_of(value, base, set, digits);
    if (nd > size - 1 - sign)
        nd = size - 1 - sign > 0 ? size - 1 - sign : 0;
    // The sign counts toward the width and is written before the padding: -42 with width 6 and pad
    // "0" has two digits and gets three zeros, giving "-00042".
    int padn = width - sign - nd > 0 ? width - sign - nd : 0;
    int len = sign + padn + nd;
    // Only the first size - 1 characters of the text are kept when it fills the size.
    int keep = len >= size ? size - 1 : len;
    int at = 0;
    if (sign && at < keep)
        dst[at++] = '-';
    for (int i = 0; i < padn && at < keep; ++i)
        dst[at++] = static_cast<char>(pad);
    for (int i = 0; i < nd && at < keep; ++i)
        dst[at++] = digits[i];
    dst[at] = 0;
    return len >= size ? size : len;
}

} // namespace

// These converters differ only in base, digit set and value width; put_number() does the work. A
// pad of 0 means the character "0".
int bin2str(char *d, int s, uint32_t v, int w, int p) { return put_number(d, s, false, v, 2, lower_digits, w, p); }
int oct2str(char *d, int s, uint32_t v, int w, int p) { return put_number(d, s, false, v, 8, lower_digits, w, p); }
int dec2str(char *d, int s, uint32_t v, int w, int p) { return put_number(d, s, false, v, 10, lower_digits, w, p); }
int hex2str(char *d, int s, uint32_t v, int w, int p) { return put_number(d, s, false, v, 16, lower_digits, w, p); }
int hexup2str(char *d, int s, uint32_t v, int w, int p) { return put_number(d, s, false, v, 16, upper_digits, w, p); }
int bin2str64(char *d, int s, uint64_t v, int w, int p) { return put_number(d, s, false, v, 2, lower_digits, w, p); }
int oct2str64(char *d, int s, uint64_t v, int w, int p) { return put_number(d, s, false, v, 8, lower_digits, w, p); }
int dec2str64(char *d, int s, uint64_t v, int w, int p) { return put_number(d, s, false, v, 10, lower_digits, w, p); }
int hex2str64(char *d, int s, uint64_t v, int w, int p) { return put_number(d, s, false, v, 16, lower_digits, w, p); }
int hexup2str64(char *d, int s, uint64_t v, int w, int p) { return put_number(d, s, false, v, 16, upper_digits, w, p); }

int sdec2str64(char *d, int s, int64_t v, int w, int p)
{
    // The magnitude of the most negative value still fits an unsigned 64-bit word.
    if (v < 0)
        return put_number(d, s, true, 0 - static_cast<uint64_t>(v), 10, lower_digits, w, p);
    return put_number(d, s, false, static_cast<uint64_t>(v), 10, lower_digits, w, p);
}
int sdec2str(char *d, int s, int32_t v, int w, int p) { return sdec2str64(d, s, v, w, p); }
// Keeps the low 16 bits and reads them as signed, so 65535 prints as "-1".
int sdec2str16(char *d, int s, int v, int w, int p) { return sdec2str64(d, s, static_cast<int16_t>(v & 0xffff), w, p); }

// Gives -1 for a zero byte too, so code that tests two digits in order stops at the end of a text
// before it reads past it.
int hexval(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// When several entries share a code, the first one in the table wins.
const name_entry *code2entry(const name_entry *table, int code)
{
    if (!table)
        return nullptr;
    for (; table->name; ++table)
        if (table->code == code)
            return table;
    return nullptr;
}

namespace {

// A "d" or "D" modifier prints the bare pattern; otherwise printregexp() gets a double quote as
// the delimiter.
int print_regexp_directive(char *dst, int room, const zev_directive *d, const void *rec)
{
    return printregexp(dst, room, static_cast<const regexp_obj *>(rec), d->flags & (ZEVF_d | ZEVF_D) ? nullptr : "\"");
}

// The slots for "a" and "i" stay null until zev_set_record_printer() fills them. Using either
// conversion with a record before that ends in misformed().
zev_record_printer record_printers[3] = {nullptr, nullptr, print_regexp_directive}; // a, i, r

zev_record_printer *printer_slot(char conversion)
{
    switch (conversion) {
    case 'a': return &record_printers[0];
    case 'i': return &record_printers[1];
    case 'r': return &record_printers[2];
    default: return nullptr;
    }
}

// How one byte is written: through the escape table, plus backslash escapes for the
// characters that the quote style reserves. quote 0: no quote style at all.
bool style_escapes(char quote, unsigned char c)
{
    if (quote == 0)
        return false;
    // Every quote style escapes the backslash itself, so an escape that was added can be told from
    // a backslash in the text.
    if (c == '\\')
        return true;
    switch (quote) {
    case ' ': return c == ' ';
    case '.': return c == '.';
    case '"': return c == '"';
    case '\'': return c == '\'';
    case '/': return c == '/';
    // This style is written between double quotes, where a shell still interprets these
    // characters.
    case '$': return c == '"' || c == '$' || c == '`';
    case '(': return c == '(' || c == ')';
    case '<': return c == '<' || c == '>';
    case '[': return c == '[' || c == ']';
    case '{': return c == '{' || c == '}';
    default: return false;
    }
}

// Writes 1, 2 or 4 characters without a zero, so out needs four bytes. In the "'" style an
// apostrophe becomes \', a tab \t, and the bytes 27 and 228 become \x1B and \xE4.
int escape_byte(unsigned char c, char quote, char *out)
{
    if (style_escapes(quote, c)) {
        out[0] = '\\';
        out[1] = static_cast<char>(c);
        return 2;
    }
    if (c >= 32 && c <= 126) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // Indexed by the byte itself: position 0 gives "0" and positions 7 to 13 give "a" to "r". The
    // dots fill positions that the test below keeps out.
    static const char controls[] = "0......abtnvfr";
    if (c == 0 || (c >= 7 && c <= 13)) {
        out[0] = '\\';
        out[1] = controls[c];
        return 2;
    }
    out[0] = '\\';
    out[1] = 'x';
    out[2] = upper_digits[c >> 4];
    out[3] = upper_digits[c & 15];
    return 4;
}

// The styles " " and "." escape their character but put nothing around the text, so both results
// stay 0 for them.
void quote_chars(char quote, char *open, char *close)
{
    *open = *close = 0;
    switch (quote) {
    case '"': case '\'': case '/': *open = *close = quote; break;
    case '$': *open = *close = '"'; break;
    case '(': *open = '('; *close = ')'; break;
    case '<': *open = '<'; *close = '>'; break;
    case '[': *open = '['; *close = ']'; break;
    case '{': *open = '{'; *close = '}'; break;
    default: break;
    }
}

// Output state of one call. Every piece is written whole or not at all, always
// leaving room for the terminating zero.
struct out_buf {
    char *dst;
    int size;
    int len;
    // Once set it stays set, and put() and put_cut() then write nothing more, so a short later
    // piece cannot appear behind a gap.
    bool full;

    // Counts the byte for the terminating zero, so at most room() - 1 characters can still be
    // added.
    int room() const { return size - len; }
    bool put(const char *s, int n)
    {
        // A piece that does not fit is refused as a whole, which keeps an escape such as \x1B from
        // being torn apart.
        if (full || len + n + 1 > size) {
            full = true;
            return false;
        }
        memcpy(dst + len, s, n);
        len += n;
        return true;
    }
    bool putc(char c) { return put(&c, 1); }
    // Literal text: what fits is copied.
    bool put_cut(const char *s, int n)
    {
        if (full)
            return false;
        // With size 8 and 5 characters stored, 2 more fit; "abc" then leaves "ab" and marks the
        // output full.
        int fit = size - 1 - len;
        if (n <= fit) {
            memcpy(dst + len, s, n);
            len += n;
            return true;
        }
        if (fit > 0) {
            memcpy(dst + len, s, fit);
            len += fit;
        }
        full = true;
        return false;
    }
    bool pad(int n)
    {
        for (int i = 0; i < n; ++i)
            if (!putc(' '))
                return false;
        return true;
    }
};

// Counts what put_quoted() will write, including quotes and escapes, so that padding in front of
// the text can be worked out beforehand.
long quoted_length(const char *text, long n, char quote)
{
    char open, close, tmp[4];
    quote_chars(quote, &open, &close);
    long len = (open ? 1 : 0) + (close ? 1 : 0);
    for (long i = 0; i < n; ++i)
        len += escape_byte(static_cast<unsigned char>(text[i]), quote, tmp);
    return len;
}

// Writes n bytes in the quote style; false when it stopped for want of room.
bool put_quoted(out_buf &o, const char *text, long n, char quote, long *consumed)
{
    char open, close, tmp[4];
    quote_chars(quote, &open, &close);
    // Counts bytes of the source and not of the output, so a caller can continue at text +
    // *consumed after a stop.
    if (consumed)
        *consumed = 0;
    if (open && !o.putc(open))
        return false;
    for (long i = 0; i < n; ++i) {
        int k = escape_byte(static_cast<unsigned char>(text[i]), quote, tmp);
        // When room runs out the closing quote is missing as well.
        if (!o.put(tmp, k))
            return false;
        if (consumed)
            *consumed = i + 1;
    }
    return !close || o.putc(close);
}

// Wraps the va_list so that it can be passed by reference. Where va_list is an array type, a plain
// parameter would decay to a pointer, and values taken in a called function have to advance the
// caller's list too.
struct args {
    va_list ap;
};

// End of an extended directive whose modifiers are bad: behind its conversion character.
const char *bracket_end(const char *p)
{
    const char *r = strchr(p, ']');
    if (!r)
        return p + strlen(p);
    // Includes the conversion character behind the bracket, if there is one, so the message shows
    // the whole directive.
    return r[1] ? r + 2 : r + 1;
}

// Names the directive from its "%" up to end (exclusive).
[[noreturn]] void misformed(const char *start, const char *end, const char *form)
{
    char directive[64];
    // A directive longer than 63 characters is cut to leave space for the zero.
    size_t n = static_cast<size_t>(end - start) < sizeof directive ? static_cast<size_t>(end - start) : sizeof directive - 1;
    memcpy(directive, start, n);
    directive[n] = 0;
    logmsg(0, "LIBU-020-X **PANIC** [%[]s:%d] %[]s(): Directive %[']s misformed in form %[\"]s",
           __FILE_NAME__, __LINE__, "zevvprintf", directive, form);
    abort();
}

// A converted number with padn pad characters in front of its digits (behind a sign).
// The padding goes straight into the destination: a width is limited by the room left,
// not by the small buffer the digits were converted in.
bool put_padded(out_buf &o, const char *tmp, int n, int padn, int pad)
{
    int at = 0;
    if (n > 0 && tmp[0] == '-') {
        if (!o.put_cut(tmp, 1))
            return false;
        // The sign is already out, so the padding lands between it and the digits: "-5" with two
        // zeros becomes "-005".
        at = 1;
    }
    char c = static_cast<char>(pad);
    for (int i = 0; i < padn; ++i)
        if (!o.put_cut(&c, 1))
            return false;
    return o.put_cut(tmp + at, n - at);
}

// The digits converted without width, padded to width in the destination.
bool put_number_text(out_buf &o, const char *tmp, int n, int width, int pad)
{
    // n includes a minus sign, so the width covers sign, padding and digits together.
    return put_padded(o, tmp, n, width > n ? width - n : 0, pad);
}

// Plain "%" directive at *pp (behind the "%"); advances *pp.
void plain_directive(out_buf &o, const char *&p, const char *start, const char *form, args &a, int saved_errno)
{
    // Reads flags, width, precision, length letter and conversion in this order. "-" has an effect
    // only for "s"; numbers are aligned to the right.
    bool left = false, zero = false;
    for (;; ++p) {
        if (*p == '-')
            left = true;
        else if (*p == '0')
            zero = true;
        else
            break;
    }
    int width = 0;
    if (*p == '*') {
        width = va_arg(a.ap, int);
        // A negative width from an argument counts as 0. It does not ask for left alignment as it
        // does in printf().
        if (width < 0)
            width = 0;
        ++p;
    } else {
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
    }
    int precision = -1;
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            precision = va_arg(a.ap, int);
            // Also unlike printf(), where a negative precision counts as not given: here it
            // becomes 0 and "%.*s" prints nothing.
            if (precision < 0)
                precision = 0;
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = precision * 10 + (*p++ - '0');
        } else {
            // A dot needs digits or "*" behind it. The end passed on takes in the offending
            // character, unless the form stops there.
            misformed(start, p + (*p ? 1 : 0), form);
        }
    }
    char length = 0;
    if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q')
        length = *p++;
    char conv = *p;
    if (!conv)
        misformed(start, p, form);
    ++p;
    // A width that leaves no byte for the zero cannot be met, so the output is closed at once. The
    // directive's value is then not taken from the list, which has no effect because zevvprintf()
    // stops at a full buffer.
    if (width >= o.room()) {
        o.full = true;
        return;
    }
    int pad = zero ? '0' : ' ';
    char tmp[96];
    int n;
    switch (conv) {
    case 'd':
    case 'i':
        if (length == 'h')
            n = sdec2str16(tmp, sizeof tmp, va_arg(a.ap, int), 0, pad);
        else if (length == 'L' || length == 'q')
            n = sdec2str64(tmp, sizeof tmp, va_arg(a.ap, int64_t), 0, pad);
        else if (length == 'l')
            n = sdec2str64(tmp, sizeof tmp, va_arg(a.ap, long), 0, pad);
        else
            n = sdec2str(tmp, sizeof tmp, va_arg(a.ap, int), 0, pad);
        // The digits were converted with width 0, so a large width is limited by the destination
        // and not by tmp.
        put_number_text(o, tmp, n, width, pad);
        return;
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        uint64_t v;
        if (length == 'L' || length == 'q')
            v = va_arg(a.ap, uint64_t);
        else if (length == 'l')
            v = va_arg(a.ap, unsigned long);
        else
            v = va_arg(a.ap, unsigned);
        if (conv == 'u')
            n = dec2str64(tmp, sizeof tmp, v, 0, pad);
        else if (conv == 'x')
            n = hex2str64(tmp, sizeof tmp, v, 0, pad);
        else if (conv == 'X')
            n = hexup2str64(tmp, sizeof tmp, v, 0, pad);
        else
            n = oct2str64(tmp, sizeof tmp, v, 0, pad);
        put_number_text(o, tmp, n, width, pad);
        return;
    }
    case 'p': {
        tmp[0] = '0';
        tmp[1] = 'x';
        // The digits have a fixed count, two for each byte of a pointer: 16 zero-padded digits
        // behind "0x" when pointers have 8 bytes. A width in the form is not applied.
        n = 2 + hex2str64(tmp + 2, sizeof tmp - 2, reinterpret_cast<uintptr_t>(va_arg(a.ap, void *)),
                          2 * sizeof(void *), '0');
        o.put_cut(tmp, n);
        return;
    }
    case 's': {
        const char *s = va_arg(a.ap, const char *);
        if (!s)
            s = "<NULL>";
        // With a precision the search for the zero stops there, so "%.3s" can print from three
        // characters without a zero behind them.
        long sl = precision >= 0 ? static_cast<long>(strnlen(s, precision)) : static_cast<long>(strlen(s));
        int padn = width > sl ? width - static_cast<int>(sl) : 0;
        if (!left && !o.pad(padn))
            return;
        if (!o.put_cut(s, static_cast<int>(sl)))
            return;
        if (left)
            o.pad(padn);
        return;
    }
    case 'c': {
        unsigned char c = static_cast<unsigned char>(va_arg(a.ap, int));
        char e[4];
        // Only the apostrophe gets a backslash here, as it does in a C character constant. Control
        // and non-ASCII bytes are escaped by escape_byte() without a quote style.
        if (c == '\'')
            o.put("\\'", 2);
        else
            o.put(e, escape_byte(c, 0, e));
        return;
    }
    case 'm': {
        // Uses the errno saved when zevvprintf() began, since calls made while printing may change
        // it. An error number without a symbolic name is printed as a number.
        if (saved_errno == 0 || strerrorname_np(saved_errno)) {
            const char *msg = strerror(saved_errno);
            o.put_cut(msg, static_cast<int>(strlen(msg)));
        } else {
            n = sdec2str(tmp, sizeof tmp, saved_errno, 0, ' ');
            // If no more than 7 characters fit, the prefix alone would fill them, so the number is
            // printed without it.
            if (o.room() - 1 <= 7) {
                o.put_cut(tmp, n);
            } else {
                o.put_cut("Error: ", 7);
                o.put_cut(tmp, n);
            }
        }
        return;
    }
    default:
        misformed(start, p, form);
    }
}

// Fills buf, which must hold 23 bytes, and returns the length. The seconds 0 and -1 appear as
// "[0]" and "[-1]", not as dates; the letter "s" prints the plain count and the other styles use
// local time.
int time_text(char *buf, unsigned flags, int precision, const timeval &tv)
{
    unsigned letters = flags & ZEVF_LETTERS;
    int n;
    // Zero seconds with some microseconds is a real value in the time-only style, so it shows
    // "00:00:00", to which the fraction can be added. The other styles show "[0]".
    if (letters == ZEVF_T && tv.tv_sec == 0 && tv.tv_usec != 0) {
        n = 8;
        memcpy(buf, "00:00:00", 9);
    } else if (tv.tv_sec == 0) {
        n = 3;
        memcpy(buf, "[0]", 4);
    } else if (tv.tv_sec == -1) {
        n = 4;
        memcpy(buf, "[-1]", 5);
    } else if (letters == ZEVF_s) {
        n = dec2str64(buf, 23, static_cast<uint64_t>(tv.tv_sec), 0, ' ');
    } else {
        const char *fmt = "%Y/%m/%d %H:%M:%S";
        if (letters == ZEVF_d || letters == ZEVF_D)
            fmt = "%Y/%m/%d";
        else if (letters == ZEVF_T)
            fmt = "%H:%M:%S";
        time_t t = tv.tv_sec;
        struct tm tm;
        n = 0;
        if (localtime_r(&t, &tm))
            n = static_cast<int>(strftime(buf, 23, fmt, &tm));
        buf[n] = 0;
    }
    // The bracketed markers get no fraction. Otherwise precision 3 cuts to milliseconds and 6
    // keeps microseconds, with leading zeros: 1700000000 s and 42 us in the "s" style with
    // precision 6 give "1700000000.000042".
    if (buf[0] != '[' && (precision == 3 || precision == 6)) {
        char frac[8];
        long v = precision == 3 ? tv.tv_usec / 1000 : tv.tv_usec;
        dec2str(frac, sizeof frac, static_cast<uint32_t>(v), precision, '0');
        if (n + 1 + precision < 23) {
            buf[n++] = '.';
            memcpy(buf + n, frac, precision);
            n += precision;
            buf[n] = 0;
        }
    }
    return n;
}

uint64_t pow10(int n)
{
    uint64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Runs a callback that follows the "%[]F" contract at the current position.
void run_callback(out_buf &o, int written)
{
    // A callback returns the length it wrote, or at least its room when the text did not fit; zero
    // or a negative result adds nothing.
    if (written >= o.room()) {
        // The callback filled its room: keep what it wrote up to its zero.
        o.len += static_cast<int>(strnlen(o.dst + o.len, o.room()));
        if (o.len >= o.size)
            o.len = o.size - 1;
        o.full = true;
    } else if (written > 0) {
        o.len += written;
    }
}

void extended_directive(out_buf &o, const char *&p, const char *start, const char *form, args &a)
{
    // Precision -1 stands for not given. The starting quote style " " escapes blanks and
    // backslashes but puts no quotes around the text.
    zev_directive d{start, form, 0, -1, 0, ' '};
    // Modifiers may come in any order up to "]", and each "*" takes its int before the value of
    // the directive is read.
    for (; *p != ']'; ++p) {
        char c = *p;
        if (c >= '1' && c <= '9') {
            d.width = 0;
            while (p[0] >= '0' && p[0] <= '9')
                d.width = d.width * 10 + (*p++ - '0');
            // The digit loop ends behind the number, so this steps back to its last digit, and the
            // loop's own ++p then reaches the next modifier.
            --p;
            continue;
        }
        switch (c) {
        case 0: misformed(start, p, form);
        case '0': d.flags |= ZEVF_ZERO; break;
        case '*':
            d.width = va_arg(a.ap, int);
            if (d.width < 0)
                d.width = 0;
            break;
        // A dot has two meanings: before digits or "*" it starts a precision, as in "%[.6]8", and
        // alone it chooses the quote style that escapes dots.
        case '.':
            if (p[1] == '*') {
                ++p;
                d.precision = va_arg(a.ap, int);
                if (d.precision < 0)
                    d.precision = 0;
            } else if (p[1] >= '0' && p[1] <= '9') {
                d.precision = 0;
                while (p[1] >= '0' && p[1] <= '9')
                    d.precision = d.precision * 10 + (*++p - '0');
            } else {
                d.quote = '.';
            }
            break;
        case '-': d.flags |= ZEVF_LEFT; break;
        case '+': d.flags |= ZEVF_PLUS; break;
        case '"': case '$': case '\'': case '(': case '/': case '<': case '[': case '{':
            d.quote = c;
            break;
        case 'b': d.flags |= ZEVF_b; break;
        case 'd': d.flags |= ZEVF_d; break;
        case 'D': d.flags |= ZEVF_D; break;
        case 'h': d.flags |= ZEVF_h; break;
        case 'i': d.flags |= ZEVF_i; break;
        case 'm': d.flags |= ZEVF_m; break;
        case 'n': d.flags |= ZEVF_n; break;
        case 'p': d.flags |= ZEVF_p; break;
        case 's': d.flags |= ZEVF_s; break;
        case 'T': d.flags |= ZEVF_T; break;
        case 'x': d.flags |= ZEVF_x; break;
        // bracket_end() moves the end past "]" and the conversion, so the message names the
        // complete directive and not just the part up to the bad letter.
        default: misformed(start, bracket_end(p), form);
        }
    }
    ++p; // ']'
    char conv = *p;
    if (!conv)
        misformed(start, p, form);
    ++p;
    // "S" is left out because its width is the number of source bytes and not a minimum for the
    // output; a long text is cut while it is written.
    if (conv != 'S' && d.width >= o.room()) {
        o.full = true;
        return;
    }
    bool left = d.flags & ZEVF_LEFT;
    int pad = d.flags & ZEVF_ZERO ? '0' : ' ';
    char tmp[96];
    int n;
    switch (conv) {
    case 's': {
        const char *s = va_arg(a.ap, const char *);
        if (!s) {
            int padn = d.width > 6 ? d.width - 6 : 0;
            if ((left || o.pad(padn)) && o.put_cut("<NULL>", 6) && left)
                o.pad(padn);
            return;
        }
        long sl = d.precision >= 0 ? static_cast<long>(strnlen(s, d.precision)) : static_cast<long>(strlen(s));
        bool cut = s[sl] != 0;
        // Dots need both "+" and a text that really was cut: "%[+.3]s" prints "abcdef" as "abc..."
        // but "abc" without dots.
        bool dots = cut && (d.flags & ZEVF_PLUS);
        // The padding is based on the finished text: "a b" in the "'" style takes 5 characters, so
        // width 10 adds 5 blanks.
        long total = quoted_length(s, sl, d.quote) + (dots ? 3 : 0);
        int padn = d.width > total ? d.width - static_cast<int>(total) : 0;
        if (!left && !o.pad(padn))
            return;
        if (!put_quoted(o, s, sl, d.quote, nullptr))
            return;
        // The check keeps put() from marking the buffer full: if only the dots do not fit, they
        // are left out and the result still counts as complete.
        if (dots && o.room() > 3)
            o.put("...", 3);
        if (left)
            o.pad(padn);
        return;
    }
    case 'S': {
        const char *s = va_arg(a.ap, const char *);
        if (!s) {
            o.put_cut("<NULL>", 6);
            return;
        }
        // The width gives the length of the data, so zero bytes inside it are printed as escapes.
        // A smaller precision limits how much is shown, and "+" then adds dots behind the closing
        // quote.
        long sl = d.width;
        if (d.precision >= 0 && d.precision < sl)
            sl = d.precision;
        if (put_quoted(o, s, sl, d.quote, nullptr) && sl < d.width && (d.flags & ZEVF_PLUS))
            o.put("...", 3);
        return;
    }
    case 'c': {
        unsigned char c = static_cast<unsigned char>(va_arg(a.ap, int));
        // The "x" modifier forces the hex escape even for printable characters: "A" gives \x41.
        if (d.flags & ZEVF_x) {
            char e[4] = {'\\', 'x', upper_digits[c >> 4], upper_digits[c & 15]};
            o.put(e, 4);
        } else if (d.quote == '\'') {
            char ch = static_cast<char>(c);
            put_quoted(o, &ch, 1, '\'', nullptr);
        } else {
            char e[4];
            o.put(e, escape_byte(c, 0, e));
        }
        return;
    }
    case '1':
    case '2': {
        // The mask removes the sign extension of a promoted argument: -1 prints as 255 with "1"
        // and as 65535 with "2".
        unsigned v = static_cast<unsigned>(va_arg(a.ap, int)) & (conv == '1' ? 0xffu : 0xffffu);
        n = d.flags & ZEVF_b ? bin2str(tmp, sizeof tmp, v, 0, pad) : dec2str(tmp, sizeof tmp, v, 0, pad);
        put_number_text(o, tmp, n, d.width, pad);
        return;
    }
    case '4':
    case '8': {
        bool wide = conv == '8';
        // The cast keeps a negative 32-bit argument from filling the upper half: -1 prints as
        // 4294967295 unless the "s" modifier asks for a signed number.
        uint64_t v = wide ? va_arg(a.ap, uint64_t) : static_cast<uint32_t>(va_arg(a.ap, int));
        if (d.precision < 0) {
            if (d.flags & ZEVF_x)
                n = hex2str64(tmp, sizeof tmp, v, 0, pad);
            else if (d.flags & ZEVF_b)
                n = bin2str64(tmp, sizeof tmp, v, 0, pad);
            else if (d.flags & ZEVF_s)
                n = sdec2str64(tmp, sizeof tmp, wide ? static_cast<int64_t>(v) : static_cast<int32_t>(v), 0, pad);
            else
                n = dec2str64(tmp, sizeof tmp, v, 0, pad);
            put_number_text(o, tmp, n, d.width, pad);
            return;
        }
        // From here on the value is a fixed-point number counted in units of its last decimal
        // place: up to 6 places for "8" and up to 3 for "4".
        if (d.precision == 0 || d.precision > (wide ? 6 : 3))
            misformed(start, p, form);
        uint64_t scale = pow10(d.precision);
        // What the width leaves for whole digits behind the point and its decimals: "%[8.3]4"
        // leaves 4, so 2050 prints as "0002.050".
        int iw = d.width - d.precision - 1;
        if (iw < 0)
            iw = 0;
        n = 0;
        uint64_t mag = v;
        // Only the 64-bit form has a sign. The magnitude is formed in unsigned arithmetic, which
        // also holds for the most negative value: -1500000 with six places gives "-1.500000".
        if (wide && static_cast<int64_t>(v) < 0) {
            tmp[n++] = '-';
            mag = 0 - v;
        }
        int nd = dec2str64(tmp + n, sizeof tmp - n, mag / scale, 0, '0');
        n += nd;
        // The 32-bit form drops a fraction of zero, so with three places 2000 prints as "2" and
        // 2050 as "2.050". The 64-bit form keeps its decimals: 2000000 with six places gives
        // "2.000000".
        if (wide || mag % scale) {
            tmp[n++] = '.';
            n += dec2str64(tmp + n, sizeof tmp - n, mag % scale, d.precision, '0');
        }
        put_padded(o, tmp, n, iw > nd ? iw - nd : 0, '0');
        return;
    }
    case 'F': {
        zev_print_fn fn = va_arg(a.ap, zev_print_fn);
        const void *value = va_arg(a.ap, const void *);
        if (o.full)
            return;
        // The callback starts on an empty string, so run_callback() finds a zero even if nothing
        // was written.
        o.dst[o.len] = 0;
        run_callback(o, fn(o.dst + o.len, o.room(), value));
        return;
    }
    case 'T':
    case 't': {
        timeval tv{};
        if (conv == 'T') {
            const timeval *tp = va_arg(a.ap, const timeval *);
            if (!tp) {
                o.put_cut("<NULL>", 6);
                return;
            }
            tv = *tp;
        } else {
            // "t" takes plain seconds, so the microseconds stay 0; "T" takes a pointer to a
            // timeval.
            tv.tv_sec = va_arg(a.ap, time_t);
        }
        char buf[23];
        n = time_text(buf, d.flags, d.precision, tv);
        int padn = d.width > n ? d.width - n : 0;
        if ((left || o.pad(padn)) && o.put_cut(buf, n) && left)
            o.pad(padn);
        return;
    }
    case 'X':
    case 'x': {
        const unsigned char *b = va_arg(a.ap, const unsigned char *);
        if (!b) {
            o.put_cut("<NULL>", 6);
            return;
        }
        const char *set = conv == 'X' ? upper_digits : lower_digits;
        // The width is the number of bytes to dump, two digits each without a separator: "%[2]x"
        // on the bytes 1 and 171 prints "01ab". Without a width nothing is printed.
        for (int i = 0; i < d.width; ++i) {
            char h[2] = {set[b[i] >> 4], set[b[i] & 15]};
            if (o.len + 2 > o.size - 2) {
                o.full = true;
                return;
            }
            o.put(h, 2);
        }
        return;
    }
    case 'a':
    case 'i':
    case 'r': {
        const void *rec = va_arg(a.ap, const void *);
        // Tested before the printer is looked up, so a null record prints even when its slot is
        // still empty.
        if (!rec) {
            o.put_cut("<NULL>", 6);
            return;
        }
        zev_record_printer fn = *printer_slot(conv);
        if (!fn)
            misformed(start, p, form);
        if (o.full)
            return;
        o.dst[o.len] = 0;
        // The printer gets the parsed directive, so it can follow modifiers as
        // print_regexp_directive() does.
        run_callback(o, fn(o.dst + o.len, o.room(), &d, rec));
        return;
    }
    default:
        misformed(start, p, form);
    }
}

} // namespace

// A non-null delimiter asks for enclosing marks: plain text gets the delimiter itself, a regular
// expression gets slashes, with "/i" at the end if case is ignored. "^ab" of type RE_REGEX_ICASE
// prints as "/^ab/i". A null delimiter gives the pattern without marks.
int printregexp(char *dst, int room, const regexp_obj *re, const char *delimiter)
{
    if (room <= 0)
        return room;
    out_buf o{dst, room, 0, false};
    const char *open = "", *close = "";
    if (!re) {
        o.put_cut("<NULL>", 6);
    } else if (re->option == RE_RELEASED) {
        o.put_cut("<NORE>", 6);
    } else {
        switch (re->option) {
        case RE_PLAIN_ICASE: open = close = delimiter ? delimiter : ""; break;
        case RE_REGEX: open = close = delimiter ? "/" : ""; break;
        case RE_REGEX_ICASE:
            open = delimiter ? "/" : "";
            close = delimiter ? "/i" : "";
            break;
        default:
            logmsg(0, "LIBU-022-X **PANIC** [%[]s:%d] %[]s(): Unknown regexp type (%u) printing %[']s", __FILE_NAME__,
                   __LINE__, "printregexp", static_cast<unsigned>(re->option), re->pattern);
            abort();
        }
        char quote = delimiter ? delimiter[0] : 0;
        bool ok = o.put(open, static_cast<int>(strlen(open)));
        for (const char *c = re->pattern ? re->pattern : ""; ok && *c; ++c) {
            // A line break is shown as a backslash and "n", so a pattern stays on one line.
            if (*c == '\n')
                ok = o.put("\\n", 2);
            else if (quote && *c == quote) {
                const char esc[2] = {'\\', quote};
                ok = o.put(esc, 2);
            }
            else
                ok = o.putc(*c);
        }
        // A pattern that was cut gets no closing mark.
        if (ok)
            o.put(close, static_cast<int>(strlen(close)));
    }
    dst[o.len] = 0;
    // Returning room for a cut text is what run_callback() expects, so this function can serve as
    // a record printer.
    return o.full ? room : o.len;
}

// Returns the previous printer, possibly null, so that a caller can put it back later. Only "a",
// "i" and "r" have a slot; other letters fail the assertion.
zev_record_printer zev_set_record_printer(char conversion, zev_record_printer printer)
{
    zev_record_printer *slot = printer_slot(conversion);
    ZEV_ASSERT(slot != nullptr);
    zev_record_printer old = *slot;
    *slot = printer;
    return old;
}

// Quotes len bytes, or up to the zero if len is negative. When the text does not fit it returns
// room, and *consumed tells how many source bytes were written, so the rest can go into another
// buffer.
int zev_quote(char *dst, int room, const char *text, long len, char quote, long *consumed)
{
    if (room <= 0)
        return room;
    out_buf o{dst, room, 0, false};
    if (len < 0)
        len = static_cast<long>(strlen(text));
    bool ok = put_quoted(o, text, len, quote, consumed);
    dst[o.len] = 0;
    return ok ? o.len : room;
}

// Keeps errno as it was on entry once it has started to print, both for a complete text and for a
// cut one, so a message can be formatted before the caller looks at errno.
int zevvprintf(char *dst, int size, const char *form, va_list ap)
{
    int saved_errno = errno;
    if (!dst) {
        logmsg(0, "LIBU-029-X **PANIC** [%[]s:%d] %[]s(): NULL destination buffer printing %[']s",
               __FILE_NAME__, __LINE__, "zevvprintf", form);
        abort();
    }
    if (size <= 0)
        return size;
    if (!form)
        form = "<NULL>";
    out_buf o{dst, size, 0, false};
    args a;
    // Works on a copy, so the caller's list is not advanced and the caller still has to end it.
    va_copy(a.ap, ap);
    const char *p = form;
    while (*p && !o.full) {
        const char *pct = strchr(p, '%');
        int lit = pct ? static_cast<int>(pct - p) : static_cast<int>(strlen(p));
        // Literal text that does not fit is cut at the last free byte, unlike an escape, which is
        // left out whole.
        if (lit && !o.put_cut(p, lit))
            break;
        p += lit;
        if (!*p)
            break;
        const char *start = p++;
        if (*p == '%' || *p == 0) {
            // "%%", or a "%" that ends the form
            o.put_cut("%", 1);
            if (*p)
                ++p;
            continue;
        }
        if (*p == '[') {
            ++p;
            extended_directive(o, p, start, form, a);
        } else {
            plain_directive(o, p, start, form, a, saved_errno);
        }
        if (o.len >= o.size)
            o.full = true;
    }
    va_end(a.ap);
    if (!o.full) {
        dst[o.len] = 0;
        errno = saved_errno;
        return o.len;
    }
    // Keeps the terminating zero inside the buffer.
    if (o.len >= size)
        o.len = size - 1;
    dst[o.len] = 0;
    // The warning shows at most 512 characters of the cut text; the "+" in its form adds dots if
    // there is more.
    int shown = o.len < 512 ? o.len : 512;
    logmsg(0, "LIBU-320-W %s(): Insufficient buffer printing form %[\"]s into %[\"+.*]s", "zevvprintf", form,
           shown, dst);
    errno = saved_errno;
    return size;
}

int zevsnprintf(char *dst, int size, const char *form, ...)
{
    va_list ap;
    va_start(ap, form);
    int n = zevvprintf(dst, size, form, ap);
    va_end(ap);
    return n;
}
