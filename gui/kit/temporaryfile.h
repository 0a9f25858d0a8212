#pragma once

#include <QFile>
#include <QString>

#include <functional>

// The longest name of a file in a folder, in bytes of its local encoding.
constexpr int longestFileName = 255;

// The name, its head cut by whole characters where it must, so that it keeps within
// longestFileName with `room` bytes more behind it. A "/" in it becomes "_": it is a
// name in a folder, never a way out of it.
QString fittedFileName(const QString &name, int room);

// The client's own folder for what it writes for itself (copies of appliance files, the
// configuration's work copies, downloaded logs): private to the user (0700), made on first
// use and removed with its contents when the program ends. A lock in it tells others that
// a live client holds it; the first use removes the folders of dead clients of the account.
// Where nothing can be made there, a path in which every file's making fails.
QString privateCopyDir();
// Why the private folder could not be made ("No space left on device"); empty once it is.
QString privateCopyDirProblem();
// The temporary folder TMPDIR names, /tmp where that folder is not there.
QString temporaryFolder();

// The client's end asked for by SIGINT, SIGTERM, SIGHUP, SIGQUIT (Ctrl+\) or a SIGABRT that
// another process sent: the event loops end as on a normal quit, so that everything is
// removed on the way out. A second signal, or a thread that never gets back to the event
// loop, ends the process at once, as does an abort of the process's own (nothing of it is
// trusted then). Call once the application is made.
void quitOnTerminationSignals();
// After the loops ended for such a signal: `closeWindows` closes the windows as their own
// closes do (asking nothing), the loops their closes wait in bounded by a grace; then the
// windows they closed are deleted. Nothing when no signal came.
void closeAfterTermination(const std::function<void()> &closeWindows);
// Set from the moment the signal came: closes ask nothing then, long work that runs its own
// loop of events stops, and work in slices yields to the end.
bool terminationRequested();

// A file with a fresh unique name, by default in the private folder, that removes itself when destroyed.
class TemporaryFile : public QFile
{
    Q_OBJECT

public:
    explicit TemporaryFile(QObject *parent = nullptr);
    TemporaryFile(const QString &fileTemplate, QObject *parent);
    explicit TemporaryFile(const QString &fileTemplate);
    ~TemporaryFile() override;

    void setAutoRemove(bool on) { autoRemove = on; }
    bool open();
    // Why the file could not be made or opened ("No space left on device").
    QString reason() const;
    using QFile::open;

    // A copy of the file in a new temporary file, open at its end; null when the
    // source cannot be read or the copy cannot be written.
    static TemporaryFile *createCopy(const QString &fileName, QObject *parent = nullptr);

private:
    void create(const QString &fileTemplate);

    bool autoRemove = true;
    QString why;
};
