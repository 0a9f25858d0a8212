#include "gui/shell/startup.h"

#include "cml/llcfg.h"
#include "gui/admin/ruvowidget.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/loghandler.h"
#include "gui/lists/listvariants.h"
#include "gui/shell/connectiondialog.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/mystyle.h"
#include "gui/shell/shellresources.h"
#include "gui/sysmgmt/ruvosynchronization.h"
#include "gui/kit/aboutdialog.h"
#include "gui/transport/keyuse.h"
#include "gui/transport/sshagent.h"
#include "gui/wizards/wizardrunner.h"
#include "platform/qtlibrary.h"
#include "platform/windowmessage.h"
#include "runtime/filemode.h"
#include "runtime/qt/hooks_qt.h"

#include <QTimer>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <fontconfig/fontconfig.h>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// Ended by a signal: the windows close as at their own close, asking nothing. The editors
// go first (each gives the appliance's configuration back), the administration windows
// and the launcher last, as their closes would take the others with them. Dialogs ended
// with their loops.
void closeEveryWindow()
{
    const auto rank = [](QWidget *window) {
        if (qobject_cast<GCMLWidget *>(window))
            return 0;
        if (qobject_cast<RUVOWidget *>(window))
            return 2;
        if (qobject_cast<MainWindow *>(window))
            return 3;
        return 1;
    };
    for (int pass = 0; pass <= 3; ++pass) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const QList<QPointer<QWidget>> held(windows.begin(), windows.end());
        for (const QPointer<QWidget> &window : held) {
            if (!window || !window->isVisible() || window->windowType() != Qt::Window || rank(window) != pass)
                continue;
            if (auto *editor = qobject_cast<GCMLWidget *>(window))
                editor->kill();
            else
                window->close();
        }
    }
}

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

// Three waits of the first window, done on a thread of the pool while the application opens
// the display. Fontconfig reads its fifty-odd configuration files at the first text laid out
// (it is thread-safe: a text laid out before this is done reads them itself). The window's
// first icon loads the icon engine. The accessibility bridge asks for the session bus at the
// first text a window sets and waits until it is connected, or until no bus is found and none
// could be started.
void prepareFirstWindow()
{
    QThreadPool::globalInstance()->start([bus = desktopPlatform()] {
        FcInit();
        loadSvgLibrary();
        if (bus)
            QDBusConnection::sessionBus();
    });
}

// The settings' folder and file, as the settings store names them on this platform.
QString settingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zev");
}

// Takes away what others may do with an entry of the user's own (after links): the
// settings name hosts and keys, and others could write settings that run programs.
void keepPrivate(const QString &path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st;
    if (::stat(p.constData(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(p.constData(), (st.st_mode & mode) & 07777);
}

// Before any setting is read: the folder and the file are made the user's alone, and a
// settings file that is no regular file (a FIFO, whose read waits for a writer; a device)
// is left alone: the settings are kept for this run only, in a private folder, and the
// user is told (a hidden launcher only prints it).
void prepareSettingsStore(bool quiet)
{
    const QString folder = settingsFolder();
    const QString file = folder + QStringLiteral("/gui.conf");
    keepPrivate(folder, 0700);
    const QString kind = nonRegularKind(file);
    if (kind.isEmpty()) {
        keepPrivate(file, 0600);
        return;
    }
    // In the private folder: removed with it, also after a client that was killed.
    const QString instead = privateCopyDir() + QStringLiteral("/settings");
    QDir().mkpath(instead);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, instead);
    // The windows the launcher starts are programs of their own: they read the file, not these.
    const QString text = QStringLiteral("The settings file %1 is %2, not a regular file. Velkor GUI keeps its "
                                        "settings for this run only; remove it or put a regular file in its place "
                                        "to keep them. Windows started from this launcher (connections, editors, "
                                        "logs) do not see the settings of this run: a key chosen here is not "
                                        "used by them.")
                             .arg(file, kind);
    std::fprintf(stderr, "velkor-gui: %s\n", qPrintable(text));
    if (!quiet)
        OwnedMsgBox::warning(nullptr, title, text);
}

QByteArray &versionTag()
{
    static QByteArray tag;
    return tag;
}

StartOptions usage()
{
    StartOptions o;
    o.mode = StartMode::Usage;
    return o;
}

StartOptions connectionOptions(const QStringList &args)
{
    const int count = int(args.size());
    StartOptions o;
    o.mode = StartMode::Connection;
    if (count < 3)
        return usage();
    o.host = args.last();
    if (o.host.startsWith(QLatin1Char('-')))
        return usage();

    const QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    const QStringList hosts = connectionHistory(settings, QStringLiteral("host"));
    int i = -1;
    for (int n = 0; n < hosts.size() && i < 0; ++n) {
        if (hosts.at(n).trimmed().toUpper() == o.host.trimmed().toUpper())
            i = n;
    }
    if (i >= 0) {
        auto stored = [&](const char *key, QString &value) {
            const QStringList list = connectionHistory(settings, QLatin1String(key));
            if (list.size() > i)
                value = list.at(i);
        };
        stored("port", o.port);
        stored("username", o.user);
        stored("key", o.key);
        const QStringList forward = connectionHistory(settings, QStringLiteral("forwardAgent"));
        if (forward.size() > i)
            o.agentForwarding = forward.at(i) == QLatin1String("1");
    }

    for (int n = 2; n < count - 1; ++n) {
        const QString &option = args.at(n);
        if (option == QLatin1String("-A")) {
            o.agentForwarding = true;
            continue;
        }
        QString *value = option == QLatin1String("-p")   ? &o.port
                         : option == QLatin1String("-u") ? &o.user
                         : option == QLatin1String("-k") ? &o.key
                                                         : nullptr;
        if (!value || n + 1 >= count - 1)
            return usage();
        *value = args.at(++n);
    }
    if (o.host.trimmed().isEmpty())
        return usage();
    // A user or key beginning with "-" would become an option of plink or the agent program.
    if (o.key.trimmed().startsWith(QLatin1Char('-')) || o.user.trimmed().startsWith(QLatin1Char('-')))
        return usage();
    return o;
}

} // namespace

StartOptions parseCommandLine(const QStringList &args)
{
    if (args.size() < 2)
        return {};
    const QString &first = args.at(1);
    StartOptions o;
    if (first == QLatin1String("-c"))
        return connectionOptions(args);
    if (first == QLatin1String("--hidden")) {
        o.mode = StartMode::HiddenLauncher;
        return o;
    }
    // An empty name names no file: it is not taken for the file chooser's answer.
    if ((first == QLatin1String("-f") || first == QLatin1String("-l")) && args.size() == 3 && !args.at(2).isEmpty()) {
        o.mode = first == QLatin1String("-f") ? StartMode::Editor : StartMode::Log;
        o.file = args.at(2);
        return o;
    }
    return usage();
}

void showUsage()
{
    OwnedMsgBox::critical(nullptr, title,
                          QStringLiteral("Velkor GUI usage:\n     gui -l log_file\n     gui -f configuration.cml\n"
                                         "     gui -c [-p port] [-u user] [-k key] [-A] hostname"));
}

void showAbout()
{
    AboutDialog dialog;
    execOwned(dialog);
}

void setupApplication()
{
    // Plug-ins come from beside the program only when Qt itself lies there.
    const QString qtCore = qtCoreLibraryFile();
    if (!qtCore.isEmpty()
        && QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath() == QFileInfo(qtCore).canonicalPath())
        QCoreApplication::setLibraryPaths({QCoreApplication::applicationDirPath()});
    initShellResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/res/velkorlogo16.svg"));
    icon.addFile(QStringLiteral(":/res/velkorlogo32.svg"));
    QApplication::setWindowIcon(icon);
    QCoreApplication::setApplicationName(title);
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKOR_VERSION_TAG));
    fitMessageBoxesToTitles();
}

// The configuration library's start: Qt's hooks, the debug log's capture from level 4 and
// the library itself. The version tag is the build's own.
void initialiseLibrary(char **argv)
{
    // The library takes its regular expressions and service names from Qt.
    zev_install_qt_hooks();
    // Capture first, so the library's start-up messages already reach the debug log.
    LogHandler::setCaptureLevel(4);
    llcfg.initLibrary(argv);
    // The compiled schema is bound when the first editor starts the engine: the launcher
    // needs none of it.
    versionTag() = QByteArray(VELKOR_VERSION_TAG);
    setInstanceVersionTag(versionTag());
}

const QByteArray &libraryVersionTag()
{
    return versionTag();
}

int velkorMain(int argc, char **argv)
{
    // The settings, the tools' host-key cache and every file the client or a child makes
    // for itself are the user's alone, whatever umask the desktop gave; a file the user
    // saves is made as the user's umask says.
    const mode_t userMask = ::umask(077);
    rememberUserMask(int(userMask));
    set_user_umask(int(userMask));
    // Here rather than in main(): the hosts that run the client in tests and benchmarks start
    // it as users do.
    prepareFirstWindow();
    // The web engine's shared OpenGL context is made when its library loads (gui/kit/browser.cpp).
    // The 8-bit codec, ISO-8859-2, is the one the text helpers use; Qt 6 keeps no global one.
    QApplication app(argc, argv);
    QApplication::setStyle(new MyStyle);
    QApplication::setQuitOnLastWindowClosed(true);
    // Ended by the desktop or the terminal: quit as normally, so that nothing stays behind.
    quitOnTerminationSignals();
    // Made at the start, which removes what killed clients left.
    privateCopyDir();
    setupApplication();
    prepareSettingsStore(QCoreApplication::arguments().value(1) == QLatin1String("--hidden"));
    initialiseLibrary(argv);
    installConfigWizards();
    // A commit in this process synchronises the components through the dialog.
    installComponentSynchronization();

    const StartOptions options = parseCommandLine(QCoreApplication::arguments());
    QPointer<MainWindow> launcher;
    QPointer<GCMLWidget> editor;
    QPointer<RUVOWidget> administration;
    switch (options.mode) {
    case StartMode::Usage:
        showUsage();
        return 1;
    case StartMode::Log:
        if (!QFile::exists(options.file)) {
            OwnedMsgBox::critical(nullptr, title, QStringLiteral("File '") + options.file
                                                      + QStringLiteral("' does not exist."));
            return 1;
        }
        // A folder shows nothing, a FIFO or a device is read for good, and a file that cannot
        // be read would show an empty window.
        if (QString refusal; !canBeRead(options.file, &refusal)) {
            OwnedMsgBox::critical(nullptr, title, refusal);
            return 1;
        }
        {
            QPointer<QWidget> window = openLogWindow(options.file);
            QObject::connect(window, &QObject::destroyed, &app, &QCoreApplication::quit);
            while (window && !terminationRequested())
                QApplication::exec();
            closeAfterTermination(closeEveryWindow);
            delete window;
        }
        return 0;
    case StartMode::Editor:
        editor = new GCMLWidget(nullptr, true, nullptr, QString());
        QObject::connect(editor, &QObject::destroyed, &app, &QCoreApplication::quit);
        editor->show();
        if (!editor->openFile(options.file))
            delete editor;
        break;
    case StartMode::Connection: {
        sshAgent = new SSHAgent(&app);
        const QString key = options.key.trimmed().isEmpty() ? SSHAgent::dummyKey() : options.key;
        if (!SSHAgent::loadKey(key, nullptr)) {
            delete sshAgent;
            return 1;
        }
        const SSHConnectionParameters parameters(options.host, options.port, options.user, options.agentForwarding);
        administration = new RUVOWidget(nullptr);
        administration->show();
        if (!administration->connectToFW(&parameters))
            delete administration;
        break;
    }
    case StartMode::Launcher:
    case StartMode::HiddenLauncher:
        if (windowmessage::findWindow(instanceWindowName())) {
            windowmessage::sendMessage(instanceWindowName(), windowmessage::ShowRequest);
            // Work the program's start left to the pool (the session bus) ends before the
            // process does, or the exit would tear it down under it.
            QThreadPool::globalInstance()->waitForDone();
            std::exit(0);
        }
        launcher = new MainWindow;
        // Another launcher started at the same moment took the title: this one hands over
        // to it (a shown one asks it to show itself) and ends.
        if (launcher->lostToAnotherLauncher()) {
            delete launcher;
            if (options.mode == StartMode::Launcher && windowmessage::waitForWindow(instanceWindowName()))
                windowmessage::sendMessage(instanceWindowName(), windowmessage::ShowRequest);
            QThreadPool::globalInstance()->waitForDone();
            return 0;
        }
        // A hidden launcher nobody can reach serves no one: the process that started it
        // says that its keys stay loaded.
        if (options.mode == StartMode::HiddenLauncher && !launcher->isListening()) {
            delete launcher;
            QThreadPool::globalInstance()->waitForDone();
            return 1;
        }
        QObject::connect(launcher, &QObject::destroyed, &app, &QCoreApplication::quit);
        // A hidden launcher is started by a connection or editor process for its keys: what
        // it would say about the tray is printed into that process's output, so it says nothing.
        if (options.mode == StartMode::HiddenLauncher)
            launcher->winId();
        else
            launcher->show();
        // The first window needs neither its tray icon nor the agent: they come once it is up.
        QTimer::singleShot(0, &app, [&app, &launcher, hidden = options.mode == StartMode::HiddenLauncher] {
            // Queued after the window's own call for its icon, so the icon is settled here.
            if (launcher && !hidden && !launcher->hasTrayIcon())
                std::fprintf(stderr, "velkor-gui: no system tray on this desktop; the launcher runs without "
                             "its tray icon (start the program again to show it)\n");
            if (!sshAgent)
                sshAgent = new SSHAgent(&app);
        });
        break;
    }
    while ((launcher || editor || administration) && !terminationRequested())
        QApplication::exec();
    closeAfterTermination(closeEveryWindow);
    delete launcher;
    delete administration;
    delete editor;
    delete sshAgent; // unregisters the key use while the application still runs
    return 0;
}
