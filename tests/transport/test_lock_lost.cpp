// The configuration lock whose session goes while "cml -l" runs, the real way (plink to an
// OpenSSH server on 127.0.0.1 inside the simulated appliance).
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QWidget>
#include <QtTest>

namespace {

const QString lockCmd = QStringLiteral("cml -l -f /usr/local/velkor/conf/velkor.cml");

}  // namespace

class TestLockLost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lostLockIsNotTakenTwice();
    void cleanupTestCase();

private:
    // One opening's lock on a connection of its own: its outcome and what it said.
    QString attempt(QStringList *texts);
    int lockStarts() const;

    std::unique_ptr<ApplianceSimulator> sim;
};

void TestLockLost::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QVERIFY2(sim->startServer(&why), qPrintable(why));
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
}

void TestLockLost::cleanupTestCase()
{
    if (sim) {
        sim->holdAnswer(lockCmd, false);
        sim->stopServer();
    }
}

int TestLockLost::lockStarts() const
{
    int n = 0;
    for (const QString &line : sim->stepLog())
        if (line.startsWith("start ") && line.section(' ', 2) == lockCmd)
            ++n;
    return n;
}

QString TestLockLost::attempt(QStringList *texts)
{
    std::unique_ptr<SSHConnection> connection = connectTrusting(*sim, 60000);
    if (!connection)
        return "no connection";
    QWidget owner;
    ScriptedAnswers boxes;
    QStringList outcomes;
    VelkorLocker locker(connection.get(), connection.get(), true, true, &owner);
    QObject::connect(&locker, &VelkorLocker::lockSucceeded, [&] { outcomes << "succeeded"; });
    QObject::connect(&locker, &VelkorLocker::lockFailed, [&] { outcomes << "failed"; });
    const int before = lockStarts();
    QTimer cut;
    QObject::connect(&cut, &QTimer::timeout, [&] {
        if (lockStarts() > before) {
            cut.stop();
            sim->killSessions();
        }
    });
    cut.start(20);
    locker.lock(PlainLock);
    if (!QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 120000))
        return "timeout";
    *texts = boxes.texts;
    return outcomes.join(',');
}

// The session goes while "cml -l" is held: the opening fails saying that the lock may have
// been taken, and the next opening starts no second "cml -l" while the first runs.
void TestLockLost::lostLockIsNotTakenTwice()
{
    sim->holdAnswer(lockCmd, true);
    QStringList texts;
    QCOMPARE(attempt(&texts), "failed");
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains("cml -l -f ") && texts[0].contains("lock may have been taken") &&
                 !texts[0].startsWith("Failed to lock configuration"),
             qPrintable(texts[0]));
    QCOMPARE(lockStarts(), 1);

    QCOMPARE(attempt(&texts), "failed");
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("Velkor still runs \"cml -l -f "), qPrintable(texts[0]));
    QCOMPARE(lockStarts(), 1);
    sim->holdAnswer(lockCmd, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(lockCmd).isEmpty(), 120000);
}

QTEST_MAIN(TestLockLost)
#include "test_lock_lost.moc"
