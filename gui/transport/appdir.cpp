/*
 * Looks for a tool beside the program before trying PATH, so a copy there wins.
 */
#include "gui/transport/appdir.h"

#include <QCoreApplication>
#include <QFileInfo>

QString puttyTool(const QString &name)
{
    const QString dir = applicationDir() + QLatin1Char('/');
    // The name without a suffix wins when both files exist.
    for (const QString &candidate : {dir + name, dir + name + QStringLiteral(".exe")}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    const QString onPath = executableOnPath(name);
    return onPath.isEmpty() ? dir + name : onPath;
}
