#include "gui/sysmgmt/runprogress.h"

#include "gui/kit/progress.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"

#include <QCoreApplication>
#include <QMessageBox>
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

bool refuseWhileVelkorBusy(SSHConnection *connection, QWidget *parent)
{
    if (!connection)
        return false;
    static const QStringList writers{QStringLiteral("sysmgr -b install "), QStringLiteral("sysmgr -b upgrade "),
                                     QStringLiteral("sysmgr -b restore "), QStringLiteral("sysmgr -b resolve")};
    return LostCommand::refuse(connection->parameters, writers, parent);
}
