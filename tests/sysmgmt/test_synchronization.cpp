// The synchronisation of components: the state texts and default actions, the order of
// the run's commands and its summary, the dialog's choices per system, and a run on the
// simulated appliance through the fake plink.
#include "gui/editor/commitprocedure.h"
#include "gui/kit/progress.h"
#include "gui/sysmgmt/ruvosynchronization.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/sysmgmt/sync_fixture.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QtTest>

using namespace Synchronization;

namespace {

// The rows of the dialog's model: "system|name|state|action".
QStringList rows(SynchronizeComponentsDialog *dialog)
{
    // Reads the source model and not the proxy, so rows hidden by the filter are listed too.
    // Column 1 holds the system, 3 the component's name, 4 the state text and 5 the action.
    QStringList out;
    for (int r = 0; r < dialog->model->rowCount(); ++r)
        out << dialog->model->item(r, 1)->text() + "|" + dialog->model->item(r, 3)->text() + "|"
                   + dialog->model->item(r, 4)->text() + "|" + dialog->model->item(r, 5)->text();
    return out;
}

bool refreshed(SynchronizeComponentsDialog *dialog)
{
    // An enabled Refresh button marks the end of a refresh. The wait runs the event loop for up to
    // 10 seconds and returns at once if the button is already enabled, so call this only after the
    // refresh has been started.
    return QTest::qWaitFor([dialog] { return dialog->btnRefresh->isEnabled(); }, 10000);
}

// Selects the Action cell of the model's row in the view.
void selectAction(SynchronizeComponentsDialog *dialog, int row)
{
    // The view works on proxy indexes, so the model row has to be mapped first. A row that the
    // filter hides maps to an invalid index and nothing would be selected. The setActions slots
    // then act on this selection, which replaces any earlier one.
    const QModelIndex index = dialog->proxyModel->mapFromSource(dialog->model->index(row, 5));
    dialog->tvSynchronization->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

// The window's systems for a commit: gw alone, its proxy out of step.
SynchronizationSystems *gwAlone(QObject *parent)
{
    // The parent given by the caller owns the object. The signature matches
    // ComponentSynchronization::sourceFactory, so the commit tests can assign this function to it
    // directly.
    auto *systems = new FakeSystems(parent);
    systems->add("", "gw", {component("proxy", "squid", "http", 30, 0x21)});
    return systems;
}

// Commits a tree of system gw to CONF for SYSTEMS through the commit procedure, with the
// synchronisation chosen after it.
bool commitTree(Session &s, const QString &conf, const QStringList &systems, int synchronization)
{
    // The directory is removed with its contents when this object goes out of scope, so it has to
    // outlive the run that uploads the saved file.
    QTemporaryDir scratch;
    const QString saved = scratch.filePath("tree.cml");
    RemoteFilesManager files(&s.connection);
    QTextEdit log;
    bool abort = false;
    ComponentSynchronization components;
    // The procedure gets plain pointers to the objects above, which is why they are declared
    // first: locals are destroyed in reverse order, so the procedure goes before anything it
    // points to.
    CommitProcedure procedure(
        &files, &log, nullptr,
        [&] {
            QFile f(saved);
            // An empty path reports that the tree could not be saved. On success the file is
            // closed as the lambda returns, so the text is flushed before the procedure opens the
            // path.
            return f.open(QIODevice::WriteOnly) && f.write("system gw { }\n") > 0 ? saved : QString();
        },
        nullptr, &components, &abort);
    CommitChoice choice;
    choice.configPath = conf;
    choice.systems = systems;
    choice.synchronization = synchronization;
    return procedure.run(choice);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data feeds its rows to the test
// of the same name. The first tests check free functions, the middle ones drive the dialog against
// FakeSystems alone, and those that open a Session are skipped when there is no simulated
// appliance.
class TestSynchronization : public QObject
{
    Q_OBJECT

private slots:
    void stateTexts_data();
    void stateTexts();
    void defaultActions_data();
    void defaultActions();
    void commandOrder();
    void summaryCountsTheRest();
    void riskyComponents();
    void choicesAreKeptPerSystem();
    void deletedRowsOnlyStop();
    void noCheckedSystemEndsTheRefresh();
    void filterHidesCurrentRows();
    void runOnTheAppliance();
    void failedCommandRetried();
    void commitSynchronisesTheAppliedSystems();
    void commitPastAFailedUploadSaysSo();
    void commitWithNoActionChosen();
};

void TestSynchronization::stateTexts_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("explanationStart");
    QTest::addColumn<bool>("exiting");

    // The bits combine, and the rows fix which of them wins. 0x21 is 0x20 with 0x01 and reads
    // UPDATED, so 0x20 outranks 0x01; 0x29 adds 0x08 and reads DELETED, so 0x08 outranks both.
    // 0x10 adds the +EXIT ending, except on a deleted component.
    QTest::newRow("current") << 0x01 << "CURRENT" << "Component is synchronized with the configuration. No action" << false;
    QTest::newRow("updated") << 0x21 << "UPDATED" << "The configuration of the component is different" << false;
    QTest::newRow("deleted") << 0x09 << "DELETED" << "Component is running, however it is not configured" << false;
    QTest::newRow("deleted, not current") << 0x29 << "DELETED" << "Component is running, however" << false;
    QTest::newRow("current, exiting") << 0x11 << "CUR+EXIT" << "Component is synchronized with the configuration. Parent"
                                      << true;
    // 0x19 is 0x09 with the exiting bit 0x10. A deleted component shows neither the +EXIT ending
    // nor the sentence about the parent, hence false here although the bit is set.
    QTest::newRow("deleted, exiting") << 0x19 << "DELETED" << "Component is running, however" << false;
    QTest::newRow("updated, exiting") << 0x31 << "UPD+EXIT" << "The configuration of the component" << true;
    QTest::newRow("stopped") << 0x02 << "STOPPED" << "The component is stopped" << false;
    QTest::newRow("stopped, exiting") << 0x12 << "STO+EXIT" << "The component is stopped" << true;
    QTest::newRow("unknown") << 0x04 << "UNKNOWN" << "The componen's state is unknown." << false;
    QTest::newRow("unknown, exiting") << 0x14 << "UNK+EXIT" << "The componen's state is unknown." << true;
}

void TestSynchronization::stateTexts()
{
    QFETCH(int, bits);
    QFETCH(QString, text);
    QFETCH(QString, explanationStart);
    QFETCH(bool, exiting);
    QString explanation;
    QCOMPARE(stateText(bits, &explanation), text);
    // Just the start of the explanation is compared. The sentence about the parent's flag may
    // follow it and is checked on its own below, both for being there and for being absent.
    QVERIFY2(explanation.startsWith(explanationStart), qPrintable(explanation));
    QCOMPARE(explanation.contains("Parent exiting flag is set"), exiting);
}

void TestSynchronization::defaultActions_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("icon");

    // The last column is the second half of the pair that defaultAction returns. In these rows it
    // is 0x11 after a reload, 1 after a start or a restart, and the unchanged bits where no action
    // is proposed, as 0x21 in the last row.
    QTest::newRow("graceful updated") << 0x21 << int(SyncGraceful) << int(Reload) << 0x11;
    QTest::newRow("graceful unknown") << 0x04 << int(SyncGraceful) << int(Reload) << 0x11;
    QTest::newRow("graceful stopped") << 0x02 << int(SyncGraceful) << int(Start) << 1;
    QTest::newRow("graceful deleted") << 0x09 << int(SyncGraceful) << int(Stop) << 0;
    QTest::newRow("graceful current") << 0x01 << int(SyncGraceful) << int(NoAction) << 1;
    QTest::newRow("graceful current exiting") << 0x11 << int(SyncGraceful) << int(NoAction) << 0x11;
    // A stop clears the low bits but leaves the exiting one: 0x19 becomes 0x10 here, while 0x09 in
    // the graceful deleted row becomes 0.
    QTest::newRow("graceful deleted exiting") << 0x19 << int(SyncGraceful) << int(Stop) << 0x10;
    QTest::newRow("forcible updated") << 0x21 << int(SyncForcible) << int(Restart) << 1;
    QTest::newRow("forcible current exiting") << 0x11 << int(SyncForcible) << int(Restart) << 1;
    // The forcible type proposes a restart even for a deleted component that is exiting, but the
    // icon value is 0, where the other forcible restarts give 1.
    QTest::newRow("forcible deleted exiting") << 0x19 << int(SyncForcible) << int(Restart) << 0;
    QTest::newRow("forcible stopped") << 0x02 << int(SyncForcible) << int(Start) << 1;
    QTest::newRow("nothing updated") << 0x21 << int(SyncNothing) << int(NoAction) << 0x21;
}

void TestSynchronization::defaultActions()
{
    QFETCH(int, bits);
    QFETCH(int, type);
    QFETCH(int, action);
    QFETCH(int, icon);
    // The text is derived from the same bits, as the two arguments have to agree: a text from
    // other bits would describe a state that the dialog cannot show.
    const auto proposed = defaultAction(stateText(bits), bits, type);
    QCOMPARE(int(proposed.first), action);
    QCOMPARE(proposed.second, icon);
}

void TestSynchronization::commandOrder()
{
    // Each entry is target, command and priority. The kills carry -2 and so sort ahead of the
    // components. With priority 20 the table holds a, c, d in that order, and they come out as d,
    // c, a; the target plays no part in the order, as n2 is mixed with the empty target.
    const QList<Command> table{{"", "uvo reload a", 20}, {"", "kill 11", -2},       {"n2", "uvo reload b", 5},
                               {"", "uvo start c", 20},  {"n2", "uvo stop d", 20},  {"", "kill 12", -2}};
    QStringList order;
    for (const Command &c : ordered(table))
        order << c.target + ":" + c.command;
    QCOMPARE(order, (QStringList{":kill 12", ":kill 11", "n2:uvo reload b", "n2:uvo stop d", ":uvo start c",
                                 ":uvo reload a"}));
}

void TestSynchronization::summaryCountsTheRest()
{
    QStringList sixteen;
    // Filled from c16 down to c01, so the expected c01 to c15 shows that the summary sorts the
    // names itself. The zero padding makes the text order equal to the numeric one.
    for (int i = 16; i >= 1; --i)
        sixteen << QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
    // The list is indexed by action, so it needs Kill + 1 entries for names[Kill] to exist. The
    // entries left empty must give no line: two filled actions and one overflow line make the
    // three lines expected below.
    QList<QStringList> names(Kill + 1);
    names[Reload] = sixteen;
    names[Kill] = {"<span style='color:#cb0000'>z</span>", "a"};
    const QStringList lines = summaryLines(names);
    QCOMPARE(lines.size(), 3);
    // One action lists at most 15 names. The sixteenth is only counted, in a separate line that
    // follows the action's own.
    QCOMPARE(lines[0], "<br><b>Reload</b>: c01, c02, c03, c04, c05, c06, c07, c08, c09, c10, c11, c12, c13, c14, c15");
    QCOMPARE(lines[1], "<span>... (and 1 more)</span>");
    // The red names sort before the plain ones.
    QCOMPARE(lines[2], "<br><b>Kill</b>: <span style='color:#cb0000'>z</span>, a");
}

void TestSynchronization::riskyComponents()
{
    // The verdict depends on the command as well as on the component: starting the network
    // interfaces is not risky, reloading them is. In the system group the name decides, as named
    // and sshd differ for the same reload.
    QVERIFY(!isRisky("networking", "ifconfig", "start"));
    QVERIFY(isRisky("networking", "ifconfig", "reload"));
    QVERIFY(!isRisky("system", "named", "reload"));
    QVERIFY(isRisky("system", "sshd", "reload"));
    for (const char *word : {"reload", "restart", "stop"})
        QVERIFY(isRisky("routing", "bird", word));
    QVERIFY(!isRisky("proxy", "squid", "restart"));
}

// The same component name on two systems: a choice made on one stays on that one.
void TestSynchronization::choicesAreKeptPerSystem()
{
    FakeSystems systems;
    systems.add("", "gw", {component("proxy", "squid", "http", 30, 0x21)});
    systems.add("fw2", "gw2", {component("proxy", "squid", "http", 30, 0x21)});
    // The strings in the list are the first arguments given to add, not the displayed names: the
    // empty one stands for gw and fw2 for gw2. The model's rows show the displayed names.
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, nullptr, &systems, {"", "fw2"}, SyncGraceful, false);
    QVERIFY(refreshed(dialog));
    QCOMPARE(rows(dialog), (QStringList{"gw|http|UPDATED|Reload", "gw2|http|UPDATED|Reload"}));
    selectAction(dialog, 0);
    // A choice made by hand sets actionsModified and moves the type to Advanced. The refresh below
    // must then restore Stop on gw from that choice while gw2 keeps the proposed Reload.
    dialog->setActionsStop();
    QVERIFY(dialog->actionsModified);
    QVERIFY(dialog->rbAdvanced->isChecked());
    dialog->btnRefresh->click();
    QVERIFY(refreshed(dialog));
    QCOMPARE(rows(dialog), (QStringList{"gw|http|UPDATED|Stop", "gw2|http|UPDATED|Reload"}));
    // After a refresh that restored actions, a switch of the type asks nothing.
    {
        // Catches any message box opened by the switch. An empty list of texts proves that the
        // type changed without a question, although actions had been modified before the refresh.
        ScriptedAnswers boxes;
        dialog->rbForcible->setChecked(true);
        QCOMPARE(boxes.texts, QStringList());
    }
    QCOMPARE(rows(dialog), (QStringList{"gw|http|UPDATED|Restart", "gw2|http|UPDATED|Restart"}));
    delete dialog;
}

void TestSynchronization::deletedRowsOnlyStop()
{
    FakeSystems systems;
    systems.add("", "gw", {component("system", "sshd", "ssh", 10, 0x09, 321)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, nullptr, &systems, {""}, SyncAdvanced, true);
    QVERIFY(refreshed(dialog));
    QVERIFY(dialog->rbAdvanced->isChecked());
    QVERIFY(!dialog->lblAfterCommit->isHidden());
    QCOMPARE(rows(dialog), QStringList{"gw|ssh|DELETED|Stop"});
    selectAction(dialog, 0);
    // The selection stays on the row through the loop, so each slot really is applied to it. A
    // deleted component has no configuration to reload, restart or start from, and the slots must
    // leave Stop in place.
    for (auto slot : {&SynchronizeComponentsDialog::setActionsReload, &SynchronizeComponentsDialog::setActionsRestart,
                      &SynchronizeComponentsDialog::setActionsStart}) {
        (dialog->*slot)();
        QCOMPARE(rows(dialog), QStringList{"gw|ssh|DELETED|Stop"});
    }
    dialog->setActionsNoAction();
    QCOMPARE(rows(dialog), QStringList{"gw|ssh|DELETED|No action"});
    // The combo box of the row offers the two actions alone.
    const QModelIndex cell = dialog->proxyModel->index(0, 5);
    dialog->show();
    // The view creates its editor as a child widget, so the combo box exists only once the cell is
    // being edited. The index comes from the proxy, since that is the model the view shows.
    dialog->tvSynchronization->edit(cell);
    auto *combo = dialog->tvSynchronization->findChild<QComboBox *>();
    QVERIFY(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    QCOMPARE(offered, (QStringList{"No action", "Stop"}));
    delete dialog;
}

void TestSynchronization::noCheckedSystemEndsTheRefresh()
{
    FakeSystems systems;
    systems.add("", "gw", {component("proxy", "squid", "http", 30, 0x21)});
    // With no answer coming, the refresh started by the constructor stays pending, which the
    // disabled button and the wait cursor show.
    systems.answering = false;
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, nullptr, &systems, {""}, SyncGraceful, false);
    QVERIFY(!dialog->btnRefresh->isEnabled());
    QCOMPARE(dialog->cursor().shape(), Qt::WaitCursor);
    // No event loop runs between this line and the checks, so the refresh has to be ended within
    // the change of the check mark itself. Otherwise the dialog would keep waiting for a system
    // that is no longer wanted.
    dialog->twSystems->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QVERIFY(dialog->btnRefresh->isEnabled());
    QCOMPARE(dialog->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(dialog->model->rowCount(), 0);
    delete dialog;
}

void TestSynchronization::filterHidesCurrentRows()
{
    FakeSystems systems;
    // The three components cover the filter's cases: 0x01 is in step and hidden, 0x11 is in step
    // but exiting and stays visible, and 0 gives no row at all. That leaves two rows in the model
    // and one in the proxy.
    systems.add("", "gw", {component("system", "named", "dns", 20, 0x01), component("system", "ntpd", "time", 20, 0x11),
                           component("system", "none", "gone", 20, 0)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, nullptr, &systems, {""}, SyncGraceful, false);
    QVERIFY(refreshed(dialog));
    // No row for a component with no state bits.
    QCOMPARE(rows(dialog), (QStringList{"gw|dns|CURRENT|No action", "gw|time|CUR+EXIT|No action"}));
    QCOMPARE(dialog->proxyModel->rowCount(), 1);
    QCOMPARE(dialog->proxyModel->index(0, 3).data().toString(), "time");
    dialog->chbOnlyNotSynchronized->setChecked(false);
    QCOMPARE(dialog->proxyModel->rowCount(), 2);
    delete dialog;
}

// Kills first, then by priority ascending, equal priorities in reverse table order.
void TestSynchronization::runOnTheAppliance()
{
    SKIP_WITHOUT_APPLIANCE();
    Session s;
    QVERIFY(s.open());
    FakeSystems systems;
    // The last argument of component is the process id. The deleted component with 4242 is killed
    // by it, while the deleted one without an id gets no command. With sshd in step, six
    // components give four commands.
    systems.add("", "gw",
                {component("proxy", "squid", "http", 30, 0x21), component("system", "named", "dns", 20, 0x21),
                 component("system", "dhcpd", "dhcp", 20, 0x02), component("system", "old", "gone", 10, 0x09, 4242),
                 component("system", "sshd", "ssh", 50, 0x01), component("system", "x", "nopid", 10, 0x09)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, &s.connection, &systems, {""}, SyncGraceful, true);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->show();
    QVERIFY(refreshed(dialog));
    // The answers must be in place before the click, because the confirmation opens and is
    // answered inside it. That is also why its text can be checked right after.
    ScriptedAnswers boxes({"Yes"});
    dialog->btnOk->click();
    QCOMPARE(boxes.texts.size(), 1);
    // The names are grouped by action and sorted within a group, so dns comes before http. The
    // deleted component is listed under Kill, although the table proposes Stop for it.
    QCOMPARE(boxes.texts.first(),
             "Do you really want to perform following actions on Velkor?<br> <br><b>Reload</b>: dns, http"
             "<br><br><b>Start</b>: dhcp<br><br><b>Kill</b>: gone");
    QVERIFY(dialog->progress);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->progress->textEdit()->toPlainText().contains("All the actions were successfully"),
                             60000);
    const QStringList log = s.sim.commandLog();
    // The log also holds what the session ran earlier, so only the last four entries are compared.
    // By priority the kill is first, then dhcp and dns at 20 with the later table row leading,
    // then http at 30.
    QCOMPARE(log.mid(log.size() - 4),
             (QStringList{"kill 4242", "uvo start dhcp", "uvo reload dns", "uvo reload http"}));
    // The system is polled twice: once for the opening refresh and once more by the time the run
    // has reported its end.
    QCOMPARE(systems.polls, (QStringList{"", ""}));
    dialog->progress->pbOk->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toInt(), 1);
    // The dialog deletes itself after it has finished, so this test has no delete of its own. The
    // QPointer turns null once that has happened.
    QTRY_VERIFY(dialog.isNull());
}

// Retry runs the failed command again; Ignore skips it and the run ends back at the table.
void TestSynchronization::failedCommandRetried()
{
    SKIP_WITHOUT_APPLIANCE();
    Session s;
    QVERIFY(s.open());
    // The command keeps failing with exit code 1, so the retry fails as well and the second
    // question gets Ignore. That makes two entries in the log and three boxes with the
    // confirmation.
    s.sim.setAnswer("uvo reload dns", 1, "uvo: cannot reload dns\n");
    FakeSystems systems;
    systems.add("", "gw", {component("system", "named", "dns", 20, 0x21)});
    QPointer<SynchronizeComponentsDialog> dialog =
        new SynchronizeComponentsDialog(nullptr, &s.connection, &systems, {""}, SyncGraceful, false);
    QVERIFY(refreshed(dialog));
    ScriptedAnswers boxes({"Yes", "Retry", "Ignore"});
    dialog->btnOk->click();
    // The progress window does not exist until the run starts, so the pointer is tested before its
    // text is read.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->progress && dialog->progress->textEdit()->toPlainText().contains("Error occured"),
                             60000);
    QCOMPARE(s.sim.commandLog().count("uvo reload dns"), 2);
    QCOMPARE(boxes.texts.size(), 3);
    // The message shows the component's name in quotes, escaped for HTML, while the appliance's
    // log has the same command without them.
    QVERIFY2(boxes.texts[1].startsWith("Failed to perform command 'uvo reload &#39;dns&#39;' on Velkor!"),
             qPrintable(boxes.texts[1]));
    // Closing the window returns to the table, refreshed, with the choice kept.
    dialog->progress->pbOk->click();
    QVERIFY(refreshed(dialog));
    QCOMPARE(rows(dialog), QStringList{"gw|dns|UPDATED|Reload"});
    delete dialog;
}

// A commit of two systems with graceful synchronisation: the dialog opens with the two
// applied systems checked (a third stays unchecked) and its run ends the commit's sentence.
void TestSynchronization::commitSynchronisesTheAppliedSystems()
{
    SKIP_WITHOUT_APPLIANCE();
    Session s;
    QVERIFY(s.open());
    const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
    s.sim.writeFile(conf, "old\n");
    CapabilityRegistry::parseCapabilities({});
    auto factory = ComponentSynchronization::sourceFactory;
    // The factory is static and shared by the whole process, so the earlier one is kept and put
    // back after the commit. The systems it makes belong to the parent passed in.
    ComponentSynchronization::sourceFactory = [](QObject *parent) -> SynchronizationSystems * {
        auto *systems = new FakeSystems(parent);
        systems->add("", "gw", {component("proxy", "squid", "http", 30, 0x21)});
        systems->add("fw2", "gw2", {component("system", "named", "dns", 20, 0x02)});
        systems->add("fw3", "gw3", {component("system", "ntpd", "time", 20, 0x21)});
        return systems;
    };

    QStringList checked;
    bool refreshDone = false;
    QString runLog;
    ShownDialogs run([](QWidget *w) { return qobject_cast<SynchronizeComponentsDialog *>(w) != nullptr; },
                     [&](QWidget *w) {
                         auto *dialog = static_cast<SynchronizeComponentsDialog *>(w);
                         // The commit does not return until the dialog is closed, so the test
                         // cannot drive it from its own body. A timer owned by the dialog does so
                         // from inside and goes away with it.
                         auto *step = new QTimer(dialog);
                         // dialog and step are captured by value because they are locals of a
                         // handler that has returned before the first tick. The results are
                         // captured by reference and belong to the test function, which outlives
                         // the dialog.
                         connect(step, &QTimer::timeout, dialog, [&, dialog, step] {
                             if (!refreshDone && dialog->btnRefresh->isEnabled()) {
                                 // Set before OK is clicked, since the click opens a confirmation
                                 // during which the timer can fire again. Without the flag a later
                                 // tick could click OK twice or collect the checked systems a
                                 // second time.
                                 refreshDone = true;
                                 for (int i = 0; i < dialog->twSystems->topLevelItemCount(); ++i)
                                     if (dialog->twSystems->topLevelItem(i)->checkState(0) == Qt::Checked)
                                         checked << dialog->twSystems->topLevelItem(i)->text(0);
                                 dialog->btnOk->click();
                             } else if (dialog->progress
                                        && dialog->progress->textEdit()->toPlainText().contains("All the actions")) {
                                 // Stopped before the window is closed, so that no further tick
                                 // clicks its button again.
                                 step->stop();
                                 runLog = dialog->progress->textEdit()->toPlainText();
                                 dialog->progress->pbOk->click();
                             }
                         });
                         step->start(20);
                     });
    ScriptedAnswers boxes({"m", "Yes", "OK"});
    const bool committed = commitTree(s, conf, {"gw", "gw2"}, 0);
    // Put back before the first check, as a failing QVERIFY leaves the function at once and would
    // leave the fake factory to the tests that follow.
    ComponentSynchronization::sourceFactory = factory;
    QVERIFY(committed);
    QCOMPARE(checked, (QStringList{"gw", "gw2"}));
    QVERIFY2(runLog.contains("All the actions were successfully performed"), qPrintable(runLog));
    const QStringList commands = s.sim.commandLog();
    QVERIFY(commands.contains("uvo apply gw2"));
    // The lower priority first, on its own node through the relay.
    QCOMPARE(commands.mid(commands.size() - 3), (QStringList{"fw2.sh -T bash", "uvo start dns", "uvo reload http"}));
    QCOMPARE(boxes.texts.size(), 3);
    QCOMPARE(boxes.texts.last(), "The configuration has been successfully uploaded to Velkor, generated and applied. "
                                 "Synchronization with the configuration was successfully performed.");
}

// A commit that went on past a failed upload (the user said Yes): the synchronisation
// names the failure, where it would say that the upload succeeded.
void TestSynchronization::commitPastAFailedUploadSaysSo()
{
    SKIP_WITHOUT_APPLIANCE();
    Session s;
    QVERIFY(s.open());
    const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
    s.sim.writeFile(conf, "old\n");
    // The copy fails.
    s.sim.setPscpMode("fail");
    CapabilityRegistry::parseCapabilities({});
    auto factory = ComponentSynchronization::sourceFactory;
    ComponentSynchronization::sourceFactory = gwAlone;
    QString label;
    ShownDialogs shown([](QWidget *w) { return qobject_cast<SynchronizeComponentsDialog *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *dialog = static_cast<SynchronizeComponentsDialog *>(w);
                           // A hidden label is recorded as an empty string, so the comparison
                           // below fails if the text was set but never shown.
                           label = dialog->lblAfterCommit->isVisible() ? dialog->lblAfterCommit->text() : QString();
                           dialog->reject();
                       });
    ScriptedAnswers boxes({"Yes", "OK"});
    const bool committed = commitTree(s, conf, {"gw"}, 0);
    ComponentSynchronization::sourceFactory = factory;
    // The copy mode and the factory are both reset before the checks, so a failed check cannot
    // pass them on.
    s.sim.setPscpMode(QString());
    QVERIFY(!committed);
    // pscp's reason follows the question.
    QVERIFY2(!boxes.texts.filter(QRegularExpression("^Failed to upload the configuration\\. Do you want to continue "
                                                    "with the commit\\?"))
                  .isEmpty(),
             qPrintable(boxes.texts.join('|')));
    QCOMPARE(label, QString("The commit went on past failures: Failed to upload the configuration to Velkor. The "
                            "configuration was generated and applied for the systems below."));
    // The old content is still in place, which confirms that the commit went on without the new
    // file having arrived.
    QCOMPARE(s.sim.readFile(conf), QByteArray("old\n"));
}

// After a commit the user chooses "do nothing" while components are out of step: the
// commit's end says that nothing was synchronised.
void TestSynchronization::commitWithNoActionChosen()
{
    SKIP_WITHOUT_APPLIANCE();
    Session s;
    QVERIFY(s.open());
    const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
    s.sim.writeFile(conf, "old\n");
    CapabilityRegistry::parseCapabilities({});
    auto factory = ComponentSynchronization::sourceFactory;
    ComponentSynchronization::sourceFactory = gwAlone;
    // The commit runs inside a QVERIFY here, which returns from the function on failure. The guard
    // restores the factory on that path too.
    const auto restore = qScopeGuard([&] { ComponentSynchronization::sourceFactory = factory; });
    ShownDialogs run([](QWidget *w) { return qobject_cast<SynchronizeComponentsDialog *>(w) != nullptr; },
                     [&](QWidget *w) {
                         auto *dialog = static_cast<SynchronizeComponentsDialog *>(w);
                         auto *step = new QTimer(dialog);
                         connect(step, &QTimer::timeout, dialog, [dialog, step] {
                             if (!dialog->btnRefresh->isEnabled())
                                 return;
                             // OK opens a message box while this call is still running. Stopping
                             // the timer first keeps a tick during that box from clicking OK
                             // again.
                             step->stop();
                             dialog->rbNothing->setChecked(true);
                             dialog->btnOk->click();
                         });
                         step->start(20);
                     });
    ScriptedAnswers boxes({"m", "OK", "OK"});
    QVERIFY(commitTree(s, conf, {"gw"}, 3));
    // The first box belongs to the commit itself and the second to the dialog's OK. value gives an
    // empty string if there were fewer boxes, so the comparison fails instead of reading past the
    // end.
    QCOMPARE(boxes.texts.value(1), "No actions to be performed were selected.");
    QCOMPARE(boxes.texts.last(), "The configuration has been successfully uploaded to Velkor, generated and applied. "
                                 "No synchronization task was performed, you may want to reload some system "
                                 "components so that the changes made will take effect.");
}

QTEST_MAIN(TestSynchronization)
#include "test_synchronization.moc"
