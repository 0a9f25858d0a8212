/*
 * Gives a status window its log dock, its copy and save entries, the question before a command and
 * the launch of that command. The view made by addDetailsDock is meant to be handed to runChange
 * as the log. A door started there is found among the window's children and deletes itself after
 * its end, so the window has to call detachTasks before those children are destroyed.
 */
#include "gui/status/rowcommands.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/geom.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/listview.h"
#include "gui/status/statusresources.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QChildEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace RowCommands {



// Callers go through this variable at each call, so a replacement takes effect at once. It must
// hold something callable: an empty std::function throws.
std::function<QAction *(QMenu *, const QPoint &)> execMenu = [](QMenu *menu, const QPoint &at) {
    return execOwned(*menu, at);
};

QTextBrowser *addDetailsDock(QMainWindow *window, DockWidget **dock)
{
    // Has to come before the icon path below is used, which resolves only once the resources are
    // registered.
    initStatusResources();
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new InertTextBrowser(pane);
    view->setObjectName(QStringLiteral("commandLog"));
    layout->addWidget(view);
    auto *details = new DockWidget(QObject::tr("Details"), window);
    details->setObjectName(QStringLiteral("detailsDock"));
    details->setWidget(pane);
    window->addDockWidget(Qt::BottomDockWidgetArea, details);
    details->hide();
    details->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/res/viewmag.svg")));
    *dock = details;
    return view;
}

void addCopyAndSave(QMenu *menu, ListViewWidget *window)
{
    menu->addSeparator();
    menu->addMenu(window->copyContentMenu());
    menu->addMenu(window->saveContentMenu());
}

// Only the two submenus and their direct actions count, not the entries of a menu nested deeper.
bool isCopyOrSave(QAction *chosen, ListViewWidget *window)
{
    for (QMenu *sub : {window->copyContentMenu(), window->saveContentMenu()})
        if (chosen == sub->menuAction() || sub->actions().contains(chosen))
            return true;
    return false;
}

bool confirm(QWidget *parent, const QString &command, const QString &key)
{
    // The question is rich text, so angle brackets and ampersands in the command are escaped to
    // appear literally.
    return ZEVMessageBox::warning(parent, QStringLiteral("Velkor GUI"),
                                  QObject::tr("Do you really want to perform the command<br><tt>%1</tt>?").arg(richEscaped(command)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, key, QMessageBox::Yes,
                                  1) == QMessageBox::Yes;
}

void detachTasks(QObject *window)
{
    // This form cuts only connections whose receiver is the window. The handler of runChange has
    // the door itself as receiver, hence the second loop.
    for (SSHTask *task : window->findChildren<SSHTask *>())
        QObject::disconnect(task, nullptr, window, nullptr);
    // A door's end reaches the window and its log through the door's own handler as well.
    for (ChangingCommand *door : window->findChildren<ChangingCommand *>())
        QObject::disconnect(door, &ChangingCommand::ended, nullptr, nullptr);
}

void releaseTask(SSHTask *task, SSHConnection *connection, QObject *window)
{
    ::releaseTask(task, connection, window);
}

QString notConnectedText()
{
    return QObject::tr("Cannot execute the command while preparing the connection.");
}

ChangingCommand *runChange(QWidget *window, SSHConnection *connection, const QString &relayTarget,
                           const ChangeForm &form, QTextBrowser *log, const QString &failureText)
{
    if (!connection || connection->state != SSHConnection::Connected) {
        OwnedMsgBox::critical(window, QStringLiteral("Velkor GUI"), failureText, QMessageBox::Ok);
        return nullptr;
    }
    auto *door = new ChangingCommand(connection, relayTarget, form, window, window);
    door->setLogWidget(log);
    QPointer<QTextBrowser> view(log);
    // The log view may go before the door ends, and the guarded pointer then skips the message.
    // The window is a plain pointer here and relies on detachTasks.
    QObject::connect(door, &ChangingCommand::ended, door, [door, view, window](const CommandEnd &end) {
        if (!end.exited() && view)
            view->append(QStringLiteral("<div><i>%1</i></div>").arg(richEscaped(end.text())));
        if (end.kind() == CommandEnd::Refused)
            ChangingCommand::tellEnd(end, window);
        // Nothing keeps a finished row command; the window's doors stay bounded. Not before
        // the box: its loop would delete the door under the caller.
        door->deleteLater();
    });
    // The door may end, or even be deleted, before start returns. The caller gets a door only
    // while it runs, so it can still connect to ended.
    QPointer<ChangingCommand> started(door);
    door->start();
    return started && started->isRunning() ? started.data() : nullptr;
}

}  // namespace RowCommands
