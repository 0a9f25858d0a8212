#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

class QTextEdit;
class QWidget;
struct ChangeForm;

// What a command that changes the appliance works on: the key decides which other command
// it may not run beside, the words name it to the user ("partition 2"), the looks say how a
// command on it shows in the appliance's process list (another client's, or one a client
// that died left running). The appliance as a whole (a reboot) meets every other thing.
struct Touched
{
    QString key;
    QString words;
    // Patterns on a process's program and words ("sysmgr -b backup 2"), with its path, the
    // interpreter of a script and absolute paths in their normal form.
    QStringList looks;

    static Touched appliance();
    static Touched partition(int number);
    // The backups of a partition (a backup adds one, named for its partition and minute; a
    // removal takes one away).
    static Touched backups(int partition);
    // What is installed into a partition (an installation, a restore, an upgrade, their
    // configuration steps): a backup of it only reads it.
    static Touched installation(int partition);
    // WRITTEN: a running backup of its partition may be writing it (false for a file seen
    // finished: listed while no process held it open for writing).
    static Touched backupFile(const QString &path, bool written = true);
    static Touched images();
    // One image, by its identifier: an installation reads it, a removal takes it away.
    static Touched image(const QString &identifier);
    static Touched bootManager();
    // A component by its command target; WITHIN names the selectors of the groups it is in
    // ("-a proxy"), TAGS its tags: their commands work on it too.
    static Touched component(const QString &member, const QString &name, const QStringList &within = {},
                             const QStringList &tags = {});
    // The configuration: its lock, its stored revisions, its generation and application.
    static Touched configuration();
    // Keyed by the path's normal form; a relative one is taken inside DIRECTORY.
    static Touched file(const QString &path, const QString &directory = QString());
    // The restore's conflict data (/data/restore): a restore or upgrade leaves it, the
    // resolution reads and removes it.
    static Touched restoreData();
    // The rules usage report its generator writes (uvo rur xmlgen), which the client then fetches.
    static Touched rulesUsage();
    // The statistics reports the report generator writes (reporter_stats).
    static Touched statistics();
    static Touched clusterRole(const QString &member);
    static Touched packetFilter(const QString &table);
    static Touched antiVirusBases(const QString &member);
    static Touched process(const QString &member, qint64 pid);
    static Touched user(const QString &name);

    // The same thing, not named to the user (beside a thing that names it already).
    Touched unnamed() const
    {
        Touched thing = *this;
        thing.words.clear();
        return thing;
    }

    bool meets(const Touched &other) const;
    bool operator==(const Touched &other) const { return key == other.key; }
};

// How a changing command ended, as the window is told it: its exit (with code and output),
// never sent, refused (another command on the same thing may run), or, when its session
// went after it was sent, what a new session found: ended, stopped, still running, unknown.
class CommandEnd
{
public:
    enum Kind { Pending, Exited, NotSent, Refused, Ended, Stopped, StillRunning, Unknown };

    CommandEnd() = default;
    CommandEnd(Kind kind, const QString &words, const QString &touches, int code = -1,
               const QStringList &output = {}, const QString &reason = {});

    Kind kind() const { return what; }
    bool exited() const { return what == Exited; }
    // The exit code of a command whose exit was seen; -1 for every other end.
    int exitCode() const { return what == Exited ? code : -1; }
    bool succeeded() const { return what == Exited && code == 0; }
    QStringList output() const { return lines; }
    // Nothing of the command runs: it may be started again.
    bool mayRunAgain() const { return what == NotSent || what == Ended || what == Stopped; }
    // Its session went and a new one found it running, or could not tell.
    bool mayStillRun() const { return what == StillRunning || what == Unknown; }
    // The command's end was not seen (its session went): the window says text() and reads its
    // state anew, and claims no success or failure.
    bool unconfirmed() const { return what == Ended || what == Stopped || what == StillRunning || what == Unknown; }
    // The user's words for every end but an exit ("" for an exit: the window knows its own).
    QString text() const;

private:
    Kind what = Pending;
    QString words;
    QString touches;
    int code = -1;
    QStringList lines;
    QString reason;
};

// The one way a command that changes the appliance is sent. It refuses to start while
// another command on the same thing may still run (naming it), sends its command as a
// stoppable process group, asks whether to give it up when it stays silent past the bound,
// confirms on a new session what became of it when its session went, remembers it while it
// may run, and stops its group (on a new session where needed) on abort().
class ChangingCommand : public QObject
{
    Q_OBJECT

public:
    ChangingCommand(SSHConnection *connection, const QString &relayTarget, const QStringList &commands,
                    const QString &words, const QList<Touched> &touched, QWidget *window,
                    QObject *parent = nullptr);
    ChangingCommand(SSHConnection *connection, const QString &relayTarget, const QString &command,
                    const QString &words, const QList<Touched> &touched, QWidget *window,
                    QObject *parent = nullptr);
    // The form a window's builder made (gui/transport/changeform.h).
    ChangingCommand(SSHConnection *connection, const QString &relayTarget, const ChangeForm &form, QWidget *window,
                    QObject *parent = nullptr);
    ~ChangingCommand() override;

    void setStopOnError(bool stop) { stopOnError = stop; }
    void setLogWidget(QTextEdit *widget);
    void setSilenceBound(int msecs) { silenceBound = msecs; }
    // Set while the user cancels the action this command is a step of (which closes its
    // session): its end then says so, not that the connection was lost.
    void setCancelFlag(const bool *flag) { cancelFlag = flag; }
    // A thing the command names once it runs (the file a backup announces): refused beside it
    // from now on, and remembered with it.
    void addTouched(const Touched &thing);

    // Queues the command (ended() follows, also for a refusal); exec() waits for the end.
    void start();
    CommandEnd exec();
    // Stops the command: one not sent is withdrawn, one sent has its process group ended
    // on a new session. Its end (Stopped, NotSent, or what was found) follows as ended();
    // after the end, a command that may still run is stopped and its end told again.
    void abort();
    // While a window asks its own question about the command, its end waits (the window
    // would otherwise act on an answer given to a command that is gone).
    void hold();
    void release();

    bool isRunning() const { return running; }
    CommandEnd end() const { return result; }
    QString words() const { return commandWords; }
    QString touchedWords() const;
    SSHTaskEnBlock *task() const { return runTask; }
    SSHConnection *connection() const { return on; }
    QString relayTarget() const { return relay; }

    // The refusal for a start on these things: "" when nothing remembered or running there
    // may still run. Looks on a new session at the processes of the appliance (of RELAYTARGET,
    // when given) for any client's command on them; a look without an answer refuses too, and
    // so does one during which WINDOW was closed or went: its step is not sent.
    static QString refusal(const SSHConnectionParameters &params, const QList<Touched> &touched, QWidget *window,
                           const QString &relayTarget = QString());
    // The same, looked at on CONNECTION's own session where it is free: a read, not a login.
    static QString refusal(SSHConnection *connection, const QList<Touched> &touched, QWidget *window,
                           const QString &relayTarget = QString());
    // The same, said in a box (none for a window that went); true when refused.
    static bool refuse(SSHConnection *connection, const QList<Touched> &touched, QWidget *window,
                       const QString &relayTarget = QString());
    // The first of these processes (program and words, as the looks read them) that works on
    // one of the things, "" when none does.
    static QString runningOn(const QStringList &processes, const QList<Touched> &touched);
    // The partition ("/1") a resolution among the processes works on, as its file names it;
    // "" when none runs or the file does not say.
    static QString resolvedPartition(SSHConnection *open, const SSHConnectionParameters &params,
                                     const QString &relayTarget, const QStringList &processes, QWidget *window);
    // Whether anything of this process may run on these things (no look, no session).
    static bool knownToMayRun(const SSHConnectionParameters &params, const QList<Touched> &touched);
    // Says END's text in a box on WINDOW (a plain text: it names the appliance's words).
    static void tellEnd(const CommandEnd &end, QWidget *window, const QString &title = QString());
    // For the tests: forgets every remembered command.
    static void forgetAll();

signals:
    // Past the look, as it goes out (a refused command never is).
    void sent();
    void partialOutput(QStringList lines);
    void ended(CommandEnd end);
    // The end came while held: the window's own question may go when nothing is left to ask.
    void endHeld(CommandEnd end);

private:
    void send();
    void tellSent();
    void taskEnded();
    void finish(const CommandEnd &end);
    CommandEnd confirmLost(bool stop);
    LostCommand::Cause lostCause() const;

    QPointer<SSHConnection> on;
    SSHConnectionParameters params;
    QString relay;
    QStringList commands;
    QString commandWords;
    QList<Touched> touched;
    QPointer<QWidget> window;
    QPointer<QTextEdit> log;
    bool stopOnError = false;
    int silenceBound = -1;
    const bool *cancelFlag = nullptr;
    QPointer<SSHTaskEnBlock> runTask;
    QPointer<SilentCommandWatch> watch;
    bool running = false;
    // Queued behind a change its connection still runs: looked at and written after it.
    bool waitingTurn = false;
    bool aborting = false;
    // Its look runs, just before it is written; an abort meanwhile keeps it from being written.
    bool looking = false;
    bool lookAborted = false;
    bool held = false;
    bool endWaits = false;
    // Sent through the appliance's gate (it starts there only if nothing started since its
    // look), which refused it so many times for a start made meanwhile; sent() told.
    bool gated = false;
    int lookRound = 0;
    bool toldSent = false;
    qint64 group = 0;
    CommandEnd result;
};

// Whether a command line changes the appliance (a program or verb known to change it); the
// suite's check looks for none such in what the windows send plainly.
bool isChangingCommand(const QString &line);
// Whether every command of the line is one known to read only (a closed list of reading
// programs, their verbs and options; quoted words are words). The transport sends nothing
// else but through a ChangingCommand.
bool isKnownRead(const QString &line);
// Whether the line reads an appliance file's content but through the one bounded read
// (BoundedRead): cat, head, tail, sed, awk, perl or a decompressor naming a file, an input
// redirected from one, a file sourced. The transport sends no such line.
bool readsFilePlainly(const QString &line);
// For the tests: a program of the simulated appliance's own ("sim-die") taken for a read.
void addKnownReadProgram(const QString &program);
