#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "gui/transport/changeform.h"

class FileRights;
class QProcess;
class QTextEdit;
class QWidget;
class RemoteFile;
class SSHConnection;
struct Touched;

// The local copies of the appliance files the user works on, one per appliance path,
// and the moves of files between the workstation and the appliance (pscp over the key
// agent, rights with chown, chgrp and chmod, check-in into the RCS history).
class RemoteFilesManager : public QObject
{
    Q_OBJECT

public:
    explicit RemoteFilesManager(SSHConnection *connection);
    // Deletes the cached files, and with them their local copies.
    ~RemoteFilesManager() override;

    SSHConnection *connection() const { return conn; }
    bool contains(const QString &path) const { return files.contains(path); }
    // The cached or newly fetched file, or null when it cannot be fetched: a file that
    // must exist and is not there, or any fetch that failed for another reason (a file
    // that is not there yet is given with mayNotExist, as a new file to be created).
    // A new copy's fetch is what this editor downloaded of the path (its reference, below),
    // unless asReference is false: then it becomes the reference only where none is known.
    RemoteFile *file(const QString &path, QString &name, bool mayNotExist, bool asReference = true);
    RemoteFile *file(const QString &path, bool mayNotExist = false);
    // Stops waiting for the file that file() or refreshFile() fetches now (a Cancel of the
    // progress that stands over it): that call then gives none.
    void cancelFetch();
    // Why the last file, copy or write of a local copy failed on this side (no local copy
    // could be made or written); empty when the appliance gave no file or nothing failed.
    QString localCopyError() const { return localError; }
    // Why the last file() gave no copy, every reason (the file is not there, its read failed
    // or its session went, with plink's or the appliance's words, no local copy): what a
    // caller says after "could not be read", never taken for an empty file.
    QString fetchFailure() const { return lastFetchFailure; }
    FileRights *fileRights(const QString &path, bool read);
    bool copyFromLocalFile(const QString &localPath, const QString &remotePath);
    // The file's text, or nothing when it was not read (its session lost, an error; why says
    // it), which no caller may take for an empty file. A file not there reads as empty where
    // mayNotExist.
    std::optional<QString> readText(const QString &path, bool mayNotExist, QString *why = nullptr);
    bool setFileData(const QString &path, const QByteArray &data, bool keepModified);
    bool setFileText(const QString &path, const ApplianceText &text, bool keepModified);
    // Fetches again; false when the file cannot be had now, with the reason in *why: the
    // file is not there, the session went (with plink's words, a refused host key among
    // them), or no local copy could be made.
    bool refreshFile(const QString &path, QString *why = nullptr);
    QStringList modifiedFiles();
    QStringList pendingFiles();
    void setNewFile(const QString &key, const QString &path);
    void removeNewFiles(const QString &prefix);
    bool setFileRights(const QString &path, FileRights *rights);
    // Drops the cached copy of the file, as if it had never been asked for.
    void forgetFile(const QString &path);
    // Puts the file back: its contents when changed, then its rights when attached;
    // false when either fails (error, when given, gets the reason).
    bool commitFile(const QString &path, QString *error = nullptr);
    // error, when given, gets the reason of a failure (pscp's own words, a refused host key);
    // unsure is set where the replacement of the file was sent and its end not seen.
    bool uploadFile(const QString &localPath, const QString &remotePath, QString *error = nullptr,
                    bool *unsure = nullptr);
    // Removes a file the client left on the appliance for a while (on a new session where the
    // connection's went); false, with the reason in *why, when no session removed it now: it
    // is removed before the next copy to that appliance then.
    static bool removeTemporaryFile(SSHConnection *connection, const QString &path, QWidget *window,
                                    QString *why = nullptr);
    // Ends the upload that runs, if one does (its pscp killed, its temporary removed, the
    // target left as it was); one that has replaced its file already stays done.
    void cancelUpload();

    // The appliance's text of a path that this editor's work descends from: what it last
    // downloaded into a copy, or last uploaded there itself. Kept across clear(), so that a
    // change made on the appliance since is told from the editor's own commits.
    struct Reference
    {
        QByteArray text;     // the latest such text
        bool absent = false; // the path was not there
        // The MD5 digests (hex) the file may have without a change by another: the text's,
        // and that of an upload whose end was not seen.
        QList<QByteArray> digests;
    };
    const Reference *reference(const QString &path) const;
    // The file was just rewritten by this editor's own command (a check-in fills in its RCS
    // keywords): what it holds now counts as the reference too. DIGEST, when the caller
    // knows it, is that of what it holds; else it is asked for.
    void acceptRewrite(const QString &path, const QByteArray &digest = QByteArray());
    // This editor's check-in left TEXT in the file (as RCS expands the revision it made): the
    // reference from now on.
    void takeCheckedIn(const QString &path, const QByteArray &text);
    bool checkIn(const QString &path, const QString &message, QTextEdit *log);
    void clear();
    void setCaching(bool on) { caching = on; }

    // What a check-in made, as its own command read it right after: the revision by its number
    // (whatever another workstation's commit makes the head later) and the digest of the file it
    // left. A check-in whose session went and that a new session found made has the head it
    // found there, and no digest.
    struct CheckedIn
    {
        QString revision;
        QByteArray digest;
    };
    // unconfirmed gets the user's text when the check-in was refused or not sent, or when the
    // session went and a new one could not tell whether the revision was made. Its boxes
    // stand over window (else the log's window). A set *cancelled is the user's Cancel of the
    // action (which closed the session): the text says so.
    static bool checkInFile(SSHConnection *connection, const QString &path, const QString &message, QTextEdit *log,
                            QString *unconfirmed = nullptr, QWidget *window = nullptr,
                            const bool *cancelled = nullptr, CheckedIn *made = nullptr);
    // A failed copy leaves the target as it was; error (when given) receives the reason.
    static bool download(SSHConnection *connection, const QString &remotePath, QString &localPath,
                         const QString &filter, const QString &suffix, bool ask, QWidget *parent,
                         QString *error = nullptr);
    static bool upload(SSHConnection *connection, const QString &localPath, const QString &remotePath,
                       QWidget *parent, QString *error = nullptr);
    // The same, its replacement also refused beside a command on one of ALSO (an installation
    // from the image it replaces, a restore from the backup).
    static bool upload(SSHConnection *connection, const QString &localPath, const QString &remotePath,
                       QWidget *parent, QString *error, const QList<Touched> &also);
    static QString uploadChosenFile(SSHConnection *connection, const QString &remotePath, const QString &caption,
                                    const QString &filter, QWidget *parent);
    // TOUCHES names what the file of that name stands for besides the file itself.
    static QString uploadChosenFile(SSHConnection *connection, const QString &remotePath, const QString &caption,
                                    const QString &filter, QWidget *parent,
                                    const std::function<QList<Touched>(const QString &fileName)> &touches);
    // The changes of uploads, check-ins and rights, as they are sent.
    static ChangeForm rightsForm(const QString &changeCommand, const QString &path);
    static ChangeForm temporaryRemovalForm(const QString &temporary);
    static ChangeForm temporariesRemovalForm(const QStringList &temporaries);
    // An upload's room and owner for TEMPORARY beside TARGET (NAME: the local file's name on
    // the appliance), and its checked replacement of the target; ALSO as for upload().
    static ChangeForm uploadPreparationForm(const QString &target, const QString &name, const QString &temporary,
                                            qint64 neededKb, const QList<Touched> &also);
    static ChangeForm uploadReplacementForm(const QString &target, const QString &name, const QString &temporary,
                                            const QString &digest, const QList<Touched> &also);
    // MESSAGE as the callers hand it (prepared for single quotes).
    static ChangeForm checkInForm(const QString &path, const QString &message);
    static void lastDir(QString &path, const QString &key);
    static void setLastDir(const QString &path, const QString &key);

    // pscp's arguments for a copy between the appliance path and the local one, a download
    // or an upload: the appliance side (user@host:path) in the appliance's 8-bit bytes, the
    // local path as the file system names it.
    static QList<QByteArray> pscpArguments(SSHConnection *connection, const ApplianceText &remotePath,
                                           const QString &localPath, bool download);
    // A remote source path as pscp takes it literally: its pattern characters escaped.
    static QByteArray pscpSourcePath(const QByteArray &path);

    // The manager of the configuration editor window that has an appliance's
    // configuration open, null otherwise (and for a local file). The remote directory
    // model lists its pending files; the rights dialog takes its files through it.
    static RemoteFilesManager *editorManager();
    static void setEditorManager(RemoteFilesManager *manager);

signals:
    // setFileData is about to change the copy: what it holds now can still be kept.
    void fileDataAboutToChange(const QString &path);

private:
    void setReference(const QString &path, RemoteFile *copy);

    SSHConnection *conn;
    QHash<QString, RemoteFile *> files;
    QHash<QString, Reference> references;
    QPointer<QProcess> uploading;
    bool uploadRunning = false;
    bool uploadCancelled = false;
    QHash<QString, QString> newFiles;
    bool caching = true;
    QString localError;
    QString lastFetchFailure;
    QPointer<RemoteFile> fetching;
};
