// A session that goes while its command runs: through the real plink and sshd, the session's
// sshd process killed (a network loss) or stopped (a hung link), the command running on.
#include "gui/transport/lostcommand.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/when_ready.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

namespace {
// In milliseconds: the upper bound of each wait below, not a delay. A wait returns as soon as its
// condition holds, so the two minutes are spent only when a test is about to fail.
const int patience = 120000;

// True only while the step log holds exactly one start of this command line. A second start makes
// it false again, so a command sent twice cannot pass for one that started.
bool startedOnce(const ApplianceSimulator &sim, const QString &words)
{
    // A log line reads "start", a number, then the command. The words are escaped and anchored at
    // both ends: "sysmgr -b install -n 3 A" does not match a longer command that merely begins
    // with it.
    return sim.stepLog().filter(QRegularExpression(QStringLiteral("^start [0-9]+ ") +
                                                   QRegularExpression::escape(words) + QStringLiteral("$")))
               .size() == 1;
}
}  // namespace

// Most tests here share one course: hold a command's answer so that it stays running, queue it,
// wait until the appliance shows it started, cut or hang the session, then compare what the client
// believes (runEnd(), the done signals) with what the appliance's own logs and process list say.
// The last two slots cover the simulated /tmp and the file chooser.
class TestLostSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theThreeEnds();
    void keptQueueNeverSendsTwice();
    void closingWhileTheEndIsReadKeepsIt();
    void confirmedOnANewSession_data();
    void confirmedOnANewSession();
    void theApplianceProcessListShowsTheCommand();
    void aSilentCommandCanBeGivenUp();
    void theAppliancesTmpIsItsOwn();
    void aListingLostIsNoFolder();

private:
    // Made anew by init() and dropped by cleanup(). A test's connections are its locals, so they
    // are gone before the simulator they talk to.
    std::unique_ptr<ApplianceSimulator> sim;
};

void TestLostSession::initTestCase()
{
    QString why;
    // A skip in initTestCase() skips the whole class, so init() never tries to start a server on a
    // machine that cannot run one.
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
}

void TestLostSession::init()
{
    // One simulator for each test function and each data row. The checks that count log lines,
    // such as exactly one "end" line, rely on no earlier test having run commands in it.
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QString why;
    QVERIFY2(sim->startServer(&why), qPrintable(why));
}

// Qt Test calls this after a failed test too, where a check returned before the test's own release
// of the held command.
void TestLostSession::cleanup()
{
    sim->holdAnswer(QStringLiteral("sysmgr"), false);
    sim.reset();
}

// Exited with its own code; not sent; sent and unconfirmed.
void TestLostSession::theThreeEnds()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    // Two policies in one number: what happens to the queue in the low bits, when to reconnect
    // shifted up by two. FailAllTasks is what makes the task behind the lost one end as well; with
    // KeepQueue it would stay queued and the wait for its done signal would run out.
    connection->setFailurePolicy(SSHConnection::FailAllTasks | (SSHConnection::NeverReconnect << 2));
    // The code 3 shows that a command which fails by itself still counts as exited: only a missing
    // exit code makes an end unconfirmed.
    SSHTaskEnBlock exits(QString(), QStringLiteral("sysmgr -b images; exit 3"), nullptr, false);
    exits.setStoppable(true);
    exits.exec(connection.get());
    QCOMPARE(exits.runEnd(), SSHTaskCommand::RunExited);
    QCOMPARE(exits.resultCode, 3);

    // Set before the task is queued, so the command cannot finish before its session is killed.
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    SSHTaskEnBlock held(QString(), QStringLiteral("sysmgr -b install -n 3 A"), nullptr, false);
    held.setStoppable(true);
    held.changesAppliance = true;  // the machinery beneath the door
    SSHTaskEnBlock behind(QString(), QStringLiteral("sysmgr -b images"), nullptr, false);
    QSignalSpy lost(&held, &SSHTaskCommand::lost);
    QSignalSpy heldDone(&held, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    QSignalSpy behindDone(&behind, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    connection->addTask(&held);
    connection->addTask(&behind);
    QTRY_VERIFY_WITH_TIMEOUT(startedOnce(*sim, "sysmgr -b install -n 3 A"), patience);
    // The start in the log is the appliance's view; this is the client's, which learns the process
    // group a little later. Killing the session between the two would leave lostGroup at 0 and
    // fail the check below.
    QTRY_VERIFY_WITH_TIMEOUT(held.remoteGroup != 0, patience);
    sim->killSessions();
    // Waits for the second task's end. By then the held one must have ended too, and just once,
    // which the next two checks confirm.
    QTRY_COMPARE_WITH_TIMEOUT(behindDone.size(), 1, patience);
    QCOMPARE(heldDone.size(), 1);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(held.runEnd(), SSHTaskCommand::RunUnconfirmed);
    QVERIFY(held.lostGroup != 0);
    QCOMPARE(behind.runEnd(), SSHTaskCommand::RunNotSent);
    // Neither task has an exit code, though for different reasons: one was sent and its answer
    // lost, the other never left the queue.
    QVERIFY(!held.exited() && !behind.exited());
    // The command runs on: its session went, not the command.
    QVERIFY(sim->runningCommands().filter("sysmgr -b install -n 3 A").size() >= 1);
}

// The command connection keeps its queue across a death: the sent head is not sent again.
void TestLostSession::keptQueueNeverSendsTwice()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    // Unlike the test before, a loss here ends only the task that was sent. Those behind it stay
    // queued, and no new session is opened until another task is added.
    connection->setFailurePolicy(SSHConnection::KeepQueue | (SSHConnection::ReconnectOnDemand << 2));
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    SSHTaskEnBlock held(QString(), QStringLiteral("sysmgr -b install -n 2 B"), nullptr, false);
    held.setStoppable(true);
    held.changesAppliance = true;  // the machinery beneath the door
    SSHTaskEnBlock waiting(QString(), QStringLiteral("sysmgr -b images"), nullptr, false);
    QSignalSpy heldDone(&held, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    QSignalSpy waitingDone(&waiting, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    connection->addTask(&held);
    connection->addTask(&waiting);
    QTRY_VERIFY_WITH_TIMEOUT(startedOnce(*sim, "sysmgr -b install -n 2 B"), patience);
    sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(heldDone.size(), 1, patience);
    QCOMPARE(held.runEnd(), SSHTaskCommand::RunUnconfirmed);
    QCOMPARE(connection->indexOfTask(&held), -1);
    // The lost head has left the queue and the waiting task has moved up to index 0, still without
    // a done signal.
    QCOMPARE(connection->indexOfTask(&waiting), 0);
    QCOMPARE(waitingDone.size(), 0);
    // The next demand reconnects: the waiting task runs, the lost one does not again.
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), false);
    SSHTaskEnBlock next(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
    QSignalSpy nextDone(&next, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    // This is the demand. The waiting task stands ahead of the new one, so once the new one is
    // done the waiting one must have run.
    connection->addTask(&next);
    QTRY_COMPARE_WITH_TIMEOUT(nextDone.size(), 1, patience);
    QCOMPARE(waiting.runEnd(), SSHTaskCommand::RunExited);
    // Three ends: the released install, the waiting task and the new one. Counting the installs
    // only after all three have ended keeps the count from being taken too early.
    QTRY_VERIFY_WITH_TIMEOUT(sim->stepLog().filter(QRegularExpression("^end ")).size() >= 3, patience);
    QCOMPARE(sim->commandLog().filter("sysmgr -b install").size(), 1);
}

// The owner of an ended task closes its connection while it reads the end: that end stays.
void TestLostSession::closingWhileTheEndIsReadKeepsIt()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    // The last argument asks for binary output: the end comes through the QByteArray form of done,
    // and the output keeps its line end, "fine\n".
    SSHTaskEnBlock task(QString(), QStringLiteral("echo fine"), nullptr, true);
    QList<int> codes;
    connect(&task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), this, [&](QByteArray, int code) {
        codes << code;
        // Closes from inside the done signal, while the connection is still delivering this end.
        // The close must neither emit done a second time, which would add to codes, nor turn the
        // end into a lost one.
        connection->close(false, 0);
    });
    connection->addTask(&task);
    QTRY_VERIFY_WITH_TIMEOUT(!codes.isEmpty(), patience);
    QCOMPARE(codes, QList<int>{0});
    QCOMPARE(task.runEnd(), SSHTaskCommand::RunExited);
    QCOMPARE(task.subTaskResults(), QList<int>{0});
    QCOMPARE(task.binaryOutput(), QByteArray("fine\n"));
}

// With stop, confirm() is asked to end the command instead of only looking for it; with release,
// the command is let go and finishes before confirm() is called.
void TestLostSession::confirmedOnANewSession_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("release");
    QTest::addColumn<int>("expected");
    QTest::newRow("looked for, runs on") << false << false << int(LostCommand::Running);
    QTest::newRow("looked for, ended meanwhile") << false << true << int(LostCommand::Ended);
    QTest::newRow("stopped") << true << false << int(LostCommand::Stopped);
}

void TestLostSession::confirmedOnANewSession()
{
    QFETCH(bool, stop);
    QFETCH(bool, release);
    QFETCH(int, expected);
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    SSHTaskEnBlock held(QString(), QStringLiteral("sysmgr -b install -n 3 C"), nullptr, false);
    held.setStoppable(true);
    held.changesAppliance = true;  // the machinery beneath the door
    QSignalSpy heldDone(&held, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    connection->addTask(&held);
    // confirm() finds the command by its process group, so the group must be known before the
    // session goes.
    QTRY_VERIFY_WITH_TIMEOUT(held.remoteGroup != 0, patience);
    sim->killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(heldDone.size(), 1, patience);
    if (release) {
        sim->holdAnswer(QStringLiteral("sysmgr -b install"), false);
        // The held command is the only one run so far, so a single "end" line means that it has
        // finished. Without this wait confirm() could still find it running.
        QTRY_VERIFY_WITH_TIMEOUT(sim->stepLog().filter(QRegularExpression("^end ")).size() == 1, patience);
    }
    QWidget window;
    // Takes connection parameters, not the connection that was lost: the look is made over a
    // session of its own.
    const LostCommand::Result result = LostCommand::confirm(applianceParameters(*sim), held.lostGroup, stop,
                                                              "sysmgr -b install -n 3 C", &window, patience);
    QCOMPARE(int(result), expected);
    // Checks the answer against the appliance itself: after Ended or Stopped the process must
    // really be gone, after Running it must still be there.
    const bool runs = !sim->runningCommands().filter("sysmgr -b install -n 3 C").isEmpty();
    QCOMPARE(runs, expected == LostCommand::Running);
    const QString text = LostCommand::describe(result, "sysmgr -b install -n 3 C", "partition 3");
    // The text names what the command works on only while it still runs; the command itself is
    // quoted in all three cases.
    QCOMPARE(text.contains("partition 3"), expected == LostCommand::Running);
    QVERIFY(text.contains("\"sysmgr -b install -n 3 C\""));
}

// What a client that died left running is seen in the appliance's process list.
void TestLostSession::theApplianceProcessListShowsTheCommand()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    const SSHConnectionParameters where = applianceParameters(*sim);
    QWidget window;
    QStringList processes;
    QVERIFY(LostCommand::processesOnAppliance(where, QString(), &window, &processes));
    // The baseline: nothing matches before the command starts, so the later find cannot be a
    // leftover.
    QCOMPARE(processes.filter("sysmgr -b install"), QStringList());
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    SSHTaskEnBlock held(QString(), QStringLiteral("sysmgr -b install -n 1 D"), nullptr, false);
    held.setStoppable(true);
    held.changesAppliance = true;  // the machinery beneath the door
    connection->addTask(&held);
    // Closing earlier could drop the task before it was sent, and there would be no process to
    // find.
    QTRY_VERIFY_WITH_TIMEOUT(held.remoteGroup != 0, patience);
    connection->close(false, 0);
    QVERIFY(LostCommand::processesOnAppliance(where, QString(), &window, &processes));
    // Its program and words, as the door's looks read them.
    QVERIFY2(processes.contains("sysmgr -b install -n 1 D"), qPrintable(processes.join('\n')));
}

// A hung link: after the bound the user is asked; Yes gives the command up, unconfirmed, and
// a task behind it is dropped, never sent.
void TestLostSession::aSilentCommandCanBeGivenUp()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    connection->setFailurePolicy(SSHConnection::KeepQueue | (SSHConnection::ReconnectOnDemand << 2));
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), true);
    SSHTaskEnBlock held(QString(), QStringLiteral("sysmgr -b install -n 3 E"), nullptr, false);
    held.setStoppable(true);
    held.changesAppliance = true;  // the machinery beneath the door
    SSHTaskEnBlock behind(QString(), QStringLiteral("sysmgr -b images"), nullptr, false);
    QSignalSpy heldDone(&held, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    QSignalSpy behindDone(&behind, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    connection->addTask(&held);
    connection->addTask(&behind);
    QTRY_VERIFY_WITH_TIMEOUT(held.remoteGroup != 0, patience);
    // Stopped, not killed: the connection stays open and reports no loss, so only the watches
    // below can end the two tasks.
    sim->stopSessions(true);
    QWidget window;
    // Must exist before a watch can ask, since a modal box without an answer would block the test.
    ModalAnswerer answerer(QMessageBox::Yes);
    SilentCommandWatch watchHeld(&held, "sysmgr -b install -n 3 E", &window, 200);
    SilentCommandWatch watchBehind(&behind, "sysmgr -b images", &window, 200);
    QSignalSpy heldGiven(&watchHeld, &SilentCommandWatch::givenUp);
    QSignalSpy behindGiven(&watchBehind, &SilentCommandWatch::givenUp);
    // Either watch may come first, so the sum is awaited: one givenUp from each task.
    QTRY_COMPARE_WITH_TIMEOUT(heldGiven.size() + behindGiven.size(), 2, patience);
    QVERIFY(answerer.texts.first().contains("Velkor does not answer while it runs"));
    QCOMPARE(heldDone.size(), 1);
    QCOMPARE(behindDone.size(), 1);
    QCOMPARE(held.runEnd(), SSHTaskCommand::RunUnconfirmed);
    QCOMPARE(behind.runEnd(), SSHTaskCommand::RunNotSent);
    sim->stopSessions(false);
    sim->holdAnswer(QStringLiteral("sysmgr -b install"), false);
    // The link comes back: nothing given up runs after a new demand.
    SSHTaskEnBlock next(QString(), QStringLiteral("sysmgr -b backups"), nullptr, false);
    // Runs on the same connection with its kept queue: a task given up but left in that queue
    // would be sent now and show in the counts below.
    next.exec(connection.get());
    QCOMPARE(next.runEnd(), SSHTaskCommand::RunExited);
    QCOMPARE(sim->commandLog().filter("sysmgr -b images").size(), 0);
    QCOMPARE(sim->commandLog().filter("sysmgr -b install").size(), 1);
}

void TestLostSession::theAppliancesTmpIsItsOwn()
{
    auto connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    SSHTaskEnBlock write(QString(), QStringLiteral("echo inside > /tmp/velkor-own-tmp; ls /tmp/velkor-own-tmp"), nullptr,
                         false);
    write.changesAppliance = true;  // the machinery beneath the door
    write.exec(connection.get());
    QCOMPARE(write.resultCode, 0);
    // The same path read twice: first inside the appliance, where the file must be, then on the
    // machine that runs the test, where it must not.
    QCOMPARE(sim->readFile("/tmp/velkor-own-tmp"), QByteArray("inside\n"));
    QVERIFY(!QFile::exists("/tmp/velkor-own-tmp"));
}

// The chooser's listing lost with its session: the folder was not listed, which is neither
// an empty folder nor one that is not there (whose parent the chooser would show); Retry
// lists it on a new session.
void TestLostSession::aListingLostIsNoFolder()
{
    // The returned connection is dropped at once. It is made so that the host key is already
    // trusted and the connection below meets no question.
    QVERIFY(connectTrusting(*sim, patience));
    // One that connects anew when asked, as the windows' connections do.
    auto connection = std::make_unique<SSHConnection>(nullptr, 11);
    connection->connectToHost(applianceParameters(*sim));
    QVERIFY(QTest::qWaitFor([&] { return connection->state != SSHConnection::Connecting; }, patience));
    QCOMPARE(connection->state, SSHConnection::Connected);
    const QString folder = QStringLiteral("/usr/local/velkor/conf/chosen");
    // One file in the folder, so that a real listing differs from an empty one.
    sim->writeFile(folder + "/kept.pem", "pem\n");
    const QString listing = QStringLiteral("ls -lBThL");
    sim->holdAnswer(listing, true);
    // Kills the session first and releases the hold second: the other way round the listing could
    // still answer. The release is needed so that the listing made after Retry is not held too.
    WhenReady cut([&] { return !sim->runningCommands().filter(listing).isEmpty(); },
                  [&] {
                      sim->killSessions();
                      sim->holdAnswer(listing, false);
                  });
    QStringList texts;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           texts << box->text();
                           // Once: a second box would be a second loss.
                           box->button(texts.size() == 1 ? QMessageBox::Retry : QMessageBox::Cancel)->click();
                       });
    // The path names a file that does not exist yet: its folder is listed and its name goes to the
    // line edit, both checked at the end.
    SelectRemoteFile chooser(folder + "/new.pem", connection.get(), nullptr, true, true, QRegExp(), QRegExp());
    QSignalSpy listed(&chooser, &SelectRemoteFile::listed);
    chooser.show();
    QVERIFY(listed.wait(patience));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith("The folder " + folder + " could not be listed: The connection to Velkor was "
                                      "lost before the answer to \"the listing of " + folder + "\" came."),
             qPrintable(texts.first()));
    // Only the listing after Retry is announced; the lost one emits nothing, and the folder is the
    // one asked for, not its parent.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().first().toString(), folder);
    QCOMPARE(chooser.directoryModel()->name(0), QStringLiteral("kept.pem"));
    QCOMPARE(chooser.lineEdit->text(), QStringLiteral("new.pem"));
}

QTEST_MAIN(TestLostSession)
#include "test_lostsession.moc"
