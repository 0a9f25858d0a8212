#include "gui/admin/tiruvoroot.h"

#include "gui/admin/tiruvosystem.h"

TIRUVORoot::TIRUVORoot(RUVOWidget *window, QObject *model)
    : TIRUVOSysBase(window, QString(), model, QString(), QStringLiteral("fws-root"), QStringLiteral("fws-root"),
                    QString())
{
    auto *master = new TIRUVOSystem(window, model, QString());
    connect(master, &TIRUVOSystem::foundOrNotFound, this, &TIRUVORoot::foundOrNotFound);
    insertChild(master, -1, false);
}

QVariant TIRUVORoot::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return QStringLiteral("Cluster");
    return TIRUVOSysBase::data(column, role);
}

TIRUVOSystem *TIRUVORoot::systemByName(const QString &systemName)
{
    for (TreeItemBase *child : childItems)
        if (auto *system = qobject_cast<TIRUVOSystem *>(child); system && system->systemName == systemName)
            return system;
    return nullptr;
}

QList<TIRUVOSystem *> TIRUVORoot::systemItems(bool)
{
    QList<TIRUVOSystem *> systems;
    for (TreeItemBase *child : childItems)
        if (auto *system = qobject_cast<TIRUVOSystem *>(child))
            systems << system;
    return systems;
}
