#pragma once

#include "gui/status/statustables.h"

// The processes of one component, or of the whole appliance when the name is empty; a
// parent or child line offers the kills of its process.
class PSListWidget : public StatusTable
{
    Q_OBJECT

public:
    PSListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &componentName,
                 int frequency, bool killAllowed, QWidget *owner);

    // "uvo ps NAME 2>/dev/null", the name one word; empty lists every process.
    static QString listCommand(const QString &componentName);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;

public slots:
    void tearOff() override;

private:
    QString componentName;
    bool killAllowed;
};
