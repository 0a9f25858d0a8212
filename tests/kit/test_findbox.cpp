/*
 * Works the find box through its fields, keys and buttons and watches the signals it sends. The
 * flag of find() is false when typing set off the search and true when a key asked for it. Whether
 * typing searches at all is a setting, read when a box is built and written when the check box
 * changes. For that reason init() clears the settings, and the tests build a new box to see a
 * changed value.
 */
#include "gui/kit/findbox.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include "tests/kit/patience.h"

class TestFindBox : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings("zev", "gui").clear(); }

    void searchWhileTypingFromSettings()
    {
        {
            // The inner block ends this box before the setting is changed, so only the second one
            // is built with the new value.
            FindBox box;
            QVERIFY(box.searchWhileTyping->isChecked());
            QVERIFY(box.scanClosedSection->isHidden());
            // The settings were empty before, so building the box has itself written the default.
            QCOMPARE(QSettings("zev", "gui").value("TreeView/SearchWhileTyping").toBool(), true);
            QSignalSpy find(&box, qOverload<bool>(&FindBox::find));
            box.lineEdit->setText("ab");
            // Polled because the search follows the typing from the event loop and not within
            // setText().
            QTRY_COMPARE_WITH_TIMEOUT(find.size(), 1, patience);
            QCOMPARE(find.at(0).at(0).toBool(), false);
        }
        QSettings("zev", "gui").setValue("TreeView/SearchWhileTyping", false);
        FindBox box;
        QVERIFY(!box.searchWhileTyping->isChecked());
        QSignalSpy find(&box, qOverload<bool>(&FindBox::find));
        box.lineEdit->setText("ab");
        // Long enough for a search to arrive if typing still caused one; checking at once would
        // pass in any case.
        QTest::qWait(20);
        QCOMPARE(find.size(), 0);
        box.appendText("c"); // typed in the tree: searches anyway
        QTRY_COMPARE_WITH_TIMEOUT(find.size(), 1, patience);
        QCOMPARE(box.text(), QString("abc"));
        box.searchWhileTyping->setChecked(true);
        QCOMPARE(QSettings("zev", "gui").value("TreeView/SearchWhileTyping").toBool(), true);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<bool>("startsWith");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("result");
        QTest::newRow("other case") << "ABC" << false << false << "xabcx" << true;
        QTest::newRow("case sensitive") << "ABC" << true << false << "xabcx" << false;
        QTest::newRow("starts with") << "ab" << false << true << "abc" << true;
        QTest::newRow("not at start") << "bc" << false << true << "abc" << false;
        QTest::newRow("empty search") << "" << true << true << "anything" << true;
        // The dot is an ordinary character: read as a pattern, a.c would match abc.
        QTest::newRow("plain text, no pattern") << "a.c" << false << false << "abc" << false;
    }
    void matches()
    {
        QFETCH(QString, search);
        QFETCH(bool, caseSensitive);
        QFETCH(bool, startsWith);
        QFETCH(QString, text);
        QFETCH(bool, result);
        FindBox box;
        box.lineEdit->setText(search);
        box.caseSensitive->setChecked(caseSensitive);
        box.startsWith->setChecked(startsWith);
        QCOMPARE(box.matches(text), result);
    }

    void keys()
    {
        FindBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy find(&box, qOverload<bool>(&FindBox::find));
        QSignalSpy hide(&box, &FindBox::hideMe);
        // F3 sets the direction as well as searching: backwards with Shift, forwards without,
        // whatever was checked before.
        QTest::keyClick(box.lineEdit, Qt::Key_F3, Qt::ShiftModifier);
        QVERIFY(box.checkBackwards->isChecked());
        QTest::keyClick(box.lineEdit, Qt::Key_F3);
        QVERIFY(!box.checkBackwards->isChecked());
        QTest::keyClick(box.lineEdit, Qt::Key_Return);
        // One search for each of the three keys so far, all with the flag set.
        QCOMPARE(find.size(), 3);
        for (const auto &call : find)
            QCOMPARE(call.at(0).toBool(), true);
        QTest::keyClick(box.lineEdit, Qt::Key_Enter);
        // Return searches but Enter, the key of the number pad, does not: the count stays at 3.
        QCOMPARE(find.size(), 3);
        QTest::keyClick(box.lineEdit, Qt::Key_Escape);
        QCOMPARE(hide.size(), 1);
        box.close();
        // Closing the window asks to be hidden just as Escape does, which makes two.
        QCOMPARE(hide.size(), 2);
        // click() works on a closed window too and adds the fourth search.
        box.findNextButton->click();
        QCOMPARE(find.size(), 4);
    }

    void notFoundPaintsTheFieldRed()
    {
        FindBox box;
        box.setNotFound(true);
        const QRgb red = qRgb(255, 133, 133);
        // Both colour groups are checked, as the field has to stay red when its window is not the
        // active one.
        QCOMPARE(box.lineEdit->palette().color(QPalette::Active, QPalette::Base).rgb(), red);
        QCOMPARE(box.lineEdit->palette().color(QPalette::Inactive, QPalette::Base).rgb(), red);
        // Only the field is coloured. The box keeps its own palette, which is where the normal
        // colour comes from when the mark is taken off.
        QVERIFY(box.palette().color(QPalette::Base).rgb() != red);
        box.setNotFound(false);
        QCOMPARE(box.lineEdit->palette().color(QPalette::Base), box.palette().color(QPalette::Base));
    }

    void typingHelpers()
    {
        FindBox box;
        box.appendText("abc");
        box.removeLastChar();
        QCOMPARE(box.text(), QString("ab"));
        box.selectAllText();
        QCOMPARE(box.lineEdit->selectedText(), QString("ab"));
        box.clearText();
        QCOMPARE(box.text(), QString());
        QVERIFY(!box.findNextButton->icon().isNull());
        QCOMPARE(box.windowTitle(), QString("Find"));
    }
};

QTEST_MAIN(TestFindBox)
#include "test_findbox.moc"
