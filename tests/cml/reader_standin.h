// Stand-in for the flat reader, registered with the engine when linked: its read counts
// what the test says and keeps the text.
#pragma once

#include <string>

namespace standin {
struct reader_record {
  int errors = 0;        // errors each read counts
  int reads = 0;
  std::string text;      // the text of the last read
};
reader_record& reader();
}  // namespace standin
