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

TEST(Secrets, HashSaltIsMaskedInTracesAndDumps)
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
    std::ofstream(path) << "system gw {\n"
                           "  sip-proxy voice {\n"
                           "    hash-salt \"salt-4f1e9\";\n"
                           "  }\n"
                           "  sip-proxy phone {\n"
                           "    hash-salt salt-77ab3;\n"
                           "    map-file \"map-8c2d7\";\n"
                           "  }\n"
                           "}\n";
    messages.clear();
    ASSERT_EQ(llcfg.load(path.c_str()), 0);
    llcfg.verifyAll();
    print_cml_tree(llcfg.root(), 1);
    llcfg.setMessageCallback(nullptr, 0);
    // The neighbouring value shows that the traces and the dump were written.
    EXPECT_GT(lines_with("map-8c2d7"), 1);
    EXPECT_EQ(lines_with("salt-4f1e9"), 0);
    EXPECT_EQ(lines_with("salt-77ab3"), 0);
    EXPECT_GT(lines_with("****"), 0);
}

} // namespace
