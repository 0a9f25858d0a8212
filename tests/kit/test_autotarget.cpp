/*
 * Checks that actions, checkable actions and spin boxes known by a name or number find the object
 * to serve by going up from the focused widget. A pane offers a slot or property under the bare
 * name, and companion properties ending in IsEnabled, GetIcon, LoBound, HiBound or Suffix steer
 * how the control looks. The tests put the focus on a widget in a shown and active window, then
 * compare the control with what reached the pane. Refreshes asked for through Broadcast are
 * carried out from the event loop, so their effect is polled for, not compared at once.
 */
#include "gui/kit/autotarget.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include "tests/kit/patience.h"

namespace {

// A pane that serves "foo" (with an argument) and "bar" (without one).
class Pane : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool fooIsEnabled MEMBER fooEnabled)
    Q_PROPERTY(QIcon fooGetIcon READ getIcon)
    Q_PROPERTY(bool barIsEnabled MEMBER barEnabled)
    Q_PROPERTY(bool bazIsEnabled MEMBER barEnabled)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(bool flagIsEnabled MEMBER barEnabled)
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(bool modeIsEnabled MEMBER barEnabled)
    Q_PROPERTY(int freq MEMBER freq)
    Q_PROPERTY(bool freqIsEnabled MEMBER barEnabled)
    Q_PROPERTY(int freqLoBound MEMBER lo)
    Q_PROPERTY(int freqHiBound MEMBER hi)
    Q_PROPERTY(QString freqSuffix MEMBER suffix)
public:
    using QLineEdit::QLineEdit;
    // barEnabled answers for bar, baz, flag, mode and freq alike, so clearing it would disable all
    // of them; foo alone has a switch of its own.
    bool fooEnabled = true, barEnabled = true, flag = false;
    int mode = 0, freq = 30, lo = 5, hi = 600;
    QString suffix = " s";
    QIcon fooIcon;
    QIcon getIcon() const { return fooIcon; }
    QVariantList fooCalls;
    int barCalls = 0;
public slots:
    void foo(QVariant v) { fooCalls << v; }
    void bar() { ++barCalls; }
};

// Reached through the C++ interface by number, where Pane is reached by property and slot names.
// Only id 7 is enabled, so 8 gives the refused case.
class NumberedPane : public QLineEdit, public AutoTargetActionTarget
{
public:
    using QLineEdit::QLineEdit;
    QString title = "First";
    // No action here has the id -1, so finding 7 later proves that performAction() ran on this
    // very pane.
    int performed = -1;
    int isActionEnabled(int id) override { return id == 7 ? 1 : 0; }
    QString getActionTitle(int) override { return title; }
    void performAction(int id) override { performed = id; }
};

// Hands "foo" to a pane of its own.
class ProxyPane : public QLineEdit, public AutoTargetActionProxy
{
public:
    using QLineEdit::QLineEdit;
    // Set by the test, which also sees to its lifetime. While it is null, and for names other than
    // "foo", the proxy offers nobody.
    QObject *answer = nullptr;
    QObject *targetForAction(const QString &name) override { return name == "foo" ? answer : nullptr; }
};

// A window with a serving pane above a plain field.
struct PaneWindow
{
    // Adding the widgets to the layout makes them children of the window, which deletes them with
    // itself. Member initializers run before this body, so both pointers are already set here.
    PaneWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(pane);
        layout->addWidget(plain);
    }
    QWidget window;
    Pane *pane = new Pane;
    QLineEdit *plain = new QLineEdit;
};

// A widget gets the application's focus only in an active window, hence the wait before
// setFocus(). A failed check returns from this helper alone: the calling test runs on with the
// failure recorded.
void focus(QWidget *window, QWidget *widget)
{
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    widget->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), widget, patience);
}

} // namespace

class TestAutoTarget : public QObject
{
    Q_OBJECT
private slots:
    void actionServesTheFocusedPane()
    {
        PaneWindow w;
        QWidget &window = w.window;
        Pane *pane = w.pane;
        QLineEdit *plain = w.plain;
        AutoTargetAction action("foo", &window);
        // The action's data travels as the argument of foo(), which is why the pane's list holds
        // 42 after the trigger.
        action.setData(42);
        focus(&window, pane);
        QVERIFY(action.isEnabled());
        action.trigger();
        QCOMPARE(pane->fooCalls, QVariantList{42});

        focus(&window, plain); // no target on the way up from here
        QVERIFY(!action.isEnabled());
        action.trigger();
        QCOMPARE(pane->fooCalls.size(), 1);

        focus(&window, pane);
        // Writing the member emits no signal, so the action can learn of the change only through
        // the refresh below.
        pane->fooEnabled = false;
        Broadcast::refreshToolButtons(); // queued: carried out from the event loop
        QTRY_VERIFY_WITH_TIMEOUT(!action.isEnabled(), patience);

        QWidget other;
        // Its fooEnabled starts as true, so the pane's own flag gives no reason for the empty call
        // list below.
        auto *otherPane = new Pane(&other);
        focus(&other, otherPane);
        pane->fooEnabled = true;
        QVERIFY(!action.isEnabled()); // another window's pane never serves this one
        action.trigger();
        QCOMPARE(otherPane->fooCalls.size(), 0);
    }

    void slotWithoutArgumentAndMissingSlot()
    {
        QWidget window;
        auto *pane = new Pane(&window);
        // Pane has a bazIsEnabled property but no slot baz(), so this action is enabled and yet
        // has nothing to call.
        AutoTargetAction bar("bar", &window), baz("baz", &window);
        focus(&window, pane);
        bar.trigger();
        QCOMPARE(pane->barCalls, 1);
        QVERIFY(baz.isEnabled());
        baz.trigger(); // no slot at all: nothing happens
        QCOMPARE(pane->barCalls, 1);
    }

    void focusInAnotherApplicationWindowKeepsNothingEnabled()
    {
        QWidget window;
        auto *pane = new Pane(&window);
        AutoTargetAction action("foo", &window);
        focus(&window, pane);
        QVERIFY(action.isEnabled());
        window.clearFocus();
        pane->clearFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::focusWidget(), patience);
        Broadcast::refreshToolButtons();
        // Gives the queued refresh time to run; without the wait, the check below would pass
        // before the refresh had touched the action.
        QTest::qWait(10);
        QVERIFY(action.isEnabled()); // no focus widget: state unchanged
    }

    void numberedActionTakesTitleOnce()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new NumberedPane;
        auto *second = new NumberedPane;
        second->title = "Second";
        layout->addWidget(first);
        layout->addWidget(second);
        AutoTargetAction seven(7, &window), eight(8, &window);
        focus(&window, first);
        QCOMPARE(seven.text(), QString("First"));
        QVERIFY(seven.isEnabled());
        QVERIFY(!eight.isEnabled());
        focus(&window, second);
        // The text stays with the title found first, although the target moves on: the trigger
        // below reaches the second pane.
        QCOMPARE(seven.text(), QString("First"));
        seven.trigger();
        QCOMPARE(second->performed, 7);
    }

    void proxyRedirectsAndLoopsEnd()
    {
        QWidget window;
        auto *proxy = new ProxyPane(&window);
        auto *served = new Pane(&window);
        proxy->answer = served;
        AutoTargetAction action("foo", &window);
        focus(&window, proxy);
        QCOMPARE(action.currentTarget(), served);

        // The answer's parents lead back to the proxy: the walk meets it again.
        auto *inner = new QObject(proxy);
        // A plain QObject offers no foo, so the walk goes on to its parent, the proxy, which would
        // answer with the same object again. It has to end there with the proxy as the result.
        proxy->answer = inner;
        QCOMPARE(action.currentTarget(), proxy);
    }

    void checkableModes()
    {
        QWidget window;
        auto *pane = new Pane(&window);
        AutoTargetActionCheckable flag("flag", &window);
        // Stands for one value of the property: triggering writes 2 into mode, and the action
        // counts as checked while mode equals 2. With mode at 3 it is unchecked.
        AutoTargetActionCheckable mode2("mode", 2, &window);
        focus(&window, pane);
        QVERIFY(!flag.isChecked());
        flag.trigger();
        QCOMPARE(pane->flag, true);
        QTRY_VERIFY_WITH_TIMEOUT(flag.isChecked(), patience);
        mode2.trigger();
        QCOMPARE(pane->mode, 2);
        QTRY_VERIFY_WITH_TIMEOUT(mode2.isChecked(), patience);
        pane->mode = 3;
        // The direct write to mode goes unnoticed until this call, which takes effect at once and
        // needs no polling.
        mode2.refreshCheckState();
        QVERIFY(!mode2.isChecked());
    }

    void spinBoxFollowsTargetAndKeepsTheLastOne()
    {
        PaneWindow w;
        QWidget &window = w.window;
        Pane *pane = w.pane;
        QLineEdit *plain = w.plain;
        auto *spin = new AutoTargetSpinBox("freq", &window);
        window.layout()->addWidget(spin); // as a toolbar of the window would
        // The spin box must not take the focus from the pane it serves when somebody uses it.
        QCOMPARE(spin->focusPolicy(), Qt::NoFocus);
        focus(&window, pane);
        // Value, range and suffix all come from the pane's properties. In the other direction, the
        // 45 set below lies within 5 to 600 and is written back to freq.
        QCOMPARE(spin->value(), 30);
        QCOMPARE(spin->minimum(), 5);
        QCOMPARE(spin->maximum(), 600);
        QCOMPARE(spin->suffix(), QString(" s"));
        QVERIFY(spin->isEnabled());
        spin->setValue(45);
        QCOMPARE(pane->freq, 45);

        focus(&window, plain);
        QVERIFY(spin->isEnabled()); // still serving the last target
        // Deleting the pane also takes it out of its window, so the window does not delete it a
        // second time.
        delete pane;
        Broadcast::refreshToolButtons();
        QTRY_VERIFY_WITH_TIMEOUT(!spin->isEnabled(), patience);
    }

    void spinBoxGoesWithItsOwner()
    {
        auto *owner = new QObject;
        // The owner is a plain QObject, which cannot be the Qt parent of a widget, so the usual
        // deletion of children does not cover the spin box. The QPointer turns null once the box
        // is gone, and polling allows for a deletion that comes later.
        QPointer<AutoTargetSpinBox> spin = new AutoTargetSpinBox("freq", owner);
        delete owner;
        QTRY_VERIFY_WITH_TIMEOUT(spin.isNull(), patience);
    }
};

QTEST_MAIN(TestAutoTarget)
#include "test_autotarget.moc"
