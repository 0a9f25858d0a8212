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
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n";

QRegularExpression exactly(const QString &words)
{
    return QRegularExpression("^" + QRegularExpression::escape(words) + "$");
}

// Another client's commands, as the appliance's processes show them: on the configuration
// (its lock, its revisions, its generation and application, a check-in of its file by
// another tool) or on other things.
void anotherClientsCommands()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("refused");
    QTest::newRow("check-in") << "cml -s -f " + conf << true;
    QTest::newRow("lock") << "cml -l -f " + conf << true;
    QTest::newRow("lock break") << "cml -L -f " + conf << true;
    QTest::newRow("unlock") << "cml -u -f " + conf << true;
    QTest::newRow("initialisation") << "cml -i -f " + conf << true;
    QTest::newRow("generation") << "cml -f " + conf + " -gk" << true;
    QTest::newRow("application") << QString("uvo apply gw") << true;
    QTest::newRow("check-in of the file through zevci") << "zevci " + conf << true;
    QTest::newRow("unrelated: another file's check-in") << QString("zevci /usr/local/velkor/conf/other.cfg") << false;
    QTest::newRow("unrelated: a certificate authority")
        << QString("mkcert.sh -g /etc/ca -F cacert.pem -K cakey.pem -r") << false;
}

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
    void commitBesideAnotherClientsCommand_data();
    void commitBesideAnotherClientsCommand();
    void openingBesideAnotherClientsCommand_data();
    void openingBesideAnotherClientsCommand();
    void closingBesideAnotherClientsCommand_data();
    void closingBesideAnotherClientsCommand();
    void cleanupTestCase();

private:
    // Opens the appliance's configuration in a new window, the boxes of the opening answered.
    bool open(const QStringList &answers, QStringList *texts = nullptr);
    // Commits through the window's action, the generation left out; true when the window
    // took it as committed.
    bool commit(const QStringList &answers, QStringList *texts);
    int process(const QString &program, const QStringList &arguments) const;
    // Client 1's command, let go, ended and started once since BEFORE.
    bool endedOnce(const QString &first, qsizetype before);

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

// The labels of the progress dialogs shown beside each message box, as it shows.
class ProgressBesideBoxes : public QObject
{
public:
    ProgressBesideBoxes() { qApp->installEventFilter(this); }
    QStringList seen;  // one entry a box: the labels joined by "|"

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(object)) {
            QStringList labels;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<QProgressDialog *>(w); progress && progress->isVisible())
                    labels << progress->labelText();
            seen << labels.join('|');
        }
        return false;
    }
};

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
    ProgressBesideBoxes beside;
    QVERIFY(open({"Yes", "kept by hand", "OK"}, &texts));
    QVERIFY(GCMLWidget::isEditable());
    QCOMPARE(texts.size(), 3);
    // The box that tells the check-in's end stands alone: its progress has gone.
    QCOMPARE(beside.seen.size(), 2);
    QCOMPARE(beside.seen.last(), QString());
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

bool TestCommitLock::endedOnce(const QString &first, qsizetype before)
{
    sim->holdAnswer(first, false);
    if (!QTest::qWaitFor([&] { return sim->runningCommands().filter(first).isEmpty(); }, patience))
        return false;
    return sim->steps(exactly(first)).size() == before + 1;
}

void TestCommitLock::commitBesideAnotherClientsCommand_data()
{
    anotherClientsCommands();
}

// Client 1's command held on the appliance: client 2's commit, through the window's action,
// is refused naming it where it works on the configuration, nothing of the commit started
// and the configuration as it was; beside another thing the commit goes on.
void TestCommitLock::commitBesideAnotherClientsCommand()
{
    QFETCH(QString, first);
    QFETCH(bool, refused);
    QVERIFY(open({}));
    const QString checkIn = "cml -s -f " + conf;
    const qsizetype firstRuns = sim->steps(exactly(first)).size();
    const qsizetype checkIns = sim->steps(exactly(checkIn)).size();
    const QByteArray history = sim->readFile(conf + ",v");
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    const int before = int(sim->commandLog().size());
    QStringList texts;
    if (refused) {
        QVERIFY(!commit({"Yes", "Yes", "OK"}, &texts));
        const QStringList said = texts.filter("still runs");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith("Velkor still runs \"" + first + "\"."), qPrintable(said[0]));
        QVERIFY2(sim->commandLog().mid(before).filter(QRegularExpression("^(cml|zevci|ci|mv|rm) ")).isEmpty(),
                 qPrintable(sim->commandLog().mid(before).join('|')));
        QCOMPARE(sim->readFile(conf), tree);
        QCOMPARE(sim->readFile(conf + ",v"), history);
    } else {
        QVERIFY2(commit({"Yes", "Yes", "beside client 1", "OK"}, &texts), qPrintable(texts.join('|')));
        QVERIFY2(texts.filter("still runs").isEmpty(), qPrintable(texts.join('|')));
        QCOMPARE(sim->steps(exactly(checkIn)).size(), checkIns + 1);
    }
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());
    // Its session goes too: a check-in reads its message up to the end of its input.
    client1.reset();
    QVERIFY(endedOnce(first, firstRuns));
    if (refused && first != checkIn)
        QCOMPARE(sim->steps(exactly(checkIn)).size(), checkIns);
}

void TestCommitLock::openingBesideAnotherClientsCommand_data()
{
    anotherClientsCommands();
}

// Client 1's command held on the appliance: client 2's opening for editing takes no lock
// beside one on the configuration (refused naming it, the window gone); beside another thing
// it locks and opens.
void TestCommitLock::openingBesideAnotherClientsCommand()
{
    QFETCH(QString, first);
    QFETCH(bool, refused);
    const QString lock = "cml -l -f " + conf;
    const qsizetype firstRuns = sim->steps(exactly(first)).size();
    const qsizetype locks = sim->steps(exactly(lock)).size();
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    QStringList texts;
    QCOMPARE(open({"OK"}, &texts), !refused);
    if (refused) {
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith("Velkor still runs \"" + first + "\"."), qPrintable(texts[0]));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
        QCOMPARE(sim->configLockOwner(), QString());
        if (first != lock)
            QCOMPARE(sim->steps(exactly(lock)).size(), locks);
    } else {
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('|')));
        QVERIFY(GCMLWidget::isEditable());
        QCOMPARE(sim->steps(exactly(lock)).size(), locks + 1);
        QVERIFY(!sim->configLockOwner().isEmpty());
    }
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());
    // Its session goes too: a check-in reads its message up to the end of its input.
    client1.reset();
    QVERIFY(endedOnce(first, firstRuns));
    // What client 1's lock commands did to the lock is theirs.
    if (refused)
        QFile::remove(sim->hostPath("/.sim/cml.lock"));
}

void TestCommitLock::closingBesideAnotherClientsCommand_data()
{
    anotherClientsCommands();
}

// Client 1's command held on the appliance: the unlock as client 2's window closes is
// refused naming it where it works on the configuration (the lock stays, said so); beside
// another thing the lock goes.
void TestCommitLock::closingBesideAnotherClientsCommand()
{
    QFETCH(QString, first);
    QFETCH(bool, refused);
    QVERIFY(open({}));
    const QString unlock = "cml -u -f " + conf;
    const qsizetype firstRuns = sim->steps(exactly(first)).size();
    const qsizetype unlocks = sim->steps(exactly(unlock)).size();
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    QStringList texts;
    {
        ScriptedAnswers boxes({"Yes", "OK"});
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
        texts = boxes.texts;
    }
    if (refused) {
        const QStringList said = texts.filter("still runs");
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith("The configuration has not been unlocked.\n\nVelkor still runs \"" + first + "\"."),
                 qPrintable(said[0]));
        QVERIFY(!sim->configLockOwner().isEmpty());
        if (first != unlock)
            QCOMPARE(sim->steps(exactly(unlock)).size(), unlocks);
    } else {
        QVERIFY2(texts.filter("still runs").isEmpty(), qPrintable(texts.join('|')));
        QCOMPARE(sim->steps(exactly(unlock)).size(), unlocks + 1);
        QCOMPARE(sim->configLockOwner(), QString());
    }
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());
    // Its session goes too: a check-in reads its message up to the end of its input.
    client1.reset();
    QVERIFY(endedOnce(first, firstRuns));
    QFile::remove(sim->hostPath("/.sim/cml.lock"));
}

QTEST_MAIN(TestCommitLock)
#include "test_commit_lock.moc"
