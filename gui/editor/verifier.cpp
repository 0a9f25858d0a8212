/*
 * Runs the library's verification in short timer turns and makes its message lines into the
 * window's map of nodes with errors. Verifier collects the messages through LogHandler's capture,
 * which it opens only while a turn works, and emits finished after the last step. ErrorMapBuilder
 * then goes through the lines in turns of its own, looks up the node each one names, marks the
 * nodes above it and hands the window the whole result at once. The map holds raw node pointers,
 * so a run must not outlive a change of the tree.
 */
#include "gui/editor/verifier.h"

#include "cml/llcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/loghandler.h"

#include <QRegularExpression>

namespace verifierlines {

// A cut at a slash keeps the slash and the next call removes it, so "a/b" takes two calls to reach
// "a". With neither dot nor slash left the result is empty, which ends the walk in addLine().
QString parentPath(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > dot)
        return path.left(slash + 1);
    return dot < 0 ? QString(QLatin1String("")) : path.left(dot);
}

QString pathWord(const QString &line)
{
    static const QRegularExpression form(QStringLiteral("^([-a-zA-Z0-9_.$/]|\\[|\\])+:$"));
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || !form.match(words.at(1)).hasMatch())
        return QString();
    return words.at(1);
}

QString systemName(const QString &line)
{
    const int first = line.indexOf(QLatin1Char('\''));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char('\''), first + 1);
    return second < 0 ? QString() : line.mid(first + 1, second - first - 1);
}

// With the prefix "sysA." a line whose second word is "net.if.:" gives "sysA.net.if".
QString linePath(const QString &prefix, const QString &line)
{
    const QString word = pathWord(line);
    if (word.isNull())
        return QString();
    QString path = prefix + word.left(word.size() - 1);
    while (path.endsWith(QLatin1Char('.')))
        path.chop(1);
    return path;
}

bool isSystemStart(const QString &line)
{
    return line.startsWith(QLatin1String("CZMR-711-N"));
}

bool isSystemEnd(const QString &line)
{
    return line.startsWith(QLatin1String("CZMR-718-E")) || line.startsWith(QLatin1String("CZMR-719-N"));
}

}  // namespace verifierlines

int Verifier::slice = 20;
int Verifier::stepsPerTurn = 16;
qint64 Verifier::longestTurn = 0;
int Verifier::mostSteps = 0;
int Verifier::turns = 0;
int ErrorMapBuilder::linesPerTurn = 256;
int ErrorMapBuilder::mostLines = 0;

Verifier::Verifier(QObject *parent) : QObject(parent)
{
    next.setSingleShot(true);
    next.setInterval(0);
    connect(&next, &QTimer::timeout, this, &Verifier::turn);
}

Verifier::~Verifier()
{
    abandon();
}

void Verifier::start()
{
    abandon();
    run = std::make_unique<verify_run>();
    lines.clear();
    // Begun at the first turn: the tree is the caller's until then.
    run->next = nullptr;
    run->list = nullptr;
    begun = false;
    next.start();
}

void Verifier::abandon()
{
    next.stop();
    // Before verifyBegin() the library has not been given the run, so it is just freed. An
    // abandoned run does not emit finished.
    if (run && begun)
        llcfg.verifyAbandon(run.get());
    run.reset();
    begun = false;
}

int Verifier::runNow(QStringList &out)
{
    LogHandler::setCapture(true, 5);
    const int result = llcfg.verifyAll();
    LogHandler::setCapture(false, 4);
    out = LogHandler::capturedMessages();
    return result;
}

void Verifier::turn()
{
    if (!run)
        return;
    // Someone else's capture is open (a box shown while loading, say): their messages
    // stay theirs, and the tree may be in the middle of a change.
    if (LogHandler::isCapturing()) {
        // Tries again after 50 ms instead of spinning until the other capture closes.
        next.start(50);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    LogHandler::setCapture(true, 5);
    if (!begun) {
        llcfg.verifyBegin(run.get());
        begun = true;
    }
    bool more = true;
    int result = 0;
    // A step is one system: the next one starts only when a step as long as the longest
    // so far still ends within the slice (a long beginning takes a turn of its own).
    qint64 longestStep = clock.elapsed() >= slice ? slice : 0;
    int steps = 0;
    // With a slice of 20 ms and steps of 6 ms, three steps run: after the second 12 + 6 is still
    // below 20, after the third 18 + 6 is not. If the beginning used up the slice, the loop is
    // skipped and "more" stays true.
    while (longestStep < slice && steps < stepsPerTurn) {
        const qint64 before = clock.elapsed();
        more = llcfg.verifyStep(run.get());
        ++steps;
        longestStep = std::max(longestStep, clock.elapsed() - before);
        if (!more || clock.elapsed() + longestStep >= slice)
            break;
    }
    mostSteps = std::max(mostSteps, steps);
    ++turns;
    // Called while the capture is still open, so that its messages join the lines.
    if (!more)
        result = llcfg.verifyEnd(run.get());
    LogHandler::setCapture(false, 4);
    lines += LogHandler::capturedMessages();
    longestTurn = std::max(longestTurn, clock.elapsed());
    if (more) {
        // The explicit 0 also undoes the interval that a 50 ms wait left in the timer.
        next.start(0);
        return;
    }
    run.reset();
    begun = false;
    // The state is cleared before the signal, so a slot may call start() at once without its new
    // run being wiped here.
    const QStringList done = lines;
    lines.clear();
    emit finished(done, result);
}

ErrorMapBuilder::ErrorMapBuilder(GCMLWidget *windowArg) : QObject(windowArg), window(windowArg), verifier(this)
{
    lineTimer.setSingleShot(true);
    lineTimer.setInterval(0);
    connect(&lineTimer, &QTimer::timeout, this, &ErrorMapBuilder::lineTurn);
    connect(&verifier, &Verifier::finished, this, &ErrorMapBuilder::verified);
}

void ErrorMapBuilder::start()
{
    abandon();
    verifier.start();
}

void ErrorMapBuilder::abandon()
{
    verifier.abandon();
    lineTimer.stop();
    pending.clear();
}

void ErrorMapBuilder::begin()
{
    map.clear();
    marked.clear();
    prefix = QStringLiteral("^");
}

void ErrorMapBuilder::verified(const QStringList &lines, int)
{
    begin();
    pending = lines;
    nextLine = 0;
    lineTurn();
}

void ErrorMapBuilder::lineTurn()
{
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    // At 256 lines a turn, 600 lines take at least three turns: 256, 256 and 88. An empty result
    // goes straight to publish(), which replaces the window's old errors with none.
    while (nextLine < pending.size() && count < linesPerTurn && clock.elapsed() < Verifier::slice) {
        addLine(pending.at(nextLine++));
        ++count;
    }
    mostLines = std::max(mostLines, count);
    Verifier::longestTurn = std::max(Verifier::longestTurn, clock.elapsed());
    if (nextLine < pending.size()) {
        lineTimer.start();
        return;
    }
    pending.clear();
    publish();
}

void ErrorMapBuilder::addLine(const QString &line)
{
    if (!window)
        return;
    // A start line naming 'sysA' sets the prefix "sysA.", under which the following lines are
    // looked up; the end line sets it back to nothing.
    if (verifierlines::isSystemStart(line))
        prefix = verifierlines::systemName(line) + QLatin1Char('.');
    else if (verifierlines::isSystemEnd(line))
        prefix = QString(QLatin1String(""));
    QString path = verifierlines::linePath(prefix, line);
    if (path.isNull())
        return;
    TIGCMLCfg *item = window->itemForPath(path, true, true);
    if (!item)
        return;
    QStringList &list = map[item];
    // A repeated line is dropped; its first occurrence has already marked the nodes.
    if (list.contains(line))
        return;
    list << line;
    // For "a.b" this marks the nodes of a.b and a. The empty path ends the loop before its node is
    // marked, and a path without a node is skipped without stopping the walk.
    while (!path.isEmpty()) {
        if (item)
            marked.insert(item);
        path = verifierlines::parentPath(path);
        item = window->itemForPath(path, false, true);
    }
}

void ErrorMapBuilder::publish()
{
    if (!window)
        return;
    // Both members are set before errorMapRebuilt(), so that call finds the new map and its marks
    // together.
    window->nodeErrorMap = map;
    window->errorMarkedItems = marked;
    map.clear();
    marked.clear();
    window->errorMapRebuilt();
    emit rebuilt();
}
