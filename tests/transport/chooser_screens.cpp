// Opens the remote file chooser as a destination on a display against the simulated
// appliance (real plink and sshd), types the whole path of an existing file in another
// directory than the one shown and presses OK; announces the chooser and the overwrite
// question (announced_windows.h), answers No once its input closes. chooser_screen.sh takes
// the pictures.
#include "gui/transport/selectremotefile.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/shown_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    if (!sim.startServerOrSay())
        return 1;
    const QString victim = QStringLiteral("/usr/local/velkor/conf/victim.cfg");
    sim.writeFile(victim, "kept\n");
    SSHConnection connection(nullptr, 5);
    {
        ModalAnswerer trust(QMessageBox::Yes);
        connection.connectToHost(SSHConnectionParameters("127.0.0.1", QString::number(sim.port()), QString(), true));
        if (!QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 120000)
            || connection.state != SSHConnection::Connected) {
            std::fprintf(stderr, "no connection\n");
            return 1;
        }
    }
    SelectRemoteFile chooser(QStringLiteral("/tmp/upload.txt"), &connection, nullptr, true, true, QRegExp(), QRegExp());
    bool listed = false;
    QObject::connect(&chooser, &SelectRemoteFile::listed, &chooser, [&](const QString &path) { listed = path == "/tmp"; });
    chooser.move(20, 20);
    chooser.show();
    if (!QTest::qWaitFor([&] { return listed; }, 120000)) {
        std::fprintf(stderr, "the chooser listed nothing\n");
        return 1;
    }
    chooser.lineEdit->setText(victim);

    int code = 1;
    bool asked = false;
    ShownDialogs question([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                          [&](QWidget *w) {
                              asked = true;
                              w->move(120, 160);
                              code = announceWindowsAndRun(app, {{"chooser", &chooser}, {"overwrite", w}});
                              if (auto *box = qobject_cast<QMessageBox *>(w))
                                  box->button(QMessageBox::No)->click();
                          });
    chooser.accept();
    if (!asked) {
        std::fprintf(stderr, "no question before the overwrite\n");
        return 1;
    }
    // No keeps the chooser open and the file as it was.
    if (!chooser.isVisible() || sim.readFile(victim) != "kept\n")
        return 1;
    return code;
}
