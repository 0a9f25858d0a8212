/*
 * Tests the tree model, its items and the view together: structural changes, the signals they
 * cause, check states, and drag and drop. Small trees are built with NamedItem::add(), which
 * returns the new child so that calls can be chained, and compared through shape(), which writes
 * children in brackets after their parent. Items inside a model reach it through their model
 * pointer to announce changes; items outside one work as plain trees. removeChild() only detaches
 * an item, so it can be inserted elsewhere or deleted.
 */
#include "treeitems.h"

#include "gui/kit/treeview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestTreeModel : public QObject
{
    Q_OBJECT
private slots:
    void modelTesterThroughInsertsMovesAndRemovals()
    {
        TreeModelBase model;
        model.setHeaders({"Name", "Value"});
        // The tester checks the model's consistency again whenever it signals a change and reports
        // violations as test failures, so each edit below is verified in passing.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TreeView view;
        view.setModel(&model);
        model.setView(&view);
        connect(&model, &TreeModelBase::childrenAppendedSignal, &view, &TreeView::childrenAppended);

        auto *a = new NamedItem("a");
        auto *b = new NamedItem("b");
        model.appendItem(a);
        model.appendItem(b);
        NamedItem *a1 = a->add("a1");
        a->add("a2");
        a1->add("a1x");
        b->prependChild(new NamedItem("b1"));
        QCOMPARE(shape(model.rootItem()), QString("a(a1(a1x) a2) b(b1)"));

        // Move a1 with its subtree below b.
        TreeItemBase *moved = a->removeChild(0);
        // Position 1 is behind b1. The whole subtree comes along, and the moved item has to know
        // its model and its new parent again.
        b->insertChild(moved, 1, true);
        QCOMPARE(shape(model.rootItem()), QString("a(a2) b(b1 a1(a1x))"));
        QCOMPARE(moved->model, &model);
        QCOMPARE(model.parent(model.indexForItem(moved, 0)), model.indexForItem(b, 0));

        // Row 0 of b is b1, and a has only a2 left. After both removals, a is empty and b holds
        // just the moved a1 with its child.
        QVERIFY(model.removeRows(0, 1, model.indexForItem(b, 0)));
        a->removeAllSubnodesAction();
        QVERIFY(model.setData(model.indexForItem(b, 0), Qt::Unchecked, Qt::CheckStateRole));
        view.expandAll();
        QCOMPARE(shape(model.rootItem()), QString("a b(a1(a1x))"));
        QCOMPARE(model.rowCount(model.indexForItem(b, 0)), 1);
    }

    void appendingNotifiesEachItemAndTheParent()
    {
        TreeModelBase model;
        QSignalSpy appended(&model, &TreeModelBase::childrenAppendedSignal);
        auto *a = new NamedItem("a");
        auto *b = new NamedItem("b");
        model.appendItem(a);
        model.appendItem(b);
        // Each append sends two signals, first for the new item and then for its parent. Entries 0
        // and 2 are therefore a and b, and entries 1 and 3 the root.
        QCOMPARE(appended.size(), 4);
        const QModelIndex rootIndex = appended.at(1).at(0).toModelIndex();
        QCOMPARE(appended.at(0).at(0).toModelIndex().internalPointer(), a);
        QCOMPARE(rootIndex.internalPointer(), model.rootItem());
        QCOMPARE(rootIndex.row(), 0);
        QCOMPARE(appended.at(2).at(0).toModelIndex().internalPointer(), b);
        QCOMPARE(appended.at(3).at(0).toModelIndex(), rootIndex);
        QCOMPARE(model.itemFromIndex(model.index(1, 0)), b);
        QVERIFY(!model.index(2, 0).isValid());
        // Top-level items report an invalid parent, as Qt's model rules require, even though the
        // signal above carries an index that points to the root item.
        QVERIFY(!model.parent(model.index(1, 0)).isValid());

        // With notify, every item of the inserted subtree and then the parent.
        auto *c = new NamedItem("c");
        // This makes the chain c, c1, c2. Three inserted items and the parent a give the 4 signals
        // expected below.
        c->add("c1")->add("c2");
        appended.clear();
        a->insertChild(c, -1, true);
        QCOMPARE(appended.size(), 4);
        QCOMPARE(appended.last().at(0).toModelIndex().internalPointer(), a);
        appended.clear();
        // With notify off, the item is inserted without any of these signals.
        a->insertChild(new NamedItem("d"), -1, false);
        QCOMPARE(appended.size(), 0);
    }

    void newItemDefaults()
    {
        TreeItemBase item;
        QCOMPARE(item.checkState, int(Qt::Checked));
        QCOMPARE(item.columnCount(), 3);
        // 61 is 1 + 4 + 8 + 16 + 32: selectable, draggable, droppable, checkable and enabled. The
        // 2 for editable is missing.
        QCOMPARE(int(item.flags(0)), 61);
        QCOMPARE(int(item.flags(2)), 61);
        QVERIFY(item.canBeRemoved());
        QVERIFY(item.leaveDetail());
        QVERIFY(!item.skipDetailOnSearch());
        // An item that never had a parent counts as row 0, unlike a removed child, whose row is
        // -1.
        QCOMPARE(item.row(), 0);
        QVERIFY(item.removeAllSubnodesAct()->isEnabled());
        QCOMPARE(item.removeThisNodeAct()->text(), QString("Remove this node (including subnodes)"));
        QCOMPARE(item.searchMatch(), 2);
        // Positions outside the list give null, so callers may probe without checking the range
        // first.
        QVERIFY(!item.child(0) && !item.child(-1));
    }

    void childrenListOperations()
    {
        // There is no model here, so these operations must work on bare items as well.
        NamedItem top("top");
        top.add("x");
        top.add("y");
        top.add("z");
        auto *c = new NamedItem("c");
        // Position -1 means behind the last child, which is row 3 here. Rows are looked up afresh,
        // so prepending p moves c to 4.
        top.insertChild(c, -1, false);
        QCOMPARE(c->row(), 3);
        top.prependChild(new NamedItem("p"));
        QCOMPARE(shape(&top), QString("p x y z c"));
        QCOMPARE(c->row(), 4);

        NamedItem one("one");
        NamedItem *only = one.add("only");
        QCOMPARE(one.removeChild(0), only);
        // Once the last child is gone there is nothing left to remove, and the action is disabled.
        QVERIFY(!one.removeAllSubnodesAct()->isEnabled());
        QCOMPARE(only->row(), -1);
        QVERIFY(!only->model);
        QCOMPARE(only->parent(), &one); // not destroyed: still owned by its former parent

        NamedItem leaf("leaf");
        // Removing the children of an item that has none is allowed and changes nothing.
        leaf.removeAllSubnodesAction();
        QCOMPARE(leaf.childCount(), 0);
    }

    void checkStateCoversTheSubtree()
    {
        TreeModelBase model;
        auto *a = new NamedItem("a");
        model.appendItem(a);
        NamedItem *a1 = a->add("a1");
        NamedItem *a1x = a1->add("a1x");
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy items(&model, &TreeModelBase::itemsChanged);
        // Only the check state role in column 0 is accepted. A wrong column or role returns false,
        // and the spies show that no signal was sent either.
        QVERIFY(!model.setData(model.indexForItem(a, 1), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!model.setData(model.indexForItem(a, 0), Qt::Unchecked, Qt::DisplayRole));
        QCOMPARE(layout.size() + items.size(), 0);
        QVERIFY(model.setData(model.indexForItem(a, 0), Qt::Unchecked, Qt::CheckStateRole));
        // Three items change state, but the model announces the change once, not for each item.
        QCOMPARE(layout.size(), 1);
        QCOMPARE(items.size(), 1);
        QCOMPARE(a1x->checkState, int(Qt::Unchecked));
        QCOMPARE(model.data(model.indexForItem(a1, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(a->checkedChildCount(), 0);
    }

    void headersAndCounts()
    {
        TreeModelBase model;
        model.setHeaders({"Name", "Value"});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Value"));
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        auto *a = new NamedItem("a");
        model.appendItem(a);
        // The model's own column count comes from its two headers, while below an item the item
        // decides, by default 3.
        QCOMPARE(model.columnCount(model.index(0, 0)), 3);
        // 3 combines Qt::CopyAction (1) and Qt::MoveAction (2).
        QCOMPARE(int(model.supportedDropActions()), 3);
        QCOMPARE(int(model.flags(QModelIndex())), 0);
        QCOMPARE(model.mimeTypes(), (QStringList{"application/x-velkor-ruvo-row-log", "application/x-velkor-ruvo-row-ps"}));
        // Without indexes there is no data object at all, so the result must be checked for null.
        QVERIFY(!model.mimeData({}));
    }

    void removeRowsTakesOneRow()
    {
        class Sticky : public NamedItem
        {
        public:
            using NamedItem::NamedItem;
            bool canBeRemoved() override { return false; }
        };
        TreeModelBase model;
        auto *p = new NamedItem("p");
        model.appendItem(p);
        p->add("c1");
        p->add("c2");
        p->insertChild(new Sticky("s"), -1, false);
        QSignalSpy items(&model, &TreeModelBase::itemsChanged);
        // Five rows are asked for, but only the first, c1, goes.
        QVERIFY(model.removeRows(0, 5, model.indexForItem(p, 0)));
        QCOMPARE(shape(p), QString("c2 s"));
        // Top-level items cannot be removed this way; the call returns false and the row stays.
        QVERIFY(!model.removeRows(0, 1, QModelIndex()));
        QCOMPARE(model.rowCount(), 1);
        // Row 1 is s, which refuses to be removed. The call still returns true, so true does not
        // prove that something went away; a row out of range gives false.
        QVERIFY(model.removeRows(1, 1, model.indexForItem(p, 0)));
        QCOMPARE(shape(p), QString("c2 s"));
        QCOMPARE(items.size(), 2);
        QVERIFY(!model.removeRows(7, 1, model.indexForItem(p, 0)));
    }

    void dropAppendsACloneAsLastChild()
    {
        TreeModelBase model;
        auto *a = new NamedItem("a");
        auto *b = new NamedItem("b");
        model.appendItem(a);
        model.appendItem(b);
        b->add("b1");
        a->add("a1")->add("a1x");
        std::unique_ptr<QMimeData> data(model.mimeData({model.indexForItem(a, 0)}));
        QVERIFY(data->hasFormat("application/x-velkor-ruvo-rulesubtree"));
        // Row 0 is asked for, yet the clone lands behind b1. With a copy the source stays where it
        // is, and b gets new items rather than the same ones.
        QVERIFY(model.dropMimeData(data.get(), Qt::CopyAction, 0, 0, model.indexForItem(b, 0)));
        QCOMPARE(shape(model.rootItem()), QString("a(a1(a1x)) b(b1 a(a1(a1x)))"));
        QVERIFY(b->child(1) != a);

        QMimeData foreign;
        foreign.setText("a");
        // Data without the model's own format is refused, and so is a drop that has no target
        // item.
        QVERIFY(!model.dropMimeData(&foreign, Qt::CopyAction, -1, 0, model.indexForItem(b, 0)));
        QVERIFY(!model.dropMimeData(data.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    }

    void moveDropIntoOwnSubtreeChangesNothing()
    {
        TreeModelBase model;
        auto *a = new NamedItem("a");
        model.appendItem(a);
        NamedItem *a1 = a->add("a1");
        a1->add("a1x");
        std::unique_ptr<QMimeData> data(model.mimeData({model.indexForItem(a, 0)}));
        const QString before = shape(model.rootItem());
        // Moving an item into its child, its grandchild or itself would cut the branch off from
        // the root, so all three are refused and the tree stays as it was.
        QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexForItem(a1, 0)));
        QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexForItem(a1->child(0), 0)));
        QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, model.indexForItem(a, 0)));
        QCOMPARE(shape(model.rootItem()), before);

        // Through a view's drop, onto the dragged item's own child.
        TreeView view;
        view.setModel(&model);
        model.setView(&view);
        view.setDragDropMode(QAbstractItemView::DragDrop);
        view.expandAll();
        view.resize(300, 300);
        view.show();
        // visualRect() is only meaningful for expanded items in a view that has been laid out,
        // hence the steps above.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint onChild = view.visualRect(model.indexForItem(a1, 0)).center();
        // The event keeps only a pointer to the data, which has to live until the event has been
        // handled.
        QDropEvent drop(onChild, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &drop);
        // The refusal has to reach the event: after an accepted move, the view where the drag
        // began removes the dragged rows.
        QVERIFY(!drop.isAccepted());
        QCOMPARE(shape(model.rootItem()), before);
    }

    void dropOfADeletedSourceIsRefused()
    {
        TreeModelBase model;
        auto *a = new NamedItem("a");
        auto *b = new NamedItem("b");
        model.appendItem(a);
        model.appendItem(b);
        std::unique_ptr<QMimeData> data(model.mimeData({model.indexForItem(a, 0)}));
        model.rootItem()->removeChild(0);
        // The data object was made while a existed and still describes it. The drop has to notice
        // that the source is gone instead of following it.
        delete a;
        QVERIFY(!model.dropMimeData(data.get(), Qt::CopyAction, -1, 0, model.indexForItem(b, 0)));
        QCOMPARE(shape(model.rootItem()), QString("b"));
    }

    void changeNotifications()
    {
        TreeModelBase model;
        model.setHeaders({"a", "b", "c"});
        auto *a = new NamedItem("a");
        auto *b = new NamedItem("b");
        model.appendItem(a);
        model.appendItem(b);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        b->dataChanged(2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 2));
        changed.clear();
        // Without a column, each of the three columns gets a signal of its own.
        b->dataChanged();
        QCOMPARE(changed.size(), 3);
        changed.clear();
        // Announced this way, the change covers column 0 only: both corners of the reported range
        // are the same index.
        model.itemChanged(a);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0, 0));
        NamedItem loose("loose");
        loose.dataChanged(1); // outside a model: nothing to tell
    }

    void replaceWithTakesThePlace()
    {
        TreeModelBase model;
        auto *a = new NamedItem("a");
        model.appendItem(a);
        NamedItem *old = a->add("old");
        auto *fresh = new NamedItem("new");
        QSignalSpy items(&model, &TreeModelBase::itemsChanged);
        // The new item takes over the parent and the model of the old one, and the exchange is
        // announced as a single change.
        old->replaceWith(fresh);
        QCOMPARE(shape(a), QString("new"));
        QCOMPARE(fresh->parentItem(), a);
        QCOMPARE(fresh->model, &model);
        QCOMPARE(items.size(), 1);
    }

    void editorGeometry()
    {
        TreeItemBase item;
        QStyleOptionViewItem option;
        option.rect = QRect(10, 20, 150, 24);
        QLineEdit line;
        item.updateEditorGeometry(&line, option, QModelIndex());
        QCOMPARE(line.geometry(), option.rect);
        QComboBox combo;
        item.updateEditorGeometry(&combo, option, QModelIndex());
        // A combo box gets only a position, a minimum width and a maximum height, so it may grow
        // wider than the cell. Other editors, like the line edit above, fill the cell exactly.
        QCOMPARE(combo.pos(), QPoint(10, 20));
        QCOMPARE(combo.minimumWidth(), 150);
        QCOMPARE(combo.maximumHeight(), 24);
        // A null editor has to be tolerated and must not crash.
        item.updateEditorGeometry(nullptr, option, QModelIndex());
    }

    void delegateFallsBackToItsOwnEditor()
    {
        TreeModelBase model;
        model.appendItem(new NamedItem("a"));
        TreeItemDelegate delegate;
        QWidget parent;
        // The editor is also a child of parent. The smart pointer is declared later and so deletes
        // it first, and the parent's destructor finds nothing left to delete a second time.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
        QVERIFY(editor); // the item offers none: QItemDelegate's own
    }
};

QTEST_MAIN(TestTreeModel)
#include "test_treemodel.moc"
