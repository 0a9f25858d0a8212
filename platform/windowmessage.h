#pragma once
// Finding a running window of the program by its title and handing it a message.
// Every receiver listens on a local socket of its own user, named from its title, in a
// private directory; the sender waits until the receiver has handled the message.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace windowmessage {

// Message numbers the program exchanges between its processes.
enum Message : quint32 {
    ShowRequest = 0x0400, // ask the receiver to show itself; no data
    CopyData = 0x004A     // a kind and a block of bytes
};

constexpr int defaultTimeoutMs = 10000;
constexpr quint32 maxPayload = 64 * 1024;

// The directory of the user's message sockets, created with mode 0700; empty when it
// cannot be made or is not private to this user.
QString privateDirectory();
// Where that directory (or the link to it) is made: the place to mend when it cannot be.
QString privateDirectoryPlace();
// Set once a window has told the user that the directory cannot be made, so that the
// process says it once.
bool &privateDirectoryReported();
QString socketPath(const QByteArray &title);

// True when a receiver with this title answers.
bool findWindow(const QByteArray &title);
// Waits, with the event loop running, until a receiver with this title answers; false
// when none did within the time.
bool waitForWindow(const QByteArray &title, int timeoutMs = defaultTimeoutMs);

// Sends one message and waits for the acknowledgement; false when nobody answered in time.
bool sendMessage(const QByteArray &title, quint32 message, quint32 data = 0,
                 const QByteArray &payload = QByteArray(), int timeoutMs = defaultTimeoutMs);

} // namespace windowmessage

class WindowMessageReceiver : public QObject
{
    Q_OBJECT
public:
    explicit WindowMessageReceiver(const QByteArray &title, QObject *parent = nullptr);
    ~WindowMessageReceiver() override;

    // Starts listening; false when another receiver of the title runs or no socket can be
    // made (errorString says why). A socket left behind by a dead receiver is replaced.
    // The name is taken atomically: of receivers started at the same moment one listens,
    // the others find it taken.
    bool listen();
    // The last listen() failed because another receiver of the title holds the name.
    bool nameTaken() const { return taken; }
    QString errorString() const { return error; }
    QByteArray title() const { return windowTitle; }

signals:
    void showRequested();
    void copyDataReceived(quint32 data, const QByteArray &payload);

private:
    void accept();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket, const char *why);

    QByteArray windowTitle;
    QString error;
    bool taken = false;
    // The lock beside the socket, held while this receiver listens.
    int lockFd = -1;
    QLocalServer *server = nullptr;
    QHash<QLocalSocket *, QByteArray> pending;
};
