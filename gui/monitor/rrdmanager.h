#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class SSHConnection;

// The graph families the openers of graph windows pass; the values are fixed.
enum RRDFamily {
    FamilySys = 0,
    FamilyProxy = 1,
    FamilyNetif = 2,
    FamilySmtp = 3,
    FamilyTemperature = 4,
    FamilyPike = 5,
    FamilyFavorites = 6,
    FamilyHostmon = 7,
};

// What one system's appliance reports about its graphs (intervals, data sources, graph
// types per family) and the user's favourite graphs, shared by every graph window of
// that system.
class RRDManager : public QObject
{
    Q_OBJECT

public:
    RRDManager(QObject *parent, const QString &systemName, const QString &favoritesKey);
    ~RRDManager() override;

    static QString familyName(int family);

    // Reads the lists again; each is replaced only by an answer the appliance gave.
    void load(SSHConnection *connection);
    bool isLoaded() const { return loadedOnce; }
    // The last load got no answer for at least one list (it keeps the one read before).
    bool lastLoadFailed() const { return loadFailed; }
    QStringList times() const { return intervals; }
    bool isAvailable(int family, const QString &component) const;
    QStringList dataNames(int family, const QString &component) const;
    QStringList graphTypes(const QString &familyName) const;

    bool addFavorite(const QString &graphName);
    void removeFavorite(const QString &graphName);
    void swapFavorites(int i, int j);
    QStringList favoriteList() const { return favorites; }
    // The settings key of this system's favourites: the connection's key, and for a cluster
    // member its name too, so that the systems behind one connection keep their own lists.
    QString settingsKey() const;

    void dump() const;

    const QString systemName;
    const QString favoritesKey;

signals:
    void loaded();
    void favoritesChanged();

public slots:
    void timesDone(const QStringList &output, int result);
    void availableDone(const QStringList &output, int result);
    void listDone(const QStringList &output, int result);

private:
    QStringList intervals;
    QList<QStringList> components;
    QStringList available;
    QList<QPair<QString, QString>> types;
    QStringList favorites;
    bool loadedOnce = false;
    bool loadFailed = false;
};
