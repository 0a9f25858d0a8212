#include "gui/transport/puttytools.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/temporaryfile.h"
#include "gui/transport/appdir.h"
#include "runtime/qt/codec.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Marks the descriptors first..last close-on-exec. Closed on exec rather than now: the
// process object still reports a failed start through a descriptor of its own.
void closeOnExec(unsigned first, unsigned last)
{
    if (first > last || ::close_range(first, last, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    rlimit limit{};
    const unsigned end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? unsigned(limit.rlim_cur)
                             : 65536U;
    for (unsigned fd = first; fd <= last && fd < end; ++fd)
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
}

// The child gets descriptors 0, 1 and 2 only, and `kept` where it is one.
void onlyStandardDescriptors(int kept = -1)
{
    if (kept >= 3) {
        closeOnExec(3, unsigned(kept) - 1);
        closeOnExec(unsigned(kept) + 1, ~0U);
    } else {
        closeOnExec(3, ~0U);
    }
}

// The tool ends with the client, also with one that was killed: in a session of its own
// no signal of the client's group reaches it, and nobody would read what it still fetches
// (a download would go on into a copy that went with the client). `client` is the pid
// taken before the fork.
void endWithClient(pid_t client)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The client went before the line above took effect.
    if (::getppid() != client)
        ::_exit(127);
}

} // namespace

QProcessEnvironment puttyEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    env.insert(QStringLiteral("PLINK_PROTOCOL"), QStringLiteral("ssh"));
    for (const QString &kept : {QStringLiteral("HOME"), QStringLiteral("SSH_AUTH_SOCK")}) {
        if (system.contains(kept))
            env.insert(kept, system.value(kept));
    }
    return env;
}

void preparePuttyProcess(QProcess *process)
{
    process->setProcessEnvironment(puttyEnvironment());
    process->setChildProcessModifier([client = ::getpid()] {
        ::setsid();
        endWithClient(client);
        onlyStandardDescriptors();
    });
}

void preparePuttyProcess(QProcess *process, const QString &program, const QList<QByteArray> &arguments, int output)
{
    // The output goes to a file the client opened itself, checked; the process opens none.
    if (output >= 0)
        process->setStandardOutputFile(QProcess::nullDevice());
    const QProcessEnvironment environment = puttyEnvironment();
    process->setProcessEnvironment(environment);
    // Everything the child needs is made here: after the fork it may only call exec.
    struct Exact
    {
        QList<QByteArray> storage;
        std::vector<char *> argv;
        std::vector<char *> envp;
        QByteArray path;
    };
    auto exact = std::make_shared<Exact>();
    exact->path = QFile::encodeName(program);
    exact->storage.append(exact->path);
    exact->storage.append(arguments);
    const qsizetype argc = exact->storage.size();
    for (const QString &name : environment.keys())
        exact->storage.append(QFile::encodeName(name) + '=' + QFile::encodeName(environment.value(name)));
    for (qsizetype i = 0; i < exact->storage.size(); ++i)
        (i < argc ? exact->argv : exact->envp).push_back(exact->storage[i].data());
    exact->argv.push_back(nullptr);
    exact->envp.push_back(nullptr);
    process->setChildProcessModifier([exact, output, client = ::getpid()] {
        ::setsid();
        endWithClient(client);
        if (output >= 0)
            ::dup2(output, STDOUT_FILENO);
        onlyStandardDescriptors();
        ::execve(exact->path.constData(), exact->argv.data(), exact->envp.data());
        // It did not start: the process's own start of the same program (given no arguments,
        // so it names no file) fails the same way and reports it.
    });
}

void prepareConsoleEnvironment(QProcess *process)
{
    QProcessEnvironment env = puttyEnvironment();
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    static const QStringList display{QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY"),
                                     QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XDG_RUNTIME_DIR"),
                                     QStringLiteral("LANG"), QStringLiteral("LANGUAGE")};
    for (const QString &name : system.keys())
        if (display.contains(name) || name.startsWith(QLatin1String("LC_")))
            env.insert(name, system.value(name));
    process->setProcessEnvironment(env);
}


void keepOnlyStandardDescriptors(QProcess *process)
{
    process->setChildProcessModifier([] { onlyStandardDescriptors(); });
}

QString plinkTool()
{
    const QString plink = puttyTool(QStringLiteral("plink"));
    if (!QFile::exists(plink)) {
        showCritical(nullptr, QStringLiteral("Cannot connect: Cannot locate executable \n") + applicationDir() +
                                  QStringLiteral("/plink"));
    }
    return plink;
}

PasswordFile::PasswordFile(const QString &password)
{
    QByteArray path = QFile::encodeName(temporaryFolder() + QLatin1String("/velkor-pw-XXXXXX"));
    fd = ::mkostemp(path.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return;
    ::unlink(path.constData());
    const QByteArray bytes = password.toUtf8() + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            release();
            return;
        }
        written += n;
    }
    ::lseek(fd, 0, SEEK_SET);
}

PasswordFile::~PasswordFile()
{
    release();
}

QString PasswordFile::argument() const
{
    return QStringLiteral("/dev/fd/%1").arg(fd);
}

void PasswordFile::attach(QProcess *process) const
{
    const int inherited = fd;
    process->setChildProcessModifier([inherited, client = ::getpid()] {
        ::setsid();
        endWithClient(client);
        onlyStandardDescriptors(inherited);
        if (inherited >= 0)
            ::fcntl(inherited, F_SETFD, 0);
    });
}

void PasswordFile::release()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString withoutHostKeyQuestion(const QString &said)
{
    // From the tool's advice on what to type to the end of its question "(y/n, ...)".
    static const QRegularExpression question(
        QStringLiteral("(?:^|\\n)[ \\t]*If you (?:were expecting this change|trust this host)[\\s\\S]*?"
                       "\\(y/n[^)]*\\)[ \\t]*"));
    QString text = said;
    text.replace(question, QStringLiteral("\n"));
    return text.trimmed();
}
