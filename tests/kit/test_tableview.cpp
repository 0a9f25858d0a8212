/*
 * Exercises a table view that follows new rows at its end, its scrolling, and a header that keeps
 * column widths, order and visibility in the settings. model() builds tables with predictable
 * texts, and appendRow() lets them grow while a view watches. RowDescriptor is tested alone first
 * and then behind a HeaderView, which restores columns from it and writes changes back to it.
 * init() empties the settings before each test, since they outlast the objects that write them.
 * Models and descriptors are declared ahead of the views that use them and so outlive them.
 */
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/tableview.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include "tests/kit/patience.h"

namespace {

QSettings store()
{
    return QSettings("zev", "gui");
}

std::unique_ptr<QStandardItemModel> model(int rows, const QStringList &headers)
{
    auto m = std::make_unique<QStandardItemModel>(rows, int(headers.size()));
    m->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < headers.size(); ++c) {
            auto *item = new QStandardItem(QString("r%1c%2").arg(r).arg(c));
            item->setData(QString("line %1").arg(r), Qt::UserRole);
            m->setItem(r, c, item);
        }
    return m;
}

void appendRow(QStandardItemModel &m)
{
    QList<QStandardItem *> row;
    for (int c = 0; c < m.columnCount(); ++c)
        row << new QStandardItem("new");
    // The whole list goes in as one row, so a view is told of a single insertion with its cells
    // already in place.
    m.appendRow(row);
}

} // namespace

class TestTableView : public QObject
{
    Q_OBJECT
private slots:
    void init() { store().clear(); }

    void keepAtEndFollowsUntilTheUserMoves()
    {
        auto m = model(3, {"A", "B"});
        TableView view;
        const QList<QObject *> actions = TableView::createActions(&view);
        QCOMPARE(actions.size(), 3);
        // The actions come in a fixed order; the third one switches the following on and off.
        auto *keep = qobject_cast<QAction *>(actions.at(2));
        QCOMPARE(keep->text(), QString("Keep at end"));
        view.setModel(m.get());
        view.show();
        view.activateWindow();
        view.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.currentIndex().row(), 2);
        // The view jumps to the end as soon as it gets a model, but the action's check mark may
        // catch up later, so it is polled rather than compared at once.
        QTRY_VERIFY_WITH_TIMEOUT(keep->isChecked(), patience);

        appendRow(*m);
        QCOMPARE(view.currentIndex().row(), 3);
        appendRow(*m);
        QCOMPARE(view.currentIndex().row(), 4);
        QVERIFY(view.property("jumpToEnd").toBool());

        // Leaving the last row by keyboard ends the following. Of rows 0 to 4 the current one
        // becomes 3, and it stays 3 when row 5 is added.
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.currentIndex().row(), 3);
        QVERIFY(!view.property("jumpToEnd").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!keep->isChecked(), patience);
        appendRow(*m);
        QCOMPARE(view.currentIndex().row(), 3);

        // Checking the action again follows once more.
        keep->trigger();
        QCOMPARE(view.currentIndex().row(), 5);
        appendRow(*m);
        QCOMPARE(view.currentIndex().row(), 6);
    }

    void jumpToBeginningStopsFollowing()
    {
        auto m = model(4, {"A"});
        TableView view;
        QSignalSpy lines(&view, &TableView::currentLineChanged);
        view.setModel(m.get());
        // Setting a model already moves to the last of the 4 rows, and the signal carries that
        // row's line text.
        QCOMPARE(lines.last().at(0).toString(), QString("line 3"));
        view.jumpToBeginning();
        QCOMPARE(view.currentIndex().row(), 0);
        QVERIFY(!view.isJumpToEnd());
    }

    void jumpToEndAvoidsHiddenColumn()
    {
        auto m = model(3, {"A", "B", "C"});
        TableView view;
        view.resize(400, 200);
        view.setModel(m.get());
        view.show();
        view.setCurrentIndex(m->index(0, 1));
        // The current column is hidden after it was chosen, so jumpToEnd() cannot stay in it and
        // goes to column 0 of the last row.
        view.setColumnHidden(1, true);
        view.jumpToEnd();
        QCOMPARE(view.currentIndex(), m->index(2, 0));
    }

    void secondModelKeepsFollowing()
    {
        auto first = model(2, {"A"});
        auto second = model(5, {"A"});
        TableView view;
        view.setModel(first.get());
        view.setModel(second.get());
        QCOMPARE(view.currentIndex().row(), 4);
        appendRow(*second);
        QCOMPARE(view.currentIndex().row(), 5);
        // The first model is still alive but has been replaced; rows added to it must not move the
        // current row.
        appendRow(*first);
        QCOMPARE(view.currentIndex().row(), 5);
    }

    void followingForbidden()
    {
        auto m = model(3, {"A"});
        TableView view;
        view.setJumpToEndAllowed(false);
        view.setModel(m.get());
        // The view may stand on the last row, 2, but with following forbidden even an explicit
        // request does not turn it on, so row 3 arrives without moving the current row.
        view.jumpToEnd(true);
        QCOMPARE(view.currentIndex().row(), 2);
        QVERIFY(!view.isJumpToEnd());
        appendRow(*m);
        QCOMPARE(view.currentIndex().row(), 2);
    }

    void thinRowsSetting()
    {
        // Each check builds a new view, so the setting only has to be read at construction. With
        // nothing stored, rows are 15 pixels high; a stored 0 turns that off.
        QCOMPARE(TableView().verticalHeader()->defaultSectionSize(), 15);
        store().setValue("ruvo/TableThinRows", 0);
        QVERIFY(TableView().verticalHeader()->defaultSectionSize() != 15);
    }

    void scrollKeepsHorizontalPosition()
    {
        auto m = model(50, {"A", "B", "C", "D"});
        TableView view;
        view.setModel(m.get());
        view.resize(300, 200);
        // Four columns of 150 make 600 pixels in a window 300 wide. They start at 0, 150, 300 and
        // 450, which the positions below build on.
        for (int c = 0; c < 4; ++c)
            view.setColumnWidth(c, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.horizontalScrollBar();
        bar->setValue(40);
        view.scrollTo(m->index(30, 0));
        QCOMPARE(bar->value(), 40); // column A still partly visible
        view.scrollTo(m->index(40, 3));
        // Column D ends at 450 + 150 = 600, and scrolling goes just far enough to bring that edge
        // to the right side of the viewport.
        QCOMPARE(bar->value(), 450 + 150 - view.viewport()->width());
        // The offset is now above 300, so column A, which ends at 150, is fully out of sight and
        // the view has to scroll back to its left edge.
        view.scrollTo(m->index(10, 0));
        QCOMPARE(bar->value(), 0);
    }

    void rowDescriptorColumnState()
    {
        RowDescriptor rows("log", 3);
        QCOMPARE(rows.columnWidth("Time"), -1);
        QVERIFY(rows.isColumnVisible("Time"));
        // The list has one entry more than the 3 given to the constructor, which is why other
        // tests cut it with mid() before comparing.
        QCOMPARE(rows.columnPermutation(), (QList<int>{0, 1, 2, 3}));
        rows.setColumnWidth("Time", 80);
        rows.setColumnVisible("Time", false);
        rows.setColumnPermutation({2, 0, 1, 3});
        QCOMPARE(rows.columnWidth("Time"), 80);
        QVERIFY(!rows.isColumnVisible("Time"));
        QCOMPARE(rows.columnPermutation(), (QList<int>{2, 0, 1, 3}));
        QCOMPARE(store().value("view/log/colWidth/Time").toInt(), 80);
        rows.setColumnPermutation({1});
        // A short list replaces only the leading entries and the rest keep their own index. So {1}
        // becomes 1 followed by 1, 2, 3, and duplicates are not filtered out.
        QCOMPARE(rows.columnPermutation(), (QList<int>{1, 1, 2, 3}));
        store().setValue("view/log/colWidth/Host", "wide");
        // Text that is not a number reads as width 0, whereas a width that was never stored reads
        // as -1.
        QCOMPARE(rows.columnWidth("Host"), 0);
        // The descriptor's name is part of the key, so "other" does not see the widths stored for
        // "log".
        QCOMPARE(RowDescriptor("other", 3).columnWidth("Time"), -1);
    }

    void headerRestoresColumnsFromDescriptor()
    {
        RowDescriptor rows("log", 3);
        // Entry i is the visual position of column i: Time goes to position 2, Host to 0 and Text
        // to 1.
        rows.setColumnPermutation({2, 0, 1});
        rows.setColumnWidth("Time", 77);
        rows.setColumnWidth("Host", 0);
        rows.setColumnVisible("Text", false);
        auto m = model(2, {"Time", "Host", "Text"});
        TableView view;
        auto *header = new HeaderView(&rows, Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        const int defaultWidth = header->defaultSectionSize();
        view.setModel(m.get());
        QCOMPARE(header->visualIndex(0), 2);
        QCOMPARE(header->visualIndex(1), 0);
        QCOMPARE(header->visualIndex(2), 1);
        QCOMPARE(header->sectionSize(0), 77);
        // A stored width of 0 counts as no width, so Host gets the default instead of vanishing.
        QCOMPARE(header->sectionSize(1), defaultWidth);
        QVERIFY(header->isSectionHidden(2));
        QVERIFY(!header->isSectionHidden(0));
    }

    void headerStoresWidthsAndOrder()
    {
        RowDescriptor rows("procs", 3);
        auto m = model(1, {"Pid", "Name", "Name"});
        TableView view;
        auto *header = new HeaderView(&rows, Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        view.setModel(m.get());
        header->resizeSection(0, 123);
        QCOMPARE(rows.columnWidth("Pid"), 123);
        // Moving column 0 to the end shifts the two others one place to the left, so the positions
        // become 2, 0, 1.
        header->moveSection(0, 2);
        QCOMPARE(rows.columnPermutation().mid(0, 3), (QList<int>{2, 0, 1}));
        // Columns are known by their text: both "Name" columns share one width.
        header->resizeSection(2, 55);
        QCOMPARE(rows.columnWidth("Name"), 55);
        TableView again;
        auto *restored = new HeaderView(&rows, Qt::Horizontal, &again);
        again.setHorizontalHeader(restored);
        again.setModel(m.get());
        // Only section 2 was resized, yet section 1 is restored with 55 as well, because both look
        // up the width under "Name".
        QCOMPARE(restored->sectionSize(1), 55);
        QCOMPARE(restored->sectionSize(0), 123);
        QCOMPARE(restored->visualIndex(0), 2);
    }

    void headerMenuBesideLastColumn()
    {
        RowDescriptor rows("menu", 2);
        auto m = model(1, {"A", "B"});
        TableView view;
        auto *header = new HeaderView(&rows, Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        view.setModel(m.get());
        // The two columns take up 100 of the 600 pixels. A click at x = 300 therefore falls beside
        // them, and one at x = 10 on column A.
        view.resize(600, 200);
        header->resizeSection(0, 50);
        header->resizeSection(1, 50);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Opens the header's menu at a point, triggers the named entry if there is one, and
        // returns the texts of all entries. The menu blocks until it closes, so a timer queued
        // beforehand reads and operates it. The reference to texts stays valid because sendEvent()
        // does not return before that.
        const auto menuTexts = [header](QPoint at, const QString &choose) {
            QStringList texts;
            QTimer::singleShot(0, [&texts, choose] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu);
                QAction *chosen = nullptr;
                for (QAction *action : menu->actions()) {
                    texts << action->text();
                    if (!choose.isEmpty() && action->text() == choose)
                        chosen = action;
                }
                if (chosen)
                    menu->setActiveAction(chosen);
                // Without a choice, Escape closes the menu; left open, it would never give control
                // back to the test.
                QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
            QApplication::sendEvent(header->viewport(), &event);
            return texts;
        };

        QStringList beside = menuTexts(QPoint(300, 5), QString());
        // The empty strings are separators, which are actions without text.
        QCOMPARE(beside, (QStringList{"Show all columns", "", "A", "B", "", "Save column visibility settings", "",
                                      "Restore default column order"}));
        QStringList over = menuTexts(QPoint(10, 5), "Hide column A");
        QCOMPARE(over.first(), QString("Hide column A"));
        QVERIFY(header->isSectionHidden(0));
        QVERIFY(rows.isColumnVisible("A")); // not saved yet
        // Hiding a column changes the header alone. The descriptor learns of it only through this
        // entry, which stores the state of all columns.
        menuTexts(QPoint(300, 5), "Save column visibility settings");
        QVERIFY(!rows.isColumnVisible("A"));
        QVERIFY(rows.isColumnVisible("B"));
        menuTexts(QPoint(300, 5), "Show all columns");
        QVERIFY(!header->isSectionHidden(0));

        // Unlike visibility, the order is stored as soon as a column moves, and restoring the
        // default writes the plain order 0, 1 back.
        header->moveSection(0, 1);
        QCOMPARE(rows.columnPermutation().mid(0, 2), (QList<int>{1, 0}));
        menuTexts(QPoint(300, 5), "Restore default column order");
        QCOMPARE(header->visualIndex(0), 0);
        QCOMPARE(rows.columnPermutation().mid(0, 2), (QList<int>{0, 1}));
    }
};

QTEST_MAIN(TestTableView)
#include "test_tableview.moc"
