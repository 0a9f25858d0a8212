/*
 * Runs the repeating poll of a tree item. A subclass sets pollTask and restarts the single-shot
 * timer when a poll is done, so the period counts from the end of one poll to the start of the
 * next; a new connection polls at once.
 */
#include "gui/admin/tiruvosysbase.h"

#include "gui/kit/treemodelbase.h"
#include "gui/transport/sshtask.h"

#include <QTimer>

TIRUVOSysBase::TIRUVOSysBase(RUVOWidget *window, const QString &systemName, QObject *model, const QString &name,
                             const QString &program, const QString &type, const QString &parameter)
    : TIRUVOBase(window, systemName, name, program, type, parameter)
{
    if (model)
        owner = model;
    pollTimer = new QTimer(this);
    pollTimer->setSingleShot(true);
    // timerTick() is virtual, so a subclass's override answers both the timer and the connection
    // signal.
    connect(pollTimer, &QTimer::timeout, this, &TIRUVOSysBase::timerTick);
    if (connection)
        connect(connection, &SSHConnection::successfullyConnected, this, &TIRUVOSysBase::timerTick);
}

void TIRUVOSysBase::timerTick()
{
    if (pollTask && connection)
        connection->addTask(pollTask);
}

void TIRUVOSysBase::stateLikelyChanged()
{
    // Stopping the timer first keeps a pending timeout from asking for a second poll right after
    // this one.
    pollTimer->stop();
    timerTick();
}

void TIRUVOSysBase::refreshLayout()
{
    if (model)
        model->refresh();
}
