/*
 * Registers the icons once per process, through a local static initialised at the first call.
 */
#include "gui/shell/shellresources.h"

#include "gui/kit/viewresources.h"

#include <QtGlobal>

static void registerShell()
{
    Q_INIT_RESOURCE(shell);
}

void initShellResources()
{
    static const bool done = (registerShell(), initViewResources(), true);
    (void)done;
}
