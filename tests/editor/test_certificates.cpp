// The editor window's certificate actions on the simulated appliance: uploading a
// certificate and its key into new or current shared files, and the wizards' entry.
#include "cml/llcfg.h"
#include "gui/kit/plaintext.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/editor/certificates.h"
#include "gui/editor/sharedfiles.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/session.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString dir = QStringLiteral("/usr/local/velkor/conf");

// Answers at once in place of real wizards: it records what the editor passes in and hands back
// fixed names, so both directions of the interface can be checked.
struct FakeWizards : CertificateWizards
{
    int runAuthorityWizard(GCMLWidget *) override { return ++authorityRuns; }
    bool runCertificateWizard(GCMLWidget *, TIGCMLCfg *, bool regenerate, const QString &first, const QString &second,
                              QString &certificateSection, QString &keySection) override
    {
        // The flag prints as 1 or 0 and an empty name leaves only its space, so a call for new
        // sections with no second name is recorded as "0 web " with a trailing blank.
        calls << QString("%1 %2 %3").arg(regenerate).arg(first, second);
        // The two names are swapped against the configuration on purpose: both sections exist, yet
        // the id line must change from "id gw-key gw-cert;" to "id gw-cert gw-key;", which shows
        // that the result was taken over.
        certificateSection = "gw-key";
        keySection = "gw-cert";
        return true;
    }
    int authorityRuns = 0;
    QStringList calls;
};

// Gives "name=path" for each shared file directly below the system, in tree order, so one
// comparison covers names, paths and positions. The paths come out absolute: path "gw.pem" is
// listed with the conf directory in front.
QStringList sharedFileNames(TIGCMLCfg *system)
{
    QStringList names;
    for (int row = 0; row < system->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(system->child(row));
        if (child && child->isOfType("shared-file"))
            names << QString::fromUtf8(child->node->string.get()) + "=" + child->sharedFilePath();
    }
    return names;
}

} // namespace

// Each window test goes the same way: openWindow() writes a configuration and loads it, idPane()
// selects the id item, the answers for boxes and file choosers are laid out, and a click on a pane
// button runs the whole action. The checks then read the tree, the recorded questions and the file
// manager.
class TestCertificates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploadIntoNewSharedFiles();
    void givingUpTheKeyRemovesBothNewSections();
    void uploadNewContentsKeepsSectionsAndNames();
    void wizardsRunWithTheItemsNames();
    void failingKeyGenerationShowsItsOutputEscaped();

private:
    void openWindow(const QByteArray &idLine);
    ItemDetail *idPane();
    QPushButton *button(ItemDetail *pane, const QString &text);

    std::unique_ptr<Session> s;
    // The window is deleted through its own kill(), not by this class; the QPointer turns null at
    // that moment, which is what cleanup() and openWindow() watch for.
    QPointer<GCMLWidget> window;
    std::unique_ptr<QTemporaryDir> local;
};

void TestCertificates::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
    initialiseEditorLibrary();
}

void TestCertificates::init()
{
    s = std::make_unique<Session>();
    QVERIFY(s->open());
    local = std::make_unique<QTemporaryDir>();
    for (const char *name : {"cert.pem", "key.pem"}) {
        QFile f(local->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The contents name their source file, so a certificate and a key that changed places
        // would show up in the later comparisons.
        f.write(QByteArray("local ") + name + "\n");
        // The read right for others matters to uploadIntoNewSharedFiles(): a key copy that simply
        // inherited the rights of its source would fail the check there.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
}

void TestCertificates::cleanup()
{
    // The key generation test opens no window, so there may be nothing to close.
    if (window) {
        window->kill();
        // The window works on the session's connection, so it has to be gone before the session is
        // reset below.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    }
    s.reset();
}

// Puts idLine into the ssl-params section "web" and opens the window on the result. Callers choose
// between names that exist as shared files, gw-key and gw-cert, and names that do not.
void TestCertificates::openWindow(const QByteArray &idLine)
{
    s->sim.writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n"
                           "  shared-file gw-cert { path \"gw.pem\"; }\n"
                           "  shared-file gw-key { path \"gw.key\"; }\n"
                           "  ssl-params web { " + idLine + " }\n}\n");
    // The old contents differ from those of the local files, so replaced contents can be told from
    // untouched ones.
    s->sim.writeFile(dir + "/gw.pem", "old cert\n");
    s->sim.writeFile(dir + "/gw.key", "old key\n");
    s->sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    // Set up before the window exists and alive until the wait below ends, so a question asked at
    // any point of the opening finds its answer.
    ScriptedAnswers opening({"Yes"});
    window = new GCMLWidget(nullptr, true, &s->connection, QString());
    bool opened = false;
    connect(window, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
    // A window that closes itself ends the wait early instead of using up the patience; the final
    // test of opened then makes that a failure.
    QVERIFY(QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened);
    QVERIFY(GCMLWidget::remoteFiles());
}

// Returns null if the item is missing, if no pane appears in time or if the pane is of another
// class. Tree items and panes can be replaced by a change, so call it again after one rather than
// keeping the pointer.
ItemDetail *TestCertificates::idPane()
{
    TIGCMLCfg *item = pane_fixture::find(window->rootItem(), "id", true);
    if (!item)
        return nullptr;
    // Making the item current is what brings up its pane; it arrives later, hence the wait on the
    // item's detail pointer.
    window->treeView()->setCurrentIndex(window->model()->indexForItem(item, 0));
    if (!QTest::qWaitFor([item] { return !item->detail.isNull(); }, patience))
        return nullptr;
    return qobject_cast<ItemDetail *>(item->detail.data());
}

// Compares the complete label and takes the first match among all descendants of the pane; null if
// there is none.
QPushButton *TestCertificates::button(ItemDetail *pane, const QString &text)
{
    for (QPushButton *b : pane->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void TestCertificates::uploadIntoNewSharedFiles()
{
    openWindow("id missing-key missing-cert;");
    ItemDetail *pane = idPane();
    QVERIFY(pane);
    // The item names no shared files: its error button shows.
    QTRY_VERIFY_WITH_TIMEOUT(!pane->hasNoErrors(), patience);
    // The answers are used in order: Yes for new shared files, the certificate's section name, the
    // key's section name, and OK for the closing message.
    ScriptedAnswers boxes({"Yes", "my-cert", "my-key", "OK"});
    // The first list answers the local choosers, the second the remote ones, with "|" between
    // directory and file name. Two files with one choice of each kind make the four questions
    // counted below.
    ChooserAnswers files({local->filePath("cert.pem"), local->filePath("key.pem")},
                         {dir + "|my x.pem", dir + "|my.key"});
    button(pane, "Upload certificate")->click();
    QCOMPARE(boxes.texts.size(), 4);
    QVERIFY(boxes.texts[0].startsWith("You are about to upload new certificate"));
    QCOMPARE(boxes.texts[1], "Enter new name for the certificate shared file section:");
    QCOMPARE(boxes.texts[2], "Enter new name for the private key shared file section:");
    QVERIFY(boxes.texts[3].startsWith("Both certificate and private key files were successfully copied"));
    QCOMPARE(files.asked.size(), 4);
    // Behind the last shared file, certificate first; the path a quoted CML string.
    TIGCMLCfg *system = pane_fixture::find(window->rootItem(), "system gw");
    QCOMPARE(sharedFileNames(system),
             (QStringList{"gw-cert=" + dir + "/gw.pem", "gw-key=" + dir + "/gw.key",
                          "my-cert=" + dir + "/my x.pem", "my-key=" + dir + "/my.key"}));
    TIGCMLCfg *id = pane_fixture::find(window->rootItem(), "id", true);
    // The id line holds the key before the certificate, the reverse of the order in which they
    // were uploaded.
    QCOMPARE(id->data(0, Qt::DisplayRole).toString(), "id my-key my-cert;");
    RemoteFilesManager *manager = GCMLWidget::remoteFiles();
    QCOMPARE(manager->readText(dir + "/my x.pem", true).value_or("(not read)"), QString("local cert.pem\n"));
    QCOMPARE(manager->readText(dir + "/my.key", true).value_or("(not read)"), QString("local key.pem\n"));
    // The key's local copy is the owner's alone, whatever rights the source had.
    RemoteFile *key = manager->file(dir + "/my.key", true);
    QVERIFY(key);
    // Qt reports the current user's rights a second time in the 0x0700 bits; the mask drops these
    // and keeps owner, group and others. Rights taken over from the source would leave ReadOther
    // set and fail.
    const auto rights = QFile::permissions(key->fileName()) & 0x7077;
    QCOMPARE(rights, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Nothing reached the appliance before the commit.
    QVERIFY(s->sim.readFile(dir + "/my.key").isEmpty());
}

void TestCertificates::givingUpTheKeyRemovesBothNewSections()
{
    openWindow("id missing-key missing-cert;");
    ItemDetail *pane = idPane();
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->hasNoErrors(), patience);
    ScriptedAnswers boxes({"Yes", "web-CERT", "web-KEY", "Retry", "Abort", "OK"});
    // The empty strings are two cancelled choices of the local key file. The first leads to the
    // Retry box, the second to Abort, so the key never gets as far as a remote name and one remote
    // answer is enough.
    ChooserAnswers files({local->filePath("cert.pem"), "", ""}, {dir + "|c.pem"});
    button(pane, "Upload certificate")->click();
    // The key is asked for twice, the certificate only once.
    QCOMPARE(files.asked.size(), 4);
    QCOMPARE(files.asked.filter("local").size(), 3);
    // The first three texts are the opening question and the two section names; the failure texts
    // start at index 3.
    QCOMPARE(boxes.texts.mid(3, 3),
             (QStringList{"Upload of a private key failed, do you want to retry the process of uploading private "
                          "key file to Velkor?",
                          "Upload of a private key failed, do you want to retry the process of uploading private "
                          "key file to Velkor?",
                          "Certificate and private key file upload was aborted by user."}));
    TIGCMLCfg *system = pane_fixture::find(window->rootItem(), "system gw");
    // Only gw-cert and gw-key may remain. The removal is waited for, since it need not be finished
    // when click() returns.
    QTRY_COMPARE_WITH_TIMEOUT(sharedFileNames(system).size(), 2, patience);
    QVERIFY(!pane_fixture::savedText(local->filePath("certs-saved.cml")).contains("web-CERT"));
    QCOMPARE(pane_fixture::find(window->rootItem(), "id", true)->data(0, Qt::DisplayRole).toString(),
             "id missing-key missing-cert;");
}

void TestCertificates::uploadNewContentsKeepsSectionsAndNames()
{
    openWindow("id gw-key gw-cert;");
    ItemDetail *pane = idPane();
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(pane->hasNoErrors(), patience);
    // No keeps the shared files the item already names, so neither section names nor remote paths
    // are asked for: one question, two local choices and the closing message.
    ScriptedAnswers boxes({"No", "OK"});
    ChooserAnswers files({local->filePath("cert.pem"), local->filePath("key.pem")});
    button(pane, "Upload certificate")->click();
    QCOMPARE(files.asked.size(), 2);
    QVERIFY(files.asked.filter("remote").isEmpty());
    // value() gives an empty string if the second box never came, so the check fails cleanly
    // instead of indexing past the end.
    QVERIFY(boxes.texts.value(1).startsWith("Both certificate and private key files"));
    TIGCMLCfg *system = pane_fixture::find(window->rootItem(), "system gw");
    QCOMPARE(sharedFileNames(system), (QStringList{"gw-cert=" + dir + "/gw.pem", "gw-key=" + dir + "/gw.key"}));
    QCOMPARE(GCMLWidget::remoteFiles()->readText(dir + "/gw.pem", false).value_or("(not read)"), QString("local cert.pem\n"));
    QCOMPARE(GCMLWidget::remoteFiles()->readText(dir + "/gw.key", false).value_or("(not read)"), QString("local key.pem\n"));
    QCOMPARE(pane_fixture::find(window->rootItem(), "id", true)->data(0, Qt::DisplayRole).toString(),
             "id gw-key gw-cert;");
}

void TestCertificates::wizardsRunWithTheItemsNames()
{
    openWindow("id gw-key gw-cert;");
    ItemDetail *pane = idPane();
    QVERIFY(pane);
    QTRY_VERIFY_WITH_TIMEOUT(pane->hasNoErrors(), patience);
    {
        // With no wizards installed yet, the button must end in this one message.
        ScriptedAnswers boxes;
        button(pane, "Generate certificate")->click();
        QCOMPARE(boxes.texts,
                 QStringList{"This build cannot generate certificates: the certificate wizards are not in it."});
    }
    FakeWizards wizards;
    CertificateWizards::install(&wizards);
    {
        // No: new contents for the files the item names; Yes: new sections named after "web".
        ScriptedAnswers boxes({"No"});
        // Follows the pane about to be replaced. Without waiting for its end, idPane() could
        // return the old pane again, and the second click would go to an object on its way out.
        QPointer<ItemDetail> first = pane;
        button(pane, "Generate certificate")->click();
        // The item is shown again in a new pane once the change is through.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), patience);
        pane = idPane();
        QVERIFY(pane);
        // Whether or not the new pane has its messages yet, the wizard is asked for new
        // sections: asked, the answer is Yes; not asked, new sections are the default.
        ScriptedAnswers again({"Yes"});
        button(pane, "Generate certificate")->click();
    }
    // The wizard receives the certificate's name first and the key's second, the reverse of the id
    // line. The second call asks for new sections and carries only the name of the enclosing "web"
    // section.
    QCOMPARE(wizards.calls, (QStringList{"1 gw-cert gw-key", "0 web "}));
    QCOMPARE(pane_fixture::find(window->rootItem(), "id", true)->data(0, Qt::DisplayRole).toString(),
             "id gw-cert gw-key;");
    window->genCertsWizard();
    QCOMPARE(wizards.authorityRuns, 1);
    // The installed object is a local of this test, so it is withdrawn before it goes out of
    // scope.
    CertificateWizards::install(nullptr);
}

// The generation command over the real connection: the path stays one word, and what
// the failing generator printed comes back joined with "<br>", escaped.
void TestCertificates::failingKeyGenerationShowsItsOutputEscaped()
{
    // The script prints its third argument and its argument count. After --genkey and --secret the
    // path must be $3 and the count 3; a path split at its blanks would give a higher count and a
    // shortened $3.
    s->sim.writeFile("/usr/local/velkor/bin/genkey",
                     "echo \"genkey: <b>cannot</b> write [$3] & stop\"\necho \"args $#\"\nexit 1\n");
    // A blank, a command substitution and a single quote in one name: each would break a different
    // careless way of quoting.
    const QString path = dir + "/k $(touch /tmp/certs-x)'.key";
    const QString command = keyGenerationCommand("sh /usr/local/velkor/bin/genkey --genkey --secret", path);
    ChangingCommand generation(&s->connection, QString(), command, command, {Touched::file(path)}, nullptr);
    const CommandEnd end = generation.exec();
    QCOMPARE(end.exitCode(), 1);
    QCOMPARE(keyGenerationFailedText(path, end.output()),
             "File " + richEscaped(path) + " generation failed:<br /><em>genkey: &lt;b&gt;cannot&lt;/b&gt; write ["
                 + richEscaped(path) + "] &amp; stop<br>args 3</em>");
    // This file would be the trace of a shell having run the $( ) part of the name.
    QVERIFY(!QFile::exists("/tmp/certs-x"));
}

QTEST_MAIN(TestCertificates)
#include "test_certificates.moc"
