// Stand-in for the completion host in the engine's tests, registered when linked.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct candidate {
  std::string text;  // empty for a separator
  int flags;
  int kind;
};

// Everything the completion hooks were told since the last clear.
struct c3h_record {
  std::vector<candidate> candidates;
  std::vector<std::string> ends;
  int begins = 0, empty_inputs = 0, no_matches = 0;
};

c3h_record& c3h();
void clear_c3h();

}  // namespace standin
