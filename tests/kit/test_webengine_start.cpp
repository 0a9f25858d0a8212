// The web engine loads with the first pane, in an application started without asking Qt for
// shared OpenGL contexts (as the program starts): the engine finds the global context it
// needs, says nothing of being started from a plugin, and shows a page.
#include <QApplication>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "gui/kit/webpane.h"

namespace {

QStringList warnings;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings.append(message);
    previous(type, context, message);
}

} // namespace

class TestWebEngineStart : public QObject
{
    Q_OBJECT
private slots:
    void firstPaneFindsTheSharedContext()
    {
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(!QOpenGLContext::globalShareContext());
        QWidget window;
        WebPane *pane = createWebPane(&window);
        QVERIFY(pane);
        QVERIFY(QOpenGLContext::globalShareContext());
        for (const QString &w : warnings)
            QVERIFY2(!w.contains(QLatin1String("AA_ShareOpenGLContexts")), qPrintable(w));
        QSignalSpy loaded(pane->widget(), SIGNAL(loadFinished(bool)));
        window.resize(300, 200);
        pane->widget()->resize(300, 200);
        window.show();
        pane->load(QUrl(QStringLiteral("data:text/html,<title>shown</title><p>page</p>")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 120000);
        QCOMPARE(loaded.first().first().toBool(), true);
    }
};

int main(int argc, char **argv)
{
    previous = qInstallMessageHandler(collect);
    QApplication app(argc, argv);
    TestWebEngineStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_webengine_start.moc"
