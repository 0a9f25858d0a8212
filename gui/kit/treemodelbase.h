/*
 * Declares the adapter between Qt's views and the program's item tree, and the delegate that
 * carries cell editing to it. A view asks the model, and the model turns the index into an item
 * and passes the question on; the extra virtual methods lead the other way, from an item to its
 * index or to the attached view. TreeItemBase is a friend, so an item can itself call Qt's
 * protected row-change functions on its model.
 */
#pragma once

#include <QAbstractItemModel>
#include <QItemDelegate>
#include <QStringList>

class TreeItemBase;
class TreeView;

// Item model over a tree of TreeItemBase items; every question goes to the item.
class TreeModelBase : public QAbstractItemModel
{
    Q_OBJECT
    friend class TreeItemBase;

public:
    explicit TreeModelBase(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool removeRows(int row, int count, const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    virtual QModelIndex indexForItem(TreeItemBase *item, int column) const;
    virtual void setHeaders(const QStringList &headers);
    virtual void appendItem(TreeItemBase *item);
    virtual TreeItemBase *rootItem();
    virtual void contextMenu(const QModelIndex &index);
    virtual void notifyChildrenAppended(TreeItemBase *item);
    virtual TreeItemBase *itemFromIndex(const QModelIndex &index) const;
    virtual void setView(TreeView *view);
    virtual TreeView *view();
    // Tells views that anything may have changed: the layout pair first, then itemsChanged.
    virtual void refresh();
    // The narrow counterpart of refresh: it reports column 0 of one row.
    virtual void itemChanged(TreeItemBase *item);
    virtual QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index);
    virtual void setEditorData(QWidget *editor, const QModelIndex &index);
    virtual void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index);
    virtual void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index);

signals:
    void childrenAppendedSignal(QModelIndex parent);
    // Sent after drops, removals and edits through the model and by refresh, but not by
    // itemChanged or notifyChildrenAppended.
    void itemsChanged();

private:
    void announceLayoutChange();
    // The parent index of row changes under `item`: the invisible top for the root item.
    QModelIndex rowParent(TreeItemBase *item) const;

    // Null until setView; a TreeModelHold then has no viewport to freeze.
    TreeView *treeView = nullptr;
    // Made in the constructor with this model as its model, and never handed out by index or
    // parent.
    TreeItemBase *root;
    // Its size is also the top-level column count; setHeaders sends no signal when it changes.
    QStringList headers;
};

// Hands cell editing to the model, which hands it to the item.
class TreeItemDelegate : public QItemDelegate
{
public:
    explicit TreeItemDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
