#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"

class QWidget;

enum VelkorLockerType { PlainLock = 0, ClusterSyncLock = 1 };

// The lock on the appliance's configuration and the RCS steps around it. One attempt per
// locker: lock() runs the steps, each a command on the connection, and ends with exactly
// one of lockSucceeded(), lockFailed() or continueReadOnly(). Steps hand over through
// zero timers, so each runs from the event loop.
class VelkorLocker : public QObject
{
    Q_OBJECT

public:
    VelkorLocker(SSHConnection *connection, SSHConnection *unlockConnection, bool offerCheckIn, bool offerReadOnly,
                 QWidget *parent);
    ~VelkorLocker() override;

    bool isLocked() const { return locked; }
    // The lock stays on the appliance, for steps that still run there under it: this
    // locker no longer gives it back, also not when destroyed.
    void leaveLocked() { locked = false; }
    bool isOutOfSyncAccepted() const { return outOfSyncAccepted; }

    static const QString configFile;
    static const QString rcsFile;
    // The lock's commands through the door: OPTION "l" takes it, "L" breaks another's, "u"
    // gives it back, "i" puts the file under revision control.
    static ChangeForm lockForm(const QString &option);

signals:
    // The step that runs; empty once a step has ended and a box tells its end.
    void progress(QString status);
    void continueReadOnly();
    void lockSucceeded();
    void lockFailed();

public slots:
    void lock(VelkorLockerType type);
    void unlock();
    void cancel();

protected slots:
    void taskCfgInSync();
    void taskRCSDiff();
    void taskRCSCheckIn();
    void taskAcquireLock();
    void taskBreakLock();
    void taskInitialize();

protected:
    // A read: a plain task whose done() calls the slot.
    void startTask(const QString &status, const QString &command, const char *slot);
    // A command on the lock or the revisions: sent through its door, whose end calls the slot.
    void startChange(const QString &status, const ChangeForm &form, const char *slot);

private:
    struct StepCall
    {
        bool result = false;  // a finished task called the slot; false for the step's first call
        QStringList output;
        int code = 0;
        // The end of a change: anything but an exit is told by lost() and ends the attempt.
        CommandEnd end{CommandEnd::Exited, QString(), QString(), 0};
    };
    // Common start of a step: takes the calling task's output and exit code and schedules
    // its deletion; nothing when the attempt was cancelled (lockFailed() sent). A result
    // that arrives after a cancel still records a lock it holds, and gives it back.
    std::optional<StepCall> beginStep(bool recordsLock);
    void next(const char *slot);
    // A change whose exit was not seen (refused, not sent, lost): its text is said, the attempt fails.
    void lost(const CommandEnd &end, bool mayHoldLock);
    void recordLock(const QStringList &output);
    void fail();
    void succeed();
    QStringList linesMatching(const QStringList &lines, const QString &pattern) const;
    int ask(int icon, const QString &title, const QString &text, int buttons, int defaultButton);
    void tell(int icon, const QString &text);

    QPointer<QWidget> parentWidget;
    QPointer<SSHConnection> connection;
    QPointer<SSHConnection> unlockConnection;
    QPointer<ChangingCommand> change;
    std::optional<CommandEnd> changeEnd;
    QStringList messages;
    bool offerCheckIn;
    bool offerReadOnly;
    bool locked = false;
    bool canceled = false;
    bool outOfSyncAccepted = false;
    bool finished = false;
};
