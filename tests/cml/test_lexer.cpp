/*
 * Checks how the lexer turns configuration text into atoms: their kind, token text, value,
 * position and messages. A test starts the bare fixture, hands over a string or a file in mode 0,
 * 1 or 2 and calls getatom, then reads the value pointer and the shared cfg_parser, which the next
 * atom overwrites. Messages collect in log_capture, so a step whose messages are judged clears it
 * first. The larger tests read one text twice, from a string and from a file or with and without
 * the trace of characters, and want the same result. The trace depends on the log level, so tests
 * that lower it set it back to 9.
 */
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cml/lexer.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

struct atom_row {
  const char* text;
  // Mode 0 skips comments and refuses '', while mode 1 gives both as atoms. Mode 2 ends with
  // ATOM_C3H_END instead of ATOM_EOF, and also gives that atom when the text stops inside a
  // string, a word or a number.
  int mode;
  int atom;
  const char* token;    // token text, or null to skip
  // The value is the text after escapes: \x41 becomes A and an unknown escape such as \q becomes
  // plain q. An expression loses the backslash before a slash but keeps the one in \. because the
  // pattern needs it.
  const char* value;    // string value for strings and expressions, or null
  // A fraction is held in thousandths, so 1.5 is 1500 and 2.125 is 2125. A fourth decimal cannot
  // be held and is an error.
  uint64_t number;      // integer value for INT and FRACT
  const char* message;  // a message code that must be logged, or null; "" for none at all
};

// K counts 1000 and Ki 1024, so 10K is 10000 and 10Ki is 10240. Time suffixes give seconds: 2h is
// 2 * 3600 = 7200 and 3d is 3 * 86400 = 259200. A leading zero does not mean octal, so 012 is 12.
// The largest 64-bit number is accepted and the next one refused; 20000000T is refused because 2 *
// 10^19 exceeds that limit once the suffix is applied.
const atom_row atom_rows[] = {
    {"10Ki", 1, ATOM_INT, "10Ki", nullptr, 10240, nullptr},
    {"10K", 1, ATOM_INT, nullptr, nullptr, 10000, nullptr},
    {"4Ki", 1, ATOM_INT, nullptr, nullptr, 4096, nullptr},
    {"2h", 1, ATOM_INT, nullptr, nullptr, 7200, nullptr},
    {"3d", 1, ATOM_INT, nullptr, nullptr, 259200, nullptr},
    {"0x1f", 1, ATOM_INT, "0x1f", nullptr, 31, nullptr},
    {"0X1F", 1, ATOM_INT, nullptr, nullptr, 31, nullptr},
    {"012", 1, ATOM_INT, nullptr, nullptr, 12, nullptr},
    {"1.5", 1, ATOM_FRACT, "1.5", nullptr, 1500, nullptr},
    {"0.25", 1, ATOM_FRACT, nullptr, nullptr, 250, nullptr},
    {"2.125", 1, ATOM_FRACT, nullptr, nullptr, 2125, nullptr},
    {"18446744073709551615", 1, ATOM_INT, nullptr, nullptr, UINT64_MAX, nullptr},
    {"1.2345", 1, ATOM_ERROR, "1.2345", nullptr, 0, "CFGP-532-E"},
    {"12abc", 1, ATOM_ERROR, "12abc", nullptr, 0, "CFGP-532-E"},
    {"18446744073709551616", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-532-E"},
    {"20000000T", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-532-E"},
    {"[10.1.2.3/33]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-596-E"},
    {"[10.1.2]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-593-E"},
    {"[1.2.3.4.5]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-593-E"},
    {"[1.2.3.256]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-591-E"},
    {"[1.2.3.4/]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-595-E"},
    {"[2001:db8::/129]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-596-E"},
    {"[2001:db8::zz]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-535-E"},
    {"[10.1.2.3\n]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-534-E"},
    // The mask's slash ends the bytes as the bracket does.
    {"[1.2.3/24]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-593-E"},
    {"[1.2.3./8]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-592-E"},
    {"[1.2.3.4./8]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-593-E"},
    {"[1.2.3.4a/8]", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-594-E"},
    {"[1.2.3.4/8]", 1, ATOM_NET, "[1.2.3.4/8]", nullptr, 0, ""},
    {"a-b_c", 1, ATOM_WORD, "a-b_c", nullptr, 0, ""},
    {"_x1", 1, ATOM_WORD, "_x1", nullptr, 0, ""},
    {"a.b", 1, ATOM_STRING, "a.b", nullptr, 0, ""},
    {"a/b", 1, ATOM_STRING, "a/b", nullptr, 0, ""},
    {"$x.y", 1, ATOM_DOLLAR, "$x.y", nullptr, 0, ""},
    {"^system", 1, ATOM_CARET, "^system", nullptr, 0, ""},
    {"@all", 1, ATOM_STRING, "@all", nullptr, 0, ""},
    {"$;", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-544-E"},
    {"\"a\\x41b\"", 1, ATOM_STRING, "\"a\\x41b\"", "aAb", 0, ""},
    {"\"a\\qb\"", 1, ATOM_STRING, nullptr, "aqb", 0, ""},
    {"\"t\\tn\\n\\\\q\\\"\"", 1, ATOM_STRING, nullptr, "t\tn\n\\q\"", 0, ""},
    {"\"a\\x4zb\"", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-545-E"},
    {"\"ab\ncd\"", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-548-E"},
    {"\"ab", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-548-E"},
    {"/a\\/b/i", 1, ATOM_REGEXP, "/a\\/b/i", "a/b", 0, ""},
    {"/a\\.b/", 1, ATOM_REGEXP, nullptr, "a\\.b", 0, ""},
    {"/ab\n", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-548-E"},
    {"''", 1, ATOM_EMPTY, "''", nullptr, 0, ""},
    {"''", 2, ATOM_EMPTY, nullptr, nullptr, 0, ""},
    {"''", 0, ATOM_ERROR, nullptr, nullptr, 0, ""},
    {"'x", 1, ATOM_ERROR, "'x", nullptr, 0, "CFGP-531-E"},
    {"&x", 1, ATOM_ERROR, nullptr, nullptr, 0, "CFGP-531-E"},
    {"%", 1, ATOM_ERROR, "%", nullptr, 0, "CFGP-531-E"},
    {"# note", 1, ATOM_COMMENT, "# note", nullptr, 0, ""},
    {"# note\nword", 0, ATOM_WORD, "word", nullptr, 0, ""},
    {"", 1, ATOM_EOF, "", nullptr, 0, ""},
    {"", 2, ATOM_C3H_END, "", nullptr, 0, ""},
    {"\"abc", 2, ATOM_C3H_END, "\"abc", nullptr, 0, ""},
    {"12", 2, ATOM_C3H_END, nullptr, nullptr, 0, ""},
};

class LexerTable : public ::testing::TestWithParam<atom_row> {};

// One row is one test, with the lexer and the log started afresh, so a row that fails leaves
// nothing behind for the next.
TEST_P(LexerTable, GivesAtomValueAndMessage) {
  const atom_row& row = GetParam();
  fixture::start_bare();
  log_capture::clear();
  ASSERT_EQ(initstrparser(row.text, row.mode, nullptr), 0);
  void* value = nullptr;
  int atom = getatom(&value);
  EXPECT_EQ(atom, row.atom) << row.text << "\n" << log_capture::all();
  if (row.token) {
    EXPECT_STREQ(cfg_parser.token, row.token);
  }
  if (row.atom == ATOM_INT || row.atom == ATOM_FRACT) {
    // For numbers the value pointer leads to a 64-bit integer; for strings it is the text itself
    // and for expressions an object with the pattern. That is why the comparisons below depend on
    // the atom the row expects.
    EXPECT_EQ(*static_cast<uint64_t*>(value), row.number);
  }
  if (row.value && row.atom == ATOM_STRING) {
    EXPECT_STREQ(static_cast<char*>(value), row.value);
  }
  if (row.value && row.atom == ATOM_REGEXP) {
    EXPECT_STREQ(static_cast<regexp_obj*>(value)->pattern, row.value);
  }
  if (row.message && *row.message) {
    EXPECT_TRUE(log_capture::has(row.message)) << log_capture::all();
  }
  // An empty message text asks for a silent log, which is stricter than null: null leaves the
  // messages unchecked.
  if (row.message && !*row.message) {
    EXPECT_EQ(log_capture::all(), "");
  }
}

// GoogleTest finds this by the argument's type, so it has to stand in the namespace of atom_row.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const atom_row& r, std::ostream* os) { *os << '"' << r.text << "\" mode " << r.mode; }

INSTANTIATE_TEST_SUITE_P(Atoms, LexerTable, ::testing::ValuesIn(atom_rows));

// The limit lies between 63 and 64 characters: a longer run is still accepted, but as a string and
// no longer as a word.
TEST(Lexer, WordLengthDecidesBetweenWordAndString) {
  fixture::start_bare();
  std::string w63(63, 'a'), w64(64, 'a');
  initstrparser(w63.c_str(), 1, nullptr);
  EXPECT_EQ(getatom(nullptr), ATOM_WORD);
  initstrparser(w64.c_str(), 1, nullptr);
  EXPECT_EQ(getatom(nullptr), ATOM_STRING);
}

TEST(Lexer, AddressesAndNetworks) {
  fixture::start_bare();
  void* v;
  initstrparser("[10.1.2.3] [10.1.2.3/24] [10.0.0.0/255.0.0.0] [10.0.0.0/0xff000000] [::1] [2001:db8::/32]",
                1, nullptr);
  ASSERT_EQ(getatom(&v), ATOM_ADDR);
  // The pointer is taken once and used for the atoms that follow, as the lexer keeps its current
  // address in one place and overwrites it. What a test needs from an address must be read before
  // the next getatom.
  auto* a = static_cast<ip_addr*>(v);
  EXPECT_EQ(a->type, IP_V4);
  EXPECT_EQ(ntohl(a->v4.addr), 0x0a010203u);
  ASSERT_EQ(getatom(&v), ATOM_NET);
  // Address and mask are stored in network byte order, hence ntohl. /24 sets the upper 24 bits:
  // 0xffffff00.
  EXPECT_EQ(ntohl(a->v4.mask), 0xffffff00u);
  EXPECT_EQ(ntohl(a->v4.addr), 0x0a010203u);  // host bits kept
  ASSERT_EQ(getatom(&v), ATOM_NET);
  EXPECT_EQ(ntohl(a->v4.mask), 0xff000000u);
  ASSERT_EQ(getatom(&v), ATOM_NET);
  EXPECT_EQ(ntohl(a->v4.mask), 0xff000000u);
  ASSERT_EQ(getatom(&v), ATOM_ADDR);
  EXPECT_EQ(a->type, IP_V6);
  // The last of the 16 address bytes is the 1 of ::1.
  EXPECT_EQ(a->addr6[15], 1);
  ASSERT_EQ(getatom(&v), ATOM_NET);
  EXPECT_EQ(a->prefix, 32);
}

// The value check reads an address's text again: a text read before gives its own value
// again, one read between them does not leak into it, and a wrong one says why each time.
TEST(Lexer, AnAddressReadAgainGivesItsOwnValue) {
  fixture::start_bare();
  // A level below the trace level, so that the addresses are read the way they are when characters
  // are not traced.
  setlogcallback(log_capture::take, 4);
  struct row {
    const char* text;
    int result;
    uint32_t addr, mask;  // IPv4 only
  };
  const row rows[] = {
      {"[10.1.2.3]", ATOM_ADDR, 0x0a010203u, 0xffffffffu}, {"[10.1.2.3]", ATOM_ADDR, 0x0a010203u, 0xffffffffu},
      {"[10.1.2.3/24]", ATOM_NET, 0x0a010203u, 0xffffff00u}, {"[10.1.2.3]", ATOM_ADDR, 0x0a010203u, 0xffffffffu},
      {"[10.1.2]", -2, 0, 0},                                  {"[10.1.2]", -2, 0, 0},
      {"[10.1.2.3/24]", ATOM_NET, 0x0a010203u, 0xffffff00u}, {"[::1]", ATOM_ADDR, 0, 0},
      {"[10.1.2.3/24]", ATOM_NET, 0x0a010203u, 0xffffff00u},
  };
  for (const row& r : rows) {
    log_capture::clear();
    ip_addr a;
    // The pattern makes sure that the fields compared below were filled by this call and do not
    // hold values from the row before.
    memset(&a, 0x5a, sizeof a);
    ASSERT_EQ(scannetaddr(r.text, &a), r.result) << r.text;
    if (r.result < 0) {
      EXPECT_TRUE(log_capture::has("CFGP-593-E")) << r.text;
    } else if (strchr(r.text, ':')) {
      // A colon in the text marks the IPv6 row, which has no IPv4 address and mask to compare.
      EXPECT_EQ(a.type, IP_V6);
      EXPECT_EQ(a.addr6[15], 1);
    } else {
      EXPECT_EQ(a.type, IP_V4) << r.text;
      EXPECT_EQ(ntohl(a.v4.addr), r.addr) << r.text;
      EXPECT_EQ(ntohl(a.v4.mask), r.mask) << r.text;
    }
  }
  setlogcallback(log_capture::take, 9);
}

// The count in the message is what was really read: the scan goes on past the fourth byte, so
// [1.2.3.4.5] reports 5 and not 4.
TEST(Lexer, ByteCountInMessages) {
  fixture::start_bare();
  log_capture::clear();
  initstrparser("[10.1.2] [1.2.3.4.5]", 1, nullptr);
  getatom(nullptr);
  getatom(nullptr);
  std::string all = log_capture::all();
  EXPECT_NE(all.find("3 bytes found"), std::string::npos) << all;
  EXPECT_NE(all.find("5 bytes found"), std::string::npos) << all;
}

// The text holds both "==" and "=", "<=" and "<", "!=" and "!", so it fails if a two-character
// operator were split into its parts.
TEST(Lexer, OperatorsAndSequences) {
  fixture::start_bare();
  initstrparser("== != <= >= && || = ! < > * . ; { } : ( ) , - + ?", 1, nullptr);
  const int expected[] = {ATOM_EQ, ATOM_NE, ATOM_LE, ATOM_GE, ATOM_AND, ATOM_OR, ATOM_ASSIGN, ATOM_NOT,
                          ATOM_LT, ATOM_GT, ATOM_STAR, ATOM_DOT, ATOM_SEMICOLON, ATOM_LBRACE, ATOM_RBRACE,
                          ATOM_COLON, ATOM_LPAREN, ATOM_RPAREN, ATOM_COMMA, ATOM_MINUS, ATOM_PLUS,
                          ATOM_QUESTION, ATOM_EOF};
  for (int e : expected) EXPECT_EQ(getatom(nullptr), e) << cfg_parser.token;
  // A word stops at the characters that may follow it.
  initstrparser("set x=1;", 1, nullptr);
  // In "x=1;" there is no blank to help: the word x ends at the equals sign and the number 1 at
  // the semicolon, and neither character is lost.
  const int words[] = {ATOM_WORD, ATOM_WORD, ATOM_ASSIGN, ATOM_INT, ATOM_SEMICOLON, ATOM_EOF};
  for (int e : words) EXPECT_EQ(getatom(nullptr), e);
}

TEST(Lexer, CompletionEndsInsideAWord) {
  fixture::start_bare();
  // The blank after set completes that word. The text ends right after "na", which may still grow,
  // so the lexer reports the end and leaves the unfinished part in the token for the completion.
  // Asking again gives the end again.
  initstrparser("set na", 2, nullptr);
  EXPECT_EQ(getatom(nullptr), ATOM_WORD);
  EXPECT_EQ(getatom(nullptr), ATOM_C3H_END);
  EXPECT_STREQ(cfg_parser.token, "na");
  EXPECT_EQ(getatom(nullptr), ATOM_C3H_END);
}

TEST(Lexer, CommentsAreAtomsOnlyInCmlModes) {
  fixture::start_bare();
  // Two comments in a row stay two atoms in mode 1, while mode 0 goes from a straight to b.
  initstrparser("a # one\n# two\nb", 1, nullptr);
  const int cml_atoms[] = {ATOM_WORD, ATOM_COMMENT, ATOM_COMMENT, ATOM_WORD, ATOM_EOF};
  for (int e : cml_atoms) EXPECT_EQ(getatom(nullptr), e);
  initstrparser("a # one\n# two\nb", 0, nullptr);
  const int flat_atoms[] = {ATOM_WORD, ATOM_WORD, ATOM_EOF};
  for (int e : flat_atoms) EXPECT_EQ(getatom(nullptr), e);
}

TEST(Lexer, PositionsCountLinesAndBytes) {
  fixture::start_bare();
  initstrparser("ab\n\tcd  e\n\n\"x\"", 1, nullptr);
  const int lines[] = {1, 2, 2, 4};
  const int cols[] = {1, 2, 6, 1};
  for (int i = 0; i < 4; ++i) {
    getatom(nullptr);
    EXPECT_EQ(cfg_parser.tokpos.line, lines[i]) << i;
    EXPECT_EQ(cfg_parser.tokpos.column, cols[i]) << i;
  }
  char text[64];
  // For text that comes from a string the printed position is the location alone, without a line
  // or column.
  cfg_parser.tokpos.location = "configuration string";
  print_parser_pos(text, sizeof text, &cfg_parser.tokpos);
  EXPECT_STREQ(text, "configuration string:");
}

TEST(Lexer, StringContinuation) {
  fixture::start_bare();
  void* v;
  initstrparser("\"ab\" + \"cd\" +\n \"e\";", 1, nullptr);
  ASSERT_EQ(getatom(&v), ATOM_STRING);
  // getstringcont looks for + and a further string after the one just read and joins them across
  // the line break. It leaves the semicolon for the next getatom, and the position stays at the
  // first piece, column 1.
  ASSERT_EQ(getstringcont(&v), ATOM_STRING);
  EXPECT_STREQ(static_cast<char*>(v), "abcde");
  EXPECT_EQ(cfg_parser.tokpos.column, 1);
  EXPECT_EQ(getatom(nullptr), ATOM_SEMICOLON);
  log_capture::clear();
  initstrparser("\"ab\" + x", 1, nullptr);
  getatom(&v);
  // After a + nothing but a string can follow, so the word x is an error and not a quiet end of
  // the string.
  EXPECT_EQ(getstringcont(&v), ATOM_ERROR);
  EXPECT_TRUE(log_capture::has("CFGP-546-E"));
}

TEST(Lexer, FilesFirstCharacterAndEmptiness) {
  fixture::start_bare();
  std::string empty = fixture::write_file("empty.cml", "");
  // An empty file is a valid input in mode 1 and ends at once, but mode 0 refuses it on opening.
  // The first character is checked then too: a file that begins with a brace is refused before any
  // atom is read.
  EXPECT_EQ(initfileparser(empty.c_str(), nullptr, 1, nullptr), 0);
  EXPECT_EQ(getatom(nullptr), ATOM_EOF);
  closeallcfgfiles();
  log_capture::clear();
  EXPECT_EQ(initfileparser(empty.c_str(), nullptr, 0, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CFGP-500-C"));
  std::string brace = fixture::write_file("brace.cml", "{ x }");
  EXPECT_EQ(initfileparser(brace.c_str(), nullptr, 1, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CFGP-501-C"));
  EXPECT_EQ(initfileparser("/nonexistent/dir/file.cml", nullptr, 1, nullptr), -1);
}

// Every atom to the end with its token and position, in one line each.
std::string atoms_to_end() {
  std::string all;
  // Errors do not end the loop, so the atoms after a fault are compared as well. The limit of
  // 100000 stops a lexer that never reaches the end.
  for (int a = 0, n = 0; a != ATOM_EOF && n < 100000; ++n) {
    a = getatom(nullptr);
    all += std::to_string(a) + " " + std::to_string(cfg_parser.tokpos.line) + ":" +
           std::to_string(cfg_parser.tokpos.column) + " " + cfg_parser.token + "\n";
  }
  return all;
}

// A file is read in pieces: atoms across the border of two pieces come out as from a string,
// whether characters are taken in runs or, traced, one at a time.
TEST(Lexer, FileReadsAsTheSameTextInAString) {
  fixture::start_bare();
  const std::string atoms =
      "word-one \"a string\\\"x\\x41\" # a comment\n[10.1.2.3/24] 12Ki 1.5 $x.y {\n\t; } /re\\/x/i ";
  // The text begins shift bytes before offset 65536, so the border of the pieces moves through the
  // atoms in steps of 3. With shift 3 there are 65533 blanks, "wor" ends the first piece and
  // "d-one" begins the next.
  for (size_t shift = 0; shift < atoms.size(); shift += 3) {
    std::string text = std::string(65536 - shift, ' ') + atoms + atoms + "\nlast";
    std::string path = fixture::write_file("pieces.cml", text);
    // Below trace level, so that runs are taken.
    setlogcallback(log_capture::take, 8);
    initstrparser(text.c_str(), 1, nullptr);
    // The string is read first and gives the expected lines, positions included; the same text
    // from the file must match them in both ways of reading.
    std::string expected = atoms_to_end();
    ASSERT_EQ(initfileparser(path.c_str(), nullptr, 1, nullptr), 0);
    EXPECT_EQ(atoms_to_end(), expected) << "shift " << shift;
    closeallcfgfiles();
    setlogcallback(log_capture::take, 9);
    // The shift grows by 3, so one in four is also read with the trace on. The trace lines are
    // dropped afterwards, as the log would otherwise keep growing.
    if (shift % 12 == 0) {
      ASSERT_EQ(initfileparser(path.c_str(), nullptr, 1, nullptr), 0);
      EXPECT_EQ(atoms_to_end(), expected) << "traced, shift " << shift;
      closeallcfgfiles();
      log_capture::clear();
    }
  }
  // A zero byte is a character of the file, not its end: refused, and what follows it read.
  std::string zero = std::string(65535, '\n') + std::string("a\0b x", 5);
  std::string path = fixture::write_file("zero.cml", zero);
  ASSERT_EQ(initfileparser(path.c_str(), nullptr, 1, nullptr), 0);
  log_capture::clear();
  std::vector<std::string> tokens;
  for (int a = getatom(nullptr); a != ATOM_EOF; a = getatom(nullptr)) tokens.emplace_back(cfg_parser.token);
  // The zero byte is an atom of its own with an empty token, and b and x after it are still read.
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b", "x"}));
  EXPECT_TRUE(log_capture::has("CFGP-531-E")) << log_capture::all();
  EXPECT_EQ(cfg_parser.tokpos.line, 65536);
  closeallcfgfiles();
}

// The bytes of a literal without its terminator, zero bytes inside kept.
template <size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the terminator as well: for "a\0b" it is 4, and 3 bytes are kept. A plain std::string
  // made from the literal would stop after a.
  return std::string(text, N - 1);
}

// A zero byte inside a string, an expression, a comment or a word is refused with the
// error of a bad character; the token never holds it, so nothing is cut at it later.
TEST(Lexer, ZeroByteInsideAnAtomIsRefused) {
  struct row {
    std::string text;
    std::vector<int> atoms;
    std::vector<std::string> tokens;
  };
  // Inside a string, an expression or a comment the zero byte makes the whole atom an error, and
  // its token shows the text without it. In a word it splits instead: ab, an error, then cd. An
  // empty token in a row means that it is not compared.
  const row rows[] = {
      {bytes("\"a\0b\" x"), {ATOM_ERROR, ATOM_WORD}, {"\"ab\"", "x"}},
      {bytes("\"a\\\0b\" x"), {ATOM_ERROR, ATOM_WORD}, {"", "x"}},
      {bytes("/a\0b/ x"), {ATOM_ERROR, ATOM_WORD}, {"/ab/", "x"}},
      {bytes("# a\0b\nx"), {ATOM_ERROR, ATOM_WORD}, {"# ab", "x"}},
      {bytes("ab\0cd x"), {ATOM_WORD, ATOM_ERROR, ATOM_WORD, ATOM_WORD}, {"ab", "", "cd", "x"}},
  };
  fixture::start_bare();
  for (const row& r : rows) {
    // A file may not begin with a quote or a slash.
    std::string path = fixture::write_file("zero-inside.cml", "\n" + r.text);
    ASSERT_EQ(initfileparser(path.c_str(), nullptr, 1, nullptr), 0);
    log_capture::clear();
    std::vector<int> atoms;
    std::vector<std::string> tokens;
    // The limit of ten atoms ends the loop if the lexer should not get past the zero byte; the
    // comparison below then fails instead of the test hanging.
    for (int a = getatom(nullptr); a != ATOM_EOF && atoms.size() < 10; a = getatom(nullptr)) {
      atoms.push_back(a);
      tokens.emplace_back(cfg_parser.token);
    }
    closeallcfgfiles();
    EXPECT_EQ(atoms, r.atoms) << r.tokens[0];
    for (size_t i = 0; i < r.tokens.size() && i < tokens.size(); ++i) {
      if (!r.tokens[i].empty()) {
        EXPECT_EQ(tokens[i], r.tokens[i]);
      }
    }
    // Exactly one message: the fault is reported, and reading the rest of the atom does not report
    // it again.
    EXPECT_EQ(log_capture::count("CFGP-531-E"), 1) << log_capture::all();
  }
}

// Everything the lexer leaves of each atom to the end of its input, then the messages but
// those of the traces of characters and pool allocations (level F).
std::string lex_all() {
  // Collects more than the atom: the reading position, the characters prev and cur and the value
  // are included, so two ways of reading must also leave the lexer in the same state and not
  // merely give the same tokens. It clears the log at its end, ready for the next reading.
  std::string all;
  for (int n = 0; n < 20000; ++n) {
    void* v = nullptr;
    int a = getatom(&v);
    const cfg_parser_state& p = cfg_parser;
    all += std::to_string(a) + " " + std::to_string(p.tokpos.line) + ":" + std::to_string(p.tokpos.column) + " [" +
           std::string(p.token, (size_t)p.toklen) + "] " + std::to_string(p.line) + ":" + std::to_string(p.column) +
           " " + std::to_string(p.prev) + " " + std::to_string(p.cur);
    // The value pointer tells what the atom carries: when it is the lexer's string buffer, the
    // string is added to the line.
    if (v == p.strval) all += " =" + std::string(p.strval, (size_t)p.strvallen);
    if (a == ATOM_INT || a == ATOM_FRACT) all += " =" + std::to_string(p.intval) + "/" + std::to_string(p.base);
    if (a == ATOM_ADDR || a == ATOM_NET) {
      char shown[80];
      zevsnprintf(shown, sizeof shown, "%[n]i", &p.addr);
      all += std::string(" =") + shown;
    }
    all += "\n";
    // Mode 2 ends with its own atom, so both ends must stop the loop.
    if (a == ATOM_EOF || a == ATOM_C3H_END) break;
  }
  // Addresses of allocations differ from run to run.
  static const std::regex address("0x[0-9a-f]+");
  for (const std::string& l : log_capture::lines())
    if (l.size() < 10 || l[9] != 'F') all += std::regex_replace(l, address, "ADDR") + "\n";
  log_capture::clear();
  return all;
}

// Random texts of the pieces that make atoms and their faults: what runs and quick atoms
// give (characters untraced) is what the lexer gives one traced character at a time, in
// every mode, from a string and from a file whose piece ends anywhere in the text.
TEST(Lexer, UntracedReadsAsTraced) {
  fixture::start_bare();
  const char* pieces[] = {"ab",     "x_1",  "cml-loc-info", "a.b", "-",     "$",   "^",  "@",   "\"",  "\\",
                          "\\x4",   "\\n",  "[",         "]",   "10.1.2.3", "/24", "::1", "#",   "\n",  " ",
                          "\t",     "\r",   ";",         "{",   "}",     "=",   "!",   "'",   "&",   "|",
                          "12",     "0x1f", "1.5",       "Ki",  "/",     ".",   ",",   ":",   "+",   "%",
                          "\xc3\xa9", "*",  "(",         ")",   "?",     "<",   ">",   "\"a b\"", "[::1]",
                          "[10.0.0.1/8]", "\n    ", "\"x\";"};
  const std::string long_word(70, 'w');
  // The seed is fixed, so the same texts come in each run and a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    int n = 1 + (int)(random() % 30);
    for (int i = 0; i < n; ++i) {
      // The range is one larger than the table, and the extra number picks the word of 70
      // characters, which is over the limit of 63 for a word.
      unsigned pick = random() % (sizeof pieces / sizeof pieces[0] + 1);
      text += pick < sizeof pieces / sizeof pieces[0] ? pieces[pick] : long_word;
    }
    // The rounds go through the modes 0, 1 and 2 in turn, so each mode gets 500 texts.
    int mode = round % 3;
    setlogcallback(log_capture::take, 9);
    log_capture::clear();
    initstrparser(text.c_str(), mode, nullptr);
    // The reading at level 9, one traced character at a time, is the reference for the three lower
    // levels.
    std::string traced = lex_all();
    for (int level : {8, 7, 4}) {
      setlogcallback(log_capture::take, level);
      initstrparser(text.c_str(), mode, nullptr);
      std::string untraced = lex_all();
      // The lower level gives a part of the traced messages, in their order.
      std::string kept;
      // Takes from the reference what the lower level should still show: the lines of atoms stay,
      // and a message stays if its letter's level is not above the one tested.
      std::istringstream lines(traced);
      for (std::string l; std::getline(lines, l);) {
        // A message begins with a code like CFGP-531-E: dashes at 4 and 8 and the letter of its
        // level at 9. The size is tested first, so that shorter lines are not read past their end.
        bool message = l.size() >= 10 && l[4] == '-' && l[8] == '-';
        if (!message || log_letters.level[(unsigned char)l[9]] <= level) kept += l + "\n";
      }
      ASSERT_EQ(untraced, kept) << "mode " << mode << " level " << level << " text [" << text << "]";
    }
    // Every round that leaves 1 when divided by 30 is also one of mode 1, so 50 of the 1500 texts
    // are read from a file too.
    if (mode == 1 && round % 30 == 1) {
      // Half of the text lies before offset 65536 and half after it: with 20 bytes there are 65526
      // blanks and the border falls after the tenth byte. The blanks also keep a quote or a brace
      // from being the first character of the file, which would be refused.
      std::string padded = std::string(65536 - text.size() / 2, ' ') + text;
      std::string path = fixture::write_file("untraced.cml", padded);
      std::string from_file[2];
      for (int untraced : {0, 1}) {
        setlogcallback(log_capture::take, untraced ? 8 : 9);
        ASSERT_EQ(initfileparser(path.c_str(), nullptr, mode, nullptr), 0);
        // Drops what opening the file has logged, so that only the messages of the reading are
        // compared.
        log_capture::clear();
        from_file[untraced] = lex_all();
        closeallcfgfiles();
      }
      std::string kept;
      std::istringstream lines(from_file[0]);
      for (std::string l; std::getline(lines, l);) {
        bool message = l.size() >= 10 && l[4] == '-' && l[8] == '-';
        // The traced reading of the file is reduced to level 8 in the same way as above, since
        // that is the level of the second reading.
        if (!message || log_letters.level[(unsigned char)l[9]] <= 8) kept += l + "\n";
      }
      EXPECT_EQ(from_file[1], kept) << "text [" << text << "]";
    }
  }
  setlogcallback(log_capture::take, 9);
}

TEST(Lexer, IncludesPushPopAndSkipRepeats) {
  fixture::start_bare();
  fixture::write_file("inc.cml", "inner");
  std::string top = fixture::write_file("top.cml", "a \"inc.cml\"; b \"inc.cml\"; c \"inc.cml\" ;");
  ASSERT_EQ(initfileparser(top.c_str(), nullptr, 1, nullptr), 0);
  void* v;
  EXPECT_EQ(getatom(&v), ATOM_WORD);
  ASSERT_EQ(getatom(&v), ATOM_STRING);
  // The include is opened by the caller and not by getatom. The call also takes the semicolon
  // after the name, so once the inner file ends the next atom is b. The end of the inner file
  // gives no atom of its own; depth falls back to 0 on the way.
  ASSERT_EQ(includecfgfile(static_cast<char*>(v), 0, 0), 0);
  EXPECT_EQ(cfg_parser.depth, 1);
  EXPECT_EQ(getatom(&v), ATOM_WORD);
  EXPECT_STREQ(cfg_parser.token, "inner");
  EXPECT_EQ(getatom(&v), ATOM_WORD);  // back in the including file
  EXPECT_STREQ(cfg_parser.token, "b");
  EXPECT_EQ(cfg_parser.depth, 0);
  ASSERT_EQ(getatom(&v), ATOM_STRING);
  log_capture::clear();
  // A file included before is not read a second time: the call succeeds, logs the fact at level D
  // and the reading goes on at c.
  EXPECT_EQ(includecfgfile(static_cast<char*>(v), 0, 0), 0);
  EXPECT_TRUE(log_capture::has("CFGP-522-D"));
  EXPECT_EQ(getatom(&v), ATOM_WORD);
  EXPECT_STREQ(cfg_parser.token, "c");
  ASSERT_EQ(getatom(&v), ATOM_STRING);
  log_capture::clear();
  EXPECT_EQ(includecfgfile(static_cast<char*>(v), 0, 1), -1);
  EXPECT_TRUE(log_capture::has("CFGP-525-E"));
  closeallcfgfiles();
}

TEST(Lexer, IncludeChainIsReportedOnce) {
  fixture::start_bare();
  fixture::write_file("leaf.cml", "x");
  std::string top = fixture::write_file("chain.cml", "\n\"leaf.cml\";");
  ASSERT_EQ(initfileparser(top.c_str(), nullptr, 1, nullptr), 0);
  void* v;
  getatom(&v);
  ASSERT_EQ(includecfgfile(static_cast<char*>(v), 0, 0), 0);
  log_capture::clear();
  // The chain is reported at the first call and the second stays silent, so several errors in one
  // included file do not repeat it.
  print_include_chain();
  print_include_chain();
  EXPECT_EQ(log_capture::count("CFGP-510-W"), 1);
  EXPECT_NE(log_capture::all().find("included from line 2"), std::string::npos) << log_capture::all();
  closeallcfgfiles();
}

TEST(Lexer, RcsRevisionZeroReadsTheNewest) {
  fixture::start_bare();
  std::string dir = fixture::temp_dir() + "/rcs";
  // Builds a file with two revisions: "first" is checked in as 1.1 and "second" as 1.2. The co -l
  // between them takes the lock that the second ci needs, and the -t- and -m options supply the
  // texts that ci would otherwise ask for. The test needs the RCS commands ci and co on the
  // machine.
  std::string cmd = "mkdir -p '" + dir + "' && cd '" + dir +
                    "' && printf 'first\\n' > conf.cml && ci -q -u -t-test -minit conf.cml && co -q -l conf.cml"
                    " && printf 'second\\n' > conf.cml && ci -q -u -mnext conf.cml";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::string path = dir + "/conf.cml";
  ASSERT_EQ(initfileparser(path.c_str(), "0", 1, nullptr), 0) << fixture::log_capture::all();
  ASSERT_NE(cfg_parser.input->revision, nullptr);
  // The request was "0", but the input keeps the number that was really read, here the newest,
  // 1.2.
  EXPECT_STREQ(cfg_parser.input->revision, "1.2");
  EXPECT_EQ(getatom(nullptr), ATOM_WORD);
  EXPECT_STREQ(cfg_parser.token, "second");
  closeallcfgfiles();
  ASSERT_EQ(initfileparser(path.c_str(), "1.1", 1, nullptr), 0);
  getatom(nullptr);
  EXPECT_STREQ(cfg_parser.token, "first");
  closeallcfgfiles();
  log_capture::clear();
  // The form of 1.7 is fine, but there is no such revision, so this failure comes from the
  // checkout and not from the check of the text.
  EXPECT_EQ(initfileparser(path.c_str(), "1.7", 1, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CFGP-100-C"));
  // A revision is digits and dots only; anything else never reaches co.
  EXPECT_EQ(initfileparser(path.c_str(), "1.1 -x", 1, nullptr), -1);
  EXPECT_EQ(initfileparser(path.c_str(), "-kb", 1, nullptr), -1);
}

TEST(Lexer, ZevAtoiSuffixes) {
  fixture::start_bare();
  // The return code tells the kind: 5 for a whole number, 13 for a fraction and -2 for an error.
  // 5m is five minutes, 300, while 10M is ten million. A fraction is in thousandths, so 2147482.5
  // gives 2147482500, and the next whole part, 2147483, is already refused. A number that breaks
  // off, as in "1." or "0x", is an error and not a shorter number.
  const struct {
    const char* text;
    int rc;
    uint64_t value;
  } rows[] = {{"10", 5, 10},   {"10M", 5, 10000000},     {"1Gi", 5, 1073741824}, {"5m", 5, 300},
              {"7s", 5, 7},    {"2147482.5", 13, 2147482500}, {"2147483.5", -2, 0},  {"1.", -2, 0},
              {"", -2, 0},     {"1x", -2, 0},           {"0x", -2, 0}};
  for (const auto& r : rows) {
    uint64_t v = 0;
    EXPECT_EQ(zev_atoi(r.text, &v), r.rc) << r.text;
    // The value counts only when the return code is positive; after an error nothing is said about
    // it.
    if (r.rc > 0) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

}  // namespace
