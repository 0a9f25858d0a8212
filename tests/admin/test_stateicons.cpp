// The system-tree item base: the painted state icons, the group rule, operations, the
// decoration and background, and the detail pane's tab focus.
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvobase.h"
#include "gui/lists/periodic.h"

#include <QTabWidget>
#include <QtTest>

namespace {

// state() hands back the public bits field, so a test sets the exact state and can change it
// between two calls on the same item.
class Item : public TIRUVOBase
{
public:
    explicit Item(int bits, RUVOWidget *window = nullptr)
        : TIRUVOBase(window, QString(), QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("system"), QString()),
          bits(bits)
    {
    }
    int state() override { return bits; }
    QString commandTarget() override { return name; }
    int bits;
};

// A group takes the base's state rule.
class Group : public TIRUVOBase
{
public:
    Group() : TIRUVOBase(nullptr, QString(), QString(), QStringLiteral("g"), QStringLiteral("g"), QString()) {}
    QString commandTarget() override { return QString(); }
};

// Logs focus calls in order, so a comparison with calls catches a missing, doubled or misplaced
// call.
class Page : public QWidget, public Focusable
{
public:
    void focusIn() override { calls << QStringLiteral("in"); }
    void focusOut() override { calls << QStringLiteral("out"); }
    QStringList calls;
};

// Renders the mark at 14 by 14, the size all the coordinates in this file's pixel tables assume.
// Another size would shift the sampled points.
QColor pixel(int state, int x, int y)
{
    return TIRUVOBase::stateIcon(state).pixmap(QSize(14, 14)).toImage().pixelColor(x, y);
}

} // namespace

// Qt Test runs each private slot as a test, except that pictures_data only supplies the rows, and
// pictures runs once for each of them.
class TestStateIcons : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void groupState();
    void operations();
    void decoration();
    void background();
    void detailFocus();
};

void TestStateIcons::pictures_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    const QColor green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0), black(0, 0, 0), none(0, 0, 0, 0);
    // The state is a set of bits, and the later rows combine them: 0x21 is 0x20 (not up to date)
    // with 0x01 (running), so one sample checks the overlay's corner and another the green left
    // around it.
    QTest::newRow("nothing: inside empty") << 0 << QPoint(3, 3) << none;
    QTest::newRow("nothing: frame") << 0 << QPoint(0, 5) << black;
    QTest::newRow("nothing: frame right") << 0 << QPoint(12, 5) << black;
    QTest::newRow("running") << 0x01 << QPoint(11, 10) << green;
    QTest::newRow("not running") << 0x02 << QPoint(3, 3) << red;
    QTest::newRow("both: left green") << 0x03 << QPoint(3, 3) << green;
    QTest::newRow("both: right red") << 0x03 << QPoint(11, 10) << red;
    QTest::newRow("unknown alone") << 0x04 << QPoint(3, 3) << yellow;
    QTest::newRow("unknown running: left yellow") << 0x05 << QPoint(1, 10) << yellow;
    QTest::newRow("unknown running: right green") << 0x05 << QPoint(10, 3) << green;
    QTest::newRow("unknown stopped: right red") << 0x06 << QPoint(10, 3) << red;
    QTest::newRow("not up to date: corner black") << 0x21 << QPoint(2, 2) << black;
    QTest::newRow("not up to date: rest green") << 0x21 << QPoint(10, 10) << green;
    QTest::newRow("exiting: corner yellow") << 0x11 << QPoint(11, 2) << yellow;
    QTest::newRow("exiting: rest green") << 0x11 << QPoint(3, 10) << green;
    QTest::newRow("not in configuration: top green") << 0x09 << QPoint(6, 3) << green;
    // All six bits are set at once. The frame's right edge is at x = 12, so (13, 13) must stay
    // transparent whatever is drawn inside.
    QTest::newRow("outside the frame") << 0x3f << QPoint(13, 13) << none;
}

void TestStateIcons::pictures()
{
    QFETCH(int, state);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    QCOMPARE(pixel(state, at.x(), at.y()), colour);
}

void TestStateIcons::groupState()
{
    // The translucent dome darkens the lower half of the mark.
    const QColor dome = pixel(0x09, 6, 10);
    // The blend is checked as a range rather than an exact colour: green must be clearly darker
    // than 255 but not gone, with no red mixed in.
    QVERIFY2(dome.green() > 40 && dome.green() < 160 && dome.red() == 0, qPrintable(dome.name()));

    struct Case
    {
        QList<int> children;
        int state;
    };
    // Children's bits are merged: 0x01, 0x08 and 0x20 give 0x29. With no children, or only
    // children whose state is 0, the group reports 0x04, unknown, instead of 0.
    const Case cases[] = {{{0x01, 0x02}, 0x03}, {{}, 0x04}, {{0, 0}, 0x04}, {{0x01, 0x08, 0x20}, 0x29}};
    for (const Case &c : cases) {
        // A fresh group for each case, as children left from the previous one would add their bits
        // to the result.
        Group group;
        for (int bits : c.children)
            group.insertChild(new Item(bits), -1, false);
        QCOMPARE(group.state(), c.state);
    }
    // A group shows what it computes: over a running and a stopped child, green and red.
    Group group;
    group.insertChild(new Item(0x01), -1, false);
    group.insertChild(new Item(0x02), -1, false);
    const QImage shown = qvariant_cast<QIcon>(group.data(0, Qt::DecorationRole)).pixmap(QSize(32, 16)).toImage();
    QCOMPARE(shown.pixelColor(3, 4), QColor(0, 255, 0));
    QCOMPARE(shown.pixelColor(11, 11), QColor(255, 0, 0));
}

void TestStateIcons::operations()
{
    Item item(0x01);
    // A null operation marks the state unknown without making the item busy.
    item.addOperation(nullptr);
    QVERIFY(item.isStateUnknown());
    QVERIFY(!item.isBusy());

    auto *dead = new QObject;
    QObject live;
    item.addOperation(dead);
    item.addOperation(&live);
    // One operation is destroyed while still listed. The item must stay busy through the live one
    // alone, and the list must end up with that single entry.
    delete dead;
    QVERIFY(item.isBusy());
    QCOMPARE(item.operations.size(), 1);
    QCOMPARE(item.operations.first().data(), &live);
    // The unknown mark can be cleared while an operation is still running; the two conditions are
    // separate.
    item.setStateUnknown(false);
    QVERIFY(!item.isStateUnknown());
}

void TestStateIcons::decoration()
{
    RUVOWidget window(nullptr);
    struct Case
    {
        int flags;
        QSize size;
    };
    // Bit 1 gives the 14 by 14 mark, bit 2 the 16 by 16 picture, and both together a 32 by 16
    // icon. For 0 the invalid QSize skips the size check, leaving only the demand that the icon is
    // not null.
    for (const Case &c : {Case{3, QSize(32, 16)}, Case{1, QSize(14, 14)}, Case{2, QSize(16, 16)}, Case{0, QSize()}}) {
        window.appearanceFlags = c.flags;
        // A new item for each setting, because an item keeps its icon when the flags change, as
        // the end of this test shows.
        Item item(0x02, &window);
        const QIcon icon = qvariant_cast<QIcon>(item.data(0, Qt::DecorationRole));
        QVERIFY(!icon.isNull());
        if (c.size.isValid())
            QCOMPARE(icon.availableSizes().value(0), c.size);
        if (c.flags == 2) {
            // Pictures only: the overlays, but no coloured mark.
            item.bits = 0x21;
            const QImage image =
                qvariant_cast<QIcon>(item.data(0, Qt::DecorationRole)).pixmap(QSize(16, 16)).toImage();
            QCOMPARE(image.pixelColor(1, 1), QColor(0, 0, 0));
            // Scans the whole row because the mark for 0x21 has pure green there, at (10, 10) for
            // instance.
            for (int x = 0; x < 16; ++x)
                QVERIFY(image.pixelColor(x, 10) != QColor(0, 255, 0));
        }
    }
    // Served from the cache until the preferences change.
    window.appearanceFlags = 3;
    Item item(0x01, &window);
    const qint64 first = qvariant_cast<QIcon>(item.data(0, Qt::DecorationRole)).cacheKey();
    window.appearanceFlags = 1;
    QCOMPARE(qvariant_cast<QIcon>(item.data(0, Qt::DecorationRole)).cacheKey(), first);
    // Called by name through the meta-object system. Item and caller share a thread, so the call
    // runs at once and the next line already sees its effect.
    QMetaObject::invokeMethod(&item, "updateAppearance");
    QVERIFY(qvariant_cast<QIcon>(item.data(0, Qt::DecorationRole)).cacheKey() != first);
    QVERIFY(!item.data(0, Qt::CheckStateRole).isValid());
    QCOMPARE(item.flags(0), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TestStateIcons::background()
{
    RUVOWidget window(nullptr);
    // The window is declared first and so outlives the items that point to it. The first item has
    // both the running and the stopped bit, to show that stopped decides the colour.
    Item stopped(0x03, &window), running(0x01, &window), unknown(0x04, &window);
    window.stateInBackground = false;
    for (Item *item : {&stopped, &running, &unknown}) {
        const QVariant v = item->data(0, Qt::BackgroundRole);
        // With the option off, only the two state colours are ruled out; another background would
        // be accepted.
        QVERIFY(v != QVariant(QColor(255, 200, 200)) && v != QVariant(QColor(200, 255, 200)));
    }
    window.stateInBackground = true;
    QCOMPARE(stopped.data(1, Qt::BackgroundRole), QVariant(QColor(255, 200, 200)));
    QCOMPARE(running.data(0, Qt::BackgroundRole), QVariant(QColor(200, 255, 200)));
    // An unknown state gives no value at all, so the view's normal background shows.
    QVERIFY(!unknown.data(0, Qt::BackgroundRole).isValid());
}

void TestStateIcons::detailFocus()
{
    Item item(0x01);
    item.showDetail();
    QTabWidget *detail = item.detail;
    QVERIFY(detail);
    auto *first = new Page, *second = new Page;
    detail->addTab(first, QStringLiteral("one"));
    detail->addTab(second, QStringLiteral("two"));
    // The first tab added to an empty QTabWidget becomes current, which brings the "in". Adding
    // the second leaves the current tab alone, so nothing more is logged.
    QCOMPARE(first->calls, QStringList{"in"});
    detail->setCurrentIndex(1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(first->calls, (QStringList{"in", "out"}));
    QCOMPARE(second->calls, QStringList{"in"});
    item.hideDetail();
    QCOMPARE(second->calls, (QStringList{"in", "out"}));
    // Hiding takes focus from the current page but keeps the pane and starts a timer. Showing it
    // again while the timer runs must stop the timer and bring back the same widget, with the
    // second tab still current.
    QVERIFY(item.detailTimer->isActive());
    item.showDetail();
    QCOMPARE(item.detail, detail);
    QCOMPARE(second->calls, (QStringList{"in", "out", "in"}));
    QVERIFY(!item.detailTimer->isActive());
    // Deletes both pages too, since addTab made them descendants of the tab widget.
    delete detail;
}

// Creates the application object that widgets and pixmaps need before any test runs. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestStateIcons)
#include "test_stateicons.moc"
