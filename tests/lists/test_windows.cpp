// The periodic windows, the list window, its find, bookmarks, save and copy, its
// variants, the downloaded log window and the log window of the command line.
#include "gui/transport/boundedread.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/progress.h"
#include "gui/kit/tableview.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/treeview.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/logrows.h"
#include "gui/lists/lvfindbox.h"
#include "gui/lists/rowformats.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include "tests/kit/patience.h"
#include "tests/kit/small_disk.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Connection parameters shared by the tests that use the simulated appliance; tearOffAndTail()
// expects the first two in the window title as fw1:22.
SSHConnectionParameters fw()
{
    return SSHConnectionParameters("fw1", "22", "root", false);
}

// The file is closed, and so flushed, when the function returns, which lets the caller open the
// returned path at once. An existing file of that name is emptied and written in place.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

QByteArray logLines(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += "Dec 14 02:18:33 fw1 smtp-proxy[1." + QByteArray::number(i) + "]: " +
                (i % 10 == 3 ? "SMTP-999-E" : "SMTP-710-I") + " line " + QByteArray::number(i) + '\n';
    return data;
}

std::unique_ptr<ListViewWidgetFromFile> fileWindow(const QString &file, RowDescriptor *rows = new LogRowDescriptor)
{
    auto window = std::make_unique<ListViewWidgetFromFile>(nullptr, rows, file, nullptr);
    // The unique_ptr owns the window; if closing it deleted it as well, it would be freed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

// Waits for both conditions, since the row count can reach the number while the load is still
// going on. The count comes from the proxy, so filtered rows are not included. Returns false when
// patience runs out.
bool rowsShown(ListViewWidget &w, int rows)
{
    return QTest::qWaitFor([&] { return w.proxy()->rowCount() == rows && w.listModel()->isLoadDone(); }, patience);
}

QStringList actionNames(const QList<QObject *> &items)
{
    QStringList names;
    for (QObject *o : items) {
        auto *a = qobject_cast<QAction *>(o);
        // A separator becomes "-". Any other item gives its object name, and an action without one
        // gives its text instead.
        names << (a && a->isSeparator() ? QString("-") : o->objectName().isEmpty() && a ? a->text() : o->objectName());
    }
    return names;
}

// Compares the text exactly, including the ampersand of the shortcut letter and trailing blanks.
// Null when there is no such entry, so a caller that triggers the result relies on the entry being
// there.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFile::exists() too.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Frees the opens of the FIFO that wait for a writer, should one wait past all patience: the
// test then fails on freedAnOpen() instead of hanging.
class FifoHangGuard
{
public:
    // An empty path starts no thread: the guard then does nothing, which lets a test make it in
    // either case.
    explicit FifoHangGuard(const QString &fifo)
    {
        if (fifo.isEmpty())
            return;
        // Started in the body, after the mutex and the condition are built, though the thread is
        // declared before them. The path is copied into the closure because the thread outlives
        // this call.
        watcher = std::thread([this, path = QFile::encodeName(fifo)] {
            std::unique_lock<std::mutex> lock(mutex);
            // The normal way out: the destructor sets done and wakes the thread, and the FIFO was
            // never touched.
            if (ended.wait_for(lock, std::chrono::milliseconds(patience), [this] { return done; }))
                return;
            // Every open that waits is freed, one after the other, until the test ends.
            while (!ended.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; })) {
                // A non-blocking open for writing succeeds only when somebody has the FIFO open
                // for reading or waits to, and it releases that reader. Otherwise it fails at
                // once, so the thread itself never hangs here.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    freed = true;
                    ::close(fd);
                }
            }
        });
    }
    // The flag is set under the mutex so that the wake-up cannot fall between the thread's test of
    // it and its sleep. The join must follow, as destroying a running std::thread ends the
    // program.
    ~FifoHangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
        if (watcher.joinable())
            watcher.join();
    }
    bool freedAnOpen() const { return freed; }

private:
    std::thread watcher;
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by the mutex.
    bool done = false;
    // Atomic, since the test reads it while the thread may still be writing and takes no lock.
    std::atomic<bool> freed{false};
};

// Lines that hold zero bytes among their text, as a crash leaves them: rows 1 and 4.
QByteArray zeroLog()
{
    QByteArray power = "Dec 14 02:18:33 fw1 smtp-proxy[1.9]: SMTP-710-I power";
    // Appended as a single character: within a C string the zero byte would end the text and the
    // rest would be lost.
    power += '\0';
    power += "lost here";
    QByteArray disk = "Dec 14 02:18:34 fw1 smtp-proxy[1.9]: SMTP-710-I disk";
    disk += '\0';
    disk += "lost there";
    // Six rows in all: one plain line, the power line as row 1, two plain lines, the disk line as
    // row 4, and a last plain line.
    return logLines(1) + power + '\n' + logLines(2) + disk + '\n' + logLines(1);
}

// The cell text as the model is expected to give it, with the zero byte kept as a character
// between the two parts.
QString zeroText(const char *before, const char *after)
{
    return QString::fromLatin1(before) + QChar(0) + QString::fromLatin1(after);
}

// Answers each message box with its "No" where it has one (the find's question whether to
// go on at the other end) and keeps the texts.
struct NoAnswers
{
    // Declared before the watcher below, whose callback appends to it, so it is built earlier and
    // destroyed later. The callback holds this object's address, so the object must stay where it
    // is.
    QStringList texts;
    ShownDialogs shown{[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [this](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           texts << box->text();
                           // The first button is the fallback for a box without a "No", such as a
                           // plain notice.
                           QAbstractButton *chosen = box->buttons().value(0);
                           for (QAbstractButton *b : box->buttons())
                               if (b->text() == "No")
                                   chosen = b;
                           chosen->click();
                       }};
};

// As the user finds: the box opened, the text typed, Next clicked.
void findWithTheBox(ListViewWidget &window, const QString &text)
{
    window.find();
    auto *box = window.findChild<LVFindBox *>();
    QVERIFY(box);
    // Typed keys are added to what the field holds, so a text from an earlier find would stay in
    // front of the new one.
    box->whatToFind->clear();
    QTest::keyClicks(box->whatToFind, text);
    // The click has an effect only with text in the field: the button is disabled for blanks, as
    // findNextAndFindBox() shows.
    QTest::mouseClick(box->btnFindNext, Qt::LeftButton);
}

// A filter of one condition on the message, applied with the window's button.
void filterMessages(ListViewWidget &window, int op, const QString &pattern)
{
    window.filters()->appendFilterRoot();
    auto *condition = new TIMatcherAtom(window.descriptor(), LogRowDescriptor::Message, pattern);
    condition->setOperator(op);
    // The root appended above is the last child, so a window that already has filters gets the
    // condition in the new one.
    window.filters()->child(window.filters()->childCount() - 1)->insertChild(condition, -1, false);
    // The button appears as a result of the change to the filters. The filter takes effect with
    // the click and not before.
    QVERIFY(QTest::qWaitFor([&] { return window.applyButton() != nullptr; }, patience));
    window.applyButton()->click();
}

QStringList messages(ListViewWidget &window)
{
    QStringList shown;
    // One column further than the descriptor's number, because the view puts the row number in
    // front. The rows come in the order shown, after filtering and sorting.
    for (int r = 0; r < window.proxy()->rowCount(); ++r)
        shown << window.proxy()->index(r, LogRowDescriptor::Message + 1).data().toString();
    return shown;
}

bool canRun()
{
    QString why;
    return canRunAppliance(&why);
}

}  // namespace

// Drives the real windows and reads the outcome from the model, the clipboard, the files written
// and the texts of the message boxes. Loads and connections run through the event loop, so the
// tests wait for a state with a limit of patience instead of checking at once. The hooks
// askSaveFile, chooseMarker and idleMilliseconds are static and shared by all windows; those set
// to lambdas often hold references to a test's locals, so each test that saves sets its own. Tests
// that need the simulated appliance skip themselves where it cannot run.
class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings("zev", "gui").clear();
        // Put back because reactivationKeepsOrRenewsTheConnection() shortens it for all windows.
        DWPeriodic::idleMilliseconds = 5000;
    }

    void periodicToolBar()
    {
        QObject owner;
        const QList<QObject *> items = DWPeriodic::periodicToolBarItems(&owner);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0)->objectName(), QString("frequency"));
        QCOMPARE(items.at(1)->objectName(), QString("startStop"));
        QCOMPARE(items.at(2)->objectName(), QString("snapshot"));
        QCOMPARE(qobject_cast<QSpinBox *>(items.at(0))->toolTip(), QString("Refresh Frequency"));
        QCOMPARE(qobject_cast<QAction *>(items.at(2))->text(), QString("Tear off a snapshot..."));
        QVERIFY(!qobject_cast<QAction *>(items.at(2))->icon().isNull());
        // The static pointer follows the latest set of items made, here the one belonging to
        // owner.
        QCOMPARE(DWPeriodic::lastStartStopAction, qobject_cast<QAction *>(items.at(1)));
    }

    void deadConnectionTurnsRed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("red");
        QTest::newRow("exit 1") << "denied" << true;
        QTest::newRow("exit 0") << "" << false;
    }

    // Ends a session in two ways and looks at the window's background: a failed end turns it red,
    // an orderly one leaves it alone.
    void deadConnectionTurnsRed()
    {
        QFETCH(QString, mode);
        QFETCH(bool, red);
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        sim.setPlinkMode(mode);
        ModalAnswerer answerer;
        DWPeriodicCommand window(nullptr, "true", "t", fw(), true, false, -1, nullptr, true, true);
        // Read before the session opens, so the comparison holds under any colour theme.
        const QColor base = window.palette().color(QPalette::Base);
        window.focusIn();
        // In the denied mode the process ends by itself. Otherwise the test must end it, and only
        // after the connection stands, or the command would go to a session that is not ready.
        if (mode.isEmpty()) {
            QVERIFY(QTest::qWaitFor([&] { return window.currentConnection()->state == SSHConnection::Connected; }, patience));
            window.currentConnection()->send(*ApplianceText::of("exit 0\n"));
        }
        // Qualified because the connection has a state member of its own that hides the one of
        // QProcess.
        QVERIFY(QTest::qWaitFor([&] { return window.currentConnection()->QProcess::state() == QProcess::NotRunning; }, patience));
        // The process is reported as not running before everything that reacts to its end need
        // have run; the short wait lets the window set its colour.
        QTest::qWait(50);
        QCOMPARE(window.palette().color(QPalette::Base) == QColor(Qt::red), red);
        if (!red)
            QCOMPARE(window.palette().color(QPalette::Base), base);
    }

    // A window nobody activates again (torn off) whose session died: red, and its next
    // period opens a new session, which runs the command.
    void aDeadSessionIsOpenedAgainByTheTimer()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        ModalAnswerer answerer;
        DWPeriodicCommand window(nullptr, "echo up", "t", fw(), true, false, 1, nullptr, true, true);
        const QColor base = window.palette().color(QPalette::Base);
        int runs = 0;
        // Counts the changes of the shown text, which serves as the sign that a command has run
        // and its output arrived.
        connect(window.textView()->document(), &QTextDocument::contentsChanged, this, [&] { ++runs; });
        window.focusIn();
        QVERIFY(QTest::qWaitFor([&] { return runs > 0; }, patience));
        // A guarded pointer, as the dead connection may be deleted during the wait. With no new
        // connection yet both sides are then null and equal, so the wait goes on until a real one
        // exists.
        QPointer<SSHConnection> first = window.currentConnection();
        sim.cutConnections();
        QVERIFY(QTest::qWaitFor([&] { return window.palette().color(QPalette::Base) == QColor(Qt::red); }, patience));
        // Taken once the window is red, so only output of the new session can raise the count
        // above it. There is no further focusIn(), which leaves the timer as the sole cause.
        const int before = runs;
        QVERIFY(QTest::qWaitFor([&] { return runs > before && window.currentConnection() != first; }, patience));
        QCOMPARE(window.palette().color(QPalette::Base), base);
        QCOMPARE(window.currentConnection()->state, SSHConnection::Connected);
    }

    void reactivationKeepsOrRenewsTheConnection()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        DWPeriodic::idleMilliseconds = 500;  // 5 s scaled by 1/10
        DWPeriodicCommand window(nullptr, "true", "t", fw(), true, false, -1, nullptr, true, true);
        window.focusIn();
        QPointer<SSHConnection> first = window.currentConnection();
        QVERIFY(QTest::qWaitFor([&] { return first->state == SSHConnection::Connected; }, patience));
        // The idle timer has no name to find it by. After focusOut() it is recognised as the
        // active single-shot timer with the interval set above.
        QTimer *idle = nullptr;
        window.focusOut();
        for (QTimer *timer : window.findChildren<QTimer *>())
            if (timer->isSingleShot() && timer->interval() == 500 && timer->isActive())
                idle = timer;
        QVERIFY(idle);
        // Back before the idle time is up: the connection stays.
        window.focusIn();
        QVERIFY(!idle->isActive());
        QCOMPARE(window.currentConnection(), first);
        window.focusOut();
        // Leaving again must start the same timer anew, and this time it is allowed to run out.
        QVERIFY(idle->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!window.currentConnection(), patience);
        window.focusIn();
        // The old connection object is gone, so what the window holds after this focusIn() is a
        // new one and not the old one revived.
        QVERIFY(first.isNull());
        QVERIFY(window.currentConnection());
    }

    void commandOutputIsTextAndStopStops()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        // The output looks like markup on purpose: it must be shown letter for letter. It also
        // contains the searched text twice, which the find below needs.
        DWPeriodicCommand window(nullptr, "echo '<b>& x'; echo second '<b>&'", "t", fw(), true, false, 1, nullptr,
                                 true, true);
        int runs = 0;
        connect(window.textView()->document(), &QTextDocument::contentsChanged, this, [&] { ++runs; });
        window.focusIn();
        QVERIFY(QTest::qWaitFor([&] { return runs > 0; }, patience));
        QCOMPARE(window.textView()->toPlainText(), QString("<b>& x\nsecond <b>&"));
        // Find wraps around.
        window.findWindow()->lineEdit->setText("<b>&");
        window.findNext(true, false);
        const int first = window.textView()->textCursor().position();
        window.findNext(true, false);
        QVERIFY(window.textView()->textCursor().position() > first);
        // The third find has no occurrence left below, so it returns to the position of the first.
        window.findNext(true, false);
        QCOMPARE(window.textView()->textCursor().position(), first);
        // Stop: no run after the one in flight.
        window.setStartStop(false);
        // Gives a run already on its way time to finish before the count is taken as final; the
        // longer wait after it would show a run started later.
        QTest::qWait(300);
        const int stopped = runs;
        QTest::qWait(2500);
        QCOMPARE(runs, stopped);
        QVERIFY(!window.isFrequencyEnabled());
    }

    // A zero byte in a command's output (ifconfig's tab) ends nothing: the rest of the line
    // is shown, the byte as the replacement character.
    void commandOutputGoesPastAZeroByte()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        // The doubled backslashes leave the escape to the appliance's printf, so the zero byte
        // arises in the output and is not part of the command.
        DWPeriodicCommand window(nullptr, "printf 'em0: flags=8843\\000<UP> mtu 1500\\nlo0\\n'", "t", fw(), true,
                                 false, 1, nullptr, true, true);
        int runs = 0;
        connect(window.textView()->document(), &QTextDocument::contentsChanged, this, [&] { ++runs; });
        window.focusIn();
        QVERIFY(QTest::qWaitFor([&] { return runs > 0; }, patience));
        QCOMPARE(window.textView()->toPlainText(), QString("em0: flags=8843") + QChar(0xFFFD) + "<UP> mtu 1500\nlo0");
    }

    void listWindowLayout()
    {
        QTemporaryDir dir;
        auto window = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        QVERIFY(rowsShown(*window, 5));
        QVERIFY(window->filterDockWidget()->isHidden());
        QVERIFY(window->detailsDockWidget()->isHidden());
        // A file window offers bookmarks whatever its rows.
        QVERIFY(window->bookmarksDockWidget());
        QVERIFY(window->bookmarksDockWidget()->isHidden());
        QVERIFY(window->isShowHideBookmarksEnabled());
        window->showHideBookmarks(true);
        QVERIFY(window->isShowHideBookmarks());
        window->showHideBookmarks(false);
        QVERIFY(window->windowTitle().endsWith("sample.log (log file)"));
        QVERIFY(!window->isStartStopEnabled());
        // Actions find their target by name, compared with the case of its letters: the table
        // answers to jumpToEnd, and the capitalised name on the next line finds nothing.
        QCOMPARE(window->targetForAction("jumpToEnd"), static_cast<QObject *>(window->table()));
        QVERIFY(!window->targetForAction("JumpToEnd"));
        // The caller owns the menu that is built.
        std::unique_ptr<QMenu> menu(window->buildContextMenu());
        QVERIFY(menuAction(menu.get(), "&Add bookmark for this position"));
        QVERIFY(menuAction(menu.get(), "&Copy content to clipboard"));
        QVERIFY(menuAction(menu.get(), "&Save content to file"));
        QVERIFY(menuAction(menu.get(), "Help to "));

        QObject owner;
        const QList<QObject *> items = ListViewWidget::createActions(&owner);
        // The order matters beyond the looks: the shortcut checks below pick the actions by their
        // position in this list.
        QCOMPARE(actionNames(items), (QStringList{"frequency", "startStop", "snapshot", "-", "clear", "showHideFilter",
                                                   "showHideDetails", "showHideBookmarks", "-", "find", "findNext",
                                                   "findPrev", "-", "lineUpColumns", "jumpToBeginning", "jumpToEnd"}));
        auto shortcuts = [&](int i) {
            QStringList keys;
            for (const QKeySequence &k : qobject_cast<QAction *>(items.at(i))->shortcuts())
                keys << k.toString();
            return keys;
        };
        QCOMPARE(shortcuts(5), QStringList{"Ctrl+M"});
        QCOMPARE(shortcuts(6), QStringList{"Ctrl+D"});
        QCOMPARE(shortcuts(7), QStringList{"Ctrl+B"});
        QCOMPARE(shortcuts(9), QStringList{"Ctrl+F"});
        QCOMPARE(shortcuts(10), (QStringList{"Ctrl+G", "F3"}));
        QCOMPARE(shortcuts(11), (QStringList{"Ctrl+Shift+G", "Shift+F3"}));
        for (QObject *o : items)
            if (auto *a = qobject_cast<QAction *>(o); a && !a->isSeparator())
                QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));

        // A downloaded log's descriptor offers bookmarks.
        auto offline = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"), new LogRowDescriptorOffl);
        QVERIFY(offline->bookmarksDockWidget());
        QVERIFY(offline->bookmarksDockWidget()->isHidden());
        std::unique_ptr<QMenu> withMarks(offline->buildContextMenu());
        QVERIFY(menuAction(withMarks.get(), "&Add bookmark for this position"));
    }

    void applyFilterButtonBlinks()
    {
        auto window = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        window->show();
        window->showHideFilter(true);
        QVERIFY(rowsShown(*window, 5));
        window->filters()->appendFilterRoot();
        QVERIFY(window->applyButton());
        // Found by its single shot of 350 ms, since the window gives no access to it. It must be
        // caught while the button is still blinking.
        QTimer *blink = nullptr;
        for (QTimer *timer : window->findChildren<QTimer *>())
            if (timer->isSingleShot() && timer->interval() == 350)
                blink = timer;
        QVERIFY(blink);
        // The colour after each blink, however long the machine takes for one.
        QList<QColor> seen{window->applyButton()->palette().color(QPalette::Button)};
        // Slots run in the order they were connected, so this one comes after the window's own and
        // sees the colour that the blink has just set.
        connect(blink, &QTimer::timeout, this, [&] {
            const QColor now = window->applyButton()->palette().color(QPalette::Button);
            if (now != seen.last())
                seen << now;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!blink->isActive(), patience);
        // The first colour and six changes. Only changes are recorded, so a repeated colour would
        // not add to the count.
        QCOMPARE(seen.size(), 7);
        QCOMPARE(seen.last(), QColor(255, 255, 127));
        window->applyButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !window->applyButton(); }, patience));
        // The time is given in milliseconds and shown in seconds with one decimal: 12345 becomes
        // 12.3.
        QCOMPARE(ListViewWidget::doneText("Load", 12345, false), QString("Load done (12.3s)"));
        QCOMPARE(ListViewWidget::doneText("Load", 12345, true),
                 QString("<span style='color:#aa3300'>Load aborted (12.3s)</span>"));
    }

    void findNextAndFindBox()
    {
        QTemporaryDir dir;
        auto window = fileWindow(writeFile(dir, "f.log", logLines(40)));
        QVERIFY(rowsShown(*window, 40));
        window->find();
        auto *box = window->findChild<LVFindBox *>();
        QVERIFY(box);
        // The box opens with the message column and the matcher's default operator chosen.
        QCOMPARE(box->columnCombo->currentText(), QString("Message"));
        QCOMPARE(box->opCombo->currentText(), QString("Contains"));
        // Blanks alone count as nothing to search for.
        box->whatToFind->setText("   ");
        QVERIFY(!box->btnFindNext->isEnabled());
        box->columnCombo->setCurrentIndex(LogRowDescriptor::MsgID);
        box->opCombo->setCurrentIndex(RegexColumnMatcher::Is);
        box->whatToFind->setText("SMTP-999-E");
        box->find();
        QCOMPARE(window->table()->currentIndex().row(), 3);
        box->find();
        QCOMPARE(window->table()->currentIndex().row(), 13);
        // Both searches used the same column, operator and text, so they share one marker.
        // Changing the operator below makes a second, though it finds the same rows.
        QCOMPARE(window->markers()->childCount(), 1);
        box->opCombo->setCurrentIndex(RegexColumnMatcher::Contains);
        box->find();
        QCOMPARE(window->markers()->childCount(), 2);
        QCOMPARE(window->table()->currentIndex().row(), 23);
        // The search column hidden: the leftmost visible column is searched.
        window->table()->setCurrentIndex(window->proxy()->index(23, 6));
        window->table()->setColumnHidden(6, true);
        window->table()->setColumnHidden(0, true);
        window->findNext(1);
        QCOMPARE(window->table()->currentIndex().row(), 33);
        // The column under the first pixels is the leftmost one visible, now that the row numbers
        // are hidden as well.
        QCOMPARE(window->table()->currentIndex().column(), window->table()->columnAt(1));
        // Wrapping asks.
        {
            ModalAnswerer answerer(QMessageBox::No);
            // Of the 40 lines row 33 is the last with the code, so the search reaches the bottom
            // and asks. The answer No ends it there.
            window->findNext(1);
            QCOMPARE(answerer.texts, QStringList{"Search hit bottom. Continue at top?"});
        }
        // No marker selected: the box asks for one.
        window->filterTree()->setCurrentIndex(window->filterTreeModel()->indexForItem(window->markers(), 0));
        ModalAnswerer answerer;
        window->findNext(1);
        QCOMPARE(answerer.texts, QStringList{"Please, select some marker. Line that matches it will be searched then."});
        // The dock is opened so that a marker can be chosen. The window itself was not shown,
        // hence the question whether the dock would be visible within it.
        QVERIFY(window->filterDockWidget()->isVisibleTo(window.get()));
    }

    void copyAndSave()
    {
        QTemporaryDir dir;
        QString saved = dir.filePath("out.txt");
        // The hook holds a reference to the path, so the assignment near the end of the test
        // redirects later saves without setting the hook again.
        ListViewWidget::askSaveFile = [&](QWidget *) { return saved; };
        auto run = [](ListViewWidget &w, QMenu *menu, const QString &text) { menuAction(menu, text)->trigger(); (void)w; };
        // The limit lies between these two: 999 rows are copied straight away, and from 1000 on
        // the user is asked first.
        for (int rows : {999, 1000}) {
            auto window = fileWindow(writeFile(dir, QString("c%1.log").arg(rows), logLines(rows)));
            QVERIFY(rowsShown(*window, rows));
            ModalAnswerer answerer;
            run(*window, window->copyContentMenu(), "All");
            const QStringList expected = rows == 999 ? QStringList{"999 lines copied to clipboard."}
                                                     : QStringList{"There is more than 1000 lines to be put into the "
                                                                   "clipboard. Do you really want to proceed?",
                                                                   "1000 lines copied to clipboard."};
            QCOMPARE(answerer.texts, expected);
            // The copied lines are joined by newlines with none after the last, so n rows contain
            // n - 1.
            QCOMPARE(QApplication::clipboard()->text().count('\n'), rows - 1);
        }
        auto window = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        QVERIFY(rowsShown(*window, 5));
        auto savedText = [&] {
            QFile f(saved);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        {
            ModalAnswerer answerer;
            run(*window, window->saveContentMenu(), "Row");
            QCOMPARE(answerer.texts, QStringList{"Nothing was selected."});
        }
        window->table()->setCurrentIndex(window->proxy()->index(1, 7));
        run(*window, window->saveContentMenu(), "Row");
        // A single row or cell is written without a newline at its end.
        QCOMPARE(savedText(), QByteArray("Dec 14 02:18:34 fw1 smtp-proxy[61070.2037.2]: SMTP-600-W refused <b>&"));
        run(*window, window->saveContentMenu(), "Cell");
        QCOMPARE(savedText(), QByteArray("refused <b>&"));
        window->table()->setCurrentIndex(window->proxy()->index(1, 3));
        run(*window, window->saveContentMenu(), "Column");
        // The fourth value is the whole rest of its line, as that line has no bracket to end the
        // process cell.
        QCOMPARE(savedText(), QByteArray("smtp-proxy\nsmtp-proxy\nhttp-proxy\nntpd: time was stepped\nsmtp-proxy"));
        {
            ModalAnswerer answerer;
            run(*window, window->saveContentMenu(), "All");
            QCOMPARE(answerer.texts, QStringList{"5 lines saved."});
        }
        QFile fixture(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        fixture.open(QIODevice::ReadOnly);
        // Saving all rows gives the file back byte for byte, including its last newline.
        QCOMPARE(savedText(), fixture.readAll());
        // "Marked": no marker, then a dismissed choice among two does nothing.
        {
            ModalAnswerer answerer;
            run(*window, window->copyContentMenu(), "Marked");
            QCOMPARE(answerer.texts, QStringList{"There are no markers"});
        }
        // One marker would be used directly; with two the window must ask which, and the next hook
        // answers that nothing was chosen.
        window->markers()->appendMarkerRoot();
        window->markers()->appendMarkerRoot();
        ListViewWidget::chooseMarker = [](QMenu *) { return nullptr; };
        // A known text, so that a clipboard written or cleared by the dismissed copy would be
        // noticed.
        QApplication::clipboard()->setText("untouched");
        {
            ModalAnswerer answerer;
            run(*window, window->copyContentMenu(), "Marked");
            QVERIFY(answerer.texts.isEmpty());
        }
        QCOMPARE(QApplication::clipboard()->text(), QString("untouched"));
        // A write that fails is reported.
        saved = "/proc/velkor-none/x";
        ModalAnswerer answerer;
        run(*window, window->saveContentMenu(), "All");
        // With the reason: a folder that is not there.
        QCOMPARE(answerer.texts, QStringList{"Cannot open file '/proc/velkor-none/x' for write: "
                                             + QString::fromLocal8Bit(strerror(ENOENT))});
    }

    // The rows saved onto the very file the window shows are that file's lines again.
    void savingOntoTheShownFileKeepsItsLines()
    {
        QTemporaryDir dir;
        const QByteArray content = logLines(5000);
        const QString shown = writeFile(dir, "self.log", content);
        // The file that takes its place keeps its mode.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(shown, mode));
        ListViewWidget::askSaveFile = [&](QWidget *) { return shown; };
        auto window = fileWindow(shown);
        QVERIFY(rowsShown(*window, 5000));
        {
            ModalAnswerer answerer;
            menuAction(window->saveContentMenu(), "All")->trigger();
            // Taken with value(), which gives an empty text for a missing entry: the comparison
            // then fails where indexing would stop the program.
            QCOMPARE(answerer.texts.value(0), QString("5000 lines saved."));
            // The name now names the file written: the rows are read from it again.
            QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, patience));
            QCOMPARE(answerer.texts.last(),
                     "The file '" + shown + "' was written anew while it was shown. It is read again from its start.");
            QVERIFY(rowsShown(*window, 5000));
        }
        QCOMPARE(fileBytes(shown), content);
        window->markers()->appendMarkerRoot();
        window->markers()->child(0)->insertChild(
            new TIMatcherAtom(window->descriptor(), LogRowDescriptor::MsgID, "SMTP-999-E"), -1, false);
        QByteArray marked;
        // Builds the expected content from the source lines. The empty piece after the last
        // newline holds no code and drops out.
        for (const QByteArray &line : content.split('\n'))
            if (line.contains("SMTP-999-E"))
                marked += line + '\n';
        {
            // A new answerer, so that the notice about this second replacement does not mix with
            // the texts of the first.
            ModalAnswerer answerer;
            menuAction(window->saveContentMenu(), "Marked")->trigger();
            QCOMPARE(answerer.texts, QStringList{"500 lines saved."});
        }
        QCOMPARE(fileBytes(shown), marked);
        // Qt also reports what the current user may do, through the two User flags. They were not
        // part of the mode set above and are masked out.
        QCOMPARE(QFile::permissions(shown) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
    }

    // Rotation by copy and truncate: the rows past the new end are neither saved nor kept.
    void aFileTruncatedWhileShownIsReadAgain()
    {
        QTemporaryDir dir;
        const QString shown = writeFile(dir, "rotated.log", logLines(3000));
        const QString out = dir.filePath("out.log");
        ListViewWidget::askSaveFile = [&](QWidget *) { return out; };
        auto window = fileWindow(shown);
        QVERIFY(rowsShown(*window, 3000));
        const QString notice = "The file '" + shown +
                               "' has become shorter while it was shown (was it truncated?). It is read again from its start.";
        // One answerer serves the whole test, so the later checks count on: two texts after the
        // first truncation, a third from the good save, a fourth from the second truncation.
        ModalAnswerer answerer;
        QVERIFY(QFile::resize(shown, logLines(1000).size()));
        // Saved before the window looked at the file again: the rows are no longer the
        // file's, and nothing is saved of them.
        menuAction(window->saveContentMenu(), "All")->trigger();
        // A refused save must not leave even an empty target behind.
        QVERIFY(!QFile::exists(out));
        QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, patience));
        QCOMPARE(answerer.texts, (QStringList{"The file '" + shown +
                                                  "' has become shorter since the rows were read: nothing was saved.",
                                              notice}));
        QVERIFY(rowsShown(*window, 1000));
        menuAction(window->saveContentMenu(), "All")->trigger();
        QCOMPARE(answerer.texts.last(), QString("1000 lines saved."));
        QCOMPARE(fileBytes(out), logLines(1000));
        // Truncated again with nobody reading: noticed all the same.
        QVERIFY(QFile::resize(shown, logLines(10).size()));
        // No save or other action prompts this notice; the window has to find the change by its
        // own watching.
        QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 4; }, patience));
        QCOMPARE(answerer.texts.last(), notice);
        QVERIFY(rowsShown(*window, 10));
        QCOMPARE(window->proxy()->index(9, 7).data().toString(), QString("line 9"));
    }

    // Written anew in place by a longer text (cp, scp and cat > do so): noticed although
    // the file never became shorter, and read again; a save then writes the new lines.
    void aFileWrittenAnewWhileShownIsReadAgain_data()
    {
        QTest::addColumn<QByteArray>("anew");
        QByteArray other;
        // Host, program and code differ from logLines() in every line, so rows left over from the
        // old file would show up in the saved copy.
        for (int i = 0; i < 5000; ++i)
            other += "Dec 15 11:02:07 fw2 http-proxy[7." + QByteArray::number(i) + "]: HTTP-100-I other " +
                     QByteArray::number(i) + '\n';
        QTest::newRow("another log") << other;
        // Its first four kilobytes alike, the later lines under the rows not.
        QTest::newRow("the same first lines") << logLines(90) + other;
        // As long, and alike in its first and last four kilobytes: only its time tells.
        QTest::newRow("the same size and ends") << QByteArray(logLines(100)).replace(" line 50\n", " LINE 50\n");
    }

    void aFileWrittenAnewWhileShownIsReadAgain()
    {
        QFETCH(QByteArray, anew);
        QTemporaryDir dir;
        const QString shown = writeFile(dir, "shown.log", logLines(100));
        const QString out = dir.filePath("out.log");
        ListViewWidget::askSaveFile = [&](QWidget *) { return out; };
        auto window = fileWindow(shown);
        QVERIFY(rowsShown(*window, 100));
        ModalAnswerer answerer;
        {
            QFile f(shown);
            // ReadWrite opens the file without emptying it, so the text is replaced in place and
            // the file is at no moment shorter. WriteOnly would truncate it first and test the
            // other case.
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Each replacement is at least as long as the old text, so no bytes of the old log
            // remain behind the new ones.
            QCOMPARE(f.write(anew), anew.size());
        }
        QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 1; }, patience));
        QCOMPARE(answerer.texts.first(),
                 "The file '" + shown + "' was written anew while it was shown. It is read again from its start.");
        const int lines = int(anew.count('\n'));
        QVERIFY(rowsShown(*window, lines));
        menuAction(window->saveContentMenu(), "All")->trigger();
        QCOMPARE(answerer.texts.last(), QString("%1 lines saved.").arg(lines));
        QCOMPARE(fileBytes(out), anew);
    }

    // The shown file truncated or written anew while its rows are being saved: the target
    // is neither written nor created, and the box says why. Saved onto the shown file itself,
    // that file keeps what was written there meanwhile.
    void aSaveWhoseFileChangesUnderItKeepsNothing_data()
    {
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("ontoItself");
        QTest::newRow("truncated") << true << false;
        QTest::newRow("written anew") << false << false;
        QTest::newRow("truncated, onto itself") << true << true;
        QTest::newRow("written anew, onto itself") << false << true;
    }

    void aSaveWhoseFileChangesUnderItKeepsNothing()
    {
        QFETCH(bool, truncated);
        QFETCH(bool, ontoItself);
        QTemporaryDir dir;
        const QString shown = dir.filePath("big.log");
        // Saving onto the shown file makes source and target one name, the case in which a
        // careless finish would overwrite what the other writer left.
        const QString out = ontoItself ? shown : dir.filePath("out.log");
        ListViewWidget::askSaveFile = [&](QWidget *) { return out; };
        // A save shows its progress after a second: the log grows until this machine's save lasts that long.
        for (int lines = 200000;; lines *= 2) {
            // From 200000 lines the log doubles at most six times before the test gives up.
            QVERIFY2(lines <= 12800000, "no save lasted long enough to be seen in progress");
            const QByteArray content = logLines(lines);
            writeFile(dir, "big.log", content);
            // Removes what a round that was too quick has saved. Otherwise the later check that no
            // target exists would fail for the wrong reason.
            QFile::remove(dir.filePath("out.log"));
            auto window = fileWindow(shown);
            QVERIFY(rowsShown(*window, lines));
            QByteArray left;  // what the shown file holds after the change
            // The callback runs when the progress dialog appears, thus in the middle of the save,
            // and changes the file at that moment.
            ShownDialogs inProgress{[](QWidget *w) { return qobject_cast<SearchProgress *>(w) != nullptr; },
                                    [&](QWidget *) {
                                        if (truncated) {
                                            // Within a line, as a copy and truncate by another hand.
                                            left = content.left(content.size() / 2 + 7);
                                            QVERIFY(QFile::resize(shown, left.size()));
                                        } else {
                                            // In place by another log as long, as cp does.
                                            left = QByteArray(content).replace(" fw1 ", " fw2 ");
                                            // The replaced host name has the same length, so the
                                            // size is the same afterwards and cannot give the
                                            // change away.
                                            QFile f(shown);
                                            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                            QCOMPARE(f.write(left), left.size());
                                        }
                                    }};
            ModalAnswerer answerer;
            menuAction(window->saveContentMenu(), "All")->trigger();
            // Still null means that the save ended before any progress was shown. It must then
            // have succeeded, and the next round tries twice as many lines.
            if (left.isNull()) {
                QCOMPARE(answerer.texts, QStringList{QString("%1 lines saved.").arg(lines)});
                continue;
            }
            const QString why = truncated ? "The file '" + shown + "' has become shorter"
                                          : "The file '" + shown + "' was written anew";
            QCOMPARE(answerer.texts.value(0), why + " while the rows were saved: nothing was saved.");
            // The shown file holds what the other writer put there, also where the save itself was
            // aimed at this name.
            QCOMPARE(fileBytes(shown), left);
            if (!ontoItself)
                QVERIFY(!QFile::exists(out));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
            // Read again from what the file now holds.
            QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 2; }, patience));
            // A cut within a line leaves a last line without a newline, which still counts as a
            // row.
            QVERIFY(rowsShown(*window, int(left.count('\n')) + (left.endsWith('\n') ? 0 : 1)));
            break;
        }
    }

    // Find, a filter and a marker see a cell's bytes past a zero byte, as the table shows them.
    void findAndFiltersSeePastAZeroByte()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.log");
        ListViewWidget::askSaveFile = [&](QWidget *) { return out; };
        auto window = fileWindow(writeFile(dir, "crash.log", zeroLog()));
        QVERIFY(rowsShown(*window, 6));
        NoAnswers answerer;
        findWithTheBox(*window, "there");
        // The searched word stands only behind the zero byte of the disk line: "lost here" in row
        // 1 does not contain it.
        QCOMPARE(window->table()->currentIndex().row(), 4);
        // No box appeared, so the row was found on the way down and not after a question about
        // going on at the top.
        QCOMPARE(answerer.texts, QStringList());
        // Marked: the rows of the marker the find made.
        QCOMPARE(window->markers()->childCount(), 1);
        menuAction(window->saveContentMenu(), "Marked")->trigger();
        QCOMPARE(answerer.texts, QStringList{"1 lines saved."});
        QCOMPARE(fileBytes(out), zeroLog().split('\n').at(4) + '\n');
        // The text ends the cell only if the cell reaches past its zero byte, so a comparison that
        // stopped there would hide every row.
        filterMessages(*window, RegexColumnMatcher::EndsWith, "lost here");
        QVERIFY(QTest::qWaitFor([&] { return window->proxy()->rowCount() == 1; }, patience));
        QCOMPARE(messages(*window), QStringList{zeroText("power", "lost here")});
    }

    // The same in the stream of a command on the appliance, reached the real way: the live
    // Log tab (all lines kept) and a tail (the last lines kept in memory).
    void findAndFiltersSeePastAZeroByteInAStream_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("log tab") << 0;
        QTest::newRow("tail") << 10000;
    }

    void findAndFiltersSeePastAZeroByteInAStream()
    {
        QFETCH(int, maxLines);
        QString why;
        if (!canRunAppliance(&why))
            QSKIP(qPrintable(why));
        ApplianceSimulator sim;
        // Starts the simulator's server, since this test connects to it with applianceParameters()
        // instead of the fixed parameters of fw().
        QVERIFY2(sim.startServer(&why), qPrintable(why));
        sim.writeFile("/home/_zidur/crash.log", zeroLog());
        // The host key trusted first: a wrapping find is then answered No.
        QVERIFY(connectTrusting(sim, patience));
        NoAnswers answerer;
        auto window = std::make_unique<ListViewWidgetFromSSH>(nullptr, new LogRowDescriptor, applianceParameters(sim),
                                                              BoundedRead::command("/home/_zidur/crash.log", BoundedRead::partBound()),
                                                              false, maxLines, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        if (maxLines > 0) {
            // A tail filters the lines as they come.
            filterMessages(*window, RegexColumnMatcher::Contains, "lost");
            window->focusIn();
            QVERIFY(QTest::qWaitFor([&] { return window->proxy()->rowCount() == 2; }, patience));
            QCOMPARE(messages(*window), (QStringList{zeroText("power", "lost here"), zeroText("disk", "lost there")}));
            // Searched from the first row on (a stream's view follows its end).
            window->table()->setCurrentIndex(window->proxy()->index(0, 1));
            findWithTheBox(*window, "there");
            // Row 1 among the filtered rows, which is row 4 of the file.
            QCOMPARE(window->table()->currentIndex().row(), 1);
        } else {
            window->focusIn();
            QVERIFY(QTest::qWaitFor([&] { return window->proxy()->rowCount() == 6; }, patience));
            window->table()->setCurrentIndex(window->proxy()->index(0, 1));
            findWithTheBox(*window, "there");
            QCOMPARE(window->table()->currentIndex().row(), 4);
            // The expression tells the two lines apart behind the zero byte: "lost there" matches,
            // "lost here" does not.
            filterMessages(*window, RegexColumnMatcher::MatchesRegex, "lost t");
            QVERIFY(QTest::qWaitFor([&] { return window->proxy()->rowCount() == 1; }, patience));
            QCOMPARE(messages(*window), QStringList{zeroText("disk", "lost there")});
        }
        QCOMPARE(answerer.texts, QStringList());
    }

    // A save onto what is not a regular file leaves it as it is and says so.
    void aSaveOntoAPipeRefusesIt()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath("pipe");
        // A FIFO without a reader: a plain open for writing would wait here for ever, so the
        // refusal has to come from looking at the file type.
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        ListViewWidget::askSaveFile = [&](QWidget *) { return pipe; };
        auto window = fileWindow(writeFile(dir, "f.log", logLines(10)));
        QVERIFY(rowsShown(*window, 10));
        ModalAnswerer answerer;
        menuAction(window->saveContentMenu(), "All")->trigger();
        QCOMPARE(answerer.texts, QStringList{"Cannot save into '" + pipe + "': it is not a regular file."});
        struct stat st;
        // lstat looks at the name itself and opens nothing, so the check cannot block on the FIFO.
        QCOMPARE(lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        // The log and the FIFO are the only entries, so the refused save left nothing in the
        // folder. The System flag is needed for the FIFO to be listed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 2);
    }

    // A shown log whose name comes to stand for a FIFO or a device: the window reads
    // nothing of it and says why; its open never waits for a writer.
    void aShownLogReplacedByAFifoOrADeviceIsRefused_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("device") << false;
    }

    void aShownLogReplacedByAFifoOrADeviceIsRefused()
    {
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        const QString shown = writeFile(dir, "small.log", logLines(10));
        auto window = fileWindow(shown);
        QVERIFY(rowsShown(*window, 10));
        ModalAnswerer answerer;
        const QString other = dir.filePath("other");
        const QByteArray otherPath = QFile::encodeName(other);
        // Made under another name first and then renamed over the log, so that the name never
        // disappears in between and the window meets the new file directly.
        QCOMPARE(fifo ? mkfifo(otherPath.constData(), 0600) : symlink("/dev/zero", otherPath.constData()), 0);
        // Should an open wait for a writer, the guard writes, and the test fails instead of hanging.
        FifoHangGuard guard(fifo ? shown : QString());
        QCOMPARE(rename(otherPath.constData(), QFile::encodeName(shown).constData()), 0);
        QVERIFY(QTest::qWaitFor([&] { return !answerer.texts.isEmpty(); }, patience));
        QCOMPARE(answerer.texts, QStringList{"File '" + shown + "' is " + (fifo ? "a FIFO" : "a device") +
                                             ", not a regular file: it cannot be opened."});
        // The old rows are dropped as well, since they no longer belong to what the name stands
        // for.
        QCOMPARE(window->proxy()->rowCount(), 0);
        QVERIFY(!guard.freedAnOpen());
        // A regular file under the name again: it is read.
        const QString back = writeFile(dir, "back.log", logLines(5));
        // The window goes on watching the name after its refusal, so the file is read without any
        // action by the user.
        QCOMPARE(rename(QFile::encodeName(back).constData(), QFile::encodeName(shown).constData()), 0);
        QVERIFY(rowsShown(*window, 5));
    }

    // A full disk: the box says why, and the file stays as it was. A large save fails at a
    // write; a small one onto a disk already full fails where the bytes reach it.
    void aSaveOnAFullDiskSaysWhy_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("filled");
        QTest::newRow("large") << 5000 << false;
        QTest::newRow("small onto a full disk") << 3 << true;
    }

    // Saves onto an existing file on a small disk and expects the system's reason in the box, the
    // old content under the name and no partial file beside it.
    void aSaveOnAFullDiskSaysWhy()
    {
        QFETCH(int, lines);
        QFETCH(bool, filled);
        QTemporaryDir dir;
        SmallDisk disk(dir.path());
        if (!disk.mounted)
            QSKIP("no private mount namespace here");
        const QString target = disk.keep("kept.log", "old\n");
        QVERIFY(!target.isEmpty());
        // With the disk full beforehand even three lines find no room. Otherwise the 5000 lines
        // themselves use up the space.
        if (filled)
            disk.fill();
        ListViewWidget::askSaveFile = [&](QWidget *) { return target; };
        auto window = fileWindow(writeFile(dir, "f.log", logLines(lines)));
        QVERIFY(rowsShown(*window, lines));
        ModalAnswerer answerer;
        menuAction(window->saveContentMenu(), "All")->trigger();
        const QByteArray kept = fileBytes(target);
        const QStringList left = disk.files();
        QCOMPARE(answerer.texts, QStringList{"Cannot write file '" + target + "': " + QString::fromLocal8Bit(strerror(ENOSPC))});
        QCOMPARE(kept, QByteArray("old\n"));
        // The names show that what had been written of the failed save was removed again.
        QCOMPARE(left, filled ? (QStringList{"filler", "kept.log"}) : QStringList{"kept.log"});
    }

    // A save onto what stands under the name: a link whose file is not there yet stays a
    // link (the file is made behind it); a write-protected file is refused to anyone but root,
    // as an open for writing would be; a partial file a killed save left in the folder goes,
    // one a live save holds stays.
    void aSaveOntoALinkAProtectedFileOrBesideALeftPartial_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a link to no file") << "link";
        QTest::newRow("a write-protected file") << "protected";
        QTest::newRow("a killed save's partial beside") << "partial";
    }

    void aSaveOntoALinkAProtectedFileOrBesideALeftPartial()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString name = dir.filePath("out.log");
        const QByteArray path = QFile::encodeName(name);
        int live = -1;
        // Closes the descriptor on each way out, including the early return of a failed check; the
        // lock goes with it.
        const auto closeLive = qScopeGuard([&] {
            if (live >= 0)
                ::close(live);
        });
        if (target == "link") {
            // Only the folder is made, so the link has a place to point to but no file there. The
            // target is relative and resolved from the link's own folder.
            QVERIFY(QDir(dir.path()).mkdir("behind"));
            QCOMPARE(symlink("behind/made.log", path.constData()), 0);
        } else if (target == "protected") {
            writeFile(dir, "out.log", "old\n");
            QCOMPARE(chmod(path.constData(), 0444), 0);
        } else {
            // Three leftovers for the save to judge: one with a partial's name that nobody holds,
            // one whose holder is alive, and one whose ending is too short for a partial's name.
            // Only the first may go.
            writeFile(dir, ".out.log.saving-Dead01", "a killed save's part");
            writeFile(dir, ".other.saving-Alive1", "a live save's part");
            writeFile(dir, ".other.saving-no", "no partial's name");
            live = ::open(QFile::encodeName(dir.filePath(".other.saving-Alive1")).constData(), O_RDONLY | O_CLOEXEC);
            // The lock marks the partial as in use. It belongs to this open of the file, so a
            // second open conflicts with it even within the same process.
            QVERIFY(live >= 0 && flock(live, LOCK_EX) == 0);
        }
        ListViewWidget::askSaveFile = [&](QWidget *) { return name; };
        auto window = fileWindow(writeFile(dir, "f.log", logLines(3)));
        QVERIFY(rowsShown(*window, 3));
        ModalAnswerer answerer;
        menuAction(window->saveContentMenu(), "All")->trigger();
        // The superuser may write to a file whatever its permission bits say, so for root the save
        // succeeds.
        const bool refused = target == "protected" && geteuid() != 0;
        QCOMPARE(answerer.texts, QStringList{refused ? "Cannot open file '" + name + "' for write: "
                                                           + QString::fromLocal8Bit(strerror(EACCES))
                                                     : QString("3 lines saved.")});
        if (target == "link") {
            QVERIFY(QFileInfo(name).isSymLink());
            QCOMPARE(fileBytes(dir.filePath("behind/made.log")), logLines(3));
        } else {
            QCOMPARE(fileBytes(name), refused ? QByteArray("old\n") : logLines(3));
        }
        // The partials begin with a dot and are listed only with the Hidden flag. The source log
        // is taken out afterwards.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeAll("f.log");
        QCOMPARE(left, target == "partial" ? (QStringList{".other.saving-Alive1", ".other.saving-no", "out.log"})
                                           : QStringList{"out.log"});
    }

    // The superuser's save onto another account's file leaves it that account's.
    void aSaveAsTheSuperuserKeepsTheOwner()
    {
        if (geteuid() != 0)
            QSKIP("only the superuser gives a file away");
        QTemporaryDir dir;
        const QString target = writeFile(dir, "theirs.log", "old\n");
        const QByteArray path = QFile::encodeName(target);
        // Given away to another account; a save that puts a new file in its place would make it
        // root's unless the owner is set again.
        QCOMPARE(chown(path.constData(), 65534, 65534), 0);
        QCOMPARE(chmod(path.constData(), 0640), 0);
        ListViewWidget::askSaveFile = [&](QWidget *) { return target; };
        auto window = fileWindow(writeFile(dir, "f.log", logLines(10)));
        QVERIFY(rowsShown(*window, 10));
        ModalAnswerer answerer;
        menuAction(window->saveContentMenu(), "All")->trigger();
        QCOMPARE(answerer.texts, QStringList{"10 lines saved."});
        QCOMPARE(fileBytes(target), logLines(10));
        struct stat st;
        QCOMPARE(stat(path.constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
        // The mask removes the file type and leaves the permission bits to compare.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A zero byte is one of the line's bytes: shown, copied and saved with the rest.
    void aLineWithAZeroByteStaysWhole()
    {
        QTemporaryDir dir;
        QByteArray odd = "Dec 14 02:18:33 fw1 smtp-proxy[1.9]: SMTP-710-I power";
        odd += '\0';
        odd += "lost here";
        const QByteArray content = logLines(1) + odd + '\n' + logLines(2);
        const QString out = dir.filePath("out.log");
        ListViewWidget::askSaveFile = [&](QWidget *) { return out; };
        auto window = fileWindow(writeFile(dir, "crash.log", content));
        QVERIFY(rowsShown(*window, 4));
        // The length is given because a C string would end at the zero byte: 5 bytes, the zero
        // byte and 9 more make 15.
        QCOMPARE(window->proxy()->index(1, 7).data().toString(), QString::fromLatin1(QByteArray("power\0lost here", 15)));
        window->table()->setCurrentIndex(window->proxy()->index(1, 7));
        menuAction(window->copyContentMenu(), "Row")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(odd));
        ModalAnswerer answerer;
        menuAction(window->copyContentMenu(), "All")->trigger();
        // The clipboard text has no newline at its end, so the last byte of the file is cut off
        // for the comparison.
        QCOMPARE(QApplication::clipboard()->text(), QString::fromLatin1(content.chopped(1)));
        menuAction(window->saveContentMenu(), "All")->trigger();
        QCOMPARE(fileBytes(out), content);
        QCOMPARE(answerer.texts, (QStringList{"4 lines copied to clipboard.", "4 lines saved."}));
    }

    // Recalled by a double click on it, as by Enter, and on the same line after a sort.
    void bookmarkSurvivesSorting()
    {
        QTemporaryDir dir;
        auto window = fileWindow(writeFile(dir, "b.log", logLines(30)), new LogRowDescriptorOffl);
        QVERIFY(rowsShown(*window, 30));
        window->table()->setCurrentIndex(window->proxy()->index(7, 7));
        {
            ModalAnswerer answerer;
            // The answer to the prompt for the bookmark's name.
            answerer.inputText = "seven";
            window->addBookmark();
        }
        QTreeWidget *tree = window->bookmarksDockWidget()->tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        window->table()->setSortingEnabled(true);
        window->table()->sortByColumn(7, Qt::DescendingOrder);
        window->table()->setCurrentIndex(window->proxy()->index(0, 7));
        // The click positions are taken from the tree's layout, which counts once its window is on
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(tree->window()));
        const QPoint at = tree->visualItemRect(tree->topLevelItem(0)).center();
        // Selected first, so that the second click of the pair is a click on the selected row.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(window->table()->currentIndex().data(Qt::DisplayRole).toString(), QString("line 7"));
        // A click on the selected row edits only once no second click followed in time: a
        // timer started after it and lasting longer ends after that moment.
        bool past = false;
        // Twice the double click interval, so that an editor about to open after a late single
        // click would be open by now.
        QTimer::singleShot(2 * QApplication::doubleClickInterval(), [&] { past = true; });
        QVERIFY(QTest::qWaitFor([&] { return past; }, patience));
        // Editing in place would put a line edit into the viewport; a hidden one does not count.
        const QLineEdit *editor = tree->viewport()->findChild<QLineEdit *>();
        QVERIFY(!editor || !editor->isVisible());
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("seven"));
    }

    void logModeWindow()
    {
        QTemporaryDir dir;
        writeFile(dir, "fixture.log", logLines(250));
        const QString cwd = QDir::currentPath();
        // The command line may give a name relative to the current folder. The folder is set back
        // right after the window is made, so the load must not depend on it any longer.
        QDir::setCurrent(dir.path());
        QPointer<ListViewWidget> window = openLogWindow("fixture.log");
        QDir::setCurrent(cwd);
        QCOMPARE(window->windowTitle(), QString("Velkor GUI : fixture.log (log file)"));
        QVERIFY(rowsShown(*window, 250));
        QVERIFY(!window->isStartStopEnabled());
        QVERIFY(!window->isFrequencyEnabled());
        QVERIFY(window->findChild<QToolBar *>());
        window->close();
        // This window is not owned by the test: closing it has to delete it, which the guarded
        // pointer shows.
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, patience));
    }

    void snapshots()
    {
        auto window = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        QVERIFY(rowsShown(*window, 5));
        window->markers()->appendMarkerRoot();
        window->filters()->appendFilterRoot();
        QStringList titles;
        for (int i = 0; i < 3; ++i)
            window->snapshot();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle().startsWith("Velkor GUI: Snapshot"))
                titles << w->windowTitle();
        // The list of top-level widgets has no fixed order.
        titles.sort();
        QCOMPARE(titles, (QStringList{"Velkor GUI: Snapshot 1", "Velkor GUI: Snapshot 2", "Velkor GUI: Snapshot 3"}));
        ListViewWidget *copy = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Velkor GUI: Snapshot 1")
                copy = qobject_cast<ListViewWidget *>(w);
        QVERIFY(copy);
        QVERIFY(rowsShown(*copy, 5));
        QCOMPARE(copy->markers()->childCount(), 1);
        // The markers come along but the filter does not, whereas tearOff() takes both, as
        // tearOffAndTail() checks.
        QCOMPARE(copy->filters()->childCount(), 0);
        // The snapshot sorts: by the row number at first, by a clicked header after.
        QVERIFY(copy->table()->isSortingEnabled());
        QHeaderView *header = copy->table()->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(header->sectionsClickable());
        copy->show();
        QVERIFY(QTest::qWaitForWindowExposed(copy));
        const int rowNumbers = 0;
        // Clicks the header over the row numbers, which are already sorted upwards, so the click
        // turns the order round.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(rowNumbers) + 3, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // Five rows are numbered 0 to 4, so the highest comes first.
        QCOMPARE(copy->proxy()->index(0, 0).data().toInt(), 4);
        QPointer<ListViewWidget> guard = copy;
        // The snapshot goes with the window it was taken from.
        window.reset();
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, patience));
    }

    // The first "Apply Filter" button of a window stands beside the "Filters" label and
    // its check box, as every later one does.
    void applyFilterButtonStandsInItsColumn()
    {
        auto window = fileWindow(QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"));
        QVERIFY(rowsShown(*window, 5));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->showHideFilter(true);
        TreeView *tree = window->filterTree();
        QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible(), patience);
        // The first round meets a tree that never had a button, the second one that had it before;
        // both must place it alike.
        for (int round = 0; round < 2; ++round) {
            window->filters()->appendFilterRoot();
            QPushButton *button = window->applyButton();
            QVERIFY(button);
            const QModelIndex label = tree->model()->index(0, 0);
            // The layout places the button when pending events are handled, so its geometry means
            // nothing before this.
            QCoreApplication::processEvents();
            QVERIFY2(!button->geometry().intersects(tree->visualRect(label)),
                     qPrintable(QString("round %1: button at %2, label to %3")
                                    .arg(round)
                                    .arg(button->geometry().left())
                                    .arg(tree->visualRect(label).right())));
            // Applying removes the button, so the next round starts with a new one.
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(!window->applyButton(), patience);
        }
    }

    // The row numbers fit their column however far down they are, from the start.
    void rowNumbersFitTheirColumn()
    {
        QTemporaryDir dir;
        // The last number has four digits, while the rows seen first have fewer, so a width fitted
        // to those alone would be too small.
        auto window = fileWindow(writeFile(dir, "many.log", logLines(1200)));
        QVERIFY(rowsShown(*window, 1200));
        // The first rows' own fit of the columns comes after they are shown.
        QCoreApplication::processEvents();
        const QModelIndex last = window->proxy()->index(1199, 0);
        QCOMPARE(last.data().toString(), QString("1199"));
        // As wide as the view's own fit to that row: its item and the grid line.
        const int wanted = window->table()->sizeHintForIndex(last).width() + (window->table()->showGrid() ? 1 : 0);
        QVERIFY2(window->table()->columnWidth(0) >= wanted,
                 qPrintable(QString("%1 < %2").arg(window->table()->columnWidth(0)).arg(wanted)));
    }

    // A file written to after it was read shows its load as done, not stuck short of it.
    void aGrownFileShowsTheEndOfItsLoad()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "grows.log", logLines(300));
        auto window = fileWindow(path);
        QVERIFY(rowsShown(*window, 300));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(logLines(20));
        }
        // Called directly rather than waited for, so the progress is worked out while the file is
        // already longer than what was read.
        window->refreshProgress();
        for (ProgressBar *bar : window->findChildren<ProgressBar *>())
            QVERIFY2(!bar->label()->text().startsWith("Loading file"), qPrintable(bar->label()->text()));
        QCOMPARE(window->proxy()->rowCount(), 300);
    }

    // A name from outside never reaches the appliance's tools as an option.
    void commandsTakeNamesAsOperands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        // A relative name gets "./" in front, so that its dash can no longer begin an argument.
        // The absolute name below begins with a slash and stays as it is.
        QTest::newRow("relative log") << BoundedRead::shown(ListViewWidgetFromSSHOffline::logCommand("-n.log"))
                                      << "cat './-n.log'";
        // The ending .gz is what adds the unpacking to the command.
        QTest::newRow("relative packed log") << BoundedRead::shown(ListViewWidgetFromSSHOffline::logCommand("-n.gz"))
                                             << "( cat './-n.gz' ) | gzcat";
        QTest::newRow("plain log") << BoundedRead::shown(ListViewWidgetFromSSHOffline::logCommand("/var/log/-n"))
                                   << "cat '/var/log/-n'";
        // Here a name with a leading dash is placed behind "--", which ends the options. The part
        // from " 2>" on is cut away before comparing.
        QTest::newRow("monitored proxy") << RowDescriptorMonitor::command("-v").section(" 2>", 0, 0)
                                         << "uvo monitor " + RowDescriptorMonitor::columnsOption + " -- '-v'";
        QTest::newRow("plain proxy") << RowDescriptorMonitor::command("p").section(" 2>", 0, 0)
                                     << "uvo monitor " + RowDescriptorMonitor::columnsOption + " 'p'";
    }

    void commandsTakeNamesAsOperands()
    {
        QFETCH(QString, command);
        QTEST(command, "expected");
    }

    // The text after the last byte that is no printable ASCII, tab or newline.
    void errorMessageCutsAtTheLastOddByte_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("message");
        // The literal is split because a hexadecimal escape takes in every hex digit that follows,
        // and "de" would become part of it.
        QTest::newRow("odd first byte") << QByteArray("\x01" "denied") << "denied";
        // A carriage return counts as an odd byte, so the text before it is dropped; tab and
        // newline in the row "none" are kept.
        QTest::newRow("odd byte inside") << QByteArray("abc\rdef") << "def";
        QTest::newRow("odd last byte") << QByteArray("abc\x02") << "";
        QTest::newRow("none") << QByteArray("plain\ttext\n") << "plain\ttext\n";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void errorMessageCutsAtTheLastOddByte()
    {
        QFETCH(QByteArray, output);
        QTEST(ListViewWidgetFromSSHOffline::errorMessage(output), "message");
    }

    void tearOffAndTail()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        auto *window = new ListViewWidgetFromSSH(nullptr, new LogRowDescriptor, fw(),
                                                 "seq 1 10005 | sed 's/^/Dec 1 00:00:00 fw1 p[1]: A-001-I /' 2>/dev/null",
                                                 false, 10000, nullptr);
        // The title shows the command without its redirection of errors. The blank before it
        // stays, hence the one at the end.
        QCOMPARE(window->windowTitle(), QString("Velkor GUI (fw1:22) seq 1 10005 | sed 's/^/Dec 1 00:00:00 fw1 p[1]: A-001-I /' "));
        window->focusIn();
        QVERIFY(QTest::qWaitFor([&] { return window->proxy()->rowCount() == 10000; }, patience));
        // Time for further lines to arrive, so that a count passing through 10000 is not mistaken
        // for the limit.
        QTest::qWait(700);
        QCOMPARE(window->proxy()->rowCount(), 10000);
        // The oldest lines give way: of 10005 lines the first five are gone, and the top row is
        // number 6.
        QCOMPARE(window->proxy()->index(0, 7).data().toString(), QString("6"));
        window->markers()->appendMarkerRoot();
        window->filters()->appendFilterRoot();
        window->table()->setColumnHidden(3, true);
        const int before = int(QApplication::topLevelWidgets().size());
        window->tearOff();
        ListViewWidget *copy = nullptr;
        // The torn-off window is found as the other one of this kind among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window && qobject_cast<ListViewWidgetFromSSH *>(w))
                copy = qobject_cast<ListViewWidget *>(w);
        QVERIFY(int(QApplication::topLevelWidgets().size()) > before);
        QVERIFY(copy);
        QCOMPARE(copy->markers()->childCount(), 1);
        QCOMPARE(copy->filters()->childCount(), 1);
        QVERIFY(copy->table()->isColumnHidden(3));
        QVERIFY(copy->findChild<QToolBar *>());
        // Both windows are plain pointers and nobody closes them, so the test deletes them itself.
        delete copy;
        delete window;
    }

    void downloadedLog()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        const QByteArray fixture = logLines(300);
        sim.writeFile("/home/_zidur/messages", fixture);
        // A name with a quote and a command in it: put into the shell line without quoting, it
        // would run touch.
        sim.writeFile("/home/_zidur/a'b;touch x", "Dec 1 00:00:00 fw1 p[1]: A-001-I quoted\n");
        const QString command = ListViewWidgetFromSSHOffline::logCommand("/home/_zidur/messages");
        QCOMPARE(BoundedRead::shown(command), QString("cat '/home/_zidur/messages'"));
        ModalAnswerer quiet;
        // The path given here must not become the local copy: the checks below want another file,
        // and this one still there after the copy is deleted.
        auto *window = new ListViewWidgetFromSSHOffline(new LogRowDescriptorOffl, fw(), command, false, "/etc/passwd",
                                                        false, nullptr);
        window->focusIn();
        const QString local = window->localFilePath();
        QVERIFY(local != "/etc/passwd");
        // The copy is the client's own: in its private folder, which goes whichever way it ends.
        QCOMPARE(QFileInfo(local).absolutePath(), privateCopyDir());
        QVERIFY2(rowsShown(*window, 300), qPrintable(quiet.texts.join('|').replace('\n', '~') + QString::number(window->proxy() ? window->proxy()->rowCount() : -1)));
        QFile copy(local);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), fixture);
        QVERIFY(window->bookmarksDockWidget());
        delete window;
        // The window removes its copy when it goes.
        QVERIFY(!QFile::exists(local));
        QVERIFY(QFile::exists("/etc/passwd"));
        QVERIFY2(quiet.texts.isEmpty(), qPrintable(quiet.texts.join('|')));

        {
            ModalAnswerer &answerer = quiet;
            auto *failing = new ListViewWidgetFromSSHOffline(new LogRowDescriptor, fw(), "echo boom >&2; exit 3", false,
                                                             QString(), false, nullptr);
            failing->focusIn();
            QVERIFY(QTest::qWaitFor([&] { return answerer.texts.size() == 1; }, patience));
            // The box carries what the command wrote to its error output, below a fixed first
            // line.
            QCOMPARE(answerer.texts.first(), QString("Command failed:\n\nboom\n"));
            // Shown as plain text, so markup in the appliance's output is not interpreted.
            QCOMPARE(answerer.formats.first(), Qt::PlainText);
            delete failing;
        }
        const QString quoted = ListViewWidgetFromSSHOffline::logCommand("/home/_zidur/a'b;touch x");
        auto *odd = new ListViewWidgetFromSSHOffline(new LogRowDescriptor, fw(), quoted, false, QString(), false, nullptr);
        odd->focusIn();
        QVERIFY(rowsShown(*odd, 1));
        QCOMPARE(odd->proxy()->index(0, 7).data().toString(), QString("quoted"));
        delete odd;
        // The command log shows that the name stayed one argument, and the two paths below that no
        // file came of it.
        for (const QString &line : sim.commandLog())
            QVERIFY2(!line.startsWith("touch"), qPrintable(line));
        QVERIFY(!QFile::exists(sim.hostPath("/home/_zidur/x")));
        QVERIFY(!QFile::exists(sim.hostPath("/x")));
        QCOMPARE(ListViewWidgetFromSSHOffline::errorMessage("abc\rdef"), QString("def"));
        QCOMPARE(ListViewWidgetFromSSHOffline::errorMessage("plain\ttext\n"), QString("plain\ttext\n"));
    }

    // A log downloaded while the private folder has no room for a file more says why it
    // cannot be copied, and fetches nothing.
    void aDownloadedLogOntoAFullTemporaryFolderSaysWhy()
    {
        if (!canRun())
            QSKIP("no simulated appliance");
        ApplianceSimulator sim;
        sim.writeFile("/home/_zidur/messages", logLines(3));
        // Taken before the mount below, which covers this very folder.
        const QByteArray folder = QFile::encodeName(privateCopyDir());
        // No inode left: not one file more can be made there.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("velkor-full", folder.constData(), "tmpfs", 0, "size=64k,nr_inodes=1") != 0)
            QSKIP("no private mount namespace here");
        // The mount would otherwise stay over the private folder for the rest of the process. The
        // lazy unmount works even if something there is still open.
        const auto unmount = qScopeGuard([&folder] { ::umount2(folder.constData(), MNT_DETACH); });
        ModalAnswerer answerer;
        // Guarded because the window deletes itself once its message has been answered.
        QPointer<ListViewWidgetFromSSHOffline> window = new ListViewWidgetFromSSHOffline(
            new LogRowDescriptorOffl, fw(), ListViewWidgetFromSSHOffline::logCommand("/home/_zidur/messages"), false,
            QString(), false, nullptr);
        window->focusIn();
        QVERIFY(QTest::qWaitFor([&] { return window.isNull(); }, patience));
        QCOMPARE(answerer.texts,
                 QStringList{"Cannot open local temporary file.\n\n" + QString::fromLocal8Bit(strerror(ENOSPC))});
        // No command naming the log reached the appliance, so the window gave up before fetching
        // anything.
        QVERIFY2(sim.commandLog().filter("messages").isEmpty(), qPrintable(sim.commandLog().join('|')));
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
