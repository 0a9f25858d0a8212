// Saving under a new name, the comparison program's command line and the file editor.
#include "cml/llcfg.h"
#include "gui/editor/difflauncher.h"
#include "gui/editor/fileeditor.h"
#include "tests/editor/editor_fixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/small_disk.h"
#include "tests/kit/unread_fifo.h"
#include "tests/kit/typed_texts.h"

namespace {

QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A comparison program that logs each argument on a line of its own, in brackets.
QString fakeProgram(const QTemporaryDir &dir)
{
    const QString program = dir.filePath("fake-diff");
    write(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.log.tmp\"\nmv \"$0.log.tmp\" \"$0.log\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

void useCustomDiff(const QString &program, const QString &args)
{
    QSettings settings("zev", "gui");
    settings.setValue("diff/customDiff", 1);
    settings.setValue("diff/programName", program);
    settings.setValue("diff/programArgs", args);
}

} // namespace

class TestEditorSave : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QSettings("zev", "gui").clear(); }
    void diffCommandLine_data();
    void diffCommandLine();
    void diffDeletesExactlyTheFilesNotKept();
    void defaultDiffShowsTheUnifiedDifferences();
    void differencesReadTheConfigurationsEightBitSet();
    void openingKeepsTheConfigurationAsLoaded();
    void openingExpandsEachSystemOneLevel();
    void saveAsAsksAboutTheFileItWrites();
    void saveAsOntoALinkKeepsTheLink();
    void failedSaveAsKeepsTheReferenceCopy_data();
    void failedSaveAsKeepsTheReferenceCopy();
    void failedWriteSaysWhy();
    void longestPathIsSavedUnderItsName();
    void unreadableTreeIsNotWritten_data();
    void unreadableTreeIsNotWritten();
    void fileEditorWritesIso88592();
    void fileEditorRefusesWhatTheSetLacks_data() { typedTextsTheSetLacks(); }
    void fileEditorRefusesWhatTheSetLacks();
    void fileEditorFindAsksFirst();
    void fileEditorRefuses_data();
    void fileEditorRefuses();
    void fileEditorReportsAnUnwritableFile();
    void aSaveOntoAFullDiskKeepsTheFile_data();
    void aSaveOntoAFullDiskKeepsTheFile();
    void aPathTooLongToSaveUnderIsRefusedAtTheOpening();
    void externalFileEditorArguments_data();
    void externalFileEditorArguments();
};

void TestEditorSave::diffCommandLine_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("expected");
    QTest::newRow("switches") << "/b /l /e %1 %2" << "f1" << "[/b]\n[/l]\n[/e]\n[f1]\n[f2]\n";
    QTest::newRow("doubled blank") << "x  %2" << "f1" << "[x]\n[]\n[f2]\n";
    QTest::newRow("name with a blank") << "%1 %2" << "my file" << "[my file]\n[f2]\n";
    QTest::newRow("first twice, no second") << "%1 -%1" << "f1" << "[f1]\n[-f1]\n";
    // Names are put in as they are: markers inside them are not substituted again.
    QTest::newRow("name holding %2") << "%1 %2" << "a%2b" << "[a%2b]\n[f2]\n";
    QTest::newRow("name holding %1 and %2") << "-x%1 %2" << "%1%2%" << "[-x%1%2%]\n[f2]\n";
    QTest::newRow("markers side by side") << "%2%1" << "%2" << "[f2%2]\n";
    // Nothing to pass: no argument at all, not one empty one.
    QTest::newRow("empty pattern") << "" << "f1" << "";
    // A line break parts words as the blank the preferences show for it.
    QTest::newRow("line break") << "-a\n%1\r\n%2" << "f1" << "[-a]\n[f1]\n[f2]\n";
}

void TestEditorSave::diffCommandLine()
{
    QFETCH(QString, args);
    QFETCH(QString, first);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString program = fakeProgram(dir);
    useCustomDiff(program, args);
    QObject owner;
    new Diff(first, "f2", &owner, true, true);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program + ".log"); }, patience));
    QCOMPARE(QString::fromLocal8Bit(readAll(program + ".log")), expected);
}

void TestEditorSave::diffDeletesExactlyTheFilesNotKept()
{
    QTemporaryDir dir;
    const QString program = fakeProgram(dir);
    useCustomDiff(program, "%1 %2");
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    write(a, "a");
    write(b, "b");
    {
        QObject owner;
        new Diff(a, b, &owner, true, false);
    }
    QVERIFY(QFile::exists(a));
    QVERIFY(!QFile::exists(b));
    // The program outlives its window: its folder goes only once it has written.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program + ".log"); }, patience));
}

void TestEditorSave::defaultDiffShowsTheUnifiedDifferences()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    write(a, "one\ntwo\n");
    write(b, "one\nthree\n");
    QWidget owner;
    auto *diff = new Diff(a, b, &owner, true, true);
    QVERIFY(QTest::qWaitFor([&] { return diff->view() != nullptr; }, patience));
    const QString shown = diff->view()->findChild<QPlainTextEdit *>()->toPlainText();
    QVERIFY2(shown.contains("-two\n+three"), qPrintable(shown));
}

// "Show differences" reads the printed configuration in its 8-bit set, as the tree does: a
// name reads the same in both, and bytes that would be a right-to-left mark in UTF-8 are
// three letters.
void TestEditorSave::differencesReadTheConfigurationsEightBitSet()
{
    QTemporaryDir dir;
    const QByteArray name = "/etc/s\xe9rvers-\xe2\x80\xae";
    const QString file = dir.filePath("a.cml");
    write(file, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n  domain example.org;\n"
                "  shared-file servers { path \"" + name + "\"; }\n}\n");
    OpenedEditor e(file);
    QVERIFY(e.opened);
    cml_node *hostname = llcfg.findPathFrom(e.window->rootItem()->node, "gw.hostname", 5);
    QVERIFY(hostname && hostname->son);
    QVERIFY(llcfg.setValue(hostname->son, hostname->son->content, "gw2", 0, 0, nullptr, 0, true) >= 0);
    QAction *show = nullptr;
    for (QAction *action : e.window->findChildren<QAction *>())
        if (action->text() == "Show differences")
            show = action;
    QVERIFY(show);
    show->trigger();
    Diff *diff = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (diff = e.window->findChild<Diff *>()) && diff->view(); }, patience));
    const QString shown = diff->view()->findChild<QPlainTextEdit *>()->toPlainText();
    QVERIFY2(shown.contains("gw2"), qPrintable(shown));
    const QString expected = fromEightBit(name);
    QCOMPARE(expected, QString("/etc/s") + QChar(0xe9) + "rvers-" + QChar(0xe2) + QChar(0x80) + QChar(0x17d));
    QVERIFY2(shown.contains(expected), qPrintable(shown));
    QVERIFY(!shown.contains(QChar(0x202e)) && !shown.contains(QChar(0xfffd)));
    llcfg.setModified(false);
}

void TestEditorSave::openingKeepsTheConfigurationAsLoaded()
{
    // The reference copy of a local open is printed beside the item build: it must be what
    // a copy of the tree as loaded gives, and the window's to remove.
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(e.opened);
    const QString reference = e.window->referenceCopy;
    QVERIFY(!reference.isEmpty());
    QVERIFY(e.window->temporaryFiles.contains(reference));
    QCOMPARE(QFileInfo(reference).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    const QString now = e.window->tmpCopy(4096);
    QVERIFY(!now.isEmpty());
    // The header's origin is stamped by the first autosave, after the copy was taken.
    const auto body = [](const QByteArray &text) { return text.mid(text.indexOf("\n\n")); };
    const QByteArray expected = body(readAll(now));
    QFile::remove(now);
    QVERIFY(expected.contains("system gw"));
    QCOMPARE(body(readAll(reference)), expected);
}

namespace {

// The root and every system expanded, nothing below them; each shown son's item is the one
// its node leads to, and an element leads to none.
void checkOpenedTree(GCMLWidget *window, int systems)
{
    TreeView *view = window->treeView();
    TreeModelBase *model = window->model();
    QVERIFY(view && model && window->rootItem());
    const QModelIndex root = model->indexForItem(window->rootItem(), 0);
    QVERIFY(view->isExpanded(root));
    int found = 0;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex child = model->index(row, 0, root);
        const bool system = child.data().toString().contains(QLatin1String("system "));
        found += system;
        if (model->hasChildren(child))
            QCOMPARE(view->isExpanded(child), system);
        // Elements get no item, whatever lay at their address before.
        for (const cml_node *n = static_cast<TIGCMLCfg *>(child.internalPointer())->node->son; n; n = n->next)
            if (n->type == cml_elem)
                QVERIFY(!TIGCMLCfg::itemOf(n));
        for (int r = 0; system && r < model->rowCount(child); ++r) {
            const QModelIndex son = model->index(r, 0, child);
            QVERIFY(!view->isExpanded(son));
            auto *item = static_cast<TIGCMLCfg *>(son.internalPointer());
            QCOMPARE(TIGCMLCfg::itemOf(item->node), item);
        }
    }
    QCOMPARE(found, systems);
}

}  // namespace

void TestEditorSave::openingExpandsEachSystemOneLevel()
{
    QTemporaryDir dir;
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(e.opened);
    checkOpenedTree(e.window, 1);
    if (QTest::currentTestFailed())
        return;
    // Opened again in the same window, over the first tree's items: the new nodes may lie
    // where the old ones did. A comment naming a system counts as the pattern has it.
    const QString second = dir.filePath("second.cml");
    write(second, "version \"VELKOR-3_12_2-H3\";\n# system notes\nsystem bare {\n  hostname gw;\n  ntp {\n"
                  "    server [10.0.0.1];\n  }\n}\n");
    QVERIFY(e.window->openFile(second));
    checkOpenedTree(e.window, 2);
    QVERIFY(e.window->itemForPath(QStringLiteral("bare"), false, true));
}

namespace {

// The next save dialog gets NAME typed into its name line, which has the focus as a person's
// typing gives it (the list then follows the line, not the line the list), and its Save
// pressed; a dialog still shown after its question was answered No is cancelled.
std::unique_ptr<ShownDialogs> typeIntoSaveDialog(const QString &name)
{
    const auto type = [name](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        auto *line = dialog->findChild<QLineEdit *>("fileNameEdit");
        QApplication::setActiveWindow(dialog);
        line->setFocus();
        line->setText(name);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        if (dialog->isVisible())
            dialog->reject();
    };
    return std::make_unique<ShownDialogs>([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; }, type);
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// File > Save as, the name typed: ".cml" is added where the name does not end with it before
// the dialog asks about a file of that name, so the file asked about is the file written; the
// configuration (its passwords and keys) is its owner's alone under a umask of 022, also where
// it replaces a file of 0644. The file editor's Save as writes the appliance's file the same way.
void TestEditorSave::saveAsAsksAboutTheFileItWrites()
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(022);
    const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
    write(dir.filePath("mycfg.cml"), "old\n");
    QVERIFY(QFile::setPermissions(dir.filePath("mycfg.cml"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                  | QFile::ReadOther));
    UnreadFifo fifo(dir.filePath("fifo"));
    QVERIFY(fifo.made);
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
    e.window->autosaveTimer->stop();
    QAction *saveAs = nullptr;
    for (QAction *action : e.window->fileMenuActions)
        if (action->text() == "Save the configuration as a local file")
            saveAs = action;
    QVERIFY(saveAs);
    const QString replace = "mycfg.cml already exists.\nDo you want to replace it?";
    struct Case
    {
        QString typed, answer, written, question;
    };
    const QList<Case> cases{
        {"foo", "", "foo.cml", ""},
        {"bar.CML", "", "bar.CML.cml", ""},
        {"mycfg", "No", "", replace},
        {"mycfg", "Yes", "mycfg.cml", replace},
        // Not the FIFO: a new file beside it, asked about by nobody.
        {"fifo", "", "fifo.cml", ""},
    };
    for (const Case &c : cases) {
        e.boxes.texts.clear();
        e.boxes.answers = c.answer.isEmpty() ? QStringList() : QStringList{c.answer};
        const QString oldReference = e.window->referenceCopy;
        llcfg.setModified(true);
        {
            const auto typing = typeIntoSaveDialog(dir.filePath(c.typed));
            saveAs->trigger();
        }
        QVERIFY2(e.boxes.texts == (c.question.isEmpty() ? QStringList() : QStringList{c.question}),
                 qPrintable(c.typed + ": " + e.boxes.texts.join('|')));
        if (c.written.isEmpty()) {
            QCOMPARE(readAll(dir.filePath("mycfg.cml")), QByteArray("old\n"));
            QVERIFY(llcfg.isModified());
            QCOMPARE(e.window->referenceCopy, oldReference);
            continue;
        }
        const QString written = dir.filePath(c.written);
        QVERIFY2(readAll(written).contains("system"), qPrintable(c.typed));
        QCOMPARE(modeOf(written) & 07777, mode_t(0600));
        QVERIFY(!llcfg.isModified());
        QVERIFY(e.window->referenceCopy != oldReference);
        QVERIFY(e.window->temporaryFiles.contains(e.window->referenceCopy));
    }
    QVERIFY(fifo.stands());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"bar.CML.cml", "fifo", "fifo.cml", "foo.cml", "mycfg.cml"}));

    // The file editor on an appliance's file, Save as onto a file of 0644: asked, then 0600.
    const QString edited = dir.filePath("edited.txt");
    write(edited, "secret\n");
    QWidget owner;
    auto *editor = new FileEditor(edited, &owner, QString(), false);
    QAction *editorSaveAs = nullptr;
    for (QAction *action : editor->window()->findChildren<QAction *>())
        if (action->text() == "Save as")
            editorSaveAs = action;
    QVERIFY(editorSaveAs);
    e.boxes.texts.clear();
    e.boxes.answers = {"Yes"};
    {
        const auto typing = typeIntoSaveDialog(dir.filePath("mycfg.cml"));
        editorSaveAs->trigger();
    }
    QCOMPARE(e.boxes.texts, QStringList{replace});
    QCOMPARE(readAll(dir.filePath("mycfg.cml")), QByteArray("secret\n"));
    QCOMPARE(modeOf(dir.filePath("mycfg.cml")) & 07777, mode_t(0600));
}

// Save As onto a link, to a file that is there or not yet: the link stays a link, the file
// behind it gets the configuration, and nothing else is made (the link's own folder keeps
// only the link).
void TestEditorSave::saveAsOntoALinkKeepsTheLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("behind"));
    write(dir.filePath("behind/there.cml"), "old\n");
    QCOMPARE(::symlink("behind/there.cml", QFile::encodeName(dir.filePath("there.cml")).constData()), 0);
    QCOMPARE(::symlink("behind/made.cml", QFile::encodeName(dir.filePath("dangling.cml")).constData()), 0);
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
    e.boxes.texts.clear();
    for (const QString name : {"there", "dangling"}) {
        QVERIFY(e.window->saveAs(dir.filePath(name + ".cml")));
        QVERIFY(QFileInfo(dir.filePath(name + ".cml")).isSymLink());
    }
    QVERIFY(readAll(dir.filePath("behind/there.cml")).contains("system"));
    QVERIFY(readAll(dir.filePath("behind/made.cml")).contains("system"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"behind", "dangling.cml", "there.cml"}));
    QCOMPARE(QDir(dir.filePath("behind")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"made.cml", "there.cml"}));
    QVERIFY2(e.boxes.texts.isEmpty(), qPrintable(e.boxes.texts.join('|')));
}

void TestEditorSave::failedSaveAsKeepsTheReferenceCopy_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("read-only directory") << "readonly";
    QTest::newRow("below a plain file") << "plain/sub";
}

void TestEditorSave::failedSaveAsKeepsTheReferenceCopy()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("readonly");
    QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    write(dir.filePath("plain"), "x");
    // The superuser writes into any directory; the kernel's own tree refuses him as well.
    QString target = dir.filePath(where + "/foo.cml");
    if (where == "readonly" && geteuid() == 0)
        target = "/proc/sys/velkor-foo.cml";
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"), {"OK", "OK"});
    QVERIFY(e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
    e.boxes.texts.clear();
    const QString oldReference = e.window->referenceCopy;
    const QByteArray oldText = readAll(oldReference);
    llcfg.setModified(true);
    QVERIFY(!e.window->saveAs(target));
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);
    QVERIFY2(e.boxes.texts[0].startsWith("Cannot write the file " + target), qPrintable(e.boxes.texts[0]));
    QCOMPARE(e.window->referenceCopy, oldReference);
    QCOMPARE(readAll(oldReference), oldText);
    QVERIFY(llcfg.isModified());
    QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The file opens, and the writing fails: as on a full disk (a file size limit here, which
// holds for the superuser too), the box says why.
void TestEditorSave::failedWriteSaysWhy()
{
    QTemporaryDir dir;
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"), {"OK", "OK"});
    QVERIFY(e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
    e.boxes.texts.clear();
    e.window->autosaveTimer->stop();
    llcfg.setModified(true);
    const QString target = dir.filePath("full.cml");
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    const sighandler_t was = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = e.window->saveAs(target);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, was);
    QVERIFY(!saved);
    QCOMPARE(e.boxes.texts.size(), 1);
    QCOMPARE(e.boxes.texts[0], "Saving the configuration into " + target + " failed.\n" + QString::fromLocal8Bit(strerror(EFBIG)));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QVERIFY(llcfg.isModified());
}

namespace {

// A node's text written into the node itself, past the checks of every edit.
void overwrite(cml_node *node, const QByteArray &text)
{
    node->string = pool_strdup(current_pool, text.constData());
}

// A small configuration whose whole path is that many bytes long; empty when the temporary
// folder leaves no room for it.
QString configurationOfPathLength(const QTemporaryDir &dir, int bytes)
{
    const QByteArray top = QFile::encodeName(dir.path());
    if (top.size() + 2 + 20 > bytes)
        return QString();
    const QString folder = dir.filePath(QString(bytes - top.size() - 2 - 20, QLatin1Char('d')));
    QDir().mkdir(folder);
    const QString file = folder + QStringLiteral("/") + QString(16, QLatin1Char('n')) + QStringLiteral(".cml");
    write(file, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n");
    return file;
}

}  // namespace

// A configuration whose whole path is as long as the library opens is saved under its own
// name, read again as the save does: the staged name beside it is longer.
void TestEditorSave::longestPathIsSavedUnderItsName()
{
    QTemporaryDir dir;
    const int longest = 258;
    const QString file = configurationOfPathLength(dir, longest);
    if (file.isEmpty())
        QSKIP("the temporary folder leaves no room for the path");
    QCOMPARE(QFile::encodeName(file).size(), longest);
    OpenedEditor e(file);
    QVERIFY(e.opened);
    e.window->autosaveTimer->stop();
    e.boxes.texts.clear();
    llcfg.setModified(true);
    QVERIFY2(e.window->saveAs(file), qPrintable(e.boxes.texts.join('|')));
    QVERIFY(readAll(file).contains("hostname gw;"));
    QVERIFY(!llcfg.isModified());
    QVERIFY2(e.boxes.texts.isEmpty(), qPrintable(e.boxes.texts.join('|')));
}

void TestEditorSave::unreadableTreeIsNotWritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("save as over a file") << "over";
    QTest::newRow("save as to a new file") << "new";
    QTest::newRow("autosave") << "autosave";
}

// Whatever let it into the tree, a text the reader refuses never replaces a file: the file
// keeps its bytes, the tree stays as it was, and the reader's message is shown.
void TestEditorSave::unreadableTreeIsNotWritten()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"), {"OK", "OK"});
    QVERIFY(e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
    e.boxes.texts.clear();
    e.boxes.formats.clear();
    // Saves come from the test alone.
    e.window->autosaveTimer->stop();
    cml_node *hostname = llcfg.findPath("gw.hostname", 0);
    cml_node *value = hostname ? hostname->son.get() : nullptr;
    QVERIFY(value);
    const QByteArray good = value->string.get();
    overwrite(value, "\"gw");
    llcfg.setModified(true);
    const QByteArray tree = llcfg.subtreeText(llcfg.root());
    const QString reference = e.window->referenceCopy;
    const QByteArray referenceText = readAll(reference);
    const QString target = how == "autosave" ? GCMLWidget::autosaveFile() : dir.filePath("conf.cml");
    const QByteArray old = "the old file\n";
    if (how != "new")
        write(target, old);

    if (how == "autosave") {
        e.window->autoSave();
        // The same refusal again is not shown again.
        e.window->autoSave();
        e.window->autosaveTimer->stop();
    } else {
        QVERIFY(!e.window->saveAs(target));
    }
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);
    const QString shown = e.boxes.texts[0];
    QVERIFY2(shown.startsWith("The configuration was not saved to "), qPrintable(shown));
    QVERIFY2(QRegularExpression("\n[A-Z]{4}-\\d{3}-E Line \\d+, char \\d+: ").match(shown).hasMatch(), qPrintable(shown));
    QVERIFY2(shown.contains("\nNode: gw"), qPrintable(shown));
    QCOMPARE(e.boxes.formats[0], Qt::PlainText);
    if (how == "new")
        QVERIFY(!QFile::exists(target));
    else
        QCOMPARE(readAll(target), old);
    QCOMPARE(QDir(QFileInfo(target).path()).entryList({QFileInfo(target).fileName() + ".*"}, QDir::Files), QStringList());
    QCOMPARE(QByteArray(llcfg.subtreeText(llcfg.root())), tree);
    QVERIFY(llcfg.isModified());
    QCOMPARE(e.window->referenceCopy, reference);
    QCOMPARE(readAll(reference), referenceText);

    // Mended, the same tree is written.
    overwrite(value, good);
    if (how == "autosave") {
        e.window->autoSave();
        e.window->autosaveTimer->stop();
    } else {
        QVERIFY(e.window->saveAs(target));
    }
    QVERIFY(readAll(target).contains("  hostname gw;\n"));
    QCOMPARE(e.boxes.texts.size(), 1);
}

void TestEditorSave::fileEditorWritesIso88592()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    write(file, "caf\xe9 \xbe\n");  // é and ž in ISO-8859-2
    QWidget owner;
    auto *editor = new FileEditor(file, &owner, QString(), false);
    QCOMPARE(editor->window()->windowTitle(), "Edit file " + file);
    QCOMPARE(editor->textEdit()->toPlainText(), QString::fromUtf8("café ž\n"));
    editor->textEdit()->setPlainText(QString::fromUtf8("Łódź\n") + textTheSetHolds());
    QVERIFY(editor->saveFile());
    QCOMPARE(readAll(file), QByteArray("\xa3\xf3" "d\xbc\n") + bytesOfTextTheSetHolds());
}

// Save as writes the same 8-bit text: a character the set lacks is refused in the editor,
// and no file is written.
void TestEditorSave::fileEditorRefusesWhatTheSetLacks()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    write(file, "old\n");
    QWidget owner;
    auto *editor = new FileEditor(file, &owner, QString(), false);
    editor->textEdit()->setPlainText(typed);
    ScriptedAnswers boxes;
    QVERIFY(!editor->saveAs(dir.filePath("copy.txt")));
    QCOMPARE(boxes.texts, QStringList{unsendableRefusal("The text", shown, named)});
    QCOMPARE(editor->textEdit()->textCursor().selectedText(), marked);
    QVERIFY(editor->window()->isVisible());
    QVERIFY(!QFile::exists(dir.filePath("copy.txt")));
    QVERIFY(!editor->saveFile());
    QCOMPARE(readAll(file), QByteArray("old\n"));
}

void TestEditorSave::fileEditorFindAsksFirst()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    write(file, "alpha beta alpha\n");
    QWidget owner;
    auto *editor = new FileEditor(file, &owner, "t", false);
    ScriptedAnswers boxes({"alpha"});
    editor->findNextAction()->trigger();
    QCOMPARE(boxes.texts.value(0), QString("Text:"));
    QCOMPARE(editor->textEdit()->textCursor().selectionStart(), 0);
    editor->findNextAction()->trigger();  // searches again without asking
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(editor->textEdit()->textCursor().selectionStart(), 11);
    QCOMPARE(editor->positionLabel()->text(), QString("row: 1  col: 17"));
    editor->findPreviousAction()->trigger();
    QCOMPARE(editor->textEdit()->textCursor().selectionStart(), 0);
}

void TestEditorSave::fileEditorRefuses_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero byte") << QByteArray("ab\0cd", 5) << "file" << "holds binary data";
    // A folder cannot be read, even by the superuser; a FIFO's read would wait for good.
    QTest::newRow("folder") << QByteArray("text") << "folder" << "is a folder, not a regular file";
    QTest::newRow("FIFO") << QByteArray("text") << "fifo" << "is a FIFO, not a regular file";
}

void TestEditorSave::fileEditorRefuses()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString file = dir.filePath("f.bin");
    write(file, contents);
    if (kind == "folder")
        file = dir.path();
    if (kind == "fifo") {
        file = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    ScriptedAnswers boxes;
    QWidget owner;
    auto *editor = new FileEditor(file, &owner, QString(), false);
    QVERIFY2(boxes.texts.value(0).contains(message), qPrintable(boxes.texts.join('|')));
    QVERIFY(editor->window()->isVisible());
    QVERIFY(!editor->saveFile());
    if (kind == "file")
        QCOMPARE(readAll(file), contents);
}

void TestEditorSave::fileEditorReportsAnUnwritableFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    write(file, "old\n");
    QWidget owner;
    auto *editor = new FileEditor(file, &owner, QString(), false);
    ScriptedAnswers boxes({"OK"});
    editor->textEdit()->setPlainText("new\n");
    QVERIFY(!editor->saveAs(dir.filePath("missing/f.txt")));
    QVERIFY(boxes.texts.value(0).startsWith("Cannot write the file"));
    QVERIFY(editor->window()->isVisible());
}

// The configuration's Save As and the file editor's Save onto a full disk: the box names
// the reason, the old file keeps its bytes, nothing is left beside it. A small save onto a
// disk already full fails where its bytes reach the disk, a large one at a write.
void TestEditorSave::aSaveOntoAFullDiskKeepsTheFile_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("filled");
    QTest::newRow("configuration, small onto a full disk") << "configuration" << 0 << true;
    QTest::newRow("file editor, small onto a full disk") << "file editor" << 10 << true;
    QTest::newRow("file editor, large") << "file editor" << 200 * 1024 << false;
}

void TestEditorSave::aSaveOntoAFullDiskKeepsTheFile()
{
    QFETCH(QString, window);
    QFETCH(int, size);
    QFETCH(bool, filled);
    QTemporaryDir dir;
    SmallDisk disk(dir.path());
    if (!disk.mounted)
        QSKIP("no private mount namespace here");
    const QString target = disk.keep(window == "configuration" ? "kept.cml" : "kept.txt", "old\n");
    QVERIFY(!target.isEmpty());
    const QString space = QString::fromLocal8Bit(strerror(ENOSPC));
    QStringList texts;
    if (window == "configuration") {
        OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"), {"OK", "OK"});
        QVERIFY(e.opened);
        QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);  // the load report
        e.boxes.texts.clear();
        e.window->autosaveTimer->stop();
        llcfg.setModified(true);
        if (filled)
            disk.fill();
        QVERIFY(!e.window->saveAs(target));
        QVERIFY(llcfg.isModified());
        texts = e.boxes.texts;
    } else {
        QWidget owner;
        auto *editor = new FileEditor(target, &owner, QString(), false);
        ScriptedAnswers boxes({"OK"});
        editor->textEdit()->setPlainText(QString(size, QLatin1Char('n')));
        if (filled)
            disk.fill();
        QPushButton *save = nullptr;
        for (QPushButton *button : editor->window()->findChildren<QPushButton *>())
            if (button->text() == "&Save")
                save = button;
        QVERIFY(save);
        save->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, patience);
        texts = boxes.texts;
        QVERIFY(editor->window()->isVisible());
    }
    const QByteArray kept = readAll(target);
    const QStringList left = disk.files();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().endsWith(space), qPrintable(texts.first()));
    QCOMPARE(kept, QByteArray("old\n"));
    QCOMPARE(left, filled ? (QStringList{"filler", target.section('/', -1)}) : QStringList{target.section('/', -1)});
}

// One byte past what a save takes: refused when it is opened, not at its first save.
void TestEditorSave::aPathTooLongToSaveUnderIsRefusedAtTheOpening()
{
    QTemporaryDir dir;
    const int tooLong = 259;
    const QString file = configurationOfPathLength(dir, tooLong);
    if (file.isEmpty())
        QSKIP("the temporary folder leaves no room for the path");
    QCOMPARE(QFile::encodeName(file).size(), tooLong);
    OpenedEditor e(file, {"OK"});
    QVERIFY(!e.opened);
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.size(), 1, patience);
    QCOMPARE(e.boxes.texts.first(), "File '" + file + "' cannot be opened: its path is 259 bytes long, and a "
                                    "configuration is saved under a path of at most 258 bytes.");
}

void TestEditorSave::externalFileEditorArguments_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << "%1" << "[f.txt]\n";
    QTest::newRow("empty pattern") << "" << "";
    QTest::newRow("line break") << "--wait\n%1" << "[--wait]\n[f.txt]\n";
}

// The external file editor takes its arguments as the comparison program does.
void TestEditorSave::externalFileEditorArguments()
{
    QFETCH(QString, args);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString program = fakeProgram(dir);
    QSettings settings("zev", "gui");
    settings.setValue("fileEditor/customEditor", 1);
    settings.setValue("fileEditor/programName", program);
    settings.setValue("fileEditor/programArgs", args);
    QObject owner;
    new FileEditor("f.txt", &owner, QString(), false);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program + ".log"); }, patience));
    QCOMPARE(QString::fromLocal8Bit(readAll(program + ".log")), expected);
}

QTEST_MAIN(TestEditorSave)
#include "test_editor_save.moc"
