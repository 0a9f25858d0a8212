#include "gui/lists/matchertree.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include <algorithm>

#include "gui/kit/ownedloop.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/listresources.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/rowparser.h"
#include "runtime/qt/codec.h"

QString rowMimeType(const QString &rowType)
{
    // The row type is part of the format name, so the hasFormat tests in the drop handlers turn
    // away nodes that belong to another row type.
    return QStringLiteral("application/x-velkor-ruvo-row-") + rowType;
}

QString recentFilesKey(const QString &rowType)
{
    return rowType + QStringLiteral("RecentFiles");
}

// ---- TIMatcherBase ---------------------------------------------------------------------

TIMatcherBase::TIMatcherBase(RowDescriptor *rows) : rowDescriptor(rows), appendAtomMenu(new QMenu)
{
    initListResources();
    appendAtomMenu->setTitle(tr("Append condition on"));
    // The column number travels as the action's data and comes back in appendAtom. Without a
    // descriptor the menu stays empty.
    for (int c = 0; rows && c < rows->columnCount(); ++c) {
        QAction *a = appendAtomMenu->addAction(rows->columnName(c));
        a->setData(c);
        connect(a, &QAction::triggered, this, &TIMatcherBase::appendAtom);
    }
    const char *const conjunctions[] = {"Append 'And' as a child", "Append 'Or' as a child",
                                        "Append 'Not' as a child"};
    // The position in this array becomes the action's data and then the kind of the new
    // conjunction, so the order must stay that of the Kind enum: 0 And, 1 Or, 2 Not.
    QAction **targets[] = {&appendAndAct, &appendOrAct, &appendNotAct};
    for (int k = 0; k < 3; ++k) {
        *targets[k] = new QAction(tr(conjunctions[k]), this);
        (*targets[k])->setData(k);
        connect(*targets[k], &QAction::triggered, this, &TIMatcherBase::appendConjunction);
    }
    negateAct = new QAction(tr("Negate this"), this);
    connect(negateAct, &QAction::triggered, this, &TIMatcherBase::negateThis);
    removeNegationAct = new QAction(tr("Remove negation"), this);
    connect(removeNegationAct, &QAction::triggered, this, &TIMatcherBase::removeNegation);
    saveToFileAct = new QAction(tr("Save to file..."), this);
    connect(saveToFileAct, &QAction::triggered, this, &TIMatcherBase::doSerialize);
    saveToRegistryAct = new QAction(tr("Save to Registry..."), this);
    connect(saveToRegistryAct, &QAction::triggered, this, &TIMatcherBase::doSerialize);
}

TIMatcherBase::~TIMatcherBase()
{
    // The menu was created without a parent, so nothing else deletes it; the actions made with
    // this node as parent go with the node.
    delete appendAtomMenu;
}

TIMatcherBase *TIMatcherBase::parentMatcher()
{
    // Null both for a node without a parent and for one whose parent is no matcher. The upward
    // walks below end on that null.
    return qobject_cast<TIMatcherBase *>(parentPtr.data());
}

QString TIMatcherBase::rowType() const
{
    return rowDescriptor ? rowDescriptor->rowType() : QString();
}

QString TIMatcherBase::mimeType() const
{
    return rowMimeType(rowType());
}

void TIMatcherBase::addNodeEntries(QMenu *menu)
{
    menu->addAction(removeThisNodeAct());
    menu->addAction(removeAllSubnodesAct());
    menu->addSeparator();
    menu->addAction(appendAndAct);
    menu->addAction(appendOrAct);
    menu->addAction(appendNotAct);
    menu->addSeparator();
}

QWidget *TIMatcherBase::dialogParent()
{
    return model ? model->view() : nullptr;
}

// Works as an And over the checked children: the first one that fails decides. A node that is
// unchecked or has no checked child matches nothing, so an empty tree does not let every row
// through.
bool TIMatcherBase::matches(RowParser *parser)
{
    if (checkState != Qt::Checked || checkedChildCount() == 0)
        return false;
    for (TreeItemBase *c : childItems)
        if (c->checkState == Qt::Checked && !static_cast<TIMatcherBase *>(c)->matches(parser))
            return false;
    return true;
}

// The question climbs to the topmost matcher. A detached node, or a top node that does not
// override this, counts as changed.
bool TIMatcherBase::isDirty()
{
    TIMatcherBase *p = parentMatcher();
    return p ? p->isDirty() : true;
}

// Only passes the flag upward and stores nothing here, so on a detached node the call has no
// effect. Nodes can therefore be built and filled before insertion without marking a tree as
// changed.
void TIMatcherBase::setDirty(bool dirty)
{
    if (TIMatcherBase *p = parentMatcher())
        p->setDirty(dirty);
}

QDomElement TIMatcherBase::toDomElement(QDomDocument &)
{
    return QDomElement();
}

// Climbs until an override answers, and gives null when the top is reached without one.
TIMatcherBase *TIMatcherBase::matcherRoot()
{
    TIMatcherBase *p = parentMatcher();
    return p ? p->matcherRoot() : nullptr;
}

bool TIMatcherBase::isValid()
{
    return true;
}

// Italic type shows unsaved changes and gray an unchecked node. Atoms and conjunctions call
// TreeItemBase::data directly, so this styling does not reach them.
QVariant TIMatcherBase::data(int column, int role)
{
    if (role == Qt::FontRole && isDirty()) {
        QFont font = QApplication::font();
        font.setItalic(true);
        return font;
    }
    if (role == Qt::ForegroundRole && checkState != Qt::Checked)
        return QColor(Qt::gray);
    return TreeItemBase::data(column, role);
}

bool TIMatcherBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const bool done = TreeItemBase::setData(index, value, role);
    // The toolkit passes the state down with the same index: report the change once.
    if (done && index.internalPointer() == this)
        setDirty(true);
    return done;
}

void TIMatcherBase::insertChild(TreeItemBase *child, int row, bool notify)
{
    TreeItemBase::insertChild(child, row, notify);
    setDirty(true);
}

// The flag is set on this node, the former parent, because the removed child may no longer have a
// way up to the root. The removed item is handed to the caller.
TreeItemBase *TIMatcherBase::removeChild(int row)
{
    TreeItemBase *removed = TreeItemBase::removeChild(row);
    setDirty(true);
    return removed;
}

void TIMatcherBase::contextMenu()
{
    // The menu is built for one showing and deleted on return. Its actions belong to the node and
    // survive, ready for the next menu. A null menu, the base answer, shows nothing.
    std::unique_ptr<QMenu> menu(buildContextMenu());
    if (menu && !menu->isEmpty())
        execOwned(*menu, QCursor::pos());
}

QMenu *TIMatcherBase::buildContextMenu()
{
    return nullptr;
}

void TIMatcherBase::editColumn(int column)
{
    if (model && model->view())
        model->view()->edit(model->indexForItem(this, column));
}

void TIMatcherBase::appendAtom()
{
    // The column is known only from the triggering action, so a direct call, which has no sender,
    // does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The empty value makes the constructor fill in a placeholder pattern and the column's default
    // operator.
    auto *atom = new TIMatcherAtom(rowDescriptor, action->data().toInt(), QString());
    insertChild(atom, -1, true);
    // Opens the pattern editor at once. This has to follow the insertion, since editColumn does
    // nothing for a node without a model.
    atom->changePattern();
}

void TIMatcherBase::appendConjunction()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    insertChild(new TIMatcherConjunction(rowDescriptor, action->data().toInt()), -1, true);
}

// Puts a Not in this node's place and moves this node below it: And(x) becomes And(Not(x)). A node
// without a parent has no place to give up and is left alone.
void TIMatcherBase::negateThis()
{
    if (!parentPtr)
        return;
    auto *negation = new TIMatcherConjunction(rowDescriptor, TIMatcherConjunction::Not);
    // Read before the swap, so that the notification below does not depend on what replaceWith
    // does to this node's model.
    TreeModelBase *m = model;
    replaceWith(negation);
    // Inserted without notice, as the model is told once the pair is complete. The insertion also
    // marks the tree as changed, because the new Not already has its parent.
    negation->insertChild(this, -1, false);
    if (m)
        m->notifyChildrenAppended(negation);
}

// Runs on the Not itself and lets its first child take its place: And(Not(x)) becomes And(x). An
// empty Not is simply taken out.
void TIMatcherBase::removeNegation()
{
    if (!parentPtr)
        return;
    TreeModelBase *m = model;
    if (childCount() > 0) {
        // The base version is called on purpose: it skips setDirty, which is sent through the
        // parent after the swap instead.
        TreeItemBase *first = TreeItemBase::removeChild(0);
        // Fetched before replaceWith, after which this node can no longer be relied on to know its
        // former parent.
        TIMatcherBase *p = parentMatcher();
        replaceWith(first);
        if (m)
            m->notifyChildrenAppended(first);
        if (p)
            p->setDirty(true);
    } else {
        removeFromParent();
    }
    parentPtr = nullptr;
    // Deletion is deferred because this slot is usually running from removeNegationAct, a child of
    // this node; deleting at once would destroy the action in the middle of its signal.
    deleteLater();
}

QMimeData *TIMatcherBase::mimeData()
{
    QDomDocument doc(QStringLiteral("FilterMatcher"));
    doc.appendChild(toDomElement(doc));
    auto *data = new QMimeData;
    data->setData(mimeType(), documentBytes(doc));
    return data;
}

// Adds the dropped definition as the last child and selects it. The result is false only for a
// definition that fails isValid; a foreign format or content that yields no node leaves quietly
// with true. A MultiFilterMatcher also takes that path, its members having been inserted during
// parsing.
bool TIMatcherBase::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    if (!data->hasFormat(mimeType()))
        return true;
    QDomDocument doc;
    parseBytes(data->data(mimeType()), &doc);
    TIMatcherBase *dropped = fromDomElement(doc.documentElement(), this);
    if (!dropped)
        return true;
    if (!dropped->isValid()) {
        delete dropped;
        OwnedMsgBox::critical(dialogParent(), QStringLiteral("Velkor GUI"), tr("The filter/marker definition is corrupted."));
        return false;
    }
    insertChild(dropped, -1, true);
    if (model && model->view())
        model->view()->setCurrentIndex(model->indexForItem(dropped, 0));
    return true;
}

// Builds the node for an element and then, recursively, its children. Null means that there is
// nothing for the caller to insert: the tag is unknown, or it was a MultiFilterMatcher, whose
// members went straight into this node. Validity of the finished tree is left to the caller.
TIMatcherBase *TIMatcherBase::fromDomElement(const QDomElement &element, QObject *copyParent)
{
    const QString tag = element.tagName();
    TIMatcherBase *result = nullptr;
    // The exact class is compared, so a class derived from either root would not count as that
    // root.
    const bool intoFilters = metaObject() == &TIMatcherFilterRoot::staticMetaObject;
    const bool intoMarkers = metaObject() == &TIMatcherMarkerRoot::staticMetaObject;
    if (tag == QLatin1String("marker") || tag == QLatin1String("filter")) {
        // A root gets its own copy of the descriptor, while conjunctions and atoms share the one
        // of the node that reads them.
        RowDescriptor *copy = rowDescriptor->clone(copyParent);
        // The receiving root decides the type. A "marker" read by a filter root becomes a filter,
        // and a "filter" read by a marker root becomes a marker with the name kept and no color
        // set. Read by any other node, each tag keeps its own type.
        const bool asMarker = tag == QLatin1String("marker") ? !intoFilters : intoMarkers;
        if (asMarker && tag == QLatin1String("marker")) {
            result = new TIMatcherMarkerRoot(copy, element);
        } else if (asMarker) {
            auto *marker = new TIMatcherMarkerRoot(copy, false, QColor());
            marker->name = element.attribute(QStringLiteral("name"));
            result = marker;
        } else {
            result = new TIMatcherFilterRoot(copy, element);
        }
    } else if (TIMatcherConjunction::kindNames().contains(tag)) {
        result = new TIMatcherConjunction(rowDescriptor, element);
    } else if (tag == QLatin1String("atom")) {
        result = new TIMatcherAtom(rowDescriptor, element);
    } else if (tag == QLatin1String("MultiFilterMatcher")) {
        // Members are judged one by one: an unknown or invalid one is dropped and the rest are
        // still inserted. Each is read in the context of this node, so the conversion between
        // filter and marker applies to it too.
        for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (!n.isElement())
                continue;
            TIMatcherBase *member = fromDomElement(n.toElement(), this);
            if (!member)
                continue;
            if (auto *root = qobject_cast<TIMatcherRootBase *>(member))
                root->name = n.toElement().attribute(QStringLiteral("name"));
            if (member->isValid())
                insertChild(member, -1, true);
            else
                delete member;
        }
        return nullptr;
    } else {
        return nullptr;
    }
    // Children are read through the result, not through this node, so they use the result's
    // descriptor; below a root that is the fresh copy. Children with unknown tags are skipped
    // without failing the whole.
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        if (TIMatcherBase *child = result->fromDomElement(n.toElement(), nullptr))
            result->insertChild(child, -1, true);
    }
    return result;
}

// ---- TIMatcherAtom ---------------------------------------------------------------------

std::function<int(QMenu *)> TIMatcherAtom::chooseDropEntry = [](QMenu *menu) {
    QAction *chosen = execOwned(*menu, QCursor::pos());
    // A dismissed menu needs -1, because 0 is the data of a real entry.
    return chosen ? chosen->data().toInt() : -1;
};

TIMatcherAtom::TIMatcherAtom(RowDescriptor *rows, int column, const QString &value)
    : TIMatcherBase(rows), columnNumber(column), matcher(rows->createColumnMatcher(column, this))
{
    // An empty value stands for "not given yet", so this constructor cannot make an atom with an
    // empty pattern; clone sets the pattern afterwards for that reason.
    if (value.isEmpty()) {
        setPattern(QStringLiteral("pattern"));
        operatorNumber = matcher->defaultOperator();
    } else {
        setPattern(value);
        operatorNumber = matcher->valueOperator();
    }
    createAtomActions();
}

// The matcher is created from columnNumber, which works because the header declares columnNumber
// first and members are initialized in that order. A missing or unreadable number becomes 0, the
// first column or operator; isValid checks the ranges later.
TIMatcherAtom::TIMatcherAtom(RowDescriptor *rows, const QDomElement &element)
    : TIMatcherBase(rows), columnNumber(element.attribute(QStringLiteral("columnNum")).toInt()),
      matcher(rows->createColumnMatcher(columnNumber, this))
{
    operatorNumber = element.attribute(QStringLiteral("opNum")).toInt();
    // The hex form wins when present, since val then lacks the characters that XML cannot hold.
    const QString hex = element.attribute(QStringLiteral("valHex"));
    if (!hex.isEmpty()) {
        const QByteArray bytes = QByteArray::fromHex(hex.toUtf8());
        setPattern(from8bit(bytes.constData(), int(bytes.size())));
    } else {
        setPattern(element.attribute(QStringLiteral("val")));
    }
    createAtomActions();
}

namespace {

// XML holds no control character but tab, line feed and carriage return, not even as a
// character reference.
bool xmlCharacter(QChar c)
{
    // Tests single UTF-16 units, so both halves of a surrogate pair are refused and such a pattern
    // is stored in hex as well. At the edges, 0x20 and 0xfffd pass while 0x1f and 0xfffe do not.
    return c.unicode() >= 0x20 ? !c.isSurrogate() && c.unicode() < 0xfffe
                               : c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

}  // namespace

void TIMatcherAtom::createAtomActions()
{
    changeRelationAct = new QAction(tr("Change relational operator"), this);
    connect(changeRelationAct, &QAction::triggered, this, &TIMatcherAtom::changeRelation);
    changePatternAct = new QAction(tr("Change pattern"), this);
    connect(changePatternAct, &QAction::triggered, this, &TIMatcherAtom::changePattern);
}

// Keeps the text for display and storage and the bytes for matching in step, and spares a
// conversion for each row. Change the pattern only through here. It does not mark the tree as
// changed; an edit has to call setDirty itself.
void TIMatcherAtom::setPattern(const QString &text)
{
    patternText = text;
    patternBytes = rowBytes(text);
}

bool TIMatcherAtom::matches(RowParser *parser)
{
    if (checkState != Qt::Checked)
        return false;
    int length = 0;
    const char *cell = parser->columnData(columnNumber, &length);
    return matcher->match(cell, length, operatorNumber, patternBytes.constData(), patternBytes.size());
}

// Column and operator are stored as numbers, so a definition depends on their order. Take the
// letter A followed by control character 1: val holds "A", and valHex holds "4101" where the row
// encoding keeps ASCII as it is. The check state is not written.
QDomElement TIMatcherAtom::toDomElement(QDomDocument &doc)
{
    QDomElement e = doc.createElement(QStringLiteral("atom"));
    e.setAttribute(QStringLiteral("columnNum"), columnNumber);
    e.setAttribute(QStringLiteral("opNum"), operatorNumber);
    if (std::all_of(patternText.cbegin(), patternText.cend(), xmlCharacter)) {
        e.setAttribute(QStringLiteral("val"), patternText);
    } else {
        // The bytes in hex, which the reader prefers, and the rest readable.
        QString readable = patternText;
        readable.removeIf([](QChar c) { return !xmlCharacter(c); });
        e.setAttribute(QStringLiteral("val"), readable);
        e.setAttribute(QStringLiteral("valHex"), QString::fromLatin1(patternBytes.toHex()));
    }
    return e;
}

// Both numbers are positions counted from zero: with three columns, 0 to 2 pass and 3 fails. This
// catches stored definitions that do not fit the present columns.
bool TIMatcherAtom::isValid()
{
    return columnNumber >= 0 && rowDescriptor && columnNumber < rowDescriptor->columnCount() && operatorNumber >= 0 &&
           operatorNumber < matcher->operatorCount();
}

QMenu *TIMatcherAtom::buildContextMenu()
{
    auto *menu = new QMenu;
    menu->addAction(changeRelationAct);
    menu->addAction(changePatternAct);
    menu->addSeparator();
    menu->addAction(removeThisNodeAct());
    menu->addSeparator();
    menu->addAction(negateAct);
    return menu;
}

QVariant TIMatcherAtom::data(int column, int role)
{
    if (role == Qt::DisplayRole) {
        switch (column) {
        case 0: return rowDescriptor ? rowDescriptor->columnName(columnNumber) : QString();
        case 1: return matcher->operatorName(operatorNumber);
        case 2: return patternText;
        default: return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole) {
        switch (column) {
        case 0: return int(Qt::AlignRight | Qt::AlignVCenter);
        case 1: return int(Qt::AlignCenter);
        case 2: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: break;
        }
    }
    return TreeItemBase::data(column, role);
}

// The editable columns must be those for which createEditor makes an editor: operator and pattern.
// The column an atom tests stays fixed.
Qt::ItemFlags TIMatcherAtom::flags(int column)
{
    Qt::ItemFlags f = TreeItemBase::flags(column);
    if (column == 1 || column == 2)
        f |= Qt::ItemIsEditable;
    return f;
}

TreeItemBase *TIMatcherAtom::clone()
{
    // The empty value only brings in placeholders; operator and pattern are overwritten next, so
    // even an empty pattern is copied exactly. The descriptor is shared, the matcher is new.
    auto *copy = new TIMatcherAtom(rowDescriptor, columnNumber, QString());
    copy->operatorNumber = operatorNumber;
    copy->setPattern(patternText);
    copy->checkState = checkState;
    return copy;
}

// Stores the number without a range check and marks the tree as changed even when the operator
// stays the same.
void TIMatcherAtom::setOperator(int op)
{
    operatorNumber = op;
    setDirty(true);
}

void TIMatcherAtom::changeRelation()
{
    editColumn(1);
}

void TIMatcherAtom::changePattern()
{
    editColumn(2);
}

QWidget *TIMatcherAtom::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index)
{
    if (index.column() == 1) {
        auto *combo = new QComboBox(parent);
        // Entries are added in operator order, so the combo box index is the operator number;
        // setEditorData and setModelData rely on that.
        for (int i = 0; i < matcher->operatorCount(); ++i)
            combo->addItem(matcher->operatorName(i));
        return combo;
    }
    if (index.column() == 2)
        return new QLineEdit(parent);
    return nullptr;
}

void TIMatcherAtom::setEditorData(QWidget *editor, const QModelIndex &)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(operatorNumber);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(patternText);
        line->selectAll();
    }
}

void TIMatcherAtom::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An editor closed without a change must not mark the tree as changed, and an empty
        // selection, index -1, is no operator.
        if (combo->currentIndex() != operatorNumber && combo->currentIndex() >= 0) {
            operatorNumber = combo->currentIndex();
            setDirty(true);
        }
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (line->text() != patternText) {
            setPattern(line->text());
            setDirty(true);
        }
    }
}

// An atom takes no children, so the user chooses how to combine the two. Choosing "and" for a drop
// of y on x replaces x with And(x, y); "or" gives Or(x, y). The third entry hands the drop to the
// parent. Unlike the base version, a foreign format gives false.
bool TIMatcherAtom::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                 const QModelIndex &parent)
{
    if (!data->hasFormat(mimeType()))
        return false;
    QMenu menu;
    menu.addAction(tr("...and with this node"))->setData(1);
    menu.addAction(tr("...or with this node"))->setData(2);
    menu.addSeparator();
    menu.addAction(tr("Append to the same parent"))->setData(0);
    const int choice = chooseDropEntry(&menu);
    if (choice < 0)
        return false;
    if (choice == 0) {
        if (TIMatcherBase *p = parentMatcher())
            p->dropMimeData(data, action, row, column, parent);
        // Not taken here: a moved source stays where it was.
        return false;
    }
    if (!parentPtr)
        return false;
    // As in negateThis, the new node first takes this one's place and only then receives it as a
    // child. The dropped content is appended after it, which gives the order x, y.
    auto *junction = new TIMatcherConjunction(rowDescriptor, choice == 1 ? TIMatcherConjunction::And
                                                                            : TIMatcherConjunction::Or);
    TreeModelBase *m = model;
    replaceWith(junction);
    junction->insertChild(this, -1, false);
    const bool taken = junction->dropMimeData(data, action, row, column, parent);
    if (m)
        m->refresh();
    setDirty(true);
    return taken;
}

// ---- TIMatcherConjunction --------------------------------------------------------------

const QStringList &TIMatcherConjunction::kindNames()
{
    // The order must match the Kind enum, as names are looked up by kind. They also serve as XML
    // tags, so they stay untranslated and a changed name would make stored definitions unreadable.
    static const QStringList names{QStringLiteral("And"), QStringLiteral("Or"), QStringLiteral("Not")};
    return names;
}

TIMatcherConjunction::TIMatcherConjunction(RowDescriptor *rows, int kind)
    : TIMatcherBase(rows), kind(kind), changeOpAct(new QAction(tr("Change relation operator"), this))
{
    connect(changeOpAct, &QAction::triggered, this, &TIMatcherConjunction::changeOp);
}

// A tag that is no kind name gives -1, which isValid refuses; fromDomElement tests the tag before
// coming here.
TIMatcherConjunction::TIMatcherConjunction(RowDescriptor *rows, const QDomElement &element)
    : TIMatcherConjunction(rows, int(kindNames().indexOf(element.tagName())))
{
}

bool TIMatcherConjunction::matches(RowParser *parser)
{
    // Comes before the switch so that it covers Not as well: a Not with nothing checked below it
    // matches no row, instead of turning an empty result into a match for every row.
    if (checkedChildCount() == 0)
        return false;
    switch (kind) {
    case Not:
        // Only the first child is negated; the menu, the drop flag and the kind editor keep a Not
        // to one child.
        return !static_cast<TIMatcherBase *>(childItems.first())->matches(parser);
    case And:
        // Unchecked children are passed over, not counted as failures: with one checked child that
        // matches and one unchecked, the And holds.
        for (TreeItemBase *c : childItems)
            if (c->checkState == Qt::Checked && !static_cast<TIMatcherBase *>(c)->matches(parser))
                return false;
        return true;
    case Or:
        for (TreeItemBase *c : childItems)
            if (static_cast<TIMatcherBase *>(c)->matches(parser))
                return true;
        return false;
    default:
        return false;
    }
}

QDomElement TIMatcherConjunction::toDomElement(QDomDocument &doc)
{
    QDomElement e = doc.createElement(kindNames().value(kind, QStringLiteral("And")));
    for (TreeItemBase *c : childItems)
        e.appendChild(static_cast<TIMatcherBase *>(c)->toDomElement(doc));
    return e;
}

// Checks the whole subtree, so one bad atom makes the definition invalid. A conjunction without
// children is valid, though it matches nothing.
bool TIMatcherConjunction::isValid()
{
    if (kind < 0 || kind > 2)
        return false;
    for (TreeItemBase *c : childItems)
        if (!static_cast<TIMatcherBase *>(c)->isValid())
            return false;
    return true;
}

QMenu *TIMatcherConjunction::buildContextMenu()
{
    // A Not that has its child accepts no more. An empty one still accepts an And, an Or or an
    // atom, but no Not, since a double negation has no use. The actions outlive each menu, so
    // their state is set both ways every time.
    const bool fullNot = kind == Not && childCount() > 0;
    appendAndAct->setEnabled(!fullNot);
    appendOrAct->setEnabled(!fullNot);
    appendNotAct->setEnabled(kind != Not);
    appendAtomMenu->setEnabled(!fullNot);
    negateAct->setEnabled(kind != Not);
    removeNegationAct->setEnabled(kind == Not);
    auto *menu = new QMenu;
    menu->addAction(changeOpAct);
    menu->addSeparator();
    addNodeEntries(menu);
    menu->addAction(negateAct);
    menu->addAction(removeNegationAct);
    menu->addSeparator();
    // addMenu does not take ownership, so deleting the context menu leaves this submenu intact for
    // the next request.
    menu->addMenu(appendAtomMenu);
    return menu;
}

QVariant TIMatcherConjunction::data(int column, int role)
{
    if (column == 0 && role == Qt::DisplayRole)
        return kindNames().value(kind);
    // Gray marks a conjunction that cannot match at present, the same condition under which
    // matches gives false at once.
    if (column == 0 && role == Qt::ForegroundRole && checkedChildCount() == 0)
        return QColor(Qt::gray);
    return TreeItemBase::data(column, role);
}

Qt::ItemFlags TIMatcherConjunction::flags(int column)
{
    Qt::ItemFlags f = TreeItemBase::flags(column);
    if (column == 0)
        f |= Qt::ItemIsEditable;
    // Refusing drops here keeps a Not to one child, as the disabled menu entries do.
    if (kind == Not && childCount() > 0)
        f &= ~Qt::ItemIsDropEnabled;
    return f;
}

TreeItemBase *TIMatcherConjunction::clone()
{
    auto *copy = new TIMatcherConjunction(rowDescriptor, kind);
    copy->checkState = checkState;
    copyChildrenTo(copy);
    return copy;
}

void TIMatcherConjunction::changeOp()
{
    editColumn(0);
}

QWidget *TIMatcherConjunction::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index)
{
    if (index.column() != 0)
        return nullptr;
    auto *combo = new QComboBox(parent);
    combo->addItem(kindNames().at(And));
    combo->addItem(kindNames().at(Or));
    // Not is offered only while there is at most one child to negate. It comes last so that
    // leaving it out does not shift the others, and the index remains the kind.
    if (childCount() < 2)
        combo->addItem(kindNames().at(Not));
    return combo;
}

void TIMatcherConjunction::setEditorData(QWidget *editor, const QModelIndex &)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(kind);
}

void TIMatcherConjunction::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &)
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    // If a Not holds two or more children, the list has no entry for it and the index becomes -1;
    // the test for that keeps the kind unchanged.
    if (combo && combo->currentIndex() >= 0 && combo->currentIndex() != kind) {
        kind = combo->currentIndex();
        setDirty(true);
    }
}
