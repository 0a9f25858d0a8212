/*
 * Keeps the top row of a cluster tree and the appliances below it. The constructor makes the
 * connected appliance under the empty name and queues a two-step poll; each finished poll reaches
 * refreshSysList(), which adds items for newly reported slaves, reads the configured slave names
 * and starts the timer for the next round. The items poll for themselves, so this poll only finds
 * out which appliances there are.
 */
#include "gui/admin/tiruvoroot.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QRegularExpression>
#include <QTimer>

namespace {
const QString applyConfigFile = QStringLiteral("/etc/.velkor-apply.conf");
}

TIRUVORoot::TIRUVORoot(RUVOWidget *window, QObject *model)
    : TIRUVOSysBase(window, QString(), model, QString(), QStringLiteral("fws-root"), QStringLiteral("fws-root"),
                    QString())
{
    auto *master = new TIRUVOSystem(window, model, QString());
    connect(master, &TIRUVOSystem::foundOrNotFound, this, &TIRUVORoot::foundOrNotFound);
    // The connected appliance goes in before the poll can report slaves, so it comes first in the
    // tree. The empty key marks it in systemsByName.
    insertChild(master, -1, false);
    systemsByName.insert(QString(), master);

    // The order of the two steps matters: refreshSysList() takes the service status from index 0
    // and the settings file from index 1.
    auto *task = new SSHTaskEnBlock(
        QString(),
        QStringList{QStringLiteral("service zidur status"),
                    BoundedRead::command(applyConfigFile, BoundedRead::stateBound(), BoundedRead::Text)},
        this, false);
    pollTask = task;
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &TIRUVORoot::refreshSysList);
    if (connection)
        connection->addTask(task);
}

QVariant TIRUVORoot::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return QStringLiteral("Velkor");
    return TIRUVOSysBase::data(column, role);
}

QIcon TIRUVORoot::icon() { return QIcon(QStringLiteral(":/res/velkorlogo16.svg")); }

TIRUVOSystem *TIRUVORoot::systemByName(const QString &name)
{
    // The map holds guarded pointers, so the result is null both for an unknown name and for an
    // item that has been destroyed.
    const auto found = systemsByName.constFind(name);
    return found == systemsByName.constEnd() ? nullptr : found->data();
}

QList<TIRUVOSystem *> TIRUVORoot::systemItems(bool all)
{
    QList<TIRUVOSystem *> items;
    if (TIRUVOSystem *master = systemByName(QString()))
        items << master;
    // The empty key is passed over because the connected appliance already leads the list. Without
    // `all`, an appliance the status named but CONFIG_SYNC does not list is left out.
    for (auto it = systemsByName.cbegin(); it != systemsByName.cend(); ++it)
        if (!it.key().isEmpty() && it.value() && (all || slaveNames.contains(it.key())))
            items << it.value().data();
    return items;
}

void TIRUVORoot::refreshSysList(const QStringList &, int)
{
    auto *task = qobject_cast<SSHTaskEnBlock *>(pollTask.data());
    if (!task)
        return;
    // The exit codes are read from the task itself, since each step is judged alone: a failed
    // status call must not keep the settings from being read.
    const QList<int> results = task->results;
    if (!results.isEmpty()) {
        if (results.at(0) == 0) {
            static const QRegularExpression connected(QStringLiteral("^Connected to slave ([^ ]*) .*"));
            static const QRegularExpression notConnected(QStringLiteral("^Not connected to slave ([^ ]*).*"));
            for (const QString &line : task->subTaskOutput(0)) {
                // Both patterns capture the word after "slave": "Connected to slave node2 since
                // noon" gives node2. A slave that is not connected gets an item too, and its own
                // poll shows its state.
                QRegularExpressionMatch m = connected.match(line);
                if (!m.hasMatch())
                    m = notConnected.match(line);
                if (!m.hasMatch())
                    continue;
                const QString name = m.captured(1);
                // A name fills the relay's command: only a node name becomes an item.
                if (name.isEmpty() || systemsByName.contains(name) || !isValidNodeName(name))
                    continue;
                auto *slave = new TIRUVOSystem(window, owner, name);
                // Entering the name at once keeps a second line about the same slave, in this poll
                // or a later one, from making another item.
                systemsByName.insert(name, slave);
                insertChild(slave, -1, false);
            }
        }
        // The appliance's settings, read as a shell sources them, but without running them.
        const QStringList settings = BoundedRead::textLines(task->subTaskOutput(1));
        // The size is tested before index 1 is read. A settings file that could not be read keeps
        // the earlier names, while one read without CONFIG_SYNC empties them. The value "node2
        // node3" gives two names, and doubled blanks add no empty one.
        if (results.size() >= 2 && BoundedRead::judge(settings, results.at(1), BoundedRead::stateBound()) == BoundedRead::Read)
            slaveNames = sourcedValue(settings, QStringLiteral("CONFIG_SYNC"))
                             .value_or(QString())
                             .split(QLatin1Char(' '), Qt::KeepEmptyParts);
    }
    // The timer is single-shot, so it has to be started again after each poll or the list would
    // stop being refreshed.
    pollTimer->setInterval(TIRUVOSystem::pollPeriod());
    pollTimer->start();
}

void TIRUVORoot::stateLikelyChanged()
{
    // Appliances outside CONFIG_SYNC are asked as well, since they have rows in the tree that
    // would otherwise go stale.
    for (TIRUVOSystem *system : systemItems(true))
        system->stateLikelyChanged();
    TIRUVOSysBase::stateLikelyChanged();
}
