// The configuration lock against the simulated appliance and its scripted cml. The
// capability registry only grows: the functions without CML_FILE_LOCKS come first.
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/remotefilesmanager.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

const QString file = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// Compared literally with the appliance's command log, so the spelling and the order of the
// options count.
const QString lockCmd = QStringLiteral("cml -l -f /usr/local/velkor/conf/velkor.cml");
const QString unlockCmd = QStringLiteral("cml -u -f /usr/local/velkor/conf/velkor.cml");

// What the scripted cml answers to one option ("l", "L", "u", "i", "s").
void script(const Session &s, const QString &option, int code, const QString &output)
{
    // The first line of the answer file is the exit code and the rest is the output, so code 1
    // with the text x is stored as 1, a line break and x.
    s.sim.writeFile("/.sim/cml.answers/" + option, QByteArray::number(code) + "\n" + output.toUtf8());
}

// Runs one lock attempt to its end; the name of the signal that ended it.
struct Attempt
{
    // The signals are connected before lock() can be called, so an outcome reported at once is
    // recorded too.
    explicit Attempt(Session &s, bool offerCheckIn = true) : locker(&s.connection, &s.connection, offerCheckIn, true, &owner)
    {
        QObject::connect(&locker, &VelkorLocker::lockSucceeded, [this] { outcomes << "succeeded"; });
        QObject::connect(&locker, &VelkorLocker::lockFailed, [this] { outcomes << "failed"; });
        QObject::connect(&locker, &VelkorLocker::continueReadOnly, [this] { outcomes << "read-only"; });
        QObject::connect(&locker, &VelkorLocker::progress, [this](const QString &t) { steps << t; });
    }
    // Gives the outcomes joined by commas, so a locker that reports twice yields something like
    // "succeeded,failed" and fails the comparison. Call it once per Attempt: the outcomes are not
    // cleared, and a second call would return without waiting for a new one.
    QString run(int type = ClusterSyncLock)
    {
        locker.lock(VelkorLockerType(type));
        if (!QTest::qWaitFor([this] { return !outcomes.isEmpty(); }, 20000))
            return "timeout";
        QTest::qWait(50);  // a second outcome would show here
        return outcomes.join(',');
    }
    // Before the locker: its destructor may still report.
    QStringList outcomes;
    QStringList steps;
    QWidget owner;
    VelkorLocker locker;
};

}  // namespace

// Plays lock attempts through from start to end. A function scripts what cml answers, queues the
// buttons and texts for the dialogs, runs an Attempt and then compares the outcome, the held state
// and the logged commands. The log is the strongest check, as it shows commands that should not
// have run as well as missing ones. Functions that register CML_FILE_LOCKS must stay behind the
// first two, which rely on its absence.
class TestConfigLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutLocksComparesWithRcs();
    void withoutCheckInOffered();
    void lockPaths_data();
    void lockPaths();
    void checkInMessageReachesCmlIntact();
    void unlockRunsOnce();
    void failedUnlockIsReported();
    void cancelledLockThatWasTakenIsReleased();
};

void TestConfigLock::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
}

void TestConfigLock::withoutLocksComparesWithRcs()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(file, "system a { }\n");
    // Stores the revision that the lock attempts below compare the file with.
    QVERIFY(RemoteFilesManager::checkInFile(&s.connection, file, "first", nullptr));
    {
        // Same as its last revision: no question, nothing held.
        ScriptedAnswers answers;
        Attempt a(s);
        QCOMPARE(a.run(), QString("succeeded"));
        QCOMPARE(a.steps, QStringList{"Checking the RCS"});
        QVERIFY(answers.texts.isEmpty());
        QVERIFY(!a.locker.isLocked());
    }
    // Now the file differs from its stored revision, which makes the locker offer a check-in.
    s.sim.writeFile(file, "system b { }\n");
    // Declining the check-in does not stop the attempt; it still ends as succeeded.
    ScriptedAnswers answers({"No"});
    Attempt a(s);
    QCOMPARE(a.run(), QString("succeeded"));
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY(answers.texts[0].startsWith("The configuration file (/usr/local/velkor/conf/velkor.cml on Velkor) is not stored"));
    // Without the capability no cml command may reach the appliance. On failure the whole log is
    // printed.
    QVERIFY2(s.sim.commandLog().filter(QRegularExpression("^cml ")).isEmpty(), qPrintable(s.sim.commandLog().join('\n')));
}

void TestConfigLock::withoutCheckInOffered()
{
    Session s;
    QVERIFY(s.open());
    // With neither file locks nor a check-in to offer there is nothing to ask the appliance, so
    // the attempt succeeds without a progress step.
    Attempt a(s, false);
    QCOMPARE(a.run(PlainLock), QString("succeeded"));
    QVERIFY(a.steps.isEmpty());
    QVERIFY(!a.locker.isLocked());
}

void TestConfigLock::lockPaths_data()
{
    QTest::addColumn<QString>("lockAnswer");   // code, then output of "cml -l"
    QTest::addColumn<QString>("otherOption");  // a second option's answer
    QTest::addColumn<QString>("otherAnswer");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("firstBox");

    // Answers are written as the exit code, a line break and the output; lockPaths() splits them
    // at the first line break.
    const QString held = "0\nRCSL-730-N Configuration locked";
    const QString breakCmd = "cml -L -f /usr/local/velkor/conf/velkor.cml";
    // The dialog takes its owner and date from this line: the quoted name and the text in
    // parentheses both return in the expected box of the read-only row.
    const QString bob = "1\nRCSL-739-E Configuration locked by 'bob' (2024/03/07)";
    QTest::newRow("held") << held << "" << "" << QStringList{} << "succeeded" << true << QStringList{lockCmd} << "";
    QTest::newRow("held with 710-W") << "0\nRCSL-710-W differs\nRCSL-730-N Configuration locked" << "" << ""
                                     << QStringList{} << "succeeded" << true << QStringList{lockCmd} << "";
    // The exit code makes the difference to the row above: with 0 the 710-W line raises no
    // question, with 1 a check-in is offered. The 730-N line still means that the lock is held,
    // whatever the answer.
    QTest::newRow("710-W, no check-in") << "1\nRCSL-730-N locked\nRCSL-710-W differs" << "" << "" << QStringList{"No"}
                                        << "succeeded" << true << QStringList{lockCmd}
                                        << "The configuration file (/usr/local/velkor/conf/velkor.cml on Velkor) is";
    QTest::newRow("locked by bob, read-only") << bob << "" << "" << QStringList{"Open read-only"} << "read-only" << false
                                              << QStringList{lockCmd}
                                              << "The configuration is currently locked by 'bob'\n\nLocked / Last "
                                                 "modification: 2024/03/07.\n\nYou can either open it in read-only "
                                                 "mode, or break the lock and edit it.";
    // Breaking takes a choice, a confirmation and a closing OK. The lock is then held through cml
    // -L alone, without another cml -l.
    QTest::newRow("locked by bob, broken") << bob << "L" << held << QStringList{"Break the lock", "Yes", "OK"}
                                           << "succeeded" << true << QStringList{lockCmd, breakCmd}
                                           << "The configuration is currently locked by 'bob'";
    // Refusing the confirmation must leave the other lock alone, so the log ends with the first
    // command.
    QTest::newRow("locked by bob, not broken") << bob << "" << "" << QStringList{"Break the lock", "No"} << "failed"
                                               << false << QStringList{lockCmd}
                                               << "The configuration is currently locked by 'bob'";
    // Without a quoted name the owner is shown as empty, and the line with the date is left out.
    QTest::newRow("lock line without owner") << "1\nRCSL-739-E Configuration locked" << "" << "" << QStringList{"Cancel"}
                                             << "failed" << false << QStringList{lockCmd}
                                             << "The configuration is currently locked by ''.\n\n";
    // The last column is empty, so the text of the first box is not compared in this row. The
    // markup in the answer puts the plain text check to use.
    QTest::newRow("break fails") << bob << "L" << "1\ncannot break <b>it</b>" << QStringList{"Break the lock", "Yes"}
                                 << "failed" << false << QStringList{lockCmd, breakCmd} << "";
    // The answer to cml -i already says that the file is locked, so no second cml -l is expected
    // after the initialisation.
    QTest::newRow("not versioned, initialised") << "1\nRCSL-700-W not in RCS" << "i" << held << QStringList{"Yes", "OK"}
                                                << "succeeded" << true
                                                << QStringList{lockCmd, "cml -i -f /usr/local/velkor/conf/velkor.cml"}
                                                << "The configuration file is not versioned in the revision control "
                                                   "system (RCS).\nContinue and initialize the RCS?";
    QTest::newRow("not versioned, refused") << "1\nRCSL-700-W not in RCS" << "" << "" << QStringList{"No"} << "failed"
                                            << false << QStringList{lockCmd} << "The configuration file is not versioned";
    // An answer with no known message code is shown in full, with both lines and the tags as they
    // came.
    QTest::newRow("unknown failure") << "1\nsomething <i>odd</i>\nsecond line" << "" << "" << QStringList{"OK"}
                                     << "failed" << false << QStringList{lockCmd}
                                     << "Failed to lock configuration:\n\nsomething <i>odd</i>\nsecond line";
}

void TestConfigLock::lockPaths()
{
    QFETCH(QString, lockAnswer);
    QFETCH(QString, otherOption);
    QFETCH(QString, otherAnswer);
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QFETCH(bool, locked);
    QFETCH(QStringList, log);
    QFETCH(QString, firstBox);
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    // For "0\nRCSL-730-N Configuration locked" the break is at index 1: the left part gives code 0
    // and the output starts at index 2. The line end added to it closes the last line.
    const int split = lockAnswer.indexOf('\n');
    script(s, "l", lockAnswer.left(split).toInt(), lockAnswer.mid(split + 1) + "\n");
    if (!otherOption.isEmpty()) {
        const int at = otherAnswer.indexOf('\n');
        script(s, otherOption, otherAnswer.left(at).toInt(), otherAnswer.mid(at + 1) + "\n");
    }
    // Declared before the Attempt and so destroyed after it, which leaves the answers in place for
    // a box raised while the locker is being destroyed.
    ScriptedAnswers boxes(answers);
    Attempt a(s);
    QCOMPARE(a.run(), outcome);
    QCOMPARE(a.locker.isLocked(), locked);
    // Compared while the Attempt still exists, since its destructor gives a held lock back and
    // would add an unlock command to the log.
    QCOMPARE(s.sim.commandLog(), log);
    if (!firstBox.isEmpty()) {
        QVERIFY(!boxes.texts.isEmpty());
        QVERIFY2(boxes.texts[0].startsWith(firstBox), qPrintable(boxes.texts[0]));
    }
    // Appliance output is shown as plain text, never as markup.
    for (Qt::TextFormat format : std::as_const(boxes.formats))
        QCOMPARE(format, Qt::PlainText);
    // A leftover answer means that an expected dialog never appeared.
    QVERIFY(boxes.answers.isEmpty());
}

void TestConfigLock::checkInMessageReachesCmlIntact()
{
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    // Exit code 1 with a 710-W line leads to the offer of a check-in, which is the way to the
    // message.
    script(s, "l", 1, "RCSL-710-W not in RCS\n");
    // The file the check-in takes (one that is missing fails, as ci does).
    s.sim.writeFile("/usr/local/velkor/conf/velkor.cml", "version \"VELKOR-3_12_2-H3\";\n");
    // Holds a quote, two command substitutions, a literal backslash followed by n, and something
    // that looks like an option. A shell evaluating the first substitution would create the file
    // looked for below.
    const QString message = "it's $(touch /tmp/velkor-lock-x) `touch y` \\n -e";
    // Removes what an earlier run may have left, so that finding the file later can only mean that
    // this message was executed.
    QFile::remove("/tmp/velkor-lock-x");
    // Accepts the check-in, enters the message and closes the box that reports success.
    ScriptedAnswers boxes({"Yes", message, "OK"});
    Attempt a(s);
    QCOMPARE(a.run(), QString("succeeded"));
    // The check-in's progress, gone once it ended.
    QCOMPARE(a.steps.mid(a.steps.size() - 2), (QStringList{"Performing the RCS check in.", QString()}));
    // The message arrives on standard input as one unchanged line, and the digest is taken only
    // after the check-in.
    QCOMPARE(s.sim.commandLog(), (QStringList{lockCmd, "cml -s -f /usr/local/velkor/conf/velkor.cml", "stdin " + message,
                                              "md5 -q /usr/local/velkor/conf/velkor.cml"}));
    QVERIFY(!QFile::exists("/tmp/velkor-lock-x"));
    QVERIFY(boxes.texts.contains("The configuration file has been successfully stored in the RCS."));
}

void TestConfigLock::unlockRunsOnce()
{
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    script(s, "l", 0, "RCSL-730-N locked\n");
    Attempt a(s);
    QCOMPARE(a.run(), QString("succeeded"));
    a.locker.unlock();
    QVERIFY(!a.locker.isLocked());
    // The first call has already cleared the held state, so this one must not send a second
    // command.
    a.locker.unlock();
    QCOMPARE(s.sim.commandLog(), (QStringList{lockCmd, unlockCmd}));
    // Not locked at all: nothing runs.
    Attempt b(s);
    // This locker never took a lock, and the log stays at the two entries the first one caused.
    b.locker.unlock();
    QCOMPARE(s.sim.commandLog().size(), 2);
}

void TestConfigLock::failedUnlockIsReported()
{
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    script(s, "l", 0, "RCSL-730-N locked\n");
    script(s, "u", 1, "RCSL-737-E not yours\n");
    // Lives outside the inner block, because the box to be caught belongs to a locker that is
    // destroyed at its end.
    ScriptedAnswers boxes;
    {
        Attempt a(s);
        QCOMPARE(a.run(), QString("succeeded"));
    }  // the destructor gives the lock back
    QCOMPARE(s.sim.commandLog(), (QStringList{lockCmd, unlockCmd}));
    // Waits for the box instead of expecting it at once, as it may appear only when events are
    // processed after the destructor. The line end of the cml output is not part of the text.
    QTRY_COMPARE(boxes.texts, QStringList{"The configuration has not been unlocked.\n\nRCSL-737-E not yours"});
}

void TestConfigLock::cancelledLockThatWasTakenIsReleased()
{
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    script(s, "l", 0, "RCSL-730-N locked\n");
    Attempt a(s);
    // Calls lock() directly, since run() would wait for the outcome and leave no moment to cancel.
    a.locker.lock(ClusterSyncLock);
    QTRY_VERIFY(!a.steps.isEmpty());  // the lock command is on its way
    // The command can no longer be called back, and the script lets it succeed, so the appliance
    // grants a lock nobody wants any more.
    a.locker.cancel();
    QTRY_COMPARE(a.outcomes, QStringList{"failed"});
    QVERIFY(!a.locker.isLocked());
    // The attempt counts as failed, yet the unlock must follow the lock, or the file would stay
    // locked on the appliance.
    QCOMPARE(s.sim.commandLog(), (QStringList{lockCmd, unlockCmd}));
}

QTEST_MAIN(TestConfigLock)
#include "test_configlock.moc"
