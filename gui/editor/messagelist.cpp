/*
 * Turns the verifier's lines into a two-level tree and moves the editor to the node a line names.
 * Lines reach fill() from refresh(), which runs the verifier on the spot, or from
 * GCMLWidget::verify(), which starts a run and hands the lines over when finished arrives. fill()
 * stores a node path in a row's Qt::UserRole. Activation, nextErr() and the context menu read it
 * back and pass it to jumpTo(), which asks GCMLWidget::itemForPath() for the tree item.
 */
#include "gui/editor/messagelist.h"

#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/verifier.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QStyleFactory>
#include <QtDebug>

namespace {

// The severity letter is the tenth character: in "CZMR-719-N" index 9 is 'N', which gives the
// information icon. Other letters and shorter lines get a null icon.
QIcon levelIcon(const QString &line)
{
    if (line.size() < 10)
        return QIcon();
    switch (line.at(9).unicode()) {
    case 'E':
        return QIcon(QStringLiteral(":/res/error.svg"));
    case 'W':
        return QIcon(QStringLiteral(":/res/warning.svg"));
    case 'N':
        return QIcon(QStringLiteral(":/res/i.svg"));
    default:
        return QIcon();
    }
}

}  // namespace

CmlErrWidget::CmlErrWidget(QWidget *parent, GCMLWidget *ownerArg, bool baselineMode)
    : QWidget(parent), owner(ownerArg), compareToBaseline(baselineMode)
{
    setupUi(this);
    treeWidget->header()->hide();
    // The style the list was drawn for is gone from Qt 6; Fusion stands in.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        // QWidget::setStyle() does not take ownership, so the tree is made the parent and the
        // style is deleted with it.
        style->setParent(treeWidget);
        treeWidget->setStyle(style);
    }
    // The user cannot collapse a system. itemBelow() in nextErr() walks visible rows, so messages
    // under a collapsed row would be passed over.
    treeWidget->setItemsExpandable(false);
    // Without an owner the rows lead nowhere; the list still shows them.
    if (!owner)
        qWarning("message list without an editor window");
    if (compareToBaseline)
        Verifier::runNow(baseline);
    else
        connect(treeWidget, &QTreeWidget::itemActivated, this, &CmlErrWidget::itemActivated);
}

QString CmlErrWidget::rowPath(QTreeWidgetItem *row)
{
    return row ? row->data(0, Qt::UserRole).toString() : QString();
}

int CmlErrWidget::refresh()
{
    QStringList lines;
    const int result = Verifier::runNow(lines);
    fill(lines);
    return result;
}

// One pass, with open as the state: the system row that now collects children. A start line, a
// message and a "CZMR-719-N" line give one top-level row with one child; the end line gets no row
// of its own but replaces the text and icon of the start row.
void CmlErrWidget::fill(const QStringList &lines)
{
    messages = lines;
    QStringList fresh;
    treeWidget->clear();
    QTreeWidgetItem *open = nullptr;
    for (const QString &line : lines) {
        const bool verified = line.startsWith(QLatin1String("CZMR-719-N"));
        if (verified || line.startsWith(QLatin1String("CZMR-718-E"))) {
            // An end without its start breaks the verifier's pairing: the rest is not shown.
            if (!open) {
                qWarning("message list: an end line without its system: %s", qPrintable(line));
                break;
            }
            open->setIcon(0, QIcon(verified ? QStringLiteral(":/res/green.svg") : QStringLiteral(":/res/error.svg")));
            open->setText(0, line);
            // A start line found in the baseline has greyed this row, and in Qt a disabled parent
            // disables its children too. The row is enabled again now that its result is known.
            open->setDisabled(false);
            open = nullptr;
            continue;
        }
        const bool start = verifierlines::isSystemStart(line);
        if (start && open) {
            qWarning("message list: a system started inside another: %s", qPrintable(line));
            break;
        }
        auto *row = open ? new QTreeWidgetItem(open, {line}) : new QTreeWidgetItem(treeWidget, {line});
        row->setIcon(0, levelIcon(line));
        // The open row still holds its start line here, because its text is replaced only when the
        // system ends. For a system named S the prefix is "S.".
        const QString prefix = open ? verifierlines::systemName(open->text(0)) + QLatin1Char('.') : QString();
        const QString path = start ? QString() : verifierlines::linePath(prefix, line);
        // Start lines carry a null path, so system rows are neither marked yellow nor linked to a
        // node.
        if (!path.isNull()) {
            row->setBackground(0, QBrush(Qt::yellow, Qt::Dense4Pattern));
            row->setData(0, Qt::UserRole, path);
        }
        // Lines are compared as whole texts, so one baseline entry greys each equal line. End
        // lines have left the loop body before this point and are not counted as new.
        if (compareToBaseline) {
            if (baseline.contains(line))
                row->setDisabled(true);
            else
                fresh << line;
        }
        if (start)
            open = row;
        row->setExpanded(true);
    }
    treeWidget->resizeColumnToContents(0);
    if (compareToBaseline)
        messages = fresh;
}

void CmlErrWidget::jumpTo(const QString &path)
{
    if (!owner || path.isEmpty())
        return;
    TIGCMLCfg *item = owner->itemForPath(path, true, false);
    if (!item || !owner->model() || !owner->treeView())
        return;
    const QModelIndex index = owner->model()->indexForItem(item, 0);
    owner->treeView()->setCurrentIndex(index);
    owner->treeView()->setExpandedRecursively(index, true, 0);
    owner->treeView()->setFocus(Qt::OtherFocusReason);
}

void CmlErrWidget::itemActivated(QTreeWidgetItem *row, int)
{
    jumpTo(rowPath(row));
}

// Steps to the next enabled row and jumps to its node. After the last one the current row stays
// and is activated again; there is no wrap to the top.
void CmlErrWidget::nextErr()
{
    QTreeWidgetItem *current = treeWidget->currentItem();
    QTreeWidgetItem *row = nullptr;
    if (!current) {
        row = treeWidget->topLevelItem(0);
    } else {
        row = treeWidget->itemBelow(current);
        while (row && row->isDisabled())
            row = treeWidget->itemBelow(row);
        if (!row)
            row = current;
    }
    if (!row)
        return;
    treeWidget->setCurrentItem(row);
    itemActivated(row, 0);
}

void CmlErrWidget::contextMenuEvent(QContextMenuEvent *event)
{
    if (compareToBaseline || !owner)
        return;
    QTreeWidgetItem *row = treeWidget->itemAt(treeWidget->viewport()->mapFromGlobal(event->globalPos()));
    QString path = rowPath(row);
    if (path.isEmpty())
        return;
    QMenu menu;
    // Offers the path and then its parents as menu entries. The lookup is quiet so that building
    // the menu raises no message box.
    while (!path.isEmpty()) {
        if (owner->itemForPath(path, false, true))
            menu.addAction(QIcon(QStringLiteral(":/res/goto.svg")), withoutMnemonics(path))->setData(path);
        path = verifierlines::parentPath(path);
    }
    if (QAction *chosen = execOwned(menu, event->globalPos()))
        jumpTo(chosen->data().toString());
}

// ---- The window's side ----

TIGCMLCfg *GCMLWidget::itemForPath(const QString &pathArg, bool nearestAncestor, bool quiet)
{
    QString path = pathArg;
    // Climbs from the path towards the root: "a.b.c", then "a.b", then "a", then empty, which ends
    // the loop. A quiet lookup climbs past a path that is not found, a loud one stops there with a
    // message box. nearestAncestor decides only about a node that exists but has no tree item.
    while (!path.isEmpty() && rootItemPtr) {
        // Capture is on just for the search, so that the message box below can quote what was
        // logged about it.
        LogHandler::setCapture(true, 4);
        const std::optional<ApplianceText> bytes = ApplianceText::of(path);
        cml_node *node = bytes ? llcfg.findPathFrom(rootItemPtr->node, bytes->constData(), 5) : nullptr;
        LogHandler::setCapture(false, 4);
        if (node) {
            if (auto *item = TIGCMLCfg::itemOf(node))
                return item;
            if (!nearestAncestor)
                return nullptr;
        } else if (!quiet) {
            OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"),
                                  QStringLiteral("Cannot find the node '") + path + QStringLiteral("'. \n\n")
                                      + LogHandler::capturedMessages().join(QLatin1Char('\n')),
                                  QMessageBox::Ok);
            return nullptr;
        }
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        path = dot < 0 ? QString() : path.left(dot);
    }
    return nullptr;
}

void GCMLWidget::repaintTree()
{
    // Marks are read when items paint: a repaint shows them. A layout change would lay
    // out (and refresh the relevants of) the whole tree again.
    if (!modelPtr)
        return;
    const int rows = modelPtr->rowCount();
    const int columns = modelPtr->columnCount();
    if (rows > 0 && columns > 0)
        emit modelPtr->dataChanged(modelPtr->index(0, 0), modelPtr->index(rows - 1, columns - 1));
}

void GCMLWidget::errorMapRebuilt()
{
    repaintTree();
    emit errorListRefreshed();
    Broadcast::errorListRefreshed();
}

void GCMLWidget::verify()
{
    if (!messageListDock) {
        messageListDock = new QDockWidget(QStringLiteral("Message List"), this);
        // QMainWindow::saveState() and restoreState() recognise a dock by its object name.
        messageListDock->setObjectName(QStringLiteral("messageListDock"));
        messageListDock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/res/lights.svg")));
        messageList = new CmlErrWidget(messageListDock, this, false);
        messageListDock->setWidget(messageList);
        addDockWidget(Qt::BottomDockWidgetArea, messageListDock);
        // Connected only when the dock is created; connecting on each verify() would make one
        // trigger advance several rows.
        if (nextMessageAction)
            connect(nextMessageAction, &QAction::triggered, messageList.data(), &CmlErrWidget::nextErr);
    }
    if (!listVerifier) {
        listVerifier = new Verifier(this);
        // The result is stored and the list filled before verified is emitted, so its receivers
        // find both up to date.
        connect(listVerifier, &Verifier::finished, this, [this](const QStringList &lines, int result) {
            lastVerifyResult = result;
            if (messageList)
                messageList->fill(lines);
            emit verified(result);
        });
    }
    listVerifier->start();
    messageListDock->setVisible(true);
}
