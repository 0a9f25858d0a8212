/*
 * Registers the sysmgmt resource through a function-local static, so only the first call does it.
 */
#include "gui/sysmgmt/sysmgmtresources.h"

#include <QtGlobal>

static void registerSysmgmt()
{
    Q_INIT_RESOURCE(sysmgmt);
}

void initSysmgmtResources()
{
    static const bool done = (registerSysmgmt(), true);
    (void)done;
}
