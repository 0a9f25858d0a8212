// The run behind the upgrade wizard's Finish: one appliance command after the other, each
// waited for in a local event loop so that the progress window's "&Abort" stays usable.
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/monitor/fileview.h"
#include "gui/sysmgmt/runprogress.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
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
// Compared word for word with the last line the load prints, in loadBackup(), and therefore not
// translated. It also opens the question shown to the user there.
const QString staleConflicts = QStringLiteral("Conflicts resolution data in /data/restore already exist");
// Ends with a slash because file names are appended to it directly.
const QString backupDir = QStringLiteral("/data/backup/");
const QString restoreData = QStringLiteral("/data/restore");

bool askYes(QWidget *parent, const QString &text)
{
    return RichMessageBox::question(parent, boxTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

// The words of what the run left, after those of its end.
QString withState(const QString &state)
{
    // The leading space lets callers append the result to a finished sentence without testing
    // whether there is a state to tell.
    return state.isEmpty() ? QString() : QLatin1Char(' ') + state;
}

void tellPlain(QWidget *parent, const QString &text)
{
    plainWarning(parent, boxTitle, text);
}

} // namespace

void SystemUpgradeWizard::setButtonsEnabled(bool enabled)
{
    // The run reads the pages' fields again at several steps, so the user must not go back and
    // change them, nor press Finish twice, while it runs.
    button(QWizard::FinishButton)->setEnabled(enabled);
    button(QWizard::BackButton)->setEnabled(enabled);
}

CommandEnd SystemUpgradeWizard::runStep(const ChangeForm &form, const std::function<void(ChangingCommand *)> &prepare)
{
    // Set before the test of running, so that the end returned for a step that is not sent still
    // names it.
    stepCommand = form.words;
    if (!running)
        return CommandEnd(CommandEnd::NotSent, stepCommand, QString());
    // One step object exists at a time. Its end stays readable through step until the next step
    // replaces it, which aborted() relies on.
    delete step;
    step = new ChangingCommand(connection, QString(), form, progress ? static_cast<QWidget *>(progress) : this, this);
    if (progress)
        step->setLogWidget(progress->textEdit());
    // Runs before exec(), so that whatever it connects to the command is in place when the first
    // output arrives.
    if (prepare)
        prepare(step);
    // Waits in a local event loop. The user may abort meanwhile, so running can be false on return
    // and callers must test it before they go on.
    const CommandEnd end = step->exec();
    // For these two ends the command did not start on the appliance. runState() needs the
    // difference to tell an untouched partition from a half-installed one.
    stepStarted = end.kind() != CommandEnd::Refused && end.kind() != CommandEnd::NotSent;
    // Either an abort has already ended the run, or the command exited and the caller judges its
    // exit code. Every other end is reported here, so callers simply return when running is false.
    if (!running || end.exited())
        return end;
    endLostStep(end);
    return end;
}

void SystemUpgradeWizard::endLostStep(const CommandEnd &end)
{
    // Must precede reportFailure(), which reads it to choose how the progress window is closed
    // off.
    stepLost = true;
    // No way back is offered here, since a second run could write to the partition beside the
    // command that may still be working on it.
    if (end.mayStillRun()) {
        endWhileItMayRun(end.text());
        return;
    }
    if (end.kind() == CommandEnd::Ended || end.kind() == CommandEnd::Stopped) {
        // Ended unseen: what it left is read anew, and nothing is said of it but that.
        const int partition = field(QStringLiteral("partition")).toInt();
        // The message below sends the user to this list, so it is read again first.
        if (systemManager)
            systemManager->refreshPartitions();
        // The first text goes into the progress log, the second opens the question whether to go
        // back. The step is named to runState() so that it is listed neither as done nor as not
        // done.
        reportFailure(richEscaped(end.text() + QLatin1Char(' ')
                       + tr("The list of partitions in the system manager tells what partition %1 holds now.")
                             .arg(partition)),
                      richEscaped(tr("The action stopped after the connection to Velkor was lost; the outcome of \"%1\" is not "
                         "known.")
                              .arg(stepCommand))
                          + withState(runState(stepCommand)));
        return;
    }
    const QString stopped = end.kind() == CommandEnd::Refused
                                ? tr("The %1 stopped before \"%2\", which was not started beside another command.")
                                : tr("The %1 stopped before \"%2\" was sent.");
    // The step did not run, so runState() gets no unknown step. The two-argument arg() fills both
    // places in one pass, so a percent sign in the command is not taken for a placeholder.
    reportFailure(richEscaped(end.text()),
                  richEscaped(stopped.arg(actionWord(), stepCommand)) + withState(runState()));
}

QString SystemUpgradeWizard::runState(const QString &unknownStep) const
{
    const int partition = field(QStringLiteral("partition")).toInt();
    QString text;
    // The answer depends on how far accept() and loadBackup() have moved reached, and for an
    // installation also on whether its command was started.
    switch (reached) {
    case Installing:
        // An installation whose end was not seen: the partitions' list tells.
        if (!unknownStep.isEmpty())
            return QString();
        // accept() sets Installing before it sends the command. An installation refused or not
        // sent therefore arrives here with stepStarted false and falls through to "has not been
        // changed".
        if (stepStarted) {
            text = tr("Partition %1 will probably be in inconsistent state and you will not be able to boot from it.")
                       .arg(partition);
            break;
        }
        [[fallthrough]];
    case NothingChanged:
        text = tr("Partition %1 has not been changed.").arg(partition);
        break;
    case Installed:
        text = tr("The system %1 is installed into partition %2, but the backup %3 was not loaded into it.")
                   .arg(field(QStringLiteral("image")).toString())
                   .arg(partition)
                   .arg(backupName());
        break;
    case Loaded: {
        text = tr("Partition %1 holds the system loaded from the backup %2.").arg(partition).arg(backupName());
        QStringList left;
        bool generation = false;
        // For partition 2 with both steps open this gives "Not done: generating and applying its
        // configuration, setting partition 2 the default choice in the boot manager." The unknown
        // step is left out, as it may have been done.
        for (const auto &[command, words] : notDone)
            if (command != unknownStep) {
                left << words;
                // This prefix has to stay in step with the command built by
                // applyConfigurationForm(), whose words are the key in notDone.
                generation = generation || command.startsWith(QLatin1String("sysmgr -b applycfg"));
            }
        if (!left.isEmpty())
            text += QLatin1Char(' ') + tr("Not done: %1.").arg(left.join(QStringLiteral(", ")));
        // Nothing else in this client generates a partition's configuration.
        if (generation)
            text += QLatin1Char(' ')
                    + tr("Its configuration is generated and applied only by the %1 run again or by \"sysmgr -b "
                         "applycfg %2\" on Velkor.")
                          .arg(actionWord())
                          .arg(partition);
        break;
    }
    }
    // The result is rich text already. Callers escape their own words and append this one as it
    // is; escaping it again would show the entities.
    return richEscaped(text);
}

void SystemUpgradeWizard::stepDone(const QString &command)
{
    // Entries are found by their command, not by the words shown to the user. A command that is
    // not in the list changes nothing.
    notDone.removeIf([&command](const QPair<QString, QString> &entry) { return entry.first == command; });
}

void SystemUpgradeWizard::endWhileItMayRun(const QString &text)
{
    // Cleared first, so that the code waiting further up the run stops at its next test of
    // running.
    running = false;
    abortUnconfirmed = true;
    // Without a progress window there is nothing left to wait for, so the text is shown in a box
    // and the wizard closes at once.
    if (!progress) {
        tellPlain(this, text);
        done(QDialog::Rejected);
        return;
    }
    // No second run is offered beside the one that may still write the partition.
    disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    // Closing the progress window now closes the wizard too, without the question whether to go
    // back.
    connect(progress, &RestartProgress::finished, this, [this] { done(QDialog::Rejected); });
    endProgressUnseen(progress, tr("Ok"));
    // TEXT is plain and is escaped here, unlike the message of reportFailure(), which is rich text
    // already.
    progress->append(QStringLiteral("<span style='color:#aa3300'>") + richEscaped(text) + QStringLiteral("</span>"));
}

void SystemUpgradeWizard::reportFailure(const QString &message, const QString &reason)
{
    // Only the first end of a run counts. A step that fails because the user aborted it finds
    // running false and adds no second message.
    if (!running)
        return;
    // Nobody aborted: what ended, and what the run left undone.
    backReason =
        reason.isEmpty() ? richEscaped(tr("The %1 did not finish.").arg(actionWord())) + withState(runState()) : reason;
    if (progress) {
        // The window's closing now leads to the question whether to go back. Left connected,
        // aborted() would clear backReason and speak of an abort that nobody made.
        disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
        connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::returnBack);
    }
    running = false;
    if (progress) {
        // A step whose exit was not seen closes the window off as unseen; one that exited with an
        // error closes it as finished.
        if (stepLost) {
            endProgressUnseen(progress, tr("Back"));
        } else {
            // The empty second text replaces the abort question, as there is nothing left to stop.
            progress->setButtonText(tr("Back"), QString());
            progress->setFinished(true, true);
        }
        // MESSAGE is inserted as rich text, so callers have to escape whatever in it comes from
        // the appliance or the user.
        progress->append(QStringLiteral("<span style='color:#aa3300'>") + message + QStringLiteral("</span>"));
    }
    setButtonsEnabled(true);
}

void SystemUpgradeWizard::finishWithSuccess(const QString &html)
{
    if (!progress)
        return;
    // The same exchange as in reportFailure(): without it, pressing Ok after a success would run
    // aborted().
    disconnect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::finishedSuccessfully);
    if (!html.isEmpty())
        progress->append(html);
    progress->setButtonText(tr("Ok"), QString());
    progress->setFinished(true, true);
}

void SystemUpgradeWizard::aborted()
{
    // Cleared before the step is stopped: runStep() then returns to callers that see the run is
    // over and leave quietly, without reporting a failure.
    running = false;
    setButtonsEnabled(true);
    // An empty reason makes returnBack() say that the action was aborted.
    backReason.clear();
    // The step is stopped through the door: on a new session where its own went, also when
    // its session went while the question was shown.
    CommandEnd end;
    if (step) {
        if (step->isRunning() || step->end().mayStillRun())
            step->abort();
        // Tested again because step is a QPointer and the object may be gone after abort().
        if (step)
            end = step->end();
    }
    // The command may still write to the partition, so the wizard closes instead of offering
    // another run, and a partial backup file is left alone.
    if (end.mayStillRun()) {
        abortUnconfirmed = true;
        tellPlain(this, end.text() + QLatin1Char('\n') + QLatin1Char('\n')
                            + tr("The action cannot be started again from this wizard. Do not start another action "
                                 "into partition %1 before the command has ended.")
                                  .arg(field(QStringLiteral("partition")).toInt()));
        done(QDialog::Rejected);
        return;
    }
    // Only a backup stopped in the middle leaves a partial file; one that ended is kept.
    if ((end.kind() == CommandEnd::Stopped || end.exitCode() > 0) && !ownBackupFile.isEmpty())
        removeOwnBackup();
    // Also forgets a file that is being kept, so that nothing later takes it for a partial one.
    ownBackupFile.clear();
    returnBack();
}

void SystemUpgradeWizard::removeOwnBackup()
{
    // The path is built before the name is cleared. The name goes before the wait below, so an
    // abort during that wait does not try to remove the file a second time.
    const QString path = backupDir + ownBackupFile;
    ownBackupFile.clear();
    if (!connection)
        return;
    // A command of its own instead of runStep(), which sends nothing once running is false, as it
    // is after an abort.
    ChangingCommand remove(connection, QString(), ownBackupRemovalForm(path), this);
    const CommandEnd end = remove.exec();
    // A removal that exits with an error is passed over silently; only an end that is not an exit
    // is told.
    if (!end.exited())
        ChangingCommand::tellEnd(end, this);
}

void SystemUpgradeWizard::returnBack()
{
    // An end that says what the run left stands apart from the question.
    const QString reason = backReason.isEmpty() ? tr("The action was aborted.") + QLatin1Char(' ')
                                                : backReason + QStringLiteral("<br><br>");
    // Used once. A later abort must not open with the reason of an earlier failure.
    backReason.clear();
    if (askYes(this, reason + tr("Do you want to return back to the wizard to change the settings and start the action "
                                 "later?<br><br>Choose <b>Yes</b> to return to the first page of the wizard, <b>No</b> "
                                 "returns you to the System Manager."))) {
        // Both tests are needed: back() does nothing when no page was visited before the current
        // one, so the loop would not end on the page id alone.
        while (currentId() > 0 && visitedIds().size() > 1)
            back();
        // The end of the run switched Back on together with Finish, but the first page has nothing
        // to go back to.
        button(QWizard::BackButton)->setEnabled(false);
        return;
    }
    done(QDialog::Rejected);
}

void SystemUpgradeWizard::finishedSuccessfully()
{
    // Not accept(), which this class overrides to start the run.
    done(QDialog::Accepted);
}

// The backup tab's listing says which files no running backup writes; without it, any may be.
Touched SystemUpgradeWizard::loadedBackup() const
{
    return SystemManager::backupFileTouched(systemManager ? systemManager->backupsFinished : QStringList(),
                                            backupName());
}

QList<Touched> SystemUpgradeWizard::actionTouches(int partition) const
{
    // The union of what the steps will use, checked once before the first of them. An upgrade from
    // partition 1 into 2 names partition 2, the image, partition 1, its backups and the
    // configuration. An installation names only the first two, and a restore adds its backup and
    // the restore data.
    QList<Touched> touched{Touched::partition(partition), Touched::image(field(QStringLiteral("image")).toString())};
    if (mode == Upgrade)
        touched << Touched::partition(currentPartition) << Touched::backups(currentPartition) << Touched::configuration();
    else if (mode != Install)
        touched << loadedBackup() << Touched::restoreData();
    return touched;
}

void SystemUpgradeWizard::accept()
{
    const int partition = field(QStringLiteral("partition")).toInt();
    if (!askYes(this, tr("Do you really want to perform the selected actions?<br><br><span style='color:#cb0000'>All "
                         "data on the selected target partition (<em>%1</em>) will be lost!</span>")
                          .arg(richEscaped(partitionText(partition)))))
        return;
    // Tested after the question, since the connection can go while the question is open.
    if (!connection) {
        // The system manager's connection went with its window; nothing can be sent.
        OwnedMsgBox::warning(this, boxTitle, tr("The connection to Velkor is closed; the action cannot be performed."),
                             QMessageBox::Ok);
        return;
    }
    // Nothing starts while anything of this action's may still run there.
    if (refuseWhileVelkorBusy(connection, this, actionTouches(partition)))
        return;
    // Comes after the last early return, so a refused start leaves the wizard usable.
    setButtonsEnabled(false);

    const QString partitionQuestion =
        tr("Do you really want to stop the current action?<br><br><span style='color:#cb0000'>The target partition "
           "will probably be in inconsistent state and you will not be able to boot from it.</span>");
    // An upgrade starts with the milder question, because checking and backing up leave the target
    // partition alone. The stronger one replaces it before the installation.
    progress = openAbortableProgress(this, tr("Velkor GUI - %1 system...").arg(actionTitle()),
                                     mode == Upgrade ? tr("Do you really want to stop the current action?<br><br>The "
                                                          "target partition has not been changed yet.")
                                                     : partitionQuestion,
                                     true);
    progress->setLabelVisible(true);
    connect(progress, &RestartProgress::finished, this, &SystemUpgradeWizard::aborted);
    // The wizard can be run again after returnBack(), so everything the previous run recorded is
    // reset here.
    running = true;
    stepFailed = false;
    stepLost = false;
    abortUnconfirmed = false;
    unseenCommand.clear();
    ownBackupFile.clear();
    backReason.clear();
    reached = NothingChanged;
    stepStarted = false;
    notDone.clear();
    // Otherwise an abort before the first step would read the end of the previous run's last step.
    delete step;

    // The progress window can close during any wait, hence the test at each use.
    auto label = [this](const QString &text) {
        if (progress)
            progress->setLabelText(text);
    };

    // Only an upgrade makes its own backup, from the running partition. The restores load one that
    // exists already, and an installation loads none.
    if (mode == Upgrade) {
        label(tr("Checking and normalizing the configuration file"));
        const CommandEnd checked =
            runStep(checkConfigurationForm());
        if (!running)
            return;
        if (checked.exitCode() != 0) {
            reportFailure(tr("Normalization of the configuration file failed."));
            OwnedMsgBox::critical(this, boxTitle,
                                  tr("Normalization of the configuration file failed. Please repair the configuration "
                                     "file and run the upgrade wizard again."),
                                  QMessageBox::Ok);
            return;
        }
        label(tr("Backing up current system configuration.<br>This operation may take several minutes..."));
        if (progress)
            progress->setButtonText(tr("&Abort"),
                                    tr("Do you really want to stop the current action?<br><br>The backup of the "
                                       "running system is stopped and its partial file removed. The target partition "
                                       "has not been changed yet."));
        // Another client's backup (one that died) writes the same file: none beside it.
        const CommandEnd backedUp = runStep(
            SystemManager::backupForm(currentPartition), [this](ChangingCommand *command) {
                // The file's name is known only from the command's output. The first name
                // announced is kept for the removal of a partial file, and the file is added to
                // what the command touches from then on.
                connect(command, &ChangingCommand::partialOutput, this, [this, command](const QStringList &lines) {
                    for (const QString &line : lines)
                        if (const QString name = SystemManager::announcedBackupFile(line);
                            !name.isEmpty() && ownBackupFile.isEmpty()) {
                            ownBackupFile = name;
                            command->addTouched(Touched::backupFile(backupDir + name));
                        }
                });
            });
        if (!running)
            return;
        // From here on an abort can hit a half-written target partition, so the question has to
        // say so.
        if (progress)
            progress->setButtonText(tr("&Abort"), partitionQuestion);
        // A copy, because ownBackupFile is emptied both by the removal and on success.
        const QString created = ownBackupFile;
        // An exit code of 0 without an announced name fails as well: there would be no file to add
        // to the backups.
        if (backedUp.exitCode() != 0 || created.isEmpty()) {
            // This run's own partial file would otherwise stay among the backups.
            if (!created.isEmpty())
                removeOwnBackup();
            reportFailure(tr("Error occured while backing up current system configuration."));
            return;
        }
        // The backup is complete and no longer this run's to remove. An abort during the
        // installation would otherwise delete it.
        ownBackupFile.clear();
        backups.append(created);
    }

    if (!running)
        return;
    const QString image = field(QStringLiteral("image")).toString();
    label(tr("Installing Velkor %1 to partition %2.<br>This operation may take several minutes...")
              .arg(richEscaped(image))
              .arg(partition));
    // Set before the command is sent, so that an installation that breaks off is not described as
    // an unchanged partition.
    reached = Installing;
    const CommandEnd installed = runStep(installForm(partition, image));
    if (!running)
        return;
    if (installed.exitCode() != 0) {
        reportFailure(tr("Error occured while installing new system."));
        return;
    }
    // Set before the release notes are offered: that wait can end the run, and the system is
    // installed by then.
    reached = Installed;
    offerReleaseNotes(partition);
    if (!running)
        return;
    if (mode == Install) {
        finishWithSuccess(
            tr("<span style='color:#33aa00'>All the actions were successfully performed on Velkor.</span>"));
        return;
    }
    loadBackup(partition);
    // loadBackup() returns no result. A failure or an abort shows only in running being false,
    // while a load without conflicts simply returns.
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
    execOwned(box);
    // Any answer but Ok, closing the box included, goes on without the notes.
    if (box.clickedButton() != ok || !running)
        return;
    // The notes are those of the system just installed: partition 2 gives "/2".
    FileView::execReleaseNotes(connection, progress, true,
                               FileView::releaseNotesDocuments(tr("/%1").arg(partition)));
}

void SystemUpgradeWizard::loadBackup(int partition)
{
    const QString image = field(QStringLiteral("image")).toString();
    const QString backup = backupName();
    // The version is the second part of the backup's name between dashes: "a-6.2-b" gives "6.2",
    // which equals the image "6.2" and so means restore. Any other image means upgrade.
    const bool same = image == backup.section(QLatin1Char('-'), 1, 1);
    const QString subCommand = same ? QStringLiteral("restore") : QStringLiteral("upgrade");
    if (progress)
        progress->setLabelText(tr("Loading system %1 from backup %2.<br>This operation may take several minutes...")
                                   .arg(subCommand, richEscaped(backup)));
    // Kept in a variable because the same form is sent again after stale conflict data has been
    // removed.
    const ChangeForm load = loadForm(partition, backup, same, loadedBackup());
    CommandEnd loaded = runStep(load);
    if (!running)
        return;
    // Exit code 1 alone is not enough, the last line must match too. With no output the index is
    // -1, for which value() returns an empty string, so the test is false.
    if (loaded.exitCode() == 1 && loaded.output().value(loaded.output().size() - 1) == staleConflicts) {
        QMessageBox box(QMessageBox::Question, boxTitle,
                        staleConflicts + tr(". The %1 cannot proceed unless you remove the data.<br><br>Do you want to "
                                            "remove all the conflict resolution data and restart the %1 task?")
                                             .arg(subCommand),
                        QMessageBox::Yes | QMessageBox::No, progress);
        box.setTextFormat(Qt::RichText);
        box.setObjectName(QStringLiteral("staleConflictData"));
        box.setDefaultButton(QMessageBox::Yes);
        if (execOwned(box) != QMessageBox::Yes) {
            reportFailure(tr("Conflicts resolution data in /data/restore already exist. Resolve the conflicts from the "
                             "Velkor systems tab first."));
            return;
        }
        // A failed removal shows in the load's own answer.
        runStep(restoreDataRemovalForm());
        if (!running)
            return;
        // Tried a second time only. If the data is still there, the answer is now an ordinary
        // failure and is reported below.
        loaded = runStep(load);
        if (!running)
            return;
    }
    if (loaded.exitCode() != 0) {
        reportFailure(tr("Error occured while running system %1 from backup.").arg(actionWord()));
        return;
    }
    // Reached only after an exit code of 0. From here runState() lists the steps in notDone.
    reached = Loaded;
    // What the post-installation does unless the user chooses otherwise.
    notDone = {{applyConfigurationForm(partition).words, tr("generating and applying its configuration")},
               {SystemManager::defaultPartitionForm(partition).words,
                tr("setting partition %1 the default choice in the boot manager").arg(partition)}};
    // Conflicts are looked for only after an upgrade. The run itself goes on, as running is still
    // true for the caller.
    if (same)
        return;
    progress->append(tr("Resolve system conflicts..."));
    // The dialog's findings are read before it is shown, so its constructor has to have collected
    // them.
    SystemResolveConflicts dialog(connection, progress);
    if (!running || !progress)
        return;
    // Tested before noConflicts, so that a list that could not be read is reported as such. The
    // run goes on with the remaining steps.
    if (!dialog.unreadList.isEmpty()) {
        // Never taken for no conflicts: they may be there still, for a later resolution.
        progress->append(QStringLiteral("<span style='color:#aa3300'>%1</span>")
                             .arg(richEscaped(dialog.unreadList + QLatin1Char(' ')
                                              + tr("The file conflicts were not resolved: resolve them with Resolve "
                                                   "conflicts in the system manager."))));
        return;
    }
    if (dialog.noConflicts) {
        progress->append(tr("No file conflicts appeared during the upgrade, skipping conflict resolution."));
        return;
    }
    execOwned(dialog);
    if (!running)
        return;
    // A resolution whose end was not seen: nothing after it starts before its end.
    const CommandEnd resolved = dialog.resolveEnd;
    // Three cases make the run wait: the end was not confirmed, the resolution was refused, or a
    // command on the same things is known to be possibly still running.
    if (resolved.unconfirmed() || resolved.kind() == CommandEnd::Refused
        || (connection && ChangingCommand::knownToMayRun(connection->parameters, dialog.resolveTouched()))) {
        if (!awaitResolution(dialog.resolveTouched(), dialog.resolveWords()))
            return;
        // Recorded only for an unconfirmed end, since a refused resolution did not run and has no
        // unseen outcome.
        if (resolved.unconfirmed())
            unseenCommand = dialog.resolveWords();
    }
}

bool SystemUpgradeWizard::awaitResolution(const QList<Touched> &touched, const QString &words)
{
    // Asks the appliance anew in each round. It ends when nothing touching the same things runs
    // any more, when the user stops, or when the run or the connection has gone.
    for (;;) {
        if (!running || !connection)
            return false;
        const QString runs = ChangingCommand::refusal(connection, touched, progress);
        // The inquiry can let an abort through, so running is tested before its answer is used.
        if (!running)
            return false;
        if (runs.isEmpty())
            return true;
        QMessageBox box(QMessageBox::Warning, boxTitle,
                        runs + QLatin1String("\n\n")
                            + tr("The %1 goes on with its remaining steps once it has ended: choose Look again then. "
                                 "Stop here ends the %1 without them.")
                                  .arg(actionWord()),
                        QMessageBox::NoButton, progress ? static_cast<QWidget *>(progress) : this);
        box.setObjectName(QStringLiteral("awaitResolution"));
        box.setTextFormat(Qt::PlainText);
        QPushButton *again = box.addButton(tr("Look again"), QMessageBox::AcceptRole);
        box.addButton(tr("Stop here"), QMessageBox::RejectRole);
        box.setDefaultButton(again);
        execOwned(box);
        if (!running)
            return false;
        // Closing the box counts as Stop here. The wizard then ends without a way back, because
        // the resolution may still be writing.
        if (box.clickedButton() != again) {
            endWhileItMayRun(tr("The %1 stopped before its remaining steps: \"%2\" may still run on Velkor. Do not "
                                "start another action into partition %3 before it has ended.")
                                 .arg(actionWord(), words)
                                 .arg(field(QStringLiteral("partition")).toInt()));
            return false;
        }
    }
}

ChangeForm SystemUpgradeWizard::checkConfigurationForm()
{
    // Looks for checkcfg in what sysmgr prints when called without arguments. A system without
    // that command runs true instead, whose exit code 0 lets accept() go on. The user is shown
    // only the short form.
    return {{QStringLiteral("if sysmgr 2>&1 | grep -q checkcfg ; then sysmgr checkcfg ; else true ; fi")},
            QStringLiteral("sysmgr checkcfg"),
            {Touched::configuration()}};
}

ChangeForm SystemUpgradeWizard::installForm(int partition, const QString &image)
{
    // The image is appended after arg() has filled in the partition, so a percent sign in its name
    // is not taken for a placeholder.
    return {QStringLiteral("sysmgr -b install -n %1 ").arg(partition) + shellQuoteOperand(image),
            {Touched::partition(partition), Touched::installation(partition), Touched::image(image)}};
}

ChangeForm SystemUpgradeWizard::loadForm(int partition, const QString &name, bool same, const Touched &file)
{
    // For partition 2 and a backup of another version this gives "sysmgr -b upgrade 2" followed by
    // the quoted name.
    return {QStringLiteral("sysmgr -b %1 %2 ").arg(same ? QStringLiteral("restore") : QStringLiteral("upgrade")).arg(partition) +
                shellQuoteOperand(name),
            {Touched::partition(partition), Touched::installation(partition).unnamed(), file, Touched::restoreData()}};
}

ChangeForm SystemUpgradeWizard::restoreDataRemovalForm()
{
    // File flags can keep rm from deleting, so they are cleared first. The semicolon lets rm run
    // even when chflags fails, and the exit code is that of rm.
    return {QStringLiteral("chflags -R 0 /data/restore ; rm -rf /data/restore"), {Touched::restoreData()}};
}

ChangeForm SystemUpgradeWizard::ownBackupRemovalForm(const QString &path)
{
    // The command carries the quoted path, while the words shown to the user carry it plain.
    return {{QStringLiteral("rm ") + shellQuote(path)}, QStringLiteral("rm ") + path, {Touched::backupFile(path)}};
}

ChangeForm SystemUpgradeWizard::applyConfigurationForm(int partition)
{
    // loadBackup() uses this form's words as the key in notDone, and runState() tests how they
    // begin, so a change here has to be made there too.
    return {QStringLiteral("sysmgr -b applycfg %1").arg(partition),
            {Touched::partition(partition), Touched::installation(partition).unnamed()}};
}
