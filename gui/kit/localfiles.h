#pragma once
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// What the local path is when it is there but no regular file ("a folder", "a FIFO", "a
// device", "a socket"), after links; empty for a regular file or a path that is not there.
// Opening a FIFO or a device to read waits for a writer or reads for good.
QString nonRegularKind(const QString &path);

// "File 'path' is a FIFO, not a regular file: it cannot be opened." for such a path, empty
// for any other.
QString nonRegularFileText(const QString &path);

// Opens the named file when it is a regular file: to read, or (a write mode given) to write
// on in place, as a log is; Truncate empties it only once it is known to be one. The open
// itself never waits (a FIFO without a writer or a reader, a device): the kind is taken from
// what was opened, not from the name, which may change meanwhile. False with the reason in
// *why: the text of nonRegularFileText, or "File '…' cannot be read: REASON" ("written"). The
// file is opened by its handle: its fileName() stays empty.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *why);

// Whether the named file is a regular file this process may read, tried by opening it as
// openRegularFile does; false with its reason in *why.
bool canBeRead(const QString &path, QString *why);

// The one way a local file is written: beside its target, which it replaces only once every
// byte and the rename reached the disk. Any failure leaves the target as it was, removes what
// was written, and names the reason ("No space left on device"). A link stays a link, also
// one whose file is not there yet; a file this process may not write is refused as its open
// would be. The bytes go into a file without a name in the target's folder, so that a save
// killed half way leaves nothing; where the file system has no such files, into a hidden
// ".NAME.saving-XXXXXX", which the next save into its folder removes when its save was
// killed (a live save's lock keeps its own).
class LocalSave
{
public:
    // What the file holds, which its rights follow: every save names it.
    enum Kind {
        // The user's own making (a graph, a list of patterns): the rights of the file it
        // replaces, and its owner and group where they may be given; a new file gets what the
        // user's umask leaves of 0666.
        UserFile,
        // What holds secrets (the configuration, a key) or is a copy of an appliance's file (a
        // log, a certificate, a list's lines): readable and writable by its owner alone, also
        // where it replaces a file.
        OwnerOnly,
    };

    LocalSave(const QString &path, Kind kind);
    ~LocalSave();

    // False when the target is there but no regular file (notRegular()) or nothing can be
    // written beside it.
    bool open();
    bool write(const QByteArray &bytes);
    // The data flushed and synced, the rename done and synced: only then true.
    bool commit();

    // Where the bytes go until the commit, for a program that writes them itself (plink's
    // output on handle(), pscp's by name): the file's descriptor in /proc while it has no
    // name. Empty when not open.
    QString partialPath() const { return unnamed.isEmpty() ? QFile::decodeName(temporary) : unnamed; }
    int handle() const { return fd; }

    const QString &reason() const { return why; }
    bool notRegular() const { return refusedKind; }
    QString path() const { return target; }

private:
    bool fail(int code);

    QString target;
    // The file the target's name stands for (behind a link), which the new one replaces.
    QString replaced;
    QByteArray temporary;
    // The partial's name without its random end.
    QByteArray stem;
    // The unnamed file's path through this process's descriptor; empty for a named one.
    QString unnamed;
    Kind kind;
    int fd = -1;
    QString why;
    bool refusedKind = false;
    bool failed = false;
};

// The bytes as the whole new content of the file; empty when saved, else the reason.
QString saveLocalFile(const QString &path, const QByteArray &bytes, LocalSave::Kind kind);

// Whether the file system of the path has no room left for this process: what a program
// that says only "Write error" (pscp) met.
bool fileSystemFull(const QString &path);

// The file a save of PATH writes: the one behind its links, also where the last one leads
// to no file yet.
QString fileBehindLinks(const QString &path);

// The mask the user started the client with (the process runs under a stricter one): a new
// file the user saves gets what it leaves of 0666.
void rememberUserMask(int mask);
