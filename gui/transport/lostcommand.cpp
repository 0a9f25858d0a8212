#include "gui/transport/lostcommand.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <memory>

namespace LostCommand {

int stopBoundMsecs = 45000;
int answerBoundMsecs = 60000;

namespace {

const QString boxTitle() { return QStringLiteral("Velkor GUI"); }

// Looks and stops on sessions of their own whose work runs now (nested in one another's
// loops). One whose work has ended counts no more, though a loop above it may keep it from
// returning yet.
int asideRunning = 0;

// The progress of a look or a stop: shown only when its own timer lets it (the dialog's
// would show it at any time, over a box opened meanwhile, or after its work).
class AsideBox : public QProgressDialog
{
public:
    using QProgressDialog::QProgressDialog;

    bool mayShow = false;

    void setVisible(bool visible) override
    {
        if (!visible || mayShow)
            QProgressDialog::setVisible(visible);
    }
};

// The box the user is answering, when one is up.
QWidget *answeredBox()
{
    QWidget *modal = QApplication::activeModalWidget();
    // The client's own question boxes and input dialogs say so by the property "answeredBox".
    return modal && (qobject_cast<QMessageBox *>(modal) || qobject_cast<QInputDialog *>(modal) ||
                     modal->property("answeredBox").toBool())
               ? modal
               : nullptr;
}

// A box that the user answers is up (not the window the progress stands on, nor one of
// its parents): a modal progress shown now would stand over it and take its clicks.
bool boxOver(QWidget *parent)
{
    QWidget *box = answeredBox();
    for (QWidget *w = parent; w && box; w = w->parentWidget())
        if (w == box)
            return false;
    return box != nullptr;
}

} // namespace

bool questionWaits()
{
    return asideRunning > 0 || answeredBox();
}

bool isFree(const SSHConnection *connection, const SSHConnectionParameters &params, const QString &relayTarget)
{
    if (!connection || !relayTarget.isEmpty() || connection->state != SSHConnection::Connected ||
        connection->QProcess::state() != QProcess::Running)
        return false;
    // As plink is given them: no port is 22, no user root.
    const auto port = [](const QString &p) { return p.trimmed().isEmpty() ? QStringLiteral("22") : p.trimmed(); };
    const auto user = [](const QString &u) { return u.trimmed().isEmpty() ? QStringLiteral("root") : u.trimmed(); };
    const SSHConnectionParameters &on = connection->parameters;
    if (on.host != params.host || port(on.port) != port(params.port) || user(on.user) != user(params.user))
        return false;
    return std::all_of(connection->taskQueue.cbegin(), connection->taskQueue.cend(),
                       [](const QPointer<SSHTask> &task) { return task.isNull(); });
}

bool runAside(const SSHConnectionParameters &params, const QString &relayTarget, const QString &script,
              const QString &label, QWidget *parent, int boundMsecs, QStringList *output)
{
    return runLook(nullptr, params, relayTarget, script, label, parent, boundMsecs, output);
}

bool runLook(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
             const QString &script, const QString &label, QWidget *parent, int boundMsecs, QStringList *output)
{
    // Where no open session is free, one of its own, ended with the look.
    std::unique_ptr<SSHConnection> own;
    QPointer<SSHConnection> connection = isFree(open, params, relayTarget) ? open : nullptr;
    if (!connection) {
        own = std::make_unique<SSHConnection>(nullptr,
                                              SSHConnection::FailAllTasks | (SSHConnection::NeverReconnect << 2));
        connection = own.get();
    }
    // Not on the stack: the window may go while the look waits, and takes its children along.
    const QPointer<QWidget> owner(parent);
    const QPointer<AsideBox> box = new AsideBox(parent);
    const auto dropBox = qScopeGuard([&box] { delete box; });
    // The command's words may come from the appliance: shown as text.
    auto *text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    box->setLabel(text);
    box->setLabelText(label);
    box->setCancelButtonText(QObject::tr("Cancel"));
    box->setRange(0, 0);
    box->setWindowTitle(boxTitle());
    box->setWindowModality(Qt::WindowModal);
    box->setAutoClose(false);
    box->setAutoReset(false);
    // Shown after a moment, not over a box the user answers, never after its work.
    bool done = false;
    QTimer showing;
    showing.setInterval(100);
    QObject::connect(&showing, &QTimer::timeout, box, [&] {
        if (done || !box || boxOver(owner))
            return;
        showing.stop();
        box->mayShow = true;
        box->show();
    });
    QTimer::singleShot(500, &showing, [&showing] { showing.start(); });
    if (own) {
        // A changed host key is asked over the window whose command waits on the look.
        own->setQuestionWindow(parent);
        own->connectToHost(SSHConnectionParameters(params), false, nullptr);
    }
    SSHTaskEnBlock task(relayTarget, script, nullptr, false);
    // The door's own look and stop: a change on the same session waits behind it.
    task.changesAppliance = true;
    QEventLoop loop;
    // The box goes with the end of its work, even where a box opened meanwhile keeps this
    // loop from returning yet.
    ++asideRunning;
    auto finished = [&] {
        if (!done)
            --asideRunning;
        done = true;
        showing.stop();
        if (box) {
            box->mayShow = false;
            box->hide();
        }
        loop.quit();
    };
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, finished);
    QObject::connect(box, &QProgressDialog::canceled, &loop, finished);
    // A window gone with its box waits for nothing more.
    QObject::connect(box, &QObject::destroyed, &loop, finished);
    QObject::connect(&task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), &loop, finished);
    QObject::connect(connection, qOverload<int>(&SSHConnection::finished), &loop, finished);
    bound.start(boundMsecs);
    task.exec(connection, &loop);
    finished();
    // A look given up on (its bound, Cancel) still runs at the head of the open session,
    // which would wait for it for good: that session goes, as a hung link's.
    if (!own && connection && task.runEnd() == SSHTaskCommand::RunPending && connection->indexOfTask(&task) >= 0)
        connection->close(false, 0);
    if (!own && connection)
        connection->withdrawTask(&task);
    if (!task.exited())
        return false;
    *output = task.output();
    return true;
}

QString systemName(const QString &relayTarget)
{
    return relayTarget.isEmpty() ? QStringLiteral("Velkor") : relayTarget;
}

Result confirm(const SSHConnectionParameters &params, qint64 group, bool stop, const QString &command, QWidget *parent,
               int boundMsecs)
{
    return confirm(params, QString(), group, stop, command, parent, boundMsecs);
}

Result confirm(const SSHConnectionParameters &params, const QString &relayTarget, qint64 group, bool stop,
               const QString &command, QWidget *parent, int boundMsecs)
{
    if (group <= 0)
        return Unknown;
    const QString script =
        stop ? QStringLiteral("s=$(%1); case $s in (RUNNING) if ( %2 ); then echo STOPPED; else echo RUNNING; fi ;; "
                              "(GONE) echo GONE ;; esac")
                   .arg(groupLook(group), SSHTaskCommand::stopGroupCommand(group))
             : groupLook(group);
    const QString label =
        stop ? QObject::tr("Stopping \"%1\" on %2…").arg(command, systemName(relayTarget))
             : QObject::tr("The connection to %2 was lost. Asking %2 whether \"%1\" still runs…")
                   .arg(command, systemName(relayTarget));
    QStringList output;
    if (!runAside(params, relayTarget, script, label, parent, boundMsecs, &output))
        return Unknown;
    const QString answer = output.join(QLatin1Char('\n'));
    if (answer.contains(QLatin1String("GONE")))
        return Ended;
    if (answer.contains(QLatin1String("STOPPED")))
        return Stopped;
    if (answer.contains(QLatin1String("RUNNING")))
        return Running;
    return Unknown;
}

namespace {

// How the text begins: what ended the wait for COMMAND on WHERE.
QString whileItRan(Cause cause, const QString &command, const QString &where)
{
    switch (cause) {
    case GivenUp: return QObject::tr("You gave up waiting for %2 while it ran \"%1\"").arg(command, where);
    case Cancelled: return QObject::tr("\"%1\" was cancelled while %2 ran it").arg(command, where);
    case ConnectionLost: break;
    }
    return QObject::tr("The connection to %2 was lost while it ran \"%1\"").arg(command, where);
}

} // namespace

QString describe(Result result, const QString &command, const QString &touches, const QString &where, Cause cause)
{
    const QString head = whileItRan(cause, command, where);
    switch (result) {
    case Ended: return head + QObject::tr("; the command has ended since, with an outcome that is not known.");
    case Stopped: return head + QObject::tr("; the command was stopped.");
    case Running:
        return head + QObject::tr(". The command still runs on %1; it works on %2. Wait for its end before you start "
                                  "it again.")
                          .arg(where, touches);
    case Unknown: break;
    }
    return head + QObject::tr(". The command may still run on %1; it works on %2. Do not start it again before it has "
                              "ended.")
                      .arg(where, touches);
}

QString notSentText(const QString &command, const QString &where, Cause cause)
{
    switch (cause) {
    case GivenUp: return QObject::tr("You gave up \"%1\" before it was sent; nothing was run.").arg(command);
    case Cancelled: return QObject::tr("\"%1\" was cancelled before it was sent; nothing was run.").arg(command);
    case ConnectionLost: break;
    }
    return QObject::tr("The connection to %2 was lost before \"%1\" was sent; nothing was run.").arg(command, where);
}

QString runsText(const QString &command, const QString &where)
{
    return QObject::tr("%2 still runs \"%1\". Nothing was started: start this action once it has ended.")
        .arg(command, where);
}

QString groupLook(qint64 group)
{
    // As root a group that is there may still refuse the signal (EPERM): it is there. Any
    // other failure but "no such process" tells nothing.
    return QStringLiteral("e=$(LC_ALL=C kill -0 -- -%1 2>&1) && echo RUNNING || case $e in "
                          "(*[Pp]ermitted*) echo RUNNING ;; (*'o such process'*) echo GONE ;; esac")
        .arg(group);
}

QString processWords(const QString &commandLine)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = commandLine.split(blanks, Qt::SkipEmptyParts);
    static const QStringList interpreters{QStringLiteral("sh"),   QStringLiteral("bash"),    QStringLiteral("dash"),
                                          QStringLiteral("ksh"),  QStringLiteral("zsh"),     QStringLiteral("csh"),
                                          QStringLiteral("tcsh"), QStringLiteral("perl"),    QStringLiteral("python"),
                                          QStringLiteral("python3")};
    static const QStringList wrappers{QStringLiteral("setsid"), QStringLiteral("nohup"), QStringLiteral("env"),
                                      QStringLiteral("nice"), QStringLiteral("exec")};
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    while (!words.isEmpty()) {
        const QString program = words.first().section(QLatin1Char('/'), -1);
        if (wrappers.contains(program) || assignment.match(words.first()).hasMatch()) {
            words.removeFirst();
            continue;
        }
        if (!interpreters.contains(program))
            break;
        // A shell's -c line: what it runs shows as processes of their own.
        int at = 1;
        for (; at < words.size() && words.at(at).startsWith(QLatin1Char('-')); ++at)
            if (words.at(at) == QLatin1String("-c") ||
                (!words.at(at).startsWith(QLatin1String("--")) && words.at(at).mid(1).contains(QLatin1Char('c'))))
                return QString();
        if (at >= words.size())
            break;
        // A script: its own name and words.
        words = words.mid(at);
    }
    if (words.isEmpty())
        return QString();
    words.first() = words.first().section(QLatin1Char('/'), -1);
    for (QString &word : words) {
        if (word.startsWith(QLatin1Char('/'))) {
            word = QDir::cleanPath(word);
        } else if (const int at = int(word.indexOf(QLatin1String("=/"))); at > 0) {
            word = word.left(at + 1) + QDir::cleanPath(word.mid(at + 1));
        }
    }
    return words.join(QLatin1Char(' '));
}

bool processesOnAppliance(const SSHConnectionParameters &params, const QString &relayTarget, QWidget *parent,
                          QStringList *processes)
{
    return processesOnAppliance(nullptr, params, relayTarget, parent, processes);
}

bool processesOnAppliance(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
                          QWidget *parent, QStringList *processes)
{
    QStringList output;
    return runLook(open, params, relayTarget, processListCommand(),
                   QObject::tr("Looking at the processes of %1…").arg(systemName(relayTarget)), parent,
                   stopBoundMsecs, &output)
           && processesIn(output, processes);
}

QString processListCommand()
{
    // Its exit code is said last: a list that failed is no list.
    return QStringLiteral("ps -axww -o pid= -o command=; echo \"ps: $?\"");
}

bool processesIn(QStringList output, QStringList *processes)
{
    while (!output.isEmpty() && output.last().trimmed().isEmpty())
        output.removeLast();
    if (output.isEmpty() || output.takeLast().trimmed() != QLatin1String("ps: 0"))
        return false;
    static const QRegularExpression line(QStringLiteral("^\\s*[0-9]+\\s+(.*)$"));
    int seen = 0;
    processes->clear();
    for (const QString &text : std::as_const(output)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        ++seen;
        const QString words = processWords(match.captured(1).trimmed());
        if (!words.isEmpty())
            *processes << words;
    }
    // The list holds at least its own ps: one without a process was not read.
    return seen > 0;
}

} // namespace LostCommand

SilentCommandWatch::SilentCommandWatch(SSHTaskCommand *task, const QString &command, QWidget *parent, int boundMsecs)
    : QObject(parent), task(task), window(parent), command(command)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &SilentCommandWatch::ask);
    if (task) {
        // Any word of the command restarts the wait: silence, not length, is the sign.
        connect(task, qOverload<QStringList>(&SSHTaskCommand::partialOutput), &timer,
                [this, boundMsecs] { timer.start(boundMsecs); });
        connect(task, qOverload<int>(&SSHTaskCommand::done), this, &SilentCommandWatch::commandEnded);
        connect(task, &SSHTaskCommand::lost, this, &SilentCommandWatch::commandEnded);
        connect(task, &QObject::destroyed, this, &SilentCommandWatch::commandEnded);
    }
    timer.start(boundMsecs);
}

SilentCommandWatch::~SilentCommandWatch()
{
    // Its question is answered as No: ask() sees its watch gone and touches nothing.
    closeQuestion();
}

void SilentCommandWatch::commandEnded()
{
    over = true;
    timer.stop();
    closeQuestion();
}

void SilentCommandWatch::closeQuestion()
{
    if (question)
        question->done(QMessageBox::No);
}

void SilentCommandWatch::ask()
{
    if (!task || given || over)
        return;
    auto ended = [this] {
        SSHConnection *on = task ? (task->connection ? task->connection.data() : task->queuedOn.data()) : nullptr;
        return over || !task || task->runEnd() != SSHTaskCommand::RunPending || (on && on->indexOfTask(task) < 0);
    };
    if (ended())
        return;
    // Not over a box the user is answering, nor inside a look's or a stop's wait: the
    // question waits until they are gone.
    if (LostCommand::questionWaits()) {
        timer.start(500);
        return;
    }
    // Owned here, not by the stack: the window may go during the answer, and takes its
    // children along.
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Velkor GUI"),
        tr("Velkor does not answer while it runs \"%1\".<br><br>Do you want to give it up? Choose <b>Yes</b> to stop "
           "waiting: a command not sent yet is dropped, one that was sent may still run on Velkor. <b>No</b> waits "
           "on.")
            .arg(richEscaped(command)),
        QMessageBox::Yes | QMessageBox::No, window);
    box->setObjectName(QStringLiteral("giveUpQuestion"));
    box->setTextFormat(Qt::RichText);
    box->setDefaultButton(QMessageBox::No);
    question = box;
    // The command's end, or the end of this watch with its door, closes the box meanwhile.
    QPointer<SilentCommandWatch> self(this);
    const QMessageBox::StandardButton answer = execOwned(box);
    if (!self || !task || ended())
        return;
    // Nobody is left to answer for a window that went: the wait is given up.
    if (answer != QMessageBox::Yes && !windowGoing(window)) {
        timer.start(LostCommand::answerBoundMsecs);
        return;
    }
    given = true;
    const bool wasSent = task->sent;
    QPointer<SSHConnection> connection = task->connection ? task->connection : task->queuedOn;
    if (connection && wasSent)
        // Its session goes: the connection's failure policy ends the task, unconfirmed.
        connection->close(false, 0);
    if (connection && task)
        connection->withdrawTask(task);
    if (task && task->runEnd() == SSHTaskCommand::RunPending)
        SSHConnection::failTask(task);
    if (self)
        emit givenUp(wasSent);
}
