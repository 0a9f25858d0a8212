// The commit procedure against the simulated appliance, reached the real way (plink and
// pscp to an OpenSSH server on 127.0.0.1 inside the simulator).
#include "tests/kit/appliance_bytes.h"
#include "gui/editor/commitprocedure.h"
#include "gui/editor/synchronizecomponents.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/scripted_answers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString dir = QStringLiteral("/usr/local/velkor/conf/");
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\nsystem gw { hostname gw; }\n";

// The commands of the commit, with the check-in messages they read.
QStringList commitCommands(const QStringList &log)
{
    QStringList out;
    for (const QString &line : log)
        if (line.startsWith("cml ") || line.startsWith("uvo apply") || line.startsWith("stdin ") ||
            line.startsWith("zevci "))
            out << line;
    return out;
}

} // namespace

class TestCommitProcedure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void happyPath();
    void lockHeldByAnother_data();
    void lockHeldByAnother();
    void failingApplyOfOneSystem();
    void changedFileOfNoSectionIsKept();
    void lostGenerationIsNotRunTwice();
    void lostApplyIsNotRetried();
    void changeOfAClientGoneIsRefused_data();
    void changeOfAClientGoneIsRefused();
    void lostCheckInIsConfirmed_data();
    void lostCheckInIsConfirmed();
    void lostChangeLookEndsTheCommit_data();
    void lostChangeLookEndsTheCommit();
    void cleanupTestCase();

private:
    // How often the step log shows COMMAND started.
    int starts(const QString &command) const;
    // Kills the appliance's sessions once the step log shows COMMAND started (again).
    void cutWhenStarted(QTimer &timer, const QString &command);
    // Waits until the command that started as COMMAND has ended on the appliance.
    bool endedOnAppliance(const QString &command);
    bool run(const CommitChoice &choice, const QStringList &answers, QStringList *texts = nullptr);

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> connection;
    std::unique_ptr<RemoteFilesManager> files;
    QTemporaryDir scratch;
};

void TestCommitProcedure::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    connection = connectTrusting(*sim, 60000);
    QVERIFY(connection);
}

void TestCommitProcedure::init()
{
    ChangingCommand::forgetAll();
    // A test that cut the sessions leaves a dead connection behind.
    if (connection->state != SSHConnection::Connected) {
        files.reset();
        connection = connectTrusting(*sim, 60000);
        QVERIFY(connection);
    }
    sim->writeFile(conf, "old\n");
    // A fresh history: a check-in of the same tree again would make no revision.
    QFile::remove(sim->hostPath(conf + ",v"));
    // The lock the editor takes when it opens the configuration.
    ChangingCommand lock(connection.get(), QString(), "cml -l -f " + conf, "cml -l -f " + conf,
                         {Touched::configuration()}, nullptr);
    lock.exec();
    QVERIFY2(lock.end().output().filter(QRegularExpression("^RCSL-730-N ")).size() == 1,
             qPrintable(lock.end().output().join('\n')));
    QFile::resize(sim->hostPath("/commands.log"), 0);
    files = std::make_unique<RemoteFilesManager>(connection.get());
}

void TestCommitProcedure::cleanup()
{
    files.reset();
    for (const char *answer : {"/.sim/cml.answers/c", "/.sim/cml.answers/s", "/.sim/uvo.apply/gw"})
        QFile::remove(sim->hostPath(answer));
    for (const char *held : {"cml -f", "cml -s", "uvo apply"})
        sim->holdAnswer(held, false);
}

void TestCommitProcedure::cleanupTestCase()
{
    files.reset();
    connection.reset();
    if (sim)
        sim->stopServer();
}

int TestCommitProcedure::starts(const QString &command) const
{
    int n = 0;
    for (const QString &line : sim->stepLog())
        if (line.startsWith("start ") && line.section(' ', 2).startsWith(command))
            ++n;
    return n;
}

void TestCommitProcedure::cutWhenStarted(QTimer &timer, const QString &command)
{
    const int earlier = starts(command);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this, &timer, command, earlier] {
        if (starts(command) > earlier) {
            timer.stop();
            sim->killSessions();
        }
    });
    timer.start(20);
}

bool TestCommitProcedure::endedOnAppliance(const QString &command)
{
    // By the process list: a command whose session went may die of its output's broken pipe.
    return QTest::qWaitFor([&] { return sim->runningCommands().filter(command).isEmpty(); }, 120000);
}

bool TestCommitProcedure::run(const CommitChoice &choice, const QStringList &answers, QStringList *texts)
{
    QTextEdit log;
    bool abort = false;
    NoSynchronizeComponents synchronize;
    const QString saved = scratch.filePath("tree.cml");
    CommitProcedure procedure(
        files.get(), &log, nullptr,
        [&] {
            QFile f(saved);
            return f.open(QIODevice::WriteOnly) && f.write(tree) == tree.size() ? saved : QString();
        },
        nullptr, &synchronize, &abort);
    ScriptedAnswers boxes(answers);
    const bool committed = procedure.run(choice);
    if (texts)
        *texts = boxes.texts;
    return committed;
}

void TestCommitProcedure::happyPath()
{
    const QString shared = dir + "new key's.pem";
    const QByteArray key = "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n";
    QVERIFY(files->setFileData(shared, key, true));
    CommitChoice choice;
    choice.configPath = conf;
    choice.sharedFiles = {shared};
    choice.systems = {"gw", "gw 2"};
    const QString message = "it's $(x) `y`";
    QStringList texts;
    QVERIFY(run(choice, {message, "OK"}, &texts));

    QCOMPARE(commitCommands(sim->commandLog()),
             (QStringList{"cml -c -f /usr/local/velkor/conf/velkor.cml",
                          "cml -s -f /usr/local/velkor/conf/velkor.cml", "stdin " + message,
                          "zevci /usr/local/velkor/conf/new\\ key\\'s.pem", "stdin File created by Velkor GUI",
                          "zevci /usr/local/velkor/conf/new\\ key\\'s.pem", "stdin " + message,
                          "cml -f /usr/local/velkor/conf/velkor.cml -gk", "uvo apply gw", "uvo apply gw\\ 2"}));
    QCOMPARE(sim->readFile(conf), tree);
    QCOMPARE(sim->readFile(shared), key);
    // The key was made private before its contents arrived.
    QCOMPARE(QFileInfo(sim->hostPath(shared)).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    QProcess rlog;
    rlog.start("rlog", {sim->hostPath(shared) + ",v"});
    QVERIFY(rlog.waitForFinished(10000));
    const QString history = QString::fromUtf8(rlog.readAllStandardOutput());
    QVERIFY2(history.contains("revision 1.1") && history.contains("File created by Velkor GUI"), qPrintable(history));
    QVERIFY2(history.contains("revision 1.2") && history.contains(message), qPrintable(history));
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.last().startsWith("The configuration has been successfully uploaded to Velkor, generated and applied."));
}

void TestCommitProcedure::lockHeldByAnother_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("break it") << "Yes"
                              << QStringList{"cml -c -f /usr/local/velkor/conf/velkor.cml",
                                             "cml -L -f /usr/local/velkor/conf/velkor.cml",
                                             "cml -s -f /usr/local/velkor/conf/velkor.cml", "stdin m"};
    QTest::newRow("leave it") << "No" << QStringList{"cml -c -f /usr/local/velkor/conf/velkor.cml"};
}

void TestCommitProcedure::lockHeldByAnother()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, commands);
    sim->writeFile("/.sim/cml.answers/c",
                   "1\nRCSL-739-E Configuration is locked by 'bob' (2026/12/01 10:00 <admin>)\n");
    CommitChoice choice;
    choice.configPath = conf;
    choice.generate = choice.apply = false;
    QStringList texts;
    QCOMPARE(run(choice, {answer, "m", "OK"}, &texts), answer == "Yes");
    QCOMPARE(commitCommands(sim->commandLog()), commands);
    QCOMPARE(texts.value(0), "The configuration is currently locked by 'bob'\n\nLocked / Last modification: "
                             "2026/12/01 10:00 <admin>.\n\nDo you want to break the lock and continue?");
}

void TestCommitProcedure::failingApplyOfOneSystem()
{
    sim->writeFile("/.sim/uvo.apply/gw", "3\nuvo: <b>broken</b>\nsecond line\n");
    CommitChoice choice;
    choice.configPath = conf;
    choice.systems = {"gw", "gw2"};
    QStringList texts;
    QVERIFY(!run(choice, {"m", "Ignore", "OK"}, &texts));
    const QStringList commands = commitCommands(sim->commandLog());
    QCOMPARE(commands.mid(commands.size() - 2), (QStringList{"uvo apply gw", "uvo apply gw2"}));
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts[1], "Velkor GUI failed to apply system gw!\n\nuvo: <b>broken</b>\nsecond line");
    QVERIFY2(texts[2].contains("Not applied: gw") && !texts[2].contains("successfully"), qPrintable(texts[2]));
}

void TestCommitProcedure::changedFileOfNoSectionIsKept()
{
    const QString orphan = dir + "orphan.txt";
    QVERIFY(files->setFileText(orphan, applianceText("kept\n"), true));
    CommitChoice choice;
    choice.configPath = conf;
    choice.generate = false;
    QStringList texts;
    QVERIFY(!run(choice, {"m", "OK"}, &texts));
    QVERIFY2(texts.value(1).contains("Kept, named by no shared-file section: " + orphan) &&
                 !texts.value(1).contains("successfully"),
             qPrintable(texts.value(1)));
    QVERIFY(files->contains(orphan));
    QCOMPARE(files->modifiedFiles(), QStringList{orphan});
}

// The session goes while the generator runs: the commit says that it may still run, not
// that it failed, and the next commit starts no second generator beside it.
void TestCommitProcedure::lostGenerationIsNotRunTwice()
{
    const QString generator = "cml -f " + conf + " -gk";
    sim->holdAnswer(generator, true);
    CommitChoice choice;
    choice.configPath = conf;
    choice.apply = false;
    QTimer cut;
    cutWhenStarted(cut, generator);
    QStringList texts;
    QVERIFY(!run(choice, {"m", "OK"}, &texts));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].startsWith("The connection to Velkor was lost while it ran") && texts[1].contains("-gk") &&
                 texts[1].contains("still run"),
             qPrintable(texts[1]));
    QVERIFY(sim->runningCommands().filter(generator).size() == 1);

    // The next commit, on a new connection, is refused before it changes anything.
    files.reset();
    connection = connectTrusting(*sim, 60000);
    QVERIFY(connection);
    files = std::make_unique<RemoteFilesManager>(connection.get());
    const int before = int(sim->commandLog().size());
    QVERIFY(!run(choice, {"m", "OK"}, &texts));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains("-gk") && !texts[0].contains("Failed"), qPrintable(texts[0]));
    QCOMPARE(commitCommands(sim->commandLog().mid(before)), QStringList());
    QCOMPARE(sim->commandLog().filter(QRegularExpression("^cml -f .* -gk$")).size(), 1);

    // Once it ended, a commit generates again.
    sim->holdAnswer(generator, false);
    QVERIFY(endedOnAppliance(generator));
    QVERIFY(run(choice, {"m", "OK"}, &texts));
    QCOMPARE(sim->commandLog().filter(QRegularExpression("^cml -f .* -gk$")).size(), 2);
}

// An apply whose session goes is no failed apply: no Retry is offered, none sent.
void TestCommitProcedure::lostApplyIsNotRetried()
{
    sim->holdAnswer("uvo apply gw", true);
    CommitChoice choice;
    choice.configPath = conf;
    choice.systems = {"gw"};
    QTimer cut;
    cutWhenStarted(cut, "uvo apply gw");
    QStringList texts;
    QVERIFY(!run(choice, {"m", "Retry", "Retry"}, &texts));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].contains("lost while it ran \"uvo apply ") && texts[1].contains("system gw") &&
                 !texts[1].contains("failed"),
             qPrintable(texts[1]));
    sim->holdAnswer("uvo apply gw", false);
    QVERIFY(endedOnAppliance("uvo apply gw"));
    QCOMPARE(sim->commandLog().filter("uvo apply").size(), 1);
}

void TestCommitProcedure::changeOfAClientGoneIsRefused_data()
{
    QTest::addColumn<QString>("held");  // what a client that died left running
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("generate");
    QTest::newRow("generation") << "cml -f " + conf + " -gk" << "cml -f " + conf + " -gk" << true;
    QTest::newRow("check-in, no generation") << "cml -s -f " + conf << "echo m | cml -s -f " + conf << false;
}

// A client that died during a generation or a check-in left it running: a new client's
// commit is refused, naming it, and nothing of the commit is sent (Generate on or off).
void TestCommitProcedure::changeOfAClientGoneIsRefused()
{
    QFETCH(QString, held);
    QFETCH(QString, sent);
    QFETCH(bool, generate);
    sim->holdAnswer(held, true);
    {
        std::unique_ptr<SSHConnection> dead = connectTrusting(*sim, 60000);
        QVERIFY(dead);
        auto *task = new SSHTaskEnBlock(QString(), sent, dead.get(), false);
        // The other client's own door sent it.
        task->changesAppliance = true;
        dead->addTask(task);
        QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter(held).isEmpty(), 60000);
        dead->kill();
        dead->waitForFinished(30000);
    }
    const int before = int(sim->commandLog().size());
    CommitChoice choice;
    choice.configPath = conf;
    choice.generate = choice.apply = generate;
    choice.systems = {"gw"};
    QStringList texts;
    QVERIFY(!run(choice, {"m", "OK"}, &texts));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(held), qPrintable(texts[0]));
    QCOMPARE(commitCommands(sim->commandLog().mid(before)), QStringList());
    sim->holdAnswer(held, false);
    QVERIFY(endedOnAppliance(held));
}

void TestCommitProcedure::lostCheckInIsConfirmed_data()
{
    QTest::addColumn<QString>("end");  // what the check-in does once its session went
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("runs on") << "hold" << false << "still run";
    QTest::newRow("made the revision") << "revision" << true << "successfully uploaded";
    QTest::newRow("made none") << "none" << false << "Failed to check in";
}

// The check-in's session goes: "failed" only when a new session shows no new revision.
void TestCommitProcedure::lostCheckInIsConfirmed()
{
    QFETCH(QString, end);
    QFETCH(bool, committed);
    QFETCH(QString, shown);
    const QString checkIn = "cml -s -f " + conf;
    if (end == "none")
        sim->writeFile("/.sim/cml.answers/s", "1\n");
    sim->holdAnswer(checkIn, true);
    QTimer cut;
    const int earlier = starts("cml -s ");
    QObject::connect(&cut, &QTimer::timeout, &cut, [&] {
        const QRegularExpression checkIns("^cml -s ");
        const QList<ApplianceSimulator::Step> started = sim->steps(checkIns);
        if (started.size() <= earlier)
            return;
        cut.stop();
        sim->killSessions();
        if (end == "hold")
            return;
        // It ends before the client, still in this call, sees its session go.
        sim->holdAnswer(checkIn, false);
        const qsizetype index = started.size() - 1;
        QElapsedTimer waited;
        waited.start();
        while (!sim->steps(checkIns).value(index).ended() && waited.elapsed() < 60000)
            QThread::msleep(20);
    });
    cut.start(20);
    CommitChoice choice;
    choice.configPath = conf;
    choice.generate = choice.apply = false;
    QStringList texts;
    QCOMPARE(run(choice, {"m", "No", "OK"}, &texts), committed);
    QVERIFY2(texts.join('|').contains(shown), qPrintable(texts.join('|')));
    if (end != "none")
        QVERIFY2(!texts.join('|').contains("Failed"), qPrintable(texts.join('|')));
    sim->holdAnswer(checkIn, false);
    QVERIFY(endedOnAppliance("cml -s"));
    QCOMPARE(starts("cml -s "), earlier + 1);
}

void TestCommitProcedure::lostChangeLookEndsTheCommit_data()
{
    QTest::addColumn<bool>("shared");  // the look at a shared file's copy, or the configuration's
    QTest::newRow("configuration") << false;
    QTest::newRow("shared file") << true;
}

// Before a downloaded file is written over, the commit looks (md5 -q) whether it was changed
// on the appliance since; that look's session killed while it runs is no "unchanged": the
// commit ends there saying why, and nothing is uploaded, generated or applied after it.
void TestCommitProcedure::lostChangeLookEndsTheCommit()
{
    QFETCH(bool, shared);
    const QString path = shared ? dir + "looked.txt" : conf;
    sim->writeFile(path, "old\n");
    QString name;
    QVERIFY(files->file(path, name, false));
    if (shared)
        QVERIFY(files->setFileText(path, applianceText("new\n"), true));
    const QString look = "md5 -q " + path;
    sim->holdAnswer(look, true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(look, false); });
    CommitChoice choice;
    choice.configPath = conf;
    choice.systems = {"gw"};
    if (shared)
        choice.sharedFiles = {path};
    const int looks = starts(look);
    QTimer cut;
    cutWhenStarted(cut, look);
    QStringList texts;
    QVERIFY(!run(choice, {"m", "OK", "OK", "OK"}, &texts));
    QVERIFY(!cut.isActive());
    const QString said = "The connection to Velkor was lost while Velkor GUI looked whether " + path
                         + " was changed there. It was not uploaded, and the commit ends here.";
    QVERIFY2(texts.contains(said), qPrintable(texts.join('|')));
    for (const QString &text : texts)
        QVERIFY2(!text.contains("successfully"), qPrintable(text));
    sim->holdAnswer(look, false);
    QVERIFY(endedOnAppliance(look));
    QCOMPARE(starts(look), looks + 1);
    QCOMPARE(sim->readFile(path), QByteArray("old\n"));
    const QStringList commands = commitCommands(sim->commandLog());
    QVERIFY2(commands.filter(QRegularExpression("^(zevci|uvo apply|cml -f )")).isEmpty(), qPrintable(commands.join('|')));
    // Only the lock's check came before the look.
    if (!shared)
        QCOMPARE(commands, QStringList{"cml -c -f " + conf});
}

QTEST_MAIN(TestCommitProcedure)
#include "test_commit_procedure.moc"
