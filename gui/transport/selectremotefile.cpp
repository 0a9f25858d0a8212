#include "gui/transport/selectremotefile.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotefsmodel.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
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

QString SelectRemoteFile::selectedPath() const
{
    const QString name = destination ? lineEdit->text().trimmed() : rowText(treeView->currentIndex().row(), 0);
    // A typed absolute path names the file itself, wherever the chooser stands.
    if (destination && name.startsWith(QLatin1Char('/')))
        return name;
    return joined(path, name);
}

void SelectRemoteFile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QMetaObject::invokeMethod(this, "setPath", Qt::QueuedConnection, Q_ARG(QString, path));
}

void SelectRemoteFile::setPath(QString _path)
{
    path = _path;
    if (path.isEmpty())
        path = QStringLiteral("/");
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);

    treeView->setCursor(Qt::WaitCursor);
    comboBox->setEnabled(false);
    btnNavigateUp->setEnabled(false);

    // A file, or a directory that is not there, shows the nearest directory above it.
    int failed = model->listDirectory(path);
    while (failed != 0 && path != QLatin1String("/")) {
        path = parentOf(path);
        failed = model->listDirectory(path);
    }

    comboBox->blockSignals(true);
    comboBox->clear();
    const QIcon folder(QStringLiteral(":/res/folder.svg"));
    for (QString dir = path; !dir.isEmpty() && dir != QLatin1String("/"); dir = parentOf(dir))
        comboBox->addItem(folder, dir);
    comboBox->addItem(folder, QStringLiteral("/"));
    comboBox->setCurrentIndex(0);
    comboBox->blockSignals(false);

    int row = -1;
    if (!fileName.isEmpty()) {
        for (int r = 0; r < model->rowCount() && row < 0; ++r)
            if (rowText(r, 0) == fileName)
                row = r;
        if (row < 0)
            row = 0;
        if (destination && row == 0) {
            lineEdit->setText(fileName);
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
        setPath(comboBox->itemText(index));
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
        setPath(joined(path, rowText(index.row(), 0)));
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
        lineEdit->setText(rowText(index.row(), 0));
    }
}

void SelectRemoteFile::createdFileNameChanged()
{
    treeView->setCurrentIndex(QModelIndex());
    okButton->setEnabled(!lineEdit->text().trimmed().isEmpty());
}

QString SelectRemoteFile::existingDestination()
{
    const QString typed = lineEdit->text().trimmed();
    // The shown directory's rows hold the files the editor is going to upload as well.
    QString name = typed;
    if (name.startsWith(QLatin1Char('/'))) {
        const QString dir = parentOf(name);
        const bool shown = dir == withoutTrailingSlash(path) || (dir.isEmpty() && path == QLatin1String("/"));
        name = shown ? lastComponent(name) : QString();
    }
    for (int r = 0; !name.isEmpty() && r < model->rowCount(); ++r)
        if (rowText(r, 2) == QLatin1String("File") && rowText(r, 0) == name)
            return name;
    // Any other name may lie in another directory, or past one the listing is out of date for.
    const QString target = selectedPath();
    if (RemoteFilesManager *manager = RemoteFilesManager::editorManager())
        if (manager->pendingFiles().contains(QDir::cleanPath(target)))
            return typed;
    if (!connection)
        return QString();
    okButton->setEnabled(false);
    setCursor(Qt::WaitCursor);
    const int rc = connection->runCommand(QString(), QStringLiteral("[ -e ") + shellQuotePath(target) + QStringLiteral(" ]"));
    unsetCursor();
    okButton->setEnabled(true);
    return rc == 0 ? typed : QString();
}

void SelectRemoteFile::accept()
{
    const QString existing = destination ? existingDestination() : QString();
    if (!existing.isEmpty()) {
        // The name is the user's own text or the appliance's: escaped in the rich text.
        const auto answer = QMessageBox::warning(
            this, QStringLiteral("Velkor GUI"),
            QStringLiteral("Selected file '") + existing.toHtmlEscaped()
                + QStringLiteral("' already exists on Velkor.<br>Do you really want to overwrite it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::No)
            return;
    }
    QDialog::accept();
}
