#pragma once
// The windows of the monitoring subsystem that detail tabs hold: the process table, the
// single proxy's monitor and the graph window. Each tab asks for its window through one
// function here.

#include "gui/transport/sshconnection.h"

#include <QList>
#include <QString>
#include <QWidget>

class RRDManager;
class TIRUVOBase;

// PSListWidget: the process table of one application ("uvo ps NAME").
QWidget *createProcessListPage(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &name,
                               int periodSeconds, bool rootUser, QWidget *parent);

// DWMonitorSingleAppl: the connections of one proxy, over the item's appliance connection.
QWidget *createSingleProxyMonitorPage(TIRUVOBase *item, QWidget *parent, SSHConnection *connection,
                                      const QString &name, bool rootUser);

// RRDWidget: the graphs of the given families for one object.
QWidget *createGraphsPage(TIRUVOBase *item, QWidget *parent, const SSHConnectionParameters &parameters,
                          RRDManager *manager, const QList<int> &families, const QString &objectName);
