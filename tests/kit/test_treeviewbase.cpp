/*
 * Checks the scroll bar that draws coloured ticks beside the rows, and the tree view base class
 * that jumps to the ends, follows a growing model, reports the current cell and scrolls vertically
 * only. The ScrollBar tests call its functions directly, while the view tests fill a model through
 * grid() and compare the current index, the emitted signals or the scroll position.
 */
#include "gui/kit/treeviewbase.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// The model belongs to PARENT, so callers need not delete it. Only a fourth column gets long
// texts: "cell 0/3 " has 9 characters and is repeated to 180, which makes the grid wider than a
// small view.
QStandardItemModel *grid(int rows, int columns, QObject *parent)
{
    auto *model = new QStandardItemModel(rows, columns, parent);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem(QString("cell %1/%2 ").arg(r).arg(c).repeated(c == 3 ? 20 : 1)));
    return model;
}

} // namespace

class TestTreeViewBase : public QObject
{
    Q_OBJECT
private slots:
    void ticksAreRunsOfRows()
    {
        ScrollBar bar;
        // The rows come unsorted: 3, 4 and 5 join into {3, 2}, the first row and two more, while 7
        // and 9 stay single.
        bar.setTicks(Qt::green, {7, 3, 4, 5, 9});
        const QList<ScrollBar::Run> runs{{3, 2}, {7, 0}, {9, 0}};
        QCOMPARE(bar.tickRuns().value(QColor(Qt::green)), runs);
        bar.setTicks(Qt::red, {1});
        // An empty list removes the entry of that colour and leaves the others alone.
        bar.setTicks(Qt::green, {});
        QVERIFY(!bar.tickRuns().contains(QColor(Qt::green)));
        QVERIFY(bar.tickRuns().contains(QColor(Qt::red)));
        // A QColor can be a hash key only if equal colours give equal hashes.
        QCOMPARE(qHash(QColor(1, 2, 3)), qHash(QColor(1, 2, 3)));
        // A factor of 150 divides the brightness by 1.5: 255 becomes 170.
        QCOMPARE(QColor(Qt::green).darker(150), QColor(0, 170, 0));
    }

    // Row 50 of 100 starts at 50 * 180 / 100 = 90 and is under 2 pixels high, so its mark is
    // widened to 88..92. Rows 0 to 49 already cover 0..90 and stay as they are.
    void thinMarksAreWidened()
    {
        // 100 rows, groove 200 and slider 20 pixels: usable length 180.
        QCOMPARE(ScrollBar::markSpan(180, {50, 0}, 100), qMakePair(88, 92));
        QCOMPARE(ScrollBar::markSpan(180, {0, 49}, 100), qMakePair(0, 90));
        ScrollBar bar;
        bar.rowCount = 100;
        bar.setTicks(Qt::green, {50});
        bar.resize(16, 200);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.grab().isNull()); // paints without trouble
    }

    void keepAtEndFollowsLayoutChanges()
    {
        NonAutoHScrollingTreeView view;
        auto *model = grid(3, 3, &view);
        view.setModel(model);
        QSignalSpy keep(&view, &NonAutoHScrollingTreeView::keepAtEndChanged);
        view.jumpToEnd(true);
        QCOMPARE(view.currentIndex().row(), 2);
        QCOMPARE(keep.takeFirst().at(0).toBool(), true);
        model->appendRow(new QStandardItem("new"));
        // Appending a row announces an insertion, not a layout change, so the signal the view is
        // to follow is emitted by hand.
        emit model->layoutChanged();
        QCOMPARE(view.currentIndex().row(), 3);
        view.show();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Up);
        // takeFirst() emptied the spy earlier, so this is a new signal: moving up by key ended the
        // keeping. The next layout change therefore leaves the current row at 2.
        QCOMPARE(keep.takeFirst().at(0).toBool(), false);
        emit model->layoutChanged();
        QCOMPARE(view.currentIndex().row(), 2);
    }

    void jumpsKeepTheColumn()
    {
        NonAutoHScrollingTreeView empty;
        QStandardItemModel none;
        empty.setModel(&none);
        // With no rows there is no last index to go to, and the current one must stay invalid.
        empty.jumpToEnd();
        QVERIFY(!empty.currentIndex().isValid());

        NonAutoHScrollingTreeView view;
        view.setModel(grid(4, 3, &view));
        view.setCurrentIndex(view.model()->index(2, 2));
        view.jumpToBeginning();
        QCOMPARE(view.currentIndex(), view.model()->index(0, 2));
        view.show();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.currentIndex(), view.model()->index(1, 2));
    }

    void currentLineCarriesTheUserRoleText()
    {
        NonAutoHScrollingTreeView view;
        auto *model = grid(2, 1, &view);
        model->item(1)->setData("line one", Qt::UserRole);
        view.setModel(model);
        QSignalSpy line(&view, &NonAutoHScrollingTreeView::currentLineChanged);
        QSignalSpy cell(&view, &NonAutoHScrollingTreeView::currentCellChanged);
        view.setCurrentIndex(model->index(1, 0));
        // The last signal is read, as more than one may come before the view settles on the row.
        QCOMPARE(line.last().at(0).toString(), QString("line one"));
        QCOMPARE(cell.last().at(0).toModelIndex(), model->index(1, 0));
    }

    void scrollToDoesNotScrollSideways()
    {
        NonAutoHScrollingTreeView view;
        view.setModel(grid(5, 4, &view));
        view.resize(150, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.lineUpColumns();
        // The columns must be wider than the view, or a horizontal value of 0 would prove nothing.
        QVERIFY(view.horizontalScrollBar()->maximum() > 0);
        view.horizontalScrollBar()->setValue(0);
        view.scrollTo(view.model()->index(4, 3));
        QCOMPARE(view.horizontalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(TestTreeViewBase)
#include "test_treeviewbase.moc"
