/*
 * Checks when ZEVMessageBox shows its box and when it returns a remembered answer instead. ask()
 * blocks while a box is open, so answer() must come first: it leaves a handler that ticks the
 * check box and clicks a button once the box appears. An ask() without an answer() before it thus
 * expects no box. The mode decides how long a ticked Yes is kept: 0 not at all, 1 in memory, 2 in
 * the settings.
 */
#include "modal.h"

#include "gui/kit/zevmessagebox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// Answers the next box: optionally ticks "do not show again", then clicks the button.
void answer(QMessageBox::StandardButton button, bool tick, bool *checkBoxShown = nullptr)
{
    // The arguments are captured by value because the handler runs after answer() has returned.
    // The bool behind checkBoxShown must live until the box has closed.
    onNextModal<ZEVMessageBox>([=](ZEVMessageBox *box) {
        auto *check = box->findChild<QCheckBox *>("cbDoNotShowAgain");
        // Read before the click, since a closed box has no visible children.
        if (checkBoxShown)
            *checkBoxShown = check->isVisible();
        check->setChecked(tick);
        // The two enums give a standard button the same number, so the value can be converted
        // through int.
        box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::StandardButton(int(button)))->click();
    });
}

const auto YesNo = QMessageBox::Yes | QMessageBox::No;

QMessageBox::StandardButton ask(const QString &key, int mode)
{
    return ZEVMessageBox::warning(nullptr, "Velkor GUI", "Kill it?", YesNo, QMessageBox::Yes, key,
                                  QMessageBox::Yes, mode);
}

} // namespace

class TestZEVMessageBox : public QObject
{
    Q_OBJECT
private slots:
    // Clears the stored answers only. Those kept in memory last as long as the process, so each
    // test uses keys of its own.
    void init() { QSettings("zev", "gui").clear(); }

    void tickedYesForGoodIsStoredAndSuppresses()
    {
        answer(QMessageBox::Yes, true);
        QCOMPARE(ask("autoconfirm/good", 2), QMessageBox::Yes);
        QCOMPARE(QSettings("zev", "gui").value("autoconfirm/good").toInt(), int(QMessageBox::Yes));
        QCOMPARE(ask("autoconfirm/good", 2), QMessageBox::Yes); // no box: nobody answers it
        // A stored answer also serves a session-only call with the same key.
        QCOMPARE(ask("autoconfirm/good", 1), QMessageBox::Yes);
    }

    void tickedNoIsNotRemembered()
    {
        answer(QMessageBox::No, true);
        QCOMPARE(ask("autoconfirm/no", 2), QMessageBox::No);
        QVERIFY(!QSettings("zev", "gui").contains("autoconfirm/no"));
        bool shown = false;
        // Starting from false, shown turns true only if the handler ran, which proves that No was
        // not remembered despite the tick.
        answer(QMessageBox::Yes, false, &shown);
        QCOMPARE(ask("autoconfirm/no", 2), QMessageBox::Yes); // the box came again
        QVERIFY(shown);
    }

    void sessionModeUsesTheAnswerTable()
    {
        answer(QMessageBox::Yes, true);
        QCOMPARE(ask("autoconfirm/psKill", 1), QMessageBox::Yes);
        // Mode 1 leaves the settings untouched, so the next answer, given without a box, comes
        // from memory.
        QVERIFY(!QSettings("zev", "gui").contains("autoconfirm/psKill"));
        QCOMPARE(ask("autoconfirm/psKill", 1), QMessageBox::Yes);
    }

    void modeZeroAndNullKeyRememberNothing()
    {
        // Starts as true so that the handler has to clear it: mode 0 hides the check box. answer()
        // ticks it all the same, and that must have no effect.
        bool shown = true;
        answer(QMessageBox::Yes, true, &shown);
        QCOMPARE(ask("autoconfirm/zero", 0), QMessageBox::Yes);
        QVERIFY(!shown);
        answer(QMessageBox::No, false);
        QCOMPARE(ask("autoconfirm/zero", 1), QMessageBox::No); // mode 0 stored nothing

        answer(QMessageBox::Yes, true, &shown);
        // Without a key the check box is offered, but there is nothing to file the answer under:
        // the second call asks again and gets No.
        QCOMPARE(ask(QString(), 1), QMessageBox::Yes);
        QVERIFY(shown);
        answer(QMessageBox::No, false);
        QCOMPARE(ask(QString(), 1), QMessageBox::No);
    }

    void unconvertibleSettingShowsTheBox()
    {
        // The text does not convert to a button number, so it must count as no stored answer.
        QSettings("zev", "gui").setValue("autoconfirm/bad", "yes please");
        answer(QMessageBox::No, false);
        QCOMPARE(ask("autoconfirm/bad", 2), QMessageBox::No);
    }

    void boxLayout()
    {
        ZEVMessageBox box(nullptr, QMessageBox::Warning, "Velkor GUI", "Text", QMessageBox::Ok | QMessageBox::Cancel,
                          QMessageBox::Cancel, 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *buttons = box.findChild<QDialogButtonBox *>();
        QCOMPARE(box.focusWidget(), buttons->button(QDialogButtonBox::Cancel));
        QCOMPARE(box.minimumWidth(), 450);
        QVERIFY(!box.findChild<QCheckBox *>()->isVisible());
        buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(box.result(), int(QMessageBox::Ok));

        // The default button No is not among the buttons here, and the box must still open. Mode 1
        // shows the check box that mode 0 hid above.
        ZEVMessageBox noDefault(nullptr, QMessageBox::Question, "t", "x", QMessageBox::Yes,
                                QMessageBox::No, 1);
        noDefault.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noDefault));
        QVERIFY(noDefault.findChild<QCheckBox *>()->isVisible());
    }

    // A box closed without a click returns NoButton, not the default Yes, so callers can tell it
    // from consent.
    void closingGivesNoButton()
    {
        onNextModal<ZEVMessageBox>([](ZEVMessageBox *box) { box->reject(); });
        QCOMPARE(ask("autoconfirm/closed", 1), QMessageBox::NoButton);
    }
};

QTEST_MAIN(TestZEVMessageBox)
#include "test_zevmessagebox.moc"
