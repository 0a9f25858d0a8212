// The system manager's and the synchronisation's changes through the door, the real way: the
// client's plink to an OpenSSH server inside the simulated appliance, the session's sshd
// killed (or stopped, as a hung link) while a held command runs. The window says what a new
// session found, reads its list anew, refuses a second run beside the first (naming it) and
// never removes a file another run may write; a different thing is not refused. A removal
// asked over rows that a listing replaces meanwhile removes what was chosen.
#include "gui/kit/progress.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/question_at_end.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/sysmgmt/real_manager.h"
#include "tests/sysmgmt/sync_fixture.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString hold = QStringLiteral("/.sim/sysmgr.hold");

QString announcedFile(RestartProgress *progress)
{
    const QStringList lines = progress->textEdit()->toPlainText().split('\n').filter("Creating backup file");
    return lines.isEmpty() ? QString() : lines.first().section('/', 3).trimmed();
}

// The door of the window's command that runs now.
SSHTaskEnBlock *runningTask(QObject *window)
{
    for (ChangingCommand *door : window->findChildren<ChangingCommand *>())
        if (door->isRunning() && door->task() && door->task()->remoteGroup != 0)
            return door->task();
    return nullptr;
}

bool stopped(const ApplianceSimulator &sim)
{
    return !sim.commandLog().filter(QRegularExpression("^kill -TERM -- -[0-9]+$")).isEmpty();
}

// Neither busy for good nor full over a command that may still run.
bool barShowsNoEnd(QProgressBar *bar)
{
    return bar->maximum() > 0 && bar->value() < bar->maximum();
}

} // namespace

class TestManagerDoor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lostBackupRefusesASecondAndHidesItsFileWhileItRuns();
    void newClientRefusesABackupBesideADeadOne();
    void backupLostAtTheAbortQuestionAnsweredNo();
    void backupEndsAtTheAbortQuestion_data();
    void backupEndsAtTheAbortQuestion();
    void synchronisationEndsAtTheAbortQuestion_data();
    void synchronisationEndsAtTheAbortQuestion();
    void lostShortChangeIsNotKnown_data();
    void lostShortChangeIsNotKnown();
    void lostUpgradeRefusesItselfAndTheReboot();
    void synchronisationLost_data();
    void synchronisationLost();
    void imageRemovalOutlivesItsRows_data();
    void imageRemovalOutlivesItsRows();
};

void TestManagerDoor::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    LostCommand::stopBoundMsecs = patience;
    // A loaded machine may keep a held command silent past the usual bound: the give-up
    // question comes only where a test asks for it.
    LostCommand::answerBoundMsecs = 600000;
}

void TestManagerDoor::init()
{
    ChangingCommand::forgetAll();
}

// Backup, the session lost while it writes: the window says it still runs, the file it
// writes is not listed, Backup again is refused naming it, Set Default is not; once it has
// ended, the next window lists the file again.
void TestManagerDoor::lostBackupRefusesASecondAndHidesItsFileWhileItRuns()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile(hold, "");
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    ScriptedAnswers answers({"Yes"});
    r.w->btnBackup->click();
    QVERIFY(r.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(!announcedFile(r.w->backupProgress).isEmpty() && runningTask(r.w.get()), patience);
    const QString file = announcedFile(r.w->backupProgress);
    const int listings = r.sim->commandLog().count("sysmgr -b backups");
    r.sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(r.w->backupProgress->pbOk->text(), QString("Ok"), patience);
    const QString text = r.w->backupProgress->textEdit()->toPlainText();
    QVERIFY2(text.contains("The connection to Velkor was lost while it ran \"sysmgr -b backup 1\". The command still "
                           "runs on Velkor; it works on partition 1, the backups of partition 1, the backup file /data/backup/"
                           + file + "."),
             qPrintable(text));
    for (const char *word : {"successfully", "Error occured", "aborted"})
        QVERIFY2(!text.contains(QLatin1String(word)), word);
    QVERIFY(barShowsNoEnd(r.w->backupProgress->progressBar));
    QTRY_VERIFY_WITH_TIMEOUT(r.sim->commandLog().count("sysmgr -b backups") > listings && r.w->refreshCount == 0,
                             patience);
    QCOMPARE(r.w->tvBackups->findItems(file, Qt::MatchExactly, 3).size(), 0);
    r.w->backupProgress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!r.w->backupProgress, patience);

    answers.answers = QStringList{"Yes", "OK"};
    answers.texts.clear();
    r.w->btnBackup->click();
    QCOMPARE(answers.texts.size(), 2);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"sysmgr -b backup 1\"."), qPrintable(answers.texts.at(1)));
    QCOMPARE(answers.formats.last(), Qt::PlainText);
    QVERIFY(!r.w->backupProgress);
    // The boot manager is another thing.
    answers.texts.clear();
    r.w->btnDefault->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.starts("bootmgr -d 1") == 1 && r.ended("bootmgr -d 1"), patience);
    QTRY_COMPARE_WITH_TIMEOUT(r.w->tvPartitions->topLevelItem(0)->text(2), QString("yes"), patience);
    QCOMPARE(answers.texts, QStringList());

    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 1"), patience);
    auto next = r.window(SystemManager::Backups);
    QVERIFY(next);
    QCOMPARE(next->tvBackups->findItems(file, Qt::MatchExactly, 3).size(), 1);
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
    QVERIFY(r.sim->commandLog().filter("rm ").isEmpty());
    QCOMPARE(r.sim->readFile("/data/backup/" + file), QByteArray("partial backup of partition 1\nrest of the backup\n"));
}

// A client that died while its backup runs: a new client's Backup is refused (its processes
// are looked at), and so is the configuration upgrade of that partition; another partition's is not.
void TestManagerDoor::newClientRefusesABackupBesideADeadOne()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile(hold, "");
    {
        ModalAnswerer trust(QMessageBox::Yes);
        SSHConnection first(nullptr, 11);
        first.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(r.sim->port()),
                                                    QString(), true));
        QTRY_VERIFY_WITH_TIMEOUT(first.state == SSHConnection::Connected, patience);
        auto *task = new SSHTaskEnBlock(QString(), QStringLiteral("sysmgr -b backup 1"), &first, false);
        // The other client's own door.
        task->changesAppliance = true;
        task->setStoppable(true);
        first.addTask(task);
        QTRY_VERIFY_WITH_TIMEOUT(!r.running("sysmgr -b backup 1").isEmpty(), patience);
        first.kill();
        first.waitForFinished();
    }
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    ScriptedAnswers answers({"Yes", "OK", "OK"});
    r.w->btnBackup->click();
    r.w->btnUpgradeCfg->click();
    QCOMPARE(answers.texts.size(), 3);
    for (int i : {1, 2})
        QVERIFY2(answers.texts.at(i).startsWith("Velkor still runs \"") && answers.texts.at(i).contains("sysmgr -b backup 1"),
                 qPrintable(answers.texts.at(i)));
    QVERIFY(!r.w->backupProgress);
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(2));
    r.w->btnUpgradeCfg->click();
    QVERIFY(r.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(r.w->backupProgress->textEdit()->toPlainText().contains(
                                 "Current system configuration has been successfully converted"),
                             patience);
    QCOMPARE(answers.texts.size(), 3);
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 1"), patience);
}

// The session goes while "Do you really want to stop the backup?" is shown; No: the window
// says that it may still run, stops nothing and removes nothing.
void TestManagerDoor::backupLostAtTheAbortQuestionAnsweredNo()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile(hold, "");
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    QStringList texts;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           texts << box->text();
                           if (box->text().startsWith("Do you really want to stop the backup?")) {
                               r.sim->killSessions();
                               QTRY_VERIFY_WITH_TIMEOUT(!r.w->longJob->isRunning(), patience);
                               box->button(QMessageBox::No)->click();
                               return;
                           }
                           box->buttons().first()->click();
                       });
    {
        ModalAnswerer yes(QMessageBox::Yes);
        r.w->btnBackup->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!announcedFile(r.w->backupProgress).isEmpty() && runningTask(r.w.get()), patience);
    const QString file = announcedFile(r.w->backupProgress);
    r.w->backupProgress->pbOk->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.w->backupProgress->pbOk->text(), QString("Ok"), patience);
    const QString text = r.w->backupProgress->textEdit()->toPlainText();
    QVERIFY2(text.contains("The connection to Velkor was lost while it ran \"sysmgr -b backup 1\". The command still runs"),
             qPrintable(text));
    QCOMPARE(texts.size(), 1);
    QVERIFY(!stopped(*r.sim));
    QVERIFY(r.sim->commandLog().filter("rm ").isEmpty());
    QVERIFY(!r.running("sysmgr -b backup 1").isEmpty());
    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 1"), patience);
    QVERIFY(QFile::exists(r.sim->hostPath("/data/backup/" + file)));
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
}

// The backup ends by itself while "Do you really want to stop the backup?" is shown: the
// question goes with it, whatever the user was about to answer, and its end is told.
void TestManagerDoor::backupEndsAtTheAbortQuestion_data()
{
    addAnswerRows();
}

void TestManagerDoor::backupEndsAtTheAbortQuestion()
{
    QFETCH(QString, button);
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile(hold, "");
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    QuestionAtEnd question("Do you really want to stop the backup?", button, [&] {
        QVERIFY(QFile::remove(r.sim->hostPath(hold)));
        // The window has its end as the door ends.
        QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 1") && !r.w->longJob->isRunning(), patience);
    });
    {
        ModalAnswerer yes(QMessageBox::Yes);
        r.w->btnBackup->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!announcedFile(r.w->backupProgress).isEmpty() && runningTask(r.w.get()), patience);
    const QString file = announcedFile(r.w->backupProgress);
    r.w->backupProgress->pbOk->click();
    QVERIFY(question.asked);
    QVERIFY2(!question.stayed, "the question stayed after the backup had ended");
    QTRY_COMPARE_WITH_TIMEOUT(r.w->backupProgress->pbOk->text(), QString("Ok"), patience);
    const QString text = r.w->backupProgress->textEdit()->toPlainText();
    QVERIFY2(text.contains("Backup of the selected partition was successfully performed"), qPrintable(text));
    QVERIFY(r.w->backupProgress->isVisible());
    QVERIFY(!stopped(*r.sim));
    QVERIFY(r.sim->commandLog().filter("rm ").isEmpty());
    QCOMPARE(r.sim->readFile("/data/backup/" + file), QByteArray("partial backup of partition 1\nrest of the backup\n"));
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
}

// The synchronisation's last action ends while "Do you really want to abort this operation?"
// is shown: nothing is left to abort, the question goes, and the run says how it went.
void TestManagerDoor::synchronisationEndsAtTheAbortQuestion_data()
{
    addAnswerRows();
}

void TestManagerDoor::synchronisationEndsAtTheAbortQuestion()
{
    QFETCH(QString, button);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.connect());
    r.sim->holdAnswer("uvo start", true);
    const auto restore = qScopeGuard([&] { r.sim->holdAnswer("uvo start", false); });
    FakeSystems systems;
    systems.add(QString(), "gw", {component("system", "ftpd", "ftp", 20, 0x02)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, r.main.get(), &systems, {QString()}, SyncGraceful, false);
    const auto gone = qScopeGuard([&] { delete dialog; });
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->btnRefresh->isEnabled() && dialog->model->rowCount() == 1, patience);
    {
        ScriptedAnswers sure({"Yes"});
        dialog->btnOk->click();
    }
    QVERIFY(dialog->progress);
    QTRY_VERIFY_WITH_TIMEOUT(runningTask(dialog) && !r.running("uvo start").isEmpty(), patience);
    QuestionAtEnd question("Do you really want to abort this operation?", button, [&] {
        r.sim->holdAnswer("uvo start", false);
        QTRY_VERIFY_WITH_TIMEOUT(r.ended("uvo start ftp") && dialog->door && !dialog->door->isRunning(), patience);
    });
    dialog->progress->pbOk->click();
    QVERIFY(question.asked);
    QVERIFY2(!question.stayed, "the question stayed after the last action had ended");
    QTRY_VERIFY_WITH_TIMEOUT(dialog->progress && dialog->progress->pbOk->text() == QString("Ok"), patience);
    const QString text = dialog->progress->textEdit()->toPlainText();
    QVERIFY2(text.contains("All the actions were successfully performed"), qPrintable(text));
    QVERIFY(!stopped(*r.sim));
    QCOMPARE(r.starts("uvo start ftp"), 1);
}

void TestManagerDoor::lostShortChangeIsNotKnown_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("held");     // the command's start, held on the appliance
    QTest::addColumn<QString>("words");    // as the window names it
    QTest::addColumn<QString>("listing");  // the list read again afterwards
    QTest::newRow("Set Default") << "btnDefault" << int(SystemManager::Systems) << "bootmgr -d 1" << "bootmgr -d 1"
                                 << "bootmgr";
    QTest::newRow("the reboot switch") << "cbUpdateDefault" << int(SystemManager::Systems) << "bootmgr -n"
                                       << "bootmgr -n" << "bootmgr";
    QTest::newRow("Remove older images") << "btnRemoveImgOlder" << int(SystemManager::Images) << "sysmgr -b delimg"
                                         << "sysmgr -b delimg " << "sysmgr -b images";
}

// The session lost while a short change runs: not "failed", but what a new session found;
// the list is read anew; the same button again is refused while it runs, and it ran once.
void TestManagerDoor::lostShortChangeIsNotKnown()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(QString, held);
    QFETCH(QString, words);
    QFETCH(QString, listing);
    RealManager r;
    QVERIFY(r.start());
    r.sim->holdAnswer(held, true);
    QVERIFY(r.open(SystemManager::Page(page)));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    r.w->tvImages->setCurrentItem(r.w->tvImages->topLevelItem(r.w->tvImages->topLevelItemCount() - 1));
    auto *control = r.w->findChild<QAbstractButton *>(button);
    QVERIFY(control);
    const int listings = r.sim->commandLog().count(listing);
    ScriptedAnswers answers({"Yes"});
    control->click();
    QTRY_VERIFY_WITH_TIMEOUT(runningTask(r.w.get()) && r.starts(held) == 1 && !r.ended(held), patience);
    answers.texts.clear();
    r.sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, patience);
    const QString text = answers.texts.first();
    QVERIFY2(text.startsWith("The connection to Velkor was lost while it ran \"" + words)
                 && text.contains("The command still runs on Velkor"),
             qPrintable(text));
    QCOMPARE(answers.formats.last(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(r.sim->commandLog().count(listing) > listings, patience);
    // The list read anew replaces its rows: the same row is chosen again once it is shown.
    QTRY_VERIFY_WITH_TIMEOUT(r.w->refreshCount == 0, patience);
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    r.w->tvImages->setCurrentItem(r.w->tvImages->topLevelItem(r.w->tvImages->topLevelItemCount() - 1));

    answers.answers = QStringList{"Yes", "OK"};
    answers.texts.clear();
    control->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!answers.texts.isEmpty() && answers.texts.last().startsWith("Velkor still runs \""),
                              qPrintable(answers.texts.join(" | ")), patience);
    QVERIFY(answers.texts.last().startsWith("Velkor still runs \"" + words));
    QCOMPARE(r.starts(held), 1);
    r.sim->holdAnswer(held, false);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(held), patience);
    QCOMPARE(r.starts(held), 1);
}

// A lost configuration upgrade: its own retry and Reboot Velkor are refused naming it (no
// "reboot" sent); a backup of another partition is not refused.
void TestManagerDoor::lostUpgradeRefusesItselfAndTheReboot()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->holdAnswer("sysmgr -b upgradecfg", true);
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    r.w->btnUpgradeCfg->click();
    QVERIFY(r.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(runningTask(r.w.get()) && !r.running("sysmgr -b upgradecfg 1").isEmpty(), patience);
    r.sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(r.w->backupProgress->pbOk->text(), QString("Ok"), patience);
    const QString text = r.w->backupProgress->textEdit()->toPlainText();
    QVERIFY2(text.contains("The connection to Velkor was lost while it ran \"sysmgr -b upgradecfg 1\". The command "
                           "still runs on Velkor; it works on partition 1."),
             qPrintable(text));
    QVERIFY(!text.contains("successfully") && !text.contains("Error occured"));
    QVERIFY(barShowsNoEnd(r.w->backupProgress->progressBar));
    r.w->backupProgress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!r.w->backupProgress, patience);

    ScriptedAnswers answers({"OK", "Yes", "OK"});
    r.w->btnUpgradeCfg->click();
    r.w->btnReboot->click();
    QCOMPARE(answers.texts.size(), 3);
    QVERIFY(answers.texts.at(1).startsWith("Do you really want to reboot Velkor?"));
    for (const QString &refusal : {answers.texts.at(0), answers.texts.at(2)})
        QVERIFY2(refusal.startsWith("Velkor still runs \"sysmgr -b upgradecfg 1\"."), qPrintable(refusal));
    QVERIFY(r.w->isVisible());
    QVERIFY(!r.sim->commandLog().contains("reboot"));
    answers.answers = QStringList{"Yes"};
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(2));
    r.w->btnBackup->click();
    QVERIFY(r.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(r.w->backupProgress->textEdit()->toPlainText().contains(
                                 "Backup of the selected partition was successfully performed"),
                             patience);
    QCOMPARE(r.starts("sysmgr -b upgradecfg 1"), 1);
    r.sim->holdAnswer("sysmgr -b upgradecfg", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b upgradecfg 1"), patience);
}

void TestManagerDoor::synchronisationLost_data()
{
    QTest::addColumn<QString>("member");  // empty: the appliance itself
    QTest::addColumn<QString>("how");
    QTest::newRow("session lost") << "" << "lost";
    QTest::newRow("hung link, given up") << "" << "hung";
    QTest::newRow("Abort") << "" << "abort";
    QTest::newRow("a member's, session lost") << "fw2" << "lost";
    QTest::newRow("a member's Abort") << "fw2" << "abort";
}

// The held "uvo start 'ftp'" of a synchronisation: a lost session (or a hung link given up)
// ends the run with what a new session found, no busy bar left; Abort stops it there, on a
// member through the relay.
void TestManagerDoor::synchronisationLost()
{
    QFETCH(QString, member);
    QFETCH(QString, how);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.connect());
    r.sim->holdAnswer("uvo start", true);
    const int bound = LostCommand::answerBoundMsecs;
    const auto restore = qScopeGuard([&] {
        LostCommand::answerBoundMsecs = bound;
        r.sim->stopSessions(false);
        r.sim->holdAnswer("uvo start", false);
    });
    if (how == "hung")
        LostCommand::answerBoundMsecs = 500;
    FakeSystems systems;
    systems.add(member, member.isEmpty() ? "gw" : member, {component("system", "ftpd", "ftp", 20, 0x02)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, r.main.get(), &systems, {member}, SyncGraceful, false);
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->btnRefresh->isEnabled() && dialog->model->rowCount() == 1, patience);
    ScriptedAnswers boxes({"Yes"});
    dialog->btnOk->click();
    QVERIFY(dialog->progress);
    QTRY_VERIFY_WITH_TIMEOUT(runningTask(dialog) && !r.running("uvo start").isEmpty(), patience);
    const QString where = member.isEmpty() ? QStringLiteral("Velkor") : member;
    // The question names the system the actions run on.
    QVERIFY2(boxes.texts.value(0).startsWith("Do you really want to perform following actions on " + where + "?"),
             qPrintable(boxes.texts.value(0)));
    if (how == "abort") {
        boxes.answers = QStringList{"Yes", "OK"};
        dialog->progress->pbOk->click();
        // Held, it ends only by the stop, and the dialog says so.
        QTRY_VERIFY_WITH_TIMEOUT(r.ended("uvo start ftp") && !dialog->progress, patience);
        QTRY_VERIFY2_WITH_TIMEOUT(boxes.texts.size() == 3, qPrintable(boxes.texts.join('|')), patience);
        QVERIFY(boxes.texts.at(1).startsWith("Do you really want to abort this operation?"));
        // What became of the command is said (its stop, as a rule).
        QVERIFY2(boxes.texts.at(2).startsWith("\"uvo start 'ftp'\" ") && boxes.texts.at(2).contains(" on " + where),
                 qPrintable(boxes.texts.at(2)));
    } else {
        if (how == "hung") {
            boxes.answers = QStringList{"Yes"};
            r.sim->stopSessions(true);
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
            QVERIFY2(boxes.texts.at(1).contains(where + " does not answer while it runs"), qPrintable(boxes.texts.at(1)));
        } else {
            r.sim->killSessions();
        }
        QTRY_COMPARE_WITH_TIMEOUT(dialog->progress->pbOk->text(), QString("Ok"), patience);
        const QString text = dialog->progress->textEdit()->toPlainText();
        // A give-up is the user's own, not a lost connection.
        QVERIFY2(text.contains((how == "hung" ? "You gave up waiting for " + where : "The connection to " + where + " was lost")
                               + " while it ran \"uvo start 'ftp'\". The command still runs on " + where),
                 qPrintable(text));
        QVERIFY(!text.contains("successfully") && !text.contains("Failed"));
        QVERIFY(barShowsNoEnd(dialog->progress->progressBar));
        // Its Ok returns to the table, read anew.
        const int polls = systems.polls.size();
        dialog->progress->pbOk->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->progress && systems.polls.size() > polls, patience);
        QVERIFY(!stopped(*r.sim));
    }
    QCOMPARE(r.starts("uvo start ftp"), 1);
    delete dialog;
}

// A listing comes while Remove's or Remove older's question is shown (the one after an earlier
// removal, held until then): it replaces the rows the question was asked over; Yes removes the
// image that was chosen.
void TestManagerDoor::imageRemovalOutlivesItsRows_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<QString>("command");
    QTest::newRow("Remove") << false << "rm /data/dist/velkor-040201h00.202612101200.amd64.tbz";
    QTest::newRow("Remove older") << true << "sysmgr -b delimg 040202h01.202612151100.i386";
}

void TestManagerDoor::imageRemovalOutlivesItsRows()
{
    QFETCH(bool, older);
    QFETCH(QString, command);
    RealManager x;
    QVERIFY(x.start());
    QVERIFY(x.open(SystemManager::Images));
    auto rowOf = [&](const QString &identifier) {
        return x.w->tvImages->findItems(identifier, Qt::MatchExactly, 3).value(0);
    };
    // The first removal's listing waits on the appliance.
    x.sim->holdAnswer(QStringLiteral("sysmgr -b images"), true);
    const auto release = qScopeGuard([&] { x.sim->holdAnswer(QStringLiteral("sysmgr -b images"), false); });
    x.w->tvImages->setCurrentItem(rowOf("040100h00.202611201015.amd64"));
    {
        ScriptedAnswers yes({"Yes"});
        x.w->btnRemoveImg->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(x.sim->hostPath("/data/dist/velkor-040100h00.202611201015.amd64.tbz")),
                             patience);
    QTRY_VERIFY_WITH_TIMEOUT(!x.sim->runningCommands().filter("sysmgr -b images").isEmpty(), patience);
    const int listed = x.w->tvImages->topLevelItemCount();
    x.w->tvImages->setCurrentItem(rowOf(older ? "040202h01.202612151100.i386" : "040201h00.202612101200.amd64"));
    bool asked = false;
    ShownDialogs question([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                          [&](QWidget *w) {
                              asked = true;
                              x.sim->holdAnswer(QStringLiteral("sysmgr -b images"), false);
                              QTRY_VERIFY_WITH_TIMEOUT(x.w->refreshCount == 0
                                                           && x.w->tvImages->topLevelItemCount() == listed - 1,
                                                       patience);
                              static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click();
                          });
    (older ? x.w->btnRemoveImgOlder : x.w->btnRemoveImg)->click();
    QVERIFY(asked);
    QTRY_VERIFY_WITH_TIMEOUT(x.sim->commandLog().contains(command), patience);
    // The chosen image and, for Remove older, the one older than it are gone.
    QTRY_VERIFY_WITH_TIMEOUT(x.w->refreshCount == 0 && !rowOf("040201h00.202612101200.amd64"), patience);
    QVERIFY(rowOf("040202h01.202612151100.i386"));
}

QTEST_MAIN(TestManagerDoor)
#include "test_manager_door.moc"
