// Another client's command (a second workstation, or the administrator's new client after the
// first one died) through the real plink and sshd: whichever window of the system manager
// starts a change, the door looks at the appliance's processes for the things it touches and
// refuses beside what runs there, naming it; an unrelated partition, file or image is not
// refused; a look that got no answer refuses too, and nothing is sent.
#include "gui/kit/progress.h"
#include "gui/kit/plaintext.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/another_client.h"
#include "tests/sysmgmt/real_manager.h"
#include "tests/sysmgmt/sync_fixture.h"
#include "tests/sysmgmt/wizard_pages.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

const QString hold = QStringLiteral("/.sim/sysmgr.hold");
const QString image = QStringLiteral("040201h00.202612101200.amd64");
const QString olderImage = QStringLiteral("040100h00.202611201015.amd64");
const QString otherImage = QStringLiteral("040202h01.202612151100.i386");
const QString backup2 = QStringLiteral("velkor-040201h00.202612101200.amd64-2-202612141805.tbz");
const QString backup1 = QStringLiteral("velkor-040100h00.202611201015.amd64-1-202612010930.tbz");

QTreeWidgetItem *row(QTreeWidget *tree, int column, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly, column);
    return found.isEmpty() ? nullptr : found.first();
}

// The window's own action in client 2; ANSWERS answer its questions (the refusal's box last).
using Action = std::function<bool(RealManager &, ScriptedAnswers &)>;
} // namespace
Q_DECLARE_METATYPE(Action)
namespace {

// A button of the Velkor systems tab with that partition chosen.
Action onPartition(int partition, QPushButton *Ui_SystemManager::*button, const QStringList &replies)
{
    return [partition, button, replies](RealManager &r, ScriptedAnswers &answers) {
        r.w->tabWidget->setCurrentIndex(SystemManager::Systems);
        r.w->tvPartitions->setCurrentItem(r.w->tvPartitions->topLevelItem(partition - 1));
        answers.answers = replies;
        (r.w.get()->*button)->click();
        return true;
    };
}

Action backupOf(int partition)
{
    return onPartition(partition, &Ui_SystemManager::btnBackup, {"Yes", "OK"});
}

Action setDefault(int partition)
{
    return onPartition(partition, &Ui_SystemManager::btnDefault, {"OK"});
}

Action removeImage(const QString &identifier, bool older)
{
    return [identifier, older](RealManager &r, ScriptedAnswers &answers) {
        r.w->tabWidget->setCurrentIndex(SystemManager::Images);
        QTreeWidgetItem *item = row(r.w->tvImages, 3, identifier);
        if (!item)
            return false;
        r.w->tvImages->setCurrentItem(item);
        answers.answers = QStringList{"Yes", "OK"};
        (older ? r.w->btnRemoveImgOlder : r.w->btnRemoveImg)->click();
        return true;
    };
}

Action removeBackup(const QString &name)
{
    return [name](RealManager &r, ScriptedAnswers &answers) {
        r.w->tabWidget->setCurrentIndex(SystemManager::Backups);
        QTreeWidgetItem *item = row(r.w->tvBackups, 3, name);
        if (!item)
            return false;
        r.w->tvBackups->setCurrentItem(item);
        answers.answers = QStringList{"Yes", "OK"};
        r.w->btnRemoveBackup->click();
        return true;
    };
}

Action reboot()
{
    return [](RealManager &r, ScriptedAnswers &answers) {
        answers.answers = QStringList{"Yes", "OK"};
        r.w->btnReboot->click();
        return true;
    };
}

// What the last run's progress window said: a refused step of a run is said there.
QString progressSaid;

// Client 1's start, for a row whose thing client 2's run reaches only after a step that
// meets it too: called by the action at that moment.
std::function<bool()> clientOneStarts;

// Reboot, client 1 starting while its question is shown; Yes.
Action rebootAtItsQuestion()
{
    return [](RealManager &r, ScriptedAnswers &answers) {
        bool started = false;
        ShownDialogs question(
            [](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                return box && box->text().startsWith("Do you really want to reboot Velkor?");
            },
            [&](QWidget *w) {
                started = clientOneStarts && clientOneStarts();
                static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click();
            });
        answers.answers = QStringList{"OK"};
        r.w->btnReboot->click();
        return started;
    };
}

// Quick wizards, Install new system into partition 1, Finish, Yes.
Action installInto1()
{
    return [](RealManager &r, ScriptedAnswers &answers) {
        SystemUpgradeWizard wizard(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList,
                                   SystemUpgradeWizard::Install, 0, image);
        wizard.show();
        if (!toRecapitulation(wizard, image))
            return false;
        if (wizard.field(QStringLiteral("partition")).toInt() != 1)
            return false;
        // The release notes are not read; a refusal's box has only its OK.
        answers.answers = QStringList{"Yes", "No, thanks"};
        wizard.accept();
        return true;
    };
}

// The post-installation's steps a row leads to: the title, Set Default, or the generation
// of the configuration alone, client 1 starting when the window shows (the installation
// before it meets the same partition).
enum PostStep { Title, Default, Generation, Reboot };

// Restore of partition 1 from partition 2's backup, Finish, Yes; at its end the
// post-installation window with a title of its own (or not), no configuration upgrade, Set
// Default (or not); the generation's review declined. The progress window's words kept, its
// button pressed, No.
Action restoreWithPostInstallation(PostStep step)
{
    return [step](RealManager &r, ScriptedAnswers &answers) {
        SystemUpgradeWizard wizard(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList, 1, 1, QString());
        wizard.show();
        if (!toRecapitulation(wizard, image) || wizard.field(QStringLiteral("partition")).toInt() != 1)
            return false;
        bool shown = false;
        ShownDialogs post([](QWidget *w) { return w->objectName() == QLatin1String("postInstallation"); },
                          [&](QWidget *w) {
                              shown = (step != Generation && step != Reboot) || (clientOneStarts && clientOneStarts());
                              w->findChild<QCheckBox *>("customTitle")->setChecked(step == Title);
                              w->findChild<QLineEdit *>("titleEdit")->setText("Restored");
                              w->findChild<QCheckBox *>("upgradeConfiguration")->setChecked(false);
                              w->findChild<QCheckBox *>("makeDefault")->setChecked(step != Generation && step != Reboot);
                              w->findChild<QCheckBox *>("reboot")->setChecked(step == Reboot);
                              static_cast<QDialog *>(w)->accept();
                          });
        answers.answers = QStringList{"Yes", "No, thanks", "No", "No"};
        wizard.accept();
        if (!wizard.progress)
            return false;
        progressSaid = wizard.progress->textEdit()->toPlainText();
        wizard.progress->pbOk->click();
        return shown && QTest::qWaitFor([&] { return !wizard.isVisible(); }, patience);
    };
}

// Restore of partition 1 from partition 2's backup, the conflict data of an earlier restore
// left: client 1 starts at the question whether to remove them, Yes. The post-installation
// window cancelled; the progress window's words kept, its button pressed, No.
Action removeRestoreData()
{
    return [](RealManager &r, ScriptedAnswers &answers) {
        r.sim->writeFile(SystemResolveConflicts::resolvePath, "# left over\n");
        SystemUpgradeWizard wizard(r.w.get(), r.w->connection, r.w->partitionsList, r.w->backupsList, 1, 1, QString());
        wizard.show();
        if (!toRecapitulation(wizard, image) || wizard.field(QStringLiteral("partition")).toInt() != 1)
            return false;
        bool started = false;
        ShownDialogs stale([](QWidget *w) { return w->objectName() == QLatin1String("staleConflictData"); },
                           [&](QWidget *w) {
                               started = clientOneStarts && clientOneStarts();
                               static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click();
                           });
        ShownDialogs post([](QWidget *w) { return w->objectName() == QLatin1String("postInstallation"); },
                          [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        answers.answers = QStringList{"Yes", "No, thanks", "No"};
        wizard.accept();
        if (!wizard.progress)
            return false;
        progressSaid = wizard.progress->textEdit()->toPlainText();
        wizard.progress->pbOk->click();
        return started && QTest::qWaitFor([&] { return !wizard.isVisible(); }, patience);
    };
}

// Resolve conflicts on the Velkor systems tab, the restore into partition 1 having left one;
// the dialog's OK, Yes; closed once refused or once the resolution ended.
Action resolveConflicts()
{
    return [](RealManager &r, ScriptedAnswers &answers) {
        r.sim->writeFile(SystemResolveConflicts::resolvePath,
                         "# Conflicts of the restore into partition /1\n+ f ./etc/rc.conf\n");
        bool settled = false;
        ShownDialogs dialog([](QWidget *w) { return qobject_cast<SystemResolveConflicts *>(w) != nullptr; },
                            [&](QWidget *w) {
                                auto *d = static_cast<SystemResolveConflicts *>(w);
                                answers.answers = QStringList{"Yes"};
                                d->buttonBox->button(QDialogButtonBox::Ok)->click();
                                settled = QTest::qWaitFor([&] { return !answers.texts.filter("still runs").isEmpty()
                                                             || d->resolveEnd.kind() != CommandEnd::Pending; },
                                                patience);
                                d->done(QDialog::Rejected);
                            });
        r.w->tabWidget->setCurrentIndex(SystemManager::Systems);
        r.w->btnResolve->click();
        return settled;
    };
}

} // namespace

class TestOtherClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void anotherClientsCommandRefuses_data();
    void anotherClientsCommandRefuses();
    void aLookWithoutAnswerRefuses_data();
    void aLookWithoutAnswerRefuses();
    void theBackupTabShowsAFileBeingWritten_data();
    void theBackupTabShowsAFileBeingWritten();
    void theFileBeingWrittenIsTheOneHeldOpenNotTheNewestName();
    void aComponentCommandOfAnotherClientIsSeen_data();
    void aComponentCommandOfAnotherClientIsSeen();
    void anUploadIsRefusedBesideWhatReadsItsFile_data();
    void anUploadIsRefusedBesideWhatReadsItsFile();
    void theOpenFilesNotReadGuardTheRunningBackupsPartition_data();
    void theOpenFilesNotReadGuardTheRunningBackupsPartition();
};

void TestOtherClient::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    LostCommand::stopBoundMsecs = patience;
    LostCommand::answerBoundMsecs = 600000;
}

void TestOtherClient::init()
{
    ChangingCommand::forgetAll();
    progressSaid.clear();
}

// One row a conflict class: client 1's command held (client 1 alive, or crashed), client 2's
// window action on the same thing refused naming it, on another thing not refused.
void TestOtherClient::anotherClientsCommandRefuses_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refused");
    // Client 1 starts when client 2's action calls clientOneStarts.
    QTest::addColumn<bool>("late");
    const QString install1 = "sysmgr -b install -n 1 " + image;
    struct Row {
        const char *name;
        QString first;
        Action action;
        QString second;
        bool refused;
        bool late = false;
    };
    const QList<Row> rows{
        {"partition: installation beside an installation", install1, installInto1(), install1, true},
        {"partition: installation beside applycfg", "sysmgr -b applycfg 1", installInto1(), install1, true},
        {"partition: installation beside upgradecfg", "sysmgr -b upgradecfg 1", installInto1(), install1, true},
        {"partition: backup beside a backup", "sysmgr -b backup 3", backupOf(3), "sysmgr -b backup 3", true},
        {"partition: Set Default beside an installation", install1, setDefault(1), "bootmgr -d 1", true},
        {"file: backup removal beside its restore", "sysmgr -b restore 3 " + backup2, removeBackup(backup2),
         "rm /data/backup/" + backup2, true},
        {"image: removal beside an installation from it", install1, removeImage(image, false),
         "rm /data/dist/velkor-" + image + ".tbz", true},
        {"image: removal of the older beside an installation", "sysmgr -b install -n 1 " + olderImage,
         removeImage(image, true), "sysmgr -b delimg " + image, true},
        {"restore data: resolution beside a resolution", "sysmgr -b resolve", resolveConflicts(), "sysmgr -b resolve",
         true},
        {"partition: resolution beside an installation", install1, resolveConflicts(), "sysmgr -b resolve", true},
        {"partition: resolution beside upgradecfg", "sysmgr -b upgradecfg 1", resolveConflicts(), "sysmgr -b resolve",
         true},
        {"boot manager: the post-installation's title beside a Set Default", "bootmgr -d 2",
         restoreWithPostInstallation(Title), "bootmgr -1 ", true},
        {"boot manager: the post-installation's Set Default beside a title", "bootmgr -2 Other",
         restoreWithPostInstallation(Default), "bootmgr -d 1", true},
        {"partition: the post-installation's generation beside a backup of it", "sysmgr -b backup 1",
         restoreWithPostInstallation(Generation), "sysmgr -b applycfg 1", true, true},
        {"restore data: their removal beside a resolution", "sysmgr -b resolve", removeRestoreData(),
         "rm -rf /data/restore", true, true},
        {"partition: installation beside a resolution", "sysmgr -b resolve", installInto1(), install1, true},
        {"partition: backup beside a resolution", "sysmgr -b resolve", backupOf(1), "sysmgr -b backup 1", true},
        {"partition: Set Default beside a resolution", "sysmgr -b resolve", setDefault(1), "bootmgr -d 1", true},
        {"appliance: reboot beside a backup", "sysmgr -b backup 3", reboot(), "reboot", true},
        {"appliance: reboot beside a removal of the restore data", "rm -rf /data/restore", reboot(), "reboot", true},
        {"appliance: reboot beside a backup started at its question", "sysmgr -b backup 3", rebootAtItsQuestion(),
         "reboot", true, true},
        {"appliance: the post-installation's reboot beside a backup", "sysmgr -b backup 3",
         restoreWithPostInstallation(Reboot), "reboot", true, true},
        {"unrelated partition: backup", "sysmgr -b backup 3", backupOf(1), "sysmgr -b backup 1", false},
        {"unrelated partition: installation beside a backup", "sysmgr -b backup 3", installInto1(), install1, false},
        {"unrelated: Set Default beside a backup of it", "sysmgr -b backup 1", setDefault(1), "bootmgr -d 1", false},
        {"unrelated partition: resolution beside a backup", "sysmgr -b backup 3", resolveConflicts(),
         "sysmgr -b resolve", false},
        {"unrelated partition: the post-installation's title beside a backup", "sysmgr -b backup 3",
         restoreWithPostInstallation(Title), "bootmgr -1 ", false},
        {"unrelated partition: the restore data's removal beside a backup", "sysmgr -b backup 3",
         removeRestoreData(), "rm -rf /data/restore", false, true},
        {"unrelated file: another backup's removal", "sysmgr -b restore 3 " + backup2, removeBackup(backup1),
         "rm /data/backup/" + backup1, false},
        {"unrelated image: removal", install1, removeImage(otherImage, false),
         "rm /data/dist/velkor-" + otherImage + ".tbz", false},
    };
    for (const Row &r : rows)
        for (bool crashed : {false, true}) {
            if (crashed && !r.refused)
                continue;
            QTest::newRow(qPrintable(QString::fromLatin1(r.name) + (crashed ? " / client 1 crashed" : "")))
                << r.first << crashed << r.action << r.second << r.refused << r.late;
        }
}

void TestOtherClient::anotherClientsCommandRefuses()
{
    QFETCH(QString, first);
    QFETCH(bool, crashed);
    QFETCH(Action, action);
    QFETCH(QString, second);
    QFETCH(bool, refused);
    QFETCH(bool, late);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Systems));
    r.sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { r.sim->holdAnswer(first, false); });
    AnotherClient client1(patience);
    clientOneStarts = [&] {
        if (!client1.start(*r.sim, first))
            return false;
        if (crashed)
            client1.crash();
        return !r.running(first).isEmpty();
    };
    auto forget = qScopeGuard([] { clientOneStarts = nullptr; });
    if (!late)
        QVERIFY(clientOneStarts());

    ScriptedAnswers answers;
    QVERIFY(action(r, answers));
    if (refused) {
        const QStringList logged = progressSaid.split('\n').filter("still runs");
        QTRY_VERIFY_WITH_TIMEOUT(!answers.texts.filter("still runs").isEmpty() || !logged.isEmpty(), patience);
        const QString text = logged.isEmpty() ? answers.texts.filter("still runs").first() : logged.first();
        QVERIFY2(text.startsWith("Velkor still runs \"" + first + "\"."), qPrintable(text));
        if (logged.isEmpty())
            QCOMPARE(answers.formats.last(), Qt::PlainText);
        // A step refused inside a run: its question says where the run stopped, and what the
        // partition holds; nobody aborted.
        if (!logged.isEmpty() && second != "reboot") {
            QVERIFY2(answers.texts.filter("aborted").isEmpty(), qPrintable(answers.texts.join('\n')));
            const QStringList asked = answers.texts.filter(QRegularExpression("^The restore stopped before "));
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked.first().contains("Partition 1 holds the system loaded from the backup")
                         || asked.first().contains("is installed into partition 1, but the backup"),
                     qPrintable(asked.first()));
        }
        // A refused reboot keeps the window and its lock.
        if (second == "reboot") {
            QVERIFY(r.w->isVisible());
            QVERIFY(r.w->locker && r.w->locker->isLocked());
            QVERIFY(r.sim->commandLog().filter(QRegularExpression("^cml -u")).isEmpty());
        }
    } else {
        // (A removal ends as /bin/rm, unlogged: it is gone from the processes.)
        QTRY_VERIFY_WITH_TIMEOUT(r.starts(second) == 1 && r.running(second).isEmpty(), patience);
        QVERIFY2(answers.texts.filter("still runs").isEmpty() && !progressSaid.contains("still runs"),
                 qPrintable(answers.texts.join('\n') + '\n' + progressSaid));
    }
    r.sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(first), patience);
    // One run of each; a refused one none.
    if (first == second) {
        QCOMPARE(r.starts(first), 1);
    } else {
        QCOMPARE(r.starts(first), 1);
        QCOMPARE(r.starts(second), refused ? 0 : 1);
    }
}

// The look itself unanswered: its session killed while it is held, a non-zero exit, an
// empty list. The start is refused in words that say so, and nothing is sent.
void TestOtherClient::aLookWithoutAnswerRefuses_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("words");
    for (const char *failure : {"session killed", "exit code", "no output"}) {
        QTest::newRow(qPrintable(QString("backup / ") + failure))
            << failure << backupOf(3) << "sysmgr -b backup 3" << "partition 3, the backups of partition 3";
        QTest::newRow(qPrintable(QString("reboot / ") + failure)) << failure << reboot() << "reboot"
                                                                  << "the whole system";
    }
    QTest::newRow("installation / session killed")
        << "session killed" << installInto1() << "sysmgr -b install -n 1 " + image
        << "partition 1, the system image " + image;
}

void TestOtherClient::aLookWithoutAnswerRefuses()
{
    QFETCH(QString, failure);
    QFETCH(Action, action);
    QFETCH(QString, second);
    QFETCH(QString, words);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Systems));
    const QString look = QStringLiteral("ps -axww -o pid= -o command=");
    // The wizard's own listings come first; only the door's look is cut.
    QTimer cut;
    if (failure == "session killed") {
        r.sim->holdAnswer(look, true);
        connect(&cut, &QTimer::timeout, &cut, [&] {
            if (r.running(look).isEmpty())
                return;
            cut.stop();
            r.sim->killSessions();
        });
        cut.start(50);
    } else {
        r.sim->setAnswer(look, failure == "exit code" ? 1 : 0, QByteArray());
    }
    auto release = qScopeGuard([&] {
        r.sim->holdAnswer(look, false);
        r.sim->clearAnswer(look);
    });
    ScriptedAnswers answers;
    QVERIFY(action(r, answers));
    const QString said = "Velkor GUI could not look whether another command runs on " + words + "; nothing was started.";
    QTRY_VERIFY_WITH_TIMEOUT(answers.texts.contains(said), patience);
    r.sim->holdAnswer(look, false);
    QCOMPARE(r.starts(second), 0);
    QVERIFY(r.sim->commandLog().filter(second).isEmpty());
}

namespace {

// Client 1 starts the backup of partition 2, held while it writes FILE.
bool startHeldBackup(RealManager &r, AnotherClient &client1, QString *file)
{
    r.sim->writeFile(hold, "");
    if (!client1.start(*r.sim, "sysmgr -b backup 2")
        || !QTest::qWaitFor([&] { return !client1.output().filter("Creating backup file").isEmpty(); }, patience))
        return false;
    *file = client1.output().filter("Creating backup file").first().section('/', 3).trimmed();
    return true;
}

// The file client 1's backup writes: its Remove, Restore and Download are refused naming the
// backup; nothing is sent, no fragment saved.
void refusedWhileWritten(RealManager &r, ScriptedAnswers &answers, const QString &file)
{
    QVERIFY(removeBackup(file)(r, answers));
    QTRY_VERIFY_WITH_TIMEOUT(!answers.texts.filter("still runs").isEmpty(), patience);
    QVERIFY2(answers.texts.last().startsWith("Velkor still runs \"sysmgr -b backup 2\"."),
             qPrintable(answers.texts.last()));
    answers.texts.clear();
    r.w->tvBackups->setCurrentItem(row(r.w->tvBackups, 3, file));
    answers.answers = QStringList{"OK"};
    r.w->btnRestore->click();
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().startsWith("Velkor still runs \"sysmgr -b backup 2\"."),
             qPrintable(answers.texts.first()));
    QVERIFY(r.sim->commandLog().filter(QRegularExpression("^rm |^sysmgr -b (restore|upgrade|install)")).isEmpty());
    answers.texts.clear();
    r.w->tvBackups->setCurrentItem(row(r.w->tvBackups, 3, file));
    {
        ChooserAnswers chooser;
        answers.answers = QStringList{"OK"};
        r.w->btnDownloadBackup->click();
        QCOMPARE(chooser.asked, QStringList());
    }
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().startsWith("Velkor still runs \"sysmgr -b backup 2\"."),
             qPrintable(answers.texts.first()));
    answers.texts.clear();
}

// A local file of that name and contents uploaded with the tab's BUTTON, its chooser answered.
void uploadLocal(QPushButton *button, const QString &fileName, const QByteArray &contents)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(fileName);
    {
        QFile out(local);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size());
    }
    ChooserAnswers chooser({local});
    button->click();
    QCOMPARE(chooser.asked.size(), 1);
}

// A stored backup nobody writes: its restore opens the wizard, its removal goes ahead unasked.
void freeToRestoreAndRemove(RealManager &r, ScriptedAnswers &answers, const QString &name)
{
    bool wizardOpened = false;
    {
        ShownDialogs wizard([](QWidget *w) { return qobject_cast<SystemUpgradeWizard *>(w) != nullptr; },
                            [&](QWidget *w) {
                                wizardOpened = true;
                                static_cast<QDialog *>(w)->reject();
                            });
        r.w->tvBackups->setCurrentItem(row(r.w->tvBackups, 3, name));
        r.w->btnRestore->click();
    }
    QVERIFY(wizardOpened);
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
    QVERIFY(removeBackup(name)(r, answers));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(r.sim->hostPath("/data/backup/" + name)), patience);
    QVERIFY2(answers.texts.filter("still runs").isEmpty(), qPrintable(answers.texts.join('\n')));
}

} // namespace

// Client 1's backup writes its file (client 1 alive or crashed): client 2's Backups tab lists
// it as being written, and its Remove and its restore are refused naming the backup.
void TestOtherClient::theBackupTabShowsAFileBeingWritten_data()
{
    QTest::addColumn<bool>("crashed");
    QTest::newRow("client 1 alive") << false;
    QTest::newRow("client 1 crashed") << true;
}

void TestOtherClient::theBackupTabShowsAFileBeingWritten()
{
    QFETCH(bool, crashed);
    RealManager r;
    QVERIFY(r.start());
    auto release = qScopeGuard([&] { QFile::remove(r.sim->hostPath(hold)); });
    AnotherClient client1(patience);
    QString file;
    QVERIFY(startHeldBackup(r, client1, &file));
    if (crashed)
        client1.crash();
    QVERIFY(r.open(SystemManager::Backups));
    QTreeWidgetItem *item = row(r.w->tvBackups, 3, file);
    QVERIFY(item);
    QCOMPARE(item->text(2), QString("being written"));
    // Older files of the same partition are not.
    QVERIFY(row(r.w->tvBackups, 3, backup2));
    QVERIFY(row(r.w->tvBackups, 3, backup2)->text(2) != QString("being written"));

    ScriptedAnswers answers;
    refusedWhileWritten(r, answers, file);
    if (QTest::currentTestFailed())
        return;

    // The older backup of that partition is written by none: its restore opens the wizard,
    // its removal goes ahead.
    answers.texts.clear();
    freeToRestoreAndRemove(r, answers, backup2);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 2"), patience);
    QCOMPARE(r.sim->readFile("/data/backup/" + file), QByteArray("partial backup of partition 2\nrest of the backup\n"));
    QCOMPARE(r.starts("sysmgr -b backup 2"), 1);
}

// Partition 2 holds a backup named for a later minute than the one client 1's backup writes
// (uploaded, or made before the clock was set back): the file the backup holds open is the one
// being written, refused to Remove, Restore and Download; the later one is a stored backup like any.
void TestOtherClient::theFileBeingWrittenIsTheOneHeldOpenNotTheNewestName()
{
    RealManager r;
    QVERIFY(r.start());
    const QString later = QStringLiteral("velkor-040201h00.202612101200.amd64-2-209912312359.tbz");
    r.sim->writeFile("/data/backup/" + later, "an uploaded backup\n");
    auto release = qScopeGuard([&] { QFile::remove(r.sim->hostPath(hold)); });
    AnotherClient client1(patience);
    QString file;
    QVERIFY(startHeldBackup(r, client1, &file));
    QVERIFY(file < later);
    QVERIFY(r.open(SystemManager::Backups));
    QVERIFY(row(r.w->tvBackups, 3, file));
    QVERIFY(row(r.w->tvBackups, 3, later));
    QCOMPARE(row(r.w->tvBackups, 3, file)->text(2), QString("being written"));
    QVERIFY(row(r.w->tvBackups, 3, later)->text(2) != QString("being written"));

    // The real file: refused, nothing sent, nothing saved.
    ScriptedAnswers answers;
    refusedWhileWritten(r, answers, file);
    if (QTest::currentTestFailed())
        return;

    // The later one: downloaded whole, its restore opens the wizard, its removal goes ahead.
    answers.texts.clear();
    QTemporaryDir local;
    QVERIFY(local.isValid());
    r.w->tvBackups->setCurrentItem(row(r.w->tvBackups, 3, later));
    {
        ChooserAnswers chooser({local.filePath("later.tbz")});
        answers.answers = QStringList{"OK"};
        r.w->btnDownloadBackup->click();
        QCOMPARE(chooser.asked.size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile(local.filePath("later.tbz")).size() == qint64(sizeof("an uploaded backup\n") - 1),
                             patience);
    QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
    freeToRestoreAndRemove(r, answers, later);
    if (QTest::currentTestFailed())
        return;

    // The backup was never cut: its file is whole at its end.
    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 2"), patience);
    QCOMPARE(r.sim->readFile("/data/backup/" + file), QByteArray("partial backup of partition 2\nrest of the backup\n"));
    QCOMPARE(r.sim->stepLog().filter(QRegularExpression("^start [0-9]+ rm .*" + QRegularExpression::escape(file))),
             QStringList());
}

// The synchronisation dialog's start of a component on a member (or the appliance) beside
// client 1's command on the same component there: refused naming it; another component's not.
void TestOtherClient::aComponentCommandOfAnotherClientIsSeen_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("refused");
    for (const QString &member : {QString(), QStringLiteral("fw2")}) {
        const QString where = member.isEmpty() ? QStringLiteral("Velkor") : member;
        const QString other = member.isEmpty() ? QStringLiteral("fw2") : QString();
        QTest::newRow(qPrintable(where + ": the same component"))
            << member << member << "uvo restart ftp" << false << true;
        QTest::newRow(qPrintable(where + ": the same component / client 1 crashed"))
            << member << member << "uvo restart ftp" << true << true;
        QTest::newRow(qPrintable(where + ": another component"))
            << member << member << "uvo restart smtp" << false << false;
        QTest::newRow(qPrintable(where + ": the same component on another member"))
            << member << other << "uvo restart ftp" << false << false;
    }
}

void TestOtherClient::aComponentCommandOfAnotherClientIsSeen()
{
    QFETCH(QString, member);
    QFETCH(QString, on);
    QFETCH(QString, first);
    QFETCH(bool, crashed);
    QFETCH(bool, refused);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.connect());
    r.sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { r.sim->holdAnswer(first, false); });
    AnotherClient client1(patience);
    QVERIFY(client1.start(*r.sim, first, on));
    if (crashed)
        client1.crash();
    FakeSystems systems;
    systems.add(member, member.isEmpty() ? "gw" : member, {component("system", "ftpd", "ftp", 20, 0x02)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, r.main.get(), &systems, {member}, SyncGraceful, false);
    auto gone = qScopeGuard([&] { delete dialog; });
    dialog->show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->btnRefresh->isEnabled() && dialog->model->rowCount() == 1, patience);
    ScriptedAnswers boxes({"Yes"});
    dialog->btnOk->click();
    const QString where = member.isEmpty() ? QStringLiteral("Velkor") : member;
    const QString runs = where + " still runs \"" + first + "\".";
    auto said = [&] {
        const QString shown = dialog && dialog->progress ? dialog->progress->textEdit()->toPlainText() : QString();
        // Its retry question is rich text: the appliance's words in it escaped.
        return shown.contains(runs) || !boxes.texts.filter(runs).isEmpty()
               || !boxes.texts.filter(richEscaped(runs)).isEmpty();
    };
    if (refused) {
        QTRY_VERIFY2_WITH_TIMEOUT(said(), qPrintable(boxes.texts.join('|') + '|' + r.sim->commandLog().join('|')
                                                     + '|' + (dialog && dialog->progress
                                                                  ? dialog->progress->textEdit()->toPlainText()
                                                                  : QString())),
                                  patience);
        QCOMPARE(r.starts("uvo start ftp"), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(r.starts("uvo start ftp") == 1 && r.ended("uvo start ftp"), patience);
        QVERIFY(!said());
    }
    r.sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(first), patience);
    QCOMPARE(r.starts(first), 1);
}

// An upload replaces its file in one rename: not the image another client installs from, nor
// the backup it restores from; another image's goes ahead.
void TestOtherClient::anUploadIsRefusedBesideWhatReadsItsFile_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("backupTab");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("refused");
    const QString install1 = "sysmgr -b install -n 1 " + image;
    QTest::newRow("image: the one installed from") << install1 << false << "velkor-" + image + ".tbz" << true;
    QTest::newRow("backup: the one restored from") << "sysmgr -b restore 3 " + backup2 << true << backup2 << true;
    QTest::newRow("unrelated image") << install1 << false << "velkor-" + otherImage + ".tbz" << false;
}

void TestOtherClient::anUploadIsRefusedBesideWhatReadsItsFile()
{
    QFETCH(QString, first);
    QFETCH(bool, backupTab);
    QFETCH(QString, fileName);
    QFETCH(bool, refused);
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(backupTab ? SystemManager::Backups : SystemManager::Images));
    const QString remote = (backupTab ? "/data/backup/" : "/data/dist/") + fileName;
    const QByteArray before = r.sim->readFile(remote);
    r.sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { r.sim->holdAnswer(first, false); });
    AnotherClient client1(patience);
    QVERIFY(client1.start(*r.sim, first));
    QTRY_VERIFY_WITH_TIMEOUT(!r.running(first).isEmpty(), patience);

    ScriptedAnswers answers({"OK"});
    uploadLocal(backupTab ? r.w->btnUploadBackup : r.w->btnUploadImg, fileName, "uploaded\n");
    if (QTest::currentTestFailed())
        return;
    if (refused) {
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().contains("Velkor still runs \"" + first + "\"."), qPrintable(answers.texts.first()));
        QCOMPARE(r.sim->readFile(remote), before);
    } else {
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
        QCOMPARE(r.sim->readFile(remote), QByteArray("uploaded\n"));
    }
    r.sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(r.ended(first), patience);
    QCOMPARE(r.starts(first), 1);
}

// Client 1's backup of partition 2 writes its file while client 2 lists the backups. Where the
// open files were read, the file it holds is the one being written: an old backup of partition 2
// uploaded under a name the appliance has not is no file of that backup. Where fstat answered
// nothing or failed, the backups are still listed, and any file of partition 2 may be the one
// being written: its removal and such an upload are refused naming the backup.
void TestOtherClient::theOpenFilesNotReadGuardTheRunningBackupsPartition_data()
{
    QTest::addColumn<QString>("fstat");
    QTest::newRow("fstat answers") << QString();
    QTest::newRow("fstat answers nothing") << "nothing";
    QTest::newRow("fstat fails") << "fails";
}

void TestOtherClient::theOpenFilesNotReadGuardTheRunningBackupsPartition()
{
    QFETCH(QString, fstat);
    const bool answered = fstat.isEmpty();
    RealManager r;
    QVERIFY(r.start());
    auto release = qScopeGuard([&] { QFile::remove(r.sim->hostPath(hold)); });
    AnotherClient client1(patience);
    QString file;
    QVERIFY(startHeldBackup(r, client1, &file));
    if (fstat == "nothing")
        r.sim->setAnswer("fstat", 0, QByteArray());
    else if (fstat == "fails")
        r.sim->setAnswer("fstat", 1, "fstat: /data/backup: Input/output error\n");
    QVERIFY(r.open(SystemManager::Backups));
    for (const QString &name : {file, backup1, backup2})
        QVERIFY2(row(r.w->tvBackups, 3, name), qPrintable(name));
    QCOMPARE(row(r.w->tvBackups, 3, file)->text(2) == "being written", answered);

    const QString uploaded = "velkor-040201h00.202612101200.amd64-2-202601010000.tbz";
    ScriptedAnswers answers({"OK"});
    uploadLocal(r.w->btnUploadBackup, uploaded, "an old backup\n");
    if (QTest::currentTestFailed())
        return;
    if (answered) {
        QVERIFY2(answers.texts.isEmpty(), qPrintable(answers.texts.join('\n')));
        QCOMPARE(r.sim->readFile("/data/backup/" + uploaded), QByteArray("an old backup\n"));
    } else {
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().contains("Velkor still runs \"sysmgr -b backup 2\"."),
                 qPrintable(answers.texts.first()));
        QVERIFY(r.sim->readFile("/data/backup/" + uploaded).isNull());
        answers.texts.clear();
        QVERIFY(removeBackup(backup2)(r, answers));
        QTRY_VERIFY_WITH_TIMEOUT(!answers.texts.filter("still runs").isEmpty(), patience);
        QVERIFY2(answers.texts.last().startsWith("Velkor still runs \"sysmgr -b backup 2\"."),
                 qPrintable(answers.texts.last()));
        QVERIFY(QFile::exists(r.sim->hostPath("/data/backup/" + backup2)));
    }
    QVERIFY(r.sim->commandLog().filter(QRegularExpression("^rm .*" + QRegularExpression::escape(backup2))).isEmpty());
    QVERIFY(QFile::remove(r.sim->hostPath(hold)));
    QTRY_VERIFY_WITH_TIMEOUT(r.ended("sysmgr -b backup 2"), patience);
    QCOMPARE(r.starts("sysmgr -b backup 2"), 1);
}

QTEST_MAIN(TestOtherClient)
#include "test_other_client.moc"
