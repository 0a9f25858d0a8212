// The door for commands that change the appliance, through the real plink and sshd to the
// simulated appliance: its ends, its refusal per thing, its abort, its give-up question, a
// cluster member's command through the relay, and the transport's refusal of a change sent
// past it.
#include "gui/kit/inputdialogs.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/forged_host_keys.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/question_at_end.h"
#include "tests/kit/shown_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
const int patience = 120000;

int runs(const ApplianceSimulator &sim, const QString &words)
{
    return int(sim.stepLog()
                   .filter(QRegularExpression(QStringLiteral("^start [0-9]+ ") + QRegularExpression::escape(words) +
                                              QStringLiteral("$")))
                   .size());
}

// How the first run of WORDS ended; null while it runs.
QString firstEnd(const ApplianceSimulator &sim, const QString &words)
{
    return sim.steps(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(words) + QStringLiteral("$")))
        .value(0)
        .end;
}
}  // namespace

class TestChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exitsWithItsCodeAndOutput();
    void lostWhileItRunsIsLookedForAndRefusesTheSameThing();
    void aChangeQueuedBehindALostOneIsNotSent();
    void abortStopsItsGroup_data();
    void abortStopsItsGroup();
    void aSilentChangeIsGivenUpAndLookedFor();
    void aCancelledStepSaysSo_data();
    void aCancelledStepSaysSo();
    void theGiveUpQuestionWaitsForTheBoxBeingAnswered_data();
    void theGiveUpQuestionWaitsForTheBoxBeingAnswered();
    void heldEndWaitsForTheWindowsQuestion();
    void theGiveUpQuestionGoesWithItsCommand_data();
    void theGiveUpQuestionGoesWithItsCommand();
    void oneThatNeverReportedItsGroupIsLookedForByItsWords();
    void aMembersCommandIsLookedForAndStoppedThroughTheRelay();
    void everyPolicyEndsTheSentHead();
    void aChangePastTheDoorIsNotSent();
    void aLookIsAReadOnTheOpenSession();
    void aLookWhoseSessionGoesRefuses_data();
    void aLookWhoseSessionGoesRefuses();
    void aLookOnAHungSessionRefusesAtItsBound();
    void aLookOfItsOwnMeetingAChangedHostKeyRefuses();
    void twoClientsWithinOneHeldLook_data();
    void twoClientsWithinOneHeldLook();
    void aLockWhoseHolderDiedBlocksNoStart();
    void aRunThroughALinkMeetsOneOnItsFolder();

private:
    std::unique_ptr<ApplianceSimulator> sim;
};

void TestChanges::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    LostCommand::stopBoundMsecs = patience;
}

void TestChanges::init()
{
    ChangingCommand::forgetAll();
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QString why;
    QVERIFY2(sim->startServer(&why), qPrintable(why));
}

void TestChanges::cleanup()
{
    sim->holdAnswer(QStringLiteral("sysmgr"), false);
    sim->holdAnswer(QStringLiteral("uvo"), false);
    sim->stopSessions(false);
    sim.reset();
}

void TestChanges::exitsWithItsCodeAndOutput()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    ChangingCommand fails(connection.get(), QString(), QStringLiteral("sysmgr -b delimg 9"), "sysmgr -b delimg 9",
                          {Touched::images()}, &window);
    const CommandEnd end = fails.exec();
    QCOMPARE(end.kind(), CommandEnd::Exited);
    QVERIFY(end.exitCode() != -1);
    QCOMPARE(end.text(), QString());
    ChangingCommand works(connection.get(), QString(), QStringLiteral("uvo restart ftp"), "uvo restart ftp",
                          {Touched::component(QString(), "ftp")}, &window);
    const CommandEnd done = works.exec();
    QVERIFY(done.succeeded());
    QCOMPARE(runs(*sim, "uvo restart ftp"), 1);
}

// The session killed while the command runs: looked for on a new session, it still runs; a
// second command on the same thing is refused naming the first, another thing is not; once it
// has ended the same thing may run again.
void TestChanges::lostWhileItRunsIsLookedForAndRefusesTheSameThing()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("sysmgr -b backup"), true);
    ChangingCommand backup(connection.get(), QString(), QStringLiteral("sysmgr -b backup 2"), "sysmgr -b backup 2",
                           {Touched::partition(2), Touched::backups(2)}, &window);
    QSignalSpy ended(&backup, &ChangingCommand::ended);
    backup.start();
    QTRY_VERIFY_WITH_TIMEOUT(backup.task() && backup.task()->remoteGroup != 0, patience);
    sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QCOMPARE(backup.end().kind(), CommandEnd::StillRunning);
    QVERIFY2(backup.end().text().contains("still runs") && backup.end().text().contains("partition 2"),
             qPrintable(backup.end().text()));
    QCOMPARE(backup.end().exitCode(), -1);

    auto again = connectTrusting(*sim, patience);
    QVERIFY(again);
    ChangingCommand second(again.get(), QString(), QStringLiteral("sysmgr -b backup 2"), "sysmgr -b backup 2",
                           {Touched::partition(2), Touched::backups(2)}, &window);
    const CommandEnd refused = second.exec();
    QCOMPARE(refused.kind(), CommandEnd::Refused);
    QVERIFY2(refused.text().contains("\"sysmgr -b backup 2\""), qPrintable(refused.text()));
    ChangingCommand other(again.get(), QString(), QStringLiteral("bootmgr -3 +"), "bootmgr -3 +",
                          {Touched::bootManager()}, &window);
    QVERIFY(other.exec().succeeded());
    QCOMPARE(runs(*sim, "sysmgr -b backup 2"), 1);

    sim->holdAnswer(QStringLiteral("sysmgr -b backup"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!firstEnd(*sim, "sysmgr -b backup 2").isEmpty(), patience);
    ChangingCommand third(again.get(), QString(), QStringLiteral("sysmgr -b backup 2"), "sysmgr -b backup 2",
                          {Touched::partition(2), Touched::backups(2)}, &window);
    QVERIFY(third.exec().succeeded());
    QCOMPARE(runs(*sim, "sysmgr -b backup 2"), 2);
}

// A change waiting behind the lost one is told at the death that it was not sent, and does
// not go out with the next unrelated task.
void TestChanges::aChangeQueuedBehindALostOneIsNotSent()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    connection->setFailurePolicy(SSHConnection::KeepQueue | (SSHConnection::ReconnectOnDemand << 2));
    QWidget window;
    sim->holdAnswer(QStringLiteral("uvo restart"), true);
    ChangingCommand first(connection.get(), QString(), QStringLiteral("uvo restart ftp"), "uvo restart ftp",
                          {Touched::component(QString(), "ftp")}, &window);
    ChangingCommand behind(connection.get(), QString(), QStringLiteral("uvo stop smtp"), "uvo stop smtp",
                           {Touched::component(QString(), "smtp")}, &window);
    QSignalSpy behindEnded(&behind, &ChangingCommand::ended);
    first.start();
    behind.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.task() && first.task()->remoteGroup != 0, patience);
    sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(behindEnded.size(), 1, patience);
    QCOMPARE(behind.end().kind(), CommandEnd::NotSent);
    QVERIFY(behind.end().mayRunAgain());
    QVERIFY(behind.end().text().contains("nothing was run"));
    sim->holdAnswer(QStringLiteral("uvo restart"), false);
    SSHTaskEnBlock listing(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
    listing.exec(connection.get());
    QCOMPARE(listing.runEnd(), SSHTaskCommand::RunExited);
    QCOMPARE(runs(*sim, "uvo stop smtp"), 0);
}

void TestChanges::abortStopsItsGroup_data()
{
    QTest::addColumn<bool>("lostFirst");
    QTest::newRow("while it runs") << false;
    QTest::newRow("after its session was lost") << true;
}

// Abort ends the command's group on the appliance (the step log shows the signal), whether its
// session still stands or went before.
void TestChanges::abortStopsItsGroup()
{
    QFETCH(bool, lostFirst);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    ChangingCommand install(connection.get(), QString(), QStringLiteral("sysmgr -b install -n 3 A"),
                            "sysmgr -b install -n 3 A", {Touched::partition(3)}, &window);
    QSignalSpy ended(&install, &ChangingCommand::ended);
    install.start();
    QTRY_VERIFY_WITH_TIMEOUT(install.task() && install.task()->remoteGroup != 0, patience);
    if (lostFirst) {
        sim->killSessions();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
        QCOMPARE(install.end().kind(), CommandEnd::StillRunning);
    }
    install.abort();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), lostFirst ? 2 : 1, patience);
    QCOMPARE(install.end().kind(), CommandEnd::Stopped);
    QVERIFY2(install.end().text().contains("was stopped"), qPrintable(install.end().text()));
    QCOMPARE(firstEnd(*sim, "sysmgr -b install -n 3 A"), QStringLiteral("signal TERM"));
    QVERIFY(!ChangingCommand::knownToMayRun(applianceParameters(*sim), {Touched::partition(3)}));
}

// A hung link: after the silence bound the user is asked; Yes gives it up, and what a new
// session finds is its end.
void TestChanges::aSilentChangeIsGivenUpAndLookedFor()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), true);
    ChangingCommand apply(connection.get(), QString(), QStringLiteral("sysmgr -b applycfg 1"), "sysmgr -b applycfg 1",
                          {Touched::partition(1)}, &window);
    apply.setSilenceBound(300);
    QSignalSpy ended(&apply, &ChangingCommand::ended);
    apply.start();
    QTRY_VERIFY_WITH_TIMEOUT(apply.task() && apply.task()->remoteGroup != 0, patience);
    sim->stopSessions(true);
    ModalAnswerer answerer(QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QVERIFY(answerer.texts.first().contains("Velkor does not answer while it runs"));
    QCOMPARE(apply.end().kind(), CommandEnd::StillRunning);
    // The user gave it up; the link was not said to be lost.
    QVERIFY2(apply.end().text().startsWith("You gave up waiting for Velkor while it ran \"sysmgr -b applycfg 1\". "
                                           "The command still runs on Velkor"),
             qPrintable(apply.end().text()));
    QCOMPARE(runs(*sim, "sysmgr -b applycfg 1"), 1);
}

// The user's Cancel of the action closes the step's session: its end says it was cancelled,
// not that the connection was lost; a session that went by itself still says that.
void TestChanges::aCancelledStepSaysSo_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("said");
    QTest::newRow("cancelled") << true << "\"uvo apply gw\" was cancelled while Velkor ran it. The command still runs";
    QTest::newRow("lost") << false << "The connection to Velkor was lost while it ran \"uvo apply gw\". The command "
                                      "still runs";
}

void TestChanges::aCancelledStepSaysSo()
{
    QFETCH(bool, cancelled);
    QFETCH(QString, said);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("uvo"), true);
    bool cancel = false;
    ChangingCommand apply(connection.get(), QString(), QStringLiteral("uvo apply gw"), "uvo apply gw",
                          {Touched::configuration()}, &window);
    apply.setCancelFlag(&cancel);
    QSignalSpy ended(&apply, &ChangingCommand::ended);
    apply.start();
    QTRY_VERIFY_WITH_TIMEOUT(apply.task() && apply.task()->remoteGroup != 0, patience);
    cancel = cancelled;
    connection->close(false, 10);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QCOMPARE(apply.end().kind(), CommandEnd::StillRunning);
    QVERIFY2(apply.end().text().startsWith(said), qPrintable(apply.end().text()));
}

// The give-up question does not open over a box the user is answering (a plain one, the
// client's own question box, its text input); it comes once that one is closed.
void TestChanges::theGiveUpQuestionWaitsForTheBoxBeingAnswered_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"message box", "the client's question box", "the client's text input"})
        QTest::newRow(kind) << QString(kind);
}

void TestChanges::theGiveUpQuestionWaitsForTheBoxBeingAnswered()
{
    QFETCH(QString, kind);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), true);
    ChangingCommand apply(connection.get(), QString(), QStringLiteral("sysmgr -b applycfg 2"), "sysmgr -b applycfg 2",
                          {Touched::partition(2)}, &window);
    apply.setSilenceBound(100);
    std::unique_ptr<QDialog> box;
    if (kind == "message box")
        box = std::make_unique<QMessageBox>(QMessageBox::Question, "Velkor GUI", "Another question",
                                            QMessageBox::Yes | QMessageBox::No);
    else if (kind == "the client's question box")
        box = std::make_unique<ZEVMessageBox>(nullptr, QMessageBox::Question, "Velkor GUI", "Another question",
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, 0);
    else
        box = std::make_unique<StringInputDialog>(nullptr, "Velkor GUI", "A text", QString(), 1, 0);
    QDialog &other = *box;
    other.setModal(true);
    other.show();
    QTRY_VERIFY(QApplication::activeModalWidget() == &other);
    apply.start();
    QTRY_VERIFY_WITH_TIMEOUT(apply.task() && apply.task()->remoteGroup != 0, patience);
    // Many bounds pass while the other box is open: no question over it.
    QTest::qWait(1000);
    QCOMPARE(QApplication::activeModalWidget(), &other);
    QSignalSpy ended(&apply, &ChangingCommand::ended);
    ModalAnswerer answerer(QMessageBox::No);
    other.close();
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts.isEmpty(), patience);
    QVERIFY(answerer.texts.first().contains("Velkor does not answer while it runs"));
    QCOMPARE(ended.size(), 0);
    sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), false);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QVERIFY(apply.end().succeeded());
}

// While the window asks its own question, the end of a lost command waits; the Yes given then
// still stops the command on a new session.
void TestChanges::heldEndWaitsForTheWindowsQuestion()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("uvo restart"), true);
    ChangingCommand restart(connection.get(), QString(), QStringLiteral("uvo restart"), "uvo restart",
                            {Touched::component(QString(), "*")}, &window);
    QSignalSpy ended(&restart, &ChangingCommand::ended);
    restart.start();
    QTRY_VERIFY_WITH_TIMEOUT(restart.task() && restart.task()->remoteGroup != 0, patience);
    restart.hold();
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!restart.isRunning(), patience);
    QCOMPARE(ended.size(), 0);
    restart.abort();
    QCOMPARE(ended.size(), 0);
    restart.release();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(restart.end().kind(), CommandEnd::Stopped);
    QCOMPARE(firstEnd(*sim, "uvo restart"), QStringLiteral("signal TERM"));
}

// The command ends while its give-up question is shown, and the window lets its door go at
// the end (as the windows do): the question goes with it, whatever button the user was about
// to press, and nothing of the door is touched after its end.
void TestChanges::theGiveUpQuestionGoesWithItsCommand_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("button");
    for (const char *how : {"exit", "session killed"})
        for (const char *button : {"Yes", "No", "Escape"})
            QTest::newRow(qPrintable(QString(how) + " / " + button)) << QString(how) << QString(button);
}

void TestChanges::theGiveUpQuestionGoesWithItsCommand()
{
    QFETCH(QString, how);
    QFETCH(QString, button);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    auto window = std::make_unique<QWidget>();
    window->show();
    sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), true);
    QPointer<ChangingCommand> door =
        new ChangingCommand(connection.get(), QString(), QStringLiteral("sysmgr -b applycfg 3"),
                            "sysmgr -b applycfg 3", {Touched::partition(3)}, window.get(), window.get());
    door->setSilenceBound(200);
    bool ended = false;
    CommandEnd end;
    connect(door, &ChangingCommand::ended, window.get(), [&](const CommandEnd &e) {
        ended = true;
        end = e;
        door->deleteLater();
    });
    QuestionAtEnd question("does not answer while it runs", button, [&] {
        if (how == "exit")
            sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), false);
        else
            sim->killSessions();
        // The end, and the door's deletion, come inside the question's own loop.
        QTRY_VERIFY_WITH_TIMEOUT(ended && !door, patience);
    });
    door->start();
    QTRY_VERIFY_WITH_TIMEOUT(question.answered, patience);
    QVERIFY(question.asked);
    QVERIFY2(!question.stayed, "the question stayed after its command had ended");
    QTRY_VERIFY(!QApplication::activeModalWidget());
    if (how == "exit") {
        QVERIFY(end.succeeded());
    } else {
        // A lost session is no end of the command: what still runs is said.
        QCOMPARE(end.kind(), CommandEnd::StillRunning);
        sim->holdAnswer(QStringLiteral("sysmgr -b applycfg"), false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!firstEnd(*sim, "sysmgr -b applycfg 3").isNull(), patience);
    QCOMPARE(runs(*sim, "sysmgr -b applycfg 3"), 1);
}

// The link hung before the command reached the appliance: given up, its group never came; it
// is remembered by its words, and the process list on a new session lets it go. (A member's
// command: its look goes on a session of its own, which the hang does not touch, while a look
// on the hung session itself would refuse.)
void TestChanges::oneThatNeverReportedItsGroupIsLookedForByItsWords()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->stopSessions(true);
    ChangingCommand title(connection.get(), QStringLiteral("fw2"), QStringLiteral("bootmgr -3 'spare'"),
                          "bootmgr -3 'spare'", {Touched::bootManager()}, &window);
    title.setSilenceBound(300);
    QSignalSpy ended(&title, &ChangingCommand::ended);
    ModalAnswerer answerer(QMessageBox::Yes);
    title.start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QCOMPARE(title.end().kind(), CommandEnd::Unknown);
    QVERIFY(ChangingCommand::knownToMayRun(applianceParameters(*sim), {Touched::bootManager()}));
    sim->stopSessions(false);
    auto again = connectTrusting(*sim, patience);
    QVERIFY(again);
    ChangingCommand retry(again.get(), QStringLiteral("fw2"), QStringLiteral("bootmgr -3 'spare'"),
                          "bootmgr -3 'spare'", {Touched::bootManager()}, &window);
    QVERIFY(retry.exec().succeeded());
    QCOMPARE(runs(*sim, "bootmgr -3 spare"), 1);
}

void TestChanges::aMembersCommandIsLookedForAndStoppedThroughTheRelay()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("uvo restart"), true);
    ChangingCommand restart(connection.get(), QStringLiteral("fw2"), QStringLiteral("uvo restart ftp"),
                            "uvo restart ftp", {Touched::component("fw2", "ftp")}, &window);
    QSignalSpy ended(&restart, &ChangingCommand::ended);
    restart.start();
    QTRY_VERIFY_WITH_TIMEOUT(restart.task() && restart.task()->remoteGroup != 0, patience);
    sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QCOMPARE(restart.end().kind(), CommandEnd::StillRunning);
    QVERIFY2(restart.end().text().contains("fw2") && !restart.end().text().contains("Velkor"),
             qPrintable(restart.end().text()));
    auto again = connectTrusting(*sim, patience);
    ChangingCommand second(again.get(), QStringLiteral("fw2"), QStringLiteral("uvo restart ftp"), "uvo restart ftp",
                           {Touched::component("fw2", "ftp")}, &window);
    QCOMPARE(second.exec().kind(), CommandEnd::Refused);
    // The master's own component of that name is another thing.
    sim->holdAnswer(QStringLiteral("uvo restart"), false);
    restart.abort();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, patience);
    QVERIFY(restart.end().kind() == CommandEnd::Stopped || restart.end().kind() == CommandEnd::Ended);
    QCOMPARE(runs(*sim, "uvo restart ftp"), 1);
}

// The sent head is ended at the death whatever the connection's policy (the synchronisation's
// policy 8 among them), and a later task does not send it again.
void TestChanges::everyPolicyEndsTheSentHead()
{
    for (const int policy : {0, 8, SSHConnection::KeepQueue | (SSHConnection::ReconnectOnDemand << 2),
                             SSHConnection::FailRunningTask | (SSHConnection::ReconnectOnDemand << 2)}) {
        auto connection = connectTrusting(*sim, patience);
        QVERIFY(connection);
        connection->setFailurePolicy(policy);
        QWidget window;
        const QString words = QStringLiteral("uvo start ftp%1").arg(policy);
        sim->holdAnswer(QStringLiteral("uvo start"), true);
        ChangingCommand start(connection.get(), QString(), words, words, {Touched::component(QString(), words)},
                              &window);
        QSignalSpy ended(&start, &ChangingCommand::ended);
        start.start();
        QTRY_VERIFY_WITH_TIMEOUT(start.task() && start.task()->remoteGroup != 0, patience);
        sim->killSessions();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
        QVERIFY2(start.end().unconfirmed(), qPrintable(QString::number(policy)));
        sim->holdAnswer(QStringLiteral("uvo start"), false);
        if (((policy >> 2) & 3) != SSHConnection::NeverReconnect && ((policy >> 2) & 3) != 0) {
            SSHTaskEnBlock listing(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
            listing.exec(connection.get());
        }
        QCOMPARE(runs(*sim, words), 1);
    }
}

void TestChanges::aChangePastTheDoorIsNotSent()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    const bool strict = qEnvironmentVariableIsSet("VELKOR_STRICT_DOOR");
    qunsetenv("VELKOR_STRICT_DOOR");
    const bool refuses = SSHConnection::doorRefuses;
    SSHConnection::doorRefuses = true;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not sent through the door: uvo stop ftp"));
    SSHTaskEnBlock past(QString(), QStringLiteral("uvo stop ftp"), nullptr, false);
    past.exec(connection.get());
    SSHConnection::doorRefuses = refuses;
    if (strict)
        qputenv("VELKOR_STRICT_DOOR", "1");
    QCOMPARE(past.runEnd(), SSHTaskCommand::RunNotSent);
    QCOMPARE(sim->commandLog().filter("uvo stop").size(), 0);
    SSHTaskEnBlock reading(QString(), QStringLiteral("uvo ps ftp"), nullptr, false);
    reading.exec(connection.get());
    QCOMPARE(reading.runEnd(), SSHTaskCommand::RunExited);
}

// The door's look runs on the connection's own session while that is free: no login per
// command, another client's command still refused; beside a read that runs there, the look
// takes a session of its own.
void TestChanges::aLookIsAReadOnTheOpenSession()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("sysmgr -b backup"), true);
    const auto release = qScopeGuard([&] {
        sim->holdAnswer(QStringLiteral("sysmgr -b backup"), false);
        sim->holdAnswer(QStringLiteral("uvo status"), false);
    });
    const auto other = runAsAnotherClient(*sim, QStringLiteral("sysmgr -b backup 2"), patience);
    QVERIFY(other);
    const int logins = sim->logins();
    for (int i = 0; i < 3; ++i) {
        ChangingCommand title(connection.get(), QString(), QStringLiteral("bootmgr -3 +"), "bootmgr -3 +",
                              {Touched::bootManager()}, &window);
        QVERIFY(title.exec().succeeded());
    }
    ChangingCommand backup(connection.get(), QString(), QStringLiteral("sysmgr -b backup 2"), "sysmgr -b backup 2",
                           {Touched::partition(2), Touched::backups(2)}, &window);
    const CommandEnd refused = backup.exec();
    QCOMPARE(refused.kind(), CommandEnd::Refused);
    QVERIFY2(refused.text().startsWith("Velkor still runs \"sysmgr -b backup 2\"."), qPrintable(refused.text()));
    QCOMPARE(sim->logins(), logins);
    QCOMPARE(runs(*sim, "bootmgr -3 +"), 3);
    QCOMPARE(runs(*sim, "sysmgr -b backup 2"), 1);

    sim->holdAnswer(QStringLiteral("uvo status"), true);
    SSHTaskEnBlock read(QString(), QStringLiteral("uvo status ftp"), nullptr, false);
    QSignalSpy readDone(&read, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    connection->addTask(&read);
    QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter("uvo status ftp").isEmpty(), patience);
    ChangingCommand beside(connection.get(), QString(), QStringLiteral("bootmgr -3 -"), "bootmgr -3 -",
                           {Touched::bootManager()}, &window);
    QSignalSpy ended(&beside, &ChangingCommand::ended);
    beside.start();
    QTRY_VERIFY_WITH_TIMEOUT(beside.task(), patience);
    QCOMPARE(sim->logins(), logins + 1);
    sim->holdAnswer(QStringLiteral("uvo status"), false);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    QVERIFY(beside.end().succeeded());
    QCOMPARE(readDone.size(), 1);
}

void TestChanges::aLookWhoseSessionGoesRefuses_data()
{
    QTest::addColumn<bool>("during");
    QTest::newRow("cut before the look") << false;
    QTest::newRow("cut during the look") << true;
}

// The session killed before the look (the client may not have seen it yet) or while its list
// is read: no answer, so nothing is sent, then or on the next session.
void TestChanges::aLookWhoseSessionGoesRefuses()
{
    QFETCH(bool, during);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    // Where it comes back, after the look, nothing goes out on the new session either.
    if (during)
        connection->setFailurePolicy(SSHConnection::KeepQueue | (SSHConnection::ReconnectOnDemand << 2));
    QWidget window;
    const QString look = QStringLiteral("ps -axww -o pid= -o command=");
    const auto release = qScopeGuard([&] { sim->holdAnswer(look, false); });
    ChangingCommand title(connection.get(), QString(), QStringLiteral("bootmgr -3 cut"), "bootmgr -3 cut",
                          {Touched::bootManager()}, &window);
    QSignalSpy ended(&title, &ChangingCommand::ended);
    // The look waits in a loop of its own: cut from there, once its list is being read.
    QTimer cut;
    bool wasCut = false;
    connect(&cut, &QTimer::timeout, &cut, [&] {
        if (sim->runningCommands().filter(look).isEmpty())
            return;
        cut.stop();
        sim->killSessions();
        wasCut = true;
    });
    if (during) {
        sim->holdAnswer(look, true);
        cut.start(50);
        title.start();
        QVERIFY(wasCut);
    } else {
        sim->killSessions();
        title.start();
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
    const CommandEnd end = title.end();
    if (during) {
        QCOMPARE(end.kind(), CommandEnd::Refused);
        QCOMPARE(end.text(), QString("Velkor GUI could not look whether another command runs on the boot manager; "
                                     "nothing was started."));
        sim->holdAnswer(look, false);
        SSHTaskEnBlock listing(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
        listing.exec(connection.get());
        QCOMPARE(listing.runEnd(), SSHTaskCommand::RunExited);
    } else {
        // Refused by its look on the dying session, or not sent to the session known gone.
        QVERIFY2(end.kind() == CommandEnd::Refused || end.kind() == CommandEnd::NotSent, qPrintable(end.text()));
        QVERIFY2(end.text().contains("nothing was"), qPrintable(end.text()));
    }
    QVERIFY(end.mayRunAgain() || end.kind() == CommandEnd::Refused);
    QCOMPARE(runs(*sim, "bootmgr -3 cut"), 0);
    QVERIFY(sim->commandLog().filter("bootmgr -3 cut").isEmpty());
}

// A hung session: its look gets no answer within the bound and refuses; the session goes, as
// a hung link's, and nothing was written to it.
void TestChanges::aLookOnAHungSessionRefusesAtItsBound()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    const int bound = LostCommand::stopBoundMsecs;
    const auto restore = qScopeGuard([&] {
        LostCommand::stopBoundMsecs = bound;
        sim->stopSessions(false);
    });
    LostCommand::stopBoundMsecs = 1500;
    sim->stopSessions(true);
    ChangingCommand title(connection.get(), QString(), QStringLiteral("bootmgr -3 hung"), "bootmgr -3 hung",
                          {Touched::bootManager()}, &window);
    const CommandEnd end = title.exec();
    QCOMPARE(end.kind(), CommandEnd::Refused);
    QCOMPARE(end.text(), QString("Velkor GUI could not look whether another command runs on the boot manager; "
                                 "nothing was started."));
    QVERIFY(connection->state != SSHConnection::Connected);
    sim->stopSessions(false);
    QCOMPARE(runs(*sim, "bootmgr -3 hung"), 0);
    QVERIFY(sim->commandLog().filter("bootmgr -3 hung").isEmpty());
}

// The connection busy with a read: the look takes a session of its own, which meets a changed
// host key; declined, the look got no answer and nothing is sent behind the read.
void TestChanges::aLookOfItsOwnMeetingAChangedHostKeyRefuses()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    ForgedHostKeys forged(sim->home());
    QVERIFY(forged.isValid());
    const auto release = qScopeGuard([&] { sim->holdAnswer(QStringLiteral("uvo status"), false); });
    sim->holdAnswer(QStringLiteral("uvo status"), true);
    SSHTaskEnBlock read(QString(), QStringLiteral("uvo status ftp"), nullptr, false);
    connection->addTask(&read);
    QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter("uvo status ftp").isEmpty(), patience);
    ModalAnswerer answerer(QMessageBox::No);
    ChangingCommand title(connection.get(), QString(), QStringLiteral("bootmgr -3 key"), "bootmgr -3 key",
                          {Touched::bootManager()}, &window);
    const CommandEnd end = title.exec();
    QVERIFY2(!answerer.texts.isEmpty() && answerer.texts.first().contains("POTENTIAL SECURITY BREACH"),
             qPrintable(answerer.texts.join('|')));
    QCOMPARE(end.kind(), CommandEnd::Refused);
    QCOMPARE(end.text(), QString("Velkor GUI could not look whether another command runs on the boot manager; "
                                 "nothing was started."));
    sim->holdAnswer(QStringLiteral("uvo status"), false);
    QTRY_VERIFY_WITH_TIMEOUT(read.runEnd() != SSHTaskCommand::RunPending, patience);
    QCOMPARE(read.runEnd(), SSHTaskCommand::RunExited);
    QVERIFY(sim->commandLog().filter("bootmgr -3 key").isEmpty());
}

void TestChanges::twoClientsWithinOneHeldLook_data()
{
    QTest::addColumn<QString>("mine");
    QTest::newRow("on the same thing") << "ftp";
    QTest::newRow("on different things") << "smtp";
}

// Two clients (the other a process of its own, its own HOME and door) start while the look of
// each is held, so that neither look can see the other's command: on the same thing exactly one
// starts and the other is refused naming it; on different things both start.
void TestChanges::twoClientsWithinOneHeldLook()
{
    QFETCH(QString, mine);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    const QString look = QStringLiteral("ps -axww -o pid= -o command=");
    const auto release = qScopeGuard([&] {
        sim->holdAnswer(look, false);
        sim->holdAnswer(QStringLiteral("uvo stop"), false);
    });
    sim->holdAnswer(QStringLiteral("uvo stop"), true);
    sim->holdAnswer(look, true);
    AnotherClient other(patience);
    QVERIFY(other.launch(*sim, QStringLiteral("uvo stop ftp"), QString(), QStringLiteral("ftp")));
    const auto looks = [&] { return sim->waitingOn(look); };
    QTRY_COMPARE_WITH_TIMEOUT(looks(), 1, patience);
    // This door's look waits in a loop of its own: both are let go from there.
    QTimer both;
    connect(&both, &QTimer::timeout, &both, [&] {
        if (looks() < 2)
            return;
        both.stop();
        sim->holdAnswer(look, false);
    });
    both.start(50);
    const QString command = QStringLiteral("uvo stop ") + mine;
    ChangingCommand door(connection.get(), QString(), command, command, {Touched::component(QString(), mine)},
                         &window);
    QSignalSpy ended(&door, &ChangingCommand::ended);
    door.start();
    const auto started = [&] { return door.task() && door.task()->reportedGroup != 0; };
    QTRY_VERIFY_WITH_TIMEOUT((started() || !ended.isEmpty()) && (other.remoteGroup() != 0 || other.ended()),
                             patience);
    if (mine == "ftp") {
        QCOMPARE(int(started()) + int(other.remoteGroup() != 0), 1);
        const QString refusal = started() ? other.refusal() : door.end().text();
        QVERIFY2(refusal.startsWith("Velkor still runs \"uvo stop ftp\"."), qPrintable(refusal));
    } else {
        QVERIFY(started());
        QVERIFY(other.remoteGroup() != 0);
    }
    QCOMPARE(runs(*sim, "uvo stop ftp"), 1);
    sim->holdAnswer(QStringLiteral("uvo stop"), false);
    QTRY_VERIFY_WITH_TIMEOUT(other.ended() && !ended.isEmpty(), patience);
    QVERIFY(!started() || door.end().succeeded());
    QCOMPARE(runs(*sim, "uvo stop smtp"), mine == "smtp" ? 1 : 0);
}

// The lock's holder killed outright while it holds it (the appliance's own lockf and its gate,
// as a crash would end them): the kernel lets the lock go, and the next start goes at once.
void TestChanges::aLockWhoseHolderDiedBlocksNoStart()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    // The gate looks whether its command shows yet: held there, it holds the lock.
    const QString shown = QStringLiteral("ps -axww -o pid= -o pgid= -o command=");
    const auto release = qScopeGuard([&] { sim->holdAnswer(shown, false); });
    sim->holdAnswer(shown, true);
    AnotherClient other(patience);
    QVERIFY(other.launch(*sim, QStringLiteral("uvo stop ftp"), QString(), QStringLiteral("ftp")));
    QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter(shown).isEmpty(), patience);
    QCOMPARE(sim->killCommands(QStringLiteral("lockf ")), 1);
    // Its gate would not end: the hold is kept for this start's own look at its command.
    QTimer letGo;
    connect(&letGo, &QTimer::timeout, &letGo, [&] {
        if (runs(*sim, "uvo stop smtp") == 0)
            return;
        letGo.stop();
        sim->holdAnswer(shown, false);
    });
    letGo.start(50);
    ChangingCommand door(connection.get(), QString(), QStringLiteral("uvo stop smtp"), "uvo stop smtp",
                         {Touched::component(QString(), "smtp")}, &window);
    QVERIFY2(door.exec().succeeded(), qPrintable(door.end().text()));
    QTRY_VERIFY_WITH_TIMEOUT(other.ended(), patience);
}

// A run on a folder whose session was lost, then a run on it named through a symbolic link
// (and the other way round): both are named by the real path, and the second is refused naming
// the first.
void TestChanges::aRunThroughALinkMeetsOneOnItsFolder()
{
    QVERIFY(QDir().mkpath(sim->hostPath("/usr/local/velkor/conf/ca-certs")));
    QVERIFY(QFile::link("ca-certs", sim->hostPath("/usr/local/velkor/conf/calink")));
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    QWidget window;
    sim->holdAnswer(QStringLiteral("mkcert.sh"), true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(QStringLiteral("mkcert.sh"), false); });
    for (const QString &first : {QStringLiteral("ca-certs"), QStringLiteral("calink")}) {
        const QString second = first == "ca-certs" ? QStringLiteral("calink") : QStringLiteral("ca-certs");
        const QString command = "mkcert.sh -g /usr/local/velkor/conf/" + first + " -F ca.pem -K cakey.pem -r";
        ChangingCommand lost(connection.get(), QString(), command, command,
                             {Touched::file("/usr/local/velkor/conf/" + first)}, &window);
        QSignalSpy ended(&lost, &ChangingCommand::ended);
        lost.start();
        QTRY_VERIFY_WITH_TIMEOUT(lost.task() && lost.task()->remoteGroup != 0, patience);
        sim->killSessions();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, patience);
        QCOMPARE(lost.end().kind(), CommandEnd::StillRunning);
        connection = connectTrusting(*sim, patience);
        QVERIFY(connection);
        const QString theirs = "mkcert.sh -g /usr/local/velkor/conf/" + second + " -F two.pem -K twokey.pem -r";
        ChangingCommand beside(connection.get(), QString(), theirs, theirs,
                               {Touched::file("/usr/local/velkor/conf/" + second + "/")}, &window);
        QSignalSpy besideEnded(&beside, &ChangingCommand::ended);
        beside.start();
        QTRY_VERIFY_WITH_TIMEOUT(!besideEnded.isEmpty() || (beside.task() && beside.task()->reportedGroup != 0),
                                 patience);
        const auto stop = qScopeGuard([&] { beside.abort(); });
        const CommandEnd refused = beside.end();
        QCOMPARE(refused.kind(), CommandEnd::Refused);
        QVERIFY2(refused.text().startsWith("Velkor still runs \"" + command + "\"."), qPrintable(refused.text()));
        QCOMPARE(runs(*sim, theirs), 0);
        lost.abort();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, patience);
        QCOMPARE(lost.end().kind(), CommandEnd::Stopped);
    }
}

QTEST_MAIN(TestChanges)
#include "test_changes.moc"
