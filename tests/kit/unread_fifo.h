#pragma once
// A FIFO nobody reads, for tests of what the client does with one named as a file to write,
// with a hang guard: a client that opens it to write waits for a reader for good, so after
// a generous while the guard opens it to read and the test sees that it had to.
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnreadFifo
{
public:
    explicit UnreadFifo(const QString &path, std::chrono::seconds patience = std::chrono::seconds(120))
        : name(QFile::encodeName(path))
    {
        made = ::mkfifo(name.constData(), 0600) == 0;
        if (!made)
            return;
        watcher = std::thread([this, patience] {
            std::unique_lock<std::mutex> lock(mutex);
            if (wake.wait_for(lock, patience, [this] { return done; }))
                return;
            // Non-blocking: it returns at once and lets a waiting writer's open end.
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            released = true;
        });
    }
    ~UnreadFifo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        if (watcher.joinable())
            watcher.join();
        if (reader >= 0)
            ::close(reader);
        if (made)
            ::unlink(name.constData());
    }
    UnreadFifo(const UnreadFifo &) = delete;
    UnreadFifo &operator=(const UnreadFifo &) = delete;

    // Still a FIFO under its name.
    bool stands() const
    {
        struct stat st;
        return ::lstat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    bool made = false;
    // The guard had to open it: something waited in an open of it.
    std::atomic<bool> released{false};

private:
    QByteArray name;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    int reader = -1;
    std::thread watcher;
};
