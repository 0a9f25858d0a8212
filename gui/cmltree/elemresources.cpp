/*
 * Turns a base name into an SVG path or icon, registering the resources once, on the first path
 * request, before a path is returned.
 */
#include "gui/cmltree/elemresources.h"

#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/viewresources.h"

static void registerElemResources()
{
    Q_INIT_RESOURCE(elemedit);
    initTreeResources();
    initViewResources();
}

QString elemIconPath(const char *name)
{
    static const bool done = (registerElemResources(), true);
    (void)done;
    return QStringLiteral(":/res/") + QLatin1String(name) + QStringLiteral(".svg");
}

QIcon elemIcon(const char *name)
{
    return QIcon(elemIconPath(name));
}
