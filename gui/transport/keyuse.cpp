/*
 * Tells a launcher process which of the client's processes uses which ssh key, by messages to a
 * window found by its name. The name is built from the version tag, so setInstanceVersionTag() has
 * to run before anything is looked up or sent. Registering starts a launcher if none is found;
 * unregistering without one does nothing.
 */
#include "gui/transport/keyuse.h"

#include "gui/kit/ownedloop.h"
#include "gui/transport/sshagent.h"
#include "platform/windowmessage.h"
#include "platform/winpsmgmt.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>

namespace {

QByteArray &versionTag()
{
    static QByteArray tag;
    return tag;
}

} // namespace

// Takes what follows the first dash: "rel-7.2" gives "VELKOR 7.2 GUI". A tag without a dash leaves
// the middle empty, with two spaces.
QByteArray windowNameForTag(const QByteArray &tag)
{
    const int dash = tag.indexOf('-');
    return QByteArray("VELKOR ") + (dash >= 0 ? tag.mid(dash + 1) : QByteArray()) + " GUI";
}

void setInstanceVersionTag(const QByteArray &tag)
{
    versionTag() = tag;
}

// The pointer leads into a static buffer that the next call rewrites, so use it at once and do not
// keep it.
const char *instanceWindowName()
{
    static QByteArray name;
    name = windowNameForTag(versionTag());
    return name.constData();
}

// The fields end with semicolons, for example "proc;/home/k;1;", where 1 stands for a loaded key
// and 0 for one that is not.
KeyUseMessage KeyUseMessage::registration(const QString &process, const QString &key, bool loaded)
{
    return {Register, process + QLatin1Char(';') + key + QLatin1Char(';')
                          + QLatin1Char(loaded ? '1' : '0') + QLatin1Char(';')};
}

KeyUseMessage KeyUseMessage::unregistration(const QString &process)
{
    return {Unregister, process + QLatin1Char(';')};
}

// Between two of the client's own processes: a key's path is the workstation's, in UTF-8.
QByteArray KeyUseMessage::bytes() const
{
    QByteArray b = text.toUtf8();
    b.append('\0');
    return b;
}

// Reverses bytes(): the closing NUL and anything after it are dropped.
QString KeyUseMessage::decode(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

bool KeyUseMessage::send() const
{
    return windowmessage::sendMessage(instanceWindowName(), windowmessage::CopyData, kind, bytes());
}

void SSHAgent::registerKeyUse(const QString &key, bool loaded)
{
    if (!windowmessage::findWindow(instanceWindowName())) {
        // No launcher yet: start a hidden one, which outlives this process.
        qint64 pid = 0;
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--hidden")},
                                QString(), &pid);
        // Waited for with the event loop running, never asleep.
        if (!windowmessage::waitForWindow(instanceWindowName(), 7000)) {
            OwnedMsgBox::critical(nullptr, QStringLiteral("Velkor GUI"),
                                  QStringLiteral("Failed to initiate the ssh key watcher. You will "
                                                 "probably have to unload the key by yourself."));
            return;
        }
    }
    const QString process = WinPsMgmt::currentProcess();
    if (!process.isEmpty())
        KeyUseMessage::registration(process, key, loaded).send();
}

void SSHAgent::unregisterKeyUse()
{
    if (!windowmessage::findWindow(instanceWindowName()))
        return;
    const QString process = WinPsMgmt::currentProcess();
    if (!process.isEmpty())
        KeyUseMessage::unregistration(process).send();
}
