/*
 * Puts a tree of items behind Qt's item-model interface and passes cell editing on to the same
 * items. Each index carries the address of its item, so a call goes from index to item through
 * itemFromIndex and back through indexForItem, which asks the item for its row. One hidden root
 * item holds the top-level rows and stands for the invalid index. Edits, drops and removals report
 * through itemsChanged. The delegate at the end finds the model from the index and hands it each
 * editing step.
 */
#include "gui/kit/treemodelbase.h"

#include "gui/kit/treeitembase.h"

TreeModelBase::TreeModelBase(QObject *parent) : QAbstractItemModel(parent), root(new TreeItemBase(this)) {}

QModelIndex TreeModelBase::index(int row, int column, const QModelIndex &parent) const
{
    // Only cells in column 0 act as parents, in line with rowCount and hasChildren.
    if (parent.column() > 0)
        return QModelIndex();
    TreeItemBase *parentItem = parent.isValid() ? itemFromIndex(parent) : root;
    TreeItemBase *child = parentItem ? parentItem->child(row) : nullptr;
    // The item's address goes into the index and itemFromIndex casts it back without a check, so
    // an index must not be used after its item is gone.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TreeModelBase::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItemBase *parentItem = itemFromIndex(index)->parentItem();
    // Top-level items have the hidden root as parent and must report the invalid index, or index
    // and parent would disagree about them.
    if (!parentItem || parentItem == root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModelBase::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0; // children hang below column 0 only
    TreeItemBase *item = parent.isValid() ? itemFromIndex(parent) : root;
    return item ? item->childCount() : 0;
}

bool TreeModelBase::hasChildren(const QModelIndex &parent) const
{
    // The view asks it of every row it lays out.
    if (parent.column() > 0)
        return false;
    TreeItemBase *item = parent.isValid() ? itemFromIndex(parent) : root;
    // At the top level columnCount is the number of headers, so a model without headers reports no
    // children even when the root has some.
    return item && item->hasChildItems() && columnCount(parent) > 0;
}

int TreeModelBase::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return itemFromIndex(parent)->columnCount();
    return int(headers.size());
}

QVariant TreeModelBase::data(const QModelIndex &index, int role) const
{
    TreeItemBase *item = itemFromIndex(index);
    // An invalid index yields an empty value; TreeView::find relies on this when its walk steps
    // past the last row.
    return item ? item->data(index.column(), role) : QVariant();
}

bool TreeModelBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TreeItemBase *item = itemFromIndex(index);
    if (!item || !item->setData(index, value, role))
        return false;
    refresh();
    return true;
}

QVariant TreeModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return QVariant();
}

QStringList TreeModelBase::mimeTypes() const
{
    return {"application/x-velkor-ruvo-row-log", "application/x-velkor-ruvo-row-ps"};
}

QMimeData *TreeModelBase::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is dragged, whatever else is selected. Without a payload the view
    // starts no drag.
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    return itemFromIndex(indexes.first())->mimeData();
}

bool TreeModelBase::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                 const QModelIndex &parent)
{
    if (!parent.isValid())
        return false;
    const bool accepted = itemFromIndex(parent)->dropMimeData(data, action, row, column, parent);
    emit itemsChanged();
    return accepted;
}

Qt::DropActions TreeModelBase::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

// Top-level rows are refused, as their parent index is invalid. The index check comes first
// because child(row) is dereferenced below.
bool TreeModelBase::removeRows(int row, int, const QModelIndex &parent)
{
    // One call removes at most one row: a move is a copy (the drop) followed by this.
    if (!parent.isValid() || !index(row, 0, parent).isValid())
        return false;
    TreeItemBase *parentItem = itemFromIndex(parent);
    if (parentItem->child(row)->canBeRemoved())
        parentItem->removeChild(row);
    emit itemsChanged();
    return true;
}

Qt::ItemFlags TreeModelBase::flags(const QModelIndex &index) const
{
    TreeItemBase *item = itemFromIndex(index);
    return item ? item->flags(index.column()) : QAbstractItemModel::flags(index);
}

QModelIndex TreeModelBase::indexForItem(TreeItemBase *item, int column) const
{
    // For the root this makes a valid index, which index and parent never hand out; rowParent
    // covers that case.
    return createIndex(item->row(), column, item);
}

void TreeModelBase::announceLayoutChange()
{
    // Views and persistent indexes expect the pair, even when no row moved.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

QModelIndex TreeModelBase::rowParent(TreeItemBase *item) const
{
    return item == root ? QModelIndex() : indexForItem(item, 0);
}

void TreeModelBase::setHeaders(const QStringList &newHeaders) { headers = newHeaders; }

void TreeModelBase::appendItem(TreeItemBase *item) { root->insertChild(item, -1, true); }

TreeItemBase *TreeModelBase::rootItem() { return root; }

void TreeModelBase::contextMenu(const QModelIndex &index)
{
    TreeItemBase *item = itemFromIndex(index);
    if (!item)
        return;
    // The menu's action may remove the item, so nothing after this call uses it.
    item->contextMenu();
    refresh();
}

void TreeModelBase::notifyChildrenAppended(TreeItemBase *item)
{
    emit childrenAppendedSignal(indexForItem(item, 0));
    announceLayoutChange();
}

TreeItemBase *TreeModelBase::itemFromIndex(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TreeItemBase *>(index.internalPointer()) : nullptr;
}

void TreeModelBase::setView(TreeView *view) { treeView = view; }

TreeView *TreeModelBase::view() { return treeView; }

void TreeModelBase::refresh()
{
    // While a TreeModelHold blocks the signals this reaches nobody, so a refresh has to follow the
    // end of the hold.
    announceLayoutChange();
    emit itemsChanged();
}

void TreeModelBase::itemChanged(TreeItemBase *item)
{
    const QModelIndex i = indexForItem(item, 0);
    emit dataChanged(i, i);
}

QWidget *TreeModelBase::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    TreeItemBase *item = itemFromIndex(index);
    return item ? item->createEditor(parent, option, index) : nullptr;
}

void TreeModelBase::setEditorData(QWidget *editor, const QModelIndex &index)
{
    if (TreeItemBase *item = itemFromIndex(index))
        item->setEditorData(editor, index);
}

void TreeModelBase::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index)
{
    TreeItemBase *item = itemFromIndex(index);
    if (!item)
        return;
    item->setModelData(editor, model, index);
    emit itemsChanged();
}

void TreeModelBase::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (TreeItemBase *item = itemFromIndex(index))
        item->updateEditorGeometry(editor, option, index);
}

TreeItemDelegate::TreeItemDelegate(QObject *parent) : QItemDelegate(parent) {}

static TreeModelBase *treeModel(const QModelIndex &index)
{
    // QModelIndex::model() is const, while editing changes the tree. For an index of another kind
    // of model, a proxy for example, the result is null and no item is consulted.
    return qobject_cast<TreeModelBase *>(const_cast<QAbstractItemModel *>(index.model()));
}

QWidget *TreeItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // The item's own editor comes first; null from it means Qt's default editor for the value.
    if (TreeModelBase *model = treeModel(index))
        if (QWidget *editor = model->createEditor(parent, option, index))
            return editor;
    return QItemDelegate::createEditor(parent, option, index);
}

void TreeItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // There is no fallback to QItemDelegate here: filling the editor is up to the item even when
    // the editor is the default one.
    if (TreeModelBase *model = treeModel(index))
        model->setEditorData(editor, index);
}

void TreeItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (TreeModelBase *tree = treeModel(index))
        tree->setModelData(editor, model, index);
}

void TreeItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (TreeModelBase *model = treeModel(index))
        model->updateEditorGeometry(editor, option, index);
}
