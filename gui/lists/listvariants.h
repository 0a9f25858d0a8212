#pragma once

#include <QFile>

#include <memory>

#include "gui/lists/listview.h"

class ListModelFromFile;
class ListModelFromSSH;
class ListModelPeriodicCommand;

// "Velkor GUI (host:port) " and the command up to its first "2>/dev/null".
QString commandWindowTitle(const SSHConnectionParameters &parameters, const QString &command);

// The window of the command line's log mode: an appliance log file with its toolbar.
ListViewWidget *openLogWindow(const QString &fileName);

// A local file (the command line's log mode), or the static snapshot of another window.
class ListViewWidgetFromFile : public ListViewWidget
{
    Q_OBJECT

public:
    ListViewWidgetFromFile(TIRUVOBase *item, RowDescriptor *rowDescriptor, const QString &fileName, QWidget *owner);
    ListViewWidgetFromFile(ListViewWidget *source, QWidget *owner);

    bool isStartStopEnabled() override { return false; }
    bool isFrequencyEnabled() override { return false; }
    // A file window always offers bookmarks, whatever its row format.
    bool isBookmarksEnabled() override { return true; }
    void tearOff() override {}

    static int snapshotCounter;
};

// The live output of one remote command, whole or as a tail of maxLines lines.
class ListViewWidgetFromSSH : public ListViewWidget
{
    Q_OBJECT

public:
    ListViewWidgetFromSSH(TIRUVOBase *item, RowDescriptor *rowDescriptor, const SSHConnectionParameters &parameters,
                          const QString &command, bool carriedFlag, int maxLines, QWidget *owner,
                          const QString &title = QString());

    void focusIn() override;

public slots:
    void tearOff() override;
    bool isFrequencyEnabled() override { return false; }
    bool isStartStopEnabled() override { return false; }
    void runTask() override;

private:
    QString title;
    int maxLines;
    ListModelFromSSH *sshModel;
};

// A status command run again periodically.
class ListViewWidgetPeriodicCommand : public ListViewWidget
{
    Q_OBJECT

public:
    ListViewWidgetPeriodicCommand(TIRUVOBase *item, RowDescriptor *rowDescriptor,
                                  const SSHConnectionParameters &parameters, const QString &command, bool carriedFlag,
                                  int frequency, QWidget *owner, int maxLines);
    // The rows of an appliance file, read bounded at each run; what a run says of the file (a
    // refusal, a failed read) shows in the window's status bar.
    ListViewWidgetPeriodicCommand(TIRUVOBase *item, RowDescriptor *rowDescriptor,
                                  const SSHConnectionParameters &parameters, const TableFile &file,
                                  int frequency, QWidget *owner, int maxLines);
    ListViewWidgetPeriodicCommand(ListViewWidgetPeriodicCommand *source, QWidget *owner);

    ListModelPeriodicCommand *periodicModel() const { return periodic; }

public slots:
    void tearOff() override;
    void runTask() override;

private:
    // Says in the status bar when the last run was not read (its rows stay those read before).
    void showReadState();
    void watch();

    ListModelPeriodicCommand *periodic = nullptr;
};

// Copies the markers, filters, their state and the hidden columns of `source` to `copy`.
void copyListState(ListViewWidget *source, ListViewWidget *copy, bool filtersToo);

// A remote file read once into a local file by a plink process of its own.
class ListViewWidgetFromSSHOffline : public ListViewWidget
{
    Q_OBJECT

public:
    ListViewWidgetFromSSHOffline(RowDescriptor *rowDescriptor, const SSHConnectionParameters &parameters,
                                 const QString &command, bool localCopySpecified, const QString &localFileName,
                                 bool deleteFileUponExit, QWidget *owner);
    ~ListViewWidgetFromSSHOffline() override;

    void focusIn() override;
    QString localFilePath() const { return localFileName; }
    QProcess *download() const { return downloadProcess; }
    // The remote command that shows a log file: cat, gzcat or bzcat by its suffix, the
    // name quoted as one word.
    static QString logCommand(const QString &remoteFile);
    // The tail of an error output after its last byte that is no plain text.
    static QString errorMessage(const QByteArray &errorOutput);

public slots:
    void tearOff() override {}
    bool isStartStopEnabled() override { return false; }
    bool isFrequencyEnabled() override { return false; }
    bool isSnapshotEnabled() override { return false; }
    void runTask() override {}
    virtual void connectionEstablished() {}
    void refreshProgress() override;
    virtual void dataProviderFinished(int exitCode, QProcess::ExitStatus exitStatus);
    // Loads the log again, into the same window and file.
    void reload();

private:
    void readErrorOutput();
    void settleCopy(bool whole);

    QPointer<QProcess> downloadProcess;
    QByteArray errorOutput;
    bool hostKeyRefused = false;
    bool incomplete = false;  // the copy was cut by a lost session
    bool cutAtBound = false;  // the copy was cut at its bound here
    QString commandTitle;
    bool localCopySpecified;
    bool deleteFileUponExit;
    bool createdHere = false;  // the local file is our own temporary file
    QString localFileName;
    // The user's named copy while it comes, beside the file it replaces at a good end.
    std::unique_ptr<LocalSave> localSave;
    bool copyInPlace = false;
    // Where plink writes our own temporary copy, until it started.
    std::unique_ptr<QFile> output;
    QPointer<QFile> localFile;
    QPointer<QTimer> progressTimer;
};
