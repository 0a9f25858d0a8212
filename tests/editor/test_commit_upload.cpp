// The commit's upload of the configuration, the real way (plink and pscp to an OpenSSH
// server inside the simulated appliance): a copy cut part way, a file changed there.
#include "gui/editor/commitprocedure.h"
#include "gui/editor/synchronizecomponents.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/scripted_answers.h"

#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");

QByteArray bigTree(char filler)
{
    QByteArray text = "version \"VELKOR-3_12_2-H3\";\n";
    while (text.size() < (3 << 20))
        text += "# " + QByteArray(76, filler) + '\n';
    return text + "system gw { hostname gw; }\n";
}

} // namespace

class TestCommitUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cutUploadLeavesTheFile();
    void changeOnTheApplianceIsShown();
    void cleanupTestCase();

private:
    bool run(const QByteArray &tree, const QStringList &answers, QStringList *texts, QStringList *details = nullptr);

    std::unique_ptr<ApplianceSimulator> sim;
    std::unique_ptr<SSHConnection> connection;
    std::unique_ptr<RemoteFilesManager> files;
    QTemporaryDir scratch;
};

void TestCommitUpload::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    sim = std::make_unique<ApplianceSimulator>();
    QVERIFY(sim->isValid());
    QVERIFY2(sim->startServer(&why), qPrintable(why));
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    CapabilityRegistry::parseCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    connection = connectTrusting(*sim, 60000);
    QVERIFY(connection);
}

void TestCommitUpload::init()
{
    files = std::make_unique<RemoteFilesManager>(connection.get());
    QFile::resize(sim->hostPath("/commands.log"), 0);
}

void TestCommitUpload::cleanupTestCase()
{
    files.reset();
    connection.reset();
    if (sim)
        sim->stopServer();
}

bool TestCommitUpload::run(const QByteArray &tree, const QStringList &answers, QStringList *texts,
                           QStringList *details)
{
    QTextEdit log;
    bool abort = false;
    NoSynchronizeComponents synchronize;
    const QString saved = scratch.filePath("tree.cml");
    CommitProcedure procedure(
        files.get(), &log, nullptr,
        [&] {
            QFile f(saved);
            return f.open(QIODevice::WriteOnly) && f.write(tree) == tree.size() ? saved : QString();
        },
        nullptr, &synchronize, &abort);
    ScriptedAnswers boxes(answers);
    // Sees each box before it is answered.
    ShownDialogs seen(
        [details](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && details)
                *details << box->detailedText();
            return false;
        },
        [](QWidget *) {});
    CommitChoice choice;
    choice.configPath = conf;
    choice.generate = false;
    const bool committed = procedure.run(choice);
    *texts = boxes.texts;
    return committed;
}

// The session's sshd dies while pscp writes the new configuration: the appliance keeps
// the old one byte for byte, and the commit says the upload failed.
void TestCommitUpload::cutUploadLeavesTheFile()
{
    const QByteArray old = bigTree('o');
    sim->writeFile(conf, old);
    QStringList texts;
    {
        const pid_t server = pid_t(sim->serverProcessId());
        const rlimit cut{1 << 20, RLIM_INFINITY};
        rlimit before{};
        QCOMPARE(::prlimit(server, RLIMIT_FSIZE, &cut, &before), 0);
        const auto restore = qScopeGuard([&] { ::prlimit(server, RLIMIT_FSIZE, &before, nullptr); });
        QVERIFY(!run(bigTree('n'), {"cut", "No"}, &texts));
    }
    QVERIFY(sim->readFile(conf) == old);
    QVERIFY2(texts.contains("Failed to upload the configuration. Do you want to continue with the commit?"),
             qPrintable(texts.join('\n')));
    QVERIFY(!sim->commandLog().join('\n').contains("cml -s -f"));
    QVERIFY(QDir(sim->hostPath("/usr/local/velkor/conf")).entryList({".VelkorGUI-upload.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// The file was changed on the appliance after the editor downloaded it: the commit shows
// the change and overwrites it only when told to.
void TestCommitUpload::changeOnTheApplianceIsShown()
{
    sim->writeFile(conf, "version 1;\nsystem gw { hostname gw; }\n");
    QVERIFY(files->file(conf));
    sim->writeFile(conf, "version 1;\nsystem gw { hostname by-hand; }\n");
    const QByteArray tree = "version 1;\nsystem gw { hostname edited; }\n";
    QStringList texts, details;
    QVERIFY(!run(tree, {"kept", "No", "OK"}, &texts, &details));
    QCOMPARE(sim->readFile(conf), QByteArray("version 1;\nsystem gw { hostname by-hand; }\n"));
    QVERIFY2(texts.value(1).contains("was changed since it was downloaded"), qPrintable(texts.join('\n')));
    QCOMPARE(details.value(0), QString("@@ line 2\n- system gw { hostname gw; }\n+ system gw { hostname by-hand; }"));
    QVERIFY(!sim->commandLog().join('\n').contains("cml -s -f"));

    QVERIFY(run(tree, {"overwritten", "Yes", "OK"}, &texts));
    QCOMPARE(sim->readFile(conf), tree);
    QVERIFY2(texts.last().startsWith("The configuration has been successfully uploaded to Velkor."),
             qPrintable(texts.join('\n')));
}

QTEST_MAIN(TestCommitUpload)
#include "test_commit_upload.moc"
