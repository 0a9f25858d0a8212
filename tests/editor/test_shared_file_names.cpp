// A shared file whose name is as long as the appliance's folder takes, in an editor window
// opened from the simulated appliance the real way (plink and pscp to an OpenSSH server on
// 127.0.0.1): its local copies keep within what a local folder holds, so the edit made in
// the file editor is saved, listed by the commit and reaches the appliance.
#include "tests/kit/appliance_bytes.h"
#include "cml/llcfg.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/sharedfiles.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/kit/forged_host_keys.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/typed_texts.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/chooser_answers.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>
#include "tests/kit/patience.h"

#include <sys/stat.h>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// 250 bytes, with the copies' own marks past 255. In a short folder: the configuration's
// library takes a path of at most 258 characters.
const QString longName = QString(246, QLatin1Char('n')) + QStringLiteral(".txt");
const QString longPath = QStringLiteral("/data/") + longName;
const QString quotePath = QStringLiteral("/data/\"");

QAction *menuAction(QPushButton *button, const QString &text)
{
    if (!button || !button->menu())
        return nullptr;
    for (QAction *a : button->menu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The file editor window Edit file opened, and its Save button.
QMainWindow *shownFileEditor()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "FileEditor" && w->isVisible())
            return qobject_cast<QMainWindow *>(w);
    return nullptr;
}

QPushButton *saveButton(QMainWindow *fileEditor)
{
    for (QPushButton *b : fileEditor->findChildren<QPushButton *>())
        if (b->text() == "&Save")
            return b;
    return nullptr;
}

} // namespace

class TestSharedFileNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longNameIsEditedSavedAndCommitted();
    void editedTextCheckedInTheEditor_data() { typedTextsTheSetLacks(); }
    void editedTextCheckedInTheEditor();
    void quoteInANameIsLoggedAsItIs();
    void noLocalCopySaysWhy();
    void fifoIsNotTakenForUpload();
    void redownloadSaysWhyItFailed();
    void cleanupTestCase();

private:
    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    QPointer<GCMLWidget> window;
};

void TestSharedFileNames::initTestCase()
{
    initialiseEditorLibrary();
    START_SIMULATED_APPLIANCE(sim);
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    sim->writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n"
                         "  shared-file longf { path \"" + longPath.toUtf8() + "\"; }\n"
                         "  shared-file other { path \"/data/other.txt\"; }\n"
                         "  shared-file quote { path " + cmlQuoted(quotePath).toUtf8() + "; }\n}\n");
    sim->writeFile(quotePath, "old quote\n");
    sim->writeFile("/data/other.txt", "other\n");
    sim->writeFile(longPath, "old line\n");
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    owner = connectTrusting(*sim, 60000);
    QVERIFY(owner);
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 60000) && opened);
    QVERIFY(GCMLWidget::isEditable());
}

void TestSharedFileNames::cleanupTestCase()
{
    if (window) {
        ScriptedAnswers boxes({"No"});
        window->kill();
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    owner.reset();
    if (sim)
        sim->stopServer();
}

void TestSharedFileNames::longNameIsEditedSavedAndCommitted()
{
    const QString path = longPath;
    QCOMPARE(QFile::encodeName(longName).size(), 250);
    cml_node *element = llcfg.findPath("gw.longf.path", 0);
    QVERIFY(element && element->son);
    ElemEditor editor(element->son, nullptr, nullptr, false, 0);
    QAction *edit = menuAction(editor.fileButtonWidget(), "Edit file");
    QVERIFY(edit);
    {
        // The file is not in the RCS: edited without checking it in.
        ScriptedAnswers boxes({"No"});
        edit->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("The shared-file (" + path), qPrintable(boxes.texts[0]));
    }
    QMainWindow *fileEditor = shownFileEditor();
    QVERIFY(fileEditor);
    auto *text = fileEditor->findChild<QTextEdit *>();
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QString("old line\n"));
    // The set's letters, a no-break space and a composed letter reach the appliance as its bytes.
    text->setPlainText("new line " + textTheSetHolds() + "\n");
    QPushButton *save = saveButton(fileEditor);
    QVERIFY(save && save->isEnabled());
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fileEditor->isVisible(), patience);

    // Both local copies lie in the private folder, each name within 255 bytes.
    RemoteFile *copy = GCMLWidget::remoteFiles()->file(path);
    QVERIFY(copy);
    // Both local copies lie in the private folder, each name within 255 bytes, their
    // name's head cut and its end kept.
    const QStringList locals{copy->fileName(), copy->originalFileName()};
    for (const QString &local : locals) {
        QCOMPARE(QFileInfo(local).path(), privateCopyDir());
        QVERIFY2(QFile::encodeName(QFileInfo(local).fileName()).size() <= 255, qPrintable(local));
    }
    QVERIFY2(QFileInfo(locals[0]).fileName().contains("n.txt.VelkorGUI."), qPrintable(locals[0]));
    QVERIFY2(QFileInfo(locals[1]).fileName().contains("n.txt.orig.VelkorGUI."), qPrintable(locals[1]));
    QVERIFY(GCMLWidget::remoteFiles()->modifiedFiles().contains(path));

    // The window's commit lists the file and uploads it.
    QStringList listed;
    bool ran = false;
    ShownDialogs commitDialog([](QWidget *w) { return qobject_cast<CommitConfigurationDialog *>(w) != nullptr; },
                              [&](QWidget *w) {
                                  auto *dialog = static_cast<CommitConfigurationDialog *>(w);
                                  for (int i = 0; i < dialog->tvSave->topLevelItemCount(); ++i)
                                      listed << dialog->tvSave->topLevelItem(i)->data(0, Qt::UserRole).toString();
                                  dialog->btnCommit->click();
                                  ran = true;
                                  dialog->reject();
                              });
    // The library takes no path this long (it says so, and the commit may go on); the
    // commit's question, the log message, no RCS description of the new file. The RCS
    // cannot check in a name this long either: the commit goes on past it, as asked.
    ScriptedAnswers boxes({"Yes", "Yes", "checked", "No", "Yes", "OK", "OK"});
    window->commitAction->trigger();
    QVERIFY2(ran, qPrintable(boxes.texts.join('|')));
    QVERIFY2(listed.contains(path), qPrintable(listed.join('|')));
    QCOMPARE(sim->readFile(path), "new line " + bytesOfTextTheSetHolds() + "\n");
}

// The file editor saves the appliance's file in its 8-bit set: a text with a character the
// set lacks is refused in the editor, which stays open with the text and that character
// selected; the copy is not changed, nothing is left to upload.
void TestSharedFileNames::editedTextCheckedInTheEditor()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    const QString path = QStringLiteral("/data/other.txt");
    cml_node *element = llcfg.findPath("gw.other.path", 0);
    QVERIFY(element && element->son);
    ElemEditor editor(element->son, nullptr, nullptr, false, 0);
    {
        ScriptedAnswers boxes({"No"});
        menuAction(editor.fileButtonWidget(), "Edit file")->trigger();
    }
    QMainWindow *fileEditor = shownFileEditor();
    QVERIFY(fileEditor);
    auto *text = fileEditor->findChild<QTextEdit *>();
    text->setPlainText("other\n" + typed + "\n");
    QPushButton *save = saveButton(fileEditor);
    QVERIFY(save);
    {
        ScriptedAnswers boxes;
        save->click();
        QCOMPARE(boxes.texts, QStringList{unsendableRefusal("The text on line 2", shown, named)});
    }
    QVERIFY(fileEditor->isVisible());
    QCOMPARE(text->toPlainText(), "other\n" + typed + "\n");
    QCOMPARE(text->textCursor().selectedText(), marked);
    RemoteFile *copy = GCMLWidget::remoteFiles()->file(path);
    QVERIFY(copy);
    QCOMPARE(copy->data(), QByteArray("other\n"));
    QVERIFY(!GCMLWidget::remoteFiles()->modifiedFiles().contains(path));
    fileEditor->close();
    QCOMPARE(sim->readFile(path), QByteArray("other\n"));
}

// The commit's log shows a file named with a quote as it is, not as its markup.
void TestSharedFileNames::quoteInANameIsLoggedAsItIs()
{
    QVERIFY(GCMLWidget::remoteFiles()->setFileText(quotePath, applianceText("new quote\n"), true));
    QString logged;
    ShownDialogs commitDialog([](QWidget *w) { return qobject_cast<CommitConfigurationDialog *>(w) != nullptr; },
                              [&](QWidget *w) {
                                  auto *dialog = static_cast<CommitConfigurationDialog *>(w);
                                  dialog->btnCommit->click();
                                  logged = dialog->log->toPlainText();
                                  dialog->reject();
                              });
    // The library's question, the commit's, the log message, no RCS description, the end.
    ScriptedAnswers boxes({"Yes", "Yes", "checked", "No", "OK", "OK"});
    window->commitAction->trigger();
    QVERIFY2(logged.contains("Checking original file " + quotePath + " for correct check-in"), qPrintable(logged));
    QVERIFY2(!logged.contains("&quot;"), qPrintable(logged));
    QCOMPARE(sim->readFile(quotePath), QByteArray("new quote\n"));
}

// Where no local copy can be made (the private folder gone here), Edit file and Upload
// local file say why, and nothing is scheduled.
void TestSharedFileNames::noLocalCopySaysWhy()
{
    const QString folder = privateCopyDir();
    const QString away = folder + ".away";
    QVERIFY(QDir().rename(folder, away));
    auto restore = qScopeGuard([&] { QDir().rename(away, folder); });
    cml_node *element = llcfg.findPath("gw.other.path", 0);
    QVERIFY(element && element->son);
    ElemEditor editor(element->son, nullptr, nullptr, false, 0);
    const QString reason = "No local copy can be made in " + folder + ": ";
    {
        ScriptedAnswers boxes({"No"});
        menuAction(editor.fileButtonWidget(), "Edit file")->trigger();
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY2(boxes.texts[1].startsWith("The selected file is not correctly downloaded. Please redownload and try "
                                           "again.\n\n" + reason),
                 qPrintable(boxes.texts[1]));
    }
    QTemporaryDir scratch;
    const QString local = scratch.filePath("local.txt");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("local\n") > 0);
    f.close();
    {
        ChooserAnswers script({local}, {"/data|other.txt"});
        ScriptedAnswers boxes({"Yes"});
        menuAction(editor.fileButtonWidget(), "Upload local file")->trigger();
        QVERIFY2(!boxes.texts.isEmpty() && boxes.texts.last().contains("could not set local contents of remote file "
                                                                        "'/data/other.txt'")
                     && boxes.texts.last().contains("\n\n" + reason),
                 qPrintable(boxes.texts.join('|')));
    }
    QVERIFY(!GCMLWidget::remoteFiles()->contains("/data/other.txt"));
    QCOMPARE(sim->readFile("/data/other.txt"), QByteArray("other\n"));
}

// A FIFO chosen as the local file to upload is refused before it is read.
void TestSharedFileNames::fifoIsNotTakenForUpload()
{
    QTemporaryDir scratch;
    const QString fifo = scratch.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cml_node *element = llcfg.findPath("gw.other.path", 0);
    QVERIFY(element && element->son);
    ElemEditor editor(element->son, nullptr, nullptr, false, 0);
    ChooserAnswers script({fifo}, {"/data|other.txt"});
    ScriptedAnswers boxes({"Yes"});
    menuAction(editor.fileButtonWidget(), "Upload local file")->trigger();
    QVERIFY2(!boxes.texts.isEmpty()
                 && boxes.texts.last() == "File '" + fifo + "' is a FIFO, not a regular file: it cannot be opened.",
             qPrintable(boxes.texts.join('|')));
    QVERIFY(!GCMLWidget::remoteFiles()->modifiedFiles().contains("/data/other.txt"));
}

// Redownload names its reason: a file that is not there, or a session that went and could
// not be made again (the appliance's host key refused), with plink's words.
void TestSharedFileNames::redownloadSaysWhyItFailed()
{
    cml_node *element = llcfg.findPath("gw.other.path", 0);
    QVERIFY(element && element->son);
    ElemEditor editor(element->son, nullptr, nullptr, false, 0);
    QAction *redownload = menuAction(editor.fileButtonWidget(), "Redownload file");
    QVERIFY(redownload);
    {
        ScriptedAnswers boxes;
        redownload->trigger();
        QCOMPARE(boxes.texts, QStringList{"File /data/other.txt was successfully downloaded from Velkor."});
    }
    QVERIFY(QFile::remove(sim->hostPath("/data/other.txt")));
    {
        ScriptedAnswers boxes;
        redownload->trigger();
        QCOMPARE(boxes.texts, QStringList{"File /data/other.txt could not be downloaded from Velkor. It possibly does "
                                          "not exist there."});
    }
    sim->writeFile("/data/other.txt", "other\n");

    // Another server's key stands for the appliance's; the session goes.
    ForgedHostKeys forged(sim->home());
    QVERIFY(forged.isValid());
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(owner->state != SSHConnection::Connected, patience);
    ScriptedAnswers boxes({"No"});
    redownload->trigger();
    QVERIFY2(!boxes.texts.isEmpty(), "no box");
    const QString said = boxes.texts.last();
    QVERIFY2(said.startsWith("File /data/other.txt could not be downloaded from Velkor. The connection to Velkor was "
                             "lost.\n\n"),
             qPrintable(boxes.texts.join('|')));
    // The changed key was asked about first; the box after it gives plink's end.
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts[0].contains("key", Qt::CaseInsensitive), qPrintable(boxes.texts[0]));
    QVERIFY2(said.endsWith("Connection abandoned."), qPrintable(said));
    QVERIFY(!said.contains("does not exist"));
}

QTEST_MAIN(TestSharedFileNames)
#include "test_shared_file_names.moc"
