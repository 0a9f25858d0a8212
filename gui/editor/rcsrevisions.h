#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

class QLabel;
class QTreeWidget;
class RCS1File;
class SSHConnection;
class SSHTaskEnBlock;

// Orders RCS revisions by their numeric components: 1.9 before 1.10.
int compareRcsRevisions(const QString &a, const QString &b);

// One revision of an RCS file as listed for one system.
class Rev : public QTreeWidgetItem
{
public:
    explicit Rev(RCS1File *file) : file(file) {}
    QVariant data(int column, int role) const override;

    RCS1File *file;
    QString revision;
    QString date;
    QString lines;
    QString author;
    QStringList dateLines;
    QStringList logLines;
    int index = 0;
};

// The RCS history of one appliance file on one system: its revisions and its lock holder.
// systemName is the relay target (empty: the connected appliance), hostName names it.
class RCS1File : public QWidget
{
    Q_OBJECT

public:
    RCS1File(QWidget *parent, const QString &systemName, const QString &hostName, SSHConnection *connection,
             const QString &fileName);
    // A tab closed before its listing came is no failed download: nothing is said.
    ~RCS1File() override;

    // Fills the list from rlog's lines, given ls -l's result and lines (for the lock time).
    void fill(const QStringList &rlogLines, int lsResult, const QStringList &lsLines);
    Rev *revisionAt(int row) const;
    static QString rcsFileName(const QString &fileName);

    QString systemName;
    QString hostName;
    QString fileName;
    bool locked = false;
    QHash<QString, Rev *> revisions;
    QPointer<SSHTaskEnBlock> rlogTask;
    QPointer<SSHConnection> connection;
    bool answered = false;
    QLabel *lblFn;
    QLabel *lblLockState;
    // Says that the listing is awaited, until it comes.
    QLabel *lblWaiting;
    QTreeWidget *versionList;

signals:
    void headVersion(Rev *rev, QString hash);

public slots:
    void gotRlogOutput(QStringList output, int result);
};
