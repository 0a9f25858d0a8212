#pragma once

#include <QString>
#include <QStringList>

// The features the connected appliance announced; one registry per process. Until the
// first answer has been parsed every test is false.
class CapabilityRegistry
{
public:
    static void parseCapabilities(const QStringList &lines);
    static bool hasCapability(const QString &name);
    // Forgets every announced capability (tests play several appliances in one run).
    static void clear();
    static bool hasCapabilityValue(const QString &name, const QString &value);
};
