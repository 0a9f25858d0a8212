#include "gui/kit/localfiles.h"

#include <QFile>

#include <sys/stat.h>

QString nonRegularKind(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

QString nonRegularFileText(const QString &path)
{
    const QString kind = nonRegularKind(path);
    if (kind.isEmpty())
        return QString();
    return QStringLiteral("File '%1' is %2, not a regular file: it cannot be opened.").arg(path, kind);
}
