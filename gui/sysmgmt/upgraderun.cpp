// The run behind the upgrade wizard's Finish: one appliance command after the other, each
// waited for in a local event loop so that the progress window's "&Abort" stays usable.
#include "gui/kit/progress.h"
#include "gui/monitor/fileview.h"
#include "gui/sysmgmt/runprogress.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
const QString staleConflicts = QStringLiteral("Conflicts resolution data in /data/restore already exist");

bool mayStillRun(int result)
{
    return result == LostCommand::Running || result == LostCommand::Unknown;
}

bool askYes(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, boxTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

} // namespace

void SystemUpgradeWizard::setButtonsEnabled(bool enabled)
{
    button(QWizard::FinishButton)->setEnabled(enabled);
    button(QWizard::BackButton)->setEnabled(enabled);
}

int SystemUpgradeWizard::runStep(const QString &command, const QString &displayText, const QString &touches)
{
    if (!running || !task)
        return -1;
    if (!connection)
        return 1;
    stepCommand = displayText.isEmpty() ? command : displayText;
    stepTouches = touches.isEmpty() ? tr("partition %1").arg(field(QStringLiteral("partition")).toInt()) : touches;
    task->setCommand(command, displayText);
    task->exec(connection);
    if (!running || !task)
        return -1;
    switch (task->runEnd()) {
    case SSHTaskCommand::RunExited:
        return task->resultCode;
    case SSHTaskCommand::RunNotSent:
        stepLost = true;
        reportFailure(LostCommand::notSentText(stepCommand).toHtmlEscaped());
        return -1;
    default:
        // Its session's end is no end of the command: it is looked for before anything is said.
        stepLost = true;
        endLostStep(confirmLostStep(false));
        return -1;
    }
}

int SystemUpgradeWizard::confirmLostStep(bool stop)
{
    if (!connection || !task)
        return LostCommand::Unknown;
    return LostCommand::confirm(connection->parameters, task->lostGroup, stop, stepCommand,
                                progress && progress->isVisible() ? static_cast<QWidget *>(progress) : this);
}

void SystemUpgradeWizard::endLostStep(int result)
{
    const QString text = LostCommand::describe(LostCommand::Result(result), stepCommand, stepTouches);
    if (!mayStillRun(result)) {
        reportFailure(text.toHtmlEscaped());
        return;
    }
    running = false;
    abortUnconfirmed = true;
    if (connection && task)
        LostCommand::remember(connection->parameters, task->lostGroup, stepCommand, stepTouches);
    if (!progress) {
        QMessageBox box(QMessageBox::Warning, boxTitle, text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        done(QDialog::Rejected);
        return;
    }
    // No second run is offered beside the one that may still write the partition.
    disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    connect(progress, &RestartProgress::finished, this, [this] { done(QDialog::Rejected); });
    progress->setButtonText(tr("Ok"), QString());
    progress->setFinished(true, true);
    progress->append(QStringLiteral("<span style='color:#aa3300'>") + text.toHtmlEscaped() + QStringLiteral("</span>"));
}

void SystemUpgradeWizard::reportFailure(const QString &message)
{
    if (!running)
        return;
    if (progress) {
        disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
        connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::returnBack);
    }
    running = false;
    if (progress) {
        progress->setButtonText(tr("Back"), QString());
        progress->setFinished(true, true);
        progress->append(QStringLiteral("<span style='color:#aa3300'>") + message + QStringLiteral("</span>"));
    }
    setButtonsEnabled(true);
}

void SystemUpgradeWizard::finishWithSuccess(const QString &html)
{
    if (!progress)
        return;
    disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::finishedSuccessfully);
    if (!html.isEmpty())
        progress->append(html);
    progress->setButtonText(tr("Ok"), QString());
    progress->setFinished(true, true);
}

void SystemUpgradeWizard::aborted()
{
    running = false;
    // Closing the session does not end the command on the appliance (no terminal, so no
    // hang-up): its process group is ended on a new session, and nothing is offered before
    // its end is seen.
    const qint64 group = task ? task->awaitRemoteGroup(5000) : 0;
    if (task && !task->isRunning() && task->runEnd() == SSHTaskCommand::RunUnconfirmed) {
        // The session went before the abort: the command is stopped on a new session.
        const int result = confirmLostStep(true);
        setButtonsEnabled(true);
        if (mayStillRun(result)) {
            abortUnconfirmed = true;
            if (connection)
                LostCommand::remember(connection->parameters, task->lostGroup, stepCommand, stepTouches);
            QMessageBox box(QMessageBox::Warning, boxTitle,
                            LostCommand::describe(LostCommand::Result(result), stepCommand, stepTouches),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            done(QDialog::Rejected);
            return;
        }
        returnBack();
        return;
    }
    const bool commandRunning = task && task->isRunning();
    if (connection)
        connection->close(false, 0);
    bool ended = !commandRunning;
    if (commandRunning && group != 0 && connection) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SSHTaskEnBlock stop(QString(), SSHTaskCommand::stopGroupCommand(group), this, false);
        stop.exec(connection);
        QApplication::restoreOverrideCursor();
        ended = stop.resultCode == 0;
    }
    setButtonsEnabled(true);
    if (!ended) {
        abortUnconfirmed = true;
        if (connection)
            LostCommand::remember(connection->parameters, group, stepCommand, stepTouches);
        QMessageBox::warning(this, boxTitle,
                             tr("Velkor did not confirm that the aborted command has ended: it may still be running."
                                "<br><br>The action cannot be started again from this wizard. Do not start another "
                                "action into partition %1 before the command has ended.")
                                 .arg(field(QStringLiteral("partition")).toInt()),
                             QMessageBox::Ok);
        done(QDialog::Rejected);
        return;
    }
    returnBack();
}

void SystemUpgradeWizard::returnBack()
{
    if (askYes(this, tr("The action was aborted. Do you want to return back to the wizard to change the settings and "
                        "start the action later?<br><br>Choose <b>Yes</b> to return to the first page of the wizard, "
                        "<b>No</b> returns you to the System Manager."))) {
        while (currentId() > 0 && visitedIds().size() > 1)
            back();
        button(QWizard::BackButton)->setEnabled(false);
        return;
    }
    done(QDialog::Rejected);
}

void SystemUpgradeWizard::finishedSuccessfully()
{
    done(QDialog::Accepted);
}

void SystemUpgradeWizard::accept()
{
    const int partition = field(QStringLiteral("partition")).toInt();
    if (!askYes(this, tr("Do you really want to perform the selected actions?<br><br><span style='color:#cb0000'>All "
                         "data on the selected target partition (<em>%1</em>) will be lost!</span>")
                          .arg(partitionText(partition).toHtmlEscaped())))
        return;
    if (!connection) {
        // The system manager's connection went with its window; nothing can be sent.
        QMessageBox::warning(this, boxTitle, tr("The connection to Velkor is closed; the action cannot be performed."),
                             QMessageBox::Ok);
        return;
    }
    if (refuseWhileVelkorBusy(connection, this))
        return;
    setButtonsEnabled(false);

    progress = openAbortableProgress(
        this, tr("Velkor GUI - %1 system...").arg(actionTitle()),
        tr("Do you really want to stop the current action?<br><br><span style='color:#cb0000'>The target partition "
           "will probably be in inconsistent state and you will not be able to boot from it.</span>"),
        true);
    progress->setLabelVisible(true);
    connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    running = true;
    stepFailed = false;
    stepLost = false;
    abortUnconfirmed = false;

    delete task;
    task = new SSHTaskEnBlock(QString(), QString(), this, false);
    task->setStoppable(true);
    task->setLogWidget(progress->textEdit());
    auto label = [this](const QString &text) {
        if (progress)
            progress->setLabelText(text);
    };

    if (mode == Upgrade) {
        label(tr("Checking and normalizing the configuration file"));
        if (runStep(QStringLiteral("if sysmgr 2>&1 | grep -q checkcfg ; then sysmgr checkcfg ; else true ; fi"),
                    QStringLiteral("sysmgr checkcfg"), tr("the configuration file"))
            != 0) {
            if (stepLost)
                return;
            reportFailure(tr("Normalization of the configuration file failed."));
            QMessageBox::critical(this, boxTitle,
                                  tr("Normalization of the configuration file failed. Please repair the configuration "
                                     "file and run the upgrade wizard again."),
                                  QMessageBox::Ok);
            return;
        }
        if (!running)
            return;
        label(tr("Backing up current system configuration.<br>This operation may take several minutes..."));
        const int rc = runStep(QStringLiteral("sysmgr -b backup %1").arg(currentPartition), QString(),
                               tr("partition %1 and a backup file in /data/backup").arg(currentPartition));
        if (stepLost || !task)
            return;
        const QStringList output = task->output();
        if (rc != 0) {
            // The partly written file would otherwise stay among the backups; while an
            // aborted backup may still write it, it is left to the user.
            for (const QString &line : abortUnconfirmed ? QStringList() : output) {
                const QString file = SystemManager::announcedBackupFile(line);
                if (file.isEmpty())
                    continue;
                auto *remove = new SSHTaskEnBlock(QString(), QStringLiteral("rm ") + shellQuote(QStringLiteral("/data/backup/") + file),
                                                  connection, false);
                connect(remove, qOverload<QStringList, int>(&SSHTaskEnBlock::done), remove, &QObject::deleteLater);
                connection->addTask(remove);
                break;
            }
            reportFailure(tr("Error occured while backing up current system configuration."));
            return;
        }
        QString created;
        for (const QString &line : output)
            if (line.startsWith(QLatin1String("Creating backup file")))
                created = line.section(QLatin1Char(' '), 3).section(QLatin1Char('/'), -1);
        if (created.isEmpty()) {
            reportFailure(tr("Error occured while backing up current system configuration."));
            return;
        }
        backups.append(created);
    }

    if (!running)
        return;
    const QString image = field(QStringLiteral("image")).toString();
    label(tr("Installing Velkor %1 to partition %2.<br>This operation may take several minutes...")
              .arg(image.toHtmlEscaped())
              .arg(partition));
    if (runStep(QStringLiteral("sysmgr -b install -n %1 ").arg(partition) + shellQuoteOperand(image)) != 0) {
        reportFailure(tr("Error occured while installing new system."));
        return;
    }
    if (!running)
        return;
    offerReleaseNotes(partition);
    if (!running)
        return;
    if (mode == Install) {
        finishWithSuccess(
            tr("<span style='color:#33aa00'>All the actions were successfully performed on Velkor.</span>"));
        return;
    }
    loadBackup(partition);
    if (running)
        postInstallation(partition);
}

void SystemUpgradeWizard::offerReleaseNotes(int partition)
{
    progress->append(tr("Please, read the Release Notes..."));
    QMessageBox box(QMessageBox::NoIcon, tr("Velkor Upgrade process"), tr("Please, read the Velkor Release Notes."));
    box.setObjectName(QStringLiteral("releaseNotesOffer"));
    box.addButton(tr("No, thanks"), QMessageBox::NoRole);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.exec();
    if (box.clickedButton() != ok || !running)
        return;
    FileView::execReleaseNotes(connection, progress, true,
                               FileView::releaseNotesDocuments(tr("/%1").arg(partition)));
}

void SystemUpgradeWizard::loadBackup(int partition)
{
    const QString image = field(QStringLiteral("image")).toString();
    const QString backup = backupName();
    const bool same = image == backup.section(QLatin1Char('-'), 1, 1);
    const QString subCommand = same ? QStringLiteral("restore") : QStringLiteral("upgrade");
    if (progress)
        progress->setLabelText(tr("Loading system %1 from backup %2.<br>This operation may take several minutes...")
                                   .arg(subCommand, backup.toHtmlEscaped()));
    const QString command = QStringLiteral("sysmgr -b %1 %2 ").arg(subCommand).arg(partition) + shellQuoteOperand(backup);
    int rc = runStep(command);
    if (!running)
        return;
    if (rc == 1 && task->output().value(task->output().size() - 1) == staleConflicts) {
        QMessageBox box(QMessageBox::Question, boxTitle,
                        staleConflicts + tr(". The %1 cannot proceed unless you remove the data.<br><br>Do you want to "
                                            "remove all the conflict resolution data and restart the %1 task?")
                                             .arg(subCommand),
                        QMessageBox::Yes | QMessageBox::No, progress);
        box.setObjectName(QStringLiteral("staleConflictData"));
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() != QMessageBox::Yes) {
            reportFailure(tr("Conflicts resolution data in /data/restore already exist. Resolve the conflicts from the "
                             "Velkor systems tab first."));
            return;
        }
        runStep(QStringLiteral("chflags -R 0 /data/restore ; rm -rf /data/restore"));
        rc = runStep(command);
        if (!running)
            return;
    }
    if (rc != 0) {
        reportFailure(tr("Error occured while running system %1 from backup.").arg(actionWord()));
        return;
    }
    if (same)
        return;
    progress->append(tr("Resolve system conflicts..."));
    SystemResolveConflicts dialog(connection, progress);
    if (dialog.noConflicts)
        progress->append(tr("No file conflicts appeared during the upgrade, skipping conflict resolution."));
    else
        dialog.exec();
}
