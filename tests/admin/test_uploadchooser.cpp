// The administration window's upload destination the real way (plink and pscp to an
// OpenSSH server on 127.0.0.1 whose sessions run in the simulated appliance): the check of
// a typed name that gets no answer, Cancel while the check waits, a typed directory, a
// typed path with "..", and the files an editor opened from the window is going to upload.
#include "cml/llcfg.h"
#include "gui/admin/ruvowidget.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilerightsdialog.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString confDir = QStringLiteral("/usr/local/velkor/conf");
const QString victim = confDir + QStringLiteral("/victim.cfg");

int logged(const ApplianceSimulator &sim, const QString &command)
{
    return int(sim.commandLog().count(command));
}

// The chooser asks the appliance about the typed name (its wait cursor is on).
bool checking(const SelectRemoteFile *chooser)
{
    return chooser && chooser->isVisible() && chooser->testAttribute(Qt::WA_SetCursor)
           && chooser->cursor().shape() == Qt::WaitCursor;
}

// Acts once on the shown chooser when it asks the appliance.
class WhileChecking : public QObject
{
public:
    explicit WhileChecking(std::function<void(SelectRemoteFile *)> act) : act(std::move(act))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *chooser = qobject_cast<SelectRemoteFile *>(w); checking(chooser) && !acted) {
                    acted = true;
                    this->act(chooser);
                }
        });
        timer.start(10);
    }
    bool acted = false;

private:
    std::function<void(SelectRemoteFile *)> act;
    QTimer timer;
};

} // namespace

class TestUploadChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unansweredCheckWritesNothing();
    void cancelWhileTheCheckWaits_data();
    void cancelWhileTheCheckWaits();
    void typedDirectoryIsEntered();
    void typedPathIsKeptClean();
    void editorsPendingFile();

private:
    QAction *action(const QString &text) const;
    // The appliance's next poll waits until released: a check behind it waits too.
    bool holdPoll();
    QString localFile(const QString &name, const QByteArray &contents);
    // Uploads the file through the window's action: in the chooser, once it has listed
    // "/tmp", types the name, runs beforeOk, presses OK. True when the chooser stayed open
    // (it is then cancelled), with the directory it showed then.
    bool uploadTo(const QString &file, const QString &typed, const std::function<void()> &beforeOk,
                  QString *shownAfter = nullptr);

    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;
    QTemporaryDir local;
};

void TestUploadChooser::initTestCase()
{
    initialiseEditorLibrary();
    START_SIMULATED_APPLIANCE(sim);
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("refreshRates/ruvoApplList"), 400);
}

void TestUploadChooser::init()
{
    CapabilityRegistry::clear();
    sim->setCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    sim->writeFile(victim, "kept\n");
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).remove("DirsFiles");
    window = connectedWindow(*sim);
    QVERIFY(window);
}

void TestUploadChooser::cleanup()
{
    sim->holdAnswer("uvo ps", false);
    if (GCMLWidget *editor = GCMLWidget::instance()) {
        ScriptedAnswers boxes({"No"});
        editor->kill();
    }
    if (!QTest::qWaitFor([] { return GCMLWidget::instance() == nullptr; }, patience))
        qWarning("the editor window stayed");
    delete window.data();
}

QAction *TestUploadChooser::action(const QString &text) const
{
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

bool TestUploadChooser::holdPoll()
{
    const int before = logged(*sim, "uvo ps");
    sim->holdAnswer("uvo ps", true);
    return QTest::qWaitFor([&] { return logged(*sim, "uvo ps") > before; }, patience);
}

QString TestUploadChooser::localFile(const QString &name, const QByteArray &contents)
{
    const QString path = local.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contents);
    return path;
}

bool TestUploadChooser::uploadTo(const QString &file, const QString &typed, const std::function<void()> &beforeOk,
                                 QString *shownAfter)
{
    ChooserAnswers local({file});
    bool keptOpen = false;
    ShownDialogs remote([](QWidget *w) { return qobject_cast<SelectRemoteFile *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *chooser = static_cast<SelectRemoteFile *>(w);
                            connect(chooser, &SelectRemoteFile::listed, chooser, [&, chooser](const QString &path) {
                                if (path != "/tmp" || chooser->property("typed").toBool())
                                    return;
                                chooser->setProperty("typed", true);
                                QTimer::singleShot(0, chooser, [&, chooser] {
                                    chooser->lineEdit->setText(typed);
                                    beforeOk();
                                    chooser->okButton->click();
                                    keptOpen = chooser->isVisible();
                                    if (shownAfter)
                                        *shownAfter = chooser->currentPath();
                                    if (keptOpen)
                                        chooser->reject();
                                });
                            });
                        });
    action("&Upload file...")->trigger();
    return keptOpen;
}

// The connection breaks while the appliance is asked whether the typed file is there: no
// answer is no "no", the chooser stays open and says so, and the file keeps its bytes.
void TestUploadChooser::unansweredCheckWritesNothing()
{
    const QString file = localFile("upl.txt", "uploaded\n");
    ScriptedAnswers boxes;
    WhileChecking cut([this](SelectRemoteFile *) { sim->cutConnections(); });
    bool held = false;
    QVERIFY(uploadTo(file, victim, [&] { held = holdPoll(); }));
    QVERIFY(held);
    QVERIFY(cut.acted);
    // The window may also say that its connection went.
    const qsizetype said = boxes.texts.indexOf("Velkor could not be asked whether '" + victim
                                               + "' already exists, so nothing is written there.\n"
                                                 "Check the connection to Velkor and try again.");
    QVERIFY2(said >= 0, qPrintable(boxes.texts.join('|')));
    QCOMPARE(boxes.formats.value(said), Qt::PlainText);
    QCOMPARE(sim->readFile(victim), QByteArray("kept\n"));
}

void TestUploadChooser::cancelWhileTheCheckWaits_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("the close button") << false;
}

// Cancel while the check waits ends the check and the chooser: nothing is asked or
// written, also once the appliance answers again.
void TestUploadChooser::cancelWhileTheCheckWaits()
{
    QFETCH(bool, escape);
    const QString file = localFile("upl.txt", "uploaded\n");
    ScriptedAnswers boxes({"Yes"});
    bool released = false;
    WhileChecking cancel([&](SelectRemoteFile *chooser) {
        if (escape)
            QTest::keyClick(chooser, Qt::Key_Escape);
        else
            chooser->close();
        // The appliance answers again at once, whatever the chooser still waits for.
        QTimer::singleShot(0, window, [&] {
            sim->holdAnswer("uvo ps", false);
            released = true;
        });
    });
    bool held = false;
    QVERIFY(!uploadTo(file, victim, [&] { held = holdPoll(); }));
    QVERIFY(held);
    QVERIFY(cancel.acted);
    QTRY_VERIFY_WITH_TIMEOUT(released, patience);
    // A poll after the held one: the queue went past where the check was.
    const int polls = logged(*sim, "uvo ps");
    QTRY_VERIFY_WITH_TIMEOUT(logged(*sim, "uvo ps") > polls, patience);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(sim->readFile(victim), QByteArray("kept\n"));
}

// A typed directory is entered, as a file dialog does; the file of the local file's name
// in it is never asked about or written.
void TestUploadChooser::typedDirectoryIsEntered()
{
    const QString file = localFile("inside.cfg", "uploaded\n");
    sim->writeFile(confDir + "/inside.cfg", "kept\n");
    for (const QString &typed : {confDir, QString("../usr/local/velkor/conf")}) {
        ScriptedAnswers boxes({"Yes"});
        QString shown;
        QVERIFY(uploadTo(file, typed, [] {}, &shown));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(shown, confDir);
        QCOMPARE(sim->readFile(confDir + "/inside.cfg"), QByteArray("kept\n"));
    }
}

// A typed path with ".." is written where it leads, and remembered cleaned.
void TestUploadChooser::typedPathIsKeptClean()
{
    const QString file = localFile("fresh.cfg", "uploaded\n");
    ChooserAnswers answers({file}, {confDir + "|sub/../../etc/../conf/fresh.cfg"});
    ScriptedAnswers boxes;
    action("&Upload file...")->trigger();
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(sim->readFile(confDir + "/fresh.cfg"), QByteArray("uploaded\n"));
    QCOMPARE(QSettings(QStringLiteral("zev"), QStringLiteral("gui")).value("DirsFiles/uploadRemoteFile").toString(),
             confDir + "/fresh.cfg");
}

// An editor opened from the window schedules a file; the window's choosers list it with
// the upload mark, and an upload to its name asks first. The editor's rights dialog takes
// the same files.
void TestUploadChooser::editorsPendingFile()
{
    sim->writeFile(confDir + "/velkor.cml", "version \"VELKOR-3_12_2-H3\";\n"
                                            "system gw {\n  hostname gw;\n"
                                            "  shared-file services { path \"/etc/services\"; }\n"
                                            "  use-services services;\n}\n");
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    {
        ScriptedAnswers boxes({"Yes"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, true)));
        QVERIFY(QTest::qWaitFor(
            [] { return GCMLWidget::instance() && GCMLWidget::instance()->rootItem()
                        && GCMLWidget::instance()->rootItem()->childCount() > 0; },
            patience));
    }
    cml_node *path = llcfg.findPath("gw.services.path", 0);
    QVERIFY(path && path->son);
    {
        ElemEditor editor(path->son, nullptr, nullptr, false, 0);
        QPushButton *files = editor.fileButtonWidget();
        QVERIFY(files && files->menu());
        auto menuAction = [files](const QString &text) -> QAction * {
            for (QAction *a : files->menu()->actions())
                if (a->text() == text)
                    return a;
            return nullptr;
        };
        QVERIFY(menuAction("Upload local file"));
        ChooserAnswers answers({localFile("up.pem", "scheduled\n")}, {"/etc|up.pem"});
        ScriptedAnswers boxes;
        menuAction("Upload local file")->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.value(0).endsWith("The file will be uploaded when you commit the configuration."),
                 qPrintable(boxes.texts.value(0)));
        // The rights dialog takes the editor's files as well (without them the program ended).
        bool rightsShown = false;
        ShownDialogs rights([](QWidget *w) { return qobject_cast<RemoteFileRightsDialog *>(w) != nullptr; },
                            [&](QWidget *w) {
                                rightsShown = true;
                                static_cast<QDialog *>(w)->reject();
                            });
        QVERIFY(menuAction("Change the file rights"));
        menuAction("Change the file rights")->trigger();
        QVERIFY(rightsShown);
    }
    QVERIFY(!QFile::exists(sim->hostPath("/etc/up.pem")));

    const QString file = localFile("other.pem", "other\n");
    for (const QString &typed : {QString("up.pem"), QString("/etc/up.pem")}) {
        const QString dir = typed.startsWith('/') ? QString("/tmp") : QString("/etc");
        ChooserAnswers answers({file}, {dir + "|" + typed});
        ScriptedAnswers boxes({"No"});
        action("&Upload file...")->trigger();
        QCOMPARE(answers.newRows, dir == "/etc" ? QStringList{"up.pem"} : QStringList());
        QCOMPARE(answers.keptOpen, QStringList{dir + "|" + typed});
        QCOMPARE(boxes.texts, QStringList{"Selected file '" + typed
                                          + "' already exists on Velkor.<br>Do you really want to overwrite it?"});
    }
    // The download chooser lists it as well.
    ChooserAnswers answers({}, {"/etc|none here"});
    action("&Download file...")->trigger();
    QCOMPARE(answers.newRows, QStringList{"up.pem"});
    QVERIFY(!QFile::exists(sim->hostPath("/etc/up.pem")));
}

QTEST_MAIN(TestUploadChooser)
#include "test_uploadchooser.moc"
