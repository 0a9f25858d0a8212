#pragma once
// The running processes, each as its process id, ";" and its executable's file name.
#include <QObject>
#include <QStringList>

class WinPsMgmt : public QObject
{
    Q_OBJECT
public:
    static QStringList processList();
    static QString currentProcess();
    // The entry of one process; empty when it does not exist (any more).
    static QString processEntry(qint64 pid);
};
