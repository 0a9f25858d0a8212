#pragma once

#include "gui/admin/tiruvobase.h"

#include <QPointer>

class ApplControllerWidget;
class TIRUVOSystem;

// The item of one component of an appliance, as its application and process lists name
// it, and the base of the specialised component items. It polls nothing: its state comes
// from the poll tables of the appliance item above it.
class TIRUVOApplication : public TIRUVOBase
{
    Q_OBJECT

public:
    TIRUVOApplication(RUVOWidget *window, const QString &systemName, const QString &name, const QString &program,
                      const QString &type, const QString &parameter);

    QVariant data(int column, int role) override;
    void contextMenu() override {}
    int state() override;
    QString commandTarget() override { return name; }
    QIcon icon() override;
    void createDetail() override;
    virtual int defaultPriority() { return 40; }
    virtual int priority();

    TIRUVOSystem *system();
    // The state bits as the tool tip words them (empty for no bits).
    static QString stateText(int state);

    QPointer<TIRUVOSystem> cachedSystem;
    QPointer<ApplControllerWidget> controlPanel;

public slots:
    void stateLikelyChanged() override;
};
