// The task protocol and en-bloc tasks, run through the fake plink on the simulated
// appliance (real wrappers, real shell) or on scripted bursts of output.
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/transport/session.h"

#include <QTextEdit>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using DoneList = QList<QPair<int, int>>;

// Runs tasks against a fresh session in each test and compares what they report through their
// signals and fields. A test builds a task, connects its spies and the doneLog list, then hands
// the task to addTask and waits in the event loop. Spies must be connected before addTask, and
// QSignalSpy::wait counts only signals that arrive while it waits. The death and runCommand tests
// also take the blocking calls, runCommand and exec, which return once the result is there. The
// burst tests replace the shell's output with bytes of their own through Scripted, to choose where
// one read ends and the next begins.
class TestTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subCommandsAndOffsets();
    void exitCodeAndStopOnError();
    void skippedSubCommandsAndLog();
    // Qt Test pairs a slot with its _data slot by name and calls relay once for each row.
    void relay_data();
    void relay();
    void binaryRoundTrip();
    void binarySplitBursts();
    void textSplitBursts();
    void rerun();
    void runCommand();
    void synchronousDeathFails();
    void deathFailsEachSubCommand();
    void unsendableNamesAreRefused_data();
    void unsendableNamesAreRefused();
};

// Qt Test calls this before the other slots, and a skip here skips them all. The sim-die program
// must be registered before the tests that let a session die.
void TestTasks::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    // The simulator's way to end a session, sent as a plain task.
    addKnownReadProgram(QStringLiteral("sim-die"));
}

// Records every done(subTask, result), then done(result) as (-1, result).
static DoneList *doneLog(SSHTaskCommand *task)
{
    // The caller owns the list and must keep it until the task has sent its last done. Both
    // overloads append to one list, so it also shows their order: (0, 0), (1, 2), (-1, 2) means
    // that two sub-commands reported before the task did.
    auto *list = new DoneList;
    QObject::connect(task, qOverload<int, int>(&SSHTaskCommand::done), task,
                     [list](int n, int rc) { list->append({n, rc}); });
    QObject::connect(task, qOverload<int>(&SSHTaskCommand::done), task, [list](int rc) { list->append({-1, rc}); });
    return list;
}

void TestTasks::subCommandsAndOffsets()
{
    Session s;
    QVERIFY(s.open());
    // The commands try the framing: an empty line, a line that starts with a dot, a command with
    // no output, and one that ends in a semicolon and a space.
    SSHTaskEnBlock task(QString(), {"echo; echo .x", "(exit 2)", "echo c ; "}, nullptr, false);
    std::unique_ptr<DoneList> done(doneLog(&task));
    QSignalSpy whole(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    s.connection.addTask(&task);
    QVERIFY(whole.wait(20000));

    QCOMPARE(task.results, (QList<int>{0, 2, 0}));
    // There is one offset more than there are sub-commands: the lines of sub-command i run from
    // offset i up to, not including, offset i + 1. Here 0 to 2 holds two lines, 2 to 2 none, and 2
    // to 3 the single "c".
    QCOMPARE(task.outputOffsets, (QList<int>{0, 2, 2, 3}));
    QCOMPARE(*done, (DoneList{{0, 0}, {1, 2}, {2, 0}, {-1, 0}}));
    QCOMPARE(whole.first().at(0).toStringList(), (QStringList{"", ".x", "c"}));
    // The task's result is that of its last sub-command, so the 2 in the middle does not show
    // here.
    QCOMPARE(whole.first().at(1).toInt(), 0);
    QCOMPARE(task.subTaskOutput(0), (QStringList{"", ".x"}));
    QVERIFY(task.subTaskOutput(1).isEmpty());
    QCOMPARE(task.subTaskOutput(2), QStringList{"c"});
    QCOMPARE(task.subTaskTimes.size(), 3);
    QVERIFY(task.totalElapsed >= 0);
    QCOMPARE(s.connection.taskQueue.size(), 0);
}

void TestTasks::exitCodeAndStopOnError()
{
    Session s;
    QVERIFY(s.open());
    // The sub-command "exit 7" must give the result 7 without ending the session, and without
    // stop-on-error the failure before it does not keep it from running.
    SSHTaskEnBlock all(QString(), {"(exit 2)", "exit 7"}, nullptr, false);
    std::unique_ptr<DoneList> doneAll(doneLog(&all));
    QSignalSpy allSpy(&all, qOverload<int>(&SSHTaskCommand::done));
    s.connection.addTask(&all);
    QVERIFY(allSpy.wait(20000));
    QCOMPARE(*doneAll, (DoneList{{0, 2}, {1, 7}, {-1, 7}}));

    SSHTaskEnBlock stop(QString(), {"sh -c 'exit 2'", "touch /usr/local/velkor/ran"}, nullptr, false);
    stop.setStopOnError(true);
    stop.changesAppliance = true;  // the machinery beneath the door
    std::unique_ptr<DoneList> doneStop(doneLog(&stop));
    QSignalSpy stopSpy(&stop, qOverload<int>(&SSHTaskCommand::done));
    s.connection.addTask(&stop);
    QVERIFY(stopSpy.wait(20000));
    // The second sub-command has no entry at all: it is neither run nor reported, and the task
    // takes the 2 of the one that stopped it.
    QCOMPARE(*doneStop, (DoneList{{0, 2}, {-1, 2}}));
}

void TestTasks::skippedSubCommandsAndLog()
{
    Session s;
    QVERIFY(s.open());
    QTextEdit log;
    SSHTaskEnBlock task(QString(), {"uvo ps one", "uvo ps two", "echo '<b>&'"}, nullptr, false);
    task.displayTexts = QStringList{"first", "second", "third"};
    // A skipped sub-command still gets a result, 0 for SkipAsSucceeded and 1 for SkipAsFailed, so
    // results keep one entry for each command. The third is left to run.
    task.setSubTaskState(0, SSHTaskCommand::SkipAsSucceeded);
    task.setSubTaskState(1, SSHTaskCommand::SkipAsFailed);
    task.setLogWidget(&log);
    QSignalSpy spy(&task, qOverload<int>(&SSHTaskCommand::done));
    s.connection.addTask(&task);
    QVERIFY(spy.wait(20000));
    QCOMPARE(task.results, (QList<int>{0, 1, 0}));
    // Neither uvo command reached the appliance, although both have a result.
    QVERIFY(s.sim.commandLog().isEmpty());

    const QString html = log.toHtml();
    const QString text = log.toPlainText();
    QVERIFY(text.contains("first") && text.contains("second") && text.contains("third"));
    QVERIFY(html.contains("#33aa00") && html.contains("#aa3300"));
    // Appliance output is shown as text, never taken as markup.
    QVERIFY(text.contains("<b>&"));
}

void TestTasks::relay_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<bool>("relayFailed");
    QTest::addColumn<QStringList>("log");
    // On a node that answers, the commands run in a shell started by "fw2.sh -T bash", and their
    // own results 0 and 3 come back.
    QTest::newRow("reachable") << "fw2" << QList<int>{0, 3} << false
                               << QStringList{"fw2.sh -T bash", "uvo status"};
    QTest::newRow("unreachable") << "fw9" << QList<int>{1, 1} << true << QStringList{};
    // Put into the command line as it stands, this name would start the relay to fw2 and then run
    // "uvo x". The empty log shows that nothing of it ran.
    QTest::newRow("not a node name") << "fw2.sh -T bash; uvo x #" << QList<int>{1, 1} << true << QStringList{};
}

void TestTasks::relay()
{
    QFETCH(QString, node);
    QFETCH(QList<int>, results);
    QFETCH(bool, relayFailed);
    QFETCH(QStringList, log);
    Session s;
    QVERIFY(s.open());
    SSHTaskEnBlock task(node, {"uvo status", "exit 3"}, nullptr, false);
    std::unique_ptr<DoneList> done(doneLog(&task));
    QSignalSpy spy(&task, qOverload<int>(&SSHTaskCommand::done));
    s.connection.addTask(&task);
    QVERIFY(spy.wait(20000));
    QCOMPARE(task.results, results);
    QCOMPARE(task.relayFailed, relayFailed);
    QCOMPARE(s.sim.commandLog(), log);
    // A relay that fails still reports a 1 for each sub-command before the task's own 1.
    if (relayFailed)
        QCOMPARE(*done, (DoneList{{0, 1}, {1, 1}, {-1, 1}}));
    // The connection goes on with the next task.
    QCOMPARE(s.connection.runCommand(QString(), QStringLiteral("exit 4")), 4);
}

void TestTasks::binaryRoundTrip()
{
    Session s;
    QVERIFY(s.open());
    // The bytes include what the binary protocol has to carry unchanged: the escape character ~,
    // alone and doubled, a NUL and line ends. The last command also fails after its output.
    SSHTaskEnBlock task(QString(), {"printf 'a~b\\0c'", "printf 'x\\ny\\n'", "printf '~~'; false"}, nullptr, true);
    QSignalSpy bytes(&task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done));
    QSignalSpy lines(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    QSignalSpy sub(&task, qOverload<int, QByteArray, int>(&SSHTaskEnBlock::done));
    s.connection.addTask(&task);
    QVERIFY(bytes.wait(20000));
    QCOMPARE(task.results, (QList<int>{0, 0, 1}));
    // The length is given because a QByteArray made from the bare literal would end at the NUL,
    // after 3 bytes.
    QCOMPARE(task.subTaskBinaryOutput(0), QByteArray("a~b\0c", 5));
    // Read as text, binary output ends at the first NUL, so the "c" is missing.
    QCOMPARE(task.subTaskOutput(0), QStringList{"a~b"});
    // The text is split at each line end, so the final one leaves an empty last entry.
    QCOMPARE(task.subTaskOutput(1), (QStringList{"x", "y", ""}));
    QCOMPARE(task.subTaskBinaryOutput(2), QByteArray("~~"));
    // The outputs are joined with nothing between them: 5 + 4 + 2 = 11 bytes.
    QCOMPARE(task.binaryOutput(), QByteArray("a~b\0cx\ny\n~~", 11));
    QCOMPARE(bytes.first().at(0).toByteArray(), task.binaryOutput());
    QCOMPARE(bytes.first().at(1).toInt(), 1);
    // The NUL in the first output ends the text of the whole task too: "x" and "y" are not in it.
    QCOMPARE(lines.first().at(0).toStringList(), QStringList{"a~b"});
    QCOMPARE(sub.size(), 3);
    QCOMPARE(sub.at(0).at(1).toByteArray(), QByteArray("a~b\0c", 5));
}

// A connection whose output after the first line is exactly what the test writes.
struct Scripted
{
    Scripted()
    {
        fifo = s.sim.home() + QStringLiteral("/bursts");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        // The mode and the FIFO must be in place before the session is opened, so tests call
        // s.open() only after this constructor.
        s.sim.setPlinkMode(QStringLiteral("scripted"));
        // On Linux, opening a FIFO for reading and writing does not wait for the other side, and a
        // reader sees no end of file while this descriptor is open.
        writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    }
    ~Scripted() { ::close(writer); }
    // A failed QCOMPARE in here leaves only send: the test is marked as failed but goes on with
    // its next line.
    void send(const QByteArray &bytes) { QCOMPARE(::write(writer, bytes.constData(), bytes.size()), bytes.size()); }

    Session s;
    QString fifo;
    int writer = -1;
};

void TestTasks::binarySplitBursts()
{
    // "a~b", NUL, "c" with success, escaped: every place of a cut between two bursts.
    const QByteArray wire("a~~b\0c~0\n", 9);
    // The hard cuts are 2, between the two tildes of an escaped one, 7, between the tilde and the
    // 0 of the end mark, and 8, before the line end that completes it.
    for (int cut = 1; cut < wire.size(); ++cut) {
        Scripted sc;
        QVERIFY(sc.s.open());
        SSHTaskEnBlock task(QString(), QStringLiteral("true"), nullptr, true);
        QSignalSpy partial(&task, qOverload<QByteArray>(&SSHTaskCommand::partialOutput));
        QSignalSpy done(&task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done));
        sc.s.connection.addTask(&task);
        sc.send(wire.left(cut));
        // Waiting for the first part to be handled keeps the two writes from being read as one
        // burst.
        QVERIFY(partial.wait(10000));
        // Even at cut 8, with the result's digit already there, the task must not end before the
        // line end arrives.
        QCOMPARE(done.size(), 0);
        sc.send(wire.mid(cut));
        QVERIFY2(done.wait(10000), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QCOMPARE(done.first().at(0).toByteArray(), QByteArray("a~b\0c", 5));
        QCOMPARE(done.first().at(1).toInt(), 0);
    }
}

void TestTasks::textSplitBursts()
{
    Scripted sc;
    QVERIFY(sc.s.open());
    SSHTaskEnBlock task(QString(), QStringLiteral("true"), nullptr, false);
    QSignalSpy partial(&task, qOverload<QStringList>(&SSHTaskCommand::partialOutput));
    QSignalSpy done(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    sc.s.connection.addTask(&task);
    // Output lines carry a leading dot, which is removed; a line without one is dropped here. The
    // unfinished ".tw" is held back until its line end comes.
    sc.send("login noise\n.one\n.tw");
    QVERIFY(partial.wait(10000));
    QCOMPARE(partial.last().at(0).toStringList(), QStringList{"one"});
    sc.send("o\r\nRC=");
    QVERIFY(partial.wait(10000));
    // Only the newline ends a line, so the carriage return stays in the text. The unfinished "RC="
    // is not passed on as output.
    QCOMPARE(partial.last().at(0).toStringList(), QStringList{"two\r"});
    sc.send("x5\nleft for the next task\n");
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(0).toStringList(), (QStringList{"one", "two\r"}));
    // A result that is no number counts as 0.
    QCOMPARE(done.first().at(1).toInt(), 0);
    // The task reads no further than its result line; the line after it stays in the connection.
    QVERIFY(sc.s.connection.canReadLine());
}

void TestTasks::rerun()
{
    Session s;
    QVERIFY(s.open());
    SSHTaskEnBlock task(QString(), {"echo a", "exit 1"}, nullptr, false);
    QSignalSpy spy(&task, qOverload<int>(&SSHTaskCommand::done));
    // The same task object is queued twice. Results, output and times must start anew: kept from
    // the first run, the results would be 0, 1, 0, 1.
    for (int run = 1; run <= 2; ++run) {
        s.connection.addTask(&task);
        QVERIFY(spy.wait(20000));
        QCOMPARE(task.results, (QList<int>{0, 1}));
        QCOMPARE(task.output(), QStringList{"a"});
        QCOMPARE(task.subTaskTimes.size(), 2);
    }
}

void TestTasks::runCommand()
{
    Session s;
    QVERIFY(s.open());
    QCOMPARE(s.connection.runCommand(QString(), QStringLiteral("uvo -c; exit 5")), 5);
    SSHTaskEnBlock task(QString(), QStringLiteral("echo one; echo two"), nullptr, false);
    // exec returns when the task is done, so its fields can be read on the next line with no spy.
    task.exec(&s.connection);
    QCOMPARE(task.resultCode, 0);
    QCOMPARE(task.output(), (QStringList{"one", "two"}));
    QCOMPARE(s.sim.commandLog(), QStringList{"uvo -c"});
}

void TestTasks::synchronousDeathFails()
{
    Session s;
    QVERIFY(s.open());
    // The session dies in the middle of the command: failure, not 0 with no output.
    QCOMPARE(s.connection.runCommand(QString(), QStringLiteral("echo partial; sim-die; sleep 5")), 1);
    QCOMPARE(s.connection.state, int(SSHConnection::Failed));
    // The failed command must leave the queue as well, not stay there to be sent again.
    QVERIFY(s.connection.taskQueue.isEmpty());
    // On a dead connection that never reconnects, the wait ends at once.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(s.connection.runCommand(QString(), QStringLiteral("true")), 1);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(s.connection.taskQueue.isEmpty());
}

void TestTasks::deathFailsEachSubCommand()
{
    // A connection whose tasks fail on its death (the editor's): the session dies in the
    // second of three sub-commands. The first keeps its result; the second and the third
    // report a failure one by one, then the task does: none is left without a result.
    Session s(3 | (2 << 2));
    QVERIFY(s.open());
    SSHTaskEnBlock task(QString(), {"echo a", "echo partial; sim-die; sleep 5", "echo c"}, nullptr, false);
    std::unique_ptr<DoneList> done(doneLog(&task));
    QSignalSpy whole(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    s.connection.addTask(&task);
    QVERIFY(whole.wait(20000));
    // The list has no (-1, 1) at this point: the end of the task is seen through the overload that
    // whole watches.
    QCOMPARE(*done, (DoneList{{0, 0}, {1, 1}, {2, 1}}));
    QCOMPARE(task.results, (QList<int>{0, 1, 1}));
    QCOMPARE(whole.first().at(1).toInt(), 1);
    // A result of 1 can also be a command's own, as in rerun; this flag says that the session was
    // lost.
    QVERIFY(task.connectionLost);
}

void TestTasks::unsendableNamesAreRefused_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("text") << false;
    QTest::newRow("binary") << true;
}

// "€" has no place in the appliance's character set: sent, it would name another file.
void TestTasks::unsendableNamesAreRefused()
{
    QFETCH(bool, binary);
    Session s;
    QVERIFY(s.open());
    SSHTaskEnBlock task(QString(), {QStringLiteral("uvo ps x") + QChar(0x20ac), "uvo -c"}, nullptr, binary);
    task.exec(&s.connection);
    // The refusal counts as a failure of that sub-command alone: it gets 1, and the next one still
    // runs and gets 0.
    QCOMPARE(task.results, (QList<int>{1, 0}));
    // The reason is put where the command's output would be, and can be read as text for a binary
    // task too.
    QVERIFY2(task.subTaskOutput(0).join('\n').contains("cannot send this command to Velkor: its character U+20AC"),
             qPrintable(task.subTaskOutput(0).join('\n')));
    // Only the sendable command ran.
    QCOMPARE(s.sim.commandLog(), QStringList{"uvo -c"});
}

// The moc file is included below because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(TestTasks)
#include "test_tasks.moc"
