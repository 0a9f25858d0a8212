/*
 * Feeds the completion popup with a tree of names that is queried one level at a time. The
 * completer holds a model, the model hands out items through index pointers, and an item runs its
 * engine query the first time its rows are asked for. Each item stores its full path, such as
 * ^a.b, from which query, shown and inserted text are derived. splitPath must yield the same
 * pieces as the items' edit texts, or typed paths stop matching the tree.
 */
#include "gui/cmltree/elemresources.h"
#include "gui/cmltree/c3hcompleter.h"

#include "cml/c3h.h"
#include "cml/cdf.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "runtime/qt/codec.h"
#include "runtime/util.h"

#include <QRegularExpression>

#include <cstdlib>

C3HCompletionItem::C3HCompletionItem(int queryKind, cml_node *node) : queryKind(queryKind), node(node) {}

C3HCompletionItem::C3HCompletionItem(C3HCompletionItem *parent, const QString &path, const C3HCandidate &candidate,
                                     int queryKind, cml_node *node)
    : QObject(parent), parentPtr(parent), path(path), queryKind(queryKind), node(node), candidate(candidate)
{
}

void C3HCompletionItem::addChild(const QString &childPath, const C3HCandidate &c)
{
    childItems.append(new C3HCompletionItem(this, childPath, c, queryKind, node));
}

QList<C3HCompletionItem *> &C3HCompletionItem::children()
{
    if (built)
        return childItems;
    // Set before the queries run, so an item that turns out to have no children is not queried
    // again at each row count.
    built = true;
    // An empty path is the root and a trailing colon opens the second half of a pair, so both
    // offer the starting points of a value.
    if (path.isEmpty() || path.endsWith(QLatin1Char(':'))) {
        QStringList starts;
        switch (queryKind) {
        case 4: starts = {QString(), QStringLiteral("^"), QStringLiteral("$")}; break;
        case 8: starts = {QStringLiteral("<"), QStringLiteral("^"), QStringLiteral("$")}; break;
        case 7: starts = {QStringLiteral("$")}; break;
        default: std::exit(1);
        }
        for (const QString &s : starts) {
            QList<C3HCandidate> list;
            c3hQuery(s.toUtf8().constData(), &list, queryKind, node, nullptr);
            for (C3HCandidate c : list) {
                if (c.text == QLatin1String("."))
                    continue;
                // The caret goes back on the front because the branch below expands only paths
                // that begin with ^ or $.
                if (s == QLatin1String("^"))
                    c.text.prepend(QLatin1Char('^'));
                // Variables are left to the $ start; without this the other starts could list them
                // a second time.
                if (c.text.startsWith(QLatin1Char('$')) && s != QLatin1String("$"))
                    continue;
                addChild(path + c.text, c);
            }
        }
    } else if ((queryKind == 4 || queryKind == 8)
               && (path.startsWith(QLatin1Char('^')) || path.startsWith(QLatin1Char('$')))) {
        // For path ^a the query text is ^a. and an offered b becomes the child ^a.b.
        QList<C3HCandidate> list;
        // A path the configuration cannot hold has nothing below it.
        if (const std::optional<ApplianceText> query = ApplianceText::of(path + QLatin1Char('.')))
            c3hQuery(query->constData(), &list, queryKind, node, nullptr);
        for (const C3HCandidate &c : list)
            addChild(path + QLatin1Char('.') + c.text, c);
        // If nothing lies below ^a and the node is of TYPE_SOCK, one child ^a: is added, whose own
        // children are the start lists again. The test for an existing colon keeps a pair from
        // growing a third part.
        if (childItems.isEmpty() && node && node->cdf && node->cdf->vtype == TYPE_SOCK
            && !path.contains(QLatin1Char(':')))
            addChild(path + QLatin1Char(':'), C3HCandidate("", 0, 0, nullptr));
    }
    return childItems;
}

C3HCompletionItem *C3HCompletionItem::child(int row)
{
    QList<C3HCompletionItem *> &items = children();
    return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}

// Searches the parent's list for this item. The root has no row, so callers must stop before it,
// as the model's parent() does.
int C3HCompletionItem::row()
{
    if (!parentPtr)
        std::exit(1);
    return int(parentPtr->children().indexOf(this));
}

int C3HCompletionItem::childCount()
{
    return int(children().size());
}

QVariant C3HCompletionItem::data(int role) const
{
    // ^a.b gives b and ^a stays ^a, while ^a: gives a lone colon, since nothing follows its last
    // separator.
    auto editText = [this] {
        if (path.endsWith(QLatin1Char(':')))
            return QStringLiteral(":");
        static const QRegularExpression separators(QStringLiteral("[:.]"));
        const int at = int(path.lastIndexOf(separators));
        return at < 0 ? path : path.mid(at + 1);
    };
    switch (role) {
    case Qt::EditRole:
        return editText();
    case Qt::DisplayRole: {
        QString text = editText();
        // Children of the root lose a leading ^ here; deeper down, as in $x:^y, the caret stays
        // visible.
        if (parentPtr && !parentPtr->parentPtr && (text.startsWith(QLatin1Char('^')) || text.startsWith(QLatin1Char('$'))))
            text.remove(0, 1);
        if (text.startsWith(QLatin1Char('$')))
            text.remove(0, 1);
        return text;
    }
    case Qt::DecorationRole:
        return icon();
    // The spaced form ^a : b is what pathFromIndex returns; splitPath takes the spaces out again.
    case Qt::UserRole: {
        QString text = path;
        return text.replace(QLatin1String(":"), QLatin1String(" : "));
    }
    default:
        return QVariant();
    }
}

// The kind has to be tested before the cast, since it tells which structure the untyped pointer
// refers to. A node's tree item supplies the icon ahead of the plain type icons, except for
// variables and their section.
QIcon C3HCompletionItem::icon() const
{
    if (candidate.kind == C3H_SCHEMA && candidate.pointer) {
        const auto *rec = static_cast<const cdf_node *>(candidate.pointer);
        if (rec->type == cdf_sect)
            return QIcon(rec->flags & CDF_PROTO ? elemIconPath("prototype") : elemIconPath("section"));
        if (rec->type == cdf_item)
            return elemIcon("item");
        return elemIcon("cdf");
    }
    if (candidate.kind == C3H_NODE && candidate.pointer) {
        const auto *n = static_cast<const cml_node *>(candidate.pointer);
        if (n->type == cml_vars)
            return elemIcon("sect_var");
        if (n->type == cml_vari)
            return elemIcon("dollar");
        if (auto *item = TIGCMLCfg::itemOf(n))
            return item->data(0, Qt::DecorationRole).value<QIcon>();
        switch (n->type) {
        case cml_sect: return elemIcon("section");
        case cml_item: return elemIcon("item");
        default: return elemIcon("cml");
        }
    }
    return QIcon();
}

C3HCompletionModel::C3HCompletionModel(cml_node *node, int queryKind, QObject *parent)
    : QAbstractItemModel(parent), node(node), queryKind(queryKind), root(new C3HCompletionItem(queryKind, node))
{
    // The root has no QObject parent, so its end is tied to the model's here.
    connect(this, &QObject::destroyed, root, &QObject::deleteLater);
}

C3HCompletionItem *C3HCompletionModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<C3HCompletionItem *>(index.internalPointer()) : root;
}

QModelIndex C3HCompletionModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    C3HCompletionItem *child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex C3HCompletionModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    C3HCompletionItem *parentItem = itemOf(index)->parentItem();
    if (!parentItem || parentItem == root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int C3HCompletionModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemOf(parent)->childCount();
}

int C3HCompletionModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant C3HCompletionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return itemOf(index)->data(role);
}

C3HCompleter::C3HCompleter(cml_node *node, int queryKind, QObject *parent)
    : QCompleter(parent), node(node), queryKind(queryKind)
{
    setModel(new C3HCompletionModel(node, queryKind, this));
    setCaseSensitivity(Qt::CaseInsensitive);
}

QString C3HCompleter::pathFromIndex(const QModelIndex &index) const
{
    if (!index.model())
        return QString();
    return index.data(Qt::UserRole).toString();
}

// The text ^a.b : c becomes ^a.b:c, then ^a.b.:.c, and splits into ^a, b, : and c, one piece for
// each tree level. Text that starts with neither ^ nor $ stays whole, so a dot in a plain value
// opens no level.
QStringList C3HCompleter::splitPath(const QString &path) const
{
    static const QRegularExpression before(QStringLiteral(" +:"));
    static const QRegularExpression after(QStringLiteral(": +"));
    QString normal = path;
    normal.replace(before, QStringLiteral(":"));
    normal.replace(after, QStringLiteral(":"));
    normal.replace(QLatin1String(":"), QLatin1String(".:."));
    QStringList parts;
    if (normal.startsWith(QLatin1Char('^')) || path.startsWith(QLatin1Char('$')))
        parts = normal.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    else
        parts = QStringList{normal};
    // An empty last piece is a prefix of every entry, the colon included; one more piece moves the
    // lookup a level further down.
    if (path.endsWith(QLatin1Char('.')) && currentIndex().data(Qt::DisplayRole).toString() == QLatin1String(":"))
        parts.append(QStringLiteral("--"));
    return parts;
}
