// The status tables, the NAT rules window, top, the remote file view and the cluster
// status, each over its own connection: the real plink to an OpenSSH server whose
// sessions run in the simulated appliance.

// Mouse presses go through the window, as the window system delivers them: a right press
// is followed by the context menu event.
#define QTEST_QPA_MOUSE_HANDLING

#include "gui/kit/tableview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/filereader.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/logrows.h"
#include "gui/status/lsnatlistwidget.h"
#include "gui/status/monitorviews.h"
#include "gui/status/openremotevelkorlogdialog.h"
#include "gui/status/postqueuewidget.h"
#include "gui/status/rowcommands.h"
#include "gui/status/statustables.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/status/rowmenus.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTreeWidget>
#include <QtTest>

#include <memory>


// Takes each status window through its cycle against one shared simulated appliance: build it,
// focusIn(), wait for rows or text, choose from a menu, then compare the appliance's command log
// with what was expected. Parsing alone is tested by handing lines straight to taskDone() or
// readData(). Settings, scripted answers, held commands and the appliance's files are shared by
// the slots, so tests that change them put them back.
class TestStatusTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    // Set once in initTestCase(), after the simulator is running, and handed to the windows built
    // below.
    SSHConnectionParameters parameters;

    // Looks for an entire log line. "uvo rmnat" is therefore not satisfied by "uvo rmnat -- -y",
    // which several tests rely on to tell a bare command from one with an argument.
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }

    // A template because the windows share no parameter type here; a proxy() with a row count is
    // enough. It waits for the exact number while events go on being processed.
    template <class Window>
    bool rowsShown(Window &window, int rows)
    {
        return QTest::qWaitFor([&] { return window.proxy()->rowCount() == rows; }, patience);
    }

    // Waits up to a minute, with a limit of its own in place of patience. The pointer is checked
    // first, as a window has no current connection until it has begun one.
    template <class Window>
    bool connected(Window &window)
    {
        return QTest::qWaitFor(
            [&] { return window.currentConnection() && window.currentConnection()->state == SSHConnection::Connected; },
            60000);
    }

private slots:
    void initTestCase()
    {
        // The simulator must exist before its parameters can be read. The status file given with
        // the start is the one the cluster tests list, and clusterStatusWithoutFile() saves and
        // restores it.
        START_SIMULATED_APPLIANCE(sim, sim->writeFile("/var/run/doderoz.status", "VC 3\nPMU,,SBD,0\n"));
        parameters = applianceParameters(*sim);
        QSettings("zev", "gui").clear();
        // The first connection trusts the server's key; the windows' own find it cached.
        QVERIFY(connectTrusting(*sim, patience));
    }

    // Column 0 is hidden, so the visible cells start at 1. The second row belongs to virtual
    // cluster 2, which shows that the commands must use the number in the cell and not the row's
    // index, 1.
    void clusterStatus()
    {
        ClusterStatus window(nullptr, parameters, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 2));
        QVERIFY(window.table()->horizontalHeader()->isSectionHidden(0));
        const QStringList first = {cell(window, 0, 1), cell(window, 0, 2), cell(window, 0, 3), cell(window, 0, 4)};
        const QStringList second = {cell(window, 1, 1), cell(window, 1, 2), cell(window, 1, 3), cell(window, 1, 4)};
        QCOMPARE(first, (QStringList{"0", "Primary", "Master", "Up (ping ok)"}));
        QCOMPARE(second, (QStringList{"2", "Secondary", "Backup", "Down (ping fail)"}));

        MenuChooser menu;
        QVERIFY(!window.buildRowMenu(QPoint(5, window.table()->viewport()->height() - 2)));
        std::unique_ptr<QMenu> rows(window.buildRowMenu(rowPoint(window, 1)));
        QVERIFY(rows);
        {
            // Answering No runs nothing and leaves the dock hidden.
            Answerer no(QMessageBox::No);
            // The choice stays set, so the menu opened after connecting picks the same entry
            // again, that time with a Yes.
            menu.choice = "Drop master role for virtual cluster 2";
            window.listViewContextMenu(rowPoint(window, 1));
            QCOMPARE(no.texts.size(), 1);
            QVERIFY(window.detailsDockWidget()->isHidden());
        }
        QCOMPARE(menu.entries.mid(0, 6),
                 (QStringList{"Take master role for all virtual clusters", "Take master role for virtual cluster 2",
                              "-", "Drop master role for all virtual clusters",
                              "Drop master role for virtual cluster 2", "-"}));
        QVERIFY(connected(window));
        Answerer yes(QMessageBox::Yes);
        window.listViewContextMenu(rowPoint(window, 1));
        // The question shows the command as it is sent, with the quotes escaped for rich text. The
        // appliance's log shows it after the shell has removed them, hence "drop 2" below.
        QCOMPARE(yes.texts, QStringList{"Do you really want to perform the command<br><tt>uvo cluster drop &#39;2&#39;</tt>?"});
        QVERIFY(window.detailsDockWidget()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo cluster drop 2"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("drop master role of virtual cluster 2"),
                                 patience);

        ClusterStatus guest(nullptr, parameters, false, nullptr);
        guest.setAttribute(Qt::WA_DeleteOnClose, false);
        guest.focusIn();
        QVERIFY(rowsShown(guest, 2));
        // With no choice the guest's menu is only noted. The four disabled entries are taking and
        // dropping the role, for all clusters and for one.
        menu.choice.clear();
        guest.listViewContextMenu(rowPoint(guest, 0));
        QCOMPARE(menu.entries.filter("(disabled)").size(), 4);
    }

    void clusterStatusWithoutFile()
    {
        const QByteArray saved = sim->readFile("/var/run/doderoz.status");
        QFile::remove(sim->hostPath("/var/run/doderoz.status"));
        ClusterStatus window(nullptr, parameters, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // The spy is connected before focusIn() so that the first listing cannot be missed.
        // Waiting for it is necessary: the row count is also 0 before anything has been read.
        QSignalSpy listed(window.periodicModel(), &ListModelPeriodicCommand::taskDone);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, patience);
        QCOMPARE(window.proxy()->rowCount(), 0);
        // Put back for the other tests on the same appliance.
        sim->writeFile("/var/run/doderoz.status", saved);
    }

    // Feeds listings straight into taskDone(), so no connection is needed. A "---" line names the
    // process that owns the "@" lines after it, and the tree is built as proxy, then process, then
    // states.
    void natRulesTree()
    {
        // The value 2 is Qt::Checked. It has to be stored before the window is built, because the
        // check box takes its state from it there.
        QSettings("zev", "gui").setValue("lsnat/showTerminatedOnly", 2);
        LSNatListWidget window(nullptr, parameters, QString(), false, false, 10, true, nullptr);
        QVERIFY(window.cbShowTerminatedOnly->isChecked());
        window.taskDone({"--- Existing process 2001 (http-proxy)", "@0 nat label \"HTTP\"",
                         "--- Terminated process 1999 (smtp-proxy)", "@1 nat label \"SMTP\"", "@2 nat label \"SMTP\"",
                         "--- Terminated process 1998 (ftp-proxy)", "@3 nat label \"FTP\""},
                        0);
        // All four "@" lines count towards the total, but @0 belongs to an existing process and is
        // filtered out, which leaves three.
        QCOMPARE(window.label->text(), QString("Total states: 4   Displayed states: 3"));
        // The pointer is kept to show that the next listing updates the tree in place: a state
        // listed again keeps its item, while states and processes no longer listed lose theirs.
        QTreeWidgetItem *kept = window.stateItem("@1 nat label \"SMTP\"");
        QVERIFY(kept);
        QCOMPARE(window.proxyCount(), 2);
        window.taskDone({"--- Existing process 2001 (http-proxy)", "@0 nat label \"HTTP\"",
                         "--- Terminated process 1999 (smtp-proxy)", "@1 nat label \"SMTP\"", "@9 nat label \"SMTP\""},
                        0);
        // The second listing has @0, @1 and @9. One is of an existing process, so two of three are
        // shown; @2 and the whole FTP branch are gone.
        QCOMPARE(window.label->text(), QString("Total states: 3   Displayed states: 2"));
        QCOMPARE(window.stateItem("@1 nat label \"SMTP\""), kept);
        QVERIFY(!window.stateItem("@2 nat label \"SMTP\""));
        QVERIFY(!window.processItem("1998"));
        QCOMPARE(window.proxyCount(), 1);
        QCOMPARE(window.stateCount(), 2);
        QCOMPARE(window.tv->topLevelItemCount(), 1);
        QCOMPARE(window.tv->topLevelItem(0)->text(0), QString("Proxy SMTP"));
        QCOMPARE(window.tv->topLevelItem(0)->child(0)->text(0), QString("PID 1999"));
        // Unchecking clears the tree; a state before any header is an existing one.
        window.cbShowTerminatedOnly->setChecked(false);
        QCOMPARE(window.tv->topLevelItemCount(), 0);
        QCOMPARE(QSettings("zev", "gui").value("lsnat/showTerminatedOnly").toInt(), 0);
        // The first line comes before any header, so it is filed under a process with an empty
        // number, whose item reads "PID " with nothing after it. With the filter off both states
        // are shown.
        window.taskDone({"@5 nat label \"WEB\"", "--- Existing process 7 x", "@6 nat label \"WEB\""}, 0);
        QCOMPARE(window.label->text(), QString("Total states: 2   Displayed states: 2"));
        QVERIFY(window.processItem(""));
        QCOMPARE(window.processItem("")->text(0), QString("PID "));
        QVERIFY(!window.isShowHideDetails());
    }

    void natRemovalQuotesTheLabel()
    {
        // A label as the appliance printed it may hold quotes, "$", backquotes and ";".
        const QString printed = "a'$(touch /tmp/velkor-status-p1)`touch /tmp/velkor-status-p2`;b";
        // The label carries two touch commands, one in $() and one in backquotes. If a shell on
        // the way ran either, a file would appear in /tmp, which is checked at the end.
        sim->setAnswer("uvo lsnat", 0, ("--- Terminated process 4 (x)\n@0 nat label \"" + printed + "\"\n").toUtf8());
        LSNatListWidget window(nullptr, parameters, QString(), false, false, 10, true, nullptr);
        window.cbShowTerminatedOnly->setChecked(false);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.proxyCount() == 1, patience);
        MenuChooser menu;
        Answerer yes(QMessageBox::Yes);
        // The next removal on the same table waits for this one's end: the door refuses it
        // beside one that runs.
        const auto settled = [&] { return window.findChildren<ChangingCommand *>().isEmpty(); };
        // buildMenu() takes the label from the current item, so one has to be current before the
        // menu is built.
        window.tv->setCurrentItem(window.tv->topLevelItem(0));
        menu.choice = "rmnat " + printed;
        std::unique_ptr<QMenu> built(window.buildMenu());
        RowCommands::execMenu(built.get(), QPoint());
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo rmnat " + quoted(printed)), patience);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), patience);
        // A label no output can carry, set on the item: still one word.
        const QString label = "x\"; touch /tmp/velkor-status-p3; \"";
        // The label is kept in the item's user data, apart from the text shown. This one closes a
        // double quote, so it would break out of a command that merely put double quotes around
        // it.
        window.tv->topLevelItem(0)->setData(0, Qt::UserRole, label);
        menu.choice = "rmnat " + label;
        // Built anew, as the entry's text and command come from the label the item had when the
        // menu was made.
        built.reset(window.buildMenu());
        RowCommands::execMenu(built.get(), QPoint());
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo rmnat " + quoted(label)), patience);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), patience);
        // A label like an option stays the label.
        window.tv->topLevelItem(0)->setData(0, Qt::UserRole, "-y");
        menu.choice = "rmnat -y";
        built.reset(window.buildMenu());
        RowCommands::execMenu(built.get(), QPoint());
        // The "--" in front makes the tool read -y as a label.
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo rmnat -- -y"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), patience);
        menu.choice = "rmnat";
        built.reset(window.buildMenu());
        RowCommands::execMenu(built.get(), QPoint());
        // Only the bare command matches here, since whole lines are compared and the three
        // removals before it had a label.
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo rmnat"), patience);
        for (const char *path : {"/tmp/velkor-status-p1", "/tmp/velkor-status-p2", "/tmp/velkor-status-p3"})
            QVERIFY(!QFile::exists(path));
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("rmnat: removed"), patience);
        sim->clearAnswer("uvo lsnat");
    }

    // Without focusIn() no connection is made. The two texts are the question and then the
    // failure, in that order.
    void natWithoutConnection()
    {
        LSNatListWidget window(nullptr, parameters, QString(), false, false, 10, false, nullptr);
        MenuChooser menu;
        std::unique_ptr<QMenu> built(window.buildMenu());
        RowCommands::execMenu(built.get(), QPoint());
        QCOMPARE(menu.entries, QStringList{"rmnat (disabled)"});
        Answerer yes(QMessageBox::Yes);
        // QAction::trigger() does nothing on a disabled action, so it is enabled by hand to reach
        // the code behind it.
        built->actions().first()->setEnabled(true);
        built->actions().first()->trigger();
        QCOMPARE(yes.texts.size(), 2);
        QCOMPARE(yes.texts.last(), QString("Failed to connect to Velkor."));
        // isHidden() asks for the dock's own state, whether or not the window around it is on the
        // screen.
        QVERIFY(!window.detailsDockWidget()->isHidden());
    }

    // Checks how queue lines become cells and how the selection becomes a command. The listing may
    // mark an id with "*"; the cell keeps the mark, but menu entries and commands use the id
    // without it.
    void mailQueue()
    {
        PostQueueWidget window(nullptr, parameters, "mail1", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        QCOMPARE(cell(window, 0, 1), QString("4B7C81A2F3*"));
        QCOMPARE(cell(window, 0, 4), QString("bob@example.net,carol@example.net"));
        QCOMPARE(cell(window, 0, 5), QString("1843"));
        // The fields are separated by tabs and the reason is the last one, so a tab within it
        // stays part of the text.
        QCOMPARE(cell(window, 2, 6), QString("host mx.example.com[192.0.2.7] said: 450 try\tlater (in reply to RCPT TO command)"));
        MenuChooser menu;
        QVERIFY(!window.buildRowMenu(QPoint(5, window.table()->viewport()->height() - 2)));
        // The selection counts, not the row clicked; a whole row is one id.
        window.table()->selectRow(0);
        // Adds the second row to the selection. The Rows flag selects all its cells, and the count
        // of 2 shows that a mail is counted once however many of its cells are selected.
        window.table()->selectionModel()->select(window.proxy()->index(1, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.listViewContextMenu(rowPoint(window, 2));
        QCOMPARE(menu.entries.mid(0, 3), (QStringList{"Delete from queue (2 mails)", "Send now (2 mails)",
                                                      "Show message (2 mails)"}));
        // Replaces the two rows by one. For a single mail the entries name the id where they gave
        // a number before.
        window.table()->selectRow(0);
        window.listViewContextMenu(rowPoint(window, 2));
        QCOMPARE(menu.entries.first(), QString("Delete from queue (4B7C81A2F3)"));
        QVERIFY(connected(window));
        Answerer yes(QMessageBox::Yes);
        menu.choice = "Delete from queue (4B7C81A2F3)";
        window.listViewContextMenu(rowPoint(window, 0));
        // The command is a shell loop over the quoted ids. The log below shows what the loop ran:
        // one postsuper call with the quotes gone.
        QCOMPARE(yes.texts.value(0),
                 QString("Do you really want to perform the command:<br/><br/><tt>for id in &#39;4B7C81A2F3&#39; ; do "
                         "postsuper -c &#39;/usr/local/velkor/etc/postfix.mail1&#39; -d &quot;$id&quot; ; done</tt>"));
        QTRY_VERIFY_WITH_TIMEOUT(logged("postsuper -c /usr/local/velkor/etc/postfix.mail1 -d 4B7C81A2F3"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("4B7C81A2F3: removed"), patience);
        menu.choice = "Show message (4B7C81A2F3)";
        window.listViewContextMenu(rowPoint(window, 0));
        // Showing a message asks as well, so a second text has been recorded.
        QCOMPARE(yes.texts.size(), 2);
        // The angle brackets and the "&" come back as they were, so the output was put in as text
        // and not read as markup.
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("<quarterly> report & figures"), patience);
        // The output of the delete is no longer there: the log was started afresh for this
        // command.
        QVERIFY(!window.commandLog()->toPlainText().contains("removed"));
    }

    void mailQueueLongCommand()
    {
        // The 150 letters go into the folder name, which makes the command long enough for the
        // question to shorten it.
        const QString component = QString("m").repeated(150);
        PostQueueWidget window(nullptr, parameters, component, 10, false, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        window.table()->selectAll();
        MenuChooser menu;
        window.listViewContextMenu(rowPoint(window, 1));
        QCOMPARE(menu.entries.mid(0, 3), (QStringList{"Delete from queue (3 mails) (disabled)",
                                                      "Send now (3 mails) (disabled)",
                                                      "Show message (3 mails) (disabled)"}));
        std::unique_ptr<QMenu> built(window.buildRowMenu(rowPoint(window, 1)));
        // Index 1 is "Send now", the second of the three entries compared above. It is disabled in
        // this window, but perform() is called on it directly.
        QAction *send = built->actions().at(1);
        const QString command = send->data().toString();
        QVERIFY(command.size() > 200);
        QVERIFY(connected(window));
        Answerer yes(QMessageBox::Yes);
        window.perform(send);
        // What is done shows whole, the long folder name loses its middle.
        const QString asked = yes.texts.value(0);
        // The ellipsis, U+2026, must fall inside the folder name, so the text is checked on both
        // sides of it: the tool before, the end of the name and the rest of the loop after.
        QVERIFY2(asked.startsWith("Do you really want to perform the command:<br/><br/><tt>for id in ")
                     && asked.contains("; do postqueue -c &#39;/usr/local/velkor/etc/postfix")
                     && asked.contains("mmm&#39; -i &quot;$id&quot; ; done</tt>") && asked.contains(QChar(0x2026)),
                 qPrintable(asked));
        // The ids are what the user has to recognise, so none may fall victim to the shortening.
        // The "*" is removed because the command carries ids without it.
        for (int row = 0; row < 3; ++row)
            QVERIFY(asked.contains(cell(window, row, 1).remove('*')));
        // One call for each of the three ids, with the component in full: only the question is
        // shortened, not the command.
        QTRY_VERIFY_WITH_TIMEOUT(sim->commandLog().filter("postqueue -c /usr/local/velkor/etc/postfix." + component +
                                                          " -i ").size() == 3,
                                 patience);
    }

    // Queue ids are the appliance's words: the menu shows them as they are (no "&" taken for a
    // mnemonic), and the question about a very long one still says what is done to it.
    void mailQueueShowsIdsAsTheyAre()
    {
        // Longer by itself than many whole commands, so here the id is what has to be shortened.
        const QString longId = QString("Q").repeated(300);
        sim->setAnswer("parse-postqueue", 0,
                       "&lt;i&gt;\t10\tTue Dec 15 10:00:00\ta@example.com\tb@example.com\t\n" + longId.toUtf8()
                           + "\t20\tTue Dec 15 10:00:01\ta@example.com\tb@example.com\t\n");
        PostQueueWidget window(nullptr, parameters, "mail3", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 2));
        QVERIFY(connected(window));
        MenuChooser menu;
        // The order of the two rows is not taken for granted. The other row is then 1 - shortRow.
        const int shortRow = cell(window, 0, 1) == "&lt;i&gt;" ? 0 : 1;
        window.table()->selectRow(shortRow);
        window.listViewContextMenu(rowPoint(window, shortRow));
        const QString entry = menu.entries.value(0);
        // In a menu a single "&" marks the next letter as a shortcut, so each one is doubled to be
        // shown as it is. The check after this confirms that no shortcut is left.
        QCOMPARE(entry, QString("Delete from queue (&&lt;i&&gt;)"));
        QVERIFY(QKeySequence::mnemonic(entry).isEmpty());

        Answerer yes(QMessageBox::Yes);
        window.table()->selectRow(1 - shortRow);
        menu.choice = "Delete from queue (" + longId + ")";
        window.listViewContextMenu(rowPoint(window, 1 - shortRow));
        const QString asked = yes.texts.value(0);
        // Both ends of the id and the whole tail with postsuper must be there, with the ellipsis
        // between them. The limit of 400 characters fails if the 300 letters are put in uncut,
        // once the text around them is added.
        QVERIFY2(asked.contains("<tt>for id in &#39;QQQ") && asked.contains(QChar(0x2026))
                     && asked.contains("QQQ&#39; ; do postsuper -c &#39;/usr/local/velkor/etc/postfix.mail3&#39; -d &quot;$id&quot; ; "
                                       "done</tt>")
                     && asked.size() < 400,
                 qPrintable(asked));
        // Done to the whole id.
        QTRY_VERIFY_WITH_TIMEOUT(logged("postsuper -c /usr/local/velkor/etc/postfix.mail3 -d " + longId), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<ChangingCommand *>().isEmpty(), patience);
        sim->clearAnswer("parse-postqueue");
    }

    void mailQueueIdsStayOneWord()
    {
        // Ids the appliance printed with a blank, a glob that names a file, and a "*"
        // (dropped): each reaches the tool as one word, as it is.
        sim->setAnswer("parse-postqueue", 0,
                       "AB CD\t10\tTue Dec 15 10:00:00\ta@example.com\tb@example.com\t\n"
                       "/e?c\t20\tTue Dec 15 10:00:01\ta@example.com\tb@example.com\t\n"
                       "EF*GH\t30\tTue Dec 15 10:00:02\ta@example.com\tb@example.com\t\n");
        PostQueueWidget window(nullptr, parameters, "mail2", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        QVERIFY(connected(window));
        window.table()->selectAll();
        MenuChooser menu;
        Answerer yes(QMessageBox::Yes);
        const QString dir = " -c /usr/local/velkor/etc/postfix.mail2 ";
        // The tool and its option stand in one string and are taken apart below, because in the
        // logged line the folder comes between them: "postsuper", then -c with the folder, then
        // "-d" and the id.
        const struct {
            const char *choice;
            const char *tool;
        } actions[] = {{"Delete from queue (3 mails)", "postsuper -d "},
                       {"Send now (3 mails)", "postqueue -i "},
                       {"Show message (3 mails)", "postcat -q "}};
        for (const auto &action : actions) {
            menu.choice = action.choice;
            window.listViewContextMenu(rowPoint(window, 0));
            const QString tool = QString(action.tool).section(' ', 0, 0);
            const QString option = QString(action.tool).section(' ', 1, 1);
            // "/e?c" would match /etc if a shell expanded it, and "EF*GH" is expected without its
            // asterisk.
            for (const QString &id : {QString("AB CD"), QString("/e?c"), QString("EFGH")})
                QTRY_VERIFY2_WITH_TIMEOUT(logged(tool + dir + option + " " + quoted(id)),
                                          qPrintable(sim->commandLog().filter(tool).join('\n')), patience);
            // Exactly one call per id. Had "AB CD" been split at its blank, there would be four.
            QCOMPARE(sim->commandLog().filter(tool + dir + option).size(), 3);
            // The next action on the same queue waits for this one's end (the door refuses it
            // beside one that runs).
            QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<ChangingCommand *>().isEmpty(), patience);
        }
        sim->clearAnswer("parse-postqueue");
    }

    void mailQueueRightClickKeepsTheSelection()
    {
        // As a user does it: a right press on a row of a shown window.
        PostQueueWidget window(nullptr, parameters, "mail1", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // The presses go through the window system, so the window has to be on the screen before
        // they are sent.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        MenuChooser menu;
        QWidget *viewport = window.table()->viewport();
        // The entries are emptied first, so a press that opens no menu returns an empty string and
        // not the entry of the press before.
        auto rightPress = [&](int row) {
            menu.entries.clear();
            QTest::mousePress(viewport, Qt::RightButton, {}, rowPoint(window, row));
            QTest::mouseRelease(viewport, Qt::RightButton, {}, rowPoint(window, row));
            return menu.entries.value(0);
        };
        // Nothing selected: the row pressed.
        window.table()->clearSelection();
        QCOMPARE(rightPress(2), QString("Delete from queue (6A1F04C5B2)"));
        // Two rows selected, the press on the third: the two.
        window.table()->selectRow(0);
        window.table()->selectionModel()->select(window.proxy()->index(1, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(rightPress(2), QString("Delete from queue (2 mails)"));
        // The press on the third row must neither add it to the selection nor replace the two rows
        // with it.
        QCOMPARE(window.table()->selectionModel()->selectedRows().size(), 2);
        QVERIFY(!window.table()->selectionModel()->isRowSelected(2, QModelIndex()));
        // The press on a selected row keeps them too.
        QCOMPARE(rightPress(1), QString("Delete from queue (2 mails)"));
        // A left press still chooses a row alone.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(window, 2));
        QCOMPARE(rightPress(2), QString("Delete from queue (6A1F04C5B2)"));
    }

    // A delete whose session goes before its end refuses another step on that mail only:
    // another mail is sent, the same mail is refused naming the delete that still runs.
    void lostDeleteRefusesOnlyItsMail()
    {
        PostQueueWidget window(nullptr, parameters, "mail3", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        QVERIFY(connected(window));
        const QString dir = "/usr/local/velkor/etc/postfix.mail3";
        // Two forms of the same delete: this is the call as the appliance logs it, while deleteA
        // is the loop as the window sends it. Holding and counting use the first, the messages
        // quote the second.
        const QString removal = "postsuper -c " + dir + " -d 4B7C81A2F3";
        const QString deleteA = "for id in '4B7C81A2F3' ; do postsuper -c '" + dir + "' -d \"$id\" ; done";
        const auto runs = [&](const QString &line) { return int(sim->commandLog().count(line)); };
        // Only this one call is held back. Commands for other mails end as usual, which the send
        // of the second mail needs.
        sim->holdAnswer(removal, true);
        const auto release = qScopeGuard([&] { sim->holdAnswer(removal, false); });
        MenuChooser menu;
        Answerer yes(QMessageBox::Yes);
        window.table()->selectRow(0);
        menu.choice = "Delete from queue (4B7C81A2F3)";
        window.listViewContextMenu(rowPoint(window, 0));
        // An absolute count works here, as no other test deletes this id from the queue of mail3.
        // The sessions are cut only after the call has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(runs(removal) == 1, patience);
        sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains(
                                     "The connection to Velkor was lost while it ran \"" + deleteA +
                                     "\". The command still runs on Velkor; it works on mail 4B7C81A2F3 in the "
                                     "queue of mail3."),
                                 patience);

        // Starts a new connection; the delete goes on running on the appliance meanwhile.
        window.focusIn();
        QVERIFY(connected(window));
        const QString sendB = "postqueue -c " + dir + " -i 5D0E93B4A1";
        window.table()->selectRow(1);
        menu.choice = "Send now (5D0E93B4A1)";
        window.listViewContextMenu(rowPoint(window, 1));
        QTRY_VERIFY_WITH_TIMEOUT(runs(sendB) == 1, patience);
        // The send has to be over, so that the refusals below can only be due to the lost delete.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<ChangingCommand *>().isEmpty(), patience);

        // The same mail again, by either action: refused, naming the delete, nothing sent.
        const QString sendA = "postqueue -c " + dir + " -i 4B7C81A2F3";
        window.table()->selectRow(0);
        for (const QString &choice : {QString("Send now (4B7C81A2F3)"), QString("Delete from queue (4B7C81A2F3)")}) {
            yes.texts.clear();
            menu.choice = choice;
            window.listViewContextMenu(rowPoint(window, 0));
            // The question may be recorded next to the refusal, so the texts are filtered and
            // exactly one refusal is expected.
            QTRY_VERIFY2_WITH_TIMEOUT(yes.texts.filter("Velkor still runs \"" + deleteA + "\"").size() == 1,
                                      qPrintable(yes.texts.join('|')), patience);
            QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<ChangingCommand *>().isEmpty(), patience);
        }
        QCOMPARE(runs(sendA), 0);
        QCOMPARE(runs(removal), 1);

        // Once the delete has ended, the mail's steps go out again.
        sim->holdAnswer(removal, false);
        // As long as postsuper is still running, a further step on this mail would be refused
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().join('\n').contains("postsuper"), patience);
        menu.choice = "Send now (4B7C81A2F3)";
        window.listViewContextMenu(rowPoint(window, 0));
        QTRY_VERIFY_WITH_TIMEOUT(runs(sendA) == 1, patience);
    }

    void openVpnClients()
    {
        OpenVpnConnectedClientsListWidget window(nullptr, parameters, "vpn1", 2, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        QCOMPARE(window.descriptor()->viewName(), QString("openvpnAppl"));
        // The columns 1 to 7 of each client, in the order in which the appliance lists them.
        const QList<QStringList> expected = {
            {"office", "198.51.100.7:1194", "10.8.0.6", "48213", "1203311", "Tue Dec 15 09:12:01 2026", "1797325921"},
            {"laptop-jan", "203.0.113.50:53211", "10.8.0.10", "9120", "20480", "Tue Dec 15 09:40:12 2026",
             "1797327612"},
            {"phone-eva", "203.0.113.61:40022", "10.8.0.14", "777", "1024", "Tue Dec 15 09:55:30 2026", "1797328530"}};
        for (int row = 0; row < 3; ++row) {
            QStringList cells;
            for (int column = 1; column <= 7; ++column)
                cells << cell(window, row, column);
            QCOMPARE(cells, expected.at(row));
        }
        QVERIFY(logged("uvo openvpn status vpn1"));

        // No instance: no word for it, not an empty one.
        OpenVpnConnectedClientsListWidget all(nullptr, parameters, QString(), 2, nullptr);
        all.setAttribute(Qt::WA_DeleteOnClose, false);
        all.focusIn();
        QVERIFY(rowsShown(all, 3));
        QCOMPARE(all.descriptor()->viewName(), QString("openvpn"));
        // The line without an instance is compared whole, so the "status vpn1" logged before
        // cannot stand in for it.
        QVERIFY(logged("uvo openvpn status"));
        QVERIFY(!logged("uvo openvpn status ''"));

        // An instance named like an option stays the instance.
        OpenVpnConnectedClientsListWidget optionLike(nullptr, parameters, "-y", 2, nullptr);
        optionLike.setAttribute(Qt::WA_DeleteOnClose, false);
        optionLike.focusIn();
        QVERIFY(rowsShown(optionLike, 3));
        QVERIFY(logged("uvo openvpn status -- -y"));
    }

    void packetFilterStates()
    {
        LSStateWidget window(nullptr, parameters, 5, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 4));
        auto cells = [&](int row) {
            QStringList list;
            for (int column = 1; column <= 5; ++column)
                list << cell(window, row, column);
            return list;
        };
        QCOMPARE(cells(0), (QStringList{"tcp", "10.0.0.1:22", "", "10.0.0.2:50000", "ESTABLISHED:ESTABLISHED"}));
        // Seven tokens (a translated socket in parentheses) match nothing.
        QCOMPARE(cells(1), QStringList(5, QString()));
        QCOMPARE(cells(2), (QStringList{"tcp", "192.168.1.5:1026", "10.0.0.1:60001", "10.0.0.2:443",
                                        "FIN_WAIT_2:FIN_WAIT_2"}));
        MenuChooser menu;
        // No current row: no menu at all.
        QVERIFY(!window.buildRowMenu(rowPoint(window, 0)));
        // The empty row's menu has no remove action.
        window.table()->setCurrentIndex(window.proxy()->index(1, 1));
        window.listViewContextMenu(rowPoint(window, 1));
        // The separator that follows the remove action elsewhere is first here.
        QCOMPARE(menu.entries.value(0), QString("-"));
        QVERIFY(menu.entries.filter("Remove").isEmpty());
        window.table()->setCurrentIndex(window.proxy()->index(2, 1));
        QVERIFY(connected(window));
        // The entry and its command name the protocol and the two ends but leave out the
        // translated address. No Answerer is set up, as this removal is sent without a question.
        menu.choice = "Remove this state (tcp 192.168.1.5:1026 10.0.0.2:443)";
        window.listViewContextMenu(rowPoint(window, 0));
        QCOMPARE(menu.entries.first(), menu.choice);
        QVERIFY(window.detailsDockWidget()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(logged("uvo rmstate tcp 192.168.1.5:1026 10.0.0.2:443"), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("rmstate: removed state"), patience);
    }

    // A run lost with its session is no empty table: the rows read before stay, the window
    // says they were not read again, and a later run reads them on a new session.
    void lostRunKeepsTheRows()
    {
        LSStateWidget window(nullptr, parameters, 1, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 4));
        FileReaderSSHTaskEnBlock *reader = window.periodicModel()->reader();
        // One signal stands for a run that was lost, the other for one that was read. Telling them
        // apart is what keeps a lost run from emptying the table.
        QSignalSpy notRead(reader, &FileReaderSSHTaskEnBlock::notRead);
        QSignalSpy read(reader, &FileReaderSSHTaskEnBlock::done);
        const QString command = "pfctl -s state";
        sim->holdAnswer(command, true);
        auto release = qScopeGuard([&] { sim->holdAnswer(command, false); });
        // Its session cut while a run is out (held on the appliance), until one was lost; the
        // runs after it wait, and the window says what it last read.
        SSHTaskEnBlock *task = window.periodicModel()->getTask();
        // The runs repeat by themselves, so the moment at which one is out is not known
        // beforehand. The timer looks every 20 milliseconds.
        QTimer cut;
        connect(&cut, &QTimer::timeout, this, [&] {
            // It cuts only while the task is running and the command has arrived on the appliance.
            // After the first loss it stops cutting, so that the sessions which follow can
            // recover.
            if (notRead.count() == 0 && task->isRunning() && !sim->runningCommands().filter(command).isEmpty())
                sim->killSessions();
        });
        cut.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(notRead.count() > 0, patience);
        cut.stop();
        QCOMPARE(window.proxy()->rowCount(), 4);
        const QString said = window.statusBar()->currentMessage();
        QVERIFY2(said.startsWith("Not read: The connection to Velkor was lost before ") &&
                     said.contains("\"pfctl -s state 2>/dev/null\"") && said.endsWith("The rows are those read before."),
                 qPrintable(said));
        sim->holdAnswer(command, false);
        // Reads from before the loss are dropped, so the next one counted was made on a new
        // session.
        read.clear();
        QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0, patience);
        QCOMPARE(window.proxy()->rowCount(), 4);
        // A successful read takes the notice away again.
        QCOMPARE(window.statusBar()->currentMessage(), QString());
    }

    void outOfBandUsers()
    {
        OOBTable window(nullptr, parameters, "web1", 10, true, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QVERIFY(rowsShown(window, 3));
        QCOMPARE(window.proxy()->index(0, 3).data().toString(), QString("staff:admins"));
        window.table()->sortByColumn(1, Qt::AscendingOrder);
        // Addresses sort by number: 10.0.0.9 before 10.0.0.10.
        QCOMPARE(cell(window, 0, 1), QString("10.0.0.9"));
        QCOMPARE(cell(window, 0, 3), QString());
        QCOMPARE(cell(window, 2, 3), QString("users"));
        QVERIFY(logged("oobctl -f /usr/local/velkor/etc/web1.cfg"));
        MenuChooser menu;
        QVERIFY(connected(window));
        Answerer yes(QMessageBox::Yes);
        menu.choice = "Clean the table";
        // Cleaning concerns the whole table, so the entry is offered below the rows too, where the
        // process and mail tables give no menu at all.
        window.listViewContextMenu(QPoint(5, window.table()->viewport()->height() - 2));
        QCOMPARE(yes.texts.value(0), QString("Do you really want to perform the command<br><tt>echo &#39;0&#39; | oobctl -f "
                                             "&#39;/usr/local/velkor/etc/web1.cfg&#39;</tt>?"));
        QTRY_VERIFY_WITH_TIMEOUT(window.commandLog()->toPlainText().contains("oobctl: table cleaned"), patience);
    }

    void logToolsAnswerTheLogDialog_data()
    {
        // The capabilities and the default file lead to the tool: with both capabilities
        // grep-stats or grep-debug, with GREP_STATS alone log-ts grep, with none uvo greplog.
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("defaultFile");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("messages");
        const QStringList both{"CAPA + GREP_STATS", "CAPA + LOG_DEBUG_STATS"};
        QTest::newRow("statistics") << both << "/var/log/velkor-stats" << "HTTP" << "" << "grep-stats -r HTTP"
                                    << QStringList{"HTTP-500-I", "HTTP-501-I"};
        QTest::newRow("debug") << both << "/var/log/velkor-debug" << "" << "D-" << "grep-debug -l D-"
                               << QStringList{"HTTP-900-D", "HTTP-901-T", "SMTP-900-D"};
        // The list "HTTP,FTP" becomes two -r options. This tool and uvo greplog read
        // /var/log/velkor, although the dialog was given the statistics file.
        QTest::newRow("log-ts grep") << QStringList{"CAPA + GREP_STATS"} << "/var/log/velkor-stats" << "HTTP,FTP" << ""
                                     << "log-ts grep -r HTTP -r FTP /var/log/velkor"
                                     << QStringList{"HTTP-100-I", "HTTP-710-W", "FTP-100-I"};
        QTest::newRow("uvo greplog") << QStringList{} << "/var/log/velkor-stats" << "SMTP" << ""
                                     << "uvo greplog -f /var/log/velkor -a SMTP" << QStringList{"SMTP-600-E"};
    }

    // Each grammar of "Open remote Velkor log" is answered by its tool, and the log
    // window the administration window opens for it shows the tool's lines.
    void logToolsAnswerTheLogDialog()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, defaultFile);
        QFETCH(QString, proxy);
        QFETCH(QString, level);
        QFETCH(QString, tool);
        QFETCH(QStringList, messages);
        // The registry is shared by the whole program. It is filled just for buildCommand() and
        // cleared straight afterwards, so one data row's capabilities do not reach the next.
        CapabilityRegistry::clear();
        CapabilityRegistry::parseCapabilities(capabilities);
        OpenRemoteVelkorLogDialog dialog(defaultFile, proxy, nullptr, nullptr);
        dialog.logLevelCombo->setEditText(level);
        const QString command = dialog.buildCommand();
        CapabilityRegistry::clear();
        ListViewWidgetFromSSHOffline window(new LogRowDescriptorOffl, parameters, command, false, QString(), false,
                                            nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.focusIn();
        QTRY_COMPARE_WITH_TIMEOUT(window.listModel()->rowCount(), int(messages.size()), patience);
        QVERIFY2(logged(tool), qPrintable(sim->commandLog().join('\n')));
        QStringList shown;
        // The columns of the model are shifted by one against the descriptor's field numbers,
        // hence MsgID + 1.
        for (int row = 0; row < window.listModel()->rowCount(); ++row)
            shown << window.listModel()->index(row, LogRowDescriptor::MsgID + 1).data().toString();
        QCOMPARE(shown, messages);
    }

    // A line starting with "last pid:" opens a new screen, and only then is the one before it
    // shown. So "early" stays in view while the lines of screen 1 come in, and screen 1 appears as
    // a whole when "last pid: 2" arrives.
    void topShowsWholeScreens()
    {
        TopViewer pieces(nullptr, parameters, nullptr);
        pieces.readData({"early", "last pid: 1"});
        QCOMPARE(pieces.view()->toPlainText().trimmed(), QString("early"));
        pieces.readData({"  PID USERNAME", "  666 root  zombie <defunct>"});
        QCOMPARE(pieces.view()->toPlainText().trimmed(), QString("early"));
        pieces.readData({"last pid: 2"});
        QCOMPARE(pieces.view()->toPlainText().trimmed(),
                 QString("last pid: 1\n  PID USERNAME\n  666 root  zombie <defunct>"));
        // While stopped, incoming lines are discarded. Otherwise "last pid: 3" would have replaced
        // the view with a screen that has no "<defunct>" in it.
        pieces.startStop(false);
        pieces.readData({"dropped", "last pid: 3"});
        QVERIFY(pieces.view()->toPlainText().contains("<defunct>"));

        // The snapshot keeps each of top's lines on one line, however narrow it is.
        pieces.startStop(true);
        // The 120 blanks push "end" far past the right edge, so the line would wrap in a narrow
        // window if wrapping were on.
        const QString wide = "  PID USERNAME  THR PRI NICE   SIZE    RES STATE    C   TIME    WCPU COMMAND" + QString(120, ' ')
                             + "end";
        pieces.readData({wide, "  666 root  zombie <defunct>", "last pid: 4"});
        // Taken before the snapshot, whose window is then recognised as the one not in this list.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        pieces.snapshot();
        std::unique_ptr<QTextBrowser> shot;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!before.contains(w))
                shot.reset(qobject_cast<QTextBrowser *>(w));
        QVERIFY(shot);
        shot->resize(300, 200);
        QVERIFY(shot->toPlainText().contains("end"));
        const QTextDocument *document = shot->document();
        // Asking for the size makes Qt lay out the document, as the line counts below exist only
        // after that.
        document->documentLayout()->documentSize();
        // One block may hold several of top's lines joined by line separators, so it may have as
        // many laid-out lines as it has such pieces, but no more.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.layout()->lineCount() <= int(block.text().split(QChar::LineSeparator).size()),
                     qPrintable(block.text()));

        TopViewer window(nullptr, parameters, nullptr);
        QCOMPARE(window.command(), QString("top -S -d max -s1 35"));
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->toPlainText().contains("last pid: 42000"), patience);
        QVERIFY(window.view()->toPlainText().contains("<defunct>"));
        QVERIFY(logged("top -S -d max -s1 35"));
    }

    // A torn-off top (no tab activates it again) whose session died turns red, and recovers
    // by itself: a new session shows top's screens again.
    void tornOffTopRecovers()
    {
        TopViewer window(nullptr, parameters, nullptr);
        const QColor base = window.palette().color(QPalette::Base);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->toPlainText().contains("last pid: 42000"), patience);
        // Kept to prove that the window is on another connection later. The QPointer becomes null
        // if the old one is deleted.
        QPointer<SSHConnection> first = window.currentConnection();
        sim->cutConnections();
        QTRY_VERIFY_WITH_TIMEOUT(window.palette().color(QPalette::Base) == QColor(Qt::red), patience);
        // Emptied so that the text found below must have come from the new session.
        window.view()->clear();
        QTRY_VERIFY_WITH_TIMEOUT(window.currentConnection() != first
                                     && window.view()->toPlainText().contains("last pid: 42000"),
                                 patience);
        QCOMPARE(window.palette().color(QPalette::Base), base);
    }

    void remoteFileView()
    {
        // The blank in the folder name tests the quoting of the path; "<fw1>" and "&" test that
        // the content is shown as text.
        sim->writeFile("/usr/local/velkor/etc/postfix.mail 1/main.cf", "myhostname = <fw1> & co\n");
        DWCatFile window(nullptr, "/usr/local/velkor/etc/postfix.mail 1/main.cf", "Cfg", parameters, nullptr);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.textView()->toPlainText().contains("myhostname = <fw1> & co"), patience);
        DWCatFile missing(nullptr, "/usr/local/velkor/etc/none'here/main.cf", "Cfg", parameters, nullptr);
        missing.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(missing.textView()->toPlainText().contains("Not fetched: /usr/local/velkor/etc/none'here/main.cf is not there."), patience);

        // A page that refreshes, torn off: the copy reads the file as the page does.
        DWCatFile periodic(nullptr, "/usr/local/velkor/etc/postfix.mail 1/main.cf", "Cfg", parameters, nullptr, 60, true);
        periodic.focusIn();
        QTRY_COMPARE_WITH_TIMEOUT(periodic.textView()->toPlainText(), QString("myhostname = <fw1> & co"), patience);
        // The copy is not handed to the test, so it is looked up among the top-level windows by
        // ruling out the three built here.
        periodic.tearOff();
        QPointer<DWCatFile> copy;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<DWCatFile *>(w); found && found != &window && found != &missing
                                                              && found != &periodic)
                copy = found;
        QVERIFY(copy);
        QTRY_COMPARE_WITH_TIMEOUT(copy->textView()->toPlainText(), QString("myhostname = <fw1> & co"), patience);
        delete copy.data();
    }

    // The file is read up to its bound on the appliance: one behind a link, of endless content
    // or a device is refused with a word, and nothing of its read runs on.
    void remoteFileViewEndsAtTheBound_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        QTest::newRow("large file") << "big.bin" << "is larger than 64 KiB";
        // Files under /proc report a size of 0, so this one can only be found too large by reading
        // up to the bound.
        QTest::newRow("/proc/self/pagemap") << "/proc/self/pagemap" << "is larger than 64 KiB";
        QTest::newRow("/dev/zero") << "/dev/zero" << "is no regular file";
        // An empty expectation means that the file is shown. This row and the next lie on either
        // side of the limit: 65536 and 65537 bytes.
        QTest::newRow("at the bound") << "exact.txt" << "";
        QTest::newRow("a byte past it") << "over.txt" << "is larger than 64 KiB";
    }

    void remoteFileViewEndsAtTheBound()
    {
        QFETCH(QString, target);
        QFETCH(QString, said);
        const QString path = "/usr/local/velkor/etc/bounded.cfg";
        // The bound is lowered to 65536 bytes for the whole program; the guard below sets it back
        // with 0, also when a check returns early.
        BoundedRead::setPartBound(64 << 10);
        const auto restore = qScopeGuard([&] {
            BoundedRead::setPartBound(0);
            QFile::remove(sim->hostPath(path));
            QFile::remove(sim->hostPath("/usr/local/velkor/etc/big.bin"));
        });
        {
            QFile big(sim->hostPath("/usr/local/velkor/etc/big.bin"));
            // The qint64 is needed, as 3 << 30 is 3221225472 and does not fit in an int. Resizing
            // sets the length without writing the content.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(3) << 30));
        }
        // Lines of 64 bytes, the last one without its line end.
        const QByteArray exact = QByteArray(63, 'l').append('\n').repeated(1024).chopped(1) + "e";
        sim->writeFile("/usr/local/velkor/etc/exact.txt", exact);
        sim->writeFile("/usr/local/velkor/etc/over.txt", exact + "o");
        const auto texts = qScopeGuard([&] {
            QFile::remove(sim->hostPath("/usr/local/velkor/etc/exact.txt"));
            QFile::remove(sim->hostPath("/usr/local/velkor/etc/over.txt"));
        });
        // QFile::link() fails if the name is taken, so a link left from before is removed first. A
        // relative target such as big.bin is looked up beside the link.
        QFile::remove(sim->hostPath(path));
        QVERIFY(QFile::link(target, sim->hostPath(path)));
        DWCatFile window(nullptr, path, "Cfg", parameters, nullptr);
        window.focusIn();
        if (said.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(window.textView()->toPlainText().endsWith("le"), patience);
            // The content is ASCII, so characters and bytes agree and the whole file can be
            // checked by its length.
            QCOMPARE(window.textView()->toPlainText().size(), exact.size());
            return;
        }
        const QString word = "Not fetched: " + path + " " + said + ".";
        QTRY_COMPARE_WITH_TIMEOUT(window.textView()->toPlainText(), word, patience);
        // A refused read must not leave its head running on the appliance, which matters most for
        // the targets with large content.
        QVERIFY2(sim->runningCommands().filter("head -c").isEmpty(), qPrintable(sim->runningCommands().join('\n')));
    }
};

// Provides main() with a QApplication for the widgets. The moc output is included after it because
// the test class is declared in this source file.
QTEST_MAIN(TestStatusTables)
#include "test_statustables.moc"
