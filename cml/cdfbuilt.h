// Records the reader bound at build time (the compiled tables): what the binding found is in
// them, so that the install neither walks nor writes them.
#pragma once

#include <cstdint>

#include "cml/cdf.h"

// What the binding found, in the record's reserved word (a number, not an address); 0 for
// records made at run time.
enum : uint64_t {
  // A section laid out for the generic reader, size included. Its init and reader stay
  // empty, their addresses being unknown before the program runs: cdf_record_init and
  // cdf_record_reader give those the binder registered.
  CDF_BUILT_GENERIC = 0x1,
  // A section or item the binding found excluded.
  CDF_BUILT_EXCLUDED = 0x2,
};
inline uint64_t cdf_built(const cdf_node* rec) { return reinterpret_cast<uintptr_t>(rec->reserved); }

// The routines of the sections laid out for the generic reader, registered when the records
// are bound.
void set_cdf_generic_routines(cdf_init_fn init, cdf_reader_fn reader);
// A section record's initialiser and reader: its own, else the generic ones if it was laid
// out for them.
cdf_init_fn cdf_record_init(const cdf_node* rec);
cdf_reader_fn cdf_record_reader(const cdf_node* rec);

// As set_cdf_roots, for records of which every one below the roots' sons names its own
// parent already: the install then gives only the sons their installed root, reading no
// deeper record.
void set_cdf_compiled_roots(cdf_node* cml, cdf_node* proto, cdf_node* enums);
