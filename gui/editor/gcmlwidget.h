#pragma once

#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/relevantitem.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/geom.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/transport/configlock.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

struct cml_node;
class CmlErrWidget;
class ErrorMapBuilder;
class GCMLWidget;
class QAction;
class QDialog;
class QDockWidget;
class QProgressDialog;
class Verifier;
class QStackedWidget;
class QTimer;
class RemoteFilesManager;
class SSHConnection;
class TIGCMLCfg;
class TreeModelBase;
class TreeView;
class VelkorLocker;
class BookmarksDockWidget;
class DockWidget;
class RelevantsDockWidget;

// What the editor's later subsystems add to the window: actions, menus and toolbar;
// docks; verification and its message list; relevants. The window asks the installed
// parts at the points below; until parts are installed it has none of these.
class EditorParts
{
public:
    virtual ~EditorParts() = default;
    // Fills the window's action lists (toolBarItems, the menu lists, editableActions).
    virtual void createActions(GCMLWidget *window, const QString &revision) = 0;
    // Adds the bookmarks and relevants docks.
    virtual void createDocks(GCMLWidget *window) = 0;
    // Starts a rebuild of nodeErrorMap and errorMarkedItems; the window's errorMapRebuilt
    // follows when it is done.
    virtual void refreshErrors(GCMLWidget *window) = 0;
    virtual void refreshRelevants(GCMLWidget *window) = 0;

    static EditorParts *instance();
    static void install(EditorParts *parts);
};

// The configuration editor window: the configuration tree beside the detail pane of
// its current item. One per process; it opens a local file (openFile) or, given its
// owner's connection, the appliance's configuration by itself.
class GCMLWidget : public QMainWindow, public Geom, public AutoTargetActionProxy
{
    Q_OBJECT
    // Relevants and bookmarks (editorrelevants.cpp).
    Q_PROPERTY(bool highlightRelevantsIsEnabled READ isHighlightRelevantsEnabled)
    Q_PROPERTY(bool showHideRelevantsIsEnabled READ isShowHideRelevantsEnabled)
    Q_PROPERTY(bool showHideRelevants READ isShowHideRelevants WRITE showHideRelevants)
    Q_PROPERTY(bool addBookmarkIsEnabled READ isAddBookmarkEnabled)
    Q_PROPERTY(bool showHideBookmarksIsEnabled READ isShowHideBookmarksEnabled)
    Q_PROPERTY(bool showHideBookmarks READ isShowHideBookmarks WRITE showHideBookmarks)

public:
    GCMLWidget(QWidget *owner, bool editable, SSHConnection *ownerConnection, const QString &spec);
    ~GCMLWidget() override;

    static bool isEditable();
    void setEditable(bool editable);
    static GCMLWidget *instance();
    static RemoteFilesManager *remoteFiles();
    static SSHConnection *editorConnection();

    TIGCMLCfg *rootItem() const { return rootItemPtr; }
    TreeView *treeView() const { return treeViewPtr; }
    TreeModelBase *model() const { return modelPtr; }
    VelkorLocker *locker() const { return lockerPtr; }
    SSHConnection *connection() const { return ownerConnection; }

    bool openFile(const QString &file);
    void openRemote(const QString &path, const QString &spec);
    void discard();
    void buildTree();
    TIGCMLCfg *jumpToPath(const QByteArray &path);
    QStringList nodeErrors(TIGCMLCfg *item) const;
    // The item of the node a path names; with nearestAncestor the nearest ancestor that has
    // one; without quiet a path that names nothing is reported.
    TIGCMLCfg *itemForPath(const QString &path, bool nearestAncestor, bool quiet);
    // The error map is new: repaint, tell the panes and the value editors.
    void errorMapRebuilt();
    // Shows changed error and relevance marks without laying the tree out again.
    void repaintTree();

    QObject *targetForAction(const QString &name) override;

    // The revision of an RCS open spec ("$(co -p1.2 ..."), else empty.
    static QString revisionOfSpec(const QString &spec);
    // The remote open spec forms: null, or "@", "!", "$" and the rest.
    static bool isValidSpec(const QString &spec);
    // An RCS revision as the appliance's co takes it: digits and dots.
    static bool isValidRevision(const QString &revision);
    // The "$" open spec of a revision of the appliance's configuration; null for a revision
    // of another form (it would become part of a shell command).
    static QString revisionSpec(const QString &revision);
    // The file autoSave() writes.
    static QString autosaveFile();
    // Verifies the tree; on failure shows the messages and asks whether to go on.
    bool verifyBeforeSave();

    static FILE *openFileCallback(const char *path, const char *mode);
    static int localAccessCallback(const char *path, int mode);
    static FILE *remoteOpenCallback(const char *path, const char *mode);
    static int remoteAccessCallback(const char *path, int mode);

    cml_node *rootNode = nullptr;
    QStackedWidget *detailStack = nullptr;
    QPointer<QWidget> ownerWindow;
    SSHConnection *ownerConnection = nullptr;
    QString remotePath;
    QString openSpec;
    int openState = 0;
    QPointer<QProgressDialog> progressDialog;
    QString titleBase;
    QString referenceCopy;
    QStringList temporaryFiles;
    QString lastIncludePath;
    QPointer<QTimer> autosaveTimer;
    QTimer *errorRefreshTimer = nullptr;
    QHash<TIGCMLCfg *, QStringList> nodeErrorMap;
    QSet<TIGCMLCfg *> errorMarkedItems;
    QList<QObject *> toolBarItems;
    QList<QObject *> contextMenuItems;
    QList<QObject *> viewMenuItems;
    QList<QAction *> fileMenuActions;
    QList<QAction *> editMenuActions;
    QList<QAction *> insertMenuActions;
    QList<QAction *> verifyMenuActions;
    QList<QAction *> settingsMenuActions;
    QList<QAction *> helpMenuActions;
    QList<QAction *> editableActions;
    QAction *commitAction = nullptr;
    QAction *nextMessageAction = nullptr;
    QPointer<QDockWidget> messageListDock;
    QPointer<CmlErrWidget> messageList;
    QPointer<ErrorMapBuilder> errorMapBuilder;
    QPointer<Verifier> listVerifier;
    int lastVerifyResult = 0;
    // The overview of the wizards, made on first use; it goes with the window.
    QPointer<QDialog> wizardOverview;

    // Relevants and bookmarks (editorrelevants.cpp).
    // Guarded: the docks go before the tree items when the window is destroyed.
    QPointer<DockWidget> relevantsDock;
    QPointer<RelevantsDockWidget> relevantsWidget;
    QPointer<BookmarksDockWidget> bookmarksDock;
    void createRelevantsDocks();
    void watchRelevant(TIGCMLCfg *item);
    // The items the last relevants computation marked.
    QList<QPointer<TIGCMLCfg>> relevanceMarked;
    void watchBookmarked(TIGCMLCfg *item);
    QList<RelevantItem> findComponents();
    void markRelevants(TreeItemBase *item, const QList<QVariant> &proxies, QList<RelevantItem> &relevants,
                       int relevantMask);
    bool isHighlightRelevantsEnabled();
    bool isShowHideRelevantsEnabled() const;
    bool isShowHideRelevants() const;
    void showHideRelevants(bool on);
    bool isAddBookmarkEnabled();
    bool isShowHideBookmarksEnabled() const;
    bool isShowHideBookmarks() const;
    void showHideBookmarks(bool on);

signals:
    void openedChanged(bool opened);
    void errorListRefreshed();
    // The message list has the lines of a run; its result (0 when every system verified).
    void verified(int result);

public slots:
    void lockSucceeded();
    void continueReadOnly();
    void asynchronousOpenRemote();
    void kill();
    void search();
    void refreshErrorList();
    void verify();
    void doRefreshErrorListNow();
    void autoSave();
    void preferences();
    void about();
    void aboutQt();
    void help();
    QString tmpCopy(int flags = 0);
    // The tree in a new temporary file for the commit's upload, read back before it is
    // handed over; a null string after a reported failure.
    QString uploadCopy();
    // Saving under a new name, the difference view and the commit entry.
    void saveAs();
    bool saveAs(const QString &fileName);
    void showDiffs();
    void commit();
    void refreshRelevants();
    // Relevants and bookmarks (editorrelevants.cpp).
    void highlightRelevants(QList<QVariant> proxies, QList<RelevantItem> &relevants, int relevantMask);
    void highlightRelevants();
    // Lists the components in the relevants dock unless they are listed already.
    void listComponents();
    void relevantNodeDestroyed();
    void addBookmarkForRelevant();
    void addBookmark();
    void recallBookmark(QVariant mark);
    void bookmarkNodeDestroyed();
    // The configuration wizards (configwizards.cpp).
    void gcmlWizardOverview();
    void hideOverview(int result);
    void tcpTranspProxyWizard();
    void tcpNotranspProxyWizard();
    void vpnRasWizard();
    void vpnP2PWizard();
    // Certificates (certificates.cpp).
    void genCertsWizard();
    void sslGenerateCertificate();
    void sslUploadCertificate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void runConfigWizard(int kind);
    void loadReport(bool loaded, QStringList messages, bool remote);
    void setTitle();
    // The reference copy of a fresh local load is printed on another thread while the
    // items are made, and taken (as tmpCopy(4096) would give it) once they are.
    void startReferenceCopy();
    void takeReferenceCopy();
    // A new private temporary file the caller owns; a null string after a reported failure.
    QString newTemporaryFile();
    // A copy that could not be written: its file goes, and the user is told.
    void temporaryCopyFailed(const QString &file);
    // The reason of the last failed save, as the library logged it, on a line of its own.
    static QString saveFailure();
    QString copyTree(unsigned flags, const QString &refusal);
    // After a failed save: when the reader refused the text, says so (the lead says what
    // was not done) and gives true.
    bool readBackRefused(const QString &lead);

    // What the autosave was last refused for: a refusal is shown once, not every round.
    QString autosaveRefusal;

    QPointer<TreeView> treeViewPtr;
    QPointer<TreeModelBase> modelPtr;
    QPointer<TIGCMLCfg> rootItemPtr;
    QPointer<VelkorLocker> lockerPtr;
    QMetaObject::Connection connectedStep;
    QMetaObject::Connection finishedStep;
    bool connectionAnswered = false;
    struct PendingCopy;
    std::unique_ptr<PendingCopy> pendingCopy;
};
