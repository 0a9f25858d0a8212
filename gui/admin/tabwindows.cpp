/*
 * Wraps the constructors of three concrete monitoring widgets in plain functions that return a
 * QWidget, so a caller need not include the widgets' own headers. Every call builds a new widget
 * and no pointer to it is kept here, so two calls never share one.
 */
#include "gui/admin/tabwindows.h"

#include "gui/monitor/proxymonitors.h"
#include "gui/monitor/rrdwidget.h"
#include "gui/status/pslistwidget.h"

QWidget *createProcessListPage(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &name,
                               int periodSeconds, bool rootUser, QWidget *parent)
{
    return new PSListWidget(item, parameters, name, periodSeconds, rootUser, parent);
}

QWidget *createSingleProxyMonitorPage(TIRUVOBase *item, QWidget *parent, SSHConnection *connection, const QString &name,
                                      bool rootUser)
{
    return new DWMonitorSingleAppl(item, parent, connection, name, rootUser);
}

QWidget *createGraphsPage(TIRUVOBase *item, QWidget *parent, const SSHConnectionParameters &parameters,
                          RRDManager *manager, const QList<int> &families, const QString &objectName)
{
    return new RRDWidget(item, parent, parameters, manager, families, objectName);
}
