// Cut and Paste, Copy and Paste, Remove and Undo Removal of a loop, of a section variable
// with a parameter and of a system holding both, through the editor window's own actions:
// the tree and the saved file come back as they were, and another process reads the saved
// file again. Run as "--load FILE OUT", the program is that other process: it loads FILE
// and saves what it read into OUT.
#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "cml/printer.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/shell/startup.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/shown_dialogs.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::fixture;
using pane_fixture::gw;
using pane_fixture::itemOf;
using pane_fixture::son;

QAction *editAction(OpenedEditor &e, const QString &text)
{
    for (QAction *a : e.window->editMenuActions)
        if (a->text() == text)
            return a;
    return nullptr;
}

// The item alone selected and current, with the tree's focus, as a click leaves it.
void clickOn(OpenedEditor &e, TIGCMLCfg *item)
{
    TreeView *view = e.window->treeView();
    view->selectionModel()->setCurrentIndex(e.window->model()->indexForItem(item, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    e.window->activateWindow();
    (void)QTest::qWaitForWindowActive(e.window);
    view->setFocus();
    (void)QTest::qWaitFor([&] { return item->treeHasFocus(); }, patience);
}

// The tree as shown: each item's text, indented by its depth.
void shapeOf(TIGCMLCfg *item, int depth, QStringList &lines)
{
    lines << QString(depth * 2, QLatin1Char(' ')) + item->data(0, Qt::DisplayRole).toString();
    for (int row = 0; row < item->childCount(); ++row)
        if (auto *child = qobject_cast<TIGCMLCfg *>(item->child(row)))
            shapeOf(child, depth + 1, lines);
}

QString shape(OpenedEditor &e)
{
    QStringList lines;
    shapeOf(e.window->rootItem(), 0, lines);
    return lines.join(QLatin1Char('\n'));
}

// A saved file's text less its origin line, which carries the time of the save; without
// the configuration root too where another process saved it, which the editor's own
// settings do not set there.
QByteArray textOf(const QString &file, bool elsewhere = false)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    QByteArray out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.startsWith("origin ") && !(elsewhere && line.startsWith("cfgpath ")))
            out += line + '\n';
    return out;
}

// What another process reads in the file and saves again, or why it could not.
QByteArray readElsewhere(const QString &file)
{
    const QString out = file + QStringLiteral(".again.cml");
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), file, out});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "not read again: " + p.readAllStandardOutput() + p.readAllStandardError();
    return textOf(out, true);
}

// The node of the row: the loop, the section variable, or the system holding both.
cml_node *nodeOf(const QString &what)
{
    if (what == "system")
        return gw();
    for (cml_node *n = gw()->son; n; n = n->next)
        if (n->type == (what == "loop" ? cml_fors : cml_vars))
            return n;
    return nullptr;
}

// The item a paste back behind it puts the node where it stood.
TIGCMLCfg *itemBefore(cml_node *node)
{
    cml_node *before = node->parent->son;
    while (before && before->next != node)
        before = before->next;
    return before ? itemOf(before) : nullptr;
}

}  // namespace

class TestLoopEdits : public QObject
{
    Q_OBJECT

private slots:
    void comesBackAsItWas_data();
    void comesBackAsItWas();
    void copyOfALoopPastesBesideIt();
    void refusedPasteSaysWhy();
    void aLoopsOwnNodesAreNotHidden();
};

// A loop's control variable, "_run_" and "_all_" are the loop's own words: Hide is not
// offered for them, as Remove is not, while the loop itself hides.
void TestLoopEdits::aLoopsOwnNodesAreNotHidden()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loops.cml"));
    QVERIFY(QFile::copy(fixture("loops.cml"), file));
    OpenedEditor e(file);
    QVERIFY(e.opened);
    e.window->autosaveTimer->stop();
    QAction *hide = editAction(e, "&Hide/Unhide");
    QVERIFY(hide && hide->shortcuts().contains(QKeySequence("Ctrl+h")));
    cml_node *loop = nodeOf("loop");
    clickOn(e, itemOf(loop));
    QTRY_VERIFY_WITH_TIMEOUT(hide->isEnabled(), patience);
    int shown = 0;
    for (cml_node *fixed = loop->son; fixed != *body_head(loop); fixed = fixed->next) {
        TIGCMLCfg *item = itemOf(fixed);
        if (!item)
            continue;
        ++shown;
        clickOn(e, item);
        // The window's actions take the new item as each action's end has them do.
        Broadcast::refreshToolButtons();
        QCoreApplication::sendPostedEvents();
        QVERIFY2(!hide->isEnabled(), fixed->string.get());
        QTest::keyClick(e.window->treeView(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY2(!(fixed->flags & CML_HIDDEN), fixed->string.get());
    }
    QVERIFY(shown > 0);
}

void TestLoopEdits::comesBackAsItWas_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("cut");  // else Remove and Undo Removal
    for (const char *what : {"loop", "section variable", "system"}) {
        QTest::addRow("%s, cut and paste", what) << what << true;
        QTest::addRow("%s, remove and undo", what) << what << false;
    }
}

void TestLoopEdits::comesBackAsItWas()
{
    QFETCH(QString, what);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loops.cml"));
    QVERIFY(QFile::copy(fixture("loops.cml"), file));
    OpenedEditor e(file, {"OK", "Yes"});
    QVERIFY(e.opened);
    e.window->autosaveTimer->stop();
    const QString before = dir.filePath(QStringLiteral("before.cml"));
    QVERIFY(e.window->saveAs(before));
    const QByteArray text = textOf(before);
    QVERIFY2(text.contains("for i in { 1 }") && text.contains("param first;"), text.constData());
    const QString shown = shape(e);

    cml_node *node = nodeOf(what);
    QVERIFY(node && itemOf(node));
    TIGCMLCfg *behind = itemBefore(node);
    QVERIFY(behind);
    TreeView *view = e.window->treeView();
    if (cut) {
        QAction *cutAction = editAction(e, "Cut configuration item/section");
        QVERIFY(cutAction && cutAction->shortcuts().contains(QKeySequence("Shift+Del")));
        clickOn(e, itemOf(node));
        QTRY_VERIFY_WITH_TIMEOUT(cutAction->isEnabled(), patience);
        QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    } else {
        QAction *remove = editAction(e, "&Remove");
        QVERIFY(remove);
        clickOn(e, itemOf(node));
        QTRY_VERIFY_WITH_TIMEOUT(remove->isEnabled(), patience);
        remove->trigger();
    }
    QVERIFY(nodeOf(what) == nullptr);
    QVERIFY(shape(e) != shown);

    if (cut) {
        QAction *paste = editAction(e, "Paste configuration item/section");
        QVERIFY(paste && paste->shortcuts().contains(QKeySequence("Shift+Ins")));
        clickOn(e, behind);
        QTRY_VERIFY2_WITH_TIMEOUT(paste->isEnabled(), qPrintable(paste->toolTip()), patience);
        QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        QAction *undelete = editAction(e, "Undo Removal");
        QVERIFY(undelete);
        clickOn(e, behind);
        QTRY_VERIFY2_WITH_TIMEOUT(undelete->isEnabled(), qPrintable(undelete->toolTip()), patience);
        undelete->trigger();
    }
    QVERIFY(nodeOf(what) != nullptr);
    QCOMPARE(shape(e), shown);
    const QString after = dir.filePath(QStringLiteral("after.cml"));
    QVERIFY(e.window->saveAs(after));
    QCOMPARE(textOf(after), text);
    QCOMPARE(readElsewhere(after), textOf(after, true));
}

// A loop copied and pasted behind itself: two loops of the same name, each with its own
// control variable, as the reader takes them.
void TestLoopEdits::copyOfALoopPastesBesideIt()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loops.cml"));
    QVERIFY(QFile::copy(fixture("loops.cml"), file));
    OpenedEditor e(file);
    QVERIFY(e.opened);
    e.window->autosaveTimer->stop();
    QAction *copy = editAction(e, "Copy configuration item/section");
    QAction *paste = editAction(e, "Paste configuration item/section");
    QVERIFY(copy && paste && copy->shortcuts().contains(QKeySequence("Ctrl+Ins")));
    cml_node *loop = nodeOf("loop");
    clickOn(e, itemOf(loop));
    QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), patience);
    QTest::keyClick(e.window->treeView(), Qt::Key_Insert, Qt::ControlModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(paste->isEnabled(), qPrintable(paste->toolTip()), patience);
    QTest::keyClick(e.window->treeView(), Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(loop->next && loop->next->type == cml_fors);
    const QString saved = dir.filePath(QStringLiteral("saved.cml"));
    QVERIFY(e.window->saveAs(saved));
    const QByteArray text = textOf(saved);
    QCOMPARE(text.count("for i in { 1 }"), 2);
    QCOMPARE(readElsewhere(saved), textOf(saved, true));
}

// Where the clipboard would not read, Paste is greyed and its tip gives the engine's reason.
void TestLoopEdits::refusedPasteSaysWhy()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loops.cml"));
    QVERIFY(QFile::copy(fixture("loops.cml"), file));
    OpenedEditor e(file);
    QVERIFY(e.opened);
    e.window->autosaveTimer->stop();
    QAction *paste = editAction(e, "Paste configuration item/section");
    QVERIFY(paste);
    clickOn(e, itemOf(nodeOf("loop")));
    QTRY_VERIFY(editAction(e, "Copy configuration item/section")->isEnabled());
    QTest::keyClick(e.window->treeView(), Qt::Key_Insert, Qt::ControlModifier);
    QVERIFY(llcfg.clipboard());
    // A loop of a system's body at the top level, beside a data variable.
    clickOn(e, itemOf(son(llcfg.root(), cml_vari, "dv")));
    QTRY_VERIFY_WITH_TIMEOUT(paste->toolTip().contains("CMLT-770-E Current node has different context"), patience);
    QVERIFY(!paste->isEnabled());
    QVERIFY(paste->statusTip().contains("CMLT-770-E"));
    // Where it reads, nothing is said.
    clickOn(e, itemOf(nodeOf("loop")));
    QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), patience);
    QVERIFY(paste->statusTip().isEmpty());
    QCOMPARE(paste->toolTip(), QStringLiteral("Paste configuration item/section"));
}

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--load") {
        QCoreApplication app(argc, argv);
        initialiseLibrary(argv);
        if (!install_schema_tables() || llcfg.init(nullptr, nullptr) != 0 || llcfg.load(argv[2]) != 0)
            return 1;
        return llcfg.save(argv[3], SAVE_READ_BACK, true) < 0 ? 1 : 0;
    }
    QApplication app(argc, argv);
    TestLoopEdits test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_loopedits.moc"
