#pragma once
// The process's link to the SSH key agent. Every operation runs the agent's client
// program and looks at its exit code; a loaded key is recognised by its fingerprint in
// the agent's list. The agent is the desktop session's one, reached through
// SSH_AUTH_SOCK; when none answers there, one of our own is started on a socket in the
// user's private directory.
#include <QPointer>
#include <QProcess>
#include <QStringList>

class QWidget;

class SSHAgent : public QProcess
{
    Q_OBJECT
public:
    explicit SSHAgent(QObject *parent);
    ~SSHAgent() override;

    static bool toolsPresent();
    // The passphrase-less key beside the program that keeps the agent from sitting empty.
    static QString dummyKey();
    static bool isKeyLoaded(const QString &key);
    static bool loadKey(const QString &key, QWidget *parent);
    static bool unloadKey(const QString &key, QWidget *parent);

    QStringList environment() const { return environmentList; }
    QStringList askPassEnvironment() const;

    // Key-use messages to the launcher window.
    static void registerKeyUse(const QString &key, bool loaded);
    static void unregisterKeyUse();

    // The fingerprint the agent lists for a key file ("SHA256:..." for SSH-2 keys in
    // the PuTTY format, "xx:xx:..." for SSH-1 keys); empty for other files.
    static QString keyFingerprint(const QString &file);

    // True while an agent's constructor waits for the agent to answer.
    static bool starting();

    // Tests shorten the start-up probe rounds with a factor below 1.
    static void setTimeScale(double factor);

private:
    QStringList environmentList;
};

// The process's agent, set by start-up; null where none was created.
extern QPointer<SSHAgent> sshAgent;
