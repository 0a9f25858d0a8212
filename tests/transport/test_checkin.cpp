// Check-in by capability (the order of the functions matters: the registry only grows).
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshtask.h"
#include "tests/transport/session.h"

#include <QTextEdit>
#include <QtTest>

// Checks in files on the simulated appliance, first with plain RCS and then through the commands
// that registered capabilities select. Qt Test runs the private slots in the order they are
// declared, and what byCapability() registers stays for the rest of the process, so the plain RCS
// case has to stay ahead of it. The cases open their own session and judge the result by the RCS
// history or by the appliance's command log.
class TestCheckIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutCapabilitiesRcs();
    void byCapability_data();
    void byCapability();
};

// As the text input dialog with shell quoting hands it over.
static const QString message = QStringLiteral("don'\\''t \"break\" $HOME `x`");
// The message once a shell has read it: between single quotes, '\'' closes the quote, adds a
// literal quote and opens it again, so don'\''t becomes don't.
static const QString plain = QStringLiteral("don't \"break\" $HOME `x`");

void TestCheckIn::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
}

void TestCheckIn::withoutCapabilitiesRcs()
{
    Session s;
    QVERIFY(s.open());
    const QString path = QStringLiteral("/usr/local/velkor/conf/it's.cml");
    s.sim.writeFile(path, "first\n");
    QTextEdit log;
    QVERIFY(RemoteFilesManager::checkInFile(&s.connection, path, message, &log));
    s.sim.writeFile(path, "second\n");
    QVERIFY(RemoteFilesManager::checkInFile(&s.connection, path, message, nullptr));
    SSHTaskEnBlock history(QString(), QStringLiteral("rlog '/usr/local/velkor/conf/it'\\''s.cml'"), nullptr, false);
    history.exec(&s.connection);
    QCOMPARE(history.resultCode, 0);
    QVERIFY(history.output().contains(plain));
    // RCS numbers the first revision 1.1, so 1.2 shows that both check-ins were stored.
    QVERIFY(history.output().join('\n').contains("revision 1.2"));
    QVERIFY(log.toPlainText().contains("Command exited with code 0."));
    // A failed check-in reports false.
    QVERIFY(!RemoteFilesManager::checkInFile(&s.connection, "/usr/local/velkor/conf/missing", message, nullptr));
}

void TestCheckIn::byCapability_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("configuration with locks") << "/usr/local/velkor/conf/velkor.cml"
                                              << "cml -s -f /usr/local/velkor/conf/velkor.cml"
                                              << "/usr/local/velkor/conf/velkor.cml";
    QTest::newRow("other file") << "/usr/local/velkor/conf/a b.cml" << "zevci /usr/local/velkor/conf/a\\ b.cml"
                                << "/usr/local/velkor/conf/a\\ b.cml";
}

void TestCheckIn::byCapability()
{
    QFETCH(QString, path);
    QFETCH(QString, logged);
    QFETCH(QString, quoted);
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    // A check-in needs the file: one that does not exist fails, as ci does.
    RemoteFilesManager manager(&s.connection);
    QVERIFY(!manager.checkIn(path, message, nullptr));
    // Empties the log, so that commands from the failed attempt cannot show up in the comparison
    // below.
    QFile::resize(s.sim.hostPath("/commands.log"), 0);
    s.sim.writeFile(path, "text\n");
    QVERIFY(manager.checkIn(path, message, nullptr));
    // Right after it, the digest of the file it left.
    QCOMPARE(s.sim.commandLog(), (QStringList{logged, "stdin " + plain, "md5 -q " + quoted}));
}

QTEST_MAIN(TestCheckIn)
#include "test_checkin.moc"
