// The editor window's side of the relevants and bookmarks docks.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/relevantsdockwidget.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/bookmarksdockwidget.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/geom.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"

#include <QCoreApplication>
#include <QHash>
#include <QMessageBox>

namespace {

// The type is spelled out as QObject * because objectOf compares the stored type exactly: a
// variant made from a TIGCMLCfg * would be read back as null. Only the address is stored, so a
// mark can also be made for an object that is just being destroyed.
QVariant markOf(QObject *item)
{
    return QVariant::fromValue<QObject *>(item);
}

// Gives null for any other content, such as an empty variant or an int.
QObject *objectOf(const QVariant &mark)
{
    return mark.metaType() == QMetaType::fromType<QObject *>() ? mark.value<QObject *>() : nullptr;
}

// A value that should only ever hold a tree item: anything else is a fault of the program.
TIGCMLCfg *requireItem(QObject *object)
{
    // The cast also yields null for a null object, so a mark without an object ends the program as
    // well. Callers can use the result unchecked.
    auto *item = qobject_cast<TIGCMLCfg *>(object);
    if (!item) {
        qCritical("The node to bookmark or recall is not a configuration item.");
        std::exit(1);
    }
    return item;
}

// Details fall back to the text only when the string is null; an empty but non-null one is kept.
// The caller passes hidden because the component walk already knows it and need not ask the item.
RelevantItem entryOf(TIGCMLCfg *item, const QString &details, bool hidden)
{
    RelevantItem r;
    r.text = item->data(0, Qt::DisplayRole).toString();
    r.details = details.isNull() ? r.text : details;
    r.node = markOf(item);
    r.icon = item->data(0, Qt::DecorationRole).value<QIcon>();
    r.hidden = hidden;
    return r;
}

// The record kinds both walks ask of every section, looked up once per record: the
// derivation test walks the schema and a large tree has few distinct records.
class RecordKinds
{
public:
    // Bits, because one record can be of several kinds: a proxy that is also a component gives 5.
    enum { Proxy = 1, Acl = 2, Component = 4 };

    int of(const cml_node *section)
    {
        const cdf_node *record = section->cdf;
        // Searched by iterator since 0, none of the kinds, is a valid stored answer that must not
        // be computed again.
        auto known = kinds.constFind(record);
        if (known != kinds.cend())
            return *known;
        const int kind = (TIGCMLCfg::isOfType(record, "proxy") ? Proxy : 0)
                         | (TIGCMLCfg::isOfType(record, "acl") ? Acl : 0)
                         | (TIGCMLCfg::isRelevantsComponent(record) ? Component : 0);
        kinds.insert(record, kind);
        return kind;
    }

private:
    // Keyed by the record's address, so it is meant for one walk: each computation makes its own.
    QHash<const cdf_node *, int> kinds;
};

// The walks go over the nodes in the order of their items and touch an item only where
// they need it: a large tree has hundreds of thousands of items scattered over the heap,
// its nodes lie together.
// hidden: the parent or a node above it is hidden (what the item's isHidden asks of its
// ancestors, known here on the way down).
void collectComponents(const cml_node *parent, bool hidden, QList<RelevantItem> &found, RecordKinds &kinds)
{
    for (const cml_node *node = parent->son; node; node = node->next) {
        // Hiding passes downwards: a node with its own flag clear still counts as hidden below a
        // hidden one.
        const bool below = hidden || (node->flags & CML_HIDDEN);
        // A node without items of its own is passed over together with all below it.
        if (!TIGCMLCfg::hasOwnItems(node))
            continue;
        // A component is a leaf of this walk: components nested in it are not listed, even when it
        // has no item itself.
        if (node->type == cml_sect && (kinds.of(node) & RecordKinds::Component)) {
            if (TIGCMLCfg *item = TIGCMLCfg::itemOfNode(node))
                found << entryOf(item, QString(), below);
            continue;
        }
        collectComponents(node, below, found, kinds);
    }
}

// The chosen components with their nodes, taken out of their values once.
struct Chosen {
    TIGCMLCfg *item;
    cml_node *node;
};

// Holds references to the caller's lists, which must outlive it; only the cache of kinds is its
// own. It fills relevants and marked side by side, one entry in each per relevant item.
struct Marking {
    const QList<Chosen> &proxies;
    // Bit 1 admits proxies, 2 ACLs, 4 all other sections.
    int mask;
    QList<RelevantItem> &relevants;
    QList<TIGCMLCfg *> &marked;
    RecordKinds kinds;

    void visit(cml_node *node)
    {
        // Proxies and ACLs are sections too: only a section's record is worth looking up.
        if (node->type != cml_sect)
            return;
        // Proxy is tested before ACL, so a record that is both follows the proxy bit. With mask 5,
        // proxies and other sections pass and ACLs do not. The component bit plays no part here.
        const int kind = kinds.of(node);
        const bool admitted = (kind & RecordKinds::Proxy) ? (mask & 1)
                              : (kind & RecordKinds::Acl) ? (mask & 2)
                                                          : (mask & 4);
        if (!admitted)
            return;
        QString details;
        bool relevant = false;
        // Goes on after the first match, because the details name each chosen component the node
        // is relevant for, as in "\n - a\n - b".
        for (const Chosen &proxy : proxies) {
            if (llcfg.isRelevantFor(node, proxy.node) == 1) {
                relevant = true;
                details += QStringLiteral("\n - ") + proxy.item->data(0, Qt::DisplayRole).toString();
            }
        }
        // The item is fetched only for a relevant node; without one, nothing is marked or listed.
        TIGCMLCfg *item = relevant ? TIGCMLCfg::itemOfNode(node) : nullptr;
        if (item) {
            // Stays set until the next run of highlightRelevants clears it.
            item->relevanceMark = 1;
            relevants << entryOf(item, details, item->isHidden());
            marked << item;
        }
    }

    // Starts at the sons, so the caller must visit the top node itself. Each node comes before its
    // children, and the walk goes down whether or not the mask admitted the node.
    void walk(cml_node *parent)
    {
        for (cml_node *node = parent->son; node; node = node->next) {
            if (!TIGCMLCfg::hasOwnItems(node))
                continue;
            visit(node);
            walk(node);
        }
    }
};

}  // namespace

// The docks are destroyed before the tree items when the window goes: the connections that
// tell them of a destroyed item live with the docks, not with the half-destroyed window.
void GCMLWidget::watchRelevant(TIGCMLCfg *item)
{
    // One connection per item: the mark lives and dies with the item.
    if (!relevantsWidget || item->property("velkorRelevantWatched").toBool())
        return;
    item->setProperty("velkorRelevantWatched", true);
    // A local copy for the lambda, which then needs nothing of the window. The dock is also the
    // context object, so the connection ends with it.
    RelevantsDockWidget *dock = relevantsWidget;
    connect(item, &QObject::destroyed, dock, [dock](QObject *gone) { dock->removeNode(markOf(gone)); });
}

// Uses a property of its own, apart from watchRelevant's: an item known to both docks needs both
// connections.
void GCMLWidget::watchBookmarked(TIGCMLCfg *item)
{
    if (!bookmarksDock || item->property("velkorBookmarkWatched").toBool())
        return;
    item->setProperty("velkorBookmarkWatched", true);
    BookmarksDockWidget *dock = bookmarksDock;
    connect(item, &QObject::destroyed, dock, [dock](QObject *gone) { dock->removeBookmark(markOf(gone)); });
}

// Both docks start hidden. Until this has run, the methods that need them do nothing or report
// them as disabled.
void GCMLWidget::createRelevantsDocks()
{
    relevantsDock = new DockWidget(tr("Relevants window"), this);
    relevantsDock->setObjectName(QStringLiteral("RelevantsDock"));
    relevantsWidget = new RelevantsDockWidget(relevantsDock);
    relevantsDock->setWindowIcon(relevantsWidget->windowIcon());
    relevantsDock->setWidget(relevantsWidget);
    addDockWidget(Qt::RightDockWidgetArea, relevantsDock);
    relevantsDock->hide();
    // The slot fills the list passed by reference, so it must run before the signal's emission
    // returns; a queued call could not do that.
    connect(relevantsWidget, &RelevantsDockWidget::highlightRelevants, this,
            qOverload<QList<QVariant>, QList<RelevantItem> &, int>(&GCMLWidget::highlightRelevants),
            Qt::DirectConnection);
    connect(relevantsWidget, &RelevantsDockWidget::scrollTo, this, &GCMLWidget::recallBookmark);
    connect(relevantsWidget, &RelevantsDockWidget::bookmarkCurrentNode, this, &GCMLWidget::addBookmarkForRelevant);
    connect(relevantsDock, &QDockWidget::dockLocationChanged, relevantsWidget,
            &RelevantsDockWidget::dockLocationChanged);
    // The components are gathered when the dock is first shown and not here, which spares the walk
    // over a large tree while the dock stays closed.
    connect(relevantsDock, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown)
            listComponents();
    });
    // Keeps the toggle buttons right also when the dock is closed by its own title bar.
    connect(relevantsDock, &QDockWidget::visibilityChanged, Broadcast::instance(),
            &Broadcast::doRefreshToolButtons);

    bookmarksDock = new BookmarksDockWidget(this);
    addDockWidget(Qt::RightDockWidgetArea, bookmarksDock);
    bookmarksDock->hide();
    connect(bookmarksDock, &QDockWidget::visibilityChanged, Broadcast::instance(), &Broadcast::doRefreshToolButtons);
    connect(bookmarksDock, &BookmarksDockWidget::recallBookmark, this, &GCMLWidget::recallBookmark);
    connect(bookmarksDock, &BookmarksDockWidget::bookmarkCurrentPosition, this,
            qOverload<>(&GCMLWidget::addBookmark));
}

QList<RelevantItem> GCMLWidget::findComponents()
{
    QList<RelevantItem> found;
    if (!rootItemPtr)
        return found;
    RecordKinds kinds;
    TIGCMLCfg::TextBatch batch;
    // Same rule as in collectComponents: a root that is a component is listed alone and not
    // searched.
    if (rootItemPtr->isRelevantsComponent())
        found << entryOf(rootItemPtr, QString(), rootItemPtr->isHidden());
    else if (rootItemPtr->node)
        collectComponents(rootItemPtr->node, rootItemPtr->isHidden(), found, kinds);
    return found;
}

// Drops the marks of the last run, computes the new ones, remembers them and redraws. An empty
// choice is valid: it just removes the highlighting.
void GCMLWidget::highlightRelevants(QList<QVariant> proxies, QList<RelevantItem> &relevants, int relevantMask)
{
    // Done before the early return, so the caller never keeps results of an earlier run.
    relevants.clear();
    if (!rootItemPtr || !modelPtr)
        return;
    // The redraw below must not start another computation while this one runs.
    disconnect(modelPtr, &TreeModelBase::layoutChanged, this, &GCMLWidget::refreshRelevants);
    QList<TIGCMLCfg *> chosen;
    for (const QVariant &value : std::as_const(proxies)) {
        QPointer<TIGCMLCfg> item = qobject_cast<TIGCMLCfg *>(objectOf(value));
        // Values that are no item, or whose item has no node, are dropped; markRelevants relies on
        // this.
        if (item && item->node)
            chosen << item;
    }
    QList<QVariant> live;
    for (TIGCMLCfg *item : std::as_const(chosen))
        live << markOf(item);
    // Only the last computation set marks: clearing those clears every item's.
    for (const QPointer<TIGCMLCfg> &item : std::as_const(relevanceMarked))
        if (item)
            item->relevanceMark = 0;
    if (!live.isEmpty()) {
        // Relevance expands no system: the scope needs no shared-file list.
        LLCfgPoolScope scope(false);
        markRelevants(rootItemPtr, live, relevants, relevantMask);
    }
    // Rebuilt from the results, since the next run clears only what is listed here.
    relevanceMarked.clear();
    for (const RelevantItem &r : std::as_const(relevants))
        relevanceMarked << qobject_cast<TIGCMLCfg *>(objectOf(r.node));
    repaintTree();
    // Connected again only after the redraw; the unique flag prevents a second connection that
    // would run the refresh twice.
    connect(modelPtr, &TreeModelBase::layoutChanged, this, &GCMLWidget::refreshRelevants, Qt::UniqueConnection);
}

void GCMLWidget::markRelevants(TreeItemBase *base, const QList<QVariant> &proxies, QList<RelevantItem> &relevants,
                               int relevantMask)
{
    auto *root = qobject_cast<TIGCMLCfg *>(base);
    if (!root || !root->node)
        return;
    QList<Chosen> chosen;
    for (const QVariant &value : proxies) {
        // Cast without a check: each value must hold a living TIGCMLCfg with a node, as
        // highlightRelevants has ensured.
        auto *proxy = static_cast<TIGCMLCfg *>(objectOf(value));
        chosen << Chosen{proxy, proxy->node};
    }
    QList<TIGCMLCfg *> marked;
    Marking marking{chosen, relevantMask, relevants, marked, {}};
    // The root needs its own visit because walk begins with its sons.
    marking.visit(root->node);
    marking.walk(root->node);
    // Done after the walk, as connecting touches the items themselves.
    for (TIGCMLCfg *item : std::as_const(marked))
        watchRelevant(item);
}

void GCMLWidget::highlightRelevants()
{
    if (!treeViewPtr || !modelPtr || !relevantsWidget)
        return;
    auto *item = qobject_cast<TIGCMLCfg *>(modelPtr->itemFromIndex(treeViewPtr->currentIndex()));
    if (!item)
        return;
    // The list must be filled before selectProxy, so that there is an entry to choose. Showing the
    // dock afterwards asks for the list again, which listComponents then leaves as it is.
    listComponents();
    relevantsWidget->selectProxy(markOf(item));
    relevantsDock->show();
}

// Does nothing when the dock already lists the components, so it can be called on every showing.
void GCMLWidget::listComponents()
{
    if (relevantsWidget && rootItemPtr && !relevantsWidget->listsComponents())
        relevantsWidget->setProxies(findComponents());
}

void GCMLWidget::relevantNodeDestroyed()
{
    if (relevantsWidget)
        relevantsWidget->removeNode(markOf(sender()));
}

void GCMLWidget::addBookmarkForRelevant()
{
    QVariant value;
    if (!relevantsWidget || !bookmarksDock || !relevantsWidget->currentNode(value))
        return;
    TIGCMLCfg *item = requireItem(objectOf(value));
    // Watched before it is added, so that the bookmark goes when the item is destroyed.
    watchBookmarked(item);
    // Both texts go into one arg call, which replaces them in a single pass: a node text that
    // holds "%2" stays as it is.
    const QString description = tr("%1 (%2)").arg(item->data(0, Qt::DisplayRole).toString(), item->path(false));
    const OverlayIcon icon(item->data(0, Qt::DecorationRole).value<QIcon>(),
                           QIcon(QStringLiteral(":/res/bookmark-overlay.svg")), 16);
    bookmarksDock->addBookmark(value, description, icon);
}

// Bookmarks the tree's current row, where addBookmarkForRelevant takes the node chosen in the
// relevants dock.
void GCMLWidget::addBookmark()
{
    if (!treeViewPtr || !modelPtr || !bookmarksDock)
        return;
    const QModelIndex index = treeViewPtr->currentIndex();
    if (!index.isValid()) {
        OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"), tr("No node selected."), QMessageBox::Ok);
        return;
    }
    const QIcon decoration = modelPtr->data(index, Qt::DecorationRole).value<QIcon>();
    TIGCMLCfg *item = requireItem(modelPtr->itemFromIndex(index));
    watchBookmarked(item);
    const QString description = tr("%1 (%2)").arg(modelPtr->data(index, Qt::DisplayRole).toString(), item->path(false));
    const OverlayIcon icon(decoration, QIcon(QStringLiteral(":/res/bookmark-overlay.svg")), 16);
    bookmarksDock->addBookmark(markOf(item), description, icon);
}

void GCMLWidget::recallBookmark(QVariant mark)
{
    // An int mark names no node. It has to be turned away here, because requireItem below would
    // end the program.
    if (mark.metaType() == QMetaType::fromType<int>())
        return;
    TIGCMLCfg *item = requireItem(objectOf(mark));
    if (!treeViewPtr || !modelPtr)
        return;
    const QModelIndex index = modelPtr->indexForItem(item, 0);
    // Making the row current may scroll just far enough to show it, so the centring comes after.
    treeViewPtr->setCurrentIndex(index);
    treeViewPtr->scrollTo(index, QAbstractItemView::PositionAtCenter);
    treeViewPtr->setFocus(Qt::OtherFocusReason);
}

void GCMLWidget::bookmarkNodeDestroyed()
{
    if (bookmarksDock)
        bookmarksDock->removeBookmark(markOf(sender()));
}

// Proxies only. The check lives here alone: highlightRelevants() itself accepts any current item.
bool GCMLWidget::isHighlightRelevantsEnabled()
{
    if (!treeViewPtr || !modelPtr || !treeViewPtr->currentIndex().isValid())
        return false;
    auto *item = qobject_cast<TIGCMLCfg *>(modelPtr->itemFromIndex(treeViewPtr->currentIndex()));
    return item && item->isProxy();
}

// While docked, it counts as visible only if the window is shown too.
bool GCMLWidget::isShowHideRelevants() const
{
    return relevantsDock && relevantsDock->isVisible();
}

// Showing the dock also fills its list, through the visibilityChanged connection.
void GCMLWidget::showHideRelevants(bool on)
{
    if (relevantsDock)
        relevantsDock->setVisible(on);
}

bool GCMLWidget::isAddBookmarkEnabled()
{
    return treeViewPtr && treeViewPtr->currentIndex().isValid();
}

bool GCMLWidget::isShowHideBookmarks() const
{
    return bookmarksDock && bookmarksDock->isVisible();
}

void GCMLWidget::showHideBookmarks(bool on)
{
    if (bookmarksDock)
        bookmarksDock->setVisible(on);
}

bool GCMLWidget::isShowHideRelevantsEnabled() const
{
    return !relevantsDock.isNull();
}

bool GCMLWidget::isShowHideBookmarksEnabled() const
{
    return !bookmarksDock.isNull();
}
