/*
 * Adds a find box, marks on the scroll bar and a detail that follows the current row to the tree
 * view. A move of the current index first asks the shown item whether it may be left, then starts
 * a timer whose end swaps the detail. A search walks the model row by row and sets the current
 * index on a hit, so it goes down the same path, with searchStep telling the swap that a search
 * caused it. Searching, expanding and collapsing restart a second timer that recounts the visible
 * rows for the marks.
 */
#include "gui/kit/treeview.h"

#include "gui/kit/autotarget.h"
#include "gui/kit/findbox.h"
#include "gui/kit/treeitembase.h"
#include "gui/kit/treemodelbase.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QKeyEvent>

TreeView::TreeView(QWidget *parent) : NonAutoHScrollingTreeView(parent)
{
    setAlternatingRowColors(true);
    setItemDelegate(new TreeItemDelegate(this));
    scrollBar = new ScrollBar(this);
    setVerticalScrollBar(scrollBar);

    detailTimer = new QTimer(this);
    // Each move restarts the wait: moves at 0 and 150 ms give one swap, at 350 ms.
    detailTimer->setInterval(200);
    detailTimer->setSingleShot(true);
    connect(detailTimer, &QTimer::timeout, this, qOverload<>(&TreeView::changeDetail));

    // A burst of expansions thus costs one walk over the visible rows.
    searchTickTimer.setInterval(300);
    searchTickTimer.setSingleShot(true);
    connect(&searchTickTimer, &QTimer::timeout, this, &TreeView::refreshSearchTicks);
    connect(this, SIGNAL(searchPerformed()), &searchTickTimer, SLOT(start()));
    connect(this, SIGNAL(collapsed(QModelIndex)), &searchTickTimer, SLOT(start()));
    connect(this, SIGNAL(expanded(QModelIndex)), &searchTickTimer, SLOT(start()));

    // Made without a parent, as a window of its own, so its end has to be tied to the tree's by
    // hand.
    findBox = new FindBox(nullptr);
    connect(this, &QObject::destroyed, findBox, &QObject::deleteLater);
    connect(findBox, SIGNAL(find(bool)), this, SLOT(find(bool)));
    connect(findBox, &FindBox::hideMe, this, &TreeView::hideFindBox);

    connect(this, &QAbstractItemView::clicked, this, &TreeView::itemClicked);

    // A selection in a view without focus shows in grey.
    QPalette p = palette();
    p.setBrush(QPalette::Inactive, QPalette::Highlight, QBrush(p.color(QPalette::Mid)));
    setPalette(p);
}

void TreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (revertingCurrent == 0) {
        // A refusal puts the old index back. The counter lets the nested call through to the base
        // class without asking again or starting the timer; the base class has then seen the
        // revert, so this call stops here.
        if (detailItem && !detailItem->leaveDetail()) {
            ++revertingCurrent;
            setCurrentIndex(previous);
            --revertingCurrent;
            return;
        }
        detailTimer->start();
    }
    NonAutoHScrollingTreeView::currentChanged(current, previous);
}

void TreeView::changeDetail(bool force)
{
    // Used up by each call, even one that returns early, so that it does not carry over to a later
    // move.
    const bool fromSearch = searchStep;
    searchStep = false;
    auto *tree = qobject_cast<TreeModelBase *>(model());
    const QModelIndex current = currentIndex();
    if (!force && tree && current.isValid() && tree->itemFromIndex(current) == detailItem)
        return;
    if (detailItem) {
        detailItem->hideDetail();
        detailItem = nullptr;
    }
    if (tree && selectionModel() && selectionModel()->selectedRows(0).size() == 1) {
        TreeItemBase *item = tree->itemFromIndex(current);
        if (!item)
            return;
        if (fromSearch && item->skipDetailOnSearch())
            return;
        detailItem = item;
        item->showDetail();
    }
    Broadcast::refreshToolButtons();
}

void TreeView::changeDetail() { changeDetail(false); }

void TreeView::itemClicked(QModelIndex)
{
    // A click counts as the user's own choice: it brings up at once even a detail that the search
    // had skipped.
    searchStep = false;
    changeDetail(false);
}

static bool sameRow(const QModelIndex &a, const QModelIndex &b)
{
    return a.siblingAtColumn(0) == b.siblingAtColumn(0);
}

QModelIndex TreeView::nextIndex(const QModelIndex &i, bool backwards) const
{
    if (backwards || findBox->checkBackwards->isChecked())
        return previousIndex(i);
    if (!i.isValid())
        return model()->index(0, 0);
    // The walk goes depth first, through collapsed branches too. With A (holding A1 and A2) and B
    // at the top, A leads to A1, A2 climbs to A and finds B, and B yields the invalid index.
    const QModelIndex first = model()->index(0, 0, i.siblingAtColumn(0));
    if (first.isValid())
        return first;
    for (QModelIndex up = i.siblingAtColumn(0); up.isValid(); up = up.parent()) {
        const QModelIndex sibling = model()->index(up.row() + 1, 0, up.parent());
        if (sibling.isValid())
            return sibling;
    }
    return QModelIndex();
}

QModelIndex TreeView::previousIndex(const QModelIndex &i) const
{
    // The reverse walk: the row above, then down to its last descendant. In the example of
    // nextIndex, B leads to A2 and A1 to A; A, the first row, yields the invalid index, and from
    // there the walk resumes at B.
    QModelIndex last;
    if (!i.isValid()) {
        last = model()->index(model()->rowCount() - 1, 0);
    } else if (i.row() == 0) {
        return i.parent();
    } else {
        last = model()->index(i.row() - 1, 0, i.parent());
    }
    while (last.isValid() && model()->rowCount(last) > 0)
        last = model()->index(model()->rowCount(last) - 1, 0, last);
    return last;
}

void TreeView::find(bool skipCurrent, bool shiftPressed)
{
    if (!model())
        return; // nothing to search
    const QModelIndex start = currentIndex();
    // Without skipCurrent the current row is tested first, so a row that still matches is kept.
    QModelIndex i = skipCurrent ? nextIndex(start, shiftPressed) : start;
    // Rows are compared, not cells: a current index in another column still ends the round.
    for (bool firstPass = true;; firstPass = false) {
        // The walk is a ring through the invalid index: past the last row it turns invalid, then
        // goes on from the first row until it is back at the start. With no current row the
        // invalid index is itself the start. firstPass keeps the loop from ending before it has
        // begun.
        if (!firstPass && sameRow(i, start))
            break;
        if (findBox->matches(model()->data(i, Qt::DisplayRole).toString())) {
            if (!sameRow(i, currentIndex())) {
                // Read by changeDetail when the detail timer fires.
                searchStep = true;
                setCurrentIndex(i);
            }
            break;
        }
        i = nextIndex(i, shiftPressed);
    }
    findBox->setNotFound(!findBox->matches(model()->data(i, Qt::DisplayRole).toString()));
    emit searchPerformed();
}

void TreeView::find(bool skipCurrent) { find(skipCurrent, false); }

void TreeView::refreshSearchTicks()
{
    auto *tree = qobject_cast<TreeModelBase *>(model());
    if (!tree)
        return;
    QList<int> rows;
    int n = 0;
    // n is the position among the visible rows, not the row under a parent, as indexBelow passes
    // over collapsed branches.
    for (QModelIndex i = tree->index(0, 0); i.isValid(); i = indexBelow(i), ++n)
        if (tree->itemFromIndex(i)->searchMatch() != 2)
            rows << n;
    // The marks are scaled by this count, so it must come from the same walk as the rows.
    scrollBar->rowCount = n;
    scrollBar->setTicks(Qt::green, rows);
}

void TreeView::setExpandedRecursively(const QModelIndex &index, bool expand, int recursive)
{
    QList<QModelIndex> stack{index};
    while (!stack.isEmpty()) {
        // An explicit stack takes the place of recursion; with recursive 0 only the given row
        // changes.
        const QModelIndex entry = stack.takeLast();
        if (recursive && model())
            for (int r = 0; r < model()->rowCount(entry); ++r)
                stack << model()->index(r, 0, entry);
        setExpanded(entry, expand);
    }
}

void TreeView::childrenAppended(QModelIndex i)
{
    setExpanded(i, true);
    if (model())
        for (int c = 0; c < model()->columnCount(); ++c)
            resizeColumnToContents(c);
}

void TreeView::showFindBox()
{
    if (findBox->isHidden()) {
        findBox->show();
        emit searchPerformed();
    }
    findBox->raise();
    findBox->selectAllText();
    findBox->activateWindow();
}

void TreeView::hideFindBox()
{
    setFocus(Qt::OtherFocusReason);
    findBox->hide();
    setFocus(Qt::OtherFocusReason);
    // Brings up a detail that was skipped during the search, once the timer has used up
    // searchStep.
    changeDetail(false);
    refreshSearchTicks();
}

void TreeView::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool plain = m == Qt::NoModifier || m == Qt::ShiftModifier;
    const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9;
    const bool letter = k >= Qt::Key_A && k <= Qt::Key_Z;

    if (findBox->isHidden() && plain && (digit || letter || k == Qt::Key_F3)) {
        // F3 repeats the last search, so its text stays; a letter or digit begins a new one.
        if (k != Qt::Key_F3)
            findBox->clearText();
        findBox->show();
        findBox->raise();
    }
    if (findBox->isVisible()) {
        findBox->raise();
        if (plain) {
            // These keys are taken before the switch below: with the box open minus is text, with
            // the box closed it collapses the row.
            if (k == Qt::Key_Minus || letter || k == Qt::Key_Underscore || k == Qt::Key_Space || digit) {
                findBox->appendText(e->text());
                findBox->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (k == Qt::Key_Escape) {
                hideFindBox();
                return;
            }
            if (k == Qt::Key_Backspace) {
                findBox->removeLastChar();
                findBox->setFocus(Qt::OtherFocusReason);
                return;
            }
            if (k == Qt::Key_F3) {
                find(true, m == Qt::ShiftModifier);
                findBox->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }

    const QModelIndex current = currentIndex();
    const bool ctrl = m & Qt::ControlModifier;
    switch (k) {
    case Qt::Key_Delete:
        if (auto *tree = qobject_cast<TreeModelBase *>(model()))
            if (!selectedIndexes().isEmpty())
                if (TreeItemBase *item = tree->itemFromIndex(selectedIndexes().first()))
                    item->removeThisNodeAction();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setExpandedRecursively(current, true, ctrl);
        return;
    case Qt::Key_Minus:
        setExpandedRecursively(current, false, ctrl);
        return;
    case Qt::Key_Left:
        // Left on an open row goes to the base class, which closes it; otherwise, or with Ctrl, it
        // moves to the parent.
        if (model() && model()->hasChildren(current) && isExpanded(current) && !ctrl)
            break;
        setCurrentIndex(current.parent());
        return;
    case Qt::Key_Right:
        if (model() && isExpanded(current) && model()->index(0, 0, current).isValid()) {
            setCurrentIndex(model()->index(0, 0, current));
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m == Qt::ControlModifier) {
            QApplication::beep();
            return;
        }
        break;
    default:
        break;
    }
    NonAutoHScrollingTreeView::keyPressEvent(e);
}

void TreeView::contextMenuEvent(QContextMenuEvent *e)
{
    if (auto *tree = qobject_cast<TreeModelBase *>(model()))
        tree->contextMenu(indexAt(e->pos()));
}

void TreeView::dragMoveEvent(QDragMoveEvent *e)
{
    const QModelIndex under = indexAt(e->position().toPoint());
    if (under.isValid())
        setCurrentIndex(under); // the detail follows the drag
    NonAutoHScrollingTreeView::dragMoveEvent(e);
    // Decided after the base class has run, because this answer replaces its own.
    if (under.isValid() && (model()->flags(under) & Qt::ItemIsDropEnabled))
        e->accept();
    else
        e->ignore();
}
