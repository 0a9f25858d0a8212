/*
 * Declares the lazily filled tree behind the value editor's popup: items hold paths and
 * candidates, the model exposes them to Qt, and the completer converts between typed text and tree
 * levels. Asking an item for its rows may run engine queries, so even a row count can be costly
 * the first time.
 */
#pragma once

#include "gui/cmltree/c3hcandidate.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QVariant>

struct cml_node;

// One entry of the completion popup's tree; its children are queried on first use.
class C3HCompletionItem : public QObject
{
    Q_OBJECT

public:
    C3HCompletionItem(int queryKind, cml_node *node);
    C3HCompletionItem(C3HCompletionItem *parent, const QString &path, const C3HCandidate &candidate, int queryKind,
                      cml_node *node);

    // Returns the cached list itself, not a copy; the items in it belong to this item.
    QList<C3HCompletionItem *> &children();
    C3HCompletionItem *child(int row);
    int row();
    int childCount();
    QVariant data(int role) const;
    QIcon icon() const;
    C3HCompletionItem *parentItem() const { return parentPtr; }

private:
    void addChild(const QString &path, const C3HCandidate &candidate);

    C3HCompletionItem *parentPtr = nullptr;
    // Full text from the start of the value, such as ^a.b; empty in the root.
    QString path;
    int queryKind;
    cml_node *node;
    C3HCandidate candidate;
    QList<C3HCompletionItem *> childItems;
    // Tells an item not yet queried from one that has no children.
    bool built = false;
};

class C3HCompletionModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    C3HCompletionModel(cml_node *node, int queryKind, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // Gives the root for an invalid index.
    C3HCompletionItem *itemOf(const QModelIndex &index) const;

    cml_node *node;
    int queryKind;
    C3HCompletionItem *root;
};

// The popup completer of the value line editor: "^" and "$" paths open level by level.
class C3HCompleter : public QCompleter
{
    Q_OBJECT

public:
    C3HCompleter(cml_node *node, int queryKind, QObject *parent = nullptr);

    QString pathFromIndex(const QModelIndex &index) const override;
    QStringList splitPath(const QString &path) const override;

private:
    cml_node *node;
    int queryKind;
};
