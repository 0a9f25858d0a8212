#pragma once

#include "gui/admin/tiruvosysbase.h"

#include <QList>

class TIRUVOSystem;

// The top item of a cluster master's tree. This build knows only the connected appliance,
// its first child.
class TIRUVORoot : public TIRUVOSysBase
{
    Q_OBJECT

public:
    TIRUVORoot(RUVOWidget *window, QObject *model);

    QString commandTarget() override { return QString(); }
    QVariant data(int column, int role) override;
    TIRUVOSystem *systemByName(const QString &systemName);
    QList<TIRUVOSystem *> systemItems(bool all);

signals:
    void foundOrNotFound(TIRUVOBase *item, bool found);
};
