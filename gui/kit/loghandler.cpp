/*
 * Receives the library's messages through one callback and sorts each, by the severity letter at
 * its tenth byte, into a list in memory, a debug log file, both or neither. Callers share the
 * state, a few statics: the capture switch, two thresholds and the open file. A lower number is
 * more severe, and a message passes a threshold when its level is not above it. The log's file and
 * level can also be chosen by the user in a dialog.
 */
#include "gui/kit/loghandler.h"

#include "gui/kit/ownedloop.h"
#include "runtime/qt/codec.h"
#include "runtime/log.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

bool capturing = false;
int captureThreshold = 4;
int fileThreshold = -1;
QPointer<QFile> logFile;

QStringList &captured()
{
    static QStringList list;
    return list;
}

// Gives the rank of a severity letter, -1 for any other byte: X is 0, W is 4, N and K share 5, F
// is 9. The table is filled on the first call.
int levelOf(unsigned char letter)
{
    static int table[256];
    static bool built = false;
    if (!built) {
        std::fill(std::begin(table), std::end(table), -1);
        const char letters[] = "XACEWNKIDTF";
        const int levels[] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
        for (int i = 0; letters[i]; ++i)
            table[static_cast<unsigned char>(letters[i])] = levels[i];
        built = true;
    }
    return table[letter];
}

// Messages that carry the whole flat configuration text, and with it its secrets.
bool carriesConfigurationText(const char *text, unsigned length)
{
    static const char *const codes[] = {"CFGR-701-"};
    for (const char *code : codes)
        if (length >= std::strlen(code) && std::memcmp(text, code, std::strlen(code)) == 0)
            return true;
    return false;
}

// Deleting the file clears the QPointer, so a second call does nothing and logSink stops writing.
void closeLogFile()
{
    if (logFile) {
        logFile->close();
        delete logFile;
    }
}

} // namespace

bool LogHandler::isCapturing() { return capturing; }
void LogHandler::suspendCapture() { capturing = false; }
void LogHandler::resumeCapture() { capturing = true; }
QStringList &LogHandler::capturedMessages() { return captured(); }
void LogHandler::clearCaptured() { captured().clear(); }
int LogHandler::captureLevel() { return captureThreshold; }
int LogHandler::fileLevel() { return fileThreshold; }

// One callback serves both uses, so it is registered at the looser threshold and logSink applies
// each one itself: capture 4 with file 8 registers 8.
void LogHandler::registerSink() { setlogcallback(&LogHandler::logSink, std::max(captureThreshold, fileThreshold)); }

void LogHandler::setCaptureLevel(int level)
{
    capturing = true;
    // Warnings (W, 4) are the least that is captured: asking for level 2 still gives 4.
    captureThreshold = std::max(level, 4);
    registerSink();
}

void LogHandler::setFileLevel(int level)
{
    fileThreshold = level;
    registerSink();
}

void LogHandler::setCapture(bool on, int level)
{
    if (on) {
        setCaptureLevel(level); // turns capturing on
        clearCaptured();
    } else {
        // The list is kept: what was captured stays readable until it is cleared.
        capturing = false;
    }
}

void LogHandler::logSink(const char *text, unsigned length)
{
    // The letter sits at index 9, behind a prefix such as "CFGR-701-", so nine bytes or fewer hold
    // none.
    if (length <= 9)
        return;
    const int level = levelOf(static_cast<unsigned char>(text[9]));
    if (level < 0)
        return;
    if (capturing && level <= captureThreshold)
        captured().append(fromEightBit(QByteArray(text, int(length))).trimmed());
    // The configuration text is kept out of the file alone; the capture above still takes it.
    if (level <= fileThreshold && logFile && !carriesConfigurationText(text, length)) {
        logFile->write(text, length);
        logFile->write("\n");
        logFile->flush();
    }
}

void LogHandler::configureDebugLog(QWidget *parent)
{
    const QStringList items{"Off", "Debug", "Trace", "Full"};
    const int levels[] = {-1, 7, 8, 9};
    int current = 0;
    for (int i = 0; i < 4; ++i)
        if (fileThreshold == levels[i])
            current = i;
    bool ok = false;
    const QString chosen = OwnedInputDialog::getItem(parent, tr("Gui debug log"), tr("Please, choose the debug level"),
                                                     items, current, false, &ok);
    if (!ok || chosen.isEmpty())
        return;
    // Only an answered question gets here: a cancelled one leaves the running log open.
    closeLogFile();
    const int level = levels[items.indexOf(chosen)];
    if (level == -1) {
        fileThreshold = -1;
        return;
    }
    for (;;) {
        const QString name =
            askSaveFileName(parent, tr("Choose gui log filename"), QDir::homePath() + "/velkor-gui.log");
        if (name.isEmpty())
            return;
        auto *file = new QFile;
        // Owner only: the log holds the library's messages about the configuration. A FIFO
        // or a device is refused, never opened in a way that waits.
        QString why;
        // The rights are narrowed before logFile is set, and so before logSink can write the first
        // message. If either step fails, the name is asked again.
        if (openRegularFile(*file, name, QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text, &why)
            && ::fchmod(file->handle(), 0600) == 0) {
            logFile = file;
            fileThreshold = level;
            return;
        }
        OwnedMsgBox::critical(parent, "Velkor GUI",
                              tr("Cannot open log file for writing") + (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why),
                              QMessageBox::Ok);
        delete file;
    }
}
