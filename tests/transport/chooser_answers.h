#pragma once
// Answers the local file dialogs and the remote file chooser in the order they are shown.
// A local answer is the path typed into the dialog; a remote one is "dir|name": once the
// chooser has listed dir, name is typed (destination mode) or picked from the listing.
// An empty answer, or none left, cancels; so does a chooser that stays open after OK (an
// overwrite question answered No). The name is the file's own (blanks and all): a listed
// one is picked from its row, in destination mode too, another one is typed in the form the
// chooser shows. Keeps what was asked, the choosers' start directories and titles.
#include "gui/transport/remotefsmodel.h"
#include "gui/transport/remotename.h"
#include "gui/transport/selectremotefile.h"
#include "tests/kit/shown_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QTreeView>

class ChooserAnswers : public QObject
{
public:
    explicit ChooserAnswers(QStringList local = {}, QStringList remote = {})
        : local(std::move(local)), remote(std::move(remote)),
          shown([](QWidget *w) { return qobject_cast<QFileDialog *>(w) || qobject_cast<SelectRemoteFile *>(w); },
                [this](QWidget *w) { answer(w); })
    {
    }

    QStringList local;
    QStringList remote;
    QStringList asked;   // "local <title>" or "remote <title>", in order
    QStringList starts;  // the remote choosers' start paths
    QStringList titles;  // the remote choosers' titles
    QStringList failed;  // remote answers whose directory or name was not there
    QStringList keptOpen; // remote answers after whose OK the chooser stayed open
    QStringList newRows;  // the wanted directories' rows of files still to be uploaded

private:
    void answer(QWidget *widget)
    {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
            asked << "local " + dialog->windowTitle();
            const QString file = local.isEmpty() ? QString() : local.takeFirst();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed and accepted in one go: the dialog's own directory reading cannot
            // come between.
            if (auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit"))
                edit->setText(file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        } else if (auto *chooser = qobject_cast<SelectRemoteFile *>(widget)) {
            asked << "remote " + chooser->windowTitle();
            starts << chooser->currentPath();
            titles << chooser->windowTitle();
            const QString want = remote.isEmpty() ? QString() : remote.takeFirst();
            if (want.isEmpty()) {
                chooser->reject();
                return;
            }
            chooser->setProperty("want", want);
            // The chooser lists its start directory after it is shown; the answer waits
            // for that listing, then for the one of the wanted directory.
            connect(chooser, &SelectRemoteFile::listed, this, [this, chooser](const QString &path) {
                QTimer::singleShot(0, chooser, [this, chooser, path] { listed(chooser, path); });
            });
        }
    }

    void listed(SelectRemoteFile *chooser, const QString &path)
    {
        if (!chooser->isVisible() || chooser->property("done").toBool())
            return;
        const QString want = chooser->property("want").toString();
        const QString dir = want.section('|', 0, 0);
        const QString name = want.section('|', 1);
        if (path != dir) {
            if (chooser->property("dirAsked").toBool()) {
                refuse(chooser, want);
                return;
            }
            chooser->setProperty("dirAsked", true);
            chooser->setPath(dir);
            return;
        }
        chooser->setProperty("done", true);
        RemoteFSModel *listing = chooser->directoryModel();
        for (int row = 0; row < listing->rowCount(); ++row)
            if (RemoteFSModel::entryType(listing->row(row)) == RemoteFSModel::NewFile
                && !listing->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull())
                newRows << listing->index(row, 0).data().toString();
        RemoteFSModel *model = chooser->directoryModel();
        int row = 0;
        while (row < model->rowCount() && model->index(row, 0).data(RemoteFSModel::NameRole).toString() != name)
            ++row;
        if (row < model->rowCount()) {
            chooser->treeView->setCurrentIndex(model->index(row, 0));
        } else if (chooser->lineEdit->isVisible()) {
            chooser->lineEdit->setText(visibleName(name));
        } else {
            refuse(chooser, want);
            return;
        }
        chooser->accept();
        if (chooser->isVisible()) {
            keptOpen << want;
            chooser->reject();
        }
    }

    void refuse(SelectRemoteFile *chooser, const QString &want)
    {
        chooser->setProperty("done", true);
        failed << want;
        chooser->reject();
    }

    ShownDialogs shown;
};
