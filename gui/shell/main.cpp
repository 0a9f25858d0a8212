#include "gui/shell/startup.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

namespace {

// A desktop's platform, where windows have the accessibility bridge (and the tray its bus).
bool desktopPlatform()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
}

} // namespace

int main(int argc, char **argv)
{
    // Two waits of the first window, done here on a thread of the pool while the application
    // opens the display. Fontconfig reads its fifty-odd configuration files at the first text
    // laid out (it is thread-safe: a text laid out before this is done reads them itself). The
    // accessibility bridge asks for the session bus at the first text a window sets and waits
    // until it is connected, or until no bus is found and none could be started.
    QThreadPool::globalInstance()->start([bus = desktopPlatform()] {
        FcInit();
        if (bus)
            QDBusConnection::sessionBus();
    });
    return velkorMain(argc, argv);
}
