// A seeded walk through the editor's own operations: insertions of each kind at each
// place the item menu offers, renames and comments through the panes, deletion, copy and
// paste, undo and moves, Hide and Unhide, the structured comment and loop list panes. Every
// step is saved; once the editor is gone, the library loads every saved file again.
// VELKOR_WALK_SEED and VELKOR_WALK_STEPS choose another walk.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/variableeditor.h"
#include "runtime/qt/codec.h"
#include "gui/editor/createcmlnodedialog.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/shown_dialogs.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QComboBox>
#include <QTemporaryDir>
#include <QItemSelectionModel>
#include <QTextEdit>
#include <QtTest>
#include "tests/kit/patience.h"

#include <functional>
#include <random>

namespace {

using pane_fixture::fixture;

// The item current and alone selected, with the tree's focus, as a click makes it.
void select(OpenedEditor &e, TIGCMLCfg *item)
{
    TreeView *view = e.window->treeView();
    const QModelIndex index = e.window->model()->indexForItem(item, 0);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->setFocus();
}

// What other nodes name: a rename or removal would leave them pointing nowhere, which
// verification reports before any save.
bool referenced(const cml_node *node)
{
    if (node->type == cml_vars)
        return true;
    if (node->type != cml_vari)
        return false;
    return qstrcmp(node->string, "dv") == 0 || (node->parent && node->parent->type == cml_vars);
}

std::mt19937 *walkRandom = nullptr;

int below(int n)
{
    return n > 0 ? int(std::uniform_int_distribution<int>(0, n - 1)(*walkRandom)) : 0;
}

template <class T>
const T &pick(const QList<T> &list)
{
    return list[below(int(list.size()))];
}

// Names as users type them: good ones, taken ones, ones at and past the reader's length,
// ones outside the name syntax or the 8-bit set. No "*" and no case renamed: a branch the
// switch takes lends its definitions to what follows the switch, which the engine's tests
// do not see.
const QStringList names = {QStringLiteral("a"),
                           QStringLiteral("lan"),
                           QStringLiteral("w2"),
                           QStringLiteral("x-y_z"),
                           QStringLiteral("n") + QString(62, 'x'),
                           QStringLiteral("n") + QString(63, 'x'),
                           QStringLiteral("bad name"),
                           QStringLiteral("9x"),
                           QStringLiteral("$dv"),
                           QString::fromUtf8("č"),
                           QString::fromUtf8("中")};

const QStringList comments = {QString(),
                              QStringLiteral(" short"),
                              QStringLiteral("two\nlines"),
                              QStringLiteral("{"),
                              QStringLiteral("}"),
                              QStringLiteral("# twice"),
                              QStringLiteral(" ") + QString(4097, 'c'),
                              QStringLiteral(" ") + QString(4098, 'c'),
                              QString(5000, 'c'),
                              QString::fromUtf8(" žluťoučký"),
                              QString::fromUtf8(" 中")};

// Answers every window the walk opens: the node creation dialog with a candidate of its
// list and a name, text questions with a name, boxes with Yes or OK.
struct Answers
{
    Answers()
        : shown([](QWidget *w) {
              return qobject_cast<CreateCmlNodeDialog *>(w) || qobject_cast<StringInputDialog *>(w)
                     || qobject_cast<QMessageBox *>(w);
          },
                [this](QWidget *w) { answer(w); })
    {
    }
    void answer(QWidget *w)
    {
        if (auto *dialog = qobject_cast<CreateCmlNodeDialog *>(w)) {
            QListWidget *list = dialog->listWidget;
            if (list->count() > 0)
                list->setCurrentRow(below(list->count()));
            if (dialog->editorStackedWidget->isEnabled()) {
                QLineEdit *name = dialog->editorStackedWidget->currentWidget() == dialog->comboEditorPage
                                      ? dialog->nameCombo->lineEdit()
                                      : dialog->nameEdit;
                name->setText(pick(names));
            }
            (dialog->okButton->isEnabled() ? dialog->okButton : dialog->cancelButton)->click();
        } else if (auto *input = qobject_cast<StringInputDialog *>(w)) {
            // One in four questions is cancelled: a question that asks again ends.
            if (below(4) == 0) {
                input->reject();
            } else {
                input->textEdit->setPlainText(pick(names));
                input->accept();
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->buttons().value(0);
            // A text refused in its own question keeps that question open: it is answered again.
            QPointer<StringInputDialog> refused = qobject_cast<StringInputDialog *>(box->parentWidget());
            button->click();
            if (refused)
                QTimer::singleShot(0, refused, [this, refused] {
                    if (refused && refused->isVisible())
                        answer(refused);
                });
        }
    }
    ShownDialogs shown;
};

void collect(TIGCMLCfg *item, QList<TIGCMLCfg *> &items)
{
    items << item;
    for (int row = 0; row < item->childCount(); ++row)
        if (auto *child = qobject_cast<TIGCMLCfg *>(item->child(row)))
            collect(child, items);
}

QList<TIGCMLCfg *> itemsWhere(OpenedEditor &e, const std::function<bool(TIGCMLCfg *)> &keep)
{
    QList<TIGCMLCfg *> all, kept;
    collect(e.window->rootItem(), all);
    for (TIGCMLCfg *item : all)
        if (keep(item))
            kept << item;
    return kept;
}

// The field of the item's pane that renames its node, if it has one: the name fields
// stop at 64 characters, the value fields take far more.
QLineEdit *renamingField(QWidget *pane)
{
    for (QLineEdit *field : pane->findChildren<QLineEdit *>())
        if (field->maxLength() == 64)
            return field;
    return nullptr;
}

const int kinds[] = {16, 32, 64, 128, 256, 1024, 2048};

// One step; its description for the report.
QString step(OpenedEditor &e)
{
    const int what = below(22);
    if (what >= 20) {
        // Hide or show again what the item menu offers it for: a definition still applied
        // stays shown.
        QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *i) { return i->node && i->node->parent; });
        if (items.isEmpty())
            return QStringLiteral("nothing to hide");
        TIGCMLCfg *item = pick(items);
        // With the window active, as the menu's user has it.
        pane_fixture::select(e, {item});
        if (!item->hideIsEnabled())
            return QStringLiteral("no hiding of ") + item->path();
        const bool hide = !item->hide();
        const QString path = item->path();
        item->setHide(hide);
        return QStringLiteral("%1 %2").arg(hide ? "hide" : "unhide", path);
    }
    if (what < 9) {
        QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *) { return true; });
        TIGCMLCfg *item = pick(items);
        select(e, item);
        QList<int> offered;
        for (int kind : kinds)
            for (int place : {1, 2, 4})
                if (item->isActionEnabled(kind | place) == 1)
                    offered << (kind | place);
        if (offered.isEmpty())
            return QStringLiteral("nothing offered at ") + item->path();
        const int id = pick(offered);
        item->performAction(id);
        return QStringLiteral("insert %1 at %2 of ").arg(id & ~0xf).arg(id & 0xf) + item->path();
    }
    if (what < 12) {
        QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *i) {
            return i->node && i->node->parent && i->node->type != cml_comm && i->node->type != cml_item
                   && i->node->type != cml_case && !referenced(i->node);
        });
        if (items.isEmpty())
            return QStringLiteral("nothing to rename");
        TIGCMLCfg *item = pick(items);
        item->showDetail();
        QLineEdit *field = item->detail ? renamingField(item->detail) : nullptr;
        const QString name = pick(names);
        if (field && field->isEnabled()) {
            QGuiApplication::clipboard()->setText(name);
            field->selectAll();
            field->paste();
        }
        item->hideDetail();
        return QStringLiteral("rename %1 to %2").arg(item->path(), name.left(70));
    }
    if (what < 14) {
        QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *i) { return i->node && i->node->type == cml_comm; });
        if (items.isEmpty())
            return QStringLiteral("no comment");
        TIGCMLCfg *item = pick(items);
        item->showDetail();
        const QString text = pick(comments) + (below(3) == 0 ? QStringLiteral("\n") + pick(comments) : QString());
        if (auto *pane = qobject_cast<CommentDetail *>(item->detail.data())) {
            pane->commentEdit->setPlainText(text);
            QMetaObject::invokeMethod(pane, "textChanged");
        }
        item->hideDetail();
        return QStringLiteral("comment %1 as %2 characters").arg(item->path()).arg(text.size());
    }
    if (what < 16) {
        QList<TIGCMLCfg *> items =
            itemsWhere(e, [](TIGCMLCfg *i) { return i->node && i->node->parent && !referenced(i->node); });
        if (items.isEmpty())
            return QStringLiteral("nothing to remove");
        TIGCMLCfg *item = pick(items);
        select(e, item);
        if (!item->removeIsEnabled())
            return QStringLiteral("no removal of ") + item->path();
        const QString path = item->path();
        item->removeThisNodeAction();
        return QStringLiteral("remove ") + path;
    }
    if (what < 18) {
        QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *i) { return i->node && i->node->parent; });
        if (items.isEmpty())
            return QStringLiteral("nothing to copy");
        TIGCMLCfg *from = pick(items);
        select(e, from);
        if (!from->copyIsEnabledProperty())
            return QStringLiteral("no copy of ") + from->path();
        const QString path = from->path();
        const bool cut = below(2) == 0 && !referenced(from->node) && from->cutIsEnabled();
        if (cut)
            from->cut();
        else
            from->copy();
        TIGCMLCfg *to = pick(itemsWhere(e, [](TIGCMLCfg *) { return true; }));
        select(e, to);
        if (!to->pasteIsEnabled())
            return QStringLiteral("%1 %2, no paste at %3").arg(cut ? "cut" : "copy", path, to->path());
        to->paste();
        return QStringLiteral("%1 %2, paste at %3").arg(cut ? "cut" : "copy", path, to->path());
    }
    if (what < 19) {
        TIGCMLCfg *item = pick(itemsWhere(e, [](TIGCMLCfg *) { return true; }));
        select(e, item);
        if (!item->undeleteIsEnabled())
            return QStringLiteral("nothing to undo");
        item->undelete();
        return QStringLiteral("undo a removal");
    }
    QList<TIGCMLCfg *> items = itemsWhere(e, [](TIGCMLCfg *i) { return i->node && i->node->parent; });
    if (items.isEmpty())
        return QStringLiteral("nothing to move");
    TIGCMLCfg *item = pick(items);
    select(e, item);
    const bool up = below(2) == 0;
    if (up ? !item->moveUpIsEnabled() : !item->moveDownIsEnabled())
        return QStringLiteral("no move of ") + item->path();
    const QString path = item->path();
    if (up)
        item->moveUp();
    else
        item->moveDown();
    return QStringLiteral("move %1 %2").arg(path, up ? "up" : "down");
}

// The structured comment pane and a loop's "_all_" pane, which the steps above pass by.
// What a group's pane shows must be the group's lines: those that differ are kept here.
QStringList groupPaneFaults;

bool loopList(const TIGCMLCfg *i)
{
    const cml_node *n = i->node;
    return n && n->type == cml_vari && !(n->flags & CML_PARAM) && n->parent && n->parent->type == cml_fors
           && cml_fixed_son(n->parent, n);
}

QString paneStep(OpenedEditor &e)
{
    if (below(2) == 0) {
        QList<TIGCMLCfg *> groups = itemsWhere(e, [](TIGCMLCfg *i) { return i->node && isStructuredComment(i->node); });
        if (groups.isEmpty()) {
            // A copy of a run of two comment lines or more makes it a group.
            QList<TIGCMLCfg *> runs = itemsWhere(e, [](TIGCMLCfg *i) {
                return i->node && i->node->type == cml_comm && !isStructuredComment(i->node) && !i->isReadOnly();
            });
            if (runs.isEmpty())
                return QStringLiteral("no comment to group");
            TIGCMLCfg *run = pick(runs);
            const QString path = run->path();
            if (run->nodeLength < 2) {
                run->showDetail();
                if (auto *pane = qobject_cast<CommentDetail *>(run->detail.data())) {
                    pane->commentEdit->setPlainText(pane->commentEdit->toPlainText() + QLatin1Char('\n')
                                                    + pick(comments));
                    QMetaObject::invokeMethod(pane, "textChanged");
                }
                run->hideDetail();
            }
            // Copied from the tree, as Ctrl+C there: the window and its tree have the focus.
            e.window->activateWindow();
            (void)QTest::qWaitForWindowActive(e.window);
            select(e, run);
            (void)QTest::qWaitFor([run] { return run->treeHasFocus(); }, patience);
            if (!run->copyIsEnabledProperty())
                return QStringLiteral("no copy of ") + path;
            run->copy();
            return QStringLiteral("copy the comment run ") + path;
        }
        TIGCMLCfg *group = pick(groups);
        const QString path = group->path();
        group->showDetail();
        auto *pane = qobject_cast<CommentDetail *>(group->detail.data());
        if (!pane)
            return QStringLiteral("no pane of the group ") + path;
        QStringList lines;
        for (cml_node *c = group->node->son; c; c = c->next)
            lines << from8bit(c->string).remove(QRegularExpression(QStringLiteral("^# ?")));
        if (pane->commentEdit->toPlainText() != lines.join(QLatin1Char('\n')))
            groupPaneFaults << path;
        // Typed at the end of what is shown, or in place of it.
        const QString typed = pick(comments);
        pane->commentEdit->setPlainText(below(2) == 0 ? pane->commentEdit->toPlainText() + QLatin1Char('\n') + typed
                                                      : typed);
        QMetaObject::invokeMethod(pane, "textChanged");
        group->hideDetail();
        return QStringLiteral("group %1 with %2 characters").arg(path).arg(typed.size());
    }
    QList<TIGCMLCfg *> lists = itemsWhere(e, loopList);
    if (lists.isEmpty())
        return QStringLiteral("no loop");
    TIGCMLCfg *item = pick(lists);
    const QString path = item->path();
    item->showDetail();
    auto *value = item->detail ? item->detail->findChild<VariableEditor *>() : nullptr;
    QString done = QStringLiteral("no list pane of ") + path;
    if (value) {
        const int kind = below(value->editTypeCombo->count());
        value->editTypeCombo->setCurrentIndex(kind);
        done = QStringLiteral("list %1 as kind %2").arg(path).arg(kind);
        if (value->listEditor && QMetaObject::invokeMethod(value->listEditor, "appendListNode")) {
            const QList<ElemEditor *> members = value->listEditor->memberEditors();
            if (!members.isEmpty() && members.last()->lineEditorWidget()) {
                const QString member = below(2) == 0 ? QString::number(below(100)) : pick(names);
                members.last()->lineEditorWidget()->setText(member);
                done += QStringLiteral(", member ") + member.left(70);
            }
        }
    }
    item->hideDetail();
    return done;
}

}  // namespace

class TestEditWalk : public QObject
{
    Q_OBJECT

private slots:
    void everySavedStepLoads();
};

void TestEditWalk::everySavedStepLoads()
{
    const unsigned seed = qEnvironmentVariableIsSet("VELKOR_WALK_SEED") ? qEnvironmentVariableIntValue("VELKOR_WALK_SEED")
                                                                       : 96u;
    const int steps = qEnvironmentVariableIsSet("VELKOR_WALK_STEPS") ? qEnvironmentVariableIntValue("VELKOR_WALK_STEPS")
                                                                    : 2500;
    std::mt19937 generator(seed);
    walkRandom = &generator;
    QTemporaryDir dir;
    QStringList done;
    {
        OpenedEditor e(fixture("readback.cml"));
        QVERIFY(e.opened);
        Answers answers;
        e.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.window));
        for (int i = 0; i < steps; ++i) {
            done << (i % 8 == 7 ? paneStep(e) : step(e));
            const QString file = dir.filePath(QStringLiteral("step-%1.cml").arg(i));
            // Scratch files: the walk's thousands of saves need no sync to the disk.
            QVERIFY2(llcfg.save(QFile::encodeName(file).constData(), SAVE_SCRATCH, true) == 0, qPrintable(done.last()));
        }
    }
    // The walk went through both panes, not only past them.
    QVERIFY2(!done.filter(QRegularExpression(QStringLiteral("^group "))).isEmpty()
                 && !done.filter(QRegularExpression(QStringLiteral("^list "))).isEmpty(),
             qPrintable(done.filter(QRegularExpression(QStringLiteral("group|list|loop"))).join('\n')));
    QVERIFY2(groupPaneFaults.isEmpty(), qPrintable(QStringLiteral("group panes not showing their lines: ")
                                                   + groupPaneFaults.join(QStringLiteral(", "))));
    for (int i = 0; i < steps; ++i) {
        const QString file = dir.filePath(QStringLiteral("step-%1.cml").arg(i));
        LogHandler::setCapture(true, 4);
        const int errors = llcfg.load(QFile::encodeName(file).constData());
        LogHandler::setCapture(false, 4);
        if (errors == 0)
            continue;
        QFile saved(file);
        saved.open(QIODevice::ReadOnly);
        QFAIL(qPrintable(QStringLiteral("seed %1, step %2 saved a file that does not load:\n").arg(seed).arg(i)
                         + done.mid(std::max(0, i - 5), std::min(i + 1, 6)).join('\n') + QStringLiteral("\n----\n")
                         + LogHandler::capturedMessages().join('\n') + QStringLiteral("\n----\n")
                         + QString::fromLatin1(saved.readAll())));
    }
}

QTEST_MAIN(TestEditWalk)
#include "test_editwalk.moc"
