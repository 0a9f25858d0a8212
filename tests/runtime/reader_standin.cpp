/*
 * Turns the calls of the typed lists into plain test data: reports are appended as joined strings
 * to ReaderStandin's static vectors and stay there until reset().
 */
#include "tests/runtime/reader_standin.h"

#include "runtime/lists.h"

void report_missing_section(const cfg_position *, const char *kind, const char *name)
{
    ReaderStandin::missing.push_back(std::string(kind) + ":" + name);
}

void globsearch_addlink(const char *referrer, const char *target)
{
    ReaderStandin::links.push_back(std::string(referrer) + "=>" + target);
}

const char *cfg_section_name(const cfg_section *section) { return section->name; }

const cfg_section *cfg_section_next(const cfg_section *section) { return section->next; }
