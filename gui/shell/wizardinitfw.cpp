/*
 * Walks the user through fetching the first ssh key from a new Velkor system: it asks for a host,
 * connects as keygen, downloads the key, writes it to a local file and then deletes it from the
 * appliance. The connect page owns the connection and lends it to the wizard once it is up; the
 * download page reads the key over it into the wizard's keyLines. Finish runs accept(), which
 * stores the key before it starts the removal, and removed() closes the wizard. A connection that
 * drops is never revived, so each later step checks its state before sending anything.
 */
#include "gui/shell/wizardinitfw.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/shell/shellresources.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "runtime/qt/codec.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>

#include <cstdlib>

namespace {

const QString title = QStringLiteral("Velkor GUI");
// The key the appliance's first set-up leaves in the administrator's home.
const QString keyFile = QStringLiteral("key.ppk");

void withLogo(QWizardPage *page)
{
    page->setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/res/velkorlogo32.svg")));
}

// What the appliance printed, shown inside rich text: escaped.
QString escapedLines(const QString &text)
{
    // Escaping comes first: the line-break tags put in afterwards are the only markup meant to
    // survive, and in the other order they would be escaped too.
    return richEscaped(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

} // namespace

// ---- WizardInitFW -------------------------------------------------------------------------

WizardInitFW::WizardInitFW(QWidget *parent) : QWizard(parent)
{
    // Runs before any page is built, as each page loads its logo from the resource path.
    initShellResources();
    setWindowTitle(QStringLiteral("Initialize new system"));
    setOption(QWizard::DisabledBackButtonOnLastPage);

    auto *intro = new QWizardPage;
    intro->setTitle(QStringLiteral("Introduction"));
    withLogo(intro);
    auto *introLayout = new QGridLayout(intro);
    auto *text = new QLabel(QStringLiteral(
        "This wizard will initialize connection to the newly installed Velkor system.\n\nThe GUI will connect to "
        "Velkor and download the ssh key that is used for connecting to it. The key will be stored as a local "
        "file.\n\nAfter storing the key as a local file, the key will be deleted from Velkor, therefore this "
        "action can be performed only once. \n\nPrepare the password you have entered during the instalation "
        "process and the ssh server's dss key fingerprint.\n\n"));
    text->setWordWrap(true);
    introLayout->addWidget(text, 0, 0);
    // Next visits the pages in the order they are added here. The later pages count on it: the
    // connect page reads the hostname field, and the download page needs the connection.
    addPage(intro);
    addPage(new WizardInitFwHostnamePage);
    addPage(new WizardInitFWConnectPage);
    addPage(new WizardInitFWDownloadAndStoreKey);
}

// Rebuilds the file from the downloaded lines, ending each with a newline: the lines "a" and "b"
// become "a\nb\n". Gives nothing when a character cannot be turned back into the appliance's
// bytes, so that no altered key is written.
std::optional<QByteArray> WizardInitFW::keyFileText(const QStringList &lines)
{
    // The lines are the appliance's bytes as the set decodes them, which give those back.
    if (const std::optional<ApplianceText> text = ApplianceText::of(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')))
        return text->bytes();
    return std::nullopt;
}

// Writes keyLines to the file and returns true only when that worked. An empty reason means
// success; a key that cannot be encoded gets its own reason and no write is tried. On failure the
// wizard stays open with its buttons back on. The progress dialog must exist by now, as the
// failure path hides it.
bool WizardInitFW::storeKey(const QString &file)
{
    // Readable by the user only, also when it replaces a file.
    const std::optional<QByteArray> key = keyFileText(keyLines);
    // The key is a secret: a refusal does not show it.
    if (const QString why = key ? saveLocalFile(file, *key, LocalSave::OwnerOnly)
                                : tr("The key holds a character outside the ISO-8859-2 character set.");
        !why.isEmpty()) {
        // The keys stay on the appliance: the user may try another file.
        progressDialog->hide();
        OwnedMsgBox::critical(this, title, tr("Failed to write the key to the file '%1'.").arg(file) + QLatin1Char(' ') + why);
        button(QWizard::FinishButton)->setEnabled(true);
        button(QWizard::BackButton)->setEnabled(true);
        return false;
    }
    return true;
}

// Finish lands here, but this method does not close the wizard itself: it stores the key, starts
// the removal and returns, and removed() closes the wizard when the removal has ended. Every
// earlier return leaves the wizard open, except the one after the direct call of removed().
void WizardInitFW::accept()
{
    const QString file = field(QStringLiteral("filename")).toString().trimmed();
    // Off while the question and the removal let events through, so that a second Finish cannot
    // start the whole sequence again.
    button(QWizard::FinishButton)->setEnabled(false);
    button(QWizard::BackButton)->setEnabled(false);
    if (QFile::exists(file) || QFile::exists(file + QStringLiteral(".pub"))) {
        const auto answer = OwnedMsgBox::question(
            this, title, tr("The file %1 (or its public part %1.pub) already exists. Overwrite?").arg(file),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            button(QWizard::FinishButton)->setEnabled(true);
            return;
        }
    }
    // After a failed write the earlier dialog is still there, only hidden; a new attempt replaces
    // it.
    delete progressDialog;
    progressDialog = new QProgressDialog(tr("Storing the key as a local file %1").arg(file), QStringLiteral("&Abort"),
                                         0, 0, this);
    Qt::WindowFlags flags = progressDialog->windowFlags();
    progressDialog->setWindowFlags(withoutHelpButton(flags));
    progressDialog->setValue(0);
    progressDialog->setMinimumDuration(150);
    progressDialog->show();
    // The write must come before the removal. The appliance's copy is deleted below, so a failed
    // write has to stop here while that copy still exists.
    if (!storeKey(file))
        return;
    if (!connection)
        std::exit(1);
    // From here until removed(), reject() no longer closes the wizard but asks the removal to
    // stop.
    removing = true;
    // The lost connection is reported as a command that was never sent, so that removed() words
    // the message and closes the wizard on this path as well.
    if (connection->state != SSHConnection::Connected) {
        // A connection that went stays gone (it never reconnects): nothing would be sent.
        removed(CommandEnd(CommandEnd::NotSent, QString(), QString()));
        return;
    }
    progressDialog->setLabelText(tr("Removing the keys from Velkor."));
    progressDialog->show();
    aborted = false;
    // Through the door: its end is confirmed on a new session when this one goes, and an
    // Abort stops it there.
    removal = new ChangingCommand(connection, QString(), keysRemovalForm(), this, this);
    // Both signals are connected before start(), so that no end or Abort can be missed. Abort has
    // an effect only from here on; during the write nothing listens to it.
    connect(removal, &ChangingCommand::ended, this, &WizardInitFW::removed);
    connect(progressDialog, &QProgressDialog::canceled, this, &WizardInitFW::removeAborted);
    removal->start();
}

// Reached from the removal's ended signal or directly from accept() when nothing could be sent; in
// the second case there is no removal object. The closing calls at the end name QDialog on
// purpose: a plain accept() would store the key again. An Abort that came too late, with the
// removal ending in success, still counts as accepted.
void WizardInitFW::removed(const CommandEnd &end)
{
    removing = false;
    // This may run inside a signal of the removal or the progress dialog, so both are deleted
    // later, once control is back in the event loop.
    if (removal)
        removal->deleteLater();
    if (progressDialog)
        progressDialog->deleteLater();
    progressDialog = nullptr;
    const QString file = field(QStringLiteral("filename")).toString().trimmed();
    // The key is stored either way; a key left on the appliance must be removed by hand.
    QString text;
    // The order of the cases matters: the last one takes every end without an exit code that the
    // two before it did not name, and calls the key's fate unknown. An exit code of 0 matches none
    // of them, so the text stays empty and no warning appears.
    if (end.exited() && end.exitCode() != 0)
        text = tr("The key has been stored, but removing it from Velkor failed. Please, remove the files in "
                  "/home/keygen on Velkor manually.\n\n")
               + end.output().join(QLatin1Char('\n'));
    else if (end.kind() == CommandEnd::NotSent)
        text = tr("The key has been stored in the file %1, but the connection to Velkor was lost before the key "
                  "could be removed from Velkor: the key is still there. Please, remove the files in /home/keygen "
                  "on Velkor manually.")
                   .arg(file);
    else if (end.kind() == CommandEnd::Refused)
        text = end.text() + QStringLiteral("\n\n")
               + tr("The key has been stored in the file %1, but it was not removed from Velkor: the key is still "
                    "there. Please, remove the files in /home/keygen on Velkor manually.")
                     .arg(file);
    else if (!end.exited())
        text = end.text() + QStringLiteral("\n\n")
               + tr("The key has been stored in the file %1, but whether it was removed from Velkor is not known: "
                    "it may still be there. Please, look into /home/keygen on Velkor and remove what is left there "
                    "manually.")
                     .arg(file);
    if (!text.isEmpty()) {
        plainWarning(this, title, text);
    }
    // The key is stored: only an Abort that left it on the appliance ends the wizard without it.
    if (aborted && !end.succeeded())
        QDialog::reject();
    else
        QDialog::accept();
}

void WizardInitFW::removeAborted()
{
    // Abort can arrive when the removal has not begun or is already over. Marking it as aborted
    // then would change how removed() closes the wizard.
    if (!removal || !removal->isRunning())
        return;
    // The end follows, and says what became of the key.
    aborted = true;
    // The flag is set before this call, so removed() sees it even if the end is reported at once.
    removal->abort();
}

void WizardInitFW::reject()
{
    // Esc or Cancel while the keys are removed: the removal's own Abort.
    if (removing) {
        // The wizard stays open after this; it closes when the removal reports its end.
        removeAborted();
        return;
    }
    QWizard::reject();
}

// ---- Pages ----------------------------------------------------------------------------------

WizardInitFwHostnamePage::WizardInitFwHostnamePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Connection parameters"));
    setSubTitle(QStringLiteral("Enter the hostname or the IP address of Velkor."));
    withLogo(this);
    auto *layout = new QGridLayout(this);
    // The validator matches the whole text. The first character must be a letter, digit or
    // underscore, and later ones may also be a dash or a dot: "fw-1.lan" passes, "-fw" does not.
    hostnameEdit = new QLineEdit;
    // Qt 6 keeps no validator over the old expressions; this pattern reads the same in both.
    hostnameEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[a-zA-Z0-9_][-a-zA-Z0-9_.]*")), hostnameEdit));
    auto *label = new QLabel(QStringLiteral("&Hostname"));
    label->setBuddy(hostnameEdit);
    layout->addWidget(label, 0, 0);
    layout->addWidget(hostnameEdit, 0, 1);
    layout->setRowStretch(1, 2);
    auto *hint = new QLabel(QStringLiteral(
        "After you press 'Next' button, Velkor GUI will try to connect to Velkor. You will be asked for the initial "
        "password that has been set during the installation of the firwall."));
    hint->setWordWrap(true);
    layout->addWidget(hint, 2, 0, 1, -1);
    // The asterisk makes the field mandatory, so Next stays off while it is empty. The later pages
    // read the host under this name.
    registerField(QStringLiteral("hostname*"), hostnameEdit);
}

WizardInitFWConnectPage::WizardInitFWConnectPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Connecting to Velkor"));
    setSubTitle(QStringLiteral("Connecting to Velkor"));
    withLogo(this);
    auto *layout = new QGridLayout(this);
    statusLabel = new QLabel(QStringLiteral("Connecting to Velkor..."));
    statusLabel->setWordWrap(true);
    progressBar = new QProgressBar;
    progressBar->setRange(0, 0);
    hintLabel = new QLabel(QStringLiteral("Click next to download and store the private key."));
    layout->addWidget(statusLabel, 0, 0);
    layout->addWidget(progressBar, 1, 0);
    layout->setRowStretch(2, 2);
    layout->addWidget(hintLabel, 3, 0);
}

// Runs each time Next leads to this page, so it must also clear what an earlier attempt left: the
// old connection, the reached flag, the bar and the hint.
void WizardInitFWConnectPage::initializePage()
{
    const QString host = field(QStringLiteral("hostname")).toString();
    // A failed attempt leaves the label in rich text; without this the host name would be subject
    // to markup on a retry.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setText(QStringLiteral("Connecting to '%1'...").arg(host));
    const SSHConnectionParameters parameters(host, QStringLiteral("22"), QStringLiteral("keygen"));
    // The old connection goes before the flag is reset and a new one is made, so its end cannot be
    // taken for the new attempt's.
    dropConnection();
    reached = false;
    connection = new SSHConnection(this, 5);
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    progressBar->show();
    hintLabel->hide();
    // All three are connected before connectToHost(), so that an early failure is heard too.
    connect(connection, &SSHConnection::successfullyConnected, this, &WizardInitFWConnectPage::connected);
    connect(connection, &SSHConnection::connectionError, this, &WizardInitFWConnectPage::connectionError);
    connect(connection, qOverload<int>(&SSHConnection::finished), this, &WizardInitFWConnectPage::connectionLost);
    connection->connectToHost(parameters, false, nullptr);
}

WizardInitFWConnectPage::~WizardInitFWConnectPage()
{
    // The connection is a child of the page and would be deleted anyway, but only in the base
    // class destructor, when this class's members are already gone.
    dropConnection();
}

// The end of plink reports to nobody: the page is going or starts another attempt.
void WizardInitFWConnectPage::dropConnection()
{
    if (!connection)
        return;
    disconnect(connection, nullptr, this, nullptr);
    delete connection;
}

// Next follows the live state, not a remembered success. The wizard asks again only on
// completeChanged(), so connected() and connectionLost() both emit it.
bool WizardInitFWConnectPage::isComplete() const
{
    return connection && connection->state == SSHConnection::Connected;
}

void WizardInitFWConnectPage::connected()
{
    // Tells connectionLost() that a later end is a loss, not a failed attempt.
    reached = true;
    emit completeChanged();
    // The range 0 to 0 shows a busy bar; 0 to 1 with the value 1 shows a full one.
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setText(tr("Successfully connected to '%1'.").arg(field(QStringLiteral("hostname")).toString()));
    hintLabel->show();
    if (wizard()) {
        wizard()->button(QWizard::NextButton)->setFocus();
        // The page stays the owner. The wizard uses the same object for the download and the
        // removal, so it must not be dropped while either runs.
        if (auto *init = qobject_cast<WizardInitFW *>(wizard()))
            init->connection = connection;
    }
}

void WizardInitFWConnectPage::connectionLost()
{
    // A connection that never came is said by connectionError().
    if (!connection || !reached || connection->state == SSHConnection::Connected)
        return;
    progressBar->hide();
    // The state has left Connected, so isComplete() now gives false and Next goes off.
    emit completeChanged();
    hintLabel->hide();
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setText(
        tr("The connection to '%1' was lost. Go back to connect again.").arg(field(QStringLiteral("hostname")).toString()));
}

void WizardInitFWConnectPage::connectionError(QString stdErr)
{
    progressBar->hide();
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    // Next is off without a connection, so going back to correct the host is the way on.
    if (wizard())
        wizard()->button(QWizard::BackButton)->setFocus();
    // Rich text is needed for the bold type, which is why the error passes through escapedLines()
    // first.
    statusLabel->setTextFormat(Qt::RichText);
    statusLabel->setText(QStringLiteral("Failed to connect:<br><br><b>") + escapedLines(stdErr.trimmed())
                         + QStringLiteral("</b>"));
}

WizardInitFWDownloadAndStoreKey::WizardInitFWDownloadAndStoreKey(QWidget *parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("Private SSH key"));
    setSubTitle(QStringLiteral("In this step, GUI downloads the private ssh key for connecting to Velkor with the "
                               "root (administrator's) privilegies."));
    withLogo(this);
    auto *layout = new QGridLayout(this);
    statusLabel = new QLabel(QStringLiteral("Downloading the key..."));
    statusLabel->setWordWrap(true);
    progressBar = new QProgressBar;
    fileNameEdit = new QLineEdit;
    fileLabel = new QLabel(QStringLiteral("&Enter the file to store the key to:"));
    fileLabel->setBuddy(fileNameEdit);
    auto *completer = new QCompleter(fileNameEdit);
    auto *files = new QFileSystemModel(fileNameEdit);
    files->setRootPath(QString());
    completer->setModel(files);
    fileNameEdit->setCompleter(completer);
    browseButton = new QPushButton(QStringLiteral("&Browse..."));
    connectNowCheckBox = new QCheckBox(QStringLiteral("&Connect to Velkor now"));
    connectNowCheckBox->setChecked(true);
    layout->addWidget(statusLabel, 0, 0, 1, -1);
    layout->addWidget(progressBar, 1, 0, 1, -1);
    layout->addWidget(fileLabel, 2, 0);
    layout->addWidget(fileNameEdit, 3, 0);
    layout->addWidget(browseButton, 3, 1);
    layout->addWidget(connectNowCheckBox, 4, 0, 1, -1);
    connect(browseButton, &QPushButton::clicked, this, &WizardInitFWDownloadAndStoreKey::browse);
    // Each edit of the name makes the wizard ask isComplete() again, which judges the trimmed
    // text.
    connect(fileNameEdit, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    // accept() and removed() read the path under this name. The asterisk does not decide about
    // Finish here, because isComplete() is overridden and does not call the base version.
    registerField(QStringLiteral("filename*"), fileNameEdit);
    registerField(QStringLiteral("connectNow"), connectNowCheckBox);
}

void WizardInitFWDownloadAndStoreKey::initializePage()
{
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    progressBar->show();
    // Keeps Finish off until keyDownloaded() has a whole key, even though a file name is filled in
    // below.
    downloaded = false;
    initWizard = qobject_cast<WizardInitFW *>(wizard());
    if (!initWizard || !initWizard->connection)
        std::exit(1);
    // Nothing can be entered until the key is there; keyDownloaded() turns these four back on, and
    // only on success.
    fileLabel->setEnabled(false);
    fileNameEdit->setEnabled(false);
    browseButton->setEnabled(false);
    connectNowCheckBox->setEnabled(false);
    statusLabel->setTextFormat(Qt::PlainText);
    // The connection never comes back by itself: a task given to it would wait for good.
    if (initWizard->connection->state != SSHConnection::Connected) {
        connectionLost();
        return;
    }
    statusLabel->setText(QStringLiteral("Downloading the key..."));
    // A missing or unreadable key ends the script with false, so the exit code is not 0 and
    // keyDownloaded() takes its failure path. Otherwise the key is read up to a bound. The test
    // spells out key.ppk while the read uses keyFile, so the two must change together.
    downloadTask = new SSHTaskEnBlock(
        QString(),
        QStringLiteral("if [ ! -r key.ppk ] ; then echo 'SSH key not found.' >&2 ; false ; else ") +
            BoundedRead::pageCommand(keyFile, BoundedRead::stateBound()) + QStringLiteral(" ; fi"),
        this, false);
    connect(downloadTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
            &WizardInitFWDownloadAndStoreKey::keyDownloaded);
    // Suggests a name in the user's home: the host fw1 gives velkor_fw1_key.ppk.
    fileNameEdit->setText(QDir::homePath() + QLatin1Char('/')
                          + tr("velkor_%1_key.ppk").arg(field(QStringLiteral("hostname")).toString()));
    initWizard->connection->addTask(downloadTask);
}

// Called when the connection is already gone on entering the page, or when the download's session
// ended without an exit code. The downloaded flag stays false, so only Cancel is left.
void WizardInitFWDownloadAndStoreKey::connectionLost()
{
    progressBar->hide();
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setText(tr("The connection to Velkor was lost before the key was downloaded: nothing was downloaded, "
                            "the key is still on Velkor. Cancel the wizard and start it again."));
    if (wizard()) {
        wizard()->button(QWizard::FinishButton)->setEnabled(false);
        wizard()->button(QWizard::CancelButton)->setFocus();
    }
}

void WizardInitFWDownloadAndStoreKey::keyDownloaded(QStringList lines, int retCode)
{
    // A lost session is no answer of the appliance's.
    if (downloadTask && !downloadTask->exited()) {
        connectionLost();
        return;
    }
    progressBar->hide();
    // Read bounded: a refusal says why in its place; no part of a key is shown.
    const QStringList read = BoundedRead::textLines(lines);
    const BoundedRead::Outcome outcome = BoundedRead::judge(read, retCode, BoundedRead::stateBound());
    if (outcome == BoundedRead::Read) {
        // Kept as decoded lines; keyFileText() turns them back into bytes when the key is stored.
        initWizard->keyLines = read;
        downloaded = true;
        statusLabel->setText(QStringLiteral("The private key has been successfully downloaded."));
        fileLabel->setEnabled(true);
        fileNameEdit->setEnabled(true);
        fileNameEdit->setFocus();
        browseButton->setEnabled(true);
        connectNowCheckBox->setEnabled(true);
        // Must follow the downloaded flag, which isComplete() reads. With the suggested name still
        // in place, Finish is available at once.
        emit completeChanged();
        return;
    }
    // There are two kinds of failure. An exit code of 0 with a reading judged incomplete shows
    // only the refusal; any other code, such as 1 for a missing key, shows the lines that came
    // back, escaped for the rich text.
    statusLabel->setTextFormat(Qt::RichText);
    // A key cut at its bound (one grown after its count) is not shown: only its refusal.
    const QString said = retCode == 0 ? BoundedRead::refusal(outcome, keyFile, BoundedRead::stateBound())
                                      : lines.join(QLatin1Char('\n'));
    statusLabel->setText(QStringLiteral("Failed to downlad the key:<br><br><b>") + escapedLines(said) +
                         QStringLiteral("</b>"));
    if (wizard())
        wizard()->button(QWizard::FinishButton)->setEnabled(false);
}

bool WizardInitFWDownloadAndStoreKey::isComplete() const
{
    // Trimmed as in accept(), so a name made of spaces alone does not count.
    return downloaded && !fileNameEdit->text().trimmed().isEmpty();
}

void WizardInitFWDownloadAndStoreKey::browse()
{
    const QString chosen =
        askSaveFileName(this, QStringLiteral("Private ssh key file"), fileNameEdit->text(), QStringLiteral("*.ppk"));
    // A cancelled dialog or a blank name leaves the present entry as it is.
    if (!chosen.isNull() && !chosen.trimmed().isEmpty()) {
        fileNameEdit->setText(chosen.trimmed());
        emit completeChanged();
    }
}

// The command is fixed text with nothing from the user in it, and it comes with the directory it
// touches. The pattern empties /home/keygen but keeps the directory itself. With -f, rm also
// succeeds when there is nothing to delete, so running it again does no harm. The messages in
// removed() name the same path.
ChangeForm WizardInitFW::keysRemovalForm()
{
    return {QStringLiteral("rm -rf /home/keygen/*"), {Touched::file(QStringLiteral("/home/keygen"))}};
}
