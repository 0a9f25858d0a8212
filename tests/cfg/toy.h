// A small hand-written section reader over the reader runtime, and the common set-up of
// the reader tests: program identity, message capture, a pool and host hooks.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg/readcfg.h"
#include "tests/runtime/lists_fixture.h"

// The toy configuration:
//   val <value>;          one argument whose type, flags and restrictions the test sets
//   pair <uint8> [<uint8>];
//   rep <uint16>;         repeatable
//   stop;                 the parser abandons the statement at once
//   denied;               a known item this section excludes
//   broken;               an element that could not be made
//   weird;                an answer no section reader may give
//   sub { ... }           unique sub-section with the same members
//   host <name> { ... }   named sub-sections with the same members
struct toy_arg {
    int type = TYPE_UINT8;
    int flags = 0;
    int restrict_bits = 0;
    const cfg_enum *enumeration = nullptr;
};

union toy_value {
    uint64_t q;
    cfg_name_value name;
    ip_addr host;
    regexp_obj re;
    char *str;
    cfg_list *list;
};

struct toy_item {
    cfg_item head;
    toy_value value;
};

struct toy_pair {
    cfg_item head;
    uint8_t a, b;
};

struct toy_section {
    cfg_section head;
    toy_item val;
    toy_pair pair;
    toy_item stop;
    cfg_item *rep;               // toy_item elements
    toy_section *sub;
    cfg_section *hosts;          // toy_section instances
};

namespace toy {
extern toy_arg arg;
extern std::vector<std::string> ends;    // names of sections whose end call ran
extern std::vector<std::string> item_ends;  // keywords of the items whose end checks ran
int init(cfg_section *parent, cfg_section *own);
int read(const char *word, cfg_section *section, cfg_callback *chosen, void **target);
} // namespace toy

class CfgTest : public ::testing::Test {
protected:
    LogCapture log{9};
    toy_section root{};

    void SetUp() override;
    void TearDown() override;

    // Reads the text into root with the toy reader; returns readstrcfg's result.
    int read(const std::string &text, int options = OPT_NO_VERSION_CHECK);
    // Starts the lexer on the text with its first atom current.
    void start(const std::string &text, int options = OPT_NO_VERSION_CHECK);
    // Reader and list messages that count or warn, in order ("CFGR-518-E ...").
    std::vector<std::string> faults() const;
    // Their codes alone.
    std::vector<std::string> codes() const;
    // Writes text to a fresh temporary file, removed when the test ends.
    void temp_file(const std::string &text, std::string *path);

private:
    std::vector<std::string> temp_files_;
};
