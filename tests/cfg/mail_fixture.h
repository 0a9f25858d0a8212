// The proxy sections of the compiled schema, read one section body at a time.
#pragma once

#include <string>
#include <vector>

#include "tests/cfg/interp_fixture.h"

// A case of a body and the messages it gives.
struct said_case {
    std::string path;
    std::string body;
    std::vector<std::string> messages;
    int errors;
};

class ProxySchema : public InterpTest {
protected:
    void SetUp() override;
    // The record of a path below the system section ("imap4-proxy.command-acl").
    const cdf_node *at(const std::string &path);
    // Reads the body into a fresh structure of the record at path.
    cfg_section *body(const std::string &path, const std::string &text);
    // Every message that counts or warns, as "CODE text" without its position, in order.
    std::vector<std::string> said() const;
    // A value below a structure of the record at path.
    uint64_t number(const std::string &path, const void *structure, const char *member);
    const char *text(const std::string &path, const void *structure, const char *member);
    // Reads the case's body and expects its messages and error count.
    void expect_said(const said_case &c);
    // The members of an integer list, in order.
    std::vector<unsigned> members(const cfg_list *list);
};
