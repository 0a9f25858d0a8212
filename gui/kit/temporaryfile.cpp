#include "gui/kit/temporaryfile.h"

#include "gui/kit/localfiles.h"

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTemporaryFile>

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
    const QDir temp(QDir::tempPath());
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

struct PrivateFolder
{
    PrivateFolder() : dir(QDir::tempPath() + QStringLiteral("/velkor-gui-XXXXXX"))
    {
        if (!dir.isValid())
            return;
        lock = std::make_unique<QLockFile>(dir.filePath(lockName));
        lock->setStaleLockTime(0);
        lock->tryLock(0);
        removeDeadFolders(dir.path());
    }
    // The lock goes first, then the folder with everything in it.
    ~PrivateFolder() { lock.reset(); }

    QTemporaryDir dir;
    std::unique_ptr<QLockFile> lock;
};

QString defaultTemplate()
{
    return privateCopyDir() + QStringLiteral("/VelkorGUItmp");
}

int signalPipe[2] = {-1, -1};
bool signalled = false;

void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QString privateCopyDir()
{
    static PrivateFolder folder;
    return folder.dir.path();
}

bool terminationRequested()
{
    return signalled;
}

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The handler only writes a byte: the quit itself happens in the event loop.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        signalled = true;
        // Every event loop ends, also a dialog's; the ones started after it end at once.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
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
    if (file.open())
        setFileName(file.fileName());
    autoRemove = true;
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
