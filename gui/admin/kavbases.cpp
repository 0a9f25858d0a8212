#include "gui/admin/kavbases.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

KavBases::KavBases(QWidget *parent, RUVOWidget *window, TIRUVOSystem *system) : QMainWindow(parent), window(window)
{
    form.setupUi(this);
    form.basesLastUpdate->setText(basesTimeText(system ? system->lastBasesUpdate : QDateTime(), true));

    const QString relay = system ? system->systemName : QString();
    infoTask = new SSHTaskEnBlock(relay,
                                  QStringList{QStringLiteral("service kavhttpd onebases_date 2>/dev/null"),
                                              QStringLiteral("service kavhttpd onebases_last_update")},
                                  this, false);
    connect(infoTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &KavBases::refreshInfoDone);

    const auto maintenance = [&](const char *command) {
        auto *task = new SSHTaskEnBlock(relay, QLatin1String(command), this, false);
        task->setLogWidget(form.console);
        connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &KavBases::taskUpdateBasesFinished);
        return task;
    };
    updateTask = maintenance("uvo kavhttpd-update-bases");
    redownloadTask = maintenance("service kavhttpd onebases_redownload");
    checkTask = maintenance("service kavhttpd onebases_check");

    connect(form.refreshInfo, &QToolButton::clicked, this, &KavBases::doRefreshInfo);
    connect(form.btnUpdateBases, &QPushButton::clicked, this, &KavBases::doUpdateBases);
    connect(form.btnRedownloadBases, &QPushButton::clicked, this, &KavBases::doUpdateBases);
    connect(form.btnCheckConsistency, &QPushButton::clicked, this, &KavBases::doCheckConsistency);
    buttons << form.btnUpdateBases << form.btnRedownloadBases << form.btnCheckConsistency;
}

void KavBases::enableButtons(bool enabled)
{
    for (const QPointer<QWidget> &button : buttons)
        if (button)
            button->setEnabled(enabled);
}

void KavBases::queue(SSHTaskEnBlock *task)
{
    SSHConnection *connection = window ? window->commandConnection() : nullptr;
    if (!connection || !task) {
        // Nothing was queued: say why and let the user try again.
        form.console->append(QStringLiteral("The appliance cannot be reached: there is no connection for commands."));
        enableButtons(true);
        return;
    }
    connection->addTask(task);
}

void KavBases::doRefreshInfo()
{
    enableButtons(false);
    queue(infoTask);
}

void KavBases::doUpdateBases()
{
    enableButtons(false);
    queue(sender() == form.btnUpdateBases ? updateTask.data() : redownloadTask.data());
}

void KavBases::doCheckConsistency()
{
    enableButtons(false);
    queue(checkTask);
}

void KavBases::taskUpdateBasesFinished(QStringList, int)
{
    enableButtons(true);
    doRefreshInfo();
}

void KavBases::refreshInfoDone()
{
    enableButtons(true);
    if (!infoTask)
        return;
    const QList<int> codes = infoTask->subTaskResults();
    if (!codes.isEmpty() && codes.at(0) == 0) {
        const QString text = infoTask->subTaskOutput(0).join(QLatin1Char('\n')) + QStringLiteral(":00");
        form.basesDate->setText(basesTimeText(QDateTime::fromString(text, Qt::ISODate), false));
    }
    if (codes.size() >= 2 && codes.at(1) == 0) {
        const QString text = infoTask->subTaskOutput(1).join(QLatin1Char('\n'));
        form.basesLastUpdate->setText(basesTimeText(QDateTime::fromString(text, Qt::ISODate), true));
    }
}
