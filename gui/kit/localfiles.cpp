#include "gui/kit/localfiles.h"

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

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(::strerror(code));
}

// The folder's entry of a rename reaches the disk with the folder's own sync; file systems
// that cannot sync a folder say EINVAL, which is no failure of the save.
int syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return result;
}

int syncFile(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

} // namespace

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

LocalSave::LocalSave(const QString &path, int options) : target(path), options(options), file(path)
{
    // Never written in place: a failure would leave the target cut.
    file.setDirectWriteFallback(false);
}

LocalSave::~LocalSave()
{
    if (file.isOpen())
        file.cancelWriting();
}

bool LocalSave::fail(int code)
{
    if (why.isEmpty()) {
        why = file.errorString();
        if ((why.isEmpty() || why == QLatin1String("Unknown error")) && code != 0)
            why = errnoText(code);
    }
    failed = true;
    if (file.isOpen())
        file.cancelWriting();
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
    errno = 0;
    // Unbuffered: every write reaches the file at once and a failure keeps its reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(errno);
    if (options & OwnerOnly) {
        if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return fail(errno);
    } else if (exists && (options & KeepOwner) && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // The group alone where only that may be given.
        if (::fchown(file.handle(), st.st_uid, st.st_gid) != 0)
            (void)!::fchown(file.handle(), uid_t(-1), st.st_gid);
    }
    return true;
}

bool LocalSave::write(const QByteArray &bytes)
{
    if (failed || !file.isOpen())
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // A short write is followed by another, whose failure gives the reason.
        if (n <= 0)
            return fail(errno);
        done += n;
    }
    return true;
}

bool LocalSave::commit()
{
    if (failed || !file.isOpen())
        return false;
    errno = 0;
    if (!file.flush())
        return fail(errno);
    if (const int code = syncFile(file.handle()); code != 0) {
        why = errnoText(code);
        return fail(code);
    }
    errno = 0;
    if (!file.commit())
        return fail(errno);
    if (const int code = syncFolderOf(target); code != 0) {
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
