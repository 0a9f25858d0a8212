// The printer and the saver of CML text.
#include "cml/printer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cml/expand.h"
#include "cml/parser.h"
#include "cml/reader.h"
#include "runtime/filemode.h"
#include "runtime/log.h"
#include "runtime/logcapture.h"
#include "runtime/porting.h"
#include "runtime/timeutil.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"


// A block of text that the printer keeps.
struct kept_text {
  size_t room;
  alignas(16) char data[];
};

namespace {

// A staged output collects the text in one buffer and writes it to its stream whenever that
// fills: for a writer that owns the stream, as nothing else may write to it meanwhile.
constexpr int OUTPUT_STAGED = OUTPUT_TEXT + 1;
// A gathered output collects a text in one buffer as well, and moves it on into one block of
// memory whenever that fills: the printing writes to a buffer that stays in the processor's
// cache, where a chain of buffers as long as the text would be written and read again cold.
constexpr int OUTPUT_GATHERED = OUTPUT_TEXT + 2;

cml_output_buffer* new_buffer() {
  init_cml_show();
  auto* b = static_cast<cml_output_buffer*>(recycle_alloc(&cml_buffer_items, 0));
  b->next = b->prev = nullptr;
  b->used = 0;
  return b;
}

void write_stream(cml_output* out, const char* text, size_t n) {
  if (n && fwrite(text, 1, n, out->stream) != n) out->failed = 1;
}

// A large text goes into memory that the printer keeps between prints, as it keeps its
// buffers: the pool hands it back when it is cleared. Fresh memory for each print of a
// large tree costs a page fault per page, which on a busy machine outweighs the printing.
constexpr size_t KEPT_FROM = size_t(1) << 18;
kept_text* spare_text;  // the largest handed back; one at most

void give_back_text(void* arg) {
  auto* t = static_cast<kept_text*>(arg);
  if (spare_text && spare_text->room >= t->room) {
    free(t);
    return;
  }
  free(spare_text);
  spare_text = t;
}

// Appends to the gathered block, which grows as needed; false without memory for it.
bool gather(cml_output* out, const char* text, size_t n) {
  kept_text* t = out->gathered;
  size_t need = out->gathered_used + n + 1;  // and the null
  if (!t || t->room < need) {
    size_t room = t ? 2 * t->room : size_t(1) << 16;
    if (room < need) room = need;
    auto* grown = static_cast<kept_text*>(realloc(t, sizeof(kept_text) + room));
    if (!grown) {
      out->failed = 1;
      return false;
    }
    grown->room = room;
    out->gathered = t = grown;
  }
  memcpy(t->data + out->gathered_used, text, n);
  out->gathered_used += n;
  return true;
}

// What a staged or gathered output's buffer holds goes on to the stream or the block.
bool pass_on(cml_output* out, const char* text, size_t n) {
  if (out->mode == OUTPUT_GATHERED) return gather(out, text, n);
  write_stream(out, text, n);
  return true;
}


// A run of lines written through a cursor over the text's last buffer: each piece is
// checked against the buffer's end alone, and the buffer's fill is set when the run ends
// or something else is to write to the output. Kept in registers, the cursor spares each
// piece the fill's round trip through memory.
class line_cursor {
 public:
  explicit line_cursor(cml_output* out) : out_(out) { take(); }
  ~line_cursor() { give(); }
  line_cursor(const line_cursor&) = delete;
  line_cursor& operator=(const line_cursor&) = delete;

  char* space(size_t n) const { return static_cast<size_t>(end_ - at_) >= n ? at_ : nullptr; }
  void commit(size_t n) { at_ += n; }
  // Anything else writes to the output itself.
  template <class F>
  void through(F&& write) {
    give();
    write(out_);
    take();
  }

 private:
  void take() {
    cml_output_buffer* b = out_->tail;
    at_ = b ? b->data + b->used : nullptr;
    end_ = b ? b->data + OUTPUT_BUFFER_SIZE : nullptr;
  }
  void give() {
    if (at_) out_->tail->used = static_cast<size_t>(at_ - out_->tail->data);
  }

  cml_output* out_;
  char* at_;
  char* end_;
};

// The same for the output itself.
inline char* space(cml_output* out, size_t n) {
  cml_output_buffer* last = out->tail;  // only a text has one
  return last && last->used + n <= OUTPUT_BUFFER_SIZE ? last->data + last->used : nullptr;
}
inline void commit(cml_output* out, size_t n) { out->tail->used += n; }
template <class F>
void through(cml_output* out, F&& write) {
  write(out);
}
inline char* space(line_cursor& c, size_t n) { return c.space(n); }
inline void commit(line_cursor& c, size_t n) { c.commit(n); }
template <class F>
void through(line_cursor& c, F&& write) {
  c.through(write);
}

template <class Sink>
[[gnu::always_inline]] inline void put_text(Sink&& to, const char* text, size_t n) {
  if (char* at = space(to, n)) {
    copy_piece(at, text, n);
    commit(to, n);
    return;
  }
  through(to, [=](cml_output* out) { output_text_rest(out, text, n); });
}

// Inlined, a literal's length is known.
template <class Sink>
[[gnu::always_inline]] inline void put(Sink&& to, const char* text) {
  put_text(to, text, strlen(text));
}

// A space and the word, at once where they fit.
template <class Sink>
[[gnu::always_inline]] inline void put_word(Sink&& to, const char* word, size_t length) {
  if (char* at = space(to, length + 1)) {
    *at = ' ';
    copy_piece(at + 1, word, length);
    commit(to, length + 1);
    return;
  }
  through(to, [=](cml_output* out) {
    output_text(out, " ", 1);
    output_text(out, word, length);
  });
}
template <class Sink>
[[gnu::always_inline]] inline void put_word(Sink&& to, const char* word) {
  put_word(to, word, strlen(word));
}

// Copies a piece of n bytes as one of the fixed size where that fits in the last buffer
// of a text (the bytes past n are of no account there): in place of a copy of n bytes,
// whose length is a branch apiece. False where it does not fit.
template <size_t fixed, class Sink>
[[gnu::always_inline]] inline bool put_fixed(Sink&& to, const char* from, size_t n) {
  char* at = n <= fixed ? space(to, fixed) : nullptr;
  if (!at) return false;
  memcpy(at, from, fixed);
  commit(to, n);
  return true;
}

// What the printer reads of a schema record, taken once per print: a tree refers to a few
// hundred records over and over, and each reached through its node's reference costs more
// than printing its keyword. An entry holds for the print that made it only, as the
// schema may be installed anew between prints. Each thread has its own: a copy of the
// tree may be saved on another thread while the GUI prints head lines.
constexpr size_t KEYWORD_COPY = 32;
struct record_digest {
  uint64_t print;
  uint32_t ref;  // the record's reference in a node
  unsigned flags;
  int vtype;
  uint32_t length;  // of the keyword
  const char* keyword;
  char text[KEYWORD_COPY + 8];  // a blank and the keyword, where it is shorter than KEYWORD_COPY
};
thread_local record_digest digests[256];
thread_local uint64_t print_count = 1;

[[gnu::noinline]] const record_digest& new_digest(const cml_node* node, record_digest& d) {
  const cdf_node* r = node->cdf;
  uint32_t ref = node->cdf.ref;
  d.print = print_count;
  d.ref = ref;
  d.flags = r ? r->flags : 0;
  d.vtype = r ? r->vtype : 0;
  d.keyword = r && r->keyword ? r->keyword : "";
  d.length = static_cast<uint32_t>(strlen(d.keyword));
  memset(d.text, 0, sizeof d.text);
  d.text[0] = ' ';
  if (d.length < KEYWORD_COPY) memcpy(d.text + 1, d.keyword, d.length);
  return d;
}

[[gnu::always_inline]] inline const record_digest& digest_of(const cml_node* node) {
  uint32_t ref = node->cdf.ref;
  record_digest& d = digests[(ref ^ ref >> 8) & 255];
  return d.ref == ref && d.print == print_count ? d : new_digest(node, d);
}

// The record's keyword, after a blank where asked.
template <class Sink>
[[gnu::always_inline]] inline void put_keyword(Sink&& to, const record_digest& d, bool blank) {
  if (d.length < KEYWORD_COPY && put_fixed<KEYWORD_COPY>(to, d.text + !blank, d.length + blank)) return;
  if (blank)
    put_word(to, d.keyword, d.length);
  else
    put_text(to, d.keyword, d.length);
}

// The indentation in one piece where it fits, not two blanks at a time.
template <class Sink>
[[gnu::always_inline]] inline void put_blanks(Sink&& to, size_t n) {
  static const char blanks[] = "                                                                ";
  if (put_fixed<32>(to, blanks, n)) return;
  while (n) {
    size_t take = n < sizeof blanks - 1 ? n : sizeof blanks - 1;
    put_text(to, blanks, take);
    n -= take;
  }
}

void indent_marked(cml_output* out, unsigned flags, const cml_node* node, int depth) {
  if (flags & PRINT_IN_VALUE) return;
  if ((flags & PRINT_MARK) && out->mode == OUTPUT_LINES && depth > 0) {
    put_blanks(out, 2 * static_cast<size_t>(depth - 1));
    if (node == cml.pos)
      put(out, "-->   ");
    else if (!cml.pos && node == cml.cur)
      put(out, "--> ");
    else
      put(out, "    ");
  } else {
    put_blanks(out, 2 * static_cast<size_t>(depth > 0 ? depth : 0));
  }
  if ((flags & PRINT_NUMBER) && out->lines) {
    char num[16];
    zevsnprintf(num, sizeof num, "[%2d] ", out->lines++);
    put(out, num);
  }
}

// Most lines are printed without marks or numbers.
template <class Sink>
[[gnu::always_inline]] inline void indent(Sink&& to, unsigned flags, const cml_node* node, int depth) {
  if (flags & (PRINT_IN_VALUE | PRINT_MARK | PRINT_NUMBER))
    through(to, [=](cml_output* out) { indent_marked(out, flags, node, depth); });
  else
    put_blanks(to, 2 * static_cast<size_t>(depth > 0 ? depth : 0));
}

void block_end(cml_output* out, unsigned flags, const cml_node* node, int depth, const char* text = "}") {
  indent(out, flags, node, depth);
  put(out, text);
  put(out, "\n");
  // A text is kept without the blank line between blocks of a file or a terminal.
  if (out->mode != OUTPUT_TEXT && out->mode != OUTPUT_GATHERED) put(out, "\n");
}

template <class Sink>
[[gnu::always_inline]] inline void print_value(Sink&& to, unsigned flags, const cml_node* e);

[[gnu::always_inline]] inline void print_members(cml_output* out, unsigned flags, const cml_node* e, const char* sep) {
  for (const cml_node* s = e->son; s; s = s->next) {
    print_value(out, flags, s);
    if (s->next) put(out, sep);
  }
}

void print_compound(cml_output* out, unsigned flags, const cml_node* e) {
  if (e->flags & CML_EXCLUDING) put(out, " !");
  // Lists are most of these.
  if (e->content == ATOM_LBRACE) {
    put(out, " {");
    print_members(out, flags, e, ",");
    put(out, " }");
    return;
  }
  switch (e->content) {
    case ATOM_EMPTY: put(out, " ''"); break;
    case ATOM_STAR: put(out, " *"); break;
    case ATOM_COLON: print_members(out, flags, e, " :"); break;
    case ATOM_MINUS: print_members(out, flags, e, " -"); break;
    case ATOM_PLUS:
      // A concatenation of no parts is the empty string; printed as nothing it would not load.
      if (!e->son)
        put(out, " \"\"");
      else
        print_members(out, flags, e, " +");
      break;
    case ATOM_LT:
      put(out, " <");
      print_members(out, flags, e, "");
      break;
    default: put_word(out, e->string ? e->string : ""); break;
  }
}

// Most values are one word, not excluded.
template <class Sink>
[[gnu::always_inline]] inline void print_value(Sink&& to, unsigned flags, const cml_node* e) {
  if (e->content >= ATOM_WORD && e->content < ATOM_SEMICOLON && !(e->flags & CML_EXCLUDING))
    put_word(to, e->string ? e->string : "");
  else
    // Through the output itself: a cursor handed to a call would live in memory.
    through(to, [=](cml_output* out) { print_compound(out, flags, e); });
}

bool all_empty_from(const cml_node* e) {
  for (; e && e->cdf; e = e->next)
    if (e->content != ATOM_EMPTY) return false;
  return true;
}

// An element of an item (or application) with what the layout puts before it.
template <class Sink>
[[gnu::always_inline]] inline void print_element(Sink&& to, unsigned flags, const cml_node* e) {
  if (e->flags & CML_MASKED) return;
  const record_digest& r = digest_of(e);  // no flags where there is no record
  if (e->content == ATOM_EMPTY && (r.flags & CDF_HASDEF)) {
    const cdf_node* select = e->parent && e->parent->cdf ? e->parent->cdf->link : nullptr;
    if ((r.flags & CDF_KEYWORD) || r.vtype == TYPE_WORD || e->cdf == select || all_empty_from(e->next)) return;
  }
  if ((r.flags & CDF_KEYWORD) && r.vtype != TYPE_WORD) put_keyword(to, r, true);
  print_value(to, flags, e);
}

template <class Sink>
[[gnu::always_inline]] inline void put_hidden(Sink&& to, const cml_node* n) {
  if (n->flags & CML_HIDDEN) put(to, "hidden ");
}

int print_node(cml_output* out, unsigned flags, cml_node* node, int depth, int levels, const char* const* filter);
int print_chain(cml_output* out, unsigned flags, cml_node* first, int depth, int levels, const char* const* filter);

int print_body(cml_output* out, unsigned flags, cml_node* node, int depth, int levels) {
  return print_chain(out, flags, *body_head(node), depth, levels < 0 ? -1 : levels - 1, nullptr);
}

// A block's head: "hidden " where it is, its word, then its name and a section variable's
// context path each after a blank where it has them (and a loop's " in").
struct block_head {
  const char* word;  // or the keyword of the record
  const record_digest* record = nullptr;
  const char* name = nullptr;
  const char* path = nullptr;
  const char* after = nullptr;
};

// Head (with a loop's iteration list), "{", body and "}" of a block.
int print_block(cml_output* out, unsigned flags, cml_node* node, int depth, int levels, const block_head& head,
                const cml_node* list = nullptr) {
  indent(out, flags, node, depth);
  put_hidden(out, node);
  if (head.record)
    put_keyword(out, *head.record, false);
  else
    put(out, head.word);
  if (head.name) put_word(out, head.name);
  if (head.path) put_word(out, head.path);
  if (head.after) put(out, head.after);
  if (list) print_value(out, flags, list);
  if (flags & PRINT_ONE_LINE) {
    put(out, " {");
    return 0;
  }
  if (levels == 0) {
    put(out, " { ... }\n");
    return 0;
  }
  put(out, " {\n");
  int rc = print_body(out, flags, node, depth + 1, levels);
  block_end(out, flags, node, depth);
  return rc;
}

}  // namespace

int open_output(cml_output* out, const char* filename, FILE* stream) {
  memset(out, 0, sizeof *out);
  if (filename) {
    out->mode = OUTPUT_STREAM;
    zev_strlcpy(out->filename, filename, sizeof out->filename);
    out->stream = stream;
    return stream ? 0 : -1;
  }
  out->mode = stream ? OUTPUT_LINES : OUTPUT_TEXT;
  out->stream = stream;
  if (out->mode == OUTPUT_LINES) out->line = new_buffer();
  return 0;
}

void output_text_rest(cml_output* out, const char* text, size_t n) {
  switch (out->mode) {
    case OUTPUT_STREAM: write_stream(out, text, n); break;
    case OUTPUT_STAGED:
    case OUTPUT_GATHERED: {
      cml_output_buffer* b = out->tail;
      if (!pass_on(out, b->data, b->used)) break;
      b->used = 0;
      if (n > OUTPUT_BUFFER_SIZE) {
        pass_on(out, text, n);
        break;
      }
      memcpy(b->data, text, n);
      b->used = n;
      break;
    }
    case OUTPUT_LINES: {
      cml_output_buffer* b = out->line;
      if (b->used + n > OUTPUT_BUFFER_SIZE) {
        write_stream(out, b->data, b->used);
        b->used = 0;
      }
      if (n > OUTPUT_BUFFER_SIZE) {
        write_stream(out, text, n);
        break;
      }
      memcpy(b->data + b->used, text, n);
      b->used += n;
      if (n && text[n - 1] == '\n') {
        write_stream(out, b->data, b->used);
        b->used = 0;
      }
      break;
    }
    default:
      while (n) {
        cml_output_buffer* last = out->text ? out->tail : nullptr;
        if (!last || last->used == OUTPUT_BUFFER_SIZE) {
          cml_output_buffer* b = new_buffer();
          if (last)
            last->next = b;
          else
            out->text = b;
          b->prev = last;
          last = out->tail = b;
        }
        size_t room = OUTPUT_BUFFER_SIZE - last->used;
        size_t take = n < room ? n : room;
        memcpy(last->data + last->used, text, take);
        last->used += take;
        text += take;
        n -= take;
      }
      break;
  }
}

namespace {

size_t text_length(const cml_output* out) {
  size_t total = 0;
  for (const cml_output_buffer* b = out->text; b; b = b->next) total += b->used;
  return total;
}

void trace_joining(size_t total) {
  logmsg(0, "CMLS-988-T %s(): Joining %lu bytes", "buf_list_dup", (unsigned long)total);
}

// The collected text joined at s, which has room for it and its null.
char* join_text(const cml_output* out, char* s) {
  size_t at = 0;
  for (const cml_output_buffer* b = out->text; b; b = b->next) {
    memcpy(s + at, b->data, b->used);
    at += b->used;
  }
  s[at] = 0;
  logmsg(0, "CMLS-989-T %s(): Joined text %['.50+]s", "buf_list_dup", s);
  return s;
}

}  // namespace

char* buf_list_dup(cml_output* out, pool* p) {
  size_t total = text_length(out);
  trace_joining(total);
  char* s = static_cast<char*>(pool_malloc(p, total + 1));
  return s ? join_text(out, s) : nullptr;
}

void close_output(cml_output* out) {
  if (out->mode == OUTPUT_STAGED && out->tail) {
    write_stream(out, out->tail->data, out->tail->used);
    free(out->tail);
    out->text = out->tail = nullptr;
  }
  if (out->mode == OUTPUT_LINES && out->line) {
    write_stream(out, out->line->data, out->line->used);
    recycle_free(&cml_buffer_items, out->line);
    out->line = nullptr;
  }
  for (cml_output_buffer* b = out->text; b;) {
    cml_output_buffer* next = b->next;
    recycle_free(&cml_buffer_items, b);
    b = next;
  }
  out->text = out->tail = nullptr;
  if (out->gathered) give_back_text(out->gathered);
  out->gathered = nullptr;
}

int print_cfg_chain(cml_output* out, unsigned flags, cml_node* first, int depth, int levels,
                    const char* const* filter) {
  ++print_count;
  return print_chain(out, flags, first, depth, levels, filter);
}

int print_cfg_fun(cml_output* out, unsigned flags, cml_node* node, int depth, int levels, const char* const* filter) {
  ++print_count;
  return print_node(out, flags, node, depth, levels, filter);
}

namespace {

template <class Sink>
[[gnu::always_inline]] inline void print_item(Sink&& to, unsigned flags, const cml_node* node, int depth) {
  indent(to, flags, node, depth);
  put_hidden(to, node);
  put_keyword(to, digest_of(node), false);
  for (const cml_node* e = node->son; e; e = e->next) print_element(to, flags, e);
  put(to, ";\n");
}

int print_chain(cml_output* out, unsigned flags, cml_node* first, int depth, int levels, const char* const* filter) {
  int rc = 0;
  bool failed = false;
  const bool all = !filter && !(flags & PRINT_VISIBLE);
  line_cursor lines(out);
  for (cml_node* n = first; n; n = n->next) {
    // Most nodes are items: printed here, without the call.
    if (n->type == cml_item && all) {
      print_item(lines, flags, n, depth);
      continue;
    }
    int r = 0;
    through(lines, [&](cml_output* o) { r = print_node(o, flags, n, depth, levels, filter); });
    failed |= r < 0;
    if (r > rc) rc = r;
  }
  return failed ? -1 : rc;
}

int print_node(cml_output* out, unsigned flags, cml_node* node, int depth, int levels, const char* const* filter) {
  if ((flags & PRINT_VISIBLE) && (node->flags & CML_HIDDEN)) return 0;
  if (filter && (node->type == cml_sect || node->type == cml_item)) {
    bool listed = false;
    for (const char* const* f = filter; *f && !listed; ++f) listed = node->cdf && !strcmp(node->cdf->keyword, *f);
    if (!listed) return 0;
  }
  switch (node->type) {
    case cml_sect:
      if (node == &cml_tree) {
        put(out, "## Beginning of file\n");
        return print_chain(out, flags, node->son, depth, levels < 0 ? -1 : levels - 1, filter);
      }
      return print_block(out, flags, node, depth, levels, {nullptr, &digest_of(node), node->string});
    case cml_item: print_item(out, flags, node, depth); return 0;
    case cml_elem:
      if (flags & PRINT_IN_VALUE)
        print_value(out, flags, node);
      else
        print_element(out, flags, node);
      return 0;
    case cml_fors: {
      cml_node* all = node->son && node->son->next ? node->son->next->next : nullptr;
      return print_block(out, flags, node, depth, levels, {"for", nullptr, node->string ? node->string : "", nullptr, " in"},
                         all ? all->son : nullptr);
    }
    case cml_swis:
      return print_block(out, flags, node, depth, levels, {"switch", nullptr, node->string ? node->string : ""});
    case cml_case:
      return print_block(out, flags, node, depth, levels, {"case", nullptr, node->string ? node->string : ""});
    case cml_vapp:
      if (node->content != ATOM_DOLLAR)
        ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "tree->content != ATOM_DOLLAR");
      indent(out, flags, node, depth);
      put_hidden(out, node);
      put(out, node->string ? node->string : "");
      for (cml_node* e = node->son; e; e = e->next) print_element(out, flags, e);
      put(out, ";\n");
      return 0;
    case cml_vars: {
      const char* path = node->son && node->son->type == cml_elem ? node->son->string.get() : nullptr;
      return print_block(out, flags, node, depth, levels,
                         {"set", nullptr, node->string ? node->string : "", path && *path ? path : nullptr});
    }
    case cml_vari:
      indent(out, flags, node, depth);
      if (node->flags & CML_PARAM) {
        put_hidden(out, node);
        put(out, "param ");
        put(out, node->string ? node->string : "");
        put(out, ";\n");
        return 0;
      }
      put_hidden(out, node);
      put(out, "set ");
      put(out, node->string ? node->string : "");
      put(out, " =");
      for (cml_node* e = node->son; e; e = e->next) print_value(out, flags, e);
      put(out, ";\n");
      return 0;
    case cml_incl:
      indent(out, flags, node, depth);
      put_hidden(out, node);
      put(out, "include ");
      put(out, node->string ? node->string : "");
      put(out, ";\n");
      return 0;
    case cml_comm:
      indent(out, flags, node, depth);
      put(out, node->string ? node->string : "#");
      if (node->content != ATOM_LBRACE) {
        put(out, "\n");
        return 0;
      }
      if (levels == 0 || (flags & PRINT_ONE_LINE)) {
        put(out, " ... }\n");
        return 0;
      }
      put(out, "\n");
      print_chain(out, flags, node->son, depth + 1, levels < 0 ? -1 : levels - 1, filter);
      indent(out, flags, node, depth);
      put(out, node->string && !strncmp(node->string, "##", 2) ? "##}\n" : "#}\n");
      return 0;
    case cml_none: return print_chain(out, flags, node->son, depth, levels, filter);
    default:
      ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "cml_node_type", (int)node->type);
  }
}

// The one buffer is the text's, so that close_output frees it. It is not one of the
// recycled buffers, which come from the current pool: a save touches no pool, so that it
// may run on a thread of its own.
void open_staged_output(cml_output* out, const char* filename, FILE* stream) {
  open_output(out, filename, stream);
  out->mode = OUTPUT_STAGED;
  auto* b = static_cast<cml_output_buffer*>(malloc(sizeof(cml_output_buffer)));
  if (!b) {
    // Straight to the stream, which has a buffer of its own.
    out->mode = OUTPUT_STREAM;
    return;
  }
  b->next = b->prev = nullptr;
  b->used = 0;
  out->text = out->tail = b;
}

// Writes the tree to an open stream; false when a write failed. *expanded is false when
// the expansion of an expanded save failed (its messages are out).
bool write_tree(FILE* f, const char* path, unsigned flags, bool* expanded) {
  cml_output out;
  open_staged_output(&out, path, f);
  if (!(flags & SAVE_KEEP_HEADER)) {
    zev_strlcpy(cml.cfgpath, cml_saved_cfgpath(), sizeof cml.cfgpath);
    zevprintt(cml.origin_time, sizeof cml.origin_time, ZEVTIME_LOCAL, "%Y/%m/%d %H:%M:%S", now());
    zev_strlcpy(cml.origin_host, get_hostname(), sizeof cml.origin_host);
  }
  char header[6 * RCS_PART_SIZE + 4 * HEADER_TEXT_SIZE];
  const char* id = flags & SAVE_KEEP_HEADER ? cml.rcs_id_text : get_rcs_id(1);
  const char* version = flags & SAVE_KEEP_HEADER ? cml.version : schema_version();
  zevsnprintf(header, sizeof header, "cml-id  \"%s\";\nversion \"%s\";\ncfgpath \"%s\";\norigin  \"%s\" \"%s\";\n\n", id,
              version, cml.cfgpath, cml.origin_time, cml.origin_host);
  put(&out, header);
  for (cml_node* n = cml_tree.son; n; n = n->next) {
    if (n->cdf && (n->cdf->flags & CDF_HEADER) && n->type == cml_item) continue;
    if (flags & PRINT_EXPAND) {
      if (print_expanded(&out, n, 0, 0) < 0) *expanded = false;
    } else {
      print_cfg_fun(&out, 0, n, 0, n->type == cml_incl ? 0 : -1, nullptr);
    }
  }
  close_output(&out);
  return !out.failed;
}

}  // namespace

namespace {

thread_local cml_read_back_error read_back_failure;
thread_local bool read_back_failed;

// The text in tmp must load again before it becomes path; it is read as path, whose name
// keeps within the reader's limit where the staged one may not.
bool reads_back(const char* tmp, const char* path) {
  if (read_back_cml(tmp, &read_back_failure, path) == 0) return true;
  read_back_failed = true;
  // The text was read under its temporary name; the user knows the file by its own.
  std::string& said_of = read_back_failure.message;
  for (size_t at = said_of.find(tmp); at != std::string::npos; at = said_of.find(tmp, at + strlen(path)))
    said_of.replace(at, strlen(tmp), path);
  // The reader's own words, as its load would have said them.
  log_capture said;
  said.records.push_back({0, 'E', read_back_failure.message});
  log_replay(said);
  logmsg(0, "CMLS-115-E File %[']s not saved: its text does not load again", path);
  return false;
}

}  // namespace

const cml_read_back_error* save_read_back_error() { return read_back_failed ? &read_back_failure : nullptr; }

namespace {

thread_local int save_failure;

// What a save writes before the text becomes the target: its name, and the open lock a
// live save holds on it until it is renamed or removed.
const char staged_suffix[] = ".saving-XXXXXX";

// The staged file's name in the target's directory, its random part left out: a name as
// long as a directory takes loses its head there, so that the suffix still fits.
std::string staged_stem(const char* path) {
  const char* slash = strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  const size_t room = NAME_MAX - (sizeof staged_suffix - 1);
  if (base.size() > room) base.erase(0, base.size() - room);
  return base + ".saving-";
}

// A staged file whose save is gone (killed half way) is removed at the next save of the
// same target; one whose save still runs holds its lock and is left alone.
void remove_stale_staged(const char* path) {
  const char* slash = strrchr(path, '/');
  const std::string dir = slash ? std::string(path, slash == path ? 1 : size_t(slash - path)) : ".";
  const std::string stem = staged_stem(path);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, stem.c_str(), stem.size()) || strlen(e->d_name) != stem.size() + 6) continue;
    const std::string name = dir + "/" + e->d_name;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      logmsg(0, "CMLS-916-D %s(): Removing the stale file %[']s", "save_cml", name.c_str());
      unlink(name.c_str());
    }
    close(fd);
  }
  closedir(d);
}

// The failure's errno is kept for the caller, as the log says it.
int failed(const char* call, const char* code_text, const char* path) {
  save_failure = errno;
  log_errno("VELK-100-E", call, __FILE_NAME__, __LINE__);
  logmsg(0, code_text, path);
  return -1;
}

// The new file stands for the one it replaces: its owner and group too, where the process
// may give them (the group alone where only that is allowed).
bool keep_owner(int fd, uid_t owner, gid_t group) {
  if (owner == geteuid() && group == getegid()) return true;
  return fchown(fd, owner, group) == 0 || fchown(fd, uid_t(-1), group) == 0;
}

}  // namespace

int save_failed_errno() { return save_failure; }

int save_cml(const char* path, unsigned flags) {
  read_back_failed = false;
  save_failure = 0;
  if (cml_reading_back()) {
    logmsg(0, "CMLS-117-E File %[']s not saved: another save is reading its text back", path);
    return -1;
  }
  // Written beside the target and renamed over it, so a failed save leaves the old file.
  struct stat st;
  bool exists = stat(path, &st) == 0;
  // An existing file keeps its mode exactly; a new one gets what the umask leaves of 0666,
  // as any program's would (the owner's alone where the mask cannot be told: the file
  // holds secrets).
  const int mask = user_umask();
  mode_t mode = (flags & SAVE_OWNER_ONLY) ? 0600
                : exists                  ? (st.st_mode & 07777)
                : mask < 0                ? 0600
                                          : 0666 & ~mode_t(mask);
  remove_stale_staged(path);
  const char* slash = strrchr(path, '/');
  std::string tmp = std::string(path, slash ? size_t(slash - path) + 1 : 0) + staged_stem(path) + "XXXXXX";
  // The staged file stays the owner's until it is whole and read back.
  int fd = mkstemp(tmp.data());
  int lock = fd >= 0 && flock(fd, LOCK_EX) == 0 ? dup(fd) : -1;
  FILE* f = lock >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    failed("fopen", "CMLS-110-E File %[']s open failed", path);
    if (fd >= 0) {
      close(fd);
      unlink(tmp.c_str());
    }
    if (lock >= 0) close(lock);
    return -1;
  }
  auto drop = [&] {
    unlink(tmp.c_str());
    close(lock);
    return -1;
  };
  // Written in large pieces, as a copy of the file would be.
  setvbuf(f, nullptr, _IOFBF, size_t(1) << 17);
  bool expanded = true;
  bool written = write_tree(f, path, flags, &expanded);
  bool flushed = fflush(f) == 0 && ((flags & SAVE_SCRATCH) || fsync(fd) == 0);
  int write_errno = errno;
  bool closed = fclose(f) == 0;
  if (!expanded) {
    // A text that left out what it could not expand is not the configuration.
    logmsg(0, "CMLS-114-E File %[']s not saved", path);
    return drop();
  }
  if (!written || !flushed || !closed) {
    if (!written || !flushed) errno = write_errno;
    failed(written && flushed ? "fclose" : "fwrite", "CMLS-114-E File %[']s not saved", path);
    return drop();
  }
  if ((flags & SAVE_READ_BACK) && !reads_back(tmp.c_str(), path)) return drop();
  // Before the mode, which a change of owner may clear bits of.
  if (exists) keep_owner(lock, st.st_uid, st.st_gid);
  if (fchmod(lock, mode) != 0) {
    failed("chmod", "CMLS-114-E File %[']s not saved", path);
    return drop();
  }
  if (rename(tmp.c_str(), path) != 0) {
    failed("rename", "CMLS-114-E File %[']s not saved", path);
    return drop();
  }
  close(lock);
  logmsg(0, "CMLS-715-N Configuration saved to file %[']s", path);
  if ((flags & ~(SAVE_READ_BACK | SAVE_OWNER_ONLY)) == 0) cml.modified = 0;
  return 0;
}

void show_cml(FILE* stream, unsigned flags, const char* path, const char* member) {
  logmsg(0, "CMLS-916-T %s(): Showing path %[']s/%[']s in tree %[]F with flags %[08b]4", "show_cml", path, member,
         print_cml_node_ref, cml.cur, flags);
  cml_output out;
  open_output(&out, nullptr, stream);
  int levels = (flags & PRINT_DEPTH) ? -1 : 0;
  if (!path) {
    print_cfg_chain(&out, flags, *body_head(cml.cur), cml.cur->depth, levels, nullptr);
    close_output(&out);
    return;
  }
  const char* p = path[0] == '.' ? path + 1 : path;
  cml_node* node = nullptr;
  if (!*p) {
    node = cml.cur;
    if (!(flags & PRINT_DEPTH)) levels = 1;
  } else if (get_cml_path(&node, nullptr, cml.cur, nullptr, path, PATH_EXTENDED | PATH_NO_LIMIT, 0) != 0) {
    node = nullptr;
  }
  if (node && member) {
    if (strchr(member, '.') || !node->cdf || !find_cdf(node->cdf, member)) {
      logmsg(0, "CMLS-719-E CDF path %[']s incorrect", member);
    } else {
      for (cml_node* s = node->son; s; s = s->next)
        if (cml_has_keyword(s, member))
          print_cfg_fun(&out, flags, s, s->depth - 1, levels, nullptr);
    }
  } else if (node && (flags & PRINT_EXPAND)) {
    // Expanding: what the appliance reads, variables resolved and hidden nodes left out.
    if (!node->parent) {
      for (cml_node* n = node->son; n; n = n->next)
        if (!(n->cdf && (n->cdf->flags & CDF_HEADER) && n->type == cml_item)) print_expanded(&out, n, 0, 0);
    } else {
      print_expanded(&out, node, node->depth > 0 ? node->depth - 1 : 0, 0);
    }
  } else if (node) {
    print_cfg_fun(&out, flags, node, node->depth > 0 ? node->depth - 1 : 0, levels, nullptr);
  }
  close_output(&out);
}

namespace {

char* print_text_at(pool* p, cml_node* node, unsigned flags, int levels, int depth) {
  cml_output out;
  open_output(&out, nullptr, nullptr);
  out.mode = OUTPUT_GATHERED;
  out.text = out.tail = new_buffer();
  out.gathered = spare_text;
  spare_text = nullptr;
  print_cfg_fun(&out, flags, node, depth, levels, nullptr);
  cml_output_buffer* last = out.tail;
  size_t total = out.gathered_used + last->used;
  trace_joining(total);
  char* s = nullptr;
  // A large text is the block itself, handed back when the pool is cleared; not for a pool
  // under limits, whose bytes must all be counted.
  bool large = out.gathered_used && p && !p->limits && total + 1 >= KEPT_FROM;
  if (!out.failed && large && gather(&out, last->data, last->used)) {
    last->used = 0;
    if (set_cleanup(p, give_back_text, out.gathered)) {
      s = out.gathered->data;
      s[total] = 0;
      out.gathered = nullptr;
    }
  }
  if (!s && !out.failed && (s = static_cast<char*>(pool_malloc(p, total + 1)))) {
    if (out.gathered_used) memcpy(s, out.gathered->data, out.gathered_used);
    memcpy(s + out.gathered_used, last->data, last->used);
    s[total] = 0;
  }
  if (s) logmsg(0, "CMLS-989-T %s(): Joined text %['.50+]s", "buf_list_dup", s);
  close_output(&out);
  return s;
}

}  // namespace

char* cml_print_text(pool* p, cml_node* node, unsigned flags, int levels) {
  return print_text_at(p, node, flags, levels, 0);
}

char* cml_visible_text(pool* p, cml_node* node) {
  // Counted here: a node just added has no depth of its own yet.
  int depth = 0;
  for (const cml_node* up = node->parent; up && up->parent; up = up->parent) ++depth;
  return print_text_at(p, node, PRINT_VISIBLE, -1, depth);
}

char* cml_node_text(pool* p, cml_node* node) { return cml_print_text(p, node, PRINT_EXPAND | PRINT_ONE_LINE, 1); }

char* cml_subtree_text(pool* p, cml_node* node) { return cml_print_text(p, node, PRINT_ONE_LINE, -1); }

void print_cml_tree(cml_node* node, int tolog) {
  if (!node) return;
  char line[400];
  char depth[8];
  if (node == cml.cur)
    zev_strlcpy(depth, " {}", sizeof depth);
  else if (node == cml.pos)
    zev_strlcpy(depth, " ->", sizeof depth);
  else
    zevsnprintf(depth, sizeof depth, "%3d", node->depth);
  zevsnprintf(line, sizeof line, "%p %s %[09b]4 %s %-15s %3d %s", (void*)node, depth, node->flags,
              cml_node_type2str(node->type), cml_node_keyword(node), node->content,
              cml_shown_string(node));
  if (tolog)
    logmsg(0, "CMLS-900-D %s", line);
  else
    printf("%s\n", line);
  for (cml_node* s = node->son; s; s = s->next) print_cml_tree(s, tolog);
}

void show_position() {
  if (cml.pos) {
    cml_output out;
    open_output(&out, nullptr, stdout);
    print_cfg_fun(&out, PRINT_MARK, cml.pos, cml.pos->depth, 0, nullptr);
    close_output(&out);
    return;
  }
  for (int i = 0; i < cml.cur->depth; ++i) printf("  ");
  const char* what = cml.cur->type == cml_fors ? "for" : cml.cur->type == cml_vars ? "set" : nullptr;
  const char* kw = cml.cur == &cml_tree ? "file" : cml_node_keyword(cml.cur);
  printf("--> ## Beginning of %s %s\n", what ? what : kw, cml.cur->string ? cml.cur->string : "");
}
