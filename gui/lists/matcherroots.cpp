/*
 * Implements the nodes of the filter and marker tree: a container node holds single filters or
 * markers, and these hold the conditions. Drops on a container and its "Add new" entries create a
 * single node there through insertChild(). Changes travel upwards, since a single node passes
 * setDirty() to its container, which keeps the flag and emits dirtied(). Applying the filters
 * clears that flag, refreshes the model and emits start(). Marker colours are handled as packed
 * RGB integers, both in the colour menu and in the stored XML.
 */
#include "gui/lists/matcherroots.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

#include "gui/kit/autotarget.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/treeview.h"
#include "gui/lists/storemultiplefilters.h"

int TIMatcherFilterRoot::nameCounter = 0;
int TIMatcherMarkerRoot::nameCounter = 0;

namespace {

// Copies the application font, so that text of unapplied filters differs from its surroundings in
// the slant alone.
QFont italicFont()
{
    QFont font = QApplication::font();
    font.setItalic(true);
    return font;
}

}  // namespace

// ---- TIMatcherRootBase -----------------------------------------------------------------

TIMatcherRootBase::TIMatcherRootBase(RowDescriptor *rows, bool container)
    : TIMatcherBase(rows), container(container), renameAct(new QAction(tr("Rename"), this))
{
    connect(renameAct, &QAction::triggered, this, &TIMatcherRootBase::editName);
}

// For a single node the container is its parent. The result is null while the node has no parent
// or when the parent is of another type, so callers have to test it.
TIMatcherRootBase *TIMatcherRootBase::containerRoot()
{
    if (container)
        return this;
    return qobject_cast<TIMatcherRootBase *>(parentPtr.data());
}

// A single node answers with the flag of its container, so changing one filter makes its siblings
// report dirty as well. Its own flag counts only while it has no container.
bool TIMatcherRootBase::isDirty()
{
    if (container)
        return dirty;
    TIMatcherRootBase *c = containerRoot();
    return c ? c->isDirty() : dirty;
}

// Asks the children in turn and stops at the first invalid one. A root without children is valid.
// The cast relies on the children being TIMatcherBase nodes.
bool TIMatcherRootBase::isValid()
{
    for (TreeItemBase *c : childItems)
        if (!static_cast<TIMatcherBase *>(c)->isValid())
            return false;
    return true;
}

// A container can take drops at any time, a single root only while it has no child. Column 0 is
// editable in a single root because it shows the name; the marker adds column 1 in its own
// flags().
Qt::ItemFlags TIMatcherRootBase::rootFlags(int column)
{
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    if (container)
        return f | Qt::ItemIsDropEnabled;
    if (childCount() == 0)
        f |= Qt::ItemIsDropEnabled;
    if (column == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

void TIMatcherRootBase::addRootEntries(QMenu *menu)
{
    addNodeEntries(menu);
    menu->addMenu(appendAtomMenu);
    menu->addSeparator();
    menu->addAction(saveToFileAct);
    menu->addAction(saveToRegistryAct);
}

// A container stays in the tree: the action does nothing there, although canBeRemoved() answers
// true for it too.
void TIMatcherRootBase::removeThisNodeAction()
{
    if (!container)
        removeFromParent();
}

void TIMatcherRootBase::editName()
{
    editColumn(0);
}

void TIMatcherRootBase::storeMultiple()
{
    if (childCount() == 0) {
        OwnedMsgBox::critical(dialogParent(), QStringLiteral("Velkor GUI"), tr("Create some filters/markers first."));
        return;
    }
    StoreMultipleFilters dialog(dialogParent(), this);
    execOwned(dialog);
}

// Only the name in column 0 has an editor. With a null result the view opens none.
QWidget *TIMatcherRootBase::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index)
{
    return index.column() == 0 ? new QLineEdit(parent) : nullptr;
}

void TIMatcherRootBase::setEditorData(QWidget *editor, const QModelIndex &)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(name);
        line->selectAll();
    }
}

void TIMatcherRootBase::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &)
{
    // A new name is no change of the filtering.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        name = line->text();
}

// ---- TIMatcherFilterRoot ---------------------------------------------------------------

TIMatcherFilterRoot::TIMatcherFilterRoot(RowDescriptor *rows, bool container) : TIMatcherRootBase(rows, container)
{
    // The counter is static, so the numbers run on across all filter containers of the process and
    // are not used again after a removal. A container takes no number.
    if (!container)
        name = QString::number(++nameCounter);
    addFilterAct = new QAction(QIcon(QStringLiteral(":/res/add.svg")), tr("Add new filter"), this);
    connect(addFilterAct, &QAction::triggered, this, &TIMatcherFilterRoot::appendFilterRoot);
    applyFilterAct = new QAction(QIcon(QStringLiteral(":/res/apply.svg")), tr("Apply filter"), this);
    connect(applyFilterAct, &QAction::triggered, this, &TIMatcherFilterRoot::applyFilter);
    storeMultipleAct = new QAction(tr("Save filters..."), this);
    connect(storeMultipleAct, &QAction::triggered, this, &TIMatcherRootBase::storeMultiple);
}

// A filter built from XML keeps its stored name and leaves nameCounter alone. The conditions
// inside the element are not read here.
TIMatcherFilterRoot::TIMatcherFilterRoot(RowDescriptor *rows, const QDomElement &element)
    : TIMatcherRootBase(rows, false)
{
    name = element.attribute(QStringLiteral("name"));
    addFilterAct = new QAction(QIcon(QStringLiteral(":/res/add.svg")), tr("Add new filter"), this);
    connect(addFilterAct, &QAction::triggered, this, &TIMatcherFilterRoot::appendFilterRoot);
    applyFilterAct = new QAction(QIcon(QStringLiteral(":/res/apply.svg")), tr("Apply filter"), this);
    connect(applyFilterAct, &QAction::triggered, this, &TIMatcherFilterRoot::applyFilter);
    storeMultipleAct = new QAction(tr("Save filters..."), this);
    connect(storeMultipleAct, &QAction::triggered, this, &TIMatcherRootBase::storeMultiple);
}

// A single filter keeps the flag itself only while it has no container. The container emits
// dirtied() on each call, even for false or an unchanged value; the marker container does so only
// when it turns dirty.
void TIMatcherFilterRoot::setDirty(bool value)
{
    if (!container) {
        if (TIMatcherRootBase *c = containerRoot())
            c->setDirty(value);
        else
            dirty = value;
        return;
    }
    dirty = value;
    emit dirtied();
}

// Changes have to be applied before they count: while the flag is set the filter is inactive as a
// whole, and so it is when no child is checked.
bool TIMatcherFilterRoot::isActive()
{
    return !isDirty() && checkedChildCount() > 0;
}

// The type attribute records the row type of the list. doDeserialize() compares it when a file is
// loaded and asks the user if it differs.
QDomElement TIMatcherFilterRoot::toDomElement(QDomDocument &doc)
{
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    e.setAttribute(QStringLiteral("name"), name);
    e.setAttribute(QStringLiteral("type"), rowType());
    for (TreeItemBase *c : childItems)
        e.appendChild(static_cast<TIMatcherBase *>(c)->toDomElement(doc));
    return e;
}

QMenu *TIMatcherFilterRoot::buildContextMenu()
{
    // The menu has no parent, so the caller has to free it.
    auto *menu = new QMenu;
    if (container) {
        menu->addAction(applyFilterAct);
        menu->addSeparator();
        menu->addAction(addFilterAct);
        menu->addAction(storeMultipleAct);
        QMenu *load = createLoadMenu();
        QMenu *remove = createDeleteMenu();
        // The submenus come without a parent and would outlive the menu. Their window flags are
        // passed along because QWidget::setParent() with a parent alone resets them, and the
        // submenus would no longer be popups.
        load->setParent(menu, load->windowFlags());
        remove->setParent(menu, remove->windowFlags());
        menu->addMenu(load);
        menu->addMenu(remove);
        return menu;
    }
    renameAct->setText(tr("Rename filter '") + name + QLatin1Char('\''));
    // Adding a condition is offered only while the filter is empty, the same rule by which
    // rootFlags() allows drops.
    appendAtomMenu->setEnabled(childCount() == 0);
    menu->addAction(renameAct);
    menu->addSeparator();
    addRootEntries(menu);
    return menu;
}

QVariant TIMatcherFilterRoot::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return container ? tr("Filters") : tr("Filter '") + name + QLatin1Char('\'');
    if (role == Qt::DecorationRole && column == 0)
        return QIcon(QStringLiteral(":/res/filter.svg"));
    // The colour for unapplied changes is tested first, so it hides the grey of an unchecked
    // filter. Grey also applies when the filter is checked but its container is not. An empty
    // QVariant leaves the colour to the view.
    if (role == Qt::ForegroundRole) {
        TIMatcherRootBase *c = containerRoot();
        if (isDirty())
            return QColor(Qt::darkCyan);
        if (checkState != Qt::Checked || (c && c != this && c->checkState != Qt::Checked))
            return QColor(Qt::gray);
        return QVariant();
    }
    if (role == Qt::FontRole)
        return isDirty() ? QVariant(italicFont()) : QVariant();
    return TreeItemBase::data(column, role);
}

// The constructor gives a single copy a new number as its name, which the original's name then
// replaces; the counter has still moved on by one. The copy has no parent yet, so setDirty()
// stores the flag in the copy itself.
TreeItemBase *TIMatcherFilterRoot::clone()
{
    auto *copy = new TIMatcherFilterRoot(rowDescriptor, container);
    copy->checkState = checkState;
    copyChildrenTo(copy);
    copy->name = name;
    copy->setDirty(isDirty());
    return copy;
}

// A single filter leaves the drop to the base class. The container makes a new filter for it,
// inserts that and passes the same drop on to it.
bool TIMatcherFilterRoot::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    if (!container)
        return TIMatcherBase::dropMimeData(data, action, row, column, parent);
    auto *filter = new TIMatcherFilterRoot(rowDescriptor, false);
    insertChild(filter, -1, true);
    // A refused drop leaves no empty filter behind, and the moved source where it was.
    if (!filter->dropMimeData(data, action, row, column, parent)) {
        removeChild(filter->row());
        // removeChild() only takes the node out of the tree, so it is freed separately, once
        // control is back in the event loop.
        filter->deleteLater();
        return false;
    }
    return true;
}

void TIMatcherFilterRoot::appendFilterRoot()
{
    insertChild(new TIMatcherFilterRoot(rowDescriptor, false), -1, true);
}

// The flag is cleared first, because isActive() answers false while it is set and whoever reacts
// to the refresh or to start() may ask. It is written directly, as setDirty(false) would emit
// dirtied() again.
void TIMatcherFilterRoot::applyFilter()
{
    dirty = false;
    if (model)
        model->refresh();
    emit start();
}

// ---- ColorMenu -------------------------------------------------------------------------

const QStringList &ColorMenu::palette()
{
    // The marker constructor picks an entry with nameCounter % 12, so the list must not become
    // shorter than twelve names. New names beyond that would show in the menu but not be picked
    // automatically.
    static const QStringList names{"yellow", "coral", "dodgerblue", "lime",    "khaki", "red",
                                   "green",  "blue",  "orange",     "magenta", "cyan",  "yellowgreen"};
    return names;
}

ColorMenu::ColorMenu(const QString &title, const QColor &start, QWidget *parent)
    : QMenu(title, parent), startColor(start)
{
    for (const QString &name : palette()) {
        const QColor c = QColor::fromString(name);
        QPixmap swatch(10, 15);
        swatch.fill(c);
        QAction *a = addAction(QIcon(swatch), name);
        // The packed colour travels in the action's data, where colorActionSelected() reads it.
        // The action's text is only for display.
        a->setData(TIMatcherMarkerRoot::colorToInt(c));
        connect(a, &QAction::triggered, this, &ColorMenu::colorActionSelected);
    }
    addSeparator();
    QAction *pick = addAction(QIcon(QStringLiteral(":/res/colorize.svg")), tr("Pick color..."));
    connect(pick, &QAction::triggered, this, &ColorMenu::colorToBePicked);
}

// Works only when an action's signal calls it, since sender() is null on a direct call and then
// nothing is emitted.
void ColorMenu::colorActionSelected()
{
    if (auto *a = qobject_cast<QAction *>(sender()))
        emit colorSelected(a->data().toInt());
}

// An invalid result emits nothing, so the marker keeps its colour. The dialog starts from
// startColor, which the marker sets anew each time it builds its menu.
void ColorMenu::colorToBePicked()
{
    const QColor chosen = OwnedColorDialog::getColor(startColor, parentWidget());
    if (chosen.isValid())
        emit colorSelected(TIMatcherMarkerRoot::colorToInt(chosen));
}

// ---- TIMatcherMarkerRoot ---------------------------------------------------------------

int TIMatcherMarkerRoot::colorToInt(const QColor &c)
{
    // Packs red, green and blue into 24 bits and drops alpha. Coral is 255, 127, 80, which gives
    // 16711680 + 32512 + 80 = 16744272, or ff7f50 in hex.
    return c.red() * 65536 + c.green() * 256 + c.blue();
}

// Reverses colorToInt(): 16744272 gives 255, 127 and 80 again. Bits above the lowest 24 are
// ignored, so the result is a valid, opaque colour for any int.
QColor TIMatcherMarkerRoot::intToColor(int v)
{
    return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

TIMatcherMarkerRoot::TIMatcherMarkerRoot(RowDescriptor *rows, bool container, const QColor &start)
    : TIMatcherRootBase(rows, container)
{
    // An invalid start colour asks for one from the palette. The counter is read before it is
    // raised: at 0 the marker becomes yellow and is named 1, at 12 the index is 0 again, so marker
    // 13 is yellow too.
    color = start.isValid() ? colorToInt(start)
                            : colorToInt(QColor::fromString(ColorMenu::palette().at(nameCounter % 12)));
    if (!container)
        name = QString::number(++nameCounter);
    // Has to follow the choice of the colour, because the colour menu is created with it.
    createMarkerActions();
    if (container) {
        autoLoad();
        // Markers loaded automatically are the starting state and no change by the user, so
        // whatever inserting them did to the flag is undone.
        dirty = false;
    }
}

TIMatcherMarkerRoot::TIMatcherMarkerRoot(RowDescriptor *rows, const QDomElement &element)
    : TIMatcherRootBase(rows, false)
{
    name = element.attribute(QStringLiteral("name"));
    // A missing attribute reads as 0, which is the first column. Marking all columns is stored
    // explicitly as -1.
    markedColumn = element.attribute(QStringLiteral("column")).toInt();
    // Skips the leading '#' and reads the rest as hex: #ff7f50 becomes 16744272. A missing or
    // unreadable value becomes 0, which is black.
    color = element.attribute(QStringLiteral("color")).mid(1).toInt(nullptr, 16);
    createMarkerActions();
}

// A menu can only have a widget as its parent and this node is none, so the colour menu has to be
// deleted by hand. The actions have the node as parent and go with it.
TIMatcherMarkerRoot::~TIMatcherMarkerRoot()
{
    delete colorMenu;
}

void TIMatcherMarkerRoot::createMarkerActions()
{
    addMarkerAct = new QAction(QIcon(QStringLiteral(":/res/add.svg")), tr("Add new marker"), this);
    connect(addMarkerAct, &QAction::triggered, this, &TIMatcherMarkerRoot::appendMarkerRoot);
    changeColumnAct = new QAction(tr("Change the column to be marked"), this);
    connect(changeColumnAct, &QAction::triggered, this, &TIMatcherMarkerRoot::changeMarkedColumn);
    colorMenu = new ColorMenu(tr("Change color"), intToColor(color));
    connect(colorMenu, &ColorMenu::colorSelected, this, &TIMatcherMarkerRoot::changeColor);
    storeMultipleAct = new QAction(tr("Save markers..."), this);
    connect(storeMultipleAct, &QAction::triggered, this, &TIMatcherRootBase::storeMultiple);
}

void TIMatcherMarkerRoot::setDirty(bool value)
{
    if (!container) {
        if (TIMatcherRootBase *c = containerRoot())
            c->setDirty(value);
        return;
    }
    // Only the step from clean to dirty is announced, so a series of changes emits the signal once
    // until the flag is cleared.
    if (value && !dirty)
        emit dirtied();
    dirty = value;
}

QDomElement TIMatcherMarkerRoot::toDomElement(QDomDocument &doc)
{
    QDomElement e = doc.createElement(QStringLiteral("marker"));
    e.setAttribute(QStringLiteral("name"), name);
    e.setAttribute(QStringLiteral("type"), rowType());
    // Leading zeros are not written: blue is 255 and becomes #ff. The XML constructor reads that
    // back as 255, but as a colour name for QColor it would not mean the same.
    e.setAttribute(QStringLiteral("color"), QLatin1Char('#') + QString::number(color, 16));
    e.setAttribute(QStringLiteral("column"), markedColumn);
    for (TreeItemBase *c : childItems)
        e.appendChild(static_cast<TIMatcherBase *>(c)->toDomElement(doc));
    return e;
}

QMenu *TIMatcherMarkerRoot::buildContextMenu()
{
    auto *menu = new QMenu;
    if (container) {
        menu->addAction(addMarkerAct);
        menu->addSeparator();
        menu->addAction(storeMultipleAct);
        // As in the filter menu, the submenus are handed to the menu together with their window
        // flags, so that they stay popups and are freed with it.
        for (QMenu *sub : {createLoadMenu(), createAutoLoadMenu(), createDeleteMenu()}) {
            sub->setParent(menu, sub->windowFlags());
            menu->addMenu(sub);
        }
        return menu;
    }
    renameAct->setText(tr("Rename marker '") + name + QLatin1Char('\''));
    // The colour menu lives as long as the marker, so the picker's start colour is brought up to
    // date before each showing.
    colorMenu->setColor(intToColor(color));
    // A marker offers this even when it already has children, unlike a filter.
    appendAtomMenu->setEnabled(true);
    menu->addAction(renameAct);
    menu->addAction(changeColumnAct);
    menu->addMenu(colorMenu);
    menu->addSeparator();
    addRootEntries(menu);
    return menu;
}

QVariant TIMatcherMarkerRoot::data(int column, int role)
{
    // The container shows no marker colour, only grey text when it is unchecked. Neither it nor a
    // single marker shows unapplied changes the way filters do.
    if (container) {
        if (role == Qt::DisplayRole && column == 0)
            return tr("Markers");
        if (role == Qt::DecorationRole && column == 0)
            return QIcon(QStringLiteral(":/res/artsfftscope.svg"));
        if (role == Qt::ForegroundRole)
            return checkState != Qt::Checked ? QVariant(QColor(Qt::gray)) : QVariant();
        if (role == Qt::FontRole)
            return QVariant();
        return TreeItemBase::data(column, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return tr("Marker '") + name + QLatin1Char('\'');
        if (column == 1)
            return markedColumn == -1 ? tr("Mark all columns")
                                      : tr("Mark column '") + rowDescriptor->columnName(markedColumn) + QLatin1Char('\'');
        return QVariant();
    case Qt::DecorationRole:
        return column == 0 ? QVariant(QIcon(QStringLiteral(":/res/artsfftscope.svg"))) : QVariant();
    case Qt::ForegroundRole: {
        const QColor c = intToColor(color);
        // Keeps the text readable on the marker's own colour: black when the strongest component
        // is above 127, otherwise white. Green as 0, 128, 0 gets black text, a grey of 100, 100,
        // 100 gets white.
        return QColor(std::max({c.red(), c.green(), c.blue()}) > 127 ? Qt::black : Qt::white);
    }
    case Qt::BackgroundRole:
        return intToColor(color);
    case Qt::FontRole:
        return QVariant();
    default:
        return TreeItemBase::data(column, role);
    }
}

Qt::ItemFlags TIMatcherMarkerRoot::flags(int column)
{
    Qt::ItemFlags f = rootFlags(column);
    if (!container && column == 1)
        f |= Qt::ItemIsEditable;
    return f;
}

// The colour passed in is valid even when it is black, so the constructor does not choose one from
// the palette. The copy starts clean, whereas a cloned filter takes over the flag.
TreeItemBase *TIMatcherMarkerRoot::clone()
{
    auto *copy = new TIMatcherMarkerRoot(rowDescriptor, container, intToColor(color));
    copy->checkState = checkState;
    copy->color = color;
    copy->markedColumn = markedColumn;
    copy->name = name;
    // The constructor of a container has already loaded the automatic markers. They are removed
    // and freed before the children are copied, or the copy would hold them in addition.
    if (container)
        while (copy->childCount() > 0)
            delete copy->TreeItemBase::removeChild(0);
    copyChildrenTo(copy);
    copy->dirty = false;
    return copy;
}

// A drop on the container becomes a new marker with a colour from the palette. If the marker
// refuses the data, it is taken out again and freed, so that no empty marker stays behind.
bool TIMatcherMarkerRoot::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    if (!container)
        return TIMatcherBase::dropMimeData(data, action, row, column, parent);
    auto *marker = new TIMatcherMarkerRoot(rowDescriptor, false, QColor());
    insertChild(marker, -1, true);
    const bool taken = marker->dropMimeData(data, action, row, column, parent);
    if (!taken) {
        removeChild(marker->row());
        marker->deleteLater();
        return false;
    }
    // A marker made from a single condition marks the column which that condition tests: a
    // condition on column 3 sets markedColumn to 3. If the first child is another kind of node,
    // the marker keeps -1 and marks all columns.
    if (auto *atom = qobject_cast<TIMatcherAtom *>(marker->child(0)))
        marker->markedColumn = atom->column();
    return taken;
}

void TIMatcherMarkerRoot::appendMarkerRoot()
{
    insertChild(new TIMatcherMarkerRoot(rowDescriptor, false, QColor()), -1, true);
}

void TIMatcherMarkerRoot::changeMarkedColumn()
{
    editColumn(1);
}

void TIMatcherMarkerRoot::changeColor(int value)
{
    // Stored before both notifications, so that whoever reads the colour in response gets the new
    // one.
    color = value;
    setDirty(true);
    emit Broadcast::instance()->doRefreshToolButtons();
}

QWidget *TIMatcherMarkerRoot::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    if (index.column() != 1 || container)
        return TIMatcherRootBase::createEditor(parent, option, index);
    auto *combo = new QComboBox(parent);
    // Each entry carries its column number as data, and "All columns" comes first with -1. Rows
    // and columns are therefore off by one: row 3 stands for column 2.
    combo->addItem(tr("All columns"), -1);
    for (int c = 0; c < rowDescriptor->columnCount(); ++c)
        combo->addItem(rowDescriptor->columnName(c), c);
    return combo;
}

void TIMatcherMarkerRoot::setEditorData(QWidget *editor, const QModelIndex &index)
{
    // The kind of editor tells which column is being edited: a combo box comes from createEditor()
    // for column 1, anything else goes to the name editing of the base class.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Looks the row up by its data, so -1 selects the first row. A column that the list does
        // not have selects nothing.
        combo->setCurrentIndex(combo->findData(markedColumn));
        return;
    }
    TIMatcherRootBase::setEditorData(editor, index);
}

void TIMatcherMarkerRoot::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int chosen = combo->currentData().toInt();
        // Without a selection currentData() is invalid and toInt() gives 0, which would pass for
        // the first column; the index test prevents that. Choosing the same column again does not
        // count as a change.
        if (combo->currentIndex() >= 0 && chosen != markedColumn) {
            markedColumn = chosen;
            setDirty(true);
        }
        return;
    }
    TIMatcherRootBase::setModelData(editor, model, index);
}

// ---- TreeModelFilterMarker -------------------------------------------------------------

TreeModelFilterMarker::TreeModelFilterMarker(RowDescriptor *rows, QObject *parent)
    : TreeModelBase(parent), rows(rows)
{
}

// Names the one drag format of this list's row type, which keeps conditions of lists with other
// columns apart. The descriptor can be destroyed before the model, hence the test for null.
QStringList TreeModelFilterMarker::mimeTypes() const
{
    return {rowMimeType(rows ? rows->rowType() : QString())};
}
