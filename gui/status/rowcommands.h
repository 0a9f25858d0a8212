#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"

class DockWidget;
class ListViewWidget;
class QAction;
class QMainWindow;
class QMenu;
class QPoint;
class QTextBrowser;
class QWidget;
class SSHConnection;
class SSHTask;
class SSHTaskCommand;

// What the status windows share around their row commands.
namespace RowCommands {

// The "Details" dock in the bottom area, hidden, holding a read-only rich-text view that
// receives the log of the window's commands.
QTextBrowser *addDetailsDock(QMainWindow *window, DockWidget **dock);

// Runs a context menu at a screen position and gives the chosen action; tests replace it.
extern std::function<QAction *(QMenu *, const QPoint &)> execMenu;

// The separator and the window's copy and save submenus.
void addCopyAndSave(QMenu *menu, ListViewWidget *window);

// Whether the chosen action is one of the copy or save submenus' own.
bool isCopyOrSave(QAction *chosen, ListViewWidget *window);

// "Do you really want to perform the command<br><tt>%1</tt>?", Yes remembered until the
// program ends under the key.
bool confirm(QWidget *parent, const QString &command, const QString &key);

// The command, which changes the appliance, through the door on the window's connection,
// its log in the view; what became of it, when its exit was not seen, is said there too (and
// a refusal in a box). Null when it ended at once (refused), and, after a critical box with
// failureText, when the connection is not connected.
ChangingCommand *runChange(QWidget *window, SSHConnection *connection, const QString &relayTarget,
                           const ChangeForm &form, QTextBrowser *log, const QString &failureText);

// Cuts the window's own tasks and doors off the window: a connection that ends while the
// window is destroyed still completes them, and their signals must not reach it.
void detachTasks(QObject *window);

// Lets a window go while its task is on a connection it shares: a waiting task leaves the
// queue; the running one finishes on its own (the queue waits for its end) and then goes.
void releaseTask(SSHTask *task, SSHConnection *connection, QObject *window);

// The box of a row command asked while the connection is not ready.
QString notConnectedText();

}  // namespace RowCommands
