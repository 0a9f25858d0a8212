#include "gui/shell/startup.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QThreadPool>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <string>

namespace {

// The library of the icon engine, which the first window's icons load through their plug-in:
// loaded here from beside the Qt GUI library in use, the plug-in finds it loaded and relocated.
void loadSvgLibrary()
{
    Dl_info gui;
    if (!dladdr(reinterpret_cast<void *>(&QGuiApplication::exec), &gui) || !gui.dli_fname)
        return;
    std::string path = gui.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return;
    path.replace(slash + 1, std::string::npos, "libQt6Svg.so.6");
    // Never closed: the plug-in keeps it for the whole run anyway.
    dlopen(path.c_str(), RTLD_LAZY);
}

// A desktop's platform, where windows have the accessibility bridge (and the tray its bus).
bool desktopPlatform()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
}

} // namespace

int main(int argc, char **argv)
{
    // Three waits of the first window, done here on a thread of the pool while the application
    // opens the display. Fontconfig reads its fifty-odd configuration files at the first text
    // laid out (it is thread-safe: a text laid out before this is done reads them itself). The
    // window's first icon loads the icon engine. The accessibility bridge asks for the session
    // bus at the first text a window sets and waits until it is connected, or until no bus is
    // found and none could be started.
    QThreadPool::globalInstance()->start([bus = desktopPlatform()] {
        FcInit();
        loadSvgLibrary();
        if (bus)
            QDBusConnection::sessionBus();
    });
    return velkorMain(argc, argv);
}
