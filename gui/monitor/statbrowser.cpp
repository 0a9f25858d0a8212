#include "gui/monitor/statbrowser.h"

#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/progress.h"
#include "gui/admin/ruvowidget.h"
#include "gui/kit/webpane.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotename.h"
#include "gui/transport/sshtask.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>

namespace {

const QIcon &folderIcon()
{
    static const QIcon icon(QStringLiteral(":/res/folder.svg"));
    return icon;
}

const QIcon &fileIcon()
{
    static const QIcon icon(QStringLiteral(":/res/file.svg"));
    return icon;
}

// Each date directory keeps this many of its newest dates directly below it.
constexpr int datesShown = 10;

} // namespace

QString StatBrowser::listCommand()
{
    // ls -B writes a line break (or any other byte it cannot print) of a name as "\ooo": a
    // name is never read as two lines, and each line decodes back to its own bytes.
    return QStringLiteral(
        "find -L /data/statistics/ \\( -name '*.html' -o -name '*.xhtml' \\) -mindepth 3 -maxdepth 3 "
        "-exec env LANG=C LC_ALL=C ls -1dB {} + | sort -r");
}

StatBrowser::StatBrowser(const SSHConnectionParameters &parameters, RUVOWidget *parent)
    : WebDocumentWindow(parent), owner(parent)
{
    setupUi(this);
    attachForm(treeWidget, verticalLayout, progressBar, statusbar);

    if (pane) {
        // The engine's page actions come without icons: they get the project's.
        const QList<QPair<WebPane::Action, const char *>> pageActions{{WebPane::Back, ":/res/back.svg"},
                                                                       {WebPane::Forward, ":/res/forward.svg"},
                                                                       {WebPane::Reload, ":/res/reload.svg"},
                                                                       {WebPane::Stop, ":/res/stop.svg"}};
        for (const auto &[which, icon] : pageActions) {
            QAction *action = pane->pageAction(which);
            action->setIcon(QIcon(QString::fromLatin1(icon)));
            toolBar->addAction(action);
            // Known arrows: their room goes to the named actions, which then fit the window.
            if (auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(action)))
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
        backMenu = new QMenu(this);
        forwardMenu = new QMenu(this);
        connect(backMenu, &QMenu::aboutToShow, this, &StatBrowser::fillHistoryMenu);
        connect(forwardMenu, &QMenu::aboutToShow, this, &StatBrowser::fillHistoryMenu);
        pane->pageAction(WebPane::Back)->setMenu(backMenu);
        pane->pageAction(WebPane::Forward)->setMenu(forwardMenu);
    }
    toolBar->addSeparator();
    addSaveAction();
    toolBar->addSeparator();
    addFindActions(toolBar);
    QAction *rules = toolBar->addAction(QIcon(QStringLiteral(":/res/stats.svg")), tr("Rules Usage Statistics"));
    if (parent)
        connect(rules, &QAction::triggered, parent, &RUVOWidget::downloadRURStats);
    highlightAction = toolBar->addAction(tr("Highlight"));
    highlightAction->setCheckable(true);
    connect(highlightAction, &QAction::toggled, this, &StatBrowser::highlight);
    toolBar->addSeparator();
    toolBar->addAction(QIcon(QStringLiteral(":/res/add.svg")), tr("Generate today"), this,
                       &StatBrowser::generateTodayStats);

    listTask = new SSHTaskEnBlock(QString(), listCommand(), this, false);
    connect(listTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &StatBrowser::gotList);

    connection = new SSHConnection(this, 13);
    connect(connection, &SSHConnection::successfullyConnected, this, &StatBrowser::connected);
    connect(connection, &SSHConnection::connectionError, this, &StatBrowser::connectionError);
    connection->connectToHost(parameters, false);
    statusbar->showMessage(tr("Connecting to %1...").arg(parameters.host + QLatin1Char(':') + parameters.port));
    progressBar->setRange(0, 0);

    serveFrom(connection);
    restoreGeom(0, 0);
}

StatBrowser::~StatBrowser()
{
    // The connection ends with the window and reports it: not to a window half gone.
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
    if (listTask)
        disconnect(listTask, nullptr, this, nullptr);
}

bool &StatBrowser::historyClearedOnce()
{
    static bool cleared = false;
    return cleared;
}

void StatBrowser::connected()
{
    statusbar->showMessage(tr("Populating statistics list..."));
    // A list still queued from before (a reconnection, or a console that ended meanwhile)
    // answers for this one too.
    if (connection && listTask && connection->indexOfTask(listTask) < 0)
        connection->addTask(listTask);
}

void StatBrowser::connectionError(QString message)
{
    statusbar->clearMessage();
    progressBar->hide();
    OwnedMsgBox::critical(this, tr("Velkor GUI"), tr("Failed to connect:\n\n%1").arg(message), QMessageBox::Ok);
    close();
}

void StatBrowser::gotList(QStringList output, int retCode)
{
    if (retCode != 0) {
        statusbar->clearMessage();
        progressBar->hide();
        OwnedMsgBox::critical(this, tr("Velkor GUI"), tr("Failed to download the statistics list."), QMessageBox::Ok);
        close();
        return;
    }

    // Every listing is whole: the tree is built from it afresh, so that a date that moved
    // from the ten newest into its year and month shows once, in its new place.
    const QString shown = [this] {
        QTreeWidgetItem *current = treeWidget->currentItem();
        return current && current->data(0, FileRole).toInt() != 0 ? current->data(0, PathRole).toString() : QString();
    }();
    const bool blocked = treeWidget->blockSignals(true);
    treeWidget->clear();
    itemMap.clear();

    static const QRegularExpression pattern(
        QStringLiteral("/([^/]*)/([0-9]{4})([0-9]{2})([0-9]{2})?/([^/]*)$"));
    QMap<QString, QSet<QString>> datesOf;
    QList<QTreeWidgetItem *> sortParents;
    for (const QString &line : output) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        QStringList parts;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            if (!match.captured(i).isEmpty())
                parts.append(match.captured(i));
        if (parts.size() < 4)
            continue;
        for (int i = 2; i < parts.size() - 1; ++i)
            parts[i] = parts[i - 1] + QLatin1Char('-') + parts[i];
        const QString date = parts[parts.size() - 2];
        QSet<QString> &dates = datesOf[parts.first()];
        dates.insert(date);
        if (dates.size() <= datesShown)
            parts = QStringList{parts.first(), date, parts.last()};

        // The parts as ls wrote them key the nodes; each shows its name decoded.
        QString path;
        QTreeWidgetItem *parent = nullptr;
        for (int i = 0; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts[i];
            QTreeWidgetItem *item = itemMap.value(path);
            if (!item) {
                const QString text = visibleName(decodeListedName(parts[i]));
                item = parent ? new QTreeWidgetItem(parent, QStringList{text})
                              : new QTreeWidgetItem(treeWidget, QStringList{text});
                itemMap.insert(path, item);
                if (i == parts.size() - 1) {
                    item->setData(0, PathRole, decodeListedName(line));
                    item->setData(0, FileRole, 1);
                    item->setIcon(0, fileIcon());
                    if (parent && !sortParents.contains(parent))
                        sortParents.append(parent);
                } else {
                    item->setIcon(0, folderIcon());
                }
            }
            parent = item;
        }
    }
    for (QTreeWidgetItem *parent : sortParents)
        parent->sortChildren(0, Qt::AscendingOrder);

    if (QTreeWidgetItem *again = shown.isEmpty() ? nullptr : fileItem(shown)) {
        treeWidget->setCurrentItem(again);
        treeWidget->scrollToItem(again);
    }
    treeWidget->blockSignals(blocked);

    progressBar->hide();
    statusbar->showMessage(tr("Statistics list have been downloaded."), 1500);
}

void StatBrowser::on_webView_titleChanged(QString title)
{
    // Without a title of its own a page would be named by the engine's inner address.
    if (pane)
        title = pane->title();
    setWindowTitle(title.isEmpty() ? tr("Velkor Statistics") : visibleText(title));
}

void StatBrowser::fillHistoryMenu()
{
    auto *menu = qobject_cast<QMenu *>(sender());
    if (!menu || !pane)
        return;
    menu->clear();
    const bool back = menu == backMenu;
    const QList<WebPane::HistoryEntry> entries = back ? pane->backItems(10) : pane->forwardItems(10);
    const QFontMetrics metrics(menu->font());
    for (const WebPane::HistoryEntry &entry : entries) {
        // A page's title as it is ("&" no shortcut mark), cut in its middle to a menu's
        // width; a page without one is named by its file.
        const QString path = entry.url.isLocalFile() ? entry.url.toLocalFile() : entry.url.toDisplayString();
        const QString name = entry.title.simplified().isEmpty()
                                 ? visibleName(path.section(QLatin1Char('/'), -1).isEmpty() ? path
                                                                                            : path.section(QLatin1Char('/'), -1))
                                 : visibleText(entry.title.simplified());
        const QString text = withoutMnemonics(metrics.elidedText(name, Qt::ElideMiddle, 40 * metrics.averageCharWidth()));
        QAction *action = menu->addAction(QIcon(QStringLiteral(":/res/file.svg")), text);
        action->setToolTip(entry.title.isEmpty() ? visiblePath(path) : visibleText(entry.title));
        action->setData(back ? entry.index - int(entries.size()) : entry.index + 1);
        connect(action, &QAction::triggered, this, &StatBrowser::historyNavigate);
    }
}

void StatBrowser::historyNavigate()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (action && pane)
        pane->goToHistoryIndex(pane->currentHistoryIndex() + action->data().toInt());
}

void StatBrowser::generateTodayStats()
{
    if (OwnedMsgBox::warning(this, tr("Velkor GUI"),
                             tr("Press Ok to generate the statistics for today.\n\nThis may take a long time. Please "
                                "do not close the window until the command finishes."),
                             QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    if (!connection || generation)
        return;
    // On a session of its own, as its console had: the pages go on over the window's. Its run
    // shows in a window of its own, which says how it ended as the console did.
    SSHConnection *session = connection->create(this, false, nullptr, 5);
    auto *run = new RestartProgress(this);
    run->setWindowTitle(tr("Generate today"));
    run->setWindowModality(Qt::NonModal);
    run->setAutoCloseVisible(false);
    run->setFinished(false, false);
    run->show();
    auto *door = new ChangingCommand(session, QString(), generateTodayForm(), run, this);
    generation = door;
    door->setLogWidget(run->textEdit());
    const QPointer<RestartProgress> shown(run);
    connect(door, &ChangingCommand::ended, this, [this, door, shown, session](const CommandEnd &end) {
        if (shown) {
            const QString said = !end.exited()     ? end.text()
                                 : end.succeeded() ? tr("Command succeeded.")
                                                   : tr("Command failed.");
            shown->append(QStringLiteral("<div><i>%1</i></div>").arg(richEscaped(said)));
            shown->setFinished(true, end.succeeded());
            shown->setRange(0, 1);
            shown->setValue(1);
        }
        generation = nullptr;
        door->deleteLater();
        session->close(true, 5);
        // Its reports join the tree.
        connected();
    });
    door->start();
}

ChangeForm StatBrowser::generateTodayForm()
{
    return {QStringLiteral("reporter_stats -v -d `date -v +1d +\"%Y-%m-%d\"`"), {Touched::statistics()}};
}
