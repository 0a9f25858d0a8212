#pragma once

#include "ui_kavbases.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class RUVOWidget;
class SSHTaskEnBlock;
class TIRUVOSystem;

// The anti-virus bases of one appliance: when the bases in use were released and last
// updated, and the three maintenance commands with their output in the console. Its tasks
// go over the administration window's command connection.
class KavBases : public QMainWindow
{
    Q_OBJECT

public:
    KavBases(QWidget *parent, RUVOWidget *window, TIRUVOSystem *system);

    Ui_KavBases form;
    QPointer<SSHTaskEnBlock> infoTask;
    QPointer<SSHTaskEnBlock> updateTask;
    QPointer<SSHTaskEnBlock> redownloadTask;
    QPointer<SSHTaskEnBlock> checkTask;
    QPointer<RUVOWidget> window;
    QList<QPointer<QWidget>> buttons;

public slots:
    void doRefreshInfo();
    void doUpdateBases();
    void doCheckConsistency();
    void refreshInfoDone();
    void taskUpdateBasesFinished(QStringList output, int code);
    void enableButtons(bool enabled);

private:
    void queue(SSHTaskEnBlock *task);
};
