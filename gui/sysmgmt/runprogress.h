#pragma once

#include <QList>
#include <QString>

#include "gui/transport/changingcommand.h"

class QWidget;
class RestartProgress;

// The progress window of a remote run that the user may abort: busy until the run ends,
// never closing by itself, its "&Abort" button asking closeQuestion first. Shown at once;
// window-modal over its owner when asked.
RestartProgress *openAbortableProgress(QWidget *owner, const QString &title, const QString &closeQuestion,
                                       bool windowModal);

// The run has ended without its end being seen: the button is freed, but the bar claims no
// completion and the window does not close by itself.
void endProgressUnseen(RestartProgress *progress, const QString &buttonText);

class SSHConnection;

// Before an action on these things (a partition, the conflict data): true (the user told,
// naming the command) while a command this client lost, or one that any client started on
// them, may still run there, or while that could not be looked at.
bool refuseWhileVelkorBusy(SSHConnection *connection, QWidget *parent,
                           const QList<Touched> &touched = {Touched::appliance()});
