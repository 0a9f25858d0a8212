#include "gui/kit/localfiles.h"

#include "gui/kit/temporaryfile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// What a file of that mode is when it is no regular file; empty for a regular one.
QString kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

QString kindText(const QString &path, const QString &kind)
{
    return QStringLiteral("File '%1' is %2, not a regular file: it cannot be opened.").arg(path, kind);
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(::strerror(code));
}

int syncFile(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

// The folder's entry of a rename reaches the disk with the folder's own sync; file systems
// that cannot sync a folder say EINVAL, which is no failure of the save.
int syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = syncFile(fd);
    ::close(fd);
    return result;
}

// The mask the user started the client with; the process itself runs under a stricter one.
int rememberedMask = -1;

// What a new file the user saves gets: what the user's mask leaves of 0666.
mode_t newFileMode()
{
    mode_t mask = 077;
    if (rememberedMask >= 0) {
        mask = mode_t(rememberedMask);
    } else {
        mask = ::umask(077);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

// The file a name stands for, through every link, also when the last one leads nowhere: a
// save there writes the file the link names, as a write through the link would.
QString behindLinks(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QByteArray name = QFile::encodeName(at);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        QByteArray target(qsizetype(PATH_MAX), '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n <= 0)
            return at;
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        at = QDir::cleanPath(next.startsWith(QLatin1Char('/')) ? next : QFileInfo(at).absolutePath() + QLatin1Char('/') + next);
    }
    return at;
}

// Another process that may not write the file may not replace it either: the rename needs
// only the folder's right. Root may write any file.
bool mayWrite(const QString &path)
{
    return ::geteuid() == 0 || ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// What the one writer's partial file is named: hidden, beside its target, recognisable.
const char partialMark[] = ".saving-";
constexpr int partialRandom = 6;

// The random end of a partial's name, as mkostemp makes it.
QByteArray randomPart()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(partialRandom, 'X');
    for (char &c : part)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return part;
}

bool isPartialName(const char *name)
{
    const size_t length = std::strlen(name);
    const size_t mark = sizeof partialMark - 1;
    if (name[0] != '.' || length < 1 + 1 + mark + partialRandom)
        return false;
    return std::strncmp(name + length - partialRandom - mark, partialMark, mark) == 0;
}

// Partial files in FOLDER whose save is gone (its process killed half way): a live save holds
// a lock on its file until it is renamed or removed, a dead one's lock went with it. Only the
// user's own regular files of that name are looked at.
void sweepPartials(const QString &folder)
{
    const QByteArray where = QFile::encodeName(folder);
    const int dirFd = ::open(where.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!isPartialName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat named;
            // Still the file that was locked under that name.
            if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev
                && named.st_ino == st.st_ino)
                ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

QString fileBehindLinks(const QString &path)
{
    return behindLinks(path);
}

void rememberUserMask(int mask)
{
    rememberedMask = mask;
}

QString nonRegularKind(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return kindOfMode(st.st_mode);
}

QString nonRegularFileText(const QString &path)
{
    const QString kind = nonRegularKind(path);
    if (kind.isEmpty())
        return QString();
    return kindText(path, kind);
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *why)
{
    why->clear();
    const bool writes = mode & QIODevice::WriteOnly;
    const QString failedText = writes ? QStringLiteral("File '%1' cannot be written: %2")
                                      : QStringLiteral("File '%1' cannot be read: %2");
    // A FIFO without a reader refuses a non-blocking open for writing (ENXIO) rather than wait.
    const int access = writes ? ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | O_CREAT : O_RDONLY;
    const int fd = ::open(QFile::encodeName(path).constData(), access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          writes ? newFileMode() : 0);
    if (fd < 0) {
        const int code = errno;
        if (code == ENXIO && !nonRegularKind(path).isEmpty())
            *why = kindText(path, nonRegularKind(path));
        else
            *why = failedText.arg(path, errnoText(code));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = failedText.arg(path, errnoText(errno));
        ::close(fd);
        return false;
    }
    if (const QString kind = kindOfMode(st.st_mode); !kind.isEmpty()) {
        ::close(fd);
        *why = kindText(path, kind);
        return false;
    }
    // Emptied only once it is known to be a regular file.
    if (writes && (mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
        *why = failedText.arg(path, errnoText(errno));
        ::close(fd);
        return false;
    }
    // Reads of a regular file never wait; the flag goes all the same, for what reads on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, (writes ? mode : mode | QIODevice::ReadOnly) & ~QIODevice::Truncate,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = failedText.arg(path, file.errorString());
        return false;
    }
    return true;
}

bool canBeRead(const QString &path, QString *why)
{
    QFile probe;
    return openRegularFile(probe, path, QIODevice::ReadOnly, why);
}

LocalSave::LocalSave(const QString &path, Kind kind) : target(path), kind(kind)
{
}

LocalSave::~LocalSave()
{
    if (fd >= 0)
        ::close(fd);
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
}

bool LocalSave::fail(int code)
{
    if (why.isEmpty())
        why = errnoText(code);
    failed = true;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temporary.isEmpty())
        ::unlink(temporary.constData());
    temporary.clear();
    unnamed.clear();
    return false;
}

namespace {

// An unnamed file in FOLDER where its file system has them (O_TMPFILE): a save killed half
// way leaves nothing, as its file has no name before the commit. Reached by others through
// its process's descriptor, which must lead to that very file; -1 where not.
int openUnnamed(const QByteArray &folder, QString *path)
{
#ifdef O_TMPFILE
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const QByteArray name = "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(fd);
    struct stat own, named;
    if (::fstat(fd, &own) != 0 || ::stat(name.constData(), &named) != 0 || own.st_dev != named.st_dev
        || own.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    *path = QFile::decodeName(name);
    return fd;
#else
    (void)folder;
    (void)path;
    return -1;
#endif
}

} // namespace

bool LocalSave::open()
{
    // A link stays a link: the file behind it is the one replaced, also one not there yet.
    replaced = behindLinks(target);
    // The new file takes the target's place: a FIFO or a device would be replaced by it,
    // and whatever reads there would get nothing.
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(replaced).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        refusedKind = true;
        why = QStringLiteral("it is not a regular file");
        failed = true;
        return false;
    }
    if (exists && !mayWrite(replaced))
        return fail(EACCES);
    // Beside it, so that the rename stays within one file system; its name within what a
    // folder holds, a long name losing its head.
    const QFileInfo place(replaced);
    sweepPartials(place.absolutePath());
    stem = QFile::encodeName(place.absolutePath() + QStringLiteral("/.")
                             + fittedFileName(place.fileName(), int(sizeof partialMark) + partialRandom)
                             + QLatin1String(partialMark));
    fd = openUnnamed(QFile::encodeName(place.absolutePath()), &unnamed);
    // Locked as a named partial is: the name it gets at the commit is a live save's.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
        unnamed.clear();
    }
    while (fd < 0) {
        temporary = stem + QByteArray(partialRandom, 'X');
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
        if (fd < 0) {
            temporary.clear();
            return fail(errno);
        }
        // Held until the file is renamed or removed: a sweep leaves it alone. One that took
        // the file between its making and the lock removes it, or has: made anew.
        struct stat own;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 && own.st_nlink > 0)
            break;
        ::close(fd);
        fd = -1;
    }
    if (kind == OwnerOnly)
        return true;
    if (exists) {
        // The rights of the file it replaces; its owner and group too, where they may be given
        // (the group alone where only that is allowed).
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            && ::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, newFileMode());
    }
    return true;
}

bool LocalSave::write(const QByteArray &bytes)
{
    if (failed || fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is followed by another, whose failure gives the reason.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    return true;
}

bool LocalSave::commit()
{
    if (failed || fd < 0)
        return false;
    // Every byte on the disk before the name moves: a full disk or a failing device says so
    // here at the latest.
    if (const int code = syncFile(fd); code != 0)
        return fail(code);
    // An unnamed file gets its partial's name only now, for the rename: the lock it holds
    // keeps a sweep off it meanwhile.
    if (!unnamed.isEmpty()) {
        const QByteArray from = QFile::encodeName(unnamed);
        for (;;) {
            temporary = stem + randomPart();
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int code = errno;
            temporary.clear();
            if (code != EEXIST)
                return fail(code);
        }
        unnamed.clear();
    }
    // Renamed while its lock is held: a sweep from another save never takes it in between.
    if (::rename(temporary.constData(), QFile::encodeName(replaced).constData()) != 0)
        return fail(errno);
    temporary.clear();
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        why = errnoText(errno);
        failed = true;
        return false;
    }
    if (const int code = syncFolderOf(replaced); code != 0) {
        // The new content stands under the name; only its lasting is not known.
        why = errnoText(code);
        failed = true;
        return false;
    }
    return true;
}

QString saveLocalFile(const QString &path, const QByteArray &bytes, LocalSave::Kind kind)
{
    LocalSave save(path, kind);
    if (save.open() && save.write(bytes) && save.commit())
        return QString();
    return save.reason();
}

bool fileSystemFull(const QString &path)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}
