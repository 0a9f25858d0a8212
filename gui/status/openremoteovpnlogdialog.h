#pragma once

#include "gui/kit/geom.h"
#include "gui/status/remotelogdialog.h"
#include "ui_openremoteovpnlogdialog.h"

// "Open remote OpenVPN log": the OpenVPN log cut on the appliance by file, time range,
// instance, the connection messages and a pattern.
class OpenRemoteOvpnLogDialog : public OpenRemoteLogDialog, public Geom, public Ui_OpenRemoteOvpnLogDialog
{
    Q_OBJECT

public:
    OpenRemoteOvpnLogDialog(const QString &instance, QObject *ownerConnection, QWidget *parent);

    QString buildCommand() override;
    void initFields() override;
};
