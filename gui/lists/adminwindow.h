#pragma once

#include <QObject>
#include <QString>

class QAction;

// What the detached windows need of the administration window. That window is not in this
// build: nothing derives from these classes yet, so no window finds one among its owner's
// ancestors, and every window is stand-alone (no tear-off action, relays to no peer).
class RUVOWidget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // "Tear off the tab..."; none here.
    virtual QAction *tearOffAction() { return nullptr; }
};

// An item of the administration window's system tree.
class TIRUVOBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // The cluster member commands are relayed to; empty for the connected appliance.
    virtual QString systemName() const { return QString(); }
};
