#pragma once

#include "gui/lists/periodic.h"

#include <QPointer>

#include "gui/transport/sshtask.h"

class QTextBrowser;
class SSHTaskCommand;

// One text file of the appliance, read each time the page's connection comes up.
class DWCatFile : public DWPeriodicCommand
{
    Q_OBJECT

public:
    DWCatFile(TIRUVOBase *item, const QString &path, const QString &title, const SSHConnectionParameters &parameters,
              QWidget *owner, int frequency = -1, bool useTearOffAction = false);

public slots:
    // A file the read refused (no regular file, larger than its bound) is said as such.
    void taskDone(const QStringList &output, int code) override;
    // The copy reads the file as this page does.
    void tearOff() override;

private:
    QString path;
    QString title;
};

// The appliance's top, one long-running command; the view shows the last whole screen.
class TopViewer : public DWPeriodic
{
    Q_OBJECT

public:
    TopViewer(TIRUVOBase *item, const SSHConnectionParameters &parameters, QWidget *owner);
    ~TopViewer() override;

    QTextBrowser *view() const { return screenView; }
    SSHTaskCommand *task() const { return topTask; }
    QString command() const;

public slots:
    void startTask();
    void readData(const QStringList &lines);
    void tearOff() override;
    bool isFrequencyEnabled() override { return false; }
    bool isSnapshotEnabled() override { return true; }
    void snapshot() override;
    void connectionDied(int exitCode, QProcess::ExitStatus status) override;

private:
    QTextBrowser *screenView;
    QString screenBuffer;
    QPointer<SSHTaskCommand> topTask;
};
