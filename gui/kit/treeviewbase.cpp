/*
 * Provides a tree view that keeps its horizontal position and column during vertical moves and can
 * follow the last row as the model grows, together with a scroll bar that paints coloured marks
 * for chosen rows. Following hangs on the model's layoutChanged signal and ends when the current
 * cell changes by another way than jumpToEnd. For the marks, setTicks packs rows into runs, and
 * paintEvent turns each run into pixels with markSpan.
 */
#include "gui/kit/treeviewbase.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

NonAutoHScrollingTreeView::NonAutoHScrollingTreeView(QWidget *parent) : QTreeView(parent)
{
    emit keepAtEndChanged(false);
}

void NonAutoHScrollingTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // QTreeView would also scroll sideways to show the cell, so the old value is put back.
    const int horizontal = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(horizontal);
}

QModelIndex NonAutoHScrollingTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex r = QTreeView::moveCursor(action, modifiers);
    if (action == MoveLeft || action == MoveRight || !model())
        return r;
    // A vertical move keeps the column the user was in.
    return model()->index(r.row(), currentIndex().column(), r.parent());
}

void NonAutoHScrollingTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (keepAtEnd && jumpingToEnd == 0)
        jumpToEnd(false); // the user moved: stop following the end
    emit currentLineChanged(model() ? model()->data(current, Qt::UserRole).toString() : QString());
    emit currentCellChanged(current, previous);
}

void NonAutoHScrollingTreeView::jumpToEnd(bool newState)
{
    if (newState) {
        jumpToEnd();
        keepAtEnd = true;
        emit keepAtEndChanged(true);
        // UniqueConnection keeps a repeated call from connecting twice.
        if (model())
            connect(model(), SIGNAL(layoutChanged()), this, SLOT(jumpToEnd()), Qt::UniqueConnection);
    } else {
        keepAtEnd = false;
        emit keepAtEndChanged(false);
        if (model())
            disconnect(model(), SIGNAL(layoutChanged()), this, SLOT(jumpToEnd()));
    }
}

void NonAutoHScrollingTreeView::jumpToEnd()
{
    if (!model())
        return;
    // Tells currentChanged that this move is not the user's, so following goes on.
    ++jumpingToEnd;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // The target is the last top-level row, not the last of its descendants.
    setCurrentIndex(model()->index(model()->rowCount() - 1, column));
    --jumpingToEnd;
}

void NonAutoHScrollingTreeView::jumpToBeginning()
{
    setFocus(Qt::OtherFocusReason);
    if (!model())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model()->index(0, column));
}

void NonAutoHScrollingTreeView::lineUpColumns()
{
    if (!model())
        return;
    for (int c = 0; c < model()->columnCount(); ++c)
        resizeColumnToContents(c);
}

ScrollBar::ScrollBar(QWidget *parent) : QScrollBar(parent) {}

void ScrollBar::setTicks(const QColor &colour, QList<int> rows)
{
    if (rows.isEmpty()) {
        ticks.remove(colour);
        update();
        return;
    }
    QList<Run> &runs = ticks[colour];
    runs.clear();
    std::sort(rows.begin(), rows.end());
    // A run is its first row and the number of rows after it, which needs sorted input: 9, 3, 5, 4
    // becomes (3, 2) and (9, 0).
    for (int r : rows) {
        if (!runs.isEmpty() && runs.last().first + runs.last().second + 1 == r)
            ++runs.last().second;
        else
            runs.append(Run(r, 0));
    }
    update();
}

QPair<int, int> ScrollBar::markSpan(int usable, const Run &run, int rowCount)
{
    // With 200 usable pixels and 100 rows, run (10, 4) gives 20 to 30, while (10, 0) gives 20 to
    // 22 and is widened to 18 to 22. rowCount must be above 0, which paintEvent ensures.
    int y1 = usable * run.first / rowCount;
    int y2 = usable * (run.first + run.second + 1) / rowCount;
    if (y2 - y1 < 4) { // too thin to see: 4 pixels around the start
        y2 = y1 + 2;
        y1 -= 2;
    }
    return {y1, y2};
}

void ScrollBar::paintEvent(QPaintEvent *e)
{
    QScrollBar::paintEvent(e);
    if (rowCount <= 0)
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const int h = slider.bottom() + 1 - slider.top();
    // Marks share the range that the slider's middle can travel, hence the slider height taken off
    // here and the h / 2 added when drawing.
    const int usable = groove.bottom() + 1 - groove.top() - h;
    QPainter painter(this);
    painter.setClipRect(groove);
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        painter.setPen(it.key().darker(150));
        painter.setBrush(QBrush(it.key(), Qt::SolidPattern));
        for (const Run &run : it.value()) {
            const QPair<int, int> span = markSpan(usable, run, rowCount);
            const int left = 5, right = groove.right() - groove.left() - 5;
            painter.drawRect(QRect(QPoint(left, groove.top() + h / 2 + span.first),
                                   QSize(right - left + 1, span.second - span.first)));
        }
    }
}
