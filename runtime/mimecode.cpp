/*
 * Converts mail text between raw bytes and their quoted-printable and base64 forms. Two lookup
 * tables, filled at start-up, classify bytes for the quoted-printable encoder and the base64
 * decoder. decode_mime_encoded_word is where both decoders meet: it splits a header value into
 * plain text and encoded words, decodes each word, hands the bytes to convert_charset and joins
 * the pieces, and decode_mime_hdr_cfg runs it over a configuration list. qp_encode_txt produces
 * one output line per call, so a caller repeats it with the moved pointers until it answers -1.
 */
#include "runtime/mimecode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

// The header's extern declaration gives this const array external linkage. A character's position
// is its six-bit value, and b64_table is derived from that order.
const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

const char HEX[] = "0123456789ABCDEF";

enum { QP_LITERAL = 1, QP_SPACE = 2, QP_LF = 3, QP_ENCODED = 4 };

struct qp_table {
    unsigned char cls[256];
    qp_table()
    {
        for (int c = 0; c < 256; ++c) {
            // '=' is left out because it starts an escape; '@', '!' and the double quote are among
            // the others that get written as hex.
            bool lit = (c >= '%' && c <= '<') || c == '>' || c == '?' || (c >= 'A' && c <= 'Z') || c == '_' ||
                       (c >= 'a' && c <= 'z');
            cls[c] = lit ? QP_LITERAL : QP_ENCODED;
        }
        // Must follow the loop, which has already classed blanks, tabs and line feeds as encoded.
        cls[static_cast<unsigned char>('\t')] = cls[static_cast<unsigned char>(' ')] = QP_SPACE;
        cls[static_cast<unsigned char>('\n')] = QP_LF;
    }
};
const qp_table qp;

// Gives a character's six-bit value, -1 for one the decoder skips and -2 for the padding sign.
struct b64_table {
    signed char val[256];
    b64_table()
    {
        memset(val, -1, sizeof val);
        for (int i = 0; i < 64; ++i)
            val[static_cast<unsigned char>(base64_alphabet[i])] = static_cast<signed char>(i);
        val[static_cast<unsigned char>('=')] = -2;
    }
};
const b64_table b64;

// An empty range counts as white, so encoded words that touch are joined like those with blanks
// between them.
bool only_white(const char *b, const char *e)
{
    for (; b < e; ++b)
        if (*b != ' ' && *b != '\t' && *b != '\r' && *b != '\n')
            return false;
    return true;
}

} // namespace

// The caller in this file takes only a negative count as failure, so 0 lets it go on with no
// converted bytes: an encoded word then adds nothing to the result.
int convert_charset(const char *, const char *, size_t, const char *, char *) { return 0; }

// room must not be 0. It has to be at least 4 for a call to be sure of progress, since an escape
// takes three positions and the soft break one more.
int qp_encode_txt(char **out, const char **in, size_t length, size_t room, int encode_lf)
{
    ZEV_CHECK_NULL_NAMED(room, "size");
    logmsg(0, "MENC-900-T %s(): Encoding %lu bytes to %lu bytes", __func__, static_cast<unsigned long>(length),
           static_cast<unsigned long>(room));
    char *o = *out;
    const char *i = *in;
    const char *end = i + length;
    char *space_out = nullptr;     // output and input just after the last blank of this line
    const char *space_in = nullptr;
    int rc = -1;
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(*i);
        bool encode = false;
        switch (qp.cls[c]) {
        case QP_LITERAL:
            break;
        case QP_SPACE:
            // A blank right before a line feed is written as hex, because white space at a line's
            // end may be lost in transport.
            encode = i + 1 < end && i[1] == '\n';
            break;
        case QP_LF:
            // The line feed is consumed but not written; ending the output line is left to the
            // caller.
            if (!encode_lf) {
                ++i;
                rc = 0;
                goto done;
            }
            encode = true;
            break;
        case QP_ENCODED:
            encode = true;
            break;
        default:
            ZEV_INVALID("Q-P char type", qp.cls[c]);
        }
        {
            size_t need = encode ? 3 : 1;
            // The last position is kept for the soft break unless this character ends the line.
            // With room 5, "abcde" comes out whole, while "abcdef" gives "abcd=" and leaves "ef"
            // for the next call.
            bool more = i + 1 < end && (encode_lf || i[1] != '\n');
            if (need > room || (need == room && more)) {
                // Falls back to the last blank so that a word is not split. With room 6, "ab cdef"
                // gives "ab =" and the next call starts at "cdef"; the characters already written
                // after the blank are simply left outside the reported output.
                if (space_out) {
                    o = space_out;
                    i = space_in;
                }
                *o++ = '=';
                rc = 0;
                goto done;
            }
            if (encode) {
                *o++ = '=';
                *o++ = HEX[c >> 4];
                *o++ = HEX[c & 15];
            } else {
                *o++ = static_cast<char>(c);
            }
            room -= need;
            ++i;
            if (!encode && qp.cls[c] == QP_SPACE) {
                space_out = o;
                space_in = i;
            }
        }
    }
done:
    long consumed = i - *in, written = o - *out;
    logmsg(0, "MENC-900-T %s(): Encoded %ld bytes to %ld bytes, rc=%d", __func__, consumed, written, rc);
    // Both texts are logged before the caller's pointers move, as *in and *out still mark their
    // starts here.
    logmsg(0, "MENC-900-F %s(): Source=%['.*]s", __func__, static_cast<int>(consumed), *in);
    logmsg(0, "MENC-900-F %s(): Target=%['.*]s", __func__, static_cast<int>(written), *out);
    *out = o;
    *in = i;
    return rc;
}

// The output is never longer than the input and gets no terminating zero. Doubtful characters are
// copied as well as flagged, so the caller decides whether a nonzero result is an error.
int qp_decode_txt(char **out, const char *in, size_t length, int body)
{
    logmsg(0, "MENC-900-T %s(): Decoding %ld bytes", __func__, static_cast<long>(length));
    char *o = *out;
    int flags = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '=') {
            // Both digits must lie inside the range: "=41" becomes 4 * 16 + 1 = 65, 'A'. An '='
            // without two hex digits after it is copied as it stands.
            if (i + 2 < length + 0 && hexval(in[i + 1]) >= 0 && hexval(in[i + 2]) >= 0) {
                c = static_cast<unsigned char>(hexval(in[i + 1]) * 16 + hexval(in[i + 2]));
                if (c == '\n')
                    flags |= QP_LINE_FEED;
                *o++ = static_cast<char>(c);
                i += 2;
                continue;
            }
            // A soft break is recognised only as the very last byte, so body lines have to be
            // passed without their line end.
            if (i + 1 == length) {
                flags |= QP_SOFT_BREAK;
                if (body)
                    continue;
            }
            *o++ = '=';
            continue;
        }
        if (!body && c == '_') {
            *o++ = ' ';
            continue;
        }
        // Blanks, tabs and '?' cannot occur unencoded inside an encoded word.
        if (!body && (c == ' ' || c == '\t' || c == '?'))
            flags |= QP_BAD_CHAR;
        // Body text keeps its own line ends and tabs.
        else if ((c < ' ' && !(body && (c == '\n' || c == '\r' || c == '\t'))) || c > '~')
            flags |= QP_BAD_CHAR;
        if (c == '\n')
            flags |= QP_LINE_FEED;
        *o++ = static_cast<char>(c);
    }
    *out = o;
    return flags;
}

// Without an encoded word the results are the value pointer itself, not a copy, so they live only
// as long as the value. On a syntax or coding error neither result is written.
int decode_mime_encoded_word(pool *p, const char *value, char **utf8, char **local)
{
    ZEV_CHECK_NULL(value);
    if (!strstr(value, "=?")) {
        if (utf8)
            *utf8 = const_cast<char *>(value);
        if (local)
            *local = const_cast<char *>(value);
        return 0;
    }
    size_t len = strlen(value);
    // Pieces of one word, decoded bytes and converted text never exceed these sizes.
    char *work = static_cast<char *>(malloc(9 * len + 9));
    if (!work)
        return -1;
    // Five areas share the one block. The first four take len + 1 bytes each, enough for any piece
    // of the value with its zero, which is why the scan below needs no field widths; converted
    // gets the remaining 5 * (len + 1).
    char *charset = work, *coding = charset + len + 1, *text = coding + len + 1, *bytes = text + len + 1;
    char *converted = bytes + len + 1;   // room for 4 output bytes per input byte
    std::string result;
    const char *s = value;
    bool after_word = false;
    int count = 0, rc = 0;
    while (*s) {
        const char *w = strstr(s, "=?");
        if (!w) {
            result.append(s);
            break;
        }
        // White space between two encoded words is dropped, while white space next to plain text
        // is kept.
        if (!(after_word && only_white(s, w)))
            result.append(s, w);
        int n = -1;
        // sscanf answers 3 even when the closing "?=" is absent; only n, still -1 then, reveals
        // it. An empty field also fails, since each %[ needs at least one character.
        if (sscanf(w, "=?%[^?]?%[^?]?%[^?]?=%n", charset, coding, text, &n) != 3 || n < 0) {
            logmsg(0, "MENC-751-E %s(): Syntax error in encoded string %[']s", __func__, value);
            rc = -1;
            break;
        }
        ++count;
        logmsg(0, "MENC-950-T %s(): Found encoded word n=%d =?%s?%s?%s?=", __func__, count, charset, coding, text);
        // A charset may carry a language suffix, as in "utf-8*en", which the conversion must not
        // see.
        if (char *star = strchr(charset, '*')) {
            *star = 0;
            logmsg(0, "MENC-951-T %s(): Language (%[']s) stripped from charset (%[']s)", __func__, star + 1, charset);
        }
        size_t nbytes = 0;
        if (coding[1] == 0 && (coding[0] == 'B' || coding[0] == 'b')) {
            nbytes = base64_decode(reinterpret_cast<unsigned char *>(bytes), text, strlen(text));
        } else if (coding[1] == 0 && (coding[0] == 'Q' || coding[0] == 'q')) {
            char *o = bytes;
            // Every flag is an error here, even a line feed written as "=0A", which would
            // otherwise put a line break into a header value.
            if (qp_decode_txt(&o, text, strlen(text), 0) != 0) {
                logmsg(0, "MENC-753-E %s(): Invalid %[']c encoding in string %[']s", __func__, 'Q', value);
                rc = -1;
                break;
            }
            nbytes = static_cast<size_t>(o - bytes);
        } else {
            logmsg(0, "MENC-752-E %s(): Invalid encoding (%[']s) in string %[']s", __func__, coding, value);
            rc = -1;
            break;
        }
        int got = convert_charset(charset, bytes, nbytes, "UTF-8", converted);
        if (got < 0) {
            rc = -1;
            break;
        }
        logmsg(0, "MENC-950-T %s(): Found encoded string %['.*]s", __func__, got, converted);
        result.append(converted, static_cast<size_t>(got));
        s = w + n;
        after_word = true;
    }
    if (rc == 0) {
        if (utf8)
            *utf8 = pool_strdup(p, result.c_str());
        // *utf8 is already set at this point, so it can hold a result even when this conversion
        // fails and the function answers -1.
        if (local) {
            std::string out(result.size() * 4 + 1, '\0');
            int got = convert_charset("UTF-8", result.data(), result.size(), "ISO-8859-2//IGNORE", out.data());
            if (got < 0) {
                rc = -1;
            } else {
                out.resize(static_cast<size_t>(got));
                logmsg(0, "MENC-950-F %s(): Logical header value: %[']s", __func__, out.c_str());
                *local = pool_strdup(p, out.c_str());
            }
        }
    }
    free(work);
    return rc;
}

// A bad entry does not stop the loop: its place holds null, the result becomes -1 and the array is
// still handed out. A null can therefore come before the end mark. After a failed allocation *out
// is left untouched.
int decode_mime_hdr_cfg(char ***out, const cfg_list *values)
{
    int n = getlistsize(values);
    if (n == -1)
        ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "n == -1");
    char **texts = static_cast<char **>(malloc(sizeof(char *) * (static_cast<size_t>(n) + 1)));
    if (!texts)
        return -1;
    getlistarray(values, texts, n);
    char **decoded = out ? static_cast<char **>(malloc(sizeof(char *) * (static_cast<size_t>(n) + 1))) : nullptr;
    if (out && !decoded) {
        free(texts);
        return -1;
    }
    int rc = 0;
    for (int i = 0; i < n; ++i) {
        char *text = nullptr;
        // An entry without an encoded word comes back as the same pointer getlistarray supplied,
        // so the decoded array can mix such pointers with copies.
        if (decode_mime_encoded_word(nullptr, texts[i], &text, nullptr) != 0) {
            rc = -1;
            text = nullptr;
        }
        if (decoded)
            decoded[i] = text;
    }
    free(texts);
    if (decoded) {
        decoded[n] = nullptr;
        *out = decoded;
    }
    return rc;
}

// acc and bits carry the unfinished group from one call to the next, so input may be split
// anywhere; both start at 0. Between characters bits is 0, 2, 4 or 6.
size_t base64_decode_run(unsigned char *out, const char *in, size_t length, unsigned *acc, int *bits)
{
    size_t written = 0;
    for (size_t i = 0; i < length; ++i) {
        int v = b64.val[static_cast<unsigned char>(in[i])];
        // Padding ends the data: leftover bits are discarded and the rest of the range is not
        // read.
        if (v == -2) {
            *acc = 0;
            *bits = 0;
            break;
        }
        if (v < 0)
            continue;
        *acc = (*acc << 6) | static_cast<unsigned>(v);
        *bits += 6;
        // For "TWFu", 'T' (19) and 'W' (22) make 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 is
        // 77, 'M', and the low four bits, 6, wait for the next character.
        if (*bits >= 8) {
            *bits -= 8;
            out[written++] = static_cast<unsigned char>(*acc >> *bits);
            *acc &= (1u << *bits) - 1;
        }
    }
    logmsg(0, "MENC-991-T %s(): Decoded input into %lu bytes, acc/bits=0x%x/%d", __func__,
           static_cast<unsigned long>(written), *acc, *bits);
    return written;
}

size_t base64_decode(unsigned char *out, const char *in, size_t length)
{
    unsigned acc = 0;
    int bits = 0;
    size_t n = base64_decode_run(out, in, length, &acc, &bits);
    // Padding clears bits, so this reports input that stops inside a group without '=', such as
    // "TWE" with two bits left. The bytes decoded so far still count.
    if (bits)
        logmsg(0, "MENC-791-W %s(): Incomplete BASE64 sequence", __func__);
    return n;
}

// The added zero makes the result usable as a string, but the length is not returned, so data
// holding zero bytes cannot be measured by the caller.
char *pool_base64_decode(pool *p, const char *in, size_t length)
{
    char *out = static_cast<char *>(pool_malloc(p, length * 3 / 4 + 1));
    if (!out)
        return nullptr;
    out[base64_decode(reinterpret_cast<unsigned char *>(out), in, length)] = 0;
    return out;
}

// out needs four characters for each started group of three bytes, plus the ending zero; the
// returned length leaves out that zero.
size_t base64_encode(char *out, const unsigned char *in, size_t length, const char *alphabet)
{
    char *o = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned v = (unsigned)in[i] << 16 | (unsigned)in[i + 1] << 8 | in[i + 2];
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
    }
    if (i < length) {
        // One or two bytes remain, and absent ones count as zero bits. The single byte 77 gives
        // the values 19 and 16, hence "TQ==".
        unsigned v = (unsigned)in[i] << 16 | (i + 1 < length ? (unsigned)in[i + 1] << 8 : 0);
        *o++ = alphabet[v >> 18];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = i + 1 < length ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    *o = 0;
    logmsg(0, "MENC-990-T %s(): %s input into %d bytes", __func__, "Encoded", static_cast<int>(o - out));
    return static_cast<size_t>(o - out);
}

char *pool_base64_encode(pool *p, const unsigned char *in, size_t length)
{
    // Rounds up to whole groups: one byte asks for 12 / 3 + 1 = 5, exactly four characters and the
    // zero.
    char *out = static_cast<char *>(pool_malloc(p, (length * 4 + 8) / 3 + 1));
    if (out)
        base64_encode(out, in, length, base64_alphabet);
    return out;
}
