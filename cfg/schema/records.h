// The record tables that velkor-cdfc writes from the schema source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cml/cdf.h"

// A pointer that a record's defaults hold (a string default, a constraint's message code,
// a host name): written into the record at install, as a static initialiser cannot put a
// pointer into an integer word without turning the whole table into start-up code.
struct cdf_schema_fix {
  cdf_node* record;
  unsigned word;  // index into defval
  const char* text;
};

struct cdf_schema_tables {
  cdf_node* cml;  // the three roots
  cdf_node* proto;
  cdf_node* enums;
  size_t count;  // records below and with the roots
  const cdf_schema_fix* fixes;
  size_t nfixes;
};

extern const cdf_schema_tables cdf_schema_records;
