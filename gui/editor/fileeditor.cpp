/*
 * Lets the user edit one local file, either by handing it to a configured external program or in a
 * plain-text window built here. The constructor picks the route from the settings. In the window,
 * reading goes through loadFrom(name) and writing through saveAs(name), which converts the text to
 * the appliance's 8-bit set before the disk is touched. The flag loaded ties the two together:
 * while it is false the Save button is disabled and saveFile refuses, until a readable file has
 * been loaded. With wait set, a nested event loop holds the constructor while the window is open.
 */
#include "gui/editor/fileeditor.h"
#include "gui/kit/plaintext.h"

#include "gui/editor/difflauncher.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/preferences.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/sendablefield.h"
#include "runtime/qt/codec.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

FileEditor::FileEditor(const QString &fileNameArg, QObject *parent, const QString &title, bool wait)
    : QObject(parent), fileName(fileNameArg)
{
    // The setting is read as a number: an unset or non-numeric entry gives 0 and the built-in
    // window, another number the external program.
    QSettings settings("zev", "gui");
    if (settings.value("fileEditor/customEditor", 0).toInt() != 0)
        startExternal(wait);
    else
        buildWindow(title, wait);
}

// On this route no window is built, so edit, posLabel and mainWindow stay null; the slots that
// work on the text test for that before they use them.
void FileEditor::startExternal(bool wait)
{
    QSettings settings("zev", "gui");
    const QString program = settings.value("fileEditor/programName", QString()).toString();
    // The arguments travel as a list, which startDetached passes on without a shell, so a space
    // inside one argument does not split it.
    const QStringList args = Diff::arguments(settings.value("fileEditor/programArgs", "%1").toString(), fileName);
    // The empty name is tested first, so an unset program and one that fails to start end in the
    // same box.
    if (program.isEmpty() || !QProcess::startDetached(program, args)) {
        OwnedMsgBox::critical(nullptr, tr("Velkor GUI"), tr("Failed to start the custom file editor (%1)").arg(program),
                              QMessageBox::Ok);
        return;
    }
    // A detached process gives no sign of its end, so the wait is a modal box that the user
    // confirms. Its text is rich text, hence the escaped program name.
    if (wait)
        RichMessageBox::information(nullptr, tr("Velkor GUI"),
                                    tr("You are editing the file in external editor (%1). Press the <b>OK</b> button "
                                       "<b>AFTER</b> you have finished editing it and saved it (with its original file "
                                       "name).")
                                        .arg(richEscaped(program)),
                                    QMessageBox::Ok);
}

namespace {

QAction *addAction(QToolBar *bar, const QString &text, const char *icon)
{
    return bar->addAction(QIcon(QString::fromLatin1(icon)), text);
}

} // namespace

void FileEditor::buildWindow(const QString &title, bool wait)
{
    initEditorFileIcons();
    // A parent that is not a widget casts to null and leaves the window without an owner.
    // Qt::Window keeps it a separate window even when there is one.
    auto *window = new QMainWindow(qobject_cast<QWidget *>(parent()), Qt::Window);
    mainWindow = window;
    window->setObjectName("FileEditor");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title.isEmpty() ? tr("Edit file ") + fileName : title);
    // Closing deletes the window, and the window's end takes this object with it. A caller must
    // not keep a plain pointer to the editor beyond that.
    connect(window, &QObject::destroyed, this, &QObject::deleteLater);

    auto *central = new QWidget(window);
    auto *grid = new QGridLayout(central);
    edit = new InertTextEdit(central);
    // Pasted text loses its formatting here, in keeping with a file that is written as plain
    // characters.
    edit->setAcceptRichText(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    edit->setFont(font);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &FileEditor::cursorPosChanged);
    grid->addWidget(edit, 0, 0, 1, 3);
    posLabel = new QLabel(central);
    grid->addWidget(posLabel, 1, 0);
    saveButton = new QPushButton(tr("&Save"), central);
    saveButton->setFixedWidth(100);
    saveButton->setToolTip(tr("Saves the contents to the file being edited and cloces the file editor."));
    grid->addWidget(saveButton, 1, 1);
    auto *cancelButton = new QPushButton(tr("Cancel"), central);
    cancelButton->setFixedWidth(100);
    cancelButton->setToolTip(tr("Closes the file editor without saving the file."));
    grid->addWidget(cancelButton, 1, 2);
    window->setCentralWidget(central);

    QToolBar *bar = window->addToolBar(tr("File editor"));
    connect(addAction(bar, tr("Save as"), ":/res/filesaveas.svg"), &QAction::triggered, this,
            qOverload<>(&FileEditor::saveAs));
    connect(addAction(bar, tr("Load from"), ":/res/fileopen.svg"), &QAction::triggered, this,
            qOverload<>(&FileEditor::loadFrom));
    bar->addSeparator();
    QAction *undo = addAction(bar, tr("Undo"), ":/res/undo.svg");
    QAction *redo = addAction(bar, tr("Redo"), ":/res/redo.svg");
    bar->addSeparator();
    QAction *cut = addAction(bar, tr("Cut"), ":/res/cut.svg");
    QAction *copy = addAction(bar, tr("Copy"), ":/res/copy.svg");
    QAction *paste = addAction(bar, tr("Paste"), ":/res/paste.svg");
    bar->addSeparator();
    // The three search actions share the slot find, which tells them apart by comparing sender()
    // with these members.
    actFind = addAction(bar, tr("Find"), ":/res/find.svg");
    actFind->setShortcut(QKeySequence("Ctrl+F"));
    actFindNext = addAction(bar, tr("Find Next"), ":/res/find_next.svg");
    actFindNext->setShortcut(QKeySequence("F3"));
    actFindPrevious = addAction(bar, tr("Find Previous"), ":/res/find_prev.svg");
    actFindPrevious->setShortcut(QKeySequence("Shift+F3"));
    for (QAction *a : {actFind, actFindNext, actFindPrevious})
        connect(a, &QAction::triggered, this, &FileEditor::find);
    connect(undo, &QAction::triggered, edit, &QTextEdit::undo);
    connect(redo, &QAction::triggered, edit, &QTextEdit::redo);
    connect(cut, &QAction::triggered, edit, &QTextEdit::cut);
    connect(copy, &QAction::triggered, edit, &QTextEdit::copy);
    connect(paste, &QAction::triggered, edit, &QTextEdit::paste);
    // The availability signals report changes only, so the starting state is set by hand: a new
    // document has nothing to undo, redo, cut or copy.
    for (QAction *a : {undo, redo, cut, copy})
        a->setEnabled(false);
    connect(edit, &QTextEdit::undoAvailable, undo, &QAction::setEnabled);
    connect(edit, &QTextEdit::redoAvailable, redo, &QAction::setEnabled);
    connect(edit, &QTextEdit::copyAvailable, cut, &QAction::setEnabled);
    connect(edit, &QTextEdit::copyAvailable, copy, &QAction::setEnabled);

    // Made before the button handlers because they capture the pointer by value; null there means
    // that nobody is waiting.
    QEventLoop *loop = wait ? new QEventLoop(this) : nullptr;
    connect(saveButton, &QPushButton::clicked, this, [this, window, loop] {
        // A failed save keeps the window, so the text is not lost.
        if (!saveFile())
            return;
        // quit only marks the loop to end once control returns to it, so the close below still
        // runs inside the loop.
        if (loop)
            loop->quit();
        window->close();
    });
    connect(cancelButton, &QPushButton::clicked, this, [window, loop] {
        if (loop)
            loop->quit();
        window->close();
    });

    // A missing file is a new one; one that cannot be read as text is refused, and the
    // window cannot write it back over the original.
    if (QFileInfo::exists(fileName))
        loaded = loadFrom(fileName);
    // Reached with false only when an existing file failed to load: loaded starts out true, and a
    // missing file leaves it so.
    if (!loaded) {
        saveButton->setEnabled(false);
        saveButton->setToolTip(tr("The file could not be loaded; it is not written from here."));
    }
    // Fills the label once by hand, since a new or refused file may not have moved the cursor.
    cursorPosChanged();
    window->resize(640, 480);
    if (loop) {
        window->setWindowModality(Qt::WindowModal);
        // The title bar's close button passes by both push buttons; the window's destruction is
        // then what ends the wait.
        connect(window, &QObject::destroyed, loop, &QEventLoop::quit);
        if (parent())
            connect(parent(), &QObject::destroyed, loop, &QEventLoop::quit);
    }
    window->show();
    if (loop) {
        execOwned(*loop, window, this);
        loop->deleteLater();
    }
}

void FileEditor::execPreferences(QWidget *wdg)
{
    Preferences dialog(wdg, {Preferences::FileEditorPage});
    execOwned(dialog);
}

// Puts the file's text into the editor and tells whether it did. The checks come before
// setPlainText, so a refused file leaves the present text as it was.
bool FileEditor::loadFrom(const QString &name)
{
    if (name.isEmpty() || !edit)
        return false;
    QFile file;
    QString why;
    if (!openRegularFile(file, name, QIODevice::ReadOnly, &why)) {
        OwnedMsgBox::critical(mainWindow, tr("Velkor GUI"), why, QMessageBox::Ok);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) {
        OwnedMsgBox::critical(mainWindow, tr("Velkor GUI"),
                              tr("The file %1 holds binary data (a zero byte); it cannot be edited as text.").arg(name),
                              QMessageBox::Ok);
        return false;
    }
    // Replacing the text this way also clears the undo history, so a load cannot be undone.
    edit->setPlainText(fromEightBit(bytes));
    return true;
}

// The name chosen here does not replace fileName: Save still writes to the file the editor was
// opened for.
void FileEditor::loadFrom()
{
    const QString name = OwnedFileDialog::getOpenFileName(edit, tr("Load from"), fileName);
    // loaded is tested last on purpose: tested earlier, it would skip the load whenever the first
    // file had been read well.
    if (!name.isEmpty() && loadFrom(name) && !loaded) {
        // The text now comes from a readable file: writing it is safe again.
        loaded = true;
        saveButton->setEnabled(true);
        saveButton->setToolTip(tr("Saves the contents to the file being edited and cloces the file editor."));
    }
}

// Converts first and writes second, so text that does not fit the character set leaves the file on
// disk unchanged. The result is true only after a successful write; saveFile passes it on, and the
// Save button closes the window on it.
bool FileEditor::saveAs(const QString &name)
{
    if (!edit || name.isEmpty())
        return false;
    // An appliance's file (a key, the configuration): its owner's alone wherever it goes.
    // The file is the appliance's, in its 8-bit set: a character outside it is refused in the
    // editor, which stays open with that character selected.
    const std::optional<ApplianceText> text = ApplianceText::of(typedText(edit->document()));
    if (!text) {
        refuseUnsendable(mainWindow, edit, tr("The text"));
        return false;
    }
    // saveLocalFile answers with the reason of a failure; an empty answer is success.
    if (const QString why = saveLocalFile(name, text->bytes(), LocalSave::OwnerOnly); !why.isEmpty()) {
        OwnedMsgBox::critical(mainWindow, tr("Velkor GUI"), tr("Cannot write the file %1:\n%2").arg(name, why),
                              QMessageBox::Ok);
        return false;
    }
    return true;
}

// Writes a copy: fileName stays, the window stays open, and a failure has been shown by the inner
// saveAs.
void FileEditor::saveAs()
{
    const QString name = askSaveFileName(edit, tr("Save as"), fileName);
    if (!name.isEmpty())
        saveAs(name);
}

bool FileEditor::saveFile()
{
    if (!loaded)
        return false;
    return saveAs(fileName);
}

// Find asks for a text; Find Next and Find Previous reuse the last one and ask only while there is
// none. So F3 in a fresh window opens the dialog and then searches forwards, Shift+F3 does the
// same backwards.
void FileEditor::find()
{
    if (!edit)
        return;
    QAction *trigger = qobject_cast<QAction *>(sender());
    if (trigger == actFind || searchText.isEmpty()) {
        StringInputDialog dialog(edit, tr("Find"), tr("Text:"), searchText, 1, 0);
        if (execOwned(dialog) != QDialog::Accepted)
            return;
        const QString text = dialog.value(false);
        // An empty answer ends the search and keeps the earlier text for the next F3.
        if (text.isEmpty())
            return;
        searchText = text;
    }
    const bool backwards = trigger == actFindPrevious;
    // The search runs from the cursor to the end, or to the start, and does not wrap round. The
    // box can therefore appear although the text occurs on the other side of the cursor.
    if (!edit->find(searchText, backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags()))
        OwnedMsgBox::warning(edit, tr("Velkor GUI"), tr("Text was not found."));
}

// Qt counts from zero, the label from one: the start of the text shows as row 1, col 1. A row is a
// paragraph, so a long line wrapped on the screen still counts once.
void FileEditor::cursorPosChanged()
{
    if (!edit || !posLabel)
        return;
    const QTextCursor cursor = edit->textCursor();
    posLabel->setText(tr("row: %1  col: %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
}
