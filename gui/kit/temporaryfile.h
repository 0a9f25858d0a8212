#pragma once

#include <QFile>
#include <QString>

// The longest name of a file in a folder, in bytes of its local encoding.
constexpr int longestFileName = 255;

// The name, its head cut by whole characters where it must, so that it keeps within
// longestFileName with `room` bytes more behind it. A "/" in it becomes "_": it is a
// name in a folder, never a way out of it.
QString fittedFileName(const QString &name, int room);

// A file with a fresh unique name that removes itself when destroyed.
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
    using QFile::open;

    // A copy of the file in a new temporary file, open at its end; null when the
    // source cannot be read or the copy cannot be written.
    static TemporaryFile *createCopy(const QString &fileName, QObject *parent = nullptr);

private:
    void create(const QString &fileTemplate);

    bool autoRemove = true;
};
