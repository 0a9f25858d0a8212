// What the engine needs of the flat configuration reader (the reader itself lives
// with the checks and the system schema; cfg_errors is in cml/lexer.h).
#pragma once

// Resets the reader before a read: error count 0, no location text, option bits.
void initcfgreader(int options);
// The schema's own version text.
const char* getcdfversion();
