#include "gui/transport/remotefile.h"

#include "runtime/qt/codec.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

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

QString privateCopyDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velkor-gui-XXXXXX"));
    return dir.path();
}

// Makes a new empty file (mode 0600) from the template and returns its name.
static QString makeLocalFile(const QString &templateName)
{
    QTemporaryFile file(templateName);
    file.setAutoRemove(false);
    file.open();
    const QString name = file.fileName();
    file.close();
    return name;
}

RemoteFile::RemoteFile(const QString &remotePath, SSHConnection *connection, const QString &relayTarget,
                       QObject *parent, const QString &name, int kind, int binary, bool nameAsIs, bool fetchNow)
    : QFile(parent), path(remotePath), connection(connection), binary(binary), kind(kind)
{
    QString templateName = name;
    if (!nameAsIs) {
        if (!templateName.contains(QLatin1String("VelkorGUI")))
            templateName += QStringLiteral(".VelkorGUI");
        templateName = privateCopyDir() + QLatin1Char('/') + templateName;
    }
    setFileName(makeLocalFile(templateName));

    QString originalTemplate = fileName();
    const qsizetype marker = originalTemplate.indexOf(QLatin1String(".VelkorGUI"));
    if (marker >= 0) {
        originalTemplate = originalTemplate.left(marker) + QStringLiteral(".orig.VelkorGUI");
    } else {
        const qsizetype dot = originalTemplate.lastIndexOf(QLatin1Char('.'));
        if (dot > originalTemplate.lastIndexOf(QLatin1Char('/')))
            originalTemplate.truncate(dot);
        originalTemplate += QStringLiteral(".orig");
    }
    original = new QFile(makeLocalFile(originalTemplate), this);

    const QString command = kind == 1 ? QStringLiteral("cat ") + shellQuotePath(remotePath) : remotePath;
    fetchTask = new SSHTaskEnBlock(relayTarget, command, this, binary == 1);
    if (fetchNow)
        fetch();
}

RemoteFile::~RemoteFile()
{
    if (removeLocalCopy)
        remove();
    if (removeOriginalCopy && original)
        original->remove();
}

static void writeWhole(QFile *file, const QByteArray &bytes)
{
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file->write(bytes);
    file->flush();
    file->close();
}

void RemoteFile::fetch(SSHConnection *on)
{
    SSHConnection *conn = on ? on : connection;
    if (!conn)
        return;
    fetchTask->exec(conn);
    absent = false;
    if (fetchTask->resultCode != 0) {
        // Only a file that the appliance says is not there counts as absent; a lost
        // connection or an unreadable file is a failed fetch.
        if (kind == 1 && conn->state == SSHConnection::Connected) {
            SSHTaskEnBlock exists(QString(), QStringLiteral("[ -e ") + shellQuotePath(path) + QStringLiteral(" ]"),
                                  nullptr, false);
            exists.exec(conn);
            absent = exists.resultCode == 1 && exists.results.size() == 1;
        }
        return;
    }
    const QByteArray bytes = binary == 1 ? fetchTask->binaryOutput()
                                         : toEightBit(fetchTask->output().join(QLatin1Char('\n')));
    writeWhole(this, bytes);
    writeWhole(original, bytes);
    updateReferenceHash();
}

bool RemoteFile::fetchFailed() const
{
    return fetchTask->resultCode != 0;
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
    const QStringList lines = query.output();
    if (query.resultCode != 0 || lines.size() < 3 || lines.at(2).size() != 10)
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

void RemoteFile::setData(const QByteArray &bytes)
{
    writeWhole(this, bytes);
}

void RemoteFile::setText(const QString &text)
{
    setData(toEightBit(text));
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
