// Loading files, the include statement, the header items and parsing texts.
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cml/c3h.h"
#include "cml/loaded.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "cml/reader.h"
#include "runtime/log.h"
#include "runtime/logcapture.h"
#include "runtime/porting.h"
#include "runtime/region_hold.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

namespace {

cml_pcb_block& B = cml_pcb;
const cfg_position* here() { return &cfg_parser.tokpos; }

char loaded_path[CFG_NAME_SIZE];
int revision_asked;
int including;
// The directory of the loaded file: includes are read only below it or below the
// configuration root.
char file_dir[CFG_NAME_SIZE];

const cml_keyword keyword_slots[47] = {
    {nullptr, 0},         {nullptr, 0},      {nullptr, 0},        {"set", 5},          {"goto", 14},
    {nullptr, 0},         {"unhide", 27},    {"show", 25},        {"cut", 9},          {"case", 2},
    {"paste", 20},        {"switch", 1},     {"cfgpath", 7},      {"rcs", 22},         {"copy", 8},
    {nullptr, 0},         {nullptr, 0},      {"include", 3},      {"dbg", 10},         {"hide", 16},
    {"param", 4},         {"hidden", 6},     {"edit", 12},        {"undelete", 26},    {"save", 24},
    {nullptr, 0},         {nullptr, 0},      {nullptr, 0},        {"man", 19},         {"help", 15},
    {nullptr, 0},         {nullptr, 0},      {nullptr, 0},        {"generate", 13},    {"info", 17},
    {nullptr, 0},         {"verify", 28},    {nullptr, 0},        {"for", 0},          {"quit", 21},
    {nullptr, 0},         {"rename", 23},    {nullptr, 0},        {nullptr, 0},        {"load", 18},
    {nullptr, 0},         {"delete", 11},
};

int weight(char c) {
  switch (c | 0x20) {
    case 'a': return 15;
    case 'c': return 5;
    case 'd': return 15;
    case 'e': return 13;
    case 'f': return 25;
    case 'g': return 0;
    case 'h': return 0;
    case 'i': return 5;
    case 'l': return 25;
    case 'm': return 0;
    case 'n': return 25;
    case 'o': return 3;
    case 'p': return 5;
    case 'q': return 30;
    case 'r': return 10;
    case 's': return 0;
    case 't': return 0;
    case 'u': return 0;
    case 'v': return 20;
    default: return 47;
  }
}

thread_local bool reading_back;
// Set while a message is logged that names no place of the text read.
thread_local bool unplaced_message;

void clear_block() { memset(&B, 0, sizeof B); }

void derive_cfgdir(const char* path) {
  // A file the library opens itself by a bare name lies in the working directory: its
  // directory is kept absolute, so that shared files and includes resolve against it
  // wherever the process stands later. A host that opens the files names them itself.
  if (path[0] != '/' && !strchr(path, '/') && (!cml_fopen_cb || cml_fopen_cb == zev_fopen)) {
    const char* merged = mergename(nullptr, nullptr, nullptr, path);
    if (merged) return derive_cfgdir(merged);
  }
  const char* slash = strrchr(path, '/');
  if (!slash) {
    zev_strlcpy(cml_cfgdir, cml_cfgpath, sizeof cml_cfgdir);
    file_dir[0] = 0;
    return;
  }
  size_t n = (size_t)(slash - path) + 1;
  if (path[0] != '/') {
    const char* merged = mergename(nullptr, nullptr, nullptr, path);
    if (merged) return derive_cfgdir(merged);
  }
  zev_strlcpy(cml_cfgdir, path, n + 1 < sizeof cml_cfgdir ? n + 1 : sizeof cml_cfgdir);
  zev_strlcpy(file_dir, cml_cfgdir, sizeof file_dir);
}


// An include name from a file may point anywhere; it is read only below the
// directory of the loaded file or the configuration root.
bool include_allowed(const char* name) {
  const char* merged = mergename(nullptr, nullptr, cml_cfgdir, name);
  if (!merged) return false;
  char real[PATH_MAX];
  if (!realpath(merged, real)) return true;  // the open reports a missing file
  return cml_path_below(real, file_dir) || cml_path_below(real, cml_cfgpath);
}

const char* header_value(cml_node* item, int index) {
  cml_node* e = item->son;
  for (int i = 0; e && i < index; ++i) e = e->next;
  if (!e || e->content == ATOM_EMPTY) return nullptr;
  char* text = nullptr;
  if (get_str_value(current_pool, &text, item, e) != 0) return nullptr;
  return text;
}

// The part of a version text between its first and its last dash.
std::string middle(const char* v) {
  const char* a = strchr(v, '-');
  const char* b = strrchr(v, '-');
  if (!a || a == b) return std::string();
  std::string m(a + 1, b);
  return m.size() > 9 ? m.substr(0, 9) : m;
}

int change_cfgpath(const char* path) {
  if (!path || path[0] != '/' || check_filename(path, -1, 1) < 0) return -1;
  std::string dir = path;
  if (dir.back() != '/') dir += '/';
  if (cml_access_cb && cml_access_cb(dir.c_str(), R_OK) < 0) return -1;
  zev_strlcpy(cml_cfgdir, dir.c_str(), sizeof cml_cfgdir);
  int includes = 0, missing = 0;
  for (cml_node* n = cml_tree.son; n; n = n->next) {
    if (n->type != cml_incl || (n->flags & CML_HIDDEN) || !n->string) continue;
    ++includes;
    std::string name = n->string.get();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    const char* file = mergename(nullptr, nullptr, cml_cfgdir, name.c_str());
    if (!file || (cml_access_cb && cml_access_cb(file, R_OK) < 0)) {
      logmsg(0, "CMLR-113-E Include file %[']s not accesible", name.c_str());
      ++missing;
    }
  }
  logmsg(0, "CMLR-913-T %s(): Configuration root path changed to %[']s", "change_cfgpath", cml_cfgdir);
  if (includes && !missing) logmsg(0, "CMLR-713-W Configuration root path changed");
  return 0;
}

}  // namespace

bool cml_path_below(const char* real, const char* dir) {
  if (!dir || !*dir) return false;
  char real_dir[PATH_MAX];
  if (!realpath(dir, real_dir)) return false;
  size_t n = strlen(real_dir);
  return !strncmp(real, real_dir, n) && (real[n] == '/' || real[n] == 0 || (n == 1 && real_dir[0] == '/'));
}

const cml_keyword* find_cml_keyword(const char* word, int length) {
  if (!word || length < 3 || length > 8) return nullptr;
  int slot = length + weight(word[0]) + weight(word[2]);
  if (slot > 46) return nullptr;
  const cml_keyword& k = keyword_slots[slot];
  if (!k.word || (int)strlen(k.word) != length) return nullptr;
  char first = word[0] >= 'A' && word[0] <= 'Z' ? (char)(word[0] + 32) : word[0];
  if (first != k.word[0] || strncasecmp(word + 1, k.word + 1, (size_t)length - 1)) return nullptr;
  return &k;
}

void interpret_header_item(cml_node* item) {
  const char* kw = item->cdf->keyword;
  logmsg(0, "CMLR-912-T %s(): Verifying internal node %[']s", "close_node", kw);
  const char* v = header_value(item, 0);
  if (!strcmp(kw, "version")) {
    if (!v) {
      logmsg(0, "CMLR-512-W %s statement invalid", "VERSION");
      return;
    }
    zev_strlcpy(cml.version, v, sizeof cml.version);
    const char* own = schema_version();
    if (own && strcmp(v, own) && (middle(v).empty() || middle(v) != middle(own)))
      logmsg(0, "CMLR-510-W Incompatible version %[\"]s, %[\"]s expected", v, own);
  } else if (!strcmp(kw, "cml-id")) {
    if (!v) {
      logmsg(0, "CMLR-512-W %s statement invalid", "CML-ID");
      return;
    }
    zev_strlcpy(cml.rcs_id_text, v, sizeof cml.rcs_id_text);
    parse_rcs_id(v);
  } else if (!strcmp(kw, "cfgpath")) {
    if (!v) {
      logmsg(0, "CMLR-512-W %s statement invalid", "CFGPATH");
      return;
    }
    zev_strlcpy(cml.cfgpath, v, sizeof cml.cfgpath);
    if (change_cfgpath(v) < 0) logmsg(0, "CMLR-513-W Configuration root path %[']s invalid", v);
  } else if (!strcmp(kw, "origin")) {
    zev_strlcpy(cml.origin_time, v ? v : "", sizeof cml.origin_time);
    const char* host = header_value(item, 1);
    zev_strlcpy(cml.origin_host, host ? host : "", sizeof cml.origin_host);
  }
}

int parse_include_statement() {
  next_atom();
  if (cml_atom == ATOM_C3H_END) {
    c3h_include(0);
    B.state = 1;
    return 0;
  }
  if (cml_atom != ATOM_STRING) {
    logmsg(0, "CMLR-586-E %[]F Illegal symbol %[']s, string expected", print_parser_pos, here(), cfg_parser.token);
    ++cfg_errors;
    next_atom();
    return 0;
  }
  std::string name = static_cast<const char*>(cml_atomval);
  std::string written = cfg_parser.token;
  int after = skip_blanks();
  if (after == CFG_CH_C3H_END) {
    c3h_include(1);
    B.state = 1;
    return 0;
  }
  if (after != ';') {
    next_atom();
    logmsg(0, "CMLR-581-E %[]F Illegal symbol %[']s, semicolon (%[']c) expected", print_parser_pos, here(),
           cfg_parser.token, ';');
    ++cfg_errors;
    return 0;
  }
  zev_strlcpy(cfg_parser.input->basepath, cml_cfgdir, sizeof cfg_parser.input->basepath);
  if (!include_allowed(name.c_str()) || includecfgfile(name.c_str(), 0, 1) < 0) {
    // A save's read-back reads a text nobody sees: its line tells nothing, the file's name does.
    if (reading_back) {
      unplaced_message = true;
      logmsg(0, "CMLR-515-E Include directive invalid: file %[']s cannot be read", name.c_str());
      unplaced_message = false;
    } else {
      logmsg(0, "CMLR-515-E %[]F Include directive invalid", print_parser_pos, here());
    }
    ++cfg_errors;
    if (cfg_parser.cur == ';') nextchar();
    next_atom();
    return 0;
  }
  cfg_input* included = cfg_parser.input;
  int saved_errors = included->enclosing ? included->enclosing->errors : cfg_errors;
  including = 1;
  if (!cml.loading) cfg_errors = 0;
  unsigned flags = B.flags;
  exec_include(1, written.c_str(), flags & STMT_HIDDEN);
  cml_node* incl = cml.cur;
  int c3h = B.c3h;
  unsigned c3h_flag = B.flags & STMT_C3H;
  clear_block();
  B.c3h = c3h;
  B.flags = c3h_flag;
  next_atom();
  parse_cfg();
  logmsg(0, "CMLR-919-T %s(): End of file %[']s found", "parse_include", included->filename);
  if ((B.state != 0 && B.state != 82) || cml.cur != incl) {
    logmsg(0, "CMLR-518-A Loaded file not closed correctly");
    ++cfg_errors;
    while (cml.cur != incl && cml.cur->parent) ascend(1);
  }
  ascend(1);
  clear_block();
  B.c3h = c3h;
  B.flags = c3h_flag;
  c3h_prompt_reset();
  including = 0;
  if (cfg_errors != saved_errors) {
    logmsg(0, "CMLR-519-C File %[']s not loaded", included->filename);
    cml.pos = delete_cml_node(incl);
  }
  if (!cml.loading) cfg_errors = 0;
  closecfgfile();
  next_atom();
  return 0;
}

int load_file(const char* path, const char* revision) {
  ZEV_CHECK_NULL_IN("load_file", path);
  // Check and open first: a refused or missing file keeps the loaded tree.
  if (check_filename(path, -1, 0) < 0) return -1;
  if (revision && !*revision) revision = nullptr;
  pool* loaded = current_pool;
  current_pool = loaded && loaded->parent ? loaded->parent : loaded;
  int rc = initfileparser(path, revision, CFG_MODE_CML, cml_fopen_cb);
  current_pool = loaded;
  if (rc < 0) {
    logmsg(0, "CMLR-712-W Loading aborted");
    return -1;
  }
  cfg_errors = 0;
  clear_block();
  c3h_prompt_reset();
  region_hold_freed();
  reset_cml();
  zev_strlcpy(loaded_path, path, sizeof loaded_path);
  revision_asked = revision != nullptr;
  derive_cfgdir(path);
  reader_reset(0);
  cfg_errors = 0;
  cml.loading = 1;
  zev_strlcpy(cfg_parser.input->basepath, cml_cfgdir, sizeof cfg_parser.input->basepath);
  next_atom();
  cml_section_index(true);
  cdf_keyword_index(true);
  parse_cfg();
  cdf_keyword_index(false);
  cml_section_index(false);
  logmsg(0, "CMLR-919-T %s(): End of file %[']s found", "load_file", path);
  if ((B.state != 0 && B.state != 82) || cml.cur != &cml_tree) {
    logmsg(0, "CMLR-518-A Loaded file not closed correctly");
    ++cfg_errors;
  }
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  clear_block();
  c3h_prompt_reset();
  for (cml_link* link = &cml_tree.son; *link;) {
    cml_node* n = *link;
    if (n->type == cml_item && n->cdf && (n->cdf->flags & CDF_HEADER))
      *link = n->next;
    else
      link = &n->next;
  }
  descend(&cml_tree);
  cml.modified = cml.unverified = cfg_errors ? 1 : 0;
  if (cfg_errors)
    logmsg(0, "CMLR-519-C File %[']s not loaded", path);
  else
    logmsg(0, "CMLR-710-K File %[']s loaded", path);
  cml.loading = 0;
  closeallcfgfiles();
  region_release_held();
  return cfg_errors;
}

int start_cml_string(const char* text) {
  reader_reset(6);
  B.c3h = 0;
  initstrparser(text, CFG_MODE_CML, cml_fopen_cb);
  zev_strlcpy(cfg_parser.input->basepath, cml_cfgdir, sizeof cfg_parser.input->basepath);
  next_atom();
  return 0;
}

int parse_cml_text(const char* text) {
  start_cml_string(text);
  parse_cfg();
  return cfg_errors;
}

namespace {

// The file a read-back opens itself, under the name it is read as; the host's hook opens
// the includes, as for a load.
std::string read_back_name;
const char* read_back_file;
cfg_fopen_fn read_back_host;

FILE* read_back_open(const char* path, const char* mode) {
  if (read_back_file && path == read_back_name) return zev_fopen(read_back_file, mode);
  return read_back_host(path, mode);
}

// The host's own check may ask the appliance and turn the host's event loop while the
// loaded tree is aside; the open of each file tells what the read needs.
int read_back_access(const char*, int) { return 0; }


// The node the reader is in, as the tree's items name it: ids joined by dots.
std::string reading_place(const cml_node* n) {
  std::string place;
  for (; n && n->parent; n = n->parent) {
    std::string part;
    if (n->type == cml_vars || n->type == cml_vari)
      part = n->string ? n->string.get() : "set";
    else if (n->type == cml_incl)
      part = std::string("include ") + (n->string ? n->string.get() : "");
    else if (n->type == cml_comm)
      part = "comment";
    else if (n->type == cml_sect && !n->string)
      part = cml_node_keyword(n);
    else if (const char* id = get_node_id(n))
      part = id;
    else
      part = cml_node_keyword(n);
    place = place.empty() ? part : part + "." + place;
  }
  return place;
}

// The reader's message for a text that does not load: the first error that counted. Some
// messages of error level count nothing; a counted one is told by the count rising around
// it, before it is logged or right after.
struct error_watch {
  cml_read_back_error first_seen;
  cml_read_back_error pending;
  int pending_at = -1;  // the count when pending was logged; -1: none pending
  int last_count = 0;
  bool seen = false;
  bool counted = false;
  cml_read_back_error* chosen;
};

void choose(error_watch* w, const cml_read_back_error& e) {
  *w->chosen = e;
  w->counted = true;
}

void heard_error(const log_capture::record& r, void* listener) {
  auto* w = static_cast<error_watch*>(listener);
  if (w->counted) return;
  const int now = cfg_errors;
  if (w->pending_at >= 0 && now > w->pending_at) return choose(w, w->pending);
  w->pending_at = -1;
  const bool rose = now > w->last_count;
  w->last_count = now;
  if (!strchr("XACE", r.letter)) return;
  // The record first: naming the node may log, and the record may move.
  cml_read_back_error e;
  e.message = r.text;
  e.line = unplaced_message ? 0 : cfg_parser.tokpos.line;
  e.node = reading_place(cml.cur);
  if (rose) return choose(w, e);
  if (!w->seen) w->first_seen = e;
  w->seen = true;
  w->pending = e;
  w->pending_at = now;
}

}  // namespace

int read_back_cml(const char* path, cml_read_back_error* error, const char* as) {
  *error = cml_read_back_error();
  // The name the loader opens the file by, which the hook knows it by.
  const char* const name = as ? as : path;
  const char* merged = mergename(nullptr, nullptr, nullptr, name);
  read_back_name = merged ? merged : name;
  // The reader's state as a value editor may have left it, and the loader's own.
  auto lexer = std::make_unique<cfg_parser_state>();
  copy_parser_state(lexer.get(), &cfg_parser);
  const int errors = cfg_errors;
  const cml_pcb_block pcb = B;
  const int atom = cml_atom;
  void* const atom_value = cml_atomval;
  const int revision = revision_asked;
  const std::string path_was = loaded_path, dir_was = file_dir, cfgdir_was = cml_cfgdir;
  cml_tree_aside* aside = cml_put_tree_aside();
  if (!aside) {
    error->message = "CMLS-116-E No memory to read the saved text again";
    return -1;
  }
  memset(&cfg_parser, 0, sizeof cfg_parser);
  const cfg_fopen_fn host_open = cml_fopen_cb;
  read_back_host = cml_fopen_cb ? cml_fopen_cb : zev_fopen;
  read_back_file = path;
  cml_fopen_cb = read_back_open;
  const cml_access_fn host_access = cml_access_cb;
  cml_access_cb = read_back_access;
  reading_back = true;
  cfg_errors = 0;
  log_capture* outer = log_capture_current();
  log_capture heard;
  error_watch watch;
  watch.chosen = error;
  heard.heard = heard_error;
  heard.listener = &watch;
  log_capture_begin(&heard);
  int rc = load_file(name, nullptr);
  if (!watch.counted && watch.pending_at >= 0 && cfg_errors > watch.pending_at) choose(&watch, watch.pending);
  log_capture_end();
  if (outer) log_capture_begin(outer);
  reading_back = false;
  cml_fopen_cb = host_open;
  cml_access_cb = host_access;
  read_back_file = nullptr;
  cml_take_tree_back(aside);
  copy_parser_state(&cfg_parser, lexer.get());
  cfg_errors = errors;
  B = pcb;
  cml_atom = atom;
  cml_atomval = atom_value;
  revision_asked = revision;
  zev_strlcpy(loaded_path, path_was.c_str(), sizeof loaded_path);
  zev_strlcpy(file_dir, dir_was.c_str(), sizeof file_dir);
  zev_strlcpy(cml_cfgdir, cfgdir_was.c_str(), sizeof cml_cfgdir);
  // The loader's own count decides, as it does for a load.
  if (rc == 0) {
    *error = cml_read_back_error();
    return 0;
  }
  if (!watch.counted) *error = watch.seen ? watch.first_seen : cml_read_back_error{"CMLR-519-C File not loaded", 0, ""};
  return -1;
}

bool cml_reading_back() { return reading_back; }

const char* cml_loaded_path() { return loaded_path; }
