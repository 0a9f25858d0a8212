/*
 * Carries out the edits behind the tree items' actions on both the engine's node tree and the
 * GUI's item tree. An add first places the engine's insert position with prepareInsert, then has
 * llcfg create the node there, and insertNode gives that node an item at the matching row. The
 * position is state shared with the dialogs, so it is placed again after one has run. Nodes point
 * back to their items through host pointers that may be stale, so childHolding checks them against
 * a parent's real rows. The one TreeEditor also keeps the undo groups and the clipboard count
 * between calls, and the TIGCMLCfg methods at the end forward to it.
 */
#include "gui/cmltree/treeediting.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailparent.h"
#include "gui/editor/createcmlnodedialog.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/shellquote.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "runtime/qt/codec.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// A comment counts too, so one standing between two parameters does not end the run of parameters.
// Null gives false, which lets a walk over next stop at the last sibling.
bool isParam(cml_node *n)
{
    return n && ((n->type == cml_vari && (n->flags & CML_PARAM)) || n->type == cml_comm);
}

// Engine refusals come as coded messages; these collect them around one call.
struct Capture
{
    // Clears first, so that text() holds nothing said before this call. Captures do not nest: an
    // inner one wipes what the outer has collected, and its end switches capturing off for both.
    Capture()
    {
        LogHandler::clearCaptured();
        LogHandler::setCapture(true, 4);
    }
    ~Capture() { LogHandler::setCapture(false, 4); }
    QString text() const { return LogHandler::capturedMessages().join(QLatin1Char('\n')); }
    bool any() const { return !LogHandler::capturedMessages().isEmpty(); }
};

// A capture of its own for a question the tool buttons ask as they refresh, which a box
// shown inside another capture may make them do: that capture gets back what it had.
struct AsideCapture
{
    // Members are initialised before the constructor's body runs, so these three hold the state
    // from before setCapture changes it.
    const bool was = LogHandler::isCapturing();
    const int level = LogHandler::captureLevel();
    const QStringList kept = LogHandler::capturedMessages();
    AsideCapture() { LogHandler::setCapture(true, 4); }
    ~AsideCapture()
    {
        // The level goes back first, capturing stops only if it was off before, and the kept
        // messages overwrite those gathered in between.
        LogHandler::setCaptureLevel(level);
        if (!was)
            LogHandler::suspendCapture();
        LogHandler::capturedMessages() = kept;
    }
    QString text() const { return LogHandler::capturedMessages().join(QLatin1Char('\n')); }
};

// The child of parent whose run holds node, or null: host pointers of nodes without an
// item in this parent are not trusted. The parent's sons are made first, which sets them.
TIGCMLCfg *childHolding(TIGCMLCfg *parent, cml_node *node)
{
    if (!parent || !node)
        return nullptr;
    const int rows = parent->childCount();
    if (rows > 0)
        parent->child(0);
    void *host = cml_host_item(node);
    if (!host)
        return nullptr;
    // The host pointer is compared as a bare address and is cast only once a live child turns out
    // to have it, so a stale pointer is not followed.
    for (int row = 0; row < rows; ++row)
        if (parent->child(row) == host)
            return static_cast<TIGCMLCfg *>(host);
    return nullptr;
}

// The item showing node, found down from the tree's top: a node kept for an undo may hold
// the address of an item gone since, and so may the nodes below it.
TIGCMLCfg *shownItem(TIGCMLCfg *top, cml_node *node)
{
    // Recurses up the node's parents to top and resolves downwards from there, checking the item
    // at each level. If one ancestor shows no item, the result is null for everything below it.
    if (!top || !node)
        return nullptr;
    if (top->node == node)
        return top;
    return node->parent ? childHolding(shownItem(top, node->parent), node) : nullptr;
}

// The list can be shorter than rows, since an index without a TIGCMLCfg behind it is left out;
// without a model it is empty.
QList<TIGCMLCfg *> itemsOfRows(TIGCMLCfg *item, const QModelIndexList &rows)
{
    QList<TIGCMLCfg *> items;
    if (!item->model)
        return items;
    for (const QModelIndex &index : rows)
        if (auto *found = qobject_cast<TIGCMLCfg *>(item->model->itemFromIndex(index)))
            items << found;
    return items;
}

// The engine's own messages say why; without any there is nothing to show.
void addingFailed(TIGCMLCfg *item, const Capture &capture)
{
    if (capture.any())
        OwnedMsgBox::critical(item->editorWindow(), title, QStringLiteral("Adding item failed.\n\n") + capture.text(),
                              QMessageBox::Ok);
}

}  // namespace

void installTreeEditing()
{
    // The editor is a function's static object, so the pointer handed over stays valid until the
    // program ends.
    TreeEditing::install(&TreeEditor::instance());
}

TreeEditor &TreeEditor::instance()
{
    // One instance for all items: a removal through one item must be undoable through another, and
    // a paste must know how many nodes were copied elsewhere.
    static TreeEditor editor;
    return editor;
}

void TreeEditor::failureBox(TIGCMLCfg *item, const QString &text, bool critical)
{
    if (critical)
        OwnedMsgBox::critical(item->editorWindow(), title, text, QMessageBox::Ok);
    else
        OwnedMsgBox::warning(item->editorWindow(), title, text, QMessageBox::Ok);
}

// Sets the engine's position for the next add, paste or new comment; 0 means it is set, and
// callers take any other value as a refusal. The item itself must not be null, but its node may
// be. The actionKind 1024 is what the comment-adding callers pass.
int TreeEditor::prepareInsert(TIGCMLCfg *item, int appendType, int actionKind)
{
    cml_node *node = item->node;
    if (!node)
        return -1;
    switch (appendType) {
    case 2:
        if (node->type == cml_item || node->type == cml_vari || node->type == cml_incl)
            return 1;
        if (node->type == cml_comm)
            return -1;
        // Position 1 serves as the test whether the node can be entered at all; only then does the
        // position move to 2. A node that refuses falls through to the place behind it.
        if (llcfg.setPosition(node, 1) == 0)
            return llcfg.setPosition(node, 2);
        [[fallthrough]];
    case 4:
        // An item may stand for a run of comment nodes. Starting from the run's last node keeps
        // the new node from splitting the run.
        return llcfg.setPosition(item->lastNode(node), 0);
    case 1:
        if (node->type == cml_comm)
            return -1;
        // The parameters of a cml_vars node lead its body, so a new first son goes behind them,
        // except for a comment, which may stand in front. With the sons parameter, comment,
        // parameter, statement, the position ends up behind the third.
        if (node->type != cml_vars || actionKind == 1024 || !isParam(node->son))
            return llcfg.setPosition(node, 1);
        {
            cml_node *last = node->son;
            while (isParam(last->next))
                last = last->next;
            return llcfg.setPosition(last, 0);
        }
    default:
        return -1;
    }
}

// Makes the item for a node the engine has already linked in, and puts it into the item tree where
// appendType says. For 4 the item is the sibling in front, for 1 and 2 it is the parent. Returns
// null when there is no parent to insert into.
TIGCMLCfg *TreeEditor::insertNode(TIGCMLCfg *item, cml_node *node, int appendType, int nodeLength)
{
    auto *added = new TIGCMLCfg(nullptr, item->detailStack, node, true);
    added->nodeLength = std::max(1, nodeLength);
    cml_node *n = node;
    // Every node of the run points to the same item, so a lookup from a middle line of a comment
    // run finds it as well.
    for (int i = 0; i < added->nodeLength && n; ++i, n = n->next)
        cml_set_host_item(n, added);
    TIGCMLCfg *parent = item;
    int row = -1;
    if (appendType == 4) {
        parent = item->parentCfg();
        row = item->row() + 1;
    } else if (appendType == 1) {
        row = 0;
        // First son does not mean row 0, since parameters may stand in front. The row follows the
        // last earlier sibling that has an item: with earlier siblings held at rows 0 and 1 it
        // becomes 2. Siblings without an item do not count.
        for (cml_node *b = node->parent ? node->parent->son : nullptr; b && b != node; b = b->next)
            if (TIGCMLCfg *holder = childHolding(item, b))
                row = holder->row() + 1;
    }
    if (!parent) {
        delete added;
        return nullptr;
    }
    parent->insertChild(added, row, false);
    TreeModelBase *model = added->model;
    // With no model, or one whose signals are blocked, the item is inserted but selection, focus
    // and view stay as they are.
    if (!model || model->signalsBlocked())
        return added;
    model->refresh();
    // The old selection goes first, because remove, setHide and copy work on the selected rows and
    // would otherwise take the former ones along.
    if (TreeView *view = model->view()) {
        view->clearSelection();
        added->makeCurrent();
        view->setFocus(Qt::OtherFocusReason);
    }
    added->refreshAfterChange();
    return added;
}

void TreeEditor::addNode(TIGCMLCfg *item, int nodeType, int appendType)
{
    addNode(item, nodeType, appendType, QString(), QString());
}

// The position is tried before the dialog opens, so a place that takes no node shows no dialog.
// Returns null on a refusal, a cancel or a failed add.
TIGCMLCfg *TreeEditor::addNode(TIGCMLCfg *item, int nodeType, int appendType, const QString &chosenType,
                               const QString &chosenName)
{
    if (!item || prepareInsert(item, appendType, 0) != 0)
        return nullptr;
    CreateCmlNodeDialog dialog(CreateCmlNodeDialog::NodeType(nodeType), llcfg.current(), nullptr, chosenType,
                               chosenName);
    if (execOwned(dialog) != QDialog::Accepted)
        return nullptr;
    // addRecord places the position itself. A taken name may be swapped for a free one only when
    // the caller supplied a name; one the user typed unprompted goes to the engine as it is.
    if (nodeType == CreateCmlNodeDialog::ItemOrSection)
        return addRecord(item, dialog.chosenRecord, dialog.name(), appendType, !chosenName.isEmpty());
    // The dialog's completion moved the engine's position: place it again.
    if (prepareInsert(item, appendType, 0) != 0)
        return nullptr;
    // Starts as a failure, so a missing choice or a name that cannot be converted ends in the
    // error branch although no engine call was made.
    int rc = -1;
    {
        Capture capture;
        if (nodeType == CreateCmlNodeDialog::VariableApplication) {
            cml_node *definition = dialog.chosenNode;
            // The definition holds its name without the dollar sign while the application needs
            // it: a definition named lan is applied as $lan.
            if (definition && definition->type == cml_vars && definition->string)
                rc = llcfg.addVarApp((QByteArray("$") + definition->string).constData());
        } else if (nodeType == CreateCmlNodeDialog::VariableDefinition && dialog.chosenRecord) {
            // The dialog refused a name the configuration cannot hold.
            const std::optional<ApplianceText> name = ApplianceText::of(dialog.name()), type = ApplianceText::of(dialog.type());
            if (name && type)
                rc = llcfg.addSectVar(name->constData(), type->constData(), dialog.chosenRecord);
        }
        if (rc != 0) {
            // A definition further down the body is not seen from here, and the engine
            // refuses that without a message of its own.
            if (!capture.any() && nodeType == CreateCmlNodeDialog::VariableApplication && dialog.chosenNode)
                failureBox(item,
                           QStringLiteral("Adding item failed.\n\nThe section variable $%1 is not defined above "
                                          "this place: apply it below its definition.")
                               .arg(from8bit(dialog.chosenNode->string)),
                           true);
            else
                addingFailed(item, capture);
            return nullptr;
        }
    }
    // After a successful add the engine's current node is the new one, so it is read from there.
    return insertNode(item, llcfg.current(), appendType, 1);
}

// Adds without a dialog, for callers that already know the record. A name in use is replaced by a
// free one instead of being refused.
TIGCMLCfg *TreeEditor::addSection(TIGCMLCfg *item, cdf_node *record, const QString &name, int appendType)
{
    return addRecord(item, record, name, appendType, true);
}

// Shared end of the dialog and the direct way of adding a section or an item. A record of any
// other type leaves rc at -1 and so counts as a failure.
TIGCMLCfg *TreeEditor::addRecord(TIGCMLCfg *item, cdf_node *record, const QString &name, int appendType,
                                 bool makeUnique)
{
    if (!record || prepareInsert(item, appendType, 0) != 0)
        return nullptr;
    int rc = -1;
    {
        Capture capture;
        const std::optional<ApplianceText> wanted = ApplianceText::of(name);
        // An empty name gives mode 0 and passes no name on, a lone star gives mode 1, and any
        // other name gives mode 2. Only mode 2 looks for a free name.
        const int mode = name.isEmpty() ? 0 : (name == QLatin1String("*") ? 1 : 2);
        if (!wanted) {
            OwnedMsgBox::critical(item->editorWindow(), title,
                                  QStringLiteral("Adding item failed.\n\n") + unsendableTextRefusal(QStringLiteral("The name"), name),
                                  QMessageBox::Ok);
            return nullptr;
        }
        if (record->type == cdf_sect) {
            if (mode == 2 && makeUnique) {
                // No free name (one too long, say): the engine has said why.
                if (const char *free = llcfg.freeSectionName(record, wanted->constData()))
                    rc = llcfg.addSection(record, 2, free);
            } else
                rc = llcfg.addSection(record, mode, mode ? wanted->constData() : nullptr);
        } else if (record->type == cdf_item) {
            rc = llcfg.addItem(record);
        }
        if (rc != 0) {
            addingFailed(item, capture);
            return nullptr;
        }
    }
    return insertNode(item, llcfg.current(), appendType, 1);
}

void TreeEditor::addDataVar(TIGCMLCfg *item, int appendType)
{
    addDataVar(item, appendType, QString());
}

// An empty name lets the engine pick a free one. Failures return null without a box, as the
// captured messages are not shown here.
TIGCMLCfg *TreeEditor::addDataVar(TIGCMLCfg *item, int appendType, const QString &name)
{
    if (prepareInsert(item, appendType, 0) != 0)
        return nullptr;
    const std::optional<ApplianceText> given = ApplianceText::of(name);
    if (!given)
        return nullptr;
    const QByteArray wanted = name.isEmpty() ? QByteArray(llcfg.freeName(0)) : given->bytes();
    cml_node *node;
    {
        Capture capture;
        node = llcfg.addDataVar(wanted.constData());
    }
    return node ? insertNode(item, node, appendType, 1) : nullptr;
}

void TreeEditor::addFor(TIGCMLCfg *item, int appendType)
{
    if (prepareInsert(item, appendType, 0) != 0)
        return;
    const QByteArray name(llcfg.freeName(2));
    cml_node *loop = llcfg.addFor(name.constData());
    if (!loop)
        return;
    // An empty braced list to fill in.
    cml_node *list = loop->son && loop->son->next ? loop->son->next->next : nullptr;
    // The list is the loop's third son. The steps to it are checked for null, so a loop with fewer
    // sons is still inserted, just without this setting.
    if (list && list->son)
        list->son->content = 101;
    insertNode(item, loop, appendType, 1);
}

// Unlike the other adds this one places no position here: the item's own addInclude takes over,
// and the null path makes it ask the user for the file.
void TreeEditor::addInclude(TIGCMLCfg *item, int appendType)
{
    if (item)
        item->addInclude(QString(), appendType, 1);
}

void TreeEditor::addComment(TIGCMLCfg *item, int appendType)
{
    // Passing 1024 lets a comment go in front of the parameters of a cml_vars node, where other
    // nodes are placed behind them.
    if (prepareInsert(item, appendType, 1024) != 0)
        return;
    if (cml_node *comment = llcfg.addComment("#"))
        insertNode(item, comment, appendType, 1);
}

// Adds either a branch or a whole switch, depending on where it is called. Behind a case, or
// inside a switch, it adds a branch with a free label; anywhere else it asks for the control
// variable and creates a switch. So appendType 4 on a case gives a sibling branch, while 2 on the
// same case gives a switch inside it.
void TreeEditor::addSwitchCase(TIGCMLCfg *item, int appendType)
{
    if (prepareInsert(item, appendType, 0) != 0)
        return;
    const unsigned type = item->node->type;
    if ((appendType == 4 && type == cml_case) || ((appendType == 1 || appendType == 2) && type == cml_swis)) {
        Capture capture;
        const QByteArray label(llcfg.freeName(3));
        if (cml_node *branch = llcfg.addCase(2, label.constData()))
            insertNode(item, branch, appendType, 1);
        else
            failureBox(item, QStringLiteral("Failed to create the case branch.\n\n") + capture.text(), false);
        return;
    }
    // The configuration's 8-bit set: a character outside it is refused in the box.
    const QString text = StringInputDialog::getText(
        item->editorWindow(), title, QStringLiteral("Enter the control variable (including the leading '$')"), QString(),
        0, 0, [](const QString &typed) { return unsendableTextRefusal(QStringLiteral("The control variable"), typed); });
    // Null means the box was cancelled. The position is placed again because the box ran in
    // between. The conversion below is dereferenced unchecked and relies on the box having refused
    // text that cannot be converted.
    if (text.isNull() || prepareInsert(item, appendType, 0) != 0)
        return;
    Capture capture;
    if (cml_node *sw = llcfg.addSwitch(ApplianceText::of(text)->constData()))
        insertNode(item, sw, appendType, 1);
    else
        failureBox(item, QStringLiteral("Failed to create the switch construct.\n\n") + capture.text(), false);
}

// The form the actions use: it asks first, saves for undelete, covers the whole selection and
// refreshes the view.
void TreeEditor::remove(TIGCMLCfg *item)
{
    remove(item, false, true, 0, false, true);
}

// Removes the selection, or just this item with onlyThis. With force no question is asked, and
// with save the nodes can be undeleted. The group is 0 for a removal that starts an undo step and
// 2 for one that belongs to the step before it.
void TreeEditor::remove(TIGCMLCfg *item, bool force, bool save, int group, bool onlyThis, bool refreshView)
{
    if (!onlyThis) {
        const QModelIndexList rows = item->selectedRows(2);
        if (rows.isEmpty())
            return;
        // The flag keeps a second removal of several items from starting while the question is
        // open or the loop runs. With a single selected row the code below removes item itself.
        if (rows.size() > 1 && !multipleDeletion) {
            // Every item is known before the first goes: the rows shift under removals.
            const QList<QPointer<TIGCMLCfg>> items = [&] {
                // A QPointer turns null when its item is destroyed, so the loop can skip one that
                // went along with an earlier removal.
                QList<QPointer<TIGCMLCfg>> list;
                for (TIGCMLCfg *i : itemsOfRows(item, rows))
                    list << i;
                return list;
            }();
            multipleDeletion = true;
            if (MessageBox::warning(item->editorWindow(), title,
                                    QStringLiteral("Do you really want to delete %1 selected nodes?").arg(rows.size()),
                                    QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
                == QMessageBox::Yes) {
                bool first = true;
                for (const QPointer<TIGCMLCfg> &i : items) {
                    if (!i)
                        continue;
                    // The first item gets group 0 and the others 2. Three items give 0, 2, 2;
                    // undelete reads them newest first and stops at the 0, so a single undo brings
                    // back all three.
                    remove(i, true, true, first ? 0 : 2, true, true);
                    first = false;
                }
            }
            multipleDeletion = false;
            return;
        }
    }
    cml_node *node = item->node;
    // Asked before the question, so a node the engine will not delete does not lead to a box.
    if (!node || llcfg.testDelete(node) != 0)
        return;
    if (!force
        && MessageBox::warning(item->editorWindow(), title,
                               QStringLiteral("Do you really want to delete selected node?\n(")
                                   + item->data(0, Qt::DisplayRole).toString() + QLatin1Char(')'),
                               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
               != QMessageBox::Yes)
        return;
    // Read while the item is still in the tree; once it is taken out it can no longer tell its
    // row, parent or window.
    const int row = item->row();
    TIGCMLCfg *parent = item->parentCfg();
    GCMLWidget *window = item->editorWindow();
    TreeModelBase *model = item->model;
    QList<cml_node *> run;
    // The run is listed before the first removal, since the next pointer of a removed node no
    // longer leads along the run.
    for (cml_node *n = node; n && run.size() < item->nodeLength; n = n->next)
        run << n;
    delete item->detail.data();
    item->removeFromParent();
    item->node = nullptr;
    // The item may be the sender of the action that got here.
    item->deleteLater();
    for (int i = 0; i < run.size(); ++i) {
        cml_node *n = run[i];
        // The host pointer is cleared because the node may live on for an undelete while its item
        // is about to be destroyed.
        llcfg.setPosition(n, 0);
        cml_set_host_item(n, nullptr);
        // Bit 1 marks the lines of a run after its first. A run of three comment lines removed
        // with group 2 is stored as 2, 3, 3, and with group 0 as 0, 1, 1.
        if (save)
            undeleteGroups.insert(n, group | (i > 0 ? 1 : 0));
        llcfg.remove(n, save);
    }
    if (!refreshView)
        return;
    if (window)
        window->refreshErrorList();
    // The item that moved up into the freed row becomes current: removing row 2 of five selects
    // the former row 3. If the last row went, no other is made current here.
    if (parent && row < parent->childCount() && model && model->view())
        parent->child(row)->makeCurrent();
    if (model)
        model->refresh();
}

// Restores the newest removal in the engine first, then rebuilds items for those restored nodes
// whose parent is shown.
void TreeEditor::undelete(TIGCMLCfg *item)
{
    // One undo takes a run of removed nodes, and every run of a removal of several items.
    int count = 0;
    // Counts back to the first entry that carries neither bit, that one included. Groups read as
    // 1, 1, 0 give three nodes, one comment run. A node with no recorded group reads as 0 and is
    // restored alone.
    for (cml_undelete *u = cml_undelete_stack; u; u = u->next) {
        ++count;
        const int group = undeleteGroups.value(u->node);
        if (!(group & 1) && !(group & 2))
            break;
    }
    if (count == 0)
        return;
    std::vector<cml_node *> restored(size_t(count), nullptr);
    {
        Capture capture;
        // On failure the recorded groups stay untouched, as they are taken out only in the loop
        // below, so a later try counts the same nodes.
        if (llcfg.undelete(count, restored.data()) != 0) {
            failureBox(item, QStringLiteral("Failed to undelete the node.\n\n") + capture.text(), true);
            return;
        }
    }
    // The restored nodes may belong anywhere in the tree, not just near the item the action came
    // from, so the search starts at the top.
    TIGCMLCfg *top = item;
    while (top->parentCfg())
        top = top->parentCfg();
    // Each run came back last node first; its first node ends it.
    int length = 0;
    for (cml_node *n : restored) {
        // Counts the nodes of the run so far. With groups 1, 1, 0 the first two pass on, and the
        // third is the run's first node with a runLength of 3. Taking the group also drops its
        // entry.
        ++length;
        if (undeleteGroups.take(n) & 1)
            continue;
        const int runLength = length;
        length = 0;
        // Null also covers a node without a parent, so n->parent can be followed below. Nodes
        // whose parent shows no item are restored without one.
        TIGCMLCfg *parentItem = shownItem(top, n->parent);
        if (!parentItem)
            continue;
        TIGCMLCfg *before = nullptr;
        for (cml_node *b = n->parent->son; b && b != n; b = b->next)
            if (TIGCMLCfg *holder = childHolding(parentItem, b))
                before = holder;
        // Sons made only now have their items already.
        if (childHolding(parentItem, n))
            continue;
        // The nearest earlier sibling with an item fixes the row. Without one the run becomes the
        // first row of its parent.
        if (before)
            insertNode(before, n, 4, runLength);
        else
            insertNode(parentItem, n, 1, runLength);
    }
}

// The hide calls of the engine act on its current position, so that is set first. The top node,
// having no parent, cannot be hidden. The calls differ in their answer: hide gives 0 for success,
// unhide a node.
bool TreeEditor::hideItem(TIGCMLCfg *item, bool hide)
{
    if (!item->node || !item->node->parent || llcfg.setPosition(item->node, 0) < 0)
        return false;
    if (hide)
        return llcfg.testHide() == 0 && llcfg.hide() == 0;
    return llcfg.testUnhide() == 0 && llcfg.unhide() != nullptr;
}

// Asks until the engine accepts the name or the user cancels. The title parameter names the kind
// of section and hides the file's title constant here.
bool TreeEditor::rename(TIGCMLCfg *item, const QString &title)
{
    cml_node *node = item->node;
    if (!node)
        return false;
    QString text = node->string ? from8bit(node->string) : QString();
    QString label = QStringLiteral("Enter new name for the ") + title + QStringLiteral(" section:");
    QWidget *view = item->model ? item->model->view() : nullptr;
    for (;;) {
        // The last typed text is offered again, and from the second round on the label says that
        // the name was refused.
        text = StringInputDialog::getText(view, QStringLiteral("Name of ") + title + QStringLiteral(" section"), label,
                                          text, 1, 0, [](const QString &typed) {
                                              return unsendableTextRefusal(QStringLiteral("The section name"), typed);
                                          });
        if (text.isNull())
            return false;
        label = QStringLiteral("You entered invalid section name!\nEnter unique name for the ") + title
                + QStringLiteral(" section:");
        // The box refused a text the configuration cannot hold.
        const std::optional<ApplianceText> name = ApplianceText::of(text);
        // The test decides whether to ask again. Once it passes, the result of the rename itself
        // is final, even when it fails.
        if (name && llcfg.testRename(node, name->constData()) == 0)
            return llcfg.rename(node, name->constData()) == 0;
    }
}

// Puts the line first among the sons, ahead of parameters as well. Text the configuration cannot
// hold is dropped without a message.
void TreeEditor::addCommentLine(TIGCMLCfg *item, const QString &text)
{
    if (prepareInsert(item, 1, 1024) != 0)
        return;
    const std::optional<ApplianceText> line = ApplianceText::of(QLatin1Char('#') + text);
    if (!line)
        return;
    if (cml_node *comment = llcfg.addComment(line->constData()))
        insertNode(item, comment, 1, 1);
}

void TreeEditor::setCommentLine(TIGCMLCfg *item, const QString &key, const QString &text)
{
    if (!item->node)
        return;
    // The line written here is "#" and the text: it is found again whether or not a blank
    // follows the "#", so a second stamp replaces the first.
    const std::optional<ApplianceText> wanted = ApplianceText::of(key), line = ApplianceText::of(QLatin1Char('#') + text);
    if (!wanted || !line)
        return;
    for (cml_node *son = item->node->son; son; son = son->next) {
        if (son->type != cml_comm || !son->string || son->string[0] != '#')
            continue;
        const char *body = son->string + 1;
        if (*body == ' ')
            ++body;
        // Compares just the length of the key: the key stamp finds both "#stamp 12" and "# stamp
        // 12". The first match is changed in place and the search ends, so later lines with the
        // same key stay as they are.
        if (qstrncmp(body, wanted->constData(), uint(wanted->bytes().size())) != 0)
            continue;
        llcfg.changeComment(son, line->constData());
        if (item->model)
            item->model->refresh();
        item->refreshAfterChange();
        return;
    }
    addCommentLine(item, text);
}

// Applies one state to all selected rows. For several rows that are partly hidden, the user
// chooses the state, and hide is not consulted.
void TreeEditor::setHide(TIGCMLCfg *item, bool hide)
{
    const QModelIndexList rows = item->selectedRows(2);
    if (rows.isEmpty())
        return;
    auto hideOne = [this](TIGCMLCfg *i, bool on) { return hideItem(i, on); };
    if (rows.size() == 1) {
        // A single row uses the item itself. The top node is passed over quietly, while a refusal
        // by the engine is reported.
        if (item->node && item->node->parent && !hideOne(item, hide)) {
            OwnedMsgBox::critical(item->editorWindow(), title, QStringLiteral("Failed to hide/unhide the node."),
                                  QMessageBox::Ok);
            return;
        }
        if (item->model)
            item->model->refresh();
    } else {
        const QList<TIGCMLCfg *> items = itemsOfRows(item, rows);
        int hidden = 0;
        int shown = 0;
        for (TIGCMLCfg *i : items)
            if (i->hideIsEnabled())
                ++(i->isHidden() ? hidden : shown);
        if (hidden == 0 && shown == 0)
            return;
        // A uniform selection is toggled: all shown become hidden, all hidden become shown. With
        // two hidden and three shown there is no obvious direction, so the box decides.
        bool on = hidden == 0;
        if (hidden && shown) {
            auto words = [](int n) { return n > 1 ? QStringLiteral("nodes are") : QStringLiteral("node is"); };
            QMessageBox box(QMessageBox::Question, title,
                            QStringLiteral("Hide/Unhide multiple nodes (")
                                + QStringLiteral("%1 selected %2):\n ")
                                      .arg(rows.size())
                                      .arg(rows.size() == 1 ? QStringLiteral("node") : QStringLiteral("nodes"))
                                + QStringLiteral("%1 %2 hidden, ").arg(hidden).arg(words(hidden))
                                + QStringLiteral("%1 %2 not hidden.\n\n").arg(shown).arg(words(shown))
                                + QStringLiteral("What should be done with all the selected nodes?"));
            QPushButton *hideButton = box.addButton(QStringLiteral("&Hide them"), QMessageBox::YesRole);
            QPushButton *unhideButton = box.addButton(QStringLiteral("&Unhide them"), QMessageBox::NoRole);
            box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
            execOwned(box);
            if (box.clickedButton() == hideButton)
                on = true;
            else if (box.clickedButton() == unhideButton)
                on = false;
            else
                return;
        }
        // Items already in the wanted state are left alone. A refusal for one item does not stop
        // the others and is not reported.
        for (TIGCMLCfg *i : items)
            if (i->isHidden() != on)
                hideOne(i, on);
    }
    // Open panes show the hidden state in their palette, so they are updated too. An item without
    // a pane gives a null cast and is passed over.
    for (TIGCMLCfg *i : itemsOfRows(item, rows))
        if (auto *pane = qobject_cast<DetailParent *>(i->detail.data()))
            pane->setHidPalette();
    item->refreshAfterChange();
}

// Swaps the item's run of nodes with that of the item below it. Both directions do the same swap;
// up only tells that the user is moving the lower of the two, which decides the rows handled and
// what is scrolled to.
void TreeEditor::moveDown(TIGCMLCfg *item, bool up)
{
    cml_node *first = item->node;
    cml_node *last = item->lastNode(first);
    TIGCMLCfg *parent = item->parentCfg();
    if (!first || !last || !first->parent || !parent)
        return;
    cml_node *next = last->next;
    TIGCMLCfg *nextItem = childHolding(parent, next);
    // The following node must have the item in the very next row. If it has none, the rows and the
    // nodes would not change places alike, so nothing is moved.
    if (!nextItem || nextItem->row() != item->row() + 1)
        return;
    cml_node *nextLast = nextItem->lastNode(next);
    // A pointer to the link itself treats the first son like any other. For runs A and B followed
    // by C, the link is set to B, the end of A to C and the end of B to A. If first is not found,
    // nothing has been changed yet.
    cml_link *link = &first->parent->son;
    while (*link && *link != first)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = next;
    last->next = nextLast->next;
    nextLast->next = first;
    const int row = item->row();
    TreeView *view = item->model ? item->model->view() : nullptr;
    if (!up) {
        // In both directions the neighbour is taken out and put back, so the item the user moves
        // stays in the tree throughout.
        TreeItemBase *taken = parent->removeChild(row + 1);
        parent->insertChild(taken, row, false);
        if (view)
            view->scrollTo(item->model->indexForItem(item, 0));
    } else {
        // Fetched before the removal, as the item is out of the tree for a moment. Afterwards the
        // moved item is the one at row, which is scrolled to.
        TreeModelBase *model = item->model;
        parent->removeChild(row);
        parent->insertChild(item, row + 1, false);
        if (view)
            view->scrollTo(model->indexForItem(parent->child(row), 0));
    }
    // The links were changed here and not by an engine operation, so the engine has to be told
    // that the configuration differs.
    llcfg.setModified(true);
    item->refreshAfterChange();
}

// Replaces a run of comment lines by one comment group node holding the same text, and returns its
// item. The group is created behind the run, and the run goes only after its text was read.
TIGCMLCfg *TreeEditor::toCommentGroup(TIGCMLCfg *item)
{
    if (prepareInsert(item, 4, 0) != 0)
        return nullptr;
    cml_node *group = llcfg.addCommentGroup();
    if (!group)
        return nullptr;
    QByteArray text;
    cml_node *n = item->node;
    // The group writes each line back behind "# ": the line's own marker and blank go.
    for (int i = 0; i < item->nodeLength && n; ++i, n = n->next) {
        // A single marker and a single blank are stripped, so "#  abc" keeps one leading blank of
        // its own. A node without text yields an empty line.
        const char *line = n->string ? n->string.get() : "";
        if (*line == '#')
            ++line;
        if (*line == ' ')
            ++line;
        text += QByteArray(line) + '\n';
    }
    TIGCMLCfg *added = insertNode(item, group, 4, 1);
    llcfg.setComment(group, text.constData());
    // Forced and not saved: the user is not asked, and undelete will not bring the old lines back
    // beside the group.
    remove(item, true, false, 0, true, true);
    return added;
}

// Fills the engine's clipboard from the selected rows; with cut the nodes also leave the tree
// together with their items.
void TreeEditor::copy(TIGCMLCfg *item, bool cut)
{
    if (!item->copyIsEnabled(false))
        return;
    QModelIndexList rows = item->selectedRows(2);
    // The selection may come in the order of clicking. Sorting by row makes siblings reach the
    // clipboard in the order in which they stand in the tree.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    clipboardCount = int(rows.size());
    GCMLWidget *window = item->editorWindow();
    QList<TIGCMLCfg *> items = itemsOfRows(item, rows);
    QList<TIGCMLCfg *> taken;
    // The first node copied replaces the clipboard's old content and the later ones are added to
    // it.
    bool append = false;
    for (TIGCMLCfg *i : items) {
        // A run is one item over several nodes, while the engine copies one node per call, so the
        // run is joined into a group first. If that fails the item is skipped.
        if (i->node && i->node->type == cml_comm && i->nodeLength > 1)
            if (!(i = toCommentGroup(i)))
                continue;
        if (cut) {
            delete i->detail.data();
            i->removeFromParent();
            taken << i;
        }
        llcfg.copy(i->node, cut, append);
        append = true;
        if (cut) {
            // After a cut the node no longer belongs to this item, so the link is dropped on both
            // sides before the item is destroyed.
            cml_set_host_item(i->node, nullptr);
            i->node = nullptr;
        }
    }
    // Deferred as in remove, since the action that led here may have come from one of these items.
    for (TIGCMLCfg *i : taken)
        i->deleteLater();
    if (cut && window)
        window->refreshErrorList();
}

// Besides answering, this leaves the engine's position at the place tested, which pasteHere goes
// on to use. A name clash alone does not count as a misfit, because pasteHere can ask for another
// name.
bool TreeEditor::pasteFits(TIGCMLCfg *item, bool into)
{
    if (into ? (item->isReadOnly() || prepareInsert(item, 2, 0) != 0) : prepareInsert(item, 4, 0) != 0)
        return false;
    // Renamed, would it fit? Asked with a word no configuration is expected to hold.
    static const QByteArray probe = "pasted-" + QByteArray(cml_word_name_max - 7, 'x');
    return llcfg.testPaste(nullptr) == 0 || llcfg.testPaste(probe.constData()) == 0;
}

// Tries inside the item and then behind it, and returns nothing as soon as one place accepts the
// clipboard. Otherwise both tries have left their messages, which may be the same, so duplicates
// are dropped.
QString TreeEditor::pasteRefusal(TIGCMLCfg *item)
{
    AsideCapture capture;
    if (!item->isReadOnly() && prepareInsert(item, 2, 0) == 0 && llcfg.testPaste(nullptr) == 0)
        return QString();
    // Pasting behind the item changes its parent, so it is the parent that must be writable, and
    // the top node has no such place.
    if (!item->isReadOnly(true) && item->node->parent && prepareInsert(item, 4, 0) == 0 && llcfg.testPaste(nullptr) == 0)
        return QString();
    QStringList said = LogHandler::capturedMessages();
    said.removeDuplicates();
    return said.join(QLatin1Char('\n'));
}

QString TreeEditor::undeleteRefusal()
{
    AsideCapture capture;
    if (llcfg.testUndelete() == 0)
        return QString();
    // The string is built before the capture ends and puts the earlier messages back.
    return capture.text();
}

// False means just that the place does not fit, so that the caller may try the other one.
// Cancelling the name box returns true, which ends the paste without asking again elsewhere.
bool TreeEditor::pasteHere(TIGCMLCfg *item, bool into, int &failed)
{
    if (!pasteFits(item, into))
        return false;
    cml_node *first = nullptr;
    int pasted = 0;
    if (llcfg.testPaste(nullptr) == 0) {
        pasted = llcfg.paste(nullptr, &first);
    } else {
        cml_node *cb = llcfg.clipboard();
        // The box starts with the name of the clipboard's node, so that a small change to it is
        // enough.
        QString name = cb && cb->string ? from8bit(cb->string) : QString();
        QWidget *view = item->model ? item->model->view() : nullptr;
        const QString ask = QStringLiteral("Enter new name for the node being pasted:");
        QString label = ask;
        for (;;) {
            name = StringInputDialog::getText(view, QStringLiteral("New Name"), label, name, 1, 0,
                                              [](const QString &typed) {
                                                  return unsendableTextRefusal(QStringLiteral("The name"), typed);
                                              });
            if (name.isNull())
                return true;
            Capture capture;
            if (const std::optional<ApplianceText> bytes = ApplianceText::of(name); bytes && llcfg.testPaste(bytes->constData()) == 0)
                break;
            // Asked again, the user is told what the engine refused.
            label = QStringLiteral("The name cannot be used.\n")
                    + (capture.any() ? capture.text() + QLatin1Char('\n') : QString())
                    + ask;
        }
        // The position is placed once more, as the box has run since pasteFits set it.
        prepareInsert(item, into ? 2 : 4, 0);
        pasted = llcfg.paste(ApplianceText::of(name)->constData(), &first);
    }
    // With five nodes on the clipboard and three pasted, failed becomes 2, and the caller reports
    // it.
    failed = clipboardCount - pasted;
    TIGCMLCfg *behind = item;
    cml_node *n = first;
    // The pasted nodes are consecutive siblings starting at first. Moving behind along keeps their
    // order: A and B pasted after X give X, A, B, whereas inserting both after X itself would give
    // X, B, A.
    for (int i = 0; i < pasted && n; ++i, n = n->next) {
        if (into) {
            insertNode(item, n, 2, 1);
        } else if (TIGCMLCfg *added = insertNode(behind, n, 4, 1)) {
            behind = added;
        }
    }
    return true;
}

void TreeEditor::paste(TIGCMLCfg *item)
{
    if (!item->pasteIsEnabled())
        return;
    int failed = 0;
    TreeView *view = item->model ? item->model->view() : nullptr;
    const bool expanded = view && view->isExpanded(item->model->indexForItem(item, 0));
    // A name box may run during the first try and the item may be destroyed meanwhile, so the
    // second try checks the guard.
    QPointer<TIGCMLCfg> guard(item);
    // An expanded item takes the nodes as its sons if it can, a collapsed one gets them behind it.
    // The other place is tried when the preferred one does not fit.
    if (expanded) {
        if (!pasteHere(item, true, failed) && guard)
            pasteHere(item, false, failed);
    } else if (!pasteHere(item, false, failed) && guard) {
        pasteHere(item, true, failed);
    }
    if (failed)
        OwnedMsgBox::warning(view, QStringLiteral("Paste partially failed"),
                             QStringLiteral("Pasted %1 of %2 nodes.\n\n%3 nodes cannot be pasted. Maybe duplicit name?")
                                 .arg(clipboardCount - failed)
                                 .arg(clipboardCount)
                                 .arg(failed),
                             QMessageBox::Ok);
}

// Moving up is done by moving the item above down past this one.
void TIGCMLCfg::moveUp()
{
    if (row() == 0)
        return;
    if (auto *previous = qobject_cast<TIGCMLCfg *>(parentItem() ? parentItem()->child(row() - 1) : nullptr))
        TreeEditor::instance().moveDown(previous, true);
}

void TIGCMLCfg::moveDown()
{
    TreeEditor::instance().moveDown(this, false);
}

void TIGCMLCfg::undelete()
{
    TreeEditor::instance().undelete(this);
}

bool TIGCMLCfg::rename(const QString &title)
{
    return TreeEditor::instance().rename(this, title);
}

void TIGCMLCfg::addCommentLine(const QString &text)
{
    TreeEditor::instance().addCommentLine(this, text);
}

void TIGCMLCfg::setCommentLine(const QString &key, const QString &text)
{
    TreeEditor::instance().setCommentLine(this, key, text);
}

void TIGCMLCfg::cut()
{
    // The editor's copy asks just the rule for copying, even for a cut, so the rule for cutting
    // has to be checked here.
    if (cutIsEnabled())
        TreeEditor::instance().copy(this, true);
}

void TIGCMLCfg::copy()
{
    TreeEditor::instance().copy(this, false);
}

void TIGCMLCfg::paste()
{
    TreeEditor::instance().paste(this);
}
