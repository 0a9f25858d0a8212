#include "gui/transport/remotefile.h"

#include "gui/kit/localfiles.h"

#include "runtime/qt/codec.h"
#include "gui/kit/temporaryfile.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

// ---- FileRights -------------------------------------------------------------------------

FileRights::FileRights(const QString &owner, const QString &group, const QString &mode, QObject *parent)
    : QObject(parent), owner(owner), group(group), mode(mode)
{
}

FileRights::~FileRights() = default;

QString FileRights::permissionDigit(const QString &triple)
{
    if (triple.size() < 3)
        return QStringLiteral("0");
    int digit = 0;
    if (triple.at(0) == QLatin1Char('r'))
        digit += 4;
    if (triple.at(1) == QLatin1Char('w'))
        digit += 2;
    if (triple.at(2) == QLatin1Char('x'))
        digit += 1;
    return QString::number(digit);
}

QString FileRights::permissionText(int digit)
{
    QString text;
    text += digit >= 4 ? QLatin1Char('r') : QLatin1Char('-');
    if (digit >= 4)
        digit -= 4;
    text += digit >= 2 ? QLatin1Char('w') : QLatin1Char('-');
    if (digit >= 2)
        digit -= 2;
    text += digit >= 1 ? QLatin1Char('x') : QLatin1Char('-');
    return text;
}

void FileRights::setModeFromText(const QString &text)
{
    if (text.size() > 8)
        mode = permissionDigit(text.mid(0, 3)) + permissionDigit(text.mid(3, 3)) + permissionDigit(text.mid(6, 3));
    else
        mode = QStringLiteral("644");
}

QString FileRights::modeText() const
{
    QString text;
    for (int i = 0; i < 3; ++i)
        text += permissionText(mode.mid(i, 1).toInt());
    return text;
}

QString FileRights::changeCommand(const QString &path) const
{
    // An owner, group or mode that begins with "-" ends the options first.
    QStringList commands;
    if (!owner.isEmpty()) {
        commands << QStringLiteral("chown ") + shellQuoteOperand(group.isEmpty() ? owner : owner + QLatin1Char(':') + group) +
                        QLatin1Char(' ') + shellQuotePath(path);
    } else if (!group.isEmpty()) {
        commands << QStringLiteral("chgrp ") + shellQuoteOperand(group) + QLatin1Char(' ') + shellQuotePath(path);
    }
    if (!mode.isEmpty())
        commands << QStringLiteral("chmod ") + shellQuoteOperand(mode) + QLatin1Char(' ') + shellQuotePath(path);
    return commands.join(QLatin1String("; "));
}

// ---- RemoteFile -------------------------------------------------------------------------

// Makes a new empty file (mode 0600) from the template and returns its name; empty, with
// the reason in *error, when it cannot be made.
static QString makeLocalFile(const QString &templateName, QString *error)
{
    QTemporaryFile file(templateName);
    file.setAutoRemove(false);
    // A name too long for its folder opens "successfully", with no name and no reason.
    const bool opened = file.open();
    if (!opened || file.fileName().isEmpty()) {
        if (error->isEmpty())
            *error = opened ? QString::fromLocal8Bit(::strerror(ENAMETOOLONG)) : file.errorString();
        return QString();
    }
    const QString name = file.fileName();
    file.close();
    return name;
}

// What the copies' names put behind the name they are given, at the longest.
static const QString workMarker = QStringLiteral(".VelkorGUI");
static const QString originalMarker = QStringLiteral(".orig");
static const QString uniquePart = QStringLiteral(".XXXXXX");

RemoteFile::RemoteFile(const QString &remotePath, SSHConnection *connection, const QString &relayTarget,
                       QObject *parent, const QString &name, int kind, int binary, bool nameAsIs, bool fetchNow)
    : QFile(parent), path(remotePath), connection(connection), binary(binary), kind(kind)
{
    // Both copies' names keep within what a folder holds: a long remote name loses its
    // head, its end (the kind of file) stays.
    QString folder = privateCopyDir();
    QString stem = name;
    if (nameAsIs) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        folder = name.left(qMax<qsizetype>(slash, 0));
        stem = name.mid(slash + 1);
    }
    const bool marked = stem.contains(QLatin1String("VelkorGUI"));
    const int room = int(QFile::encodeName((marked ? QString() : workMarker) + originalMarker + uniquePart).size());
    stem = folder + QLatin1Char('/') + fittedFileName(stem, room);
    const QString work = stem + (marked ? QString() : workMarker) + uniquePart;
    const QString reference = stem + originalMarker + (marked ? QString() : workMarker) + uniquePart;
    setFileName(makeLocalFile(work, &localError));
    original = new QFile(makeLocalFile(reference, &localError), this);
    if (!localError.isEmpty()) {
        // Not the stand-in's "Not a directory" where the private folder itself could not be made.
        const QString problem = nameAsIs ? QString() : privateCopyDirProblem();
        localError = QStringLiteral("No local copy can be made in %1: %2")
                         .arg(problem.isEmpty() ? folder : temporaryFolder(), problem.isEmpty() ? localError : problem);
    }

    fetchTask = newFetchTask(relayTarget);
    if (fetchNow)
        fetch();
}

RemoteFile::~RemoteFile()
{
    if (removeLocalCopy && !fileName().isEmpty())
        remove();
    if (removeOriginalCopy && original && !original->fileName().isEmpty())
        original->remove();
}

// False, with the reason in *error, when the file cannot be written whole.
static bool writeWhole(QFile *file, const QByteArray &bytes, QString *error)
{
    if (file->fileName().isEmpty())
        return false;
    // Whole or not at all: a full disk leaves the copy as it was, never cut.
    const QString why = saveLocalFile(file->fileName(), bytes, LocalSave::OwnerOnly);
    if (!why.isEmpty() && error)
        *error = QStringLiteral("The local copy %1 cannot be written: %2").arg(file->fileName(), why);
    return why.isEmpty();
}

void RemoteFile::fetch(SSHConnection *on)
{
    SSHConnection *conn = on ? on : connection;
    // Without a place for the copy nothing is fetched: the file would seem to be empty.
    if (!hasLocalCopy())
        return;
    writeError.clear();
    refusalText.clear();
    cancelled = false;
    fetched = true;
    absent = false;
    lost = false;
    connectionError.clear();
    applianceWords.clear();
    if (!conn) {
        // Not read, which an earlier copy must not stand for.
        fetchTask->resultCode = -1;
        lost = true;
        connectionError = tr("There is no connection to Velkor.");
        return;
    }
    QEventLoop loop;
    fetching = &loop;
    fetchTask->exec(conn, &loop);
    fetching = nullptr;
    // A cancelled read still running goes its own way to its (bounded) end; the next fetch
    // has a task of its own.
    if (cancelled && releaseTask(fetchTask, conn, this)) {
        fetchTask = newFetchTask(fetchTask->relayTarget);
        fetchTask->resultCode = 1;
    }
    const bool ran = fetchTask->resultCode == 0;
    QStringList lines = kind == 1 && binary != 1 ? BoundedRead::textLines(fetchTask->output()) : fetchTask->output();
    if (kind == 1 && !cancelled) {
        const qint64 bound = BoundedRead::documentBound();
        const BoundedRead::Outcome outcome = binary == 1
                                                 ? BoundedRead::judge(fetchTask->binaryOutput(), fetchTask->resultCode, bound)
                                                 : BoundedRead::judge(lines, fetchTask->resultCode, bound);
        // A read past the bound (a file that grew after its count) is refused as well.
        if (BoundedRead::refused(outcome))
            refusalText = BoundedRead::refusal(outcome, path, bound);
        if (ran && outcome != BoundedRead::Read)
            fetchTask->resultCode = 1;
    }
    if (fetchTask->resultCode != 0) {
        // No exit came: the session went, or none could be made (a refused host key).
        lost = !cancelled && !fetchTask->exited();
        if (lost) {
            connectionError = conn->errorText.trimmed();
        } else if (!cancelled && refusalText.isEmpty()) {
            // What the appliance said of it ("…: Input/output error"), kept short.
            const QString said = binary == 1 ? fromEightBit(fetchTask->binaryOutput()) : lines.join(QLatin1Char('\n'));
            applianceWords = said.trimmed().left(400);
        }
        // Only a file that the appliance says is not there counts as absent; a lost
        // connection or an unreadable file is a failed fetch.
        // A cancelled or refused fetch needs no look: the file was there, or is not waited for.
        if (kind == 1 && !cancelled && refusalText.isEmpty() && conn->state == SSHConnection::Connected) {
            SSHTaskEnBlock exists(QString(), QStringLiteral("[ -e ") + shellQuotePath(path) + QStringLiteral(" ]"),
                                  nullptr, false);
            exists.exec(conn);
            // A check whose session went says nothing of the file.
            absent = exists.exited() && exists.resultCode == 1 && exists.results.size() == 1;
        }
        return;
    }
    // The lines are the appliance's bytes as the set decodes them: they give those back.
    const std::optional<ApplianceText> text =
        binary == 1 ? std::nullopt : ApplianceText::of(lines.join(QLatin1Char('\n')));
    if (binary != 1 && !text) {
        writeError = unsendableTextRefusal(tr("The copy of %1").arg(path), lines.join(QLatin1Char('\n')));
        return;
    }
    const QByteArray bytes = text ? text->bytes() : fetchTask->binaryOutput();
    if (!writeWhole(this, bytes, &writeError) || !writeWhole(original, bytes, &writeError))
        return;
    updateReferenceHash();
}

RemoteFile::Outcome RemoteFile::outcome() const
{
    if (!hasLocalCopy())
        return Unread;
    if (!fetched)
        return NotFetched;
    if (!fetchFailed())
        return Fetched;
    return absent ? Absent : Unread;
}

QString RemoteFile::failureText() const
{
    if (!localCopyError().isEmpty())
        return localCopyError();
    if (!fetched || !fetchFailed())
        return QString();
    if (!refusalText.isEmpty())
        return refusalText;
    if (cancelled)
        return tr("Its download was cancelled.");
    // The check's exit is an answer, whatever became of the read before it.
    if (absent)
        return tr("It possibly does not exist there.");
    if (lost)
        return tr("The connection to Velkor was lost.") +
               (connectionError.isEmpty() ? QString() : QStringLiteral("\n\n") + connectionError);
    return applianceWords.isEmpty() ? tr("Velkor could not read it.")
                                    : tr("Velkor could not read it: %1").arg(applianceWords);
}

void RemoteFile::cancelFetch()
{
    if (!fetching)
        return;
    cancelled = true;
    fetching->quit();
}

SSHTaskEnBlock *RemoteFile::newFetchTask(const QString &relayTarget)
{
    const QString command =
        kind == 1 ? BoundedRead::command(path, BoundedRead::documentBound(),
                                         binary == 1 ? BoundedRead::Binary : BoundedRead::Text)
                  : path;
    return new SSHTaskEnBlock(relayTarget, command, this, binary == 1);
}

bool RemoteFile::fetchFailed() const
{
    return !hasLocalCopy() || !writeError.isEmpty() || fetchTask->resultCode != 0;
}

bool RemoteFile::hasLocalCopy() const
{
    return localError.isEmpty();
}

QString RemoteFile::localCopyError() const
{
    return localError.isEmpty() ? writeError : localError;
}

QString RemoteFile::originalFileName() const
{
    return original ? original->fileName() : QString();
}

FileRights *RemoteFile::readRights()
{
    if (fileRights)
        return fileRights;
    if (!connection)
        return nullptr;
    SSHTaskEnBlock query(QString(), QStringLiteral("stat -f '%Su%n%Sg%n%Sp' ") + shellQuotePath(path), this, false);
    query.exec(connection);
    rightsUnread = query.exited() ? QString() : query.noAnswerText(tr("the owner, group and mode of %1").arg(path));
    const QStringList lines = query.successfulAnswer().value_or(QStringList());
    if (lines.size() < 3 || lines.at(2).size() != 10)
        return nullptr;
    fileRights = new FileRights(lines.at(0), lines.at(1), QString(), this);
    fileRights->setModeFromText(lines.at(2).mid(1));
    fileRights->changed = false;
    return fileRights;
}

QByteArray RemoteFile::data()
{
    if (!open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = readAll();
    close();
    return bytes;
}

bool RemoteFile::setData(const QByteArray &bytes)
{
    return writeWhole(this, bytes, &writeError);
}

bool RemoteFile::setText(const ApplianceText &text)
{
    return setData(text.bytes());
}

void RemoteFile::updateReferenceHash()
{
    referenceHash = QCryptographicHash::hash(data(), QCryptographicHash::Md5);
}

bool RemoteFile::contentsChanged()
{
    return QCryptographicHash::hash(data(), QCryptographicHash::Md5) != referenceHash;
}

bool RemoteFile::isModified()
{
    return contentsChanged() || (fileRights && fileRights->changed);
}
