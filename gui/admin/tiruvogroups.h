#pragma once
// The group items of an appliance: "Proxies" (always its first child), "System Components"
// and "Network". Each is made by the poll's parser when the first member turns up; their
// state is what their members know together.

#include "gui/admin/tiruvobase.h"

class RowDescriptor;

class TIRUVOProxiesRoot : public TIRUVOBase
{
    Q_OBJECT

public:
    TIRUVOProxiesRoot(RUVOWidget *window, const QString &systemName);

    QVariant data(int column, int role) override;
    QString commandTarget() override { return QStringLiteral("-a proxy"); }
    QIcon icon() override;
    void createDetail() override;
};

class TIRUVOSysCompsRoot : public TIRUVOBase
{
    Q_OBJECT

public:
    TIRUVOSysCompsRoot(RUVOWidget *window, const QString &systemName);

    QVariant data(int column, int role) override;
    QString commandTarget() override { return QStringLiteral("-a system"); }
    void createDetail() override;
};

class TIRUVONetwork : public TIRUVOBase
{
    Q_OBJECT

public:
    TIRUVONetwork(RUVOWidget *window, const QString &systemName);

    QVariant data(int column, int role) override;
    QString commandTarget() override { return QStringLiteral("-a interface"); }
    QIcon icon() override;
    void createDetail() override;

    // The row formats of the "netstat -inb" and "sockstat -4" tables.
    static RowDescriptor *netstatInDescriptor(QObject *parent);
    static RowDescriptor *sockstat4Descriptor(QObject *parent);
};
