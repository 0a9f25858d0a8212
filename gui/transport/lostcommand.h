#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "gui/transport/sshconnection.h"

class QMessageBox;
class QWidget;
class SSHTaskCommand;

// A command whose session went after it was sent may still run on the appliance: closing a
// session ends no command there. Its end is confirmed on a session of its own, and while it
// cannot be, the windows say so and offer no second run beside it.
namespace LostCommand {

enum Result {
    Ended,    // its process group is gone: the command ended by itself
    Running,  // it runs on (not to be stopped, or the stop was not seen to work)
    Stopped,  // it was there and was ended
    Unknown,  // no session, no group reported, or no answer within the bound
};

// How long a confirmation (with its stop) may take, and how long a command may stay silent
// before the user is asked whether to give it up; tests shorten them.
extern int stopBoundMsecs;
extern int answerBoundMsecs;

// Looks on a new session whether the process group still runs; with stop, ends it (TERM,
// then KILL) and waits for its end. A window-modal box on parent says what is waited for.
Result confirm(const SSHConnectionParameters &params, qint64 group, bool stop, const QString &command,
               QWidget *parent, int boundMsecs = stopBoundMsecs);
// The same for a group on a cluster member, looked for through the relay to it.
Result confirm(const SSHConnectionParameters &params, const QString &relayTarget, qint64 group, bool stop,
               const QString &command, QWidget *parent, int boundMsecs = stopBoundMsecs);
// Runs SCRIPT (through the relay to RELAYTARGET, when given) on a session of its own, bounded,
// with a window-modal box saying LABEL. False when no exit of the script was seen. The box
// is not shown over a box the user answers, and goes when the work ends.
bool runAside(const SSHConnectionParameters &params, const QString &relayTarget, const QString &script,
              const QString &label, QWidget *parent, int boundMsecs, QStringList *output);
// The same on OPEN's own session where it is free for it (see isFree): a read there, not a
// login. Its session lost, or no exit within the bound (the session then closed, as a hung
// link's), is no answer either; elsewhere a session of its own.
bool runLook(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
             const QString &script, const QString &label, QWidget *parent, int boundMsecs, QStringList *output);
// Whether a look may run on CONNECTION's session now: connected to the same appliance as
// PARAMS, nothing queued or running there, and no relay to a member in between.
bool isFree(const SSHConnection *connection, const SSHConnectionParameters &params, const QString &relayTarget);
// Whether a question that opens by itself (not at the user's click) waits: a box the user
// answers is up, or a look or a stop runs (its loop would wait for the question's answer,
// its progress over or under it).
bool questionWaits();
// The name of the system a command runs on, for the user: the member's, or "Velkor".
QString systemName(const QString &relayTarget);

// What ended the wait for a command's end: its session went, the user gave the silent
// command up, or the user cancelled the action it was a step of.
enum Cause { ConnectionLost, GivenUp, Cancelled };

// The user's text for a confirmation: what became of COMMAND, and, where it may still run,
// what it works on (the partition, the file, the component).
QString describe(Result result, const QString &command, const QString &touches,
                 const QString &where = QStringLiteral("Velkor"), Cause cause = ConnectionLost);
QString notSentText(const QString &command, const QString &where = QStringLiteral("Velkor"),
                    Cause cause = ConnectionLost);

// The appliance's process list on a new session (through the relay to RELAYTARGET, when
// given): each process as its program and words (see Touched::looks); "" for a shell's
// own -c line, whose command shows as its own process. False when no list was seen (no
// session, no exit, an error, no process at all): nothing is known then.
bool processesOnAppliance(const SSHConnectionParameters &params, const QString &relayTarget, QWidget *parent,
                          QStringList *processes);
// The same on OPEN's session where it is free (see runLook).
bool processesOnAppliance(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
                          QWidget *parent, QStringList *processes);
// The shell words of that list, and its reading: each process as above, from an output that
// ends with the list (lines of other words before it are left alone). False for no list.
QString processListCommand();
bool processesIn(QStringList output, QStringList *processes);
// A process list's command line as the looks read it.
QString processWords(const QString &commandLine);
// A shell test that prints RUNNING while the process group has a process, GONE once it is
// known to have none, and nothing when kill -0 could not tell.
QString groupLook(qint64 group);

// The refusal for a step while COMMAND runs on the appliance.
QString runsText(const QString &command, const QString &where = QStringLiteral("Velkor"));

}  // namespace LostCommand

// Watches a command task: when it has not ended after the bound, asks whether to give it up
// (a hung link answers nothing, and the window would wait for good). Yes takes the task off
// its connection: one not sent yet is dropped, one sent has its session closed, its end then
// unconfirmed; givenUp() follows. The question goes when the command ends meanwhile (or its
// watch does): it asks about a command that runs, or about none.
class SilentCommandWatch : public QObject
{
    Q_OBJECT

public:
    SilentCommandWatch(SSHTaskCommand *task, const QString &command, QWidget *parent,
                       int boundMsecs = LostCommand::answerBoundMsecs);
    ~SilentCommandWatch() override;

    bool wasGivenUp() const { return given; }
    // The command has ended (also when its task told nothing): no question is asked about it.
    void commandEnded();

signals:
    void givenUp(bool wasSent);

private:
    void ask();
    void closeQuestion();

    QPointer<SSHTaskCommand> task;
    QPointer<QMessageBox> question;
    QPointer<QWidget> window;
    QString command;
    QTimer timer;
    bool given = false;
    bool over = false;
};
