// Opens the overview and the main page of each wizard of the certificates and shared files
// on a display, over an editor window opened from the simulated appliance (real plink and
// sshd); prints "window NAME ID" for each, then "ready", and ends when its standard input
// closes. wizard_screen.sh takes their screenshots.
#include "cml/llcfg.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/sshconnection.h"
#include "gui/wizards/certswizard.h"
#include "gui/wizards/certwizard.h"
#include "gui/wizards/sharedfilewizard.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/announced_windows.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>

namespace {

TIGCMLCfg *item(const char *path)
{
    cml_node *node = llcfg.findPath(path, 0);
    return TIGCMLCfg::itemOf(node);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    sim.writeFile("/usr/local/velkor/conf/velkor.cml",
                  "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n"
                  "  shared-file gw-cert { path \"gw.pem\"; }\n  shared-file gw-key { path \"gw.key\"; }\n"
                  "  ssl-params web { id gw-key gw-cert; }\n}\n");
    sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    if (!sim.startServerOrSay())
        return 1;
    initialiseEditorLibrary();
    installConfigWizards();
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    ModalAnswerer trust(QMessageBox::Yes);
    SSHConnection connection(nullptr, 5);
    connection.connectToHost(SSHConnectionParameters("127.0.0.1", QString::number(sim.port()), QString(), true));
    (void)QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 60000);
    auto *window = new GCMLWidget(nullptr, true, &connection, QString());
    bool opened = false;
    QObject::connect(window, &GCMLWidget::openedChanged, [&opened](bool on) { opened = on; });
    if (!QTest::qWaitFor([&] { return opened; }, 120000)) {
        std::fprintf(stderr, "the configuration did not open\n");
        return 1;
    }
    QList<QPair<QString, QWidget *>> windows;
    auto place = [&](const QString &name, QWidget *shown) {
        // Side by side: the display has no window manager to raise one for its picture.
        const int n = int(windows.size());
        shown->move(10 + (n % 3) * 740, 10 + (n / 3) * 780);
        shown->show();
        windows.append({name, shown});
    };
    window->gcmlWizardOverview();
    place("overview", window->wizardOverview);
    FileRights rights("root", "wheel", "644", window);
    auto *shared = new GCMLSharedFileWizard(window, &rights, true, item("gw"));
    place("sharedfile", shared);
    auto *certificate = new GCMLGenCertWizard(window, false, "web", QString(), item("gw.web"));
    place("certificate", certificate);
    auto *authority = new GCMLGenCertsWizard(window);
    place("authority", authority);
    auto *withPage = new GCMLGenCertsWizard(window);
    place("authority-certificate", withPage);
    {
        // A certificate page needs the CA files: chosen as the user would.
        ScriptedAnswers names({"CA-CERT_0"});
        ChooserAnswers files({}, {"/usr/local/velkor/conf|ca.pem", "/usr/local/velkor/conf|ca.key"});
        auto *ca = qobject_cast<GCMLGenCertsCAPage *>(withPage->page(0));
        ca->selectCertificate();
        ca->selectKey();
        withPage->buttonClicked(QWizard::CustomButton1);
    }
    return announceWindowsAndRun(app, windows);
}
