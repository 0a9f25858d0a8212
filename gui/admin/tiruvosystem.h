#pragma once

#include "gui/admin/tiruvosysbase.h"

// The item of one appliance. This build has no status poll yet: the item shows the
// appliance's name and reports at once that it found no components.
class TIRUVOSystem : public TIRUVOSysBase
{
    Q_OBJECT

public:
    TIRUVOSystem(RUVOWidget *window, QObject *model, const QString &systemName);

    QString commandTarget() override { return QString(); }
    QVariant data(int column, int role) override;
    QIcon icon() override;

signals:
    void foundOrNotFound(TIRUVOBase *item, bool found);
};
