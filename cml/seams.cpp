// The engine's side of its seams: what the flat reader and the completion host
// registered, and the calls through it.
#include "cml/c3h.h"
#include "cml/cdfcall.h"
#include "cml/reader.h"
#include "cml/shared_read.h"

#include <cstdlib>

#include "runtime/log.h"
#include "runtime/pool.h"

namespace {
// Borrowed pointers: the tables are not copied, so a registered one must stay valid until it is
// replaced. All three start as null, and every call below tests both the table and its entry, so a
// host may register a table with gaps.
const cml_reader_hooks* reader;
const cml_prefix_hooks* prefix;
const c3h_hooks* c3h;
}  // namespace

// The reading of a shared head belongs to the reader: another reader comes without it.
void set_reader_hooks(const cml_reader_hooks* hooks) {
  reader = hooks;
  // This also happens when the same reader is registered again, so set_prefix_hooks has to come
  // after set_reader_hooks.
  prefix = nullptr;
}
const cml_reader_hooks* get_reader_hooks() { return reader; }
void set_prefix_hooks(const cml_prefix_hooks* hooks) { prefix = hooks; }
const cml_prefix_hooks* get_prefix_hooks() { return prefix; }

void reader_reset(int options) {
  if (reader && reader->reset) reader->reset(options);
}
const char* schema_version() { return reader && reader->schema_version ? reader->schema_version() : "unknown"; }
// Without a read hook the result is 0, the same as a read that added no errors, and root stays
// untouched; require_reader rules this case out at start-up.
int reader_read(const char* text, cfg_sect_reader section_reader, cfg_section* root) {
  return reader && reader->read ? reader->read(text, section_reader, root) : 0;
}
int reader_related(const char* name1, const char* name2) {
  return reader && reader->related ? reader->related(name1, name2) : -1;
}
void reader_prepare_root(const cdf_node* section_record, void* block) {
  if (reader && reader->prepare_root) reader->prepare_root(section_record, block);
}
void* reader_new_root(pool* p, const cdf_node* section_record) {
  // A registered new_root decides alone: its null goes to the caller and the pool is not tried a
  // second time.
  if (reader && reader->new_root) return reader->new_root(p, section_record);
  void* block = pool_calloc(p, section_record->size);
  if (block) cdf_prepare_root(section_record, block);
  return block;
}

void set_c3h_hooks(const c3h_hooks* hooks) { c3h = hooks; }
const c3h_hooks* get_c3h_hooks() { return c3h; }

// A 0 can come from the hook or from its absence; the caller cannot tell which.
int hook_list_begin(const char* t, int n) { return c3h && c3h->list_begin ? c3h->list_begin(t, n) : 0; }
int hook_list_add(const char* t, int f, int k, const void* p) {
  return c3h && c3h->list_add ? c3h->list_add(t, f, k, p) : 0;
}
int hook_list_end(const char* s, int f) { return c3h && c3h->list_end ? c3h->list_end(s, f) : 0; }
void hook_no_match(int f) {
  if (c3h && c3h->no_match) c3h->no_match(f);
}
void hook_end_expected(const char* t) {
  if (c3h && c3h->end_expected) c3h->end_expected(t);
}
void hook_string_expected(const char* p, const char* d) {
  if (c3h && c3h->string_expected) c3h->string_expected(p, d);
}
void hook_empty_input(const void* c) {
  if (c3h && c3h->empty_input) c3h->empty_input(c);
}
void hook_prompt_changed(int o, const char* t) {
  if (c3h && c3h->prompt_changed) c3h->prompt_changed(o, t);
}
void hook_usage(const char* t) {
  if (c3h && c3h->usage) c3h->usage(t);
}

void require_reader(const char* function) {
  // The table alone is not enough: with read null, reader_read would report 0 errors for text
  // nobody read.
  if (reader && reader->read) return;
  // The file and line printed are those of this check; only function names the caller, such as
  // init_cml.
  logmsg(0, "VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", __FILE_NAME__, __LINE__, function,
         "flat configuration reader registered");
  abort();
}
