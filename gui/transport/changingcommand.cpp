#include "gui/transport/changingcommand.h"

#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"

#include <QDir>
#include <QEventLoop>

#include <algorithm>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace {

QString port(const QString &p)
{
    return p.trimmed().isEmpty() ? QStringLiteral("22") : p.trimmed();
}

bool sameAppliance(const SSHConnectionParameters &a, const SSHConnectionParameters &b)
{
    return a.host == b.host && port(a.port) == port(b.port);
}

bool meetsAny(const QList<Touched> &mine, const QList<Touched> &theirs)
{
    for (const Touched &a : mine)
        for (const Touched &b : theirs)
            if (a.meets(b))
                return true;
    return false;
}

QString wordsOf(const QList<Touched> &touched)
{
    QStringList words;
    for (const Touched &thing : touched)
        if (!thing.words.isEmpty() && !words.contains(thing.words))
            words << thing.words;
    return words.isEmpty() ? QObject::tr("Velkor") : words.join(QObject::tr(", "));
}

// A command of this process on a thing: sent and not ended, or ended unconfirmed and not
// seen gone since.
struct Entry {
    SSHConnectionParameters params;
    QString relay;
    qint64 group = 0;
    QString words;
    QList<Touched> touched;
    QPointer<ChangingCommand> live;  // set while it runs under its own door
    // Its program and words as the appliance's process list shows them: looked for there
    // when its session went before it reported its group.
    QString look;
};

bool forgotten(const Entry &entry)
{
    return !entry.live && entry.group <= 0 && entry.look.isEmpty();
}

QStringList simpleCommands(const QString &line);
QStringList simpleWords(const QString &text);

QString processWords(const QStringList &commands)
{
    for (const QString &command : commands)
        for (const QString &part : simpleCommands(command)) {
            const QStringList words = simpleWords(part);
            if (!words.isEmpty())
                return words.join(QLatin1Char(' '));
        }
    return QString();
}

QList<Entry> &entries()
{
    static QList<Entry> list;
    return list;
}

} // namespace

namespace {

QString escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

// A process's program with one of VERBS (a pattern), and what follows them, up to a word's end.
QString verbLook(const QString &name, const QString &rest)
{
    return QStringLiteral("^") + name + QLatin1Char(' ') + rest + QStringLiteral("( |$)");
}

QString sysmgr(const QString &rest)
{
    return verbLook(QStringLiteral("sysmgr( -b)?"), rest);
}

const QString componentVerbs =
    QStringLiteral("(start|stop|restart|reload|apply|kill|rmstate|rmnat|doderoz)");

const QString blocklistChanges = QStringLiteral("af (blacklist (add|flush|del|delete)|unblock|download)");

// The programs that write the files they name.
const QString fileWriters = QStringLiteral(
    "(openssl|mkcert\\.sh|ci|co|rcs|rm|mv|cp|ln|chmod|chown|chflags|install|tee|dd|truncate|ssh-keygen|mkdir|rmdir|"
    "touch|mount|umount|sysmgr)");

QStringList fileLooks(const QString &path)
{
    // The path as one word (or an option's value), or a path inside it.
    return {QStringLiteral("^") + fileWriters + QStringLiteral("( .*)? ([^ ]*=)?") + escaped(path) +
            QStringLiteral("(/[^ ]*)?( |$)")};
}

// Every command that changes the appliance, as the looks of the single things name them.
QStringList everyLook()
{
    return {sysmgr(QStringLiteral("(install|backup|restore|upgrade|upgradecfg|applycfg|resolve|delimg|checkcfg)")),
            verbLook(QStringLiteral("bootmgr"), QStringLiteral("-[a-zA-Z0-9]")),
            verbLook(QStringLiteral("cml"), QStringLiteral("(.* )?-[a-zA-Z]*[sLlugi][a-zA-Z]*")),
            verbLook(QStringLiteral("uvo"), componentVerbs),
            verbLook(QStringLiteral("uvo"), QStringLiteral("(cluster (take|drop)|kavhttpd-update-bases)")),
            verbLook(QStringLiteral("uvo"), blocklistChanges),
            QStringLiteral("^pfctl .*-([Fkf]|T (add|delete|flush|replace|expire))( |$)"),
            verbLook(QStringLiteral("service"), QStringLiteral("kavhttpd onebases_redownload")),
            QStringLiteral("^(mkcert\\.sh|ci|postsuper|rmuser)( |$)"),
            verbLook(QStringLiteral("openssl"), QStringLiteral("(req|dhparam|genrsa|genpkey)"))};
}

// A reboot ends whatever else runs: it is looked for beside every thing.
const QStringList rebootLooks{QStringLiteral("^(reboot|shutdown|halt)( |$)")};

} // namespace

Touched Touched::appliance() { return {QStringLiteral("*"), QObject::tr("the whole system"), everyLook()}; }
Touched Touched::partition(int number)
{
    const QString n = QString::number(number);
    return {QStringLiteral("partition:%1").arg(number), QObject::tr("partition %1").arg(number),
            {sysmgr(QStringLiteral("(install -n|backup|restore|upgrade|upgradecfg|applycfg) ") + n),
             verbLook(QStringLiteral("bootmgr"), QStringLiteral("-d ") + n)}};
}
// A backup adds one file named for its partition: no other partition's backup meets it.
Touched Touched::backups(int partition)
{
    return {QStringLiteral("backups:%1").arg(partition), QObject::tr("the backups of partition %1").arg(partition),
            {sysmgr(QStringLiteral("backup ") + QString::number(partition))}};
}
Touched Touched::installation(int partition)
{
    return {QStringLiteral("installation:%1").arg(partition), QObject::tr("the system in partition %1").arg(partition),
            {sysmgr(QStringLiteral("(install -n|restore|upgrade|upgradecfg|applycfg) ") + QString::number(partition))}};
}
Touched Touched::backupFile(const QString &path)
{
    const QString normal = QDir::cleanPath(path);
    const QString name = normal.section(QLatin1Char('/'), -1);
    QStringList looks = fileLooks(normal);
    looks << sysmgr(QStringLiteral("(restore|upgrade) [0-9]+ (") + escaped(name) + QLatin1Char('|') + escaped(normal) +
                    QLatin1Char(')'));
    // A running backup of its partition may be writing it (its name carries only the
    // partition and the minute).
    static const QRegularExpression partitionOf(QStringLiteral("-([0-9]+)-[0-9]{12}\\.[a-z]+$"));
    if (const QRegularExpressionMatch match = partitionOf.match(name); match.hasMatch())
        looks << sysmgr(QStringLiteral("backup ") + match.captured(1));
    return {QStringLiteral("file:") + normal, QObject::tr("the backup file %1").arg(normal), looks};
}
Touched Touched::images()
{
    return {QStringLiteral("images"), QObject::tr("the system images"), {sysmgr(QStringLiteral("delimg"))}};
}
Touched Touched::image(const QString &identifier)
{
    QStringList looks{sysmgr(QStringLiteral("install -n [0-9]+ ") + escaped(identifier)), sysmgr(QStringLiteral("delimg"))};
    for (const QString &suffix : {QStringLiteral(".tbz"), QStringLiteral(".txz")})
        looks << fileLooks(QStringLiteral("/data/dist/velkor-") + identifier + suffix);
    return {QStringLiteral("image:") + identifier, QObject::tr("the system image %1").arg(identifier), looks};
}
Touched Touched::bootManager()
{
    return {QStringLiteral("bootmanager"), QObject::tr("the boot manager"),
            {verbLook(QStringLiteral("bootmgr"), QStringLiteral("-[a-zA-Z0-9]"))}};
}
Touched Touched::component(const QString &member, const QString &name)
{
    // A command on all components (no name) meets every one, and the other way round.
    QStringList looks{QStringLiteral("^uvo ") + componentVerbs + QStringLiteral("$")};
    if (!name.isEmpty())
        looks << verbLook(QStringLiteral("uvo"), componentVerbs + QLatin1Char(' ') + escaped(name));
    else
        looks << verbLook(QStringLiteral("uvo"), componentVerbs);
    return {QStringLiteral("component:%1:%2").arg(member, name),
            member.isEmpty() ? QObject::tr("the component %1").arg(name)
                             : QObject::tr("the component %1 on %2").arg(name, member),
            looks};
}
Touched Touched::configuration()
{
    return {QStringLiteral("configuration"), QObject::tr("the configuration"),
            {verbLook(QStringLiteral("cml"), QStringLiteral("(.* )?-[a-zA-Z]*[sLlugi][a-zA-Z]*")),
             verbLook(QStringLiteral("uvo"), QStringLiteral("apply")), sysmgr(QStringLiteral("checkcfg"))}};
}
Touched Touched::file(const QString &path, const QString &directory)
{
    const QString normal = QDir::cleanPath(QDir::isRelativePath(path) && !directory.isEmpty()
                                               ? directory + QLatin1Char('/') + path
                                               : path);
    return {QStringLiteral("file:") + normal, QObject::tr("the file %1").arg(normal), fileLooks(normal)};
}
Touched Touched::restoreData()
{
    Touched thing = file(QStringLiteral("/data/restore"));
    thing.looks << sysmgr(QStringLiteral("(resolve|restore|upgrade)"));
    return thing;
}
Touched Touched::clusterRole(const QString &member)
{
    return {QStringLiteral("cluster:") + member,
            member.isEmpty() ? QObject::tr("the cluster role") : QObject::tr("the cluster role of %1").arg(member),
            {verbLook(QStringLiteral("uvo"), QStringLiteral("cluster (take|drop)")),
             verbLook(QStringLiteral("uvo"), QStringLiteral("(start|stop|restart) doderoz"))}};
}
Touched Touched::packetFilter(const QString &table)
{
    // The tables the client changes through uvo, and pfctl's own changes of a table.
    QStringList looks{QStringLiteral("^pfctl .*-t ") + escaped(table) +
                      QStringLiteral(" .*-T (add|delete|flush|replace|expire)( |$)")};
    if (table == QLatin1String("state"))
        looks << verbLook(QStringLiteral("uvo"), QStringLiteral("rmstate"));
    else if (table == QLatin1String("nat"))
        looks << verbLook(QStringLiteral("uvo"), QStringLiteral("rmnat"));
    else if (table == QLatin1String("blocklist"))
        looks << verbLook(QStringLiteral("uvo"), blocklistChanges);
    return {QStringLiteral("pf:") + table, QObject::tr("the packet filter's table %1").arg(table), looks};
}
Touched Touched::antiVirusBases(const QString &member)
{
    return {QStringLiteral("avbases:") + member,
            member.isEmpty() ? QObject::tr("the anti-virus bases") : QObject::tr("the anti-virus bases of %1").arg(member),
            {verbLook(QStringLiteral("uvo"), QStringLiteral("kavhttpd-update-bases")),
             verbLook(QStringLiteral("service"), QStringLiteral("kavhttpd onebases_(redownload|update)"))}};
}
Touched Touched::process(const QString &member, qint64 pid)
{
    return {QStringLiteral("process:%1:%2").arg(member).arg(pid), QObject::tr("the process %1").arg(pid),
            // Its last word names the process it ends ("uvo kill NAME=PARENT CHILD").
            {QStringLiteral("^(uvo )?kill .*[ =]%1$").arg(pid)}};
}
Touched Touched::user(const QString &name)
{
    return {QStringLiteral("user:") + name, QObject::tr("the user %1").arg(name),
            {verbLook(QStringLiteral("(rmuser|pw)"), QStringLiteral("(.* )?") + escaped(name))}};
}

bool Touched::meets(const Touched &other) const
{
    return key == other.key || key == QLatin1String("*") || other.key == QLatin1String("*");
}

CommandEnd::CommandEnd(Kind kind, const QString &words, const QString &touches, int code, const QStringList &output,
                       const QString &reason)
    : what(kind), words(words), touches(touches), code(code), lines(output), reason(reason)
{
}

QString CommandEnd::text() const
{
    if (!reason.isEmpty())
        return reason;
    switch (what) {
    case Pending:
    case Exited: return QString();
    case NotSent: return LostCommand::notSentText(words);
    case Refused: return LostCommand::runsText(words);
    case Ended: return LostCommand::describe(LostCommand::Ended, words, touches);
    case Stopped: return LostCommand::describe(LostCommand::Stopped, words, touches);
    case StillRunning: return LostCommand::describe(LostCommand::Running, words, touches);
    case Unknown: break;
    }
    return LostCommand::describe(LostCommand::Unknown, words, touches);
}

ChangingCommand::ChangingCommand(SSHConnection *connection, const QString &relayTarget, const QStringList &commands,
                                 const QString &words, const QList<Touched> &touched, QWidget *window, QObject *parent)
    : QObject(parent), on(connection), relay(relayTarget), commands(commands), commandWords(words), touched(touched),
      window(window)
{
    if (connection)
        params = connection->parameters;
}

ChangingCommand::ChangingCommand(SSHConnection *connection, const QString &relayTarget, const QString &command,
                                 const QString &words, const QList<Touched> &touched, QWidget *window, QObject *parent)
    : ChangingCommand(connection, relayTarget, QStringList{command}, words, touched, window, parent)
{
}

ChangingCommand::~ChangingCommand()
{
    // A run that goes on outlives its door: it is remembered, and its task reads its end
    // off the session, so that the next task there does not.
    const qint64 runs = running && runTask && runTask->sent ? runTask->remoteGroup : 0;
    for (Entry &entry : entries())
        if (entry.live == this) {
            entry.live = nullptr;
            entry.group = runs;
            if (!running)
                entry.look.clear();
        }
    entries().removeIf(forgotten);
    if (!runTask)
        return;
    if (running && runTask->sent && runTask->runEnd() == SSHTaskCommand::RunPending) {
        SSHTaskEnBlock *task = runTask;
        disconnect(task, nullptr, this, nullptr);
        task->setParent(nullptr);
        connect(task, qOverload<int>(&SSHTaskCommand::done), task, &QObject::deleteLater);
        return;
    }
    if (on)
        on->withdrawTask(runTask);
}

void ChangingCommand::addTouched(const Touched &thing)
{
    if (touched.contains(thing))
        return;
    touched << thing;
    for (Entry &entry : entries())
        if (entry.live == this)
            entry.touched << thing;
}

QString ChangingCommand::touchedWords() const
{
    return wordsOf(touched);
}

QString ChangingCommand::refusal(const SSHConnectionParameters &params, const QList<Touched> &touched,
                                 QWidget *window, const QString &relayTarget)
{
    QList<Entry> &all = entries();
    // One of this process that has not ended is known to run: no look is needed.
    for (const Entry &entry : all)
        if (entry.live && entry.live->isRunning() && sameAppliance(entry.params, params) &&
            meetsAny(entry.touched, touched))
            return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
    // Those remembered after a lost session are looked for, each through its own relay.
    QList<int> mine;
    for (int i = 0; i < all.size(); ++i)
        if (!all.at(i).live && all.at(i).group > 0 && sameAppliance(all.at(i).params, params) &&
            meetsAny(all.at(i).touched, touched))
            mine << i;
    QList<int> gone;
    for (int i : mine) {
        const Entry entry = all.at(i);
        QStringList output;
        const bool answered = LostCommand::runAside(
            params, entry.relay, LostCommand::groupLook(entry.group),
            QObject::tr("Asking %1 whether \"%2\" still runs…").arg(LostCommand::systemName(entry.relay), entry.words),
            window, LostCommand::stopBoundMsecs, &output);
        if (answered && output.contains(QStringLiteral("GONE"))) {
            gone << i;
            continue;
        }
        return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
    }
    // Those that never reported their group are looked for by their words in the process list.
    for (int i = 0; i < all.size(); ++i) {
        const Entry entry = all.at(i);
        if (entry.live || entry.group > 0 || entry.look.isEmpty() || !sameAppliance(entry.params, params) ||
            !meetsAny(entry.touched, touched))
            continue;
        QStringList processes;
        const bool answered = LostCommand::processesOnAppliance(params, entry.relay, window, &processes);
        if (answered && processes.filter(entry.look).isEmpty()) {
            gone << i;
            continue;
        }
        return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
    }
    std::sort(gone.begin(), gone.end());
    for (qsizetype k = gone.size() - 1; k >= 0; --k)
        all.removeAt(gone.at(k));
    // Any client's command on the same things, also one a client that died left running.
    if (touched.isEmpty())
        return QString();
    QStringList processes;
    if (!LostCommand::processesOnAppliance(params, relayTarget, window, &processes))
        return tr("Velkor GUI could not look whether another command runs on %1; nothing was started.")
            .arg(wordsOf(touched));
    const QString running = runningOn(processes, touched);
    if (!running.isEmpty())
        return LostCommand::runsText(running, LostCommand::systemName(relayTarget));
    return QString();
}

QString ChangingCommand::runningOn(const QStringList &processes, const QList<Touched> &touched)
{
    QList<QRegularExpression> looks;
    QStringList seen;
    for (const Touched &thing : touched)
        for (const QString &look : thing.looks + rebootLooks)
            if (!seen.contains(look)) {
                seen << look;
                looks << QRegularExpression(look);
            }
    for (const QString &process : processes)
        for (const QRegularExpression &look : std::as_const(looks))
            if (look.match(process).hasMatch())
                return process;
    return QString();
}

bool ChangingCommand::refuse(const SSHConnectionParameters &params, const QList<Touched> &touched, QWidget *window,
                             const QString &relayTarget)
{
    const QString text = refusal(params, touched, window, relayTarget);
    if (text.isEmpty())
        return false;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"), text, QMessageBox::Ok, window);
    box.setObjectName(QStringLiteral("busyRefusal"));
    // Its words may come from the appliance.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return true;
}

bool ChangingCommand::knownToMayRun(const SSHConnectionParameters &params, const QList<Touched> &touched)
{
    for (const Entry &entry : entries())
        if (sameAppliance(entry.params, params) && meetsAny(entry.touched, touched) &&
            ((entry.live && entry.live->isRunning()) || !forgotten(entry)))
            return true;
    return false;
}

void ChangingCommand::tellEnd(const CommandEnd &end, QWidget *window, const QString &title)
{
    const QString text = end.text();
    if (text.isEmpty())
        return;
    QMessageBox box(end.mayRunAgain() ? QMessageBox::Information : QMessageBox::Warning,
                    title.isEmpty() ? QStringLiteral("Velkor GUI") : title, text, QMessageBox::Ok, window);
    box.setObjectName(QStringLiteral("commandEnd"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ChangingCommand::forgetAll()
{
    entries().clear();
}

void ChangingCommand::start()
{
    if (running)
        return;
    result = CommandEnd();
    if (!on) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    params = on->parameters;
    const QString refused = refusal(params, touched, window, relay);
    if (!refused.isEmpty()) {
        finish(CommandEnd(CommandEnd::Refused, commandWords, touchedWords(), -1, {}, refused));
        return;
    }
    if (!on) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    auto *task = new SSHTaskEnBlock(relay, commands, this, false);
    task->changesAppliance = true;
    task->setStoppable(true);
    task->setStopOnError(stopOnError);
    if (log)
        task->setLogWidget(log);
    runTask = task;
    running = true;
    aborting = false;
    group = 0;
    entries().append({params, relay, 0, commandWords, touched, this, processWords(commands)});
    connect(task, qOverload<QStringList>(&SSHTaskCommand::partialOutput), this, &ChangingCommand::partialOutput);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &ChangingCommand::taskEnded);
    watch = new SilentCommandWatch(task, commandWords, window,
                                   silenceBound > 0 ? silenceBound : LostCommand::answerBoundMsecs);
    watch->setParent(this);
    on->addTask(task);
}

CommandEnd ChangingCommand::exec()
{
    QEventLoop loop;
    QPointer<ChangingCommand> self(this);
    bool done = false;
    const QMetaObject::Connection ending = connect(this, &ChangingCommand::ended, &loop, [&] {
        done = true;
        loop.quit();
    });
    start();
    if (self && !done && running)
        loop.exec();
    if (!self)
        return CommandEnd(CommandEnd::Unknown, QString(), QString());
    disconnect(ending);
    return result;
}

void ChangingCommand::taskEnded()
{
    SSHTaskEnBlock *task = runTask;
    // An abort under way tells the end itself.
    if (!task || !running || aborting)
        return;
    if (task->exited()) {
        finish(CommandEnd(CommandEnd::Exited, commandWords, touchedWords(), task->resultCode, task->output()));
        return;
    }
    if (task->runEnd() == SSHTaskCommand::RunNotSent) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    group = task->lostGroup;
    // Looked for once the transport has dealt with the death: the look waits on a session of
    // its own, and the dead connection must not be used from inside its own end.
    QTimer::singleShot(0, this, [this] {
        if (running && !aborting)
            finish(confirmLost(false));
    });
}

CommandEnd ChangingCommand::confirmLost(bool stop)
{
    const QString where = LostCommand::systemName(relay);
    const LostCommand::Result found = LostCommand::confirm(params, relay, group, stop, commandWords, window);
    switch (found) {
    case LostCommand::Ended:
        return CommandEnd(CommandEnd::Ended, commandWords, touchedWords(), -1, {},
                          LostCommand::describe(LostCommand::Ended, commandWords, touchedWords(), where));
    case LostCommand::Stopped:
        return CommandEnd(CommandEnd::Stopped, commandWords, touchedWords(), -1, {},
                          stop ? tr("\"%1\" was stopped on %2.").arg(commandWords, where)
                               : LostCommand::describe(LostCommand::Stopped, commandWords, touchedWords(), where));
    case LostCommand::Running:
        return CommandEnd(CommandEnd::StillRunning, commandWords, touchedWords(), -1, {},
                          stop ? tr("\"%1\" could not be stopped on %2: it still runs there; it works on %3.")
                                     .arg(commandWords, where, touchedWords())
                               : LostCommand::describe(LostCommand::Running, commandWords, touchedWords(), where));
    case LostCommand::Unknown: break;
    }
    return CommandEnd(CommandEnd::Unknown, commandWords, touchedWords(), -1, {},
                      stop ? tr("Whether \"%1\" was stopped on %2 is not known: it may still run there; it works on "
                                "%3. Do not start it again before it has ended.")
                                 .arg(commandWords, where, touchedWords())
                           : LostCommand::describe(LostCommand::Unknown, commandWords, touchedWords(), where));
}

void ChangingCommand::finish(const CommandEnd &end)
{
    running = false;
    result = end;
    if (watch)
        watch->deleteLater();
    // What may still run stays remembered with its group; the rest is forgotten.
    const bool kept = end.kind() == CommandEnd::StillRunning || end.kind() == CommandEnd::Unknown;
    QList<Entry> &all = entries();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all.at(i).live != this)
            continue;
        if (kept) {
            all[i].live = nullptr;
            all[i].group = group;
        } else {
            all.removeAt(i);
        }
    }
    if (!kept && group > 0)
        all.removeIf([this](const Entry &entry) {
            return !entry.live && entry.group == group && sameAppliance(entry.params, params) && entry.relay == relay;
        });
    all.removeIf(forgotten);
    if (held) {
        endWaits = true;
        return;
    }
    emit ended(result);
}

void ChangingCommand::hold()
{
    held = true;
}

void ChangingCommand::release()
{
    held = false;
    if (endWaits) {
        endWaits = false;
        emit ended(result);
    }
}

void ChangingCommand::abort()
{
    QPointer<ChangingCommand> self(this);
    if (!running) {
        // Ended unconfirmed: what may run there is stopped now.
        if ((result.kind() == CommandEnd::StillRunning || result.kind() == CommandEnd::Unknown) && group > 0) {
            entries().removeIf([this](const Entry &entry) {
                return !entry.live && entry.group == group && sameAppliance(entry.params, params) &&
                       entry.relay == relay;
            });
            entries().append({params, relay, group, commandWords, touched, this, processWords(commands)});
            running = true;
            finish(confirmLost(true));
        }
        return;
    }
    SSHTaskEnBlock *task = runTask;
    if (!task)
        return;
    if (!task->sent) {
        if (on)
            on->withdrawTask(task);
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                          tr("\"%1\" was not sent to %2; nothing was run.")
                              .arg(commandWords, LostCommand::systemName(relay))));
        return;
    }
    aborting = true;
    if (task->remoteGroup)
        group = task->remoteGroup;
    else if (task->lostGroup)
        group = task->lostGroup;
    else if (task->runEnd() == SSHTaskCommand::RunPending)
        group = task->awaitRemoteGroup(5000);
    if (!self || !running)
        return;
    CommandEnd stopped = confirmLost(true);
    if (!self || !running)
        return;
    // Its exit came on its own session meanwhile: the stop ended it.
    if (task->exited() && stopped.kind() != CommandEnd::Stopped)
        stopped = CommandEnd(CommandEnd::Stopped, commandWords, touchedWords(), -1, {},
                             tr("\"%1\" was stopped on %2.").arg(commandWords, LostCommand::systemName(relay)));
    // The stop is known; the command's own session may still be blocked (a hung link): it
    // goes, so that nothing waits on it.
    disconnect(task, nullptr, this, nullptr);
    if (on && on->indexOfTask(task) >= 0 && task->runEnd() == SSHTaskCommand::RunPending)
        on->close(false, 0);
    if (self && running)
        finish(stopped);
}

namespace {

// The words of one simple command, with the program's path and the assignments before it
// taken away.
QStringList simpleWords(const QString &text)
{
    QStringList words;
    QString word;
    QChar quote;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < text.size())
                word += text.at(++i);
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            any = true;
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            word += text.at(++i);
            any = true;
        } else if (c.isSpace()) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    static const QStringList prefixes{QStringLiteral("exec"), QStringLiteral("nohup"), QStringLiteral("env"),
                                      QStringLiteral("nice"), QStringLiteral("time"), QStringLiteral("command"),
                                      QStringLiteral("sudo"), QStringLiteral("("), QStringLiteral("if"),
                                      QStringLiteral("then"), QStringLiteral("else"), QStringLiteral("elif"),
                                      QStringLiteral("do"), QStringLiteral("while"), QStringLiteral("until"),
                                      QStringLiteral("!"), QStringLiteral("{")};
    while (!words.isEmpty() && (assignment.match(words.first()).hasMatch() || prefixes.contains(words.first())))
        words.removeFirst();
    if (!words.isEmpty())
        words.first() = words.first().section(QLatin1Char('/'), -1);
    return words;
}

// Splits a command line at the shell's separators (outside quotes).
QStringList simpleCommands(const QString &line)
{
    QStringList parts;
    QString part;
    QChar quote;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            part += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            part += c;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            part += c;
            part += line.at(++i);
            continue;
        }
        if (c == QLatin1Char(';') || c == QLatin1Char('|') || c == QLatin1Char('&') || c == QLatin1Char('\n') ||
            c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('`') ||
            (c == QLatin1Char('$') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('('))) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    parts << part;
    return parts;
}

bool writesAFile(const QString &part)
{
    // "> file" and ">> file" outside quotes; descriptors and /dev/null write nothing kept.
    static const QRegularExpression redirect(QStringLiteral("(^|[^0-9&>])[0-9]?>>?\\s*([^&\\s][^\\s]*)"));
    QString unquoted = part;
    unquoted.remove(QRegularExpression(QStringLiteral("'[^']*'|\"[^\"]*\"")));
    QRegularExpressionMatchIterator it = redirect.globalMatch(unquoted);
    while (it.hasNext()) {
        const QString target = it.next().captured(2);
        if (target != QLatin1String("/dev/null") && !target.startsWith(QLatin1Char('&')))
            return true;
    }
    return false;
}

bool changes(const QStringList &words)
{
    if (words.isEmpty())
        return false;
    const QString program = words.first();
    const QString verb = words.value(1);
    static const QStringList always{
        QStringLiteral("rm"),     QStringLiteral("mv"),       QStringLiteral("cp"),     QStringLiteral("chmod"),
        QStringLiteral("chown"),  QStringLiteral("chflags"),  QStringLiteral("mkdir"),  QStringLiteral("rmdir"),
        QStringLiteral("ln"),     QStringLiteral("reboot"),   QStringLiteral("shutdown"), QStringLiteral("halt"),
        QStringLiteral("kill"),   QStringLiteral("pkill"),    QStringLiteral("killall"), QStringLiteral("rmuser"),
        QStringLiteral("pw"),     QStringLiteral("mount"),    QStringLiteral("umount"), QStringLiteral("mkcert.sh"),
        QStringLiteral("ci"),     QStringLiteral("rcs"),      QStringLiteral("install"), QStringLiteral("truncate"),
        QStringLiteral("tee"),    QStringLiteral("dd"),       QStringLiteral("ssh-keygen")};
    if (always.contains(program))
        return !(program == QLatin1String("mount") && words.size() == 1);
    if (program == QLatin1String("touch"))
        return !words.contains(QStringLiteral("-c"));
    if (program == QLatin1String("co"))
        return words.contains(QStringLiteral("-l"));
    if (program == QLatin1String("sysmgr")) {
        static const QStringList reads{QStringLiteral("backups"), QStringLiteral("images"), QStringLiteral("checkcfg"),
                                       QStringLiteral("list"), QStringLiteral("status"), QStringLiteral("usage")};
        const int at = int(words.indexOf(QStringLiteral("-b")));
        const QString sub = at >= 0 ? words.value(at + 1) : verb;
        return !sub.isEmpty() && !reads.contains(sub);
    }
    if (program == QLatin1String("bootmgr"))
        return words.size() > 1;
    if (program.startsWith(QLatin1Char('%')))
        return false;
    if (program == QLatin1String("cml")) {
        for (const QString &word : words.mid(1))
            if (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--")))
                for (const QChar c : word.mid(1))
                    if (QStringLiteral("sfLlu").contains(c))
                        return true;
        return false;
    }
    if (program == QLatin1String("uvo")) {
        static const QStringList changing{
            QStringLiteral("start"), QStringLiteral("stop"),   QStringLiteral("restart"), QStringLiteral("reload"),
            QStringLiteral("apply"), QStringLiteral("kill"),   QStringLiteral("rmstate"), QStringLiteral("rmnat"),
            QStringLiteral("kavhttpd-update-bases"), QStringLiteral("doderoz")};
        // A verb still to be filled in may be any of them.
        if (changing.contains(verb) || verb.startsWith(QLatin1Char('%')))
            return true;
        if (verb == QLatin1String("cluster"))
            return words.value(2) == QLatin1String("take") || words.value(2) == QLatin1String("drop");
        if (verb == QLatin1String("af"))
            return words.value(2) == QLatin1String("download") || words.contains(QStringLiteral("flush")) ||
                   words.contains(QStringLiteral("add")) || words.contains(QStringLiteral("del")) ||
                   words.contains(QStringLiteral("delete"));
        return false;
    }
    if (program == QLatin1String("pfctl")) {
        for (const QString &word : words.mid(1))
            if (word == QLatin1String("-F") || word == QLatin1String("-k") || word == QLatin1String("-f") ||
                word == QLatin1String("flush") || word == QLatin1String("add") || word == QLatin1String("delete") ||
                word == QLatin1String("replace") || word == QLatin1String("kill") || word == QLatin1String("expire"))
                return true;
        return false;
    }
    if (program == QLatin1String("openssl"))
        return verb == QLatin1String("dhparam") || verb == QLatin1String("genrsa") ||
               verb == QLatin1String("genpkey") || words.contains(QStringLiteral("-out"));
    return false;
}

} // namespace

bool isChangingCommand(const QString &line)
{
    for (const QString &part : simpleCommands(line)) {
        if (writesAFile(part))
            return true;
        if (changes(simpleWords(part)))
            return true;
    }
    return false;
}
