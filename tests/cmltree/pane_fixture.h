#pragma once
// Items of an editor window found by their text, and the detail panes they show.
#include "cml/llcfg.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/editor/editor_fixture.h"

#include <QFile>
#include <QtTest>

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
Pane *open(OpenedEditor &e, const QString &text, bool prefix = false)
{
    TIGCMLCfg *item = find(e.window->rootItem(), text, prefix);
    if (!item)
        return nullptr;
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(item, 0));
    if (!QTest::qWaitFor([item] { return !item->detail.isNull(); }, 3000))
        return nullptr;
    return qobject_cast<Pane *>(item->detail.data());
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

} // namespace pane_fixture
