// Proxy sections of the compiled schema read by the interpreter: a section's body read
// into a fresh instance, and its messages without their positions.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "cfg/access.h"
#include "tests/cfg/interp_fixture.h"

using Lines = std::vector<std::string>;

// The message of a proxy that no system ACL names.
inline const char *const kSessionAcl =
    "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";

// A body appended to a section's base and what its read must report.
struct proxy_row {
    const char *body;
    Lines reports;
    int errors;
};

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
    // Reads base + body of each row as section and compares the reports and errors.
    void check(const char *section, const std::string &base, std::initializer_list<proxy_row> rows);

    const cdf_node *record = nullptr;
    cfg_section *instance = nullptr;
};
