#pragma once

#include "gui/admin/tiruvosysbase.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

class ApplControllerWidget;
class SSHTaskEnBlock;
class TIRUVOApplication;
class TIRUVONetwork;
class TIRUVOProxiesRoot;
class TIRUVOSysCompsRoot;
class QTimer;

// The item of one appliance. It polls the appliance with one task of remote commands and
// keeps the answers in tables, from which every item below it takes its state; the poll's
// parser creates the group and component items (and never removes one).
class TIRUVOSystem : public TIRUVOSysBase
{
    Q_OBJECT

public:
    TIRUVOSystem(RUVOWidget *window, QObject *model, const QString &systemName);

    // The poll period in milliseconds ("refreshRates/ruvoApplList", 2500 when unset).
    static int pollPeriod();
    // Milliseconds added to every age measured: tests move the clock forward with it.
    static qint64 clockSkew;

    QVariant data(int column, int role) override;
    int state() override;
    QString commandTarget() override { return QString(); }
    QIcon icon() override;
    void createDetail() override;

    void createComponent(const QString &name, const QString &program, const QString &type,
                         const QString &parameter);
    static QString groupOfProgram(const QString &program);
    void parseInterfaces(const QStringList &lines);
    void parseClusterStatus(const QStringList &lines);

    // Milliseconds since the poll's last answer; the round-trip time of its first command.
    qint64 age() const;
    int roundTripTime() const;
    // The last poll could not reach the appliance (a relay failure, or the older command failed).
    bool notConnected() const;

    QHash<QString, QStringList> interfaceLines;
    QHash<QString, QSet<QString>> interfaceFlags;
    bool pfEnabled = false;
    QString versionText;
    QString version;
    QString uptimeText;
    QDateTime lastBasesUpdate;
    int showappCountdown = 0;
    int clusterRole = 0;
    QStringList clusterStatus;
    // What the last poll said of the files it reads (a refusal, "" when each was read), by
    // the file: shown in the tooltip.
    QMap<QString, QString> pollNotes;
    QHash<QString, TIRUVOApplication *> components;
    QHash<QString, int> pids;
    QSet<QString> running;
    QSet<QString> notReady;
    QSet<QString> configured;
    QHash<QString, QString> stat;
    QHash<QString, QStringList> tags;
    QHash<QString, int> priority;
    QHash<QString, QString> interfaceParameters;
    QSet<QString> allTags;
    QString reportedName;
    QString hostName;
    QString shortHostName;
    QPointer<TIRUVONetwork> networkGroup;
    QPointer<TIRUVOProxiesRoot> proxiesGroup;
    QPointer<TIRUVOSysCompsRoot> componentsGroup;
    bool waitingForFirstPoll = true;
    QPointer<ApplControllerWidget> controlPanel;
    QStringList showappColumns;
    QVariant staleColour;
    QVariant disconnectedColour;
    int ageFlags = 0;
    int shownAgeFlags = 0;
    QPointer<SSHTaskEnBlock> blockPollTask;
    QTimer *ageTimer = nullptr;
    bool pollFailed = false;

signals:
    void foundOrNotFound(TIRUVOBase *item, bool found);
    void refreshed();

public slots:
    void refreshTaskOutput(const QStringList &output, int code);
    void refreshTaskOutputNew(const QStringList &output, int code);
    void refreshAgeDisplay();
    void stateLikelyChanged() override;

protected slots:
    void timerTick() override;

private:
    TreeModelBase *treeModel() const;
    void clearUnknownMarks();
    void insertGroup(TIRUVOBase *group, int row);
    TIRUVOBase *groupForType(const QString &type);
    void createOlderComponent(const QString &name, const QString &program, const QString &type,
                              const QString &parameter);
    void readOlderProcessLine(const QString &line, bool unified);
    struct Application
    {
        QString name, program, type, parameter, prty, status;
        QStringList tags;
    };
    bool parseApplicationLine(const QString &line, Application &application) const;
    void recordApplication(const Application &application);
};
