#include "gui/admin/tiruvocomponents.h"

TIRUVOKavHttpd::TIRUVOKavHttpd(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                               const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

TIRUVOSysctl::TIRUVOSysctl(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                           const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

TIRUVORouting::TIRUVORouting(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                             const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

TIRUVOPf::TIRUVOPf(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                   const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

TIRUVONetworkInterface::TIRUVONetworkInterface(RUVOWidget *window, const QString &systemName, TIRUVOSystem *,
                                               const QString &name, const QString &program, const QString &type,
                                               const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter), device(parameter)
{
}

void TIRUVONetworkInterface::setDevice(const QString &newDevice)
{
    device = newDevice;
    ++deviceChanges;
}
