/*
 * Runs the window that shows the dates of the kavhttpd bases and updates, downloads again or
 * checks them. Reading and checking use two SSHTaskEnBlock objects made once and queued again for
 * each request; a change gets a new ChangingCommand each time, held in basesCommand until it ends.
 * Each action disables the three buttons first, and its end handler enables them again. After a
 * change that may have taken effect the dates are read anew.
 */
#include "gui/admin/kavbases.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

const QString KavBases::updateCommand = QStringLiteral("uvo kavhttpd-update-bases");
const QString KavBases::redownloadCommand = QStringLiteral("service kavhttpd onebases_redownload");

KavBases::KavBases(QWidget *parent, RUVOWidget *window, TIRUVOSystem *system)
    : QMainWindow(parent), window(window), member(system ? system->systemName : QString())
{
    form.setupUi(this);
    // The times are shown in the window's own markup (basesTimeText).
    form.basesDate->setTextFormat(Qt::RichText);
    form.basesLastUpdate->setTextFormat(Qt::RichText);
    form.basesLastUpdate->setText(basesTimeText(system ? system->lastBasesUpdate : QDateTime(), true));

    // The order of the two commands matters: refreshInfoDone takes result 0 as the date of the
    // bases and result 1 as the last update.
    infoTask = new SSHTaskEnBlock(member,
                                  QStringList{QStringLiteral("service kavhttpd onebases_date 2>/dev/null"),
                                              QStringLiteral("service kavhttpd onebases_last_update")},
                                  this, false);
    connect(infoTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &KavBases::refreshInfoDone);
    // The check reads the bases: a plain task.
    checkTask = new SSHTaskEnBlock(member, QStringLiteral("service kavhttpd onebases_check"), this, false);
    checkTask->setLogWidget(form.console);
    connect(checkTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &KavBases::checkDone);

    connect(form.refreshInfo, &QToolButton::clicked, this, &KavBases::doRefreshInfo);
    connect(form.btnUpdateBases, &QPushButton::clicked, this, &KavBases::doUpdateBases);
    // Both buttons share one slot, which tells them apart by sender().
    connect(form.btnRedownloadBases, &QPushButton::clicked, this, &KavBases::doUpdateBases);
    connect(form.btnCheckConsistency, &QPushButton::clicked, this, &KavBases::doCheckConsistency);
    buttons << form.btnUpdateBases << form.btnRedownloadBases << form.btnCheckConsistency;
}

void KavBases::enableButtons(bool enabled)
{
    // The entries are QPointers, so a button already destroyed reads as null and is skipped.
    for (const QPointer<QWidget> &button : buttons)
        if (button)
            button->setEnabled(enabled);
}

void KavBases::say(const QString &text)
{
    // The words may carry the appliance's: text, not markup.
    form.console->append(QStringLiteral("<i>%1</i>").arg(richEscaped(text)));
}

// Callers disable the buttons before calling this. On failure no task will end to enable them, so
// it must be done here.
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

ChangeForm KavBases::basesForm(const QString &member, bool redownload)
{
    return {redownload ? redownloadCommand : updateCommand, {Touched::antiVirusBases(member)}};
}

void KavBases::doUpdateBases()
{
    // One change at a time: a second request is ignored until taskUpdateBasesFinished clears the
    // pointer.
    if (basesCommand)
        return;
    enableButtons(false);
    SSHConnection *connection = window ? window->commandConnection() : nullptr;
    if (!connection) {
        // The null task takes the failure path in queue, which prints the reason and enables the
        // buttons.
        queue(nullptr);
        return;
    }
    // sender() is set while a signal is being delivered; called directly, this slot would run the
    // plain update.
    basesCommand =
        new ChangingCommand(connection, member, basesForm(member, sender() == form.btnRedownloadBases), this, this);
    basesCommand->setLogWidget(form.console);
    connect(basesCommand, &ChangingCommand::ended, this, &KavBases::taskUpdateBasesFinished);
    basesCommand->start();
}

void KavBases::doCheckConsistency()
{
    enableButtons(false);
    queue(checkTask);
}

void KavBases::taskUpdateBasesFinished()
{
    if (!basesCommand)
        return;
    // The end is copied out because the command is then released. deleteLater is used since this
    // slot runs from the command's own signal.
    const CommandEnd end = basesCommand->end();
    basesCommand->deleteLater();
    basesCommand = nullptr;
    enableButtons(true);
    // A refusal changed nothing; every other end may have: the times are read again.
    if (!end.exited())
        say(end.text());
    // doRefreshInfo disables the buttons once more, until the dates have been read.
    if (end.kind() != CommandEnd::Refused && end.kind() != CommandEnd::NotSent)
        doRefreshInfo();
}

void KavBases::checkDone()
{
    enableButtons(true);
    if (!checkTask || checkTask->exited())
        return;
    const QString command = checkTask->commands.value(0);
    say(checkTask->runEnd() == SSHTaskCommand::RunNotSent
            ? LostCommand::notSentText(command, LostCommand::systemName(member))
            : tr("The connection to %1 was lost before \"%2\" ended: the check's outcome is not known.")
                  .arg(LostCommand::systemName(member), command));
}

void KavBases::refreshInfoDone()
{
    enableButtons(true);
    if (!infoTask)
        return;
    // The dates shown stay the last ones read, and the window says these were not.
    if (!infoTask->exited()) {
        say(tr("The dates of the bases were not read: %1 Refresh reads them again.")
                .arg(infoTask->noAnswerText(infoTask->commands.join(QStringLiteral("; ")),
                                            LostCommand::systemName(member))));
        return;
    }
    // Each date is judged by its own exit code, so one failing command leaves its old text while
    // the other is still updated.
    const QList<int> codes = infoTask->subTaskResults();
    if (!codes.isEmpty() && codes.at(0) == 0) {
        // Seconds are added to the time before parsing: output ending in 10:15 is read as
        // 10:15:00.
        const QString text = infoTask->subTaskOutput(0).join(QLatin1Char('\n')) + QStringLiteral(":00");
        form.basesDate->setText(basesTimeText(QDateTime::fromString(text, Qt::ISODate), false));
    }
    if (codes.size() >= 2 && codes.at(1) == 0) {
        const QString text = infoTask->subTaskOutput(1).join(QLatin1Char('\n'));
        form.basesLastUpdate->setText(basesTimeText(QDateTime::fromString(text, Qt::ISODate), true));
    }
}
