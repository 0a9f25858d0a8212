#pragma once

#include "gui/admin/tiruvosysbase.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

class TIRUVOSystem;

// The top item of a cluster master's tree: the master's appliance item and one for every
// slave the master's cluster daemon reports. It polls the master for those slaves and for
// the slaves its configuration synchronises; slave items are only ever added.
class TIRUVORoot : public TIRUVOSysBase
{
    Q_OBJECT

public:
    TIRUVORoot(RUVOWidget *window, QObject *model);

    QVariant data(int column, int role) override;
    QString commandTarget() override { return QStringLiteral("root"); }
    QIcon icon() override;
    TIRUVOSystem *systemByName(const QString &systemName);
    QList<TIRUVOSystem *> systemItems(bool all);

    QStringList slaveNames;
    // Guarded: an entry whose item went reads as null and is never handed out.
    QHash<QString, QPointer<TIRUVOSystem>> systemsByName;

signals:
    void foundOrNotFound(TIRUVOBase *item, bool found);

public slots:
    void refreshSysList(const QStringList &output, int code);
    void stateLikelyChanged() override;
};
