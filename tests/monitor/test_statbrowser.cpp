// The statistics browser and the document viewer against the simulated appliance over the
// real plink: the report tree from the appliance's listing and after "Generate today", the
// pages and their links fetched over the window's connection, find, the export, and the
// release notes.
#include "gui/admin/ruvowidget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/progress.h"
#include "gui/kit/webpane.h"
#include "gui/monitor/fileview.h"
#include "gui/monitor/statbrowser.h"
#include "gui/transport/sshtask.h"
#include "runtime/qt/codec.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/fifo_guard.h"
#include "tests/monitor/hostile_reads.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/tooltips.h"

#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// The report many tests open as a known good page. It also serves as the page to go on to after a
// refusal or a loss, to show that the window still works.
const QString day12 = "/data/statistics/http/20251112/index.html";

// The texts of an item's children (of the tree's top level for null).
QStringList childTexts(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QStringList texts;
    const int n = item ? item->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        texts << (item ? item->child(i) : tree->topLevelItem(i))->text(0);
    return texts;
}

// The node along the texts ("http", "2025", "2025-11"), null when there is none.
QTreeWidgetItem *node(QTreeWidget *tree, const QStringList &texts)
{
    // Null stands for the tree's top level here as it does in childTexts, so the first text is
    // looked up among the top-level items and each further one below the item found before it.
    QTreeWidgetItem *item = nullptr;
    for (const QString &text : texts) {
        QTreeWidgetItem *found = nullptr;
        const int n = item ? item->childCount() : tree->topLevelItemCount();
        // Stops at the first child with the text. Where two rows read alike the second cannot be
        // reached this way, and tests with such names look the item up by its path.
        for (int i = 0; i < n && !found; ++i) {
            QTreeWidgetItem *child = item ? item->child(i) : tree->topLevelItem(i);
            if (child->text(0) == text)
                found = child;
        }
        // Callers that pass the result on to childTexts should know that null means the top level
        // there: a missing node then yields the names of the kinds and not an empty list.
        if (!found)
            return nullptr;
        item = found;
    }
    return item;
}

// Every report path of the tree's file items, as often as it appears.
QStringList reportPaths(QTreeWidget *tree)
{
    // An item's type is kept in the role after UserRole, where 1 marks a report, and its path on
    // the appliance in UserRole itself. Folders are skipped by their type. Duplicates are kept on
    // purpose, so that a caller can compare the list's size with that of a set.
    QStringList paths;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == 1)
            paths << (*it)->data(0, Qt::UserRole).toString();
    return paths;
}

// Finds an action by the text the user sees. Null means the toolbar has no such action, which one
// test uses to show that the document viewer offers no "Save".
QAction *toolAction(QMainWindow *window, const QString &text)
{
    for (QAction *action : window->findChild<QToolBar *>("toolBar")->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// What a script in the window's page gives, as text.
QString pageScript(QWidget *window, const QString &script)
{
    auto *view = window->findChild<QWebEngineView *>("webView");
    // The result and the flag are shared pointers captured by value, since the engine may answer
    // after the wait has given up and this function has returned. Locals captured by reference
    // would be gone by then.
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    // The application world sees the page's elements but none of the page's own script objects,
    // and it still runs when the page's scripts are off. A script that fails or does not answer in
    // time gives an empty string.
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [result, done](const QVariant &value) {
        *result = value.toString();
        *done = true;
    });
    (void)QTest::qWaitFor([done] { return *done; }, patience);
    return *result;
}

// The page's pixels in the engine's colour for the matches its search marks.
int markedPixels(QWidget *window)
{
    // Takes the picture of the view as it is drawn, because the marks are painted by the engine
    // and appear neither in the page's elements nor in its selection.
    const QImage shot = window->findChild<QWebEngineView *>("webView")->grab().toImage();
    int marked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The comparison adds 1 or 0. Full yellow (255, 255, 0) counts, while white fails on
            // its blue of 255 and black text on its red of 0.
            marked += c.red() > 240 && c.green() > 240 && c.blue() < 40;
        }
    return marked;
}

// Every message the status bar showed, however short its time.
class StatusMessages
{
public:
    explicit StatusMessages(QStatusBar *bar)
    {
        // The member object is the connection's receiver, so the connection ends with this
        // recorder even though the status bar may live on. Without it a later message would call
        // into a destroyed object.
        QObject::connect(bar, &QStatusBar::messageChanged, &context, [this](const QString &m) { shown << m; });
    }
    // Compares whole messages. A test that knows only a part of the wording searches the joined
    // text of all() instead.
    bool said(const QString &message) const { return shown.contains(message); }
    QString all() const { return shown.join(QLatin1Char('\n')); }

private:
    QObject context;
    QStringList shown;
};

// A click of the mouse on the element: where the page lays it out, on the view's input widget.
void mouseClickElement(QWidget *window, const QString &id)
{
    // Sends real mouse events to the view, unlike clickLink below. That makes a difference to the
    // engine, which treats a click made by a script differently from one of the user.
    auto *view = window->findChild<QWebEngineView *>("webView");
    auto rect = std::make_shared<QRect>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(
        QStringLiteral("(function () { var r = document.getElementById('%1').getBoundingClientRect();"
                       " return [r.left, r.top, r.width, r.height]; })()")
            .arg(id),
        QWebEngineScript::ApplicationWorld, [rect, done](const QVariant &value) {
            // The script gives four numbers: left, top, width and height. When there is no such
            // element the script throws, the list is empty and the rectangle stays null, so the
            // click misses and the caller's wait for its effect fails.
            const QVariantList r = value.toList();
            if (r.size() == 4)
                *rect = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
            *done = true;
        });
    (void)QTest::qWaitFor([done] { return *done; }, patience);
    // The web view does not take input itself: its focus proxy is the widget that the engine draws
    // in and listens on. The view is used only if there is no proxy.
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    // The page reports its layout in its own pixels, which the zoom factor turns into widget
    // pixels: at a zoom of 1.5 a centre of (100, 40) is clicked at (150, 60).
    const QPoint at = rect->center() * view->zoomFactor();
    QTest::mouseMove(input, at);
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
}

// As the user's click: from the window's own script world, the page's own being off.
void clickLink(QWidget *window, const QString &id)
{
    // Returns without waiting for the script or for the page it leads to. The caller has to wait
    // for the effect, mostly through shows().
    auto *view = window->findChild<QWebEngineView *>("webView");
    view->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id),
                                QWebEngineScript::ApplicationWorld);
}

} // namespace

// The tests share one simulated appliance, but each opens a browser or a connection of its own
// from the stored parameters. A report written for a test has to be there before openBrowser,
// because the tree is built from the listing read at that time, and most tests remove theirs
// again. The first two tests count the reports of the whole tree, so they depend on running before
// the tests that add kinds of their own.
class TestStatBrowser : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    SSHConnectionParameters parameters;
    QTemporaryDir bin;

    // Matches a whole entry of the log. Where a command may appear in several forms, the tests
    // search the joined or filtered log instead.
    bool logged(const QString &line) const { return sim->commandLog().contains(line); }
    // The logged step of the appliance's read of PATH.
    static QString readOf(const QString &path) { return ApplianceSimulator::readStep(path); }

    // A browser on the simulated appliance, once its tree is listed.
    StatBrowser *openBrowser(RUVOWidget *owner = nullptr)
    {
        // The caller takes the window over, usually in a unique_ptr, so that it is destroyed even
        // when a later check returns early.
        auto *browser = new StatBrowser(parameters, owner);
        browser->show();
        // The list is taken as read once the tree has a top-level item. The status bar's word
        // about it is a separate matter and may still have to be waited for. Null after the full
        // wait makes the caller's QVERIFY fail.
        if (!QTest::qWaitFor([&] { return browser->treeWidget->topLevelItemCount() > 0; }, patience))
            return nullptr;
        return browser;
    }

    // The window's page once it shows the path, its text holds `expected` and its load has
    // finished (the progress bar is hidden again).
    static bool shows(WebDocumentWindow *window, const QString &path, const QString &expected)
    {
        // The address is awaited first, so that a former page holding the same words is not taken
        // for the new one.
        if (!QTest::qWaitFor([&] { return window->webPane()->url() == QUrl::fromLocalFile(path); }, patience))
            return false;
        // The text is checked again after pageText returns, because its result, and not the
        // condition handed to it, decides whether the words were really there.
        if (!pageText(window, [&](const QString &text) { return text.contains(expected); }).contains(expected))
            return false;
        // isHidden reads the bar's own state, while isVisible would also be false for a bar at
        // work in a window that is not shown.
        auto *progress = window->findChild<QProgressBar *>("progressBar");
        return QTest::qWaitFor([&] { return progress->isHidden(); }, patience);
    }

private slots:
    void initTestCase()
    {
        // Remembered paths and window settings would otherwise carry over from an earlier run;
        // reportsLoadAndSave, for one, checks the path stored for its file dialog.
        QSettings("zev", "gui").clear();
        START_SIMULATED_APPLIANCE(sim);
        sim->writeFile("/.sim/log-reads", "");
        parameters = applianceParameters(*sim);
        // The first connection goes through connectTrusting and is closed again at once. Every
        // browser afterwards connects by itself from the same parameters.
        const auto first = connectTrusting(*sim, patience);
        QVERIFY(first);
        first->close(false, 0);

        // The desktop's browser: a stand-in that records what it is given.
        QFile browser(bin.filePath("xdg-open"));
        QVERIFY(browser.open(QIODevice::WriteOnly));
        browser.write("#!/bin/sh\necho \"$@\" >> '" + bin.filePath("browser-given").toLocal8Bit() + "'\n");
        browser.close();
        // The search along PATH passes over a file that may not be executed, and the system's own
        // program would then be started instead of this one.
        QFile::setPermissions(browser.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        qputenv("PATH", bin.path().toLocal8Bit() + ":" + qgetenv("PATH"));
    }

    // Checks the tree as it is first listed. It has to run before generateTodayRebuildsTheTree,
    // which adds a report to the appliance that stays there.
    void listsReportsByKindAndDate()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        QTRY_COMPARE(browser->statusbar->currentMessage(), QString("Statistics list have been downloaded."));
        // Kinds newest first; the ten newest dates directly below their kind, the older
        // ones below year and month; the seven-digit date directory is left out.
        QCOMPARE(childTexts(tree, nullptr), QStringList({"mail", "http"}));
        QStringList dates;
        // Builds the ten labels from 2025-11-12 down to 2025-11-03. The day is padded to two
        // digits, so 3 becomes "03". The folder "2025" for the older dates follows them as the
        // eleventh child.
        for (int d = 12; d >= 3; --d)
            dates << QString("2025-11-%1").arg(d, 2, 10, QChar('0'));
        QCOMPARE(childTexts(tree, node(tree, {"http"})), dates + QStringList{"2025"});
        QCOMPARE(childTexts(tree, node(tree, {"http", "2025"})), QStringList{"2025-11"});
        QCOMPARE(childTexts(tree, node(tree, {"http", "2025", "2025-11"})), QStringList({"2025-11-02", "2025-11-01"}));
        QCOMPARE(childTexts(tree, node(tree, {"mail"})), QStringList({"2025-11", "2025-10"}));
        // Two reports of one day sorted by name, whatever the listing's order.
        QCOMPARE(childTexts(tree, node(tree, {"http", "2025-11-12"})), QStringList({"clients.html", "index.html"}));
        QTreeWidgetItem *report = node(tree, {"http", "2025-11-12", "index.html"});
        QCOMPARE(report->data(0, Qt::UserRole).toString(), day12);
        QVERIFY(!report->icon(0).isNull());
        QVERIFY(!node(tree, {"http"})->icon(0).isNull());
        // The http kind has 12 dates, ten directly below it and two below the month, and
        // 2025-11-12 holds two reports, which makes 13. The two entries of the mail kind bring it
        // to 15.
        QCOMPARE(reportPaths(tree).size(), 15);
        QVERIFY(!reportPaths(tree).contains("/data/statistics/http/2025113/skipped.html"));
        QCOMPARE(browser->progressBar->isVisible(), false);

        // A folder loads nothing and leaves Save disabled.
        QAction *save = toolAction(browser.get(), "Save");
        // Checked for null as well, as a missing action would otherwise crash the checks that
        // follow.
        QVERIFY(save && !save->isEnabled());
        tree->setCurrentItem(node(tree, {"http", "2025"}));
        QVERIFY(!save->isEnabled());
        // A report's address appears as a local file's, so any other kind of address shows that no
        // report has been loaded. The log confirms it from the appliance's side.
        QVERIFY(!browser->webPane()->url().isLocalFile());
        QVERIFY(!logged(readOf("/data/statistics/http/20251112/index.html")));
        QCOMPARE(toolAction(browser.get(), "Find")->icon().isNull(), false);
        QCOMPARE(toolAction(browser.get(), "Generate today")->icon().isNull(), false);
    }

    // Goes through the outcomes of "Generate today" in turn: cancelled, refused beside another
    // client's run, failed, and done. The first three must leave the tree alone, so the counts at
    // the end can start from the original 15 reports.
    void generateTodayRebuildsTheTree()
    {
        RUVOWidget owner(nullptr);
        // The window is created with an owner, so a guarded pointer follows it in place of a
        // unique_ptr. The test deletes it at its end, before the owner leaves its scope.
        QPointer<StatBrowser> browser(openBrowser(&owner));
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        const QString day5 = "/data/statistics/http/20251105/index.html";
        // An older report is chosen so that the last check has something to compare: rebuilding
        // the tree replaces its items, and the choice has to be found again by its path.
        tree->setCurrentItem(node(tree, {"http", "2025-11-05", "index.html"}));
        QVERIFY(shows(browser, day5, "HTTP proxy traffic, 2025-11-05"));

        {
            // Cancelled, it runs nothing.
            ModalAnswerer cancel(QMessageBox::Cancel);
            toolAction(browser, "Generate today")->trigger();
            QCOMPARE(cancel.texts.size(), 1);
            QVERIFY(cancel.texts.first().startsWith("Press Ok to generate the statistics for today."));
        }
        // Searches the joined log for the bare name of the generator, so that a run with whatever
        // options would be noticed.
        QVERIFY(!sim->commandLog().join('\n').contains("reporter_stats"));

        // Another client's run of the generator: refused beside it, naming it, in the run's window.
        const QString theirs = "reporter_stats -v -d 2025-11-20";
        {
            // It ends writing nothing, once let go.
            sim->setAnswer(theirs, 0, "");
            sim->holdAnswer(theirs, true);
            // The order matters: the other client's run is let go and awaited first, and only then
            // is its prepared answer cleared. Cleared earlier, the run could end with an answer
            // other than the one meant for it.
            auto release = qScopeGuard([&] {
                sim->holdAnswer(theirs, false);
                (void)QTest::qWaitFor([&] { return sim->runningCommands().filter(theirs).isEmpty(); }, patience);
                sim->clearAnswer(theirs);
            });
            auto client = runAsAnotherClient(*sim, theirs, patience);
            QVERIFY(client);
            ModalAnswerer ok(QMessageBox::Ok);
            toolAction(browser, "Generate today")->trigger();
            RestartProgress *run = nullptr;
            // The window is looked up anew at each poll, since it may not exist yet. Its Ok button
            // is enabled once the run has ended, and only then is its text complete.
            QTRY_VERIFY_WITH_TIMEOUT((run = browser->findChild<RestartProgress *>()) && run->pbOk->isEnabled(), patience);
            QVERIFY2(run->textBrowser->toPlainText().contains("Velkor still runs \"" + theirs + "\"."),
                     qPrintable(run->textBrowser->toPlainText()));
            // The command that would have produced today's report must not appear in the log: the
            // refusal comes before anything is started on the appliance.
            QVERIFY(!logged("reporter_stats -v -d " + QDate::currentDate().addDays(1).toString("yyyy-MM-dd")));
            run->pbOk->click();
            QTRY_VERIFY_WITH_TIMEOUT(!browser->findChild<RestartProgress *>(), patience);
        }

        // A failed run is shown failed, with the generator's words; the tree stays as it was.
        {
            // The prepared answer stands for any run of the generator and gives both an exit code
            // and an output. The guard takes it away before the successful run below, which needs
            // the simulator's own generator.
            sim->setAnswer("reporter_stats", 1, "reporter_stats: disk full\n");
            auto clear = qScopeGuard([&] { sim->clearAnswer("reporter_stats"); });
            ModalAnswerer ok(QMessageBox::Ok);
            toolAction(browser, "Generate today")->trigger();
            RestartProgress *run = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((run = browser->findChild<RestartProgress *>()) && run->pbOk->isEnabled(), patience);
            const QString shown = run->textBrowser->toPlainText();
            QVERIFY2(shown.contains("reporter_stats: disk full\nCommand exited with code 1.\nCommand failed."),
                     qPrintable(shown));
            QVERIFY(!shown.contains("Command succeeded."));
            run->pbOk->click();
            QTRY_VERIFY_WITH_TIMEOUT(!browser->findChild<RestartProgress *>(), patience);
            // Still the 15 reports of the first listing, so the failed run neither emptied the
            // tree nor added to it.
            QCOMPARE(reportPaths(tree).size(), 15);
        }

        // Its run through the door, on a session of its own: the run's window shows its output
        // and how it ended, as its console did; the tree takes the new report.
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        const QString todayReport = "/data/statistics/http/" + today + "/index.html";
        {
            ModalAnswerer ok(QMessageBox::Ok);
            toolAction(browser, "Generate today")->trigger();
            // Waits for the new report in the tree and not for the run's window, as the list is
            // read again only after the run. The answerer is kept until then so that the question
            // is answered.
            QTRY_VERIFY_WITH_TIMEOUT(reportPaths(tree).contains(todayReport), patience);
        }
        // The generator is given the day after the one it reports on: run on 2025-11-20 it is
        // called with 2025-11-21 and writes the report of 20251120.
        QVERIFY(logged("reporter_stats -v -d " + QDate::currentDate().addDays(1).toString("yyyy-MM-dd")));
        RestartProgress *run = browser->findChild<RestartProgress *>();
        QVERIFY(run && run->isVisible() && run->pbOk->isEnabled());
        const QString shown = run->textBrowser->toPlainText();
        // The window shows the command as it was written, with the date still to be worked out by
        // the shell, whereas the log above holds the date already filled in. Output, exit code and
        // verdict follow in this order.
        QVERIFY2(shown.contains("reporter_stats -v -d `date -v +1d +\"%Y-%m-%d\"`\nreporter_stats: /data/statistics/http/" +
                                today + "/index.html written\nCommand exited with code 0.\nCommand succeeded."),
                 qPrintable(shown));
        run->pbOk->click();
        // The former tenth date moved below its year and month; no report shows twice.
        const QStringList paths = reportPaths(tree);
        // One more than the 15 before. The comparison with the set's size would fail if the moved
        // date were listed both below its kind and below its month.
        QCOMPARE(paths.size(), 16);
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
        const QString todayLabel = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(childTexts(tree, node(tree, {"http"})).first(), todayLabel);
        // Again ten dates and the folder "2025", which makes 11. Today takes the first place, so
        // 2025-11-03 is now the eleventh newest and goes below its month.
        QCOMPARE(childTexts(tree, node(tree, {"http"})).size(), 11);
        QVERIFY(!node(tree, {"http", "2025-11-03"}));
        QCOMPARE(childTexts(tree, node(tree, {"http", "2025", "2025-11"})),
                 QStringList({"2025-11-03", "2025-11-02", "2025-11-01"}));
        // The report shown stays chosen.
        QVERIFY(tree->currentItem());
        QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), day5);
        delete browser.data();
    }

    // Follows one report all the way: chosen in the tree, fetched with its parts, then saved
    // through the file dialog. The saved file is compared with what the export command gives and
    // not with the page shown.
    void reportsLoadAndSave()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        tree->setCurrentItem(node(tree, {"http", "2025-11-12", "index.html"}));
        QVERIFY(toolAction(browser.get(), "Save")->isEnabled());
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QCOMPARE(browser->windowTitle(), QString("HTTP proxy 2025-11-12"));
        // The page, its style sheet and its picture all come over the connection.
        QTRY_VERIFY_WITH_TIMEOUT(logged(readOf("/data/statistics/style.css")), patience);
        QTRY_VERIFY_WITH_TIMEOUT(logged(readOf("/data/statistics/pictures/logo.png")), patience);
        QVERIFY(logged(readOf(day12)));
        QTRY_COMPARE(browser->statusbar->currentMessage(), QString("Download complete."));

        QTemporaryDir dir;
        const QString file = dir.filePath("report.html");
        // Two helpers work side by side here: this one closes the message box at the end, the
        // other fills in the file dialog. The box's text doubles as the sign that the export is
        // finished.
        ModalAnswerer boxes(QMessageBox::Ok);
        QString proposed;
        // The first function picks out the dialogs it is meant for and the second handles them.
        // The name proposed is read before another file is selected, since the selection replaces
        // it.
        ShownDialogs chooser([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                             [&](QWidget *w) {
                                 auto *dialog = static_cast<QFileDialog *>(w);
                                 proposed = dialog->selectedFiles().value(0);
                                 QCOMPARE(dialog->windowTitle(), QString("Save statistics as..."));
                                 dialog->selectFile(file);
                                 // accept() is protected in QFileDialog but public in QDialog, so
                                 // it is called through the base class.
                                 static_cast<QDialog *>(dialog)->accept();
                             });
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Statistics have been saved."}, patience);
        // The proposed name is put together from the last three parts of the path, kind, date and
        // file, because "index.html" alone would be the same for nearly every report.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("http-20251112-index.html"));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The first line is written by the export command only. Its presence shows that the file
        // comes from a run of that command and is no copy of the page in the window.
        QCOMPARE(saved.readAll(), "VELKOR-STATS-EXPORT " + day12.toUtf8() + "\n" + sim->readFile(day12));
        // A file the user names: as the umask says.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
        QVERIFY(logged("export_stats " + day12));
        QCOMPARE(rememberedPath("Save statistics as...", "?$home"), QFileInfo(file).absolutePath());
    }

    void exportPathIsOneWord()
    {
        // A report whose names hold the shell's own characters reaches the export as they are.
        const QString odd = "/data/statistics/odd kind/20251101/a b'$(id)`x`.html";
        sim->writeFile(odd, "<html><head><title>odd</title></head><body>odd report</body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        QTreeWidgetItem *item = node(tree, {"odd kind", "2025-11-01", "a b'$(id)`x`.html"});
        QVERIFY(item);
        tree->setCurrentItem(item);
        QVERIFY(shows(browser.get(), odd, "odd report"));
        QTemporaryDir dir;
        ModalAnswerer boxes(QMessageBox::Ok);
        ShownDialogs chooser([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                             [&](QWidget *w) {
                                 static_cast<QFileDialog *>(w)->selectFile(dir.filePath("odd.html"));
                                 static_cast<QDialog *>(w)->accept();
                             });
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Statistics have been saved."}, patience);
        // Each special character is expected with a backslash before it, so the shell passes the
        // path on as one word. The blank in the kind's name is treated in the same way.
        QVERIFY2(logged("export_stats /data/statistics/odd\\ kind/20251101/a\\ b\\'\\$\\(id\\)\\`x\\`.html"),
                 qPrintable(sim->commandLog().filter("export_stats").join('\n')));
        QFile saved(dir.filePath("odd.html"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().endsWith("odd report</body></html>"));

        // A failed export writes nothing and says so.
        sim->setAnswer("export_stats", 1, "export_stats: disk full\n");
        // The texts are cleared so that the comparison below sees the second save's box alone.
        boxes.texts.clear();
        ShownDialogs again([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                           [&](QWidget *w) {
                               static_cast<QFileDialog *>(w)->selectFile(dir.filePath("failed.html"));
                               static_cast<QDialog *>(w)->accept();
                           });
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Cannot download the statistics"}, patience);
        QVERIFY(!QFile::exists(dir.filePath("failed.html")));
        // The failing answer would otherwise stay in force for every later export on the shared
        // simulator. The report with the odd name goes as well, so that it is not listed in later
        // trees.
        sim->clearAnswer("export_stats");
        QFile::remove(sim->hostPath(odd));
    }

    // Follows the links of the simulated reports by their element ids. After each step that stays
    // inside, the page and mostly the tree's current item are checked, as the two have to move
    // together.
    void linksStayInsideTheWindow()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        tree->setCurrentItem(node(tree, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));

        // A relative link opens inside the window and the tree follows it.
        clickLink(browser.get(), "clients");
        const QString clients = "/data/statistics/http/20251112/clients.html";
        QVERIFY(shows(browser.get(), clients, "192.168.1.22"));
        QVERIFY(logged(readOf(clients)));
        QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), clients);
        clickLink(browser.get(), "back");
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));

        // A "file:" link to the appliance is fetched through the connection as well.
        const QString day11 = "/data/statistics/http/20251111/index.html";
        clickLink(browser.get(), "previous");
        QVERIFY(shows(browser.get(), day11, "HTTP proxy traffic, 2025-11-11"));
        QVERIFY(logged(readOf(day11)));
        QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), day11);

        // The history: back to the day, whose menu lists what was seen.
        QVERIFY(QTest::qWaitFor([&] { return browser->webPane()->pageAction(WebPane::Back)->isEnabled(); }, patience));
        browser->webPane()->pageAction(WebPane::Back)->trigger();
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));

        // Links that point outside are not followed, and the window says so; the
        // desktop's browser is not started.
        clickLink(browser.get(), "other");
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(),
                                  QString("Link not followed: ftp://statistics.invalid/raw.txt"), patience);
        clickLink(browser.get(), "web");
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(),
                                  QString("Link not followed: http://statistics.invalid/help.html"), patience);
        QCOMPARE(browser->webPane()->url(), QUrl::fromLocalFile(day12));
        QVERIFY(!QFile::exists(bin.filePath("browser-given")));
    }

    // The history menus name each page by its title as it is: an "&" is no shortcut mark, a
    // long title is cut to a menu's width, a page without one is named by its file.
    void historyMenusNameEveryPage()
    {
        // Four pages are written, one for each way of naming a menu entry and a last one to stand
        // on. The Back menu lists only pages that were left, so three entries are expected.
        const QString dir = "/data/statistics/titles/20251101/";
        const QString longTitle = QString("Traffic ").repeated(40).trimmed();
        sim->writeFile(dir + "amp.html", "<html><head><title>Tom &amp; Jerry</title></head><body>amp page</body></html>");
        sim->writeFile(dir + "long.html", "<html><head><title>" + longTitle.toUtf8() + "</title></head><body>long page"
                                          "</body></html>");
        sim->writeFile(dir + "untitled.html", "<html><body>untitled page</body></html>");
        sim->writeFile(dir + "last.html", "<html><head><title>last</title></head><body>last page</body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        for (const QString &page : QStringList{"amp", "long", "untitled", "last"}) {
            tree->setCurrentItem(node(tree, {"titles", "2025-11-01", page + ".html"}));
            QVERIFY(shows(browser.get(), dir + page + ".html", page + " page"));
        }
        QMenu *back = browser->webPane()->pageAction(WebPane::Back)->menu();
        QVERIFY(back);
        // popup() returns at once, unlike exec(), and tells the menu that it is about to show
        // before it does so. Entries that are filled in at that time can be read right after.
        back->popup(browser->mapToGlobal(QPoint(10, 10)));
        QStringList texts;
        for (QAction *action : back->actions())
            texts << action->text();
        back->close();
        QCOMPARE(texts.size(), 3);
        // A menu takes a single "&" as the mark of a shortcut and hides it, so the title's own has
        // to be doubled. The first entry is the page visited first.
        QCOMPARE(texts.value(0), QString("Tom && Jerry"));
        QVERIFY2(texts.value(1).contains(QChar(0x2026)) && texts.value(1).startsWith("Traffic Traffic"),
                 qPrintable(texts.value(1)));
        const QFontMetrics metrics(back->font());
        // The limit is 40 average characters of the menu's font, whereas the title is 319
        // characters long. The full title has to remain readable in the entry's tooltip.
        QVERIFY(metrics.horizontalAdvance(texts.value(1)) <= 40 * metrics.averageCharWidth());
        QCOMPARE(back->actions().value(1)->toolTip(), longTitle);
        QCOMPARE(texts.value(2), QString("untitled.html"));
        // Chosen, an entry goes to its page.
        back->actions().value(0)->trigger();
        QVERIFY(shows(browser.get(), dir + "amp.html", "amp page"));
        QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/titles")});
    }

    void findReportsWhatIsMissing()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        // Answers the input dialog with the text set below. The same helper serves both searches,
        // with the text changed in between.
        ModalAnswerer input;
        input.inputText = "no such words";
        toolAction(browser.get(), "Find")->trigger();
        QCOMPARE(input.inputLabels, QStringList{"Text:"});
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(),
                                  QString("Searched text \"no such words\" not found."), patience);
        input.inputText = "proxy traffic";
        toolAction(browser.get(), "Find")->trigger();
        // An empty message is what success looks like: the "not found" of the search before has to
        // go once the new words are found.
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), QString(), patience);
        toolAction(browser.get(), "Highlight")->setChecked(true);
        toolAction(browser.get(), "Find Previous")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), QString(), patience);
    }

    void findMarksEveryMatchOnlyWithHighlight()
    {
        const QString words = "/data/statistics/find/20251101/words.html";
        // The large type gives each mark enough area to be found by its pixels, and the three
        // paragraphs differ in one word, so that the selected match can be told from the others.
        sim->writeFile(words, "<html><head><title>words</title></head><body style='font-size: 40px'>"
                              "<p>alpha one</p><p>alpha two</p><p>alpha three</p></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"find", "2025-11-01", "words.html"}));
        QVERIFY(shows(browser.get(), words, "alpha three"));
        QAction *highlight = toolAction(browser.get(), "Highlight");
        QVERIFY(!highlight->isChecked());
        // Gives the selected text and, after a bar, the text of the node that holds it. For the
        // first match this reads "alpha|alpha one": searching for "ALPHA" ignores the case, and
        // the part after the bar names the paragraph.
        const QString selected = "window.getSelection().toString() + '|' + "
                                 "(window.getSelection().anchorNode ? window.getSelection().anchorNode.textContent : '')";

        // Highlight off: Find selects the first match alone, Find Next the next one.
        ModalAnswerer input;
        input.inputText = "ALPHA";
        toolAction(browser.get(), "Find")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(pageScript(browser.get(), selected), QString("alpha|alpha one"), patience);
        // The selected match has a colour of its own that markedPixels does not count, so zero
        // means that no other match is marked.
        QCOMPARE(markedPixels(browser.get()), 0);
        toolAction(browser.get(), "Find Next")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(pageScript(browser.get(), selected), QString("alpha|alpha two"), patience);
        QCOMPARE(markedPixels(browser.get()), 0);

        // Highlight on: every match marked; off again, the marks go.
        highlight->setChecked(true);
        // Switching Highlight on marks the matches of the search already made, without another
        // Find. Switching it off has to remove them in the same way.
        QTRY_VERIFY_WITH_TIMEOUT(markedPixels(browser.get()) > 0, patience);
        highlight->setChecked(false);
        QTRY_COMPARE_WITH_TIMEOUT(markedPixels(browser.get()), 0, patience);
        QFile::remove(sim->hostPath(words));
    }

    // Goes through three ways of opening the viewer on one connection of the caller: several
    // documents, a single one that does not exist, and a modal viewer. The connection has to
    // survive all of them.
    void documentViewer()
    {
        QCOMPARE(FileView::releaseNotesDocuments(QString()),
                 (QList<FileView::Document>{{"Release Notes", "/usr/local/velkor/doc/VELKOR-RELNOTES.txt"},
                                            {"Velkor Changes", "/usr/local/velkor/doc/VELKOR-CHANGES.txt"}}));
        // A prefix is put before the path of each document, so "/2" gives the same files below
        // another root.
        QCOMPARE(FileView::releaseNotesDocuments("/2").at(1).second, QString("/2/usr/local/velkor/doc/VELKOR-CHANGES.txt"));

        SSHConnection connection(nullptr, 13);
        connection.connectToHost(parameters);
        QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, patience));
        FileView::execReleaseNotes(&connection, nullptr, false, FileView::releaseNotesDocuments(QString()));
        // The call returns no pointer, so the viewer is looked for among the application's
        // top-level windows. The guarded pointer shows later that the window is gone.
        QPointer<FileView> view;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<FileView *>(w))
                view = found;
        QVERIFY(view);
        QCOMPARE(childTexts(view->treeWidget, nullptr), QStringList({"Release Notes", "Velkor Changes"}));
        QCOMPARE(view->treeWidget->currentItem()->text(0), QString("Release Notes"));
        QCOMPARE(view->windowTitle(), QString("Release Notes"));
        QVERIFY(!toolAction(view, "Save"));
        QVERIFY(toolAction(view, "Find") && toolAction(view, "Highlight"));
        QVERIFY(shows(view, "/usr/local/velkor/doc/VELKOR-RELNOTES.txt", "Velkor 4.2.1 release notes"));
        QVERIFY(logged(readOf("/usr/local/velkor/doc/VELKOR-RELNOTES.txt")));
        view->treeWidget->setCurrentItem(view->treeWidget->topLevelItem(1));
        QCOMPARE(view->windowTitle(), QString("Velkor Changes"));
        QVERIFY(shows(view, "/usr/local/velkor/doc/VELKOR-CHANGES.txt", "routing daemon restart"));
        view->close();
        // The viewer is not owned by the test and deletes itself after being closed. This happens
        // in the event loop, so it is waited for.
        QTRY_VERIFY(!view);
        // Closing it leaves the caller's connection open.
        QCOMPARE(connection.state, int(SSHConnection::Connected));

        // One document: no tree, the caller's title; a missing file is a failed download.
        FileView::execReleaseNotes(&connection, nullptr, false, "/usr/local/velkor/doc/MISSING.txt");
        // The former viewer is gone, so the one found here can only be the new one.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<FileView *>(w))
                view = found;
        QVERIFY(view);
        QVERIFY(view->treeWidget->isHidden());
        QCOMPARE(view->windowTitle(), QString("Release Notes"));
        QTRY_COMPARE_WITH_TIMEOUT(view->statusbar->currentMessage(), QString("Download failed."), patience);
        // Deleted directly and not closed, so that no viewer is left among the top-level windows
        // when the modal one is opened.
        delete view.data();

        // Modal, the call returns once the viewer is closed.
        bool closedWhileShown = false;
        // Has to be in place before the modal call, which blocks this function until the viewer
        // closes. The flag shows that the viewer was closed from here while it stood open, and
        // that the call did not return without showing one.
        ShownDialogs closer([](QWidget *w) { return qobject_cast<FileView *>(w) != nullptr; },
                            [&](QWidget *w) {
                                QVERIFY(!pageText(w).isEmpty());
                                QCOMPARE(w->windowModality(), Qt::ApplicationModal);
                                closedWhileShown = true;
                                w->close();
                            });
        FileView::execReleaseNotes(&connection, nullptr, true, FileView::releaseNotesDocuments(QString()));
        QVERIFY(closedWhileShown);
        connection.close(false, 0);
    }

    void pagesRunNoScript()
    {
        // A hostile report: a script that rewrites the page, sends to a host of its choosing
        // over WebRTC, opens addresses by itself and shows box after box.
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::LocalHost, 0));
        // A record left by an earlier test would be mistaken for an address opened by this page.
        QFile::remove(bin.filePath("browser-given"));
        const QString page = "/data/statistics/hostile/20251101/script.html";
        sim->writeFile(page, QString("<html><head><title>hostile</title></head><body><p id='text'>static text</p>"
                                     "<a id='out' href='http://127.0.0.1:9/?by=click'>out</a><script>"
                                     "document.getElementById('text').textContent = 'SCRIPT RAN';"
                                     "var pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.1:%1'}]});"
                                     "pc.createDataChannel('d');"
                                     "pc.createOffer().then(function (o) { return pc.setLocalDescription(o); });"
                                     "document.getElementById('out').click();"
                                     "location.href = 'http://127.0.0.1:9/?by=location';"
                                     "for (var i = 0; i < 20; ++i) alert('box ' + i);"
                                     "</script></body></html>")
                                 .arg(listener.localPort())
                                 .toUtf8());
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QStringList boxes;
        // Catches dialogs of all kinds, notes their titles and closes them, so that a box shown by
        // the page would neither block the test nor go unnoticed.
        ShownDialogs anyBox([](QWidget *w) { return qobject_cast<QDialog *>(w) != nullptr; },
                            [&](QWidget *w) {
                                boxes << w->windowTitle();
                                static_cast<QDialog *>(w)->reject();
                            });
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-01", "script.html"}));
        QVERIFY(shows(browser.get(), page, "static text"));
        QVERIFY(!pageText(browser.get()).contains("SCRIPT RAN"));
        QCOMPARE(browser->windowTitle(), QString("hostile"));

        // The window answers at once: its Find asks for the text.
        {
            // The script's loop would show 20 boxes in a row. An input dialog that opens and is
            // answered here shows that nothing modal stands before it.
            ModalAnswerer input;
            input.inputText = "static";
            toolAction(browser.get(), "Find")->trigger();
            QCOMPARE(input.inputLabels, QStringList{"Text:"});
        }
        // A round trip over the connection later, nothing has been sent or started.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QCOMPARE(boxes, QStringList());
        QVERIFY(!listener.hasPendingDatagrams());
        QVERIFY(!QFile::exists(bin.filePath("browser-given")));
        QFile::remove(sim->hostPath(page));
    }

    // Each row holds a piece of HTML, the id of the element to click, and the exact message
    // expected. An empty id is for pages that try to lead elsewhere without a click.
    void refusalsAreSaid_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("stays");  // the page stays shown
        // The form is sent by GET, so its one field becomes the query "q=v" in the address that is
        // reported.
        QTest::newRow("form") << "<form action='http://statistics.invalid/form'><input name='q' value='v'>"
                                 "<input type='submit' id='go'></form>"
                              << "go" << "Form not sent: http://statistics.invalid/form?q=v" << true;
        QTest::newRow("meta refresh") << "<meta http-equiv='refresh' content='0; url=http://statistics.invalid/next'>"
                                      << "" << "Page not followed: http://statistics.invalid/next" << true;
        QTest::newRow("new window") << "<a id='b' href='http://statistics.invalid/blank' target='_blank'>b</a>" << "b"
                                    << "Link not followed: http://statistics.invalid/blank" << true;
        QTest::newRow("script") << "<a id='b' href='javascript:void(0)'>b</a>" << "b"
                                << "Link not followed: javascript:void(0)" << true;
        QTest::newRow("data") << "<a id='b' href='data:text/html,x'>b</a>" << "b" << "Link not followed: data:text/html,x" << true;
        QTest::newRow("page source") << "<a id='b' href='view-source:http://statistics.invalid/'>b</a>" << "b"
                                     << "Link not followed: view-source:http://statistics.invalid/" << true;
        // The engine puts the address in its normal form first, so the message has a slash at the
        // end that the link lacks.
        QTest::newRow("engine page") << "<a id='b' href='chrome://settings'>b</a>" << "b"
                                     << "Link not followed: chrome://settings/" << true;
        QTest::newRow("file frame") << "<iframe src='file:///etc/passwd'></iframe>" << ""
                                    << "Frame not shown: /etc/passwd" << true;
        QTest::newRow("blob") << "<a id='b' href='blob:velkor-file:///data/x'>b</a>" << "b"
                              << "Link not followed: blob:velkor-file:///data/x" << true;
        // The engine blocks this one itself, and leaves the page for a blank one.
        QTest::newRow("file system") << "<a id='b' href='filesystem:velkor-file:///temporary/x'>b</a>" << "b"
                                     << "Link not followed: filesystem:velkor-file:///temporary/x" << false;
        // A bidi control in the address is shown as a mark, not at work ("…/png.exe").
        QTest::newRow("bidi control") << "<a id='b' href='http://statistics.invalid/%E2%80%AEexe.gnp'>b</a>" << "b"
                                      << "Link not followed: http://statistics.invalid/\u2039U+202E\u203Aexe.gnp" << true;
        // An address that names a host is not that host's file of this appliance.
        QTest::newRow("protocol-relative") << "<a id='b' href='//127.0.0.1:47501/etc/passwd'>b</a>" << "b"
                                           << "Link not followed: //127.0.0.1:47501/etc/passwd" << true;
        QTest::newRow("own address with a host") << "<a id='b' href='velkor-file://evil.invalid/etc/passwd'>b</a>" << "b"
                                                 << "Link not followed: //evil.invalid/etc/passwd" << true;
        // The download attribute proposes a name that climbs out of its directory. The message
        // speaks of the file on the appliance and leaves the proposed name out.
        QTest::newRow("download") << "<a id='get' href='payload.bin' download='../../.bashrc'>get</a>"
                                  << "get" << "Download refused: /data/statistics/hostile/20251102/payload.bin" << true;
    }

    void refusalsAreSaid()
    {
        QFETCH(QString, page);
        QFETCH(QString, click);
        QFETCH(QString, said);
        QFETCH(bool, stays);
        const QString dir = "/data/statistics/hostile/20251102/";
        sim->writeFile(dir + "refused.html", "<html><head><title>refused</title></head><body><p>refusing page</p>"
                                                 + page.toUtf8() + "</body></html>");
        // The literal is split because a hexadecimal escape takes every hex digit that follows,
        // and "E" is one. The length is 1 + 11 + 2 = 14 bytes.
        sim->writeFile(dir + "payload.bin", QByteArray("\x7f" "ELF payload\x01\x02", 14));
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-02", "refused.html"}));
        QVERIFY(shows(browser.get(), dir + "refused.html", "refusing page"));
        // A click of the mouse: the engine drops some addresses silently, and opens a new
        // window only for a click of the user's.
        if (!click.isEmpty())
            mouseClickElement(browser.get(), click);
        // The message is compared twice, here and after the load has ended, because the engine's
        // end of loading could replace it by a general word of its own.
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), said, patience);
        // Once the engine is done with it, the window still says what it refused.
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);
        QCOMPARE(browser->statusbar->currentMessage(), said);
        // Several rows name this file of the workstation or the appliance. Its read must not
        // appear in the log, whatever the window says about it.
        QVERIFY(!logged(readOf("/etc/passwd")));
        if (stays) {
            // Asks the page itself for its title, so a blank page behind an unchanged address
            // would be noticed. Waiting for the script also gives the event loop another turn,
            // after which the message must still stand.
            QCOMPARE(pageScript(browser.get(), "document.title"), QString("refused"));
            QCOMPARE(browser->statusbar->currentMessage(), said);
            QCOMPARE(browser->webPane()->url(), QUrl::fromLocalFile(dir + "refused.html"));
        }
        QFile::remove(sim->hostPath(dir + "refused.html"));
        QFile::remove(sim->hostPath(dir + "payload.bin"));
    }

    // An XHTML report in an 8-bit encoding with its document type still reads its entities;
    // one with an XSLT style sheet shows as it is, the sheet not fetched.
    void xmlReportsShowWithoutWhatTheyLoad()
    {
        // Kept as bytes, since the report holds an "é" as the single byte E9 of its 8-bit
        // encoding. Going through text would write it as two bytes in UTF-8.
        const QByteArray dir = "/data/statistics/xml/20251102/";
        sim->writeFileBytes(dir + "strict.xhtml",
                            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML "
                            "1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html "
                            "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>strict</title></head><body>"
                            "<p>caf\xe9&nbsp;report</p><iframe src=\"styled.xml\"></iframe></body></html>");
        sim->writeFileBytes(dir + "styled.xml", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" "
                                                "href=\"styled.xsl\"?>\n<r>styled</r>");
        sim->writeFileBytes(dir + "styled.xsl", "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                                                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
        const auto clear = qScopeGuard([&] { QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/xml")}); });
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"xml", "2025-11-02", "strict.xhtml"}));
        const QString path = QString::fromLatin1(dir);
        // Both the byte E9 and the entity for the no-break space have to arrive as characters. The
        // second depends on the document type, whose definition names a host outside the
        // appliance.
        QVERIFY(shows(browser.get(), path + "strict.xhtml", "caf\u00e9\u00a0report"));
        QCOMPARE(browser->windowTitle(), QString("strict"));
        // The frame's document is awaited first. Only after it has been read does the absence of
        // its style sheet in the log mean that the sheet was left out and not merely late.
        QTRY_VERIFY_WITH_TIMEOUT(logged(readOf(path + "styled.xml")), patience);
        QVERIFY(!logged(readOf(path + "styled.xsl")));
    }

    // A report's link that asks for a window of its own opens the report it names here.
    void aNewWindowLinkToAReportOpensHere()
    {
        // The link climbs two levels from the date directory and comes down in the http kind, so
        // it names the report day12 with a relative address.
        const QString dir = "/data/statistics/hostile/20251103/";
        sim->writeFile(dir + "blank.html", "<html><body><p>new window page</p><a id='r' target='_blank' "
                                           "href='../../http/20251112/index.html'>day</a></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-03", "blank.html"}));
        QVERIFY(shows(browser.get(), dir + "blank.html", "new window page"));
        // A real mouse click is needed, because the engine opens a new window only for a click of
        // the user's. The report must then show in this same browser, with the tree following to
        // its item.
        mouseClickElement(browser.get(), "r");
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QCOMPARE(browser->treeWidget->currentItem()->data(0, Qt::UserRole).toString(), day12);
        QCOMPARE(QApplication::topLevelWidgets().count(browser.get()), 1);
        QFile::remove(sim->hostPath(dir + "blank.html"));
    }

    // The engine's context menu offers only what works here: no saving or source view.
    void contextMenuOffersWhatWorks()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QStringList offered;
        // The menu is read and closed while it is open, from a handler set up before the click.
        // Separators are skipped because they have no text to compare.
        ShownDialogs menus([](QWidget *w) { return qobject_cast<QMenu *>(w) != nullptr; },
                           [&](QWidget *w) {
                               for (QAction *action : static_cast<QMenu *>(w)->actions())
                                   if (!action->isSeparator())
                                       offered << action->text();
                               w->close();
                           });
        auto *view = browser->findChild<QWebEngineView *>("webView");
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        // The point near the corner is meant for the page itself and not for one of its links. The
        // mouse is moved there first, as the engine follows the pointer's position.
        QTest::mouseMove(input, QPoint(5, 5));
        QTest::mouseClick(input, Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), patience);
        const QWebEnginePage *page = view->page();
        // The texts to look for are taken from the page's own actions, so the comparison holds in
        // whatever language the engine names them. The list is printed when one of them turns up.
        for (QWebEnginePage::WebAction gone : {QWebEnginePage::SavePage, QWebEnginePage::ViewSource,
                                               QWebEnginePage::InspectElement, QWebEnginePage::OpenLinkInNewWindow,
                                               QWebEnginePage::OpenLinkInNewTab})
            QVERIFY2(!offered.contains(page->action(gone)->text()), qPrintable(offered.join('|')));
        // Shows that it was the page's menu that was read. Without this check a different menu
        // would satisfy the checks above just as well.
        QVERIFY2(offered.contains(page->action(QWebEnginePage::Reload)->text()), qPrintable(offered.join('|')));
    }

    // Two reports that refresh to each other at once: the refresh back is refused and said, and
    // neither is fetched again; the window rests on the second.
    void aRefreshLoopStops()
    {
        const QString dir = "/data/statistics/hostile/20251104/";
        sim->writeFile(dir + "ping.html", "<html><head><meta http-equiv='refresh' content='0; url=pong.html'>"
                                          "<title>ping</title></head><body><p>ping page</p></body></html>");
        sim->writeFile(dir + "pong.html", "<html><head><meta http-equiv='refresh' content='0; url=ping.html'>"
                                          "<title>pong</title></head><body><p>pong page</p></body></html>");
        // Twelve reports, each refreshing to the next: chain0 leads to chain1 and so on. The chain
        // is longer than the number of steps allowed, so it is the limit that ends it and not a
        // missing file.
        for (int i = 0; i < 12; ++i)
            sim->writeFile(dir + QString("chain%1.html").arg(i),
                           QString("<html><head><meta http-equiv='refresh' content='0; url=chain%1.html'><title>chain%2"
                                   "</title></head><body><p>chain page %2</p></body></html>")
                               .arg(i + 1)
                               .arg(i)
                               .toUtf8());
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-04", "ping.html"}));
        // Going from ping to pong is the first visit to pong and is allowed. Pong's refresh leads
        // back to a page already seen, so ping is the address named in the refusal.
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), "Page not followed: " + dir + "ping.html",
                                  patience);
        QVERIFY(shows(browser.get(), dir + "pong.html", "pong page"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);
        // Counted over the whole log: one read each shows that the loop was stopped before a
        // second round and not merely hidden by the window.
        QCOMPARE(sim->commandLog().count(readOf(dir + "ping.html")), 1);
        QCOMPARE(sim->commandLog().count(readOf(dir + "pong.html")), 1);
        QCOMPARE(browser->windowTitle(), QString("pong"));
        QFile::remove(sim->hostPath(dir + "ping.html"));
        QFile::remove(sim->hostPath(dir + "pong.html"));

        // A chain through ever new reports ends after a few steps, and says so.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-04", "chain0.html"}));
        // Starting from chain0, five refreshes are followed, up to chain5. The sixth, to chain6,
        // is refused, and its file is never read.
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), "Page not followed: " + dir + "chain6.html",
                                  patience);
        QVERIFY(shows(browser.get(), dir + "chain5.html", "chain page 5"));
        QVERIFY(!logged(readOf(dir + "chain6.html")));
        for (int i = 0; i < 12; ++i)
            QFile::remove(sim->hostPath(dir + QString("chain%1.html").arg(i)));
    }

    // A link that fails does not title the window with its inner address, however long it is.
    void aFailedLongLinkIsNoTitle()
    {
        const QString dir = "/data/statistics/hostile/20251105/";
        // The name has 6005 characters, more than a file system usually allows, so the link leads
        // to a file that cannot exist. Its address is also long enough to be cut if it were used
        // as a title.
        const QString missing = QString("m").repeated(6000) + ".html";
        sim->writeFile(dir + "long.html", "<html><head><title>long</title></head><body><p>long link page</p>"
                                          "<a id='l' href='" + missing.toUtf8() + "'>l</a></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"hostile", "2025-11-05", "long.html"}));
        QVERIFY(shows(browser.get(), dir + "long.html", "long link page"));
        QCOMPARE(browser->windowTitle(), QString("long"));
        // The link is followed (the appliance has no such file: its read ends before any count).
        clickLink(browser.get(), "l");
        // The window takes over the address of the failed page, which shows that the link was
        // followed. The title has to fall back to the window's own name all the same.
        QTRY_VERIFY_WITH_TIMEOUT(browser->webPane()->url() == QUrl::fromLocalFile(dir + missing), patience);
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);
        QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Velkor Statistics"), patience);
        QFile::remove(sim->hostPath(dir + "long.html"));
    }

    // A part of a report (a picture, a frame, the report itself) that is no regular file of a
    // sane size is refused by the appliance's own check and said; nothing of it runs on there,
    // and the next report shows.
    void partsThatAreNoRegularFilesAreRefused_data()
    {
        const QString dir = "/data/statistics/parts/20251101/";
        QTest::addColumn<QString>("holder");  // the report's element naming PART, none for the report itself
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("said");
        QTest::newRow("device picture") << "<img src='PART'>" << "/dev/zero"
                                        << "Not fetched: /dev/zero is no regular file.";
        QTest::newRow("FIFO frame") << "<iframe src='PART'></iframe>" << dir + "fifo.part"
                                    << "Not fetched: " + dir + "fifo.part is no regular file.";
        QTest::newRow("huge picture") << "<img src='PART'>" << dir + "huge.png"
                                      << "Not fetched: " + dir + "huge.png is larger than 32 MiB.";
        QTest::newRow("FIFO report") << "" << dir + "fifo.html" << "Not fetched: " + dir + "fifo.html is no regular file.";
    }

    void partsThatAreNoRegularFilesAreRefused()
    {
        QFETCH(QString, holder);
        QFETCH(QString, part);
        QFETCH(QString, said);
        const QString dir = "/data/statistics/parts/20251101/";
        sim->writeFile(dir + "report.html", "<html><head><title>parts</title></head><body><p>parts page</p>"
                                                + QString(holder).replace("PART", part).toUtf8() + "</body></html>");
        const auto clear = qScopeGuard([&] { QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/parts")}); });
        // Opening a FIFO for reading blocks until somebody writes to it. A read started on one of
        // these would hang on the appliance, so the kind of the file has to be checked beforehand.
        for (const char *fifo : {"fifo.part", "fifo.html"})
            QCOMPARE(QProcess::execute("mkfifo", {sim->hostPath(dir + fifo)}), 0);
        {
            QFile huge(sim->hostPath(dir + "huge.png"));
            // Setting the size makes a file of 1 GiB without writing its content, so it takes
            // hardly any room where the file system supports such gaps. It is well above the bound
            // of 32 MiB.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
        }
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(
            node(browser->treeWidget, {"parts", "2025-11-01", holder.isEmpty() ? "fifo.html" : "report.html"}));
        // The FIFO report has no page to wait for. For that row the refusal in the status bar is
        // the only sign that the window has finished with it.
        if (!holder.isEmpty())
            QVERIFY(shows(browser.get(), dir + "report.html", "parts page"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), said, patience);
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);
        QCOMPARE(browser->statusbar->currentMessage(), said);
        // Refused by its kind before anything of it was read; a huge one by its count.
        if (!said.contains("larger"))
            QVERIFY(!logged(readOf(part)));
        // Looks at what is still running on the appliance: a refusal that left a blocked or
        // endless read behind would show here.
        QVERIFY2(sim->runningCommands().filter(part).isEmpty(), qPrintable(sim->runningCommands().join('\n')));
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
    }

    // A report's picture is read up to the bound on the appliance itself, whatever stat would
    // say of it: a link, a device behind one, a file that grows or turns into a device after
    // the check, a file of endless content. Each is refused with a word at the bound; one whose
    // read the appliance lost fails; nothing of it runs on, and the next report shows.
    void picturesEndAtTheBound_data() { hostile_reads::addRows(); }

    void picturesEndAtTheBound()
    {
        QFETCH(int, kind);
        QFETCH(QString, said);
        // The bound is static and so applies to the whole program, not to one browser. The small
        // value keeps the files small; the guard below sets it back with 0 even when a check
        // fails.
        BoundedRead::setPartBound(hostile_reads::bound);
        const QString dir = "/data/statistics/bounded/20251101/";
        const QString path = dir + "b-big-link";
        const QString part = hostile_reads::named(kind, path);
        sim->writeFile(dir + "report.html", "<html><head><title>bounded</title></head><body><p>bounded page</p>"
                                            "<img src='" + part.toUtf8() + "'></body></html>");
        const auto clear = qScopeGuard([&] {
            BoundedRead::setPartBound(0);
            hostile_reads::clear(*sim, path);
            QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/bounded")});
        });
        // The number of earlier reads of this path is taken before the browser starts.
        // changeWhileHeld gets it so that the read of this row can be told from those of the rows
        // before.
        const qsizetype reads = sim->steps(hostile_reads::readOf(path)).size();
        // The picture has to be prepared before the browser opens, since choosing the report
        // fetches the picture at once.
        QVERIFY(hostile_reads::prepare(*sim, kind, path));
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        // Records every message, because the end of loading may follow the refusal closely and
        // replace it.
        StatusMessages messages(browser->statusbar);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"bounded", "2025-11-01", "report.html"}));
        QVERIFY(hostile_reads::changeWhileHeld(*sim, kind, path, reads));
        QVERIFY(shows(browser.get(), dir + "report.html", "bounded page"));
        // A row without a reason is one whose read was lost, and this counts as a failed download.
        // The other rows give the reason, which is put into the sentence of a refusal.
        const QString word = said.isEmpty() ? "Failed to download " + part : "Not fetched: " + part + " " + said + ".";
        QTRY_VERIFY2_WITH_TIMEOUT(messages.said(word), qPrintable(messages.all()), patience);
        // A read that is being ended may still be listed for a moment, so the list is awaited to
        // become empty.
        QTRY_VERIFY2_WITH_TIMEOUT(hostile_reads::stillRunning(*sim, part).isEmpty(),
                                  qPrintable(hostile_reads::stillRunning(*sim, part).join('\n')), patience);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
    }

    // A page is bounded as a whole: past its count of parts or their bytes in all, the parts
    // are refused with a word, not fetched, and the next report shows.
    void aPageIsBoundedAsAWhole_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("fetched");  // at most
        QTest::addColumn<QString>("said");
        // Each row sets one bound and leaves the other at 0. Parts have 1024 bytes, so 4096 bytes
        // are reached with the fourth and passed with the fifth; the limit of 6 reads leaves room
        // for one more under way.
        QTest::newRow("parts") << 20 << 0 << 20 << "the page names more than 20 parts.";
        QTest::newRow("bytes") << 0 << 4096 << 6 << "the page's parts are larger than 4 KiB in all.";
    }

    void aPageIsBoundedAsAWhole()
    {
        QFETCH(int, parts);
        QFETCH(int, bytes);
        QFETCH(int, fetched);
        QFETCH(QString, said);
        // Both bounds are static like the one for a single part, so the guard has to put them back
        // before other tests load pages with parts.
        BoundedRead::setPageBounds(parts, bytes);
        const QString dir = "/data/statistics/many/20251101/";
        const auto clear = qScopeGuard([&] {
            BoundedRead::setPageBounds(0, 0);
            QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/many")});
        });
        QByteArray page = "<html><head><title>many</title></head><body><p>many parts</p>";
        // 300 parts are far more than either bound allows. Their content is no real picture, which
        // does not matter here: what counts is how many are fetched.
        for (int i = 0; i < 300; ++i) {
            const QString name = QString("p%1.png").arg(i, 3, 10, QChar('0'));
            sim->writeFile(dir + name, QByteArray(1024, 'x'));
            page += "<img src='" + name.toUtf8() + "'>";
        }
        sim->writeFile(dir + "report.html", page + "</body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        StatusMessages messages(browser->statusbar);
        // The log's length marks where this test begins, so that only reads made from here on are
        // counted.
        const qsizetype before = sim->commandLog().size();
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"many", "2025-11-01", "report.html"}));
        QVERIFY(shows(browser.get(), dir + "report.html", "many parts"));
        QTRY_VERIFY2_WITH_TIMEOUT(messages.all().contains(said), qPrintable(messages.all()), patience);
        // The filter uses the beginning of the path up to the letter "p", which fits p000.png to
        // p299.png but not report.html in the same directory.
        const QStringList reads = sim->commandLog().mid(before).filter(readOf(dir + "p"));
        QVERIFY2(reads.size() <= fetched, qPrintable(QString::number(reads.size())));
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QVERIFY2(sim->runningCommands().filter(dir).isEmpty(), qPrintable(sim->runningCommands().join('\n')));
    }

    // Another report chosen while a page's parts are fetched: its fetches still waiting go,
    // the new report shows, and nothing of the old page is left running.
    void anotherReportDropsThePagesFetches()
    {
        const QString dir = "/data/statistics/slow/20251101/";
        QStringList names;
        QByteArray page = "<html><head><title>slow</title></head><body><p>slow parts</p>";
        // Every picture's read is held on the appliance, so the page cannot finish loading and its
        // fetches queue up. The holds are set before the browser opens, or the first reads would
        // slip through.
        for (int i = 0; i < 300; ++i) {
            names << dir + QString("p%1.png").arg(i, 3, 10, QChar('0'));
            sim->writeFile(names.last(), QByteArray(100, 'x'));
            sim->holdAnswer(readOf(names.last()), true);
            page += "<img src='" + names.last().section('/', -1).toUtf8() + "'>";
        }
        sim->writeFile(dir + "report.html", page + "</body></html>");
        // The holds belong to the shared simulator, so they are released here even if a check
        // fails in between. Releasing them again after the loop below does no harm.
        const auto clear = qScopeGuard([&] {
            for (const QString &name : std::as_const(names))
                sim->holdAnswer(readOf(name), false);
            QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/slow")});
        });
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"slow", "2025-11-01", "report.html"}));
        // One part is held on the appliance, every other waits behind it.
        QTRY_VERIFY_WITH_TIMEOUT(!sim->commandLog().filter(readOf(dir + "p")).isEmpty(), patience);
        // The other report is chosen while the queue is full, and the holds are released only
        // afterwards. The old page's fetches thus have every chance to run on, and must not.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        for (const QString &name : std::as_const(names))
            sim->holdAnswer(readOf(name), false);
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QTRY_VERIFY2_WITH_TIMEOUT(sim->runningCommands().filter(dir).isEmpty(),
                                  qPrintable(sim->runningCommands().join('\n')), patience);
    }

    // The bound is for what a report names: a report the user chose, larger than that, shows;
    // one larger than what the window shows at all says so, and that Save keeps it; one that
    // another report names as its frame has a part's bound.
    void aChosenReportHasTheLargerBound()
    {
        // Two bounds apply: the smaller one for what a report names, the larger one for a report
        // chosen in the tree, here 1 MiB. Both are static and are put back by the guard.
        BoundedRead::setPartBound(hostile_reads::bound);
        BoundedRead::setDocumentBound(qint64(1) << 20);
        const QString dir = "/data/statistics/large/20251101/";
        // One block is 3 + 1000 + 5 = 1008 bytes. Repeated 300 times it gives about 302,000 bytes,
        // above a part's 64 KiB and below 1 MiB; 1100 times gives 1,108,800, just above the
        // 1,048,576 of a whole document.
        const QByteArray filler = "<p>" + QByteArray(1000, 'f') + "</p>\n";
        sim->writeFile(dir + "large.html", "<html><head><title>large</title></head><body><p>large report</p>"
                                               + filler.repeated(300) + "</body></html>");
        sim->writeFile(dir + "huge.html", "<html><head><title>huge</title></head><body><p>huge report</p>"
                                              + filler.repeated(1100) + "</body></html>");
        sim->writeFile(dir + "frames.html", "<html><head><title>frames</title></head><body><p>frames report</p>"
                                                "<iframe src='other.html'></iframe></body></html>");
        // The same bytes as large.html, which shows when chosen by itself. Only the way it is
        // reached differs, so the refusal below cannot come from the content.
        sim->writeFile(dir + "other.html", sim->readFile(dir + "large.html"));
        const auto clear = qScopeGuard([&] {
            BoundedRead::setPartBound(0);
            BoundedRead::setDocumentBound(0);
            QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/large")});
        });
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"large", "2025-11-01", "large.html"}));
        QVERIFY(shows(browser.get(), dir + "large.html", "large report"));
        QCOMPARE(browser->windowTitle(), QString("large"));

        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"large", "2025-11-01", "huge.html"}));
        const QString said = "Not fetched: " + dir + "huge.html is larger than 1 MiB. Save keeps it on this computer.";
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(), said, patience);
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);
        QCOMPARE(browser->statusbar->currentMessage(), said);
        // Save runs the export on the appliance and does not depend on the page shown, so it stays
        // enabled for a report that the window refuses to show.
        QVERIFY(toolAction(browser.get(), "Save")->isEnabled());

        // The report of a frame is a part of the one that names it.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"large", "2025-11-01", "frames.html"}));
        QVERIFY(shows(browser.get(), dir + "frames.html", "frames report"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusbar->currentMessage(),
                                  "Not fetched: " + dir + "other.html is larger than 64 KiB.", patience);
    }

    // A compressed SVG picture shows as the SVG it holds, up to a part's size.
    void compressedSvgPicturesShow()
    {
        const QString dir = "/data/statistics/svgz/20251101/";
        const QByteArray svg = "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                               "<rect width='40' height='20' fill='green'/></svg>";
        sim->writeFile(dir + "pic.svg", svg);
        // gzip replaces the file by one with ".gz" added, which is then renamed to the ending used
        // for compressed SVG. The option leaves the name and time out of the compressed file.
        QCOMPARE(QProcess::execute("gzip", {"-n", sim->hostPath(dir + "pic.svg")}), 0);
        QVERIFY(QFile::rename(sim->hostPath(dir + "pic.svg.gz"), sim->hostPath(dir + "pic.svgz")));
        // One that unpacks to more than a part may be is not shown.
        {
            // Five bytes of markup and then zeros up to 40 MiB, more than the 32 MiB a part may
            // have. Zeros compress to very little, so the size is noticed only while unpacking.
            QFile zeros(sim->hostPath(dir + "bomb.svg"));
            QVERIFY(zeros.open(QIODevice::WriteOnly) && zeros.write("<svg>") == 5 && zeros.resize(qint64(40) << 20));
        }
        QCOMPARE(QProcess::execute("gzip", {"-n", sim->hostPath(dir + "bomb.svg")}), 0);
        QVERIFY(QFile::rename(sim->hostPath(dir + "bomb.svg.gz"), sim->hostPath(dir + "bomb.svgz")));
        sim->writeFile(dir + "report.html", "<html><head><title>svgz</title></head><body><p>svgz page</p>"
                                            "<img id='b' src='bomb.svgz'><img id='p' src='pic.svgz'></body></html>");
        const auto clear = qScopeGuard([&] { QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/svgz")}); });
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"svgz", "2025-11-01", "report.html"}));
        QVERIFY(shows(browser.get(), dir + "report.html", "svgz page"));
        // The picture's natural width is 40 only if the SVG was unpacked and understood, as the
        // engine gives 0 for a picture it could not show.
        QTRY_COMPARE_WITH_TIMEOUT(pageScript(browser.get(), "String(document.getElementById('p').naturalWidth)"),
                                  QString("40"), patience);
        // A picture still loading also has a natural width of 0, so its end is awaited first. Only
        // then does the 0 below say that the engine got no picture.
        QTRY_COMPARE_WITH_TIMEOUT(pageScript(browser.get(), "String(document.getElementById('b').complete)"),
                                  QString("true"), patience);
        QCOMPARE(pageScript(browser.get(), "String(document.getElementById('b').naturalWidth)"), QString("0"));
    }

    // A page's title is shown with its bidi controls as marks, in the window's title and in
    // the Back menu alike.
    void titlesShowTheirBidiControls()
    {
        const QString page = "/data/statistics/plain/20251101/bidi.html";
        // With the control at work, "fdp.exe" would read as "exe.pdf" and pass for a document. The
        // page names its encoding, so that the character arrives as one and not as three odd
        // letters.
        sim->writeFile(page, "<html><head><meta charset='utf-8'><title>report \u202Efdp.exe</title></head>"
                             "<body><p>bidi title</p></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"plain", "2025-11-01", "bidi.html"}));
        QVERIFY(shows(browser.get(), page, "bidi title"));
        const QString marked = "report \u2039U+202E\u203Afdp.exe";
        QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), marked, patience);
        // The Back menu lists only pages that were left, so another report is opened before the
        // title is looked for there.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QMenu *back = browser->webPane()->pageAction(WebPane::Back)->menu();
        QVERIFY(back);
        back->popup(browser->mapToGlobal(QPoint(10, 10)));
        QStringList entries;
        for (QAction *action : back->actions())
            entries << action->text();
        back->close();
        QVERIFY2(entries.contains(marked), qPrintable(entries.join('|')));
        QFile::remove(sim->hostPath(page));
    }

    // A title attribute is the engine's tooltip, shown as text with its bidi controls as marks:
    // markup in it naming a FIFO of the workstation never opens it.
    void titleTooltipsAreText()
    {
        FifoGuard fifo;
        QVERIFY(fifo.isValid());
        const QString page = "/data/statistics/plain/20251101/titles.html";
        // Qt takes a tooltip that looks like markup for rich text and would load the picture it
        // names. The FIFO counts how often it is opened, which shows whether that was tried.
        const QString title = "<img src=\"" + fifo.path + "\"> tip \u202Eexe";
        // The title is escaped so that it reaches the engine as the attribute's text. The link is
        // laid out as a block from the top left corner, so the points used below are on it.
        sim->writeFile(page, "<html><head><meta charset='utf-8'><title>titles</title></head><body style='margin:0'>"
                             "<a href='#top' title='" + title.toHtmlEscaped().toUtf8()
                                 + "' style='display:block;height:2000px'>titled</a></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"plain", "2025-11-01", "titles.html"}));
        QVERIFY(shows(browser.get(), page, "titled"));
        QWidget *view = browser->webPane()->widget();
        QWidget *surface = view->focusProxy();
        QVERIFY(surface);
        // The mouse on the link, until the engine gives the view the title as its tooltip.
        int step = 0;
        // The pointer changes between x = 40 and x = 41 at each poll, because a move to the place
        // where it already is would not count as a movement for the engine.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTest::mouseMove(surface, QPoint(40 + step++ % 2, 40));
                return !view->toolTip().isEmpty();
            },
            patience));
        // The view's tooltip is only the text to show. Resting on the surface brings up the label
        // that the user sees, and it is this label's text and format that are checked.
        QLabel *tip = restOn(surface, QPoint(40, 40));
        QVERIFY(tip);
        QCOMPARE(tip->text(), "<img src=\"" + fifo.path + "\"> tip \u2039U+202E\u203Aexe");
        QCOMPARE(tip->textFormat(), Qt::PlainText);
        QCOMPARE(fifo.opened(), 0);
        QFile::remove(sim->hostPath(page));
    }

    void untitledPageIsNamedByTheWindow()
    {
        const QString page = "/data/statistics/plain/20251101/untitled.html";
        sim->writeFile(page, "<html><body><p>no title here</p></body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        // A titled report is shown first, so that its title is the one left standing if the window
        // did not change it for the next page.
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        QCOMPARE(browser->windowTitle(), QString("HTTP proxy 2025-11-12"));
        browser->treeWidget->setCurrentItem(node(browser->treeWidget, {"plain", "2025-11-01", "untitled.html"}));
        QVERIFY(shows(browser.get(), page, "no title here"));
        QCOMPARE(browser->windowTitle(), QString("Velkor Statistics"));
        QFile::remove(sim->hostPath(page));
    }

    // A report with an empty or blank title, or none and a name whose address the engine
    // escapes, is named by the window, never by its inner address.
    void untitledReportsAreNotNamedByTheirAddress()
    {
        const QByteArray dir = "/data/statistics/untitled/20251101/";
        // The first two have a title without visible text, the others none. In the others' names a
        // blank, a letter beyond ASCII, "%41", "#" and "?" all have a meaning or a different
        // spelling in an address, so the engine's form of the name differs from the file's own.
        const QList<QPair<QByteArray, QByteArray>> reports{
            {"empty.html", "<html><head><title></title></head><body>report</body></html>"},
            {"blank.html", "<html><head><title> </title></head><body>report</body></html>"},
            {"a b.html", "<html><body>report</body></html>"},
            {"caf\xc3\xa9.html", "<html><body>report</body></html>"},
            {"100%41.html", "<html><body>report</body></html>"},
            {"x#y.html", "<html><body>report</body></html>"},
            {"q?y.html", "<html><body>report</body></html>"}};
        for (const auto &[name, body] : reports)
            sim->writeFileBytes(dir + name, body);
        const auto clear =
            qScopeGuard([&] { QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/untitled")}); });
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        for (const auto &[name, body] : reports) {
            // From a titled report, so that the title has to change.
            tree->setCurrentItem(node(tree, {"http", "2025-11-12", "index.html"}));
            QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
            QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("HTTP proxy 2025-11-12"), patience);
            // Turns the bytes of the path into the text that the tree keeps in UserRole. The names
            // are given as bytes because they are file names and need not be valid UTF-8.
            const QString path = fromEightBit(dir + name);
            QTreeWidgetItem *day = node(tree, {"untitled", "2025-11-01"});
            QVERIFY(day);
            QTreeWidgetItem *item = nullptr;
            // The row is found by its path, since its label may show the name with marks in place
            // of some characters.
            for (int i = 0; i < day->childCount(); ++i)
                if (day->child(i)->data(0, Qt::UserRole).toString() == path)
                    item = day->child(i);
            QVERIFY2(item, name.constData());
            tree->setCurrentItem(item);
            QVERIFY2(shows(browser.get(), path, "report"), name.constData());
            QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Velkor Statistics"), patience);
        }
    }

    void namesAreTheirOwnBytes()
    {
        // Each report by its own bytes: a line break (cut there, the name would read as
        // another file's), blanks at its start, an 8-bit name in either encoding (both read
        // "café", the one in UTF-8 as such), a "%".
        const QByteArray dir = "/data/statistics/names/20251101/";
        // Each pair holds a name in bytes and the label expected for it. A line break is shown as
        // its code between angle marks and a leading blank as a visible sign. The two spellings of
        // "café" share one label, although they are two files.
        const QList<QPair<QByteArray, QString>> reports{{"evil\nx.html", "evil\u20390A\u203Ax.html"},
                                                         {" lead.html", "\u2423lead.html"},
                                                         {"lead.html", "lead.html"},
                                                         {"caf\xe9.html", "caf\u00e9.html"},
                                                         {"caf\xc3\xa9.html", "caf\u00e9.html"},
                                                         {"100%41.html", "100%41.html"}};
        // The file that a name cut at its line break would lead to. It is not expected in the
        // tree, and its text must never be shown.
        sim->writeFileBytes(dir + "evil", "<html><body>ANOTHER FILE</body></html>");
        // Every report contains its own name in hexadecimal, so the page shown tells which file
        // was read: "lead.html" gives 6c6561642e68746d6c, and the name with a blank before it
        // starts with 20.
        for (const auto &[name, shown] : reports)
            sim->writeFileBytes(dir + name, "<html><body>report " + name.toHex() + "</body></html>");
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        QStringList shownNames;
        for (const auto &[name, shown] : reports)
            shownNames << shown;
        // The tree sorts its rows by the label, so the expected labels are sorted as well and not
        // left in the order of the list above.
        shownNames.sort();
        QCOMPARE(childTexts(tree, node(tree, {"names", "2025-11-01"})), shownNames);
        QTreeWidgetItem *day = node(tree, {"names", "2025-11-01"});
        QVERIFY(day);
        for (const auto &[name, shown] : reports) {
            // By its path: two rows may read alike.
            const QString path = fromEightBit(dir + name);
            QTreeWidgetItem *item = nullptr;
            for (int i = 0; i < day->childCount(); ++i)
                if (day->child(i)->data(0, Qt::UserRole).toString() == path)
                    item = day->child(i);
            QVERIFY(item);
            QCOMPARE(item->text(0), shown);
            tree->setCurrentItem(item);
            QVERIFY2(shows(browser.get(), path, "report " + name.toHex()), qPrintable(shown));
        }
        QVERIFY(!pageText(browser.get()).contains("ANOTHER FILE"));

        // Saved, the report with the line break is its own bytes too.
        tree->setCurrentItem(node(tree, {"names", "2025-11-01", "evil\u20390A\u203Ax.html"}));
        QVERIFY(shows(browser.get(), fromEightBit(dir + "evil\nx.html"), "report " + QByteArray("evil\nx.html").toHex()));
        QTemporaryDir local;
        ModalAnswerer boxes(QMessageBox::Ok);
        QString proposed;
        // The handler refers to this variable and not to a copy, so the same helper serves the
        // second save once another name has been put in.
        QString target = "cut.html";
        ShownDialogs chooser([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                             [&](QWidget *w) {
                                 proposed = static_cast<QFileDialog *>(w)->selectedFiles().value(0);
                                 static_cast<QFileDialog *>(w)->selectFile(local.filePath(target));
                                 static_cast<QDialog *>(w)->accept();
                             });
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Statistics have been saved."}, patience);
        QFile saved(local.filePath("cut.html"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The hexadecimal name at the end of the saved file shows that the export was given the
        // full name, with its line break, as one word.
        QVERIFY(saved.readAll().endsWith("report " + QByteArray("evil\nx.html").toHex() + "</body></html>"));
        // The name proposed reads as the tree shows it.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("names-20251101-evil\u20390A\u203Ax.html"));
        // Two rows carry this label, so both are searched and the one whose path holds the UTF-8
        // bytes is chosen.
        for (QTreeWidgetItem *item : tree->findItems("caf\u00e9.html", Qt::MatchRecursive))
            if (item->data(0, Qt::UserRole).toString() == fromEightBit(dir + "caf\xc3\xa9.html"))
                tree->setCurrentItem(item);
        QVERIFY(shows(browser.get(), fromEightBit(dir + "caf\xc3\xa9.html"), "report " + QByteArray("caf\xc3\xa9.html").toHex()));
        boxes.texts.clear();
        target = "cafe.html";
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"Statistics have been saved."}, patience);
        QCOMPARE(QFileInfo(proposed).fileName(), QString("names-20251101-caf\u00e9.html"));
        QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/names")});
    }

    void aHeldFetchIsNamedAndNotRunTwice()
    {
        // No other test opens the first of these two reports. Its reads can therefore be counted
        // over the whole log, without a starting number.
        const QString day10 = "/data/statistics/http/20251110/index.html";
        const QString day9 = "/data/statistics/http/20251109/index.html";
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        StatusMessages messages(browser->statusbar);
        sim->holdAnswer(readOf(day10), true);
        QTreeWidget *tree = browser->treeWidget;
        tree->setCurrentItem(node(tree, {"http", "2025-11-10", "index.html"}));
        // The read has to be running on the appliance before the second report is chosen. If it
        // were still waiting here it could simply be dropped, and there would be nothing to wait
        // behind.
        QTRY_VERIFY_WITH_TIMEOUT(logged(readOf(day10)), patience);
        tree->setCurrentItem(node(tree, {"http", "2025-11-09", "index.html"}));
        // The message names both sides: the report that is wanted and the command that keeps it
        // waiting. It is looked up among all recorded messages, as a later one may have replaced
        // it.
        QTRY_VERIFY2_WITH_TIMEOUT(messages.said("Downloading " + day9 + ": waiting for Velkor to answer cat '" + day10 + "'"),
                                  qPrintable(messages.all()), patience);

        // The session ends while the appliance holds the first page (left for the second): that
        // one is not asked again, the waiting one comes over the next session.
        sim->cutConnections();
        QVERIFY(shows(browser.get(), day9, "HTTP proxy traffic, 2025-11-09"));
        // Still one read in all: losing the session while the command ran does not repeat it,
        // although the report chosen after it is fetched over the new session.
        QCOMPARE(sim->commandLog().count(readOf(day10)), 1);
        sim->holdAnswer(readOf(day10), false);
    }

    void releaseNotesHoldNoCommandOfTheCaller()
    {
        const QString notes = "/usr/local/velkor/doc/VELKOR-RELNOTES.txt";
        SSHConnection connection(nullptr, 13);
        connection.connectToHost(parameters);
        QTRY_COMPARE_WITH_TIMEOUT(connection.state, int(SSHConnection::Connected), patience);
        // Earlier tests have read the release notes too, so this test counts from the number it
        // finds.
        const int asked = sim->commandLog().count(readOf(notes));
        sim->holdAnswer(readOf(notes), true);
        FileView::execReleaseNotes(&connection, nullptr, false, FileView::releaseNotesDocuments(QString()));
        QPointer<FileView> view;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<FileView *>(w))
                view = found;
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(sim->commandLog().count(readOf(notes)), asked + 1, patience);
        // The viewer is closed while its page is still held. If its read occupied the caller's
        // connection, the command below would have to wait for it.
        view->close();
        QTRY_VERIFY(!view);

        // The caller's next command goes out while the appliance still holds the page.
        SSHTaskEnBlock reload(QString(), "uvo reload http", nullptr, false);
        reload.changesAppliance = true;  // the machinery beneath the door
        QSignalSpy done(&reload, qOverload<QStringList, int>(&SSHTaskEnBlock::done));
        connection.addTask(&reload);
        // The answer has to arrive while the hold on the notes is still set, as it is released
        // only afterwards. That order is what shows that the two do not wait for each other.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, patience);
        QVERIFY(logged("uvo reload http"));
        sim->holdAnswer(readOf(notes), false);
        connection.close(false, 0);
    }

    // The browser's session goes while it is idle: the next report opens it again, and the
    // report list is read again over it.
    void anIdleBrowserConnectsAgainForTheNextReport()
    {
        std::unique_ptr<StatBrowser> browser(openBrowser());
        QVERIFY(browser);
        QTreeWidget *tree = browser->treeWidget;
        tree->setCurrentItem(node(tree, {"http", "2025-11-12", "index.html"}));
        QVERIFY(shows(browser.get(), day12, "HTTP proxy traffic, 2025-11-12"));
        // The browser keeps its connection as a child object, which is how the test gets at it
        // without a method for the purpose.
        auto *session = browser->findChild<SSHConnection *>();
        QVERIFY(session);
        sim->killSessions();
        // The connection has a member of its own called state, which hides the one of QProcess.
        // The qualified call asks whether the plink process has really ended.
        QTRY_VERIFY_WITH_TIMEOUT(session->QProcess::state() == QProcess::NotRunning, patience);
        // Created after the first listing was done, so the message awaited below can only come
        // from a second one.
        StatusMessages messages(browser->statusbar);
        const QString day11 = "/data/statistics/http/20251111/index.html";
        tree->setCurrentItem(node(tree, {"http", "2025-11-11", "index.html"}));
        QVERIFY(shows(browser.get(), day11, "HTTP proxy traffic, 2025-11-11"));
        QTRY_VERIFY_WITH_TIMEOUT(messages.said("Statistics list have been downloaded."), patience);
        // Rebuilt, the tree keeps the report shown.
        QTRY_COMPARE_WITH_TIMEOUT(tree->currentItem(), node(tree, {"http", "2025-11-11", "index.html"}), patience);
    }

    // A release note whose session goes while it is fetched says so (not that Velkor cannot
    // be reached), and chosen again it is fetched over a new session.
    void aLostReleaseNoteIsFetchedWhenChosenAgain()
    {
        const QString changes = "/usr/local/velkor/doc/VELKOR-CHANGES.txt";
        SSHConnection connection(nullptr, 13);
        connection.connectToHost(parameters);
        QTRY_COMPARE_WITH_TIMEOUT(connection.state, int(SSHConnection::Connected), patience);
        FileView::execReleaseNotes(&connection, nullptr, false, FileView::releaseNotesDocuments(QString()));
        QPointer<FileView> view;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<FileView *>(w))
                view = found;
        QVERIFY(view);
        QVERIFY(shows(view, "/usr/local/velkor/doc/VELKOR-RELNOTES.txt", "Velkor 4.2.1 release notes"));
        const int asked = int(sim->commandLog().count(readOf(changes)));
        // Holding the read keeps the document under way, and waiting for it in the log makes sure
        // that the loss hits a fetch that has begun and not one still to be sent.
        sim->holdAnswer(readOf(changes), true);
        QTreeWidgetItem *second = view->treeWidget->topLevelItem(1);
        view->treeWidget->setCurrentItem(second);
        QTRY_COMPARE_WITH_TIMEOUT(int(sim->commandLog().count(readOf(changes))), asked + 1, patience);
        StatusMessages messages(view->statusbar);
        sim->killSessions();
        QLabel *label = nullptr;
        // The label is looked up at each poll, as it may be created only when a fetch fails. The
        // messages recorded so far are printed if it does not come.
        QTRY_VERIFY2_WITH_TIMEOUT((label = view->findChild<QLabel *>("failureMessage")) && label->isVisible(),
                                  qPrintable(messages.all()), patience);
        QCOMPARE(label->text(), "Velkor Changes could not be fetched from Velkor.\n\nThe connection to Velkor was lost "
                                "while " + changes + " was downloaded; it was not asked again.\n\nChoose it in the "
                                "list to fetch it again.");
        sim->holdAnswer(readOf(changes), false);
        // One more read than before and no second one: the failure is reported and the fetch is
        // not repeated by itself.
        QCOMPARE(int(sim->commandLog().count(readOf(changes))), asked + 1);
        // Chosen again: a new session fetches it.
        const QRect where = view->treeWidget->visualItemRect(second);
        QTest::mouseClick(view->treeWidget->viewport(), Qt::LeftButton, {}, where.center());
        QVERIFY(shows(view, changes, "routing daemon restart"));
        QVERIFY(label->isHidden());
        QCOMPARE(int(sim->commandLog().count(readOf(changes))), asked + 2);
        view->close();
        QTRY_VERIFY(!view);
        connection.close(false, 0);
    }

    // The window's connection, or its listing, fails while its own "Generate today" question
    // is shown: the failure is told, the question goes as cancelled, and the window goes once
    // its question has returned. Last: the connection's case stops the server for a moment.
    void aFailureUnderGenerateTodaysQuestion_data()
    {
        QTest::addColumn<bool>("connection");
        QTest::addColumn<QString>("told");
        QTest::newRow("listing") << false << "Failed to download the statistics list.";
        QTest::newRow("connection") << true << "Failed to connect:";
    }

    void aFailureUnderGenerateTodaysQuestion()
    {
        QFETCH(bool, connection);
        QFETCH(QString, told);
        // The port is kept because the connection's row stops the server. It has to start again on
        // the same port, the one the stored parameters name.
        const int port = sim->port();
        // The listing's own ls, held in the pipeline.
        const QString listing = "ls -1dB";
        const qsizetype generated = sim->commandLog().join('\n').count("reporter_stats");
        // Undoes whatever the row did, in either case: the hold, the refusal to accept, and the
        // stopped server, which is started again only if it has no port any more.
        auto restore = qScopeGuard([&] {
            sim->holdAnswer(listing, false);
            sim->stopListening(false);
            QString error;
            if (!sim->port())
                QVERIFY2(sim->startServer(&error, port), qPrintable(error));
        });
        // Slow to accept the session, or to answer the listing.
        if (connection) {
            // Set before the window is created, as it connects on its own right away. The
            // connection or the listing then stays open long enough for the question to be asked.
            sim->stopListening(true);
        } else {
            sim->holdAnswer(listing, true);
        }
        RUVOWidget owner(nullptr);
        auto *browser = new StatBrowser(parameters, &owner);
        // The window is expected to delete itself, so the test follows it through a guarded
        // pointer and does not touch the plain one after the action was triggered.
        QPointer<StatBrowser> alive(browser);
        browser->show();
        if (!connection)
            QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().join('\n').contains(listing), patience);
        QStringList said;
        ShownDialogs answers([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                             [&](QWidget *w) {
                                 auto *box = static_cast<QMessageBox *>(w);
                                 said << box->text();
                                 // The first box is the question: it is left unanswered, and the
                                 // failure is caused from here while it stands. The second box is
                                 // the message about the failure and is closed with Ok.
                                 if (said.size() > 1) {
                                     box->button(QMessageBox::Ok)->click();
                                     return;
                                 }
                                 // The failure comes while the question stands.
                                 if (connection)
                                     sim->stopServer();
                                 else
                                     sim->killSessions();
                             });
        // Returns only after the question is gone. The question has no answer from the test, so it
        // is the failure that has to close it.
        toolAction(browser, "Generate today")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!alive, patience);
        // Exactly two boxes, the question and the failure. The generator's count in the log is
        // unchanged, which shows that the question closed by the failure was not taken as an Ok.
        QCOMPARE(said.size(), 2);
        QVERIFY(said.first().startsWith("Press Ok to generate the statistics for today."));
        QVERIFY2(said.last().startsWith(told), qPrintable(said.last()));
        QCOMPARE(sim->commandLog().join('\n').count("reporter_stats"), generated);
    }
};

// Creates the application object before the tests, which windows and the web engine need. The moc
// file after it belongs to the class above, which is declared in this source file.
QTEST_MAIN(TestStatBrowser)
#include "test_statbrowser.moc"
