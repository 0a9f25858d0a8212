#include "gui/lists/listview.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QInputDialog>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/tableview.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/treeview.h"
#include "gui/lists/detailwidget.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/lvfindbox.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/rowparser.h"
#include "runtime/qt/codec.h"

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

enum Part { RowPart = 0x100, CellPart = 0x200, AllPart = 0x400, MarkedPart = 0x800, ColumnPart = 0x1000 };
enum Mode { CopyMode = 1, SaveMode = 2 };

// The rows are written in pieces of this size.
constexpr qsizetype writePiece = 256 * 1024;

}  // namespace

std::function<QAction *(QMenu *)> ListViewWidget::chooseMarker = [](QMenu *menu) {
    return execOwned(*menu, QCursor::pos());
};

std::function<QString(QWidget *)> ListViewWidget::askSaveFile = [](QWidget *parent) {
    return askSaveFileName(parent, QString(), QString());
};

// ---- ListBookmarksDock -----------------------------------------------------------------

ListBookmarksDock::ListBookmarksDock(QMainWindow *window)
    : DockWidget(tr("Bookmarks"), window), entries(new QTreeWidget(this))
{
    setWindowIcon(QIcon(QStringLiteral(":/res/bookmark.svg")));
    entries->setHeaderHidden(true);
    entries->setRootIsDecorated(false);
    // A double click recalls: the label is edited by a click on the selected row or F2.
    entries->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setWidget(entries);
    connect(entries, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *entry) { emit recallBookmark(entry->data(0, Qt::UserRole)); });
    hide();
}

void ListBookmarksDock::addBookmark(const QVariant &data, const QString &text, const QIcon &icon)
{
    bool ok = false;
    const QString answer = OwnedInputDialog::getText(this, QStringLiteral("Velkor GUI"),
                                                     tr("Enter the bookmark description:") + QString(41, QLatin1Char(' ')),
                                                     QLineEdit::Normal, text, &ok);
    if (!ok || answer.trimmed().isEmpty())
        return;
    show();
    auto *entry = new QTreeWidgetItem(entries);
    entry->setText(0, answer);
    entry->setToolTip(0, answer);
    entry->setIcon(0, icon);
    entry->setData(0, Qt::UserRole, data);
    entry->setFlags(entry->flags() | Qt::ItemIsEditable);
}

// ---- ListViewWidget --------------------------------------------------------------------

ListViewWidget::ListViewWidget(TIRUVOBase *item, bool useTearOffAction, bool carriedFlag, int frequency,
                               bool ownConnection, const SSHConnectionParameters &parameters, QWidget *owner)
    : DWPeriodicTimered(item, useTearOffAction, carriedFlag, frequency, ownConnection, parameters, owner, 1)
{
    saveMenu = new QMenu(tr("&Save content to file"), this);
    saveMenu->setIcon(QIcon(QStringLiteral(":/res/filesave.svg")));
    copyMenu = new QMenu(tr("&Copy content to clipboard"), this);
    copyMenu->setIcon(QIcon(QStringLiteral(":/res/copy.svg")));
    const QPair<const char *, int> parts[] = {
        {"Row", RowPart}, {"Column", ColumnPart}, {"Cell", CellPart}, {"All", AllPart}, {"Marked", MarkedPart}};
    for (const auto &[text, part] : parts) {
        QAction *save = saveMenu->addAction(tr(text));
        save->setData(part | SaveMode);
        connect(save, &QAction::triggered, this, &ListViewWidget::saveCopy);
        QAction *copy = copyMenu->addAction(tr(text));
        copy->setData(part | CopyMode);
        connect(copy, &QAction::triggered, this, &ListViewWidget::saveCopy);
    }
    addBookmarkAction = new QAction(QIcon(QStringLiteral(":/res/bookmark.svg")), tr("&Add bookmark for this position"),
                                    this);
    connect(addBookmarkAction, &QAction::triggered, this, &ListViewWidget::addBookmark);
}

QList<QObject *> ListViewWidget::createActions(QObject *parent)
{
    QList<QObject *> items = periodicToolBarItems(parent);
    auto separator = [parent] {
        auto *s = new QAction(parent);
        s->setSeparator(true);
        return s;
    };
    auto action = [parent](const QString &name, bool checkable, const QString &text, const QString &icon,
                           const QList<QKeySequence> &keys) {
        AutoTargetAction *a = checkable ? new AutoTargetActionCheckable(name, parent) : new AutoTargetAction(name, parent);
        a->setText(text);
        a->setIcon(QIcon(icon));
        a->setShortcuts(keys);
        a->setObjectName(name);
        return static_cast<QObject *>(a);
    };
    items << separator();
    items << action(QStringLiteral("clear"), false, tr("Clear the contents..."),
                    QStringLiteral(":/res/log_clear.svg"), {});
    items << action(QStringLiteral("showHideFilter"), true,
                    tr("Show/Hide Filters&&Markers Window"), QStringLiteral(":/res/filter.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+M"))});
    items << action(QStringLiteral("showHideDetails"), true,
                    tr("Show/Hide Detail Window"), QStringLiteral(":/res/viewmag.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+D"))});
    items << action(QStringLiteral("showHideBookmarks"), true,
                    tr("Show/Hide Bookmarks Window"), QStringLiteral(":/res/bookmark.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+B"))});
    items << separator();
    items << action(QStringLiteral("find"), false, tr("Find"), QStringLiteral(":/res/find.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+F"))});
    items << action(QStringLiteral("findNext"), false, tr("Find next marked line"),
                    QStringLiteral(":/res/find_next.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+G")), QKeySequence(QStringLiteral("F3"))});
    items << action(QStringLiteral("findPrev"), false, tr("Find previous marked line"),
                    QStringLiteral(":/res/find_prev.svg"),
                    {QKeySequence(QStringLiteral("Ctrl+Shift+G")), QKeySequence(QStringLiteral("Shift+F3"))});
    items << separator();
    const QList<QObject *> table = TableView::createActions(parent);
    const char *const tableNames[] = {"lineUpColumns", "jumpToBeginning", "jumpToEnd"};
    for (int i = 0; i < table.size() && i < 3; ++i)
        if (table.at(i)->objectName().isEmpty())
            table.at(i)->setObjectName(QLatin1String(tableNames[i]));
    items << table;
    return items;
}

void ListViewWidget::setupView(RowDescriptor *descriptor, const QString &commandText)
{
    loadTime.start();
    searching = false;
    running = true;
    rowDescriptor = descriptor;
    rowDescriptor->setParent(this);
    command = commandText;

    filterMarkerView = new TreeView(nullptr);
    filterMarkerView->setDragEnabled(true);
    filterMarkerView->setAcceptDrops(true);
    filterMarkerView->setDropIndicatorShown(false);
    filterMarkerView->header()->setStretchLastSection(true);
    filterMarkerModel = new TreeModelFilterMarker(descriptor, this);
    filterMarkerModel->setHeaders({QString(), QString(), QString()});
    filterRoot = new TIMatcherFilterRoot(descriptor, true);
    filterMarkerModel->appendItem(filterRoot);
    markerRoot = new TIMatcherMarkerRoot(descriptor, true, QColor());
    filterMarkerModel->appendItem(markerRoot);
    filterMarkerView->setModel(filterMarkerModel);
    filterMarkerView->setExpandedRecursively(QModelIndex(), true);
    filterMarkerView->lineUpColumns();
    filterMarkerModel->setView(filterMarkerView);
    connect(filterRoot, &TIMatcherRootBase::dirtied, this, &ListViewWidget::showApplyFilterButton);
    connect(filterMarkerModel, &TreeModelBase::childrenAppendedSignal, filterMarkerView, &TreeView::childrenAppended);
    connect(filterMarkerView->selectionModel(), &QItemSelectionModel::currentChanged, Broadcast::instance(),
            &Broadcast::doRefreshToolButtons);

    tableView = new TableView(this);
    setCentralWidget(tableView);
    tableView->setHorizontalHeader(new HeaderView(descriptor, Qt::Horizontal, tableView));
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableView, &QWidget::customContextMenuRequested, this, &ListViewWidget::listViewContextMenu);

    filterDock = new DockWidget(tr("Filters and Markers"), this);
    filterDock->setObjectName(QStringLiteral("filterDock"));
    filterDock->setWidget(filterMarkerView);
    addDockWidget(Qt::BottomDockWidgetArea, filterDock);
    filterDock->hide();
    filterDock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/res/filter.svg")));
    connect(filterDock->toggleViewAction(), &QAction::toggled, Broadcast::instance(), &Broadcast::doRefreshToolButtons,
            Qt::QueuedConnection);

    if (DetailWidget *pane = descriptor->createDetailWidget(this)) {
        detailsDock = new DockWidget(tr("Details"), this);
        detailsDock->setObjectName(QStringLiteral("detailsDock"));
        detailsDock->setWidget(pane);
        connect(tableView, &TableView::currentLineChanged, pane, [pane](const QString &line) { pane->setRow(line); });
        addDockWidget(Qt::BottomDockWidgetArea, detailsDock);
        detailsDock->hide();
        detailsDock->toggleViewAction()->setIcon(QIcon(QStringLiteral(":/res/viewmag.svg")));
        connect(detailsDock->toggleViewAction(), &QAction::toggled, Broadcast::instance(),
                &Broadcast::doRefreshToolButtons, Qt::QueuedConnection);
        connect(detailsDock->toggleViewAction(), &QAction::toggled, pane, &DetailWidget::gotVisible);
    }
    if (isBookmarksEnabled()) {
        bookmarksDock = new ListBookmarksDock(this);
        addDockWidget(Qt::RightDockWidgetArea, bookmarksDock);
        bookmarksDock->hide();
        connect(bookmarksDock, &QDockWidget::visibilityChanged, Broadcast::instance(), &Broadcast::doRefreshToolButtons);
        connect(bookmarksDock, &ListBookmarksDock::recallBookmark, this, &ListViewWidget::recallBookmark);
        connect(bookmarksDock, &ListBookmarksDock::bookmarkCurrentPosition, this, &ListViewWidget::addBookmark);
    }
}

void ListViewWidget::setModel(ListModel *newModel)
{
    proxyModel = new AlternatingRowBackground(this);
    proxyModel->setSourceModel(newModel);
    tableView->setModel(proxyModel);
    rowNumberDigits = 0;
    connect(proxyModel, &QAbstractItemModel::rowsInserted, this, &ListViewWidget::fitRowNumbers);
    connect(proxyModel, &QAbstractItemModel::modelReset, this, &ListViewWidget::fitRowNumbers);
    if (auto *fileModel = qobject_cast<ListModelFromFile *>(newModel))
        connect(fileModel, &ListModelFromFile::sourceShrunk, this, &ListViewWidget::sourceShrunk);
    // Without a stored layout the columns fit the first rows that arrive.
    bool stored = false;
    for (int c = 0; c < newModel->columnCount(); ++c)
        stored = stored || rowDescriptor->columnWidth(newModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) > 0;
    if (!stored) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(proxyModel, &QAbstractItemModel::rowsInserted, this, [this, once] {
            disconnect(*once);
            QTimer::singleShot(0, this, [this] {
                tableView->lineUpColumns();
                // The fit to the rows in sight may have narrowed the row numbers.
                rowNumberDigits = 0;
                fitRowNumbers();
            });
        });
    }
}

QObject *ListViewWidget::targetForAction(const QString &name)
{
    if (name == QLatin1String("lineUpColumns") || name == QLatin1String("jumpToBeginning") ||
        name == QLatin1String("jumpToEnd"))
        return tableView;
    return nullptr;
}

// The "#" column grows with the number of digits of the rows, wherever the view is: a
// fit to the visible rows alone would cut the numbers further down.
void ListViewWidget::fitRowNumbers()
{
    if (!proxyModel || !tableView)
        return;
    const int digits = int(QString::number(proxyModel->rowCount()).size());
    if (digits <= rowNumberDigits)
        return;
    rowNumberDigits = digits;
    QStyleOptionViewItem option;
    option.initFrom(tableView);
    option.font = tableView->font();
    option.text = QString(digits, QLatin1Char('8'));
    option.features = QStyleOptionViewItem::HasDisplay;
    // As the view's own fit to contents: the item, and the grid line beside it.
    const int wanted = tableView->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), tableView).width() +
                       (tableView->showGrid() ? 1 : 0);
    if (tableView->columnWidth(0) < wanted)
        tableView->setColumnWidth(0, wanted);
}

void ListViewWidget::sortByRowNumber()
{
    tableView->setSortingEnabled(true);
    tableView->sortByColumn(0, Qt::AscendingOrder);
    tableView->horizontalHeader()->setSectionsClickable(true);
    tableView->setJumpToEndAllowed(false);
}

bool ListViewWidget::isBookmarksEnabled()
{
    return rowDescriptor && rowDescriptor->bookmarksEnabled();
}

void ListViewWidget::focusIn()
{
    DWPeriodic::focusIn();
    if (tableView)
        tableView->setFocus(Qt::OtherFocusReason);
    runTask();
}

void ListViewWidget::focusOut()
{
    DWPeriodic::focusOut();
}

void ListViewWidget::connectionDied(int exitCode, QProcess::ExitStatus status)
{
    if (model && !model->isLoadAborted())
        DWPeriodicTimered::connectionDied(exitCode, status);
}

bool ListViewWidget::isShowHideFilter()
{
    return filterDock && filterDock->isVisible();
}

void ListViewWidget::showHideFilter(bool on)
{
    if (filterDock)
        filterDock->setVisible(on);
}

bool ListViewWidget::isShowHideDetails()
{
    return detailsDock && detailsDock->isVisible();
}

void ListViewWidget::showHideDetails(bool on)
{
    if (detailsDock)
        detailsDock->setVisible(on);
}

bool ListViewWidget::isShowHideBookmarks()
{
    return isBookmarksEnabled() && bookmarksDock && bookmarksDock->isVisible();
}

void ListViewWidget::showHideBookmarks(bool on)
{
    if (isBookmarksEnabled() && bookmarksDock)
        bookmarksDock->setVisible(on);
}

bool ListViewWidget::isClearEnabled()
{
    return model && model->isClearEnabled();
}

void ListViewWidget::clear()
{
    if (model)
        model->clear();
}

QMenu *ListViewWidget::buildContextMenu()
{
    auto *menu = new QMenu;
    if (isBookmarksEnabled()) {
        menu->addAction(addBookmarkAction);
        menu->addSeparator();
    }
    menu->addMenu(copyMenu);
    menu->addMenu(saveMenu);
    for (QObject *o : rowDescriptor->rowContextActions(menu, this)) {
        if (auto *a = qobject_cast<QAction *>(o))
            menu->addAction(a);
        else if (auto *m = qobject_cast<QMenu *>(o))
            menu->addMenu(m);
    }
    return menu;
}

void ListViewWidget::listViewContextMenu(const QPoint &pos)
{
    std::unique_ptr<QMenu> menu(buildContextMenu());
    execOwned(*menu, tableView->viewport()->mapToGlobal(pos));
}

void ListViewWidget::showApplyFilterButton()
{
    const QModelIndex at = filterMarkerModel->indexForItem(filterRoot, 2);
    if (filterRoot->isDirty()) {
        if (!applyFilterButton) {
            auto *button = new QPushButton;
            QPalette pal = button->palette();
            pal.setColor(QPalette::Button, QColor(255, 255, 127));
            button->setPalette(pal);
            button->setText(tr("Apply Filter"));
            button->setIcon(QIcon(QStringLiteral(":/res/apply.svg")));
            connect(button, &QPushButton::clicked, filterRoot, &TIMatcherFilterRoot::applyFilter);
            connect(button, &QPushButton::clicked, this, [this] { setFocus(); });
            // The row was just added: laid out first, the view places the button in its
            // cell at once instead of at the view's corner.
            filterMarkerView->doItemsLayout();
            filterMarkerView->setIndexWidget(at, button);
            button->resize(150, button->height());
            applyFilterButton = button;
            if (!blinkTimer) {
                blinkTimer = new QTimer(this);
                blinkTimer->setSingleShot(true);
                blinkTimer->setInterval(350);
                connect(blinkTimer, &QTimer::timeout, this, &ListViewWidget::blinkApplyFilterButton);
            }
        }
        blinkCount = 0;
        blinkTimer->start();
    } else if (applyFilterButton) {
        filterMarkerView->setIndexWidget(at, nullptr);
    }
}

void ListViewWidget::blinkApplyFilterButton()
{
    if (!applyFilterButton || !applyFilterButton->isVisible() || blinkCount > 5)
        return;
    ++blinkCount;
    QPalette pal = applyFilterButton->palette();
    pal.setColor(QPalette::Button, blinkCount % 2 ? QColor(180, 180, 100) : QColor(255, 255, 127));
    applyFilterButton->setPalette(pal);
    blinkTimer->start();
}

QString ListViewWidget::doneText(const QString &what, qint64 ms, bool aborted)
{
    const QString time = QStringLiteral(" (%1.%2s)").arg(ms / 1000).arg((ms % 1000) / 100);
    if (aborted)
        return QStringLiteral("<span style='color:#aa3300'>") + what + tr(" aborted") + time + QStringLiteral("</span>");
    return what + tr(" done") + time;
}

void ListViewWidget::refreshFilterProgress()
{
    if (model->isFilterActive() && !model->isLoadComplete()) {
        if (!filterProgressBar) {
            filterProgressBar = new ProgressBar(this, true);
            filterProgressBar->setAbortVisible(true);
            connect(filterProgressBar, &ProgressBar::aborted, model, &ListModel::abortFilter);
            filterTime.start();
            filterProgressBar->setText(tr("Filtering"));
            statusBar()->addPermanentWidget(filterProgressBar, 1);
        }
        filterProgressBar->setRange(0, model->readerLoadProgress());
        statusBar()->show();
        filterProgressBar->setValue(model->filterProgress());
    } else if (filterProgressBar) {
        filterProgressBar->setRange(0, 1000);
        filterProgressBar->setText(doneText(tr("Filtering"), filterTime.elapsed(), filterProgressBar->isAborted()));
        filterProgressBar->setAbortVisible(false);
        filterProgressBar->setValue(1000);
        settleStatusBar();
        filterProgressBar = nullptr;
    }
}

void ListViewWidget::settleStatusBar()
{
    QTimer::singleShot(3500, statusBar(), [this, bar = QPointer<QStatusBar>(statusBar())] {
        if (!bar)
            return;
        if (!noteLabel) {
            bar->deleteLater();
            return;
        }
        for (ProgressBar *progress : bar->findChildren<ProgressBar *>())
            if (progress != loadProgressBar && progress != filterProgressBar)
                progress->deleteLater();
    });
}

QString ListViewWidget::note() const
{
    return noteLabel ? noteLabel->text() : QString();
}

void ListViewWidget::showNote(const QString &word)
{
    if (word.isEmpty()) {
        delete noteLabel;
        return;
    }
    if (!noteLabel) {
        noteLabel = new QLabel(statusBar());
        noteLabel->setObjectName(QStringLiteral("note"));
        // The appliance's path: plain text.
        noteLabel->setTextFormat(Qt::PlainText);
        statusBar()->addWidget(noteLabel, 1);
    }
    noteLabel->setText(word);
    statusBar()->show();
}

void ListViewWidget::refreshProgress()
{
    if (!model)
        return;
    if (!model->isLoadDone()) {
        if (!loadProgressBar) {
            loadProgressBar = new ProgressBar(this, true);
            loadProgressBar->setText(tr("Loading file"));
            loadProgressBar->setRange(0, model->loadProgress());
            statusBar()->addPermanentWidget(loadProgressBar, 1);
            loadProgressBar->setAbortVisible(true);
            connect(loadProgressBar, &ProgressBar::aborted, model, &ListModel::abortLoad);
        }
        statusBar()->show();
        loadProgressBar->setValue(model->sourceProgress());
    } else if (loadProgressBar) {
        loadProgressBar->setRange(0, 1000);
        loadProgressBar->setText(doneText(tr("Load"), loadTime.elapsed(), loadProgressBar->isAborted()));
        loadProgressBar->setAbortVisible(false);
        loadProgressBar->setValue(1000);
        if (!filterProgressBar)
            settleStatusBar();
        loadProgressBar = nullptr;
    }
    refreshFilterProgress();
}

// ---- Find ------------------------------------------------------------------------------

TIMatcherBase *ListViewWidget::searchMarker()
{
    auto *node = qobject_cast<TIMatcherBase *>(filterMarkerModel->itemFromIndex(filterMarkerView->currentIndex()));
    return node ? node->matcherRoot() : nullptr;
}

void ListViewWidget::find()
{
    if (!findBox)
        findBox = new LVFindBox(this, this, rowDescriptor, markerRoot);
    static_cast<LVFindBox *>(findBox.data())->focusText();
    findBox->show();
}

void ListViewWidget::findNext(int direction)
{
    searching = true;
    std::unique_ptr<SearchProgress> progress;
    TIMatcherBase *marker = searchMarker();
    const int rows = proxyModel ? proxyModel->rowCount() : 0;
    if (!marker) {
        filterDock->show();
        OwnedMsgBox::information(this, boxTitle, tr("Please, select some marker. Line that matches it will be searched then."));
    } else if (rows == 0) {
        OwnedMsgBox::warning(this, boxTitle, tr("The view is empty"));
    } else {
        const QModelIndex current = tableView->currentIndex();
        int row = current.isValid() ? current.row() : 0;
        int column = current.isValid() ? current.column() : 0;
        std::unique_ptr<RowParser> parser(rowDescriptor->createRowParser());
        auto wrap = [&](const QString &question) {
            QMessageBox box(QMessageBox::Question, boxTitle, question, QMessageBox::NoButton, this);
            QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
            QPushButton *no = box.addButton(tr("No"), QMessageBox::NoRole);
            box.setDefaultButton(yes);
            box.setEscapeButton(no);
            execOwned(box);
            return box.clickedButton() == yes;
        };
        for (int examined = 1;; ++examined) {
            row += direction;
            if (row == -1) {
                if (progress)
                    progress->setProgress(0, rows);
                if (!wrap(tr("Search hit top. Continue at bottom?")))
                    break;
                row = rows - 1;
            } else if (row == rows) {
                if (progress)
                    progress->setProgress(rows, rows);
                if (!wrap(tr("Search hit bottom. Continue at top?")))
                    break;
                row = 0;
            }
            if (tableView->isColumnHidden(column))
                column = tableView->columnAt(1);
            const QModelIndex cell = proxyModel->index(row, column);
            parser->setLine(rowBytes(cell.data(Qt::UserRole).toString()), -1);
            if (marker->matches(parser.get())) {
                tableView->setCurrentIndex(cell);
                break;
            }
            if (examined % 1024 == 0) {
                if (!progress) {
                    progress = std::make_unique<SearchProgress>(this);
                    progress->setModal(true);
                    progress->show();
                }
                progress->setProgress(row, rows);
                progress->setText(tr("line %1 out of %2").arg(row).arg(rows));
                processEventsOwned(this);
                // Also when the client is being ended: its loops end, this one would not.
                if (progress->isCancelled() || terminationRequested())
                    break;
            }
        }
    }
    searching = false;
}

QIcon ListViewWidget::findIcon(const QString &picture)
{
    auto *marker = qobject_cast<TIMatcherMarkerRoot *>(searchMarker());
    if (!marker)
        return QIcon(picture);
    const QColor c = TIMatcherMarkerRoot::intToColor(marker->color).lighter(120);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 32, 32);
    gradient.setColorAt(0, c.darker(80));
    gradient.setColorAt(1, c.darker(120));
    painter.setPen(QColor(255, 255, 255, 0));
    painter.setBrush(gradient);
    painter.drawRect(0, 0, 31, 31);
    painter.drawPixmap(0, 0, 31, 31, QIcon(picture).pixmap(31, 31));
    painter.end();
    return QIcon(pixmap);
}

QIcon ListViewWidget::getFindNextIcon()
{
    return findIcon(QStringLiteral(":/res/find_next.svg"));
}

QIcon ListViewWidget::getFindPrevIcon()
{
    return findIcon(QStringLiteral(":/res/find_prev.svg"));
}

// ---- Bookmarks -------------------------------------------------------------------------

void ListViewWidget::addBookmark()
{
    if (!isBookmarksEnabled() || !bookmarksDock)
        return;
    const QModelIndex current = tableView->currentIndex();
    if (!current.isValid()) {
        OwnedMsgBox::critical(this, boxTitle, tr("No row is selected."));
        return;
    }
    const int row = proxyModel->mapToSource(current).row();
    const QString message =
        model->index(row, rowDescriptor->messageColumn() + 1).data(Qt::DisplayRole).toString().trimmed();
    bookmarksDock->addBookmark(row, tr("Row %1: %2").arg(row).arg(message), QIcon(QStringLiteral(":/res/bookmark.svg")));
}

void ListViewWidget::recallBookmark(const QVariant &mark)
{
    const int column = tableView->currentIndex().column();
    if (!isBookmarksEnabled())
        return;
    const QModelIndex target = proxyModel->mapFromSource(model->index(mark.toInt(), std::max(column, 0)));
    tableView->setCurrentIndex(target);
    tableView->scrollTo(target, QAbstractItemView::PositionAtCenter);
    tableView->setFocus();
}

// ---- Save and copy ---------------------------------------------------------------------

void ListViewWidget::saveCopy()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int data = action->data().toInt();
    const int mode = data & 0xf;
    const int part = data & ~0xf;
    TIMatcherRootBase *marker = nullptr;
    if (part == MarkedPart) {
        QMenu menu;
        for (int i = 0; i < markerRoot->childCount(); ++i) {
            auto *m = qobject_cast<TIMatcherMarkerRoot *>(markerRoot->child(i));
            if (!m)
                continue;
            QPixmap swatch(10, 15);
            swatch.fill(TIMatcherMarkerRoot::intToColor(m->color));
            menu.addAction(QIcon(swatch), m->data(0, Qt::DisplayRole).toString())->setData(i);
        }
        if (menu.actions().isEmpty()) {
            OwnedMsgBox::critical(this, boxTitle, tr("There are no markers"));
            return;
        }
        QAction *chosen = menu.actions().size() == 1 ? menu.actions().first() : chooseMarker(&menu);
        // Dismissing the menu chooses nothing: there is nothing to scan with.
        if (!chosen)
            return;
        marker = qobject_cast<TIMatcherRootBase *>(markerRoot->child(chosen->data().toInt()));
        if (!marker)
            return;
    }
    saveCopyPart(mode, part, marker);
}

bool ListViewWidget::sourceHeld(int replacements, int mode, bool before)
{
    if (model && model->replacements() == replacements && model->sourceHolds())
        return true;
    const QString why = model ? model->replacedBy() : tr("The rows were replaced");
    QString what;
    if (before)
        what = mode == CopyMode ? tr(" since the rows were read: nothing was copied.")
                                : tr(" since the rows were read: nothing was saved.");
    else
        what = mode == CopyMode ? tr(" while the rows were copied: nothing was copied.")
                                : tr(" while the rows were saved: nothing was saved.");
    OwnedMsgBox::critical(this, boxTitle, why + what);
    return false;
}

void ListViewWidget::saveCopyPart(int mode, int part, TIMatcherRootBase *marker)
{
    const QModelIndex current = tableView->currentIndex();
    // The rows are read from their source as it stands: one that changes meanwhile (a
    // file truncated or written anew, a command's next output) gives lines of neither,
    // and nothing is kept of such a pass.
    const int replacements = model ? model->replacements() : 0;
    if (!sourceHeld(replacements, mode, true))
        return;
    if (part == RowPart || part == CellPart || part == ColumnPart) {
        QString text;
        if (part == RowPart)
            text = current.data(Qt::UserRole).toString();
        else if (part == CellPart)
            text = current.data(Qt::DisplayRole).toString();
        else if (current.isValid()) {
            QStringList cells;
            for (int r = 0; r < proxyModel->rowCount(); ++r) {
                const QVariant cell = proxyModel->index(r, current.column()).data(Qt::DisplayRole);
                if (cell.isValid())
                    cells << cell.toString();
            }
            text = cells.join(QLatin1Char('\n'));
            if (!sourceHeld(replacements, mode, false))
                return;
        }
        if (text.trimmed().isEmpty()) {
            OwnedMsgBox::critical(this, boxTitle, tr("Nothing was selected."));
            return;
        }
        if (mode == CopyMode) {
            QApplication::clipboard()->setText(text, QClipboard::Clipboard);
            return;
        }
        const QString name = askSaveFile(this);
        if (name.isEmpty())
            return;
        LocalSave file(name, LocalSave::UserFile);
        if (!openSaveFile(file))
            return;
        if (!file.write(rowBytes(text)) || !file.commit())
            OwnedMsgBox::critical(this, boxTitle, tr("Cannot write file '%1': %2").arg(name, file.reason()));
        return;
    }

    std::unique_ptr<RowParser> parser(rowDescriptor->createRowParser());
    QElapsedTimer timer;
    timer.start();
    int counted = 0;
    QStringList lines;
    bool asked = false;
    // The rows may be the target's own lines: they are written beside it and take its
    // place only once every one was written.
    std::unique_ptr<LocalSave> file;
    bool fileOpen = false;
    // The file is unbuffered: the lines go in large pieces of their own.
    QByteArray pending;
    auto writePending = [&] {
        const bool written = file->write(pending);
        pending.resize(0);
        if (!written)
            OwnedMsgBox::critical(this, boxTitle, tr("Cannot write file '%1': %2").arg(file->path(), file->reason()));
        return written;
    };
    std::unique_ptr<SearchProgress> progress;
    const int rows = proxyModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!model || model->replacements() != replacements)
            break;
        const QVariant raw = proxyModel->index(r, 0).data(Qt::UserRole);
        // A row whose line is gone from its source is neither taken nor counted.
        const QString line = raw.toString();
        bool take = raw.isValid();
        if (take && part == MarkedPart) {
            parser->setLine(rowBytes(line), -1);
            take = marker->matches(parser.get());
        }
        if (take) {
            ++counted;
            if (mode == CopyMode) {
                lines << line;
                if (lines.size() == 1000 && !asked) {
                    asked = true;
                    if (OwnedMsgBox::question(this, boxTitle,
                                              tr("There is more than 1000 lines to be put into the clipboard. Do you "
                                                 "really want to proceed?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
                        return;
                }
            } else {
                if (!fileOpen) {
                    const QString name = askSaveFile(this);
                    if (name.isEmpty())
                        return;
                    file = std::make_unique<LocalSave>(name, LocalSave::UserFile);
                    if (!openSaveFile(*file))
                        return;
                    fileOpen = true;
                    // The delay before the dialog counts from here, once.
                    timer.start();
                }
                pending += rowBytes(line);
                pending += '\n';
                if (pending.size() >= writePiece && !writePending())
                    return;
            }
        }
        if (!progress && timer.elapsed() > 1000) {
            progress = std::make_unique<SearchProgress>(this);
            progress->setModal(true);
            progress->show();
            timer.start();
        }
        if (progress && timer.elapsed() > 200) {
            progress->setProgress(r, rows);
            progress->setText(tr("Scanning line %1 out of %2").arg(r).arg(rows));
            processEventsOwned(this);
            if (progress->isCancelled() || terminationRequested())
                return;
            if (!model || !model->sourceHolds())
                break;
            timer.start();
        }
    }
    progress.reset();
    if (!sourceHeld(replacements, mode, false))
        return;
    if (fileOpen && !writePending())
        return;
    if (fileOpen && !file->commit()) {
        OwnedMsgBox::critical(this, boxTitle, tr("Cannot write file '%1': %2").arg(file->path(), file->reason()));
        return;
    }
    if ((mode == CopyMode && !lines.isEmpty()) || (mode == SaveMode && fileOpen)) {
        OwnedMsgBox::information(this, boxTitle,
                                 tr("%1 lines ").arg(counted) + (mode == CopyMode ? tr("copied to clipboard.") : tr("saved.")));
        if (mode == CopyMode)
            QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    } else {
        OwnedMsgBox::critical(this, boxTitle, mode == CopyMode ? tr("Nothing to be copied.") : tr("Nothing to be saved."));
    }
}

void ListViewWidget::sourceShrunk(const QString &fileName, bool rewritten)
{
    QString text = rewritten ? tr("The file '%1' was written anew while it was shown. "
                                  "It is read again from its start.")
                             : tr("The file '%1' has become shorter while it was shown (was it truncated?). "
                                  "It is read again from its start.");
    text = text.arg(fileName);
    // What now stands under the name may be no file to read (a FIFO, a device).
    if (auto *fileModel = qobject_cast<ListModelFromFile *>(model.data()))
        if (const QString refusal = fileModel->sourceRefusal(); !refusal.isEmpty())
            text = refusal;
    // Said without waiting for an answer: the rows come in again meanwhile.
    auto *box = new QMessageBox(QMessageBox::Warning, boxTitle, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    loadTime.start();
    refreshProgress();
}

bool ListViewWidget::openSaveFile(LocalSave &file)
{
    if (file.open())
        return true;
    if (file.notRegular())
        OwnedMsgBox::critical(this, boxTitle, tr("Cannot save into '%1': %2.").arg(file.path(), file.reason()));
    else
        OwnedMsgBox::critical(this, boxTitle, tr("Cannot open file '%1' for write: %2").arg(file.path(), file.reason()));
    return false;
}

// ---- Snapshot --------------------------------------------------------------------------

void ListViewWidget::snapshot()
{
    ListViewWidget *copy = createSnapshot(this);
    connect(this, &QObject::destroyed, copy, &QObject::deleteLater);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    QHeaderView *mine = tableView->horizontalHeader();
    QHeaderView *theirs = copy->table()->horizontalHeader();
    for (int i = 0; i < theirs->count(); ++i)
        theirs->setSectionHidden(i, mine->isSectionHidden(i));
    copy->show();
}
