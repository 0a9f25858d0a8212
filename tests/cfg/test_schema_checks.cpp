// Check registry: every name the schema uses has a function; registration replaces it.
#include <gtest/gtest.h>

#include "cfg/checks.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

int found_fault(void *) { return 1; }
int other_fault(void *) { return 2; }

TEST(CheckRegistry, FindsByFullNameOnly) {
  struct row {
    const char *name;
    bool known;
  } rows[] = {
      {"cdf_bad_ntp_drift", true},     {"cdf_bad_tag_charset", true}, {"cdf_system_address_channels", true},
      {"bad_ntp_drift", false},        {"cdf_", false},               {"", false},
      {"cdf_bad_ntp_drift_x", false},  {"cdf_no_such_check", false},
  };
  for (const row &r : rows) EXPECT_EQ(cdf_find_check(r.name) != nullptr, r.known) << r.name;
  EXPECT_EQ(cdf_find_check(nullptr), nullptr);
}

TEST(CheckRegistry, StubFindsNothingAndTracesOnce) {
  fixture::start_bare();
  log_capture::clear();
  cdf_check_fn fn = cdf_find_check("cdf_system_address_channels");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(nullptr), 0);
  EXPECT_EQ(fn(nullptr), 0);
  int told = 0;
  for (const std::string &l : log_capture::lines())
    if (l.find("CFGR-990-T") != std::string::npos && l.find("cdf_system_address_channels is not implemented") != std::string::npos)
      ++told;
  EXPECT_EQ(told, 1);
}

TEST(CheckRegistry, LaterRegistrationWins) {
  cdf_register_check("cdf_bad_log_file", found_fault);
  EXPECT_EQ(cdf_find_check("cdf_bad_log_file"), found_fault);
  cdf_register_check("cdf_bad_log_file", other_fault);
  EXPECT_EQ(cdf_find_check("cdf_bad_log_file")(nullptr), 2);
  // A check the stub table lacks can still be registered.
  cdf_register_check("cdf_added_later", found_fault);
  EXPECT_EQ(cdf_find_check("cdf_added_later"), found_fault);
}

}  // namespace
