#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <optional>

class QEventLoop;
class QTextEdit;
class SSHConnection;

// The log line that closes a command's output, green for exit code "0", red otherwise.
QString exitCodeHtml(const QString &code);

// One unit of remote work on a connection. The raw task writes its command and leaves
// the output to its owner, who reads the connection; it never finishes by itself.
class SSHTask : public QObject
{
    Q_OBJECT

public:
    SSHTask(const QString &command, bool exitAfter, QObject *parent);

    QString readLine();
    QByteArray readAll();
    QString command() const { return commandText; }
    void setCommand(const QString &command) { commandText = command; }

    QPointer<SSHConnection> connection;
    bool exitAfter;
    // The command was written to a session: a task sent once is never sent again by the
    // transport, since the appliance may be running it still.
    bool sent = false;
    // The connection whose queue the task was last added to (connection is set at its start).
    QPointer<SSHConnection> queuedOn;
    // Sent through the door for commands that change the appliance (ChangingCommand).
    bool changesAppliance = false;

public slots:
    virtual bool canReadLine();
    virtual void start(SSHConnection *connection);
    void abort();

signals:
    void readyRead();

protected:
    // Binds the task to the connection once: its readyRead() becomes ours.
    void attach(SSHConnection *connection);

    QString commandText;
};

// A task of one or more sub-commands, each wrapped so that its output lines and its
// exit code come back in a form that can be parsed (see start()).
class SSHTaskCommand : public SSHTask
{
    Q_OBJECT

public:
    enum SubTaskState { RunSubTask = 1, SkipAsFailed = 2, SkipAsSucceeded = 3 };
    // How a run ended: its session reported the command's exit; the session went before
    // the command was written; or it went after, and nobody knows whether it still runs.
    enum RunEnd { RunPending, RunExited, RunNotSent, RunUnconfirmed };

    SSHTaskCommand(const QString &relayTarget, const QStringList &commands, QObject *parent, bool binary);
    SSHTaskCommand(const QString &relayTarget, const QString &command, QObject *parent, bool binary);

    void setCommand(const QString &command, const QString &displayText = QString());
    void setSubTaskState(int index, int state) { subTaskStates[index] = state; }
    int subTaskState(int index) const { return subTaskStates[index]; }
    void setStopOnError(bool stop) { stopOnError = stop; }
    void setLogWidget(QTextEdit *widget);
    QList<int> subTaskResults() const;
    // Each text-mode sub-command runs as a process group of its own whose id the appliance reports
    // before any output (kept in remoteGroup while it runs): a run whose session is given up
    // on can then be ended on the appliance (stopGroupCommand), where it would run on.
    void setStoppable(bool stoppable) { this->stoppable = stoppable; }
    bool isRunning() const { return running; }
    RunEnd runEnd() const { return end; }
    // A new run begins with the task's next queueing.
    void queued() { end = RunPending; }
    bool exited() const { return end == RunExited; }
    // The last run ended without its exit: never sent, or its session went. Its output and
    // code answer nothing.
    bool endedUnanswered() const { return end == RunNotSent || end == RunUnconfirmed; }
    // The process group of the sub-command now running; one not reported yet is waited for
    // (at most msecs, in a local event loop). 0 when the run has ended or none came.
    qint64 awaitRemoteGroup(int msecs);
    // The command that ends that process group and waits, bounded, until none of it is
    // left: exit code 0 once it is gone, non-zero when its end could not be seen.
    static QString stopGroupCommand(qint64 group);

    // The text written into the shell for one run of the sub-commands.
    QString wrappedCommand() const;
    // The log's line that names the command as it starts.
    QString startLine() const;

    QStringList commands;
    QStringList displayTexts;
    QVarLengthArray<int, 256> subTaskStates;
    QString relayTarget;
    bool binary;
    bool stopOnError = false;
    QPointer<QTextEdit> logWidget;
    QStringList runningCommands;
    int subTaskIndex = 0;
    int resultCode = -1;
    QList<int> results;
    bool relayFailed = false;
    QList<int> subTaskTimes;
    QElapsedTimer runTimer;
    QElapsedTimer completionTimer;
    int totalElapsed = -1;
    int binaryState = 0;
    // The run was given up because its connection went.
    bool connectionLost = false;
    bool stoppable = false;
    // The process group of the sub-command now running (0: none reported).
    qint64 remoteGroup = 0;
    // The last group this run reported, kept after its end: 0 when its command never started.
    qint64 reportedGroup = 0;
    // Where set (by the door), the first sub-command starts only through this gate: shell words
    // in which %1 stands for the sub-command's job as one quoted word. The gate runs the job as
    // a job of its own (set -m) or not at all, and ends without waiting for it: the job reports
    // its group, runs the command and reports its exit. What the gate prints when it starts
    // nothing is the run's output.
    QString startGate;
    // Of a run whose session went while it ran: the group it had reported (0: none yet) and
    // the sub-command it was in.
    qint64 lostGroup = 0;
    int lostSubTask = -1;

    // The connection went before the run ended: every sub-command that gave no result
    // reports a failure, so that nobody reading the results one by one takes a missing
    // one for a success.
    void failRun();

public slots:
    void start(SSHConnection *connection) override;
    void readLines();
    void readBinary();
    virtual void connectionDied();

signals:
    void done(int retCode);
    void done(int taskNum, int retCode);
    void partialOutput(QStringList output);
    void partialOutput(QByteArray output);
    // The session ended the run before the command's exit came (runEnd() says which way);
    // emitted before done().
    void lost();
    // A sub-command's process group came: it runs now.
    void groupReported(qint64 group);

private:
    void init(const QStringList &commands);
    void complete();
    void recordSubTask();
    void logHtml(const QString &html);
    void logLines(const QStringList &lines);

    bool running = false;
    RunEnd end = RunPending;
};

// Lets the owner go while its task is on a connection: a waiting task leaves the queue (the
// owner still has it); the running one is the owner's no more, finishes on its own (the queue
// waits for its end) and then goes; false when the owner has it still (nothing to release,
// or it left the queue).
bool releaseTask(SSHTask *task, SSHConnection *connection, QObject *owner);

// A command task that collects the whole output of its run and reports it with the
// result; exec() runs it synchronously.
class SSHTaskEnBlock : public SSHTaskCommand
{
    Q_OBJECT

public:
    SSHTaskEnBlock(const QString &relayTarget, const QStringList &commands, QObject *parent, bool binary);
    SSHTaskEnBlock(const QString &relayTarget, const QString &command, QObject *parent, bool binary);
    using SSHTaskCommand::done;

    QStringList output() const;
    // A read's answer: its output once its run exited (with any exit code); nothing for a run
    // whose session went or that was never sent, which no caller may take for an empty answer.
    std::optional<QStringList> answer() const;
    // The same, only for a run that exited with code 0.
    std::optional<QStringList> successfulAnswer() const;
    // What is said of a read that gave no answer: its session lost, never sent, or an error.
    QString noAnswerText(const QString &what, const QString &where = QStringLiteral("Velkor")) const;
    QStringList subTaskOutput(int index) const;
    QByteArray subTaskBinaryOutput(int index) const;
    QByteArray binaryOutput() const { return binaryBuffer; }

    QList<int> outputOffsets;
    QStringList textBuffer;
    QByteArray binaryBuffer;

public slots:
    void start(SSHConnection *connection) override;
    // Waits in a local event loop (or the caller's) until the task is done. When the
    // connection ends first, the task is given up: resultCode is 1.
    virtual void exec(SSHConnection *connection, QEventLoop *loop = nullptr);
    void bufferOutput(QStringList lines);
    void bufferBinaryOutput(QByteArray bytes);
    void taskDone(int retCode);
    void taskDone(int subTaskNum, int retCode);

signals:
    void done(QStringList output, int retCode);
    void done(int subTaskNum, QStringList output, int retCode);
    void done(QByteArray output, int retCode);
    void done(int subTaskNum, QByteArray output, int retCode);

private:
    void subscribeSelf();
    bool runCompleted = false;
};
