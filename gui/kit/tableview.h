#pragma once

#include <QHeaderView>
#include <QList>
#include <QTableView>

class RowDescriptor;

// The table of the log and command windows: follows a growing model ("Keep at end"),
// lines up its columns and keeps the horizontal position while the current row moves.
class TableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool lineUpColumnsIsEnabled READ isLineUpColumnsEnabled)
    Q_PROPERTY(bool jumpToEndIsEnabled READ isJumpToEndEnabled)
    Q_PROPERTY(bool jumpToEnd READ isJumpToEnd WRITE jumpToEnd)
    Q_PROPERTY(bool jumpToBeginningIsEnabled READ isJumpToBeginningEnabled)

public:
    explicit TableView(QWidget *parent = nullptr);

    static QList<QObject *> createActions(QObject *parent);

    void setJumpToEndAllowed(bool allowed);
    void setModel(QAbstractItemModel *model) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

public slots:
    virtual void jumpToBeginning();
    virtual void jumpToEnd();
    virtual void lineUpColumns();
    virtual void sortIndicatorChanged(int section, Qt::SortOrder order);
    virtual bool isLineUpColumnsEnabled() const { return true; }
    virtual bool isJumpToEndEnabled() const { return true; }
    virtual bool isJumpToEnd() const { return jumpToEndAllowed && keepAtEnd; }
    virtual void jumpToEnd(bool on);
    virtual bool isJumpToBeginningEnabled() const { return true; }

signals:
    void currentLineChanged(const QString &line);
    void currentCellChanged(const QModelIndex &current, const QModelIndex &old);

protected slots:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    bool jumpToEndAllowed = true;
    bool keepAtEnd = true;
    int internalMoves = 0;
    int sortColumn = -1;
    QMetaObject::Connection followConnection;
};

// Horizontal header with movable columns, a column menu, and column widths, order and
// visibility kept by the window's row descriptor.
class HeaderView : public QHeaderView
{
    Q_OBJECT

public:
    HeaderView(QObject *descriptor, Qt::Orientation orientation, QWidget *parent = nullptr);

    QString headerText(int section) const;

public slots:
    void resizeSections(int first, int newCount);
    void storeSectionSizes(int logicalIndex, int oldSize, int newSize);
    void storeSectionsPositions(int logicalIndex, int oldVisualIndex, int newVisualIndex);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    RowDescriptor *rows() const;

    QObject *descriptor;
};
