/*
 * Implements a table that can keep its current cell on the last row as rows arrive, and a header
 * that saves and restores its column layout through a RowDescriptor. setModel() ties them
 * together: it attaches the model, lets the header apply the stored layout, then resumes or stops
 * following. A change of the current cell normally ends following, so the table's own moves are
 * counted in internalMoves to tell them from the user's. Header moves and resizes are stored as
 * they happen, whereas visibility is stored on request from the context menu.
 */
#include "gui/kit/tableview.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>

#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/viewresources.h"

TableView::TableView(QWidget *parent) : QTableView(parent)
{
    setHorizontalScrollMode(ScrollPerPixel);
    verticalHeader()->hide();
    // Thin rows are the default when nothing is stored.
    if (QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
            .value(QStringLiteral("ruvo/TableThinRows"), true)
            .toInt() != 0) {
        // The style's minimum would otherwise refuse the thin default.
        verticalHeader()->setMinimumSectionSize(15);
        verticalHeader()->setDefaultSectionSize(15);
    }
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setShowGrid(true);
    setDragEnabled(true);
    setAlternatingRowColors(true);
    QPalette pal = palette();
    // In an inactive window the selection is drawn in the palette's mid tone.
    pal.setBrush(QPalette::Inactive, QPalette::Highlight, QBrush(pal.color(QPalette::Mid)));
    setPalette(pal);
}

QList<QObject *> TableView::createActions(QObject *parent)
{
    initViewResources();
    auto *lineUp = new AutoTargetAction(QStringLiteral("lineUpColumns"), parent);
    lineUp->setIcon(QIcon(QStringLiteral(":/res/resize_columns.svg")));
    lineUp->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    lineUp->setText(tr("Line-up Columns"));
    auto *beginning = new AutoTargetAction(QStringLiteral("jumpToBeginning"), parent);
    beginning->setIcon(QIcon(QStringLiteral(":/res/2uparrow.svg")));
    beginning->setShortcut(QKeySequence(QStringLiteral("Ctrl+Up")));
    beginning->setText(tr("Jump to the beginning"));
    auto *end = new AutoTargetActionCheckable(QStringLiteral("jumpToEnd"), parent);
    end->setIcon(QIcon(QStringLiteral(":/res/2downarrow.svg")));
    end->setShortcut(QKeySequence(QStringLiteral("Ctrl+Down")));
    end->setText(tr("Keep at end"));
    return {lineUp, beginning, end};
}

void TableView::setJumpToEndAllowed(bool allowed)
{
    jumpToEndAllowed = allowed;
    // Either setting ends any following in progress; when allowed, it has to be switched on again.
    keepAtEnd = false;
    jumpToEnd(false);
}

void TableView::setModel(QAbstractItemModel *newModel)
{
    // The old model's insertions must no longer move this table. Disconnecting also empties the
    // handle, so jumpToEnd(true) can connect to the new model.
    if (followConnection)
        disconnect(followConnection);
    // Replacing the model resets the current cell; that is no move of the user's.
    ++internalMoves;
    QTableView::setModel(newModel);
    --internalMoves;
    if (newModel) {
        // This must come after the base call, because the header takes its section count and texts
        // from the model. A header of another class has no stored layout.
        if (auto *header = qobject_cast<HeaderView *>(horizontalHeader()))
            header->resizeSections(0, newModel->columnCount());
        // Following carries over to the new model if it was on.
        jumpToEnd(keepAtEnd);
    }
    // setModel() can run many times; the unique connection keeps one sort change from being
    // handled repeatedly.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &TableView::sortIndicatorChanged,
            Qt::UniqueConnection);
    sortColumn = horizontalHeader()->sortIndicatorSection();
}

void TableView::jumpToEnd(bool on)
{
    if (on) {
        jumpToEnd();
        // Where following is not allowed, the call above was a single jump.
        if (jumpToEndAllowed) {
            keepAtEnd = true;
            // An existing connection is kept, so switching on twice does not jump twice for each
            // insertion.
            if (model() && !followConnection)
                followConnection = connect(model(), &QAbstractItemModel::rowsInserted, this,
                                           qOverload<>(&TableView::jumpToEnd));
        }
    } else {
        keepAtEnd = false;
        if (followConnection)
            disconnect(followConnection);
        followConnection = {};
    }
    Broadcast::refreshToolButtons();
}

void TableView::jumpToEnd()
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    // currentChanged() would otherwise take this jump for the user's and stop following.
    ++internalMoves;
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // If the current column is hidden, the one at the left edge of the viewport is used;
    // columnAt() gives -1 when there is none, and the jump is then skipped.
    if (isColumnHidden(column))
        column = columnAt(0);
    const int rows = m->rowCount(rootIndex());
    if (rows > 0 && column >= 0)
        setCurrentIndex(m->index(rows - 1, column, rootIndex()));
    --internalMoves;
}

void TableView::jumpToBeginning()
{
    setFocus();
    QAbstractItemModel *m = model();
    if (!m || m->rowCount(rootIndex()) == 0)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // This move is deliberately not counted as internal, so changing the cell here ends following.
    setCurrentIndex(m->index(0, column, rootIndex()));
}

void TableView::lineUpColumns()
{
    if (!model())
        return;
    for (int column = 0; column < model()->columnCount(rootIndex()); ++column)
        resizeColumnToContents(column);
}

void TableView::sortIndicatorChanged(int section, Qt::SortOrder)
{
    // The sort arrow takes room in the header, so both the column that loses it and the one that
    // gains it are fitted again.
    if (sortColumn >= 0)
        resizeColumnToContents(sortColumn);
    resizeColumnToContents(section);
    sortColumn = section;
}

void TableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (internalMoves == 0 && keepAtEnd)
        jumpToEnd(false);
    // An invalid index, as when the current cell is reset, yields an empty string.
    emit currentLineChanged(current.data(Qt::UserRole).toString());
    emit currentCellChanged(current, previous);
}

void TableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *bar = horizontalScrollBar();
    // The base class does the vertical scrolling; its horizontal move is undone so that the rules
    // below decide it.
    const int kept = bar->value();
    QTableView::scrollTo(index, hint);
    bar->setValue(kept);
    if (!index.isValid())
        return;
    QHeaderView *header = horizontalHeader();
    const int width = viewport()->width();
    const int position = header->sectionPosition(index.column());
    // The left edge in viewport pixels. Scroll bar values are pixels as well, because the
    // constructor selects per-pixel scrolling.
    const int left = position - header->offset();
    const int size = header->sectionSize(index.column());
    // A column that shows more than 4 pixels stays where it is. With a viewport of 300 scrolled to
    // 200, a column at 100 of width 80 ends at -20, so the bar goes to 100. One at 600 starts at
    // 400, beyond 296, so the bar goes to 600 + 80 - 300 = 380 and its right edge just fits. A
    // column wider than the viewport shows its left edge.
    if (left + size <= 4)
        bar->setValue(position);
    else if (left < width - 4)
        return;
    else if (size > width)
        bar->setValue(position);
    else
        bar->setValue(position + size - width);
}

// ---- HeaderView --------------------------------------------------------------------

HeaderView::HeaderView(QObject *descriptor, Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent), descriptor(descriptor)
{
    connect(this, &QHeaderView::sectionResized, this, &HeaderView::storeSectionSizes);
    connect(this, &QHeaderView::sectionMoved, this, &HeaderView::storeSectionsPositions);
    setSectionsMovable(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

RowDescriptor *HeaderView::rows() const
{
    // Null for a descriptor of another type; the header then works without saving or restoring
    // anything.
    return qobject_cast<RowDescriptor *>(descriptor);
}

QString HeaderView::headerText(int section) const
{
    if (!model())
        return QString();
    // This text is also the settings key for width and visibility, so columns with equal titles
    // share both.
    const QVariant data = model()->headerData(section, orientation(), Qt::DisplayRole);
    return data.canConvert<QString>() ? data.toString() : QString();
}

void HeaderView::resizeSections(int, int newCount)
{
    RowDescriptor *d = rows();
    if (!d)
        return;
    // Read in full before the loop, because each moveSection() triggers storeSectionsPositions(),
    // which overwrites the stored order.
    const QList<int> permutation = d->columnPermutation();
    for (int i = 0; i < permutation.size() && i < count(); ++i) {
        // Entry i is the visual position of logical column i. For 2, 0, 1, column 0 moves to the
        // end and columns 1 and 2 already stand right. Positions outside the header are skipped.
        const int target = permutation.at(i);
        if (target >= 0 && target < count())
            moveSection(visualIndex(i), target);
    }
    for (int j = 0; j < newCount; ++j) {
        const QString text = headerText(j);
        const int width = d->columnWidth(text);
        if (width > 0)
            resizeSection(j, width);
        // Hiding comes after the width is set, so the section returns with that width when shown.
        // The size of 0 reported on hiding is not stored by the descriptor.
        setSectionHidden(j, !d->isColumnVisible(text));
    }
}

void HeaderView::storeSectionSizes(int logicalIndex, int, int newSize)
{
    if (RowDescriptor *d = rows())
        d->setColumnWidth(headerText(logicalIndex), newSize);
}

void HeaderView::storeSectionsPositions(int, int, int)
{
    RowDescriptor *d = rows();
    if (!d)
        return;
    QList<int> positions;
    // Indexed by logical column with the visual position as value, the form resizeSections() reads
    // back.
    for (int i = 0; i < count(); ++i)
        positions.append(visualIndex(i));
    d->setColumnPermutation(positions);
}

void HeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    // -1 when the click is beyond the last section; the menu then has no hide entry.
    const int section = logicalIndexAt(orientation() == Qt::Horizontal ? event->pos().x() : event->pos().y());
    QMenu menu;
    QAction *hide = nullptr;
    if (section >= 0)
        hide = menu.addAction(withoutMnemonics(tr("Hide column ") + headerText(section)));
    QAction *showAll = menu.addAction(tr("Show all columns"));
    menu.addSeparator();
    // One action for each section in logical order, so a position in this list is also the section
    // number.
    QList<QAction *> columns;
    for (int i = 0; i < count(); ++i) {
        QAction *column = menu.addAction(withoutMnemonics(headerText(i)));
        column->setCheckable(true);
        column->setChecked(!isSectionHidden(i));
        columns.append(column);
    }
    menu.addSeparator();
    QAction *save = menu.addAction(tr("Save column visibility settings"));
    menu.addSeparator();
    QAction *restore = menu.addAction(tr("Restore default column order"));

    QAction *chosen = execOwned(menu, QCursor::pos());
    // A dismissed menu must leave here, since a null choice would equal a null hide action below.
    if (!chosen)
        return;
    if (chosen == hide) {
        hideSection(section);
    } else if (chosen == showAll) {
        for (int i = 0; i < count(); ++i)
            showSection(i);
    } else if (chosen == save) {
        // Without this choice, hidden and shown columns revert to the stored state when
        // resizeSections() next runs.
        if (RowDescriptor *d = rows())
            for (int i = 0; i < count(); ++i)
                d->setColumnVisible(headerText(i), !isSectionHidden(i));
    } else if (chosen == restore) {
        // Going upwards, each column takes its place without disturbing those before it: 2, 0, 1
        // becomes 0, 2, 1 and then 0, 1, 2. The moves are stored through sectionMoved.
        for (int i = 0; i < count(); ++i)
            moveSection(visualIndex(i), i);
    } else if (const qsizetype i = columns.indexOf(chosen); i >= 0) {
        setSectionHidden(int(i), !isSectionHidden(int(i)));
    }
}
