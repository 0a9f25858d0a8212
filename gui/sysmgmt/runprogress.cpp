/*
 * Sets up the progress window of a remote run, puts it into a neutral state when the run's end was
 * not seen, and checks for running commands before an action.
 */
#include "gui/sysmgmt/runprogress.h"

#include "gui/kit/progress.h"
#include "gui/transport/sshconnection.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

RestartProgress *openAbortableProgress(QWidget *owner, const QString &title, const QString &closeQuestion,
                                       bool windowModal)
{
    auto *progress = new RestartProgress(owner);
    if (windowModal)
        progress->setWindowModality(Qt::WindowModal);
    progress->setFinished(true, false);
    progress->setAutoCloseVisible(false);
    progress->setWindowTitle(title);
    progress->setButtonText(QCoreApplication::translate("RestartProgress", "&Abort"), closeQuestion);
    progress->show();
    return progress;
}

void endProgressUnseen(RestartProgress *progress, const QString &buttonText)
{
    if (!progress)
        return;
    progress->setButtonText(buttonText, QString());
    progress->setFinished(true, false);
    // Value 0 of 1 draws an empty bar; a range of 0 to 0 would show it as busy.
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->progressBar->setTextVisible(false);
}

bool refuseWhileVelkorBusy(SSHConnection *connection, QWidget *parent, const QList<Touched> &touched)
{
    // Without a session no command can be looked for, so this check does not hold the action back.
    if (!connection)
        return false;
    return ChangingCommand::refuse(connection, touched, parent);
}
