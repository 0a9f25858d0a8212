// The program's entry, as shell_host, which once running opens a log downloaded from the
// appliance (VELKOR_TEST_REMOTE_LOG, on fw1, or on 127.0.0.1 at VELKOR_TEST_APPLIANCE_PORT
// where that is set) as the administration's Open log does.
#include "gui/lists/listvariants.h"
#include "gui/lists/rowformats.h"
#include "gui/shell/startup.h"

#include <QCoreApplication>
#include <QTimer>

static void openDownloadedLog()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        const QString path = qEnvironmentVariable("VELKOR_TEST_REMOTE_LOG");
        const QString port = qEnvironmentVariable("VELKOR_TEST_APPLIANCE_PORT");
        auto *window = new ListViewWidgetFromSSHOffline(
            new SyslogRowDescriptor(nullptr, QStringLiteral("syslog"), QStringLiteral("syslog")),
            port.isEmpty()
                ? SSHConnectionParameters(QStringLiteral("fw1"), QStringLiteral("22"), QStringLiteral("root"), false)
                : SSHConnectionParameters(QStringLiteral("127.0.0.1"), port, QString(), false),
            ListViewWidgetFromSSHOffline::logCommand(path), false, QString(), true, nullptr);
        window->createToolBar(QStringLiteral("ToolBar"), ListViewWidget::createActions(window));
        window->focusIn();
        window->show();
    });
}

int main(int argc, char **argv)
{
    qAddPreRoutine(openDownloadedLog);
    return velkorMain(argc, argv);
}
