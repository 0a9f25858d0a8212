#include "gui/transport/remotefilerightsdialog.h"

#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sendablefield.h"

#include <QDebug>

#include <cstdlib>

RemoteFileRightsDialog::RemoteFileRightsDialog(QWidget *parent, const QString &path) : QDialog(parent), path(path)
{
    setupUi(this);
    RemoteFilesManager *manager = RemoteFilesManager::editorManager();
    if (!manager)
        std::exit(1);
    remoteFile = manager->file(path, true);
    // A file not there yet gives a copy: none is a read that failed, not a file without rights.
    if (!remoteFile)
        fileUnread = tr("The owner, group and mode of %1 were not read: %2").arg(path, manager->fetchFailure());
    edited = new FileRights(QStringLiteral("root"), QStringLiteral("wheel"), QStringLiteral("644"), manager);
    // Rights that cannot be read keep the defaults, marked changed so that accepting
    // the dialog unchanged still records them.
    if (FileRights *known = remoteFile ? remoteFile->readRights() : nullptr) {
        edited->owner = known->owner;
        edited->group = known->group;
        edited->mode = known->mode;
        edited->changed = false;
    }
    displayRights();
}

bool RemoteFileRightsDialog::rightsChanged() const
{
    return edited && edited->changed;
}

void RemoteFileRightsDialog::displayRights()
{
    edtOwner->setText(edited->owner);
    edtGroup->setText(edited->group);
    bool number = false;
    int mode = edited->mode.toInt(&number);
    if (!number)
        mode = 0;
    const int user = mode / 100 % 10, group = mode / 10 % 10, other = mode % 10;
    const struct
    {
        int digit;
        QCheckBox *read, *write, *execute;
    } rows[] = {{user, cbUserRead, cbUserWrite, cbUserExecute},
                {group, cbGroupRead, cbGroupWrite, cbGroupExecute},
                {other, cbOtherRead, cbOtherWrite, cbOtherExecute}};
    for (const auto &row : rows) {
        row.read->setChecked(row.digit & 4);
        row.write->setChecked(row.digit & 2);
        row.execute->setChecked(row.digit & 1);
    }
}

void RemoteFileRightsDialog::accept()
{
    // Both reach the appliance in the commit's command: refused here, before anything is sent.
    if (refuseUnsendable(this, edtOwner, tr("The owner")) || refuseUnsendable(this, edtGroup, tr("The group")))
        return;
    if (edtOwner->text() != edited->owner) {
        edited->owner = edtOwner->text();
        edited->changed = true;
    }
    if (edtGroup->text() != edited->group) {
        edited->group = edtGroup->text();
        edited->changed = true;
    }
    const int mode = (cbUserRead->isChecked() ? 400 : 0) + (cbUserWrite->isChecked() ? 200 : 0)
                     + (cbUserExecute->isChecked() ? 100 : 0) + (cbGroupRead->isChecked() ? 40 : 0)
                     + (cbGroupWrite->isChecked() ? 20 : 0) + (cbGroupExecute->isChecked() ? 10 : 0)
                     + (cbOtherRead->isChecked() ? 4 : 0) + (cbOtherWrite->isChecked() ? 2 : 0)
                     + (cbOtherExecute->isChecked() ? 1 : 0);
    // Always three octal digits: the rights read them by position ("004" is the
    // others' read permission, not the owner's).
    const QString text = QStringLiteral("%1").arg(mode, 3, 10, QLatin1Char('0'));
    if (text != edited->mode) {
        edited->mode = text;
        edited->changed = true;
    }
    QDialog::accept();
}
