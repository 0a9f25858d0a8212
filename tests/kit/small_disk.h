#pragma once
// A full local disk for tests: a 64 KiB file system mounted at a folder in a mount
// namespace of the calling thread's own (the host's mounts stay as they are; what the
// thread starts shares it), and a filler that takes its last byte.
#include <QByteArray>
#include <QFile>
#include <QString>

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
