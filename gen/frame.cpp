// The output frame: paths below the system directory, files with their headers, the
// directories, and the small routines the generators share.
#include "gen/frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cml/tree.h"
#include "gen/files.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/proc.h"
#include "runtime/zevprintf.h"

namespace gen {

namespace {
// Held in a function so that the vector exists by the first push_back, whichever translation unit
// constructs its static fields first.
std::vector<field_use> &registry()
{
    static std::vector<field_use> r;
    return r;
}
} // namespace

// Constructing a field is what records it, so a field that is static inside a function is missing
// from fields() until that function has first run.
field::field(const char *owner, const char *path) : cfg_field(path) { registry().push_back({owner, path}); }
const std::vector<field_use> &fields() { return registry(); }

// Turns the number stored in s into its keyword. The result is null for a null s, for a field that
// does not resolve to a value with a linked definition, and for a number no keyword has, so
// callers must check it.
const char *enum_name(const void *s, const cfg_field &f)
{
    if (!s)
        return nullptr;
    const cfg_handle &h = f.on(s);
    if (!h.target || h.place != CFG_VALUE || !h.target->link)
        return nullptr;
    uint64_t v = cfg_uint(h, s);
    // The sons of the linked node are the choices, each with its number in defval[0]; the first
    // match wins.
    for (const cdf_node *e = h.target->link->son; e; e = e->next)
        if (e->keyword && e->defval[0] == v)
            return e->keyword;
    return nullptr;
}

int list_size(const cfg_list *l)
{
    int n = 0;
    each(l, [&](const cfg_list_member &) { ++n; });
    return n;
}

// Without an open file this does nothing, so a generator may go on writing after a failed open;
// close_system_file then returns -1. Write errors are not reported here but picked up at the
// close. Text that may hold a % belongs in puts_, as form is a printf format.
void put(out_file *o, const char *form, ...)
{
    if (!o->f)
        return;
    va_list ap;
    va_start(ap, form);
    vfprintf(o->f, form, ap);
    va_end(ap);
}

void puts_(out_file *o, const char *text)
{
    if (o->f && text)
        fputs(text, o->f);
}

} // namespace gen

using namespace gen;

namespace {

std::string output_root_text;
// Most generated files are far smaller.
constexpr size_t OUT_BUFFER_SIZE = 65536;

// Indexed by the style of open_system_file. Each non-empty form takes four strings in this order:
// file, system name, change mark, source id. They pass through vfprintf, hence the doubled %
// before YAML.
const char *const header_styles[] = {
    "",
    "#\n# File %s (system '%s')\n# Made by Velkor Generation Base (zmr)\n# Source: %s%s\n#\n\n",
    "#!/bin/sh\n#\n# File %s (system '%s')\n# Made by Velkor Generation Base (zmr)\n# Source: %s%s\n#\n\n",
    ";\n; File %s (system '%s')\n; Made by Velkor Generation Base (zmr)\n; Source: %s%s\n;\n\n",
    "%%YAML 1.1\n---\n#\n# File %s (system '%s')\n# Made by Velkor Generation Base (zmr)\n# Source: %s%s\n#\n\n",
};

} // namespace

const char *gen_output_root() { return output_root_text.c_str(); }
// Null empties the root, after which gen_below_root refuses every path. A pointer got earlier from
// gen_output_root must not be used after this call.
void gen_set_output_root(const char *root) { output_root_text = root ? root : ""; }

// Compares text only and does not look at the file system. With the root "/out", "/out/a" passes,
// while "/out" itself and "/outer/a" fail on the character after the prefix.
bool gen_below_root(const gen_context *ctx, const char *path)
{
    (void)ctx;
    const std::string &root = output_root_text;
    if (!path || root.empty() || strncmp(path, root.c_str(), root.size()) != 0 || path[root.size()] != '/')
        return false;
    // No component may lead back out.
    for (const char *p = path + root.size(); *p;) {
        while (*p == '/')
            ++p;
        const char *e = strchr(p, '/');
        size_t n = e ? static_cast<size_t>(e - p) : strlen(p);
        // Only a whole component counts: "..a" is an ordinary name and passes.
        if ((n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.'))
            return false;
        p += n;
    }
    return true;
}

// The result lies in a static buffer that the next call overwrites, so a caller that needs it
// longer must copy it. Null means it did not fit, which has been logged.
const char *make_system_path(gen_context *ctx, int below_root, const char *form, const char *first,
                             const char *second)
{
    static char buf[PATH_SIZE];
    int at = ctx->path_len;
    if (at >= PATH_SIZE) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", form);
        return nullptr;
    }
    memcpy(buf, ctx->path, static_cast<size_t>(at));
    buf[at] = 0;
    if (below_root) {
        // The first character of root is skipped, so root must not be empty: path "/out/fw/" and
        // root "/opt/" give "/out/fw/opt/".
        size_t n = strlen(ctx->root + 1);
        if (at + static_cast<int>(n) >= PATH_SIZE) {
            logmsg(0, "CZMR-390-E Too long filename %[']s", form);
            return nullptr;
        }
        memcpy(buf + at, ctx->root + 1, n + 1);
        at += static_cast<int>(n);
    }
    int room = PATH_SIZE - at;
    // A length equal to room is already too long, as the closing null needs a place: a room of 10
    // takes 9 characters.
    if (zevsnprintf(buf + at, room, form, first, second) >= room) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", form);
        return nullptr;
    }
    return buf;
}

// On success o owns the stream and its buffer until close_system_file or drop_system_file. On each
// failure o->f is null and what was opened here has been closed.
int open_system_file(out_file *o, gen_context *ctx, int below_root, const char *form, const char *first,
                     const char *second, int mode, int owner, int style)
{
    o->f = nullptr;
    const char *path = make_system_path(ctx, below_root, form, first, second);
    if (!path)
        return -1;
    if (!gen_below_root(ctx, path)) {
        logmsg(0, "CZMR-391-E Path %[']s lies outside the output root", path);
        return -1;
    }
    // Copied out of make_system_path's static buffer before anything else can reuse it.
    std::string full = path;
    zev_strlcpy(o->rel, full.c_str() + ctx->path_len, sizeof o->rel);
    int fd = gen_create_file(full.c_str(), mode);
    // Done on the descriptor, before any content is written. An owner of -1 leaves the file as it
    // was made; the group is left alone in either case.
    if (fd >= 0 && owner != -1 && fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(-1)) != 0) {
        log_errno("VELK-100-E", "chown", "zmr", __LINE__);
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        logmsg(0, "LIBU-140-C %s(): Cannot rewrite file %[']s", "rewrite_file", full.c_str());
        return -1;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        log_errno("VELK-100-E", "fdopen", "zmr", __LINE__);
        ::close(fd);
        return -1;
    }
    // A failed malloc is no error: the stream then keeps its default buffering.
    o->buffer = static_cast<char *>(malloc(OUT_BUFFER_SIZE));
    if (o->buffer)
        setvbuf(f, o->buffer, _IOFBF, OUT_BUFFER_SIZE);
    if (open_output(&o->out, full.c_str(), f) != 0) {
        // The stream may use the buffer until it is closed, so fclose must come before free; the
        // same order holds wherever o->buffer is freed.
        fclose(f);
        free(o->buffer);
        o->buffer = nullptr;
        return -1;
    }
    o->f = f;
    // Styles 1 to 4 write a header, anything else none. The name starts one character earlier than
    // o->rel, so a system path ending in a slash gives "/etc/x" here and "etc/x" there.
    if (style > 0 && style < static_cast<int>(sizeof header_styles / sizeof *header_styles))
        put(o, header_styles[style], full.c_str() + ctx->path_len - 1, ctx->name, cml.modified ? "[CHANGED] " : "",
            gen_rcs_id());
    return 0;
}

// The caller passes its own result as failed; a nonzero one is returned unless the close fails
// too, which makes it -1. A file that was not open also counts as a failure.
int close_system_file(out_file *o, gen_context *ctx, int failed)
{
    (void)ctx;
    int rc = failed;
    if (o->f) {
        // Read before fclose, which ends the stream: an earlier write error need not make fclose
        // itself fail.
        bool bad = ferror(o->f) != 0;
        if (fclose(o->f) != 0 || bad) {
            log_errno("VELK-100-E", "fclose", "zmr", __LINE__);
            rc = -1;
        }
        o->f = nullptr;
        free(o->buffer);
        o->buffer = nullptr;
    } else {
        rc = -1;
    }
    if (rc == 0)
        logmsg(0, "CZMR-790-N File %[']s saved", o->rel);
    else
        logmsg(0, "CZMR-799-C File %[']s not saved", o->rel);
    close_output(&o->out);
    return rc;
}

void drop_system_file(out_file *o)
{
    if (o->f)
        fclose(o->f);
    o->f = nullptr;
    free(o->buffer);
    o->buffer = nullptr;
}

// A directory that already exists is a success. Only the last directory gets the owner, not the
// parents made on the way.
int make_system_dir(gen_context *ctx, const char *path, int owner)
{
    if (!gen_below_root(ctx, path) || gen_make_dirs(path) != 0) {
        logmsg(0, "CZMR-191-C Unable to create directory %[']s", path);
        return -1;
    }
    if (owner == -1) {
        logmsg(0, "CZMR-991-T Directory %[']s created", path);
        return 0;
    }
    if (::chown(path, static_cast<uid_t>(owner), static_cast<gid_t>(-1)) != 0) {
        log_errno("VELK-100-E", "chown", "zmr", __LINE__);
        logmsg(0, "CZMR-193-C Cannot set owner %d for directory %[']s", owner, path);
        return -1;
    }
    return 0;
}

// Works on a static copy, valid until the next call. Trailing slashes are dropped first: "/a/b//"
// gives "b", while "/" and null give an empty string.
const char *shared_file_basename(const char *path)
{
    static char buf[PATH_SIZE];
    zev_strlcpy(buf, path ? path : "", sizeof buf);
    size_t n = strlen(buf);
    while (n > 1 && buf[n - 1] == '/')
        buf[--n] = 0;
    const char *slash = strrchr(buf, '/');
    return slash ? slash + 1 : buf;
}

// Only the last name of the configured path counts: with the root "/opt/", "/data/x/list" becomes
// "/opt/etc/shared/list", and so does any other path ending in "list". The result is a static
// buffer, or null when too long.
const char *shared_file_target(gen_context *ctx, const cfg_section *shared_file)
{
    static const field path("shared-file|shared-dir", "path.name");
    static char buf[PATH_SIZE];
    const char *p = str(shared_file, path);
    int n = zevsnprintf(buf, sizeof buf, "%s%s/%s", ctx->root, "etc/shared", shared_file_basename(p));
    if (n >= static_cast<int>(sizeof buf) - 1) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", p ? p : "");
        return nullptr;
    }
    return buf;
}

// 0 is no and 2 is yes whatever the condition; 1 hands the condition back.
int get_yes_no_always(int value, int condition)
{
    switch (value) {
    case 0:
        return 0;
    case 1:
        return condition;
    case 2:
        return 1;
    default:
        GEN_PANIC("get_yes_no_always", "yes-no-always", value);
    }
}

// The results are IP protocol numbers: 4 is IP in IP, 47 is GRE. Callers must pass only these two
// interface types.
int get_iface_proto(const cfg_section *iface)
{
    switch (chk::iface_type(iface)) {
    case IFACE_GIF:
        return 4;
    case IFACE_GRE:
        return 47;
    default:
        GEN_PANIC("get_iface_proto", "interface type", chk::iface_type(iface));
    }
}

// A shell variable name cannot hold a dash, so "my-if" is written as "my_if"; prefix and suffix go
// out unchanged.
void print_var_name(out_file *o, const char *prefix, const char *name, const char *suffix)
{
    puts_(o, prefix);
    std::string n = name ? name : "";
    for (char &c : n)
        if (c == '-')
            c = '_';
    puts_(o, n.c_str());
    puts_(o, suffix);
}

// Writes one assignment a line. For the name X and the value b that is X='b', or with append
// X="$X"' b', which adds the value after a space.
void print_shell_vars(out_file *o, const cfg_item *first, int append)
{
    static const field name("rc-conf.set-env", "name"), value("rc-conf.set-env", "value");
    for (const cfg_item *v = first; v; v = v->next) {
        const char *n = str(v, name);
        put(o, "%s=", n ? n : "");
        if (append)
            put(o, "\"$%s\"' ", n ? n : "");
        else
            puts_(o, "'");
        // Within single quotes only the quote itself is special to the shell. It closes the
        // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        for (const char *c = str(v, value); c && *c; ++c) {
            if (*c == '\'')
                puts_(o, "'\\''");
            else if (o->f)
                fputc(*c, o->f);
        }
        puts_(o, "'\n");
    }
}

int system_has_ipv6(gen_context *ctx)
{
    static const field iface("", "interface"), ipv6("interface", "ipv6"), alias("interface", "alias"),
        alias_ipv6("interface.alias", "ipv6");
    for (cfg_section *i = sections(ctx->sys, iface); i; i = i->next) {
        if (has(i, ipv6))
            return 1;
        for (cfg_section *a = sections(i, alias); a; a = a->next)
            if (has(a, alias_ipv6))
                return 1;
    }
    return 0;
}

int count_or_one(const cfg_list *l)
{
    int n = list_size(l);
    return n ? n : 1;
}

// Only ever raises *max, so the caller must set it first and can gather one maximum over several
// lists.
void find_max_children(unsigned *max, const cfg_section *first, const char *what)
{
    static const field children("ftp-proxy|h323-proxy|http-proxy|icap-server|imap4-proxy|pop3-proxy|smtp-proxy|"
                                "sqlnet-proxy|tcp-proxy",
                                "tcpserver.max-children.value");
    for (const cfg_section *s = first; s; s = s->next) {
        logmsg(0, "CZMR-988-T %s(): Verifying %s %s", "find_max_children", what, s->name);
        unsigned v = static_cast<unsigned>(num(s, children));
        if (v > *max)
            *max = v;
    }
}

namespace gen {

void panic_invalid(const char *func, int line, const char *what, int value)
{
    logmsg(0, "VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "zmr", line, func, what, value);
    abort();
}

} // namespace gen

namespace {
time_t (*clock_fn)() = nullptr;
std::string rcs_id_text;
// Kept apart from the text so that an empty id can be set; null returns to the id of get_rcs_id.
bool rcs_id_set = false;
} // namespace

void gen_set_clock(time_t (*clock)()) { clock_fn = clock; }
void gen_set_rcs_id(const char *id)
{
    rcs_id_set = id != nullptr;
    rcs_id_text = id ? id : "";
}
time_t gen_now() { return clock_fn ? clock_fn() : time(nullptr); }
// The pointer holds only until the next call or the next gen_set_rcs_id.
const char *gen_rcs_id()
{
    if (rcs_id_set)
        return rcs_id_text.c_str();
    static std::string id;
    char *text = get_rcs_id(0);
    id = text ? text : "(unknown)";
    return id.c_str();
}

namespace {
std::string sorvia_download = "https://updates.velkor.invalid/sorvia-db";
} // namespace

const char *gen_sorvia_download_default() { return sorvia_download.c_str(); }
// Null sets an empty address and does not bring the built-in one back.
void gen_set_sorvia_download_default(const char *url) { sorvia_download = url ? url : ""; }
