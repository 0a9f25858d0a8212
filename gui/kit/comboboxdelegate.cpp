/*
 * Maps between three numberings: the position in the combo box, the index into the full entry
 * list, and the text shown. setEditorData goes from the stored index to a position, setModelData
 * goes back, and both look up the row's restriction afresh. The data a restriction tests must
 * therefore stay the same while an editor is open, or positions would be read against another
 * list.
 */
#include "gui/kit/comboboxdelegate.h"

#include <QComboBox>

ComboBoxDelegate::ComboBoxDelegate(int column, const QStringList &items, QObject *parent)
    : QItemDelegate(parent), items(items), column(column)
{
}

// The numbers in allowed are indexes into items, in the order the combo box shows them.
void ComboBoxDelegate::addRestriction(int role, const QVariant &value, const QList<int> &allowed)
{
    restrictions.append({role, value, allowed});
}

const ComboBoxDelegate::Restriction *ComboBoxDelegate::restrictionFor(const QModelIndex &index) const
{
    // The loop runs to the end, so where several restrictions apply the one added last wins.
    const Restriction *applying = nullptr;
    for (const Restriction &restriction : restrictions)
        if (index.data(restriction.role) == restriction.value)
            applying = &restriction;
    return applying;
}

QStringList ComboBoxDelegate::offeredTexts(const QModelIndex &index) const
{
    const Restriction *restriction = restrictionFor(index);
    if (!restriction)
        return items;
    QStringList offered;
    for (int item : restriction->allowed)
        offered.append(items.value(item));
    return offered;
}

int ComboBoxDelegate::itemAt(const QModelIndex &index, int position) const
{
    const Restriction *restriction = restrictionFor(index);
    int item = position;
    // With allowed {0, 2, 5}, position 1 gives item 2; a position outside the list gives item 0.
    if (restriction)
        item = position >= 0 && position < restriction->allowed.size() ? restriction->allowed.at(position) : 0;
    // An unrestricted combo box with nothing selected reports -1, which becomes item 0.
    return item == -1 ? 0 : item;
}

int ComboBoxDelegate::positionOf(const QModelIndex &index, int item) const
{
    const Restriction *restriction = restrictionFor(index);
    if (!restriction)
        return item;
    // An item the row does not allow is shown as the first allowed one: with allowed {1, 4}, a
    // stored 3 selects position 0, and committing the editor then stores 1.
    const qsizetype position = restriction->allowed.indexOf(item);
    return position < 0 ? 0 : int(position);
}

QWidget *ComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const
{
    if (index.column() != column)
        return nullptr;
    auto *editor = new QComboBox(parent);
    editor->addItems(offeredTexts(index));
    return editor;
}

void ComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (index.column() != column || !combo)
        return;
    combo->setCurrentIndex(positionOf(index, index.data(Qt::UserRole).toInt()));
}

void ComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (index.column() != column || !combo)
        return;
    const int item = itemAt(index, combo->currentIndex());
    // An unchanged choice writes nothing and emits no signal.
    if (item == index.data(Qt::UserRole).toInt())
        return;
    // Index and text are both written before valueChanged, so a listener that reads the cell finds
    // the two in step.
    model->setData(index, item, Qt::UserRole);
    model->setData(index, items.value(item), Qt::DisplayRole);
    emit valueChanged(index, item);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    if (index.column() == column)
        editor->setGeometry(option.rect);
}
