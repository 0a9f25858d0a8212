// Stand-ins for the flat reader's services that the schema text reader calls.
#include <cstdlib>
#include <cstring>

#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/log.h"
#include "runtime/util.h"

// The atom being looked at; the functions below test it and move on with cdf_next_atom.
int cfg_atom;

// Skips to the end of the statement, counting braces so that in "a { b; };" the inner semicolon,
// at depth 1, does not end it. The final semicolon is consumed, but a closing brace at depth 0 is
// left for the enclosing section.
int skipstatement(int value) {
  int depth = 0;
  for (;;) {
    if (cfg_atom == ATOM_EOF) return -1;
    if (cfg_atom == ATOM_SEMICOLON && depth == 0) {
      cdf_next_atom();
      return value;
    }
    if (cfg_atom == ATOM_RBRACE && depth == 0) return value;
    if (cfg_atom == ATOM_LBRACE) ++depth;
    if (cfg_atom == ATOM_RBRACE) --depth;
    cdf_next_atom();
  }
}

int expectsemicolon(int quiet) {
  if (cfg_atom == ATOM_SEMICOLON) {
    cdf_next_atom();
    return 0;
  }
  // The last statement before a closing brace may omit its semicolon.
  if (cfg_atom == ATOM_RBRACE) return 0;
  if (!quiet) {
    logmsg(0, "CFGR-511-E %[]F ';' expected", print_parser_pos, &cfg_parser.tokpos);
    ++cfg_errors;
  }
  skipstatement(0);
  return -1;
}

int parseintvalue(const char* item, const char* arg, int type, const void*, uint64_t* out) {
  *out = 0;
  if (cfg_atom != ATOM_INT) {
    logmsg(0, "CFGR-521-E %[]F Integer value for '%s.%s' expected", print_parser_pos, &cfg_parser.tokpos, item, arg);
    ++cfg_errors;
    return 2;
  }
  uint64_t max = type == TYPE_UINT8 ? 255 : type == TYPE_UINT16 || type == TYPE_PORT ? 65535 : ~0ull;
  *out = cfg_parser.intval;
  // The value is stored before this test: 300 for a uint8 exceeds 255 and returns 1, yet out holds
  // 300.
  if (*out > max) {
    logmsg(0, "CFGR-542-E %[]F Value (%qu) is larger than maximum (%qu) of type %[']s for '%s.%s'", print_parser_pos,
           &cfg_parser.tokpos, *out, max, type2str(type), item, arg);
    ++cfg_errors;
    return 1;
  }
  return 0;
}

int getelemvalue(const char* item, const char* arg, int type, const void* en, unsigned, unsigned, void* dest) {
  uint64_t* d = static_cast<uint64_t*>(dest);
  int r;
  if (type == TYPE_STR) {
    if (cfg_atom != ATOM_WORD && cfg_atom != ATOM_STRING) return 2;
    // Stores the address of a heap copy, made before cdf_next_atom moves on.
    d[0] = (uint64_t)(uintptr_t)strdup(cdf_atom_text());
    r = 0;
  } else {
    r = parseintvalue(item, arg, type, en, d);
  }
  cdf_next_atom();
  return r;
}
