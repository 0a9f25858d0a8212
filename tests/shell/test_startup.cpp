#include "gui/shell/startup.h"
#include "gui/transport/keyuse.h"
#include "platform/windowmessage.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/agent_lab.h"

#include <QRegularExpression>
#include <QSettings>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

int argc = 1;
char name[] = "test_startup";
char *argv[] = {name, nullptr};

const QString usageBox = QStringLiteral(
    "BOX Velkor GUI|Velkor GUI usage:\\n     gui -l log_file\\n     gui -f configuration.cml\\n     gui -c [-p port] "
    "[-u user] [-k key] [-A] hostname");

// The program in a private directory with fake tools, its settings private too, and a
// launcher stand-in in this process.
class Startup : public ::testing::Test
{
protected:
    AgentLab lab;
    QCoreApplication *app = nullptr;
    QString program;
    WindowMessageReceiver *launcher = nullptr;
    int shows = 0;
    QList<QByteArray> keyUses;

    void SetUp() override
    {
        const QString config = lab.tmp.path() + QStringLiteral("/config");
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        lab.env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        app = new QCoreApplication(argc, argv);
        lab.fakeTools();
        program = lab.install(QStringLiteral(SHELL_HOST), QStringLiteral("velkor-gui"));
        setInstanceVersionTag(VELKOR_VERSION_TAG);
    }
    void TearDown() override { delete app; }

    void standInLauncher()
    {
        launcher = new WindowMessageReceiver(instanceWindowName(), app);
        ASSERT_TRUE(launcher->listen());
        QObject::connect(launcher, &WindowMessageReceiver::showRequested, [this] { ++shows; });
        QObject::connect(launcher, &WindowMessageReceiver::copyDataReceived,
                         [this](quint32, const QByteArray &b) { keyUses.append(b); });
    }

    static void history(const QStringList &hosts, const QStringList &ports, const QStringList &users,
                        const QStringList &keys, const QStringList &forward)
    {
        QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
        s.setValue(QStringLiteral("connecting/host"), hosts);
        s.setValue(QStringLiteral("connecting/port"), ports);
        s.setValue(QStringLiteral("connecting/username"), users);
        s.setValue(QStringLiteral("connecting/key"), keys);
        s.setValue(QStringLiteral("connecting/forwardAgent"), forward);
    }
};

TEST_F(Startup, BadCommandLinesGiveTheUsageBoxAndCodeOne)
{
    const QStringList cases[] = {
        {QStringLiteral("-f")},
        {QStringLiteral("-f"), QStringLiteral("a.cml"), QStringLiteral("b.cml")},
        {QStringLiteral("-l")},
        {QStringLiteral("-c")},
        {QStringLiteral("-c"), QStringLiteral("-p"), QStringLiteral("fw")},
        {QStringLiteral("-c"), QStringLiteral("-A")},
        {QStringLiteral("-c"), QStringLiteral("-q"), QStringLiteral("fw")},
        {QStringLiteral("-c"), QStringLiteral("-k"), QStringLiteral("-evil.ppk"), QStringLiteral("fw")},
        {QStringLiteral("-c"), QStringLiteral("  ")},
        {QStringLiteral("--help")},
        {QStringLiteral("fw")},
        // An empty name names no file.
        {QStringLiteral("-f"), QString()},
        {QStringLiteral("-l"), QString()},
    };
    for (const QStringList &args : cases) {
        const auto r = lab.start(program, args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, QStringList{usageBox}) << args.join(' ').toStdString();
    }
    const QString missing = lab.tmp.path() + QStringLiteral("/missing.log");
    const auto r = lab.start(program, {QStringLiteral("-l"), missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("BOX Velkor GUI|File '") + missing + QStringLiteral("' does not exist.")});
}

TEST_F(Startup, EditorModeWithAMissingFileReportsItInTheEditorAndEndsWithZero)
{
    const QString missing = lab.tmp.path() + QStringLiteral("/missing.cml");
    const auto r = lab.start(program, {QStringLiteral("-f"), missing});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("BOX Velkor GUI|File '") + missing + QStringLiteral("' does not exist")});
}

// What is no regular file is refused before it is opened: a FIFO's open would wait for a
// writer, a device is read for good, a folder shows an empty window. (A hang ends at the
// start's own bound and fails.)
TEST_F(Startup, AFifoADeviceOrAFolderIsRefusedAsALogOrAConfiguration)
{
    const QString fifo = lab.tmp.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = lab.tmp.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QString path, kind;
    } cases[] = {{fifo, QStringLiteral("a FIFO")},
                 {QStringLiteral("/dev/zero"), QStringLiteral("a device")},
                 {folder, QStringLiteral("a folder")}};
    for (const auto &c : cases) {
        const QString box = QStringLiteral("BOX Velkor GUI|File '%1' is %2, not a regular file: it cannot be opened.");
        const auto log = lab.start(program, {QStringLiteral("-l"), c.path});
        EXPECT_EQ(log.code, 1) << c.path.toStdString();
        EXPECT_EQ(log.out, QStringList{box.arg(c.path, c.kind)}) << c.path.toStdString();
        // The editor says it as it says a missing file, in its window, which then goes.
        const auto editor = lab.start(program, {QStringLiteral("-f"), c.path});
        EXPECT_EQ(editor.code, 0) << c.path.toStdString();
        EXPECT_EQ(editor.out, QStringList{box.arg(c.path, c.kind)}) << c.path.toStdString();
    }
}

// A log the user may not read opened an empty window with no word: it is refused as a FIFO is.
TEST_F(Startup, AnUnreadableLogIsRefusedWithTheReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const QString log = lab.tmp.path() + QStringLiteral("/secret.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Dec 14 02:18:33 fw1 smtp-proxy[1]: SMTP-710-I msg\n");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0), 0);
    const auto r = lab.start(program, {QStringLiteral("-l"), log});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringList{QStringLiteral("BOX Velkor GUI|File '%1' cannot be read: %2")
                                     .arg(log, QString::fromLocal8Bit(::strerror(EACCES)))});
}

// A settings file that is a FIFO blocked every start: it is left alone, the settings are
// kept for the run, and the user is told. A settings folder and file that others may
// write are made the user's alone.
TEST_F(Startup, TheSettingsFileIsNeverAFifoAndNeverOpenToOthers)
{
    const QString folder = lab.env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/zev");
    const QString file = folder + QStringLiteral("/gui.conf");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    const auto r = lab.start(program, {QStringLiteral("--help")});
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.out.size(), 2) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out.at(0), QStringLiteral("BOX Velkor GUI|The settings file %1 is a FIFO, not a regular file. Velkor "
                                          "GUI keeps its settings for this run only; remove it or put a regular "
                                          "file in its place to keep them. Windows started from this launcher "
                                          "(connections, editors, logs) do not see the settings of this run: a key "
                                          "chosen here is not used by them.")
                               .arg(file));
    EXPECT_EQ(r.out.at(1), usageBox);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    ASSERT_TRUE(QFile::remove(file));
    {
        QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
        s.setValue(QStringLiteral("options/autoKeysUnloadDelay"), 7);
        s.sync();
        ASSERT_EQ(s.fileName(), file);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const auto again = lab.start(program, {QStringLiteral("--help")});
    EXPECT_EQ(again.out, QStringList{usageBox});
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QSettings(QStringLiteral("zev"), QStringLiteral("gui")).value(QStringLiteral("options/autoKeysUnloadDelay")),
              7);
}

TEST_F(Startup, StoredValuesOfTheHostThenTheOptions)
{
    history({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("fw.example")},
            {QStringLiteral("22"), QStringLiteral("2200")},
            {QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("admin")},
            {QString(), QString(), QStringLiteral("/keys/fw.ppk")},
            {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")});
    struct Case
    {
        QStringList args;
        QString port, user, key;
        bool forward;
    };
    const QString c = QStringLiteral("-c");
    const Case cases[] = {
        // Found without regard to case; the short port list leaves the default.
        {{c, QStringLiteral("FW.Example")}, QStringLiteral("22"), QStringLiteral("admin"),
         QStringLiteral("/keys/fw.ppk"), false},
        {{c, QStringLiteral("-p"), QStringLiteral("2022"), QStringLiteral("-A"), QStringLiteral("fw.example")},
         QStringLiteral("2022"), QStringLiteral("admin"), QStringLiteral("/keys/fw.ppk"), true},
        {{c, QStringLiteral("-u"), QStringLiteral("ops"), QStringLiteral("-k"), QStringLiteral("/k.ppk"),
          QStringLiteral("B")},
         QStringLiteral("2200"), QStringLiteral("ops"), QStringLiteral("/k.ppk"), true},
        {{c, QStringLiteral("unknown")}, QStringLiteral("22"), QStringLiteral("root"), QString(), false},
    };
    for (const Case &k : cases) {
        const StartOptions o = parseCommandLine(QStringList{QStringLiteral("gui")} + k.args);
        EXPECT_EQ(o.mode, StartMode::Connection) << k.args.join(' ').toStdString();
        EXPECT_EQ(o.host, k.args.last());
        EXPECT_EQ(o.port, k.port) << k.args.join(' ').toStdString();
        EXPECT_EQ(o.user, k.user) << k.args.join(' ').toStdString();
        EXPECT_EQ(o.key, k.key) << k.args.join(' ').toStdString();
        EXPECT_EQ(o.agentForwarding, k.forward) << k.args.join(' ').toStdString();
    }
    EXPECT_EQ(parseCommandLine({QStringLiteral("gui")}).mode, StartMode::Launcher);
    EXPECT_EQ(parseCommandLine({QStringLiteral("gui"), QStringLiteral("--hidden"), QStringLiteral("x")}).mode,
              StartMode::HiddenLauncher);
    const StartOptions f = parseCommandLine({QStringLiteral("gui"), QStringLiteral("-f"), QStringLiteral("a.cml")});
    EXPECT_EQ(f.mode, StartMode::Editor);
    EXPECT_EQ(f.file, QStringLiteral("a.cml"));
}

TEST_F(Startup, ConnectionModeLoadsTheStoredKeyAndReportsIt)
{
    standInLauncher();
    const QString key = lab.key(QStringLiteral("fw.ppk"));
    history({QStringLiteral("fw")}, {QStringLiteral("22")}, {QStringLiteral("root")}, {key}, {QStringLiteral("1")});
    const auto r = lab.start(program, {QStringLiteral("-c"), QStringLiteral("FW")});
    // The stand-in plink ends at once: the window's own box, and the window goes before any
    // event loop runs.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.filter(QStringLiteral("BOX ")),
              QStringList{QStringLiteral("BOX Velkor GUI|Cannot connect to Velkor FW:22. ")});
    EXPECT_TRUE(lab.logLines().contains(QStringLiteral("--gui-prompt -a ") + key));
    const QString process = QStringLiteral("%1;velkor-gui;").arg(r.pid);
    ASSERT_EQ(keyUses.size(), 2);
    EXPECT_EQ(keyUses.at(0), (process + key + QStringLiteral(";1;")).toLatin1() + '\0');
    EXPECT_EQ(keyUses.at(1), process.toLatin1() + '\0');
}

// Started under umask 000, the program and the tools it runs (the plink stand-in writes a
// host-key cache as the real one does) make nothing that another account may write.
TEST_F(Startup, UnderAPermissiveUmaskNothingItMakesIsWritableByOthers)
{
    standInLauncher();
    const QString home = lab.tmp.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    lab.env.insert(QStringLiteral("HOME"), home);
    lab.script(QStringLiteral("plink"), "#!/bin/sh\nmkdir -p \"$HOME/.config/putty\"\n"
                                        "echo key > \"$HOME/.config/putty/sshhostkeys\"\nexit 0\n");
    const QString key = lab.key(QStringLiteral("fw.ppk"));
    const mode_t old = ::umask(0);
    const auto r = lab.start(program, {QStringLiteral("-c"), QStringLiteral("-k"), key, QStringLiteral("FW")});
    ::umask(old);
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(QFile::exists(home + QStringLiteral("/.config/putty/sshhostkeys")));
    ASSERT_TRUE(QFile::exists(lab.log));
    QStringList open;
    QDirIterator it(lab.tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 022))
            open << QStringLiteral("%1 %2").arg(st.st_mode & 0777, 0, 8).arg(path);
    }
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Startup, ASecondLauncherOnlyAsksTheFirstToShowItself)
{
    standInLauncher();
    for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("--hidden")}}) {
        const auto r = lab.start(program, args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.join('\n').toStdString();
    }
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(lab.logLines().isEmpty()); // no agent was started for them
}

// A launcher ended as a close ends it, with its private folder: a SIGKILL would leave the
// folder for the next start to sweep. A hang guard only behind it.
void endLauncher(QProcess &launcher)
{
    if (launcher.state() == QProcess::NotRunning)
        return;
    launcher.terminate();
    if (!launcher.waitForFinished(120000)) {
        launcher.kill();
        launcher.waitForFinished();
    }
}

TEST_F(Startup, ARealLauncherAnswersTheSecondStart)
{
    QProcess first;
    first.setProcessEnvironment(lab.env);
    first.start(program, {QStringLiteral("--hidden")});
    ASSERT_TRUE(first.waitForStarted());
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        up = windowmessage::findWindow(instanceWindowName());
        if (!up)
            QThread::msleep(50);
    }
    ASSERT_TRUE(up);
    const auto r = lab.start(program, {});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(first.state() == QProcess::Running);
    endLauncher(first);
}

// Two launchers started at the same moment with none running (two connections starting
// their hidden launchers, or two starts of the program): one takes the title, the other
// hands over and ends, every time.
TEST_F(Startup, TwoLaunchersStartedTogetherLeaveOne)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QStringList args = round % 4 == 3 ? QStringList() : QStringList{QStringLiteral("--hidden")};
        QProcess first, second;
        QEventLoop loop;
        for (QProcess *p : {&first, &second}) {
            p->setProcessEnvironment(lab.env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QObject::connect(p, &QProcess::finished, &loop, &QEventLoop::quit);
        }
        first.start(program, args);
        second.start(program, args);
        ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (first.state() == QProcess::Running && second.state() == QProcess::Running)
            loop.exec();
        QProcess &loser = first.state() == QProcess::NotRunning ? first : second;
        QProcess &winner = &loser == &first ? second : first;
        EXPECT_EQ(loser.state(), QProcess::NotRunning);
        EXPECT_EQ(loser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(loser.exitCode(), 0);
        EXPECT_TRUE(loser.readAllStandardOutput().isEmpty());
        EXPECT_EQ(winner.state(), QProcess::Running);
        EXPECT_TRUE(windowmessage::waitForWindow(instanceWindowName()));
        EXPECT_TRUE(windowmessage::sendMessage(instanceWindowName(), windowmessage::ShowRequest));
        for (QProcess *p : {&first, &second})
            endLauncher(*p);
        if (HasFailure())
            break;
    }
}

// A hidden launcher that cannot take its socket ends at once, quietly: the connection
// process that started it tells the user that its keys stay loaded.
TEST_F(Startup, AHiddenLauncherNobodyCanReachEnds)
{
    const QByteArray taken = QFile::encodeName(lab.run + QStringLiteral("/velkor-%1").arg(::geteuid()));
    ASSERT_EQ(::symlink("/", taken.constData()), 0);
    const auto r = lab.start(program, {QStringLiteral("--hidden")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.filter(QStringLiteral("BOX ")).isEmpty()) << r.out.join('\n').toStdString();
}

// The client's folders in a temporary folder of the test's own, and what they hold.
QStringList clientFolders(const QString &temp)
{
    return QDir(temp).entryList({QStringLiteral("velkor-gui-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

bool waitFor(const std::function<bool()> &condition)
{
    // A hang guard only: the conditions come long before.
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return condition();
}

// The editor's work copies live in the client's private folder; a client ended by a signal
// it can catch removes the folder, as a normal quit does.
TEST_F(Startup, ASignalEndsTheClientWithNothingLeft)
{
    const QString temp = lab.tmp.path() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    lab.env.insert(QStringLiteral("TMPDIR"), temp);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        QProcess client;
        client.setProcessEnvironment(lab.env);
        client.start(program, {QStringLiteral("-f"), QStringLiteral(VELKOR_SAMPLE_FILE)});
        ASSERT_TRUE(client.waitForStarted());
        // Up once the editor made its copy of the configuration.
        ASSERT_TRUE(waitFor([&] {
            const QStringList folders = clientFolders(temp);
            return folders.size() == 1
                   && !QDir(temp + QLatin1Char('/') + folders.first()).entryList({"VelkorGUItmp*"}, QDir::Files).isEmpty();
        })) << signal;
        ::kill(pid_t(client.processId()), signal);
        ASSERT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; })) << signal;
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << signal;
    }
}

// A log downloaded from the appliance is copied into the private folder too: the client
// ended by a signal while the log's window is open leaves nothing of it either.
TEST_F(Startup, ASignalEndsTheClientWithADownloadedLogAndNothingLeft)
{
    QString why;
    if (!canRunAppliance(&why))
        GTEST_SKIP() << why.toStdString();
    ApplianceSimulator sim;
    ASSERT_TRUE(sim.isValid());
    QByteArray log;
    for (int i = 1; i <= 300; ++i)
        log += "Dec 1 00:00:00 fw1 p[1]: A-001-I line " + QByteArray::number(i) + '\n';
    sim.writeFile(QStringLiteral("/home/_zidur/messages"), log);
    // The client reaches the appliance through the simulator's plink, found beside it.
    const QString plink = lab.app + QStringLiteral("/plink");
    ASSERT_TRUE(QFile::remove(plink));
    ASSERT_TRUE(QFile::link(ApplianceSimulator::scriptsDir() + QStringLiteral("/fake-plink"), plink));
    const QString client = lab.install(QStringLiteral(SHELL_LOG_HOST), QStringLiteral("velkor-gui-log"));
    const QString temp = lab.tmp.path() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    lab.env.insert(QStringLiteral("TMPDIR"), temp);
    lab.env.insert(QStringLiteral("HOME"), sim.home());
    lab.env.insert(QStringLiteral("VELKOR_TEST_REMOTE_LOG"), QStringLiteral("/home/_zidur/messages"));
    // The downloaded copy, whole, in the client's folder.
    auto downloaded = [&] {
        const QStringList folders = clientFolders(temp);
        if (folders.size() != 1)
            return false;
        QDirIterator files(temp + QLatin1Char('/') + folders.first(), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll() == log)
                return true;
        }
        return false;
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        QProcess running;
        running.setProcessEnvironment(lab.env);
        running.start(client, {QStringLiteral("-f"), QStringLiteral(VELKOR_SAMPLE_FILE)});
        ASSERT_TRUE(running.waitForStarted());
        ASSERT_TRUE(waitFor(downloaded)) << signal << ' ' << running.readAllStandardOutput().toStdString();
        ::kill(pid_t(running.processId()), signal);
        ASSERT_TRUE(waitFor([&] { return running.state() == QProcess::NotRunning; })) << signal;
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList()) << signal;
    }
}

// The folders in TEMP whose lock names the client PID (its pid is the lock's first line).
QStringList foldersOf(const QString &temp, qint64 pid)
{
    QStringList held;
    for (const QString &folder : clientFolders(temp)) {
        QFile lock(temp + QLatin1Char('/') + folder + QStringLiteral("/.lock"));
        if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(pid))
            held << folder;
    }
    return held;
}

// TMPDIR naming a folder that is not there: the client's folder goes into /tmp, never into
// the root folder, and goes with the client.
TEST_F(Startup, AMissingTemporaryFolderMeansTmp)
{
    lab.env.insert(QStringLiteral("TMPDIR"), lab.tmp.path() + QStringLiteral("/missing"));
    QProcess client;
    client.setProcessEnvironment(lab.env);
    client.start(program, {QStringLiteral("-f"), QStringLiteral(VELKOR_SAMPLE_FILE)});
    ASSERT_TRUE(client.waitForStarted());
    const qint64 pid = client.processId();
    QString folder;
    ASSERT_TRUE(waitFor([&] {
        const QStringList held = foldersOf(QStringLiteral("/tmp"), pid);
        if (held.size() == 1
            && !QDir(QStringLiteral("/tmp/") + held.first()).entryList({"VelkorGUItmp*"}, QDir::Files).isEmpty())
            folder = held.first();
        return !folder.isEmpty() || client.state() == QProcess::NotRunning;
    }));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(foldersOf(QStringLiteral("/"), pid), QStringList());
    EXPECT_FALSE(QFileInfo::exists(lab.tmp.path() + QStringLiteral("/missing")));
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return client.state() == QProcess::NotRunning; }));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/") + folder));
}

// A start removes the folder a killed client left, and never one a live client holds.
TEST_F(Startup, AStartRemovesWhatAKilledClientLeft)
{
    const QString temp = lab.tmp.path() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    lab.env.insert(QStringLiteral("TMPDIR"), temp);
    auto startEditor = [&](QProcess &client, const QStringList &before) {
        client.setProcessEnvironment(lab.env);
        client.start(program, {QStringLiteral("-f"), QStringLiteral(VELKOR_SAMPLE_FILE)});
        QString made;
        EXPECT_TRUE(waitFor([&] {
            for (const QString &folder : clientFolders(temp))
                if (!before.contains(folder)
                    && !QDir(temp + QLatin1Char('/') + folder).entryList({"VelkorGUItmp*"}, QDir::Files).isEmpty())
                    made = folder;
            return !made.isEmpty();
        }));
        return made;
    };
    QProcess killed;
    const QString dead = startEditor(killed, {});
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return killed.state() == QProcess::NotRunning; }));
    ASSERT_EQ(clientFolders(temp), QStringList{dead});

    QProcess live;
    const QString held = startEditor(live, {dead});
    ASSERT_FALSE(held.isEmpty());
    // The live client's own start has removed the dead one's folder already; another start
    // leaves the live one's.
    EXPECT_EQ(clientFolders(temp), QStringList{held});
    const auto r = lab.start(program, {QStringLiteral("--help")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(clientFolders(temp), QStringList{held});
    EXPECT_FALSE(QDir(temp + QLatin1Char('/') + held).entryList({"VelkorGUItmp*"}, QDir::Files).isEmpty());
    ::kill(pid_t(live.processId()), SIGTERM);
    ASSERT_TRUE(waitFor([&] { return live.state() == QProcess::NotRunning; }));
    EXPECT_EQ(clientFolders(temp), QStringList());
}

} // namespace
