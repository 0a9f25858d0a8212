// Every system's flat text begins with the same shared files. A verification run reads
// them once and lends the sections to every system's reading; the reader registers how.
#pragma once

#include <cstddef>
#include <string>

struct cml_node;
struct cml_node_item;
struct cfg_section;
union cfg_callback;
typedef int (*cfg_sect_reader)(const char* word, cfg_section* section, cfg_callback* chosen, void** target);

// While set, a system's expansion leaves the shared files out of its text.
extern bool cml_shared_text_apart;
// The shared files' part of a system's text, as its expansion writes it from the list,
// and where in the system's text it goes.
std::string shared_list_text(cml_node_item* list);
size_t shared_text_at(const cml_node* system);

struct cml_prefix_hooks {
  // Reads the head of a text into a fresh root (from the pool that is to hold its
  // sections) and keeps what a reading after it needs; null when it cannot be lent.
  void* (*read)(const char* text, cfg_sect_reader reader, cfg_section* root);
  // Reads the rest of a text into a fresh root of the same record, as if the head had
  // been read there first; the number of errors the whole read added.
  int (*read_after)(const void* prefix, const char* text, cfg_sect_reader reader, cfg_section* root);
  void (*free)(void* prefix);
};
// Null: every system reads its whole text.
void set_prefix_hooks(const cml_prefix_hooks* hooks);
const cml_prefix_hooks* get_prefix_hooks();
