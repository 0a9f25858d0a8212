// Abort in system management the real way: the client's plink to an OpenSSH server inside
// the simulated appliance, whose held command stands for a slow appliance. An aborted
// backup, configuration upgrade or installation ends on the appliance before the client
// removes the partial file or offers to go back; nothing of it runs on once released.
#include "gui/transport/lostcommand.h"
#include "gui/kit/progress.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QByteArray heldLock = "0\nRCSL-730-N Configuration locked\n";

// A system manager window on its own appliance, reached through the real plink.
struct RealManager
{
    bool open(SystemManager::Page page)
    {
        QString why;
        if (!sim->isValid() || !sim->startServer(&why)) {
            qWarning() << "no appliance:" << why;
            return false;
        }
        sim->writeFile("/.sim/cml.answers/l", heldLock);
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
    // The appliance's processes running that command.
    QStringList running(const QString &command) const { return sim->runningCommands().filter(command); }

    std::unique_ptr<ApplianceSimulator> sim = std::make_unique<ApplianceSimulator>();
    std::unique_ptr<SSHConnection> main;
    std::unique_ptr<SystemManager> w;
};

} // namespace

class TestAbortEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void longJobAbortEndsTheCommand_data();
    void longJobAbortEndsTheCommand();
    void installationAbortEndsTheCommand();
};

void TestAbortEndToEnd::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    LostCommand::stopBoundMsecs = patience;
    // A loaded machine may keep a held command silent past the usual bound: the give-up
    // question comes only where a test asks for it.
    LostCommand::answerBoundMsecs = 600000;
}

void TestAbortEndToEnd::longJobAbortEndsTheCommand_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("command");
    QTest::newRow("backup, its file half written") << true << "sysmgr -b backup 1";
    QTest::newRow("configuration upgrade") << false << "sysmgr -b upgradecfg 1";
}

void TestAbortEndToEnd::longJobAbortEndsTheCommand()
{
    QFETCH(bool, backup);
    QFETCH(QString, command);
    RealManager r;
    if (backup)
        r.sim->writeFile("/.sim/sysmgr.hold", "");
    else
        r.sim->holdAnswer(command, true);
    QVERIFY(r.open(SystemManager::Systems));
    r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(0));
    ScriptedAnswers answers({"Yes", "Yes"});
    (backup ? r.w->btnBackup : r.w->btnUpgradeCfg)->click();
    QVERIFY(r.w->backupProgress);
    // Held: the command runs on the appliance, and the client knows its process group.
    QTRY_VERIFY_WITH_TIMEOUT(!r.running(command).isEmpty() && r.w->longJob && r.w->longJob->task()
                                 && r.w->longJob->task()->remoteGroup != 0,
                             patience);
    QString file;
    if (backup) {
        QTRY_VERIFY_WITH_TIMEOUT(r.w->backupProgress->textEdit()->toPlainText().contains("Creating backup file"),
                                 patience);
        const QString line =
            r.w->backupProgress->textEdit()->toPlainText().split('\n').filter("Creating backup file").first();
        file = "/data/backup/" + line.section('/', 3).trimmed();
        QVERIFY(QFile::exists(r.sim->hostPath(file)));
        // The group's id is the client's, not part of the output.
        QVERIFY(!r.w->backupProgress->textEdit()->toPlainText().contains("PG="));
    }

    r.w->backupProgress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(r.running(command).isEmpty(), patience);
    if (backup) {
        QTRY_VERIFY_WITH_TIMEOUT(r.sim->commandLog().contains("rm " + file), patience);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(r.sim->hostPath(file)), patience);
    }
    // Released, nothing of the command is left to finish it.
    if (backup)
        QVERIFY(QFile::remove(r.sim->hostPath("/.sim/sysmgr.hold")));
    else
        r.sim->holdAnswer(command, false);
    QVERIFY(r.running(command).isEmpty());
    if (backup)
        QVERIFY(!QFile::exists(r.sim->hostPath(file)));
    QCOMPARE(answers.texts.size(), backup ? 2 : 1);
    QVERIFY(answers.texts.last().startsWith("Do you really want to stop the"));
}

// The wizard offers to go back only once the installation has ended on the appliance; the
// held one never goes on into the partition.
void TestAbortEndToEnd::installationAbortEndsTheCommand()
{
    RealManager r;
    QVERIFY(r.open(SystemManager::Wizards));
    const QString install = "sysmgr -b install -n 1 040202h01.202612151100.i386";
    r.sim->holdAnswer("sysmgr -b install", true);
    SystemUpgradeWizard wz(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                           SystemUpgradeWizard::Install, 0, QString());
    wz.show();
    while (wz.currentId() != wz.recapitulationPageId) {
        if (auto *page = qobject_cast<ImageWizardPage *>(wz.currentPage())) {
            QTRY_VERIFY_WITH_TIMEOUT(page->imagesTree->topLevelItemCount() > 0, patience);
            const auto found = page->imagesTree->findItems("040202h01.202612151100.i386", Qt::MatchExactly, 2);
            QVERIFY(!found.isEmpty());
            page->imagesTree->setCurrentItem(found.first());
        }
        const int before = wz.currentId();
        wz.next();
        QVERIFY(wz.currentId() != before);
    }

    QTimer abortWhenRunning;
    connect(&abortWhenRunning, &QTimer::timeout, this, [&] {
        if (wz.progress && wz.step && wz.step->task() && wz.step->task()->remoteGroup != 0 && !r.running(install).isEmpty()) {
            abortWhenRunning.stop();
            wz.progress->pbOk->click();
        }
    });
    abortWhenRunning.start(50);
    ScriptedAnswers answers({"Yes", "Yes", "Yes"});
    // What runs on the appliance when the wizard offers to go back.
    QStringList runningWhenOffered{"not offered"};
    ShownDialogs offer(
        [&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->text().startsWith("The action was aborted."))
                runningWhenOffered = r.running(install);
            return false;
        },
        [](QWidget *) {});
    wz.button(QWizard::FinishButton)->click();
    r.sim->holdAnswer("sysmgr -b install", false);

    QCOMPARE(answers.texts.size(), 3);
    QVERIFY(answers.texts.at(1).startsWith("Do you really want to stop the current action?"));
    QVERIFY(answers.texts.at(2).startsWith("The action was aborted."));
    QCOMPARE(runningWhenOffered, QStringList());
    QVERIFY(wz.isVisible());
    QCOMPARE(wz.currentId(), wz.pageIds().first());
    QVERIFY(r.running(install).isEmpty());
    QVERIFY(!QFile::exists(r.sim->hostPath("/.sim/installed1")));
    QCOMPARE(r.sim->commandLog().count(install), 1);
}

QTEST_MAIN(TestAbortEndToEnd)
#include "test_abort_endtoend.moc"
