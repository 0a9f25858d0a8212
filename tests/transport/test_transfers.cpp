// Copies through the real pscp to the OpenSSH server of the simulated appliance: copies
// cut part way, names pscp would read as patterns, refused host keys, file modes.
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/kit/forged_host_keys.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/small_disk.h"
#include "tests/transport/scripted_answers.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class TestTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutUploadLeavesTheFile();
    void cutDownloadLeavesTheFile();
    void downloadOntoAFullDiskKeepsTheFile_data();
    void downloadOntoAFullDiskKeepsTheFile();
    void patternNames_data();
    void patternNames();
    void longestNames();
    void fifoIsNotUploaded();
    void downloadsAreOwnerOnly();
    void refusedHostKeyIsSaid();
    void replacementsSayWhyNot();
    void specialBitsAreKept_data();
    void specialBitsAreKept();
    void symbolicLinkTargetIsFollowed();
    void lostCheckLeavesNoTemporary();
    void cleanupTestCase();

private:
    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> connection;
};

static QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

static QString writeLocal(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

static QByteArray readLocal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

static int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Files written by a process started while it lives end at `bytes`: the writer is killed
// by SIGXFSZ there, part way through its copy.
class FileSizeLimit
{
public:
    FileSizeLimit(pid_t pid, rlim_t bytes) : pid(pid)
    {
        const rlimit size{bytes, RLIM_INFINITY};
        const rlimit core{0, RLIM_INFINITY};
        ok = ::prlimit(pid, RLIMIT_FSIZE, &size, &oldSize) == 0 && ::prlimit(pid, RLIMIT_CORE, &core, &oldCore) == 0;
    }
    ~FileSizeLimit()
    {
        ::prlimit(pid, RLIMIT_FSIZE, &oldSize, nullptr);
        ::prlimit(pid, RLIMIT_CORE, &oldCore, nullptr);
    }
    bool ok = false;

private:
    pid_t pid;
    rlimit oldSize{};
    rlimit oldCore{};
};

static QStringList leftovers(const ApplianceSimulator &sim, const QString &folder)
{
    return QDir(sim.hostPath(folder)).entryList({".VelkorGUI-upload.*"}, QDir::Files | QDir::Hidden);
}

void TestTransfers::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QVERIFY2(sim->startServer(&why), qPrintable(why));
    ModalAnswerer trust(QMessageBox::Yes);
    connection = std::make_unique<SSHConnection>(nullptr, 5);
    connection->connectToHost(
        SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()), QString(), true));
    QVERIFY(QTest::qWaitFor([&] { return connection->state != SSHConnection::Connecting; }, 60000));
    QCOMPARE(connection->state, int(SSHConnection::Connected));
}

// The session's sshd dies while it writes the copy: the appliance's file stays as it was,
// for the administration window's upload and for the editor's commit alike.
void TestTransfers::cutUploadLeavesTheFile()
{
    const QString target = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
    const QByteArray old = noise(3 << 20, 1);
    sim->writeFile(target, old);
    QTemporaryDir local;
    const QString source = writeLocal(local.filePath("new.cml"), noise(6 << 20, 2));
    RemoteFilesManager files(connection.get());
    {
        FileSizeLimit cut(pid_t(sim->serverProcessId()), 1 << 20);
        QVERIFY(cut.ok);
        QString why;
        QVERIFY(!RemoteFilesManager::upload(connection.get(), source, target, nullptr, &why));
        QVERIFY(sim->readFile(target) == old);
        QVERIFY(!why.isEmpty());
        QVERIFY(!files.uploadFile(source, target));
    }
    QVERIFY(sim->readFile(target) == old);
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf"), QStringList());

    // Whole, it replaces the file and keeps its mode.
    QFile::setPermissions(sim->hostPath(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(files.uploadFile(source, target));
    QVERIFY(sim->readFile(target) == readLocal(source));
    QCOMPARE(modeOf(sim->hostPath(target)), 0600);
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf"), QStringList());
}

// pscp is cut while it writes the local copy: the file the user chose to replace stays.
void TestTransfers::cutDownloadLeavesTheFile()
{
    const QString remote = QStringLiteral("/data/big.tbz");
    sim->writeFile(remote, noise(6 << 20, 3));
    QTemporaryDir local;
    QString target = writeLocal(local.filePath("big.tbz"), "the old local file");
    {
        FileSizeLimit cut(::getpid(), 1 << 20);
        QVERIFY(cut.ok);
        QVERIFY(!RemoteFilesManager::download(connection.get(), remote, target, QString(), QString(), false, nullptr));
    }
    QCOMPARE(readLocal(target), QByteArray("the old local file"));
    QCOMPARE(QDir(local.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"big.tbz"});
    QVERIFY(RemoteFilesManager::download(connection.get(), remote, target, QString(), QString(), false, nullptr));
    QVERIFY(readLocal(target) == sim->readFile(remote));
}

void TestTransfers::downloadOntoAFullDiskKeepsTheFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("filled");
    QTest::newRow("large") << (200 << 10) << false;
    QTest::newRow("small onto a full disk") << 100 << true;
}

// A download onto a full local disk: the reason is said, the file it would replace keeps its
// bytes, and nothing is left beside it. The disk is a small file system in a mount
// namespace of this thread's own (pscp starts from this thread and shares it).
void TestTransfers::downloadOntoAFullDiskKeepsTheFile()
{
    QFETCH(int, size);
    QFETCH(bool, filled);
    const QString remote = QStringLiteral("/data/full.bin");
    sim->writeFile(remote, noise(size, 5));
    QTemporaryDir local;
    SmallDisk disk(local.path());
    if (!disk.mounted)
        QSKIP("no private mount namespace here");
    QString target = disk.keep("kept.bin", "the old local file");
    QVERIFY(!target.isEmpty());
    if (filled)
        disk.fill();
    QString why;
    const bool done = RemoteFilesManager::download(connection.get(), remote, target, QString(), QString(), false,
                                                   nullptr, &why);
    const QByteArray kept = readLocal(target);
    const QStringList left = QDir(disk.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(!done);
    QVERIFY2(why.contains(QString::fromLocal8Bit(strerror(ENOSPC)), Qt::CaseInsensitive), qPrintable(why));
    QCOMPARE(kept, QByteArray("the old local file"));
    QCOMPARE(left, filled ? (QStringList{"filler", "kept.bin"}) : QStringList{"kept.bin"});
}

void TestTransfers::patternNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("lookalikes");
    const QString plain = "/usr/local/velkor/conf/pat/";
    QTest::newRow("star") << plain << "a*b" << QStringList{"aXb", "ab"};
    QTest::newRow("brackets") << plain << "q[1]" << QStringList{"q1"};
    QTest::newRow("question mark") << plain << "a?b" << QStringList{"aYb"};
    QTest::newRow("backslash") << plain << "b\\c" << QStringList{"bc"};
    QTest::newRow("folder of patterns") << "/usr/local/velkor/conf/p*[1]?\\/" << "a*b" << QStringList{"aXb"};
}

// Each name is its own file, down and up; the look-alikes stay untouched.
void TestTransfers::patternNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QStringList, lookalikes);
    QDir().mkpath(sim->hostPath(folder));
    sim->writeFile(folder + name, "own bytes of " + name.toUtf8());
    for (const QString &other : lookalikes)
        sim->writeFile(folder + other, "bytes of " + other.toUtf8());

    QTemporaryDir local;
    QString target = local.filePath("got");
    QVERIFY(RemoteFilesManager::download(connection.get(), folder + name, target, QString(), QString(), false, nullptr));
    QCOMPARE(readLocal(target), "own bytes of " + name.toUtf8());

    const QString source = writeLocal(local.filePath("up"), "uploaded onto " + name.toUtf8());
    QVERIFY(RemoteFilesManager::upload(connection.get(), source, folder + name, nullptr));
    QCOMPARE(sim->readFile(folder + name), "uploaded onto " + name.toUtf8());
    RemoteFilesManager files(connection.get());
    writeLocal(source, "committed onto " + name.toUtf8());
    QVERIFY(files.uploadFile(source, folder + name));
    QCOMPARE(sim->readFile(folder + name), "committed onto " + name.toUtf8());
    for (const QString &other : lookalikes)
        QCOMPARE(sim->readFile(folder + other), "bytes of " + other.toUtf8());
    QStringList names = QDir(sim->hostPath(folder)).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QStringList expected = lookalikes + QStringList{name};
    expected.sort();
    QCOMPARE(names, expected);
    QDir(sim->hostPath(folder)).removeRecursively();
}

// Names as long as a folder takes, on either side: the copy beside the local target keeps
// within 255 bytes, and nothing stays beside either file.
void TestTransfers::longestNames()
{
    const QString name = QString(251, 'n') + ".txt";
    const QString remote = "/usr/local/velkor/conf/" + name;
    sim->writeFile(remote, "long remote bytes");
    QTemporaryDir local;
    QString target = local.filePath(name);
    QVERIFY(RemoteFilesManager::download(connection.get(), remote, target, QString(), QString(), false, nullptr));
    QCOMPARE(readLocal(target), QByteArray("long remote bytes"));
    QCOMPARE(QDir(local.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
    writeLocal(target, "long local bytes");
    QVERIFY(RemoteFilesManager::upload(connection.get(), target, remote, nullptr));
    QCOMPARE(sim->readFile(remote), QByteArray("long local bytes"));
    QCOMPARE(QDir(sim->hostPath("/usr/local/velkor/conf")).entryList({"*VelkorGUI*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

// A FIFO chosen for an upload is refused before it is read (the read would wait for good).
void TestTransfers::fifoIsNotUploaded()
{
    QTemporaryDir local;
    const QString fifo = local.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    sim->writeFile("/usr/local/velkor/conf/kept.txt", "kept");
    QString why;
    QVERIFY(!RemoteFilesManager::upload(connection.get(), fifo, "/usr/local/velkor/conf/kept.txt", nullptr, &why));
    QCOMPARE(why, "File '" + fifo + "' is a FIFO, not a regular file: it cannot be opened.");
    QCOMPARE(sim->readFile("/usr/local/velkor/conf/kept.txt"), QByteArray("kept"));
}

// Whatever the umask and the appliance file's mode, a download is the user's alone.
void TestTransfers::downloadsAreOwnerOnly()
{
    sim->writeFile("/usr/local/velkor/conf/open.txt", "readable by all on the appliance");
    QFile::setPermissions(sim->hostPath("/usr/local/velkor/conf/open.txt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther);
    QTemporaryDir local;
    const mode_t umask = ::umask(0);
    const auto restore = qScopeGuard([umask] { ::umask(umask); });
    QString fresh = local.filePath("fresh");
    QVERIFY(RemoteFilesManager::download(connection.get(), "/usr/local/velkor/conf/open.txt", fresh, QString(),
                                         QString(), false, nullptr));
    QCOMPARE(modeOf(fresh), 0600);
    QString replaced = writeLocal(local.filePath("replaced"), "old");
    QFile::setPermissions(replaced, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(RemoteFilesManager::download(connection.get(), "/usr/local/velkor/conf/open.txt", replaced, QString(),
                                         QString(), false, nullptr));
    QCOMPARE(modeOf(replaced), 0600);
    QCOMPARE(readLocal(replaced), QByteArray("readable by all on the appliance"));
}

// A host key that is no longer the cached one: pscp refuses, and its reason is given.
void TestTransfers::refusedHostKeyIsSaid()
{
    // Another server's key stands for this one.
    ForgedHostKeys forged(sim->home());
    QVERIFY(forged.isValid());
    sim->writeFile("/usr/local/velkor/conf/some.txt", "text");
    QTemporaryDir local;
    QString target = local.filePath("some.txt");
    QString why;
    QVERIFY(!RemoteFilesManager::download(connection.get(), "/usr/local/velkor/conf/some.txt", target, QString(),
                                          QString(), false, nullptr, &why));
    QVERIFY2(why.contains("host key", Qt::CaseInsensitive), qPrintable(why));
    // pscp's question is not quoted: nobody answers it, and a window's Yes/No below would seem to.
    for (const QString &question : {QString("enter \"y\""), QString("(y/n"), QString("Return to cancel")})
        QVERIFY2(!why.contains(question), qPrintable(why));
    QVERIFY2(why.contains("Connection abandoned."), qPrintable(why));
    QVERIFY(!QFile::exists(target));
    why.clear();
    const QString source = writeLocal(local.filePath("up"), "new text");
    // The upload changes the appliance: its door's look on a session of its own meets the
    // key first and asks; No abandons that session, and nothing is started.
    ScriptedAnswers answers({"No"});
    QVERIFY(!RemoteFilesManager::upload(connection.get(), source, "/usr/local/velkor/conf/some.txt", nullptr, &why));
    QVERIFY2(why.contains("host key", Qt::CaseInsensitive)
                 || answers.texts.filter("POTENTIAL SECURITY BREACH").size() == answers.texts.size(),
             qPrintable(why + '\n' + answers.texts.join('\n')));
    QVERIFY(!why.isEmpty());
    QCOMPARE(sim->readFile("/usr/local/velkor/conf/some.txt"), QByteArray("text"));
}

// A file is replaced without room for a second copy of the old one; a full disk and a target
// the appliance does not let go (an immutable file) are named, and nothing is left.
void TestTransfers::replacementsSayWhyNot()
{
    const QString dir = QStringLiteral("/usr/local/velkor/conf/");
    const QString target = dir + "big.cfg";
    sim->writeFile(target, noise(1 << 20, 4));
    QFile::setPermissions(sim->hostPath(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTemporaryDir local;
    const QString source = writeLocal(local.filePath("big.cfg"), noise(1 << 20, 5));
    // The copy of the new file is written into a zero-length temporary: no old bytes.
    QVERIFY(RemoteFilesManager::upload(connection.get(), source, target, nullptr));
    QVERIFY(sim->readFile(target) == readLocal(source));
    QCOMPARE(modeOf(sim->hostPath(target)), 0600);
    QVERIFY(!sim->commandLog().join('\n').contains("cp -p"));

    sim->setAnswer("df", 0, "Filesystem 1024-blocks Used Avail Capacity Mounted on\n"
                            "/dev/ada0s1a 2000000 1999800 200 100% /usr/local\n");
    writeLocal(source, noise(1 << 20, 6));
    QString why;
    QVERIFY(!RemoteFilesManager::upload(connection.get(), source, target, nullptr, &why));
    QCOMPARE(why, "There is no room for the file on Velkor: 200 KB are free in " + dir + ", 1024 KB are needed.");
    sim->clearAnswer("df");

    sim->setAnswer("mv", 1, "mv: rename /usr/local/velkor/conf/.VelkorGUI-upload to big.cfg: Operation not "
                            "permitted\n");
    why.clear();
    QVERIFY(!RemoteFilesManager::upload(connection.get(), source, target, nullptr, &why));
    QVERIFY2(why.startsWith("Velkor did not replace " + target + ": mv: rename") && why.endsWith("Operation not permitted"),
             qPrintable(why));
    sim->clearAnswer("mv");
    QVERIFY(sim->readFile(target) != readLocal(source));
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf"), QStringList());
}

// The replaced file's set-uid, set-gid and sticky bits stay with it, as its permissions do.
void TestTransfers::specialBitsAreKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("sticky") << 01644;
    QTest::newRow("set-uid") << 04755;
    QTest::newRow("set-gid") << 02750;
    QTest::newRow("set-uid, nothing for the owner") << 04057;
    QTest::newRow("none") << 0640;
}

void TestTransfers::specialBitsAreKept()
{
    QFETCH(int, mode);
    // A write clears set-uid and set-gid but for a process that may keep them (root, as the
    // appliance's copy runs).
    if ((mode & 06000) && ::geteuid() != 0)
        QSKIP("only root's writes keep the set-uid and set-gid bits");
    const QString target = QStringLiteral("/usr/local/velkor/conf/special.bin");
    sim->writeFile(target, "old");
    QVERIFY(::chmod(QFile::encodeName(sim->hostPath(target)).constData(), mode_t(mode)) == 0);
    QTemporaryDir local;
    const QString source = writeLocal(local.filePath("special.bin"), "new contents");
    QString why;
    QVERIFY2(RemoteFilesManager::upload(connection.get(), source, target, nullptr, &why), qPrintable(why));
    QCOMPARE(sim->readFile(target), QByteArray("new contents"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(sim->hostPath(target)).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
    QFile::remove(sim->hostPath(target));
}

// A symbolic link as the target: its file takes the upload, and the link stays.
void TestTransfers::symbolicLinkTargetIsFollowed()
{
    const QString dir = QStringLiteral("/usr/local/velkor/conf/");
    sim->writeFile(dir + "real/linked.cfg", "old\n");
    QVERIFY(QFile::link("real/linked.cfg", sim->hostPath(dir + "link.cfg")));
    QTemporaryDir local;
    const QString source = writeLocal(local.filePath("new.cfg"), "through the link\n");
    QVERIFY(RemoteFilesManager::upload(connection.get(), source, dir + "link.cfg", nullptr));
    QCOMPARE(sim->readFile(dir + "real/linked.cfg"), QByteArray("through the link\n"));
    QCOMPARE(QFileInfo(sim->hostPath(dir + "link.cfg")).symLinkTarget(), sim->hostPath(dir + "real/linked.cfg"));
    RemoteFilesManager files(connection.get());
    writeLocal(source, "committed through the link\n");
    QVERIFY(files.uploadFile(source, dir + "link.cfg"));
    QCOMPARE(sim->readFile(dir + "real/linked.cfg"), QByteArray("committed through the link\n"));
    QVERIFY(QFileInfo(sim->hostPath(dir + "link.cfg")).isSymLink());
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf/real"), QStringList());

    // One that leads nowhere: nothing is written, and the reason is given.
    QVERIFY(QFile::link("real/gone.cfg", sim->hostPath(dir + "dangling.cfg")));
    QString why;
    QVERIFY(!RemoteFilesManager::upload(connection.get(), source, dir + "dangling.cfg", nullptr, &why));
    QCOMPARE(why, dir + "dangling.cfg on Velkor is a symbolic link that leads to no file: nothing was uploaded.");
    QVERIFY(!QFile::exists(sim->hostPath(dir + "real/gone.cfg")));
}

// The network goes while the appliance checks the copy: the temporary goes on a new session,
// which also sees that the target kept its bytes; the connection of the copy is dead.
void TestTransfers::lostCheckLeavesNoTemporary()
{
    const QString target = QStringLiteral("/usr/local/velkor/conf/checked.cfg");
    sim->writeFile(target, "old\n");
    QTemporaryDir local;
    const QString source = writeLocal(local.filePath("checked.cfg"), "new\n");
    sim->holdAnswer("md5", true);
    const auto release = qScopeGuard([this] { sim->holdAnswer("md5", false); });
    const QRegularExpression md5(QStringLiteral("^md5 ")), removal(QStringLiteral("^rm -f .*VelkorGUI-upload"));
    const qsizetype checks = sim->commandLog().filter(md5).size();
    qsizetype removals = 0;
    QTimer watch;
    bool cut = false;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!cut && sim->commandLog().filter(md5).size() > checks) {
            cut = true;
            removals = sim->commandLog().filter(removal).size();
            sim->killSessions();
        } else if (cut && sim->commandLog().filter(removal).size() > removals) {
            // The new session has removed the temporary: the checks may go on.
            watch.stop();
            sim->holdAnswer("md5", false);
        }
    });
    watch.start(20);
    QString why;
    QVERIFY(!RemoteFilesManager::upload(connection.get(), source, target, nullptr, &why));
    QVERIFY(cut);
    QCOMPARE(why, "The connection to Velkor was lost while the copy was checked; " + target + " was left as it was.");
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf"), QStringList());
    sim->holdAnswer("md5", false);
    // The check that ran on finds no copy to put in place.
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("md5").isEmpty(), 60000);
    QCOMPARE(sim->readFile(target), QByteArray("old\n"));
    QCOMPARE(leftovers(*sim, "/usr/local/velkor/conf"), QStringList());
}

void TestTransfers::cleanupTestCase()
{
    if (connection)
        connection->close(false, 0);
    connection.reset();
    if (sim)
        sim->stopServer();
    sim.reset();
}

QTEST_MAIN(TestTransfers)
#include "test_transfers.moc"
