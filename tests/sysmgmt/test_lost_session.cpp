// A session lost in system management, the real way: the client's plink to an OpenSSH
// server inside the simulated appliance, whose held command stands for a slow appliance,
// and the session's sshd process killed as a network loss would. The command runs on; the
// client looks for it on a new session before it says anything, and starts no second one.
#include "gui/kit/progress.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QByteArray heldLock = "0\nRCSL-730-N Configuration locked\n";
const QString image = QStringLiteral("040202h01.202612151100.i386");
const QString install = QStringLiteral("sysmgr -b install -n 1 040202h01.202612151100.i386");
// The same as the client sent and names it.
const QString sentInstall = QStringLiteral("sysmgr -b install -n 1 '040202h01.202612151100.i386'");

// A system manager window on its own appliance, reached through the real plink.
struct RealManager
{
    bool start()
    {
        QString why;
        if (!sim->isValid() || !sim->startServer(&why)) {
            qWarning() << "no appliance:" << why;
            return false;
        }
        sim->writeFile("/.sim/cml.answers/l", heldLock);
        return true;
    }
    bool open(SystemManager::Page page)
    {
        ModalAnswerer trust(QMessageBox::Yes);
        main = std::make_unique<SSHConnection>(nullptr, 11);
        main->connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()),
                                                    QString(), true));
        if (!QTest::qWaitFor([this] { return main->state != SSHConnection::Connecting; }, patience)
            || main->state != SSHConnection::Connected)
            return false;
        w = std::make_unique<SystemManager>(nullptr, true, main.get(), page);
        w->show();
        return QTest::qWaitFor([this] { return w->refreshCount == 0 && w->systems->isEnabled()
                                               && w->backups->isEnabled() && w->images->isEnabled(); },
                               patience);
    }
    QStringList running(const QString &command) const { return sim->runningCommands().filter(command); }
    // "start PID …" lines of the step log for that command.
    int starts(const QString &command) const { return sim->stepLog().filter(QRegularExpression("^start [0-9]+ " + QRegularExpression::escape(command))).size(); }

    std::unique_ptr<ApplianceSimulator> sim = std::make_unique<ApplianceSimulator>();
    std::unique_ptr<SSHConnection> main;
    std::unique_ptr<SystemManager> w;
};

// The installation wizard on its recapitulation page, the image chosen.
bool toRecapitulation(SystemUpgradeWizard &wz)
{
    while (wz.currentId() != wz.recapitulationPageId) {
        if (auto *page = qobject_cast<ImageWizardPage *>(wz.currentPage())) {
            if (!QTest::qWaitFor([page] { return page->imagesTree->topLevelItemCount() > 0; }, patience))
                return false;
            const auto found = page->imagesTree->findItems(image, Qt::MatchExactly, 2);
            if (found.isEmpty())
                return false;
            page->imagesTree->setCurrentItem(found.first());
        }
        const int before = wz.currentId();
        wz.next();
        if (wz.currentId() == before)
            return false;
    }
    return true;
}

// Runs `act` once `ready` holds, from the event loop that a modal run turns.
struct WhenReady
{
    WhenReady(std::function<bool()> ready, std::function<void()> act)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, ready, act] {
            if (ready()) {
                timer.stop();
                act();
            }
        });
        timer.start(50);
    }
    QTimer timer;
};

bool hasStop(const QStringList &log)
{
    return !log.filter(QRegularExpression("^kill -TERM -- -[0-9]+$")).isEmpty();
}

} // namespace

class TestLostSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installationLostWhileItRuns();
    void installationLostAtTheAbortQuestion_data();
    void installationLostAtTheAbortQuestion();
    void newClientRefusesAnInstallationWhileOneRuns();
    void backupLostAtTheAbortIsNotListed();
    void resolutionLostRunsNoSecondResolve();
};

void TestLostSession::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
}

// No Abort: the session goes while the held installation runs. The wizard says that it may
// still run into the partition, stops nothing, and offers no second run.
void TestLostSession::installationLostWhileItRuns()
{
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    r.sim->holdAnswer("sysmgr -b install", true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz));
    WhenReady cut([&] { return wz.task && wz.task->remoteGroup != 0 && !r.running(install).isEmpty(); },
                  [&] { r.sim->killSessions(); });
    QString shownText;
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       shownText = wz.progress->textEdit()->toPlainText();
                       QVERIFY(!wz.button(QWizard::FinishButton)->isEnabled());
                       QVERIFY(!wz.button(QWizard::BackButton)->isEnabled());
                       wz.progress->pbOk->click();
                   });
    ScriptedAnswers answers({"Yes"});
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    QCOMPARE(wz.result(), int(QDialog::Rejected));
    QVERIFY2(shownText.contains("The connection to Velkor was lost while it ran \"" + sentInstall + "\""), qPrintable(shownText));
    QVERIFY(shownText.contains("partition 1"));
    for (const char *word : {"aborted", "failed", "successfully", "Error occured"})
        QVERIFY2(!shownText.contains(QLatin1String(word)), word);
    QCOMPARE(answers.texts.size(), 1);
    // It ran on, untouched, and only once.
    QVERIFY(!r.running(install).isEmpty());
    QVERIFY(!hasStop(r.sim->commandLog()));
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    QCOMPARE(r.sim->commandLog().count(install), 1);
    QCOMPARE(r.starts(install), 1);
}

void TestLostSession::installationLostAtTheAbortQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes: stopped on a new session") << "Yes";
    QTest::newRow("No: it may run on") << "No";
}

// The session goes while "Do you really want to stop the current action?" is shown. Yes:
// the installation is stopped on a new session, and only then is the way back offered.
// No: the wizard says that it may still run.
void TestLostSession::installationLostAtTheAbortQuestion()
{
    QFETCH(QString, answer);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Wizards));
    r.sim->holdAnswer("sysmgr -b install", true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz));
    WhenReady abort([&] { return wz.progress && wz.task && wz.task->remoteGroup != 0 && !r.running(install).isEmpty(); },
                    [&] { wz.progress->pbOk->click(); });
    QStringList texts;
    QStringList runningWhenOffered{"not offered"};
    QString progressText;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           texts << box->text();
                           QString press = "Yes";
                           if (box->text().startsWith("Do you really want to stop the current action?")) {
                               // The session goes while the question is shown, and the
                               // client has seen it go.
                               r.sim->killSessions();
                               QTRY_VERIFY_WITH_TIMEOUT(!wz.task->isRunning(), patience);
                               press = answer;
                           } else if (box->text().startsWith("The action was aborted.")) {
                               runningWhenOffered = r.running(install);
                               press = "No";
                           }
                           for (QAbstractButton *b : box->buttons())
                               if (b->text().remove('&') == press) {
                                   b->click();
                                   return;
                               }
                           box->buttons().first()->click();
                       });
    WhenReady look([&] { return wz.progress && wz.progress->pbOk->text() == "Ok"; },
                   [&] {
                       progressText = wz.progress->textEdit()->toPlainText();
                       wz.progress->pbOk->click();
                   });
    wz.button(QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wz.isVisible(), patience);
    QVERIFY(texts.size() >= 2);
    QVERIFY(texts.at(0).startsWith("Do you really want to perform the selected actions?"));
    QVERIFY(texts.at(1).startsWith("Do you really want to stop the current action?"));
    if (answer == "Yes") {
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.at(2).startsWith("The action was aborted."), qPrintable(texts.at(2)));
        QCOMPARE(runningWhenOffered, QStringList());
        QVERIFY(hasStop(r.sim->commandLog()));
        QVERIFY(!QFile::exists(r.sim->hostPath("/.sim/installed1")));
    } else {
        QCOMPARE(texts.size(), 2);
        QVERIFY2(progressText.contains("The connection to Velkor was lost while it ran \"" + sentInstall + "\""),
                 qPrintable(progressText));
        QVERIFY(!progressText.contains("aborted"));
        QVERIFY(!r.running(install).isEmpty());
        QVERIFY(!hasStop(r.sim->commandLog()));
    }
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    QCOMPARE(r.sim->commandLog().count(install), 1);
    QCOMPARE(r.starts(install), 1);
}

// A client that died in the middle left an installation running (its plink killed); a new
// client's Finish is refused, naming the command, and sends no second one.
void TestLostSession::newClientRefusesAnInstallationWhileOneRuns()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->holdAnswer("sysmgr -b install", true);
    {
        ModalAnswerer trust(QMessageBox::Yes);
        SSHConnection first(nullptr, 11);
        first.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(r.sim->port()),
                                                    QString(), true));
        QTRY_VERIFY_WITH_TIMEOUT(first.state == SSHConnection::Connected, patience);
        auto *task = new SSHTaskEnBlock(QString(), install, &first, false);
        task->setStoppable(true);
        first.addTask(task);
        QTRY_VERIFY_WITH_TIMEOUT(!r.running(install).isEmpty(), patience);
        first.kill();
        first.waitForFinished();
    }
    QVERIFY(r.open(SystemManager::Wizards));
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    QVERIFY(toRecapitulation(wz));
    ScriptedAnswers answers({"Yes", "OK"});
    wz.button(QWizard::FinishButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, patience);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"")
                 && answers.texts.at(1).contains("sysmgr -b install -n 1 " + image),
             qPrintable(answers.texts.at(1)));
    QVERIFY(!wz.progress);
    QVERIFY(wz.isVisible());
    QVERIFY(wz.button(QWizard::FinishButton)->isEnabled());
    QCOMPARE(r.sim->commandLog().count(install), 1);
    r.sim->holdAnswer("sysmgr -b install", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running(install).isEmpty(), patience);
    QCOMPARE(r.starts(install), 1);
}

// The session goes while the backup's abort question is shown; Yes stops the backup on a
// new session and its partial file is removed, never listed as a backup.
void TestLostSession::backupLostAtTheAbortIsNotListed()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile("/.sim/sysmgr.hold", "");
    QVERIFY(r.open(SystemManager::Systems));
    const int listings = r.sim->commandLog().count("sysmgr -b backups");
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    QString file;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           if (box->text().startsWith("Do you really want to stop the backup?")) {
                               r.sim->killSessions();
                               QTRY_VERIFY_WITH_TIMEOUT(!r.w->longJob->isRunning(), patience);
                           }
                           box->button(QMessageBox::Yes)->click();
                       });
    r.w->btnBackup->click();
    QVERIFY(r.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(r.w->backupProgress->textEdit()->toPlainText().contains("Creating backup file")
                                 && r.w->longJob->task()->remoteGroup != 0,
                             patience);
    const QString line = r.w->backupProgress->textEdit()->toPlainText().split('\n').filter("Creating backup file").first();
    file = line.section('/', 3).trimmed();
    QVERIFY(QFile::exists(r.sim->hostPath("/data/backup/" + file)));
    r.w->backupProgress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b backup 1").isEmpty(), patience);
    QVERIFY(hasStop(r.sim->commandLog()));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(r.sim->hostPath("/data/backup/" + file)), patience);
    // Listed anew once the stop was seen: without the partial file.
    QTRY_VERIFY_WITH_TIMEOUT(r.sim->commandLog().count("sysmgr -b backups") > listings && r.w->refreshCount == 0,
                             patience);
    for (int i = 0; i < r.w->tvBackups->topLevelItemCount(); ++i)
        QVERIFY(r.w->tvBackups->topLevelItem(i)->text(3) != file);
    QVERIFY(!r.w->backupsList.contains(file));
    QVERIFY(QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold")));
    QCOMPARE(r.starts("sysmgr -b backup 1"), 1);
}

// The session goes while the resolution runs: the dialog says that it may still run, and
// its next Ok is refused while it does.
void TestLostSession::resolutionLostRunsNoSecondResolve()
{
    RealManager r;
    QVERIFY(r.start());
    r.sim->writeFile("/data/restore/resolve", "# Conflicts of the restore into partition /2\n+ f ./etc/rc.conf\n");
    r.sim->writeFile("/2/etc/rc.conf", "distribution\n");
    r.sim->writeFile("/data/restore/conflicts/etc/rc.conf", "backup\n");
    r.sim->holdAnswer("sysmgr -b resolve", true);
    QVERIFY(r.open(SystemManager::Systems));
    ScriptedAnswers answers;
    SystemResolveConflicts dialog(r.w->connection, r.w.get());
    QVERIFY(!dialog.noConflicts);
    dialog.show();
    WhenReady cut([&] { return dialog.resolveTask && dialog.resolveTask->remoteGroup != 0
                               && !r.running("sysmgr -b resolve").isEmpty(); },
                  [&] { r.sim->killSessions(); });
    answers.answers = QStringList{"Yes"};
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.progress && dialog.progress->pbOk->text() == "Ok", patience);
    const QString text = dialog.progress->textEdit()->toPlainText();
    QVERIFY2(text.contains("The connection to Velkor was lost while it ran \"sysmgr -b resolve\""), qPrintable(text));
    QVERIFY(!text.contains("Error occured") && !text.contains("successfully"));
    dialog.progress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.progress, patience);

    answers.answers = QStringList{"Yes", "OK"};
    answers.texts.clear();
    dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, patience);
    QVERIFY2(answers.texts.at(1).startsWith("Velkor still runs \"") && answers.texts.at(1).contains("sysmgr -b resolve"),
             qPrintable(answers.texts.at(1)));
    QVERIFY(!dialog.progress);
    QCOMPARE(r.sim->commandLog().count("sysmgr -b resolve"), 1);
    r.sim->holdAnswer("sysmgr -b resolve", false);
    QTRY_VERIFY_WITH_TIMEOUT(r.running("sysmgr -b resolve").isEmpty(), patience);
    QCOMPARE(r.starts("sysmgr -b resolve"), 1);
}

QTEST_MAIN(TestLostSession)
#include "test_lost_session.moc"
