// The readers of the flat configuration text as one interpreter of the schema records:
// the initialiser, section reader and argument parser of every section and item, with
// the constraints at the end of each item and section.
//
// Layout of the structures it makes: a section is its cfg_section head, then a word
// that tells the interpreter its record, then one member per son that is a section or
// an item, in declaration order; an item slot or element is its cfg_item head, that
// word, then one value per argument.
#pragma once

#include <cstddef>

#include "cfg/readcfg.h"
#include "cml/cdf.h"

struct pool;

// Snapshots the compiled flags and points size/init/reader of every section record below the
// roots at the generic routines. Call after set_cdf_roots() and before init_cml() edits records.
void cfg_interp_bind(cdf_node *cml_root, cdf_node *proto_root);
// The same for records a binding at build time left as it leaves them, with what it found
// in their built words (CDF_BUILT_GENERIC, CDF_BUILT_EXCLUDED): nothing is walked or written.
void cfg_interp_bind_compiled();
// Whether the section record's routines are the generic ones.
bool cfg_interp_generic(const cdf_node *rec);
// Changes with every binding (0 before the first): what is worked out from the records
// holds while it stays.
unsigned cfg_interp_binding();

// Storage of a member of a section structure: for a named section or repeatable item the
// address of its chain head (cfg_section ** / cfg_item **), for a unique section the embedded
// cfg_section *, for an item its cfg_item * slot. member must be a son of section's record.
void *cfg_member(cfg_section *section, const cdf_node *member);

// Storage of one argument's value inside an item slot or element (layout per value type as in
// getelemvalue: integers, cfg_name_value, ip_addr, char *, cfg_list * ...).
void *cfg_arg(cfg_item *slot, const cdf_node *arg);

// Whether the argument is read in this slot: always, unless the item's selector chose
// another branch. False for no argument of the slot's record.
bool cfg_arg_chosen(const cfg_item *slot, const cdf_node *arg);

// The schema record of a structure the interpreter made (section or item slot/element).
const cdf_node *cfg_record_of(const void *structure);

// Runs before the section's own constraints at its end (the system's linkage goes here).
typedef void (*cfg_end_hook)(cfg_section *section);
void cfg_interp_set_end_hook(const cdf_node *section_record, cfg_end_hook hook);

// Tells a fresh, zeroed root structure which record it belongs to; the caller then runs
// the record's initialiser on it. Records whose reader is not the interpreter's are left.
void cfg_interp_prepare(const cdf_node *section_record, void *block);

// A fresh root structure of the record from pool p, prepared and initialised as a zeroed
// block is by cdf_prepare_root, with the same messages; where an earlier root left its
// image, it is filled from that in one pass. Null when the pool has no room.
void *cfg_interp_new_root(pool *p, const cdf_node *section_record);

// Layout for the accessor: where a member (section, item or argument) lies inside its
// parent's structure; -1 when it is no member there.
long cfg_interp_offset(const cdf_node *member);

// Whether a section or item record was marked not allowed when the roots were bound.
bool cfg_interp_excluded(const cdf_node *rec);

// Storage size of one argument value (what getelemvalue writes for its type and flags).
// Inline: every integer load and store asks it.
inline size_t cfg_value_size(int vtype, unsigned flags)
{
    if (flags & CDF_LIST)
        return sizeof(cfg_list *);
    switch (vtype) {
    case TYPE_UINT8:
    case TYPE_WORD:
        return 1;
    case TYPE_UINT16:
    case TYPE_TIME:
    case TYPE_PORT:
        return 2;
    case TYPE_UINT64:
        return 8;
    case TYPE_NAME:
        return sizeof(cfg_name_value);
    case TYPE_HOST:
    case TYPE_NET:
    case TYPE_ADDR:
    case TYPE_SOCK:
        return sizeof(ip_addr);
    case TYPE_STR:
        return (flags & CDF_SET) ? sizeof(regexp_obj) : sizeof(char *);
    case TYPE_RE:
        return sizeof(regexp_obj);
    default:
        return 4;
    }
}
