/*
 * Runs one command in a plink process of its own and gathers what it prints. startCommand() checks
 * the command and turns it into the appliance's bytes before a process is started, and exec() adds
 * a nested event loop that holds the caller until the process ends. The output is read once and
 * kept, so the log and the caller see the same lines. After a refusal no process has run.
 */
#include "gui/transport/sshsinglecommand.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/ownedloop.h"
#include "runtime/qt/codec.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QDebug>
#include <QEventLoop>
#include <QTextEdit>

SSHSingleCommand::SSHSingleCommand(QObject *parent, const QString &command, const SSHConnectionParameters &parameters,
                                   const QString &standardInputFile)
    : QProcess(parent), parameters(parameters), command(command)
{
    if (!standardInputFile.isEmpty())
        setStandardInputFile(standardInputFile);
}

SSHSingleCommand::~SSHSingleCommand() = default;

void SSHSingleCommand::startCommand()
{
    refused = SSHConnection::refusedOutsideDoor(command);
    // The command in the appliance's bytes, as a session's commands are sent; one the set
    // cannot carry is not sent.
    const std::optional<ApplianceText> bytes = ApplianceText::of(command);
    if (!bytes) {
        if (logWidget)
            logWidget->append(QStringLiteral("<div>") + richEscaped(unsendableCommandMessage(command)) + QStringLiteral("</div>"));
        refused = true;
    }
    if (refused)
        return;
    if (logWidget)
        logWidget->append(QStringLiteral("<div><b>") + richEscaped(command) + QStringLiteral("</b></div>"));
    const QString plink = plinkTool();
    // The arguments are handed over here as raw bytes, which is why start() below gets an empty
    // list.
    preparePuttyProcess(this, plink, SSHConnection::plinkCommandArguments(parameters, *bytes));
    start(plink, QStringList(), QIODevice::ReadWrite);
}

void SSHSingleCommand::exec()
{
    auto *loop = new QEventLoop(this);
    connect(this, &QProcess::finished, loop, &QEventLoop::quit);
    // quit() only marks the loop for leaving, so this later slot of the same signal still runs and
    // the log is filled before exec() returns.
    connect(this, &QProcess::finished, this, &SSHSingleCommand::finishedTask);
    connect(this, &QProcess::stateChanged, this, &SSHSingleCommand::changingState);
    // A plink that cannot start never finishes; stop waiting then as well.
    connect(this, &QProcess::errorOccurred, loop, [loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop->quit();
    });
    startCommand();
    // A start that failed at once has already called quit(), which has no effect on a loop not yet
    // running; entering it then would wait for good.
    if (!refused && (QProcess::state() != QProcess::NotRunning || error() != QProcess::FailedToStart))
        waitOwned(*loop, this);
    loop->deleteLater();
}

QStringList &SSHSingleCommand::output()
{
    // readAll() empties the process buffer, so the lines are kept for later calls. Call this after
    // plink has ended: an earlier call would keep the partial output.
    if (!outputRead) {
        outputLines = fromEightBitToNul(readAll()).split(QLatin1Char('\n'));
        outputRead = true;
    }
    return outputLines;
}

void SSHSingleCommand::changingState(QProcess::ProcessState)
{
}

void SSHSingleCommand::finishedTask(int res, QProcess::ExitStatus)
{
    if (!logWidget)
        return;
    QStringList lines = output();
    for (QString &line : lines)
        line = richEscaped(line);
    logWidget->append(QStringLiteral("<div>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</div>"));
    logWidget->append(exitCodeHtml(QString::number(res)));
}
