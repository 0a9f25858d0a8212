#pragma once

#include "gui/cmltree/relevantitem.h"
#include "ui_relevantsdockwidget.h"

#include <QList>
#include <QTreeWidgetItem>
#include <QVariant>
#include <QWidget>

class QMenu;

// A component row: sorts by the shown text of the sort column, without regard to case.
class TreeWidgetItemSortable : public QTreeWidgetItem
{
public:
    // A type of their own: a comparison knows when the other row keeps its key too.
    enum { SortableType = QTreeWidgetItem::UserType + 1 };
    TreeWidgetItemSortable() : QTreeWidgetItem(SortableType) {}
    ~TreeWidgetItemSortable() override = default;
    bool operator<(const QTreeWidgetItem &other) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    // The lowered text of a column, kept from the first comparison by it: a sort asks for
    // each row's text some twenty times.
    const QString &sortKey(int column) const;

    mutable QString key;
    mutable int keyColumn = -1;
};

// The relevants dock's contents: the configuration's components with check boxes above,
// the sections relevant for the checked ones below. It keeps no configuration data: the
// editor window fills both lists.
class RelevantsDockWidget : public QWidget, public Ui_RelevantsDockWidget
{
    Q_OBJECT

public:
    explicit RelevantsDockWidget(QWidget *parent);
    ~RelevantsDockWidget() override;

    void setProxies(const QList<RelevantItem> &proxies);
    // Whether setProxies has filled the component list yet.
    bool listsComponents() const { return listed; }
    void selectProxy(const QVariant &node);
    void removeNode(const QVariant &node);
    bool currentNode(QVariant &node);

    bool isAutoRefresh() const { return autoRefresh; }
    int mask() const { return highlightMask; }
    // The two context menus as they are opened (owned by the caller).
    QMenu *createProxyMenu();
    QMenu *createRelevantMenu();

    bool proxiesActive = true;
    bool autoRefresh = false;
    int highlightMask = 7;

signals:
    void scrollTo(QVariant node);
    void highlightRelevants(QList<QVariant> proxies, QList<RelevantItem> &relevants, int mask);
    void bookmarkCurrentNode();

public slots:
    void jumpToPrevious();
    void jumpToNext();
    void jumpToNode();
    void jumpToCurrent(QTreeWidgetItem *item, int column);
    void refreshRelevants();
    void dockLocationChanged(Qt::DockWidgetArea area);
    void proxyContextMenu();
    void relevantContextMenu();

protected slots:
    void selectCurrentProxy();
    void selectAllProxies();
    void selectAllButThisProxy();
    void selectOnlyThisProxy();
    void selectClearProxies();
    void changeAutoRefresh();
    void showRelevantProxies();
    void showRelevantACLs();
    void showRelevantSections();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void jumpBy(int step);
    void recompute();
    void setAllChecked(Qt::CheckState state);
    // Whether the component list shows exactly these rows already.
    bool listsProxies(const QList<RelevantItem> &proxies) const;
    static bool isPlaceholder(const QTreeWidgetItem *item);

    bool fitPending = false;
    bool listed = false;
};
