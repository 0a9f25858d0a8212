#pragma once
// Items of an editor window found by their text, and the detail panes they show.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/editor/editor_fixture.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QtTest>
#include "tests/kit/patience.h"

namespace pane_fixture {

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("VELKOR_CMLTREE_FIXTURES") + QLatin1Char('/') + name;
}

// The first item, depth first, whose text is text, or with prefix starts with it.
inline TIGCMLCfg *find(TIGCMLCfg *item, const QString &text, bool prefix = false)
{
    const QString shown = item->data(0, Qt::DisplayRole).toString();
    if (prefix ? shown.startsWith(text) : shown == text)
        return item;
    for (int row = 0; row < item->childCount(); ++row)
        if (TIGCMLCfg *found = find(qobject_cast<TIGCMLCfg *>(item->child(row)), text, prefix))
            return found;
    return nullptr;
}

// Makes the item current in the editor's tree and waits for its pane.
template <class Pane>
Pane *openItem(OpenedEditor &e, TIGCMLCfg *item)
{
    if (!item)
        return nullptr;
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(item, 0));
    if (!QTest::qWaitFor([item] { return !item->detail.isNull(); }, patience))
        return nullptr;
    return qobject_cast<Pane *>(item->detail.data());
}

// The first item whose text is text (or starts with it), made current, and its pane.
template <class Pane>
Pane *open(OpenedEditor &e, const QString &text, bool prefix = false)
{
    return openItem<Pane>(e, find(e.window->rootItem(), text, prefix));
}

// The configuration as saving writes it into file, less the origin line: that carries
// the time of the save, which two saves a second apart do not share.
inline QByteArray savedText(const QString &file)
{
    if (llcfg.save(file.toLocal8Bit().constData(), 0, true) != 0)
        return "save failed";
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    QByteArray out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.startsWith("origin "))
            out += line + '\n';
    return out;
}

// The son of parent of that kind whose text is text.
inline cml_node *son(cml_node *parent, unsigned type, const char *text)
{
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        if (n->type == type && n->string && qstrcmp(n->string, text) == 0)
            return n;
    return nullptr;
}

inline TIGCMLCfg *itemOf(cml_node *node)
{
    return TIGCMLCfg::itemOf(node);
}

// The sample's system.
inline cml_node *gw()
{
    return son(llcfg.root(), cml_sect, "gw");
}

// Selects the items in the tree (the first becomes current) and gives it the focus.
inline void select(OpenedEditor &e, const QList<TIGCMLCfg *> &items)
{
    TreeView *view = e.window->treeView();
    view->setCurrentIndex(e.window->model()->indexForItem(items.first(), 0));
    for (TIGCMLCfg *item : items)
        view->selectionModel()->select(e.window->model()->indexForItem(item, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    e.window->activateWindow();
    (void)QTest::qWaitForWindowActive(e.window);
    view->setFocus();
    (void)QTest::qWaitFor([&] { return items.first()->treeHasFocus(); }, patience);
}

// Typed as key presses, each with its character: QTest's own clicks take Latin-1 only.
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace pane_fixture
