/*
 * Collects the settings of a certificate authority and its certificates on wizard pages and turns
 * them into one mkcert.sh command for the appliance. Page 0 describes the authority, and each
 * later page, created on demand, one certificate. Pages and wizard exchange values through wizard
 * fields whose names end in the page's id or in "_ca", and through the shared-file sections the
 * pages create. Finish validates the pages in order, builds the command, asks for confirmation and
 * starts it; accept() then returns, and generated() later handles the end and closes the wizard or
 * leaves it open for another try.
 */
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/wizards/certswizard.h"

#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/wizards/certwizard.h"
#include "runtime/qt/codec.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegExp>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
// Doubles as a marker: setFileLabel() recognises "nothing chosen" by comparing with this exact
// text, so the functions that make a label's text must return this constant and not a similar
// string.
const QString noFile = QStringLiteral("<font style='color: red'>No file selected!</font>");

// A file's label beside its button: the red "none", or the name as it is, in plain text with
// each "&" doubled (the label is its button's buddy, where one "&" marks a mnemonic).
void setFileLabel(QLabel *label, const QString &text)
{
    // The format is set again with each text because one label changes from the red marker to a
    // file name: a file called "<b>x.pem" then shows its characters instead of being read as
    // markup.
    const bool none = text == noFile;
    label->setTextFormat(none ? Qt::RichText : Qt::PlainText);
    label->setText(none ? text : withoutMnemonics(text));
}

// A file's label before a file is chosen.
QLabel *fileLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    setFileLabel(label, noFile);
    return label;
}

const QString defaultFormat = QStringLiteral("Use default (%1)");

// An address tells apart objects that live at the same time, but a later object can get the same
// one. Names built from it are therefore dropped when the wizard ends (see removeNewFiles() in
// generated() and reject()).
QString hex(const void *address)
{
    return QString::number(quintptr(address), 16);
}

// "/etc/ssl/ca.pem" has its last "/" at 8, so mid(9) gives "ca.pem". A name without "/" gives
// index -1 and comes back whole; a path that ends in "/" gives an empty name.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Gives an empty name for a null item, an item without a node and a node without a string, so
// callers can join the result into a label without testing first.
QString sectionNameOf(TIGCMLCfg *item)
{
    return item && item->node && item->node->string ? from8bit(item->node->string.get()) : QString();
}

// Two shared-file sections behind the last visible one of the system, or first in it.
bool createSectionPair(GCMLWizard *w, const QString &first, const QString &second, QPointer<TIGCMLCfg> &one,
                       QPointer<TIGCMLCfg> &two)
{
    TIGCMLCfg *parent = w->systemNode;
    if (!parent)
        return false;
    TIGCMLCfg *last = parent->childOfTypes({QStringLiteral("shared-file")});
    one = last ? w->createNode(last, QStringLiteral("shared-file"), first, 4)
               : w->createNode(parent, QStringLiteral("shared-file"), first, 1);
    // The second section is placed relative to the first one, which keeps the pair together in the
    // configuration. When the first could not be created, no second is tried and the caller gets
    // false.
    two = one ? w->createNode(one, QStringLiteral("shared-file"), second, 4) : nullptr;
    return one && two;
}

QString failure(const char *page)
{
    return QStringLiteral("Certificate generation wizard could not create all the needed items in the ")
           + QString::fromLatin1(page)
           + QStringLiteral(" page! Start the wizard with valid configuration in order to avoid this error.");
}

// The shell's printf format that writes BYTES as they are: every byte an octal escape, so
// that no quoting, character set or line of the command can change them.
QString printfFormat(const QByteArray &bytes)
{
    // "A%" becomes "\101\045": the percent sign arrives as an escape too, so printf sees no
    // conversion in it. The cast through uchar matters for bytes above 127: 0xE9 gives "\351",
    // where a signed char would turn into a huge number with far more digits.
    QString format;
    for (const char byte : bytes)
        format += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    return format;
}

// A passphrase file's name on the appliance nobody can guess beforehand.
QString passphraseFileName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QStringLiteral("/tmp/VelkorGUItmp-passphrase.");
    // The array holds 62 letters and digits plus its terminating zero, and bounded(62) returns 0
    // to 61, so the zero is never picked. The system generator draws from the operating system's
    // random source, not from a seed that could be repeated.
    for (int i = 0; i < 16; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return name;
}

}  // namespace

// The option letter has two uses: it is the script's option ("-o") and the start of the wizard
// field's name ("o_0", "o_1"). Case counts, as "c" is the common name and "C" the country. The
// table's order is also the order of the rows on the pages and of the words in the command, and
// its default values end the search in inheritedDefault().
const CertSubjectField *certSubjectFields()
{
    // Built once and kept for the process: every page shares the validators.
    static const CertSubjectField fields[certSubjectFieldCount] = {
        {QLatin1Char('c'), QStringLiteral("<b>Common Name</b>"),
         QStringLiteral("Common name of the owner of the certificate. Web servers usually show their address in the "
                        "common name, e.g. '*.example.org'."),
         QStringLiteral("Velkor CA"), nullptr},
        {QLatin1Char('d'), QStringLiteral("Expires in (days)"),
         QStringLiteral("Number of days in which the certificate expires, (1 - 10000)"), QStringLiteral("3650"),
         new QIntValidator(1, 10000)},
        {QLatin1Char('o'), QStringLiteral("Organization name"),
         QStringLiteral("Name of the organization owning the certificate."), QStringLiteral("Example Organization"),
         nullptr},
        {QLatin1Char('u'), QStringLiteral("Organization unit"),
         QStringLiteral("Unit in the organization owning the certificate."),
         QStringLiteral("Velkor Certificate Management"), nullptr},
        {QLatin1Char('e'), QStringLiteral("E-mail"), QStringLiteral("E-mail of the certified organization."),
         QStringLiteral("ca@example.org"), nullptr},
        {QLatin1Char('C'), QStringLiteral("Country name (shortcut)"), QStringLiteral("Two letter shortcut of the country."),
         QStringLiteral("GB"), new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Z]{2}")))},
        {QLatin1Char('s'), QStringLiteral("State or province"),
         QStringLiteral("Whole name of the state or the province."), QStringLiteral("England"), nullptr},
        {QLatin1Char('l'), QStringLiteral("City"), QStringLiteral("Name of the locality of the certificate owner."),
         QStringLiteral("London"), nullptr},
    };
    return fields;
}

// ---------------------------------------------------------------------------------------
// The wizard

GCMLGenCertsWizard::GCMLGenCertsWizard(QWidget *parent) : GCMLWizard(parent)
{
    wizardName = QStringLiteral("Certificate authority and certificates generation wizard");
    setWindowTitle(wizardName);
    // Wide enough that the header shows the whole subtitle.
    resize(720, 620);
    finalQuestion.clear();
    // The framework's own Next and Finish buttons are left out. The first custom button goes
    // forward and creates a page when there is none to go to; the second one finishes. Both arrive
    // in buttonClicked().
    setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::BackButton, QWizard::CustomButton1,
                     QWizard::CustomButton2, QWizard::CancelButton});
    setOption(QWizard::HaveCustomButton1, true);
    setOption(QWizard::HaveCustomButton2, true);
    setButtonText(QWizard::CustomButton1, QStringLiteral("&New certificate >"));
    setButtonText(QWizard::CustomButton2, QStringLiteral("&Finish"));
    if (auto *next = qobject_cast<QPushButton *>(button(QWizard::CustomButton1)))
        next->setDefault(true);
    // Without this option QWizard resets a page's fields when the user goes Back from it, and the
    // typed subject and chosen files of that certificate would be lost.
    setOption(QWizard::IndependentPages, true);
    // Also in the error state, behind the error page, where it builds nothing.
    appendPage(new GCMLGenCertsCAPage(this));
    connect(this, &QWizard::customButtonClicked, this, &GCMLGenCertsWizard::buttonClicked);
    connect(this, &QWizard::currentIdChanged, this, &GCMLGenCertsWizard::pageChanged);
    // Zero means that there is only the authority's page. Certificate pages take the ids 1 to
    // lastCertificateId without a gap; accept() and the "2/3" titles rely on that.
    lastCertificateId = 0;
    finishing = false;
}

// The key of one file is this prefix and the address of its section, so the prefix alone covers
// all the files of this wizard. The closing underscore keeps addresses of different length apart:
// "wiz_55d_" does not begin "wiz_55d0_".
QString GCMLGenCertsWizard::newFilePrefix() const
{
    return QStringLiteral("wiz_") + hex(this) + QLatin1Char('_');
}

void GCMLGenCertsWizard::buttonClicked(int which)
{
    // The command of a run is already built, so a page added now would not be part of it.
    if (running)
        return;
    if (which == QWizard::CustomButton1) {
        // No next page means that the current one is the last. It is validated before the new page
        // is created: next() validates as well, but only after setPage(), and a refusal there
        // would leave an unwanted page behind.
        if (nextId() == -1) {
            auto *current = qobject_cast<GCMLGenCertsWizardPage *>(currentPage());
            if (!current || !current->validatePage())
                return;
            const int id = currentId() + 1;
            setPage(id, new GCMLGenCertsCertificatePage(this, id));
            // The framework's Finish and Cancel walk the pages up to pageCount.
            pageCount = qMax(pageCount, id + 1);
            // Set before next(), because next() leads through pageChanged() to the new page's
            // pageEntered(), which puts this number into the title. Set afterwards, the second
            // certificate would be announced as "2/1".
            lastCertificateId = id;
            next();
        } else {
            // Brings the title and the inherited defaults up to date before the page is shown.
            // pageChanged() calls pageEntered() once more after the switch; it computes both anew
            // from the fields, so the second call gives the same result.
            if (auto *following = qobject_cast<GCMLGenCertsWizardPage *>(page(nextId())))
                following->pageEntered();
            next();
        }
    } else if (which == QWizard::CustomButton2) {
        // Tells the pages' validatePage() that accept() is asking, so that they leave out warnings
        // which accept() replaces by one naming the page. The flag covers the synchronous part
        // only; while the script runs, the running flag holds the wizard.
        finishing = true;
        accept();
        finishing = false;
    }
}

// Runs after each change of page, Back included, since going back changes whether a next page
// exists and may have changed values that later pages inherit.
void GCMLGenCertsWizard::pageChanged(int id)
{
    setButtonText(QWizard::CustomButton1,
                  nextId() == -1 ? QStringLiteral("&New certificate >") : QStringLiteral("&Next >"));
    // An id without a page, such as the -1 QWizard uses for "no page", gives a null pointer here,
    // and the cast passes it on as null.
    if (auto *entered = qobject_cast<GCMLGenCertsWizardPage *>(page(id)))
        entered->pageEntered();
}

QStringList GCMLGenCertsWizard::subjectWords(int id) const
{
    QStringList words;
    const CertSubjectField *fields = certSubjectFields();
    for (int i = 0; i < certSubjectFieldCount; ++i) {
        const QString value = field(QString(fields[i].option) + QLatin1Char('_') + QString::number(id)).toString();
        if (!value.isEmpty())
            words << QStringLiteral("-") + fields[i].option << shellDoubleQuote(value);
    }
    return words;
}

// Builds the whole command from its arguments alone, without reading a field or widget. For a new
// authority with a kept key and one certificate the words run: mkcert.sh -g directory -F
// certificate -K key, the authority's subject, then -S certificate -k key and that certificate's
// subject. The authority's files are bare names inside the directory, those of the certificates
// full paths.
ChangeForm GCMLGenCertsWizard::generationForm(bool generate, const QString &directory, const QString &caCertificate,
                                              const QString &caKey, bool removeCa, const QString &passphraseFile,
                                              const QByteArray &passphrase, const QStringList &caSubject,
                                              const QList<Certificate> &certificates)
{
    QStringList words{QStringLiteral("mkcert.sh")};
    words << (generate ? QStringLiteral("-g") : QStringLiteral("-a")) << shellDoubleQuote(directory);
    words << QStringLiteral("-F") << shellDoubleQuote(caCertificate);
    words << QStringLiteral("-K") << shellDoubleQuote(caKey);
    if (removeCa)
        words << QStringLiteral("-r");
    // An empty file name stands for "no passphrase". The command line carries just the name of the
    // file; the passphrase itself is written by the prefix added further down.
    if (!passphraseFile.isEmpty())
        words << QStringLiteral("-p") << QStringLiteral("-P") << shellDoubleQuote(passphraseFile);
    // The authority and the certificates use the same subject letters, so only the position tells
    // whose they are: these come before the first -S, and each certificate's follow its own -S.
    // Moving them would give one certificate's subject to another.
    words << caSubject;
    // What the script writes: the CA's directory (named for the user) and each certificate's
    // files (its words say them).
    QList<Touched> touched;
    for (const Certificate &made : certificates) {
        words << QStringLiteral("-S") << shellDoubleQuote(made.certificate);
        touched << Touched::file(made.certificate).unnamed();
        if (!made.key.isEmpty()) {
            words << QStringLiteral("-k") << shellDoubleQuote(made.key);
            touched << Touched::file(made.key).unnamed();
        }
        if (made.client)
            words << QStringLiteral("-b");
        words << made.subject;
    }
    Touched authority = Touched::file(directory);
    authority.words = QStringLiteral("the Certificate Authority in %1 and its certificates").arg(directory);
    touched.prepend(authority);
    // Taken before the passphrase prefix is added. This text goes into the form beside the real
    // command, and it names the passphrase file but holds none of the passphrase's bytes.
    const QString runText = words.join(QLatin1Char(' '));
    QString command = runText;
    if (!passphraseFile.isEmpty()) {
        // The passphrase lives on the appliance only inside this command: written by it (the
        // owner's alone, never over a file that is there) and removed by its shell's trap
        // however it ends, a lost session or a client that died too. No command before or
        // after it can leave the file behind.
        const QString file = shellDoubleQuote(passphraseFile);
        // The removal trap is set before the file exists, and the second trap turns a signal into
        // an exit, which sets off the first. The parentheses keep umask and set -C away from
        // mkcert.sh. The file name is quoted for rm and, with it, once more as the trap's
        // argument. For the passphrase "a1" printf gets '\141\061'; backslashes and digits cannot
        // end its single quotes.
        command = QStringLiteral("trap ") + shellQuote(QStringLiteral("rm -f ") + file)
                  + QStringLiteral(" EXIT; trap 'exit 1' HUP INT TERM PIPE; ( umask 077 && set -C && printf '")
                  + printfFormat(passphrase) + QStringLiteral("' > ") + file + QStringLiteral(" ) || exit 1; ")
                  + command;
    }
    return {{command}, runText, touched};
}

// Locks the wizard for the time of a run and opens it again. It must be called with false before
// reject() is used, because reject() does nothing while the running flag is set.
void GCMLGenCertsWizard::setRunning(bool on)
{
    running = on;
    for (QWizard::WizardButton which : {QWizard::CustomButton1, QWizard::CustomButton2, QWizard::BackButton,
                                        QWizard::CancelButton})
        if (QAbstractButton *b = button(which))
            // Back again only where there is a page to go back to, as before the run.
            b->setEnabled(!on && (which != QWizard::BackButton || visitedIds().size() > 1));
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Finish only starts the work: on success this method returns with the dialog still open and the
// script running. The base class's accept(), which ends the wizard, is called from generated()
// after exit code 0.
void GCMLGenCertsWizard::accept()
{
    // A second Finish while the script runs would queue a second run.
    if (running)
        return;
    QString remote;
    QByteArray passphrase;
    int certificates = 0;
    bool generate = false;
    QStringList caSubject;
    QList<Certificate> made;
    // All the pages are checked again, not just the one on show, because the user can go Back,
    // change something and press Finish from there. The first page that fails stops the loop, and
    // nothing has been sent by then.
    for (int id = 0; id <= lastCertificateId; ++id) {
        auto *p = qobject_cast<GCMLGenCertsWizardPage *>(page(id));
        if (!p || !p->validatePage()) {
            // Page 0 is called "authority"; page 2 of 3 is called "2/3", the same numbers as in
            // that page's title.
            const QString which = id == 0 ? QStringLiteral("authority")
                                          : QString::number(id) + QLatin1Char('/') + QString::number(lastCertificateId);
            RichMessageBox::warning(this, boxTitle,
                                    QStringLiteral("The <b>%1 certificate</b> settings are not valid, please correct the "
                                                   "error before finishing the wizard!")
                                        .arg(which),
                                    QMessageBox::Ok);
            return;
        }
        if (id == 0) {
            auto *ca = qobject_cast<GCMLGenCertsCAPage *>(p);
            generate = field(QStringLiteral("generate_ca")).toBool();
            // Only inside the run's own command: never in a file of the workstation, on a
            // command line or in a log. The page refused one the set cannot hold.
            const std::optional<ApplianceText> secret = ApplianceText::of(ca ? ca->passphraseInUse() : QString());
            if (!secret)
                return;
            passphrase = secret->bytes();
            // Without a passphrase the name stays empty, and generationForm() then adds neither
            // the -p and -P words nor the commands that write and remove the file.
            if (!passphrase.isEmpty())
                remote = passphraseFileName();
            // An authority that exists already has its subject in its certificate, so caSubject
            // stays empty for it, in step with the disabled subject box on the page.
            if (generate)
                caSubject = subjectWords(0);
        } else if (!field(QStringLiteral("omit_") + QString::number(id)).toBool()) {
            // An omitted page passes validatePage() without any files and adds nothing here. It
            // still keeps its id, so the pages after it are read under their own numbers.
            made << Certificate{field(QStringLiteral("certificate_") + QString::number(id)).toString(),
                                field(QStringLiteral("key_") + QString::number(id)).toString(),
                                field(QStringLiteral("client_") + QString::number(id)).toBool(), subjectWords(id)};
            ++certificates;
        }
    }
    const ChangeForm form = generationForm(generate, field(QStringLiteral("directory_ca")).toString(),
                                           field(QStringLiteral("certificate_ca")).toString(),
                                           field(QStringLiteral("key_ca")).toString(),
                                           field(QStringLiteral("remove_ca")).toBool(), remote, passphrase, caSubject,
                                           made);
    // Each typed part was refused in its own row; anything else the appliance's set cannot
    // carry stops the run here (the passphrase goes as octal escapes, never named).
    if (const QString character = firstUnsendableCharacter(form.command()); !character.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, boxTitle,
                        QStringLiteral("Velkor GUI cannot send the certificate generation command to Velkor: its "
                                       "character %1 is outside the ISO-8859-2 character set.")
                            .arg(unsendableCharacterWords(character)),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        return;
    }
    // The question turns the event loop, and the wizard may be deleted meanwhile. The condition
    // therefore looks at self after the answer and before any member is used, even when the answer
    // was Yes.
    const QPointer<GCMLGenCertsWizard> self(this);
    if (OwnedMsgBox::question(this, boxTitle,
                              QStringLiteral("Do you really want to generate the Certificate Authority and %1 server "
                                             "certificates?")
                                  .arg(certificates),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes
        || !self)
        return;
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    SSHConnection *connection = files ? files->connection() : nullptr;
    if (!connection)
        return;
    // A run whose session went may still write the same files. The look turns the event
    // loop: a wizard cancelled meanwhile is refused too, and sends nothing.
    if (ChangingCommand::refuse(connection, form.touched, this) || !self)
        return;
    runCommands = form.commands;
    // Left from an earlier try, after which the user chose to return to the wizard. deleteLater()
    // lets a handler of that object which is still on the stack return before the object goes.
    if (generation)
        generation->deleteLater();
    generation = new ChangingCommand(connection, QString(), form, this, this);
    // The order of these steps matters. The signal is connected and the wizard locked before
    // start(), so that an end reported from within start() is not missed, and its
    // setRunning(false) is not overwritten by a late setRunning(true).
    connect(generation, &ChangingCommand::ended, this, &GCMLGenCertsWizard::generated);
    setRunning(true);
    generation->start();
}

void GCMLGenCertsWizard::generated(const CommandEnd &end)
{
    // Three ends are told apart: the exit was not seen, the script failed, or it succeeded. The
    // exit code and output are used only after this test, since without an exit they answer
    // nothing.
    if (!end.exited()) {
        // The session went, not necessarily the script: no error, and no second run beside it.
        setRunning(false);
        if (!GCMLGenCertWizard::tellUnseenEnd(end,
                                              QStringLiteral("Do you want to return back to the wizard and start the "
                                                             "generation again later?"),
                                              this)) {
            // The user has just declined to return to the wizard. The running flag is already
            // cleared above; otherwise reject() would return at once and the window would stay.
            errorState = true;
            reject();
        }
        return;
    }
    const QStringList output = end.output();
    setRunning(false);
    if (end.exitCode() != 0) {
        // Plain text: the script's words are shown as they are.
        const QString cause = QStringLiteral("The certificate generation tool returned: \n") + output.join(QLatin1Char('\n'));
        QMessageBox box(QMessageBox::Warning, boxTitle,
                        QStringLiteral("Error occured while generating the certificates. Do you want to return back to "
                                       "the wizard and modify the settings? \n\n ")
                            + cause,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        if (execOwned(box) != QMessageBox::Yes) {
            errorState = true;
            reject();
        }
        // After Yes the wizard stays open with its fields as they were, and the next Finish
        // validates them again and builds a new command.
        return;
    }
    // Asked for again instead of being kept from accept(): the run took its time, and the manager
    // may be gone by now. Null is handled at both uses below.
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (RichMessageBox::information(this, boxTitle,
                                    QStringLiteral("The Certificate Authority and all the server certificates were "
                                                   "successfully generated.<br><br>Do you want to save the certificate of "
                                                   "the Certificate Authority to your computer?"),
                                    QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes) {
        const QString certificate = field(QStringLiteral("certificate_ca")).toString();
        // Goes into the download as the bare file name and is read again afterwards. A null string
        // then means a cancelled save dialog, so the test is isNull(): a failure that leaves a
        // name behind still brings the warning.
        QString localName = certificate;
        // Cancelled in the save dialog (no name left), the download did not fail.
        if (!files
            || (!RemoteFilesManager::download(files->connection(),
                                              field(QStringLiteral("directory_ca")).toString() + QLatin1Char('/')
                                                  + certificate,
                                              localName, QString(), QString(), true, this)
                && !localName.isNull()))
            OwnedMsgBox::warning(this, boxTitle,
                                 QStringLiteral("GUI was not able to download the certificate of the CA from Velkor."));
    }
    // Drops the entries that selectSharedFile() made under this wizard's prefix, whether or not
    // the user saved the certificate. reject() does the same for a cancelled wizard.
    if (files)
        files->removeNewFiles(newFilePrefix());
    GCMLWizard::accept();
}

void GCMLGenCertsWizard::reject()
{
    // Esc and the close button wait for the script like the disabled Cancel.
    if (running)
        return;
    // The base class may keep the wizard open, and this shows whether it did. QDialog::Rejected is
    // 0, which is also a dialog's initial result, so without the -1 a refused cancel could not be
    // told from a real one.
    setResult(-1);
    GCMLWizard::reject();
    if (result() != QDialog::Rejected)
        return;
    if (RemoteFilesManager *files = GCMLWidget::remoteFiles())
        files->removeNewFiles(newFilePrefix());
    // Reached only once the base has closed the dialog. While the wizard stays open, its first
    // page still needs both sections for its labels and choosers.
    caCertItem = nullptr;
    caKeyItem = nullptr;
}

// ---------------------------------------------------------------------------------------
// The page base

GCMLGenCertsWizardPage::GCMLGenCertsWizardPage(QWidget *parent) : GCMLWizardPage(parent) {}

// Null while the page belongs to no wizard, or to one of another class. The methods that use it
// test for that.
GCMLGenCertsWizard *GCMLGenCertsWizardPage::certsWizard() const
{
    return qobject_cast<GCMLGenCertsWizard *>(wizard());
}

bool GCMLGenCertsWizardPage::validatePage()
{
    // Both flags are set by the pages' select methods after a successful choice. They are never
    // cleared here, so cancelling a later chooser leaves the earlier choice valid.
    if (certificateSelected && keySelected)
        return GCMLWizardPage::validatePage();
    // During Finish the page only answers false, and accept() shows a single box that says which
    // page is meant. On the way to the next page no such box follows, so the page gives its own
    // warning.
    GCMLGenCertsWizard *w = certsWizard();
    if (w && w->finishing)
        return false;
    OwnedMsgBox::warning(this, boxTitle,
                         QStringLiteral("You need to select the certificate and private key files to proceed to the "
                                        "next certificate!"),
                         QMessageBox::Ok);
    return false;
}

// Checks the subject texts of one page before they become part of the command. It stops at the
// first field the appliance's character set cannot carry, warns and marks the character in its
// editor, so the user corrects one field at a time.
bool GCMLGenCertsWizardPage::subjectSendable(int id)
{
    GCMLGenCertsWizard *w = certsWizard();
    const CertSubjectField *fields = certSubjectFields();
    for (int i = 0; w && i < certSubjectFieldCount; ++i) {
        const QString name = QString(fields[i].option) + QLatin1Char('_') + QString::number(id);
        const QString value = w->field(name).toString();
        QString label = fields[i].label;
        // The labels contain markup for the page: "<b>Common Name</b>" becomes "Common Name", and
        // the plain-text warning speaks of "The Common Name" without tags.
        label.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        const QString refusal = unsendableTextRefusal(QStringLiteral("The ") + label, value);
        if (refusal.isEmpty())
            continue;
        plainWarning(this, boxTitle, refusal);
        markRefusedCharacter(qobject_cast<QLineEdit *>(fieldWidget(name)), firstUnsendableCharacter(value));
        return false;
    }
    return true;
}

// Lets the user choose a remote file for a section and stores it in the section's "path" node.
// True means that the path is stored, and callers then read it back with sharedFilePath(). The
// caller's startPath may be changed on the way. False covers a cancelled chooser, a refused rename
// and a missing wizard, item or manager.
bool GCMLGenCertsWizardPage::selectSharedFile(TIGCMLCfg *item, const QString &typeLabel, QString &startPath,
                                              bool navigation)
{
    GCMLGenCertsWizard *w = certsWizard();
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!w || !item || !files)
        return false;
    // Only the two authority sections can stand for files that exist already, and only while
    // "generate" is off. In every other case the script will write the file, so the chooser is
    // opened for a destination.
    const bool existingCa = !w->field(QStringLiteral("generate_ca")).toBool()
                            && (item == w->caCertItem || item == w->caKeyItem);
    const bool destination = !existingCa;
    // The name is asked for only where the section is to be seen in the configuration. An existing
    // authority's sections are hidden, and so is the key's when the script removes the key. A
    // refused rename ends the selection before a chooser opens.
    if (!existingCa && !(item == w->caKeyItem && w->field(QStringLiteral("remove_ca")).toBool())
        && !item->rename(typeLabel))
        return false;
    // A start that ends in "/" is a directory: the chooser types no name of its own then (a
    // directory's last part would be taken for the file's name).
    if (item == w->caKeyItem) {
        // The key lies in the CA's directory: its own name there, or none.
        const QString directory = w->field(QStringLiteral("directory_ca")).toString();
        // The "/" in the comparison keeps a neighbour out: with the directory "/etc/ssl/ca", the
        // path "/etc/ssl/ca-old/key.pem" would match without it. As it does not match, the chooser
        // starts at "/etc/ssl/ca/".
        if (!directory.isEmpty() && !startPath.startsWith(directory + QLatin1Char('/')))
            startPath = directory + QLatin1Char('/');
    }
    // With no path so far the chooser starts from the remembered remote directory. It is kept
    // under the same "RemoteDir" name that setLastDir() uses after a choice, so one choice leads
    // to the next.
    if (startPath.trimmed().isEmpty()) {
        startPath.clear();
        RemoteFilesManager::lastDir(startPath, QStringLiteral("RemoteDir"));
    }
    SelectRemoteFile chooser(startPath, files->connection(), this, navigation, destination, QRegExp(), QRegExp());
    // A name the configuration cannot hold is refused in the chooser, before anything runs on
    // Velkor.
    chooser.setPathCheck(fileNameRefusal);
    if (execOwned(chooser) != QDialog::Accepted)
        return false;
    const QString chosen = chooser.selectedPath();
    RemoteFilesManager::setLastDir(chosen, QStringLiteral("RemoteDir"));
    // A hidden section is shown while its path is written and hidden again below, also when the
    // path node could not be made. The selection thus never changes the visibility that the check
    // boxes decided.
    const bool hidden = item->isHidden();
    if (hidden)
        item->setVisible(true);
    // A file still to be generated is not on the appliance yet, so it is registered as new. The
    // section's address in the key gives each section an entry of its own under the wizard's
    // prefix.
    if (destination && !files->contains(chosen))
        files->setNewFile(w->newFilePrefix() + hex(item), chosen);
    bool created = false;
    TIGCMLCfg *path = w->findOrCreateNode(item, QStringLiteral("path"), created);
    if (path)
        setElemValue(path, "name", cmlQuoted(chosen), 0);
    if (hidden)
        item->setVisible(false);
    return path != nullptr;
}

// ---------------------------------------------------------------------------------------
// The CA page

void GCMLGenCertsCAPage::createContents()
{
    setupPage(QStringLiteral("Certificate Authority settings"),
              QStringLiteral("Define the Certification authority, that will be generated on Velkor. In the following "
                             "steps you can define server certificates to be created and signed signed by the CA "
                             "defined on this page."),
              QString());
    GCMLGenCertsWizard *w = certsWizard();
    // Both sections are kept in the wizard, not in the page, because the shared selectSharedFile()
    // compares with them and reject() clears them. On failure the page shows only the error and
    // none of the widgets below are made.
    if (!w || !createSectionPair(w, QStringLiteral("CA-CERT"), QStringLiteral("CA-KEY"), w->caCertItem, w->caKeyItem)) {
        showError(failure("certification authority"));
        return;
    }
    headerLabel = new QLabel(QStringLiteral("<h2>Certification authority</h2>"), this);
    headerLabel->setTextFormat(Qt::RichText);
    grid->addWidget(headerLabel, grid->rowCount(), 0, 1, 2);
    QCheckBox *generate = addCheckBoxField(
        QStringLiteral("generate_ca"), grid, QStringLiteral("Generate the Certification Authority"),
        QStringLiteral("If checked, new CA is generated in the specified dir. If not checked then the whole CA "
                       "(certificate, private key, index.txt and serial files) needs to exist in the specified dir."),
        true);
    QCheckBox *remove = addCheckBoxField(
        QStringLiteral("remove_ca"), grid, QStringLiteral("Remove the CA private key after sign"),
        QStringLiteral("Removes the CA private key so that it cannot be used to sign more certificates "
                       "(recommended)."),
        true);
    connect(remove, &QCheckBox::toggled, this, &GCMLGenCertsCAPage::removeKeyChanged);
    connect(generate, &QCheckBox::toggled, this, &GCMLGenCertsCAPage::caGenerateChanged);

    auto *certificateButton = new QPushButton(QStringLiteral("Select certificate"), this);
    auto *keyButton = new QPushButton(QStringLiteral("Select private key"), this);
    certificateLabel = fileLabel(this);
    keyLabel = fileLabel(this);
    certificateLabel->setBuddy(certificateButton);
    keyLabel->setBuddy(keyButton);
    // These three editors are never shown. They exist because a wizard field needs a widget to
    // hold its value: the select methods write the chosen names into them, and accept() reads them
    // back with field().
    certificatePathEdit = new QLineEdit(this);
    keyPathEdit = new QLineEdit(this);
    directoryEdit = new QLineEdit(this);
    for (QLineEdit *hiddenEdit : {certificatePathEdit, keyPathEdit, directoryEdit})
        hiddenEdit->hide();
    registerField(QStringLiteral("certificate_ca"), certificatePathEdit);
    registerField(QStringLiteral("key_ca"), keyPathEdit);
    registerField(QStringLiteral("directory_ca"), directoryEdit);

    QLabel *directory = addValueLabelRow(grid, QStringLiteral("Certificate Authority directory"),
                                         QStringLiteral("No directory selected, select a certificate first"));
    directory->setTextFormat(Qt::PlainText);
    connect(directoryEdit, &QLineEdit::textChanged, directory, &QLabel::setText);
    int row = grid->rowCount();
    grid->addWidget(certificateButton, row, 0);
    grid->addWidget(certificateLabel, row, 1);
    grid->addWidget(keyButton, row + 1, 0);
    grid->addWidget(keyLabel, row + 1, 1);
    connect(certificateButton, &QPushButton::clicked, this, &GCMLGenCertsCAPage::selectCertificate);
    connect(keyButton, &QPushButton::clicked, this, &GCMLGenCertsCAPage::selectKey);

    QGridLayout *passphrase = addGroupBox(grid, QStringLiteral("Protect the CA with passphrase"));
    passphraseGroup = qobject_cast<QGroupBox *>(passphrase->parentWidget());
    // Hidden at first because "remove the key" starts checked: a key that is deleted after signing
    // needs no passphrase. removeKeyChanged() decides about it from then on.
    passphraseGroup->hide();
    passphraseGroup->setCheckable(true);
    passphraseGroup->setChecked(true);
    QLineEdit *pw = addLineEditField(QStringLiteral("pw_ca"), passphrase, QStringLiteral("Private key passphrase"),
                                     QStringLiteral("Passphrase that protects the private key of the certificate "
                                                    "authority, no certificate can be signed without the passphrase."),
                                     QString(), nullptr);
    repeatPassphraseEdit = addLineEditField(QStringLiteral("pw2_ca"), passphrase, QStringLiteral("Repeat passphrase"),
                                            QStringLiteral("Repeat the passphrase."), QString(), nullptr);
    pw->setEchoMode(QLineEdit::Password);
    repeatPassphraseEdit->setEchoMode(QLineEdit::Password);

    QGridLayout *subject = addGroupBox(grid, QStringLiteral("Certificate Authority settings"));
    subjectGroup = qobject_cast<QGroupBox *>(subject->parentWidget());
    const CertSubjectField *fields = certSubjectFields();
    // The suffix "_0" makes these the fields of page 0, which subjectWords(0) reads and from which
    // the certificate pages take their defaults. Only this page gets its defaults straight from
    // the table.
    for (int i = 0; i < certSubjectFieldCount; ++i)
        addDefaultLineEditField(QString(fields[i].option) + QStringLiteral("_0"), subject, fields[i].label,
                                fields[i].help, fields[i].defaultValue, QString(), fields[i].validator, defaultFormat);
    connect(generate, &QCheckBox::toggled, subjectGroup, &QWidget::setEnabled);
    addVerticalSpacer();
    // The check boxes got their first values before a user could toggle them, so the handler is
    // called once by hand to bring the key's section, its label and the passphrase box in line
    // with them.
    removeKeyChanged(true);
}

// Turns the page between making an authority and using an existing one. With an existing one the
// passphrase only opens the key, so it needs no repetition and is no longer optional by a check
// box; the box's title changes with its meaning.
void GCMLGenCertsCAPage::caGenerateChanged(bool generate)
{
    GCMLGenCertsWizard *w = certsWizard();
    if (!w || !passphraseGroup)
        return;
    // The repetition's row: its label beside its editor.
    if (auto *layout = qobject_cast<QGridLayout *>(passphraseGroup->layout())) {
        // The row's label is not kept as a member, so the row is looked up from the editor's place
        // in the grid. It stays -1 when the editor is not found, and the loop then does nothing.
        int row = -1;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        const int index = layout->indexOf(repeatPassphraseEdit);
        if (index >= 0)
            layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        for (int cell = 0; row >= 0 && cell < 2; ++cell)
            if (QLayoutItem *item = layout->itemAtPosition(row, cell); item && item->widget())
                item->widget()->setVisible(generate);
    }
    if (generate) {
        passphraseGroup->setTitle(QStringLiteral("Protect the CA with passphrase"));
        // Becoming checkable checks the box: the user's choice is put back.
        passphraseGroup->setCheckable(true);
        passphraseGroup->setChecked(passphraseChecked);
    } else {
        // The choice is saved before setCheckable(false). QGroupBox reports an uncheckable box as
        // not checked, so reading it later, or when the box is uncheckable already, would store
        // false over the user's choice.
        if (passphraseGroup->isCheckable())
            passphraseChecked = passphraseGroup->isChecked();
        passphraseGroup->show();
        passphraseGroup->setTitle(QStringLiteral("Passphrase of the Certificate Authority"));
        passphraseGroup->setCheckable(false);
        // The -r option would delete the key of an authority that this run did not make, so it is
        // off to begin with; the user can still check it. Going back to generating does not check
        // it again.
        setField(QStringLiteral("remove_ca"), false);
    }
    setFileLabel(certificateLabel, certificateLabelText());
    if (w->caCertItem)
        w->caCertItem->setVisible(generate);
    // The key section only while generating and keeping the key: with "-r" the script
    // deletes the key that the section would name.
    removeKeyChanged(field(QStringLiteral("remove_ca")).toBool());
}

// Applies both check boxes together. Generating and removing the key hides the key's section and
// the passphrase; generating and keeping it shows both. For an existing authority the section is
// hidden and the passphrase shown whatever "remove" says, since that key may need its passphrase
// for signing.
void GCMLGenCertsCAPage::removeKeyChanged(bool remove)
{
    GCMLGenCertsWizard *w = certsWizard();
    if (!w || !w->caKeyItem)
        return;
    const bool generate = field(QStringLiteral("generate_ca")).toBool();
    w->caKeyItem->setVisible(generate && !remove);
    setFileLabel(keyLabel, keyLabelText());
    if (passphraseGroup)
        passphraseGroup->setVisible(!generate || !remove);
}

// The text depends on the choice and on the "generate" box, so it is made anew whenever one of
// them changes. The section's name stands before the file only while generating, when the section
// is visible in the configuration.
QString GCMLGenCertsCAPage::certificateLabelText()
{
    GCMLGenCertsWizard *w = certsWizard();
    TIGCMLCfg *item = w ? w->caCertItem.data() : nullptr;
    if (!item)
        return QString();
    if (!certificateSelected)
        return noFile;
    const QString file = fileNameOf(item->sharedFilePath());
    if (field(QStringLiteral("generate_ca")).toBool())
        return sectionNameOf(item) + QLatin1Char(' ') + file;
    return file;
}

QString GCMLGenCertsCAPage::keyLabelText()
{
    GCMLGenCertsWizard *w = certsWizard();
    TIGCMLCfg *item = w ? w->caKeyItem.data() : nullptr;
    if (!item)
        return QString();
    if (!keySelected)
        return noFile;
    const QString file = fileNameOf(item->sharedFilePath());
    // The same condition under which removeKeyChanged() shows the key's section: the label names
    // the section only when it is there to be found.
    if (field(QStringLiteral("generate_ca")).toBool() && !field(QStringLiteral("remove_ca")).toBool())
        return sectionNameOf(item) + QLatin1Char(' ') + file;
    return file;
}

void GCMLGenCertsCAPage::selectCertificate()
{
    GCMLGenCertsWizard *w = certsWizard();
    if (!w || !w->caCertItem)
        return;
    QString start = w->caCertItem->sharedFilePath();
    if (!selectSharedFile(w->caCertItem, QStringLiteral("certificate"), start, true))
        return;
    // Set before the label is made, as certificateLabelText() returns the red marker while the
    // flag is false.
    certificateSelected = true;
    setFileLabel(certificateLabel, certificateLabelText());
    const QString path = w->caCertItem->sharedFilePath();
    // The script takes the directory and the name apart: "/etc/ssl/ca/ca.pem" is stored as
    // "ca.pem" and "/etc/ssl/ca". Setting the directory also updates the visible row through
    // textChanged, and it becomes the place where the key's chooser starts.
    certificatePathEdit->setText(fileNameOf(path));
    directoryEdit->setText(path.left(path.lastIndexOf(QLatin1Char('/'))));
}

void GCMLGenCertsCAPage::selectKey()
{
    GCMLGenCertsWizard *w = certsWizard();
    if (!w || !w->caKeyItem)
        return;
    QString start = w->caKeyItem->sharedFilePath();
    // The last argument is false here, unlike for the other files: the command passes the key as a
    // bare name, so it has to lie in the directory of the authority's certificate.
    if (!selectSharedFile(w->caKeyItem, QStringLiteral("private key"), start, false))
        return;
    keySelected = true;
    setFileLabel(keyLabel, keyLabelText());
    keyPathEdit->setText(fileNameOf(w->caKeyItem->sharedFilePath()));
}

// For a new authority the box's check mark decides whether there is a passphrase. The box of an
// existing one has no check mark, and isChecked() would be false for it, so the typed text counts
// there directly; left empty, it means an unprotected key.
QString GCMLGenCertsCAPage::passphraseInUse() const
{
    const bool generate = field(QStringLiteral("generate_ca")).toBool();
    if (generate && !(passphraseGroup && passphraseGroup->isChecked()))
        return QString();
    return field(QStringLiteral("pw_ca")).toString();
}

bool GCMLGenCertsCAPage::validatePage()
{
    GCMLGenCertsWizard *w = certsWizard();
    // The file holds the passphrase in the appliance's 8-bit set: a character outside it
    // would reach the key as another one.
    if (!isSendableText(passphraseInUse())) {
        OwnedMsgBox::warning(this, boxTitle,
                             QStringLiteral("Velkor GUI cannot send this passphrase to Velkor: it holds a character "
                                            "outside the ISO-8859-2 character set. Choose another passphrase."),
                             QMessageBox::Ok);
        return false;
    }
    // The subject is sent only for a new authority, so an existing one is not held up by a
    // character in a disabled field.
    if (field(QStringLiteral("generate_ca")).toBool() && !subjectSendable(0))
        return false;
    // isHidden() and not isVisible(): when Finish is pressed on a certificate page, this whole
    // page is off screen and isVisible() would be false for the box. isHidden() tells only whether
    // the box itself was hidden, so the repetition is compared in that case too.
    if (passphraseGroup && !passphraseGroup->isHidden() && passphraseGroup->isChecked()
        && field(QStringLiteral("generate_ca")).toBool()
        && field(QStringLiteral("pw_ca")).toString() != field(QStringLiteral("pw2_ca")).toString()) {
        if (!(w && w->finishing))
            OwnedMsgBox::warning(this, boxTitle,
                                 QStringLiteral("The passphrase does not match the repetition of the passphrase!"),
                                 QMessageBox::Ok);
        return false;
    }
    return GCMLGenCertsWizardPage::validatePage();
}

// ---------------------------------------------------------------------------------------
// The certificate pages

GCMLGenCertsCertificatePage::GCMLGenCertsCertificatePage(QWidget *parent, int id)
    : GCMLGenCertsWizardPage(parent), certificateId(id)
{
    setFinalPage(true);
}

void GCMLGenCertsCertificatePage::createContents()
{
    GCMLGenCertsWizard *w = certsWizard();
    const QString n = QString::number(certificateId);
    // Page 2 creates CERT-2 and KEY-2, which makes the names differ between the pages. The
    // sections belong to this page alone, so they are kept here and not in the wizard.
    if (!w || !createSectionPair(w, QStringLiteral("CERT-") + n, QStringLiteral("KEY-") + n, certItem, keyItem)) {
        setupPage(QString(), QString(), QString());
        showError(failure("certificate"));
        return;
    }
    // The numbers are placeholders. The total grows with each added page, so pageEntered() writes
    // the current ones whenever the page is entered.
    setupPage(QStringLiteral("Server certificate 1/1"),
              QStringLiteral("Define the settings of a server certificate (where to generate it and its contents), "
                             "that will be generated and signed by the CA defined on the first page of the wizard."),
              QString());
    headerLabel = new QLabel(QStringLiteral("<h2>Server certificate 1/1</h2>"), this);
    headerLabel->setTextFormat(Qt::RichText);
    grid->addWidget(headerLabel, grid->rowCount(), 0, 1, 2);
    selectCertificateButton = new QPushButton(QStringLiteral("Select certificate"), this);
    certificateLabel = fileLabel(this);
    certificateLabel->setBuddy(selectCertificateButton);
    certificatePathEdit = new QLineEdit(this);
    selectKeyButton = new QPushButton(QStringLiteral("Select private key"), this);
    keyLabel = fileLabel(this);
    keyLabel->setBuddy(selectKeyButton);
    keyPathEdit = new QLineEdit(this);
    certificatePathEdit->hide();
    keyPathEdit->hide();
    // The id in the name lets accept() collect the values of all pages in one loop. Unlike
    // "certificate_ca" and "key_ca", these fields hold full paths, because a certificate may lie
    // outside the authority's directory.
    registerField(QStringLiteral("certificate_") + n, certificatePathEdit);
    registerField(QStringLiteral("key_") + n, keyPathEdit);
    const int row = grid->rowCount();
    grid->addWidget(selectCertificateButton, row, 0);
    grid->addWidget(certificateLabel, row, 1);
    grid->addWidget(selectKeyButton, row + 1, 0);
    grid->addWidget(keyLabel, row + 1, 1);
    connect(selectCertificateButton, &QPushButton::clicked, this, &GCMLGenCertsCertificatePage::selectCertificate);
    connect(selectKeyButton, &QPushButton::clicked, this, &GCMLGenCertsCertificatePage::selectKey);

    QGridLayout *subject = addGroupBox(grid, QStringLiteral("Server certificate settings"));
    const CertSubjectField *fields = certSubjectFields();
    // The default is left empty here, as it depends on what the earlier pages contain at the time.
    // pageEntered() fills it in.
    for (int i = 0; i < certSubjectFieldCount; ++i)
        addDefaultLineEditField(QString(fields[i].option) + QLatin1Char('_') + n, subject, fields[i].label,
                                fields[i].help, QString(), QString(), fields[i].validator, defaultFormat);
    addCheckBoxField(QStringLiteral("client_") + n, subject, QStringLiteral("Client Certificate"),
                     QStringLiteral("Create a client certificate instead of server certificate"), false);
    // A page once added stays in the wizard, since the ids must have no gap; this box is the way
    // to leave its certificate out of the run.
    QCheckBox *omitBox = addCheckBoxField(QStringLiteral("omit_") + n, grid,
                                          QStringLiteral("Omit this certificate generation"),
                                          QStringLiteral("Can be used to not generate the certificated (e.g. you added "
                                                         "more certificates in the wizard than you intended)"),
                                          false);
    connect(omitBox, &QCheckBox::toggled, this, &GCMLGenCertsCertificatePage::omit);
    addVerticalSpacer();
}

// Refreshes what depends on other pages: the title's total and the subject defaults. The header
// label is missing when the sections could not be created, and the error page is then left as it
// is.
void GCMLGenCertsCertificatePage::pageEntered()
{
    GCMLGenCertsWizard *w = certsWizard();
    if (!w || !headerLabel)
        return;
    const QString title = QStringLiteral("Server certificate %1/%2").arg(certificateId).arg(w->lastCertificateId);
    setTitle(title);
    headerLabel->setText(QStringLiteral("<h2>") + title + QStringLiteral("</h2>"));
    const CertSubjectField *fields = certSubjectFields();
    for (int i = 0; i < certSubjectFieldCount; ++i) {
        const QString option(fields[i].option);
        if (auto *edit = qobject_cast<LineEditDefault *>(
                fieldWidget(option + QLatin1Char('_') + QString::number(certificateId))))
            edit->setDefaultValue(inheritedDefault(option, certificateId));
    }
}

// Finds the default of one subject field by walking back through the pages. If page 2 has no city
// and page 1 has "London", page 3 is offered "London"; page 0 is looked at last. The nearest value
// wins, so a series of similar certificates has to be described once. An omitted page's values
// count as well.
QString GCMLGenCertsCertificatePage::inheritedDefault(const QString &option, int id) const
{
    GCMLGenCertsWizard *w = certsWizard();
    for (int k = id - 1; w && k >= 0; --k) {
        const QString value = w->field(option + QLatin1Char('_') + QString::number(k)).toString();
        if (!value.isEmpty())
            return value;
    }
    // Reached when no earlier page has a value. The comparison respects case, which keeps "c" and
    // "C" apart; an option that is not in the table gives an empty default.
    const CertSubjectField *fields = certSubjectFields();
    for (int i = 0; i < certSubjectFieldCount; ++i)
        if (QString(fields[i].option) == option)
            return fields[i].defaultValue;
    return QString();
}

// Hides the two sections so that the configuration does not name files that will not be made, and
// disables the file rows. Nothing is cleared: unchecking the box brings the earlier choice back as
// it was.
void GCMLGenCertsCertificatePage::omit(bool omitted)
{
    for (TIGCMLCfg *item : {certItem.data(), keyItem.data()})
        if (item)
            item->setVisible(!omitted);
    // The list's type is written out because it mixes QLabel and QPushButton pointers, from which
    // the compiler could not deduce a common type.
    for (QWidget *widget : std::initializer_list<QWidget *>{certificateLabel, keyLabel, selectCertificateButton,
                                                              selectKeyButton})
        if (widget)
            widget->setEnabled(!omitted);
}

bool GCMLGenCertsCertificatePage::validatePage()
{
    // Tested first, so that a page added by mistake needs neither files nor a valid subject to let
    // the user go on or finish.
    if (field(QStringLiteral("omit_") + QString::number(certificateId)).toBool())
        return true;
    if (!subjectSendable(certificateId))
        return false;
    return GCMLGenCertsWizardPage::validatePage();
}

void GCMLGenCertsCertificatePage::selectCertificate()
{
    // The section may have been deleted from the configuration meanwhile, so the pointer is tested
    // before its path is read and again before the chooser opens.
    QString start = certItem ? certItem->sharedFilePath() : QString();
    if (!certItem || !selectSharedFile(certItem, QStringLiteral("certificate"), start, true))
        return;
    const QString path = certItem->sharedFilePath();
    setFileLabel(certificateLabel, sectionNameOf(certItem) + QLatin1Char(' ') + path);
    // The path goes into the field unsplit, as the command passes it whole after -S. On the first
    // page the same step stores name and directory separately.
    certificatePathEdit->setText(path);
    certificateSelected = true;
}

void GCMLGenCertsCertificatePage::selectKey()
{
    QString start = keyItem ? keyItem->sharedFilePath() : QString();
    if (!keyItem || !selectSharedFile(keyItem, QStringLiteral("private key"), start, true))
        return;
    // Read back from the section and not taken from the chooser, so that the label, the field and
    // the configuration show the same path.
    const QString path = keyItem->sharedFilePath();
    setFileLabel(keyLabel, sectionNameOf(keyItem) + QLatin1Char(' ') + path);
    keyPathEdit->setText(path);
    keySelected = true;
}
