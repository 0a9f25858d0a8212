// The commit procedure against the simulated appliance, reached the real way (plink and
// pscp to an OpenSSH server on 127.0.0.1 inside the simulator).
#include "gui/editor/commitprocedure.h"
#include "gui/editor/synchronizecomponents.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/scripted_answers.h"

#include <QFileInfo>
#include <QProcess>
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
    void cleanupTestCase();

private:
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
    sim->writeFile(conf, "old\n");
    QFile::resize(sim->hostPath("/commands.log"), 0);
    files = std::make_unique<RemoteFilesManager>(connection.get());
}

void TestCommitProcedure::cleanup()
{
    files.reset();
    for (const char *answer : {"/.sim/cml.answers/c", "/.sim/uvo.apply/gw"})
        QFile::remove(sim->hostPath(answer));
}

void TestCommitProcedure::cleanupTestCase()
{
    files.reset();
    connection.reset();
    if (sim)
        sim->stopServer();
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
    QVERIFY(files->setFileText(orphan, "kept\n", true));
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

QTEST_MAIN(TestCommitProcedure)
#include "test_commit_procedure.moc"
