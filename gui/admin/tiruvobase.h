/*
 * Sets the contract between the tree and its items. The colours and icons are derived from
 * state(), so a subclass changes its look by overriding state() or icon(). A subclass that adds
 * tabs overrides createDetail() and calls the inherited one first, because that creates the tab
 * widget.
 */
#pragma once

#include "gui/kit/treeitembase.h"
#include "gui/transport/sshconnection.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

class QPaintDevice;
class QStackedWidget;
class QTabWidget;
class QTimer;
class RUVOWidget;

// An item of the administration window's system tree: the appliance it belongs to and
// that appliance's connection, a detail pane built on first display, the operations
// running on it, and a state made of bits, painted as a small icon.
class TIRUVOBase : public TreeItemBase
{
    Q_OBJECT

public:
    // The bits combine: running and not running may both be set, as for a group with mixed
    // children. 0 means that nothing is known.
    enum StateFlag {
        StateRunning = 0x01,
        StateNotRunning = 0x02,
        StateUnknown = 0x04,
        StateNotInConfiguration = 0x08,
        StateExiting = 0x10,
        StateNotUpToDate = 0x20,
    };

    TIRUVOBase(RUVOWidget *window, const QString &systemName, const QString &name, const QString &program,
               const QString &type, const QString &parameter);

    virtual int state();
    virtual QString commandTarget() = 0;
    virtual void addOperation(QObject *operation);
    virtual bool isBusy();
    virtual void setStateUnknown(bool unknown);
    virtual bool isStateUnknown();
    virtual QIcon icon();
    virtual void createDetail();

    QVariant data(int column, int role) override;
    Qt::ItemFlags flags(int column) override;
    void showDetail() override;
    void hideDetail() override;

    static QIcon stateIcon(int state);
    static void paintStateMark(QPaintDevice *device, int state);
    static void paintStateOverlay(QPaintDevice *device, int state);

    QString name;
    QString program;
    QString type;
    QString parameter;
    QString systemName;
    // Pictures already composed, keyed by the state bits.
    QHash<int, QIcon> iconCache;
    QTabWidget *detail = nullptr;
    QTimer *detailTimer = nullptr;
    QStackedWidget *detailStack = nullptr;
    QPointer<SSHConnection> connection;
    SSHConnectionParameters connectionParameters;
    // The index last reported to the pages; -1 while the pane is hidden or not built.
    int currentTab = -1;
    QPointer<RUVOWidget> window;
    // An entry turns null when its operation is destroyed, which ends it.
    QList<QPointer<QObject>> operations;
    bool stateUnknownFlag = false;

public slots:
    virtual void stateLikelyChanged();

protected slots:
    virtual void removeDetail();
    virtual void currentTabChanged(int index);
    virtual void detailTabberContextMenuRequested();
    void removeThisNodeAction() override;
    virtual void updateAppearance();
};
