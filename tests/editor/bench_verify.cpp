// The editor's verification of a large configuration (the sample scaled up to
// VELKOR_BENCH_KB kilobytes, 5 MB without it): how long the event loop waits at most while
// the error map is rebuilt, and how long the whole rebuild takes. Figures only: the
// suite checks that the work comes in bounded pieces (test_actions).
#include "cml/llcfg.h"
#include "gui/editor/verifier.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/scaled_sample.h"

#include <algorithm>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class BenchVerify : public QObject
{
    Q_OBJECT
private slots:
    void eventLoopKeepsTurning();
};

void BenchVerify::eventLoopKeepsTurning()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("big.cml");
    QVERIFY(writeScaledSample(file));
    OpenedEditor e(file, {"OK", "OK", "OK"});
    QVERIFY(e.opened);
    QSignalSpy rebuilt(e.window.data(), &GCMLWidget::errorListRefreshed);
    // The opening's own rebuild first.
    QVERIFY(rebuilt.wait(120000));
    // The window also writes its autosave copy every 10 s, changed or not (about 50 ms for
    // 5 MB): that wait is not verification's, so the clock runs without it.
    for (QTimer *timer : e.window->findChildren<QTimer *>())
        if (timer->isSingleShot() && timer->interval() == 10000)
            timer->stop();
    Verifier::longestTurn = 0;
    qint64 longestGap = 0;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(1);
    connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.restart());
    });
    QElapsedTimer total;
    total.start();
    e.window->doRefreshErrorListNow();
    gap.start();
    tick.start();
    QVERIFY(rebuilt.wait(120000));
    tick.stop();
    qInfo("%lld bytes: rebuild %lld ms, longest turn %lld ms, longest wait of the event loop %lld ms",
          qint64(QFileInfo(file).size()), total.elapsed(), Verifier::longestTurn, longestGap);
    // The turns are the verifier's own (aimed at under 50 ms); the event loop's wait also
    // holds the repaint of the tree and whatever else the machine runs.
    // The median of rounds, to a tenth of a millisecond: ten systems take about one.
    QStringList lines;
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        lines.clear();
        QElapsedTimer plain;
        plain.start();
        Verifier::runNow(lines);
        rounds.push_back(plain.nsecsElapsed() / 1e6);
    }
    std::sort(rounds.begin(), rounds.end());
    qInfo("the library's verification alone: %.1f ms (median of %d rounds), %lld lines", rounds[rounds.size() / 2],
          int(rounds.size()), qint64(lines.size()));
    llcfg.setModified(false);
}

QTEST_MAIN(BenchVerify)
#include "bench_verify.moc"
