// No plink anywhere: the program says so and nothing waits for good.
#include "gui/transport/appdir.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshsinglecommand.h"
#include "tests/appliance/simulator.h"

#include <QtTest>

class TestNoPlink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleCommandReturns();
    void connectionFails();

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
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("Cannot connect: Cannot locate executable \n") + applicationDir() + "/plink"});
}

void TestNoPlink::connectionFails()
{
    ModalAnswerer answerer;
    SSHConnection connection(nullptr, 5);
    connection.connectToHost(SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false));
    QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 10000));
    QCOMPARE(connection.state, int(SSHConnection::Failed));
    QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, 5000));
    QVERIFY(answerer.texts.at(0).startsWith("Cannot connect: Cannot locate executable"));
    QCOMPARE(answerer.texts.at(1), QStringLiteral("Failed to start plink."));
    QCOMPARE(connection.runCommand(QString(), QStringLiteral("true")), 1);
}

QTEST_MAIN(TestNoPlink)
#include "test_noplink.moc"
