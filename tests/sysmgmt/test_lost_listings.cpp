// The system manager's listings lost, the real way: the client's plink to an OpenSSH server
// inside the simulated appliance, the listing held there and its session's sshd killed. The
// tab offers neither the rows read before nor an empty list as the appliance's, a box says
// what was not read, no wizard starts from it, and Retry reads it on a new session.
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/when_ready.h"
#include "tests/sysmgmt/real_manager.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

QList<QStringList> rows(QTreeWidget *tree)
{
    QList<QStringList> all;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < tree->columnCount(); ++c)
            texts << tree->topLevelItem(i)->text(c);
        all << texts;
    }
    return all;
}


} // namespace

class TestLostListings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listingLost_data();
    void listingLost();
    void descriptionLost();
    void conflictListNotRead_data();
    void conflictListNotRead();
};

void TestLostListings::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
}

void TestLostListings::listingLost_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("held");      // the listing's command on the appliance
    QTest::addColumn<QString>("what");      // how the window names it
    QTest::addColumn<bool>("atOpening");    // lost as the window opens, or at its next reading
    QTest::addColumn<QString>("button");    // a button that acts on the tab's chosen row
    QTest::addColumn<QString>("refusal");
    for (const bool opening : {true, false}) {
        const QByteArray when = opening ? ", at the opening" : ", read again after a wizard";
        QTest::newRow("partitions" + when)
            << int(SystemManager::Systems) << "bootmgr" << "the list of partitions" << opening << "btnToggleBootable"
            << "You must select the partition which you want to toggle bootable.";
        QTest::newRow("backups" + when)
            << int(SystemManager::Backups) << "sysmgr -b backups" << "the list of backups" << opening
            << "btnRemoveBackup" << "You must select the backup which you want to delete.";
        // The files held open, without which a file being written would pass for a backup.
        QTest::newRow("backups' open files" + when)
            << int(SystemManager::Backups) << "fstat" << "the list of backups" << opening
            << "btnRemoveBackup" << "You must select the backup which you want to delete.";
        QTest::newRow("images" + when)
            << int(SystemManager::Images) << "sysmgr -b images" << "the list of installation images" << opening
            << "btnRemoveImg" << "You must select installation image which you want to delete.";
    }
}

void TestLostListings::listingLost()
{
    QFETCH(int, page);
    QFETCH(QString, held);
    QFETCH(QString, what);
    QFETCH(bool, atOpening);
    QFETCH(QString, button);
    QFETCH(QString, refusal);
    ChangingCommand::forgetAll();
    RealManager r;
    QVERIFY(r.start());
    // The listing as a window reads it when nothing is lost.
    QVERIFY(r.open(SystemManager::Page(page)));
    auto treeOf = [&r, page] {
        QTreeWidget *const trees[] = {nullptr, r.w->tvPartitions, r.w->tvBackups, r.w->tvImages};
        return trees[page];
    };
    const QList<QStringList> listed = rows(treeOf());
    QVERIFY(!listed.isEmpty());
    if (atOpening)
        r.w.reset();

    int wizards = 0;
    ShownDialogs noWizard([](QWidget *w) { return qobject_cast<SystemUpgradeWizard *>(w) != nullptr; },
                          [&](QWidget *w) {
                              ++wizards;
                              static_cast<QDialog *>(w)->reject();
                          });
    ScriptedAnswers answers({"OK"});
    // The command with its words (the files "fstat" is given).
    const QRegularExpression words("^" + QRegularExpression::escape(held) + "( |$)");
    const qsizetype before = r.sim->steps(words).size();
    r.sim->holdAnswer(held, true);
    bool cut = false;
    // A read that logs no step (the open files) is seen among the running commands.
    WhenReady kill([&] {
                       return (r.sim->steps(words).size() > before && !r.sim->steps(words).last().ended()) ||
                              !r.sim->runningCommands().filter(held).isEmpty();
                   },
                   [&] {
                       r.sim->killSessions();
                       cut = true;
                   });
    if (atOpening) {
        r.w = std::make_unique<SystemManager>(nullptr, true, r.main.get(), SystemManager::Page(page));
        r.w->show();
    } else {
        // Whatever the wizard did, its end reads the lists again.
        r.w->btnUpgrade->click();
        QCOMPARE(wizards, 1);
    }
    QTreeWidget *tree = treeOf();
    QTRY_VERIFY_WITH_TIMEOUT(cut && !answers.texts.isEmpty() && r.w->refreshCount == 0, patience);

    const QString lost = "The connection to Velkor was lost before the answer to \"" + what + "\" came.";
    QVERIFY2(answers.texts.first().contains(lost), qPrintable(answers.texts.join('\n')));
    QCOMPARE(answers.formats.first(), Qt::PlainText);
    // Neither the rows read before nor an empty list: one line that says why, not to be chosen.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), "Not read: " + lost);
    QCOMPARE(tree->topLevelItem(0)->flags(), Qt::NoItemFlags);
    QVERIFY(!tree->isEnabled());
    QVERIFY(!tree->currentItem());
    if (page == SystemManager::Systems) {
        QVERIFY(r.w->partitionsList.isEmpty());
        QVERIFY(!r.w->cbUpdateDefault->isEnabled());
    }
    if (page == SystemManager::Backups)
        QVERIFY(r.w->backupsList.isEmpty());

    // A button that acts on a row has none; no wizard starts from what was not read.
    answers.texts.clear();
    answers.answers = QStringList{"OK"};
    r.w->findChild<QPushButton *>(button)->click();
    QCOMPARE(answers.texts, QStringList{refusal});
    answers.texts.clear();
    answers.answers = QStringList{"Retry"};
    r.sim->holdAnswer(held, false);
    r.w->btnInstall->click();
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.first().contains(lost), qPrintable(answers.texts.first()));
    QCOMPARE(wizards, atOpening ? 0 : 1);

    // Retry: read on a new session, the tab is current again.
    QTRY_VERIFY_WITH_TIMEOUT(tree->isEnabled() && r.w->refreshCount == 0, patience);
    QCOMPARE(rows(tree), listed);
    QCOMPARE(answers.texts.size(), 1);
    if (page == SystemManager::Systems)
        QVERIFY(r.w->cbUpdateDefault->isEnabled());
    // Nothing was changed on the appliance meanwhile.
    QCOMPARE(r.sim->stepLog().filter(QRegularExpression("^start [0-9]+ (bootmgr -|rm |sysmgr -b (delimg|install|backup) )")),
             QStringList());
}

// The description of the chosen backup, its read cut: not an empty description to type
// over and save, but one not read; chosen again, it is read on a new session.
void TestLostListings::descriptionLost()
{
    RealManager r;
    QVERIFY(r.start());
    QVERIFY(r.open(SystemManager::Backups));
    QTreeWidget *tree = r.w->tvBackups;
    QCOMPARE(tree->topLevelItemCount(), 2);
    const QString read = ApplianceSimulator::readStep("/data/backup/velkor-040100h00.202611201015.amd64-1-202612010930.txt");
    r.sim->writeFile("/.sim/log-reads", "");
    r.sim->holdAnswer(read, true);
    const QRegularExpression words("^" + QRegularExpression::escape(read) + "$");
    bool cut = false;
    WhenReady kill([&] { return !r.sim->steps(words).isEmpty() && !r.sim->steps(words).last().ended(); },
                   [&] {
                       r.sim->killSessions();
                       cut = true;
                   });
    tree->setCurrentItem(tree->topLevelItem(0));
    r.sim->holdAnswer(read, false);
    QVERIFY(cut);
    QVERIFY(r.w->edtDescription->toPlainText().isEmpty());
    QVERIFY(!r.w->edtDescription->isEnabled());
    QVERIFY(!r.w->btnSaveDescription->isEnabled());
    const QString said = r.w->edtDescription->placeholderText();
    QVERIFY2(said.startsWith("The description of this backup was not read: The connection to Velkor was lost."),
             qPrintable(said));

    ScriptedAnswers none;
    tree->setCurrentItem(tree->topLevelItem(1));
    QTRY_VERIFY_WITH_TIMEOUT(r.w->edtDescription->isEnabled(), patience);
    tree->setCurrentItem(tree->topLevelItem(0));
    QTRY_COMPARE_WITH_TIMEOUT(r.w->edtDescription->toPlainText(), QString("Before the upgrade to 4.2\n"), patience);
    QVERIFY(r.w->edtDescription->isEnabled());
    QVERIFY(r.w->btnSaveDescription->isEnabled());
    QVERIFY(r.w->edtDescription->placeholderText().isEmpty());
    QCOMPARE(none.texts, QStringList());
}

void TestLostListings::conflictListNotRead_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read error") << false << "Velkor could not read it.";
    QTest::newRow("session lost") << true << "The connection to Velkor was lost.";
}

// The conflict list whose read fails or whose session goes: never "no conflicts", but that it
// could not be read, why, and a Retry, which reads it (on a new session) and shows the list.
void TestLostListings::conflictListNotRead()
{
    QFETCH(bool, lost);
    QFETCH(QString, reason);
    RealManager r;
    QVERIFY(r.start());
    const QString read = ApplianceSimulator::readStep("/data/restore/resolve");
    r.sim->writeFile("/data/restore/resolve", "# Conflicts of the restore into partition /2\n+ f ./etc/rc.conf\n");
    r.sim->writeFile("/.sim/log-reads", "");
    QVERIFY(r.open(SystemManager::Systems));
    const QRegularExpression words("^" + QRegularExpression::escape(read) + "$");
    auto fail = [&] {
        if (lost)
            r.sim->holdAnswer(read, true);
        else
            r.sim->setAnswer(read, 1, "stat: /data/restore/resolve: Input/output error");
    };
    auto heal = [&] {
        r.sim->holdAnswer(read, false);
        r.sim->clearAnswer(read);
    };
    QStringList shownRows;
    ShownDialogs dialogs([](QWidget *w) { return qobject_cast<SystemResolveConflicts *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *dialog = static_cast<SystemResolveConflicts *>(w);
                             for (int i = 0; i < dialog->tvConflicts->topLevelItemCount(); ++i)
                                 shownRows << dialog->tvConflicts->topLevelItem(i)->text(2);
                             dialog->reject();
                         });
    const QString said = "The list of file conflicts (/data/restore/resolve) could not be read: " + reason;
    for (const QString answer : {"Cancel", "Retry"}) {
        fail();
        const qsizetype before = r.sim->steps(words).size();
        WhenReady kill([&] { return lost && r.sim->steps(words).size() > before && !r.sim->steps(words).last().ended(); },
                       [&] { r.sim->killSessions(); });
        QStringList texts;
        ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                           [&](QWidget *w) {
                               auto *box = static_cast<QMessageBox *>(w);
                               texts << box->text();
                               QCOMPARE(box->textFormat(), Qt::PlainText);
                               heal();
                               box->button(answer == QString("Retry") ? QMessageBox::Retry : QMessageBox::Cancel)->click();
                           });
        r.w->btnResolve->click();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(said), qPrintable(texts.first()));
        QVERIFY(texts.first().endsWith("Retry reads it again."));
        // Cancelled: nothing shown as the list; read again: the list.
        QCOMPARE(shownRows, answer == QString("Retry") ? QStringList{"/etc/rc.conf"} : QStringList());
    }
    QVERIFY(r.sim->steps(words).size() >= 3);
}

QTEST_MAIN(TestLostListings)
#include "test_lost_listings.moc"
