/*
 * Provides a tree item for the view tests that logs each request to show its detail and can refuse
 * to be left, along with shape(), which writes a tree as text for comparison.
 */
#pragma once

#include "gui/kit/treeitembase.h"
#include "gui/kit/treemodelbase.h"

#include <QStringList>

// A named item that records what the view asks of it.
class NamedItem : public TreeItemBase
{
public:
    explicit NamedItem(const QString &name) : name(name) {}

    QVariant data(int column, int role) override
    {
        if (column == 0 && role == Qt::DisplayRole)
            return name;
        return TreeItemBase::data(column, role);
    }
    TreeItemBase *clone() override
    {
        // The copy takes the name, check state and children, but not mayLeave, which starts as
        // true again.
        auto *copy = new NamedItem(name);
        copy->checkState = checkState;
        copyChildrenTo(copy);
        return copy;
    }
    void showDetail() override { shown << name; }
    bool leaveDetail() override { return mayLeave; }

    NamedItem *add(const QString &childName)
    {
        auto *c = new NamedItem(childName);
        // Position -1 appends, so children keep the order of the add() calls.
        insertChild(c, -1, false);
        return c;
    }

    QString name;
    bool mayLeave = true;
    // Shared by all items, so a test has to clear it before counting.
    static inline QStringList shown;
};

// The names of a subtree, "a(b c(d))" style.
inline QString shape(TreeItemBase *item)
{
    // The name of ITEM itself is left out, and an item without children gives an empty text.
    QStringList parts;
    for (TreeItemBase *c : item->childItems) {
        QString text = c->data(0, Qt::DisplayRole).toString();
        if (!c->childItems.isEmpty())
            text += "(" + shape(c) + ")";
        parts << text;
    }
    return parts.join(' ');
}
