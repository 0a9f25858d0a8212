// The administration window's own windows across an outage, the real way: the real plink to
// an OpenSSH server on 127.0.0.1 whose sessions run in the simulated appliance, which stops
// (every session ends) and starts again on the same port.
#include "gui/admin/ruvowidget.h"
#include "gui/monitor/fileview.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/menus.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"

#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// The release notes window that the action opens.
QPointer<FileView> openReleaseNotes(RUVOWidget *window)
{
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    QAction *notes = menuAction(window, QStringLiteral("&Help"), QStringLiteral("Velkor &Release Notes"));
    if (!notes)
        return nullptr;
    notes->trigger();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *view = qobject_cast<FileView *>(w); view && !before.contains(w))
            return view;
    return nullptr;
}

QString failure(FileView *view)
{
    auto *label = view->findChild<QLabel *>(QStringLiteral("failureMessage"));
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

class TestAfterOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void releaseNotesAfterTheApplianceStopped();

private:
    std::unique_ptr<ApplianceSimulator> sim;
};

void TestAfterOutage::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim, {
        sim->writeFile("/usr/local/velkor/doc/VELKOR-RELNOTES.txt", "the notes of this release\n");
        sim->writeFile("/usr/local/velkor/doc/VELKOR-CHANGES.txt", "the changes of this release\n");
    });
}

void TestAfterOutage::cleanupTestCase() { sim.reset(); }

// An open release notes window whose connection died in an outage says so for the next
// document at once, rather than downloading for good; once the appliance is back, the
// window opened again after File > Reconnect shows the notes.
void TestAfterOutage::releaseNotesAfterTheApplianceStopped()
{
    CapabilityRegistry::clear();
    ModalAnswerer trust(QMessageBox::Yes);
    QPointer<RUVOWidget> window = new RUVOWidget(nullptr);
    const auto closeWindow = qScopeGuard([&] { delete window.data(); });
    const int port = sim->port();
    const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"), QString::number(port), QString(), true);
    QVERIFY(window->connectToFW(&parameters));
    QVERIFY(QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, patience));

    QPointer<FileView> view = openReleaseNotes(window);
    QVERIFY(view);
    const auto closeView = qScopeGuard([&] { delete view.data(); });
    QVERIFY(pageText(view, [](const QString &t) { return t.contains("the notes of this release"); })
                .contains("the notes of this release"));

    sim->stopAppliance();
    QTRY_VERIFY_WITH_TIMEOUT(window->mainConnection()->QProcess::state() == QProcess::NotRunning, patience);
    view->treeWidget->setCurrentItem(view->treeWidget->topLevelItem(1));
    QTRY_VERIFY_WITH_TIMEOUT(!failure(view).isEmpty(), patience);
    QCOMPARE(failure(view), QString("Velkor Changes could not be fetched from Velkor.\n\nVelkor cannot be reached: "
                                    "/usr/local/velkor/doc/VELKOR-CHANGES.txt was not downloaded.\n\nChoose it in the "
                                    "list to fetch it again."));
    QVERIFY(view->progressBar->isHidden());

    QString why;
    QVERIFY2(sim->startServer(&why, port), qPrintable(why));
    // The menu's action serves the window that has the focus.
    window->show();
    window->activateWindow();
    window->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == window, patience);
    QAction *reconnect = menuAction(window, QStringLiteral("&File"), QStringLiteral("&Reconnect"));
    QVERIFY(reconnect);
    QTRY_VERIFY_WITH_TIMEOUT(reconnect->isEnabled(), patience);
    reconnect->trigger();
    QCOMPARE(window->mainConnection()->state, int(SSHConnection::Connected));

    // The viewer that could not reach Velkor fetches the document chosen again.
    QTest::mouseClick(view->treeWidget->viewport(), Qt::LeftButton, {},
                      view->treeWidget->visualItemRect(view->treeWidget->topLevelItem(1)).center());
    QVERIFY(pageText(view, [](const QString &t) { return t.contains("the changes of this release"); })
                .contains("the changes of this release"));
    QTRY_VERIFY_WITH_TIMEOUT(failure(view).isEmpty(), patience);

    QPointer<FileView> again = openReleaseNotes(window);
    QVERIFY(again);
    const auto closeAgain = qScopeGuard([&] { delete again.data(); });
    QVERIFY(pageText(again, [](const QString &t) { return t.contains("the notes of this release"); })
                .contains("the notes of this release"));
    again->treeWidget->setCurrentItem(again->treeWidget->topLevelItem(1));
    QVERIFY(pageText(again, [](const QString &t) { return t.contains("the changes of this release"); })
                .contains("the changes of this release"));
    QVERIFY(failure(again).isEmpty());
}

QTEST_MAIN(TestAfterOutage)
#include "test_afteroutage.moc"
