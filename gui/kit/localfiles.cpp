#include "gui/kit/localfiles.h"

#include "gui/kit/temporaryfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

} // namespace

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = QStringLiteral("File '%1' cannot be read: %2").arg(path, errnoText(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = QStringLiteral("File '%1' cannot be read: %2").arg(path, errnoText(errno));
        ::close(fd);
        return false;
    }
    if (const QString kind = kindOfMode(st.st_mode); !kind.isEmpty()) {
        ::close(fd);
        *why = kindText(path, kind);
        return false;
    }
    // Reads of a regular file never wait; the flag goes all the same, for what reads on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = QStringLiteral("File '%1' cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool canBeRead(const QString &path, QString *why)
{
    QFile probe;
    return openRegularFile(probe, path, QIODevice::ReadOnly, why);
}

LocalSave::LocalSave(const QString &path, int options) : target(path), options(options)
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
    return false;
}

bool LocalSave::open()
{
    // The new file takes the target's place: a FIFO or a device would be replaced by it,
    // and whatever reads there would get nothing.
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        refusedKind = true;
        why = QStringLiteral("it is not a regular file");
        failed = true;
        return false;
    }
    // A link stays a link: the file behind it is the one replaced.
    const QFileInfo info(target);
    replaced = exists && info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    // Beside it, so that the rename stays within one file system; its name within what a
    // folder holds, a long name losing its head.
    const QFileInfo place(replaced);
    temporary = QFile::encodeName(place.absolutePath() + QStringLiteral("/.") + fittedFileName(place.fileName(), 8)
                                  + QStringLiteral(".XXXXXX"));
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        temporary.clear();
        return fail(errno);
    }
    if (options & OwnerOnly)
        return true;
    if (exists) {
        // The rights of the file it replaces; its owner and group too, where they may be given
        // (the group alone where only that is allowed).
        if ((options & KeepOwner) && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            && ::fchown(fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(fd, uid_t(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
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
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(temporary.constData(), QFile::encodeName(replaced).constData()) != 0)
        return fail(errno);
    temporary.clear();
    if (const int code = syncFolderOf(replaced); code != 0) {
        // The new content stands under the name; only its lasting is not known.
        why = errnoText(code);
        failed = true;
        return false;
    }
    return true;
}

QString saveLocalFile(const QString &path, const QByteArray &bytes, int options)
{
    LocalSave save(path, options);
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

bool putLocalFileInPlace(const QString &written, const QString &target, QString *why)
{
    const int fd = ::open(QFile::encodeName(written).constData(), O_RDONLY | O_CLOEXEC);
    int code = fd < 0 ? errno : syncFile(fd);
    if (fd >= 0)
        ::close(fd);
    if (code == 0 && ::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
        code = errno;
    if (code == 0)
        code = syncFolderOf(target);
    if (code != 0 && why)
        *why = errnoText(code);
    return code == 0;
}
