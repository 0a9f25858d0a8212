/*
 * Exercises the ssh-agent client from outside. The fixture's tests prepare a temporary program
 * directory and an environment in the lab, then start a separate host program with a list of
 * commands. They judge it by three traces: the lines the host prints, the command lines the fake
 * tools log, and the key-use messages that a receiver in this process collects. Settings in the
 * lab have to be made before the host is started. The tests at the end call the message,
 * window-name and fingerprint functions directly, without the host.
 */
#include "gui/transport/keyuse.h"
#include "gui/transport/sshagent.h"
#include "platform/windowmessage.h"
#include "tests/transport/agent_lab.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <cstdlib>

namespace {

// QCoreApplication keeps a reference to argc and the argv pointer, so both must outlive every
// application object; the fixture creates a new one for each test.
int argc = 1;
char name[] = "test_sshagent";
char *argv[] = {name, nullptr};

const QString openSshText = QStringLiteral(
    "The private key seems to be in the OpenSSH format. MS Windows version of the Velkor GUI can only use "
    "keys in the PuTTY format. Please, provide the GUI with a private key in the PuTTY format. You can use "
    "puttygen (UNIX or Windows version) to convert the key to the PuTTY format.");
// The doubled backslash puts a backslash and the letter n into the expected text, not a line feed.
// Host output is compared line by line, so a box has to fit on one line.
const QString notPuttyText = QStringLiteral(
    "The private key does not seem to be in the PuTTY format.\\nPlease, provide GUI with a private key in the "
    "PuTTY format.");

struct Received
{
    quint32 kind;
    // The payload as it arrived, with its terminating NUL, which the comparisons below count as
    // part of the message.
    QByteArray bytes;
};

// A program directory with fake tools, the host program in it, and a launcher stand-in
// in this process that records the key-use messages.
class AgentTest : public ::testing::Test
{
protected:
    // Declared first, so it is built before the other members and destroyed after them. The
    // launcher is its child and is deleted along with it.
    QCoreApplication app{argc, argv};
    AgentLab lab;
    QString host;
    WindowMessageReceiver *launcher = nullptr;
    QList<Received> received;

    void SetUp() override
    {
        ASSERT_TRUE(lab.tmp.isValid());
        host = lab.install(QStringLiteral(AGENT_HOST), QStringLiteral("agent_host"));
        // The tag has to be set before instanceWindowName() is called on the next line, because
        // the name the receiver listens under is built from it.
        setInstanceVersionTag("velkor-test");
        launcher = new WindowMessageReceiver(instanceWindowName(), &app);
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // without a listening receiver.
        ASSERT_TRUE(launcher->listen()) << launcher->errorString().toStdString();
        // The tests read the list right after the host's result comes back and run no event loop
        // of their own, so the messages must have been delivered by then.
        QObject::connect(launcher, &WindowMessageReceiver::copyDataReceived,
                         [this](quint32 kind, const QByteArray &bytes) { received.append({kind, bytes}); });
    }

    // Runs the host once with its commands in the given order. Each call is a new process, so
    // anything that carries over from one call to the next lives in the agent or in files, not in
    // the client.
    AgentLab::Result host_(const QStringList &args) { return lab.start(host, args); }

    static QStringList boxes(const AgentLab::Result &r)
    {
        // Keeps the order and one entry per box, so comparing with a one-element list also proves
        // that no second box appeared.
        return r.out.filter(QRegularExpression(QStringLiteral("^BOX ")));
    }
};

TEST_F(AgentTest, ConstructionStartsProbesListsAndRemovesTheDummyKeyInOrder)
{
    lab.fakeTools();
    const auto r = host_({QStringLiteral("construct")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(boxes(r).isEmpty()) << r.out.join(QLatin1Char('\n')).toStdString();
    // The temporary path goes into a pattern, so its dots and other special characters have to be
    // escaped to match literally.
    const QString dummy = QRegularExpression::escape(lab.app + QStringLiteral("/dummy.ppk"));
    // One pattern per command line, in the order they must be logged: the start with socket and
    // dummy key, the probe, a listing with fingerprints, the removal, and a listing again. The
    // digits in the socket's folder vary with the user, hence a pattern instead of plain text.
    const QStringList expected = {
        QStringLiteral("^--permanent --symlink ") + QRegularExpression::escape(lab.run)
            + QStringLiteral("/velkor-\\d+/pageant.sock ") + dummy + QLatin1Char('$'),
        QStringLiteral("^-l$"),
        QStringLiteral("^-l -E sha256$"),
        QStringLiteral("^-d ") + dummy + QLatin1Char('$'),
        QStringLiteral("^-l -E sha256$"),
    };
    const QStringList log = lab.logLines();
    // Must be fatal: the loop below runs over the log and indexes the expected list with the same
    // number, so a longer log would read past its end.
    ASSERT_EQ(log.size(), expected.size()) << log.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < log.size(); ++i)
        EXPECT_TRUE(QRegularExpression(expected.at(i)).match(log.at(i)).hasMatch()) << log.at(i).toStdString();
}

TEST_F(AgentTest, AProbeThatNeverAnswersGivesNineRoundsThenTheBox)
{
    lab.fakeTools();
    // A failing probe ends at once, so its rounds keep their full length (2 s and more):
    // room enough for the fake tool to start and log on a busy machine. Hanging probes get
    // short rounds, and one can be killed before its tool has logged, so only the upper
    // bound of their count is exact.
    const struct
    {
        const char *how;
        const char *scale;
    } cases[] = {{"fail", "1"}, {"hang", "0.3"}};
    for (const auto &c : cases) {
        // Both cases use the same log file. Without the removal, lines of the first run could be
        // counted in the second.
        QFile::remove(lab.log);
        lab.env.insert(QStringLiteral("FAKE_PROBE"), QLatin1String(c.how));
        const auto r = host_({QStringLiteral("--scale"), QLatin1String(c.scale), QStringLiteral("construct")});
        EXPECT_EQ(boxes(r), QStringList{QStringLiteral("BOX Velkor GUI|Unable to start ssh agent (pageant.exe).")})
            << c.how;
        const QStringList log = lab.logLines();
        ASSERT_FALSE(log.isEmpty()) << c.how;
        EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("--permanent")));
        if (QLatin1String(c.how) == QLatin1String("fail")) {
            // The first log line is the agent's start, so the rest must be exactly nine probes.
            EXPECT_EQ(log.mid(1), QStringList(9, QStringLiteral("-l")));
        } else {
            // Ten is one start plus at most nine probes; fewer are accepted because a killed probe
            // may not have logged.
            EXPECT_LE(log.size(), 10) << log.join(QLatin1Char('\n')).toStdString();
            for (const QString &line : log.mid(1))
                EXPECT_EQ(line, QStringLiteral("-l"));
        }
    }
}

TEST_F(AgentTest, TheAgentsStartKeepsTheEventLoopRunning)
{
    lab.fakeTools();
    // Every probe hangs until its round ends: about 5 s of waiting in all.
    lab.env.insert(QStringLiteral("FAKE_PROBE"), QStringLiteral("hang"));
    const auto r = host_({QStringLiteral("--scale"), QStringLiteral("0.1"), QStringLiteral("ticking-construct")});
    const QStringList ticks = r.out.filter(QRegularExpression(QStringLiteral("^ticks ")));
    ASSERT_EQ(ticks.size(), 1) << r.out.join(QLatin1Char('\n')).toStdString();
    // Skips the six characters of "ticks ", so "ticks 87" gives 87. Text that is not a number
    // gives 0 and fails the bound as well. A start that blocked the event loop would leave the
    // count near zero.
    EXPECT_GT(ticks.first().mid(6).toInt(), 40) << ticks.first().toStdString();
}

TEST_F(AgentTest, AMissingFileStopsConstructionWithItsBox)
{
    struct Case
    {
        const char *file;
        const char *text;
        // What the host's "tools" command must report. It stays true only for the missing pscp:
        // that file has its own box, yet does not count as a missing tool here.
        bool toolsPresent;
    };
    const Case cases[] = {
        {"pageant", "Velkor GUI did not locate the ssh agent executable\\n(%1)\\n\\nVelkor GUI will be unable to "
                    "connect to Velkor.", false},
        {"plink", "Velkor GUI did not locate the ssh executable\\n(%1)\\n\\nVelkor GUI will be unable to connect "
                  "to Velkor.", false},
        {"dummy.ppk", "Velkor GUI did not locate the file\\n(%1)\\n\\nVelkor GUI will be unable to connect to "
                      "Velkor.", false},
        {"pscp", "Velkor GUI did not locate the file \\n(%1)\\n\\nVelkor GUI will be unable to commit the "
                 "configuration to the server.", true},
    };
    // Nothing on PATH either, so the program directory is all there is.
    lab.env.insert(QStringLiteral("PATH"), lab.tmp.path() + QStringLiteral("/nothing:/usr/bin"));
    for (const Case &c : cases) {
        // Run anew in each round, since the round before deleted one file; exactly one may be
        // missing at a time for the box to name it.
        lab.fakeTools();
        const QString missing = lab.app + QLatin1Char('/') + QLatin1String(c.file);
        QFile::remove(missing);
        // Where the machine has the same program in /usr/bin, the search could find it there and
        // no box would appear. This round then runs with a PATH that leaves that directory out.
        if (QFile::exists(QStringLiteral("/usr/bin/") + QLatin1String(c.file)))
            lab.env.insert(QStringLiteral("PATH"), lab.tmp.path() + QStringLiteral("/nothing"));
        QFile::remove(lab.log);
        const auto r = host_({QStringLiteral("tools"), QStringLiteral("construct")});
        EXPECT_EQ(boxes(r), QStringList{QStringLiteral("BOX Velkor GUI|") + QString::fromLatin1(c.text).arg(missing)})
            << c.file;
        EXPECT_TRUE(r.out.contains(QStringLiteral("tools %1").arg(int(c.toolsPresent)))) << c.file;
        // Nothing may have been started before the box, not even when only pscp is missing.
        EXPECT_TRUE(lab.logLines().isEmpty()) << c.file;
        // Undoes the narrowing above, so that it affects no later round.
        lab.env.insert(QStringLiteral("PATH"), lab.tmp.path() + QStringLiteral("/nothing:/usr/bin"));
    }
}

TEST_F(AgentTest, LoadKeyRecognisesTheKeyFileFormats)
{
    lab.fakeTools();
    // Writes a key file with the given content and returns its path. The file object goes out of
    // scope on return, which flushes and closes the file before the host reads it.
    auto text = [&](const QString &name, const QByteArray &content) {
        QFile f(lab.keys + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    };
    const QString openssh = lab.keys + QStringLiteral("/openssh");
    QProcess conv;
    conv.start(QStringLiteral("puttygen"), {lab.key(QStringLiteral("for-openssh.ppk")), QStringLiteral("-O"),
                                            QStringLiteral("private-openssh"), QStringLiteral("-o"), openssh});
    ASSERT_TRUE(conv.waitForFinished() && conv.exitCode() == 0);

    struct Case
    {
        QString key;
        QString box; // empty: accepted and handed to the agent
    };
    // The accepted keys must stay the first three entries, because the second loop below takes
    // them by position. The lower-case header is refused, which shows that the header's letter
    // case counts.
    const QList<Case> cases = {
        {lab.key(QStringLiteral("v3.ppk")), {}},
        {lab.key(QStringLiteral("v2.ppk"), {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
                                            QStringLiteral("2048"), QStringLiteral("--ppk-param"),
                                            QStringLiteral("version=2")}),
         {}},
        {lab.key(QStringLiteral("ssh1.key"), {QStringLiteral("-t"), QStringLiteral("rsa1"), QStringLiteral("-b"),
                                              QStringLiteral("1024")}),
         {}},
        {openssh, openSshText},
        {text(QStringLiteral("empty"), QByteArray()), notPuttyText},
        {text(QStringLiteral("lower.ppk"), "putty-user-key-file-3: ssh-ed25519\n"), notPuttyText},
        {lab.keys + QStringLiteral("/missing.ppk"),
         QStringLiteral("SSH key file '") + lab.keys + QStringLiteral("/missing.ppk' does not exist.")},
    };
    for (const Case &c : cases) {
        QFile::remove(lab.log);
        const auto r = host_({QStringLiteral("load"), c.key});
        const bool accepted = c.box.isEmpty();
        EXPECT_TRUE(r.out.contains(QStringLiteral("load %1").arg(int(accepted)))) << c.key.toStdString();
        EXPECT_EQ(boxes(r), accepted ? QStringList() : QStringList{QStringLiteral("BOX Velkor GUI|") + c.box})
            << c.key.toStdString();
        // Compares presence with acceptance, so it checks both directions: an accepted key is
        // handed to the agent, and a refused one never reaches it.
        EXPECT_EQ(lab.logLines().contains(QStringLiteral("--gui-prompt -a ") + c.key), accepted)
            << c.key.toStdString();
    }
    // Every accepted key is now found in the agent by its fingerprint.
    for (const Case &c : cases.mid(0, 3)) {
        // A fresh host process that has loaded nothing itself, so the answer can only come from
        // what the agent holds.
        const auto r = host_({QStringLiteral("loaded"), c.key});
        EXPECT_TRUE(r.out.contains(QStringLiteral("loaded 1"))) << c.key.toStdString();
    }
}

TEST_F(AgentTest, TheLauncherReceivesRegistrationsAndTheUnregistration)
{
    lab.fakeTools();
    const QString key = lab.key(QStringLiteral("a.ppk"));
    // The same key is loaded twice in one process: the first registration must end in ";1;", the
    // second in ";0;", because by then the agent already has the key. With process number 4711 the
    // first text is "4711;agent_host;", the key's path and ";1;".
    const auto r = host_({QStringLiteral("construct"), QStringLiteral("load"), key, QStringLiteral("load"), key});
    ASSERT_EQ(r.code, 0);
    const QString process = QStringLiteral("%1;agent_host;").arg(r.pid);
    // Fatal because the loop reads three entries by index.
    ASSERT_EQ(received.size(), 3);
    const QList<Received> expected = {
        {KeyUseMessage::Register, (process + key + QStringLiteral(";1;")).toLatin1()},
        {KeyUseMessage::Register, (process + key + QStringLiteral(";0;")).toLatin1()},
        {KeyUseMessage::Unregister, process.toLatin1()},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received.at(i).kind, expected.at(i).kind);
        EXPECT_EQ(received.at(i).bytes, expected.at(i).bytes + '\0');
    }
    // The agent was asked to load the key once only.
    EXPECT_EQ(lab.logLines().filter(QRegularExpression(QStringLiteral("^--gui-prompt -a "))).size(), 1);
}

TEST_F(AgentTest, AFailedLoadStillRegistersAndSaysSo)
{
    lab.fakeTools();
    lab.env.insert(QStringLiteral("FAKE_LOAD"), QStringLiteral("fail"));
    const QString key = lab.key(QStringLiteral("a.ppk"));
    const auto r = host_({QStringLiteral("load"), key});
    EXPECT_TRUE(r.out.contains(QStringLiteral("load 0")));
    EXPECT_EQ(boxes(r), QStringList{QStringLiteral("BOX Velkor GUI|Failed to load the private key to the agent.")});
    ASSERT_EQ(received.size(), 1);
    // The length 4 is needed to include the NUL: without it the array would end after ";1;" and
    // could not match the end of the message. The flag is 1 although the load failed, so it does
    // not report success.
    EXPECT_TRUE(received.at(0).bytes.endsWith(QByteArray(";1;\0", 4))) << received.at(0).bytes.constData();
}

// The agent's window answered with Cancel ends the agent well but without the key; one that
// nobody answers is given up after the bound, the agent's process gone with it.
TEST_F(AgentTest, ACancelledOrUnansweredPassphraseIsAFailedLoad)
{
    lab.fakeTools();
    const QString key = lab.key(QStringLiteral("a.ppk"));
    for (const char *how : {"cancel", "hang"}) {
        // After the loop the file must come from the last round, so "hang" has to stay last and an
        // earlier process number must not survive into it.
        QFile::remove(lab.state + QStringLiteral(".pid"));
        lab.env.insert(QStringLiteral("FAKE_LOAD"), QLatin1String(how));
        // Cancel gets the whole bound: only the fingerprint may tell it from a load.
        const QString scale = QLatin1String(how) == QLatin1String("hang") ? QStringLiteral("0.001") : QStringLiteral("1");
        const auto r = host_({QStringLiteral("--scale"), scale, QStringLiteral("load"), key});
        EXPECT_TRUE(r.out.contains(QStringLiteral("load 0"))) << how << r.out.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(boxes(r), QStringList{QStringLiteral("BOX Velkor GUI|Failed to load the private key to the agent.")})
            << how;
    }
    QFile pidFile(lab.state + QStringLiteral(".pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t hung = pid_t(pidFile.readAll().trimmed().toInt());
    // Guards the call below: kill() with 0 addresses the test's own process group and would
    // succeed, and unreadable text is converted to 0.
    ASSERT_GT(hung, 0);
    // Signal 0 delivers nothing and only tests whether the process exists. An ended process that
    // nobody has waited for still exists in this sense, so it must also have been reaped.
    EXPECT_NE(::kill(hung, 0), 0) << "the unanswered agent still runs";
}

// Started from a terminal, the client never lets the agent ask there: the agent runs in a
// session of its own and asks in its window, and without a display that is a failed load
// at once, never a wait on the terminal.
TEST_F(AgentTest, AnEncryptedKeyIsNotAskedForOnTheTerminal)
{
    AgentLab::generate(lab.app + QStringLiteral("/dummy.ppk"), {QStringLiteral("-t"), QStringLiteral("ed25519")});
    const QString passphrase = lab.tmp.path() + QStringLiteral("/passphrase");
    {
        // The inner scope closes the file, so the passphrase is on disk before puttygen reads it.
        QFile f(passphrase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("secret\n");
    }
    const QString key = lab.keys + QStringLiteral("/enc.ppk");
    QProcess gen;
    gen.start(QStringLiteral("puttygen"), {QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-q"),
                                           QStringLiteral("--new-passphrase"), passphrase, QStringLiteral("-o"), key});
    ASSERT_TRUE(gen.waitForFinished(60000) && gen.exitCode() == 0);
    lab.env.remove(QStringLiteral("DISPLAY"));
    lab.env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal.
    // O_NONBLOCK lets the read loop below end when nothing is left instead of waiting for more.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after both grantpt() and unlockpt() have succeeded.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname() returns a static buffer that a later call may overwrite, so the name is copied
    // here.
    const QByteArray slave = ::ptsname(master);
    // The host's terminal is the pseudo-terminal: its controlling terminal and its input.
    const auto onTerminal = [slave] {
        ::setsid();
        // A controlling terminal can be taken only by a session leader that has none, which is why
        // setsid() comes before this.
        const int fd = ::open(slave.constData(), O_RDWR);
        if (fd >= 0) {
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::close(fd);
        }
    };
    const auto r = lab.start(host, {QStringLiteral("construct"), QStringLiteral("load"), key}, 60000, onTerminal);
    QByteArray terminal;
    char buffer[4096];
    // Collects whatever was written to the terminal during the run. An empty or closed terminal
    // makes read() return -1 or 0, and either ends the loop.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, n);
    ::close(master);
    stopProcessesNaming(lab.tmp.path());
    EXPECT_TRUE(r.out.contains(QStringLiteral("load 0"))) << r.out.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes(r), QStringList{QStringLiteral("BOX Velkor GUI|Failed to load the private key to the agent.")});
    // A prompt on the terminal would contain this word; none may show up even though the key is
    // encrypted.
    EXPECT_FALSE(terminal.contains("passphrase")) << terminal.constData();
}

// No session agent and no private folder for a socket of our own: one box that names the
// folder to mend, at once, and no agent started that nobody could reach.
TEST_F(AgentTest, WithoutAPrivateFolderOneBoxNamesItAndTheAgent)
{
    lab.fakeTools();
    // For user id 1000 this is "velkor-1000" below the lab's runtime directory, the same folder
    // the agent's socket lies in when all is well.
    const QString folder = lab.run + QStringLiteral("/velkor-%1").arg(::geteuid());
    // Another's file where the folder belongs (the stand-in launcher's folder goes first).
    QDir(folder).removeRecursively();
    {
        QFile taken(folder);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    // The key of a connection started then (none given: the dummy key) adds no box of its own.
    const auto r = host_({QStringLiteral("construct"), QStringLiteral("load"), lab.app + QStringLiteral("/dummy.ppk")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("load 0"))) << r.out.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes(r),
              QStringList{QStringLiteral("BOX Velkor GUI|Unable to start ssh agent (pageant): Velkor GUI has no "
                                         "private folder for its socket.\\n\\nMake ")
                          + folder
                          + QStringLiteral(" a folder of your own that only you can use (mode 0700), or start Velkor "
                                           "GUI where SSH_AUTH_SOCK names a running ssh agent.\\n\\nVelkor GUI "
                                           "will be unable to connect to Velkor.")});
    EXPECT_EQ(lab.logLines(), QStringList());
}

TEST_F(AgentTest, UnloadKeyRemovesOnlyWhatIsLoaded)
{
    lab.fakeTools();
    const QString key = lab.key(QStringLiteral("a.ppk"));
    const auto r = host_({QStringLiteral("unload"), key, QStringLiteral("load"), key, QStringLiteral("unload"), key,
                          QStringLiteral("loaded"), key});
    // Unloading a key that the agent does not hold counts as success, hence "unload 1" before the
    // first load. The final "loaded 0" shows that the second unload really removed it.
    EXPECT_EQ(r.out.filter(QRegularExpression(QStringLiteral("^(unload|load|loaded) "))),
              (QStringList{QStringLiteral("unload 1"), QStringLiteral("load 1"), QStringLiteral("unload 1"),
                           QStringLiteral("loaded 0")}));
    // Not loaded at first: nothing was run to remove it.
    EXPECT_EQ(lab.logLines().filter(QRegularExpression(QStringLiteral("^-d "))), QStringList{QStringLiteral("-d ") + key});
}

TEST_F(AgentTest, WithTheRealAgentAGeneratedKeyIsLoadedFoundAndUnloaded)
{
    // The real pageant from PATH; only the dummy key lies in the program directory.
    AgentLab::generate(lab.app + QStringLiteral("/dummy.ppk"), {QStringLiteral("-t"), QStringLiteral("ed25519")});
    const QString key = lab.key(QStringLiteral("real.ppk"));
    // The dummy key is asked for right after construction and must be gone again. The second key
    // goes from absent to loaded to absent.
    const auto r = host_({QStringLiteral("construct"), QStringLiteral("loaded"), lab.app + QStringLiteral("/dummy.ppk"),
                          QStringLiteral("loaded"), key, QStringLiteral("load"), key, QStringLiteral("loaded"), key,
                          QStringLiteral("unload"), key, QStringLiteral("loaded"), key});
    // Done before the checks, because the fatal one below would leave the function and skip it.
    stopProcessesNaming(lab.tmp.path());
    // Compares the whole output, so an unexpected box fails the test too.
    EXPECT_EQ(r.out, (QStringList{QStringLiteral("constructed"), QStringLiteral("loaded 0"), QStringLiteral("loaded 0"),
                                  QStringLiteral("load 1"), QStringLiteral("loaded 1"), QStringLiteral("unload 1"),
                                  QStringLiteral("loaded 0")}));
    ASSERT_FALSE(received.isEmpty());
    // The first message belongs to the loaded key, so construction sent no registration for the
    // dummy key.
    EXPECT_TRUE(received.at(0).bytes.endsWith((key + QStringLiteral(";1;")).toLatin1() + '\0'));
}

TEST_F(AgentTest, StartingThreeTimesLeavesOneAgentOfOurOwn)
{
    // The real agent; each start is a new process of the same session.
    AgentLab::generate(lab.app + QStringLiteral("/dummy.ppk"), {QStringLiteral("-t"), QStringLiteral("ed25519")});
    QStringList seen;
    // Counts this test's agents by scanning /proc and leaves their command lines in seen. Entries
    // without a readable command line, such as a process that ended during the scan, are skipped.
    auto agents = [this, &seen] {
        seen.clear();
        int n = 0;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly)) {
                const QByteArray words = cmdline.readAll();
                // Words in a process's command line are separated by NUL, so the first one is the
                // program, with or without a directory. Requiring the temporary path as well
                // leaves out an agent the user runs for other purposes.
                if (words.left(words.indexOf('\0')).endsWith("pageant") && words.contains(lab.tmp.path().toLocal8Bit())) {
                    ++n;
                    seen << QString::fromLocal8Bit(QByteArray(words).replace('\0', ' '));
                }
            }
        }
        return n;
    };
    // One agent of the real program is a pair of processes; three starts keep that one.
    auto settled = [&] {
        // Polls every 100 ms for up to 5 s until one or two processes are left, then returns the
        // last count even if it never settled. A sequence of 4, 3, 2 returns 2; a lasting 4 is
        // returned as 4 and left for the checks to judge.
        QElapsedTimer waited;
        waited.start();
        int count = agents();
        while ((count == 0 || count > 2) && waited.elapsed() < 5000) {
            QThread::msleep(100);
            count = agents();
        }
        return count;
    };
    int first = 0;
    for (int i = 0; i < 3; ++i) {
        const auto r = host_({QStringLiteral("construct"), QStringLiteral("loaded"), lab.app + QStringLiteral("/dummy.ppk")});
        EXPECT_EQ(r.out, (QStringList{QStringLiteral("constructed"), QStringLiteral("loaded 0")})) << i;
        if (i == 0)
            first = settled();
    }
    // A detached "-a" of the last start may still be on its way out.
    const int count = settled();
    // Holds the command lines of the last scan, the one that produced count, for the failure
    // message.
    const QString processes = seen.join(QLatin1Char('\n'));
    stopProcessesNaming(lab.tmp.path());
    EXPECT_GE(first, 1);
    EXPECT_EQ(count, first) << processes.toStdString();
}

TEST(KeyUse, MessageTextsAndSizes)
{
    const auto reg = KeyUseMessage::registration(QStringLiteral("1234;app.exe"), QStringLiteral("C:/keys/a.ppk"), false);
    EXPECT_EQ(reg.kind, 0u);
    // The text has 29 characters and the length 30 takes in the closing NUL; likewise 13 and 14
    // for the unregistration below.
    EXPECT_EQ(reg.bytes(), QByteArray("1234;app.exe;C:/keys/a.ppk;0;", 30));
    const auto unreg = KeyUseMessage::unregistration(QStringLiteral("1234;app.exe"));
    EXPECT_EQ(unreg.kind, 1u);
    EXPECT_EQ(unreg.bytes(), QByteArray("1234;app.exe;", 14));
    // UTF-8 both ways, cut at the first NUL: a key's name outside the 8-bit set comes whole.
    for (const QString &key : {QStringLiteral("/k/klíč.ppk"), QStringLiteral("/k/ключ—1.ppk")}) {
        // The first key has 11 characters but 13 bytes in UTF-8, as two of its letters take two
        // bytes each. Its message is therefore 18 characters of text and 21 bytes with the NUL.
        const auto message = KeyUseMessage::registration(QStringLiteral("1;a"), key, true);
        EXPECT_EQ(message.bytes(), message.text.toUtf8() + '\0');
        EXPECT_EQ(KeyUseMessage::decode(message.bytes() + "junk"), message.text);
    }
}

TEST(KeyUse, WindowNameFromTheVersionTag)
{
    // What follows the first dash goes between "VELKOR " and " GUI", so "a-b-c-d" gives "b-c-d"
    // and later dashes stay. Without a dash nothing is inserted and both spaces remain.
    const std::pair<const char *, const char *> cases[] = {
        {"VELKOR-3_12_2-H3", "VELKOR 3_12_2-H3 GUI"},
        {"a-b-c-d", "VELKOR b-c-d GUI"},
        {"nodash", "VELKOR  GUI"},
        {"", "VELKOR  GUI"},
    };
    for (const auto &[tag, name] : cases)
        EXPECT_EQ(windowNameForTag(tag), QByteArray(name)) << tag;
    // The tag holds for the whole process and is not put back; the fixture sets its own before
    // each of its tests.
    setInstanceVersionTag("VELKOR-3_12_2-H3");
    EXPECT_STREQ(instanceWindowName(), "VELKOR 3_12_2-H3 GUI");
}

TEST(KeyUse, FingerprintsMatchTheAgentTools)
{
    AgentLab lab;
    const QStringList kinds[] = {
        {QStringLiteral("-t"), QStringLiteral("ed25519")},
        {QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("--ppk-param"), QStringLiteral("version=2")},
        {QStringLiteral("-t"), QStringLiteral("rsa1"), QStringLiteral("-b"), QStringLiteral("1024")},
    };
    int n = 0;
    for (const QStringList &args : kinds) {
        const QString key = lab.key(QStringLiteral("k%1").arg(n++), args);
        QProcess p;
        // The tool's listing serves as the reference. The fingerprint is looked for as a whole
        // word at any position, so the test does not depend on the layout of the line.
        p.start(QStringLiteral("puttygen"), {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), key});
        ASSERT_TRUE(p.waitForFinished());
        const QStringList fields = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        const QString fp = SSHAgent::keyFingerprint(key);
        // Needed beside the next check: if the tool printed nothing, splitting would give one
        // empty field, and an empty fingerprint would match it.
        EXPECT_FALSE(fp.isEmpty());
        EXPECT_TRUE(fields.contains(fp)) << fp.toStdString() << " " << fields.join(' ').toStdString();
    }
    // A file that does not exist gives an empty fingerprint, so callers can tell failure by that.
    EXPECT_TRUE(SSHAgent::keyFingerprint(lab.keys + QStringLiteral("/none")).isEmpty());
}

} // namespace
