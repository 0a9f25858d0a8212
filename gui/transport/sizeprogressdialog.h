#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

class QFile;
class QTimer;
class SSHConnection;
class SSHTaskEnBlock;

// Progress of a copy made by pscp, which reports nothing itself: the growing target is
// measured, on the workstation every second (download) or on the appliance about every
// second (upload). Sizes are 64-bit.
class SizeProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    SizeProgressDialog(const QString &labelText, const QString &cancelButtonText, const QString &path, int remote,
                       SSHConnection *connection, QWidget *parent);
    ~SizeProgressDialog() override;

    void setLocalFile(QFile *file);
    qint64 totalSize() const { return total; }
    qint64 currentSize() const { return current; }

public slots:
    void setSize(QStringList output);
    void setSize(qint64 size);
    void sizeChanged(QStringList output, int result);
    void sizeChanged(qint64 size);
    void getLocalSize();
    void getRemoteSize();

private:
    void showCurrent();

    qint64 total = 100;
    qint64 current = 0;
    QFile *localFile = nullptr;
    QTimer *timer;
    QPointer<SSHConnection> connection;
    QPointer<SSHTaskEnBlock> sizeTask;
};

// The shell command that prints the size in bytes of an appliance file.
QString remoteSizeCommand(const QString &path);
