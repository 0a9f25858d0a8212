/*
 * Keeps a list of bookmarks in a dock that starts hidden and appears with the first one added. The
 * tree items are the only store: each holds its description as text and its mark under
 * Qt::UserRole. addBookmark() gets the description through the replaceable askDescription, and
 * activating an item sends its mark out through recallBookmark. The dock does not know what a mark
 * means, so both jumping to it and supplying the current position are left to whoever is connected
 * to its signals.
 */
#include "gui/editor/bookmarksdockwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"

#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>

// Q_INIT_RESOURCE declares at file scope: outside the anonymous namespace.
static void initBookmarkResources()
{
    // The initialiser of a local static runs once, so later docks skip the registration. Resources
    // linked in from a static library are not registered unless they are named like this.
    static const bool done = [] {
        Q_INIT_RESOURCE(relevants);
        Q_INIT_RESOURCE(lists);
        return true;
    }();
    (void)done;
}

namespace {

const QString title = QStringLiteral("Velkor GUI");


}  // namespace

std::function<QString(QWidget *, const QString &, const QString &)> BookmarksDockWidget::askDescription =
    [](QWidget *parent, const QString &label, const QString &text) {
        bool ok = false;
        const QString answer = OwnedInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
        // A null string stands for cancel, which keeps it apart from an empty text that was
        // confirmed with OK.
        return ok ? answer : QString();
    };

BookmarksDockWidget::BookmarksDockWidget(QMainWindow *parent)
    : DockWidget(tr("Bookmarks"), parent), tree(new QTreeWidget(this))
{
    initBookmarkResources();
    setObjectName(QStringLiteral("BookmarksDockWidget"));
    setWindowIcon(QIcon(QStringLiteral(":/res/bookmark.svg")));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setRootIsDecorated(false);
    tree->setWordWrap(true);
    // Editing starts by clicking an item that is already selected or by the edit key, which leaves
    // double-click free to activate the bookmark.
    tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QTreeWidget::itemActivated, this, &BookmarksDockWidget::itemActivated);
    connect(tree, &QWidget::customContextMenuRequested, this, &BookmarksDockWidget::tvContextMenu);
    setWidget(tree);
    hide();
}

BookmarksDockWidget::~BookmarksDockWidget() = default;

void BookmarksDockWidget::addBookmark(const QVariant &mark, const QString &description, const QIcon &icon)
{
    // The blanks widen the dialog.
    const QString label = tr("Enter the bookmark description:") + QString(41, QLatin1Char(' '));
    const QString text = askDescription(this, label, description);
    // Cancelling and entering only blanks both add nothing, and the dock is not shown. Otherwise
    // the text is stored as typed, blanks at its ends included.
    if (text.isNull() || text.trimmed().isEmpty())
        return;
    show();
    auto *item = new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setIcon(0, icon);
    item->setData(0, Qt::UserRole, mark);
    // Without this flag neither the edit triggers nor editLabelOfCurrent() could open the label
    // for editing.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void BookmarksDockWidget::itemActivated(QTreeWidgetItem *item, int)
{
    if (item)
        emit recallBookmark(item->data(0, Qt::UserRole));
}

QMenu *BookmarksDockWidget::createMenu()
{
    auto *menu = new QMenu(this);
    // Signal to signal: the entry only passes the request on, and the listener is expected to
    // answer with addBookmark().
    connect(menu->addAction(QIcon(QStringLiteral(":/res/bookmark.svg")), tr("Bookmark current position")),
            &QAction::triggered, this, &BookmarksDockWidget::bookmarkCurrentPosition);
    menu->addSeparator();
    if (QTreeWidgetItem *current = tree->currentItem()) {
        connect(menu->addAction(QIcon(QStringLiteral(":/res/edit.svg")), tr("Change label of this bookmark")),
                &QAction::triggered, this, &BookmarksDockWidget::editLabelOfCurrent);
        QString text = current->text(0);
        // Up to 35 characters are shown in full; a text of 36 is cut to 32 plus three dots, which
        // makes 35 again.
        if (text.size() > 35)
            text = text.left(32) + QStringLiteral("...");
        // Qt reads an ampersand in an action's text as a shortcut mark, and a description may
        // contain one.
        connect(menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")), withoutMnemonics(tr("Remove bookmark '%1'").arg(text))),
                &QAction::triggered, this, &BookmarksDockWidget::removeThisNode);
    }
    connect(menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")), tr("Remove all bookmarks")),
            &QAction::triggered, this, &BookmarksDockWidget::removeAllBookmarks);
    return menu;
}

void BookmarksDockWidget::tvContextMenu(QPoint point)
{
    QMenu *menu = createMenu();
    // An item view reports the point in coordinates of its viewport, so the viewport has to do the
    // mapping, not the tree.
    execOwned(*menu, tree->viewport()->mapToGlobal(point));
    delete menu;
}

// Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
void BookmarksDockWidget::removeThisNode()
{
    QTreeWidgetItem *current = tree->currentItem();
    if (!current) {
        OwnedMsgBox::critical(this, title, tr("Error: no item selected."), QMessageBox::Ok);
        return;
    }
    if (OwnedMsgBox::question(this, title, tr("Do you really want to remove the selected bookmark?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes)
        delete current;
}

void BookmarksDockWidget::removeAllBookmarks()
{
    if (OwnedMsgBox::question(this, title, tr("Do you really want to remove all the bookmarks?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes)
        tree->clear();
}

// Removes each bookmark whose mark equals the given one, without asking.
void BookmarksDockWidget::removeBookmark(QVariant mark)
{
    // Goes from the end because a removal moves the later rows up: after row 1 of three is taken,
    // the old row 2 becomes row 1 and has been checked already.
    for (int row = tree->topLevelItemCount() - 1; row >= 0; --row)
        if (tree->topLevelItem(row)->data(0, Qt::UserRole) == mark)
            delete tree->takeTopLevelItem(row);
    if (tree->topLevelItemCount() == 0)
        hide();
}

void BookmarksDockWidget::editLabelOfCurrent()
{
    QTreeWidgetItem *current = tree->currentItem();
    if (!current) {
        OwnedMsgBox::critical(this, title, tr("No item selected."), QMessageBox::Ok);
        return;
    }
    tree->editItem(current, 0);
}
