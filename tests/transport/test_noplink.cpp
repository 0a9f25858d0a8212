// No plink anywhere: the program says so and nothing waits for good.
#include "gui/transport/appdir.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshsinglecommand.h"
#include "tests/appliance/simulator.h"

#include <QtTest>

// Runs the SSH classes with PATH reduced to an empty temporary folder, so that looking up an
// external tool fails, and checks the messages and the final state. PATH belongs to the whole
// process and is shared by the tests: initTestCase() sets it before the first one, and the
// data-driven test, which changes PATH and the current folder for each row, puts both back at its
// end.
class TestNoPlink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleCommandReturns();
    void connectionFails();
    void toolsOfTheCurrentFolderAreNotRun_data();
    void toolsOfTheCurrentFolderAreNotRun();

private:
    QTemporaryDir emptyPath;
};

void TestNoPlink::initTestCase()
{
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
}

void TestNoPlink::singleCommandReturns()
{
    ModalAnswerer answerer;
    SSHSingleCommand command(nullptr, QStringLiteral("true"),
                             SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false), QString());
    command.exec();
    QCOMPARE(command.error(), QProcess::FailedToStart);
    // Comparing the whole list also proves that exactly one message appeared.
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("Cannot connect: Cannot locate executable \n") + applicationDir() + "/plink"});
}

void TestNoPlink::connectionFails()
{
    ModalAnswerer answerer;
    SSHConnection connection(nullptr, 5);
    connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false));
    // The wait is bounded: a connection stuck in Connecting fails here after 10 seconds instead of
    // hanging the run.
    QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 10000));
    QCOMPARE(connection.state, int(SSHConnection::Failed));
    // The state may change before both messages have been answered, so their count gets its own
    // wait.
    QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, 5000));
    QVERIFY(answerer.texts.at(0).startsWith("Cannot connect: Cannot locate executable"));
    QCOMPARE(answerer.texts.at(1), QStringLiteral("Failed to start plink."));
    // A command on the failed connection must return 1 rather than wait for a session.
    QCOMPARE(connection.runCommand(QString(), QStringLiteral("true")), 1);
}

void TestNoPlink::toolsOfTheCurrentFolderAreNotRun_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("dot") << ".";
    // PATH then begins with ":", and that leading empty entry stands for the current folder.
    QTest::newRow("empty entry") << "";
    QTest::newRow("relative folder") << "here";
}

// An empty, "." or relative entry of PATH names the current folder (or one below it), where
// anybody may have put a plink: the tools are looked up in the program's folder and the
// absolute entries of PATH alone.
void TestNoPlink::toolsOfTheCurrentFolderAreNotRun()
{
    QFETCH(QString, entry);
    QTemporaryDir current;
    QVERIFY(QDir(current.path()).mkpath("here"));
    const QString marker = current.filePath("ran");
    // The top folder serves the "." and empty rows, "here" the relative one.
    for (const QString &folder : {current.path(), current.filePath("here")})
        for (const char *tool : {"plink", "pscp", "pageant", "putty"}) {
            QFile fake(folder + "/" + tool);
            QVERIFY(fake.open(QIODevice::WriteOnly));
            // The script's only effect is to create the marker, so the file's existence later
            // tells whether any fake ran.
            fake.write("#!/bin/sh\n: > " + QFile::encodeName(marker) + "\n");
            fake.close();
            // Without the execute bit a lookup could pass over the fakes for that reason alone,
            // and the test would prove nothing.
            fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    qputenv("PATH", QFile::encodeName(entry + ":" + emptyPath.path()));
    for (const char *tool : {"plink", "pscp", "pageant", "putty"})
        QCOMPARE(puttyTool(tool), applicationDir() + "/" + tool);
    {
        ModalAnswerer answerer;
        SSHConnection connection(nullptr, 5);
        connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false));
        QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 10000));
        QCOMPARE(connection.state, int(SSHConnection::Failed));
        QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, 5000));
        QVERIFY(answerer.texts.at(0).startsWith("Cannot connect: Cannot locate executable"));
    }
    QVERIFY(!QFile::exists(marker));
    // A tool in an absolute folder of PATH is found there.
    qputenv("PATH", QFile::encodeName(entry + ":" + current.filePath("here")));
    // The same fake is now accepted, so the earlier refusals came from the form of the PATH entry.
    QCOMPARE(puttyTool("pscp"), current.filePath("here") + "/pscp");
    // Leave the temporary folder before its destructor removes it.
    QDir::setCurrent(before);
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
}

QTEST_MAIN(TestNoPlink)
#include "test_noplink.moc"
