// The process table and the proxy session table over their own connections: the real
// plink to an OpenSSH server whose sessions run in the simulated appliance.
#include "gui/lists/listmodel.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/rowformats.h"
#include "gui/status/monitorlistwidget.h"
#include "gui/status/pslistwidget.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/status/rowmenus.h"

#include <QHeaderView>
#include <QSettings>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

// Lines of each kind the process table cuts: a parent and a child of smtp, an SSH server,
// the mail system's master, a plain process, and one of four fields only.
const QByteArray processLines =
    "  1234     1 Ss  0:01.10 smtp: parent: ready (smtp-proxy)\n"
    "  1300  1234 S   0:00.20 smtp: child: serving 10.0.0.5 (smtp-proxy)\n"
    "   700 root  0.0  0:00.05 /usr/sbin/sshd -f /etc/ssh/sshd_admin_config\n"
    "   800 root  0.0  0:00.07 mail1: /usr/local/libexec/postfix/master -w\n"
    "   900 root  0.0  0:00.01 /sbin/devd\n"
    "   901 root  0.0  0:00.01\n";

// Reads columns 1 to 8 of one table row, so a whole process line can be compared in a single
// QCOMPARE. Column 0 is left out, which makes the list index one less than the column: list[0] is
// the PID.
QStringList cells(ListViewWidget &w, int row)
{
    QStringList list;
    for (int column = 1; column <= 8; ++column)
        list << cell(w, row, column);
    return list;
}

// The table row whose PID column holds the number.
int rowOf(ListViewWidget &w, const QString &pid)
{
    // Counts in the proxy's rows, the order the view shows, because callers pass the result
    // straight on to cell() and rowPoint(). The first match wins. An empty pid is a usable key
    // too: it finds the first row whose PID cell is empty.
    for (int row = 0; row < w.proxy()->rowCount(); ++row)
        if (cell(w, row, 1) == pid)
            return row;
    // No row matched. wordsFromOutsideStayWords() polls on this value to learn when a later
    // listing has arrived.
    return -1;
}

}  // namespace

// Runs PSListWidget and MonitorListWidget against one simulated appliance that lives for the whole
// class. A test scripts a listing with setAnswer(), waits for the rows, opens a row's menu through
// MenuChooser, lets Answerer reply to the message boxes and reads the appliance's command log to
// see what was really sent. Scripted answers, the command log and the "do not ask again" choice
// outlive a test, so the order of the slots matters and answers are cleared at the end.
class TestProcessTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    // Filled once in initTestCase() from the running simulator. The windows below are built with
    // it and open connections of their own.
    SSHConnectionParameters parameters;

    // Compares whole log lines, not parts of them: "uvo kill smtp=1234" is not found by a logged
    // "uvo kill smtp=1234 1300". The log also keeps the lines of earlier tests.
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }

    // Keeps the event loop running until the row count is exactly the one given, since the listing
    // arrives asynchronously. False means it was not reached within patience.
    bool rowsShown(ListViewWidget &window, int rows)
    {
        return QTest::qWaitFor([&] { return window.proxy()->rowCount() == rows; }, patience);
    }

    // Rows can be present while no connection is, so tests that send a command wait here first.
    // The pointer is tested before the state because a window may have no connection yet.
    bool connected(ListViewWidget &window)
    {
        return QTest::qWaitFor(
            [&] { return window.currentConnection() && window.currentConnection()->state == SSHConnection::Connected; },
            patience);
    }

private slots:
    // Qt Test runs this once before the other slots. The simulator has to be up before its
    // parameters can be read, and the stored settings are emptied so that nothing saved by an
    // earlier run shapes the windows.
    void initTestCase()
    {
        START_SIMULATED_APPLIANCE(sim);
        parameters = applianceParameters(*sim);
        QSettings("zev", "gui").clear();
        QVERIFY(connectTrusting(*sim, patience));
    }

    // Checks the command text and the descriptors without waiting for a connection. An empty
    // component leaves its place empty, hence the two blanks in "uvo ps  2>/dev/null". A name with
    // a quote is wrapped in single quotes, and the quote inside it becomes '\'', so $(x) reaches
    // the tool as text.
    void commandsAndViews()
    {
        QCOMPARE(PSListWidget::listCommand("web1"), QString("uvo ps web1 2>/dev/null"));
        QCOMPARE(PSListWidget::listCommand(""), QString("uvo ps  2>/dev/null"));
        QCOMPARE(PSListWidget::listCommand("a'b $(x)"), QString("uvo ps 'a'\\''b $(x)' 2>/dev/null"));
        PSListWidget one(nullptr, parameters, "web1", 2, true, nullptr);
        PSListWidget all(nullptr, parameters, "", 2, true, nullptr);
        // The view name differs between one component and all of them, while the row type is "ps"
        // for both: the lines are cut the same way whichever view shows them.
        QCOMPARE(one.descriptor()->viewName(), QString("psAppl"));
        QCOMPARE(all.descriptor()->viewName(), QString("ps"));
        QCOMPARE(one.descriptor()->rowType(), QString("ps"));
        QCOMPARE(all.descriptor()->rowType(), QString("ps"));
        QCOMPARE(one.windowTitle(), "Velkor GUI (127.0.0.1:" + parameters.port + ") uvo ps web1 ");
    }

    void rowsOfEveryKind()
    {
        sim->setAnswer("uvo ps smtp", 0, processLines);
        PSListWidget window(nullptr, parameters, "smtp", 2, true, nullptr);
        // The window is a local variable. With this attribute set, closing it would make Qt delete
        // an object on the stack; the other windows of these tests switch it off too.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        // Six lines give six rows, as a line that matches no pattern still gets a row of its own.
        QVERIFY(rowsShown(window, 6));
        // The text "smtp: parent: ready (smtp-proxy)" is split over the last four cells: the name
        // before the first colon, the kind from the parentheses, the role, and what remains. The
        // second cell holds the parent's PID here, but the user in the rows of the other line form
        // below.
        QCOMPARE(cells(window, rowOf(window, "1234")),
                 (QStringList{"1234", "1", "Ss", "0:01.10", "smtp", "smtp-proxy", "parent", "ready"}));
        QCOMPARE(cells(window, rowOf(window, "1300")),
                 (QStringList{"1300", "1234", "S", "0:00.20", "smtp", "smtp-proxy", "child", "serving 10.0.0.5"}));
        // The name "admin" is taken out of the config file's name, sshd_admin_config. The role is
        // "--", as this process is neither a parent nor a child.
        QCOMPARE(cells(window, rowOf(window, "700")),
                 (QStringList{"700", "root", "0.0", "0:00.05", "admin", "ssh-server", "--",
                              "/usr/sbin/sshd -f /etc/ssh/sshd_admin_config"}));
        // Here the name is the word before the colon, and it is cut off the command shown in the
        // last cell.
        QCOMPARE(cells(window, rowOf(window, "800")),
                 (QStringList{"800", "root", "0.0", "0:00.07", "mail1", "postfix", "--",
                              "/usr/local/libexec/postfix/master -w"}));
        QCOMPARE(cells(window, rowOf(window, "900")),
                 (QStringList{"900", "root", "0.0", "0:00.01", "", "", "", "/sbin/devd"}));
        // Four fields and nothing after them match no pattern: every cell is empty.
        QCOMPARE(cells(window, rowOf(window, "")), QStringList(8, QString()));

        // No menu at all below the rows nor on a line that is no parent or child.
        MenuChooser menu;
        // A point two pixels above the lower edge of the viewport, which is expected to lie
        // beneath the six rows.
        QVERIFY(!window.buildRowMenu(QPoint(5, window.table()->viewport()->height() - 2)));
        for (const char *pid : {"700", "800", "900"})
            QVERIFY2(!window.buildRowMenu(rowPoint(window, rowOf(window, pid))), pid);
        // No choice is set yet, so MenuChooser only notes the entries of the menu. Kill entries
        // read label, five blanks, then the command in parentheses.
        window.listViewContextMenu(rowPoint(window, rowOf(window, "1234")));
        const QString blanks = "     (";
        QCOMPARE(menu.entries.mid(0, 3),
                 (QStringList{"smtp: Kill parent process 1234" + blanks + "uvo kill smtp=1234)",
                              "smtp: Kill -9 parent process 1234" + blanks + "uvo kill -9 smtp=1234)", "-"}));
        // Two kills, a separator and two further entries. A child's menu has five entries before
        // the same two, which makes the seven counted in guestAndNoConnection().
        QCOMPARE(menu.entries.size(), 5);
        window.listViewContextMenu(rowPoint(window, rowOf(window, "1300")));
        // A child is addressed through its parent: the row's second cell gives "smtp=1234", then
        // comes its own PID 1300. The last kill puts a quoted asterisk in place of the PID.
        QCOMPARE(menu.entries.mid(0, 5),
                 (QStringList{"smtp: Kill child process 1300" + blanks + "uvo kill smtp=1234 1300)",
                              "smtp: Kill -9 child process 1300" + blanks + "uvo kill -9 smtp=1234 1300)", "-",
                              "smtp: Kill all child processes of parent 1234" + blanks + "uvo kill smtp=1234 \"*\")",
                              "-"}));

        // Every kill reaches the appliance as the Part writes it, the asterisk unexpanded.
        QVERIFY(connected(window));
        Answerer yes(QMessageBox::Yes);
        menu.choice = "smtp: Kill all child processes of parent 1234" + blanks + "uvo kill smtp=1234 \"*\")";
        window.listViewContextMenu(rowPoint(window, rowOf(window, "1300")));
        // The question is rich text, so the command in it is HTML-escaped and the quotes around
        // the asterisk appear as &quot;.
        QCOMPARE(yes.texts.value(0),
                 QString("Do you really want to perform the command<br><tt>uvo kill smtp=1234 &quot;*&quot;</tt>?"));
        QVERIFY(window.detailsDockWidget()->isVisible());
        // The log writes arguments back in shell form. The backslash shows that the tool received
        // a literal asterisk and not a list of file names.
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill smtp=1234 \\*"), patience);
        menu.choice = "smtp: Kill -9 child process 1300" + blanks + "uvo kill -9 smtp=1234 1300)";
        window.listViewContextMenu(rowPoint(window, rowOf(window, "1300")));
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill -9 smtp=1234 1300"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("kill: sent SIG9 to smtp=1234 1300"),
                                 patience);
        QVERIFY(window.commandLog()->toPlainText().contains("Command exited with code 0."));
        // The simulator is shared, so an answer left in place would also be given to the tests
        // that follow.
        sim->clearAnswer("uvo ps smtp");
    }

    // A parent that runs no process ("NaN" where its number stands) offers nothing to kill,
    // and its child no kill of the parent's children.
    void noProcessNoKill()
    {
        // The first line has "NaN" as its own PID, the second has it as its parent's. Both forms
        // must be kept from producing a command such as "uvo kill smtp=NaN".
        sim->setAnswer("uvo ps smtp", 0,
                       "   NaN     1 Ss  0:00.00 smtp: parent: not running (smtp-proxy)\n"
                       "  1300   NaN S   0:00.20 smtp: child: serving 10.0.0.5 (smtp-proxy)\n");
        PSListWidget window(nullptr, parameters, "smtp", 2, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 2));
        MenuChooser menu;
        // The second check matters as much as the first: a missing menu would also contain no
        // "Kill", so the remaining entries have to be there.
        for (const char *pid : {"NaN", "1300"}) {
            window.listViewContextMenu(rowPoint(window, rowOf(window, pid)));
            QVERIFY2(menu.entries.filter("Kill").isEmpty(), qPrintable(menu.entries.join('|')));
            QVERIFY(!menu.entries.isEmpty());
        }
    }

    // A zero byte in a process line is one of its bytes: the row holds what follows it.
    void aZeroByteCutsNoRow()
    {
        // The length of 62 bytes is given explicitly, because QByteArray would otherwise end the
        // text at the zero byte. The count covers the 44 bytes before it, the zero itself, "now",
        // the 13 bytes of " (smtp-proxy)" and the line end.
        sim->setAnswer("uvo ps smtp", 0, QByteArray("  1234     1 Ss  0:01.10 smtp: parent: ready\0now (smtp-proxy)\n", 62));
        PSListWidget window(nullptr, parameters, "smtp", 2, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 1));
        QCOMPARE(cells(window, 0),
                 (QStringList{"1234", "1", "Ss", "0:01.10", "smtp", "smtp-proxy", "parent", QString("ready") + QChar(0) + "now"}));
    }

    // The fourth-from-last role of the window is changed by the false argument: kills are listed
    // but disabled. The second half drops the connection and calls perform() directly, which shows
    // that the question comes before the check for a connection.
    void guestAndNoConnection()
    {
        sim->setAnswer("uvo ps", 0, processLines);
        PSListWidget guest(nullptr, parameters, "", 2, false, nullptr);
        guest.setAttribute(Qt::WA_DeleteOnClose, false);
        guest.focusIn();
        QVERIFY(rowsShown(guest, 6));
        MenuChooser menu;
        guest.listViewContextMenu(rowPoint(guest, rowOf(guest, "1300")));
        // The three are kill, kill -9 and the kill of all children; the other four entries of the
        // child's menu stay enabled.
        QCOMPARE(menu.entries.filter("(disabled)").size(), 3);
        QCOMPARE(menu.entries.size(), 7);
        QVERIFY(logged("uvo ps"));

        // Rows without a connection: No runs nothing; Yes shows the dock, then the box.
        std::unique_ptr<QMenu> built(guest.buildRowMenu(rowPoint(guest, rowOf(guest, "1234"))));
        guest.disconnectConnectionToFW();
        // The action belongs to the menu held by "built", so that menu has to live until the last
        // perform() below.
        QAction *kill = built->actions().first();
        {
            // The inner scope ends this Answerer before the one that says Yes is created.
            Answerer no(QMessageBox::No);
            guest.perform(kill);
            QCOMPARE(no.texts.size(), 1);
            QVERIFY(guest.detailsDockWidget()->isHidden());
        }
        Answerer yes(QMessageBox::Yes);
        guest.perform(kill);
        // Entry 0 is the question itself, entry 1 the box that follows the Yes.
        QCOMPARE(yes.texts.value(1), QString("Cannot execute the command while preparing the connection."));
        QVERIFY(guest.detailsDockWidget()->isVisible());
        sim->clearAnswer("uvo ps");
    }

    // Sessions are killed by component and PID alone, "uvo kill http 1061", with no parent in the
    // command. The listing is the simulator's own, so nothing is scripted for this window. The
    // ticked box stays in force afterwards, so the tests that compare the question's text have to
    // stand before this one.
    void sessionsAndTheirKills()
    {
        MonitorListWidget window(nullptr, parameters, "http", 10, true, nullptr, false);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.descriptor()->viewName(), QString("monitorAppl"));
        QCOMPARE(window.descriptor()->rowType(), QString("monitor"));
        QVERIFY(rowsShown(window, 2));
        QCOMPARE(cell(window, 0, 1), QString("http"));
        QCOMPARE(cell(window, 0, 4), QString("2026/12/16 09:00:01"));
        QCOMPARE(cell(window, 0, 18), QString("alice"));
        QVERIFY(window.isStartStopEnabled());
        QVERIFY(window.isFrequencyEnabled());

        MenuChooser menu;
        QVERIFY(!window.buildRowMenu(QPoint(5, window.table()->viewport()->height() - 2)));
        const QString blanks = "     (";
        window.listViewContextMenu(rowPoint(window, 0));
        QCOMPARE(menu.entries.mid(0, 3),
                 (QStringList{"http: Kill child process 1061" + blanks + "uvo kill http 1061)",
                              "http: Kill -9 child process 1061" + blanks + "uvo kill -9 http 1061)", "-"}));

        // A Yes with the box ticked silences every table of the key until the program ends.
        QVERIFY(connected(window));
        // Created just before the kill, so that listings which ended earlier are not counted as
        // the re-read after it.
        QSignalSpy listed(window.periodicModel(), &ListModelPeriodicCommand::taskDone);
        {
            Answerer yes(QMessageBox::Yes);
            yes.doNotAskAgain = true;
            menu.choice = "http: Kill child process 1061" + blanks + "uvo kill http 1061)";
            window.listViewContextMenu(rowPoint(window, 0));
            QCOMPARE(yes.texts.size(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill http 1061"), patience);
        // The table is read again once the kill has ended.
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("kill: sent SIGTERM to http 1061"),
                                 patience);
        sim->setAnswer("uvo ps smtp", 0, processLines);
        PSListWidget processes(nullptr, parameters, "smtp", 2, true, nullptr);
        processes.setAttribute(Qt::WA_DeleteOnClose, false);
        processes.focusIn();
        QVERIFY(rowsShown(processes, 6));
        QVERIFY(connected(processes));
        // Answers No on purpose: if a question did come up for this other table, the kill would
        // not be sent and the text would be recorded, so both checks below would fail.
        Answerer unasked(QMessageBox::No);
        menu.choice = "smtp: Kill parent process 1234" + blanks + "uvo kill smtp=1234)";
        processes.listViewContextMenu(rowPoint(processes, rowOf(processes, "1234")));
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill smtp=1234"), patience);
        QVERIFY(unasked.texts.isEmpty());
        sim->clearAnswer("uvo ps smtp");
    }

    // A snapshot is a frozen copy that goes with its source; a torn-off copy goes on listing by
    // itself. Column 6 is hidden first so that both copies can be seen to take over the column
    // layout.
    void snapshotAndTearOff()
    {
        auto *window = new MonitorListWidget(nullptr, parameters, "http", 10, false, nullptr, false);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(rowsShown(*window, 2));
        window->table()->horizontalHeader()->setSectionHidden(6, true);
        // Read before snapshot(), because the title carries the value the counter had at that
        // moment.
        const int first = ListViewWidgetFromFile::snapshotCounter;
        window->snapshot();
        auto snapshots = [] {
            QList<MonitorListWidget *> found;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<MonitorListWidget *>(w); m && m->snapshotCopy())
                    found << m;
            return found;
        };
        QCOMPARE(snapshots().size(), 1);
        // A QPointer turns null when the snapshot is destroyed, which is how its end is noticed
        // after the source is deleted.
        QPointer<MonitorListWidget> shot = snapshots().first();
        QCOMPARE(shot->windowTitle(), QString("Velkor GUI: Snapshot %1").arg(first));
        QTRY_COMPARE_WITH_TIMEOUT(shot->proxy()->rowCount(), 2, patience);
        QVERIFY(!shot->isStartStopEnabled());
        QVERIFY(!shot->isFrequencyEnabled());
        QVERIFY(shot->table()->horizontalHeader()->isSectionHidden(6));
        // The snapshot keeps its own connection for the kills, disabled here as in its source.
        QVERIFY(connected(*shot));
        MenuChooser menu;
        shot->listViewContextMenu(rowPoint(*shot, 0));
        QCOMPARE(menu.entries.filter("(disabled)").size(), 2);

        window->tearOff();
        QPointer<MonitorListWidget> copy;
        // The copy is found by exclusion among the top-level windows: neither the source nor a
        // snapshot.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<MonitorListWidget *>(w); m && m != window && !m->snapshotCopy())
                copy = m;
        QVERIFY(copy);
        QVERIFY(copy->table()->horizontalHeader()->isSectionHidden(6));
        QVERIFY(copy->windowTitle().endsWith("| grep -E '^http +[a-z]+'") || copy->windowTitle().contains("uvo monitor"));
        QVERIFY(rowsShown(*copy, 2));

        // Closing the table takes its snapshots along, not its torn-off copy.
        delete window;
        QTRY_VERIFY(shot.isNull());
        QVERIFY(copy);
        // The copy outlived its source, so the test has to delete it.
        delete copy.data();
    }

    void wordsFromOutsideStayWords()
    {
        // A name and the appliance's lines may hold quotes, blanks and "$(...)".
        const QString name = "a'b $(x)";
        PSListWidget listing(nullptr, parameters, name, 2, true, nullptr);
        listing.setAttribute(Qt::WA_DeleteOnClose, false);
        listing.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo ps " + quoted(name)), patience);

        // ${IFS} stands in for a blank, which keeps the name in one piece. A shell that expanded
        // the text would create the file in /tmp, and its absence is checked below.
        sim->setAnswer("uvo ps", 0, "  1234     1 Ss  0:01.10 a'b$(touch${IFS}/tmp/velkor-mon-p1): parent: ready (x)\n");
        PSListWidget window(nullptr, parameters, "", 2, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 1));
        QVERIFY(connected(window));
        MenuChooser menu;
        Answerer yes(QMessageBox::Yes);
        std::unique_ptr<QMenu> built(window.buildRowMenu(rowPoint(window, 0)));
        QVERIFY(built);
        window.perform(built->actions().first());
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill " + quoted("a'b$(touch${IFS}/tmp/velkor-mon-p1)=1234")), patience);
        QVERIFY(!QFile::exists("/tmp/velkor-mon-p1"));

        // A component named like an option stays the process's name, never an option.
        sim->setAnswer("uvo ps", 0,
                       "  1234     1 Ss  0:01.10 -y: parent: ready (x)\n"
                       "  1300  1234 S   0:00.20 -y: child: serving (x)\n");
        // The open window picks up the new answer with a later periodic listing, so the test waits
        // for a PID that was not in the old one.
        QVERIFY(QTest::qWaitFor([&] { return rowOf(window, "1300") >= 0; }, patience));
        const int parent = rowOf(window, "1234"), child = rowOf(window, "1300");
        built.reset(window.buildRowMenu(rowPoint(window, parent)));
        QVERIFY(built);
        window.perform(built->actions().first());
        // The "--" ends the options, so "-y=1234" is read as an operand.
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo kill -- -y=1234"), patience);
        built.reset(window.buildRowMenu(rowPoint(window, child)));
        QVERIFY(built);
        QStringList commands;
        // Only actions that run something carry a command as their data; for separators the string
        // is empty.
        for (QAction *action : built->actions())
            if (!action->data().toString().isEmpty())
                commands << action->data().toString();
        // The -9 is a real option and therefore stands before the "--", while the component and
        // the PIDs stand behind it.
        QCOMPARE(commands, (QStringList{"uvo kill -- -y=1234 1300", "uvo kill -9 -- -y=1234 1300",
                                        "uvo kill -- -y=1234 \"*\""}));
        sim->clearAnswer("uvo ps");

        MonitorListWidget sessions(nullptr, parameters, name, 10, true, nullptr, false);
        sessions.setAttribute(Qt::WA_DeleteOnClose, false);
        // Only the two ends of the line are compared, since options of the window's choosing stand
        // between them.
        auto monitorLogged = [&] {
            for (const QString &line : sim->commandLog())
                if (line.startsWith("uvo monitor -c ") && line.endsWith(" " + quoted(name)))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(monitorLogged(), patience);
    }

    // A kill whose session goes before its end: the Details dock says what a new session
    // found (it still runs); the same kill again is refused naming it, so is one of another
    // process of the component, and once the first has ended the same kill runs again.
    void lostKillIsLookedFor()
    {
        sim->setAnswer("uvo ps smtp", 0, processLines);
        // The guards also run when a check leaves the function early. They unwind in reverse: the
        // held kill is let go first, then the window is destroyed, then the answer is cleared.
        const auto clear = qScopeGuard([&] { sim->clearAnswer("uvo ps smtp"); });
        PSListWidget processes(nullptr, parameters, "smtp", 2, true, nullptr);
        processes.setAttribute(Qt::WA_DeleteOnClose, false);
        processes.focusIn();
        QVERIFY(rowsShown(processes, 6));
        QVERIFY(connected(processes));
        const QString kill = "uvo kill -9 smtp=1234 1300";
        const auto runs = [&](const QString &line) { return int(sim->commandLog().count(line)); };
        // rowsOfEveryKind() has already sent this very line, so the counts below are relative to
        // this one.
        const int before = runs(kill);
        sim->holdAnswer("uvo kill", true);
        const auto release = qScopeGuard([&] { sim->holdAnswer("uvo kill", false); });
        MenuChooser menu;
        Answerer yes(QMessageBox::Yes);
        const QString child = "smtp: Kill -9 child process 1300     (" + kill + ")";
        menu.choice = child;
        processes.listViewContextMenu(rowPoint(processes, rowOf(processes, "1300")));
        // The sessions may be cut only once the kill has reached the appliance; earlier there
        // would be no running command to be found again.
        QTRY_VERIFY_WITH_TIMEOUT(runs(kill) == before + 1, patience);
        sim->killSessions();
        const QString runsOn = "The connection to Velkor was lost while it ran \"" + kill +
                               "\". The command still runs on Velkor; it works on the process 1300.";
        QTRY_VERIFY_WITH_TIMEOUT(processes.commandLog()->toPlainText().contains(runsOn), patience);
        QVERIFY(!processes.commandLog()->toPlainText().contains("exit code"));

        processes.focusIn();
        QVERIFY(connected(processes));
        // Emptied so that the refusal is looked for among new texts only. The filter lets a
        // question stand beside it.
        yes.texts.clear();
        menu.choice = child;
        processes.listViewContextMenu(rowPoint(processes, rowOf(processes, "1300")));
        QTRY_VERIFY_WITH_TIMEOUT(yes.texts.filter("still runs \"" + kill + "\"").size() == 1, patience);
        QCOMPARE(runs(kill), before + 1);
        // The parent is another process of the same component: a kill of it works on the
        // component too, and is refused beside the child's.
        const QString parent = "uvo kill smtp=1234";
        const int parents = runs(parent);
        yes.texts.clear();
        menu.choice = "smtp: Kill parent process 1234     (" + parent + ")";
        processes.listViewContextMenu(rowPoint(processes, rowOf(processes, "1234")));
        QTRY_VERIFY_WITH_TIMEOUT(yes.texts.filter("still runs \"" + kill + "\"").size() == 1, patience);
        QCOMPARE(runs(parent), parents);

        sim->holdAnswer("uvo kill", false);
        // The kill has to be gone from the appliance first, or the next attempt would be refused
        // like the ones before.
        QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().join('\n').contains("uvo kill"), patience);
        menu.choice = child;
        processes.listViewContextMenu(rowPoint(processes, rowOf(processes, "1300")));
        // One run from the start and one now: the refused attempt in between added none.
        QTRY_VERIFY_WITH_TIMEOUT(runs(kill) == before + 2, patience);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProcessTables)
#include "test_processtables.moc"
