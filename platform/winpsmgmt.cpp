#include "platform/winpsmgmt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// One name source for every entry, so that an entry taken now matches the list taken
// later: the executable's file name, or the kernel's process name where the executable
// cannot be read (kernel threads, processes of other users).
QString WinPsMgmt::processEntry(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    QString name = QFileInfo(QFile::symLinkTarget(dir + QStringLiteral("/exe"))).fileName();
    // A program replaced on disk while it runs still is the same process.
    if (name.endsWith(QStringLiteral(" (deleted)")))
        name.chop(10);
    if (name.isEmpty()) {
        QFile comm(dir + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            return QString();
        name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (name.isEmpty())
            return QString();
    }
    return QStringLiteral("%1;").arg(pid) + name;
}

QStringList WinPsMgmt::processList()
{
    QStringList list;
    const QStringList dirs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &d : dirs) {
        bool ok = false;
        const qint64 pid = d.toLongLong(&ok);
        if (!ok)
            continue;
        const QString entry = processEntry(pid);
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

QString WinPsMgmt::currentProcess()
{
    return processEntry(::getpid());
}
