// The editor window on the simulated appliance: locked opening with the main file and
// its include fetched, unlocking on close, and RCS revisions read with co.
#include "cml/llcfg.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"
#include "tests/editor/editor_fixture.h"
#include "tests/transport/session.h"

#include <QtTest>
#include "tests/kit/patience.h"

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QByteArray header = "version \"VELKOR-3_12_2-H3\";\n";

// Keeps the log lines whose first word is one of the names, in their logged order, so comparing
// the result also checks the sequence of commands.
QStringList ofCommands(const QStringList &log, const QStringList &names)
{
    QStringList out;
    for (const QString &line : log)
        if (names.contains(line.section(' ', 0, 0)))
            out << line;
    return out;
}

// Texts of the items directly below the root; the list is empty while the window has no root item.
QStringList topTexts(GCMLWidget *window)
{
    QStringList texts;
    for (int row = 0; window->rootItem() && row < window->rootItem()->childCount(); ++row)
        texts << window->rootItem()->child(row)->data(0, Qt::DisplayRole).toString();
    return texts;
}

// Opens an editor window the way the administration window does and waits for its tree.
bool waitOpened(QPointer<GCMLWidget> &window)
{
    bool opened = false;
    QObject::connect(window, &GCMLWidget::openedChanged, [&opened](bool on) { opened = on; });
    // The wait also ends when the window has deleted itself, so a refused opening returns false at
    // once instead of using up the whole time.
    return QTest::qWaitFor([&] { return opened || window.isNull(); }, patience) && opened;
}

}  // namespace

// Each test opens its own Session and creates an editor window on it, except the one that runs
// bare commands. The windows delete themselves after closing, so the tests hold them in a QPointer
// and wait until it is null before the session goes away.
class TestEditorRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void revisionIsReadWithCo();
    void revisionOfAnotherFormIsRefused();
    void applianceCommandForms();
    void failedConnectionClosesTheWindow();
    void sampleIsReadFromTheSampleDirectory();
    void lockedOpeningFetchesMainFileAndIncludeAndUnlocksOnClose();
    void lockNotHeldOpensReadOnly();
};

void TestEditorRemote::initTestCase()
{
    QString why;
    // Skipping in initTestCase skips every test of the class, so the tests need no check of their
    // own.
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
}

void TestEditorRemote::revisionIsReadWithCo()
{
    Session s;
    QVERIFY(s.open());
    // Three check-ins give 1.1, 1.2 and 1.3. The test asks for the middle one, so showing either
    // the newest file or the first revision would fail.
    for (const char *name : {"first", "second", "third"}) {
        s.sim.writeFile(conf, header + "system " + name + " {\n  hostname gw;\n}\n");
        QVERIFY(RemoteFilesManager::checkInFile(&s.connection, conf, name, nullptr));
    }
    ScriptedAnswers boxes;
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, false, &s.connection, GCMLWidget::revisionSpec("1.2"));
    QVERIFY(waitOpened(window));
    QVERIFY2(topTexts(window).contains("system second"), qPrintable(topTexts(window).join('|')));
    QVERIFY(window->windowTitle().endsWith(" (read-only)"));
    // A read-only window takes no lock.
    QVERIFY(!window->locker());
    window->kill();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
}

void TestEditorRemote::revisionOfAnotherFormIsRefused()
{
    Session s;
    QVERIFY(s.open());
    ScriptedAnswers boxes;
    // The source begins like a revision request but has a second command after the number. It must
    // be refused as a whole: the window closes, one message is shown, and the marker file checked
    // below does not exist, as it would had the command run.
    QPointer<GCMLWidget> window = new GCMLWidget(
        nullptr, false, &s.connection, "$(co -p1.2;touch /tmp/velkor-spec-x /usr/local/velkor/conf/velkor.cml 2>/dev/null)");
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    QCOMPARE(boxes.texts, QStringList{"The configuration cannot be opened: the requested source is not valid."});
    QVERIFY(!QFile::exists("/tmp/velkor-spec-x"));
}

// The forms of the appliance's programs that the editor's tools rely on.
void TestEditorRemote::applianceCommandForms()
{
    Session s;
    QVERIFY(s.open());
    // The blank in the name makes an unquoted path fall apart into two words. The content is "abc"
    // without a line break, whose MD5 digest is the well-known 900150983cd24fb0d6963f7d28e17f72.
    s.sim.writeFile("/usr/local/velkor/conf/a b.cml", "abc");
    struct Case {
        QString command;
        int code;
        QStringList output;
    };
    const QString file = shellQuote("/usr/local/velkor/conf/a b.cml");
    // Besides the two output forms of md5, the table fixes the failures: a missing file, a file
    // without the execute bit and a file without an RCS history each give code 1. The error text
    // goes to /dev/null, so their output is empty.
    const Case cases[] = {
        {"md5 -q " + file, 0, {"900150983cd24fb0d6963f7d28e17f72"}},
        {"md5 " + file, 0, {"MD5 (/usr/local/velkor/conf/a b.cml) = 900150983cd24fb0d6963f7d28e17f72"}},
        {"md5 -q " + shellQuote("/usr/local/velkor/conf/none") + " 2>/dev/null", 1, {}},
        {"[ -e " + file + " ] && [ -r " + file + " ] && [ -w " + file + " ]", 0, {}},
        {"[ -e " + file + " ] && [ -x " + file + " ]", 1, {}},
        {"co -p1.1 " + file + " 2>/dev/null", 1, {}},
    };
    for (const Case &c : cases) {
        SSHTaskEnBlock task(QString(), c.command, nullptr, false);
        // exec() returns when the command has finished, so the code and the output can be read on
        // the next lines.
        task.exec(&s.connection);
        QCOMPARE(task.resultCode, c.code);
        QCOMPARE(task.output(), c.output);
    }
}

void TestEditorRemote::failedConnectionClosesTheWindow()
{
    Session s;
    QVERIFY(s.open());
    // Refuses the connection the window makes, while the session opened above already stands.
    s.sim.setPlinkMode("denied");
    ScriptedAnswers boxes;
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    // The count is checked first because the next lines index into the list.
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith("Connection failed:\n\n"), qPrintable(boxes.texts[0]));
    QVERIFY(!boxes.texts[0].endsWith("The reason is unknown."));
    s.sim.setPlinkMode("");
}

void TestEditorRemote::sampleIsReadFromTheSampleDirectory()
{
    Session s;
    QVERIFY(s.open());
    // The apostrophe in the name would end a single-quoted shell word, so reading this file also
    // checks the quoting of the path.
    s.sim.writeFile("/usr/local/velkor/conf/samples/cml/it's.cml", header + "system sample {\n  hostname s;\n}\n");
    ScriptedAnswers boxes;
    // A source starting with "@" names a file by its full path, here one other than the main
    // configuration.
    QPointer<GCMLWidget> window =
        new GCMLWidget(nullptr, false, &s.connection, "@/usr/local/velkor/conf/samples/cml/it's.cml");
    QVERIFY(waitOpened(window));
    QCOMPARE(topTexts(window), QStringList{"system sample"});
    window->kill();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
}

void TestEditorRemote::lockedOpeningFetchesMainFileAndIncludeAndUnlocksOnClose()
{
    // Announces the file locks for which this test expects the "cml -l" and "cml -u" commands.
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(conf, header + "system gw {\n  hostname gw;\n}\ninclude \"inc.cml\";\n");
    s.sim.writeFile("/usr/local/velkor/conf/inc.cml", "set z = 5;\n");
    s.sim.writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    s.sim.writeFile("/.sim/log-reads", "");
    ScriptedAnswers boxes;
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    QVERIFY(waitOpened(window));
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(window->locker() && window->locker()->isLocked());
    QCOMPARE(topTexts(window), (QStringList{"system gw", "include \"inc.cml\";"}));
    // The order matters: the lock is taken before the main file is read, so what is loaded is the
    // state under the lock. The include follows, because its name is known only from the main
    // file.
    QCOMPARE(ofCommands(s.sim.commandLog(), {"cml", "stat"}),
             (QStringList{"cml -l -f " + conf, ApplianceSimulator::readStep(conf), ApplianceSimulator::readStep("/usr/local/velkor/conf/inc.cml")}));
    QVERIFY(window->windowTitle().startsWith("Velkor GUI: configuration of fw1:"));
    // Loading must not count as a change; the close below has no scripted answer for a question
    // about saving.
    QVERIFY(!llcfg.isModified());
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    // Read after the window is gone, when the unlock command has been sent.
    QCOMPARE(ofCommands(s.sim.commandLog(), {"cml"}), (QStringList{"cml -l -f " + conf, "cml -u -f " + conf}));
}

void TestEditorRemote::lockNotHeldOpensReadOnly()
{
    CapabilityRegistry::parseCapabilities({"CMLK-811-I CML_FILE_LOCKS"});
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(conf, header + "system gw {\n  hostname gw;\n}\n");
    // Not under RCS and no lock line; the user goes on without checking in.
    s.sim.writeFile("/.sim/cml.answers/l", "1\nRCSL-710-W not in RCS\n");
    // The answers are used in turn: "No" declines the check-in, "OK" closes the notice that the
    // configuration is read-only.
    ScriptedAnswers boxes({"No", "OK"});
    QPointer<GCMLWidget> window = new GCMLWidget(nullptr, true, &s.connection, QString());
    QVERIFY(waitOpened(window));
    QVERIFY(!GCMLWidget::isEditable());
    QVERIFY(window->windowTitle().endsWith(" (read-only)"));
    QCOMPARE(boxes.texts.last(), QString("The configuration lock is not held. The configuration is opened read-only."));
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), patience);
    // No "cml -u" follows, since a lock that was not obtained must not be released.
    QCOMPARE(ofCommands(s.sim.commandLog(), {"cml"}), QStringList{"cml -l -f " + conf});
}

QTEST_MAIN(TestEditorRemote)
#include "test_editor_remote.moc"
