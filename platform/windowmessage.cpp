#include "platform/windowmessage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QSysInfo>
#include <QUrl>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <climits>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWindowMessage, "velkor.windowmessage")

namespace {

const QByteArray frameMagic("VKWM");
constexpr int headerSize = 16;
constexpr char ackByte = 0x06;
constexpr int incompleteFrameMs = 5000;

bool privateDir(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QByteArray frame(quint32 message, quint32 data, const QByteArray &payload)
{
    QByteArray f = frameMagic;
    f.resize(headerSize);
    qToBigEndian(message, f.data() + 4);
    qToBigEndian(data, f.data() + 8);
    qToBigEndian(quint32(payload.size()), f.data() + 12);
    return f + payload;
}

bool answers(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool found = socket.waitForConnected(1000);
    socket.abort();
    return found;
}

bool peerIsThisUser(QLocalSocket *socket)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

// A socket's path holds at most 107 bytes: its directory leaves room for the longest
// socket name, a title of 40 characters, a dot and a user id.
constexpr int longestDirectory = 107 - 1 - 40 - 1 - 10;

bool privateExisting(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

// A home of this user: $HOME when it is one of its own (su keeps the caller's), else the
// home of its account.
QString ownHome()
{
    struct stat st;
    const QString env = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(env) && ::stat(QFile::encodeName(env).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid())
        return QDir::cleanPath(env);
    const struct passwd *account = ::getpwuid(::geteuid());
    return account && account->pw_dir && account->pw_dir[0] == '/' ? QFile::decodeName(account->pw_dir) : QString();
}

// The sockets' directory when its place has a long path: a directory of an unpredictable
// short name in the temporary folder, made by this user, found through a link at `link`
// (in a directory of the user's own). A link to anything else, or to nothing, is replaced.
QString linkedDirectory(const QString &link)
{
    const QByteArray l = QFile::encodeName(link);
    QString base = QDir::tempPath();
    if (base.size() + 14 > longestDirectory || !QDir::isAbsolutePath(base))
        base = QStringLiteral("/tmp");
    for (int attempt = 0; attempt < 4; ++attempt) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(l.constData(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            struct stat st;
            if (::lstat(l.constData(), &st) == 0 && st.st_uid == ::geteuid() && target[0] == '/'
                && n <= longestDirectory && privateExisting(QByteArray(target)))
                return QFile::decodeName(target);
            if (::unlink(l.constData()) != 0)
                return QString();
            continue;
        }
        if (errno == EINVAL) {
            // Not a link: an empty directory is cleared away, anything else is left alone.
            if (::rmdir(l.constData()) != 0)
                return QString();
            continue;
        }
        if (errno != ENOENT)
            return QString();
        QByteArray made = QFile::encodeName(base) + "/velkor-XXXXXX";
        if (!::mkdtemp(made.data()))
            return QString();
        if (::symlink(made.constData(), l.constData()) == 0)
            return QFile::decodeName(made);
        const int why = errno;
        ::rmdir(made.constData());
        if (why != EEXIST)
            return QString();
        // Another process of the user linked its own meanwhile: that one is taken.
    }
    return QString();
}

} // namespace

namespace windowmessage {

QString privateDirectoryPlace()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        return runtime + QStringLiteral("/velkor-%1").arg(::geteuid());
    // Without a runtime directory the user's home holds the link, never the shared temporary
    // folder, where anybody could take a name first. The host is in its name for a home
    // shared between machines.
    const QString home = ownHome();
    if (home.isEmpty())
        return QString();
    return home + QStringLiteral("/.velkor-run-") + QSysInfo::machineHostName();
}

bool &privateDirectoryReported()
{
    static bool reported = false;
    return reported;
}

QString privateDirectory()
{
    const QString place = privateDirectoryPlace();
    if (place.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(qEnvironmentVariable("XDG_RUNTIME_DIR")) && place.size() <= longestDirectory)
        return privateDir(place) ? place : QString();
    return linkedDirectory(place);
}

QString socketPath(const QByteArray &title)
{
    const QString dir = privateDirectory();
    if (dir.isEmpty())
        return QString();
    QString name = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(title)));
    if (name.size() > 40)
        name = name.left(40);
    return dir + QLatin1Char('/') + name + QStringLiteral(".%1").arg(::geteuid());
}

bool findWindow(const QByteArray &title)
{
    const QString path = socketPath(title);
    return !path.isEmpty() && answers(path);
}

bool waitForWindow(const QByteArray &title, int timeoutMs)
{
    QElapsedTimer watch;
    watch.start();
    for (;;) {
        if (findWindow(title))
            return true;
        if (watch.elapsed() >= timeoutMs)
            return false;
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

bool sendMessage(const QByteArray &title, quint32 message, quint32 data, const QByteArray &payload,
                 int timeoutMs)
{
    const QString path = socketPath(title);
    if (path.isEmpty() || quint32(payload.size()) > maxPayload)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(qMin(timeoutMs, 1000)))
        return false;
    socket.write(frame(message, data, payload));
    socket.flush();

    // The receiver may live in this very thread, so wait with the event loop running.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    QElapsedTimer watch;
    watch.start();
    while (socket.bytesAvailable() == 0 && timer.isActive() && watch.elapsed() < timeoutMs
           && socket.state() == QLocalSocket::ConnectedState) {
        // Once the program is ending (a termination signal ended every loop) no loop runs
        // and the timer never fires: another process's answer is waited for a little, none
        // from this one can come.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0) {
            socket.waitForReadyRead(int(qBound(qint64(0), qint64(timeoutMs) - watch.elapsed(), qint64(1000))));
            break;
        }
    }
    const QByteArray answer = socket.read(1);
    socket.abort();
    return answer.size() == 1 && answer.at(0) == ackByte;
}

} // namespace windowmessage

WindowMessageReceiver::WindowMessageReceiver(const QByteArray &title, QObject *parent)
    : QObject(parent), windowTitle(title)
{
}

WindowMessageReceiver::~WindowMessageReceiver()
{
    if (server)
        server->close();
    // The lock file stays: removed, a receiver starting now could lock a file that is gone.
    if (lockFd >= 0)
        ::close(lockFd);
}

bool WindowMessageReceiver::listen()
{
    const QString path = windowmessage::socketPath(windowTitle);
    if (path.isEmpty()) {
        error = QStringLiteral("no private directory for the message socket");
        return false;
    }
    if (!server) {
        server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, this, &WindowMessageReceiver::accept);
    }
    if (server->isListening())
        return true;
    error.clear();
    taken = false;
    // The name belongs to the holder of the lock beside it, released with the holder's
    // process: of two receivers started together one gets it, and only it replaces a
    // socket left behind, which the other could otherwise remove under it.
    if (lockFd < 0) {
        const int fd = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = QString::fromLocal8Bit(::strerror(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            taken = why == EWOULDBLOCK;
            error = taken ? QStringLiteral("another window with this title is running")
                          : QString::fromLocal8Bit(::strerror(why));
            return false;
        }
        lockFd = fd;
    }
    // A receiver that takes no lock (an older program) still owns a socket it answers on.
    if (answers(path)) {
        taken = true;
        error = QStringLiteral("another window with this title is running");
        return false;
    }
    QLocalServer::removeServer(path); // left behind by a receiver that died
    if (!server->listen(path)) {
        error = server->errorString();
        return false;
    }
    return true;
}

void WindowMessageReceiver::accept()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            drop(socket, "peer runs as another user");
            continue;
        }
        pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (pending.contains(socket)) {
                if (!pending.value(socket).isEmpty())
                    qCInfo(lcWindowMessage) << "dropped a message: incomplete frame";
                pending.remove(socket);
                socket->deleteLater();
            }
        });
        QTimer::singleShot(incompleteFrameMs, socket, [this, socket] {
            if (pending.contains(socket))
                drop(socket, "incomplete frame");
        });
        if (socket->bytesAvailable())
            readFrom(socket);
    }
}

void WindowMessageReceiver::readFrom(QLocalSocket *socket)
{
    if (!pending.contains(socket))
        return;
    QByteArray &buffer = pending[socket];
    buffer += socket->readAll();
    if (buffer.size() < headerSize)
        return;
    if (!buffer.startsWith(frameMagic)) {
        drop(socket, "bad frame");
        return;
    }
    const quint32 message = qFromBigEndian<quint32>(buffer.constData() + 4);
    const quint32 data = qFromBigEndian<quint32>(buffer.constData() + 8);
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 12);
    if ((message != windowmessage::ShowRequest && message != windowmessage::CopyData)
        || length > windowmessage::maxPayload
        || (message == windowmessage::ShowRequest && length != 0)) {
        drop(socket, "bad frame");
        return;
    }
    if (quint32(buffer.size()) < headerSize + length)
        return;
    if (quint32(buffer.size()) > headerSize + length) {
        drop(socket, "bytes after the frame");
        return;
    }
    const QByteArray payload = buffer.mid(headerSize);
    pending.remove(socket);
    if (message == windowmessage::ShowRequest)
        emit showRequested();
    else
        emit copyDataReceived(data, payload);
    socket->write(QByteArray(1, ackByte));
    socket->flush();
    socket->disconnectFromServer();
    socket->deleteLater();
}

void WindowMessageReceiver::drop(QLocalSocket *socket, const char *why)
{
    qCInfo(lcWindowMessage) << "dropped a message:" << why;
    pending.remove(socket);
    socket->abort();
    socket->deleteLater();
}
