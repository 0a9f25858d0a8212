// Files: lines, opening, replacing, checks of names, and path merging.
#include "runtime/util.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "runtime/filemode.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

int fgetline(FILE *file, char *buffer, int size)
{
    ZEV_CHECK_NULL(file);
    ZEV_CHECK_NULL(buffer);
    int n = 0;
    int c;
    while ((c = getc(file)) != EOF && c != '\n') {
        if (n < size - 1)
            buffer[n] = static_cast<char>(c);
        ++n;
    }
    if (size > 0)
        buffer[n < size - 1 ? n : size - 1] = 0;
    if (c == EOF)
        return -1;
    logmsg(0, "LIBU-999-T %s(): Read %u byte(s): %['+.*]s", "fgetline", static_cast<unsigned>(n),
           size - 3 > 0 ? size - 3 : 0, buffer);
    return n;
}

FILE *zev_fopen(const char *path, const char *mode)
{
    ZEV_CHECK_NULL(path);
    ZEV_CHECK_NULL(mode);
    logmsg(0, "LIBU-945-D %s(): Opening file %[']s ...", "zev_fopen", path);
    FILE *f = fopen(path, mode);
    if (!f) {
        log_errno("VELK-100-E", "fopen", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-145-C %s(): Cannot open file %[']s", "zev_fopen", path);
    }
    return f;
}

FILE *rewrite_file(const char *path)
{
    ZEV_CHECK_NULL(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        log_errno("VELK-100-E", "open", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-140-C %s(): Cannot rewrite file %[']s", "rewrite_file", path);
        return nullptr;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        log_errno("VELK-100-E", "fdopen", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-140-C %s(): Cannot rewrite file %[']s", "rewrite_file", path);
        close(fd);
    }
    return f;
}

int zev_rename(const char *from, const char *to)
{
    ZEV_CHECK_NULL(from);
    ZEV_CHECK_NULL(to);
    if (rename(from, to) != 0) {
        log_errno("VELK-100-E", "rename", __FILE_NAME__, __LINE__);
        logmsg(0, "LIBU-146-E %s(): Cannot rename file %[']s to %[']s", "zev_rename", from, to);
        return -1;
    }
    logmsg(0, "LIBU-946-D %s(): File %[']s renamed to %[']s", "zev_rename", from, to);
    return 0;
}

int zev_stat(const char *path, int expected, struct stat *st)
{
    ZEV_CHECK_NULL(path);
    logmsg(0, "LIBU-942-T %s(): Getting stat of %[']s file for type %d", "zev_stat", path, expected);
    struct stat buf;
    int type;
    if (stat(path, &buf) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            type = FILE_MISSING;
        } else {
            log_errno("VELK-100-E", "stat", __FILE_NAME__, __LINE__);
            type = FILE_STAT_FAILED;
        }
    } else {
        type = S_ISREG(buf.st_mode) ? FILE_REGULAR : S_ISDIR(buf.st_mode) ? FILE_DIRECTORY : FILE_OTHER;
        if (st)
            *st = buf;
    }
    if (type != FILE_STAT_FAILED) {
        if (type != FILE_MISSING && expected > FILE_OTHER)
            ZEV_INVALID("filetype", expected);
        if (expected == FILE_MISSING && type != FILE_MISSING)
            logmsg(0, "LIBU-143-E %s(): File %[']s already exists", "zev_stat", path);
        else if ((expected == FILE_REGULAR || expected == FILE_DIRECTORY) && type == FILE_MISSING)
            logmsg(0, "LIBU-142-E %s(): File %[']s does not exist", "zev_stat", path);
        else if ((expected == FILE_REGULAR || expected == FILE_DIRECTORY) && type != expected)
            logmsg(0, "LIBU-144-E %s(): File %[']s has incorrect type", "zev_stat", path);
    }
    logmsg(0, "LIBU-943-T %s(): Got stat of %[']s file: type=%d", "zev_stat", path, type);
    return type;
}

int filename_fault(const char *name, int length, int extra)
{
    if (length < 0)
        length = static_cast<int>(strlen(name));
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!isalnum(c) && !strchr("_-+@,./: ", c))
            return c;
    }
    return length + extra >= 260 ? -1 : 0;
}

int check_filename(const char *name, int length, int extra)
{
    ZEV_CHECK_NULL(name);
    if (length < 0)
        length = static_cast<int>(strlen(name));
    const int fault = filename_fault(name, length, extra);
    if (fault > 0) {
        logmsg(0, "LIBU-530-E %s(): Illegal char %[']c in file name %['.*]s", "check_filename",
               static_cast<unsigned char>(fault), length, name);
        return -1;
    }
    if (fault < 0) {
        logmsg(0, "LIBU-330-E %s(): File name %['.*]s too long", "check_filename", length, name);
        return -1;
    }
    return 0;
}

// From the process's status: setting the mask to read it would change it for the other
// threads meanwhile.
int process_umask()
{
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    const char *at = strstr(buf, "\nUmask:\t");
    if (!at)
        return -1;
    char *end = nullptr;
    long mask = strtol(at + 8, &end, 8);
    return end != at + 8 && *end == '\n' && mask >= 0 && mask <= 0777 ? static_cast<int>(mask) : -1;
}

namespace {
int remembered_user_umask = -1;
}

void set_user_umask(int mask)
{
    remembered_user_umask = mask;
}

int user_umask()
{
    return remembered_user_umask >= 0 ? remembered_user_umask : process_umask();
}

void splitfn(const char *path, const char **base, const char **ext)
{
    ZEV_CHECK_NULL_NAMED(path, "filename");
    const char *slash = strrchr(path, '/');
    const char *b = slash ? slash + 1 : path;
    const char *dot = strrchr(b, '.');
    if (base)
        *base = b;
    if (ext)
        *ext = dot && dot != b ? dot : b + strlen(b);
}

// ---- path merging ----

namespace {

enum { MERGE_MAX = mergeNameMax };

struct path_buf {
    char text[4 * (MERGE_MAX + 2) + 8];
    size_t len = 0;
    void add(const char *s, size_t n)
    {
        memcpy(text + len, s, n);
        len += n;
        text[len] = 0;
    }
    void add(const char *s) { add(s, strlen(s)); }
};

size_t without_trailing_slash(const char *s)
{
    size_t n = strlen(s);
    while (n > 0 && s[n - 1] == '/')
        --n;
    return n;
}

const char *invalid_path(const char *part)
{
    logmsg(0, "LIBU-534-E mergename(): Path %[']s invalid", part);
    return nullptr;
}

// Resolves "." and ".." components behind the root in place; false when ".." would leave
// the root. A trailing "." or ".." counts like one followed by "/".
bool normalise(path_buf &b, size_t root)
{
    char out[sizeof b.text];
    size_t o = 0;
    size_t starts[sizeof b.text / 2]; // where each kept component begins in out
    size_t depth = 0;
    const char *s = b.text + root;
    while (*s == '/') {
        const char *comp = s + 1;
        const char *next = strchr(comp, '/');
        size_t n = next ? static_cast<size_t>(next - comp) : strlen(comp);
        if ((n == 1 && comp[0] == '.') || (n == 2 && comp[0] == '.' && comp[1] == '.')) {
            logmsg(0, "LIBU-933-F mergename(): Found dot at char # %ld in %[']s",
                   static_cast<long>(comp - b.text), b.text);
            if (n == 2) {
                if (depth == 0)
                    return false;
                o = starts[--depth];
            }
            if (!next) {
                out[o++] = '/';
                break;
            }
        } else {
            starts[depth++] = o;
            out[o++] = '/';
            memcpy(out + o, comp, n);
            o += n;
        }
        s = comp + n;
    }
    b.len = root;
    b.add(out, o);
    return true;
}

} // namespace

const char *mergename(const char *root, const char *dir, const char *reffile, const char *name)
{
    static char result[MERGE_MAX + 1];
    logmsg(0, "LIBU-932-T mergename(): Merging names %[']s, %[']s, %[']s, %[']s", root, dir,
           reffile, name);
    ZEV_CHECK_NULL(name);
    for (const char *part : {name, root, dir, reffile}) {
        if (part && strlen(part) > MERGE_MAX) {
            logmsg(0, "LIBU-533-E mergename(): Filename %[']s too long", part);
            return nullptr;
        }
    }
    path_buf b;
    b.text[0] = 0;
    if (root) {
        if (root[0] != '/')
            return invalid_path(root);
        b.add(root, without_trailing_slash(root));
    }
    size_t rootlen = b.len;
    if (name[0] == '/') {
        b.add(name);
    } else {
        if (!(reffile && reffile[0] == '/')) {
            if (dir) {
                if (dir[0] != '/')
                    return invalid_path(dir);
                b.add(dir, without_trailing_slash(dir));
            } else {
                char cwd[259];
                if (!getcwd(cwd, sizeof cwd)) {
                    log_errno("VELK-100-E", "getcwd", __FILE_NAME__, __LINE__);
                    return nullptr;
                }
                if (strcmp(cwd, "/") != 0)
                    b.add(cwd);
            }
            b.add("/");
        }
        if (reffile) {
            const char *slash = strrchr(reffile, '/');
            if (slash)
                b.add(reffile, slash - reffile + 1);
        }
        b.add(name);
    }
    if (!normalise(b, rootlen))
        return invalid_path(name);
    if (b.len > MERGE_MAX) {
        logmsg(0, "LIBU-533-E mergename(): Filename %[']s too long", name);
        return nullptr;
    }
    memcpy(result, b.text, b.len + 1);
    logmsg(0, "LIBU-934-T mergename(): Returning %[']s", result);
    return result;
}
