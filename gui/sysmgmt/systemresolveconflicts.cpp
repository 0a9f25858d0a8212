/*
 * Lets the user settle the file conflicts listed in the appliance's resolve file. refresh() reads
 * that file, ResolveFile::parse() splits it and showList() makes one row per conflict; choosing a
 * row fetches listings of both versions, which then limit the actions and buttons offered.
 * accept() writes the decisions back, uploads the changed local copies and only then sends the
 * resolve command, whose end arrives in resolveEnded() and is shown by showResolveEnd(). The
 * action numbers 0 to 3 (backup, distribution, delete, postpone) are shared by the file's letters,
 * the icons, the sorting and the menu, so their order must agree everywhere.
 */
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/kit/plaintext.h"

#include "gui/editor/difflauncher.h"
#include "gui/editor/fileeditor.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/sysmgmt/runprogress.h"
#include "gui/sysmgmt/sysmgmtresources.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QCursor>
#include <QDebug>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTextBrowser>

namespace {
const QString boxTitle = QStringLiteral("Velkor GUI");
// Both the text shown in the labels and the mark that isActionAllowed() and usable() compare with,
// so a listing must never be given a different wording for an absent file.
const QString missing = QStringLiteral("file does not exist");

// An empty listing tells nothing about the file, so it enables no button, just as a missing file
// does.
bool usable(const QString &listing)
{
    return !listing.isEmpty() && listing != missing;
}

QIcon actionIcon(const QStringList &names, int action)
{
    return QIcon(QStringLiteral(":/res/") + names.value(action) + QStringLiteral(".svg"));
}
} // namespace

// The position of a letter is its action number: "+" is 0 (backup), "." is 1 (distribution), "-"
// is 2 (delete) and "!" is 3 (postpone). parse() and conflictLine() both index this string, so
// reordering it changes what existing files mean.
const QString ResolveFile::actionLetters = QStringLiteral("+.-!");
const QString SystemResolveConflicts::resolvePath = QStringLiteral("/data/restore/resolve");
// Shown paths begin with a slash and are appended directly: the backup version of /etc/hosts is
// /data/restore/conflicts/etc/hosts, and with partition /2 the distribution version is
// /2/etc/hosts.
const QString SystemResolveConflicts::conflictsRoot = QStringLiteral("/data/restore/conflicts");

// Splits the resolve file into conflicts, lines to be written back unchanged and the partition
// they belong to. A conflict line is a letter, a type and a path, separated by single blanks: "+ f
// ./etc/my file" gives action 0, type "f", raw path "./etc/my file" and shown path "/etc/my file".
ResolveFile ResolveFile::parse(const QString &text)
{
    ResolveFile file;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting an empty text still gives one empty line, so both forms of nothing are caught here
    // and the result keeps its defaults.
    if (lines.isEmpty() || (lines.size() == 1 && lines.first().trimmed().isEmpty()))
        return file;
    file.noConflicts = false;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            // Anything beginning with "#" goes back as it came, understood or not.
            file.keptLines << line;
            if (line.contains(QLatin1String("# ")))
                file.commentLines << line;
            continue;
        }
        if (line.contains(QLatin1String("# ")))
            file.commentLines << line;
        const QStringList fields = line.split(QLatin1Char(' '));
        Conflict conflict;
        // A letter that is not in actionLetters gives -1, which becomes action 0. The line is not
        // blank at this point, so it has a first character.
        conflict.action = qMax(0, actionLetters.indexOf(line.at(0)));
        conflict.type = fields.value(1);
        // The path may itself hold blanks, so everything from the third field on is joined again.
        conflict.rawPath = fields.mid(2).join(QLatin1Char(' ')).trimmed();
        // Only the dot is dropped, which leaves the leading slash that the partition and
        // conflictsRoot are prefixed to. The raw form is kept beside it, since that is what goes
        // back into the file.
        conflict.shownPath = conflict.rawPath.startsWith(QLatin1String("./")) ? conflict.rawPath.mid(1)
                                                                              : conflict.rawPath;
        file.conflicts << conflict;
    }
    // The partition is the last word of the first comment line: one ending in "/2" gives "/2". Any
    // other word leaves the partition empty while partitionNamed is still set, so showList() then
    // replaces an earlier partition with an empty one.
    if (!file.commentLines.isEmpty()) {
        file.partitionNamed = true;
        const QString word = file.commentLines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(
            file.commentLines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts).size() - 1);
        if (word == QLatin1String("/1") || word == QLatin1String("/2") || word == QLatin1String("/3"))
            file.partition = word;
    }
    return file;
}

// The reverse of parse() for one conflict: action 1, type "f" and "./etc/hosts" give ". f
// ./etc/hosts". The action is clamped to 0 to 3, so an index outside the four letters cannot be
// read.
QString ResolveFile::conflictLine(int action, const QString &type, const QString &rawPath)
{
    return actionLetters.at(qBound(0, action, 3)) + QLatin1Char(' ') + type + QLatin1Char(' ') + rawPath;
}

TreeWidgetItemActionSortable::TreeWidgetItemActionSortable(const QStringList &texts) : QTreeWidgetItem(texts) {}

TreeWidgetItemActionSortable::~TreeWidgetItemActionSortable() = default;

QTreeWidgetItem *TreeWidgetItemActionSortable::clone() const
{
    // The base assignment copies the item's data and flags only. The fields added by this class
    // have to be copied one by one, and a new field needs its own line here, or clones lose it.
    auto *copy = new TreeWidgetItemActionSortable(QStringList());
    *static_cast<QTreeWidgetItem *>(copy) = *this;
    copy->rawPath = rawPath;
    copy->typeField = typeField;
    copy->readAction = readAction;
    return copy;
}

QVariant TreeWidgetItemActionSortable::data(int column, int role) const
{
    return QTreeWidgetItem::data(column, role);
}

void TreeWidgetItemActionSortable::setData(int column, int role, const QVariant &value)
{
    QTreeWidgetItem::setData(column, role, value);
}

// The Action column holds an icon and no text, so comparing texts would leave its rows unordered.
// It is sorted by the action number instead, which puts backup first and postpone last; the other
// columns keep the ordinary comparison.
bool TreeWidgetItemActionSortable::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    if (tree && tree->sortColumn() == 0)
        return data(0, Qt::UserRole).toInt() < other.data(0, Qt::UserRole).toInt();
    return QTreeWidgetItem::operator<(other);
}

void TreeWidgetItemActionSortable::read(QDataStream &in)
{
    QTreeWidgetItem::read(in);
}

void TreeWidgetItemActionSortable::write(QDataStream &out) const
{
    QTreeWidgetItem::write(out);
}

// Reads the list before anything is connected, so filling the tree starts no download of file
// details. Without conflicts the constructor stops there, and noConflicts tells the caller that
// there is nothing to show.
SystemResolveConflicts::SystemResolveConflicts(SSHConnection *connection, QWidget *parent)
    : QDialog(parent), Geom(QStringLiteral("SystemResolveConflicts"), this),
      remoteFiles(new RemoteFilesManager(connection)), connection(connection)
{
    initSysmgmtResources();
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    refresh();
    // A list that could not be read also leaves noConflicts false, so the dialog is still set up,
    // with its buttons disabled and the reason shown.
    if (noConflicts)
        return;
    connect(tvConflicts, &QTreeWidget::itemClicked, this, &SystemResolveConflicts::resolveChanged);
    connect(tvConflicts, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { currentChanged(current); });
    tvConflicts->setContextMenuPolicy(Qt::CustomContextMenu);
    tvConflicts->sortByColumn(2, Qt::AscendingOrder);
    connect(tvConflicts, &QWidget::customContextMenuRequested, this, &SystemResolveConflicts::contextMenu);
    connect(btnDiff, &QPushButton::clicked, this, &SystemResolveConflicts::showDiff);
    connect(btnDistribution, &QPushButton::clicked, this, &SystemResolveConflicts::editDistributionVersion);
    connect(btnBackup, &QPushButton::clicked, this, &SystemResolveConflicts::editBackupVersion);
    restoreGeom(0, 0);
}

SystemResolveConflicts::~SystemResolveConflicts()
{
    delete progress;
    delete remoteFiles;
}

// Reads the resolve file until there is an answer, the user cancels or a retry is declined. It
// runs from the constructor, after an aborted upload, and when the progress window of a failed
// resolution is closed.
void SystemResolveConflicts::refresh()
{
    for (;;) {
        // Local copies belong to the list that was shown before, so they go first; edits not yet
        // uploaded go with them.
        remoteFiles->clear();
        QString why;
        std::optional<QString> text;
        bool cancelled = false;
        {
            // The inner block ends the busy window, and with it the connection that refers to the
            // local variable cancelled, before any list or question is shown.
            QProgressDialog busy(tr("Downloading list of conflicts, please wait..."), tr("Cancel"), 0, 0, this);
            busy.setObjectName(QStringLiteral("conflictsDownload"));
            busy.setWindowTitle(boxTitle);
            busy.setMinimumDuration(150);
            // The list is read bounded; Cancel stops waiting for it.
            connect(&busy, &QProgressDialog::canceled, remoteFiles, [this, &cancelled] {
                cancelled = true;
                remoteFiles->cancelFetch();
            });
            busy.show();
            // A resolve file that is not there holds no conflict; one not read holds no answer.
            text = remoteFiles->readText(resolvePath, true, &why);
        }
        if (text) {
            showList(*text);
            return;
        }
        // The user's Cancel is asked nothing more: the list says it was not read.
        if (cancelled) {
            markUnreadList(why);
            return;
        }
        if (!retryUnreadList(why))
            return;
    }
}

// Puts the dialog in its unread state. The text in unreadList is what makes accept() return at
// once, even if the Ok button were reached; showList() clears it when a later reading succeeds.
void SystemResolveConflicts::markUnreadList(const QString &why)
{
    unreadList = tr("The list of file conflicts (%1) could not be read: %2").arg(resolvePath, why);
    // An unread list must not pass for an empty one: the constructor would otherwise take it as
    // having no conflicts.
    noConflicts = false;
    fileInfo.clear();
    // Nothing to resolve by.
    showNotRead(tvConflicts, unreadList);
    for (QWidget *button : std::initializer_list<QWidget *>{buttonBox->button(QDialogButtonBox::Ok), btnDiff,
                                                            btnDistribution, btnBackup})
        if (button)
            button->setEnabled(false);
}

// Marks the list unread before asking, so that the dialog is already in that state if the user
// declines. True means that refresh() should read again.
bool SystemResolveConflicts::retryUnreadList(const QString &why)
{
    markUnreadList(why);
    // Before the dialog shows, the box stands over the window that opens it.
    QWidget *over = isVisible() || !parentWidget() ? static_cast<QWidget *>(this) : parentWidget();
    auto *box = new QMessageBox(QMessageBox::Warning, boxTitle,
                                unreadList + QStringLiteral("\n\n") + tr("Retry reads it again."),
                                QMessageBox::Retry | QMessageBox::Cancel, over);
    box->setObjectName(QStringLiteral("conflictsNotRead"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Retry);
    // The box runs its own event loop, in which this dialog may be destroyed. The guarded pointer
    // then turns null and the answer is false, upon which refresh() returns without touching a
    // member.
    const QPointer<SystemResolveConflicts> self(this);
    // A dialog that went meanwhile reads nothing more.
    return execOwned(box) == QMessageBox::Retry && self;
}

// Replaces the dialog's whole state with what the text holds: the unread mark, the partition, the
// lines to keep, the rows and the cached listings.
void SystemResolveConflicts::showList(const QString &text)
{
    const ResolveFile file = ResolveFile::parse(text);
    unreadList.clear();
    tvConflicts->setEnabled(true);
    if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(true);
    noConflicts = file.noConflicts;
    if (noConflicts) {
        // The copy of a file that is not there would count as changed.
        remoteFiles->clear();
        return;
    }
    commentLines = file.commentLines;
    keptLines = file.keptLines;
    if (file.partitionNamed) {
        partition = file.partition;
        // The distribution version lies on the partition, so its mount is started here, before a
        // row can ask for a listing below it. The end of the command only frees it.
        if (!partition.isEmpty() && connection) {
            auto *mount = new ChangingCommand(connection, QString(), mountForm(partition), this, this);
            connect(mount, &ChangingCommand::ended, mount, &QObject::deleteLater);
            mount->start();
        }
    }
    tvConflicts->clear();
    for (const ResolveFile::Conflict &conflict : file.conflicts) {
        // The type is kept in three forms: "DIR" for the eye and for showFileInfo(), the first
        // character's code for currentFile(), and typeField for writing the line back unchanged.
        const QString typeText = conflict.type == QLatin1String("d") ? QStringLiteral("DIR") : conflict.type;
        auto *item = new TreeWidgetItemActionSortable({QString(), typeText, conflict.shownPath});
        item->rawPath = conflict.rawPath;
        item->typeField = conflict.type;
        item->setData(1, Qt::UserRole, conflict.type.isEmpty() ? 0 : conflict.type.at(0).unicode());
        item->setData(2, Qt::UserRole, conflict.shownPath);
        // The action as read stays here while column 0 changes with the user's choice;
        // hasUnappliedChanges() compares the two.
        item->readAction = conflict.action;
        setAction(item, conflict.action);
        tvConflicts->addTopLevelItem(item);
    }
    tvConflicts->resizeColumnToContents(0);
    tvConflicts->resizeColumnToContents(1);
    fileInfo.clear();
}

// The icon and the stored number must change together, as the number is what gets sorted, written
// and compared while the icon is all the user sees.
void SystemResolveConflicts::setAction(QTreeWidgetItem *item, int action)
{
    item->setIcon(0, actionIcon(actionIcons, action));
    item->setData(0, Qt::UserRole, action);
}

// Taking a version needs that version to exist: the backup (second of the pair) for action 0, the
// distribution file (first) for action 1. Delete and postpone are allowed whatever the listings
// say. A path whose listings have not been fetched is not restricted.
bool SystemResolveConflicts::isActionAllowed(QTreeWidgetItem *item, int action)
{
    const auto found = fileInfo.constFind(item->text(2));
    if (found == fileInfo.cend())
        return true;
    if (action == 0)
        return found->second != missing;
    if (action == 1)
        return found->first != missing;
    return true;
}

// A click in the Action column moves the row to its next allowed action. Clicks in other columns
// only select.
void SystemResolveConflicts::resolveChanged(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item)
        return;
    if (tvConflicts->sortColumn() == 0) {
        if (RichMessageBox::question(this, boxTitle,
                                     tr("You have the rows sorted according to the <b>Action</b> column and want to "
                                        "change action for current row. Thus, the current row would be resorted and "
                                        "jump to another place. Do you want to switch sorting to the <b>Filename</b> "
                                        "column?<br><br>Choose <b>Yes</b> to change sorting, <b>No</b> aborts changing "
                                        "the action."),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return;
        // Sorting moves to the file name before the action changes, so that the row stays under
        // the cursor for further clicks.
        tvConflicts->sortByColumn(2, Qt::AscendingOrder);
    }
    const int current = item->data(0, Qt::UserRole).toInt();
    // Tries the following actions in a circle. From 3 the order is 0, 1, 2: with a missing backup
    // 0 is skipped and the row gets 1. As 2 and 3 are always allowed, a choice is always found.
    for (int step = 1; step <= 4; ++step) {
        const int next = (current + step) % 4;
        if (isActionAllowed(item, next)) {
            setAction(item, next);
            return;
        }
    }
}

// Offers the four actions for all selected rows. A version's entry is enabled when at least one
// row can take it; selectAction() deals with the rows that cannot.
void SystemResolveConflicts::contextMenu()
{
    const QList<QTreeWidgetItem *> selected = tvConflicts->selectedItems();
    bool backups = false;
    bool distribution = false;
    for (QTreeWidgetItem *item : selected) {
        backups = backups || isActionAllowed(item, 0);
        distribution = distribution || isActionAllowed(item, 1);
    }
    QMenu menu;
    menu.setObjectName(QStringLiteral("conflictMenu"));
    menu.setTitle(tr("Set all selected files to:"));
    const QStringList texts{tr("use backup files"), tr("use distribution files"), tr("delete the files"),
                            tr("postpone resolution")};
    // The index is the action number, for these handlers as for the texts and icons, so the three
    // lists have to stay in the same order.
    void (SystemResolveConflicts::*handlers[])() = {&SystemResolveConflicts::selectBackups,
                                                 &SystemResolveConflicts::selectDistribution,
                                                 &SystemResolveConflicts::selectDelete,
                                                 &SystemResolveConflicts::selectPostpone};
    for (int i = 0; i < 4; ++i) {
        QAction *action = menu.addAction(actionIcon(actionIcons, i), texts.at(i), this, handlers[i]);
        action->setShortcut(QKeySequence());
        action->setEnabled(i == 0 ? backups : i == 1 ? distribution : true);
    }
    execOwned(menu, QCursor::pos());
}

// Rows that cannot take the wanted action are postponed instead of keeping their former choice:
// "use backup files" on a row without a backup sets it to 3. The selection is a copied list, so
// rows moving under a sort do not disturb the loop.
void SystemResolveConflicts::selectAction(int action)
{
    for (QTreeWidgetItem *item : tvConflicts->selectedItems())
        setAction(item, isActionAllowed(item, action) ? action : 3);
}

void SystemResolveConflicts::selectBackups() { selectAction(0); }
void SystemResolveConflicts::selectDistribution() { selectAction(1); }
void SystemResolveConflicts::selectDelete() { selectAction(2); }
void SystemResolveConflicts::selectPostpone() { selectAction(3); }

// The buttons are disabled first, because what they allowed was decided for the previous row.
// showFileInfo() enables them again once the listings of the new row are known.
void SystemResolveConflicts::currentChanged(QTreeWidgetItem *current)
{
    btnDiff->setEnabled(false);
    btnDistribution->setEnabled(false);
    btnBackup->setEnabled(false);
    if (!current) {
        lblFileName->setText(QStringLiteral("<pre>no file selected</pre>"));
        lblDistribution->clear();
        lblBackup->clear();
        return;
    }
    const QString path = current->text(2);
    lblFileName->setText(QStringLiteral("<pre>") + richEscaped(path) + QStringLiteral("</pre>"));
    lblDistribution->setText(tr("information is being downloaded"));
    lblBackup->setText(tr("information is being downloaded"));
    downloadFileInfo(path);
}

// Answers from the cache when the path was listed before, else asks the appliance for both
// versions in one command. The cache lasts until the list is read again.
void SystemResolveConflicts::downloadFileInfo(const QString &path)
{
    if (const auto found = fileInfo.constFind(path); found != fileInfo.cend()) {
        showFileInfo(found->first, found->second);
        return;
    }
    // The echoed path comes first so that the answer can be matched to its question; the
    // distribution listing and the backup listing follow in that order. With -d a directory is
    // listed as itself, in one line, which keeps the answer at three lines.
    const QString listing = QStringLiteral("echo ") + shellQuote(path) + QStringLiteral("; ls -l -d ")
                            + shellQuote(partition + path) + QStringLiteral("; ls -l -d ")
                            + shellQuote(conflictsRoot + path);
    auto *task = new SSHTaskEnBlock(QString(), listing, this, false);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
            [this, path, task] { infoDownloaded(path, task); });
    if (connection)
        connection->addTask(task);
}

// Keeps the two listings of a path and shows them if its row is still the current one. The user
// may have moved on while the command ran: the answer is then cached without touching the labels.
void SystemResolveConflicts::infoDownloaded(const QString &path, SSHTaskEnBlock *task)
{
    task->deleteLater();
    const QStringList lines = task->exited() ? task->output() : QStringList();
    if (lines.size() < 3 || lines.at(0) != path) {
        // Not read is no listing, least of all a missing file: nothing is kept, and the row
        // chosen again reads it again.
        if (QTreeWidgetItem *current = tvConflicts->currentItem(); current && current->text(2) == path) {
            const QString unread = tr("Not read: %1").arg(task->noAnswerText(tr("the listings of %1").arg(path)));
            lblDistribution->setText(unread);
            lblBackup->setText(unread);
        }
        return;
    }
    // A listing without its file name: the name as it was asked for when the listing ends
    // with it (names may hold blanks), else the last field.
    auto reduce = [](const QString &listing, const QString &appliancePath) {
        if (listing.startsWith(QLatin1String("ls:")))
            return missing;
        // With /2/etc/my file as the path asked for, the whole name and the blank before it are
        // cut, where cutting at the last blank would leave "/2/etc/my" behind.
        if (listing.endsWith(QLatin1Char(' ') + appliancePath))
            return listing.left(listing.size() - appliancePath.size() - 1);
        const qsizetype blank = listing.lastIndexOf(QLatin1Char(' '));
        return blank < 0 ? QString() : listing.left(blank);
    };
    const QPair<QString, QString> pair{reduce(lines.at(1), partition + path), reduce(lines.at(2), conflictsRoot + path)};
    fileInfo.insert(path, pair);
    if (QTreeWidgetItem *current = tvConflicts->currentItem(); current && current->text(2) == path)
        showFileInfo(pair.first, pair.second);
}

void SystemResolveConflicts::showFileInfo(const QString &distribution, const QString &backup)
{
    lblDistribution->setText(distribution);
    lblBackup->setText(backup);
    QTreeWidgetItem *current = tvConflicts->currentItem();
    // A directory can be neither compared nor edited here, and without a current row there is
    // nothing to act on, so both cases keep all three buttons disabled.
    const bool directory = !current || current->text(1) == QLatin1String("DIR");
    btnDiff->setEnabled(usable(distribution) && usable(backup) && !directory);
    btnDistribution->setEnabled(usable(distribution) && !directory);
    btnBackup->setEnabled(usable(backup) && !directory);
}

// Gives the shown path of the current row, or warns and returns false when there is no row or it
// is a directory. The path is left untouched in that case.
bool SystemResolveConflicts::currentFile(const QString &warning, QString *path)
{
    QTreeWidgetItem *current = tvConflicts->currentItem();
    if (!current || current->data(1, Qt::UserRole).toInt() == 'd') {
        OwnedMsgBox::warning(this, boxTitle, warning, QMessageBox::Ok);
        return false;
    }
    *path = current->text(2);
    return true;
}

// Fetches both versions as local copies and opens them side by side. If either cannot be read, no
// comparison is opened and the reason is shown.
void SystemResolveConflicts::showDiff()
{
    QString path;
    if (!currentFile(tr("You have to choose a file which you want to diff!"), &path))
        return;
    const QString base = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString distributionName = base + QStringLiteral(".distribution");
    QString backupName = base + QStringLiteral(".backup");
    RemoteFile *distribution = remoteFiles->file(partition + path, distributionName, false);
    if (!distribution) {
        unreadVersion(tr("distribution"), partition + path);
        return;
    }
    RemoteFile *backup = remoteFiles->file(conflictsRoot + path, backupName, false);
    if (!backup) {
        unreadVersion(tr("backup"), conflictsRoot + path);
        return;
    }
    auto *diff = new Diff(distribution->fileName(), backup->fileName(), this, true, true);
    diff->setObjectName(QStringLiteral("conflictDiff"));
}

void SystemResolveConflicts::unreadVersion(const QString &which, const QString &appliancePath)
{
    plainWarning(this, boxTitle,
                 tr("The %1 file %2 could not be read from Velkor. %3").arg(which, appliancePath,
                                                                            remoteFiles->fetchFailure()));
}

void SystemResolveConflicts::editBackupVersion()
{
    QString path;
    if (currentFile(tr("You have to choose a file which you want to show and edit!"), &path))
        editVersion(conflictsRoot + path, QStringLiteral("backup"));
}

void SystemResolveConflicts::editDistributionVersion()
{
    QString path;
    if (currentFile(tr("You have to choose a file which you want to show and edit!"), &path))
        editVersion(partition + path, QStringLiteral("distribution"));
}

// Opens a local copy for editing. Saving changes only that copy; it reaches the appliance when
// accept() uploads the files that remoteFiles reports as modified.
void SystemResolveConflicts::editVersion(const QString &appliancePath, const QString &which)
{
    // The manager names each copy uniquely: two versions of the same base name, or two
    // conflicts in different directories, never share a local file.
    QString name = appliancePath.mid(appliancePath.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('.') + which;
    RemoteFile *copy = remoteFiles->file(appliancePath, name, false);
    if (!copy) {
        unreadVersion(which, appliancePath);
        return;
    }
    auto *editor = new FileEditor(copy->fileName(), this,
                                  tr("Edit ") + which + tr(" file - ") + appliancePath, false);
    editor->setObjectName(QStringLiteral("conflictEditor"));
}

// Builds the new resolve file: the kept "#" lines first, then one line per row with its present
// action.
QString SystemResolveConflicts::resolveFileContents()
{
    QStringList lines = keptLines;
    // Puts the rows in the order of the column and direction now chosen, so that the lines are
    // written in the order the user sees.
    tvConflicts->sortItems(tvConflicts->sortColumn(), tvConflicts->header()->sortIndicatorOrder());
    for (int i = 0; i < tvConflicts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tvConflicts->topLevelItem(i);
        auto *row = dynamic_cast<TreeWidgetItemActionSortable *>(item);
        // The raw path is written as it was read. A row of another class has none, so a dot is put
        // before its shown path: /etc/hosts becomes ./etc/hosts.
        const QString raw = row ? row->rawPath : QLatin1Char('.') + item->text(2);
        const QString type = row ? row->typeField : QString();
        lines << ResolveFile::conflictLine(item->data(0, Qt::UserRole).toInt(), type, raw);
    }
    return lines.join(QLatin1Char('\n'));
}

// Asks, then writes the resolve file, uploads the edits and starts the resolution, in this order,
// because the command works from those files. The dialog is not closed here; that waits until
// showResolveEnd() has reported success.
void SystemResolveConflicts::accept()
{
    // Nothing is resolved by a list that was not read.
    if (!unreadList.isEmpty())
        return;
    const QStringList changed = remoteFiles->modifiedFiles();
    QString uploadNote;
    if (!changed.isEmpty())
        uploadNote = tr("upload the changed files (<em>") + richEscaped(changed.join(QStringLiteral(", ")))
                     + tr("</em>), ");
    if (RichMessageBox::question(this, tr("Velkor GUI - Resolve conflicts"),
                                 tr("You have chosen to resolve the system conflicts on the partition ")
                                     + richEscaped(partition.mid(1))
                                     + tr(". Do you want to proceed?<br><br>If you choose <b>Yes</b> GUI will ")
                                     + uploadNote
                                     + tr("set the content of /data/restore/resolve (according to the actions you have "
                                          "chosen) and resolve the conflicts."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // Checked before the progress window opens and before anything is uploaded, with the same set
    // of touched things that the command itself declares.
    if (refuseWhileVelkorBusy(connection, this, resolveTouched()))
        return;

    delete progress;
    progress = openAbortableProgress(this, tr("Velkor GUI - Resolving conflicts..."),
                                     tr("Do you really want to stop resolving the conflicts?"), true);
    progress->setObjectName(QStringLiteral("resolveProgress"));
    resolveAborted = false;
    endWaiting = false;
    // While work is under way, the end of the progress window means an abort. Each path that
    // reports a result removes this connection first, so that closing the window afterwards aborts
    // nothing.
    connect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::aborted);
    // The user chose not to abort. If the command ended while the question was open, its result
    // was held back and is shown now, queued so that the window finishes handling its signal
    // first.
    connect(progress, &RestartProgress::stayed, this, [this] {
        if (endWaiting)
            QMetaObject::invokeMethod(this, [this] { showResolveEnd(); }, Qt::QueuedConnection);
    });

    // The appliance would resolve by a file it does not have: nothing more is sent, and the
    // decisions and edits stay for another try.
    auto failed = [this](const QString &path) {
        if (!progress)
            return;
        disconnect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::aborted);
        progress->setButtonText(tr("Ok"), QString());
        progress->setFinished(true, false);
        progress->append(tr("<span style='color:#aa3300'>Failed to upload file %1 to Velkor. The conflicts "
                            "were not resolved.</span>")
                             .arg(richEscaped(path)));
    };
    // Its lines are the appliance's own, which its set holds.
    const std::optional<ApplianceText> resolution = ApplianceText::of(resolveFileContents());
    // An empty optional stops the test before it is dereferenced; either failure leaves the
    // resolve command unsent.
    if (!resolution || !remoteFiles->setFileText(resolvePath, *resolution, true)) {
        failed(resolvePath);
        return;
    }
    progress->append(tr("<b>Upload locally changed files to Velkor.</b>"));
    // The list is taken again, since the one used in the question was read before the resolve file
    // was set.
    for (const QString &path : remoteFiles->modifiedFiles()) {
        if (resolveAborted)
            break;
        if (progress)
            progress->append(tr("Uploading file ") + richEscaped(path));
        // aborted() cancels the upload in progress, so a commit that fails after an abort is not
        // reported as a failed upload; the check below the loop handles it.
        if (!remoteFiles->commitFile(path) && !resolveAborted) {
            // The appliance would resolve by a file it does not have: nothing more is sent,
            // and the decisions and edits stay for another try.
            failed(path);
            return;
        }
    }
    if (resolveAborted) {
        refresh();
        return;
    }
    delete resolveCommand;
    // Clears the end of an earlier try, which aborted() would otherwise take for the state of the
    // new command.
    resolveEnd = CommandEnd();
    auto *command = new ChangingCommand(connection, QString(), resolveForm(partition),
                                        progress ? static_cast<QWidget *>(progress) : this, this);
    resolveCommand = command;
    if (progress)
        command->setLogWidget(progress->textEdit());
    connect(command, &ChangingCommand::ended, this, &SystemResolveConflicts::resolveEnded);
    command->start();
}

QList<Touched> SystemResolveConflicts::resolveTouched() const
{
    return resolveForm(partition).touched;
}

QString SystemResolveConflicts::resolveWords() const
{
    return resolveForm(partition).words;
}

// Pairs the command with what it may change. Partition "/2" gives number 2, so the restore data,
// partition 2 and its installation are touched. An empty partition gives no number, and all three
// partitions and installations are declared instead.
ChangeForm SystemResolveConflicts::resolveForm(const QString &partition)
{
    QList<Touched> touched{Touched::restoreData()};
    bool ok = false;
    const int number = partition.mid(1).toInt(&ok);
    if (ok && number >= 1 && number <= 3)
        touched << Touched::partition(number) << Touched::installation(number).unnamed();
    else
        // A file that names no partition may resolve into any.
        for (int each = 1; each <= 3; ++each)
            touched << Touched::partition(each).unnamed() << Touched::installation(each).unnamed();
    return {QStringLiteral("sysmgr -b resolve"), touched};
}

ChangeForm SystemResolveConflicts::mountForm(const QString &partition)
{
    return {QStringLiteral("mount ") + partition, {Touched::file(partition)}};
}

// Runs when the progress window ends before a result was shown. It sets the flag that accept() and
// resolveEnded() check, drops a result held back, and stops whichever stage is running, upload or
// command.
void SystemResolveConflicts::aborted()
{
    resolveAborted = true;
    endWaiting = false;
    // An upload under way ends too: its file is left as it was.
    if (remoteFiles)
        remoteFiles->cancelUpload();
    // Stopped through the door, on a new session where its own went; the dialog keeps its
    // list, as after any abort.
    if (resolveCommand && (resolveCommand->isRunning() || resolveEnd.kind() == CommandEnd::StillRunning
                           || resolveEnd.kind() == CommandEnd::Unknown))
        resolveCommand->abort();
}

// Takes the end of the command and decides when it is shown: at once, after an open abort
// question, or not at all when the user has aborted or the progress window is gone.
void SystemResolveConflicts::resolveEnded(const CommandEnd &end)
{
    resolveEnd = end;
    if (resolveAborted) {
        // What the abort found: a resolution that may run on is said.
        if (end.mayStillRun())
            ChangingCommand::tellEnd(end, this);
        return;
    }
    if (!progress)
        return;
    if (progress->closing) {
        // Closing means the abort question is open. The end is only noted: if the user stays, the
        // stayed signal shows it, and if the user aborts, aborted() drops it.
        endWaiting = true;
        // One that has ended leaves nothing to abort: the question goes.
        if (!end.mayStillRun())
            progress->endQuestion();
        return;
    }
    showResolveEnd();
}

// Shows one of three results: an end not seen, a failed exit or success. The first two read the
// list again when the window is closed; only success closes the dialog.
void SystemResolveConflicts::showResolveEnd()
{
    endWaiting = false;
    if (!progress || resolveAborted)
        return;
    const CommandEnd end = resolveEnd;
    disconnect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::aborted);
    if (!end.exited()) {
        // Not sent, refused, or its end not seen: said as it is, and the list read anew.
        endProgressUnseen(progress, tr("Ok"));
        progress->append(QStringLiteral("<span style='color:#aa3300'>") + richEscaped(end.text())
                         + QStringLiteral("</span>"));
        connect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::refresh);
        return;
    }
    progress->setButtonText(tr("Ok"), QString());
    progress->setFinished(true, true);
    if (end.exitCode() != 0) {
        progress->append(tr("<span style='color:#aa3300'>Error occured while resolving conflicts.</span>"));
        connect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::refresh);
    } else {
        progress->append(tr("<span style='color:#33aa00'>File conflicts were successfully resolved according to "
                            "file /data/restore/resolve.</span>"));
        connect(progress, &RestartProgress::finished, this, &SystemResolveConflicts::ok);
    }
}

// Closes through done() directly, since accept() would start the whole resolution once more.
void SystemResolveConflicts::ok()
{
    done(QDialog::Accepted);
}

// True when a local copy was edited or a row's action differs from the one read. An action changed
// and then set back to its first value does not count.
bool SystemResolveConflicts::hasUnappliedChanges()
{
    if (!remoteFiles->modifiedFiles().isEmpty())
        return true;
    for (int i = 0; i < tvConflicts->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tvConflicts->topLevelItem(i);
        auto *row = dynamic_cast<TreeWidgetItemActionSortable *>(item);
        if (row && row->data(0, Qt::UserRole).toInt() != row->readAction)
            return true;
    }
    return false;
}

// Closing loses the choices and the local edits, so it is confirmed first when there are any. No
// is the default, and any answer but Yes keeps the dialog open.
void SystemResolveConflicts::reject()
{
    if (hasUnappliedChanges()) {
        QMessageBox box(QMessageBox::Question, boxTitle,
                        tr("You have changed actions or edited file versions that were not applied yet. If you close "
                           "the dialog now, they are lost and the conflicts stay on Velkor unresolved.<br><br>Do you "
                           "really want to discard your changes?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::RichText);
        box.setObjectName(QStringLiteral("discardResolution"));
        box.setDefaultButton(QMessageBox::No);
        if (execOwned(box) != QMessageBox::Yes)
            return;
    }
    QDialog::reject();
}
