// What the engine needs of the flat configuration reader (the reader itself lives
// with the checks and the system schema; cfg_errors is in cml/lexer.h). Weak, so
// that the engine links before the reader is there.
#pragma once

// Resets the reader before a read: error count 0, no location text, option bits.
[[gnu::weak]] void initcfgreader(int options);
// The schema's own version text.
[[gnu::weak]] const char* getcdfversion();

inline void reader_reset(int options) {
  if (initcfgreader) initcfgreader(options);
}
inline const char* schema_version() { return getcdfversion ? getcdfversion() : "unknown"; }
