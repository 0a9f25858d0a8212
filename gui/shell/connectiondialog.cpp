/*
 * Asks for the host, port, user and key of a connection, remembers earlier answers in the settings
 * and turns an accepted dialog into command-line arguments. The history is kept as parallel lists,
 * so one index must mean the same connection in each of them. The constructor checks that and
 * fills the boxes, a host found in the history brings back its other fields, and closing with a
 * nonzero result goes through done(), which refuses bad fields or saves the record. Each change of
 * the key text leads to a check that tells below the box whether the key is loaded.
 */
#include "gui/shell/connectiondialog.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/shell/wizardinitfw.h"
#include "gui/transport/sshagent.h"

#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <utility>

namespace {

// The whole stored list, not cut to the history length; a key that was never written gives an
// empty list.
QStringList list(const QSettings &settings, const QString &field)
{
    return settings.value(QStringLiteral("connecting/") + field).toStringList();
}

// Set programmatically, the text is not completed.
void setEditText(QComboBox *box, const QString &text)
{
    // The box still emits editTextChanged when the text differs, so setting the host this way runs
    // hostChanged and setting the key starts the check timer.
    box->lineEdit()->setText(text);
}

} // namespace

QStringList connectionHistory(const QSettings &settings, const QString &field)
{
    return list(settings, field).mid(0, connectionHistoryLength);
}

ConnectionDialog::ConnectionDialog(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    fieldNames = {QStringLiteral("host"), QStringLiteral("username"), QStringLiteral("port"), QStringLiteral("key")};
    fieldBoxes = {{QStringLiteral("host"), host},
                  {QStringLiteral("key"), sshKeyFileName},
                  {QStringLiteral("port"), portNum},
                  {QStringLiteral("username"), userName}};
    // Completion ignores case by default, which would offer "Root" for "root"; user names and file
    // paths can differ by case alone.
    userName->completer()->setCaseSensitivity(Qt::CaseSensitive);
    sshKeyFileName->completer()->setCaseSensitivity(Qt::CaseSensitive);

    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // Equal lengths are the test that the lists still run in parallel: 3, 3, 3, 3 passes, while 3,
    // 3, 2, 3 gives smallest 2 and largest 3 and resets the history. With nothing stored both end
    // at 0, which passes too.
    qsizetype smallest = 65535, largest = 0;
    for (const QString &field : fieldNames) {
        const qsizetype n = list(settings, field).size();
        smallest = qMin(smallest, n);
        largest = qMax(largest, n);
    }
    if (smallest == largest) {
        QStringList flags = list(settings, QStringLiteral("forwardAgent"));
        if (flags.size() != smallest) {
            // Records older than the flag list forwarded the agent.
            while (flags.size() < smallest)
                flags.append(QStringLiteral("1"));
            // Surplus flags go from the end, where the oldest connections stand, so the flags that
            // remain keep their index.
            while (flags.size() > smallest)
                flags.removeLast();
            settings.setValue(QStringLiteral("connecting/forwardAgent"), flags);
        }
    } else {
        OwnedMsgBox::warning(this, QStringLiteral("Velkor GUI"),
                             tr("There is an inconsistency in the data stored on the connection parameters. The "
                                "stored connection parameters will be reset."));
        for (const QString &field : fieldNames + QStringList{QStringLiteral("forwardAgent")})
            settings.setValue(QStringLiteral("connecting/") + field, QStringList());
    }
    for (const QString &field : fieldNames) {
        // The map owns these lists; the destructor frees them. They are read after the check
        // above, so after a reset they are empty.
        storedLists.insert(field, new QStringList(connectionHistory(settings, field)));
        fieldBoxes.value(field)->addItems(*storedLists.value(field));
    }
    for (const QString &flag : connectionHistory(settings, QStringLiteral("forwardAgent")))
        forwardAgentFlags.append(flag == QLatin1String("1"));
    // The first flag belongs to the newest connection, the one the filled boxes show at the start.
    if (!forwardAgentFlags.isEmpty())
        forwardAgentCheckBox->setChecked(forwardAgentFlags.first());

    // Connected only once the boxes are filled, so filling them does not run hostChanged; the key
    // shown at the start is therefore checked by the direct call below.
    connect(host, &QComboBox::editTextChanged, this, &ConnectionDialog::hostChanged);
    // Every edit of the key restarts the 300 ms, so the file and the agent are asked once typing
    // pauses, not at each letter. A key picked from the list is checked at once.
    keyCheckTimer = new QTimer(this);
    keyCheckTimer->setSingleShot(true);
    keyCheckTimer->setInterval(300);
    connect(sshKeyFileName, qOverload<int>(&QComboBox::activated), this, &ConnectionDialog::sshKeyChanged);
    connect(sshKeyFileName, &QComboBox::editTextChanged, keyCheckTimer, qOverload<>(&QTimer::start));
    connect(keyCheckTimer, &QTimer::timeout, this, &ConnectionDialog::sshKeyChanged);
    sshKeyChanged();
    host->lineEdit()->selectAll();
    connect(browseButton, &QPushButton::clicked, this, &ConnectionDialog::browse);
    connect(pbInitNewFW, &QPushButton::clicked, this, &ConnectionDialog::initNewFW);
}

ConnectionDialog::~ConnectionDialog()
{
    qDeleteAll(storedLists);
}

QString ConnectionDialog::hostName() const
{
    return host->currentText().trimmed();
}

QString ConnectionDialog::portText() const
{
    return portNum->currentText().trimmed();
}

QString ConnectionDialog::userName_() const
{
    return userName->currentText().trimmed();
}

bool ConnectionDialog::agentForwarding() const
{
    return forwardAgentCheckBox->isChecked();
}

SSHConnectionParameters ConnectionDialog::connectionParameters() const
{
    return SSHConnectionParameters(hostName(), portText(), userName_(), agentForwarding());
}

// The host is stored as typed; the connection process compares it trimmed.
void ConnectionDialog::hostChanged(const QString &)
{
    // Runs at every letter typed. With "fw1" and "fw10" stored, typing "fw10" first fills in the
    // fields of "fw1", then those of "fw10"; a host that is not stored leaves the other fields as
    // they are.
    const QString current = host->currentText();
    const QStringList &hosts = *storedLists.value(QStringLiteral("host"));
    for (int i = 0; i < hosts.size(); ++i) {
        if (hosts.at(i) != current)
            continue;
        for (const char *field : {"key", "port", "username"}) {
            const QStringList &values = *storedLists.value(QLatin1String(field));
            setEditText(fieldBoxes.value(QLatin1String(field)), values.value(i));
        }
        if (i < forwardAgentFlags.size())
            forwardAgentCheckBox->setChecked(forwardAgentFlags.at(i));
    }
    sshKeyChanged();
}

void ConnectionDialog::sshKeyChanged()
{
    // This check covers the text as it is now, so one still waiting on the timer is not needed.
    keyCheckTimer->stop();
    const QString key = sshKeyFileName->currentText();
    // Asking the agent serves events: a newer check may run meanwhile, and its answer stands.
    const quint64 check = ++keyChecks;
    // The counter is already raised here, so these early answers also outdate an older check still
    // waiting for the agent.
    if (key.trimmed().isEmpty()) {
        sshKeyFileHelperLabel->setText(tr("No key given. Velkor GUI supposes that the proper key is already loaded. "
                                          "Otherwise, fill the key filename."));
        return;
    }
    if (!QFile::exists(key)) {
        sshKeyFileHelperLabel->setText(tr("Given file does not exist."));
        return;
    }
    const bool loaded = SSHAgent::isKeyLoaded(key);
    // If check 7 waits for the agent while check 8 runs, keyChecks is 8 on return, and 7 leaves
    // the label alone.
    if (check != keyChecks)
        return;
    sshKeyFileHelperLabel->setText(
        loaded ? tr("This key is already loaded.")
               : tr("This key is not loaded yet. You will be prompted for passphrase if the key is encrypted."));
}

void ConnectionDialog::browse()
{
    const QString start = sshKeyFileName->currentText().trimmed();
    const QString file = getOpenFileNameRemembered(this, tr("SSH private key file"),
                                                   start.isEmpty() ? QStringLiteral("?$home") : start);
    // A cancelled choice gives an empty name and keeps the key already in the box.
    if (!file.isEmpty())
        setEditText(sshKeyFileName, file);
    keyCheckTimer->stop();
    sshKeyChanged();
}

void ConnectionDialog::initNewFW()
{
    WizardInitFW wizard(this);
    if (execOwned(wizard) != QDialog::Accepted)
        return;
    const QString hostname = wizard.field(QStringLiteral("hostname")).toString();
    const QString file = wizard.field(QStringLiteral("filename")).toString();
    // The host goes first: if it is in the history, hostChanged fills the other boxes with its old
    // values, which the lines below then replace.
    setEditText(host, hostname);
    setEditText(portNum, QStringLiteral("22"));
    setEditText(userName, QStringLiteral("root"));
    forwardAgentCheckBox->setChecked(false);
    setEditText(sshKeyFileName, file);
    // The wizard's record forwards the agent; accepting the dialog writes what the boxes show.
    saveConnectionHistory(hostname, QStringLiteral("22"), QStringLiteral("root"), file, true);
    if (wizard.field(QStringLiteral("connectNow")).toInt() != 0) {
        hide();
        done(1);
    }
}

// Returns the message to show, or an empty string when none of the three is refused. Blanks are
// trimmed first, since hostName() and userName_() trim them too: " -v" is refused like "-v".
QString refusedConnectionField(const QString &host, const QString &user, const QString &key)
{
    // Each would reach plink or the agent program as an option.
    if (host.trimmed().startsWith(QLatin1Char('-')))
        return QObject::tr("The host name must not begin with '-'.");
    if (user.trimmed().startsWith(QLatin1Char('-')))
        return QObject::tr("The user name must not begin with '-'.");
    if (key.trimmed().startsWith(QLatin1Char('-')))
        return QObject::tr("The SSH key file name must not begin with '-'.");
    return QString();
}

// Rejecting comes here with 0 and closes without a check or a save. A refused field returns before
// both the save and QDialog::done.
void ConnectionDialog::done(int result)
{
    if (result != 0) {
        const QString refused =
            refusedConnectionField(host->currentText(), userName->currentText(), sshKeyFileName->currentText());
        if (!refused.isEmpty()) {
            show();
            OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"), refused);
            return;
        }
        sshKeyChanged();
        saveConnectionHistory(host->currentText(), portNum->currentText(), userName->currentText(),
                              sshKeyFileName->currentText(), forwardAgentCheckBox->checkState() == Qt::Checked);
    }
    QDialog::done(result);
}

void saveConnectionHistory(const QString &host, const QString &port, const QString &user, const QString &key,
                           bool forwardAgent)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // The lists run in parallel: the host's old entry goes from each, the new one leads each.
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("host"), host},
        {QStringLiteral("key"), key},
        {QStringLiteral("port"), port},
        {QStringLiteral("username"), user},
        {QStringLiteral("forwardAgent"), forwardAgent ? QStringLiteral("1") : QStringLiteral("0")}};
    // Looked up once, before the loop rewrites the host list. The host alone identifies a record:
    // with hosts a, b, c and ports 22, 2222, 22, saving b with port 2200 has i = 1 and leaves b,
    // a, c and 2200, 22, 22. A new host gives -1, so nothing is removed and the oldest entry falls
    // off once the limit is passed.
    const qsizetype i = list(settings, QStringLiteral("host")).indexOf(host);
    for (const auto &[field, value] : fields) {
        QStringList values = list(settings, field);
        if (i >= 0 && values.size() > i)
            values.removeAt(i);
        values.prepend(value);
        settings.setValue(QStringLiteral("connecting/") + field, values.mid(0, connectionHistoryLength));
    }
}

// Returns an empty list when the dialog is cancelled or no host is given. Host fw1, port 22 and
// user root give -c -u root -p 22 fw1; an empty user or port leaves its option out. The key and
// the agent flag are not among the arguments, but done() has put them in the history.
QStringList runConnectionDialog(QWidget *parent)
{
    ConnectionDialog dialog(parent);
    if (execOwned(dialog) != QDialog::Accepted)
        return {};
    if (dialog.hostName().isEmpty()) {
        OwnedMsgBox::critical(parent, QStringLiteral("Velkor GUI"), QObject::tr("Hostname must be specified."));
        return {};
    }
    QStringList arguments{QStringLiteral("-c")};
    if (!dialog.userName_().isEmpty())
        arguments << QStringLiteral("-u") << dialog.userName_();
    if (!dialog.portText().isEmpty())
        arguments << QStringLiteral("-p") << dialog.portText();
    arguments << dialog.hostName();
    return arguments;
}
