// Test stand-in for the configuration reader's services that the typed lists call:
// a chain of named sections, and a record of the relations and missing names reported.
#pragma once
#include <string>
#include <vector>

struct cfg_section {
    const char *name;
    cfg_section *next;
};

struct cfg_position {
    int line, chr;
};

struct ReaderStandin {
    static inline std::vector<std::string> missing;   // "kind:name"
    static inline std::vector<std::string> links;     // "referrer=>target"
    static void reset()
    {
        missing.clear();
        links.clear();
    }
};
