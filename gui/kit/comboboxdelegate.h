#pragma once

#include <QItemDelegate>
#include <QList>
#include <QStringList>
#include <QVariant>

// Edits one column through a combo box of fixed entries; the cell keeps the entry's
// index (Qt::UserRole) and its text. Rows may be limited to a subset of the entries.
class ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    struct Restriction
    {
        int role;
        QVariant value;
        QList<int> allowed;
    };

    ComboBoxDelegate(int column, const QStringList &items, QObject *parent = nullptr);

    void addRestriction(int role, const QVariant &value, const QList<int> &allowed);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    void valueChanged(const QModelIndex &index, int item) const;

private:
    const Restriction *restrictionFor(const QModelIndex &index) const;
    QStringList offeredTexts(const QModelIndex &index) const;
    int itemAt(const QModelIndex &index, int position) const;
    int positionOf(const QModelIndex &index, int item) const;

    QStringList items;
    QList<Restriction> restrictions;
    int column;
};
