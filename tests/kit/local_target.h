#pragma once
// The local file a save or a copy is pointed at, by kind: "fifo" a FIFO nobody reads,
// "device" /dev/null, "full" an old file on a full disk, anything else an old file in a
// fresh folder.
#include "tests/kit/small_disk.h"
#include "tests/kit/unread_fifo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class LocalTarget
{
public:
    // The old file is NAME in the folder, holding OLD.
    LocalTarget(const QString &kind, const QString &name, const QByteArray &old)
    {
        dir = folder.path();
        if (kind == QLatin1String("full")) {
            disk = std::make_unique<SmallDisk>(folder.path());
            if (!disk->mounted)
                return;
            dir = disk->folder;
        }
        path = dir + QLatin1Char('/') + name;
        if (kind == QLatin1String("fifo")) {
            path = dir + QStringLiteral("/pipe");
            fifo = std::make_unique<UnreadFifo>(path);
            ready = fifo->made;
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/null");
            ready = true;
        } else {
            QFile file(path);
            ready = file.open(QIODevice::WriteOnly) && file.write(old) == old.size();
            file.close();
            if (ready && disk)
                disk->fill();
        }
    }
    LocalTarget(const LocalTarget &) = delete;
    LocalTarget &operator=(const LocalTarget &) = delete;

    // A full disk was asked for where none can be mounted: the caller skips.
    bool unmountable() const { return disk && !disk->mounted; }
    // What stands in the folder, to see that nothing was left beside the file.
    QStringList entries() const { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    // First, so that it goes last: the disk is unmounted and the FIFO removed before.
    QTemporaryDir folder;
    QString dir;
    QString path;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<UnreadFifo> fifo;
    // Set up as asked.
    bool ready = false;
};
