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
    QString refusal = LostCommand::stillRunning(connection->parameters, parent);
    if (refusal.isEmpty()) {
        const QString busy = LostCommand::runningOnAppliance(connection->parameters, writers, parent);
        if (!busy.isEmpty())
            refusal = LostCommand::runsText(busy);
    }
    if (refusal.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"), refusal, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("busyRefusal"));
    // Its words come from the appliance.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return true;
}
