#pragma once
// Stand-ins for the windows the administration window opens whose own code is not in this
// build yet (statistics browser, release notes, graphs). Each keeps the
// interface the window calls and says plainly that it cannot do more; the window that
// lands replaces its stand-in here.

#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/sshconnection.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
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

// The catalogue of one system's graphs; its favourites are kept under the appliance's id.
class RRDManager : public QObject
{
    Q_OBJECT

public:
    RRDManager(QObject *parent, const QString &systemName, const QString &id);

    QString systemName;
    QString id;
};

// The control panel that heads an item's detail. Its control buttons are not in this build:
// it names what it would control, says so, and keeps an appliance's tag chooser current.
class ApplControllerWidget : public QWidget
{
    Q_OBJECT

public:
    ApplControllerWidget(TIRUVOBase *item, RUVOWidget *window, QWidget *parent);

    void setNotInConfiguration(bool notInConfiguration);
    bool isNotInConfiguration() const { return notInConfiguration; }
    void refreshTags();

    QComboBox *tagChooser = nullptr;

signals:
    void stateLikelyChanged();

private:
    QPointer<TIRUVOBase> item;
    QLabel *note = nullptr;
    bool notInConfiguration = false;
};

// The monitor of all proxies of a monitor directory; not in this build.
class DWMonitorSystem : public QWidget
{
    Q_OBJECT

public:
    DWMonitorSystem(TIRUVOBase *item, QWidget *parent, SSHConnection *connection);
};

// "The %1 is not available in this build of Velkor GUI." under the program's title.
void showNotInThisBuild(QWidget *parent, const QString &what);
