/*
 * Drives a TreeView over a small tree of NamedItem and checks the find bar, searching, the delayed
 * detail display, the expand and collapse keys, deletion and the search marks. Tests that need the
 * named tree build a Fixture, act on the view through key clicks or direct calls, then read back
 * the current row, the expansion state or the model's data. Requests for detail are read from
 * NamedItem's static list, which the Fixture empties once the view is up. The text "ab" matches
 * abc, abx and abd on two levels, while "deep" and "q" match one row each.
 */
#include "treeitems.h"

#include "gui/kit/findbox.h"
#include "gui/kit/treeview.h"

#include <QBrush>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include "tests/kit/patience.h"

namespace {

// A view over: abc(abx(deep) x) xyz(q) abd
struct Fixture
{
    Fixture()
    {
        model.setHeaders({"Name"});
        view.setModel(&model);
        model.setView(&view);
        abc = new NamedItem("abc");
        xyz = new NamedItem("xyz");
        abd = new NamedItem("abd");
        model.appendItem(abc);
        model.appendItem(xyz);
        model.appendItem(abd);
        abx = abc->add("abx");
        deep = abx->add("deep");
        abc->add("x");
        xyz->add("q");
        view.resize(300, 400);
        view.show();
        view.activateWindow();
        view.setFocus();
        // The list is static and outlives the fixture, so this comes last: it drops names recorded
        // by an earlier test or while the view was being set up.
        NamedItem::shown.clear();
    }
    ~Fixture() { view.findBox->hide(); }

    QModelIndex index(TreeItemBase *item) { return model.indexForItem(item, 0); }
    QString current() { return view.currentIndex().data().toString(); }

    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the view still has its model while it is torn down.
    TreeModelBase model;
    TreeView view;
    NamedItem *abc, *xyz, *abd, *abx, *deep;
};

} // namespace

class TestTreeView : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before each test function and each data row, so settings saved by one
    // run do not reach the next.
    void init() { QSettings("zev", "gui").clear(); }

    void typingOpensTheFindBar()
    {
        Fixture f;
        QVERIFY(f.view.findBox->isHidden());
        f.view.setCurrentIndex(f.index(f.abc));
        f.view.expand(f.index(f.abc));
        QTest::keyClick(&f.view, Qt::Key_Minus); // hidden bar: '-' collapses
        QVERIFY(f.view.findBox->isHidden());
        QVERIFY(!f.view.isExpanded(f.index(f.abc)));

        // Text left in the hidden bar must give way to the first typed letter: the result is "a",
        // not "olda".
        f.view.findBox->lineEdit->setText("old");
        QTest::keyClick(&f.view, Qt::Key_A);
        QVERIFY(f.view.findBox->isVisible());
        QCOMPARE(f.view.findBox->text(), QString("a"));
        QCOMPARE(f.view.findBox->focusWidget(), f.view.findBox->lineEdit); // the bar's own focus
        // The key is sent to the view, not to the line edit, and must still reach the bar's text.
        // Backspace and Escape below take the same way.
        QTest::keyClick(&f.view, Qt::Key_B);
        QCOMPARE(f.view.findBox->text(), QString("ab"));
        QTest::keyClick(&f.view, Qt::Key_Backspace);
        QCOMPARE(f.view.findBox->text(), QString("a"));
        QTest::keyClick(&f.view, Qt::Key_Escape);
        QVERIFY(f.view.findBox->isHidden());
    }

    void f3SearchesAndWraps()
    {
        Fixture f;
        f.view.findBox->lineEdit->setText("ab");
        // abd is last in pre-order (abc abx deep x xyz q abd), so the next match forwards can only
        // be found by wrapping.
        f.view.setCurrentIndex(f.index(f.abd));
        QTest::keyClick(&f.view, Qt::Key_F3); // opens the bar keeping its text, then searches on
        QVERIFY(f.view.findBox->isVisible());
        QCOMPARE(f.view.findBox->text(), QString("ab"));
        QCOMPARE(f.current(), QString("abc")); // wrapped past the end
        // The test never expands abc itself, yet abx must be found: the search covers rows under
        // collapsed parents too.
        QTest::keyClick(&f.view, Qt::Key_F3);
        QCOMPARE(f.current(), QString("abx")); // pre-order: into the children
        QTest::keyClick(&f.view, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(f.current(), QString("abc"));
    }

    // Each row is one run of searchEnds(). A search that comes round to its own start counts as
    // found: "deep" from deep stays put and is not red. A search without a match also stays put,
    // but turns the field red. Backwards from abc the walk wraps to abd, which does not match "q",
    // and then meets q before its parent xyz.
    void searchEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("endsAt");
        QTest::addColumn<bool>("red");
        QTest::newRow("only the current item") << "deep" << "deep" << false << "deep" << false;
        QTest::newRow("nothing matches") << "zzz" << "xyz" << false << "xyz" << true;
        QTest::newRow("backwards wraps to the deepest last") << "q" << "abc" << true << "q" << false;
        QTest::newRow("backwards, nothing") << "zzz" << "abc" << true << "abc" << true;
    }
    void searchEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, startAt);
        QFETCH(bool, backwards);
        QFETCH(QString, endsAt);
        QFETCH(bool, red);
        Fixture f;
        // The start row is looked up by its text. The match must be recursive because deep lies
        // two levels down, and exact so that a name is not taken for part of another.
        const QModelIndexList start = f.model.match(f.model.index(0, 0), Qt::DisplayRole, startAt, 1,
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        f.view.setCurrentIndex(start.first());
        f.view.findBox->lineEdit->setText(text);
        // Created after the text is set, so the count covers the explicit find() alone: one signal
        // per search, whether or not it matched.
        QSignalSpy performed(&f.view, &TreeView::searchPerformed);
        f.view.find(true, backwards);
        QCOMPARE(f.current(), endsAt);
        QCOMPARE(performed.size(), 1);
        const bool isRed = f.view.findBox->lineEdit->palette().color(QPalette::Base).rgb() == qRgb(255, 133, 133);
        QCOMPARE(isRed, red);
    }

    // The search starts in column 1 and matches nothing. It must still notice that it has come
    // full circle, though a walk comparing only column 0 cells would never meet the start index,
    // and it must leave the current cell in its own column.
    void searchFromAnotherColumnEnds()
    {
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                model.setItem(r, c, new QStandardItem(QString("r%1c%2").arg(r).arg(c)));
        TreeView view;
        view.setModel(&model);
        view.setCurrentIndex(model.index(1, 1));
        view.findBox->lineEdit->setText("none");
        view.find(true);
        QCOMPARE(view.currentIndex(), model.index(1, 1));
    }

    // Without a model there is no row to start from: the calls must return quietly, and find()
    // must not report a search.
    void findWithoutModelReturns()
    {
        TreeView view;
        QSignalSpy performed(&view, &TreeView::searchPerformed);
        view.find(true, false);
        view.refreshSearchTicks();
        view.changeDetail(true);
        QCOMPARE(performed.size(), 0);
    }

    void detailFollowsAfterThePause()
    {
        Fixture f;
        f.view.expandAll();
        // The view's timer is picked out by its properties, single-shot with an interval of 200
        // ms. If that interval changes in the view, change it here too, or the check after the
        // loop fails.
        QTimer *pause = nullptr;
        for (QTimer *timer : f.view.findChildren<QTimer *>())
            if (timer->isSingleShot() && timer->interval() == 200)
                pause = timer;
        QVERIFY(pause);
        QModelIndex i = f.model.index(0, 0);
        // Ten moves with no turn of the event loop between them: each restarts the pause.
        for (int n = 0; n < 10; ++n) {
            f.view.setCurrentIndex(i);
            // Steps down the visible rows and starts again at the top after the last one. With all
            // seven rows expanded, moves 1 to 7 go from abc to abd and moves 8 to 10 to abc, abx
            // and deep, so the last is deep.
            i = f.view.indexBelow(i).isValid() ? f.view.indexBelow(i) : f.model.index(0, 0);
        }
        const QString last = f.current();
        // The moves alone must show nothing; the detail waits until the timer fires in the event
        // loop.
        QCOMPARE(NamedItem::shown.size(), 0);
        QVERIFY(pause->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(NamedItem::shown.size(), 1, patience);
        QCOMPARE(NamedItem::shown.first(), last);
        // Nothing else is pending: the one showing was the last move's.
        QVERIFY(!pause->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(NamedItem::shown.size(), 1);
    }

    // An item whose leaveDetail() returns false keeps the view on it: the move to xyz is undone
    // before setCurrentIndex() returns.
    void refusedLeaveMovesBack()
    {
        Fixture f;
        f.abc->mayLeave = false;
        f.view.setCurrentIndex(f.index(f.abc));
        // Shows the detail at once, without the pause. The next line checks it before any event
        // loop has run, and abc is then the item that has to agree to being left.
        f.view.changeDetail(false);
        QCOMPARE(NamedItem::shown, QStringList{"abc"});
        QSignalSpy cell(&f.view, &NonAutoHScrollingTreeView::currentCellChanged);
        f.view.setCurrentIndex(f.index(f.xyz));
        QCOMPARE(f.current(), QString("abc"));
        // Listeners hear of one change only, and it names abc: the refused stop at xyz is not
        // announced.
        QCOMPARE(cell.size(), 1);
        QCOMPARE(cell.at(0).at(0).toModelIndex(), f.index(f.abc));
        f.abc->mayLeave = true;
        f.view.setCurrentIndex(f.index(f.xyz));
        QCOMPARE(f.current(), QString("xyz"));
    }

    void expandCollapseKeys()
    {
        Fixture f;
        f.view.setCurrentIndex(f.index(f.abc));
        QTest::keyClick(&f.view, Qt::Key_Plus);
        QVERIFY(f.view.isExpanded(f.index(f.abc)));
        QVERIFY(!f.view.isExpanded(f.index(f.abx)));
        // Collapses abc again so that Ctrl+Plus starts from a closed branch. Plain Plus opened one
        // level; with Ctrl the whole branch opens, abx included.
        QTest::keyClick(&f.view, Qt::Key_Minus);
        QTest::keyClick(&f.view, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(f.view.isExpanded(f.index(f.abc)));
        QVERIFY(f.view.isExpanded(f.index(f.abx)));

        f.view.setCurrentIndex(f.index(f.abx));
        QTest::keyClick(&f.view, Qt::Key_Left, Qt::ControlModifier); // expanded, with Ctrl: to the parent
        QCOMPARE(f.current(), QString("abc"));
        QTest::keyClick(&f.view, Qt::Key_Right); // expanded: into the first child
        QCOMPARE(f.current(), QString("abx"));
        QTest::keyClick(&f.view, Qt::Key_Left); // expanded: collapses
        QVERIFY(!f.view.isExpanded(f.index(f.abx)));
        QCOMPARE(f.current(), QString("abx"));
        // xyz has no parent item to move to and is not expanded, so Left has nothing to collapse
        // and clears the current index instead.
        f.view.setCurrentIndex(f.index(f.xyz));
        QTest::keyClick(&f.view, Qt::Key_Left); // collapsed top-level row
        QVERIFY(!f.view.currentIndex().isValid());

        // abx was already collapsed by the Left key above, and must stay so when its parent is
        // collapsed with a depth of 0. The later call without a depth reaches abx again.
        f.view.setExpandedRecursively(f.index(f.abc), false, 0);
        QVERIFY(!f.view.isExpanded(f.index(f.abc)));
        QVERIFY(f.view.isExpanded(f.index(f.abx)) == false);
        f.view.setExpandedRecursively(f.index(f.abc), true);
        QVERIFY(f.view.isExpanded(f.index(f.abx)));
    }

    void deleteRemovesTheSelectedItem()
    {
        Fixture f;
        f.view.setCurrentIndex(f.index(f.xyz));
        QTest::keyClick(&f.view, Qt::Key_Delete);
        // The child q goes with xyz, and the other branches keep their order.
        QCOMPARE(shape(f.model.rootItem()), QString("abc(abx(deep) x) abd"));
    }

    void searchMarksAndTicks()
    {
        Fixture f;
        f.view.findBox->lineEdit->setText("dee");
        // Asks the model for the background, as a delegate would when painting. An invalid variant
        // means the row has no mark.
        auto background = [&](TreeItemBase *item) { return f.model.data(f.index(item), Qt::BackgroundRole); };
        QVERIFY(!background(f.deep).isValid()); // bar hidden: no marks
        f.view.showFindBox();
        QCOMPARE(background(f.deep).value<QColor>(), QColor(0, 255, 0));
        // abc is collapsed and hides the match, so it carries a patterned brush in its place. Once
        // abc is expanded, the pattern moves down to abx, the closed row now nearest to deep.
        QCOMPARE(background(f.abc).value<QBrush>().style(), Qt::Dense5Pattern);
        f.view.expand(f.index(f.abc));
        QVERIFY(!background(f.abc).isValid());
        QCOMPARE(background(f.abx).value<QBrush>().style(), Qt::Dense5Pattern);
        // Blanks alone do not count as a search text, so the marks go although the bar stays open.
        f.view.findBox->lineEdit->setText("   ");
        QVERIFY(!background(f.deep).isValid());

        f.view.findBox->lineEdit->setText("ab");
        f.view.refreshSearchTicks();
        // The cast relies on the view having installed a ScrollBar of its own as its vertical bar.
        auto *bar = static_cast<ScrollBar *>(f.view.verticalScrollBar());
        QCOMPARE(bar->rowCount, 5); // abc abx x xyz abd
        // A run holds its first row and the number of rows that follow it. Of the five visible
        // rows, "ab" matches 0, 1 and 4: rows 0 and 1 join into {0, 1}, and row 4 stands alone as
        // {4, 0}.
        const QList<ScrollBar::Run> runs{{0, 1}, {4, 0}};
        QCOMPARE(bar->tickRuns().value(QColor(Qt::green)), runs);
        f.view.hideFindBox();
        QVERIFY(!bar->tickRuns().contains(QColor(Qt::green)));
    }
};

QTEST_MAIN(TestTreeView)
#include "test_treeview.moc"
