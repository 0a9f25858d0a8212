// The wizards that work on the appliance, in an editor window opened from the simulated
// appliance the real way (plink and pscp to an OpenSSH server on 127.0.0.1 inside the
// simulator): the overview's certificates group, the shared-file wizard's path check, the
// certificate wizard with the real openssl, and the certificate authority wizard with its
// pages, its mkcert.sh line and the passphrase file.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/kit/temporaryfile.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/smallwidgets.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "gui/wizards/certswizard.h"
#include "gui/wizards/certwizard.h"
#include "gui/wizards/gcmlwizardoverview.h"
#include "gui/wizards/sharedfilewizard.h"
#include "gui/wizards/vpnwizards.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/when_ready.h"
#include "tests/kit/typed_texts.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The tests put their files beside this configuration, because the shared-file wizard counts a
// relative path from its directory: "missing/y.pem" is reported as confDir + "/missing/y.pem".
const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString confDir = QStringLiteral("/usr/local/velkor/conf");
// The section names are part of what the tests rely on: item("gw") and item("gw.web") look them
// up, and regenerationCancelRestoresPaths() opens its wizard on gw-cert and gw-key. Rename one
// here and those lookups have to follow.
const QByteArray tree = "version \"VELKOR-3_12_2-H3\";\n"
                        "system gw {\n  hostname gw;\n"
                        "  shared-file gw-cert { path \"gw.pem\"; }\n"
                        "  shared-file gw-key { path \"gw.key\"; }\n"
                        "  ssl-params web { id gw-key gw-cert; }\n}\n";

// Sections nest with dots, so "gw.web" is the ssl-params section web inside the system gw. The
// node is searched in the global llcfg at each call and then turned into its tree item, so no item
// is kept between tests while wizards add and remove sections.
TIGCMLCfg *item(const QByteArray &path)
{
    cml_node *node = llcfg.findPath(path.constData(), 0);
    return TIGCMLCfg::itemOf(node);
}

// The paths alone.
QStringList sharedFilePaths();

// The system's visible shared-file sections in order, each as its name and path.
QStringList sharedFiles()
{
    QStringList files;
    TIGCMLCfg *system = item("gw");
    // With no system gw found the loop does not start, and the caller gets an empty list, which
    // its comparison then reports.
    for (int row = 0; system && row < system->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(system->child(row));
        // Hidden sections count as absent. The authority wizard hides the sections it will not
        // keep (authorityKeySectionFollowsBothBoxes() checks this), so without the test a key
        // section that is merely hidden would be listed. An entry looks like
        // "gw-cert=/elsewhere/c.pem".
        if (child && child->isOfType("shared-file") && !child->isHidden())
            files << QString::fromLatin1(child->node->string.get()) + "=" + child->sharedFilePath();
    }
    return files;
}

QStringList sharedFilePaths()
{
    QStringList paths;
    // The section from field 1 runs to the end of the text, so a path with an equals sign of its
    // own stays whole: "CA-CERT=/a=b.pem" gives "/a=b.pem".
    for (const QString &file : sharedFiles())
        paths << file.section('=', 1);
    return paths;
}

// The quotation marks belong to the value, as in the tree's own path "gw.pem". An unknown label
// yields a null editor and false, as does a value the editor does not take, so callers wrap the
// call in QVERIFY.
bool setPath(GCMLWizard &wizard, const QString &label, const QString &path)
{
    ElemEditor *editor = wizard.editors.value(label);
    return editor && editor->setValue('"' + path + '"', 0);
}

// The lines of the appliance's command log that begin with the command's name.
QStringList logged(ApplianceSimulator &sim, const QString &command)
{
    // The name is escaped and must be followed by a blank or the line's end: the dot of
    // "mkcert.sh" is a plain dot, and "rm" does not match a line that begins with "rmdir". The log
    // covers the whole life of the simulator, so tests take the count first and then compare with
    // runs + 1 and the like.
    return sim.commandLog().filter(QRegularExpression("^" + QRegularExpression::escape(command) + "( |$)"));
}

// A word as the command log writes it (bash's %q).
QString bashQuoted(const QString &word)
{
    QProcess bash;
    // The word goes in as the argument $1, with "q" filling $0, so bash does not evaluate the
    // dollars, backquotes or quotes in it. Only printf's %q writes them escaped, and the result
    // can be compared with a log line.
    bash.start("bash", {"-c", "printf %q \"$1\"", "q", word});
    bash.waitForFinished(30000);
    return QString::fromUtf8(bash.readAllStandardOutput());
}

// The text has to match exactly, a mnemonic's ampersand included, as text() returns what was set.
// No match gives null.
QCheckBox *checkBox(QWidget *page, const QString &text)
{
    for (QCheckBox *box : page->findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// Types a subject value as the user would: the row stops showing its default.
void typeSubject(GCMLWizard &wizard, const QString &name, const QString &value)
{
    // The field's suffix tells its page: "o_0" is on the authority page, "c_1" on the first server
    // certificate's page. The pages are tried in turn, and the first whose widget under that name
    // is a LineEditDefault takes the value, whether or not that page is the current one.
    for (int id : wizard.pageIds())
        if (auto *page = qobject_cast<GCMLWizardPage *>(wizard.page(id)))
            if (auto *edit = qobject_cast<LineEditDefault *>(page->fieldWidget(name))) {
                edit->setText(value);
                // setText() does not emit textEdited(), which Qt keeps for a user's typing, so the
                // row is told of the edit by this call. Without it the new text would not count as
                // typed.
                edit->userEdit(value);
                return;
            }
    // In a helper QFAIL marks the running test as failed but returns from the helper alone; the
    // test's next lines still run. The same holds for each QVERIFY and QCOMPARE in the helpers
    // below, which is why some callers ask QTest::currentTestFailed().
    QFAIL(qPrintable("no subject row " + name));
}

// In the temporary folder and in the client's private folder within it.
QStringList passphraseFiles(const QString &dir)
{
    // In the temporary folder each VelkorGUItmp file counts. In the private folder the pattern is
    // narrower, so that other copies kept there are not taken for passphrase files. The tests
    // expect an empty list once a run is over or was refused.
    return QDir(dir).entryList({"VelkorGUItmp*"}, QDir::Files)
           + QDir(privateCopyDir()).entryList({"VelkorGUItmp-passphrase*"}, QDir::Files);
}

// The appliance's own /tmp: the passphrase files and the copies' temporaries there.
QStringList applianceTemporaries(ApplianceSimulator &sim)
{
    // The upload temporaries begin with a dot and would be left out without QDir::Hidden.
    // QDir::System adds what QDir::Files alone passes over, such as a symbolic link whose target
    // is gone.
    return QDir(sim.hostPath("/tmp")).entryList({"VelkorGUItmp*", ".VelkorGUI-upload*"},
                                                 QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

class TestCertWizards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void overviewOffersCertificates();
    void sharedFilePathCheck();
    void sharedFileNameNamesTheRefusedCharacter();
    void cancelTakesBackNestedSharedFileRights();
    // A slot whose name ends in _data is not a test of its own: Qt Test calls it before its
    // namesake to fill the table of rows, and then runs the namesake once for each row.
    void cancelTakesBackNestedUploads_data();
    void cancelTakesBackNestedUploads();
    void certificateOnTheAppliance();
    void certificateRefusalsAndFailure();
    void regenerationCancelRestoresPaths();
    void authorityWithThePartsExample();
    void authorityPagesAndDefaults();
    void authorityRefusesANameTheConfigurationCannotHold();
    void destinationsTakeTheRowsOwnName();
    void authorityPassphraseFile();
    void authorityKeySectionFollowsBothBoxes();
    void authorityKeyChooserStartsWithoutAName();
    void authorityRunWhoseSessionGoes();
    void authoritySessionGoesAtTheQuestion();
    void authorityOnAHungLinkIsGivenUp();
    void certificateRunWhoseSessionGoes();
    void certificateEndedUnseen();
    void anotherClientsRunOnTheFileRefuses_data();
    void anotherClientsRunOnTheFileRefuses();
    void authorityBesideAnotherClientsRun_data();
    void authorityBesideAnotherClientsRun();
    void authorityPassphraseOutsideTheCharacterSet();
    void subjectOutsideTheCharacterSet_data();
    void subjectOutsideTheCharacterSet();
    void authorityStoppedAtTheLookSendsNothing_data();
    void authorityStoppedAtTheLookSendsNothing();
    void certificateSubjectOutsideTheCharacterSet_data();
    void certificateSubjectOutsideTheCharacterSet();
    void ownLabelsShowTheirMarkup();

private:
    // Chooses the CA files on the CA page: certificate in dir, key beside it.
    void chooseCaFiles(GCMLGenCertsWizard &wizard, const QString &dir, const QString &certificate,
                       const QString &key);
    // Works on the page that is current, so the wizard has to be moved to the wanted certificate
    // first. chooseCaFiles() takes page 0 wherever the wizard stands.
    void chooseCertificateFiles(GCMLGenCertsWizard &wizard, const QString &certificate, const QString &key);
    void showAuthorityWithPassphrase(GCMLGenCertsWizard &wizard, const QString &name, const QString &passphrase);
    void saveArtefact(QWidget *widget, const QString &name);

    // Declared before owner, and so destroyed after it: the connection goes while the simulator
    // that serves it still exists.
    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> owner;
    // The window goes by itself after kill(). The QPointer then turns null, and that is the sign
    // initTestCase() and cleanupTestCase() wait on.
    QPointer<GCMLWidget> window;
    // The workstation's temporary folder, set as TMPDIR. It lies apart from the appliance's /tmp
    // so that a file the client leaves here and one left on the appliance can be told from each
    // other.
    QString localTmp;
};

void TestCertWizards::initTestCase()
{
    QString why;
    // QSKIP in initTestCase() skips the whole class, so a machine that cannot run the simulated
    // appliance reports a skip with its reason instead of a row of failures.
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    installConfigWizards();
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    // The workstation's temporary files apart from the appliance's /tmp.
    localTmp = sim->home() + "/local-tmp";
    QVERIFY(QDir().mkpath(localTmp));
    // QDir::tempPath() reads TMPDIR, so it is set before the connection and the window exist and
    // can make a temporary file. passphraseFiles(localTmp) would otherwise look in a folder the
    // client does not use.
    qputenv("TMPDIR", QFile::encodeName(localTmp));
    QVERIFY2(sim->startServer(&why), qPrintable(why));
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    // The configuration and the two files it names are in place before the window opens, since the
    // editor loads its tree from the appliance.
    sim->writeFile(conf, tree);
    sim->writeFile(confDir + "/gw.pem", "old cert\n");
    sim->writeFile(confDir + "/gw.key", "old key\n");
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    owner = connectTrusting(*sim, 60000);
    QVERIFY(owner);
    // The window gets a bare pointer to the connection, which stays with owner. The connection
    // therefore has to outlive the window, and cleanupTestCase() takes them down in that order.
    window = new GCMLWidget(nullptr, true, owner.get(), QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    // The wait also ends when the window closes itself, so a refused opening fails at once and not
    // after the full 60 seconds. The last "opened" tells the two endings apart.
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, 60000) && opened);
    QVERIFY(GCMLWidget::remoteFiles());
    window->show();
    // The authorities' directories and the server certificates' in the appliance's own /etc.
    SSHTaskEnBlock mkdir(QString(), QStringLiteral("mkdir -p /etc/ca /etc/ca2 /etc/ssl"), nullptr, false);
    // The test's own set-up, not a window's change.
    mkdir.changesAppliance = true;
    // exec() returns once the command has ended, and resultCode is valid from then on. With -p the
    // command also succeeds where a directory already exists.
    mkdir.exec(owner.get());
    QCOMPARE(mkdir.resultCode, 0);
}

void TestCertWizards::cleanupTestCase()
{
    if (window) {
        // The tests leave the configuration changed, so closing may bring up a question; "No" is
        // ready for it, since a box without an answer would hold up the end of the run.
        ScriptedAnswers boxes({"No"});
        window->kill();
        if (!QTest::qWaitFor([&] { return window.isNull(); }, patience))
            qWarning("the editor window stayed");
    }
    // The window goes first, then the connection it worked on, then the server behind that
    // connection. The simulator is null when initTestCase() was skipped, hence the test before
    // stopServer().
    owner.reset();
    if (sim)
        sim->stopServer();
}

// Writes a picture of the widget into the directory that VELKOR_ARTEFACTS names, as NAME.png.
void TestCertWizards::saveArtefact(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
    QDir().mkpath(dir);
    // Pending layout and paint events are handled first; a widget grabbed right after a change
    // could still show its former state.
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(dir + "/" + name + ".png"));
}

void TestCertWizards::overviewOffersCertificates()
{
    window->gcmlWizardOverview();
    // The cast gives null both when no overview was made and when the window holds another kind of
    // wizard, so the one check below covers both.
    auto *overview = qobject_cast<GCMLWizardOverview *>(window->wizardOverview.data());
    QVERIFY(overview);
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    // isHidden() asks whether the group itself was hidden, whatever its parents do. That is the
    // choice the overview makes for an appliance that is reached remotely.
    QVERIFY(!overview->groupBoxCertificates->isHidden());
    saveArtefact(overview, "overview-remote");
    // The certificates button leads to the authority wizard; cancelled, the overview stays.
    int shown = 0;
    // The reaction is in place before the click, because the wizard is shown and dismissed within
    // click(): "shown" is already 1 on the line after it. Rejecting the wizard brings up its
    // question, which the scripted "Yes" answers.
    ShownDialogs wizards([](QWidget *w) { return qobject_cast<GCMLGenCertsWizard *>(w) != nullptr; },
                         [&shown](QWidget *w) {
                             ++shown;
                             static_cast<GCMLWizard *>(w)->reject();
                         });
    ScriptedAnswers sure({"Yes"});
    overview->btnGenCerts->click();
    QCOMPARE(shown, 1);
    QVERIFY(overview->isVisible());
    overview->hide();
    // A wizard that ended with the model's signals still blocked would leave the views blind to
    // later changes. Several tests below end with the same check.
    QVERIFY(!window->model()->signalsBlocked());
}

void TestCertWizards::sharedFilePathCheck()
{
    // The manager keeps the rights after the test, as a row's rights live with the window.
    auto *rights = new FileRights("root", "wheel", "600", window);
    // One wizard goes through the whole test: three wrong paths, a check lost with its session,
    // and at last the success. Each refusal thus also has to leave the wizard open and fit for
    // another try.
    GCMLSharedFileWizard wizard(window, rights, false, item("gw"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // The path is put in place of %1 by arg() below, so the three refusals are compared word for
    // word, each with the path as the wizard resolved it.
    const QString invalid = "Path to the selected file <em>%1</em> is not a valid path. You must select file name in "
                            "existing directory to proceed!";
    {
        ScriptedAnswers boxes;
        // Three ways to be wrong: a directory that does not exist, a path that is itself a
        // directory, and a relative path whose directory does not exist. No answers are scripted;
        // the boxes are collected and compared together after the third.
        QVERIFY(setPath(wizard, "Filename on Velkor", confDir + "/missing/x.pem"));
        wizard.accept();
        QVERIFY(setPath(wizard, "Filename on Velkor", confDir));
        wizard.accept();
        // A relative path counts from the configuration's directory.
        QVERIFY(setPath(wizard, "Filename on Velkor", "missing/y.pem"));
        wizard.accept();
        QCOMPARE(boxes.texts, (QStringList{invalid.arg(confDir + "/missing/x.pem"), invalid.arg(confDir),
                                           invalid.arg(confDir + "/missing/y.pem")}));
        QVERIFY(wizard.isVisible());
    }
    const QString existing = confDir + "/existing.pem";
    sim->writeFile(existing, "pem\n");
    QVERIFY(setPath(wizard, "Filename on Velkor", existing));
    {
        // Its check lost with its session: not checked, which is no invalid path either.
        const QString check = "ls -l -d " + confDir;
        // The simulator holds back the answer to the directory check, which leaves time to cut the
        // session in the middle of it. The guard lifts the hold on an early return too, or a later
        // check of the same directory would wait on it.
        sim->holdAnswer(check, true);
        auto release = qScopeGuard([&] { sim->holdAnswer(check, false); });
        // Cuts the sessions as soon as the held check is seen running. Cut earlier, the check
        // might not have been sent; with no hold, it might already have been answered.
        WhenReady cut([&] { return !sim->runningCommands().filter(check).isEmpty(); },
                      [&] {
                          sim->killSessions();
                          sim->holdAnswer(check, false);
                      });
        ScriptedAnswers boxes;
        wizard.accept();
        // The file exists, so the path itself is good. The one box must speak of a check that
        // could not be made and not use the words of an invalid path, which would send the user
        // after a fault that is not there.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("The path " + existing + " could not be checked on Velkor: The connection "
                                           "to Velkor was lost"),
                 qPrintable(boxes.texts[0]));
        QVERIFY(wizard.isVisible());
    }
    // The editor's session back for the tests after this one.
    owner->reconnect(false, nullptr, 0);
    // The connection is restored before anything else, since the retry below and the later tests
    // work on this same session.
    QTRY_COMPARE_WITH_TIMEOUT(owner->state, SSHConnection::Connected, patience);
    // The same wizard with the same path, now checked over a live session: the lost check has left
    // nothing behind that refuses it.
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // A file made by this wizard comes first among the system's shared files, ahead of gw-cert.
    // The authority wizard puts its sections behind the last one instead.
    QCOMPARE(sharedFiles().first(), "SHARED-FILE=" + existing);
    // The caller's rights travel with the file to the commit.
    FileRights *recorded = GCMLWidget::remoteFiles()->fileRights(existing, false);
    QVERIFY(recorded);
    QCOMPARE(recorded->owner + ":" + recorded->group + " " + recorded->mode, QString("root:wheel 600"));
}

// The shared file's section name goes into the configuration: a character its 8-bit set
// lacks is named, and selected in the name's field.
void TestCertWizards::sharedFileNameNamesTheRefusedCharacter()
{
    auto *rights = new FileRights("root", "wheel", "600", window);
    GCMLSharedFileWizard wizard(window, rights, false, item("gw"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // value(0) gives null when the page has no name editor, so the next line fails cleanly where
    // first() on an empty list would not.
    auto *name = wizard.currentPage()->findChildren<SectionNameEditor *>().value(0);
    QVERIFY(name);
    // None of the four letters exists in ISO-8859-2. The refusal names the first, U+041A, and
    // selects that one letter in the field, not the whole name.
    typeOver(name, QString::fromUtf8("Ключ"));
    sim->writeFile(confDir + "/named.pem", "pem\n");
    // The path is a good one, in an existing directory, so the section name is the only thing left
    // to refuse.
    QVERIFY(setPath(wizard, "Filename on Velkor", confDir + "/named.pem"));
    ScriptedAnswers boxes;
    wizard.accept();
    QVERIFY(wizard.isVisible());
    QVERIFY2(boxes.texts.value(0).contains(QString::fromUtf8(" * Shared file name: its character \"К\" (U+041A) is "
                                                             "outside the ISO-8859-2 character set")),
             qPrintable(boxes.texts.join('|')));
    QCOMPARE(name->selectedText(), QString::fromUtf8("К"));
    wizard.reject();
}

void TestCertWizards::cancelTakesBackNestedSharedFileRights()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    const QString existing = confDir + "/nested.p12";
    sim->writeFile(existing, "p12\n");
    // The outer wizard is led to its page 2: the two virtual addresses are filled in on the first
    // page and the peer's address on the second. Addresses are written in brackets, and the first
    // of them with its mask.
    GCMLVPNP2PWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // On to the certificate page, whose file rows run the shared-file wizard.
    auto typeInto = [&wizard](const QString &label, const QString &value) {
        ElemEditor *editor = wizard.editors.value(label);
        return editor && editor->setValue(value, 0);
    };
    QVERIFY(typeInto("Local virtual IP address with mask", "[10.1.1.1/32]"));
    QVERIFY(typeInto("Remote peer's virtual IP address", "[10.1.1.2]"));
    wizard.next();
    QVERIFY(typeInto("Remote IP address", "[203.0.113.7]"));
    wizard.next();
    QCOMPARE(wizard.currentId(), 2);
    // One existing file, one new file, each through its row's "Create new shared-file".
    const QList<QPair<QString, QString>> rows{{"PKCS12 local certificate", existing},
                                             {"CA certificate", confDir + "/nested-new.pem"}};
    // The two rows cover both kinds of file, one that is on the appliance and one that is not
    // there yet. Cancelling has to forget the rights recorded for either.
    for (const auto &[label, path] : rows) {
        ElemEditor *row = wizard.editors.value(label);
        QVERIFY(row);
        int finished = 0;
        // "path = path" copies the structured binding into a variable of the lambda; before C++20
        // a lambda may not capture a structured binding by its name.
        ShownDialogs nested([](QWidget *w) { return qobject_cast<GCMLSharedFileWizard *>(w) != nullptr; },
                            [&finished, path = path](QWidget *w) {
                                auto *shared = static_cast<GCMLSharedFileWizard *>(w);
                                if (setPath(*shared, "Filename on Velkor", path))
                                    shared->accept();
                                // Counts the wizard as finished when accept() went through. A
                                // refused one is still visible and is rejected on the next lines,
                                // so that its dialog ends and the test fails at the count instead
                                // of hanging.
                                finished += shared->result() == QDialog::Accepted;
                                if (shared->isVisible())
                                    shared->reject();
                            });
        QAction create("Create new shared-file");
        connect(&create, &QAction::triggered, row, &ElemEditor::createSharedFile);
        // The nested wizard runs within trigger(), from its showing to its end, so "finished" can
        // be read on the next line.
        create.trigger();
        QCOMPARE(finished, 1);
    }
    // The rights were recorded: the commit would put both files back.
    QVERIFY(files->modifiedFiles().contains(existing));
    QVERIFY(files->modifiedFiles().contains(confDir + "/nested-new.pem"));
    {
        ScriptedAnswers sure({"Yes"});
        // The outer cancel is what is under test: both nested wizards were accepted and their
        // rights recorded, and now the whole is taken back after the "Yes".
        wizard.reject();
    }
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    // The next commit's list is as before: neither file in it.
    QVERIFY(!files->modifiedFiles().contains(existing));
    QVERIFY(!files->modifiedFiles().contains(confDir + "/nested-new.pem"));
    // Besides the list of modified files, the rights record itself must be gone, and the section
    // with that path too. A left-over record could come back into a later commit.
    QVERIFY(!files->fileRights(existing, false));
    QVERIFY(!sharedFilePaths().contains(existing));
    QVERIFY(!window->model()->signalsBlocked());
}

void TestCertWizards::cancelTakesBackNestedUploads_data()
{
    QTest::addColumn<bool>("cachedBefore");    // the manager held a copy of the file before
    QTest::addColumn<bool>("nestedFinishes");  // then the outer wizard is cancelled
    QTest::newRow("new copy, outer cancel") << false << true;
    QTest::newRow("new copy, nested cancel") << false << false;
    QTest::newRow("cached copy, outer cancel") << true << true;
    QTest::newRow("cached copy, nested cancel") << true << false;
}

void TestCertWizards::cancelTakesBackNestedUploads()
{
    QFETCH(bool, cachedBefore);
    QFETCH(bool, nestedFinishes);
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    // Two rows share each name, so the second row also shows that the first left nothing behind:
    // were a copy of upload-new.pem still held, the later checks would see it.
    const QString name = cachedBefore ? "upload-cached.pem" : "upload-new.pem";
    const QString target = confDir + "/" + name;
    if (cachedBefore) {
        sim->writeFile(target, "appliance\n");
        // Asking for the file makes the manager fetch and keep a copy, which is the state
        // cachedBefore stands for. That copy holds "appliance" and must be the same after the
        // cancel.
        QVERIFY(files->file(target));
    }
    // Taken before the wizard opens: earlier tests may have left files scheduled, so the end is
    // compared with this list and not with an empty one.
    const QStringList scheduled = files->modifiedFiles();
    const QString local = localTmp + "/upload.pem";
    {
        // The block closes the file and so writes it out before the upload reads it. The content
        // differs from the appliance's, so a look at the copy tells which of the two it holds.
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("local contents\n") > 0);
    }
    GCMLVPNP2PWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QVERIFY(wizard.editors.value("Local virtual IP address with mask")->setValue("[10.1.1.1/32]", 0));
    QVERIFY(wizard.editors.value("Remote peer's virtual IP address")->setValue("[10.1.1.2]", 0));
    wizard.next();
    QVERIFY(wizard.editors.value("Remote IP address")->setValue("[203.0.113.7]", 0));
    wizard.next();
    QCOMPARE(wizard.currentId(), 2);
    // The CA row's shared-file wizard uploads a local file into its path.
    bool uploaded = false;
    int nestedResult = -1;
    ShownDialogs nested([](QWidget *w) { return qobject_cast<GCMLSharedFileWizard *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *shared = static_cast<GCMLSharedFileWizard *>(w);
                            ElemEditor *path = shared->editors.value("Filename on Velkor");
                            if (path) {
                                // The first list answers the chooser of local files, the second
                                // the chooser on the appliance, in the form "directory|name".
                                ChooserAnswers script({local}, {confDir + "|" + name});
                                ScriptedAnswers boxes;
                                path->uploadFile();
                                // Shows that the upload replaced the manager's copy. Without this,
                                // a cancel with nothing to take back would pass the test as well.
                                uploaded = files->file(target, true)->data() == "local contents\n";
                            }
                            if (nestedFinishes)
                                shared->accept();
                            // Reached when the row asks for a nested cancel, and also when
                            // accept() was refused. Either way the dialog is closed, and the
                            // result is read after that.
                            if (shared->isVisible())
                                shared->reject();
                            nestedResult = shared->result();
                        });
    QAction create("Create new shared-file");
    connect(&create, &QAction::triggered, wizard.editors.value("CA certificate"), &ElemEditor::createSharedFile);
    create.trigger();
    QVERIFY(uploaded);
    QCOMPARE(nestedResult, int(nestedFinishes ? QDialog::Accepted : QDialog::Rejected));
    // The upload is scheduled exactly when the nested wizard was accepted. With a nested cancel it
    // has to be gone here already, before the outer wizard is cancelled.
    QCOMPARE(files->modifiedFiles().contains(target), nestedFinishes);
    {
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
    }
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    // The next commit's list is as before, and the copy as it was, or none.
    QCOMPARE(files->modifiedFiles(), scheduled);
    if (cachedBefore)
        QCOMPARE(files->file(target)->data(), QByteArray("appliance\n"));
    else
        QVERIFY(!files->contains(target));
    // An upload stays in the manager until a commit, so the new name must not exist on the
    // appliance. The cached name was put there by the test itself, and the check leaves it out.
    QVERIFY(!QFile::exists(sim->hostPath(target)) || cachedBefore);
}

void TestCertWizards::certificateOnTheAppliance()
{
    const QString certificate = confDir + "/www.pem";
    const QString key = confDir + "/www.key";
    const int runs = logged(*sim, "openssl").size();
    // "web" is the stem of the names for the new sections: web-CERT and web-KEY further down.
    GCMLGenCertWizard wizard(window, false, "web", QString(), item("gw.web"));
    QCOMPARE(wizard.windowTitle(), QString("Generate certificate and private key"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    saveArtefact(&wizard, "certificate-wizard");
    QVERIFY(setPath(wizard, "Certificate file name", certificate));
    QVERIFY(setPath(wizard, "Key file name", key));
    wizard.setField("cn", "www.test");
    // The apostrophe and the ampersand mean something to a shell. Left unquoted they would break
    // the command line; the subject read back from the certificate shows that they arrive as
    // typed.
    wizard.setField("organization", "O'Brien & Sons");
    ScriptedAnswers boxes({"OK"});
    QAbstractButton *finish = wizard.button(QWizard::FinishButton);
    QVERIFY(finish->isEnabled());
    // accept() starts openssl and returns while it still runs, so the state in between can be
    // looked at. The result turns to Accepted later, from the event loop.
    wizard.accept();
    // While openssl runs, Finish and Cancel wait, and a second Finish starts nothing.
    QVERIFY(wizard.isRunning());
    QVERIFY(!finish->isEnabled());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isEnabled());
    wizard.accept();
    // Neither call may have an effect while the command runs. Had the second accept() started a
    // run, the log would show runs + 2; had reject() worked, the result would not become Accepted.
    wizard.reject();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    QCOMPARE(boxes.texts, QStringList{"The certificate and private key files were successfully generated and added "
                                      "into the configuration."});
    QCOMPARE(logged(*sim, "openssl").size(), runs + 1);
    QCOMPARE(QString(wizard.certificateSectionName()), QString("web-CERT"));
    QCOMPARE(QString(wizard.keySectionName()), QString("web-KEY"));
    // The new pair stands before the shared files that were there, certificate first.
    QCOMPARE(sharedFiles().mid(0, 2), (QStringList{"web-CERT=" + certificate, "web-KEY=" + key}));
    QProcess openssl;
    // The workstation's own openssl reads the file through its place on the host, so the
    // certificate is checked as such and not by the wizard's word.
    openssl.start("openssl", {"x509", "-noout", "-subject", "-in", sim->hostPath(certificate)});
    QVERIFY(openssl.waitForFinished(60000));
    const QString subject = QString::fromUtf8(openssl.readAllStandardOutput());
    QVERIFY2(subject.contains("CN = www.test") && subject.contains("O = O'Brien & Sons"), qPrintable(subject));
    QVERIFY(sim->readFile(key).contains("PRIVATE KEY"));
}

void TestCertWizards::certificateRefusalsAndFailure()
{
    const int runs = logged(*sim, "openssl").size();
    // certificateOnTheAppliance() made this file. The overwrite question below depends on it: for
    // a file that does not exist the wizard would not ask.
    const QString certificate = confDir + "/www.pem";
    GCMLGenCertWizard wizard(window, false, "web", QString(), item("gw.web"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    {
        // A name the configuration cannot hold: refused before anything runs on Velkor.
        ScriptedAnswers boxes;
        QVERIFY(setPath(wizard, "Certificate file name", confDir + "/$(id).pem"));
        QVERIFY(setPath(wizard, "Key file name", confDir + "/fresh.key"));
        // The whole log, not just the openssl lines, so that a look at the files with another
        // command would show as well.
        const QStringList before = sim->commandLog();
        wizard.accept();
        QCOMPARE(boxes.texts, QStringList{"The configuration cannot hold the file name " + confDir + "/$(id).pem: it "
                                          "may not contain \"$\" (U+0024). A file name may hold the letters a-z and "
                                          "A-Z, digits, blanks and the marks _ - + @ , . / : only."});
        QCOMPARE(boxes.formats.value(0), Qt::PlainText);
        // Not even a look whether the files exist.
        QCOMPARE(sim->commandLog(), before);
        QVERIFY(!wizard.isRunning());
    }
    {
        // The same file twice: an error, nothing runs.
        ScriptedAnswers boxes;
        // The file does not exist, so no overwrite question can come in between: the two equal
        // paths alone cause the box.
        QVERIFY(setPath(wizard, "Certificate file name", confDir + "/same.pem"));
        QVERIFY(setPath(wizard, "Key file name", confDir + "/same.pem"));
        wizard.accept();
        QCOMPARE(boxes.texts, QStringList{"Private key and certificate need to be stored in two different files. You "
                                          "must select file name in existing directory to proceed!"});
    }
    {
        // An existing certificate: asked, declined, nothing runs.
        ScriptedAnswers boxes({"No"});
        // The certificate exists and the key does not, so the question speaks of the certificate
        // file. "No" ends the attempt there.
        QVERIFY(setPath(wizard, "Certificate file name", certificate));
        QVERIFY(setPath(wizard, "Key file name", confDir + "/fresh.key"));
        wizard.accept();
        QCOMPARE(boxes.texts, QStringList{"Certificate file <em>" + certificate + "</em> already exists on Velkor. The "
                                          "certificate and private key files will be immediately overwritten. Do you "
                                          "want to proceed?"});
    }
    // After three refused attempts the count still stands where the test began.
    QCOMPARE(logged(*sim, "openssl").size(), runs);
    {
        // A failing openssl: its words shown, Yes returns to the wizard.
        sim->setAnswer("openssl req", 1, "openssl: <cannot> write");
        ScriptedAnswers boxes({"Yes", "Yes"});
        wizard.accept();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
        QVERIFY2(boxes.texts[1].contains("openssl: <cannot> write"), qPrintable(boxes.texts[1]));
        // openssl's words hold "<cannot>", which a rich text box would swallow as a tag. Plain
        // text shows them as they are.
        QCOMPARE(boxes.formats[1], Qt::PlainText);
        // The box can be seen before the wizard has finished with the run, so the end is waited
        // for before the buttons are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning(), patience);
        QVERIFY(wizard.isVisible());
        QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
        QVERIFY(wizard.button(QWizard::CancelButton)->isEnabled());
        sim->clearAnswer("openssl req");
    }
    QCOMPARE(logged(*sim, "openssl").size(), runs + 1);
    wizard.reject();
    // web-CERT is taken by the earlier test, so this wizard's section gets a suffix, as in
    // web-CERT_0. After the cancel that section must be gone.
    QVERIFY(!sharedFiles().contains("web-CERT_0=" + certificate));
}

// The session goes while openssl runs: no error for a command that runs on, and no second run
// beside it, from this wizard or a new one.
void TestCertWizards::certificateRunWhoseSessionGoes()
{
    const int runs = logged(*sim, "openssl").size();
    const QString certificate = confDir + "/lostweb.pem";
    const QString key = confDir + "/lostweb.key";
    // Only this run waits: another one is not held.
    const QString held = "openssl req -new -x509 -nodes -keyout " + key;
    {
        GCMLGenCertWizard wizard(window, false, "lostweb", QString(), item("gw.web"));
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QVERIFY(setPath(wizard, "Certificate file name", certificate));
        QVERIFY(setPath(wizard, "Key file name", key));
        sim->holdAnswer(held, true);
        ScriptedAnswers boxes({"OK"});
        wizard.accept();
        QVERIFY(wizard.isRunning());
        // The sessions are killed only after the log shows the command. Killed earlier, the run
        // might not have begun, and the test would see a command that was not sent.
        QTRY_COMPARE_WITH_TIMEOUT(logged(*sim, "openssl").size(), runs + 1, patience);
        sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning() && !wizard.isVisible(), patience);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith("The connection to Velkor was lost while it ran \"openssl req -new -x509 "
                                           "-nodes -keyout " + key + " -out " + certificate + "\""),
                 qPrintable(boxes.texts[0]));
        // The box names both files the command still writes, so the user knows what to leave alone
        // until it ends.
        QVERIFY2(boxes.texts[0].contains("it works on the file " + key + ", the file " + certificate),
                 qPrintable(boxes.texts[0]));
        QVERIFY(!boxes.texts[0].contains("Error occured"));
        // The wizard closes as rejected, without an offer to retry: a second run would write the
        // same two files beside the first.
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }
    GCMLGenCertWizard again(window, false, "lostweb", QString(), item("gw.web"));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(setPath(again, "Certificate file name", certificate));
    // The key gets another name and the certificate keeps its own. One shared file is enough to
    // refuse the run.
    QVERIFY(setPath(again, "Key file name", key + "2"));
    {
        ScriptedAnswers boxes({"OK"});
        again.accept();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, patience);
        QVERIFY2(boxes.texts[0].startsWith("Velkor still runs \"openssl req"), qPrintable(boxes.texts[0]));
    }
    QVERIFY(!again.isRunning());
    QCOMPARE(logged(*sim, "openssl").size(), runs + 1);
    {
        // Other files are other things: generated beside the lost run.
        GCMLGenCertWizard other(window, false, "otherweb", QString(), item("gw.web"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(setPath(other, "Certificate file name", confDir + "/otherweb.pem"));
        QVERIFY(setPath(other, "Key file name", confDir + "/otherweb.key"));
        ScriptedAnswers boxes({"OK"});
        other.accept();
        QTRY_COMPARE_WITH_TIMEOUT(other.result(), int(QDialog::Accepted), patience);
        QCOMPARE(boxes.texts, QStringList{"The certificate and private key files were successfully generated and "
                                          "added into the configuration."});
        // Asked after the other wizard's success: the lost run is still held, so the two really
        // ran side by side.
        QVERIFY(!sim->runningCommands().filter(held).isEmpty());
    }
    QCOMPARE(logged(*sim, "openssl").size(), runs + 2);
    sim->holdAnswer(held, false);
    // The lost run ends before the test does; a later test would otherwise find an openssl command
    // still at work.
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("openssl req").isEmpty(), patience);
    ScriptedAnswers sure({"Yes"});
    again.reject();
}

// The run ends while its link hangs, and the session then goes before its end was read: the
// new session finds it gone, the wizard claims neither success nor failure and offers a return.
void TestCertWizards::certificateEndedUnseen()
{
    const int runs = logged(*sim, "openssl").size();
    const QString certificate = confDir + "/unseen.pem";
    const QString key = confDir + "/unseen.key";
    const QString held = "openssl req -new -x509 -nodes -keyout " + key;
    GCMLGenCertWizard wizard(window, false, "unseen", QString(), item("gw.web"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QVERIFY(setPath(wizard, "Certificate file name", certificate));
    QVERIFY(setPath(wizard, "Key file name", key));
    sim->holdAnswer(held, true);
    ScriptedAnswers boxes({"Yes"});
    wizard.accept();
    QTRY_COMPARE_WITH_TIMEOUT(logged(*sim, "openssl").size(), runs + 1, patience);
    // The order makes the case: the link hangs, the command ends unseen, and then the session
    // goes. Killed while the command still ran, the sessions would give the message of
    // certificateRunWhoseSessionGoes() instead.
    sim->stopSessions(true);
    sim->holdAnswer(held, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(held).isEmpty(), patience);
    sim->killSessions();
    QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning(), patience);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith("The connection to Velkor was lost while it ran \"openssl req -new -x509 -nodes "
                                       "-keyout " + key + " -out " + certificate + "\"; the command has ended since, "
                                       "with an outcome that is not known."),
             qPrintable(boxes.texts[0]));
    // The outcome is unknown, so the box neither reports success nor an openssl error; it offers
    // the way back, and the scripted "Yes" takes it.
    QVERIFY(boxes.texts[0].endsWith("Do you want to change the certificate settings and retry the generation later?"));
    QVERIFY(!boxes.texts[0].contains("successfully") && !boxes.texts[0].contains("Error occured"));
    // Yes: back in the wizard, whose Finish may run it again.
    QVERIFY(wizard.isVisible());
    QVERIFY(wizard.button(QWizard::FinishButton)->isEnabled());
    // Going back to the wizard does not repeat the command by itself. A second run takes another
    // Finish.
    QCOMPARE(logged(*sim, "openssl").size(), runs + 1);
    ScriptedAnswers sure({"Yes"});
    wizard.reject();
}

// Another client's run (a program of its own, whose door this process never saw; crashed: it
// and its plink killed, the run going on) writes a file: the certificate wizard onto the same
// file is refused naming it, onto other files it generates; the step log shows one run each.
void TestCertWizards::anotherClientsRunOnTheFileRefuses_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("refused");
    const QString req = "openssl req -new -x509 -nodes -keyout " + confDir + "/one.key -out " + confDir +
                        "/one.pem -days 30 -subj /CN=one";
    const QString dhparam = "openssl dhparam -out " + confDir + "/dh.pem 512";
    // Three clashes, each with the other client alive and crashed: the same key, the same
    // certificate, and a file written by a different openssl command. The wizard has to learn of
    // the run from the appliance, since a crashed client can no longer tell.
    for (bool crashed : {false, true}) {
        const QString tail = crashed ? " / client 1 crashed" : "";
        QTest::newRow(qPrintable("openssl req: the same key" + tail))
            << req << crashed << confDir + "/two.pem" << confDir + "/one.key" << true;
        QTest::newRow(qPrintable("openssl req: the same certificate" + tail))
            << req << crashed << confDir + "/one.pem" << confDir + "/two.key" << true;
        QTest::newRow(qPrintable("openssl dhparam: its file as the certificate" + tail))
            << dhparam << crashed << confDir + "/dh.pem" << confDir + "/two.key" << true;
    }
    // The counterpart to the refusals: the same kind of command is running, but no file is shared,
    // so the wizard has to go ahead.
    QTest::newRow("openssl req: other files") << req << false << confDir + "/three.pem" << confDir + "/three.key"
                                              << false;
}

void TestCertWizards::anotherClientsRunOnTheFileRefuses()
{
    QFETCH(QString, first);
    QFETCH(bool, crashed);
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(bool, refused);
    // Fresh files each row: an existing one is asked about first.
    for (const QString &file :
         QStringList{"one.key", "one.pem", "dh.pem", "two.key", "two.pem", "three.key", "three.pem"})
        QFile::remove(sim->hostPath(confDir + "/" + file));
    const int runs = logged(*sim, "openssl").size();
    // The rows repeat the same commands, so the log already holds runs of earlier rows. Each
    // command is counted by its own words and compared with its own starting number.
    const int firstRuns = logged(*sim, "openssl").filter(first).size();
    const QString second = "-keyout " + key + " -out " + certificate;
    const int secondRuns = logged(*sim, "openssl").filter(second).size();
    // The hold is set before the other client starts, so its command is still running when the
    // wizard comes to look.
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    // The client and its plink are gone from here on, while the held command goes on at the
    // appliance.
    if (crashed)
        client1->crash();

    GCMLGenCertWizard wizard(window, false, "other", QString(), item("gw.web"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QVERIFY(setPath(wizard, "Certificate file name", certificate));
    QVERIFY(setPath(wizard, "Key file name", key));
    {
        ScriptedAnswers boxes({"OK"});
        wizard.accept();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, patience);
        if (refused) {
            // The refusal quotes the other client's command in full, so the user can tell which
            // run is in the way.
            QVERIFY2(boxes.texts[0].startsWith("Velkor still runs \"" + first + "\"."), qPrintable(boxes.texts[0]));
            QCOMPARE(boxes.formats.value(0), Qt::PlainText);
            QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning(), patience);
            QVERIFY(wizard.isVisible());
        } else {
            QCOMPARE(boxes.texts, QStringList{"The certificate and private key files were successfully generated "
                                              "and added into the configuration."});
            QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
        }
    }
    // The wizard's own command must not appear at all when refused, and once otherwise.
    QCOMPARE(logged(*sim, "openssl").filter(second).size(), secondRuns + (refused ? 0 : 1));
    sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(first).isEmpty(), patience);
    QCOMPARE(logged(*sim, "openssl").filter(first).size(), firstRuns + 1);
    // Both kinds together: the other client's run alone makes runs + 1, and with the wizard's run
    // beside it runs + 2.
    QCOMPARE(logged(*sim, "openssl").size(), runs + (refused ? 1 : 2));
    if (wizard.isVisible()) {
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
    }
}

// Another client's run held on the appliance: the authority wizard, through its pages and
// Finish, is refused naming it where that run writes the CA's directory, a file in it or one
// of its certificates, and runs beside it elsewhere; the step log shows one run of each.
void TestCertWizards::authorityBesideAnotherClientsRun_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("refused");
    // As the refusal names it: absolute paths in their normal form.
    QTest::addColumn<QString>("named");
    // Held by another client while the wizard works. Its words recur in the "named" column because
    // the refusal must quote them.
    const QString authority = "mkcert.sh -g /etc/ca -F held.pem -K heldkey.pem -r";
    QTest::newRow("mkcert.sh: the same authority") << authority << "/etc/ca" << "/etc/ssl/beside.pem" << true
                                                    << authority;
    // The run was started on "/etc//ca/", yet the refusal names "/etc/ca". Compared letter by
    // letter, the two spellings would pass as different directories.
    QTest::newRow("mkcert.sh: the same authority, its path spelt otherwise")
        << "mkcert.sh -g /etc//ca/ -F held.pem -K heldkey.pem -r" << "/etc/ca" << "/etc/ssl/beside.pem" << true
        << authority;
    // The directories differ here, /etc/ca2 and /etc/ca. The clash is the certificate
    // /etc/ssl/held.pem, which both runs would write.
    QTest::newRow("mkcert.sh: another authority's run writes the certificate")
        << "mkcert.sh -g /etc/ca2 -F held.pem -K heldkey.pem -r -S /etc/ssl/held.pem -k /etc/ssl/held.key"
        << "/etc/ca" << "/etc/ssl/held.pem" << true << QString();
    // A different program that writes single files, but inside the directory the wizard's
    // authority uses.
    QTest::newRow("openssl: a file in the authority's directory")
        << "openssl req -new -x509 -nodes -keyout /etc/ca/heldkey.pem -out /etc/ca/held.pem -days 30 -subj /CN=held"
        << "/etc/ca" << "/etc/ssl/beside.pem" << true << QString();
    QTest::newRow("mkcert.sh: another authority") << authority << "/etc/ca2" << "/etc/ssl/beside.pem" << false
                                                  << QString();
    // The folder named through a symbolic link to the one the run writes.
    QTest::newRow("mkcert.sh: the same authority through a link")
        << "mkcert.sh -g /usr/local/velkor/conf/ca-certs -F held.pem -K heldkey.pem -r"
        << "/usr/local/velkor/conf/calink" << "/etc/ssl/beside.pem" << true << QString();
}

void TestCertWizards::authorityBesideAnotherClientsRun()
{
    QFETCH(QString, first);
    QFETCH(QString, directory);
    QFETCH(QString, certificate);
    QFETCH(bool, refused);
    QFETCH(QString, named);
    // A row leaves the column empty when the refusal quotes the command just as it was started.
    if (named.isEmpty())
        named = first;
    const QStringList before = sharedFiles();
    // Cuts at the last dot: "/etc/ssl/beside.pem" becomes "/etc/ssl/beside.key".
    const QString key = certificate.section('.', 0, -2) + ".key";
    const QString second = "mkcert.sh -g " + directory + " -F two.pem -K twokey.pem -r -S " + certificate + " -k " + key;
    // Matches the whole line and not just its beginning. The plain authority command is also the
    // start of longer ones, with -S and -k behind it, which must not be counted with it.
    const auto runs = [&](const QString &words) {
        return sim->steps(QRegularExpression("^" + QRegularExpression::escape(words) + "$")).size();
    };
    // The link is relative, "ca-certs" beside itself, so it leads to the same directory seen from
    // the host and from within the simulator. An absolute target would be right for one of the two
    // only. A link that is already there is kept.
    if (directory.endsWith("/calink") && !QFileInfo(sim->hostPath(directory)).isSymLink()) {
        QVERIFY(QDir().mkpath(sim->hostPath(confDir + "/ca-certs")));
        QVERIFY(QFile::link("ca-certs", sim->hostPath(directory)));
    }
    const qsizetype firstRuns = runs(first), secondRuns = runs(second);
    // This window's own runs given up before (a hung link) may be known to run a while yet.
    const SSHConnectionParameters params = GCMLWidget::remoteFiles()->connection()->parameters;
    const QList<Touched> places{Touched::file("/etc/ca"), Touched::file("/etc/ca2"), Touched::file("/etc/ssl")};
    // Waits until nothing known to this client works in the three directories. A refusal due to an
    // older run of this window would otherwise be taken for the one under test.
    QTRY_VERIFY_WITH_TIMEOUT(ChangingCommand::refusal(params, places, nullptr).isEmpty(), patience);
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    // The guard below is declared last and so runs first on leaving: it cancels the wizard while
    // that still exists, before the other client and the hold go.
    QVERIFY(client1);

    GCMLGenCertsWizard wizard(window);
    // Its sections go with it, however the row ends.
    auto cancel = qScopeGuard([&] {
        if (wizard.isVisible() && !wizard.isRunning()) {
            ScriptedAnswers sure({"Yes"});
            wizard.reject();
        }
    });
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    chooseCaFiles(wizard, directory, "two.pem", "twokey.pem");
    {
        ScriptedAnswers none;
        // The first custom button leads from the authority's page to a new server certificate. No
        // box may come up on the way.
        wizard.buttonClicked(QWizard::CustomButton1);
        QVERIFY(none.texts.isEmpty());
    }
    chooseCertificateFiles(wizard, certificate, key);
    {
        // The first "Yes" is for the question before the run. The second box is either the
        // refusal, closed with "OK", or the report of success, whose question gets a "No".
        ScriptedAnswers boxes({"Yes", refused ? "OK" : "No"});
        wizard.buttonClicked(QWizard::CustomButton2);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
        QCOMPARE(boxes.texts[0],
                 QString("Do you really want to generate the Certificate Authority and 1 server certificates?"));
        if (refused) {
            QVERIFY2(boxes.texts[1].startsWith("Velkor still runs \"" + named + "\"."), qPrintable(boxes.texts[1]));
            QCOMPARE(boxes.formats.value(1), Qt::PlainText);
            QVERIFY(!wizard.isRunning());
            QVERIFY(wizard.isVisible());
        } else {
            QVERIFY2(boxes.texts[1].startsWith("The Certificate Authority and all the server certificates were "
                                               "successfully generated."),
                     qPrintable(boxes.texts[1]));
            QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
        }
    }
    QCOMPARE(runs(second), secondRuns + (refused ? 0 : 1));
    // The other client's run is still going after the wizard's attempt, so the refusal or the
    // success really came beside it.
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());
    sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter(first).isEmpty(), patience);
    QCOMPARE(runs(first), firstRuns + 1);
    client1.reset();
    if (refused) {
        // The guard is dismissed because the cancel is done by hand here, with its outcome
        // checked: no section of the refused run stays. In the row that succeeds the wizard's
        // sections remain by design, so there is nothing to compare.
        cancel.dismiss();
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
        QCOMPARE(sharedFiles(), before);
    }
}

void TestCertWizards::regenerationCancelRestoresPaths()
{
    const QStringList before = sharedFiles();
    {
        // With true the wizard works on the two existing sections, given by name, where the tests
        // above let it make new ones.
        GCMLGenCertWizard wizard(window, true, "gw-cert", "gw-key", item("gw.web"));
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QVERIFY(!wizard.editors.value("Certificate file name").isNull());
        QVERIFY(setPath(wizard, "Certificate file name", "/elsewhere/c.pem"));
        QVERIFY(setPath(wizard, "Key file name", "/elsewhere/k.pem"));
        // A path typed here goes into the configuration's own section at once, before Finish. That
        // is why a cancel has to write the old paths back and cannot just close.
        QVERIFY(sharedFiles().contains("gw-cert=/elsewhere/c.pem"));
        wizard.reject();
    }
    QCOMPARE(sharedFiles(), before);
    {
        // Names that no longer match: the error, and the wizard goes.
        ScriptedAnswers boxes;
        GCMLGenCertWizard wizard(window, true, "gone-cert", "gw-key", item("gw.web"));
        wizard.show();
        // The box comes up from the event loop after show(), so it is waited for, and the closing
        // of the wizard after it.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), patience);
        QVERIFY(boxes.texts[0].startsWith("Certificate generation wizard could not find the given shared files"));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isVisible(), patience);
    }
    QVERIFY(!window->model()->signalsBlocked());
}

void TestCertWizards::chooseCaFiles(GCMLGenCertsWizard &wizard, const QString &dir, const QString &certificate,
                                    const QString &key)
{
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    QVERIFY(ca);
    // Choosing a file asks for a section name only where the file gets a section. With the
    // authority generated and its key removed, as the wizard starts, one prompt comes; with the
    // key kept, two; with an existing authority, none.
    const bool named = wizard.field("generate_ca").toBool();
    const bool keyNamed = named && !wizard.field("remove_ca").toBool();
    // The name prompts keep the names the sections have.
    auto nameOf = [](TIGCMLCfg *section) { return QString::fromLatin1(section->node->string.get()); };
    ScriptedAnswers names(QStringList() << (named ? QStringList{nameOf(wizard.caCertItem)} : QStringList())
                                        << (keyNamed ? QStringList{nameOf(wizard.caKeyItem)} : QStringList()));
    // The remote chooser's answers come in the order of the calls below, certificate before key.
    // The order matters to the wizard too, as the certificate's choice sets the directory in which
    // the key's chooser opens.
    ChooserAnswers files({}, {dir + "|" + certificate, dir + "|" + key});
    ca->selectCertificate();
    ca->selectKey();
    QCOMPARE(files.asked.size(), 2);
    QVERIFY2(files.failed.isEmpty(), qPrintable(files.failed.join(',')));
    // The key's chooser opens in the CA directory, with no name typed in.
    QCOMPARE(files.starts.value(1), dir + "/");
    // The authority's fields hold bare file names with the directory in a field of its own,
    // matching the script's -F, -K and -g. A server certificate's fields hold whole paths.
    QCOMPARE(wizard.field("certificate_ca").toString(), certificate);
    QCOMPARE(wizard.field("key_ca").toString(), key);
    QCOMPARE(wizard.field("directory_ca").toString(), dir);
}

void TestCertWizards::chooseCertificateFiles(GCMLGenCertsWizard &wizard, const QString &certificate,
                                             const QString &key)
{
    auto *page = qobject_cast<GCMLGenCertsCertificatePage *>(wizard.currentPage());
    QVERIFY(page);
    // The page's number is the suffix of its fields: page 1 has certificate_1 and key_1.
    const QString n = QString::number(page->certificateId);
    ScriptedAnswers names({QString::fromLatin1(page->certItem->node->string.get()),
                           QString::fromLatin1(page->keyItem->node->string.get())});
    // Turns a path into a chooser answer at its last slash: "/etc/ssl/srv.pem" becomes
    // "/etc/ssl|srv.pem".
    auto split = [](const QString &path) { return path.section('/', 0, -2) + "|" + path.section('/', -1); };
    ChooserAnswers files({}, {split(certificate), split(key)});
    page->selectCertificate();
    page->selectKey();
    QVERIFY2(files.failed.isEmpty(), qPrintable(files.failed.join(',')));
    QCOMPARE(wizard.field("certificate_" + n).toString(), certificate);
    QCOMPARE(wizard.field("key_" + n).toString(), key);
}

// Shown with its key kept, its files chosen in /etc/ca as NAME.pem and NAMEkey.pem, and a
// passphrase given.
void TestCertWizards::showAuthorityWithPassphrase(GCMLGenCertsWizard &wizard, const QString &name,
                                                  const QString &passphrase)
{
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    QVERIFY(ca);
    // The passphrase belongs to a key that is kept. While the box is ticked the wizard hides the
    // passphrase group, so it is cleared before the two fields are filled in.
    checkBox(ca, "Remove the CA private key after sign")->setChecked(false);
    chooseCaFiles(wizard, "/etc/ca", name + ".pem", name + "key.pem");
    wizard.setField("pw_ca", passphrase);
    wizard.setField("pw2_ca", passphrase);
}

void TestCertWizards::authorityWithThePartsExample()
{
    const int runs = logged(*sim, "mkcert.sh").size();
    const QStringList before = sharedFiles();
    GCMLGenCertsWizard wizard(window);
    QCOMPARE(wizard.windowTitle(), QString("Certificate authority and certificates generation wizard"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.buttonText(QWizard::CustomButton1), QString("&New certificate >"));
    saveArtefact(&wizard, "authority-wizard-ca");
    chooseCaFiles(wizard, "/etc/ca", "cacert.pem", "cakey.pem");
    {
        // No answers are scripted, so a box that did come up would be recorded and fail the check
        // after it.
        ScriptedAnswers none;
        wizard.buttonClicked(QWizard::CustomButton1);
        QVERIFY(none.texts.isEmpty());
    }
    QCOMPARE(wizard.currentId(), 1);
    QCOMPARE(wizard.currentPage()->title(), QString("Server certificate 1/1"));
    chooseCertificateFiles(wizard, "/etc/ssl/srv.pem", "/etc/ssl/srv.key");
    saveArtefact(&wizard, "authority-wizard-certificate");
    // "Yes" starts the run, "No" answers the box that reports its success.
    ScriptedAnswers boxes({"Yes", "No"});
    wizard.buttonClicked(QWizard::CustomButton2);
    QVERIFY(wizard.isRunning());
    QVERIFY(!wizard.button(QWizard::CustomButton2)->isEnabled());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isEnabled());
    // A second Finish while the script runs starts nothing and asks nothing.
    wizard.buttonClicked(QWizard::CustomButton2);
    // Has no effect either: the run goes on, and the wizard still ends as accepted.
    wizard.reject();
    QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    QCOMPARE(boxes.texts.value(0),
             QString("Do you really want to generate the Certificate Authority and 1 server certificates?"));
    QVERIFY(boxes.texts.value(1).startsWith("The Certificate Authority and all the server certificates were "
                                            "successfully generated."));
    QCOMPARE(boxes.texts.size(), 2);
    const QStringList runsNow = logged(*sim, "mkcert.sh");
    QCOMPARE(runsNow.size(), runs + 1);
    // The log shows the words the script received, without quotes, while runCommands further down
    // holds the line as it was sent, each path in quotes. The -r is there because the key is
    // removed after signing.
    QCOMPARE(runsNow.last(),
             QString("mkcert.sh -g /etc/ca -F cacert.pem -K cakey.pem -r -S /etc/ssl/srv.pem -k /etc/ssl/srv.key"));
    QCOMPARE(wizard.runCommands,
             QStringList{"mkcert.sh -g \"/etc/ca\" -F \"cacert.pem\" -K \"cakey.pem\" -r -S \"/etc/ssl/srv.pem\" -k "
                         "\"/etc/ssl/srv.key\""});
    // The removed key has no section; the rest lie behind the last shared file.
    QCOMPARE(sharedFiles(), (before + QStringList{"CA-CERT=/etc/ca/cacert.pem", "CERT-1=/etc/ssl/srv.pem",
                                                  "KEY-1=/etc/ssl/srv.key"}));
    // Its new-file registrations are gone with the wizard.
    QVERIFY(GCMLWidget::remoteFiles()->pendingFiles().filter("/etc/").isEmpty());
    // The sections added by an accepted wizard stay, and the model must be telling its views of
    // changes again.
    QVERIFY(!window->model()->signalsBlocked());
}

void TestCertWizards::authorityPagesAndDefaults()
{
    const int runs = logged(*sim, "mkcert.sh").size();
    const QStringList before = sharedFilePaths();
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    // An existing CA: -a, no -r and no subject of its own; its subject rows still lend defaults.
    // Its files are chosen among those in its directory.
    SSHTaskEnBlock touch(QString(), QStringLiteral("touch /etc/ca/cacert.pem /etc/ca/cakey.pem"), nullptr, false);
    touch.changesAppliance = true;
    touch.exec(owner.get());
    QCOMPARE(touch.resultCode, 0);
    // From here the wizard signs with an authority that exists: its key must not be removed, its
    // own subject is not asked for, and the passphrase is one to enter and not one to choose.
    checkBox(ca, "Generate the Certification Authority")->setChecked(false);
    QVERIFY(!wizard.field("remove_ca").toBool());
    QVERIFY(!ca->subjectGroup->isEnabled());
    QCOMPARE(ca->passphraseGroup->title(), QString("Passphrase of the Certificate Authority"));
    QVERIFY(!ca->passphraseGroup->isCheckable() && !ca->passphraseGroup->isHidden());
    chooseCaFiles(wizard, "/etc/ca", "cacert.pem", "cakey.pem");
    QCOMPARE(ca->certificateLabelText(), QString("cacert.pem"));
    // The name as it is, no markup and no mnemonic.
    QCOMPARE(ca->certificateLabel->textFormat(), Qt::PlainText);
    QCOMPARE(ca->certificateLabel->text(), QString("cacert.pem"));
    typeSubject(wizard, "o_0", "Y");
    {
        // Without files the next page is refused.
        ScriptedAnswers boxes;
        // The first click goes on to certificate page 1; the second is refused there, as that page
        // has no files yet. Hence one box and page 1 still current.
        wizard.buttonClicked(QWizard::CustomButton1);
        wizard.buttonClicked(QWizard::CustomButton1);
        QCOMPARE(boxes.texts, QStringList{"You need to select the certificate and private key files to proceed to the "
                                          "next certificate!"});
        QCOMPARE(wizard.currentId(), 1);
    }
    // Double quotes, a dollar, backquotes and a backslash keep a meaning even inside a shell's
    // double quotes, so plain quoting would change this value on its way.
    const QString odd = "a \"b\" $HOME `id` \\ c";
    typeSubject(wizard, "u_1", "X");
    typeSubject(wizard, "c_1", odd);
    chooseCertificateFiles(wizard, "/etc/ssl/one.pem", "/etc/ssl/one.key");
    wizard.buttonClicked(QWizard::CustomButton1);
    QCOMPARE(wizard.currentId(), 2);
    auto *second = qobject_cast<GCMLGenCertsCertificatePage *>(wizard.currentPage());
    // Defaults come from the nearest page before on which the value was typed: the organization
    // "Y" from the authority page, the unit "X" from certificate page 1.
    QCOMPARE(qobject_cast<LineEditDefault *>(second->fieldWidget("o_2"))->defaultValue(), QString("Y"));
    QCOMPARE(qobject_cast<LineEditDefault *>(second->fieldWidget("u_2"))->defaultValue(), QString("X"));
    QCOMPARE(qobject_cast<LineEditDefault *>(second->fieldWidget("e_2"))->defaultValue(), QString("ca@example.org"));
    // An omitted page goes on without files.
    checkBox(second, "Omit this certificate generation")->setChecked(true);
    // The page is omitted, yet what is typed on it still serves as the default of the page after
    // it: u_3 starts with "Z", not with "X".
    typeSubject(wizard, "u_2", "Z");
    wizard.buttonClicked(QWizard::CustomButton1);
    QCOMPARE(wizard.currentId(), 3);
    QCOMPARE(wizard.currentPage()->title(), QString("Server certificate 3/3"));
    auto *third = qobject_cast<GCMLGenCertsCertificatePage *>(wizard.currentPage());
    QCOMPARE(qobject_cast<LineEditDefault *>(third->fieldWidget("u_3"))->defaultValue(), QString("Z"));
    checkBox(third, "Omit this certificate generation")->setChecked(true);
    // Two steps back from page 3 to page 1. The title now counts three certificates, and the
    // button reads "Next" because a page already follows.
    wizard.back();
    wizard.back();
    QCOMPARE(wizard.currentId(), 1);
    QCOMPARE(wizard.currentPage()->title(), QString("Server certificate 1/3"));
    QCOMPARE(wizard.buttonText(QWizard::CustomButton1), QString("&Next >"));
    // Two clicks walk over the existing pages without making new ones, so lastCertificateId is
    // still 3 at the end.
    wizard.buttonClicked(QWizard::CustomButton1);
    wizard.buttonClicked(QWizard::CustomButton1);
    QCOMPARE(wizard.currentId(), 3);
    QCOMPARE(wizard.buttonText(QWizard::CustomButton1), QString("&New certificate >"));
    QCOMPARE(wizard.lastCertificateId, 3);

    ScriptedAnswers boxes({"Yes", "No"});
    wizard.buttonClicked(QWizard::CustomButton2);
    QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    QCOMPARE(boxes.texts.value(0),
             QString("Do you really want to generate the Certificate Authority and 1 server certificates?"));
    // Two of the three pages are omitted, so the question speaks of one certificate and the script
    // runs once, for page 1 alone. The line has -a in place of -g, and holds the typed -c and -u
    // but not the organization that page 1 took over as a default.
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs + 1);
    // The odd subject value reaches the script as it was typed, one word.
    QCOMPARE(logged(*sim, "mkcert.sh").last(),
             "mkcert.sh -a /etc/ca -F cacert.pem -K cakey.pem -S /etc/ssl/one.pem -k /etc/ssl/one.key -c "
                 + bashQuoted(odd) + " -u X");
    // An existing CA and omitted pages leave no sections of theirs.
    QCOMPARE(sharedFilePaths(), (before + QStringList{"/etc/ssl/one.pem", "/etc/ssl/one.key"}));
}

// A certificate page's destinations take the chosen row's own name: " srv.pem" beside
// "srv.pem" (cut at its blank, the name would be the other file's), up to the script's
// words and the sections.
// The CA's file chosen with a name the configuration cannot hold (a quote): refused as it is
// chosen, the page keeps no file, nothing runs on Velkor.
void TestCertWizards::authorityRefusesANameTheConfigurationCannotHold()
{
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    QVERIFY(ca);
    const int runs = logged(*sim, "mkcert.sh").size();
    // The name prompt comes before the file chooser, so its answer is needed even though the file
    // is refused afterwards.
    ScriptedAnswers boxes({QString::fromLatin1(wizard.caCertItem->node->string.get())});
    // A dash, a letter and a blank are allowed, so the apostrophe is the first character refused
    // and the one the box names. The double quote behind it is not mentioned.
    ChooserAnswers files({}, {"/etc/ca|-c 'q\" x.pem"});
    ca->selectCertificate();
    QCOMPARE(files.asked.size(), 1);
    // Two boxes: the prompt for the section's name and then the refusal.
    QCOMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.texts.at(1), QString("The configuration cannot hold the file name /etc/ca/-c 'q\" x.pem: it may not "
                                        "contain \"'\" (U+0027). A file name may hold the letters a-z and A-Z, digits, "
                                        "blanks and the marks _ - + @ , . / : only."));
    // Refused in the chooser, which stayed open.
    QCOMPARE(files.keptOpen.size(), 1);
    // The refused name has not reached the page's field, and the label still says that no file is
    // selected.
    QCOMPARE(wizard.field("certificate_ca").toString(), QString());
    QCOMPARE(ca->certificateLabelText(), QString("<font style='color: red'>No file selected!</font>"));
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs);
}

void TestCertWizards::destinationsTakeTheRowsOwnName()
{
    // Each name exists twice, with and without a leading blank. If the wizard trimmed the name, it
    // would find a real file and overwrite the wrong one unnoticed.
    SSHTaskEnBlock touch(QString(),
                         QStringLiteral("mkdir -p /etc/ssl && touch /etc/ssl/srv.pem '/etc/ssl/ srv.pem' "
                                        "/etc/ssl/srv.key '/etc/ssl/ srv.key'"),
                         nullptr, false);
    touch.changesAppliance = true;
    touch.exec(owner.get());
    QCOMPARE(touch.resultCode, 0);
    const QStringList before = sharedFilePaths();
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    chooseCaFiles(wizard, "/etc/ca", "cacert.pem", "cakey.pem");
    {
        ScriptedAnswers none;
        wizard.buttonClicked(QWizard::CustomButton1);
        QVERIFY(none.texts.isEmpty());
    }
    auto *page = qobject_cast<GCMLGenCertsCertificatePage *>(wizard.currentPage());
    QVERIFY(page);
    {
        // Each name prompt keeps its section's name; each existing row is written over.
        ScriptedAnswers answers({QString::fromLatin1(page->certItem->node->string.get()), "Yes",
                                 QString::fromLatin1(page->keyItem->node->string.get()), "Yes"});
        // The blank after the bar belongs to the file's name.
        ChooserAnswers files({}, {"/etc/ssl| srv.pem", "/etc/ssl| srv.key"});
        // The buttons are clicked here, where chooseCertificateFiles() calls the page's methods:
        // the way from the button is part of the check.
        page->selectCertificateButton->click();
        page->selectKeyButton->click();
        QVERIFY2(files.failed.isEmpty() && files.keptOpen.isEmpty(), qPrintable(answers.texts.join('|')));
        // The leading blank is drawn as a visible mark in the question, since " srv.pem" and
        // "srv.pem" would otherwise look alike to the user.
        QCOMPARE(answers.texts.value(1), QString("Selected file '\u2423srv.pem' already exists on Velkor.<br>Do you "
                                                 "really want to overwrite it?"));
    }
    QCOMPARE(wizard.field("certificate_1").toString(), QString("/etc/ssl/ srv.pem"));
    QCOMPARE(wizard.field("key_1").toString(), QString("/etc/ssl/ srv.key"));
    ScriptedAnswers boxes({"Yes", "No"});
    wizard.buttonClicked(QWizard::CustomButton2);
    QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    QVERIFY2(logged(*sim, "mkcert.sh").last().endsWith("-S " + bashQuoted("/etc/ssl/ srv.pem") + " -k "
                                                       + bashQuoted("/etc/ssl/ srv.key")),
             qPrintable(logged(*sim, "mkcert.sh").last()));
    // Looks at the paths added since the start, as an earlier test already left a
    // "/etc/ssl/srv.pem". The filter drops the authority's own certificate.
    QCOMPARE(sharedFilePaths().mid(before.size()).filter("srv"),
             (QStringList{"/etc/ssl/ srv.pem", "/etc/ssl/ srv.key"}));
}

void TestCertWizards::authorityPassphraseFile()
{
    // The quote, the blank and the dollar would be changed by careless quoting on the way. The
    // part before the quote, "s3cr", reads the same escaped or not, so the search through the log
    // at the end looks for that.
    const QString passphrase = "s3cr\"et $x";
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    checkBox(ca, "Remove the CA private key after sign")->setChecked(false);
    QVERIFY(!ca->passphraseGroup->isHidden() && ca->passphraseGroup->isChecked());
    chooseCaFiles(wizard, "/etc/ca", "pcert.pem", "pkey.pem");
    wizard.setField("pw_ca", passphrase);
    wizard.setField("pw2_ca", "other");
    {
        // A repetition that differs: the page is refused, and so is Finish, with no file left.
        ScriptedAnswers boxes;
        // Two clicks, two boxes: the mismatch is told once, and Finish adds a warning that names
        // the page at fault.
        wizard.buttonClicked(QWizard::CustomButton1);
        wizard.buttonClicked(QWizard::CustomButton2);
        QCOMPARE(boxes.texts, (QStringList{"The passphrase does not match the repetition of the passphrase!",
                                           "The <b>authority certificate</b> settings are not valid, please correct "
                                           "the error before finishing the wizard!"}));
        QVERIFY(passphraseFiles(localTmp).isEmpty());
    }
    wizard.setField("pw2_ca", passphrase);
    // Emptied first, so that what is read from it below was written by this test's run and not by
    // an earlier one.
    sim->writeFile("/.sim/mkcert.passphrase", "");
    // A failing script: its words, then back to the wizard; both files are gone all the same.
    sim->setAnswer("mkcert.sh", 3, "mkcert.sh: bad passphrase");
    {
        ScriptedAnswers boxes({"Yes", "Yes"});
        wizard.buttonClicked(QWizard::CustomButton2);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
        QVERIFY2(boxes.texts[1].contains("mkcert.sh: bad passphrase"), qPrintable(boxes.texts[1]));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning(), patience);
        QVERIFY(wizard.isVisible());
        // Still on the first page: nothing to go back to.
        QCOMPARE(wizard.currentId(), 0);
        // The failed run brings the user back to the page the run was started from. On the first
        // page a Back button that was enabled again with the others would lead nowhere.
        QVERIFY(!wizard.button(QWizard::BackButton)->isEnabled());
    }
    sim->clearAnswer("mkcert.sh");
    QStringList lines = logged(*sim, "mkcert.sh");
    // Catches the name of the passphrase file on the appliance, which differs from run to run, so
    // that the file can be looked for afterwards.
    const QRegularExpression remote("-p -P (/tmp/VelkorGUItmp\\S+)");
    QRegularExpressionMatch match = remote.match(lines.last());
    QVERIFY2(match.hasMatch(), qPrintable(lines.last()));
    // The script got the passphrase unchanged, although the run was made to fail.
    QCOMPARE(QString::fromUtf8(sim->readFile("/.sim/mkcert.passphrase")), "600\n" + passphrase);
    QVERIFY(!QFile::exists(sim->hostPath(match.captured(1))));
    QVERIFY(passphraseFiles(localTmp).isEmpty());
    // Removed by the run's own shell.
    QVERIFY(logged(*sim, "rm").contains("rm -f " + match.captured(1)));
    // The second Finish makes a new file, and succeeds.
    {
        ScriptedAnswers boxes({"Yes", "No"});
        wizard.buttonClicked(QWizard::CustomButton2);
        QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    }
    // The log is read again for the second run. The file name may differ from the first, so the
    // match is made anew before the file is checked.
    lines = logged(*sim, "mkcert.sh");
    match = remote.match(lines.last());
    QVERIFY(match.hasMatch());
    QVERIFY(!QFile::exists(sim->hostPath(match.captured(1))));
    QVERIFY(passphraseFiles(localTmp).isEmpty());
    // No -r this time, as the key is kept, and -p with -P for the passphrase file.
    QVERIFY(lines.last().startsWith("mkcert.sh -g /etc/ca -F pcert.pem -K pkey.pem -p -P /tmp/VelkorGUItmp"));
    // The passphrase was on no command line and in no log.
    for (const QString &line : sim->commandLog())
        QVERIFY2(!line.contains("s3cr"), qPrintable(line));
    // The kept key has its section.
    QVERIFY(sharedFiles().filter(QRegularExpression("^CA-KEY\\S*=/etc/ca/pkey.pem$")).size() == 1);
}

void TestCertWizards::authorityKeySectionFollowsBothBoxes()
{
    const QStringList before = sharedFiles();
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    QCheckBox *generate = checkBox(ca, "Generate the Certification Authority");
    QCheckBox *remove = checkBox(ca, "Remove the CA private key after sign");
    // The wizard starts with both boxes ticked: the certificate has a visible section, the key has
    // none and no passphrase is asked for.
    QVERIFY(!wizard.caCertItem->isHidden() && wizard.caKeyItem->isHidden() && ca->passphraseGroup->isHidden());
    remove->setChecked(false);
    QVERIFY(!wizard.caKeyItem->isHidden() && !ca->passphraseGroup->isHidden());
    remove->setChecked(true);
    QVERIFY(wizard.caKeyItem->isHidden() && ca->passphraseGroup->isHidden());
    // An existing authority brings neither section, whatever the second box says.
    generate->setChecked(false);
    QVERIFY(wizard.caCertItem->isHidden() && wizard.caKeyItem->isHidden());
    // Ticked again while removing: the key section stays away, as "-r" deletes that key.
    remove->setChecked(true);
    generate->setChecked(true);
    QVERIFY(!wizard.caCertItem->isHidden());
    QVERIFY(wizard.caKeyItem->isHidden());
    QVERIFY(ca->passphraseGroup->isHidden());
    QCOMPARE(ca->passphraseGroup->title(), QString("Protect the CA with passphrase"));
    {
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
    }
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    // Hidden sections do not show in this list, so the comparison covers what the user would see
    // after the cancel.
    QCOMPARE(sharedFiles(), before);
    QVERIFY(!window->model()->signalsBlocked());
}

// The CA key's chooser starts in the CA's directory (before a certificate is chosen, in the
// last directory) with no name typed in: a directory's last part is no file name.
void TestCertWizards::authorityKeyChooserStartsWithoutAName()
{
    // The setting is given a file's path, and its directory is what counts: the chooser is
    // expected in confDir, with no "velkor.cml" typed in.
    RemoteFilesManager::setLastDir(confDir + "/velkor.cml", "RemoteDir");
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard.page(0));
    QVERIFY(ca);
    checkBox(ca, "Remove the CA private key after sign")->setChecked(false);
    // Read once, as the answer to the name prompt. The prompt comes up at each selectKey(), and
    // keeping the name leaves the section as it was.
    const QString keyName = QString::fromLatin1(wizard.caKeyItem->node->string.get());
    // What the key's chooser shows once it has listed its directory: "directory|typed name".
    auto keyChooser = [&] {
        QStringList seen;
        ScriptedAnswers names({keyName});
        ShownDialogs look([](QWidget *w) { return qobject_cast<SelectRemoteFile *>(w) != nullptr; },
                          [&seen](QWidget *w) {
                              auto *chooser = qobject_cast<SelectRemoteFile *>(w);
                              // The directory is listed over the link, some time after the chooser
                              // is shown, so its state is read at the listed() signal. The
                              // reject() there ends the dialog, and with it selectKey().
                              connect(chooser, &SelectRemoteFile::listed, chooser, [&seen, chooser](const QString &path) {
                                  seen << path + "|" + chooser->lineEdit->text();
                                  chooser->reject();
                              });
                          });
        ca->selectKey();
        return seen;
    };
    // Nothing behind the bar means that no file name is typed in.
    QCOMPARE(keyChooser(), QStringList{confDir + "/|"});
    {
        ScriptedAnswers names({QString::fromLatin1(wizard.caCertItem->node->string.get())});
        ChooserAnswers files({}, {"/etc/ca|named.pem"});
        ca->selectCertificate();
        QVERIFY(files.failed.isEmpty());
    }
    // The same chooser after a certificate was chosen in /etc/ca: the certificate's directory now
    // wins over the last one used.
    QCOMPARE(keyChooser(), QStringList{"/etc/ca/|"});
    ScriptedAnswers sure({"Yes"});
    wizard.reject();
}

// The session goes while mkcert.sh runs: the script runs on, so the wizard says so, offers no
// second run, and a new wizard refuses one until the first has ended.
void TestCertWizards::authorityRunWhoseSessionGoes()
{
    const QStringList before = sharedFiles();
    const int runs = logged(*sim, "mkcert.sh").size();
    // Leaves the boxes as they start, so the key is removed after signing, the command carries -r
    // and no passphrase is involved.
    auto start = [&](GCMLGenCertsWizard &wizard, const QString &name) {
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        chooseCaFiles(wizard, "/etc/ca", name + ".pem", name + "key.pem");
    };
    {
        GCMLGenCertsWizard wizard(window);
        start(wizard, "lost");
        sim->holdAnswer("mkcert.sh", true);
        ScriptedAnswers boxes({"Yes", "OK"});
        wizard.buttonClicked(QWizard::CustomButton2);
        QVERIFY(wizard.isRunning());
        // The script has to be running before the sessions are cut; the log line is the sign of
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(logged(*sim, "mkcert.sh").size(), runs + 1, patience);
        sim->killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning() && !wizard.isVisible(), patience);
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY2(boxes.texts[1].startsWith("The connection to Velkor was lost while it ran \"mkcert.sh -g \"/etc/ca\" "
                                           "-F \"lost.pem\" -K \"lostkey.pem\" -r"),
                 qPrintable(boxes.texts[1]));
        QVERIFY2(boxes.texts[1].contains("still runs on Velkor; it works on the Certificate Authority in /etc/ca"),
                 qPrintable(boxes.texts[1]));
        QVERIFY(!boxes.texts[1].contains("Error occured"));
        QCOMPARE(boxes.formats[1], Qt::PlainText);
        // The wizard's own sections go with it although it closed by itself, without the question
        // a cancel brings.
        QCOMPARE(sharedFiles(), before);
    }
    GCMLGenCertsWizard again(window);
    start(again, "lost");
    {
        ScriptedAnswers boxes({"Yes", "OK"});
        again.buttonClicked(QWizard::CustomButton2);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
        QVERIFY2(boxes.texts[1].startsWith("Velkor still runs \"mkcert.sh -g \"/etc/ca\""), qPrintable(boxes.texts[1]));
        // A refused run leaves the new wizard open with its settings, and the same wizard is used
        // for the success further down.
        QVERIFY(!again.isRunning() && again.isVisible());
    }
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs + 1);
    // Once the first has ended, the run may go.
    sim->holdAnswer("mkcert.sh", false);
    // The refusal must hold just as long as the first run lasts, so its end is awaited before the
    // next attempt.
    QTRY_VERIFY_WITH_TIMEOUT(sim->runningCommands().filter("mkcert.sh").isEmpty(), patience);
    {
        ScriptedAnswers boxes({"Yes", "No"});
        again.buttonClicked(QWizard::CustomButton2);
        QTRY_COMPARE_WITH_TIMEOUT(again.result(), int(QDialog::Accepted), patience);
        QVERIFY2(boxes.texts.last().startsWith("The Certificate Authority and all the server certificates were "
                                               "successfully generated."),
                 qPrintable(boxes.texts.join('|')));
    }
    // The lost run and the one that succeeded; the refused attempt adds none.
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs + 2);
}

// The session goes while the question before the run is shown: the run goes on a new session,
// once.
void TestCertWizards::authoritySessionGoesAtTheQuestion()
{
    const int runs = logged(*sim, "mkcert.sh").size();
    GCMLGenCertsWizard wizard(window);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    chooseCaFiles(wizard, "/etc/ca", "asked.pem", "askedkey.pem");
    QStringList texts;
    // ScriptedAnswers would close the box at once. Here the session has to go while the question
    // is still open, so the boxes are handled by hand.
    ShownDialogs answers([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *box = qobject_cast<QMessageBox *>(w);
                             texts << box->text();
                             if (box->text().startsWith("Do you really want to generate")) {
                                 sim->killSessions();
                                 // The session's end is seen while the question is shown.
                                 SSHConnection *connection = GCMLWidget::remoteFiles()->connection();
                                 (void)QTest::qWaitFor(
                                     [&] { return connection->state != SSHConnection::Connected; }, patience);
                             }
                             // "Yes" to the question before the run, "No" to the report after it.
                             // A box with neither button is closed by its first, so an unexpected
                             // message shows up in the texts and does not block the test.
                             QAbstractButton *button =
                                 box->button(box->text().startsWith("Do you really") ? QMessageBox::Yes : QMessageBox::No);
                             (button ? button : box->buttons().first())->click();
                         });
    wizard.buttonClicked(QWizard::CustomButton2);
    QTRY_COMPARE_WITH_TIMEOUT(wizard.result(), int(QDialog::Accepted), patience);
    // The question and the success, with no box about the lost session in between: nothing was
    // running when it went.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].contains("successfully generated"), qPrintable(texts[1]));
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs + 1);
}

// A hung link: after the bound the wizard asks, and Yes gives the run up; the script, which
// runs on, is named; the appliance's shell removes the passphrase file once it ends.
void TestCertWizards::authorityOnAHungLinkIsGivenUp()
{
    const QStringList before = sharedFiles();
    const int runs = logged(*sim, "mkcert.sh").size();
    GCMLGenCertsWizard wizard(window);
    showAuthorityWithPassphrase(wizard, "hung", "hung s3cret");
    // A failed check in the helper does not stop this test. Going on with a half-filled wizard
    // would only add misleading failures.
    if (QTest::currentTestFailed())
        return;
    sim->holdAnswer("mkcert.sh", true);
    // The bound is shared by all commands. It is cut to a second while the run starts and put back
    // right after, so the long wait is spared here and later commands keep their normal bound.
    const int bound = LostCommand::answerBoundMsecs;
    LostCommand::answerBoundMsecs = 1000;
    // "Yes" to the run, "Yes" to giving it up when the appliance does not answer, "OK" to the
    // message that the command still runs.
    ScriptedAnswers boxes({"Yes", "Yes", "OK"});
    wizard.buttonClicked(QWizard::CustomButton2);
    LostCommand::answerBoundMsecs = bound;
    QVERIFY(wizard.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(logged(*sim, "mkcert.sh").size(), runs + 1, patience);
    const QRegularExpressionMatch match =
        QRegularExpression("-p -P (/tmp/VelkorGUItmp\\S+)").match(logged(*sim, "mkcert.sh").last());
    QVERIFY(match.hasMatch());
    // In the appliance's own /tmp, not the workstation's.
    const QString file = match.captured(1);
    // The file is in the simulator's /tmp and not under the same name in the host's own, which the
    // next line rules out.
    QVERIFY(QFile::exists(sim->hostPath(file)));
    QVERIFY(!QFile::exists(file));
    // Waits until the script has taken in the passphrase. Only then is the link stopped, so the
    // run is well under way when its answers stop coming.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(sim->readFile("/.sim/mkcert.passphrase")), QString("600\nhung s3cret"),
                              patience);
    // In no process's words on the appliance, as typed or as the shell's escapes.
    for (const QString &line : sim->runningCommands())
        QVERIFY2(!line.contains("s3cret") && !line.contains("\\163\\063"), qPrintable(line));
    sim->stopSessions(true);
    QTRY_VERIFY_WITH_TIMEOUT(!wizard.isRunning() && !wizard.isVisible(), patience);
    sim->stopSessions(false);
    QCOMPARE(boxes.texts.size(), 3);
    // The quotes come as &quot; because this box holds markup: the command is escaped for it,
    // while the messages in plain text carry the quotes as they are.
    QVERIFY2(boxes.texts[1].startsWith("Velkor does not answer while it runs \"mkcert.sh -g &quot;/etc/ca&quot;"),
             qPrintable(boxes.texts[1]));
    QVERIFY2(boxes.texts[2].contains("The command still runs on Velkor"), qPrintable(boxes.texts[2]));
    QVERIFY(!boxes.texts[2].contains("Error occured"));
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QCOMPARE(sharedFiles(), before);
    // With the hold lifted the script ends, and the file goes although this client gave the run up
    // long before. The clean-up hangs on the shell that runs the script, not on the client.
    sim->holdAnswer("mkcert.sh", false);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(sim->hostPath(file)), patience);
    QVERIFY(passphraseFiles(localTmp).isEmpty());
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs + 1);
}

void TestCertWizards::authorityPassphraseOutsideTheCharacterSet()
{
    const int runs = logged(*sim, "mkcert.sh").size();
    const QStringList before = sharedFiles();
    GCMLGenCertsWizard wizard(window);
    // The euro sign has no place in the appliance's 8-bit set: refused, never changed.
    showAuthorityWithPassphrase(wizard, "euro", QString::fromUtf8("pa\u20acss"));
    if (QTest::currentTestFailed())
        return;
    // Unlike the refusal of a subject row, this text quotes neither the passphrase nor the
    // character, so nothing of it appears on the screen.
    const QString refused = "Velkor GUI cannot send this passphrase to Velkor: it holds a character outside the "
                            "ISO-8859-2 character set. Choose another passphrase.";
    {
        ScriptedAnswers boxes;
        wizard.buttonClicked(QWizard::CustomButton1);
        QCOMPARE(wizard.currentId(), 0);
        // Finish repeats the refusal and adds the warning that names the page, so the two clicks
        // make three boxes.
        wizard.buttonClicked(QWizard::CustomButton2);
        QCOMPARE(boxes.texts, (QStringList{refused, refused,
                                           "The <b>authority certificate</b> settings are not valid, please correct "
                                           "the error before finishing the wizard!"}));
    }
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs);
    QVERIFY(passphraseFiles(localTmp).isEmpty());
    {
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
    }
    QCOMPARE(sharedFiles(), before);
}

void TestCertWizards::subjectOutsideTheCharacterSet_data()
{
    QTest::addColumn<QString>("row");       // the subject row's field
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("page");      // the page as the Finish warning names it
    const QString tail = QString::fromUtf8(", which is outside the ISO-8859-2 character set: Velkor GUI cannot send it "
                                           "to Velkor. Write it without that character.");
    QTest::newRow("CA organization, Cyrillic")
        << "o_0" << QString::fromUtf8("\u041e\u041e\u041e \u0420\u043e\u043c\u0430\u0448\u043a\u0430")
        << QString::fromUtf8("The Organization name \"\u041e\u041e\u041e \u0420\u043e\u043c\u0430\u0448\u043a\u0430\" "
                             "holds the character \"\u041e\" (U+041E)") + tail
        << "authority";
    QTest::newRow("CA city, em dash")
        << "l_0" << QString::fromUtf8("Stratford\u2014upon\u2014Avon")
        << QString::fromUtf8("The City \"Stratford\u2014upon\u2014Avon\" holds the character \"\u2014\" (U+2014)") + tail
        << "authority";
    // The rows of page 1 expect the warning to call the page "1/1", where the authority's page is
    // called "authority".
    QTest::newRow("certificate common name, Cyrillic")
        << "c_1" << QString::fromUtf8("\u0441\u0435\u0440\u0432\u0435\u0440")
        << QString::fromUtf8("The Common Name \"\u0441\u0435\u0440\u0432\u0435\u0440\" holds the character \"\u0441\" "
                             "(U+0441)") + tail
        << "1/1";
    QTest::newRow("certificate unit, em dash")
        << "u_1" << QString::fromUtf8("Web \u2014 mail")
        << QString::fromUtf8("The Organization unit \"Web \u2014 mail\" holds the character \"\u2014\" (U+2014)") + tail
        << "1/1";
}

// A subject row with a character outside the appliance's set, with a passphrase: refused in
// its row (the text kept, the character marked) at the page's next step and at Finish, before
// anything is uploaded or run; the appliance's /tmp holds no file of the run.
void TestCertWizards::subjectOutsideTheCharacterSet()
{
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, page);
    const int runs = logged(*sim, "mkcert.sh").size();
    const QStringList before = sharedFiles();
    // Earlier tests have used /tmp on the appliance, so the commands that name it are compared
    // with this list and not with none.
    const QStringList copies = sim->commandLog().filter("/tmp/");
    GCMLGenCertsWizard wizard(window);
    // Cancels the wizard if a check fails on the way. At the end it is dismissed, and the cancel
    // is made in the open with its result compared.
    auto cancel = qScopeGuard([&] {
        ScriptedAnswers sure({"Yes"});
        wizard.reject();
    });
    showAuthorityWithPassphrase(wizard, "subj", "subj s3cret");
    if (QTest::currentTestFailed())
        return;
    // A row of the first certificate needs that page to be current. Its files are chosen as well,
    // so the subject is the one thing left to refuse.
    if (row.endsWith("_1")) {
        ScriptedAnswers none;
        wizard.buttonClicked(QWizard::CustomButton1);
        QVERIFY(none.texts.isEmpty());
        chooseCertificateFiles(wizard, "/etc/ssl/subj.pem", "/etc/ssl/subj.key");
    }
    typeSubject(wizard, row, typed);
    auto *edit = qobject_cast<QLineEdit *>(qobject_cast<GCMLWizardPage *>(wizard.currentPage())->fieldWidget(row));
    QVERIFY(edit);
    const int current = wizard.currentId();
    {
        ScriptedAnswers boxes;
        wizard.buttonClicked(QWizard::CustomButton1);
        QCOMPARE(boxes.texts, QStringList{refusal});
        QCOMPARE(boxes.formats.value(0), Qt::PlainText);
        QCOMPARE(wizard.currentId(), current);
        QCOMPARE(edit->text(), typed);
        // Cut at its quotation marks, the refusal has the typed value as part 1 and the character
        // as part 3. The expected selection is thus taken from the message itself, and the two
        // cannot disagree unnoticed.
        QCOMPARE(edit->selectedText(), QString(refusal.section('"', 3, 3)));
    }
    saveArtefact(&wizard, "authority-wizard-subject-refused-" + row);
    {
        ScriptedAnswers boxes;
        wizard.buttonClicked(QWizard::CustomButton2);
        QCOMPARE(boxes.texts, (QStringList{refusal, "The <b>" + page + " certificate</b> settings are not valid, please "
                                                    "correct the error before finishing the wizard!"}));
        QVERIFY(!wizard.isRunning());
    }
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs);
    // Nothing went to the appliance: no copy, no passphrase file in its /tmp, none here.
    QCOMPARE(sim->commandLog().filter("/tmp/"), copies);
    QCOMPARE(applianceTemporaries(*sim), QStringList());
    QVERIFY(passphraseFiles(localTmp).isEmpty());
    cancel.dismiss();
    ScriptedAnswers sure({"Yes"});
    wizard.reject();
    QCOMPARE(sharedFiles(), before);
}

void TestCertWizards::authorityStoppedAtTheLookSendsNothing_data()
{
    QTest::addColumn<bool>("cancel");  // else the session goes
    QTest::newRow("Cancel, Yes") << true;
    QTest::newRow("session lost") << false;
}

// The look before the run waits (a slow appliance) while the user cancels the wizard, or while
// its session goes: the script is never sent, and no passphrase file is made.
void TestCertWizards::authorityStoppedAtTheLookSendsNothing()
{
    QFETCH(bool, cancel);
    const int runs = logged(*sim, "mkcert.sh").size();
    const QStringList before = sharedFiles();
    GCMLGenCertsWizard wizard(window);
    auto close = qScopeGuard([&] {
        if (wizard.isVisible() && !wizard.isRunning()) {
            ScriptedAnswers sure({"Yes"});
            wizard.reject();
        }
    });
    showAuthorityWithPassphrase(wizard, "stopped", "stopped s3cret");
    if (QTest::currentTestFailed())
        return;
    // The command by which the client looks for other runs before its own. The hold makes it last,
    // which gives the cancel or the loss a moment to happen in.
    const QString look = "ps -axww";
    sim->holdAnswer(look, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(look, false); });
    // Acts once the look is seen running and then lets it go on, so its answer arrives after the
    // cancel. A wizard that did not check again at that point would start the script.
    WhenReady stop([&] { return !sim->runningCommands().filter(look).isEmpty(); },
                   [&] {
                       if (cancel)
                           wizard.button(QWizard::CancelButton)->click();
                       else
                           sim->killSessions();
                       sim->holdAnswer(look, false);
                   });
    // The run's question, then the cancel's question or the look's refusal.
    ScriptedAnswers boxes({"Yes", cancel ? "Yes" : "OK"});
    wizard.buttonClicked(QWizard::CustomButton2);
    // Waits for both at once: the second box may be up before the wizard has finished with the
    // attempt.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.size() == 2 && !wizard.isRunning(), patience);
    QVERIFY2(cancel ? boxes.texts[1].contains("undo all the changes")
                    : boxes.texts[1].startsWith("Velkor GUI could not look whether another command runs"),
             qPrintable(boxes.texts[1]));
    // The cancel closes the wizard. A lost session leaves it open, since nothing has been started
    // and the user may try again.
    QCOMPARE(wizard.isVisible(), !cancel);
    if (cancel)
        QCOMPARE(sharedFiles(), before);
    // Whatever comes after on its session, no script and no passphrase file.
    SSHTaskEnBlock after(QString(), QStringLiteral("true"), nullptr, false);
    // A command sent late would have gone out by the time this one has been answered, so the
    // checks after it are not made too early.
    after.exec(GCMLWidget::remoteFiles()->connection());
    QCOMPARE(logged(*sim, "mkcert.sh").size(), runs);
    QCOMPARE(applianceTemporaries(*sim), QStringList());
    QVERIFY(passphraseFiles(localTmp).isEmpty());
}

void TestCertWizards::certificateSubjectOutsideTheCharacterSet_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("character");
    QTest::newRow("organization, Cyrillic") << "organization" << QString::fromUtf8("\u041e\u041e\u041e \u0420\u043e\u043c\u0430\u0448\u043a\u0430")
                                            << "The Organization name" << QString::fromUtf8("\"\u041e\" (U+041E)");
    QTest::newRow("common name, em dash") << "cn" << QString::fromUtf8("www\u2014test") << "The Common name (CN)"
                                          << QString::fromUtf8("\"\u2014\" (U+2014)");
}

// The self-signed certificate's subject: refused in its row at Finish, before even a look at
// the files; nothing runs on Velkor.
void TestCertWizards::certificateSubjectOutsideTheCharacterSet()
{
    QFETCH(QString, row);
    QFETCH(QString, typed);
    QFETCH(QString, words);
    QFETCH(QString, character);
    GCMLGenCertWizard wizard(window, false, "typed", QString(), item("gw.web"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QVERIFY(setPath(wizard, "Certificate file name", confDir + "/typed.pem"));
    QVERIFY(setPath(wizard, "Key file name", confDir + "/typed.key"));
    wizard.setField(row, typed);
    // Taken after the paths were set, so a command that appears later can only come from the
    // Finish.
    const QStringList before = sim->commandLog();
    ScriptedAnswers boxes;
    wizard.accept();
    QCOMPARE(boxes.texts, QStringList{words + " \"" + typed + "\" holds the character " + character
                                      + ", which is outside the ISO-8859-2 character set: Velkor GUI cannot send it to "
                                        "Velkor. Write it without that character."});
    QCOMPARE(boxes.formats.value(0), Qt::PlainText);
    QVERIFY(!wizard.isRunning() && wizard.isVisible());
    // The refused text stays in the row for the user to correct.
    QCOMPARE(wizard.field(row).toString(), typed);
    QCOMPARE(sim->commandLog(), before);
    wizard.reject();
}

// The wizards' own labels show their markup as rich text ("Common Name" in bold, "No file
// selected!" in red): no label of theirs reads as markup in plain text.
void TestCertWizards::ownLabelsShowTheirMarkup()
{
    // Finds labels that hold tags but are set to plain text, where the user would read "<b>" on
    // the screen. An empty list means there is none.
    auto markupShownPlain = [](QWidget *wizard) {
        QStringList found;
        for (QLabel *label : wizard->findChildren<QLabel *>())
            if (label->textFormat() == Qt::PlainText && Qt::mightBeRichText(label->text()))
                found << label->text();
        return found;
    };
    GCMLGenCertsWizard authority(window);
    authority.show();
    QVERIFY(QTest::qWaitForWindowExposed(&authority));
    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(authority.page(0));
    QVERIFY(ca);
    // The same label turns to plain text once a file is chosen, as authorityPagesAndDefaults()
    // shows: the notice is the wizard's own markup, a file name is not.
    QCOMPARE(ca->certificateLabel->textFormat(), Qt::RichText);
    QCOMPARE(ca->certificateLabel->text(), QString("<font style='color: red'>No file selected!</font>"));
    QStringList rich;
    for (QLabel *label : ca->findChildren<QLabel *>())
        if (label->textFormat() == Qt::RichText)
            rich << label->text();
    // The search above could also come out empty if the labels had no markup at all, so one that
    // is known to be bold is looked for as well.
    QVERIFY2(rich.contains("<b>Common Name</b>"), qPrintable(rich.join('\n')));
    QVERIFY2(markupShownPlain(&authority).isEmpty(), qPrintable(markupShownPlain(&authority).join('\n')));
    {
        ScriptedAnswers sure({"Yes"});
        authority.reject();
    }

    GCMLGenCertWizard certificate(window, false, "web", QString(), item("gw.web"));
    certificate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&certificate));
    // The list is used again for the second wizard. Left filled, it could satisfy the check below
    // with the first wizard's labels.
    rich.clear();
    for (QLabel *label : certificate.findChildren<QLabel *>())
        if (label->textFormat() == Qt::RichText)
            rich << label->text();
    QVERIFY2(rich.contains("<b>Common name (CN)</b>"), qPrintable(rich.join('\n')));
    QVERIFY2(markupShownPlain(&certificate).isEmpty(), qPrintable(markupShownPlain(&certificate).join('\n')));
    {
        ScriptedAnswers sure({"Yes"});
        certificate.reject();
    }
}

// The class is defined in this source file, so the code moc makes for its slots and signals is
// included after it. Without that include the slots could not be found or linked.
QTEST_MAIN(TestCertWizards)
#include "test_certwizards.moc"
