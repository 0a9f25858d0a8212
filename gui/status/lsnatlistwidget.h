#pragma once

#include "gui/lists/periodic.h"
#include "gui/transport/changeform.h"
#include "ui_lsnatlistwidget.h"

#include <QMap>

class DockWidget;
class QMenu;
class QTreeWidgetItem;

// The packet filter's NAT states that the proxies hold, as a tree of proxies, processes
// and state lines, with the removal of the rules of terminated processes.
class LSNatListWidget : public DWPeriodicCommand, public Ui_LSNatListWidget
{
    Q_OBJECT
    Q_PROPERTY(bool showHideDetailsIsEnabled READ isShowHideDetailsEnabled)
    Q_PROPERTY(bool showHideDetails READ isShowHideDetails WRITE showHideDetails)

public:
    struct NatEntry
    {
        QString line;
        bool existing;
        QString pid;
        QString ruleLabel;
    };

    LSNatListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &arguments,
                    bool carriedFlag, bool useTearOffAction, int frequency, bool actionsEnabled, QWidget *owner);
    ~LSNatListWidget() override;

    // The removal menu (the caller owns it).
    QMenu *buildMenu();
    // The removal of the terminated processes' rules labelled LABEL, of all with none.
    static ChangeForm rmnatForm(TIRUVOBase *item, const QString &label);
    QTextBrowser *commandLog() const { return details; }
    DockWidget *detailsDockWidget() const { return detailsDock; }
    int proxyCount() const { return int(proxyItems.size()); }
    int processCount() const { return int(processItems.size()); }
    int stateCount() const { return int(stateItems.size()); }
    QTreeWidgetItem *stateItem(const QString &line) const { return stateItems.value(line); }
    QTreeWidgetItem *processItem(const QString &pid) const { return processItems.value(pid); }

public slots:
    void rmnat();
    virtual bool isShowHideDetailsEnabled() { return true; }
    virtual bool isShowHideDetails() { return false; }
    virtual void showHideDetails(bool visible);
    bool isSnapshotEnabled() override { return false; }
    void snapshot() override {}
    void tearOff() override;
    void refreshShowTerminatedOnly();
    void showTerminatedOnlyChanged(int newState);
    void taskDone(const QStringList &output, int code) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void removeItem(QTreeWidgetItem *item);
    void forget(QTreeWidgetItem *item);
    void clearTree();

    QString arguments;
    QMap<QString, QTreeWidgetItem *> proxyItems;
    QMap<QString, QTreeWidgetItem *> processItems;
    QMap<QString, QTreeWidgetItem *> stateItems;
    bool actionsEnabled;
    DockWidget *detailsDock;
    QTextBrowser *details;
};
