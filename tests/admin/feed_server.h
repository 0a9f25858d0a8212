#pragma once
// A news feed on 127.0.0.1 for the ticker's tests and screens: no network is reached.
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Serves one document to every GET.
class FeedServer : public QTcpServer
{
public:
    explicit FeedServer(QByteArray body) : body(std::move(body))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(this->body.size()) + "\r\n\r\n" + this->body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(serverPort()); }
    QByteArray body;
    QByteArray request;
    int requests = 0;
};

inline QByteArray feed(const QList<QStringList> &items)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Velkor</title>\n";
    for (const QStringList &item : items) {
        xml += "<item><title>" + item.value(0).toUtf8() + "</title>";
        if (item.size() > 1)
            xml += "<link>" + item.value(1).toUtf8() + "</link>";
        xml += "<description>" + item.value(2).toUtf8() + "</description></item>\n";
    }
    return xml + "</channel></rss>\n";
}

