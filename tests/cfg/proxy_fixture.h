// Proxy sections of the compiled schema read by the interpreter: a section's body read
// into a fresh instance, and its messages without their positions.
#pragma once

#include <string>
#include <vector>

#include "cfg/access.h"
#include "tests/cfg/interp_fixture.h"

using Lines = std::vector<std::string>;

class ProxyTest : public InterpTest {
protected:
    void SetUp() override;
    // Reads body as a whole instance of the section below system ("tcp-proxy").
    cfg_section *read(const char *section, const std::string &body);
    // Errors, warnings and panics of the read as "CODE text" (position cut off).
    static Lines reports();
    // Their texts alone, for messages of the reader's default code.
    static Lines texts();
    uint64_t u(const char *path) const;
    const char *s(const char *path) const;

    const cdf_node *record = nullptr;
    cfg_section *instance = nullptr;
};
