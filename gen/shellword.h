// Configuration text written into files that a shell sources or cron runs: each value
// stays one word of that file's syntax, so that the file reads back the value as it was
// written and runs nothing of it.
#pragma once

#include <string>

namespace gen {

// For between double quotes of a file sh sources: "\", "$", "`" and '"' get a backslash.
std::string sh_dq(const char *value);
// For between single quotes: each "'" becomes '\''.
std::string sh_sq(const char *value);
// One whole word: bare when it holds only letters, digits and "_./:=@+,-", else quoted.
std::string sh_word(const char *value);
// One word of a crontab command line, which cron hands to sh after turning every bare
// "%" into a line end. False when cron's syntax has no such word (a line end in it).
bool cron_word(const char *value, std::string *word);
// The value of a crontab variable, which cron takes literally between a pair of quotes.
// False when the syntax has no form for it (a line end, or both kinds of quote).
bool cron_value(const char *value, std::string *text);

} // namespace gen
