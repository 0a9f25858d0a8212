/*
 * Implements the help browser's window around a web engine view, inside the library that the
 * program loads on demand. velkor_open_help_browser stores the host table first and then creates a
 * window, since the constructor already calls through that table. Clicked links do not navigate by
 * themselves: the page refuses them and signals the window, which loads local files itself and
 * hands other addresses to the host. Titles and search results arrive from the engine later
 * through callbacks, which check that the window still exists.
 */
#include "gui/kit/browserwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineView>


namespace {

// Shared by all windows of this library. It has to be set before the first Browser is constructed,
// and the table must outlive the windows because only the pointer is kept.
const BrowserHost *host;

// Hands every followed link to the window instead of navigating by itself.
class DelegatingPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

signals:
    void linkClicked(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Only clicks in the main frame are held back. Loads started by the window, steps through
        // the history and navigation inside frames pass, otherwise loadUrl would be refused as
        // well.
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            emit linkClicked(url);
            return false;
        }
        return true;
    }
};

// Each step multiplies or divides by this factor, so from 1.0 the upper limit is reached after 15
// steps and the lower one after 17.
constexpr double zoomStep = 1.1;
constexpr double zoomMinimum = 0.2;
constexpr double zoomMaximum = 4.0;
// The web engine ignores factors below this one.
constexpr double engineZoomMinimum = 0.25;

QAction *makeAction(QObject *parent, const QString &text, const char *icon, const char *shortcut = nullptr)
{
    auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, parent);
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return action;
}

} // namespace

Browser::Browser(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    host->initResources();
    // The window frees itself when closed, so it must be created with new, and code that runs
    // later has to guard its pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Created without a parent; the layout of the frame below adopts it. The page is a child of
    // the view and goes with it.
    view = new QWebEngineView;
    auto *page = new DelegatingPage(view);
    view->setPage(page);
    statusBar()->setSizeGripEnabled(true);

    backAction = makeAction(this, tr("Back"), ":/res/back.svg");
    forwardAction = makeAction(this, tr("Forward"), ":/res/forward.svg");
    homeAction = makeAction(this, tr("Help Index"), ":/res/gohome.svg");
    findAction = makeAction(this, tr("Find"), ":/res/find.svg", "Ctrl+F");
    findNextAction = makeAction(this, tr("Find Next"), ":/res/find_next.svg", "F3");
    findPrevAction = makeAction(this, tr("Find Previous"), ":/res/find_prev.svg", "Shift+F3");
    zoomResetAction = makeAction(this, tr("Default text size"), ":/res/zoom-1.svg", "Ctrl+=");
    zoomInAction = makeAction(this, tr("Increase text size"), ":/res/zoom-in.svg", "Ctrl++");
    zoomOutAction = makeAction(this, tr("Decrease text size"), ":/res/zoom-out.svg", "Ctrl+-");
    connect(backAction, &QAction::triggered, this, [this] {
        view->back();
        // back() only starts the step, so the buttons are updated from the event loop rather than
        // at once.
        QMetaObject::invokeMethod(this, &Browser::updateNavigation, Qt::QueuedConnection);
    });
    connect(forwardAction, &QAction::triggered, this, [this] {
        view->forward();
        QMetaObject::invokeMethod(this, &Browser::updateNavigation, Qt::QueuedConnection);
    });
    connect(homeAction, &QAction::triggered, this, &Browser::home);
    connect(findAction, &QAction::triggered, this, qOverload<>(&Browser::find));
    connect(findNextAction, &QAction::triggered, this, &Browser::findNext);
    connect(findPrevAction, &QAction::triggered, this, &Browser::findPrev);
    // The three actions share one slot, which tells them apart by sender(); it therefore has to be
    // reached through these signals and not by a direct call.
    for (QAction *zoomAction : {zoomResetAction, zoomInAction, zoomOutAction})
        connect(zoomAction, &QAction::triggered, this, &Browser::zoom);

    navigationBar = addToolBar(tr("Navigation"));
    navigationBar->addActions({backAction, forwardAction, homeAction});
    navigationBar->addSeparator();
    navigationBar->addActions({findAction, findNextAction, findPrevAction});
    navigationBar->addSeparator();
    navigationBar->addActions({zoomInAction, zoomOutAction});

    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(tr("&Close"), this, &QWidget::close);
    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    // The menus use the same action objects as the tool bar, so enabling or disabling one changes
    // both places.
    viewMenu->addActions({findAction, findNextAction, findPrevAction});
    viewMenu->addSeparator();
    viewMenu->addActions({zoomInAction, zoomOutAction, zoomResetAction});
    QMenu *navigationMenu = menuBar()->addMenu(tr("&Navigation"));
    navigationMenu->addActions({backAction, forwardAction});
    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(QIcon(QStringLiteral(":/res/help.svg")), tr("&About Qt"), this, &Browser::aboutQt);
    helpMenu->addAction(QIcon(QStringLiteral(":/res/velkorlogo16.svg")), tr("&About"), this, &Browser::about);

    setWindowTitle(tr("Velkor Help"));
    // Queued, because the signal is emitted while the engine is still asking whether it may
    // navigate. The new load or window starts only after that question has been answered.
    connect(page, &DelegatingPage::linkClicked, this, &Browser::follow, Qt::QueuedConnection);

    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    auto *layout = new QGridLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setCentralWidget(frame);
    view->setFocus();
    // Lets eventFilter replace the context menu when it is opened over a link.
    view->installEventFilter(this);
    textZoom = 1.0;

    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString &url) { statusBar()->showMessage(url); });
    connect(view, &QWebEngineView::loadProgress, this, &Browser::updateNavigation);
    connect(view, &QWebEngineView::loadFinished, this, &Browser::updateNavigation);
}

// The returned window deletes itself on closing, so the caller must not delete it or rely on the
// pointer for long.
Browser *Browser::openWindow(QWidget *parent, const QUrl &url, Qt::WindowFlags flags)
{
    auto *browser = new Browser(parent, flags);
    browser->loadUrl(url);
    browser->show();
    browser->raise();
    return browser;
}

void Browser::loadUrl(const QUrl &url)
{
    view->load(url);
    updateNavigation();
}

// Handles both clicked links and the context menu's choices. If the host offers no openOutside, a
// remote address is loaded in this window.
void Browser::follow(const QUrl &url)
{
    if (!url.isLocalFile() && host->openOutside)
        host->openOutside(url, this);
    else
        loadUrl(url);
}

void Browser::home()
{
    loadUrl(QUrl::fromLocalFile(host->applicationDir() + QStringLiteral("/doc/html/index.html")));
}

// Runs repeatedly during a load, so that the title and the buttons follow its progress. The button
// states are set at once, while the title follows when the script's answer comes in.
void Browser::updateNavigation()
{
    // The engine names a page without a title after its address; the document's own
    // title tells the two apart.
    QPointer<Browser> self(this);
    view->page()->runJavaScript(QStringLiteral("document.title"), [self](const QVariant &result) {
        if (!self)
            return;
        QString title = result.toString().trimmed();
        // A page without a title leaves the window title as it was.
        if (title.isEmpty())
            return;
        // Only the first letter is raised: "search results" becomes "Search results - Velkor
        // Help".
        title[0] = title.at(0).toUpper();
        if (title != self->pageTitle) {
            self->pageTitle = title;
            self->setWindowTitle(tr("%1 - Velkor Help").arg(title));
        }
    });
    backAction->setEnabled(view->history()->canGoBack());
    forwardAction->setEnabled(view->history()->canGoForward());
}

void Browser::about()
{
    host->about();
}

void Browser::aboutQt()
{
    host->aboutQt(this);
}

void Browser::find(QWebEnginePage::FindFlags flags)
{
    // The dialog is a child of this window and dies with it if the window is destroyed while the
    // question is open. The QPointer then turns null, ok becomes false, and the function returns
    // without touching any member.
    QPointer<QInputDialog> dialog = new QInputDialog(this);
    dialog->setWindowTitle(tr("Find"));
    dialog->setLabelText(tr("Text:"));
    dialog->setTextValue(findText);
    const bool ok = host->execDialog(*dialog) == QDialog::Accepted && dialog;
    const QString text = ok ? dialog->textValue() : QString();
    delete dialog;
    if (!ok)
        return;
    // Kept for Find Next and Find Previous, and offered as the initial text the next time.
    findText = text;
    search(flags, true);
}

void Browser::find()
{
    find(QWebEnginePage::FindFlags());
}

void Browser::findNext()
{
    findAgain(QWebEnginePage::FindFlags());
}

void Browser::findPrev()
{
    findAgain(QWebEnginePage::FindBackward);
}

// Without a text to search for yet, the user is asked for one.
void Browser::findAgain(QWebEnginePage::FindFlags flags)
{
    if (findText.trimmed().isEmpty())
        find(flags);
    else
        search(flags, false);
}

// Starts a search for the stored text. A miss is told in a message box after the Find dialog, but
// only in the status bar when repeating a search, so that pressing F3 again is not interrupted.
void Browser::search(QWebEnginePage::FindFlags flags, bool reportInBox)
{
    // Copied, so that the message names the text of this search even if findText has changed
    // before the answer arrives.
    const QString text = findText;
    QPointer<Browser> self(this);
    // The engine answers later; the window may be gone by then.
    view->findText(text, flags, [self, text, reportInBox](const QWebEngineFindTextResult &result) {
        if (!self || result.numberOfMatches() > 0)
            return;
        if (reportInBox) {
            QMessageBox box(QMessageBox::Warning, tr("Velkor GUI"), tr("Text was not found."), QMessageBox::Ok, self);
            host->execDialog(box);
        } else {
            // The message disappears after 10000 ms, that is ten seconds.
            self->statusBar()->showMessage(tr("The text '%1' not found").arg(text), 10000);
        }
    });
}

void Browser::zoom()
{
    const QObject *origin = sender();
    if (origin == zoomResetAction) {
        textZoom = 1.0;
    } else {
        if (origin == zoomInAction)
            textZoom *= zoomStep;
        else if (origin == zoomOutAction)
            textZoom /= zoomStep;
        // Bounds the stored factor, so that further steps at a limit do not pile up and have to be
        // undone.
        textZoom = qBound(zoomMinimum, textZoom, zoomMaximum);
    }
    // A stored factor of 0.2 is passed on as 0.25, because the engine would ignore the smaller
    // value.
    view->setZoomFactor(qMax(textZoom, engineZoomMinimum));
}

// Takes over only a context menu opened on a link; all other events, and menus elsewhere on the
// page, keep their usual handling.
bool Browser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != view || event->type() != QEvent::ContextMenu)
        return QMainWindow::eventFilter(watched, event);
    const QWebEngineContextMenuRequest *request = view->lastContextMenuRequest();
    const QUrl link = request ? request->linkUrl() : QUrl();
    if (link.isEmpty())
        return QMainWindow::eventFilter(watched, event);
    QMenu menu(this);
    QAction *open = menu.addAction(tr("Open link"));
    QAction *openNew = menu.addAction(tr("Open Link In New Window"));
    QAction *copy = menu.addAction(tr("Copy target location"));
    QAction *chosen = host->execMenu(menu, static_cast<QContextMenuEvent *>(event)->globalPos());
    if (chosen == open) {
        follow(link);
    } else if (chosen == openNew) {
        // The new window gets this window's parent, not this window, so closing this one leaves it
        // open. Addresses that are not local go to follow, as for a plain click.
        if (link.isLocalFile())
            openWindow(parentWidget(), link);
        else
            follow(link);
    } else if (chosen == copy) {
        QApplication::clipboard()->setText(link.toString(), QClipboard::Clipboard);
        // The selection clipboard is the one pasted with the middle mouse button on X11; Qt
        // ignores this call where the platform has none.
        QApplication::clipboard()->setText(link.toString(), QClipboard::Selection);
    }
    // The event counts as handled even if no entry was chosen, so the engine's own menu does not
    // appear after this one.
    return true;
}

void setBrowserHost(const BrowserHost *from) { host = from; }

// Found by name through QLibrary, so the name and the parameters must match what the program casts
// the address to.
void velkor_open_help_browser(const BrowserHost *from, QWidget *parent, const QUrl &url)
{
    setBrowserHost(from);
    Browser::openWindow(parent, url);
}

#include "browserwindow.moc"
