// The web views as the README's set-up runs the client: as root, without the web engine's
// sandbox variables (the suite's other tests set them). The administration window opens the
// statistics browser and the release notes through its own actions; both show their pages,
// the client lives on, and standard error says once that the sandbox is off.
#include "gui/admin/ruvowidget.h"
#include "gui/monitor/fileview.h"
#include "gui/monitor/statbrowser.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// Standard error from the start on, kept in a file (and given back to the real one at the end).
QTemporaryFile *errorCopy = nullptr;
int realError = -1;

QByteArray saidOnStandardError()
{
    ::fsync(2);
    QFile copy(errorCopy->fileName());
    return copy.open(QIODevice::ReadOnly) ? copy.readAll() : QByteArray();
}

template <class T>
T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

QAction *action(QWidget *window, const QString &text)
{
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

const QByteArray notice = "Velkor GUI runs as root: the web engine's sandbox is switched off for the pages it shows.";

} // namespace

class TestWebViewsAsRoot : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("The client runs as root here only when the test does.");
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        QVERIFY(!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("sandbox"));
        START_SIMULATED_APPLIANCE(sim);
        window = connectedWindow(*sim);
        QVERIFY(window);
    }

    void statisticsBrowserOpens()
    {
        ModalAnswerer yes(QMessageBox::Yes);
        action(window, "&Statistics")->trigger();
        QCOMPARE(yes.texts, QStringList{"Do you really want to browse the statistics?"});
        QPointer<StatBrowser> browser = topLevel<StatBrowser>();
        QVERIFY(browser);
        QTRY_VERIFY_WITH_TIMEOUT(browser->treeWidget->topLevelItemCount() > 0, patience);
        const QString day12 = "/data/statistics/http/20251112/index.html";
        for (QTreeWidgetItemIterator it(browser->treeWidget); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == day12)
                browser->treeWidget->setCurrentItem(*it);
        const QString text = pageText(browser, [](const QString &t) { return t.contains("HTTP proxy traffic"); });
        QVERIFY2(text.contains("HTTP proxy traffic, 2025-11-12"), qPrintable(text));
        browser->close();
        QTRY_VERIFY_WITH_TIMEOUT(browser.isNull(), patience);
        QVERIFY(window && window->isVisible());
    }

    void releaseNotesOpen()
    {
        action(window, "Velkor &Release Notes")->trigger();
        QPointer<FileView> notes = topLevel<FileView>();
        QVERIFY(notes);
        const QString text = pageText(notes, [](const QString &t) { return t.contains("release notes"); });
        QVERIFY2(text.contains("Velkor 4.2.1 release notes"), qPrintable(text));
        notes->close();
        QTRY_VERIFY_WITH_TIMEOUT(notes.isNull(), patience);
    }

    void theClientLivesAndSaidItOnce()
    {
        // The window still polls the appliance over its connection.
        QVERIFY(window && window->isMainConnectionUp());
        const qsizetype polls = sim->commandLog().count("uvo ps");
        QTRY_VERIFY_WITH_TIMEOUT(sim->commandLog().count("uvo ps") > polls, patience);
        QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
        QCOMPARE(saidOnStandardError().count(notice), 1);
    }

    void cleanupTestCase()
    {
        delete window.data();
        if (sim)
            sim->stopServer();
    }
};

int main(int argc, char **argv)
{
    errorCopy = new QTemporaryFile;
    if (errorCopy->open()) {
        realError = ::dup(2);
        ::dup2(errorCopy->handle(), 2);
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        TestWebViewsAsRoot test;
        code = QTest::qExec(&test, argc, argv);
    }
    if (realError >= 0) {
        const QByteArray said = saidOnStandardError();
        ::dup2(realError, 2);
        [[maybe_unused]] const ssize_t written = ::write(2, said.constData(), size_t(said.size()));
    }
    delete errorCopy;
    return code;
}

#include "test_webviews_as_root.moc"
