// The commit dialog's Abort while the generation runs and the editor's session goes, on an
// editor window opened from the simulated appliance the real way (plink to an OpenSSH
// server on 127.0.0.1 inside the simulator).
#include "cml/llcfg.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/commitrun.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QPushButton>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// The same text serves three ways: as the command to hold, as an exact match in the step log, and
// as a substring filter over the running commands.
const QString generator = QStringLiteral("cml -f /usr/local/velkor/conf/velkor.cml -gk");

} // namespace

// Both rows of the test share one simulator, session and editor window, so each row has to end
// with the generator released and no longer running.
class TestCommitAbort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void abortWhileTheSessionGoes_data();
    void abortWhileTheSessionGoes();
    void cleanupTestCase();

private:
    int generatorStarts() const;

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    // Goes null by itself when the window is destroyed, which the opening and the cleanup both
    // wait on.
    QPointer<GCMLWidget> window;
};

void TestCommitAbort::initTestCase()
{
    QString why;
    // A skip here still leads to cleanupTestCase(), which therefore checks sim and window for
    // null.
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QVERIFY2(sim->startServer(&why), qPrintable(why));
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    sim->writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n");
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    owner = connectTrusting(*sim, 60000);
    QVERIFY(owner);
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    // The wait also ends if the window goes away before it opened; the second test of the flag
    // turns that into a failure.
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 60000) && opened);
    installCommitProcedure();
}

void TestCommitAbort::cleanupTestCase()
{
    // A failed check leaves the test function at once, possibly with the generator still held.
    if (sim)
        sim->holdAnswer(generator, false);
    if (window) {
        ScriptedAnswers boxes({"No"});
        window->kill();
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    // The client's session is dropped before the server it talks to is stopped.
    owner.reset();
    if (sim)
        sim->stopServer();
}

int TestCommitAbort::generatorStarts() const
{
    int n = 0;
    // A log line such as "start 17 cml -f … -gk" splits at spaces: section 2 onwards is the whole
    // command, compared without the number.
    for (const QString &line : sim->stepLog())
        if (line.startsWith("start ") && line.section(' ', 2) == generator)
            ++n;
    return n;
}

void TestCommitAbort::abortWhileTheSessionGoes_data()
{
    QTest::addColumn<QString>("answer");  // to "Do you really want to cancel commiting …?"
    QTest::newRow("abort") << "Yes";
    QTest::newRow("go on") << "No";
}

// The session goes while the question is shown. Yes stops the generator on a new session
// and says so; No leaves it running, says that it may still run, and the next commit
// starts no second generator beside it.
void TestCommitAbort::abortWhileTheSessionGoes()
{
    QFETCH(QString, answer);
    sim->holdAnswer(generator, true);
    // The step log carries over between rows, so starts are counted from here: if the first row
    // leaves 1, the second expects 2.
    const int earlier = generatorStarts();
    llcfg.setModified(true);
    auto dialog = std::make_unique<CommitConfigurationDialog>(window->rootNode, conf, window, "gw", false);
    dialog->show();
    // The commit's question, the log message, then what the window says.
    ScriptedAnswers boxes({"Yes", "m", "OK"});
    bool asked = false;
    // Only the cancel question is picked out by its text; it interrupts the other boxes at no
    // fixed place in their list.
    ShownDialogs question(
        [](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            return box && box->text().startsWith("Do you really want to cancel commiting");
        },
        [&](QWidget *w) {
            asked = true;
            sim->killSessions();
            RemoteFilesManager *files = GCMLWidget::remoteFiles();
            // The answer is given only after the client has noticed the loss, so the abort begins
            // with the session already gone.
            QVERIFY(files);
            QVERIFY(QTest::qWaitFor([&] { return files->connection()->state != SSHConnection::Connected; },
                                    patience));
            auto *box = static_cast<QMessageBox *>(w);
            box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (generatorStarts() > earlier) {
            // Stopped before close(), because the question runs its own event loop, in which the
            // timer would fire again.
            closer.stop();
            dialog->close();
        }
    });
    // The click below returns only when the commit has ended, so the closing must come from a
    // timer that fires meanwhile.
    closer.start(20);
    dialog->btnCommit->click();
    QVERIFY(asked);
    QVERIFY(!dialog->committed);
    // The third box; value() gives an empty string if fewer were shown, and the next check then
    // fails.
    const QString said = boxes.texts.value(2);
    QVERIFY2(said.contains("velkor.cml") && said.contains("-gk") && !said.contains("Failed") && !said.contains("failed"), qPrintable(said));
    if (answer == "Yes") {
        QVERIFY2(!said.contains("still run"), qPrintable(said));
        QVERIFY(!dialog->isVisible());
        QVERIFY(sim->runningCommands().filter(generator).isEmpty());
    } else {
        QVERIFY2(said.contains("still run"), qPrintable(said));
        // Still held, the command has outlived the session that started it.
        QCOMPARE(sim->runningCommands().filter(generator).size(), 1);
        // The next commit is refused while it runs.
        dialog = std::make_unique<CommitConfigurationDialog>(window->rootNode, conf, window, "gw", false);
        dialog->show();
        ScriptedAnswers again({"Yes", "OK"});
        dialog->btnCommit->click();
        QVERIFY(!dialog->committed);
        // Two boxes mean the refusal came before the log message was asked for; the size is
        // checked before the second text is read.
        QCOMPARE(again.texts.size(), 2);
        QVERIFY2(again.texts[1].contains("-gk"), qPrintable(again.texts[1]));
        QCOMPARE(generatorStarts(), earlier + 1);
        sim->holdAnswer(generator, false);
        // Waits for the real end, so that no generator is left for what follows.
        QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(generator).isEmpty(), 120000);
    }
    QCOMPARE(generatorStarts(), earlier + 1);
    // After Yes the hold is still set here; after No it has already been lifted.
    sim->holdAnswer(generator, false);
}

QTEST_MAIN(TestCommitAbort)
#include "test_commit_abort.moc"
