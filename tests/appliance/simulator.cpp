/*
 * Runs a simulated appliance for tests: a folder tree built by a script, an sshd that serves it,
 * and an ssh-agent holding the test user's key. Construction points HOME at a temporary folder and
 * builds the tree there, startServer() brings up the agent, sshd and key in that order, and the
 * destructor takes it all down and restores the environment. Between those, tests steer the
 * appliance through small files in its tree and read its logs back. Processes are tracked through
 * /proc, since sessions can outlive the server that began them. ModalAnswerer answers the dialogs
 * that the code under test opens meanwhile.
 */
#include "tests/appliance/simulator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

QString ApplianceSimulator::scriptsDir()
{
    return QStringLiteral(VELKOR_APPLIANCE_DIR);
}

QString ApplianceSimulator::anotherClientProgram()
{
    return QStringLiteral(VELKOR_ANOTHER_CLIENT);
}

// HOME and SSH_AUTH_SOCK are changed for the whole test process, so that the programs it starts
// inherit them. Both are saved before the early return, because the destructor puts them back even
// when the temporary folder could not be made.
ApplianceSimulator::ApplianceSimulator()
{
    savedHome = qgetenv("HOME");
    savedAgent = qgetenv("SSH_AUTH_SOCK");
    if (!dir.isValid())
        return;
    qputenv("HOME", QFile::encodeName(dir.path()));
    qunsetenv("SSH_AUTH_SOCK");
    // plink keeps its host keys in ~/.putty of the account, whatever HOME says, unless
    // $HOME/.config/putty exists: without it every run shares one cache, and a port used again
    // meets the key of an earlier server.
    QDir().mkpath(dir.path() + QStringLiteral("/.config/putty"));
    // QProcess::execute() gives a negative number when the script cannot start or crashes, so only
    // a script that ran and exited 0 makes the appliance valid.
    valid = QProcess::execute(scriptsDir() + QStringLiteral("/make-root"),
                              {dir.path() + QStringLiteral("/appliance"), QStringLiteral(VELKOR_SIM_ENTER),
                               QStringLiteral(VELKOR_SIM_LOCKF)}) == 0;
}

// The live processes of the appliance STATE, found by their environment, with their
// command lines (words joined by blanks). A zombie runs nothing and writes nothing.
static QList<QPair<pid_t, QString>> processesOf(const QString &state)
{
    // Compared below with whole NAME=value entries of the environment, so a state at /tmp/a does
    // not match the processes of one at /tmp/ab.
    const QByteArray mark = "VELKOR_SIM_STATE=" + QFile::encodeName(state);
    const QString self = QString::number(::getpid());
    QList<QPair<pid_t, QString>> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t id = pid.toInt(&number);
        // The test itself is left out, since callers send SIGKILL to what is found here.
        if (!number || pid == self)
            continue;
        // A process may end between the listing and this open; it is then simply not reported.
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) S ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // The last parenthesis closes the name whatever the name holds: in "12 (a) b) S 1" the
        // state letter is two characters after it, at close + 2.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || line.mid(close + 2, 1) == "Z")
            continue;
        QFile environment(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(mark))
            continue;
        QFile commandLine(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        QByteArray words = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
        // The kernel ends each argument with a NUL. The last one is dropped first, so "ls\0-l\0"
        // becomes "ls -l" without a trailing blank.
        if (words.endsWith('\0'))
            words.chop(1);
        found.append({id, QString::fromUtf8(words.replace('\0', ' '))});
    }
    return found;
}

// The processes of sessions that outlived their client (a command given up on, a session
// of a server that has stopped), which still write into the state: they are ended, and
// waited for, before it goes. SPARED (the server) is left running.
static void endSessionsOf(const QString &state, qint64 spared = 0)
{
    QDeadlineTimer deadline(60000);
    // One pass is not enough: a process may have started another after the listing, and a killed
    // one stays listed until it is gone or a zombie. The scan is repeated until it finds nothing,
    // or until the minute is over, when it returns without a word.
    for (;;) {
        QList<QPair<pid_t, QString>> left = processesOf(state);
        left.removeIf([spared](const QPair<pid_t, QString> &process) { return process.first == spared; });
        for (const auto &process : left)
            ::kill(process.first, SIGKILL);
        if (left.isEmpty() || deadline.hasExpired())
            return;
        QThread::msleep(20);
    }
}

QStringList ApplianceSimulator::runningCommands() const
{
    QStringList lines;
    // The processes are matched by the text of this path, so symbolic links are resolved first.
    // The result is empty when the folder does not exist, and no search is made then.
    const QString state = QFileInfo(dir.path() + QStringLiteral("/appliance")).canonicalFilePath();
    if (!state.isEmpty())
        for (const auto &process : processesOf(state))
            lines << process.second;
    return lines;
}

// WORDS is a prefix of the command line as runningCommands() shows it, so "sleep 1" also matches
// "sleep 10". Gives the number of processes the signal was sent to; it does not wait for them to
// be gone.
int ApplianceSimulator::killCommands(const QString &words) const
{
    int killed = 0;
    const QString state = QFileInfo(dir.path() + QStringLiteral("/appliance")).canonicalFilePath();
    if (!state.isEmpty())
        for (const auto &process : processesOf(state))
            if (process.second.startsWith(words) && ::kill(process.first, SIGKILL) == 0)
                ++killed;
    return killed;
}

// Returns once the marked processes other than the server's own are gone, or when the limit of
// endSessionsOf() is reached. Without a server, 0 is passed, which is no listed process, so none
// is spared.
void ApplianceSimulator::cutConnections() const
{
    const QString state = QFileInfo(dir.path() + QStringLiteral("/appliance")).canonicalFilePath();
    if (!state.isEmpty())
        endSessionsOf(state, server ? server->processId() : 0);
}

// The session processes ("sshd: USER@notty") below the server SERVER. By their parents: a
// session's sshd writes its title over its environment.
static QList<pid_t> sessionsOf(qint64 server)
{
    // Parents are kept for all live processes, not just for the sshd ones, so that the climb below
    // can pass through whatever stands between a session and the server.
    QHash<pid_t, pid_t> parents;
    QHash<pid_t, QByteArray> titles;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t id = pid.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // After the name come the state and the parent's pid: "S 100 ..." gives "S" and 100.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields.at(0) == "Z")
            continue;
        parents.insert(id, pid_t(fields.at(1).toInt()));
        QFile commandLine(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly))
            titles.insert(id, commandLine.readAll());
    }
    QList<pid_t> found;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        if (!it.value().startsWith("sshd: ") || !it.value().contains('@'))
            continue;
        // Climbs from the session's parent. With 300 below 200 below the server 100, it looks at
        // 200, then 100, and takes 300. A pid missing from the table yields 0, which ends the
        // climb, as pid 1 does. The server is not its own ancestor and so is not taken.
        for (pid_t up = parents.value(it.key()); up > 1; up = parents.value(up))
            if (up == server) {
                found << it.key();
                break;
            }
    }
    return found;
}

void ApplianceSimulator::killSessions() const
{
    if (!server)
        return;
    const qint64 daemon = server->processId();
    QDeadlineTimer deadline(30000);
    // Listed anew after each round, so a session that appears while others are being killed is
    // caught too, for up to thirty seconds.
    for (QList<pid_t> left = sessionsOf(daemon); !left.isEmpty() && !deadline.hasExpired(); left = sessionsOf(daemon)) {
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        QThread::msleep(20);
    }
}

// Signals the sessions that exist at the moment of the call; one begun later is not stopped. A
// stopped session keeps its connection open but says nothing until it is continued.
void ApplianceSimulator::stopSessions(bool stop) const
{
    if (server)
        for (pid_t pid : sessionsOf(server->processId()))
            ::kill(pid, stop ? SIGSTOP : SIGCONT);
}

// Stops the server process alone, not the sessions below it. The kernel can still complete TCP
// connections to the listening port, so a new client may connect and then wait for an answer.
void ApplianceSimulator::stopListening(bool stop) const
{
    if (server)
        ::kill(pid_t(server->processId()), stop ? SIGSTOP : SIGCONT);
}

// The owner is the first line of the lock file. The result is empty when there is no file, or no
// newline in it yet.
QString ApplianceSimulator::configLockOwner() const
{
    const QByteArray lock = readFile(QStringLiteral("/.sim/cml.lock"));
    return QString::fromUtf8(lock.left(lock.indexOf('\n')));
}

QStringList ApplianceSimulator::stepLog() const
{
    QFile file(dir.path() + QStringLiteral("/appliance/steps.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Pairs the lines by pid: "start 41 cp a b" and "end 41 0" give one step with the words "cp a b"
// and the end "0". Steps stay in the order of their starts, and one that has not ended keeps a
// null end.
QList<ApplianceSimulator::Step> ApplianceSimulator::stepsOf(const QStringList &log)
{
    QList<Step> steps;
    // Holds places in the list rather than pointers, which an append could invalidate. A second
    // start under the same pid replaces the place, so the next end goes to the newer step.
    QHash<QString, qsizetype> open;
    for (const QString &line : log) {
        const QString pid = line.section(QLatin1Char(' '), 1, 1);
        if (line.startsWith(QLatin1String("start "))) {
            // A command killed outright leaves no end; its pid may start another.
            open.insert(pid, steps.size());
            steps.append({pid, line.section(QLatin1Char(' '), 2), QString()});
        } else if (line.startsWith(QLatin1String("end "))) {
            // An end whose start is not in the log is passed over.
            if (const auto it = open.constFind(pid); it != open.cend()) {
                steps[*it].end = line.section(QLatin1Char(' '), 2);
                open.erase(it);
            }
        }
    }
    return steps;
}

// The expression may match anywhere in the step's words; anchor it to match the whole command.
QList<ApplianceSimulator::Step> ApplianceSimulator::steps(const QRegularExpression &words) const
{
    QList<Step> matching;
    for (const Step &step : stepsOf(stepLog()))
        if (words.match(step.words).hasMatch())
            matching.append(step);
    return matching;
}

// The order matters: the server goes first so that it begins no new sessions, then the sessions
// still writing, then the folder, and the environment last.
ApplianceSimulator::~ApplianceSimulator()
{
    stopServer();
    if (dir.isValid()) {
        const QString state = QFileInfo(dir.path() + QStringLiteral("/appliance")).canonicalFilePath();
        if (!state.isEmpty())
            endSessionsOf(state);
        // By bytes: QDir gives up on a name that is not UTF-8 (a test's Latin-1 file name).
        dir.setAutoRemove(false);
        // The form with an error code does not throw on a file system error, which would end the
        // program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir.path()).toStdString()), ignored);
    }
    qputenv("HOME", savedHome);
    // An empty saved value stands for a variable that was unset or empty; either way it is unset
    // again.
    if (savedAgent.isEmpty())
        qunsetenv("SSH_AUTH_SOCK");
    else
        qputenv("SSH_AUTH_SOCK", savedAgent);
}

// APPLIANCEPATH has to begin with a slash, as the parts are only strung together. An empty one
// gives the root of the tree.
QString ApplianceSimulator::hostPath(const QString &appliancePath) const
{
    return dir.path() + QStringLiteral("/appliance") + appliancePath;
}

void ApplianceSimulator::writeFile(const QString &appliancePath, const QByteArray &contents) const
{
    const QString path = hostPath(appliancePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

// A missing file and an empty one both give empty contents; readFileBytes() tells them apart.
QByteArray ApplianceSimulator::readFile(const QString &appliancePath) const
{
    QFile file(hostPath(appliancePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The appliance's part of the path is never turned into a QString, so a name that is not valid
// UTF-8 keeps its exact bytes.
QByteArray ApplianceSimulator::hostPathBytes(const QByteArray &appliancePath) const
{
    return QFile::encodeName(hostPath(QString())) + appliancePath;
}

void ApplianceSimulator::writeFileBytes(const QByteArray &appliancePath, const QByteArray &contents) const
{
    const QByteArray path = hostPathBytes(appliancePath);
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    // write() may take fewer bytes than offered, so it goes on from where the last call stopped,
    // until all is written or a call fails.
    for (qsizetype done = 0; done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

QByteArray ApplianceSimulator::readFileBytes(const QByteArray &appliancePath) const
{
    const int fd = ::open(hostPathBytes(appliancePath).constData(), O_RDONLY);
    if (fd < 0)
        return QByteArray();
    // Empty but not null, so that isNull() is true only for a file that could not be opened.
    QByteArray contents("");
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        contents.append(buffer, n);
    ::close(fd);
    return contents;
}

static QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline that ends the last line would leave an empty one: "a\n\nb\n" gives "a", "" and
    // "b". Blank lines within the text are kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ApplianceSimulator::setCapabilities(const QStringList &lines) const
{
    writeFile(QStringLiteral("/capabilities"), lines.join(QLatin1Char('\n')).toUtf8() + "\n");
}

// Call it before startServer(), which reads privateRoot when it starts sshd; a server already
// running is not changed. ERROR is written only on failure.
bool ApplianceSimulator::prepareTrial(QString *error)
{
    const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
    QFile sample(QStringLiteral(VELKOR_SAMPLE_CONFIGURATION));
    if (!sample.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the sample configuration ") + sample.fileName() + QStringLiteral(": ") +
                 sample.errorString();
        return false;
    }
    writeFile(conf, sample.readAll());
    QProcess ci;
    ci.setProcessChannelMode(QProcess::MergedChannels);
    // -l checks the file in and leaves a locked working copy, where a plain ci would remove it.
    // The -t- and -m texts keep ci from asking for a description and a log message.
    ci.start(QStringLiteral("ci"), {QStringLiteral("-l"), QStringLiteral("-q"), QStringLiteral("-t-Sample configuration"),
                                    QStringLiteral("-mSample configuration"), hostPath(conf)});
    if (!ci.waitForFinished(120000) || ci.exitStatus() != QProcess::NormalExit || ci.exitCode() != 0) {
        *error = QStringLiteral("cannot check the sample configuration in: ") + QString::fromLocal8Bit(ci.readAll());
        return false;
    }
    setCapabilities({QStringLiteral("CAPA + ZEVCI"), QStringLiteral("CMLK-811-I CML_FILE_LOCKS"),
                     QStringLiteral("CAPA SHOWAPP_COLUMN TAGS"), QStringLiteral("CAPA SHOWAPP_COLUMN STAT"),
                     QStringLiteral("CAPA PS_OUT_UNIFIED"), QStringLiteral("CAPA CMD_RUR_XMLGEN")});
    writeFile(QStringLiteral("/var/log/messages"),
              "Dec 24 10:00:01 fw1 syslogd: restart\n"
              "Dec 24 10:00:02 fw1 zidur[101]: started\n");
    privateRoot = true;
    return true;
}

// Turns a command into the name of its answer file: "cat  /etc/rc.conf" becomes
// "cat__etc_rc.conf". Runs of blanks count as one. The hold, noterm and delay marks of a command
// are this name with a suffix.
static QString answerPath(const QString &command)
{
    QString key = command.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('_'));
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("/.sim/answer/") + key;
}

void ApplianceSimulator::setAnswer(const QString &command, int exitCode, const QByteArray &output) const
{
    // The first line is the exit code and the rest is the output, closed with a newline: 1 and
    // "no" give "1\nno\n", while 1 and no output give "1\n".
    QByteArray text = QByteArray::number(exitCode) + '\n' + output;
    if (!output.isEmpty() && !output.endsWith('\n'))
        text += '\n';
    writeFile(answerPath(command), text);
}

// Removes the answer alone; the command's marks are files of their own and stay until their own
// methods remove them.
void ApplianceSimulator::clearAnswer(const QString &command) const
{
    QFile::remove(hostPath(answerPath(command)));
}

void ApplianceSimulator::holdAnswer(const QString &command, bool hold) const
{
    const QString path = hostPath(answerPath(command) + QStringLiteral(".hold"));
    if (hold)
        writeFile(answerPath(command) + QStringLiteral(".hold"), QByteArray());
    else
        QFile::remove(path);
}

// Counts the files beside the answer that are named after it with ".waiting." and anything more;
// none, or no such folder, gives 0.
int ApplianceSimulator::waitingOn(const QString &command) const
{
    const QString path = hostPath(answerPath(command));
    const QFileInfo file(path);
    return int(QDir(file.path()).entryList({file.fileName() + QStringLiteral(".waiting.*")}, QDir::Files).size());
}

void ApplianceSimulator::ignoreTerm(const QString &command, bool ignore) const
{
    const QString mark = answerPath(command) + QStringLiteral(".noterm");
    if (ignore)
        writeFile(mark, QByteArray());
    else
        QFile::remove(hostPath(mark));
}

void ApplianceSimulator::delayAnswer(const QString &command, int milliseconds) const
{
    const QString delay = answerPath(command) + QStringLiteral(".delay");
    // Written in seconds with three decimals, so 1500 becomes "1.500". Zero or less takes the
    // delay away.
    if (milliseconds > 0)
        writeFile(delay, QByteArray::number(milliseconds / 1000.0, 'f', 3) + '\n');
    else
        QFile::remove(hostPath(delay));
}

void ApplianceSimulator::addSlave(const QString &name) const
{
    const QString relay = hostPath(QStringLiteral("/home/_zidur/") + name + QStringLiteral(".sh"));
    // QFile::copy() does not overwrite, so an earlier relay of that name has to go first.
    QFile::remove(relay);
    QFile::copy(hostPath(QStringLiteral("/home/_zidur/fw2.sh")), relay);
    QFile::setPermissions(relay, QFile::permissions(hostPath(QStringLiteral("/home/_zidur/fw2.sh"))));
}

// The flag stands for the absence of a connection: a slave with no file here counts as connected.
void ApplianceSimulator::setSlaveConnected(const QString &name, bool connected) const
{
    const QString flag = QStringLiteral("/.sim/disconnected/") + name;
    if (connected)
        QFile::remove(hostPath(flag));
    else
        writeFile(flag, QByteArray());
}

void ApplianceSimulator::setClusterStatus(const QByteArray &contents) const
{
    if (contents.isEmpty())
        QFile::remove(hostPath(QStringLiteral("/var/run/doderoz.status")));
    else
        writeFile(QStringLiteral("/var/run/doderoz.status"), contents);
}

QStringList ApplianceSimulator::commandLog() const
{
    return readLines(hostPath(QStringLiteral("/commands.log")));
}

// This folder is what HOME names for the programs the tests start. It holds the appliance's tree
// but lies outside it, so hostPath() does not lead here.
void ApplianceSimulator::writeHome(const QString &name, const QByteArray &contents) const
{
    QFile file(dir.path() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}

void ApplianceSimulator::setPlinkMode(const QString &mode) const
{
    writeHome(QStringLiteral("plink.mode"), mode.toUtf8());
}

void ApplianceSimulator::setPscpMode(const QString &mode) const
{
    writeHome(QStringLiteral("pscp.mode"), mode.toUtf8());
}

QStringList ApplianceSimulator::plinkLog() const
{
    return readLines(dir.path() + QStringLiteral("/plink.log"));
}

// Undoes bash's %q for the simple forms the fake plink's log holds.
static QStringList unquoteWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' ')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            word += line.at(++i);
            inWord = true;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = line.indexOf(QLatin1Char('\''), i + 1);
            word += line.mid(i + 1, end - i - 1);
            // Moves to the closing quote, which the loop's own step then passes.
            i = end;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QList<QStringList> ApplianceSimulator::starts(const QString &tool) const
{
    QList<QStringList> starts;
    for (const QString &line : readLines(dir.path() + QLatin1Char('/') + tool + QStringLiteral(".log"))) {
        // Other lines of the log are skipped. The blank after ARGS opens no word, so it needs no
        // trimming.
        if (line.startsWith(QLatin1String("ARGS")))
            starts << unquoteWords(line.mid(4));
    }
    return starts;
}

QString ApplianceSimulator::userKey() const
{
    return dir.path() + QStringLiteral("/ssh/user.ppk");
}

// Port 0 lets the kernel choose. The port is free again as soon as the probe is destroyed, so
// another process may take it before sshd binds; startServer() tries again for that reason. Gives
// 0 when nothing could be bound.
static int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool ApplianceSimulator::startServerOrSay()
{
    QString why;
    if (isValid() && startServer(&why))
        return true;
    std::fprintf(stderr, "no appliance: %s\n", qPrintable(why));
    return false;
}

// WANTEDPORT 0 takes a free port, anything else is used for every attempt. On failure ERROR says
// why, and what was already started keeps running until stopServer() or the destructor ends it.
bool ApplianceSimulator::startServer(QString *error, int wantedPort)
{
    QString sock = dir.path() + QStringLiteral("/agent.sock");
    // A socket's path has room for about a hundred bytes: under a long TMPDIR the agent's goes
    // into a short folder of its own, the same for every start.
    if (QFile::encodeName(sock).size() > 100) {
        if (!socketDir)
            socketDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velkor-agent-XXXXXX"));
        if (!socketDir->isValid()) {
            *error = QStringLiteral("no short folder for the agent's socket: ") + socketDir->errorString();
            return false;
        }
        sock = socketDir->path() + QStringLiteral("/agent.sock");
    }
    // Left by an agent of an earlier start: the new one binds there again.
    QFile::remove(sock);
    agent = std::make_unique<QProcess>();
    agent->setProcessChannelMode(QProcess::MergedChannels);
    // -D keeps the agent in the foreground, so it stays the child that stopServer() can end.
    agent->start(QStringLiteral("ssh-agent"), {QStringLiteral("-D"), QStringLiteral("-a"), sock});
    // Limits are generous: on a machine whose every core is busy a start takes many seconds.
    QDeadlineTimer agentDeadline(60000);
    while (!QFileInfo::exists(sock) && !agentDeadline.hasExpired())
        QThread::msleep(20);
    if (!QFileInfo::exists(sock)) {
        *error = QStringLiteral("ssh-agent did not start");
        return false;
    }
    // Set once the socket exists and before the programs below start, as they inherit it: pageant
    // finds the agent to load through this variable.
    qputenv("SSH_AUTH_SOCK", QFile::encodeName(sock));

    // A new attempt only when sshd ended (the probed port was taken in between); a slow
    // start is waited for, not abandoned.
    for (int attempt = 0; attempt < 5 && !server; ++attempt) {
        const int port = wantedPort ? wantedPort : freePort();
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        if (privateRoot) {
            // A process environment replaces the inherited one whole, so it starts from a copy of
            // the current one, with the HOME and SSH_AUTH_SOCK set here.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VELKOR_SIM_PRIVATE_ROOT"), QStringLiteral("1"));
            process->setProcessEnvironment(environment);
        }
        process->start(scriptsDir() + QStringLiteral("/sshd"),
                       {dir.path() + QStringLiteral("/ssh"), QString::number(port),
                        dir.path() + QStringLiteral("/appliance")});
        QByteArray said;
        QDeadlineTimer deadline(180000);
        // The output is gathered because the message may arrive in pieces. The short waits let the
        // loop notice an sshd that has ended long before the three minutes are over.
        while (!said.contains("Server listening") && process->state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process->waitForReadyRead(200);
            said += process->readAll();
        }
        if (said.contains("Server listening")) {
            serverSaid += said;
            server = std::move(process);
            serverPort = port;
            break;
        }
        // Asked before the kill below, after which an ended sshd and a slow one would look the
        // same.
        const bool ended = process->state() == QProcess::NotRunning;
        *error = QStringLiteral("sshd did not start") +
                 (ended ? QString() : QStringLiteral(" within three minutes")) +
                 (said.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(said));
        process->kill();
        process->waitForFinished(5000);
        if (!ended)
            break;
    }
    if (!server)
        return false;

    QProcess add;
    add.start(QStringLiteral("pageant"), {QStringLiteral("-a"), userKey()});
    // Without the key in the agent the start counts as failed, even though sshd is already
    // listening.
    if (!add.waitForFinished(120000) || add.exitCode() != 0) {
        *error = QStringLiteral("pageant -a failed: ") + QString::fromLocal8Bit(add.readAllStandardError());
        return false;
    }
    return true;
}

// Counts the logins in all the server output read so far. stopServer() does not clear that text,
// so logins of an earlier server still count; compare two values to see what one action added.
int ApplianceSimulator::logins() const
{
    if (server) {
        // Its log may still wait in the pipe.
        while (server->waitForReadyRead(0))
            ;
        serverSaid += server->readAll();
    }
    return int(serverSaid.count("Accepted publickey for "));
}

void ApplianceSimulator::stopServer()
{
    // A server stopped by stopListening(true) would not act on the terminate request, so it is
    // continued first.
    stopListening(false);
    for (std::unique_ptr<QProcess> *process : {&server, &agent}) {
        if (!*process)
            continue;
        (*process)->terminate();
        if (!(*process)->waitForFinished(5000)) {
            (*process)->kill();
            (*process)->waitForFinished(5000);
        }
        // Leaves the pointer null, which startServer() needs in order to start a new server.
        process->reset();
    }
    serverPort = 0;
}

// Unlike stopServer(), this also ends the commands that outlived their sessions. The tree stays on
// disk, so a later startServer() serves the same state.
void ApplianceSimulator::stopAppliance()
{
    stopServer();
    const QString state = QFileInfo(dir.path() + QStringLiteral("/appliance")).canonicalFilePath();
    if (!state.isEmpty())
        endSessionsOf(state);
}

bool canRunAppliance(QString *why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("the simulated appliance needs root");
        return false;
    }
    // Tried for real, because root inside a container may still be refused a mount namespace. A
    // missing unshare also gives a nonzero result.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0) {
        *why = QStringLiteral("no private mount namespaces here");
        return false;
    }
    return true;
}

// The first function picks the kinds of dialog to deal with, the second answers them. A new kind
// needs a branch in answerShown() as well as a place in this test.
ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton answer)
    : answer(answer),
      shown([](QWidget *w) { return qobject_cast<QMessageBox *>(w) || qobject_cast<QInputDialog *>(w) ||
                                    qobject_cast<QFileDialog *>(w) || qobject_cast<QProgressDialog *>(w); },
            [this](QWidget *w) { answerShown(w); })
{
}

void ModalAnswerer::answerShown(QWidget *widget)
{
    if (auto *box = qobject_cast<QMessageBox *>(widget)) {
        // The three lists grow together, so the same index in each belongs to the same box.
        texts << box->text();
        titles << box->windowTitle();
        formats << box->textFormat();
        QAbstractButton *button = box->button(answer);
        // A box without the wanted button gets its first one clicked, so that it does not stay
        // open and block the test.
        if (!button)
            button = box->buttons().value(0);
        button->click();
    } else if (auto *input = qobject_cast<QInputDialog *>(widget)) {
        inputLabels << input->labelText();
        if (cancelInput) {
            input->reject();
        } else {
            // The text has to be in place before accept(), which closes the dialog with the value
            // it then holds.
            input->setTextValue(inputText);
            input->accept();
        }
    } else if (auto *chooser = qobject_cast<QFileDialog *>(widget)) {
        chooser->reject();
    } else if (auto *progress = qobject_cast<QProgressDialog *>(widget)) {
        // Otherwise the progress dialog is left alone and the work behind it goes on.
        if (cancelProgress)
            progress->cancel();
    }
}
