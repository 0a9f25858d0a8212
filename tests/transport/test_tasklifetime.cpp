// A slot may delete its task from done(int,int), in text and in binary mode. This program
// is built with AddressSanitizer over the task code, so a write to the freed task fails it.
#include "gui/transport/sshtask.h"
#include "tests/transport/session.h"

#include <QtTest>

class TestTaskLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_APPLIANCE();
    }
    void deletedFromSubTaskDone_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("text") << false;
        QTest::newRow("binary") << true;
    }
    void deletedFromSubTaskDone()
    {
        QFETCH(bool, binary);
        Session s;
        QVERIFY(s.open());
        QPointer<SSHTaskEnBlock> task = new SSHTaskEnBlock(QString(), {"echo one", "echo two"}, nullptr, binary);
        QList<int> seen;
        connect(task.data(), qOverload<int, int>(&SSHTaskCommand::done), this, [&](int n, int) {
            seen.append(n);
            delete task.data();
        });
        s.connection.addTask(task);
        QVERIFY(QTest::qWaitFor([&] { return !task; }, 20000));
        QCOMPARE(seen, QList<int>{0});
        // The rest of its output still arrives and finds nothing of the task.
        QTest::qWait(300);
    }
    // A relay that cannot reach its node fails the remaining sub-commands one by one; the
    // owner deletes the task on the second of them.
    void deletedAfterFailedRelay()
    {
        Session s;
        QVERIFY(s.open());
        QPointer<SSHTaskEnBlock> task =
            new SSHTaskEnBlock(QStringLiteral("no;node"), {"echo one", "echo two"}, nullptr, false);
        QList<int> seen;
        connect(task.data(), qOverload<int, int>(&SSHTaskCommand::done), this, [&](int n, int rc) {
            seen.append(n);
            QCOMPARE(rc, 1);
            if (n == 1)
                delete task.data();
        });
        s.connection.addTask(task);
        QVERIFY(QTest::qWaitFor([&] { return !task; }, 20000));
        QCOMPARE(seen, (QList<int>{0, 1}));
    }
};

QTEST_MAIN(TestTaskLifetime)
#include "test_tasklifetime.moc"
