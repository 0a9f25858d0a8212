// Another client of the simulated appliance, a process of its own (see another_client.h):
//   velkor-another-client PORT COMMAND [RELAY]
// connects to 127.0.0.1:PORT through plink, trusting the host key it meets, and starts
// COMMAND (on the member RELAY) as a stoppable change. It says on standard output, a line
// each: "plink PID" once its plink runs, "group N" once the appliance reports the command's
// group, "out LINE" for each line of its output, and "end CODE" when it ended.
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
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4) {
        std::fputs("usage: velkor-another-client PORT COMMAND [RELAY]\n", stderr);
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
