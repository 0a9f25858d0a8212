// The component control panel: its command rules (a table of the item kinds), its buttons
// and their enabling, its log, and its commands on the administration window's command
// connection, the real plink to an OpenSSH server whose sessions run in the simulator.
#include "gui/admin/kavbases.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvogroups.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/progress.h"
#include "gui/lists/periodic.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/transport/sshtask.h"
#include "gui/monitor/proxymonitors.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/menus.h"
#include "tests/kit/question_at_end.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/patience.h"
#include "tests/status/rowmenus.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// An application item whose state bits the test sets.
class FixedState : public TIRUVOApplication
{
public:
    // The empty first string is the system name, which puts the item on the connected appliance
    // itself and not on a cluster member. The panel tests pass http1 with program http-proxy and
    // type proxy, so the panel treats it like a plain proxy.
    FixedState(RUVOWidget *window, const QString &name, const QString &program, const QString &type)
        : TIRUVOApplication(window, QString(), name, program, type, QString())
    {
    }
    // The panel reads this when it recomputes its buttons, so a test first sets the bits and then
    // calls updateButtons() to see their effect.
    int state() override { return bits; }
    // Zero means that no state bit is set. With it buttonsFollowTheState() finds all eight buttons
    // of a proxy enabled.
    int bits = 0;
};

// The items of every kind the rules tell apart, by a short name.
TIRUVOBase *makeItem(const QString &kind, RUVOWidget *window, const QString &systemName = QString())
{
    // The caller owns the returned item: rules() keeps it in a unique_ptr, and buttonsByKind()
    // makes it a child of its panel. The window may be null, as in rules(). A kind that no branch
    // takes is looked up in the table of plain applications at the end.
    if (kind == "appliance")
        return new TIRUVOSystem(window, nullptr, systemName);
    if (kind == "proxies")
        return new TIRUVOProxiesRoot(window, systemName);
    if (kind == "syscomps")
        return new TIRUVOSysCompsRoot(window, systemName);
    if (kind == "network")
        return new TIRUVONetwork(window, systemName);
    if (kind == "routing")  // the factory gives it its component's name as program
        return new TIRUVORouting(window, systemName, nullptr, "rt1", "rt1", "system", QString());
    if (kind == "interface")
        return new TIRUVONetworkInterface(window, systemName, nullptr, "lan", "interface", "networking", "em0");
    // A bridge and a carp interface are built by the same class with the same type and program;
    // only name and device differ (bridge0, carp0). That is enough for the panel to switch the
    // traffic button off on the first and leave it on for the second.
    if (kind == "bridge")
        return new TIRUVONetworkInterface(window, systemName, nullptr, "br", "interface", "networking", "bridge0");
    if (kind == "carp")
        return new TIRUVONetworkInterface(window, systemName, nullptr, "vip", "interface", "networking", "carp0");
    if (kind == "pf")
        return new TIRUVOPf(window, systemName, nullptr, "pf", "pf-control", "networking", QString());
    if (kind == "kav")
        return new TIRUVOKavHttpd(window, systemName, nullptr, "kav", "kavhttpd", "system", QString());
    if (kind == "proxy")
        return new TIRUVOProxy(window, systemName, "http1", "http-proxy", "proxy", QString());
    // Each entry holds the component's name and then its program. For sshd they differ (ssh1,
    // sshd), so a test can tell whether a rule went by the program while the command names the
    // component.
    static const QHash<QString, QStringList> plain{{"sshd", {"ssh1", "sshd"}},     {"zidur", {"zidur1", "zidur"}},
                                                   {"vuzuv", {"vuzuv1", "vuzuv"}}, {"ids", {"ids", "ids-agent"}},
                                                   {"doderoz", {"doderoz", "doderoz"}}, {"other", {"ntp", "ntpd"}}};
    // A kind that is not in the table gives an empty list, and value(0) and value(1) then give
    // empty strings. A misspelled kind therefore does not stop here but shows as a command or
    // question without a name.
    const QStringList nameAndProgram = plain.value(kind);
    return new TIRUVOApplication(window, systemName, nameAndProgram.value(0), nameAndProgram.value(1), "system",
                                 QString());
}

// The texts keep the order of allButtons(), and the tests compare whole lists, so moving a button
// fails them as surely as dropping one.
QStringList buttonTexts(ApplControllerWidget &panel)
{
    QStringList texts;
    for (QPushButton *b : panel.allButtons())
        texts << b->text();
    return texts;
}

// The result is the part of buttonTexts() that is enabled, in the same order. An empty list thus
// means that the whole panel is locked, as while a command runs.
QStringList enabledTexts(ApplControllerWidget &panel)
{
    QStringList texts;
    for (QPushButton *b : panel.allButtons())
        if (b->isEnabled())
            texts << b->text();
    return texts;
}

// Blank lines are dropped, so that last() is the last line with text. An empty log gives an empty
// list, on which last() must not be called; the tests read it after a command has ended and left
// its lines.
QStringList logLines(ApplControllerWidget &panel)
{
    return panel.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Answers the panel's question (a ZEVMessageBox) when it is shown, after running `meanwhile`
// while it is still up.
class QuestionAnswerer
{
public:
    // Needs to be alive when the question is shown, so the tests declare it in a block just around
    // the click that raises the question. The callback holds `this`, so the object must stay where
    // it was made.
    QuestionAnswerer(QMessageBox::StandardButton answer, std::function<void()> meanwhile)
        : shown([](QWidget *w) { return qobject_cast<ZEVMessageBox *>(w) != nullptr; },
                [this, answer, meanwhile](QWidget *w) {
                    // Counted before `meanwhile` runs, so a question counts as asked even if the
                    // work done during it fails.
                    ++asked;
                    if (meanwhile)
                        meanwhile();
                    // QMessageBox and QDialogButtonBox give their standard buttons the same
                    // values, so the answer can be cast through int. The box must have the
                    // requested button, as the result is used at once. click() acts on the button
                    // directly and works even if another modal window blocks this one, unlike
                    // userClick().
                    auto *buttons = w->findChild<QDialogButtonBox *>();
                    buttons->button(QDialogButtonBox::StandardButton(int(answer)))->click();
                })
    {
    }
    // Declared before `shown`, so it is initialised before the watcher exists and outlives it on
    // destruction; the watcher's callback writes to it.
    int asked = 0;

private:
    ShownDialogs shown;
};

// Clicks BUTTON as the user does, through its window: a window that a modal one blocks takes
// no click.
void userClick(QAbstractButton *button)
{
    // The window must already be shown, because windowHandle() is null before the native window
    // has been made.
    QWidget *window = button->window();
    // The click is given to the QWindow and not to the button, so Qt applies its modality check on
    // the way. The position has to be in the window's coordinates, hence the mapping of the
    // button's centre.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

// A look's or a stop's progress still shown.
bool progressShown()
{
    // Qt lists top-level widgets that are hidden as well, so the visibility test is what tells a
    // progress on the screen from one that merely still exists.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
            return true;
    return false;
}

// Answers each message box when it is shown, as the user does (a click through its window),
// with the button `choose` names, once `before` has run; keeps the texts of the boxes that
// took no such click.
class UserAnswers
{
public:
    // `choose` gets the box's text and names the button to press; `before` gets the same text and
    // may run the event loop while the box is up. Either can tell several boxes of one test apart
    // by their words.
    UserAnswers(std::function<QMessageBox::StandardButton(const QString &)> choose,
                std::function<void(const QString &)> before)
        : shown([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                [this, choose, before](QWidget *w) {
                    auto *box = static_cast<QMessageBox *>(w);
                    const QString text = box->text();
                    texts << text;
                    // Runs before the click, so whatever it waits for happens while the box is
                    // still shown. The two tests that use it watch there whether a progress goes
                    // away in the meantime.
                    if (before)
                        before(text);
                    // The result is null if the box has no such button. Then no click is made, and
                    // the box is still visible below and counts as unanswerable.
                    QAbstractButton *button = box->button(choose(text));
                    if (button)
                        userClick(button);
                    // A click that reached the button has closed the box by now. If it is still
                    // visible, another window blocked the click; the box is noted and then closed
                    // directly, since its modal loop would otherwise keep the test waiting.
                    if (box->isVisible()) {
                        unanswerable << text;
                        if (button)
                            button->click();
                        else
                            box->reject();
                    }
                })
    {
    }
    // Holds the text of each box in the order shown, answered or not, so that a test can count how
    // often a question came.
    QStringList texts;
    // Stays empty when the user could answer every box; the tests require that.
    QStringList unanswerable;

private:
    ShownDialogs shown;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one offscreen
// window and one connected window with its simulator. The logs of the simulator grow over the
// whole run, so a test that repeats a command first takes its count and compares against that.
// Commands a test leaves held or running would meet the next test, which is why tests release the
// hold and often wait for the run to end.
class TestControlPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<RUVOWidget> rootWindow;  // offscreen, unconnected, its user root
    // Null until openAppliance() has made it; the helpers that read its logs may be called only
    // after that has succeeded.
    std::unique_ptr<ApplianceSimulator> sim;
    // A QPointer, so that it turns null if the window is deleted, and openAppliance() can check it
    // while the event loop runs.
    QPointer<RUVOWidget> connected;

    // Compares whole lines: "uvo stop" does not match a logged "uvo stop http1". It looks at the
    // log of the whole run, so a command that an earlier test has sent too is better counted with
    // timesLogged() or runs().
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }
    // The appliance's own step log: how often WORDS started, and how the latest run ended
    // ("" while it runs).
    QStringList starts(const QString &words) const
    {
        // The words are escaped because component names may hold characters special to a regular
        // expression, and the pattern is anchored at both ends. "start 4711 uvo restart" counts
        // for "uvo restart"; "start 4711 uvo restart http1" does not.
        return sim->stepLog().filter(QRegularExpression("^start [0-9]+ " + QRegularExpression::escape(words) + "$"));
    }
    int runs(const QString &words) const { return int(starts(words).size()); }
    // Empty in three cases: the words have not run at all, the run goes on, or it was killed by a
    // signal that left it no chance to log its end. Otherwise it is the exit code, such as "0", or
    // "signal TERM". Tests that wait for an end therefore make sure first that the run has
    // started.
    QString lastEnd(const QString &words) const
    {
        const QList<ApplianceSimulator::Step> runs =
            sim->steps(QRegularExpression("^" + QRegularExpression::escape(words) + "$"));
        return runs.isEmpty() ? QString() : runs.last().end;
    }
    // The panel's command has reported its process group: it runs on the appliance.
    static bool runsThere(ApplControllerWidget &panel)
    {
        // Command and task are checked in turn since a panel may have neither yet. The group is
        // zero until the remote shell has reported it, so being busy is not enough: a command in
        // the queue is busy without running there.
        return panel.command() && panel.command()->task() && panel.command()->task()->remoteGroup != 0;
    }
    // Counts the lines sent to the appliance, while runs() counts the starts in the step log.
    // Comparing with a count taken earlier shows whether a command was sent again.
    int timesLogged(const QString &line) const { return int(sim->commandLog().count(line)); }
    // The panel's Restart, held on the appliance until the caller lets it go: true once it runs
    // there, its progress shown.
    bool startHeldRestart(ApplControllerWidget &panel)
    {
        // The hold is set before the click; otherwise the restart could end before the test has
        // looked at it. The caller has to release it, which the tests do with a scope guard so
        // that a failed check releases it too.
        sim->holdAnswer("uvo restart", true);
        {
            // Lives just for this click. Were it still there later, it would also press Yes on the
            // question about aborting that the callers want to handle themselves.
            QuestionAnswerer sure(QMessageBox::Yes, nullptr);
            panel.button("Restart")->click();
        }
        // The progress window is looked at after the wait, so true means both that the command
        // runs remotely and that its progress exists for the caller to press Abort on.
        return QTest::qWaitFor([&] { return runsThere(panel); }, patience) && panel.progressWindow();
    }
    // No session of the window is up any more (they were cut on the appliance).
    bool sessionsGone() const
    {
        // Asks the plink process behind each connection of the window. A window without any
        // connection object counts as gone too.
        for (SSHConnection *c : connected->findChildren<SSHConnection *>())
            if (c->QProcess::state() != QProcess::NotRunning)
                return false;
        return true;
    }
    // A command run on the command connection first, so that it has a session to lose.
    void useCommandConnection(ApplControllerWidget &panel);
    // File > Reconnect of the window, shown and in focus, as the user chooses it.
    void reconnectFromTheMenu();
    // The administration window over the real plink to the simulator, opened once.
    bool openAppliance();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rules_data();
    void rules();
    void buttonsByKind();
    void buttonsFollowTheState();
    void logColoursProgramNames();
    void tagSelector();
    void withoutCommandConnection();
    void stopOnAProxy();
    void queuedCommandsOutliveAClosingProgress();
    void closedPanelsLetTheirCommandsGo();
    void wordsStayWords();
    // These cut the window's sessions: they come last.
    void lostStartIsRefusedUntilItEnds_data();
    void lostStartIsRefusedUntilItEnds();
    void abortAnsweredAfterTheSessionWent_data();
    void abortAnsweredAfterTheSessionWent();
    void theAbortQuestionGoesWhenTheCommandEnds_data();
    void theAbortQuestionGoesWhenTheCommandEnds();
    void queuedBehindALostOneIsNotSent();
    void basesUpdateIsOneRunAcrossWindows();
    void theLookNamesTheComponentAsText();
    void aTextTabSaysALostSession();
    void lostBackgroundCommandRunsOnce();
    void questionOutlivesALostSession();
    void abortBeforeSendingRunsNothing();
    void abortStopsTheRunningCommand();
    void hungCommandIsGivenUp();
    void reconnectEndsAHungCommand();
    void abortWhoseStopNeedsTheKill();
    void reconnectToAChangedAppliance();
};

void TestControlPanel::initTestCase()
{
    // Starts from empty settings, so that a saved value such as autoClose/rcdProgress from an
    // earlier run cannot change whether progress windows close by themselves.
    QSettings("zev", "gui").clear();
    // The registry is shared by the whole process and decides on buttons such as Take and Drop, so
    // tests start with it empty and clear it again after filling it.
    CapabilityRegistry::clear();
    rootWindow = std::make_unique<RUVOWidget>(nullptr);
    // User id 0 is root. Without it the panel disables all of its buttons, as the guest window in
    // buttonsByKind() shows.
    rootWindow->userId = "0";
}

void TestControlPanel::cleanupTestCase()
{
    // The connected window goes first, while the simulator it talks to still exists; the simulator
    // is a member and goes with the test object. Deleting is harmless if the window was never
    // made, since the pointer is then null.
    delete connected.data();
    rootWindow.reset();
}

bool TestControlPanel::openAppliance()
{
    // The first test that needs the appliance pays for the connection, and the later ones get the
    // same window. Tests skip themselves when this returns false, so a machine that cannot run the
    // simulator does not fail them.
    if (connected)
        return true;
    QString why;
    if (!canRunAppliance(&why))
        return false;
    sim = std::make_unique<ApplianceSimulator>();
    if (!sim->isValid() || !sim->startServer(&why))
        return false;
    CapabilityRegistry::clear();
    // Answers Yes to what is asked while connecting. It lives until the function returns, so it
    // covers the wait for the system items as well.
    ModalAnswerer trust(QMessageBox::Yes);
    connected = new RUVOWidget(nullptr);
    const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim->port()), QString(), true);
    if (!connected->connectToFW(&parameters))
        return false;
    // A connection alone is not enough: the tests need the window to know its system, so this
    // waits until at least one system item is there. The pointer is checked on each turn because
    // the event loop runs meanwhile.
    return QTest::qWaitFor([&] { return connected && !connected->systemItems(true).isEmpty(); }, patience);
}

// Each row is one call of commandFor() with what it must return. Rows differ from a neighbour in
// one thing where that matters, such as the same action with and without prompting, so that a
// failing row points at the rule that changed.
void TestControlPanel::rules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tag");  // "-": "All components"
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QString>("question");  // "-": none
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("progress");

    // The question is compared in full, so rows that expect this warning append it and rows that
    // must not have it show its absence. Stopping the ssh server has it, for example, and stopping
    // all the proxies does not.
    const QString warning = ApplControllerWidget::connectionWarning;
    const int none = ControlCommand::NoProgress, abortable = ControlCommand::Abortable,
              background = ControlCommand::Background;
    // Stopping the ssh server asks, and starting it in the next row does not. The question speaks
    // of the server, found by its program, and both command and question use the component's own
    // name, ssh1.
    QTest::newRow("ssh server stop") << "sshd" << "stop" << "stop" << "-" << false
                                     << "Do you really want to stop ssh server ssh1?" + warning << "uvo stop ssh1" << none;
    QTest::newRow("ssh server start") << "sshd" << "start" << "start" << "-" << false << "-" << "uvo start ssh1" << none;
    // With prompting on, a start of everything gets -y and the connection warning; the next row,
    // without prompting, has neither. A restart has the warning even without prompting.
    QTest::newRow("appliance start, prompting")
        << "appliance" << "start" << "start" << "-" << true << "Do you really want to start all the components?" + warning
        << "uvo start -y" << abortable;
    QTest::newRow("appliance start") << "appliance" << "start" << "start" << "-" << false
                                     << "Do you really want to start all the components?" << "uvo start" << abortable;
    QTest::newRow("appliance restart") << "appliance" << "restart" << "restart" << "-" << false
                                       << "Do you really want to restart all the components?" + warning << "uvo restart"
                                       << abortable;
    // A tag narrows both texts: it is named in bold in the question, and the command gets -t web
    // after the -y.
    QTest::newRow("appliance by tag")
        << "appliance" << "stop" << "stop" << "web" << true
        << "Do you really want to stop all the components tagged by tag <b>'web'</b>?" + warning
        << "uvo stop -y -t web" << abortable;
    // A group is addressed by its type, -a proxy here and -a system in the next row. Prompting
    // again adds -y.
    QTest::newRow("proxies, prompting") << "proxies" << "stop" << "stop" << "-" << true
                                        << "Do you really want to stop all the proxies?" << "uvo stop -y -a proxy"
                                        << abortable;
    QTest::newRow("system components") << "syscomps" << "reload" << "reload" << "-" << false
                                       << "Do you really want to reload all the system components?"
                                       << "uvo reload -a system" << abortable;
    // Prompting is on and yet no -y is expected: the interface group differs here from the proxies
    // and from the whole appliance. It also shows no progress window.
    QTest::newRow("network") << "network" << "stop" << "stop" << "-" << true
                             << "Do you really want to stop all the interfaces?" + warning << "uvo stop -a interface"
                             << none;
    QTest::newRow("network start") << "network" << "start" << "start" << "-" << false
                                   << "Do you really want to start all the interfaces?" << "uvo start -a interface"
                                   << none;
    // The item is called rt1, yet question and command must say routing, so the rule has to go by
    // the kind of item and not by its name.
    QTest::newRow("routing, whatever its name") << "routing" << "restart" << "restart" << "-" << false
                                                << "Do you really want to restart the routing?" + warning
                                                << "uvo restart -a routing" << none;
    QTest::newRow("interface") << "interface" << "stop" << "stop" << "-" << false
                               << "Do you really want to stop interface lan (device em0)?" + warning << "uvo stop lan"
                               << none;
    // Restarting this service carries the cluster warning and not the connection warning.
    QTest::newRow("zidur") << "zidur" << "restart" << "restart" << "-" << false
                           << "Do you really want to restart the zidur1 service?" + ApplControllerWidget::clusterWarning
                           << "uvo restart zidur1" << none;
    QTest::newRow("vuzuv start") << "vuzuv" << "start" << "start" << "-" << false << "-" << "uvo start vuzuv1" << none;
    // A background action has an empty label, asks nothing, and its command has little to do with
    // the action's name, so commandFor() must map it explicitly.
    QTest::newRow("ids rules") << "ids" << "ids-agent-update-rules" << "" << "-" << false << "-"
                               << "uvo af download ids-agent-rules" << background;
    QTest::newRow("blocklist flush") << "pf" << "af-blacklist-flush" << "" << "-" << false << "-"
                                     << "uvo af blacklist flush" << background;
    // The command is empty because it depends on an address that the user has yet to type.
    // asksAddress tells the panel to ask for it; wordsStayWords() checks the command that results.
    QTest::newRow("blocklist add") << "pf" << "af-blacklist-add" << "" << "-" << false << "-" << "" << background;
    // The question shows the label with its markup, while the command comes from the plain action:
    // "<b>take</b>" is asked and "uvo cluster take" is run.
    QTest::newRow("cluster take") << "doderoz" << "take" << "<b>take</b>" << "-" << false
                                  << "Do you really want to <b>take</b> the master role in all virtual clusters?"
                                  << "uvo cluster take" << none;
    // Here the question uses the action, kill -USR1, and not the label usr1. For a proxy the same
    // action asks nothing, as a row further down shows.
    QTest::newRow("doderoz log level")
        << "doderoz" << "kill -USR1" << "usr1" << "-" << false
        << "Do you really want to kill -USR1 doderoz? (This may cause switch of the master/backup role of the cluster)"
        << "uvo kill -USR1 doderoz" << none;
    QTest::newRow("anti-virus test") << "kav" << "kavhttpd-test-av" << "Test the basic AV functionality" << "-" << false
                                     << "-" << "service kavhttpd onetest" << none;
    QTest::newRow("anti-virus bases") << "kav" << "kavhttpd-update-bases" << "Update the AV bases" << "-" << false << "-"
                                      << "uvo kavhttpd-update-bases kav" << none;
    // Prompting adds no -y to a command for a single component, and there is no question. The last
    // row checks the same for an application without a rule of its own.
    QTest::newRow("proxy stop") << "proxy" << "stop" << "stop" << "-" << true << "-" << "uvo stop http1" << none;
    QTest::newRow("proxy log level") << "proxy" << "kill -USR1" << "usr1" << "-" << false << "-"
                                     << "uvo kill -USR1 http1" << none;
    QTest::newRow("anything else") << "other" << "stop" << "stop" << "-" << true << "-" << "uvo stop ntp" << none;
}

void TestControlPanel::rules()
{
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QString, label);
    QFETCH(QString, tag);
    QFETCH(bool, prompt);
    QFETCH(QString, question);
    QFETCH(QString, command);
    QFETCH(int, progress);
    // The item is made with a null window, so the rules must work from the item alone, without a
    // connection or a panel.
    std::unique_ptr<TIRUVOBase> item(makeItem(kind, nullptr));
    // The "-" of the table becomes a null string, which stands for all the components.
    const ControlCommand c =
        ApplControllerWidget::commandFor(item.get(), action, label, tag == "-" ? QString() : tag, prompt);
    // No question means a null string and not just an empty one, so this tests isNull(); QCOMPARE
    // alone would accept either.
    if (question == "-")
        QVERIFY2(c.question.isNull(), qPrintable(c.question));
    else
        QCOMPARE(c.question, question);
    QCOMPARE(c.command, command);
    QCOMPARE(int(c.progress), progress);
    // Checked in every row, so an action that starts asking for an address by mistake fails as
    // well.
    QCOMPARE(c.asksAddress, action == "af-blacklist-add");
}

void TestControlPanel::buttonsByKind()
{
    const QStringList standard{"Start", "Stop", "Reload", "Restart", "Console"};
    // The panel is made with the item and then becomes its parent, so the item lives as long as
    // the panel and is deleted after the panel's own destructor has run. The caller has just one
    // pointer to keep.
    auto panelOf = [&](const QString &kind, const QString &systemName = QString()) {
        TIRUVOBase *item = makeItem(kind, rootWindow.get(), systemName);
        auto *panel = new ApplControllerWidget(item, rootWindow.get(), nullptr);
        item->setParent(panel);
        return std::unique_ptr<ApplControllerWidget>(panel);
    };
    auto proxy = panelOf("proxy");
    QCOMPARE(buttonTexts(*proxy), (standard + QStringList{"Kill", "LogIncr", "LogDecr"}));
    // A single component has no tags to choose from, so there is no selector.
    QVERIFY(!proxy->tagSelector());
    QVERIFY(!proxy->property("frequencyIsEnabled").toBool());
    QCOMPARE(proxy->button("LogIncr")->toolTip(), QString("Increase log level"));

    auto appliance = panelOf("appliance");
    QCOMPARE(buttonTexts(*appliance), (standard + QStringList{"Synchronize system"}));
    auto *grid = qobject_cast<QGridLayout *>(appliance->layout());
    int row, column, rows, columns;
    // The log pane is found by its place in the grid, not on the screen, so no window has to be
    // shown. It must start in row 2 and span 8 columns.
    grid->getItemPosition(grid->indexOf(appliance->logPane()), &row, &column, &rows, &columns);
    QCOMPARE(row, 2);
    QCOMPARE(columns, 8);
    // The tag selector sits between Restart and Console.
    QVERIFY(appliance->tagSelector());
    QVERIFY(appliance->tagSelector()->x() >= 0);
    // The top row of buttons is a layout nested in the first cell of the grid. Indexes 4 and 5
    // leave 0 to 3 for Start, Stop, Reload and Restart.
    auto *top = grid->itemAtPosition(0, 0)->layout();
    QCOMPARE(top->indexOf(appliance->tagSelector()), 4);
    QCOMPARE(top->indexOf(appliance->button("Console")), 5);

    auto member = panelOf("proxy", "fw2");
    // An item of a cluster member has the member's name in the text of its console button, and
    // button() looks buttons up by their text.
    QVERIFY(member->button("Console (@fw2)"));
    QCOMPARE(buttonTexts(*panelOf("pf")),
             (standard + QStringList{"Flush AF auto-blocklist", "AF auto-blocklist add address",
                                     "AF blocklist delete address", "Kill", "LogIncr", "LogDecr"}));
    QCOMPARE(buttonTexts(*panelOf("doderoz")), (standard + QStringList{"Kill", "LogIncr", "LogDecr"}));
    // The capability must be set before the panel is built: the panel just above has no Take and
    // Drop, and the next one has both. It is cleared right after, so that the panels that follow
    // do not see it.
    CapabilityRegistry::parseCapabilities({"CAPA CLUSTER_TAKE_DROP"});
    QCOMPARE(buttonTexts(*panelOf("doderoz")), (standard + QStringList{"Kill", "LogIncr", "LogDecr", "Take", "Drop"}));
    CapabilityRegistry::clear();
    QCOMPARE(buttonTexts(*panelOf("kav")), (standard + QStringList{"&Update AV bases now", "&Test AV"}));
    QCOMPARE(buttonTexts(*panelOf("ids")), (standard + QStringList{"Update IDS-AGENT rules"}));
    // These groups get no Synchronize system button, unlike the whole appliance, although all of
    // them act on many components.
    for (const char *group : {"proxies", "syscomps", "network"})
        QCOMPARE(buttonTexts(*panelOf(group)), standard);

    // A bridge's traffic stays off, whatever recomputes the buttons; a carp interface's not.
    auto bridge = panelOf("bridge");
    QPushButton *traffic = bridge->button("&Traffic on br");
    QVERIFY(traffic);
    QVERIFY(!traffic->isEnabled());
    QCOMPARE(traffic->toolTip(), QString("Iftop is not enabled on cluster/bridge interfaces."));
    // Recomputing enables buttons by state and user, and could switch this one on again. That
    // Start is enabled afterwards shows that the traffic button is off for its own reason and not
    // because the whole panel is.
    bridge->updateButtons();
    QVERIFY(!traffic->isEnabled());
    QVERIFY(bridge->button("Start")->isEnabled());
    auto carp = panelOf("carp");
    QVERIFY(carp->button("&Traffic on vip")->isEnabled());
    QCOMPARE(carp->button("&Traffic on vip")->toolTip(), QString("Show iftop output in a console"));

    // A user who is not root has no button, even after the buttons are recomputed.
    RUVOWidget guest(nullptr);
    // The window was given no user id, so the user does not count as root. Window, item and panel
    // are declared in this order so that the panel is destroyed first.
    FixedState item(&guest, "http1", "http-proxy", "proxy");
    ApplControllerWidget panel(&item, &guest, nullptr);
    QVERIFY(enabledTexts(panel).isEmpty());
    // Two calls are needed to get back to the initial value with the buttons recomputed on the
    // way, because setting the value it already has does nothing.
    panel.setNotInConfiguration(true);
    panel.setNotInConfiguration(false);
    QVERIFY(enabledTexts(panel).isEmpty());
}

void TestControlPanel::buttonsFollowTheState()
{
    FixedState item(rootWindow.get(), "http1", "http-proxy", "proxy");
    ApplControllerWidget panel(&item, rootWindow.get(), nullptr);
    const QStringList all{"Start", "Stop", "Reload", "Restart", "Console", "Kill", "LogIncr", "LogDecr"};
    // No state bits and present in the configuration: everything is allowed.
    QCOMPARE(enabledTexts(panel), all);
    // Missing from the configuration but running: only what does not act on the configuration.
    panel.setNotInConfiguration(true);
    QCOMPARE(enabledTexts(panel), (QStringList{"Console", "Kill", "LogIncr", "LogDecr"}));
    // The same value again touches nothing.
    panel.button("Console")->setEnabled(false);
    panel.setNotInConfiguration(true);
    QVERIFY(!panel.button("Console")->isEnabled());
    // Not running and missing from the configuration leaves nothing to act on, so even Console and
    // Kill go. Once the item is back in the configuration below, all the buttons are enabled
    // although it still does not run.
    item.bits = TIRUVOBase::StateNotRunning;
    panel.updateButtons();
    QVERIFY(enabledTexts(panel).isEmpty());
    panel.setNotInConfiguration(false);
    QCOMPARE(enabledTexts(panel), all);
}

void TestControlPanel::logColoursProgramNames()
{
    FixedState item(rootWindow.get(), "http1", "http-proxy", "proxy");
    ApplControllerWidget panel(&item, rootWindow.get(), nullptr);
    // The first entry looks like a syslog line and the second holds markup. In the plain text the
    // tags must be gone and the syslog line unchanged.
    panel.appendText({"Dec 16 09:00:01 fw1 httpd[123]: started", "<i>done.</i>"});
    QCOMPARE(panel.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts),
             (QStringList{"Dec 16 09:00:01 fw1 httpd[123]: started", "done."}));
    const QString html = panel.logPane()->toHtml();
    // Matches the end of the style attribute and exactly the program's name, so the host before it
    // and the process number in brackets must not share the coloured span.
    QVERIFY2(QRegularExpression("color:#aa3300;\">httpd</span>").match(html).hasMatch(), qPrintable(html));
    QVERIFY(QRegularExpression("font-style:italic;\">done.</span>").match(html).hasMatch());
    panel.clearTheLogWindow();
    QVERIFY(panel.logPane()->toPlainText().isEmpty());
}

void TestControlPanel::tagSelector()
{
    // Made on the heap and given to the panel below, because the panel needs the item in its
    // constructor and can become its parent only afterwards.
    auto *system = new TIRUVOSystem(rootWindow.get(), nullptr, QString());
    system->allTags = {"web", "mail"};
    ApplControllerWidget panel(system, rootWindow.get(), nullptr);
    system->setParent(&panel);
    QComboBox *tags = panel.tagSelector();
    QStringList expected{"All components"};
    // The expected list is built by walking allTags itself, so it follows whatever order that
    // container has.
    for (const QString &tag : system->allTags)
        expected << "Tag " + tag;
    // Reads the box anew on each call, so the same helper serves before and after each refresh.
    auto entries = [&] {
        QStringList list;
        for (int i = 0; i < tags->count(); ++i)
            list << tags->itemText(i);
        return list;
    };
    QCOMPARE(entries(), expected);
    // The current entry is changed before the refresh to show that rebuilding the list keeps the
    // user's choice and does not fall back to the first entry.
    tags->setCurrentIndex(entries().indexOf("Tag mail"));
    panel.refreshTagCombo();
    QCOMPARE(entries(), expected);
    QCOMPARE(tags->currentText(), QString("Tag mail"));
    // A tag that goes takes its entry; when it was current, "All components" is.
    system->allTags = {"web"};
    panel.refreshTagCombo();
    QCOMPARE(entries(), (QStringList{"All components", "Tag web"}));
    QCOMPARE(tags->currentIndex(), 0);
}

void TestControlPanel::withoutCommandConnection()
{
    FixedState item(rootWindow.get(), "http1", "http-proxy", "proxy");
    ApplControllerWidget panel(&item, rootWindow.get(), nullptr);
    // A proxy's stop asks nothing, so the one box expected here is the failure itself.
    Answerer ok(QMessageBox::Ok);
    panel.button("Stop")->click();
    QCOMPARE(ok.texts, QStringList{"Failed to connect to Velkor."});
    QCOMPARE(panel.logPane()->toPlainText().trimmed(), QString("Failed to connect."));
    // The failure must undo the busy state, or the buttons would stay disabled for good.
    QVERIFY(!panel.isBusy());
    QVERIFY(panel.button("Stop")->isEnabled());
}

void TestControlPanel::stopOnAProxy()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&http1, connected, nullptr);
    QSignalSpy changes(&panel, &ApplControllerWidget::stateLikelyChanged);
    // The checks right after the click run before the event loop does, so panel and item must be
    // busy by the time click() returns. Otherwise a second click could slip in.
    panel.button("Stop")->click();
    QVERIFY(panel.isBusy());
    QVERIFY(enabledTexts(panel).isEmpty());
    QVERIFY(http1.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QVERIFY(logged("uvo stop http1"));
    // These three lines are the whole log of a plain run: the command, the appliance's answer and
    // the closing line. Several later tests compare with the same pattern.
    QCOMPARE(panel.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts),
             (QStringList{"uvo stop http1", "stop: http1 done", "done."}));
    QVERIFY(QRegularExpression("font-weight:700;\">uvo stop http1</span>").match(panel.logPane()->toHtml()).hasMatch());
    // One completed command announces a likely change of state twice.
    QCOMPARE(changes.count(), 2);
    QVERIFY(panel.button("Stop")->isEnabled());
    QVERIFY(!panel.progressWindow());
    // Its look, and its start, are reads on the command session: no login of their own.
    const int logins = sim->logins();
    panel.button("Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QVERIFY(logged("uvo start http1"));
    QCOMPARE(sim->logins(), logins);

    // A command of a cluster member is relayed and says where it ran.
    TIRUVOProxy remote(connected, "fw2", "http2", "http-proxy", "proxy", QString());
    ApplControllerWidget member(&remote, connected, nullptr);
    member.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!member.isBusy(), patience);
    QCOMPARE(member.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts).value(0),
             QString("uvo reload http2 (@ fw2)"));
    QVERIFY(logged("fw2.sh -T bash"));
    QVERIFY(logged("uvo reload http2"));
}

void TestControlPanel::queuedCommandsOutliveAClosingProgress()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // With 2 the progress window closes by itself when its command ends, which the wait for the
    // null pointer below relies on. The value is put back to 0 at the end, because later tests
    // look at the window after the end.
    QSettings("zev", "gui").setValue("autoClose/rcdProgress", 2);
    TIRUVOProxiesRoot proxies(connected, QString());
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget group(&proxies, connected, nullptr);
    ApplControllerWidget other(&http1, connected, nullptr);
    // The hold keeps the group's stop running, so that the second command surely finds the
    // connection taken. "uvo stop" here also covers the longer "uvo stop -a proxy".
    sim->holdAnswer("uvo stop", true);
    {
        Answerer yes(QMessageBox::Yes);
        group.button("Stop")->click();
        // The question shows the very command that will be sent. It has no -y, so the panel asked
        // for the form without prompting, and the log below must show the same words.
        QCOMPARE(yes.texts.value(0),
                 QString("<html>Do you really want to stop all the proxies?<br/><br/>The following command is "
                         "performed when 'Yes' is pressed:<br/><tt><b>uvo stop -a proxy</b></tt>"));
    }
    // A QPointer, since the window deletes itself; the test sees that as the pointer turning null.
    QPointer<RestartProgress> progress = group.progressWindow();
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->windowTitle(), QString("Command 'stop' progress..."));
    // The button aborts while the command can still be stopped. For a background command the same
    // button reads Close, as wordsStayWords() checks.
    QCOMPARE(progress->pbOk->text(), QString("&Abort"));
    QCOMPARE(progress->textBrowser->toPlainText().split('\n').value(0), QString("uvo stop -a proxy"));
    QTRY_VERIFY_WITH_TIMEOUT(logged("uvo stop -a proxy"), patience);
    // The other panel's command waits behind it on the same command connection.
    other.button("Restart")->click();
    QVERIFY(other.isBusy());
    sim->holdAnswer("uvo stop", false);
    QTRY_VERIFY_WITH_TIMEOUT(progress.isNull(), patience);
    QVERIFY(!group.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!other.isBusy(), patience);
    QVERIFY(logged("uvo restart http1"));
    // The waiting panel gets its own three lines and nothing of the stop before it, although both
    // went over the same connection.
    QCOMPARE(other.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts),
             (QStringList{"uvo restart http1", "restart: http1 done", "done."}));
    // The end of the second command must not be reported to the first panel as well, so its
    // closing line appears once.
    QCOMPARE(group.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts).count("done."), 1);
    QSettings("zev", "gui").setValue("autoClose/rcdProgress", 0);
}

// A panel closed while its command runs lets the command end on the shared connection; one
// whose command still waits takes it out of the queue; the others' commands still run.
void TestControlPanel::closedPanelsLetTheirCommandsGo()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    TIRUVOProxy http2(connected, QString(), "http2", "http-proxy", "proxy", QString());
    TIRUVOProxy http3(connected, QString(), "http3", "http-proxy", "proxy", QString());
    // On the heap because the test deletes these two in the middle of their commands; `staying` is
    // there to show that the queue goes on without them.
    auto *running = new ApplControllerWidget(&http1, connected, nullptr);
    auto *waiting = new ApplControllerWidget(&http3, connected, nullptr);
    ApplControllerWidget staying(&http2, connected, nullptr);
    sim->holdAnswer("uvo stop", true);
    running->button("Stop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(logged("uvo stop http1"), patience);
    // Found while it is still a child of the panel. The QPointer then tells whether the task goes
    // along with the panel.
    QPointer<SSHTaskEnBlock> runningTask = running->findChild<SSHTaskEnBlock *>();
    QVERIFY(runningTask);
    waiting->button("Reload")->click();
    staying.button("Restart")->click();
    QVERIFY(waiting->isBusy() && staying.isBusy());
    delete running;
    delete waiting;
    // The panel has been deleted and the task has not: it was handed on, so that its command can
    // finish and the shared connection stays in order for the next one.
    QVERIFY(runningTask);
    sim->holdAnswer("uvo stop", false);
    QTRY_VERIFY_WITH_TIMEOUT(!staying.isBusy(), patience);
    QCOMPARE(staying.logPane()->toPlainText().split('\n', Qt::SkipEmptyParts),
             (QStringList{"uvo restart http2", "restart: http2 done", "done."}));
    // The deleted panel's command had not been sent, so it must not show up in the log at all.
    QVERIFY(!logged("uvo reload http3"));
    // With no panel left to own it, the task has to delete itself when its command ends.
    QTRY_VERIFY_WITH_TIMEOUT(runningTask.isNull(), patience);
}

void TestControlPanel::wordsStayWords()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // The name holds a quote, a blank and a command substitution. The log must show it exactly as
    // quoted() writes it, or the shell would have split or expanded it.
    const QString name = "a'b $(x)";
    TIRUVOProxy odd(connected, QString(), name, "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&odd, connected, nullptr);
    for (const char *button : {"Stop", "LogIncr"}) {
        panel.button(button)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    }
    QVERIFY(logged("uvo stop " + quoted(name)));
    QVERIFY(logged("uvo kill -USR1 " + quoted(name)));

    // A typed blocklist address is one word too.
    TIRUVOPf pf(connected, QString(), nullptr, "pf", "pf-control", "networking", QString());
    ApplControllerWidget filter(&pf, connected, nullptr);
    // If the address reached the shell unquoted, the part after the semicolon would run as a
    // second command and create the file. The test then looks for that file and for the quoted
    // word in the log.
    const QString address = "10.0.0.1; touch /tmp/velkor-mon-p2";
    {
        ModalAnswerer typed(QMessageBox::Ok);
        typed.inputText = address;
        filter.button("AF auto-blocklist add address")->click();
        QCOMPARE(typed.inputLabels, QStringList{"IP address to add to Adaptive Firewall blocklist:"});
    }
    QTRY_VERIFY_WITH_TIMEOUT(logged("uvo af blacklist add " + quoted(address)), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), patience);
    QVERIFY(!QFile::exists("/tmp/velkor-mon-p2"));
    // The command's own answer, not the blocklist.
    QTRY_VERIFY_WITH_TIMEOUT(filter.logPane()->toPlainText().contains("af: blacklist add " + address + " done"),
                             patience);
    QVERIFY(!filter.logPane()->toPlainText().contains("198.51.100.1"));
    // The background command keeps its window after the end, so the test can still read its button
    // here.
    QPointer<RestartProgress> hide = filter.progressWindow();
    QVERIFY(hide);
    QCOMPARE(hide->pbOk->text(), QString("Close"));
    {
        // A cancelled address runs nothing and logs nothing.
        ModalAnswerer cancel(QMessageBox::Ok);
        // The input is cancelled and the log compared with what it held before, so neither a
        // command nor a message may be added, and the panel must not stay busy.
        cancel.cancelInput = true;
        const QString before = filter.logPane()->toPlainText();
        filter.button("AF blocklist delete address")->click();
        QCOMPARE(filter.logPane()->toPlainText(), before);
        QVERIFY(!filter.isBusy());
    }
    filter.button("Flush AF auto-blocklist")->click();
    QTRY_VERIFY_WITH_TIMEOUT(filter.logPane()->toPlainText().contains("af: blacklist flush done"), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), patience);
    QVERIFY(!filter.logPane()->toPlainText().contains("198.51.100.1"));

    // The monitor's check names the proxy as one word.
    DWMonitorSingleAppl monitor(&odd, nullptr, connected->mainConnection(), name, true);
    monitor.focusIn();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.message()->text().isEmpty(), patience);
    QCOMPARE(monitor.message()->text(), "Application " + name + " is not a configured proxy.");
    bool found = false;
    // Only the beginning and the end of the line are compared; the options between them do not
    // matter here.
    for (const QString &line : sim->commandLog())
        found = found || (line.startsWith("uvo monitor -c ") && line.endsWith(" " + quoted(name)));
    QVERIFY(found);
}

void TestControlPanel::useCommandConnection(ApplControllerWidget &panel)
{
    // The log level of a proxy is raised because this asks no question and leaves the component
    // running. The panel passed in must therefore be one of a proxy.
    panel.button("LogIncr")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
}

void TestControlPanel::reconnectFromTheMenu()
{
    connected->show();
    connected->activateWindow();
    connected->setFocus();
    // Waits for the focus because the menu action is meant to act on the window in use. A failure
    // here returns from this helper alone, so callers check currentTestFailed() before they go on.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == connected,
                             patience);
    QAction *reconnect = menuAction(connected, "&File", "&Reconnect");
    QVERIFY(reconnect);
    // Triggering a disabled action does nothing in Qt, so without this wait the reconnect could
    // silently not happen.
    QTRY_VERIFY_WITH_TIMEOUT(reconnect->isEnabled(), patience);
    reconnect->trigger();
}

// A start whose session goes while it runs is looked for on a new session (through the relay
// for a member, named in the words): it still runs; the same button is refused naming it,
// another component is not, and once the first has ended the button runs it again.
void TestControlPanel::lostStartIsRefusedUntilItEnds_data()
{
    QTest::addColumn<QString>("member");
    QTest::newRow("master") << QString();
    QTest::newRow("cluster member") << QString("fw2");
}

void TestControlPanel::lostStartIsRefusedUntilItEnds()
{
    QFETCH(QString, member);
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    const QString where = member.isEmpty() ? "Velkor" : member;
    TIRUVOProxy http(connected, member, "http", "http-proxy", "proxy", QString());
    TIRUVOProxy smtp(connected, member, "smtp", "smtp-proxy", "proxy", QString());
    ApplControllerWidget panel(&http, connected, nullptr);
    ApplControllerWidget other(&smtp, connected, nullptr);
    // Both rows of the table start the same words, so the second row begins with the starts of the
    // first in the log. The test expects one more after the refusal and two more at the end.
    const int before = runs("uvo start http");
    sim->holdAnswer("uvo start", true);
    // A failed check returns from the test at once; the guard still releases the hold then, so
    // that the start does not stay held during later tests.
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo start", false); });
    panel.button("Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(panel), patience);
    sim->killSessions();
    // The panel is free again while the command still runs: it has looked on a new session, found
    // the run and reported it instead of waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    const QString last = logLines(panel).last();
    QVERIFY2(last.contains("still runs on " + where) && last.contains("\"uvo start http\"") &&
                 last.contains("the component http"),
             qPrintable(last));
    // For a member the message must name the member alone, since the connected appliance is not
    // where the command runs.
    if (!member.isEmpty())
        QVERIFY2(!last.contains("Velkor"), qPrintable(last));
    QVERIFY(!logLines(panel).contains("done."));
    QVERIFY(panel.button("Start")->isEnabled());
    QVERIFY(!http.isBusy());

    const QString refusal = where + " still runs \"uvo start http\". Nothing was started: start this action once it has ended.";
    {
        ModalAnswerer ok;
        panel.button("Start")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
        QCOMPARE(ok.texts, QStringList{refusal});
        QCOMPARE(ok.formats, QList<Qt::TextFormat>{Qt::PlainText});
    }
    QCOMPARE(logLines(panel).last(), refusal);
    // The refused command is shown as not run: struck through, not in a sent command's bold.
    const QString notRun = "uvo start http" + (member.isEmpty() ? QString() : " (@ " + member + ")") + " (not run)";
    QCOMPARE(logLines(panel).value(logLines(panel).size() - 2), notRun);
    QTextDocument *log = panel.logPane()->document();
    // Searches backwards from the end of the document, so it finds the latest such line.
    QTextCursor found = log->find(notRun, log->characterCount(), QTextDocument::FindBackward);
    QVERIFY(!found.isNull());
    // charFormat() describes the character before the cursor. At the very start of the match that
    // would be the character before the line, so the cursor moves one to the right.
    found.setPosition(found.selectionStart() + 1);
    const QTextCharFormat words = found.charFormat();
    QVERIFY(words.fontStrikeOut());
    QVERIFY(words.fontWeight() < QFont::Bold);
    // The refused click has started nothing: the one run is still the first.
    QCOMPARE(runs("uvo start http"), before + 1);
    other.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!other.isBusy(), patience);
    QCOMPARE(logLines(other).last(), QString("done."));

    // The hold is lifted and the end awaited in the appliance's own log, because no session of the
    // client is attached to that run any more.
    sim->holdAnswer("uvo start", false);
    QTRY_VERIFY_WITH_TIMEOUT(!lastEnd("uvo start http").isEmpty(), patience);
    panel.button("Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    // The second run comes from this click alone. The note about the earlier run ending shows that
    // the panel looked again before sending.
    QCOMPARE(runs("uvo start http"), before + 2);
    QVERIFY(logLines(panel).contains("What ran before on the component http has ended since."));
    QCOMPARE(logLines(panel).last(), QString("done."));
}

// The session lost while "really abort?" is shown: the end waits for the answer. Yes stops
// the command on a new session (the appliance logs its TERM); No says that it still runs.
void TestControlPanel::abortAnsweredAfterTheSessionWent_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestControlPanel::abortAnsweredAfterTheSessionWent()
{
    QFETCH(bool, yes);
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // The panel becomes the item's parent, so the item goes with it when the test returns.
    auto *system = new TIRUVOSystem(connected, nullptr, QString());
    ApplControllerWidget panel(system, connected, nullptr);
    system->setParent(&panel);
    const int before = runs("uvo restart");
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo restart", false); });
    QVERIFY(startHeldRestart(panel));
    QPointer<RestartProgress> progress = panel.progressWindow();
    bool heldWhileAsked = false;
    ShownDialogs asked(
        [](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            return box && box->text().contains("really want to abort");
        },
        [&](QWidget *w) {
            // The sessions are cut from inside the shown question, so the loss certainly falls
            // between asking and answering.
            sim->killSessions();
            // The door has looked on a new session; the panel has not been told yet.
            heldWhileAsked = QTest::qWaitFor([&] { return panel.command() && !panel.command()->isRunning(); },
                                             patience) &&
                             panel.isBusy();
            // The answer is given after the wait, when the new session already knows whether the
            // command runs. The panel must then act on that state and not on the old session.
            static_cast<QMessageBox *>(w)->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    progress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QVERIFY(heldWhileAsked);
    const QString last = logLines(panel).last();
    if (yes) {
        QCOMPARE(last, QString("Aborted: \"uvo restart\" was stopped on Velkor."));
        // The appliance's log is the proof that the stop reached the command. The message alone
        // would only show what the panel believes.
        QTRY_COMPARE_WITH_TIMEOUT(lastEnd("uvo restart"), QString("signal TERM"), patience);
    } else {
        QVERIFY2(last.contains("still runs on Velkor") && last.contains("all the components"), qPrintable(last));
        // An empty end means that the restart goes on. The hold is then lifted and the end
        // awaited, so that it does not run into the next test.
        QVERIFY(lastEnd("uvo restart").isEmpty());
        sim->holdAnswer("uvo restart", false);
        QTRY_VERIFY_WITH_TIMEOUT(!lastEnd("uvo restart").isEmpty(), patience);
    }
    QCOMPARE(runs("uvo restart"), before + 1);
    // The progress window may still be open after the command has ended; deleting a null pointer
    // is harmless if it is not.
    delete panel.progressWindow();
}

// The command exits while "really abort?" is shown: nothing is left to abort, the question
// goes whatever the user was about to press, and the panel says it is done.
void TestControlPanel::theAbortQuestionGoesWhenTheCommandEnds_data()
{
    // Gives the table its `button` column, so the test runs once for each button the user might
    // have been about to press.
    addAnswerRows();
}

void TestControlPanel::theAbortQuestionGoesWhenTheCommandEnds()
{
    QFETCH(QString, button);
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    auto *system = new TIRUVOSystem(connected, nullptr, QString());
    ApplControllerWidget panel(system, connected, nullptr);
    system->setParent(&panel);
    const int before = runs("uvo restart");
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo restart", false); });
    QVERIFY(startHeldRestart(panel));
    QPointer<RestartProgress> progress = panel.progressWindow();
    // The last argument ends the command while the question is up, and waits until the client has
    // seen the exit.
    QuestionAtEnd question("really want to abort", button, [&] {
        sim->holdAnswer("uvo restart", false);
        // The door has the exit; the panel is told once the question has gone.
        QTRY_VERIFY_WITH_TIMEOUT(panel.command() && !panel.command()->isRunning(), patience);
    });
    progress->pbOk->click();
    QVERIFY(question.asked);
    QVERIFY2(!question.stayed, "the question stayed after its command had ended");
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    // The run counts as finished and not as aborted, and the exit code "0" confirms that no signal
    // was sent to it.
    QCOMPARE(logLines(panel).last(), QString("done."));
    QCOMPARE(lastEnd("uvo restart"), QString("0"));
    QCOMPARE(runs("uvo restart"), before + 1);
    delete panel.progressWindow();
}

// A command waiting behind one whose session goes is told that it was not sent, and does not
// go out with the next command.
void TestControlPanel::queuedBehindALostOneIsNotSent()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    TIRUVOProxy http2(connected, QString(), "http2", "http-proxy", "proxy", QString());
    TIRUVOProxy http3(connected, QString(), "http3", "http-proxy", "proxy", QString());
    // The first panel's command runs and is lost, the second's waits behind it, and the third's is
    // sent afterwards to show that the queue was emptied.
    ApplControllerWidget first(&http1, connected, nullptr);
    ApplControllerWidget waiting(&http3, connected, nullptr);
    ApplControllerWidget next(&http2, connected, nullptr);
    // Taken before anything is queued; the same count at the end shows that the waiting reload was
    // not sent with the first loss nor with the next command.
    const int reloads = runs("uvo reload http3");
    sim->holdAnswer("uvo stop", true);
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo stop", false); });
    first.button("Stop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(first), patience);
    waiting.button("Reload")->click();
    QVERIFY(waiting.isBusy());
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!waiting.isBusy() && !first.isBusy(), patience);
    QCOMPARE(logLines(waiting).last(),
             QString("The connection to Velkor was lost before \"uvo reload http3\" was sent; nothing was run."));
    // The stop still runs on the appliance although its session is gone, so it needs the release
    // to end. The last wait of the test is for that end.
    sim->holdAnswer("uvo stop", false);
    next.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!next.isBusy(), patience);
    QCOMPARE(logLines(next).last(), QString("done."));
    QCOMPARE(runs("uvo reload http3"), reloads);
    QTRY_VERIFY_WITH_TIMEOUT(!lastEnd("uvo stop http1").isEmpty(), patience);
}

// The bases update lost in the panel is refused in the bases window too (the same bases);
// the test of the anti-virus is not; once it has ended the window's update runs.
void TestControlPanel::basesUpdateIsOneRunAcrossWindows()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOKavHttpd kav(connected, QString(), nullptr, "kav", "kavhttpd", "system", QString());
    ApplControllerWidget panel(&kav, connected, nullptr);
    KavBases bases(nullptr, connected, nullptr);
    // The panel names the component, while the bases window sends the same command without a name.
    // Since runs() matches whole commands, the two can be counted apart: one run of this and none
    // of the window's while it is refused.
    const QString update = "uvo kavhttpd-update-bases kav";
    // One hold covers both forms of the command, with and without the name.
    sim->holdAnswer("uvo kavhttpd-update-bases", true);
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo kavhttpd-update-bases", false); });
    panel.button("&Update AV bases now")->click();
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(panel), patience);
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QVERIFY2(logLines(panel).last().contains("still runs on Velkor; it works on the anti-virus bases."),
             qPrintable(logLines(panel).last()));
    bases.form.btnUpdateBases->click();
    QTRY_VERIFY_WITH_TIMEOUT(bases.form.console->toPlainText().contains("Velkor still runs \"" + update + "\""),
                             patience);
    // A refusal must give the button back, because the user needs it again once the update has
    // ended.
    QVERIFY(bases.form.btnUpdateBases->isEnabled());
    QCOMPARE(runs("uvo kavhttpd-update-bases"), 0);
    QCOMPARE(runs(update), 1);
    // The test works on something else than the update, so the running update must not block it.
    panel.button("&Test AV")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QCOMPARE(logLines(panel).last(), QString("done."));

    sim->holdAnswer("uvo kavhttpd-update-bases", false);
    QTRY_VERIFY_WITH_TIMEOUT(!lastEnd(update).isEmpty(), patience);
    bases.form.btnUpdateBases->click();
    QTRY_VERIFY_WITH_TIMEOUT(runs("uvo kavhttpd-update-bases") == 1, patience);
    // Waits for the window's own update to end, before the window goes out of scope.
    QTRY_VERIFY_WITH_TIMEOUT(bases.form.btnUpdateBases->isEnabled() && !bases.basesCommand, patience);
    QCOMPARE(runs(update), 1);
}

// The box of the look on a new session shows the command with the component's name as the
// text it is, not as markup.
void TestControlPanel::theLookNamesTheComponentAsText()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // Markup in the name makes the difference visible: shown as rich text the tags would vanish,
    // shown as plain text they stay.
    const QString name = "<b>bold</b>";
    TIRUVOProxy odd(connected, QString(), name, "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&odd, connected, nullptr);
    sim->holdAnswer("uvo start", true);
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo start", false); });
    panel.button("Start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(panel), patience);
    QStringList labels;
    QList<Qt::TextFormat> formats;
    // Notes each progress box as it is shown and then lets the server listen again; otherwise the
    // new session would not come up and the look would not end.
    ShownDialogs look([](QWidget *w) { return qobject_cast<QProgressDialog *>(w) != nullptr; },
                      [&](QWidget *w) {
                          auto *label = w->findChild<QLabel *>();
                          labels << label->text();
                          formats << label->textFormat();
                          sim->stopListening(false);
                      });
    // The new session waits for its greeting: the box is shown meanwhile.
    sim->stopListening(true);
    auto listen = qScopeGuard([&] { sim->stopListening(false); });
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QCOMPARE(labels.size(), 1);
    // The expected words come from the same rules that the panel uses, so the test does not have
    // to repeat how the name is quoted.
    const QString command = ApplControllerWidget::commandFor(&odd, "start", "start", QString(), false).command;
    QVERIFY2(labels.first().contains("\"" + command + "\"") && command.contains(name), qPrintable(labels.first()));
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    sim->holdAnswer("uvo start", false);
    QTRY_VERIFY_WITH_TIMEOUT(!lastEnd("uvo start " + quoted(name)).isEmpty(), patience);
}

// A periodic text tab (the Version tab's kind) whose session goes while its command runs says
// the connection was lost, not that the command failed.
void TestControlPanel::aTextTabSaysALostSession()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOSystem *system = connected->findSystem(QString());
    QVERIFY(system);
    DWPeriodicCommand tab(system, "uvo -v", "Version", connected->mainConnection()->parameters, false, false, -1,
                          nullptr, true, true);
    // The window may have run the same command already, so the test waits for one more and not for
    // the first.
    const int before = int(sim->commandLog().count("uvo -v"));
    sim->holdAnswer("uvo -v", true);
    auto release = qScopeGuard([&] { sim->holdAnswer("uvo -v", false); });
    // Getting the focus is what makes the tab run its command; the matching focusOut() comes
    // before the tab is destroyed.
    tab.focusIn();
    QTRY_VERIFY_WITH_TIMEOUT(sim->commandLog().count("uvo -v") == before + 1, patience);
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.textView()->toPlainText().isEmpty(), patience);
    const QString text = tab.textView()->toPlainText();
    // A cut session also ends the local process with some code, but that says nothing about the
    // command, so no exit code may be shown.
    QVERIFY2(text.endsWith("(The connection to Velkor was lost before the command ended.)") &&
                 !text.contains("exit code"),
             qPrintable(text));
    tab.focusOut();
}

// A background flush whose session goes is not sent again while another item's question
// is up, nor after its answer.
void TestControlPanel::lostBackgroundCommandRunsOnce()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOPf pf(connected, QString(), nullptr, "pf", "pf-control", "networking", QString());
    TIRUVONetworkInterface lan(connected, QString(), nullptr, "lan", "interface", "networking", "em0");
    ApplControllerWidget filter(&pf, connected, nullptr);
    ApplControllerWidget interface(&lan, connected, nullptr);
    const int before = timesLogged("uvo af blacklist flush");
    // Held, so that the flush is still running when its session is cut. It stays held until the
    // end, so any second flush in the log would be one sent again.
    sim->holdAnswer("uvo af blacklist flush", true);
    filter.button("Flush AF auto-blocklist")->click();
    QTRY_VERIFY_WITH_TIMEOUT(timesLogged("uvo af blacklist flush") == before + 1, patience);
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!filter.isBusy(), patience);
    QVERIFY2(logLines(filter).last().contains("the Adaptive Firewall blocklist"), qPrintable(logLines(filter).last()));
    QPointer<RestartProgress> hide = filter.progressWindow();
    QVERIFY(hide);
    QVERIFY(hide->textBrowser->toPlainText().contains("\"uvo af blacklist flush\""));
    // Stays -1 if the question is never shown, so the comparison below cannot pass by accident.
    int seenWhileAsked = -1;
    {
        // The count is taken while the question is up, because its event loop is where a repeated
        // flush could be sent. The answer No then makes sure that the interface itself sends
        // nothing.
        QuestionAnswerer no(QMessageBox::No, [&] { seenWhileAsked = timesLogged("uvo af blacklist flush"); });
        interface.button("Start")->click();
        QCOMPARE(no.asked, 1);
    }
    QCOMPARE(seenWhileAsked, before + 1);
    QVERIFY(!interface.isBusy());
    // The next command that runs on the command connection is its own.
    {
        QuestionAnswerer yes(QMessageBox::Yes, nullptr);
        interface.button("Start")->click();
        QCOMPARE(yes.asked, 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!interface.isBusy(), patience);
    QVERIFY(logged("uvo start lan"));
    QCOMPARE(timesLogged("uvo af blacklist flush"), before + 1);
    sim->holdAnswer("uvo af blacklist flush", false);
}

// The session lost while the question is shown: the Yes runs the command on a new one, once.
void TestControlPanel::questionOutlivesALostSession()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // Keeps the progress window from closing by itself; the test deletes it at the end.
    QSettings("zev", "gui").setValue("autoClose/rcdProgress", 0);
    auto *system = new TIRUVOSystem(connected, nullptr, QString());
    ApplControllerWidget panel(system, connected, nullptr);
    system->setParent(&panel);
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget first(&http1, connected, nullptr);
    // Without an open session on the command connection there would be nothing to lose while the
    // question is shown.
    useCommandConnection(first);
    const int before = timesLogged("uvo restart");
    {
        // Waits until every plink process of the window has ended before Yes is pressed, so the
        // command surely meets a dead connection and needs a new one.
        QuestionAnswerer yes(QMessageBox::Yes, [&] {
            sim->killSessions();
            QVERIFY(QTest::qWaitFor([&] { return sessionsGone(); }, patience));
        });
        panel.button("Restart")->click();
        QCOMPARE(yes.asked, 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QCOMPARE(logLines(panel).last(), QString("done."));
    // One more line and not two: the restart was neither lost nor sent again after reconnecting.
    QCOMPARE(timesLogged("uvo restart"), before + 1);
    delete panel.progressWindow();
}

// An abort of a command still waiting behind another sends nothing and says so; the other
// command runs on.
void TestControlPanel::abortBeforeSendingRunsNothing()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    // The proxies' restart waits behind http1's stop (a restart of all the components would
    // meet it: the door's look sees the stop run).
    TIRUVOProxiesRoot proxies(connected, QString());
    ApplControllerWidget panel(&proxies, connected, nullptr);
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget first(&http1, connected, nullptr);
    const int restarts = timesLogged("uvo restart");
    sim->holdAnswer("uvo stop", true);
    first.button("Stop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(logged("uvo stop http1"), patience);
    {
        QuestionAnswerer yes(QMessageBox::Yes, nullptr);
        panel.button("Restart")->click();
    }
    QPointer<RestartProgress> progress = panel.progressWindow();
    QVERIFY(progress);
    {
        // Needed just for the click on Abort, which asks once.
        ModalAnswerer yes(QMessageBox::Yes);
        progress->pbOk->click();
        QCOMPARE(yes.texts.size(), 1);
    }
    // Checked without waiting: nothing has been sent, so there is nothing on the appliance to stop
    // and the panel is free at once.
    QVERIFY(!panel.isBusy());
    QCOMPARE(logLines(panel).last(), QString("Aborted before \"uvo restart -a proxy\" was sent; nothing was run."));
    QVERIFY(!logLines(panel).contains("done."));
    sim->holdAnswer("uvo stop", false);
    QTRY_VERIFY_WITH_TIMEOUT(!first.isBusy(), patience);
    // The log of the command in front is complete and unmixed, so taking the other out of the
    // queue has not disturbed it.
    QCOMPARE(logLines(first), (QStringList{"uvo stop http1", "stop: http1 done", "done."}));
    QCOMPARE(timesLogged("uvo restart"), restarts);
}

// An abort of a running command stops it on the appliance and says so; never "done.".
void TestControlPanel::abortStopsTheRunningCommand()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    auto *system = new TIRUVOSystem(connected, nullptr, QString());
    ApplControllerWidget panel(system, connected, nullptr);
    system->setParent(&panel);
    const int restarts = timesLogged("uvo restart");
    sim->holdAnswer("uvo restart", true);
    {
        QuestionAnswerer yes(QMessageBox::Yes, nullptr);
        panel.button("Restart")->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(timesLogged("uvo restart") == restarts + 1, patience);
    QPointer<RestartProgress> progress = panel.progressWindow();
    QVERIFY(progress);
    {
        // Stays alive until the panel is free, so it also answers what may be asked while the stop
        // is under way.
        ModalAnswerer yes(QMessageBox::Yes);
        progress->pbOk->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    }
    const QString last = logLines(panel).last();
    QCOMPARE(last, QString("Aborted: \"uvo restart\" was stopped on Velkor."));
    QVERIFY(!logLines(panel).contains("done."));
    // Looks at what still runs on the appliance, since the message alone would not prove the stop.
    QVERIFY(!sim->runningCommands().join('\n').contains("uvo restart"));
    sim->holdAnswer("uvo restart", false);
}

// A command the appliance stays silent on can be given up after the bound; it is not sent
// again. (On a link hung before the click, the door's look on that session gets no answer and
// nothing is sent.)
void TestControlPanel::hungCommandIsGivenUp()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy smtp(connected, QString(), "smtp", "smtp-proxy", "proxy", QString());
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&smtp, connected, nullptr);
    ApplControllerWidget other(&http1, connected, nullptr);
    // Opens the session on the command connection first, so that the short bound below applies to
    // the held restart and not to a login.
    useCommandConnection(other);
    const int bound = LostCommand::answerBoundMsecs;
    // The bound is one static value for the whole program. Half a second brings the question up
    // quickly; the guard puts the old value back even if a check fails.
    LostCommand::answerBoundMsecs = 500;
    const auto restoreBound = qScopeGuard([&] { LostCommand::answerBoundMsecs = bound; });
    const int restarts = timesLogged("uvo restart smtp");
    sim->holdAnswer("uvo restart smtp", true);
    const auto resume = qScopeGuard([&] { sim->holdAnswer("uvo restart smtp", false); });
    {
        // Yes means giving the command up, so the panel becomes free while the command may still
        // run on the appliance.
        ModalAnswerer giveUp(QMessageBox::Yes);
        panel.button("Restart")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
        QVERIFY2(!giveUp.texts.isEmpty() && giveUp.texts.first().contains("Velkor does not answer"),
                 qPrintable(giveUp.texts.join('\n')));
    }
    const QString last = logLines(panel).last();
    QVERIFY2(last.contains("\"uvo restart smtp\"") && last.contains("component smtp"), qPrintable(last));
    QVERIFY(!logLines(panel).contains("done."));
    // Put back before the next command, which should have the normal time to answer.
    LostCommand::answerBoundMsecs = bound;
    other.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!other.isBusy(), patience);
    QCOMPARE(logLines(other).last(), QString("done."));
    QVERIFY(timesLogged("uvo restart smtp") <= restarts + 1);
    // The count is taken while the command is still held, and compared again after the release and
    // another command. Equal numbers show that neither of these sent it a second time.
    const int given = timesLogged("uvo restart smtp");
    sim->holdAnswer("uvo restart smtp", false);
    other.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!other.isBusy(), patience);
    QCOMPARE(timesLogged("uvo restart smtp"), given);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("uvo restart smtp").isEmpty(), patience);
}

// File > Reconnect ends a command of a hung link unconfirmed; it does not run after it.
void TestControlPanel::reconnectEndsAHungCommand()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy smtp(connected, QString(), "smtp", "smtp-proxy", "proxy", QString());
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&smtp, connected, nullptr);
    ApplControllerWidget other(&http1, connected, nullptr);
    useCommandConnection(other);
    const int stops = timesLogged("uvo stop smtp");
    // The link hangs once the command runs (before, the door's look there would refuse).
    sim->holdAnswer("uvo stop smtp", true);
    // The sessions are resumed before the hold is lifted, so that after a failed check nothing
    // stays frozen for the following tests.
    const auto resume = qScopeGuard([&] {
        sim->stopSessions(false);
        sim->holdAnswer("uvo stop smtp", false);
    });
    panel.button("Stop")->click();
    QVERIFY(panel.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter("uvo stop smtp").isEmpty(), patience);
    // From here on the link is silent without being closed, so the client cannot tell by itself
    // that something is wrong.
    sim->stopSessions(true);
    reconnectFromTheMenu();
    // The checks inside the helper return from the helper only, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    const QString last = logLines(panel).last();
    // The user closed the session himself, so the message must say so and must not speak of a lost
    // connection.
    QVERIFY2(last.startsWith("File > Reconnect closed the session while Velkor ran \"uvo stop smtp\"") &&
                 last.contains("the component smtp") && !last.contains("lost"),
             qPrintable(last));
    QVERIFY(!logLines(panel).contains("done."));
    other.button("Reload")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!other.isBusy(), patience);
    QCOMPARE(logLines(other).last(), QString("done."));
    QCOMPARE(timesLogged("uvo stop smtp"), stops + 1);
    // Its run ends before the next test's commands.
    sim->stopSessions(false);
    sim->holdAnswer("uvo stop smtp", false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("uvo stop smtp").isEmpty(), patience);
    // The window was shown for the menu; it is hidden again so that the next test starts as
    // before.
    connected->hide();
}

// The whole-system Restart, Abort, Yes; the command ignores TERM, so that the stop waits for
// its KILL, and the give-up bound passes meanwhile: a box shown takes the user's click, the
// stop's progress goes with the stop, and a question asked meanwhile finds no progress left.
void TestControlPanel::abortWhoseStopNeedsTheKill()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    auto *system = new TIRUVOSystem(connected, nullptr, QString());
    ApplControllerWidget panel(system, connected, nullptr);
    system->setParent(&panel);
    const int answerBound = LostCommand::answerBoundMsecs, stopBound = LostCommand::stopBoundMsecs;
    // One second passes well before the stop has ended, so the question whether to go on waiting
    // comes up while the stop is at work.
    LostCommand::answerBoundMsecs = 1000;
    // The stop itself gets the full patience, so that it is not given up before its KILL has
    // worked.
    LostCommand::stopBoundMsecs = patience;
    sim->holdAnswer("uvo restart", true);
    sim->ignoreTerm("uvo restart", true);
    const auto restore = qScopeGuard([&] {
        LostCommand::answerBoundMsecs = answerBound;
        LostCommand::stopBoundMsecs = stopBound;
        sim->ignoreTerm("uvo restart", false);
        sim->holdAnswer("uvo restart", false);
    });
    const int before = runs("uvo restart");
    {
        QuestionAnswerer sure(QMessageBox::Yes, nullptr);
        panel.button("Restart")->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(panel), patience);
    // The remote group may be known before the start is in the step log, and the process number is
    // read from that log next.
    QTRY_COMPARE_WITH_TIMEOUT(runs("uvo restart"), before + 1, patience);
    // The appliance's process of this run.
    auto restart = [&] { return starts("uvo restart").last().section(' ', 1, 1); };
    // Reads the process from /proc, which works because the simulator runs on this machine. A
    // missing file gives an empty line and counts as ended, and so does a zombie, state Z, whose
    // process has exited but has not been collected yet.
    auto alive = [](const QString &pid) {
        // "pid (name) STATE ...": the name may hold blanks and parentheses.
        QFile stat("/proc/" + pid + "/stat");
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        // For "4711 (sh) S 1" the last parenthesis is at index 8, and the state letter stands two
        // further on, at 10. Searching from the end skips parentheses within the name.
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.mid(close + 2, 1) != "Z";
    };
    QVERIFY(alive(restart()));
    QPointer<RestartProgress> progress = panel.progressWindow();
    QVERIFY(progress);
    bool progressAfterTheStop = false, stopping = false;
    UserAnswers boxes(
        [](const QString &text) {
            // No to "does not answer" keeps waiting, while Yes confirms the abort, so the stop is
            // seen through to its KILL.
            return text.contains("does not answer") ? QMessageBox::No : QMessageBox::Yes;
        },
        [&](const QString &text) {
            // The abort question marks the point from which the stop is under way. A question
            // about waiting that came earlier is answered at once, since no stop is running yet.
            if (!text.contains("does not answer")) {
                stopping = true;
                return;
            }
            // Asked while the stop runs, the user answers late: the stop has ended by then, and
            // its progress goes while this box is still shown (the client sees the end a little
            // after the appliance).
            if (stopping && QTest::qWaitFor([&] { return !alive(restart()); }, patience))
                progressAfterTheStop = !QTest::qWaitFor([] { return !progressShown(); }, patience);
        });
    progress->pbOk->click();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), patience);
    QVERIFY2(boxes.texts.filter("really want to abort").size() == 1, qPrintable(boxes.texts.join('\n')));
    QVERIFY2(boxes.unanswerable.isEmpty(), qPrintable(boxes.unanswerable.join('\n')));
    QVERIFY(!progressAfterTheStop);
    QVERIFY(!progressShown());
    QCOMPARE(logLines(panel).last(), QString("Aborted: \"uvo restart\" was stopped on Velkor."));
    // The TERM was ignored; the KILL ended it (a killed command logs no end).
    QCOMPARE(runs("uvo restart"), before + 1);
    // The empty end distinguishes the KILL from a TERM that worked, which would read "signal
    // TERM". The process is checked separately because an empty end could also mean that it still
    // runs.
    QCOMPARE(lastEnd("uvo restart"), QString());
    QVERIFY(!alive(restart()));
    delete panel.progressWindow();
}

// File > Reconnect to another appliance while a stop is held: the look at the cut command and
// "Connected system changed" do not stand over one another; the question takes the user's
// click once shown, and finds no progress of the look left after the look's end.
void TestControlPanel::reconnectToAChangedAppliance()
{
    if (!openAppliance())
        QSKIP("no simulated appliance here");
    TIRUVOProxy http1(connected, QString(), "http1", "http-proxy", "proxy", QString());
    ApplControllerWidget panel(&http1, connected, nullptr);
    useCommandConnection(panel);
    // Kept as bytes and written back by the guard, so that the appliance has its own identity
    // again after the test.
    const QByteArray id = sim->readFile(RUVOWidget::systemIdPath);
    // Changed after the window has connected and before the reconnect, so the window compares the
    // identity it knows with another one.
    sim->writeFile(RUVOWidget::systemIdPath, "VSID-0002-OTHER\n");
    sim->holdAnswer("uvo stop", true);
    const auto restore = qScopeGuard([&] {
        sim->holdAnswer("kill -0", false);
        sim->holdAnswer("uvo stop", false);
        sim->writeFile(RUVOWidget::systemIdPath, id);
    });
    panel.button("Stop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(runsThere(panel), patience);
    // The look at the cut stop lasts until the test lets it end: when the question has been
    // shown, or the reconnect has read the appliance's identity.
    sim->holdAnswer("kill -0", true);
    auto looksEnded = [&] {
        const QList<ApplianceSimulator::Step> looks = sim->steps(QRegularExpression("^kill -0 "));
        for (const ApplianceSimulator::Step &look : looks)
            if (!look.ended())
                return false;
        // With no look logged yet the answer is false, so a wait on this does not end before the
        // look has even begun.
        return !looks.isEmpty();
    };
    bool progressAfterTheLook = false;
    UserAnswers boxes(
        [](const QString &text) { return text.contains("does not answer") ? QMessageBox::No : QMessageBox::Ignore; },
        [&](const QString &text) {
            // Leaves without lifting the hold, because this box may come before the one the test
            // is about.
            if (text.contains("does not answer"))
                return;
            sim->holdAnswer("kill -0", false);
            // The look's progress goes while this box is still shown, once the client has seen
            // the end the appliance logged.
            if (QTest::qWaitFor(looksEnded, patience))
                progressAfterTheLook = !QTest::qWaitFor([] { return !progressShown(); }, patience);
        });
    // The second way to end the look. If the question waits for the look and the look waited for
    // the question alone, neither would come. The tasks are looked up before the reconnect, so the
    // one that reads the identity must exist already.
    for (SSHTaskEnBlock *task : connected->findChildren<SSHTaskEnBlock *>())
        if (task->commands.join('\n').contains(RUVOWidget::systemIdPath))
            connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
                    [&] { sim->holdAnswer("kill -0", false); });
    reconnectFromTheMenu();
    if (QTest::currentTestFailed())
        return;
    // Both are awaited together because the panel's end and the question may come in either order.
    // On a timeout the message shows the boxes and the log.
    QTRY_VERIFY2_WITH_TIMEOUT(!panel.isBusy() && boxes.texts.filter("another Velkor system").size() == 1,
                              qPrintable(boxes.texts.join('\n') + '\n' + logLines(panel).join('\n')), patience);
    // The boxes have been noted when shown, not when closed, so this waits until none is left
    // before the checks go on.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), patience);
    QVERIFY2(boxes.texts.filter("another Velkor system").size() == 1, qPrintable(boxes.texts.join('\n')));
    QVERIFY2(boxes.unanswerable.isEmpty(), qPrintable(boxes.unanswerable.join('\n')));
    QVERIFY(!progressAfterTheLook);
    QVERIFY(!progressShown());
    QVERIFY(connected->isVisible());
    const QString last = logLines(panel).last();
    // The stop was cut by the user's reconnect and was still held when the look found it, so the
    // message has to give both facts.
    QVERIFY2(last.startsWith("File > Reconnect closed the session while Velkor ran \"uvo stop http1\"") &&
                 last.contains("still runs"),
             qPrintable(last));
    // Released and awaited, so that the stop does not outlive the test that started it.
    sim->holdAnswer("uvo stop", false);
    QTRY_VERIFY_WITH_TIMEOUT(!lastEnd("uvo stop http1").isEmpty(), patience);
    connected->hide();
}

// Makes a QApplication before the test object, which the widgets need. The include after it is
// required because a class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestControlPanel)
#include "test_controlpanel.moc"
