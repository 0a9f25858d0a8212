#include "gui/transport/sshconnection.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "runtime/qt/codec.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegExp>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

int deathAction(int policy)
{
    return policy & 3;
}

int reconnectMode(int policy)
{
    return (policy >> 2) & 3;
}

const QString title()
{
    return QStringLiteral("Velkor GUI");
}

// A box whose text holds what plink or the appliance printed: shown as plain text, so
// nothing in it is taken as markup. Over PARENT, in front of the window that waits on it.
QMessageBox::StandardButton plainBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    // Owned here: the window it stands over may go while it is shown.
    auto *box = new QMessageBox(icon, title(), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    QTimer::singleShot(0, box, [box] {
        box->raise();
        box->activateWindow();
    });
    return execOwned(box);
}

}  // namespace

SSHConnectionParameters::SSHConnectionParameters(const QString &host, const QString &port, const QString &user)
    : authentication(Password), host(host), port(port), user(user), agentForwarding(false)
{
}

SSHConnectionParameters::SSHConnectionParameters(const QString &host, const QString &port, const QString &user,
                                                 bool agentForwarding)
    : authentication(AgentKey), host(host), port(port), user(user), agentForwarding(agentForwarding)
{
}

SSHConnection::SSHConnection(QObject *parent, int failurePolicy)
    : QProcess(parent), defaultPolicy(failurePolicy), currentPolicy(failurePolicy)
{
    connect(this, &QProcess::started, this, &SSHConnection::sshStarted);
    connect(this, &QProcess::errorOccurred, this, &SSHConnection::sshError);
    connect(this, &QProcess::finished, this, &SSHConnection::sshFinished);
}

SSHConnection::~SSHConnection()
{
    // Death handling still fails waiting tasks, but nothing may start plink again now.
    destroying = true;
    close(false, 0);
}

namespace {

const char ptyHelper[] = "exec /usr/local/velkor/bin/gui-pty-helper ";

} // namespace

QList<QByteArray> SSHConnection::plinkCommandArguments(SSHConnectionParameters &parameters, const ApplianceText &command)
{
    QList<QByteArray> bytes;
    for (const QString &argument : plinkArguments(parameters, CommandMode, QString()))
        bytes << QFile::encodeName(argument);
    bytes << QByteArray(ptyHelper) + command.bytes();
    return bytes;
}

QStringList SSHConnection::plinkArguments(SSHConnectionParameters &parameters, int mode, const QString &command)
{
    if (parameters.port.trimmed().isEmpty())
        parameters.port = QStringLiteral("22");
    if (parameters.user.trimmed().isEmpty())
        parameters.user = QStringLiteral("root");

    QStringList args{QStringLiteral("-C"), mode == TerminalMode ? QStringLiteral("-t") : QStringLiteral("-T")};
    if (parameters.authentication == SSHConnectionParameters::AgentKey) {
        if (parameters.agentForwarding)
            args << QStringLiteral("-A");
        args << QStringLiteral("-pw") << QString();
    } else if (parameters.authentication != SSHConnectionParameters::Password) {
        ::exit(1);
    }
    args << QStringLiteral("-ssh") << QStringLiteral("-P") << parameters.port << QStringLiteral("-l")
         << parameters.user << parameters.host;
    if (!command.isEmpty()) {
        const QString helper = QLatin1String(ptyHelper);
        if (mode == TerminalMode)
            args << command;
        else if (mode == ShellMode)
            args << QStringLiteral("echo 'ok';") + helper + command;
        else
            args << helper + command;
    }
    return args;
}

void SSHConnection::connectToHost(const SSHConnectionParameters &parameters, bool showProgress,
                                  QWidget *progressParent)
{
    this->parameters = parameters;
    // A host or user beginning with "-" would reach plink as an option.
    if (parameters.host.trimmed().startsWith(QLatin1Char('-')) || parameters.user.trimmed().startsWith(QLatin1Char('-'))) {
        state = Failed;
        errorText = QStringLiteral("The host name and the user name must not begin with '-'.");
        QTimer::singleShot(0, this, [this] { emit connectionError(errorText); });
        return;
    }
    state = Connecting;
    pendingError.clear();
    connect(this, &QProcess::readyReadStandardOutput, this, &SSHConnection::readFirstLine, Qt::UniqueConnection);
    connect(this, &QProcess::readyReadStandardError, this, &SSHConnection::stdErrInput, Qt::UniqueConnection);

    setQuestionWindow(progressParent);
    std::unique_ptr<QProgressDialog> progress;
    if (showProgress) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("Connecting to %1:%2").arg(parameters.host, parameters.port), QStringLiteral("&Abort"), 0,
            0, progressParent);
        Qt::WindowFlags flags = progress->windowFlags();
        progress->setWindowFlags(withoutHelpButton(flags));
        progress->setWindowTitle(title());
        progress->setWindowModality(Qt::WindowModal);
        progress->setValue(1);
        progress->show();
        connectingProgress = progress.get();
    }

    const QString plink = plinkTool();

    std::unique_ptr<PasswordFile> password;
    if (this->parameters.authentication == SSHConnectionParameters::Password) {
        const QString answer = OwnedInputDialog::getText(progressParent, QStringLiteral("Velkor GUI: SSH question"),
                                                         QStringLiteral("Enter the password to connect to %1")
                                                             .arg(parameters.host),
                                                         QLineEdit::Password, QString());
        password = std::make_unique<PasswordFile>(answer);
    }

    preparePuttyProcess(this);
    QStringList args;
    if (password) {
        args << QStringLiteral("-pwfile") << password->argument();
        password->attach(this);
    }
    args << plinkArguments(this->parameters, ShellMode, QStringLiteral("/usr/local/bin/bash"));
    start(plink, args, QIODevice::ReadWrite);
    password.reset();

    if (!progress)
        return;
    while (state == Connecting) {
        if (progress->wasCanceled()) {
            close(false, 0);
            state = Aborted;
            return;
        }
        processEventsOwned(this, QEventLoop::WaitForMoreEvents);
    }
}

SSHConnection *SSHConnection::create(QObject *parent, bool showProgress, QWidget *progressParent, int failurePolicy)
{
    auto *connection = new SSHConnection(parent, failurePolicy);
    // A session of the same work: its questions stand where this one's do.
    connection->waitingWindow = waitingWindow;
    connection->connectToHost(SSHConnectionParameters(parameters), showProgress, progressParent);
    return connection;
}

void SSHConnection::reconnect(bool showProgress, QWidget *progressParent, int failurePolicy)
{
    close(false, failurePolicy);
    connectToHost(SSHConnectionParameters(parameters), showProgress, progressParent);
}

void SSHConnection::close(bool deleteLater, int failurePolicy)
{
    currentPolicy = failurePolicy != 0 ? failurePolicy : defaultPolicy;
    if (QProcess::state() != QProcess::NotRunning) {
        terminate();
        if (!waitForFinished(400))
            kill();
        waitForFinished(30000);
    }
    if (deleteLater)
        this->deleteLater();
}

void SSHConnection::setFailurePolicy(int failurePolicy)
{
    defaultPolicy = currentPolicy = failurePolicy;
}

void SSHConnection::sshStarted()
{
}

void SSHConnection::readFirstLine()
{
    if (!canReadLine())
        return;
    readLine();
    disconnect(this, &QProcess::readyReadStandardOutput, this, &SSHConnection::readFirstLine);
    disconnect(this, &QProcess::readyReadStandardError, this, &SSHConnection::stdErrInput);
    state = Connected;
    startHeadTask();
    emit successfullyConnected();
}

void SSHConnection::startHeadTask()
{
    while (!taskQueue.isEmpty() && checkReconnect()) {
        if (SSHTask *head = taskQueue.first()) {
            head->start(this);
            return;
        }
        taskQueue.removeFirst();
    }
}

void SSHConnection::stdErrInput()
{
    if (QProcess::state() == QProcess::NotRunning)
        return;
    // A plink that is about to exit is seen as such.
    waitForFinished(100);
    pendingError += fromEightBitToNul(readAllStandardError());
    if (pendingError.isEmpty())
        return;
    // A slow plink's host-key question comes in pieces; it is whole at its last line, which
    // waits for the answer without a line break.
    static const QRegularExpression keyQuestion(QStringLiteral("host key is not cached|POTENTIAL SECURITY BREACH"));
    if (pendingError.endsWith(QLatin1Char('\n')) && QProcess::state() != QProcess::NotRunning &&
        keyQuestion.match(pendingError).hasMatch())
        return;
    const QString text = pendingError;
    pendingError.clear();

    if ((text.contains(QLatin1String("Connection abandoned.")) || text.contains(QLatin1String("Access denied"))) &&
        parameters.authentication == SSHConnectionParameters::Password) {
        errorText += text;
        // The password was refused and plink asks for another one: the attempt ends
        // here, with plink's text, instead of waiting for an answer nobody gives.
        if (!text.endsWith(QLatin1Char('\n')) && QProcess::state() != QProcess::NotRunning)
            terminate();
        return;
    }
    // plink ended after saying why (a refused login, an unreachable host): that text is
    // the reason the attempt failed, reported when the end is handled.
    if (QProcess::state() == QProcess::NotRunning) {
        errorText += text;
        return;
    }

    QRegExp newKey(QStringLiteral("The server's.*key fingerprint is.*Store key in cache"));
    QRegExp changedKey(QStringLiteral("POTENTIAL SECURITY BREACH.*does not match"));
    QByteArray answer = "\n";
    if (newKey.indexIn(text) >= 0) {
        QString question = text.left(text.indexOf(QLatin1String("If you trust this host")));
        question.replace(QLatin1Char('\n'), QLatin1Char(' '));
        question += QStringLiteral("\nIf you trust this host, press 'Yes'. The key will be stored in the host cache, "
                                   "and you will not be asked again.\n\nOtherwise, press 'No' to abandon the "
                                   "connection.");
        if (plainBox(questionParent(), QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            answer = "y\n";
    } else if (changedKey.indexIn(text) >= 0) {
        QString warning = text.left(text.indexOf(QLatin1String("If you were expecting this change")));
        warning.replace(QLatin1Char('\n'), QLatin1Char(' '));
        warning += QStringLiteral("If you were expecting this change and trust the new key, press 'Yes' to update "
                                  "the host's cache entry. Otherwise, press 'No' to abandon the connection.");
        // A hurried Enter must not take a changed key.
        if (plainBox(questionParent(), QMessageBox::Warning, warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes)
            answer = "y\n";
    } else {
        plainBox(questionParent(), QMessageBox::Information, QStringLiteral("Plink gave the following error output:\n") + text,
                 QMessageBox::Ok);
        // Text that does not end a line is a question waiting for its answer; an empty
        // answer declines it, so plink never waits for good.
        if (text.endsWith(QLatin1Char('\n')))
            return;
    }
    if (QProcess::state() != QProcess::NotRunning)
        write(answer);
}

QWidget *SSHConnection::questionParent() const
{
    if (connectingProgress && connectingProgress->isVisible())
        return connectingProgress;
    // A modal window in front (a progress that waits) is what the user looks at.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (waitingWindow && waitingWindow->isVisible())
        return waitingWindow;
    return QApplication::activeWindow();
}

void SSHConnection::sshError(QProcess::ProcessError error)
{
    if (error == QProcess::Timedout)
        return;  // our own waits, not a failure of plink
    if (error == QProcess::FailedToStart) {
        showCritical(nullptr, QStringLiteral("Failed to start plink."));
        state = Failed;
        onDeath(currentPolicy);
        return;
    }
    // A crash or a broken pipe: the end of the process follows, and the death is
    // handled once, there.
    state = Failed;
}

void SSHConnection::sshFinished(int exitCode, QProcess::ExitStatus)
{
    if (state == Connected || state == Closed || state == Aborted) {
        state = Closed;
    } else {
        state = Failed;
        errorText += pendingError + fromEightBitToNul(readAllStandardError());
        pendingError.clear();
        const qsizetype bell = errorText.indexOf(QChar(7));
        if (bell >= 0)
            errorText = errorText.mid(bell + 1);
        emit connectionError(errorText);
    }
    onDeath(currentPolicy);
    emit finished(exitCode);
}

void SSHConnection::failTask(SSHTask *task)
{
    QPointer<SSHTask> alive(task);
    if (!task)
        return;
    // A run that has ended stays at the head while its owner reads it (and may close the
    // connection meanwhile): nothing is left of it to fail.
    if (auto *command = qobject_cast<SSHTaskCommand *>(task); command && command->exited())
        return;
    // Each sub-command that did not finish fails first, then the whole task.
    if (auto *command = qobject_cast<SSHTaskCommand *>(task))
        command->failRun();
    if (auto *enBlock = qobject_cast<SSHTaskEnBlock *>(alive.data()))
        enBlock->taskDone(1);
}

void SSHConnection::onDeath(int policy)
{
    auto fail = [](SSHTask *task) { failTask(task); };
    // Whatever the policy, a sent command never goes to the next session: it may be running
    // on the appliance still, and sending it again would run it twice. Its owner hears of
    // the death.
    bool failedHead = false;
    if (!taskQueue.isEmpty() && (!taskQueue.first() || taskQueue.first()->sent)) {
        fail(taskQueue.takeFirst());
        failedHead = true;
    }
    if (deathAction(policy) == FailRunningTask) {
        if (!failedHead && !taskQueue.isEmpty())
            fail(taskQueue.takeFirst());
    } else if (deathAction(policy) == FailAllTasks) {
        const QList<QPointer<SSHTask>> failed = taskQueue;
        taskQueue.clear();
        for (const QPointer<SSHTask> &task : failed)
            fail(task);
    }
    // A change waiting behind the lost one is told that it was not sent; it goes out only
    // when the user asks again, not with the next click.
    const QList<QPointer<SSHTask>> waiting = taskQueue;
    for (const QPointer<SSHTask> &task : waiting) {
        if (task && task->changesAppliance) {
            dropTask(task);
            fail(task);
        }
    }
    taskQueue.removeIf([](const QPointer<SSHTask> &task) { return !task; });
    if (reconnectMode(policy) == ReconnectAtOnce && !taskQueue.isEmpty())
        checkReconnect();
}

bool SSHConnection::checkReconnect()
{
    if (state == Connecting || state == Connected)
        return true;
    const int mode = reconnectMode(currentPolicy);
    if (!destroying && (mode == ReconnectOnDemand || mode == ReconnectAtOnce))
        connectToHost(SSHConnectionParameters(parameters), false, nullptr);
    currentPolicy = defaultPolicy;
    return false;
}

// A bypass is not sent (the tests make it fatal, so that none goes unseen).
bool SSHConnection::doorRefuses = true;

bool SSHConnection::refusedOutsideDoor(SSHTask *task)
{
    if (!task)
        return false;
    // No command, through the door or not, reads a file but through the bounded read.
    if (task->changesAppliance && readsFilePlainly(task->command())) {
        qCritical("A command reads a file past the bounded read: %s", qPrintable(task->command()));
        if (qEnvironmentVariableIsSet("VELKOR_STRICT_DOOR"))
            qFatal("A command read a file past the bounded read");
        return doorRefuses;
    }
    if (task->changesAppliance)
        return false;
    return refusedOutsideDoor(task->command());
}

bool SSHConnection::refusedOutsideDoor(const QString &command)
{
    if (isKnownRead(command))
        return false;
    qCritical("A command not known to read was not sent through the door: %s", qPrintable(command));
    if (qEnvironmentVariableIsSet("VELKOR_STRICT_DOOR"))
        qFatal("A command not known to read bypassed the door");
    return doorRefuses;
}

void SSHConnection::setQuestionWindow(QWidget *window)
{
    if (window)
        waitingWindow = window;
}

void SSHConnection::addTask(SSHTask *task)
{
    if (refusedOutsideDoor(task)) {
        task->sent = false;
        task->queuedOn = this;
        failTask(task);
        return;
    }
    task->sent = false;
    task->queuedOn = this;
    if (auto *command = qobject_cast<SSHTaskCommand *>(task))
        command->queued();
    taskQueue.append(QPointer<SSHTask>(task));
    if (checkReconnect() && state == Connected && taskQueue.size() == 1)
        task->start(this);
}

void SSHConnection::taskFinished()
{
    if (!taskQueue.isEmpty())
        taskQueue.removeFirst();
    startHeadTask();
}

int SSHConnection::indexOfTask(SSHTask *task) const
{
    for (int i = 0; i < taskQueue.size(); ++i)
        if (taskQueue.at(i) == task)
            return i;
    return -1;
}

int SSHConnection::lastIndexOfTask(SSHTask *task) const
{
    for (int i = int(taskQueue.size()) - 1; i >= 0; --i)
        if (taskQueue.at(i) == task)
            return i;
    return -1;
}

bool SSHConnection::removeWaitingTask(SSHTask *task)
{
    bool removed = false;
    for (qsizetype i = taskQueue.size() - 1; i >= 1; --i) {
        if (taskQueue.at(i) == task) {
            taskQueue.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

void SSHConnection::withdrawTask(SSHTask *task)
{
    if (task && !task->sent)
        dropTask(task);
}

void SSHConnection::dropTask(SSHTask *task)
{
    taskQueue.removeIf([task](const QPointer<SSHTask> &queued) { return queued == task; });
}

int SSHConnection::runCommand(const QString &relayTarget, const QString &command)
{
    SSHTaskEnBlock task(relayTarget, command, nullptr, false);
    task.exec(this);
    return task.resultCode;
}
