#pragma once

#include <QList>
#include <QMimeData>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QVariant>

class QAction;
class QAbstractItemModel;
class TreeModelBase;

// Base of every item of the program's own trees. The model forwards every question to it.
class TreeItemBase : public QObject
{
    Q_OBJECT
public:
    TreeItemBase();
    explicit TreeItemBase(TreeModelBase *model);

    // Makes the item's own actions; they are made when first asked for, as a tree of
    // thousands of items seldom needs any.
    virtual void createActions();
    virtual TreeItemBase *child(int row);
    virtual TreeItemBase *parentItem();
    virtual int row();
    virtual bool canBeRemoved();
    virtual int childCount();
    // Whether childCount would be above 0; an item that makes its children late can tell
    // without counting them.
    virtual bool hasChildItems();
    virtual int checkedChildCount();
    virtual int columnCount();
    virtual QVariant data(int column, int role);
    virtual bool setData(const QModelIndex &index, const QVariant &value, int role);
    virtual void insertChild(TreeItemBase *child, int row, bool notify);
    virtual void prependChild(TreeItemBase *child);
    virtual TreeItemBase *removeChild(int row);
    virtual void removeFromParent();
    virtual void replaceWith(TreeItemBase *other);
    virtual void contextMenu();
    virtual Qt::ItemFlags flags(int column);
    virtual QMimeData *mimeData();
    virtual bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                              const QModelIndex &parent);
    virtual TreeItemBase *clone();
    virtual void copyChildrenTo(TreeItemBase *target);
    virtual QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index);
    virtual void setEditorData(QWidget *editor, const QModelIndex &index);
    virtual void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index);
    virtual void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index);
    virtual int searchMatch();
    virtual void makeCurrent();
    virtual void showDetail();
    virtual void hideDetail();
    virtual bool leaveDetail();
    virtual bool skipDetailOnSearch();

    void emitLayoutChanged();
    // True when this item is `other` or lies below it.
    bool isSelfOrDescendantOf(const TreeItemBase *other) const;

    int checkState;

private:
    // Beside checkState, in its padding: an item of a large tree is a size class smaller.
    bool subnodesRemovable = true;

public:
    QList<TreeItemBase *> childItems;
    QPointer<TreeItemBase> parentPtr;
    TreeModelBase *model;
    QAction *removeThisNodeAct();
    QAction *removeAllSubnodesAct();

signals:
    void childrenAppended(QModelIndex parent);

public slots:
    virtual void removeThisNodeAction();
    void removeAllSubnodesAction();
    void debugDump();
    void dataChanged(int col);
    void dataChanged();

private:
    void adoptSubtree(TreeItemBase *item, bool notify);

    // Whether "Remove all subnodes" is enabled: off once a removal left no child.
    void setSubnodesRemovable(bool removable);

    QAction *removeThisNode = nullptr;
    QAction *removeAllSubnodes = nullptr;
};

// Drag payload within this process: the dragged item itself, guarded, so a drop
// whose source was deleted during the drag is refused.
class MimeDataSubTree : public QMimeData
{
    Q_OBJECT
public:
    static const char *const format;

    MimeDataSubTree();
    QStringList formats() const override;

    QPointer<TreeItemBase> item;
};
