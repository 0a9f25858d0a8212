// Another client of the simulated appliance, a process of its own (see another_client.h):
//   velkor-another-client [--door COMPONENT] PORT COMMAND [RELAY]
// connects to 127.0.0.1:PORT through plink, trusting the host key it meets, and starts
// COMMAND (on the member RELAY) as a stoppable change; with --door through its own door, as
// a change of the component COMPONENT. It says on standard output, a line each: "plink PID"
// once its plink runs, "group N" once the appliance reports the command's group, "out LINE"
// for each line of its output, "refused TEXT" when its door started nothing, and "end CODE"
// when it ended ("end refused" after a refusal).
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The host key's box is its only window: the program goes on once it closed.
    app.setQuitOnLastWindowClosed(false);
    QStringList args = app.arguments();
    QString door;
    if (args.value(1) == QLatin1String("--door")) {
        door = args.value(2);
        args.remove(1, 2);
    }
    if (args.size() < 3 || args.size() > 4) {
        std::fputs("usage: velkor-another-client [--door COMPONENT] PORT COMMAND [RELAY]\n", stderr);
        return 2;
    }
    // Nothing is known yet in this HOME: the host key is trusted as a person would, and any
    // other box is answered too (and told on standard error), so that nothing waits for good.
    ShownDialogs answers([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                         [](QWidget *w) {
                             auto *box = static_cast<QMessageBox *>(w);
                             QAbstractButton *button = box->button(QMessageBox::Yes);
                             if (!button) {
                                 std::fprintf(stderr, "velkor-another-client: %s\n", qPrintable(box->text()));
                                 button = box->buttons().value(0);
                             }
                             if (button)
                                 button->click();
                         });

    // Before the connection: its end, at the close of main, still reads them.
    bool ended = false;
    bool told = false;
    // Its plink ends with it, and a lost session is not taken up again.
    SSHConnection connection(nullptr, SSHConnection::KeepQueue | (SSHConnection::NeverReconnect << 2));
    QObject::connect(&connection, &QProcess::started, &connection,
                     [&] { say(QStringLiteral("plink %1").arg(connection.processId())); });
    // (Its own end closes the connection too.)
    QObject::connect(&connection, &SSHConnection::connectionError, &connection, [&](const QString &text) {
        if (!ended)
            std::fprintf(stderr, "velkor-another-client: no connection: %s\n", qPrintable(text));
    });
    connection.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), args[1], QString(), true));

    if (!door.isEmpty()) {
        // Its door sees none of this process's doors: only the appliance's own lock and lists.
        auto *change = new ChangingCommand(&connection, args.value(3), args[2], args[2],
                                           {Touched::component(args.value(3), door)}, nullptr, &connection);
        QObject::connect(change, &ChangingCommand::sent, change, [&, change] {
            if (SSHTaskEnBlock *task = change->task(); task && !told) {
                told = true;
                say(QStringLiteral("group %1").arg(task->reportedGroup));
            }
        });
        QObject::connect(change, &ChangingCommand::partialOutput, change, [](const QStringList &lines) {
            for (const QString &line : lines)
                say(QStringLiteral("out ") + line);
        });
        QObject::connect(change, &ChangingCommand::ended, &app, [&](const CommandEnd &end) {
            ended = true;
            if (end.exited()) {
                say(QStringLiteral("end %1").arg(end.exitCode()));
            } else {
                say(QStringLiteral("refused ") + QString(end.text()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
                say(QStringLiteral("end refused"));
            }
            app.quit();
        }, Qt::QueuedConnection);
        // Once connected: a door on a connection not yet up sends nothing.
        QObject::connect(&connection, &SSHConnection::successfullyConnected, change, &ChangingCommand::start,
                         Qt::QueuedConnection);
        return app.exec();
    }
    auto *task = new SSHTaskEnBlock(args.value(3), args[2], &connection, false);
    task->changesAppliance = true;
    task->setStoppable(true);
    // Queued: the task reads the group's line first.
    QObject::connect(
        &connection, &QIODevice::readyRead, task,
        [&] {
            if (!told && task->remoteGroup != 0) {
                told = true;
                say(QStringLiteral("group %1").arg(task->remoteGroup));
            }
        },
        Qt::QueuedConnection);
    QObject::connect(task, qOverload<QStringList>(&SSHTaskCommand::partialOutput), task,
                     [](const QStringList &lines) {
                         for (const QString &line : lines)
                             say(QStringLiteral("out ") + line);
                     });
    QObject::connect(task, qOverload<int>(&SSHTaskCommand::done), &app, [&](int code) {
        ended = true;
        say(QStringLiteral("end %1").arg(code));
        app.quit();
    }, Qt::QueuedConnection);
    connection.addTask(task);
    return app.exec();
}
