#pragma once
// The specialised component items the poll's factory makes. Their own detail tabs are not
// in this build: each is an application item that keeps the arguments it was made with.

#include "gui/admin/tiruvoapplication.h"

class TIRUVOSystem;

class TIRUVOProxy : public TIRUVOApplication
{
    Q_OBJECT

public:
    using TIRUVOApplication::TIRUVOApplication;
};

class TIRUVOIps : public TIRUVOApplication
{
    Q_OBJECT

public:
    using TIRUVOApplication::TIRUVOApplication;
};

class TIRUVOKavHttpd : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOKavHttpd(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                   const QString &program, const QString &type, const QString &parameter);
};

class TIRUVOSysctl : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOSysctl(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                 const QString &program, const QString &type, const QString &parameter);
};

class TIRUVORouting : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVORouting(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                  const QString &program, const QString &type, const QString &parameter);
};

class TIRUVOPf : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVOPf(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
             const QString &program, const QString &type, const QString &parameter);
};

// An interface: its device is the component's parameter, which the application list may
// change while the item lives.
class TIRUVONetworkInterface : public TIRUVOApplication
{
    Q_OBJECT

public:
    TIRUVONetworkInterface(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system,
                           const QString &name, const QString &program, const QString &type,
                           const QString &parameter);

    virtual void setDevice(const QString &device);

    QString device;
    bool isBridge = false;
    int deviceChanges = 0;
};
