#include "gui/transport/networkaccessmanager.h"

#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QTimer>

NetworkAccessManager::NetworkAccessManager(SSHConnection *connection, QObject *parent)
    : QNetworkAccessManager(parent), connection(connection), cache(new QCache<QString, CachedRemoteFile>(10485760))
{
    connect(this, &QNetworkAccessManager::finished, this, &NetworkAccessManager::replyFinished);
}

NetworkAccessManager::~NetworkAccessManager()
{
    delete cache;
}

QNetworkReply *NetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    emit statusMessage(QStringLiteral("Downloading ") + request.url().toLocalFile());
    if ((op == HeadOperation || op == GetOperation) && request.url().scheme() == QLatin1String("file"))
        return new RemoteFileReply(connection, cache, this, request, op);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

void NetworkAccessManager::replyFinished(QNetworkReply *reply)
{
    const QString path = reply->url().toLocalFile();
    emit statusMessage(reply->error() == QNetworkReply::NoError ? QStringLiteral("Processing %1").arg(path)
                                                                : QStringLiteral("Failed to download %1").arg(path));
}

RemoteFileReply::RemoteFileReply(SSHConnection *connection, QCache<QString, CachedRemoteFile> *cache, QObject *parent,
                                 const QNetworkRequest &request, QNetworkAccessManager::Operation op)
    : QNetworkReply(parent), connection(connection), cache(cache)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);
    key = request.url().toLocalFile();
    if (cache->contains(key)) {
        QTimer::singleShot(0, this, &RemoteFileReply::cacheHit);
        return;
    }
    if (connection)
        fetch();
    else
        QTimer::singleShot(0, this, [this] { taskDone(QByteArray(), 1); });
}

void RemoteFileReply::fetch()
{
    task = new SSHTaskEnBlock(QString(), QStringLiteral("cat ") + shellQuotePath(key), connection, true);
    connect(task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), this, &RemoteFileReply::taskDone);
    connection->addTask(task);
}

RemoteFileReply::~RemoteFileReply() = default;

void RemoteFileReply::cacheHit()
{
    CachedRemoteFile *answer = cache->take(key);
    if (!answer) {
        // Left the cache meanwhile: fetch it as any other.
        if (connection)
            fetch();
        else
            taskDone(QByteArray(), 1);
        return;
    }
    const QByteArray output = answer->output;
    const int result = answer->result;
    delete answer;
    taskDone(output, result);
}

void RemoteFileReply::taskDone(QByteArray output, int result)
{
    cache->insert(key, new CachedRemoteFile{output, result}, output.size());
    if (task)
        task->deleteLater();
    if (result != 0) {
        setError(ContentNotFoundError, QStringLiteral("Invalid file: %1").arg(key));
        emit errorOccurred(ContentNotFoundError);
        setFinished(true);
        emit finished();
        return;
    }
    buffer.setData(output);
    buffer.open(QIODevice::ReadOnly);
    setHeader(QNetworkRequest::ContentLengthHeader, output.size());
    emit metaDataChanged();
    emit downloadProgress(output.size(), output.size());
    emit readyRead();
    setFinished(true);
    emit finished();
}

qint64 RemoteFileReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + buffer.bytesAvailable();
}

qint64 RemoteFileReply::readData(char *data, qint64 maxSize)
{
    const qint64 n = buffer.read(data, maxSize);
    if (n <= 0 && bytesAvailable() == 0)
        return -1;
    return n;
}

void RemoteFileReply::close()
{
    QNetworkReply::close();
    buffer.close();
}

void RemoteFileReply::abort()
{
    close();
    if (connection && task && connection->removeWaitingTask(task))
        delete task;
}
