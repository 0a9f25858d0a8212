// A relevants refresh on the bundled sample scaled up: the sample's system repeated, each
// copy with a proxy and an ACL naming it, one proxy checked, automatic refresh on. Prints
// how long the refresh (components, their list, the marking walk and the redraw) takes,
// aimed at under 100 ms. VELKOR_BENCH_KB sets the size (5 MB without it).
#include "gui/cmltree/relevantsdockwidget.h"
#include "gui/editor/gcmlwidget.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/scaled_sample.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

class BenchRelevants : public QObject
{
    Q_OBJECT

private slots:
    void refreshOnAScaledSample();
};

void BenchRelevants::refreshOnAScaledSample()
{
    // Each copy gets a proxy of its own and an ACL naming it.
    const QByteArray extra = "  acl extra { service { tcp%N }; accept; }\n"
                             "  tcp-proxy tcp%N {\n    listen-on { non-transparent address [127.0.0.1] port 8080; }\n  }\n";
    QTemporaryDir dir;
    const QString file = dir.filePath("big.cml");
    QVERIFY(writeScaledSample(file, extra));

    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.setValue(QStringLiteral("relevants/highlightMask"), 7);
    settings.setValue(QStringLiteral("relevants/autoRefresh"), 1);
    QElapsedTimer loading;
    loading.start();
    OpenedEditor e(file);
    QVERIFY(e.opened);
    qInfo("%lld bytes opened in %lld ms", qint64(QFileInfo(file).size()), loading.elapsed());
    // The dock lists the components once shown.
    e.window->showHideRelevants(true);
    RelevantsDockWidget *dock = e.window->relevantsWidget;
    QVERIFY2(dock->tvProxies->topLevelItemCount() > 100, qPrintable(e.boxes.texts.join("\n").left(600)));
    dock->tvProxies->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The proxy and the ACLs naming it: every copy of the sample's system has one.
    const int relevants = dock->tvRelevants->topLevelItemCount();
    QVERIFY(relevants >= 2);

    qint64 best = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        e.window->refreshRelevants();
        const qint64 took = timer.elapsed();
        best = best < 0 ? took : std::min(best, took);
        QCOMPARE(dock->tvRelevants->topLevelItemCount(), relevants);
    }
    qInfo("relevants refresh: %lld ms (best of 5)", best);
}

QTEST_MAIN(BenchRelevants)
#include "bench_relevants.moc"
