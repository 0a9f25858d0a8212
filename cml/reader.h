// What the engine needs of the flat configuration reader (the reader itself lives
// with the checks and the system schema; cfg_errors is in cml/lexer.h). The reader
// registers these when the schema is installed; the engine calls what was registered.
#pragma once

struct cdf_node;
struct pool;
struct cfg_section;
union cfg_callback;
typedef int (*cfg_sect_reader)(const char* word, cfg_section* section, cfg_callback* chosen, void** target);

struct cml_reader_hooks {
  // Resets the reader before a read: error count 0, no location text, option bits.
  void (*reset)(int options);
  // The schema's own version text.
  const char* (*schema_version)();
  // Reads a flat configuration text with a section reader into its data and gives the
  // number of errors the read added.
  int (*read)(const char* text, cfg_sect_reader reader, cfg_section* root);
  // -1 while the relation matrix of global names is not built, else 0 or 1; null: -1.
  int (*related)(const char* name1, const char* name2);
  // Tells the generic reader which record a fresh root structure belongs to; may be null.
  void (*prepare_root)(const cdf_node* section_record, void* block);
  // Makes a fresh root structure of the record in the pool, as a zeroed block prepared by
  // cdf_prepare_root would be; null when the pool has no room. May be null.
  void* (*new_root)(pool* p, const cdf_node* section_record);
};

// The hooks must outlive their use; null removes them. init_cml refuses to start
// without a reader, so that a program linked without one fails at once.
void set_reader_hooks(const cml_reader_hooks* hooks);
const cml_reader_hooks* get_reader_hooks();

void reader_reset(int options);
const char* schema_version();
int reader_read(const char* text, cfg_sect_reader reader, cfg_section* root);
int reader_related(const char* name1, const char* name2);
void reader_prepare_root(const cdf_node* section_record, void* block);
// A fresh root structure of the record in the pool, prepared for a read; null when the
// pool has no room.
void* reader_new_root(pool* p, const cdf_node* section_record);

// Ends the process with an assertion message when no reader was registered.
void require_reader(const char* function);
