/*
 * Shows how far a copy has come by comparing the target's current size with the expected total. A
 * remote target is measured by a task run over the connection, a local one through a QFile, both
 * driven by a one-second timer. Polling begins only once setSize has been called; an owner that
 * knows the size can also pass it to sizeChanged directly.
 */
#include "gui/transport/sizeprogressdialog.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QFile>
#include <QTimer>

QString remoteSizeCommand(const QString &path)
{
    // The size is the fifth field of the ls -l line, and rest takes up what follows it. The braces
    // keep read and echo in the same shell, so $size is still set when it is printed.
    return QStringLiteral("ls -l ") + shellQuotePath(path) + QStringLiteral(" | { read a b c d size rest; echo $size; }");
}

SizeProgressDialog::SizeProgressDialog(const QString &labelText, const QString &cancelButtonText, const QString &path,
                                       int remote, SSHConnection *connection, QWidget *parent)
    : QProgressDialog(labelText, cancelButtonText, 0, 100, parent), connection(connection)
{
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    // 100 % stays shown until the owner ends the dialog with the copy.
    setAutoReset(false);
    setAutoClose(false);
    timer = new QTimer(this);
    timer->setInterval(1000);
    if (remote == 1) {
        sizeTask = new SSHTaskEnBlock(QString(), remoteSizeCommand(path), connection, false);
        connect(sizeTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
                qOverload<QStringList, int>(&SizeProgressDialog::sizeChanged));
        // One query at a time: the timer fires once, and sizeChanged starts it again when the
        // answer arrives.
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &SizeProgressDialog::getRemoteSize);
    } else {
        localFile = new QFile(path, this);
        connect(timer, &QTimer::timeout, this, &SizeProgressDialog::getLocalSize);
    }
}

SizeProgressDialog::~SizeProgressDialog()
{
    // A size query still waiting in the queue must not outlive its purpose there.
    if (connection && sizeTask)
        connection->removeWaitingTask(sizeTask);
}

void SizeProgressDialog::setLocalFile(QFile *file)
{
    localFile = file;
}

void SizeProgressDialog::setSize(QStringList output)
{
    // The floor of 100 keeps total / 100 in showCurrent from being zero; text that is not a number
    // parses as 0 and also ends up as 100.
    if (!output.isEmpty())
        total = qMax<qint64>(output.first().trimmed().toLongLong(), 100);
    timer->start();
}

void SizeProgressDialog::setSize(qint64 size)
{
    if (size >= 100)
        total = size;
    timer->start();
}

void SizeProgressDialog::getRemoteSize()
{
    if (connection && sizeTask)
        connection->addTask(sizeTask);
}

void SizeProgressDialog::sizeChanged(QStringList output, int result)
{
    // Restarted before the result is looked at, so a failed query does not end the polling.
    timer->start();
    if (result == 0 && !output.isEmpty()) {
        current = output.first().trimmed().toLongLong();
        showCurrent();
    }
}

void SizeProgressDialog::getLocalSize()
{
    if (localFile) {
        current = localFile->size();
        showCurrent();
    }
}

void SizeProgressDialog::sizeChanged(qint64 size)
{
    current = size;
    showCurrent();
}

void SizeProgressDialog::showCurrent()
{
    // With a total of 5000, one percent is 50, so a current size of 1250 shows 25.
    setValue(int(current / (total / 100)));
}
