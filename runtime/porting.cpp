/*
 * Bounded and in-place string helpers, and strict and loose conversion between address texts and
 * network-order bytes. The string helpers work directly on the caller's memory and allocate
 * nothing. The address converters work in local storage and copy to the caller's buffer only once
 * the whole conversion has succeeded, so a refused text leaves the destination as it was. The
 * functions at the end do no work and return constants.
 */
#include "runtime/porting.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/log.h"
#include "runtime/zevprintf.h"

// Scans backwards, so the last occurrence wins; the length is decremented before use, which makes
// it the index of the byte under test. With length 0 the data is never read.
void *zev_memrchr(const void *data, int byte, size_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    while (length-- > 0)
        if (p[length] == static_cast<unsigned char>(byte))
            return const_cast<unsigned char *>(p + length);
    return nullptr;
}

// Finds a C string in a block that needs no terminator and may hold zero bytes. An empty text
// matches at the start, even when length is 0.
void *zev_memstr(const void *data, const char *text, size_t length)
{
    ZEV_CHECK_NULL(data);
    ZEV_CHECK_NULL(text);
    size_t n = strlen(text);
    const char *p = static_cast<const char *>(data);
    if (n == 0)
        return const_cast<char *>(p);
    // Testing n <= length first keeps the unsigned length - n from wrapping to a huge bound when
    // the text is longer than the block.
    for (size_t i = 0; n <= length && i <= length - n; ++i)
        if (p[i] == text[0] && memcmp(p + i, text, n) == 0)
            return const_cast<char *>(p + i);
    return nullptr;
}

// Returns the address of the copied terminator, so that appends can be chained without measuring
// again. The caller guarantees room for the whole source and its zero.
char *zev_stpcpy(char *dst, const char *src)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(src);
    size_t n = strlen(src);
    memcpy(dst, src, n + 1);
    return dst + n;
}

// Returns the full source length, whatever was copied: a result of size or more means truncation.
// "hello" into 4 bytes stores "hel" and returns 5. With size 0 nothing is written.
size_t zev_strlcpy(char *dst, const char *src, size_t size)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(src);
    size_t n = strlen(src);
    if (size > 0) {
        size_t m = n < size - 1 ? n : size - 1;
        memcpy(dst, src, m);
        dst[m] = 0;
    }
    return n;
}

// Size is that of the whole buffer, not of the room left. The result is the length the joined text
// would have had, so size or more again means truncation.
size_t zev_strlcat(char *dst, const char *src, size_t size)
{
    ZEV_CHECK_NULL(dst);
    ZEV_CHECK_NULL(src);
    size_t d = strnlen(dst, size);
    // No terminator within size bytes: there is no end to append at, so the buffer stays
    // unchanged.
    if (d == size)
        return size + strlen(src);
    return d + zev_strlcpy(dst + d, src, size - d);
}

char *zev_strlwr(char *str)
{
    ZEV_CHECK_NULL(str);
    // The cast matters: tolower is undefined for negative values other than EOF, which bytes from
    // 0x80 up would be where char is signed.
    for (char *p = str; *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return str;
}

char *zev_strupr(char *str)
{
    ZEV_CHECK_NULL(str);
    for (char *p = str; *p; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return str;
}

namespace {

// Strict dotted quad: four decimal parts 0..255 without leading zeros, nothing else.
bool parse_ipv4(const char *s, const char *end, unsigned char out[4])
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (s == end || *s != '.')
                return false;
            ++s;
        }
        const char *start = s;
        unsigned v = 0;
        // At most three digits are taken, so v cannot overflow; a fourth digit is caught by the
        // check below.
        while (s < end && isdigit(static_cast<unsigned char>(*s)) && s - start < 3)
            v = v * 10 + (*s++ - '0');
        size_t digits = s - start;
        if (digits == 0 || v > 255 || (digits > 1 && *start == '0'))
            return false;
        if (s < end && isdigit(static_cast<unsigned char>(*s)))
            return false;
        out[part] = static_cast<unsigned char>(v);
    }
    return s == end;
}

// Collects the groups from left to right into words and remembers how many stood before "::"; the
// zeros it stands for are put in at the end, when the number of groups is known.
bool parse_ipv6(const char *s, unsigned char out[16])
{
    unsigned short words[8] = {};
    int count = 0;
    int gap = -1; // where "::" stands
    const char *end = s + strlen(s);
    // A leading colon is valid only as part of "::", which is consumed here because the loop
    // expects each group to start with a digit.
    if (s[0] == ':') {
        if (s[1] != ':')
            return false;
        gap = 0;
        s += 2;
    }
    while (s < end) {
        if (count == 8)
            return false;
        // A dotted IPv4 tail takes the last two words.
        const char *colon = strchr(s, ':');
        // Only the last group can be dotted, hence the test that no colon follows. It fills two
        // words, so at most six may precede it.
        if (!colon && strchr(s, '.')) {
            unsigned char v4[4];
            if (count > 6 || !parse_ipv4(s, end, v4))
                return false;
            words[count++] = static_cast<unsigned short>(v4[0] << 8 | v4[1]);
            words[count++] = static_cast<unsigned short>(v4[2] << 8 | v4[3]);
            s = end;
            break;
        }
        unsigned v = 0;
        int digits = 0;
        while (s < end && hexval(static_cast<unsigned char>(*s)) >= 0) {
            if (++digits > 4)
                return false;
            v = v * 16 + hexval(static_cast<unsigned char>(*s++));
        }
        if (digits == 0)
            return false;
        words[count++] = static_cast<unsigned short>(v);
        if (s == end)
            break;
        if (*s != ':')
            return false;
        ++s;
        if (*s == ':') {
            // A second "::" would leave the split of the zeros ambiguous.
            if (gap >= 0)
                return false;
            gap = count;
            ++s;
        } else if (s == end) {
            return false; // a single trailing ':'
        }
    }
    if (gap >= 0) {
        // "::" has to stand for at least one group, so eight written groups leave no place for it.
        if (count == 8)
            return false;
        // Moves the groups behind the gap to the end and clears the middle. For "1::2", count is 2
        // and gap 1, so tail is 1: the 2 moves from word 1 to word 7 and words 1 to 6 become zero.
        int tail = count - gap;
        memmove(words + 8 - tail, words + gap, tail * sizeof words[0]);
        memset(words + gap, 0, (8 - tail - gap) * sizeof words[0]);
    } else if (count != 8) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<unsigned char>(words[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(words[i]);
    }
    return true;
}

} // namespace

int zev_inet_pton(int family, const char *text, void *dst)
{
    ZEV_CHECK_NULL(text);
    ZEV_CHECK_NULL(dst);
    unsigned char buf[16];
    if (family == ZEV_AF_INET) {
        if (!parse_ipv4(text, text + strlen(text), buf))
            return 0;
        memcpy(dst, buf, 4);
        return 1;
    }
    if (family == ZEV_AF_INET6) {
        if (!parse_ipv6(text, buf))
            return 0;
        memcpy(dst, buf, 16);
        return 1;
    }
    return -1;
}

// Takes one to four parts, each decimal, octal (leading 0) or hexadecimal (leading 0x). The last
// part fills all the bytes the earlier ones leave: "10.1.258" gives 10.1.1.2. Parsing ends at the
// first white space, and what follows it is not looked at.
int zev_inet_aton(const char *text, uint32_t *dst)
{
    ZEV_CHECK_NULL(text);
    unsigned long parts[4];
    int n = 0;
    const char *s = text;
    for (;;) {
        if (n == 4)
            return 0;
        int base = 10;
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            s += 2;
        } else if (s[0] == '0') {
            // The 0 is not skipped, so that a plain "0" still counts as one digit.
            base = 8;
        }
        unsigned long v = 0;
        int digits = 0;
        for (;; ++s) {
            int d = hexval(static_cast<unsigned char>(*s));
            // Outside base 16 a letter ends the number and is then refused as a bad separator; an
            // 8 or 9 in an octal part is refused by the next check.
            if (d < 0 || (d > 9 && base != 16))
                break;
            if (d >= base)
                return 0;
            v = v * base + d;
            if (v > 0xffffffffUL)
                return 0;
            ++digits;
        }
        if (digits == 0)
            return 0;
        parts[n++] = v;
        if (*s == '.') {
            ++s;
            continue;
        }
        if (*s && !isspace(static_cast<unsigned char>(*s)))
            return 0;
        break;
    }
    // Indexed by the number of parts less one: a lone part may use 32 bits, the last of four only
    // 8.
    static const unsigned long last_max[] = {0xffffffffUL, 0xffffffUL, 0xffffUL, 0xffUL};
    for (int i = 0; i < n - 1; ++i)
        if (parts[i] > 0xff)
            return 0;
    if (parts[n - 1] > last_max[n - 1])
        return 0;
    unsigned long addr = parts[n - 1];
    for (int i = 0; i < n - 1; ++i)
        addr |= parts[i] << (24 - 8 * i);
    if (dst) {
        // Split by shifts, so the stored order is network order whatever the byte order of the
        // host. Without dst the call only validates.
        unsigned char b[4] = {static_cast<unsigned char>(addr >> 24), static_cast<unsigned char>(addr >> 16),
                              static_cast<unsigned char>(addr >> 8), static_cast<unsigned char>(addr)};
        memcpy(dst, b, 4);
    }
    return 1;
}

const char *zev_inet_ntop(int family, const void *addr, char *dst, size_t size)
{
    ZEV_CHECK_NULL(addr);
    ZEV_CHECK_NULL(dst);
    const unsigned char *b = static_cast<const unsigned char *>(addr);
    char text[48];
    if (family == ZEV_AF_INET) {
        snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else if (family == ZEV_AF_INET6) {
        unsigned words[8];
        for (int i = 0; i < 8; ++i)
            words[i] = b[2 * i] << 8 | b[2 * i + 1];
        // Looks for the longest run of zero words to write as "::". A single zero word is not
        // shortened, and of equally long runs the first wins because the comparison is strict.
        int best = -1, best_len = 0;
        for (int i = 0; i < 8;) {
            if (words[i]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && !words[j])
                ++j;
            if (j - i >= 2 && j - i > best_len) {
                best = i;
                best_len = j - i;
            }
            i = j;
        }
        bool v4_tail = best == 0 && (best_len == 6 || (best_len == 7 && words[7] != 1) ||
                                     (best_len == 5 && words[5] == 0xffff));
        char *o = text;
        if (v4_tail) {
            o += sprintf(o, best_len == 5 ? "::ffff:" : "::");
            o += sprintf(o, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
        } else {
            for (int i = 0; i < 8; ++i) {
                if (i == best) {
                    *o++ = ':';
                    // The word before a gap has already written one colon; at the very start there
                    // is none, so both are written here.
                    if (i == 0)
                        *o++ = ':';
                    // The loop's own increment skips the last word of the run.
                    i += best_len - 1;
                    continue;
                }
                o += sprintf(o, "%x", words[i]);
                if (i < 7)
                    *o++ = ':';
            }
        }
        *o = 0;
    } else {
        return nullptr;
    }
    size_t n = strlen(text);
    if (n + 1 > size) {
        errno = ENOSPC;
        return nullptr;
    }
    memcpy(dst, text, n + 1);
    return dst;
}

// Appliance-only services: fixed results on this platform.
int zev_chown(const char *, uid_t, gid_t) { return 1; }
int zev_symlink(const char *, const char *) { return 1; }
char *zev_basename(const char *) { return nullptr; }
char *zev_getwd(char *) { return nullptr; }
int sysctl_get_int(const char *, int *) { return -1; }
int check_listen_socket_ids(void) { return 0; }
int proxy_tag_id(int) { return 0; }
const char *blocked_transp_ports(void) { return nullptr; }
int write_app_cfg(void) { return 0; }

int get_listen_sockets(uint16_t **ports)
{
    // A null ports is accepted; otherwise the caller's pointer is cleared, so it is never left
    // uninitialised beside the count of 0.
    if (ports)
        *ports = nullptr;
    return 0;
}
