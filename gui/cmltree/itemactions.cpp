// What the configuration items answer to the editor's tree actions.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"

#include <QCursor>
#include <QMenu>
#include <QMessageBox>

namespace {

// Not owned: nothing here deletes it. It stays null until install() sets it, and while it is null
// adding, removing and hiding are answered as disabled.
TreeEditing *installedEditing = nullptr;

struct KindEntry
{
    int kind;
    const char *title;
    const char *icon;
};

// Each kind is one bit from 16 up, which leaves the low four bits of an action id for the place.
// Id 260 is 256 | 4: the "For Loop" entry with place 4. A new kind also needs its case in
// actionState(), which otherwise answers -1, and in performAction().
const KindEntry kinds[] = {
    {16, "Section or Item", "section"},
    {32, "Data Variable Definition", "var_def"},
    {64, "Section Variable Definition", "sect_var_definition"},
    {128, "Section Variable Application", "sect_var"},
    {256, "For Loop", "for"},
    {512, "Include file", "include"},
    {1024, "Comment", "comment"},
    {2048, "Switch/Case", "switch"},
};

// Masks the place bits away before the lookup, so 257 and 260 both find the entry of 256. An
// unknown kind gives null, which the callers turn into an empty title or icon.
const KindEntry *entryOf(int actionID)
{
    if (actionID == 0) {
        static const KindEntry add{0, "Add new node...", "section"};
        return &add;
    }
    const int kind = actionID & ~0xf;
    for (const KindEntry &entry : kinds)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// A named action whose operation the item does not have yet is not offered.
bool hasSlot(const QObject *item, const char *slot)
{
    // The signature must be spelled as the meta object stores it, like "moveUp()". After a slot is
    // renamed this still compiles, but its action stays disabled.
    return item->metaObject()->indexOfMethod(slot) >= 0;
}

}  // namespace

TreeEditing *TreeEditing::instance()
{
    return installedEditing;
}

void TreeEditing::install(TreeEditing *editing)
{
    installedEditing = editing;
}

bool TIGCMLCfg::canInsertInto()
{
    if (selectedRows(1).size() != 1 || !treeHasFocus() || isReadOnly())
        return false;
    return node->type == cml_sect || node->type == cml_fors || node->type == cml_vars || node->type == cml_case;
}

// Answers 1 for possible, 0 for refused and -1 for an id that is not an action of the item. Places
// 1 and 2 are judged on this node, place 4 on its parent. The selection and read-only tests come
// first, so an unknown id can get 0 as well.
int TIGCMLCfg::actionState(int id)
{
    const int place = id & 0xf;
    if (selectedRows(1).size() != 1)
        return 0;
    if ((place & 3) && isReadOnly())
        return 0;
    if (place & 4) {
        TIGCMLCfg *parent = parentCfg();
        if (parent && parent->isReadOnly())
            return 0;
    }
    if (id == 0)
        return treeHasFocus() ? 1 : 0;
    if (place == 0 || place == 3 || place > 4)
        return -1;
    const int kind = id & ~0xf;
    if (place == 4) {
        // A loop's control variable and "_run_" take nothing behind them: its list would end.
        cml_node *last = lastNode(node);
        if (node->parent && last && cml_parts_fixed_sons(node->parent, last->next))
            return 0;
        TIGCMLCfg *parent = parentCfg();
        // Asks the parent whether it would take the kind inside: 36 (32 | 4) becomes 33 (32 | 1).
        // Place 1 does not enter this branch again, so the question climbs one level at most. A
        // node without a parent refuses.
        return parent ? parent->actionState(kind | 1) : 0;
    }
    const bool root = !node->parent;
    switch (kind) {
    case 16:
    case 32:
    case 64:
    case 128:
    case 1024:
        return treeHasFocus() && canInsertInto() ? 1 : 0;
    case 256:
        return treeHasFocus() && canInsertInto() && !root ? 1 : 0;
    case 512:
        // Next to a node this works out when that node's parent is the root: 516 is asked of the
        // parent as 513.
        return root ? 1 : 0;
    case 2048:
        // A cml_swis node is not among the types canInsertInto() accepts, so it is let in
        // separately, and without the focus test.
        return (treeHasFocus() && canInsertInto()) || node->type == cml_swis ? 1 : 0;
    default:
        return -1;
    }
}

int TIGCMLCfg::isActionEnabled(int id)
{
    const int state = actionState(id);
    // Adding nodes comes with the tree editing; until then nothing is offered as done.
    if (state == 1 && id != 0 && !TreeEditing::instance())
        return 0;
    return state;
}

QString TIGCMLCfg::getActionTitle(int id)
{
    const KindEntry *entry = entryOf(id);
    return entry ? QString::fromLatin1(entry->title) : QString();
}

QIcon TIGCMLCfg::getActionIcon(int id)
{
    const KindEntry *entry = entryOf(id);
    return entry ? QIcon(QStringLiteral(":/res/") + QLatin1String(entry->icon) + QStringLiteral(".svg")) : QIcon();
}

void TIGCMLCfg::performAction(int id)
{
    const int answer = isActionEnabled(id);
    const int place = id & 0xf;
    if (answer == 0) {
        OwnedMsgBox::critical(editorWindow(), QStringLiteral("Velkor GUI"),
                              place == 4 ? QStringLiteral("Cannot add node next to the selected node.")
                                         : QStringLiteral("Cannot add node to the selected node."),
                              QMessageBox::Ok);
        return;
    }
    // Not one of the item's actions (no place, or no kind): nothing to add, nothing to say.
    TreeEditing *editing = TreeEditing::instance();
    // Id 0 can get the answer 1 from focus alone, yet it names nothing to add, so it has to be
    // stopped here.
    if (answer < 0 || !editing || id == 0)
        return;
    // The second argument of addNode() does not follow the order of the kinds: 16 passes 0, 64
    // passes 2 and 128 passes 1.
    switch (id & ~0xf) {
    case 16: editing->addNode(this, 0, place); break;
    case 32: editing->addDataVar(this, place); break;
    case 64: editing->addNode(this, 2, place); break;
    case 128: editing->addNode(this, 1, place); break;
    case 256: editing->addFor(this, place); break;
    case 512: editing->addInclude(this, place); break;
    case 1024: editing->addComment(this, place); break;
    case 2048: editing->addSwitchCase(this, place); break;
    default: break;
    }
}

void TIGCMLCfg::contextMenu()
{
    // The menu lives on the stack and borrows the window's actions: QMenu::addAction(QAction *)
    // takes no ownership, so they outlive it.
    QMenu menu;
    menu.setToolTipsVisible(true);
    if (GCMLWidget *window = editorWindow())
        for (QObject *object : std::as_const(window->contextMenuItems))
            if (auto *action = qobject_cast<QAction *>(object))
                menu.addAction(action);
    execOwned(menu, QCursor::pos());
}

void TIGCMLCfg::expandRecursively()
{
    if (!model || !model->view())
        return;
    for (const QModelIndex &index : selectedRows(1))
        model->view()->setExpandedRecursively(index, true);
}

void TIGCMLCfg::collapseRecursively()
{
    if (!model || !model->view())
        return;
    for (const QModelIndex &index : selectedRows(1))
        model->view()->setExpandedRecursively(index, false);
}

void TIGCMLCfg::removeThisNodeAction()
{
    if (removeIsEnabled() && TreeEditing::instance())
        TreeEditing::instance()->remove(this);
}

bool TIGCMLCfg::moveUpIsEnabled()
{
    if (!hasSlot(this, "moveUp()") || selectedRows(1).size() != 1 || isReadOnly(true) || !node->parent)
        return false;
    // Neither a loop's fixed sons nor the body's first node, which would go among them.
    return row() != 0 && *body_head(node->parent) != node && !cml_fixed_son(node->parent, node) && treeHasFocus();
}

bool TIGCMLCfg::moveDownIsEnabled()
{
    if (!hasSlot(this, "moveDown()") || selectedRows(1).size() != 1 || isReadOnly(true) || !treeHasFocus())
        return false;
    // The follower is looked for behind lastNode(node), not directly behind node; without one
    // there is nothing to move past.
    cml_node *last = lastNode(node);
    return last && last->next && node->parent && !cml_fixed_son(node->parent, node);
}

bool TIGCMLCfg::removeIsEnabled()
{
    if (!TreeEditing::instance() || isReadOnly(true) || !node->parent || !treeHasFocus())
        return false;
    return llcfg.testDelete(node) == 0;
}

bool TIGCMLCfg::undeleteIsEnabled()
{
    return hasSlot(this, "undelete()") && !isReadOnly() && llcfg.testUndelete() == 0;
}

bool TIGCMLCfg::hideIsEnabled()
{
    if (!TreeEditing::instance() || isReadOnly(true) || isInInclude() || !treeHasFocus() || !node->parent)
        return false;
    // testHide() and testUnhide() take no node and depend on the position set here, so this call
    // must come first. A negative result means it failed.
    if (llcfg.setPosition(node, 0) < 0)
        return false;
    return (isHidden() ? llcfg.testUnhide() : llcfg.testHide()) == 0;
}

// Reports the state and changes nothing; setHide() is the one that changes it.
bool TIGCMLCfg::hide()
{
    return isHidden();
}

void TIGCMLCfg::setHide(bool on)
{
    if (TreeEditing *editing = TreeEditing::instance())
        editing->setHide(this, on);
}

void TIGCMLCfg::setVisible(bool visible)
{
    // Equal values mean there is work: hidden and asked to show (true, true), or shown and asked
    // to hide (false, false). Otherwise the item is already as wanted.
    if (isHidden() != visible)
        return;
    TreeEditor::instance().hideItem(this, visible == false);
    if (model && !model->signalsBlocked())
        model->refresh();
}

// The selected rows must be configuration items under one common parent, and each must pass
// testCopy(). A single failing row disables the action for the whole selection.
bool TIGCMLCfg::copyIsEnabled(bool forCut)
{
    if (!hasSlot(this, forCut ? "cut()" : "copy()") || !model || !model->view())
        return false;
    const QModelIndexList rows = selectedRows(1);
    if (rows.isEmpty() || !GCMLWidget::isEditable() || !treeHasFocus() || !node->parent)
        return false;
    TreeItemBase *parent = nullptr;
    for (const QModelIndex &index : rows) {
        auto *item = qobject_cast<TIGCMLCfg *>(model->itemFromIndex(index));
        if (!item || !item->parentItem() || (parent && item->parentItem() != parent))
            return false;
        parent = item->parentItem();
        if (llcfg.testCopy(item->node, forCut) != 0)
            return false;
    }
    return true;
}

bool TIGCMLCfg::cutIsEnabled()
{
    return !selectedRows(1).isEmpty() && copyIsEnabled(true) && removeIsEnabled();
}

bool TIGCMLCfg::pasteIsEnabled()
{
    if (!hasSlot(this, "paste()") || selectedRows(1).size() != 1)
        return false;
    // The places paste itself tries: what fits in neither is not offered.
    TreeEditor &editor = TreeEditor::instance();
    return editor.pasteFits(this, true) || (!isReadOnly(true) && node->parent && editor.pasteFits(this, false));
}

// An empty string means there is nothing to explain, for instance because the clipboard is empty
// or paste is possible after all.
QString TIGCMLCfg::pasteRefusal()
{
    if (!hasSlot(this, "paste()") || selectedRows(1).size() != 1 || !llcfg.clipboard() || pasteIsEnabled())
        return QString();
    return TreeEditor::instance().pasteRefusal(this);
}

QString TIGCMLCfg::undeleteRefusal()
{
    if (!hasSlot(this, "undelete()") || isReadOnly() || !cml_undelete_stack)
        return QString();
    return TreeEditor::instance().undeleteRefusal();
}

bool TIGCMLCfg::showExpandedIsEnabled()
{
    return hasSlot(this, "showExpanded()") && node->type != cml_comm;
}
