/*
 * Connects the commit dialog to CommitProcedure. The widgets are read once into a CommitChoice,
 * and that snapshot goes to both the confirmation and the run, so later changes to the rows cannot
 * reach a commit under way. The outcome comes back to the dialog as flags and button states.
 */
#include "gui/editor/commitrun.h"

#include "gui/editor/commitdialog.h"
#include "gui/editor/commitprocedure.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/synchronizecomponents.h"
#include "gui/kit/temporaryfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

CommitChoice commitChoiceOf(CommitConfigurationDialog *dialog)
{
    CommitChoice choice;
    choice.configPath = dialog->configPath;
    // Starts at 1, so row 0 lands in neither list and its tick is not read here. With rows 0 to 3
    // and only row 2 ticked, sharedFiles gets row 2 and discarded gets rows 1 and 3.
    for (int i = 1; i < dialog->tvSave->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = dialog->tvSave->topLevelItem(i);
        const QString path = row->data(0, Qt::UserRole).toString();
        (row->checkState(0) == Qt::Checked ? choice.sharedFiles : choice.discarded) << path;
    }
    for (int i = 0; i < dialog->tvApply->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = dialog->tvApply->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            choice.systems << row->data(0, Qt::UserRole).toString();
    }
    choice.generate = dialog->cbGenerate->isChecked();
    choice.apply = dialog->cbApply->isChecked();
    // The index is stored as it is, so the combo's entries must keep the order of the codes listed
    // at CommitChoice::synchronization.
    choice.synchronization = dialog->cbSynchronization->currentIndex();
    choice.saveDefault = dialog->chbSaveDefault->isChecked();
    choice.connectedSystem = dialog->systemName;
    return choice;
}

void runCommit(CommitConfigurationDialog *dialog)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    auto *window = qobject_cast<GCMLWidget *>(dialog->parentWidget());
    if (!files || !window)
        return;
    const CommitChoice choice = commitChoiceOf(dialog);
    // Lives on the stack and keeps raw pointers to the dialog, the window and abortRequested, so
    // all of them must outlive run(). The pointer lets an abort requested during the run be seen.
    CommitProcedure procedure(
        files, dialog->log, dialog, [window] { return window->uploadCopy(); },
        [dialog](const QString &path) { dialog->stampSharedFile(path); }, installedSynchronizeComponents(),
        &dialog->abortRequested);
    if (!procedure.confirm(choice))
        return;
    dialog->commitRunning = true;
    dialog->abortRequested = false;
    QWidget *running[] = {dialog->btnCommit, dialog->cancelButton, dialog->cbSave, dialog->cbGenerate,
                          dialog->cbApply};
    for (QWidget *w : running)
        w->setEnabled(false);
    dialog->log->clear();
    dialog->committed = procedure.run(choice);
    dialog->commitRunning = false;
    dialog->cutBySignal = terminationRequested();
    if (procedure.aborted()) {
        // Cancelled: the dialog goes once nothing of the commit runs any more.
        dialog->reject();
        return;
    }
    // Together with the lines below, this leaves only the cancel button usable, now as Close,
    // whether or not the run succeeded.
    for (QWidget *w : running)
        w->setEnabled(true);
    dialog->cancelButton->setText(QObject::tr("&Close"));
    dialog->btnCommit->setEnabled(false);
    dialog->cbSave->setEnabled(false);
    dialog->cbGenerate->setEnabled(false);
    dialog->cbApply->setEnabled(false);
}

void installCommitProcedure()
{
    CommitConfigurationDialog::installProcedure(runCommit);
}
