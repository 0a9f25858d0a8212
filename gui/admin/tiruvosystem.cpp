/*
 * Polls one appliance over its SSH connection and turns the answers into tree items, state tables
 * and the text of its own row. The constructor picks one of two polls by capability: a task of
 * separate steps, handled by refreshTaskOutputNew(), or one combined command, handled by
 * refreshTaskOutput(). Both fill the tables of configured and running components, create missing
 * items, refresh the model and restart the single-shot timer. A second timer ages the row between
 * polls, and data(), icon() and state() only read what the last poll left behind.
 */
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/plaintooltip.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvogroups.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/logrows.h"
#include "gui/lists/periodic.h"
#include "gui/lists/rowformats.h"
#include "gui/monitor/rrdwidget.h"
#include "gui/status/monitorviews.h"
#include "gui/status/pslistwidget.h"
#include "gui/status/statustables.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

// One value for all appliances, in milliseconds, added to each age that age() works out.
qint64 TIRUVOSystem::clockSkew = 0;

namespace {

// These are positions in the constructor's command list, used for outputs, exit codes and skipped
// steps alike. An entry added or moved in one place must be added or moved in the other, or a
// step's output goes to the wrong parser.
enum Command { HostName, SystemName, ShowApp, Ps, IfConfig, PfInfo, Cluster, Version, Uptime, BasesUpdate };

const QString applyConfigFile = QStringLiteral("/etc/.velkor-apply.conf");

// The parts are joined by "&&", so a failure in one of them ends the command with a non-zero code.
// The empty lines printed between the parts are what refreshTaskOutput() uses to tell the sections
// apart.
const QString olderPollCommand = QStringLiteral(
    "hostname -s && uvo showapp 2>/dev/null && echo '' && uvo ps 2>/dev/null && echo '' && ifconfig");

const QString miscCommand = QStringLiteral(
    "echo \"<b>date:</b>\"; date; echo ; echo \"<b>df -hi:</b>\"; df -hi; echo; echo \"<b>netstat -m:</b>\"; "
    "netstat -m; echo ; echo \"<b>netstat -f link -i:</b>\";netstat -f link -i; echo; echo \"<b>uptime:</b>\";uptime");

const QString versionPath = QStringLiteral("/velkor-version");

// The build number is read bounded, as every appliance file a view shows; a refusal is said
// in its place.
QString versionCommand()
{
    // The commands in round brackets inside the echo texts are labels and are not run. Of the
    // version tool's output only the last line is shown. The read splits the system line into
    // words, leaves out the seventh and eighth, and puts the tenth and all after it on a line of
    // their own.
    return QStringLiteral("if [ -r /velkor-version ] ; then echo \"<b>Velkor build number:</b> (cat /velkor-version)\"; ")
           + BoundedRead::pageCommand(versionPath, BoundedRead::lineBound())
           + QStringLiteral(
               " ; echo ; fi ;echo \"<b>Velkor:</b> (uvo -v)\"; uvo -v 2>&1 | sed -n '$p'; echo; echo "
               "; echo \"<b>Operating System:</b> (uname -mv)\"; uname -mv| (read a b c d e f g h i j ; echo $a $b $c $d $e "
               "$f $i ; echo $j );if [ -x /usr/local/velkor/bin/hostid ] ; then echo; echo; echo \"<b>Host ID:</b> "
               "(/usr/local/velkor/bin/hostid)\"; /usr/local/velkor/bin/hostid ; fi; ");
}

// Callers use captures 1 (process number), 5 (component name), 7 (status text) and 8 (program).
// "812 a b c www: parent: ready (http-proxy)" gives 812, www, ready and http-proxy. A line with
// neither "parent:" nor "child:" does not match and is passed over.
const QRegularExpression &processPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+):\\s+(parent|child):\\s+(.*)\\s+\\((\\S+)\\)\\s*$"));
    return pattern;
}

const QRegularExpression &headerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\S+):"));
    return pattern;
}

const QRegularExpression &flagsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("flags=.*<(\\S+)>"));
    return pattern;
}

// The application list's line pattern for a number of columns; the last captures one word.
const QRegularExpression &columnPattern(qsizetype columns)
{
    // Patterns are compiled once per column count and kept. Callers should use the returned
    // reference at once, since a later insertion may move the stored entries.
    static QHash<qsizetype, QRegularExpression> patterns;
    auto found = patterns.find(columns);
    if (found == patterns.end()) {
        QString text;
        // For three columns the text becomes two word groups with blanks after them, then a last
        // word and a group for the rest of the line. Capture n is therefore column n, and trailing
        // text does not spoil the match.
        for (qsizetype i = 1; i < columns; ++i)
            text += QStringLiteral("(\\S+)\\s+");
        text += QStringLiteral("(\\S+)(.*)$");
        found = patterns.insert(columns, QRegularExpression(text));
    }
    return *found;
}

QString firstLine(const QStringList &lines) { return lines.isEmpty() ? QString() : lines.first(); }

// The interface tables as a header line starts them; the flags come from header lines only.
void readInterfaceHeader(const QString &line, QString &current, QHash<QString, QSet<QString>> &flags)
{
    // Header lines start in the first column with a name and a colon; indented lines do not match
    // and leave `current` on the interface they belong to. "em0: flags=8843<UP,RUNNING> metric 0"
    // sets it to em0 and adds UP and RUNNING to its flags.
    const QRegularExpressionMatch header = headerPattern().match(line);
    if (!header.hasMatch())
        return;
    current = header.captured(1);
    const QRegularExpressionMatch flagWords = flagsPattern().match(line);
    if (!flagWords.hasMatch())
        return;
    // The entry appears only once flags have been found, so an interface whose header shows none
    // has no entry in the table.
    QSet<QString> &set = flags[current];
    for (const QString &flag : flagWords.captured(1).split(QLatin1Char(',')))
        set.insert(flag);
}

// A "&" of the name is its own character, not the mark of a shortcut.
QString manageTabTitle(const QString &name)
{
    return QStringLiteral("&Manage Velkor '%1'").arg(withoutMnemonics(name));
}

} // namespace

TIRUVOSystem::TIRUVOSystem(RUVOWidget *window, QObject *model, const QString &systemName)
    : TIRUVOSysBase(window, systemName, model, QString(), QStringLiteral("firewall-root"),
                    QStringLiteral("firewall-root"), QString()),
      staleColour(QColor(255, 228, 35, 255)), disconnectedColour(QColor(255, 0, 0, 255))
{
    // The capability decides between the two polls, so it has to be known before the item is made.
    if (CapabilityRegistry::hasCapability(QStringLiteral("SHOWAPP_COLUMN"))) {
        showappColumns = QStringList{QStringLiteral("PRTY"), QStringLiteral("NAME"), QStringLiteral("PROG"),
                                     QStringLiteral("TYPE"), QStringLiteral("PARM")};
        // The columns are asked for in this order and parseApplicationLine() finds them by their
        // place in the same list, so optional ones can be appended without touching the parser.
        if (CapabilityRegistry::hasCapabilityValue(QStringLiteral("SHOWAPP_COLUMN"), QStringLiteral("TAGS")))
            showappColumns << QStringLiteral("TAGS");
        if (CapabilityRegistry::hasCapabilityValue(QStringLiteral("SHOWAPP_COLUMN"), QStringLiteral("STAT")))
            showappColumns << QStringLiteral("STAT");
        // The order must stay that of the Command enum. The three files are read through
        // BoundedRead, which limits how much of each is taken, and their output is judged with the
        // same bounds later.
        const QStringList commands{
            QStringLiteral("hostname"),
            BoundedRead::command(applyConfigFile, BoundedRead::stateBound(), BoundedRead::Text),
            QStringLiteral("uvo showapp -o %1").arg(showappColumns.join(QLatin1Char(','))),
            QStringLiteral("uvo ps 2>/dev/null"),
            QStringLiteral("ifconfig"),
            QStringLiteral("pfctl -s info | head -n 1"),
            BoundedRead::command(ClusterStatus::statusFile, BoundedRead::stateBound(), BoundedRead::Text),
            BoundedRead::command(versionPath, BoundedRead::lineBound(), BoundedRead::Text),
            QStringLiteral("uptime"),
            QStringLiteral("service kavhttpd onebases_last_update"),
        };
        auto *task = new SSHTaskEnBlock(systemName, commands, this, false);
        pollTask = task;
        // Kept under its own type as well, because timerTick() switches single steps on and off;
        // with the combined command this pointer stays unset and no step is skipped.
        blockPollTask = task;
        connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &TIRUVOSystem::refreshTaskOutputNew);
    } else {
        auto *task = new SSHTaskEnBlock(systemName, olderPollCommand, this, false);
        pollTask = task;
        connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &TIRUVOSystem::refreshTaskOutput);
    }
    // The first poll is queued directly and not through timerTick(), so its application list step
    // runs as the task was made.
    if (connection)
        connection->addTask(pollTask);
    ageTimer = new QTimer(this);
    // The age grows while no answer comes in, so the row needs a clock of its own that does not
    // depend on finished polls.
    ageTimer->setInterval(1000);
    connect(ageTimer, &QTimer::timeout, this, &TIRUVOSystem::refreshAgeDisplay);
    ageTimer->start();
}

int TIRUVOSystem::pollPeriod()
{
    // The setting is read anew on each call, so a changed value counts from the next poll on.
    // Without a stored value the period is 2500 ms.
    const QVariant value =
        QSettings(QStringLiteral("zev"), QStringLiteral("gui")).value(QStringLiteral("refreshRates/ruvoApplList"));
    if (!value.isValid())
        return 2500;
    bool ok = false;
    const int period = value.toInt(&ok);
    return ok ? period : 0;
}

TreeModelBase *TIRUVOSystem::treeModel() const
{
    // An item that has not been given a model itself falls back on the owner handed to the
    // constructor. The result can still be null, and callers test it.
    if (model)
        return model;
    return qobject_cast<TreeModelBase *>(owner.data());
}

qint64 TIRUVOSystem::age() const
{
    // The milliseconds since the poll task last completed. Without a task the age is 0, so the row
    // does not look stale.
    auto *task = qobject_cast<SSHTaskCommand *>(pollTask.data());
    return task ? task->completionTimer.elapsed() + clockSkew : 0;
}

int TIRUVOSystem::roundTripTime() const
{
    auto *task = qobject_cast<SSHTaskCommand *>(pollTask.data());
    // The time of the first step stands for the round trip. In the poll with separate steps that
    // is the short hostname call, so slow steps after it do not count.
    return task && !task->subTaskTimes.isEmpty() ? task->subTaskTimes.first() : 0;
}

bool TIRUVOSystem::notConnected() const
{
    auto *task = qobject_cast<SSHTaskCommand *>(pollTask.data());
    // Two signs are joined here: the last combined poll ended with an error, or the task reports
    // that its relay failed.
    return pollFailed || (task && task->relayFailed);
}

// ---- the poll ---------------------------------------------------------------------------

void TIRUVOSystem::timerTick()
{
    // A poll still queued (the connection was down, or a poll was asked for meanwhile)
    // answers for this tick too.
    if (!pollTask || !connection || connection->lastIndexOfTask(pollTask) >= 0)
        return;
    if (blockPollTask && blockPollTask == pollTask) {
        // The application list runs on one tick in twenty: after a run the counter is 20, nineteen
        // ticks bring it down to 1 and skip the step, and the next reaches 0 and runs it. After a
        // relay failure the step runs without counting down. A skipped step counts as failed, so
        // the tables of the last list are kept and not emptied.
        if (!blockPollTask->relayFailed && --showappCountdown > 0) {
            blockPollTask->setSubTaskState(ShowApp, SSHTaskCommand::SkipAsFailed);
        } else {
            blockPollTask->setSubTaskState(ShowApp, SSHTaskCommand::RunSubTask);
            showappCountdown = 20;
        }
    }
    TIRUVOSysBase::timerTick();
}

void TIRUVOSystem::stateLikelyChanged()
{
    // With the counter at 0 the next tick includes the application list. If a poll is already
    // queued, timerTick() returns before it touches the counter, so the request holds for the tick
    // after it.
    showappCountdown = 0;
    TIRUVOSysBase::stateLikelyChanged();
}

void TIRUVOSystem::refreshAgeDisplay()
{
    const qint64 period = pollPeriod();
    // Until the first answer there is no age to judge, and the flags stay as they are.
    if (pollTask && !waitingForFirstPoll) {
        const qint64 ms = age();
        // Bit 2 marks an answer that is late, bit 1 one that is stale. With a period of 2500 ms,
        // bit 2 is set above 7500 ms and bit 1 above 22500 ms, so a stale row has both.
        ageFlags = (ms > period + 20000 ? 1 : 0) | (ms > period + 5000 ? 2 : 0);
    }
    // While bit 2 is set the column shows the age in seconds, so it must be redrawn each time and
    // not only when a flag changes.
    if (ageFlags != shownAgeFlags || (ageFlags & 2))
        dataChanged(1);
    // Bit 1 decides the background of the row, which reaches beyond one column, so a change of it
    // refreshes the model.
    if ((ageFlags ^ shownAgeFlags) & 1)
        refreshLayout();
    shownAgeFlags = ageFlags;
}

void TIRUVOSystem::clearUnknownMarks()
{
    // An item that is still busy keeps its mark, since this poll may have been taken before its
    // command had any effect.
    for (TIRUVOApplication *item : std::as_const(components))
        if (item && !item->isBusy())
            item->setStateUnknown(false);
}

void TIRUVOSystem::refreshTaskOutputNew(const QStringList &, int)
{
    emit foundOrNotFound(this, true);
    SSHTaskEnBlock *task = blockPollTask;
    if (!task)
        return;
    pollFailed = false;
    // Taken before the name is read again, as the tab title below is set only when the name first
    // becomes known.
    const bool nameWasEmpty = reportedName.isEmpty();
    const QList<int> results = task->subTaskResults();
    // A step counts only if it was reached and ended with 0. Blocks guarded by this leave their
    // tables alone otherwise, so one failed step keeps the last known picture.
    auto usable = [&results](int i) { return results.size() > i && results.at(i) == 0; };

    if (usable(HostName)) {
        hostName = firstLine(task->subTaskOutput(HostName));
        // Only the part before the first dot is kept: "fw1.example.org" gives fw1. An empty answer
        // leaves the earlier short name.
        if (!hostName.isEmpty())
            shortHostName = hostName.section(QLatin1Char('.'), 0, 0);
    }
    // The appliance's settings file, read as a shell sources it, but without running it.
    const auto file = [&](int step, const QString &path) -> std::optional<QStringList> {
        const QStringList lines = BoundedRead::textLines(task->subTaskOutput(step));
        const BoundedRead::Outcome outcome =
            results.size() > step ? BoundedRead::judge(lines, results.at(step), BoundedRead::stateBound())
                                  : BoundedRead::Failed;
        // An outcome that is not a refusal is passed on as Read, so the note under this path is
        // rewritten at each poll and an old refusal does not linger in the tool tip.
        pollNotes[path] = BoundedRead::refusal(BoundedRead::refused(outcome) ? outcome : BoundedRead::Read, path,
                                               BoundedRead::stateBound());
        return outcome == BoundedRead::Read ? std::optional<QStringList>(lines) : std::nullopt;
    };
    // If the file could not be read, the name of the last poll stays. If it was read but has no
    // SYSTEM_NAME, the name becomes empty and the short host name takes its place below.
    if (const std::optional<QStringList> settings = file(SystemName, applyConfigFile)) {
        reportedName = sourcedValue(*settings, QStringLiteral("SYSTEM_NAME")).value_or(QString());
        // The empty name stands for the appliance connected to directly; a slave already has its
        // name from the constructor.
        if (systemName.isEmpty())
            setConnectedSystemName(reportedName);
    }
    if (reportedName.isEmpty())
        reportedName = shortHostName;
    // Tab 0 is taken to be the manage tab. A detail view opened before the first answer carries an
    // empty name in its title, and this is where it gets the real one.
    if (detail && systemName.isEmpty() && nameWasEmpty && !reportedName.isEmpty())
        detail->setTabText(0, manageTabTitle(reportedName));

    if (usable(ShowApp)) {
        // The tables are rebuilt from the new list, but items stay in `components`: one that is no
        // longer listed loses its configured entry, not its row.
        configured.clear();
        tags.clear();
        stat.clear();
        priority.clear();
        Application a;
        for (const QString &line : task->subTaskOutput(ShowApp)) {
            if (!parseApplicationLine(line, a))
                continue;
            // A known component keeps its item, so the selection and open tabs survive a poll. Of
            // its details only the device of an interface is followed here, through the parameter.
            if (!components.contains(a.name)) {
                createComponent(a.name, a.program, a.type, a.parameter);
            } else if (a.type == QLatin1String("networking") && a.program == QLatin1String("interface")) {
                QString &known = interfaceParameters[a.name];
                // The comparison keeps setDevice() from being called for an unchanged device at
                // each reading of the list.
                if (a.parameter != known) {
                    known = a.parameter;
                    if (auto *interface = qobject_cast<TIRUVONetworkInterface *>(components.value(a.name)))
                        interface->setDevice(a.parameter);
                }
            }
            recordApplication(a);
        }
    }

    if (usable(Ps)) {
        running.clear();
        notReady.clear();
        pids.clear();
        for (const QString &line : task->subTaskOutput(Ps)) {
            const QRegularExpressionMatch m = processPattern().match(line);
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(5);
            const QString program = m.captured(8);
            // The process list has no type column, so the group is worked out from the program. It
            // also serves as the type of a component that the application list did not name.
            const QString group = groupOfProgram(program);
            if (!components.contains(name))
                createComponent(name, program, group, QString());
            // Only proxies have to report "ready"; other programs count as running as soon as
            // their process is listed. The process number is recorded in both cases.
            if (group == QLatin1String("proxy") && !m.captured(7).contains(QLatin1String("ready")))
                notReady.insert(name);
            else
                running.insert(name);
            pids[name] = m.captured(1).toInt(nullptr, 10);
        }
        // Interfaces have no process line of their own, and `running` was just cleared, so without
        // this step they would drop out of it at each poll.
        for (auto it = interfaceParameters.cbegin(); it != interfaceParameters.cend(); ++it)
            running.insert(it.key());
    }
    // If the printed line is no ISO date, the time becomes invalid and replaces the earlier one.
    if (usable(BasesUpdate))
        lastBasesUpdate = QDateTime::fromString(firstLine(task->subTaskOutput(BasesUpdate)), Qt::ISODate);
    if (usable(IfConfig))
        parseInterfaces(task->subTaskOutput(IfConfig));
    if (usable(PfInfo))
        pfEnabled = firstLine(task->subTaskOutput(PfInfo)).startsWith(QLatin1String("Status: Enabled"));
    // A refused status file is no cluster status: said in the tooltip.
    if (const std::optional<QStringList> status = file(Cluster, ClusterStatus::statusFile))
        parseClusterStatus(ClusterStatus::statusRows(*status));
    else if (!pollNotes.value(ClusterStatus::statusFile).isEmpty())
        parseClusterStatus({});
    if (usable(Version)) {
        // A refused read (no regular file, larger than a line) leaves the version unknown.
        if (const std::optional<QString> line = BoundedRead::line(task->subTaskOutput(Version), results.at(Version))) {
            versionText = *line;
            version = SystemManager::formatVersion(versionText);
        }
    }
    if (usable(Uptime))
        uptimeText = task->subTaskOutput(Uptime).join(QLatin1Char(' '));

    // Done after the tables are filled, so that an item which loses its unknown mark already shows
    // the new state.
    clearUnknownMarks();
    // This must come before the refresh: data() and state() give the first-poll answers while the
    // flag is set, and the redraw would still show them.
    waitingForFirstPoll = false;
    if (TreeModelBase *m = treeModel())
        m->refresh();
    const int period = pollPeriod();
    // After a relay failure the next attempt comes within a second, or sooner if the set period is
    // shorter: 2500 becomes 1000, while 500 stays 500.
    pollTimer->setInterval(task->relayFailed ? qMin(period, 1000) : period);
    pollTimer->start();
    if (controlPanel)
        controlPanel->refreshTags();
    // Index 0 means that the task's last place in the queue is at the head. If it is queued again
    // further back, newer results are on their way and the signal is left to that run.
    if (connection && connection->lastIndexOfTask(task) == 0)
        emit refreshed();
}

bool TIRUVOSystem::parseApplicationLine(const QString &line, Application &a) const
{
    // The result is tested before `a` is written to, so a line that does not match leaves the
    // caller's record as it was.
    const QRegularExpressionMatch m = columnPattern(showappColumns.size()).match(line);
    if (!m.hasMatch())
        return false;
    auto column = [&](const char *name) {
        // Capture 0 is the whole match, hence the 1 added to the position. A column that was not
        // asked for gives an empty string.
        const qsizetype at = showappColumns.indexOf(QLatin1String(name));
        return at < 0 ? QString() : m.captured(int(at) + 1);
    };
    a.name = column("NAME");
    a.program = column("PROG");
    a.type = column("TYPE");
    a.parameter = column("PARM");
    a.prty = column("PRTY");
    a.tags.clear();
    // With the columns PRTY, NAME, PROG, TYPE, PARM and TAGS, the line "10 www http-proxy proxy x
    // web:lan" gives the name www, the parameter x and the tags web and lan.
    if (CapabilityRegistry::hasCapabilityValue(QStringLiteral("SHOWAPP_COLUMN"), QStringLiteral("TAGS")))
        a.tags = column("TAGS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // "-" is the list's mark for a component without tags, not a tag of its own.
    a.tags.removeAll(QStringLiteral("-"));
    a.status.clear();
    if (CapabilityRegistry::hasCapabilityValue(QStringLiteral("SHOWAPP_COLUMN"), QStringLiteral("STAT")))
        a.status = column("STAT");
    return true;
}

void TIRUVOSystem::recordApplication(const Application &a)
{
    configured.insert(a.name);
    tags[a.name] = a.tags;
    // allTags is the union over the components, while `tags` holds the list of each one.
    for (const QString &tag : a.tags)
        allTags.insert(tag);
    stat[a.name] = a.status;
    // A component without a priority gets no entry, so it can be told apart from one whose
    // priority is 0.
    if (!a.prty.isEmpty())
        priority[a.name] = a.prty.toInt(nullptr, 10);
}

QString TIRUVOSystem::groupOfProgram(const QString &program)
{
    // Examples: pf goes to networking, http-proxy to proxy, and ntpd to system like whatever
    // matches neither test.
    if (program == QLatin1String("pf"))
        return QStringLiteral("networking");
    if (program.endsWith(QLatin1String("-proxy")))
        return QStringLiteral("proxy");
    return QStringLiteral("system");
}

void TIRUVOSystem::parseInterfaces(const QStringList &lines)
{
    // Both tables are emptied together, so an interface that has gone leaves neither lines nor
    // flags behind.
    interfaceLines.clear();
    interfaceFlags.clear();
    QString current;
    for (const QString &line : lines) {
        readInterfaceHeader(line, current, interfaceFlags);
        // Lines before the first header belong to no interface and are dropped. The header line
        // itself is kept as the first line of its interface.
        if (!current.trimmed().isEmpty())
            interfaceLines[current].append(line);
    }
}

void TIRUVOSystem::parseClusterStatus(const QStringList &lines)
{
    // The reset comes first, so an empty or unreadable status ends with role 0 and no status text,
    // and the row loses its overlay.
    clusterRole = 0;
    clusterStatus.clear();
    // The pattern needs a blank, one character, then the letter it captures, and takes the last
    // such place in the line. "node1 2B" gives B and so role 2; M would give role 1.
    static const QRegularExpression pattern(QStringLiteral("^.+ .(.)"));
    if (lines.isEmpty())
        return;
    const QRegularExpressionMatch m = pattern.match(lines.first());
    if (!m.hasMatch())
        return;
    const QString letter = m.captured(1);
    clusterStatus.append(letter);
    if (letter == QLatin1String("M"))
        clusterRole = 1;
    else if (letter == QLatin1String("B"))
        clusterRole = 2;
}

void TIRUVOSystem::insertGroup(TIRUVOBase *group, int row) { insertChild(group, row, true); }

TIRUVOBase *TIRUVOSystem::groupForType(const QString &type)
{
    // Groups are made when the first member needs them, so an appliance without proxies shows no
    // empty group. Row 0 keeps the proxies on top even if another group was there first; the other
    // groups pass -1 and get no fixed row.
    if (type == QLatin1String("proxy")) {
        if (!proxiesGroup) {
            proxiesGroup = new TIRUVOProxiesRoot(window, systemName);
            insertGroup(proxiesGroup, 0);
        }
        return proxiesGroup;
    }
    if (type == QLatin1String("system")) {
        if (!componentsGroup) {
            componentsGroup = new TIRUVOSysCompsRoot(window, systemName);
            insertGroup(componentsGroup, -1);
        }
        return componentsGroup;
    }
    if (type == QLatin1String("networking")) {
        if (!networkGroup) {
            networkGroup = new TIRUVONetwork(window, systemName);
            insertGroup(networkGroup, -1);
        }
        return networkGroup;
    }
    // A type outside these three has no group; callers that pass a type from the appliance must
    // test for null.
    return nullptr;
}

void TIRUVOSystem::createComponent(const QString &name, const QString &program, const QString &type,
                                   const QString &parameter)
{
    // Without a group no item is made and the name stays out of `components`, though the caller
    // may still record it in the state tables.
    TIRUVOBase *group = groupForType(type);
    if (!group)
        return;
    TIRUVOApplication *item = nullptr;
    if (type == QLatin1String("proxy")) {
        item = new TIRUVOProxy(window, systemName, name, program, type, parameter);
    } else if (type == QLatin1String("system")) {
        if (program == QLatin1String("kavhttpd"))
            item = new TIRUVOKavHttpd(window, systemName, this, name, program, type, parameter);
        else if (program == QLatin1String("ips"))
            item = new TIRUVOIps(window, systemName, name, program, type, parameter);
        else if (program == QLatin1String("sysctl"))
            item = new TIRUVOSysctl(window, systemName, this, name, name, program, parameter);
        else
            item = new TIRUVOApplication(window, systemName, name, program, type, parameter);
    } else if (program == QLatin1String("interface")) {
        // Remembering the parameter here lets the next application list see the device as
        // unchanged, and puts the interface among the names counted as running.
        interfaceParameters[name] = parameter;
        item = new TIRUVONetworkInterface(window, systemName, this, name, program, type, parameter);
    } else if (program == QLatin1String("routing")) {
        item = new TIRUVORouting(window, systemName, this, name, name, program, parameter);
    } else if (program == QLatin1String("pf-control")) {
        item = new TIRUVOPf(window, systemName, this, name, program, type, parameter);
    } else {
        item = new TIRUVOApplication(window, systemName, name, program, type, parameter);
    }
    // The item goes into the tree before it is entered in `components`, which is the table later
    // polls use to decide whether it must be made.
    group->insertChild(item, -1, false);
    components[name] = item;
}

// ---- the older poll: one combined command -----------------------------------------------

void TIRUVOSystem::createOlderComponent(const QString &name, const QString &program, const QString &type,
                                        const QString &parameter)
{
    TIRUVOApplication *item = nullptr;
    if (type == QLatin1String("proxy")) {
        item = new TIRUVOProxy(window, systemName, name, program, type, parameter);
        // The group pointer is used untested here and below, which holds because the three type
        // words passed always give a group.
        groupForType(type)->insertChild(item, -1, false);
    } else if (type == QLatin1String("postfix") || type == QLatin1String("sshd") || type == QLatin1String("system")) {
        // The types postfix and sshd occur because the oldest list has no type column, and the
        // program name is used as the type there. They are put under the system group.
        item = new TIRUVOApplication(window, systemName, name, program, type, parameter);
        groupForType(QStringLiteral("system"))->insertChild(item, -1, true);
    } else if (program == QLatin1String("interface") || program == QLatin1String("routing")
               || type == QLatin1String("networking")) {
        if (program == QLatin1String("interface"))
            item = new TIRUVONetworkInterface(window, systemName, this, name, program, type, parameter);
        else if (program == QLatin1String("routing"))
            item = new TIRUVORouting(window, systemName, this, name, program, type, parameter);
        else if (program == QLatin1String("pf"))
            item = new TIRUVOPf(window, systemName, this, name, program, type, parameter);
        else
            item = new TIRUVOApplication(window, systemName, name, program, type, parameter);
        groupForType(QStringLiteral("networking"))->insertChild(item, -1, false);
    }
    // A type that matches no branch leaves no item and no entry, so the name is looked at again at
    // the next poll.
    if (item)
        components[name] = item;
}

void TIRUVOSystem::readOlderProcessLine(const QString &line, bool unified)
{
    if (unified) {
        const QRegularExpressionMatch m = processPattern().match(line);
        if (m.hasMatch()) {
            const QString name = m.captured(5);
            const QString program = m.captured(8);
            running.insert(name);
            pids[name] = m.captured(1).toInt(nullptr, 10);
            // A process can turn up without being in the application list. Proxies and four known
            // services go into their groups, others directly under the appliance.
            if (!components.contains(name)) {
                TIRUVOApplication *item = nullptr;
                if (program == QLatin1String("postfix") || program == QLatin1String("sshd")
                    || program == QLatin1String("ntpd") || program == QLatin1String("dhcpd")) {
                    item = new TIRUVOApplication(window, systemName, name, program, program, QString());
                    groupForType(QStringLiteral("system"))->insertChild(item, -1, false);
                } else if (program.endsWith(QLatin1String("-proxy"))) {
                    item = new TIRUVOProxy(window, systemName, name, program, QStringLiteral("proxy"), parameter);
                    groupForType(QStringLiteral("proxy"))->insertChild(item, -1, false);
                } else {
                    item = new TIRUVOApplication(window, systemName, name, program, program, QString());
                    insertChild(item, -1, false);
                }
                components[name] = item;
            }
            if (program.endsWith(QLatin1String("-proxy")) && !m.captured(7).contains(QLatin1String("ready")))
                notReady.insert(name);
        }
        clearUnknownMarks();
        return;
    }
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Words are counted from 1, and a missing one gives an empty string, so short lines need no
    // length test.
    auto word = [&words](int n) { return words.value(n - 1); };
    QString name;
    if (line.contains(QLatin1String("/usr/sbin/sshd"))) {
        // An sshd started with -R serves a single session and is no component of its own.
        if (line.endsWith(QLatin1String(" -R")))
            return;
        // The name comes from the configuration file: "/etc/ssh/sshd_admin_lan_config" is split
        // into sshd, admin, lan and config, and the middle parts give admin_lan.
        const QStringList fields = words.value(words.size() - 1).section(QLatin1Char('/'), -1).split(QLatin1Char('_'));
        if (fields.size() > 2)
            name = fields.mid(1, fields.size() - 2).join(QLatin1Char('_'));
    } else if (line.contains(QLatin1String("/usr/local/libexec/postfix/master"))) {
        // The mail master process is only marked as running; no item is made for it here.
        running.insert(word(5).section(QLatin1Char(':'), 0, 0));
        clearUnknownMarks();
        return;
    } else {
        name = word(5).section(QLatin1Char(':'), 0, 0);
    }
    if (!components.contains(name)) {
        // The last word holds the program in round brackets: "(http-proxy)" loses its first
        // character and everything from the closing bracket on.
        const QString program = words.value(words.size() - 1).mid(1).section(QLatin1Char(')'), 0, 0);
        auto *item = new TIRUVOApplication(window, systemName, name, program, program, QString());
        insertChild(item, -1, false);
        components[name] = item;
    }
    // In "812 1 root Ss www: parent: ready (http-proxy)" the seventh word is ready. An sshd line
    // has no such word, so the program path as the fifth word counts as running.
    if (word(7) == QLatin1String("ready") || word(5) == QLatin1String("/usr/sbin/sshd"))
        running.insert(name);
    else
        notReady.insert(name);
    clearUnknownMarks();
}

void TIRUVOSystem::refreshTaskOutput(const QStringList &output, int code)
{
    emit foundOrNotFound(this, true);
    // A failed poll leaves the item in its place, marked not connected, and polls again:
    // one lost answer must not take the appliance out of the tree.
    pollFailed = code != 0;
    if (code == 0) {
        // Which of three line formats the list has depends on the capabilities: named columns,
        // four fixed columns, or only name and program.
        const bool unified = CapabilityRegistry::hasCapability(QStringLiteral("PS_OUT_UNIFIED"));
        const bool columns = CapabilityRegistry::hasCapability(QStringLiteral("SHOWAPP_COLUMN"));
        static const QRegularExpression nameAndProgram(QStringLiteral("^(\\S+)\\s+(\\S+).*$"));
        static const QRegularExpression fourColumns(QStringLiteral("(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*(.*)$"));
        // The sections follow the order of the combined command. The first line is the host, and
        // each of the next two sections ends at an empty line, where the tables of the section
        // after it are cleared.
        enum Section { Host, Applications, Processes, Interfaces };
        Section section = Host;
        QString currentInterface;
        for (const QString &line : output) {
            switch (section) {
            case Host:
                reportedName = line;
                // The host line is the short host name: the row shows the appliance by it.
                shortHostName = line;
                configured.clear();
                stat.clear();
                tags.clear();
                priority.clear();
                allTags.clear();
                section = Applications;
                break;
            case Applications: {
                if (line.isEmpty()) {
                    running.clear();
                    notReady.clear();
                    pids.clear();
                    section = Processes;
                    break;
                }
                Application a;
                if (unified && columns) {
                    if (!parseApplicationLine(line, a))
                        break;
                } else if (!unified) {
                    const QRegularExpressionMatch m = nameAndProgram.match(line);
                    if (!m.hasMatch())
                        break;
                    a.name = m.captured(1);
                    a.program = m.captured(2);
                    // Without a type column the type is derived from the program: http-proxy
                    // becomes proxy, while sshd stays sshd, which createOlderComponent() knows.
                    a.type = a.program.endsWith(QLatin1String("-proxy")) ? QStringLiteral("proxy") : a.program;
                } else {
                    const QRegularExpressionMatch m = fourColumns.match(line);
                    if (!m.hasMatch())
                        break;
                    a.name = m.captured(1);
                    a.program = m.captured(2);
                    a.type = m.captured(3);
                    a.parameter = m.captured(4);
                }
                if (!components.contains(a.name))
                    createOlderComponent(a.name, a.program, a.type, a.parameter);
                recordApplication(a);
                clearUnknownMarks();
                break;
            }
            case Processes:
                if (line.isEmpty()) {
                    interfaceLines.clear();
                    interfaceFlags.clear();
                    section = Interfaces;
                    break;
                }
                readOlderProcessLine(line, unified);
                break;
            case Interfaces:
                readInterfaceHeader(line, currentInterface, interfaceFlags);
                interfaceLines[currentInterface].append(line);
                clearUnknownMarks();
                break;
            }
        }
    }
    // The refresh comes before the groups are expanded below, as the view needs the model to know
    // the new rows.
    if (TreeModelBase *m = treeModel())
        m->refresh();
    pollTimer->setInterval(pollPeriod());
    pollTimer->start();
    // Done only for the first poll, so that later ones do not reopen groups the user has closed. A
    // group that was not made is skipped.
    if (waitingForFirstPoll && code == 0) {
        TreeModelBase *m = treeModel();
        if (auto *view = m ? m->view() : nullptr) {
            for (TIRUVOBase *group : {static_cast<TIRUVOBase *>(proxiesGroup.data()),
                                      static_cast<TIRUVOBase *>(componentsGroup.data()),
                                      static_cast<TIRUVOBase *>(networkGroup.data())})
                if (group)
                    view->setExpandedRecursively(m->indexForItem(group, 0), true, 1);
            view->lineUpColumns();
        }
    }
    waitingForFirstPoll = false;
    if (controlPanel)
        controlPanel->refreshTags();
    emit refreshed();
}

// ---- what the row shows -----------------------------------------------------------------

int TIRUVOSystem::state()
{
    // The order of the tests matters: before the first answer nothing is claimed, a failed poll
    // hides what the members last knew, and a connection process that has ended counts as not
    // running. Only after that do the members decide.
    if (waitingForFirstPoll)
        return 0;
    if (notConnected())
        return StateUnknown;
    if (!connection || connection->QProcess::state() == QProcess::NotRunning)
        return StateNotRunning;
    return TIRUVOBase::state();
}

QIcon TIRUVOSystem::icon()
{
    const QString logo = QStringLiteral(":/res/velkorlogo16.svg");
    // Role 1 (letter M in the cluster status) gets the green overlay and role 2 (letter B) the
    // yellow one; without a role the logo stays plain.
    if (clusterRole == 1)
        return OverlayIcon(logo, QStringLiteral(":/res/overlay_green.svg"), 16);
    if (clusterRole == 2)
        return OverlayIcon(logo, QStringLiteral(":/res/overlay_yellow.svg"), 16);
    return QIcon(logo);
}

QVariant TIRUVOSystem::data(int column, int role)
{
    // Before the first poll has given a name, a slave is shown under the name it was created with.
    // The directly connected appliance has none, so it reads "Connecting...".
    const QString shownName = reportedName.isEmpty() ? systemName : reportedName;
    const bool polled = pollTask && !waitingForFirstPoll;
    if (role == Qt::DisplayRole && column == 0) {
        if (shortHostName.isEmpty() && reportedName.isEmpty())
            return tr("Connecting...");
        return shownName + (version.isNull() ? QString() : tr(" (%1)").arg(version));
    }
    if (role == Qt::ToolTipRole) {
        // The name and the uptime are the appliance's words, shown as they are.
        QString notes;
        for (const QString &note : pollNotes)
            if (!note.isEmpty())
                notes += QLatin1Char('\n') + note;
        // The call with several arguments fills the places in one pass, so a "%1" in a name or
        // uptime text is not replaced in turn. The notes are appended afterwards and are not
        // scanned either.
        if (clusterStatus.isEmpty())
            return plainToolTip(tr("System: %1\nHostname: %2\nUptime: %3\n").arg(shownName, hostName, uptimeText) + notes);
        return plainToolTip(tr("System: %1\nHostname: %2\nUptime: %3\nCluster status: %4")
                                .arg(shownName, hostName, uptimeText, clusterStatus.join(QStringLiteral(", "))) +
                            notes);
    }
    // An ended connection process outranks a stale answer, so its colour is tested first. Before
    // the first poll neither colour is used.
    if (role == Qt::BackgroundRole && polled) {
        if (!connection || connection->QProcess::state() == QProcess::NotRunning)
            return disconnectedColour;
        if (notConnected() || (ageFlags & 1))
            return staleColour;
        return QVariant();
    }
    if (role == Qt::DisplayRole && column == 1 && polled) {
        if (notConnected())
            return tr("(not connected)");
        // The age appears once an answer is late and is cut to whole seconds: 8700 ms reads as 8
        // s. The cluster status gives way to it.
        if (ageFlags & 2)
            return tr("RTT=%1 ms, age=%2 s").arg(roundTripTime()).arg(age() / 1000);
        const QString cluster = clusterStatus.isEmpty() ? QString() : tr("(%1) ").arg(clusterStatus.join(QLatin1Char(',')));
        return tr("%1RTT=%2 ms").arg(cluster).arg(roundTripTime());
    }
    // An empty system name marks the appliance connected to directly, which stands out in bold
    // among its slaves. The font is built once and shared.
    if (role == Qt::FontRole && column == 0 && systemName.isEmpty()) {
        static const QFont bold = [] {
            QFont font;
            font.setWeight(QFont::Bold);
            return font;
        }();
        return bold;
    }
    // An invalid value means that the view draws no check box in this row, whatever the base would
    // answer.
    if (role == Qt::CheckStateRole)
        return QVariant();
    return TIRUVOSysBase::data(column, role);
}

void TIRUVOSystem::createDetail()
{
    TIRUVOSysBase::createDetail();
    if (!detail)
        return;
    auto *panel = new ApplControllerWidget(this, window, nullptr);
    controlPanel = panel;
    // This panel is expected at index 0, where refreshTaskOutputNew() later sets the title. The
    // pointer kept in controlPanel lets both poll handlers refresh its tags.
    detail->addTab(panel, manageTabTitle(reportedName));
    const SSHConnectionParameters &parameters = connectionParameters;
    detail->addTab(new PSListWidget(this, parameters, QString(), 2, window && window->isRootUser(), detail),
                   QStringLiteral("&Process List"));
    detail->addTab(new RRDSystemWidget(this, detail, parameters, window ? window->rrdManager(systemName) : nullptr,
                                       reportedName),
                   QStringLiteral("&Graphs"));
    detail->addTab(new TopViewer(this, parameters, detail), QStringLiteral("&Top"));
    detail->addTab(new DWPeriodicCommand(this, miscCommand, QStringLiteral("Misc"), parameters, false, true, 1,
                                         detail, true, true),
                   QStringLiteral("M&isc"));
    // The capability chooses the log command and also decides whether the Log-In-Vain tab exists,
    // so tabs after the log have no fixed index.
    const bool grepStats = CapabilityRegistry::hasCapability(QStringLiteral("GREP_STATS"));
    detail->addTab(new ListViewWidgetFromSSH(this, new LogRowDescriptor(this), parameters,
                                             grepStats ? QStringLiteral("log-ts tail") : QStringLiteral("uvo showlog"),
                                             false, 0, detail),
                   QStringLiteral("&Log"));
    if (grepStats)
        detail->addTab(new ListViewWidgetFromSSH(this,
                                                 new LogInVainRowDescriptor(this, QStringLiteral("log_in_vain"),
                                                                            QStringLiteral("log_in_vain")),
                                                 parameters, LogInVainRowDescriptor::command, false, 0, detail),
                       QStringLiteral("Log-In-V&ain"));
    detail->addTab(new DWPeriodicCommand(this, versionCommand(), QStringLiteral("Version"), parameters, false, false, -1,
                                         detail, true, true),
                   QStringLiteral("&Version"));
    detail->setCurrentIndex(0);
}
