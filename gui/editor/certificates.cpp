// The editor window's certificate actions: the two certificate wizards, and the upload
// of a certificate and its private key into the local copies of two shared files.
#include "gui/editor/certificates.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treemodelhold.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "runtime/qt/codec.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// Null until install() is called. The pointer is only borrowed: replacing it does not delete the
// former object.
CertificateWizards *installedWizards = nullptr;

QString nameOf(TIGCMLCfg *item)
{
    return item && item->node && item->node->string ? from8bit(item->node->string) : QString();
}

// The schema record of the sub-record keyword of record with the kind wanted.
cdf_node *subRecord(cdf_node *record, const char *keyword, cdf_node_type kind)
{
    // Looks at direct sons only and takes the first match. The kind is compared too, so a section
    // and an item with the same keyword are not mixed up. A null record gives null, which lets
    // calls be nested without checks.
    for (cdf_node *son = record ? record->son : nullptr; son; son = son->next)
        if (son->type == kind && son->keyword && qstrcmp(son->keyword, keyword) == 0)
            return son;
    return nullptr;
}

// The element's value as the engine reads it, variables resolved.
QString expandedValue(TIGCMLCfg *item, const char *element)
{
    cml_node *node = item->findChildNode(element);
    if (!node)
        return QString();
    // Has to stay open until the value has been turned into a QString, which the return statement
    // does before the scope ends.
    LLCfgPoolScope scope;
    const char *value = llcfg.stringValue(node, item->node);
    return value ? from8bit(value) : QString();
}

// The item of the pane that sent the request, or null when the sender is no item pane.
ItemDetail *senderPane(QObject *sender, TIGCMLCfg *&item)
{
    // A pane is returned only together with an item, so callers need to test just the pane. The
    // item's own pointer is set in either case, to null if there is none.
    auto *pane = qobject_cast<ItemDetail *>(sender);
    item = pane ? pane->getTIGCMLCfg() : nullptr;
    return item ? pane : nullptr;
}

// Called with an item that may have vanished during the dialogs; the error list is refreshed all
// the same, and only the selection and the detail pane are skipped.
void showItemAgain(GCMLWidget *window, TIGCMLCfg *item)
{
    window->refreshErrorList();
    if (!item)
        return;
    item->makeCurrent();
    if (window->treeView())
        window->treeView()->changeDetail(true);
}

// True means that the user has been told and the caller must stop; after false, instance() can be
// used without a check.
bool noWizards(GCMLWidget *window)
{
    if (CertificateWizards::instance())
        return false;
    OwnedMsgBox::information(window, title,
                             QStringLiteral("This build cannot generate certificates: the certificate wizards are "
                                            "not in it."));
    return true;
}

}  // namespace

CertificateWizards *CertificateWizards::instance()
{
    return installedWizards;
}

// Passing null brings back the state without wizards, in which noWizards() stops the actions.
void CertificateWizards::install(CertificateWizards *wizards)
{
    installedWizards = wizards;
}

// The walk starts at the item itself and ends at the nearest system section, recognised by its
// type or by its schema keyword. Without one the root is returned, so the result is null only if
// the root is.
TIGCMLCfg *sharedFileHolder(TIGCMLCfg *item, TIGCMLCfg *root)
{
    for (TIGCMLCfg *up = item; up; up = up->parentCfg())
        if (up->isOfType("system") ||
            (up->node && up->node->cdf && up->node->cdf->keyword && qstrcmp(up->node->cdf->keyword, "system") == 0))
            return up;
    return root;
}

void GCMLWidget::genCertsWizard()
{
    if (!remoteFiles()) {
        OwnedMsgBox::warning(this, title,
                             QStringLiteral("The Certificate Authority and server certificates generation wizard can "
                                            "only be used while connected to remote Velkor machine."));
        return;
    }
    if (noWizards(this))
        return;
    hideOverview(CertificateWizards::instance()->runAuthorityWizard(this));
}

// Runs as a slot of an item pane, since the item is found through sender(). A pane without errors
// is taken to mean that its shared files exist, and only then is there a choice between new files
// and new contents.
void GCMLWidget::sslGenerateCertificate()
{
    TIGCMLCfg *found = nullptr;
    ItemDetail *pane = senderPane(sender(), found);
    if (!pane || noWizards(this))
        return;
    // The item can be deleted while a dialog is open. The guarded pointer turns null then, and it
    // is tested after the question and after the wizard.
    QPointer<TIGCMLCfg> item = found;
    bool regenerate = false;
    if (pane->hasNoErrors()) {
        const auto answer = RichMessageBox::question(
            this, title,
            QStringLiteral("Shared files corresponding to this item already exist. Do you want to create new ones or "
                           "just regenerate the certificate with different parameters?<br><br>Select <b>Yes</b> to "
                           "create new shared files, <b>No</b> to only generate new contents of the files or "
                           "<b>Cancel</b> to do nothing."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel || !item)
            return;
        regenerate = answer == QMessageBox::No;
    }
    QString first;
    QString second;
    // The two strings change their meaning with the mode: when regenerating they are the values of
    // the certificate and private-key elements, otherwise the first is the name of the parent item
    // and the second stays empty.
    if (regenerate) {
        first = expandedValue(item, "certificate");
        second = expandedValue(item, "private-key");
    } else {
        first = nameOf(item->parentCfg());
    }
    QString certificateSection;
    QString keySection;
    // The item is written only if the wizard succeeded and the item still exists; both section
    // names come back through the last two arguments.
    if (!CertificateWizards::instance()->runCertificateWizard(this, item, regenerate, first, second,
                                                              certificateSection, keySection) ||
        !item)
        return;
    item->setElementValue("certificate", certificateSection);
    item->setElementValue("private-key", keySection);
    showItemAgain(this, item);
}

// Works in three steps: get two shared-file sections, either new or those the item names; upload
// the certificate and then the key; point the item to new sections, or remove them if any step
// failed. The variable aborted stays true until the second upload is through.
void GCMLWidget::sslUploadCertificate()
{
    TIGCMLCfg *found = nullptr;
    ItemDetail *pane = senderPane(sender(), found);
    if (!pane || !remoteFiles())
        return;
    QPointer<TIGCMLCfg> item = found;
    // The text shown if the run fails; it is replaced below when the item's existing sections turn
    // out to be unusable.
    QString closing = QStringLiteral("Certificate and private key file upload was aborted by user.");
    bool newFiles = true;
    if (pane->hasNoErrors()) {
        const auto answer = RichMessageBox::question(
            this, title,
            QStringLiteral("Shared files with certificate and private key corresponding to this item already exist. "
                           "Do you want to create new shared files or just upload new contents for the current "
                           "ones?<br><br>Select <b>Yes</b> to generate new shared files (you will be prompted for "
                           "shared-file section names, local source files to upload and remote locations of the "
                           "files), <b>No</b> to upload new contents (you will be asked to select local files to be "
                           "uploaded as a certificate/private key). <b>Cancel</b> returns you back to the GCML."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return;
        newFiles = answer == QMessageBox::Yes;
    } else if (RichMessageBox::information(
                   this, title,
                   QStringLiteral("You are about to upload new certificate and private key files to Velkor. For both "
                                  "files you will be prompted to select name of the shared-file section, local file "
                                  "to be uploaded to Velkor and remote location of where to upload the file.<br><br>"
                                  "Do you want to continue?"),
                   QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) != QMessageBox::Yes) {
        return;
    }
    if (!item)
        return;
    // Names the new sections: a parent item called "www" gives "www-CERT" and "www-KEY", which the
    // user can still change in the rename step.
    const QString stem = nameOf(item->parentCfg());
    TIGCMLCfg *holder = sharedFileHolder(item, rootItem());
    if (!holder || !model())
        return;
    TIGCMLCfg *anchor = holder->childOfTypes({QStringLiteral("shared-file")});
    // Taken before the first change to the tree and released on both ways out from here. Where
    // release() returns true, the model is refreshed afterwards.
    TreeModelHold hold(model());

    // Guarded, because dialogs run while these sections exist, and removeNew() must pass over one
    // that has gone in the meantime.
    QPointer<TIGCMLCfg> certSection;
    QPointer<TIGCMLCfg> keySection;
    TIGCMLCfg *certPath = nullptr;
    TIGCMLCfg *keyPath = nullptr;
    bool aborted = true;
    // Sections this run added go again when it does not get through.
    auto removeNew = [&] {
        // To be called only in the branch with new files: otherwise the two pointers refer to
        // sections that were in the configuration before.
        for (TIGCMLCfg *section : {certSection.data(), keySection.data()})
            if (section)
                TreeEditor::instance().remove(section, true, false, 0, true, false);
    };
    if (newFiles) {
        cdf_node *record = subRecord(holder->node->cdf, "shared-file", cdf_sect);
        cdf_node *pathRecord = subRecord(record, "path", cdf_item);
        TreeEditor &editor = TreeEditor::instance();
        if (record) {
            // If there already is a shared-file section, the new one is added relative to it,
            // otherwise relative to the holder. The key section is placed relative to the
            // certificate's, and is not tried if that one failed.
            certSection = anchor ? editor.addSection(anchor, record, stem + QStringLiteral("-CERT"), 4)
                                 : editor.addSection(holder, record, stem + QStringLiteral("-CERT"), 1);
            if (certSection)
                keySection = editor.addSection(certSection, record, stem + QStringLiteral("-KEY"), 4);
        }
        if (certSection && pathRecord)
            certPath = editor.addSection(certSection, pathRecord, QString(), 1);
        if (keySection && pathRecord)
            keyPath = editor.addSection(keySection, pathRecord, QString(), 1);
        // All four parts are needed. If one is missing, those that were added are removed before
        // the message appears.
        if (!certSection || !keySection || !certPath || !keyPath) {
            removeNew();
            if (hold.release())
                model()->refresh();
            OwnedMsgBox::warning(this, title,
                                 QStringLiteral("Velkor GUI could not create the shared file sections in the "
                                                "configuration. Please choose to upload the certificates after you "
                                                "have valid configuration."));
            return;
        }
        // A refused rename clears certPath, which skips both upload loops. With aborted still
        // true, the run ends in the branch that removes the new sections.
        if (!certSection->rename(QStringLiteral("certificate shared file")))
            certPath = nullptr;
    } else {
        const QString certName = expandedValue(item, "certificate");
        const QString keyName = expandedValue(item, "private-key");
        // Stops as soon as both paths are known; hidden sections do not count.
        for (int row = 0; row < holder->childCount() && (!certPath || !keyPath); ++row) {
            auto *child = qobject_cast<TIGCMLCfg *>(holder->child(row));
            if (!child || child->isHidden() || !child->isOfType("shared-file"))
                continue;
            // The first section with a fitting name is taken, even if it has no path. One section
            // cannot serve as both: if the two elements name the same section, it goes to the
            // certificate and the key stays unresolved.
            if (!certSection && nameOf(child) == certName) {
                certSection = child;
                certPath = child->childOfType("path");
            } else if (!keySection && nameOf(child) == keyName) {
                keySection = child;
                keyPath = child->childOfType("path");
            }
        }
        // Clearing certPath here also covers the case where only the key is missing, so the
        // certificate is not uploaded alone.
        if (!certPath || !keyPath) {
            certPath = nullptr;
            closing = QStringLiteral("Certificate and private key shared file sections associated to this item are "
                                     "invalid. Either choose to create new shared files or create correct "
                                     "configuration.");
        }
    }
    // The certificate, then the private key; a retry repeats only the file that failed.
    bool certificateDone = false;
    while (certPath && !certificateDone) {
        if (certPath->uploadSharedFile(QStringLiteral("certificate"), !newFiles)) {
            certificateDone = true;
        } else if (OwnedMsgBox::warning(this, title,
                                        QStringLiteral("Upload of a certificate failed, do you want to retry the "
                                                       "process of uploading certificate and private key file to "
                                                       "Velkor?"),
                                        QMessageBox::Retry | QMessageBox::Abort,
                                        QMessageBox::Abort) != QMessageBox::Retry) {
            break;
        }
    }
    // The key section is renamed only once the certificate is uploaded. Refusing resets
    // certificateDone, which skips the key's loop and leads to the same clean-up as a failed
    // upload.
    if (certificateDone && newFiles && !keySection->rename(QStringLiteral("private key shared file")))
        certificateDone = false;
    // Ends with aborted set to false on success, or with it still true when the user gives up.
    while (certificateDone && aborted) {
        if (keyPath->uploadSharedFile(QStringLiteral("private key"), !newFiles)) {
            aborted = false;
        } else if (OwnedMsgBox::warning(this, title,
                                        QStringLiteral("Upload of a private key failed, do you want to retry the "
                                                       "process of uploading private key file to Velkor?"),
                                        QMessageBox::Retry | QMessageBox::Abort,
                                        QMessageBox::Abort) != QMessageBox::Retry) {
            break;
        }
    }
    if (!aborted) {
        if (newFiles && item) {
            // The names are read only now, after both renames, so the item refers to the final
            // section names and not to the proposed ones. When existing sections got new contents,
            // the item's references already fit and stay untouched.
            item->setElementValue("certificate", nameOf(certSection));
            item->setElementValue("private-key", nameOf(keySection));
        }
        OwnedMsgBox::information(this, title,
                                 QStringLiteral("Both certificate and private key files were successfully copied to "
                                                "the local representations of the remote files. Commit the "
                                                "configuration to save the changes to Velkor."));
    } else {
        // Existing sections are left in place; only those added by this run are taken out.
        if (newFiles)
            removeNew();
        OwnedMsgBox::warning(this, title, closing);
    }
    // The answer is kept because the item is made current again between releasing the hold and
    // refreshing the model.
    const bool speaks = hold.release();
    showItemAgain(this, item);
    if (speaks)
        model()->refresh();
}
