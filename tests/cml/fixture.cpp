/*
 * Sets up what the engine's tests run on: a schema, host hooks, a log capture, a temporary
 * directory and helpers that add tree nodes. common_start does the work needed once per process;
 * start_bare then installs the schema roots alone, while start runs init_cml with the temporary
 * directory as its root. Both return the one static S, so a record changed by a test stays changed
 * for later tests in the process. The node helpers build from cml.cur, so start has to come before
 * them.
 */
#include "tests/cml/fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <regex>
#include <strings.h>
#include <unistd.h>

#include "cfg/seams.h"
#include "cml/printer.h"
#include "cml/reader.h"
#include "runtime/args.h"
#include "runtime/hooks.h"
#include "runtime/iputil.h"
#include "runtime/log.h"
#include "tests/runtime/tempdir.h"

namespace fixture {

namespace {

// Regular expressions for the lexer's "/.../" atoms.
int re_comp(zev_regex_t* handle, const char* pattern, int flags) {
  // std::regex reports a bad pattern by throwing; the catch turns that into -1 and a null handle,
  // which re_exec and re_free both accept.
  try {
    auto f = std::regex::extended;
    if (flags & ZEV_REG_ICASE) f |= std::regex::icase;
    *handle = new std::regex(pattern, f);
    return 0;
  } catch (const std::regex_error&) {
    *handle = nullptr;
    return -1;
  }
}
// Returns 0 for a match and 1 otherwise, as POSIX regexec does; a null handle counts as no match.
int re_exec(const zev_regex_t* handle, const char* text) {
  return *handle && std::regex_search(text, *static_cast<std::regex*>(*handle)) ? 0 : 1;
}
size_t re_error(int, const zev_regex_t*, char* buffer, size_t size) {
  if (size) snprintf(buffer, size, "bad expression");
  // The size of the full message, 14 characters and the terminating null, even when the buffer was
  // shorter.
  return 15;
}
void re_free(zev_regex_t* handle) {
  delete static_cast<std::regex*>(*handle);
  *handle = nullptr;
}
int services(const char* name, const char* protocol) {
  return !strcmp(protocol, "tcp") && !strcmp(name, "smtp") ? 25 : 0;
}

schema S;

cdf_node* rec(cdf_node* parent, cdf_node_type kind, const char* keyword, unsigned flags = 0) {
  cdf_node* r = new_cdf_node(parent, kind, keyword, flags);
  // The cid is the keyword with hyphens made underscores: "tcp-proxy" gives "tcp_proxy".
  std::string cid = keyword;
  for (char& c : cid)
    if (c == '-') c = '_';
  r->cid = strdup(cid.c_str());
  r->group = "test";
  r->branch = -1;
  ++S.records;
  return r;
}

// Makes an item with one element and returns the item; callers reach the element through son.
// S.records grows by two, once in rec and once here.
cdf_node* item(cdf_node* sect, const char* keyword, const char* elem, const char* type, unsigned flags = 0) {
  cdf_node* i = rec(sect, cdf_item, keyword, flags);
  cdf_node* e = new_cdf_arg(i, elem, type, 0);
  e->cid = strdup(elem);
  ++S.records;
  return i;
}

// Counts direct items and sections only, so the cdf_dref record under options is left out.
void count_children(cdf_node* r) {
  r->count = 0;
  for (cdf_node* c = r->son; c; c = c->next)
    if (c->type == cdf_item || c->type == cdf_sect) ++r->count;
}

void build_schema() {
  S = schema{};
  S.cml = rec(nullptr, cdf_sect, "cml", CDF_BODY);
  S.proto = rec(nullptr, cdf_none, "PROTO", 0x0A00);
  S.enums = rec(nullptr, cdf_none, "ENUM");

  // Enumeration "mode-type": off 0, on 1, auto 7.
  S.mode_type = rec(S.enums, cdf_enum, "mode-type");
  S.mode_type->vtype = 1;
  const char* members[] = {"off", "on", "auto"};
  const int numbers[] = {0, 1, 7};
  for (int i = 0; i < 3; ++i) {
    cdf_node* m = rec(S.mode_type, cdf_enum, members[i]);
    m->defval[0] = (uint64_t)numbers[i];
    // Overwritten on each pass, so link ends at the last member, auto.
    S.mode_type->link = m;
  }

  // Prototypes: "proxy" with a first ACL, "acl" itself.
  cdf_node* acl_proto = rec(S.proto, cdf_sect, "acl", CDF_PROTO | CDF_REPEAT | CDF_BODY);
  item(acl_proto, "from", "hosts", "host-list", CDF_PROTO);
  item(acl_proto, "accept", "yes", "key", CDF_PROTO);
  S.proxy = rec(S.proto, cdf_sect, "proxy", CDF_PROTO | CDF_BODY);
  item(S.proxy, "timeout", "seconds", "uint31", CDF_PROTO);
  item(S.proxy, "listen-on", "socket", "sock", CDF_PROTO);
  cdf_node* proxy_acl = rec(S.proxy, cdf_sect, "acl", CDF_PROTO | CDF_REPEAT | CDF_BODY);
  proxy_acl->proto = acl_proto;
  S.proxy->link = proxy_acl;
  item(proxy_acl, "from", "hosts", "host-list", CDF_PROTO);
  item(proxy_acl, "to", "hosts", "host-list", CDF_PROTO);
  item(proxy_acl, "time", "at", "time", CDF_PROTO);
  item(proxy_acl, "accept", "yes", "key", CDF_PROTO);
  item(proxy_acl, "deny", "yes", "key", CDF_PROTO);
  item(proxy_acl, "max-sessions", "count", "uint16", CDF_PROTO);
  rec(proxy_acl, cdf_sect, "time-period-set", CDF_PROTO | CDF_BODY);

  // Configuration tree.
  S.system = rec(S.cml, cdf_sect, "system", CDF_REPEAT | CDF_BODY);
  item(S.system, "hostname", "name", "str");
  item(S.system, "dns-server", "address", "host", CDF_REPEAT);
  S.iface = rec(S.system, cdf_sect, "interface", CDF_REPEAT | CDF_BODY);
  cdf_node* ipv4 = item(S.iface, "ipv4", "address", "net");
  cdf_node* net = new_cdf_arg(ipv4, "net", "net", CDF_METHOD);
  net->cid = "net";
  cdf_node* host = new_cdf_arg(ipv4, "host", "host", CDF_METHOD);
  host->cid = "host";
  // Only rec and item count what they make, so elements made directly with new_cdf_arg are added
  // by hand.
  S.records += 2;
  item(S.iface, "mtu", "value", "uint16");
  item(S.iface, "description", "text", "str");
  S.tcp_proxy = rec(S.system, cdf_sect, "tcp-proxy", CDF_REPEAT | CDF_BODY);
  // Copies what proxy holds at this moment, so its members must be added before this call.
  S.records += makenodebyproto(S.tcp_proxy, S.proxy, 0);
  cdf_node* shared = rec(S.system, cdf_sect, "shared-file", CDF_REPEAT | CDF_BODY);
  item(shared, "path", "file", "str");
  cdf_node* sys_acl = rec(S.system, cdf_sect, "acl", CDF_REPEAT | CDF_BODY);
  sys_acl->proto = acl_proto;
  item(sys_acl, "from", "hosts", "host-list");
  S.system->link = sys_acl;

  S.options = rec(S.cml, cdf_sect, "options", CDF_BODY);
  item(S.options, "time", "at", "time");
  item(S.options, "ratio", "value", "fract");
  item(S.options, "level", "value", "uint8");
  item(S.options, "size", "value", "uint64");
  item(S.options, "count", "value", "uint31");
  item(S.options, "word", "value", "uint32");
  item(S.options, "keyword", "value", "str");
  item(S.options, "note", "text", "str");
  item(S.options, "pattern", "re", "regexp");
  item(S.options, "ports", "list", "port-SET");
  item(S.options, "names", "list", "str-LIST");
  item(S.options, "listen", "socket", "sock");
  item(S.options, "net", "n", "net");
  item(S.options, "addr", "a", "addr");
  item(S.options, "host", "h", "host");
  item(S.options, "port", "p", "port");
  item(S.options, "flag", "on", "key");
  cdf_node* mode = item(S.options, "mode", "mode", "mode-type");
  mode->son->link = S.mode_type;
  cdf_node* peer = item(S.options, "peer", "system", "system-NAME");
  peer->son->link = S.system;
  // An item whose SELECT element chooses which of the others apply.
  cdf_node* service = rec(S.options, cdf_item, "service");
  cdf_node* kind = new_cdf_arg(service, "kind", "mode-type", CDF_SELECT);
  kind->link = S.mode_type;
  service->link = kind;
  // The bit number is the enumeration value: on is 1, so port gets 1 << 1 = 2, and auto is 7, so
  // path gets 1 << 7 = 128. The bit of off, 0, is in neither mask.
  new_cdf_arg(service, "port", "uint16", 0)->branch = 1 << 1;
  new_cdf_arg(service, "path", "str", 0)->branch = 1 << 7;
  S.records += 3;
  cdf_node* named = item(S.options, "nohost", "h", "host");
  named->son->denyaf = DENYAF_NAME;
  cdf_node* dep = rec(S.options, cdf_dref, "(dep)");
  dep->link = S.iface;
  dep->defval[0] = 2;
  // Comes last because a child added after the count would be missed.
  for (cdf_node* r : {S.cml, S.system, S.iface, S.tcp_proxy, S.options}) count_children(r);
}

bool started;

// The started flag makes repeated calls from start and start_bare harmless: a second build_schema
// would replace the records the engine already holds.
void common_start() {
  if (started) return;
  started = true;
  // Static, so the argument strings outlive this call whatever initarg keeps of them.
  static char arg0[] = "cml-test";
  static char* argv[] = {arg0, nullptr};
  initarg(1, argv);
  setlogcallback(log_capture::take, 9);
  install_address_printers();
  static const zev_host_hooks hooks = {re_comp, re_exec, re_error, re_free, services};
  zev_set_host_hooks(&hooks);
  if (!current_pool) pool_new(nullptr, "test root", -1, -1, -1, nullptr);
  // The real flat reader, unless the program linked a stand-in of its own.
  if (!get_reader_hooks()) cfg_install_reader_hooks();
  build_schema();
  set_cdf_roots(S.cml, S.proto, S.enums);
}

}  // namespace

void log_capture::take(const char* text, unsigned length) { lines().emplace_back(text, length); }

std::vector<std::string>& log_capture::lines() {
  static std::vector<std::string> v;
  return v;
}
bool log_capture::has(const std::string& code) { return count(code) > 0; }
// Compares only the start of each line, so a code quoted later in a message does not count, and a
// line shorter than the code never matches.
int log_capture::count(const std::string& code) {
  int n = 0;
  for (const auto& l : lines())
    if (l.compare(0, code.size(), code) == 0) ++n;
  return n;
}
// A message above trace level: its level letter is none of trace, flow or debug.
static bool above_trace(const std::string& l) { return l.size() > 9 && l[9] != 'T' && l[9] != 'F' && l[9] != 'D'; }
std::string log_capture::all() {
  std::string s;
  for (const auto& l : lines())
    if (above_trace(l)) s += l + "\n";
  return s;
}
// A code is ten characters with the level letter last, as in "CMLR-592-W"; above_trace has already
// checked that the line is that long.
std::vector<std::string> log_capture::codes() {
  std::vector<std::string> v;
  for (const auto& l : lines())
    if (above_trace(l)) v.push_back(l.substr(0, 10));
  return v;
}

std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    dir = make_temp_dir("cml-test");
    // Registered after dir is constructed, so at exit the handler runs before dir is destroyed.
    // The error_code form of remove_all keeps a failed removal from throwing.
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return dir;
}

std::string write_file(const std::string& name, const std::string& text) {
  std::string path = temp_dir() + "/" + name;
  FILE* f = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

std::string printed_tree() {
  cml_output out;
  open_output(&out, nullptr, nullptr);
  print_cfg_fun(&out, 0, &cml_tree, 0, -1, nullptr);
  // The text has to be taken from the buffers before close_output.
  std::string s = buf_list_dup(&out, current_pool);
  close_output(&out);
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

const schema& start_bare() {
  common_start();
  install_cdf_roots();
  return S;
}

const schema& start() {
  common_start();
  // Must be set before init_cml runs, so that the engine starts in the temporary directory.
  setenv("VELKOR_ROOT", temp_dir().c_str(), 1);
  if (init_cml(nullptr, nullptr) != 0) abort();
  // The static records now hang below the installed root copies.
  S.cml = &cdf_cml_root;
  S.proto = &cdf_proto_root;
  S.enums = &cdf_enum_root;
  return S;
}

// append_cml_node takes the parent from cml.cur, so parent is put there for the call. Both cur and
// pos are restored afterwards, which lets a test add several nodes in a row without finding its
// place again.
cml_node* add_node(cml_node* parent, unsigned kind, int content, const char* text, cdf_node* cdf, unsigned flags) {
  cml_node* cur = cml.cur;
  cml_node* pos = cml.pos;
  cml.cur = parent;
  cml_node* n = append_cml_node(kind, cdf, flags, content, text);
  cml.cur = cur;
  cml.pos = pos;
  return n;
}

cml_node* add_sect(const char* keyword, const char* name, unsigned flags) {
  cml_node* parent = cml.cur;
  cdf_node* r = find_cdf(parent->cdf, keyword);
  // The name goes into the node twice, as the atom from check_name and as text; an unnamed section
  // gets 0 and null.
  int content = name ? check_name(name, 0, NAME_WORD) : 0;
  return add_node(parent, cml_sect, content, name, r, flags);
}

cml_node* add_item(const char* keyword, unsigned flags) {
  cml_node* parent = cml.cur;
  return add_node(parent, cml_item, 0, nullptr, find_cdf(parent->cdf, keyword), flags);
}

// Takes its parent as an argument because elements go below an item, which add_item does not make
// current. Without a keyword, or below a parent with no schema record, the element gets a null
// record.
cml_node* add_elem(cml_node* parent, const char* keyword, int atom, const char* text, unsigned flags) {
  cdf_node* r = keyword && parent->cdf ? find_cdf(parent->cdf, keyword) : nullptr;
  return add_node(parent, cml_elem, atom, text, r, flags);
}

}  // namespace fixture
