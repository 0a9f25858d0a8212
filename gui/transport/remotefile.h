#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include "gui/kit/temporaryfile.h"
#include "runtime/qt/codec.h"

class QEventLoop;
class SSHConnection;
class SSHTaskEnBlock;

// Owner, group and octal mode of one appliance file, as text.
class FileRights : public QObject
{
    Q_OBJECT

public:
    FileRights(const QString &owner, const QString &group, const QString &mode, QObject *parent);
    ~FileRights() override;

    QString modeText() const;
    void setModeFromText(const QString &text);
    // The shell commands that apply the rights to the appliance file path.
    QString changeCommand(const QString &path) const;

    static QString permissionDigit(const QString &triple);
    static QString permissionText(int digit);

    QString owner;
    QString group;
    QString mode;
    QString generateCommand;
    bool changed = true;
};

// The local working copy of one appliance file (or of one command's output), with an
// original copy beside it and a reference digest that tells whether it was changed.
class RemoteFile : public QFile
{
    Q_OBJECT

public:
    RemoteFile(const QString &remotePath, SSHConnection *connection, const QString &relayTarget, QObject *parent,
               const QString &name, int kind, int binary, bool nameAsIs, bool fetchNow);
    ~RemoteFile() override;

    // A file (kind 1) is read through the bounded read, up to BoundedRead::documentBound(): a
    // device, a FIFO or a larger file is refused (fetchRefusal() says why), never waited on.
    void fetch(SSHConnection *connection = nullptr);
    // How the last fetch ended: its copy came; the appliance answered that there is no such
    // file; or no copy came for another reason (a read error, a lost session, a refused host
    // key, a refusal of the bounded read, a Cancel, no local copy), which failureText() says.
    // Only Fetched and Absent are answers.
    enum Outcome { NotFetched, Fetched, Absent, Unread };
    Outcome outcome() const;
    // Why the last fetch gave no copy, as the user reads it after "could not be read"; ""
    // once it came.
    QString failureText() const;
    // Stops waiting for the fetch that runs (a Cancel): it failed, and fetchCancelled() says
    // so; the copy stays as it was. A read still at the head of the session ends by its bounds.
    void cancelFetch();
    bool fetchCancelled() const { return cancelled; }
    // Why the last fetch's file was refused by the bounded read ("Not fetched: PATH is no
    // regular file."); "" when it was not.
    QString fetchRefusal() const { return refusalText; }
    // The last fetch brought no copy: the appliance gave no file, or the local copy could
    // not be made or written (localCopyError says why).
    bool fetchFailed() const;
    bool hasLocalCopy() const;
    QString localCopyError() const;
    // The last fetch found no such file on the appliance (as opposed to a fetch that
    // failed for another reason, such as a lost connection).
    bool remoteAbsent() const { return absent; }
    // The last fetch ended without an answer of the appliance: its session went or none
    // could be made; connectionFailure() gives plink's words where it said any.
    bool sessionLost() const { return lost; }
    QString connectionFailure() const { return connectionError; }

    QString remotePath() const { return path; }
    QString originalFileName() const;
    FileRights *rights() const { return fileRights; }
    void setRights(FileRights *rights) { fileRights = rights; }
    // Null when the appliance gave none (no such file, or no answer: see rightsUnread).
    FileRights *readRights();
    // Why the last read of the rights got no answer (its session went, it was never sent);
    // "" when the appliance answered.
    QString rightsUnread;

    QByteArray data();
    // False when the local copy cannot be written (localCopyError says why).
    bool setData(const QByteArray &data);
    bool setText(const ApplianceText &text);
    void updateReferenceHash();
    bool contentsChanged();
    bool isModified();

    void setRemoveLocalCopy(bool remove) { removeLocalCopy = remove; }
    void setRemoveOriginalCopy(bool remove) { removeOriginalCopy = remove; }

private:
    SSHTaskEnBlock *newFetchTask(const QString &relayTarget);

    QString path;
    QByteArray referenceHash;
    SSHConnection *connection;
    SSHTaskEnBlock *fetchTask;
    QFile *original = nullptr;
    int binary;
    int kind;
    FileRights *fileRights = nullptr;
    bool removeLocalCopy = true;
    bool removeOriginalCopy = true;
    bool absent = false;
    bool lost = false;
    bool fetched = false;
    // The appliance's own words of a read that exited with an error.
    QString applianceWords;
    bool cancelled = false;
    QString refusalText;
    QEventLoop *fetching = nullptr;
    QString connectionError;
    QString localError;
    QString writeError;
};
