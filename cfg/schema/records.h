// The record image that velkor-cdfc writes from the schema source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cml/cdf.h"

// The records are written as the engine uses them, every pointer already holding the
// address it has once the image is mapped at cdf_image_base, and bound by the reader at
// build time (section sizes and the built words). The loader maps the image's file pages
// there: no relocation, no record built or bound, and a page is read only when the engine
// touches it. Should the address be taken, the loader copies the image elsewhere and moves
// its pointers.
constexpr uint64_t cdf_image_base = 0x2f5c00000000u;
constexpr uint64_t cdf_image_magic = 0x31474d4946444356u;  // "VCDFIMG1"

// The image's own types: the engine's records with each pointer an address as a number, so
// that the tables are constants the compiler lays out byte for byte.
struct cdf_image_node {
  uint32_t type;
  int32_t depth, argno;
  uint32_t flags;
  int32_t vtype;
  uint32_t denyaf;
  uint64_t keyword, cid, cname, group, descr, cond, check, deplist;
  uint64_t defval[6];
  uint64_t deftext, tname, next, son;
  int32_t count;
  uint64_t parent, proto, link;
  int32_t branch;
  uint64_t enumdesc, size, init, reader, built;
};
struct cdf_image_dep {
  uint64_t name;
  int32_t kind, spare;
  uint64_t next;
};
struct cdf_image_desc {
  uint64_t name;
  uint8_t width, names_only;
  int32_t highest;
  uint64_t values;
};
struct cdf_image_value {
  uint64_t name;
  int32_t number;
};

#define VELKOR_SAME_FIELD(image, real, f) static_assert(offsetof(image, f) == offsetof(real, f), #f)
static_assert(sizeof(cdf_image_node) == sizeof(cdf_node) && alignof(cdf_node) == 8);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, keyword);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, deplist);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, defval);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, deftext);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, son);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, count);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, parent);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, link);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, branch);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, enumdesc);
VELKOR_SAME_FIELD(cdf_image_node, cdf_node, size);
static_assert(offsetof(cdf_image_node, built) == offsetof(cdf_node, reserved));
static_assert(sizeof(cdf_image_dep) == sizeof(cdf_dep));
VELKOR_SAME_FIELD(cdf_image_dep, cdf_dep, next);
static_assert(sizeof(cdf_image_desc) == sizeof(cdf_enum_desc));
VELKOR_SAME_FIELD(cdf_image_desc, cdf_enum_desc, highest);
VELKOR_SAME_FIELD(cdf_image_desc, cdf_enum_desc, values);
static_assert(sizeof(cdf_image_value) == sizeof(cdf_enum_value));
VELKOR_SAME_FIELD(cdf_image_value, cdf_enum_value, number);
#undef VELKOR_SAME_FIELD

// Each part of the image begins with this, so that the loader knows the file holds the
// bytes it was built with.
struct cdf_image_head {
  uint64_t magic;
  uint64_t stamp;  // the same in every part of one image
};

// A part: its bytes in the program (page-aligned), their length and their place in the image.
struct cdf_schema_part {
  const void* data;
  size_t size;
  uint64_t at;  // offset from cdf_image_base; the part's records follow its head
  size_t nodes;
};

struct cdf_schema_tables {
  const cdf_schema_part* parts;
  size_t nparts;
  size_t span;                    // the image's length, all parts in their places
  uint64_t cml, proto, enums;     // the roots' addresses
  size_t count;                   // records below and with the roots
  uint64_t deps, descs, values;   // addresses of the dependency, descriptor and value tables
  size_t ndeps, ndescs, nvalues;  // with their closing entries
  const uint64_t* words;          // addresses of the default words that hold a pointer
  size_t nwords;
  uint64_t stamp;                 // of every part's head
  size_t written;                 // the image's first bytes, which the install writes
};

extern const cdf_schema_tables cdf_schema_records;
