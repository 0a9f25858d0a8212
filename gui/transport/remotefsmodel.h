#pragma once
// One directory of the appliance, one row per entry as the appliance's long listing
// prints it: directories first, then regular files, then the files the configuration
// editor is going to upload there (marked "$"), so that they can be chosen already.
#include <QAbstractListModel>
#include <QPointer>
#include <QRegExp>
#include <QStringList>

class SSHConnection;
class SSHTaskEnBlock;

class RemoteFSModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum EntryType { Other, RegularFile, Directory, Link, NewFile };
    // Column 0 shows a name made visible (visibleName); this role gives the name itself.
    static constexpr int NameRole = Qt::UserRole;

    RemoteFSModel(SSHConnection *connection, QObject *parent, const QRegExp &fileFilter, const QRegExp &dirFilter);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Lists the directory and waits for it; the listing's exit code (0: a directory that
    // was listed). An empty path becomes "/" in the caller's string.
    int listDirectory(QString &path);
    // Why the last listing got no answer (its session went, none could be made): it was not
    // read, which is neither an empty directory nor one that is not there. "" once answered.
    QString unreadText() const { return unread; }

    // The listing line of a row (its name escaped as ls -B writes it).
    QString row(int n) const { return rows.value(n); }
    // The name of a row, exactly.
    QString name(int n) const { return entryName(rows.value(n)); }

    static QString entryName(const QString &row);
    static EntryType entryType(const QString &row);

    // The shell command that lists the directory.
    static QString listCommand(const QString &path);

signals:
    void reloaded();

protected slots:
    void taskDone(QStringList lines, int exitCode);

private:
    QPointer<SSHConnection> connection;
    QStringList rows;
    QPointer<SSHTaskEnBlock> pendingTask;
    QString unread;
    QStringList headers;
    QRegExp fileFilter;
    QRegExp dirFilter;
    QString path;
};
