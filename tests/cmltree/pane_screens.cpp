// On a display, one of the three a run: the structured comment pane of a group with a line
// typed below its own, a data variable's value field holding characters outside
// ISO-8859-2 (refused, yellow), and a loop's "_all_" pane offering a list only. Prints "window NAME ID" for each, then "ready", and ends
// when its standard input closes; pane_screen.sh takes their screenshots.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/variableeditor.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/announced_windows.h"
#include "tests/transport/scripted_answers.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>

namespace {

// Makes the node's item current and returns the pane that this brings up. A null node, a node
// without an item and a pane that does not appear all give null, so callers can pass on the result
// of a failed search and test once.
QWidget *paneOf(GCMLWidget *window, cml_node *node)
{
    TIGCMLCfg *item = node ? TIGCMLCfg::itemOf(node) : nullptr;
    if (!item)
        return nullptr;
    window->treeView()->setCurrentIndex(window->model()->indexForItem(item, 0));
    // The pane need not exist as soon as the item is current, so events are processed until it
    // does, for at most 60,000 ms.
    if (!QTest::qWaitFor([item] { return !item->detail.isNull(); }, 60000))
        return nullptr;
    return item->detail;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With a wrong number of arguments mode stays empty and ends in the usage message, so argv[2]
    // is read only when it was given.
    const QString mode = argc == 3 ? QString::fromLatin1(argv[1]) : QString();
    if (mode != QLatin1String("group") && mode != QLatin1String("value") && mode != QLatin1String("list")) {
        std::fprintf(stderr, "usage: pane_screens group|value|list CONFIGURATION\n");
        return 2;
    }
    initialiseEditorLibrary();
    // Has to exist before openFile, because the load brings up a message box that needs its OK.
    ScriptedAnswers boxes({QStringLiteral("OK")});
    auto *window = new GCMLWidget(nullptr, true, nullptr, QString());
    window->resize(1000, 640);
    window->move(10, 10);
    window->show();
    if (!window->openFile(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "the configuration did not open\n");
        return 1;
    }
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    QList<QPair<QString, QWidget *>> windows;
    if (mode == QLatin1String("group")) {
        cml_node *group = nullptr;
        // Takes the first structured comment directly under the root. If there is none, group
        // stays null and the check of the pane below reports it.
        for (cml_node *n = llcfg.root()->son; n && !group; n = n->next)
            if (isStructuredComment(n))
                group = n;
        auto *pane = qobject_cast<CommentDetail *>(paneOf(window, group));
        if (!pane) {
            std::fprintf(stderr, "the comment group's pane did not open\n");
            return 1;
        }
        pane->commentEdit->setFocus();
        // The typed text begins with a newline, so from the end of the text it opens a new line;
        // from elsewhere it would split an existing one.
        pane->commentEdit->moveCursor(QTextCursor::End);
        pane_fixture::typeText(pane->commentEdit, QStringLiteral("\nand a line typed below it"));
        windows.append({QStringLiteral("structured-comment-pane"), window});
    } else if (mode == QLatin1String("list")) {
        // A missing system, loop or "_all_" variable turns into null along this chain and is
        // reported by the one check below.
        cml_node *loop = pane_fixture::son(pane_fixture::gw(), cml_fors, "i");
        cml_node *all = loop ? pane_fixture::son(loop, cml_vari, "_all_") : nullptr;
        auto *editor = all ? paneOf(window, all) : nullptr;
        if (!editor || !editor->findChild<VariableEditor *>()) {
            std::fprintf(stderr, "the loop's list pane did not open\n");
            return 1;
        }
        windows.append({QStringLiteral("loop-list-pane"), window});
    } else {
        auto *value = paneOf(window, pane_fixture::son(llcfg.root(), cml_vari, "mode"));
        auto *editor = value ? value->findChild<VariableEditor *>() : nullptr;
        // The variable editor may have no simple editor, so each link is tested before the next is
        // followed.
        C3HEditor *line = editor && editor->simpleEditor ? editor->simpleEditor->lineEditorWidget() : nullptr;
        if (!line) {
            std::fprintf(stderr, "the value field did not open\n");
            return 1;
        }
        line->lineEditWidget()->setFocus();
        // With the old value selected, the first typed character replaces it.
        line->lineEditWidget()->selectAll();
        // The text is a quoted string with U+4E2D and U+20AC in it; ISO-8859-2 has neither, while
        // the x before them is accepted.
        pane_fixture::typeText(line->lineEditWidget(), QString::fromUtf8("\"x\u4E2D\u20AC\""));
        windows.append({QStringLiteral("value-outside-iso-8859-2"), window});
    }
    // The inner call runs first, as an argument, so the window is still there while the
    // screenshots are taken.
    return closeEditorAfter(announceWindowsAndRun(app, windows), window);
}
