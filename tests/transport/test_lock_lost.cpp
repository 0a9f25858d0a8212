// The configuration lock whose session goes while "cml -l" runs, the real way (plink to an
// OpenSSH server on 127.0.0.1 inside the simulated appliance).
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/configlock.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/remotefilesmanager.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString lockCmd = QStringLiteral("cml -l -f /usr/local/velkor/conf/velkor.cml");
const QString breakCmd = QStringLiteral("cml -L -f /usr/local/velkor/conf/velkor.cml");
const QString unlockCmd = QStringLiteral("cml -u -f /usr/local/velkor/conf/velkor.cml");
const QString checkInCmd = QStringLiteral("cml -s -f /usr/local/velkor/conf/velkor.cml");
const QString bob = QStringLiteral("1\nRCSL-739-E Configuration is locked by 'bob' (2024/03/07)\n");

}  // namespace

class TestLockLost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void lostLockIsNotTakenTwice();
    void lostBreakIsNotRunTwice();
    void lostUnlockKeepsTheNextLockOff();
    void hungUnlockIsGivenUp();
    void lostCheckInOfTheOpening_data();
    void lostCheckInOfTheOpening();
    void lostHandEditCheckEndsTheOpening_data();
    void lostHandEditCheckEndsTheOpening();
    void cleanupTestCase();

private:
    // One opening's lock on a connection of its own, its boxes answered: its outcome and what
    // it said. The sessions are killed once CUT starts; with unlock, the unlock that follows a
    // lock taken is the one cut. Ends: the cut command is let go and ends before the client
    // can read its end; Hangs: the link hangs instead.
    enum Cut { Kills, Ends, Hangs };
    QString attempt(QStringList *texts, const QString &cut = lockCmd, const QStringList &answers = {},
                    bool unlock = false, Cut how = Kills);
    int lockStarts() const { return starts(lockCmd); }
    int starts(const QString &command) const;
    bool endedOnAppliance(const QString &command);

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
    LostCommand::stopBoundMsecs = 120000;
    // A loaded machine may keep a held command silent past the usual bound: the give-up
    // question comes only where a test asks for it.
    LostCommand::answerBoundMsecs = 600000;
}

void TestLockLost::init()
{
    ChangingCommand::forgetAll();
    for (const QString &command : {lockCmd, breakCmd, unlockCmd, checkInCmd})
        sim->holdAnswer(command, false);
    for (const char *option : {"l", "L", "u", "s"})
        QFile::remove(sim->hostPath(QStringLiteral("/.sim/cml.answers/") + option));
    QFile::remove(sim->hostPath("/.sim/cml.lock"));
}

void TestLockLost::cleanupTestCase()
{
    if (sim) {
        for (const QString &command : {lockCmd, breakCmd, unlockCmd, checkInCmd})
            sim->holdAnswer(command, false);
        sim->stopServer();
    }
}

int TestLockLost::starts(const QString &command) const
{
    int n = 0;
    for (const QString &line : sim->stepLog())
        if (line.startsWith("start ") && line.section(' ', 2) == command)
            ++n;
    return n;
}

bool TestLockLost::endedOnAppliance(const QString &command)
{
    return QTest::qWaitFor([&] { return sim->runningCommands().filter(command).isEmpty(); }, 120000);
}

QString TestLockLost::attempt(QStringList *texts, const QString &cutAt, const QStringList &answers, bool unlock,
                              Cut how)
{
    std::unique_ptr<SSHConnection> connection = connectTrusting(*sim, 60000);
    if (!connection)
        return "no connection";
    QWidget owner;
    ScriptedAnswers boxes(answers);
    QStringList outcomes;
    VelkorLocker locker(connection.get(), connection.get(), true, true, &owner);
    QObject::connect(&locker, &VelkorLocker::lockSucceeded, [&] { outcomes << "succeeded"; });
    QObject::connect(&locker, &VelkorLocker::lockFailed, [&] { outcomes << "failed"; });
    const int before = starts(cutAt);
    QTimer cut;
    QObject::connect(&cut, &QTimer::timeout, [&] {
        const QStringList started =
            sim->stepLog().filter(QRegularExpression("^start \\d+ " + QRegularExpression::escape(cutAt) + "$"));
        if (started.size() <= before)
            return;
        cut.stop();
        if (how == Hangs) {
            sim->stopSessions(true);
            return;
        }
        sim->killSessions();
        if (how != Ends)
            return;
        // It ends before the client, still in this call, sees its session go.
        sim->holdAnswer(cutAt, false);
        const QRegularExpression words("^" + QRegularExpression::escape(cutAt) + "$");
        const qsizetype index = started.size() - 1;
        QElapsedTimer waited;
        waited.start();
        while (!sim->steps(words).value(index).ended() && waited.elapsed() < 60000)
            QThread::msleep(20);
    });
    cut.start(20);
    locker.lock(PlainLock);
    if (!QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, 120000))
        return "timeout";
    if (unlock && locker.isLocked()) {
        locker.unlock();
        outcomes << "unlocked";
    }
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
    QVERIFY2(texts[0].startsWith("Velkor still runs \"") && texts[0].contains("cml -l -f "), qPrintable(texts[0]));
    QCOMPARE(lockStarts(), 1);
    sim->holdAnswer(lockCmd, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(lockCmd).isEmpty(), 120000);
}

// The session goes while the lock of another is broken: the opening fails saying so (not
// "Failed to break"), and the next opening starts nothing beside the break that runs.
void TestLockLost::lostBreakIsNotRunTwice()
{
    sim->writeFile("/.sim/cml.answers/l", bob.toUtf8());
    sim->holdAnswer(breakCmd, true);
    const int locks = lockStarts(), breaks = starts(breakCmd);
    QStringList texts;
    QCOMPARE(attempt(&texts, breakCmd, {"Break the lock", "Yes"}), "failed");
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[2].contains("lost while it ran \"cml -L -f '" + conf + "'\"") && texts[2].contains("lock may have been taken") &&
                 !texts[2].contains("Failed"),
             qPrintable(texts[2]));
    QCOMPARE(attempt(&texts), "failed");
    // Found by its process group, or (where its session went before that was known) among the
    // appliance's processes.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("Velkor still runs \"") && texts[0].contains("cml -L -f ") &&
                 texts[0].endsWith("\". Nothing was started: start this action once it has ended."),
             qPrintable(texts[0]));
    QCOMPARE(lockStarts(), locks + 1);
    QCOMPARE(starts(breakCmd), breaks + 1);
    sim->holdAnswer(breakCmd, false);
    QVERIFY(endedOnAppliance(breakCmd));
}

// The session goes while the unlock runs: it is said to run still, the next opening takes no
// lock beside it (the old unlock would remove it); another file's check-in is not refused;
// once it has ended the next opening locks.
void TestLockLost::lostUnlockKeepsTheNextLockOff()
{
    sim->holdAnswer(unlockCmd, true);
    const int locks = lockStarts(), unlocks = starts(unlockCmd);
    QStringList texts;
    QCOMPARE(attempt(&texts, unlockCmd, {}, true), "succeeded,unlocked");
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains("lost while it ran \"cml -u -f '" + conf + "'\"") && texts[0].contains("still run") &&
                 !texts[0].contains("has not been unlocked"),
             qPrintable(texts[0]));
    QCOMPARE(attempt(&texts), "failed");
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("Velkor still runs \"") && texts[0].contains("cml -u -f "), qPrintable(texts[0]));
    QCOMPARE(lockStarts(), locks + 1);
    std::unique_ptr<SSHConnection> other = connectTrusting(*sim, 60000);
    QVERIFY(other);
    const QString file = QStringLiteral("/usr/local/velkor/conf/other.cfg");
    sim->writeFile(file, "other\n");
    QString why;
    QVERIFY2(RemoteFilesManager::checkInFile(other.get(), file, "m", nullptr, &why), qPrintable(why));
    sim->holdAnswer(unlockCmd, false);
    QVERIFY(endedOnAppliance(unlockCmd));
    // Its process group goes a moment after the command.
    QTRY_VERIFY_WITH_TIMEOUT(
        ChangingCommand::refusal(other->parameters, {Touched::configuration()}, nullptr).isEmpty(), 120000);
    QCOMPARE(attempt(&texts, QString(), {}, true), "succeeded,unlocked");
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join('|')));
    QCOMPARE(starts(unlockCmd), unlocks + 2);
    QVERIFY(!QFile::exists(sim->hostPath("/.sim/cml.lock")));
}

// The link hangs while the unlock runs: past the bound the user is asked, Yes gives it up; it
// is said to be running still (its processes hang with the link), and no lock is taken beside it.
void TestLockLost::hungUnlockIsGivenUp()
{
    const int bound = LostCommand::answerBoundMsecs;
    LostCommand::answerBoundMsecs = 1000;
    const auto restore = qScopeGuard([&] {
        LostCommand::answerBoundMsecs = bound;
        sim->stopSessions(false);
    });
    sim->holdAnswer(unlockCmd, true);
    const int locks = lockStarts();
    QStringList texts;
    QCOMPARE(attempt(&texts, unlockCmd, {"Yes"}, true, Hangs), "succeeded,unlocked");
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].contains("does not answer while it runs \"cml -u -f "), qPrintable(texts[0]));
    // Given up by the user: said as such, not as a lost connection.
    QVERIFY2(texts[1].startsWith("You gave up waiting for Velkor while it ran \"cml -u -f '" + conf + "'\"") &&
                 !texts[1].contains("has not been unlocked"),
             qPrintable(texts[1]));
    QCOMPARE(attempt(&texts), "failed");
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("Velkor still runs \"") && texts[0].contains("cml -u -f "), qPrintable(texts[0]));
    QCOMPARE(lockStarts(), locks + 1);
    sim->stopSessions(false);
    sim->holdAnswer(unlockCmd, false);
    QVERIFY(endedOnAppliance(unlockCmd));
}

void TestLockLost::lostCheckInOfTheOpening_data()
{
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("shown");
    QTest::newRow("runs on") << false << "still runs";
    QTest::newRow("made its revision") << true << "The configuration file has been successfully stored in the RCS.";
}

// The opening's own check-in (the file is not in RCS) loses its session: never "Failed to
// check in"; a revision made meanwhile is told as stored; the opening goes on with its lock.
void TestLockLost::lostCheckInOfTheOpening()
{
    QFETCH(bool, ends);
    QFETCH(QString, shown);
    QFile::remove(sim->hostPath(conf + ",v"));
    sim->writeFile(conf, "not in rcs\n");
    sim->writeFile("/.sim/cml.answers/l", "1\nRCSL-730-N Configuration locked\nRCSL-710-W differs\n");
    sim->holdAnswer(checkInCmd, true);
    const int checkIns = starts(checkInCmd);
    QStringList texts;
    QCOMPARE(attempt(&texts, checkInCmd, {"Yes", "first"}, false, ends ? Ends : Kills), "succeeded");
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[2].contains(shown) && !texts[2].contains("Failed"), qPrintable(texts[2]));
    sim->holdAnswer(checkInCmd, false);
    QVERIFY(endedOnAppliance(checkInCmd));
    QCOMPARE(starts(checkInCmd), checkIns + 1);
}

void TestLockLost::lostHandEditCheckEndsTheOpening_data()
{
    // Whether the file is in RCS as it is: a lost check taken for "differs" would check it
    // in, one taken for "the same" would open the editor.
    QTest::addColumn<bool>("inRcs");
    QTest::newRow("not in RCS") << false;
    QTest::newRow("as in RCS") << true;
}

// Without file locks the opening asks rcsdiff whether the file was edited by hand; its
// session killed while it runs: the opening fails saying that no answer came, and no
// check-in follows.
void TestLockLost::lostHandEditCheckEndsTheOpening()
{
    QFETCH(bool, inRcs);
    const QString diffCmd = QStringLiteral("rcsdiff ") + conf;
    const auto restore = qScopeGuard([&] {
        sim->holdAnswer("rcsdiff", false);
        QFile::remove(sim->hostPath("/.sim/log-rcsdiff"));
        CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    });
    CapabilityRegistry::clear();
    sim->writeFile("/.sim/log-rcsdiff", QByteArray());
    const QString rcs = sim->hostPath(conf + ",v");
    QFile::remove(rcs);
    sim->writeFile(conf, "by hand\n");
    if (inRcs) {
        QProcess ci;
        ci.start("ci", {"-l", "-q", "-t-first", "-mfirst", sim->hostPath(conf)});
        QVERIFY(ci.waitForFinished(60000) && ci.exitStatus() == QProcess::NormalExit && ci.exitCode() == 0);
    }
    const QByteArray rcsBefore = inRcs ? sim->readFile(conf + ",v") : QByteArray();
    sim->holdAnswer("rcsdiff", true);
    const int diffs = starts(diffCmd);
    QStringList texts;
    // Any question after the check is answered Yes, so a check-in it led to would be made.
    QCOMPARE(attempt(&texts, diffCmd, {"Yes", "Yes", "Yes"}), "failed");
    QCOMPARE(starts(diffCmd), diffs + 1);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("The connection to Velkor was lost before the answer to \"rcsdiff ")
                 && texts[0].contains(conf),
             qPrintable(texts[0]));
    sim->holdAnswer("rcsdiff", false);
    QVERIFY(endedOnAppliance(diffCmd));
    QCOMPARE(QFile::exists(rcs), inRcs);
    if (inRcs)
        QCOMPARE(sim->readFile(conf + ",v"), rcsBefore);
}

QTEST_MAIN(TestLockLost)
#include "test_lock_lost.moc"
