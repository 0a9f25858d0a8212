/*
 * Runs a small HTTP server inside the test process and builds the RSS text it hands out. Each
 * connection collects bytes until the request's header is complete, records the request and its
 * path, and is then answered once according to the redirects and the chosen kind. Replies are
 * driven by signals, so the thread's event loop must run while a client waits. The public counters
 * and the last request let a test check what the client did.
 */
#pragma once
// A news feed on the loopback for the ticker's tests and screens: no network is reached.
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Serves one document to every GET, or answers as a hostile feed would.
class FeedServer : public QTcpServer
{
public:
    enum Kind {
        Document,
        // A chunked answer without end (given up at a bound of its own, far past the client's).
        Endless,
        // Takes the request and never answers.
        Silent,
    };

    explicit FeedServer(QByteArray body, Kind kind = Document, const QHostAddress &at = QHostAddress::LocalHost)
        : body(std::move(body)), kind(kind)
    {
        // No port is given, so the system picks a free one; address() reads it back.
        listen(at);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Shared by both handlers of this connection and freed when it disconnects.
                auto *received = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    // A request may arrive in pieces, so nothing is answered before the blank line
                    // that ends its header. Afterwards the buffer starts with "answered", which
                    // makes later bytes on the connection be ignored.
                    const qsizetype end = received->indexOf("\r\n\r\n");
                    if (end < 0 || received->startsWith("answered"))
                        return;
                    request = *received;
                    *received = "answered";
                    ++requests;
                    // "GET /feed.xml HTTP/1.1" is cut after its first space and again at the next,
                    // leaving "/feed.xml".
                    const QByteArray path = request.mid(request.indexOf(' ') + 1).split(' ').value(0);
                    paths << QString::fromLatin1(path);
                    answer(socket, path);
                });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket, received] {
                    delete received;
                    ++closed;
                    socket->deleteLater();
                });
            }
        });
    }
    QString address(const QString &path = QStringLiteral("/feed.xml")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(serverAddress().toString()).arg(serverPort()).arg(path);
    }

    QByteArray body;
    Kind kind;
    // Path to the address its answer sends the client to.
    QMap<QByteArray, QByteArray> redirects;
    QByteArray request;
    QStringList paths;
    int requests = 0;
    int closed = 0;
    qint64 sent = 0;
    static constexpr qint64 endlessBound = 1024LL * 1024 * 1024;

private:
    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        // Looked up before the kind, so a redirected path gets its 302 even from an Endless or
        // Silent server.
        if (redirects.contains(path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(path)
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (kind == Document) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        } else if (kind == Endless) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nTransfer-Encoding: chunked\r\n\r\n");
            const QByteArray start = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><item><title>";
            // Chunk sizes are hexadecimal: the 63 bytes of start are announced as "3f".
            socket->write(QByteArray::number(start.size(), 16) + "\r\n" + start + "\r\n");
            // Written as the peer takes it.
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                static const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
                // Keeps at most about four chunks queued, so memory stays small however much is
                // sent. The total spans all connections and includes the chunk framing.
                while (socket->bytesToWrite() < 4 * chunk.size() && sent < endlessBound) {
                    socket->write(chunk);
                    sent += chunk.size();
                }
                if (sent >= endlessBound)
                    socket->disconnectFromHost();
            });
        }
    }
};

inline QByteArray feed(const QList<QStringList> &items)
{
    // Texts go in unescaped, so callers pass valid XML; markup in a description becomes elements.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Velkor</title>\n";
    for (const QStringList &item : items) {
        xml += "<item><title>" + item.value(0).toUtf8() + "</title>";
        if (item.size() > 1)
            xml += "<link>" + item.value(1).toUtf8() + "</link>";
        xml += "<description>" + item.value(2).toUtf8() + "</description></item>\n";
    }
    return xml + "</channel></rss>\n";
}
