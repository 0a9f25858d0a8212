#include "gui/kit/appdir.h"

#include <QCoreApplication>

QString applicationDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    for (const QLatin1String ending : {QLatin1String("/debug"), QLatin1String("/release")}) {
        if (dir.endsWith(ending, Qt::CaseInsensitive)) {
            dir.truncate(dir.lastIndexOf(ending, -1, Qt::CaseInsensitive));
            break;
        }
    }
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}
