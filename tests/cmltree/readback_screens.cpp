// On a display, one of the two a run: the section pane with a name of 64 characters pasted into it (refused,
// yellow), and the item menu of a loop's control variable, whose "next to this node"
// entries are all disabled. Prints "window NAME ID" for each, then "ready", and ends when
// its standard input closes; readback_screen.sh takes their screenshots.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/announced_windows.h"
#include "tests/transport/scripted_answers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QtTest>

#include <cstdio>

namespace {

cml_node *sonOf(cml_node *parent, unsigned type, const char *name)
{
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        if (n->type == type && (!name || (n->string && qstrcmp(n->string, name) == 0)))
            return n;
    return nullptr;
}

GCMLWidget *openEditor(const QString &file, int x)
{
    auto *window = new GCMLWidget(nullptr, true, nullptr, QString());
    window->resize(1000, 640);
    window->move(x, 10);
    window->show();
    return window->openFile(file) ? window : nullptr;
}

bool makeCurrent(GCMLWidget *window, cml_node *node)
{
    TIGCMLCfg *item = TIGCMLCfg::itemOf(node);
    if (!item)
        return false;
    window->treeView()->setCurrentIndex(window->model()->indexForItem(item, 0));
    window->treeView()->setFocus();
    return QTest::qWaitFor([item] { return !item->detail.isNull(); }, 60000);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc == 3 ? QString::fromLatin1(argv[1]) : QString();
    if (mode != QLatin1String("section") && mode != QLatin1String("menu")) {
        std::fprintf(stderr, "usage: readback_screens section|menu CONFIGURATION\n");
        return 2;
    }
    initialiseEditorLibrary();
    QList<QPair<QString, QWidget *>> windows;
    // The box that reports the load.
    ScriptedAnswers boxes({QStringLiteral("OK")});

    GCMLWidget *window = openEditor(QString::fromLocal8Bit(argv[2]), 10);
    cml_node *gw = sonOf(llcfg.root(), cml_sect, "gw");
    if (!window || !gw) {
        std::fprintf(stderr, "the configuration did not open\n");
        return 1;
    }
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    if (mode == QLatin1String("section")) {
        cml_node *lan = sonOf(gw, cml_sect, "lan");
        if (!lan || !makeCurrent(window, lan)) {
            std::fprintf(stderr, "the section pane did not open\n");
            return 1;
        }
        auto *editor = TIGCMLCfg::itemOf(lan)->detail->findChild<SectionNameEditor *>();
        if (!editor) {
            std::fprintf(stderr, "no section name editor\n");
            return 1;
        }
        QApplication::clipboard()->setText(QStringLiteral("lan-") + QString(60, 'x'));
        editor->setFocus();
        editor->selectAll();
        editor->paste();
        windows.append({QStringLiteral("section-name-64"), window});
    } else {
        // The loop's control variable, and the menu that adds a node next to it.
        cml_node *loop = sonOf(gw, cml_fors, nullptr);
        if (!loop || !makeCurrent(window, loop->son)) {
            std::fprintf(stderr, "the loop variable did not open\n");
            return 1;
        }
        window->treeView()->setFocus();
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == window->treeView(); }, 60000);
        Broadcast::refreshToolButtons();
        QAction *next = window->insertMenuActions.value(2);
        if (!next || !next->menu()) {
            std::fprintf(stderr, "no insertion menu\n");
            return 1;
        }
        QMenu *menu = next->menu();
        menu->popup(window->mapToGlobal(QPoint(window->width() + 10, 40)));
        if (!QTest::qWaitForWindowExposed(menu)) {
            std::fprintf(stderr, "the menu did not show\n");
            return 1;
        }
        windows.append({QStringLiteral("loop-variable-selected"), window});
        windows.append({QStringLiteral("loop-variable-next-to-node-menu"), menu});
    }
    return closeEditorAfter(announceWindowsAndRun(app, windows), window);
}
