#pragma once

#include <QString>

class QWidget;
class RestartProgress;

// The progress window of a remote run that the user may abort: busy until the run ends,
// never closing by itself, its "&Abort" button asking closeQuestion first. Shown at once;
// window-modal over its owner when asked.
RestartProgress *openAbortableProgress(QWidget *owner, const QString &title, const QString &closeQuestion,
                                       bool windowModal);

class SSHConnection;

// Before an action that writes a partition or the conflict data: true (the user told,
// naming the command) while Velkor still runs one that this client lost or any client
// started.
bool refuseWhileVelkorBusy(SSHConnection *connection, QWidget *parent);
