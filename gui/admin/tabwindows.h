#pragma once
// The windows of the monitoring subsystem that detail tabs hold: the process table, the
// single proxy's monitor and the graph window. Each tab asks for its window through one
// function here. The graph window is not in this build yet: its page names what it would show.

#include "gui/transport/sshconnection.h"

#include <QList>
#include <QString>
#include <QWidget>

class RRDManager;
class TIRUVOBase;

// A page whose window is not in this build: it says so. Its arguments stay readable so that
// the tab that made it can be checked.
class NotInThisBuildPage : public QWidget
{
    Q_OBJECT

public:
    NotInThisBuildPage(const QString &what, const QString &subject, QWidget *parent);

    QString what;
    QString subject;
    int period = 0;
    bool rootUser = false;
    QList<int> families;
};

// PSListWidget: the process table of one application ("uvo ps NAME").
QWidget *createProcessListPage(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &name,
                               int periodSeconds, bool rootUser, QWidget *parent);

// DWMonitorSingleAppl: the connections of one proxy, over the item's appliance connection.
QWidget *createSingleProxyMonitorPage(TIRUVOBase *item, QWidget *parent, SSHConnection *connection,
                                      const QString &name, bool rootUser);

// RRDWidget: the graphs of the given families for one object.
QWidget *createGraphsPage(TIRUVOBase *item, QWidget *parent, const SSHConnectionParameters &parameters,
                          RRDManager *manager, const QList<int> &families, const QString &objectName);
