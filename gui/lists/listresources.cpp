#include "gui/lists/listresources.h"

#include <QtGlobal>

#include "gui/kit/viewresources.h"

static void initLists()
{
    Q_INIT_RESOURCE(lists);
}

void initListResources()
{
    static const bool done = [] {
        initLists();
        initViewResources();
        return true;
    }();
    (void)done;
}
