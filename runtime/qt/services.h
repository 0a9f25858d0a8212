// Service names of the compiled-in table ":res/services" (BSD services format).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QIODevice;

class Services : public QObject
{
    Q_OBJECT

public:
    ~Services() override;

    // Port of the service for "tcp" or "udp" (names compared exactly), 0 when unknown.
    // The first call fills the maps from the table; a failure is not retried.
    static int getServicePort(const char *name, const char *protocol);

    // Adds the entries of a services text to the maps.
    static void fill(QIODevice &input);

private:
    Services() = delete;

    static QHash<QString, int> tcp;
    static QHash<QString, int> udp;
    static bool loaded;
};
