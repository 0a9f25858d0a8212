// Secret values of the configuration, quoted or written as words, reach neither the debug
// log nor the tree dumps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "cml/printer.h"
#include "tests/runtime/tempdir.h"

namespace {

std::vector<std::string> messages;
void capture(const char *text, unsigned length) { messages.emplace_back(text, length); }

int lines_with(const std::string &text)
{
    int n = 0;
    for (const auto &m : messages)
        if (m.find(text) != std::string::npos)
            ++n;
    return n;
}

// Loads, verifies and dumps one configuration with every message captured at level 9.
void traceAndDump(const std::string &text)
{
    TempDir root;
    static char arg0[] = "secrets-test";
    static char *argv[] = {arg0, nullptr};
    llcfg.initLibrary(argv);
    llcfg.setMessageCallback(capture, 9);
    setenv("VELKOR_ROOT", root.path.c_str(), 1);
    install_schema_tables();
    ASSERT_EQ(llcfg.init(nullptr, nullptr), 0);
    std::string path = root.path + "/secret.cml";
    std::ofstream(path) << text;
    messages.clear();
    ASSERT_EQ(llcfg.load(path.c_str()), 0);
    llcfg.verifyAll();
    print_cml_tree(llcfg.root(), 1);
    llcfg.setMessageCallback(nullptr, 0);
}

TEST(Secrets, HashSaltIsMaskedInTracesAndDumps)
{
    traceAndDump("system gw {\n"
                 "  sip-proxy voice {\n"
                 "    hash-salt \"salt-4f1e9\";\n"
                 "  }\n"
                 "  sip-proxy phone {\n"
                 "    hash-salt salt-77ab3;\n"
                 "    map-file \"map-8c2d7\";\n"
                 "  }\n"
                 "}\n");
    // The neighbouring value shows that the traces and the dump were written.
    EXPECT_GT(lines_with("map-8c2d7"), 1);
    EXPECT_EQ(lines_with("salt-4f1e9"), 0);
    EXPECT_EQ(lines_with("salt-77ab3"), 0);
    EXPECT_GT(lines_with("****"), 0);
}

// The shared secret of a RADIUS server and the bind password of a directory.
TEST(Secrets, AuthenticationPasswordsAreMasked)
{
    traceAndDump("system gw {\n"
                 "  radius-client office-radius { nas \"gw\"; server [192.168.1.20] \"radius-7d1c0\"; }\n"
                 "  ldap-client-auth directory {\n"
                 "    server { \"ldaps://192.168.1.30\" };\n"
                 "    bindinfo \"cn=gw-5e2a,dc=example,dc=org\" \"bind-93f4b\";\n"
                 "    active-directory \"example.org\";\n"
                 "  }\n"
                 "}\n");
    EXPECT_GT(lines_with("cn=gw-5e2a"), 1);
    EXPECT_EQ(lines_with("radius-7d1c0"), 0);
    EXPECT_EQ(lines_with("bind-93f4b"), 0);
}

} // namespace
