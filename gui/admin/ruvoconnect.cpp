// Connecting the administration window and reading what it is talking to.
#include "gui/admin/ruvowidget.h"
#include "gui/kit/ownedloop.h"

#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/preferences.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/lists/periodic.h"
#include "gui/shell/connectiondialog.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"

#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegExp>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <utility>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// The position of each command is a contract: gotCapaList, buildTree and afterReconnect read the
// answers by index, 0 for the capabilities, 1 the identity, 2 the host name, 3 the cluster service
// and 4 the user. A command put in between would shift what they all read.
QStringList probeCommands()
{
    const QString id = RUVOWidget::systemIdPath;
    // The exit status of the first command is that of its closing "if", which is 0 also when the
    // tested file is absent, so an appliance without that file does not fail the probe.
    return {QStringLiteral("uvo -c ; if [ -f /usr/local/velkor/bin/zevci ] ; then echo 'CAPA + ZEVCI' ; fi"),
            BoundedRead::command(id, BoundedRead::lineBound(), BoundedRead::Text), QStringLiteral("hostname"),
            QStringLiteral("service zidur enabled"), QStringLiteral("id")};
}

// The grep guard makes a second run harmless: with no keygen line in the password file nothing is
// removed and the shell still ends with 0.
const QString keygenRemoval =
    QStringLiteral("if grep -q \"^keygen:\" /etc/passwd ; then rmuser -y keygen >/dev/null 2>&1; fi");

// A result list that is too short counts as a failure. With results {0, 1}, index 0 succeeded,
// index 1 failed, and index 2, which has no result, failed too.
bool succeeded(const QList<int> &results, int index) { return results.size() > index && results.at(index) == 0; }

// The identity the probe read; false where it was not read (no file, or one the read refused).
bool readSystemId(SSHTaskEnBlock *task, QString *id)
{
    // The target is written only on success. gotCapaList relies on this: it passes the member
    // itself and ignores the return value, so a failed read leaves systemId as it was.
    const QList<int> results = task->subTaskResults();
    if (!succeeded(results, 1))
        return false;
    const std::optional<QString> line = BoundedRead::line(task->subTaskOutput(1), results.at(1));
    if (!line)
        return false;
    *id = line->trimmed();
    // True does not promise a non-empty identity, as trimming may leave nothing; afterReconnect
    // therefore tests for that separately.
    return true;
}

} // namespace

ChangeForm RUVOWidget::keygenRemovalForm()
{
    return {{keygenRemoval}, QStringLiteral("rmuser -y keygen"), {Touched::user(QStringLiteral("keygen"))}};
}

// Reads the host and port from the connection, so it must be called while that object still
// exists. A blank reason leaves just the first sentence, such as "Cannot connect to Velkor
// fw1:22."
QString RUVOWidget::connectionFailure(const QString &reason) const
{
    const SSHConnectionParameters &where = connection->parameters;
    QString message = QStringLiteral("Cannot connect to Velkor ") + where.host + QLatin1Char(':') + where.port
                      + QStringLiteral(". ");
    if (!reason.trimmed().isEmpty())
        message += QStringLiteral("Possible reason is:\n") + reason;
    return message;
}

// With no parameters given, the user is asked for them. True means connected with the probe
// queued; the tree and the menu come later, from gotCapaList. On false the window has already
// scheduled its own deletion, so the caller must not go on using it.
bool RUVOWidget::connectToFW(const SSHConnectionParameters *given)
{
    SSHConnectionParameters parameters;
    if (given) {
        parameters = *given;
    } else {
        auto *dialog = new ConnectionDialog(this);
        if (execOwned(*dialog) != QDialog::Accepted) {
            delete dialog;
            deleteLater();
            return false;
        }
        parameters = dialog->connectionParameters();
        delete dialog;
    }
    connection = new SSHConnection(this, 5);
    connection->connectToHost(parameters, true, this);
    if (connection->state == SSHConnection::Connected) {
        setWindowTitle(title + QStringLiteral(" (") + connection->parameters.host + QLatin1Char(':')
                       + connection->parameters.port + QLatin1Char(')'));
        probeTask = new SSHTaskEnBlock(QString(), probeCommands(), this, false);
        // Connected before the task is queued, so that its answer cannot be missed. The task
        // object is kept in probeTask because reconnect queues the same one again.
        connect(probeTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &RUVOWidget::gotCapaList);
        connection->addTask(probeTask);
        return true;
    }
    // The error text is copied out, and the message built from the connection's parameters, before
    // the connection is deleted below.
    QString reason = connection->errorText.trimmed();
    reason.remove(QLatin1Char('@'));
    OwnedMsgBox::critical(this, title, connectionFailure(reason), QMessageBox::Ok);
    delete connection.data();
    deleteLater();
    return false;
}

// Handles the first answered probe and sets the window up from it. The signal's arguments are
// ignored because the output and status of each command are read from the task itself.
void RUVOWidget::gotCapaList(const QStringList &, int)
{
    SSHTaskEnBlock *task = probeTask;
    if (!task)
        return;
    // A probe without an answer says nothing of what the appliance offers, nor whether it is
    // a cluster: no tree is built from it, and Reconnect sends it again.
    if (!task->exited()) {
        // The text is put together now and captured by value, since the box is shown only later,
        // when the task's state may have changed.
        const QString text = task->noAnswerText(QStringLiteral("uvo -c")) + QLatin1Char('\n')
                             + tr("What Velkor offers is not known; File > Reconnect reads it again.");
        // Said on the next turn: the probe fails inside the connection's failing of its queue.
        QMetaObject::invokeMethod(this, [this, text] {
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("probeNotRead"));
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
        }, Qt::QueuedConnection);
        // Leaving before the slots are swapped keeps this method connected, so the probe that
        // reconnect sends again arrives here and can still build the tree.
        return;
    }
    // From here on, answers of the same task go to afterReconnect, which only compares identities.
    // Without the swap, every reconnect would fill the menu and build the tree a second time.
    disconnect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &RUVOWidget::gotCapaList);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &RUVOWidget::afterReconnect);
    const QList<int> results = task->subTaskResults();
    if (!succeeded(results, 0))
        return;
    // Must come before buildTree, which asks the registry whether the appliance offers clustering.
    CapabilityRegistry::parseCapabilities(task->subTaskOutput(0));
    readSystemId(task, &systemId);
    if (succeeded(results, 2))
        hostName = task->subTaskOutput(2).join(QString()).trimmed();
    if (succeeded(results, 4)) {
        const QStringList id = task->subTaskOutput(4);
        if (id.size() != 1)
            return;
        // From "uid=0(root) gid=0(wheel)" this captures "0". The closing \D demands a character
        // after the digits, so a line cut off within the number does not match.
        QRegExp uid(QStringLiteral("^uid=(\\d*)\\D"));
        if (uid.indexIn(id.first()) >= 0)
            userId = uid.cap(1);
        buildConfigurationMenu();
    }
    // The one-time login goes once the administrator's own one works; through the door, and
    // said to nobody: a lost connection is told by the window itself.
    auto *removal = new ChangingCommand(connection, QString(), keygenRemovalForm(), this, this);
    // Connected before the start, because a command that is refused ends within start() itself.
    // The tree does not wait for the removal to finish.
    connect(removal, &ChangingCommand::ended, removal, &QObject::deleteLater);
    removal->start();
    buildTree(results);
}

void RUVOWidget::buildTree(const QList<int> &results)
{
    treeView = new TreeView;
    // The components' tooltips are the items' own rich texts, the appliance's names escaped.
    markRichToolTips(treeView);
    treeView->setRootIsDecorated(false);
    updateAppearence();
    connect(Preferences::instance(this), &Preferences::changed, this, &RUVOWidget::updateAppearence);
    splitter->addWidget(treeView);
    details = new QStackedWidget;
    splitter->addWidget(details);
    // An empty page at index 0 gives the stack something to show until a component brings its own.
    details->addWidget(new QWidget(details));
    // Extra width goes to the details pane while the tree keeps its own. The position is restored
    // only after both panes are in the splitter.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->restorePos();

    // Minimum and maximum both 0 make this a busy indicator without a percentage. It is not modal,
    // so the window stays usable during the search.
    searchingProgress = new QProgressDialog(tr("Searching for components..."), tr("&Hide"), 0, 0, this);
    Qt::WindowFlags flags = searchingProgress->windowFlags();
    searchingProgress->setWindowFlags(withoutHelpButton(flags));
    searchingProgress->setWindowTitle(title);
    searchingProgress->setValue(1);
    searchingProgress->setModal(false);
    searchingProgress->show();

    model = new TreeModelBase(this);
    model->setHeaders({QStringLiteral("Name"), QStringLiteral("Type")});
    model->setView(treeView);
    treeView->setModel(model);
    // The model's signals are connected before the top item is appended, so that the view hears of
    // the first children as well.
    connect(model, &TreeModelBase::childrenAppendedSignal, treeView, &TreeView::childrenAppended);
    connect(model, &QAbstractItemModel::dataChanged, this, &RUVOWidget::keepStatusWhole);
    // A finished poll announces its new texts as a change of layout.
    connect(model, &QAbstractItemModel::layoutChanged, this, &RUVOWidget::keepStatusColumnWhole);

    // A cluster tree needs both the service enabled and the capability present; in all other cases
    // a single system is shown. Either way topItem is set, which lets reconnect refresh the tree
    // without knowing its kind.
    if (succeeded(results, 3) && CapabilityRegistry::hasCapability(QStringLiteral("HAS_ZIDUR_VUZUV"))) {
        auto *root = new TIRUVORoot(this, model);
        clusterRoot = root;
        topItem = root;
        model->appendItem(root);
        root->setParent(treeView);
        connect(root, &TIRUVORoot::foundOrNotFound, this, &RUVOWidget::componentFoundOrNotFound);
        if (TreeItemBase *first = root->child(0))
            treeView->setCurrentIndex(model->indexForItem(first, 0));
    } else {
        auto *system = new TIRUVOSystem(this, model, QString());
        topItem = system;
        model->appendItem(system);
        system->setParent(treeView);
        connect(system, &TIRUVOSystem::foundOrNotFound, this, &RUVOWidget::componentFoundOrNotFound);
    }
    treeView->setFocus(Qt::OtherFocusReason);
}

// Root gets these entries twice, once for editing and once in the View submenu. Both sets use the
// same action names, so the flag stored as each action's data is what tells them apart.
void RUVOWidget::fillConfigurationMenu(QMenu *menu, bool edit)
{
    struct Entry
    {
        const char *name;
        QString text;
        const char *icon;
    };
    const Entry entries[] = {
        {"remoteCML", (edit ? tr("Edit") : tr("View")) + tr(" Velkor &configuration"), ":/res/configure.svg"},
        {"remoteExample", tr("Import configuration from a &remote example"), ":/res/configure_example.svg"},
        {"remoteImport", tr("Import configuration from a &local file"), ":/res/configure_import.svg"},
        {"openRCS", tr("Recent &versions of the configuration file"), ":/res/rcs16.svg"},
    };
    // Sets the first entry, the configuration itself, apart from the others with a separator.
    bool first = true;
    for (const Entry &entry : entries) {
        auto *action = new AutoTargetAction(QLatin1String(entry.name), this);
        action->setText(entry.text);
        action->setIcon(QIcon(QLatin1String(entry.icon)));
        action->setData(edit);
        menu->addAction(action);
        if (first)
            menu->addSeparator();
        first = false;
    }
}

void RUVOWidget::buildConfigurationMenu()
{
    if (!configurationMenu || !configurationAct)
        return;
    fillConfigurationMenu(configurationMenu, isRootUser());
    if (isRootUser()) {
        configurationMenu->addSeparator();
        QMenu *view = configurationMenu->addMenu(tr("View"));
        fillConfigurationMenu(view, false);
    }
    // Done after the View submenu is added, so that it is included. The menu bar shares the same
    // action objects; they are not copies.
    if (configurationMenuBarMenu)
        configurationMenuBarMenu->addActions(configurationMenu->actions());
    configurationAct->setText((isRootUser() ? tr("Edit") : tr("View")) + tr(" Velkor &configuration"));
    configurationAct->setData(isRootUser());
    Broadcast::refreshToolButtons();
}

// Returns a connected command connection or null, so callers must check. One that exists but is
// down is connected again with its own parameters; if there is none, it is created from the main
// connection.
SSHConnection *RUVOWidget::commandConnection()
{
    if (cmdConnection) {
        if (cmdConnection->state == SSHConnection::Connected)
            return cmdConnection;
        cmdConnection->connectToHost(cmdConnection->parameters, true, this);
    } else if (connection) {
        cmdConnection = connection->create(this, true, this, 5);
    }
    if (cmdConnection && cmdConnection->state == SSHConnection::Connected)
        return cmdConnection;
    // A connection that could not be brought up is dropped, so the next call starts afresh from
    // the main one.
    delete cmdConnection.data();
    return nullptr;
}

// Keeps one connection per system name and creates it on first request; the empty name stands for
// the main connection. The result may be null when there is no main connection, which is why
// reconnect tests each stored value.
SSHConnection *RUVOWidget::systemConnection(const QString &systemName)
{
    if (systemName.isEmpty())
        return connection;
    if (!systemConnections.contains(systemName))
        systemConnections.insert(systemName, connection ? connection->create(this, false, nullptr, 5) : nullptr);
    return systemConnections.value(systemName);
}

void RUVOWidget::reconnect(QVariant)
{
    if (!connection)
        return;
    emit reconnecting();
    // The main connection goes first: if it fails, the method returns and the system and command
    // connections are left as they are.
    connection->reconnect(true, this, 0);
    if (connection->state != SSHConnection::Connected) {
        // Only the last piece of the error text is shown: "Connecting\nAccess denied" gives
        // "Access denied". Trimming first matters, since a trailing newline would otherwise make
        // the last piece empty.
        const QStringList parts =
            connection->errorText.trimmed().split(QRegularExpression(QStringLiteral("[\a\r\n\f]")), Qt::KeepEmptyParts);
        OwnedMsgBox::critical(this, title, connectionFailure(parts.isEmpty() ? QString() : parts.last()),
                              QMessageBox::Ok);
        return;
    }
    // The answer reaches gotCapaList if no probe has been answered yet, otherwise afterReconnect.
    if (probeTask)
        connection->addTask(probeTask);
    if (topItem)
        topItem->stateLikelyChanged();
    for (auto it = systemConnections.begin(); it != systemConnections.end(); ++it)
        if (it.value())
            it.value()->reconnect(false, nullptr, 0);
    // The command connection starts again too: what its old session had sent ends there
    // unconfirmed, and only what it never sent goes to the new one.
    if (cmdConnection) {
        // With nothing queued there is nothing to resend, so the connection is closed and
        // forgotten; commandConnection makes another when one is needed.
        if (cmdConnection->taskQueue.isEmpty()) {
            cmdConnection->close(true, 0);
            cmdConnection = nullptr;
        } else {
            cmdConnection->reconnect(true, this, 0);
        }
    }
    // The tab in view started its command on a connection that died with this one; it
    // starts again now rather than when the user next changes tabs.
    if (details)
        if (auto *tabs = qobject_cast<QTabWidget *>(details->currentWidget()))
            if (auto *page = dynamic_cast<Focusable *>(tabs->currentWidget()); page && page->active)
                page->focusIn();
}

// Checks that the new session talks to the same system. Both the identity and the host name must
// have been read, or no comparison is made.
void RUVOWidget::afterReconnect(const QStringList &, int)
{
    if (!probeTask)
        return;
    const QList<int> results = probeTask->subTaskResults();
    QString newId;
    if (!readSystemId(probeTask, &newId) || !succeeded(results, 2))
        return;
    const QString newHost = probeTask->subTaskOutput(2).join(QString()).trimmed();
    // An identification that never came gives nothing to compare: the one known now is kept.
    if (systemId.isEmpty()) {
        systemId = newId;
        if (hostName.isEmpty())
            hostName = newHost;
        return;
    }
    // Only the identity decides; a changed host name alone raises no question.
    if (newId.isEmpty() || newId == systemId)
        return;
    // The four values are filled in by one arg() call, so a "%3" inside a host name is not taken
    // for a placeholder. systemId keeps the original identity, so a later reconnect to the other
    // system asks again.
    const QString text =
        tr("The GUI has reconnected to another Velkor system than it was originally connected. Please, close the "
           "main window and connect again.\n\nNow connected to:\n%1  (%2)\n\nOriginaly connected to:\n%3  "
           "(%4)\n\nKeeping connected to this system may confuse the GUI, and is strongly unrecommanded.")
            .arg(newHost, newId, hostName, systemId);
    // A non-empty text means a question is already waiting. Its text is then just replaced: two
    // reconnects during the wait lead to one box, showing the second text.
    const bool due = !systemChangedText.isEmpty();
    systemChangedText = text;
    if (!due)
        askSystemChanged();
}

void RUVOWidget::askSystemChanged()
{
    // The reconnect's look at a command it cut may run, or a box the user answers be up:
    // the question waits, neither under their boxes nor inside their waits.
    if (LostCommand::questionWaits()) {
        // Tries again every 200 ms while the text stays set, which is what keeps afterReconnect
        // from starting a second chain of timers.
        QTimer::singleShot(200, this, &RUVOWidget::askSystemChanged);
        return;
    }
    // The text is emptied before the box opens, so a reconnect while it is up counts as a new
    // question. Any answer but Ignore closes the window.
    const QString text = std::exchange(systemChangedText, QString());
    if (OwnedMsgBox::critical(this, tr("Connected system changed"), text, QMessageBox::Ignore | QMessageBox::Close,
                              QMessageBox::Close)
        != QMessageBox::Ignore)
        close();
}
