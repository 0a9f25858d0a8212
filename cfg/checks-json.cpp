// The checks of the unified proxy's JSON values: a raw text must be one valid JSON
// value (RFC 8259), a value at a path needs the path.
#include "cfg/checks.h"

#include <cstring>

#include "cfg/access.h"
#include "runtime/lists.h"

namespace {

// A recursive-descent recogniser; nesting is bounded so that no text can exhaust the stack.
class json_text {
public:
    // The text must be non-null, end in a zero byte and outlive the object. Parsing moves the
    // cursor and nothing resets it, so an object is good for one call of valid().
    explicit json_text(const char *text) : p_(text) {}

    bool valid()
    {
        space();
        if (!value(0))
            return false;
        space();
        // Trailing text fails here: in "1 2" the cursor stops at the 2.
        return *p_ == 0;
    }

private:
    // The outermost value has depth 0, so 257 nested brackets are accepted and the 258th is
    // refused.
    enum { DEPTH_MAX = 256 };
    const char *p_;

    void space()
    {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')
            ++p_;
    }
    bool word(const char *w)
    {
        // The comparison stops at the end of a shorter text. Only a prefix is matched, so in
        // "trueish" the callers refuse the rest.
        size_t n = strlen(w);
        if (strncmp(p_, w, n) != 0)
            return false;
        p_ += n;
        return true;
    }
    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool number()
    {
        if (*p_ == '-')
            ++p_;
        // Nothing more is taken after a leading zero: "01" leaves the 1 for the caller, which
        // refuses it.
        if (*p_ == '0')
            ++p_;
        else if (digit(*p_))
            while (digit(*p_))
                ++p_;
        else
            return false;
        if (*p_ == '.') {
            ++p_;
            if (!digit(*p_))
                return false;
            while (digit(*p_))
                ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            ++p_;
            if (*p_ == '+' || *p_ == '-')
                ++p_;
            if (!digit(*p_))
                return false;
            while (digit(*p_))
                ++p_;
        }
        return true;
    }

    bool string()
    {
        ++p_;  // the opening quote
        for (;;) {
            // Unsigned, so that bytes from 0x80 up do not turn negative and count as control
            // characters; they are accepted without a check of their encoding.
            unsigned char c = static_cast<unsigned char>(*p_++);
            if (c == '"')
                return true;
            if (c < 0x20)  // the end of the text too
                return false;
            if (c != '\\')
                continue;
            c = static_cast<unsigned char>(*p_++);
            if (c == 'u') {
                // The end of the text is no hex digit, so a cut-off escape stops the loop there.
                for (int i = 0; i < 4; ++i)
                    if (!hex(*p_++))
                        return false;
            } else if (!strchr("\"\\/bfnrt", c) || !c) {
                // strchr also finds the terminating zero, hence the separate test of c for a text
                // that ends in a backslash.
                return false;
            }
        }
    }

    // Reads objects and arrays alike; keyed adds the string and colon before each value.
    bool members(int depth, char close, bool keyed)
    {
        ++p_;  // the opening bracket
        space();
        if (*p_ == close) {
            ++p_;
            return true;
        }
        for (;;) {
            if (keyed) {
                if (*p_ != '"' || !string())
                    return false;
                space();
                if (*p_++ != ':')
                    return false;
                space();
            }
            if (!value(depth + 1))
                return false;
            space();
            if (*p_ == close) {
                ++p_;
                return true;
            }
            if (*p_++ != ',')
                return false;
            // A value must follow the comma, so "[1,]" fails when value() meets the bracket.
            space();
        }
    }

    bool value(int depth)
    {
        if (depth > DEPTH_MAX)
            return false;
        switch (*p_) {
        case '{':
            return members(depth, '}', true);
        case '[':
            return members(depth, ']', false);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Whatever cannot start a value, the end of the text included, is refused by number().
            return number();
        }
    }
};

// Only a raw value has a text to judge.
int json_raw_bad(void *base)
{
    static const cfg_field type("type"), raw("raw");
    enum { JSON_RAW = 0 };
    if (cfg_uint(type.on(base), base) != JSON_RAW)
        return 0;
    const char *text = cfg_str(raw.on(base), base);
    // A raw value without a text passes, while an empty text is reported because it holds no
    // value.
    return text && !json_text(text).valid();
}

int json_path_empty(void *base)
{
    static const cfg_field path("path");
    return getlistsize(cfg_list_value(path.on(base), base)) <= 0;
}

} // namespace

extern const cdf_check_def cdf_json_checks[] = {
    {"cdf_proxy_ng_json_raw_bad", json_raw_bad},
    {"cdf_proxy_ng_json_path_empty", json_path_empty},
    {nullptr, nullptr},
};
