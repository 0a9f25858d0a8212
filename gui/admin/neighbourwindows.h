#pragma once
// The windows of other folders that the administration window opens, and the box of
// whatever is not in this build.

#include "gui/monitor/applcontrollerwidget.h"
#include "gui/monitor/proxymonitors.h"
#include "gui/monitor/rrdmanager.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/sshconnection.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class RUVOWidget;
class TIRUVOBase;

// "The %1 is not available in this build of Velkor GUI." under the program's title.
void showNotInThisBuild(QWidget *parent, const QString &what);
