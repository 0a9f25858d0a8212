/*
 * Drives a WindowMessageReceiver over its local socket in three ways: the windowmessage client
 * calls in this process, hand-built frames written through exchange(), and forked children that
 * use rawSend(). The receiver lives in this process and answers from its event loop, so exchange()
 * and child() spin one while they wait. A Messages test starts with its own runtime directory,
 * application and a receiver that does not listen yet; what arrives is counted in shows and
 * copies. The plain tests at the end check the process list and the Qt core library's file.
 */
#include "platform/qtlibrary.h"
#include "platform/windowmessage.h"
#include "platform/winpsmgmt.h"
#include "tests/platform/taken_name.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// QCoreApplication keeps a reference to argc and the argv pointer, so these must outlive the
// applications that SetUp() creates.
int argc = 1;
char name[] = "test_windowmessage";
char *argv[] = {name, nullptr};

const QByteArray title = "VELKOR 1.0 GUI";

// Builds a 16-byte header, four bytes of magic and then message, data and length in big-endian
// order at offsets 4, 8 and 12, followed by the payload. The length is passed apart from the
// payload so that a test can make the two disagree. With length 2 and payload "ok" the frame has
// 18 bytes.
QByteArray frame(const QByteArray &magic, quint32 message, quint32 data, quint32 length, const QByteArray &payload)
{
    QByteArray f = magic;
    // The resize leaves the added bytes uninitialized; the three writes below cover all twelve of
    // them.
    f.resize(16);
    qToBigEndian(message, f.data() + 4);
    qToBigEndian(data, f.data() + 8);
    qToBigEndian(length, f.data() + 12);
    return f + payload;
}

// Writes raw bytes to the receiver, keeps the event loop running, returns its answer.
QByteArray exchange(const QByteArray &bytes, bool closeEarly = false)
{
    QLocalSocket socket;
    socket.connectToServer(windowmessage::socketPath(title));
    // The text returned here is neither empty nor the acknowledgement byte, so a failed connection
    // cannot pass for a dropped frame.
    if (!socket.waitForConnected(1000))
        return "no connection";
    socket.write(bytes);
    socket.flush();
    if (closeEarly)
        socket.disconnectFromServer();
    QEventLoop loop;
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    // Normally the loop ends when the receiver closes the connection, or after 1.5 seconds. After
    // an early close the disconnected signal may have fired before the loop was connected to it,
    // so that case runs for a fixed 200 ms, in which the receiver can read the bytes and see the
    // end.
    if (!closeEarly)
        loop.exec();
    else
        QTimer::singleShot(200, &loop, &QEventLoop::quit), loop.exec();
    return socket.readAll();
}

// Plain system calls, for forked children: a child must not run the Qt event loop it
// inherited, where its copy of the receiver would answer.
int rawSend(const QByteArray &socketFile, const QByteArray &bytes)
{
    // Returns 1 for an acknowledged frame, 0 for a dropped one and 4 when no connection was made,
    // so the caller can tell a refusal from a socket it never reached.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, socketFile.constData(), sizeof(addr.sun_path));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
        return 4;
    // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it SIGPIPE would
    // kill the child, and child() would report -1 instead of 0.
    if (::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) != bytes.size())
        return 0; // dropped before the frame was read
    char ack = 0;
    return ::read(fd, &ack, 1) == 1 && ack == 0x06 ? 1 : 0; // 0: closed without acknowledgement
}

class Messages : public ::testing::Test
{
protected:
    // Fixed below /tmp, so this directory takes 15 characters of the socket path however long
    // TMPDIR is.
    QTemporaryDir runtime{QStringLiteral("/tmp/vkm-XXXXXX")};
    QCoreApplication *app = nullptr;
    // Owned by app. A test may delete it earlier, since a QObject takes itself off its parent, but
    // must then clear this pointer.
    WindowMessageReceiver *receiver = nullptr;
    int shows = 0;
    QList<std::pair<quint32, QByteArray>> copies;

    void SetUp() override
    {
        // Set anew for each test, which also restores the variable after the test that unsets it.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        app = new QCoreApplication(argc, argv);
        receiver = new WindowMessageReceiver(title, app);
        // The lambdas hold the fixture itself; TearDown() deletes the application, and the
        // receiver with it, while the fixture still exists.
        QObject::connect(receiver, &WindowMessageReceiver::showRequested, [this] { ++shows; });
        QObject::connect(receiver, &WindowMessageReceiver::copyDataReceived,
                         [this](quint32 d, const QByteArray &b) { copies.append({d, b}); });
    }
    void TearDown() override { delete app; }

    // Runs a child process that does `body` and returns its exit code, while this process
    // keeps answering messages.
    int child(const std::function<int()> &body)
    {
        const pid_t pid = ::fork();
        // _exit() skips destructors and exit handlers, so the child does not remove the runtime
        // directory that the parent still uses.
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        QEventLoop loop;
        QTimer poll;
        // A blocking waitpid() would stop the receiver while the child waits in read() for its
        // answer, and neither would get further. Polling with WNOHANG every 10 ms keeps the loop
        // free.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        // A child killed by a signal gives -1, which none of the tests expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Messages, ShowRequestAndCopyDataArriveAndAreAcknowledged)
{
    EXPECT_FALSE(windowmessage::findWindow(title));
    EXPECT_FALSE(windowmessage::sendMessage(title, windowmessage::ShowRequest, 0, {}, 500));
    ASSERT_TRUE(receiver->listen()) << receiver->errorString().toStdString();
    EXPECT_TRUE(windowmessage::findWindow(title));
    EXPECT_TRUE(windowmessage::sendMessage(title, windowmessage::ShowRequest));
    // The explicit size 8 keeps the closing zero byte: "12;gui;" alone has seven characters, and
    // the receiver must deliver the zero as well.
    EXPECT_TRUE(windowmessage::sendMessage(title, windowmessage::CopyData, 1, QByteArray("12;gui;\0", 8)));
    // The findWindow() probe after listen() must not count as a show request, so the single
    // ShowRequest leaves shows at 1.
    EXPECT_EQ(shows, 1);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.at(0).first, 1u);
    EXPECT_EQ(copies.at(0).second, QByteArray("12;gui;\0", 8));

    // From another process, as a second start sends it.
    const QByteArray socketFile = QFile::encodeName(windowmessage::socketPath(title));
    const QByteArray show = frame("VKWM", windowmessage::ShowRequest, 0, 0, {});
    EXPECT_EQ(child([&] { return rawSend(socketFile, show); }), 1);
    EXPECT_EQ(shows, 2);

    // The socket lies in a private directory.
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(windowmessage::privateDirectory()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(windowmessage::socketPath(title).startsWith(runtime.path() + QStringLiteral("/velkor-")));
}

TEST_F(Messages, MalformedFramesAreDroppedAndTheReceiverGoesOn)
{
    ASSERT_TRUE(receiver->listen());
    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool closeEarly;
    };
    // The last two frames are incomplete, 6 of 16 header bytes and 3 of 100 payload bytes. A
    // receiver can only know that no more will come once the sender closes, hence closeEarly.
    const QList<Case> cases = {
        {"bad magic", frame("XXXX", windowmessage::CopyData, 0, 3, "a;\0"), false},
        {"unknown message", frame("VKWM", 0x0111, 0, 0, {}), false},
        {"show request with data", frame("VKWM", windowmessage::ShowRequest, 0, 2, "ab"), false},
        {"oversized", frame("VKWM", windowmessage::CopyData, 0, 10 * 1024 * 1024, "ab"), false},
        {"bytes after the frame", frame("VKWM", windowmessage::CopyData, 0, 2, "abcd"), false},
        {"short header", QByteArray("VKWM\0\0", 6), true},
        {"truncated payload", frame("VKWM", windowmessage::CopyData, 0, 100, "abc"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exchange(c.bytes, c.closeEarly), QByteArray()) << c.what;
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(copies.isEmpty());
    // A good frame on a new connection is still answered with the single byte 0x06, so the seven
    // bad ones have not stopped the receiver.
    EXPECT_EQ(exchange(frame("VKWM", windowmessage::CopyData, 0, 2, "ok")), QByteArray(1, 0x06));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.at(0).second, QByteArray("ok"));
}

TEST_F(Messages, AFrameFromAnotherUserIsDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    ASSERT_TRUE(receiver->listen());
    // Let the other user reach the socket at all; the receiver's own check must hold.
    const QString path = windowmessage::socketPath(title);
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    ::chmod(QFile::encodeName(windowmessage::privateDirectory()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    const QByteArray bytes = frame("VKWM", windowmessage::ShowRequest, 0, 0, {});
    // Worked out before the fork, because the directory name contains the user's number and the
    // child is about to change its own.
    const QByteArray socketFile = QFile::encodeName(path);
    const int code = child([&] {
        // The group goes first: once setuid() has given up root, setgid() would be refused. Exit
        // code 3 marks a failed change of user, so only a dropped frame yields the expected 0.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 3;
        return rawSend(socketFile, bytes);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shows, 0);
    EXPECT_TRUE(windowmessage::sendMessage(title, windowmessage::ShowRequest));
    EXPECT_EQ(shows, 1);
}

TEST_F(Messages, OneReceiverPerTitleAndAStaleSocketIsReplaced)
{
    // A socket file nobody listens on any more, as a killed launcher leaves it.
    const QByteArray path = QFile::encodeName(windowmessage::socketPath(title));
    // Closing a bound Unix socket leaves its file in place, which gives a path that exists but
    // refuses connections.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));
    EXPECT_FALSE(windowmessage::findWindow(title));
    ASSERT_TRUE(receiver->listen()) << receiver->errorString().toStdString();
    EXPECT_TRUE(windowmessage::sendMessage(title, windowmessage::ShowRequest));

    WindowMessageReceiver second(title);
    // A live holder must keep its name; only a file that nobody answers on may be replaced. Both
    // show requests therefore reach the first receiver, and shows ends at 2.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.nameTaken());
    EXPECT_TRUE(windowmessage::sendMessage(title, windowmessage::ShowRequest));
    EXPECT_EQ(shows, 2);

    // Once the holder is gone the name is free again, its socket left behind or not.
    delete receiver;
    receiver = nullptr;
    // The same object that was refused before can listen now, and its nameTaken() must fall back
    // to false.
    EXPECT_TRUE(second.listen()) << second.errorString().toStdString();
    EXPECT_FALSE(second.nameTaken());
    EXPECT_TRUE(windowmessage::findWindow(title));
}

TEST_F(Messages, TheDirectoryMustBePrivateToTheUser)
{
    const QString dir = runtime.path() + QStringLiteral("/velkor-%1").arg(::geteuid());
    const QByteArray d = QFile::encodeName(dir);
    // mkdir() applies the umask, so 0777 becomes 0755 under a umask of 022; the chmod() after it
    // is what really opens the directory to everyone.
    ASSERT_EQ(::mkdir(d.constData(), 0777), 0);
    ::chmod(d.constData(), 0777);
    // The user's own directory is accepted, and the call itself narrows its mode to 0700.
    EXPECT_EQ(windowmessage::privateDirectory(), dir);
    struct stat st;
    ASSERT_EQ(::stat(d.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (::geteuid() == 0) {
        // Only root can give a directory away. One that belongs to somebody else is refused, not
        // repaired: the path comes back empty and listen() fails.
        ASSERT_EQ(::chown(d.constData(), 65534, 65534), 0);
        EXPECT_TRUE(windowmessage::privateDirectory().isEmpty());
        EXPECT_FALSE(receiver->listen());
    }
}

// Without a runtime directory the sockets lie where no other user can take their place
// first (the shared temporary folder's predictable name is taken here), in a short path
// even below a long TMPDIR and a long home; the next call finds the same directory.
TEST_F(Messages, WithoutARuntimeDirectoryTheSocketsAreTheUsersOwnAndShort)
{
    // Adds 71 characters to a 15-character temporary path. With "/velkor-0" behind it that makes
    // 95, which leaves 12 of the 107 usable ones for the socket's own name.
    const QString deep = QStringLiteral("/%1").arg(QString(70, QLatin1Char('d')));
    QTemporaryDir tmp(QStringLiteral("/tmp/vkt-XXXXXX"));
    QTemporaryDir home(QStringLiteral("/tmp/vkh-XXXXXX"));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + deep) && QDir().mkpath(home.path() + deep));
    const QString taken = tmp.path() + deep + QStringLiteral("/velkor-%1").arg(::geteuid());
    const QByteArray t = QFile::encodeName(taken);
    ASSERT_NO_FATAL_FAILURE(takeName(taken));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + deep));
    qputenv("HOME", QFile::encodeName(home.path() + deep));
    // Results are collected first and checked after the variables are unset, because a failing
    // ASSERT returns at once and would leave TMPDIR and HOME changed for later tests.
    const QString dir = windowmessage::privateDirectory();
    const QString path = windowmessage::socketPath(title);
    const bool listening = receiver->listen();
    const bool answered = windowmessage::sendMessage(title, windowmessage::ShowRequest);
    const QString again = windowmessage::privateDirectory();
    qunsetenv("TMPDIR");
    qunsetenv("HOME");
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_FALSE(dir.startsWith(tmp.path())) << dir.toStdString();
    // sun_path holds 108 bytes on Linux, one of them for the closing zero.
    EXPECT_LE(QFile::encodeName(path).size(), 107) << path.toStdString();
    EXPECT_TRUE(listening) << receiver->errorString().toStdString();
    EXPECT_TRUE(answered);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(again, dir);
    struct stat st;
    // lstat() does not follow links, so a link to a directory would fail the check below.
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The receiver goes before its directory, which need not lie in one of the temporary
    // directories and so is removed by hand.
    delete receiver;
    receiver = nullptr;
    QDir(dir).removeRecursively();
    ::rmdir(t.constData());
    ::unlink(t.constData());
}

TEST(Processes, TheListHoldsTheCurrentProcess)
{
    const QString self = WinPsMgmt::currentProcess();
    // The full 18-character name is expected; the kernel's short process name would end after 15,
    // at "test_windowmess".
    EXPECT_EQ(self, QStringLiteral("%1;test_windowmessage").arg(::getpid()));
    const QStringList list = WinPsMgmt::processList();
    EXPECT_TRUE(list.contains(self));
    // Process 1 may have any name, so the expected entry is put together from its own
    // processEntry() text after the first semicolon.
    EXPECT_TRUE(list.contains(QStringLiteral("1;") + WinPsMgmt::processEntry(1).section(QLatin1Char(';'), 1)));
    // This number, 2147483632, lies above the highest process id Linux hands out, 4194304, so no
    // process can have it.
    EXPECT_TRUE(WinPsMgmt::processEntry(0x7ffffff0).isEmpty());
}

TEST(QtLibrary, TheCoreLibraryIsFound)
{
    // Only the start of the name is compared, because a version suffix follows it.
    const QString file = qtCoreLibraryFile();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("libQt6Core"))) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}

} // namespace
