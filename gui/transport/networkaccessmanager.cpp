#include "gui/transport/networkaccessmanager.h"

#include "gui/transport/boundedread.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QTimer>

NetworkAccessManager::NetworkAccessManager(SSHConnection *connection, QObject *parent)
    : QNetworkAccessManager(parent), connection(connection), cache(new QCache<QString, CachedRemoteFile>(10485760))
{
    connect(this, &QNetworkAccessManager::finished, this, &NetworkAccessManager::replyFinished);
}

void NetworkAccessManager::choose(const QString &path)
{
    chosen.insert(path);
    // Another report chosen: the old page's fetches go now, and what the old page still asks
    // for until the new one came (it stays while the new one is fetched).
    startPage();
    leaving = true;
}

NetworkAccessManager::~NetworkAccessManager()
{
    delete cache;
}

QNetworkReply *NetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    emit statusMessage(QStringLiteral("Downloading ") + request.url().toLocalFile());
    if ((op == HeadOperation || op == GetOperation) && request.url().scheme() == QLatin1String("file")) {
        // The connection runs one command at a time: a fetch behind one the appliance has
        // not answered says what it waits for.
        const QString ahead =
            connection && !connection->taskQueue.isEmpty() ? commandOf(connection->taskQueue.first()) : QString();
        const QString path = request.url().toLocalFile();
        const bool document = isChosen(path);
        const bool dropped = !document && leaving;
        if (document)
            startPage();
        else if (!dropped)
            ++pageParts;
        auto *reply = new RemoteFileReply(connection, cache, this, request, op,
                                          document || dropped ? QString() : pageRefusal(path), dropped);
        if (document) {
            pageDocument = reply;
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                if (pageDocument == reply)
                    leaving = false;
            });
        }
        // What ended needs no dropping: a page of many refused names keeps its list short.
        if (page.size() > BoundedRead::pagePartsBound())
            page.removeIf([](const QPointer<RemoteFileReply> &r) { return !r || r->isFinished(); });
        page << reply;
        if (!ahead.isEmpty() && !reply->isFinished())
            emit statusMessage(QStringLiteral("Downloading %1: waiting for Velkor to answer %2")
                                   .arg(request.url().toLocalFile(), ahead));
        return reply;
    }
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

void NetworkAccessManager::startPage()
{
    // The old page's fetches go; the one that runs ends by its bound.
    const QList<QPointer<RemoteFileReply>> old = page;
    page.clear();
    for (const QPointer<RemoteFileReply> &reply : old)
        if (reply && !reply->isFinished())
            reply->refuse(QString());
    pageParts = 0;
    pageBytes = 0;
    pageFull = false;
}

QString NetworkAccessManager::pageRefusal(const QString &path) const
{
    if (pageParts > BoundedRead::pagePartsBound())
        return QStringLiteral("Not fetched: %1: the page names more than %2 parts.")
            .arg(path)
            .arg(BoundedRead::pagePartsBound());
    if (pageFull)
        return QStringLiteral("Not fetched: %1: the page's parts are larger than %2 in all.")
            .arg(path, BoundedRead::sizeWords(BoundedRead::pageBound()));
    return QString();
}

bool NetworkAccessManager::admit(RemoteFileReply *part, qint64 bytes)
{
    if (!part->isPart() || !page.contains(part))
        return true;
    pageBytes += bytes;
    if (pageBytes <= BoundedRead::pageBound())
        return true;
    pageFull = true;
    for (const QPointer<RemoteFileReply> &other : std::as_const(page))
        if (other && other != part && other->isPart() && !other->isFinished())
            other->refuse(pageRefusal(other->url().toLocalFile()));
    return false;
}

QString NetworkAccessManager::commandOf(SSHTask *task)
{
    // A fetch is named by its reading, not by the checks around it.
    if (task && task->property(RemoteFileReply::shownCommand).isValid())
        return task->property(RemoteFileReply::shownCommand).toString();
    auto *command = qobject_cast<SSHTaskCommand *>(task);
    return command ? command->commands.join(QStringLiteral("; ")) : task ? task->command() : QString();
}

void NetworkAccessManager::replyFinished(QNetworkReply *reply)
{
    const QString path = reply->url().toLocalFile();
    if (reply->error() == QNetworkReply::RemoteHostClosedError || reply->error() == QNetworkReply::HostNotFoundError) {
        emit statusMessage(reply->errorString());
        emit fetchLost(reply->errorString());
        return;
    }
    // A fetch of a page left for another.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return;
    if (reply->error() == QNetworkReply::ContentAccessDenied) {
        emit statusMessage(reply->errorString());
        emit fetchRefused(reply->errorString());
        if (reply->attribute(QNetworkRequest::User).toBool())
            emit chosenTooLarge(path);
        return;
    }
    emit statusMessage(reply->error() == QNetworkReply::NoError ? QStringLiteral("Processing %1").arg(path)
                                                                : QStringLiteral("Failed to download %1").arg(path));
}

RemoteFileReply::RemoteFileReply(SSHConnection *connection, QCache<QString, CachedRemoteFile> *cache, QObject *parent,
                                 const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                                 const QString &refusal, bool dropped)
    : QNetworkReply(parent), connection(connection), cache(cache)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);
    key = request.url().toLocalFile();
    auto *manager = qobject_cast<NetworkAccessManager *>(parent);
    document = manager && manager->isChosen(key);
    bound = document ? BoundedRead::documentBound() : BoundedRead::partBound();
    if (!refusal.isEmpty() || dropped) {
        QTimer::singleShot(0, this, [this, refusal] { refuse(refusal); });
        return;
    }
    if (cache->contains(key)) {
        QTimer::singleShot(0, this, &RemoteFileReply::cacheHit);
        return;
    }
    fetch();
}

bool RemoteFileReply::connectionAlive() const
{
    return connection
           && (connection->state == SSHConnection::Connecting || connection->state == SSHConnection::Connected);
}

bool RemoteFileReply::connectionReturns() const
{
    const int mode = connection ? (connection->defaultPolicy >> 2) & 3 : 0;
    return mode == SSHConnection::ReconnectOnDemand || mode == SSHConnection::ReconnectAtOnce;
}

void RemoteFileReply::fetch()
{
    // A dead connection that does not come back by itself would keep the request queued
    // for good: the page fails at once instead. One that comes back opens again for it.
    if (!connectionAlive() && !connectionReturns()) {
        unreachable = true;
        QTimer::singleShot(0, this, [this] { finish(QByteArray(), 1); });
        return;
    }
    // Only a regular file, read up to its bound by the same command: a device, a FIFO or a
    // huge file would keep the appliance (and every later fetch of the window) at it.
    const QString command = BoundedRead::command(key, bound);
    task = new SSHTaskEnBlock(QString(), command, connection, true);
    task->setProperty(shownCommand, BoundedRead::shownCommand(key));
    connect(task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), this, &RemoteFileReply::taskDone);
    connect(connection, qOverload<int>(&SSHConnection::finished), this, &RemoteFileReply::connectionEnded);
    connect(connection, &SSHConnection::connectionError, this, &RemoteFileReply::connectFailed);
    connection->addTask(task);
}

void RemoteFileReply::connectFailed()
{
    // The session that was to run the fetch did not open: it waits for no other attempt
    // (each would follow the last for as long as the appliance is away).
    if (isFinished() || !task || task->sent)
        return;
    if (connection)
        connection->withdrawTask(task);
    delete task.data();
    unreachable = true;
    finish(QByteArray(), 1);
}

void RemoteFileReply::connectionEnded()
{
    if (isFinished() || !task)
        return;
    if (task->isRunning()) {
        // The session that ran it is gone, and the appliance may still be at it: asked again
        // on the next session, it would run twice. The fetch fails and says why.
        delete task.data();
        lost = true;
        finish(QByteArray(), 1);
        return;
    }
    // Ended by the connection's own policy, or it is already coming back: nothing to do.
    if (connectionAlive())
        return;
    // Kept in the queue of a connection that stays dead: it would never run.
    delete task.data();
    unreachable = true;
    finish(QByteArray(), 1);
}

RemoteFileReply::~RemoteFileReply() = default;

void RemoteFileReply::refuse(const QString &word)
{
    if (isFinished())
        return;
    if (task) {
        SSHTaskEnBlock *given = task;
        task = nullptr;
        if (!releaseTask(given, connection, this))
            delete given;
    }
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
    if (word.isEmpty())
        end(OperationCanceledError, QStringLiteral("Not fetched: %1: another file was chosen.").arg(key));
    else
        end(ContentAccessDenied, word);
}

void RemoteFileReply::end(NetworkError error, const QString &text)
{
    setError(error, text);
    emit errorOccurred(error);
    setFinished(true);
    emit finished();
}

void RemoteFileReply::cacheHit()
{
    CachedRemoteFile *answer = cache->take(key);
    if (!answer) {
        // Left the cache meanwhile: fetch it as any other.
        fetch();
        return;
    }
    const QByteArray output = answer->output;
    const int result = answer->result;
    delete answer;
    taskDone(output, result);
}

void RemoteFileReply::taskDone(QByteArray output, int result)
{
    if (task && !task->exited()) {
        // Its session went: no answer to keep. One that was sent may still run on the
        // appliance, and is not asked again.
        lost = task->runEnd() == SSHTaskCommand::RunUnconfirmed;
        finish(QByteArray(), 1);
        return;
    }
    // A refusal by size is this reply's bound: what the user chooses has a larger one.
    if (BoundedRead::judge(output, result, bound) != BoundedRead::TooLarge)
        cache->insert(key, new CachedRemoteFile{output, result}, output.size());
    finish(output, result);
}

// Not cached: the next request asks the appliance again.
void RemoteFileReply::finish(const QByteArray &output, int result)
{
    if (isFinished())
        return;
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
    if (task)
        task->deleteLater();
    if (lost) {
        end(RemoteHostClosedError,
            QStringLiteral("The connection to Velkor was lost while %1 was downloaded; it was not asked again.").arg(key));
        return;
    }
    if (unreachable) {
        end(HostNotFoundError, QStringLiteral("Velkor cannot be reached: %1 was not downloaded.").arg(key));
        return;
    }
    const BoundedRead::Outcome outcome = BoundedRead::judge(output, result, bound);
    if (BoundedRead::refused(outcome)) {
        // For the manager: a chosen file too large, which the window may offer to save.
        setAttribute(QNetworkRequest::User, outcome == BoundedRead::TooLarge && document);
        end(ContentAccessDenied, BoundedRead::refusal(outcome, key, bound));
        return;
    }
    if (result != 0) {
        end(ContentNotFoundError, QStringLiteral("Invalid file: %1").arg(key));
        return;
    }
    // The page as a whole has its bound too.
    auto *manager = qobject_cast<NetworkAccessManager *>(parent());
    if (manager && !manager->admit(this, output.size())) {
        end(ContentAccessDenied, QStringLiteral("Not fetched: %1: the page's parts are larger than %2 in all.")
                                     .arg(key, BoundedRead::sizeWords(BoundedRead::pageBound())));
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
