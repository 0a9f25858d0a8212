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

// The reader proper: reads a flat configuration text with a section reader into its
// data and gives the number of errors the read added.
struct cfg_section;
union cfg_callback;
typedef int (*cfg_sect_reader)(const char* word, cfg_section* section, cfg_callback* chosen, void** target);
[[gnu::weak]] int readstrcfg(const char* text, cfg_sect_reader reader, cfg_section* root);
// -1 while the relation matrix of global names is not built, else 0 or 1.
[[gnu::weak]] int globsearch_isrelated(const char* name1, const char* name2);
