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

TEST(CheckRegistry, LaterRegistrationWins) {
  cdf_register_check("cdf_bad_log_file", found_fault);
  EXPECT_EQ(cdf_find_check("cdf_bad_log_file"), found_fault);
  cdf_register_check("cdf_bad_log_file", other_fault);
  EXPECT_EQ(cdf_find_check("cdf_bad_log_file")(nullptr), 2);
  // A check no table has can still be registered.
  cdf_register_check("cdf_added_later", found_fault);
  EXPECT_EQ(cdf_find_check("cdf_added_later"), found_fault);
}

}  // namespace
