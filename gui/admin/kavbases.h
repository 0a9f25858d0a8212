#pragma once

#include "ui_kavbases.h"
#include "gui/transport/changeform.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class ChangingCommand;
class RUVOWidget;
class SSHTaskEnBlock;
class TIRUVOSystem;

// The anti-virus bases of one appliance: when the bases in use were released and last
// updated, and the three maintenance commands with their output in the console. Its tasks
// go over the administration window's command connection; the update and the redownload
// change the bases and go through the door.
class KavBases : public QMainWindow
{
    Q_OBJECT

public:
    KavBases(QWidget *parent, RUVOWidget *window, TIRUVOSystem *system);

    static const QString updateCommand;
    // The update (or, REDOWNLOAD, the download anew) of the bases of MEMBER.
    static ChangeForm basesForm(const QString &member, bool redownload);
    static const QString redownloadCommand;

    Ui_KavBases form;
    QPointer<SSHTaskEnBlock> infoTask;
    QPointer<SSHTaskEnBlock> checkTask;
    // The update or the redownload under way.
    QPointer<ChangingCommand> basesCommand;
    QPointer<RUVOWidget> window;
    QList<QPointer<QWidget>> buttons;

public slots:
    void doRefreshInfo();
    void doUpdateBases();
    void doCheckConsistency();
    void refreshInfoDone();
    void taskUpdateBasesFinished();
    void checkDone();
    void enableButtons(bool enabled);

private:
    void queue(SSHTaskEnBlock *task);
    void say(const QString &text);

    QString member;
};
