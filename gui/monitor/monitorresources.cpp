#include "gui/monitor/monitorresources.h"

#include "gui/admin/adminresources.h"
#include "gui/status/statusresources.h"

void initMonitorResources()
{
    initAdminResources();
    initStatusResources();
}
