#include "gui/kit/temporaryfile.h"

#include "gui/kit/localfiles.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString folderPattern = QStringLiteral("velkor-gui-??????");
const QString lockName = QStringLiteral(".lock");

// The folders of this account's clients that ended without removing theirs (a SIGKILL, a
// crash). A folder whose lock a live client holds stays; one without a lock yet is being
// made by a client starting now.
void removeDeadFolders(const QString &own)
{
    const QDir temp(temporaryFolder());
    const QStringList names = temp.entryList({folderPattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = temp.filePath(name);
        struct stat st;
        if (path == own || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        const QString lockPath = path + QLatin1Char('/') + lockName;
        if (!QFileInfo::exists(lockPath))
            continue;
        QLockFile lock(lockPath);
        // Stale only when its client is gone, however old.
        lock.setStaleLockTime(0);
        if (lock.tryLock(0))
            QDir(path).removeRecursively();
    }
}

// Where no folder of the client's own can be made or locked: a path below a device, in
// which nothing can be made (by root neither), so that every copy fails and says so.
const QString unavailableFolder = QStringLiteral("/dev/null/velkor-gui");

struct PrivateFolder
{
    // Made on first use. A folder whose lock could not be written (a full temporary
    // folder) goes at once, as no start would ever sweep it after a kill; the next use
    // tries again.
    QString path()
    {
        const QMutexLocker hold(&mutex);
        if (dir)
            return dir->path();
        auto made = std::make_unique<QTemporaryDir>(temporaryFolder() + QStringLiteral("/velkor-gui-XXXXXX"));
        if (!made->isValid()) {
            why = made->errorString();
            return unavailableFolder;
        }
        auto taken = std::make_unique<QLockFile>(made->filePath(lockName));
        taken->setStaleLockTime(0);
        if (!taken->tryLock(0)) {
            // The lock says no more than that it failed; a full disk is the common cause.
            why = fileSystemFull(made->path()) ? QString::fromLocal8Bit(::strerror(ENOSPC))
                                               : QStringLiteral("its lock cannot be written");
            return unavailableFolder;
        }
        why.clear();
        dir = std::move(made);
        lock = std::move(taken);
        removeDeadFolders(dir->path());
        return dir->path();
    }
    // The lock goes first, then the folder with everything in it.
    ~PrivateFolder() { lock.reset(); }

    // Why the last try made no folder.
    QString problem()
    {
        const QMutexLocker hold(&mutex);
        return why;
    }

    QMutex mutex;
    QString why;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QLockFile> lock;
};

QString defaultTemplate()
{
    return privateCopyDir() + QStringLiteral("/VelkorGUItmp");
}

int signalPipe[2] = {-1, -1};
bool signalled = false;
volatile sig_atomic_t signalsCaught = 0;

// Past these the end no longer waits for the windows' closes: the loops they wait in end;
// a thread that never gets back to one (blocked, or a close that never returns) ends with
// the process by the alarm's own default action.
constexpr int closeGraceMsecs = 30000;
constexpr unsigned hardEndSeconds = 60;

// The signal's own action again, as for a program that does not catch it.
void restoreDefault(int signal)
{
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
}

void onTerminationSignal(int signal)
{
    const int saved = errno;
    const bool again = signalsCaught != 0;
    signalsCaught = 1;
    if (again) {
        // Asked again: the client ends now, as the signal ends a program that does not
        // catch it. The tools it started follow it by their own death signal.
        restoreDefault(signal);
        ::raise(signal);
        errno = saved;
        return;
    }
    restoreDefault(SIGALRM);
    ::alarm(hardEndSeconds);
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// SIGABRT: sent by another process (kill -ABRT), an end asked for as SIGTERM is. Raised by
// this process itself (a failed assertion, a heap found broken, Qt's fatal message) it is no
// request: nothing of the process can be trusted then, a close would run Qt code and commands
// on that state, so it ends at once as the signal ends a program that does not catch it. The
// lock its editor held stays on the appliance, as after a crash; the tools it started follow
// it by their death signal, and the next start removes its private folder.
void onAbortSignal(int signal, siginfo_t *info, void *)
{
    if (info && info->si_code <= 0 && info->si_pid != ::getpid()) {
        onTerminationSignal(signal);
        return;
    }
    restoreDefault(SIGABRT);
    // Delivered once this handler returns: the signal is blocked while it runs.
    ::raise(SIGABRT);
}

void endOnSignal()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    signalled = true;
    // Every event loop ends, also a dialog's; the ones started after it end at once.
    QCoreApplication::exit(0);
}

} // namespace

QString temporaryFolder()
{
    // Empty where TMPDIR names a folder that is not there: the machine's own then, never
    // the root folder.
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? QStringLiteral("/tmp") : temp;
}

namespace {

PrivateFolder &privateFolder()
{
    static PrivateFolder folder;
    return folder;
}

} // namespace

QString privateCopyDir()
{
    return privateFolder().path();
}

QString privateCopyDirProblem()
{
    return privateFolder().problem();
}

bool terminationRequested()
{
    // From the signal on, also before the event loop took it: long work stops for it.
    return signalled || signalsCaught > 0;
}

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The handler only writes a byte: the quit itself happens in the event loop.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, endOnSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
    struct sigaction onAbort = {};
    onAbort.sa_sigaction = onAbortSignal;
    sigemptyset(&onAbort.sa_mask);
    onAbort.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(SIGABRT, &onAbort, nullptr);
}

void closeAfterTermination(const std::function<void()> &closeWindows)
{
    static bool closed = false;
    if (!terminationRequested() || closed)
        return;
    closed = true;
    // Out of every loop now, so that no window goes while work of its own is under way. The
    // loops a close waits in run again; one that waits for good (the unlock over a hung
    // link) is ended here, and every close then goes on to its end without waiting.
    QTimer grace;
    grace.setSingleShot(true);
    QObject::connect(&grace, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    grace.start(closeGraceMsecs);
    closeWindows();
    // The closed windows go now, with what they started.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString fittedFileName(const QString &name, int room)
{
    QString fitted = name;
    fitted.replace(QLatin1Char('/'), QLatin1Char('_'));
    qsizetype bytes = QFile::encodeName(fitted).size();
    qsizetype cut = 0;
    while (bytes + room > longestFileName && cut < fitted.size()) {
        const int length = fitted.at(cut).isHighSurrogate() && cut + 1 < fitted.size() ? 2 : 1;
        bytes -= QFile::encodeName(fitted.mid(cut, length)).size();
        cut += length;
    }
    return fitted.mid(cut);
}

TemporaryFile::TemporaryFile(QObject *parent) : QFile(parent)
{
    create(defaultTemplate());
}

TemporaryFile::TemporaryFile(const QString &fileTemplate, QObject *parent) : QFile(parent)
{
    create(fileTemplate);
}

TemporaryFile::TemporaryFile(const QString &fileTemplate) : QFile()
{
    create(fileTemplate);
}

void TemporaryFile::create(const QString &fileTemplate)
{
    QTemporaryFile file(fileTemplate);
    file.setAutoRemove(false);
    if (file.open()) {
        setFileName(file.fileName());
    } else if (fileTemplate.startsWith(unavailableFolder + QLatin1Char('/'))) {
        // Not the stand-in's "Not a directory": what kept the private folder from being made.
        why = privateCopyDirProblem();
    }
    if (why.isEmpty() && fileName().isEmpty())
        why = file.errorString();
    autoRemove = true;
}

QString TemporaryFile::reason() const
{
    return why.isEmpty() ? errorString() : why;
}

TemporaryFile::~TemporaryFile()
{
    // By name: removing the open file gives up when its last flush fails (a full disk),
    // and the file would stay behind.
    if (autoRemove && !fileName().isEmpty()) {
        close();
        QFile::remove(fileName());
    }
}

bool TemporaryFile::open()
{
    return QFile::open(QIODevice::ReadWrite);
}

TemporaryFile *TemporaryFile::createCopy(const QString &fileName, QObject *parent)
{
    // A FIFO or a device would be read for good.
    QFile source;
    QString why;
    if (!openRegularFile(source, fileName, QIODevice::ReadOnly, &why))
        return nullptr;
    auto copy = std::make_unique<TemporaryFile>(parent);
    if (!copy->open())
        return nullptr;
    char buffer[1024];
    // Read until the source reports its end; files of /proc claim a size of 0.
    for (;;) {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        if (copy->write(buffer, got) != got)
            return nullptr;
    }
    if (!copy->flush())
        return nullptr;
    return copy.release();
}
