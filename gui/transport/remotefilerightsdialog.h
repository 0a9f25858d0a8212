#pragma once
// Owner, group and permission bits of one appliance file the configuration names. The
// edited rights stay in a FileRights of the editor's remote files manager; the caller
// records them, and they are applied with the commit.
#include "gui/transport/remotefile.h"
#include "ui_remotefilerightsdialog.h"

#include <QDialog>
#include <QPointer>


class RemoteFileRightsDialog : public QDialog, public Ui_RemoteFileRightsDialog
{
    Q_OBJECT
public:
    RemoteFileRightsDialog(QWidget *parent, const QString &path);

    bool rightsChanged() const;
    // Why the file's rights are not known (the file or the read of its rights got no answer);
    // "" when known or when the file has none yet.
    QString unreadText() const { return remoteFile ? remoteFile->rightsUnread : fileUnread; }
    FileRights *rights() const { return edited; }

public slots:
    void displayRights();
    void accept() override;

private:
    QPointer<RemoteFile> remoteFile;
    QPointer<FileRights> edited;
    QString path;
    QString fileUnread;
};
