#pragma once

#include "gui/admin/neighbourwindows.h"
#include "gui/kit/geom.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/changeform.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <functional>

class GCMLWidget;
class QAction;
class QMenu;
class QProgressDialog;
class SSHTaskEnBlock;
class TIRUVOBase;
class TIRUVORoot;
class TIRUVOSysBase;
class TIRUVOSystem;
class TreeModelBase;
class TreeView;

// The main window of a connection process: the appliance's system tree on the left, the
// detail pane of the current item on the right, and the menus that lead to every other
// window about the connected appliance.
class RUVOWidget : public QMainWindow, public Geom
{
    Q_OBJECT
    Q_PROPERTY(bool remoteCMLIsEnabled READ isRemoteCMLEnabled)
    Q_PROPERTY(bool remoteExampleIsEnabled READ isRemoteExampleEnabled)
    Q_PROPERTY(bool remoteImportIsEnabled READ isRemoteImportEnabled)
    Q_PROPERTY(bool reconnectIsEnabled READ isReconnectEnabled)
    Q_PROPERTY(bool openRCSIsEnabled READ isOpenRCSEnabled)
    Q_PROPERTY(bool openConsoleIsEnabled READ isOpenConsoleEnabled)

public:
    explicit RUVOWidget(QWidget *parent);
    ~RUVOWidget() override;

    virtual TIRUVOBase *currentItem();

    // The window constructed last; the RCS history windows of the editor take it as owner.
    static RUVOWidget *lastWindow;
    static QString systemIdPath;

    QStackedWidget *detailStack() { return details; }
    TIRUVOSystem *findSystem(const QString &systemName);
    QList<TIRUVOSystem *> systemItems(bool all);
    bool isCMLEditorOpen() const { return !cmlEditor.isNull(); }
    RRDManager *rrdManager(const QString &systemName);
    // "Tear off the tab...": the periodic detail windows take it while they have focus.
    QAction *tearOffAction() const { return tearOffAct; }

    bool connectToFW(const SSHConnectionParameters *parameters);
    bool connectToFW() { return connectToFW(nullptr); }
    bool isRootUser() const { return userId == QLatin1String("0"); }
    SSHConnection *commandConnection();
    SSHConnection *systemConnection(const QString &systemName);
    SSHConnection *mainConnection() const { return connection; }
    // The main connection is there and its shell runs.
    bool isMainConnectionUp() const;
    // What the user is told when an action needs the main connection and it is lost.
    QString unreachableText() const;
    void buildConfigurationMenu();
    void fillConfigurationMenu(QMenu *menu, bool edit);

    // The version check of a cluster before its configuration is opened: one row per system
    // that receives it, in order.
    struct SystemVersion
    {
        QString name;  // the relay target, or the name its poll reported
        QString raw;   // "cat /velkor-version", lines joined; null until read
        QString shown; // the raw text formatted; empty until known
    };
    enum VersionVerdict { VersionsAgree, VersionsDiffer, VersionsUnknown };
    static VersionVerdict compareVersions(const QList<SystemVersion> &systems, QString *lines);
    QList<SystemVersion> systemVersions();
    // False when the user stopped at the warning; Retry reads the rows again.
    bool checkClusterVersions(const std::function<QList<SystemVersion>()> &rows);

    bool isRemoteCMLEnabled() const { return !isCMLEditorOpen() && !userId.isEmpty(); }
    bool isRemoteExampleEnabled() const { return isRemoteCMLEnabled(); }
    bool isRemoteImportEnabled() const { return isRemoteCMLEnabled(); }
    bool isReconnectEnabled() const { return true; }
    bool isOpenRCSEnabled() const { return !userId.isEmpty(); }
    bool isOpenConsoleEnabled() const { return true; }

    // Bit 0: state icons shown; bit 1: the items' own pictures shown.
    int appearanceFlags = 0;
    bool stateInBackground = false;
    QString userId;
    QString systemId;
    QString hostName;

signals:
    // File > Reconnect is about to close the sessions (the command connection's among them).
    void reconnecting();

public slots:
    void about();
    void aboutQt();
    void preferences();
    void guiDebug();
    void help();
    void relNotes();
    void showStats();
    void systemManager(SystemManager::Page page);
    void systemManager() { systemManager(SystemManager::Page(0)); }
    void updateAppearence();
    void componentFoundOrNotFound(TIRUVOBase *item, bool found);
    void openLogCommon() {}
    void consoleStarted() {}
    void consoleRead() {}
    void consoleFinished(int, QProcess::ExitStatus) {}

    void gotCapaList(const QStringList &output, int code);
    void afterReconnect(const QStringList &output, int code);
    void askSystemChanged();
    void reconnect(QVariant);

    // Consoles: putty with a command file, on the connected appliance or relayed to a member.
    QProcess *openConsole(const QString &command, const QString &zere = QString(), const QString &title = QString());
    void openConsole();
    // A command wrapped for an interactive console: it says how it ended and waits for Enter.
    static QString addReadEnter(const QString &command);
    // The removal of the one-time login the first connection's key download used.
    static ChangeForm keygenRemovalForm();
    static QString trimReadEnter(const QString &command);
    static QString argsToString(const QStringList &arguments);
    // The remote file of the rules-usage generator's answer (null when it names none) and the
    // local name proposed for it.
    static QString rurSavedFile(const QString &output, QString *proposedName);
    // The rules-usage generator's run: it writes the report it names.
    static ChangeForm rulesUsageForm(int days);
    QAction *createCustomConsoleAction(const QString &title, const QString &command);
    void addCustomConsole();
    void editCustomConsole();
    void editConsoleCommand(QAction *action = nullptr);
    void removeCustomConsole();

    void remoteCML(QVariant edit);
    void remoteExample(QVariant edit);
    void remoteImport(QVariant edit);
    void openRCS(QVariant edit);
    void openRemoteCML(const QString &par, bool edit);
    void openRemoteLog();
    void openRemoteSyslog();
    void openRemoteIdsAgentLog();
    void downloadFile();
    void uploadFile();
    void downloadRURStats();
    void rurStatsDownloaded(int code);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void buildTree(const QList<int> &results);
    QString connectionFailure(const QString &reason) const;
    void notInThisBuild(const QString &what);
    void openEditor(bool edit, const QString &source);
    static void installRcsHooks();
    void openChosenLog(const QString &start, bool ids);
    // Gives the tree pane the width of its columns, unless the user has sized it.
    void fitTreePane();
    void keepStatusWhole(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void keepStatusColumnWhole();
    // Widens the tree pane to what its columns' texts need; never narrows it.
    void widenTreePane();
    // False, after telling the user, when the remote logs cannot be reached.
    bool requireLogConnection();

    QAction *logButtonAct = nullptr;
    QAction *tearOffAct = nullptr;
    QAction *syslogAct = nullptr;
    QAction *idsAgentLogAct = nullptr;
    QAction *statsLogAct = nullptr;
    QAction *debugLogAct = nullptr;
    QList<QObject *> toolBarItems;
    Splitter *splitter = nullptr;
    QPointer<TreeModelBase> model;
    QPointer<TreeView> treeView;
    QPointer<QStackedWidget> details;
    QPointer<TIRUVOSysBase> topItem;
    QPointer<TIRUVORoot> clusterRoot;
    QPointer<SSHConnection> connection;
    QPointer<SSHConnection> cmdConnection;
    QPointer<GCMLWidget> cmlEditor;
    QPointer<QWidget> rcsWindow;
    QPointer<QProgressDialog> searchingProgress;
    QPointer<QAction> configurationAct;
    QPointer<QMenu> configurationMenu;
    QPointer<QMenu> configurationMenuBarMenu;
    QPointer<SSHTaskEnBlock> probeTask;
    // "Connected system changed" still to be asked (it waits for the boxes before it).
    QString systemChangedText;
    QPointer<ChangingCommand> rurCommand;
    QPointer<QProgressDialog> rurProgress;
    QHash<QString, QPointer<SSHConnection>> systemConnections;
    QHash<QString, QPointer<RRDManager>> rrdManagers;
    bool treePaneFitted = false;
    QMenu *consoleMenu = nullptr;
    QAction *addConsoleAct = nullptr;
};
