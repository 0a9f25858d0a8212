// The administration window's consoles against the simulated appliance through the fake
// plink, with a fake putty on PATH that records its arguments and its command file; the
// custom console commands and their dialog; the version check of a cluster.
#include "gui/admin/ruvowidget.h"
#include "gui/transport/capabilityregistry.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/kit/typed_texts.h"
#include "tests/transport/scripted_answers.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QSettings settings() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")); }

QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *a : actions)
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

QMenu *menuBarMenu(QMainWindow *window, const QString &title)
{
    for (QAction *a : window->menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Fills and accepts the custom console dialog when it is shown.
class ConsoleDialogAnswer : public QObject
{
public:
    ConsoleDialogAnswer(QString title, QString command, bool wait)
        : shown([](QWidget *w) { return w->objectName() == QLatin1String("customConsoleDialog"); },
                [this, title, command, wait](QWidget *w) {
                    auto *dialog = static_cast<QDialog *>(w);
                    auto *titleEdit = dialog->findChild<QLineEdit *>("title");
                    auto *commandEdit = dialog->findChild<QLineEdit *>("command");
                    auto *box = dialog->findChild<QCheckBox *>("waitForEnter");
                    seen = {dialog->windowTitle(), titleEdit->text(), commandEdit->text(),
                            box->isChecked() ? "checked" : "unchecked"};
                    titleEdit->setText(title);
                    commandEdit->setText(command);
                    box->setChecked(wait);
                    dialog->accept();
                })
    {
    }
    QStringList seen;

private:
    ShownDialogs shown;
};

} // namespace

Q_DECLARE_METATYPE(QList<RUVOWidget::SystemVersion>)

class TestConsoles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plainConsole();
    void consoleInheritsNoDescriptor();
    void consoleGetsPlinksEnvironment();
    void relayedConsole_data();
    void relayedConsole();
    void memberNamesThatAreOptions();
    void runningConsoleAtClose();
    void readEnter();
    void argsToString();
    void customConsoles();
    void customConsoleCommentsAndLongTitles();
    void customConsoleCheckedInItsBox_data() { typedTextsTheSetLacks(); }
    void customConsoleCheckedInItsBox();
    void storedConsoleTheSetCannotHold();
    void versionCheck_data();
    void versionCheck();
    void versionBoxes();

private:
    // Waits for the fake putty's record of one start: its arguments and its command file.
    bool consoleRecord(QStringList *arguments, QByteArray *file);

    std::unique_ptr<ApplianceSimulator> sim;
    QTemporaryDir bin;
    QPointer<RUVOWidget> window;
    int starts = 0;
};

void TestConsoles::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    // The fake putty comes first on PATH; the test program's own directory has none.
    QFile fake(bin.filePath("putty"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n"
               "n=$(ls \"$(dirname \"$0\")\" | grep -c '^args')\n"
               "d=$(dirname \"$0\")\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\"\n"
               "while [ $# -gt 0 ]; do if [ \"$1\" = -m ]; then cp \"$2\" \"$d/file$n\"; fi; shift; done\n"
               // Whether the descriptor the test left open (its number in the file "fd") reached
               // the console, and the environment it got.
               "fd=$(cat \"$d/fd\" 2>/dev/null)\n"
               "if [ -n \"$fd\" ] && [ -e /proc/$$/fd/$fd ]; then : > \"$d/inherited$n\"; fi\n"
               "env > \"$d/env$n\"\n"
               "mv \"$d/args.tmp\" \"$d/args$n\"\n"
               // A console the user keeps open: it runs until its process object ends it.
               "if [ -e \"$d/hold\" ]; then exec sleep 3600; fi\n");
    fake.close();
    QFile::setPermissions(fake.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + qgetenv("PATH"));
}

void TestConsoles::init()
{
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    settings().remove(QStringLiteral("console/customCommands"));
    CapabilityRegistry::clear();
    setConnectedSystemName(QString());
    window = new RUVOWidget(nullptr);
    const SSHConnectionParameters fw1(QStringLiteral("fw1"), QStringLiteral("22"), QStringLiteral("root"), true);
    QVERIFY(window->connectToFW(&fw1));
    QVERIFY(QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, patience));
}

void TestConsoles::cleanup()
{
    delete window.data();
    sim.reset();
}

bool TestConsoles::consoleRecord(QStringList *arguments, QByteArray *file)
{
    const QString args = bin.filePath(QStringLiteral("args%1").arg(starts));
    if (!QTest::qWaitFor([&] { return QFile::exists(args); }, patience))
        return false;
    QFile a(args);
    QFile f(bin.filePath(QStringLiteral("file%1").arg(starts)));
    ++starts;
    if (!a.open(QIODevice::ReadOnly) || !f.open(QIODevice::ReadOnly))
        return false;
    *arguments = QString::fromLocal8Bit(a.readAll()).split('\n');
    arguments->removeLast();
    *file = f.readAll();
    return true;
}

void TestConsoles::plainConsole()
{
    // The system name is the appliance's own text: nothing in it may run in the console.
    const QString name = QStringLiteral("a$(touch x)b`touch y`\"'");
    setConnectedSystemName(name);
    QMenu *consoles = menuBarMenu(window, "&Console");
    QVERIFY(consoles);
    QAction *plain = entry(consoles, "Velkor console");
    QVERIFY(plain);
    plain->trigger();
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QCOMPARE(arguments.size(), 14);
    QCOMPARE(arguments.mid(0, 13), (QStringList{"-t", "-C", "-t", "-A", "-pw", "", "-ssh", "-P", "22", "-l", "root",
                                                "fw1", "-m"}));
    QVERIFY(arguments.last().contains("VelkorRemoteCommand"));
    const QList<QByteArray> lines = file.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1), QByteArray("bash"));

    // The title line in a shell: it prints the title escape with the name as it is.
    QTemporaryDir where;
    QProcess shell;
    shell.setWorkingDirectory(where.path());
    shell.start("sh", {"-c", QString::fromLocal8Bit(lines.at(0))});
    QVERIFY(shell.waitForFinished(patience));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(shell.readAllStandardOutput(),
             "\033]0;Velkor console (@" + name.toLocal8Bit() + ")\007");
    QVERIFY(QDir(where.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The command file goes when its console ends.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(arguments.last()), patience);

    // The toolbar's button calls the slot by name: no title before the suffix.
    setConnectedSystemName(QString());
    QMetaObject::invokeMethod(window, "openConsole");
    QVERIFY(consoleRecord(&arguments, &file));
    QVERIFY(file.startsWith("printf '\\033]0;%s\\007' ' (@)'\n"));
}

// A descriptor of the client that its children would inherit (as the web engine's sockets
// are) stays out of a console: only standard input, output and error reach it.
void TestConsoles::consoleInheritsNoDescriptor()
{
    QTemporaryFile marker;
    QVERIFY(marker.open());
    const int fd = ::open(QFile::encodeName(marker.fileName()).constData(), O_RDONLY);
    QVERIFY(fd > 2);
    QVERIFY((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0);
    const QString number = bin.filePath("fd");
    QFile told(number);
    QVERIFY(told.open(QIODevice::WriteOnly));
    told.write(QByteArray::number(fd));
    told.close();
    QMetaObject::invokeMethod(window, "openConsole");
    const int started = starts;
    QStringList arguments;
    QByteArray file;
    const bool recorded = consoleRecord(&arguments, &file);
    QFile::remove(number);
    ::close(fd);
    QVERIFY(recorded);
    QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("inherited%1").arg(started))));
    QCOMPARE(arguments.value(arguments.size() - 2), QString("-m"));
}

// A console's putty keeps its host keys where plink does: it gets plink's environment, and
// besides it only the display and the locale, whatever else the client has.
void TestConsoles::consoleGetsPlinksEnvironment()
{
    const QByteArray keptDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":97");
    qputenv("XDG_CONFIG_HOME", bin.filePath("elsewhere").toLocal8Bit());
    qputenv("VELKOR_TEST_OTHER", "1");
    const auto restore = qScopeGuard([&] {
        keptDisplay.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", keptDisplay);
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("VELKOR_TEST_OTHER");
    });
    QAction *plain = entry(menuBarMenu(window, "&Console"), "Velkor console");
    QVERIFY(plain);
    const int started = starts;
    plain->trigger();
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QFile record(bin.filePath(QStringLiteral("env%1").arg(started)));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QMap<QString, QString> console;
    for (const QByteArray &line : record.readAll().split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            console.insert(QString::fromLocal8Bit(line.left(eq)), QString::fromLocal8Bit(line.mid(eq + 1)));
    // plink's names, as the fake plink of the window's connection logged them.
    QStringList plink;
    for (const QString &line : sim->plinkLog())
        if (line.startsWith("ENV "))
            plink = line.mid(4).split(' ', Qt::SkipEmptyParts);
    QVERIFY(!plink.isEmpty());
    // What the shells of the fakes set for themselves.
    for (const char *own : {"PWD", "OLDPWD", "SHLVL", "_"}) {
        console.remove(own);
        plink.removeAll(own);
    }
    QStringList expected = plink;
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys())
        if (QStringList{"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "LANG", "LANGUAGE"}.contains(name)
            || name.startsWith("LC_"))
            expected << name;
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(console.keys(), expected);
    QCOMPARE(console.value("HOME"), QString::fromLocal8Bit(qgetenv("HOME")));
    QCOMPARE(console.value("PLINK_PROTOCOL"), QString("ssh"));
    QCOMPARE(console.value("DISPLAY"), QString(":97"));
}

void TestConsoles::relayedConsole_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("remote");
    // The whole pipeline is one word of ssh: it runs on the member.
    QTest::newRow("pipeline") << "tail -f /var/log/messages | grep 'x y'"
                              << QByteArray("ssh -t 'fw2' 'tail -f /var/log/messages | grep '\\''x y'\\'''");
    QTest::newRow("login shell") << QString() << QByteArray("ssh -t 'fw2' 'su - '\\''root'\\'''");
}

void TestConsoles::relayedConsole()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, remote);
    setConnectedSystemName("fw1");
    QVERIFY(window->openConsole(command, "fw2", "Shell"));
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QCOMPARE(file, "printf '\\033]0;%s\\007' 'Shell (@fw2)'\n" + remote);
    for (const QString &a : arguments)
        QVERIFY(!a.contains("ssh -t"));
}

void TestConsoles::memberNamesThatAreOptions()
{
    // A name ssh would read as an option, or that is no node name at all, opens nothing.
    for (const QString &member : {QString("-oProxyCommand=touch x"), QString("-v"), QString("fw2;id")}) {
        ModalAnswerer box(QMessageBox::Ok);
        QVERIFY(!window->openConsole(QString(), member, "Shell"));
        QCOMPARE(box.texts.size(), 1);
        QVERIFY2(box.texts.first().contains("not a cluster node name"), qPrintable(box.texts.first()));
        QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("args%1").arg(starts))));
    }
    QVERIFY(window->openConsole(QString(), "fw2-b.x_1", "Shell"));
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QVERIFY2(file.endsWith("ssh -t 'fw2-b.x_1' 'su - '\\''root'\\'''"), file.constData());
}

// The window closed while a console still runs: the console's process ends after the
// window's own part is gone, and none of its signals may still lead to the window.
void TestConsoles::runningConsoleAtClose()
{
    QFile hold(bin.filePath("hold"));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();
    QPointer<QProcess> console = window->openConsole(QString(), QString(), "Shell");
    QVERIFY(console);
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QFile::remove(hold.fileName());
    QCOMPARE(console->state(), QProcess::Running);
    QObject *windowObject = window.data();
    bool stillConnected = true;
    bool seen = false;
    connect(window, &QObject::destroyed, this, [&] {
        seen = true;
        stillConnected = console && console->disconnect(windowObject);
    });
    delete window.data();
    QVERIFY(seen);
    QVERIFY(!stillConnected);
    QVERIFY(!console);
}

void TestConsoles::readEnter()
{
    for (const QString &command : {QString("uptime"), QString("( a ); b"), QString(), QString("x | y")})
        QCOMPARE(RUVOWidget::trimReadEnter(RUVOWidget::addReadEnter(command)), command);
    const QString shortTail = " ); echo ; echo -n Press enter to exit the window ...; read enter";
    QCOMPARE(RUVOWidget::trimReadEnter("( ls" + shortTail), QString("ls"));
    const QString full = RUVOWidget::addReadEnter("ls");
    QCOMPARE(RUVOWidget::trimReadEnter(full.mid(2)), full.mid(2));
    QCOMPARE(RUVOWidget::trimReadEnter("( ls )"), QString("( ls )"));
    QVERIFY(full.contains("then echo Command succeeded. ; else echo Command failed. ; fi"));
}

void TestConsoles::argsToString()
{
    QCOMPARE(RUVOWidget::argsToString({"a", "b c", ""}), QString("a \"b c\" \"\" "));
    QCOMPARE(RUVOWidget::argsToString({"'b c'", "\"d e\""}), QString("'b c' \"d e\" "));
    QCOMPARE(RUVOWidget::argsToString({}), QString());
}

void TestConsoles::customConsoles()
{
    delete window.data();
    settings().setValue("console/customCommands",
                        QStringList{"Top", "top", "Disks", RUVOWidget::addReadEnter("df -h"), "orphan"});
    window = new RUVOWidget(nullptr);
    QMenu *bar = menuBarMenu(window, "&Console");
    QCOMPARE(texts(bar->actions()), (QStringList{"Velkor console", "-", "Add custom remote command", "Top", "Disks"}));
    QAction *disks = entry(bar, "Disks");
    QCOMPARE(disks->toolTip(), RUVOWidget::addReadEnter("df -h"));
    QCOMPARE(texts(disks->menu()->actions()), (QStringList{"df -h", "-", "Edit command", "Remove command"}));
    QCOMPARE(disks->menu()->defaultAction(), disks->menu()->actions().first());

    // Add: stored behind the others, shown in both menus that hold the add item.
    {
        ConsoleDialogAnswer answer("Load", "uptime", true);
        entry(bar, "Add custom remote command")->trigger();
        QCOMPARE(answer.seen, (QStringList{"Add custom command", "", "", "unchecked"}));
    }
    const QString load = RUVOWidget::addReadEnter("uptime");
    QCOMPARE(settings().value("console/customCommands").toStringList(),
             (QStringList{"Top", "top", "Disks", RUVOWidget::addReadEnter("df -h"), "orphan", "Load", load}));
    QCOMPARE(texts(bar->actions()).last(), QString("Load"));
    QMenu *button = nullptr;
    for (QMenu *m : window->findChildren<QMenu *>())
        if (m != bar && m->title() == "Velkor console")
            button = m;
    QVERIFY(button);
    QCOMPARE(texts(button->actions()), texts(bar->actions()));

    // Edit: the dialog shows the bare command with its box set; the pair is replaced in place.
    {
        ConsoleDialogAnswer answer("Space", "du -s /var", false);
        entry(disks->menu(), "Edit command")->trigger();
        QCOMPARE(answer.seen, (QStringList{"Add custom command", "Disks", "df -h", "checked"}));
    }
    QCOMPARE(disks->text(), QString("Space"));
    QCOMPARE(disks->menu()->actions().first()->text(), QString("du -s /var"));
    QCOMPARE(settings().value("console/customCommands").toStringList(),
             (QStringList{"Top", "top", "Space", "du -s /var", "orphan", "Load", load}));

    // Remove: the pair goes, and so does the entry of both menus.
    {
        ScriptedAnswers yes({"Yes"});
        entry(entry(bar, "Top")->menu(), "Remove command")->trigger();
        QCOMPARE(yes.texts, QStringList{"Do you really want to remove the selected custom console?"});
    }
    QCOMPARE(settings().value("console/customCommands").toStringList(),
             (QStringList{"Space", "du -s /var", "orphan", "Load", load}));
    QCOMPARE(texts(bar->actions()), (QStringList{"Velkor console", "-", "Add custom remote command", "Space", "Load"}));
    QCOMPARE(texts(button->actions()), texts(bar->actions()));
    {
        ScriptedAnswers no({"No"});
        entry(entry(bar, "Load")->menu(), "Remove command")->trigger();
    }
    QCOMPARE(texts(bar->actions()).last(), QString("Load"));

    // An entry has a submenu: its run item runs the stored command, titled with the
    // entry's title.
    entry(bar, "Load")->menu()->actions().first()->trigger();
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QVERIFY2(file.startsWith("printf '\\033]0;%s\\007' 'Load (@)'\n"), file.constData());
    QVERIFY2(file.endsWith("( uptime\n" + load.mid(QString("( uptime").size()).toLocal8Bit()), file.constData());
}

// A command ending in a comment still reports and waits: the wrapper's tail follows on a
// line of its own. A title of a thousand characters titles its console whole, while its
// entry (and a long command's run item) keeps the menu within the screen; edit and remove
// still find the stored pair.
void TestConsoles::customConsoleCommentsAndLongTitles()
{
    delete window.data();
    const QString longTitle = QString(1000, 'T');
    const QString longCommand = "echo " + QString(1000, 'c');
    settings().setValue("console/customCommands",
                        QStringList{"Commented", RUVOWidget::addReadEnter("echo hi # a note"), longTitle, longCommand});
    window = new RUVOWidget(nullptr);
    QMenu *bar = menuBarMenu(window, "&Console");
    QAction *commented = entry(bar, "Commented");
    QVERIFY(commented);
    commented->menu()->actions().first()->trigger();
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    const QByteArray command = file.mid(file.indexOf('\n') + 1);
    QProcess shell;
    shell.start("bash", {"-c", QString::fromLocal8Bit(command)});
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(patience));
    QCOMPARE(shell.readAllStandardOutput(),
             QByteArray("hi\nCommand succeeded.\n\nPress enter to exit the window ..."));

    QAction *titled = bar->actions().last();
    QVERIFY(titled->text().size() < 100);
    QVERIFY(titled->menu()->actions().first()->text().size() < 100);
    QVERIFY(bar->sizeHint().width() < 1000);
    QVERIFY(titled->menu()->sizeHint().width() < 1000);
    titled->menu()->actions().first()->trigger();
    QVERIFY(consoleRecord(&arguments, &file));
    QVERIFY(file.startsWith("printf '\\033]0;%s\\007' '" + longTitle.toLocal8Bit() + " (@)'\n"));
    {
        ConsoleDialogAnswer answer(longTitle + "2", longCommand, false);
        entry(titled->menu(), "Edit command")->trigger();
        QCOMPARE(answer.seen.value(1), longTitle);
    }
    QCOMPARE(settings().value("console/customCommands").toStringList().value(2), longTitle + "2");
    {
        ScriptedAnswers yes({"Yes"});
        entry(titled->menu(), "Remove command")->trigger();
    }
    QCOMPARE(settings().value("console/customCommands").toStringList(),
             (QStringList{"Commented", RUVOWidget::addReadEnter("echo hi # a note")}));
}

// The title and the command go into the console's command file in the appliance's 8-bit
// set: each is refused in the dialog, which stays open with the text and the character
// marked; nothing is stored or started. The set's letters, a no-break space and a composed
// letter reach the file as the set's bytes, and the menu shows them as the file holds them.
void TestConsoles::customConsoleCheckedInItsBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    QMenu *bar = menuBarMenu(window, "&Console");
    QStringList refusals;
    QStringList kept;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           auto *box = static_cast<QMessageBox *>(w);
                           refusals << box->text();
                           box->button(QMessageBox::Ok)->click();
                       });
    ShownDialogs dialog([](QWidget *w) { return w->objectName() == QLatin1String("customConsoleDialog"); },
                        [&](QWidget *w) {
                            auto *d = static_cast<QDialog *>(w);
                            auto *title = d->findChild<QLineEdit *>("title");
                            auto *command = d->findChild<QLineEdit *>("command");
                            QPushButton *ok = d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                            for (QLineEdit *field : {title, command}) {
                                title->setText(field == title ? typed : QStringLiteral("Report"));
                                command->setText(field == command ? typed : QStringLiteral("ls"));
                                ok->click();
                                kept << QString::number(d->isVisible()) + field->text() + "|" + field->selectedText();
                            }
                            title->setText(textTheSetHolds());
                            command->setText("echo " + textTheSetHolds());
                            ok->click();
                        });
    entry(bar, "Add custom remote command")->trigger();
    QCOMPARE(refusals, (QStringList{unsendableRefusal("The title", shown, named),
                                    unsendableRefusal("The command", shown, named)}));
    QCOMPARE(kept, (QStringList{"1" + typed + "|" + marked, "1" + typed + "|" + marked}));
    const QString composed = QString::fromUtf8("á ő ű č ß Ł ž\u00a0Café");
    QCOMPARE(settings().value("console/customCommands").toStringList(), (QStringList{composed, "echo " + composed}));
    QCOMPARE(texts(bar->actions()).last(), composed);
    entry(bar, composed)->menu()->actions().first()->trigger();
    QStringList arguments;
    QByteArray file;
    QVERIFY(consoleRecord(&arguments, &file));
    QCOMPARE(file, "printf '\\033]0;%s\\007' '" + bytesOfTextTheSetHolds() + " (@)'\necho " + bytesOfTextTheSetHolds());
}

// A console stored with a character the set lacks (typed before the dialog refused it) opens
// no console: the box names the character.
void TestConsoles::storedConsoleTheSetCannotHold()
{
    delete window.data();
    settings().setValue("console/customCommands", QStringList{"Junk", QString::fromUtf8("rm -v /data/junk/жж.txt")});
    window = new RUVOWidget(nullptr);
    QStringList refusals;
    ShownDialogs boxes([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                       [&](QWidget *w) {
                           refusals << static_cast<QMessageBox *>(w)->text();
                           static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
                       });
    entry(entry(menuBarMenu(window, "&Console"), "Junk")->menu(), QString::fromUtf8("rm -v /data/junk/жж.txt"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(refusals.size(), 1, patience);
    QCOMPARE(refusals.first(), unsendableRefusal("The command", QString::fromUtf8("rm -v /data/junk/жж.txt"),
                                                 QString::fromUtf8("\"ж\" (U+0436)")));
    QVERIFY(!QFile::exists(bin.filePath(QStringLiteral("args%1").arg(starts))));
}

void TestConsoles::versionCheck_data()
{
    using Rows = QList<RUVOWidget::SystemVersion>;
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("lines");
    QTest::newRow("agree in nine") << Rows{{"fw1", "VELKOR-3_12_2-H3", "3.12.2"}, {"fw2", "VELKOR-3_14_0", "3.14.0"}}
                                   << int(RUVOWidget::VersionsAgree) << "fw1:\t3.12.2\nfw2:\t3.14.0";
    QTest::newRow("differ") << Rows{{"fw1", "VELKOR-3_12_2", "3.12.2"}, {"fw2", "VELKOR-4_0_0", "4.0.0"}}
                            << int(RUVOWidget::VersionsDiffer) << "fw1:\t3.12.2\nfw2:\t4.0.0";
    QTest::newRow("member not read") << Rows{{"fw1", "VELKOR-3_12_2", "3.12.2"}, {"fw2", QString(), QString()}}
                                     << int(RUVOWidget::VersionsUnknown)
                                     << "fw1:\t3.12.2\nfw2:\t(unknown/connecting...)";
    QTest::newRow("none read yet") << Rows{{"fw1", QString(), QString()}, {"fw2", QString(), QString()}}
                                   << int(RUVOWidget::VersionsAgree)
                                   << "fw1:\t(unknown/connecting...)\nfw2:\t(unknown/connecting...)";
    QTest::newRow("first not read") << Rows{{"fw1", QString(), QString()}, {"fw2", "VELKOR-3_12", "3.12"}}
                                    << int(RUVOWidget::VersionsAgree)
                                    << "fw1:\t(unknown/connecting...)\nfw2:\t3.12";
    QTest::newRow("no systems") << Rows{} << int(RUVOWidget::VersionsAgree) << QString();
}

void TestConsoles::versionCheck()
{
    QFETCH(QList<RUVOWidget::SystemVersion>, rows);
    QFETCH(int, verdict);
    QFETCH(QString, lines);
    QString shown;
    QCOMPARE(int(RUVOWidget::compareVersions(rows, &shown)), verdict);
    QCOMPARE(shown, lines);
}

void TestConsoles::versionBoxes()
{
    using Rows = QList<RUVOWidget::SystemVersion>;
    const Rows differ{{"fw1", "VELKOR-3_12_2", "3.12.2"}, {"fw2", "VELKOR-4_0_0", "4.0.0"}};
    const Rows unknown{{"fw1", "VELKOR-3_12_2", "3.12.2"}, {"fw2", QString(), QString()}};
    const Rows agree{{"fw1", "VELKOR-3_12_2", "3.12.2"}, {"fw2", "VELKOR-3_12_2", "3.12.2"}};
    {
        ScriptedAnswers boxes({"Yes"});
        QVERIFY(window->checkClusterVersions([&] { return differ; }));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith("Different Velkor versions:\n\nfw1:\t3.12.2\nfw2:\t4.0.0\n\nIt is "
                                               "dangerous"));
    }
    {
        ScriptedAnswers boxes({"Cancel"});
        QVERIFY(!window->checkClusterVersions([&] { return differ; }));
    }
    // Retry reads the systems again: a poll has meanwhile brought the member's version.
    {
        ScriptedAnswers boxes({"Retry"});
        int reads = 0;
        QVERIFY(window->checkClusterVersions([&] { return reads++ == 0 ? unknown : agree; }));
        QCOMPARE(reads, 2);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith("System version not determined:\n\nfw1:\t3.12.2\nfw2:\t(unknown/"
                                               "connecting...)"));
    }
    {
        ScriptedAnswers boxes({"Cancel"});
        QVERIFY(!window->checkClusterVersions([&] { return unknown; }));
    }
}

QTEST_MAIN(TestConsoles)
#include "test_consoles.moc"
