// The restore conflict dialog on the simulated appliance (fake plink and pscp): the resolve
// file read and written back, the listings of both versions and the actions they allow,
// and the resolution with its uploads.
#include "gui/kit/progress.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "tests/kit/question_at_end.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

// The list the dialog reads on opening and uploads again before resolving; tests compare this same
// path on the appliance.
const QString resolve = QStringLiteral("/data/restore/resolve");
// One line for each case the parser meets: a header naming the partition, files with three
// different letters, a directory, a second comment without a blank after its sign, an empty line,
// and a path with blanks, quotes and a dollar sign. The two rc.conf entries share a base name on
// purpose. Five entries make five rows; tests rely on that count and on /etc/rc.conf starting as
// "+".
const QByteArray fixture = "# Conflicts of the restore into partition /2\n"
                           "+ f ./etc/rc.conf\n"
                           ". f ./etc/ssh/sshd_config\n"
                           "#kept as it is\n"
                           "! d ./usr/local/etc\n"
                           "\n"
                           "- f ./etc/my 'odd' $file\n"
                           "+ f ./usr/local/etc/rc.conf\n";

// Flattens each row into "letter|type|path". The action is stored in column 0 as an index under
// Qt::UserRole, and ResolveFile::actionLetters turns it into its letter. The indexes the tests set
// by hand are 0 for "+", 1 for ".", 2 for "-" and 3 for "!".
QStringList rows(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        out << QString(ResolveFile::actionLetters.at(item->data(0, Qt::UserRole).toInt())) + "|" + item->text(1) + "|"
                   + item->text(2);
    }
    return out;
}

// Finds a row by its path in column 2, since row numbers change with sorting. A path that isn't
// listed gives nullptr, which most callers use unchecked, so pass the path as displayed:
// "/etc/rc.conf", not "./etc/rc.conf".
QTreeWidgetItem *rowOf(QTreeWidget *tree, const QString &path)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(2) == path)
            return tree->topLevelItem(i);
    return nullptr;
}

// Session and dialog for a test that starts from a prepared list. Call open() first and check its
// result, because d stays empty until then.
struct Conflicts
{
    // The fixture's files: both versions of /etc/rc.conf, the distribution alone of the
    // ssh settings, both versions of the other rc.conf.
    // The partition shows on its mount point once the dialog's "mount /2" ran.
    bool open(const QByteArray &text = fixture)
    {
        if (!s.open())
            return false;
        // All files have to be in place before the dialog is created below, because its
        // constructor already reads the list: tests find the rows filled as soon as open()
        // returns.
        s.sim.writeFile(resolve, text);
        s.sim.writeFile("/2/etc/rc.conf", "distribution\n");
        s.sim.writeFile("/data/restore/conflicts/etc/rc.conf", "backup\n");
        s.sim.writeFile("/2/etc/ssh/sshd_config", "distribution\n");
        s.sim.writeFile("/2/usr/local/etc/rc.conf", "other distribution\n");
        s.sim.writeFile("/data/restore/conflicts/usr/local/etc/rc.conf", "other backup\n");
        s.sim.writeFile("/.sim/log-reads", "");
        d = std::make_unique<SystemResolveConflicts>(&s.connection, nullptr);
        return true;
    }
    bool ran(const QString &line, int times = 1)
    {
        // Counts over the whole log of the session, so waiting for a repeated command needs the
        // total: times = 2 waits for one more after a first run. Gives false after 30 seconds.
        return QTest::qWaitFor([&] { return s.sim.commandLog().count(line) >= times; }, 30000);
    }
    // Makes the row current and waits for its two listings.
    bool select(const QString &path)
    {
        d->tvConflicts->setCurrentItem(rowOf(d->tvConflicts, path));
        // The listings arrive later than the selection; fileInfo holding the path is the sign that
        // they are in. Checking buttons or labels before that would test the state of the earlier
        // row.
        return QTest::qWaitFor([&] { return d->fileInfo.contains(path); }, 30000);
    }

    // Declared before the dialog so that it is destroyed after it: the dialog keeps working with a
    // pointer to this session's connection.
    Session s{11};
    std::unique_ptr<SystemResolveConflicts> d;
};

} // namespace

// Each test that needs the appliance builds its own session, so decisions, held answers and
// changed files don't carry over from one test to the next.
class TestResolveConflicts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parsedSortedWrittenBack();
    void nothingToResolve_data();
    void nothingToResolve();
    void listingsAllowActions();
    void sameBaseNamesKeepTheirCopies();
    void editedBackupUploadedBeforeResolve();
    void failedUploadStopsTheResolution();
    void failedResolutionReadsTheListAgain();
    void cancelAsksBeforeDecisionsAndEditsAreDropped();
    void theListsDownloadIsCancelled();
    void theAbortQuestionGoesWhenTheResolutionEnds_data();
    void theAbortQuestionGoesWhenTheResolutionEnds();
};

void TestResolveConflicts::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
}

void TestResolveConflicts::parsedSortedWrittenBack()
{
    Conflicts c;
    QVERIFY(c.open());
    QVERIFY(!c.d->noConflicts);
    // Taken from the end of the header line, "partition /2"; the mount command waited for next is
    // built on it.
    QCOMPARE(c.d->partition, "/2");
    QVERIFY(c.ran("mount /2"));
    QCOMPARE(c.d->commentLines, QStringList{"# Conflicts of the restore into partition /2"});
    // Rows come up sorted by path, not in file order. The leading dot of "./etc/rc.conf" is gone,
    // "d" is shown as DIR, and neither the comments nor the empty line make a row.
    QCOMPARE(rows(c.d->tvConflicts), (QStringList{"-|f|/etc/my 'odd' $file", "+|f|/etc/rc.conf",
                                                  ".|f|/etc/ssh/sshd_config", "!|DIR|/usr/local/etc",
                                                  "+|f|/usr/local/etc/rc.conf"}));
    // The written text follows the current row order, and column 0 sorts by action index: both "+"
    // entries (0), then "." (1), "-" (2) and "!" (3). Comments go ahead of all entries, the empty
    // line is dropped, and no line feed ends the text.
    c.d->tvConflicts->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(c.d->resolveFileContents(), QString("# Conflicts of the restore into partition /2\n"
                                                 "#kept as it is\n"
                                                 "+ f ./etc/rc.conf\n"
                                                 "+ f ./usr/local/etc/rc.conf\n"
                                                 ". f ./etc/ssh/sshd_config\n"
                                                 "- f ./etc/my 'odd' $file\n"
                                                 "! d ./usr/local/etc"));
}

void TestResolveConflicts::nothingToResolve_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("none");
    QTest::newRow("empty") << QByteArray() << true << true;
    QTest::newRow("blanks") << QByteArray("   ") << true << true;
    QTest::newRow("missing") << QByteArray() << false << true;
    // A lone line feed counts as content although three blanks do not: noConflicts stays false
    // here, with no rows to show.
    QTest::newRow("one line feed") << QByteArray("\n") << true << false;
    QTest::newRow("comments only") << QByteArray("# resolve /3\n# more") << true << false;
}

void TestResolveConflicts::nothingToResolve()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, present);
    QFETCH(bool, none);
    Session s{11};
    QVERIFY(s.open());
    if (present)
        s.sim.writeFile(resolve, text);
    SystemResolveConflicts dialog(&s.connection, nullptr);
    QCOMPARE(dialog.noConflicts, none);
    QCOMPARE(dialog.tvConflicts->topLevelItemCount(), 0);
}

// A missing version disables its buttons and never gives the action that would use it.
void TestResolveConflicts::listingsAllowActions()
{
    Conflicts c;
    QVERIFY(c.open());
    QVERIFY(c.select("/etc/rc.conf"));
    QVERIFY(c.d->btnDiff->isEnabled() && c.d->btnDistribution->isEnabled() && c.d->btnBackup->isEnabled());
    // The label shows the listing from its mode column on, with the file name cut off.
    QVERIFY2(c.d->lblBackup->text().startsWith("-rw"), qPrintable(c.d->lblBackup->text()));
    QVERIFY(!c.d->lblBackup->text().contains("rc.conf"));

    QVERIFY(c.select("/etc/ssh/sshd_config"));
    QCOMPARE(c.d->lblBackup->text(), "file does not exist");
    QVERIFY(!c.d->btnDiff->isEnabled() && c.d->btnDistribution->isEnabled() && !c.d->btnBackup->isEnabled());
    QTreeWidgetItem *item = c.d->tvConflicts->currentItem();
    QStringList seen;
    // Six clicks go round twice. From "." (1) the action moves to "-" (2) and "!" (3), then skips
    // "+" (0), which needs the missing backup, and returns to ".".
    for (int i = 0; i < 6; ++i) {
        emit c.d->tvConflicts->itemClicked(item, 0);
        seen << QString(ResolveFile::actionLetters.at(item->data(0, Qt::UserRole).toInt()));
    }
    QCOMPARE(seen, (QStringList{"-", "!", ".", "-", "!", "."}));

    // A directory entry offers no button at all, even though both versions have a file below it.
    QVERIFY(c.select("/usr/local/etc"));
    QVERIFY(!c.d->btnDiff->isEnabled() && !c.d->btnDistribution->isEnabled() && !c.d->btnBackup->isEnabled());
    // A path with blanks, quotes and a dollar sign is asked for and echoed as it is.
    QVERIFY(c.select("/etc/my 'odd' $file"));
    QCOMPARE(c.d->lblDistribution->text(), "file does not exist");
    // With the backup missing, "use backup files" sets the postponement instead.
    c.d->tvConflicts->clearSelection();
    rowOf(c.d->tvConflicts, "/etc/ssh/sshd_config")->setSelected(true);
    rowOf(c.d->tvConflicts, "/etc/rc.conf")->setSelected(true);
    // Called by name, so the compiler won't notice a renamed slot. The first check below would:
    // the ssh row stands at 1 after the clicks and must become 3, while /etc/rc.conf is at 0
    // already.
    QMetaObject::invokeMethod(c.d.get(), "selectBackups");
    QCOMPARE(rowOf(c.d->tvConflicts, "/etc/ssh/sshd_config")->data(0, Qt::UserRole).toInt(), 3);
    QCOMPARE(rowOf(c.d->tvConflicts, "/etc/rc.conf")->data(0, Qt::UserRole).toInt(), 0);
}

void TestResolveConflicts::sameBaseNamesKeepTheirCopies()
{
    Conflicts c;
    QVERIFY(c.open());
    for (const QString path : {"/etc/rc.conf", "/usr/local/etc/rc.conf"}) {
        // The buttons act on the current row, so each path is selected and listed before its
        // backup is opened.
        QVERIFY(c.select(path));
        c.d->btnBackup->click();
    }
    RemoteFile *first = c.d->remoteFiles->file("/data/restore/conflicts/etc/rc.conf");
    RemoteFile *second = c.d->remoteFiles->file("/data/restore/conflicts/usr/local/etc/rc.conf");
    QVERIFY(first && second);
    // Both are called rc.conf on the appliance. With equal local names the second copy would
    // overwrite the first, and an edit could go to the wrong file.
    QVERIFY(first->fileName() != second->fileName());
    QCOMPARE(first->data(), QByteArray("backup\n"));
    QCOMPARE(second->data(), QByteArray("other backup\n"));
}

void TestResolveConflicts::editedBackupUploadedBeforeResolve()
{
    Conflicts c;
    QVERIFY(c.open());
    QVERIFY(c.select("/etc/rc.conf"));
    RemoteFile *copy = c.d->remoteFiles->file("/data/restore/conflicts/etc/rc.conf");
    QVERIFY(copy);
    copy->setData("edited backup\n");
    // Turns the "+" of the fixture into ".", so the list differs from the appliance's as well and
    // the upload can be told from the old text.
    rowOf(c.d->tvConflicts, "/etc/rc.conf")->setData(0, Qt::UserRole, 1);
    QSignalSpy finished(c.d.get(), &QDialog::finished);
    // Has to exist before the click, which shows the question and returns only once it is
    // answered.
    ScriptedAnswers boxes({"Yes"});
    c.d->buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains("on the partition 2. Do you want to proceed?<br><br>If you choose <b>Yes</b> "
                                          "GUI will upload the changed files (<em>/data/restore/conflicts/etc/rc.conf"
                                          "</em>), set the content of /data/restore/resolve"),
             qPrintable(boxes.texts.first()));
    QVERIFY(c.d->progress);
    QTRY_VERIFY_WITH_TIMEOUT(c.d->progress->textEdit()->toPlainText().contains("successfully resolved"), 60000);
    const QString log = c.d->progress->textEdit()->toPlainText();
    QVERIFY(log.indexOf("Uploading file /data/restore/conflicts/etc/rc.conf")
            < log.indexOf("Uploading file /data/restore/resolve"));
    // The appliance resolved with both files in place.
    QCOMPARE(c.s.sim.readFile("/data/restore/conflicts/etc/rc.conf"), QByteArray("edited backup\n"));
    // The list as the simulated appliance found it when the resolve command ran, which proves the
    // upload came first and not merely that it happened.
    const QByteArray seen = c.s.sim.readFile("/.sim/resolve.seen");
    QCOMPARE(QString::fromLatin1(seen), c.d->resolveFileContents());
    // The line feeds on both sides make this match a whole line. Sorted by path, the entry follows
    // the one for "my 'odd' $file", so there is a line feed before it.
    QVERIFY(seen.contains("\n. f ./etc/rc.conf\n"));
    QVERIFY(!seen.endsWith('\n'));
    // Closing the progress after a success also accepts the conflict dialog itself.
    c.d->progress->pbOk->click();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
}

void TestResolveConflicts::failedUploadStopsTheResolution()
{
    Conflicts c;
    QVERIFY(c.open());
    // A decision that differs from the fixture, so that the unchanged file on the appliance and
    // the kept row can both be checked afterwards.
    rowOf(c.d->tvConflicts, "/etc/rc.conf")->setData(0, Qt::UserRole, 2);
    c.s.sim.setPscpMode("fail");
    ScriptedAnswers boxes({"Yes"});
    c.d->buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(c.d->progress);
    QTRY_VERIFY_WITH_TIMEOUT(c.d->progress->textEdit()->toPlainText().contains("Failed to upload file /data/restore/resolve"),
                             60000);
    QCOMPARE(c.s.sim.commandLog().count("sysmgr -b resolve"), 0);
    QCOMPARE(c.s.sim.readFile(resolve), fixture);
    // The decisions stay for another try.
    c.d->progress->pbOk->click();
    QTRY_VERIFY(!c.d->progress);
    QCOMPARE(rowOf(c.d->tvConflicts, "/etc/rc.conf")->data(0, Qt::UserRole).toInt(), 2);
    // This test never shows the dialog, so the result decides: 0 means it was not accepted.
    QVERIFY(c.d->isVisible() || !c.d->result());
}

void TestResolveConflicts::failedResolutionReadsTheListAgain()
{
    Conflicts c;
    QVERIFY(c.open());
    // The constructor's read is the first; the wait for two further down therefore means a fresh
    // read after the failure.
    QCOMPARE(c.s.sim.commandLog().count(ApplianceSimulator::readStep(resolve)), 1);
    rowOf(c.d->tvConflicts, "/etc/rc.conf")->setData(0, Qt::UserRole, 3);
    c.s.sim.setAnswer("sysmgr -b resolve", 1, "sysmgr: 1 conflict postponed\n");
    ScriptedAnswers boxes({"Yes"});
    c.d->buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(c.d->progress);
    QTRY_VERIFY_WITH_TIMEOUT(c.d->progress->textEdit()->toPlainText().contains("Error occured while resolving"), 60000);
    QVERIFY(c.d->progress->textEdit()->toPlainText().contains("1 conflict postponed"));
    c.d->progress->pbOk->click();
    // The row is then looked up at index 1, its place when sorted by path. value() gives an empty
    // string while the list is still being refilled, so polling can't run past the end.
    QVERIFY(c.ran(ApplianceSimulator::readStep(resolve), 2));
    // The list read again is the one uploaded.
    QTRY_COMPARE(rows(c.d->tvConflicts).value(1), QString("!|f|/etc/rc.conf"));
}

// Escape, Cancel or the close button never drop a decision or an edited version unasked.
void TestResolveConflicts::cancelAsksBeforeDecisionsAndEditsAreDropped()
{
    Conflicts c;
    QVERIFY(c.open());
    c.d->show();
    QTreeWidgetItem *row = rowOf(c.d->tvConflicts, "/etc/rc.conf");
    // One click moves "+" (0) to the next action, "." (1), as both versions exist.
    emit c.d->tvConflicts->itemClicked(row, 0);
    QCOMPARE(row->data(0, Qt::UserRole).toInt(), 1);
    {
        // Each set of answers lives in its own block, so its texts hold only the questions asked
        // there.
        ScriptedAnswers keep({"No"});
        QTest::keyClick(c.d.get(), Qt::Key_Escape);
        QCOMPARE(keep.texts.size(), 1);
        QVERIFY2(keep.texts.first().contains("Do you really want to discard your changes?"),
                 qPrintable(keep.texts.first()));
        QVERIFY(c.d->isVisible());
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), 1);
    }
    // The action as read again: nothing to lose, nothing asked.
    row->setData(0, Qt::UserRole, 0);
    {
        // No answer is prepared: a question would show up in texts and fail the comparison.
        ScriptedAnswers none;
        c.d->buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(none.texts, QStringList());
        QVERIFY(!c.d->isVisible());
        QCOMPARE(c.d->result(), int(QDialog::Rejected));
    }
    // An edited version asks too; Yes drops it.
    c.d->show();
    // This row was never selected here, so the copy doesn't depend on the listings having been
    // fetched.
    RemoteFile *copy = c.d->remoteFiles->file("/data/restore/conflicts/etc/rc.conf");
    QVERIFY(copy);
    copy->setData("edited backup\n");
    ScriptedAnswers drop({"Yes"});
    c.d->close();
    QCOMPARE(drop.texts.size(), 1);
    QVERIFY(!c.d->isVisible());
    QCOMPARE(c.d->result(), int(QDialog::Rejected));
    // Dropping the edit leaves the appliance's own copy as it was.
    QCOMPARE(c.s.sim.readFile("/data/restore/conflicts/etc/rc.conf"), QByteArray("backup\n"));
}

// The list held by the appliance while it is read: the progress's Cancel ends the wait at
// once, the read still held; let go, it ends on the appliance, and the list is read again.
void TestResolveConflicts::theListsDownloadIsCancelled()
{
    // Built by hand instead of through Conflicts, whose open() creates the dialog at once: the
    // hold has to be in place before the constructor starts reading.
    Session s{11};
    QVERIFY(s.open());
    s.sim.writeFile(resolve, fixture);
    s.sim.writeFile("/.sim/log-reads", "");
    s.sim.holdAnswer(ApplianceSimulator::readStep(resolve), true);
    // Lets the read go even when a failed check leaves the test early.
    const auto release = qScopeGuard([&] { s.sim.holdAnswer(ApplianceSimulator::readStep(resolve), false); });
    // Escaped and anchored, so only the step that is exactly this read matches, whatever signs its
    // text contains.
    const QRegularExpression read("^" + QRegularExpression::escape(ApplianceSimulator::readStep(resolve)) + "$");
    bool cancelled = false;
    {
        // Set up before the dialog, because the constructor doesn't return until the download has
        // ended; the click on Cancel has to come from inside that wait.
        ShownDialogs progress([](QWidget *w) { return w->objectName() == "conflictsDownload"; },
                              [&](QWidget *w) {
                                  // Cancel only after the appliance has begun the read, or there
                                  // would be nothing held to leave behind.
                                  QTRY_VERIFY_WITH_TIMEOUT(!s.sim.steps(read).isEmpty(), 30000);
                                  QPushButton *cancel = w->findChild<QPushButton *>();
                                  QVERIFY(cancel);
                                  cancel->click();
                                  // A failed check in here leaves just this function, not the
                                  // test. The flag stays false then, and the check after the
                                  // constructor reports it.
                                  cancelled = true;
                              });
        SystemResolveConflicts d(&s.connection, nullptr);
        QVERIFY(cancelled);
        QVERIFY(!s.sim.steps(read).last().ended());
        // Not read, asked nothing more: the line says so, nothing to resolve by.
        QCOMPARE(d.tvConflicts->topLevelItemCount(), 1);
        // The single row is a message in column 0, not a conflict.
        QCOMPARE(d.tvConflicts->topLevelItem(0)->text(0),
                 QString("Not read: The list of file conflicts (%1) could not be read: Its download was cancelled.")
                     .arg(resolve));
    }
    s.sim.holdAnswer(ApplianceSimulator::readStep(resolve), false);
    QTRY_VERIFY_WITH_TIMEOUT(s.sim.steps(read).last().ended(), 30000);
    // Nothing that names the list may still be running before the second dialog reads it.
    QTRY_VERIFY_WITH_TIMEOUT(s.sim.runningCommands().filter(resolve).isEmpty(), 30000);
    SystemResolveConflicts again(&s.connection, nullptr);
    QCOMPARE(again.tvConflicts->topLevelItemCount(), 5);
}

// Needs only the class definition above, so the test functions defined after it run as well.
QTEST_MAIN(TestResolveConflicts)
// The resolution ends while "Do you really want to stop resolving the conflicts?" is shown:
// nothing is left to stop, the question goes, and the window says how it ended.
void TestResolveConflicts::theAbortQuestionGoesWhenTheResolutionEnds_data()
{
    // Fills the "button" column that the test fetches.
    addAnswerRows();
}

void TestResolveConflicts::theAbortQuestionGoesWhenTheResolutionEnds()
{
    QFETCH(QString, button);
    Conflicts c;
    QVERIFY(c.open());
    rowOf(c.d->tvConflicts, "/etc/rc.conf")->setData(0, Qt::UserRole, 2);
    // Keeps the resolution running until the question is on screen.
    c.s.sim.holdAnswer("sysmgr -b resolve", true);
    const auto release = qScopeGuard([&] { c.s.sim.holdAnswer("sysmgr -b resolve", false); });
    {
        // Gone at the end of this block, so it can't answer the question about stopping, which
        // QuestionAtEnd has to handle.
        ScriptedAnswers sure({"Yes"});
        c.d->buttonBox->button(QDialogButtonBox::Ok)->click();
    }
    QVERIFY(c.d->progress);
    // A group other than 0 shows that the command has started on the appliance; asking to stop any
    // earlier would test a different moment.
    QTRY_VERIFY_WITH_TIMEOUT(c.d->resolveCommand && c.d->resolveCommand->task() &&
                                 c.d->resolveCommand->task()->remoteGroup != 0,
                             60000);
    // While the question is shown, the function lets the resolution go and waits for it to end, so
    // the end falls inside the question.
    QuestionAtEnd question("Do you really want to stop resolving the conflicts?", button, [&] {
        c.s.sim.holdAnswer("sysmgr -b resolve", false);
        QTRY_VERIFY_WITH_TIMEOUT(c.d->resolveCommand && !c.d->resolveCommand->isRunning(), 60000);
    });
    c.d->progress->pbOk->click();
    // Without this, a question that never appeared would pass the next check as well.
    QVERIFY(question.asked);
    QVERIFY2(!question.stayed, "the question stayed after the resolution had ended");
    QTRY_VERIFY_WITH_TIMEOUT(c.d->progress && c.d->progress->textEdit()->toPlainText().contains("successfully resolved"),
                             60000);
    // The command ran once: neither the question nor its answer started it again.
    QCOMPARE(c.s.sim.commandLog().count("sysmgr -b resolve"), 1);
}

#include "test_resolveconflicts.moc"
