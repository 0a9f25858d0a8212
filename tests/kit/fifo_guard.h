#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO of the workstation that counts who opens it to read. A reader is let go at once (it
// reads an end), so a program that opens it fails the test's check instead of hanging in the
// open; nothing here waits for a time.
class FifoGuard
{
public:
    FifoGuard() : path(dir.filePath(QStringLiteral("picture"))), name(QFile::encodeName(path))
    {
        if (::mkfifo(name.constData(), 0600) != 0)
            return;
        made = true;
        writer = std::thread([this] {
            for (;;) {
                const int fd = ::open(name.constData(), O_WRONLY);
                if (fd < 0) {
                    if (errno == EINTR)
                        continue;
                    return;
                }
                const bool last = stopping;
                if (!last)
                    ++readers;
                ::close(fd);
                if (last)
                    return;
            }
        });
    }

    ~FifoGuard()
    {
        if (!made)
            return;
        stopping = true;
        // A reader of its own lets the writer's last open return.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0)
            ::close(fd);
    }

    bool isValid() const { return made; }
    int opened() const { return readers; }

private:
    QTemporaryDir dir;

public:
    const QString path;

private:
    const QByteArray name;
    bool made = false;
    std::atomic<bool> stopping{false};
    std::atomic<int> readers{0};
    std::thread writer;
};
