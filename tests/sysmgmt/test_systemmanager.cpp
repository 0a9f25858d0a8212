// The system manager window against the simulated appliance (fake plink and pscp): the
// partitions, backups and images tabs, read-only mode, the lock, and the abort of a backup
// in both orders of its events.
#include "tests/kit/typed_texts.h"
#include "gui/kit/progress.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/debug_lines.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/sysmgmt/manager_fixture.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Two backups the fixture lists, in this order, without their extension: the tests add ".tbz" for
// the archive and ".txt" for its description. The last group is the time shown in the list, so
// 202612010930 becomes "2026/12/01 09:30", and the number before it is the partition that was
// backed up.
const QString b1 = QStringLiteral("velkor-040100h00.202611201015.amd64-1-202612010930");
const QString b2 = QStringLiteral("velkor-040201h00.202612101200.amd64-2-202612141805");
// The scripted answer that lets a window opened for changes stay editable. It has to be given to
// lock() before open(true), since the lock is asked for during opening.
const QString heldLock = QStringLiteral("0\nRCSL-730-N Configuration locked\n");

// The texts of one top-level row, column by column. A row that does not exist gives an empty list,
// so a comparison fails with a readable difference instead of crashing on a null item.
QStringList row(QTreeWidget *tree, int index)
{
    QStringList texts;
    QTreeWidgetItem *item = tree->topLevelItem(index);
    for (int c = 0; item && c < tree->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

// The whole tree in its shown order, so one comparison checks the number of rows, their order and
// every cell.
QList<QStringList> rows(QTreeWidget *tree)
{
    QList<QStringList> all;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        all << row(tree, i);
    return all;
}

using Window = ManagerWindow;


} // namespace

// Every test builds its own window and simulated appliance, so files and scripted answers do not
// carry over. The capability registry does: it belongs to the process. Qt Test runs the slots in
// the order they are declared here, so imagesWithoutXzFormat() has to stay ahead of
// imagesWithXzFormat().
class TestSystemManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imagesWithoutXzFormat();
    void partitionListing_data();
    void partitionListing();
    void fixtureListingDefaultsToSecond();
    void titleReachesTheApplianceLiterally();
    // The shared helper supplies the rows, and the test fetches its columns by name: typed, named,
    // shown and marked. descriptionOutsideTheCharacterSet() uses the same table.
    void titleOutsideTheCharacterSet_data() { typedTextsTheSetLacks(); }
    void titleOutsideTheCharacterSet();
    void partitionActions_data();
    void partitionActions();
    void missingBootManagerClosesTheWindow();
    void readOnlyWindow();
    void lockNotHeldTurnsReadOnly();
    void backupSizes_data();
    void backupSizes();
    void backupSizesOfNamesWithBlanks();
    void backupNamesInUtf8();
    void abortRemovesThePartialFile();
    void abortNotConfirmedKeepsTheFileAndSaysSo();
    void finishedBackupIsListed();
    void descriptionFetchedEditedUploaded();
    void descriptionEditorWaitsForItsFetch();
    void descriptionQuestionOutlivesItsRows();
    void descriptionOutsideTheCharacterSet_data() { typedTextsTheSetLacks(); }
    void descriptionOutsideTheCharacterSet();
    void imagesWithXzFormat();
    void removeOlderSendsOneWord();
    void configurationUpgrade();
    void rebootReleasesTheLockFirst();
};

void TestSystemManager::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    // The appliance's lock is scripted in each test ("cml -l").
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
}

// Before any test announces XZ_IMAGE_FORMAT: the registry only grows.
void TestSystemManager::imagesWithoutXzFormat()
{
    Window x;
    // The first argument of open() asks for changes to be allowed; false gives the read-only
    // window, which needs no lock answer.
    QVERIFY(x.open(false, SystemManager::Images));
    QCOMPARE(x.w->tabWidget->currentIndex(), 3);
    // Three rows exactly: the 4.3 beta, a .txz image that imagesWithXzFormat() gets as a fourth
    // row, must not be offered while the capability has not been announced.
    QCOMPARE(rows(x.w->tvImages),
             (QList<QStringList>{{"no", "4.1 release", "2026/11/20 10:15", "040100h00.202611201015.amd64"},
                                 {"yes", "4.2.1 release", "2026/12/10 12:00", "040201h00.202612101200.amd64"},
                                 {"yes", "4.2.2 hotfix 01", "2026/12/15 11:00", "040202h01.202612151100.i386"}}));
    QTreeWidgetItem *item = x.w->tvImages->topLevelItem(1);
    // The row keeps the full file name as its data, while column 3 shows only the identifier
    // between "velkor-" and the extension. Commands on the file need the former.
    QCOMPARE(item->data(0, Qt::UserRole).toString(), QString("velkor-040201h00.202612101200.amd64.tbz"));
    QCOMPARE(item->toolTip(3), SystemManager::imageInfo("040201h00.202612101200.amd64"));
    QVERIFY(x.w->wizards->isEnabled());
}

void TestSystemManager::partitionListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("update");

    // Titles come with or without the F and are shown alike, so "1: one" becomes "F1: one". The
    // columns are current, bootable, default and title: current_booted=2 marks the second row,
    // default_selection=F1 the first, and bootable=1 2 leaves the third at "no".
    QTest::newRow("both forms") << "1: one\nF2: two\n3: three\ncurrent_booted=2\ndefault_selection=F1\nupdate=yes\n"
                                   "bootable=1 2"
                                << QList<QStringList>{{"", "yes", "yes", "F1: one"},
                                                      {"yes", "yes", "", "F2: two"},
                                                      {"", "no", "", "F3: three"}}
                                << 2 << true;
    // Both entries for a fourth partition are dropped, in either form. An empty current_booted
    // gives 0 and marks no row; with no default_selection line the default column stays empty. Of
    // "3 x 2" only the 2 counts here, because partition 3 is not listed and x is no number.
    QTest::newRow("fourth, unknown current") << "F1: a\n4: d\nF4: e\n2: b\ncurrent_booted=\nupdate=no\nbootable=3 x 2"
                                             << QList<QStringList>{{"", "no", "", "F1: a"}, {"", "yes", "", "F2: b"}}
                                             << 0 << false;
}

void TestSystemManager::partitionListing()
{
    QFETCH(QString, listing);
    QFETCH(QList<QStringList>, expected);
    QFETCH(int, current);
    QFETCH(bool, update);
    Window x;
    // Scripted before open(), because opening the window already fetches the listing. The number
    // is the exit status of the command.
    x.s.sim.setAnswer("bootmgr", 0, listing.toUtf8());
    QVERIFY(x.open(false, SystemManager::Systems));
    QCOMPARE(rows(x.w->tvPartitions), expected);
    QCOMPARE(x.w->currentPartition, current);
    QCOMPARE(x.w->cbUpdateDefault->isChecked(), update);
    // The window keeps the raw lines as well, those it shows no row for included. The listings end
    // without a newline, so the split leaves no empty last entry.
    QCOMPARE(x.w->partitionsList, listing.split('\n'));
    // The partition number is stored with the row and must agree with its title: in "F2: two" the
    // character at position 1 is the 2. The expected rows are therefore written with one-digit
    // numbers.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(x.w->tvPartitions->topLevelItem(i)->data(0, Qt::UserRole).toInt(), expected[i][3].mid(1, 1).toInt());
}

void TestSystemManager::fixtureListingDefaultsToSecond()
{
    // Declared ahead of the window, so that whatever opening it prints is caught too.
    DebugLines debug;
    Window x;
    QVERIFY(x.open(false, SystemManager::Systems));
    // The lists' refreshes say nothing on the client's standard error.
    QCOMPARE(DebugLines::lines(), QStringList());
    // Other tests rely on this layout: row 0 is bootable but not running, row 1 is both running
    // and default, row 2 is not bootable. Row indexes start at 0, partition numbers at 1.
    QCOMPARE(rows(x.w->tvPartitions), (QList<QStringList>{{"", "yes", "", "F1: Velkor 4.1.0 previous"},
                                                          {"yes", "yes", "yes", "F2: Velkor 4.2.1"},
                                                          {"", "no", "", "F3: empty"}}));
    QVERIFY(x.w->cbUpdateDefault->isChecked());
}

void TestSystemManager::titleReachesTheApplianceLiterally()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Systems));
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(1));
    // Blanks, both kinds of quotes and a dollar sign: each would split or change the title if a
    // shell read it unescaped.
    const QString title = QStringLiteral("a 'b' \"c\" $d");
    {
        // It has to exist before the click, which does not return until the modal dialog is
        // closed. The block ends its life, so that the next one can answer with a different text.
        ModalAnswerer answerer;
        answerer.inputText = title;
        x.w->btnChangeTitle->click();
        QCOMPARE(answerer.inputLabels, QStringList{"Partition title:"});
    }
    // A backslash stands before every blank, quote and dollar sign, so the remote shell passes the
    // title on as a single word. The next check reads what the boot manager really stored.
    QVERIFY(x.ran(R"(bootmgr -2 a\ \'b\'\ \"c\"\ \$d)"));
    QTRY_COMPARE_WITH_TIMEOUT(x.s.sim.readFile("/.sim/bootmgr/title2"), title.toUtf8(), 30000);
    // The change lists the partitions again, and the row stays selected.
    QTRY_COMPARE_WITH_TIMEOUT(x.w->tvPartitions->topLevelItem(1)->text(3), "F2: " + title, 30000);
    QCOMPARE(x.w->tvPartitions->currentItem(), x.w->tvPartitions->topLevelItem(1));
    // The set's letters and a no-break space arrive as its bytes; a composed letter too.
    {
        ModalAnswerer answerer;
        answerer.inputText = textTheSetHolds();
        x.w->btnChangeTitle->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(x.s.sim.readFile("/.sim/bootmgr/title2"), bytesOfTextTheSetHolds(), 30000);
}

// A title the appliance's set cannot hold: refused in its box, which stays open with the
// text; nothing runs.
void TestSystemManager::titleOutsideTheCharacterSet()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Systems));
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(1));
    QStringList texts;
    QList<Qt::TextFormat> formats;
    QString kept;
    QString selected;
    bool keptOpen = false;
    // The input dialog and the refusal box both go through this one handler, told apart by their
    // type. The box is only read and acknowledged; the input dialog is driven and examined.
    ShownDialogs answers([](QWidget *w) { return qobject_cast<QMessageBox *>(w) || qobject_cast<QInputDialog *>(w); },
                         [&](QWidget *w) {
                             if (auto *box = qobject_cast<QMessageBox *>(w)) {
                                 texts << box->text();
                                 formats << box->textFormat();
                                 box->button(QMessageBox::Ok)->click();
                                 return;
                             }
                             auto *input = qobject_cast<QInputDialog *>(w);
                             input->setTextValue(typed);
                             input->accept();
                             // Read straight after accept() and before reject(), because the point
                             // is what a refused accept() leaves behind: a visible dialog, the
                             // typed text and the offending character selected.
                             keptOpen = input->isVisible();
                             kept = input->textValue();
                             selected = input->findChild<QLineEdit *>()->selectedText();
                             // Without this the dialog would stay open, and the click() that
                             // started it would never return.
                             input->reject();
                         });
    x.w->btnChangeTitle->click();
    QCOMPARE(texts, QStringList{unsendableRefusal("The partition title", shown, named)});
    // The text quotes what the user typed, so it must not be interpreted as markup.
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    QVERIFY(keptOpen);
    QCOMPARE(kept, typed);
    QCOMPARE(selected, marked);
    // A marker behind anything sent: no change reached the boot manager.
    SSHTaskEnBlock marker(QString(), QStringLiteral("true"), nullptr, false);
    marker.exec(x.w->connection);
    // The pattern needs a dash after the blank, so the plain "bootmgr" that lists the partitions
    // is not counted.
    QCOMPARE(x.s.sim.commandLog().filter(QRegularExpression("^bootmgr -")), QStringList());
}

void TestSystemManager::partitionActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("row");        // -1: none selected
    QTest::addColumn<QString>("failing");  // a command scripted to fail
    QTest::addColumn<QString>("command");  // logged; empty: none runs
    QTest::addColumn<QString>("box");

    // Row 2 is partition 3, hence -3 in the command. The sign follows from the present state: "+"
    // for a partition that is not bootable, "-" for one that is.
    QTest::newRow("unbootable made bootable") << "btnToggleBootable" << 2 << "" << "bootmgr -3 +" << "";
    QTest::newRow("bootable made unbootable") << "btnToggleBootable" << 0 << "" << "bootmgr -1 -" << "";
    QTest::newRow("toggle without selection")
        << "btnToggleBootable" << -1 << "" << "" << "You must select the partition which you want to toggle bootable.";
    QTest::newRow("default") << "btnDefault" << 0 << "" << "bootmgr -d 1" << "";
    QTest::newRow("unbootable default refused")
        << "btnDefault" << 2 << "" << "" << "Only bootable partitions may be selected as the default boot choice.";
    // The box starts out checked in the fixture's listing, so one click switches the update off.
    QTest::newRow("update off") << "cbUpdateDefault" << -1 << "" << "bootmgr -n" << "";
    // The box shows rich text, so the angle brackets in the command's output must arrive as
    // entities; otherwise <boot0> would vanish as an unknown tag.
    QTest::newRow("update off fails") << "cbUpdateDefault" << -1 << "bootmgr -n" << "bootmgr -n"
                                      << "Error occured while communicating with Velkor.<br>Command output:<br>"
                                         "<em>bootmgr: cannot write &lt;boot0&gt;</em>";
    QTest::newRow("backup without selection")
        << "btnBackup" << -1 << "" << "" << "You must select the partition which you want to backup.";
    QTest::newRow("title without selection")
        << "btnChangeTitle" << -1 << "" << "" << "You must select the partition for which you want to change the title.";
    // Row 1 is the partition that is running in the fixture. configurationUpgrade() covers the
    // permitted case with row 0.
    QTest::newRow("configuration of the running system")
        << "btnUpgradeCfg" << 1 << "" << ""
        << "You cannot upgrade configuration on the running system! Please select other than the current partition.";
}

void TestSystemManager::partitionActions()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QString, failing);
    QFETCH(QString, command);
    QFETCH(QString, box);
    Window x;
    x.lock(heldLock);
    // The same text is scripted for every failing command, and the box column of that row quotes
    // it in escaped form.
    if (!failing.isEmpty())
        x.s.sim.setAnswer(failing, 1, "bootmgr: cannot write <boot0>\n");
    QVERIFY(x.open(true, SystemManager::Systems));
    if (row >= 0)
        x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(row));
    // Counted before the click, so that the new listing after a change can be told from those made
    // at opening. count() compares whole entries, so "bootmgr -d 1" does not add to it.
    const int listings = x.s.sim.commandLog().count("bootmgr");
    ModalAnswerer answerer;
    // Looked up by object name as QAbstractButton, the common base of the push buttons and the
    // check box, so one table drives both.
    x.w->findChild<QAbstractButton *>(button)->click();
    if (!command.isEmpty()) {
        // What the window said instead, where the command did not run.
        QVERIFY2(x.ran(command), qPrintable(answerer.texts.join('\n') + '\n' + x.s.sim.commandLog().join('\n')));
        // A new listing is expected only after a partition change that succeeded. The check box
        // and the failing row are left out.
        if (failing.isEmpty() && button != "cbUpdateDefault")
            QVERIFY(x.ran("bootmgr", listings + 1));
    }
    // A marker behind the change: every answer before it has been read.
    SSHTaskEnBlock marker(QString(), QStringLiteral("true"), nullptr, false);
    marker.exec(x.w->connection);
    // For rows without a box this comparison holds at once, so it proves something only because
    // the marker has already waited for all earlier answers.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, box.isEmpty() ? QStringList() : QStringList{box}, 10000);
    if (command.isEmpty()) {
        const QStringList log = x.s.sim.commandLog();
        // The blank at the end of the pattern matters: "sysmgr -b backups", the listing of the
        // backups, would otherwise count as a backup having been started.
        QCOMPARE(log.filter(QRegularExpression("^(bootmgr -|sysmgr -b (backup|upgradecfg) )")), QStringList());
    }
}

void TestSystemManager::missingBootManagerClosesTheWindow()
{
    Window x;
    // 127 is the status a shell gives for a command it cannot find.
    x.s.sim.setAnswer("bootmgr", 127, "bootmgr: not found\n");
    QVERIFY(x.s.open());
    ModalAnswerer answerer;
    // Built directly on the open connection instead of through open(), so the spy is connected
    // before the window is shown and can catch it closing itself.
    SystemManager w(nullptr, false, &x.s.connection, SystemManager::Systems);
    QSignalSpy rejected(&w, &QDialog::rejected);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(rejected.size(), 1, 30000);
    QCOMPARE(answerer.texts,
             QStringList{"Velkor does not provide system management utilities (<b>bootmgr</b> and <b>sysmgr</b>)!"});
    QVERIFY(!w.isVisible());
}

void TestSystemManager::readOnlyWindow()
{
    Window x;
    QVERIFY(x.open(false));
    QCOMPARE(x.w->windowTitle(), QString("Velkor GUI System Manager (read-only)"));
    // No lock object is even created, and the empty "cml " filter at the end shows that the
    // appliance was not asked for a lock either.
    QVERIFY(!x.w->locker);
    // These are object names, which findChild() looks up at run time. A widget renamed in the form
    // has to be renamed here too, as a name that is not found gives a null pointer. isEnabled() is
    // also false where only a parent was disabled.
    for (const char *name : {"btnInstall", "btnRestoreSame", "btnRestoreNew", "btnUpgrade", "cbUpdateDefault",
                             "btnBackup", "btnChangeTitle", "btnToggleBootable", "btnDefault", "gbMiscActions",
                             "btnResolve", "btnUpgradeCfg", "btnReboot", "gbBackupDescription", "edtDescription",
                             "btnRestore", "btnDownloadBackup", "btnUploadBackup", "btnRemoveBackup",
                             "btnInstallImage", "btnDownloadImg", "btnUploadImg", "btnRemoveImg", "btnRemoveImgOlder"})
        QVERIFY2(!x.w->findChild<QWidget *>(name)->isEnabled(), name);
    // Lists and the Close button have to stay usable, so that a read-only user can still look
    // around and leave.
    for (QWidget *usable : {static_cast<QWidget *>(x.w->tvPartitions), static_cast<QWidget *>(x.w->tvBackups),
                            static_cast<QWidget *>(x.w->tvImages), static_cast<QWidget *>(x.w->btnClose)})
        QVERIFY2(usable->isEnabled(), qPrintable(usable->objectName()));
    QCOMPARE(x.s.sim.commandLog().filter("cml "), QStringList());
}

void TestSystemManager::lockNotHeldTurnsReadOnly()
{
    {
        // The inner block destroys this window and its appliance before the second case starts
        // with a different lock answer.
        Window x;
        x.lock(heldLock);
        QVERIFY(x.open(true));
        QCOMPARE(x.w->windowTitle(), QString("Velkor GUI System Manager"));
        QVERIFY(x.w->locker && x.w->locker->isLocked());
        QVERIFY(x.w->btnBackup->isEnabled());
        // Closing the window has to give the lock back, which the logged "cml -u" shows.
        x.w->btnClose->click();
        QVERIFY(x.ran("cml -u -f /usr/local/velkor/conf/velkor.cml"));
    }
    Window x;
    // This answer starts with the same 0 line as the held one, so it is the message behind it that
    // decides. The window was asked to allow changes and has to fall back to read-only by itself.
    x.lock("0\nRCSL-710-W The configuration differs from its last revision\n");
    QVERIFY(x.open(true));
    QCOMPARE(x.w->windowTitle(), QString("Velkor GUI System Manager (read-only)"));
    QVERIFY(!x.w->btnBackup->isEnabled());
}

void TestSystemManager::backupSizes_data()
{
    QTest::addColumn<bool>("lsFails");
    QTest::newRow("listed") << false;
    QTest::newRow("ls fails") << true;
}

void TestSystemManager::backupSizes()
{
    QFETCH(bool, lsFails);
    Window x;
    if (lsFails)
        x.s.sim.setAnswer("ls -lBThL /data/backup/", 1, "ls: /data/backup: Permission denied\n");
    QVERIFY(x.open(false, SystemManager::Backups));
    // The rows do not depend on ls: when it fails, both backups are still listed and only their
    // size turns into "?".
    QCOMPARE(rows(x.w->tvBackups),
             (QList<QStringList>{{"4.1 release", "2026/12/01 09:30", lsFails ? "?" : "1.5K", b1 + ".tbz"},
                                 {"4.2.1 release", "2026/12/14 18:05", lsFails ? "?" : "24", b2 + ".tbz"}}));
    QCOMPARE(x.w->backupsList, (QStringList{b1 + ".tbz", b2 + ".tbz"}));
    QCOMPARE(x.w->tvBackups->topLevelItem(0)->toolTip(2), SystemManager::backupInfo(b1 + ".tbz"));
}

// A name's blanks are its own: each row gets its own file's size, and the removal question
// names the backup it removes.
void TestSystemManager::backupSizesOfNamesWithBlanks()
{
    Window x;
    x.lock(heldLock);
    // A blank at the front and one in the middle: a size listing cut at blanks would lose the
    // first and shorten the name at the second. The three bytes of content give this file a size
    // unlike the others.
    const QString blanks = " " + b1 + " copy.tbz";
    x.s.sim.writeFile("/data/backup/" + blanks, "abc");
    QVERIFY(x.open(true, SystemManager::Backups));
    // Keyed by the shown name, so the check pairs each size with its file whatever the order of
    // the rows.
    QMap<QString, QString> sizes;
    for (const QStringList &shown : rows(x.w->tvBackups))
        sizes.insert(shown.value(3), shown.value(2));
    // Shown as the question names it: the blank at its edge marked.
    const QString shownBlanks = "\u2423" + b1 + " copy.tbz";
    QCOMPARE(sizes, (QMap<QString, QString>{{b1 + ".tbz", "1.5K"}, {b2 + ".tbz", "24"}, {shownBlanks, "3"}}));
    const QList<QTreeWidgetItem *> found = x.w->tvBackups->findItems(shownBlanks, Qt::MatchExactly, 3);
    QCOMPARE(found.size(), 1);
    x.w->tvBackups->setCurrentItem(found.first());
    {
        ModalAnswerer no(QMessageBox::No);
        x.w->btnRemoveBackup->click();
        QCOMPARE(no.texts, QStringList{"Do you really want to delete the backup <em>\u2423" + b1 + " copy.tbz</em>?"});
    }
    // Waits out anything the click may have started; without it a wrongly sent removal might come
    // after the check for the file.
    QVERIFY(x.settled());
    QVERIFY(QFile::exists(x.s.sim.hostPath("/data/backup/" + blanks)));
}

// Names in UTF-8: the tab lists one as its text, and the upload of a local file named in
// UTF-8 (Latin or Cyrillic) writes that name's own bytes into the backup folder.
void TestSystemManager::backupNamesInUtf8()
{
    Window x;
    x.lock(heldLock);
    // Written as bytes, so the name on the appliance does not depend on any conversion. The blank
    // also ends the escape: a b directly after \xa9 would be read as one more hex digit.
    x.s.sim.writeFileBytes("/data/backup/caf\xc3\xa9 b.tbz", "abc");
    QVERIFY(x.open(true, SystemManager::Backups));
    QCOMPARE(x.w->tvBackups->findItems(QString::fromUtf8("café b.tbz"), Qt::MatchExactly, 3).size(), 1);
    QTemporaryDir local;
    for (const QString &name : {QString::fromUtf8("café up.tbz"), QString::fromUtf8("кириллица.tbz")}) {
        const QString file = local.filePath(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file holds its own name, so reading it back from the backup folder checks the
        // content and the target name together.
        f.write(name.toUtf8());
        f.close();
        ChooserAnswers answers({file});
        ScriptedAnswers boxes;
        x.w->btnUploadBackup->click();
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        // Read directly after the click, so the upload has to be complete when click() returns.
        // Only the new listing is waited for, with settled().
        QCOMPARE(x.s.sim.readFileBytes("/data/backup/" + name.toUtf8()), name.toUtf8());
        QVERIFY(x.settled());
        QCOMPARE(x.w->tvBackups->findItems(name, Qt::MatchExactly, 3).size(), 1);
    }
}

// Abort while the backup runs: its group is stopped on a new session, and only then is its
// partial file removed; the list read again does not hold it.
void TestSystemManager::abortRemovesThePartialFile()
{
    Window x;
    x.lock(heldLock);
    // This file keeps the simulated sysmgr from finishing, so the backup is still running, with a
    // partial file on disk, when it is aborted. It must be there before the backup starts.
    x.s.sim.writeFile("/.sim/sysmgr.hold", "");
    QVERIFY(x.open(true, SystemManager::Systems));
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(0));
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnBackup->click();
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().startsWith("You have chosen to perform a backup of partition 1. Do you want"));
    }
    QVERIFY(x.w->backupProgress);
    // The name of the backup is chosen on the appliance and becomes known only through this line
    // of output.
    QTRY_VERIFY_WITH_TIMEOUT(x.w->backupProgress->textEdit()->toPlainText().contains("Creating backup file"), 30000);
    const QString line = x.w->backupProgress->textEdit()->toPlainText().split('\n').filter("Creating backup file").first();
    // Cut at the slashes, the line has the text before the path as field 0, "data" as 1 and
    // "backup" as 2, so everything from field 3 on is the file name.
    const QString name = line.section('/', 3).trimmed();
    QVERIFY2(name.startsWith("velkor-040201h00.202612010930.amd64-1-") && name.endsWith(".tbz"), qPrintable(name));
    // The partial file has to be there with content at this point, otherwise its absence later
    // would prove nothing.
    QVERIFY(!x.s.sim.readFile("/data/backup/" + name).isEmpty());
    {
        ModalAnswerer yes(QMessageBox::Yes);
        // One button, two meanings: while the command runs it asks to stop it, and once the
        // command has ended it reads "Ok", as finishedBackupIsListed() checks.
        x.w->backupProgress->pbOk->click();
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().startsWith("Do you really want to stop the backup?"));
    }
    QVERIFY(x.w->backupAborted);
    QVERIFY(x.ran("rm /data/backup/" + name));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(x.s.sim.hostPath("/data/backup/" + name)), 30000);
    // The window forgets the file once it is removed, so a later event has nothing left to delete.
    QVERIFY(x.w->pendingBackupFile.isEmpty());
    // The first listing was made when the window opened; the second has to follow the removal.
    QVERIFY(x.ran("sysmgr -b backups", 2));
    QVERIFY(x.settled());
    QCOMPARE(x.w->tvBackups->findItems(name, Qt::MatchExactly, 3).size(), 0);
}

// An appliance that never shows the aborted backup's end: its file is not removed under
// it, and the user is told.
void TestSystemManager::abortNotConfirmedKeepsTheFileAndSaysSo()
{
    Window x;
    x.lock(heldLock);
    x.s.sim.writeFile("/.sim/sysmgr.hold", "");
    // Every process group is there for good.
    x.s.sim.setAnswer("kill", 0, "");
    QVERIFY(x.open(true, SystemManager::Systems));
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(0));
    // Stays alive to the end, because it answers three boxes in turn: start the backup, stop it,
    // and the report that it could not be stopped. The last is the one with index 2.
    ModalAnswerer yes(QMessageBox::Yes);
    x.w->btnBackup->click();
    QTRY_VERIFY_WITH_TIMEOUT(x.w->backupProgress->textEdit()->toPlainText().contains("Creating backup file"), 30000);
    const QString line = x.w->backupProgress->textEdit()->toPlainText().split('\n').filter("Creating backup file").first();
    const QString name = line.section('/', 3).trimmed();
    x.w->backupProgress->pbOk->click();
    // Longer than the other waits, since the report comes only after the window has given up
    // waiting for the command to end.
    QTRY_COMPARE_WITH_TIMEOUT(yes.texts.size(), 3, 120000);
    QVERIFY2(yes.texts.at(2).startsWith("\"sysmgr -b backup 1\" could not be stopped on Velkor"),
             qPrintable(yes.texts.at(2)));
    QVERIFY(yes.texts.at(2).contains("The partly written backup " + name + " was not deleted."));
    QCOMPARE(yes.formats.at(2), Qt::PlainText);
    // Both are needed: no rm was sent, and the file that the command may still be writing is
    // there.
    QVERIFY(!x.s.sim.commandLog().contains("rm /data/backup/" + name));
    QVERIFY(QFile::exists(x.s.sim.hostPath("/data/backup/" + name)));
}

void TestSystemManager::finishedBackupIsListed()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Systems));
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(2));
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnBackup->click();
    }
    QVERIFY(x.ran("sysmgr -b backup 3"));
    // The fixture starts with two backups, so a third row means that the list was read again after
    // the command ended.
    QTRY_VERIFY_WITH_TIMEOUT(x.w->tvBackups->topLevelItemCount() == 3, 30000);
    QVERIFY(x.w->backupProgress);
    QVERIFY(x.w->backupProgress->textEdit()->toPlainText().contains(
        "Backup of the selected partition was successfully performed"));
    // The window names the command it runs, though it opened once the command was sent.
    QVERIFY2(x.w->backupProgress->textEdit()->toPlainText().startsWith("sysmgr -b backup 3\n"),
             qPrintable(x.w->backupProgress->textEdit()->toPlainText()));
    QCOMPARE(x.w->backupProgress->pbOk->text(), QString("Ok"));
    // The time at the end comes from the run and can only be matched as twelve digits; the 3
    // before it is the partition of the selected row.
    QCOMPARE(x.w->backupsList.filter(QRegularExpression("^velkor-040201h00\\.202612010930\\.amd64-3-\\d{12}\\.tbz$")).size(), 1);
}

void TestSystemManager::descriptionFetchedEditedUploaded()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Backups));
    x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(0));
    // No waiting here: the description is fetched while the selection changes, so the editor is
    // filled when setCurrentItem() returns.
    QCOMPARE(x.w->edtDescription->toPlainText(), QString("Before the upgrade to 4.2\n"));
    // Quotes and $HOME have to reach the file unchanged; an upload passed through a shell as text
    // would expand or drop them.
    x.w->edtDescription->setPlainText("Kept for the audit: 'old' \"system\" $HOME");
    {
        ModalAnswerer yes(QMessageBox::Yes);
        // Leaving a changed description asks first. Yes has to write the text to the file of the
        // backup being left, not to that of the one being chosen.
        x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(1));
        QCOMPARE(yes.texts, QStringList{"Do you want to save the description for backup <em>" + b1 + ".tbz</em>?"});
    }
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b1 + ".txt"), QByteArray("Kept for the audit: 'old' \"system\" $HOME"));
    // No description file yet: an empty editor; saving creates the file.
    QCOMPARE(x.w->edtDescription->toPlainText(), QString());
    x.w->edtDescription->setPlainText("second");
    x.w->btnSaveDescription->click();
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b2 + ".txt"), QByteArray("second"));
    // Saved: switching asks no more.
    ModalAnswerer none;
    x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(0));
    QCOMPARE(x.w->edtDescription->toPlainText(), QString("Kept for the audit: 'old' \"system\" $HOME"));
    // No question came up, so saving with the button has cleared the mark of unsaved changes, and
    // so has filling the editor from a file.
    QCOMPARE(none.texts, QStringList());
}

// While the next description is fetched the editor shows neither the previous one nor
// takes typing that the fetched text would then replace.
void TestSystemManager::descriptionEditorWaitsForItsFetch()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Backups));
    x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(0));
    QCOMPARE(x.w->edtDescription->toPlainText(), QString("Before the upgrade to 4.2\n"));
    x.s.sim.writeFile("/data/backup/" + b2 + ".txt", "The second one\n");
    // The three starting values are ones the checks below reject, so the test also fails if the
    // timer never fires during the fetch.
    QString during = QStringLiteral("(not fetched)");
    bool enabled = true;
    int cursor = -1;
    // The first event loop to turn is the fetch's own.
    QTimer::singleShot(0, x.w.get(), [&] {
        during = x.w->edtDescription->toPlainText();
        enabled = x.w->edtDescription->isEnabled();
        cursor = QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1;
        // Typing into the disabled editor must have no effect. If it did, the text would differ
        // from the fetched one or a question about saving would come up.
        QTest::keyClicks(x.w->edtDescription, "typed meanwhile");
    });
    ModalAnswerer none;
    x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(1));
    QCOMPARE(during, QString());
    QVERIFY(!enabled);
    QCOMPARE(cursor, int(Qt::WaitCursor));
    QCOMPARE(x.w->edtDescription->toPlainText(), QString("The second one\n"));
    QVERIFY(x.w->edtDescription->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(none.texts, QStringList());
}

// A new listing comes while "save the description?" is shown (the one after a removal, held
// until then): the rows the question was asked over are gone; No keeps every description as
// it was, and the new list has no backup chosen whose description could be shown.
void TestSystemManager::descriptionQuestionOutlivesItsRows()
{
    Window x;
    x.lock(heldLock);
    const QString spare = QStringLiteral("spare.tbz");
    x.s.sim.writeFile("/data/backup/" + spare, "abc");
    x.s.sim.writeFile("/data/backup/" + b2 + ".txt", "The second one\n");
    QVERIFY(x.open(true, SystemManager::Backups));
    QCOMPARE(x.w->tvBackups->topLevelItemCount(), 3);
    // Searched anew at each use, because a new listing replaces the items and a kept pointer would
    // dangle. A name not in the list gives null.
    auto rowOf = [&](const QString &name) {
        const QList<QTreeWidgetItem *> found = x.w->tvBackups->findItems(name, Qt::MatchExactly, 3);
        return found.value(0);
    };
    // The removal's listing waits on the appliance.
    x.s.sim.holdAnswer(QStringLiteral("sysmgr -b backups"), true);
    // Releases the listing even when a check returns early. Declared after the window, it runs
    // before the window is destroyed.
    const auto release = qScopeGuard([&] { x.s.sim.holdAnswer(QStringLiteral("sysmgr -b backups"), false); });
    x.w->tvBackups->setCurrentItem(rowOf(spare));
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnRemoveBackup->click();
    }
    // First the removal has to be done and then its listing has to be under way and held; only
    // then is the listing certain to arrive later, inside the question.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(x.s.sim.hostPath("/data/backup/" + spare)), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!x.s.sim.runningCommands().filter("sysmgr -b backups").isEmpty(), patience);
    x.w->tvBackups->setCurrentItem(rowOf(b1 + ".tbz"));
    QCOMPARE(x.w->edtDescription->toPlainText(), QString("Before the upgrade to 4.2\n"));
    x.w->edtDescription->setPlainText("not to be kept");
    bool asked = false;
    ShownDialogs question(
        [](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            return box && box->text().startsWith("Do you want to save the description");
        },
        [&](QWidget *w) {
            asked = true;
            // Released from inside the question: the box's handler keeps the event loop turning
            // until the list is down to two rows and no refresh is pending, and only then answers
            // No.
            x.s.sim.holdAnswer(QStringLiteral("sysmgr -b backups"), false);
            QTRY_VERIFY_WITH_TIMEOUT(x.w->tvBackups->topLevelItemCount() == 2 && x.w->refreshCount == 0, patience);
            static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
        });
    // The item passed here is deleted before the call returns, since the list is rebuilt while the
    // question is open. The window must not touch it, or the row it came from, after the answer.
    x.w->tvBackups->setCurrentItem(rowOf(b2 + ".tbz"));
    QVERIFY(asked);
    QVERIFY(x.settled());
    // Nothing is chosen in the new list, so the editor has to be empty: neither the discarded text
    // nor the description of the backup that was clicked.
    QVERIFY(!x.w->tvBackups->currentItem());
    QCOMPARE(x.w->edtDescription->toPlainText(), QString());
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b1 + ".txt"), QByteArray("Before the upgrade to 4.2\n"));
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b2 + ".txt"), QByteArray("The second one\n"));
}

// A description the appliance's set cannot hold: refused in the editor (the text kept, the
// character selected) at Save and at the switch to another backup, which stays undone;
// nothing is written, never a "?" in its place.
void TestSystemManager::descriptionOutsideTheCharacterSet()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Backups));
    x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(0));
    const QByteArray stored = x.s.sim.readFile("/data/backup/" + b1 + ".txt");
    // All commands so far that name the folder. The same list after both refusals shows that no
    // copy was made in either direction, not just that the stored bytes are equal.
    const QStringList copies = x.s.sim.commandLog().filter("/data/backup/");
    x.w->edtDescription->setPlainText(typed);
    const QString refusal = unsendableRefusal("The backup description", shown, named);
    {
        ModalAnswerer ok;
        x.w->btnSaveDescription->click();
        QCOMPARE(ok.texts, QStringList{refusal});
        QCOMPARE(ok.formats, QList<Qt::TextFormat>{Qt::PlainText});
    }
    QCOMPARE(x.w->edtDescription->toPlainText(), typed);
    QCOMPARE(x.w->edtDescription->textCursor().selectedText(), marked);
    {
        // Asked whether to save on the way to the next backup: Yes is refused, and the
        // backup with the text stays chosen.
        ModalAnswerer yes(QMessageBox::Yes);
        // The question and the refusal both come up during this call, in that order, and the
        // selection has to be back on row 0 when it returns.
        x.w->tvBackups->setCurrentItem(x.w->tvBackups->topLevelItem(1));
        QCOMPARE(yes.texts, (QStringList{"Do you want to save the description for backup <em>" + b1 + ".tbz</em>?",
                                         refusal}));
    }
    QCOMPARE(x.w->tvBackups->currentItem(), x.w->tvBackups->topLevelItem(0));
    QCOMPARE(x.w->edtDescription->toPlainText(), typed);
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b1 + ".txt"), stored);
    QCOMPARE(x.s.sim.commandLog().filter("/data/backup/"), copies);
    // Mended, it is saved as the set's bytes: its letters, a no-break space, a composed
    // letter; the editor shows what the file holds.
    x.w->edtDescription->setPlainText(textTheSetHolds());
    {
        ModalAnswerer none;
        x.w->btnSaveDescription->click();
        QCOMPARE(none.texts, QStringList());
    }
    QCOMPARE(x.s.sim.readFile("/data/backup/" + b1 + ".txt"), bytesOfTextTheSetHolds());
    // Compared as raw text because toPlainText() turns a no-break space into an ordinary one,
    // which would hide its loss.
    QCOMPARE(x.w->edtDescription->document()->toRawText(), QString::fromUtf8("á ő ű č ß Ł ž\u00a0Café"));
}

void TestSystemManager::imagesWithXzFormat()
{
    // This stays in force for the rest of the process, so every test that runs later sees the .txz
    // image as well.
    CapabilityRegistry::parseCapabilities({"CAPA XZ_IMAGE_FORMAT"});
    Window x;
    QVERIFY(x.open(false, SystemManager::Images));
    QCOMPARE(x.w->tvImages->topLevelItemCount(), 4);
    QCOMPARE(row(x.w->tvImages, 3), (QStringList{"yes", "4.3 beta 02", "2026/12/15 08:00", "040300b02.202612150800.amd64"}));
    QCOMPARE(x.w->tvImages->topLevelItem(3)->data(0, Qt::UserRole).toString(),
             QString("velkor-040300b02.202612150800.amd64.txz"));
}

void TestSystemManager::removeOlderSendsOneWord()
{
    Window x;
    x.lock(heldLock);
    // An identifier with the shell's own characters in it.
    x.s.sim.writeFile("/data/dist/velkor-040500h00.2026'$(touch${IFS}x)`id`.tbz", "odd\n");
    QVERIFY(x.open(true, SystemManager::Images));
    const QString odd = QStringLiteral("040500h00.2026'$(touch${IFS}x)`id`");
    const QList<QTreeWidgetItem *> found = x.w->tvImages->findItems(odd, Qt::MatchExactly, 3);
    QCOMPARE(found.size(), 1);
    {
        ModalAnswerer none;
        x.w->btnRemoveImgOlder->click();
        // The selected image is the one that is kept, so without a selection nothing may be
        // deleted.
        QCOMPARE(none.texts, QStringList{"You must select the oldest image, that is supposed to be left undeleted."});
    }
    x.w->tvImages->setCurrentItem(found.first());
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnRemoveImgOlder->click();
        QCOMPARE(yes.texts, QStringList{"Do you really want to delete all older images than the selected one?"});
    }
    // Each special character has its own backslash, so '$( becomes \'\$\( and the identifier stays
    // one word.
    QVERIFY(x.ran(R"(sysmgr -b delimg 040500h00.2026\'\$\(touch\$\{IFS\}x\)\`id\`)"));
    // The odd image has the highest release number, so all the others are older and only its own
    // row remains.
    QTRY_COMPARE_WITH_TIMEOUT(x.w->tvImages->topLevelItemCount(), 1, 30000);

    x.w->tvImages->setCurrentItem(x.w->tvImages->topLevelItem(0));
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnRemoveImg->click();
    }
    // Removing a single image names its file, with prefix and extension, and needs the same
    // escaping as the identifier above.
    QVERIFY(x.ran(R"(rm /data/dist/velkor-040500h00.2026\'\$\(touch\$\{IFS\}x\)\`id\`.tbz)"));
    QTRY_COMPARE_WITH_TIMEOUT(x.w->tvImages->topLevelItemCount(), 0, 30000);
    // Had either command been expanded by a shell, touch would have left a file called x.
    QVERIFY(!QFile::exists(x.s.sim.hostPath("/x")));
}

void TestSystemManager::configurationUpgrade()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Systems));
    // Partition 1, because the running one in row 1 is refused. The output appears in the same
    // progress window that backups use.
    x.w->tvPartitions->setCurrentItem(x.w->tvPartitions->topLevelItem(0));
    x.w->btnUpgradeCfg->click();
    QVERIFY(x.ran("sysmgr -b upgradecfg 1"));
    QVERIFY(x.w->backupProgress);
    QTRY_VERIFY_WITH_TIMEOUT(x.w->backupProgress->textEdit()->toPlainText().contains(
                                 "Current system configuration has been successfully converted"),
                             30000);
    QCOMPARE(x.w->backupProgress->pbOk->text(), QString("Ok"));
    QVERIFY2(x.w->backupProgress->textEdit()->toPlainText().startsWith("sysmgr -b upgradecfg 1\n"),
             qPrintable(x.w->backupProgress->textEdit()->toPlainText()));
}

void TestSystemManager::rebootReleasesTheLockFirst()
{
    Window x;
    x.lock(heldLock);
    QVERIFY(x.open(true, SystemManager::Systems));
    // Connected before the click, since the window closes itself as accepted while the click is
    // being handled.
    QSignalSpy accepted(x.w.get(), &QDialog::accepted);
    {
        ModalAnswerer yes(QMessageBox::Yes);
        x.w->btnReboot->click();
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().startsWith("Do you really want to reboot Velkor?"));
    }
    QCOMPARE(accepted.size(), 1);
    QVERIFY(x.ran("reboot"));
    const QStringList log = x.s.sim.commandLog();
    const qsizetype unlock = log.indexOf("cml -u -f /usr/local/velkor/conf/velkor.cml");
    // Checked first, because a missing entry gives -1, which would pass the comparison of the
    // order below.
    QVERIFY(unlock >= 0);
    QVERIFY(unlock < log.indexOf("reboot"));
    // Just once: the window closes after the reboot was requested, and closing must not release
    // the lock a second time.
    QCOMPARE(log.count("cml -u -f /usr/local/velkor/conf/velkor.cml"), 1);
}

// The .moc include below has to stay at the end of the file: the class with Q_OBJECT is defined in
// this source file, so its generated code must be compiled here, after the class.
QTEST_MAIN(TestSystemManager)
#include "test_systemmanager.moc"
