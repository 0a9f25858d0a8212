#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Prepares a process that runs plink or pscp: the environment holds
// PLINK_PROTOCOL=ssh, HOME and SSH_AUTH_SOCK only, descriptors 0, 1 and 2 only (none of the
// client's files, sockets or shared memory), and the child runs in a session of
// its own, so that every prompt comes on its standard error and is answered on its
// standard input (never on a terminal the program may have). It ends when the client
// does, however the client ended. Start it from the GUI thread: the end it follows is
// that of the thread that started it.
void preparePuttyProcess(QProcess *process);
QProcessEnvironment puttyEnvironment();

// The same, for a tool whose arguments must reach it as these very bytes: Qt writes every
// argument as UTF-8, and an appliance path is the appliance's 8-bit bytes. The child runs
// the program itself with them; start the process with the same program and no arguments
// (which run only where that program cannot start, to report why). With OUTPUT, an open
// descriptor of the client's, the tool's standard output is that file.
void preparePuttyProcess(QProcess *process, const QString &program, const QList<QByteArray> &arguments,
                         int output = -1);

// A console's putty gets plink's environment, so that both keep their host keys in one
// store, and besides it only what a window on the desktop needs: the display and the locale.
void prepareConsoleEnvironment(QProcess *process);

// A console's process gets the client's standard input, output and error only: every
// other descriptor (the web engine's sockets among them) is closed as it starts, so that
// nothing the console leaves behind keeps a part of the client alive.
void keepOnlyStandardDescriptors(QProcess *process);

// A tool's error output without the host-key question it asks (the client types no answer
// into it): "enter y to update the cache" read above a window's own Yes/No would seem to be
// what those buttons answer. What the tool said about the key, and its end, stay.
QString withoutHostKeyQuestion(const QString &said);

// Path of plink; a box says so when it is missing, and the start then fails by itself.
QString plinkTool();

// A password handed over with "-pwfile": a file of mode 0600 that is removed as soon as
// it is made; the tool reads it through an inherited descriptor. Give argument() to
// the tool, call attach() before QProcess::start and release() after it.
class PasswordFile
{
public:
    explicit PasswordFile(const QString &password);
    ~PasswordFile();
    PasswordFile(const PasswordFile &) = delete;
    PasswordFile &operator=(const PasswordFile &) = delete;

    bool isValid() const { return fd >= 0; }
    QString argument() const;
    void attach(QProcess *process) const;
    void release();

private:
    int fd = -1;
};
