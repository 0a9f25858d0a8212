#include "gui/transport/selectremotefile.h"
#include "gui/kit/plaintext.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotefsmodel.h"
#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "gui/transport/transportresources.h"

#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QShowEvent>

#include <cstdlib>

namespace {

QString withoutTrailingSlash(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The directory above; empty above a top-level directory (listed as "/").
QString parentOf(const QString &path)
{
    const QString p = withoutTrailingSlash(path);
    return p.left(p.lastIndexOf(QLatin1Char('/')));
}

QString joined(const QString &dir, const QString &name)
{
    return dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
}

// The path the appliance resolves, without "." and ".." and doubled slashes; a trailing
// slash (a directory asked for as such) stays.
QString cleaned(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(path);
    // Above the root is the root.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean = clean.mid(3).isEmpty() ? QStringLiteral("/") : clean.mid(3);
    if (path.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

} // namespace

SelectRemoteFile::SelectRemoteFile(const QString &startPath, SSHConnection *connection, QWidget *parent,
                                   bool showHeader, bool destination, const QRegExp &fileFilter,
                                   const QRegExp &dirFilter)
    : QDialog(parent), connection(connection), path(startPath), destination(destination)
{
    if (!connection)
        std::exit(1);
    initTransportResources();
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    if (!showHeader)
        headerContainer->hide();
    fileName = lastComponent(path);
    if (destination) {
        setWindowTitle(tr("Select remote file destination"));
    } else {
        lineEdit->hide();
        fileNameLabel->hide();
    }
    btnDetails->hide();
    btnList->hide();

    model = new RemoteFSModel(connection, this, fileFilter, dirFilter);
    listView->setModel(model);
    treeView->setModel(model);
    treeView->setColumnWidth(0, 200);
    treeView->setColumnWidth(1, 60);
    treeView->setColumnWidth(2, 60);
    treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!treeView->selectionModel())
        std::exit(1);

    connect(model, &RemoteFSModel::reloaded, this, &SelectRemoteFile::setOriCursor);
    connect(btnNavigateUp, &QToolButton::clicked, this, &SelectRemoteFile::navigateUp);
    connect(treeView, &QTreeView::doubleClicked, this, &SelectRemoteFile::itemDoubleClicked);
    connect(btnDetails, &QToolButton::toggled, this, &SelectRemoteFile::selectView);
    connect(btnList, &QToolButton::toggled, this, &SelectRemoteFile::selectView);
    connect(treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { currentChanged(current); });
    connect(lineEdit, &QLineEdit::textChanged, this, &SelectRemoteFile::createdFileNameChanged);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &SelectRemoteFile::comboChosen);
    okButton->setEnabled(false);
}

QString SelectRemoteFile::rowText(int row, int column) const
{
    return model ? model->index(row, column).data().toString() : QString();
}

QString SelectRemoteFile::typedName() const
{
    // The line shows names as the listing does (visibleName): their marks are bytes again. A
    // listed name that is no UTF-8 is found by its shown form.
    const QString shown = lineEdit->text().trimmed();
    const QString name = nameFromVisible(shown);
    if (!model)
        return name;
    // The row chosen first (two names may read alike), then a listed name, then any row
    // shown so.
    const int current = treeView->currentIndex().isValid() ? treeView->currentIndex().row() : -1;
    if (current >= 0 && visibleName(model->name(current)) == shown)
        return model->name(current);
    QString listed;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString rowName = model->name(row);
        if (rowName == name)
            return name;
        if (listed.isNull() && visibleName(rowName) == shown)
            listed = rowName;
    }
    return listed.isNull() ? name : listed;
}

QString SelectRemoteFile::selectedPath() const
{
    const QString name = destination ? typedName() : (model ? model->name(treeView->currentIndex().row()) : QString());
    // A typed absolute path names the file itself, wherever the chooser stands.
    if (destination && name.startsWith(QLatin1Char('/')))
        return cleaned(name);
    return cleaned(joined(path, name));
}

void SelectRemoteFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QMetaObject::invokeMethod(this, "setPath", Qt::QueuedConnection, Q_ARG(QString, path));
}

void SelectRemoteFile::setPath(QString _path)
{
    path = cleaned(_path);
    if (path.isEmpty())
        path = QStringLiteral("/");

    treeView->setCursor(Qt::WaitCursor);
    comboBox->setEnabled(false);
    btnNavigateUp->setEnabled(false);

    // A file, or a directory that is not there, shows the nearest directory above it.
    for (;;) {
        int failed = model->listDirectory(path);
        while (failed != 0 && model->unreadText().isEmpty() && path != QLatin1String("/")) {
            path = parentOf(path);
            failed = model->listDirectory(path);
        }
        if (model->unreadText().isEmpty())
            break;
        // Not listed is no empty folder, nor one that is not there: said, and read again on Retry.
        setOriCursor();
        auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    tr("The folder %1 could not be listed: %2\n\nRetry lists it again.")
                                        .arg(visiblePath(path), model->unreadText()),
                                    QMessageBox::Retry | QMessageBox::Cancel, this);
        box->setObjectName(QStringLiteral("listingNotRead"));
        box->setTextFormat(Qt::PlainText);
        box->setDefaultButton(QMessageBox::Retry);
        const QPointer<SelectRemoteFile> self(this);
        if (execOwned(box) != QMessageBox::Retry || !self)
            return;
        treeView->setCursor(Qt::WaitCursor);
    }

    comboBox->blockSignals(true);
    comboBox->clear();
    const QIcon folder(QStringLiteral(":/res/folder.svg"));
    for (QString dir = path; !dir.isEmpty() && dir != QLatin1String("/"); dir = parentOf(dir))
        comboBox->addItem(folder, visiblePath(dir), dir);
    comboBox->addItem(folder, QStringLiteral("/"), QStringLiteral("/"));
    comboBox->setCurrentIndex(0);
    comboBox->blockSignals(false);

    int row = -1;
    if (!fileName.isEmpty()) {
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (model->name(r) == fileName)
                row = r;
        if (row < 0)
            row = 0;
        if (destination && row == 0) {
            lineEdit->setText(visibleName(fileName));
            treeView->setCurrentIndex(QModelIndex());
        } else {
            fileName.clear();
            const QModelIndex index = model->index(row, 0);
            treeView->selectionModel()->blockSignals(true);
            treeView->setCurrentIndex(index);
            treeView->selectionModel()->blockSignals(false);
            currentChanged(index);
        }
    } else {
        selecting = true;
        const QModelIndex index = model->index(0, 0);
        treeView->selectionModel()->blockSignals(true);
        treeView->setCurrentIndex(index);
        treeView->selectionModel()->blockSignals(false);
        currentChanged(index);
        selecting = false;
    }
    setOriCursor();
    emit listed(path);
}

void SelectRemoteFile::comboChosen(int index)
{
    if (index >= 0)
        setPath(comboBox->itemData(index).toString());
}

void SelectRemoteFile::setOriCursor()
{
    treeView->unsetCursor();
    comboBox->setEnabled(true);
    btnNavigateUp->setEnabled(true);
}

void SelectRemoteFile::navigateUp()
{
    fileName = lastComponent(withoutTrailingSlash(path));
    setPath(parentOf(path));
}

void SelectRemoteFile::itemDoubleClicked(QModelIndex index)
{
    const QString type = rowText(index.row(), 2);
    if (type == QLatin1String("Dir"))
        setPath(joined(path, model->name(index.row())));
    else if (type == QLatin1String("File"))
        accept();
}

void SelectRemoteFile::selectView()
{
    stackedWidget->setCurrentWidget(btnDetails->isChecked() ? detailsPage : listPage);
}

void SelectRemoteFile::currentChanged(QModelIndex index)
{
    const bool isFile = index.isValid() && rowText(index.row(), 2) == QLatin1String("File");
    okButton->setEnabled(isFile || (destination && !lineEdit->text().trimmed().isEmpty()));
    if (!destination || !isFile)
        return;
    if (selecting) {
        // A selection the dialog made itself never fills in a name.
        lineEdit->clear();
        treeView->setCurrentIndex(QModelIndex());
    } else {
        const QSignalBlocker blocker(lineEdit);
        lineEdit->setText(visibleName(model->name(index.row())));
    }
}

void SelectRemoteFile::createdFileNameChanged()
{
    treeView->setCurrentIndex(QModelIndex());
    okButton->setEnabled(!lineEdit->text().trimmed().isEmpty());
}

SelectRemoteFile::Destination SelectRemoteFile::typedDestination(QString &shownName)
{
    const QString target = selectedPath();
    shownName = lineEdit->text().trimmed();
    // The shown directory's rows hold the files the editor is going to upload as well.
    const QString dir = parentOf(target);
    if (dir == withoutTrailingSlash(path) || (dir.isEmpty() && path == QLatin1String("/"))) {
        const QString name = lastComponent(target);
        for (int r = 0; !name.isEmpty() && r < model->rowCount(); ++r) {
            if (model->name(r) != name)
                continue;
            if (rowText(r, 2) == QLatin1String("Dir"))
                return Destination::Directory;
            if (rowText(r, 2) == QLatin1String("File")) {
                shownName = visibleName(name);
                return Destination::File;
            }
        }
    }
    // Any other name may lie in another directory, or past one the listing is out of date for.
    if (RemoteFilesManager *manager = RemoteFilesManager::editorManager())
        if (manager->pendingFiles().contains(withoutTrailingSlash(target)))
            return Destination::File;
    return askAppliance(target);
}

SelectRemoteFile::Destination SelectRemoteFile::askAppliance(const QString &target)
{
    if (!connection)
        return Destination::Unknown;
    const QString quoted = shellQuotePath(target);
    // Each answer is a word of its own: a dead connection or a failed task gives none of them.
    auto *task = new SSHTaskEnBlock(QString(),
                                    QStringLiteral("if [ -d ") + quoted + QStringLiteral(" ]; then echo dir; elif [ -e ")
                                        + quoted + QStringLiteral(" ]; then echo file; else echo none; fi"),
                                    connection, false);
    QEventLoop loop;
    checking = &loop;
    okButton->setEnabled(false);
    setCursor(Qt::WaitCursor);
    task->exec(connection, &loop);
    checking = nullptr;
    unsetCursor();
    okButton->setEnabled(true);
    const QStringList answer = task->resultCode == 0 && !task->connectionLost ? task->output() : QStringList();
    // A check given up while the appliance runs it goes when it ends there.
    if (connection && connection->indexOfTask(task) >= 0)
        connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), task, &QObject::deleteLater);
    else
        delete task;
    if (answer == QStringList{QStringLiteral("none")})
        return Destination::Absent;
    if (answer == QStringList{QStringLiteral("file")})
        return Destination::File;
    if (answer == QStringList{QStringLiteral("dir")})
        return Destination::Directory;
    return Destination::Unknown;
}

void SelectRemoteFile::enterDirectory(const QString &dir)
{
    fileName.clear();
    lineEdit->clear();
    setPath(dir);
}

void SelectRemoteFile::accept()
{
    // One check at a time: OK pressed again while the appliance is asked waits for it.
    if (checking)
        return;
    if (pathCheck) {
        if (const QString refusal = pathCheck(selectedPath()); !refusal.isEmpty()) {
            plainWarning(this, QStringLiteral("Velkor GUI"), refusal);
            if (destination)
                lineEdit->setFocus();
            return;
        }
    }
    if (!destination) {
        QDialog::accept();
        return;
    }
    rejectedWhileChecking = false;
    const QString target = selectedPath();
    // A name the appliance's character set cannot hold would name another file there:
    // refused here, before anything is asked of it.
    const QString typed = lineEdit->text().trimmed();
    const bool sendable = isSendableText(target);
    const QString lost = sendable ? characterLostInTypedName(typed) : firstUnsendableCharacter(target);
    if (!lost.isEmpty()) {
        plainWarning(this, QStringLiteral("Velkor GUI"), unsendableNameMessage(sendable ? typed : target, lost));
        return;
    }
    QString shownName;
    const Destination found = typedDestination(shownName);
    // A dialog the user cancelled meanwhile stays cancelled; a name changed meanwhile was
    // not the one asked about.
    if (rejectedWhileChecking || selectedPath() != target)
        return;
    switch (found) {
    case Destination::Directory:
        // As a file dialog does: a typed directory is entered, never written over.
        enterDirectory(target);
        return;
    case Destination::Unknown: {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"),
                        QStringLiteral("Velkor could not be asked whether '") + shownName
                            + QStringLiteral("' already exists, so nothing is written there.\n"
                                             "Check the connection to Velkor and try again."),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        return;
    }
    case Destination::File: {
        // The name is the user's own text or the appliance's: escaped in the rich text.
        const auto answer = RichMessageBox::warning(
            this, QStringLiteral("Velkor GUI"),
            QStringLiteral("Selected file '") + richEscaped(shownName)
                + QStringLiteral("' already exists on Velkor.<br>Do you really want to overwrite it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::No)
            return;
        break;
    }
    case Destination::Absent:
        break;
    }
    QDialog::accept();
}

void SelectRemoteFile::reject()
{
    // Cancel while the appliance is asked ends the check and the dialog for good.
    if (checking) {
        rejectedWhileChecking = true;
        checking->quit();
    }
    QDialog::reject();
}
