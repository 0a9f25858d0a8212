// Verification of whole systems with the compiled schema, for the schema tests: one line
// per message the reader and the checks report, and the number of errors counted.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

struct sysverify_result {
    std::vector<std::string> lines;  // "CODE text", the position left out
    int errors = 0;
    std::vector<std::string> log;    // every message of every level, traces included
};

struct cfg_section;

// The body of one system in flat configuration text; inspect, when given, sees the system
// structure after the read, before it is thrown away.
sysverify_result sysverify_flat(const std::string &body,
                                const std::function<void(cfg_section *)> &inspect = nullptr);
// A configuration in the configuration language: every system in it, one after another.
sysverify_result sysverify_cml(const std::string &text);
// The lines, then "errors=N".
std::string sysverify_report(const sysverify_result &r);

// The text with the first occurrence of from replaced by to; empty when from is not in it.
std::string sysverify_mutate(const std::string &text, const std::string &from, const std::string &to);

// A one-line change of a valid system and what its verification must report.
struct sysverify_mutation {
    const char *from, *to;
    std::vector<std::string> lines;  // faults and warnings in order, without positions
    int errors;
};

// Test expectations: text verifies with no line at all; each change of valid reports its lines.
void sysverify_expect_clean(const std::string &text);
void sysverify_expect_mutations(const std::string &valid, std::span<const sysverify_mutation> mutations);
