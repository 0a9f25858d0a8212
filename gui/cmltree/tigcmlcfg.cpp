#include "gui/cmltree/tigcmlcfg.h"

#include <type_traits>

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/node_table.h"
#include "cml/tree.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"
#include "runtime/region.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QQueue>
#include <QRegExp>
#include <QSettings>
#include <QStackedWidget>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

DetailPaneFactory *&paneFactory()
{
    static DetailPaneFactory *factory = nullptr;
    return factory;
}

// Printer texts live in a pool of their own for the one question; printing expands no
// system, so it needs no shared-file list.
int textBatches;

QString printed(cml_node *node)
{
    if (textBatches)
        return from8bit(llcfg.subtreeText(node));
    LLCfgPoolScope scope(false);
    return from8bit(llcfg.subtreeText(node));
}

// One icon per file: loading the image for every item and every paint is slow.
QIcon itemIcon(const QString &file)
{
    static QHash<QString, QIcon> icons;
    if (icons.isEmpty() && qApp)
        QObject::connect(qApp, &QObject::destroyed, [] { icons.clear(); });
    auto icon = icons.find(file);
    if (icon == icons.end())
        icon = icons.insert(file, QIcon(file));
    return *icon;
}

QString text(cml_node *node)
{
    return node && node->string ? from8bit(node->string) : QString();
}

}  // namespace

// The item icons live in a resource of the static resource library: referenced here so
// that the linker keeps them.
void initTreeResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(editor);
        Q_INIT_RESOURCE(actions);
        return true;
    }();
    (void)done;
}

DetailPaneFactory *DetailPaneFactory::instance()
{
    return paneFactory();
}

void DetailPaneFactory::install(DetailPaneFactory *factory)
{
    paneFactory() = factory;
}

bool TIGCMLCfg::isCommentGroup(cml_node *node)
{
    return node && node->type == cml_comm && node->string
           && (qstrcmp(node->string, "#{") == 0 || qstrcmp(node->string, "##{") == 0);
}

bool isStructuredComment(cml_node *node)
{
    return TIGCMLCfg::isCommentGroup(node);
}

namespace {
TIGCMLCfg::BuildWatch *buildWatch;
}  // namespace

TIGCMLCfg::BuildWatch::BuildWatch(int every, std::function<void(int)> tick)
    : every(std::max(1, every)), tick(std::move(tick)), outer(buildWatch)
{
    buildWatch = this;
}

TIGCMLCfg::BuildWatch::~BuildWatch() { buildWatch = outer; }

namespace {
bool loadedTreeBuild;
}  // namespace

TIGCMLCfg::LoadedTreeBuild::LoadedTreeBuild() : outer(loadedTreeBuild) { loadedTreeBuild = true; }

TIGCMLCfg::LoadedTreeBuild::~LoadedTreeBuild() { loadedTreeBuild = outer; }

namespace {
// The nodes that get an item of their own below this one, as makeSons goes: a comment's
// item has no children, a run of plain comment lines is one item (its first node). A visit
// that returns false ends the walk.
template <typename Visit>
void forEachSonItem(const cml_node *node, Visit visit)
{
    auto goOn = [&visit](const cml_node *son) {
        if constexpr (std::is_same_v<decltype(visit(son)), bool>) {
            return visit(son);
        } else {
            visit(son);
            return true;
        }
    };
    if (!node || node->type == cml_comm)
        return;
    for (const cml_node *son = node->son; son; son = son->next) {
        if (son->type == cml_comm) {
            if (!goOn(son))
                return;
            if (!TIGCMLCfg::isCommentGroup(const_cast<cml_node *>(son)))
                while (son->next && son->next->type == cml_comm && !TIGCMLCfg::isCommentGroup(son->next))
                    son = son->next;
        } else if (TIGCMLCfg::hasOwnItems(son) && !goOn(son)) {
            return;
        }
    }
}
}  // namespace

int TIGCMLCfg::itemCount(const cml_node *node)
{
    int n = 1;
    forEachSonItem(node, [&n](const cml_node *son) { n += son->type == cml_comm ? 1 : itemCount(son); });
    return n;
}

namespace {
// The live item made for each node, newest first where two stand for one node for a
// moment (an item replaced while the old one waits for its deletion).
node_table<TIGCMLCfg *> &liveItems()
{
    static node_table<TIGCMLCfg *> items;
    return items;
}
}  // namespace

namespace {
// What an item takes of the heap, at least: the object, its QObject's private part (each
// with the heap's word ahead of it, in steps of 16 bytes) and its place in each of its
// father's two child lists.
size_t heapPerItem()
{
    struct Probe : QObject {
        size_t privateBytes() const { return malloc_usable_size(d_ptr.data()); }
    };
    const auto piece = [](size_t bytes) { return (bytes + sizeof(size_t) + 15) & ~size_t(15); };
    static const size_t bytes = piece(sizeof(TIGCMLCfg)) + piece(Probe().privateBytes()) + 2 * sizeof(void *);
    return bytes;
}

// Makes that much of the heap resident in one call, in large pages where the system has
// them, before a build takes it in small pieces: a fault each 4 kiB is the larger part of
// the build on some machines. The block goes back to the heap's top, which keeps it, and
// the pieces come from it. An estimate below the build's need costs faults, one above it
// memory.
void makeHeapResident(size_t bytes)
{
    const size_t large = size_t(2) << 20;
    // glibc's limit for blocks of the heap grows no further.
    bytes = std::min(bytes, (size_t(32) << 20) - 2 * large);
    if (bytes < large)
        return;
    // The heap lies below the break, blocks mapped by themselves above it.
    const auto inHeap = [](const void *p) { return p && uintptr_t(p) < uintptr_t(sbrk(0)); };
    void *block = malloc(bytes + large);
    if (block && !inHeap(block)) {
        // Mapped by itself: once one is freed, glibc takes blocks of its size from the heap.
        free(block);
        block = malloc(bytes + large);
    }
    if (inHeap(block)) {
        // Up to the end of its last large page: the view's rows, laid out next, fill it.
        const uintptr_t from = reinterpret_cast<uintptr_t>(block);
        const uintptr_t first = (from + large - 1) & ~(large - 1), to = (from + bytes + large - 1) & ~(large - 1);
        madvise(reinterpret_cast<void *>(first), to - first, MADV_HUGEPAGE);
        region_populate(block, to - from);
    }
    free(block);
}
}  // namespace

void TIGCMLCfg::expectItems(int count)
{
    if (count > 0) {
        // The tables' room comes first from what is made resident.
        const size_t entries = liveItems().size() + size_t(count);
        makeHeapResident(liveItems().reserve_bytes(entries) + cml_reserve_host_items_bytes(size_t(count))
                         + size_t(count) * heapPerItem());
        liveItems().reserve(entries);
        cml_reserve_host_items(size_t(count));
    }
}

TIGCMLCfg::TIGCMLCfg(TIGCMLCfg *parent, QStackedWidget *detailStack, cml_node *node, bool single)
    : node(node), detailStack(detailStack), madeFor(node)
{
    // Before this item is known anywhere: what the callback lets run meets only whole items.
    if (buildWatch && ++buildWatch->made % buildWatch->every == 0 && buildWatch->tick)
        buildWatch->tick(buildWatch->made);
    initTreeResources();
    liveItems().set(node, this);
    cml_set_host_item(node, this);
    if (parent)
        parent->insertChild(this, -1, true);
    if (node->type == cml_comm && !single && !isCommentGroup(node)) {
        nodeLength = 0;
        for (cml_node *n = node; n && n->type == cml_comm && !isCommentGroup(n); n = n->next)
            ++nodeLength;
    }
    inVariableApplication = node->type == cml_vapp || (parent && parent->inVariableApplication);
}

int TIGCMLCfg::sonItemCount(const cml_node *node)
{
    int n = 0;
    forEachSonItem(node, [&n](const cml_node *) { ++n; });
    return n;
}

void TIGCMLCfg::makeSons(int sonItems)
{
    if (sonsAreMade)
        return;
    sonsAreMade = true;
    if (!node || node->type == cml_comm)
        return;
    // Made while the view may be asking for rows: the view hears of none of them, it
    // learns them as rows it has not seen yet.
    TreeModelBase *shownIn = model;
    model = nullptr;
    const qsizetype first = childItems.size();
    childItems.reserve(first + (sonItems >= 0 ? sonItems : sonItemCount(node)));
    // Every son, the fixed ones of loops and section variables included.
    for (cml_node *son = node->son; son; son = son->next) {
        const bool own = son->type == cml_comm || hasOwnItems(son);
        // A son added by an edit has its item already, inserted once these are made; that
        // item set its host pointer. The sons of a fresh load have none: a new node drops
        // what was kept for its address, so there is nothing to look up or to clear.
        if (!loadedTreeBuild && own && cml_host_item(son)) {
            TIGCMLCfg **added = liveItems().find(son);
            if (added && (*added)->node == son) {
                for (int i = 1; i < (*added)->nodeLength && son->next; ++i)
                    son = son->next;
                continue;
            }
            cml_set_host_item(son, nullptr);
        }
        if (!own) {
            if (!loadedTreeBuild)
                cml_set_host_item(son, nullptr);
        } else if (son->type == cml_comm) {
            auto *child = new TIGCMLCfg(this, detailStack, son, false);
            for (int i = 1; i < child->nodeLength && son->next; ++i) {
                son = son->next;
                cml_set_host_item(son, child);
            }
        } else {
            new TIGCMLCfg(this, detailStack, son, false);
        }
    }
    model = shownIn;
    for (qsizetype i = first; i < childItems.size(); ++i)
        childItems.at(i)->model = shownIn;
}

int TIGCMLCfg::childCount()
{
    return sonsAreMade ? int(childItems.size()) : sonItemCount(node);
}

bool TIGCMLCfg::hasChildItems()
{
    if (sonsAreMade)
        return !childItems.isEmpty();
    // As sonItemCount counts, up to the first.
    bool any = false;
    forEachSonItem(node, [&any](const cml_node *) {
        any = true;
        return false;
    });
    return any;
}

TreeItemBase *TIGCMLCfg::child(int row)
{
    makeSons();
    return TIGCMLBase::child(row);
}

void TIGCMLCfg::insertChild(TreeItemBase *child, int row, bool notify)
{
    // Rows are counted among all the sons' items.
    makeSons();
    TIGCMLBase::insertChild(child, row, notify);
}

TIGCMLCfg *TIGCMLCfg::itemOf(const cml_node *node)
{
    if (!node)
        return nullptr;
    if (void *host = cml_host_item(node))
        return static_cast<TIGCMLCfg *>(host);
    // Elements get no item; a node below a made father has whatever it got.
    if (!node->parent || (node->type != cml_comm && !hasOwnItems(node)))
        return nullptr;
    TIGCMLCfg *father = itemOf(node->parent);
    if (!father || father->node != node->parent || father->sonsAreMade)
        return nullptr;
    father->makeSons();
    return static_cast<TIGCMLCfg *>(cml_host_item(node));
}

QAction *TIGCMLCfg::dbgDumpAction()
{
    if (!dbgDump) {
        dbgDump = new QAction(itemIcon(QStringLiteral(":/res/bug.svg")), QStringLiteral("DbgDump"), this);
        connect(dbgDump, &QAction::triggered, this, &TIGCMLCfg::showDbg);
    }
    return dbgDump;
}

QAction *TIGCMLCfg::cdfDumpAction()
{
    if (!cdfDump) {
        cdfDump = new QAction(itemIcon(QStringLiteral(":/res/bug.svg")), QStringLiteral("CdfDump"), this);
        connect(cdfDump, &QAction::triggered, this, &TIGCMLCfg::showCdf);
    }
    return cdfDump;
}

bool TIGCMLCfg::hasOwnItems(const cml_node *node)
{
    switch (node->type) {
    case cml_sect:
    case cml_item:
    case cml_fors:
    case cml_swis:
    case cml_case:
    case cml_vapp:
    case cml_vars:
    case cml_vari:
    case cml_incl: return true;
    default: return false;
    }
}

TIGCMLCfg::~TIGCMLCfg()
{
    // The node is only a key here: it may be gone with its tree already.
    TIGCMLCfg **live = liveItems().find(madeFor);
    if (live && *live == this)
        liveItems().erase(madeFor);
}

TIGCMLCfg *TIGCMLCfg::itemOfNode(const cml_node *node)
{
    itemOf(node);
    TIGCMLCfg **live = liveItems().find(node);
    TIGCMLCfg *item = live ? *live : nullptr;
    return item && item->node == node ? item : nullptr;
}

TIGCMLCfg::TextBatch::TextBatch() : scope(false) { ++textBatches; }

TIGCMLCfg::TextBatch::~TextBatch() { --textBatches; }

TIGCMLCfg *TIGCMLCfg::parentCfg()
{
    return qobject_cast<TIGCMLCfg *>(parentItem());
}

QString TIGCMLCfg::headText()
{
    QString t = printed(node).trimmed();
    if (node->type == cml_vars) {
        bool first = true;
        for (cml_node *son = node->son; son; son = son->next) {
            if (first) {
                first = false;
                continue;
            }
            if (son->type == cml_vari && son->flags != 0)
                t += QLatin1Char(' ') + printed(son).trimmed();
        }
    } else {
        // The first line only.
        const qsizetype end = t.indexOf(QLatin1Char('\n'));
        if (end >= 0)
            t.truncate(end);
        t = t.trimmed();
    }
    if (t.endsWith(QLatin1Char('{')))
        t = t.left(t.lastIndexOf(QLatin1Char('{')));
    return t.trimmed();
}

QString TIGCMLCfg::commentText(bool toolTip)
{
    const bool group = isCommentGroup(node);
    cml_node *start = group ? node->son : (node->son ? node->son : node);
    if (!toolTip) {
        if (!start)
            return QString();
        static const QRegExp word(QStringLiteral("[a-zA-Z0-9]"));
        cml_node *shown = start;
        int n = 0;
        for (cml_node *c = start; c && n < nodeLength; c = c->next, ++n) {
            if (word.indexIn(text(c)) >= 0) {
                shown = c;
                break;
            }
        }
        return text(shown).section(QLatin1Char('#'), 0, -1, QString::SectionSkipEmpty).trimmed();
    }
    QString tip = QStringLiteral("Comment:\n");
    const int limit = group ? -1 : nodeLength;
    int lines = 0;
    for (cml_node *c = start; c && (limit < 0 || lines < limit); c = c->next) {
        if (lines == 25) {
            tip += QStringLiteral("...");
            break;
        }
        tip += text(c) + QLatin1Char('\n');
        ++lines;
    }
    return tip.trimmed();
}

QString TIGCMLCfg::iconName()
{
    if (!node)
        return QString();
    auto acl = [](int state) {
        return state == 0 ? QStringLiteral("acl_green") : state == 1 ? QStringLiteral("acl_red")
                                                                     : QStringLiteral("acl_unknown");
    };
    QString name;
    switch (node->type) {
    case cml_sect:
        name = isProxy()                ? QStringLiteral("proxy16")
               : isInterface()          ? QStringLiteral("netcard")
               : isAcl()                ? acl(aclState())
               : isOfType("packet-filter") ? QStringLiteral("pf2-16")
               : isOfType("sysctl")     ? QStringLiteral("sysctl")
               : isOfType("ssh-server") ? QStringLiteral("sshd")
               : isOfType("ntp")        ? QStringLiteral("clock")
               : isOfType("ips")        ? QStringLiteral("ips16")
               : isFilterAcl()          ? acl(filterAclState())
               : isRoutes()             ? QStringLiteral("router")
               : isOpenvpn()            ? QStringLiteral("openvpn16")
               : (isIpsec() || isIpsecGlobal()) ? QStringLiteral("ipsec16")
                                                : QStringLiteral("section");
        break;
    case cml_item: name = QStringLiteral("item"); break;
    case cml_vari: name = QStringLiteral("var_def"); break;
    case cml_vars: name = QStringLiteral("sect_var_definition"); break;
    case cml_vapp: name = QStringLiteral("sect_var"); break;
    case cml_comm: name = isCommentGroup(node) ? QStringLiteral("comment_section") : QStringLiteral("comment"); break;
    case cml_fors: name = QStringLiteral("for"); break;
    case cml_incl: name = QStringLiteral("include"); break;
    case cml_swis: name = QStringLiteral("switch"); break;
    case cml_case: name = QStringLiteral("case"); break;
    default: return QString();
    }
    return QStringLiteral(":/res/") + name + QStringLiteral(".svg");
}

QVariant TIGCMLCfg::data(int column, int role)
{
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (column != 0)
            return QVariant();
        switch (node->type) {
        case cml_elem:
        case cml_none:
            return QVariant();
        case cml_comm:
            return commentText(role == Qt::ToolTipRole);
        default:
            return headText();
        }
    case Qt::DecorationRole: {
        if (column != 0)
            return QVariant();
        const QString name = iconName();
        if (name.isEmpty())
            return QVariant();
        return QVariant(itemIcon(name));
    }
    case Qt::ForegroundRole:
        if (relevanceMark == 1)
            return QBrush(Qt::darkBlue);
        if (column != 0)
            return QVariant();
        if (isHidden())
            return QColor(QStringLiteral("gray"));
        if (node->type == cml_comm)
            return QColor(QStringLiteral("cyan")).darker(210);
        if (node->type == cml_vari)
            return QColor(QStringLiteral("green")).darker(150);
        if (inVariableApplication)
            return QColor(QStringLiteral("red")).darker(150);
        return QVariant();
    case Qt::FontRole: {
        QFont font = QApplication::font();
        if (isInInclude()) {
            font.setItalic(true);
            return font;
        }
        GCMLWidget *window = editorWindow();
        if (window && (!window->nodeErrors(this).isEmpty() || window->errorMarkedItems.contains(this))) {
            font.setWeight(QFont::Weight(75));
            return font;
        }
        return QVariant();
    }
    case Qt::BackgroundRole: {
        const QVariant inherited = TreeItemBase::data(column, role);
        if (inherited.isValid())
            return inherited;
        if (relevanceMark == 1)
            return QBrush(QColor(176, 192, 224));
        if (!node->parent)
            return QVariant();
        GCMLWidget *window = editorWindow();
        if (!window)
            return QVariant();
        if (!window->nodeErrors(this).isEmpty())
            return QColor(255, 228, 35);
        if (window->errorMarkedItems.contains(this))
            return QBrush(QColor(255, 228, 35), Qt::Dense5Pattern);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QString TIGCMLCfg::path(bool nameOnly)
{
    QString p;
    if (!nameOnly) {
        if (TIGCMLCfg *parent = parentCfg()) {
            p = parent->path(false);
            if (!p.isEmpty())
                p += QLatin1Char('.');
        }
    }
    if (!node)
        return p;
    switch (node->type) {
    case cml_vars:
    case cml_vari: p += text(node); break;
    case cml_incl: p += QStringLiteral("include %1").arg(text(node)); break;
    case cml_comm: p += QStringLiteral("comment"); break;
    default: p += from8bit(llcfg.nodeId(node)); break;
    }
    return p;
}

bool TIGCMLCfg::isOfType(const char *type)
{
    return node && isOfType(node->cdf, type);
}

bool TIGCMLCfg::isOfType(const cdf_node *record, const char *type)
{
    // The engine's test looks at a configuration record's prototypes only: its own
    // keyword counts too ("system" instantiates no prototype).
    return record && type
           && ((record->keyword && qstrcmp(record->keyword, type) == 0) || cdf_derives_from(record, type) == 0);
}

bool TIGCMLCfg::isRelevantsComponent(const cdf_node *record)
{
    return isOfType(record, "proxy") || isOfType(record, "openvpn") || isOfType(record, "ipsec");
}

bool TIGCMLCfg::isRelevantsComponent()
{
    return node && isRelevantsComponent(node->cdf);
}

bool TIGCMLCfg::isFilterAcl()
{
    TIGCMLCfg *parent = parentCfg();
    return isOfType("filter-acl") && parent && parent->isOfType("packet-filter");
}

TIGCMLCfg *TIGCMLCfg::childOfType(const char *type, bool previous)
{
    TIGCMLCfg *before = nullptr;
    makeSons();
    for (TreeItemBase *child : std::as_const(childItems)) {
        auto *item = qobject_cast<TIGCMLCfg *>(child);
        if (item && !item->isHidden() && item->isOfType(type))
            return previous ? before : item;
        if (item)
            before = item;
    }
    return nullptr;
}

TIGCMLCfg *TIGCMLCfg::childOfTypes(const QStringList &types)
{
    TIGCMLCfg *found = nullptr;
    makeSons();
    for (TreeItemBase *child : std::as_const(childItems)) {
        auto *item = qobject_cast<TIGCMLCfg *>(child);
        if (!item || item->isHidden())
            continue;
        for (const QString &type : types)
            if (const std::optional<ApplianceText> keyword = ApplianceText::of(type); keyword && item->isOfType(keyword->constData()))
                found = item;
    }
    return found;
}

cml_node *TIGCMLCfg::findChildNode(const char *name)
{
    if (!node)
        return nullptr;
    for (cml_node *son = node->son; son; son = son->next)
        if (son->cdf && son->cdf->keyword && qstrcmp(son->cdf->keyword, name) == 0)
            return son;
    return nullptr;
}

cml_node *TIGCMLCfg::findChildNode(const QString &name)
{
    const std::optional<ApplianceText> keyword = ApplianceText::of(name);
    return keyword ? findChildNode(keyword->constData()) : nullptr;
}

void TIGCMLCfg::findNodesByPath(QList<cml_node *> &nodes, QStringList types, const QString &element)
{
    if (types.isEmpty()) {
        if (element.isEmpty()) {
            nodes << node;
        } else if (cml_node *found = findChildNode(element)) {
            nodes << found;
        }
        return;
    }
    // The schema's keywords are plain words: one the set cannot hold names nothing.
    const std::optional<ApplianceText> type = ApplianceText::of(types.takeFirst());
    if (!type)
        return;
    makeSons();
    for (TreeItemBase *child : std::as_const(childItems)) {
        auto *item = qobject_cast<TIGCMLCfg *>(child);
        if (item && !item->isHidden() && item->isOfType(type->constData()))
            item->findNodesByPath(nodes, types, element);
    }
}

QString TIGCMLCfg::sharedFilePath()
{
    if (!isOfType("shared-file"))
        return QString();
    LLCfgPoolScope scope;
    // The value is the "name" element of the "path" item, evaluated in that item.
    cml_node *pathItem = llcfg.findPathFrom(node, "path", 0);
    cml_node *element = pathItem ? pathItem->son : nullptr;
    const char *value = element ? llcfg.stringValue(element, pathItem) : nullptr;
    if (!value)
        return QStringLiteral("");
    const QString v = from8bit(value);
    return v.startsWith(QLatin1Char('/')) ? v : from8bit(llcfg.cfgPath()) + v;
}

TIGCMLCfg *TIGCMLCfg::aclDefinition()
{
    if (!isAcl() || !isOfType("session-acl"))
        return nullptr;
    cml_node *top = node;
    while (top && top->depth > 1)
        top = top->parent;
    TIGCMLCfg *system = itemOf(top);
    if (!system || !system->isOfType("system"))
        return nullptr;
    system->makeSons();
    for (TreeItemBase *child : std::as_const(system->childItems)) {
        auto *item = qobject_cast<TIGCMLCfg *>(child);
        if (item && item != this && !item->isHidden() && item->isAcl()
            && text(item->node).compare(text(node), Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

namespace {

// Bit 1: an "accept" item, bit 2: a "deny" item among the visible items below the node.
int verdicts(cml_node *node)
{
    int found = 0;
    for (cml_node *son = node ? node->son : nullptr; son; son = son->next) {
        if ((son->flags & CML_HIDDEN) || son->type != cml_item || !son->cdf || !son->cdf->keyword)
            continue;
        if (qstrcmp(son->cdf->keyword, "accept") == 0)
            found |= 1;
        if (qstrcmp(son->cdf->keyword, "deny") == 0)
            found |= 2;
    }
    return found;
}

int stateOf(int found)
{
    return found == 1 ? 0 : found == 2 ? 1 : -1;
}

}  // namespace

int TIGCMLCfg::aclState()
{
    const int own = verdicts(node);
    if (own)
        return stateOf(own);
    TIGCMLCfg *definition = aclDefinition();
    if (definition && definition->node->son)
        return stateOf(verdicts(definition->node));
    return -1;
}

int TIGCMLCfg::filterAclState()
{
    return node && node->son ? stateOf(verdicts(node)) : -1;
}

bool TIGCMLCfg::isHidden()
{
    for (TIGCMLCfg *item = this; item; item = item->parentCfg())
        if (item->node && (item->node->flags & CML_HIDDEN))
            return true;
    return false;
}

bool TIGCMLCfg::isInInclude()
{
    for (TIGCMLCfg *item = this; item; item = item->parentCfg())
        if (item->node && item->node->type == cml_incl)
            return true;
    return false;
}

bool TIGCMLCfg::isReadOnly(bool ofParent)
{
    if (ofParent) {
        TIGCMLCfg *parent = parentCfg();
        return parent ? parent->isReadOnly(false) : true;
    }
    return isInInclude() || !GCMLWidget::isEditable();
}

GCMLWidget *TIGCMLCfg::editorWindow()
{
    if (!model || !model->view())
        return nullptr;
    for (QWidget *w = model->view(); w; w = w->parentWidget())
        if (auto *window = qobject_cast<GCMLWidget *>(w))
            return window;
    return nullptr;
}

bool TIGCMLCfg::treeHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    return focus && ((model && focus == model->view()) || qobject_cast<QMenu *>(focus));
}

QModelIndexList TIGCMLCfg::selectedRows(int mode)
{
    if (!model || !model->view() || (mode != 1 && mode != 2))
        return {};
    QModelIndexList rows = model->view()->selectionModel()->selectedRows(0);
    if (mode == 2) {
        for (const QModelIndex &index : std::as_const(rows)) {
            if (index.parent() != rows.first().parent()) {
                OwnedMsgBox::critical(model->view(), QStringLiteral("Velkor GUI"),
                                      QStringLiteral("All selected nodes must be from the same level."),
                                      QMessageBox::Ok);
                return {};
            }
        }
    }
    return rows;
}

cml_node *TIGCMLCfg::lastNode(cml_node *first)
{
    if (!first)
        return nullptr;
    TIGCMLCfg *item = itemOf(first);
    const int length = item ? item->nodeLength : 1;
    cml_node *last = first;
    for (int i = 1; i < length && last->next; ++i)
        last = last->next;
    return last;
}

void TIGCMLCfg::refreshAfterChange()
{
    if (GCMLWidget *window = editorWindow())
        window->refreshErrorList();
    if (model)
        model->refresh();
    Broadcast::refreshToolButtons();
}

void TIGCMLCfg::nodeLengthChanged(int length)
{
    nodeLength = length;
}

void TIGCMLCfg::showDetail()
{
    GCMLWidget *window = editorWindow();
    if (window) {
        const QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
        const bool withPath = settings.value(QStringLiteral("gcml/showPathInTitle"), 0).toInt() != 0;
        QString title = withPath ? path(false) : window->titleBase;
        if (!GCMLWidget::isEditable())
            title += QStringLiteral(" (read-only)");
        window->setWindowTitle(title);
    }
    Broadcast::refreshToolButtons();
    QPointer<QWidget> focus = QApplication::focusWidget();
    DetailPaneFactory *factory = DetailPaneFactory::instance();
    if (node && node->parent && factory && detailStack) {
        if (window)
            window->setCursor(Qt::WaitCursor);
        detail = factory->createPane(this);
        if (detail) {
            if (detail->metaObject()->indexOfSignal("nodeContentChanged()") >= 0 && model)
                connect(detail, SIGNAL(nodeContentChanged()), model, SIGNAL(layoutChanged()));
            if (detail->metaObject()->indexOfSignal("nodeLengthChanged(int)") >= 0)
                connect(detail, SIGNAL(nodeLengthChanged(int)), this, SLOT(nodeLengthChanged(int)));
            detailStack->addWidget(detail);
            if (isReadOnly()) {
                QPalette palette = detail->palette();
                const QBrush yellow(QColor(QStringLiteral("yellow")).darker(180));
                palette.setBrush(QPalette::Disabled, QPalette::Text, yellow);
                palette.setBrush(QPalette::Disabled, QPalette::WindowText, yellow);
                palette.setBrush(QPalette::Disabled, QPalette::ButtonText, yellow);
                detail->setPalette(palette);
                // A pane that can keeps its scrolling.
                if (!QMetaObject::invokeMethod(detail, "setContentsEnabled", Q_ARG(bool, false)))
                    detail->setEnabled(false);
            }
        }
    }
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (window)
        window->unsetCursor();
}

void TIGCMLCfg::hideDetail()
{
    delete detail.data();
}

bool TIGCMLCfg::leaveDetail()
{
    DetailPaneFactory *factory = DetailPaneFactory::instance();
    return detail && factory ? factory->leavePane(detail) : true;
}

bool TIGCMLCfg::skipDetailOnSearch()
{
    QQueue<cml_node *> queue;
    for (cml_node *son = node ? node->son : nullptr; son; son = son->next)
        queue.enqueue(son);
    int taken = 0;
    while (!queue.isEmpty()) {
        cml_node *n = queue.dequeue();
        if (++taken == 51)
            return true;
        for (cml_node *son = n->son; son; son = son->next)
            queue.enqueue(son);
    }
    return false;
}
