// The single-proxy monitor and the monitor-directory window: their checks and lists
// against the simulated appliance over the real plink, and their answers to outputs the
// simulator does not print.
#include "gui/kit/tableview.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/rowformats.h"
#include "gui/monitor/proxymonitors.h"
#include "gui/status/monitorlistwidget.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

// Runs both monitor windows against one simulated appliance and one connection, which initTestCase
// sets up and the tests share. Two tests drive a window through focusIn and wait for its task's
// done signal; the others, or later parts of the same test, hand made-up output lines and exit
// codes straight to the window's done handler. What the appliance was asked is checked through its
// command log, what the window made of the answer through its message, its page stack and its
// table. The test that loses a connection on purpose has to stay last, because it ends every
// session, the shared one included.
class TestProxyMonitors : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> connection;

    // The log is a list of strings, so this matches a whole entry and not a part of one: a command
    // with one option more or less than expected does not count.
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }

private slots:
    // Qt Test calls this once before the first test. The simulator has to run before
    // connectTrusting can reach it, and the stored settings are cleared first so that leftovers of
    // an earlier run do not steer the windows.
    void initTestCase()
    {
        START_SIMULATED_APPLIANCE(sim);
        QSettings("zev", "gui").clear();
        connection = connectTrusting(*sim, patience);
        QVERIFY(connection);
    }

    // An empty message stands for a proxy that is monitored: the test then expects the session
    // table in place of a text. Any other message is compared as a whole, with the name of the row
    // filled in.
    void checksOfOneProxy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("monitored") << "http" << "";
        QTest::newRow("monitoring off") << "ftp"
                                        << "Missing communication file for monitoring ftp. Is the monitoring of ftp "
                                           "enabled in the configuration? Do not forget to reload/restart the proxy "
                                           "after applying the configuration.";
        QTest::newRow("no proxy") << "pf" << "Application pf is not a configured proxy.";
    }

    void checksOfOneProxy()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        DWMonitorSingleAppl window(nullptr, nullptr, connection.get(), name, true);
        QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
        // The spy is set up before focusIn starts the check, so the first answer is counted
        // however soon it comes.
        QSignalSpy checked(window.check(), qOverload<QStringList, int>(&SSHTaskEnBlock::done));
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() >= 1, patience);
        // The doubled backslashes put one backslash before each comma into the expected entry,
        // since the log holds the command as it was quoted for the shell. The proxy's name follows
        // as the last word.
        QVERIFY(logged("uvo monitor -c name\\,prog\\,pid\\,start\\,time\\,cname\\,sname\\,cout\\,sout\\,sin\\,cin\\,int\\,"
                       "cos\\,sos\\,sis\\,cis\\,trunc\\,user\\,auser\\,file " + name));
        QCOMPARE(window.message()->text(), message);
        if (message.isEmpty()) {
            QVERIFY(window.table());
            QCOMPARE(window.pageStack()->currentWidget(), window.table());
            // The table is embedded as soon as the check is answered, but its rows come from a
            // command of its own, so they are waited for separately.
            QTRY_COMPARE_WITH_TIMEOUT(window.table()->proxy()->rowCount(), 2, patience);
        } else {
            QVERIFY(!window.table());
        }
        // Checked again 5 s after each answer while current (more than once already when
        // the session table was slow to fill), not after it was left.
        QTRY_VERIFY_WITH_TIMEOUT(checked.count() >= 2, patience);
        // Leaving the window has to take the check out of the connection's tasks, which a negative
        // index shows. Without it the repeated check would go on asking for a window nobody looks
        // at.
        window.focusOut();
        QTRY_VERIFY_WITH_TIMEOUT(connection->indexOfTask(window.check()) < 0, patience);
    }

    // Calls checkTaskDone directly and never focuses the window, so each answer is judged by
    // itself. The calls build on each other: the table embedded by one is kept or removed by the
    // next.
    void answersOfTheCheck()
    {
        DWMonitorSingleAppl window(nullptr, nullptr, connection.get(), "h.p", true);
        // The first recognised line decides.
        window.checkTaskDone({"noise", "Warning: Missing communication file for h.p", "CMLK-799-E"}, 1);
        QVERIFY(window.message()->text().startsWith("Missing communication file for monitoring h.p."));
        window.checkTaskDone({"x CMLK-799-E y", "Warning: Missing communication file for h.p"}, 1);
        QCOMPARE(window.message()->text(), QString("Application h.p is not a configured proxy."));
        // The name is a pattern in the warning: "." stands for any character.
        window.checkTaskDone({"Warning: Missing communication file for hxp"}, 1);
        QVERIFY(window.message()->text().startsWith("Missing communication file"));
        QVERIFY(!window.table());
        // Anything else, the exit code unread, embeds the sessions; a failure takes them away.
        window.checkTaskDone({}, 1);
        // A QPointer turns null when its widget is destroyed. The same pointer therefore shows
        // first that a second good answer keeps the table, and then, with no return to the event
        // loop in between, that a refusal destroys it within the call.
        QPointer<MonitorListWidget> table = window.table();
        QVERIFY(table);
        window.checkTaskDone({"something else"}, 0);
        QCOMPARE(window.table(), table.data());
        window.checkTaskDone({"CMLK-799-E"}, 1);
        QVERIFY(table.isNull());
        QCOMPARE(window.pageStack()->currentIndex(), 0);
    }

    void directoriesAndTheirSessions()
    {
        QWidget holder;
        // The holder is handed in as the widget above the window, which the action checks below
        // need: "reconnect" and "remoteCML" must resolve to it, while "find" resolves to the
        // table.
        auto *window = new DWMonitorSystem(nullptr, &holder, connection.get());
        QSignalSpy listed(window->list(), qOverload<QStringList, int>(&SSHTaskEnBlock::done));
        window->focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() == 1, patience);
        QVERIFY(logged("uvo monitor"));
        // http and smtp write into one directory, once with "//".
        QCOMPARE(window->directories()->count(), 1);
        QCOMPARE(window->directories()->currentText(), QString("/var/run/velkor/monitor"));
        QCOMPARE(window->pageStack()->currentWidget(), window->listPageWidget());
        ListViewWidgetPeriodicCommand *table = window->table();
        QVERIFY(table);
        QCOMPARE(table->descriptor()->viewName(), QString("MonitorMultipleProxies"));
        QTRY_COMPARE_WITH_TIMEOUT(table->proxy()->rowCount(), 4, patience);

        // The appliance's own actions go to the window above; the table's to the table.
        QCOMPARE(window->targetForAction("reconnect"), &holder);
        QCOMPARE(window->targetForAction("remoteCML"), &holder);
        QCOMPARE(window->targetForAction("find"), table);

        // Reloading keeps the directory while it is listed, else takes the first.
        window->refreshListTaskDone({"a /d1", "b /d//2", "c /d/2"}, 0);
        QCOMPARE(window->directories()->count(), 2);
        window->directories()->setCurrentIndex(window->directories()->findText("/d/2"));
        QCOMPARE(table->periodicModel()->getTask()->commands.value(0),
                 DWMonitorSystem::sessionsCommand("/d/2"));
        window->refreshListTaskDone({"b /d/2", "c /d3"}, 0);
        QCOMPARE(window->directories()->currentText(), QString("/d/2"));
        // Only the first blank separates the name from the directory, so the rest of the line,
        // blanks included, is the path. It has to be quoted in the command, or the shell would
        // split it into three words.
        window->refreshListTaskDone({"c /d3 with blanks"}, 0);
        QCOMPARE(window->directories()->currentText(), QString("/d3 with blanks"));
        QCOMPARE(table->periodicModel()->getTask()->commands.value(0),
                 "uvo monitor " + RowDescriptorMonitor::columnsOption +
                     " -d '/d3 with blanks' 2>/dev/null | grep -E '^[^ ]+ +[a-z]*-proxy'");
        // Changing the directory or reloading the list gives the existing table a new command. The
        // pointer taken at the start must therefore still be the window's table.
        QCOMPARE(window->table(), table);

        // A failing exit code shows the output as a message on page 0, and an empty list with exit
        // code 0 shows a different one. The table outlives both.
        window->refreshListTaskDone({"boom", "bang"}, 2);
        QCOMPARE(window->message()->text(), QString("Unexpected message from Velkor: \n\nboom\nbang"));
        QCOMPARE(window->pageStack()->currentIndex(), 0);
        window->refreshListTaskDone({}, 0);
        QCOMPARE(window->message()->text(), QString("No proxy is configred for monitoring. Please, enable monitoring "
                                                    "in some proxy and restart/reload it."));
        QVERIFY(window->table());
        window->focusOut();
    }

    // Last: its loss ends every session. A check lost with its session passes nothing and
    // fails nothing: the tab says it was not read, and the next check shows the sessions.
    void lostCheckIsNoAnswer()
    {
        // A connection of its own, opened while the simulator answers normally, so that the lost
        // session belongs to this window's check.
        auto own = std::make_unique<SSHConnection>(nullptr, 11);
        own->connectToHost(applianceParameters(*sim));
        QVERIFY(QTest::qWaitFor([&] { return own->state != SSHConnection::Connecting; }, patience));
        DWMonitorSingleAppl window(nullptr, nullptr, own.get(), "http", true);
        QSignalSpy checked(window.check(), qOverload<QStringList, int>(&SSHTaskEnBlock::done));
        const QString check = "uvo monitor -c";
        sim->holdAnswer(check, true);
        // QVERIFY returns from the function when it fails, so the guard is what lets the held
        // command go on every way out.
        auto release = qScopeGuard([&] { sim->holdAnswer(check, false); });
        // Polls every 20 ms and cuts only while the check runs on both sides: started here and
        // seen among the appliance's running commands. A cut before that would hit the connection
        // and not the check.
        QTimer cut;
        connect(&cut, &QTimer::timeout, this, [&] {
            if (checked.isEmpty() && window.check()->isRunning() && !sim->runningCommands().filter(check).isEmpty())
                sim->killSessions();
        });
        cut.start(20);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), patience);
        cut.stop();
        sim->holdAnswer(check, false);
        QVERIFY2(window.message()->text().startsWith("Whether http is monitored was not read: The connection to Velkor "
                                                     "was lost"),
                 qPrintable(window.message()->text()));
        QVERIFY(!window.table());
        QCOMPARE(window.pageStack()->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.table(), patience);
        QCOMPARE(window.pageStack()->currentWidget(), window.table());
        window.focusOut();
    }
};

// Supplies main with an application object, which the widgets need. The moc file included after it
// holds the meta-object code of the class above, as that class is declared in a source file and
// not in a header.
QTEST_MAIN(TestProxyMonitors)
#include "test_proxymonitors.moc"
