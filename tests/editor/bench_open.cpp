// Opening the bundled sample scaled up (VELKOR_BENCH_KB, 5 MB without it) in the editor:
// from the program's start ("-f FILE") until the tree is shown, against the sum of two
// yardsticks measured in the same run, the library's load of the same file and a bare Qt
// window's start. Rounds take turns with their yardsticks; the medians' ratio is the
// figure, every round's times are shown, and the resident size when the tree is shown,
// per MB of configuration.
// Usage: bench_open [rounds]. Runs itself with "--editor FILE" and "--load FILE"; the editor is
// timed to its report of the tree shown, the load by itself.
#include "cfg/schema/tables.h"
#include "cml/llcfg.h"
#include "gui/shell/startup.h"
#include "tests/editor/scaled_sample.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// In the "--editor" child: the first message box after the load ends the run. The
// window is painted first, so that the tree has been shown; the resident size goes to
// the standard output, the box's text with it when it is not the success message.
class TreeShown : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(object);
        if (!box || event->type() != QEvent::Show)
            return false;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != box && window->isVisible())
                window->repaint();
        const bool ok = box->text() == QLatin1String("Configuration has been successfully loaded.");
        std::printf("%ld %ld %s\n", statusKb("VmRSS"), statusKb("VmHWM"), ok ? "" : qPrintable(box->text().left(300)));
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
};

bool editorChild;

void watchForTheBox()
{
    if (editorChild)
        qApp->installEventFilter(new TreeShown);
}
Q_COREAPP_STARTUP_FUNCTION(watchForTheBox)

// The library's load of the file alone, in a process of its own set up as the program
// sets the library up; prints the milliseconds.
int loadChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    initialiseLibrary(argv);
    if (!install_schema_tables() || llcfg.init(nullptr, nullptr) != 0)
        return 1;
    QElapsedTimer t;
    t.start();
    const int failed = llcfg.load(argv[2]);
    std::printf("%.3f\n", t.nsecsElapsed() / 1e6);
    return failed ? 1 : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QByteArray joined(const std::vector<double> &v)
{
    QByteArray text;
    for (double x : v)
        text += QByteArray::number(x, 'f', 0) + ' ';
    return text.trimmed();
}

// Runs the program to its end; gives the milliseconds from its start to its first line of
// output, and its output, empty when it failed. The editor's line says the tree is shown:
// what its exit takes after that (unmapping its memory) is no part of the opening.
double run(const QString &program, const QStringList &args, QByteArray *output)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    while (!p.canReadLine() && p.state() != QProcess::NotRunning && p.waitForReadyRead(-1)) {
    }
    const double took = t.nsecsElapsed() / 1e6;
    // The children end themselves: the editor once it has said so.
    p.waitForFinished(-1);
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    *output = ok ? p.readAllStandardOutput() : QByteArray();
    if (!ok)
        std::fprintf(stderr, "%s%s", p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
    return took;
}

// A bare Qt window's start: until it listens on its socket, which it does once shown.
double bareWindow(const QString &program, const QString &socket)
{
    QFile::remove(socket);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, {socket});
    double took = -1;
    if (!p.waitForStarted(-1))
        return took;
    for (;;) {
        QLocalSocket s;
        s.connectToServer(socket);
        if (s.waitForConnected(0)) {
            took = t.nsecsElapsed() / 1e6;
            break;
        }
        if (p.waitForFinished(1))
            break;
    }
    p.kill();
    p.waitForFinished(-1);
    return took;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--load")
        return loadChild(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--editor") {
        editorChild = true;
        char flag[] = "-f";
        char *args[] = {argv[0], flag, argv[2], nullptr};
        return velkorMain(3, args);
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.cml"));
    if (!writeScaledSample(file)) {
        std::fprintf(stderr, "no sample in VELKOR_SAMPLE\n");
        return 1;
    }
    const double mb = double(QFileInfo(file).size()) / (1 << 20);
    QFile text(file);
    text.open(QIODevice::ReadOnly);
    const int systems = int(text.readAll().count("\nsystem gw"));
    // The children on the offscreen platform, in homes of their own. The editor ends without
    // its destructors, its copy of the file left in its temporary directory: that is ours.
    for (const char *sub : {"config", "data", "run", "tmp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toLocal8Bit());
    qputenv("TMPDIR", dir.filePath(QStringLiteral("tmp")).toLocal8Bit());

    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> editor, load, bare, resident, peak;
    for (int round = 0; round < rounds; ++round) {
        QByteArray out;
        bare.push_back(bareWindow(QStringLiteral(VELKOR_BARE_WINDOW), dir.filePath(QStringLiteral("bare.sock"))));
        run(self, {QStringLiteral("--load"), file}, &out);
        if (out.isEmpty()) {
            std::fprintf(stderr, "the library does not load %s\n", qPrintable(file));
            return 1;
        }
        load.push_back(out.trimmed().toDouble());
        editor.push_back(run(self, {QStringLiteral("--editor"), file}, &out));
        const QList<QByteArray> kb = out.trimmed().split(' ');
        if (out.isEmpty() || kb.size() < 2) {
            std::fprintf(stderr, "the editor did not show the tree: %s\n", out.constData());
            return 1;
        }
        resident.push_back(kb.at(0).toDouble() / 1024);
        peak.push_back(kb.at(1).toDouble() / 1024);
    }
    const double sum = median(load) + median(bare);
    std::printf("%.1f MB, %d systems, %d rounds\n", mb, systems, rounds);
    std::printf("editor to the tree shown %.0f ms, library load %.0f ms + bare window %.0f ms = %.0f ms, ratio %.2f\n",
                median(editor), median(load), median(bare), sum, median(editor) / sum);
    std::printf("  (editor: %s; load: %s; bare: %s)\n", joined(editor).constData(), joined(load).constData(),
                joined(bare).constData());
    std::printf("resident when shown %.0f MB, %.1f MB per MB of configuration (peak %.0f MB)\n", median(resident),
                median(resident) / mb, median(peak));
    return 0;
}
