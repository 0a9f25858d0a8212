/*
 * Runs the text prompts and the pattern tester without a user: fields are filled from code, then
 * buttons, labels and returned strings are compared. Apart from the getText test, the dialogs are
 * built on the stack and read without being shown. The static getText calls block in a modal loop,
 * so answer() has to be queued before them; it fills and closes the dialog from inside that loop.
 * A test with a _data slot runs once per row, and its QFETCH names must match the columns.
 */
#include "gui/kit/inputdialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next modal dialog: fills it through 'fill', then accepts or rejects it.
template <typename Dialog, typename Fill> void answer(Fill fill, bool accept)
{
    // The zero timer fires only once an event loop runs, here that of the modal dialog opened
    // after answer() has returned. Closing the dialog from there lets the blocked call return.
    QTimer::singleShot(0, [fill, accept] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        fill(dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

} // namespace

class TestInputDialogs : public QObject
{
    Q_OBJECT
private slots:
    void lineModeRefusesLineFeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineMode");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("inside") << "one\ntwo" << 1 << false;
        // Only a line feed inside the text counts: here nothing but a blank and line feeds follow
        // "one", so OK stays enabled in line mode.
        QTest::newRow("trailing") << "one\n \n" << 1 << true;
        QTest::newRow("several lines allowed") << "one\ntwo" << 0 << true;
    }
    void lineModeRefusesLineFeeds()
    {
        QFETCH(QString, text);
        QFETCH(int, lineMode);
        QFETCH(bool, okEnabled);
        StringInputDialog typed(nullptr, "T", "L", QString(), lineMode, 0);
        typed.textEdit->setPlainText(text);
        QCOMPARE(typed.buttonBox->button(QDialogButtonBox::Ok)->isEnabled(), okEnabled);
        // A preset text is held to the same rule.
        StringInputDialog preset(nullptr, "T", "L", text, lineMode, 0);
        QCOMPARE(preset.buttonBox->button(QDialogButtonBox::Ok)->isEnabled(), okEnabled);
    }

    void shellQuoting_data()
    {
        QTest::addColumn<int>("shellQuote");
        QTest::addColumn<QString>("result");
        // Mode 1 rewrites the quote so that the text can stand within a single-quoted shell word:
        // don, then '\'' and t, 3 + 4 + 1 = 8 characters.
        QTest::newRow("quoted") << 1 << "don'\\''t";
        QTest::newRow("unchanged") << 2 << "don't";
    }
    void shellQuoting()
    {
        QFETCH(int, shellQuote);
        QFETCH(QString, result);
        // The blanks and the line feed around the sample are in neither expected result, so
        // value(true) trims in both quoting modes.
        StringInputDialog dialog(nullptr, QString(), QString(), "  don't \n", 0, shellQuote);
        QCOMPARE(dialog.value(true), result);
        if (shellQuote == 1)
            QCOMPARE(dialog.value(true).size(), 8);
    }

    void titlesAndLabels()
    {
        StringInputDialog untitled(nullptr, QString(), QString(), "x", 0, 0);
        QCOMPARE(untitled.windowTitle(), QString("Dialog"));
        QCOMPARE(untitled.label->text(), QString("Enter the string:"));
        QVERIFY(!(untitled.windowFlags() & Qt::WindowContextHelpButtonHint));
        // An empty title is not a null one: "" is kept as given, while the null title above is
        // replaced by the default.
        StringInputDialog emptyTitle(nullptr, "", "Message:", "x", 0, 0);
        QCOMPARE(emptyTitle.windowTitle(), QString(""));
        QCOMPARE(emptyTitle.label->text(), QString("Message:"));
    }

    void getTextTrimsOnlyTheStringDialog()
    {
        answer<StringInputDialog>([](StringInputDialog *d) { d->textEdit->setPlainText("  it's  "); }, true);
        QCOMPARE(StringInputDialog::getText(nullptr, "T", "L", QString(), 2, 1), QString("it'\\''s"));
        answer<StringInputDialog>([](StringInputDialog *) {}, false);
        // Rejecting gives a null string, not the preset "kept", so a caller can tell a cancel from
        // an accepted text.
        QVERIFY(StringInputDialog::getText(nullptr, "T", "L", "kept", 2, 1).isNull());

        answer<InputDialog>([](InputDialog *d) { d->lineEdit->setText("  secret "); }, true);
        bool ok = false;
        // The blanks around the text come back untouched, since they may belong to a passphrase.
        QCOMPARE(InputDialog::getText(nullptr, "Velkor GUI: SSH question", "Passphrase:", QLineEdit::Password, &ok),
                 QString("  secret "));
        QVERIFY(ok);
        answer<InputDialog>([](InputDialog *d) { d->lineEdit->setText("x"); }, false);
        QVERIFY(InputDialog::getText(nullptr, "T", "L", QLineEdit::Normal, &ok).isNull());
        // The accepted call left ok true, so this shows that a reject writes false to it.
        QVERIFY(!ok);
    }

    void inputDialogEchoMode()
    {
        InputDialog dialog(nullptr, "Title", "Label", QLineEdit::Normal);
        QCOMPARE(dialog.lineEdit->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog.windowTitle(), QString("Title"));
        QCOMPARE(dialog.label->text(), QString("Label"));
    }

    void testerShowsLastMatch_data()
    {
        QTest::addColumn<QString>("regExp");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QString>("result");
        const QString open = "<span style='color:#aa3300';>";
        QTest::newRow("last a") << "a" << "banana" << true << "banan" + open + "a</span>";
        // The last match in "banana" starts at index 4. The whole match "na" is marked, not just
        // the captured "a".
        QTest::newRow("group") << "n(a)" << "banana" << true << "bana" + open + "na</span>";
        QTest::newRow("no match") << "x" << "banana" << false << "";
        QTest::newRow("invalid") << "(" << "banana" << false << "";
        // The sample goes into a rich text, so its own markup is escaped; the pattern still runs
        // on the raw text, where b is a single character.
        QTest::newRow("sample escaped") << "b" << "<i>&b" << true << "&lt;i&gt;&amp;" + open + "b</span>";
    }
    void testerShowsLastMatch()
    {
        QFETCH(QString, regExp);
        QFETCH(QString, sample);
        QFETCH(bool, matches);
        QFETCH(QString, result);
        RegExpTesterDialog dialog(regExp);
        QTest::keyClicks(dialog.testTextLineEdit, sample);
        // The dialog is never shown, so isVisible() would be false for both labels; isVisibleTo()
        // tells whether they would appear along with it.
        QCOMPARE(dialog.lblYes->isVisibleTo(&dialog), matches);
        QCOMPARE(dialog.lblNot->isVisibleTo(&dialog), !matches);
        QCOMPARE(dialog.lblResult->text(), result);
    }

    void testerStartsOnTheEmptySample()
    {
        // "x*" matches the empty string, so the answer is yes before a key is typed; "x" needs a
        // character and starts with no.
        RegExpTesterDialog empty("x*");
        QVERIFY(empty.lblYes->isVisibleTo(&empty));
        RegExpTesterDialog other("x");
        QVERIFY(other.lblNot->isVisibleTo(&other));
        QTest::keyClicks(other.regExpLineEdit, "|y");
        QTest::keyClicks(other.testTextLineEdit, "y");
        QVERIFY(other.lblYes->isVisibleTo(&other));
    }
};

QTEST_MAIN(TestInputDialogs)
#include "test_inputdialogs.moc"
