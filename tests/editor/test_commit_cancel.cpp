// The commit from an editor window opened from the simulated appliance the real way (plink
// and pscp to an OpenSSH server on 127.0.0.1 inside the simulator): a Cancel while the
// upload hangs, and commits one after another with a change made by hand between them.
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

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString confDir = QStringLiteral("/usr/local/velkor/conf");

// A pscp this process started that still runs.
bool pscpRuns()
{
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) S ppid ..."
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(pscp)") && fields.size() > 1 && fields.at(0) != "Z" && fields.at(1) == self)
            return true;
    }
    return false;
}

} // namespace

class TestCommitCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelWhileTheUploadHangs();
    void handEditAfterTwoCommits();
    void commitAfterAnUnseenCheckIn_data();
    void commitAfterAnUnseenCheckIn();
    void cleanupTestCase();

private:
    // Commits through the window's action; SHOWN runs with the dialog once its exec turns.
    void commitFromTheWindow(const std::function<void(CommitConfigurationDialog *)> &shown);
    // A commit without generation, its boxes answered with ANSWERS, their texts and details
    // kept; DURING runs while it runs, every 20 ms. True when the window took it as saved.
    bool commit(const QStringList &answers, QStringList *texts, QStringList *details,
                const std::function<void(CommitConfigurationDialog *)> &during = nullptr);
    QString head() const;
    QStringList temporaries() const;

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    QPointer<GCMLWidget> window;
};

void TestCommitCancel::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    initialiseEditorLibrary();
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    sim->writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n");
    // Its history, as the appliance keeps it.
    QProcess ci;
    ci.start("ci", {"-l", "-q", "-t-first", "-mfirst", sim->hostPath(conf)});
    QVERIFY(ci.waitForFinished(30000) && ci.exitCode() == 0);
    owner = connectTrusting(*sim, patience);
    QVERIFY(owner);
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened);
    window->autosaveTimer->stop();
    installCommitProcedure();
}

void TestCommitCancel::cleanupTestCase()
{
    if (sim) {
        sim->stopListening(false);
        sim->holdAnswer("rm -f", false);
    }
    if (window) {
        ScriptedAnswers boxes({"No"});
        window->kill();
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    owner.reset();
    if (sim)
        sim->stopServer();
}

void TestCommitCancel::commitFromTheWindow(const std::function<void(CommitConfigurationDialog *)> &shown)
{
    ShownDialogs dialogs([](QWidget *w) { return qobject_cast<CommitConfigurationDialog *>(w) != nullptr; },
                         [&shown](QWidget *w) { shown(static_cast<CommitConfigurationDialog *>(w)); });
    window->commitAction->trigger();
}

QString TestCommitCancel::head() const
{
    QProcess rlog;
    rlog.start("rlog", {"-h", sim->hostPath(conf)});
    rlog.waitForFinished(30000);
    return QString::fromUtf8(rlog.readAllStandardOutput()).section("head:", 1, 1).section('\n', 0, 0).trimmed();
}

QStringList TestCommitCancel::temporaries() const
{
    return QDir(sim->hostPath(confDir)).entryList({".VelkorGUI-upload.*"}, QDir::Files | QDir::Hidden);
}

// The link hangs when the upload's pscp has started (its session is never greeted); the
// title bar's close, Yes: the dialog stays, saying it waits, and takes no second commit;
// once the link is back the commit has left the appliance as it was, and says so.
void TestCommitCancel::cancelWhileTheUploadHangs()
{
    const QByteArray before = sim->readFile(conf);
    const QString revision = head();
    QVERIFY(!revision.isEmpty());
    llcfg.setModified(true);
    // The verification's question (the small tree is incomplete), the commit's, the log
    // message, the cancel's question, the end.
    ScriptedAnswers boxes({"Yes", "Yes", "m", "Yes", "OK"});
    // The upload's first step (its temporary made beside the file) is held while the link
    // goes: pscp then meets a server that no longer answers.
    sim->holdAnswer("rm -f", true);
    int step = 0;
    bool waitedInside = false, secondCommit = false, closedAtEnd = false;
    QPointer<CommitConfigurationDialog> dialog;
    QElapsedTimer sinceCancel;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        const QRegularExpression prepared("^start \\d+ rm -f .*/\\.VelkorGUI-upload\\.");
        if (step == 0 && !sim->stepLog().filter(prepared).isEmpty()) {
            step = 1;
            sim->stopListening(true);
            sim->holdAnswer("rm -f", false);
        } else if (step == 1 && pscpRuns()) {
            step = 2;
            dialog->close();
            sinceCancel.start();
        } else if (step == 2 && (!pscpRuns() || sinceCancel.hasExpired(patience))) {
            step = 3;
            // The cancel ended pscp; the removal of its temporary waits for the link.
            waitedInside = !pscpRuns() && dialog->isVisible() &&
                           dialog->log->toPlainText().contains("waiting for Velkor") &&
                           QApplication::activeModalWidget() == dialog && !temporaries().isEmpty();
            // The editor's commit key reaches no window while the dialog stays.
            QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<CommitConfigurationDialog *>(w) && w != dialog && w->isVisible())
                    secondCommit = true;
            sim->stopListening(false);
        }
    });
    commitFromTheWindow([&](CommitConfigurationDialog *shown) {
        dialog = shown;
        driver.start(20);
        shown->btnCommit->click();
        driver.stop();
        closedAtEnd = !shown->isVisible();
        if (shown->isVisible())
            shown->reject();
    });
    QCOMPARE(step, 3);
    QVERIFY(waitedInside);
    QVERIFY(!secondCommit);
    QVERIFY(closedAtEnd);
    QVERIFY2(boxes.texts.size() == 5, qPrintable(boxes.texts.join("|")));
    QVERIFY2(boxes.texts[3].startsWith("Do you really want to cancel commiting"), qPrintable(boxes.texts[3]));
    QCOMPARE(boxes.texts[4], QString("The commit was cancelled. Nothing of it had reached Velkor: the configuration "
                                     "there was left as it was."));
    QCOMPARE(sim->readFile(conf), before);
    QCOMPARE(head(), revision);
    QCOMPARE(temporaries(), QStringList());
    QVERIFY(sim->commandLog().filter(QRegularExpression("^cml -s ")).isEmpty());
    QVERIFY(llcfg.isModified());
}

bool TestCommitCancel::commit(const QStringList &answers, QStringList *texts, QStringList *details,
                              const std::function<void(CommitConfigurationDialog *)> &during)
{
    llcfg.setModified(true);
    ScriptedAnswers boxes(answers);
    ShownDialogs seen(
        [details](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w))
                *details << box->detailedText();
            return false;
        },
        [](QWidget *) {});
    QTimer driver;
    commitFromTheWindow([&](CommitConfigurationDialog *dialog) {
        if (during) {
            connect(&driver, &QTimer::timeout, dialog, [&, dialog] { during(dialog); });
            driver.start(20);
        }
        dialog->cbGenerate->setChecked(false);
        dialog->btnCommit->click();
        driver.stop();
        if (dialog->isVisible())
            dialog->cancelButton->click();
    });
    *texts = boxes.texts;
    // The window takes a commit's end as its saved state.
    return !llcfg.isModified();
}

// Two commits, then the file is changed by hand: the third commit shows the change and asks;
// No leaves it.
void TestCommitCancel::handEditAfterTwoCommits()
{
    QStringList texts, details;
    for (const QString &message : QStringList{"one", "two"}) {
        QVERIFY2(commit({"Yes", "Yes", message, "OK"}, &texts, &details), qPrintable(texts.join('|')));
        QVERIFY2(texts.filter("was changed since").isEmpty(), qPrintable(texts.join('|')));
    }
    QByteArray edited = sim->readFile(conf);
    QVERIFY(edited.contains("hostname gw;"));
    edited.replace("hostname gw;", "hostname by-hand;");
    sim->writeFile(conf, edited);
    details.clear();
    QVERIFY(!commit({"Yes", "Yes", "three", "No", "OK"}, &texts, &details));
    QCOMPARE(texts.value(3), QString("The configuration " + conf + " on Velkor was changed since it was downloaded (by "
                                     "hand or by another program). The commit overwrites these changes.\n\nDo you "
                                     "want to overwrite them?"));
    const QString difference = details.value(2);
    QVERIFY2(QRegularExpression("^@@ line \\d+\n- +hostname gw;\n\\+ +hostname by-hand;$").match(difference).hasMatch(),
             qPrintable(difference));
    QCOMPARE(sim->readFile(conf), edited);
}

void TestCommitCancel::commitAfterAnUnseenCheckIn_data()
{
    QTest::addColumn<bool>("cancel");  // the user's Cancel, else the session cut
    QTest::addColumn<bool>("byHand");  // a change by hand before the next commit
    QTest::newRow("session cut") << false << false;
    QTest::newRow("session cut, a change by hand") << false << true;
    QTest::newRow("Cancel") << true << false;
    QTest::newRow("Cancel, a change by hand") << true << true;
}

// A commit's check-in is held on the appliance and its end not seen (its session cut, or the
// user's Cancel at that step); let go, it fills in the RCS keywords of the text this editor
// sent. The next commit from the same editor takes that for its own and asks nothing; a
// change by hand meanwhile is asked about, with its difference.
void TestCommitCancel::commitAfterAnUnseenCheckIn()
{
    QFETCH(bool, cancel);
    QFETCH(bool, byHand);
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    QVERIFY(files && files->reference(conf));
    // The appliance holds what this editor last had from it or sent there.
    sim->writeFile(conf, files->reference(conf)->text);
    const QString revision = head();
    // The printed header carries its time to the second: a commit within the second of the
    // last one would send that revision's very text, and RCS makes no revision of it.
    const QRegularExpression origin("origin\\s+\"([^\"]+)\"");
    const QRegularExpressionMatch last = origin.match(QString::fromLatin1(sim->readFile(conf)));
    if (last.hasMatch()) {
        const QDateTime printed = QDateTime::fromString(last.captured(1), "yyyy/MM/dd HH:mm:ss");
        QVERIFY(printed.isValid());
        QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentDateTime() >= printed.addSecs(1); }, patience));
    }
    const QRegularExpression checkIn("^cml -s -f ");
    auto checkInEnded = [&] {
        const QList<ApplianceSimulator::Step> started = sim->steps(checkIn);
        return !started.isEmpty() && started.last().ended();
    };
    const qsizetype checkIns = sim->steps(checkIn).size();
    sim->holdAnswer("cml -s", true);
    auto release = qScopeGuard([&] { sim->holdAnswer("cml -s", false); });
    bool cut = false;
    QStringList texts, details;
    QStringList answers{"Yes", "Yes", "held"};
    if (cancel)
        answers << "Yes";
    QVERIFY(!commit(answers, &texts, &details, [&](CommitConfigurationDialog *dialog) {
        if (cut || sim->steps(checkIn).size() == checkIns)
            return;
        cut = true;
        if (cancel)
            dialog->close();
        else
            sim->killSessions();
    }));
    QVERIFY(cut);
    QVERIFY2(texts.filter("successfully").isEmpty(), qPrintable(texts.join('|')));
    // The user's Cancel is said as such; the link was fine.
    if (cancel) {
        QVERIFY2(texts.filter(QRegularExpression("^\"cml -s -f .*\" was cancelled while Velkor ran it")).size() == 1,
                 qPrintable(texts.join('|')));
        QVERIFY2(texts.filter("connection to Velkor was lost").isEmpty(), qPrintable(texts.join('|')));
    }
    QCOMPARE(head(), revision);
    const QByteArray sent = files->reference(conf)->text;
    QCOMPARE(sim->readFile(conf), sent);
    // The check-in goes on to its end on the appliance, and fills in the keywords.
    release.dismiss();
    sim->holdAnswer("cml -s", false);
    QTRY_VERIFY_WITH_TIMEOUT(checkInEnded(), patience);
    QVERIFY(head() != revision);
    QByteArray now = sim->readFile(conf);
    QVERIFY2(now != sent && now.contains("$Revision: "), now.constData());
    if (byHand) {
        QVERIFY(now.contains("hostname gw;"));
        now.replace("hostname gw;", "hostname by-hand;");
        sim->writeFile(conf, now);
    }

    details.clear();
    QStringList again{"Yes", "Yes", "next"};
    if (byHand)
        again << "No";
    QCOMPARE(commit(again, &texts, &details), !byHand);
    const QStringList asked = texts.filter("was changed since it was downloaded");
    if (!byHand) {
        QVERIFY2(asked.isEmpty(), qPrintable(texts.join('|')));
        QVERIFY2(texts.last().startsWith("The configuration has been successfully uploaded"), qPrintable(texts.join('|')));
        return;
    }
    QCOMPARE(asked.size(), 1);
    const QStringList differences = details.filter(QRegularExpression("^@@ "));
    QCOMPARE(differences.size(), 1);
    const QString difference = differences.first();
    QVERIFY2(QRegularExpression("^@@ line \\d+\n- +hostname gw;\n\\+ +hostname by-hand;$").match(difference).hasMatch(),
             qPrintable(difference));
    QCOMPARE(sim->readFile(conf), now);
}

QTEST_MAIN(TestCommitCancel)
#include "test_commit_cancel.moc"
