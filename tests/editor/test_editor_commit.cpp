// The commit dialog on the simulated appliance: its rows of changed shared files and
// systems, and what opening it leaves of the window's state.
#include "tests/kit/appliance_bytes.h"
#include "cml/llcfg.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/commitrun.h"
#include "gui/transport/remotefilesmanager.h"
#include "tests/editor/editor_fixture.h"
#include "tests/transport/session.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// The closing slash belongs to the value: the tests append bare file names to it.
const QString dir = QStringLiteral("/usr/local/velkor/conf/");

// Writes each row as text, user data and check state, such as "gw|gw|2", where 2 is checked and 0
// unchecked. A row without a check box gets "-"; checkState alone would give 0 for it as well,
// hence the look at whether the role holds a value.
QStringList rowTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        out << row->text(0) + "|" + row->data(0, Qt::UserRole).toString() + "|"
                   + (row->data(0, Qt::CheckStateRole).isValid() ? QString::number(row->checkState(0)) : "-");
    }
    return out;
}

// The appliance's configuration in a new editor window, the lock question answered Yes;
// null when it did not open.
QPointer<GCMLWidget> openedWindow(Session &s)
{
    // These answers last until the function returns, so boxes shown later need a script of their
    // own.
    ScriptedAnswers opening({"Yes"});
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    bool opened = false;
    // The connection is tied to this object, which is destroyed on return before the flag it was
    // declared after. A later signal of the window can therefore not write to a local variable
    // that no longer exists.
    QObject watching;
    QObject::connect(window, &GCMLWidget::openedChanged, &watching, [&opened](bool on) { opened = on; });
    // The wait ends early when the window deletes itself, which is how a refused open shows; the
    // flag tells that apart from success. On a timeout the window still exists and is killed
    // below.
    if (QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened)
        return window;
    if (window)
        window->kill();
    return nullptr;
}

} // namespace

// Each test writes the configuration and the reply to the lock command before it makes the window,
// because the open takes the lock and reads the file.
class TestEditorCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogListsChangedSharedFilesAndSystems();
    void commitButtonRunsTheCommit();
    void commitStampsTheSectionsOfUploadedFiles();
    void unreadableTreeIsNotUploaded();
};

// Qt Test runs this before the other slots, and a skip here skips them all, so no test has to ask
// again whether the simulated appliance can run.
void TestEditorCommit::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
}

void TestEditorCommit::dialogListsChangedSharedFilesAndSystems()
{
    Session s;
    QVERIFY(s.open());
    // The sections b and b2 name the same file, and c.txt, written below, is named by none; the
    // expected rows depend on both.
    s.sim.writeFile(conf, "version \"VELKOR-3_12_2-H3\";\n"
                          "system gw {\n  hostname gw;\n"
                          "  shared-file a { path \"" + dir.toUtf8() + "a.txt\"; }\n"
                          "  shared-file b { path \"" + dir.toUtf8() + "b.txt\"; }\n"
                          "  shared-file b2 { path \"" + dir.toUtf8() + "b.txt\"; }\n}\n"
                          "system gw2 { hostname gw2; }\n");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        s.sim.writeFile(dir + name, "old\n");
    s.sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    ScriptedAnswers boxes({"Yes"});
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened);
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    QVERIFY(files);
    // Two changed files with sections, one without: three rows with the configuration's.
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(files->setFileText(dir + name, applianceText("new\n"), true));
    {
        // The block ends this dialog's life before window->commit() shows one of its own.
        CommitConfigurationDialog dialog(window->rootNode, conf, window, "gw", true);
        // Three files were changed, but c.txt has no section and gets no row, while b.txt has two
        // sections and still gets one row, under b2. The configuration's own row has no check box.
        QStringList expected{"Configuration|" + conf + "|-", "shared-file a|" + dir + "a.txt|2",
                             "shared-file b2|" + dir + "b.txt|2"};
        QStringList shown = rowTexts(dialog.tvSave);
        // The configuration has to come first; the order of the file rows is not fixed here, so
        // they are sorted from the second row on.
        std::sort(shown.begin() + 1, shown.end());
        QCOMPARE(shown, expected);
        // Both systems are listed, but only gw starts out checked; the text of gw2 gives the
        // reason why it does not.
        QCOMPARE(rowTexts(dialog.tvApply),
                 (QStringList{"gw|gw|2", "gw2 (cfg not in sync -> not applied by default)|gw2|0"}));
        QVERIFY(dialog.cbApply->isChecked());
        // The two boxes depend on each other in one direction: applying needs generating. Generate
        // off takes apply off with it and apply on brings generate back, while apply off leaves
        // generate alone.
        dialog.cbGenerate->setChecked(false);
        QVERIFY(!dialog.cbApply->isChecked());
        dialog.cbApply->setChecked(true);
        QVERIFY(dialog.cbGenerate->isChecked());
        dialog.cbApply->setChecked(false);
        QVERIFY(dialog.cbGenerate->isChecked());
    }
    // Opened through the window and cancelled: the window stays modified.
    llcfg.setModified(true);
    // The dialog is rejected from within its own event loop, while window->commit() is still
    // running. The timer repeats, so a tick that comes before the dialog is visible does nothing
    // and the next one tries again.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CommitConfigurationDialog *>(w); d && d->isVisible())
                d->reject();
    });
    closer.start(50);
    window->commit();
    QVERIFY(llcfg.isModified());
    window->kill();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
}

void TestEditorCommit::commitButtonRunsTheCommit()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n");
    s.sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    QPointer<GCMLWidget> window = openedWindow(s);
    QVERIFY(window);
    // Has to come before dialog.commit(); the test of the rows only cancels its dialog and does
    // without.
    installCommitProcedure();
    {
        CommitConfigurationDialog dialog(window->rootNode, conf, window, "gw", false);
        // The answers are used in order: the confirmation, the log message and the final box. No
        // shared file was changed, so no description is asked for.
        ScriptedAnswers boxes({"Yes", "checked", "OK"});
        dialog.commit();
        QVERIFY(dialog.committed);
        // After a successful commit the dialog stays open but cannot commit again, and its cancel
        // button now merely closes it.
        QVERIFY(!dialog.btnCommit->isEnabled());
        QCOMPARE(dialog.cancelButton->text(), "&Close");
    }
    const QStringList log = s.sim.commandLog();
    // Only the last two commands are compared, as the open and the check of the text log commands
    // as well. Their order matters: the configuration is processed before the result is applied to
    // gw.
    QCOMPARE(log.mid(log.size() - 2), (QStringList{"cml -f " + conf + " -gk", "uvo apply gw"}));
    QVERIFY(s.sim.readFile(conf).contains("hostname gw;"));
    window->kill();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
}

void TestEditorCommit::commitStampsTheSectionsOfUploadedFiles()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(conf, "version \"VELKOR-3_12_2-H3\";\n"
                          "system gw {\n  hostname gw;\n"
                          "  shared-file a { path \"" + dir.toUtf8() + "a.txt\"; }\n"
                          "  shared-file b { path \"" + dir.toUtf8() + "b.txt\"; }\n}\n");
    for (const char *name : {"a.txt", "b.txt"})
        s.sim.writeFile(dir + name, "old\n");
    s.sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    // Held by pointer so that reset() can end the opening's answers before the commit's own script
    // is set up.
    auto opening = std::make_unique<ScriptedAnswers>(QStringList{"Yes"});
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 30000) && opened);
    opening.reset();
    installCommitProcedure();
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    QVERIFY(files);
    // Only a.txt is changed; b.txt stays as it was, so that a stamp in its section would show up
    // as a mistake.
    QVERIFY(files->setFileText(dir + "a.txt", applianceText("new\n"), true));
    // Returns the trimmed stamp lines, so the size of the list is the number of stamps and the
    // pattern below can be anchored at both ends despite the printed indentation.
    auto stampsIn = [](const QByteArray &text) {
        QStringList found;
        for (const QByteArray &line : text.split('\n'))
            if (line.contains("Contents changed by GUI"))
                found << QString::fromLatin1(line.trimmed());
        return found;
    };
    QTemporaryDir local;
    const QString printed = local.filePath("printed.cml");
    {
        CommitConfigurationDialog dialog(window->rootNode, conf, window, "gw", false);
        // Confirm, the log message, no initial description of a.txt, the final box.
        ScriptedAnswers boxes({"Yes", "checked", "No", "OK"});
        dialog.commit();
        QVERIFY2(dialog.committed, qPrintable(boxes.texts.join('|')));
        QCOMPARE(s.sim.readFile(dir + "a.txt"), QByteArray("new\n"));
        // The printed tree holds the stamp in the section of the uploaded file alone.
        QVERIFY(llcfg.save(printed.toLocal8Bit().constData(), 0, true) == 0);
        QFile f(printed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const QStringList stamps = stampsIn(text);
        QCOMPARE(stamps.size(), 1);
        QVERIFY2(QRegularExpression("^# Contents changed by GUI, file: " + QRegularExpression::escape(dir)
                                    + "a\\.txt, time: \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                     .match(stamps.first())
                     .hasMatch(),
                 qPrintable(stamps.first()));
        // Section a is printed before section b, so a stamp between the two openings belongs to a.
        // indexOf gives -1 for missing text, and each of the three being missing fails the check.
        const int section = int(text.indexOf("shared-file a {"));
        const int stamp = int(text.indexOf("# Contents changed by GUI"));
        QVERIFY(section >= 0 && stamp > section && stamp < text.indexOf("shared-file b {"));
        // The configuration uploaded by this commit was printed before the stamp.
        QVERIFY(stampsIn(s.sim.readFile(conf)).isEmpty());
        // A second stamp replaces the first.
        dialog.stampSharedFile(dir + "a.txt");
        // The tree is printed over the same file, so the count below is that of the tree as it is
        // now.
        QVERIFY(llcfg.save(printed.toLocal8Bit().constData(), 0, true) == 0);
        QFile again(printed);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(stampsIn(again.readAll()).size(), 1);
    }
    window->kill();
    QTRY_VERIFY(window.isNull());
}

// A tree whose text the reader refuses (made so in the node itself, past every edit's
// checks) is not uploaded: the appliance keeps its file and the user reads why.
void TestEditorCommit::unreadableTreeIsNotUploaded()
{
    Session s;
    QVERIFY(s.open());
    const QByteArray before = "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n";
    s.sim.writeFile(conf, before);
    s.sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    QPointer<GCMLWidget> window = openedWindow(s);
    QVERIFY(window);
    // An autosave would meet the damaged tree as well, and a box of its own would use up one of
    // the answers meant for the commit.
    window->autosaveTimer->stop();
    installCommitProcedure();
    cml_node *hostname = llcfg.findPath("gw.hostname", 0);
    cml_node *value = hostname ? hostname->son.get() : nullptr;
    QVERIFY(value);
    // The quote is opened and never closed, so the printed text can no longer be read back. The
    // new string belongs to the pool and is not freed here.
    value->string = pool_strdup(current_pool, "\"gw");
    llcfg.setModified(true);
    // Taken after the damage, so the comparison at the end shows that the refused commit left the
    // tree alone.
    const QByteArray tree = llcfg.subtreeText(llcfg.root());
    // Marks where the commit's own commands begin: with 7 logged so far, mid(7) starts at the
    // eighth.
    const int commands = int(s.sim.commandLog().size());
    {
        CommitConfigurationDialog dialog(window->rootNode, conf, window, "gw", false);
        // Confirm, the log message, the refusal.
        ScriptedAnswers boxes({"Yes", "checked", "OK"});
        dialog.commit();
        QVERIFY(!dialog.committed);
        QCOMPARE(boxes.texts.size(), 3);
        const QString shown = boxes.texts[2];
        QVERIFY2(shown.startsWith("The configuration was not uploaded to Velkor."), qPrintable(shown));
        // The reader's own message has to be passed on with its code, line and character, so that
        // the user can find the place.
        QVERIFY2(QRegularExpression("\n[A-Z]{4}-\\d{3}-E Line \\d+, char \\d+: ").match(shown).hasMatch(),
                 qPrintable(shown));
        QVERIFY2(shown.contains("\nNode: gw"), qPrintable(shown));
        QVERIFY(dialog.log->toPlainText().endsWith("FAILED"));
    }
    QCOMPARE(s.sim.readFile(conf), before);
    // Nothing was checked in, generated or applied.
    for (const QString &command : s.sim.commandLog().mid(commands))
        QVERIFY2(!command.contains(conf) || command.startsWith("cml -c -f "), qPrintable(command));
    QCOMPARE(QByteArray(llcfg.subtreeText(llcfg.root())), tree);
    // The flag stays set, since the changes have still not reached the appliance.
    QVERIFY(llcfg.isModified());
    window->kill();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
}

QTEST_MAIN(TestEditorCommit)
#include "test_editor_commit.moc"
