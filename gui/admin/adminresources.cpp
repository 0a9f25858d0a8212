/*
 * Registers the admin and list resources once, through a static initialised on first call.
 */
#include "gui/admin/adminresources.h"

#include "gui/lists/listresources.h"

#include <QtGlobal>

static void registerAdmin()
{
    Q_INIT_RESOURCE(admin);
}

void initAdminResources()
{
    static const bool done = (registerAdmin(), initListResources(), true);
    (void)done;
}
