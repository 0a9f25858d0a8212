/*
 * Shows a scrolling page of graphs that the appliance draws as png files and the window reads back
 * over SSH. runTask drives a page: the first call gets the lists from the manager, initialize
 * builds the page from them, and a further runTask asks for the pictures. Answers reach the images
 * by position, so the order of images must match the commands sent, and buildGeneration keeps
 * answers meant for an earlier build away from the new images. reloadWanted carries a request for
 * new lists over to the next connection. RRDSystemWidget holds three such pages as tabs and passes
 * the focus to the current one.
 */
#include "gui/monitor/rrdwidget.h"

#include "gui/kit/ownedloop.h"
#include "gui/monitor/monitorresources.h"
#include "gui/monitor/rrdimage.h"
#include "gui/monitor/rrdmanager.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Static, so a zoom chosen in one graph window holds for the others too; initialize and setZoom
// write it.
int RRDWidget::graphZoom = 100;

namespace {
// An entry of the interval box that is not an interval: setCurrentInterval compares against this
// text to send the images back to their own favourite intervals.
const QString favoriteIntervals = QStringLiteral("--- favorite intervals ---");
}

// Builds no page yet: that waits for the first runTask or for the manager's loaded signal,
// whichever comes first. A favourites page is also rebuilt whenever the manager reports a changed
// favourites list.
RRDWidget::RRDWidget(TIRUVOBase *item, QWidget *owner, const SSHConnectionParameters &parameters,
                     RRDManager *manager, const QList<int> &families, const QString &component)
    : DWPeriodicTimered(item, true, false, 1, true, parameters, owner, 60), families(families), component(component),
      manager(manager)
{
    initMonitorResources();
    // runTask and refreshSingleGraph append the graph name and ".png" directly to this path, so it
    // has to end in a slash.
    graphsDir = CapabilityRegistry::hasCapability(QStringLiteral("RRD_GRAPHS_DIR")) ? QStringLiteral("/data/graphs/")
                                                                                     : QStringLiteral("/data/rrd/");
    if (manager) {
        connect(manager, &RRDManager::loaded, this, &RRDWidget::initialize);
        if (isFavorites())
            connect(manager, &RRDManager::favoritesChanged, this, &RRDWidget::initialize);
    }
    if (!owner)
        setWindowTitle(isFavorites() ? QStringLiteral("Velkor GUI: Favorite graphs")
                                     : QStringLiteral("Velkor GUI: Graphs for ") + component);
}

RRDWidget::~RRDWidget()
{
    // The connection ends with the window's children and may finish a task on the way:
    // neither a load nor a picture may reach the window from then on.
    if (manager)
        disconnect(manager, nullptr, this, nullptr);
    for (SSHTaskEnBlock *task : findChildren<SSHTaskEnBlock *>())
        disconnect(task, nullptr, this, nullptr);
    // The images leave while the window is still whole, after the signals that could have used
    // them were cut above.
    qDeleteAll(images);
    images.clear();
}

// Null until initialize has built a page with graphs, since a page that shows only a notice has no
// such row; callers have to check.
QComboBox *RRDWidget::intervalBox() const
{
    return intervals;
}

QComboBox *RRDWidget::zoomBox() const
{
    return zooms;
}

bool RRDWidget::isFavorites() const
{
    return families.contains(FamilyFavorites);
}

// The pages that show a notice may have no picture whose menu could ask for the lists again, so
// they get this button instead.
void RRDWidget::addReloadButton(QVBoxLayout *layout)
{
    auto *button = new QPushButton(QIcon(QStringLiteral(":/res/reload.svg")), tr("R&edownload graph list"));
    connect(button, &QPushButton::clicked, this, &RRDWidget::refreshGraphTypes);
    layout->addWidget(button, 0, Qt::AlignLeft);
}

// Rebuilds the whole page from the manager's lists, and may run many times: after the first load,
// after a reload and, for favourites, after a change. It replaces the column and the images rather
// than updating them, so no pointer to an image may be kept across a call.
void RRDWidget::initialize()
{
    // Set before anything can return, so that the runTask at the end, or a later one, goes on to
    // the refresh instead of building again.
    built = true;
    // Makes the pictures of refreshes already sent count as outdated, because their positions
    // refer to the images deleted just below.
    ++buildGeneration;
    qDeleteAll(images);
    images.clear();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    columnWidget = new QWidget;
    auto *layout = new QVBoxLayout(columnWidget);
    scroll->setWidget(columnWidget);
    setCentralWidget(scroll);
    if (!manager) {
        unsetCursor();
        return;
    }
    // This notice does not end the build: the graphs from the lists read earlier still follow
    // below it.
    if (manager->lastLoadFailed()) {
        auto *failed = new QLabel(tr("Velkor did not answer the list of graphs: the page shows the list read before, "
                                     "if there is one. Press \"Redownload graph list\" to ask again."));
        failed->setObjectName(QStringLiteral("listNotRead"));
        failed->setWordWrap(true);
        failed->setMargin(6);
        failed->setStyleSheet(QStringLiteral("QLabel { background: #ffd8d8; }"));
        layout->addWidget(failed);
        addReloadButton(layout);
    }
    // A page that only says why there is nothing to show, with a way to ask again.
    auto showNotice = [&](const QString &text, bool wrap) {
        auto *label = new QLabel(text);
        label->setWordWrap(wrap);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMargin(10);
        layout->addWidget(label);
        addReloadButton(layout);
        layout->addStretch(1);
        unsetCursor();
    };

    // One unavailable family is enough to replace the whole page: the cluster page asks for
    // FamilyPike and FamilyHostmon, and shows graphs only if both are available.
    for (int family : families) {
        if (manager->isAvailable(family, component))
            continue;
        showNotice(family == FamilyProxy
                       ? tr("Graphs are not enabled for proxy %1. Enable monitoring for the proxy.").arg(component)
                       : tr("Graphs are not available for system component %1.").arg(component),
                   false);
        return;
    }
    QStringList names;
    for (int family : families)
        names += manager->dataNames(family, component);
    if (names.isEmpty()) {
        showNotice(isFavorites() ? tr("You have no favorite graphs. You can add graphs to favorites by "
                                      "selecting Add to favorites option from their context menu.")
                                 : tr("There are no graphs available for system component %1.").arg(component),
                   true);
        return;
    }

    // Starts hidden; connectionDied shows it, and the first answer of a later full refresh hides
    // it in imageRefreshed.
    notCurrent = new QLabel(tr("The connection to Velkor was lost: the graphs below are not current. Choose an "
                               "interval or a zoom, or press Start, to connect again."));
    notCurrent->setObjectName(QStringLiteral("notCurrent"));
    notCurrent->setWordWrap(true);
    notCurrent->setMargin(6);
    notCurrent->setStyleSheet(QStringLiteral("QLabel { background: #ffd8d8; }"));
    notCurrent->hide();
    layout->addWidget(notCurrent);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Select graph interval:")));
    intervals = new QComboBox;
    if (isFavorites())
        intervals->addItem(favoriteIntervals);
    intervals->addItems(manager->times());
    intervals->setCurrentIndex(0);
    // textActivated comes only from a choice by the user, so filling the box and setting its index
    // above start no refresh.
    connect(intervals, &QComboBox::textActivated, this, &RRDWidget::setCurrentInterval);
    row->addWidget(intervals);
    row->addWidget(new QLabel(tr("Zoom:")));
    zooms = new QComboBox;
    const int stored = QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
                           .value(QStringLiteral("ruvo/graph_zoom"), 100)
                           .toInt();
    for (int value : {100, 130, 160, 200})
        zooms->addItem(QStringLiteral("%1 %").arg(value), value);
    // Looks up the number kept with an entry, not its text: a stored 130 gives index 1, while 150
    // is not in the list, gives -1 and leaves the box on 100 %.
    const int found = zooms->findData(stored);
    if (found >= 0) {
        zooms->setCurrentIndex(found);
        graphZoom = stored;
    } else {
        zooms->setCurrentIndex(0);
    }
    connect(zooms, qOverload<int>(&QComboBox::activated), this, &RRDWidget::setZoom);
    row->addWidget(zooms);
    row->addStretch(1);
    layout->addLayout(row);

    const QStringList times = manager->times();
    // On a favourites page this differs from the box, which starts on the favourite intervals
    // entry; choosing that entry therefore passes the check for an unchanged interval.
    currentInterval = times.isEmpty() ? QString() : times.first();

    if (!isFavorites()) {
        for (const QString &name : names) {
            // The part before the first dot selects the graph types: a name "a.b" looks up "a",
            // and with a type "t" it yields the image "a.b.t.", closing dot included.
            const QString family = name.section(QLatin1Char('.'), 0, 0);
            for (const QString &type : manager->graphTypes(family)) {
                auto *image = new RRDImage(this, name + QLatin1Char('.') + type + QLatin1Char('.'), manager, false);
                // The slot answers through the signal's bool reference, which works only while the
                // connection is direct, that is, with both objects in one thread.
                connect(image, qOverload<QString, bool &>(&RRDImage::addToFavorites), this,
                        &RRDWidget::addToFavorites);
                connect(image, &RRDImage::refreshGraphTypes, this, &RRDWidget::refreshGraphTypes);
                connect(image, &RRDImage::refreshOnlyThis, this, &RRDWidget::refreshSingleGraph);
                images.append(image);
                layout->addWidget(image->label());
            }
        }
        intervals->setFocus();
    } else {
        for (const QString &name : names) {
            // A favourite is already a full graph entry, so neither a type nor a dot is added, and
            // one name makes one image.
            auto *image = new RRDImage(this, name, manager, true);
            connect(image, qOverload<RRDImage *>(&RRDImage::removeFromFavorites), this,
                    &RRDWidget::removeFromFavorites);
            connect(image, &RRDImage::moveFavoriteUp, this, &RRDWidget::moveFavoriteUp);
            connect(image, &RRDImage::moveFavoriteDown, this, &RRDWidget::moveFavoriteDown);
            connect(image, &RRDImage::refreshGraphTypes, this, &RRDWidget::refreshGraphTypes);
            connect(image, &RRDImage::refreshOnlyThis, this, &RRDWidget::refreshSingleGraph);
            images.append(image);
            layout->addWidget(image->label());
        }
        if (!images.isEmpty())
            images.first()->label()->setFocus();
    }
    layout->addStretch(1);
    unsetCursor();
    // A page built while it is not active sends nothing. Since built is already set, this call
    // cannot lead back into initialize.
    if (active)
        runTask();
}

void RRDWidget::runTask()
{
    // The manager is shared, so another window may have loaded the lists already, and the page is
    // then built at once. Otherwise the wait cursor stays until loaded leads to initialize, which
    // removes it and calls runTask again if the page is active.
    if (!built) {
        if (manager && manager->isLoaded()) {
            initialize();
        } else if (manager) {
            setCursor(Qt::WaitCursor);
            manager->load(connection);
        }
        return;
    }
    if (!manager)
        return;
    if (reloadWanted && connection && connection->state == SSHConnection::Connected) {
        // The new connection that "Redownload graph list" opened: the lists first, whose
        // load rebuilds the page and refreshes it.
        reloadWanted = false;
        manager->load(connection);
        return;
    }
    if (!connection || connection->state != SSHConnection::Connected) {
        // A session lost meanwhile: the action opens a new one, whose connected() refreshes.
        if (active && (!connection || connection->state != SSHConnection::Connecting))
            reopenConnection();
        return;
    }
    // One command draws all the graphs, and one read per image follows it in the same block. With
    // three images that makes four commands: index 0 draws, and index 3 brings the picture for
    // images.at(2).
    QString graph = QStringLiteral("rrd graph");
    QStringList cats;
    for (RRDImage *image : images) {
        const QString name = image->graphName(currentInterval);
        // The name becomes part of a shell command line, so it is quoted to stay a single
        // argument.
        graph += QLatin1Char(' ') + shellQuote(name);
        cats.append(BoundedRead::command(graphsDir + name + QStringLiteral(".png"), BoundedRead::partBound()));
    }
    auto *task = new SSHTaskEnBlock(manager->systemName, QStringList{graph} + cats, this, true);
    // Captured by value, to be compared with the build current when an answer arrives. If a
    // refresh sent for build 3 is answered during build 4, its pictures are dropped, but index 0
    // still passes, because it concerns the timer and the notice, not an image.
    const int sentFor = buildGeneration;
    connect(task, qOverload<int, QByteArray, int>(&SSHTaskEnBlock::done), this,
            [this, sentFor](int index, const QByteArray &output, int result) {
                // A rebuild since this refresh was sent: its pictures belong to images that are gone.
                if (index == 0 || sentFor == buildGeneration)
                    imageRefreshed(index, output, result);
            });
    // The overload without an index ends the whole block. deleteLater is needed because the task
    // is still emitting when this runs.
    connect(task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), task, &QObject::deleteLater);
    connection->addTask(task);
    // A full refresh brings all the pictures to the same state again, so choosing the current
    // interval once more has nothing to do.
    singleRefresh = false;
}

// Index 0 is the drawing command: its answer, whatever the result, shows that the connection
// works, so the notice goes and the timer starts anew from here, not from the sending. Index 1
// belongs to images.at(0), and so on.
void RRDWidget::imageRefreshed(int index, const QByteArray &output, int result)
{
    if (index == 0) {
        if (notCurrent)
            notCurrent->hide();
        restartTimer();
        return;
    }
    if (index - 1 < images.size())
        images.at(index - 1)->refreshImage(output, result);
}

void RRDWidget::reopenConnection()
{
    // What the old connection still holds would never run: the new one gets a new refresh.
    if (connection) {
        // The loop walks a copy, because deleting a task may change the connection's own queue;
        // the QPointers turn null for tasks that disappear on the way. Tasks with another parent
        // are left alone.
        const QList<QPointer<SSHTask>> queued = connection->taskQueue;
        for (const QPointer<SSHTask> &task : queued)
            if (task && task->parent() == this)
                delete task.data();
    }
    DWPeriodicTimered::focusIn();
}

void RRDWidget::connectionDied(int exitCode, QProcess::ExitStatus status)
{
    DWPeriodicTimered::connectionDied(exitCode, status);
    // The notice speaks of the graphs below it, so it appears only when there are some. The
    // pointer is null on a page that never got that far.
    if (notCurrent && !images.isEmpty())
        notCurrent->show();
    // A list asked for waits for the next connection (Start, an interval), not with a busy cursor.
    if (reloadWanted)
        unsetCursor();
}

void RRDWidget::refreshSingleGraph(RRDImage *image)
{
    if (!image || !manager)
        return;
    // Unlike runTask, this also accepts a connection that is still being made, and queues the task
    // on it.
    if (!connection
        || (connection->state != SSHConnection::Connected && connection->state != SSHConnection::Connecting)) {
        // The refresh that follows the new connection shows this graph too.
        if (active)
            reopenConnection();
        return;
    }
    const QString name = image->graphName(currentInterval);
    auto *task = new SSHTaskEnBlock(manager->systemName,
                                    QStringList{QStringLiteral("rrd graph ") + shellQuote(name),
                                                BoundedRead::command(graphsDir + name + QStringLiteral(".png"),
                                                                     BoundedRead::partBound())},
                                    this, true);
    // The image itself is the receiver, so Qt drops the connection if a rebuild deletes the image
    // first; no generation check is needed as in runTask.
    connect(task, qOverload<int, QByteArray, int>(&SSHTaskEnBlock::done), image,
            qOverload<int, const QByteArray &, int>(&RRDImage::refreshImage));
    connect(task, qOverload<QByteArray, int>(&SSHTaskEnBlock::done), task, &QObject::deleteLater);
    connection->addTask(task);
    // One picture is now newer than the rest. The flag lets the user choose the current interval
    // again to refresh them all, which setCurrentInterval would otherwise ignore.
    singleRefresh = true;
}

void RRDWidget::focusOut()
{
    // Stopped so that a page without the focus does not keep asking for pictures; there may be no
    // timer yet.
    if (refreshTimer)
        refreshTimer->stop();
    DWPeriodicTimered::focusOut();
}

void RRDWidget::addToFavorites(const QString &graphName, bool &result)
{
    // Without a manager the caller gets false, the same answer as when the manager does not add
    // the graph.
    result = manager && manager->addFavorite(graphName);
}

void RRDWidget::removeFromFavorites(RRDImage *image)
{
    if (!image || !manager)
        return;
    manager->removeFavorite(image->favoriteEntry());
    images.removeAll(image);
    if (image->label())
        image->label()->hide();
}

void RRDWidget::moveFavoriteDown(RRDImage *image)
{
    const int p = images.indexOf(image);
    if (p < 0)
        return;
    // The last image has no neighbour at p + 1, so this check has to come before the exchange.
    if (p == images.size() - 1) {
        OwnedMsgBox::warning(this, QStringLiteral("Velkor GUI"), tr("The selected graph is already at the bottom!"));
        return;
    }
    // The layout is not touched: the two images trade labels instead. The same p indexes images
    // and the manager's favourites, so both lists have to keep one order; with p = 1, entries 1
    // and 2 change places in both.
    image->exchangeLabels(images.at(p + 1));
    if (manager)
        manager->swapFavorites(p, p + 1);
    images.swapItemsAt(p, p + 1);
}

void RRDWidget::moveFavoriteUp(RRDImage *image)
{
    const int p = images.indexOf(image);
    if (p < 0)
        return;
    if (p == 0) {
        OwnedMsgBox::warning(this, QStringLiteral("Velkor GUI"), tr("The selected graph is already at the top!"));
        return;
    }
    // Moving a graph up is the same exchange as moving the one above it down: for p = 2,
    // images.at(1) moves down and entries 1 and 2 swap. The check above keeps p - 1 from becoming
    // -1.
    moveFavoriteDown(images.at(p - 1));
}

void RRDWidget::refreshGraphTypes()
{
    if (!manager)
        return;
    // The cursor stays busy until the loaded signal leads to initialize, or until connectionDied
    // gives up waiting.
    setCursor(Qt::WaitCursor);
    if (!connection
        || (connection->state != SSHConnection::Connected && connection->state != SSHConnection::Connecting)) {
        // A lost session would keep the lists' commands for good: a new one reads them.
        reloadWanted = true;
        reopenConnection();
        return;
    }
    manager->load(connection);
}

void RRDWidget::setCurrentInterval(const QString &interval)
{
    // Choosing the interval already shown does nothing, unless a single graph was refreshed since
    // the last full refresh.
    if (interval == currentInterval && !singleRefresh)
        return;
    // The images are adjusted before runTask, which asks them for their graph names to build the
    // commands.
    for (RRDImage *image : images) {
        if (interval == favoriteIntervals)
            image->defaultFavoriteInterval();
        else
            image->clearInterval();
    }
    currentInterval = interval;
    runTask();
}

void RRDWidget::setSelectedInterval(const QString &interval)
{
    // Setting the index from code does not emit textActivated, hence the explicit call below. A
    // text the box does not hold leaves its selection alone, yet still becomes the current
    // interval.
    if (intervals) {
        const int index = intervals->findText(interval);
        if (index >= 0)
            intervals->setCurrentIndex(index);
    }
    setCurrentInterval(interval);
}

void RRDWidget::setZoom()
{
    runTask();
    if (!zooms)
        return;
    // The entry's data is the bare number, 160 for "160 %". It is stored so that the next
    // initialize, here or in another window, can select it again.
    graphZoom = zooms->currentData().toInt();
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("ruvo/graph_zoom"), graphZoom);
}

void RRDWidget::tearOff()
{
    // The copy has no owner, so it must delete itself on closing. It shares the manager, and with
    // lists already loaded there it builds its page without asking the appliance for them again.
    auto *copy = new RRDWidget(item, nullptr, parameters, manager, families, component);
    copy->setAttribute(Qt::WA_DeleteOnClose);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}

// ---- RRDSystemWidget ----------------------------------------------------------------------

RRDSystemWidget::RRDSystemWidget(TIRUVOBase *item, QWidget *owner, const SSHConnectionParameters &parameters,
                                 RRDManager *manager, const QString &systemName)
    : DWPeriodic(item, true, 1, false, parameters, owner), manager(manager), systemName(systemName)
{
    if (!owner)
        setWindowTitle(QStringLiteral("Velkor GUI: System graphs"));
}

QTabWidget *RRDSystemWidget::pageTabs() const
{
    return pages;
}

static Focusable *graphPage(QTabWidget *pages, int index)
{
    // QTabWidget returns null for an index out of range, such as -1, and qobject_cast passes that
    // on, so callers test the result.
    return qobject_cast<RRDWidget *>(pages->widget(index));
}

void RRDSystemWidget::focusIn()
{
    DWPeriodic::focusIn();
    // The pages are made on the first focus; later calls only pass the focus to the current page.
    if (!pages) {
        pages = new QTabWidget;
        pages->setTabShape(QTabWidget::Triangular);
        const struct {
            QString text;
            QList<int> families;
            QString component;
        } table[] = {
            {QStringLiteral("S&ystem graphs"), {FamilySys}, QStringLiteral("sys")},
            {QStringLiteral("&Cluster graphs"), {FamilyPike, FamilyHostmon}, QStringLiteral("doderoz")},
            {QStringLiteral("&Favorite graphs"), {FamilyFavorites}, systemName},
        };
        for (const auto &row : table)
            pages->addTab(new RRDWidget(item, pages, parameters, manager, row.families, row.component), row.text);
        pages->setCurrentIndex(0);
        currentPage = 0;
        // Connected only after the tabs are in place, because adding the first tab already emits
        // currentChanged. Otherwise that page would get the focus twice, here and at the end of
        // focusIn; this is also why currentPage is set by hand.
        connect(pages, &QTabWidget::currentChanged, this, &RRDSystemWidget::currentChanged);
        setCentralWidget(pages);
    }
    if (Focusable *page = graphPage(pages, pages->currentIndex()))
        page->focusIn();
}

void RRDSystemWidget::focusOut()
{
    DWPeriodic::focusOut();
    // The focus can be lost before it was ever received, when there are no pages yet.
    if (!pages)
        return;
    if (Focusable *page = graphPage(pages, pages->currentIndex()))
        page->focusOut();
}

void RRDSystemWidget::currentChanged(int index)
{
    // The signal names only the new tab, so currentPage remembers the one being left. Going from
    // tab 0 to tab 2, page 0 loses the focus before page 2 gets it; index -1 means that no tab is
    // left.
    if (currentPage >= 0)
        if (Focusable *page = graphPage(pages, currentPage))
            page->focusOut();
    if (index != -1)
        if (Focusable *page = graphPage(pages, index))
            page->focusIn();
    currentPage = index;
}

void RRDSystemWidget::tearOff()
{
    // Only the arguments are passed on: the copy makes its own pages in focusIn and starts on the
    // first tab, whichever one is open here.
    auto *copy = new RRDSystemWidget(item, nullptr, parameters, manager, systemName);
    copy->setAttribute(Qt::WA_DeleteOnClose);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}
