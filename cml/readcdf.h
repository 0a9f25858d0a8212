// Schema text reader (".cdf" files) and its CASE-condition compiler. Usable without the
// rest of the engine, so that a build-time program can compile the schema into tables.
#pragma once

#include <cstdint>

#include "cfg/readcfg.h"
#include "cml/cdf.h"

// Atoms come through the flat reader (its current atom is cfg_reader.atom).
inline int cdf_next_atom() { return cfg_nextatom(); }
inline const char* cdf_atom_text() { return cfg_atomtext(); }

// Reads a schema whose file is already open in the lexer into the three roots
// (cdf_cml_root, cdf_proto_root, cdf_enum_root); returns the number of errors.
int readcdf(const char* filename);

// Settings of GENERATE MAN and the schema's identification (first CVSID).
struct cdf_man_settings {
  int kind;  // 0 none, 1 program page, 2 LIB, 3 TST, 4 CML
  char page[128];
  char program[128];
  char seealso[1024];
};
extern cdf_man_settings cdf_man;
extern const char* cdf_schema_ident;
extern cdf_node cdf_cvsid;

// CASE-condition compiler: the current atom is the word "CASE" (or "CASE.path").
int makesectcase(cdf_node* sect);
const char* cdf_node_type2str(unsigned kind);
void case_emit(const char* text);
void case_emit_number(uint64_t value);
void case_declare(const char* text);
