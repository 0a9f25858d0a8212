/*
 * Keeps what one system can graph: the time intervals, the data sources, the graph types, and the
 * user's favourites. A load queues three commands, each answer replaces its own list, and the last
 * one emits loaded, whether the commands succeeded or not. A failed command leaves its old list
 * standing and sets loadFailed. Favourites come from the local settings, not from the system; they
 * change in memory and are written back only in the destructor.
 */
#include "gui/monitor/rrdmanager.h"

#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

namespace {
// The position is the family number that components and familyName use, so the order must not
// change and familyCount must match the length. An empty name holds its number's place but
// collects no components.
const char *const familyNames[] = {"sys", "proxy", "netif", "smtp", "", "pike", "", "hostmon"};
constexpr int familyCount = 8;
} // namespace

RRDManager::RRDManager(QObject *parent, const QString &systemName, const QString &favoritesKey)
    : QObject(parent), systemName(systemName), favoritesKey(favoritesKey)
{
    // One list per family exists from the start, so components can be indexed before any load.
    for (int i = 0; i < familyCount; ++i)
        components.append(QStringList());
}

RRDManager::~RRDManager()
{
    // A manager that was never loaded would otherwise overwrite the stored favourites with its
    // empty list.
    if (!loadedOnce)
        return;
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("RRDFavorites"));
    settings.setValue(settingsKey(), favorites);
}

QString RRDManager::familyName(int family)
{
    return family >= 0 && family < familyCount ? QString::fromLatin1(familyNames[family]) : QString();
}

// Each system has its own favourites: the key "graphs" with the system "node2" gives
// "graphs_node2", and without a system name the key stands alone.
QString RRDManager::settingsKey() const
{
    return systemName.isEmpty() ? favoritesKey : favoritesKey + QLatin1Char('_') + systemName;
}

void RRDManager::load(SSHConnection *connection)
{
    // The lists stay until their answers come: a load whose session goes would otherwise
    // leave every graph window of the system saying that it has no graphs.
    loadFailed = false;
    if (connection) {
        // The order matters: listDone ends the load and emits loaded, so its command is queued
        // last, after the two whose lists the receivers also need.
        const QList<QPair<QString, void (RRDManager::*)(const QStringList &, int)>> commands = {
            {QStringLiteral("rrd time"), &RRDManager::timesDone},
            {QStringLiteral("rrd list"), &RRDManager::availableDone},
            {QStringLiteral("rrd lsgraph"), &RRDManager::listDone},
        };
        // Guarded pointers, because an answered task deletes itself while the watch may still hold
        // this list.
        QList<QPointer<SSHTaskEnBlock>> queued;
        for (const auto &c : commands) {
            auto *task = new SSHTaskEnBlock(systemName, c.first, this, false);
            connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, c.second);
            // One load's tasks go with their answers: repeated loads leave nothing behind.
            connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), task, &QObject::deleteLater);
            queued.append(task);
            connection->addTask(task);
        }
        // A session that goes and does not come back keeps the load's other commands for
        // good: they are taken back, and the load ends with the lists it had.
        auto *watch = new QObject(this);
        // The answer to the last command ends the load, and the watch with it; a session that
        // finishes later no longer concerns this load.
        connect(queued.last(), qOverload<QStringList, int>(&SSHTaskEnBlock::done), watch, &QObject::deleteLater);
        const QPointer<SSHConnection> on(connection);
        connect(connection, qOverload<int>(&SSHConnection::finished), watch, [this, watch, on, queued] {
            // A connection that is already connecting again is left its queued tasks, and the
            // watch stays for the next end.
            if (on && on->state == SSHConnection::Connecting)
                return;
            watch->deleteLater();
            bool left = false;
            for (const QPointer<SSHTaskEnBlock> &task : queued) {
                if (!task || task->runEnd() != SSHTaskCommand::RunPending)
                    continue;
                // The task leaves the connection's queue before it is deleted, so that the queue
                // keeps no pointer to it.
                if (on)
                    on->withdrawTask(task);
                delete task.data();
                left = true;
            }
            if (!left)
                return;
            loadFailed = true;
            loadedOnce = true;
            emit loaded();
        });
    }
    // Later loads must not read the settings again: favourites changed since then exist only in
    // memory and would be lost. This runs at once, without waiting for the answers and even
    // without a connection.
    if (!loadedOnce) {
        QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
        settings.beginGroup(QStringLiteral("RRDFavorites"));
        favorites = settings.value(settingsKey()).toStringList();
    }
}

void RRDManager::timesDone(const QStringList &output, int result)
{
    if (result == 0)
        intervals = output;
    else
        loadFailed = true;
}

void RRDManager::availableDone(const QStringList &output, int result)
{
    if (result != 0) {
        loadFailed = true;
        return;
    }
    for (QStringList &list : components)
        list.clear();
    available.clear();
    static const QRegularExpression enabled(QStringLiteral("^AD "));
    static const QRegularExpression disabled(QStringLiteral("^-D "));
    // Lines with any other mark are dropped, and the "AD" entries come before the "-D" ones
    // whatever their order in the output.
    const QStringList taken = output.filter(enabled) + output.filter(disabled);
    for (const QString &line : taken) {
        // "AD proxy.web" gives the name "proxy.web", and "web" joins the components of family 1,
        // "proxy". A family not in the table is still listed in available.
        const QString name = line.mid(line.indexOf(QLatin1Char(' ')) + 1);
        available.append(name);
        const QStringList fields = name.split(QLatin1Char('.'));
        const QString family = fields.value(0);
        for (int i = 0; i < familyCount; ++i)
            if (familyNames[i][0] && family == QLatin1String(familyNames[i]))
                components[i].append(fields.value(1));
    }
}

void RRDManager::listDone(const QStringList &output, int result)
{
    if (result == 0) {
        types.clear();
        for (const QString &line : output) {
            // "proxy.requests" is stored as the pair "proxy" and "requests"; graphTypes looks it
            // up by the first part.
            const QStringList fields = line.split(QLatin1Char('.'));
            types.append({fields.value(0), fields.value(1)});
        }
    } else {
        loadFailed = true;
    }
    // Reached after a failure too, so that those waiting for loaded are told in either case and
    // can look at loadFailed.
    loadedOnce = true;
    emit loaded();
}

// Temperature and pike ask whether there is any such data and ignore the component. In the default
// case the range is tested before the list is indexed.
bool RRDManager::isAvailable(int family, const QString &component) const
{
    switch (family) {
    case FamilyTemperature:
        return !available.filter(QStringLiteral("temp.")).isEmpty();
    case FamilyPike:
        return !available.filter(QStringLiteral("pike.")).isEmpty();
    case FamilyFavorites:
        return true;
    default:
        return family >= 0 && family < familyCount && components[family].contains(component);
    }
}

QStringList RRDManager::dataNames(int family, const QString &component) const
{
    switch (family) {
    case FamilyTemperature:
        return available.filter(QStringLiteral("temp."));
    case FamilyPike:
        return available.filter(QStringLiteral("pike."));
    case FamilyFavorites:
        return favorites;
    default: {
        // An ordinary family yields one name at most, such as "proxy.web", and an empty list if
        // the system did not report it.
        const QString name = familyName(family) + QLatin1Char('.') + component;
        return available.contains(name) ? QStringList{name} : QStringList();
    }
    }
}

QStringList RRDManager::graphTypes(const QString &familyName) const
{
    QStringList result;
    for (const auto &t : types)
        if (t.first == familyName)
            result.append(t.second);
    return result;
}

// Duplicates are refused with false, which the caller can report. Of the changes to favourites,
// only this one emits favoritesChanged; removing and swapping do not.
bool RRDManager::addFavorite(const QString &graphName)
{
    if (favorites.contains(graphName))
        return false;
    favorites.append(graphName);
    emit favoritesChanged();
    return true;
}

void RRDManager::removeFavorite(const QString &graphName)
{
    favorites.removeAll(graphName);
}

// Positions outside the list change nothing, so moving the first entry up, 0 with -1, needs no
// test by the caller.
void RRDManager::swapFavorites(int i, int j)
{
    if (i >= 0 && j >= 0 && i < favorites.size() && j < favorites.size())
        favorites.swapItemsAt(i, j);
}

void RRDManager::dump() const
{
    qDebug() << "proxy" << components[FamilyProxy] << "sys" << components[FamilySys] << "netif"
             << components[FamilyNetif] << "pike" << components[FamilyPike] << "hostmon" << components[FamilyHostmon];
    qDebug() << "times" << intervals;
    qDebug() << "available" << available;
    qDebug() << "favorites" << favorites;
}
