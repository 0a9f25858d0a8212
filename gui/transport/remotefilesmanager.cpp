#include "gui/transport/remotefilesmanager.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/temporaryfile.h"
#include "gui/transport/appdir.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "runtime/qt/codec.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sizeprogressdialog.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDebug>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryFile>
#include <QTextEdit>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

static CommandEnd runChange(SSHConnection *connection, const ChangeForm &form, QWidget *window);

RemoteFilesManager::RemoteFilesManager(SSHConnection *connection) : QObject(connection), conn(connection)
{
}

RemoteFilesManager::~RemoteFilesManager()
{
    clear();
}

void RemoteFilesManager::cancelFetch()
{
    if (fetching)
        fetching->cancelFetch();
}

RemoteFile *RemoteFilesManager::file(const QString &path, bool mayNotExist)
{
    QString name;
    return file(path, name, mayNotExist);
}

static QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void RemoteFilesManager::setReference(const QString &path, RemoteFile *copy)
{
    Reference reference;
    reference.absent = copy->outcome() == RemoteFile::Absent;
    if (!reference.absent) {
        QFile original;
        if (QString why; !openRegularFile(original, copy->originalFileName(), QIODevice::ReadOnly, &why))
            return;
        reference.text = original.readAll();
        reference.digests << md5Hex(reference.text);
    }
    references.insert(path, reference);
}

const RemoteFilesManager::Reference *RemoteFilesManager::reference(const QString &path) const
{
    const auto it = references.constFind(path);
    return it == references.cend() ? nullptr : &it.value();
}

void RemoteFilesManager::acceptRewrite(const QString &path, const QByteArray &digest)
{
    if (!references.contains(path))
        return;
    QByteArray now = digest;
    if (now.isEmpty()) {
        SSHTaskEnBlock look(QString(), QStringLiteral("md5 -q ") + shellQuotePath(path), nullptr, false);
        look.exec(conn);
        const std::optional<QStringList> answer = look.successfulAnswer();
        if (!answer)
            return;
        now = answer->value(0).trimmed().toUtf8();
    }
    Reference &reference = references[path];
    if (now.size() == 32 && !reference.digests.contains(now))
        reference.digests << now;
}

void RemoteFilesManager::takeCheckedIn(const QString &path, const QByteArray &text)
{
    if (!references.contains(path))
        return;
    Reference &reference = references[path];
    reference.text = text;
    reference.absent = false;
    reference.digests = {md5Hex(text)};
}

RemoteFile *RemoteFilesManager::file(const QString &givenPath, QString &name, bool mayNotExist, bool asReference)
{
    QString path = givenPath;
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    localError.clear();
    lastFetchFailure.clear();
    if (RemoteFile *cached = files.value(path))
        return cached;
    if (name.isEmpty())
        name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    auto *remote = new RemoteFile(path, conn, QString(), parent(), name, 1, 1, false, false);
    fetching = remote;
    remote->fetch();
    fetching = nullptr;
    // A failed fetch never gives a copy that a commit would upload over the real file:
    // only a file that is truly not there may stand for one still to be created.
    const RemoteFile::Outcome outcome = remote->outcome();
    if (outcome != RemoteFile::Fetched && !(outcome == RemoteFile::Absent && mayNotExist)) {
        localError = remote->localCopyError();
        lastFetchFailure = remote->failureText();
        delete remote;
        return nullptr;
    }
    if (caching) {
        files.insert(path, remote);
        if (asReference || !references.contains(path))
            setReference(path, remote);
    }
    return remote;
}

FileRights *RemoteFilesManager::fileRights(const QString &path, bool read)
{
    if (read) {
        RemoteFile *remote = file(path, false);
        return remote ? remote->readRights() : nullptr;
    }
    RemoteFile *remote = files.value(path);
    return remote ? remote->rights() : nullptr;
}

bool RemoteFilesManager::copyFromLocalFile(const QString &localPath, const QString &remotePath)
{
    RemoteFile *remote = file(remotePath, true);
    if (!remote)
        return false;
    if (const QString refusal = nonRegularFileText(localPath); !refusal.isEmpty()) {
        localError = refusal;
        return false;
    }
    QFile source;
    if (QString why; !openRegularFile(source, localPath, QIODevice::ReadOnly, &why)) {
        localError = why;
        return false;
    }
    // The owner's alone, whatever the source's rights: a local copy may hold a private key.
    if (const QString why = saveLocalFile(remote->fileName(), source.readAll(), LocalSave::OwnerOnly); !why.isEmpty()) {
        localError = QStringLiteral("The local copy %1 cannot be written: %2").arg(remote->fileName(), why);
        return false;
    }
    return true;
}

std::optional<QString> RemoteFilesManager::readText(const QString &path, bool mayNotExist, QString *why)
{
    RemoteFile *remote = file(path, mayNotExist);
    if (!remote) {
        if (why)
            *why = lastFetchFailure;
        return std::nullopt;
    }
    return fromEightBitToNul(remote->data());
}

bool RemoteFilesManager::setFileData(const QString &path, const QByteArray &data, bool keepModified)
{
    emit fileDataAboutToChange(path);
    RemoteFile *remote = file(path, true);
    if (!remote)
        return false;
    if (!remote->setData(data)) {
        localError = remote->localCopyError();
        return false;
    }
    if (!keepModified)
        remote->updateReferenceHash();
    return true;
}

bool RemoteFilesManager::setFileText(const QString &path, const ApplianceText &text, bool keepModified)
{
    return setFileData(path, text.bytes(), keepModified);
}

bool RemoteFilesManager::refreshFile(const QString &path, QString *why)
{
    if (RemoteFile *cached = files.value(path)) {
        fetching = cached;
        cached->fetch();
        fetching = nullptr;
        if (cached->fetchFailed()) {
            if (why)
                *why = cached->failureText();
            return false;
        }
        setReference(path, cached);
        return true;
    }
    if (file(path, false))
        return true;
    if (why)
        *why = lastFetchFailure;
    return false;
}

QStringList RemoteFilesManager::modifiedFiles()
{
    QStringList paths;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value()->isModified())
            paths << it.key();
    }
    paths.sort();
    return paths;
}

QStringList RemoteFilesManager::pendingFiles()
{
    QStringList paths = modifiedFiles() + newFiles.values();
    paths.sort();
    return paths;
}

void RemoteFilesManager::setNewFile(const QString &key, const QString &path)
{
    if (path.isEmpty())
        newFiles.remove(key);
    else
        newFiles.insert(key, path);
}

void RemoteFilesManager::removeNewFiles(const QString &prefix)
{
    if (prefix.isEmpty()) {
        newFiles.clear();
        return;
    }
    newFiles.removeIf([&prefix](const QHash<QString, QString>::iterator &it) { return it.key().startsWith(prefix); });
}

bool RemoteFilesManager::setFileRights(const QString &path, FileRights *rights)
{
    RemoteFile *remote = file(path, true);
    if (!remote)
        return false;
    remote->setRights(rights);
    return true;
}

void RemoteFilesManager::forgetFile(const QString &path)
{
    // Later: a caller up the stack may still hold the copy.
    if (RemoteFile *cached = files.take(path))
        cached->deleteLater();
}

bool RemoteFilesManager::commitFile(const QString &path, QString *error)
{
    RemoteFile *remote = file(path, true);
    if (!remote)
        return false;
    if (remote->contentsChanged() && !uploadFile(remote->fileName(), remote->remotePath(), error))
        return false;
    if (FileRights *rights = remote->rights()) {
        const QString command = rights->changeCommand(remote->remotePath());
        if (!command.isEmpty()) {
            const CommandEnd end = runChange(conn, rightsForm(command, remote->remotePath()), nullptr);
            if (!end.succeeded()) {
                if (error)
                    *error = end.exited() ? (QStringLiteral("The owner, group or mode could not be set.\n") +
                                             end.output().join(QLatin1Char('\n')))
                                                .trimmed()
                                          : end.text();
                return false;
            }
        }
    }
    return true;
}


QByteArray RemoteFilesManager::pscpSourcePath(const QByteArray &path)
{
    // pscp reads a remote source as a pattern; escaped, it names that one file.
    QByteArray escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QList<QByteArray> RemoteFilesManager::pscpArguments(SSHConnection *connection, const ApplianceText &remotePath,
                                                    const QString &localPath, bool download)
{
    // A remote source is read as a pattern: escaped, it names the one file. The login is
    // written as plink's is.
    const QByteArray remote =
        QFile::encodeName(connection->parameters.user + QLatin1Char('@') + connection->parameters.host + QLatin1Char(':'))
        + (download ? pscpSourcePath(remotePath.bytes()) : remotePath.bytes());
    const QByteArray local = QFile::encodeName(localPath);
    // SFTP only: the appliance path then reaches no shell.
    return {"-sftp", "-P", QFile::encodeName(connection->parameters.port), download ? remote : local,
            download ? local : remote};
}

// Runs pscp to its end (or until it cannot start), killed when cancel fires; its error
// output goes to error.
static int runPscp(QObject *owner, const QList<QByteArray> &arguments, QProgressDialog *cancel,
                   QString *error = nullptr, QPointer<QProcess> *running = nullptr)
{
    auto *process = new QProcess(owner);
    // The owner may end it while it runs (a cancelled commit).
    if (running)
        *running = process;
    auto *loop = new QEventLoop(owner);
    const QString tool = puttyTool(QStringLiteral("pscp"));
    preparePuttyProcess(process, tool, arguments);
    QObject::connect(process, &QProcess::finished, loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, loop, [loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop->quit();
    });
    if (cancel)
        QObject::connect(cancel, &QProgressDialog::canceled, process, &QProcess::kill);
    process->start(tool, QStringList(), QIODevice::ReadWrite);
    // Nothing is typed into pscp: a question it asks meets the end of its input.
    process->closeWriteChannel();
    if (process->error() != QProcess::FailedToStart)
        waitOwned(*loop, owner, process);
    const bool ran = process->error() != QProcess::FailedToStart && process->exitStatus() == QProcess::NormalExit;
    const int code = ran ? process->exitCode() : -1;
    if (error) {
        *error = process->error() == QProcess::FailedToStart
                     ? process->errorString()
                     : withoutHostKeyQuestion(QString::fromLocal8Bit(process->readAllStandardError()));
    }
    delete loop;
    delete process;
    return code;
}

static QString remoteDirectory(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The configuration itself, however its path is written.
static bool isConfigurationFile(const QString &target)
{
    return QDir::cleanPath(target) == QLatin1String("/usr/local/velkor/conf/velkor.cml");
}

// A name beside the target that no other upload takes and no shell or pattern reads: sixteen
// random hexadecimal digits, then for the configuration (where the session says it) its shell's
// process id, by which a look tells a copy of a client still connected from one a client that
// ended left. Only the configuration's is a bare number: another file's upload into its folder
// meets no commit.
static QString uploadTemporary(SSHConnection *connection, const QString &target)
{
    const bool configuration = isConfigurationFile(target);
    QString shell;
    if (configuration && connection->state == SSHConnection::Connected) {
        SSHTaskEnBlock look(QString(), QStringLiteral("echo $$"), nullptr, false);
        look.exec(connection);
        const QString pid = look.successfulAnswer().value_or(QStringList()).value(0).trimmed();
        bool number = false;
        const qulonglong value = pid.toULongLong(&number);
        if (number)
            shell = QString::number(value, 16);
    }
    return remoteDirectory(target) + QStringLiteral(".VelkorGUI-upload.") +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) + shell +
           (configuration ? QString() : QStringLiteral(".file"));
}

// The target in the shell variable f: into a directory the copy goes under its own name.
static QString targetVariable(const QString &target, const QString &name)
{
    return QStringLiteral("f=") + shellQuotePath(target) + QStringLiteral("; if [ -d \"$f\" ]; then f=\"$f\"/") +
           shellQuote(name) + QStringLiteral("; fi; ");
}

// Runs a read and gives its task's end: exited() tells that the appliance answered.
static std::unique_ptr<SSHTaskEnBlock> runRead(SSHConnection *connection, const QString &command)
{
    auto task = std::make_unique<SSHTaskEnBlock>(QString(), command, nullptr, false);
    task->exec(connection);
    return task;
}

// Runs a change through its door: refused beside one on the same files that may still run,
// confirmed on a new session where its own went. WORDS name it to the user.
static CommandEnd runChange(SSHConnection *connection, const ChangeForm &form, QWidget *window)
{
    ChangingCommand change(connection, QString(), form, window ? window : QApplication::activeWindow());
    return change.exec();
}

static QString appliance(SSHConnection *connection)
{
    return connection->parameters.user + QLatin1Char('@') + connection->parameters.host + QLatin1Char(':')
           + connection->parameters.port;
}

// Temporaries of copies that no session could remove yet, per appliance: the next copy
// there removes them first.
static QHash<QString, QStringList> &leftTemporaries()
{
    static QHash<QString, QStringList> left;
    return left;
}

// A session of its own, once it is open; null when it does not open.
static std::unique_ptr<SSHConnection> newSession(SSHConnection *like)
{
    std::unique_ptr<SSHConnection> again(like->create(nullptr, false, nullptr, 5));
    if (again->state == SSHConnection::Connecting) {
        QEventLoop wait;
        QObject::connect(again.get(), &SSHConnection::successfullyConnected, &wait, &QEventLoop::quit);
        QObject::connect(again.get(), qOverload<int>(&SSHConnection::finished), &wait, &QEventLoop::quit);
        QObject::connect(again.get(), &QProcess::errorOccurred, &wait, [&wait, &again](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart || again->state != SSHConnection::Connecting)
                wait.quit();
        });
        waitOwned(wait, again.get(), like);
    }
    if (again->state != SSHConnection::Connected)
        return nullptr;
    return again;
}

// Runs the change on the connection; where its session was gone before it was sent (the
// loss that cut a copy takes it too), on a new one. A change that may still run is not
// sent again: its end is the one given.
static CommandEnd changeOnAnySession(SSHConnection *connection, const ChangeForm &form, QWidget *window)
{
    CommandEnd end(CommandEnd::NotSent, form.words, QString());
    if (connection->state == SSHConnection::Connected) {
        end = runChange(connection, form, window);
        if (!end.mayRunAgain())
            return end;
    }
    std::unique_ptr<SSHConnection> again = newSession(connection);
    if (!again)
        return end;
    end = runChange(again.get(), form, window);
    again->close(false, 0);
    return end;
}

static QString removal(const QString &temporary)
{
    return QStringLiteral("rm -f ") + shellQuotePath(temporary);
}

// Removes a copy's temporary; what no session removes now, the next copy to the appliance does.
static void removeTemporary(SSHConnection *connection, const QString &temporary, QWidget *window)
{
    if (!changeOnAnySession(connection, RemoteFilesManager::temporaryRemovalForm(temporary), window).exited())
        leftTemporaries()[appliance(connection)].append(temporary);
}

static void removeLeftTemporaries(SSHConnection *connection, QWidget *window)
{
    QStringList &left = leftTemporaries()[appliance(connection)];
    if (left.isEmpty() || connection->state != SSHConnection::Connected)
        return;
    // Refused while the rename of one of them may still run: they stay for the next copy.
    if (runChange(connection, RemoteFilesManager::temporariesRemovalForm(left), window).exited())
        left.clear();
}

bool RemoteFilesManager::removeTemporaryFile(SSHConnection *connection, const QString &path, QWidget *window,
                                             QString *why)
{
    const CommandEnd end = changeOnAnySession(connection, RemoteFilesManager::temporaryRemovalForm(path), window);
    if (end.succeeded())
        return true;
    leftTemporaries()[appliance(connection)].append(path);
    if (why)
        *why = end.exited() ? QStringLiteral("\"rm -f %1\" failed: %2")
                                  .arg(path, end.output().join(QLatin1Char(' ')).trimmed())
                            : end.text();
    return false;
}

// The file an upload to the target writes: a symbolic link's own file (which stays linked),
// else the target itself. Empty, with the reason, when the link leads nowhere.
static QString followedTarget(SSHConnection *connection, const QString &target, const QString &name, QString *error)
{
    if (connection->state != SSHConnection::Connected)
        return target;
    auto task = runRead(connection, targetVariable(target, name)
                                      + QStringLiteral("if [ -L \"$f\" ]; then r=$(realpath \"$f\") && "
                                                       "LANG=C LC_ALL=C ls -1dB \"$r\" || exit 3; fi"));
    if (!task->exited())
        return target;
    const QStringList lines = task->output();
    if (task->resultCode != 0) {
        if (error)
            *error = QStringLiteral("%1 on Velkor is a symbolic link that leads to no file: nothing was uploaded.")
                         .arg(target);
        return QString();
    }
    const QString resolved = lines.value(0).trimmed().isEmpty() ? QString() : decodeListedName(lines.value(0));
    return resolved.startsWith(QLatin1Char('/')) ? resolved : target;
}

ChangeForm RemoteFilesManager::rightsForm(const QString &changeCommand, const QString &path)
{
    return {changeCommand, {Touched::file(path)}};
}

ChangeForm RemoteFilesManager::temporaryRemovalForm(const QString &temporary)
{
    return {{removal(temporary)}, QStringLiteral("rm -f ") + temporary, {Touched::file(temporary)}};
}

ChangeForm RemoteFilesManager::temporariesRemovalForm(const QStringList &temporaries)
{
    QStringList words;
    QList<Touched> touched;
    for (const QString &temporary : temporaries) {
        words << shellQuotePath(temporary);
        touched << Touched::file(temporary);
    }
    return {{QStringLiteral("rm -f ") + words.join(QLatin1Char(' '))},
            QStringLiteral("rm -f ") + temporaries.join(QLatin1Char(' ')),
            touched};
}

// The copy's changes work on the target and its temporary: none runs beside a lost one there.
// The configuration's replacement meets its check-in, lock and generation as well (another
// client's check-in would take the text it finds).
static QList<Touched> uploadTouched(const QString &target, const QString &temporary, const QList<Touched> &also)
{
    QList<Touched> touched = QList<Touched>{Touched::file(target), Touched::file(temporary)} + also;
    if (isConfigurationFile(target))
        touched << Touched::configuration();
    return touched;
}

// Room for the new file beside the old one (the rename frees the old one only after);
// the temporary takes the old file's owner, group and mode where it may (as cp -p
// would, without a copy of the old contents), which the rename keeps: all twelve bits,
// for %Lp alone are only the permissions, and unpadded. A new file gets
// the local file's mode from pscp.
ChangeForm RemoteFilesManager::uploadPreparationForm(const QString &target, const QString &name,
                                                     const QString &temporary, qint64 neededKb,
                                                     const QList<Touched> &also)
{
    const QString temp = shellQuotePath(temporary);
    return {{
        targetVariable(target, name) + QStringLiteral("rm -f ") + temp
            + QStringLiteral("; free=$(df -Pk -- %1 | { read h; read fs blocks used avail rest; echo \"$avail\"; }); "
                             "if [ -n \"$free\" ] && [ \"$free\" -lt %2 ]; then echo \"$free\"; exit 4; fi; "
                             "if [ -e \"$f\" ]; then : > %3 || exit 1; chown \"$(stat -f %u:%g \"$f\")\" %3 2>/dev/null; "
                             "chmod \"$(stat -f %4 \"$f\")\" %3 2>/dev/null; fi; true")
                  // In one pass: a folder's "%2" stays its own.
                  .arg(shellQuotePath(remoteDirectory(temporary).isEmpty() ? QStringLiteral(".")
                                                                           : remoteDirectory(temporary)),
                       QString::number(neededKb), temp, QStringLiteral("%Mp%03Lp"))},
            QStringLiteral("prepare %1 for %2").arg(temporary, target), uploadTouched(target, temporary, also)};
}

ChangeForm RemoteFilesManager::uploadReplacementForm(const QString &target, const QString &name,
                                                     const QString &temporary, const QString &digest,
                                                     const QList<Touched> &also)
{
    const QString temp = shellQuotePath(temporary);
    const QString check = targetVariable(target, name) + QStringLiteral("if [ \"$(md5 -q ") + temp
                          + QStringLiteral(")\" = ") + digest + QStringLiteral(" ]; then mv -f ") + temp
                          + QStringLiteral(" \"$f\" || { rm -f ") + temp + QStringLiteral("; exit 3; }; else rm -f ")
                          + temp + QStringLiteral("; exit 2; fi");
    return {{check}, QStringLiteral("mv -f %1 %2").arg(temporary, target), uploadTouched(target, temporary, also)};
}

// Copies a local file to the appliance so that the target changes in one step or not at
// all: pscp writes a temporary beside it, which replaces the target only when its
// checksum is the local file's. A cut or cancelled copy leaves the old file, and no
// temporary once a session can remove it. unsure (when given) is set where the replacement
// was sent and what the target holds could not be seen: it may be either.
static bool uploadWhole(SSHConnection *connection, QObject *owner, const QString &local, const QString &target,
                        const QString &temporary, QProgressDialog *dialog, const bool *cancelled, QString *error,
                        QPointer<QProcess> *running = nullptr, bool *unsure = nullptr,
                        const QList<Touched> &also = {})
{
    // A FIFO or a device would be read for good.
    QFile source;
    QString refusal;
    if (!openRegularFile(source, local, QIODevice::ReadOnly, &refusal)) {
        if (error)
            *error = refusal;
        return false;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&source)) {
        if (error)
            *error = source.errorString();
        return false;
    }
    const qint64 size = source.size();
    source.close();
    QWidget *window = dialog;
    removeLeftTemporaries(connection, window);
    const QString name = applianceNameOfLocalFile(QFileInfo(local).fileName());
    const QString digest = QString::fromLatin1(md5.result().toHex());
    const qint64 neededKb = (size + 1023) / 1024;
    const CommandEnd prepared =
        runChange(connection, RemoteFilesManager::uploadPreparationForm(target, name, temporary, neededKb, also), window);
    if (!prepared.succeeded()) {
        // One that may still run is left alone; the rest leaves no temporary.
        if (prepared.mayRunAgain() || (prepared.exited() && prepared.exitCode() != 4))
            removeTemporary(connection, temporary, window);
        if (error) {
            if (prepared.exited() && prepared.exitCode() == 4)
                *error = QStringLiteral("There is no room for the file on Velkor: %1 KB are free in %2, %3 KB are "
                                        "needed.")
                             .arg(prepared.output().value(0).trimmed(), remoteDirectory(temporary))
                             .arg(neededKb);
            else if (cancelled && *cancelled)
                *error = QStringLiteral("The upload was cancelled.");
            else
                *error = QStringLiteral("Cannot prepare the copy beside ") + target + QStringLiteral(": ")
                         + (prepared.exited() ? prepared.output().join(QLatin1Char(' ')).trimmed() : prepared.text());
        }
        return false;
    }
    auto cancelledNow = [&] {
        if (!cancelled || !*cancelled)
            return false;
        removeTemporary(connection, temporary, window);
        if (error)
            *error = QStringLiteral("The upload was cancelled.");
        return true;
    };
    if (cancelledNow())
        return false;
    // The temporary stands in the target's folder, whose name came from the appliance.
    const std::optional<ApplianceText> copy = ApplianceText::of(temporary);
    QString said = copy ? QString() : unsendableNameMessage(temporary);
    const int code = copy ? runPscp(owner, RemoteFilesManager::pscpArguments(connection, *copy, local, false), dialog,
                                    &said, running)
                          : -1;
    // Once pscp has ended, a cancel still comes before the replacement.
    if (cancelledNow())
        return false;
    if (code != 0) {
        removeTemporary(connection, temporary, window);
        if (error)
            *error = said;
        return false;
    }
    ChangingCommand checking(connection, QString(),
                             RemoteFilesManager::uploadReplacementForm(target, name, temporary, digest, also),
                             window ? window : QApplication::activeWindow());
    CommandEnd checked = checking.exec();
    if (checked.succeeded())
        return true;
    if (checked.unconfirmed()) {
        // The rename may have replaced the target before its session went, or may still: what
        // runs of it is stopped (a rename is whole or not at all). Then a new session removes
        // the temporary and looks at what the target holds.
        if (!checked.mayRunAgain()) {
            checking.abort();
            checked = checking.end();
        }
        std::unique_ptr<SSHTaskEnBlock> seen;
        if (checked.mayRunAgain()) {
            const CommandEnd removed =
                changeOnAnySession(connection, RemoteFilesManager::temporaryRemovalForm(temporary), window);
            if (removed.exited()) {
                std::unique_ptr<SSHConnection> again =
                    connection->state == SSHConnection::Connected ? nullptr : newSession(connection);
                seen = runRead(again ? again.get() : connection,
                               targetVariable(target, name) + QStringLiteral("md5 -q \"$f\""));
                if (again)
                    again->close(false, 0);
                if (!seen->exited())
                    seen.reset();
            } else {
                leftTemporaries()[appliance(connection)].append(temporary);
            }
        } else {
            leftTemporaries()[appliance(connection)].append(temporary);
        }
        if (seen && seen->output().value(0).trimmed() == digest)
            return true;
        if (unsure)
            *unsure = !seen;
        if (error)
            *error = seen ? QStringLiteral("The connection to Velkor was lost while the copy was checked; %1 was left "
                                           "as it was.")
                                .arg(target)
                          : checked.text() + QStringLiteral(" Whether %1 was replaced is not known.").arg(target);
        return false;
    }
    if (!checked.exited()) {
        // Not sent, or refused beside another change of the target: nothing was replaced.
        removeTemporary(connection, temporary, window);
        if (error)
            *error = checked.text();
        return false;
    }
    removeTemporary(connection, temporary, window);
    if (error)
        *error = checked.exitCode() == 3
                     ? QStringLiteral("Velkor did not replace %1: %2")
                           .arg(target, checked.output().join(QLatin1Char(' ')).trimmed())
                     : QStringLiteral("The copy on Velkor is not the whole file.");
    return false;
}

// The progress of a copy keeps the user from other work until it ends.
static void showTransfer(SizeProgressDialog &dialog, const QString &title)
{
    dialog.setWindowTitle(title);
    // Wide enough for its title (beside the frame's buttons) and its label.
    const QFontMetrics metrics(dialog.font());
    dialog.setMinimumWidth(qMax(dialog.sizeHint().width(), metrics.horizontalAdvance(title) + 160));
    dialog.resize(dialog.minimumWidth(), dialog.sizeHint().height());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setValue(0);
    dialog.setMinimumDuration(50);
    dialog.show();
}

static QString absolute(const QString &localPath)
{
    return QFileInfo(localPath).absoluteFilePath();
}

// A remote name the appliance's character set cannot hold is refused with the reason.
static bool refuseUnsendable(const QString &remotePath, QWidget *parent)
{
    if (isSendableText(remotePath))
        return false;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"), unsendableNameMessage(remotePath),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
    return true;
}

bool RemoteFilesManager::uploadFile(const QString &localPath, const QString &remotePath, QString *error,
                                    bool *unsureEnd)
{
    if (refuseUnsendable(remotePath, nullptr))
        return false;
    uploadCancelled = false;
    uploadRunning = true;
    const auto ended = qScopeGuard([this] { uploadRunning = false; });
    const QString local = absolute(localPath);
    const QString target = followedTarget(conn, remotePath, applianceNameOfLocalFile(QFileInfo(local).fileName()), error);
    if (target.isEmpty())
        return false;
    // The text sent becomes the path's reference where the editor works on that path.
    const bool referenced = references.contains(remotePath) || files.contains(remotePath);
    QByteArray sent;
    if (referenced) {
        QFile source;
        if (QString why; openRegularFile(source, local, QIODevice::ReadOnly, &why))
            sent = source.readAll();
    }
    bool unsure = false;
    const bool ok = uploadWhole(conn, this, local, target, uploadTemporary(conn, target), nullptr, &uploadCancelled, error,
                                &uploading, &unsure);
    if (unsureEnd)
        *unsureEnd = unsure;
    if (referenced && ok) {
        Reference &reference = references[remotePath];
        reference.text = sent;
        reference.absent = false;
        reference.digests = {md5Hex(sent)};
    } else if (referenced && unsure && references.contains(remotePath)) {
        references[remotePath].digests << md5Hex(sent);
    }
    return ok;
}

void RemoteFilesManager::cancelUpload()
{
    if (!uploadRunning)
        return;
    uploadCancelled = true;
    if (uploading)
        uploading->kill();
}

bool RemoteFilesManager::checkIn(const QString &path, const QString &message, QTextEdit *log)
{
    return checkInFile(conn, path, message, log);
}

void RemoteFilesManager::clear()
{
    const QList<RemoteFile *> cached = files.values();
    files.clear();
    qDeleteAll(cached);
}

ChangeForm RemoteFilesManager::checkInForm(const QString &path, const QString &message)
{
    QString tool = QStringLiteral("ci -l");
    const bool configuration = CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS")) &&
                               path == QLatin1String("/usr/local/velkor/conf/velkor.cml");
    if (configuration)
        tool = QStringLiteral("cml -s -f");
    else if (CapabilityRegistry::hasCapability(QStringLiteral("ZEVCI")))
        tool = QStringLiteral("zevci");
    // Callers hand the message prepared for single quotes ('\'' for each quote); it is
    // taken back to its text and quoted here, so no message can leave its word.
    QString text = message;
    text.replace(QLatin1String("'\\''"), QLatin1String("'"));
    // Right after it, in its own command, the revision it made and the digest of the file it
    // left: a commit of another workstation may move the head before a later command reads it.
    const QString file = shellQuotePath(path);
    const QString command = QStringLiteral("printf '%s\\n' ") + shellQuote(text) + QStringLiteral(" | ") + tool +
                            QLatin1Char(' ') + file +
                            QStringLiteral("; r=$?; if [ $r = 0 ]; then rlog -h %1 2>/dev/null | sed -n "
                                           "'s/^head: */revision made: /p'; echo \"file digest: $(md5 -q %1 "
                                           "2>/dev/null)\"; fi; exit $r")
                                .arg(file);
    return {{command}, tool + QLatin1Char(' ') + path, {configuration ? Touched::configuration() : Touched::file(path)}};
}

bool RemoteFilesManager::checkInFile(SSHConnection *connection, const QString &path, const QString &message,
                                     QTextEdit *log, QString *unconfirmed, QWidget *window, const bool *cancelled,
                                     CheckedIn *made)
{
    QWidget *shown = window ? window : log ? log->window() : nullptr;
    // The head revision before, so that a check-in whose session goes can be told made or not.
    const QString headCommand = QStringLiteral("rlog -h ") + shellQuotePath(path) + QStringLiteral(" 2>/dev/null");
    auto headOf = [](const QStringList &lines) {
        static const QRegularExpression head(QStringLiteral("^head:\\s*(\\S+)"));
        for (const QString &line : lines)
            if (const auto m = head.match(line); m.hasMatch())
                return m.captured(1);
        return QString();
    };
    SSHTaskEnBlock before(QString(), headCommand, nullptr, false);
    if (connection)
        before.exec(connection);
    ChangingCommand checkIn(connection, QString(), checkInForm(path, message), shown);
    if (log)
        checkIn.setLogWidget(log);
    checkIn.setCancelFlag(cancelled);
    const CommandEnd end = checkIn.exec();
    if (end.exited()) {
        if (made && end.exitCode() == 0) {
            // The last such lines: the tool's own output comes before them.
            static const QRegularExpression revision(QStringLiteral("^revision made: *([0-9.]+)\\s*$"));
            static const QRegularExpression digest(QStringLiteral("^file digest: *([0-9a-f]{32})\\s*$"));
            *made = CheckedIn();
            for (const QString &line : end.output()) {
                if (const auto m = revision.match(line); m.hasMatch())
                    made->revision = m.captured(1);
                if (const auto m = digest.match(line); m.hasMatch())
                    made->digest = m.captured(1).toUtf8();
            }
        }
        return end.exitCode() == 0;
    }
    if ((end.kind() == CommandEnd::Ended || end.kind() == CommandEnd::Stopped) && before.exited() && connection) {
        // Nothing of it runs now: a new session tells by the head whether the revision was made.
        std::unique_ptr<SSHConnection> again(connection->create(nullptr, false, nullptr, 7));
        SSHTaskEnBlock after(QString(), headCommand, nullptr, false);
        after.exec(again.get());
        again->close(false, 7);
        if (after.exited()) {
            const QString head = headOf(after.output());
            if (made)
                *made = CheckedIn{head != headOf(before.output()) ? head : QString(), QByteArray()};
            return head != headOf(before.output());
        }
    }
    if (unconfirmed)
        *unconfirmed = end.text();
    return false;
}

bool RemoteFilesManager::download(SSHConnection *connection, const QString &remotePath, QString &localPath,
                                  const QString &filter, const QString &suffix, bool ask, QWidget *parent,
                                  QString *error)
{
    if (ask) {
        QString proposed = localPath;
        lastDir(proposed, QStringLiteral("SaveDir"));
        // The dialog adds the suffix before it asks about a file of that name.
        const QString chosen = askSaveFileName(nullptr, QStringLiteral("Download file"), proposed, filter, suffix);
        if (chosen.trimmed().isEmpty()) {
            localPath = QString();
            return false;
        }
        localPath = chosen;
        setLastDir(localPath, QStringLiteral("SaveDir"));
    }
    const std::optional<ApplianceText> remoteBytes = ApplianceText::of(remotePath);
    if (refuseUnsendable(remotePath, parent) || !remoteBytes)
        return false;
    localPath = absolute(localPath);
    // The copy takes the target's place: a FIFO or a device would be replaced by it.
    if (const QString kind = nonRegularKind(localPath); !kind.isEmpty()) {
        if (error)
            *error = nonRegularFileText(localPath);
        return false;
    }
    removeLeftTemporaries(connection, parent);
    // pscp writes an owner-only file beside the target, which replaces it only once whole.
    LocalSave part(localPath, LocalSave::OwnerOnly);
    if (!part.open()) {
        if (error)
            *error = part.notRegular() ? nonRegularFileText(localPath) : part.reason();
        return false;
    }
    const QString partial = part.partialPath();
    SizeProgressDialog dialog(QStringLiteral("Downloading file from Velkor."), QStringLiteral("&Abort"),
                              partial, 0, connection, parent);
    showTransfer(dialog, QStringLiteral("Velkor GUI - download file"));

    QPointer<SSHTaskEnBlock> size = new SSHTaskEnBlock(QString(), remoteSizeCommand(remotePath), connection, false);
    qint64 expected = -1;
    connect(size, qOverload<QStringList, int>(&SSHTaskEnBlock::done), &dialog,
            qOverload<QStringList>(&SizeProgressDialog::setSize));
    connect(size, qOverload<QStringList, int>(&SSHTaskEnBlock::done), &dialog,
            [&expected](const QStringList &output, int code) {
                bool number = false;
                const qint64 bytes = output.value(0).trimmed().toLongLong(&number);
                if (code == 0 && number)
                    expected = bytes;
            });
    connect(size, qOverload<QStringList, int>(&SSHTaskEnBlock::done), size, &QObject::deleteLater);
    connection->addTask(size);

    bool cancelled = false;
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancelled] { cancelled = true; });
    QString said;
    const int code = runPscp(&dialog, pscpArguments(connection, *remoteBytes, partial, true), &dialog, &said);
    if (size && connection->removeWaitingTask(size))
        delete size;
    if (cancelled)
        return false;
    if (code != 0) {
        if (error) {
            *error = said;
            // pscp says "Write error" and no more; the disk it wrote on tells why.
            if (said.contains(partial) && fileSystemFull(partial))
                *error += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(::strerror(ENOSPC)));
        }
        return false;
    }
    if (expected >= 0 && QFileInfo(partial).size() != expected) {
        if (error)
            *error = QStringLiteral("The copy is not the whole file.");
        return false;
    }
    if (!part.commit()) {
        if (error)
            *error = part.reason();
        return false;
    }
    return true;
}

bool RemoteFilesManager::upload(SSHConnection *connection, const QString &localPath, const QString &remotePath,
                                QWidget *parent, QString *error)
{
    return upload(connection, localPath, remotePath, parent, error, {});
}

bool RemoteFilesManager::upload(SSHConnection *connection, const QString &localPath, const QString &remotePath,
                                QWidget *parent, QString *error, const QList<Touched> &also)
{
    if (refuseUnsendable(remotePath, parent))
        return false;
    const QString local = absolute(localPath);
    // Into a folder the copy keeps the local file's name, in the bytes the workstation gives it.
    const QString name = applianceNameOfLocalFile(QFileInfo(local).fileName());
    QString target = remotePath;
    if (target.endsWith(QLatin1Char('/')))
        target += name;
    target = followedTarget(connection, target, name, error);
    if (target.isEmpty())
        return false;
    const QString temporary = uploadTemporary(connection, target);
    SizeProgressDialog dialog(QStringLiteral("Uploading file to Velkor."), QStringLiteral("&Abort"), temporary, 1,
                              connection, parent);
    showTransfer(dialog, QStringLiteral("Velkor GUI - upload file"));
    dialog.setSize(QFileInfo(local).size());

    bool cancelled = false;
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancelled] { cancelled = true; });
    const bool ok = uploadWhole(connection, &dialog, local, target, temporary, &dialog, &cancelled, error, nullptr,
                                nullptr, also);
    if (ok)
        dialog.sizeChanged(QFileInfo(local).size());
    // A cancel that came once the copy had replaced the file was too late: the file is new.
    return ok;
}

QString RemoteFilesManager::uploadChosenFile(SSHConnection *connection, const QString &remotePath,
                                             const QString &caption, const QString &filter, QWidget *parent)
{
    return uploadChosenFile(connection, remotePath, caption, filter, parent, nullptr);
}

QString RemoteFilesManager::uploadChosenFile(SSHConnection *connection, const QString &remotePath,
                                             const QString &caption, const QString &filter, QWidget *parent,
                                             const std::function<QList<Touched>(const QString &fileName)> &touches)
{
    QString start;
    lastDir(start, QStringLiteral("LoadDir"));
    const QString chosen = OwnedFileDialog::getOpenFileName(nullptr, caption, start, filter);
    if (chosen.isEmpty())
        return QString();
    setLastDir(chosen, QStringLiteral("LoadDir"));
    QString why;
    if (upload(connection, chosen, remotePath, parent, &why,
               touches ? touches(QFileInfo(chosen).fileName()) : QList<Touched>()))
        return chosen;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"),
                    QStringLiteral("Failed to upload file ") + chosen + QStringLiteral(" to Velkor.") +
                        (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
    return QString();
}

void RemoteFilesManager::lastDir(QString &path, const QString &key)
{
    QSettings store(QStringLiteral("zev"), QStringLiteral("gui"));
    const QString storeKey = QStringLiteral("DirsFiles/") + key;
    if (!store.contains(storeKey))
        return;
    const QString dir = store.value(storeKey).toString();
    // A directory alone ends in "/": a chooser started there must not type its last part in
    // as the file's name.
    if (path.isEmpty())
        path = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    else
        path = dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
}

void RemoteFilesManager::setLastDir(const QString &path, const QString &key)
{
    QSettings store(QStringLiteral("zev"), QStringLiteral("gui"));
    store.setValue(QStringLiteral("DirsFiles/") + key, path.left(path.lastIndexOf(QLatin1Char('/'))));
}

static QPointer<RemoteFilesManager> &editorManagerPointer()
{
    static QPointer<RemoteFilesManager> manager;
    return manager;
}

RemoteFilesManager *RemoteFilesManager::editorManager()
{
    return editorManagerPointer();
}

void RemoteFilesManager::setEditorManager(RemoteFilesManager *manager)
{
    editorManagerPointer() = manager;
}
