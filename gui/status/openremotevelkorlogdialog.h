#pragma once

#include "gui/kit/geom.h"
#include "gui/status/remotelogdialog.h"
#include "ui_openremotevelkorlogdialog.h"

// "Open remote Velkor log": the appliance's own log, its statistics or its debug log,
// cut on the appliance by file, proxy and session, day, time range, level and a pattern.
class OpenRemoteVelkorLogDialog : public OpenRemoteLogDialog, public Geom, public Ui_OpenRemoteVelkorLogDialog
{
    Q_OBJECT

public:
    OpenRemoteVelkorLogDialog(const QString &defaultFile, const QString &proxy, QObject *ownerConnection,
                              QWidget *parent);

    QString buildCommand() override;
    void initFields() override;

private:
    QString defaultFile;
};

// The server-side grep appended to a log command; the pattern follows -e, so one that
// begins with "-" stays a pattern.
QString serverSideGrep(const QString &options, const QString &pattern);
