#include "tests/cml/reader_standin.h"

#include "cml/lexer.h"
#include "cml/reader.h"

namespace standin {
reader_record& reader() {
  static reader_record r;
  return r;
}
}  // namespace standin

int readstrcfg(const char* text, cfg_sect_reader, cfg_section*) {
  if (!text) return 0;
  auto& r = standin::reader();
  ++r.reads;
  r.text = text;
  cfg_errors += r.errors;
  return r.errors;
}

int globsearch_isrelated(const char*, const char*) { return -1; }
