// The connection: plink's start, prompts and errors, the queue, and the failure
// policies, through the fake plink on the simulated appliance.
#include "gui/transport/sshsinglecommand.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/session.h"

#include <QDir>
#include <QTextEdit>
#include <QtTest>

#include <signal.h>

// Drives an SSHConnection against the fake plink of a simulated appliance and compares what the
// connection did with what the fake logged. A Session holds the simulator and the connection; a
// plink mode has to be set before the connection starts, since it decides how the fake behaves.
// The evidence comes from three places: the connection's state and queue, the dialogs an answerer
// caught, and the log of plink's starts, arguments and answers. Tasks belong to the test and reach
// the connection by pointer, so their lifetime is part of what the queue tests try out.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void environment();
    void password_data();
    void password();
    void hostKeyPrompts_data();
    void hostKeyPrompts();
    void changedHostKeyIsRefusedByEnter();
    void accessDenied();
    void refusedThenAskedAgain();
    void otherErrorOutput();
    void otherPromptAnswered();
    void queue();
    void killedDuringTask_data();
    void killedDuringTask();
    void closeFailsRunningTask();
    void abortWhileConnecting();
    void singleCommand();
};

void TestConnection::initTestCase()
{
    // A skip raised in initTestCase makes Qt Test leave out the whole class, so the tests below
    // need no check of their own.
    SKIP_WITHOUT_APPLIANCE();
}

void TestConnection::environment()
{
    Session s;
    // Both names are set before open(), because a child takes its environment when it starts. One
    // has to reach plink, the other must be held back.
    qputenv("SSH_AUTH_SOCK", "/tmp/agent.sock");
    qputenv("VELKOR_NOT_PASSED", "1");
    QVERIFY(s.open());
    qunsetenv("VELKOR_NOT_PASSED");
    const QStringList log = s.sim.plinkLog();
    const QString env = log.filter(QRegularExpression("^ENV ")).value(0);
    // Drops the four characters of "ENV " and splits the rest at spaces: "ENV HOME PWD" gives HOME
    // and PWD. If no such line was logged, env is empty and the comparison below fails.
    QStringList names = env.mid(4).split(' ', Qt::SkipEmptyParts);
    for (const char *added : {"PWD", "SHLVL", "_"})  // what the fake's own shell adds
        names.removeAll(added);
    // The whole list is compared, so a variable that slips through fails the test just as a
    // missing one does.
    QCOMPARE(names, (QStringList{"HOME", "PLINK_PROTOCOL", "SSH_AUTH_SOCK"}));
}

void TestConnection::password_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("expected");
    // The quote and the space would be special to a shell; they must reach the password file
    // unchanged.
    QTest::newRow("entered") << false << "PWFILE 600 s3cr'et word";
    // Cancelling does not stop plink from being started. The log entry is compared as a whole, so
    // nothing may follow the last space.
    QTest::newRow("cancelled: empty password") << true << "PWFILE 600 ";
}

void TestConnection::password()
{
    QFETCH(bool, cancel);
    QFETCH(QString, expected);
    Session s;
    ModalAnswerer answerer;
    answerer.inputText = QStringLiteral("s3cr'et word");
    answerer.cancelInput = cancel;
    // Files of other runs may already lie in the temporary directory, so the end of the test
    // compares with this list instead of expecting none.
    const QStringList before = QDir::temp().entryList({"velkor-pw-*"});
    QVERIFY(s.open(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString())));
    QCOMPARE(answerer.inputLabels, QStringList{"Enter the password to connect to fw1"});

    const QList<QStringList> starts = s.sim.plinkStarts();
    // One start shows that the password was not obtained by letting a first plink fail and
    // starting a second.
    QCOMPARE(starts.size(), 1);
    const QStringList args = starts.first();
    QCOMPARE(args.value(0), QStringLiteral("-pwfile"));
    // The second argument is the password file's path, which differs from run to run, so the
    // comparison resumes at the third. The parameters named the host alone; port 22 and root were
    // filled in.
    QCOMPARE(args.mid(2), (QStringList{"-C", "-T", "-ssh", "-P", "22", "-l", "root", "fw1",
                                       "echo 'ok';exec /usr/local/velkor/bin/gui-pty-helper /usr/local/bin/bash"}));
    // Other users of a machine can often read a process's arguments. The search stops before the
    // quote, so an escaped form of the password would be found too.
    QVERIFY(!s.sim.plinkLog().filter("ARGS").join('\n').contains("s3cr"));
    QVERIFY(s.sim.plinkLog().contains(expected));
    // Nothing of the file is left behind.
    QCOMPARE(QDir::temp().entryList({"velkor-pw-*"}), before);
}

void TestConnection::hostKeyPrompts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("explanation");
    const QString trust = "If you trust this host, press 'Yes'.";
    const QString expect = "If you were expecting this change and trust the new key, press 'Yes'";
    QTest::newRow("new key, yes") << "hostkey" << QMessageBox::Yes << "ANSWER y" << int(SSHConnection::Connected) << trust;
    // No is typed as an empty answer, which plink takes as abandoning the connection, hence
    // Failed.
    QTest::newRow("new key, no") << "hostkey" << QMessageBox::No << "ANSWER " << int(SSHConnection::Failed) << trust;
    // plink is slow: its question comes in two pieces, still one question.
    QTest::newRow("new key in pieces, yes") << "slowhostkey" << QMessageBox::Yes << "ANSWER y"
                                            << int(SSHConnection::Connected) << trust;
    QTest::newRow("changed key, yes") << "changedkey" << QMessageBox::Yes << "ANSWER y" << int(SSHConnection::Connected)
                                      << expect;
    QTest::newRow("changed key, no") << "changedkey" << QMessageBox::No << "ANSWER " << int(SSHConnection::Failed)
                                     << expect;
}

void TestConnection::hostKeyPrompts()
{
    QFETCH(QString, mode);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, typed);
    QFETCH(int, state);
    QFETCH(QString, explanation);
    Session s;
    s.sim.setPlinkMode(mode);
    ModalAnswerer answerer(answer);
    // The result is left unchecked because the rows with No do not connect; the state tells the
    // outcomes apart.
    s.open();
    QCOMPARE(s.connection.state, state);
    // One box for one question: if each piece of the slow question opened its own, there would be
    // two texts.
    QCOMPARE(answerer.texts.size(), 1);
    // Without a fixed format, Qt would render text that looks like HTML as markup.
    QCOMPARE(answerer.formats.value(0), Qt::PlainText);
    QVERIFY(answerer.texts.first().contains(explanation));
    // Plink's closing question expects typed input, so it must be cut from a box that is answered
    // by buttons.
    QVERIFY(!answerer.texts.first().contains("Store key in cache"));
    QVERIFY(s.sim.plinkLog().contains(typed));
}

// The warning's default button is No: Enter pressed on it abandons the connection.
void TestConnection::changedHostKeyIsRefusedByEnter()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("changedkey"));
    QStringList texts;
    // The first function picks out message boxes, the second handles one that is shown. The text
    // is taken before the key press, since that closes the box. No button is named, so the default
    // one decides.
    ShownDialogs enter([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&texts](QWidget *w) {
                           texts << static_cast<QMessageBox *>(w)->text();
                           QTest::keyClick(w, Qt::Key_Return);
                       });
    s.open();
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts.first().contains("If you were expecting this change"));
    QCOMPARE(s.connection.state, int(SSHConnection::Failed));
    // The same empty answer as for an explicit No in hostKeyPrompts.
    QVERIFY(s.sim.plinkLog().contains("ANSWER "));
}

void TestConnection::accessDenied()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("denied"));
    ModalAnswerer answerer;
    answerer.inputText = QStringLiteral("wrong");
    QSignalSpy error(&s.connection, &SSHConnection::connectionError);
    QSignalSpy ended(&s.connection, qOverload<int>(&SSHConnection::finished));
    QVERIFY(!s.open(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString())));
    QCOMPARE(s.connection.state, int(SSHConnection::Failed));
    // The refusal is reported through the signal and errorText, not through a box of the
    // connection's own.
    QVERIFY(answerer.texts.isEmpty());
    // wait() sees just the signals that come after its call. If plink already ended during open(),
    // it times out and the count decides.
    QVERIFY(ended.wait(5000) || ended.size() == 1);
    QCOMPARE(error.size(), 1);
    QVERIFY(error.first().at(0).toString().contains("Access denied"));
    QVERIFY(s.connection.errorText.contains("Access denied"));
    QCOMPARE(ended.first().at(0).toInt(), 1);
}

// A refused password followed by another password question ends the attempt with
// plink's text at once: nothing would ever answer it.
void TestConnection::refusedThenAskedAgain()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("deniedprompt"));
    ModalAnswerer answerer;
    answerer.inputText = QStringLiteral("wrong");
    QSignalSpy error(&s.connection, &SSHConnection::connectionError);
    QElapsedTimer took;
    took.start();
    s.connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString()));
    // The event loop must run for plink's output to be read. A connection that waited for an
    // answer to the second question would still be Connecting at the limit.
    QVERIFY(QTest::qWaitFor([&] { return s.connection.state != SSHConnection::Connecting; }, 10000));
    QVERIFY(took.elapsed() < 10000);
    QCOMPARE(s.connection.state, int(SSHConnection::Failed));
    QVERIFY(error.wait(5000) || error.size() == 1);
    QVERIFY(error.first().at(0).toString().contains("Access denied"));
    QVERIFY(answerer.texts.isEmpty());
}

void TestConnection::otherErrorOutput()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("stderr"));
    ModalAnswerer answerer;
    // Error output that the connection does not recognise is shown, but does not stop it from
    // connecting.
    QVERIFY(s.open());
    QCOMPARE(answerer.texts, QStringList{"Plink gave the following error output:\n<b>Warning</b> & more\n"});
    QCOMPARE(answerer.formats, QList<Qt::TextFormat>{Qt::PlainText});
}

void TestConnection::otherPromptAnswered()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("prompt"));
    ModalAnswerer answerer;
    QVERIFY(!s.open());
    // An unknown question gets an empty answer rather than silence, which could leave plink
    // waiting.
    QVERIFY(s.sim.plinkLog().contains("ANSWER "));
    QCOMPARE(answerer.texts.size(), 1);
}

void TestConnection::queue()
{
    Session s;
    SSHTaskEnBlock first(QString(), QStringLiteral("echo 1"), nullptr, false);
    // On the heap because it is destroyed while queued. Its command would leave a file behind, so
    // a run could be detected.
    auto *deleted = new SSHTaskEnBlock(QString(), QStringLiteral("touch /usr/local/velkor/deleted"), nullptr, false);
    SSHTaskEnBlock last(QString(), QStringLiteral("echo 3"), nullptr, false);
    deleted->changesAppliance = true;  // the machinery beneath the door
    QSignalSpy up(&s.connection, &SSHConnection::successfullyConnected);
    QSignalSpy firstDone(&first, qOverload<int>(&SSHTaskCommand::done));
    QSignalSpy lastDone(&last, qOverload<int>(&SSHTaskCommand::done));
    s.connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false));
    // Queued while connecting: started on the first line, one after the other.
    s.connection.addTask(&first);
    s.connection.addTask(deleted);
    s.connection.addTask(&last);
    QCOMPARE(s.connection.indexOfTask(&last), 2);
    // Nothing has been started yet: -1 is the code of a task without a result.
    QCOMPARE(first.resultCode, -1);
    // Destroying a queued task has to take it out of the queue, or the connection would reach a
    // dangling pointer at its turn.
    delete deleted;
    QVERIFY(lastDone.wait(20000));
    QCOMPARE(up.size(), 1);
    QCOMPARE(firstDone.size(), 1);
    QCOMPARE(last.output(), QStringList{"3"});
    QVERIFY(s.sim.readFile("/usr/local/velkor/deleted").isNull() &&
            !QFile::exists(s.sim.hostPath("/usr/local/velkor/deleted")));
    QVERIFY(s.connection.taskQueue.isEmpty());

    // A waiting task can be taken out; the running one stays.
    SSHTaskEnBlock slow(QString(), QStringLiteral("sleep 0.5"), nullptr, false);
    SSHTaskEnBlock waiting(QString(), QStringLiteral("echo w"), nullptr, false);
    s.connection.addTask(&slow);
    s.connection.addTask(&waiting);
    s.connection.addTask(&waiting);
    // The queue now holds slow at 0 and the same waiting task at 1 and 2; the search from the end
    // finds 2.
    QCOMPARE(s.connection.lastIndexOfTask(&waiting), 2);
    QVERIFY(!s.connection.removeWaitingTask(&slow));
    // One call removes both entries, as the index of -1 below shows.
    QVERIFY(s.connection.removeWaitingTask(&waiting));
    QCOMPARE(s.connection.indexOfTask(&waiting), -1);
    QCOMPARE(s.connection.indexOfTask(&slow), 0);
}

void TestConnection::killedDuringTask_data()
{
    QTest::addColumn<int>("policy");
    QTest::newRow("5: keep the task") << 5;
    QTest::newRow("11: fail it, reconnect on demand") << 11;
    QTest::newRow("13: reconnect at once") << 13;
}

void TestConnection::killedDuringTask()
{
    QFETCH(int, policy);
    Session s(policy);
    QVERIFY(s.open());
    // The marker file tells a first run from a repeated one: the first creates it, prints "first"
    // and sleeps, a repeat would print "second" at once.
    SSHTaskEnBlock task(QString(),
                        QStringLiteral("if [ -e /usr/local/velkor/once ]; then echo second; "
                                       "else touch /usr/local/velkor/once; echo first; sleep 10; fi"),
                        nullptr, false);
    task.changesAppliance = true;  // the machinery beneath the door
    QSignalSpy partial(&task, qOverload<QStringList>(&SSHTaskCommand::partialOutput));
    QSignalSpy done(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    QSignalSpy ended(&s.connection, qOverload<int>(&SSHConnection::finished));
    s.connection.addTask(&task);
    // Seeing the output proves that the command was sent and is running. A kill before that could
    // hit a task still waiting, which is treated differently.
    QVERIFY(QTest::qWaitFor([&] { return task.textBuffer.contains("first"); }, 20000));
    ::kill(pid_t(s.connection.processId()), SIGKILL);
    QVERIFY(ended.wait(10000));

    if (policy == 5) {
        // The queue is kept, but not the task it had sent: the appliance may be running it.
        QCOMPARE(s.connection.state, int(SSHConnection::Failed));
        QCOMPARE(done.size(), 1);
        QCOMPARE(task.runEnd(), SSHTaskCommand::RunUnconfirmed);
        QCOMPARE(s.connection.indexOfTask(&task), -1);
        // Never reconnects: a new task only waits.
        SSHTaskEnBlock next(QString(), QStringLiteral("true"), nullptr, false);
        s.connection.addTask(&next);
        QCOMPARE(s.sim.plinkStarts().size(), 1);
        QCOMPARE(s.connection.taskQueue.size(), 1);
        QCOMPARE(s.connection.currentPolicy, 5);
    } else if (policy == 11) {
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(1).toInt(), 1);
        // The line that had arrived before the kill is kept in the failed task's output.
        QCOMPARE(done.first().at(0).toStringList(), QStringList{"first"});
        QVERIFY(s.connection.taskQueue.isEmpty());
        QCOMPARE(s.sim.plinkStarts().size(), 1);
        SSHTaskEnBlock next(QString(), QStringLiteral("echo again"), nullptr, false);
        QSignalSpy nextDone(&next, qOverload<int>(&SSHTaskCommand::done));
        s.connection.addTask(&next);
        QVERIFY(nextDone.wait(20000));
        QCOMPARE(next.output(), QStringList{"again"});
        // The count was still 1 before next was queued, so the second start is due to that demand.
        QCOMPARE(s.sim.plinkStarts().size(), 2);
    } else {
        // Reconnecting at once sends only what was never sent: this task ends unconfirmed.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().at(1).toInt(), 1);
        QCOMPARE(task.runEnd(), SSHTaskCommand::RunUnconfirmed);
        SSHTaskEnBlock next(QString(), QStringLiteral("echo again"), nullptr, false);
        next.exec(&s.connection);
        QCOMPARE(next.output(), QStringList{"again"});
        // The marker file exists by now, so "second" would betray that the command had been sent
        // again.
        QVERIFY(!task.textBuffer.contains("second"));
    }
}

void TestConnection::closeFailsRunningTask()
{
    Session s(5);
    QVERIFY(s.open());
    SSHTaskEnBlock task(QString(), QStringLiteral("sleep 10"), nullptr, false);
    QSignalSpy done(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
    s.connection.addTask(&task);
    // Lets the event loop send the task, so that close() meets a running one.
    QTest::qWait(200);
    s.connection.close(false, 10);
    // No wait comes between: the task has to be failed by the time close() returns.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(1).toInt(), 1);
    QCOMPARE(s.connection.state, int(SSHConnection::Failed));
    // Reconnects on the next demand, once; then the policy is 5 again.
    SSHTaskEnBlock next(QString(), QStringLiteral("echo back"), nullptr, false);
    QSignalSpy nextDone(&next, qOverload<int>(&SSHTaskCommand::done));
    s.connection.addTask(&next);
    QVERIFY(nextDone.wait(20000));
    QCOMPARE(s.connection.currentPolicy, 5);
    // A new task after a kill under policy 5 just waits, as killedDuringTask shows; after close()
    // it brings the second start.
    QCOMPARE(s.sim.plinkStarts().size(), 2);
}

void TestConnection::abortWhileConnecting()
{
    Session s;
    s.sim.setPlinkMode(QStringLiteral("silent"));
    ModalAnswerer answerer;
    // The silent plink gives the connection nothing to react to, so the cancelled progress dialog
    // is what ends the attempt.
    answerer.cancelProgress = true;
    QWidget parent;
    s.connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false), true,
                               &parent);
    QCOMPARE(s.connection.state, int(SSHConnection::Aborted));
    // The connection's own state field hides QProcess::state(), so the base class has to be named.
    // The process must be gone too, not just the attempt marked as aborted.
    QCOMPARE(s.connection.QProcess::state(), QProcess::NotRunning);
}

void TestConnection::singleCommand()
{
    ApplianceSimulator sim;
    QTextEdit log;
    // A plain runner too carries only a read.
    SSHSingleCommand command(nullptr, QStringLiteral("uvo status 'a b'"),
                             SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false), QString());
    command.setLogWidget(&log);
    sim.setAnswer("uvo status", 3, "CAPA + ZEVCI\n<i>\n");
    command.exec();
    QCOMPARE(command.exitCode(), 3);
    // The output's final newline leaves an empty last element.
    QCOMPARE(command.output(), (QStringList{"CAPA + ZEVCI", "<i>", ""}));
    QCOMPARE(sim.plinkStarts().value(0).last(), QStringLiteral("exec /usr/local/velkor/bin/gui-pty-helper "
                                                               "uvo status 'a b'"));
    // Read back as plain text: a tag inserted as markup would have vanished from the log.
    QVERIFY(log.toPlainText().contains("<i>"));
    QVERIFY(log.toPlainText().contains("Command exited with code 3."));
}

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
