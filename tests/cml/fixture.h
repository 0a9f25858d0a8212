// Test support: a small schema, a log capture, engine start-up and tree building.
#pragma once

#include <string>
#include <vector>

#include "cml/tree.h"

namespace fixture {

// Every message of the library since the last clear (code and text).
struct log_capture {
  static std::vector<std::string>& lines();
  // The callback that fills lines(), at the level a test sets (9, trace, from the start).
  static void take(const char* text, unsigned length);
  static void clear() { lines().clear(); }
  static bool has(const std::string& code);
  static int count(const std::string& code);
  static std::string all();
  // The codes of the messages above trace level, in order.
  static std::vector<std::string> codes();
};

// Schema records reached by keyword for the tests.
struct schema {
  cdf_node* cml;
  cdf_node* proto;
  cdf_node* enums;
  cdf_node* system;     // system: repeatable, named
  cdf_node* options;    // options: one per configuration
  cdf_node* iface;      // system.interface: repeatable
  cdf_node* tcp_proxy;  // system.tcp-proxy: copied from the "proxy" prototype
  cdf_node* mode_type;  // enumeration
  cdf_node* proxy;      // prototype "proxy"
  int records;
};

// Sets up logging, the host hooks and the schema, and starts the engine in a fresh
// temporary installation root.
const schema& start();
// Same without init_cml (for the lexer and the schema records alone).
const schema& start_bare();
std::string temp_dir();
std::string write_file(const std::string& name, const std::string& text);
// The whole file, empty when it cannot be read.
std::string read_file(const std::string& path);
// The whole tree as the printer writes it.
std::string printed_tree();

// Tree building at the current node; each returns the new node and leaves the
// current node as it was.
cml_node* add_sect(const char* keyword, const char* name = nullptr, unsigned flags = 0);
cml_node* add_item(const char* keyword, unsigned flags = 0);
cml_node* add_elem(cml_node* parent, const char* keyword, int atom, const char* text, unsigned flags = 0);
cml_node* add_node(cml_node* parent, unsigned kind, int content, const char* text, cdf_node* cdf = nullptr,
                   unsigned flags = 0);

}  // namespace fixture
