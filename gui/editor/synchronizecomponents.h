#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class SSHConnection;

// Synchronisation of the appliance's components after a commit applied systems.
// exec() gives 1 when the components were synchronised (or there was nothing to do), 2 when
// the user chose no action for components out of step, else 0.
class SynchronizeComponents
{
public:
    virtual ~SynchronizeComponents() = default;
    // preset: 0 do nothing, 1 per component, 2 graceful, 3 forcible.
    virtual int exec(QWidget *parent, SSHConnection *connection, const QStringList &systems, int preset,
                     bool afterCommit) = 0;
    // What the commit went on past (the user chose to): the synchronisation says so instead of
    // a whole success. Set before each exec().
    void setCommitFailures(const QStringList &failures) { pastFailures = failures; }
    QStringList commitFailures() const { return pastFailures; }

private:
    QStringList pastFailures;
};

// Without system management nothing is synchronised, and the commit says so.
class NoSynchronizeComponents : public SynchronizeComponents
{
public:
    int exec(QWidget *parent, SSHConnection *connection, const QStringList &systems, int preset,
             bool afterCommit) override;
};

// The synchronisation has no system to show.
void warnNoSynchronizationSystems(QWidget *parent);

// The synchronisation the commit runs: system management installs its dialog at start;
// until then (and in a program without it) NoSynchronizeComponents.
SynchronizeComponents *installedSynchronizeComponents();
void installSynchronizeComponents(SynchronizeComponents *synchronize);
