#pragma once
// The specialised component items the poll's factory makes: each is an application item
// with its own picture, tool tip or state, and detail tabs after the application's.

#include "gui/admin/tiruvoapplication.h"

#include <QDateTime>
#include <QPointer>

class KavBases;
class TIRUVOSystem;

class TIRUVOProxy : public TIRUVOApplication
{
    Q_OBJECT

public:
    using TIRUVOApplication::TIRUVOApplication;

    QIcon icon() override;
    void createDetail() override;
};

class TIRUVOIps : public TIRUVOApplication
{
    Q_OBJECT

public:
    using TIRUVOApplication::TIRUVOApplication;

    QIcon icon() override;
    void createDetail() override;
};

// Seconds from the time to now (0 for an invalid time), whether the bases of that time are
// fresh (valid and less than 18001 s old; a time ahead counts as fresh), and the time as
// the tree and the bases window show it. `now` stands for the current time when valid.
qint64 basesAge(const QDateTime &time, const QDateTime &now = QDateTime());
bool basesFresh(const QDateTime &time, const QDateTime &now = QDateTime());
QString basesTimeText(const QDateTime &time, bool checkFreshness, const QDateTime &now = QDateTime());

class TIRUVOKavHttpd : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOKavHttpd(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                   const QString &program, const QString &type, const QString &parameter);
    ~TIRUVOKavHttpd() override;

    QVariant data(int column, int role) override;
    QIcon icon() override;
    void createDetail() override;

    TIRUVOSystem *systemItem;
    QPointer<KavBases> bases;

protected slots:
    virtual void tabChanged(int index);
};

class TIRUVOSysctl : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOSysctl(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                 const QString &program, const QString &type, const QString &parameter);

    int state() override;
    QString commandTarget() override { return QStringLiteral("-a sysctl"); }
    QVariant data(int column, int role) override;
    QIcon icon() override;
    void createDetail() override;
};

class TIRUVORouting : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVORouting(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                  const QString &program, const QString &type, const QString &parameter);

    int state() override;
    QString commandTarget() override { return QStringLiteral("-a routing"); }
    QVariant data(int column, int role) override;
    QIcon icon() override;
    void createDetail() override;
};

class TIRUVOPf : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOPf(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
             const QString &program, const QString &type, const QString &parameter);

    QVariant data(int column, int role) override;
    QIcon icon() override;
    void createDetail() override;
};

// An interface: its device is the component's parameter, which the application list may
// change while the item lives; the appliance item's ifconfig tables give its carrier, CARP
// state and bridge members.
class TIRUVONetworkInterface : public TIRUVOApplication
{
    Q_OBJECT

public:
    // The carrier flag of the item's model data.
    static constexpr int CarrierRole = Qt::UserRole;

    TIRUVONetworkInterface(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system,
                           const QString &name, const QString &program, const QString &type,
                           const QString &parameter);

    QVariant data(int column, int role) override;
    int state() override;
    QIcon icon() override;
    void createDetail() override;

    virtual void setDevice(const QString &device);
    // 0 master, 1 backup, 2 init, 3 no CARP state.
    int carpState();
    bool isBridgeWithoutMembers();
    bool hasCarrier();
    // The overlay the item's picture gets (empty for the plain picture).
    QString overlayFile();
    QString toolTip();

    TIRUVOSystem *systemItem;
    bool isCarp = false;
    bool isBridge = false;
    QString previousDevice;
    int deviceChanges = 0;

private:
    QStringList deviceLines();
};
