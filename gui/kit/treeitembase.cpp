/*
 * Builds the tree that a TreeModelBase shows: each node keeps an ordered child list, a link to its
 * parent node and a pointer to the model, and answers for its own cells, drag data and editors.
 * Rows come and go through insertChild() and removeChild(), which put the list change between the
 * model's begin and end calls and set or clear the model pointer over the whole moved subtree;
 * replaceWith() swaps a node in place and refreshes the model instead. A node whose model is null
 * is detached: it can be filled and cloned without telling a view. A drop inserts a clone of the
 * dragged node as the last child.
 */
#include "gui/kit/treeitembase.h"

#include "gui/kit/findbox.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QQueue>

#include <cstdlib>
#include <utility>

const char *const MimeDataSubTree::format = "application/x-velkor-ruvo-rulesubtree";

MimeDataSubTree::MimeDataSubTree() = default;

QStringList MimeDataSubTree::formats() const { return {QString::fromLatin1(format)}; }

// Nothing watches an item's children come and go: a tree of thousands of items would
// send an event through the application for each child it is given.
TreeItemBase::TreeItemBase() : checkState(Qt::Checked), model(nullptr) { d_ptr->receiveChildEvents = false; }

// The model becomes the QObject parent and deletes the item with itself. Given a null model, the
// item has no owner until insertChild() makes it a child.
TreeItemBase::TreeItemBase(TreeModelBase *model) : QObject(model), checkState(Qt::Checked), model(model)
{
    d_ptr->receiveChildEvents = false;
}

// Runs when one of the two actions is first asked for; later calls find removeThisNode set and
// return. Both actions belong to the item and go with it.
void TreeItemBase::createActions()
{
    if (removeThisNode)
        return;
    removeThisNode = new QAction(tr("Remove this node (including subnodes)"), this);
    connect(removeThisNode, &QAction::triggered, this, &TreeItemBase::removeThisNodeAction);
    removeAllSubnodes = new QAction(tr("Remove all subnodes"), this);
    connect(removeAllSubnodes, &QAction::triggered, this, &TreeItemBase::removeAllSubnodesAction);
    removeAllSubnodes->setEnabled(subnodesRemovable);
}

void TreeItemBase::setSubnodesRemovable(bool removable)
{
    // Kept even while there is no action yet, as createActions() reads it for the initial state.
    subnodesRemovable = removable;
    if (removeAllSubnodes)
        removeAllSubnodes->setEnabled(removable);
}

QAction *TreeItemBase::removeThisNodeAct()
{
    createActions();
    return removeThisNode;
}

QAction *TreeItemBase::removeAllSubnodesAct()
{
    createActions();
    return removeAllSubnodes;
}

TreeItemBase *TreeItemBase::child(int row)
{
    return row >= 0 && row < childItems.size() ? childItems.at(row) : nullptr;
}

TreeItemBase *TreeItemBase::parentItem() { return parentPtr; }

int TreeItemBase::row()
{
    if (!parentPtr)
        return 0;
    // A linear search, so its cost grows with the number of siblings.
    return int(parentPtr->childItems.indexOf(this));
}

bool TreeItemBase::canBeRemoved() { return true; }

int TreeItemBase::childCount() { return int(childItems.size()); }

bool TreeItemBase::hasChildItems() { return childCount() > 0; }

int TreeItemBase::checkedChildCount()
{
    int count = 0;
    // Counts direct children only; a partially checked one does not count.
    for (TreeItemBase *c : std::as_const(childItems))
        count += c->checkState == Qt::Checked;
    return count;
}

int TreeItemBase::columnCount() { return 3; }

QVariant TreeItemBase::data(int column, int role)
{
    if (column == 0 && role == Qt::CheckStateRole)
        return checkState;
    // With a view, the search alone decides the background: solid green for an own match, a green
    // pattern for a match hidden below, otherwise none. The parent's background is asked for only
    // where there is no model or view.
    if (role == Qt::BackgroundRole && model && model->view()) {
        switch (searchMatch()) {
        case 0: return QColor(0, 255, 0);
        case 1: return QBrush(QColor(0, 255, 0), Qt::Dense5Pattern);
        case 2: return QVariant();
        default: break;
        }
    }
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole)
        return parentPtr ? parentPtr->data(column, role) : QVariant();
    return QVariant();
}

bool TreeItemBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    checkState = value.toInt();
    // The children get the index of the item that was clicked, not their own. That works because
    // only its column is read, and the new state so reaches the whole subtree.
    for (TreeItemBase *c : std::as_const(childItems))
        c->setData(index, value, Qt::CheckStateRole);
    return true;
}

void TreeItemBase::insertChild(TreeItemBase *child, int row, bool notify)
{
    // Any row out of range means append: with 3 children, both -1 and 7 become 3.
    if (row < 0 || row > childItems.size())
        row = int(childItems.size());
    if (model)
        model->beginInsertRows(model->rowParent(this), row, row);
    childItems.insert(row, child);
    // Linked before the views hear of the new row, so they find a consistent tree.
    child->parentPtr = this;
    child->setParent(this);
    // This pass only sets the model pointers, as the views may ask the subtree for data as soon as
    // endInsertRows() runs.
    adoptSubtree(child, false);
    if (model)
        model->endInsertRows();
    setSubnodesRemovable(true);
    if (notify && model) {
        // The second pass announces the child and its descendants from the top down, once their
        // rows are known to the views; this item follows last.
        adoptSubtree(child, true);
        model->notifyChildrenAppended(this);
    }
}

void TreeItemBase::adoptSubtree(TreeItemBase *item, bool notify)
{
    item->model = model;
    if (notify)
        model->notifyChildrenAppended(item);
    // Read only: walked as one to write, a list with no block yet goes through Qt's detach
    // each time, and most items have no children.
    for (TreeItemBase *c : std::as_const(item->childItems))
        adoptSubtree(c, notify);
}

void TreeItemBase::prependChild(TreeItemBase *child) { insertChild(child, 0, true); }

TreeItemBase *TreeItemBase::removeChild(int row)
{
    // The row must exist: unlike child(), nothing here checks the range.
    if (model)
        model->beginRemoveRows(model->rowParent(this), row, row);
    TreeItemBase *removed = childItems.takeAt(row);
    QList<TreeItemBase *> walk{removed};
    // Clears the model through the whole subtree, so that a detached item no longer reaches the
    // model or its view.
    while (!walk.isEmpty()) {
        TreeItemBase *item = walk.takeLast();
        item->model = nullptr;
        walk << item->childItems;
    }
    if (model)
        model->endRemoveRows();
    setSubnodesRemovable(!childItems.isEmpty());
    // The item is not deleted, and this item stays its QObject parent until the caller changes
    // that.
    return removed;
}

void TreeItemBase::removeFromParent()
{
    if (parentPtr)
        parentPtr->removeChild(row());
}

void TreeItemBase::replaceWith(TreeItemBase *other)
{
    // An item without a parent has no place to hand over; the process ends with status 1.
    if (!parentPtr)
        std::exit(1);
    const int position = int(parentPtr->childItems.indexOf(this));
    parentPtr->childItems[position] = other;
    other->parentPtr = parentPtr;
    other->setParent(parentPtr);
    other->model = model;
    if (model)
        model->refresh();
}

void TreeItemBase::contextMenu() {}

Qt::ItemFlags TreeItemBase::flags(int)
{
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable
           | Qt::ItemIsEnabled;
}

QMimeData *TreeItemBase::mimeData()
{
    auto *data = new MimeDataSubTree;
    data->item = this;
    return data;
}

bool TreeItemBase::isSelfOrDescendantOf(const TreeItemBase *other) const
{
    for (const TreeItemBase *item = this; item; item = item->parentPtr)
        if (item == other)
            return true;
    return false;
}

bool TreeItemBase::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &)
{
    // The cast succeeds only for the object mimeData() made, so a drag from another process is
    // refused.
    const auto *subTree = qobject_cast<const MimeDataSubTree *>(data);
    if (!subTree || !data->hasFormat(MimeDataSubTree::format))
        return false;
    // The source may have gone during the drag; moving it into its own subtree would lose it.
    if (!subTree->item)
        return false;
    if (action == Qt::MoveAction && isSelfOrDescendantOf(subTree->item))
        return false;
    // The clone is complete before it is linked, so copying an item into its own subtree ends too.
    // The drop position is ignored and the source is not removed here.
    insertChild(subTree->item->clone(), -1, true);
    return true;
}

TreeItemBase *TreeItemBase::clone()
{
    auto *copy = new TreeItemBase(static_cast<TreeModelBase *>(nullptr));
    copy->checkState = checkState;
    copyChildrenTo(copy);
    return copy;
}

void TreeItemBase::copyChildrenTo(TreeItemBase *target)
{
    // Takes the children already in the list; none are made for the copy. A target without a model
    // is filled silently.
    for (TreeItemBase *c : std::as_const(childItems))
        target->insertChild(c->clone(), -1, true);
}

QWidget *TreeItemBase::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) { return nullptr; }

void TreeItemBase::setEditorData(QWidget *, const QModelIndex &) {}

void TreeItemBase::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) {}

void TreeItemBase::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &)
{
    if (!editor)
        return;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->move(option.rect.topLeft());
        // A minimum only: the box may grow wider than the cell to fit its entries, but no taller.
        combo->setMinimumWidth(option.rect.width());
        combo->setMaximumHeight(option.rect.height());
        // Opens the list as soon as the editor shows.
        QApplication::postEvent(combo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setGeometry(option.rect);
    } else if (auto *menu = qobject_cast<QMenu *>(editor)) {
        QWidget *parent = menu->parentWidget();
        // A menu is a window of its own, so the cell's corner is turned into screen coordinates.
        menu->move(parent ? parent->mapToGlobal(option.rect.topLeft()) : option.rect.topLeft());
    }
}

// Returns 0 when the item's own first column matches, 1 when it is collapsed over a match, 2
// otherwise. With A over B over a matching C, collapsed A gives 1; once A is expanded it gives 2
// and collapsed B gives 1.
int TreeItemBase::searchMatch()
{
    if (!model || !model->view())
        return 2;
    FindBox *box = model->view()->findBox;
    if (!box || !box->isVisible() || box->text().trimmed().isEmpty())
        return 2;
    if (box->matches(data(0, Qt::DisplayRole).toString()))
        return 0;
    if (model->view()->isExpanded(model->indexForItem(this, 0)))
        return 2; // its descendants show and carry their own marks
    // Through child(): an item may make its children when first asked for.
    QQueue<TreeItemBase *> queue;
    // Breadth first, ending at the first hit; without one, the whole subtree is visited for each
    // background asked for.
    queue.enqueue(this);
    while (!queue.isEmpty()) {
        TreeItemBase *item = queue.dequeue();
        if (item != this && box->matches(item->data(0, Qt::DisplayRole).toString()))
            return 1;
        for (int row = 0, rows = item->childCount(); row < rows; ++row)
            queue.enqueue(item->child(row));
    }
    return 2;
}

void TreeItemBase::makeCurrent()
{
    if (!model || !model->view())
        std::exit(1);
    model->view()->setCurrentIndex(model->indexForItem(this, 0));
}

void TreeItemBase::showDetail() {}

void TreeItemBase::hideDetail() {}

bool TreeItemBase::leaveDetail() { return true; }

bool TreeItemBase::skipDetailOnSearch() { return false; }

void TreeItemBase::removeThisNodeAction() { removeFromParent(); }

void TreeItemBase::emitLayoutChanged()
{
    if (model)
        model->announceLayoutChange();
}

void TreeItemBase::removeAllSubnodesAction()
{
    // Each child goes as a removal of its own, and the last one disables the action.
    while (!childItems.isEmpty())
        removeChild(0);
}

void TreeItemBase::debugDump()
{
    QQueue<TreeItemBase *> queue;
    queue.enqueue(this);
    while (!queue.isEmpty())
        queue.append(queue.dequeue()->childItems);
}

void TreeItemBase::dataChanged(int col)
{
    if (!model)
        return;
    // -1 stands for the whole row: one signal for each of the model's headers, whatever
    // columnCount() says.
    if (col == -1) {
        for (int c = 0; c < int(model->headers.size()); ++c)
            dataChanged(c);
        return;
    }
    const QModelIndex cell = model->indexForItem(this, col);
    if (cell.isValid())
        emit model->dataChanged(cell, cell);
}

void TreeItemBase::dataChanged() { dataChanged(-1); }
