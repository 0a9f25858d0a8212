/*
 * Two views of text from the appliance: a file read through a size-bounded command, and a
 * continuous top. The file view judges each reading before it passes it to its base class, so a
 * refusal appears as a message in place of the content. The top view starts one long command
 * whenever its connection comes up, collects its partial output in a buffer and shows a screen
 * once the next one begins. When its session dies with an error, it reopens the connection after a
 * delay.
 */
#include "gui/status/monitorviews.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/inerttext.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>

DWCatFile::DWCatFile(TIRUVOBase *item, const QString &path, const QString &title,
                     const SSHConnectionParameters &parameters, QWidget *owner, int frequency, bool useTearOffAction)
    : DWPeriodicCommand(item, BoundedRead::command(path, BoundedRead::partBound(), BoundedRead::Text), title,
                        parameters, true, useTearOffAction, frequency, owner, true, true),
      path(path), title(title)
{
}

void DWCatFile::tearOff()
{
    auto *copy = new DWCatFile(item, path, title, parameters, nullptr, frequency, useTearOffAction);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}

void DWCatFile::taskDone(const QStringList &output, int code)
{
    const QStringList lines = BoundedRead::textLines(output);
    const BoundedRead::Outcome outcome = BoundedRead::judge(lines, code, BoundedRead::partBound());
    // A refused or absent file is shown as one line of explanation with exit code 0, so the base
    // class handles it as ordinary output. Other results keep their own code.
    if (BoundedRead::refused(outcome) || outcome == BoundedRead::Absent)
        DWPeriodicCommand::taskDone({BoundedRead::refusal(outcome, path, BoundedRead::partBound())}, 0);
    else
        DWPeriodicCommand::taskDone(lines, code);
}

TopViewer::TopViewer(TIRUVOBase *item, const SSHConnectionParameters &parameters, QWidget *owner)
    : DWPeriodic(item, true, 1, true, parameters, owner)
{
    screenView = new InertTextBrowser(this);
    setCentralWidget(screenView);
    setFocusProxy(screenView);
    if (!owner) {
        setWindowTitle(QStringLiteral("Velkor GUI (") + parameters.host + QLatin1Char(':') + parameters.port +
                       QStringLiteral(") top"));
        resize(800, 600);
        show();
    }
    // The task is started by the signal and not here, so a reopened connection starts top anew.
    connect(this, &DWPeriodic::connected, this, &TopViewer::startTask);
}

TopViewer::~TopViewer()
{
    RowCommands::detachTasks(this);
}

QString TopViewer::command() const
{
    // With a frequency of 1 this gives "top -S -d max -s1 35".
    return QStringLiteral("top -S -d max -s") + QString::number(frequency) + QStringLiteral(" 35");
}

void TopViewer::startTask()
{
    screenView->setFocus(Qt::OtherFocusReason);
    topTask = new SSHTaskCommand(item ? item->systemName : QString(), command(), this, false);
    connect(topTask, qOverload<QStringList>(&SSHTaskCommand::partialOutput), this, &TopViewer::readData);
    // A top that ended with its connection is not kept.
    connect(topTask, qOverload<int>(&SSHTaskCommand::done), topTask, &QObject::deleteLater);
    // Without a connection the task is made but not queued.
    if (connection)
        connection->addTask(topTask);
}

void TopViewer::readData(const QStringList &lines)
{
    if (!running)
        return;
    for (const QString &line : lines) {
        // This line opens each screen, so its arrival means the buffer holds the whole previous
        // one. The view therefore runs one screen behind, and the first header shows an empty
        // page.
        if (line.startsWith(QLatin1String("last pid:"))) {
            // Replacing the document resets the scroll bars, so both positions are saved before
            // and restored after.
            const int h = screenView->horizontalScrollBar()->value();
            const int v = screenView->verticalScrollBar()->value();
            // Process names such as "<defunct>" are text, not markup.
            screenView->setHtml(QStringLiteral("<pre>") + richEscaped(screenBuffer) + QStringLiteral("</pre>"));
            screenView->horizontalScrollBar()->setValue(h);
            screenView->verticalScrollBar()->setValue(v);
            screenBuffer.clear();
        }
        // Runs for the header line too, which becomes the first line of the freshly emptied
        // buffer.
        screenBuffer += line + QLatin1Char('\n');
    }
}

void TopViewer::snapshot()
{
    auto *copy = new InertTextBrowser;
    // top's columns line up only unwrapped, as in the tab; the document's own markup wraps.
    copy->setLineWrapMode(QTextEdit::NoWrap);
    // Copies the document as displayed, without the screen still being collected in the buffer.
    copy->setHtml(screenView->document()->toHtml());
    copy->resize(size());
    copy->show();
}

void TopViewer::connectionDied(int exitCode, QProcess::ExitStatus status)
{
    // The delay is at least one second even if the frequency is zero or negative. The timer is
    // bound to this object, so it does not fire once the window is gone.
    DWPeriodic::connectionDied(exitCode, status);
    // Its one command went with the session: a new one is opened after a period, as a timed
    // window's next run does, so that a window nobody activates again recovers.
    if (exitCode != 0)
        QTimer::singleShot(std::max(frequency, 1) * 1000, this, [this] { reopenDeadConnection(); });
}

void TopViewer::tearOff()
{
    // The copy opens its own session and runs its own top; the text shown here is not carried
    // over.
    auto *copy = new TopViewer(item, parameters, nullptr);
    copy->focusIn();
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->show();
}
