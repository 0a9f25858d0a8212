// The editor window's writing of its tree: under a new name, the difference view, and
// its side of the commit.
#include "cml/llcfg.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/commitrun.h"
#include "gui/editor/difflauncher.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/configlock.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

} // namespace

bool GCMLWidget::verifyBeforeSave()
{
    if (llcfg.verifyAll() == 0)
        return true;
    doRefreshErrorListNow();
    return OwnedMsgBox::critical(this, boxTitle,
                                 tr("Verification of the configuration failed. You should fix the problems first. If "
                                    "you continue, the saved configuration may become unreadable.\n\nDo you want to "
                                    "continue?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void GCMLWidget::saveAs()
{
    if (!verifyBeforeSave())
        return;
    // The dialog adds ".cml" before it asks about a file of that name.
    const QString name =
        getSaveFileNameRemembered(this, tr("Save configuration file as"), "?$program", "*.cml", QStringLiteral(".cml"));
    if (name.isEmpty())
        return;
    saveAs(name);
}

bool GCMLWidget::saveAs(const QString &name)
{
    // A configuration from the appliance stays modified: the appliance holds the old one.
    const bool keepModified = ownerConnection != nullptr;
    // The engine writes beside the file and renames its text over it; the one writer's
    // open, undone at once, says first whether that may be done there and why not: a link's
    // file is the one written (a link stays a link), a FIFO or a device would be replaced, and
    // what the file's own rights refuse is refused.
    {
        LocalSave probe(name, LocalSave::OwnerOnly);
        if (!probe.open()) {
            OwnedMsgBox::critical(this, boxTitle,
                                  probe.notRegular() ? nonRegularFileText(name)
                                                     : tr("Cannot write the file %1:\n%2").arg(name, probe.reason()),
                                  QMessageBox::Ok);
            return false;
        }
    }
    const QString target = fileBehindLinks(name);
    if (llcfg.save(QFile::encodeName(target).constData(), SAVE_READ_BACK, keepModified) < 0) {
        if (!readBackRefused(tr("The configuration was not saved to %1.").arg(name)))
            OwnedMsgBox::critical(this, boxTitle, tr("Saving the configuration into %1 failed.").arg(name) + saveFailure(),
                                  QMessageBox::Ok);
        return false;
    }
    if (!ownerConnection) {
        const QString copy = tmpCopy(4096);
        if (!copy.isEmpty()) {
            referenceCopy = copy;
            temporaryFiles << copy;
        }
    }
    return true;
}

void GCMLWidget::showDiffs()
{
    const QString current = tmpCopy(0);
    if (current.isEmpty())
        return;
    new Diff(referenceCopy, current, this, true, false);
}

void GCMLWidget::commit()
{
    if (!ownerConnection) {
        OwnedMsgBox::critical(this, boxTitle,
                              tr("It is only possible to commit configurations that were obtained directly from "
                                 "Velkor."),
                              QMessageBox::Ok);
        return;
    }
    if (!rootNode || remotePath.isNull() || !verifyBeforeSave())
        return;
    const bool notInSync = locker() && locker()->isOutOfSyncAccepted();
    // The administration window's system item is not in this build: no system is named.
    installCommitProcedure();
    CommitConfigurationDialog dialog(rootNode, remotePath, this, QString(), notInSync);
    execOwned(dialog);
    // The lock stays with the steps on the appliance, as when the session goes.
    if (dialog.cutBySignal && locker())
        locker()->leaveLocked();
    if (dialog.committed) {
        llcfg.setModified(false);
        const QString copy = tmpCopy(4096);
        if (!copy.isEmpty()) {
            referenceCopy = copy;
            temporaryFiles << copy;
        }
    }
}
