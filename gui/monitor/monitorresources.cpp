/*
 * Registers the graphs resource, then runs the admin and status initialisers.
 */
#include "gui/monitor/monitorresources.h"

#include "gui/admin/adminresources.h"
#include "gui/status/statusresources.h"

#include <QtGlobal>

static void registerGraphs()
{
    Q_INIT_RESOURCE(graphs);
}

void initMonitorResources()
{
    // Static initialisation runs once, so repeat calls skip registerGraphs().
    static const bool done = (registerGraphs(), true);
    (void)done;
    initAdminResources();
    initStatusResources();
}
