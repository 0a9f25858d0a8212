/*
 * Turns commands into shell text for a shared session and turns the session's output back into
 * lines and exit codes. start() resets the run, hooks the task to the connection and sends the
 * text; from then on readyRead drives readLines() or readBinary(), which find the end of each
 * sub-command by its mark. Each result passes through recordSubTask(), and complete() ends the run
 * and tells the connection that the task is over. If the connection goes first, failRun() fills in
 * the remaining results. SSHTaskEnBlock collects the output on top of this and can block its
 * caller until the end.
 */
#include "gui/transport/sshtask.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/ownedloop.h"
#include "gui/transport/lostcommand.h"

#include "runtime/qt/codec.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegExp>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>

// The code comes as text because a relay failure is shown here too, as ZERE_ERR. Whatever is not
// exactly "0" gets the failure colour.
QString exitCodeHtml(const QString &code)
{
    return QStringLiteral("<div><i><span style='color:%1'>Command exited with code %2.</span></i></div>")
        .arg(code == QLatin1String("0") ? QStringLiteral("#33aa00") : QStringLiteral("#aa3300"), richEscaped(code));
}

namespace {

// A command that the appliance's set cannot carry runs nothing there: it fails, saying why.
QString refusedCommand(const QString &command)
{
    // The closing false gives the refusal exit status 1, so it is reported through the same path
    // as a command that failed by itself.
    return QStringLiteral("printf '%s\\n' ") + shellQuote(unsendableCommandMessage(command)) + QStringLiteral(" >&2; false");
}

// The bytes a session gets for a text, which every part of it made sendable already.
ApplianceText sessionBytes(const QString &text)
{
    if (std::optional<ApplianceText> bytes = ApplianceText::of(text))
        return *bytes;
    // Dereferenced without a check, so the refusal text must itself be sendable. The line end is
    // needed for the shell to run it.
    return *ApplianceText::of(refusedCommand(text) + QLatin1Char('\n'));
}

} // namespace

// ---- SSHTask ----------------------------------------------------------------------------

SSHTask::SSHTask(const QString &command, bool exitAfter, QObject *parent)
    : QObject(parent), exitAfter(exitAfter), commandText(command)
{
}

bool SSHTask::canReadLine()
{
    return connection && connection->canReadLine();
}

QString SSHTask::readLine()
{
    // A zero byte is one of the line's bytes: what follows it is shown too.
    return connection ? fromEightBit(connection->readLine()) : QString();
}

QByteArray SSHTask::readAll()
{
    return connection ? connection->readAll() : QByteArray();
}

// A task may be started again on the same connection; the unique connection keeps readyRead from
// then being passed on twice. A null connection ends the program.
void SSHTask::attach(SSHConnection *conn)
{
    if (!conn)
        std::exit(1);
    connection = conn;
    connect(conn, &QIODevice::readyRead, this, &SSHTask::readyRead, Qt::UniqueConnection);
}

// Sends the command with its error output merged into the normal output, without marks for its end
// or exit code. For "ls" with exitAfter the text is "( ls ) 2>&1  ; exit " and a line end, so the
// session's shell ends with the command's status.
void SSHTask::start(SSHConnection *conn)
{
    attach(conn);
    // Output left over from an earlier task would otherwise be taken for this one's.
    conn->readAll();
    QString text = QStringLiteral("( ") + (isSendableText(commandText) ? commandText : refusedCommand(commandText))
                   + QStringLiteral(" ) 2>&1 ");
    if (exitAfter)
        text += QStringLiteral(" ; exit ");
    text += QLatin1Char('\n');
    sent = true;
    conn->send(sessionBytes(text));
}

// Acts on the whole connection, which the other queued tasks share, and not on this command alone.
void SSHTask::abort()
{
    if (connection)
        connection->close(false, 0);
}

// ---- SSHTaskCommand ---------------------------------------------------------------------

SSHTaskCommand::SSHTaskCommand(const QString &relayTarget, const QStringList &commands, QObject *parent, bool binary)
    : SSHTask(commands.join(QLatin1String("; ")), false, parent), relayTarget(relayTarget), binary(binary)
{
    init(commands);
}

SSHTaskCommand::SSHTaskCommand(const QString &relayTarget, const QString &command, QObject *parent, bool binary)
    : SSHTask(command, false, parent), relayTarget(relayTarget), binary(binary)
{
    init(QStringList{command});
}

// Keeps commands, display texts and states the same length, one entry per sub-command; the other
// methods index them together.
void SSHTaskCommand::init(const QStringList &cmds)
{
    commands = cmds;
    displayTexts = cmds;
    subTaskStates.resize(cmds.size());
    for (int &s : subTaskStates)
        s = RunSubTask;
    completionTimer.start();
}

void SSHTaskCommand::setCommand(const QString &command, const QString &displayText)
{
    commandText = command;
    commands = QStringList{command};
    displayTexts = QStringList{displayText.isNull() ? command : displayText};
    // States set for an earlier list must not carry over: the one new command is to be run, not
    // skipped.
    subTaskStates.resize(1);
    subTaskStates[0] = RunSubTask;
}

void SSHTaskCommand::setLogWidget(QTextEdit *widget)
{
    const bool late = widget && !logWidget && running;
    logWidget = widget;
    // A window that opens its log once the command was sent still shows which one runs.
    if (late)
        logHtml(startLine());
}

// Shows the first sub-command only; readLines() logs the title of each further one when the one
// before it has ended.
QString SSHTaskCommand::startLine() const
{
    // The command as the appliance gets it (letters with marks composed).
    return QStringLiteral("<div><b>%1</b>%2</div>")
        .arg(richEscaped(applianceForm(displayTexts.value(0))),
             relayTarget.isEmpty() ? QString() : QStringLiteral(" (@ %1)").arg(richEscaped(relayTarget)));
}

// The negative number makes kill address the whole process group, and "--" keeps it from being
// read as an option. The look is repeated every 0.2 seconds, so 50 rounds are about ten seconds
// and 75 about fifteen. The text ends with status 0 when the group is gone and leaves by exit 1
// otherwise, so it has to run in a subshell if the surrounding shell is to go on.
QString SSHTaskCommand::stopGroupCommand(qint64 group)
{
    // TERM first; what is left after ten seconds gets KILL, and after five more the end is
    // not confirmed. Only "no such process" is an end: a group that refuses the signal is
    // there, and a look that cannot tell confirms nothing.
    return QStringLiteral("g=-%1; kill -TERM -- $g 2>/dev/null; n=0; while :; do s=$(%2); [ \"$s\" = GONE ] && break; "
                          "[ \"$s\" = RUNNING ] || exit 1; "
                          "n=$((n+1)); if [ $n -eq 50 ]; then kill -KILL -- $g 2>/dev/null; "
                          "elif [ $n -ge 75 ]; then exit 1; fi; sleep 0.2; done")
        .arg(group)
        .arg(LostCommand::groupLook(group));
}

// Waits for the PG= line that readLines() stores in remoteGroup. Any output wakes the inner loop,
// so the condition is checked again each round, and the timer gets only the time that remains.
// Returns 0 when the time runs out, the run ends or the task is deleted meanwhile.
qint64 SSHTaskCommand::awaitRemoteGroup(int msecs)
{
    QPointer<SSHTaskCommand> self(this);
    const QDeadlineTimer deadline(msecs);
    while (self && running && stoppable && remoteGroup == 0 && connection && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
        // Queued: the task reads the line first.
        connect(connection, &QIODevice::readyRead, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(connection, &QProcess::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(this, qOverload<int>(&SSHTaskCommand::done), &loop, &QEventLoop::quit, Qt::QueuedConnection);
        waitOwned(loop, this, connection);
    }
    return self && running ? remoteGroup : 0;
}

// Sub-commands without a result count as -1: three commands stopped after the second failed with 2
// give 0, 2, -1.
QList<int> SSHTaskCommand::subTaskResults() const
{
    QList<int> all = results;
    while (all.size() < commands.size())
        all.append(-1);
    return all;
}

void SSHTaskCommand::logHtml(const QString &html)
{
    if (logWidget)
        logWidget->append(html);
}

void SSHTaskCommand::logLines(const QStringList &lines)
{
    if (!logWidget)
        return;
    for (const QString &line : lines)
        logHtml(QStringLiteral("<div>") + richEscaped(line) + QStringLiteral("</div>"));
}

// Builds one line that runs all sub-commands and marks their output so that the readers can tell
// it from the results. In text mode each output line gets a leading dot and the exit code follows
// on an undotted line: a command that prints "no" and exits with 2 arrives as ".no" and "RC=2".
// Output that itself looks like "RC=0" arrives as ".RC=0" and cannot end the run.
QString SSHTaskCommand::wrappedCommand() const
{
    // A command the 8-bit character set cannot carry would reach the appliance changed
    // (naming another file): it fails with the reason instead.
    auto command = [this](int i) { return isSendableText(commands.at(i)) ? commands.at(i) : refusedCommand(commands.at(i)); };
    QStringList parts;
    for (int i = 0; i < commands.size(); ++i) {
        const int state = subTaskStates[i];
        if (binary) {
            const QString sub = state == RunSubTask ? command(i)
                                : state == SkipAsFailed ? QStringLiteral("false")
                                                        : QStringLiteral("true");
            // Doubles each "~" of the output and puts a single one before the last character,
            // which is the 0 or 1 of the echo. Output "a~b" without a line end and success becomes
            // "a~~b~0" and a line end. An exit code other than 0 is reported as 1 here.
            parts << QStringLiteral("( if ( %1 ) ; then echo 0; else echo 1; fi ) 2>&1 | "
                                    "sed 's/~/~~/g;$s/\\(.\\)$/~\\1/' ")
                         .arg(sub);
        } else if (state == RunSubTask) {
            QString sub = command(i);
            // What follows is put in parentheses, where a command ending in "; ;" would be a
            // syntax error.
            sub.remove(QRegularExpression(QStringLiteral("[\\s;]*$")));
            // A stoppable command is a job of its own (job control gives it its own process
            // group, whose id is the job's pid); the job says that id unprefixed, beside
            // the output, before the command starts.
            if (stoppable && i == 0 && !startGate.isEmpty()) {
                // Started by the gate and not waited for there: the job itself says its exit,
                // which a stop of its group (caught by the job's shell, not by the command)
                // does not take from it.
                const QString job = QStringLiteral("trap : TERM INT HUP; echo PG=$BASHPID >&4; exec 4>&-; "
                                                   "( %1 ) 2>&1 3>&-; echo $? >&3")
                                        .arg(sub);
                parts << QStringLiteral("( ( ( ( %1 ) | sed -l 's/^/./' >&4) 3>&1) | "
                                        "(read xs; exit $xs)) 4>&1 ; echo RC=$? ")
                             .arg(QString(startGate).replace(QLatin1String("%1"), shellQuote(job)));
                continue;
            }
            const QString run = stoppable ? QStringLiteral("( set -m; ( echo PG=$BASHPID >&4; exec 3>&- 4>&-; "
                                                           "( %1 ) 2>&1 ) & wait $! ) 2>/dev/null")
                                          : QStringLiteral("( ( %1 ) 2>&1 3>&- 4>&-)");
            // A pipeline's status is that of its last part, here sed, so the exit code takes its
            // own way: it goes through descriptor 3 to read, which makes it the status that RC=
            // prints. Descriptor 4 carries the dotted output around that pipe. The command itself
            // has both closed and cannot write into either.
            parts << QStringLiteral("( ( ( ( %1; echo $? >&3) | sed -l 's/^/./' >&4) 3>&1) | "
                                    "(read xs; exit $xs)) 4>&1 ; echo RC=$? ")
                         .arg(run.arg(sub));
        } else if (state == SkipAsSucceeded) {
            // A skipped sub-command still has to print its result line, because the reader assigns
            // results by counting them.
            parts << QStringLiteral("echo RC=0");
        } else {
            parts << QStringLiteral("echo RC=1");
        }
    }
    QString text = parts.join(QLatin1Char(';')) + QLatin1Char('\n');
    if (relayTarget.isEmpty())
        return text;
    if (!isValidNodeName(relayTarget)) {
        // Not a node name: nothing of it goes into the shell; the task fails as a
        // relay that cannot reach its node.
        return QStringLiteral("echo; echo RC=ZERE_ERR\n");
    }
    // The here-document must not end inside the command text.
    QString delimiter = QStringLiteral("EOF");
    // A command text with a line "EOF" gets the delimiter EOF_1, and one that holds EOF_1 as well
    // gets EOF_2.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; lines.contains(delimiter) || lines.contains(QLatin1Char(' ') + delimiter); ++n)
        delimiter = QStringLiteral("EOF_%1").arg(n);
    // The quoted delimiter keeps the first shell from expanding "$?" and the like, which the bash
    // at the far end has to evaluate. In text mode that bash ends with an echo, so a failing
    // command does not trigger the ZERE_ERR branch. All three values go in with one arg() call, so
    // a "%1" inside the command text stays as it is.
    return QStringLiteral("cat <<'%3' | %1 -T bash || echo '\nRC=ZERE_ERR' \n %2 \n%3\n")
        .arg(shellQuote(QStringLiteral("/home/_zidur/") + relayTarget + QStringLiteral(".sh")), text, delimiter);
}

void SSHTaskCommand::start(SSHConnection *conn)
{
    results.clear();
    resultCode = 0;
    running = true;
    connectionLost = false;
    end = RunPending;
    lostGroup = 0;
    lostSubTask = -1;
    runTimer.start();
    logHtml(startLine());
    attach(conn);
    connect(conn, &QProcess::finished, this, &SSHTaskCommand::connectionDied, Qt::UniqueConnection);
    // The readers count against this copy, so a setCommand() during the run does not shift where
    // it ends.
    runningCommands = commands;
    subTaskIndex = 0;
    binaryState = 0;
    remoteGroup = 0;
    reportedGroup = 0;
    if (binary)
        connect(conn, &QIODevice::readyRead, this, &SSHTaskCommand::readBinary, Qt::UniqueConnection);
    else
        connect(conn, &QIODevice::readyRead, this, &SSHTaskCommand::readLines, Qt::UniqueConnection);
    const QString text = wrappedCommand();
    // Has to come before the send: an old result line still in the buffer would be counted as the
    // first result of this run.
    conn->readAll();
    relayFailed = false;
    sent = true;
    conn->send(sessionBytes(text));
}

// Only stops the readers. The results stay as they are, and failRun() settles the sub-commands
// still open.
void SSHTaskCommand::connectionDied()
{
    if (!connection)
        return;
    disconnect(connection, &QIODevice::readyRead, this, &SSHTaskCommand::readLines);
    disconnect(connection, &QIODevice::readyRead, this, &SSHTaskCommand::readBinary);
}

// Gives each sub-command without a result the code 1 and announces it. With three commands and the
// connection lost after the first succeeded, the results become 0, 1, 1, and done() is emitted for
// indexes 1 and 2. A slot may delete the task at any of these signals, hence the checks of self.
void SSHTaskCommand::failRun()
{
    QPointer<SSHTaskCommand> self(this);
    connectionDied();
    // A task that never started here may still hold the results of an earlier run.
    const bool started = running;
    if (!started) {
        results.clear();
        subTaskIndex = 0;
    }
    // Once the text was sent the command may have run, wholly or in part, so the end is called
    // unconfirmed; only an unsent task can be said not to have run.
    end = started && sent ? RunUnconfirmed : RunNotSent;
    lostGroup = started ? remoteGroup : 0;
    lostSubTask = started ? subTaskIndex : -1;
    running = false;
    connectionLost = true;
    resultCode = 1;
    emit lost();
    if (!self)
        return;
    const int total = int(started ? runningCommands.size() : commands.size());
    while (self && subTaskIndex < total) {
        results.append(1);
        const int index = subTaskIndex++;
        emit done(index, 1);
    }
}

// The time is counted from the start of the run, not of the sub-command: two commands of two
// seconds each give about 2000 and 4000. A second run overwrites the old times by index.
void SSHTaskCommand::recordSubTask()
{
    const int elapsed = int(runTimer.elapsed());
    if (subTaskIndex < subTaskTimes.size())
        subTaskTimes[subTaskIndex] = elapsed;
    else
        subTaskTimes.append(elapsed);
    results.append(resultCode);
    // Counted before the signal: a slot may delete the task.
    const int index = subTaskIndex++;
    emit done(index, resultCode);
}

// The run is settled and the readers are detached before done() is emitted, so slots see the final
// state. The connection is told last, through a local pointer, since a slot may have deleted this
// task.
void SSHTaskCommand::complete()
{
    running = false;
    end = RunExited;
    disconnect(connection, &QIODevice::readyRead, this, &SSHTaskCommand::readLines);
    disconnect(connection, &QIODevice::readyRead, this, &SSHTaskCommand::readBinary);
    disconnect(connection, &QProcess::finished, this, &SSHTaskCommand::connectionDied);
    totalElapsed = int(runTimer.elapsed());
    completionTimer.start();
    // The connection may go while the owner handles the signal.
    QPointer<SSHConnection> conn = connection;
    emit done(resultCode);
    if (conn)
        conn->taskFinished();
}

// Handles whole lines only; an unfinished one stays in the connection's buffer until its end
// arrives. Dotted lines are output, PG= names the process group, RC= closes a sub-command, and
// other undotted lines are dropped.
void SSHTaskCommand::readLines()
{
    // The task may be deleted by a slot of its own signals; stop reading then.
    QPointer<SSHTaskCommand> self(this);
    QStringList lines;
    static const QRegExp resultLine(QStringLiteral("^RC=(.*)"));
    static const QRegularExpression groupLine(QStringLiteral("^PG=([0-9]+)\\n?$"));
    while (self && canReadLine()) {
        const QString line = readLine();
        if (line.startsWith(QLatin1Char('.'))) {
            // ".hi" with its line end has four characters; taking two from position 1 leaves "hi".
            lines << (line.endsWith(QLatin1Char('\n')) ? line.mid(1, line.size() - 2) : line.mid(1));
            continue;
        }
        if (line.isEmpty())
            continue;
        if (stoppable) {
            if (const QRegularExpressionMatch group = groupLine.match(line); group.hasMatch()) {
                // remoteGroup is cleared when the sub-command ends, while reportedGroup keeps the
                // last number seen.
                remoteGroup = reportedGroup = group.captured(1).toLongLong();
                emit groupReported(remoteGroup);
                if (!self)
                    return;
                continue;
            }
        }
        // QRegExp stores its captures in the object, so the shared pattern is copied before
        // matching.
        QRegExp rc = resultLine;
        if (rc.indexIn(line) != 0)
            continue;
        const QString result = rc.cap(1).trimmed();
        // The group has ended with its command; its number must no longer be used as the target of
        // a stop.
        remoteGroup = 0;
        logLines(lines);
        logHtml(exitCodeHtml(result));
        // The output has to go out before recordSubTask(): SSHTaskEnBlock takes its buffer size at
        // that point as the end of this sub-command's output.
        emit partialOutput(lines);
        if (!self)
            return;
        if (result == QLatin1String("ZERE_ERR")) {
            resultCode = 1;
            relayFailed = true;
        } else {
            relayFailed = false;
            resultCode = result.toInt();
        }
        recordSubTask();
        if (!self)
            return;
        if (subTaskIndex >= runningCommands.size()) {
            complete();
            return;
        }
        // A failed relay prints one line for the whole text, so no further results will come. The
        // remaining sub-commands fail here with 1 instead of being waited for.
        if (relayFailed) {
            for (int j = subTaskIndex; self && j < runningCommands.size(); ++j) {
                results.append(1);
                emit done(j, 1);
            }
            if (self)
                complete();
            return;
        }
        if (stopOnError && resultCode != 0) {
            complete();
            return;
        }
        logHtml(QStringLiteral("<div><b>") + richEscaped(displayTexts.value(subTaskIndex)) +
                QStringLiteral("</b></div>"));
        lines.clear();
    }
    if (!self)
        return;
    logLines(lines);
    // Passes on the output of a sub-command that is still running; the list may be empty.
    emit partialOutput(lines);
}

// Undoes the "~" coding byte by byte. The state lives in the task, so a pair split between two
// arrivals is still read correctly. For "a~~b~0" and a line end, the buffer becomes "a~b", the "0"
// sets the code, and the line end only triggers the default branch that closes the sub-command.
void SSHTaskCommand::readBinary()
{
    QPointer<SSHTaskCommand> self(this);
    QByteArray buffer;
    char byte;
    while (self && connection && connection->getChar(&byte)) {
        switch (binaryState) {
        case 0:
            if (byte == '~')
                binaryState = 1;
            else
                buffer.append(byte);
            break;
        case 1:
            if (byte == '~') {
                buffer.append('~');
                binaryState = 0;
            } else {
                resultCode = byte - '0';
                binaryState = 2;
            }
            break;
        default:
            emit partialOutput(buffer);
            if (!self)
                return;
            recordSubTask();
            if (!self)
                return;
            if (subTaskIndex >= runningCommands.size() || (stopOnError && resultCode != 0)) {
                complete();
                return;
            }
            buffer.clear();
            binaryState = 0;
            break;
        }
    }
    if (self)
        emit partialOutput(buffer);
}

// ---- SSHTaskEnBlock ---------------------------------------------------------------------

SSHTaskEnBlock::SSHTaskEnBlock(const QString &relayTarget, const QStringList &commands, QObject *parent, bool binary)
    : SSHTaskCommand(relayTarget, commands, parent, binary)
{
    subscribeSelf();
}

SSHTaskEnBlock::SSHTaskEnBlock(const QString &relayTarget, const QString &command, QObject *parent, bool binary)
    : SSHTaskCommand(relayTarget, command, parent, binary)
{
    subscribeSelf();
}

// Called from the constructors, so these slots come before those connected later from outside; the
// buffers are up to date when such slots run.
void SSHTaskEnBlock::subscribeSelf()
{
    // Entry i is where the output of sub-command i starts, so there is one more entry than
    // finished sub-commands.
    outputOffsets = {0};
    connect(this, qOverload<QStringList>(&SSHTaskCommand::partialOutput), this, &SSHTaskEnBlock::bufferOutput);
    connect(this, qOverload<QByteArray>(&SSHTaskCommand::partialOutput), this, &SSHTaskEnBlock::bufferBinaryOutput);
    connect(this, qOverload<int>(&SSHTaskCommand::done), this, qOverload<int>(&SSHTaskEnBlock::taskDone));
    connect(this, qOverload<int, int>(&SSHTaskCommand::done), this, qOverload<int, int>(&SSHTaskEnBlock::taskDone));
}

void SSHTaskEnBlock::start(SSHConnection *conn)
{
    textBuffer.clear();
    binaryBuffer.clear();
    outputOffsets = {0};
    runCompleted = false;
    SSHTaskCommand::start(conn);
}

void SSHTaskEnBlock::bufferOutput(QStringList lines)
{
    textBuffer += lines;
}

void SSHTaskEnBlock::bufferBinaryOutput(QByteArray bytes)
{
    binaryBuffer += bytes;
}

// A final line end leaves an empty last entry: "a", "b", each with a line end, give three strings.
// Text mode has no such entry.
static QStringList splitBinary(const QByteArray &bytes)
{
    return fromEightBitToNul(bytes).split(QLatin1Char('\n'));
}

QStringList SSHTaskEnBlock::output() const
{
    return binary ? splitBinary(binaryBuffer) : textBuffer;
}

// An empty list is an answer, from a command that printed nothing; no value means that the run did
// not reach its end.
std::optional<QStringList> SSHTaskEnBlock::answer() const
{
    if (!exited())
        return std::nullopt;
    return output();
}

std::optional<QStringList> SSHTaskEnBlock::successfulAnswer() const
{
    if (!exited() || resultCode != 0)
        return std::nullopt;
    return output();
}

QString SSHTaskEnBlock::noAnswerText(const QString &what, const QString &where) const
{
    if (exited())
        return tr("%2 could not answer \"%1\" (exit code %3).").arg(what, where).arg(resultCode);
    if (runEnd() == RunNotSent)
        return tr("The connection to %2 was lost before \"%1\" was sent; no answer came.").arg(what, where);
    return tr("The connection to %2 was lost before the answer to \"%1\" came.").arg(what, where);
}

// With offsets 0, 5, 9, index 1 covers bytes 5 to 8. Index 2 has no following offset yet and gets
// all that has come so far.
QByteArray SSHTaskEnBlock::subTaskBinaryOutput(int index) const
{
    const int from = outputOffsets.value(index);
    const int to = index + 1 < outputOffsets.size() ? outputOffsets.at(index + 1) : int(binaryBuffer.size());
    return binaryBuffer.mid(from, to - from);
}

QStringList SSHTaskEnBlock::subTaskOutput(int index) const
{
    if (binary)
        return splitBinary(subTaskBinaryOutput(index));
    const int from = outputOffsets.value(index);
    const int to = index + 1 < outputOffsets.size() ? outputOffsets.at(index + 1) : int(textBuffer.size());
    return textBuffer.mid(from, to - from);
}

void SSHTaskEnBlock::taskDone(int subTaskNum, int retCode)
{
    // Appended before the signals, since subTaskOutput() needs the end of this part. When several
    // sub-commands fail together, the first gets the output that had already come and the others
    // get none.
    outputOffsets.append(binary ? int(binaryBuffer.size()) : int(textBuffer.size()));
    emit done(subTaskNum, subTaskOutput(subTaskNum), retCode);
    if (binary)
        emit done(subTaskNum, subTaskBinaryOutput(subTaskNum), retCode);
}

void SSHTaskEnBlock::taskDone(int retCode)
{
    resultCode = retCode;
    // Set before the signals, because exec() reads it to tell a finished run from a wait that
    // ended for another reason.
    runCompleted = true;
    emit done(output(), retCode);
    if (binary)
        emit done(binaryBuffer, retCode);
}

// Lets an owner go away without its task. True means that the task stands at the head of the queue
// and stays there without a parent, to be deleted later; false means that nothing here will delete
// it. A task further back is taken out of the queue.
bool releaseTask(SSHTask *task, SSHConnection *connection, QObject *owner)
{
    if (!task)
        return false;
    QObject::disconnect(task, nullptr, owner, nullptr);
    if (!connection || connection->indexOfTask(task) < 0)
        return false;
    if (connection->indexOfTask(task) > 0) {
        connection->removeWaitingTask(task);
        return false;
    }
    task->setParent(nullptr);
    if (auto *command = qobject_cast<SSHTaskCommand *>(task))
        QObject::connect(command, qOverload<int>(&SSHTaskCommand::done), command, &QObject::deleteLater);
    // Covers a task whose done() does not come, and one that is no SSHTaskCommand and so has no
    // connection above.
    QObject::connect(connection, &QObject::destroyed, task, &QObject::deleteLater);
    return true;
}

// Queues the task and blocks until it is done, the connection ends or the caller quits the loop it
// passed in. The signals are connected before addTask(), which may already bring the end.
void SSHTaskEnBlock::exec(SSHConnection *conn, QEventLoop *loop)
{
    connection = conn;
    QEventLoop local;
    QEventLoop *waiting = loop ? loop : &local;
    runCompleted = false;
    const auto onDone = connect(this, qOverload<QStringList, int>(&SSHTaskEnBlock::done), waiting, &QEventLoop::quit);
    const auto onEnd = connect(conn, qOverload<int>(&SSHConnection::finished), waiting, &QEventLoop::quit);
    conn->addTask(this);
    // A quit() from within addTask() would be lost, and a connection that is already over may send
    // no further signal, so neither case enters the loop.
    const bool alive = conn->state == SSHConnection::Connecting || conn->state == SSHConnection::Connected;
    if (!runCompleted && alive)
        waitOwned(*waiting, this, conn);
    disconnect(onDone);
    disconnect(onEnd);
    if (runCompleted)
        return;
    // The connection ended (or the caller stopped waiting) before the task was done:
    // that is a failure, and the task does not run later behind the caller's back.
    resultCode = 1;
    // If the caller merely stopped waiting on a live connection, the result is 1 but the
    // connection does not count as lost.
    connectionLost = !connection
                     || !(connection->state == SSHConnection::Connected || connection->state == SSHConnection::Connecting);
    // At the head of a connected session the task stays queued, as its output has still to be
    // read; in any other place it is dropped.
    if (connection && !(connection->state == SSHConnection::Connected && connection->indexOfTask(this) == 0))
        connection->dropTask(this);
}
