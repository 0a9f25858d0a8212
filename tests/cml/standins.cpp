/*
 * Registers completion hooks during static initialisation that store each call in one shared
 * record, which tests inspect and empty with clear_c3h.
 */
#include "tests/cml/standins.h"

#include "cml/c3h.h"

namespace standin {
c3h_record& c3h() {
  static c3h_record r;
  return r;
}
void clear_c3h() { c3h() = c3h_record{}; }
}  // namespace standin

namespace {

int list_begin(const char*, int) {
  ++standin::c3h().begins;
  return 0;
}
int list_add(const char* text, int flags, int kind, const void*) {
  // A separator's text is ignored, and null text becomes an empty string.
  if (flags != C3H_SEPARATOR) standin::c3h().candidates.push_back({text ? text : "", flags, kind});
  else standin::c3h().candidates.push_back({"", flags, kind});
  return 0;
}
int list_end(const char* suffix, int) {
  standin::c3h().ends.push_back(suffix ? suffix : "");
  return 0;
}
void no_match(int) { ++standin::c3h().no_matches; }
// Shares ends with list_end, so the vector keeps both kinds in call order.
void end_expected(const char* text) { standin::c3h().ends.push_back(text ? text : ""); }
void empty_input(const void*) { ++standin::c3h().empty_inputs; }

const c3h_hooks hooks = {list_begin, list_add, list_end, no_match, end_expected, nullptr, empty_input, nullptr, nullptr};
[[maybe_unused]] const bool registered = (set_c3h_hooks(&hooks), true);

}  // namespace
