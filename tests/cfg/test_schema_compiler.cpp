// The schema compiler: the tables follow the .cdf files with no hand edit, and a faulty
// schema fails the build instead of giving tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/runtime/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next compile starts.
void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct SchemaCompiler : testing::Test {
  fs::path dir;
  void SetUp() override {
    const std::string made = make_temp_dir("cdfc-test");
    ASSERT_FALSE(made.empty());
    dir = made;
    for (const auto& e : fs::directory_iterator(VELKOR_SCHEMA_DIR))
      if (e.path().extension() == ".cdf") fs::copy_file(e.path(), dir / e.path().filename());
  }
  void TearDown() override { fs::remove_all(dir); }
  int compile(const std::string& out) {
    // Paths stand in single quotes so that spaces in them survive the shell. Standard error
    // replaces the errors file on each run, and the result is the raw status from system(), which
    // is 0 when the compiler exits with 0.
    std::string cmd = std::string("'") + VELKOR_CDFC + "' '" + (dir / "cml.cdf").string() + "' '" +
                      (dir / out).string() + "' 2>'" + (dir / "errors").string() + "'";
    return system(cmd.c_str());
  }
};

TEST_F(SchemaCompiler, ChangedDefaultChangesTheRecords) {
  ASSERT_EQ(compile("before.cpp"), 0) << slurp(dir / "errors");
  // The first integer default of a section file, raised by one.
  static const std::regex integer_default("(\\b(uint8|uint16|uint32)\\s+[a-z-]+\\s*=\\s*)([0-9]+)(\\s*;)");
  fs::path changed;
  std::smatch m;
  std::string text;
  // One whose raised value still fits every integer type (not a type's maximum).
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".cdf") continue;
    text = slurp(e.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), integer_default); it != std::sregex_iterator(); ++it)
      if (std::stoul((*it)[3].str()) < 255) {
        m = *it;
        changed = e.path();
        break;
      }
    // The match holds iterators into text, so the search must stop before another slurp replaces
    // the string they point into.
    if (!changed.empty()) break;
  }
  ASSERT_FALSE(changed.empty()) << "no integer default in the schema";
  std::string old_value = m[3].str();
  std::string new_value = std::to_string(std::stoul(old_value) + 1);
  // With a default of 10, "= 10;" becomes "= 11;" and everything around it is written back as it
  // was.
  spit(changed, m.prefix().str() + m[1].str() + new_value + m[4].str() + m.suffix().str());
  ASSERT_EQ(compile("after.cpp"), 0) << slurp(dir / "errors");

  std::string before = slurp(dir / "before.cpp"), after = slurp(dir / "after.cpp");
  EXPECT_NE(before, after);
  EXPECT_NE(after.find("\"" + new_value + "\\000\""), std::string::npos) << "default text " << new_value;
  // The same default also appears as a hexadecimal word: 11 is looked for as "{0xbu,".
  char word[32];
  snprintf(word, sizeof word, "{0x%lxu,", std::stoul(new_value));
  EXPECT_NE(after.find(word), std::string::npos) << "default word " << word;
}

TEST_F(SchemaCompiler, FaultySchemaFailsAndWritesNothing) {
  spit(dir / "cml.cdf", slurp(dir / "cml.cdf") + "SECTION broken { ITEM x { no-such-type y; } }\n");
  EXPECT_NE(compile("records.cpp"), 0);
  // The directory is new for this test, so a records.cpp found here could only come from the
  // failed run.
  EXPECT_FALSE(fs::exists(dir / "records.cpp"));
  EXPECT_NE(slurp(dir / "errors").find("CIBR-500-E"), std::string::npos) << slurp(dir / "errors");
}

TEST_F(SchemaCompiler, UnchangedSchemaLeavesTheOutputAlone) {
  ASSERT_EQ(compile("records.cpp"), 0) << slurp(dir / "errors");
  // Setting the time back an hour makes a rewrite visible even where file times are coarse. The
  // stamp is read back because the file system may round what was set.
  fs::last_write_time(dir / "records.cpp", fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto stamp = fs::last_write_time(dir / "records.cpp");
  ASSERT_EQ(compile("records.cpp"), 0);
  EXPECT_EQ(fs::last_write_time(dir / "records.cpp"), stamp);
}

}  // namespace
