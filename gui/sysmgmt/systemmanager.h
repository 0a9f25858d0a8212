#pragma once

#include "gui/kit/geom.h"
#include "gui/transport/sshconnection.h"
#include "ui_systemmanager.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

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

    QPointer<SSHConnection> parentConnection;
    QPointer<SSHConnection> connection;
    QPointer<VelkorLocker> locker;
    QPointer<RemoteFilesManager> remoteFiles;
    QStringList partitionsList;
    QStringList backupsList;
    int currentPartition = 0;
    QPointer<SSHTaskEnBlock> backupsTask;
    QPointer<SSHTaskEnBlock> backupTask;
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
    void abortedJobStopped(const QStringList &output, int rc);
    void partitionsRefreshed(const QStringList &output, int rc);
    void backupsRefreshed(const QStringList &output, int rc);
    void imagesRefreshed(const QStringList &output, int rc);
    void backupDone(const QStringList &output, int rc);
    void configurationUpgraded(const QStringList &output, int rc);
    void backupRemoved(const QStringList &output, int rc);
    void imageRemoved(const QStringList &output, int rc);
    void olderImagesRemoved(const QStringList &output, int rc);
    void defaultPartitionSet(const QStringList &output, int rc);
    void bootableToggled(const QStringList &output, int rc);
    void titleChanged(const QStringList &output, int rc);
    void rebootChangesToggled(const QStringList &output, int rc);

private:
    // Queues one command whose result goes to the named slot (SLOT(...)); null slot: none.
    SSHTaskEnBlock *queue(const QString &command, const char *slot);
    SSHTaskEnBlock *queue(const QStringList &commands, const char *slot);
    void listingAnswered();
    void startLongJob(const QString &title, const QString &closeQuestion, const QString &command,
                      const QString &touches, const char *resultSlot);
    // True when the job's session went before its exit: its end is then looked for on a
    // new session (at once, or once the abort question shown meanwhile is answered).
    bool longJobLost(const QStringList &output);
    void confirmLostJob(bool stop);
    void finishLongJob(const QString &html);
    void removePendingBackupFile();
    int currentPartitionRow() const;
    void warn(const QString &text);
    bool ask(const QString &text, bool yesDefault = true);
    void runWizard(int mode, int imageFilter, const QString &preselectedImage);
    QString backupDescriptionPath(const QString &backupName) const;
    void saveDescription(const QString &backupName);
    QString describedBackup;
    QList<QPointer<SSHTaskEnBlock>> finishedTasks;

    // Set once the appliance confirmed that the aborted job has ended: a backup result that
    // arrives later removes its partial file itself.
    bool abortedJobEnded = false;
    // The stop of the aborted job; a later job's start leaves its result unheard.
    QPointer<SSHTaskEnBlock> abortedJobStop;
    void warnAbortedJobUnconfirmed();
    // What the long job works on, as the user reads it.
    QString longJobTouches;
    // The job's session went while the abort question was shown; the answer decides.
    bool lostJobWaiting = false;
    // Backups whose writer may still run: not offered as backups.
    QStringList unconfirmedBackupFiles;
};
