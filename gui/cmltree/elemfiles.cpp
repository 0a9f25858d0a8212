// The value editor's shared files: the menu of shared-file sections, the inclusion of a
// shared file in a list, and the actions on the appliance file a section names. File
// actions change only the editor's local copies, which the commit uploads.
#include "gui/cmltree/elemeditor.h"
#include "gui/kit/ownedloop.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemresources.h"
#include "gui/cmltree/sharedfilewizardhook.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/fileeditor.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/plaintext.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/localfiles.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilerightsdialog.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"
#include "runtime/qt/codec.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory the last remote chooser ended in, as a chooser's start.
QString lastRemoteDirectory()
{
    // lastDir writes its result into start. The key RemoteDir is the one the remote choosers below
    // pass to setLastDir once a selection is accepted, so chooseFile, uploadFile and this function
    // share one remembered place.
    QString start;
    RemoteFilesManager::lastDir(start, QStringLiteral("RemoteDir"));
    return start;
}

// A node whose content has this value keeps the name of the shared file in its son's string and
// not in its own; jumpToFile picks the string to read by it.
enum { contentShare = 117 };

const QString boxTitle = QStringLiteral("Velkor GUI");

// The schema writes the type of references to shared-file sections in capitals.
bool isSharedFileName(const QString &type)
{
    return type.compare(QLatin1String("shared-file-name"), Qt::CaseInsensitive) == 0;
}

// Accepts a null node, so callers can pass a parent without testing it. The result can be null for
// a real node too, which is why nearestItem goes on climbing until it gets an item.
TIGCMLCfg *hostOf(const cml_node *n)
{
    return n ? TIGCMLCfg::itemOf(n) : nullptr;
}

// Paths and names in these boxes come from the user or the appliance: shown as plain text.
QMessageBox::StandardButton plainBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                     Qt::TextFormat format = Qt::PlainText)
{
    // Text is plain by default, so a path such as "<b>x" appears literally. A caller that passes
    // Qt::RichText must escape what it inserts, as generateFile does for the name of the saved
    // file.
    QMessageBox box(icon, boxTitle, text, buttons, parent);
    box.setTextFormat(format);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(execOwned(box));
}

// A box's text with the reason why no local copy could be made or written, when that was it.
QString withLocalReason(const QString &text, const RemoteFilesManager *files)
{
    // A failure on this side, else why the appliance's file was not had.
    const QString local = files ? files->localCopyError() : QString();
    // The local error wins; the fetch failure is asked for only when there is none. With a null
    // manager both stay empty and the text comes back unchanged, without the blank line.
    const QString why = local.isEmpty() && files ? files->fetchFailure() : local;
    return why.isEmpty() ? text : text + QStringLiteral("\n\n") + why;
}

// A missing item, node or string gives a null QString, so the menu builder can pass the result on
// without checks of its own.
QString sectionName(TIGCMLCfg *item)
{
    return item && item->node && item->node->string ? from8bit(item->node->string) : QString();
}

// Null is accepted because the callers pass qobject_cast results straight in. Hidden sections are
// left out and so never get into the selection menu.
bool isSharedFileSection(TIGCMLCfg *item)
{
    return item && item->node && item->node->type == cml_sect && !item->isHidden() && item->isOfType("shared-file");
}

// The shared-file sections a name can refer to, in tree order: those at the top of the
// tree and those of the top-level section (the system) that holds the element.
QList<TIGCMLCfg *> sharedFileSections(TIGCMLCfg *nearest)
{
    QList<TIGCMLCfg *> sections;
    GCMLWidget *window = nearest ? nearest->editorWindow() : nullptr;
    TIGCMLCfg *root = window ? window->rootItem() : nullptr;
    if (!root)
        return sections;
    // Climb until the parent is the root, which leaves top at the top-level item that holds the
    // element. For root > sysA > interface > element, top ends as sysA, and the sections of a
    // neighbouring sysB are not offered.
    TIGCMLCfg *top = nearest;
    while (top && top->parentCfg() && top->parentCfg() != root)
        top = top->parentCfg();
    for (int row = 0; row < root->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(root->child(row));
        // A shared-file section at the top is listed and never searched inside, even when it holds
        // the element itself. Of the other top-level items, just the one equal to top is opened,
        // and only its direct children are looked at.
        if (isSharedFileSection(child)) {
            sections << child;
        } else if (child && child == top) {
            for (int inner = 0; inner < child->childCount(); ++inner) {
                auto *section = qobject_cast<TIGCMLCfg *>(child->child(inner));
                if (isSharedFileSection(section))
                    sections << section;
            }
        }
    }
    return sections;
}

} // namespace

// ---- builders ---------------------------------------------------------------------

// The name of a shared file after "<": edited on the son that holds it, with a jump to
// the section that defines it.
void ElemEditor::createFileReferenceEditor()
{
    // The son holds the name when there is one; otherwise the node itself is edited, so the line
    // is bound to a real node either way.
    cml_node *son = node->son ? node->son : node;
    // Created without a parent: rowLayout->addWidget below hands it to the widget that the row
    // belongs to.
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *jump = new QToolButton(container);
    jump->setIcon(elemIcon("injection"));
    jump->setToolTip(tr("Go to the definition of the shared file"));
    connect(jump, &QToolButton::clicked, this, &ElemEditor::jumpToFile);
    layout->addWidget(jump);
    lineEditor = new C3HEditor(son, 8, 0, nullptr, QStringLiteral("<"), nullptr);
    layout->addWidget(lineEditor, 1);
    // explicitWidget is the line alone, because setPathText casts it to C3HEditor to write into
    // it. valueWidget, set at the end, is the whole container including the jump button.
    explicitWidget = lineEditor;
    lineEditor->setFocus();
    connect(lineEditor, &C3HEditor::valueChanged, this, &ElemEditor::commitC3HValue);
    rowLayout->addWidget(container, 0);
    valueWidget = container;
}

// Adds at most one button after the line. The "name" element of a section with a shared file path
// gets the file actions; a value whose type refers to a shared-file section gets the section menu.
// Without a remote files manager there is neither.
void ElemEditor::createFileButtons()
{
    if (!GCMLWidget::remoteFiles())
        return;
    TIGCMLCfg *section = sectionItem();
    // The test is for a null path, not an empty one. A section whose path is empty but not null
    // still gets the button, so that a file can be chosen for it.
    if (section && !section->sharedFilePath().isNull() && keyword() == QLatin1String("name")) {
        fileButton = new QPushButton(this);
        rowLayout->addWidget(fileButton, 0);
        // In the file selection field the button opens the chooser itself and has no menu. This
        // makes the button the sender in chooseFile, which disables it while the dialog is open.
        if (mode == 5) {
            fileButton->setIcon(elemIcon("open"));
            fileButton->setToolTip(tr("Choose file that already exists on the Velkor machine."));
            connect(fileButton, &QPushButton::clicked, this, &ElemEditor::chooseFile);
            return;
        }
        fileButton->setIcon(elemIcon("fileactions"));
        auto *menu = new QMenu(fileButton);
        struct Entry {
            bool shown;
            const char *icon;
            QString text;
            QString tip;
            void (ElemEditor::*slot)();
        };
        // The mode decides which rows appear. Modes 1 to 3 show choose, upload and rights; mode 4
        // adds key generation; mode 0 has the three common ones plus edit, RCS browser and
        // redownload. The order here is the order in the menu.
        const Entry entries[] = {
            {mode == 0, "edit", tr("Edit file"),
             tr("Edit local copy of the remote file. You can upload it later when commiting configuration."),
             &ElemEditor::editFile},
            {true, "open", tr("Choose remote file"), tr("Choose file that already exists on the Velkor machine."),
             &ElemEditor::chooseFile},
            {true, "fileupload", tr("Upload local file"),
             tr("Save contents of a local file into local representation of the remote file, that will be uploaded "
                "to Velkor when commiting configuration."),
             &ElemEditor::uploadFile},
            {mode == 0, "rcs16", tr("RCS Browser"), tr("Show the differences made in this file on Velkor."),
             &ElemEditor::RCSBrowser},
            {mode == 0, "reload", tr("Redownload file"),
             tr("Download the contents of the file from Velkor. Any changes made locally will be discarded."),
             &ElemEditor::refreshFile},
            {mode == 4, "key", tr("Generate key"), tr("Generate the key on Velkor and offer download."),
             &ElemEditor::generateFile},
            {true, "filerights", tr("Change the file rights"), tr("Change the rights of the remote shared file."),
             &ElemEditor::changeFileRights},
        };
        for (const Entry &e : entries) {
            if (!e.shown)
                continue;
            // The action belongs to the menu, the menu to the button and the button to this
            // editor, so all of them go together and nothing has to be deleted by hand.
            auto *action = new QAction(elemIcon(e.icon), e.text, menu);
            action->setToolTip(e.tip);
            connect(action, &QAction::triggered, this, e.slot);
            menu->addAction(action);
        }
        // QMenu does not show the tool tips of its actions unless this is switched on, and the
        // tips above would stay unseen.
        menu->setToolTipsVisible(true);
        // setMenu does not take ownership; the menu is freed because the button was given as its
        // parent when it was created.
        fileButton->setMenu(menu);
    } else if (isSharedFileName(typeName())) {
        fileButton = new QPushButton(elemIcon("section"), QString(), this);
        fileButton->setToolTip(tr("Choose a shared-file section"));
        rowLayout->addWidget(fileButton, 0);
        createSharedFileSelectionMenu(fileButton, false);
    }
}

void ElemEditor::setFileRights(FileRights *rights)
{
    // Only a QPointer is kept: the editor does not own the rights and sees null once they are
    // destroyed. Users of the field therefore test it each time before reading it.
    if (fileRights != rights)
        fileRights = rights;
}

FileRights *ElemEditor::fileRightsObject() const
{
    return fileRights;
}

TIGCMLCfg *ElemEditor::sectionItem() const
{
    // Looks exactly two levels above the node, unlike nearestItem, which climbs as far as it must.
    // The result is null when either level is missing or the upper one has no item, and the file
    // actions then do nothing.
    return node->parent && node->parent->parent ? hostOf(node->parent->parent) : nullptr;
}

TIGCMLCfg *ElemEditor::nearestItem(cml_node *start) const
{
    // The search begins with start itself. Callers that must not get the element's own item pass
    // node->parent, which may be null and then gives null.
    for (cml_node *n = start; n; n = n->parent)
        if (TIGCMLCfg *item = hostOf(n))
            return item;
    return nullptr;
}

void ElemEditor::setPathText(const QString &path)
{
    // A CML string: no quote or ";" in the path can end it.
    if (auto *line = qobject_cast<C3HEditor *>(explicitWidget.data()))
        line->setText(cmlQuoted(path));
}

// Returns the command's exit code, or -1 when there is no connection or the session ended before
// the command did. Callers must test for a negative value before treating non-zero as an answer;
// on -1 the output list is left untouched.
int ElemEditor::runCommand(const QString &command, QStringList *output)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!files || !files->connection())
        return -1;
    SSHTaskEnBlock task(QString(), command, nullptr, false);
    task.exec(files->connection());
    // A lost session is no answer of the appliance's.
    if (output && task.exited())
        *output = task.output();
    return task.exited() ? task.resultCode : -1;
}

// ---- shared-file sections ---------------------------------------------------------

void ElemEditor::jumpToFile()
{
    // The item serves only to find the window whose tree is to jump; the name comes from the node
    // below.
    TIGCMLCfg *item = nearestItem(node);
    GCMLWidget *window = item ? item->editorWindow() : nullptr;
    if (!window)
        return;
    const char *name = node->string;
    if (node->content == contentShare) {
        if (!node->son)
            std::exit(1);
        name = node->son->string;
    }
    if (!name || !*name)
        return;
    const QByteArray wanted(name);
    // The name is tried as it stands first, which finds sections at the top of the tree. Only if
    // that fails is it qualified with the enclosing top-level node.
    if (window->jumpToPath(wanted))
        return;
    // Sections of the system that holds the element are named within it.
    const cml_node *top = node;
    // Stops at the node directly below the configuration root. For an element inside sysA that
    // names keyfile, the second attempt is sysA.keyfile.
    while (top->parent && top->parent != llcfg.root())
        top = top->parent;
    if (top != node && top->string)
        window->jumpToPath(QByteArray(top->string) + '.' + wanted);
}

// Only an empty menu is made here. Its entries are built at each click in
// showSharedFileSelectionMenu, so sections added or renamed in the meantime are shown correctly.
void ElemEditor::createSharedFileSelectionMenu(QPushButton *btn, bool fileTypeSelector)
{
    if (!btn)
        return;
    connect(btn, &QPushButton::clicked, this, &ElemEditor::showSharedFileSelectionMenu);
    sharedFileMenu = new QMenu(btn);
    // The title doubles as a flag: constructSharedFileSelectionMenu compares it with the same
    // literal. It must stay untranslated and identical in both places, or the type selector is no
    // longer recognised.
    if (fileTypeSelector)
        sharedFileMenu->setTitle(QStringLiteral("select type"));
}

void ElemEditor::updateSharedFileSelectionMenu()
{
    // Meant to be connected to a signal of a QMenu. With another sender, or none, the cast gives
    // null and the construction returns at once.
    constructSharedFileSelectionMenu(qobject_cast<QMenu *>(sender()));
}

void ElemEditor::showSharedFileSelectionMenu()
{
    auto *btn = qobject_cast<QAbstractButton *>(sender());
    if (!btn || !sharedFileMenu)
        return;
    // Filled before it is measured, since the size hint depends on the entries and decides where
    // the menu opens.
    constructSharedFileSelectionMenu(sharedFileMenu);
    const QSize size = sharedFileMenu->sizeHint();
    QPoint at = btn->mapToGlobal(QPoint(0, btn->height()));
    const QScreen *screen = btn->screen() ? btn->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect();
    // The menu opens below the button unless it would pass the bottom of the screen. With a bottom
    // of 1079, a button from 970 to 1000 and a menu 200 high, 1000 + 200 is too far, so it moves
    // up to 970 - 200 = 770. If there is no room above either, it stays below.
    if (at.y() + size.height() > desktop.bottom()) {
        const int above = btn->mapToGlobal(QPoint(0, 0)).y() - size.height();
        if (above >= desktop.top())
            at.setY(above);
    }
    // In right-to-left layouts the right edges are aligned: a button ending at 500 and a menu 180
    // wide put the left edge of the menu at 320.
    if (layoutDirection() == Qt::RightToLeft)
        at.setX(btn->mapToGlobal(QPoint(btn->width(), 0)).x() - size.width());
    sharedFileMenu->popup(at);
}

void ElemEditor::constructSharedFileSelectionMenu(QMenu *mnu)
{
    if (!mnu)
        return;
    const bool typeSelector = mnu->title() == QLatin1String("select type");
    // The actions belong to the menu, so each rebuild drops the old ones.
    mnu->clear();
    // Only a value that is itself a reference has a definition to jump to. Lists that include
    // shared files go straight to the sections.
    if (isSharedFileName(typeName())) {
        auto *go = new QAction(elemIcon("goto"), tr("Go to definition"), mnu);
        connect(go, &QAction::triggered, this, &ElemEditor::jumpToFile);
        mnu->addAction(go);
        mnu->addSeparator();
    }
    // Begins at the parent, so an item of the element itself is passed over and the sections are
    // collected from what encloses it.
    if (TIGCMLCfg *item = nearestItem(node->parent)) {
        const QList<TIGCMLCfg *> sections = sharedFileSections(item);
        for (TIGCMLCfg *section : sections) {
            auto *choice = new QAction(elemIcon("section"), withoutMnemonics(sectionName(section)), mnu);
            // The slot gets no argument: it finds the triggered action through sender() and reads
            // the name from its text, so the text is data as well as a label.
            connect(choice, &QAction::triggered, this, &ElemEditor::chooseSharedFile);
            mnu->addAction(choice);
        }
        if (!sections.isEmpty())
            mnu->addSeparator();
    }
    auto *create = new QAction(elemIcon("wizard"), tr("Create new shared-file"), mnu);
    // createSharedFile reads this flag back from the triggering action, because a slot connected
    // to triggered has no other way to learn which kind of menu it came from.
    create->setData(typeSelector);
    connect(create, &QAction::triggered, this, &ElemEditor::createSharedFile);
    mnu->addAction(create);
}

void ElemEditor::chooseSharedFile()
{
    // The item names a section of the configuration, which holds its name.
    if (auto *action = qobject_cast<QAction *>(sender()))
        if (const std::optional<ApplianceText> name = ApplianceText::of(action->text()))
            selectSharedFile(name->constData());
}

namespace {

// Null until a wizard is installed; createSharedFile then explains that sections have to be added
// in the tree.
SharedFileWizardHook *installedSharedFileWizard = nullptr;

}  // namespace

SharedFileWizardHook *SharedFileWizardHook::instance()
{
    return installedSharedFileWizard;
}

void SharedFileWizardHook::install(SharedFileWizardHook *hook)
{
    // Replaces the earlier hook without deleting it, so ownership stays with the caller. Passing
    // null makes the wizard unavailable again.
    installedSharedFileWizard = hook;
}

void ElemEditor::createSharedFile()
{
    TIGCMLCfg *item = nearestItem(node->parent);
    if (!item)
        return;
    SharedFileWizardHook *wizard = SharedFileWizardHook::instance();
    if (!wizard) {
        plainBox(item->editorWindow(), QMessageBox::Information,
                 tr("This build cannot create shared-file sections: the shared-file wizard is not in it. "
                    "Add a shared-file section in the tree and choose it from this menu."));
        return;
    }
    // Without an action as sender the flag is simply false, which is the ordinary, non-selecting
    // case.
    auto *action = qobject_cast<QAction *>(sender());
    const bool typeSelector = action && action->data().toBool();
    // This editor can be destroyed while the wizard runs. The guard is checked after the run,
    // before any member or signal of the editor is used.
    QPointer<ElemEditor> self = this;
    TIGCMLCfg *section = nullptr;
    QByteArray name;
    if (!wizard->run(item, fileRights, typeSelector, section, name) || !self)
        return;
    // The new section is announced before the value is made to refer to it, so listeners know the
    // node by the time the name is set. section and name are filled in by the run.
    emit newNodeCreated(this, section);
    selectSharedFile(name.constData());
    emit valueChanged();
}

void ElemEditor::selectSharedFile(const char *name)
{
    if (!name)
        return;
    const cdf_node *rec = node->cdf;
    // A single value takes the name; an editor of list members (a list, or a set such as
    // a variable's braced values) appends the inclusion.
    if (rec && !(rec->flags & CDF_LIST) && !membersLayout) {
        // A single value of another type is left as it is: the name of a section makes sense only
        // where the type asks for one.
        if (isSharedFileName(typeName()))
            setValue(from8bit(name), 0);
        return;
    }
    // Without a layout for members there is no place to show an appended inclusion, so the tree is
    // not changed either.
    if (!membersLayout)
        return;
    // The inclusion is appended to the tree first and its editor is built from the node that comes
    // back. A null result means nothing was added, and the list on screen stays as it was.
    if (cml_node *added = llcfg.appendValue(node, '<', 0, "", 2, name)) {
        ElemEditor *editor = addMember(added, nullptr);
        if (editor->valueWidget)
            editor->valueWidget->setFocus(Qt::OtherFocusReason);
    }
}

// ---- the file a shared-file section names -------------------------------------------

void ElemEditor::chooseFile()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!sectionItem() || !files)
        return;
    // Set only when a button calls the slot. From the menu the sender is a QAction, the cast gives
    // null and nothing is disabled. The QPointer covers a button that is destroyed while the
    // dialog is open.
    QPointer<QWidget> trigger = qobject_cast<QWidget *>(sender());
    if (trigger)
        trigger->setEnabled(false);
    // The path the element names, unquoted and made absolute.
    QString start = sectionItem()->sharedFilePath().trimmed();
    if (start.isEmpty())
        start = lastRemoteDirectory();
    SelectRemoteFile dialog(start, files->connection(), this, true, mode == 5, QRegExp(), QRegExp());
    // A name the configuration cannot hold is refused in the chooser, before it is taken.
    dialog.setPathCheck(fileNameRefusal);
    if (execOwned(dialog) == QDialog::Accepted) {
        const QString chosen = dialog.selectedPath();
        // Runs only on acceptance, so a cancelled dialog changes neither the remembered place nor
        // the element's path.
        RemoteFilesManager::setLastDir(chosen, QStringLiteral("RemoteDir"));
        setPathText(chosen);
    }
    if (trigger)
        trigger->setEnabled(true);
}

// Asks for the local file, then for the remote name, and stores the contents in the local copy
// kept for that name. The element gets the path last, so a cancel or failure at any step leaves it
// unchanged.
void ElemEditor::uploadFile()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    TIGCMLCfg *section = sectionItem();
    if (!section || !files)
        return;
    QString start;
    RemoteFilesManager::lastDir(start, QStringLiteral("LoadDir"));
    const QString local = OwnedFileDialog::getOpenFileName(
        nullptr, tr("Select local file to be scheduled for uploading to Velkor"), start, QString());
    if (local.isEmpty())
        return;
    // Remembered before the remote chooser opens, so the local place is kept even if the user
    // cancels there.
    RemoteFilesManager::setLastDir(local, QStringLiteral("LoadDir"));
    QString remoteStart = section->sharedFilePath();
    if (remoteStart.trimmed().isEmpty())
        remoteStart = lastRemoteDirectory();
    SelectRemoteFile dialog(remoteStart, files->connection(), this, true, true, QRegExp(), QRegExp());
    dialog.setPathCheck(fileNameRefusal);
    if (execOwned(dialog) != QDialog::Accepted)
        return;
    const QString remote = dialog.selectedPath();
    RemoteFilesManager::setLastDir(remote, QStringLiteral("RemoteDir"));
    QFile source;
    // openRegularFile fills refusal with the text to show when it will not open the file; nothing
    // has been stored for the remote name by then.
    if (QString refusal; !openRegularFile(source, local, QIODevice::ReadOnly, &refusal)) {
        plainBox(this, QMessageBox::Warning, refusal);
        return;
    }
    if (!files->setFileData(remote, source.readAll(), true)) {
        plainBox(this, QMessageBox::Warning,
                 withLocalReason(tr("Velkor GUI could not set local contents of remote file '") + remote +
                                     tr("'. Make sure, that the selected remote file name is valid."),
                                 files));
        return;
    }
    setPathText(remote);
    plainBox(this, QMessageBox::Information,
             tr("Local file '") + QDir::toNativeSeparators(local) +
                 tr("' was successfully copied to a local copy of remote Velkor file '") + remote +
                 tr("'. The file will be uploaded when you commit the configuration."));
}

// Unlike an upload, this runs a command on the appliance at once, without waiting for a commit. It
// needs a rights preset with a generation command and does nothing when either is missing.
void ElemEditor::generateFile()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    TIGCMLCfg *section = sectionItem();
    if (!fileRights || fileRights->generateCommand.isEmpty() || !section || !files)
        return;
    SelectRemoteFile dialog(section->sharedFilePath(), files->connection(), this, true, true, QRegExp(), QRegExp());
    // A name the configuration cannot hold is refused in the chooser, before the key is made.
    dialog.setPathCheck(fileNameRefusal);
    if (execOwned(dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.selectedPath();
    SSHConnection *connection = files->connection();
    if (!connection)
        return;
    // Through the door: refused while a generation of the same file may still run, and
    // confirmed on a new session when its own one goes.
    ChangingCommand generation(connection, QString(), keyGenerationForm(fileRights->generateCommand, path), this);
    const CommandEnd end = generation.exec();
    // Two failures are kept apart: here the command gave no exit status, so only the state of the
    // session can be reported; below it ran and returned an error, and its output is shown.
    if (!end.exited()) {
        plainBox(this, QMessageBox::Warning, end.text());
        return;
    }
    if (end.exitCode() != 0) {
        plainBox(this, QMessageBox::Warning, keyGenerationFailedText(path, end.output()), QMessageBox::Ok,
                 QMessageBox::NoButton, Qt::RichText);
        return;
    }
    QString name;
    RemoteFile *copy = files->file(path, name, false);
    if (!copy) {
        // The key already exists on the appliance, so the element takes its path even though no
        // local copy could be had. Returning without this would leave the new file unreferenced.
        setPathText(path);
        plainBox(this, QMessageBox::Warning,
                 withLocalReason(tr("File ") + path + tr(" has been generated, but Velkor GUI could not download it."),
                                 files));
        return;
    }
    // The copy keeps rights of its own: the preset belongs to the page that set it.
    if (!copy->rights()) {
        // Made a child of the copy, so it lives as long as the copy does and not only as long as
        // the preset it was filled from.
        auto *rights = new FileRights(fileRights->owner, fileRights->group, fileRights->mode, copy);
        rights->generateCommand = fileRights->generateCommand;
        copy->setRights(rights);
    }
    const auto answer = plainBox(this, QMessageBox::Question,
                                 tr("File ") + path +
                                     tr(" has been successfully generated. Do you want to save it to the local computer?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        QString start;
        RemoteFilesManager::lastDir(start, QStringLiteral("SaveDir"));
        // Cancelling here gives an empty name and only skips the saving; the path is still written
        // into the element at the end.
        const QString target =
            askSaveFileName(nullptr, tr("Select local file where to save the generated key file"), start);
        if (!target.isEmpty()) {
            RemoteFilesManager::setLastDir(target, QStringLiteral("SaveDir"));
            // Needed because both messages below are rich text: a "<" or "&" in the file name
            // would otherwise be read as markup.
            QString escaped = richEscaped(target);
            // The owner's alone: a generated key never lies readable by others. Written beside
            // and renamed over: a failure leaves the old file as it was.
            LocalSave save(target, LocalSave::OwnerOnly);
            if (save.open() && save.write(copy->data()) && save.commit())
                plainBox(this, QMessageBox::Information,
                         tr("Generated key file has successfully been saved to local file <em>") + escaped +
                             tr("</em>."),
                         QMessageBox::Ok, QMessageBox::NoButton, Qt::RichText);
            else
                plainBox(this, QMessageBox::Information,
                         tr("Velkor GUI could not save the generated key file to local file <em>") + escaped +
                             tr("</em>!<br>")
                             + richEscaped(save.notRegular() ? nonRegularFileText(target) : save.reason()),
                         QMessageBox::Ok, QMessageBox::NoButton, Qt::RichText);
        }
    }
    // Reached whether the user saved the key, declined, cancelled the file dialog or the saving
    // failed, because the generated file is there in each of these cases.
    setPathText(path);
}

// Common start of the actions that need a named file. A missing section or manager ends them
// silently, while an empty path tells the user with the caller's own text. path may be used only
// when the result is not null.
RemoteFilesManager *ElemEditor::namedSharedFile(QString &path, const QString &unnamed)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    TIGCMLCfg *section = sectionItem();
    if (!section || !files)
        return nullptr;
    path = section->sharedFilePath();
    if (path.isEmpty()) {
        plainBox(this, QMessageBox::Warning, unnamed);
        return nullptr;
    }
    return files;
}

// Works in a fixed order: check the revision state, offer a check-in, find out whether the file is
// text, get the local copy, open it. The check-in comes first because it saves the contents that a
// later commit would overwrite.
void ElemEditor::editFile()
{
    QString path;
    RemoteFilesManager *files = namedSharedFile(path, tr("Cannot edit unnamed file in editor!"));
    if (!files)
        return;
    const QString word = shellQuotePath(path);
    const auto lost = [this, &path] {
        plainBox(this, QMessageBox::Warning,
                 tr("The connection to Velkor was lost: the file ") + path + tr(" was not opened."));
    };
    // The status is that of rcsdiff, the last command in the parentheses: 0 for no differences, 1
    // for differences, 2 for trouble such as a missing RCS file. touch -c does not create a file
    // that is absent. arg puts the quoted path in both places.
    const int stored = runCommand(QStringLiteral("(touch -c %1; rcsdiff %1) >/dev/null 2>&1").arg(word));
    if (stored < 0)
        return lost();
    // Both 1 and 2 lead to the question: a file that differs from its last revision is as unsaved
    // as one that was never checked in.
    if (stored != 0) {
        const auto answer = plainBox(
            this, QMessageBox::Question,
            tr("The shared-file (") + path +
                tr(" on Velkor) is not stored in the revision control system (RCS). It will be overwritten, if the "
                   "configuration (along with the changed file) is eventually commited to Velkor, in which case the "
                   "current contents will be lost.\n\nDo you want to commit it to the RCS now?\n\nPress 'Yes' to "
                   "commit the file to the RCS.\nPress 'No' to continue with editing the file without commiting.\n"
                   "Press 'Cancel' in order not to edit the file."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            QString description =
                StringInputDialog::getText(this, tr("RCS description"), tr("RCS description:"), QString(), 2, 1,
                                           [](const QString &typed) {
                                               return unsendableTextRefusal(tr("The RCS description"), typed);
                                           });
            // A null description skips the check-in, yet editing goes on; only Cancel in the
            // question before stops it. A description of blanks alone is replaced by a standard
            // sentence.
            if (!description.isNull()) {
                if (description.trimmed().isEmpty())
                    description = QStringLiteral("No RCS description given");
                files->checkIn(path, description, nullptr);
            }
        }
    }
    // The status of the pipeline is that of grep. A description such as "ASCII text" contains the
    // whole word and gives 0; one without it gives 1, and any non-zero status counts as binary
    // below.
    const int text = runCommand(QStringLiteral("file %1 | grep -qiw text").arg(word));
    if (text < 0)
        return lost();
    const bool binary = text != 0;
    // For a binary file that is already held, the user is only told where the local copy lies. The
    // question about downloading would be pointless, and changes made to the copy stay in place.
    if (binary && files->contains(path)) {
        RemoteFile *cached = files->file(path, false);
        plainBox(this, QMessageBox::Information,
                 tr("The file has already been downloaded, it is available as a local file %1.\n\nIt is a binary "
                    "file so it cannot be edited using the internal editor. Feel free to edit it using an external "
                    "editor. The file will be uploaded back once the the configuration is commited to the Velkor.")
                     .arg(cached ? cached->fileName() : QString()));
        return;
    }
    if (binary &&
        plainBox(this, QMessageBox::Warning,
                 tr("The file to be downloaded seems to be a binary file.\n\nIt cannot be edited by the internal "
                    "Velkor GUI editor.\n\nHowever, it can be downloaded to the local file and the changes can be "
                    "done using an external editor.\n\nDo you want the file to be downloaded?"),
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString name;
    // Text files come here without a question, binary ones after the user agreed. A null copy ends
    // the action with the reason, so fileName() below is called on a real object only.
    RemoteFile *copy = files->file(path, name, false);
    if (!copy) {
        plainBox(this, QMessageBox::Warning,
                 withLocalReason(tr("The selected file is not correctly downloaded. Please redownload and try again."),
                                 files));
        return;
    }
    if (binary) {
        plainBox(this, QMessageBox::Information,
                 tr("The file was downloaded as a local temporary file %1. Feel free to edit it with an external "
                    "editor. The file will be uploaded back, once the configuration is commited to the Velkor.")
                     .arg(copy->fileName()));
        return;
    }
    // The editor is given the name of the local copy; the remote path appears only in its title.
    new FileEditor(copy->fileName(), this, tr("Edit remote file - ") + path, false);
}

void ElemEditor::refreshFile()
{
    QString path;
    RemoteFilesManager *files = namedSharedFile(path, tr("Cannot refresh content of unnamed file."));
    if (!files)
        return;
    QString why;
    // The reason is passed by address and is added only to the failure message.
    if (files->refreshFile(path, &why))
        plainBox(this, QMessageBox::Information, tr("File ") + path + tr(" was successfully downloaded from Velkor."));
    else
        plainBox(this, QMessageBox::Warning, tr("File ") + path + tr(" could not be downloaded from Velkor. ") + why);
}

void ElemEditor::changeFileRights()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    TIGCMLCfg *section = sectionItem();
    if (!section || !files)
        return;
    const QString path = section->sharedFilePath();
    // The preset fills in only where the manager has no rights for this path yet, so rights set
    // earlier are not overwritten. The new object is a child of the manager and does not depend on
    // this editor's life. It is stored before the dialog is built, which is given just the path.
    if (fileRights && !files->fileRights(path, false)) {
        auto *preset = new FileRights(fileRights->owner, fileRights->group, fileRights->mode, files);
        preset->generateCommand = fileRights->generateCommand;
        files->setFileRights(path, preset);
    }
    RemoteFileRightsDialog dialog(this, path);
    // No defaults are proposed in place of rights that were not read.
    if (!dialog.unreadText().isEmpty()) {
        plainBox(this, QMessageBox::Warning, dialog.unreadText());
        return;
    }
    // Accepting the dialog without a change stores nothing, so the rights held by the manager are
    // replaced only on a real edit.
    if (execOwned(dialog) == QDialog::Accepted && dialog.rightsChanged())
        files->setFileRights(path, dialog.rights());
}

void ElemEditor::RCSBrowser()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    TIGCMLCfg *section = sectionItem();
    if (!section || !files || !files->connection())
        return;
    // Has no parent, so it opens as a window of its own that can outlast this editor;
    // WA_DeleteOnClose frees it when the user closes it.
    auto *history = new RCSCMLWidget(nullptr, files->connection(), section->sharedFilePath(), false);
    history->setAttribute(Qt::WA_DeleteOnClose);
    if (history->isConnected())
        history->show();
}
