#include "gui/monitor/webdocumentwindow.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/viewresources.h"
#include "gui/kit/webpane.h"
#include "gui/monitor/monitorresources.h"
#include "gui/sysmgmt/sysmgmtresources.h"
#include "gui/transport/networkaccessmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "gui/transport/transportresources.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

WebDocumentWindow::WebDocumentWindow(QWidget *parent)
    : QMainWindow(parent), Geom(QStringLiteral("StatsBrowser"), this)
{
    initMonitorResources();
    initViewResources();
    initTransportResources();
    initSysmgmtResources();
    pane = createWebPane(this);
    if (pane) {
        pane->widget()->setObjectName(QStringLiteral("webView"));
        pane->setRefusalHandler([this](WebPane::Refused what, const QUrl &url) { refused(what, url); });
        // A title attribute's bidi and control characters show as marks, as the page's titles do.
        pane->setToolTipForm(visibleText);
    }
}

WebDocumentWindow::~WebDocumentWindow()
{
    for (QObject *sender : {static_cast<QObject *>(downloadTask.data()), static_cast<QObject *>(downloadConnection.data()),
                            static_cast<QObject *>(accessManager)})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
}

void WebDocumentWindow::attachForm(QTreeWidget *treeWidget, QVBoxLayout *frameLayout, QProgressBar *progressBar,
                                   QStatusBar *statusBar)
{
    tree = treeWidget;
    progress = progressBar;
    status = statusBar;
    setAttribute(Qt::WA_DeleteOnClose);
    if (!pane) {
        frameLayout->addWidget(new QLabel(tr("The web engine cannot be loaded: pages cannot be shown."), this));
        return;
    }
    pane->widget()->setMinimumSize(400, 300);
    frameLayout->addWidget(pane->widget());
    // The page takes what the tree does not need.
    if (auto *splitter = findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({250, width() - 250});
}

void WebDocumentWindow::serveFrom(SSHConnection *pages)
{
    accessManager = new NetworkAccessManager(pages, this);
    connect(accessManager, &NetworkAccessManager::statusMessage, status,
            [this](const QString &message) { status->showMessage(message); });
    connect(accessManager, &NetworkAccessManager::fetchLost, this,
            [this](const QString &message) { loadNote = message; });
    // A part the appliance did not send (a picture, a frame) is said once the page is shown.
    connect(accessManager, &NetworkAccessManager::fetchRefused, this, [this](const QString &message) {
        loadNote = message;
        frameRefused = true;
    });
    // A chosen file too large to show here can still be kept whole.
    connect(accessManager, &NetworkAccessManager::chosenTooLarge, this, [this](const QString &) {
        if (saveAction && saveAction->isEnabled())
            loadNote += QLatin1Char(' ') + tr("Save keeps it on this computer.");
    });
    if (pane)
        pane->setAccessManager(accessManager);
}

void WebDocumentWindow::addSaveAction()
{
    QToolBar *bar = findChild<QToolBar *>(QStringLiteral("toolBar"));
    saveAction = bar->addAction(QIcon(QStringLiteral(":/res/down.svg")), tr("Save"), this, &WebDocumentWindow::save);
    saveAction->setEnabled(false);
}

void WebDocumentWindow::addFindActions(QToolBar *bar)
{
    bar->addAction(QIcon(QStringLiteral(":/res/find.svg")), tr("Find"), this, &WebDocumentWindow::find);
    bar->addAction(QIcon(QStringLiteral(":/res/find_next.svg")), tr("Find Next"), this, &WebDocumentWindow::findNext);
    bar->addAction(QIcon(QStringLiteral(":/res/find_prev.svg")), tr("Find Previous"), this,
                   &WebDocumentWindow::findPrevious);
}

QTreeWidgetItem *WebDocumentWindow::fileItem(const QString &path) const
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, FileRole).toInt() != 0 && (*it)->data(0, PathRole).toString() == path)
            return *it;
    return nullptr;
}

void WebDocumentWindow::loadFile(const QString &path)
{
    if (accessManager)
        accessManager->choose(path);
    if (pane)
        pane->load(QUrl::fromLocalFile(path));
}

void WebDocumentWindow::on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    if (!current || current->data(0, FileRole).toInt() == 0)
        return;
    loadFile(current->data(0, PathRole).toString());
    if (saveAction)
        saveAction->setEnabled(true);
    fileChosen(current);
}

void WebDocumentWindow::refused(int what, const QUrl &url)
{
    if (what == WebPane::Link) {
        linkClicked(url);
        return;
    }
    // A page's address may carry bidi controls that would turn what is read around.
    const QString address = visibleText(url.isLocalFile() ? url.toLocalFile() : url.toDisplayString());
    loadNote = what == WebPane::Form       ? tr("Form not sent: %1").arg(address)
               : what == WebPane::Download ? tr("Download refused: %1").arg(address)
               : what == WebPane::Frame    ? tr("Frame not shown: %1").arg(address)
                                           : tr("Page not followed: %1").arg(address);
    frameRefused = frameRefused || what == WebPane::Frame;
    refusedOn = pane ? pane->url() : QUrl();
    status->showMessage(loadNote);
}

void WebDocumentWindow::on_webView_loadStarted()
{
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->show();
}

void WebDocumentWindow::on_webView_loadProgress(int value) { progress->setValue(value); }

void WebDocumentWindow::on_webView_loadFinished(bool ok)
{
    progress->setValue(100);
    progress->hide();
    // A load that ended in a refusal or a lost session says so, not only that it failed;
    // so does one that left a part of its page out (a frame).
    // So does one whose page stayed, or that the engine blocked itself: its own end of a
    // navigation that was refused.
    static const QUrl blocked(QStringLiteral("about:blank#blocked"));
    const bool stayed = pane && !refusedOn.isEmpty() && (pane->url() == refusedOn || pane->url() == blocked);
    if ((!ok || frameRefused || stayed) && !loadNote.isEmpty())
        status->showMessage(loadNote);
    else
        status->showMessage(ok ? tr("Download complete.") : tr("Download failed."), 1500);
    finishedNote = loadNote;
    loadNote.clear();
    frameRefused = false;
    refusedOn.clear();
}

void WebDocumentWindow::on_webView_urlChanged(QUrl url)
{
    bool &cleared = historyClearedOnce();
    if (!cleared && pane) {
        cleared = true;
        pane->clearHistory();
    }
    const QUrl file = WebPane::toFileUrl(url);
    if (!file.isLocalFile())
        return;
    if (QTreeWidgetItem *item = fileItem(file.toLocalFile())) {
        const bool blocked = tree->blockSignals(true);
        tree->setCurrentItem(item);
        tree->blockSignals(blocked);
    }
}

void WebDocumentWindow::find()
{
    bool ok = false;
    const QString text =
        OwnedInputDialog::getText(this, tr("Find text"), tr("Text:"), QLineEdit::Normal, findTextValue, &ok);
    if (!ok)
        return;
    findTextValue = text;
    // The old text's marks go; with Highlight on, the search marks the new text's matches.
    highlight(false);
    findNext();
}

void WebDocumentWindow::findNext() { search(false); }

void WebDocumentWindow::findPrevious() { search(true); }

void WebDocumentWindow::search(bool backward)
{
    if (!pane)
        return;
    pane->widget()->setFocus();
    const QString text = findTextValue;
    QPointer<WebDocumentWindow> self(this);
    auto report = [self, text](bool found) {
        if (!self)
            return;
        if (!found && !text.isEmpty())
            self->status->showMessage(tr("Searched text \"%1\" not found.").arg(text));
        else
            self->status->clearMessage();
    };
    // Every match is marked only while Highlight is on; otherwise the next one is selected.
    if (highlightAction && highlightAction->isChecked())
        pane->findText(text, backward, report);
    else
        pane->selectText(text, backward, report);
}

void WebDocumentWindow::highlight(bool checked)
{
    if (!pane)
        return;
    // The engine marks every match of its search; an empty search takes them all away.
    pane->findText(QString(), false, nullptr);
    if (checked && !findTextValue.isEmpty())
        pane->findText(findTextValue, false, nullptr);
}

void WebDocumentWindow::linkClicked(QUrl url)
{
    // Nothing leaves the window, whoever clicked: a page could click for the user.
    loadNote = tr("Link not followed: %1").arg(visibleText(url.toDisplayString()));
    refusedOn = pane ? pane->url() : QUrl();
    status->showMessage(loadNote);
}

void WebDocumentWindow::save()
{
    if (!pane || downloadTask)
        return;
    const QString remotePath = pane->url().toLocalFile();
    // K/D/a.html of /data/statistics/K/D/a.html, its slashes made dashes.
    // Each name as the window shows it (a name in UTF-8 read as such, its bidi controls marks).
    QStringList parts = remotePath.section(QLatin1Char('/'), -3).split(QLatin1Char('/'));
    for (QString &part : parts)
        part = visibleName(part);
    const QString proposed = parts.join(QLatin1Char('-'));
    const QString caption = tr("Save statistics as...");
    const QString start = rememberedPath(caption, QStringLiteral("?$home"));
    saveFileName = askSaveFileName(this, caption, start + QLatin1Char('/') + proposed);
    if (saveFileName.isEmpty())
        return;
    storeRememberedPath(caption, QFileInfo(saveFileName).absolutePath());

    progressDialog = new QProgressDialog(tr("Downloading statistics"), tr("&Cancel"), 0, 0, this);
    progressDialog->setWindowModality(Qt::ApplicationModal);
    progressDialog->setMinimumDuration(0);
    progressDialog->setValue(0);
    progressDialog->show();

    if (!connection) {
        downloadTaskDone(QByteArray(), 1);
        return;
    }
    downloadConnection = connection->create(this, false, nullptr, 5);
    downloadTask = new SSHTaskEnBlock(QString(), QStringLiteral("export_stats ") + shellQuote(remotePath),
                                      downloadConnection, true);
    connect(downloadTask, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), this,
            &WebDocumentWindow::downloadTaskDone);
    downloadConnection->addTask(downloadTask);
    connect(progressDialog, &QProgressDialog::canceled, this, &WebDocumentWindow::downloadStatCanceled);
}

void WebDocumentWindow::downloadTaskDone(QByteArray output, int result)
{
    if (progressDialog)
        progressDialog->hide();
    const QString title = tr("Velkor GUI");
    if (result == 0) {
        // Written beside the chosen file and put in its place once whole: a full disk or any
        // other failure leaves a file it would replace as it was, whose rights the new one
        // keeps; a new one's are as the user's umask says.
        const QString why = saveLocalFile(saveFileName, output, LocalSave::UserFile);
        const bool saved = why.isEmpty();
        if (!saved) {
            QMessageBox box(QMessageBox::Information, title, tr("Cannot save the statistics: ") + why, QMessageBox::Ok,
                            this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
        } else {
            OwnedMsgBox::information(this, title, tr("Statistics have been saved."), QMessageBox::Ok);
        }
    } else {
        OwnedMsgBox::information(this, title, tr("Cannot download the statistics"), QMessageBox::Ok);
    }
    if (downloadTask)
        downloadTask->deleteLater();
    releaseDownload();
}

void WebDocumentWindow::downloadStatCanceled()
{
    if (downloadTask) {
        disconnect(downloadTask, nullptr, this, nullptr);
        if (downloadConnection)
            downloadConnection->removeWaitingTask(downloadTask);
        delete downloadTask;
    }
    releaseDownload();
}

void WebDocumentWindow::releaseDownload()
{
    if (downloadConnection)
        downloadConnection->close(true, 0);
    downloadConnection = nullptr;
    downloadTask = nullptr;
    delete progressDialog;
}
