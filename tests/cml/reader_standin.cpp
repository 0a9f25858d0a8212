/*
 * Registers a fake flat reader during static initialisation, so linking it is enough, and keeps
 * what it was given in one shared record.
 */
#include "tests/cml/reader_standin.h"

#include "cml/lexer.h"
#include "cml/reader.h"

namespace standin {
reader_record& reader() {
  static reader_record r;
  return r;
}
}  // namespace standin

namespace {

void reset(int) {
  cfg_errors = 0;
  cfg_parser.tokpos.location = nullptr;
}

const char* version() { return "5.0-test-1"; }

int read(const char* text, cfg_sect_reader, cfg_section*) {
  if (!text) return 0;
  auto& r = standin::reader();
  ++r.reads;
  r.text = text;
  // The preset count goes both to the global total and to the caller.
  cfg_errors += r.errors;
  return r.errors;
}

const cml_reader_hooks hooks = {reset, version, read, nullptr, nullptr, nullptr};
[[maybe_unused]] const bool registered = (set_reader_hooks(&hooks), true);

}  // namespace
