#pragma once

// What the statistics browser and the document viewer share: a web view of appliance
// files fetched over a connection, its progress and status, find and highlighting, and the
// export of the shown file through "export_stats".

#include "gui/kit/geom.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

class NetworkAccessManager;
class QProgressBar;
class QProgressDialog;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class SSHConnection;
class SSHTaskEnBlock;
class WebPane;

class WebDocumentWindow : public QMainWindow, public Geom
{
    Q_OBJECT

public:
    // Tree items of files carry their remote path here and 1 in the role after it.
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int FileRole = Qt::UserRole + 1;

    WebPane *webPane() const { return pane; }
    QAction *saveActionOrNull() const { return saveAction; }
    QAction *highlightActionOrNull() const { return highlightAction; }

protected:
    // Makes the view (named "webView", so that the form connects its signals by name)
    // before the form is set up.
    explicit WebDocumentWindow(QWidget *parent);
    ~WebDocumentWindow() override;

    // After setupUi: puts the view into the form's frame.
    void attachForm(QTreeWidget *tree, QVBoxLayout *frameLayout, QProgressBar *progressBar, QStatusBar *statusBar);
    // The page's "file" addresses come over this connection.
    void serveFrom(SSHConnection *pages);
    void addSaveAction();
    void addFindActions(QToolBar *toolBar);
    // The file item of a remote path, null when none is listed.
    QTreeWidgetItem *fileItem(const QString &path) const;
    void loadFile(const QString &path);

    // The first address change that a window of the kind sees clears its history; each
    // kind has its own flag for the whole process.
    virtual bool &historyClearedOnce() = 0;
    // A file item became current and its page is loading.
    virtual void fileChosen(QTreeWidgetItem *) {}
    // What the window said of the load that ended last (a refusal, a fetch that got no
    // answer); empty when it said nothing but the outcome.
    QString lastLoadNote() const { return finishedNote; }

    QPointer<SSHConnection> connection;
    QPointer<SSHTaskEnBlock> downloadTask;
    QPointer<QProgressDialog> progressDialog;
    QPointer<SSHConnection> downloadConnection;
    QString saveFileName;
    QString findTextValue;
    QPointer<QAction> highlightAction;
    QPointer<QAction> saveAction;
    WebPane *pane = nullptr;
    NetworkAccessManager *accessManager = nullptr;

protected slots:
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_webView_loadStarted();
    void on_webView_loadProgress(int progress);
    void on_webView_loadFinished(bool ok);
    void on_webView_urlChanged(QUrl url);
    void save();
    void find();
    void findNext();
    void findPrevious();
    void highlight(bool checked);
    void linkClicked(QUrl url);
    void downloadTaskDone(QByteArray output, int result);
    void downloadStatCanceled();

private:
    // What the view did not follow (a WebPane::Refused), said in the status bar.
    void refused(int what, const QUrl &url);
    void search(bool backward);
    void releaseDownload();

    QTreeWidget *tree = nullptr;
    QProgressBar *progress = nullptr;
    QStatusBar *status = nullptr;
    // The last refusal or lost fetch, until the load it may have ended is over.
    QString loadNote;
    QString finishedNote;
    // The load now under way left a part out (a frame, a file the appliance did not send).
    bool frameRefused = false;
    // The page shown when a refusal was said: a load that ends on it keeps the word.
    QUrl refusedOn;
};
