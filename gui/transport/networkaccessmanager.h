#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCache>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>

class RemoteFileReply;
class SSHConnection;
class SSHTask;
class SSHTaskEnBlock;

// One answer for an appliance path: what cat printed, and its exit code.
struct CachedRemoteFile
{
    QByteArray output;
    int result = 0;
};

// Serves "file" addresses from the appliance, fetched over the window's connection and
// kept in a cache of 10 MiB; every other request is the base manager's. A page (a chosen
// file and what it names) is bounded as a whole: its parts in number and in bytes
// (BoundedRead::pagePartsBound, pageBound); the parts past them are refused and said. A file
// chosen anew starts a new page: the old page's fetches still waiting are dropped.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    NetworkAccessManager(SSHConnection *connection, QObject *parent);
    ~NetworkAccessManager() override;

signals:
    void statusMessage(QString message);
    // A fetch that got no answer: its session ended while it ran (it is not run again), or
    // Velkor could not be reached. The message says which.
    void fetchLost(QString message);
    // A fetch the appliance refused by its checks (no regular file, too large), said.
    void fetchRefused(QString message);
    // Of those, a file the user chose (see choose()) that is larger than its bound.
    void chosenTooLarge(QString path);

public:
    // The file the user chose to view (a report of the list, a document): read whole up to
    // the larger bound, where what a page names has the smaller one. The page shown before it
    // is left: its fetches still waiting go.
    void choose(const QString &path);
    bool isChosen(const QString &path) const { return chosen.contains(path); }
    // Of a part of the page that arrived: false, and the page's parts still waiting refused,
    // where its bytes take the page past its bound.
    bool admit(RemoteFileReply *part, qint64 bytes);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    static QString commandOf(SSHTask *task);

    // The replies of the page now loading (its document's first), and what its parts took.
    void startPage();
    QString pageRefusal(const QString &path) const;

    SSHConnection *connection;
    QCache<QString, CachedRemoteFile> *cache;
    QSet<QString> chosen;
    QList<QPointer<RemoteFileReply>> page;
    int pageParts = 0;
    qint64 pageBytes = 0;
    bool pageFull = false;
    // A report was chosen and has not come yet: what is asked meanwhile is the old page's.
    bool leaving = false;
    QPointer<RemoteFileReply> pageDocument;
};

class RemoteFileReply : public QNetworkReply
{
    Q_OBJECT

public:
    // REFUSAL, when not empty, ends the reply with it at once, nothing fetched; DROPPED ends
    // it so without a word (a part of a page left).
    RemoteFileReply(SSHConnection *connection, QCache<QString, CachedRemoteFile> *cache, QObject *parent,
                    const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                    const QString &refusal = QString(), bool dropped = false);
    ~RemoteFileReply() override;

    void close() override;
    qint64 bytesAvailable() const override;
    void abort() override;

    // The property that names a fetch's task as the user reads it.
    static constexpr const char *shownCommand = "velkorShownCommand";

    // Ends the fetch here with the word (a refusal by the page's bounds), or without one (its
    // page was left): a task still waiting leaves the queue; one that runs ends on its own
    // (its read is bounded) and goes.
    void refuse(const QString &word);
    bool isPart() const { return !document; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private slots:
    void cacheHit();
    void taskDone(QByteArray output, int result);
    void connectionEnded();
    void connectFailed();

private:
    bool connectionAlive() const;
    // A connection that is gone now but opens again for the next task.
    bool connectionReturns() const;
    void fetch();
    void finish(const QByteArray &output, int result);
    void end(NetworkError error, const QString &text);

    QPointer<SSHConnection> connection;
    QPointer<SSHTaskEnBlock> task;
    QCache<QString, CachedRemoteFile> *cache;
    QBuffer buffer;
    QString key;
    bool lost = false;
    bool unreachable = false;
    // What the user chose to view, not a part that a page names: it has the larger bound.
    bool document = false;
    qint64 bound = 0;
};
