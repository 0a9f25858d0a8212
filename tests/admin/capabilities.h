#pragma once
// What the appliance of a case announced ("CAPA NAME [VALUE]" lines); the process forgets
// what the last one did.
#include "gui/transport/capabilityregistry.h"

#include <QStringList>

inline void useCapabilities(const QStringList &lines)
{
    CapabilityRegistry::clear();
    CapabilityRegistry::parseCapabilities(lines);
}
