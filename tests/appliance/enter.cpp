// enter STATE COMMAND [ARG...]: runs COMMAND inside the simulated appliance, a private mount
// namespace in which the appliance's fixed paths are laid over the host's, with a host name
// of its own and the kernel's settings read-only. STATE is the appliance's state, made by
// make-root. Nothing is created on the host: every new directory lives in an overlay or
// tmpfs that exists only in the namespace. One process with no child:
// every session of the appliance starts here, and a script's hundred mkdir, mount and ln
// processes cost seconds per session on a busy machine.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "enter: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

bool isDir(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p
void makePath(const std::string &path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            fail("mkdir " + part);
        if (slash == std::string::npos)
            break;
    }
    if (!isDir(path))
        fail("mkdir " + path);
}

void mountOrFail(const char *source, const std::string &target, const char *type, unsigned long flags,
                 const std::string &options = std::string())
{
    if (::mount(source, target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) != 0)
        fail(std::string("mount ") + source + " " + target);
}

void bind(const std::string &source, const std::string &target, bool recursive = false)
{
    mountOrFail(source.c_str(), target, nullptr, MS_BIND | (recursive ? MS_REC : 0));
}

// ln -sfn
void linkForce(const std::string &target, const std::string &name)
{
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        fail("rm " + name);
    if (::symlink(target.c_str(), name.c_str()) != 0)
        fail("ln -s " + target + " " + name);
}

std::string scratch;

// Makes DIR writable in the namespace only.
void overlay(const std::string &dir)
{
    std::string name = dir;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string upper = scratch + "/upper" + name, work = scratch + "/work" + name;
    makePath(upper);
    makePath(work);
    mountOrFail("overlay", dir, "overlay", 0, "lowerdir=" + dir + ",upperdir=" + upper + ",workdir=" + work);
}

// The mount points strictly below DIR, outermost first, none below another of them.
std::vector<std::string> mountsBelow(const std::string &dir)
{
    std::vector<std::string> points;
    if (FILE *table = std::fopen("/proc/self/mountinfo", "r")) {
        char line[8192];
        while (std::fgets(line, sizeof line, table)) {
            // "id parent major:minor root point ...": the fifth field, with octal escapes.
            const char *field = line;
            for (int skip = 0; skip < 4 && field; ++skip) {
                field = std::strchr(field, ' ');
                if (field)
                    ++field;
            }
            if (!field)
                continue;
            std::string point;
            for (const char *c = field; *c && *c != ' ' && *c != '\n'; ++c) {
                if (*c == '\\' && c[1] && c[2] && c[3]) {
                    point += char(((c[1] - '0') << 6) | ((c[2] - '0') << 3) | (c[3] - '0'));
                    c += 3;
                } else {
                    point += *c;
                }
            }
            if (point.size() > dir.size() + 1 && point.compare(0, dir.size() + 1, dir + "/") == 0)
                points.push_back(point);
        }
        std::fclose(table);
    }
    std::sort(points.begin(), points.end());
    std::vector<std::string> outermost;
    for (const std::string &point : points)
        if (std::none_of(outermost.begin(), outermost.end(), [&point](const std::string &outer) {
                return point == outer || point.compare(0, outer.size() + 1, outer + "/") == 0;
            }))
            outermost.push_back(point);
    return outermost;
}

std::string stateDir;

// The appliance's own folders are its state's, bound at their own paths.
bool isApplianceOwn(const std::string &point)
{
    struct stat at, own;
    return ::stat(point.c_str(), &at) == 0 && ::stat((stateDir + point).c_str(), &own) == 0 && at.st_dev == own.st_dev
           && at.st_ino == own.st_ino;
}

// A workstation file system an overlay can lie on; the kernel's own (ptys, queues, control
// groups) and the namespace's overlays are laid in as they are.
bool overlayable(const std::string &point)
{
    struct statfs fs;
    if (::statfs(point.c_str(), &fs) != 0)
        return false;
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Lays DIR on TARGET writable in the namespace only, with what is mounted below DIR laid in
// again: the appliance's own folders as they are, the workstation's writable file systems
// (a /var/tmp of its own, say) overlaid as well. False where no overlay can be made there
// (the kernel's trees, an overlay too deep), for a bind instead.
bool overlayTree(const std::string &dir, const std::string &target)
{
    for (const char *kernel : {"/proc", "/sys", "/run"})
        if (dir == kernel)
            return false;
    std::string name = "root" + dir;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string upper = scratch + "/upper" + name, work = scratch + "/work" + name;
    makePath(upper);
    makePath(work);
    const std::string options = "lowerdir=" + dir + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", target.c_str(), "overlay", 0, options.c_str()) != 0)
        return false;
    // A host mount that cannot be laid in (gone meanwhile, say) stays out of the appliance.
    for (const std::string &point : mountsBelow(dir)) {
        const std::string laid = target + point.substr(dir.size());
        if (isDir(point)) {
            makePath(laid);
            if (!isApplianceOwn(point) && overlayable(point) && overlayTree(point, laid))
                continue;
        } else if (isFile(point)) {
            makePath(laid.substr(0, laid.rfind('/')));
            const int fd = ::open(laid.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd < 0)
                continue;
            ::close(fd);
        } else {
            continue;
        }
        ::mount(point.c_str(), laid.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
    return true;
}

// PATH and what is mounted below it read-only in the namespace alone: its own bind of it
// takes the flag, never the workstation's mount. Nothing where the path is not there.
void readOnly(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    bind(path, path, true);
    mount_attr attr{};
    attr.attr_set = MOUNT_ATTR_RDONLY;
    if (::mount_setattr(AT_FDCWD, path.c_str(), AT_RECURSIVE, &attr, sizeof attr) != 0)
        fail("mount -o remount,bind,ro " + path);
}

// The names a glob of DIR's entries gives, sorted as bash sorts them in the C locale.
std::vector<std::string> entries(const std::string &dir, bool hidden)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            if ((n[0] == '.') == hidden)
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string realPath(const char *path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path, resolved))
        fail(std::string("realpath ") + path);
    return resolved;
}

std::string linkOf(const std::string &path)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0)
        return std::string();
    return std::string(target, size_t(n));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: enter STATE COMMAND [ARG...]\n");
        return 2;
    }
    const std::string state = realPath(argv[1]);
    stateDir = state;
    const char *privateTmpSetting = std::getenv("VELKOR_SIM_PRIVATE_TMP");
    const bool privateTmp = privateTmpSetting && std::strcmp(privateTmpSetting, "1") == 0;
    ::unsetenv("VELKOR_SIM_PRIVATE_TMP");
    const char *privateRootSetting = std::getenv("VELKOR_SIM_PRIVATE_ROOT");
    const bool privateRoot = privateRootSetting && std::strcmp(privateRootSetting, "1") == 0;
    ::unsetenv("VELKOR_SIM_PRIVATE_ROOT");
    const char *inside = std::getenv("VELKOR_SIM_STATE");
    if (!inside || state != inside || linkOf("/proc/self/ns/mnt") == linkOf("/proc/1/ns/mnt")) {
        ::setenv("VELKOR_SIM_STATE", state.c_str(), 1);
        // A host and domain name of its own, which its sessions may set; a private tree has
        // its own POSIX message queues and System V objects as well.
        if (::unshare(CLONE_NEWNS | CLONE_NEWUTS | (privateRoot ? CLONE_NEWIPC : 0)) != 0)
            fail("unshare");
        mountOrFail("none", "/", nullptr, MS_REC | MS_PRIVATE);
        static const char host[] = "fw1", domain[] = "velkor.test";
        if (::sethostname(host, sizeof host - 1) != 0 || ::setdomainname(domain, sizeof domain - 1) != 0)
            fail("sethostname");
    }
    char cwd[PATH_MAX];
    const std::string oldCwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";

    scratch = state + "/.ns";
    mountOrFail("velkor-sim", scratch, "tmpfs", 0, "mode=0700");

    overlay("/usr/local");
    makePath("/usr/local/velkor");
    makePath("/usr/local/bin");
    bind(state + "/usr/local/velkor", "/usr/local/velkor");
    linkForce("/bin/bash", "/usr/local/bin/bash");
    // Stand-ins for the appliance's own tools at their fixed paths, which a test may write
    // while the server runs.
    makePath(state + "/usr/local/sbin");
    makePath("/usr/local/sbin");
    bind(state + "/usr/local/sbin", "/usr/local/sbin");

    overlay("/home");
    makePath("/home/_zidur");
    bind(state + "/home/_zidur", "/home/_zidur");
    if (isDir(state + "/home/keygen")) {
        makePath("/home/keygen");
        bind(state + "/home/keygen", "/home/keygen");
    }
    if (isDir(state + "/var/log"))
        bind(state + "/var/log", "/var/log");

    overlay("/run");
    if (!isDir("/run/sshd")) {
        makePath("/run/sshd");
        ::chmod("/run/sshd", 0755);
    }
    linkForce(state + "/var/run/doderoz.status", "/run/doderoz.status");
    // The door's lock and count, which every session and client shares.
    linkForce(state + "/var/run/velkor-gui-door.lock", "/run/velkor-gui-door.lock");

    overlay("/etc");
    linkForce(state + "/etc/.velkor-apply.conf", "/etc/.velkor-apply.conf");
    for (const std::string &name : entries(state + "/etc", false))
        if (isFile(state + "/etc/" + name))
            linkForce(state + "/etc/" + name, "/etc/" + name);

    const std::string newRoot = scratch + "/root";
    if (::mkdir(newRoot.c_str(), 0755) != 0)
        fail("mkdir " + newRoot);
    std::vector<std::string> top = entries("/", false);
    for (const std::string &name : entries("/", true))
        if (name.size() > 1 && name[1] != '.')
            top.push_back(name);
    for (const std::string &name : top) {
        const std::string entry = "/" + name, target = newRoot + "/" + name;
        // The appliance's own data tree stands in place of any host one, and its root has a
        // home of its own: the start-up files of the host's root never run in its sessions.
        if ((name == "data" && isDir(state + "/data")) || name == "root" || (name == "tmp" && privateTmp))
            continue;
        struct stat st;
        if (::lstat(entry.c_str(), &st) != 0)
            continue; // gone since the directory was read
        if (S_ISLNK(st.st_mode)) {
            if (::symlink(linkOf(entry).c_str(), target.c_str()) != 0)
                fail("cp -P " + entry);
        } else if (S_ISDIR(st.st_mode)) {
            if (::mkdir(target.c_str(), 0755) != 0)
                fail("mkdir " + target);
            if (!privateRoot || !overlayTree(entry, target))
                bind(entry, target, true);
        } else {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                fail("create " + target);
            ::close(fd);
            bind(entry, target);
        }
    }
    makePath(newRoot + "/root");
    bind(state + "/root", newRoot + "/root");
    // The workstation's shared memory and message queues are writable places of its own,
    // laid in with /dev: the appliance gets fresh ones, which go with it.
    if (privateRoot) {
        if (isDir(newRoot + "/dev/shm"))
            mountOrFail("velkor-shm", newRoot + "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
        if (isDir(newRoot + "/dev/mqueue"))
            mountOrFail("mqueue", newRoot + "/dev/mqueue", "mqueue", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    }
    // The server's sessions get a /tmp of the appliance's own: a file the client uploads there
    // is not the workstation's. The host folders below /tmp that the sessions run from (the
    // simulator's home, the checkout, the server's files) are laid into it at their own paths.
    // The fake tools stand for the client's side as well and keep the host's.
    if (privateTmp) {
        makePath(state + "/tmp");
        ::chmod((state + "/tmp").c_str(), 01777);
        makePath(newRoot + "/tmp");
        bind(state + "/tmp", newRoot + "/tmp");
        std::vector<std::string> needed = {state, oldCwd};
        for (const char *variable : {"HOME", "PATH", "BASH_ENV", "SSH_AUTH_SOCK"})
            if (const char *value = std::getenv(variable)) {
                std::string list = value;
                for (size_t from = 0; from <= list.size();) {
                    const size_t to = std::min(list.find(':', from), list.size());
                    needed.push_back(list.substr(from, to - from));
                    from = to + 1;
                }
            }
        for (int i = 2; i < argc; ++i)
            needed.push_back(argv[i]);
        std::vector<std::string> laid;
        for (const std::string &path : needed) {
            if (path.compare(0, 5, "/tmp/") != 0)
                continue;
            const std::string top = path.substr(0, path.find('/', 5));
            if (top.size() <= 5 || std::find(laid.begin(), laid.end(), top) != laid.end() || !isDir(top))
                continue;
            laid.push_back(top);
            makePath(newRoot + top);
            // In a private tree a checkout there is the workstation's like any other folder;
            // the appliance's own state, below it or not, is laid in again further on.
            if (!privateRoot || !overlayTree(top, newRoot + top))
                bind(top, newRoot + top);
        }
    }
    if (isDir(state + "/data")) {
        makePath(newRoot + "/data");
        bind(state + "/data", newRoot + "/data");
    }
    // A partition the simulated "sysmgr install" filled is mounted on /N in every later session.
    for (const char *n : {"1", "2", "3"})
        if (isFile(state + "/.sim/installed" + n) && isDir(state + "/" + n)) {
            makePath(newRoot + "/" + n);
            bind(state + "/" + n, newRoot + "/" + n);
        }
    for (const char *name : {"velkor_system_id", "velkor-version"})
        linkForce(state + "/" + name, newRoot + "/" + name);
    // Under an overlaid tree the state would be a copy of its own: the host's, which the
    // simulator reads, is laid in again.
    if (privateRoot) {
        makePath(newRoot + state);
        bind(state, newRoot + state, true);
    }

    // The kernel's settings and the devices' are the workstation's: read-only in the
    // appliance (its host and domain names are its own, set by their calls).
    for (const char *kernel : {"/proc/sys", "/proc/sysrq-trigger", "/proc/irq", "/proc/bus", "/proc/fs", "/sys"})
        readOnly(newRoot + kernel);

    if (::chroot(newRoot.c_str()) != 0)
        fail("chroot " + newRoot);
    if (::chdir(oldCwd.c_str()) != 0 && ::chdir("/") != 0)
        fail("cd /");
    ::execvp(argv[2], argv + 2);
    fail(std::string("exec ") + argv[2]);
}
