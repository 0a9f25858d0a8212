// The commit's upload of the configuration, the real way (plink and pscp to an OpenSSH
// server inside the simulated appliance): a copy cut part way, a refused host key, a file
// changed there (by hand, by another client) told from the client's own commits, a second
// commit while one uploads.
#include "gui/editor/commitprocedure.h"
#include "gui/kit/inputdialogs.h"
#include "gui/editor/synchronizecomponents.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/kit/forged_host_keys.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/scripted_answers.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QRegularExpression>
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
    void changedHostKeyIsNamed();
    void twoClientsCommitInTurn();
    void ownUploadIsNoChange();
    void sharedFileChangedByHand();
    void secondCommitWhileOneUploads();
    void changeInKeywordShapedText_data();
    void changeInKeywordShapedText();
    void logMessageOutsideTheCharacterSet();
    void commitBesideAnotherClientsUpload_data();
    void commitBesideAnotherClientsUpload();
    void replacementUnderTheCheckIn_data();
    void replacementUnderTheCheckIn();
    void keywordsAsRcsTakesThem_data();
    void keywordsAsRcsTakesThem();
    void keywordModeSetByAnother_data();
    void keywordModeSetByAnother();
    void lostReadBackIsSaid();
    void readOfARevisionBesideACommit();
    void anotherCommitAfterTheCheckIn_data();
    void anotherCommitAfterTheCheckIn();
    void deadClientsCopyIsRemoved();
    void sharedFileUploadBesideACommit();
    void logMessageByteForByte();
    void cleanupTestCase();

private:
    bool run(const QByteArray &tree, const QStringList &answers, QStringList *texts, QStringList *details = nullptr,
             RemoteFilesManager *client = nullptr, const QStringList &sharedFiles = {},
             const std::function<void(QMessageBox *)> &onBox = {});

    // The head revision of the file, as co prints it.
    QByteArray revision(const QString &path) const;
    // A read on the appliance through the test's own session: its output, exit code 0 checked.
    QByteArray onAppliance(const QString &command);
    // The file with TEXT and a history of its own, checked in by the appliance's ci.
    bool checkedIn(const QString &path, const QByteArray &text);

    bool generate = false;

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
    generate = false;
    files = std::make_unique<RemoteFilesManager>(connection.get());
    // The lock the editor takes when it opens the configuration.
    ChangingCommand lock(connection.get(), QString(), "cml -l -f " + conf, "cml -l -f " + conf,
                         {Touched::configuration()}, nullptr);
    lock.exec();
    QVERIFY2(lock.end().output().filter(QRegularExpression("^RCSL-730-N ")).size() == 1,
             qPrintable(lock.end().text() + '\n' + lock.end().output().join('\n')));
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
                           QStringList *details, RemoteFilesManager *client, const QStringList &sharedFiles,
                           const std::function<void(QMessageBox *)> &onBox)
{
    QTextEdit log;
    bool abort = false;
    NoSynchronizeComponents synchronize;
    const QString saved = scratch.filePath("tree.cml");
    CommitProcedure procedure(
        client ? client : files.get(), &log, nullptr,
        [&] {
            QFile f(saved);
            return f.open(QIODevice::WriteOnly) && f.write(tree) == tree.size() ? saved : QString();
        },
        nullptr, &synchronize, &abort);
    ScriptedAnswers boxes(answers);
    // Sees each box before it is answered.
    ShownDialogs seen(
        [details, &onBox](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && details)
                *details << box->detailedText();
            if (box && onBox)
                onBox(box);
            return false;
        },
        [](QWidget *) {});
    CommitChoice choice;
    choice.configPath = conf;
    choice.sharedFiles = sharedFiles;
    choice.generate = generate;
    choice.apply = false;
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
    QVERIFY2(texts.value(1).startsWith("Failed to upload the configuration. Do you want to continue with the commit?"),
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

// The appliance's host key is no longer the one the client knows: the commit's look reads on
// the open session, whose key was checked at its login; the upload's session of its own meets
// the changed key, which pscp names; the commit uploads and starts nothing, each time.
void TestCommitUpload::changedHostKeyIsNamed()
{
    const QByteArray old = "version 1;\nsystem gw { hostname kept; }\n";
    sim->writeFile(conf, old);
    ForgedHostKeys forged(sim->home());
    QVERIFY(forged.isValid());
    for (int commit = 0; commit < 2; ++commit) {
        QStringList texts;
        // The log message, then the failed upload's question (No) and its end.
        const bool committed = run("version 1;\nsystem gw { hostname new; }\n", {"new", "No", "OK"}, &texts);
        QVERIFY2(!committed, qPrintable(texts.join('|')));
        QVERIFY2(texts.size() == 3, qPrintable(texts.join('|')));
        QVERIFY2(texts[1].startsWith("Failed to upload the configuration. Do you want to continue with the commit?") &&
                     texts[1].contains("host key does not match", Qt::CaseInsensitive),
                 qPrintable(texts[1]));
        QVERIFY2(texts[2].startsWith("Failed to upload the configuration to Velkor."), qPrintable(texts[2]));
    }
    QCOMPARE(sim->readFile(conf), old);
    QVERIFY(!sim->commandLog().join('\n').contains("cml -s -f"));
}

// Two clients commit in turn, twice each: every commit after the first meets the other's
// committed change, shows it and asks; No leaves it.
void TestCommitUpload::twoClientsCommitInTurn()
{
    sim->writeFile(conf, "version 1;\nsystem gw { hostname start; }\n");
    std::unique_ptr<SSHConnection> second = connectTrusting(*sim, 60000);
    QVERIFY(second);
    RemoteFilesManager other(second.get());
    // Each opened the configuration.
    QVERIFY(files->file(conf));
    QVERIFY(other.file(conf));
    auto tree = [](const char *name) { return QByteArray("version 1;\nsystem gw { hostname ") + name + "; }\n"; };
    struct Turn
    {
        RemoteFilesManager *client;
        const char *name;
        const char *before;  // the other's committed name, "" for none
        QString answer;
    };
    const QList<Turn> turns{{files.get(), "a1", "", ""},
                            {&other, "b1", "a1", "Yes"},
                            {files.get(), "a2", "b1", "Yes"},
                            {&other, "b2", "a2", "No"}};
    for (const Turn &turn : turns) {
        QStringList texts, details;
        QStringList answers{turn.name};
        if (!turn.answer.isEmpty())
            answers << turn.answer;
        answers << "OK";
        const bool committed = run(tree(turn.name), answers, &texts, &details, turn.client);
        QCOMPARE(committed, turn.answer != "No");
        const QString question = texts.filter("was changed since it was downloaded").value(0);
        if (!*turn.before) {
            QVERIFY2(question.isEmpty(), qPrintable(texts.join('\n')));
            continue;
        }
        QVERIFY2(!question.isEmpty(), qPrintable(texts.join('\n')));
        QVERIFY2(details.filter(QString("+ system gw { hostname %1; }").arg(turn.before)).size() == 1,
                 qPrintable(details.join('\n')));
    }
    // The last commit was declined: the other's stays, and stays in the history.
    QCOMPARE(sim->readFile(conf), tree("a2"));
    QProcess rlog;
    rlog.start("rlog", {sim->hostPath(conf)});
    QVERIFY(rlog.waitForFinished(10000));
    const QString history = QString::fromUtf8(rlog.readAllStandardOutput());
    for (const char *message : {"a1", "b1", "a2"})
        QVERIFY2(history.contains(QString("\n%1\n").arg(message)), qPrintable(history));
}

// The check-in of a commit failed after its upload: the next commit takes the file on the
// appliance for the client's own, and asks nothing about it.
void TestCommitUpload::ownUploadIsNoChange()
{
    sim->writeFile(conf, "version 1;\nsystem gw { hostname start; }\n");
    QVERIFY(files->file(conf));
    sim->writeFile("/.sim/cml.answers/s", "1\n");
    const auto unscript = qScopeGuard([&] { QFile::remove(sim->hostPath("/.sim/cml.answers/s")); });
    QStringList texts;
    QVERIFY(!run("version 1;\nsystem gw { hostname first; }\n", {"m", "No", "OK"}, &texts));
    QVERIFY2(texts.value(1).startsWith("Failed to check in the configuration"), qPrintable(texts.join('\n')));
    QFile::remove(sim->hostPath("/.sim/cml.answers/s"));
    // The next commit asks nothing; its tree carries an RCS keyword that its check-in fills in.
    QVERIFY(run("version 1;\n# $Id$\nsystem gw { hostname second; }\n", {"m2", "OK"}, &texts));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].startsWith("The configuration has been successfully uploaded"), qPrintable(texts.join('\n')));
    // Its own check-in filled in the keywords: no change either.
    QVERIFY(sim->readFile(conf).contains("$Id: velkor.cml,v "));
    QVERIFY(run("version 1;\n# $Id$\nsystem gw { hostname third; }\n", {"m3", "OK"}, &texts));
    QCOMPARE(texts.size(), 2);
}

// A shared file changed on the appliance after the client downloaded it: the commit shows
// the change and asks; No leaves the file and keeps the local change for later.
void TestCommitUpload::sharedFileChangedByHand()
{
    const QString shared = "/usr/local/velkor/conf/by hand.txt";
    sim->writeFile(conf, "version 1;\nsystem gw { hostname gw; }\n");
    sim->writeFile(shared, "one\n");
    QVERIFY(files->setFileData(shared, "mine\n", true));
    sim->writeFile(shared, "one\nby hand\n");
    const QByteArray tree = "version 1;\nsystem gw { hostname gw; }\n";
    QStringList texts, details;
    QVERIFY(!run(tree, {"m", "No", "OK"}, &texts, &details, nullptr, {shared}));
    QCOMPARE(texts.value(1), "The file " + shared + " on Velkor was changed since it was downloaded (by hand or by "
                             "another program). The commit overwrites these changes.\n\nDo you want to overwrite them?");
    QCOMPARE(details.value(0), QString("@@ line 2\n+ by hand"));
    QVERIFY2(texts.value(2).contains("Not uploaded: " + shared), qPrintable(texts.join('\n')));
    QCOMPARE(sim->readFile(shared), QByteArray("one\nby hand\n"));
    QCOMPARE(files->modifiedFiles(), QStringList{shared});

    // Yes overwrites it (no initial RCS description).
    QVERIFY(run(tree, {"m", "Yes", "No", "OK"}, &texts, nullptr, nullptr, {shared}));
    QCOMPARE(sim->readFile(shared), QByteArray("mine\n"));
}

// A second commit while the first is in its upload (held at its first step) is refused
// before it sends anything; the first goes on.
void TestCommitUpload::secondCommitWhileOneUploads()
{
    sim->writeFile(conf, "version 1;\n");
    sim->holdAnswer("rm -f", true);
    const auto release = qScopeGuard([&] { sim->holdAnswer("rm -f", false); });
    QStringList second;
    int sentBySecond = -1;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (sim->stepLog().filter(QRegularExpression("^start \\d+ rm -f .*/\\.VelkorGUI-upload\\.")).isEmpty())
            return;
        driver.stop();
        const int before = int(sim->commandLog().size());
        QVERIFY(!run("version 2;\n", {"m2", "OK"}, &second));
        sentBySecond = int(sim->commandLog().size()) - before;
        sim->holdAnswer("rm -f", false);
    });
    driver.start(20);
    QStringList texts;
    QVERIFY(run("version 1;\nsystem gw { hostname first; }\n", {"m", "OK"}, &texts));
    QCOMPARE(second, QStringList{"A commit of the configuration is still running: Velkor GUI starts no second one "
                                 "beside it. Commit again once it has ended."});
    QCOMPARE(sentBySecond, 0);
    QCOMPARE(sim->readFile(conf), QByteArray("version 1;\nsystem gw { hostname first; }\n"));
}

QByteArray TestCommitUpload::revision(const QString &path) const
{
    QProcess co;
    co.start("co", {"-q", "-p", sim->hostPath(path)});
    return co.waitForFinished(30000) ? co.readAllStandardOutput() : QByteArray();
}

void TestCommitUpload::changeInKeywordShapedText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("downloaded");
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<QString>("difference"); // "" where nothing is asked
    const QString shared = "/usr/local/velkor/conf/profile";
    QTest::newRow("a key between dollars") << conf << QByteArray("version 1;\nsystem gw { psk \"Pa$$w:rd$1\"; }\n")
                                           << QByteArray("version 1;\nsystem gw { psk \"Pa$$w:NEW$1\"; }\n")
                                           << "@@ line 2\n- system gw { psk \"Pa$$w:rd$1\"; }\n"
                                              "+ system gw { psk \"Pa$$w:NEW$1\"; }";
    QTest::newRow("a shared file's path list") << shared << QByteArray("# $Id$\nPATH=$PATH:/usr/bin:$HOME/bin\n")
                                               << QByteArray("# $Id$\nPATH=$PATH:/opt/bin:$HOME/bin\n")
                                               << "@@ line 2\n- PATH=$PATH:/usr/bin:$HOME/bin\n"
                                                  "+ PATH=$PATH:/opt/bin:$HOME/bin";
    QTest::newRow("another keyword in place of one") << conf << QByteArray("version 1;\n# $Revision: 1.1 $\n")
                                                     << QByteArray("version 1;\n# $Id: forged $\n")
                                                     << "@@ line 2\n- # $Revision: 1.1 $\n+ # $Id: forged $";
    QTest::newRow("a keyword's value, text beside it changed")
        << conf << QByteArray("version 1;\n# $Id: velkor.cml,v 1.1 $ kept\n")
        << QByteArray("version 1;\n# $Id: velkor.cml,v 1.2 $ changed\n")
        << "@@ line 2\n- # $Id: velkor.cml,v 1.1 $ kept\n+ # $Id: velkor.cml,v 1.2 $ changed";
    QByteArray lines, far;
    for (int i = 1; i <= 30; ++i)
        lines += "line " + QByteArray::number(i) + ";\n";
    far = lines;
    far.replace("line 2;", "line two;").replace("line 29;", "line twenty-nine;");
    QTest::newRow("two changes far apart") << conf << lines << far
                                           << "@@ line 2\n- line 2;\n+ line two;\n@@ line 29\n- line 29;\n+ line "
                                              "twenty-nine;";
    // As RCS takes them: a keyword without its blanks, an entry under an indented $Log.
    QTest::newRow("a keyword without its blanks, filled in")
        << conf << QByteArray("version 1;\n# tag: $Id:$ by hand\n")
        << QByteArray("version 1;\n# tag: $Id: velkor.cml,v 1.7 2026/12/25 10:00:00 root Exp $ by hand\n") << QString();
    const QByteArray indented = "version 1;\nsystem gw {\n  # $Log$\n}\n";
    QTest::newRow("an entry under an indented $Log")
        << conf << indented
        << QByteArray("version 1;\nsystem gw {\n  # $Log: velkor.cml,v $\n  # Revision 1.5  2026/12/25 10:00:00  root\n"
                      "  # m\n  #\n}\n")
        << QString();
    QTest::newRow("an entry that lost its leader's blanks")
        << conf << indented
        << QByteArray("version 1;\nsystem gw {\n  # $Log: velkor.cml,v $\n# Revision 1.5  2026/12/25 10:00:00  root\n"
                      "# m\n#\n}\n")
        << "@@ line 4\n+ # Revision 1.5  2026/12/25 10:00:00  root\n+ # m\n+ #";
    QTest::newRow("only a keyword's value") << conf << QByteArray("version 1;\n# $Id: velkor.cml,v 1.1 old $\n")
                                            << QByteArray("version 1;\n# $Id: velkor.cml,v 1.2 new $\n") << QString();
}

// The file was changed on the appliance after its download inside text of the shape of an
// RCS keyword: the commit asks, showing each changed place; only a keyword's value that a
// check-in fills in is no change.
void TestCommitUpload::changeInKeywordShapedText()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, downloaded);
    QFETCH(QByteArray, changed);
    QFETCH(QString, difference);
    const QByteArray tree = "version 1;\nsystem gw { hostname edited; }\n";
    QStringList shared;
    if (path == conf) {
        sim->writeFile(conf, downloaded);
        QVERIFY(files->file(conf));
    } else {
        sim->writeFile(conf, tree);
        sim->writeFile(path, downloaded);
        QVERIFY(files->setFileData(path, "# $Id$\nmine\n", true));
        shared << path;
    }
    sim->writeFile(path, changed);
    QStringList texts, details;
    const bool committed = run(tree, {"m", difference.isEmpty() ? "OK" : "No", "OK"}, &texts, &details, nullptr, shared);
    const QStringList asked = texts.filter("was changed since it was downloaded");
    if (difference.isEmpty()) {
        QVERIFY2(committed && asked.isEmpty(), qPrintable(texts.join('\n')));
        QCOMPARE(sim->readFile(conf), tree);
        return;
    }
    QVERIFY(!committed);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(details.value(0), difference);
    QCOMPARE(sim->readFile(path), changed);
}

// A log message with a character the appliance's set cannot hold is refused in its box
// before anything is sent; the message typed again goes in.
void TestCommitUpload::logMessageOutsideTheCharacterSet()
{
    sim->writeFile(conf, "version 1;\n");
    const QByteArray tree = "version 1;\nsystem gw { hostname dashed; }\n";
    QStringList sentBefore;
    QString refusal;
    auto onBox = [&](QMessageBox *box) {
        if (!box->text().contains("holds the character"))
            return;
        refusal = box->text();
        sentBefore = sim->commandLog();
        // Typed again without the dash, once the refusal is answered: the box stays open.
        connect(box, &QDialog::finished, this, [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *input = qobject_cast<StringInputDialog *>(top); input && input->isVisible()) {
                    input->textEdit->setPlainText("plain - dash");
                    input->accept();
                }
        }, Qt::QueuedConnection);
    };
    QStringList texts;
    QVERIFY2(run(tree, {QString::fromUtf8("pasted \u2014 dash")}, &texts, nullptr, nullptr, {}, onBox),
             qPrintable(texts.join('\n')));
    QCOMPARE(refusal, QString::fromUtf8("The RCS Log Message \"pasted \u2014 dash\" holds the character \"\u2014\" "
                                        "(U+2014), which is outside the ISO-8859-2 character set: Velkor GUI cannot "
                                        "send it to Velkor. Write it without that character."));
    QVERIFY2(sentBefore.filter(QRegularExpression("^(rm|mv|chown|cml -s) ")).isEmpty(), qPrintable(sentBefore.join('\n')));
    QCOMPARE(sim->readFile(conf), tree);
    QVERIFY(sim->commandLog().contains("stdin plain - dash"));
}

void TestCommitUpload::commitBesideAnotherClientsUpload_data()
{
    QTest::addColumn<QString>("held"); // client 1's command held, "" for none between its steps
    const QString temporary = "/usr/local/velkor/conf/.VelkorGUI-upload.c1";
    QTest::newRow("its temporary prepared") << "chown 0:0 " + temporary;
    QTest::newRow("its copy made, its rename not yet started") << QString();
    QTest::newRow("its rename") << "mv -f " + temporary + " " + conf;
}

// Another workstation uploads the configuration (its temporary beside it, held at each of its
// steps): a commit meets it before it sends anything, naming it, and the configuration
// stays as it was.
void TestCommitUpload::commitBesideAnotherClientsUpload()
{
    QFETCH(QString, held);
    const QString temporary = "/usr/local/velkor/conf/.VelkorGUI-upload.c1";
    const QByteArray before = "version 1;\nsystem gw { hostname before; }\n";
    sim->writeFile(conf, before);
    sim->writeFile(temporary, "version 1;\nsystem gw { hostname client-1; }\n");
    const auto removeCopy = qScopeGuard([&] { QFile::remove(sim->hostPath(temporary)); });
    std::unique_ptr<AnotherClient> client1;
    if (!held.isEmpty()) {
        sim->holdAnswer(held, true);
        client1 = runAsAnotherClient(*sim, held, 60000);
        QVERIFY(client1);
    }
    // Client 1's command let go and ended before the next case begins.
    const auto release = qScopeGuard([&] {
        if (held.isEmpty())
            return;
        sim->holdAnswer(held, false);
        client1.reset();
        (void)QTest::qWaitFor([&] { return sim->runningCommands().filter(held).isEmpty(); }, 60000);
    });
    QStringList texts;
    QVERIFY(!run("version 1;\nsystem gw { hostname client-2; }\n", {"No", "OK"}, &texts));
    if (held.isEmpty()) {
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith("Another client's upload of the configuration may be under way on Velkor: its "
                                     "copy " + temporary + " waits beside " + conf + "."),
                 qPrintable(texts[0]));
    } else {
        QVERIFY2(texts.value(0).startsWith("Velkor still runs \"" + held + "\"."), qPrintable(texts.join('\n')));
    }
    QCOMPARE(sim->readFile(conf), before);
    QVERIFY2(sim->commandLog().filter(QRegularExpression("^cml -s ")).isEmpty(), qPrintable(sim->commandLog().join('\n')));
}

void TestCommitUpload::replacementUnderTheCheckIn_data()
{
    QTest::addColumn<bool>("throughTheDoor");
    QTest::newRow("another client's upload") << true;
    QTest::newRow("a replacement no door sees") << false;
}

// While the commit's check-in waits, another client's upload is refused beside it; a
// replacement made all the same is found in the revision read back, and the commit says so
// instead of its success. Each revision holds what its commit said.
void TestCommitUpload::replacementUnderTheCheckIn()
{
    QFETCH(bool, throughTheDoor);
    sim->writeFile(conf, "version 1;\n");
    QVERIFY(files->file(conf));
    std::unique_ptr<SSHConnection> second = connectTrusting(*sim, 60000);
    QVERIFY(second);
    RemoteFilesManager other(second.get());
    const QByteArray mine = "version 1;\nsystem gw { hostname client-2; }\n";
    const QByteArray theirs = "version 1;\nsystem gw { hostname client-1; }\n";
    const QString local = scratch.filePath("client1.cml");
    {
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(theirs) == theirs.size());
    }
    const QString checkIn = "cml -s -f " + conf;
    sim->holdAnswer(checkIn, true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(checkIn, false); });
    bool otherUploaded = true;
    QString why;
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (sim->runningCommands().filter(checkIn).isEmpty())
            return;
        driver.stop();
        if (throughTheDoor)
            otherUploaded = other.uploadFile(local, conf, &why);
        else
            sim->writeFile(conf, theirs);
        sim->holdAnswer(checkIn, false);
    });
    driver.start(20);
    QStringList texts, details;
    const bool committed = run(mine, {"mine", "OK", "OK"}, &texts, &details);
    if (throughTheDoor) {
        QVERIFY(!otherUploaded);
        QVERIFY2(why.contains("still runs \"" + checkIn + "\""), qPrintable(why));
        QVERIFY2(committed, qPrintable(texts.join('\n')));
        QVERIFY(texts.last().startsWith("The configuration has been successfully uploaded"));
        QCOMPARE(revision(conf), mine);
    } else {
        QVERIFY(!committed);
        QVERIFY2(texts.filter("successfully").isEmpty(), qPrintable(texts.join('\n')));
        QCOMPARE(texts.value(1), "The revision just made of " + conf + " does not hold the text this commit uploaded: "
                                 "another client replaced the file on Velkor before it was checked in. Your changes "
                                 "are not in that revision.");
        QCOMPARE(details.value(0), QString("@@ line 2\n- system gw { hostname client-2; }\n+ system gw { hostname "
                                           "client-1; }"));
        QCOMPARE(revision(conf), theirs);
    }
}

QByteArray TestCommitUpload::onAppliance(const QString &command)
{
    SSHTaskEnBlock task(QString(), command, nullptr, true);
    task.exec(connection.get());
    if (!task.exited() || task.resultCode != 0)
        qWarning("%s: no answer or exit code %d", qPrintable(command), task.resultCode);
    return task.binaryOutput();
}

bool TestCommitUpload::checkedIn(const QString &path, const QByteArray &text)
{
    sim->writeFile(path, text);
    const QString f = "'" + path + "'";
    ChangingCommand ci(connection.get(), QString(), "rm -f " + f + ",v && ci -l -q -mstart -t-start " + f,
                       "ci -l " + path, {Touched::file(path)}, nullptr);
    return ci.exec().succeeded();
}

void TestCommitUpload::keywordsAsRcsTakesThem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("text"); // checked in as it is; "value 0" is what the editor changes
    QTest::addColumn<QByteArray>("hand"); // what a hand change on the appliance alters (its first place)
    const QString shared = "/usr/local/velkor/conf/profile";
    // Every keyword in every form RCS takes, several on a line, indented and not.
    QByteArray every;
    for (const char *keyword : {"Id", "Revision", "Date", "Author", "RCSfile", "Header", "Source", "State", "Locker",
                                "Name"}) {
        const QByteArray k(keyword);
        every += "# " + k + ": $" + k + "$ $" + k + ":$ $" + k + ":x$ $" + k + ": x$ $" + k + ": x $ note\n";
        every += "    # $" + k + ":x $ indented\n";
    }
    auto configuration = [](const QByteArray &top, const QByteArray &inside) {
        return "version 1;\n" + top + "system gw {\n  hostname gw;\n" + inside + "  value 0;\n}\n";
    };
    QTest::newRow("every keyword, every form") << conf << configuration(every, "  # $Id:$ inside note\n")
                                               << QByteArray("note");
    // Each leader of $Log: a comment, one indented in a section, another comment, blanks only.
    QTest::newRow("$Log in four forms")
        << conf << configuration("# $Log$\n// $Log: x $\n    $Log:x$\n", "  # $Log:$\n") << QByteArray("  # m2");
    QTest::newRow("a shared file, every keyword") << shared << QByteArray(every + "value 0\n") << QByteArray("note");
    QTest::newRow("a shared file, $Log in three forms")
        << shared << QByteArray("# $Log$\n  # $Log:x$\n// $Log:$\nvalue 0\n") << QByteArray("m2");
}

// A file with RCS keywords, checked in, opened, changed and committed twice (the editor's text
// keeps what it opened): each revision holds the text sent, the file what RCS expands of it,
// and nothing is asked; the generation runs. A hand change on the appliance then is asked
// about with only its line.
void TestCommitUpload::keywordsAsRcsTakesThem()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hand);
    generate = true;
    const bool shared = path != conf;
    const QByteArray plain = "version 1;\nsystem gw { hostname gw; }\n";
    sim->writeFile(conf, plain);
    QVERIFY(checkedIn(path, text));
    QByteArray opened;
    if (!shared) {
        QVERIFY(files->file(conf));
        opened = files->reference(conf)->text;
    }
    QVERIFY(sim->readFile(path) != text);
    for (int commit = 1; commit <= 3; ++commit) {
        const QByteArray value = "value " + QByteArray::number(commit);
        QByteArray sent;
        if (shared) {
            // The shared file is downloaded anew for each edit (a commit forgets its copies).
            QVERIFY(files->file(path));
            sent = files->reference(path)->text;
            sent.replace("value " + QByteArray::number(commit - 1), value);
            QVERIFY(files->setFileData(path, sent, true));
        } else {
            sent = opened;
            sent.replace("value 0", value);
        }
        QByteArray byHand, line;
        if (commit == 3) {
            byHand = sim->readFile(path);
            const qsizetype at = byHand.indexOf(hand);
            QVERIFY(at >= 0);
            const qsizetype begin = byHand.lastIndexOf('\n', at) + 1;
            line = byHand.mid(begin, byHand.indexOf('\n', at) - begin);
            byHand.insert(at + hand.size(), " by hand");
            sim->writeFile(path, byHand);
        }
        QStringList texts, details;
        const QString message = "m" + QString::number(commit);
        const bool committed = run(shared ? plain : sent, {message, commit == 3 ? "No" : "OK", "OK"}, &texts,
                                   &details, nullptr, shared ? QStringList{path} : QStringList{});
        const QStringList asked = texts.filter("was changed since it was downloaded");
        if (commit < 3) {
            // The log message's box and the end's: no question between them.
            QVERIFY2(committed && texts.size() == 2, qPrintable(texts.join('\n')));
            QCOMPARE(texts.last(), QString("The configuration has been successfully uploaded to Velkor and generated."));
            // What RCS made of it, by the appliance's own co.
            QCOMPARE(onAppliance("co -q -ko -p " + path), sent);
            QCOMPARE(sim->readFile(path), onAppliance("co -q -kkvl -p " + path));
            QVERIFY(sim->readFile(path) != sent);
            continue;
        }
        QVERIFY(!committed);
        QCOMPARE(asked.size(), 1);
        const qsizetype number = byHand.left(byHand.indexOf(hand)).count('\n') + 1;
        QCOMPARE(details.value(0), QString("@@ line %1\n- %2\n+ %3")
                                       .arg(number)
                                       .arg(QString::fromLatin1(line),
                                            QString::fromLatin1(line).replace(QString::fromLatin1(hand),
                                                                             QString::fromLatin1(hand + " by hand"))));
        QCOMPARE(sim->readFile(path), byHand);
        if (!shared)
            QVERIFY(sim->commandLog().filter(QRegularExpression("^cml -s ")).size() == 2);
    }
}

void TestCommitUpload::keywordModeSetByAnother_data()
{
    QTest::addColumn<QString>("mode");
    for (const char *mode : {"o", "v", "k", "b"})
        QTest::newRow(mode) << QString::fromLatin1(mode);
}

// Another administrator set the RCS file's keyword mode (rcs -kMODE): what the client's own
// check-in leaves in the file, in that mode, is the client's own text; its next commit asks
// nothing, and a hand change is asked about with only its line.
void TestCommitUpload::keywordModeSetByAnother()
{
    QFETCH(QString, mode);
    const QByteArray text = "version 1;\n# $Id$\n# $Locker$\n# $Log$\nsystem gw {\n  value 0;\n}\n";
    QVERIFY(checkedIn(conf, text));
    QProcess rcs;
    rcs.start("rcs", {"-q", "-k" + mode, sim->hostPath(conf)});
    QVERIFY(rcs.waitForFinished(30000) && rcs.exitCode() == 0);
    QVERIFY(files->file(conf));
    const QByteArray opened = files->reference(conf)->text;
    for (int commit = 1; commit <= 2; ++commit) {
        QByteArray sent = opened;
        sent.replace("value 0", "value " + QByteArray::number(commit));
        QStringList texts;
        QVERIFY2(run(sent, {"m" + QString::number(commit), "OK"}, &texts) && texts.size() == 2,
                 qPrintable(texts.join('\n')));
        QCOMPARE(onAppliance("co -q -ko -p " + conf), sent);
    }
    QByteArray byHand = sim->readFile(conf);
    const qsizetype at = byHand.indexOf("  value 2;");
    QVERIFY(at >= 0);
    byHand.insert(at + 10, " by hand");
    sim->writeFile(conf, byHand);
    QStringList texts, details;
    QVERIFY(!run(opened, {"m3", "No", "OK"}, &texts, &details));
    QVERIFY2(texts.filter("was changed since it was downloaded").size() == 1, qPrintable(texts.join('\n')));
    const qsizetype line = byHand.left(at).count('\n') + 1;
    QCOMPARE(details.value(0), QString("@@ line %1\n-   value 2;\n+   value 2; by hand").arg(line));
}

// The session goes while the revision just made is read back: the box says so in the words of
// a lost answer, and what was done (the check-in) and what not (generation, application).
void TestCommitUpload::lostReadBackIsSaid()
{
    generate = true;
    sim->writeFile(conf, "version 1;\n");
    QVERIFY(files->file(conf));
    const QString readBack = "co -q -ko";
    sim->holdAnswer(readBack, true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(readBack, false); });
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (sim->runningCommands().filter(QRegularExpression("co -q -ko -p[0-9.]+ ")).isEmpty())
            return;
        driver.stop();
        sim->killSessions();
        sim->holdAnswer(readBack, false);
    });
    driver.start(20);
    QStringList texts;
    QVERIFY(!run("version 1;\nsystem gw { hostname lost; }\n", {"m", "OK", "OK"}, &texts));
    // The tests after this one work on a session of their own.
    files.reset();
    connection = connectTrusting(*sim, 60000);
    QVERIFY(connection);
    // The revision the check-in made, by its number.
    const QString made = onAppliance("rlog -h " + conf + " | sed -n 's/^head: //p'").trimmed();
    QVERIFY2(texts.contains("The connection to Velkor was lost before the answer to \"co -q -ko -p" + made + " " +
                            conf + "\" came. Whether the revision just made of " + conf + " holds the text this "
                            "commit uploaded is not known.\n\nThe configuration was uploaded and checked in; it was "
                            "not generated, and no system was applied."),
             qPrintable(texts.join('\n')));
    QVERIFY(texts.filter("successfully").isEmpty());
    QVERIFY(sim->commandLog().filter(QRegularExpression("^cml .*-gk")).isEmpty());
    QCOMPARE(revision(conf), QByteArray("version 1;\nsystem gw { hostname lost; }\n"));
}

void TestCommitUpload::anotherCommitAfterTheCheckIn_data()
{
    QTest::addColumn<QString>("held"); // the read after the check-in that waits
    QTest::newRow("the revision read back") << "co -q -ko";
    QTest::newRow("the file as the check-in left it") << ApplianceSimulator::readStep(conf);
}

// Another workstation commits between this commit's check-in and its reads after it (held):
// the commit reads back the revision it made, by its number, and says it committed; it takes
// only that as its own, so that its next commit shows the other's change and asks.
void TestCommitUpload::anotherCommitAfterTheCheckIn()
{
    QFETCH(QString, held);
    const QByteArray mine = "version 1;\nsystem gw { hostname mine; }\n";
    const QByteArray theirs = "version 1;\nsystem gw { hostname theirs; }\n";
    sim->writeFile(conf, "version 1;\n");
    QVERIFY(files->file(conf));
    sim->writeFile("/.sim/log-reads", "");
    const QString checkIn = "cml -s -f " + conf;
    sim->holdAnswer(held, true);
    std::unique_ptr<AnotherClient> other;
    const auto release = qScopeGuard([&] {
        sim->holdAnswer(held, false);
        sim->holdAnswer(checkIn, false);
        QFile::remove(sim->hostPath("/.sim/log-reads"));
    });
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (sim->runningCommands().filter(held).isEmpty())
            return;
        driver.stop();
        // The other workstation's upload, then its check-in, which no door of this one sees.
        sim->writeFile(conf, theirs);
        sim->holdAnswer(checkIn, true);
        other = runAsAnotherClient(*sim, "printf 'theirs\\n' | " + checkIn, 60000, checkIn);
        sim->holdAnswer(checkIn, false);
        if (other)
            (void)QTest::qWaitFor([&] { return other->ended(); }, 60000);
        sim->holdAnswer(held, false);
    });
    driver.start(20);
    QStringList texts, details;
    const bool committed = run(mine, {"mine", "OK"}, &texts);
    QVERIFY(other && other->exitCode() == "0");
    QVERIFY2(committed && texts.last().startsWith("The configuration has been successfully uploaded"),
             qPrintable(texts.join('\n')));
    // Each revision holds its commit's text; the other's is the head.
    QCOMPARE(revision(conf), theirs);
    const QString head = onAppliance("rlog -h " + conf + " | sed -n 's/^head: //p'").trimmed();
    const QString before = head.section('.', 0, 0) + '.' + QString::number(head.section('.', 1).toInt() - 1);
    QCOMPARE(onAppliance("co -q -ko -p" + before + " " + conf), mine);

    // The next commit meets the other's change: shown, asked, and left with No.
    QVERIFY(!run("version 1;\nsystem gw { hostname mine-again; }\n", {"again", "No", "OK"}, &texts, &details));
    QVERIFY2(texts.filter("was changed since it was downloaded").size() == 1, qPrintable(texts.join('\n')));
    QCOMPARE(details.value(0), QString("@@ line 2\n- system gw { hostname mine; }\n+ system gw { hostname theirs; }"));
    QCOMPARE(sim->readFile(conf), theirs);
}

// Another client reads a revision of the configuration (its history, a lost read-back): a
// read is no change, and a commit beside it goes on. The looks still take what writes.
void TestCommitUpload::readOfARevisionBesideACommit()
{
    const QList<Touched> configuration{Touched::configuration()};
    QCOMPARE(ChangingCommand::runningOn({"co -q -p " + conf, "co -q -kkvl -p -r1.2 " + conf}, configuration),
             QString());
    for (const QString &writes : {"co " + conf, "co -l " + conf, "co -q -u -p " + conf, "ci -l " + conf})
        QCOMPARE(ChangingCommand::runningOn({writes}, configuration), writes);

    sim->writeFile(conf, "version 1;\n");
    const QString read = "co -q -p " + conf;
    sim->holdAnswer(read, true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(read, false); });
    std::unique_ptr<AnotherClient> reader = runAsAnotherClient(*sim, read, 60000);
    QVERIFY(reader);
    QStringList texts;
    QVERIFY2(run("version 1;\nsystem gw { hostname beside-a-read; }\n", {"m", "OK"}, &texts),
             qPrintable(texts.join('\n')));
    QCOMPARE(revision(conf), QByteArray("version 1;\nsystem gw { hostname beside-a-read; }\n"));
}

// An upload's copy beside the configuration, named for its session's shell: while that client
// is connected the commit asks (No leaves all as it was); once it has ended the next commit
// removes the copy unasked. A copy of unknown origin is asked about once: Yes removes it.
void TestCommitUpload::deadClientsCopyIsRemoved()
{
    std::unique_ptr<SSHConnection> other = connectTrusting(*sim, 60000);
    QVERIFY(other);
    SSHTaskEnBlock echo(QString(), "echo $$", nullptr, false);
    echo.exec(other.get());
    const qint64 shell = echo.output().value(0).trimmed().toLongLong();
    QVERIFY(shell > 0);
    const QString copy = "/usr/local/velkor/conf/.VelkorGUI-upload.0123456789abcdef" + QString::number(shell, 16);
    sim->writeFile(conf, "version 1;\n");
    sim->writeFile(copy, "version 1;\nsystem gw { hostname other-client; }\n");
    const auto removeCopy = qScopeGuard([&] { QFile::remove(sim->hostPath(copy)); });
    QStringList texts;
    QVERIFY(!run("version 1;\nsystem gw { hostname one; }\n", {"No", "OK"}, &texts));
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("Another client's upload of the configuration may be under way on Velkor: its "
                                 "copy " + copy + " waits beside " + conf + "."),
             qPrintable(texts[0]));
    QVERIFY(QFile::exists(sim->hostPath(copy)));
    QCOMPARE(sim->readFile(conf), QByteArray("version 1;\n"));

    // The other client ends: its session's shell goes.
    other.reset();
    QVERIFY(QTest::qWaitFor([&] {
        for (const QByteArray &line : onAppliance("ps -axww -o pid=").split('\n'))
            if (line.trimmed().split(' ').value(0) == QByteArray::number(shell))
                return false;
        return true;
    }, 60000));
    QVERIFY2(run("version 1;\nsystem gw { hostname two; }\n", {"m", "OK"}, &texts), qPrintable(texts.join('\n')));
    QCOMPARE(texts.size(), 2);
    QVERIFY(!QFile::exists(sim->hostPath(copy)));

    const QString unknown = "/usr/local/velkor/conf/.VelkorGUI-upload.d1ed";
    sim->writeFile(unknown, "version 1;\nsystem gw { hostname older-client; }\n");
    QVERIFY2(run("version 1;\nsystem gw { hostname three; }\n", {"Yes", "m", "OK"}, &texts),
             qPrintable(texts.join('\n')));
    QVERIFY2(texts.value(0).startsWith("Another client's upload of the configuration may be under way on Velkor: its "
                                       "copy " + unknown + " waits beside " + conf + "."),
             qPrintable(texts.join('\n')));
    QVERIFY(!QFile::exists(sim->hostPath(unknown)));
    QVERIFY(run("version 1;\nsystem gw { hostname four; }\n", {"m2", "OK"}, &texts));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(revision(conf), QByteArray("version 1;\nsystem gw { hostname four; }\n"));
}

// Another client uploads a shared file into the configuration's folder (its copy beside it,
// its rename held): a commit of the configuration goes on beside it, asking nothing.
void TestCommitUpload::sharedFileUploadBesideACommit()
{
    const QString shared = "/usr/local/velkor/conf/profile";
    // The name the client gives another file's copy.
    const QString copy = "/usr/local/velkor/conf/.VelkorGUI-upload.c2.file";
    sim->writeFile(conf, "version 1;\n");
    sim->writeFile(copy, "theirs\n");
    const QString rename = "mv -f " + copy + " " + shared;
    sim->holdAnswer(rename, true);
    std::unique_ptr<AnotherClient> client = runAsAnotherClient(*sim, rename, 60000);
    QVERIFY(client);
    const auto release = qScopeGuard([&] {
        sim->holdAnswer(rename, false);
        client.reset();
        (void)QTest::qWaitFor([&] { return sim->runningCommands().filter(rename).isEmpty(); }, 60000);
        QFile::remove(sim->hostPath(copy));
    });
    QStringList texts;
    QVERIFY2(run("version 1;\nsystem gw { hostname beside-a-file; }\n", {"m", "OK"}, &texts),
             qPrintable(texts.join('\n')));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(revision(conf), QByteArray("version 1;\nsystem gw { hostname beside-a-file; }\n"));
}

// A log message with a no-break space and a Latin-2 letter, typed in its box, arrives in the
// revision's log byte for byte.
void TestCommitUpload::logMessageByteForByte()
{
    sim->writeFile(conf, "version 1;\n");
    QStringList texts;
    QVERIFY(run("version 1;\nsystem gw { hostname spaced; }\n", {QString::fromUtf8("price\u00a0list \u010dast")}, &texts));
    QProcess rlog;
    rlog.start("rlog", {"-r", sim->hostPath(conf)});
    QVERIFY(rlog.waitForFinished(30000));
    const QByteArray history = rlog.readAllStandardOutput();
    QVERIFY2(history.contains("\nprice\xa0list \xe8" "ast\n"), history.constData());
}

QTEST_MAIN(TestCommitUpload)
#include "test_commit_upload.moc"
