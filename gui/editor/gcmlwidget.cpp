/*
 * Opens a configuration in the editor window, builds the tree over it and keeps private copies of
 * its text. A local file comes through openFile, one from the appliance through
 * asynchronousOpenRemote, which connects, locks and downloads in steps. Both have the shared
 * engine llcfg load the text, and it calls back into the static file callbacks here for its
 * streams. Those callbacks get no window, so their input lies in process-wide variables that must
 * be set before the load. Both ways end in loadReport and buildTree; after that, timers drive the
 * autosave and the error list.
 */
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/plaintext.h"

#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/relevantsdockwidget.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/commitprocedure.h"
#include "gui/editor/editoractions.h"
#include "gui/editor/verifier.h"
#include "gui/kit/aboutdialog.h"
#include "gui/kit/appdir.h"
#include "gui/kit/browser.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/preferences.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "runtime/logcapture.h"
#include "runtime/util.h"
#include "runtime/qt/codec.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// Process-wide state of the editor and of the engine's file callbacks.
bool editable = true;
// Held in a function so that it is made at first use. The QPointer turns null when the window is
// destroyed, so a caller of instance() has to expect null.
QPointer<GCMLWidget> &theWindow()
{
    static QPointer<GCMLWidget> w;
    return w;
}
// Not owned here: install replaces the pointer without deleting what it pointed to.
EditorParts *installedParts = nullptr;
// Set by the first open that binds the engine, local or remote. Later opens skip the binding and
// keep the callbacks of that first one.
bool callbacksInstalled = false;
// The real path behind "/velkor.cml", the name under which the engine knows a local main file.
// Includes are looked up from this file's directory.
QString localMainFile;
// True from the start of a local load until its main file has been opened; the requests after that
// are taken as includes.
bool openingMainFile = false;
// The user's "No to All" for the load in progress: further files that cannot be opened are passed
// over without a question.
bool noToAll = false;
// From the name the engine asked for to the real path that was opened. openFile uses it to put
// real paths into the load's messages.
QHash<QString, QString> pathMap;
QPointer<SSHConnection> &editorConn()
{
    static QPointer<SSHConnection> c;
    return c;
}
QPointer<RemoteFilesManager> &remoteFilesPtr()
{
    static QPointer<RemoteFilesManager> m;
    return m;
}
// Stands for one remote open in progress. Deleting it retires the progress dialog, so an exit need
// not deal with the dialog itself.
QPointer<QObject> &openMarker()
{
    static QPointer<QObject> m;
    return m;
}
QString progressLabel;
QPointer<QProgressDialog> &openProgress()
{
    static QPointer<QProgressDialog> p;
    return p;
}
// The source the next remote request is to be read from. remoteOpenCallback takes it and clears
// it, so the main file uses it and the includes come by their own paths.
QString pendingSpec;
// From this many items on, the tree's build shows its progress.
constexpr int largeTree = 20000;

// The engine over the compiled schema, bound the first time: the program starts without it.
// False, after a box that says so, when the schema's records cannot be loaded.
bool initEngine(QWidget *window, LLCfg::FileOpenHook open, LLCfg::AccessHook access)
{
    // Stays false after a failed load of the tables, so a later open tries again; once true, the
    // tables are not loaded a second time.
    static bool bound = false;
    if (!bound && !install_schema_tables()) {
        OwnedMsgBox::critical(window, QStringLiteral("Velkor GUI"),
                              QStringLiteral("The configuration schema could not be loaded: the library of its "
                                             "records is missing beside the program."));
        return false;
    }
    bound = true;
    llcfg.init(open, access);
    return true;
}

QPointer<TemporaryFile> &mainCopy()
{
    static QPointer<TemporaryFile> c;
    return c;
}

// Local copies of configurations hold secrets: they live in the private copy directory.
QString privateTemplate()
{
    return privateCopyDir() + QStringLiteral("/VelkorGUItmp");
}

// Returns null both when the source cannot be read and when the copy cannot be written. With a
// null parent the caller owns the result, and has to switch auto-removal off before deleting it if
// the file is to stay.
TemporaryFile *privateCopyOf(const QString &file, QObject *parent)
{
    QFile source;
    QString why;
    if (!openRegularFile(source, file, QIODevice::ReadOnly, &why))
        return nullptr;
    auto *copy = new TemporaryFile(privateTemplate(), parent);
    if (copy->fileName().isEmpty() || !saveLocalFile(copy->fileName(), source.readAll(), LocalSave::OwnerOnly).isEmpty()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// A directory opens as a stream too, and reads as an empty text: it is no file to read.
// Only a regular file is read: opened without waiting (a FIFO's open waits for a writer),
// then looked at; a folder, a FIFO or a device is refused before a byte is read.
FILE *openStream(const QString &path, const char *mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself. A folder gives EISDIR, a FIFO or a
        // device EINVAL.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Read from what was looked at: the name may stand for a FIFO by now.
    if (mode[0] == 'r' && !std::strchr(mode, '+')) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // From here the stream owns the descriptor. If fdopen fails, control drops to the close
        // below, so the descriptor is not leaked.
        if (FILE *stream = ::fdopen(fd, mode))
            return stream;
    }
    // The engine reads through here; a file it writes goes through its own writer.
    ::close(fd);
    errno = EINVAL;
    return nullptr;
}

bool cancelled()
{
    return openProgress() && openProgress()->wasCanceled();
}

}  // namespace

EditorParts *EditorParts::instance()
{
    return installedParts;
}

void EditorParts::install(EditorParts *parts)
{
    installedParts = parts;
}

// Builds the window from the inside out: factories, actions, the menus and tool bar filled from
// them, the splitter, the docks. A configuration on the appliance is only scheduled here and opens
// from the event loop after the constructor has returned; a local one waits for a call of
// openFile.
GCMLWidget::GCMLWidget(QWidget *owner, bool editableArg, SSHConnection *ownerConnectionArg, const QString &spec)
    : QMainWindow(nullptr), Geom(QStringLiteral("gcml"), this)
{
    initTreeResources();
    // Defaults go in only where nothing has been installed, so a factory set up before the first
    // window stays in force.
    if (!DetailPaneFactory::instance())
        installDetailPanes();
    if (!TreeEditing::instance())
        installTreeEditing();
    theWindow() = this;
    ownerConnection = ownerConnectionArg;
    editable = editableArg;
    setWindowTitle(title);
    // Compared by class name through the meta-object, which needs no header of that class. Another
    // kind of owner is not remembered.
    if (owner && owner->inherits("RUVOWidget"))
        ownerWindow = owner;
    lastIncludePath = QStringLiteral("/usr/local/velkor/conf/samples/include");

    if (!EditorParts::instance())
        EditorParts::install(EditorActions::standard());
    if (EditorParts *parts = EditorParts::instance())
        parts->createActions(this, revisionOfSpec(spec));

    auto *toolBar = new QToolBar(QStringLiteral("Configuration Toolbar"), this);
    toolBar->setIconSize(QSize(16, 16));
    fillToolBar(toolBar, toolBarItems);
    addToolBar(toolBar);
    setBaseSize(800, 600);

    menuBar()->addMenu(QStringLiteral("&File"))->addActions(fileMenuActions);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions(editMenuActions);
    // A greyed entry's tip says why it is refused.
    edit->setToolTipsVisible(true);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(toolBar->toggleViewAction());
    for (QObject *item : std::as_const(viewMenuItems)) {
        if (auto *action = qobject_cast<QAction *>(item))
            view->addAction(action);
        else if (auto *menu = qobject_cast<QMenu *>(item))
            view->addMenu(menu);
    }
    menuBar()->addMenu(QStringLiteral("&Insert"))->addActions(insertMenuActions);
    menuBar()->addMenu(QStringLiteral("&Verify"))->addActions(verifyMenuActions);
    menuBar()->addMenu(QStringLiteral("&Settings"))->addActions(settingsMenuActions);
    menuBar()->addMenu(QStringLiteral("&Help"))->addActions(helpMenuActions);

    auto *splitter = new Splitter(this, QStringLiteral("gcml"));
    treeViewPtr = new TreeView(splitter);
    treeViewPtr->setObjectName(QStringLiteral("configurationTree"));
    detailStack = new QStackedWidget(splitter);
    detailStack->resize(450, 600);
    // The tree takes what the detail pane leaves of the default width, until the user moves it.
    splitter->setSizes({350, 450});
    splitter->restorePos();
    treeViewPtr->header()->hide();
    treeViewPtr->installEventFilter(this);
    treeViewPtr->setSelectionMode(QAbstractItemView::ExtendedSelection);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    restoreGeom(800, 600);

    errorRefreshTimer = new QTimer(this);
    errorRefreshTimer->setSingleShot(true);
    errorRefreshTimer->setInterval(400);
    connect(errorRefreshTimer, &QTimer::timeout, this, &GCMLWidget::doRefreshErrorListNow);

    if (ownerConnection) {
        if (isValidSpec(spec)) {
            openRemote(QStringLiteral("/usr/local/velkor/conf/velkor.cml"), spec);
        } else {
            // Only the four spec forms open anything; another is reported, never run.
            QTimer::singleShot(0, this, [this] {
                OwnedMsgBox::critical(this, title, QStringLiteral("The configuration cannot be opened: the "
                                                                  "requested source is not valid."));
                kill();
            });
        }
    }

    createRelevantsDocks();
    if (EditorParts *parts = EditorParts::instance())
        parts->createDocks(this);
    // Comes last, once the actions exist: it walks editableActions and greys them in a read-only
    // window.
    setEditable(editable);
}

// The printer thread of a reference copy; it ends before the copy is taken, at the latest
// with the window.
struct GCMLWidget::PendingCopy {
    QString file;
    // Written by the printer thread, as messages is. Neither may be read before the thread has
    // been joined; until a save has answered, the value counts as a failure.
    int result = -1;
    log_capture messages;
    std::thread printer;
    ~PendingCopy()
    {
        // takeReferenceCopy has joined the thread already when it lets the object go, and joining
        // twice would throw. In a window closed early the join happens here.
        if (printer.joinable())
            printer.join();
    }
};

GCMLWidget::~GCMLWidget()
{
    // A copy never taken holds the configuration too: it goes with the others once printed.
    if (pendingCopy)
        temporaryFiles << pendingCopy->file;
    // Waits for the printer thread, which may still be writing its file; the removal below must
    // not come before it ends.
    pendingCopy.reset();
    for (const QString &file : std::as_const(temporaryFiles))
        QFile::remove(file);
}

bool GCMLWidget::isEditable()
{
    return editable;
}

// Changes the flag and the actions but not the window's title. The title reads the flag when
// setTitle is next called, so a remote open settles this first and sets the title after.
void GCMLWidget::setEditable(bool on)
{
    editable = on;
    for (QAction *action : std::as_const(editableActions))
        action->setEnabled(on);
}

GCMLWidget *GCMLWidget::instance()
{
    return theWindow();
}

RemoteFilesManager *GCMLWidget::remoteFiles()
{
    return remoteFilesPtr();
}

SSHConnection *GCMLWidget::editorConnection()
{
    return editorConn();
}

// Cuts the revision out of a spec without judging it. In "$(co -p1.4 ..." the second word is
// "-p1.4", and without its first two characters that leaves "1.4". Specs of another form give a
// null string, and callers check the result with isValidRevision.
QString GCMLWidget::revisionOfSpec(const QString &spec)
{
    if (spec.isEmpty() || !spec.startsWith(QLatin1String("$(co -p")))
        return QString();
    return spec.section(QLatin1Char(' '), 1, 1).mid(2);
}

// Accepts numbers joined by single dots, such as "2" or "1.12", and refuses "", "1." and "1.a". \A
// and \z hold the match to the whole string; a plain $ would let a final newline through.
bool GCMLWidget::isValidRevision(const QString &revision)
{
    static const QRegularExpression form(QStringLiteral("\\A[0-9]+(\\.[0-9]+)*\\z"));
    return form.match(revision).hasMatch();
}

QString GCMLWidget::revisionSpec(const QString &revision)
{
    if (!isValidRevision(revision))
        return QString();
    return QStringLiteral("$(co -p") + revision + QStringLiteral(" /usr/local/velkor/conf/velkor.cml 2>/dev/null)");
}

// A null spec means the configuration in force; an empty one that is not null matches no form and
// is refused. A "$" spec is judged by taking its revision out, building the spec again and
// comparing: "$(co -p1.4 other)" yields 1.4, the rebuilt text names velkor.cml, the two differ and
// the spec is refused.
bool GCMLWidget::isValidSpec(const QString &spec)
{
    if (spec.isNull())
        return true;
    if (spec.startsWith(QLatin1Char('!')))
        return spec.size() > 1;
    // A sample is read from the appliance's sample directory only.
    if (spec.startsWith(QLatin1Char('@'))) {
        // The prefix is tested on the path as given and again after cleanPath, since ".." can lead
        // out of the directory: "/usr/local/velkor/conf/samples/cml/../x.cml" passes the first
        // test, becomes "/usr/local/velkor/conf/samples/x.cml" and fails the second.
        static const QString samples = QStringLiteral("/usr/local/velkor/conf/samples/cml/");
        const QString path = spec.mid(1);
        return path.startsWith(samples) && QDir::cleanPath(path).startsWith(samples) && path.size() > samples.size();
    }
    // The revision command is built here, from the revision alone.
    return spec.startsWith(QLatin1Char('$')) && revisionSpec(revisionOfSpec(spec)) == spec;
}

QString GCMLWidget::autosaveFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/autosave.cml");
}

QObject *GCMLWidget::targetForAction(const QString &)
{
    if (!modelPtr || !treeViewPtr)
        return nullptr;
    return qobject_cast<TIGCMLCfg *>(modelPtr->itemFromIndex(treeViewPtr->currentIndex()));
}

// Turns a few keys pressed in the tree into actions of the current item. An event that is not used
// goes to the base class unchanged; a used one ends here, so the tree does not act on it too.
bool GCMLWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != treeViewPtr || event->type() != QEvent::KeyPress || !modelPtr)
        return QMainWindow::eventFilter(watched, event);
    auto *item = qobject_cast<TIGCMLCfg *>(modelPtr->itemFromIndex(treeViewPtr->currentIndex()));
    if (!item)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped so that Insert on the number pad counts as the plain key.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    int action = 0;
    if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier)
        action = 18;
    else if (key->key() == Qt::Key_Insert && mods == Qt::ControlModifier)
        action = 34;
    else if (key->key() == Qt::Key_I && mods == Qt::ControlModifier)
        action = 20;
    if (!action)
        return QMainWindow::eventFilter(watched, event);
    item->performAction(action);
    return true;
}

// Asks before anything lasting happens: when the user stays, the event is ignored and the lock on
// the appliance is kept. Only a confirmed close unlocks it and schedules the window's deletion.
void GCMLWidget::closeEvent(QCloseEvent *event)
{
    delete progressDialog.data();
    if (llcfg.isModified()
        && MessageBox::warning(this, title, QStringLiteral("Do you really want to quit without saving the changes?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    if (lockerPtr && lockerPtr->isLocked())
        lockerPtr->unlock();
    QMainWindow::closeEvent(event);
    event->accept();
    deleteLater();
    Broadcast::refreshToolButtons();
}

// Closes without a question. Clearing the modified mark first is what keeps closeEvent from
// asking, so changes in the tree are given up.
void GCMLWidget::kill()
{
    llcfg.setModified(false);
    close();
}

// Takes down a window whose opening came to nothing, without closeEvent and its question. The view
// lets go of the model before the model is deleted.
void GCMLWidget::discard()
{
    if (treeViewPtr)
        treeViewPtr->setModel(nullptr);
    delete modelPtr.data();
    // Deleting a page takes it out of the stack, so the count falls with each round and the loop
    // ends.
    while (detailStack && detailStack->count() > 0)
        delete detailStack->widget(0);
    deleteLater();
}

// Called once after a load, then by its own timer. The timer is single-shot and restarted on the
// last line, so ten seconds lie between the end of one save and the start of the next, and a slow
// save or an open message box cannot overlap another save.
void GCMLWidget::autoSave()
{
    if (!autosaveTimer) {
        autosaveTimer = new QTimer(this);
        autosaveTimer->setInterval(10000);
        autosaveTimer->setSingleShot(true);
        connect(autosaveTimer, &QTimer::timeout, this, &GCMLWidget::autoSave);
    }
    const QString file = autosaveFile();
    const QString dir = QFileInfo(file).path();
    // The copy holds the configuration's secrets: its directory is the user's alone.
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An unchanged tree is the text last read or written, which has been read already.
    const unsigned check = llcfg.isModified() ? unsigned(SAVE_READ_BACK) : 0u;
    // The last argument leaves the modified mark alone: an autosave is not the user's save, and
    // closing must still ask.
    if (llcfg.save(QFile::encodeName(file).constData(), check, true) >= 0) {
        autosaveRefusal.clear();
    } else if (const cml_read_back_error *refused = llcfg.saveReadBackError()) {
        const QString seen = from8bit(refused->message.c_str()) + QLatin1Char('\n') + from8bit(refused->node.c_str());
        // A refusal comes back every ten seconds while the tree stays as it is, so it is shown
        // once and then again only when its text changes. A successful save clears the memory.
        if (seen != autosaveRefusal) {
            autosaveRefusal = seen;
            readBackRefused(QStringLiteral("The configuration was not saved to the autosave file %1.").arg(file));
        }
    }
    autosaveTimer->start();
}

// Creates an empty private file that outlives the object made here. The caller must remove it or
// list it in temporaryFiles, which the destructor clears away. An empty result means failure,
// already shown to the user.
QString GCMLWidget::newTemporaryFile()
{
    TemporaryFile file(privateTemplate(), nullptr);
    file.setAutoRemove(false);
    if (file.fileName().isEmpty())
        OwnedMsgBox::critical(this, title, QStringLiteral("Cannot create temporary file.\n\n") + file.reason(),
                              QMessageBox::Ok);
    return file.fileName();
}

QString GCMLWidget::tmpCopy(int flags)
{
    return copyTree(unsigned(flags), QString());
}

// Unlike tmpCopy, this has the text read back, since it is going to the appliance; a text that
// would not load again is refused with this message.
QString GCMLWidget::uploadCopy()
{
    return copyTree(SAVE_READ_BACK, QStringLiteral("The configuration was not uploaded to Velkor."));
}

// Prints the tree into a new private file and returns its name, or a null string after telling the
// user why not. On failure the file is removed here, so a caller has nothing to tidy up; on
// success it becomes the caller's.
QString GCMLWidget::copyTree(unsigned flags, const QString &refusal)
{
    const QString file = newTemporaryFile();
    if (file.isEmpty())
        return QString();
    if (llcfg.save(QFile::encodeName(file).constData(), flags | SAVE_SCRATCH, true) < 0) {
        // readBackRefused answers false when the save failed for another cause, and the general
        // message follows instead. Either way the user sees one box.
        if (!refusal.isEmpty() && readBackRefused(refusal))
            QFile::remove(file);
        else
            temporaryCopyFailed(file);
        return QString();
    }
    return file;
}

// Explains a save that was refused because its text would not load again. False means that the
// last save failed for some other reason and nothing has been shown, so the caller gives its own
// message.
bool GCMLWidget::readBackRefused(const QString &lead)
{
    const cml_read_back_error *refused = llcfg.saveReadBackError();
    if (!refused)
        return false;
    const QString message = from8bit(refused->message.c_str());
    QString text = lead
                   + QStringLiteral(" Its text would not load again, so nothing was written: the file stays as it "
                                    "was and the tree as you left it.\n\n")
                   + message;
    // Most of the reader's messages name their line; the others get it here.
    if (!message.contains(QLatin1String("Line ")) && refused->line > 0)
        text += QStringLiteral("\nLine %1 of the text").arg(refused->line);
    if (!refused->node.empty())
        text += QStringLiteral("\nNode: ") + from8bit(refused->node.c_str());
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
    // The text quotes the configuration, which may hold angle brackets; as plain text they appear
    // as they are.
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
    return true;
}

void GCMLWidget::temporaryCopyFailed(const QString &file)
{
    const QString reason = saveFailure();
    QFile::remove(file);
    OwnedMsgBox::critical(this, title, QStringLiteral("Save to local temporary file failed.") + reason, QMessageBox::Ok);
}

// Starts with a line break so that it can be added to a finished sentence. With no error number it
// is empty and the sentence stands alone.
QString GCMLWidget::saveFailure()
{
    const int error = llcfg.saveErrno();
    return error ? QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error)) : QString();
}

// Prints the freshly loaded tree on a second thread while buildTree makes the items. The tree must
// not be changed until takeReferenceCopy has joined that thread. The raw pointer in the thread
// stays valid because pendingCopy owns the object, whose destructor waits; the file name is
// captured by value.
void GCMLWidget::startReferenceCopy()
{
    referenceCopy = QString();
    const QString file = newTemporaryFile();
    if (file.isEmpty())
        return;
    auto copy = std::make_unique<PendingCopy>();
    copy->file = file;
    // Only the library runs there: its messages are held until the copy is taken.
    copy->printer = std::thread([pending = copy.get(), name = QFile::encodeName(copy->file)] {
        log_capture_begin(&pending->messages);
        pending->result = llcfg.saveCopy(name.constData(), SAVE_SCRATCH);
        log_capture_end();
    });
    pendingCopy = std::move(copy);
}

// Ends what startReferenceCopy began. With nothing pending, as after a failed load or a remote
// one, it does nothing, and moving the pointer out makes a second call harmless.
void GCMLWidget::takeReferenceCopy()
{
    if (!pendingCopy)
        return;
    const std::unique_ptr<PendingCopy> copy = std::move(pendingCopy);
    // The join must come before messages and result are read, since the thread writes both. The
    // messages are then replayed from this thread.
    copy->printer.join();
    log_replay(copy->messages);
    if (copy->result < 0) {
        temporaryCopyFailed(copy->file);
        return;
    }
    referenceCopy = copy->file;
    temporaryFiles << referenceCopy;
}

// Selects the item of the node at this path and centres it in the tree. If the path leads to no
// node, or the node has no item, it returns null and the selection stays.
TIGCMLCfg *GCMLWidget::jumpToPath(const QByteArray &path)
{
    cml_node *node = llcfg.findPath(path.constData(), 0);
    auto *item = node ? TIGCMLCfg::itemOf(node) : nullptr;
    if (!item || !modelPtr || !treeViewPtr)
        return nullptr;
    const QModelIndex index = modelPtr->indexForItem(item, 0);
    treeViewPtr->setCurrentIndex(index);
    treeViewPtr->scrollTo(index, QAbstractItemView::PositionAtCenter);
    treeViewPtr->setFocus(Qt::OtherFocusReason);
    return item;
}

QStringList GCMLWidget::nodeErrors(TIGCMLCfg *item) const
{
    return nodeErrorMap.value(item);
}

void GCMLWidget::refreshErrorList()
{
    // The tree has changed: a run in progress may walk nodes that are gone.
    if (errorMapBuilder)
        errorMapBuilder->abandon();
    if (listVerifier && listVerifier->isRunning())
        listVerifier->start();
    // Starting a running timer sets it back, so a burst of changes ends in one refresh: changes at
    // 0, 100 and 300 ms give a single one at 700 ms.
    errorRefreshTimer->start();
}

void GCMLWidget::doRefreshErrorListNow()
{
    if (EditorParts *parts = EditorParts::instance())
        parts->refreshErrors(this);
    else
        emit errorListRefreshed();
}

void GCMLWidget::refreshRelevants()
{
    if (relevantsWidget && rootItemPtr) {
        // A large tree has thousands of components: they are first listed when the dock
        // shows (or a proxy is chosen from the tree); until then no row can be checked.
        if (relevantsWidget->listsComponents() || relevantsWidget->isVisible())
            relevantsWidget->setProxies(findComponents());
        relevantsWidget->refreshRelevants();
    }
    if (EditorParts *parts = EditorParts::instance())
        parts->refreshRelevants(this);
}

void GCMLWidget::search()
{
    if (treeViewPtr)
        treeViewPtr->showFindBox();
}

void GCMLWidget::preferences()
{
    Preferences::instance(this)->show();
}

void GCMLWidget::about()
{
    AboutDialog dialog;
    execOwned(dialog);
}

void GCMLWidget::aboutQt()
{
    OwnedMsgBox::aboutQt(this, QString());
}

void GCMLWidget::help()
{
    openDocument(QUrl::fromLocalFile(applicationDir() + QStringLiteral("/doc/html/index.html")), nullptr, true);
}

void GCMLWidget::setTitle()
{
    setWindowTitle(editable ? titleBase : titleBase + QStringLiteral(" (read-only)"));
}

// ---- Opening ----

bool GCMLWidget::openFile(const QString &fileArg)
{
    // A null name asks the user for a file; an empty one, given or left by a cancelled dialog,
    // gives the window up. Each early exit discards the window, so the caller must not go on using
    // it after false. True means that a tree was built, which includes a file that failed to load
    // and that the user chose to edit all the same.
    QString file = fileArg;
    if (file.isNull())
        file = getOpenFileNameRemembered(this, QStringLiteral("Open configuration file"), QStringLiteral("?$program"),
                                         QStringLiteral("*.cml"));
    titleBase = QStringLiteral("Velkor GUI (%1)").arg(QDir::toNativeSeparators(file));
    setTitle();
    processEventsOwned(this);
    if (file.isEmpty()) {
        discard();
        return false;
    }
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo::exists(absolute)) {
        OwnedMsgBox::critical(this, title,
                              QStringLiteral("File '") + QDir::toNativeSeparators(absolute)
                                  + QStringLiteral("' does not exist"));
        discard();
        return false;
    }
    if (const QString refusal = nonRegularFileText(absolute); !refusal.isEmpty()) {
        OwnedMsgBox::critical(this, title, refusal);
        discard();
        return false;
    }
    // Opened, it could never be saved under its name.
    if (const qsizetype bytes = QFile::encodeName(absolute).size(); bytes > mergeNameMax) {
        // The length is counted in encoded bytes, not characters, as the limit is one of bytes: in
        // UTF-8 a letter such as "ü" takes two.
        OwnedMsgBox::critical(this, title,
                              QStringLiteral("File '%1' cannot be opened: its path is %2 bytes long, and a "
                                             "configuration is saved under a path of at most %3 bytes.")
                                  .arg(QDir::toNativeSeparators(absolute))
                                  .arg(bytes)
                                  .arg(mergeNameMax));
        discard();
        return false;
    }
    if (!callbacksInstalled) {
        if (!initEngine(this, &GCMLWidget::openFileCallback, &GCMLWidget::localAccessCallback)) {
            discard();
            return false;
        }
        callbacksInstalled = true;
    }
    LogHandler::setCapture(true, 4);
    // What the callbacks read is set afresh for each load. A "No to All" or a path left from an
    // earlier file would otherwise act on this one.
    localMainFile = absolute;
    openingMainFile = true;
    noToAll = false;
    pathMap.clear();
    // The file is named at the root of the window's own names; an absolute name in it is a
    // real file, judged against the file's real directory as the library judges it.
    set_cml_host_dir(QFile::encodeName(QFileInfo(absolute).absolutePath()).constData());
    const bool loaded = llcfg.load("/velkor.cml") == 0;
    LogHandler::setCapture(false, 4);

    // The reference copy depends on the outcome. A loaded tree is printed by the engine beside the
    // build; after a failed load the tree may not stand for the whole text, so the file itself is
    // copied.
    if (loaded) {
        startReferenceCopy();
    } else if (TemporaryFile *copy = privateCopyOf(absolute, nullptr)) {
        copy->setAutoRemove(false);
        referenceCopy = copy->fileName();
        delete copy;
    }
    // Applies to the copy of a failed load. A printed copy is still pending here and referenceCopy
    // is empty; takeReferenceCopy lists that one later.
    if (!referenceCopy.isEmpty())
        temporaryFiles << referenceCopy;

    QStringList messages = LogHandler::capturedMessages();
    // With 40 messages, 15 remain and two closing lines follow, so the box shows 17.
    if (messages.size() > 15) {
        messages = messages.mid(0, 15);
        messages << QStringLiteral("...") << QStringLiteral("(showing only first 15 messages)");
    }
    // The engine's messages carry the names it was given, such as "/velkor.cml"; they are replaced
    // by the real paths before the user reads them.
    for (QString &m : messages)
        for (auto it = pathMap.constBegin(); it != pathMap.constEnd(); ++it)
            m.replace(it.key(), it.value());
    loadReport(loaded, messages, false);
    // A window given up after a failed parse has opened nothing.
    return rootItemPtr != nullptr;
}

// The common end of a local and a remote load. After a failed load the user decides, with No as
// the default, whether a tree is built from what was understood; that branch returns without
// starting the autosave. After a good load the tree is built first and any messages are shown over
// it.
void GCMLWidget::loadReport(bool loaded, QStringList messages, bool remote)
{
    if (!loaded) {
        // Here the box reads rich text, so the messages are escaped first; the box for a loaded
        // file below shows plain text and takes them as they are.
        QStringList escaped = messages;
        const int answer = RichMessageBox::critical(
            this, title,
            QStringLiteral("<p>Load of the cml file failed. <br><b>The content of the file can be misunderstood. Do "
                           "you really want to edit the file?</b><p>")
                + htmlEscape(escaped).join(QStringLiteral("<br>")),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            buildTree();
        else
            discard();
        return;
    }
    buildTree();
    // buildTree discards the window when the engine has no root, so there is nothing left to
    // report on.
    if (!rootItemPtr)
        return;
    if (!messages.isEmpty()) {
        QString text = QStringLiteral("Configuration file has been loaded.\nThe following problems were encountered:")
                       + QStringLiteral("\n\n") + messages.join(QLatin1Char('\n'));
        if (remote && text.size() > 3000)
            text = text.left(3000) + QStringLiteral("...");
        plainWarning(this, title, text);
    } else if (!remote) {
        OwnedMsgBox::information(this, title, QStringLiteral("Configuration has been successfully loaded."));
    }
    autoSave();
}

// Makes the items, puts them into a model and only then gives the model to the view. The order
// matters: the root's sons come first because the systems are found among them, the systems' own
// sons follow under a progress dialog, the reference copy is taken while the tree is still
// unchanged, and the view is connected last.
void GCMLWidget::buildTree()
{
    TreeEditor::instance().forgetUndeleteGroups();
    // Called right after a load only.
    TIGCMLCfg::LoadedTreeBuild loadedTree;
    rootNode = llcfg.root();
    // The tree opens with the systems expanded: the items shown are made now, the others
    // when first asked for. Systems are told by their head lines, which their items give:
    // those matching "^(set [^ ]+ system )|(system )". Its second branch is not anchored and
    // takes whatever the first does, so a head line is a system's when it holds "system ".
    const QLatin1String systemHead("system ");
    QList<TIGCMLCfg *> systems;
    // Their rows: finding each system among thousands would take long.
    QList<int> systemRows;
    // The window has no tree until it is built.
    TIGCMLCfg *built = rootNode ? new TIGCMLCfg(nullptr, detailStack, rootNode, false) : nullptr;
    if (built) {
        built->makeSons();
        TIGCMLCfg::TextBatch batch;
        for (int row = 0; row < built->childCount(); ++row) {
            auto *child = static_cast<TIGCMLCfg *>(built->child(row));
            if (child->data(0, Qt::DisplayRole).toString().contains(systemHead)) {
                systems << child;
                systemRows << row;
            }
        }
    }
    // A large tree takes seconds: its build shows its progress, and the windows are
    // painted meanwhile. The dialog is modal, so nothing else touches the tree.
    int items = 0;
    // Each system's count is kept and passed to makeSons later, so it is worked out once.
    QList<int> sonItems;
    sonItems.reserve(systems.size());
    for (TIGCMLCfg *system : std::as_const(systems)) {
        sonItems << TIGCMLCfg::sonItemCount(system->node);
        items += sonItems.last();
    }
    TIGCMLCfg::expectItems(items);
    std::unique_ptr<QProgressDialog> progress;
    // Systems of 12000 and 9000 items add up to 21000, which reaches the limit of 20000 and shows
    // the dialog; 12000 and 7000 stay below it.
    if (items >= largeTree) {
        // The null button text leaves the dialog without a cancel button: a build once begun is
        // finished.
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Building the configuration tree"), QString(), 0,
                                                     items, this);
        progress->setWindowTitle(title);
        progress->setWindowModality(Qt::ApplicationModal);
        // Without this, Qt would hold the dialog back for some seconds to see whether it is worth
        // showing.
        progress->setMinimumDuration(0);
        progress->show();
        progress->setValue(0);
        processEventsOwned(this, QEventLoop::ExcludeUserInputEvents);
    }
    // The model holds the root before the systems' items are made: they are made into it,
    // and putting the root in walks only the items made so far.
    TreeModelBase *treeModel = nullptr;
    if (built) {
        treeModel = new TreeModelBase(this);
        treeModel->setHeaders({QString()});
        // One row for the view; announcing every item's children would lay the view out
        // again for each of them.
        treeModel->rootItem()->insertChild(built, -1, false);
    }
    {
        // The step is 20000 / 8, or 2500 items. Events are processed without user input, so the
        // windows repaint but clicks do not reach a half-built tree. For a small tree progress is
        // null and the function does nothing.
        TIGCMLCfg::BuildWatch watch(largeTree / 8, [this, &progress](int made) {
            if (progress) {
                progress->setValue(made);
                processEventsOwned(this, QEventLoop::ExcludeUserInputEvents);
            }
        });
        for (qsizetype i = 0; i < systems.size(); ++i)
            systems.at(i)->makeSons(sonItems.at(i));
    }
    // Up to here nothing changed the tree: its copy has been printed beside the build.
    takeReferenceCopy();
    // Set only when the items are made. While events run during the build, refreshRelevants finds
    // it null and leaves its dock alone.
    rootItemPtr = built;
    refreshErrorList();
    if (!rootItemPtr) {
        discard();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The view gets the finished model, so it lays itself out once and not for each part as it is
    // added.
    modelPtr = treeModel;
    treeViewPtr->setModel(modelPtr);
    modelPtr->setView(treeViewPtr);
    treeViewPtr->setAlternatingRowColors(true);
    treeViewPtr->header()->setStretchLastSection(true);
    QPointer<TreeModelBase> model = modelPtr;
    connect(treeViewPtr, &TreeView::searchPerformed, modelPtr, [model] {
        if (model)
            emit model->layoutChanged();
    });
    connect(modelPtr, &TreeModelBase::childrenAppendedSignal, treeViewPtr, &TreeView::childrenAppended);
    emit openedChanged(true);

    const QModelIndex root = modelPtr->indexForItem(rootItemPtr, 0);
    treeViewPtr->setExpandedRecursively(root, true, 0);
    // The row numbers were noted when the systems were found; nothing has been added at that level
    // since, so they still fit.
    for (int row : std::as_const(systemRows))
        treeViewPtr->setExpandedRecursively(modelPtr->index(row, 0, root), true, 0);
    treeViewPtr->setCurrentIndex(root);
    QApplication::restoreOverrideCursor();
    refreshRelevants();
    // Connected last, so layout changes during the set-up do not each start a refresh; the call
    // just above has done it once.
    connect(modelPtr, &TreeModelBase::layoutChanged, this, &GCMLWidget::refreshRelevants);
}

// Gives the engine a stream for one file of a local load, or null. The first request is the main
// file, whatever its name says; later ones are includes. With the main file in /data/conf, a
// request for "/inc/a.cml" loses its leading "/" and opens /data/conf/inc/a.cml, while "/../b.cml"
// cleans to "../b.cml" and is refused with a box.
FILE *GCMLWidget::openFileCallback(const char *path, const char *mode)
{
    const QString requested = from8bit(path);
    const bool main = openingMainFile;
    // A save's read-back asks nobody: an include it cannot open is its refusal, which the
    // save tells.
    const bool asking = !cml_reading_back();
    QString local;
    if (main) {
        local = localMainFile;
    } else {
        // The closing slash makes the comparison stop at a whole directory name: a root "/a/inc"
        // must not match "/a/include/x".
        QString root = includeRoot();
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        // Includes named relative to the main file come below the main file's own name, "/".
        if (!requested.startsWith(root))
            root = QStringLiteral("/");
        const QString relative = QDir::cleanPath(requested.mid(root.size()));
        // An include is read from below the main file's directory, never beside or above it.
        if (!requested.startsWith(root) || relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) {
            if (asking)
                RichMessageBox::critical(nullptr, title,
                                         QStringLiteral("The include file <em>%1</em> lies outside the configuration "
                                                        "directory and is not read.")
                                             .arg(richEscaped(requested)));
            return nullptr;
        }
        local = QFileInfo(localMainFile).dir().filePath(relative);
    }
    FILE *stream = nullptr;
    for (;;) {
        stream = openStream(local, "r");
        if (!stream && !main && QFileInfo(requested).isFile()) {
            stream = openStream(requested, "r");
            if (stream)
                local = requested;
        }
        // Ends without a question when the file is open, when the user has said "No to All", or
        // during a save's read-back. Otherwise the box asks, and only Yes goes round again, so the
        // user can put the file right and retry.
        if (stream || noToAll || !asking)
            break;
        QMessageBox box(QMessageBox::Critical, title,
                        QStringLiteral("Cannot open ") + (main ? QStringLiteral("configuration") : QStringLiteral("include"))
                            + QStringLiteral(" file <em>") + richEscaped(QDir::toNativeSeparators(local))
                            + QStringLiteral("</em> for reading!<br><br> Do you want to retry opening the file?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll);
        box.setTextFormat(Qt::RichText);
        box.setDefaultButton(QMessageBox::Yes);
        const int answer = execOwned(box);
        if (answer == QMessageBox::NoToAll)
            noToAll = true;
        if (answer != QMessageBox::Yes)
            break;
    }
    if (!stream)
        return nullptr;
    // This stream only showed that the file can be read; the one handed to the engine is opened
    // again in the mode it asked for. The main-file flag is cleared on success alone, so a main
    // file that failed to open is not mistaken for an include at the next request.
    std::fclose(stream);
    pathMap.insert(requested, local);
    openingMainFile = false;
    return openStream(local, mode);
}

// Grants each check, zero being the answer for "allowed" as in remoteAccessCallback. Whether a
// local file can really be read is found out when it is opened.
int GCMLWidget::localAccessCallback(const char *, int)
{
    return 0;
}

// Only notes what to open and queues the first step, so the constructor that calls this can finish
// before a dialog or a connection appears.
void GCMLWidget::openRemote(const QString &path, const QString &spec)
{
    remotePath = path;
    openSpec = spec;
    openState = 0;
    QTimer::singleShot(0, this, &GCMLWidget::asynchronousOpenRemote);
}

void GCMLWidget::lockSucceeded()
{
    // The appliance announces file locks, yet the lock is not held: the configuration is
    // not guarded against other editors, so it is only shown, never edited here.
    if (lockerPtr && !lockerPtr->isLocked() && CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS"))) {
        OwnedMsgBox::warning(this, title,
                             QStringLiteral("The configuration lock is not held. The configuration is opened "
                                            "read-only."));
        setEditable(false);
    }
    openState = 2;
    asynchronousOpenRemote();
}

// The locker's way on without a lock: editing is switched off before the load step, whose title
// then says so.
void GCMLWidget::continueReadOnly()
{
    setEditable(false);
    openState = 2;
    asynchronousOpenRemote();
}

// One step of a remote open, entered again for each stage: 0 starts the connection, 1 takes its
// answer and asks for the lock, 2 loads the configuration. In between, control goes back to the
// event loop, so the window stays alive and Abort works. A cancel is looked for on every entry,
// before the state is considered.
void GCMLWidget::asynchronousOpenRemote()
{
    if (progressDialog && progressDialog->wasCanceled()) {
        delete openMarker().data();
        kill();
        return;
    }
    if (!ownerConnection)
        return;
    switch (openState) {
    case 0: {
        show();
        openMarker() = new QObject(this);
        connectionAnswered = false;
        // Minimum and maximum are both 0, which makes Qt show a busy bar with no percentage.
        progressDialog = new QProgressDialog(QStringLiteral("Connecting to %1:%2")
                                                 .arg(ownerConnection->parameters.host, ownerConnection->parameters.port),
                                             QStringLiteral("Abort"), 0, 0, this);
        Qt::WindowFlags flags = progressDialog->windowFlags();
        progressDialog->setWindowFlags(withoutHelpButton(flags));
        progressDialog->setWindowTitle(title);
        progressDialog->setWindowModality(Qt::WindowModal);
        progressDialog->setValue(0);
        progressDialog->show();
        QPointer<QProgressDialog> dialog = progressDialog;
        // Runs from the event loop, after the code that deleted the marker has finished. The
        // guarded pointer covers a dialog that has gone by then, for instance with a closed
        // window.
        connect(openMarker(), &QObject::destroyed, this, [dialog] {
            if (dialog)
                dialog->deleteLater();
        }, Qt::QueuedConnection);
        SSHConnection *conn = ownerConnection->create(this, false, nullptr, 11);
        editorConn() = conn;
        // Success and the end of the process lead to the same step, which tells them apart by the
        // connection's state. Queued delivery keeps that step from running inside the connection's
        // own code.
        connectedStep = connect(conn, &SSHConnection::successfullyConnected, this,
                                &GCMLWidget::asynchronousOpenRemote, Qt::QueuedConnection);
        finishedStep = connect(conn, qOverload<int>(&SSHConnection::finished), this,
                               &GCMLWidget::asynchronousOpenRemote, Qt::QueuedConnection);
        // Abort ends the process; its finished signal then enters the next step, where the test at
        // the top finds the cancel and closes the window.
        connect(progressDialog, &QProgressDialog::canceled, conn, &QProcess::kill);
        openState = 1;
        return;
    }
    case 1: {
        SSHConnection *conn = editorConn();
        // Both signals may have been queued before the first ran: one answer is taken.
        if (connectionAnswered)
            return;
        connectionAnswered = true;
        disconnect(connectedStep);
        disconnect(finishedStep);
        if (!conn || conn->state != SSHConnection::Connected) {
            if (progressDialog)
                progressDialog->hide();
            const QString reason = conn && !conn->errorText.trimmed().isEmpty() ? conn->errorText.trimmed()
                                                                                 : QStringLiteral("The reason is unknown");
            QMessageBox box(QMessageBox::Critical, title, QStringLiteral("Connection failed:\n\n%1.").arg(reason),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
            kill();
            return;
        }
        // An editable window must settle the lock first. The step returns here, and the locker's
        // signals go on: lockSucceeded and continueReadOnly set state 2, lockFailed closes the
        // window. A read-only window needs no lock and falls straight through to the load.
        if (editable) {
            lockerPtr = new VelkorLocker(conn, ownerConnection, true, true, this);
            connect(progressDialog, &QProgressDialog::canceled, lockerPtr, &VelkorLocker::cancel);
            // Shown while a step runs: the box that tells a step's end stands alone.
            connect(lockerPtr, &VelkorLocker::progress, progressDialog, [dialog = progressDialog](const QString &status) {
                if (status.isEmpty()) {
                    dialog->hide();
                    return;
                }
                dialog->setLabelText(status);
                dialog->show();
            });
            connect(lockerPtr, &VelkorLocker::continueReadOnly, this, &GCMLWidget::continueReadOnly);
            connect(lockerPtr, &VelkorLocker::lockSucceeded, this, &GCMLWidget::lockSucceeded);
            connect(lockerPtr, &VelkorLocker::lockFailed, this, &GCMLWidget::kill);
            lockerPtr->lock(ClusterSyncLock);
            return;
        }
        openState = 2;
        [[fallthrough]];
    }
    case 2: {
        if (!callbacksInstalled) {
            if (!initEngine(this, &GCMLWidget::remoteOpenCallback, &GCMLWidget::remoteAccessCallback)) {
                kill();
                return;
            }
            callbacksInstalled = true;
        }
        SSHConnection *conn = editorConn();
        titleBase = QStringLiteral("Velkor GUI: configuration of %1:%2")
                        .arg(conn ? conn->parameters.host : QString(), conn ? conn->parameters.port : QString());
        setTitle();
        if (openSpec.isNull())
            progressLabel = QStringLiteral("Downloading configuration ") + remotePath + QLatin1Char('\n');
        else if (openSpec.startsWith(QLatin1Char('@')))
            progressLabel = QStringLiteral("Downloading configuration ") + openSpec.mid(1) + QLatin1Char('\n');
        else if (openSpec.startsWith(QLatin1Char('!')))
            progressLabel = QStringLiteral("Importing configuration ") + openSpec.mid(1) + QLatin1Char('\n');
        else
            progressLabel = QStringLiteral("Downloading configuration velkor.cml\n");
        pendingSpec = openSpec;
        openProgress() = progressDialog;
        if (progressDialog) {
            progressDialog->setLabelText(progressLabel);
            progressDialog->show();
        }
        // A copy left from an earlier load is cleared first, so that after this load mainCopy
        // tells whether the main file arrived.
        delete mainCopy().data();
        LogHandler::setCapture(true, 4);
        set_cml_host_dir(nullptr);
        // Runs to its end before returning; during it the engine calls remoteOpenCallback for the
        // main file and for each include.
        const bool loaded = llcfg.load(QFile::encodeName(remotePath).constData()) == 0;
        LogHandler::setCapture(false, 4);
        if (progressDialog && progressDialog->wasCanceled()) {
            kill();
            return;
        }
        // No copy means that the text never arrived, and the window closes. A copy without a
        // successful load means that it arrived but was not understood; that case goes on to
        // loadReport, where the user decides.
        if (!loaded && !mainCopy()) {
            if (progressDialog)
                progressDialog->hide();
            OwnedMsgBox::critical(this, title, QStringLiteral("Failed to download the configuration."));
            kill();
            return;
        }
        // As with a local file, a text that failed to load is itself the reference, and its file
        // is kept when the object is deleted. A loaded tree is printed afresh, here directly and
        // not on a thread.
        if (!loaded) {
            mainCopy()->setAutoRemove(false);
            referenceCopy = mainCopy()->fileName();
            delete mainCopy().data();
        } else {
            delete mainCopy().data();
            referenceCopy = tmpCopy(4096);
        }
        temporaryFiles << referenceCopy;
        if (progressDialog)
            progressDialog->hide();
        QStringList messages = LogHandler::capturedMessages();
        if (messages.size() > 15) {
            messages = messages.mid(0, 15);
            messages << QStringLiteral("...") << QStringLiteral("(showing only first 15 messages)");
        }
        loadReport(loaded, messages, true);
        delete openMarker().data();
        // A commit of this workstation that ended after its check-in left the revision ungenerated.
        if (loaded && editable && rootItemPtr)
            CommitProcedure::tellUngenerated(editorConn(), remotePath, this);
        return;
    }
    default:
        return;
    }
}

// Fetches one file of a remote load and gives the engine a stream on its local copy, or null. The
// first request of a load uses the pending spec; later ones have none and are fetched from the
// appliance by path.
FILE *GCMLWidget::remoteOpenCallback(const char *pathArg, const char *mode)
{
    const QString path = from8bit(pathArg);
    SSHConnection *conn = editorConn();
    if (!conn)
        return nullptr;
    if (!remoteFilesPtr()) {
        remoteFilesPtr() = new RemoteFilesManager(conn);
        // Every chooser of the program lists the files this editor is going to upload,
        // and asks before one is written over; they go with the editor's connection.
        RemoteFilesManager::setEditorManager(remoteFilesPtr());
    }
    // Once the user has pressed Abort, the files still asked for are refused at once, so the load
    // ends soon.
    if (cancelled())
        return nullptr;
    LogHandler::suspendCapture();
    // Suspended so that messages logged during the transfer do not land among the configuration's
    // problems. The destructor resumes the capture on each way out, including the early returns.
    struct Resume {
        ~Resume() { LogHandler::resumeCapture(); }
    } resume;
    const QString spec = pendingSpec;
    pendingSpec = QString();
    QWidget *dialog = openProgress();
    if (openProgress())
        openProgress()->setLabelText(progressLabel + QLatin1Char('(') + (spec.isNull() ? path : spec.mid(1))
                                     + QLatin1Char(')'));
    // Returns nullptr so that a caller can show the box and leave in one statement.
    auto failed = [dialog](const QString &text) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, dialog);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        return nullptr;
    };
    QString local;
    if (spec.isNull()) {
        RemoteFile *file = remoteFilesPtr()->file(path);
        if (!file)
            return failed(QStringLiteral("Failed to download file '") + path + QStringLiteral("' from Velkor.\n\n")
                          + remoteFilesPtr()->fetchFailure());
        local = file->fileName();
    } else if (spec.startsWith(QLatin1Char('!'))) {
        // An import is read from this workstation: the request is passed to the local callback
        // with the chosen file as its main file. The private copy is made beforehand and serves as
        // the reference if the text does not load.
        if (!mainCopy())
            mainCopy() = privateCopyOf(spec.mid(1), nullptr);
        localMainFile = spec.mid(1);
        openingMainFile = true;
        noToAll = false;
        return openFileCallback("/velkor.cml", mode);
    } else {
        // A sample's path, or an RCS revision whose command is built here from the revision.
        const bool sample = spec.startsWith(QLatin1Char('@'));
        const QString revision = revisionOfSpec(spec);
        if (!sample && !isValidRevision(revision))
            return failed(QStringLiteral("Failed to obtain the configuration:\n\nCommand %1").arg(spec.mid(1)));
        // The text of the spec is not run as it came. From "$(co -p1.4 ..." only "1.4" is kept,
        // and the command is put together again around it.
        const QString source = sample ? spec.mid(1)
                                      : QStringLiteral("co -p") + revision + QLatin1Char(' ')
                                            + shellQuote(QStringLiteral("/usr/local/velkor/conf/velkor.cml"))
                                            + QStringLiteral(" 2>/dev/null");
        auto *file = new RemoteFile(source, conn, QString(), openMarker(), QStringLiteral("VelkorGUItmp"),
                                    sample ? 1 : 2, 0, false, true);
        if (file->fetchFailed()) {
            // Taken before the delete, since the reason is held by the file object.
            const QString why = file->failureText();
            delete file;
            return failed((sample ? QStringLiteral("Failed to download file '") + source + QStringLiteral("' from Velkor.")
                                  : QStringLiteral("Failed to obtain the configuration:\n\nCommand %1").arg(spec.mid(1)))
                          + QStringLiteral("\n\n") + why);
        }
        local = file->fileName();
    }
    // Keeps the first file of the load, the main one; for the includes mainCopy is set already. It
    // is made before the engine sees the text, so it exists even when the text cannot be
    // understood.
    if (!mainCopy())
        mainCopy() = privateCopyOf(local, nullptr);
    return openStream(local, mode);
}

// Answers the engine's access check by running shell tests on the appliance: 0 when all of them
// hold, otherwise -1. The bits are those of access(): 1 execute, 2 write, 4 read. Mode 5 on path p
// becomes "[ -e p ] && [ -x p ] && [ -r p ]", with the path quoted. With no connection it answers
// 0 and leaves the refusal to remoteOpenCallback, which then returns null.
int GCMLWidget::remoteAccessCallback(const char *pathArg, int mode)
{
    SSHConnection *conn = editorConn();
    if (!conn)
        return 0;
    const QString path = from8bit(pathArg);
    LogHandler::suspendCapture();
    if (openProgress())
        openProgress()->setLabelText(QStringLiteral("Checking directory '%1'").arg(path));
    const QString word = shellQuote(path);
    QStringList tests{QStringLiteral("[ -e ") + word + QStringLiteral(" ]")};
    if (mode & 1)
        tests << QStringLiteral("[ -x ") + word + QStringLiteral(" ]");
    if (mode & 4)
        tests << QStringLiteral("[ -r ") + word + QStringLiteral(" ]");
    if (mode & 2)
        tests << QStringLiteral("[ -w ") + word + QStringLiteral(" ]");
    const int rc = conn->runCommand(QString(), tests.join(QStringLiteral(" && ")));
    LogHandler::resumeCapture();
    return rc == 0 ? 0 : -1;
}
