#pragma once
// A full local disk for tests: a 64 KiB file system mounted at a folder in a mount
// namespace of the calling thread's own (the host's mounts stay as they are; what the
// thread starts shares it), and a filler that takes its last byte.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sched.h>
#include <sys/mount.h>

// False where no namespace can be had (no root): the caller skips.
inline bool mountSmallDisk(const QString &folder)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && ::mount("velkor-full", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

inline void unmountSmallDisk(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

// Writes the file until the file system has no byte left.
inline void fillDisk(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) {
    }
    while (filler.write(block.left(1)) > 0) {
    }
}

// The folder "full" in PARENT, mounted small for as long as it lives, with an old file
// in it that a save must keep.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &parent) : folder(parent + QStringLiteral("/full"))
    {
        mounted = QDir().mkpath(folder) && mountSmallDisk(folder);
    }
    ~SmallDisk()
    {
        if (mounted)
            unmountSmallDisk(folder);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // NAME in the folder, holding CONTENTS; null when it could not be written.
    QString keep(const QString &name, const QByteArray &contents) const
    {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() ? file.fileName() : QString();
    }
    void fill() const { fillDisk(folder + QStringLiteral("/filler")); }
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

    const QString folder;
    bool mounted = false;
};
