/*
 * Compiles the transport icons into the program's resource system, once per process.
 */
#include "gui/transport/transportresources.h"

#include <QtGlobal>

static void registerTransport()
{
    Q_INIT_RESOURCE(transport);
}

void initTransportResources()
{
    static const bool done = (registerTransport(), true);
    (void)done;
}
