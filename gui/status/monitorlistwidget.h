#pragma once

#include "gui/status/statustables.h"

// The sessions one proxy handles now, each offering the kill of the process that serves
// it. A snapshot keeps the rows of its moment, reads them again only after a kill, and
// goes when the table it was taken from goes.
class MonitorListWidget : public StatusTable
{
    Q_OBJECT

public:
    MonitorListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &monitorName,
                      int period, bool killAllowed, QWidget *owner, bool isSnapshot);
    MonitorListWidget(MonitorListWidget *source, QWidget *owner);

    void focusIn() override;
    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;
    // The kill of the process PID of the proxy NAME serving a session (NINE: -9); it works on
    // the process and on the component, as a restart of it does.
    static ChangeForm killForm(TIRUVOBase *item, const QString &name, const QString &pid, bool nine);
    bool snapshotCopy() const { return isSnapshot; }
    QString proxyName() const { return monitorName; }

public slots:
    void tearOff() override;
    bool isStartStopEnabled() override { return !isSnapshot; }
    bool isFrequencyEnabled() override { return !isSnapshot && frequency != -1; }
    void snapshot() override;

private:
    void completeSetup();
    void copyViewStateTo(MonitorListWidget *copy);

    QString monitorName;
    bool killAllowed;
    bool isSnapshot;
};
