#include "gui/admin/tiruvosystem.h"

#include "gui/admin/ruvowidget.h"

#include <QTimer>

TIRUVOSystem::TIRUVOSystem(RUVOWidget *window, QObject *model, const QString &systemName)
    : TIRUVOSysBase(window, systemName, model, QString(), QStringLiteral("firewall-root"),
                    QStringLiteral("firewall-root"), QString())
{
    QTimer::singleShot(0, this, [this] { emit foundOrNotFound(this, false); });
}

QVariant TIRUVOSystem::data(int column, int role)
{
    if (role == Qt::DisplayRole) {
        if (column == 1)
            return QStringLiteral("Velkor");
        if (column == 0) {
            if (!systemName.isEmpty())
                return systemName;
            if (window && !window->hostName.isEmpty())
                return window->hostName;
            return QStringLiteral("Connecting...");
        }
    }
    return TIRUVOSysBase::data(column, role);
}

QIcon TIRUVOSystem::icon() { return QIcon(QStringLiteral(":/res/velkorlogo16.svg")); }
