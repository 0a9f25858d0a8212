// The library's printf. Beside the usual directives it has "%[modifiers]c" forms
// that quote untrusted text, print sized and fixed-point integers, binary, times,
// hex dumps and records through callbacks. It never writes past the buffer: a text
// that does not fit is cut, ended by a zero, logged (LIBU-320-W) and the size returned.
//
// Arguments: 64-bit values ("%Ld", "%qd", "%[]8") are one int64_t/uint64_t; "%ld" takes
// a long; "%[]t" a time_t; "%[]T" a const timeval *; "%[]F" a zev_print_fn then a
// const void *; "%[]S" (width from "*") a count then a pointer; "%[]a", "%[]i", "%[]r" a
// record pointer printed by the printer registered for that conversion.
#pragma once
#include <cstdarg>
#include <cstdint>

int zevvprintf(char *dst, int size, const char *form, va_list ap);
int zevsnprintf(char *dst, int size, const char *form, ...);

// "%[]F" callback: writes into dst (room bytes, the terminating zero included) and
// returns the number of characters written; room means the text did not fit.
typedef int (*zev_print_fn)(char *dst, int room, const void *value);

// Modifier flags of an extended directive.
enum : unsigned {
    ZEVF_ZERO = 1u << 0,   // 0
    ZEVF_LEFT = 1u << 1,   // -
    ZEVF_PLUS = 1u << 2,   // +
    ZEVF_b = 1u << 3,
    ZEVF_d = 1u << 4,
    ZEVF_D = 1u << 5,
    ZEVF_h = 1u << 6,
    ZEVF_i = 1u << 7,
    ZEVF_m = 1u << 8,
    ZEVF_n = 1u << 9,
    ZEVF_p = 1u << 10,
    ZEVF_s = 1u << 11,
    ZEVF_T = 1u << 12,
    ZEVF_x = 1u << 13,
    ZEVF_LETTERS = ZEVF_b | ZEVF_d | ZEVF_D | ZEVF_h | ZEVF_i | ZEVF_m | ZEVF_n | ZEVF_p |
                   ZEVF_s | ZEVF_T | ZEVF_x,
};

// One parsed extended directive, handed to record printers.
struct zev_directive {
    const char *start;     // the directive from its "%" on
    const char *form;      // the whole form
    int width;             // 0 when none
    int precision;         // -1 when none
    unsigned flags;        // ZEVF_*
    char quote;            // ' ' (default), '.', '"', '\'', '/', '$', '(', '<', '[', '{'
};

// Printer of a record conversion ("a", "i"; "r" has a built-in one): same contract as zev_print_fn. It is
// called only for a non-null record; a null one prints "<NULL>".
typedef int (*zev_record_printer)(char *dst, int room, const zev_directive *d, const void *record);
// Installs the printer of conversion 'a', 'i' or 'r' (the modules of those records do
// this); returns the previous one. A record conversion without a printer is misformed.
zev_record_printer zev_set_record_printer(char conversion, zev_record_printer printer);

struct regexp_obj;
// A regular expression as "%[]r" prints it: delimiter "\"" for plain text between quotes,
// "" for the bare text (expressions still between "/" and "/" or "/i"), null for the bare
// text of every kind. Same result contract as zev_print_fn.
int printregexp(char *dst, int room, const regexp_obj *re, const char *delimiter);

// Writes len bytes of text (len < 0: up to its zero) in a quote style, escaping as the
// formatter does, into dst with room bytes. Returns the characters written, or room when
// not everything (closing quote included) fitted. *consumed (optional) gets the number
// of source bytes written.
int zev_quote(char *dst, int room, const char *text, long len, char quote, long *consumed = nullptr);

// Integer converters: right-aligned in width, padded with pad (0 means '0'); the most
// significant digits are kept when the size is short. Result: characters written, or
// the size when the text filled it (the zero then replaces the last character).
int bin2str(char *dst, int size, uint32_t value, int width, int pad);
int oct2str(char *dst, int size, uint32_t value, int width, int pad);
int dec2str(char *dst, int size, uint32_t value, int width, int pad);
int hex2str(char *dst, int size, uint32_t value, int width, int pad);
int hexup2str(char *dst, int size, uint32_t value, int width, int pad);
int bin2str64(char *dst, int size, uint64_t value, int width, int pad);
int oct2str64(char *dst, int size, uint64_t value, int width, int pad);
int dec2str64(char *dst, int size, uint64_t value, int width, int pad);
int hex2str64(char *dst, int size, uint64_t value, int width, int pad);
int hexup2str64(char *dst, int size, uint64_t value, int width, int pad);
int sdec2str(char *dst, int size, int32_t value, int width, int pad);
int sdec2str64(char *dst, int size, int64_t value, int width, int pad);
int sdec2str16(char *dst, int size, int value, int width, int pad);

int hexval(int c);

struct name_entry;
// First entry with that code in a table ended by a null name; null when none.
const name_entry *code2entry(const name_entry *table, int code);
