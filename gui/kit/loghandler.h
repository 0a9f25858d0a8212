#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

// The process-wide receiver of the configuration library's messages: captures them
// for the window that asked and writes them to an optional debug log file.
class LogHandler : public QObject
{
    Q_OBJECT
public:
    static bool isCapturing();
    static void suspendCapture();
    static void resumeCapture();
    static QStringList &capturedMessages();
    static void clearCaptured();
    static void setCaptureLevel(int level);
    static void setFileLevel(int level);
    static void setCapture(bool on, int level);
    static void logSink(const char *text, unsigned length);
    static void configureDebugLog(QWidget *parent);

    // The thresholds; -1 for the file means nothing is written.
    static int captureLevel();
    static int fileLevel();

private:
    LogHandler() = delete;
    static void registerSink();
};
