/*
 * Declares controls that follow the focus: actions and a spin box that act on whichever object
 * serves their name or number at the moment. Targets take part either through properties and slots
 * named after the action or by implementing AutoTargetActionTarget. Broadcast ties them together
 * by asking for a refresh after a change.
 */
#pragma once

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QSpinBox>
#include <QString>

// Serves numbered actions (the configuration tree items implement it).
class AutoTargetActionTarget
{
public:
    // Only an answer of exactly 1 enables the action.
    virtual int isActionEnabled(int actionID);
    virtual QIcon getActionIcon(int actionID);
    virtual void performAction(int actionID);
    virtual QString getActionTitle(int actionID);
};

// A window with several panes names the pane that serves an operation.
class AutoTargetActionProxy
{
public:
    // A null answer means no redirection: the search goes on with the proxy itself.
    virtual QObject *targetForAction(const QString &name) = 0;
};

// Process-wide relay asking every auto-target action to re-evaluate itself.
class Broadcast : public QObject
{
    Q_OBJECT
public:
    static Broadcast *instance();
    static void refreshToolButtons();
    static void errorListRefreshed();

signals:
    void doRefreshToolButtons();
    void errorListRefreshedSignal();
};

QObject *findTarget(QObject *anchor, const QString &name, int actionID);

class AutoTargetAction : public QAction
{
    Q_OBJECT
public:
    AutoTargetAction(const QString &name, QObject *parent);
    AutoTargetAction(int actionID, QObject *parent);
    QObject *currentTarget();

public slots:
    virtual void actionTriggered(bool checked);
    void actionTriggered() { actionTriggered(false); }
    virtual void focusChanged();

protected:
    // Once set, later numbered targets no longer change the icon.
    bool iconTaken = false;
    bool titleTaken = false;
    QString name;
    // -1 marks an action served by name; otherwise name stays empty.
    int actionID;

private:
    void connectSignals();
};

class AutoTargetActionCheckable : public AutoTargetAction
{
    Q_OBJECT
public:
    AutoTargetActionCheckable(const QString &name, QObject *parent);
    AutoTargetActionCheckable(const QString &name, int value, QObject *parent);

public slots:
    virtual void refreshCheckState();
    void actionTriggered(bool checked) override;
    void actionTriggered() { actionTriggered(false); }
    void focusChanged() override;

private:
    int checkValue = 0;
    // 0 treats the property as a boolean; 1 compares it with checkValue.
    int checkMode = 0;
};

class AutoTargetSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    AutoTargetSpinBox(const QString &name, QObject *owner);
    QObject *currentTarget();

public slots:
    virtual void valueChanged(int value);
    virtual void focusChanged();

private:
    QString name;
    QPointer<QObject> lastTarget;
};
