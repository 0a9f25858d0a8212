/*
 * Gathers announced names and their values from output lines into one process-wide table that the
 * lookups query; parsing only adds, so entries last until cleared.
 */
#include "gui/transport/capabilityregistry.h"

#include <QHash>
#include <QRegExp>
#include <QSet>

namespace {

QHash<QString, QSet<QString>> &registry()
{
    static QHash<QString, QSet<QString>> names;
    return names;
}

}  // namespace

void CapabilityRegistry::parseCapabilities(const QStringList &lines)
{
    QRegExp capability(QStringLiteral("(CMLK-81[12]-I|CAPA)\\s(\\+\\s)?(\\S+)\\s*(\\S+)?.*$"));
    for (const QString &line : lines) {
        if (capability.indexIn(line) < 0)
            continue;
        // "CAPA + foo bar" files bar under foo; without a value an empty string goes in, so the
        // name still counts as present.
        registry()[capability.cap(3)].insert(capability.cap(4));
    }
}

void CapabilityRegistry::clear()
{
    registry().clear();
}

bool CapabilityRegistry::hasCapability(const QString &name)
{
    return registry().contains(name);
}

bool CapabilityRegistry::hasCapabilityValue(const QString &name, const QString &value)
{
    const auto it = registry().constFind(name);
    return it != registry().constEnd() && it->contains(value);
}
