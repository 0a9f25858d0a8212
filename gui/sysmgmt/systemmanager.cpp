#include "gui/sysmgmt/systemmanager.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/sysmgmt/runprogress.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/configlock.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <functional>
#include <QDebug>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {
const QString boxTitle = QStringLiteral("Velkor GUI");

// Words that name the appliance's files and commands: plain text.
void plainWarning(QWidget *window, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, boxTitle, text, QMessageBox::Ok, window);
    box.setObjectName(QStringLiteral("commandEnd"));
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
}

// A lost end comes while the connection fails its queue at the death: what the window says
// and reads anew waits for the next turn, so that a new listing goes to a new session.
void afterTheDeath(QObject *window, const CommandEnd &end, std::function<void()> then)
{
    if (end.unconfirmed() || end.kind() == CommandEnd::NotSent)
        QMetaObject::invokeMethod(window, std::move(then), Qt::QueuedConnection);
    else
        then();
}
} // namespace

SystemManager::SystemManager(QWidget *parent, bool editable, SSHConnection *connection, Page page)
    : QDialog(parent), Geom(QStringLiteral("systemmanager"), this)
{
    remoteFiles = new RemoteFilesManager(connection);
    setupUi(this);
    // Their rows' tooltips tell a backup's and an image's parts (backupInfo, imageInfo).
    markRichToolTips(tvBackups);
    markRichToolTips(tvImages);
    parentConnection = connection;
    titleBase = windowTitle();
    setEditable(editable);

    connect(btnInstall, &QPushButton::clicked, this, &SystemManager::install);
    connect(btnRestoreSame, &QPushButton::clicked, this, &SystemManager::restore);
    connect(btnRestoreNew, &QPushButton::clicked, this, &SystemManager::restoreToNew);
    connect(btnUpgrade, &QPushButton::clicked, this, &SystemManager::upgrade);
    connect(btnResolve, &QPushButton::clicked, this, &SystemManager::resolveConflicts);
    connect(btnUpgradeCfg, &QPushButton::clicked, this, &SystemManager::upgradeCfg);
    connect(btnReboot, &QPushButton::clicked, this, &SystemManager::rebootFirewall);
    connect(btnBackup, &QPushButton::clicked, this, &SystemManager::backup);
    connect(btnChangeTitle, &QPushButton::clicked, this, &SystemManager::changePartitionTitle);
    connect(btnToggleBootable, &QPushButton::clicked, this, &SystemManager::toggleBootable);
    connect(btnDefault, &QPushButton::clicked, this, &SystemManager::setDefaultPartition);
    connect(cbUpdateDefault, &QCheckBox::clicked, this, &SystemManager::rebootChangesDefault);
    connect(btnRestore, &QPushButton::clicked, this, &SystemManager::restore);
    connect(btnDownloadBackup, &QPushButton::clicked, this, &SystemManager::downloadBackup);
    connect(btnUploadBackup, &QPushButton::clicked, this, &SystemManager::uploadBackup);
    connect(btnRemoveBackup, &QPushButton::clicked, this, &SystemManager::removeBackup);
    connect(btnSaveDescription, &QPushButton::clicked, this, qOverload<>(&SystemManager::backupSaveDescription));
    connect(tvBackups, &QTreeWidget::currentItemChanged, this, &SystemManager::backupDescription);
    connect(btnInstallImage, &QPushButton::clicked, this, &SystemManager::install);
    connect(btnDownloadImg, &QPushButton::clicked, this, &SystemManager::downloadImage);
    connect(btnUploadImg, &QPushButton::clicked, this, &SystemManager::uploadImage);
    connect(btnRemoveImg, &QPushButton::clicked, this, &SystemManager::removeImages);
    connect(btnRemoveImgOlder, &QPushButton::clicked, this, &SystemManager::removeImagesOlder);

    if (connection)
        progressLabel->setText(
            tr("Connecting to %1").arg(connection->parameters.host + QLatin1Char(':') + connection->parameters.port));
    if (connection) {
        // When the shell dies every queued task fails; the next task reconnects.
        this->connection = connection->create(this, false, nullptr, 11);
        connect(this->connection, &SSHConnection::successfullyConnected, this, &SystemManager::connectionResult,
                Qt::QueuedConnection);
        connect(this->connection, &SSHConnection::finished, this, &SystemManager::connectionResult,
                Qt::QueuedConnection);
        connect(this, &QDialog::rejected, this->connection, &QProcess::kill, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, &SystemManager::connectionResult, Qt::QueuedConnection);
    }

    tabWidget->setCurrentIndex(page);
    restoreGeom(0, 0);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
}

SystemManager::~SystemManager()
{
    // The connection's end fails its queued tasks, whose ends would still reach this window:
    // the doors go first (a command that runs on stays remembered), then the connection.
    for (ChangingCommand *door : findChildren<ChangingCommand *>(Qt::FindDirectChildrenOnly)) {
        disconnect(door, nullptr, this, nullptr);
        delete door;
    }
    // An end told on the next turn is told to nobody now (the lock's release below turns
    // the event loop).
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    delete connection;
    // Nor what the end of its listings would say.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    qDeleteAll(finishedTasks);
    delete remoteFiles;
}

void SystemManager::done(int result)
{
    if (locker && locker->isLocked())
        locker->unlock();
    QDialog::done(result);
}

void SystemManager::connectionResult()
{
    if (connection) {
        disconnect(connection, &SSHConnection::successfullyConnected, this, &SystemManager::connectionResult);
        disconnect(connection, &SSHConnection::finished, this, &SystemManager::connectionResult);
    }
    if (connection && connection->state == SSHConnection::Connected) {
        if (editable) {
            locker = new VelkorLocker(connection, parentConnection, false, false, this);
            connect(this, &QDialog::rejected, locker, &VelkorLocker::cancel);
            connect(locker, &VelkorLocker::progress, progressLabel, &QLabel::setText);
            connect(locker, &VelkorLocker::lockSucceeded, this, &SystemManager::initialize);
            connect(locker, &VelkorLocker::lockFailed, this, &QDialog::reject);
            locker->lock(PlainLock);
        } else {
            initialize();
        }
        return;
    }
    QString reason = connection ? connection->errorText.trimmed() : QString();
    if (reason.isEmpty())
        reason = tr("The reason is unknown");
    OwnedMsgBox::critical(this, boxTitle, tr("Connection failed:\n\n%1.").arg(reason));
    reject();
}

void SystemManager::initialize()
{
    if (CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS")) && locker)
        setEditable(locker->isLocked());
    else
        setEditable(editable);
    refreshPartitions();
    refreshBackups();
    refreshImages();
    progressLabel->setText(tr("Gathering information. Please wait..."));
}

void SystemManager::setEditable(bool e)
{
    editable = e;
    setWindowTitle(e ? titleBase : titleBase + tr(" (read-only)"));
    const QList<QWidget *> widgets{btnInstall,        btnRestoreSame,  btnRestoreNew,      btnUpgrade,
                                   cbUpdateDefault,   btnBackup,       btnChangeTitle,     btnToggleBootable,
                                   btnDefault,        gbMiscActions,   gbBackupDescription, btnRestore,
                                   btnDownloadBackup, btnUploadBackup, btnRemoveBackup,    btnInstallImage,
                                   btnDownloadImg,    btnUploadImg,    btnRemoveImg,       btnRemoveImgOlder};
    for (QWidget *w : widgets)
        w->setEnabled(e);
}

void SystemManager::showCommandError(const QStringList &output, const QString &message)
{
    QString text = message;
    if (!output.isEmpty()) {
        QStringList lines = output;
        text += QStringLiteral("<br>Command output:<br><em>") + htmlEscape(lines).join(QStringLiteral("<br>"))
                + QStringLiteral("</em>");
    }
    QMessageBox box(QMessageBox::Warning, boxTitle, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    execOwned(box);
}

SSHTaskEnBlock *SystemManager::queue(const QString &command, const char *slot)
{
    return queue(QStringList{command}, slot);
}

SSHTaskEnBlock *SystemManager::queue(const QStringList &commands, const char *slot)
{
    // A result slot may open a box whose event loop runs while the task still emits, so a
    // task goes only once its slot has returned: when the next one is queued.
    qDeleteAll(finishedTasks);
    finishedTasks.clear();
    auto *task = commands.size() == 1 ? new SSHTaskEnBlock(QString(), commands.first(), this, false)
                                      : new SSHTaskEnBlock(QString(), commands, this, false);
    if (slot)
        connect(task, SIGNAL(done(QStringList, int)), this, slot);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
            [this, task] { finishedTasks << task; });
    if (connection)
        connection->addTask(task);
    return task;
}

ChangingCommand *SystemManager::runChange(const ChangeForm &form, std::function<void(const CommandEnd &)> then)
{
    auto *door = new ChangingCommand(connection, QString(), form, this, this);
    // Told on the next turn: a refusal ends the door inside start(), a lost end inside the
    // connection's failing of its queue; the door goes once it has returned.
    connect(door, &ChangingCommand::ended, this, [this, door, then](const CommandEnd &end) {
        QMetaObject::invokeMethod(this, [door, then, end] {
            door->deleteLater();
            then(end);
        }, Qt::QueuedConnection);
    });
    door->start();
    return door;
}

void SystemManager::changeEnded(const CommandEnd &end, const QString &failure, void (SystemManager::*refresh)())
{
    setCursor(Qt::ArrowCursor);
    if (end.exited() && end.exitCode() != 0) {
        showCommandError(end.output(), failure);
        return;
    }
    // Not sent, refused, or lost: the door's words; whatever it did, the list says the rest.
    ChangingCommand::tellEnd(end, this);
    if (end.kind() != CommandEnd::Refused)
        (this->*refresh)();
}

void SystemManager::listingAnswered()
{
    if (refreshCount > 0)
        --refreshCount;
    refreshWidget->setVisible(refreshCount != 0);
}

void SystemManager::listingNotRead(Page page, QTreeWidget *tree, const QString &text)
{
    unreadListings.insert(page, text);
    showNotRead(tree, text);
    if (page == Systems)
        cbUpdateDefault->setEnabled(false);
    // Said on the next turn: the listings of a lost session fail together, inside the
    // connection's failing of its queue.
    if (!unreadBoxDue)
        tellUnreadListingsSoon();
}

void SystemManager::tellUnreadListingsSoon()
{
    unreadBoxDue = true;
    QMetaObject::invokeMethod(this, [this] {
        if (unreadBoxDue)
            tellUnreadListings();
    }, Qt::QueuedConnection);
}

void SystemManager::listingRead(Page page, QTreeWidget *tree)
{
    unreadListings.remove(page);
    tree->setEnabled(true);
    if (page == Systems)
        cbUpdateDefault->setEnabled(editable);
}

void SystemManager::tellUnreadListings()
{
    // A closed window's listings end with its connection: nobody waits for them.
    if (unreadListings.isEmpty() || !isVisible()) {
        unreadBoxDue = false;
        return;
    }
    // Told by this box: a loss while it is shown waits for it.
    unreadBoxDue = true;
    const QMap<int, QString> told = unreadListings;
    QMessageBox box(QMessageBox::Warning, boxTitle,
                    QStringList(told.values()).join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                        + tr("What was not read is not shown. Retry reads it again."),
                    QMessageBox::Retry | QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("listingNotRead"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    const bool retry = execOwned(box) == QMessageBox::Retry;
    unreadBoxDue = false;
    if (!retry) {
        // What was lost while the box was shown.
        if (!unreadListings.isEmpty() && unreadListings != told)
            tellUnreadListingsSoon();
        return;
    }
    const QList<int> pages = unreadListings.keys();
    if (pages.contains(Systems))
        refreshPartitions();
    if (pages.contains(Backups))
        refreshBackups();
    if (pages.contains(Images))
        refreshImages();
}

void SystemManager::warn(const QString &text)
{
    RichMessageBox::warning(this, boxTitle, text, QMessageBox::Ok);
}

bool SystemManager::ask(const QString &text, bool yesDefault)
{
    return RichMessageBox::question(this, boxTitle, text, QMessageBox::Yes | QMessageBox::No,
                                    yesDefault ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

bool SystemManager::runWizard(int mode, int imageFilter, const QString &preselectedImage)
{
    if (!unreadListings.isEmpty()) {
        tellUnreadListings();
        return false;
    }
    SystemUpgradeWizard wizard(this, connection, partitionsList, backupsList, mode, imageFilter, preselectedImage);
    execOwned(wizard);
    return true;
}

// The wizard runs modally; whatever it did, the lists are read again afterwards.
void SystemManager::upgrade()
{
    if (!runWizard(SystemUpgradeWizard::Upgrade, 0, QString()))
        return;
    refreshPartitions();
    refreshImages();
    refreshBackups();
}

void SystemManager::restoreToNew()
{
    if (!runWizard(SystemUpgradeWizard::RestoreToNew, 0, QString()))
        return;
    refreshPartitions();
    refreshImages();
    refreshBackups();
}

void SystemManager::restore()
{
    int mode = SystemUpgradeWizard::RestoreToNew;
    if (tabWidget->currentIndex() == Backups && tvBackups->currentItem()) {
        // Not from a file a backup still writes (any client's): the door's look says which.
        const QString name = tvBackups->currentItem()->data(0, Qt::UserRole).toString();
        if (connection && ChangingCommand::refuse(connection, {backupFileTouched(backupsFinished, name)}, this))
            return;
        // Known by its name: a listing during the look replaces the rows. One no longer listed
        // is chosen in the wizard.
        if (const qsizetype row = backupsList.indexOf(name); row >= 0)
            mode = int(row);
    }
    if (!runWizard(mode, 1, QString()))
        return;
    refreshPartitions();
    refreshImages();
    refreshBackups();
}

void SystemManager::install()
{
    QString preselected;
    if (tabWidget->currentIndex() == Images) {
        if (QTreeWidgetItem *item = tvImages->currentItem()) {
            if (item->text(0) == QLatin1String("no")) {
                warn(tr("Only installable images may be selected for installation. Installable images are marked "
                        "'yes' in the first column."));
                return;
            }
            preselected = item->text(3);
        }
    }
    if (!runWizard(SystemUpgradeWizard::Install, 2, preselected))
        return;
    refreshPartitions();
    refreshImages();
}

void SystemManager::resolveConflicts()
{
    SystemResolveConflicts dialog(connection, this);
    // Not read: its box said so, and nothing is said to be resolved or not.
    if (!dialog.unreadList.isEmpty())
        return;
    if (dialog.noConflicts) {
        RichMessageBox::information(this, boxTitle,
                                    tr("There are no file conflicts that need to be resolved.<br>Conflicts only appear "
                                       "after upgrading customized Velkor system to newer version."),
                                    QMessageBox::Ok);
        return;
    }
    execOwned(dialog);
}

int SystemManager::currentPartitionRow() const
{
    QTreeWidgetItem *item = tvPartitions->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void SystemManager::upgradeCfg()
{
    if (!tvPartitions->currentItem()) {
        warn(tr("You must select the partition on which you want to upgrade the configuration."));
        return;
    }
    const int n = currentPartitionRow();
    if (n == currentPartition) {
        warn(tr("You cannot upgrade configuration on the running system! Please select other than the current "
                "partition."));
        return;
    }
    // Refused beside a backup, an installation or an upgrade into that partition, also one
    // that a client which died left running.
    startLongJob(tr("Velkor GUI - Configuration upgrade..."),
                 tr("Do you really want to stop the conversion of the configuration?<br><br>"
                    "<span style='color:#cb0000'>If you choose <b>Yes</b> the configuration of the selected "
                    "partition will not be converted.</span>"),
                 upgradeConfigurationForm(n),
                 [this](const CommandEnd &end) { configurationUpgraded(end); });
}

// The progress window and door of a backup or a configuration upgrade; closing the window
// while the job runs aborts it. A refused start opens no window.
void SystemManager::startLongJob(const QString &title, const QString &closeQuestion, const ChangeForm &form,
                                 std::function<void(const CommandEnd &)> then)
{
    if (longJob && longJob->isRunning())
        return;
    delete backupProgress;
    delete longJob;
    backupAborted = false;
    endWaiting = false;
    pendingBackupFile.clear();
    longJobThen = std::move(then);
    longJob = new ChangingCommand(connection, QString(), form, this, this);
    connect(longJob, &ChangingCommand::partialOutput, this, [this](const QStringList &lines) {
        for (const QString &line : lines) {
            const QString name = announcedBackupFile(line);
            if (name.isEmpty() || !pendingBackupFile.isEmpty())
                continue;
            pendingBackupFile = name;
            noteBackupFile(name);
            longJob->addTouched(Touched::backupFile(backupFilePath(name)));
        }
    });
    connect(longJob, &ChangingCommand::ended, this,
            [this](const CommandEnd &end) { afterTheDeath(this, end, [this, end] { longJobEnded(end); }); });
    longJob->start();
    // Refused, or not sent: its end says so, with no window.
    if (!longJob || !longJob->isRunning())
        return;
    backupProgress = openAbortableProgress(this, title, closeQuestion, false);
    if (longJob->task())
        longJob->task()->setLogWidget(backupProgress->textEdit());
    connect(backupProgress, &RestartProgress::finished, this, &SystemManager::aborted);
    connect(backupProgress, &RestartProgress::stayed, this, [this] {
        if (endWaiting)
            QMetaObject::invokeMethod(this, [this] {
                if (!endWaiting)
                    return;
                endWaiting = false;
                longJobThen(waitingEnd);
            }, Qt::QueuedConnection);
    });
}

void SystemManager::longJobEnded(const CommandEnd &end)
{
    if (backupAborted) {
        abortedJobEnded(end);
        return;
    }
    // Not started: no window was opened.
    if (!backupProgress) {
        ChangingCommand::tellEnd(end, this);
        return;
    }
    // Its session went while the abort question is shown: the answer decides. One that has
    // ended leaves nothing to stop: the question goes, and the end is told.
    if (backupProgress->closing) {
        waitingEnd = end;
        endWaiting = true;
        if (!end.mayStillRun())
            backupProgress->endQuestion();
        return;
    }
    longJobThen(end);
}

void SystemManager::finishLongJob(const QString &html, bool succeeded)
{
    if (!backupProgress)
        return;
    disconnect(backupProgress, &RestartProgress::finished, this, &SystemManager::aborted);
    backupProgress->setButtonText(tr("Ok"), QString());
    backupProgress->setFinished(true, true);
    // A full bar only over a command seen to end well.
    if (!succeeded) {
        backupProgress->setRange(0, 1);
        backupProgress->setValue(0);
    }
    backupProgress->append(html);
}

// The door's words for an end that was not the command's exit, in the progress window.
void SystemManager::finishUnconfirmed(const CommandEnd &end)
{
    finishLongJob(QStringLiteral("<span style='color:#aa3300'>") + richEscaped(end.text())
                      + QStringLiteral("</span>"),
                  false);
}

void SystemManager::configurationUpgraded(const CommandEnd &end)
{
    if (!end.exited()) {
        finishUnconfirmed(end);
        return;
    }
    if (end.succeeded())
        finishLongJob(tr("<span style='color:#33aa00'>Current system configuration has been successfully "
                         "converted to a valid configuration of the newly installed Velkor system.</span>"),
                      true);
    else
        finishLongJob(tr("<span style='color:#aa3300'>Error occured while converting the configuration.</span>"), true);
}

void SystemManager::aborted()
{
    backupAborted = true;
    if (!longJob)
        return;
    if (endWaiting) {
        // The session went while the question was shown: what may still run is stopped now
        // (its end follows); what has ended is the end.
        endWaiting = false;
        const CommandEnd end = waitingEnd;
        if (end.mayStillRun())
            longJob->abort();
        else
            abortedJobEnded(end);
        return;
    }
    longJob->abort();
}

void SystemManager::abortedJobEnded(const CommandEnd &end)
{
    // The partial file goes only when this run was stopped; an exit of its own or an end
    // not seen leaves the file to the user.
    if (end.kind() == CommandEnd::Stopped) {
        removePendingBackupFile();
        return;
    }
    if (end.kind() == CommandEnd::NotSent)
        return;
    if (!end.exited()) {
        QString text = end.text();
        if (!pendingBackupFile.isEmpty())
            text += QLatin1Char('\n')
                    + tr("The partly written backup %1 was not deleted. Delete it once the command has ended.")
                          .arg(pendingBackupFile);
        plainWarning(this, text);
    }
    refreshBackupsAfterLook(false);
}

// The file of this window's stopped backup, unless another run of this client may write a
// file of that name or any backup (one lost before): its file is never removed. Another
// client's backup cannot have started beside this one: its start looks at the processes.
void SystemManager::removePendingBackupFile()
{
    if (pendingBackupFile.isEmpty()) {
        refreshBackupsAfterLook(false);
        return;
    }
    const QString name = pendingBackupFile;
    pendingBackupFile.clear();
    runChange(
        partlyWrittenRemovalForm(name),
        [this, name](const CommandEnd &end) {
            if (end.kind() == CommandEnd::Refused)
                plainWarning(this, tr("The partly written backup %1 was not deleted: %2").arg(name, end.text()));
            else if (!end.exited())
                plainWarning(this, end.text());
            else if (end.exitCode() != 0)
                showCommandError(end.output(),
                                 tr("The partly written backup %1 could not be deleted.").arg(richEscaped(name)));
            refreshBackupsAfterLook(false);
        });
}

void SystemManager::rebootFirewall()
{
    if (!connection)
        return;
    if (!ask(tr("Do you really want to reboot Velkor?<br><br><span style='color:#cb0000'>Rebooting Velkor stops all "
                "the communication from the internal network and you will have to restart the GUI to connect to "
                "Velkor again.</span>"),
             false))
        return;
    // A reboot ends whatever runs: not while a command of any client may still run there. The
    // lock and the window go only once it goes ahead.
    if (!connection || ChangingCommand::refuse(connection, rebootForm().touched, this))
        return;
    if (locker && locker->isLocked())
        locker->unlock();
    if (connection) {
        ChangingCommand reboot(connection, QString(), rebootForm(), this);
        ChangingCommand::tellEnd(reboot.exec(), this);
    }
    accept();
}

ChangeForm SystemManager::partlyWrittenRemovalForm(const QString &name)
{
    const QString path = backupFilePath(name);
    // Its partition's backup would be writing it: refused beside one.
    return {QStringLiteral("rm ") + shellQuote(path), {Touched::backupFile(path)}};
}

ChangeForm SystemManager::upgradeConfigurationForm(int partition)
{
    return {QStringLiteral("sysmgr -b upgradecfg %1").arg(partition),
            {Touched::partition(partition), Touched::installation(partition).unnamed()}};
}

ChangeForm SystemManager::rebootForm()
{
    return {QStringLiteral("reboot"), {Touched::appliance()}};
}

// Image identifiers: MMmmppTnn.YYYYMMDDhhmm.arch, read by position.
namespace {

int number(const QString &text, int position)
{
    bool ok = false;
    const int value = text.mid(position, 2).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString SystemManager::formatVersion(const QString &identifier)
{
    if (identifier.size() <= 8)
        return QString();
    QString version = QStringLiteral("%1.%2.%3")
                          .arg(number(identifier, 0))
                          .arg(number(identifier, 2))
                          .arg(number(identifier, 4));
    if (identifier.mid(6, 3) != QLatin1String("h00"))
        version += tr(".%1%2").arg(identifier.mid(6, 1)).arg(number(identifier, 7));
    return version;
}

QString SystemManager::releaseType(const QString &identifier)
{
    if (identifier.size() < 9)
        return QLatin1String("");
    const QString release = identifier.mid(7, 2);
    const QChar letter = identifier.at(6);
    if (letter == QLatin1Char('c'))
        return QStringLiteral("RC ") + release;
    if (letter == QLatin1Char('h'))
        return release == QLatin1String("00") ? QStringLiteral("release") : QStringLiteral("hotfix ") + release;
    if (letter == QLatin1Char('b'))
        return QStringLiteral("beta ") + release;
    return QLatin1String("");
}

QString SystemManager::shortVersion(const QString &identifier)
{
    if (identifier.size() < 4)
        return QString();
    QString version = QStringLiteral("%1.%2").arg(number(identifier, 0)).arg(number(identifier, 2));
    if (const int patch = number(identifier, 4); patch != 0)
        version += QLatin1Char('.') + QString::number(patch);
    return version + QLatin1Char(' ') + releaseType(identifier);
}

QString SystemManager::imageInfo(const QString &identifier)
{
    // Rich text of the client's own, the appliance's names escaped in it.
    if (identifier.size() < 22)
        return richEscaped(identifier);
    const QString patch =
        identifier.mid(4, 2) == QLatin1String("00") ? QString() : QLatin1Char('.') + QString::number(number(identifier, 4));
    const QString date = identifier.mid(10, 4) + QLatin1Char('/') + identifier.mid(14, 2) + QLatin1Char('/')
                         + identifier.mid(16, 2) + QLatin1Char(' ') + identifier.mid(18, 2) + QLatin1Char(':')
                         + identifier.mid(20, 2);
    const QString architecture = identifier.section(QLatin1Char('.'), 2, 2);
    return QStringLiteral("Velkor version: <em>") + QString::number(number(identifier, 0)) + QLatin1Char('.')
           + QString::number(number(identifier, 2)) + patch + QLatin1Char(' ') + releaseType(identifier)
           + QStringLiteral("</em><br>Build date: <em>") + richEscaped(date)
           + QStringLiteral("</em><br>Architecture: <em>") + richEscaped(architecture) + QStringLiteral("</em>");
}

QString SystemManager::backupInfo(const QString &backupName)
{
    const QStringList fields = backupName.split(QLatin1Char('-'));
    const QString stamp = fields.value(3).section(QLatin1Char('.'), 0, 0);
    if (backupName.size() < 12)
        return richEscaped(backupName);
    const QString date = stamp.mid(0, 4) + QLatin1Char('/') + stamp.mid(4, 2) + QLatin1Char('/') + stamp.mid(6, 2)
                         + QLatin1Char(' ') + stamp.mid(8, 2) + QLatin1Char(':') + stamp.mid(10, 2);
    return QStringLiteral("Partition: <em>") + richEscaped(fields.value(2)) + QStringLiteral("</em><br>Date: <em>")
           + richEscaped(date)
           + QStringLiteral("</em><br>Backup for system:<div style='margin: 10px; padding: 10px;'>")
           + imageInfo(fields.value(1)) + QStringLiteral("</div>");
}
