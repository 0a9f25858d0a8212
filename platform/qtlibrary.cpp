/*
 * Asks the dynamic loader which loaded file contains qVersion, a function of Qt's core library.
 */
#include "platform/qtlibrary.h"

#include <QFile>
#include <QtGlobal>

#include <dlfcn.h>

QString qtCoreLibraryFile()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<const void *>(&qVersion), &info) == 0 || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}
