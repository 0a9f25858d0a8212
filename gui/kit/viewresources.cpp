#include "gui/kit/viewresources.h"

#include <QtGlobal>

static void registerViews()
{
    Q_INIT_RESOURCE(views);
    Q_INIT_RESOURCE(kit); // the find icons the help browser shares with the find bar
}

void initViewResources()
{
    static const bool done = (registerViews(), true);
    (void)done;
}
