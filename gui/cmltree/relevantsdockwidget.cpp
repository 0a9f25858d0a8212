/*
 * Shows two lists: components with check boxes, and the nodes relevant for the checked ones.
 * setProxies() fills the first; recompute() collects its checked nodes, emits highlightRelevants()
 * and builds the second list from what the receiver put into the passed list. Most triggers go
 * through refreshRelevants(), which drops them unless automatic refresh is on or they come from
 * the Refresh button or a check box. Activating a row or stepping through the relevants emits
 * scrollTo() with the row's node. The context menus set proxiesActive, which tells the shared menu
 * slots whose current row they work on.
 */
#include "gui/cmltree/relevantsdockwidget.h"

#include "gui/kit/ownedloop.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QTimer>

// Q_INIT_RESOURCE declares at file scope: outside the anonymous namespace.
static void initRelevantsResources()
{
    // The initialiser of a local static runs once, so further widgets do not register the
    // resources again.
    static const bool done = [] {
        Q_INIT_RESOURCE(relevants);
        Q_INIT_RESOURCE(editor);
        Q_INIT_RESOURCE(lists);
        return true;
    }();
    (void)done;
}

namespace {


// Also read back by rowShows() to tell whether a row was made hidden, so rows must be painted with
// exactly this colour.
const QColor hiddenColour(200, 200, 200);

QSettings settings()
{
    // QSettings cannot be copied; returning the temporary directly works because C++17 builds it
    // in the caller's object.
    return QSettings(QStringLiteral("zev"), QStringLiteral("gui"));
}

}  // namespace

// Compares lower-case texts of the column the tree is sorted by, or column 0 outside a tree:
// "alpha" comes before "Beta". The type test must precede the cast, as other rows have no cached
// key.
bool TreeWidgetItemSortable::operator<(const QTreeWidgetItem &other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (other.type() != SortableType)
        return text(column).toLower() < other.text(column).toLower();
    return sortKey(column) < static_cast<const TreeWidgetItemSortable &>(other).sortKey(column);
}

// Keeps the lower-case text of one column, so a sort does not convert it again for each
// comparison. The reference holds until the text changes or another column is asked for.
const QString &TreeWidgetItemSortable::sortKey(int column) const
{
    if (keyColumn != column) {
        key = text(column).toLower();
        keyColumn = column;
    }
    return key;
}

void TreeWidgetItemSortable::setData(int column, int role, const QVariant &value)
{
    // No column is -1, so the next comparison rebuilds the key. setText() comes through here too;
    // without this reset, changed rows would sort by their old text.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        keyColumn = -1;
    QTreeWidgetItem::setData(column, role, value);
}

RelevantsDockWidget::RelevantsDockWidget(QWidget *parent) : QWidget(parent)
{
    // Has to run before setupUi() and the icons below, which may look up these resources.
    initRelevantsResources();
    setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/res/relevants.svg")));

    connect(btnPrevious, &QPushButton::clicked, this, &RelevantsDockWidget::jumpToPrevious);
    connect(btnNext, &QPushButton::clicked, this, &RelevantsDockWidget::jumpToNext);
    connect(btnRefresh, &QPushButton::clicked, this, &RelevantsDockWidget::refreshRelevants);
    connect(tvProxies, &QTreeWidget::itemActivated, this, &RelevantsDockWidget::jumpToCurrent);
    connect(tvRelevants, &QTreeWidget::itemActivated, this, &RelevantsDockWidget::jumpToCurrent);
    // Ticking a box arrives here as dataChanged from the model, and refreshRelevants() lets that
    // sender through even without automatic refresh.
    connect(tvProxies->model(), &QAbstractItemModel::dataChanged, this, &RelevantsDockWidget::refreshRelevants);
    connect(tvProxies, &QWidget::customContextMenuRequested, this, &RelevantsDockWidget::proxyContextMenu);
    connect(tvRelevants, &QWidget::customContextMenuRequested, this, &RelevantsDockWidget::relevantContextMenu);

    const QSettings s = settings();
    // The default 7 is 1 | 2 | 4: all three filters of the relevants menu are on.
    highlightMask = s.value(QStringLiteral("relevants/highlightMask"), 7).toInt();
    autoRefresh = s.value(QStringLiteral("relevants/autoRefresh"), 0).toBool();
    proxiesActive = true;

    // A direct call has no sender of this widget's own, so with automatic refresh off the list
    // stays empty until asked for.
    refreshRelevants();
    btnRefresh->setEnabled(!autoRefresh);
    tvProxies->sortByColumn(0, Qt::AscendingOrder);
}

RelevantsDockWidget::~RelevantsDockWidget()
{
    QSettings s = settings();
    s.setValue(QStringLiteral("relevants/autoRefresh"), autoRefresh ? 1 : 0);
    s.setValue(QStringLiteral("relevants/highlightMask"), highlightMask);
}

// Recognised by its flags alone: recompute() gives the placeholder just ItemIsEnabled, while
// ordinary rows keep the default flags, which include more. Change the flags in both places
// together.
bool RelevantsDockWidget::isPlaceholder(const QTreeWidgetItem *item)
{
    return item && item->flags() == Qt::ItemIsEnabled;
}

// Relies on sender(), so the answer depends on which signal led here. A menu action is neither the
// button nor the model: with automatic refresh off, its call ends here and the old list stays.
void RelevantsDockWidget::refreshRelevants()
{
    // Without automatic refresh only the Refresh button and a changed check box recompute.
    QObject *from = sender();
    if (!autoRefresh && (!from || (from != btnRefresh && from != tvProxies->model())))
        return;
    recompute();
}

void RelevantsDockWidget::recompute()
{
    QList<QVariant> checked;
    for (int row = 0; row < tvProxies->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tvProxies->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            checked << item->data(0, Qt::UserRole);
    }
    QList<RelevantItem> relevants;
    // The receiver must fill relevants while the signal is being emitted, so it needs a direct
    // connection; a queued one would leave the list empty and bring up the placeholder row.
    emit highlightRelevants(checked, relevants, highlightMask);

    tvRelevants->clear();
    QList<QTreeWidgetItem *> rows;
    for (const RelevantItem &r : std::as_const(relevants)) {
        if (r.text.trimmed().isEmpty())
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(0, r.text);
        item->setIcon(0, r.icon);
        item->setData(0, Qt::UserRole, r.node);
        item->setToolTip(0, r.text + QLatin1Char('\n') + tr("Is relevant for:") + r.details);
        if (r.hidden)
            item->setForeground(0, hiddenColour);
        rows << item;
    }
    if (relevants.isEmpty()) {
        auto *item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(0, Qt::UserRole, 0);
        // An empty result has two causes, told apart here: with mask 0 no node type is wanted, so
        // checking more components would not help.
        if (highlightMask) {
            item->setText(0, tr("No relevant sections."));
            item->setToolTip(0, tr("Select proxies and click the Refresh button (or enable Automatic refresh from "
                                   "the context menu) to highlight relevant nodes"));
        } else {
            item->setText(0, tr("NO NODE TYPE ENABLED!"));
            item->setToolTip(0, tr("Enable any of the node types from my context menu to highlight the relevant "
                                   "nodes!"));
        }
        rows << item;
    }
    tvRelevants->addTopLevelItems(rows);
}

namespace {
// Each component row keeps the text it was made of: the shown words, the tool tip and the
// colour follow from it and the hidden flag.
const int SourceTextRole = Qt::UserRole + 1;

// QIcon has no equality, so cache keys are compared. Copies of one icon share the key; an icon
// built anew from the same picture has another one and makes the row count as changed.
bool rowShows(const QTreeWidgetItem *item, const RelevantItem &p)
{
    return item->data(0, Qt::UserRole) == p.node && item->data(0, SourceTextRole).toString() == p.text
           && item->toolTip(0) == p.details && item->icon(0).cacheKey() == p.icon.cacheKey()
           && (item->foreground(0) == QBrush(hiddenColour)) == p.hidden;
}
}  // namespace

bool RelevantsDockWidget::listsProxies(const QList<RelevantItem> &proxies) const
{
    const int count = tvProxies->topLevelItemCount();
    if (count != proxies.size())
        return false;
    // Rows stay in the order they were made unless the user sorts them.
    int row = 0;
    while (row < count && rowShows(tvProxies->topLevelItem(row), proxies.at(row)))
        ++row;
    if (row == count)
        return true;
    // Reached when the order differs or a row has changed. Looking rows up by node ignores the
    // order, so a list the user has sorted still counts as the same.
    QHash<QObject *, QTreeWidgetItem *> rows;
    for (row = 0; row < count; ++row) {
        QTreeWidgetItem *item = tvProxies->topLevelItem(row);
        rows.insert(item->data(0, Qt::UserRole).value<QObject *>(), item);
    }
    for (const RelevantItem &p : proxies) {
        const QTreeWidgetItem *item = rows.value(p.node.value<QObject *>());
        if (!item || !rowShows(item, p))
            return false;
    }
    return true;
}

void RelevantsDockWidget::setProxies(const QList<RelevantItem> &proxies)
{
    listed = true;
    // A refresh after every change of the tree: rows that would come back as they are
    // stay, with their check states and selection.
    if (listsProxies(proxies))
        return;
    tvProxies->setEnabled(false);
    // Check states and the selection are carried over by node value, since clear() deletes the
    // rows that hold them.
    QList<QVariant> checked;
    QVariant selected;
    for (int row = 0; row < tvProxies->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tvProxies->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            checked << item->data(0, Qt::UserRole);
        if (item->isSelected())
            selected = item->data(0, Qt::UserRole);
    }
    tvProxies->clear();
    // Rows are complete before they enter the list: filling them is no check-box change.
    QList<QTreeWidgetItem *> rows;
    QTreeWidgetItem *toSelect = nullptr;
    for (const RelevantItem &p : proxies) {
        auto *item = new TreeWidgetItemSortable;
        const QStringList words = p.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        item->setText(0, words.isEmpty() ? QString() : words.last());
        // Column 0 shows the last word and column 1 the first, or the second if hidden. "a b"
        // gives "b" and "a"; a hidden "x a b" gives the same two. value() yields an empty string
        // when the word is missing, while last() above needs the test for an empty list.
        item->setText(1, words.value(p.hidden ? 1 : 0));
        item->setIcon(0, p.icon);
        item->setData(0, Qt::UserRole, p.node);
        item->setData(0, SourceTextRole, p.text);
        item->setToolTip(0, p.details);
        item->setToolTip(1, p.details);
        item->setCheckState(0, checked.contains(p.node) ? Qt::Checked : Qt::Unchecked);
        if (p.hidden) {
            item->setForeground(0, hiddenColour);
            item->setForeground(1, hiddenColour);
        }
        // Without the isValid() test, a row with an invalid node would match when nothing had been
        // selected.
        if (selected.isValid() && p.node == selected)
            toSelect = item;
        rows << item;
    }
    // Added one by one, sorted rows would each be announced to the view: the rows go in
    // together and are sorted once, as the pending sort would have sorted them.
    const bool sorted = tvProxies->isSortingEnabled();
    tvProxies->setSortingEnabled(false);
    tvProxies->addTopLevelItems(rows);
    tvProxies->setSortingEnabled(sorted);
    // Waits until the rows are in the tree, because a row outside a view cannot be selected.
    if (toSelect)
        toSelect->setSelected(true);
    tvProxies->setEnabled(true);
    // A hidden list is fitted when it shows: fitting lays every row out.
    fitPending = !tvProxies->isVisible();
    if (!fitPending)
        tvProxies->resizeColumnToContents(0);
}

void RelevantsDockWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Does the column fitting that setProxies() put off while the list was not visible.
    if (fitPending) {
        fitPending = false;
        tvProxies->resizeColumnToContents(0);
    }
}

// Leaves the given node as the sole checked and selected row; if it is not listed, all rows end up
// unchecked. Boxes that change already recompute through dataChanged, so the call at the end
// matters for automatic refresh.
void RelevantsDockWidget::selectProxy(const QVariant &node)
{
    for (int row = 0; row < tvProxies->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tvProxies->topLevelItem(row);
        const bool chosen = item->data(0, Qt::UserRole) == node;
        item->setSelected(chosen);
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        if (chosen)
            tvProxies->scrollToItem(item);
    }
    refreshRelevants();
}

void RelevantsDockWidget::removeNode(const QVariant &node)
{
    // Runs backwards because taking a row out shifts the ones after it. takeTopLevelItem() hands
    // the row over, so it must be deleted here.
    for (int row = tvRelevants->topLevelItemCount() - 1; row >= 0; --row)
        if (tvRelevants->topLevelItem(row)->data(0, Qt::UserRole) == node)
            delete tvRelevants->takeTopLevelItem(row);
}

// Takes the current row of the list whose context menu was opened last. Without one it returns
// false and leaves node untouched.
bool RelevantsDockWidget::currentNode(QVariant &node)
{
    QTreeWidgetItem *item = (proxiesActive ? tvProxies : tvRelevants)->currentItem();
    if (!item)
        return false;
    node = item->data(0, Qt::UserRole);
    return true;
}

void RelevantsDockWidget::jumpToCurrent(QTreeWidgetItem *item, int)
{
    if (!item || isPlaceholder(item))
        return;
    emit scrollTo(item->data(0, Qt::UserRole));
}

void RelevantsDockWidget::jumpToNode()
{
    if (QTreeWidgetItem *item = (proxiesActive ? tvProxies : tvRelevants)->currentItem())
        jumpToCurrent(item, 0);
}

void RelevantsDockWidget::jumpToPrevious()
{
    jumpBy(-1);
}

void RelevantsDockWidget::jumpToNext()
{
    jumpBy(1);
}

// Stops at both ends without wrapping: with 3 rows and row 2 current, a step of 1 gives 3 and
// nothing happens. With no current row, stepping forward starts at row 0 and stepping back at the
// last one.
void RelevantsDockWidget::jumpBy(int step)
{
    const int count = tvRelevants->topLevelItemCount();
    QTreeWidgetItem *current = tvRelevants->currentItem();
    int target;
    if (current) {
        target = tvRelevants->indexOfTopLevelItem(current) + step;
        if (target < 0 || target >= count)
            return;
    } else {
        if (count == 0)
            return;
        target = step > 0 ? 0 : count - 1;
    }
    QTreeWidgetItem *item = tvRelevants->topLevelItem(target);
    tvRelevants->scrollToItem(item);
    tvRelevants->setCurrentItem(item);
    emit scrollTo(item->data(0, Qt::UserRole));
}

void RelevantsDockWidget::dockLocationChanged(Qt::DockWidgetArea area)
{
    // The dock takes its new size with the next layout: its shape is judged after it.
    QTimer::singleShot(0, this, [this, area] {
        // The parent's shape decides if there is one. At the top or bottom a wide shape, say 600 x
        // 200, puts the lists side by side; at the left or right a tall one stacks them. A square,
        // or a shape that does not suit the area, leaves the splitter as it is.
        const QWidget *shape = parentWidget() ? parentWidget() : this;
        const bool wide = shape->width() > shape->height();
        if ((area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) && wide)
            splitter->setOrientation(Qt::Horizontal);
        else if ((area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) && !wide
                 && shape->width() != shape->height())
            splitter->setOrientation(Qt::Vertical);
    });
}

// Each box that really changes emits dataChanged and so recomputes the relevants, whatever the
// automatic refresh setting.
void RelevantsDockWidget::setAllChecked(Qt::CheckState state)
{
    for (int row = 0; row < tvProxies->topLevelItemCount(); ++row)
        tvProxies->topLevelItem(row)->setCheckState(0, state);
}

void RelevantsDockWidget::selectCurrentProxy()
{
    if (QTreeWidgetItem *item = tvProxies->currentItem())
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    refreshRelevants();
}

void RelevantsDockWidget::selectAllProxies()
{
    setAllChecked(Qt::Checked);
    refreshRelevants();
}

void RelevantsDockWidget::selectClearProxies()
{
    setAllChecked(Qt::Unchecked);
    refreshRelevants();
}

void RelevantsDockWidget::selectAllButThisProxy()
{
    // Everything is checked first and the current row cleared after it; the other way round it
    // would be checked again. With no current row all stay checked.
    setAllChecked(Qt::Checked);
    if (QTreeWidgetItem *item = tvProxies->currentItem())
        item->setCheckState(0, Qt::Unchecked);
    refreshRelevants();
}

void RelevantsDockWidget::selectOnlyThisProxy()
{
    setAllChecked(Qt::Unchecked);
    if (QTreeWidgetItem *item = tvProxies->currentItem())
        item->setCheckState(0, Qt::Checked);
    refreshRelevants();
}

void RelevantsDockWidget::changeAutoRefresh()
{
    if (autoRefresh) {
        autoRefresh = false;
        btnRefresh->setEnabled(true);
    } else {
        // Must be set before the call below: the sender is the menu action, and refreshRelevants()
        // would otherwise return without recomputing.
        autoRefresh = true;
        refreshRelevants();
        btnRefresh->setEnabled(false);
    }
}

void RelevantsDockWidget::showRelevantProxies()
{
    // Flips one bit and leaves the others: 7 becomes 6, and 7 again the next time. With automatic
    // refresh off the new mask takes effect at the next recompute, not at once. The two slots
    // below do the same with bits 2 and 4.
    highlightMask ^= 1;
    refreshRelevants();
}

void RelevantsDockWidget::showRelevantACLs()
{
    highlightMask ^= 2;
    refreshRelevants();
}

void RelevantsDockWidget::showRelevantSections()
{
    highlightMask ^= 4;
    refreshRelevants();
}

// Returns null without a current row; otherwise the caller deletes the menu. proxiesActive is set
// here so that the bookmark and jump slots read this list.
QMenu *RelevantsDockWidget::createProxyMenu()
{
    QTreeWidgetItem *current = tvProxies->currentItem();
    if (!current)
        return nullptr;
    proxiesActive = true;
    auto *menu = new QMenu(this);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/bookmark.svg")), tr("&Bookmark this proxy")),
            &QAction::triggered, this, &RelevantsDockWidget::bookmarkCurrentNode);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/jumpto.svg")), tr("&Jump to node")), &QAction::triggered,
            this, &RelevantsDockWidget::jumpToNode);
    menu->addSeparator();
    QAction *highlight = menu->addAction(tr("&Highlight relevants for this proxy"));
    highlight->setCheckable(true);
    highlight->setChecked(current->checkState(0) == Qt::Checked);
    connect(highlight, &QAction::triggered, this, &RelevantsDockWidget::selectCurrentProxy);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/select_all.svg")), tr("Select &all proxies")),
            &QAction::triggered, this, &RelevantsDockWidget::selectAllProxies);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/select_all_but_this.svg")), tr("Select all but &this")),
            &QAction::triggered, this, &RelevantsDockWidget::selectAllButThisProxy);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/select_only_this.svg")), tr("Select &only this")),
            &QAction::triggered, this, &RelevantsDockWidget::selectOnlyThisProxy);
    connect(menu->addAction(QIcon(QStringLiteral(":/res/select_clear.svg")), tr("&Clear selection")),
            &QAction::triggered, this, &RelevantsDockWidget::selectClearProxies);
    return menu;
}

QMenu *RelevantsDockWidget::createRelevantMenu()
{
    QTreeWidgetItem *current = tvRelevants->currentItem();
    if (!current)
        return nullptr;
    proxiesActive = false;
    auto *menu = new QMenu(this);
    // The placeholder stands for no node, so it gets no bookmark or jump entry. The filters below
    // stay, which lets the user turn a node type back on when the mask is 0.
    if (!isPlaceholder(current)) {
        connect(menu->addAction(QIcon(QStringLiteral(":/res/bookmark.svg")), tr("&Bookmark this node")),
                &QAction::triggered, this, &RelevantsDockWidget::bookmarkCurrentNode);
        connect(menu->addAction(QIcon(QStringLiteral(":/res/jumpto.svg")), tr("&Jump to node")),
                &QAction::triggered, this, &RelevantsDockWidget::jumpToNode);
    }
    QAction *automatic = menu->addAction(tr("Automatically &refresh relevants"));
    automatic->setCheckable(true);
    automatic->setChecked(autoRefresh);
    connect(automatic, &QAction::triggered, this, &RelevantsDockWidget::changeAutoRefresh);
    menu->addSeparator();
    // The bit sets the check mark and the slot flips the mask, so both must name the same bit in
    // each row.
    const struct {
        const char *icon;
        const char *text;
        int bit;
        void (RelevantsDockWidget::*slot)();
    } filters[] = {{":/res/proxy16.svg", "Relevant proxies", 1, &RelevantsDockWidget::showRelevantProxies},
                   {":/res/acl_all.svg", "Relevant ACLs", 2, &RelevantsDockWidget::showRelevantACLs},
                   {":/res/section.svg", "Other relevant sections", 4, &RelevantsDockWidget::showRelevantSections}};
    for (const auto &f : filters) {
        QAction *action = menu->addAction(QIcon(QString::fromLatin1(f.icon)), tr(f.text));
        action->setCheckable(true);
        action->setChecked(highlightMask & f.bit);
        connect(action, &QAction::triggered, this, f.slot);
    }
    return menu;
}

void RelevantsDockWidget::proxyContextMenu()
{
    if (QMenu *menu = createProxyMenu()) {
        execOwned(*menu, QCursor::pos());
        // The menu has this widget as parent, so without the delete every opened menu would stay
        // until the widget goes.
        delete menu;
    }
}

void RelevantsDockWidget::relevantContextMenu()
{
    if (QMenu *menu = createRelevantMenu()) {
        execOwned(*menu, QCursor::pos());
        delete menu;
    }
}
