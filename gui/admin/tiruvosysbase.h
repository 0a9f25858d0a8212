#pragma once

#include "gui/admin/tiruvobase.h"

#include <QPointer>

class SSHTask;
class QTimer;

// An item that polls its appliance: the poll task, its single-shot timer, and an
// immediate poll when a change of state is likely.
class TIRUVOSysBase : public TIRUVOBase
{
    Q_OBJECT

public:
    TIRUVOSysBase(RUVOWidget *window, const QString &systemName, QObject *model, const QString &name,
                  const QString &program, const QString &type, const QString &parameter);

    QPointer<SSHTask> pollTask;
    QPointer<QObject> owner;
    QTimer *pollTimer = nullptr;

public slots:
    void stateLikelyChanged() override;

protected slots:
    virtual void timerTick();
    void refreshLayout();
};
