// The editor's verification of a large configuration (the sample scaled up to
// VELKOR_BENCH_KB kilobytes, 5 MB without it): how long the event loop waits at most while
// the error map is rebuilt, and how long the whole rebuild takes. Figures only: the
// suite checks that the work comes in bounded pieces (test_actions).
#include "cml/llcfg.h"
#include "gui/editor/verifier.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/scaled_sample.h"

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
    QStringList lines;
    QElapsedTimer plain;
    plain.start();
    Verifier::runNow(lines);
    qInfo("the library's verification alone: %lld ms, %lld lines", plain.elapsed(), qint64(lines.size()));
    llcfg.setModified(false);
}

QTEST_MAIN(BenchVerify)
#include "bench_verify.moc"
