// The administration window's first look at the appliance (what it offers, whether it is a
// cluster, which system it is) lost, the real way: the real plink to an OpenSSH server inside
// the simulated appliance, one of the look's commands held there and its session's sshd
// killed. Nothing of it is taken for "not offered" or "no cluster": the window says so and
// builds no tree, and File > Reconnect reads it again on a new session.
#include "gui/admin/ruvowidget.h"
#include "gui/transport/capabilityregistry.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/menus.h"
#include "tests/kit/patience.h"
#include "tests/transport/scripted_answers.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class TestLostProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void probeLost_data();
    void probeLost();

private:
    std::unique_ptr<ApplianceSimulator> sim;
};

void TestLostProbe::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim, {
        sim->setCapabilities({"CMLK-811-I CML_FILE_LOCKS", "CAPA SHOWAPP_COLUMN STAT"});
        sim->writeFile("/velkor_system_id", "VSID-0001-TEST\n");
        // Its read is logged and can be held.
        sim->writeFile("/.sim/log-reads", "");
    });
}

void TestLostProbe::cleanupTestCase() { sim.reset(); }

void TestLostProbe::probeLost_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("whether it is a cluster") << "service zidur enabled";
    QTest::newRow("the system's identity") << ApplianceSimulator::readStep("/velkor_system_id");
}

void TestLostProbe::probeLost()
{
    QFETCH(QString, held);
    CapabilityRegistry::clear();
    const QRegularExpression words("^" + QRegularExpression::escape(held) + "$");
    const qsizetype before = sim->steps(words).size();
    sim->holdAnswer(held, true);
    bool cut = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!cut && sim->steps(words).size() > before && !sim->steps(words).last().ended()) {
            cut = true;
            sim->killSessions();
        }
    });
    poll.start(20);

    QPointer<RUVOWidget> window = new RUVOWidget(nullptr);
    const auto closing = qScopeGuard([&] { delete window.data(); });
    const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()), QString(),
                                             true);
    {
        ModalAnswerer trust(QMessageBox::Yes);
        QVERIFY(window->connectToFW(&parameters));
    }
    ScriptedAnswers answers;
    QTRY_VERIFY_WITH_TIMEOUT(cut && !answers.texts.isEmpty(), patience);
    sim->holdAnswer(held, false);
    QCOMPARE(answers.texts.size(), 1);
    QCOMPARE(answers.texts.first(), "The connection to Velkor was lost before the answer to \"uvo -c\" came.\n"
                                    "What Velkor offers is not known; File > Reconnect reads it again.");
    QCOMPARE(answers.formats.first(), Qt::PlainText);
    // No tree of a single appliance, no user's menu, no capability from a look without end.
    QVERIFY(window->systemItems(true).isEmpty());
    QVERIFY(!window->isRootUser());
    QVERIFY(!CapabilityRegistry::hasCapability("CML_FILE_LOCKS"));

    // The menu's action serves the window that has the focus.
    window->show();
    window->activateWindow();
    window->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == window, patience);
    QAction *reconnect = menuAction(window, QStringLiteral("&File"), QStringLiteral("&Reconnect"));
    QVERIFY(reconnect);
    QTRY_VERIFY_WITH_TIMEOUT(reconnect->isEnabled(), patience);
    reconnect->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->systemItems(true).isEmpty() && window->isRootUser(), patience);
    QVERIFY(CapabilityRegistry::hasCapabilityValue("SHOWAPP_COLUMN", "STAT"));
    QCOMPARE(answers.texts.size(), 1);
}

QTEST_MAIN(TestLostProbe)
#include "test_lost_probe.moc"
