// The history window whose session goes while it loads, the real way (plink to an OpenSSH
// server on 127.0.0.1 inside the simulated appliance).
#include "gui/editor/blamewindow.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");

} // namespace

class TestHistoryLost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sessionCutWhileTheListingRuns();
    void sessionThatNeverCameUp();
    void hungLinkIsWaitedForAndClosed();
    void blameOfAHungLinkIsClosed();
};

void TestHistoryLost::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
}

// The listing is held and the session goes: the box says so and the tab goes.
void TestHistoryLost::sessionCutWhileTheListingRuns()
{
    ApplianceSimulator sim;
    QString why;
    QVERIFY2(sim.startServer(&why), qPrintable(why));
    std::unique_ptr<SSHConnection> owner = connectTrusting(sim, 60000);
    QVERIFY(owner);
    sim.holdAnswer("rlog", true);
    ScriptedAnswers boxes;
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, owner.get(), conf, false);
    QVERIFY(window->isConnected());
    QCOMPARE(window->tabWidget->count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!sim.runningCommands().filter("rlog -zLT").isEmpty(), patience);
    sim.killSessions();
    QTRY_COMPARE_WITH_TIMEOUT(window->tabWidget->count(), 0, patience);
    // The box gives the reason: the answer went with its session.
    QCOMPARE(boxes.texts, QStringList{"Failed to download the rcs history.\n\nThe connection to Velkor was lost "
                                      "before the answer to \"rlog -zLT " + conf + "\" came."});
    sim.holdAnswer("rlog", false);
    delete window.data();
    sim.stopServer();
}

// The tab's own session never comes up (the server went): its listing was never sent, and
// the tab says so and goes instead of waiting for good.
void TestHistoryLost::sessionThatNeverCameUp()
{
    ApplianceSimulator sim;
    QString why;
    QVERIFY2(sim.startServer(&why), qPrintable(why));
    std::unique_ptr<SSHConnection> owner = connectTrusting(sim, 60000);
    QVERIFY(owner);
    sim.stopAppliance();
    QTRY_VERIFY_WITH_TIMEOUT(owner->state != SSHConnection::Connected, patience);
    ScriptedAnswers boxes;
    QWidget parent;
    QPointer<RCS1File> tab = new RCS1File(&parent, QString(), "fw1", owner.get(), conf);
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), patience);
    const QStringList failed = boxes.texts.filter("Failed to download the rcs history.");
    QCOMPARE(failed.size(), 1);
    QVERIFY2(QRegularExpression("^Failed to download the rcs history\\.\n\nThe connection to Velkor was lost before "
                                "(the answer to )?\"rlog -zLT " + QRegularExpression::escape(conf) + "\"")
                 .match(failed[0])
                 .hasMatch(),
             qPrintable(failed[0]));
}

// The link hangs while the listing runs: the tab says that it waits for Velkor, and the
// window's Close ends it with no word of a failed download.
void TestHistoryLost::hungLinkIsWaitedForAndClosed()
{
    ApplianceSimulator sim;
    QString why;
    QVERIFY2(sim.startServer(&why), qPrintable(why));
    std::unique_ptr<SSHConnection> owner = connectTrusting(sim, 60000);
    QVERIFY(owner);
    sim.holdAnswer("rlog", true);
    ScriptedAnswers boxes;
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, owner.get(), conf, false);
    QVERIFY(window->isConnected());
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!sim.runningCommands().filter("rlog -zLT").isEmpty(), patience);
    sim.stopSessions(true);
    const auto resume = qScopeGuard([&] { sim.stopSessions(false); });
    sim.holdAnswer("rlog", false);
    auto *tab = qobject_cast<RCS1File *>(window->tabWidget->widget(0));
    QVERIFY(tab);
    auto *waiting = tab->findChild<QLabel *>("lblWaiting");
    QVERIFY(waiting && waiting->isVisible());
    QCOMPARE(waiting->text(), "Waiting for Velkor to list the revisions of " + conf + " ... Close gives it up.");
    window->pushButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts, QStringList());
}

// The link hangs while blame runs: the window says that it waits, and its close ends the
// wait with no word of a failed download.
void TestHistoryLost::blameOfAHungLinkIsClosed()
{
    ApplianceSimulator sim;
    QString why;
    QVERIFY2(sim.startServer(&why), qPrintable(why));
    sim.writeFile(conf, "version 1;\n");
    QProcess ci;
    ci.start("ci", {"-l", "-q", "-t-first", "-mfirst", sim.hostPath(conf)});
    QVERIFY(ci.waitForFinished(30000) && ci.exitCode() == 0);
    std::unique_ptr<SSHConnection> owner = connectTrusting(sim, 60000);
    QVERIFY(owner);
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, owner.get(), conf, false);
    QVERIFY(window->isConnected());
    window->show();
    auto *tab = qobject_cast<RCS1File *>(window->tabWidget->widget(0));
    QVERIFY(tab);
    QTRY_VERIFY_WITH_TIMEOUT(tab->revisionAt(0), patience);
    tab->versionList->setCurrentItem(tab->revisionAt(0));
    QVERIFY(window->btnBlame->isEnabled());
    sim.holdAnswer("blame", true);
    ScriptedAnswers boxes;
    window->btnBlame->click();
    QPointer<Blame> blame;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<Blame *>(w))
            blame = b;
    QVERIFY(blame);
    auto *waiting = blame->findChild<QLabel *>("waiting");
    QVERIFY(waiting && waiting->isVisible());
    QCOMPARE(waiting->text(), "Waiting for Velkor to annotate revision 1.1 of " + conf + " ... Close gives it up.");
    QTRY_VERIFY_WITH_TIMEOUT(!sim.runningCommands().filter("blame -zLT").isEmpty(), patience);
    sim.stopSessions(true);
    const auto resume = qScopeGuard([&] { sim.stopSessions(false); });
    sim.holdAnswer("blame", false);
    blame->close();
    QTRY_VERIFY_WITH_TIMEOUT(blame.isNull(), patience);
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts, QStringList());
    delete window.data();
}

QTEST_MAIN(TestHistoryLost)
#include "test_history_lost.moc"
