// The backups tab: the stored backups with their sizes and descriptions, creating,
// uploading, downloading and removing them.
#include "gui/sysmgmt/systemmanager.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotefsmodel.h"
#include "gui/kit/inputdialogs.h"
#include "gui/transport/remotename.h"
#include "gui/transport/sendablefield.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QDebug>
#include <QHash>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString backupDir = QStringLiteral("/data/backup/");

// The names of the files this process's backups announced.
QStringList &notedBackupFiles()
{
    static QStringList names;
    return names;
}

} // namespace

QString SystemManager::backupFilePath(const QString &name)
{
    return backupDir + name;
}

void SystemManager::noteBackupFile(const QString &name)
{
    if (!notedBackupFiles().contains(name))
        notedBackupFiles() << name;
}

QStringList SystemManager::backupFilesBeingWritten(const SSHConnectionParameters &params, bool look, QWidget *window)
{
    QStringList written;
    for (const QString &name : std::as_const(notedBackupFiles())) {
        const QList<Touched> file{Touched::backupFile(backupFilePath(name))};
        if (!ChangingCommand::knownToMayRun(params, file))
            continue;
        // The look forgets a writer that has ended.
        if (look && ChangingCommand::refusal(params, file, window).isEmpty())
            continue;
        written << name;
    }
    return written;
}

namespace {

// The partition a backup's name carries (velkor-IMAGE-PARTITION-YYYYMMDDhhmm.tbz).
QRegularExpressionMatch backupStamp(const QString &name)
{
    static const QRegularExpression stamp(QStringLiteral("-([0-9]+)-([0-9]{12})\\.[a-z]+$"));
    return stamp.match(name);
}

} // namespace

Touched SystemManager::backupFileTouched(const QStringList &finished, const QString &name, const QStringList &held)
{
    // A running backup writes the one file it holds open: seen holding another of its
    // partition, it writes none of the rest.
    const QString partition = backupStamp(name).captured(1);
    const bool othersHeld = !partition.isEmpty() && std::any_of(held.begin(), held.end(), [&](const QString &file) {
        return file != name && backupStamp(file).captured(1) == partition;
    });
    return Touched::backupFile(backupFilePath(name), !finished.contains(name) && !othersHeld);
}

Touched SystemManager::backupFileWriters(const QStringList &finished, const QString &name)
{
    const Touched backup = Touched::backupFile(backupFilePath(name));
    Touched writers = Touched::file(backupFilePath(name));
    writers.key = backup.key;
    writers.words = backup.words;
    if (const QRegularExpressionMatch match = backupStamp(name); match.hasMatch() && !finished.contains(name))
        writers.looks << Touched::backups(match.captured(1).toInt()).looks;
    return writers;
}

std::optional<QStringList> SystemManager::backupsHeldForWriting(const QStringList &fstatLines, const QStringList &listed)
{
    static const QRegularExpression header(QStringLiteral("^USER\\s+CMD\\s+PID\\s+FD\\s"));
    if (fstatLines.filter(header).isEmpty())
        return std::nullopt;
    // Each line ends with its access ("r", "w", "rw") and the file as it was named.
    QStringList held;
    for (const QString &line : fstatLines) {
        const QString text = line.trimmed();
        for (const QString &name : listed) {
            const QString path = backupFilePath(name);
            if (held.contains(name) || !text.endsWith(QLatin1Char(' ') + path))
                continue;
            const QString access = text.left(text.size() - path.size()).trimmed().section(QLatin1Char(' '), -1);
            if (access == QLatin1String("w") || access == QLatin1String("rw"))
                held << name;
        }
    }
    return held;
}

QList<Touched> SystemManager::uploadTouches(const QStringList &finished, const QString &directory,
                                            const QString &fileName, const QStringList &held)
{
    if (directory == backupDir)
        return {backupFileTouched(finished, fileName, held)};
    // An image is installed by its identifier (velkor-IDENTIFIER.tbz or .txz).
    static const QRegularExpression image(QStringLiteral("^velkor-(.+)\\.t[bx]z$"));
    if (const QRegularExpressionMatch match = image.match(fileName); match.hasMatch())
        return {Touched::image(match.captured(1))};
    return {};
}

// No path inside it, so it stays in its directory.
bool SystemManager::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

QString SystemManager::backupCommand(int partition)
{
    if (partition < 1 || partition > 3)
        return QString();
    return QStringLiteral("sysmgr -b backup %1").arg(partition);
}

QString SystemManager::announcedBackupFile(const QString &line)
{
    static const QRegularExpression announcement(
        QRegularExpression::anchoredPattern(QStringLiteral("Creating backup file /data/backup/.*\\.tbz")));
    if (!announcement.match(line).hasMatch())
        return QString();
    const QString name = line.section(QLatin1Char('/'), 3);
    return isPlainFileName(name) ? name : QString();
}

QString SystemManager::backupDescriptionPath(const QString &backupName) const
{
    return backupDir + backupName.left(backupName.size() - 3) + QStringLiteral("txt");
}

void SystemManager::refreshBackups()
{
    refreshBackupsAfterLook(true);
}

void SystemManager::refreshBackupsAfterLook(bool look)
{
    // Whether a backup lost before has ended since is looked for before the listing.
    if (look && connection)
        backupFilesBeingWritten(connection->parameters, true, this);
    ++refreshCount;
    refreshWidget->setVisible(true);
    // With the files held open: one that a backup (of any client) writes is shown as being
    // written. The directory itself is always there, so that an exit 0 is an answer.
    backupsTask = queue(QStringList{QStringLiteral("sysmgr -b backups"), RemoteFSModel::listCommand(backupDir),
                                    QStringLiteral("fstat /data/backup /data/backup/*")},
                        SLOT(backupsRefreshed(QStringList, int)));
}

void SystemManager::backupsRefreshed(const QStringList &, int)
{
    backups->setEnabled(true);
    listingAnswered();
    auto *task = qobject_cast<SSHTaskEnBlock *>(sender());
    const QList<int> codes = task ? task->subTaskResults() : QList<int>();
    backupsFinished.clear();
    backupsHeld.clear();
    if (!task || !task->exited() || codes.size() < 3 || codes.first() != 0) {
        backupsList.clear();
        const QString what = tr("the list of backups");
        // The run's code is its last command's; the one that failed is said.
        const QString text = !task ? QString()
                             : task->exited()
                                 ? tr("Velkor could not answer \"%1\" (exit code %2).").arg(what).arg(codes.value(0))
                                 : task->noAnswerText(what);
        listingNotRead(Backups, tvBackups, text);
        return;
    }
    listingRead(Backups, tvBackups);
    QHash<QString, QString> sizes;
    if (codes.size() > 1 && codes.at(1) == 0) {
        // The listing's own reading: a name's blanks are its own, not the next field.
        for (const QString &line : task->subTaskOutput(1))
            if (RemoteFSModel::entryType(line) == RemoteFSModel::RegularFile)
                sizes.insert(RemoteFSModel::entryName(line), line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(4));
    }
    backupsList = task->subTaskOutput(0);
    // A file whose writer may still run (this window's backup, the wizard's, another
    // window's) is not offered; it is looked for again at the next listing.
    if (connection)
        backupsList.removeIf([this](const QString &name) {
            if (!ChangingCommand::knownToMayRun(connection->parameters, {Touched::backupFile(backupFilePath(name))}))
                return false;
            noteBackupFile(name);
            return true;
        });
    // The file a running backup writes is the one it holds open, not the one its name makes
    // the newest (an uploaded backup, a clock set back). Without the open files none is known
    // finished: a running backup may write any file of its partition.
    const std::optional<QStringList> held =
        codes.at(2) == 0 ? backupsHeldForWriting(task->subTaskOutput(2), backupsList) : std::nullopt;
    const QStringList writing = held.value_or(QStringList());
    if (held) {
        backupsHeld = writing;
        backupsFinished = backupsList;
        backupsFinished.removeIf([&writing](const QString &name) { return writing.contains(name); });
    }
    const QSignalBlocker quiet(tvBackups);
    tvBackups->clear();
    for (const QString &name : backupsList) {
        const QStringList fields = name.split(QLatin1Char('-'));
        const QString stamp = fields.value(3).section(QLatin1Char('.'), 0, 0);
        const QString date = stamp.size() < 12 ? stamp
                                               : stamp.mid(0, 4) + QLatin1Char('/') + stamp.mid(4, 2) + QLatin1Char('/')
                                                     + stamp.mid(6, 2) + QLatin1Char(' ') + stamp.mid(8, 2)
                                                     + QLatin1Char(':') + stamp.mid(10, 2);
        const bool written = writing.contains(name);
        auto *item = new QTreeWidgetItem(tvBackups, {shortVersion(fields.value(1)), date,
                                                     written ? tr("being written") : sizes.value(name, QStringLiteral("?")),
                                                     visibleName(name)});
        item->setData(0, Qt::UserRole, name);
        const QString info = written ? tr("A backup still writes this file.")
                             : held  ? backupInfo(name)
                                     : tr("Whether a backup still writes this file is not known: Velkor did not say "
                                          "which files are open.");
        for (int column = 0; column < 4; ++column)
            item->setToolTip(column, info);
    }
    for (int column = 0; column < 3; ++column)
        tvBackups->resizeColumnToContents(column);
}

void SystemManager::backupDescription(QTreeWidgetItem *backup, QTreeWidgetItem *)
{
    // The reads and questions below turn the event loop, where a new listing deletes the
    // rows: the chosen backup is known by its name from here on.
    const bool chosen = backup != nullptr;
    const QString name = chosen ? backup->data(0, Qt::UserRole).toString() : QString();
    // The editor shows the description of describedBackup; the tree may have been
    // listed anew since, so the name counts, not the row.
    if (!describedBackup.isEmpty() && remoteFiles) {
        // One whose stored text cannot be had now counts as changed: the question decides.
        const std::optional<QString> stored = remoteFiles->readText(backupDescriptionPath(describedBackup), true);
        if (typedText(edtDescription->document()) != stored
            && ask(tr("Do you want to save the description for backup <em>%1</em>?").arg(richEscaped(describedBackup)))
            && !saveDescription(describedBackup)) {
            // Refused as typed: its backup stays chosen, the text stays to be mended.
            for (int row = 0; row < tvBackups->topLevelItemCount(); ++row)
                if (QTreeWidgetItem *item = tvBackups->topLevelItem(row);
                    item->data(0, Qt::UserRole).toString() == describedBackup) {
                    const QSignalBlocker quiet(tvBackups);
                    tvBackups->setCurrentItem(item);
                    return;
                }
        }
    }
    if (!chosen || !remoteFiles)
        return;
    // While the new description is fetched the editor holds neither the old one nor
    // anything typed meanwhile, which the fetched text would replace.
    describedBackup.clear();
    edtDescription->clear();
    if (!isPlainFileName(name)) {
        edtDescription->setEnabled(true);
        return;
    }
    edtDescription->setEnabled(false);
    edtDescription->setPlaceholderText(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    const std::optional<QString> text = remoteFiles->readText(backupDescriptionPath(name), true, &why);
    QApplication::restoreOverrideCursor();
    // Another backup chosen during the fetch has shown its own text.
    if (!describedBackup.isEmpty())
        return;
    QTreeWidgetItem *current = tvBackups->currentItem();
    const bool shown = current && current->data(0, Qt::UserRole).toString() == name;
    // A description not read is not an empty one: nothing typed over it can be saved.
    if (!text && shown) {
        btnSaveDescription->setEnabled(false);
        edtDescription->setPlaceholderText(
            tr("The description of this backup was not read: %1\nChoose another backup and then this one to read it again.").arg(why));
        return;
    }
    edtDescription->setEnabled(true);
    btnSaveDescription->setEnabled(true);
    if (!shown)
        return;
    describedBackup = name;
    edtDescription->setPlainText(*text);
}

void SystemManager::backupSaveDescription(QTreeWidgetItem *current)
{
    if (!current)
        current = tvBackups->currentItem();
    if (!current)
        return;
    saveDescription(current->data(0, Qt::UserRole).toString());
}

void SystemManager::backupSaveDescription()
{
    backupSaveDescription(nullptr);
}

bool SystemManager::saveDescription(const QString &backupName)
{
    if (!remoteFiles || !isPlainFileName(backupName))
        return true;
    // The file holds the appliance's 8-bit set: a character outside it is refused in the
    // editor, which keeps the text with that character selected, before anything is sent.
    const QString typed = typedText(edtDescription->document());
    const std::optional<ApplianceText> text = ApplianceText::of(typed);
    if (!text) {
        refuseUnsendable(this, edtDescription, tr("The backup description"));
        return false;
    }
    // The editor shows what the file will hold (composed letters as the set has them).
    if (text->text() != typed)
        edtDescription->setPlainText(text->text());
    const QString path = backupDescriptionPath(backupName);
    if (!remoteFiles->setFileText(path, *text, true) || !remoteFiles->commitFile(path))
        warn(tr("The description of the backup could not be saved on Velkor."));
    return true;
}

void SystemManager::backup()
{
    if (!tvPartitions->currentItem()) {
        warn(tr("You must select the partition which you want to backup."));
        return;
    }
    const int n = currentPartitionRow();
    const ChangeForm form = backupForm(n);
    if (form.words.isNull()) {
        warn(tr("The partition to back up is not known."));
        return;
    }
    if (RichMessageBox::question(
            this, QStringLiteral("Velkor GUI"),
            tr("You have chosen to perform a backup of partition %1. Do you want to proceed?<br><br>If you choose "
               "<b>Yes</b> the program will create a backup of the selected partition and store it in /data/backup. "
               "The backup will contain all modifications (file creations, deletions, and changes) since Velkor was "
               "last installed on the selected partition.")
                .arg(n),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::No)
        return;
    // The name of a backup's file carries only its partition and minute: no second backup
    // while one may run, also one that a client which died left running.
    startLongJob(tr("Velkor GUI - System backup..."),
                 tr("Do you really want to stop the backup?<br><br><span style='color:#cb0000'>If you choose "
                    "<b>Yes</b> the backup of the selected partition will not be created.</span>"),
                 form, [this](const CommandEnd &end) { backupEnded(end); });
}

ChangeForm SystemManager::backupForm(int partition)
{
    return {backupCommand(partition), {Touched::partition(partition), Touched::backups(partition)}};
}

ChangeForm SystemManager::backupRemovalForm(const QString &name, const Touched &file)
{
    return {QStringLiteral("rm ") + shellQuote(backupFilePath(name)), {file}};
}

void SystemManager::backupEnded(const CommandEnd &end)
{
    if (!end.exited())
        finishUnconfirmed(end);
    else if (end.succeeded())
        finishLongJob(tr("<span style='color:#33aa00'>Backup of the selected partition was successfully "
                         "performed</span>"),
                      true);
    else
        finishLongJob(tr("<span style='color:#aa3300'>Error occured while performing backup of the selected "
                         "partition.</span>"),
                      true);
    // A file whose writer may still run is not listed.
    refreshBackupsAfterLook(false);
}

void SystemManager::uploadBackup()
{
    RemoteFilesManager::uploadChosenFile(connection, backupDir, tr("Upload backup"), tr("Backup files (*.tbz)"), this,
                                         [this](const QString &name) {
                                             return uploadTouches(backupsFinished, backupDir, name, backupsHeld);
                                         });
    refreshBackups();
}

void SystemManager::downloadBackup()
{
    QTreeWidgetItem *item = tvBackups->currentItem();
    if (!item) {
        warn(tr("You must select the backup to be downloaded."));
        return;
    }
    QString name = item->data(0, Qt::UserRole).toString();
    if (!isPlainFileName(name))
        return;
    // A file a backup still writes would be saved as a fragment under the backup's name.
    if (connection && ChangingCommand::refuse(connection, {backupFileWriters(backupsFinished, name)}, this))
        return;
    const QString suffix = name.section(QLatin1Char('.'), -1);
    // Proposed as the tab shows it: a name in UTF-8 as its text.
    QString local = visibleName(name);
    if (!RemoteFilesManager::download(connection, backupDir + name, local, tr("Backup files (*.%1)").arg(suffix),
                                      QLatin1Char('.') + suffix, true, this)
        && !local.isNull())
        warn(tr("The backup was not properly downloaded from Velkor."));
}

void SystemManager::removeBackup()
{
    QTreeWidgetItem *item = tvBackups->currentItem();
    if (!item) {
        warn(tr("You must select the backup which you want to delete."));
        return;
    }
    const QString name = item->data(0, Qt::UserRole).toString();
    if (!ask(tr("Do you really want to delete the backup <em>%1</em>?").arg(richEscaped(visibleName(name)))))
        return;
    if (!isPlainFileName(name))
        return;
    setCursor(Qt::WaitCursor);
    runChange(backupRemovalForm(name, backupFileTouched(backupsFinished, name)),
              [this](const CommandEnd &end) {
                  changeEnded(end, tr("The backup could not be deleted from Velkor."), &SystemManager::refreshBackups);
              });
}
