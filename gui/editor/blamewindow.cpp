/*
 * Runs blame for one revision over an SSH connection and lists the annotated lines in a tree. The
 * constructor queues the task, gotBlameOutput() checks its result, and fill() turns each line into
 * a BlameRow. Selecting a row makes itemSelectionChanged() look up the selected, previous and
 * latest revisions, from which updateActions() labels the actions that actionTriggered() carries
 * out. Row colours are not stored: BlameRow::data() works them out from selectedRow and the find
 * box whenever the view asks, so code that changes either has to call refreshVisible() afterwards.
 */
#include "gui/editor/blamewindow.h"

#include "gui/editor/difflauncher.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/kit/findbox.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/treeviewbase.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

// Used both for the cells in BlameRow::data() and for the scroll bar ticks, so a tick points to
// rows of its own colour. The search ticks pair up the same way: Qt::green is the 0, 255, 0 that
// data() returns for a matching text cell.
const QColor selectedRevisionColour = QColor(Qt::magenta).lighter(130);
const QColor searchTickColour = Qt::green;

} // namespace

// A line that does not match keeps its row with empty revision, author and text, so the numbering
// of the lines after it still holds.
BlameRow::BlameRow(Blame *blameArg, const QString &line, int indexArg) : blame(blameArg), index(indexArg)
{
    // For example "1.4 (joe 12-Mar-21): int x;" gives revision "1.4", author "joe" and text "int
    // x;". The third group, the date, is matched but not kept, since revisionDetails() takes the
    // date from the revision list. The text starts after exactly one blank, so the indentation of
    // the source line survives.
    static const QRegularExpression rowPattern("^(\\S+)\\s+\\((\\S+)\\s+(\\S+)\\): (.*)$");
    const QRegularExpressionMatch m = rowPattern.match(line);
    if (m.hasMatch()) {
        revision = m.captured(1);
        author = m.captured(2);
        text = m.captured(4);
    }
}

QVariant BlameRow::data(int column, int role) const
{
    // Null when the window has no blamed revision or the file's list does not know this one;
    // column 1 then falls back to the author parsed from the line.
    Rev *listed = blame->blamedRev ? blame->blamedRev->file->revisions.value(revision) : nullptr;
    switch (column) {
    case 0:
    case 1: {
        const QString shown = column == 0 ? revision : (listed ? listed->author : author);
        if (role == Qt::DisplayRole)
            return shown;
        if (role == Qt::ToolTipRole)
            return blame->revisionDetails(this, shown);
        // Revisions are compared, not rows, so selecting one line colours every line that came
        // from the same revision.
        if (role == Qt::BackgroundRole && blame->selectedRow && blame->selectedRow->revision == revision)
            return selectedRevisionColour;
        break;
    }
    case 2:
        // The display value stays a number while the tool tip is a string. The index counts from 0
        // and is shown from 1.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return role == Qt::DisplayRole ? QVariant(index + 1) : QVariant(QString::number(index + 1));
        if (role == Qt::BackgroundRole)
            return QColor(Qt::lightGray);
        break;
    case 3:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return text;
        // Depends on the find box being visible, so hiding the box is enough to drop the highlight
        // at the next repaint.
        if (role == Qt::BackgroundRole && blame->findBox && blame->findBox->isVisible()
            && !blame->findBox->text().trimmed().isEmpty() && blame->findBox->matches(text))
            return QColor(0, 255, 0, 255);
        break;
    default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
}

QString Blame::revisionDetails(const BlameRow *row, const QString &fallback) const
{
    Rev *rev = blamedRev ? blamedRev->file->revisions.value(row->revision) : nullptr;
    if (!rev)
        return fallback;
    // The four values go in through a single arg() call, which replaces all the places at once;
    // with chained calls a "%2" inside a commit log would be taken for a place to fill.
    return tr("Rev: %1\nAuthor: %2\nDate: %3\nCommit log: %4")
        .arg(row->revision, rev->author, rev->date, rev->logLines.join("\n"));
}

// The window has no parent widget, so its lifetime rests on two things set up here: it is deleted
// when closed, and when its owner is destroyed. A null rev, a missing connection or an invalid
// revision leaves a window without rows.
Blame::Blame(RCSCMLWidget *ownerArg, QPointer<SSHConnection> connectionArg, Rev *rev)
    : QWidget(nullptr), Geom("BlameWidget", this), owner(ownerArg), blamedRev(rev)
{
    initEditorFileIcons();
    if (connectionArg)
        connection = connectionArg->create(this, false, nullptr, 5);
    setObjectName("Blame");
    auto *grid = new QGridLayout(this);
    waiting = new QLabel(this);
    waiting->setObjectName("waiting");
    // The file name goes into this label, and plain text keeps Qt from reading markup into it.
    waiting->setTextFormat(Qt::PlainText);
    waiting->setWordWrap(true);
    waiting->hide();
    grid->addWidget(waiting, 1, 0);
    rows = new QTreeWidget(this);
    grid->addWidget(rows, 0, 0);
    scrollBar = new ScrollBar(rows);
    rows->setVerticalScrollBar(scrollBar);
    restoreGeom(800, 600);
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setAttribute(Qt::WA_DeleteOnClose);
    const QString file = owner ? owner->fileName : QString();
    setWindowTitle(tr("%1 (%2)").arg(rev ? rev->revision : QString(), file));

    // The box has no parent either, so the connection below is what deletes it along with this
    // window.
    findBox = new FindBox(nullptr);
    connect(this, &QObject::destroyed, findBox, &QObject::deleteLater);
    // find() has two overloads. The box uses the one without a shift state, which leaves the
    // direction to its backwards check box.
    connect(findBox, &FindBox::find, this, qOverload<bool>(&Blame::find));
    connect(findBox, &FindBox::hideMe, this, &Blame::hideFindBox);
    // Each find() restarts the timer, so the scan over all rows for the scroll bar ticks runs
    // once, 300 ms after the last search, and not at each keystroke.
    searchTimer.setSingleShot(true);
    searchTimer.setInterval(300);
    connect(&searchTimer, &QTimer::timeout, this, &Blame::hlSearchResults);

    rows->setHeaderLabels({tr("Rev"), tr("Author"), tr("Num"), tr("Row")});
    rows->setRootIsDecorated(false);
    rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);

    actBlameThat = new QAction(QIcon(":/res/blame.svg"), tr("Blame that revision"), this);
    actBlamePrevious = new QAction(QIcon(":/res/blame.svg"), tr("Blame previous revision"), this);
    actDiffMostRecent = new QAction(QIcon(":/res/diff.svg"), tr("Diff to most recent revision"), this);
    actDiffPrevious = new QAction(QIcon(":/res/diff.svg"), tr("Diff to previous revision"), this);
    actDiffBlamed = new QAction(QIcon(":/res/diff.svg"), tr("Diff to blamed revision"), this);
    actCopy = new QAction(QIcon(":/res/copy.svg"), "Copy to clipboard", this);
    // All six actions share one slot, which tells them apart by sender().
    for (QAction *a : {actBlameThat, actBlamePrevious, actDiffMostRecent, actDiffPrevious, actDiffBlamed, actCopy})
        connect(a, &QAction::triggered, this, &Blame::actionTriggered);
    updateActions();

    // Only a revision of digits and dots reaches the command line; the path is quoted.
    if (!rev || !connection || !GCMLWidget::isValidRevision(rev->revision))
        return;
    // Error output is dropped on the remote side, so it cannot mix with the annotated lines; a
    // failure shows only in the exit status that gotBlameOutput() checks.
    const QString command = QStringLiteral("blame -zLT --revision=%1 %2 2>/dev/null").arg(rev->revision, shellQuotePath(file));
    // Raw: the annotated lines reach the rows byte for byte.
    blameTask = new SSHTaskEnBlock(rev->file->systemName, QStringList{command}, this, true);
    connect(blameTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &Blame::gotBlameOutput);
    connection->addTask(blameTask);
    setCursor(Qt::WaitCursor);
    // A hung link answers nothing for minutes: the window says what it waits for.
    waiting->setText(
        tr("Waiting for Velkor to annotate revision %1 of %2 ... Close gives it up.").arg(rev->revision, file));
    waiting->show();
}

Blame::~Blame()
{
    // Its connection goes with the window and fails the task on its way.
    if (blameTask)
        disconnect(blameTask, nullptr, this, nullptr);
}

// Both arguments are ignored: the exit status and the text are read from the task itself, as
// results of its single command at index 0.
void Blame::gotBlameOutput(QStringList, int)
{
    waiting->hide();
    unsetCursor();
    // No result at all, as when the task did not get to run its command, counts as a failure just
    // like a non-zero exit status.
    const QList<int> results = blameTask ? blameTask->subTaskResults() : QList<int>();
    if (results.isEmpty() || results[0] != 0) {
        OwnedMsgBox::critical(this, tr("Velkor GUI Blame"), tr("Failed to download the blame inforamtion"),
                              QMessageBox::Ok);
        deleteLater();
        return;
    }
    QStringList lines = blameTask->subTaskOutput(0);
    // The raw output ends with a line break, which is no row of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    fill(lines);
}

// Expects an empty tree: each row's index starts from 0 here, and find() uses it as the row's
// position in the tree.
void Blame::fill(const QStringList &lines)
{
    for (int i = 0; i < lines.size(); ++i)
        rows->addTopLevelItem(new BlameRow(this, lines[i], i));
    // Columns 0 to 2 are fitted to their contents; the source text in column 3 is left as it is.
    for (int c = 0; c < 3; ++c)
        rows->resizeColumnToContents(c);
    // The unique connection keeps a second fill() from running the slot twice for each change.
    connect(rows, &QTreeWidget::itemSelectionChanged, this, &Blame::itemSelectionChanged, Qt::UniqueConnection);
    scrollBar->rowCount = int(lines.size());
}

// With several rows selected, the first one reported decides the revision. When the selection
// becomes empty, selectedRow keeps its last value, and so do the highlight and the actions.
void Blame::itemSelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = rows->selectedItems();
    if (!selected.isEmpty())
        selectedRow = dynamic_cast<BlameRow *>(selected.first());
    if (selectedRow) {
        RCS1File *list = blamedRev ? blamedRev->file : nullptr;
        selectedRev = list ? list->revisions.value(selectedRow->revision) : nullptr;
        latestRev = previousRev = nullptr;
        if (selectedRev) {
            // The list runs from the newest revision at index 0 to the oldest. With five entries,
            // index 2 has 3 as its previous and 0 as its latest; index 4 has no previous, and
            // index 0 has no latest because it is the latest itself.
            if (selectedRev->index < list->versionList->topLevelItemCount() - 1)
                previousRev = list->revisionAt(selectedRev->index + 1);
            if (selectedRev->index != 0)
                latestRev = list->revisionAt(0);
        }
        QList<int> ticks;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (static_cast<BlameRow *>(rows->topLevelItem(i))->revision == selectedRow->revision)
                ticks << i;
        scrollBar->setTicks(selectedRevisionColour, ticks);
    } else {
        // Reached only while no row has been selected yet.
        scrollBar->setTicks(selectedRevisionColour, {});
    }
    refreshVisible();
    updateActions();
}

// Derives the state of the actions from selectedRev, previousRev and latestRev, so it has to run
// after each change of them.
void Blame::updateActions()
{
    actBlameThat->setEnabled(selectedRev);
    if (selectedRev)
        actBlameThat->setText(tr("Blame that revision (%1)").arg(selectedRev->revision));
    actBlamePrevious->setEnabled(previousRev);
    actBlamePrevious->setText(tr("Blame previous revision (%1)").arg(previousRev ? previousRev->revision : tr("N/A")));
    const bool mostRecent = latestRev && latestRev != selectedRev;
    actDiffMostRecent->setEnabled(mostRecent);
    actDiffMostRecent->setText(mostRecent ? tr("Diff to most recent revision (%1 vs %2)")
                                                .arg(selectedRev->revision, latestRev->revision)
                                          : tr("Diff to most recent revision"));
    // selectedRev is looked up through blamedRev's file, so when it is set blamedRev is set too
    // and may be dereferenced below.
    const bool blamed = selectedRev && selectedRev != blamedRev;
    actDiffBlamed->setEnabled(blamed);
    actDiffBlamed->setText(blamed ? tr("Diff to blamed revision (%1 vs %2)").arg(selectedRev->revision, blamedRev->revision)
                                  : tr("Diff to blamed revision"));
    const bool previous = previousRev && previousRev != selectedRev;
    actDiffPrevious->setEnabled(previous);
    actDiffPrevious->setText(previous ? tr("Diff to previous revision (%1 vs %2)")
                                            .arg(previousRev->revision, selectedRev->revision)
                                      : tr("Diff to previous revision"));
    actCopy->setEnabled(selectedRev);
}

void Blame::actionTriggered()
{
    QObject *action = sender();
    if ((action == actBlameThat && selectedRev) || (action == actBlamePrevious && previousRev)) {
        // The new window is not kept anywhere: it deletes itself on closing or with the owner. It
        // gets this window's connection to create its own from.
        auto *window = new Blame(owner, connection, action == actBlameThat ? selectedRev : previousRev);
        window->show();
        window->raise();
    } else if (owner && action == actDiffMostRecent && selectedRev && latestRev) {
        owner->compareRevisions(selectedRev, latestRev, this);
    } else if (owner && action == actDiffPrevious && selectedRev && previousRev) {
        owner->compareRevisions(selectedRev, previousRev, this);
    } else if (owner && action == actDiffBlamed && selectedRev && blamedRev) {
        owner->compareRevisions(selectedRev, blamedRev, this);
    } else if (action == actCopy) {
        // Only the source text is copied, without revision, author or line number.
        QStringList texts;
        for (QTreeWidgetItem *item : rows->selectedItems())
            texts << static_cast<BlameRow *>(item)->text;
        QApplication::clipboard()->setText(texts.join("\n"));
    }
}

void Blame::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(actBlameThat);
    menu.addAction(actBlamePrevious);
    menu.addSeparator();
    menu.addAction(actDiffPrevious);
    menu.addAction(actDiffBlamed);
    menu.addAction(actDiffMostRecent);
    menu.addSeparator();
    menu.addAction(actCopy);
    execOwned(menu, event->globalPos());
}

// Reports the rows on screen as changed, because the model cannot know that a new selection or
// search alters the colours data() returns. Rows outside the view are asked for their data when
// they scroll in.
void Blame::refreshVisible()
{
    const int count = rows->topLevelItemCount();
    if (count == 0)
        return;
    QTreeWidgetItem *top = rows->itemAt(0, 0);
    QTreeWidgetItem *bottom = rows->itemAt(0, rows->viewport()->height() - 1);
    const int first = top ? rows->indexOfTopLevelItem(top) : 0;
    // No item at the bottom edge means the rows end above it, so the last row is taken.
    const int last = bottom ? rows->indexOfTopLevelItem(bottom) : count - 1;
    for (int i = qMax(0, first); i <= last && i < count; ++i)
        emit rows->model()->dataChanged(rows->model()->index(i, 0), rows->model()->index(i, 3));
}

void Blame::find(bool skipCurrent, bool shiftPressed)
{
    const bool backwards = shiftPressed || (findBox && findBox->checkBackwards->isChecked());
    const int count = rows->topLevelItemCount();
    if (count == 0 || !findBox)
        return;
    auto *current = dynamic_cast<BlameRow *>(rows->currentItem());
    const int start = current ? current->index : 0;
    // Wraps at both ends: with 10 rows, going back from 0 gives (0 + 9) % 10 = 9, and going on
    // from 9 gives 0.
    auto step = [&](int i) { return backwards ? (i + count - 1) % count : (i + 1) % count; };
    // When the current row is skipped it comes last, not never: with 5 rows and start 2 the order
    // is 3, 4, 0, 1, 2, so a sole match on the current row is still found.
    int candidate = skipCurrent ? step(start) : start;
    bool found = false;
    for (int visited = 0; visited < count; ++visited, candidate = step(candidate)) {
        if (visited > 0 && candidate == start && !skipCurrent)
            break;
        if (findBox->matches(static_cast<BlameRow *>(rows->topLevelItem(candidate))->text)) {
            found = true;
            // Without a current item start is 0 only by default, so a match there still has to be
            // made current.
            if (candidate != start || !current)
                rows->setCurrentItem(rows->topLevelItem(candidate));
            break;
        }
    }
    findBox->setNotFound(!found);
    searchTimer.start();
    refreshVisible();
}

// Unlike the cell colours, the ticks cover all rows, seen or not. A hidden or blank find box
// clears them.
void Blame::hlSearchResults()
{
    if (findBox && findBox->isVisible() && !findBox->text().trimmed().isEmpty()) {
        QList<int> hits;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (findBox->matches(static_cast<BlameRow *>(rows->topLevelItem(i))->text))
                hits << i;
        scrollBar->setTicks(searchTickColour, hits);
    } else {
        scrollBar->setTicks(searchTickColour, {});
    }
    refreshVisible();
}

// The box is hidden before the repaint because data() checks its visibility; the other way round
// the green cells would stay.
void Blame::hideFindBox()
{
    if (findBox)
        findBox->hide();
    rows->setFocus(Qt::OtherFocusReason);
    refreshVisible();
    // A search from the last 300 ms may still have its tick update pending; the ticks are cleared
    // here instead.
    searchTimer.stop();
    scrollBar->setTicks(searchTickColour, {});
}

void Blame::keyPressEvent(QKeyEvent *event)
{
    const bool visible = findBox && findBox->isVisible();
    // Keys of the number pad carry a modifier of their own, which would spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!visible) {
        // There is no return here: F3 opens the box and then goes on to the search at the end.
        // Ctrl+F only opens it.
        if (event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            findBox->show();
            findBox->raise();
        } else if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
            findBox->show();
            findBox->raise();
            return;
        } else if (event->key() == Qt::Key_C && mods == Qt::ControlModifier) {
            // A disabled action ignores trigger(), and actCopy is disabled for rows whose revision
            // is not listed. It is enabled for this one call, and updateActions() puts its state
            // back.
            actCopy->setEnabled(true);
            actCopy->trigger();
            updateActions();
            return;
        } else {
            QWidget::keyPressEvent(event);
            return;
        }
    }
    findBox->raise();
    if (event->key() == Qt::Key_Escape)
        hideFindBox();
    else if (event->key() == Qt::Key_F3)
        find(true, mods == Qt::ShiftModifier);
}
