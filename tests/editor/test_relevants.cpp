// The relevants computation and dock, and the bookmarks, on a configuration with proxies.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/relevantsdockwidget.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/bookmarksdockwidget.h"
#include "tests/editor/editor_fixture.h"

#include <QDockWidget>
#include <QMenu>
#include <QSettings>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

QString fixture()
{
    return qEnvironmentVariable("VELKOR_RELEVANTS_FIXTURE");
}

// The path is looked up in the global llcfg; the unnamed window parameter plays no part. Paths
// start below the root, as in "gw.tcp1", while the text of a bookmark puts "root." in front.
TIGCMLCfg *itemAt(GCMLWidget *, const char *path)
{
    cml_node *node = llcfg.findPath(path, 0);
    return TIGCMLCfg::itemOf(node);
}

// Reads the top-level rows in the order shown, so comparing the result checks the sorting as well
// as the content.
QStringList column(QTreeWidget *tree, int col = 0)
{
    QStringList texts;
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        texts << tree->topLevelItem(row)->text(col);
    return texts;
}

// The dock as the user opens it from the View menu: it lists the components once shown.
RelevantsDockWidget *shownDock(GCMLWidget *window)
{
    window->showHideRelevants(true);
    return window->relevantsWidget;
}

// Matches the whole text of column 0 and returns nullptr if no row has it. The tests call it again
// for each check, so they do not depend on a row object surviving a rebuild of the list.
QTreeWidgetItem *proxyRow(RelevantsDockWidget *dock, const QString &name)
{
    for (int row = 0; row < dock->tvProxies->topLevelItemCount(); ++row)
        if (dock->tvProxies->topLevelItem(row)->text(0) == name)
            return dock->tvProxies->topLevelItem(row);
    return nullptr;
}

// Separators count as entries and appear as "-", so a position in this list is also the index for
// actions().at(). In the proxy menu "Select all but &this" is at 5 because the separator at 2 is
// counted.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Writes the stored settings that a window starts from, so it has to be called before the
// OpenedEditor is made. The mask is a sum of 1 for proxies, 2 for ACLs and 4 for other sections; 3
// therefore lists proxies and ACLs.
void setMask(int mask, bool autoRefresh = false)
{
    QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
    s.setValue(QStringLiteral("relevants/highlightMask"), mask);
    s.setValue(QStringLiteral("relevants/autoRefresh"), autoRefresh ? 1 : 0);
}

}  // namespace

class TestRelevants : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each test function and each data row. It stores all kinds and no
    // automatic refresh, so that settings left by one test, such as mask 3 with automatic refresh,
    // do not reach the next.
    void init() { setMask(7); }
    void componentsAreListedSortedWithTheirTypes();
    void componentRowsSortByEitherColumnAndFollowTheirTexts();
    void maskChoosesTheKindsOfSection_data();
    void maskChoosesTheKindsOfSection();
    void placeholderFollowsTheMask();
    void refreshOnlyOnRequestWithoutAutomaticRefresh();
    void settingsSurviveTheWindow();
    void rebuildKeepsChecksAndSelection();
    void nextAndPreviousStopAtTheEnds();
    void destroyedItemsLeaveTheLists();
    void highlightActionChecksTheCurrentProxyAlone();
    void menusOfferTheirEntries();
    void bookmarks();
    void bookmarkDescriptions_data();
    void bookmarkDescriptions();
    void dockingAtTheBottomPutsListsSideBySide();
};

void TestRelevants::componentsAreListedSortedWithTheirTypes()
{
    OpenedEditor e(fixture());
    QVERIFY(e.opened);
    RelevantsDockWidget *dock = shownDock(e.window);
    QVERIFY(dock);
    QCOMPARE(column(dock->tvProxies), (QStringList{"Attic", "tcp1", "tunnel", "udp1"}));
    QCOMPARE(column(dock->tvProxies, 1), (QStringList{"tcp-proxy", "tcp-proxy", "openvpn", "udp-proxy"}));
    QCOMPARE(proxyRow(dock, "Attic")->foreground(0).color(), QColor(200, 200, 200));
    // A row without a colour of its own returns a default QBrush, whose colour is black but whose
    // style is NoBrush. Testing the style tells "no colour set" from a row painted black.
    QVERIFY(proxyRow(dock, "tcp1")->foreground(0).style() == Qt::NoBrush);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(dock->tvProxies->topLevelItem(row)->checkState(0), Qt::Unchecked);
    // Without automatic refresh nothing was computed yet.
    QCOMPARE(dock->tvRelevants->topLevelItemCount(), 0);
}

void TestRelevants::componentRowsSortByEitherColumnAndFollowTheirTexts()
{
    QTreeWidget list;
    list.setColumnCount(2);
    list.setSortingEnabled(true);
    const QList<QStringList> texts{{"beta", "Y"}, {"Alpha", "x"}, {"Gamma", "Z"}, {"delta", "w"}, {"\u00c4rger", "v"}};
    QList<QTreeWidgetItem *> rows;
    for (const QStringList &t : texts) {
        auto *row = new TreeWidgetItemSortable;
        row->setText(0, t.at(0));
        row->setText(1, t.at(1));
        rows << row;
    }
    // The tree takes ownership of the rows, and sorting moves them without replacing them. The
    // pointers in rows stay usable, and rows.at(2) is Gamma wherever it is shown.
    list.addTopLevelItems(rows);
    auto column = [&list](int col) {
        QStringList shown;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            shown << list.topLevelItem(row)->text(col);
        return shown;
    };
    // Without regard to case; beyond ASCII as lowered.
    list.sortByColumn(0, Qt::AscendingOrder);
    // The lowered umlaut is U+00E4, above the ASCII letters, so its row comes after "gamma". An
    // order by locale could put it next to "Alpha" instead.
    QCOMPARE(column(0), (QStringList{"Alpha", "beta", "delta", "Gamma", "\u00c4rger"}));
    list.sortByColumn(1, Qt::AscendingOrder);
    // By plain character codes the capitals would come first: Y, Z, v, w, x.
    QCOMPARE(column(1), (QStringList{"v", "w", "x", "Y", "Z"}));
    // A renamed row sorts by its new text.
    rows.at(2)->setText(1, "a");
    // Gamma's "Z" has become "a", so in descending order it drops from the first place to the
    // last.
    list.sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(column(1), (QStringList{"Y", "x", "w", "v", "a"}));
}

void TestRelevants::maskChoosesTheKindsOfSection_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("proxies only") << 1 << QStringList{"tcp1"} << QStringList{"tcp-proxy tcp1"};
    QTest::newRow("ACLs only") << 2 << QStringList{"tcp1"} << QStringList{"acl office"};
    QTest::newRow("no proxies") << 6 << QStringList{"tcp1"} << QStringList{"acl office"};
    QTest::newRow("nothing checked") << 7 << QStringList{} << QStringList{"No relevant sections."};
    // Mask 0 has a placeholder of its own, shown although a proxy is checked. An empty result
    // under another mask gives the text of the row above.
    QTest::newRow("mask 0") << 0 << QStringList{"tcp1"} << QStringList{"NO NODE TYPE ENABLED!"};
    // The order is part of the expectation. The ACLs come before the proxies, and office before
    // guests, so the list is not sorted by name.
    QTest::newRow("two proxies") << 3 << QStringList{"tcp1", "udp1"}
                                 << QStringList{"acl office", "acl guests", "tcp-proxy tcp1", "udp-proxy udp1"};
    // The openvpn component counts as neither a proxy nor an ACL, so bit 4 lets it through as its
    // own relevant section.
    QTest::newRow("component itself") << 4 << QStringList{"tunnel"} << QStringList{"openvpn tunnel"};
}

void TestRelevants::maskChoosesTheKindsOfSection()
{
    QFETCH(int, mask);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, listed);
    setMask(mask);
    OpenedEditor e(fixture());
    QVERIFY(e.opened);
    RelevantsDockWidget *dock = shownDock(e.window);
    QCOMPARE(dock->highlightMask, mask);
    for (const QString &name : checked)
        proxyRow(dock, name)->setCheckState(0, Qt::Checked);
    // Checking a row computes the list even without automatic refresh. With nothing to check no
    // change happens, so Refresh is clicked to get the placeholder.
    if (checked.isEmpty())
        dock->btnRefresh->click();
    QCOMPARE(column(dock->tvRelevants).join(" / "), listed.join(" / "));
    // Marks follow the list: exactly the listed items carry them.
    int marked = 0;
    // The lambda calls itself for the children, which needs the named std::function type in place
    // of auto. The walk covers the whole tree, so a mark left on an item that is not listed raises
    // the count and fails the comparison.
    std::function<void(TreeItemBase *)> count = [&](TreeItemBase *item) {
        if (auto *cfg = qobject_cast<TIGCMLCfg *>(item))
            marked += cfg->relevanceMark;
        for (int row = 0; row < item->childCount(); ++row)
            count(item->child(row));
    };
    count(e.window->rootItem());
    // Both placeholder texts begin with a capital N and the section texts with a lower-case type,
    // so this letter tells the cases apart. A placeholder expects 0 marks, the row with two
    // proxies 4.
    QCOMPARE(marked, listed.first().startsWith("N") ? 0 : listed.size());
    if (!listed.first().startsWith("N")) {
        // A section row keeps its tree item as a QObject pointer under Qt::UserRole. The
        // placeholder has the number 0 there, so this part is left out for it.
        TIGCMLCfg *first = qobject_cast<TIGCMLCfg *>(dock->tvRelevants->topLevelItem(0)->data(0, Qt::UserRole)
                                                         .value<QObject *>());
        QVERIFY(first);
        QCOMPARE(first->data(0, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkBlue));
    }
}

void TestRelevants::placeholderFollowsTheMask()
{
    setMask(0);
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = e.window->relevantsWidget;
    dock->btnRefresh->click();
    QTreeWidgetItem *placeholder = dock->tvRelevants->topLevelItem(0);
    QCOMPARE(placeholder->text(0), QString("NO NODE TYPE ENABLED!"));
    QCOMPARE(placeholder->flags(), Qt::ItemIsEnabled);
    QCOMPARE(placeholder->data(0, Qt::UserRole), QVariant(0));
    // Activating it, or Next onto it, leads nowhere.
    QSignalSpy scrolled(dock, &RelevantsDockWidget::scrollTo);
    dock->jumpToCurrent(placeholder, 0);
    QCOMPARE(scrolled.size(), 0);
    const QModelIndex before = e.window->treeView()->currentIndex();
    dock->jumpToNext();
    // Unlike jumpToCurrent(), jumpToNext() emits scrollTo even for the placeholder, so the count
    // goes from 0 to 1. What must hold is that the tree's current index stays where it was.
    QCOMPARE(scrolled.size(), 1);
    QCOMPARE(e.window->treeView()->currentIndex(), before);
    // Its menu offers only the refresh switch and the filters.
    std::unique_ptr<QMenu> menu(dock->createRelevantMenu());
    QCOMPARE(menuTexts(menu.get()), (QStringList{"Automatically &refresh relevants", "-", "Relevant proxies",
                                                 "Relevant ACLs", "Other relevant sections"}));
}

void TestRelevants::refreshOnlyOnRequestWithoutAutomaticRefresh()
{
    setMask(1);
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = shownDock(e.window);
    QVERIFY(dock->btnRefresh->isEnabled());
    proxyRow(dock, "tcp1")->setCheckState(0, Qt::Checked);
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    // A filter change waits for Refresh.
    std::unique_ptr<QMenu> menu(dock->createRelevantMenu());
    dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
    menu.reset(dock->createRelevantMenu());
    // With a section row current, two more entries stand in front of those the placeholder's menu
    // has, so the ACL filter moves from index 3 to 5. Triggering it flips its bit, 1 becoming 3,
    // while the list keeps the result for mask 1.
    menu->actions().at(5)->trigger();  // ACLs on: mask 3
    QCOMPARE(dock->highlightMask, 3);
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    // Without automatic refresh the window's refreshRelevants() leaves the computed list alone; it
    // takes the button to apply the new mask.
    e.window->refreshRelevants();
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    dock->btnRefresh->click();
    QCOMPARE(column(dock->tvRelevants).join(" / "), QString("acl office / tcp-proxy tcp1"));
    // Automatic refresh on recomputes at once and disables Refresh.
    dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
    menu.reset(dock->createRelevantMenu());
    menu->actions().at(5)->trigger();  // mask 1 again, not yet shown
    QCOMPARE(column(dock->tvRelevants).size(), 2);
    menu.reset(dock->createRelevantMenu());
    menu->actions().at(2)->trigger();  // automatic refresh
    QVERIFY(dock->autoRefresh);
    QVERIFY(!dock->btnRefresh->isEnabled());
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    // The recomputation has refilled the list, so a section row is made current again: index 2 is
    // the refresh switch in the menu for such a row.
    dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
    menu.reset(dock->createRelevantMenu());
    menu->actions().at(2)->trigger();
    QVERIFY(!dock->autoRefresh);
    QVERIFY(dock->btnRefresh->isEnabled());
}

void TestRelevants::settingsSurviveTheWindow()
{
    setMask(1);
    {
        // The inner block destroys the first window before the stored values are read and the
        // second window opens, so mask 3 and the refresh switch have to come back through
        // QSettings.
        OpenedEditor e(fixture());
        RelevantsDockWidget *dock = e.window->relevantsWidget;
        dock->btnRefresh->click();
        dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
        std::unique_ptr<QMenu> menu(dock->createRelevantMenu());
        // No proxy is checked, so the current row is the placeholder and its menu has no entries
        // for a node. Index 3 is then the ACL filter and index 0 the refresh switch.
        menu->actions().at(3)->trigger();  // ACLs on: mask 3
        menu.reset(dock->createRelevantMenu());
        menu->actions().at(0)->trigger();  // automatic refresh on
        QCOMPARE(dock->highlightMask, 3);
    }
    QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
    QCOMPARE(s.value("relevants/highlightMask").toInt(), 3);
    QCOMPARE(s.value("relevants/autoRefresh").toInt(), 1);
    OpenedEditor next(fixture());
    RelevantsDockWidget *dock = next.window->relevantsWidget;
    QCOMPARE(dock->highlightMask, 3);
    QVERIFY(dock->autoRefresh);
    QVERIFY(!dock->btnRefresh->isEnabled());
    // With automatic refresh the list holds a placeholder from the start.
    QCOMPARE(column(dock->tvRelevants), QStringList{"No relevant sections."});
    dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
    std::unique_ptr<QMenu> menu(dock->createRelevantMenu());
    // Indexes 2, 3 and 4 are the filters for proxies, ACLs and other sections. Mask 3 is 1 + 2, so
    // the last one is off.
    QVERIFY(menu->actions().at(2)->isChecked());
    QVERIFY(menu->actions().at(3)->isChecked());
    QVERIFY(!menu->actions().at(4)->isChecked());
}

void TestRelevants::rebuildKeepsChecksAndSelection()
{
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = shownDock(e.window);
    // The check and the selection go on different rows, so a rebuild that restored one in place of
    // the other would be caught.
    proxyRow(dock, "udp1")->setCheckState(0, Qt::Checked);
    proxyRow(dock, "tcp1")->setSelected(true);
    e.window->refreshRelevants();
    QCOMPARE(proxyRow(dock, "udp1")->checkState(0), Qt::Checked);
    QCOMPARE(proxyRow(dock, "tunnel")->checkState(0), Qt::Unchecked);
    QVERIFY(proxyRow(dock, "tcp1")->isSelected());
    QVERIFY(!proxyRow(dock, "udp1")->isSelected());
}

void TestRelevants::nextAndPreviousStopAtTheEnds()
{
    setMask(3);
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = shownDock(e.window);
    proxyRow(dock, "tcp1")->setCheckState(0, Qt::Checked);
    QCOMPARE(column(dock->tvRelevants), (QStringList{"acl office", "tcp-proxy tcp1"}));
    QSignalSpy scrolled(dock, &RelevantsDockWidget::scrollTo);
    dock->jumpToPrevious();  // no current row: the last
    QCOMPARE(dock->tvRelevants->currentItem()->text(0), QString("tcp-proxy tcp1"));
    // The jump reaches beyond the dock: the tree's current index becomes the item that the row
    // stands for.
    QCOMPARE(e.window->treeView()->currentIndex(),
             e.window->model()->indexForItem(itemAt(e.window, "gw.tcp1"), 0));
    dock->jumpToNext();  // on the last: nothing
    QCOMPARE(scrolled.size(), 1);
    dock->jumpToPrevious();
    QCOMPARE(dock->tvRelevants->currentItem()->text(0), QString("acl office"));
    // This is already the first row, so nothing is emitted: two moves so far and two signals.
    dock->jumpToPrevious();
    QCOMPARE(scrolled.size(), 2);
    dock->tvRelevants->setCurrentItem(nullptr);
    dock->jumpToNext();  // no current row: the first
    QCOMPARE(dock->tvRelevants->currentItem()->text(0), QString("acl office"));
}

void TestRelevants::destroyedItemsLeaveTheLists()
{
    setMask(3);
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = shownDock(e.window);
    proxyRow(dock, "tcp1")->setCheckState(0, Qt::Checked);
    QCOMPARE(dock->tvRelevants->topLevelItemCount(), 2);
    // Bookmark the ACL twice, from the tree and from the relevants dock.
    BookmarksDockWidget::askDescription = [](QWidget *, const QString &, const QString &text) { return text; };
    TIGCMLCfg *acl = itemAt(e.window, "gw.office");
    QVERIFY(acl);
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(acl, 0));
    e.window->addBookmark();
    dock->tvRelevants->setCurrentItem(dock->tvRelevants->topLevelItem(0));
    // With proxiesActive false the bookmark is taken from the current row of the relevants list,
    // here the ACL, and not from the component list.
    dock->proxiesActive = false;
    emit dock->bookmarkCurrentNode();
    QTreeWidget *marks = e.window->bookmarksDock->list();
    QCOMPARE(marks->topLevelItemCount(), 2);
    QVERIFY(e.window->bookmarksDock->isVisible());
    QCOMPARE(marks->topLevelItem(0)->text(0), QString("acl office (root.gw.office)"));
    // The tree's current index is cleared first, so that the item about to be deleted is no longer
    // the current one.
    e.window->treeView()->setCurrentIndex(QModelIndex());
    delete acl;
    // Both bookmarks go with the item, and the emptied dock hides itself. Removing the last
    // bookmark by hand leaves the dock open instead, as bookmarks() checks.
    QCOMPARE(marks->topLevelItemCount(), 0);
    QVERIFY(!e.window->bookmarksDock->isVisible());
    // Automatic refresh is off and Refresh was not clicked, so the row has left the list without a
    // new computation.
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    // Its node stays in the tree, without an item: a new computation passes it over.
    dock->btnRefresh->click();
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
}

void TestRelevants::highlightActionChecksTheCurrentProxyAlone()
{
    setMask(1);
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = e.window->relevantsWidget;
    // Chosen from the tree before the dock ever showed: the components are listed for it.
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(itemAt(e.window, "gw.udp1"), 0));
    e.window->highlightRelevants();
    QCOMPARE(proxyRow(dock, "udp1")->checkState(0), Qt::Checked);
    QCOMPARE(column(dock->tvRelevants), QStringList{"udp-proxy udp1"});
    // The dock is hidden through the property, so that the later call can show that the action
    // brings it back.
    e.window->setProperty("showHideRelevants", false);
    struct Case {
        const char *path;
        bool enabled;
    } cases[] = {{"gw.tcp1", true}, {"gw.tunnel", false}, {"gw.office", false}};
    // The action is for proxies alone. The openvpn component is listed in the dock and still does
    // not enable it, nor does the ACL. The property follows the tree's current item and is read
    // again after each change.
    for (const Case &c : cases) {
        e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(itemAt(e.window, c.path), 0));
        QCOMPARE(e.window->property("highlightRelevantsIsEnabled").toBool(), c.enabled);
    }
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(itemAt(e.window, "gw.tcp1"), 0));
    QVERIFY(!e.window->property("showHideRelevants").toBool());
    e.window->highlightRelevants();
    QVERIFY(e.window->relevantsDock->isVisible());
    QVERIFY(e.window->property("showHideRelevants").toBool());
    QCOMPARE(proxyRow(dock, "tcp1")->checkState(0), Qt::Checked);
    // The check on udp1 dates from the first call. The action replaces earlier checks and does not
    // add to them.
    QCOMPARE(proxyRow(dock, "udp1")->checkState(0), Qt::Unchecked);
    QCOMPARE(column(dock->tvRelevants), QStringList{"tcp-proxy tcp1"});
    e.window->setProperty("showHideRelevants", false);
    QVERIFY(!e.window->relevantsDock->isVisible());
}

void TestRelevants::menusOfferTheirEntries()
{
    OpenedEditor e(fixture());
    RelevantsDockWidget *dock = shownDock(e.window);
    QVERIFY(!dock->createProxyMenu());  // no current row
    dock->tvProxies->setCurrentItem(proxyRow(dock, "tcp1"));
    std::unique_ptr<QMenu> menu(dock->createProxyMenu());
    QCOMPARE(menuTexts(menu.get()),
             (QStringList{"&Bookmark this proxy", "&Jump to node", "-", "&Highlight relevants for this proxy",
                          "Select &all proxies", "Select all but &this", "Select &only this", "&Clear selection"}));
    // An action without an icon gives a null pixmap. Separators and the checkable entry are
    // exempt.
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && !a->isCheckable())
            QVERIFY2(!a->icon().pixmap(16).isNull(), qPrintable(a->text()));
    // Selection commands: the final check states, computed for.
    menu->actions().at(5)->trigger();  // all but this
    QCOMPARE(proxyRow(dock, "tcp1")->checkState(0), Qt::Unchecked);
    QCOMPARE(proxyRow(dock, "udp1")->checkState(0), Qt::Checked);
    // Mask 7 from init() lets other kinds of section into the list too, so single entries are
    // looked for and the whole list is not compared.
    QVERIFY(column(dock->tvRelevants).contains("udp-proxy udp1"));
    QVERIFY(!column(dock->tvRelevants).contains("tcp-proxy tcp1"));
    menu.reset(dock->createProxyMenu());
    menu->actions().at(6)->trigger();  // only this
    QCOMPARE(proxyRow(dock, "udp1")->checkState(0), Qt::Unchecked);
    QVERIFY(column(dock->tvRelevants).contains("tcp-proxy tcp1"));
    menu.reset(dock->createProxyMenu());
    QVERIFY(menu->actions().at(3)->isChecked());
    // The entry shows the check state of tcp1 and toggles it. No other proxy was left checked by
    // "only this", so the result is empty and the placeholder appears.
    menu->actions().at(3)->trigger();  // flips this one
    QCOMPARE(proxyRow(dock, "tcp1")->checkState(0), Qt::Unchecked);
    QCOMPARE(column(dock->tvRelevants), QStringList{"No relevant sections."});
    // Jump to node from the component list.
    menu.reset(dock->createProxyMenu());
    menu->actions().at(1)->trigger();
    QCOMPARE(e.window->treeView()->currentIndex(),
             e.window->model()->indexForItem(itemAt(e.window, "gw.tcp1"), 0));
    for (const QString &file : {QStringLiteral(":/res/relevants.svg"), QStringLiteral(":/res/reload.svg"),
                                QStringLiteral(":/res/bookmark-overlay.svg"), QStringLiteral(":/res/acl_all.svg")})
        QVERIFY2(QFile::exists(file), qPrintable(file));
}

void TestRelevants::bookmarks()
{
    OpenedEditor e(fixture(), {"OK", "OK", "Yes", "OK", "Yes"});
    BookmarksDockWidget *dock = e.window->bookmarksDock;
    QStringList answers{"first", "  "};
    // Replaces the question for a description. Answers are handed out in turn, provided the prompt
    // is 72 characters long; another prompt or an empty list gives a null string, which counts as
    // cancelled. The list is captured by reference, so assigning to answers further down supplies
    // new replies.
    BookmarksDockWidget::askDescription = [&answers](QWidget *, const QString &label, const QString &) {
        return label.size() == 72 && !answers.isEmpty() ? answers.takeFirst() : QString();
    };
    e.window->treeView()->setCurrentIndex(QModelIndex());
    QVERIFY(!e.window->property("addBookmarkIsEnabled").toBool());
    e.window->addBookmark();
    QCOMPARE(e.boxes.texts.last(), QString("No node selected."));
    TIGCMLCfg *proxy = itemAt(e.window, "gw.tcp1");
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(proxy, 0));
    e.window->addBookmark();
    e.window->addBookmark();  // blanks only: nothing
    e.window->addBookmark();  // cancelled: nothing
    QCOMPARE(dock->list()->topLevelItemCount(), 1);
    QVERIFY(dock->isVisible());
    // Recall after a rename still finds the item; an integer mark is ignored.
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(itemAt(e.window, "gw.office"), 0));
    // The tree was moved to the ACL first; otherwise the proxy would already be current and the
    // recall would prove nothing. Emitting the list's signal takes the place of a user activating
    // the row.
    emit dock->list()->itemActivated(dock->list()->topLevelItem(0), 0);
    QCOMPARE(e.window->treeView()->currentIndex(), e.window->model()->indexForItem(proxy, 0));
    e.window->recallBookmark(QVariant(0));
    QCOMPARE(e.window->treeView()->currentIndex(), e.window->model()->indexForItem(proxy, 0));
    // Without a current row the menu lacks the row's entries; removing asks first.
    dock->list()->setCurrentItem(nullptr);
    std::unique_ptr<QMenu> menu(dock->createMenu());
    QCOMPARE(menuTexts(menu.get()), (QStringList{"Bookmark current position", "-", "Remove all bookmarks"}));
    dock->removeThisNode();
    dock->editLabelOfCurrent();
    dock->list()->setCurrentItem(dock->list()->topLevelItem(0));
    dock->removeThisNode();
    QCOMPARE(dock->list()->topLevelItemCount(), 0);
    QVERIFY(dock->isVisible());
    // mid(2) skips the two texts recorded earlier. The others follow the order of the calls:
    // removing without a row, editing without a row, then the question for the real row.
    QCOMPARE(e.boxes.texts.mid(2), (QStringList{"Error: no item selected.", "No item selected.",
                                                "Do you really want to remove the selected bookmark?"}));
    // "Bookmark current position" takes the tree's current node.
    answers = {"again"};
    menu.reset(dock->createMenu());
    menu->actions().first()->trigger();
    // The tree still stands on tcp1 after the recall above, so the new row must hold that very
    // item under Qt::UserRole.
    QCOMPARE(dock->list()->topLevelItem(0)->data(0, Qt::UserRole).value<QObject *>(), proxy);
    dock->removeAllBookmarks();
    QCOMPARE(dock->list()->topLevelItemCount(), 0);
    QVERIFY(dock->isVisible());
    e.window->setProperty("showHideBookmarks", false);
    QVERIFY(!dock->isVisible());
}

void TestRelevants::bookmarkDescriptions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("menuEntry");
    // A description of 35 characters is quoted whole. One of 36 is cut to its first 32 plus three
    // dots, which makes 35 again.
    QTest::newRow("35 characters") << QString(35, 'a') << "Remove bookmark '" + QString(35, 'a') + "'";
    QTest::newRow("36 characters") << QString(36, 'b') << "Remove bookmark '" + QString(32, 'b') + "...'";
    QTest::newRow("blanks kept") << " x " << "Remove bookmark ' x '";
}

void TestRelevants::bookmarkDescriptions()
{
    QFETCH(QString, typed);
    QFETCH(QString, menuEntry);
    QMainWindow window;
    BookmarksDockWidget dock(&window);
    BookmarksDockWidget::askDescription = [typed](QWidget *, const QString &, const QString &) { return typed; };
    // No editor is needed here: the dock takes the mark as a QVariant, so the number 5 can stand
    // for a node. The proposed text "default" gives way to what the hook returns.
    dock.addBookmark(QVariant(5), "default", QIcon());
    QTreeWidgetItem *row = dock.list()->topLevelItem(0);
    QCOMPARE(row->text(0), typed);
    QCOMPARE(row->toolTip(0), typed);
    QVERIFY(row->flags() & Qt::ItemIsEditable);
    dock.list()->setCurrentItem(row);
    std::unique_ptr<QMenu> menu(dock.createMenu());
    QCOMPARE(menu->actions().at(3)->text(), menuEntry);
    row->setText(0, "relabelled");
    // Relabelling the row changes its text alone; the tool tip keeps the description as first
    // typed.
    QCOMPARE(row->toolTip(0), typed);
    QSignalSpy recalled(&dock, &BookmarksDockWidget::recallBookmark);
    dock.itemActivated(row, 0);
    // The signal hands back the mark given to addBookmark(), whatever the row is called by now.
    QCOMPARE(recalled.at(0).at(0), QVariant(5));
}

void TestRelevants::dockingAtTheBottomPutsListsSideBySide()
{
    OpenedEditor e(fixture());
    e.window->resize(1000, 700);
    QDockWidget *dock = e.window->relevantsDock;
    dock->show();
    e.window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    // The splitter may turn only after events have run, so the orientation is polled for up to
    // patience. Moving the dock to the right afterwards checks the way back, with the lists one
    // above the other.
    QTRY_COMPARE_WITH_TIMEOUT(e.window->relevantsWidget->splitter->orientation(), Qt::Horizontal, patience);
    e.window->addDockWidget(Qt::RightDockWidgetArea, dock);
    QTRY_COMPARE_WITH_TIMEOUT(e.window->relevantsWidget->splitter->orientation(), Qt::Vertical, patience);
}

QTEST_MAIN(TestRelevants)
#include "test_relevants.moc"
