#include "platform/windowmessage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <cerrno>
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

} // namespace

namespace windowmessage {

QString privateDirectory()
{
    const QString name = QStringLiteral("velkor-%1").arg(::geteuid());
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Socket paths are short on this platform; a deep runtime directory falls back to /tmp.
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || base.size() > 50)
        base = QDir::tempPath();
    const QString dir = base + QLatin1Char('/') + name;
    return privateDir(dir) ? dir : QString();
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
    while (socket.bytesAvailable() == 0 && timer.isActive()
           && socket.state() == QLocalSocket::ConnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
    if (answers(path)) {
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
