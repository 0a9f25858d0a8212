#pragma once

#include <QMessageBox>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/kit/shown_dialogs.h"

#include <memory>

// The simulated appliance for one test. It makes a private directory that becomes
// HOME (plink's host-key cache, the fake plink's log and mode, the agent socket) and
// the appliance's state in it (see make-root). The fake plink reaches it through HOME;
// startServer() opens the real way: an OpenSSH server on 127.0.0.1 whose sessions run
// inside the simulator, and an agent that holds the run's user key.
class ApplianceSimulator
{
public:
    ApplianceSimulator();
    ~ApplianceSimulator();
    ApplianceSimulator(const ApplianceSimulator &) = delete;
    ApplianceSimulator &operator=(const ApplianceSimulator &) = delete;

    bool isValid() const { return valid; }
    QString home() const { return dir.path(); }
    // The host path of a path on the appliance ("/usr/local/velkor/conf/x").
    QString hostPath(const QString &appliancePath) const;
    void writeFile(const QString &appliancePath, const QByteArray &contents) const;
    QByteArray readFile(const QString &appliancePath) const;
    // The same by the path's own bytes (8-bit names of any encoding, which no file name
    // codec may change); a missing file reads as null.
    QByteArray hostPathBytes(const QByteArray &appliancePath) const;
    void writeFileBytes(const QByteArray &appliancePath, const QByteArray &contents) const;
    QByteArray readFileBytes(const QByteArray &appliancePath) const;

    void setCapabilities(const QStringList &lines) const;
    // Scripts what an appliance command answers from now on ("id", "service zidur status",
    // "uvo showapp": the longest scripted prefix of a command line wins); see bin/simanswer.
    void setAnswer(const QString &command, int exitCode, const QByteArray &output) const;
    void clearAnswer(const QString &command) const;
    // While held, the command (and every longer command line it prefixes) waits before
    // it answers: a slow appliance that the test releases.
    void holdAnswer(const QString &command, bool hold) const;
    // How many commands wait in such a hold on COMMAND (the prefix held) now.
    int waitingOn(const QString &command) const;
    // While set, the command (and every longer command line it prefixes) started from now on
    // ignores TERM, it and what it starts: only a KILL ends it.
    void ignoreTerm(const QString &command, bool ignore) const;
    // The command answers no sooner than this many milliseconds after it starts, as over a
    // distant link; 0 makes it prompt again.
    void delayAnswer(const QString &command, int milliseconds) const;
    // Cluster members behind the relay: a slave named NAME ("/home/_zidur/NAME.sh" relays
    // to it; fw2 is there from the start), and whether the relay reaches it.
    void addSlave(const QString &name) const;
    void setSlaveConnected(const QString &name, bool connected) const;
    // The cluster daemon's status file, "/var/run/doderoz.status" (its second line lists
    // the nodes as "<index><state letter>..." entries); empty removes it.
    void setClusterStatus(const QByteArray &contents) const;
    // The step of the client's bounded read of PATH that the appliance logs (where the test
    // wrote .sim/log-reads) and a test may hold: its count, after the kind check and before
    // the read. A plain PATH stands as it is in the log.
    static QString readStep(const QString &path) { return QStringLiteral("stat -L -f %z ") + path; }
    // Every appliance command run so far, one "name arg..." line each (%q-quoted words).
    QStringList commandLog() const;
    // The command lines of the appliance's processes still running (sessions, commands),
    // their words joined by blanks.
    QStringList runningCommands() const;
    // As a crash of the appliance's own processes: those whose command line begins with WORDS
    // are killed outright. How many were.
    int killCommands(const QString &words) const;

    // Fake plink: what it plays next ("" for a plain session) and what it logged.
    void setPlinkMode(const QString &mode) const;
    QStringList plinkLog() const;
    QList<QStringList> plinkStarts() const { return starts(QStringLiteral("plink")); }
    // Fake pscp likewise ("slow", "fail").
    void setPscpMode(const QString &mode) const;
    QList<QStringList> pscpStarts() const { return starts(QStringLiteral("pscp")); }

    // The appliance a person tries (tools/try-appliance.sh), set up as the tests set theirs
    // up: the bundled sample checked in as its configuration, the capabilities the tests
    // give, logs of its own; and, once its server starts, a tree of its own over the whole
    // workstation (what its sessions write stays in the appliance). False with the reason.
    bool prepareTrial(QString *error);

    // The real way. False (with the reason) when the server or the agent cannot start.
    // A port of a server stopped before opens the same appliance again where the client
    // knows it; 0 takes a free one.
    bool startServer(QString *error, int wantedPort = 0);
    // For a program rather than a test: the same, saying on standard error why it failed.
    bool startServerOrSay();
    void stopServer();
    // An outage: the server stops and every session of the appliance ends at once.
    void stopAppliance();
    // Ends every session on the appliance at once, as a network break would; the server
    // goes on listening.
    void cutConnections() const;
    // A network loss: the session processes of the server end (each client's plink sees its
    // session go), while the commands they started run on.
    void killSessions() const;
    // A hung link: the session processes stop (true) or go on again (false); sessions opened
    // later are not touched.
    void stopSessions(bool stop) const;
    // A hung link for new sessions: the server stops (true) or goes on (false); a client that
    // connects meanwhile waits for its greeting, the sessions open already go on.
    void stopListening(bool stop) const;
    // Who holds the configuration lock that cml keeps ("user@address"), "" when nobody.
    QString configLockOwner() const;
    // "start PID NAME ARG..." when an appliance command starts, "end PID CODE" when it ends,
    // "end PID signal NAME" when a signal ended it (nothing when it was killed outright), in
    // order.
    QStringList stepLog() const;
    // A command of the step log: its pid, its words, and how it ended ("0", "signal TERM";
    // null while it runs, or when it was killed outright). A pid comes back once its
    // process is gone, so an end is a command's only after that command's own start.
    struct Step
    {
        QString pid;
        QString words;
        QString end;
        bool ended() const { return !end.isNull(); }
    };
    static QList<Step> stepsOf(const QStringList &log);
    // The commands whose words match WORDS, in the order they started.
    QList<Step> steps(const QRegularExpression &words) const;
    int port() const { return serverPort; }
    // The logins the server accepted so far (each client session, each session of its own).
    int logins() const;
    // The listening sshd (its sessions are its children); 0 when none runs.
    qint64 serverProcessId() const { return server ? server->processId() : 0; }
    QString userKey() const;

    static QString scriptsDir();
    // The program that plays another client (see another_client.h).
    static QString anotherClientProgram();

private:
    QList<QStringList> starts(const QString &tool) const;
    void writeHome(const QString &name, const QByteArray &contents) const;

    QTemporaryDir dir;
    QByteArray savedHome;
    QByteArray savedAgent;
    bool valid = false;
    std::unique_ptr<QProcess> server;
    // What the server said so far.
    mutable QByteArray serverSaid;
    std::unique_ptr<QProcess> agent;
    std::unique_ptr<QTemporaryDir> socketDir;
    int serverPort = 0;
    bool privateRoot = false;
};

// Answers every message box and input dialog that opens while it lives, once it is shown,
// and keeps what they showed.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);

    QMessageBox::StandardButton answer;
    QString inputText;       // typed into an input dialog
    bool cancelInput = false;
    bool cancelProgress = false;  // press the cancel button of a progress dialog
    QStringList texts;       // of the message boxes, in order
    QStringList titles;      // of the same boxes
    QList<Qt::TextFormat> formats;
    QStringList inputLabels;

private:
    void answerShown(QWidget *widget);
    ShownDialogs shown;
};

// Qt Test style check that the program is root with mount namespaces; skips otherwise.
bool canRunAppliance(QString *why);

// The set-up of initTestCase in a test that drives the simulated appliance: skipped where
// no appliance can run here, failed where its server does not start. The statements given
// run once the simulator is made, before its server starts (files its first session finds).
#define START_SIMULATED_APPLIANCE(sim, ...) \
    do { \
        QString why_; \
        if (!canRunAppliance(&why_)) \
            QSKIP(qPrintable(why_)); \
        sim = std::make_unique<ApplianceSimulator>(); \
        QVERIFY(sim->isValid()); \
        __VA_ARGS__; \
        QVERIFY2(sim->startServer(&why_), qPrintable(why_)); \
    } while (false)
