#pragma once
// Stand-ins for the windows the administration window opens whose own code is not in this
// build yet (statistics browser, release notes). Each keeps the
// interface the window calls and says plainly that it cannot do more; the window that
// lands replaces its stand-in here.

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

class StatBrowser : public QObject
{
    Q_OBJECT

public:
    StatBrowser(const SSHConnectionParameters &parameters, RUVOWidget *parent);
    void show();
};

namespace FileView {
// A title and an appliance path.
using Document = QPair<QString, QString>;
QList<Document> releaseNotesDocuments(const QString &root);
void execReleaseNotes(SSHConnection *connection, QWidget *parent, bool wait, const QList<Document> &documents);
} // namespace FileView

// "The %1 is not available in this build of Velkor GUI." under the program's title.
void showNotInThisBuild(QWidget *parent, const QString &what);
