#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>

class GCMLWidget;
class TIGCMLCfg;
struct verify_run;

// How the verifier's message lines name nodes.
namespace verifierlines {
// The next path on the walk towards the root: "a.b/c" -> "a.b/" -> "a.b" -> "a" -> "".
QString parentPath(const QString &path);
// The second word of a line when it is a node path with its colon, else null.
QString pathWord(const QString &line);
// The text between the first two single quotes of a line (a system's start or end line).
QString systemName(const QString &line);
// The path a line names under a prefix: the word without its colon, trailing dots removed;
// null when the line names no node.
QString linePath(const QString &prefix, const QString &line);
bool isSystemStart(const QString &line);
bool isSystemEnd(const QString &line);  // verified or failed
}

// Verification of the whole configuration through the library, one system per step, with
// the event loop served between steps. A run is abandoned when the tree may have changed
// (start again); it never reports a half run.
class Verifier : public QObject
{
    Q_OBJECT
public:
    explicit Verifier(QObject *parent = nullptr);
    ~Verifier() override;

    void start();
    void abandon();
    bool isRunning() const { return run != nullptr; }

    // The same run at once, for callers that need its result before they go on.
    static int runNow(QStringList &lines);

    // The most one turn takes before the event loop gets its turn again (in ms).
    static int slice;
    // The most systems one turn verifies, however quick they are.
    static int stepsPerTurn;
    // Longest turn of the runs of this process, for the benchmark (in ms).
    static qint64 longestTurn;
    // The most systems one turn of this process verified, and the turns taken.
    static int mostSteps;
    static int turns;

signals:
    void finished(const QStringList &lines, int result);

private slots:
    void turn();

private:
    std::unique_ptr<verify_run> run;
    QStringList lines;
    QTimer next;
    bool begun = false;
};

// Rebuilds the window's error map from a verification run in turns of its own: looking
// up a path costs a search of the tree, and a large configuration has many lines.
class ErrorMapBuilder : public QObject
{
    Q_OBJECT
public:
    explicit ErrorMapBuilder(GCMLWidget *window);

    // Abandons any unfinished run and starts a new one.
    void start();
    void abandon();
    bool isRunning() const { return verifier.isRunning() || lineTimer.isActive(); }

    // The most lines one turn records, and the most one turn of this process recorded.
    static int linesPerTurn;
    static int mostLines;

    // Records one line under the prefix the lines before it set (the step of one line).
    void addLine(const QString &line);
    void begin();
    void publish();

    QHash<TIGCMLCfg *, QStringList> map;
    QSet<TIGCMLCfg *> marked;

signals:
    void rebuilt();

private slots:
    void verified(const QStringList &lines, int result);
    void lineTurn();

private:
    QPointer<GCMLWidget> window;
    Verifier verifier;
    QStringList pending;
    int nextLine = 0;
    QString prefix;
    QTimer lineTimer;
};
