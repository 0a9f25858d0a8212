/*
 * Locates programs on disk: the folder this process was started from, and executables reachable
 * through PATH.
 */
#include "gui/kit/appdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString applicationDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    // Case is ignored and one ending at most is removed: "/work/gui/Release" becomes "/work/gui".
    for (const QLatin1String ending : {QLatin1String("/debug"), QLatin1String("/release")}) {
        if (dir.endsWith(ending, Qt::CaseInsensitive)) {
            dir.truncate(dir.lastIndexOf(ending, -1, Qt::CaseInsensitive));
            break;
        }
    }
    // The size check keeps a lone "/" intact, since the root has no shorter name.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString executableOnPath(const QString &name)
{
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    for (const QString &folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        // The first match in PATH order wins, as in a shell.
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}
