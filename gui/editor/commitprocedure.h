#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "gui/transport/changeform.h"

class QTextEdit;
class QWidget;
class RemoteFilesManager;
class SSHConnection;
class SSHTaskCommand;
class SSHTaskEnBlock;
class SynchronizeComponents;
struct Touched;

// What the user chose in the commit dialog.
struct CommitChoice
{
    QString configPath;
    QStringList sharedFiles;  // ticked, in list order
    QStringList discarded;    // not ticked: their local changes are dropped
    bool generate = true;
    bool apply = true;
    QStringList systems;      // ticked, in list order
    int synchronization = 2;  // 0 graceful, 1 forcible, 2 nothing, 3 per component
    bool saveDefault = false;
    QString connectedSystem;  // synchronised when no system was applied
};

// Writes an edited configuration back to the appliance: lock check, log message, upload
// and check-in, shared files, generation, application per system. Every step goes to
// the log; the boxes are the dialog's. All remote work runs on the files manager's
// connection, one command at a time.
class CommitProcedure : public QObject
{
    Q_OBJECT

public:
    // saveTree writes the tree into a new temporary file and gives its name (empty on
    // failure, after telling the user why); stamp marks the sections of an uploaded shared file.
    CommitProcedure(RemoteFilesManager *files, QTextEdit *log, QWidget *parent,
                    std::function<QString()> saveTree, std::function<void(const QString &)> stamp,
                    SynchronizeComponents *synchronize, const bool *abortRequested);

    // False when the user declined to start.
    bool confirm(const CommitChoice &choice);
    // Runs the steps after the confirmation. True only when everything chosen reached
    // the appliance: anything passed over keeps the configuration unsaved. A second run
    // while one is alive (in a box, in its upload) is refused.
    bool run(const CommitChoice &choice);
    // True when the procedure stopped at an abort point (the dialog is closing).
    bool aborted() const { return stopped; }
    bool checkLock(const QString &configPath);
    // What did not go through, for the final box.
    QStringList failures() const { return failed; }

    // Creates a missing shared file (0600 for a private key, else 0644) with its first
    // revision, or compares an existing one with its RCS head: 0 same, 1 differs, 2 no RCS.
    static QString preCheckCommand(const QString &path, bool privateKey);
    static QString generateCommand(const QString &configPath);
    static QString applyCommand(const QString &system);
    // The commit's steps through the door, as it sends them.
    // The lock's check ("c"), its taking ("l") or its break ("L").
    static ChangeForm lockForm(const QString &configPath, const QString &option);
    static ChangeForm generateForm(const QString &configPath);
    static ChangeForm applyForm(const QString &system);
    static ChangeForm preCheckForm(const QString &path, bool privateKey);
    // The log message of a check-in as typed (trimmed); a blank one gets the stock text.
    static QString checkInMessage(const QString &typed);
    // Says over WINDOW when the configuration's head revision on that appliance is one a commit
    // of this workstation checked in and ended before it generated (cut, cancelled, its
    // session lost, the client ended by a signal).
    static void tellUngenerated(SSHConnection *connection, const QString &configPath, QWidget *window);

private:
    bool steps(const CommitChoice &choice);
    // A change through its door, named by WORDS: its exit code; -1 (sessionGone set, the user
    // told) for any other end (refused, not sent, its session lost).
    int runChange(const ChangeForm &form, QStringList *output = nullptr);
    void notExited(const QString &text);
    // UPLOADED: what this commit uploaded into the file; the revision made is read back and
    // compared with it (readBackFailure says what was found when it differs or is unread).
    // UNGENERATED names the configuration whose check-in is marked ungenerated the moment it is confirmed.
    bool checkIn(const QString &path, const QString &text, const QByteArray *uploaded,
                 const QString &ungenerated = QString());
    void tellReadBack();
    QString refusalBeside();
    // False when another client's upload of the configuration may be under way and the user
    // does not commit beside it (or the look got no answer).
    bool uploadBesideAsked(const QString &configPath);
    QWidget *shownParent() const;
    bool abortPoint();
    void redLine(const QString &text);
    int ask(int icon, const QString &text, int buttons, int defaultButton, bool plain = false);
    bool sharedFile(const QString &path);
    // True when the file was changed on the appliance since this editor's reference and
    // the user keeps that change (or the look could not be made): the commit leaves it.
    bool keepsRemoteChanges(const QString &path, bool configuration, bool secret);
    void finalBox(const QString &success);
    void cancelledBox();

    RemoteFilesManager *files;
    QPointer<QTextEdit> log;
    QPointer<QWidget> parent;
    std::function<QString()> saveTree;
    std::function<void(const QString &)> stamp;
    SynchronizeComponents *synchronize;
    const bool *abortRequested;
    QString message;
    QString errorText;
    QString readBackFailure;
    QString readBackDifference;
    bool readBackUnknown = false; // no answer came: what the revision holds is not known
    QStringList failed;
    // What this run did on the appliance, for the box after a cancel.
    QStringList reached;
    bool uploadYesToAll = false;
    bool checkInYesToAll = false;
    bool stopped = false;
    bool sessionGone = false;
};
