/*
 * Declares the tree view with its find box, its timers and the state that links a change of the
 * current row to the detail shown for it.
 */
#pragma once

#include "gui/kit/treeviewbase.h"

#include <QPointer>
#include <QTimer>

class FindBox;
class TreeItemBase;

// The system's tree widget: type-ahead find, search marks, and a detail pane that
// follows the current item 200 ms after it stops moving.
class TreeView : public NonAutoHScrollingTreeView
{
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);

    // recursive is used as a flag: any value but 0 takes in the whole subtree.
    virtual void setExpandedRecursively(const QModelIndex &index, bool expand, int recursive = 1);

    QPointer<FindBox> findBox;

signals:
    void searchPerformed();

public slots:
    void childrenAppended(QModelIndex i);
    void find(bool skipCurrent, bool shiftPressed);
    void find(bool skipCurrent);
    void showFindBox();
    void hideFindBox();
    void changeDetail(bool force);
    void changeDetail();
    void itemClicked(QModelIndex idx);
    void refreshSearchTicks();
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;

private:
    QModelIndex nextIndex(const QModelIndex &i, bool backwards) const;
    QModelIndex previousIndex(const QModelIndex &i) const;

    // Above 0 while a refused move is being undone.
    int revertingCurrent = 0;
    // The item whose detail is shown; guarded, as the item may be deleted meanwhile.
    QPointer<TreeItemBase> detailItem;
    QTimer *detailTimer;
    QTimer searchTickTimer;
    // True from a search hit until the next changeDetail or click.
    bool searchStep = false;
    ScrollBar *scrollBar;
};
