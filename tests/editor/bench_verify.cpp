// The editor's verification of a large configuration (the sample's system repeated up to
// VELKOR_BENCH_KB kilobytes, 5 MB without it): how long the event loop waits at most while
// the error map is rebuilt, and how long the whole rebuild takes.
#include "cml/llcfg.h"
#include "gui/editor/verifier.h"
#include "tests/editor/editor_fixture.h"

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
    QFile sample(qEnvironmentVariable("VELKOR_SAMPLE"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray text = sample.readAll();
    const int at = text.indexOf("system gw {");
    QVERIFY(at > 0);
    const QByteArray system = text.mid(at);
    QFile out(dir.filePath("big.cml"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.left(at));
    const qint64 bytes = qEnvironmentVariableIntValue("VELKOR_BENCH_KB") * 1024LL;
    for (int n = 0; out.size() < (bytes > 0 ? bytes : 5 * 1024 * 1024); ++n)
        out.write(QByteArray(system).replace("system gw {", "system gw" + QByteArray::number(n) + " {"));
    out.close();
    OpenedEditor e(out.fileName(), {"OK", "OK", "OK"});
    QVERIFY(e.opened);
    QSignalSpy rebuilt(e.window.data(), &GCMLWidget::errorListRefreshed);
    // The opening's own rebuild first.
    QVERIFY(rebuilt.wait(120000));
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
          qint64(QFileInfo(out.fileName()).size()), total.elapsed(), Verifier::longestTurn, longestGap);
    // The turns are the verifier's own; the event loop's wait also holds the repaint of
    // the tree and whatever else the machine runs, and is reported only.
    QVERIFY2(Verifier::longestTurn < 50, qPrintable(QString::number(Verifier::longestTurn)));
    QStringList lines;
    QElapsedTimer plain;
    plain.start();
    Verifier::runNow(lines);
    qInfo("the library's verification alone: %lld ms, %lld lines", plain.elapsed(), qint64(lines.size()));
    llcfg.setModified(false);
}

QTEST_MAIN(BenchVerify)
#include "bench_verify.moc"
