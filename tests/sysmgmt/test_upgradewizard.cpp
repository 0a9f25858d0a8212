// The upgrade, install and restore wizard against the simulated appliance: the pages and
// titles of its launch modes, the partition listing, and whole runs with their commands,
// the stale conflict data question, the review of the new configuration and its check-in.
#include "gui/editor/fileeditor.h"
#include "gui/kit/progress.h"
#include "gui/monitor/fileview.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/page_text.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/small_disk.h"
#include "tests/kit/typed_texts.h"
#include "tests/sysmgmt/manager_fixture.h"
#include "tests/transport/scripted_answers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Name of the backup that the mode 1 restores load. staleConflictData() builds the expected
// command from it, so it has to match the second backup of the simulated appliance letter for
// letter. It carries the same 040201h00.202612101200.amd64 as the image those tests choose.
const QString b2 = QStringLiteral("velkor-040201h00.202612101200.amd64-2-202612141805.tbz");
const QString heldLock = QStringLiteral("0\nRCSL-730-N Configuration locked\n");
// Seen from the running system, the new one lies under the number of its partition, here 1.
// reviewCheckIn() reads this file back to see what the review uploaded.
const QString newConfiguration = QStringLiteral("/1/usr/local/velkor/conf/velkor.cml");

// Reduces the wizard's pages to short names in the order of their ids, taken from the meta object:
// PartitionWizardPage becomes "Partition". Renaming a page class therefore changes what
// launchModes_data() has to expect.
QStringList pageKinds(QWizard *wizard)
{
    QStringList kinds;
    for (int id : wizard->pageIds())
        kinds << QString::fromLatin1(wizard->page(id)->metaObject()->className()).remove("WizardPage");
    return kinds;
}

// Handles the run's own windows (not message boxes) by object name when they are shown.
struct RunWindows
{
    // A window is picked only if a handler is registered under its object name at the moment it is
    // shown, so handlers may be added or replaced after construction. A window without a handler
    // is neither touched nor noted in `seen`. Both lambdas hold `this`, so the object must stay
    // where it was built.
    RunWindows()
        : shown([this](QWidget *w) { return handlers.contains(w->objectName()); },
                [this](QWidget *w) {
                    // Noted before the handler runs, so `seen` keeps the order of appearance even
                    // when a handler closes its window or causes another one to be shown.
                    seen << w->objectName();
                    handlers.value(w->objectName())(w);
                })
    {
    }
    QHash<QString, std::function<void(QWidget *)>> handlers;
    QStringList seen;
    // Declared last: the watcher uses the two members above, so they have to be built before it
    // and destroyed after it.
    ShownDialogs shown;
};

// The text is stored through the pointer only when the window appears, as "title|content", so the
// string has to be alive for the whole run. A null pointer just closes the window.
void closeReleaseNotes(RunWindows &windows, QString *shownText = nullptr)
{
    windows.handlers["FileView"] = [shownText](QWidget *w) {
        const QString text = pageText(w).trimmed();
        if (shownText)
            *shownText = w->windowTitle() + "|" + text;
        w->close();
    };
}

// The post-installation dialog, answered with its defaults changed as asked.
void answerPostInstallation(RunWindows &windows, std::function<void(QDialog *)> change, bool accept = true,
                            QStringList *state = nullptr)
{
    // Captures by value, because the handler runs long after this function has returned. `state`
    // is copied as a pointer, and `change` may itself refer to locals of the test, so both targets
    // must last until the run ends.
    windows.handlers["postInstallation"] = [=](QWidget *w) {
        auto *dialog = static_cast<QDialog *>(w);
        // Taken before `change` is applied, so it holds what the dialog proposed. Each box gives
        // its name, "+" or "-" for checked or not, and "!" if disabled: "upgradeConfiguration-!"
        // is unchecked and cannot be changed. The title comes last, and tests fetch it as the last
        // element.
        if (state) {
            for (auto *box : dialog->findChildren<QCheckBox *>())
                *state << box->objectName() + (box->isChecked() ? "+" : "-") + (box->isEnabled() ? "" : "!");
            *state << dialog->findChild<QLineEdit *>("titleEdit")->text();
        }
        if (change)
            change(dialog);
        // Either call ends the dialog directly, without a click on its buttons.
        // customTitleCheckedInItsBox() needs the dialog to stay open after a refusal, so it
        // installs a handler of its own.
        accept ? dialog->accept() : dialog->reject();
    };
}

// Lines of the command log that belong to the run (not the window's listings).
int indexOf(const QStringList &log, const QString &pattern, int from)
{
    // The pattern has to cover the whole line, also when it is a list of alternatives, so "reboot"
    // does not match a longer command that merely contains the word.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    // `from` itself is included. The result is an index into the whole log, so a search for the
    // next step continues at result + 1, and -1 stands for no match, which the tests use to prove
    // that a command was not sent.
    for (int i = from; i < log.size(); ++i)
        if (re.match(log.at(i)).hasMatch())
            return i;
    return -1;
}

// One simulated appliance with its manager window and one wizard on it. The order is open(),
// wizard(), toRecapitulation(), then accept() on the wizard. Answers and files that must be in
// place when the window connects are set through x.s.sim before open().
struct Run
{
    // The helpers return bool instead of checking for themselves, because QVERIFY leaves only the
    // function it stands in: a failure in here would not stop the test. Callers wrap the call in
    // QVERIFY.
    bool open()
    {
        x.lock(heldLock);
        return x.open(true);
    }
    // A wizard of the mode as the system manager builds it, shown, on the page given.
    SystemUpgradeWizard *wizard(int mode, int filter, const QString &preselected = QString())
    {
        // The wizard takes the window's connection and its partition and backup lists, so open()
        // has to come first. A second call replaces and destroys the earlier wizard, and pointers
        // to that one become invalid.
        wz = std::make_unique<SystemUpgradeWizard>(x.w.get(), x.w->connection, x.w->partitionsList,
                                                   x.w->backupsList, mode, filter, preselected);
        wz->show();
        return wz.get();
    }
    // Goes to the recapitulation with the image of that identifier chosen.
    bool toRecapitulation(const QString &image)
    {
        // Walks on with next() from whatever page is current, so it serves a fresh wizard as well
        // as one that has returned to its first page. It chooses nothing on a backup page, so it
        // suits the modes that have none.
        while (wz->currentId() != wz->recapitulationPageId) {
            if (auto *page = qobject_cast<ImageWizardPage *>(wz->currentPage())) {
                // The image list arrives from the appliance while events are processed, so the
                // page may still be empty on entry. Waiting here keeps the search below from
                // failing just because the listing is slow.
                if (!QTest::qWaitFor([page] { return page->imagesTree->topLevelItemCount() > 0; }, 120000))
                    return false;
                // Column 2 of the tree holds the image identifier. The match is exact, so a
                // shortened identifier finds nothing and the walk ends with false.
                const auto found = page->imagesTree->findItems(image, Qt::MatchExactly, 2);
                if (found.isEmpty())
                    return false;
                page->imagesTree->setCurrentItem(found.first());
            }
            // If next() leaves the wizard on the same page, the loop would never end. Comparing
            // the ids turns that into a plain false.
            const int before = wz->currentId();
            wz->next();
            if (wz->currentId() == before)
                return false;
        }
        return true;
    }
    // The progress window exists only for part of the wizard's life, so its absence gives an empty
    // text instead of a null access. A test expecting a message then fails with a readable result.
    QString progressText() const { return wz->progress ? wz->progress->textEdit()->toPlainText() : QString(); }

    // Declared before the wizard so that it is destroyed after it: the wizard has the window as
    // parent and works on its connection.
    ManagerWindow x;
    std::unique_ptr<SystemUpgradeWizard> wz;
};

} // namespace

class TestUpgradeWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void partitionListing_data();
    void partitionListing();
    void launchModes_data();
    void launchModes();
    void upgradeRunsEveryStepInOrder();
    void installationEndsAfterTheReleaseNotes();
    void staleConflictData_data();
    void staleConflictData();
    void titleProposedAsStored_data();
    void titleProposedAsStored();
    // The shared table of the test kit supplies the rows, and it has to provide the columns that
    // the test fetches: typed, named, shown and marked.
    void customTitleCheckedInItsBox_data() { typedTextsTheSetLacks(); }
    void customTitleCheckedInItsBox();
    void reviewCheckIn_data();
    void reviewCheckIn();
    void failedApplicationIsReviewedAndRetried();
    void olderApplianceSkipsTheGeneration();
    void failingInstallationOffersToGoBack();
    void abortDuringInstallation();
    void abortNotConfirmedOffersNoSecondRun();

private:
    // A member, so the directory lasts as long as the test object and is removed with it. A local
    // in initTestCase() would be deleted before the first test uses its settings.
    QTemporaryDir settingsDir;
};

void TestUpgradeWizard::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    // Moves the standard locations to ones meant for tests. reviewCheckIn() mounts a disk over the
    // application's local data directory and leaves files there, which must not happen in the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The settings start empty in a directory of the test's own. Qt takes their place once,
    // from the HOME of their first use: the first simulated appliance's directory, which would
    // be written again after it has gone.
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS", "CAPA ZEVCI"});
}

void TestUpgradeWizard::partitionListing_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("offered");

    // A partition line may start with "1:" or "F1:", and both come out as "F1:". The booted
    // partition 2 is left out of the choice, so 1 and 3 remain. The default_selection line changes
    // none of the expected values.
    QTest::newRow("both forms") << QStringList{"1: one", "F2: two", "3: three", "current_booted=2", "default_selection=F1"}
                                << QStringList{"F1: one", "F2: two", "F3: three"} << 2 << QList<int>{1, 3};
    // 7 lies outside the partitions 1 to 3, so the current one counts as unknown (0) and nothing
    // is excluded. Partition 3 has no line, is still offered, and its text is empty.
    QTest::newRow("current unknown") << QStringList{"1: one", "F2: two", "current_booted=7"}
                                     << QStringList{"F1: one", "F2: two", ""} << 0 << QList<int>{1, 2, 3};
    // F4 is beyond the three partitions, and "2:no blank" lacks the blank after the colon. Neither
    // gives a text, so only F3 has one.
    QTest::newRow("no current line") << QStringList{"F3: three", "F4: four", "2:no blank"}
                                     << QStringList{"", "", "F3: three"} << 0 << QList<int>{1, 2, 3};
}

void TestUpgradeWizard::partitionListing()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, texts);
    QFETCH(int, current);
    QFETCH(QList<int>, offered);
    // Built from the lines alone, with no parent window and no connection, so the parsing is
    // tested without opening a manager window.
    SystemUpgradeWizard wizard(nullptr, nullptr, lines, {}, SystemUpgradeWizard::Install, 0, QString());
    QCOMPARE((QStringList{wizard.partitionText(1), wizard.partitionText(2), wizard.partitionText(3)}), texts);
    // Partition numbers start at 1. Index 0 gives this marker text and does not reach into the
    // list.
    QCOMPARE(wizard.partitionText(0), QString("!BAD INDEX"));
    QCOMPARE(wizard.currentPartition, current);
    auto *page = static_cast<PartitionWizardPage *>(wizard.page(wizard.pageIds().first()));
    // The number is read from the item data because the row is not the partition: with 2 booted,
    // rows 0 and 1 stand for partitions 1 and 3.
    QList<int> numbers;
    for (int i = 0; i < page->partitionCombo->count(); ++i)
        numbers << page->partitionCombo->itemData(i).toInt();
    QCOMPARE(numbers, offered);
    QCOMPARE(page->partitionSpin->value(), offered.first());
    // Choosing the last row has to reach the registered field, from which the chosen partition is
    // read. In the first row of the table this selects row 1 and expects the value 3.
    page->partitionCombo->setCurrentIndex(page->partitionCombo->count() - 1);
    QCOMPARE(wizard.field("partition").toInt(), offered.last());
}

// The system manager's buttons, as a user presses them: the wizard each one opens.
void TestUpgradeWizard::launchModes_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");  // selected in the tab's tree, -1 none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("recapitulation");
    // With a backup selected the mode is its row in the backups tree, here 1. The negative values
    // stand for the launches without one: -1 upgrade, -2 restore with the backup chosen in the
    // wizard, -3 installation.
    QTest::addColumn<int>("mode");
    // Offered on the image page; a backup page gets the second backup (of 4.2.1) chosen.
    QTest::addColumn<QStringList>("images");

    const QStringList all{"040201h00.202612101200.amd64", "040202h01.202612151100.i386"};
    QTest::newRow("upgrade") << 0 << "btnUpgrade" << -1 << "Upgrade system"
                             << QStringList{"Partition", "Image", "Recapitulation"} << "Upgrade settings recapitulation"
                             << -1 << all;
    QTest::newRow("install") << 0 << "btnInstall" << -1 << "Install new system"
                             << QStringList{"Partition", "Image", "Recapitulation"}
                             << "Installation settings recapitulation" << -3 << all;
    QTest::newRow("restore into a newer system")
        << 0 << "btnRestoreNew" << -1 << "Restore system" << QStringList{"Partition", "Backup", "Image", "Recapitulation"}
        << "Restore settings recapitulation" << -2 << all;
    // The selected backup makes the backup page unnecessary, and only the image of the backup's
    // own version is offered. The next row narrows the images in the same way, but only after a
    // backup was chosen on the page.
    QTest::newRow("restore the selected backup")
        << 2 << "btnRestore" << 1 << "Restore system" << QStringList{"Partition", "Image", "Recapitulation"}
        << "Restore settings recapitulation" << 1 << QStringList{"040201h00.202612101200.amd64"};
    QTest::newRow("restore without a selection")
        << 0 << "btnRestoreSame" << -1 << "Restore system"
        << QStringList{"Partition", "Backup", "Image", "Recapitulation"} << "Restore settings recapitulation" << -2
        << QStringList{"040201h00.202612101200.amd64"};
}

void TestUpgradeWizard::launchModes()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QStringList, pages);
    QFETCH(QString, recapitulation);
    QFETCH(int, mode);
    QFETCH(QStringList, images);

    Run r;
    QVERIFY(r.open());
    r.x.w->tabWidget->setCurrentIndex(tab);
    if (row >= 0)
        r.x.w->tvBackups->setCurrentItem(r.x.w->tvBackups->topLevelItem(row));
    QString seenTitle, seenRecapitulation, seenBackupRow;
    QStringList seenPages, seenImages;
    int seenMode = 0;
    bool done = false;
    // Everything is read inside the handler, while the wizard is open, and copied to locals,
    // because the handler itself ends the wizard. The comparisons with the table follow after
    // that.
    ShownDialogs watcher([](QWidget *w) { return qobject_cast<SystemUpgradeWizard *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *wz = static_cast<SystemUpgradeWizard *>(w);
                             seenTitle = wz->windowTitle();
                             seenPages = pageKinds(wz);
                             seenMode = wz->mode;
                             seenRecapitulation = wz->page(wz->recapitulationPageId)->title();
                             if (auto *backupPage = wz->findChild<BackupWizardPage *>()) {
                                 // A check that fails in here leaves only this lambda. `done` then
                                 // stays false, and the wait after the click reports the test as
                                 // failed too.
                                 QCOMPARE(backupPage->backupsWidget->currentRow(), -1);
                                 // An active window, as a user has it: the page's list takes
                                 // focus, and no backup counts as chosen for that.
                                 wz->activateWindow();
                                 QVERIFY(QTest::qWaitForWindowActive(wz));
                                 // Enters the backup page. The next() after the branches then
                                 // leads to the image page, whereas in the modes without a backup
                                 // page the call in the other branch already does so.
                                 wz->next();
                                 QTRY_VERIFY(backupPage->backupsWidget->hasFocus());
                                 QCOMPARE(backupPage->backupsWidget->currentRow(), -1);
                                 QVERIFY(!backupPage->isComplete());
                                 QVERIFY(!wz->button(QWizard::NextButton)->isEnabled());
                                 // The second backup, of 4.2.1. For "restore without a selection"
                                 // this choice is what narrows the image list to 040201h00.
                                 backupPage->backupsWidget->setCurrentRow(1);
                             } else {
                                 wz->next();
                             }
                             wz->next();
                             auto *imagePage = wz->findChild<ImageWizardPage *>();
                             for (int i = 0; i < imagePage->imagesTree->topLevelItemCount(); ++i)
                                 seenImages << imagePage->imagesTree->topLevelItem(i)->text(2);
                             auto *recap = wz->findChild<RecapitulationWizardPage *>();
                             // isHidden() tells whether the label itself was hidden. isVisible()
                             // would also be false just because the recapitulation is not the page
                             // on display.
                             seenBackupRow = recap->backupLabel->isHidden() ? "hidden" : "shown";
                             done = true;
                             wz->reject();
                         });
    // Pressed by object name as a user would. click() does nothing on a disabled button, so a
    // launch that is not available in this state shows up as the timeout below.
    QMetaObject::invokeMethod(r.x.w->findChild<QPushButton *>(button), "click");
    QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenPages, pages);
    QCOMPARE(seenRecapitulation, recapitulation);
    QCOMPARE(seenMode, mode);
    QCOMPARE(seenImages, images);
    // Only the installation involves no backup. The upgrade has one to show as well: the backup it
    // is going to make of the running system.
    QCOMPARE(seenBackupRow, mode == -3 ? QString("hidden") : QString("shown"));
}

// The whole upgrade: every command in its order, the new backup, the title as typed.
void TestUpgradeWizard::upgradeRunsEveryStepInOrder()
{
    Run r;
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Upgrade, 0);
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    auto *recap = wz->findChild<RecapitulationWizardPage *>();
    QCOMPARE(recap->targetLabel->text(), QString("Partition: <em>1</em> (<em>F1: Velkor 4.1.0 previous</em>)"));
    QVERIFY(recap->backupLabel->text().startsWith("Backup of the currently running system.<br>Partition: <em>2</em>"));

    RunWindows windows;
    QString notes;
    closeReleaseNotes(windows, &notes);
    // The partition's title is proposed as it stands: no glob, blanks and backslashes kept.
    const QByteArray oldTitle = "Velkor  4.1.0 * \\previous";
    // Changed after the window has listed the partitions, so the confirmation still names "Velkor
    // 4.1.0 previous" while the dialog must propose this text. That shows the title is read anew
    // during the run.
    r.x.s.sim.writeFile("/.sim/bootmgr/title1", oldTitle);
    // Quotes, a variable, backticks and a semicolon all mean something to a shell. The title has
    // to arrive in the boot manager with these characters unchanged, which is compared further
    // down.
    const QString title = QStringLiteral("New 'title' \"$HOME\" `id` ; x");
    QStringList state;
    answerPostInstallation(
        windows,
        [&](QDialog *d) {
            d->findChild<QCheckBox *>("customTitle")->setChecked(true);
            d->findChild<QLineEdit *>("titleEdit")->setText(title);
            d->findChild<QCheckBox *>("reboot")->setChecked(true);
        },
        true, &state);
    ScriptedAnswers answers({"Yes", "OK", "No"});  // confirmation, release notes, review
    // Works through the questions, the dialogs and the commands before it returns, so the log and
    // the progress text can be checked directly afterwards. The handlers and the answers must be
    // in place before this call.
    wz->accept();
    QCOMPARE(answers.texts.size(), 3);
    QVERIFY(answers.texts.at(0).contains("All data on the selected target partition (<em>F1: Velkor 4.1.0 previous</em>)"));
    QCOMPARE(answers.texts.at(1), QString("Please, read the Velkor Release Notes."));
    QVERIFY(answers.texts.at(2).startsWith("Do you want to review the configuration of the new system"));
    QCOMPARE(notes, QString("Release Notes|Velkor 040202h01.202612151100.i386 release notes"));
    QVERIFY2(r.progressText().contains("The whole system upgrade finished. Velkor is being rebooted."),
             qPrintable(r.progressText()));
    QCOMPARE(wz->progress->pbOk->text(), QString("Ok"));

    const QStringList log = r.x.s.sim.commandLog();
    int at = -1;
    // Regular expressions, because the backup made during the run carries the time of its
    // creation: twelve digits that differ each time. Dots in the names are escaped so that they
    // match only dots.
    for (const QString &step : {QString("sysmgr checkcfg"), QString("sysmgr -b backup 2"),
                                QString("sysmgr -b install -n 1 040202h01\\.202612151100\\.i386"),
                                QString("sysmgr -b upgrade 1 velkor-040201h00\\.202612010930\\.amd64-2-\\d{12}\\.tbz"),
                                QString("bootmgr -1 .*"), QString("sysmgr -b upgradecfg 1"),
                                QString("sysmgr -b applycfg 1"), QString("bootmgr -d 1"),
                                QString("cml -u -f /usr/local/velkor/conf/velkor\\.cml"), QString("reboot")}) {
        const int next = indexOf(log, step, at + 1);
        QVERIFY2(next > at, qPrintable(step + " not after line " + QString::number(at) + ":\n" + log.join("\n")));
        QCOMPARE(indexOf(log, step, next + 1), -1);
        at = next;
    }
    // The last recorded element is the title as proposed, before the change above replaced it.
    QCOMPARE(state.value(state.size() - 1), QString::fromUtf8(oldTitle));
    QCOMPARE(r.x.s.sim.readFile("/.sim/bootmgr/title1"), title.toUtf8());
    QVERIFY(wz->backups.last().startsWith("velkor-040201h00.202612010930.amd64-2-"));
    // A finished run leaves the wizard open, so that its output can be read. Only the progress
    // window's button closes it, as accepted.
    QVERIFY(wz->isVisible());
    wz->progress->pbOk->click();
    QCOMPARE(wz->result(), int(QDialog::Accepted));
}

void TestUpgradeWizard::installationEndsAfterTheReleaseNotes()
{
    Run r;
    QVERIFY(r.open());
    r.x.w->tabWidget->setCurrentIndex(SystemManager::Images);
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Install, 2, "040201h00.202612101200.amd64");
    wz->next();
    auto *images = wz->findChild<ImageWizardPage *>();
    // Both images have to be listed: the identifier passed in only selects one of them and does
    // not filter. The list is filled while events are processed, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(images->imagesTree->topLevelItemCount(), 2, 120000);
    QCOMPARE(images->imagesTree->currentItem()->text(2), QString("040201h00.202612101200.amd64"));
    wz->next();
    QCOMPARE(wz->currentId(), wz->recapitulationPageId);
    ScriptedAnswers answers({"Yes", "No, thanks"});
    wz->accept();
    // Exactly two questions, the confirmation and the release notes: a plain installation asks for
    // no review of a configuration.
    QCOMPARE(answers.texts.size(), 2);
    QVERIFY(r.progressText().contains("All the actions were successfully performed on Velkor."));
    const QStringList log = r.x.s.sim.commandLog();
    QVERIFY(log.contains("sysmgr -b install -n 1 040201h00.202612101200.amd64"));
    // A backup command counts only with a partition number after it, so other backup commands in
    // the log do not disturb the check.
    QCOMPARE(indexOf(log, "sysmgr -b (backup \\d|upgrade |restore |applycfg).*|bootmgr -.*|reboot", 0), -1);
}

// Conflict data left by an earlier run: removed and the load repeated once, or kept.
void TestUpgradeWizard::staleConflictData_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("removalFails");
    QTest::addColumn<int>("loads");
    QTest::addColumn<QString>("ending");

    // The answers are for the confirmation, the release notes and the removal question. Two loads
    // mean the refused one and its repetition after the removal.
    QTest::newRow("removed") << QStringList{"Yes", "No, thanks", "Yes"} << false << 2 << "";
    QTest::newRow("kept") << QStringList{"Yes", "No, thanks", "No"} << false << 1
                          << "Conflicts resolution data in /data/restore already exist. Resolve the conflicts from the "
                             "Velkor systems tab first.";
    // The failed removal does not stop the run by itself: the load is still repeated, meets the
    // same data again, and the run ends with the general error instead of a second question.
    QTest::newRow("removal fails") << QStringList{"Yes", "No, thanks", "Yes"} << true << 2
                                   << "Error occured while running system restore from backup.";
}

void TestUpgradeWizard::staleConflictData()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, removalFails);
    QFETCH(int, loads);
    QFETCH(QString, ending);

    Run r;
    // Written before the window opens and the run starts, it stands for the remains of an earlier
    // restore, which make the first load refuse.
    r.x.s.sim.writeFile("/data/restore/resolve", "# left over\n");
    if (removalFails)
        r.x.s.sim.writeFile("/.sim/rm.fail", "");
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(1, 1);  // the 4.2.1 backup into its own version
    QVERIFY(r.toRecapitulation("040201h00.202612101200.amd64"));
    RunWindows windows;
    QStringList dialogState;
    answerPostInstallation(windows, nullptr, false, &dialogState);
    ScriptedAnswers scripted(answers);
    wz->accept();
    const QStringList log = r.x.s.sim.commandLog();
    const QString load = "sysmgr -b restore 1 " + b2;
    QCOMPARE(log.count(load), loads);
    // chflags goes along with rm because a file flag such as the immutable one keeps even root
    // from deleting a file. Both commands are sent only after the answer "Yes".
    QCOMPARE(log.contains("chflags -R 0 /data/restore"), loads == 2);
    QCOMPARE(log.contains("rm -rf /data/restore"), loads == 2);
    QVERIFY(scripted.texts.value(2).startsWith("Conflicts resolution data in /data/restore already exist. The restore "
                                               "cannot proceed unless you remove the data."));
    if (ending.isEmpty()) {
        // Cancelling the post-installation dialog: no step, no summary, and "Ok".
        QCOMPARE(windows.seen, QStringList{"postInstallation"});
        // The proposals for a restore into the backup's own version: the upgrade of the
        // configuration is off and cannot be chosen, and the new system becomes the default.
        QCOMPARE(dialogState, (QStringList{"customTitle-", "upgradeConfiguration-!", "makeDefault+", "reboot-",
                                           "Velkor 4.1.0 previous"}));
        QCOMPARE(indexOf(log, "sysmgr -b (upgradecfg|applycfg).*|bootmgr -.*|reboot", 0), -1);
        QVERIFY(!r.progressText().contains("The whole system"));
        QCOMPARE(wz->progress->pbOk->text(), QString("Ok"));
        QVERIFY(!QFile::exists(r.x.s.sim.hostPath("/data/restore")));
        return;
    }
    QVERIFY2(r.progressText().endsWith(ending), qPrintable(r.progressText()));
    QCOMPARE(wz->progress->pbOk->text(), QString("Back"));
    // A failed load ends the run before the post-installation dialog. The handler for it is
    // registered, so an empty list proves that the dialog was not shown.
    QVERIFY(windows.seen.isEmpty());
    QVERIFY(wz->button(QWizard::FinishButton)->isEnabled());
    // "Back": the question whether to return to the wizard; No closes it as rejected.
    ScriptedAnswers no({"No"});
    wz->progress->pbOk->click();
    QCOMPARE(no.texts.size(), 1);
    // Nobody aborted: the question says what ended and what the partition holds.
    QVERIFY2(no.texts.first().startsWith("The restore did not finish. The system 040201h00.202612101200.amd64 is "
                                         "installed into partition 1, but the backup " + b2 + " was not loaded into "
                                         "it.<br><br>Do you want to return back to the wizard"),
             qPrintable(no.texts.first()));
    QCOMPARE(wz->result(), int(QDialog::Rejected));
}

// The partition's title is proposed byte for byte, whatever a shell's read or echo would
// make of it.
void TestUpgradeWizard::titleProposedAsStored_data()
{
    QTest::addColumn<QByteArray>("stored");
    // Handed to echo as its only argument, this text would be taken as an option and nothing
    // printed, leaving the proposed title empty.
    QTest::newRow("an option of echo") << QByteArray("-n");
    QTest::newRow("leading blank") << QByteArray(" lead");
    QTest::newRow("trailing blank") << QByteArray("trail ");
    // The literal holds four characters: a, a backslash, t and b. Expanding the escape would give
    // three, with a tab in the middle. In the next row two backslashes are stored, and one would
    // be left.
    QTest::newRow("backslash t") << QByteArray("a\\tb");
    QTest::newRow("two backslashes") << QByteArray("back\\\\slash");
}

void TestUpgradeWizard::titleProposedAsStored()
{
    QFETCH(QByteArray, stored);
    Run r;
    QVERIFY(r.open());
    r.x.s.sim.writeFile("/.sim/bootmgr/title1", stored);
    SystemUpgradeWizard *wz = r.wizard(1, 1);  // the 4.2.1 backup into its own version
    QVERIFY(r.toRecapitulation("040201h00.202612101200.amd64"));
    RunWindows windows;
    QStringList dialogState;
    // The dialog is cancelled, because only its proposal matters here. No title is written back.
    answerPostInstallation(windows, nullptr, false, &dialogState);
    ScriptedAnswers scripted({"Yes", "No, thanks"});
    wz->accept();
    QCOMPARE(windows.seen, QStringList{"postInstallation"});
    QCOMPARE(dialogState.value(dialogState.size() - 1), QString::fromUtf8(stored));
}

// The custom title goes into the boot manager's command: one the appliance's set cannot hold
// is refused in the dialog, which stays open with the text and the character marked, and
// nothing is sent; mended to the set's letters and a no-break space, the title reaches the
// boot manager as the set's bytes.
void TestUpgradeWizard::customTitleCheckedInItsBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    Run r;
    QVERIFY(r.open());
    // A known other value, so the comparison at the end can succeed only if this run has written
    // the new title.
    r.x.s.sim.writeFile("/.sim/bootmgr/title1", "old");
    SystemUpgradeWizard *wz = r.wizard(1, 1);  // the 4.2.1 backup into its own version
    QVERIFY(r.toRecapitulation("040201h00.202612101200.amd64"));
    RunWindows windows;
    bool keptOpen = false;
    QString kept;
    QString selected;
    QStringList sentBefore;
    windows.handlers["postInstallation"] = [&](QWidget *w) {
        auto *dialog = static_cast<QDialog *>(w);
        auto *edit = dialog->findChild<QLineEdit *>("titleEdit");
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        dialog->findChild<QCheckBox *>("customTitle")->setChecked(true);
        edit->setText(typed);
        // The refusal is a message box answered from the script within this click, so the lines
        // below see the dialog as the refusal left it. They must come before the second setText(),
        // which overwrites the text and the marking.
        ok->click();
        keptOpen = dialog->isVisible();
        kept = edit->text();
        selected = edit->selectedText();
        // Taken between the two clicks. Later in the run the log does contain the command for the
        // mended title, and the check would mean nothing.
        sentBefore = r.x.s.sim.commandLog().filter(QRegularExpression("^bootmgr -1 "));
        edit->setText(textTheSetHolds());
        ok->click();
    };
    // The confirmation, the release notes' offer, the refusal, the review.
    ScriptedAnswers scripted({"Yes", "No, thanks", "OK", "No"});
    wz->accept();
    QCOMPARE(windows.seen, QStringList{"postInstallation"});
    // The refusal is the third text, after the confirmation and the release notes, as the message
    // box appears while the post-installation dialog is still open.
    QCOMPARE(scripted.texts.value(2), unsendableRefusal("The partition title", shown, named));
    QVERIFY(keptOpen);
    QCOMPARE(kept, typed);
    QCOMPARE(selected, marked);
    QCOMPARE(sentBefore, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(r.x.s.sim.readFile("/.sim/bootmgr/title1"), bytesOfTextTheSetHolds(), 30000);
}

// The review of the new configuration: its check-in message on standard input, unchanged
// (a blank one as the stock text), and a failing check-in that stops before the generation.
void TestUpgradeWizard::reviewCheckIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("checkInFails");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("diskFull");

    // The quotes and $HOME would be changed by a shell if the message were part of a command line.
    // On standard input it has to arrive as typed.
    QTest::newRow("message") << "Reviewed: it's \"fine\" $HOME" << false << "Reviewed: it's \"fine\" $HOME" << false;
    QTest::newRow("blank message") << "   \n  " << false << "No log message given" << false;
    QTest::newRow("check-in fails") << "Reviewed" << true << "Reviewed" << false;
    QTest::newRow("check-in fails, the local disk full") << "Reviewed" << true << "Reviewed" << true;
}

void TestUpgradeWizard::reviewCheckIn()
{
    QFETCH(QString, typed);
    QFETCH(bool, checkInFails);
    QFETCH(QString, message);
    QFETCH(bool, diskFull);

    Run r;
    if (checkInFails)
        r.x.s.sim.setAnswer("zevci", 1, "zevci: the revision history is locked by admin");
    QVERIFY(r.open());
    // Where a reviewed configuration that did not reach the system is kept: a full disk there.
    const QString keptIn = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    bool mounted = false;
    // Set up before the mount, so the disk is released on every way out, including a failed check
    // or a skip. The flag keeps it from unmounting something that was never mounted.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            unmountSmallDisk(keptIn);
    });
    if (diskFull) {
        QVERIFY(QDir().mkpath(keptIn));
        mounted = mountSmallDisk(keptIn);
        if (!mounted)
            QSKIP("no private mount namespace here");
        // Uses up the space, so saving the local copy must fail. The filler is the one file
        // expected in the directory at the end.
        fillDisk(keptIn + "/filler");
    }
    SystemUpgradeWizard *wz = r.wizard(1, 1);
    QVERIFY(r.toRecapitulation("040201h00.202612101200.amd64"));
    RunWindows windows;
    answerPostInstallation(windows, nullptr);
    const QString edited = QStringLiteral("# reviewed\nsystem fw1 {\n  hostname \"fw1\";\n}\n");
    windows.handlers["FileEditor"] = [&](QWidget *w) {
        auto *window = static_cast<QMainWindow *>(w);
        QCOMPARE(window->windowTitle(), QString("Edit new Velkor configuration"));
        // The window shown is not the FileEditor object itself. It is found through the window's
        // parent, to reach its text and its saveFile().
        auto *editor = window->parent()->findChild<FileEditor *>();
        editor->textEdit()->setPlainText(edited);
        // Saved before closing, since the saved text is what gets uploaded. Closing without a
        // change uploads nothing, as failedApplicationIsReviewedAndRetried() shows.
        QVERIFY(editor->saveFile());
        window->close();
    };
    // The third answer accepts the review and the fourth is the text typed as the check-in
    // message. A failing check-in adds a warning, which takes one more "OK".
    QStringList answers{"Yes", "No, thanks", "Yes", typed};
    if (checkInFails)
        answers << "OK";
    ScriptedAnswers scripted(answers);
    wz->accept();
    QCOMPARE(windows.seen, (QStringList{"postInstallation", "FileEditor"}));
    const QStringList log = r.x.s.sim.commandLog();
    QCOMPARE(log.count("stdin " + message), 1);
    // Holds in both cases: the edited file is uploaded before the check-in, so it is on the new
    // system even when the check-in fails.
    QCOMPARE(r.x.s.sim.readFile(newConfiguration), edited.toUtf8());
    if (!checkInFails) {
        QVERIFY(log.contains("sysmgr -b applycfg 1"));
        QVERIFY(log.contains("bootmgr -d 1"));
        QVERIFY(r.progressText().endsWith("The whole system restore finished successfully."));
        return;
    }
    // Stopped before the generation, said so, and the edits kept in a file it names.
    QCOMPARE(indexOf(log, "sysmgr -b applycfg.*|bootmgr -d.*|reboot", 0), -1);
    QCOMPARE(wz->progress->pbOk->text(), QString("Back"));
    QVERIFY2(r.progressText().contains("The reviewed configuration could not be checked in on the new system."),
             qPrintable(r.progressText()));
    const QString warning = scripted.texts.last();
    if (diskFull) {
        // Nothing kept, and said so with the reason.
        QVERIFY2(warning.endsWith("The edited configuration could not be saved locally: "
                                  + QString::fromLocal8Bit(strerror(ENOSPC)) + "."),
                 qPrintable(warning));
        // Hidden files are listed too, so an unfinished or temporary copy left behind would also
        // be noticed.
        QCOMPARE(QDir(keptIn).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
        return;
    }
    // The path is taken from the warning itself, so the test opens exactly the file the user is
    // told about. The pattern ends at the first blank.
    const QRegularExpressionMatch kept = QRegularExpression("kept in (\\S+\\.cml)\\.").match(warning);
    QVERIFY2(kept.hasMatch(), qPrintable(warning));
    QFile copy(kept.captured(1));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), edited.toUtf8());
    // The configuration must not be readable or writable for the group or for others. The mask
    // picks out these four bits, and none of them may be set.
    QCOMPARE(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The directory is not a temporary one, so without this the copies would pile up from run to
    // run.
    copy.remove();
}

void TestUpgradeWizard::failedApplicationIsReviewedAndRetried()
{
    Run r;
    // Given without the partition number, the answer still applies to "sysmgr -b applycfg 1".
    r.x.s.sim.setAnswer("sysmgr -b applycfg", 1, "applycfg: the configuration does not verify");
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(1, 1);
    QVERIFY(r.toRecapitulation("040201h00.202612101200.amd64"));
    RunWindows windows;
    answerPostInstallation(windows, nullptr);
    int reviews = 0;
    windows.handlers["FileEditor"] = [&](QWidget *w) {
        ++reviews;
        // The appliance is mended meanwhile; the editor closes unchanged: nothing is uploaded.
        r.x.s.sim.clearAnswer("sysmgr -b applycfg");
        w->close();
    };
    // The first review offer is declined, and the one made after the failed application is
    // accepted. That second review leads to the retry.
    ScriptedAnswers scripted({"Yes", "No, thanks", "No", "Yes"});
    wz->accept();
    QCOMPARE(reviews, 1);
    QVERIFY(scripted.texts.value(3).startsWith("Generation and application of the new configuration failed, do you want"));
    const QStringList log = r.x.s.sim.commandLog();
    QCOMPARE(log.count("sysmgr -b applycfg 1"), 2);
    QCOMPARE(indexOf(log, "zevci.*|stdin.*", 0), -1);
    // The last application is the successful one. The default boot choice may follow only after
    // it, not after the failed attempt.
    QVERIFY(indexOf(log, "bootmgr -d 1", 0) > log.lastIndexOf("sysmgr -b applycfg 1"));
    QVERIFY(r.progressText().endsWith("The whole system restore finished successfully."));
}

// An appliance whose "sysmgr" has neither "checkcfg" nor "applycfg": the upgrade passes the
// check and skips the generation; the default boot choice still follows.
void TestUpgradeWizard::olderApplianceSkipsTheGeneration()
{
    Run r;
    r.x.s.sim.writeFile("/.sim/sysmgr.older", "");
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Upgrade, 0);
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    RunWindows windows;
    answerPostInstallation(windows, nullptr);
    ScriptedAnswers scripted({"Yes", "No, thanks"});
    wz->accept();
    QCOMPARE(scripted.texts.size(), 2);  // no review question
    const QStringList log = r.x.s.sim.commandLog();
    // Reading the configuration from the new partition is excluded too: with no generation there
    // is no review, and so nothing to fetch.
    QCOMPARE(indexOf(log, "sysmgr checkcfg|sysmgr -b applycfg.*|cat /1/.*", 0), -1);
    QVERIFY(log.contains("sysmgr -b upgradecfg 1"));
    QVERIFY(log.contains("bootmgr -d 1"));
    QVERIFY(r.progressText().endsWith("The whole system upgrade finished successfully."));
}

// A failed step offers "Back"; Yes returns to the first page, and Finish runs it anew.
void TestUpgradeWizard::failingInstallationOffersToGoBack()
{
    Run r;
    r.x.s.sim.setAnswer("sysmgr -b install", 1, "install: no space left on device");
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Install, 0);
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    {
        // Each set of answers lives only in its own block, so the question after "Back" and the
        // second run get answers of their own.
        ScriptedAnswers yes({"Yes"});
        wz->accept();
    }
    QVERIFY(r.progressText().endsWith("Error occured while installing new system."));
    QVERIFY(r.progressText().contains("install: no space left on device"));
    {
        ScriptedAnswers yes({"Yes"});
        wz->progress->pbOk->click();
        QCOMPARE(yes.texts.size(), 1);
    }
    QCOMPARE(wz->currentId(), wz->pageIds().first());
    QVERIFY(wz->isVisible());
    r.x.s.sim.clearAnswer("sysmgr -b install");
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    ScriptedAnswers again({"Yes", "No, thanks"});
    wz->accept();
    QVERIFY(r.progressText().contains("All the actions were successfully performed on Velkor."));
    // The failed attempt is in the log as well, so two entries mean one failure and one
    // repetition.
    QCOMPARE(r.x.s.sim.commandLog().count("sysmgr -b install -n 1 040202h01.202612151100.i386"), 2);
}

// "&Abort" while the image installs: the question to return to the wizard, No closes it
// as rejected, and nothing more is sent or written.
void TestUpgradeWizard::abortDuringInstallation()
{
    Run r;
    // The command is sent but gets no end, so the run is certainly still in the installation when
    // the abort comes.
    r.x.s.sim.holdAnswer("sysmgr -b install", true);
    QVERIFY(r.open());
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Install, 0);
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    const QString install = "sysmgr -b install -n 1 040202h01.202612151100.i386";
    QTimer abortWhenSent;
    // accept() does not return while the run goes on, so the abort has to come from a timer served
    // by the event loop inside it. The condition waits until the command has really been sent.
    connect(&abortWhenSent, &QTimer::timeout, this, [&] {
        if (wz->progress && r.x.s.sim.commandLog().contains(install)) {
            // Stopped before the click, because the click opens a question and events go on
            // meanwhile. A timer still running would press the button again.
            abortWhenSent.stop();
            wz->progress->pbOk->click();
        }
    });
    abortWhenSent.start(50);
    ScriptedAnswers answers({"Yes", "Yes", "No"});
    wz->accept();
    r.x.s.sim.holdAnswer("sysmgr -b install", false);
    QCOMPARE(answers.texts.size(), 3);
    QVERIFY(answers.texts.at(1).startsWith("Do you really want to stop the current action?"));
    QVERIFY(answers.texts.at(2).startsWith("The action was aborted."));
    QCOMPARE(wz->result(), int(QDialog::Rejected));
    QVERIFY(!wz->isVisible());
    // The progress pointer becomes null once the window has gone, which may take a while after the
    // abort. Only then is the log counted, so a late second command would be seen.
    QTRY_VERIFY_WITH_TIMEOUT(!wz->progress, 120000);
    QCOMPARE(r.x.s.sim.commandLog().count(install), 1);
}

// An appliance that never shows the aborted command's end: the wizard says so and closes,
// offering no second run into the partition.
void TestUpgradeWizard::abortNotConfirmedOffersNoSecondRun()
{
    Run r;
    r.x.s.sim.holdAnswer("sysmgr -b install", true);
    QVERIFY(r.open());
    // Every process group is there for good.
    r.x.s.sim.setAnswer("kill", 0, "");
    SystemUpgradeWizard *wz = r.wizard(SystemUpgradeWizard::Install, 0);
    QVERIFY(r.toRecapitulation("040202h01.202612151100.i386"));
    QTimer abortWhenRunning;
    connect(&abortWhenRunning, &QTimer::timeout, this, [&] {
        // The log entry is not enough here: the abort signals the remote process group, so its
        // number has to be known first. Progress, step and task exist only during the run, so each
        // is checked before it is used.
        if (wz->progress && wz->step && wz->step->task() && wz->step->task()->remoteGroup != 0) {
            abortWhenRunning.stop();
            wz->progress->pbOk->click();
        }
    });
    abortWhenRunning.start(50);
    // The third "Yes" answers a notice, not an offer to return: the wizard closes as rejected all
    // the same.
    ScriptedAnswers answers({"Yes", "Yes", "Yes"});
    wz->button(QWizard::FinishButton)->click();
    r.x.s.sim.holdAnswer("sysmgr -b install", false);
    QCOMPARE(answers.texts.size(), 3);
    QVERIFY(answers.texts.at(1).startsWith("Do you really want to stop the current action?"));
    QVERIFY2(answers.texts.at(2).contains("still run"), qPrintable(answers.texts.at(2)));
    QVERIFY(answers.texts.at(2).contains("another action into partition 1"));
    QCOMPARE(wz->result(), int(QDialog::Rejected));
    QVERIFY(!wz->isVisible());
    // A negative number addresses a whole process group, and "--" keeps kill from reading it as an
    // option.
    QVERIFY(!r.x.s.sim.commandLog().filter(QRegularExpression("^kill -TERM -- -[0-9]+$")).isEmpty());
}

// Provides main() with an application object for the widgets. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestUpgradeWizard)
#include "test_upgradewizard.moc"
