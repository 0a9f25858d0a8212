// Structural edits of the configuration tree over the real engine, checked against the
// printed configuration.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/shown_dialogs.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::gw;
using pane_fixture::itemOf;
using pane_fixture::select;
using pane_fixture::son;

// The directory comes from the environment. Without the variable the path is "/" and the name, and
// the opening checked in each test fails.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("VELKOR_CMLTREE_FIXTURES") + QLatin1Char('/') + name;
}

// Prints the present configuration into the same file each time and returns its bytes. Comparing
// two results shows whether an edit changed anything in the text.
QByteArray printed(const QTemporaryDir &dir)
{
    return pane_fixture::savedText(dir.filePath(QStringLiteral("out.cml")));
}

// The window's own action of that text, as its Edit menu, toolbar and item menu hold it.
QAction *editAction(OpenedEditor &e, const QString &text)
{
    // Compares the full text including the "&" of the shortcut letter, so "&Remove" is found and
    // "Remove" is not. Gives null for an unknown text.
    for (QAction *a : e.window->editMenuActions)
        if (a->text() == text)
            return a;
    return nullptr;
}

// The item alone selected and current, with the tree's focus, as a click leaves it.
void clickOn(OpenedEditor &e, TIGCMLCfg *item)
{
    // The order matters: the item becomes current first, then the window is made active, and only
    // then does the tree take the focus. The results of the waits are dropped; the callers find
    // out by waiting for the action to be enabled.
    TreeView *view = e.window->treeView();
    view->selectionModel()->setCurrentIndex(e.window->model()->indexForItem(item, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    e.window->activateWindow();
    (void)QTest::qWaitForWindowActive(e.window);
    view->setFocus();
    (void)QTest::qWaitFor([&] { return item->treeHasFocus(); }, patience);
}

// Sections directly below parent, in the order of the nodes. Other kinds of node are left out, so
// the lists compared in the tests hold no comments or items.
QStringList sectionNames(cml_node *parent)
{
    QStringList names;
    for (cml_node *n = parent->son; n; n = n->next)
        if (n->type == cml_sect)
            names << QString::fromLatin1(n->string.get());
    return names;
}

}  // namespace

class TestTreeEdit : public QObject
{
    Q_OBJECT

private slots:
    void commentRunDeletedAndUndeletedPrintsTheSame();
    void multipleDeletionRemovesExactlyTheSelected();
    void presetNameTakenGetsTheNextFreeNumber();
    void freeVariantLandsWhereTheTreeShowsIt();
    void duplicatePasteAsksUntilTheEngineAccepts();
    void moveKeepsTheCommentRunTogether();
    void addsLandWhereAsked();
    void childrenMadeWhenFirstAskedFor();
    void windowRemoveActionRemoves();
    void pasteOfferedWherePasteLands();
    void refusedPasteNameIsExplained();
    void returnInThePastedNameAnswersTheDialog();
    void copiedCommentRunKeepsItsLines();
    void refusedUndoOfSeveralRemovalsChangesNothing();
    void undoRestoresIntoWhatAnUndoBroughtBack();
};

// A run of three comment nodes is one item. Deleting it must take all three nodes but only one
// row, and undeleting must bring back nodes, row and place. The "Yes" in the prepared answers is
// for the deletion's question.
void TestTreeEdit::commentRunDeletedAndUndeletedPrintsTheSame()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"), {"OK", "Yes"});
    QVERIFY(e.opened);
    const QByteArray before = printed(dir);
    cml_node *first = son(gw(), cml_comm, "# one");
    TIGCMLCfg *comment = itemOf(first);
    QVERIFY(comment);
    QCOMPARE(comment->nodeLength, 3);
    TIGCMLCfg *parent = comment->parentCfg();
    const int children = parent->childCount();
    select(e, {comment});
    QVERIFY(comment->removeIsEnabled());
    comment->removeThisNodeAction();
    QVERIFY(e.boxes.texts.last().startsWith("Do you really want to delete selected node?\n("));
    QVERIFY(!son(gw(), cml_comm, "# one"));
    QCOMPARE(parent->childCount(), children - 1);
    QVERIFY(llcfg.isModified());
    QVERIFY(printed(dir) != before);
    // Undelete is asked of another item, since the removed one must not be relied on any more. For
    // the same reason the restored item is looked up anew from its node.
    TIGCMLCfg *other = itemOf(son(gw(), cml_sect, "lan"));
    QVERIFY(other->undeleteIsEnabled());
    other->undelete();
    // Equal bytes prove that all three lines are back, in their old order and place.
    QCOMPARE(printed(dir), before);
    TIGCMLCfg *back = itemOf(son(gw(), cml_comm, "# one"));
    QVERIFY(back);
    QCOMPARE(back->nodeLength, 3);
    QCOMPARE(parent->childCount(), children);
    QCOMPARE(back->row(), itemOf(gw()->son)->row() + 1);
}

// Removal called on one item takes the whole selection, and the deletion counts as one step for
// undelete.
void TestTreeEdit::multipleDeletionRemovesExactlyTheSelected()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"), {"OK", "Yes"});
    QVERIFY(e.opened);
    const QByteArray before = printed(dir);
    // Not adjacent, and the last first: shifting rows must not change what goes.
    select(e, {itemOf(son(gw(), cml_sect, "ext")), itemOf(son(gw(), cml_sect, "lan")),
               itemOf(son(gw(), cml_sect, "dmz"))});
    itemOf(son(gw(), cml_sect, "ext"))->removeThisNodeAction();
    QCOMPARE(e.boxes.texts.last(), QString("Do you really want to delete 3 selected nodes?"));
    QCOMPARE(sectionNames(gw()), QStringList{"wan"});
    TIGCMLCfg *gwItem = itemOf(gw());
    // The hostname, the comment run and wan are left of the six rows.
    QCOMPARE(gwItem->childCount(), 3);
    // One undelete brings the whole deletion back.
    itemOf(son(gw(), cml_sect, "wan"))->undelete();
    QCOMPARE(printed(dir), before);
    QCOMPARE(gwItem->childCount(), 6);
    QCOMPARE(llcfg.testUndelete() == 0, false);
}

// A preset name that is taken gets a number without a question to the user, and the numbering
// starts at 0.
void TestTreeEdit::presetNameTakenGetsTheNextFreeNumber()
{
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    // Taken from an existing interface, so the new sections are of the same kind.
    cdf_node *record = son(gw(), cml_sect, "lan")->cdf;
    select(e, {gwItem});
    TreeEditor &editor = TreeEditor::instance();
    QVERIFY(editor.addSection(gwItem, record, "proxy", 2));
    QVERIFY(editor.addSection(gwItem, record, "proxy", 2));
    // The first call gets the plain name, the second finds it taken and becomes "proxy_0". With
    // place 2 both go behind the sections already there.
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "wan", "dmz", "ext", "proxy", "proxy_0"}));
    QCOMPARE(gwItem->childCount(), 8);
    QVERIFY(itemOf(son(gw(), cml_sect, "proxy_0")));
}

// The name is taken further on, in another case: its free variant stands where it was
// asked for, in the tree and in the text alike.
void TestTreeEdit::freeVariantLandsWhereTheTreeShowsIt()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    select(e, {lan});
    // "DMZ" clashes with the "dmz" further down, as case does not count in the comparison. Place 4
    // asks for the row right behind lan, and the changed name must not move the section elsewhere.
    TIGCMLCfg *added = TreeEditor::instance().addSection(lan, lan->node->cdf, "DMZ", 4);
    QVERIFY(added);
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "DMZ_0", "wan", "dmz", "ext"}));
    QCOMPARE(added->row(), lan->row() + 1);
    QVERIFY2(printed(dir).contains("  interface lan {\n  }\n\n  interface DMZ_0 {\n  }\n\n  interface wan {"),
             printed(dir).constData());
}

// Pasting a section next to its original needs a new name. The dialog is answered with "WAN",
// which clashes with wan, and must come again for "uplink".
void TestTreeEdit::duplicatePasteAsksUntilTheEngineAccepts()
{
    QTemporaryDir dir;
    // The first new name is taken too (in another case), the second is free.
    OpenedEditor e(fixture("edit.cml"), {"OK", "WAN", "uplink"});
    QVERIFY(e.opened);
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    select(e, {lan});
    QVERIFY(lan->copyIsEnabledProperty());
    // Copying has to come first: only then is there something that paste can be enabled for.
    lan->copy();
    QVERIFY(lan->pasteIsEnabled());
    lan->paste();
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "uplink", "wan", "dmz", "ext"}));
    TIGCMLCfg *pasted = itemOf(son(gw(), cml_sect, "uplink"));
    QVERIFY(pasted);
    QCOMPARE(pasted->row(), lan->row() + 1);
    // All prepared answers are used up, so the name was asked for twice and not just once.
    QCOMPARE(e.boxes.answers.size(), 0);
    QVERIFY2(printed(dir).contains("  interface lan {\n  }\n\n  interface uplink {\n  }\n\n  interface wan {"), printed(dir).constData());
}

// Moving works on items, not on single nodes: the three comment lines pass their neighbour
// together, and a neighbour passes them in one step.
void TestTreeEdit::moveKeepsTheCommentRunTogether()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *comment = itemOf(son(gw(), cml_comm, "# one"));
    select(e, {comment});
    QVERIFY(comment->moveDownIsEnabled());
    comment->moveDown();
    QVERIFY2(printed(dir).contains("  interface lan {\n  }\n\n  # one\n  # two\n  # three\n  interface wan {"), printed(dir).constData());
    // The rows were hostname 0, comment 1, lan 2. After the move lan has row 1 and the run row 2.
    QCOMPARE(comment->row(), 2);
    TIGCMLCfg *host = itemOf(gw()->son);
    select(e, {host});
    QVERIFY(!host->moveUpIsEnabled());
    // The item is already the first. The call is made although the move is not offered, and must
    // leave the order alone; the print below would show a change.
    host->moveUp();
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    select(e, {lan});
    lan->moveUp();
    // One step up takes lan from row 1 to row 0, above the hostname, with the comment run still
    // lower down.
    QVERIFY2(printed(dir).contains("system gw {\n  interface lan {\n  }\n\n  hostname gw;\n  # one\n"), printed(dir).constData());
    QCOMPARE(lan->row(), 0);
    QVERIFY(llcfg.isModified());
}

// Checks the places an addition can ask for: into an item is refused, behind an item lands
// directly behind it, and into a section is accepted.
void TestTreeEdit::addsLandWhereAsked()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    TIGCMLCfg *host = itemOf(gw()->son);
    TreeEditor &editor = TreeEditor::instance();
    // Nothing goes into an item; behind it is fine.
    QCOMPARE(editor.prepareInsert(host, 2, 0), 1);
    // The 1 above is the refusal: a plain item such as hostname takes no sons. With place 4 the
    // same item is only the neighbour, so the comment is added.
    select(e, {host});
    editor.addComment(host, 4);
    // No name is given, so the variable gets a numbered one, "datavar_0".
    editor.addDataVar(gwItem, 2);
    QVERIFY2(printed(dir).contains("datavar_0"), printed(dir).constData());
    QVERIFY2(printed(dir).contains("  hostname gw;\n  # \n  # one\n"), printed(dir).constData());
    QCOMPARE(itemOf(gw()->son->next)->row(), 1);
    // The new comment stands right before the run of three and still stays an item of its own with
    // one node. Joined to the run it would have given an item of four.
    QCOMPARE(itemOf(gw()->son->next)->nodeLength, 1);
}


// The open makes the items it shows; deeper ones come when something asks for them, and
// then stand as if they had been made with the tree.
void TestTreeEdit::childrenMadeWhenFirstAskedFor()
{
    // Making items late must not show: counts, order and parents have to be the same as if they
    // had all been made at once. The test goes from counting, through a lookup, to an edit in a
    // section that has no items yet.
    QTemporaryDir dir;
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    // The sons of gw were made on opening, while the sections below it have their own items but
    // none for their sons.
    QVERIFY(gwItem && gwItem->sonsMade());
    cml_node *office = son(gw(), cml_sect, "office");
    cml_node *both = son(gw(), cml_sect, "both");
    QVERIFY(office && both);
    TIGCMLCfg *officeItem = itemOf(office);
    QVERIFY(officeItem && !officeItem->sonsMade());
    // Counting the rows, as a view does for its arrows, makes nothing.
    QCOMPARE(officeItem->childCount(), 2);
    QVERIFY(!officeItem->sonsMade());
    QVERIFY(e.window->model()->hasChildren(e.window->model()->indexForItem(officeItem, 0)));
    QVERIFY(!officeItem->sonsMade());
    // A lookup by node makes the father's items, in the nodes' order.
    TIGCMLCfg *deny = itemOf(office->son->next);
    QVERIFY(deny);
    // Asking for one son made the items of all its siblings too; otherwise deny could not have its
    // row number 1.
    QVERIFY(officeItem->sonsMade());
    QCOMPARE(deny->parentCfg(), officeItem);
    QCOMPARE(deny->row(), 1);
    QCOMPARE(itemOf(office->son)->row(), 0);
    QVERIFY(deny->isHidden());
    // An edit into a section whose items were not made yet: every son gets one item, the
    // new one where the nodes put it.
    TIGCMLCfg *bothItem = itemOf(both);
    QVERIFY(bothItem && !bothItem->sonsMade());
    select(e, {bothItem});
    // Place 1 puts the comment before the existing sons. The two sons without items and the new
    // node then need one item each, which makes three.
    TreeEditor::instance().addComment(bothItem, 1);
    QVERIFY(bothItem->sonsMade());
    QCOMPARE(bothItem->childCount(), 3);
    int row = 0;
    // Walks nodes and rows side by side: each node must lead to an item that points back to it and
    // stands at the same position. A doubled or misplaced item breaks one of these.
    for (cml_node *n = both->son; n; n = n->next, ++row) {
        TIGCMLCfg *item = itemOf(n);
        QVERIFY(item);
        QCOMPARE(item->node, n);
        QCOMPARE(bothItem->child(row), item);
    }
    // As many nodes as rows, so no item is left over without a node.
    QCOMPARE(row, 3);
    QVERIFY(both->son->type == cml_comm);
    // The model sees the same rows.
    const QModelIndex bothIndex = e.window->model()->indexForItem(bothItem, 0);
    QCOMPARE(e.window->model()->rowCount(bothIndex), 3);
    QCOMPARE(e.window->model()->itemFromIndex(e.window->model()->index(0, 0, bothIndex)), itemOf(both->son));
}


// Goes through the window's action, first by trigger() and then by its shortcut. Each removal asks
// its own question, hence two "Yes" among the answers.
void TestTreeEdit::windowRemoveActionRemoves()
{
    OpenedEditor e(fixture("edit.cml"), {"OK", "Yes", "Yes"});
    QVERIFY(e.opened);
    QAction *remove = editAction(e, "&Remove");
    QVERIFY(remove);
    // One QAction object serves menu, toolbar and item menu, so its enabled state holds for all of
    // them.
    QVERIFY(e.window->toolBarItems.contains(remove) && e.window->contextMenuItems.contains(remove));
    clickOn(e, itemOf(son(gw(), cml_sect, "dmz")));
    // The action's state follows the selection with a delay; trigger() on an action that is still
    // disabled would do nothing.
    QTRY_VERIFY_WITH_TIMEOUT(remove->isEnabled(), patience);
    remove->trigger();
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "wan", "ext"}));
    // Its shortcut, pressed in the tree.
    clickOn(e, itemOf(son(gw(), cml_sect, "wan")));
    QTRY_VERIFY_WITH_TIMEOUT(remove->isEnabled(), patience);
    QTest::keyClick(e.window->treeView(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "ext"}));
    // Two of the six rows are gone.
    QCOMPARE(itemOf(gw())->childCount(), 4);
    QVERIFY(llcfg.isModified());
}

// Whether paste is offered has to depend on the selected place. The same copied section is refused
// at a loop's control variable and accepted in the loop's body.
void TestTreeEdit::pasteOfferedWherePasteLands()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    QAction *copy = editAction(e, "Copy configuration item/section");
    QAction *paste = editAction(e, "Paste configuration item/section");
    QVERIFY(copy && paste);
    clickOn(e, pane_fixture::find(e.window->rootItem(), "interface lan"));
    QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), patience);
    // Something must have been copied first, or paste would be disabled everywhere and the check
    // at the control variable would prove nothing.
    copy->trigger();
    // A loop's control variable takes nothing, and nothing may stand beside it.
    TIGCMLCfg *control = pane_fixture::find(e.window->rootItem(), "param i;");
    QVERIFY(control);
    clickOn(e, control);
    // The item answers at once, while the window's action is polled because it follows later.
    QVERIFY(!control->pasteIsEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!paste->isEnabled(), patience);
    // The loop's body does.
    clickOn(e, pane_fixture::find(e.window->rootItem(), "hostname x;"));
    QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), patience);
}

// The first answer is a name of 64 characters, one more than is taken. The paste must not fail on
// it but ask again, and the second question has to give the reason.
void TestTreeEdit::refusedPasteNameIsExplained()
{
    QTemporaryDir dir;
    const QString tooLong(64, QLatin1Char('n'));
    OpenedEditor e(fixture("edit.cml"), {"OK", tooLong, "uplink"});
    QVERIFY(e.opened);
    QAction *copy = editAction(e, "Copy configuration item/section");
    QAction *paste = editAction(e, "Paste configuration item/section");
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    clickOn(e, lan);
    QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), patience);
    copy->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), patience);
    paste->trigger();
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "uplink", "wan", "dmz", "ext"}));
    // Other boxes may have been recorded too, so only the questions for the pasted name are
    // counted.
    const QStringList asked = e.boxes.texts.filter("node being pasted");
    QCOMPARE(asked.size(), 2);
    // At the first question no name has been tried, so there must be no complaint yet.
    QVERIFY(!asked[0].contains("cannot be used"));
    // Asked again, the dialog says why the name was not taken.
    QVERIFY2(asked[1].contains("The name cannot be used.") && asked[1].contains("too long"), qPrintable(asked[1]));
}

// The pasted node's name is one line: Return there presses OK, as in any one-line field.
void TestTreeEdit::returnInThePastedNameAnswersTheDialog()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    QStringList typed;
    bool stayed = false;
    // Prepared before the paste, since the dialog comes up within trigger() and has to be answered
    // from there. The first function picks the dialog by its type, the second types the name and
    // presses Return.
    ShownDialogs name([](QWidget *w) { return qobject_cast<StringInputDialog *>(w) != nullptr; },
                      [&](QWidget *w) {
                          auto *input = static_cast<StringInputDialog *>(w);
                          input->textEdit->setFocus();
                          input->textEdit->selectAll();
                          QTest::keyClicks(input->textEdit, "uplink");
                          QTest::keyClick(input->textEdit, Qt::Key_Return);
                          // Read after Return: a line break in the text would mean that the key
                          // went into the field instead of answering.
                          typed << input->textEdit->toPlainText();
                          // If Return did not close the dialog, it is closed here, so that the
                          // test fails at the check of stayed and does not hang.
                          if (input->isVisible()) {
                              stayed = true;
                              input->reject();
                          }
                      });
    QAction *copy = editAction(e, "Copy configuration item/section");
    QAction *paste = editAction(e, "Paste configuration item/section");
    clickOn(e, itemOf(son(gw(), cml_sect, "lan")));
    QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), patience);
    copy->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(paste->isEnabled(), patience);
    paste->trigger();
    QCOMPARE(typed, QStringList{"uplink"});
    QVERIFY(!stayed);
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "uplink", "wan", "dmz", "ext"}));
}

// Copying a run of comment lines makes it a group; each line keeps its text as it was.
void TestTreeEdit::copiedCommentRunKeepsItsLines()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    QAction *copy = editAction(e, "Copy configuration item/section");
    QVERIFY(copy && copy->shortcuts().contains(QKeySequence("Ctrl+c")));
    clickOn(e, itemOf(son(gw(), cml_comm, "# one")));
    QTRY_VERIFY_WITH_TIMEOUT(copy->isEnabled(), patience);
    copy->trigger();
    // Copying changes the configuration itself: the run now hangs as sons under a node with the
    // text "#{".
    cml_node *group = son(gw(), cml_comm, "#{");
    QVERIFY(group);
    QStringList lines;
    // The lines are read from the sons, where neither the markers nor the blanks may have been
    // doubled.
    for (cml_node *n = group->son; n; n = n->next)
        lines << QString::fromLatin1(n->string.get());
    QCOMPARE(lines, (QStringList{"# one", "# two", "# three"}));
    QVERIFY2(printed(dir).contains("\n    # one\n    # two\n    # three\n"), printed(dir).constData());
}

// The window's action on the item alone selected, once it is offered there.
bool triggerOn(OpenedEditor &e, const QString &text, TIGCMLCfg *item)
{
    // False for an unknown action and for one that is not enabled in time, so a caller's QVERIFY
    // covers both. The item is clicked before the wait because the state depends on the selection.
    QAction *action = editAction(e, text);
    if (!action)
        return false;
    clickOn(e, item);
    if (!QTest::qWaitFor([action] { return action->isEnabled(); }, patience))
        return false;
    action->trigger();
    return true;
}

// An undo of several removals is all or nothing. With dv hidden, wan cannot come back, and lan,
// though it could, must stay out too. The last "OK" answers the box that reports the failure.
void TestTreeEdit::refusedUndoOfSeveralRemovalsChangesNothing()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("undo.cml"), {"OK", "Yes", "OK"});
    QVERIFY(e.opened);
    // wan, which switches on $dv, goes first, lan with it.
    e.window->treeView()->clearSelection();
    select(e, {itemOf(son(gw(), cml_sect, "wan")), itemOf(son(gw(), cml_sect, "lan"))});
    itemOf(son(gw(), cml_sect, "wan"))->removeThisNodeAction();
    QCOMPARE(sectionNames(gw()), QStringList{});
    // Unused now, dv may be hidden: wan would no longer read, so lan must not come back alone.
    QVERIFY(triggerOn(e, "&Hide/Unhide", itemOf(son(llcfg.root(), cml_vari, "dv"))));
    QVERIFY(son(llcfg.root(), cml_vari, "dv")->flags & CML_HIDDEN);
    // Taken after dv was hidden, so the comparison covers the refused undo alone.
    const QByteArray before = printed(dir);
    TIGCMLCfg *gwItem = itemOf(gw());
    const int rows = gwItem->childCount();
    const int boxes = e.boxes.texts.size();
    QVERIFY(triggerOn(e, "Undo Removal", gwItem));
    QCOMPARE(sectionNames(gw()), QStringList{});
    QCOMPARE(printed(dir), before);
    QCOMPARE(gwItem->childCount(), rows);
    // One box for the whole undo, not one for each section.
    QCOMPARE(e.boxes.texts.size(), boxes + 1);
    QVERIFY2(e.boxes.texts.last().startsWith("Failed to undelete the node.") && e.boxes.texts.last().contains("CMLT-720-E"),
             qPrintable(e.boxes.texts.last()));
    // Shown again, dv lets the whole removal come back.
    QVERIFY(triggerOn(e, "&Hide/Unhide", itemOf(son(llcfg.root(), cml_vari, "dv"))));
    // The refused undo must not have used up the removal: once dv is shown again, the same step
    // brings back both sections, two more rows.
    QVERIFY(triggerOn(e, "Undo Removal", gwItem));
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "wan"}));
    QCOMPARE(gwItem->childCount(), rows + 2);
}

// Two removals, one inside the other: case c is cut out of the switch, then the whole of wan goes.
// Undo runs backwards, so wan returns first and c has to find its way into a switch that was
// itself just restored.
void TestTreeEdit::undoRestoresIntoWhatAnUndoBroughtBack()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("undo.cml"), {"OK", "Yes"});
    QVERIFY(e.opened);
    const QByteArray before = printed(dir);
    cml_node *wan = son(gw(), cml_sect, "wan");
    // The node is kept over removal and undo and used again at the end: undo brings back the same
    // nodes, while their items may be new.
    cml_node *sw = son(wan, cml_swis, "$dv");
    QVERIFY(sw);
    QVERIFY(triggerOn(e, "Cut configuration item/section", itemOf(son(sw, cml_case, "c"))));
    QVERIFY(!son(sw, cml_case, "c"));
    QVERIFY(triggerOn(e, "&Remove", itemOf(wan)));
    QCOMPARE(sectionNames(gw()), QStringList{"lan"});
    // Back with a new item: the switch below it still holds the address of its old one.
    QVERIFY(triggerOn(e, "Undo Removal", itemOf(gw())));
    QCOMPARE(sectionNames(gw()), (QStringList{"lan", "wan"}));
    // The second undo belongs to the earlier cut. It is asked of gw again, although what it
    // restores lies two levels deeper.
    QVERIFY(triggerOn(e, "Undo Removal", itemOf(gw())));
    QCOMPARE(printed(dir), before);
    TIGCMLCfg *switchItem = TIGCMLCfg::itemOfNode(sw);
    QVERIFY(switchItem);
    // Row and node have to agree once more: the switch shows two sons, and the item of the
    // restored case is the one in its old second place.
    QCOMPARE(switchItem->childCount(), 2);
    QCOMPARE(TIGCMLCfg::itemOfNode(son(sw, cml_case, "c")), switchItem->child(1));
}

QTEST_MAIN(TestTreeEdit)
#include "test_treeedit.moc"
