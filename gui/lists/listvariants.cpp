#include "gui/lists/listvariants.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/tableview.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/smallwidgets.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvobase.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/logrows.h"
#include "gui/lists/filereader.h"
#include "gui/lists/matcherroots.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/remotename.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

int ListViewWidgetFromFile::snapshotCounter = 1;

QString commandWindowTitle(const SSHConnectionParameters &parameters, const QString &line)
{
    const QString command = BoundedRead::shown(line);
    const qsizetype cut = command.indexOf(QLatin1String("2>/dev/null"));
    // The command holds the appliance's bytes: a name in UTF-8 reads as its text (the blanks
    // before the cut stay blanks).
    const QString shown = cut < 0 ? command : command.left(cut);
    qsizetype end = shown.size();
    while (end > 0 && shown.at(end - 1) == QLatin1Char(' '))
        --end;
    return QStringLiteral("Velkor GUI (") + parameters.host + QLatin1Char(':') + parameters.port + QStringLiteral(") ") +
           visibleName(shown.left(end)) + shown.mid(end);
}

void copyListState(ListViewWidget *source, ListViewWidget *copy, bool filtersToo)
{
    TIMatcherMarkerRoot *markers = copy->markers();
    while (markers->childCount() > 0)
        markers->removeChild(0)->deleteLater();
    for (int i = 0; i < source->markers()->childCount(); ++i)
        markers->insertChild(source->markers()->child(i)->clone(), -1, true);
    markers->setDirty(false);
    if (filtersToo) {
        for (int i = 0; i < source->filters()->childCount(); ++i)
            copy->filters()->insertChild(source->filters()->child(i)->clone(), -1, true);
        copy->filters()->setDirty(source->filters()->isDirty());
        if (source->listModel() && source->listModel()->isFilterActive() && copy->listModel())
            copy->listModel()->filterStart(source->listModel()->filterRoot());
    }
    QHeaderView *from = source->table()->horizontalHeader();
    QHeaderView *to = copy->table()->horizontalHeader();
    for (int i = 0; i < to->count() && i < from->count(); ++i)
        to->setSectionHidden(i, from->isSectionHidden(i));
}

ListViewWidget *openLogWindow(const QString &fileName)
{
    auto *window = new ListViewWidgetFromFile(nullptr, new LogRowDescriptor, fileName, nullptr);
    window->createToolBar(QStringLiteral("Toolbar"), ListViewWidget::createActions(window));
    return window;
}

ListViewWidget *createSnapshot(ListViewWidget *source)
{
    return new ListViewWidgetFromFile(source, nullptr);
}

// ---- ListViewWidgetFromFile ------------------------------------------------------------

ListViewWidgetFromFile::ListViewWidgetFromFile(TIRUVOBase *item, RowDescriptor *rows, const QString &fileName,
                                               QWidget *owner)
    : ListViewWidget(item, false, false, -1, false, SSHConnectionParameters(), owner)
{
    setupView(rows, QString());
    auto *fileModel = new ListModelFromFile(rows, markerRoot, filterRoot, fileName, this);
    model = fileModel;
    connect(fileModel, &QAbstractItemModel::dataChanged, this, &ListViewWidget::refreshProgress);
    setModel(fileModel);
    tableView->setJumpToEndAllowed(false);
    if (!owner) {
        setWindowTitle(QStringLiteral("Velkor GUI : ") + fileName + QStringLiteral(" (log file)"));
        focusIn();
        resize(800, 600);
        show();
    }
    running = false;
}

ListViewWidgetFromFile::ListViewWidgetFromFile(ListViewWidget *source, QWidget *owner)
    : ListViewWidget(nullptr, false, false, -1, false, SSHConnectionParameters(), owner)
{
    setupView(source->descriptor()->clone(nullptr), QString());
    auto *copyModel = new ListModelFromFile(source->listModel(), markerRoot, filterRoot, this);
    model = copyModel;
    connect(copyModel, &QAbstractItemModel::dataChanged, this, &ListViewWidget::refreshProgress);
    setModel(copyModel);
    sortByRowNumber();
    running = false;
    const int row = source->table()->currentIndex().row();
    QTimer::singleShot(0, this, [this, row] {
        if (proxyModel && proxyModel->rowCount() > 0)
            tableView->setCurrentIndex(proxyModel->index(std::max(row, 0), 0));
    });
    copyListState(source, this, false);
    if (!owner) {
        setWindowTitle(QStringLiteral("Velkor GUI: Snapshot %1").arg(snapshotCounter++));
        focusIn();
        resize(800, 600);
    }
}

// ---- ListViewWidgetFromSSH -------------------------------------------------------------

ListViewWidgetFromSSH::ListViewWidgetFromSSH(TIRUVOBase *item, RowDescriptor *rows,
                                             const SSHConnectionParameters &parameters, const QString &commandText,
                                             bool carriedFlag, int maxLines, QWidget *owner, const QString &title)
    : ListViewWidget(item, true, carriedFlag, -1, true, parameters, owner), title(title), maxLines(maxLines)
{
    setupView(rows, commandText);
    sshModel = new ListModelFromSSH(rows, markerRoot, filterRoot, commandText, maxLines, this);
    model = sshModel;
    setModel(sshModel);
    if (maxLines == -1)
        connect(proxyModel, &QAbstractItemModel::dataChanged, this, &ListViewWidget::refreshProgress);
    if (!owner) {
        setWindowTitle(title.isEmpty() ? commandWindowTitle(parameters, commandText) : title);
        resize(800, 600);
        show();
    }
}

void ListViewWidgetFromSSH::focusIn()
{
    if (!connection && maxLines > 0) {
        model->clear();
        tableView->reset();
    }
    ListViewWidget::focusIn();
}

void ListViewWidgetFromSSH::runTask()
{
    if (active)
        sshModel->runTask(connection);
}

void ListViewWidgetFromSSH::tearOff()
{
    auto *copy = new ListViewWidgetFromSSH(item, rowDescriptor->clone(nullptr), parameters, command, carriedFlag,
                                           maxLines, nullptr, title);
    copyListState(this, copy, true);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    copy->focusIn();
    copy->show();
}

// ---- ListViewWidgetPeriodicCommand -----------------------------------------------------

ListViewWidgetPeriodicCommand::ListViewWidgetPeriodicCommand(TIRUVOBase *item, RowDescriptor *rows,
                                                             const SSHConnectionParameters &parameters,
                                                             const QString &commandText, bool carriedFlag,
                                                             int frequency, QWidget *owner, int maxLines)
    : ListViewWidget(item, true, carriedFlag, frequency, true, parameters, owner)
{
    setupView(rows, commandText);
    periodic = new ListModelPeriodicCommand(rows, markerRoot, filterRoot, commandText,
                                            item ? item->systemName : QString(), maxLines, this);
    watch();
    if (!owner) {
        setWindowTitle(commandWindowTitle(parameters, commandText));
        resize(800, 600);
        show();
    }
}

ListViewWidgetPeriodicCommand::ListViewWidgetPeriodicCommand(TIRUVOBase *item, RowDescriptor *rows,
                                                             const SSHConnectionParameters &parameters,
                                                             const TableFile &file, int frequency, QWidget *owner,
                                                             int maxLines)
    : ListViewWidget(item, true, false, frequency, true, parameters, owner)
{
    setupView(rows, BoundedRead::command(file.path, file.bound, BoundedRead::Text));
    periodic = new ListModelPeriodicCommand(rows, markerRoot, filterRoot, file, item ? item->systemName : QString(),
                                            maxLines, this);
    watch();
    if (!owner) {
        setWindowTitle(commandWindowTitle(parameters, BoundedRead::shownCommand(file.path)));
        resize(800, 600);
        show();
    }
}

void ListViewWidgetPeriodicCommand::watch()
{
    model = periodic;
    setModel(periodic);
    sortByRowNumber();
    if (refreshTimer)
        connect(periodic, &ListModelPeriodicCommand::taskDone, this, &DWPeriodicTimered::restartTimer);
    connect(periodic, &ListModelPeriodicCommand::said, this, &ListViewWidget::showNote);
    showReadState();
}

ListViewWidgetPeriodicCommand::ListViewWidgetPeriodicCommand(ListViewWidgetPeriodicCommand *source, QWidget *owner)
    : ListViewWidget(source->ownerItem(), true, false, -1, true, source->parameters, owner)
{
    RowDescriptor *rows = source->descriptor()->clone(nullptr);
    setupView(rows, source->command);
    periodic = new ListModelPeriodicCommand(source->periodicModel(), rows, markerRoot, filterRoot, this);
    model = periodic;
    setModel(periodic);
    sortByRowNumber();
    showReadState();
    connect(periodic, &ListModelPeriodicCommand::said, this, &ListViewWidget::showNote);
    showNote(source->note());
}

void ListViewWidgetPeriodicCommand::showReadState()
{
    FileReaderSSHTaskEnBlock *reader = periodic->reader();
    // The rows shown are those of the last run that was read; one that was not says so.
    connect(reader, &FileReaderSSHTaskEnBlock::notRead, this, [this, reader] {
        statusBar()->show();
        statusBar()->showMessage(tr("Not read: %1 The rows are those read before.").arg(reader->unreadText()));
    });
    connect(reader, &FileReaderSSHTaskEnBlock::done, this, [this] {
        if (QStatusBar *bar = findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
            bar->clearMessage();
    });
}

void ListViewWidgetPeriodicCommand::runTask()
{
    if (reopenDeadConnection())
        return;
    if (active && connection)
        periodic->runTask(connection);
}

void ListViewWidgetPeriodicCommand::tearOff()
{
    SSHTaskEnBlock *task = periodic->getTask();
    const QString commandText = task ? task->commands.join(QLatin1Char(';')) : command;
    const std::optional<TableFile> &file = periodic->reader()->tableFile();
    auto *copy = file ? new ListViewWidgetPeriodicCommand(item, rowDescriptor->clone(nullptr), parameters, *file,
                                                          frequency, nullptr, 2000)
                      : new ListViewWidgetPeriodicCommand(item, rowDescriptor->clone(nullptr), parameters, commandText,
                                                          carriedFlag, frequency, nullptr, 2000);
    copyListState(this, copy, true);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    copy->focusIn();
    copy->show();
}

// ---- ListViewWidgetFromSSHOffline ------------------------------------------------------

QString ListViewWidgetFromSSHOffline::logCommand(const QString &remoteFile)
{
    const QString read = BoundedRead::command(remoteFile, BoundedRead::documentBound(), BoundedRead::Log);
    if (remoteFile.endsWith(QLatin1String(".gz")))
        return QStringLiteral("( ") + read + QStringLiteral(" ) | gzcat");
    if (remoteFile.endsWith(QLatin1String(".bz2")))
        return QStringLiteral("( ") + read + QStringLiteral(" ) | bzcat");
    return read;
}

QString ListViewWidgetFromSSHOffline::errorMessage(const QByteArray &output)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const auto c = static_cast<unsigned char>(output.at(i));
        if (!(c == '\t' || c == '\n' || (c >= 32 && c <= 127)))
            last = i;
    }
    const QByteArray tail = last >= 0 ? output.mid(last + 1) : output;
    return QString::fromLatin1(tail);
}

ListViewWidgetFromSSHOffline::ListViewWidgetFromSSHOffline(RowDescriptor *rows, const SSHConnectionParameters &parameters,
                                                           const QString &commandText, bool localCopySpecified,
                                                           const QString &localFileName, bool deleteFileUponExit,
                                                           QWidget *owner)
    : ListViewWidget(nullptr, true, false, -1, false, parameters, owner), localCopySpecified(localCopySpecified),
      deleteFileUponExit(deleteFileUponExit), localFileName(localFileName)
{
    setupView(rows, commandText);
    connect(this, &DWPeriodic::connected, this, &ListViewWidgetFromSSHOffline::connectionEstablished);
    progressTimer = new QTimer(this);
    progressTimer->setInterval(1000);
    progressTimer->setSingleShot(true);
    connect(progressTimer, &QTimer::timeout, this, &ListViewWidgetFromSSHOffline::refreshProgress);
    progressTimer->start();
    commandTitle = commandWindowTitle(parameters, commandText);
    setWindowTitle(commandTitle);
}

ListViewWidgetFromSSHOffline::~ListViewWidgetFromSSHOffline()
{
    if (downloadProcess)
        disconnect(downloadProcess, &QProcess::finished, this, &ListViewWidgetFromSSHOffline::dataProviderFinished);
    if (model)
        model->abortLoad();
    if (downloadProcess) {
        if (downloadProcess->state() != QProcess::NotRunning) {
            downloadProcess->kill();
            downloadProcess->waitForFinished(300);
        }
        delete downloadProcess.data();
    }
    delete model.data();
    delete localFile.data();
    // A copy not put in place goes; the file it would have replaced stays as it was.
    localSave.reset();
    output.reset();
    // Only our own temporary file, or the user's file when asked to (once our copy took its
    // place): never a name we were merely handed.
    if (createdHere || (localCopySpecified && deleteFileUponExit && copyInPlace)) {
        if (!QFile::remove(localFileName))
            OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"),
                                  tr("Cannot delete the temporary file '%1'.").arg(localFileName));
    }
}

void ListViewWidgetFromSSHOffline::focusIn()
{
    // A character the appliance's set lacks would reach it as another one (another file).
    const std::optional<ApplianceText> commandBytes = ApplianceText::of(QStringLiteral("sh -c ") + shellQuote(command));
    if (!commandBytes) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"),
                        unsendableTextRefusal(tr("The command"), command), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        deleteLater();
        return;
    }
    // The file the rows are read from while the log comes.
    QString shown;
    int written = -1;
    if (localCopySpecified) {
        if (localFileName.startsWith(QLatin1String("~/")))
            localFileName.replace(0, 1, QDir::homePath());
        // Written beside the user's file, which the copy replaces only once the whole log
        // came: a failed download leaves it as it was. A FIFO or a device is refused, never
        // opened.
        localSave = std::make_unique<LocalSave>(localFileName, LocalSave::OwnerOnly);
        copyInPlace = false;
        if (!localSave->open()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"),
                            localSave->notRegular()
                                ? nonRegularFileText(localFileName)
                                : tr("Cannot open '%1' for writing.").arg(QFileInfo(localFileName).absoluteFilePath())
                                      + QStringLiteral("\n\n") + localSave->reason(),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
            localSave.reset();
            deleteLater();
            return;
        }
        shown = localSave->partialPath();
        written = localSave->handle();
    } else {
        TemporaryFile temporary;
        if (!temporary.open()) {
            OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"), tr("Cannot open local temporary file.")
                                                                          + QStringLiteral("\n\n") + temporary.reason());
            deleteLater();
            return;
        }
        temporary.setAutoRemove(false);
        temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        localFileName = temporary.fileName();
        createdHere = true;
        shown = localFileName;
        output = std::make_unique<QFile>();
        QString why;
        if (!openRegularFile(*output, localFileName, QIODevice::WriteOnly | QIODevice::Truncate, &why)) {
            OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"), tr("Cannot open local temporary file.")
                                                                          + QStringLiteral("\n\n") + why);
            deleteLater();
            return;
        }
        written = output->handle();
    }
    // What any window sends: a read of a file only through the bounded read.
    if (SSHConnection::refusedOutsideDoor(command)) {
        auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velkor GUI"),
                                    tr("Velkor GUI does not send this command: %1").arg(command), QMessageBox::Ok,
                                    this);
        box->setTextFormat(Qt::PlainText);
        execOwned(box);
        deleteLater();
        return;
    }
    cutAtBound = false;
    downloadProcess = new QProcess(this);
    localFile = new QFile(this);
    QString unread;
    openRegularFile(*localFile, shown, QIODevice::ReadOnly, &unread);
    connect(downloadProcess, &QProcess::finished, this, &ListViewWidgetFromSSHOffline::dataProviderFinished);
    connect(downloadProcess, &QProcess::readyReadStandardError, this, &ListViewWidgetFromSSHOffline::readErrorOutput);
    errorOutput.clear();
    hostKeyRefused = false;
    incomplete = false;
    setWindowTitle(commandTitle + QStringLiteral(" (") + QFileInfo(localFileName).absoluteFilePath() +
                   QLatin1Char(')'));
    const QString plink = plinkTool();
    // The whole command is one literal word for the remote shell, in the appliance's bytes:
    // a file name in it names that very file.
    preparePuttyProcess(downloadProcess, plink, SSHConnection::plinkCommandArguments(parameters, *commandBytes), written);
    downloadProcess->start(plink, QStringList(), QIODevice::ReadWrite);
    downloadProcess->waitForStarted(30000);
    // The child has its own descriptor of the private copy now; the user's copy keeps ours
    // (its lock, and the commit's sync).
    output.reset();
    auto *fileModel = new ListModelFromFile(rowDescriptor, markerRoot, filterRoot, shown, downloadProcess, this);
    model = fileModel;
    connect(fileModel, &QAbstractItemModel::dataChanged, this, &ListViewWidgetFromSSHOffline::refreshProgress);
    refreshProgress();
    setModel(fileModel);
    tableView->setJumpToEndAllowed(true);
    statusBar()->show();
}

// plink asks on its standard error about a host key it does not know or that has changed,
// and waits on its standard input: nobody is there to answer, so the question is declined
// at once (an empty answer abandons the connection) and said when plink has ended.
void ListViewWidgetFromSSHOffline::readErrorOutput()
{
    if (!downloadProcess)
        return;
    errorOutput += downloadProcess->readAllStandardError();
    static const QByteArray prompt = "Return cancels connection";
    if (!hostKeyRefused && errorOutput.contains(prompt) && !errorOutput.endsWith('\n')) {
        hostKeyRefused = true;
        downloadProcess->write("\n");
    }
}

// The user's file is replaced by the copy only when the whole log came; else it stays as it
// was and the copy goes (the rows read stay shown).
void ListViewWidgetFromSSHOffline::settleCopy(bool whole)
{
    if (!localSave)
        return;
    if (!whole) {
        localSave.reset();
        return;
    }
    const bool committed = localSave->commit();
    const QString why = localSave->reason();
    localSave.reset();
    copyInPlace = committed;
    // The rows read are the user's file's now.
    if (auto *fileModel = qobject_cast<ListModelFromFile *>(model.data()); committed && fileModel)
        fileModel->sourceRenamed(fileBehindLinks(localFileName));
    if (!committed) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"),
                        tr("The log was not saved to '%1': %2").arg(QFileInfo(localFileName).absoluteFilePath(), why),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
    }
}

void ListViewWidgetFromSSHOffline::dataProviderFinished(int exitCode, QProcess::ExitStatus status)
{
    readErrorOutput();
    {
        const QString said = errorMessage(errorOutput);
        settleCopy(!hostKeyRefused && status == QProcess::NormalExit && exitCode == 0 && said.trimmed().isEmpty());
    }
    if (hostKeyRefused) {
        incomplete = true;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"),
                        tr("The host key of %1 is not the one known for it: the log was not loaded. Connect to "
                           "Velkor again to see the host key and decide whether to trust it.\n\n")
                                .arg(parameters.host)
                            + QString::fromLocal8Bit(errorOutput).trimmed(),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
        refreshProgress();
        return;
    }
    const QString message = errorMessage(errorOutput);
    // Stopped here at the bound: that is no lost session.
    if (cutAtBound) {
        refreshProgress();
        return;
    }
    // The session went before the command's end: what came is a part of the log.
    static const QRegularExpression lostSession(
        QStringLiteral("FATAL ERROR|unexpectedly closed network connection|Network error|Connection reset"));
    const bool lost = status != QProcess::NormalExit
                      || (exitCode != 0 && (message.isEmpty() || lostSession.match(message).hasMatch()));
    if (lost) {
        incomplete = true;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"),
                        tr("The connection to the host was lost. The data maight be incomplete.")
                            + (message.trimmed().isEmpty() ? QString() : QStringLiteral("\n\n") + message.trimmed())
                            + tr("\n\nDo you want to load the log again?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Yes);
        if (execOwned(box) == QMessageBox::Yes) {
            // Not while the process that ended still delivers its signal.
            QTimer::singleShot(0, this, &ListViewWidgetFromSSHOffline::reload);
            return;
        }
    } else if (!message.isEmpty()) {
        // Shown as plain text: the appliance's words are never markup.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"), tr("Command failed:\n\n") + message,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
    }
    refreshProgress();
}

void ListViewWidgetFromSSHOffline::reload()
{
    if (downloadProcess) {
        disconnect(downloadProcess, nullptr, this, nullptr);
        if (downloadProcess->state() != QProcess::NotRunning) {
            downloadProcess->kill();
            downloadProcess->waitForFinished(300);
        }
        downloadProcess->deleteLater();
    }
    ListModel *old = model;
    if (old)
        old->abortLoad();
    delete localFile.data();
    localSave.reset();
    // Our own temporary copy is made anew; the user's file is written again.
    if (createdHere) {
        QFile::remove(localFileName);
        createdHere = false;
    }
    loadProgressBar = nullptr;
    setStatusBar(nullptr);
    if (!progressTimer) {
        progressTimer = new QTimer(this);
        progressTimer->setInterval(1000);
        progressTimer->setSingleShot(true);
        connect(progressTimer, &QTimer::timeout, this, &ListViewWidgetFromSSHOffline::refreshProgress);
    }
    loadTime.start();
    focusIn();
    if (old && old != model)
        old->deleteLater();
    progressTimer->start();
}

void ListViewWidgetFromSSHOffline::refreshProgress()
{
    if (!model)
        return;
    const qint64 size = localFile ? localFile->size() : 0;
    // The copy grows no further than what the user may open of a report: past it the
    // download ends here (its session with it, and with that the command on the appliance).
    if (size > BoundedRead::documentBound() && !cutAtBound && downloadProcess &&
        downloadProcess->state() != QProcess::NotRunning) {
        cutAtBound = true;
        incomplete = true;
        downloadProcess->kill();
    }
    const qint64 kB = size / 1024;
    const qint64 elapsed = std::max<qint64>(1, loadTime.elapsed());
    const qint64 seconds = elapsed / 1000;
    const qint64 rate = kB * 1000 / elapsed;
    if (!model->isLoadDone()) {
        if (!loadProgressBar) {
            loadProgressBar = new ProgressBar(this, false);
            loadProgressBar->setRange(0, model->loadProgress());
            loadProgressBar->setAbortVisible(true);
            connect(loadProgressBar, &ProgressBar::aborted, model, &ListModel::abortLoad);
            statusBar()->addPermanentWidget(loadProgressBar, 1);
        }
        statusBar()->show();
        loadProgressBar->setValue(model->sourceProgress());
        loadProgressBar->setText(tr("Loading file (%1s, %2kB, %3kB/s); %4% of the downloaded part parsed")
                                     .arg(seconds)
                                     .arg(kB)
                                     .arg(rate)
                                     .arg(model->sourceProgress() / 10));
    } else {
        if (loadProgressBar) {
            loadProgressBar->setText(
                cutAtBound ? tr("<span style='color:#aa3300'>Load stopped</span>: the output is larger than %1; "
                                "only its first part is shown (%2s, %3kB). Narrow it down on Velkor (a day, "
                                "a time, a pattern).")
                                 .arg(BoundedRead::sizeWords(BoundedRead::documentBound()))
                                 .arg(seconds)
                                 .arg(kB)
                : incomplete && size == 0
                    ? tr("<span style='color:#aa3300'>Load incomplete</span>: nothing of the log came (%1s)").arg(seconds)
                : incomplete ? tr("<span style='color:#aa3300'>Load incomplete</span>: only a part of the log came "
                                  "(%1s, %2kB)")
                                   .arg(seconds)
                                   .arg(kB)
                : loadProgressBar->isAborted()
                    ? tr("<span style='color:#aa3300'>Load aborted</span> (%1s, %2kB, %3kB/s)")
                          .arg(seconds)
                          .arg(kB)
                          .arg(rate)
                    : tr("Load done (%1s, %2kB)").arg(seconds).arg(kB));
            loadProgressBar->setAbortVisible(false);
            delete progressTimer.data();
            loadProgressBar = nullptr;
            // A part of the log keeps saying so.
            if (!filterProgressBar && !incomplete)
                QTimer::singleShot(3500, statusBar(), &QObject::deleteLater);
        }
    }
    refreshFilterProgress();
    if (progressTimer)
        progressTimer->start();
}
