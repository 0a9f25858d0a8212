// A session lost in system management, the real way: the client's plink to an OpenSSH
// server inside the simulated appliance, whose held command stands for a slow appliance,
// and the session's sshd process killed as a network loss would. The command runs on; the
// client looks for it on a new session before it says anything, and starts no second one.
#include "gui/kit/progress.h"
#include "gui/kit/plaintext.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/when_ready.h"
#include "tests/sysmgmt/wizard_pages.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// start() writes this into the simulator as the answer for "l" before a client connects, so the
// window opens on an appliance whose configuration is reported locked.
const QByteArray heldLock = "0\nRCSL-730-N Configuration locked\n";
// The image the tests choose in the wizard to install or load. Its name is repeated in both
// command strings below, so the three have to be changed together.
const QString image = QStringLiteral("040202h01.202612151100.i386");
// The form without quotes, as the simulator's logs and its list of running commands show it.
// commandLog().count(install) compares whole entries, so one differing character would make the
// count 0.
const QString install = QStringLiteral("sysmgr -b install -n 1 040202h01.202612151100.i386");
// The same as the client sent and names it.
const QString sentInstall = QStringLiteral("sysmgr -b install -n 1 '040202h01.202612151100.i386'");

// A system manager window on its own appliance, reached through the real plink.
struct RealManager
{
    // Call this before open(), which needs the server's port. False means that the appliance is
    // not valid or that its server did not start; the warning carries a reason only in the second
    // case. Tests put their files and held answers between start() and open() when the window's
    // first load has to meet them.
    bool start()
    {
        QString why;
        if (!sim->isValid() || !sim->startServer(&why)) {
            qWarning() << "no appliance:" << why;
            return false;
        }
        sim->writeFile("/.sim/cml.answers/l", heldLock);
        return true;
    }
    // Connects through plink, opens the system manager on the wanted page and returns once its
    // first load is over. False comes from a failed connection or from a load that outlasts
    // patience, so callers wrap it in QVERIFY before they touch main or w.
    bool open(SystemManager::Page page)
    {
        // It lives only for this function and answers Yes to a question asked while connecting.
        // Boxes shown later are left to the answerers of each test.
        ModalAnswerer trust(QMessageBox::Yes);
        main = std::make_unique<SSHConnection>(nullptr, 11);
        main->connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()),
                                                    QString(), true));
        // The wait ends on any state but Connecting, so a refused connection is noticed at once
        // and not after the whole of patience. The second test then tells Connected from the other
        // ends.
        if (!QTest::qWaitFor([this] { return main->state != SSHConnection::Connecting; }, patience)
            || main->state != SSHConnection::Connected)
            return false;
        w = std::make_unique<SystemManager>(nullptr, true, main.get(), page);
        w->show();
        // The tests hand partitionsList and backupsList to a wizard right after open(), so all
        // refreshes must have finished and the three lists must be usable again by then.
        return QTest::qWaitFor([this] { return w->refreshCount == 0 && w->systems->isEnabled()
                                               && w->backups->isEnabled() && w->images->isEnabled(); },
                               patience);
    }
    // A substring match: "sysmgr -b install" finds an installation into partition 1 as well as one
    // into partition 3, while the full command finds just its own.
    QStringList running(const QString &command) const { return sim->runningCommands().filter(command); }
    // "start PID …" lines of the step log for that command.
    int starts(const QString &command) const { return sim->stepLog().filter(QRegularExpression("^start [0-9]+ " + QRegularExpression::escape(command))).size(); }

    // Members are destroyed from the last to the first: the window goes before the connection it
    // holds a plain pointer to, and both go before the appliance they talk to.
    std::unique_ptr<ApplianceSimulator> sim = std::make_unique<ApplianceSimulator>();
    std::unique_ptr<SSHConnection> main;
    std::unique_ptr<SystemManager> w;
};

// A stop is a TERM sent to a whole process group, which kill writes as a negative number: "kill
// -TERM -- -1234" matches, a kill of the single process 1234 does not. The pattern is anchored at
// both ends, so the entry must be that command and nothing more.
bool hasStop(const QStringList &log)
{
    return !log.filter(QRegularExpression("^kill -TERM -- -[0-9]+$")).isEmpty();
}

// Presses the button of that text (without "&"); the first one when there is none.
void press(QMessageBox *box, const QString &text)
{
    // text() returns a copy, so removing "&" changes nothing on the button itself: a label "&Yes"
    // is found as "Yes". The comparison is exact and minds upper and lower case.
    for (QAbstractButton *b : box->buttons())
        if (b->text().remove('&') == text) {
            b->click();
            return;
        }
    // A box left open would block the modal loop that shows it. Pressing some button lets the test
    // go on to its checks of the texts. The box must have at least one button.
    box->buttons().first()->click();
}

// The run's own windows and boxes, each answered when shown by the first rule whose text
// (a box's, or a window's object name) it starts with; every box's text is kept.
struct RunAnswers
{
    using Rule = std::function<void(QWidget *)>;
    // The first function picks the windows to be answered, the second answers them. Any other
    // window the run shows, such as its progress window, is left alone and has to be handled by
    // the test.
    RunAnswers()
        : shown([](QWidget *w) { return qobject_cast<QMessageBox *>(w) || w->objectName() == "postInstallation"
                                        || qobject_cast<SystemResolveConflicts *>(w); },
                [this](QWidget *w) { answer(w); })
    {
    }
    // Rules are tried in the order they were added and the first match ends the search. A general
    // start such as "The action" therefore hides a longer one added after it.
    void on(const QString &start, Rule rule) { rules << qMakePair(start, rule); }
    // For message boxes only: the rule casts its widget to QMessageBox without a check, so START
    // has to be the start of a box's text and not a window's object name.
    void on(const QString &start, const QString &button)
    {
        on(start, [button](QWidget *w) { press(static_cast<QMessageBox *>(w), button); });
    }
    // The text is kept before the rule runs, because a rule may wait in its own event loop while
    // further boxes appear; the order in texts is thus the order of showing. A window that is no
    // box is recorded by its object name, which is what lets saw("postInstallation") work.
    void answer(QWidget *w)
    {
        auto *box = qobject_cast<QMessageBox *>(w);
        const QString text = box ? box->text() : w->objectName();
        texts << text;
        // A rule must not call on(): that would change the list while this loop walks it.
        for (const auto &[start, rule] : rules)
            if (text.startsWith(start)) {
                rule(w);
                return;
            }
        // Without a rule, a box gets "Ok", or its first button when it has none of that text, and
        // another dialog is accepted, so an unexpected window does not stall the run. Its text
        // stays in texts for the checks.
        if (box)
            press(box, "Ok");
        else if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->accept();
    }
    bool saw(const QString &start) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.startsWith(start); });
    }
    QList<QPair<QString, Rule>> rules;
    QStringList texts;
    // Declared last so that it is built after rules and texts and destroyed before them: its
    // handler uses both through this.
    ShownDialogs shown;
};

// The "start PID" of that command's first run in the step log, and whether its end came
// before the first start of LATER.
bool endedBefore(const QStringList &steps, const QString &command, const QString &later)
{
    // Walks the log once, in its order. With "start 12 sysmgr -b resolve", "end 12 0", "start 15
    // sysmgr -b upgradecfg", the first line sets pid to 12 and the second returns true. Were the
    // last two swapped, the start of LATER would be met first and the result would be false.
    QString pid;
    for (const QString &line : steps) {
        // Field 1 is the process number and everything from field 2 on is the command with its
        // arguments. The space after the number in the "end" test keeps process 12 from being
        // taken for 123.
        if (pid.isEmpty() && line.startsWith("start ") && line.section(' ', 2).startsWith(command))
            pid = line.section(' ', 1, 1);
        else if (!pid.isEmpty() && line.startsWith("end " + pid + " "))
            return true;
        else if (line.startsWith("start ") && line.section(' ', 2).startsWith(later))
            return false;
    }
    // Reached when the command did not start, or started and neither ended nor was followed by
    // LATER. Both count as not ended before it.
    return false;
}

} // namespace

// Each test and each data row gets its own appliance, connection and window from a RealManager.
// What ChangingCommand remembers and the time limits of LostCommand are static and pass from one
// test to the next, which is why tests call forgetAll() and put back a limit they change.
class TestLostSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installationLostWhileItRuns();
    void installationLostAtTheAbortQuestion_data();
    void installationLostAtTheAbortQuestion();
    void newClientRefusesAnInstallationWhileOneRuns();
    void backupLostAtTheAbortIsNotListed();
    void resolutionLostRunsNoSecondResolve();
    void theConflictListIsReadBounded_data();
    void theConflictListIsReadBounded();
    void lostStepSaysWhatTheDoorFound_data();
    void lostStepSaysWhatTheDoorFound();
    void upgradeWaitsForALostResolution_data();
    void upgradeWaitsForALostResolution();
    void newClientRefusesAnUpgradeWhileABackupRuns();
    void wizardBackupLostOrStopped_data();
    void wizardBackupLostOrStopped();
    void postInstallationReadLost_data();
    void postInstallationReadLost();
};

void TestLostSession::initTestCase()
{
    // It has to stand in initTestCase: a skip raised here makes Qt Test leave out all the tests of
    // the class, not just one.
    SKIP_WITHOUT_APPLIANCE();
    // The client's wait for a stop gets the same limit as the tests' own waits, so a slow machine
    // does not make it give up earlier than they do.
    LostCommand::stopBoundMsecs = patience;
    // A loaded machine may keep a held command silent past the usual bound: the give-up
    // question comes only where a test asks for it.
    LostCommand::answerBoundMsecs = 600000;
    // Registered by hand before the first window is opened, so that the client's code finds this
    // capability in every test.
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
}

// No Abort: the session goes while the held installation runs. The wizard says that it may
// still run into the partition, stops nothing, and offers no second run.
void TestLostSession::installationLostWhileItRuns()
{
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    // Held before Finish is pressed: the command starts and then stays until the hold is taken
    // off, so the moment of the cut does not depend on the machine's speed.
    r.sim->holdAnswer("sysmgr -b install", true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    // Set up before Finish, since the run it watches begins there. Both conditions count:
    // remoteGroup tells that the client has learned the command's process group, which it needs to
    // find it again, and running() tells that the command is really at work on the appliance. A
    // cut before either would test another case.
    WhenReady cut([&] { return wz.step && wz.step->task() && wz.step->task()->remoteGroup != 0 && !r.running(install).isEmpty(); },
                  [&] { r.sim->killSessions(); });
    QString shownText;
    // While a step runs, this same button asks for the abort; the label "Ok" marks a run that is
    // over. The text is read before the click, because the click closes the window.
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       shownText = wz.progress->textEdit()->toPlainText();
                       // A QVERIFY inside a lambda leaves only the lambda. If it fails, Ok is not
                       // pressed, and the wait for the wizard to close fails as well.
                       QVERIFY(!wz.button(QWizard::FinishButton)->isEnabled());
                       QVERIFY(!wz.button(QWizard::BackButton)->isEnabled());
                       wz.progress->pbOk->click();
                   });
    // One answer, for the question before the run. The check further down that just one text was
    // seen proves that the lost session raised no further box.
    ScriptedAnswers answers({"Yes"});
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    QCOMPARE(wz.result(), int(QDialog::Rejected));
    QVERIFY2(shownText.contains("The connection to Velkor was lost while it ran \"" + sentInstall + "\""), qPrintable(shownText));
    QVERIFY(shownText.contains("partition 1"));
    // Each of these words would claim an outcome, and the client does not know one.
    for (const char *word : {"aborted", "failed", "successfully", "Error occured"})
        QVERIFY2(!shownText.contains(QLatin1String(word)), word);
    QCOMPARE(answers.texts.size(), 1);
    // It ran on, untouched, and only once.
    QVERIFY(!r.running(install).isEmpty());
    QVERIFY(!hasStop(r.sim->commandLog()));
    // Released only after the checks above, so that a command still running there was left alone
    // by the client and not merely slow to end.
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    // commandLog shows what was sent and stepLog what really started; a second run would show in
    // one or the other.
    QCOMPARE(r.sim->commandLog().count(install), 1);
    QCOMPARE(r.starts(install), 1);
}

void TestLostSession::installationLostAtTheAbortQuestion_data()
{
    // The value is both the button pressed in the abort question and the branch of the checks at
    // the end.
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes: stopped on a new session") << "Yes";
    QTest::newRow("No: it may run on") << "No";
}

// The session goes while "Do you really want to stop the current action?" is shown. Yes:
// the installation is stopped on a new session, and only then is the way back offered.
// No: the wizard says that it may still run.
void TestLostSession::installationLostAtTheAbortQuestion()
{
    QFETCH(QString, answer);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    r.sim->holdAnswer("sysmgr -b install", true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    // pbOk is the abort button as long as the step runs. Pressing it before remoteGroup is known
    // would leave the client with no process group to stop on a new session.
    WhenReady abort([&] { return wz.progress && wz.step && wz.step->task() && wz.step->task()->remoteGroup != 0 && !r.running(install).isEmpty(); },
                    [&] { wz.progress->pbOk->click(); });
    QStringList texts;
    // The marker tells "the way back was not offered" from "it was offered and nothing ran", which
    // gives an empty list.
    QStringList runningWhenOffered{"not offered"};
    QString progressText;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           texts << box->text();
                           QString press = "Yes";
                           if (box->text().startsWith("Do you really want to stop the current action?")) {
                               // The session goes while the question is shown, and the
                               // client has seen it go.
                               r.sim->killSessions();
                               // Killing the session on the server does not tell the client at
                               // once. Were the question answered before the client noticed, the
                               // abort would go over the old session and the case would not be
                               // met. The wait runs events, so the loss can be handled while the
                               // box stays open.
                               QTRY_VERIFY_WITH_TIMEOUT(!wz.step->isRunning(), patience);
                               press = answer;
                           } else if (box->text().startsWith("The action was aborted.")) {
                               // Taken at the moment of the offer: a look after the run could find
                               // the command gone although it still ran when the user was asked.
                               runningWhenOffered = r.running(install);
                               press = "No";
                           }
                           // The local string press hides the function of that name, so the search
                           // for the button is written out here. Without a match the first button
                           // is pressed and the box does not block.
                           for (QAbstractButton *b : box->buttons())
                               if (b->text().remove('&') == press) {
                                   b->click();
                                   return;
                               }
                           box->buttons().first()->click();
                       });
    // For the No row, whose message stands in the progress window. The Yes row is judged by its
    // boxes and does not use progressText.
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       progressText = wz.progress->textEdit()->toPlainText();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    // Checked first so that at(0) and at(1) below stay within the list when a box did not come.
    QVERIFY(texts.size() >= 2);
    QVERIFY(texts.at(0).startsWith("Do you really want to perform the selected actions?"));
    QVERIFY(texts.at(1).startsWith("Do you really want to stop the current action?"));
    if (answer == "Yes") {
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.at(2).startsWith("The action was aborted."), qPrintable(texts.at(2)));
        QCOMPARE(runningWhenOffered, QStringList());
        QVERIFY(hasStop(r.sim->commandLog()));
        // The installation was ended by the stop and not left to finish: the file that would show
        // it done for partition 1 must be absent.
        QVERIFY(!QFile::exists(r.sim->hostPath("/.sim/installed1")));
    } else {
        QCOMPARE(texts.size(), 2);
        QVERIFY2(progressText.contains("The connection to Velkor was lost while it ran \"" + sentInstall + "\""),
                 qPrintable(progressText));
        QVERIFY(!progressText.contains("aborted"));
        QVERIFY(!r.running(install).isEmpty());
        QVERIFY(!hasStop(r.sim->commandLog()));
    }
    // Needed in the No row, where the command still waits. In the Yes row it was stopped and the
    // wait below passes at once. The counts then hold for both: one command sent, one started.
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    QCOMPARE(r.sim->commandLog().count(install), 1);
    QCOMPARE(r.starts(install), 1);
}

// A client that died in the middle left an installation running (its plink killed); a new
// client's Finish is refused, naming the command, and sends no second one.
void TestLostSession::newClientRefusesAnInstallationWhileOneRuns()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->holdAnswer("sysmgr -b install", true);
    {
        ModalAnswerer trust(QMessageBox::Yes);
        SSHConnection first(nullptr, 11);
        first.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(r.sim->port()),
                                                    QString(), true));
        QTRY_VERIFY_WITH_TIMEOUT(first.state == SSHConnection::Connected, patience);
        // Sent without a window, with the same text the wizard would produce for partition 1, so
        // the second client meets exactly the command it was about to send. It is declared after
        // the connection and so destroyed before it.
        ChangingCommand installing(&first, QString(), install, install, {Touched::partition(1)}, nullptr);
        installing.start();
        // The kill must not come before the command is at work on the appliance, or there would be
        // nothing for the second client to find.
        QTRY_VERIFY_WITH_TIMEOUT(!r.running(install).isEmpty(), patience);
        // Kills the plink process itself, so the client has no chance to end its command or say
        // goodbye. The wait makes sure that the process is gone before its object is destroyed.
        first.kill();
        first.waitForFinished();
        // The client that sent it is gone with what it remembered.
        ChangingCommand::forgetAll();
    }
    // With the memory of the first client cleared, the refusal can come only from what this new
    // client finds on the appliance.
    QVERIFY(r.open(SystemManager::Wizards));
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    ScriptedAnswers answers({"Yes", "OK"});
    wz.button(QWizard::FinishButton)->click();
    // The wizard stays open after a refusal, so the second box is the sign to wait for, not the
    // closing of the window.
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, patience);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"")
                 && answers.texts.at(1).contains("sysmgr -b install -n 1 " + image),
             qPrintable(answers.texts.at(1)));
    // No progress window means that the run did not begin. The wizard stays with Finish enabled,
    // so the user can try again once the other command has ended.
    QVERIFY(!wz.progress);
    QVERIFY(wz.isVisible());
    QVERIFY(wz.button(QWizard::FinishButton)->isEnabled());
    QCOMPARE(r.sim->commandLog().count(install), 1);
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    QCOMPARE(r.starts(install), 1);
}

// The session goes while the backup's abort question is shown; Yes stops the backup on a
// new session and its partial file is removed, never listed as a backup.
void TestLostSession::backupLostAtTheAbortIsNotListed()
{
    RealManager r;
    QVERIFY(r.start());
    // Unlike holdAnswer(), this file lets the backup begin its output and then wait, so a partial
    // file lies on the disk. Removing the file lets a waiting backup write the rest.
    r.sim->writeFile("/.sim/sysmgr.hold", "");
    QVERIFY(r.open(SystemManager::Systems));
    // Counted after the first load, so a higher number later means a listing made after the stop.
    const int listings = r.sim->commandLog().count("sysmgr -b backups");
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    QString file;
    // Every box of this test is answered Yes, so each needs that button: button() returns null
    // when a box lacks it. The session is cut only in the question about stopping the backup.
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           if (box->text().startsWith("Do you really want to stop the backup?")) {
                               r.sim->killSessions();
                               QTRY_VERIFY_WITH_TIMEOUT(!r.w->longJob->isRunning(), patience);
                           }
                           box->button(QMessageBox::Yes)->click();
                       });
    r.w->btnBackup->click();
    QVERIFY(r.w->backupProgress);
    // Both are needed before the abort: the output line gives the file's name, and remoteGroup is
    // what the client stops by on a new session.
    QTRY_VERIFY_WITH_TIMEOUT(r.w->backupProgress->textEdit()->toPlainText().contains("Creating backup file")
                                 && r.w->longJob->task()->remoteGroup != 0,
                             patience);
    // Split at "/", a line such as "Creating backup file /data/backup/x.tbz" has the parts
    // "Creating backup file ", "data", "backup" and "x.tbz". Part 3 is the bare name, and
    // trimmed() drops blanks at its end.
    const QString line = r.w->backupProgress->textEdit()->toPlainText().split('\n').filter("Creating backup file").first();
    file = line.section('/', 3).trimmed();
    // Without this the later check that the file is gone would prove nothing.
    QVERIFY(QFile::exists(r.sim->hostPath("/data/backup/" + file)));
    r.w->backupProgress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b backup 1").isEmpty(), patience);
    QVERIFY(hasStop(r.sim->commandLog()));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(r.sim->hostPath("/data/backup/" + file)), patience);
    // Listed anew once the stop was seen: without the partial file.
    QTRY_VERIFY_WITH_TIMEOUT(r.sim->commandLog().count("sysmgr -b backups") > listings && r.w->refreshCount == 0,
                             patience);
    // Column 3 of the backup tree holds the file name. The tree and the list behind it are checked
    // apart, since the wizards are given the list.
    for (int i = 0; i < r.w->tvBackups->topLevelItemCount(); ++i)
        QVERIFY(r.w->tvBackups->topLevelItem(i)->text(3) != file);
    QVERIFY(!r.w->backupsList.contains(file));
    // The hold was in place up to here, so the backup cannot have ended by itself; its end above
    // came from the stop.
    QVERIFY(QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold")));
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
}

// The session goes while the resolution runs: the dialog says that it may still run, and
// its next Ok is refused while it does.
void TestLostSession::resolutionLostRunsNoSecondResolve()
{
    RealManager r;
    QVERIFY(r.start());
    // One conflict, with a file on the partition and the backup's file beside it, so that the
    // dialog has something to resolve. All three are written before the dialog is made, because
    // its constructor reads the list.
    r.sim->writeFile("/data/restore/resolve", "# Conflicts of the restore into partition /2\n+ f ./etc/rc.conf\n");
    r.sim->writeFile("/2/etc/rc.conf", "distribution\n");
    r.sim->writeFile("/data/restore/conflicts/etc/rc.conf", "backup\n");
    r.sim->holdAnswer("sysmgr -b resolve", true);
    QVERIFY(r.open(SystemManager::Systems));
    ScriptedAnswers answers;
    SystemResolveConflicts dialog(r.w->connection, r.w.get());
    QVERIFY(!dialog.noConflicts);
    dialog.show();
    // resolveCommand exists only once Ok has started the resolution, so each pointer is tested
    // before it is used.
    WhenReady cut([&] { return dialog.resolveCommand && dialog.resolveCommand->task() && dialog.resolveCommand->task()->remoteGroup != 0
                               && !r.running("sysmgr -b resolve").isEmpty(); },
                  [&] { r.sim->killSessions(); });
    answers.answers = QStringList{"Yes"};
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.progress && dialog.progress->pbOk->text() == "Ok", patience);
    const QString text = dialog.progress->textEdit()->toPlainText();
    QVERIFY2(text.contains("The connection to Velkor was lost while it ran \"sysmgr -b resolve\""), qPrintable(text));
    QVERIFY(!text.contains("Error occured") && !text.contains("successfully"));
    // Closes the progress window. The dialog can take a second Ok only after progress is null
    // again, hence the wait.
    dialog.progress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.progress, patience);

    // New answers and an empty list of texts, so that the count of 2 covers the second attempt
    // alone: the question and the refusal.
    answers.answers = QStringList{"Yes", "OK"};
    answers.texts.clear();
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, patience);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"") && answers.texts.at(1).contains("sysmgr -b resolve"),
             qPrintable(answers.texts.at(1)));
    QVERIFY(!dialog.progress);
    QCOMPARE(r.sim->commandLog().count("sysmgr -b resolve"), 1);
    r.sim->holdAnswer("sysmgr -b resolve", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b resolve").isEmpty(), patience);
    QCOMPARE(r.starts("sysmgr -b resolve"), 1);
}

void TestLostSession::theConflictListIsReadBounded_data()
{
    // Both files have no end for a plain read: the device goes on giving bytes, and opening a FIFO
    // that nobody writes to blocks.
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a link to a device") << false;
    QTest::newRow("a FIFO") << true;
}

// The conflict list as a link to an endless device or a FIFO nobody writes: the dialog's read
// is refused at once, nothing of it runs on, and once the list is mended it is read.
void TestLostSession::theConflictListIsReadBounded()
{
    QFETCH(bool, fifo);
    RealManager r;
    QVERIFY(r.start());
    const QString resolve = "/data/restore/resolve";
    const QString host = r.sim->hostPath(resolve);
    // Nothing has created the directory on this fresh appliance yet, and both mkfifo and the link
    // need it. The special file has to exist before the dialog, which reads the list while it is
    // constructed.
    QVERIFY(QDir().mkpath(QFileInfo(host).path()));
    if (fifo)
        QCOMPARE(QProcess::execute("mkfifo", {host}), 0);
    else
        QVERIFY(QFile::link("/dev/zero", host));
    QVERIFY(r.open(SystemManager::Systems));
    {
        // A scope of its own, so that the first dialog and its answerer are gone before the list
        // is mended and read by another. "Cancel" answers the one box that tells of the failed
        // read.
        ScriptedAnswers answers({"Cancel"});
        SystemResolveConflicts dialog(r.w->connection, r.w.get());
        // Refused, with the word: a list not read, never an empty one.
        QCOMPARE(dialog.tvConflicts->topLevelItemCount(), 1);
        const QString line = dialog.tvConflicts->topLevelItem(0)->text(0);
        QVERIFY2(line.startsWith("Not read: The list of file conflicts (/data/restore/resolve) could not be read: ")
                     && line.contains("no regular file"),
                 qPrintable(line));
        QCOMPARE(answers.texts.size(), 1);
        // A reader still waiting on the FIFO or still copying the device would show here, found by
        // the path in its command.
        QVERIFY2(r.running(resolve).isEmpty(), qPrintable(r.running(resolve).join('\n')));
    }
    // Removes the link or the FIFO itself. Written without this, the new list would go through the
    // link into the device, or block on the FIFO.
    QFile::remove(host);
    r.sim->writeFile(resolve, "# Conflicts of the restore into partition /2\n+ f ./etc/rc.conf\n");
    ScriptedAnswers answers;
    SystemResolveConflicts dialog(r.w->connection, r.w.get());
    QCOMPARE(dialog.tvConflicts->topLevelItemCount(), 1);
}

// What the restore wizards pick on their way to the last page when the test wants a plain restore
// and not the newer system in image.
const QString restoreImage = QStringLiteral("040201h00.202612101200.amd64");

// A step of the restore (its configuration's generation) or of an installation, its session
// lost at each moment: the window says what the door found, offers no second run beside one
// that may run, and Finish is refused on that partition only.
void TestLostSession::lostStepSaysWhatTheDoorFound_data()
{
    // held is the start of the command that is kept waiting. moment chooses the way of the loss:
    // "runs" kills the session at work, "Yes" and "No" are also the buttons of the abort question,
    // "hung" freezes the session, and "unread" lets the command end while its session is frozen.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("moment");
    QTest::newRow("generation, killed while it runs") << "sysmgr -b applycfg 1" << "runs";
    QTest::newRow("generation, killed at the abort question, Yes") << "sysmgr -b applycfg 1" << "Yes";
    QTest::newRow("generation, killed at the abort question, No") << "sysmgr -b applycfg 1" << "No";
    QTest::newRow("generation, link hung past the bound") << "sysmgr -b applycfg 1" << "hung";
    QTest::newRow("generation, ended before its end was read") << "sysmgr -b applycfg 1" << "unread";
    QTest::newRow("installation, ended before its end was read") << "sysmgr -b install" << "unread";
}

void TestLostSession::lostStepSaysWhatTheDoorFound()
{
    QFETCH(QString, held);
    QFETCH(QString, moment);
    // A command that an earlier row left in the client's memory could otherwise have this row's
    // Finish refused.
    ChangingCommand::forgetAll();
    // The limit is static and outlives this row, so it is kept here and put back after the run.
    // Only "hung" wants the give-up question soon, after 3 seconds; the other rows must reach
    // their end without it.
    const int bound = LostCommand::answerBoundMsecs;
    LostCommand::answerBoundMsecs = moment == "hung" ? 3000 : patience;
    // Two forms of the same step: held is the prefix the simulator matches, sent is the whole
    // command as the client words it, with the image name quoted in the case of the installation.
    const bool install = held == "sysmgr -b install";
    const QString sent = install ? sentInstall : held;
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    r.sim->holdAnswer(held, true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           install ? int(SystemUpgradeWizard::Install) : 1, install ? 0 : 1, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, install ? image : restoreImage));
    // A restore runs several steps, the installation before the configuration's generation.
    // Comparing words() makes the cut wait for the wanted step and not strike the first one.
    auto runs = [&] { return wz.step && wz.step->words() == sent && wz.step->task() && wz.step->task()->remoteGroup != 0
                             && !r.running(held).isEmpty(); };
    // value(0) gives an empty entry while the command has not started, so this is just false until
    // then. "0" is the status it ended with.
    auto heldEnded = [&] {
        return r.sim->steps(QRegularExpression("^" + QRegularExpression::escape(held))).value(0).end == "0";
    };
    bool hung = false;
    RunAnswers answers;
    answers.on("Do you really want to perform", "Yes");
    answers.on("Please, read the Velkor Release Notes.", "No, thanks");
    answers.on("Do you want to review", "No");
    answers.on("Do you really want to stop the current action?", [&](QWidget *w) {
        r.sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(!wz.step->isRunning(), patience);
        press(static_cast<QMessageBox *>(w), moment);
    });
    // Yes gives up waiting, No waits on. Giving up is allowed only after the test froze the
    // session itself, and only when the box names the held command; it is looked for in escaped
    // form because the box shows rich text.
    answers.on("Velkor does not answer while it runs", [&](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        press(box, hung && box->text().contains(richEscaped(sent)) ? "Yes" : "No");
    });
    // One start for two boxes: "The action was aborted." after a stop, and "The action stopped
    // after the connection" when the command had ended. No declines the way back, so the wizard
    // closes.
    answers.on("The action", "No");
    std::unique_ptr<WhenReady> cut;
    // Just one of these is set up per row, all from the same condition, so every kind of loss
    // strikes at the same point of the step.
    if (moment == "runs")
        cut = std::make_unique<WhenReady>(runs, [&] { r.sim->killSessions(); });
    else if (moment == "Yes" || moment == "No")
        cut = std::make_unique<WhenReady>(runs, [&] { wz.progress->pbOk->click(); });
    else if (moment == "hung")
        cut = std::make_unique<WhenReady>(runs, [&] {
            // A stopped session keeps its connection open and stays silent, so the client sees no
            // loss and can only wait until its limit.
            r.sim->stopSessions(true);
            hung = true;
        });
    else
        cut = std::make_unique<WhenReady>(runs, [&] {
            // The session is frozen first and the hold taken off after it. In the other order the
            // command's end could still reach the client, and the outcome would be known.
            r.sim->stopSessions(true);
            r.sim->holdAnswer(held, false);
        });
    // The second half of "unread": once the step log shows the command's end, the frozen session
    // is killed, so the client learns of the loss but not of the result.
    std::unique_ptr<WhenReady> readLater;
    if (moment == "unread")
        readLater = std::make_unique<WhenReady>(
            heldEnded,
            [&] { r.sim->killSessions(); });
    QString shown;
    // True for a bar that stands at its end with its text shown, which would read as work
    // completed. Rows that lost a step must not show it.
    bool fullBar = false;
    // The button may say "Ok" or "Back" at the end of a run, depending on how it ended; either one
    // means that the text is final.
    WhenReady look([&] { return wz.progress && (wz.progress->pbOk->text() == "Ok" || wz.progress->pbOk->text() == "Back"); },
                   [&] {
                       shown = wz.progress->textEdit()->toPlainText();
                       fullBar = wz.progress->progressBar->value() == wz.progress->progressBar->maximum()
                                 && wz.progress->progressBar->isTextVisible();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    // Sessions frozen by "hung" go on from here. It is done before the checks, so that the further
    // wizards below do not meet a frozen server.
    r.sim->stopSessions(false);
    LostCommand::answerBoundMsecs = bound;

    // Boxes and progress text are searched together, as a false claim would be wrong in either
    // place.
    const QString all = answers.texts.join('\n') + '\n' + shown;
    for (const char *word : {"failed", "successfully", "Error occured"})
        QVERIFY2(!all.contains(QLatin1String(word)), qPrintable(all));
    QVERIFY2(!answers.saw("Generation and application"), qPrintable(all));
    if (moment == "Yes") {
        // Stopped through the door on a new session: only then is the way back offered.
        QVERIFY(hasStop(r.sim->commandLog()));
        QVERIFY(answers.saw("The action was aborted."));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(held).isEmpty(), patience);
    } else if (moment == "unread") {
        // The appliance's log holds status 0 for this command, yet the client may not call it a
        // success: it did not read that status and can say only that the command ended.
        QVERIFY2(shown.contains("The connection to Velkor was lost while it ran \"" + sent + "\"; the command has ended "
                                "since, with an outcome that is not known.")
                     && shown.contains("The list of partitions"),
                 qPrintable(shown));
        QVERIFY2(answers.saw("The action stopped after the connection to Velkor was lost"), qPrintable(all));
        QVERIFY(!all.contains("aborted"));
        QVERIFY(!fullBar);
    } else {
        // A hung link given up is the user's own end, not a lost connection.
        QVERIFY2(shown.contains((moment == "hung" ? QString("You gave up waiting for Velkor")
                                                  : QString("The connection to Velkor was lost"))
                                + " while it ran \"" + sent + "\"")
                     && shown.contains("partition 1"),
                 qPrintable(shown));
        QVERIFY(!all.contains("aborted"));
        QVERIFY(!hasStop(r.sim->commandLog()));
        // The command must still be at work here, or the refusal tested next would have no ground.
        QVERIFY(!r.running(held).isEmpty());
        QVERIFY(!fullBar);
        // Finish again into that partition: refused, naming it; nothing more is sent.
        SystemUpgradeWizard again(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList, 1, 1, QString());
        again.show();
        QVERIFY(toRecapitulation(again, restoreImage));
        ScriptedAnswers refused({"Yes", "OK"});
        again.button(QWizard::FinishButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(refused.texts.size(), 2, patience);
        QVERIFY2(refused.texts.at(1).startsWith("Velkor still runs \"" + sent + "\""), qPrintable(refused.texts.at(1)));
        QVERIFY(!again.progress);
        // The one installation is the first restore's own, done before its generation. A refused
        // Finish that had sent anything would have begun with another.
        QCOMPARE(r.starts("sysmgr -b install"), 1);
        // One row is enough for this: the refusal depends on what the lost command touches, here
        // partition 1.
        if (moment == "runs") {
            // Another partition is another thing: its installation is not refused.
            SystemUpgradeWizard other(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                                      SystemUpgradeWizard::Install, 0, QString());
            other.show();
            auto *page = other.findChild<PartitionWizardPage *>();
            // Chosen by the partition number stored with the entry, not by its place in the list.
            page->partitionCombo->setCurrentIndex(page->partitionCombo->findData(3));
            QVERIFY(toRecapitulation(other, image));
            ScriptedAnswers yes({"Yes", "No, thanks"});
            other.button(QWizard::FinishButton)->click();
            QTRY_VERIFY_WITH_TIMEOUT(other.progress && other.progress->pbOk->text() == "Ok", patience);
            QVERIFY2(other.progress->textEdit()->toPlainText().contains("All the actions were successfully performed"),
                     qPrintable(yes.texts.join('\n')));
            QCOMPARE(r.starts("sysmgr -b install -n 3"), 1);
        }
        r.sim->holdAnswer(held, false);
        QTRY_VERIFY_WITH_TIMEOUT(r.running(held).isEmpty(), patience);
    }
    // For the rows that did not release it above; releasing twice does no harm. The installation
    // into partition 3 does not disturb the count below, because the row that runs it holds
    // "sysmgr -b applycfg 1".
    r.sim->holdAnswer(held, false);
    QCOMPARE(r.starts(held), 1);
}

// A restore into a newer system, the conflict resolution's session killed while it runs:
// no later step starts before the resolution's end, and nothing says success.
void TestLostSession::upgradeWaitsForALostResolution_data()
{
    // The button pressed in the box that says the resolution still runs, and the branch of the
    // checks at the end.
    QTest::addColumn<QString>("choice");
    QTest::newRow("looked for again after its end") << "Look again";
    QTest::newRow("stopped there") << "Stop here";
}

void TestLostSession::upgradeWaitsForALostResolution()
{
    QFETCH(QString, choice);
    ChangingCommand::forgetAll();
    const QString resolve = QStringLiteral("sysmgr -b resolve");
    RealManager r;
    QVERIFY(r.start());
    // Placed in the simulator's own directory: loading the backup makes the conflict list from it,
    // so the conflict arises within the run as it would on an appliance.
    r.sim->writeFile("/.sim/restore.resolve", "# Conflicts of the restore into partition /1\n+ f ./etc/rc.conf\n");
    r.sim->writeFile("/data/restore/conflicts/etc/rc.conf", "backup\n");
    r.sim->holdAnswer(resolve, true);
    QVERIFY(r.open(SystemManager::Wizards));
    // Only the conflict data the load makes: none before it.
    QVERIFY(QDir(r.sim->hostPath("/data/restore")).removeRecursively());
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList, 1, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    // The dialog belongs to the run and may be deleted by it. The guarded pointer then becomes
    // null, which the conditions below test before using it.
    QPointer<SystemResolveConflicts> dialog;
    QString dialogText;
    // The marker shows whether the question came at all: an empty list later means that it came
    // and no further step had started by then.
    QStringList laterWhenAsked{"not asked"};
    // The steps that must wait for the resolution. "bootmgr -" needs an option after the name, so
    // a bare "bootmgr", which only reads, does not count.
    const QRegularExpression later("^start [0-9]+ (sysmgr -b (upgradecfg|applycfg)|bootmgr -)");
    RunAnswers answers;
    answers.on("Do you really want to perform", "Yes");
    answers.on("Please, read the Velkor Release Notes.", "No, thanks");
    answers.on("Do you want to review", "No");
    answers.on("You have chosen to resolve", "Yes");
    answers.on("SystemResolveConflicts", [&](QWidget *w) {
        dialog = static_cast<SystemResolveConflicts *>(w);
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    // Only the first asking is recorded. For "Look again" the command is let go and its end
    // awaited before the button is pressed, so the next look finds it ended; for "Stop here" it is
    // still held when the run gives up.
    answers.on("Velkor still runs \"" + resolve + "\"", [&](QWidget *w) {
        if (laterWhenAsked == QStringList{"not asked"})
            laterWhenAsked = r.sim->stepLog().filter(later);
        if (choice == "Look again") {
            r.sim->holdAnswer(resolve, false);
            QTRY_VERIFY_WITH_TIMEOUT(r.running(resolve).isEmpty(), patience);
        }
        press(static_cast<QMessageBox *>(w), choice);
    });
    WhenReady cut([&] { return dialog && dialog->resolveCommand && dialog->resolveCommand->task()
                               && dialog->resolveCommand->task()->remoteGroup != 0 && !r.running(resolve).isEmpty(); },
                  [&] { r.sim->killSessions(); });
    // Ok as the lost text says, then Cancel.
    WhenReady cancel([&] { return dialog && dialog->progress && dialog->progress->pbOk->text() == "Ok"; },
                     [&] {
                         dialogText = dialog->progress->textEdit()->toPlainText();
                         dialog->progress->pbOk->click();
                         // The dialog can be left only when its progress window is gone. reject()
                         // then hands control back to the wizard with the resolution still
                         // running, which is the case to be tested.
                         QTRY_VERIFY_WITH_TIMEOUT(!dialog->progress, patience);
                         dialog->reject();
                     });
    QString shown;
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       shown = wz.progress->textEdit()->toPlainText();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    // "Stop here" left the resolution held. Let go here, it can end before the appliance is taken
    // down.
    r.sim->holdAnswer(resolve, false);

    QVERIFY2(dialogText.contains("The connection to Velkor was lost while it ran \"sysmgr -b resolve\""),
             qPrintable(dialogText));
    QCOMPARE(laterWhenAsked, QStringList());
    const QString all = answers.texts.join('\n') + '\n' + dialogText + '\n' + shown;
    QVERIFY2(!all.contains("successfully"), qPrintable(all));
    QCOMPARE(r.starts(resolve), 1);
    if (choice == "Look again") {
        // The order in the appliance's own log decides, not the client's messages: the upgrade of
        // the configuration may start only after the resolution's end.
        QVERIFY(endedBefore(r.sim->stepLog(), resolve, "sysmgr -b upgradecfg"));
        QVERIFY2(shown.contains("the outcome of \"sysmgr -b resolve\" is not known"), qPrintable(shown));
        QCOMPARE(r.starts("sysmgr -b applycfg 1"), 1);
        QCOMPARE(wz.result(), int(QDialog::Accepted));
    } else {
        // Stopped by the user's choice: no later step in the whole log, and the wizard's result is
        // Rejected, while the run that looked again goes on to its end and is Accepted.
        QVERIFY2(shown.contains("stopped before its remaining steps"), qPrintable(shown));
        QCOMPARE(r.sim->stepLog().filter(later), QStringList());
        QCOMPARE(wz.result(), int(QDialog::Rejected));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(resolve).isEmpty(), patience);
    }
}

// A client that died during a backup left it running: a new client's Upgrade system is
// refused, naming it, and no second backup writes its file.
void TestLostSession::newClientRefusesAnUpgradeWhileABackupRuns()
{
    ChangingCommand::forgetAll();
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile("/.sim/sysmgr.hold", "");
    {
        ModalAnswerer trust(QMessageBox::Yes);
        SSHConnection first(nullptr, 11);
        first.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(r.sim->port()),
                                                    QString(), true));
        QTRY_VERIFY_WITH_TIMEOUT(first.state == SSHConnection::Connected, patience);
        // Partition 2 because that is the one the wizard's upgrade backs up first, so its own
        // first step would be this very command.
        ChangingCommand backup(&first, QString(), "sysmgr -b backup 2", "sysmgr -b backup 2", {Touched::partition(2)},
                               nullptr);
        backup.start();
        // The backup must be at work before its client is killed, otherwise nothing would be left
        // for the new client to find.
        QTRY_VERIFY_WITH_TIMEOUT(!r.running("sysmgr -b backup 2").isEmpty(), patience);
        first.kill();
        first.waitForFinished();
        ChangingCommand::forgetAll();
    }
    QVERIFY(r.open(SystemManager::Wizards));
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Upgrade, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    ScriptedAnswers answers({"Yes", "OK"});
    wz.button(QWizard::FinishButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, patience);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"") && answers.texts.at(1).contains("sysmgr -b backup 2"),
             qPrintable(answers.texts.at(1)));
    QVERIFY(!wz.progress);
    QVERIFY(QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold")));
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b backup 2").isEmpty(), patience);
    QCOMPARE(r.starts("sysmgr -b backup 2"), 1);
    // A refused upgrade must not tidy up either: the file belongs to the backup that was still
    // running, and removing it would spoil that backup.
    QCOMPARE(r.sim->commandLog().filter(QRegularExpression("^rm ")), QStringList());
}

// The upgrade's own backup step. Lost: its partial file is offered by no restore wizard
// while it may run, and Upgrade system is refused. Aborted: it is stopped and only its own
// file removed; its question does not speak of the target partition's state.
void TestLostSession::wizardBackupLostOrStopped_data()
{
    QTest::addColumn<bool>("abort");
    QTest::newRow("killed while it runs") << false;
    QTest::newRow("aborted, Yes") << true;
}

void TestLostSession::wizardBackupLostOrStopped()
{
    QFETCH(bool, abort);
    ChangingCommand::forgetAll();
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    // Taken before the run: the partial file is found as the name that was not there, and after an
    // abort the directory must be exactly as before.
    const QStringList before = QDir(r.sim->hostPath("/data/backup")).entryList(QDir::Files);
    r.sim->writeFile("/.sim/sysmgr.hold", "");
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Upgrade, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz, image));
    RunAnswers answers;
    answers.on("Do you really want to perform", "Yes");
    answers.on("Do you really want to stop the current action?", "Yes");
    answers.on("The action was aborted.", "No");
    // ownBackupFile is set once the wizard knows the name of the file being written. A cut before
    // that would leave it without a file to remove or to keep out of the list.
    WhenReady cut([&] { return wz.step && !wz.ownBackupFile.isEmpty() && wz.step->task()
                               && wz.step->task()->remoteGroup != 0; },
                  [&] { abort ? wz.progress->pbOk->click() : r.sim->killSessions(); });
    QString shown;
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       shown = wz.progress->textEdit()->toPlainText();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    const QStringList removals = r.sim->commandLog().filter(QRegularExpression("^rm "));
    if (abort) {
        // value(0) is an empty string when the question did not come; the test for "not been
        // changed" then fails instead of reading past the end.
        const QString question = answers.texts.filter("Do you really want to stop the current action?").value(0);
        QVERIFY2(!question.contains("inconsistent") && question.contains("not been changed"), qPrintable(question));
        QVERIFY(hasStop(r.sim->commandLog()));
        QCOMPARE(removals.size(), 1);
        QVERIFY(removals.first().startsWith("rm /data/backup/velkor-"));
        // The names come sorted, so equal lists mean that the partial file is gone and every older
        // backup is still there.
        QCOMPARE(QDir(r.sim->hostPath("/data/backup")).entryList(QDir::Files), before);
    } else {
        QVERIFY2(shown.contains("The connection to Velkor was lost while it ran \"sysmgr -b backup 2\""), qPrintable(shown));
        QCOMPARE(removals, QStringList());
        QString partial;
        // The file on the disk that was not there before the run is the one the lost backup is
        // writing.
        for (const QString &name : QDir(r.sim->hostPath("/data/backup")).entryList(QDir::Files))
            if (!before.contains(name))
                partial = name;
        QVERIFY(!partial.isEmpty());
        // The restore wizard does not offer it while it may be written.
        QStringList listed = r.w->backupsList;
        // The window may not have listed the file yet. It is put in by hand, so that its absence
        // from the wizard's page is the wizard's own choice and not a gap in what it was given.
        if (!listed.contains(partial))
            listed << partial;
        SystemUpgradeWizard restore(r.w.get(), r.w->connection, r.w->partitionsList, listed,
                                    SystemUpgradeWizard::RestoreToNew, 0, QString());
        auto *page = restore.findChild<BackupWizardPage *>();
        QVERIFY(page->backupsWidget->findItems(partial, Qt::MatchExactly).isEmpty());
        // The counter-check: a finished backup is still offered, so the page is not simply empty.
        QVERIFY(!page->backupsWidget->findItems(before.filter(".tbz").value(0), Qt::MatchExactly).isEmpty());
        // Upgrade system again: refused while it runs.
        SystemUpgradeWizard again(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                                  SystemUpgradeWizard::Upgrade, 0, QString());
        again.show();
        QVERIFY(toRecapitulation(again, image));
        ScriptedAnswers refused({"Yes", "OK"});
        again.button(QWizard::FinishButton)->click();
        QTRY_COMPARE_WITH_TIMEOUT(refused.texts.size(), 2, patience);
        QVERIFY2(refused.texts.at(1).contains("sysmgr -b backup 2"), qPrintable(refused.texts.at(1)));
        QVERIFY(!again.progress);
        // Its end: it is offered again, whole.
        QVERIFY(QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold")));
        QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b backup 2").isEmpty(), patience);
        // The file's last line is there only when the backup ran to its end after the hold was
        // taken off, so the lost session did not cut it short.
        QVERIFY(r.sim->readFile("/data/backup/" + partial).endsWith("rest of the backup\n"));
        // An empty refusal means that no command is held to be writing this file any longer. The
        // next wizard gets the same list as the one that left the file out, so only the backup's
        // end can make the difference.
        QVERIFY(ChangingCommand::refusal(r.w->connection->parameters, {Touched::backupFile("/data/backup/" + partial)},
                                         nullptr).isEmpty());
        SystemUpgradeWizard later(r.w.get(), r.w->connection, r.w->partitionsList, listed,
                                  SystemUpgradeWizard::RestoreToNew, 0, QString());
        QVERIFY(!later.findChild<BackupWizardPage *>()->backupsWidget->findItems(partial, Qt::MatchExactly).isEmpty());
    }
    // After an abort the hold is still there; in the other row it is already gone and the failed
    // removal means nothing.
    QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold"));
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b backup 2").isEmpty(), patience);
    QCOMPARE(r.starts("sysmgr -b backup 2"), 1);
}

// A read of the post-installation (the partition's title, sysmgr's usage that tells whether
// it generates a configuration) held and its session killed: the run stops there, saying the
// answer did not come; nothing after it runs and nothing is said to have succeeded.
void TestLostSession::postInstallationReadLost_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("what");
    // The read's sessions cut, one after the other.
    QTest::addColumn<int>("cuts");
    // Three rows for each of the two modes: a lost usage read, a title lost once, and a title lost
    // twice. The mode decides between the words "restore" and "upgrade" in the messages.
    for (const int mode : {1, int(SystemUpgradeWizard::Upgrade)}) {
        const QByteArray name = mode == 1 ? "restore, " : "upgrade, ";
        QTest::newRow(name + "usage") << mode << "sysmgr" << "sysmgr's list of sub-commands" << 1;
        QTest::newRow(name + "title, read again") << mode << "bootmgr" << "the title of partition 1" << 1;
        QTest::newRow(name + "title, lost twice") << mode << "bootmgr" << "the title of partition 1" << 2;
    }
}

// A lost usage read ends the run, a title lost twice too; the words say that the partition
// holds the loaded system and what was not done. A title lost once is read again on a new
// session, and the run goes on.
void TestLostSession::postInstallationReadLost()
{
    QFETCH(int, mode);
    QFETCH(QString, held);
    QFETCH(QString, what);
    QFETCH(int, cuts);
    ChangingCommand::forgetAll();
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    const bool restore = mode == 1;
    const QString word = restore ? "restore" : "upgrade";
    // The one case that recovers: a title is read a second time after a first loss. A usage read
    // ends the run on its first loss.
    const bool goesOn = held == "bootmgr" && cuts == 1;
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList, mode, restore ? 1 : 0,
                           QString());
    wz.show();
    QVERIFY(restore ? toRecapitulation(wz, restoreImage) : toRecapitulation(wz, image));
    RunAnswers answers;
    answers.on("Do you really want to perform", "Yes");
    // The read is held from the moment before it, once nothing else of its program runs.
    // Its program alone ran before (the upgrade's own look at sysmgr's usage, the partition
    // listing): only a start after the hold is the read.
    const QRegularExpression read(held == "sysmgr" ? "^start [0-9]+ sysmgr$" : "^start [0-9]+ bootmgr$");
    // -1 means that the hold is not set yet; readRuns() stays false until then, so earlier starts
    // of the same program trigger no cut.
    qsizetype before = -1;
    // The starts are counted before the hold is set, so any start above that number came after it
    // and is the read that waits.
    auto hold = [&] {
        before = r.sim->stepLog().filter(read).size();
        r.sim->holdAnswer(held, true);
    };
    // The title is read after this box, so for "bootmgr" the hold is set here, at the last moment
    // before the read. For "sysmgr" it would be too early: the usage is read after the
    // post-installation window.
    answers.on("Please, read the Velkor Release Notes.", [&](QWidget *w) {
        if (held == "bootmgr")
            hold();
        press(static_cast<QMessageBox *>(w), "No, thanks");
    });
    // Leaves the configuration's upgrade out and keeps the default choice, so a run that goes on
    // has just "sysmgr -b applycfg 1" and "bootmgr -d 1" to do. These are also the steps the stop
    // message lists as not done.
    answers.on("postInstallation", [&](QWidget *w) {
        w->findChild<QCheckBox *>("upgradeConfiguration")->setChecked(false);
        QVERIFY(w->findChild<QCheckBox *>("makeDefault")->isChecked());
        if (held == "sysmgr")
            hold();
        static_cast<QDialog *>(w)->accept();
    });
    answers.on("Do you want to review", "No");
    answers.on("The " + word + " stopped", "No");
    // Each cut once the next read runs; the last one lets the reads answer again.
    int cut = 0;
    // The n-th cut needs the n-1 before it done and n starts since the hold. With before at 2, the
    // second cut waits for cut to be 1 and for 4 starts in all. The title read must also have its
    // "s/^F" part running.
    auto readRuns = [&](int n) {
        return before >= 0 && cut == n - 1 && r.sim->stepLog().filter(read).size() >= before + n
               && (held == "sysmgr" || !r.running("s/^F").isEmpty());
    };
    // The hold is taken off with the last planned cut, so a read repeated after it gets its
    // answer. Between two cuts it stays on, and the second read waits to be cut as well.
    auto kill = [&] {
        r.sim->killSessions();
        if (++cut == cuts)
            r.sim->holdAnswer(held, false);
    };
    // Both use the same action; the second condition stays false when a single cut is planned.
    WhenReady first([&] { return readRuns(1); }, kill);
    WhenReady second([&] { return cuts == 2 && readRuns(2); }, kill);
    QString shown;
    bool fullBar = false;
    WhenReady look([&] { return wz.progress && (wz.progress->pbOk->text() == "Ok" || wz.progress->pbOk->text() == "Back"); },
                   [&] {
                       shown = wz.progress->textEdit()->toPlainText();
                       fullBar = wz.progress->progressBar->value() == wz.progress->progressBar->maximum();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    r.sim->holdAnswer(held, false);

    // If a planned cut did not happen, the texts below would say nothing about a lost read.
    QCOMPARE(cut, cuts);
    const QString all = answers.texts.join('\n') + '\n' + shown;
    const QString lost = "The connection to Velkor was lost before the answer to \"" + what + "\" came.";
    QVERIFY2(shown.contains(lost), qPrintable(all));
    // A title is repeated once and no more: a second loss ends the run without a further promise,
    // so the count is 1 for one cut and for two.
    QCOMPARE(shown.count("It is read again on a new session."), held == "bootmgr" ? 1 : 0);
    QVERIFY2(!all.contains("aborted"), qPrintable(all));
    const QStringList steps = r.sim->stepLog();
    QCOMPARE(r.starts("sysmgr -b install"), 1);
    // After the one recovered loss the run must do all that was asked, each step once, and may say
    // that it succeeded.
    if (goesOn) {
        QCOMPARE(wz.result(), int(QDialog::Accepted));
        QVERIFY(answers.saw("postInstallation"));
        QVERIFY2(shown.contains("The whole system " + word + " finished successfully."), qPrintable(all));
        QCOMPARE(r.starts("sysmgr -b applycfg 1"), 1);
        QCOMPARE(r.starts("bootmgr -d 1"), 1);
        return;
    }
    QVERIFY2(!all.contains("successfully") && !all.contains("The whole system"), qPrintable(all));
    QVERIFY(!fullBar);
    // The window comes after the title's read and before the usage's: a lost title ends the run
    // without it, a lost usage read after it.
    QCOMPARE(answers.saw("postInstallation"), held == "sysmgr");
    // Nothing that changes the appliance may follow a lost read: no generation, no change in the
    // boot manager, no reboot.
    QCOMPARE(steps.filter(QRegularExpression("^start [0-9]+ (bootmgr -|sysmgr -b applycfg|reboot)")), QStringList());
    // What ended, what the partition holds, and what was not done.
    const QString said = "The " + word + " stopped after the connection to Velkor was lost. Partition 1 holds the "
                         "system loaded from the backup " + wz.backupName() + ". Not done: generating and applying "
                         "its configuration, setting partition 1 the default choice in the boot manager. Its "
                         "configuration is generated and applied only by the " + word + " run again or by \"sysmgr "
                         "-b applycfg 1\" on Velkor.\n\nDo you want to return back to the wizard";
    const QStringList asked = answers.texts.filter(QRegularExpression("^The " + word + " stopped"));
    QCOMPARE(asked.size(), 1);
    // The box's text is rich text; turned into plain text, it can be compared without its markup.
    // Only the start is compared, as the question goes on after it.
    QVERIFY2(QTextDocumentFragment::fromHtml(asked.first()).toPlainText().startsWith(said), qPrintable(asked.first()));
}

QTEST_MAIN(TestLostSession)
#include "test_lost_session.moc"
