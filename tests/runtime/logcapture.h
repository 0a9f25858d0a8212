// Test helper: a program identity and a host callback that keeps every message.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ident.h"
#include "runtime/log.h"

struct LogCapture {
    static inline std::vector<std::string> lines;
    static void sink(const char *text, unsigned length) { lines.emplace_back(text, length); }

    explicit LogCapture(int level = 9)
    {
        strcpy(prog_name, "prog");
        prog_pid = 1234;
        lines.clear();
        setlogcallback(sink, level);
    }
    ~LogCapture() { setlogcallback(nullptr, 0); }

    // Messages whose code starts with prefix.
    std::vector<std::string> with(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const auto &l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
};

// Death tests read stderr: send every message there, without the prefix.
inline void log_to_stderr()
{
    strcpy(prog_name, "prog");
    prog_pid = 1234;
    setlogcallback(stderr_callback, 9);
}
