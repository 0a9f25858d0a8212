/*
 * Checks the preferences dialog, its pages and its single rows against the settings store they
 * read from and write to. A test typically puts values into the store, builds a dialog, page or
 * row on them, works the widgets and then compares both the widgets and the store. Changes are
 * counted on the shared Preferences instance, even when the row or page under test stands alone or
 * belongs to another dialog. The store is emptied before each test, whereas the shared instance
 * may carry over from one test to the next.
 */
#include "gui/kit/preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include "tests/kit/patience.h"

namespace {

// Each call opens a new object, but QSettings objects of one process with the same names share
// their data, so a value written by a row is seen here at once, without a sync. The two names must
// match those the rows use, or the tests would look into a different store.
QSettings store()
{
    return QSettings("zev", "gui");
}

QStringList tabTexts(const Preferences &dialog)
{
    QStringList texts;
    for (int i = 0; i < dialog.tabWidget->count(); ++i)
        texts << dialog.tabWidget->tabText(i);
    return texts;
}

// Searches only the pages built from generic rows, by the row's settings key. The result is null
// when no such page holds the key or the row found is not a Row; the tests use it unchecked, so
// the key must belong to a page the dialog was built with.
template <typename Row> Row *rowFor(const Preferences &dialog, const QString &key)
{
    for (Preference *page : dialog.pages())
        if (auto *generic = qobject_cast<PreferencePage *>(page))
            for (Preference *row : generic->rows())
                if (row->name() == key)
                    return qobject_cast<Row *>(row);
    return nullptr;
}

// Answers the next file dialog, once it shows, with a file, or cancels it when none is given.
void answerFileDialog(const QString &file, QString *caption)
{
    // Call this before the click that opens the dialog: the click returns only once the dialog has
    // closed, so the answer has to come from a timer that fires inside the dialog's own loop.
    // CAPTION is written at that time and must still exist then.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, file, caption] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is answered, so that no further tick answers it twice. The
        // timer is running this very slot, hence deleteLater instead of delete.
        poll->stop();
        poll->deleteLater();
        *caption = dialog->windowTitle();
        if (file.isEmpty()) {
            dialog->reject();
            return;
        }
        // The object name of the name field in Qt's own file dialog; a native dialog has no such
        // child.
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setText(file);
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start(20);
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    // Needed by answerFileDialog, which finds the chooser as the active modal widget and types
    // into its name field.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    // Runs before each test function and each data row, so no stored value reaches the next one.
    void init() { store().clear(); }

    void instanceLivesWithItsFirstOwner()
    {
        auto *first = new QObject;
        auto *second = new QObject;
        QPointer<Preferences> dialog = Preferences::instance(first);
        QCOMPARE(Preferences::instance(second), dialog.data());
        // The second owner only got the existing dialog, so its end must not take the dialog
        // along. Pending deletions are delivered by hand, as no event loop runs here; a dialog
        // merely scheduled for deletion would otherwise still pass as alive.
        delete second;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog);
        delete first;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        // With the old dialog gone a new one is built, this time without an owner.
        QVERIFY(Preferences::instance(nullptr) != nullptr);
    }

    void pagesInFixedOrder_data()
    {
        QTest::addColumn<QList<Preferences::PageId>>("pages");
        QTest::addColumn<QStringList>("tabs");
        // An empty list asks for all seven pages.
        QTest::newRow("all") << QList<Preferences::PageId>{}
                             << QStringList{"Diff", "File Editor", "Browser", "&Appearance", "Auto &Close",
                                            "&Refresh Rates", "R&SS"};
        QTest::newRow("order ignored") << QList<Preferences::PageId>{Preferences::AppearancePage, Preferences::DiffPage}
                                       << QStringList{"Diff", "&Appearance"};
        QTest::newRow("repeated") << QList<Preferences::PageId>{Preferences::DiffPage, Preferences::DiffPage}
                                  << QStringList{"Diff"};
        // A list holding only an id without a page gives no tabs at all, unlike the empty list
        // above.
        QTest::newRow("no page") << QList<Preferences::PageId>{Preferences::PageId(3)} << QStringList{};
    }
    void pagesInFixedOrder()
    {
        QFETCH(QList<Preferences::PageId>, pages);
        QFETCH(QStringList, tabs);
        Preferences dialog(nullptr, pages);
        QCOMPARE(tabTexts(dialog), tabs);
        QCOMPARE(dialog.windowTitle(), QString("Velkor GUI Preferences"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void emptyStoreShowsDefaultsAndWritesNothing()
    {
        Preferences dialog(nullptr, {});
        QCOMPARE(rowFor<IntPreference>(dialog, "refreshRates/ruvoApplList")->spinBox()->value(), 2000);
        QCOMPARE(rowFor<IntPreference>(dialog, "rss/exchangeRate")->spinBox()->value(), 10);
        QCOMPARE(rowFor<BoolPreference>(dialog, "ruvo/TableThinRows")->checkBox()->isChecked(), true);
        QCOMPARE(rowFor<BoolPreference>(dialog, "gcml/showPathInTitle")->checkBox()->isChecked(), false);
        QCOMPARE(rowFor<BoolPreference>(dialog, "autoClose/rcdProgress")->checkBox()->isChecked(), false);
        QCOMPARE(store().allKeys(), QStringList());
        // Emitted directly, as a press on OK would do. Accepting stores nothing by itself:
        // defaults stay out of the store until the user changes a value.
        emit dialog.buttonBox->accepted();
        QCOMPARE(store().allKeys(), QStringList());
    }

    void outOfRangeRefreshRateIsReplacedAndWritten()
    {
        // The shared instance is fetched before the bad value is stored. Built afterwards, it
        // would read 500 and replace it itself, and the dialog below would find nothing left to
        // correct.
        QSignalSpy changed(Preferences::instance(nullptr), &Preferences::changed);
        store().setValue("refreshRates/ruvoApplList", 500);
        Preferences dialog(nullptr, {Preferences::RefreshRatesPage});
        QCOMPARE(rowFor<IntPreference>(dialog, "refreshRates/ruvoApplList")->spinBox()->value(), 2000);
        QCOMPARE(store().value("refreshRates/ruvoApplList").toInt(), 2000);
        QCOMPARE(changed.count(), 1);
    }

    void intRowRange_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("written");
        // Both bounds belong to the range. The row's default is 2000, which is what a value
        // outside the range turns into, in the widget and in the store.
        QTest::newRow("lowest") << 1000 << 60000 << QVariant(1000) << 1000 << false;
        QTest::newRow("highest") << 1000 << 60000 << QVariant(60000) << 60000 << false;
        QTest::newRow("below") << 1000 << 60000 << QVariant(999) << 2000 << true;
        QTest::newRow("above") << 1000 << 60000 << QVariant(60001) << 2000 << true;
        // Text that is no number reads as 0. With 1000 to 60000 that is out of range, so 2000 is
        // shown and written; with 0 to 300 it is a valid 0, so 0 is shown and the stored text
        // stays as it was.
        QTest::newRow("text outside") << 1000 << 60000 << QVariant("many") << 2000 << true;
        QTest::newRow("text inside") << 0 << 300 << QVariant("many") << 0 << false;
    }
    void intRowRange()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        QFETCH(bool, written);
        store().setValue("rate", stored);
        IntPreference row("Rate", "rate", 2000, minimum, maximum, 100);
        QCOMPARE(row.spinBox()->value(), shown);
        QCOMPARE(store().value("rate"), written ? QVariant(shown) : stored);
    }

    void thinRowsWritesCheckStateOncePerChange()
    {
        Preferences dialog(nullptr, {Preferences::AppearancePage});
        QSignalSpy changed(Preferences::instance(nullptr), &Preferences::changed);
        QCheckBox *box = rowFor<BoolPreference>(dialog, "ruvo/TableThinRows")->checkBox();
        // The box starts checked by default, so this is a real change; setting the state it
        // already has would emit nothing.
        box->setChecked(false);
        QCOMPARE(store().value("ruvo/TableThinRows").toInt(), 0);
        QCOMPARE(changed.count(), 1);
        box->setChecked(true);
        // The check state is stored, not a bool: Qt::Checked is 2 and Qt::Unchecked is 0.
        QCOMPARE(store().value("ruvo/TableThinRows"), QVariant(2));
        QCOMPARE(changed.count(), 2);
    }

    void boolRowReadsAnyNonZeroAsChecked()
    {
        store().setValue("flag", 1);
        BoolPreference row("Flag", "flag", false);
        QVERIFY(row.checkBox()->isChecked());
        // The text reads as 0 and so as unchecked, although this row's default is true: the
        // default counts only while the key is missing.
        store().setValue("flag", "no number");
        BoolPreference other("Flag", "flag", true);
        QVERIFY(!other.checkBox()->isChecked());
    }

    void stringRowWritesEveryKeystroke()
    {
        QSignalSpy changed(Preferences::instance(nullptr), &Preferences::changed);
        FileNamePreference row("Program", "prog", "/bin/x");
        QCOMPARE(row.lineEdit()->text(), QString("/bin/x"));
        QVERIFY(store().allKeys().isEmpty());
        // Two keys typed behind "/bin/x" make two changes, each written and announced on its own.
        QTest::keyClicks(row.lineEdit(), "yz");
        QCOMPARE(store().value("prog").toString(), QString("/bin/xyz"));
        QCOMPARE(changed.count(), 2);
    }

    void storedByDialogBuiltByInstanceIsAnnouncedLater()
    {
        store().setValue("refreshRates/ruvoApplList", 500);
        // A fresh one dialog: drop the one the earlier tests made.
        auto *owner = new QObject;
        // The next call must build the dialog anew, so that its rows meet the stored 500 while the
        // instance is still being made.
        delete Preferences::instance(nullptr);
        Preferences *dialog = Preferences::instance(owner);
        QSignalSpy changed(dialog, &Preferences::changed);
        // The corrected value is in the store as soon as the dialog is built. The spy could only
        // be attached after that, so the announcement it waits for has to arrive later, from the
        // event loop.
        QCOMPARE(store().value("refreshRates/ruvoApplList").toInt(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, patience);
        delete owner;
    }

    void programPagesStartFromTheStore_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("args");
        QTest::newRow("diff") << 0 << "Diff" << "diff" << "%1 %2";
        QTest::newRow("editor") << 1 << "Editor" << "fileEditor" << "%1";
        QTest::newRow("browser") << 2 << "Browser" << "fileBrowser" << "%1";
        QTest::newRow("console") << 3 << "Console" << "console" << "-e";
    }
    void programPagesStartFromTheStore()
    {
        QFETCH(int, page);
        QFETCH(QString, kind);
        QFETCH(QString, args);
        std::unique_ptr<ProgramPreference> widget;
        switch (page) {
        case 0: widget.reset(new PreferenceDiff); break;
        case 1: widget.reset(new PreferenceEditor); break;
        case 2: widget.reset(new PreferenceBrowser); break;
        default: widget.reset(new PreferenceConsole); break;
        }
        // The default button's object name ends in the page's kind, as in "radDefaultDiff". While
        // it is chosen, the group for a custom program stays disabled, and the preset arguments
        // are shown without being stored.
        QVERIFY(widget->findChild<QRadioButton *>("radDefault" + kind)->isChecked());
        QVERIFY(!widget->findChild<QGroupBox *>("groupBox")->isEnabled());
        QCOMPARE(widget->leProgram->text(), QString());
        QCOMPARE(widget->leArgs->text(), args);
        QVERIFY(store().allKeys().isEmpty());
    }

    void programPageWritesAllThreeKeys()
    {
        QSignalSpy changed(Preferences::instance(nullptr), &Preferences::changed);
        PreferenceDiff page;
        page.radCustom->setChecked(true);
        QCOMPARE(changed.count(), 2); // both radio buttons toggle
        QVERIFY(page.groupBox->isEnabled());
        QCOMPARE(store().value("diff/customDiff").toInt(), 1);
        // Starts the count afresh, so the single key typed next must give exactly one
        // announcement.
        changed.clear();
        QTest::keyClicks(page.leArgs, "x");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store().value("diff/programArgs").toString(), QString("%1 %2x"));
        // Editing the arguments writes the program name too, even though it is empty, along with
        // the custom flag.
        QCOMPARE(store().value("diff/programName").toString(), QString());
        QCOMPARE(store().value("diff/customDiff").toInt(), 1);
    }

    void browsingPutsThePickedFileIn()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("viewer");
        QFile(program).open(QIODevice::WriteOnly);
        PreferenceBrowser page;
        // Chosen before the spy exists, so the announcements of the two radio buttons are not
        // counted below.
        page.radCustom->setChecked(true);
        QSignalSpy changed(Preferences::instance(nullptr), &Preferences::changed);
        QString caption;
        // An empty file name cancels the chooser, which must leave the field as it was and
        // announce nothing.
        answerFileDialog(QString(), &caption);
        page.btnBrowse->click();
        QCOMPARE(caption, QString("Browser program"));
        QCOMPARE(page.leProgram->text(), QString());
        QCOMPARE(changed.count(), 0);
        answerFileDialog(program, &caption);
        page.btnBrowse->click();
        QCOMPARE(page.leProgram->text(), program);
        QCOMPARE(store().value("fileBrowser/programName").toString(), program);
        // The picked path goes in as a whole, so it counts as one change, unlike typing it key by
        // key.
        QCOMPARE(changed.count(), 1);

        FileNamePreference row("Editor", "editor", QString());
        answerFileDialog(QString(), &caption);
        row.browseButton()->click();
        // Cancelling must not even create the key.
        QVERIFY(!store().contains("editor"));
        answerFileDialog(program, &caption);
        row.browseButton()->click();
        QCOMPARE(store().value("editor").toString(), program);
    }

    void customFlagOtherThanZeroSelectsCustom()
    {
        // Any number but 0 selects the custom program. The 2 does not survive the next edit: a
        // changed program name writes the flag again from the radio button, as 1.
        store().setValue("diff/customDiff", 2);
        PreferenceDiff page;
        QVERIFY(page.radCustom->isChecked());
        QVERIFY(page.groupBox->isEnabled());
        page.leProgram->setText("/usr/bin/diff");
        QCOMPARE(store().value("diff/customDiff").toInt(), 1);
    }
};

QTEST_MAIN(TestPreferences)
#include "test_preferences.moc"
