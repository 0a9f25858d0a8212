// The graphs of a system: what the manager makes of the appliance's "rrd" answers and
// keeps as favourites, one graph's picture, and the graph windows against the simulated
// appliance over the real plink (one "rrd graph" and one "cat" per picture a refresh).
#include "gui/monitor/rrdimage.h"
#include "gui/monitor/rrdmanager.h"
#include "gui/monitor/rrdwidget.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/fifo_guard.h"
#include "tests/monitor/hostile_reads.h"
#include "tests/kit/modal.h"
#include "tests/kit/patience.h"
#include "tests/kit/tooltips.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One answer of "rrd list", entry by entry, with the shapes the manager must cope with: both flags
// set, the first missing, letters that are not flags at all, a line without a name ("AD"), one
// without the space ("ADsys.none") and a name of three parts ("netif.em0.extra").
const QStringList listing = {"AD sys.sys", "-D proxy.http1", "AD proxy.http", "AD", "XX proxy.other",
                             "ADsys.none", "AD netif.em0.extra", "AD temp.cpu0", "AD pike.doderoz"};
// The two proxy lines stand apart with the sys line between them, so the test sees that types are
// grouped by their first word and keep the order of the answer: "traffic", then "sessions".
const QStringList graphLines = {"proxy.traffic", "sys.cpu", "proxy.sessions"};

// The size of what the label shows now, after zooming. Without a picture the pixmap is null and
// the size is 0 x 0, so a comparison fails plainly instead of crashing.
QSize pictureSize(RRDImage *image)
{
    return image->label()->pixmap().size();
}

} // namespace

// The tests come in two sorts. Some feed a manager by hand and need no connection; the others open
// windows on the one simulated appliance that initTestCase starts, and skip themselves when there
// is none. That appliance, the settings store and RRDWidget::graphZoom are shared by the whole
// run, so a test that sets an answer, holds one, replaces a picture or saves a zoom must undo it
// before the next test starts.
class TestGraphs : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    // Filled only once the simulated appliance runs. Tests that never connect pass an empty
    // SSHConnectionParameters instead and so work without it.
    SSHConnectionParameters parameters;

    // Compares whole lines, so the exact quoting and the order of arguments are part of the check.
    // It tells that a line is in the log, not when it came there; tests that need a fresh command
    // compare counts taken before and after.
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }

    // A manager loaded from the fixture lines, without an appliance.
    static void feed(RRDManager &manager)
    {
        // The three answers are handed over as if commands had ended, each with status 0. listDone
        // must come last: it ends the load and sends loaded(), so what the earlier two brought has
        // to be in place by then.
        manager.load(nullptr);
        manager.timesDone({"hour", "day"}, 0);
        manager.availableDone(listing, 0);
        manager.listDone(graphLines, 0);
    }

private slots:
    void initTestCase()
    {
        // Windows and managers read this same store. A favourite or zoom left by an earlier run
        // would change picture sizes and lists, so the run starts from nothing.
        QSettings("zev", "gui").clear();
        QString why;
        // Returning leaves sim null and the other tests running. A QSKIP here would skip the whole
        // class, including the tests that need no appliance.
        if (!canRunAppliance(&why))
            return;
        sim = std::make_unique<ApplianceSimulator>();
        QVERIFY(sim->isValid());
        QVERIFY2(sim->startServer(&why), qPrintable(why));
        sim->writeFile("/.sim/log-reads", "");
        parameters = applianceParameters(*sim);
        // The host key is trusted once, by a first connection.
        const auto first = connectTrusting(*sim, patience);
        QVERIFY(first);
        first->close(false, 0);
    }

    // Runs before every test and every data row. The zoom is static, so without this the row that
    // sets 200 would hand its doubled pictures to the next test, which expects 497 x 224.
    void init() { RRDWidget::graphZoom = 100; }

    void managerReadsTheListings()
    {
        RRDManager manager(nullptr, QString(), "h_22");
        // The spy has to exist before feed(), because loaded() is sent from inside the last call
        // there.
        QSignalSpy loaded(&manager, &RRDManager::loaded);
        feed(manager);
        QCOMPARE(loaded.count(), 1);
        QVERIFY(manager.isLoaded());
        QCOMPARE(manager.times(), QStringList({"hour", "day"}));
        // "-D proxy.http1" gives a data name although its first flag is missing.
        QCOMPARE(manager.dataNames(FamilyProxy, "http1"), QStringList{"proxy.http1"});
        QCOMPARE(manager.dataNames(FamilySys, "sys"), QStringList{"sys.sys"});
        QVERIFY(manager.isAvailable(FamilyProxy, "http"));
        // "XX proxy.other" and "ADsys.none" leave nothing behind: one has no valid flags, the
        // other no space to part the flags from the name.
        QVERIFY(!manager.isAvailable(FamilyProxy, "other"));
        QVERIFY(!manager.isAvailable(FamilySys, "none"));
        // Only the second field names the component; the whole name is the data name.
        QVERIFY(manager.isAvailable(FamilyNetif, "em0"));
        QVERIFY(manager.dataNames(FamilyNetif, "em0").isEmpty());
        // For these two families the component does not select. An empty one finds "temp.cpu0",
        // and "x", which no entry contains, still finds "pike.doderoz".
        QCOMPARE(manager.dataNames(FamilyTemperature, QString()), QStringList{"temp.cpu0"});
        QCOMPARE(manager.dataNames(FamilyPike, "x"), QStringList{"pike.doderoz"});
        QCOMPARE(manager.graphTypes("proxy"), QStringList({"traffic", "sessions"}));
        QCOMPARE(manager.graphTypes("sys"), QStringList{"cpu"});
        // Favourites count as available even while the list is empty; a window for them then shows
        // its own hint instead of saying that graphs are not available.
        QVERIFY(manager.isAvailable(FamilyFavorites, QString()));
        QVERIFY(manager.dataNames(FamilyFavorites, QString()).isEmpty());

        // Failed commands keep their lists, and the load says it failed; a failed lsgraph
        // still ends the load.
        QVERIFY(!manager.lastLoadFailed());
        // The second argument of each answer is the command's exit status. "AD sys.other" arrives
        // with status 1, so it must not enter the lists even though the line itself is well
        // formed.
        manager.load(nullptr);
        manager.timesDone({}, 1);
        manager.availableDone({"AD sys.other"}, 1);
        manager.listDone({}, 1);
        QCOMPARE(loaded.count(), 2);
        QVERIFY(manager.lastLoadFailed());
        QCOMPARE(manager.times(), QStringList({"hour", "day"}));
        QCOMPARE(manager.graphTypes("proxy"), QStringList({"traffic", "sessions"}));
        QCOMPARE(manager.dataNames(FamilySys, "sys"), QStringList{"sys.sys"});
        QVERIFY(manager.dataNames(FamilySys, "other").isEmpty());
    }

    void favoritesAreKeptPerSystem()
    {
        QSettings("zev", "gui").clear();
        {
            // Stored before any manager exists, so that master finds it when it loads. The other
            // two systems start without an entry.
            QSettings settings("zev", "gui");
            settings.setValue("RRDFavorites/h_22", QStringList{"sys.sys.cpu.day"});
        }
        {
            // All three share the key "h_22" and differ in the second argument, which is appended
            // to the settings key: "h_22" for the empty name, "h_22_fw2" for "fw2". The block
            // destroys the managers before the settings are read back, so the checks see what is
            // left after they are gone.
            RRDManager master(nullptr, QString(), "h_22");
            RRDManager member(nullptr, "fw2", "h_22");
            RRDManager unloaded(nullptr, "fw3", "h_22");
            feed(master);
            feed(member);
            QCOMPARE(master.favoriteList(), QStringList{"sys.sys.cpu.day"});
            QSignalSpy changed(&member, &RRDManager::favoritesChanged);
            QVERIFY(member.addFavorite("proxy.http.traffic.hour"));
            // A duplicate is refused with false and sends no signal, which is why the count below
            // stays at 1.
            QVERIFY(!member.addFavorite("proxy.http.traffic.hour"));
            QCOMPARE(changed.count(), 1);
            QVERIFY(member.addFavorite("sys.sys.cpu.day"));
            // Swapping goes by position: proxy at 0 and sys at 1 change places, and the new order
            // is what the list returns.
            member.swapFavorites(0, 1);
            QCOMPARE(member.favoriteList(), QStringList({"sys.sys.cpu.day", "proxy.http.traffic.hour"}));
            member.removeFavorite("sys.sys.cpu.day");
            // The first addition made it 1 and the second makes it 2, so neither the swap nor the
            // removal sends favoritesChanged. Code that must follow those two cannot rely on the
            // signal.
            QCOMPARE(changed.count(), 2);
            QVERIFY(master.addFavorite("sys.sys.cpu.week"));
        }
        // Each system wrote its own list; the one that never loaded wrote nothing.
        QSettings settings("zev", "gui");
        QCOMPARE(settings.value("RRDFavorites/h_22").toStringList(), QStringList({"sys.sys.cpu.day", "sys.sys.cpu.week"}));
        QCOMPARE(settings.value("RRDFavorites/h_22_fw2").toStringList(), QStringList{"proxy.http.traffic.hour"});
        // A manager that never loaded does not know what is saved. Writing its empty list would
        // wipe the favourites of a system whose graphs were simply not opened.
        QVERIFY(!settings.contains("RRDFavorites/h_22_fw3"));
        RRDManager again(nullptr, "fw2", "h_22");
        feed(again);
        QCOMPARE(again.favoriteList(), QStringList{"proxy.http.traffic.hour"});
    }

    // The fixture is 497 x 224 at 100 %. At 130 % that is 646.1 x 291.2, shown as 646 x 291, and
    // at 200 % exactly 994 x 448.
    void imageNamesAndPictures_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("100") << 100 << QSize(497, 224);
        QTest::newRow("130") << 130 << QSize(646, 291);
        QTest::newRow("200") << 200 << QSize(994, 448);
    }

    void imageNamesAndPictures()
    {
        QFETCH(int, zoom);
        QFETCH(QSize, shown);
        RRDManager manager(nullptr, "fw2", "k");
        feed(manager);
        // The name ends in a dot because the interval is appended to it: "proxy.http.traffic." and
        // "day" give the graph's full name. Texts shown before a picture arrives leave the dot
        // out.
        RRDImage image(nullptr, "proxy.http.traffic.", &manager, false);
        QCOMPARE(image.label()->text(), QString("Graph proxy.http.traffic"));
        QCOMPARE(image.label()->toolTip(), QString("Graph proxy.http.traffic"));
        QCOMPARE(image.graphName("day"), QString("proxy.http.traffic.day"));
        // graphName() remembers the interval it was last given, so an empty one repeats "day" from
        // the line before. Asking for a name therefore changes the image's state, and later
        // messages and file names use that interval.
        QCOMPARE(image.graphName(QString()), QString("proxy.http.traffic.day"));
        QFile fixture(QString(VELKOR_APPLIANCE_DIR) + "/graphs/graph.png");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray png = fixture.readAll();
        // The zoom is read when a picture arrives, so it is enough to set it before
        // refreshImage().
        RRDWidget::graphZoom = zoom;
        // Status 0 does not make the bytes a picture: what cannot be decoded leaves the label
        // without one.
        image.refreshImage(QByteArray("not a picture"), 0);
        QVERIFY(image.label()->pixmap().isNull());
        image.refreshImage(1, png, 0);
        QCOMPARE(pictureSize(&image), shown);
        // The interval comes from the last graphName() call and "at fw2" from the manager's
        // system. With an empty system name that part is left out, as favoriteImages() shows.
        QCOMPARE(image.label()->toolTip(), QString("day graph for proxy.http.traffic at fw2"));
        // Saving writes a picture that loads again.
        QTemporaryDir dir;
        const QString file = dir.filePath("g.png");
        // Set up before saveImage(), which does not return until its modal dialog is closed.
        onNextModal<QFileDialog>([&](QFileDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Save graph as..."));
            dialog->selectFile(file);
            // QFileDialog makes accept() protected while it is public in QDialog; the cast reaches
            // the same virtual method.
            static_cast<QDialog *>(dialog)->accept();
        });
        image.saveImage();
        QImage saved(file);
        // What is saved is the picture as shown, zoom included, not the one that was fetched: at
        // 200 % the file holds 994 x 448 pixels.
        QCOMPARE(saved.size(), shown);
        // A new file as the umask says; one replaced keeps its rights.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        // umask can be read only by setting it, so it was set to 0 and put back at once. With a
        // mask of 022, for instance, the expected rights are 0666 & ~022 = 0644.
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        const QString replaced = dir.filePath("old.png");
        QFile old(replaced);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(QFile::setPermissions(replaced, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        onNextModal<QFileDialog>([&](QFileDialog *dialog) {
            // The file exists, so the dialog would otherwise ask in a second modal box whether to
            // replace it, and accept() would wait for an answer nobody gives.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(replaced);
            static_cast<QDialog *>(dialog)->accept();
        });
        image.saveImage();
        QCOMPARE(QImage(replaced).size(), shown);
        // QFile::permissions() also reports the rights of the current user. Those bits are masked
        // out, since only owner, group and others were set above.
        QCOMPARE(QFile::permissions(replaced) & ~(QFile::ReadUser | QFile::WriteUser),
                 ownerOnly | QFile::ReadGroup | QFile::ReadOther);
        // The bytes are a good PNG but the status is 1, and the status wins: the picture gives way
        // to the error text.
        image.refreshImage(png, 1);
        QCOMPARE(image.label()->text(), QString("Error occured while retrieving image proxy.http.traffic.day.png."));
    }

    void favoriteImages()
    {
        RRDManager manager(nullptr, QString(), "k");
        // A favourite carries its interval as the fourth part of its name.
        // "sys.sys.cpu.week.extra" splits into the base "sys.sys.cpu." and "week", and the fifth
        // part is dropped.
        RRDImage image(nullptr, "sys.sys.cpu.week.extra", &manager, true);
        QCOMPARE(image.base(), QString("sys.sys.cpu."));
        QCOMPARE(image.favoriteEntry(), QString("sys.sys.cpu.week"));
        // A favourite's own interval beats the one asked for, until clearInterval() lets "day"
        // through. defaultFavoriteInterval() then brings "week" back, so the original is kept
        // beside the current one.
        QCOMPARE(image.graphName("day"), QString("sys.sys.cpu.week"));
        image.clearInterval();
        QCOMPARE(image.graphName("day"), QString("sys.sys.cpu.day"));
        image.defaultFavoriteInterval();
        QCOMPARE(image.graphName(QString()), QString("sys.sys.cpu.week"));
        QFile fixture(QString(VELKOR_APPLIANCE_DIR) + "/graphs/graph.png");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        image.refreshImage(fixture.readAll(), 0);
        QCOMPARE(image.label()->toolTip(), QString("week graph for sys.sys.cpu"));
        QStringList menu;
        for (QAction *a : image.label()->actions())
            menu << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(menu, QStringList({"&Save image as...", "Move &up", "Move &down", "&Remove graph from favorites", "-",
                                    "Set current graph interval", "Set all graphs interval", "-",
                                    "R&edownload graph list"}));
    }

    void proxyGraphsOnTheAppliance()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        RRDManager manager(nullptr, QString(), "k");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        QCOMPARE(window.windowTitle(), QString("Velkor GUI: Graphs for http"));
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        // Pictures come in the order of the images, so once the last one is there the first has
        // been dealt with too. Other tests wait on image 1 for the same reason.
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QCOMPARE(window.graphsDirectory(), QString("/data/rrd/"));
        QVERIFY(logged("rrd time") && logged("rrd list") && logged("rrd lsgraph"));
        QVERIFY(logged("rrd graph proxy.http.traffic.hour proxy.http.sessions.hour"));
        QVERIFY(logged(ApplianceSimulator::readStep("/data/rrd/proxy.http.traffic.hour.png")));
        QVERIFY(logged(ApplianceSimulator::readStep("/data/rrd/proxy.http.sessions.hour.png")));
        // The two fixtures differ in size, 497 x 224 for traffic and 300 x 120 for sessions. From
        // here on the size tells which picture landed on which image.
        QCOMPARE(pictureSize(window.imageList().at(0)), QSize(497, 224));
        QCOMPARE(pictureSize(window.imageList().at(1)), QSize(300, 120));
        QCOMPARE(window.intervalBox()->count(), 5);
        QCOMPARE(window.zoomBox()->currentText(), QString("100 %"));

        // A refresh sent before a rebuild puts none of its pictures on the new images.
        sim->holdAnswer("rrd graph proxy.http.traffic.day", true);
        // A hold matches the beginning of a command. The refresh before the rebuild starts with
        // traffic.day; the one after it starts with sessions.hour, because the rebuild reverses
        // the graphs and goes back to the first interval. Each can so be released on its own.
        sim->holdAnswer("rrd graph proxy.http.sessions.hour", true);
        // No task may be left here, or findChild() below could pick up one from the first refresh
        // instead of the one for "day".
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<SSHTaskEnBlock *>().isEmpty(), patience);
        window.setSelectedInterval("day");
        QCOMPARE(window.intervalBox()->currentText(), QString("day"));
        // The pointer turns null when the task is deleted, which is how the test learns that the
        // old refresh has run to its end.
        QPointer<SSHTaskEnBlock> old = window.findChild<SSHTaskEnBlock *>();
        QVERIFY(old);
        QTRY_VERIFY_WITH_TIMEOUT(logged("rrd graph proxy.http.traffic.day proxy.http.sessions.day"), patience);
        // A new list in the other order makes the window rebuild its images while the old refresh
        // still waits for its answer.
        manager.listDone({"proxy.sessions", "proxy.traffic"}, 0);
        QCOMPARE(window.imageList().size(), 2);
        QCOMPARE(window.imageList().at(0)->base(), QString("proxy.http.sessions."));
        // The rebuild starts again from the first interval and refreshes at once.
        QCOMPARE(window.currentIntervalText(), QString("hour"));
        sim->holdAnswer("rrd graph proxy.http.traffic.day", false);
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), patience);
        // The new refresh is still held, so a picture here could come only from the old one.
        // Without the second hold this check would prove nothing.
        QVERIFY(window.imageList().at(0)->label()->pixmap().isNull());
        QVERIFY(window.imageList().at(1)->label()->pixmap().isNull());
        sim->holdAnswer("rrd graph proxy.http.sessions.hour", false);
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QCOMPARE(pictureSize(window.imageList().at(0)), QSize(300, 120));
        QCOMPARE(pictureSize(window.imageList().at(1)), QSize(497, 224));

        // Refresh after refresh, no task stays behind.
        for (int round = 0; round < 12; ++round) {
            // Even rounds choose "month" and odd ones "week", so each round really changes the
            // interval and starts a refresh.
            window.setSelectedInterval(round % 2 ? "week" : "month");
            QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<SSHTaskEnBlock *>().isEmpty(), patience);
            QVERIFY(window.currentConnection()->taskQueue.size() <= 1);
        }

        // A zoom applies with the next pictures, and is kept.
        window.zoomBox()->setCurrentIndex(1);
        window.setZoom();
        QCOMPARE(RRDWidget::graphZoom, 130);
        QCOMPARE(QSettings("zev", "gui").value("ruvo/graph_zoom").toInt(), 130);
        // Image 1 is traffic since the rebuild: 497 x 224 at 130 % gives 646 x 291.
        QTRY_COMPARE_WITH_TIMEOUT(pictureSize(window.imageList().at(1)), QSize(646, 291), patience);
        window.focusOut();
        // A window takes its zoom from this setting, so leaving it would enlarge the pictures of
        // later tests.
        QSettings("zev", "gui").remove("ruvo/graph_zoom");
    }

    void namesFromTheApplianceAreOneWord()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        // A quote, a space and a command substitution: unquoted, the appliance's shell would split
        // the name or run what is in the brackets.
        const QString component = "a'b $(id)";
        sim->setAnswer("rrd list", 0, "AD proxy." + component.toUtf8() + "\n");
        RRDManager manager(nullptr, QString(), "odd");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, component);
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        // The list has been read by now, since the images are built from it. The canned answer
        // must go before another test's manager asks.
        sim->clearAnswer("rrd list");
        QVERIFY(logged("rrd graph proxy.a\\'b\\ \\$\\(id\\).traffic.hour proxy.a\\'b\\ \\$\\(id\\).sessions.hour"));
        QVERIFY(logged(ApplianceSimulator::readStep("/data/rrd/proxy.a\\'b\\ \\$\\(id\\).sessions.hour.png")));
        window.focusOut();
    }

    // A graph's name is text wherever it is shown: a name that is markup naming a FIFO of the
    // workstation neither opens it from the graph's tooltip nor from the favourites' box.
    void graphNamesAreShownAsText()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        FifoGuard fifo;
        QVERIFY(fifo.isValid());
        // The entity and the image tag are there to make text look rich to Qt. A label that took
        // them for markup would load the picture and so open the FIFO.
        const QString type = "evil&lt;<img src=\"" + fifo.path + "\">";
        sim->setAnswer("rrd lsgraph", 0, "proxy." + type.toUtf8() + "\n");
        RRDManager manager(nullptr, QString(), "markup");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.show();
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 1, patience);
        sim->clearAnswer("rrd lsgraph");
        // Only the beginning is compared, because the rest of the name is quoted for the shell in
        // the log.
        auto refreshed = [&] {
            const QStringList log = sim->commandLog();
            return std::any_of(log.begin(), log.end(),
                               [](const QString &line) { return line.startsWith("rrd graph proxy.http.evil"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(refreshed(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<SSHTaskEnBlock *>().isEmpty(), patience);
        const QString name = "proxy.http." + type;

        // The mouse rests on the graph; its tip is drawn.
        QLabel *graph = window.imageList().at(0)->label();
        QLabel *tip = restOn(graph, QPoint(5, 5));
        QVERIFY(tip);
        // The tip must hold the whole name, tag and entity included, and be plain text, so that Qt
        // draws these characters instead of interpreting them.
        QVERIFY2(tip->text().contains(name), qPrintable(tip->text()));
        QCOMPARE(tip->textFormat(), Qt::PlainText);

        // Made before the action is triggered, since the message box is modal and something has to
        // answer it. It also keeps each box's text and format for the checks below.
        ModalAnswerer answers;
        QAction *add = nullptr;
        for (QAction *action : graph->actions())
            if (action->text() == "&Add graph to favorites")
                add = action;
        QVERIFY(add);
        add->trigger();
        QCOMPARE(answers.texts, QStringList{"The graph type " + name + ".hour was added to the favorite graphs."});
        QCOMPARE(answers.formats, QList<Qt::TextFormat>{Qt::PlainText});
        QCOMPARE(fifo.opened(), 0);
        window.focusOut();
    }

    void messagesInPlaceOfGraphs_data()
    {
        QTest::addColumn<QList<int>>("families");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("message");
        QTest::newRow("proxy not listed") << QList<int>{FamilyProxy, FamilySys} << "ftp"
                                          << "Graphs are not enabled for proxy ftp. Enable monitoring for the proxy.";
        // The list has proxy.http but no sys.http. The families are tried in order and the first
        // one missing decides the message, though graphs exist for the second.
        QTest::newRow("first unavailable decides") << QList<int>{FamilySys, FamilyProxy} << "http"
                                                   << "Graphs are not available for system component http.";
        QTest::newRow("no favourites") << QList<int>{FamilyFavorites} << "fw"
                                       << "You have no favorite graphs. You can add graphs to favorites by selecting "
                                          "Add to favorites option from their context menu.";
    }

    void messagesInPlaceOfGraphs()
    {
        QFETCH(QList<int>, families);
        QFETCH(QString, component);
        QFETCH(QString, message);
        RRDManager manager(nullptr, QString(), "empty");
        feed(manager);
        RRDWidget window(nullptr, nullptr, SSHConnectionParameters(), &manager, families, component);
        // The manager is already loaded, so the window can be built from its lists with empty
        // connection parameters.
        window.initialize();
        auto *label = window.column()->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), message);
        QVERIFY(window.column()->findChild<QPushButton *>());
        // In place of graphs the window has the message and a button, but no interval box. Code
        // that uses intervalBox() must expect null here.
        QVERIFY(!window.intervalBox());
    }

    void favoritesWindow()
    {
        RRDManager manager(nullptr, QString(), "fav");
        feed(manager);
        RRDWidget graphs(nullptr, nullptr, SSHConnectionParameters(), &manager, {FamilyProxy}, "http");
        // Both windows hang on the same manager, so what is added in one reaches the other through
        // it.
        RRDWidget favorites(nullptr, nullptr, SSHConnectionParameters(), &manager, {FamilyFavorites}, "fw");
        QCOMPARE(favorites.windowTitle(), QString("Velkor GUI: Favorite graphs"));
        graphs.initialize();
        favorites.initialize();
        ModalAnswerer answers;
        // As a refresh would, the graphs learn the window's interval.
        for (RRDImage *image : graphs.imageList())
            image->graphName(graphs.currentIntervalText());
        // Three calls, two additions: the last repeats sessions.hour and only brings the message
        // that it is already there.
        graphs.imageList().at(0)->addToFavorites();
        graphs.imageList().at(1)->addToFavorites();
        graphs.imageList().at(1)->addToFavorites();
        QCOMPARE(answers.texts, QStringList({"The graph type proxy.http.traffic.hour was added to the favorite graphs.",
                                             "The graph type proxy.http.sessions.hour was added to the favorite graphs.",
                                             "Current graph type is already in the favorite graphs."}));
        // The favourites window rebuilt on each addition.
        QCOMPARE(favorites.imageList().size(), 2);
        QCOMPARE(favorites.intervalBox()->itemText(0), QString("--- favorite intervals ---"));
        RRDImage *first = favorites.imageList().at(0);
        QLabel *top = first->label();
        favorites.moveFavoriteDown(first);
        QCOMPARE(favorites.imageList().at(1), first);
        // The image object keeps its graph and changes its place, and gets the label of that
        // place. A label pointer taken before a move therefore does not follow the graph.
        QVERIFY(first->label() != top);
        QCOMPARE(manager.favoriteList(), QStringList({"proxy.http.sessions.hour", "proxy.http.traffic.hour"}));
        // The image is now last, so moving it down is refused, as is moving the first one up.
        // mid(3) passes over the three messages from the additions.
        favorites.moveFavoriteDown(first);
        favorites.moveFavoriteUp(favorites.imageList().at(0));
        QCOMPARE(answers.texts.mid(3), QStringList({"The selected graph is already at the bottom!",
                                                    "The selected graph is already at the top!"}));
        favorites.removeFromFavorites(first);
        QCOMPARE(favorites.imageList().size(), 1);
        QCOMPARE(manager.favoriteList(), QStringList{"proxy.http.sessions.hour"});
    }

    void systemGraphsPages()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        RRDManager manager(nullptr, QString(), "sys");
        RRDSystemWidget window(nullptr, nullptr, parameters, &manager, "fw");
        QCOMPARE(window.windowTitle(), QString("Velkor GUI: System graphs"));
        // The pages are made on the first focusIn(), not by the constructor, so until then
        // pageTabs() is null.
        QVERIFY(!window.pageTabs());
        window.focusIn();
        QTabWidget *pages = window.pageTabs();
        QVERIFY(pages);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QString("S&ystem graphs"));
        QCOMPARE(pages->tabText(1), QString("&Cluster graphs"));
        QCOMPARE(pages->tabText(2), QString("&Favorite graphs"));
        auto page = [&](int i) { return qobject_cast<RRDWidget *>(pages->widget(i)); };
        QVERIFY(page(0)->active && !page(2)->active);
        QTRY_VERIFY_WITH_TIMEOUT(page(0)->imageList().size() == 2, patience);
        QCOMPARE(page(0)->imageList().at(0)->base(), QString("sys.sys.cpu."));
        QTRY_VERIFY_WITH_TIMEOUT(!page(0)->imageList().at(1)->label()->pixmap().isNull(), patience);
        window.focusIn();
        // A second focusIn() must keep the pages; new ones would lose the chosen tab and the
        // pictures.
        QCOMPARE(window.pageTabs(), pages);
        pages->setCurrentIndex(2);
        // Only the page in front is active. Changing the tab stops one page and starts the other.
        QVERIFY(!page(0)->active && page(2)->active);
        // The cluster page was never in front and is built all the same, so being built and being
        // active are separate states.
        QVERIFY(page(1)->isBuilt());
        QCOMPARE(page(1)->imageList().size(), 2);
        window.focusOut();
        QVERIFY(!page(2)->active);
    }

    void picturesArePngOnly()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        // A file of this machine that a picture in another format names.
        QTemporaryDir local;
        const QString secret = local.filePath("secret.png");
        QVERIFY(QFile::copy(QString(VELKOR_APPLIANCE_DIR) + "/graphs/graph.png", secret));
        // Non-blocking, so that the read at the end returns -1 at once when no event is queued
        // instead of waiting for one.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        // Watched only after the copy is made, otherwise the test's own opening of the file would
        // be among the events.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(secret).constData(), IN_OPEN | IN_ACCESS) >= 0);
        const auto restore = qScopeGuard([this] { QFile::remove(sim->hostPath("/.sim/graphs/traffic.png")); });
        // The file keeps the name traffic.png but holds an SVG that names the local file twice, as
        // a bare path and as a file address, so either way of resolving it would show up in the
        // watch.
        sim->writeFile("/.sim/graphs/traffic.png",
                       QString("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='200' height='100'>"
                               "<image x='0' y='0' width='100' height='100' xlink:href='%1'/>"
                               "<image x='100' y='0' width='100' height='100' xlink:href='file://%1'/></svg>")
                           .arg(secret)
                           .toUtf8());
        RRDManager manager(nullptr, QString(), "svg");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        // The second picture, a PNG, comes after the first: that one is not drawn, and the
        // window says so.
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QVERIFY(window.imageList().at(0)->label()->pixmap().isNull());
        QCOMPARE(window.imageList().at(0)->label()->text(),
                 QString("The picture of graph proxy.http.traffic.hour is not shown: it is no PNG image."));
        QVERIFY(logged(ApplianceSimulator::readStep("/data/rrd/proxy.http.traffic.hour.png")));
        char events[4096];
        // Read only after both pictures were handled. -1 means that the queue is empty: nothing
        // opened or read the file while the first picture was refused.
        QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1));
        window.focusOut();
    }

    void aLostSessionIsSaidAndActionsReconnect()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        RRDManager manager(nullptr, QString(), "lost");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.createToolBar("Toolbar", DWPeriodic::periodicToolBarItems(&window));
        window.show();
        window.activateWindow();
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        // The session is to be cut with no task under way, so that the notice comes from the lost
        // connection and not from a refresh broken off halfway.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<SSHTaskEnBlock *>().isEmpty(), patience);
        QLabel *notice = window.notCurrentNotice();
        QVERIFY(notice && notice->isHidden());
        QCOMPARE(pictureSize(window.imageList().at(0)), QSize(497, 224));

        // The session ends, as in a network break, and the appliance's picture changes.
        sim->cutConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isHidden(), patience);
        QVERIFY(notice->text().contains("not current"));
        const auto restore = qScopeGuard([this] { QFile::remove(sim->hostPath("/.sim/graphs/traffic.png")); });
        // Traffic now has the sessions picture. The change from 497 x 224 to 300 x 120 proves a
        // new fetch; with the same picture an old one left on the label would pass as well.
        sim->writeFile("/.sim/graphs/traffic.png", sim->readFile("/.sim/graphs/sessions.png"));
        // Start, on the window's tool bar, connects again and refreshes.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->window() == &window,
                                 patience);
        auto *start = window.findChild<QAction *>("startStop");
        QVERIFY(start);
        // The action is a toggle. If it is on, it is first switched off, so that the next trigger
        // is certain to be a start.
        if (start->isChecked())
            start->trigger();
        start->trigger();
        QVERIFY(start->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(pictureSize(window.imageList().at(0)), QSize(300, 120), patience);
        QVERIFY(notice->isHidden());

        // Once more; a new interval connects again as well.
        sim->cutConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isHidden(), patience);
        const QString days = "rrd graph proxy.http.traffic.day proxy.http.sessions.day";
        // An earlier test sends this same line, so only the increase counts: exactly one command
        // for one change of interval.
        const int sent = sim->commandLog().count(days);
        QTest::keyClick(window.intervalBox(), Qt::Key_Down);
        QCOMPARE(window.currentIntervalText(), QString("day"));
        QTRY_COMPARE_WITH_TIMEOUT(sim->commandLog().count(days), sent + 1, patience);
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), patience);
        window.focusOut();
    }

    // A small PNG of a huge picture is not decoded (at 200 % it would take half a gigabyte),
    // and the window says why; a picture of a graph's size is drawn at the same zoom.
    void hugePicturesAreRefused()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        // At one bit a pixel this is 700 bytes a row, under 4 MB in all, and being blank it packs
        // into very little. Decoded at 200 % it would be 11200 x 11200 pixels of four bytes, about
        // 500 MB.
        QImage huge(5600, 5600, QImage::Format_Mono);
        huge.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && huge.save(&buffer, "PNG"));
        // Shows that the number of bytes is not what gets the picture refused; only its dimensions
        // can be.
        QVERIFY(png.size() < 100000);
        const auto restore = qScopeGuard([this] { QFile::remove(sim->hostPath("/.sim/graphs/traffic.png")); });
        sim->writeFile("/.sim/graphs/traffic.png", png);
        // Set before the window is made, which takes its zoom from here and not from the 100 that
        // init() put into graphZoom. The second picture then measures 600 x 240, twice 300 x 120.
        QSettings("zev", "gui").setValue("ruvo/graph_zoom", 200);
        const auto zoomBack = qScopeGuard([] { QSettings("zev", "gui").remove("ruvo/graph_zoom"); });
        RRDManager manager(nullptr, QString(), "huge");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QCOMPARE(pictureSize(window.imageList().at(1)), QSize(600, 240));
        QVERIFY(window.imageList().at(0)->label()->pixmap().isNull());
        QCOMPARE(window.imageList().at(0)->label()->text(),
                 QString("The picture of graph proxy.http.traffic.hour is not shown: at 5600 x 5600 pixels (200 %) it "
                         "is larger than a graph may be."));
        window.focusOut();
    }

    // A graph's picture is read up to the bound on the appliance itself: a picture that is a
    // link to a large file or to a device, that grows or turns into a device after the check,
    // or one of endless content, is refused with a word at the bound; one whose read the
    // appliance lost fails. Nothing of it runs on, and the next picture shows.
    void picturesEndAtTheBound_data() { hostile_reads::addRows(); }

    void picturesEndAtTheBound()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        QFETCH(int, kind);
        QFETCH(QString, said);
        // The bound is static and outlives this test, so the guard below resets it with 0 along
        // with the canned answer and the prepared file.
        BoundedRead::setPartBound(hostile_reads::bound);
        const QString path = "/data/rrd/proxy.http.traffic.hour.png";
        // The graphs stay as the test lays them out.
        sim->setAnswer("rrd graph", 0, "");
        const auto clear = qScopeGuard([&] {
            BoundedRead::setPartBound(0);
            sim->clearAnswer("rrd graph");
            hostile_reads::clear(*sim, path);
        });
        // Counted before the window exists, so that reads of this path by earlier tests or rows
        // are not taken for the one to be held and changed.
        const qsizetype reads = sim->steps(hostile_reads::readOf(path)).size();
        QVERIFY(hostile_reads::prepare(*sim, kind, path));
        // "self" is whichever process opens the link, so the reader on the appliance gets its own
        // page map.
        if (kind == hostile_reads::PageMap)
            QVERIFY(QFile::link("/proc/self/pagemap", sim->hostPath(path)));
        // "rrd graph" answers without drawing anything here, so the second picture must be laid
        // out beforehand. QFile::copy() does not overwrite, hence the removal first.
        QFile::remove(sim->hostPath("/data/rrd/proxy.http.sessions.hour.png"));
        QVERIFY(QFile::copy(QString(VELKOR_APPLIANCE_DIR) + "/graphs/sessions.png",
                            sim->hostPath("/data/rrd/proxy.http.sessions.hour.png")));
        RRDManager manager(nullptr, QString(), "bounded");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        QVERIFY(hostile_reads::changeWhileHeld(*sim, kind, path, reads));
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QCOMPARE(pictureSize(window.imageList().at(1)), QSize(300, 120));
        QVERIFY(window.imageList().at(0)->label()->pixmap().isNull());
        // An empty word in the row stands for a read that failed and gives the general error text;
        // any other is the reason for refusing the picture and is put into the sentence.
        QCOMPARE(window.imageList().at(0)->label()->text(),
                 said.isEmpty() ? QString("Error occured while retrieving image proxy.http.traffic.hour.png.")
                                : "The picture of graph proxy.http.traffic.hour is not shown: it " + said + ".");
        QTRY_VERIFY2_WITH_TIMEOUT(hostile_reads::stillRunning(*sim, path).isEmpty(),
                                  qPrintable(hostile_reads::stillRunning(*sim, path).join('\n')), patience);
        window.focusOut();
    }

    // "Redownload graph list" after the session went connects again and lists the graphs;
    // a load whose session goes keeps the lists it had, and says so: a graph tab opened
    // after it still shows the system's graphs.
    void redownloadAfterALostSession()
    {
        if (!sim)
            QSKIP("no simulated appliance");
        RRDManager manager(nullptr, QString(), "redownload");
        RRDWidget window(nullptr, nullptr, parameters, &manager, {FamilyProxy}, "http");
        window.show();
        window.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(window.imageList().size() == 2, patience);
        QTRY_VERIFY_WITH_TIMEOUT(!window.imageList().at(1)->label()->pixmap().isNull(), patience);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<SSHTaskEnBlock *>().isEmpty(), patience);
        // Looked up afresh on each use: a rebuild makes new images with new actions, so a pointer
        // kept across one could be stale.
        auto redownload = [&window] {
            for (QAction *action : window.imageList().at(0)->label()->actions())
                if (action->text() == "R&edownload graph list")
                    return action;
            // Both returns of the lambda must have the same type, and a bare nullptr would not be
            // a QAction pointer.
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(redownload());

        sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(!window.notCurrentNotice()->isHidden(), patience);
        const int lists = int(sim->commandLog().count("rrd list"));
        // The old images still have their pictures, so waiting for pictures alone would succeed at
        // once. The higher generation shows that the window was built again.
        const int built = window.generation();
        redownload()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(int(sim->commandLog().count("rrd list")), lists + 1, patience);
        // Built again from the new lists, and refreshed.
        QTRY_VERIFY_WITH_TIMEOUT(window.generation() > built && window.imageList().size() == 2
                                     && !window.imageList().at(1)->label()->pixmap().isNull(),
                                 patience);
        QVERIFY(window.notCurrentNotice()->isHidden());
        QVERIFY(!window.findChild<QLabel *>("listNotRead"));

        // The session goes while the appliance answers the list: the lists stay.
        sim->holdAnswer("rrd list", true);
        redownload()->trigger();
        // The command has reached the appliance and its answer is held, so the session ends in the
        // middle of the load and not before it.
        QTRY_COMPARE_WITH_TIMEOUT(int(sim->commandLog().count("rrd list")), lists + 2, patience);
        sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QLabel *>("listNotRead"), patience);
        // Released before the next window opens, as a further "rrd list" would otherwise wait on
        // the hold.
        sim->holdAnswer("rrd list", false);
        QCOMPARE(window.imageList().size(), 2);
        // A new window on the same manager has nothing but the manager's lists to build from. Had
        // the broken load emptied them, it would show the message that graphs are not available
        // instead of two images.
        RRDWidget cluster(nullptr, nullptr, parameters, &manager, {FamilyPike, FamilyHostmon}, "doderoz");
        cluster.focusIn();
        QTRY_VERIFY_WITH_TIMEOUT(cluster.imageList().size() == 2, patience);
        for (QLabel *label : cluster.findChildren<QLabel *>())
            QVERIFY2(!label->text().startsWith("Graphs are not available"), qPrintable(label->text()));
        cluster.focusOut();
        window.focusOut();
    }
};

// With Qt Widgets in use this creates a QApplication, which the windows and pixmaps need. The moc
// file is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestGraphs)
#include "test_graphs.moc"
