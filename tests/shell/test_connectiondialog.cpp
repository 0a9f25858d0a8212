// The connection dialog with its history, and the new-appliance wizard against the
// simulated appliance through the fake plink.
#include "gui/kit/aboutdialog.h"
#include "gui/shell/connectiondialog.h"
#include "gui/shell/startup.h"
#include "gui/shell/wizardinitfw.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshconnection.h"
#include "runtime/args.h"
#include "tests/appliance/simulator.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

#include <csignal>

#include <sys/stat.h>

using Lists = QList<QStringList>; // host, username, port, key, forwardAgent

// The position in this array is the column number in Lists, so both must keep the same order.
static const char *const keys[] = {"host", "username", "port", "key", "forwardAgent"};

// Record n of the history is entry n of each of the five lists. A column absent from the argument
// is stored as an empty list, so Lists(5) gives an empty history.
static void storeHistory(const Lists &lists)
{
    QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
    for (int i = 0; i < 5; ++i)
        s.setValue(QStringLiteral("connecting/") + QLatin1String(keys[i]), lists.value(i));
}

// Reads back what the dialog left in the settings. A key that is not there reads as an empty list,
// so the result has five columns either way and can be compared with a literal.
static Lists history()
{
    QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
    Lists lists;
    for (const char *key : keys)
        lists << s.value(QStringLiteral("connecting/") + QLatin1String(key)).toStringList();
    return lists;
}

// Gives the permission bits, or -1 when the file cannot be read by stat, so a missing file cannot
// pass for one with the expected mode.
static int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// QtTest runs the private slots in the order declared and calls a slot ending in _data first to
// supply the rows for its namesake. The settings outlive a test, so each test that looks at the
// history stores its own beforehand. Tests that need the simulated appliance skip themselves when
// canRunAppliance refuses.
class TestConnectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void historyRepair_data();
    void historyRepair();
    void acceptMovesTheRecordToTheFront();
    void aLongHistoryIsBounded();
    void optionLikeFieldsAreRefused_data();
    void optionLikeFieldsAreRefused();
    void launcherArgumentsAndLookUp();
    void hostsAreStoredAndMatchedAsTyped();
    void anEarlierKeyAnswerDoesNotOverwriteALaterOne();
    void initialisingStoresTheWizardsRecord();
    void wizard_data();
    void wizard();
    void wizardWhoseSessionGoes_data();
    void wizardWhoseSessionGoes();
    void wizardHostnames_data();
    void wizardHostnames();
    void aboutShowsTheVersions();
    void wizardLabelsEscapeApplianceText();
};

// A length mismatch among the first four lists leaves no way to tell which fields belong together,
// so the whole history is emptied with one warning. The flags alone are mended silently: missing
// ones are filled with "1" and surplus ones cut, so {"0"} for two hosts becomes {"0", "1"}.
void TestConnectionDialog::historyRepair_data()
{
    QTest::addColumn<Lists>("stored");
    QTest::addColumn<Lists>("after");
    QTest::addColumn<int>("warnings");
    const QStringList two{"a", "b"};
    QTest::newRow("3/2/2/2 reset") << Lists{{"a", "b", "c"}, two, two, two, two} << Lists(5) << 1;
    // Records older than the flag list forwarded the agent.
    QTest::newRow("a flag missing") << Lists{two, two, two, two, {"0"}} << Lists{two, two, two, two, {"0", "1"}} << 0;
    QTest::newRow("no flags at all") << Lists{two, two, two, two, {}} << Lists{two, two, two, two, {"1", "1"}} << 0;
    QTest::newRow("a flag too many") << Lists{two, two, two, two, {"1", "0", "1"}}
                                     << Lists{two, two, two, two, {"1", "0"}} << 0;
}

void TestConnectionDialog::historyRepair()
{
    QFETCH(Lists, stored);
    storeHistory(stored);
    // Has to exist before the dialog, whose constructor may already show the warning box.
    ModalAnswerer answerer;
    ConnectionDialog dialog(nullptr);
    QTEST(int(answerer.texts.size()), "warnings");
    if (!answerer.texts.isEmpty())
        QVERIFY(answerer.texts.first().startsWith("There is an inconsistency in the data stored"));
    // The repaired lists are in the settings as soon as the dialog is built, without it being
    // accepted.
    QTEST(history(), "after");
    QVERIFY(dialog.pbInitNewFW->isEnabled());
}

void TestConnectionDialog::acceptMovesTheRecordToTheFront()
{
    storeHistory({{"A", "B", "C"}, {"ua", "ub", "uc"}, {"1", "2", "3"}, {"ka", "kb", "kc"}, {"0", "1", "0"}});
    ConnectionDialog dialog(nullptr);
    dialog.host->lineEdit()->setText("B");
    // The record of B fills the other fields.
    QCOMPARE(dialog.userName->currentText(), QString("ub"));
    QVERIFY(dialog.forwardAgentCheckBox->isChecked());
    dialog.userName->lineEdit()->setText(" ux ");
    const SSHConnectionParameters parameters = dialog.connectionParameters();
    QCOMPARE(parameters.user, QString("ux"));
    QVERIFY(parameters.agentForwarding);
    QCOMPARE(int(parameters.authentication), int(SSHConnectionParameters::AgentKey));
    dialog.userName->lineEdit()->setText("ux");
    dialog.done(QDialog::Accepted);
    // The record of B, second in each list, moves to the front with its port 2, key kb and flag 1,
    // and takes the edited user ux. A and C keep their order behind it.
    QCOMPARE(history(), (Lists{{"B", "A", "C"}, {"ux", "ua", "uc"}, {"2", "1", "3"}, {"kb", "ka", "kc"}, {"1", "0", "0"}}));
}

// A history far longer than it should be (a settings file grown or written by hand) shows
// and keeps its most recent records alone.
void TestConnectionDialog::aLongHistoryIsBounded()
{
    Lists stored(5);
    for (int i = 0; i < 1000; ++i) {
        stored[0] << QStringLiteral("h%1").arg(i);
        stored[1] << QStringLiteral("u%1").arg(i);
        stored[2] << "22";
        stored[3] << "";
        stored[4] << "1";
    }
    storeHistory(stored);
    ConnectionDialog dialog(nullptr);
    // Of h0 to h999 the first 50 are shown, which are the most recent since accepted records go to
    // the front.
    QCOMPARE(dialog.host->count(), 50);
    QCOMPARE(dialog.host->itemText(49), QString("h49"));
    QCOMPARE(dialog.userName->count(), 50);
    dialog.host->lineEdit()->setText("new");
    dialog.userName->lineEdit()->setText("root");
    dialog.done(QDialog::Accepted);
    const Lists after = history();
    // The columns must be cut alike: lists of different lengths would count as inconsistent when
    // the dialog is next opened.
    for (const QStringList &list : after)
        QCOMPARE(list.size(), 50);
    QCOMPARE(after[0].first(), QString("new"));
    // The new host takes the first of the 50 places, so h49 drops out and h48 becomes the last.
    QCOMPARE(after[0].last(), QString("h48"));
    QCOMPARE(after[1].last(), QString("u48"));
}

void TestConnectionDialog::optionLikeFieldsAreRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    // The leading blank matters: the check has to look at the trimmed host, since that is what the
    // connecting process is given and a '-' in front would make it an option.
    QTest::newRow("host") << " -oProxyCommand=x" << "root" << "" << "The host name must not begin with '-'.";
    QTest::newRow("user") << "fw1" << "-v" << "" << "The user name must not begin with '-'.";
    QTest::newRow("key") << "fw1" << "root" << "-d" << "The SSH key file name must not begin with '-'.";
}

void TestConnectionDialog::optionLikeFieldsAreRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, key);
    storeHistory(Lists(5));
    ConnectionDialog dialog(nullptr);
    dialog.show();
    dialog.host->lineEdit()->setText(host);
    dialog.userName->lineEdit()->setText(user);
    dialog.sshKeyFileName->lineEdit()->setText(key);
    ModalAnswerer answerer;
    // A refused field shows one message, keeps the dialog open and leaves the history untouched.
    dialog.done(QDialog::Accepted);
    QCOMPARE(answerer.texts.size(), 1);
    QTEST(answerer.texts.value(0), "message");
    QVERIFY(dialog.isVisible());
    QCOMPARE(history(), Lists(5));
    // The connection itself refuses them too.
    SSHConnection connection(nullptr, 5);
    QSignalSpy error(&connection, &SSHConnection::connectionError);
    // The rows about the user and the key have a harmless host, so they use "-x" here; the host is
    // what the connection refuses in each row. The state is Failed on return, but the signal must
    // come later, because wait() only notices signals emitted while it runs.
    connection.connectToHost(SSHConnectionParameters(host.trimmed().startsWith('-') ? host : "-x", "22", "root", false));
    QCOMPARE(int(connection.state), int(SSHConnection::Failed));
    QVERIFY(error.wait(2000));
}

void TestConnectionDialog::launcherArgumentsAndLookUp()
{
    storeHistory(Lists(5));
    QStringList arguments;
    // Queued before runConnectionDialog, which does not return until the dialog is closed. The
    // lambda then runs in the dialog's event loop, finds it among the top-level widgets and
    // presses OK.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<ConnectionDialog *>(w)) {
                dialog->host->lineEdit()->setText("  fw1 ");
                dialog->userName->lineEdit()->setText("admin");
                dialog->portNum->lineEdit()->setText("2222");
                dialog->sshKeyFileName->lineEdit()->setText("/keys/fw1.ppk");
                dialog->forwardAgentCheckBox->setChecked(true);
                dialog->okButton->click();
            }
        }
    });
    arguments = runConnectionDialog(nullptr);
    // Neither the key nor the forwarding choice is among the arguments. They reach the new process
    // through the history, where parseCommandLine looks the host up, so the record has to be
    // stored before the process reads it.
    QCOMPARE(arguments, (QStringList{"-c", "-u", "admin", "-p", "2222", "fw1"}));
    // Stored as typed; the process is given the trimmed host.
    QCOMPARE(history().value(0), QStringList{"  fw1 "});
    // The connection process finds the record: key and forwarding are kept.
    const StartOptions o = parseCommandLine(QStringList{"gui"} + arguments);
    QCOMPARE(o.host, QString("fw1"));
    QCOMPARE(o.key, QString("/keys/fw1.ppk"));
    QVERIFY(o.agentForwarding);
    QCOMPARE(o.port, QString("2222"));
    // An older record stored with blanks is found as well.
    storeHistory({{" fw2 "}, {"u"}, {"22"}, {"/k2"}, {"0"}});
    // The look-up ignores blanks around a stored host, unlike the dialog's fields, which match the
    // text exactly.
    QCOMPARE(parseCommandLine({"gui", "-c", "fw2"}).key, QString("/k2"));
    QVERIFY(!parseCommandLine({"gui", "-c", "fw2"}).agentForwarding);
    // A user name that begins with '-' is refused on the command line as well, here by falling
    // back to the usage mode.
    QCOMPARE(parseCommandLine({"gui", "-c", "-u", "-x", "fw2"}).mode, StartMode::Usage);
}

void TestConnectionDialog::hostsAreStoredAndMatchedAsTyped()
{
    storeHistory({{" fw1 ", "fw2"}, {"u1", "u2"}, {"1", "2"}, {"", ""}, {"1", "1"}});
    {
        ConnectionDialog dialog(nullptr);
        // The bare name is another record than the one with blanks.
        dialog.host->lineEdit()->setText("fw1");
        // "fw1" matches no stored record, so the fields keep what the first record put there when
        // the dialog opened.
        QCOMPARE(dialog.userName->currentText(), QString("u1"));  // left as it was
        dialog.userName->lineEdit()->setText("ux");
        // The exact text of a record fills the fields again and replaces the ux typed just before.
        dialog.host->lineEdit()->setText(" fw1 ");
        QCOMPARE(dialog.userName->currentText(), QString("u1"));
        QCOMPARE(dialog.connectionParameters().host, QString("fw1"));
        dialog.host->lineEdit()->setText("fw1");
        dialog.userName->lineEdit()->setText("ux");
        dialog.done(QDialog::Accepted);
    }
    // "fw1" is added as a record of its own in front, with port 1 and flag 1 carried over from the
    // fields filled by " fw1 ", which itself stays unchanged.
    QCOMPARE(history(), (Lists{{"fw1", " fw1 ", "fw2"}, {"ux", "u1", "u2"}, {"1", "1", "2"}, {"", "", ""},
                               {"1", "1", "1"}}));
}

// The agent is asked while the dialog serves events: a host picked meanwhile whose
// record has no key gets the text for no key, whatever the older question answers.
void TestConnectionDialog::anEarlierKeyAnswerDoesNotOverwriteALaterOne()
{
    QTemporaryDir dir;
    const QString key = dir.filePath("k.ppk");
    {
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: k\nPublic-Lines: 1\n"
                "AAAAC3NzaC1lZDI1NTE5AAAAIE5hbWVkIGtleSBmb3IgdGhlIHRlc3Qgb25seS4uLg==\n");
    }
    const QString gate = dir.filePath("gate");
    storeHistory({{"fw1", "fw2"}, {"u1", "u2"}, {"22", "22"}, {key, ""}, {"0", "0"}});
    ConnectionDialog dialog(nullptr);
    // The dialog opens on the first record, so the key of fw1 is the one asked about below.
    QCOMPARE(dialog.sshKeyFileName->currentText(), key);
    qputenv("VELKOR_PAGEANT_GATE", QFile::encodeName(gate));
    bool picked = false;
    // Runs only if sshKeyChanged serves events while it waits. The gate file is created after fw2
    // has been picked, so the question about the first key is still open when the host changes.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.host->lineEdit()->setText("fw2");
        picked = true;
        QFile(gate).open(QIODevice::WriteOnly);
    });
    dialog.sshKeyChanged();
    qunsetenv("VELKOR_PAGEANT_GATE");
    // Nothing else between the timer and this line runs an event loop, so this proves that the
    // pick happened during the question and not after it.
    QVERIFY(picked);
    QCOMPARE(dialog.sshKeyFileName->currentText(), QString());
    QCOMPARE(dialog.sshKeyFileHelperLabel->text(),
             QString("No key given. Velkor GUI supposes that the proper key is already loaded. Otherwise, fill "
                     "the key filename."));
}

// The wizard's record forwards the agent, though the dialog then shows the box unchecked.
void TestConnectionDialog::initialisingStoresTheWizardsRecord()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    ApplianceSimulator sim;
    sim.writeFile("/home/keygen/key.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n");
    const QString target = sim.home() + "/init_key.ppk";
    storeHistory({{"old"}, {"u"}, {"22"}, {""}, {"0"}});
    ModalAnswerer answerer;
    answerer.inputText = "install-pw";
    ConnectionDialog dialog(nullptr);
    // Checked beforehand, so that finding it unchecked at the end shows that the wizard's result
    // changed it.
    dialog.forwardAgentCheckBox->setChecked(true);
    bool driven = false;
    // The wizard is driven once it is shown; its pages connect and download meanwhile.
    QTimer::singleShot(0, &dialog, [&] {
        auto *wizard = dialog.findChild<WizardInitFW *>();
        if (!wizard || !QTest::qWaitFor([wizard] { return wizard->isVisible(); }, 60000))
            return;
        wizard->next();
        wizard->setField("hostname", "fw9");
        wizard->next();
        auto *connect = qobject_cast<WizardInitFWConnectPage *>(wizard->currentPage());
        if (!connect || !QTest::qWaitFor([connect] { return connect->isComplete(); }, 60000))
            return wizard->reject();
        wizard->next();
        auto *download = qobject_cast<WizardInitFWDownloadAndStoreKey *>(wizard->currentPage());
        if (!download || !QTest::qWaitFor([download] { return download->isComplete(); }, 60000))
            return wizard->reject();
        download->fileNameEdit->setText(target);
        // Left checked, finishing would go on to connect; the test is about the stored record
        // only.
        download->connectNowCheckBox->setChecked(false);
        driven = true;
        wizard->accept();
    });
    dialog.initNewFW();
    QVERIFY(driven);
    QCOMPARE(dialog.host->currentText(), QString("fw9"));
    QVERIFY(!dialog.forwardAgentCheckBox->isChecked());
    QCOMPARE(history(), (Lists{{"fw9", "old"}, {"root", "u"}, {"22", "22"}, {target, ""}, {"1", "0"}}));
    dialog.reject();
    // Cancelling the dialog does not write its unchecked box over the stored "1", so the record of
    // the wizard survives.
    QCOMPARE(history().value(4), (QStringList{"1", "0"}));
}

void TestConnectionDialog::wizard_data()
{
    QTest::addColumn<bool>("keyThere");
    // The two flags choose what the simulated appliance does: whether the key file exists, and
    // whether its rm fails. A failing removal only makes sense with a key to remove, hence three
    // rows.
    QTest::addColumn<bool>("removalFails");
    QTest::newRow("stored and removed") << true << false;
    QTest::newRow("no key") << false << false;
    QTest::newRow("removal fails") << true << true;
}

void TestConnectionDialog::wizard()
{
    QFETCH(bool, keyThere);
    QFETCH(bool, removalFails);
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    ApplianceSimulator sim;
    // The markup in the last line has to arrive in the stored file unchanged, byte for byte.
    const QByteArray key("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nPrivate-MAC: <b>ab</b>");
    // Creates the directory in each row, so "no key" means a missing file and not a missing
    // directory.
    sim.writeFile("/home/keygen/.keep", "");
    if (keyThere)
        sim.writeFile("/home/keygen/key.ppk", key + "\n");
    if (removalFails)
        sim.writeFile("/.sim/rm.fail", "");
    const QString target = sim.home() + "/stored_key.ppk";

    ModalAnswerer answerer;
    answerer.inputText = "install-pw";
    WizardInitFW wizard(nullptr);
    wizard.show();
    wizard.next();
    wizard.setField("hostname", "fw1");
    wizard.next();
    auto *connect = qobject_cast<WizardInitFWConnectPage *>(wizard.currentPage());
    QVERIFY(connect);
    QVERIFY(QTest::qWaitFor([&] { return connect->isComplete(); }, 20000));
    QCOMPARE(connect->statusLabel->text(), QString("Successfully connected to 'fw1'."));
    const QString starts = sim.plinkLog().join('\n');
    // The password has to reach plink in a file with mode 600. The next check makes sure that it
    // is not among the arguments, where other users of the machine could read it.
    QVERIFY2(starts.contains("-l keygen") && starts.contains("PWFILE 600 install-pw"), qPrintable(starts));
    QVERIFY(!starts.contains("install-pw ") && !starts.contains("-pw install"));

    wizard.next();
    auto *download = qobject_cast<WizardInitFWDownloadAndStoreKey *>(wizard.currentPage());
    QVERIFY(download);
    QCOMPARE(download->fileNameEdit->text(), QDir::homePath() + "/velkor_fw1_key.ppk");
    QVERIFY(!download->fileNameEdit->isEnabled());
    // The bar disappears on success and on failure, so waiting for it serves both; isComplete
    // would stay false when there is no key.
    QVERIFY(QTest::qWaitFor([&] { return !download->progressBar->isVisible(); }, 20000));
    if (!keyThere) {
        QVERIFY2(download->statusLabel->text().contains("SSH key not found."), qPrintable(download->statusLabel->text()));
        QVERIFY(!download->isComplete());
        QVERIFY(!download->fileNameEdit->isEnabled());
        return;
    }
    QVERIFY(download->isComplete());
    download->fileNameEdit->setText(target);
    wizard.accept();
    QVERIFY(QTest::qWaitFor([&] { return wizard.result() == QDialog::Accepted; }, 20000));
    QFile stored(target);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), key + "\n");
    // The stored key is a private one, so only its owner may read or write it.
    QCOMPARE(modeOf(target), 0600);
    QVERIFY(sim.commandLog().join('\n').contains("rm -rf /home/keygen/key.ppk"));
    // By the time the removal fails the key is already stored, so the wizard is still accepted. It
    // shows one message and the key then exists in both places.
    if (removalFails) {
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.texts.first().contains("removing it from Velkor failed"));
        QVERIFY(sim.readFile("/home/keygen/key.ppk").size() > 0);
    } else {
        QVERIFY(answerer.texts.isEmpty());
        QVERIFY(!QFile::exists(sim.hostPath("/home/keygen/key.ppk")));
    }
}

// The wizard's session goes (its plink, as a network loss would take it; or stops, as on a hung
// link) at each step that reaches the appliance: the wizard says so and waits for nothing,
// the key's removal runs once, and an Abort stops it and says where the key is.
void TestConnectionDialog::wizardWhoseSessionGoes_data()
{
    // when selects the step at which the session goes, said is text expected on the page or in the
    // last box, result is how the wizard ends, and keyLeft tells whether the key file remains on
    // the appliance.
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("keyLeft");
    // Lost on the connecting page: Next waits for no dead session, Back and Next connect anew.
    QTest::newRow("before the download") << "connected" << QString() << int(QDialog::Accepted) << false;
    // The result of -1 is not compared, because the test returns early in this row.
    QTest::newRow("while the download runs") << "download" << "lost before the key was downloaded" << -1 << true;
    QTest::newRow("before the removal")
        << "removal" << "the connection to Velkor was lost before the key could be removed from Velkor: the key is "
                        "still there"
        << int(QDialog::Accepted) << true;
    QTest::newRow("while the removal runs")
        << "removing" << "The command still runs on Velkor; it works on the file /home/keygen" << int(QDialog::Accepted)
        << false;
    QTest::newRow("Abort while the removal runs")
        << "abort" << "\"rm -rf /home/keygen/*\" was stopped on Velkor." << int(QDialog::Rejected) << true;
    QTest::newRow("hung link while the removal runs")
        << "hung" << "The command still runs on Velkor; it works on the file /home/keygen" << int(QDialog::Accepted)
        << false;
}

void TestConnectionDialog::wizardWhoseSessionGoes()
{
    QFETCH(QString, when);
    QFETCH(QString, said);
    QFETCH(int, result);
    QFETCH(bool, keyLeft);
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    // Static state outlives a row, so it is cleared before commands are started again.
    ChangingCommand::forgetAll();
    ApplianceSimulator sim;
    const QByteArray key("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n");
    sim.writeFile("/home/keygen/key.ppk", key);
    const QString target = sim.home() + "/lost_key.ppk";
    ModalAnswerer answerer(QMessageBox::Yes);
    answerer.inputText = "install-pw";
    WizardInitFW wizard(nullptr);
    wizard.show();
    // The buttons are clicked, rather than calling next(), because the rows also check which of
    // them a lost session disables.
    QAbstractButton *next = wizard.button(QWizard::NextButton);
    next->click();
    wizard.setField("hostname", "fw1");
    next->click();
    auto *connect = qobject_cast<WizardInitFWConnectPage *>(wizard.currentPage());
    QVERIFY(connect);
    QVERIFY(QTest::qWaitFor([&] { return connect->isComplete(); }, 20000));
    // The fake plink becomes the session's shell: its end is the session's.
    auto loseSession = [&] {
        // A QPointer, since the wizard may delete the connection during the wait; deletion and
        // leaving the Connected state both count as lost. The QVERIFY lines inside leave only this
        // lambda, not the test.
        QPointer<SSHConnection> connection = wizard.connection;
        QVERIFY(connection);
        ::kill(pid_t(connection->processId()), SIGKILL);
        QVERIFY(QTest::qWaitFor([&] { return !connection || connection->state != SSHConnection::Connected; }, 20000));
    };
    if (when == "connected") {
        loseSession();
        // The page has to notice the loss without a click. Back and Next then open a new session,
        // and the rest of this row runs like an undisturbed one, with a single removal and no box.
        QTRY_VERIFY_WITH_TIMEOUT(!next->isEnabled(), 20000);
        QCOMPARE(connect->statusLabel->text(), QString("The connection to 'fw1' was lost. Go back to connect again."));
        wizard.button(QWizard::BackButton)->click();
        next->click();
        QVERIFY(QTest::qWaitFor([&] { return connect->isComplete(); }, 20000));
    }
    if (when == "download") {
        // The key's read waits until the session has gone.
        sim.writeFile("/.sim/log-reads", "");
        // Held before Next is clicked, because entering the download page starts the read.
        sim.holdAnswer(ApplianceSimulator::readStep("key.ppk"), true);
    }
    next->click();
    auto *download = qobject_cast<WizardInitFWDownloadAndStoreKey *>(wizard.currentPage());
    QVERIFY(download);
    if (when == "download") {
        // The log entry shows that the read has begun; killing plink sooner would test a loss
        // before the download instead.
        QVERIFY(QTest::qWaitFor([&] { return !sim.stepLog().filter(" " + ApplianceSimulator::readStep("key.ppk")).isEmpty(); }, 20000));
        loseSession();
        QTRY_VERIFY2_WITH_TIMEOUT(download->statusLabel->text().contains(said), qPrintable(download->statusLabel->text()),
                                  20000);
        QVERIFY(!download->progressBar->isVisible());
        QVERIFY(!download->isComplete());
        QVERIFY(!wizard.button(QWizard::FinishButton)->isEnabled());
        QVERIFY(wizard.button(QWizard::CancelButton)->isEnabled());
        // This loss is reported on the page itself, so no box may appear.
        QVERIFY(answerer.texts.isEmpty());
        sim.holdAnswer(ApplianceSimulator::readStep("key.ppk"), false);
        QCOMPARE(sim.readFile("/home/keygen/key.ppk"), key);
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return download->isComplete(); }, 20000));
    download->fileNameEdit->setText(target);
    // Counts the rm commands that were started, whether or not they finished.
    const auto removals = [&] { return sim.stepLog().filter(QRegularExpression("^start \\d+ rm ")); };
    if (when == "removal")
        loseSession();
    // A held rm stays running for as long as the test needs to take away the session, stop it or
    // press Abort.
    if (when != "removal" && when != "connected")
        sim.holdAnswer("rm", true);
    // The bound is static and shared by later rows, so it is saved and put back. One second keeps
    // the hung row from waiting for the full time.
    const int bound = LostCommand::answerBoundMsecs;
    if (when == "hung")
        LostCommand::answerBoundMsecs = 1000;
    // Finishing may not return until the removal is settled. Queued on a timer, the click happens
    // inside the waits below, which can then act while rm is running.
    QTimer::singleShot(0, &wizard, [&] { wizard.button(QWizard::FinishButton)->click(); });
    qint64 stopped = 0;
    if (when != "removal" && when != "connected") {
        QVERIFY(QTest::qWaitFor([&] { return removals().size() == 1; }, 20000));
        if (when == "removing") {
            loseSession();
        } else if (when == "hung") {
            // SIGSTOP leaves the process alive but silent, as on a hung link. The process id is
            // kept because the connection object may be gone when it is resumed.
            stopped = wizard.connection->processId();
            ::kill(pid_t(stopped), SIGSTOP);
        } else {
            QVERIFY(wizard.progressDialog && wizard.progressDialog->isVisible());
            QPushButton *abort = wizard.progressDialog->findChild<QPushButton *>();
            QVERIFY(abort);
            abort->click();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(wizard.result() == result && !wizard.isVisible(), 60000);
    LostCommand::answerBoundMsecs = bound;
    // The check for zero is needed: kill with a process id of 0 would signal the test's own
    // process group.
    if (stopped)
        ::kill(pid_t(stopped), SIGCONT);
    // Lets a removal that is still running finish, which is what deletes the key in the "removing"
    // and "hung" rows.
    sim.holdAnswer("rm", false);
    if (said.isEmpty()) {
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join('|')));
    } else {
        QVERIFY(!answerer.texts.isEmpty());
        const QString box = answerer.texts.last();
        QVERIFY2(box.contains(said), qPrintable(answerer.texts.join('|')));
        // The user has to learn both places: where the key may still be on the appliance and where
        // it was stored locally.
        QVERIFY2(box.contains("/home/keygen on Velkor") && box.contains(target), qPrintable(box));
        // With the session gone the outcome of the removal is unknown, so the text must not call
        // it failed.
        QVERIFY(!box.contains("failed"));
        QCOMPARE(answerer.formats.last(), Qt::PlainText);
    }
    // In this row a box about the missing answer comes first, and the final report follows it.
    if (when == "hung")
        QVERIFY2(answerer.texts.first().startsWith("Velkor does not answer while it runs"),
                 qPrintable(answerer.texts.first()));
    QFile stored(target);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), key);
    // A session lost before the removal sends no rm at all. In the other rows it is sent once and
    // not repeated, not even after a loss.
    QCOMPARE(removals().size(), when == "removal" ? 0 : 1);
    // Abort has to reach the process on the appliance, not just close the dialog on this side.
    if (when == "abort")
        QTRY_VERIFY_WITH_TIMEOUT(!sim.stepLog().filter(QRegularExpression("^end \\d+ signal TERM$")).isEmpty(), 20000);
    // What ran on ends on its own; what was stopped, or never sent, left the key.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(sim.hostPath("/home/keygen/key.ppk")), keyLeft, 20000);
}

void TestConnectionDialog::wizardHostnames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("name") << "fw1.example" << true;
    QTest::newRow("address") << "10.0.0.1" << true;
    QTest::newRow("option") << "-oProxyCommand" << false;
    QTest::newRow("dot first") << ".x" << false;
    QTest::newRow("blank") << "fw 1" << false;
}

void TestConnectionDialog::wizardHostnames()
{
    QFETCH(QString, typed);
    WizardInitFwHostnamePage page;
    // validate takes the position and the text by non-const reference, so it needs variables of
    // its own.
    int at = 0;
    QString text = typed;
    // Only Acceptable counts; text that could still become valid with more typing is a refusal
    // here.
    QTEST(page.hostnameEdit->validator()->validate(text, at) == QValidator::Acceptable, "acceptable");
}

// The program's set-up gives the about box the program's version tag; the library's
// own tag follows, and the logo is there.
void TestConnectionDialog::aboutShowsTheVersions()
{
    // Has to run before the box is built, since it supplies the version tag that the box displays.
    setupApplication();
    AboutDialog about;
    QCOMPARE(about.version->text(), QStringLiteral("Version: " VELKOR_VERSION_TAG "\nLibrary: ")
                                        + QString::fromLatin1(zev_version_tag));
    QVERIFY(!about.label_3->pixmap().isNull());
}

void TestConnectionDialog::wizardLabelsEscapeApplianceText()
{
    WizardInitFWConnectPage page;
    // The page is called directly, so neither a connection nor an appliance is needed. The label
    // renders markup, so the text is trimmed, its special characters escaped, and the inner line
    // break turned into <br> afterwards; the other way round the break itself would be escaped.
    page.connectionError("  <img src=x>\nline & more\n");
    QCOMPARE(page.statusLabel->text(),
             QString("Failed to connect:<br><br><b>&lt;img src=x&gt;<br>line &amp; more</b>"));
    WizardInitFW wizard(nullptr);
    auto *download = wizard.findChild<WizardInitFWDownloadAndStoreKey *>();
    QVERIFY(download);
    // The exit code 1 marks the download as failed, so the output is shown as an error and the
    // page stays incomplete.
    download->keyDownloaded({"<i>denied</i>"}, 1);
    QCOMPARE(download->statusLabel->text(), QString("Failed to downlad the key:<br><br><b>&lt;i&gt;denied&lt;/i&gt;</b>"));
    QVERIFY(!download->isComplete());
}

// Supplies main with a QApplication. The moc file has to be included here because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_MAIN(TestConnectionDialog)
#include "test_connectiondialog.moc"
