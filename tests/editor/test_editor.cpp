// The editor window on local files: the open specs, the load report, autosave and the
// bundled sample.
#include "cml/llcfg.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/loghandler.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/scaled_sample.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include "tests/kit/patience.h"

namespace {

// The path comes back even when the open fails, so a failed write shows only later, as a file the
// editor cannot find. The file goes with the temporary directory, which must therefore outlive the
// editor that reads it.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

// The broken texts start with this line too, so their failure comes from what follows it and not
// from a missing version.
const QByteArray header = "version \"VELKOR-3_12_2-H3\";\n";

}  // namespace

// The tests share the global llcfg and the one autosave path. A test that sets the modified flag
// therefore clears it before it ends, and a test that checks whether an autosave was written first
// removes any older one.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void specForms_data();
    void specForms();
    void sampleOpensAndVerifies();
    void loadWritesPrivateAutosaveAndKeepsModifiedFlag();
    void failedParse_data();
    void failedParse();
    void missingFileIsReported();
    void aDirectoryIsNoConfiguration_data();
    void aDirectoryIsNoConfiguration();
    void missingIncludeIsAnAutosaveRefusalToldOnce();
    void revisionOfSpec();
    void closingAsksOnlyWithChangesAndRemovesTheCopies();
    void jumpToPathMakesTheItemCurrent();
    void largeTreeShowsItsBuildAndTheWindowAnswers();
};

// Four forms are accepted: an empty spec, "@" with a file in the samples directory, "!" with a
// local path, and the checkout of one revision of velkor.cml. The refused rows stay close to these
// forms, so a check that looks at the first characters alone does not pass them.
void TestEditor::specForms_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("valid");
    QTest::newRow("appliance") << QString() << true;
    QTest::newRow("sample") << "@/usr/local/velkor/conf/samples/cml/a.cml" << true;
    // This begins with the right directory and then climbs out of it with "..", so comparing the
    // prefix is not enough.
    QTest::newRow("sample outside its directory") << "@/usr/local/velkor/conf/samples/cml/../../velkor.cml" << false;
    QTest::newRow("sample elsewhere") << "@/etc/shadow" << false;
    QTest::newRow("import") << "!/home/u/a.cml" << true;
    QTest::newRow("revision") << "$(co -p1.2 /usr/local/velkor/conf/velkor.cml 2>/dev/null)" << true;
    QTest::newRow("revision 1.2.3.4") << "$(co -p1.2.3.4 /usr/local/velkor/conf/velkor.cml 2>/dev/null)" << true;
    // The semicolon would end the checkout and start a second command, so what follows -p has to
    // be checked up to the blank.
    QTest::newRow("revision with command") << "$(co -p1.2;rm /usr/local/velkor/conf/velkor.cml 2>/dev/null)" << false;
    QTest::newRow("other command") << "$(cat /etc/shadow)" << false;
    QTest::newRow("other file") << "$(co -p1.2 /etc/shadow 2>/dev/null)" << false;
    QTest::newRow("no revision") << "$(co -p /usr/local/velkor/conf/velkor.cml 2>/dev/null)" << false;
    QTest::newRow("other form") << "#x" << false;
}

void TestEditor::specForms()
{
    QFETCH(QString, spec);
    QFETCH(bool, valid);
    QCOMPARE(GCMLWidget::isValidSpec(spec), valid);
}

// revisionSpec builds the checkout spec from a revision and revisionOfSpec takes the revision out
// again; each has to refuse what the other could not have made.
void TestEditor::revisionOfSpec()
{
    QCOMPARE(GCMLWidget::revisionOfSpec(GCMLWidget::revisionSpec("1.42")), QString("1.42"));
    // The other forms and a plain path carry no revision, which is told by an empty string.
    for (const QString &spec : {QString(), QString("@/x.cml"), QString("!/x.cml"), QString("/x.cml")})
        QVERIFY(GCMLWidget::revisionOfSpec(spec).isEmpty());
    // A bad revision gives a null spec. As an empty string is itself a valid spec (the "appliance"
    // row above), a caller has to look for null before it opens the result.
    for (const QString &revision : {QString("1.2;rm"), QString("1..2"), QString(""), QString("$(x)"), QString("1.2 ")})
        QVERIFY2(GCMLWidget::revisionSpec(revision).isNull(), qPrintable(revision));
    // A line feed at either end would end the checkout's command line.
    for (const QString &revision : {QString("1.2\n"), QString("\n1.2"), QString("1\n")}) {
        // In QRegularExpression a pattern ended by $ also matches just before a final line feed,
        // so "1.2\n" is the case that such a check would let through.
        QVERIFY2(!GCMLWidget::isValidRevision(revision), qPrintable(revision));
        QVERIFY2(GCMLWidget::revisionSpec(revision).isNull(), qPrintable(revision));
    }
    QVERIFY(GCMLWidget::isValidRevision("1.2"));
}

// VELKOR_SAMPLE has to name the sample file; largeTreeShowsItsBuildAndTheWindowAnswers reads the
// same variable for its small tree.
void TestEditor::sampleOpensAndVerifies()
{
    OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(e.opened);
    // The whole list is compared, so one more box, such as a warning during the load, fails the
    // test too.
    QCOMPARE(e.boxes.texts, QStringList{"Configuration has been successfully loaded."});
    QVERIFY(e.window->rootItem()->childCount() > 0);
    // Capture is on around verifyAll alone, so the messages printed on a failure are those of the
    // verification. The result is kept in a variable because a failed QVERIFY2 returns at once and
    // would leave capture switched on.
    LogHandler::setCapture(true, 5);
    const int verified = llcfg.verifyAll();
    LogHandler::setCapture(false, 5);
    QVERIFY2(verified == 0, qPrintable(LogHandler::capturedMessages().join('\n')));
}

void TestEditor::loadWritesPrivateAutosaveAndKeepsModifiedFlag()
{
    // With an older autosave gone, finding the file after the open proves that this open wrote it.
    QFile::remove(GCMLWidget::autosaveFile());
    QTemporaryDir dir;
    const QString file = write(dir, "a.cml", header + "system gw {\n  hostname gw;\n}\n");
    OpenedEditor e(file);
    QVERIFY(e.opened);
    QVERIFY(!llcfg.isModified());
    const QFileInfo autosave(GCMLWidget::autosaveFile());
    QVERIFY(autosave.exists());
    // Qt keeps one hexadecimal digit each for owner, current user, group and others. Read and
    // write for the first two is 0x6600, so the comparison demands mode 0600 exactly: a group read
    // bit would make it 0x6640.
    QCOMPARE(int(autosave.permissions() & 0x7777),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    const QFileInfo folder(autosave.path());
    // The mask 0x0077 covers the digits of group and others only; the owner's rights are left out,
    // since a folder also needs the execute bit to be entered.
    QCOMPARE(int(folder.permissions() & 0x0077), 0);
    QFile saved(autosave.filePath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("hostname gw;"));
    // Writing it never sets or clears the flag.
    llcfg.setModified(true);
    e.window->autoSave();
    QVERIFY(llcfg.isModified());
    // The reference copy is private too.
    QCOMPARE(e.window->temporaryFiles.size(), 1);
    const QFileInfo reference(e.window->temporaryFiles.first());
    QCOMPARE(int(reference.permissions() & 0x0077), 0);
    QCOMPARE(int(QFileInfo(reference.path()).permissions() & 0x0077), 0);
    llcfg.setModified(false);
}

void TestEditor::failedParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message");
    // The closing brace of the system is left out, so the text ends inside the section.
    const QByteArray broken = header + "system gw {\n  hostname gw;\n";
    QTest::newRow("broken, No") << broken << "No" << false << "Load of the cml file failed.";
    QTest::newRow("broken, Yes") << broken << "Yes" << true << "Load of the cml file failed.";
    // Seen from conf/a.cml this leads to a file that failedParse does write, so the refusal is
    // about where the file lies and not about its absence.
    QTest::newRow("include outside, No") << header + "include \"../outside.cml\";\n" << "No" << false
                                         << "Include directive invalid";
}

void TestEditor::failedParse()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, answer);
    QFETCH(bool, opened);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("conf"));
    write(dir, "outside.cml", "set leaked = 1;\n");
    const QString file = write(dir, "conf/a.cml", text);
    OpenedEditor e(file, {answer, "OK"});
    QCOMPARE(e.opened, opened);
    QVERIFY(!e.boxes.texts.isEmpty());
    // The boxes are joined because the wanted text may stand in any of them, not necessarily the
    // first.
    QVERIFY2(e.boxes.texts.join('\n').contains(message), qPrintable(e.boxes.texts.join('\n')));
    if (!opened) {
        // A discarded window goes with the event loop and is never autosaved.
        QTRY_VERIFY_WITH_TIMEOUT(e.window.isNull(), patience);
    } else {
        QVERIFY(e.window->rootItem());
    }
    // The file itself is left as it was.
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

void TestEditor::missingFileIsReported()
{
    OpenedEditor e("/nonexistent/velkor/x.cml");
    QVERIFY(!e.opened);
    QCOMPARE(e.boxes.texts, QStringList{"File '/nonexistent/velkor/x.cml' does not exist"});
    // The window is deleted by the event loop and not within the open, so the test waits for the
    // guarded pointer to turn null.
    QTRY_VERIFY_WITH_TIMEOUT(e.window.isNull(), patience);
}

void TestEditor::aDirectoryIsNoConfiguration_data()
{
    QTest::addColumn<bool>("asMain");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("given to open") << true << false;
    QTest::newRow("named by an include") << false << false;
    QTest::newRow("FIFO given to open") << true << true;
    QTest::newRow("FIFO named by an include") << false << true;
}

// A directory opens as a stream and reads as nothing, a FIFO's open waits for a writer:
// either is a file that cannot be read, never an empty configuration loaded nor a wait.
// Given to open it is refused at once.
void TestEditor::aDirectoryIsNoConfiguration()
{
    QFETCH(bool, asMain);
    QFETCH(bool, fifo);
    QFile::remove(GCMLWidget::autosaveFile());
    QTemporaryDir dir;
    // For the FIFO rows only conf is made: mkfifo creates the last part of the path itself and
    // fails if that name is already there.
    QVERIFY(QDir(dir.path()).mkpath(fifo ? "conf" : "conf/sub"));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(asMain ? "conf/main.cml" : "conf/sub")).constData(), 0600), 0);
    // The four rows open conf itself, the FIFO conf/main.cml, or twice conf/a.cml, whose include
    // "sub" is looked up beside it and so meets the folder or the FIFO conf/sub.
    const QString file = asMain ? dir.filePath(fifo ? "conf/main.cml" : "conf")
                                : write(dir, "conf/a.cml", header + "include \"sub\";\n");
    const QString unread = asMain ? file : dir.filePath("conf/sub");
    // With an include the first No declines the retry and the second declines to go on after the
    // failed load. Given to open, the path is refused in a single box and no question is asked.
    OpenedEditor e(file, {"No", "No"});
    QVERIFY(!e.opened);
    if (asMain) {
        QCOMPARE(e.boxes.texts, QStringList{QStringLiteral("File '%1' is %2, not a regular file: it cannot be opened.")
                                                .arg(file, fifo ? "a FIFO" : "a folder")});
    } else {
        QCOMPARE(e.boxes.texts.size(), 2);
        QCOMPARE(e.boxes.texts.at(0), QStringLiteral("Cannot open include file <em>%1</em> for reading!<br><br> Do "
                                                     "you want to retry opening the file?")
                                          .arg(unread));
        QVERIFY2(e.boxes.texts.at(1).contains("Load of the cml file failed."), qPrintable(e.boxes.texts.at(1)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(e.window.isNull(), patience);
    // The autosave was removed at the start, so this shows that a refused load leaves none behind.
    QVERIFY(!QFile::exists(GCMLWidget::autosaveFile()));
}

// The autosave's read-back asks nothing while an include is missing: its refusal is told
// once, as any autosave refusal.
void TestEditor::missingIncludeIsAnAutosaveRefusalToldOnce()
{
    QTemporaryDir dir;
    write(dir, "inc.cml", "set z = 5;\n");
    const QString file = write(dir, "a.cml", header + "include \"inc.cml\";\nsystem gw {\n  hostname gw;\n}\n");
    OpenedEditor e(file);
    QVERIFY(e.opened);
    // The timer is stopped so that the two autosaves called below are the only ones, and the count
    // of boxes belongs to them.
    e.window->autosaveTimer->stop();
    e.boxes.texts.clear();
    // A question, were one asked, is answered for all, so the test ends either way.
    e.boxes.answers = QStringList{"No to All"};
    // The open tree has already taken in inc.cml, so its loss is noticed only when the written
    // text is read back.
    QVERIFY(QFile::remove(dir.filePath("inc.cml")));
    llcfg.setModified(true);
    e.window->autoSave();
    e.window->autoSave();
    e.window->autosaveTimer->stop();
    // Two refused autosaves and one box: the second refusal has to stay silent.
    QCOMPARE(e.boxes.texts.size(), 1);
    QVERIFY2(e.boxes.texts[0].startsWith("The configuration was not saved to "), qPrintable(e.boxes.texts[0]));
    QVERIFY2(e.boxes.texts[0].contains("Include directive invalid"), qPrintable(e.boxes.texts[0]));
    // The file is named; a line of the text read again, which nobody sees, is not.
    QVERIFY2(e.boxes.texts[0].contains("'inc.cml'"), qPrintable(e.boxes.texts[0]));
    QVERIFY2(!e.boxes.texts[0].contains("Line "), qPrintable(e.boxes.texts[0]));
    llcfg.setModified(false);
}

void TestEditor::closingAsksOnlyWithChangesAndRemovesTheCopies()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", header + "system gw {\n  hostname gw;\n}\n"));
    QVERIFY(e.opened);
    // value(0) gives an empty string when the list is empty, where first() would be undefined; the
    // next check then fails in an orderly way.
    const QString copy = e.window->temporaryFiles.value(0);
    QVERIFY(QFile::exists(copy));
    llcfg.setModified(true);
    e.boxes.answers = QStringList{"No"};
    // A No makes close() return false and the window lives on with its changes, so the second
    // close below can ask the same question again.
    QVERIFY(!e.window->close());
    QCOMPARE(e.boxes.texts.last(), QString("Do you really want to quit without saving the changes?"));
    QVERIFY(e.window);
    e.boxes.answers = QStringList{"Yes"};
    QVERIFY(e.window->close());
    QTRY_VERIFY_WITH_TIMEOUT(e.window.isNull(), patience);
    // Checked only once the window is gone, since its deletion is what the wait above makes sure
    // of.
    QVERIFY(!QFile::exists(copy));
    llcfg.setModified(false);
}

void TestEditor::jumpToPathMakesTheItemCurrent()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", header + "system gw {\n  hostname gw;\n  interface lan { }\n}\n"));
    QVERIFY(e.opened);
    // The path is given without the leading "root", which the item's own path() does include:
    // "gw.lan" finds "root.gw.lan".
    TIGCMLCfg *item = e.window->jumpToPath("gw.lan");
    QVERIFY(item);
    QCOMPARE(item->data(0, Qt::DisplayRole).toString(), QString("interface lan"));
    QCOMPARE(item->path(), QString("root.gw.lan"));
    // The view's current index is turned back into an item, so the jump is shown to have moved the
    // view and not merely found the node.
    QCOMPARE(e.window->model()->itemFromIndex(e.window->treeView()->currentIndex()), item);
    QVERIFY(!e.window->jumpToPath("gw.nothing"));
}

// The macro needs only the class declaration; the last test is defined below it, beside the helper
// that it alone uses.
QTEST_MAIN(TestEditor)
namespace {

// Notes the progress dialogs shown, and how often an event posted again and again from the
// dialog's show on was handled while the editor's tree was still being built.
struct ProgressWatch : QObject
{
    // Installed on the application, the filter sees the events of every object in the main thread.
    // It returns false so that each event still reaches its receiver and the watching changes
    // nothing.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QProgressDialog *>(object);
        if (dialog && event->type() == QEvent::Show) {
            // Text and maximum are copied at the show, because the dialog is deleted before the
            // test can ask for them.
            shown << dialog->labelText();
            maximum = dialog->maximum();
            last = dialog;
            // A zero timer fires as soon as events are next processed, so it tells whether the
            // build lets the event loop run.
            QTimer::singleShot(0, this, &ProgressWatch::answer);
        }
        return false;
    }
    // An editor without a root item counts as still building. As long as there is one, the call is
    // counted and posts itself again; once the root item is set nothing is posted and the chain
    // ends.
    void answer()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<GCMLWidget *>(w); editor && !editor->rootItem()) {
                ++answersWhileBuilding;
                QTimer::singleShot(0, this, &ProgressWatch::answer);
                return;
            }
    }
    QStringList shown;
    int maximum = -1;
    QPointer<QProgressDialog> last;
    int answersWhileBuilding = 0;
};

}  // namespace

void TestEditor::largeTreeShowsItsBuildAndTheWindowAnswers()
{
    {
        // A small tree is built at once.
        ProgressWatch watch;
        // OpenedEditor does the whole open in its constructor, so the filter has to be in place
        // before it and can go right after.
        qApp->installEventFilter(&watch);
        OpenedEditor e(qEnvironmentVariable("VELKOR_SAMPLE"));
        qApp->removeEventFilter(&watch);
        QVERIFY(e.opened);
        QVERIFY(watch.shown.isEmpty());
    }
    // The sample's system copied until the items shown at the open (the systems' own
    // items, the rest being made when first asked for) are well over 20,000.
    QTemporaryDir dir;
    const QString file = dir.filePath("large.cml");
    QVERIFY(writeScaledSample(file, {}, 2500 << 10));
    ProgressWatch watch;
    qApp->installEventFilter(&watch);
    OpenedEditor e(file);
    qApp->removeEventFilter(&watch);
    QVERIFY(e.opened);
    QCOMPARE(e.boxes.texts, QStringList{"Configuration has been successfully loaded."});
    QCOMPARE(watch.shown, QStringList{"Building the configuration tree"});
    int shownItems = 0;
    for (int row = 0; row < e.window->rootItem()->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(e.window->rootItem()->child(row));
        if (child->isOfType("system")) {
            // Makes sure that childCount below counts items built during the open, not a system
            // whose items are still to be made.
            QVERIFY(child->sonsMade());
            shownItems += child->childCount();
        }
    }
    // The dialog's range is the number of items to build: two systems with 300 items each would
    // give 600, with the root's other children not counted.
    QCOMPARE(watch.maximum, shownItems);
    QVERIFY(watch.maximum > 20000);
    // Events were handled as the build went on, not only once at its start.
    QVERIFY2(watch.answersWhileBuilding > 2, qPrintable(QString::number(watch.answersWhileBuilding)));
    // The guarded pointer is null only when the dialog has been deleted; a dialog merely hidden
    // would fail here.
    QVERIFY(!watch.last);
}

#include "test_editor.moc"
