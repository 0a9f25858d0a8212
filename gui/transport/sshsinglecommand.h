#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "gui/transport/sshconnection.h"

class QTextEdit;

// One command in a plink of its own, without queue or wrapped protocol: the output is
// read as plain text when plink ends, and plink's exit code is the result.
class SSHSingleCommand : public QProcess
{
    Q_OBJECT

public:
    SSHSingleCommand(QObject *parent, const QString &command, const SSHConnectionParameters &parameters,
                     const QString &standardInputFile);
    ~SSHSingleCommand() override;

    void setLogWidget(QTextEdit *widget) { logWidget = widget; }
    void startCommand();
    // Runs the command and returns when plink has ended or could not be started.
    void exec();
    QStringList &output();

    SSHConnectionParameters parameters;
    QString command;
    QStringList outputLines;
    QTextEdit *logWidget = nullptr;
    bool outputRead = false;
    // Not known to read: it goes through the door, never here.
    bool refused = false;

public slots:
    void changingState(QProcess::ProcessState newState);
    void finishedTask(int res, QProcess::ExitStatus exit);
};
