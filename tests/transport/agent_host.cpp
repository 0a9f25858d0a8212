// Runs key-agent operations inside a program of its own directory, where the tests lay
// out the tools and key files: agent_host [--scale f] [--tag t] command... with the
// commands "construct", "ticking-construct", "load KEY", "loaded KEY", "unload KEY", "tools". Message boxes
// are answered at once and printed as "BOX title|text" (line breaks as "\n").
#include "gui/transport/keyuse.h"
#include "gui/transport/sshagent.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

static void print(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                print(QStringLiteral("BOX ") + box->windowTitle() + QLatin1Char('|')
                      + box->text().replace(QLatin1Char('\n'), QStringLiteral("\\n")));
                box->done(QMessageBox::Ok);
            }
        }
    });
    boxes.start(20);

    QStringList args = app.arguments().mid(1);
    setInstanceVersionTag("velkor-test");
    SSHAgent *agent = nullptr;
    while (!args.isEmpty()) {
        const QString command = args.takeFirst();
        if (command == QLatin1String("--scale")) {
            SSHAgent::setTimeScale(args.takeFirst().toDouble());
        } else if (command == QLatin1String("--tag")) {
            setInstanceVersionTag(args.takeFirst().toLatin1());
        } else if (command == QLatin1String("construct")) {
            agent = new SSHAgent(&app);
            print(QStringLiteral("constructed"));
        } else if (command == QLatin1String("ticking-construct")) {
            // Counts the ticks of a 50 ms timer while the agent starts: the event loop runs.
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
            ticker.start(50);
            agent = new SSHAgent(&app);
            print(QStringLiteral("ticks %1").arg(ticks));
        } else if (command == QLatin1String("tools")) {
            print(QStringLiteral("tools %1").arg(SSHAgent::toolsPresent()));
        } else if (command == QLatin1String("load")) {
            print(QStringLiteral("load %1").arg(SSHAgent::loadKey(args.takeFirst(), nullptr)));
        } else if (command == QLatin1String("loaded")) {
            print(QStringLiteral("loaded %1").arg(SSHAgent::isKeyLoaded(args.takeFirst())));
        } else if (command == QLatin1String("unload")) {
            print(QStringLiteral("unload %1").arg(SSHAgent::unloadKey(args.takeFirst(), nullptr)));
        } else {
            print(QStringLiteral("unknown command ") + command);
            return 2;
        }
    }
    delete agent;
    return 0;
}
