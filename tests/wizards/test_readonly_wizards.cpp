// The wizards of an editor window opened read-only because another user holds the lock,
// on the simulated appliance reached the real way (plink to an OpenSSH server on
// 127.0.0.1): each entry says that nothing can be changed, no wizard opens, nothing runs on
// the appliance and the tree stays as it was.
#include "cml/llcfg.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/cmltree/pane_fixture.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshconnection.h"
#include "gui/wizards/gcmlwizard.h"
#include "gui/wizards/gcmlwizardoverview.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWizard>
#include <QtTest>

#include <memory>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// Each later test needs something from this tree: the `use-services` reference to `gw-cert` for
// the value editor, and the `id` entry of `ssl-params` for the item pane.
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\n"
                        "system gw {\n  hostname gw;\n"
                        "  shared-file gw-cert { path \"gw.pem\"; }\n"
                        "  shared-file gw-key { path \"gw.key\"; }\n"
                        "  ssl-params web { id gw-key gw-cert; }\n"
                        "  use-services gw-cert;\n}\n";
const QString refusal = QStringLiteral(
    "The configuration is opened read-only: the wizards cannot change it or run anything on Velkor.");

QAction *windowAction(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

}  // namespace

// The tests share one simulated appliance, one connection and one window, built in initTestCase
// and taken down in cleanupTestCase. The menu, overview and value editor tests pass their click to
// refusedWithoutChange, which compares the state before and after it. The item pane test instead
// checks that the buttons are disabled. As the window is shared, each test has to leave it usable
// for the next.
class TestReadOnlyWizards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wizardsOfTheMenu_data();
    void wizardsOfTheMenu();
    void overviewsCertificateButton();
    void sharedFileWizardOfAValueEditor();
    void certificateButtonsOfAnItemPane_data();
    void certificateButtonsOfAnItemPane();

private:
    // Runs `trigger` and checks that it gave the refusal alone and changed nothing.
    void refusedWithoutChange(const std::function<void()> &trigger);

    // Members are destroyed in reverse order, so the connection goes before the simulator it talks
    // to.
    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    // A QPointer, because the window is deleted by its own closing; it turns null then, which both
    // waits on it rely on.
    QPointer<GCMLWidget> window;
};

void TestReadOnlyWizards::initTestCase()
{
    QString why;
    // A skip here keeps the test functions from running, but cleanupTestCase still runs, with
    // `sim`, `owner` and `window` all empty.
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    installConfigWizards();
    START_SIMULATED_APPLIANCE(sim);
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    sim->writeFile(conf, tree);
    // The lock reply has to be in place before the window is constructed below, as opening the
    // configuration is what meets it.
    sim->writeFile("/.sim/cml.answers/l", "1\nRCSL-739-E Configuration locked by 'bob' (2024/03/07)\n");
    owner = connectTrusting(*sim, 60000);
    QVERIFY(owner);
    ScriptedAnswers lock({"Open read-only"});
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    // The wait also ends when the window disappears. The trailing `&& opened` turns that case into
    // a failure before `window` is used below.
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 60000) && opened);
    QVERIFY(!GCMLWidget::isEditable());
    QVERIFY(window->windowTitle().endsWith(" (read-only)"));
    window->show();
}

void TestReadOnlyWizards::cleanupTestCase()
{
    if (window) {
        // Answers a question that closing may raise, so that no box holds up the teardown.
        ScriptedAnswers boxes({"No"});
        window->kill();
        // The window goes through the event loop, so the wait has to spin it. A window that stays
        // is reported without a failure, and the rest of the teardown goes on.
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    // The window was given the raw pointer of this connection, so the connection is released after
    // the window.
    owner.reset();
    if (sim)
        sim->stopServer();
}

void TestReadOnlyWizards::refusedWithoutChange(const std::function<void()> &trigger)
{
    // Text, command count and modified flag together cover the tree and the appliance. The log
    // grows, so its old length serves as an offset: with 12 commands before and 12 after,
    // `mid(12)` is empty.
    const QByteArray before = llcfg.subtreeText(llcfg.root());
    const int commands = int(sim->commandLog().size());
    int wizards = 0;
    // A wizard that did open would be counted and rejected at once, so the test fails on the count
    // instead of waiting in a modal dialog.
    ShownDialogs shown([](QWidget *w) { return qobject_cast<QWizard *>(w) != nullptr; },
                       [&wizards](QWidget *w) {
                           ++wizards;
                           static_cast<QWizard *>(w)->reject();
                       });
    ScriptedAnswers boxes;
    trigger();
    // Comparing the whole list checks the wording and also that no second box followed.
    QCOMPARE(boxes.texts, QStringList{refusal});
    QCOMPARE(wizards, 0);
    QCOMPARE(sim->commandLog().mid(commands), QStringList());
    QCOMPARE(QByteArray(llcfg.subtreeText(llcfg.root())), before);
    QVERIFY(!llcfg.isModified());
}

void TestReadOnlyWizards::wizardsOfTheMenu_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"Generate CA and server certificates", "OpenVPN Remote Access Server",
                             "OpenVPN Network to Network", "TCP proxy to external network",
                             "TCP proxy to internal network"})
        QTest::newRow(text) << QString(text);
}

void TestReadOnlyWizards::wizardsOfTheMenu()
{
    QFETCH(QString, text);
    QAction *action = windowAction(window, text);
    QVERIFY(action);
    refusedWithoutChange([action] { action->trigger(); });
}

void TestReadOnlyWizards::overviewsCertificateButton()
{
    QAction *overviewAction = windowAction(window, "Overview of the wizards");
    QVERIFY(overviewAction);
    overviewAction->trigger();
    auto *overview = qobject_cast<GCMLWizardOverview *>(window->wizardOverview.data());
    QVERIFY(overview);
    // The overview has to be on screen before its button is clicked, since its visibility is
    // checked afterwards.
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    refusedWithoutChange([overview] { overview->btnGenCerts->click(); });
    // Nothing was done, so the overview stays for another choice.
    QVERIFY(overview->isVisible());
    overview->hide();
}

void TestReadOnlyWizards::sharedFileWizardOfAValueEditor()
{
    cml_node *reference = llcfg.findPath("gw.use-services", 0);
    QVERIFY(reference && reference->son);
    ElemEditor editor(reference->son, nullptr, nullptr, false, 0);
    QVERIFY(editor.sharedFileMenuWidget());
    // Fills the menu directly, without popping it up, so that its actions can be searched.
    editor.constructSharedFileSelectionMenu(editor.sharedFileMenuWidget());
    QAction *create = nullptr;
    for (QAction *a : editor.sharedFileMenuWidget()->actions())
        if (a->text() == "Create new shared-file")
            create = a;
    QVERIFY(create);
    refusedWithoutChange([create] { create->trigger(); });
    QCOMPARE(QString(reference->son->string), QString("gw-cert"));
}

void TestReadOnlyWizards::certificateButtonsOfAnItemPane_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("generate") << "Generate certificate";
    QTest::newRow("upload") << "Upload certificate";
}

// The certificate item's own buttons, which generate on the appliance or add sections, are
// not offered.
void TestReadOnlyWizards::certificateButtonsOfAnItemPane()
{
    QFETCH(QString, text);
    TIGCMLCfg *item = pane_fixture::find(window->rootItem(), "id", true);
    QVERIFY(item);
    window->treeView()->setCurrentIndex(window->model()->indexForItem(item, 0));
    // The pane is built after the row becomes current, so its buttons can be searched once
    // `detail` is set.
    QVERIFY(QTest::qWaitFor([item] { return !item->detail.isNull(); }, patience));
    QPushButton *button = nullptr;
    for (QPushButton *b : item->detail->findChildren<QPushButton *>())
        if (b->text() == text)
            button = b;
    // Checked apart from the enabled state, so that a renamed button is not taken for a disabled
    // one.
    QVERIFY(button);
    QVERIFY(!button->isEnabled());
}

QTEST_MAIN(TestReadOnlyWizards)
#include "test_readonly_wizards.moc"
