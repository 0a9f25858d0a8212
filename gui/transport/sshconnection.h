#pragma once

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "runtime/qt/codec.h"

class QWidget;
class SSHTask;

// Where and how to log in; each connection keeps its own copy.
struct SSHConnectionParameters
{
    enum AuthenticationMode { AgentKey = 0, Password = 1 };

    SSHConnectionParameters() = default;
    // Password login.
    SSHConnectionParameters(const QString &host, const QString &port, const QString &user);
    // Login with a key held by the agent.
    SSHConnectionParameters(const QString &host, const QString &port, const QString &user,
                            bool agentForwarding);

    int authentication = AgentKey;
    QString host;
    QString port;
    QString user;
    bool agentForwarding = false;
};

// One remote shell on an appliance: plink running the appliance's shell helper, with a
// queue of tasks run strictly one at a time.
class SSHConnection : public QProcess
{
    Q_OBJECT

public:
    enum ConnectionState { Connecting = 0, Connected = 1, Failed = 2, Closed = 3, Aborted = 4 };
    // Failure policy: bits 0-1 the action on death, bits 2-3 the reconnect mode.
    enum DeathAction { KeepQueue = 1, FailRunningTask = 2, FailAllTasks = 3 };
    enum ReconnectMode { NeverReconnect = 1, ReconnectOnDemand = 2, ReconnectAtOnce = 3 };
    enum PlinkMode { ShellMode = 0, CommandMode = 1, TerminalMode = 2 };

    SSHConnection(QObject *parent, int failurePolicy);
    ~SSHConnection() override;

    void connectToHost(const SSHConnectionParameters &parameters, bool showProgress = false,
                       QWidget *progressParent = nullptr);
    SSHConnection *create(QObject *parent, bool showProgress, QWidget *progressParent, int failurePolicy);
    void reconnect(bool showProgress, QWidget *progressParent, int failurePolicy);
    void close(bool deleteLater, int failurePolicy);

    void addTask(SSHTask *task);
    // The window whose work waits on this connection: plink's questions on a new session
    // (a reconnection after a loss among them) stand over it, never behind it.
    void setQuestionWindow(QWidget *window);
    void taskFinished();
    bool checkReconnect();
    int indexOfTask(SSHTask *task) const;
    int lastIndexOfTask(SSHTask *task) const;
    bool removeWaitingTask(SSHTask *task);
    void setFailurePolicy(int failurePolicy);
    // Takes a task that was not sent out of the queue, wherever it waits.
    void withdrawTask(SSHTask *task);
    // Ends a task that will get no run on its connection: its sub-commands and the task fail,
    // its runEnd() saying whether it had been sent.
    static void failTask(SSHTask *task);

    // The one write into the session: a text the appliance's set holds, as its exact bytes.
    qint64 send(const ApplianceText &text) { return QProcess::write(text.bytes()); }

    // Runs one command synchronously and returns its exit code (1 when the connection
    // died before the command completed).
    int runCommand(const QString &relayTarget, const QString &command);

    // A task whose command is not known to read and that does not come through the door is
    // not sent (and is a fatal fault where VELKOR_STRICT_DOOR is set, as in the tests); the
    // same for a command a plain runner of its own would send.
    static bool refusedOutsideDoor(SSHTask *task);
    static bool refusedOutsideDoor(const QString &command);
    static bool doorRefuses;

    static QStringList plinkArguments(SSHConnectionParameters &parameters, int mode, const QString &command);
    // plink's arguments that run COMMAND in command mode, as the bytes the child gets (see
    // preparePuttyProcess): the login's as Qt writes any argument, the command as the
    // appliance's exact bytes.
    static QList<QByteArray> plinkCommandArguments(SSHConnectionParameters &parameters, const ApplianceText &command);

    SSHConnectionParameters parameters;
    int state = Connecting;
    QString errorText;
    QList<QPointer<SSHTask>> taskQueue;
    int defaultPolicy;
    int currentPolicy;

signals:
    void connectionError(QString stdErr);
    void successfullyConnected();
    // The process ended; emitted after the failure policy has been applied.
    void finished(int code);
    void connectionClosed();

protected slots:
    void sshStarted();
    void readFirstLine();
    void stdErrInput();
    void sshError(QProcess::ProcessError error);
    void sshFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    // Nothing is written into the session but through send().
    using QProcess::write;
    friend class SSHTaskEnBlock;
    void onDeath(int failurePolicy);
    // Takes every entry of the task out of the queue (a synchronous run given up on).
    void dropTask(SSHTask *task);
    void startHeadTask();

    bool destroying = false;
    // Error output of a host-key question not yet whole.
    QString pendingError;
    // What plink's questions stand over: the connecting progress while it is shown, else
    // the window that waits for the connection.
    QPointer<QWidget> connectingProgress;
    QPointer<QWidget> waitingWindow;
    QWidget *questionParent() const;
};
