// The lexer over files, RCS revisions and strings.
#include "cml/lexer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/copy_piece.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/region.h"
#include "runtime/porting.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

cfg_parser_state cfg_parser;
int cfg_errors;

namespace {

cfg_parser_state& P = cfg_parser;

// Character classes, one table look-up each; the end markers are below every byte.
enum : uint16_t {
  C_BLANK = 1,
  C_DIGIT = 2,
  C_ALPHA = 4,
  C_WORD = 8,       // letters, digits, '-' and '_'
  C_WORD_STOP = 16, // blanks and the operators that end a word
  C_RESYNC = 32,    // blanks, ',', ';', '{' and '}'
  C_ADDR = 64,
  C_OPERATOR = 128,
  // What the readers take in runs; the zero byte, which ends a text, is in none of them.
  C_WORD_BODY = 256,    // all but the word stops
  C_STRING_BODY = 512,  // all but '"', a backslash and a line feed
  C_LINE_BODY = 1024,   // all but a line feed
};

struct char_classes {
  uint16_t of[256];
  constexpr char_classes() : of() {
    for (int c = 0; c < 256; ++c) {
      uint16_t k = 0;
      bool blank = c == '\t' || c == '\n' || c == '\r' || c == ' ';
      bool digit = c >= '0' && c <= '9';
      bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (blank) k |= C_BLANK | C_WORD_STOP | C_RESYNC;
      if (digit) k |= C_DIGIT;
      if (alpha) k |= C_ALPHA;
      if (digit || alpha || c == '-' || c == '_') k |= C_WORD;
      for (const char* o = "!()*,:;=\\{}"; *o; ++o)
        if (c == *o) k |= C_WORD_STOP;
      for (const char* o = ",;{}"; *o; ++o)
        if (c == *o) k |= C_RESYNC;
      if (c == '.' || c == '/' || digit || c == ':' || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' ||
          c == 'x')
        k |= C_ADDR;
      for (const char* o = "*.;{}:(),-+?=!<>&|'"; *o; ++o)
        if (c == *o) k |= C_OPERATOR;
      if (c != 0) {
        if (!(k & C_WORD_STOP)) k |= C_WORD_BODY;
        if (c != '"' && c != '\\' && c != '\n') k |= C_STRING_BODY;
        if (c != '\n') k |= C_LINE_BODY;
      }
      of[c] = k;
    }
  }
};
constexpr char_classes classes;

// Bytes only: the end markers (negative) are in no class.
bool in_class(int c, uint16_t k) { return c >= 0 && c < 256 && (classes.of[c] & k); }

bool is_blank(int c) { return in_class(c, C_BLANK); }
bool is_digit(int c) { return in_class(c, C_DIGIT); }
bool is_alpha(int c) { return in_class(c, C_ALPHA); }
bool is_word_char(int c) { return in_class(c, C_WORD); }
bool is_end(int c) { return c == CFG_CH_EOF || c == CFG_CH_C3H_END; }

bool is_word_stop(int c) { return c == CFG_CH_EOF || in_class(c, C_WORD_STOP); }

// Where skipping after a bad word or address stops.
bool is_resync_stop(int c) { return is_end(c) || in_class(c, C_RESYNC); }

bool is_addr_char(int c) { return in_class(c, C_ADDR); }

static const char next_char_form[] = "CFGP-900-F %s(): Next char: %[']c";
// Strings carry passwords and keys: their trace tells the length, never the text.
static const char string_read_form[] = "CFGP-907-T getstring(): Read string of %d characters";

// nextchar() inside the lexer: a string input steps here without a call. `traced` false
// where the character trace is known to be dropped.
inline void advance(bool traced = true) {
  if (!P.strpos || !*P.strpos) {
    nextchar();
    return;
  }
  if (P.prev == '\n') {
    ++P.line;
    P.column = 0;
  }
  ++P.column;
  P.prev = P.cur;
  P.cur = (unsigned char)*P.strpos++;
  if (traced) logmsg(0, next_char_form, "nextchar", P.cur);
}

// Whether characters of the input may be taken in runs: those of a string or of the piece
// of a file in memory, when they are not traced one by one. The log level cannot change
// while one atom is read: readers are told once per atom.
bool runs_allowed() { return P.strpos && log_dropped(0, next_char_form); }

// Takes the run from the current character on whose characters are of class k (one that
// holds no line feed), at most `most` of them, as advance() would one at a time: the
// current character, then those of the text after it. A character that the end of the
// text or of the file's piece follows is left to advance(). The run goes to the token and,
// when `also` is given, there too. Returns its length. Call only where runs_allowed().
inline size_t take_run(uint16_t k, size_t most, char* also = nullptr) {
  int first = P.cur;
  if (!in_class(first, k)) return 0;
  const char* s = P.strpos;
  const char* q = s;
  while (classes.of[(unsigned char)*q] & k) ++q;
  size_t n = (size_t)(q - s) + (*q ? 1 : 0);
  if (n > most) n = most;
  if (!n) return 0;
  char* to = P.token + P.toklen;
  to[0] = (char)first;
  copy_piece(to + 1, s, n - 1);
  to[n] = 0;
  P.toklen += (int)n;
  if (also) {
    also[0] = (char)first;
    copy_piece(also + 1, s, n - 1);
    also[n] = 0;
  }
  // Only the first step may follow a line feed: the previous character.
  if (P.prev == '\n') {
    ++P.line;
    P.column = (int)n;
  } else {
    P.column += (int)n;
  }
  P.prev = n == 1 ? first : (unsigned char)s[n - 2];
  P.cur = (unsigned char)s[n - 1];
  P.strpos = s + n;
  return n;
}

// The lexer state in locals, while characters are taken without advance(): the text after
// the current character.
struct text_cursor {
  const unsigned char* s;
  int c, prev, line, column;
};

inline text_cursor cursor_here() {
  return {reinterpret_cast<const unsigned char*>(P.strpos), P.cur, P.prev, P.line, P.column};
}

inline void commit(const text_cursor& at) {
  P.strpos = reinterpret_cast<const char*>(at.s);
  P.cur = at.c;
  P.prev = at.prev;
  P.line = at.line;
  P.column = at.column;
}

// Steps over the blanks from the current character on, as advance() would one at a time;
// the one that the end of the text follows is left to advance().
inline void step_over_blanks(text_cursor& at) {
  if (!in_class(at.c, C_BLANK)) return;
  const unsigned char* s = at.s;
  const unsigned char* q = s;
  while (classes.of[*q] & C_BLANK) ++q;
  // The current character, then the blanks of the text but one the end follows.
  size_t m = (size_t)(q - s) + (*q ? 1 : 0);
  if (!m) return;
  // A step counts a line when the character before it is a line feed: the previous
  // character, then each taken but the last. The column counts the steps from the last
  // such one on.
  int lines = 0, column = 0;
  if (at.prev == '\n') {
    lines = 1;
    column = (int)m;
  }
  if (m >= 2 && at.c == '\n') {
    ++lines;
    column = (int)m - 1;
  }
  for (size_t i = 0; i + 2 < m; ++i)
    if (s[i] == '\n') {
      ++lines;
      column = (int)(m - i - 2);
    }
  if (lines) {
    at.line += lines;
    at.column = column;
  } else {
    at.column += (int)m;
  }
  at.prev = m == 1 ? at.c : s[m - 2];
  at.c = s[m - 1];
  at.s = s + m;
}

// Steps over the blanks from the current character on. Call only where runs_allowed().
void skip_blank_run() {
  text_cursor at = cursor_here();
  step_over_blanks(at);
  commit(at);
}

void tok_reset() {
  P.toklen = 0;
  P.token[0] = 0;
}

bool tok_add(int c) {
  if (P.toklen >= CFG_TOKEN_SIZE - 1) return false;
  P.token[P.toklen++] = (char)c;
  P.token[P.toklen] = 0;
  return true;
}

void val_add(int c) {
  if (P.strvallen >= CFG_TOKEN_SIZE - 1) return;
  P.strval[P.strvallen++] = (char)c;
  P.strval[P.strvallen] = 0;
}

// Consumes the current character and makes its place the token position.
int start_token(bool runs = false) {
  int c = P.cur;
  advance(!runs);
  P.tokpos.line = P.line;
  P.tokpos.column = P.column;
  P.token[0] = (char)c;
  P.token[1] = 0;
  P.toklen = 1;
  return c;
}

// Position of the character not yet consumed.
void tokpos_at_current() {
  if (P.prev == '\n') {
    P.tokpos.line = P.line + 1;
    P.tokpos.column = 1;
  } else {
    P.tokpos.line = P.line;
    P.tokpos.column = P.column + 1;
  }
}

// What is built of the rest of a file takes about as much memory per byte as the part read
// so far took: the region is told, so that it takes large pages for it (a file of a few
// pieces gains nothing by them). Somewhat less, so that the last large page is not taken
// for a little. Kept beside the inputs, whose records' size the traces show: the file being
// read, its size, the bytes read of it when it was (re)started here, and the region then.
struct file_growth {
  const cfg_input* in;
  size_t size, read_from, read, region_from;
} growth;

void expect_growth(cfg_input* in, size_t piece) {
  if (growth.in != in) {
    struct stat st;
    growth = {in, 0, 0, 0, region_used()};
    if (P.stream && fstat(fileno(P.stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      long at = ftell(P.stream);
      growth.size = static_cast<size_t>(st.st_size);
      growth.read_from = growth.read = at > 0 ? static_cast<size_t>(at) : 0;
    }
    return;
  }
  size_t done = growth.read - growth.read_from;
  if (!growth.size || !done || growth.size <= growth.read + piece) return;
  size_t used = region_used();
  double grown = used > growth.region_from ? static_cast<double>(used - growth.region_from) : 0.0;
  double rest = static_cast<double>(growth.size - growth.read);
  region_expect(static_cast<size_t>(rest * grown / static_cast<double>(done) * 0.875));
}

// Reads the next piece of the file of the current input; false at its end. A read that
// fails is reported; past the start of the text it is an error of the parse too (at the
// start the opening fails instead).
bool refill(bool started = true) {
  constexpr size_t piece = 64 * 1024;
  cfg_input* in = P.input;
  if (!in->buf) in->buf = static_cast<char*>(malloc(piece + 1));
  if (in->buf) expect_growth(in, piece);
  char* to = in->buf ? in->buf : in->one;
  size_t n = fread(to, 1, in->buf ? piece : 1, P.stream);
  // A failed read (a directory, an I/O error) would otherwise pass for the end of the text.
  if (n == 0 && ferror(P.stream) && !(in->flags & CFG_IN_READ_FAILED)) {
    in->flags |= CFG_IN_READ_FAILED;
    log_errno("VELK-100-E", "fread", __FILE_NAME__, __LINE__);
    logmsg(0, "CFGP-502-C %s(): Configuration file %[']s cannot be read", "refill", in->filename);
    if (started) ++cfg_errors;
  }
  to[n] = 0;
  P.strpos = to;
  in->bufend = to + n;
  if (growth.in == in) growth.read += n;
  return n > 0;
}

void close_stream(cfg_input* in) {
  if (!in || !in->stream) return;
  if (growth.in == in) {
    growth = file_growth{};
    region_expect(0);
  }
  free(in->buf);
  in->buf = nullptr;
  in->bufend = nullptr;
  fclose(in->stream);
  if (in->revision && in->pid > 0) {
    int status;
    while (waitpid(in->pid, &status, 0) < 0 && errno == EINTR) {
    }
    in->pid = 0;
  }
  in->stream = nullptr;
}

cfg_input* new_input() {
  return static_cast<cfg_input*>(pool_calloc(current_pool, sizeof(cfg_input)));
}

void set_names(cfg_input* in, const char* name) {
  zev_strlcpy(in->filename, name, sizeof in->filename);
  zev_strlcpy(in->basepath, name, sizeof in->basepath);
}

void start_input(cfg_input* in, FILE* stream, const char* text) {
  P.input = in;
  P.stream = stream;
  P.strpos = text;
  P.line = 0;
  P.column = 0;
  P.prev = '\n';
  if (stream) {
    P.cur = refill(false) ? (int)(unsigned char)*P.strpos++ : (int)CFG_CH_EOF;
  } else if (text && *text) {
    P.cur = (unsigned char)*text;
    P.strpos = text + 1;
  } else {
    P.cur = P.mode == CFG_MODE_C3H ? CFG_CH_C3H_END : CFG_CH_EOF;
  }
}

bool valid_revision(const char* rev) {
  for (const char* p = rev; *p; ++p)
    if (!is_digit(*p) && *p != '.') return false;
  return true;
}

// Runs "co -p<rev> <path>" with its standard output and error on one pipe.
FILE* open_co(const char* path, const char* rev, pid_t* pid) {
  int fds[2];
  if (pipe(fds) < 0) {
    log_errno("VELK-100-E", "pipe", __FILE_NAME__, __LINE__);
    return nullptr;
  }
  char option[CFG_NAME_SIZE];
  zevsnprintf(option, sizeof option, "-p%s", rev);
  pid_t child = fork();
  if (child < 0) {
    log_errno("VELK-100-E", "fork", __FILE_NAME__, __LINE__);
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (child == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    char* argv[] = {const_cast<char*>("co"), option, const_cast<char*>(path), nullptr};
    execvp("co", argv);
    _exit(127);
  }
  close(fds[1]);
  FILE* f = fdopen(fds[0], "r");
  if (!f) {
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return nullptr;
  }
  *pid = child;
  return f;
}

void report_too_long(const char* what) {
  logmsg(0, "CFGP-547-E %[]F %s (%['.100+]s) too long", print_parser_pos, &P.tokpos, what, P.token);
}

// A zero byte cannot stand in a token's text, a C string: it is refused as any other
// illegal character is, once per token, and left out of the token.
void refuse_zero(bool& reported) {
  if (reported) return;
  reported = true;
  logmsg(0, "CFGP-531-E %[]F Illegal symbol %[']c", print_parser_pos, &P.tokpos, 0);
}

int read_word(int kind, bool runs) {
  start_token(runs);
  int type = kind;
  if (runs) {
    size_t most = (size_t)(CFG_TOKEN_SIZE - 1 - P.toklen);
    size_t n = kind == ATOM_WORD ? take_run(C_WORD, most) : 0;
    // What follows the plain characters makes the word a string.
    if (take_run(C_WORD_BODY, most - n) && kind == ATOM_WORD) type = ATOM_STRING;
  }
  for (;;) {
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    // A zero byte ends the word, and the next atom refuses it.
    if (is_word_stop(c) || c == 0) break;
    if (P.toklen >= CFG_TOKEN_SIZE - 1) {
      report_too_long(type == ATOM_WORD ? "Word" : "String");
      while (!is_resync_stop(P.cur)) advance();
      return ATOM_ERROR;
    }
    if (kind == ATOM_WORD && !is_word_char(c)) type = ATOM_STRING;
    tok_add(c);
    advance(!runs);
  }
  if (kind != ATOM_WORD && P.toklen == 1) {
    logmsg(0, "CFGP-544-E %[]F Word expected", print_parser_pos, &P.tokpos);
    return ATOM_ERROR;
  }
  if (type == ATOM_WORD && P.toklen >= 64) type = ATOM_STRING;
  // The word itself may be a secret of the configuration: never traced.
  logmsg(0, "CFGP-911-D %s(): Read word: len=%d, type=%d", "getword", P.toklen, type);
  return type;
}

int read_string(bool runs) {
  start_token(runs);
  P.strvallen = 0;
  P.strval[0] = 0;
  bool bad_escape = false, too_long = false, zero = false;
  auto add = [&](int c) {
    if (!tok_add(c) && !too_long) {
      too_long = true;
      report_too_long("String");
    }
  };
  for (;;) {
    if (runs) {
      // Plain characters, while both texts have room.
      int used = P.toklen > P.strvallen ? P.toklen : P.strvallen;
      P.strvallen += (int)take_run(C_STRING_BODY, used < CFG_TOKEN_SIZE - 1 ? (size_t)(CFG_TOKEN_SIZE - 1 - used) : 0,
                                   P.strval + P.strvallen);
    }
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (c == CFG_CH_EOF || c == '\n') {
      logmsg(0, "CFGP-548-E %[]F %s %[']s not closed", print_parser_pos, &P.tokpos, "String", P.token);
      if (c == '\n') advance();
      return ATOM_ERROR;
    }
    advance(!runs);
    if (c == 0) {
      refuse_zero(zero);
      continue;
    }
    add(c);
    if (c == '"') break;
    if (c != '\\') {
      val_add(c);
      continue;
    }
    int e = P.cur;
    if (e == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (e == CFG_CH_EOF || e == '\n') continue;
    advance(!runs);
    if (e == 0) {
      refuse_zero(zero);
      continue;
    }
    add(e);
    switch (e) {
      case 'n': val_add('\n'); break;
      case 'r': val_add('\r'); break;
      case 't': val_add('\t'); break;
      case 'x': {
        int v = 0;
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i) {
          int h = P.cur;
          if (h == CFG_CH_C3H_END) return ATOM_C3H_END;
          if (h >= 0 && hexval(h) >= 0) {
            advance();
            add(h);
            v = v * 16 + hexval(h);
            continue;
          }
          ok = false;
          if (!bad_escape) {
            bad_escape = true;
            logmsg(0, "CFGP-545-E %[]F String (%['.*]s) contains bad escape sequence", print_parser_pos,
                   &P.tokpos, P.toklen, P.token);
          }
          if (h != '"' && h != '\n' && !is_end(h)) {
            advance();
            add(h);
          }
        }
        if (ok) val_add(v);
        break;
      }
      default: val_add(e); break;
    }
  }
  if (!log_dropped(0, string_read_form)) logmsg(0, string_read_form, (int)strlen(P.strval));
  return bad_escape || too_long || zero ? ATOM_ERROR : ATOM_STRING;
}

int read_comment(bool runs) {
  start_token(runs);
  bool zero = false;
  if (runs) take_run(C_LINE_BODY, (size_t)(CFG_TOKEN_SIZE - 1 - P.toklen));
  for (;;) {
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (c == CFG_CH_EOF || c == '\n') break;
    if (P.toklen >= CFG_TOKEN_SIZE - 1) {
      report_too_long("Comment");
      while (P.cur != '\n' && !is_end(P.cur)) advance();
      if (P.cur == CFG_CH_C3H_END) return ATOM_C3H_END;
      return ATOM_ERROR;
    }
    if (c == 0)
      refuse_zero(zero);
    else
      tok_add(c);
    advance(!runs);
  }
  logmsg(0, "CFGP-907-T %s(): Read comment: %[']s", "getcomment", P.token);
  return zero ? ATOM_ERROR : ATOM_COMMENT;
}

int read_number() {
  int first = start_token();
  bool hex = false, point = false, bad = false;
  P.base = 10;
  logmsg(0, "CFGP-903-T %s(): Getting integer", "getint");
  if (first == '0' && (P.cur == 'x' || P.cur == 'X')) {
    tok_add(P.cur);
    advance();
    hex = true;
    P.base = 16;
  }
  for (;;) {
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (hex) {
      if (c >= 0 && hexval(c) >= 0) {
        bad |= !tok_add(c);
        advance();
        continue;
      }
      break;
    }
    if (is_digit(c)) {
      bad |= !tok_add(c);
      advance();
      continue;
    }
    if (c == '.' && !point && is_digit(P.token[P.toklen - 1])) {
      point = true;
      bad |= !tok_add(c);
      advance();
      continue;
    }
    if (c > 0 && strchr("GKMTdhms", c)) {
      bad |= !tok_add(c);
      advance();
      P.base = -10;
      if (P.cur == 'i') {
        bad |= !tok_add('i');
        advance();
      }
    }
    break;
  }
  while (is_alpha(P.cur) || is_digit(P.cur) || P.cur == '.') {
    tok_add(P.cur);
    advance();
    bad = true;
  }
  if (P.cur == CFG_CH_C3H_END) return ATOM_C3H_END;
  int r = bad ? -2 : zev_atoi(P.token, &P.intval);
  if (r == -2) {
    logmsg(0, "CFGP-532-E %[]F Incorrect integer %[']s read", print_parser_pos, &P.tokpos, P.token);
    return ATOM_ERROR;
  }
  logmsg(0, "CFGP-904-T %s(): Read %qd (%[']s, %d bytes), base %d", "getint", (int64_t)P.intval, P.token,
         P.toklen, P.base);
  return r;
}

int read_regexp(void** value) {
  start_token();
  P.strvallen = 0;
  P.strval[0] = 0;
  bool too_long = false, zero = false;
  auto add = [&](int c) {
    if (!tok_add(c) && !too_long) {
      too_long = true;
      report_too_long("Regular expression");
    }
  };
  logmsg(0, "CFGP-908-T %s(): Getting regular expression", "getregexp");
  for (;;) {
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (c == CFG_CH_EOF || c == '\n') {
      logmsg(0, "CFGP-548-E %[]F %s %[']s not closed", print_parser_pos, &P.tokpos, "Regular expression",
             P.token);
      if (c == '\n') advance();
      return ATOM_ERROR;
    }
    advance();
    if (c == 0) {
      refuse_zero(zero);
      continue;
    }
    add(c);
    if (c == '/') break;
    if (c != '\\') {
      val_add(c);
      continue;
    }
    int e = P.cur;
    if (e == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (e == CFG_CH_EOF || e == '\n') {
      val_add('\\');
      continue;
    }
    advance();
    if (e == 0) {
      refuse_zero(zero);
      continue;
    }
    add(e);
    if (e != '/') val_add('\\');
    val_add(e);
  }
  bool icase = false;
  if (P.cur == 'i') {
    add('i');
    advance();
    icase = true;
  }
  if (P.cur == CFG_CH_C3H_END) return ATOM_C3H_END;
  logmsg(0, "CFGP-909-T %s(): Read regular expression: %[']s", "getregexp", P.strval);
  if (too_long || zero) return ATOM_ERROR;
  regexp_obj* re = static_cast<regexp_obj*>(pool_calloc(current_pool, sizeof(regexp_obj)));
  if (!re || makeregexp(re, icase ? RE_REGEX_ICASE : RE_REGEX, P.strval) != 0) return ATOM_ERROR;
  if (value) *value = re;
  return ATOM_REGEXP;
}

// The address of the token, once its text is whole.
int scanned_address() {
  int r = scannetaddr(P.token, &P.addr);
  if (r == -2) {
    logmsg(0, "CFGP-535-E %[]F Illegal IP address (%[']s)", print_parser_pos, &P.tokpos, P.token);
    return ATOM_ERROR;
  }
  if (r != ATOM_ADDR && r != ATOM_NET)
    ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", "scannetaddr", r);
  return r;
}

void skip_bad_address() {
  while (!is_resync_stop(P.cur) && P.cur != ']') advance();
  if (P.cur == ']') advance();
}

int read_address(bool runs) {
  start_token(runs);
  logmsg(0, "CFGP-905-T getnetaddr(): Getting network address");
  // As the loop below adds them: while the token has at most 4098 characters.
  if (runs) take_run(C_ADDR, P.toklen <= 4098 ? (size_t)(4099 - P.toklen) : 0);
  for (;;) {
    int c = P.cur;
    if (c == CFG_CH_C3H_END) return ATOM_C3H_END;
    if (is_resync_stop(c)) {
      logmsg(0, "CFGP-534-E %[]F IP address not closed (%[']s)", print_parser_pos, &P.tokpos, P.token);
      return ATOM_ERROR;
    }
    if (c == ']') {
      tok_add(c);
      advance(!runs);
      break;
    }
    if (!is_addr_char(c)) {
      tok_add(c);
      advance();
      logmsg(0, "CFGP-535-E %[]F Illegal IP address (%[']s)", print_parser_pos, &P.tokpos, P.token);
      skip_bad_address();
      return ATOM_ERROR;
    }
    if (P.toklen > 4098) {
      logmsg(0, "CFGP-549-E %[]F Network address/mask too long", print_parser_pos, &P.tokpos);
      skip_bad_address();
      return ATOM_ERROR;
    }
    tok_add(c);
    advance(!runs);
  }
  return scanned_address();
}

// The atom of an operator that is one character whatever follows it; 0 for any other.
int one_char_operator(int c) {
  switch (c) {
    case '*': return ATOM_STAR;
    case '.': return ATOM_DOT;
    case ';': return ATOM_SEMICOLON;
    case '{': return ATOM_LBRACE;
    case '}': return ATOM_RBRACE;
    case ':': return ATOM_COLON;
    case '(': return ATOM_LPAREN;
    case ')': return ATOM_RPAREN;
    case ',': return ATOM_COMMA;
    case '-': return ATOM_MINUS;
    case '+': return ATOM_PLUS;
    case '?': return ATOM_QUESTION;
    default: return 0;
  }
}

// Operators; the first character is consumed here.
int read_operator(bool runs) {
  int c = start_token(runs);
  logmsg(0, "CFGP-912-T getoper(): Getting operator");
  auto maybe_eq = [runs](int one, int two) {
    if (P.cur != '=') return one;
    tok_add('=');
    advance(!runs);
    return two;
  };
  if (int atom = one_char_operator(c)) return atom;
  switch (c) {
    case '=': return maybe_eq(ATOM_ASSIGN, ATOM_EQ);
    case '!': return maybe_eq(ATOM_NOT, ATOM_NE);
    case '<': return maybe_eq(ATOM_LT, ATOM_LE);
    case '>': return maybe_eq(ATOM_GT, ATOM_GE);
    case '&':
    case '|':
    case '\'': {
      if (P.cur == c) {
        tok_add(c);
        advance();
        if (c == '&') return ATOM_AND;
        if (c == '|') return ATOM_OR;
        return P.mode == CFG_MODE_FLAT ? ATOM_ERROR : ATOM_EMPTY;
      }
      if (P.cur >= 0) tok_add(P.cur);
      return illegal_symbol();
    }
    default: return illegal_symbol();
  }
}

// The atoms that make most of a configuration, read while the characters are not traced:
// blanks, then a word, a string without escapes, an address or a one-character operator
// that lies wholly in the text before its end. The state lives in locals until the atom
// is known to qualify; otherwise the blanks are consumed and NO_QUICK_ATOM tells the
// caller to read the atom the long way from where it starts. Same results and messages.
enum { NO_QUICK_ATOM = -100 };

int quick_atom(void** value) {
  text_cursor at = cursor_here();
  step_over_blanks(at);
  const int c = at.c;
  const unsigned char* s = at.s;
  const unsigned char* q = s;
  enum { WORD, STRING, ADDRESS, OPERATOR } kind;
  int atom = ATOM_WORD;
  size_t n = 0;  // characters of the atom after the first one
  bool quick = c >= 0 && *s;
  if (!quick) {
  } else if (in_class(c, C_ALPHA) || c == '_' || c == '$' || c == '^' || c == '@') {
    kind = WORD;
    atom = c == '$' ? ATOM_DOLLAR : c == '^' ? ATOM_CARET : c == '@' ? ATOM_STRING : ATOM_WORD;
    if (atom == ATOM_WORD) {
      while (classes.of[*q] & C_WORD) ++q;
      if (classes.of[*q] & C_WORD_BODY) atom = ATOM_STRING;
    }
    while (classes.of[*q] & C_WORD_BODY) ++q;
    n = (size_t)(q - s);
    // Not the end of the text, nor an empty word behind a sign.
    quick = *q && (n || c == '_' || in_class(c, C_ALPHA));
  } else if (c == '"') {
    kind = STRING;
    while (classes.of[*q] & C_STRING_BODY) ++q;
    n = (size_t)(q - s) + 1;
    quick = *q == '"' && q[1];
  } else if (c == '[') {
    kind = ADDRESS;
    while (classes.of[*q] & C_ADDR) ++q;
    n = (size_t)(q - s) + 1;
    quick = *q == ']' && q[1];
  } else {
    kind = OPERATOR;
    atom = one_char_operator(c);
    quick = atom != 0;
  }
  if (!quick || n + 1 >= CFG_TOKEN_SIZE) {
    commit(at);
    return NO_QUICK_ATOM;
  }
  // Into the token, with its position, and consumed; none of the characters is a line feed.
  P.token[0] = (char)c;
  copy_piece(P.token + 1, reinterpret_cast<const char*>(s), n);
  P.token[n + 1] = 0;
  P.toklen = (int)n + 1;
  if (at.prev == '\n') {
    ++at.line;
    at.column = 0;
  }
  P.tokpos.line = at.line;
  P.tokpos.column = at.column + 1;
  at.column += (int)n + 1;
  at.prev = n ? s[n - 1] : c;
  at.c = s[n];
  at.s = s + n + 1;
  commit(at);
  switch (kind) {
    case WORD:
      if (atom == ATOM_WORD && P.toklen >= 64) atom = ATOM_STRING;
      logmsg(0, "CFGP-911-D %s(): Read word: len=%d, type=%d", "getword", P.toklen, atom);
      if (value) *value = P.token;
      return atom;
    case STRING: {
      size_t length = n - 1;
      copy_piece(P.strval, reinterpret_cast<const char*>(s), length);
      P.strval[length] = 0;
      P.strvallen = (int)length;
      if (!log_dropped(0, string_read_form)) logmsg(0, string_read_form, (int)length);
      if (value) *value = P.strval;
      return ATOM_STRING;
    }
    case ADDRESS: {
      logmsg(0, "CFGP-905-T getnetaddr(): Getting network address");
      if (value) *value = &P.addr;
      return scanned_address();
    }
    case OPERATOR:
      logmsg(0, "CFGP-912-T getoper(): Getting operator");
      return atom;
  }
  return NO_QUICK_ATOM;
}

}  // namespace

int nextchar() {
  if (P.prev == '\n') {
    ++P.line;
    P.column = 0;
  }
  ++P.column;
  P.prev = P.cur;
  if (P.stream) {
    // Zero bytes of the file are characters too: only the end of the piece ends it.
    if ((P.strpos && P.strpos < P.input->bufend) || refill()) {
      P.cur = (unsigned char)*P.strpos++;
    } else {
      P.cur = CFG_CH_EOF;
      if (P.input && P.input->enclosing && !(P.input->flags & CFG_IN_NO_AUTOCLOSE)) return closecfgfile();
    }
  } else if (P.strpos && *P.strpos) {
    P.cur = (unsigned char)*P.strpos++;
  } else {
    P.cur = P.mode == CFG_MODE_C3H && P.strpos ? CFG_CH_C3H_END : CFG_CH_EOF;
  }
  logmsg(0, "CFGP-900-F %s(): Next char: %[']c", "nextchar", P.cur);
  return P.cur;
}

int skip_blanks() {
  while (is_blank(P.cur)) advance();
  return P.cur;
}

int initfileparser(const char* path, const char* revision, int mode, cfg_fopen_fn cb) {
  ZEV_CHECK_NULL_IN("initfileparser", path);
  P.fopen_cb = cb ? cb : zev_fopen;
  const char* merged = mergename(nullptr, nullptr, nullptr, path);
  if (!merged) return -1;
  char name[CFG_NAME_SIZE];
  zev_strlcpy(name, merged, sizeof name);
  FILE* f = nullptr;
  pid_t pid = 0;
  char rev[CFG_NAME_SIZE] = "";
  if (!revision) {
    f = P.fopen_cb(name, "r");
    if (!f) return -1;
  } else {
    zev_strlcpy(rev, strcmp(revision, "0") ? revision : "", sizeof rev);
    char expected[CFG_NAME_SIZE + 40];
    zevsnprintf(expected, sizeof expected, "%s,v  -->  standard output", name);
    char line[340] = "";
    if (!valid_revision(rev)) {
      logmsg(0, "CFGP-100-C %s(): RCS checkout failed: %[']s", "initfileparser", rev);
      return -1;
    }
    f = open_co(name, rev, &pid);
    if (!f) return -1;
    bool ok = false;
    line[0] = 0;
    if (fgetline(f, line, sizeof line - 1) >= 0) {
      line[trimmed_len(line, (int)strlen(line))] = 0;
      if (!strcmp(line, expected) && fgetline(f, line, sizeof line - 1) >= 0) {
        line[trimmed_len(line, (int)strlen(line))] = 0;
        if (!strncmp(line, "revision ", 9)) {
          if (!*rev) {
            zev_strlcpy(rev, line + 9, sizeof rev);
            ok = *rev != 0;
          } else {
            ok = !strcmp(line + 9, rev);
          }
        }
      }
    }
    if (!ok) {
      logmsg(0, "CFGP-100-C %s(): RCS checkout failed: %[']s", "initfileparser", line);
      logmsg(0, "CFGP-100-D %s(): RCS checkout failed: %[']s", "initfileparser", expected);
      fclose(f);
      waitpid(pid, nullptr, 0);
      return -1;
    }
  }
  cfg_input* in = new_input();
  set_names(in, name);
  in->stream = f;
  in->pid = pid;
  if (revision) in->revision = pool_strdup(current_pool, rev);
  P.mode = mode;
  P.depth = 0;
  start_input(in, f, nullptr);
  if (in->flags & CFG_IN_READ_FAILED) {
    close_stream(in);
    P.stream = nullptr;
    P.strpos = nullptr;
    return -1;
  }
  if (P.cur == CFG_CH_EOF) {
    if (mode == CFG_MODE_CML) return 0;
    logmsg(0, "CFGP-500-C %s(): Configuration file %[']s empty", "initfileparser", name);
    close_stream(in);
    P.stream = nullptr;
    P.strpos = nullptr;
    return -1;
  }
  int c = P.cur;
  if (!(is_alpha(c) || is_blank(c) || c == '#')) {
    logmsg(0, "CFGP-501-C %s(): Illegal configuration first char (%[']c)", "initfileparser", c);
    close_stream(in);
    P.stream = nullptr;
    P.strpos = nullptr;
    return -1;
  }
  logmsg(0, "CFGP-902-D %s(): Parser started for file %[\"]s", "initfileparser", name);
  return 0;
}

int initstrparser(const char* text, int mode, cfg_fopen_fn cb) {
  ZEV_CHECK_NULL_IN("initstrparser", text);
  cfg_input* in = new_input();
  P.mode = mode;
  P.fopen_cb = cb ? cb : zev_fopen;
  P.depth = 0;
  start_input(in, nullptr, text);
  // The text may hold secrets; only its size reaches the trace.
  logmsg(0, "CFGP-915-D %s(): Parser started for a string of %d characters", "initstrparser",
         (int)strlen(text));
  return 0;
}

int includecfgfile(const char* name, int mark, int reinclude) {
  logmsg(0, "CFGP-901-T %s(): Opening include file %[']s", "includecfgfile", name);
  if (P.cur != ';') {
    logmsg(0, "CFGP-525-E %[]F ';' expected", print_parser_pos, &P.tokpos);
    return -1;
  }
  const char* merged = mergename(nullptr, nullptr, P.input ? P.input->basepath : nullptr, name);
  if (!merged) return -1;
  char resolved[CFG_NAME_SIZE];
  zev_strlcpy(resolved, merged, sizeof resolved);
  advance();
  if (!reinclude) {
    bool seen = false;
    for (cfg_input* in = P.closed; in && !seen; in = in->next_closed) seen = !strcmp(in->filename, resolved);
    for (cfg_input* in = P.input; in && !seen; in = in->enclosing) seen = !strcmp(in->filename, resolved);
    if (seen) {
      logmsg(0, "CFGP-522-D %s(): File %[']s already included", "includecfgfile", resolved);
      return 0;
    }
  }
  FILE* f = (P.fopen_cb ? P.fopen_cb : zev_fopen)(resolved, "r");
  if (!f) return -1;
  save_parser();
  cfg_input* in = new_input();
  set_names(in, resolved);
  in->stream = f;
  if (reinclude) in->flags |= CFG_IN_NO_AUTOCLOSE;
  if (mark) in->flags |= CFG_IN_CALLER_MARK;
  in->enclosing = P.input;
  ++P.depth;
  start_input(in, f, nullptr);
  if (in->flags & CFG_IN_READ_FAILED) {
    // Back to the including text, just behind the statement, as if the file had not opened.
    close_stream(in);
    --P.depth;
    resume_parser(in->enclosing);
    return -1;
  }
  if (P.cur == CFG_CH_EOF && !(in->flags & CFG_IN_NO_AUTOCLOSE)) closecfgfile();
  return 0;
}

namespace {

// The bytes of a text buffer up to its end, terminating zero included.
void copy_text(char* to, const char* from, size_t size, long length) {
  size_t n = length >= 0 && (size_t)length < size ? (size_t)length : strnlen(from, size - 1);
  memcpy(to, from, n + 1 < size ? n + 1 : size);
}

}  // namespace

void copy_parser_state(cfg_parser_state* to, const cfg_parser_state* from) {
  if (to == from) return;
  memcpy(to, from, offsetof(cfg_parser_state, token));
  copy_text(to->token, from->token, sizeof from->token, from->toklen);
  to->toklen = from->toklen;
  copy_text(to->strval, from->strval, sizeof from->strval, from->strvallen);
  to->strvallen = from->strvallen;
  copy_text(to->concat, from->concat, sizeof from->concat, -1);
  memcpy(reinterpret_cast<char*>(to) + offsetof(cfg_parser_state, intval),
         reinterpret_cast<const char*>(from) + offsetof(cfg_parser_state, intval),
         sizeof(cfg_parser_state) - offsetof(cfg_parser_state, intval));
}

void save_parser() {
  cfg_input* in = P.input;
  if (!in) return;
  in->saved_line = P.line;
  in->saved_column = P.column;
  in->saved_prev = P.prev;
  in->saved_cur = P.cur;
  in->saved_strpos = P.strpos;
  in->saved_location = P.tokpos.location;
  in->saved_mode = P.mode;
  in->errors = cfg_errors;
}

void resume_parser(cfg_input* in) {
  P.input = in;
  if (!in) return;
  P.stream = in->stream;
  P.strpos = in->saved_strpos;
  P.tokpos.location = in->saved_location;
  P.line = in->saved_line;
  P.column = in->saved_column;
  P.prev = in->saved_prev;
  P.cur = in->saved_cur;
  P.mode = in->saved_mode;
  logmsg(0, "CFGP-916-D %s(): Next char: %[']c", "resume_parser", P.cur);
}

int closecfgfile() {
  cfg_input* in = P.input;
  if (!in) return P.cur = CFG_CH_EOF;
  P.input = in->enclosing;
  if (P.depth > 0) --P.depth;
  logmsg(0, "CFGP-929-D %s(): Closing file %[']s ...", "closecfgfile", in->filename);
  close_stream(in);
  in->next_closed = P.closed;
  P.closed = in;
  if (P.input) {
    resume_parser(P.input);
    return P.cur;
  }
  P.stream = nullptr;
  P.strpos = nullptr;
  return P.cur = CFG_CH_EOF;
}

void closeallcfgfiles() {
  for (cfg_input* in = P.input; in; in = in->enclosing) {
    if (in->stream) logmsg(0, "CFGP-929-D %s(): Closing file %[']s ...", "closeallcfgfiles", in->filename);
    close_stream(in);
  }
  P.input = nullptr;
  P.stream = nullptr;
  P.strpos = nullptr;
  P.depth = 0;
  P.cur = CFG_CH_EOF;
}

void print_include_chain() {
  cfg_input* in = P.input;
  if (!in || (in->flags & CFG_IN_CHAIN_REPORTED)) return;
  logmsg(0, "CFGP-510-W Error detected in file %[']s", in->filename);
  for (cfg_input* e = in->enclosing; e; e = e->enclosing)
    logmsg(0, "CFGP-511-W The above file included from line %d in file %[']s", e->saved_line, e->filename);
  in->flags |= CFG_IN_CHAIN_REPORTED;
}

int illegal_symbol() {
  logmsg(0, "CFGP-531-E %[]F Illegal symbol %[']c", print_parser_pos, &P.tokpos, P.prev);
  return ATOM_ERROR;
}

int print_parser_pos(char* dst, int room, const void* value) {
  const cfg_position* pos = static_cast<const cfg_position*>(value);
  if (P.input && P.input->stream) return zevsnprintf(dst, room, "Line %d, char %d:", pos->line, pos->column);
  return zevsnprintf(dst, room, "%s:", pos->location ? pos->location : ".");
}

namespace {

// The atoms quick_atom leaves, one character at a time where runs are not allowed: apart,
// so that the quick way saves no more registers than it uses.
[[gnu::noinline]] int read_atom(void** value, bool runs) {
  for (;;) {
    int c = P.cur;
    if (is_blank(c)) {
      if (runs) skip_blank_run();
      if (is_blank(P.cur)) advance(!runs);
      continue;
    }
    if (c == '#') {
      int r = read_comment(runs);
      if (P.mode == CFG_MODE_FLAT && r != ATOM_C3H_END) {
        runs = runs_allowed();  // a message may have been given
        continue;
      }
      if (value) *value = P.token;
      return r;
    }
    if (c == '"') {
      int r = read_string(runs);
      if (value) *value = P.strval;
      return r;
    }
    if (c == '$' || c == '^' || c == '@' || is_alpha(c) || c == '_') {
      int kind = c == '$' ? ATOM_DOLLAR : c == '^' ? ATOM_CARET : c == '@' ? ATOM_STRING : ATOM_WORD;
      int r = read_word(kind, runs);
      if (value) *value = P.token;
      return r;
    }
    if (is_digit(c)) {
      int r = read_number();
      if (value) *value = &P.intval;
      return r;
    }
    if (c == '/') return read_regexp(value);
    if (c == '[') {
      int r = read_address(runs);
      if (value) *value = &P.addr;
      return r;
    }
    if (c == CFG_CH_EOF || c == CFG_CH_C3H_END) {
      tok_reset();
      tokpos_at_current();
      return c == CFG_CH_EOF ? ATOM_EOF : ATOM_C3H_END;
    }
    if (in_class(c, C_OPERATOR)) return read_operator(runs);
    start_token();
    return illegal_symbol();
  }
}

}  // namespace

int getatom(void** value) {
  bool runs = runs_allowed();
  if (runs) {
    int r = quick_atom(value);
    if (r != NO_QUICK_ATOM) return r;
  }
  return read_atom(value, runs);
}

int getstringcont(void** value) {
  int len = P.strvallen;
  memcpy(P.concat, P.strval, (size_t)len + 1);
  cfg_position first = P.tokpos;
  while (skip_blanks() == '+') {
    advance();
    if (skip_blanks() != '"') {
      tokpos_at_current();
      logmsg(0, "CFGP-546-E %[]F String continuation expected", print_parser_pos, &P.tokpos);
      return ATOM_ERROR;
    }
    int r = read_string(runs_allowed());
    if (r == ATOM_C3H_END) return r;
    if (r != ATOM_STRING) return ATOM_ERROR;
    if (len + P.strvallen >= CFG_CONCAT_SIZE) {
      report_too_long("String");
      return ATOM_ERROR;
    }
    memcpy(P.concat + len, P.strval, (size_t)P.strvallen + 1);
    len += P.strvallen;
  }
  P.tokpos = first;
  if (value) *value = P.concat;
  return ATOM_STRING;
}

int zev_atoi(const char* text, uint64_t* result) {
  ZEV_CHECK_NULL_IN("zev_atoi", text);
  ZEV_CHECK_NULL_IN("zev_atoi", result);
  if (!is_digit(text[0])) return -2;
  bool hex = text[1] == 'x' || text[1] == 'X';
  if (hex && hexval((unsigned char)text[2]) < 0) return -2;
  int saved = errno;
  errno = 0;
  char* end;
  unsigned long long v = strtoull(text, &end, hex ? 16 : 10);
  bool overflow = errno == ERANGE;
  errno = saved;
  if (overflow) return -2;
  uint64_t mult = 1;
  switch (*end) {
    case 0:
      *result = v;
      return ATOM_INT;
    case '.': {
      if (v > 2147482) return -2;
      const char* q = end + 1;
      size_t n = strlen(q);
      if (n < 1 || n > 3) return -2;
      for (size_t i = 0; i < n; ++i)
        if (!is_digit(q[i])) return -2;
      uint64_t frac = strtoull(q, nullptr, 10) * (n == 1 ? 100 : n == 2 ? 10 : 1);
      *result = v * 1000 + frac;
      return ATOM_FRACT;
    }
    case 'K': mult = end[1] ? 1024ull : 1000ull; break;
    case 'M': mult = end[1] ? 1048576ull : 1000000ull; break;
    case 'G': mult = end[1] ? 1073741824ull : 1000000000ull; break;
    case 'T': mult = end[1] ? 1099511627776ull : 1000000000000ull; break;
    case 'd': mult = 86400; break;
    case 'h': mult = 3600; break;
    case 'm': mult = 60; break;
    case 's': mult = 1; break;
    default: return -2;
  }
  if (v > UINT64_MAX / mult) return -2;
  *result = v * mult;
  return ATOM_INT;
}

namespace {

// scanipv4() on the text up to `end` (or its terminator when none), which ends it as the
// terminator would: addresses are read where they stand in the text.
int scan_ipv4(const char* text, const char* end, uint32_t* result) {
  unsigned bytes[4] = {0, 0, 0, 0};
  int n = 0;
  const char* p = text;
  for (;;) {
    unsigned v = 0;
    int digits = 0;
    auto at_end = [&] { return p == end || !*p; };
    for (unsigned d; p != end && (d = (unsigned)(unsigned char)*p - '0') < 10; ++p, ++digits)
      if (v <= 100000) v = v * 10 + d;
    if (!digits) {
      if (at_end() || *p == '.' || *p == ']')
        logmsg(0, "CFGP-592-E %s(): Empty byte #%d found", "scanipv4", n + 1);
      else
        logmsg(0, "CFGP-594-E %s(): Incorrect char (%[']c)", "scanipv4", (unsigned char)*p);
      return -1;
    }
    if (v > 255) {
      logmsg(0, "CFGP-591-E %s(): Byte #%d, too large value (%d)", "scanipv4", n + 1, (int)v);
      return -1;
    }
    bytes[n++] = v;
    if (!at_end() && *p == '.') {
      ++p;
      if (n == 4) {
        logmsg(0, "CFGP-593-E %s(): %d bytes found", "scanipv4", 5);
        return -1;
      }
      continue;
    }
    if (at_end() || *p == ']') {
      if (n < 4) {
        logmsg(0, "CFGP-593-E %s(): %d bytes found", "scanipv4", n);
        return -1;
      }
      break;
    }
    logmsg(0, "CFGP-594-E %s(): Incorrect char (%[']c)", "scanipv4", (unsigned char)*p);
    return -1;
  }
  *result = htonl((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
  return 0;
}

}  // namespace

int scanipv4(const char* text, uint32_t* result) { return scan_ipv4(text, nullptr, result); }

namespace {

// A decimal prefix ended by "]": its value, or -1 after a message.
long scan_prefix(const char* p, long limit) {
  long v = 0;
  const char* q = p;
  while (is_digit(*q)) {
    if (v <= limit) v = v * 10 + (*q - '0');
    ++q;
  }
  if (*q != ']') {
    if (q == p && !*q)
      logmsg(0, "CFGP-595-E %s(): Mask or prefix not specified", "scannetaddr");
    else
      logmsg(0, "CFGP-594-E %s(): Incorrect char (%[']c)", "scannetaddr", (unsigned char)*q);
    return -1;
  }
  if (q == p) {
    logmsg(0, "CFGP-595-E %s(): Mask or prefix not specified", "scannetaddr");
    return -1;
  }
  if (v > limit) {
    logmsg(0, "CFGP-596-E %s(): Mask or prefix too large", "scannetaddr");
    return -1;
  }
  return v;
}

}  // namespace

namespace {

// The last address read well: the lexer reads each from the text, and the value's check
// reads the same text again. Only a read that says nothing but traces is kept.
struct scanned_text {
  char text[64];
  int result;  // 0: nothing kept
  ip_addr addr;
};
scanned_text last_scanned;

const char scanning_form[] = "CFGP-914-T scannetaddr(): Scanning network address %[']s";
const char read_v6_form[] = "CFGP-999-T %s(): Read %[']s, rc=%d, val=%[n]i";

int scan_netaddr(const char* text, ip_addr* addr);

}  // namespace

int scannetaddr(const char* text, ip_addr* addr) {
  bool quiet = log_dropped(0, scanning_form) && log_dropped(0, read_v6_form);
  if (quiet && last_scanned.result && !strcmp(text, last_scanned.text)) {
    *addr = last_scanned.addr;
    return last_scanned.result;
  }
  int r = scan_netaddr(text, addr);
  size_t n = strlen(text);
  last_scanned.result = 0;
  if (quiet && r >= 0 && n < sizeof last_scanned.text) {
    memcpy(last_scanned.text, text, n + 1);
    last_scanned.addr = *addr;
    last_scanned.result = r;
  }
  return r;
}

namespace {

int scan_netaddr(const char* text, ip_addr* addr) {
  logmsg(0, scanning_form, text);
  memset(addr, 0, sizeof *addr);
  const char* start = text + (text[0] == '[');
  const char* slash = strchr(start, '/');
  const char* end = slash ? slash : strchr(start, ']');
  if (!end) end = start + strlen(start);
  char part[64];
  size_t n = (size_t)(end - start);
  if (strchr(text, ':')) {
    addr->type = IP_V6;
    addr->prefix = 0;
    zev_strlcpy(part, start, n + 1 < sizeof part ? n + 1 : sizeof part);
    int r = n < sizeof part ? zev_inet_pton(ZEV_AF_INET6, part, addr->addr6) : 0;
    if (r < 0) log_errno("VELK-100-E", "inet_pton", __FILE_NAME__, __LINE__);
    logmsg(0, read_v6_form, "scannetaddr", part, r, addr);
    if (r != 1) {
      logmsg(0, "CFGP-599-E %s(): IPv6 address %[']s incorrect", "scannetaddr", part);
      addr->type = IP_NONE;
      return -2;
    }
    if (!slash) return ATOM_ADDR;
    long prefix = scan_prefix(slash + 1, 128);
    if (prefix < 0) return -2;
    addr->prefix = (uint8_t)prefix;
    return ATOM_NET;
  }
  addr->type = IP_V4;
  addr->v4.mask = 0xffffffffu;
  // Bytes up to the mask or the bracket; as long as an IPv6 address may be.
  uint32_t a;
  if (n >= sizeof part || scan_ipv4(start, end, &a) < 0) return -2;
  addr->v4.addr = a;
  if (!slash) return ATOM_ADDR;
  const char* m = slash + 1;
  if (m[0] == '0' && (m[1] == 'x' || m[1] == 'X')) {
    const char* q = m + 2;
    uint64_t v = 0;
    while (*q && hexval((unsigned char)*q) >= 0) {
      if (v <= 0xffffffffull) v = v * 16 + (uint64_t)hexval((unsigned char)*q);
      ++q;
    }
    if (q == m + 2) {
      logmsg(0, "CFGP-595-E %s(): Mask or prefix not specified", "scannetaddr");
      return -2;
    }
    if (v > 0xffffffffull) {
      logmsg(0, "CFGP-596-E %s(): Mask or prefix too large", "scannetaddr");
      return -2;
    }
    if (*q != ']') {
      logmsg(0, "CFGP-594-E %s(): Incorrect char (%[']c)", "scannetaddr", (unsigned char)*q);
      return -2;
    }
    addr->v4.mask = htonl((uint32_t)v);
    return ATOM_NET;
  }
  if (strchr(m, '.')) {
    uint32_t mask;
    if (scanipv4(m, &mask) < 0) return -2;
    addr->v4.mask = mask;
    return ATOM_NET;
  }
  long prefix = scan_prefix(m, 32);
  if (prefix < 0) return -2;
  addr->v4.mask = prefix ? htonl(0xffffffffu << (32 - prefix)) : 0;
  return ATOM_NET;
}

}  // namespace
