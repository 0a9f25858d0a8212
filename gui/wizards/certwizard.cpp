/*
 * Runs a wizard that has openssl on the appliance make a self-signed certificate and its private
 * key, and keeps the two as shared-file sections of the configuration. The page finds or creates
 * both sections and fills the wizard's section pointers, from which the file paths are later read.
 * Finish checks the input and the remote paths, asks before overwriting, then starts one command
 * and leaves the wizard open. The command's end decides whether the wizard closes as accepted,
 * closes as rejected or stays for another try. While the command runs, one flag blocks Finish,
 * Cancel, Back and closing.
 */
#include "gui/wizards/certwizard.h"
#include "gui/kit/plaintext.h"

#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/windowwatch.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/wizards/sharedfilewizard.h"
#include "runtime/qt/codec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

// Gives an empty string, not null, when the item, its node or the node's name is missing. The
// pointer returned otherwise still belongs to the node, so it must not be kept beyond the node's
// life.
const char *nodeName(const QPointer<TIGCMLCfg> &item)
{
    return item && item->node && item->node->string ? item->node->string.get() : "";
}

// The element's text as the configuration prints it.
QString elementText(TIGCMLCfg *item, const char *element)
{
    cml_node *son = item ? item->findChildNode(element) : nullptr;
    if (!son)
        return QString();
    // The scope is opened before the subtree is printed and stays open until the text has been
    // converted to a QString.
    LLCfgPoolScope scope(false);
    const char *text = llcfg.subtreeText(son);
    return text ? from8bit(text).trimmed() : QString();
}

}  // namespace

// The first name has two meanings: when regenerating it is the existing certificate section's name
// and the second is the key section's, otherwise it is the base from which the names of two new
// sections are built, and the second name is not used.
GCMLGenCertWizard::GCMLGenCertWizard(GCMLWidget *window, bool regenerateArg, const QString &name1,
                                     const QString &name2, TIGCMLCfg *holder)
    : GCMLWizard(window), regenerate(regenerateArg)
{
    wizardName = QStringLiteral("Generate certificate and private key");
    if (regenerate) {
        certificateName = name1;
        keyName = name2;
    } else {
        baseName = name1;
    }
    setWindowTitle(wizardName);
    // Wide enough that the header shows the whole subtitle.
    resize(660, 520);
    // In the error state the wizard gets no page from here, and accept() then goes straight to the
    // base class. The section parent is set before the page is appended because createContents()
    // reads it.
    if (!errorState) {
        sectionParent = sharedFileParent(this, holder);
        appendPage(new GCMLGenCertGeneralPage(this));
    }
    mainNode = nullptr;
    finalQuestion.clear();
    cancelQuestion.clear();
}

// Empty until the page's createContents() has found or created the section; the same holds for the
// key's name and for both paths.
const char *GCMLGenCertWizard::certificateSectionName() const
{
    return nodeName(certificateSection);
}

const char *GCMLGenCertWizard::keySectionName() const
{
    return nodeName(keySection);
}

QString GCMLGenCertWizard::certificatePath()
{
    return certificateSection ? certificateSection->sharedFilePath() : QString();
}

QString GCMLGenCertWizard::keyPath()
{
    return keySection ? keySection->sharedFilePath() : QString();
}

// A blank row becomes "." and other text is returned as typed, outer spaces included: "  " gives
// ".", while " Leeds " stays " Leeds ". The result is for openssl's prompts, where an empty line
// would take the prompt's default instead of leaving the entry empty.
QString GCMLGenCertWizard::subjectField(const QString &name) const
{
    const QString text = field(name).toString();
    return text.trimmed().isEmpty() ? QStringLiteral(".") : text;
}

// Passes on the state of a path on the appliance: accept() treats -1 as not valid, 1 as already
// existing and PathNotChecked as no answer, with the reason in the unread text. Without a files
// manager a null connection is handed on.
int GCMLGenCertWizard::pathState(const QString &path, QString *unread)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    return remotePathState(files ? files->connection() : nullptr, path, this, unread);
}

// openssl matches answers to questions by position alone, so the list must keep seven entries in
// this order. State and unit have no row on the page and stay "."; dropping one would shift the
// rest, so that the city would be taken as the state.
QStringList GCMLGenCertWizard::subjectAnswers() const
{
    // openssl asks country, state, locality, organisation, unit, common name, e-mail;
    // "." leaves one empty.
    return {subjectField(QStringLiteral("country")), QStringLiteral("."), subjectField(QStringLiteral("city")),
            subjectField(QStringLiteral("organization")), QStringLiteral("."), subjectField(QStringLiteral("cn")),
            subjectField(QStringLiteral("email"))};
}

// Only builds the description of the run: the shell command, a plain text naming both files, and
// the two files it touches. Nothing runs until a ChangingCommand made from it is started.
ChangeForm GCMLGenCertWizard::generationForm(const QString &key, const QString &certificate,
                                             const QStringList &answers, const QString &days)
{
    QString lines;
    for (const QString &line : answers)
        lines += line + QLatin1Char('\n');
    // The answers are piped into openssl, whose questions read standard input. With -nodes the key
    // is written without a passphrase, so openssl asks for none. The pipeline's status is
    // openssl's; it is saved because the echo after it resets the status. If openssl ends with 1,
    // r is 1, echo leaves 0, and the subshell's exit brings back 1, which generated() then sees.
    const QString command = QStringLiteral("echo ") + shellQuote(lines)
                            + QStringLiteral(" | openssl req -new -x509 -nodes -keyout ") + shellQuotePath(key)
                            + QStringLiteral(" -out ") + shellQuotePath(certificate) + QStringLiteral(" -days ")
                            + shellQuoteOperand(days)
                            // openssl's last question ends no line: the task's exit code must start one.
                            + QStringLiteral("; r=$?; echo; (exit $r)");
    // Refused while a run on either file may still go on.
    return {{command}, QStringLiteral("openssl req -new -x509 -nodes -keyout %1 -out %2").arg(key, certificate),
            {Touched::file(key), Touched::file(certificate)}};
}

// Switches the wizard between waiting and usable. The flag has to change before completeChanged is
// emitted, because the signal makes QWizard ask isComplete() again, and that reads the flag.
void GCMLGenCertWizard::setRunning(bool on)
{
    running = on;
    for (QWizard::WizardButton which : {QWizard::FinishButton, QWizard::CancelButton, QWizard::BackButton})
        if (QAbstractButton *b = button(which))
            b->setEnabled(!on);
    // Without this signal QWizard would go on using its earlier answer about the page. When the
    // run ends, it also corrects the Finish button, which the loop above enabled whatever the rows
    // hold.
    if (auto *page = qobject_cast<GCMLGenCertWizardPage *>(currentPage()))
        emit page->completeChanged();
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Goes through its checks in order, and each one that fails returns with the wizard open and
// nothing run: the typed text, the file names, the remote paths, then the overwrite question.
// Success here only starts the command; closing the wizard is left to generated().
void GCMLGenCertWizard::accept()
{
    // A second Finish while the command runs would queue a second run.
    if (running)
        return;
    // There is nothing to generate in the error state, so Finish just closes the wizard through
    // the base class.
    if (errorState) {
        GCMLWizard::accept();
        return;
    }
    // Each typed subject row goes into the command: a character the appliance's set lacks is
    // refused in its row, which keeps the text, before anything runs.
    const QList<QPair<QString, QString>> subject = {{QStringLiteral("cn"), QStringLiteral("The Common name (CN)")},
                                                    {QStringLiteral("city"), QStringLiteral("The City")},
                                                    {QStringLiteral("organization"),
                                                     QStringLiteral("The Organization name")},
                                                    {QStringLiteral("email"), QStringLiteral("The E-mail")}};
    // Stops at the first refused row, so the user sees one box at a time. Country and days are not
    // in the list; their rows carry validators of their own.
    for (const auto &[name, words] : subject) {
        const QString value = field(name).toString();
        const QString refusal = unsendableTextRefusal(words, value);
        if (refusal.isEmpty())
            continue;
        plainWarning(this, boxTitle, refusal);
        if (auto *page = qobject_cast<GCMLWizardPage *>(currentPage()))
            markRefusedCharacter(qobject_cast<QLineEdit *>(page->fieldWidget(name)), firstUnsendableCharacter(value));
        return;
    }
    // Both paths are read once, so the strings that are checked are the same ones that go into the
    // command.
    const QString certificate = certificatePath();
    const QString key = keyPath();
    // A name the configuration cannot hold is refused before anything runs on Velkor (its
    // verification would refuse the files made).
    for (const QString &path : {certificate, key}) {
        if (const QString refusal = fileNameRefusal(path); !refusal.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, boxTitle, refusal, QMessageBox::Cancel, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
            return;
        }
    }
    // Has to exist before the first path check: the pointer turns null if the wizard is destroyed
    // while the check waits, and it must be tested before any member is used again.
    const QPointer<GCMLGenCertWizard> self(this);
    const WindowWatch watch(this);
    QString unread;
    const int certificateState = pathState(certificate, &unread);
    // An unchecked certificate path skips the second check and makes this state unchecked too. The
    // single test below therefore covers both files, and the unread text still holds the first
    // reason.
    const int keyState = certificateState == PathNotChecked ? PathNotChecked : pathState(key, &unread);
    // The checks turn the event loop: a wizard cancelled meanwhile runs nothing.
    if (!self || watch.gone())
        return;
    if (keyState == PathNotChecked) {
        plainWarning(this, boxTitle,
                     QStringLiteral("The certificate and private key files could not be checked on Velkor: %1\n\n"
                                    "Finish checks them again.")
                         .arg(unread));
        return;
    }
    // Findings on both files are gathered so that one box tells them all. Errors come before
    // warnings: with an invalid certificate path and an existing key file, only the error is shown
    // and the overwrite question is not asked.
    QString error;
    QString warning;
    // A state other than -1 and 1 adds no words, so the file passes without a question.
    switch (certificateState) {
    case -1:
        error = QStringLiteral("Path to certificate file <em>") + richEscaped(certificate)
                + QStringLiteral("</em> is not a valid path. ");
        break;
    case 1:
        warning = QStringLiteral("Certificate file <em>") + richEscaped(certificate)
                  + QStringLiteral("</em> already exists on Velkor. ");
        break;
    }
    switch (keyState) {
    case -1:
        error += QStringLiteral("Path to private key file <em>") + richEscaped(key)
                 + QStringLiteral("</em> is not a valid path. ");
        break;
    case 1:
        warning += QStringLiteral("Private key file <em>") + richEscaped(key)
                   + QStringLiteral("</em> already exists on Velkor. ");
        break;
    }
    if (key == certificate)
        error += QStringLiteral("Private key and certificate need to be stored in two different files. ");
    // The box shows rich text, which is why the paths were escaped above; a "<" in a file name
    // would otherwise be read as markup.
    if (!error.isEmpty()) {
        RichMessageBox::warning(this, boxTitle,
                                   error + QStringLiteral("You must select file name in existing directory to proceed!"),
                                QMessageBox::Cancel);
        return;
    }
    // No is the default button, so pressing Enter without reading does not overwrite files. Any
    // answer but Yes leaves the wizard as it was.
    if (!warning.isEmpty()
        && RichMessageBox::warning(this, boxTitle,
                                      warning
                                          + QStringLiteral("The certificate and private key files will be immediately "
                                                        "overwritten. Do you want to proceed?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // The connection is looked up again here instead of being kept from the path checks, since the
    // boxes in between turn the event loop. Without one, nothing is started.
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    SSHConnection *connection = files ? files->connection() : nullptr;
    if (!connection)
        return;
    // Refused while a run on either file may still go on; its end is confirmed on a new
    // session when its own one goes.
    if (generation)
        generation->deleteLater();
    generation = new ChangingCommand(connection, QString(),
                                     generationForm(key, certificate, subjectAnswers(), subjectField(QStringLiteral("days"))),
                                     this, this);
    // Connecting and setting the running state come before start(), so that an end reported at
    // once would still reach generated() and its setRunning(false) would come last.
    connect(generation, &ChangingCommand::ended, this, &GCMLGenCertWizard::generated);
    setRunning(true);
    generation->start();
}

// Tells of an end that brought no exit code. True means the wizard should stay open, false that
// the caller should close it.
bool GCMLGenCertWizard::tellUnseenEnd(const CommandEnd &end, const QString &question, QWidget *parent)
{
    // Refused: nothing ran, the wizard stays as it was.
    if (end.kind() == CommandEnd::Refused) {
        ChangingCommand::tellEnd(end, parent);
        return true;
    }
    // The question is put only when the end allows another run. Otherwise the box has just an OK
    // button, the result is false, and the wizard closes.
    const bool ask = end.mayRunAgain() && !question.isEmpty();
    QMessageBox box(QMessageBox::Warning, boxTitle, ask ? end.text() + QStringLiteral("\n\n") + question : end.text(),
                    ask ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    // Its words name the appliance's files.
    box.setTextFormat(Qt::PlainText);
    return execOwned(box) == QMessageBox::Yes;
}

// Takes the end of the run. It calls the base class's accept() and reject() directly: this class's
// accept() would check everything again and start a second run.
void GCMLGenCertWizard::generated(const CommandEnd &end)
{
    setRunning(false);
    if (!end.exited()) {
        // The session went, not necessarily openssl: no error, and no second run beside it.
        if (!tellUnseenEnd(end,
                           QStringLiteral("Do you want to change the certificate settings and retry the generation "
                                          "later?"),
                           this))
            GCMLWizard::reject();
        return;
    }
    // The command ran to its end but failed. Yes, the default, keeps the wizard open with its rows
    // for another Finish; No closes it as rejected.
    if (end.exitCode() != 0) {
        // Plain text: what the command printed is shown as it is.
        QMessageBox box(QMessageBox::Warning, boxTitle,
                        QStringLiteral("Error occured while generating the certificate and private key files: \n")
                            + end.output().join(QLatin1Char('\n'))
                            + QStringLiteral("\n\nDo you want to change the certificate settings and retry the "
                                             "generation later?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Yes);
        if (execOwned(box) == QMessageBox::No)
            GCMLWizard::reject();
        return;
    }
    OwnedMsgBox::information(this, boxTitle,
                             QStringLiteral("The certificate and private key files were successfully generated and "
                                            "added into the configuration."),
                             QMessageBox::Ok);
    GCMLWizard::accept();
}

void GCMLGenCertWizard::reject()
{
    // Esc and the close button wait for the command like the disabled Cancel.
    if (running)
        return;
    GCMLWizard::reject();
}

// Null while the page belongs to no wizard or to one of another class, so callers test the result.
GCMLGenCertWizard *GCMLGenCertWizardPage::genCertWizard() const
{
    return qobject_cast<GCMLGenCertWizard *>(wizard());
}

// Adds the wizard's running flag to the base class's condition, which keeps Finish disabled during
// a run even if a row changes and QWizard asks again.
bool GCMLGenCertWizardPage::isComplete() const
{
    GCMLGenCertWizard *w = genCertWizard();
    return !(w && w->isRunning()) && GCMLWizardPage::isComplete();
}

// First settles which two sections and path items the rows will edit, then builds the rows. Any
// missing item ends in showError() before a row is added.
void GCMLGenCertGeneralPage::createContents()
{
    setupPage(QStringLiteral("Generate certificate and private key"),
              QStringLiteral("Generate self signed certificate and private key files and save them on the firewall."
                             "            Choose names of the remote files to be generated and the parameters of "
                             "the certificate, such as Common Name and expiration date."),
              QString());
    GCMLGenCertWizard *w = genCertWizard();
    TIGCMLCfg *parent = w ? w->sectionParent.data() : nullptr;
    TIGCMLCfg *certPath = nullptr;
    TIGCMLCfg *keyPathItem = nullptr;
    if (w && w->regenerate) {
        // Looks through the parent's visible shared-file children by name and stops once both path
        // items are found. If both names were equal, the first branch would take each match, the
        // key would stay unfound, and the error below would follow.
        for (int row = 0; parent && row < parent->childCount() && !(certPath && keyPathItem); ++row) {
            auto *child = qobject_cast<TIGCMLCfg *>(parent->child(row));
            if (!child || child->isHidden() || !child->isOfType("shared-file"))
                continue;
            const QString name = from8bit(child->node->string.get());
            if (name == w->certificateName) {
                w->certificateSection = child;
                certPath = child->childOfType("path");
            } else if (name == w->keyName) {
                w->keySection = child;
                keyPathItem = child->childOfType("path");
            }
        }
        if (!certPath || !keyPathItem) {
            showError(QStringLiteral("Certificate generation wizard could not find the given shared files in the "
                                     "system. Thus it cannot generate the corresponding files. Please start it again "
                                     "and select to create the shared files."));
            return;
        }
        // Remembers each path's text before the user can edit it, for undoChanges(). New sections
        // are not recorded here.
        for (TIGCMLCfg *path : {certPath, keyPathItem})
            savedPaths.append({path, elementText(path, "name")});
    } else if (w && parent) {
        // An existing shared-file section serves as the reference for the new one, and the parent
        // does when there is none. With the base name "web" the sections are named web-CERT and
        // web-KEY, the key's being created relative to the certificate's.
        TIGCMLCfg *before = parent->childOfType("shared-file", true);
        w->certificateSection = before ? w->createNode(before, QStringLiteral("shared-file"),
                                                       w->baseName + QStringLiteral("-CERT"), 4)
                                       : w->createNode(parent, QStringLiteral("shared-file"),
                                                       w->baseName + QStringLiteral("-CERT"), 1);
        if (w->certificateSection)
            w->keySection = w->createNode(w->certificateSection, QStringLiteral("shared-file"),
                                          w->baseName + QStringLiteral("-KEY"), 4);
        if (w->certificateSection)
            certPath = w->createNode(w->certificateSection, QStringLiteral("path"), QString(), 2);
        if (w->keySection)
            keyPathItem = w->createNode(w->keySection, QStringLiteral("path"), QString(), 2);
    }
    // Catches whatever went wrong above, including a missing wizard or parent, as each failed step
    // leaves its pointer null.
    if (!w || !w->certificateSection || !w->keySection || !certPath || !keyPathItem) {
        showError(QStringLiteral("Certificate generation wizard could not create all the needed items in the general "
                                 "page! Start the wizard with valid configuration in order to avoid this error."));
        return;
    }
    // When regenerating, the section was found by its name, so the name is shown as fixed text; a
    // new section gets a row to edit it.
    if (w->regenerate)
        addValueLabelRow(grid, QStringLiteral("Certificate section name"), richEscaped(w->certificateName));
    else
        addSectionNameRow(w->certificateSection, grid, QStringLiteral("Certificate section name"),
                          QStringLiteral("Name of the created shared file section for the certificate"));
    // The row edits the path item in the configuration itself. accept() later gets the path from
    // the section, not from a wizard field.
    addFileEditorRow(certPath, grid, QStringLiteral("name"), QStringLiteral("Certificate file name"),
                     QStringLiteral("Select the file name of the certificate to be generated on Velkor"), nullptr,
                     QStringLiteral("__SELECTFILE__"));
    if (w->regenerate)
        addValueLabelRow(grid, QStringLiteral("Key section name"), richEscaped(w->keyName));
    else
        addSectionNameRow(w->keySection, grid, QStringLiteral("Key section name"),
                          QStringLiteral("Name of the created shared file section for the private key"));
    addFileEditorRow(keyPathItem, grid, QStringLiteral("name"), QStringLiteral("Key file name"),
                     QStringLiteral("Select the file name of the private key to be generated on Velkor"), nullptr,
                     QStringLiteral("__SELECTFILE__"));
    QGridLayout *settings = addGroupBox(grid, QStringLiteral("Certificate settings"));
    // The field names here must match those used in subjectAnswers() and accept(). A name that is
    // not registered reads as empty, and subjectField() would turn it into "." without any error.
    addLineEditField(QStringLiteral("cn"), settings, QStringLiteral("<b>Common name (CN)</b>"),
                     QStringLiteral("Enter the common name of the owner of the certificate. Web servers usually show "
                                    "their address in the common name, e.g. '*.example.org'."),
                     QString(), nullptr);
    addLineEditField(QStringLiteral("days"), settings, QStringLiteral("Expires in (days)"),
                     QStringLiteral("Number of days in which the certificate expires, (1 - 10000)"),
                     QStringLiteral("365"), new QIntValidator(1, 10000, this));
    // The validator matches the whole text: "GB" is accepted, "G" counts as unfinished, and "gb"
    // cannot be typed.
    addLineEditField(QStringLiteral("country"), settings, QStringLiteral("Country name (shortcut)"),
                     QStringLiteral("Two letter shortcut of the country."), QStringLiteral("GB"),
                     new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Z]{2}")), this));
    addLineEditField(QStringLiteral("city"), settings, QStringLiteral("City"),
                     QStringLiteral("Name of the locality of the certificate owner."), QString(), nullptr);
    addLineEditField(QStringLiteral("organization"), settings, QStringLiteral("Organization name"),
                     QStringLiteral("Name of the organization owning the certificate."), QString(), nullptr);
    addLineEditField(QStringLiteral("email"), settings, QStringLiteral("E-mail"),
                     QStringLiteral("E-mail of the organization."), QString(), nullptr);
    addVerticalSpacer();
}

// Writes back the path texts recorded when regenerating, and only those that differ now. With new
// sections the list is empty and nothing happens here. Both sides of the comparison come from
// elementText(), so they are trimmed alike.
void GCMLGenCertGeneralPage::undoChanges()
{
    for (const auto &[path, text] : std::as_const(savedPaths))
        if (path && elementText(path, "name") != text)
            setElemValue(path, "name", text, 0);
}
