#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// What the local path is when it is there but no regular file ("a folder", "a FIFO", "a
// device", "a socket"), after links; empty for a regular file or a path that is not there.
// Opening a FIFO or a device to read waits for a writer or reads for good.
QString nonRegularKind(const QString &path);

// "File 'path' is a FIFO, not a regular file: it cannot be opened." for such a path, empty
// for any other.
QString nonRegularFileText(const QString &path);

// Opens the named file to read when it is a regular file. The open itself never waits (a
// FIFO without a writer, a device): the kind is taken from what was opened, not from the
// name, which may change meanwhile. False with the reason in *why: the text of
// nonRegularFileText, or "File '…' cannot be read: REASON". The file is opened by its
// handle: its fileName() stays empty.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *why);

// Whether the named file is a regular file this process may read, tried by opening it as
// openRegularFile does; false with its reason in *why.
bool canBeRead(const QString &path, QString *why);

// The one way a local file is written: beside its target, which it replaces only once every
// byte and the rename reached the disk. Any failure leaves the target as it was, removes
// what was written, and names the reason ("No space left on device").
class LocalSave
{
public:
    enum Option {
        // The new file keeps the owner and group of the one it replaces, where it may.
        KeepOwner = 1,
        // Readable and writable by the owner alone (a copy of an appliance file).
        OwnerOnly = 2,
    };

    explicit LocalSave(const QString &path, int options = KeepOwner);
    ~LocalSave();

    // False when the target is there but no regular file (notRegular()) or nothing can be
    // written beside it.
    bool open();
    bool write(const QByteArray &bytes);
    // The data flushed and synced, the rename done and synced: only then true.
    bool commit();

    const QString &reason() const { return why; }
    bool notRegular() const { return refusedKind; }
    QString path() const { return target; }

private:
    bool fail(int code);

    QString target;
    // The file the target's name stands for (behind a link), which the new one replaces.
    QString replaced;
    QByteArray temporary;
    int options;
    int fd = -1;
    QString why;
    bool refusedKind = false;
    bool failed = false;
};

// The bytes as the whole new content of the file; empty when saved, else the reason.
QString saveLocalFile(const QString &path, const QByteArray &bytes, int options = LocalSave::KeepOwner);

// Whether the file system of the path has no room left for this process: what a program
// that says only "Write error" (pscp) met.
bool fileSystemFull(const QString &path);

// A file another program wrote whole (pscp) put in the target's place: synced, renamed,
// the rename synced. False with the reason in *why.
bool putLocalFileInPlace(const QString &written, const QString &target, QString *why);
