#pragma once

#include "gui/kit/geom.h"

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <functional>

class QMainWindow;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// A dock of bookmarks: a description, an icon and a mark that is handed back unchanged
// when the bookmark is recalled. Bookmarks are not stored.
class BookmarksDockWidget : public DockWidget
{
    Q_OBJECT

public:
    explicit BookmarksDockWidget(QMainWindow *parent);
    ~BookmarksDockWidget() override;

    void addBookmark(const QVariant &mark, const QString &description, const QIcon &icon);
    QTreeWidget *list() const { return tree; }
    // The list's menu as it is opened at a point of the list (owned by the caller).
    QMenu *createMenu();

    // Asks for the description: the text, or null when cancelled. Tests replace it.
    static std::function<QString(QWidget *parent, const QString &label, const QString &text)> askDescription;

signals:
    void recallBookmark(QVariant mark);
    void bookmarkCurrentPosition();

public slots:
    void itemActivated(QTreeWidgetItem *item, int column);
    void tvContextMenu(QPoint point);
    void removeAllBookmarks();
    void removeThisNode();
    void removeBookmark(QVariant mark);
    void editLabelOfCurrent();

private:
    QTreeWidget *tree;
};
