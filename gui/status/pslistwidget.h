#pragma once

#include "gui/status/statustables.h"
#include "gui/transport/changeform.h"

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
    // The kill of a row's process: the parent NAME=PARENT alone, one CHILD of it, or every
    // child ("*"); NINE sends -9. It works on the process and on the component NAME of
    // ITEM's system, as a restart of it does.
    static ChangeForm killForm(TIRUVOBase *item, const QString &name, const QString &parent, const QString &child,
                               bool nine);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;

public slots:
    void tearOff() override;

private:
    QString componentName;
    bool killAllowed;
};
