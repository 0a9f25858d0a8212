// The record tables that velkor-cdfc writes from the schema source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cml/cdf.h"

// A record as the tables hold it: its texts are offsets into its part's text blob, the
// records it names indices into the whole table, each plus one so that 0 stays null. Tables
// of pointers would cost the dynamic loader a relocation per pointer at every load; these
// hold none, and the records are built from them once, when the schema is first installed.
struct cdf_schema_record {
  uint16_t type;
  int16_t depth;
  int16_t argno;
  int16_t vtype;
  uint32_t flags;
  uint32_t denyaf;
  int32_t count;
  int32_t branch;
  uint32_t text[9];  // keyword, cid, cname, group, descr, cond, check, deftext, tname
  uint32_t deplist;  // into the dependency lists
  uint32_t defval;   // into the default words
  uint32_t enumdesc;
  uint32_t next, son, parent, proto, link;
};

struct cdf_schema_part {
  const cdf_schema_record* records;
  size_t count;
  const char* texts;
};

// A pointer that a record's defaults hold (a string default, a constraint's message code,
// a host name): written into the record at install.
struct cdf_schema_fix {
  uint32_t record;  // index into the whole table
  unsigned word;    // index into defval
  const char* text;
};

struct cdf_schema_tables {
  const cdf_schema_part* parts;
  size_t nparts;
  size_t cml, proto, enums;  // indices of the three roots
  size_t count;              // records below and with the roots
  const uint64_t (*defvals)[6];
  cdf_dep* deps;
  const cdf_enum_desc* descs;
  const cdf_schema_fix* fixes;
  size_t nfixes;
};

extern const cdf_schema_tables cdf_schema_records;
