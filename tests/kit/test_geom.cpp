/*
 * Checks that windows and splitters come back as they were left, and how tool bars and docks treat
 * what is put into them. A window's geometry is stored under its name when the window is destroyed
 * and read by restoreGeom(), so the tests destroy one window and build another of the same name. A
 * splitter stores its state at each move but reads it only when restorePos() is called. Windows
 * are shown and waited for where their real size or state matters.
 */
#include "gui/kit/geom.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

namespace {

// The order of the bases matters: QWidget is built before Geom and destroyed after it, so the
// widget part is still whole when Geom goes away and its geometry can be read.
class Window : public QWidget, public Geom
{
public:
    Window(const QString &name, int w, int h) : Geom(name, this) { restoreGeom(w, h); }
};

// moveSplitter() is protected in QSplitter; making it public lets a test move a handle without a
// mouse.
class TestSplitter : public Splitter
{
public:
    using Splitter::Splitter;
    using QSplitter::moveSplitter;
};

} // namespace

class TestGeom : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings("zev", "gui").clear(); }

    void firstStartUsesDefaults()
    {
        Window sized("sized", 800, 600);
        QCOMPARE(sized.size(), QSize(800, 600));
        // Either default zero: the window keeps the size it was built with.
        const QSize untouched = QWidget().size();
        QCOMPARE(Window("plain", 0, 0).size(), untouched);
        QCOMPARE(Window("plain", 0, 400).size(), untouched);
    }

    void geometryRestoredAfterReopen()
    {
        const QRect rect(120, 80, 500, 400);
        {
            auto *w = new Window("win", 800, 600);
            w->setGeometry(rect);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            // Destroying the window is what stores its geometry, so the settings are read only
            // after this.
            delete w;
        }
        QSettings settings("zev", "gui");
        QCOMPARE(settings.value("geometry/win/maximized").toBool(), false);
        QVERIFY(settings.contains("geometry/win/geometry"));
        Window again("win", 800, 600);
        QCOMPARE(again.geometry(), rect);
    }

    void closedMaximizedReopensNormal()
    {
        const QRect rect(60, 50, 420, 300);
        {
            Window w("max", 0, 0);
            w.setGeometry(rect);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        }
        // Kept to compare with later: the state after an ordinary close.
        const QByteArray normal = QSettings("zev", "gui").value("geometry/max/geometry").toByteArray();
        {
            Window w("max", 0, 0);
            w.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.isMaximized());
        }
        QSettings settings("zev", "gui");
        QCOMPARE(settings.value("geometry/max/maximized").toBool(), true);
        // Closing while maximized sets the flag but leaves the stored geometry alone, so the next
        // window has the 420 by 300 of the first to return to.
        QCOMPARE(settings.value("geometry/max/geometry").toByteArray(), normal);
        Window again("max", 0, 0);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(!again.isMaximized());
        QCOMPARE(again.size(), rect.size());
    }

    void sameNameLastDestroyedWins()
    {
        auto *a = new Window("shared", 0, 0);
        auto *b = new Window("shared", 0, 0);
        a->setGeometry(10, 10, 300, 200);
        b->setGeometry(20, 20, 350, 250);
        // Both windows write to the same entry. The 350 by 250 stored here is replaced by the 300
        // by 200 of the one deleted next.
        delete b;
        delete a;
        Window again("shared", 0, 0);
        QCOMPARE(again.size(), QSize(300, 200));
    }

    void splitterStoresOnEveryMove()
    {
        QList<int> sizes;
        {
            TestSplitter splitter(nullptr, "pane");
            splitter.addWidget(new QLabel("a"));
            splitter.addWidget(new QLabel("b"));
            splitter.resize(400, 100);
            splitter.show();
            QVERIFY(QTest::qWaitForWindowExposed(&splitter));
            // Handle 1 lies between the two labels and is moved to 100 pixels from the left.
            splitter.moveSplitter(100, 1);
            sizes = splitter.sizes();
            QCOMPARE(QSettings("zev", "gui").value("splitter/pane").toByteArray(), splitter.saveState());
        }
        TestSplitter restored(nullptr, "pane");
        restored.addWidget(new QLabel("a"));
        restored.addWidget(new QLabel("b"));
        // Called after both labels are in, so that the stored sizes have widgets to apply to. The
        // splitter then gets the same 400 by 100 as before, or the sizes could not be compared.
        restored.restorePos();
        restored.resize(400, 100);
        restored.show();
        QVERIFY(QTest::qWaitForWindowExposed(&restored));
        QCOMPARE(restored.sizes(), sizes);

        TestSplitter fresh(nullptr, "nothing-stored");
        const QByteArray before = fresh.saveState();
        fresh.restorePos();
        QCOMPARE(fresh.saveState(), before);
    }

    void fillToolBarSkipsNullAndKeepsOrder()
    {
        ToolBar bar("tools", nullptr);
        auto *action = new QAction("act", &bar);
        auto *spin = new QSpinBox;
        // Three entries give two tool bar actions. The spin box gets an action of its own, through
        // which it is found below, and the bar becomes its parent and so deletes it.
        fillToolBar(&bar, {action, nullptr, spin});
        QCOMPARE(bar.actions().size(), 2);
        QCOMPARE(bar.actions().at(0), action);
        QCOMPARE(bar.widgetForAction(bar.actions().at(1)), spin);
        QCOMPARE(spin->parent(), &bar);
    }

    void dockCyclesItsContent()
    {
        QWidget host;
        DockWidget dock("Details", &host);
        QCOMPARE(dock.contextMenuPolicy(), Qt::PreventContextMenu);
        auto *content = new QLabel("x");
        dock.setWidget(content);
        // The host is never shown, so isVisible() would be false throughout. isHidden() tells only
        // whether the content itself was hidden, and hiding the dock must not leave it so.
        dock.setVisible(true);
        QVERIFY(!content->isHidden());
        dock.setVisible(false);
        QVERIFY(!content->isHidden());
    }
};

QTEST_MAIN(TestGeom)
#include "test_geom.moc"
