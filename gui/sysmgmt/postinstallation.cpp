// How an upgrade or a restore ends: the partition's title, the conversion of the loaded
// configuration, its generation and application (with a review), the default boot
// choice and the reboot.
#include "gui/editor/commitprocedure.h"
#include "gui/kit/plaintext.h"
#include "gui/editor/fileeditor.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/configlock.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sendablefield.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

// The text goes in as markup, so callers pass command output and error texts through richEscaped()
// first; fixed translated sentences go in as they are.
QString red(const QString &text)
{
    return QStringLiteral("<span style='color:#aa3300'>") + text + QStringLiteral("</span>");
}

QString green(const QString &text)
{
    return QStringLiteral("<span style='color:#33aa00'>") + text + QStringLiteral("</span>");
}

// A reviewed configuration that did not reach the appliance: a private copy that outlives
// the wizard and the program's own temporary files. Empty when none could be written, with
// the reason in *why.
QString keepEditedCopy(RemoteFile *file, int partition, QString *why)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // mkpath() also succeeds when the folder is there already, so a later copy passes here too.
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        *why = dir.isEmpty() ? QStringLiteral("no folder for it is known")
                             : QStringLiteral("the folder %1 cannot be made").arg(dir);
        return QString();
    }
    // Done on every call, so a folder made earlier is narrowed to its owner as well. The execute
    // bit is what lets the owner enter it.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Partition 2 gives velkor-partition2-, eight date digits, a dash, six time digits and .cml,
    // so copies made at different seconds do not overwrite each other. The arguments fill only the
    // literal; dir is joined afterwards, so a percent sign in it is left alone.
    const QString path = dir + QStringLiteral("/velkor-partition%1-%2.cml")
                                   .arg(partition)
                                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    // Kept only once every byte reached the disk: a full disk keeps nothing, and says so.
    *why = saveLocalFile(path, file->data(), LocalSave::OwnerOnly);
    return why->isEmpty() ? path : QString();
}

} // namespace

// Works in three parts: read the present title, ask in a dialog what to do, then run the chosen
// steps in a fixed order. Nearly every call here waits while events are handled, and the run can
// end during such a wait. That is why running is looked at again after each one, and a run found
// ended returns at once without a summary.
void SystemUpgradeWizard::postInstallation(int partition)
{
    const QString word = actionWord();
    QString title;
    // The title byte for byte: what a shell's read or echo would strip, expand or take for
    // an option ("-n", blanks at either end, backslashes) stays. It is only a proposal: one
    // whose session went is read again on a new session, one Velkor could not give is none.
    const QString titleWords = tr("the title of partition %1").arg(partition);
    // At most two rounds. An answer or a command that exited leaves the loop; only a lost session
    // leads to the second round, and losing that one too stops the run.
    for (int attempt = 1;; ++attempt) {
        // For partition 2, sed turns "F2: Main" or "2: Main" into "Main" and prints nothing for
        // other lines. Only one blank after the colon is taken off, so "2:  Main" keeps its second
        // blank as part of the title.
        SSHTaskEnBlock read(QString(), QStringLiteral("bootmgr | sed -n 's/^F\\{0,1\\}%1: \\{0,1\\}//p'").arg(partition),
                            this, false);
        read.exec(connection);
        if (!running || !progress)
            return;
        if (const std::optional<QStringList> answer = read.successfulAnswer()) {
            // Only the first line counts. With no line for this partition the list is empty and
            // value(0) gives an empty title instead of failing.
            title = answer->value(0);
            break;
        }
        // The command ran but gave no usable answer, so asking again is not worthwhile. The run
        // goes on with an empty proposal.
        if (read.exited()) {
            progress->append(red(richEscaped(read.noAnswerText(titleWords) + QLatin1Char(' ') + tr("No title is proposed."))));
            break;
        }
        // No title is proposed in place of one that was not read.
        if (attempt == 2) {
            stepLost = true;
            reportFailure(richEscaped(read.noAnswerText(titleWords)),
                          richEscaped(tr("The %1 stopped after the connection to Velkor was lost.").arg(word)) + QLatin1Char(' ')
                              + runState());
            return;
        }
        progress->append(red(richEscaped(read.noAnswerText(titleWords) + QLatin1Char(' ') + tr("It is read again on a new session."))));
    }

    QDialog dialog(progress);
    dialog.setObjectName(QStringLiteral("postInstallation"));
    dialog.setWindowTitle(tr("Post-installation Velkor configuration"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *titleRow = new QHBoxLayout;
    auto *customTitle = new QCheckBox(tr("&Customize partition title: "), &dialog);
    customTitle->setObjectName(QStringLiteral("customTitle"));
    auto *titleEdit = new QLineEdit(title, &dialog);
    titleEdit->setObjectName(QStringLiteral("titleEdit"));
    titleEdit->setEnabled(false);
    // A title longer than the field shows its beginning instead of its end.
    titleEdit->setCursorPosition(0);
    connect(customTitle, &QCheckBox::toggled, titleEdit, &QLineEdit::setEnabled);
    titleRow->addWidget(customTitle);
    titleRow->addWidget(titleEdit);
    layout->addLayout(titleRow);
    auto *upgradeConfiguration =
        new QCheckBox(tr("&Upgrade Velkor configuration to the current system version"), &dialog);
    upgradeConfiguration->setObjectName(QStringLiteral("upgradeConfiguration"));
    // The second dash-separated part of the backup's name is compared with the chosen image:
    // "a-9.1-b" gives "9.1", which differs from image "9.2", so the box is ticked and can be
    // changed. The test is for difference, not order. With equal versions the box is cleared and
    // locked, as there is nothing to convert.
    const bool newer = field(QStringLiteral("image")).toString() != backupName().section(QLatin1Char('-'), 1, 1);
    upgradeConfiguration->setChecked(newer);
    upgradeConfiguration->setEnabled(newer);
    layout->addWidget(upgradeConfiguration);
    auto *makeDefault =
        new QCheckBox(tr("&Set the newly installed system the default choice in the boot manager"), &dialog);
    makeDefault->setObjectName(QStringLiteral("makeDefault"));
    makeDefault->setChecked(true);
    layout->addWidget(makeDefault);
    auto *reboot = new QCheckBox(tr("&Reboot Velkor"), &dialog);
    reboot->setObjectName(QStringLiteral("reboot"));
    layout->addWidget(reboot);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
    // The title goes into the boot manager's command: refused here, before any step runs.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The title is tested only when it will be sent; with the box cleared, a proposed title
        // that could not be sent does not block OK. A refusal leaves the dialog open for
        // correction.
        if (!customTitle->isChecked() || !refuseUnsendable(&dialog, titleEdit, tr("The partition title")))
            dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const bool accepted = execOwned(dialog) == QDialog::Accepted;
    if (!running)
        return;
    // Cancel ends the run here: no step is carried out, summary stays empty, and
    // finishWithSuccess() at the end gets an empty text.
    running = accepted;

    QString summary;
    // The forms are made once, before the first step. The words stored in notDone are the same
    // ones later given to stepDone(), so an entry and its step have to come from the same form.
    if (running) {
        // The steps chosen, in their order; each leaves the list once it has been done.
        const ChangeForm title = SystemManager::titleForm(partition, titleEdit->text());
        const ChangeForm upgrade = SystemManager::upgradeConfigurationForm(partition);
        const ChangeForm setDefault = SystemManager::defaultPartitionForm(partition);
        notDone.clear();
        if (customTitle->isChecked())
            notDone.append({title.words, tr("setting the partition title")});
        if (upgradeConfiguration->isChecked())
            notDone.append({upgrade.words, tr("upgrading its configuration to the version of the new system")});
        // There is no box for this step: generating and applying the configuration belongs to each
        // accepted run.
        notDone.append({applyConfigurationForm(partition).words, tr("generating and applying its configuration")});
        if (makeDefault->isChecked())
            notDone.append({setDefault.words, tr("setting partition %1 the default choice in the boot manager").arg(partition)});
        if (reboot->isChecked())
            notDone.append({SystemManager::rebootForm().words, tr("rebooting Velkor")});
        // An optional step: a failure is said and the run goes on; false once the run ended.
        const auto optionalStep = [&](const ChangeForm &form, const QString &failure) {
            // Exit code 0 counts as done. Any other end is a mere failure only while the run still
            // goes on; it then sets stepFailed, which changes the closing summary.
            if (runStep(form).exitCode() == 0) {
                stepDone(form.words);
                return true;
            }
            if (!running)
                return false;
            progress->append(red(failure));
            stepFailed = true;
            return true;
        };
        // A cleared box skips the step through the short-circuit. A false result means that the
        // run is over, not that the step failed, so nothing more may be done or reported here.
        if (customTitle->isChecked()
            && !optionalStep(title, tr("Could not set the partition title.")))
            return;
        if (!running)
            return;
        if (upgradeConfiguration->isChecked()
            && !optionalStep(upgrade, tr("Could not upgrade the configuration to the version of the newly installed system.")))
            return;
        // Unlike the steps around it, this one is not optional. When it fails, the method returns
        // before the new system is made the default choice or Velkor is rebooted.
        if (!running || !applyConfiguration(partition) || !running)
            return;
        if (makeDefault->isChecked()
            && !optionalStep(setDefault, tr("Could not set the target partition the default choice in the boot manager.")))
            return;
        if (!running)
            return;
        if (reboot->isChecked()) {
            // A reboot meets every command that may still run on the appliance: looked for
            // first, so that a refused one keeps the configuration lock.
            QString notRebooted = connection ? ChangingCommand::refusal(connection, SystemManager::rebootForm().touched, progress)
                                             : tr("Velkor could not be rebooted.");
            if (!running)
                return;
            if (notRebooted.isEmpty()) {
                // The lock is given up only after the check has passed and before the reboot
                // command is started, while the session is still there to do it.
                if (systemManager && systemManager->locker && systemManager->locker->isLocked())
                    systemManager->locker->unlock();
                if (!running)
                    return;
                // Its session goes with it, so that its end is rarely seen.
                ChangingCommand rebooting(connection, QString(), SystemManager::rebootForm(), progress, this);
                const CommandEnd end = rebooting.exec();
                if (!running)
                    return;
                // Refused, not sent or ended with a positive code means no reboot. Any other end,
                // such as a session cut off by the reboot itself, is taken as a reboot under way.
                if (end.kind() == CommandEnd::Refused || end.kind() == CommandEnd::NotSent || end.exitCode() > 0)
                    notRebooted = end.exited() ? tr("Velkor could not be rebooted.") : end.text();
            }
            if (!notRebooted.isEmpty()) {
                progress->append(red(richEscaped(notRebooted)));
                summary = tr("The whole system %1 finished, but Velkor was not rebooted.").arg(word);
            } else {
                summary = tr("The whole system %1 finished. Velkor is being rebooted. Please reconnect the GUI after "
                             "the system is rebooted.")
                              .arg(word);
            }
        } else if (!unseenCommand.isEmpty()) {
            summary = tr("The whole system %1 finished; the outcome of \"%2\" is not known, its end was not seen.")
                          .arg(word, unseenCommand);
        } else if (stepFailed) {
            summary = tr("Some step(s) failed, but the whole system %1 finished successfully.").arg(word);
        } else {
            summary = tr("The whole system %1 finished successfully.").arg(word);
        }
    }
    // The summaries of the reboot branch do not mention a command whose end was not seen, so it is
    // added here. Without a reboot the branch above has already named it.
    if (!summary.isEmpty() && !unseenCommand.isEmpty() && reboot->isChecked())
        summary += QLatin1Char(' ') + tr("The outcome of \"%1\" is not known, its end was not seen.").arg(unseenCommand);
    const bool seen = unseenCommand.isEmpty();
    // Three forms: no text after Cancel, green when every end was seen, and uncoloured when one
    // was not. The last is escaped because it contains the words of a command; the green one is
    // made of fixed text and the action word.
    finishWithSuccess(summary.isEmpty() ? QString()
                      : seen         ? green(summary)
                                     : QStringLiteral("<span>") + richEscaped(summary) + QStringLiteral("</span>"));
}

// Returns true when the configuration was applied or the appliance does not offer this step, and
// false when the run must not go on. It looks at the usage text of sysmgr, fetches the
// configuration, offers a review, then repeats the application until it succeeds or the user gives
// up.
bool SystemUpgradeWizard::applyConfiguration(int partition)
{
    SSHTaskEnBlock usage(QString(), QStringLiteral("sysmgr"), this, false);
    usage.exec(connection);
    if (!running)
        return false;
    // Its usage ends with a non-zero code; only a usage that came says what is offered.
    const std::optional<QStringList> answer = usage.answer();
    if (!answer) {
        stepLost = true;
        reportFailure(richEscaped(usage.noAnswerText(tr("sysmgr's list of sub-commands"))),
                      richEscaped(tr("The %1 stopped after the connection to Velkor was lost.").arg(actionWord()))
                          + QLatin1Char(' ') + runState());
        return false;
    }
    bool offered = false;
    // The name anywhere in a line is enough, and one matching line settles it for the rest of the
    // list.
    for (const QString &line : *answer)
        offered = offered || line.contains(QLatin1String("applycfg"));
    // An appliance that cannot generate a partition's configuration this way.
    if (!offered) {
        // Marked as done although nothing ran, so that the step does not stay in the list of
        // things not done.
        stepDone(applyConfigurationForm(partition).words);
        return true;
    }

    // Partition 2 gives /2/usr/local/velkor/conf/velkor.cml: the new system's own file, not that
    // of the running one.
    auto *file = new RemoteFile(QStringLiteral("/%1/usr/local/velkor/conf/velkor.cml").arg(partition), connection,
                                QString(), this, QStringLiteral("VelkorGUItmp"), 1, 0, false, true);
    if (!running)
        return false;
    if (file->fetchFailed()) {
        // The same reason is shown twice: escaped in the progress window, which takes markup, and
        // as it is in the plain warning.
        const QString why = file->failureText();
        reportFailure(tr("Configuration of the newly installed system cannot be downloaded.") + QLatin1Char(' ')
                      + richEscaped(why));
        plainWarning(this, boxTitle,
                     tr("Velkor GUI could not download the configuration of the newly installed system. You may not "
                        "be able to boot into it.")
                         + QStringLiteral("\n\n") + why);
        return false;
    }
    // Answering No skips the review and applies the file as it stands on the partition. A review
    // that returns false stops the step before anything is generated.
    if (OwnedMsgBox::question(this, boxTitle,
                              tr("Do you want to review the configuration of the new system before generating and "
                                 "applying it to its partition?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes
        && !reviewConfiguration(file))
        return false;
    if (!running)
        return false;

    const ChangeForm apply = applyConfigurationForm(partition);
    // Each failed round leads through another review, which uploads and checks in what was
    // changed, so the next round works on the corrected file. The loop has no limit of its own;
    // the user's No ends it.
    for (;;) {
        // Its retry is for a failing generation; an end not seen has ended the run.
        const CommandEnd applied = runStep(apply);
        if (!running)
            return false;
        if (applied.exitCode() == 0) {
            stepDone(apply.words);
            return true;
        }
        if (OwnedMsgBox::warning(this, boxTitle,
                                 tr("Generation and application of the new configuration failed, do you want to review "
                                    "the system again and try to generate/apply it once more?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes) {
            reportFailure(tr("Generation and application of the new configuration failed."));
            return false;
        }
        if (!reviewConfiguration(file) || !running)
            return false;
    }
}

// True tells applyConfiguration() to go on: nothing was changed, the changes were discarded, or
// they were uploaded and checked in. False means that the run ended or that a failure has been
// reported.
bool SystemUpgradeWizard::reviewConfiguration(RemoteFile *file)
{
    // Returns once the user has closed the editor; the editor goes by itself.
    new FileEditor(file->fileName(), progress, tr("Edit new Velkor configuration"), true);
    if (!running)
        return false;
    if (!file->contentsChanged())
        return true;
    const QString typed = StringInputDialog::getText(
        this, tr("Velkor configuration RCS log message"),
        tr("You changed the configuration file, provide the description of the changes you made.\nPressing the "
           "Cancel button discards all the changes in the configuration file."),
        QString(), 2, 1, [](const QString &text) { return unsendableTextRefusal(tr("The RCS Log Message"), text); });
    // A null string stands for Cancel; isNull() keeps it apart from a text that is merely empty.
    // Nothing has been sent yet, so only the local copy needs putting back, and the run goes on
    // with the appliance's file.
    if (typed.isNull()) {
        QFile original;
        if (QString why; openRegularFile(original, file->originalFileName(), QIODevice::ReadOnly, &why))
            file->setData(original.readAll());
        return true;
    }
    const QString message = CommitProcedure::checkInMessage(typed);
    // Needed only for the name of a copy kept after a failure.
    const int partition = field(QStringLiteral("partition")).toInt();
    // The edits stay in the local copy; a failure keeps them where the user finds them.
    auto fail = [this, file, partition](const QString &what) {
        QString why;
        const QString kept = keepEditedCopy(file, partition, &why);
        const QString where = kept.isEmpty() ? tr("The edited configuration could not be saved locally: %1.").arg(why)
                                             : tr("The edited configuration is kept in %1.").arg(kept);
        reportFailure(what + QLatin1Char(' ') + richEscaped(where));
        OwnedMsgBox::warning(this, boxTitle, what + QLatin1Char('\n') + where, QMessageBox::Ok);
        return false;
    };
    // The upload has to come first, as the check-in works on the file at its remote path. If
    // either fails, the false result keeps applyConfiguration() from generating anything from it.
    if (!RemoteFilesManager::upload(connection, file->fileName(), file->remotePath(), nullptr)) {
        if (!running)
            return false;
        return fail(tr("The reviewed configuration could not be uploaded to the new system."));
    }
    if (!RemoteFilesManager::checkInFile(connection, file->remotePath(), message, nullptr)) {
        if (!running)
            return false;
        return fail(tr("The reviewed configuration could not be checked in on the new system."));
    }
    // Moved only after both steps succeeded, so that a repeated review counts changes from what
    // the appliance now holds.
    file->updateReferenceHash();
    return true;
}
