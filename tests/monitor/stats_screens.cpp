// Opens the statistics browser with a report and the document viewer with the release
// notes on a display against the simulated appliance (real plink and sshd), and announces
// them for stats_screen.sh, which takes their screenshots.
#include "gui/monitor/fileview.h"
#include "gui/monitor/statbrowser.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/page_text.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    if (!sim.startServerOrSay())
        return 1;
    const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim.port()), QString(), true);
    ModalAnswerer trust(QMessageBox::Yes);
    // The command log holds the fetches (cat) as well.
    sim.writeFile("/.sim/log-reads", "");
    // Reports whose names the tree shows as they are: a blank at the start, a line break,
    // an 8-bit name in either encoding.
    for (const QByteArray &name : {QByteArray(" lead.html"), QByteArray("lead.html"), QByteArray("evil\nx.html"),
                                   QByteArray("caf\xe9.html"), QByteArray("caf\xc3\xa9.html")})
        sim.writeFileBytes("/data/statistics/names/20251101/" + name, "<html><body>" + name.toHex() + "</body></html>");
    // A report whose picture is a link to a huge sparse file beside it: the read ends at its
    // bound, and the window says so.
    // It names 300 small pictures after it as well, more than a page may name: those past the
    // page's bound are refused, and the window says the last refusal.
    QByteArray parts;
    for (int i = 0; i < 300; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".png";
        sim.writeFile("/data/statistics/parts/20251101/" + QString::fromLatin1(name), QByteArray(64, 'x'));
        parts += "<img src='" + name + "' width='8' height='8'>";
    }
    sim.writeFile("/data/statistics/parts/20251101/device.html",
                  "<html><head><title>Linked picture</title></head><body><h1>Traffic</h1>"
                  "<p>The picture below is a link to a file of 3 GiB.</p>"
                  "<img src='b-big-link' width='200' height='80'><p>" + parts + "</p></body></html>");
    {
        QFile big(sim.hostPath("/data/statistics/parts/20251101/b-big-3g.bin"));
        if (!big.open(QIODevice::WriteOnly) || !big.resize(qint64(3) << 30))
            std::fprintf(stderr, "no large file\n");
        QFile::link("b-big-3g.bin", sim.hostPath("/data/statistics/parts/20251101/b-big-link"));
    }

    auto *browser = new StatBrowser(parameters, nullptr);
    browser->resize(1000, 560);
    browser->move(20, 20);
    browser->show();
    QTreeWidget *tree = browser->treeWidget;
    QTreeWidgetItem *report = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QTreeWidgetItemIterator it(tree); *it && !report; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String("/data/statistics/http/20251112/index.html"))
                report = *it;
        return report != nullptr;
    }, 120000);
    if (!report) {
        std::fprintf(stderr, "the statistics list did not arrive\n");
        return 1;
    }
    tree->expandAll();
    tree->setCurrentItem(report);
    if (!pageText(browser, [](const QString &text) { return text.contains("Clients of the day"); }).contains("Clients"))
        std::fprintf(stderr, "the report did not show\n");

    auto *refusing = new StatBrowser(parameters, nullptr);
    refusing->resize(1000, 400);
    refusing->move(20, 620);
    refusing->show();
    const QString device = QStringLiteral("/data/statistics/parts/20251101/device.html");
    QTreeWidgetItem *deviceReport = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QTreeWidgetItemIterator it(refusing->treeWidget); *it && !deviceReport; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == device)
                deviceReport = *it;
        return deviceReport != nullptr;
    }, 120000);
    if (deviceReport) {
        refusing->treeWidget->expandAll();
        refusing->treeWidget->setCurrentItem(deviceReport);
        (void)QTest::qWaitFor([&] { return refusing->statusbar->currentMessage().contains("parts."); }, 120000);
    } else {
        std::fprintf(stderr, "the device report was not listed\n");
    }

    SSHConnection connection(nullptr, 13);
    connection.connectToHost(parameters);
    FileView::execReleaseNotes(&connection, nullptr, false, FileView::releaseNotesDocuments(QString()));
    FileView *viewer = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<FileView *>(w))
            viewer = found;
    if (!viewer) {
        std::fprintf(stderr, "no document viewer\n");
        return 1;
    }
    viewer->resize(800, 480);
    viewer->move(1040, 20);
    if (!pageText(viewer, [](const QString &text) { return text.contains("release notes"); }).contains("release notes"))
        std::fprintf(stderr, "the release notes did not show\n");

    // A second viewer whose document's session went while it was fetched.
    FileView *lost = new FileView(&connection, nullptr, FileView::releaseNotesDocuments(QString()), true);
    lost->setWindowTitle(QStringLiteral("Release Notes"));
    lost->resize(800, 480);
    lost->move(1040, 540);
    lost->show();
    if (!pageText(lost, [](const QString &text) { return text.contains("release notes"); }).contains("release notes"))
        std::fprintf(stderr, "the second viewer's notes did not show\n");
    sim.holdAnswer(ApplianceSimulator::readStep("/usr/local/velkor/doc/VELKOR-CHANGES.txt"), true);
    lost->treeWidget->setCurrentItem(lost->treeWidget->topLevelItem(1));
    (void)QTest::qWaitFor([&] { return sim.commandLog().contains(ApplianceSimulator::readStep("/usr/local/velkor/doc/VELKOR-CHANGES.txt")); },
                          120000);
    sim.killSessions();
    QLabel *label = nullptr;
    if (!QTest::qWaitFor([&] { return (label = lost->findChild<QLabel *>("failureMessage")) && label->isVisible(); },
                         120000))
        std::fprintf(stderr, "the lost document was not said\n");
    sim.holdAnswer(ApplianceSimulator::readStep("/usr/local/velkor/doc/VELKOR-CHANGES.txt"), false);
    return announceWindowsAndRun(app, {{"statistics", browser}, {"refused-picture", refusing}, {"release-notes", viewer}, {"lost-release-note", lost}});
}
