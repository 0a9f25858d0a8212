/*
 * Runs a real MainWindow against a fake agent in a temporary lab and checks how it unloads keys,
 * answers messages and reports trouble. The fixture prepares the environment, the application and
 * one loaded key. Most tests then call start() with a delay, send key-use messages, and read the
 * outcome from the fake agent's log through removed() or from the message box texts gathered in
 * boxes. No user is present, so timers that fire inside the dialogs' own event loops read, answer
 * and close them. Settings a window must find at its start have to be written before it is made.
 */
#include "gui/shell/mainwindow.h"
#include "gui/transport/keyuse.h"
#include "platform/windowmessage.h"
#include "platform/winpsmgmt.h"
#include "tests/platform/taken_name.h"
#include "tests/transport/agent_lab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both stand at
// file scope and outlast the application of each test.
int argc = 1;
char name[] = "test_launcher";
char *argv[] = {name, nullptr};

// The launcher window in this process, beside a fake agent on PATH; key-use messages
// come through its socket as connection processes send them.
class Launcher : public ::testing::Test
{
protected:
    AgentLab lab;
    QApplication *app = nullptr;
    // Turns null by itself when the window is deleted. closeWindow() reads its result from that,
    // and TearDown() can delete it again without harm after a test in which the window has already
    // gone.
    QPointer<MainWindow> window;
    // Texts of the message boxes the watcher has dismissed, in order of appearance. A test that
    // expects a box and later expects none has to clear the list in between.
    QStringList boxes;
    QString key;
    QTimer *watcher = nullptr;

    void SetUp() override
    {
        for (const char *var : {"FAKE_LOG", "FAKE_STATE"})
            qputenv(var, lab.env.value(QLatin1String(var)).toLocal8Bit());
        // The lab's folder comes first in PATH, so a program started by bare name is found there
        // before one installed on the system.
        qputenv("PATH", (lab.app + QStringLiteral(":") + qEnvironmentVariable("PATH")).toLocal8Bit());
        // Has to be set before the first QSettings is made, because Qt takes the per-user settings
        // folder from it. The tests write settings, and these must not land in the user's own.
        qputenv("XDG_CONFIG_HOME", (lab.tmp.path() + QStringLiteral("/config")).toLocal8Bit());
        // The platform plugin is chosen while QApplication is constructed, so this has to precede
        // it. With "offscreen" no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        lab.fakeTools();
        key = lab.key(QStringLiteral("conn.ppk"));
        // The connection process loaded it into the agent.
        QProcess load;
        load.setProcessEnvironment(lab.env);
        load.start(lab.app + QStringLiteral("/pageant"), {QStringLiteral("-a"), key});
        load.waitForFinished();
        // Clears what loading the key has logged, so that later log lines come from the test
        // itself.
        QFile::remove(lab.log);
        watcher = new QTimer(app);
        // A modal box blocks its caller in a nested event loop, where this timer still fires and
        // ends the box. Without it a test would hang at the first box. The visibility check keeps
        // a box that is already closed, but not yet deleted, from being recorded twice.
        QObject::connect(watcher, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    boxes.append(box->text());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        watcher->start(20);
        setInstanceVersionTag("velkor-test");
    }
    void TearDown() override
    {
        // The window goes before the application, since no widget may outlive QApplication. The
        // watcher is a child of app and is deleted with it.
        delete window;
        delete app;
    }

    void start(int delay)
    {
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value out before the window is constructed.
        QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("options/autoKeysUnloadDelay"), delay);
        window = new MainWindow;
        ASSERT_TRUE(window->isListening());
        // The tray menu is made by a call the window queued for after its show.
        QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
    }

    // True tells only that the message was delivered, not that its content was accepted: the
    // malformed messages further down are also expected to return true.
    static bool send(quint32 kind, const QString &text)
    {
        return KeyUseMessage{kind, text}.send();
    }

    // Looks for the agent's delete command, "-d" followed by this key's path, in the log of the
    // fake tools.
    bool removed() const { return lab.logLines().contains(QStringLiteral("-d ") + key); }

    // Closes the window; true when it accepted and went.
    bool closeWindow()
    {
        window->close();
        // No event loop runs here that would carry out a deleteLater(), so the pending deletions
        // are delivered by hand. A window that refused to close has none pending and stays, which
        // gives false.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
};

TEST_F(Launcher, AShowRequestShowsTheHiddenLauncher)
{
    start(5);
    EXPECT_FALSE(window->isVisible());
    EXPECT_STREQ(qPrintable(window->windowTitle()), instanceWindowName());
    EXPECT_TRUE(windowmessage::sendMessage(instanceWindowName(), windowmessage::ShowRequest));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Launcher, WithDelayZeroTheUnregistrationUnloadsTheKey)
{
    start(0);
    const QString self = WinPsMgmt::currentProcess();
    // A registration is the process entry, the key path and a flag, each followed by a semicolon.
    // The unregistration below carries the entry alone. The checks come straight after send(), so
    // the launcher must have handled each message by the time send() returns.
    ASSERT_TRUE(send(KeyUseMessage::Register, self + QLatin1Char(';') + key + QStringLiteral(";1;")));
    EXPECT_FALSE(removed());
    ASSERT_TRUE(send(KeyUseMessage::Unregister, self + QLatin1Char(';')));
    EXPECT_TRUE(removed());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Launcher, AKeyUsedByTwoProcessesStaysUntilBothHaveGone)
{
    start(0);
    const QString self = WinPsMgmt::currentProcess();
    // Process 1 serves as the second user of the key because it exists on every running system.
    // section(';', 1) drops the first field of its entry and keeps the rest, so the text is "1;"
    // followed by the remaining fields.
    const QString other = QStringLiteral("1;") + WinPsMgmt::processEntry(1).section(QLatin1Char(';'), 1);
    ASSERT_TRUE(send(KeyUseMessage::Register, self + QLatin1Char(';') + key + QStringLiteral(";1;")));
    ASSERT_TRUE(send(KeyUseMessage::Register, other + QLatin1Char(';') + key + QStringLiteral(";0;")));
    ASSERT_TRUE(send(KeyUseMessage::Unregister, self + QLatin1Char(';')));
    EXPECT_FALSE(removed());
    ASSERT_TRUE(send(KeyUseMessage::Unregister, other + QLatin1Char(';')));
    EXPECT_TRUE(removed());
}

TEST_F(Launcher, WithDelayMinusOneTheKeyGoesOnlyAtClose)
{
    start(-1);
    const QString self = WinPsMgmt::currentProcess();
    ASSERT_TRUE(send(KeyUseMessage::Register, self + QLatin1Char(';') + key + QStringLiteral(";1;")));
    ASSERT_TRUE(send(KeyUseMessage::Unregister, self + QLatin1Char(';')));
    // Refreshing the list is one more occasion on which an unused key could be unloaded; with -1
    // it must still be left alone.
    window->refreshApplicationList();
    EXPECT_FALSE(removed());
    EXPECT_TRUE(closeWindow());
    EXPECT_TRUE(removed());
}

TEST_F(Launcher, AKilledConnectionProcessIsDroppedWithinTenSeconds)
{
    start(5);
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted());
    const QString entry = WinPsMgmt::processEntry(child.processId());
    ASSERT_TRUE(send(KeyUseMessage::Register, entry + QLatin1Char(';') + key + QStringLiteral(";1;")));
    // While a live process is registered, the window refuses to close and says why. close()
    // returns once the watcher has dismissed that box, so its text can be compared on the next
    // line.
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("There is some Velkor GUI application running. Close the application first.")});

    child.kill();
    // Also reaps the child. Until then it would remain as a zombie whose process id still exists.
    child.waitForFinished();
    QElapsedTimer waited;
    waited.start();
    // The housekeeping drops the registration; the orphaned key waits for the close.
    while (waited.elapsed() < 10500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(removed());
    // Drops the refusal from the first attempt, so that the check after the second close sees only
    // new boxes.
    boxes.clear();
    EXPECT_TRUE(closeWindow());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_TRUE(removed());
}

TEST_F(Launcher, MalformedKeyUseMessagesAreDroppedAndTheLauncherGoesOn)
{
    start(0);
    const QString self = WinPsMgmt::currentProcess();
    // The first three texts lack fields for their kind. The last is a complete registration under
    // the unknown kind 7, so it has to be turned away for its kind and not for its text.
    const std::pair<quint32, QString> bad[] = {
        {KeyUseMessage::Register, self + QStringLiteral(";only-three")},
        {KeyUseMessage::Register, QStringLiteral("x")},
        {KeyUseMessage::Unregister, QStringLiteral("x")},
        {7, self + QLatin1Char(';') + key + QStringLiteral(";1;")},
    };
    for (const auto &[kind, text] : bad)
        EXPECT_TRUE(send(kind, text)) << text.toStdString();
    ASSERT_FALSE(window.isNull());
    // A registration of this process, which is alive, would make the window refuse to close.
    // Closing therefore proves that none of the four messages was taken in.
    EXPECT_TRUE(closeWindow()) << "nothing was registered";
    EXPECT_FALSE(removed());
}

TEST_F(Launcher, EveryButtonAndTrayEntryCarriesItsIcon)
{
    start(5);
    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton *button : buttons) {
        const QIcon icon = button->icon();
        EXPECT_FALSE(icon.isNull()) << button->objectName().toStdString();
        // An icon made from a file name is not null even when the file is missing or unreadable.
        // Only asking for a pixmap shows that there is an image to draw.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << button->objectName().toStdString();
    }
    QStringList texts;
    for (QMenu *menu : window->findChildren<QMenu *>())
        for (QAction *action : menu->actions())
            texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Manage keys loaded in pageant"))) << texts.join('|').toStdString();
}

TEST_F(Launcher, QuickConnectOffersAHostAddedAfterAnEmptyStart)
{
    start(5);
    QMenu *quick = nullptr, *tray = nullptr;
    // The conditional picks the variable to assign to: the menu titled "Quick Connect" goes to
    // quick, another one to tray.
    for (QMenu *menu : window->findChildren<QMenu *>())
        (menu->title() == QStringLiteral("Quick Connect") ? quick : tray) = menu;
    ASSERT_TRUE(quick && tray);
    EXPECT_TRUE(quick->actions().isEmpty());
    QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
    // The history is kept as parallel lists, one per field, where the same index means the same
    // connection. Each list gets one item: "fw1" for host, "2222" for port and an empty text for
    // the others, which gives the single entry "fw1:2222".
    for (const char *key : {"host", "port", "username", "key", "forwardAgent"})
        s.setValue(QStringLiteral("connecting/") + QLatin1String(key),
                   QStringList{QLatin1String(qstrcmp(key, "host") == 0 ? "fw1" : qstrcmp(key, "port") == 0 ? "2222" : "")});
    s.sync();
    // The tray menu opens; its empty submenu could not.
    emit tray->aboutToShow();
    ASSERT_EQ(quick->actions().size(), 1);
    EXPECT_EQ(quick->actions().first()->text(), QStringLiteral("fw1:2222"));
}

TEST_F(Launcher, TheAgentsKeyListIsAskedWithoutBlockingTheWindow)
{
    start(5);
    // The list command takes a while; the launcher's slot returns at once.
    lab.script(QStringLiteral("pageant"), "#!/bin/bash\nsleep 1\necho 'ssh-ed25519 255 SHA256:abc listed-key'\n");
    QElapsedTimer took;
    took.start();
    window->showKeysInPageant();
    // The script sleeps for a full second, so a slot that waited for it would need at least 1000
    // ms. The limit of 500 ms separates the two cases with room for a slow machine.
    EXPECT_LT(took.elapsed(), 500);
    // The dialog runs its own loop: a timer reads and closes it.
    QString listed;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            auto *items = dialog ? dialog->findChild<QListWidget *>() : nullptr;
            if (items && dialog->isVisible()) {
                // An empty list is recorded as "(empty)", so the wait below ends at once and the
                // comparison fails with a clear text instead of running into the timeout.
                listed = items->count() ? items->item(0)->text() : QStringLiteral("(empty)");
                dialog->reject();
            }
        }
    });
    closer.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listed.isEmpty(); }, 10000));
    EXPECT_EQ(listed, QStringLiteral("ssh-ed25519 255 SHA256:abc listed-key"));
}

TEST_F(Launcher, ALauncherWhoseSocketFolderIsTakenSaysSo)
{
    const QString folder = lab.run + QStringLiteral("/velkor-%1").arg(::geteuid());
    // The name has to be taken before the window is made. A fatal failure inside a helper leaves
    // only that helper, so the macro is needed to end the test as well.
    ASSERT_NO_FATAL_FAILURE(takeName(folder));
    qunsetenv("SSH_AUTH_SOCK");
    // Made directly and not through start(), which asserts that the window is listening.
    window = new MainWindow;
    EXPECT_FALSE(window->isListening());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(
        QStringLiteral("The launcher cannot receive the messages of the other Velkor GUI processes")))
        << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("Keys loaded for connections are not unloaded")));
    // The one box names the folder to mend and the agent that cannot start without it,
    // which then says nothing more.
    EXPECT_TRUE(boxes.first().endsWith(QStringLiteral("\n\nMake ") + folder
                                       + QStringLiteral(" a folder of your own that only you can use (mode 0700). "
                                                        "Until then the ssh agent (pageant) cannot be started "
                                                        "either, and Velkor GUI will be unable to connect to Velkor.")))
        << boxes.first().toStdString();
    EXPECT_TRUE(windowmessage::privateDirectoryReported());
}

// A session without a runtime directory (su, sudo -u): the shared temporary folder's name
// taken by another user changes nothing, and a connection's key is unloaded.
TEST_F(Launcher, WithoutARuntimeDirectoryAConnectionsKeyIsStillUnloaded)
{
    const QString tmp = lab.tmp.path() + QStringLiteral("/tmp");
    const QString home = lab.tmp.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(home));
    ASSERT_NO_FATAL_FAILURE(takeName(tmp + QStringLiteral("/velkor-%1").arg(::geteuid())));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("HOME", QFile::encodeName(home));
    // The window begins to listen when it is made, so the changed environment has to be complete
    // by now.
    start(0);
    const QString self = WinPsMgmt::currentProcess();
    EXPECT_TRUE(send(KeyUseMessage::Register, self + QLatin1Char(';') + key + QStringLiteral(";1;")));
    EXPECT_TRUE(send(KeyUseMessage::Unregister, self + QLatin1Char(';')));
    EXPECT_TRUE(removed());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    const QString dir = windowmessage::privateDirectory();
    // The window is deleted before the folder it may be using is removed. The QPointer is null
    // afterwards, so TearDown() deletes nothing twice.
    delete window;
    // The check for an empty path matters: QDir("") means the current directory, and removing that
    // recursively would wipe the working folder. A folder below the lab's temporary path is left
    // alone here.
    if (!dir.isEmpty() && !dir.startsWith(lab.tmp.path()))
        QDir(dir).removeRecursively();
    ::rmdir(QFile::encodeName(tmp + QStringLiteral("/velkor-%1").arg(::geteuid())).constData());
}

// A history far longer than it should be fills the quick-connect menu with its most recent
// hosts alone (a settings file grown to megabytes kept the launcher busy for minutes).
TEST_F(Launcher, QuickConnectOffersTheMostRecentHostsAlone)
{
    QStringList hosts;
    for (int i = 0; i < 5000; ++i)
        hosts << QStringLiteral("fw%1").arg(i);
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("connecting/host"), hosts);
    start(5);
    QMenu *quick = nullptr;
    for (QMenu *menu : window->findChildren<QMenu *>())
        if (menu->title() == QStringLiteral("Quick Connect"))
            quick = menu;
    ASSERT_TRUE(quick);
    // The most recent host stands first in the list, so of fw0 to fw4999 the menu keeps fw0 to
    // fw49. No ports were stored, so the labels are the bare host names.
    ASSERT_EQ(quick->actions().size(), 50);
    EXPECT_EQ(quick->actions().first()->text(), QStringLiteral("fw0"));
    EXPECT_EQ(quick->actions().last()->text(), QStringLiteral("fw49"));
}

// The launcher's file choosers refuse a FIFO before any process opens it: its open would
// wait for a writer for good.
TEST_F(Launcher, TheFileChoosersRefuseAFifo)
{
    start(5);
    const QString fifo = lab.tmp.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList asked;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // The timer fires every 20 ms, so it can meet the same dialog again before it has
            // closed. The property marks a dialog as answered, which keeps its title from being
            // noted twice.
            if (dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
                dialog->setProperty("answered", true);
                asked << dialog->windowTitle();
                // "fileNameEdit" is the object name of the line edit in Qt's own file dialog; a
                // native dialog would have no such child.
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(fifo);
                // Called by name because QFileDialog declares accept() protected. It is queued so
                // that whatever it opens runs after this walk over the widgets has ended.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        }
    });
    chooser.start(20);
    const QString refusal = QStringLiteral("File '%1' is a FIFO, not a regular file: it cannot be opened.").arg(fifo);
    // Each click has to return with its dialog finished, since the titles and refusals are
    // compared directly after the second one. The chooser answers the file dialogs, while the
    // fixture's watcher dismisses the refusal boxes.
    window->btnOpenLocalLog->click();
    window->btnOpenLocalCml->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Select the log file"), QStringLiteral("Open configuration file")}));
    EXPECT_EQ(boxes, (QStringList{refusal, refusal}));
}

} // namespace
