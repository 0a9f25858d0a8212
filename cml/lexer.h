// The lexer: turns configuration text (a file, an RCS revision of a file, or a string)
// into atoms. One lexer per process; its state is global.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "runtime/iputil.h"

enum atom_code {
  ATOM_C3H_END = -3,
  ATOM_ERROR = -2,
  ATOM_EOF = -1,
  ATOM_EMPTY = 0,
  ATOM_STAR = 1,
  ATOM_WORD = 2,
  ATOM_INT = 5,
  ATOM_ADDR = 6,
  ATOM_NET = 7,
  ATOM_STRING = 11,
  ATOM_REGEXP = 12,
  ATOM_FRACT = 13,
  ATOM_DOLLAR = 14,
  ATOM_CARET = 15,
  ATOM_COMMENT = 16,
  ATOM_SEMICOLON = 100,
  ATOM_LBRACE = 101,
  ATOM_RBRACE = 102,
  ATOM_COLON = 103,
  ATOM_LPAREN = 104,
  ATOM_RPAREN = 105,
  ATOM_COMMA = 106,
  ATOM_MINUS = 107,
  ATOM_PLUS = 108,
  ATOM_QUESTION = 111,
  ATOM_ASSIGN = 112,
  ATOM_EQ = 113,
  ATOM_AND = 114,
  ATOM_OR = 115,
  ATOM_NE = 116,
  ATOM_LT = 117,
  ATOM_LE = 118,
  ATOM_GT = 119,
  ATOM_GE = 120,
  ATOM_NOT = 121,
  ATOM_DOT = 122,
};

// Lexer modes.
enum { CFG_MODE_FLAT = 0, CFG_MODE_CML = 1, CFG_MODE_C3H = 2 };

// End markers of the current and previous character (distinct from every byte).
enum { CFG_CH_EOF = -1, CFG_CH_C3H_END = -2 };

enum {
  CFG_TOKEN_SIZE = 4100,
  CFG_CONCAT_SIZE = 9999,
  CFG_NAME_SIZE = 260,
};

// Flags of an input.
enum : unsigned {
  CFG_IN_CHAIN_REPORTED = 0x1,
  CFG_IN_NO_AUTOCLOSE = 0x2,
  CFG_IN_CALLER_MARK = 0x8,
  CFG_IN_READ_FAILED = 0x10,  // reading the stream failed: what was read is not the whole text
};

struct cfg_position {
  int line;
  int column;
  const char* location;  // origin of a string input, set by the flat reader
};

typedef FILE* (*cfg_fopen_fn)(const char* path, const char* mode);

struct cfg_input {
  FILE* stream;
  // A file is read a piece at a time into buf, ended by a zero at bufend; the lexer steps
  // through it as through a string. `one` stands in when no buffer could be had.
  char* buf;
  const char* bufend;
  char one[2];
  pid_t pid;  // the co process behind a pipe
  char filename[CFG_NAME_SIZE];
  char basepath[CFG_NAME_SIZE];
  char* revision;  // set for a pipe from co
  const char* saved_strpos;
  const char* saved_location;
  int saved_line;
  int saved_column;
  int saved_prev;
  int saved_cur;
  int saved_mode;
  int errors;
  unsigned flags;
  cfg_input* enclosing;
  cfg_input* next_closed;
};

struct cfg_parser_state {
  cfg_input* input;
  FILE* stream;
  const char* strpos;
  int mode;
  cfg_fopen_fn fopen_cb;
  int cur;
  int prev;
  int line;
  int column;
  cfg_position tokpos;
  char token[CFG_TOKEN_SIZE];
  int toklen;
  char strval[CFG_TOKEN_SIZE];
  int strvallen;
  char concat[CFG_CONCAT_SIZE + 1];
  uint64_t intval;
  int base;
  ip_addr addr;
  int depth;
  cfg_input* closed;
};

extern cfg_parser_state cfg_parser;
// Copies a lexer state with only the used part of its text buffers: the states saved
// around a nested read are large, their texts short.
void copy_parser_state(cfg_parser_state* to, const cfg_parser_state* from);
// Errors found since the flat reader was last reset; shared by the lexer, the CML
// parser and the flat reader.
extern int cfg_errors;

int initfileparser(const char* path, const char* revision, int mode, cfg_fopen_fn cb);
int initstrparser(const char* text, int mode, cfg_fopen_fn cb);
int includecfgfile(const char* name, int mark, int reinclude);
int getatom(void** value);
int getstringcont(void** value);
int skip_blanks();
int nextchar();
int closecfgfile();
void closeallcfgfiles();
void save_parser();
void resume_parser(cfg_input* in);
void print_include_chain();
int illegal_symbol();
int print_parser_pos(char* dst, int room, const void* pos);
int scannetaddr(const char* text, ip_addr* addr);
int scanipv4(const char* text, uint32_t* result);
int zev_atoi(const char* text, uint64_t* result);
