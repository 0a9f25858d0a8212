/*
 * Shows the revision history of one file, with a tab for each system, and starts loading, blame
 * and diffs from it. When a tab reports its head revision, setTabHeader() connects that tab's list
 * to the window. From then on a selected row sets currentRev and its neighbours, a checked row
 * sets markedRev, and fixButtons() derives from them what is enabled. These pointers are shared by
 * the tabs, so revisions of two systems can be compared. compareRevisions() does the downloads,
 * while loading is only announced by a signal.
 */
#include "gui/editor/rcshistory.h"
#include "gui/kit/plaintext.h"

#include "gui/editor/blamewindow.h"
#include "gui/editor/difflauncher.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

// Two hooks through which the window asks its owner for the systems to show and whether an editor
// is already open, while knowing the owner only as a QObject. Either may be unset and is tested
// before the call.
std::function<QList<RCSCMLWidget::System>(QObject *)> RCSCMLWidget::ownerSystems;
std::function<bool(QObject *)> RCSCMLWidget::ownerHasEditor;

RCSCMLWidget::RCSCMLWidget(QObject *ownerArg, SSHConnection *ownerConnection, const QString &fileNameArg,
                           bool editableArg)
    : QWidget(nullptr), Geom("RCSCmlWidget", this), editable(editableArg), owner(ownerArg), fileName(fileNameArg)
{
    initEditorFileIcons();
    setWindowTitle(tr("History of %1").arg(fileName));
    // The window has no Qt parent, so nothing would delete it along with its owner; this
    // connection does.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setObjectName("RCSCMLWidget");
    resize(790, 373);
    auto *grid = new QGridLayout(this);
    tabWidget = new QTabWidget(this);
    grid->addWidget(tabWidget, 0, 0, 1, 2);
    txtLogLeft = new InertTextBrowser(this);
    txtLogLeft->setMaximumHeight(85);
    txtLogRight = new InertTextBrowser(this);
    txtLogRight->setMaximumHeight(85);
    // A link in a log message leads nowhere, least of all to the workstation's files.
    for (QTextBrowser *pane : {txtLogLeft, txtLogRight}) {
        pane->setOpenLinks(false);
        pane->setOpenExternalLinks(false);
    }
    grid->addWidget(txtLogLeft, 5, 0);
    grid->addWidget(txtLogRight, 5, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    btnShowDiffs = new QPushButton(QIcon(":/res/diff.svg"), tr("Show &differences"), this);
    btnShowDiffs->setToolTip(tr("Show differences between two selected versions"));
    btnBlame = new QPushButton(QIcon(":/res/blame.svg"), tr("&Blame"), this);
    btnLoadToCml = new QPushButton(QIcon(":/res/configure.svg"), tr("&Load and %1").arg(editable ? tr("edit") : tr("view")),
                                   this);
    btnPreferences = new QPushButton(QIcon(":/res/preferences16.svg"), tr("Diff &Preferences"), this);
    pushButton = new QPushButton(tr("&Close"), this);
    for (QPushButton *b : {btnShowDiffs, btnBlame, btnLoadToCml, btnPreferences, pushButton})
        buttons->addWidget(b);
    grid->addLayout(buttons, 6, 0, 1, 2);
    connect(pushButton, &QPushButton::clicked, this, &QObject::deleteLater);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/res/rcs16.svg"));
    btnLoadToCml->setVisible(owner != nullptr);

    // The progress dialog waits until the connection is up, has failed or was aborted.
    connection = ownerConnection->create(this, true, this, 5);
    connect(btnShowDiffs, &QPushButton::clicked, this, &RCSCMLWidget::showDiffsBtn);
    connect(btnPreferences, &QPushButton::clicked, this, &RCSCMLWidget::execPreferences);
    connect(btnLoadToCml, &QPushButton::clicked, this, &RCSCMLWidget::editPressed);
    connect(btnBlame, &QPushButton::clicked, this, &RCSCMLWidget::blamePressed);
    actSelectForDiffs = new QAction(QIcon(":/res/ok.svg"), tr("Select for diffs"), this);
    actDiffToSelected = new QAction(QIcon(":/res/diff.svg"), tr("Diff to selected"), this);
    actDiffToPrevious = new QAction(QIcon(":/res/diff.svg"), tr("Diff to previous revision"), this);
    actDiffToLatest = new QAction(QIcon(":/res/diff.svg"), tr("Diff to latest revision"), this);
    actBlame = new QAction(QIcon(":/res/blame.svg"), tr("Blame"), this);
    // These four share one slot, which tells them apart by sender(). Blame has its own slot
    // because the button uses it too.
    for (QAction *a : {actSelectForDiffs, actDiffToSelected, actDiffToPrevious, actDiffToLatest})
        connect(a, &QAction::triggered, this, &RCSCMLWidget::handleAction);
    connect(actBlame, &QAction::triggered, this, &RCSCMLWidget::blamePressed);
    fixButtons();
    if (!isConnected()) {
        OwnedMsgBox::critical(this, tr("Velkor GUI"), tr("Failed to connect to Velkor."), QMessageBox::Ok);
        // The constructor is still running and its caller is about to receive the pointer, so
        // deletion is left to the event loop. The tabs are not built, as they are given the
        // connection.
        deleteLater();
        return;
    }
    // Without an administration window the one tab is the connected appliance itself.
    QList<System> systems;
    if (owner && ownerSystems)
        systems = ownerSystems(owner);
    // This also covers an owner that returns no systems. The empty system name matters later:
    // fixButtons() allows loading only for rows whose system name is empty.
    if (systems.isEmpty())
        systems << System{QString(), ownerConnection->parameters.host};
    for (const System &system : std::as_const(systems)) {
        auto *tab = new RCS1File(this, system.systemName, system.hostName, connection, fileName);
        connect(tab, &RCS1File::headVersion, this, &RCSCMLWidget::setTabHeader);
        tabWidget->addTab(tab, tab->hostName);
    }
    restoreGeom(0, 0);
}

bool RCSCMLWidget::isConnected() const
{
    return connection && connection->state == SSHConnection::Connected;
}

// Each line is escaped on its own and joined with a break afterwards, since escaping the joined
// text would turn the breaks into visible characters. The four values go into a single arg() call,
// which replaces in one pass, so a "%2" inside a log message stays as it is.
QString RCSCMLWidget::revisionHtml(Rev *rev)
{
    // The parts are the appliance's text: shown as it is, never read as markup.
    auto escaped = [](const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines)
            out << richEscaped(line);
        return out.join(QStringLiteral("<br/>"));
    };
    return QStringLiteral("<b>%1</b><hr/>revision: %2 @ %3<br/><i>%4</i>")
        .arg(escaped(rev->logLines), richEscaped(rev->revision), richEscaped(rev->file->hostName),
             escaped(rev->dateLines));
}

// Must be reached through the signal, because sender() is what identifies the tab. The hash is
// recorded even without a head revision, but then the title stays and the list is not connected.
void RCSCMLWidget::setTabHeader(Rev *item, QString hash)
{
    auto *tab = qobject_cast<RCS1File *>(sender());
    if (!tab)
        return;
    headHashes.insert(tab->systemName, hash);
    if (!item)
        return;
    const int index = tabWidget->indexOf(tab);
    tabWidget->setTabText(index, tr("%1 (%2)").arg(tab->hostName, item->revision));
    tabWidget->setTabToolTip(index, tr("Lock: %1").arg(tab->lblLockState->text()));
    if (tab->locked)
        tabWidget->setTabIcon(index, QIcon(":/res/key.svg"));
    // Connected here and not in the constructor, so item changes made before the head is reported
    // do not reach itemChanged().
    connect(tab->versionList, &QTreeWidget::itemChanged, this, &RCSCMLWidget::itemChanged);
    connect(tab->versionList, &QTreeWidget::itemSelectionChanged, this, &RCSCMLWidget::itemSelectionChanged);
}

// Index 0 is the latest revision and higher indexes are older. With rows 1.3, 1.2 and 1.1,
// selecting 1.2 sets previousRev to 1.1 and latestRev to 1.3; selecting 1.3 leaves latestRev null,
// and selecting 1.1 leaves previousRev null.
void RCSCMLWidget::itemSelectionChanged()
{
    auto *list = qobject_cast<QTreeWidget *>(sender());
    if (!list)
        return;
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    // An item that is not a Rev gives null and is handled like an empty selection.
    currentRev = selected.isEmpty() ? nullptr : dynamic_cast<Rev *>(selected.first());
    latestRev = previousRev = nullptr;
    if (!currentRev) {
        txtLogRight->clear();
    } else {
        txtLogRight->setHtml(revisionHtml(currentRev));
        if (currentRev->index < list->topLevelItemCount() - 1)
            previousRev = currentRev->file->revisionAt(currentRev->index + 1);
        if (currentRev->index != 0)
            latestRev = currentRev->file->revisionAt(0);
    }
    fixButtons();
}

// Keeps at most one revision marked across the tabs, by following the check boxes.
void RCSCMLWidget::itemChanged(QTreeWidgetItem *item, int)
{
    auto *rev = dynamic_cast<Rev *>(item);
    if (!rev)
        return;
    if (rev->checkState(0) == Qt::Checked) {
        // Unchecking the old row re-enters this slot at once. With 1.4 marked and 1.2 just
        // checked, the inner call clears markedRev and the left pane, then the outer call stores
        // 1.2 and fills the pane again.
        if (markedRev && markedRev != rev)
            markedRev->setCheckState(0, Qt::Unchecked);
        markedRev = rev;
        txtLogLeft->setHtml(revisionHtml(markedRev));
    } else if (rev == markedRev) {
        markedRev = nullptr;
        txtLogLeft->clear();
    }
    fixButtons();
}

// Has to run after each change of currentRev, markedRev, previousRev or latestRev, since the
// buttons and menu actions are not updated anywhere else.
void RCSCMLWidget::fixButtons()
{
    // Pointers are compared, not revision numbers: 1.4 on one system and 1.4 on another are two
    // rows and can be compared.
    btnShowDiffs->setEnabled(currentRev && markedRev && currentRev != markedRev);
    // A row whose revision line did not read ("unknown") names nothing to load.
    btnLoadToCml->setEnabled(currentRev && currentRev->file->systemName.isEmpty()
                             && GCMLWidget::isValidRevision(currentRev->revision));
    btnBlame->setEnabled(currentRev);
    actBlame->setEnabled(currentRev);
    actDiffToSelected->setEnabled(btnShowDiffs->isEnabled());
    actDiffToPrevious->setEnabled(currentRev && previousRev);
    actDiffToLatest->setEnabled(currentRev && latestRev);
    actSelectForDiffs->setEnabled(true);
}

void RCSCMLWidget::showDiffsBtn()
{
    if (markedRev && currentRev)
        compareRevisions(markedRev, currentRev, this);
}

// Selecting for diffs only ticks the check box; itemChanged() then does the marking, just as for a
// click. The order of the two revisions does not matter here, because compareRevisions() sorts
// them.
void RCSCMLWidget::handleAction()
{
    QObject *action = sender();
    if (action == actSelectForDiffs && currentRev)
        currentRev->setCheckState(0, Qt::Checked);
    else if (action == actDiffToSelected && currentRev && markedRev)
        compareRevisions(currentRev, markedRev, this);
    else if (action == actDiffToPrevious && currentRev && previousRev)
        compareRevisions(currentRev, previousRev, this);
    else if (action == actDiffToLatest && currentRev && latestRev)
        compareRevisions(currentRev, latestRev, this);
}

void RCSCMLWidget::execPreferences()
{
    Diff::execPreferences(this);
}

void RCSCMLWidget::editPressed()
{
    if (!currentRev || !btnLoadToCml->isEnabled())
        return;
    if (RichMessageBox::question(this, tr("Velkor GUI"),
                                 tr("Do you really want to review the version <b>%1 @ %2</b> in the CML editor?<br/><br/>"
                                    "In the CML editor, you can view it, or eventually edit and commit it to Velkor.The "
                                    "current Velkor configuration remains unchanged, unless new one is explicitly "
                                    "commited.")
                                     .arg(richEscaped(currentRev->revision),
                                          richEscaped(currentRev->file->hostName)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // Tested after the question is answered, so an editor opened while the box was up is noticed
    // too.
    if (GCMLWidget::instance() || (owner && ownerHasEditor && ownerHasEditor(owner))) {
        OwnedMsgBox::critical(this, tr("Velkor GUI"), tr("Only one instance of the CML editor can run at once."),
                              QMessageBox::Ok);
        return;
    }
    emit openRecentCfgPressed(currentRev->revision, editable);
}

// Works on the selected row alone; the marked one plays no part.
void RCSCMLWidget::blamePressed()
{
    if (!currentRev)
        return;
    auto *window = new Blame(this, connection, currentRev);
    window->show();
    window->raise();
}

// The actions belong to the window and outlive the menu, as adding an action to a QMenu does not
// transfer ownership. fixButtons() has already set their state, so nothing is worked out here.
void RCSCMLWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(actSelectForDiffs);
    menu.addSeparator();
    menu.addAction(actDiffToSelected);
    menu.addAction(actDiffToPrevious);
    menu.addAction(actDiffToLatest);
    menu.addSeparator();
    menu.addAction(actBlame);
    execOwned(menu, event->globalPos());
}

// Orders the two revisions, checks them, asks the user, downloads both and opens the diff. It is
// all or nothing: if either download fails, no diff is opened.
void RCSCMLWidget::compareRevisions(Rev *a, Rev *b, QWidget *parent)
{
    if (!a || !b)
        return;
    // Older first, by number: 1.9 comes before 1.10.
    if (compareRcsRevisions(a->revision, b->revision) > 0)
        std::swap(a, b);
    // The revision goes into the co command below as it stands, while the file name passes through
    // shellQuotePath(), so a row with an unread revision must stop here.
    if (!GCMLWidget::isValidRevision(a->revision) || !GCMLWidget::isValidRevision(b->revision)) {
        OwnedMsgBox::critical(parent, tr("Velkor GUI"), tr("The revision is unknown; it cannot be downloaded."),
                              QMessageBox::Ok);
        return;
    }
    if (RichMessageBox::question(parent, tr("Velkor GUI"),
                                 tr("Download and compare versions:<br><b>%1 @ %2</b> and <b>%3 @ %4</b>")
                                     .arg(richEscaped(a->revision), richEscaped(a->file->hostName),
                                          richEscaped(b->revision), richEscaped(b->file->hostName)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // The last part of the path names the local copies: for a file "/etc/x.cml", revision 1.9 and
    // host h the copy is "x.cml_1.9_h". Revision and host keep the two copies apart.
    const QString base = fileName.section(QLatin1Char('/'), -1);
    setCursor(Qt::WaitCursor);
    // A local QObject deletes its children when the function returns. By then the RemoteFile
    // objects, which were given the fetch connections, have been deleted by hand.
    QObject holder;
    QList<RemoteFile *> made;
    // The order matters: the older revision is fetched first and so becomes made[0], the left
    // argument of Diff.
    for (Rev *rev : {a, b}) {
        const QString local = tr("%1_%2_%3").arg(base, rev->revision, rev->file->hostName);
        // co's status lines go to standard error and stay out of the compared file.
        const QString command = QStringLiteral("co -q -p%1 %2 2>/dev/null").arg(rev->revision, shellQuotePath(fileName));
        SSHConnection *fetchConnection = connection->create(&holder, false, nullptr, 5);
        auto *file = new RemoteFile(command, fetchConnection, rev->file->systemName, parent, local, 0, 1, false, true);
        if (file->fetchFailed()) {
            QString text = rev == a ? tr("Failed to download file 1.") : tr("Failed to download the file 2.");
            // Why: the local copy's error, the session lost (with plink's words), co's failure.
            if (!file->failureText().isEmpty())
                text += QStringLiteral("\n\n") + file->failureText();
            QMessageBox box(QMessageBox::Critical, tr("Velkor GUI"), text, QMessageBox::Ok, parent);
            // The failure text can hold words from the remote side; plain text keeps the box from
            // detecting markup in it.
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
            // The failed file is not in the list yet, so it is deleted separately from the one
            // fetched before it. The wait cursor must be undone on this exit as well.
            qDeleteAll(made);
            delete file;
            unsetCursor();
            return;
        }
        made << file;
    }
    unsetCursor();
    // Diff gets only the file names, and the RemoteFile objects are deleted right after it is
    // created. The local copies must therefore be told to stay first.
    for (RemoteFile *file : made)
        file->setRemoveLocalCopy(false);
    new Diff(made[0]->fileName(), made[1]->fileName(), parent, false, false);
    qDeleteAll(made);
}
