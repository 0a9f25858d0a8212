#pragma once

#include "gui/kit/geom.h"
#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshconnection.h"
#include "ui_systemmanager.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RemoteFilesManager;
class RestartProgress;
class SSHTaskEnBlock;
class VelkorLocker;
class QTreeWidget;
class QTreeWidgetItem;

// The systems installed on an appliance: its boot partitions, the stored backups and the
// installation images. Every command runs on the window's own connection, one after
// another in the order queued; an editable window holds the configuration lock.
class SystemManager : public QDialog, public Ui_SystemManager, public Geom
{
    Q_OBJECT

public:
    enum Page { Wizards = 0, Systems = 1, Backups = 2, Images = 3 };

    SystemManager(QWidget *parent, bool editable, SSHConnection *connection, Page page = Wizards);
    ~SystemManager() override;

    void setEditable(bool editable);
    bool isEditable() const { return editable; }
    void showCommandError(const QStringList &output, const QString &message);
    void refreshPartitions();
    void refreshBackups();
    void refreshImages();
    void emitImagesRefreshed();

    // What the user reads of an image identifier or a backup name.
    static QString formatVersion(const QString &identifier);
    static QString releaseType(const QString &identifier);
    static QString imageInfo(const QString &identifier);
    static QString backupInfo(const QString &backupName);
    // The Version column of the backups and images tabs: no patch part when it is zero.
    static QString shortVersion(const QString &identifier);

    // The command that backs partition 1 to 3 up; null for any other number, such as the
    // 0 of a running partition the listing did not name.
    static QString backupCommand(int partition);
    // The file of a backup that "Creating backup file /data/backup/NAME.tbz" announces,
    // empty when the line is not such an announcement or names a file elsewhere.
    static QString announcedBackupFile(const QString &line);
    // A name the appliance listed that stands for a file of its directory.
    static bool isPlainFileName(const QString &name);
    // The backup files of this process's backups: a backup's door names the file it
    // announces as Touched::backupFile(backupFilePath(name)). While its writer may still run,
    // a file is not offered as a backup (noted, it is listed here); with look, those
    // remembered after a lost session are looked for first (on a new session), and those
    // that have ended are offered again.
    static QString backupFilePath(const QString &name);
    static void noteBackupFile(const QString &name);
    static QStringList backupFilesBeingWritten(const SSHConnectionParameters &params, bool look, QWidget *window);
    // The backup file NAME. A backup writes the file it holds open, whatever its name: one
    // among FINISHED (listed while no process held it open for writing) is written by none,
    // and only its restores, uploads and removals meet it; any other may be its partition's
    // running backup's, unless that backup was seen holding another (one of HELD, the files
    // the same listing showed held open for writing).
    static Touched backupFileTouched(const QStringList &finished, const QString &name,
                                     const QStringList &held = {});
    // Only what writes that file (its partition's backup, when it is not among FINISHED): a
    // download of it is a read.
    static Touched backupFileWriters(const QStringList &finished, const QString &name);
    // What an uploaded file of that name replaces besides the file: a backup (FINISHED as
    // above) or an image.
    static QList<Touched> uploadTouches(const QStringList &finished, const QString &directory, const QString &fileName,
                                        const QStringList &held = {});
    // The listed names that a line of "fstat" on their paths shows held open for writing;
    // nothing for an answer without fstat's header, which it always prints: no answer.
    static std::optional<QStringList> backupsHeldForWriting(const QStringList &fstatLines, const QStringList &listed);

    // The window's changes, as it sends them.
    static ChangeForm backupForm(int partition);
    // The removal of backup NAME, which is FILE (backupFileTouched).
    static ChangeForm backupRemovalForm(const QString &name, const Touched &file);
    // The removal of the file a stopped backup left.
    static ChangeForm partlyWrittenRemovalForm(const QString &name);
    static ChangeForm imageRemovalForm(const QString &name, const QString &identifier);
    // "Delete older": the images older than IDENTIFIER, OLDER, go.
    static ChangeForm olderImagesRemovalForm(const QString &identifier, const QStringList &older);
    static ChangeForm titleForm(int partition, const QString &title);
    static ChangeForm bootableForm(int partition, bool bootable);
    static ChangeForm defaultPartitionForm(int partition);
    static ChangeForm rebootChoiceForm(bool changesDefault);
    static ChangeForm upgradeConfigurationForm(int partition);
    static ChangeForm rebootForm();

    QPointer<SSHConnection> parentConnection;
    QPointer<SSHConnection> connection;
    QPointer<VelkorLocker> locker;
    QPointer<RemoteFilesManager> remoteFiles;
    QStringList partitionsList;
    QStringList backupsList;
    // Those of the last listing that no process held open for writing then, and those held
    // (both empty where the open files were not read: then none is known finished).
    QStringList backupsFinished;
    QStringList backupsHeld;
    int currentPartition = 0;
    QPointer<SSHTaskEnBlock> backupsTask;
    // The backup or configuration upgrade in its progress window.
    QPointer<ChangingCommand> longJob;
    QPointer<RestartProgress> backupProgress;
    bool backupAborted = false;
    QString pendingBackupFile;
    QString titleBase;
    bool editable = true;
    int refreshCount = 0;

public slots:
    void done(int result) override;

signals:
    void imagesRefreshed(const QTreeWidget *tree);

protected slots:
    void connectionResult();
    void initialize();
    void upgrade();
    void restoreToNew();
    void restore();
    void uploadBackup();
    void uploadImage();
    void downloadBackup();
    void downloadImage();
    void removeBackup();
    void removeImages();
    void removeImagesOlder();
    void install();
    void rebootChangesDefault(bool checked);
    void backup();
    void backupDescription(QTreeWidgetItem *backup, QTreeWidgetItem *previous);
    void backupSaveDescription(QTreeWidgetItem *current);
    void backupSaveDescription();
    void changePartitionTitle();
    void toggleBootable();
    void setDefaultPartition();
    void resolveConflicts();
    void upgradeCfg();
    void rebootFirewall();
    void aborted();
    void partitionsRefreshed(const QStringList &output, int rc);
    void backupsRefreshed(const QStringList &output, int rc);
    void imagesRefreshed(const QStringList &output, int rc);

private:
    // Queues one reading command whose result goes to the named slot (SLOT(...)); null slot: none.
    SSHTaskEnBlock *queue(const QString &command, const char *slot);
    SSHTaskEnBlock *queue(const QStringList &commands, const char *slot);
    // Sends a command that changes the appliance through its door; its end goes to then.
    ChangingCommand *runChange(const ChangeForm &form, std::function<void(const CommandEnd &)> then);
    // The end of a short change: a failed exit shows failure, an end not seen says so; the
    // list is read anew but after a failed exit.
    void changeEnded(const CommandEnd &end, const QString &failure, void (SystemManager::*refresh)());
    void bootManagerChange(const ChangeForm &form);
    void listingAnswered();
    // A listing that gave no answer (its session lost, never sent, or an error): its tab
    // offers no row, says why, and a box tells it once; one that came is current again.
    void listingNotRead(Page page, QTreeWidget *tree, const QString &text);
    void listingRead(Page page, QTreeWidget *tree);
    void tellUnreadListings();
    void tellUnreadListingsSoon();
    void startLongJob(const QString &title, const QString &closeQuestion, const ChangeForm &form,
                      std::function<void(const CommandEnd &)> then);
    void longJobEnded(const CommandEnd &end);
    void backupEnded(const CommandEnd &end);
    void configurationUpgraded(const CommandEnd &end);
    void abortedJobEnded(const CommandEnd &end);
    void finishLongJob(const QString &html, bool succeeded);
    void finishUnconfirmed(const CommandEnd &end);
    void removePendingBackupFile();
    int currentPartitionRow() const;
    void warn(const QString &text);
    bool ask(const QString &text, bool yesDefault = true);
    // False when it was not opened: a wizard works from the listings, none of which may be unread.
    bool runWizard(int mode, int imageFilter, const QString &preselectedImage);
    QString backupDescriptionPath(const QString &backupName) const;
    // False when the text was refused as typed (the editor keeps it); true once it was sent
    // or its failure said.
    bool saveDescription(const QString &backupName);
    void refreshBackupsAfterLook(bool look);
    QString describedBackup;
    // What is said of each listing (by page) that gave no answer.
    QMap<int, QString> unreadListings;
    bool unreadBoxDue = false;
    QList<QPointer<SSHTaskEnBlock>> finishedTasks;

    // What the long job's end does once it is known.
    std::function<void(const CommandEnd &)> longJobThen;
    // The job's end came while its abort question was shown: the answer decides.
    CommandEnd waitingEnd;
    bool endWaiting = false;
};
