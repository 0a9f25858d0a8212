#pragma once

#include "gui/kit/geom.h"
#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "ui_systemresolveconflicts.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

class RemoteFilesManager;
class SSHTaskEnBlock;
class RestartProgress;
class SSHConnection;

// One conflict row; sorted by its action index in the Action column, by text elsewhere.
class TreeWidgetItemActionSortable : public QTreeWidgetItem
{
public:
    explicit TreeWidgetItemActionSortable(const QStringList &texts);
    ~TreeWidgetItemActionSortable() override;

    QTreeWidgetItem *clone() const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;
    void read(QDataStream &in) override;
    void write(QDataStream &out) const override;

    // The path as the resolve file wrote it ("./etc/rc.conf"), written back unchanged.
    QString rawPath;
    // The type field as read ("d", "f", or empty).
    QString typeField;
    // The action the resolve file gave.
    int readAction = 0;
};

// The resolve file of a restore into a newer system: what was read of it, and its text
// as written back.
struct ResolveFile
{
    struct Conflict
    {
        int action = 0;
        QString type;      // the type field as read
        QString rawPath;   // as read, trimmed
        QString shownPath; // without the leading "." of "./"
    };

    bool noConflicts = true;
    // Every line that is neither blank nor a conflict, in file order, kept verbatim: the
    // comment lines and any other line beginning with "#".
    QStringList keptLines;
    QStringList commentLines;
    QString partition;  // "/1", "/2", "/3", or empty
    bool partitionNamed = false;
    QList<Conflict> conflicts;

    static const QString actionLetters;
    static ResolveFile parse(const QString &text);
    static QString conflictLine(int action, const QString &type, const QString &rawPath);
};

// Decides, file by file, which version survives a restore into a newer build: the backup's,
// the new system's, none, or neither yet; then writes the decisions into the resolve file
// and lets the appliance carry them out.
class SystemResolveConflicts : public QDialog, public Geom, public Ui_SystemResolveConflicts
{
    Q_OBJECT

public:
    SystemResolveConflicts(SSHConnection *connection, QWidget *parent);
    ~SystemResolveConflicts() override;

    // True only for a resolve file read that holds no conflict (or is not there).
    bool noConflicts = true;
    // Why the last reading of the resolve file gave no answer (its read failed, its session
    // went), after its box offered a retry; "" once it was read. The list then shows only
    // that line, and nothing can be resolved by it.
    QString unreadList;
    RemoteFilesManager *remoteFiles = nullptr;
    const QString actionLetters = ResolveFile::actionLetters;
    const QStringList actionIcons{QStringLiteral("sign_plus"), QStringLiteral("sign_dot"),
                                  QStringLiteral("sign_minus"), QStringLiteral("sign_exclamation")};
    QPointer<RestartProgress> progress;
    QHash<QString, QPair<QString, QString>> fileInfo;
    QString partition;
    QStringList commentLines;
    bool resolveAborted = false;
    // The resolution, sent through the door, and how its last run ended (Pending: none ran).
    QPointer<ChangingCommand> resolveCommand;
    CommandEnd resolveEnd;

    // What the resolution works on, and its words for the user.
    QList<Touched> resolveTouched() const;
    QString resolveWords() const;
    // The resolution into PARTITION ("/1", as its file names it; "" when not named), and the
    // mount of that partition the list's comparison reads.
    static ChangeForm resolveForm(const QString &partition);
    static ChangeForm mountForm(const QString &partition);

    // The resolve file's text for the rows as they stand, in display order.
    QString resolveFileContents();
    static const QString resolvePath;
    static const QString conflictsRoot;

protected slots:
    void resolveChanged(QTreeWidgetItem *item, int column);
    void currentChanged(QTreeWidgetItem *current);
    void showDiff();
    void editDistributionVersion();
    void editBackupVersion();
    void refresh();
    void contextMenu();
    void selectBackups();
    void selectDistribution();
    void selectDelete();
    void selectPostpone();
    void aborted();
    void resolveEnded(const CommandEnd &end);
    void ok();

public slots:
    void accept() override;
    // Cancel, Escape and the window's close button: asks before decisions or edited
    // versions are dropped.
    void reject() override;

private:
    bool hasUnappliedChanges();
    bool isActionAllowed(QTreeWidgetItem *item, int action);
    void selectAction(int action);
    void setAction(QTreeWidgetItem *item, int action);
    void downloadFileInfo(const QString &path);
    void showFileInfo(const QString &distribution, const QString &backup);
    void editVersion(const QString &appliancePath, const QString &which);
    bool currentFile(const QString &warning, QString *path);
    // Says how the resolution ended, once no question about it is shown.
    void showResolveEnd();
    // The list of the resolve file's text.
    void showList(const QString &text);
    // The list not read, for WHY: nothing to resolve by.
    void markUnreadList(const QString &why);
    // Shows that the list was not read, and asks; true for a Retry.
    bool retryUnreadList(const QString &why);
    // Says why a version of the conflict's file could not be had (WHICH: "backup", ...).
    void unreadVersion(const QString &which, const QString &appliancePath);
    // The listings of both versions of PATH, as TASK answered them.
    void infoDownloaded(const QString &path, SSHTaskEnBlock *task);

    SSHConnection *connection;
    QStringList keptLines;
    // The resolution ended while the abort question was shown; the answer decides.
    bool endWaiting = false;
};
