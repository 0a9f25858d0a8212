/*
 * Gets an SSH key agent running and then adds, lists and removes keys in it by running the pageant
 * program. The constructor checks for the needed programs, hands the dummy key to a found or newly
 * started agent and probes until it answers, so it comes before any key work. Loading and
 * unloading both judge their outcome by isKeyLoaded, which computes a key file's fingerprint and
 * looks for it in the agent's list. The link between the steps is SSH_AUTH_SOCK in this process's
 * environment, which the child programs inherit. Waits for pageant run local event loops, so other
 * code of the program can run before a method here returns.
 */
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/sshagent.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/transport/appdir.h"
#include "platform/windowmessage.h"

#include <QScopeGuard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <utility>
#include <unistd.h>

QPointer<SSHAgent> sshAgent;

namespace {

// Multiplies the probe limits and the passphrase limit, not the fixed 200 ms pause: with 0.5 a
// probe of 2000 ms gets 1000 ms and the passphrase window 150000 ms instead of 300000.
double timeScale = 1.0;

// How long the agent's passphrase window may wait for its answer.
constexpr int loadTimeoutMs = 5 * 60 * 1000;

// Paths may arrive with backslashes; the existence checks and the fingerprint use this form, so
// "keys\a.ppk" is looked up as "keys/a.ppk".
QString slashForm(const QString &key)
{
    return QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A key name that begins with "-" would be read as an option of the agent program.
QString keyArgument(const QString &key)
{
    // "-k.ppk" becomes "./-k.ppk", which names the same file; an absolute path starts with "/" and
    // passes unchanged.
    return key.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + key : key;
}

// Waits for the agent program (at most timeoutMs, -1 for no limit) in a local event loop,
// so that windows keep repainting meanwhile. False when it is still running.
bool waitForProcess(QProcess &process, int timeoutMs, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents,
                    QObject *owner = nullptr)
{
    // A process that has already ended sends no further signal, so the loop below would have
    // nothing to quit it.
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started reports an error but never emits finished; without this
    // connection an unlimited wait would hang.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With a negative limit the timer is never started, and the process itself has to end the
    // wait.
    if (timeoutMs >= 0)
        timer.start(timeoutMs);
    if (process.state() != QProcess::NotRunning)
        waitOwned(loop, &process, owner, flags);
    // The state decides, not the signal that ended the loop, so a timeout and a normal end need no
    // separate flag.
    return process.state() == QProcess::NotRunning;
}

// Has no time limit and reports nothing: callers look at succeeded() or at the agent's list
// afterwards.
void waitInSteps(QProcess &process, QEventLoop::ProcessEventsFlags flags, QObject *owner = nullptr)
{
    waitForProcess(process, -1, flags, owner);
}

// A pause with the event loop running.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    waitOwned(loop, &loop);
}

// A program that never started still shows exit code 0 and a normal exit, so the error has to be
// tested as well.
bool succeeded(const QProcess &process)
{
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
           && process.error() != QProcess::FailedToStart;
}

// Connects instead of looking for the file, because a socket file stays on disk after its agent
// has died. Blocks for at most 500 ms without an event loop and sends nothing.
bool socketAnswers(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool up = socket.waitForConnected(500);
    socket.abort();
    return up;
}

// Neither a session agent nor a private folder for a socket of our own: no agent can be reached.
bool noAgentPlace()
{
    const QString session = qEnvironmentVariable("SSH_AUTH_SOCK");
    return (session.isEmpty() || !socketAnswers(session)) && windowmessage::privateDirectory().isEmpty();
}

// Starts the agent with the dummy key: the session's running agent is handed the key,
// else an agent of our own is started on our socket, which SSH_AUTH_SOCK then names.
void startAgent(const QString &pageant)
{
    // The agent is reached in one of two ways: "-a key" hands the key to one that answers,
    // "--permanent" with the key last starts a new one.
    const QString session = qEnvironmentVariable("SSH_AUTH_SOCK");
    QStringList args;
    if (!session.isEmpty() && socketAnswers(session)) {
        args = {QStringLiteral("-a"), SSHAgent::dummyKey()};
    } else {
        args = {QStringLiteral("--permanent")};
        const QString dir = windowmessage::privateDirectory();
        const QString own = dir.isEmpty() ? QString() : dir + QStringLiteral("/pageant.sock");
        // The agent an earlier start left running is reused: one agent per session.
        if (!own.isEmpty() && socketAnswers(own)) {
            // Set in this process so that the pageant started below, the later probes and other
            // child programs find the same agent.
            qputenv("SSH_AUTH_SOCK", QFile::encodeName(own));
            args = {QStringLiteral("-a"), SSHAgent::dummyKey()};
        } else if (!own.isEmpty()) {
            // Nothing answers at this name, so whatever is left there is stale; it is cleared
            // before the new agent puts its link in place.
            QFile::remove(own);
            args << QStringLiteral("--symlink") << own;
            qputenv("SSH_AUTH_SOCK", QFile::encodeName(own));
        }
        // The reuse branch above has replaced the arguments and already holds the key; only a new
        // agent still needs it, after its options.
        if (args.first() == QLatin1String("--permanent"))
            args << SSHAgent::dummyKey();
    }
    QProcess starter;
    starter.setProgram(pageant);
    starter.setArguments(args);
    starter.setStandardInputFile(QProcess::nullDevice());
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so a new agent outlives this program and a later start can reuse it. The result is
    // not looked at here; the constructor's probes tell whether an agent answers.
    starter.startDetached();
}

// Asks for the key list and drops the output: only a successful exit within timeoutMs counts as an
// answer.
bool probe(const QString &pageant, int timeoutMs)
{
    QProcess process;
    process.start(pageant, {QStringLiteral("-l")});
    waitForProcess(process, timeoutMs);
    if (process.state() == QProcess::NotRunning && succeeded(process))
        return true;
    if (process.state() != QProcess::NotRunning) {
        // A client still hanging at its limit is ended here, so that the next round starts with a
        // fresh one.
        process.kill();
        process.waitForFinished(100);
    }
    process.terminate();
    return false;
}

// Works on the text form of a key file, where "Public-Lines: 6" is followed by six lines of
// base64. Those lines are joined, decoded and hashed; a malformed or cut-off file gives an empty
// string.
QString sha256Fingerprint(const QList<QByteArray> &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith("Public-Lines:"))
            continue;
        bool ok = false;
        const int count = lines.at(i).mid(13).trimmed().toInt(&ok);
        // The last line read is i + count, so it must be a valid index: with the header at index 3
        // and a count of 6, index 9 is read and at least 10 lines are needed.
        if (!ok || count <= 0 || i + count >= lines.size())
            return QString();
        // Trimming also removes the carriage return that files with Windows line ends keep after
        // the split.
        QByteArray base64;
        for (int j = 1; j <= count; ++j)
            base64 += lines.at(i + j).trimmed();
        const QByteArray blob = QByteArray::fromBase64(base64);
        if (blob.isEmpty())
            return QString();
        // The agent lists the hash without base64 padding: 32 bytes give 43 characters, and a
        // trailing "=" would prevent a match.
        return QStringLiteral("SHA256:")
               + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::OmitTrailingEquals));
    }
    return QString();
}

// SSH-1 keys: MD5 over the modulus and the exponent, as the agent lists them.
QString md5Fingerprint(const QByteArray &data)
{
    // Adds up to 42, the offset of the modulus's two-byte bit count. The 33 is the 32-character
    // header line plus its NUL, which keyFingerprint has already matched.
    int at = 33 + 1 + 4 + 4; // header, cipher, reserved, bits
    QByteArray numbers;
    for (int n = 0; n < 2; ++n) {
        if (at + 2 > data.size())
            return QString();
        // Lengths are stored in bits and rounded up to whole bytes: 1024 gives 128, 1025 gives
        // 129.
        const int bytes = (qFromBigEndian<quint16>(data.constData() + at) + 7) / 8;
        at += 2;
        if (at + bytes > data.size())
            return QString();
        // Only the number's own bytes are hashed; the two-byte length before it is left out.
        numbers += data.mid(at, bytes);
        at += bytes;
    }
    return QString::fromLatin1(QCryptographicHash::hash(numbers, QCryptographicHash::Md5).toHex(':'));
}

} // namespace

namespace {
// Set while the constructor runs, since its waits let other code run that may need to know the
// agent is not ready yet.
bool agentStarting = false;
}

bool SSHAgent::starting()
{
    return agentStarting;
}

SSHAgent::SSHAgent(QObject *parent) : QProcess(parent)
{
    agentStarting = true;
    // Clears the flag on each way out, including the early returns after a message.
    const auto started = qScopeGuard([] { agentStarting = false; });
    const QString pageant = puttyTool(QStringLiteral("pageant"));
    const QString plink = puttyTool(QStringLiteral("plink"));
    const QString pscp = puttyTool(QStringLiteral("pscp"));
    const QString cannotConnect = QStringLiteral(")\n\nVelkor GUI will be unable to connect to Velkor.");
    if (!QFile::exists(pageant)) {
        showCritical(nullptr, QStringLiteral("Velkor GUI did not locate the ssh agent executable\n(") + pageant
                                  + cannotConnect);
        return;
    }
    if (!QFile::exists(plink)) {
        showCritical(nullptr, QStringLiteral("Velkor GUI did not locate the ssh executable\n(") + plink
                                  + cannotConnect);
        return;
    }
    if (!QFile::exists(dummyKey())) {
        showCritical(nullptr, QStringLiteral("Velkor GUI did not locate the file\n(") + dummyKey() + cannotConnect);
        return;
    }
    // Tested after the programs needed to connect, because a missing pscp affects only committing;
    // the agent is still not started without it.
    if (!QFile::exists(pscp)) {
        showCritical(nullptr, QStringLiteral("Velkor GUI did not locate the file \n(") + pscp
                                  + QStringLiteral(")\n\nVelkor GUI will be unable to commit the "
                                                   "configuration to the server."));
        return;
    }
    if (noAgentPlace()) {
        // No agent of our own could be reached: said once, with what to mend.
        if (std::exchange(windowmessage::privateDirectoryReported(), true))
            return;
        const QString place = windowmessage::privateDirectoryPlace();
        // cannotConnect begins with the ")" that closes the path in the other messages; no bracket
        // is open here, so mid(1) drops it.
        showCritical(nullptr, QStringLiteral("Unable to start ssh agent (pageant): Velkor GUI has no private "
                                             "folder for its socket.\n\n")
                                  + (place.isEmpty()
                                         ? QStringLiteral("Set XDG_RUNTIME_DIR to a folder of your own")
                                         : QStringLiteral("Make %1 a folder of your own that only you can use "
                                                          "(mode 0700)")
                                               .arg(place))
                                  + QStringLiteral(", or start Velkor GUI where SSH_AUTH_SOCK names a running "
                                                   "ssh agent.")
                                  + cannotConnect.mid(1));
        return;
    }
    startAgent(pageant);
    // Gives a new agent a moment to open its socket before the first probe.
    pause(200);
    bool answers = false;
    // Nine rounds with limits of 2, 3 and so on up to 10 seconds, 54 seconds at most for the
    // probes' waits. A client that fails quickly ends its round early, so the whole can be far
    // shorter.
    for (int t = 2000; t <= 10000 && !answers; t += 1000)
        answers = probe(pageant, int(t * timeScale));
    if (!answers) {
        showCritical(nullptr, QStringLiteral("Unable to start ssh agent (pageant.exe)."));
        return;
    }
    // The dummy key served only to start or reach the agent; it is taken out again once the agent
    // answers.
    unloadKey(dummyKey(), nullptr);
}

QString SSHAgent::dummyKey()
{
    return applicationDir() + QStringLiteral("/dummy.ppk");
}

// Ends only the key-use registration; the detached agent keeps running with its keys.
SSHAgent::~SSHAgent()
{
    unregisterKeyUse();
}

QStringList SSHAgent::askPassEnvironment() const
{
    // SSH_ASKPASS names this very program, so a child that needs a passphrase runs it again, and
    // that run inherits the VELKORGUI_ASKPASS mark.
    return environmentList
           + QStringList{QStringLiteral("VELKORGUI_ASKPASS=1"),
                         QStringLiteral("SSH_ASKPASS=") + QCoreApplication::applicationFilePath()};
}

// pscp is left out, as connecting works without it.
bool SSHAgent::toolsPresent()
{
    return QFile::exists(puttyTool(QStringLiteral("pageant")))
           && QFile::exists(puttyTool(QStringLiteral("plink"))) && QFile::exists(dummyKey());
}

QString SSHAgent::keyFingerprint(const QString &file)
{
    QFile f;
    QString why;
    if (!openRegularFile(f, file, QIODevice::ReadOnly, &why))
        return QString();
    // Reads at most 1 MiB, so a huge file named by mistake is not pulled into memory.
    const QByteArray data = f.read(1 << 20);
    if (data.startsWith("PuTTY-User-Key-File-"))
        return sha256Fingerprint(data.split('\n'));
    // The length is given explicitly and the NUL added by hand, since a plain C string would end
    // before it; together they make the 33 bytes md5Fingerprint skips.
    if (data.startsWith(QByteArray("SSH PRIVATE KEY FILE FORMAT 1.1\n", 32) + '\0'))
        return md5Fingerprint(data);
    return QString();
}

// The key file itself must be readable: without a fingerprint the answer is false even if the
// agent holds the key. It is false as well when the agent cannot be asked.
bool SSHAgent::isKeyLoaded(const QString &key)
{
    const QString fingerprint = keyFingerprint(slashForm(key));
    if (fingerprint.isEmpty())
        return false;
    QProcess process;
    process.start(puttyTool(QStringLiteral("pageant")),
                  {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256")});
    waitInSteps(process, QEventLoop::AllEvents);
    if (!succeeded(process))
        return false;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // Compares whole words of the line, so a fingerprint inside a longer word or a comment
        // does not count as a match.
        if (line.simplified().split(' ').contains(fingerprint.toUtf8()))
            return true;
    }
    return false;
}

bool SSHAgent::loadKey(const QString &key, QWidget *parent)
{
    // The box that named the missing folder said that nothing can connect until it is mended.
    if (windowmessage::privateDirectoryReported() && noAgentPlace())
        return false;
    if (isKeyLoaded(key)) {
        // False tells that the key was in the agent already and was not added by this call.
        registerKeyUse(key, false);
        return true;
    }
    const QString slash = slashForm(key);
    if (!QFile::exists(slash)) {
        showCritical(parent, QStringLiteral("SSH key file '") + slash + QStringLiteral("' does not exist."));
        return false;
    }
    QFile file;
    if (QString why; !openRegularFile(file, key, QIODevice::ReadOnly, &why)) {
        showCritical(parent, QStringLiteral("Cannot read the private key file\n(") + key + QStringLiteral(")\n") + why);
        return false;
    }
    QByteArray line = file.readLine();
    // A binary file can have a NUL in its first line; only the text before it is compared.
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    file.close();
    if (line.startsWith("SSH PRIVATE KEY FILE FORMAT 1.1")) {
        // accepted
    } else if (line.startsWith("--")) {
        // Catches headers such as "-----BEGIN", so that the user is told to convert the key
        // instead of getting the general message below.
        showCritical(parent,
                     QStringLiteral("The private key seems to be in the OpenSSH format. MS Windows version of "
                                    "the Velkor GUI can only use keys in the PuTTY format. Please, provide the "
                                    "GUI with a private key in the PuTTY format. You can use puttygen (UNIX or "
                                    "Windows version) to convert the key to the PuTTY format."));
        return false;
    } else if (!line.startsWith("PuTTY-User-Key-File")) {
        showCritical(parent, QStringLiteral("The private key does not seem to be in the PuTTY format.\nPlease, "
                                            "provide GUI with a private key in the PuTTY format."));
        return false;
    }
    QProcess process;
    // The passphrase is asked in the agent's own window, never on a terminal the client was
    // started from: in a session of its own the agent has none, and a background start is
    // not stopped by job control.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(puttyTool(QStringLiteral("pageant")),
                  {QStringLiteral("--gui-prompt"), QStringLiteral("-a"), keyArgument(key)});
    // Waits up to five minutes. Because setsid made the client the leader of its own process
    // group, the negative id in the kill below reaches the client and whatever it started in that
    // group.
    if (!waitForProcess(process, int(loadTimeoutMs * timeScale), QEventLoop::AllEvents, parent)) {
        // A prompt nobody answers: the agent and its window go.
        if (const pid_t agent = pid_t(process.processId()); agent > 0)
            ::kill(-agent, SIGKILL);
        // Collects the killed client, so that succeeded() below sees an abnormal end.
        process.waitForFinished(5000);
    }
    registerKeyUse(key, true);
    // The agent ends well also when the passphrase was cancelled: only the key's
    // fingerprint in its list tells that it was loaded.
    if (!succeeded(process) || !isKeyLoaded(key)) {
        showCritical(nullptr, QStringLiteral("Failed to load the private key to the agent."));
        return false;
    }
    return true;
}

// True means that the key is not found in the agent afterwards, so a key that was never loaded, or
// a missing pageant, also counts as success.
bool SSHAgent::unloadKey(const QString &key, QWidget *parent)
{
    const QString pageant = puttyTool(QStringLiteral("pageant"));
    if (!QFile::exists(pageant) || !isKeyLoaded(key))
        return true;
    const QString slash = slashForm(key);
    // A file that is already missing has no fingerprint and has returned true above; this message
    // appears only when the file goes away while the list is being fetched.
    if (!QFile::exists(slash)) {
        showCritical(parent, QStringLiteral("Unable to unload the key (%1) from ssh agent because the file does "
                                            "not exist.")
                                 .arg(slash));
        return false;
    }
    QProcess process;
    process.start(pageant, {QStringLiteral("-d"), keyArgument(key)});
    // Clicks and key presses are held back during the wait, so the user cannot start another
    // action in the middle of the removal.
    waitInSteps(process, QEventLoop::ExcludeUserInputEvents, parent);
    // The list is asked again instead of trusting the exit code of the removal.
    return !isKeyLoaded(key);
}

void SSHAgent::setTimeScale(double factor)
{
    timeScale = factor;
}
