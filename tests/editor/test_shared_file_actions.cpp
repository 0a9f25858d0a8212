// Shared files and includes in an editor window opened from the simulated appliance,
// reached the real way (plink and pscp to an OpenSSH server on 127.0.0.1 inside the
// simulator): the value editor's file buttons and menus, choosing, uploading and
// generating files, adding includes and uploading shared files from the tree.
#include "tests/kit/appliance_bytes.h"
#include "cml/llcfg.h"
#include "gui/kit/plaintext.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/sharedfiles.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "runtime/qt/codec.h"
#include "tests/editor/editor_fixture.h"
#include "tests/transport/chooser_answers.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include "tests/kit/patience.h"
#include "tests/kit/local_target.h"
#include "gui/kit/localfiles.h"

#include <cerrno>
#include <cstring>

namespace {

// Absolute paths as the appliance sees them. A relative path in a shared-file section, such as
// "k.pem", is resolved against confDir.
const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString confDir = QStringLiteral("/usr/local/velkor/conf");
// One section has an absolute path and one a relative path, so both ways of finding a file are
// covered. "use-services" holds a single reference to a section, while "config-sync" is a list
// that can take further members. The tests look these names up by dotted path, so renaming one
// here breaks them.
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\n"
                        "system gw {\n  hostname gw;\n"
                        "  shared-file services { path \"/etc/services\"; }\n"
                        "  shared-file keyf { path \"k.pem\"; }\n"
                        "  use-services services;\n"
                        "  config-sync { a };\n}\n";

// Separators come out as "-", so one list comparison checks the texts, the order and the grouping
// of a menu.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The conversion to QString happens inside the return statement, before the pool scope ends, so
// the result does not depend on text that belongs to the scope.
QString printed(cml_node *node)
{
    LLCfgPoolScope scope;
    return from8bit(llcfg.subtreeText(node));
}

// A value editor of a shared file whose "Generate key" runs "openssl dhparam 1024 -out" on
// the appliance; its openssl, standing in, writes its last word's file.
struct DhparamEditor
{
    // Mode 4 is the editor mode whose file menu offers "Generate key". The rights object is handed
    // to the editor by address, so it has to exist before the editor uses it and outlive it.
    DhparamEditor(const ApplianceSimulator &sim, cml_node *name)
        : rights("root", "wheel", "644", nullptr), editor(name, nullptr, nullptr, false, 4)
    {
        // "${@: -1}" is the last argument: for "dhparam 1024 -out /x/dh.pem" the script writes
        // GENERATED into /x/dh.pem. The slice is bash syntax, hence bash and not sh in the first
        // line. The script stays on the appliance after the struct is gone.
        sim.writeFile("/usr/local/sbin/openssl", "#!/bin/bash\necho GENERATED > \"${@: -1}\"\n");
        // Without the execute bit the appliance could not run the script as a command.
        QFile::setPermissions(sim.hostPath("/usr/local/sbin/openssl"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        rights.generateCommand = "openssl dhparam 1024 -out";
        editor.setFileRights(&rights);
        // The action is found by its visible text. It stays null if the menu has no such entry,
        // which is why the tests check generate before they trigger it.
        for (QAction *action : editor.fileButtonWidget()->menu()->actions())
            if (action->text() == "Generate key")
                generate = action;
    }

    // Declared before the editor, so it is constructed first and destroyed last; the editor keeps
    // working with its address in between.
    FileRights rights;
    ElemEditor editor;
    // Taken from the editor's own menu, so it is usable only as long as this struct lives.
    QAction *generate = nullptr;
};

// The chooser shows the directory of the start path, or the start path itself.
bool startsAt(const QStringList &starts, const QString &file)
{
    // Exactly one chooser must have opened. For "/etc/services" both "/etc/services" and "/etc"
    // are accepted as its start.
    return starts.size() == 1 && (starts[0] == file || starts[0] == file.left(file.lastIndexOf('/')));
}

} // namespace

// Runs the file actions against one simulated appliance, one SSH connection and one editor window,
// which initTestCase sets up and cleanupTestCase takes down. The choosers and message boxes are
// answered by script objects placed on the stack around an action; afterwards the test compares
// what they recorded with the configuration tree, the files scheduled for upload and the files and
// command log of the appliance.
class TestSharedFileActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs the slots in the order of declaration, and the configuration is not reset
    // between them. This one needs the two paths as written in the initial tree, and the first
    // choosing and uploading tests expect their chooser to start at those paths. A new slot that
    // changes a path belongs after them.
    void sharedFilePathOfSections();
    void fileButtonsByMode_data();
    void fileButtonsByMode();
    void sectionMenuOfAReference();
    void selectSharedFile();
    void chooseFileWritesAQuotedPath();
    void uploadFileSchedulesTheCopy();
    void uploadAsksBeforeAFileElsewhere();
    void generateKey();
    void generateKeyWhoseSessionGoes();
    void generateKeyBesideAnotherClientsRun_data();
    void generateKeyBesideAnotherClientsRun();
    void generatedKeySavedLocally_data();
    void generatedKeySavedLocally();
    void choosersTakeTheRowsOwnName();
    void uploadRefusesATypedNameTheConfigurationCannotHold_data();
    void uploadRefusesATypedNameTheConfigurationCannotHold();
    void generateCommandsOfTheVpnWizards_data();
    void generateCommandsOfTheVpnWizards();
    void includes();
    void uploadSharedFileFromTheTree();
    void cleanupTestCase();

private:
    // Looks the item up again on each call, so a check made after an edit sees the present tree.
    TIGCMLCfg *item(const QByteArray &path);
    cml_node *nameElement(const QByteArray &section);

    // Declared before the connection that uses it, so that on destruction too the connection goes
    // first.
    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    // The window deletes itself when it is closed; the QPointer then turns null, and the waits in
    // initTestCase and cleanupTestCase rely on that.
    QPointer<GCMLWidget> window;
    // Holds the files on the local side of uploads and downloads, and is removed together with the
    // test object.
    QTemporaryDir scratch;
};

void TestSharedFileActions::initTestCase()
{
    initialiseEditorLibrary();
    START_SIMULATED_APPLIANCE(sim);
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    // The configuration has to be on the appliance before the window opens, because the window
    // loads it from there.
    sim->writeFile(conf, tree);
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    owner = connectTrusting(*sim, 60000);
    QVERIFY(owner);
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    // The wait ends when the window reports that it is open or when it has deleted itself, so a
    // failed opening does not use up the whole minute. The second check of the flag tells the two
    // outcomes apart.
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 60000) && opened);
    QVERIFY(GCMLWidget::isEditable());
    // The later tests use the result of remoteFiles() without checking it, so a null pointer has
    // to stop the run here.
    QVERIFY(GCMLWidget::remoteFiles());
}

// The checks for null let this run after an initTestCase that failed halfway.
void TestSharedFileActions::cleanupTestCase()
{
    if (window) {
        // By now the tests have edited the configuration, so closing may bring up a question; "No"
        // answers it and the window can go.
        ScriptedAnswers boxes({"No"});
        window->kill();
        // A window that stays gives a warning and not a failure, so the connection and the server
        // are still shut down below.
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    // The connection is closed while its server still runs; stopping the server first would look
    // to the client like a lost connection.
    owner.reset();
    if (sim)
        sim->stopServer();
}

TIGCMLCfg *TestSharedFileActions::item(const QByteArray &path)
{
    cml_node *node = llcfg.findPath(path.constData(), 0);
    return TIGCMLCfg::itemOf(node);
}

// Returns the value node below a section's "path" statement: "keyf" becomes "gw.keyf.path", whose
// first child holds "k.pem" at the start. The result is null if the section has no path. This
// value node is what the editors in these tests are opened on.
cml_node *TestSharedFileActions::nameElement(const QByteArray &section)
{
    cml_node *path = llcfg.findPath(("gw." + section + ".path").constData(), 0);
    return path ? path->son : nullptr;
}

void TestSharedFileActions::sharedFilePathOfSections()
{
    QVERIFY(item("gw.services") && item("gw.keyf") && item("gw"));
    // An absolute path is returned as it stands, while the relative "k.pem" below gets the
    // directory of the configuration put before it.
    QCOMPARE(item("gw.services")->sharedFilePath(), QString("/etc/services"));
    QCOMPARE(item("gw.keyf")->sharedFilePath(), QString("/usr/local/velkor/conf/k.pem"));
    // An item that is not a shared-file section gives a null string, which isNull() tells from a
    // merely empty one.
    QVERIFY(item("gw")->sharedFilePath().isNull());
}

void TestSharedFileActions::fileButtonsByMode_data()
{
    // The number is handed to the ElemEditor constructor as its last argument and decides what the
    // file button offers.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("detail pane") << 0
                                 << QStringList{"Edit file", "Choose remote file", "Upload local file", "RCS Browser",
                                                "Redownload file", "Change the file rights"};
    // Of these rows only mode 4 contains "Generate key", so the tests that generate files open
    // their editors with 4.
    QTest::newRow("special") << 4
                             << QStringList{"Choose remote file", "Upload local file", "Generate key",
                                            "Change the file rights"};
    QTest::newRow("plain") << 2 << QStringList{"Choose remote file", "Upload local file", "Change the file rights"};
    // The list is empty because this mode has a plain button without a menu; the test returns
    // before it would compare the actions.
    QTest::newRow("select file") << 5 << QStringList();
}

void TestSharedFileActions::fileButtonsByMode()
{
    QFETCH(int, mode);
    QFETCH(QStringList, actions);
    cml_node *name = nameElement("services");
    QVERIFY(name);
    ElemEditor editor(name, nullptr, nullptr, false, mode);
    QPushButton *button = editor.fileButtonWidget();
    QVERIFY(button);
    QVERIFY(!button->icon().isNull());
    // In this mode a click acts directly, so there is no menu to compare and the tooltip is
    // checked instead.
    if (mode == 5) {
        QVERIFY(!button->menu());
        QCOMPARE(button->toolTip(), QString("Choose file that already exists on the Velkor machine."));
        return;
    }
    QVERIFY(button->menu());
    QCOMPARE(menuTexts(button->menu()), actions);
    for (QAction *a : button->menu()->actions())
        QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
}

void TestSharedFileActions::sectionMenuOfAReference()
{
    cml_node *reference = llcfg.findPath("gw.use-services", 0);
    QVERIFY(reference && reference->son);
    // The editor is opened on the value of the reference, not on the statement around it; that
    // value names the section to jump to.
    ElemEditor editor(reference->son, nullptr, nullptr, false, 0);

    QVERIFY(editor.fileButtonWidget() && editor.sharedFileMenuWidget());
    // The menu is built by an explicit call, and the same menu object is filled again further
    // down. The second comparison expects a single set of entries, so the method has to replace
    // the old ones and not append to them.
    editor.constructSharedFileSelectionMenu(editor.sharedFileMenuWidget());
    QCOMPARE(menuTexts(editor.sharedFileMenuWidget()),
             (QStringList{"Go to definition", "-", "services", "keyf", "-", "Create new shared-file"}));
    // A hidden section is not offered.
    cml_node *keyf = item("gw.keyf")->node;
    // The flag is set directly on the live node of the shared tree, with no edit through the
    // window.
    keyf->flags |= CML_HIDDEN;
    editor.constructSharedFileSelectionMenu(editor.sharedFileMenuWidget());
    // Cleared before the comparison and not after it: a failing QCOMPARE returns from the
    // function, and the section would stay hidden for the tests that follow.
    keyf->flags &= ~unsigned(CML_HIDDEN);
    QCOMPARE(menuTexts(editor.sharedFileMenuWidget()),
             (QStringList{"Go to definition", "-", "services", "-", "Create new shared-file"}));
    // The jump makes the section current.
    editor.jumpToFile();
    // The display texts are compared, so this proves that the current row reads like the section's
    // row.
    QCOMPARE(window->treeView()->currentIndex().data().toString(), item("gw.services")->data(0, Qt::DisplayRole).toString());
}

// The same method behaves in two ways: on a list it adds a member, on a single reference it
// replaces the value.
void TestSharedFileActions::selectSharedFile()
{
    cml_node *list = llcfg.findPath("gw.config-sync", 0);
    QVERIFY(list && list->son);
    ElemEditor lists(list->son, nullptr, nullptr, false, 0);
    QVERIFY(lists.listGroupBoxWidget());
    // The count is taken first, so the check holds whatever number of members the list starts
    // with.
    const int before = lists.memberEditors().size();
    lists.selectSharedFile("services");
    QCOMPARE(lists.memberEditors().size(), before + 1);
    // The printed tree is checked besides the editors, because a new member editor alone would not
    // prove that the configuration has changed.
    QVERIFY2(printed(list->son).contains("< services"), qPrintable(printed(list->son)));
    // The inclusion's own editor shows the name and jumps to its section.
    QCOMPARE(lists.memberEditors().last()->lineEditorWidget()->text(), QString("services"));

    cml_node *reference = llcfg.findPath("gw.use-services", 0);
    ElemEditor single(reference->son, nullptr, nullptr, false, 0);
    single.selectSharedFile("keyf");
    // Read from the node and not from the editor, which shows that the choice has reached the
    // tree. Selecting "services" afterwards also puts the reference back to its initial value.
    QCOMPARE(QString(reference->son->string), QString("keyf"));
    single.selectSharedFile("services");
    QCOMPARE(QString(reference->son->string), QString("services"));
}

void TestSharedFileActions::chooseFileWritesAQuotedPath()
{
    cml_node *name = nameElement("keyf");
    ElemEditor editor(name, nullptr, nullptr, false, 0);
    {
        // A quote and ";" the configuration cannot hold in a file name: refused in the
        // chooser, the element keeps its path.
        const QString refused = confDir + "/a\";b $(x).pem";
        // The file really exists, so the refusal can only come from its name and not from a
        // missing file.
        sim->writeFile(refused, "x");
        const QString before = editor.lineEditorWidget()->text();
        ChooserAnswers script;
        // An answer is written as the directory and the name in it, divided by "|": "/etc|up.pem"
        // stands for /etc/up.pem.
        script.remote = {confDir + "|a\";b $(x).pem"};
        ScriptedAnswers boxes;
        editor.chooseFile();
        // A refused name leaves the chooser open instead of closing it with a result, and the
        // script records that.
        QCOMPARE(script.keptOpen.size(), 1);
        QCOMPARE(boxes.texts, QStringList{fileNameRefusal(refused)});
        QCOMPARE(editor.lineEditorWidget()->text(), before);
    }
    // Blank, comma, plus, at sign and colon are all marks that a file name in the configuration
    // may hold.
    const QString odd = confDir + "/a b,c+d@e:f.pem";
    sim->writeFile(odd, "x");
    ChooserAnswers script;
    script.remote = {confDir + "|a b,c+d@e:f.pem"};
    editor.chooseFile();
    // The start is still k.pem, which also shows that the refused attempt above left the path
    // alone.
    QVERIFY2(startsAt(script.starts, confDir + "/k.pem"), qPrintable(script.starts.join('|')));
    // The editor's line holds the value as written in the configuration, with its quoting, while
    // sharedFilePath() gives the bare path.
    QCOMPARE(editor.lineEditorWidget()->text(), cmlQuoted(odd));
    QCOMPARE(item("gw.keyf")->sharedFilePath(), odd);
    // The quote and ";" stay inside the string.
    QCOMPARE(printed(name->parent).trimmed(), "path " + cmlQuoted(odd) + ";");
}

void TestSharedFileActions::uploadFileSchedulesTheCopy()
{
    const QString localFile = scratch.filePath("local.pem");
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("local contents\n") > 0);
    f.close();
    // The section still has its initial path here, as the check of the chooser's start expects.
    // When this test ends it names /etc/up.pem, and the later tests find it so.
    cml_node *name = nameElement("services");
    ElemEditor editor(name, nullptr, nullptr, false, 0);
    ChooserAnswers script;
    script.local = {localFile};
    script.remote = {"/etc|up.pem"};
    ScriptedAnswers boxes;
    editor.uploadFile();
    const QString remote = "/etc/up.pem";
    QVERIFY2(startsAt(script.starts, "/etc/services"), qPrintable(script.starts.join('|')));
    // Just the remote chooser shows up in the titles; the local one is answered by script.local
    // without an entry.
    QCOMPARE(script.titles, QStringList{"Select remote file destination"});
    QCOMPARE(boxes.texts, QStringList{"Local file '" + localFile +
                                      "' was successfully copied to a local copy of remote Velkor file '" + remote +
                                      "'. The file will be uploaded when you commit the configuration."});
    QCOMPARE(editor.lineEditorWidget()->text(), cmlQuoted(remote));
    QVERIFY(GCMLWidget::remoteFiles()->modifiedFiles().contains(remote));
    // The contents come from the local copy kept by the remote files manager, which holds the
    // uploaded bytes until the configuration is committed.
    QCOMPARE(GCMLWidget::remoteFiles()->file(remote, true)->data(), QByteArray("local contents\n"));
    // Nothing reached the appliance yet.
    QVERIFY(!QFile::exists(sim->hostPath(remote)));
}

// A typed path to an existing file of another directory gets the question; No schedules
// nothing.
void TestSharedFileActions::uploadAsksBeforeAFileElsewhere()
{
    const QString localFile = scratch.filePath("other.pem");
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("other contents\n") > 0);
    f.close();
    // The file lies in the configuration's directory while the chooser shows /etc. Typing its full
    // path reaches it without going through its directory.
    const QString existing = confDir + "/there.pem";
    sim->writeFile(existing, "kept\n");
    cml_node *name = nameElement("services");
    ElemEditor editor(name, nullptr, nullptr, false, 0);
    ChooserAnswers script;
    script.local = {localFile};
    script.remote = {"/etc|" + existing};
    ScriptedAnswers boxes({"No"});
    editor.uploadFile();
    // Answering "No" returns to the open chooser, so the upload ends without a destination.
    QCOMPARE(script.keptOpen, QStringList{"/etc|" + existing});
    QCOMPARE(boxes.texts, QStringList{"Selected file '" + existing
                                      + "' already exists on Velkor.<br>Do you really want to overwrite it?"});
    QVERIFY(!GCMLWidget::remoteFiles()->modifiedFiles().contains(existing));
    QCOMPARE(sim->readFile(existing), QByteArray("kept\n"));
}

void TestSharedFileActions::generateKey()
{
    // The fake generator fails for names with "bad" and writes a key otherwise.
    sim->writeFile("/usr/local/velkor/bin/genkey",
                   "#!/bin/sh\ncase \"$2\" in *bad*) echo 'genkey: <b>no</b> & out'; echo second; exit 3;; esac\n"
                   "echo 'KEY' > \"$2\"\n");
    QFile::setPermissions(sim->hostPath("/usr/local/velkor/bin/genkey"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    cml_node *name = nameElement("keyf");
    ElemEditor editor(name, nullptr, nullptr, false, 4);
    FileRights rights("root", "wheel", "600", nullptr);
    editor.generateFile();  // no generation command: nothing happens
    rights.generateCommand = "/usr/local/velkor/bin/genkey --secret";
    // The rights are passed by address, so the command assigned just above is the one the editor
    // will run.
    editor.setFileRights(&rights);
    {
        // A name the configuration cannot hold: refused as it is chosen, no key is made.
        ChooserAnswers script;
        script.remote = {confDir + "|bad $(x).key"};
        ScriptedAnswers boxes;
        editor.generateFile();
        QCOMPARE(boxes.texts, QStringList{fileNameRefusal(confDir + "/bad $(x).key")});
        // Plain text, so that characters of the refused name cannot be taken for markup.
        QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
        QVERIFY(boxes.texts[0].contains("it may not contain \"$\""));
        // The refusal has to come before the command is sent. An empty result means something
        // because no earlier step of this test has run genkey.
        QVERIFY(sim->commandLog().filter("genkey").isEmpty());
    }
    {
        ChooserAnswers script;
        script.remote = {confDir + "|bad key.key"};
        ScriptedAnswers boxes;
        editor.generateFile();
        QCOMPARE(boxes.texts, QStringList{keyGenerationFailedText(confDir + "/bad key.key",
                                                                  {"genkey: <b>no</b> & out", "second"})});
        // This box is rich text, since it joins the lines of the output with a line break tag; the
        // output itself must therefore be escaped, as the next check shows.
        QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::RichText});
        QVERIFY(boxes.texts[0].contains("genkey: &lt;b&gt;no&lt;/b&gt; &amp; out<br>second"));
    }
    const QString saved = scratch.filePath("saved.key");
    ChooserAnswers script;
    script.remote = {confDir + "|new.key"};
    script.local = {saved};
    // The first answer accepts saving the key locally, the second closes the message about the
    // result.
    ScriptedAnswers boxes({"Yes", "OK"});
    editor.generateFile();
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts[1].startsWith("Generated key file has successfully been saved"), qPrintable(boxes.texts[1]));
    QCOMPARE(sim->readFile(confDir + "/new.key"), QByteArray("KEY\n"));
    QFile key(saved);
    QVERIFY(key.open(QIODevice::ReadOnly));
    QCOMPARE(key.readAll(), QByteArray("KEY\n"));
    // The mask drops the owner bits (0x7000) and keeps those of user, group and others. What
    // remains must be read and write for the user, so nobody else has access to the key.
    QCOMPARE(key.permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(editor.lineEditorWidget()->text(), cmlQuoted(confDir + "/new.key"));
    RemoteFile *copy = GCMLWidget::remoteFiles()->file(confDir + "/new.key");
    // The copy has to carry rights of its own and not the address of the local object here, which
    // ends with this test while the copy stays in the manager. The mode 600 must have been carried
    // over.
    QVERIFY(copy && copy->rights() && copy->rights() != &rights);
    QCOMPARE(copy->rights()->mode, QString("600"));
}

// The session goes while the generator runs: it runs on, so the box says so and names the file,
// and the next "Generate key" of that file starts no second generator beside it; one of
// another file goes.
void TestSharedFileActions::generateKeyWhoseSessionGoes()
{
    DhparamEditor keyf(*sim, nameElement("keyf"));
    QAction *generate = keyf.generate;
    QVERIFY(generate);
    const QString path = confDir + "/dh-lost.pem";
    const QString other = confDir + "/dh-other.pem";
    // Counts the log lines that are exactly this command with this file. The path is escaped
    // because its dots would otherwise match any character.
    const auto runs = [&](const QString &file) {
        return sim->commandLog().filter(QRegularExpression("^openssl dhparam 1024 -out " + QRegularExpression::escape(file) + "$")).size();
    };
    // Keeps the command from finishing until it is released below, so the session can be cut while
    // the generator is surely still running.
    sim->holdAnswer("openssl dhparam 1024 -out " + path, true);
    {
        ChooserAnswers script;
        script.remote = {confDir + "|dh-lost.pem"};
        ScriptedAnswers boxes({"OK"});
        bool killed = false;
        QTimer poll;
        // trigger() does not return until its box has been answered, so the cut has to come from a
        // timer served by the event loop inside it. It waits until the log shows the run, and the
        // flag makes it happen once.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!killed && runs(path) == 1) {
                killed = true;
                sim->killSessions();
            }
        });
        poll.start(50);
        generate->trigger();
        // Without this check the test could pass although the session was never cut.
        QVERIFY(killed);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("The connection to Velkor was lost while it ran \"openssl dhparam 1024 -out '" +
                                           path + "'\""),
                 qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains("it works on the file " + path), qPrintable(boxes.texts[0]));
        // A lost connection says nothing about the outcome of the command, so the box must not
        // speak of a failure.
        QVERIFY(!boxes.texts[0].contains("generation failed"));
    }
    {
        ChooserAnswers script;
        script.remote = {confDir + "|dh-lost.pem"};
        ScriptedAnswers boxes({"OK"});
        // The first run is still held, and the refusal comes before any command is sent; the count
        // of runs after this block stays at 1.
        generate->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("Velkor still runs \"openssl dhparam 1024 -out '" + path),
                 qPrintable(boxes.texts[0]));
    }
    QCOMPARE(runs(path), 1);
    {
        // Another file is another thing: generated beside the first.
        ChooserAnswers script;
        script.remote = {confDir + "|dh-other.pem"};
        ScriptedAnswers boxes({"No"});
        generate->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts[0], "File " + other + " has been successfully generated. Do you want to save it to the "
                                                   "local computer?");
        QCOMPARE(sim->readFile(other), QByteArray("GENERATED\n"));
        QCOMPARE(runs(other), 1);
        // The held run must still be going at this point, or the second file would not have been
        // generated beside it.
        QVERIFY(!sim->runningCommands().filter("dh-lost.pem").isEmpty());
    }
    // Once released, the first generator finishes and writes its file although the session that
    // started it is gone.
    sim->holdAnswer("openssl dhparam 1024 -out " + path, false);
    QTRY_COMPARE_WITH_TIMEOUT(sim->readFile(path), QByteArray("GENERATED\n"), patience);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("dh-lost.pem").isEmpty(), patience);
    QCOMPARE(runs(path), 1);
}

// Another client's generation (a program of its own, whose door this process never saw;
// crashed: it and its plink killed, the run going on) writes a file: "Generate key" of the same file is
// refused naming it, of another file it generates; the step log shows one run each.
void TestSharedFileActions::generateKeyBesideAnotherClientsRun_data()
{
    // The columns say whether the other client is killed during its run, which file this client
    // then asks for, and whether that has to be refused.
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same file") << false << "dh-held.pem" << true;
    QTest::newRow("the same file / client 1 crashed") << true << "dh-held.pem" << true;
    QTest::newRow("another file") << false << "dh-beside.pem" << false;
}

void TestSharedFileActions::generateKeyBesideAnotherClientsRun()
{
    QFETCH(bool, crashed);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    DhparamEditor keyf(*sim, nameElement("keyf"));
    QAction *generate = keyf.generate;
    QVERIFY(generate);
    const QString held = confDir + "/dh-held.pem";
    const QString path = confDir + "/" + target;
    // Rows share the name dh-held.pem. A file left by an earlier row would bring up the overwrite
    // question, and the scripted answers would no longer fit.
    QFile::remove(sim->hostPath(held));
    QFile::remove(sim->hostPath(path));
    const QString first = "openssl dhparam 1024 -out " + held;
    // The quotes around the path are optional in the pattern, so a run counts whether the log
    // shows the path quoted or bare.
    const auto runs = [&](const QString &file) {
        return sim->commandLog()
            .filter(QRegularExpression("^openssl dhparam 1024 -out '?" + QRegularExpression::escape(file) + "'?$"))
            .size();
    };
    // Earlier rows have run the same command, so the checks compare with this number instead of a
    // fixed 1.
    const int before = runs(held);
    sim->holdAnswer(first, true);
    // A failing check returns early from the function; the guard then still releases the
    // generator, which would otherwise stay held during the following rows.
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    // Killing the client must make no difference to the answer, because the run on the appliance
    // goes on without it.
    if (crashed)
        client1->crash();
    {
        ChooserAnswers script;
        script.remote = {confDir + "|" + target};
        ScriptedAnswers boxes({"No"});
        generate->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        if (refused) {
            // The box quotes the command as the other client started it, which shows that it was
            // found on the appliance and not in this process's own records.
            QVERIFY2(boxes.texts[0].startsWith("Velkor still runs \"" + first + "\"."), qPrintable(boxes.texts[0]));
            QCOMPARE(boxes.formats.value(0), Qt::PlainText);
        } else {
            QCOMPARE(boxes.texts[0], "File " + path + " has been successfully generated. Do you want to save it to "
                                                      "the local computer?");
            QCOMPARE(sim->readFile(path), QByteArray("GENERATED\n"));
            QCOMPARE(runs(path), 1);
        }
    }
    // The other client's run must have lasted through the whole attempt, and it must have stayed
    // the only new one for its file.
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());
    QCOMPARE(runs(held), before + 1);
    // Released explicitly so that the end of the run can be checked; the guard's second release at
    // the end of the function repeats the same setting.
    sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(first).isEmpty(), patience);
    QCOMPARE(sim->readFile(held), QByteArray("GENERATED\n"));
    QCOMPARE(runs(held), before + 1);
}

// Generate key's "save it to the local computer" onto what stands under the chosen name: a
// FIFO or a device is refused, never opened; a full disk names its reason and keeps the old
// file byte for byte; an existing file is replaced whole, the owner's alone; nothing is left
// beside it.
void TestSharedFileActions::generatedKeySavedLocally_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a device") << "device";
    QTest::newRow("a full disk") << "full";
    QTest::newRow("an existing file") << "file";
}

void TestSharedFileActions::generatedKeySavedLocally()
{
    QFETCH(QString, target);
    DhparamEditor keyf(*sim, nameElement("keyf"));
    QVERIFY(keyf.generate);
    const QByteArray old = "the old key\n";
    // Puts the chosen kind of target under the name kept.key. Where the old file matters, it holds
    // the text passed here, so an unchanged file can be recognised.
    LocalTarget place(target, "kept.key", old);
    // The full disk needs a mount of its own. Where the machine does not allow that, the row is
    // skipped and does not fail.
    if (place.unmountable())
        QSKIP("no private mount namespace here");
    QVERIFY(place.ready);
    const QString local = place.path;
    // The directory listing is compared again at the end, so a temporary file left beside the
    // target would show, whether the saving worked or not.
    const QStringList before = place.entries();
    ChooserAnswers script;
    // Each row generates its own remote file, such as saved-fifo.pem, so the remote chooser has no
    // reason to ask about overwriting.
    script.remote = {confDir + "|saved-" + target + ".pem"};
    script.local = {local};
    // Save it: Yes; the file dialog's question whether to replace what is there: Yes.
    ScriptedAnswers boxes({"Yes", "Yes", "OK"});
    keyf.generate->trigger();
    QVERIFY2(boxes.texts.size() == 3, qPrintable(boxes.texts.join('|')));
    const QString said = boxes.texts.last();
    if (target == "file") {
        QCOMPARE(said, "Generated key file has successfully been saved to local file <em>" + local + "</em>.");
        QFile key(local);
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), QByteArray("GENERATED\n"));
        // The user bits are masked out because Qt reports them for the current user besides the
        // owner's. The rest must be exactly read and write for the owner, with nothing for group
        // and others.
        QCOMPARE(key.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    } else {
        QVERIFY2(said.startsWith("Velkor GUI could not save the generated key file to local file <em>" + local
                                 + "</em>!<br>"),
                 qPrintable(said));
        // The full disk is expected to give the system's own text for ENOSPC, while the FIFO and
        // the device share the text about files that are not regular.
        const QString reason = place.fifo ? nonRegularFileText(local)
                             : place.disk ? QString::fromLocal8Bit(strerror(ENOSPC))
                                          : nonRegularFileText(local);
        // The message is rich text, so the reason is compared in its escaped form.
        QVERIFY2(said.endsWith(richEscaped(reason)), qPrintable(said));
    }
    if (place.fifo) {
        // The helper notes when somebody opens the FIFO. Opening one can block until the other end
        // is opened, so it has to be recognised beforehand.
        QVERIFY2(!place.fifo->released, "the FIFO was opened");
        QVERIFY(place.fifo->stands());
    } else if (place.disk) {
        QFile kept(local);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
    }
    QCOMPARE(place.entries(), before);
}

// Every chooser of the file menu takes the chosen row's own name: " lead" beside "lead"
// (cut at its blank it would name the other file), and an 8-bit name beside its UTF-8 twin.
void TestSharedFileActions::choosersTakeTheRowsOwnName()
{
    const QString dir = confDir + "/names";
    sim->writeFile(dir + "/lead", "plain\n");
    // Written with raw bytes: this name holds the two bytes c3 a9, while the chosen twin below has
    // the single byte e9. Both show the same letter, so just the bytes tell the files apart.
    sim->writeFileBytes(applianceBytes(dir) + "/caf\xc3\xa9", "utf-8\n");
    sim->writeFile("/usr/local/velkor/bin/genkey", "#!/bin/sh\necho 'KEY' > \"$2\"\n");
    QFile::setPermissions(sim->hostPath("/usr/local/velkor/bin/genkey"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString localFile = scratch.filePath("rows.pem");
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("scheduled\n") > 0);
    f.close();
    cml_node *name = nameElement("keyf");
    ElemEditor editor(name, nullptr, nullptr, false, 4);
    FileRights rights("root", "wheel", "600", nullptr);
    rights.generateCommand = "/usr/local/velkor/bin/genkey --secret";
    editor.setFileRights(&rights);
    auto menuAction = [&editor](const QString &text) -> QAction * {
        for (QAction *a : editor.fileButtonWidget()->menu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    // The first name is acceptable to the configuration, the second is not. Both go through the
    // same three menu entries, and the checks branch on whether a refusal text exists.
    for (const QString &chosen : {QString(" lead"), fromEightBit("caf\xe9")}) {
        const QString path = dir + "/" + chosen;
        // Gives the chosen file contents of its own, so an action that hit the similar name
        // instead would show up in the bytes.
        sim->writeFileBytes(applianceBytes(path), "own bytes\n");
        // A name the configuration cannot hold (an 8-bit one) is refused in each chooser, which
        // stays open: the section keeps the path it had, nothing is scheduled or made.
        const QString refusal = fileNameRefusal(path);
        const QString before = item("gw.keyf")->sharedFilePath();
        {
            ChooserAnswers script({}, {dir + "|" + chosen});
            ScriptedAnswers boxes;
            menuAction("Choose remote file")->trigger();
            // The script notes a row that it could not choose; without this check a row that is
            // not listed could look like a refusal.
            QVERIFY2(script.failed.isEmpty(), qPrintable(script.failed.join('|')));
            QCOMPARE(item("gw.keyf")->sharedFilePath(), refusal.isEmpty() ? path : before);
            QCOMPARE(boxes.texts, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        }
        {
            ChooserAnswers script({localFile}, {dir + "|" + chosen});
            // An accepted name exists already, so the question about overwriting comes first and
            // the message about the scheduled copy second. A refused name gives the refusal alone.
            ScriptedAnswers boxes({"Yes", "OK"});
            menuAction("Upload local file")->trigger();
            QCOMPARE(boxes.texts.size(), refusal.isEmpty() ? 2 : 1);
            if (refusal.isEmpty()) {
                QCOMPARE(boxes.texts[0], "Selected file '" + richEscaped(visibleName(chosen))
                                             + "' already exists on Velkor.<br>Do you really want to overwrite it?");
                QCOMPARE(item("gw.keyf")->sharedFilePath(), path);
                QVERIFY(GCMLWidget::remoteFiles()->modifiedFiles().contains(path));
                QCOMPARE(GCMLWidget::remoteFiles()->file(path, true)->data(), QByteArray("scheduled\n"));
            } else {
                QCOMPARE(boxes.texts[0], refusal);
                QVERIFY(!GCMLWidget::remoteFiles()->modifiedFiles().contains(path));
            }
            // Drops the scheduled copy, so that the next step starts without a pending change for
            // this path.
            GCMLWidget::remoteFiles()->forgetFile(path);
        }
        {
            // The local file is named after a hash, which avoids the leading blank and the 8-bit
            // letter in a local name.
            ChooserAnswers script({scratch.filePath(QString::number(qHash(chosen)) + ".key")}, {dir + "|" + chosen});
            // In order: overwrite the remote file, save the key locally, close the final message.
            ScriptedAnswers boxes({"Yes", "Yes", "OK"});
            menuAction("Generate key")->trigger();
            if (refusal.isEmpty()) {
                QVERIFY2(boxes.texts.size() == 3, qPrintable(boxes.texts.join("|")));
                QCOMPARE(sim->readFileBytes(applianceBytes(path)), QByteArray("KEY\n"));
                QCOMPARE(item("gw.keyf")->sharedFilePath(), path);
            } else {
                // Refused before the chooser asks about the existing file: no key over the row.
                QCOMPARE(boxes.texts, QStringList{refusal});
                QCOMPARE(sim->readFileBytes(applianceBytes(path)), QByteArray("own bytes\n"));
            }
            GCMLWidget::remoteFiles()->forgetFile(path);
        }
    }
    // The twins kept their bytes.
    QCOMPARE(sim->readFile(dir + "/lead"), QByteArray("plain\n"));
    QCOMPARE(sim->readFileBytes(applianceBytes(dir) + "/caf\xc3\xa9"), QByteArray("utf-8\n"));
}

void TestSharedFileActions::uploadRefusesATypedNameTheConfigurationCannotHold_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named"); // the character the refusal names
    QTest::newRow("Cyrillic") << QString::fromUtf8("\u0444\u0430\u0439\u043b.pem") << QString::fromUtf8("\"\u0444\" (U+0444)");
    QTest::newRow("em dash") << QString::fromUtf8("a\u2014b.pem") << QString::fromUtf8("\"\u2014\" (U+2014)");
}

// "Upload local file" with a typed name the configuration cannot hold: refused in the
// chooser, naming the typed character and the name as typed, with the library's rule;
// nothing is scheduled and the section keeps its path.
void TestSharedFileActions::uploadRefusesATypedNameTheConfigurationCannotHold()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    const QString localFile = scratch.filePath("typed.pem");
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("typed contents\n") > 0);
    f.close();
    cml_node *name = nameElement("keyf");
    ElemEditor editor(name, nullptr, nullptr, false, 4);
    QAction *upload = nullptr;
    for (QAction *a : editor.fileButtonWidget()->menu()->actions())
        if (a->text() == "Upload local file")
            upload = a;
    QVERIFY(upload);
    const QString before = item("gw.keyf")->sharedFilePath();
    // Earlier tests have left files scheduled for upload, so the list is compared with its state
    // before the action and is not expected to be empty.
    const QStringList pending = GCMLWidget::remoteFiles()->modifiedFiles();
    ChooserAnswers script({localFile}, {confDir + "|" + typed});
    ScriptedAnswers boxes;
    upload->trigger();
    // The refused name is recorded as typed, and the chooser stays open for another one.
    QCOMPARE(script.keptOpen, QStringList{confDir + "|" + typed});
    QCOMPARE(boxes.texts, QStringList{"The configuration cannot hold the file name " + confDir + "/" + typed
                                      + ": it may not contain " + named + ". A file name may hold the letters a-z and "
                                      "A-Z, digits, blanks and the marks _ - + @ , . / : only."});
    QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(item("gw.keyf")->sharedFilePath(), before);
    QCOMPARE(GCMLWidget::remoteFiles()->modifiedFiles(), pending);
}

// The key and Diffie-Hellman rows of the VPN wizards, run on the appliance: stand-ins at
// the tools' places log their arguments, so the path (with blanks, as the configuration may
// hold it) is seen to arrive as one word.
void TestSharedFileActions::generateCommandsOfTheVpnWizards_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("logged");
    QTest::newRow("static key") << "/usr/local/sbin/openvpn" << "/usr/local/sbin/openvpn --genkey --secret"
                                << "600" << "openvpn --genkey --secret";
    QTest::newRow("dh parameters") << "/usr/local/sbin/openssl" << "openssl dhparam 1024 -out" << "644"
                                   << "openssl dhparam 1024 -out";
    // No stand-in: the appliance's own openssl makes the parameters (a name of its own: the
    // first letter of the row's tag).
    QTest::newRow("appliance's own dh parameters") << QString() << "openssl dhparam 1024 -out" << "644"
                                                   << "openssl dhparam 1024 -out";
}

void TestSharedFileActions::generateCommandsOfTheVpnWizards()
{
    QFETCH(QString, tool);
    QFETCH(QString, command);
    QFETCH(QString, mode);
    QFETCH(QString, logged);
    if (!tool.isEmpty()) {
        sim->writeFile(tool, "#!/bin/bash\n"
                             "{ printf '%s' \"${0##*/}\"; printf ' %q' \"$@\"; echo; } >> \"$VELKOR_SIM_STATE/commands.log\"\n"
                             "echo GENERATED > \"${@: -1}\"\n");
        QFile::setPermissions(sim->hostPath(tool), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto removeStandIn = qScopeGuard([&] {
        if (!tool.isEmpty())
            QFile::remove(sim->hostPath(tool));
    });
    // A name of its own per row: an existing file would bring the overwrite question.
    const QString name = QString("o v n.") + QTest::currentDataTag()[0] + ".key";
    cml_node *element = nameElement("keyf");
    ElemEditor editor(element, nullptr, nullptr, false, 4);
    FileRights rights("root", "wheel", mode, nullptr);
    rights.generateCommand = command;
    editor.setFileRights(&rights);
    ChooserAnswers script;
    script.remote = {confDir + "|" + name};
    ScriptedAnswers boxes({"No"});
    editor.generateFile();
    QVERIFY2(sim->commandLog().contains(logged + " " + QString(confDir + "/o\\ v\\ n." + QTest::currentDataTag()[0] + ".key")),
             qPrintable(sim->commandLog().join('\n')));
    // The real tool is recognised by the PEM heading of its output, because the parameters
    // themselves differ from run to run.
    if (tool.isEmpty())
        QVERIFY(sim->readFile(confDir + "/" + name).startsWith("-----BEGIN DH PARAMETERS-----\n"));
    else
        QCOMPARE(sim->readFile(confDir + "/" + name), QByteArray("GENERATED\n"));
    QCOMPARE(editor.lineEditorWidget()->text(), cmlQuoted(confDir + "/" + name));
}

void TestSharedFileActions::includes()
{
    sim->writeFile(confDir + "/part.cml", "set p = 1;\n");
    sim->writeFile("/usr/local/velkor/other/x.cml", "set q = 2;\n");
    sim->writeFile(confDir + "/sub/third.cml", "set t = 3;\n");
    TIGCMLCfg *anchor = item("gw");
    QVERIFY(anchor);
    // No answers are given: the box list must stay empty through the three includes that work, and
    // then receive exactly the one message about the missing file.
    ScriptedAnswers boxes;

    // Through the chooser, which starts where the last include was chosen.
    window->lastIncludePath = confDir + "/sub/last.cml";
    ChooserAnswers script;
    script.remote = {confDir + "/sub|third.cml"};
    // An empty path makes the method ask through the chooser; the calls further down pass the path
    // and skip it.
    TIGCMLCfg *chosen = anchor->addInclude(QString(), 4, 1);
    QVERIFY2(startsAt(script.starts, confDir + "/sub/last.cml"), qPrintable(script.starts.join('|')));
    QCOMPARE(script.titles, QStringList{"Select the file to be included"});
    QVERIFY(chosen);
    // A file below the configuration's directory is written relative to it: the leading part up to
    // "conf/" is dropped and "sub/third.cml" remains.
    QCOMPARE(chosen->data(0, Qt::DisplayRole).toString(), QString("include \"sub/third.cml\";"));
    QCOMPARE(window->lastIncludePath, confDir + "/sub/third.cml");

    // In the configuration's own directory relative, in a sibling directory absolute.
    TIGCMLCfg *relative = anchor->addInclude(confDir + "/part.cml", 4, 1);
    QVERIFY(relative);
    QCOMPARE(relative->data(0, Qt::DisplayRole).toString(), QString("include \"part.cml\";"));
    TIGCMLCfg *absolute = anchor->addInclude("/usr/local/velkor/other/x.cml", 4, 1);
    QVERIFY(absolute);
    QCOMPARE(absolute->data(0, Qt::DisplayRole).toString(), QString("include \"/usr/local/velkor/other/x.cml\";"));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    QVERIFY(absolute->isReadOnly());

    // A file that is not there is reported and adds nothing.
    const int rows = window->rootItem()->childCount();
    // The null result, the single message and the unchanged row count together show that a failed
    // download leaves no half-made include behind.
    QVERIFY(!anchor->addInclude(confDir + "/none.cml", 4, 1));
    QCOMPARE(boxes.texts, QStringList{"Failed to download the include file 'none.cml'\n\nIt possibly does not exist there."});
    QCOMPARE(window->rootItem()->childCount(), rows);
}

void TestSharedFileActions::uploadSharedFileFromTheTree()
{
    const QString localFile = scratch.filePath("cert.pem");
    QFile f(localFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("CERT\n") > 0);
    f.close();
    TIGCMLCfg *pathItem = item("gw.services.path");
    QVERIFY(pathItem);
    {
        // A name the configuration cannot hold is refused in the chooser: nothing scheduled.
        ChooserAnswers script;
        script.local = {localFile};
        script.remote = {"/etc|c\";x.pem"};
        ScriptedAnswers boxes;
        // A false result tells the caller that nothing was uploaded.
        QVERIFY(!pathItem->uploadSharedFile("certificate", false));
        QCOMPARE(boxes.texts, QStringList{fileNameRefusal("/etc/c\";x.pem")});
        QVERIFY(!GCMLWidget::remoteFiles()->modifiedFiles().contains("/etc/c\";x.pem"));
    }
    const QString odd = "/etc/c x,y.pem";
    {
        ChooserAnswers script;
        script.local = {localFile};
        script.remote = {"/etc|c x,y.pem"};
        ScriptedAnswers boxes;
        // With false as the second argument the destination is asked for, and the chosen path is
        // written into the element. Unlike the upload in the value editor, this one ends without a
        // message box.
        QVERIFY(pathItem->uploadSharedFile("certificate", false));
        QVERIFY(boxes.texts.isEmpty());
    }
    QCOMPARE(item("gw.services")->sharedFilePath(), odd);
    QCOMPARE(printed(pathItem->node).trimmed(), "path " + cmlQuoted(odd) + ";");
    QCOMPARE(GCMLWidget::remoteFiles()->file(odd, true)->data(), QByteArray("CERT\n"));

    // With the path given no destination is asked and the element stays.
    QFile g(localFile);
    // Opening for writing truncates the file, so it now holds just "CERT 2" and can be told from
    // the first upload.
    QVERIFY(g.open(QIODevice::WriteOnly) && g.write("CERT 2\n") > 0);
    g.close();
    ChooserAnswers script;
    script.local = {localFile};
    QVERIFY(pathItem->uploadSharedFile("certificate", true));
    // No start directory was recorded, which means that the remote chooser did not open at all.
    QVERIFY(script.starts.isEmpty());
    QCOMPARE(item("gw.services")->sharedFilePath(), odd);
    // The second upload replaces the copy already scheduled for the same path.
    QCOMPARE(GCMLWidget::remoteFiles()->file(odd, true)->data(), QByteArray("CERT 2\n"));
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestSharedFileActions)
#include "test_shared_file_actions.moc"
