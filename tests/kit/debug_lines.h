#pragma once
// The debug lines the program writes while one of these lives: a user reads on the
// client's standard error only messages meant for them.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class DebugLines
{
public:
    DebugLines() : previous(qInstallMessageHandler(keep)) { lines().clear(); }
    ~DebugLines() { qInstallMessageHandler(previous); }
    DebugLines(const DebugLines &) = delete;
    DebugLines &operator=(const DebugLines &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtDebugMsg)
            lines() << message;
    }

    QtMessageHandler previous;
};
