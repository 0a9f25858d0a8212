/*
 * Registers the status icons and the list resources once, on the first call only.
 */
#include "gui/status/statusresources.h"

#include "gui/lists/listresources.h"

#include <QtGlobal>

static void initStatus()
{
    Q_INIT_RESOURCE(status);
}

void initStatusResources()
{
    static const bool done = [] {
        initStatus();
        initListResources();
        return true;
    }();
    (void)done;
}
