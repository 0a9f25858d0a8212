#include "tests/cml/standins.h"

#include "cml/c3h.h"
#include "cml/lexer.h"
#include "cml/reader.h"

namespace standin {
c3h_record& c3h() {
  static c3h_record r;
  return r;
}
void clear_c3h() { c3h() = c3h_record{}; }
}  // namespace standin

void initcfgreader(int) {
  cfg_errors = 0;
  cfg_parser.tokpos.location = nullptr;
}

const char* getcdfversion() { return "5.0-test-1"; }

int c3h_list_begin(const char*, int) {
  ++standin::c3h().begins;
  return 0;
}
int c3h_list_add(const char* text, int flags, int kind, const void*) {
  if (flags != C3H_SEPARATOR) standin::c3h().candidates.push_back({text ? text : "", flags, kind});
  else standin::c3h().candidates.push_back({"", flags, kind});
  return 0;
}
int c3h_list_end(const char* suffix, int) {
  standin::c3h().ends.push_back(suffix ? suffix : "");
  return 0;
}
void c3h_no_match(int) { ++standin::c3h().no_matches; }
void c3h_end_expected(const char* text) { standin::c3h().ends.push_back(text ? text : ""); }
void c3h_string_expected(const char*, const char*) {}
void c3h_empty_input(const void*) { ++standin::c3h().empty_inputs; }
void c3h_prompt_changed(int, const char*) {}
