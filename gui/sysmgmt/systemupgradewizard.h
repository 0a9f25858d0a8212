#pragma once

#include <QComboBox>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWizard>
#include <QWizardPage>

#include <functional>

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class RemoteFile;
class RestartProgress;
class SSHConnection;
class SystemManager;

// A combo box whose items carry a number in Qt::UserRole.
class IndexComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit IndexComboBox(QWidget *parent = nullptr);
    int currentValue() const;

signals:
    void selectionChanged();
};

// The target partition: any partition but the running one.
class PartitionWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    PartitionWizardPage(const QString partitionTexts[3], int currentPartition, QWidget *parent = nullptr);

    IndexComboBox *partitionCombo;
    QSpinBox *partitionSpin;

public slots:
    void selectionChanged();
};

// The backup to load, for a restore into a newer system; a local backup can be uploaded.
class BackupWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    BackupWizardPage(SSHConnection *connection, QStringList *backups, QWidget *parent = nullptr);

    QStringList *backups;
    QListWidget *backupsWidget;
    QPointer<SSHConnection> connection;

public slots:
    void upload();
};

// The installation image, chosen among the images tab's installable ones.
class ImageWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    ImageWizardPage(SSHConnection *connection, int imageFilter, const QString &preselectedImage,
                    SystemManager *systemManager, QWidget *parent = nullptr);

    void initializePage() override;

    int imageFilter;
    QPointer<SystemManager> systemManager;
    QTreeWidget *imagesTree;
    QLineEdit *imageEdit;
    QPointer<SSHConnection> connection;
    QString preselectedImage;

public slots:
    void imagesRefreshed(const QTreeWidget *tree);
    void imageChanged(QTreeWidgetItem *item);
    void upload();
};

class RecapitulationWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    RecapitulationWizardPage(SSHConnection *connection, int mode, QWidget *parent = nullptr);

    void initializePage() override;

    QPointer<SSHConnection> connection;
    QLabel *targetLabel;
    QLabel *imageLabel;
    QLabel *backupLabel;
};

// Installs a new system into a free partition, upgrades the running one, or restores a
// backup into a partition (into the version it was made from, or into a newer one). Finish
// runs the whole action on the appliance, one command after the other on the system
// manager's connection, and the wizard stays open until the action's progress window closes.
class SystemUpgradeWizard : public QWizard
{
    Q_OBJECT

public:
    enum Mode { Upgrade = -1, RestoreToNew = -2, Install = -3 };

    SystemUpgradeWizard(QWidget *parent, SSHConnection *connection, const QStringList &partitionLines,
                        const QStringList &backups, int mode, int imageFilter, const QString &preselectedImage);

    QString backupName() const;
    QString partitionText(int partition) const;
    // "Upgrading", "Installing", "Restoring" and "upgrade", "installation", "restore".
    QString actionTitle() const;
    QString actionWord() const;

    QPointer<SystemManager> systemManager;
    QPointer<SSHConnection> connection;
    int mode;
    QStringList backups;
    QString partitionTexts[3];
    int currentPartition = 0;
    int recapitulationPageId = -1;
    QPointer<RestartProgress> progress;
    // The running (or last) step, sent through the door.
    QPointer<ChangingCommand> step;
    bool running = false;
    bool stepFailed = false;
    // An abort whose command the appliance did not confirm ended: it may still write.
    bool abortUnconfirmed = false;
    // The running step's session went before its exit was reported.
    bool stepLost = false;
    // The running step as the user reads it.
    QString stepCommand;
    // A step whose end was not seen, though it has ended since: nothing says it succeeded.
    QString unseenCommand;
    // The file the backup step of this run announced, while it is this run's own.
    QString ownBackupFile;
    // The first words of the question whether to go back ("The action was aborted.").
    QString backReason;
    // How far the run has changed the target partition, for the words of an end before the
    // last step.
    enum Reached { NothingChanged, Installing, Installed, Loaded };
    Reached reached = NothingChanged;
    // The step that runs (or ran last) was sent; false for one refused or never sent.
    bool stepStarted = false;
    // The post-installation steps chosen and not yet done: their command and their words.
    QList<QPair<QString, QString>> notDone;

    // The run's steps, as it sends them (beside the system manager's backup, configuration
    // upgrade, Set Default and reboot).
    static ChangeForm checkConfigurationForm();
    static ChangeForm installForm(int partition, const QString &image);
    // A restore (SAME: the backup's system is the image's) or upgrade from backup NAME, which is FILE.
    static ChangeForm loadForm(int partition, const QString &name, bool same, const Touched &file);
    static ChangeForm restoreDataRemovalForm();
    static ChangeForm ownBackupRemovalForm(const QString &path);
    static ChangeForm applyConfigurationForm(int partition);

public slots:
    void setPartitions(const QStringList &lines);
    void setBackups(const QStringList &list);
    void changePage(int id);
    void returnBack();
    void aborted();
    void finishedSuccessfully();
    void accept() override;

private:
    // Ends the run with a way back; BACKREASON opens the question whether to go back.
    void reportFailure(const QString &message, const QString &backReason = QString());
    // Runs one step through the door and waits for its end. An end that is not an exit (not
    // sent, refused, lost) has been said and has ended the run.
    CommandEnd runStep(const ChangeForm &form, const std::function<void(ChangingCommand *)> &prepare = {});
    void endLostStep(const CommandEnd &end);
    // What the run has done to the target partition and what it has not done, for the words
    // of an end before its last step (without the step whose outcome is not known).
    QString runState(const QString &unknownStep = QString()) const;
    void stepDone(const QString &command);
    // Ends the run without a way back: something it started may still run.
    void endWhileItMayRun(const QString &text);
    // Waits for the end of the conflict resolution the user started (or stops where the user
    // says so); false when the run stopped.
    bool awaitResolution(const QList<Touched> &touched, const QString &words);
    void removeOwnBackup();
    QList<Touched> actionTouches(int partition) const;
    Touched loadedBackup() const;
    void setButtonsEnabled(bool enabled);
    void finishWithSuccess(const QString &html);
    void offerReleaseNotes(int partition);
    void loadBackup(int partition);
    void postInstallation(int partition);
    bool applyConfiguration(int partition);
    // False when the reviewed configuration could not be stored on the appliance (the
    // failure has been reported; the edits are kept in a local file it names).
    bool reviewConfiguration(RemoteFile *file);
};
