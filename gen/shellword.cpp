/*
 * Turns configuration text into shell and crontab syntax by quoting it or escaping the characters
 * the reader would act on. The shell functions return the new text and have no failure result. The
 * cron functions return false for a value they cannot express, and then leave the caller's string
 * untouched. A null value is taken as empty throughout.
 */
#include "gen/shellword.h"

#include <cstring>

namespace gen {

std::string sh_dq(const char *value)
{
    std::string out;
    for (const char *c = value ? value : ""; *c; ++c) {
        // strchr would also match a terminating zero, but the loop ends before it gets here.
        if (strchr("\\$`\"", *c))
            out += '\\';
        out += *c;
    }
    return out;
}

std::string sh_sq(const char *value)
{
    std::string out;
    for (const char *c = value ? value : ""; *c; ++c) {
        if (*c == '\'')
            out += "'\\''";
        else
            out += *c;
    }
    return out;
}

std::string sh_word(const char *value)
{
    const char *v = value ? value : "";
    // An empty value is not plain: it must come out as '' to remain a word.
    bool plain = *v != 0;
    for (const char *c = v; *c && plain; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || strchr("_./:=@+,-", u);
    }
    return plain ? std::string(v) : "'" + sh_sq(v) + "'";
}

bool cron_word(const char *value, std::string *word)
{
    const char *v = value ? value : "";
    if (strpbrk(v, "\n\r"))
        return false;
    // A "%" leaves the quotes and gets cron's backslash: no backslash of the value can
    // then stand before it and change what cron makes of it.
    std::string out = "'";
    // For example, a%b becomes 'a'\%'b'.
    for (const char *c = v; *c; ++c) {
        if (*c == '\'')
            out += "'\\''";
        else if (*c == '%')
            out += "'\\%'";
        else
            out += *c;
    }
    *word = out + "'";
    return true;
}

bool cron_value(const char *value, std::string *text)
{
    const char *v = value ? value : "";
    if (strpbrk(v, "\n\r"))
        return false;
    // Single quotes are tried first, so it's comes out as "it's".
    if (!strchr(v, '\''))
        *text = std::string("'") + v + "'";
    else if (!strchr(v, '"'))
        *text = std::string("\"") + v + "\"";
    else
        return false;
    return true;
}

} // namespace gen
