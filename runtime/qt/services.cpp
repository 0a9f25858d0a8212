/*
 * Parses a services table into one hash per protocol and looks ports up there. The first lookup
 * loads the compiled-in resource into the static maps, and later lookups go straight to them.
 * Calling fill directly adds to the same maps.
 */
#include "runtime/qt/services.h"

#include <QFile>
#include <QRegExp>

#include "runtime/qt/codec.h"

QHash<QString, int> Services::tcp;
QHash<QString, int> Services::udp;
bool Services::loaded = false;

Services::~Services() = default;

void Services::fill(QIODevice &input)
{
    // For "http 80/tcp" the captures are http, 80 and tcp; whatever follows the protocol, such as
    // aliases, is ignored.
    QRegExp entry(QStringLiteral("^(\\S+)\\s+(\\S+)/(\\S+)"), Qt::CaseSensitive, QRegExp::RegExp);
    while (!input.atEnd()) {
        QString line = from8bit(input.readLine().constData());
        if (entry.indexIn(line) < 0)
            continue;
        QString name = entry.cap(1), port = entry.cap(2), proto = entry.cap(3);
        // Comment lines that happen to look like entries.
        if (name.contains(QLatin1Char('#')) || port.contains(QLatin1Char('#')))
            continue;
        // A repeated name keeps its last port; a port that is not a number becomes 0, as for an
        // unknown name.
        if (proto == QLatin1String("tcp"))
            tcp.insert(name, port.toInt(nullptr, 10));
        else if (proto == QLatin1String("udp"))
            udp.insert(name, port.toInt(nullptr, 10));
    }
}

int Services::getServicePort(const char *name, const char *protocol)
{
    if (!loaded) {
        loaded = true;
        // Qt needs this explicit registration when the resource is linked in from a static
        // library.
        Q_INIT_RESOURCE(services);
        QFile file(QStringLiteral(":res/services"));
        if (file.open(QIODevice::ReadOnly))
            fill(file);
    }
    if (!name || !protocol)
        return 0;
    const QHash<QString, int> *map = nullptr;
    if (qstrcmp(protocol, "tcp") == 0)
        map = &tcp;
    else if (qstrcmp(protocol, "udp") == 0)
        map = &udp;
    return map ? map->value(from8bit(name), 0) : 0;
}
