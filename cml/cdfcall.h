// Calls of a record's initialiser and reader. The record declares both with types of
// its own, but what it holds are the reader's section functions: calling them through
// the declared types would call a function through the wrong type.
#pragma once

#include "cml/cdf.h"
#include "cml/cdfbuilt.h"
#include "cml/reader.h"

typedef int (*cfg_sect_init)(cfg_section* parent, cfg_section* own);
// The generic function pointer type through which the stored functions pass.
typedef void (*cdf_any_fn)();

inline cfg_sect_reader cdf_section_reader(const cdf_node* rec) {
  return reinterpret_cast<cfg_sect_reader>(reinterpret_cast<cdf_any_fn>(cdf_record_reader(rec)));
}

// Prepares a zeroed root data block of the record for a read.
inline int cdf_prepare_root(const cdf_node* rec, void* data) {
  reader_prepare_root(rec, data);
  cdf_init_fn own = cdf_record_init(rec);
  if (!own) return 0;
  auto init = reinterpret_cast<cfg_sect_init>(reinterpret_cast<cdf_any_fn>(own));
  return init(nullptr, static_cast<cfg_section*>(data));
}
