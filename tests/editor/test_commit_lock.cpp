// The configuration lock around the editor and its commit, against the simulated appliance's
// own cml reached the real way (plink to an OpenSSH server on 127.0.0.1 inside the
// simulator): judged by what the appliance holds afterwards, not by the commands sent.
#include "cml/llcfg.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/commitrun.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n";

} // namespace

class TestCommitLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileDifferingFromItsHeadIsCheckedIn();
    void lostSessionKeepsTheLock();
    void lockGoneIsAskedAbout_data();
    void lockGoneIsAskedAbout();
    void cleanupTestCase();

private:
    // Opens the appliance's configuration in a new window, the boxes of the opening answered.
    bool open(const QStringList &answers, QStringList *texts = nullptr);
    // Commits through the window's action, the generation left out; true when the window
    // took it as committed.
    bool commit(const QStringList &answers, QStringList *texts);
    int process(const QString &program, const QStringList &arguments) const;

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    QPointer<GCMLWidget> window;
};

void TestCommitLock::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    initialiseEditorLibrary();
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    installCommitProcedure();
}

void TestCommitLock::init()
{
    // The administration window's session, which a test may have cut.
    if (!owner || owner->state != SSHConnection::Connected)
        owner = connectTrusting(*sim, patience);
    QVERIFY(owner);
    // A history whose head is the file.
    sim->writeFile(conf, tree);
    QFile::remove(sim->hostPath(conf + ",v"));
    QCOMPARE(process("ci", {"-l", "-q", "-t-first", "-mfirst", sim->hostPath(conf)}), 0);
}

void TestCommitLock::cleanup()
{
    if (window) {
        ScriptedAnswers boxes({"Yes"});
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
        // The unlock, on the administration window's session, leaves no lock.
        QCOMPARE(sim->configLockOwner(), QString());
    }
}

void TestCommitLock::cleanupTestCase()
{
    owner.reset();
    if (sim)
        sim->stopServer();
}

int TestCommitLock::process(const QString &program, const QStringList &arguments) const
{
    QProcess run;
    run.start(program, arguments);
    return run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
}

bool TestCommitLock::open(const QStringList &answers, QStringList *texts)
{
    ScriptedAnswers boxes(answers);
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    QObject watching;
    connect(window, &GCMLWidget::openedChanged, &watching, [&opened](bool on) { opened = on; });
    const bool up = QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened;
    if (texts)
        *texts = boxes.texts;
    if (up)
        window->autosaveTimer->stop();
    return up;
}

bool TestCommitLock::commit(const QStringList &answers, QStringList *texts)
{
    llcfg.setModified(true);
    ScriptedAnswers boxes(answers);
    ShownDialogs dialogs([](QWidget *w) { return qobject_cast<CommitConfigurationDialog *>(w) != nullptr; },
                         [](QWidget *w) {
                             auto *dialog = static_cast<CommitConfigurationDialog *>(w);
                             dialog->cbGenerate->setChecked(false);
                             dialog->btnCommit->click();
                             dialog->cancelButton->click();
                         });
    window->commitAction->trigger();
    *texts = boxes.texts;
    return !llcfg.isModified();
}

// The file on the appliance differs from its last revision: the opening's lock says so, the
// editor offers the check-in, and the revision holds the file as it was found.
void TestCommitLock::fileDifferingFromItsHeadIsCheckedIn()
{
    QByteArray byHand = tree;
    byHand.replace("hostname gw;", "hostname by-hand;");
    sim->writeFile(conf, byHand);
    QStringList texts;
    QVERIFY(open({"Yes", "kept by hand", "OK"}, &texts));
    QVERIFY(GCMLWidget::isEditable());
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[0].startsWith("The configuration file (" + conf + " on Velkor) is not stored in the revision control "
                                 "system (RCS)."),
             qPrintable(texts[0]));
    QCOMPARE(texts[2], "The configuration file has been successfully stored in the RCS.");
    QCOMPARE(process("rcsdiff", {"-q", sim->hostPath(conf)}), 0);
    QProcess rlog;
    rlog.start("rlog", {sim->hostPath(conf)});
    QVERIFY(rlog.waitForFinished(30000));
    const QString history = QString::fromUtf8(rlog.readAllStandardOutput());
    QVERIFY2(history.contains("revision 1.2") && history.contains("\nkept by hand\n"), qPrintable(history));
    // The lock is the user's and the workstation's, not one session's.
    QCOMPARE(sim->configLockOwner(), QString("root@127.0.0.1"));
}

// Every session of the appliance goes: the commit on the new ones finds the lock its own,
// asks nothing about it, and the unlock afterwards (on a new administration session too)
// leaves no lock.
void TestCommitLock::lostSessionKeepsTheLock()
{
    QVERIFY(open({}));
    QVERIFY(!sim->configLockOwner().isEmpty());
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(GCMLWidget::editorConnection()->state != SSHConnection::Connected, patience);
    const int before = int(sim->commandLog().size());
    QStringList texts;
    // The verification's question (the small tree is incomplete), the commit's, the log
    // message, the end.
    QVERIFY2(commit({"Yes", "Yes", "after the loss", "OK"}, &texts), qPrintable(texts.join('|')));
    QVERIFY2(texts.filter("locked").isEmpty(), qPrintable(texts.join('|')));
    const QStringList commands = sim->commandLog().mid(before).filter(QRegularExpression("^cml -"));
    QCOMPARE(commands.value(0), "cml -c -f " + conf);
    QVERIFY2(commands.filter(QRegularExpression("^cml -[lL] ")).isEmpty(), qPrintable(commands.join('|')));
    QCOMPARE(process("rcsdiff", {"-q", sim->hostPath(conf)}), 0);
}

void TestCommitLock::lockGoneIsAskedAbout_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("go on") << "Yes";
    QTest::newRow("stop") << "No";
}

// The lock went meanwhile (broken by another and given back): the commit's check answers
// RCSL-738-E and the commit asks; Yes takes the lock again and commits, No changes nothing.
void TestCommitLock::lockGoneIsAskedAbout()
{
    QFETCH(QString, answer);
    QVERIFY(open({}));
    QVERIFY(QFile::remove(sim->hostPath("/.sim/cml.lock")));
    const int before = int(sim->commandLog().size());
    QStringList texts;
    const bool committed = commit({"Yes", "Yes", answer, "m", "OK"}, &texts);
    QCOMPARE(committed, answer == "Yes");
    QCOMPARE(texts.value(2), "The configuration is no longer locked and could have changed.\nDo you really want to "
                             "continue with the commit?");
    const QStringList commands = sim->commandLog().mid(before).filter(QRegularExpression("^cml -"));
    if (answer == "Yes") {
        QCOMPARE(commands, (QStringList{"cml -c -f " + conf, "cml -l -f " + conf, "cml -s -f " + conf}));
        QCOMPARE(sim->configLockOwner(), QString("root@127.0.0.1"));
        QCOMPARE(process("rcsdiff", {"-q", sim->hostPath(conf)}), 0);
    } else {
        QCOMPARE(commands, QStringList{"cml -c -f " + conf});
        QCOMPARE(texts.size(), 3);
        QCOMPARE(sim->configLockOwner(), QString());
        QCOMPARE(sim->readFile(conf), tree);
    }
}

QTEST_MAIN(TestCommitLock)
#include "test_commit_lock.moc"
