// Opens the remote file chooser as a destination on a display against the simulated
// appliance (real plink and sshd), a file still to be uploaded listed in it, types the
// whole path of an existing file in another directory than the one shown and presses OK.
// Over the question, a second chooser is asked the same once the connection is cut.
// Announces the choosers, the overwrite question and the message that Velkor could not be
// asked (announced_windows.h), answers them once its input closes. chooser_screen.sh takes
// the pictures.
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/shown_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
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
    // A directory of few entries: the row still to be uploaded shows beside a real one.
    sim.writeFile(QStringLiteral("/usr/local/velkor/upload/notes.txt"), "notes\n");
    // Names shown as they are: blanks at their edges, a line break, 8-bit bytes of either
    // encoding, none of them read as another.
    for (const QByteArray &name : {QByteArray(" notes.txt"), QByteArray("notes.txt "), QByteArray("nl\nname"),
                                   QByteArray("caf\xe9"), QByteArray("caf\xc3\xa9")})
        sim.writeFileBytes("/usr/local/velkor/upload/" + name, "odd\n");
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
    // The editor's manager, as an open editor holds it, with a file it is going to upload.
    RemoteFilesManager pending(&connection);
    pending.setNewFile(QStringLiteral("scheduled"), QStringLiteral("/usr/local/velkor/upload/scheduled.conf"));
    RemoteFilesManager::setEditorManager(&pending);
    auto listedIn = [](SelectRemoteFile &chooser, const QString &dir) {
        bool listed = false;
        QObject::connect(&chooser, &SelectRemoteFile::listed, &chooser,
                         [&listed, dir](const QString &path) { listed = path == dir; });
        chooser.show();
        return QTest::qWaitFor([&] { return listed; }, 120000);
    };
    SelectRemoteFile chooser(QStringLiteral("/usr/local/velkor/upload/upload.txt"), &connection, nullptr, true, true, QRegExp(),
                             QRegExp());
    chooser.move(0, 0);
    if (!listedIn(chooser, QStringLiteral("/usr/local/velkor/upload"))) {
        std::fprintf(stderr, "the chooser listed nothing\n");
        return 1;
    }
    chooser.lineEdit->setText(victim);

    int code = 1;
    bool asked = false;
    bool unasked = false;
    QPointer<QWidget> question;
    SelectRemoteFile cut(QStringLiteral("/usr/local/velkor/upload/upload.txt"), &connection, nullptr, true, true, QRegExp(),
                         QRegExp());
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = qobject_cast<QMessageBox *>(w);
                           if (!question) {
                               asked = true;
                               question = w;
                               w->move(580, 0);
                               // The second chooser, listed, then its connection gone.
                               cut.move(0, 520);
                               if (!listedIn(cut, QStringLiteral("/usr/local/velkor/upload")))
                                   return;
                               sim.cutConnections();
                               if (!QTest::qWaitFor([&] { return connection.state != SSHConnection::Connected; },
                                                    120000))
                                   return;
                               cut.lineEdit->setText(victim);
                               cut.accept();
                               box->button(QMessageBox::No)->click();
                               return;
                           }
                           unasked = true;
                           w->move(580, 520);
                           code = announceWindowsAndRun(app, {{"chooser", &chooser},
                                                              {"overwrite", question},
                                                              {"unasked_chooser", &cut},
                                                              {"unasked", w}});
                           box->button(QMessageBox::Ok)->click();
                       });
    chooser.accept();
    RemoteFilesManager::setEditorManager(nullptr);
    if (!asked || !unasked) {
        std::fprintf(stderr, asked ? "no message when Velkor could not be asked\n" : "no question before the overwrite\n");
        return 1;
    }
    // No keeps the chooser open; the unanswered check keeps the other one open; the file stays.
    if (!chooser.isVisible() || !cut.isVisible() || sim.readFile(victim) != "kept\n")
        return 1;
    return code;
}
