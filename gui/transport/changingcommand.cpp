#include "gui/transport/changingcommand.h"

#include "gui/kit/windowwatch.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/changeform.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QDir>
#include <QHash>
#include <QEventLoop>

#include <algorithm>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextEdit>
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

quint64 lastEntryId = 0;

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
    // Which it is, kept by its copies: the list changes under a look's event loop.
    quint64 id = ++lastEntryId;
};

bool forgotten(const Entry &entry)
{
    return !entry.live && entry.group <= 0 && entry.look.isEmpty();
}

QStringList simpleCommands(const QString &line);
QStringList simpleWords(const QString &text);

QString processWords(const QStringList &commands)
{
    // The shell's own builtins show in no process list: the first command that runs a program.
    static const QStringList builtins{QStringLiteral("trap"), QStringLiteral("umask"), QStringLiteral("set"),
                                      QStringLiteral("printf"), QStringLiteral("echo"), QStringLiteral("exit"),
                                      QStringLiteral("true"), QStringLiteral("false"), QStringLiteral(":")};
    for (const QString &command : commands)
        for (const QString &part : simpleCommands(command)) {
            const QStringList words = simpleWords(part);
            if (!words.isEmpty() && !builtins.contains(words.first()))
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

// A component command's program, verb and the options without a value that may follow it (the
// prompt's "-y", a signal's "-USR1"); what it is on comes next: nothing (every component), a
// group's or a tag's selector, or a name. The packet filter's and the configuration's verbs
// ("uvo rmnat" alone) are on no component.
const QString componentHead =
    QStringLiteral("^uvo (start|stop|restart|reload|kill|doderoz)( -(y|[A-Z0-9]+))*");

// A download of the intrusion detection's rules leaves the blocklist alone.
const QString blocklistChanges =
    QStringLiteral("af (blacklist (add|flush|del|delete)|unblock|download(?! ids-agent-rules( |$)))");

// The programs that write the files they name.
const QString fileWriters = QStringLiteral(
    "(openssl|mkcert\\.sh|ci|zevci|rcs|rm|mv|cp|ln|chmod|chown|chgrp|chflags|install|tee|dd|truncate|ssh-keygen|mkdir|"
    "rmdir|touch|mount|umount|sysmgr)");

QStringList fileLooks(const QString &path)
{
    // The path as one word (or an option's value), or a path inside it.
    QStringList looks{QStringLiteral("^") + fileWriters + QStringLiteral("( .*)? ([^ ]*=)?") + escaped(path) +
                      QStringLiteral("(/[^ ]*)?( |$)")};
    // A check-out writes the file, and a lock or unlock its history; one that only prints a
    // revision (-p) reads.
    looks << QStringLiteral("^co(?=.* -[lu]|(?!.* -p))( .*)? ([^ ]*=)?") + escaped(path) + QStringLiteral("(/[^ ]*)?( |$)");
    // The certificate script names its authority's certificate and key inside its directory.
    const QString directory = path.section(QLatin1Char('/'), 0, -2);
    const QString name = path.section(QLatin1Char('/'), -1);
    if (!directory.isEmpty() && !name.isEmpty())
        looks << QStringLiteral("^mkcert\\.sh( .*)? -[ga] ") + escaped(directory) + QStringLiteral("/?( .*)? -[FK] ") +
                     escaped(name) + QStringLiteral("( |$)");
    return looks;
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
            // The rules' download and the anti-virus test do not change the blocklist or the
            // bases, but a reboot cuts them.
            verbLook(QStringLiteral("uvo"), QStringLiteral("af download")),
            verbLook(QStringLiteral("service"), QStringLiteral("kavhttpd onetest")),
            // The reports' generators write the reports the client then fetches.
            verbLook(QStringLiteral("uvo"), QStringLiteral("rur xmlgen")), QStringLiteral("^reporter_stats( |$)"),
            QStringLiteral("^postqueue .*-[if]( |$)"),
            QStringLiteral("^kill "),
            QStringLiteral("^pfctl .*-([Fkf]|T (add|delete|flush|replace|expire))( |$)"),
            verbLook(QStringLiteral("service"), QStringLiteral("kavhttpd onebases_redownload")),
            QStringLiteral("^(mkcert\\.sh|ci|zevci|postsuper|rmuser)( |$)"),
            verbLook(QStringLiteral("openssl"), QStringLiteral("(req|dhparam|genrsa|genpkey)")),
            // The file tools (the removal of the restore's data, a backup's or image's), a copy
            // that comes in, the out-of-band table's clean (its listing looks the same, and
            // lasts a moment).
            QStringLiteral("^(rcs|rm|mv|cp|ln|chmod|chown|chgrp|chflags|install|tee|dd|truncate|ssh-keygen|mkdir|"
                           "rmdir|touch|mount|umount|scp|oobctl) "),
            QStringLiteral("^co( .*)? -[lu]"), QStringLiteral("^sftp-server( |$)")};
}

// A reboot ends whatever else runs: it is looked for beside every thing.
const QStringList rebootLooks{QStringLiteral("^(reboot|shutdown|halt)( |$)")};

} // namespace

Touched Touched::appliance() { return {QStringLiteral("*"), QObject::tr("the whole system"), everyLook()}; }
// The resolution of a restore's conflicts writes into the partition its resolve file names,
// which its process line does not show: the look adds it from the file ("sysmgr -b resolve
// (/1)", a word no file's look takes for a path); where it cannot, it meets every partition.
const QString resolvingLine = QStringLiteral("^sysmgr( -b)? resolve$");
static QString resolution(int partition)
{
    return QStringLiteral("^sysmgr( -b)? resolve( \\(/%1\\))?$").arg(partition);
}

Touched Touched::partition(int number)
{
    const QString n = QString::number(number);
    return {QStringLiteral("partition:%1").arg(number), QObject::tr("partition %1").arg(number),
            {sysmgr(QStringLiteral("(install -n|backup|restore|upgrade|upgradecfg|applycfg) ") + n), resolution(number)}};
}
// A backup adds one file named for its partition: no other partition's backup meets it.
Touched Touched::backups(int partition)
{
    return {QStringLiteral("backups:%1").arg(partition), QObject::tr("the backups of partition %1").arg(partition),
            {sysmgr(QStringLiteral("backup ") + QString::number(partition))}};
}
Touched Touched::installation(int partition)
{
    // Set Default boots what is installed there.
    return {QStringLiteral("installation:%1").arg(partition), QObject::tr("the system in partition %1").arg(partition),
            {sysmgr(QStringLiteral("(install -n|restore|upgrade|upgradecfg|applycfg) ") + QString::number(partition)),
             verbLook(QStringLiteral("bootmgr"), QStringLiteral("-d ") + QString::number(partition)),
             resolution(partition)}};
}
Touched Touched::backupFile(const QString &path, bool written)
{
    const QString normal = QDir::cleanPath(path);
    const QString name = normal.section(QLatin1Char('/'), -1);
    QStringList looks = fileLooks(normal);
    looks << sysmgr(QStringLiteral("(restore|upgrade) [0-9]+ (") + escaped(name) + QLatin1Char('|') + escaped(normal) +
                    QLatin1Char(')'));
    // A running backup of its partition may be writing it (its name carries only the
    // partition and the minute).
    static const QRegularExpression partitionOf(QStringLiteral("-([0-9]+)-[0-9]{12}\\.[a-z]+$"));
    if (const QRegularExpressionMatch match = partitionOf.match(name); written && match.hasMatch())
        looks << sysmgr(QStringLiteral("backup ") + match.captured(1));
    return {QStringLiteral("file:") + normal, QObject::tr("the backup file %1").arg(normal), looks};
}
Touched Touched::images()
{
    return {QStringLiteral("images"), QObject::tr("the system images"), {sysmgr(QStringLiteral("delimg"))}};
}
// A word that sorts after TEXT (its characters' codes compared one by one, as the images'
// identifiers are).
static QString sortsAfter(const QString &text)
{
    QStringList ways{escaped(text) + QStringLiteral("[^ ]+")};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() < 0xffff)
            ways << escaped(text.left(i)) + QStringLiteral("[\\x{%1}-\\x{ffff}][^ ]*").arg(text.at(i).unicode() + 1, 0, 16);
    return QStringLiteral("(") + ways.join(QLatin1Char('|')) + QLatin1Char(')');
}

Touched Touched::image(const QString &identifier)
{
    // "Delete older" of a later image removes it.
    QStringList looks{sysmgr(QStringLiteral("install -n [0-9]+ ") + escaped(identifier)),
                      sysmgr(QStringLiteral("delimg ") + sortsAfter(identifier))};
    for (const QString &suffix : {QStringLiteral(".tbz"), QStringLiteral(".txz")})
        looks << fileLooks(QStringLiteral("/data/dist/velkor-") + identifier + suffix);
    return {QStringLiteral("image:") + identifier, QObject::tr("the system image %1").arg(identifier), looks};
}
Touched Touched::bootManager()
{
    return {QStringLiteral("bootmanager"), QObject::tr("the boot manager"),
            {verbLook(QStringLiteral("bootmgr"), QStringLiteral("-[a-zA-Z0-9]"))}};
}
Touched Touched::component(const QString &member, const QString &name, const QStringList &within,
                           const QStringList &tags)
{
    // A command on all components (no name) meets every one, and the other way round; one
    // on a group or a tag meets the components in it.
    QStringList looks{componentHead + QStringLiteral("$")};
    if (name.isEmpty()) {
        looks << componentHead + QStringLiteral("( |$)");
    } else {
        // The process tables name a process of it as NAME=PID.
        looks << componentHead + QLatin1Char(' ') + escaped(name) + QStringLiteral("(=[0-9]+)?( |$)");
        for (const QString &group : within)
            if (!group.isEmpty() && group != name)
                looks << componentHead + QLatin1Char(' ') + escaped(group) + QStringLiteral("( |$)");
        QStringList words;
        for (const QString &tag : tags)
            words << escaped(tag);
        if (!words.isEmpty())
            looks << componentHead + QStringLiteral(" -t (") + words.join(QLatin1Char('|')) + QStringLiteral(")( |$)");
    }
    return {QStringLiteral("component:%1:%2").arg(member, name),
            member.isEmpty() ? QObject::tr("the component %1").arg(name)
                             : QObject::tr("the component %1 on %2").arg(name, member),
            looks};
}
Touched Touched::configuration()
{
    // Its file is also checked in or replaced by the tools of any file (a client without cml's
    // locks checks it in through zevci).
    QStringList looks{verbLook(QStringLiteral("cml"), QStringLiteral("(.* )?-[a-zA-Z]*[sLlugi][a-zA-Z]*")),
                      verbLook(QStringLiteral("uvo"), QStringLiteral("apply")), sysmgr(QStringLiteral("checkcfg"))};
    looks << fileLooks(QStringLiteral("/usr/local/velkor/conf/velkor.cml"));
    // An upload's temporary beside it (".VelkorGUI-upload." and a number), which its rename
    // makes the configuration.
    looks << QStringLiteral("^") + fileWriters + QStringLiteral("( .*)? ([^ ]*=)?") +
                 escaped(QStringLiteral("/usr/local/velkor/conf/.VelkorGUI-upload.")) + QStringLiteral("[0-9a-f]+( |$)");
    return {QStringLiteral("configuration"), QObject::tr("the configuration"), looks};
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
Touched Touched::rulesUsage()
{
    Touched thing = file(QStringLiteral("/var/log/rur"));
    thing.words = QObject::tr("the rules usage statistics");
    thing.looks << verbLook(QStringLiteral("uvo"), QStringLiteral("rur xmlgen"));
    return thing;
}
Touched Touched::statistics()
{
    Touched thing = file(QStringLiteral("/data/statistics"));
    thing.words = QObject::tr("the statistics reports");
    thing.looks << QStringLiteral("^reporter_stats( |$)");
    return thing;
}
Touched Touched::clusterRole(const QString &member)
{
    return {QStringLiteral("cluster:") + member,
            member.isEmpty() ? QObject::tr("the cluster role") : QObject::tr("the cluster role of %1").arg(member),
            // The cluster daemon's commands may switch it (the panel adds its group's and tags').
            {verbLook(QStringLiteral("uvo"), QStringLiteral("cluster (take|drop)")),
             componentHead + QStringLiteral(" doderoz( |$)"), componentHead + QStringLiteral("$")}};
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
            // Its last word names the process it ends ("uvo kill NAME=PARENT CHILD", "kill PID"),
            // or the parent whose children all end ("uvo kill NAME=PARENT *").
            {QStringLiteral("^(uvo )?kill( .*)?[ =]%1( \\*)?$").arg(pid)}};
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

ChangingCommand::ChangingCommand(SSHConnection *connection, const QString &relayTarget, const ChangeForm &form,
                                 QWidget *window, QObject *parent)
    : ChangingCommand(connection, relayTarget, form.commands, form.words, form.touched, window, parent)
{
}

ChangingCommand::~ChangingCommand()
{
    // A run that goes on outlives its door: it is remembered, and its task reads its end
    // off the session, so that the next task there does not.
    // One that waits for its turn, or looks before it is written, was never written.
    if (waitingTurn || looking)
        running = false;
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

void ChangingCommand::setLogWidget(QTextEdit *widget)
{
    log = widget;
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

namespace {

// The door's lock on the appliance, held by the appliance's own lockf (a descriptor, which the
// kernel gives up with its process); its size counts the starts made under it, a byte each,
// read by stat, which opens nothing (a lock file swapped for a FIFO is never waited on).
const QString doorLock = QStringLiteral("/var/run/velkor-gui-door.lock");
// A start waits this long for the lock, which each start holds only until its command shows in
// the process list (at most visibleBound).
const int lockBoundSeconds = 15;
const QString visibleBound = QStringLiteral("200");  // rounds of 50 ms
// A start that meets another's made since its look looks again, so many times at most.
const int lookRounds = 5;
// What the gate says when another start came since the look.
const QString startedMeanwhile = QStringLiteral("velkor-door: another start came since the look");

QString couldNotLook(const QList<Touched> &touched)
{
    return ChangingCommand::tr("Velkor GUI could not look whether another command runs on %1; nothing was started.")
        .arg(wordsOf(touched));
}

// The path a thing names, as its key carries it ("file:/data/backup/x"); "" for one that
// names none, or only a relative name.
QString pathOf(const Touched &thing)
{
    if (!thing.key.startsWith(QLatin1String("file:/")))
        return QString();
    return thing.key.mid(5);
}

// The same thing named by its real path on the appliance: keyed by it, and met by a command on
// either name.
Touched onRealPath(const Touched &thing, const QString &real)
{
    const QString path = pathOf(thing);
    const QString normal = QDir::cleanPath(real);
    if (path.isEmpty() || !normal.startsWith(QLatin1Char('/')) || normal == path)
        return thing;
    Touched resolved = thing;
    resolved.key = QStringLiteral("file:") + normal;
    for (const QString &look : fileLooks(normal))
        if (!resolved.looks.contains(look))
            resolved.looks << look;
    return resolved;
}

// What one look found: the processes, the count of the starts made so far, the things on
// their real paths.
struct Look
{
    bool answered = false;
    QString starts;
    QStringList processes;
    QList<Touched> touched;
};

// One read on the appliance (of RELAYTARGET, when given): the count of the starts first, then
// the real path of each file or folder (the deepest folder that is there, and the rest of the
// name below it), then the process list. A start on what it found compares the count under the
// lock: a start made meanwhile was seen by none of it.
Look lookAt(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
            const QList<Touched> &touched, QWidget *window)
{
    // A name the appliance's character set cannot carry names none of its files: it stays.
    QStringList paths;
    for (const Touched &thing : touched)
        if (const QString path = pathOf(thing); !path.isEmpty() && !paths.contains(path) && isSendableText(path))
            paths << path;
    QString script = QStringLiteral("n=$(stat -L -f %z %1 2>/dev/null) || n=0; echo \"door $n\"; ").arg(doorLock);
    if (!paths.isEmpty()) {
        QStringList words;
        for (const QString &path : paths)
            words << shellQuote(path);
        script += QStringLiteral("for p in %1; do s=; r=; while [ -n \"$p\" ]; do "
                                 "r=$(realpath -q \"$p\" 2>/dev/null) && break; r=; s=/${p##*/}$s; p=${p%/*}; done; "
                                 "echo \"real $r$s\"; done; ")
                      .arg(words.join(QLatin1Char(' ')));
    }
    script += LostCommand::processListCommand();
    QStringList output;
    Look look;
    look.touched = touched;
    if (!LostCommand::runLook(open, params, relayTarget, script,
                              QObject::tr("Looking at the processes of %1…").arg(LostCommand::systemName(relayTarget)),
                              window, LostCommand::stopBoundMsecs, &output) ||
        output.isEmpty() || !output.first().startsWith(QLatin1String("door")) ||
        !LostCommand::processesIn(output, &look.processes))
        return look;
    look.answered = true;
    look.starts = output.first().mid(4).trimmed();
    const QStringList reals = output.filter(QRegularExpression(QStringLiteral("^real /")));
    // Each path's line, in their order; a name the lines do not hold whole stays as it was.
    if (reals.size() == paths.size())
        for (Touched &thing : look.touched)
            if (const qsizetype at = paths.indexOf(pathOf(thing)); at >= 0)
                thing = onRealPath(thing, reals.at(at).mid(5));
    return look;
}

// The shell words that start a command's job under the door's lock, only when the count of
// the starts is still STARTS (nothing started since the look): the job, in a group of its own,
// holds the lock until a process list (one that holds the gate itself) shows its command, or
// it has ended, or the bound passed; and the count goes up. Else the gate says so and starts nothing. The job's text
// comes through the environment: on no command line, where a look would take it for a command.
QString startGate(const QString &starts)
{
    const QString gate = QStringLiteral(
        "now=$(stat -L -f %z %1 2>/dev/null) || now=0; "
        "[ \"$now\" = \"$1\" ] || { echo '%2'; exit 0; }; "
        "job=$VELKOR_DOOR_JOB; unset VELKOR_DOOR_JOB VELKOR_DOOR_GATE; set -m; eval \"$job\" & j=$!; n=0; "
        "while [ $n -lt %3 ]; do "
        "s=; l=$(ps -axww -o pid= -o pgid= -o command= 2>/dev/null) && s=$(printf '%s\\n' \"$l\" | "
        "awk -v me=\"$$\" -v g=\"$j\" '"
        "{ p = $1; q = $2; sub(/^[ \\t]*[0-9]+[ \\t]+[0-9]+[ \\t]?/, \"\"); c[p] = $0; if (q == g) m[++k] = $0 } "
        "END { s = k ? \"starting\" : \"gone\"; for (i = 1; i <= k; i++) if (m[i] != c[me]) s = \"shown\"; "
        "print ((me in c) ? s : \"unknown\") }'); "
        "case $s in shown|gone) break ;; esac; n=$((n + 1)); sleep 0.05; done; "
        "printf . >> %1")
                             .arg(doorLock, startedMeanwhile, visibleBound);
    return QStringLiteral("VELKOR_DOOR_JOB=%1 VELKOR_DOOR_GATE=") + shellQuote(gate) +
           QStringLiteral(" lockf -s -k -t %1 %2 /usr/local/bin/bash -c 'eval \"$VELKOR_DOOR_GATE\"' velkor-door %3 "
                          "2>/dev/null")
               .arg(lockBoundSeconds)
               .arg(doorLock, shellQuote(starts));
}

// The refusal for a start on these things by SELF (none for a window's own question), and the
// look it rests on: looked for on OPEN's session where it is free, else on sessions of their own.
QString refusalOn(SSHConnection *open, const SSHConnectionParameters &params, QList<Touched> *touched,
                  QWidget *window, const QString &relayTarget, const ChangingCommand *self, Look *seen = nullptr)
{
    QList<Entry> &all = entries();
    // One of this process that has not ended (or looks just before it is sent) is known to
    // run: no look is needed.
    auto runningHere = [&]() -> QString {
        for (const Entry &entry : all)
            if (entry.live && entry.live != self && entry.live->isRunning() && sameAppliance(entry.params, params) &&
                meetsAny(entry.touched, *touched))
                return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
        return QString();
    };
    if (const QString running = runningHere(); !running.isEmpty())
        return running;
    // Any client's command on the same things, also one a client that died left running.
    if (touched->isEmpty())
        return QString();
    const Look look = lookAt(open, params, relayTarget, *touched, window);
    if (!look.answered)
        return couldNotLook(*touched);
    *touched = look.touched;
    if (seen)
        *seen = look;
    // Named by their real paths, they may meet what they did not by their names.
    if (const QString running = runningHere(); !running.isEmpty())
        return running;
    // Each look turns the event loop, where other doors' ends change the list: it is looked
    // through as it was, and what was found gone is removed by its id.
    const QList<Entry> before = all;
    // Those remembered after a lost session are looked for, each through its own relay.
    QList<quint64> gone;
    for (const Entry &entry : before) {
        if (entry.live || entry.group <= 0 || !sameAppliance(entry.params, params) || !meetsAny(entry.touched, *touched))
            continue;
        QStringList output;
        const bool answered = LostCommand::runLook(
            open, params, entry.relay, LostCommand::groupLook(entry.group),
            QObject::tr("Asking %1 whether \"%2\" still runs…").arg(LostCommand::systemName(entry.relay), entry.words),
            window, LostCommand::stopBoundMsecs, &output);
        if (answered && output.contains(QStringLiteral("GONE"))) {
            gone << entry.id;
            continue;
        }
        return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
    }
    // Those that never reported their group are looked for by their words in the process list
    // (the look's own, where it is of their system).
    for (const Entry &entry : before) {
        if (entry.live || entry.group > 0 || entry.look.isEmpty() || !sameAppliance(entry.params, params) ||
            !meetsAny(entry.touched, *touched))
            continue;
        QStringList processes = look.processes;
        const bool answered = entry.relay == relayTarget ||
                              LostCommand::processesOnAppliance(open, params, entry.relay, window, &processes);
        if (answered && processes.filter(entry.look).isEmpty()) {
            gone << entry.id;
            continue;
        }
        return LostCommand::runsText(entry.words, LostCommand::systemName(entry.relay));
    }
    all.removeIf([&gone](const Entry &entry) { return gone.contains(entry.id); });
    QStringList processes = look.processes;
    const QString partition = ChangingCommand::resolvedPartition(open, params, relayTarget, processes, window);
    if (!partition.isEmpty())
        for (QString &process : processes)
            if (QRegularExpression(resolvingLine).match(process).hasMatch())
                process += QStringLiteral(" (%1)").arg(partition);
    QString running = ChangingCommand::runningOn(processes, *touched);
    // Said as it runs.
    if (!partition.isEmpty() && running.endsWith(QStringLiteral(" (%1)").arg(partition)))
        running.chop(partition.size() + 3);
    if (!running.isEmpty())
        return LostCommand::runsText(running, LostCommand::systemName(relayTarget));
    return QString();
}

} // namespace

QString ChangingCommand::resolvedPartition(SSHConnection *open, const SSHConnectionParameters &params, const QString &relayTarget,
                                           const QStringList &processes, QWidget *window)
{
    const QRegularExpression resolving(resolvingLine);
    if (std::none_of(processes.begin(), processes.end(),
                     [&](const QString &process) { return resolving.match(process).hasMatch(); }))
        return QString();
    // Its first comment names the partition ("# Conflicts of the restore into partition /1");
    // read bounded, whatever the file holds.
    QStringList output;
    if (!LostCommand::runLook(open, params, relayTarget,
                               QStringLiteral("( ") +
                                   BoundedRead::headCommand(QStringLiteral("/data/restore/resolve"), 4096) +
                                   QStringLiteral(" ) 2>/dev/null | grep -m 1 -F '# '; true"),
                               tr("Asking %1 which partition the running resolution works on…")
                                   .arg(LostCommand::systemName(relayTarget)),
                               window, LostCommand::stopBoundMsecs, &output))
        return QString();
    static const QRegularExpression named(QStringLiteral("\\s(/[123])\\s*$"));
    const QRegularExpressionMatch match = named.match(output.value(0));
    return match.hasMatch() ? match.captured(1) : QString();
}

// The look's event loop let the user close the window it was asked for: its step is not sent.
static QString closedDuringTheLook(const WindowWatch &watch, const QString &refusal)
{
    if (!watch.gone())
        return refusal;
    return ChangingCommand::tr("The window was closed while Velkor GUI looked whether another command runs; "
                               "nothing was started.");
}

QString ChangingCommand::refusal(const SSHConnectionParameters &params, const QList<Touched> &touched,
                                 QWidget *window, const QString &relayTarget)
{
    const WindowWatch watch(window);
    QList<Touched> things = touched;
    return closedDuringTheLook(watch, refusalOn(nullptr, params, &things, window, relayTarget, nullptr));
}

QString ChangingCommand::refusal(SSHConnection *connection, const QList<Touched> &touched, QWidget *window,
                                 const QString &relayTarget)
{
    if (!connection)
        return tr("Velkor GUI could not look whether another command runs on %1; nothing was started.")
            .arg(wordsOf(touched));
    const WindowWatch watch(window);
    QList<Touched> things = touched;
    return closedDuringTheLook(watch, refusalOn(connection, SSHConnectionParameters(connection->parameters), &things,
                                                window, relayTarget, nullptr));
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

bool ChangingCommand::refuse(SSHConnection *connection, const QList<Touched> &touched, QWidget *window,
                             const QString &relayTarget)
{
    const WindowWatch watch(window);
    const QString text = refusal(connection, touched, window, relayTarget);
    if (text.isEmpty())
        return false;
    // Nothing is said over a window that went: its step simply is not sent.
    if (watch.gone())
        return true;
    // Owned here: the window may go while it is shown, and takes its children along.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velkor GUI"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("busyRefusal"));
    // Its words may come from the appliance.
    box->setTextFormat(Qt::PlainText);
    execOwned(box);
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
    auto *box = new QMessageBox(end.mayRunAgain() ? QMessageBox::Information : QMessageBox::Warning,
                                title.isEmpty() ? QStringLiteral("Velkor GUI") : title, text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("commandEnd"));
    box->setTextFormat(Qt::PlainText);
    execOwned(box);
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
    lookRound = 0;
    if (!on) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    params = on->parameters;
    // Behind a change this connection still runs, the command is written only after it: the
    // look then, not now, answers for what runs beside it.
    QList<QPointer<SSHTask>> ahead;
    for (const QPointer<SSHTask> &task : std::as_const(on->taskQueue))
        if (task && task->changesAppliance)
            ahead << task;
    if (!ahead.isEmpty()) {
        running = true;
        waitingTurn = true;
        aborting = false;
        group = 0;
        entries().append({params, relay, 0, commandWords, touched, this, processWords(commands)});
        auto *turn = new QTimer(this);
        turn->setInterval(100);
        // A change waiting behind a lost one is not sent (as the connection's own queue does):
        // it goes out only when the user asks again.
        auto lost = [this, turn] {
            if (!waitingTurn)
                return;
            waitingTurn = false;
            turn->deleteLater();
            finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                              LostCommand::notSentText(commandWords, LostCommand::systemName(relay), lostCause())));
        };
        connect(on, qOverload<int>(&SSHConnection::finished), turn, lost);
        connect(turn, &QTimer::timeout, this, [this, turn, ahead, lost] {
            if (!waitingTurn) {
                turn->deleteLater();
                return;
            }
            if (on && (on->state == SSHConnection::Failed || on->state == SSHConnection::Closed ||
                       on->state == SSHConnection::Aborted)) {
                lost();
                return;
            }
            if (on)
                for (const QPointer<SSHTask> &task : ahead)
                    if (task && on->indexOfTask(task) >= 0)
                        return;
            turn->deleteLater();
            waitingTurn = false;
            // Its look does not find itself.
            entries().removeIf([this](const Entry &entry) { return entry.live == this; });
            running = false;
            send();
        });
        turn->start();
        return;
    }
    send();
}

void ChangingCommand::send()
{
    if (!on) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    // A connection that went and comes back only on demand is asked now; one that does not
    // come back takes nothing, and nothing is looked at for it.
    if (on->state != SSHConnection::Connected && on->state != SSHConnection::Connecting)
        on->checkReconnect();
    if (on->state != SSHConnection::Connected && on->state != SSHConnection::Connecting) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                          LostCommand::notSentText(commandWords, LostCommand::systemName(relay), lostCause())));
        return;
    }
    // Looked for just before it is written, on its own session where that is free: a read
    // there, not a login. Meanwhile this process's other doors on the same things find it
    // running.
    QPointer<ChangingCommand> self(this);
    running = true;
    looking = true;
    lookAborted = false;
    aborting = false;
    group = 0;
    entries().removeIf([this](const Entry &entry) { return entry.live == this; });
    entries().append({params, relay, 0, commandWords, touched, this, processWords(commands)});
    Look look;
    const QString refused = refusalOn(on, params, &touched, window, relay, this, &look);
    if (!self)
        return;
    looking = false;
    // What it works on, by the names the appliance resolved.
    for (Entry &entry : entries())
        if (entry.live == this)
            entry.touched = touched;
    // The user cancelled the action meanwhile (which closes its session): not sent, for that.
    if (cancelFlag && *cancelFlag) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                          LostCommand::notSentText(commandWords, LostCommand::systemName(relay),
                                                   LostCommand::Cancelled)));
        return;
    }
    if (!refused.isEmpty()) {
        finish(CommandEnd(CommandEnd::Refused, commandWords, touchedWords(), -1, {}, refused));
        return;
    }
    if (lookAborted) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                          tr("\"%1\" was not sent to %2; nothing was run.")
                              .arg(commandWords, LostCommand::systemName(relay))));
        return;
    }
    if (!on) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords()));
        return;
    }
    // What it works on was looked at: it starts only if nothing started since that look, one
    // command (the lines in turn) under the gate. With nothing to meet, no look and no gate.
    gated = look.answered;
    QStringList lines = commands;
    if (gated && lines.size() > 1)
        lines = QStringList{stopOnError ? QStringLiteral("{\n") + lines.join(QStringLiteral("\n} && {\n")) +
                                              QStringLiteral("\n}")
                                        : lines.join(QLatin1Char('\n'))};
    auto *task = new SSHTaskEnBlock(relay, lines, this, false);
    task->changesAppliance = true;
    task->setStoppable(true);
    task->setStopOnError(stopOnError);
    if (gated)
        task->startGate = startGate(look.starts);
    if (log)
        task->setLogWidget(log);
    runTask = task;
    connect(task, qOverload<QStringList>(&SSHTaskCommand::partialOutput), this, &ChangingCommand::partialOutput);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &ChangingCommand::taskEnded);
    watch = new SilentCommandWatch(task, commandWords, window,
                                   silenceBound > 0 ? silenceBound : LostCommand::answerBoundMsecs);
    watch->setParent(this);
    toldSent = false;
    // Through the gate it goes out once it has started there.
    if (gated)
        connect(task, &SSHTaskCommand::groupReported, this, &ChangingCommand::tellSent);
    else
        tellSent();
    if (!self)
        return;
    on->setQuestionWindow(window);
    on->addTask(task);
}

void ChangingCommand::tellSent()
{
    if (toldSent)
        return;
    toldSent = true;
    emit sent();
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
        waitOwned(loop, this, window);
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
    if (task->exited() && gated && task->reportedGroup == 0) {
        // The gate started nothing: another start came since the look, which is looked at
        // again; or the lock was not had (what it said is no answer).
        const bool meanwhile = task->output().contains(startedMeanwhile);
        disconnect(task, nullptr, this, nullptr);
        task->deleteLater();
        runTask = nullptr;
        if (watch) {
            watch->commandEnded();
            watch->deleteLater();
        }
        if (meanwhile && ++lookRound < lookRounds) {
            QTimer::singleShot(0, this, [this] {
                if (running && !aborting)
                    send();
            });
            return;
        }
        finish(CommandEnd(CommandEnd::Refused, commandWords, touchedWords(), -1, {}, couldNotLook(touched)));
        return;
    }
    if (task->exited()) {
        finish(CommandEnd(CommandEnd::Exited, commandWords, touchedWords(), task->resultCode, task->output()));
        return;
    }
    if (task->runEnd() == SSHTaskCommand::RunNotSent) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {},
                          LostCommand::notSentText(commandWords, LostCommand::systemName(relay), lostCause())));
        return;
    }
    group = task->lostGroup;
    // Through the gate it may have started before the session went.
    tellSent();
    // Looked for once the transport has dealt with the death: the look waits on a session of
    // its own, and the dead connection must not be used from inside its own end.
    QTimer::singleShot(0, this, [this] {
        if (!running || aborting)
            return;
        QPointer<ChangingCommand> self(this);
        const CommandEnd found = confirmLost(false);
        if (self && running && !aborting)
            finish(found);
    });
}

LostCommand::Cause ChangingCommand::lostCause() const
{
    if (cancelFlag && *cancelFlag)
        return LostCommand::Cancelled;
    return watch && watch->wasGivenUp() ? LostCommand::GivenUp : LostCommand::ConnectionLost;
}

CommandEnd ChangingCommand::confirmLost(bool stop)
{
    const QString where = LostCommand::systemName(relay);
    const LostCommand::Cause cause = lostCause();
    const LostCommand::Result found = LostCommand::confirm(params, relay, group, stop, commandWords, window);
    switch (found) {
    case LostCommand::Ended:
        return CommandEnd(CommandEnd::Ended, commandWords, touchedWords(), -1, {},
                          LostCommand::describe(LostCommand::Ended, commandWords, touchedWords(), where, cause));
    case LostCommand::Stopped:
        return CommandEnd(CommandEnd::Stopped, commandWords, touchedWords(), -1, {},
                          stop ? tr("\"%1\" was stopped on %2.").arg(commandWords, where)
                               : LostCommand::describe(LostCommand::Stopped, commandWords, touchedWords(), where, cause));
    case LostCommand::Running:
        return CommandEnd(CommandEnd::StillRunning, commandWords, touchedWords(), -1, {},
                          stop ? tr("\"%1\" could not be stopped on %2: it still runs there; it works on %3.")
                                     .arg(commandWords, where, touchedWords())
                               : LostCommand::describe(LostCommand::Running, commandWords, touchedWords(), where, cause));
    case LostCommand::Unknown: break;
    }
    return CommandEnd(CommandEnd::Unknown, commandWords, touchedWords(), -1, {},
                      stop ? tr("Whether \"%1\" was stopped on %2 is not known: it may still run there; it works on "
                                "%3. Do not start it again before it has ended.")
                                 .arg(commandWords, where, touchedWords())
                           : LostCommand::describe(LostCommand::Unknown, commandWords, touchedWords(), where, cause));
}

void ChangingCommand::finish(const CommandEnd &end)
{
    running = false;
    result = end;
    // Its question goes with the command; the watch itself after the question's own loop.
    if (watch) {
        watch->commandEnded();
        watch->deleteLater();
    }
    // What may still run stays remembered with its group; the rest is forgotten.
    const bool kept = end.mayStillRun();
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
        emit endHeld(result);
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
        if (result.mayStillRun() && group > 0) {
            entries().removeIf([this](const Entry &entry) {
                return !entry.live && entry.group == group && sameAppliance(entry.params, params) &&
                       entry.relay == relay;
            });
            entries().append({params, relay, group, commandWords, touched, this, processWords(commands)});
            running = true;
            const CommandEnd found = confirmLost(true);
            if (self)
                finish(found);
        }
        return;
    }
    // Its look runs: nothing is written after it.
    if (looking) {
        lookAborted = true;
        return;
    }
    const QString notSent =
        tr("\"%1\" was not sent to %2; nothing was run.").arg(commandWords, LostCommand::systemName(relay));
    if (waitingTurn) {
        waitingTurn = false;
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {}, notSent));
        return;
    }
    SSHTaskEnBlock *task = runTask;
    // Between a gate that started nothing and the look again.
    if (!task) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {}, notSent));
        return;
    }
    if (!task->sent) {
        if (on)
            on->withdrawTask(task);
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {}, notSent));
        return;
    }
    aborting = true;
    if (task->remoteGroup)
        group = task->remoteGroup;
    else if (task->lostGroup)
        group = task->lostGroup;
    else if (task->runEnd() == SSHTaskCommand::RunPending)
        // Through the gate the group comes once the lock was had and nothing started since the
        // look; else the gate's end comes.
        group = task->awaitRemoteGroup(gated ? (lockBoundSeconds + 10) * 1000 : 5000);
    if (!self || !running)
        return;
    if (gated && task->exited() && task->reportedGroup == 0) {
        finish(CommandEnd(CommandEnd::NotSent, commandWords, touchedWords(), -1, {}, notSent));
        return;
    }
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

// The shell's words that lead into the command after them.
const QStringList &leadingKeywords()
{
    static const QStringList list{QStringLiteral("if"),    QStringLiteral("then"),  QStringLiteral("else"),
                                  QStringLiteral("elif"),  QStringLiteral("do"),    QStringLiteral("while"),
                                  QStringLiteral("until"), QStringLiteral("!"),     QStringLiteral("{"),
                                  QStringLiteral("time")};
    return list;
}

// One simple command of a line as the shell reads it: its words with their quotes taken away
// (a quoted word is a word, whatever it holds), the assignments before the program apart, and
// the files its redirections write.
struct ShellCommand
{
    QStringList assignments;
    QStringList words;
    QStringList writes;
    // The files its input is redirected from ("< FILE"; a here-document is none).
    QStringList reads;
};

class ShellReader
{
public:
    explicit ShellReader(const QString &line) : text(line) {}

    QList<ShellCommand> read()
    {
        commands(QChar());
        return found;
    }

private:
    // Reads commands up to END (a closing parenthesis or backquote of a substitution, or the
    // line's end for a null END).
    void commands(QChar end)
    {
        ShellCommand current;
        QString word;
        bool inWord = false;
        bool redirect = false;
        auto endWord = [&] {
            if (!inWord)
                return;
            if (redirect) {
                if (word != QLatin1String("/dev/null"))
                    current.writes << word;
                redirect = false;
            } else if (std::all_of(current.words.begin(), current.words.end(),
                                   [](const QString &w) { return leadingKeywords().contains(w); }) &&
                       assignment.match(word).hasMatch()) {
                current.assignments << word;
            } else {
                current.words << word;
            }
            word.clear();
            inWord = false;
        };
        auto endCommand = [&] {
            endWord();
            if (redirect)
                current.writes << QString();
            redirect = false;
            if (!current.words.isEmpty() || !current.assignments.isEmpty() || !current.writes.isEmpty() ||
                !current.reads.isEmpty())
                found << current;
            current = ShellCommand();
        };
        while (at < text.size()) {
            const QChar c = text.at(at);
            if (!end.isNull() && c == end) {
                ++at;
                endCommand();
                return;
            }
            if (c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(QLatin1Char('\''), at + 1);
                word += text.mid(at + 1, close < 0 ? -1 : close - at - 1);
                at = close < 0 ? text.size() : close + 1;
                inWord = true;
            } else if (c == QLatin1Char('"')) {
                ++at;
                inWord = true;
                doubleQuoted(word);
            } else if (c == QLatin1Char('\\')) {
                if (at + 1 < text.size() && text.at(at + 1) != QLatin1Char('\n'))
                    word += text.at(at + 1);
                at += 2;
                inWord = true;
            } else if (c == QLatin1Char('$') && text.mid(at, 2) == QLatin1String("$(")) {
                at += 2;
                substitution(QLatin1Char(')'), word);
                inWord = true;
            } else if (c == QLatin1Char('`')) {
                ++at;
                substitution(QLatin1Char('`'), word);
                inWord = true;
            } else if (c == QLatin1Char('#') && !inWord) {
                while (at < text.size() && text.at(at) != QLatin1Char('\n'))
                    ++at;
            } else if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
                // A descriptor before it belongs to the redirection, not to the words.
                static const QRegularExpression descriptor(QStringLiteral("^[0-9]*$"));
                if (inWord && descriptor.match(word).hasMatch()) {
                    word.clear();
                    inWord = false;
                }
                endWord();
                const bool writes = c == QLatin1Char('>');
                const qsizetype from = at;
                ++at;
                while (at < text.size() && (text.at(at) == QLatin1Char('>') || text.at(at) == QLatin1Char('<')))
                    ++at;
                if (at < text.size() && text.at(at) == QLatin1Char('&')) {
                    // A copy of a descriptor ("2>&1", ">&2") writes no file.
                    ++at;
                    while (at < text.size() && (text.at(at).isDigit() || text.at(at) == QLatin1Char('-')))
                        ++at;
                    continue;
                }
                if (writes) {
                    redirect = true;
                } else {
                    // What is read from is no word of the command; a file is one it reads.
                    const bool fromFile = at - from == 1;
                    skipBlanks();
                    QString read;
                    readPlainWord(read);
                    if (fromFile && read != QLatin1String("/dev/null"))
                        current.reads << read;
                }
            } else if (c == QLatin1Char('&') && text.mid(at, 2) == QLatin1String("&>")) {
                endWord();
                at += 2;
                redirect = true;
            } else if (c == QLatin1Char(';') || c == QLatin1Char('|') || c == QLatin1Char('&') ||
                       c == QLatin1Char('\n') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
                ++at;
                endCommand();
            } else if (c.isSpace()) {
                ++at;
                endWord();
            } else {
                word += c;
                ++at;
                inWord = true;
            }
        }
        endCommand();
    }

    // Inside double quotes: a backslash escapes only the shell's own characters; a
    // substitution runs its commands.
    void doubleQuoted(QString &word)
    {
        while (at < text.size()) {
            const QChar c = text.at(at);
            if (c == QLatin1Char('"')) {
                ++at;
                return;
            }
            if (c == QLatin1Char('\\') && at + 1 < text.size() &&
                QStringLiteral("\"\\$`\n").contains(text.at(at + 1))) {
                word += text.at(at + 1);
                at += 2;
            } else if (c == QLatin1Char('$') && text.mid(at, 2) == QLatin1String("$(")) {
                at += 2;
                substitution(QLatin1Char(')'), word);
            } else if (c == QLatin1Char('`')) {
                ++at;
                substitution(QLatin1Char('`'), word);
            } else {
                word += c;
                ++at;
            }
        }
    }

    // The commands of a substitution are commands of the line; the word holds its place.
    void substitution(QChar end, QString &word)
    {
        commands(end);
        word += QStringLiteral("$()");
    }

    void skipBlanks()
    {
        while (at < text.size() && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
            ++at;
    }

    // A word without separators (the file a redirection reads), quotes taken away.
    void readPlainWord(QString &word)
    {
        while (at < text.size()) {
            const QChar c = text.at(at);
            if (c.isSpace() || QStringLiteral(";|&()<>").contains(c))
                return;
            if (c == QLatin1Char('\'')) {
                const qsizetype close = text.indexOf(QLatin1Char('\''), at + 1);
                word += text.mid(at + 1, close < 0 ? -1 : close - at - 1);
                at = close < 0 ? text.size() : close + 1;
            } else if (c == QLatin1Char('"')) {
                ++at;
                doubleQuoted(word);
            } else if (c == QLatin1Char('\\') && at + 1 < text.size()) {
                word += text.at(at + 1);
                at += 2;
            } else {
                word += c;
                ++at;
            }
        }
    }

    const QString text;
    qsizetype at = 0;
    QList<ShellCommand> found;
    const QRegularExpression assignment{QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*=")};
};

// The words of the command proper: the keywords before it gone, its program by its name.
QStringList programWords(QStringList words)
{
    while (!words.isEmpty() && leadingKeywords().contains(words.first()))
        words.removeFirst();
    if (!words.isEmpty())
        words.first() = words.first().section(QLatin1Char('/'), -1);
    return words;
}

// dd's words that copy a file to its standard output and nothing else: the file, its blocks.
bool copiesToOutput(const QStringList &args)
{
    return std::all_of(args.begin(), args.end(), [](const QString &word) {
        return word.startsWith(QLatin1String("if=")) || word.startsWith(QLatin1String("bs=")) ||
               word.startsWith(QLatin1String("count="));
    });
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
        QStringLiteral("tee"),    QStringLiteral("ssh-keygen"), QStringLiteral("reporter_stats")};
    if (always.contains(program))
        return !(program == QLatin1String("mount") && words.size() == 1);
    if (program == QLatin1String("touch"))
        return !words.contains(QStringLiteral("-c"));
    // Only a copy to its standard output (the bounded read's count) leaves the appliance as it was.
    if (program == QLatin1String("dd"))
        return !copiesToOutput(words.mid(1));
    // What a shell runs from a quoted word is not known from the word.
    if ((program == QLatin1String("sh") || program == QLatin1String("bash")) && words.contains(QStringLiteral("-c")))
        return true;
    if (program == QLatin1String("chgrp") || program == QLatin1String("postsuper"))
        return true;
    if (program == QLatin1String("postqueue"))
        return words.contains(QStringLiteral("-i")) || words.contains(QStringLiteral("-f")) ||
               words.contains(QStringLiteral("-s"));
    if (program == QLatin1String("service"))
        return QStringList{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("restart"),
                           QStringLiteral("reload"), QStringLiteral("onebases_redownload")}
            .contains(words.value(2));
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
    if (program == QLatin1String("ovpnuvo"))
        return verb == QLatin1String("greplog");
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
        // The rules' usage report is written into a file before it is printed.
        if (verb == QLatin1String("rur"))
            return words.value(2) == QLatin1String("xmlgen");
        if (verb == QLatin1String("af"))
            return words.value(2) == QLatin1String("download") || words.contains(QStringLiteral("flush")) ||
                   words.contains(QStringLiteral("unblock")) ||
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


// What the out-of-band table's program does is told by what it reads: "?" prints the table.
bool asksOnly(const QList<ShellCommand> &commands, qsizetype index)
{
    return index > 0 && commands.at(index - 1).words == QStringList{QStringLiteral("echo"), QStringLiteral("?")};
}

bool assignmentWord(const QString &word)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    return assignment.match(word).hasMatch();
}

// The command proper, the words that run it under another name ("nohup", "env") and the
// settings they give it gone.
QStringList commandWords(const ShellCommand &command)
{
    QStringList words = programWords(command.words);
    static const QStringList prefixes{QStringLiteral("exec"), QStringLiteral("nohup"), QStringLiteral("env"),
                                      QStringLiteral("nice"), QStringLiteral("command"), QStringLiteral("sudo")};
    while (!words.isEmpty() && prefixes.contains(words.first())) {
        words.removeFirst();
        while (!words.isEmpty() && assignmentWord(words.first()))
            words.removeFirst();
        words = programWords(words);
    }
    return words;
}

// Whether every option letter of the words is one of LETTERS.
bool optionsAmong(const QStringList &words, const QString &letters)
{
    for (const QString &word : words)
        if (word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--")))
            for (const QChar c : word.mid(1))
                if (!letters.contains(c))
                    return false;
    return true;
}

QStringList &addedReadPrograms()
{
    static QStringList list;
    return list;
}

// The files that a program of those that print a file's content (or run it) names among
// its words: none may be read but through the one bounded read, whose reader alone the
// list knows (a device, a FIFO or an endless file would hold the session and the window).
QStringList namedFiles(const QStringList &words)
{
    const QString program = words.value(0);
    const QStringList args = words.mid(1);
    // Options whose value is the next word (or the rest of the option word).
    QString valued;
    // Whether the first operand is the program's own text (sed, awk, perl) rather than a file.
    bool scripted = false;
    if (program == QLatin1String("head"))
        valued = QStringLiteral("nc");
    else if (program == QLatin1String("tail"))
        valued = QStringLiteral("ncb");
    else if (program == QLatin1String("sed"))
        valued = QStringLiteral("ef"), scripted = true;
    else if (program == QLatin1String("awk"))
        valued = QStringLiteral("Fvf"), scripted = true;
    else if (program == QLatin1String("perl"))
        valued = QStringLiteral("eEFMmIix0l"), scripted = true;
    else if (!QStringList{QStringLiteral("cat"), QStringLiteral("zcat"), QStringLiteral("gzcat"),
                          QStringLiteral("bzcat")}
                  .contains(program))
        return {};
    QStringList files;
    bool options = true;
    bool scriptGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        if (options && word == QLatin1String("--")) {
            options = false;
            continue;
        }
        // tail's and head's "+N" and "-N" counts.
        if (options && (program == QLatin1String("tail") || program == QLatin1String("head")) &&
            QRegularExpression(QStringLiteral("^[-+][0-9]+[a-z]?$")).match(word).hasMatch())
            continue;
        if (options && word.size() > 1 && word.startsWith(QLatin1Char('-'))) {
            for (qsizetype at = 1; at < word.size(); ++at) {
                const QChar letter = word.at(at);
                if (!valued.contains(letter))
                    continue;
                // perl's -l and -0 take only the digits that follow them.
                if (program == QLatin1String("perl") && (letter == QLatin1Char('l') || letter == QLatin1Char('0'))) {
                    while (at + 1 < word.size() && word.at(at + 1).isDigit())
                        ++at;
                    continue;
                }
                // The rest of the word is the value; else the next word, but for perl's own
                // options other than its script's, whose value is only what follows them.
                const bool perlScript = letter == QLatin1Char('e') || letter == QLatin1Char('E');
                QString value = word.mid(at + 1);
                if (value.isEmpty() && (program != QLatin1String("perl") || perlScript))
                    value = args.value(++i);
                if (letter == QLatin1Char('f')) {
                    // A script of a file is a file read.
                    files << value;
                    scriptGiven = true;
                } else if (perlScript) {
                    scriptGiven = true;
                }
                break;
            }
            continue;
        }
        if (scripted && !scriptGiven) {
            scriptGiven = true;
            // perl without -e runs the file it names.
            if (program == QLatin1String("perl"))
                files << word;
            continue;
        }
        // awk's assignments between its files.
        if (program == QLatin1String("awk") && assignmentWord(word))
            continue;
        if (word != QLatin1String("-"))
            files << word;
    }
    return files;
}

// The one bounded read's program, with its arguments (a path, its bound, its mode, the
// three words it says).
bool isBoundedReader(const QStringList &words)
{
    return words.size() == 10 && words.at(0) == QLatin1String("perl") && words.at(1) == QLatin1String("-e") &&
           words.at(2) == BoundedRead::reader() && words.at(3) == QLatin1String("--");
}

// The reading programs and their reading verbs and options: a closed list.
bool reads(const QStringList &words)
{
    if (words.isEmpty() || addedReadPrograms().contains(words.first()))
        return true;
    if (isBoundedReader(words))
        return true;
    if (!namedFiles(words).isEmpty())
        return false;
    const QString program = words.first();
    const QString verb = words.value(1);
    const QStringList args = words.mid(1);
    static const QStringList always{
        // The shell's own words and builtins that change nothing.
        QStringLiteral("fi"), QStringLiteral("done"), QStringLiteral("esac"), QStringLiteral("}"),
        QStringLiteral("for"), QStringLiteral("case"), QStringLiteral("in"), QStringLiteral(";;"),
        QStringLiteral("test"), QStringLiteral("["), QStringLiteral("[["), QStringLiteral("true"),
        QStringLiteral("false"), QStringLiteral(":"), QStringLiteral("echo"), QStringLiteral("printf"),
        QStringLiteral("read"), QStringLiteral("exit"), QStringLiteral("return"), QStringLiteral("break"),
        QStringLiteral("continue"), QStringLiteral("shift"), QStringLiteral("local"), QStringLiteral("wait"),
        QStringLiteral("sleep"), QStringLiteral("set"),
        // Programs that only read.
        QStringLiteral("cat"), QStringLiteral("ls"), QStringLiteral("stat"), QStringLiteral("md5"),
        QStringLiteral("ps"), QStringLiteral("rlog"), QStringLiteral("df"), QStringLiteral("du"),
        QStringLiteral("grep"), QStringLiteral("fgrep"), QStringLiteral("egrep"), QStringLiteral("zgrep"),
        QStringLiteral("head"), QStringLiteral("tail"), QStringLiteral("wc"),
        QStringLiteral("cut"), QStringLiteral("tr"), QStringLiteral("id"), QStringLiteral("uname"),
        QStringLiteral("uptime"), QStringLiteral("netstat"), QStringLiteral("sockstat"), QStringLiteral("realpath"),
        QStringLiteral("readlink"), QStringLiteral("basename"), QStringLiteral("dirname"), QStringLiteral("which"),
        QStringLiteral("file"), QStringLiteral("zcat"), QStringLiteral("bzcat"), QStringLiteral("postcat"),
        QStringLiteral("qshape"), QStringLiteral("parse-postqueue"), QStringLiteral("ntpq"), QStringLiteral("top"),
        QStringLiteral("log-ts"), QStringLiteral("grep-stats"), QStringLiteral("grep-debug"),
        QStringLiteral("export_stats"), QStringLiteral("blame"), QStringLiteral("rrd"), QStringLiteral("rcsdiff"),
        QStringLiteral("seq"), QStringLiteral("gzcat"), QStringLiteral("file_in_sync"), QStringLiteral("fstat"),
        QStringLiteral("dhcpd-lease-list.sh"), QStringLiteral("hostid")};
    if (always.contains(program))
        return true;
    if (program == QLatin1String("sort"))
        return !args.contains(QStringLiteral("-o"));
    // A second file named is the one it writes.
    if (program == QLatin1String("uniq"))
        return args.filter(QRegularExpression(QStringLiteral("^[^-]"))).size() <= 1;
    if (program == QLatin1String("dd"))
        return copiesToOutput(args);
    if (program == QLatin1String("sed"))
        return optionsAmong(args.filter(QRegularExpression(QStringLiteral("^-[^-]"))).mid(0), QStringLiteral("nEre"));
    if (program == QLatin1String("awk"))
        return std::none_of(args.begin(), args.end(), [](const QString &word) {
            return word.contains(QLatin1String("system")) || word.contains(QLatin1Char('>')) ||
                   word.contains(QLatin1Char('|'));
        });
    if (program == QLatin1String("find")) {
        // What it runs for each file must read too.
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &word = args.at(i);
            if (word == QLatin1String("-delete") || word.startsWith(QLatin1String("-ok")) ||
                word.startsWith(QLatin1String("-fprint")) || word.startsWith(QLatin1String("-fls")))
                return false;
            if (word == QLatin1String("-exec") || word == QLatin1String("-execdir")) {
                QStringList run;
                while (++i < args.size() && args.at(i) != QLatin1String(";") && args.at(i) != QLatin1String("+"))
                    run << args.at(i);
                ShellCommand command;
                command.words = run;
                if (!reads(commandWords(command)))
                    return false;
            }
        }
        return true;
    }
    // A one-line program that prints: nothing in it writes, runs or removes.
    if (program == QLatin1String("perl")) {
        static const QRegularExpression writes(
            QStringLiteral("system|exec|unlink|rename|open|qx|`|>|\\bkill\\b|mkdir|rmdir|chmod|chown|utime|eval"));
        return optionsAmong(args.filter(QRegularExpression(QStringLiteral("^-"))), QStringLiteral("lnae")) &&
               std::none_of(args.begin(), args.end(), [](const QString &word) { return writes.match(word).hasMatch(); });
    }
    // Only the time of an existing file, before its comparison with its revisions.
    if (program == QLatin1String("touch"))
        return args.contains(QStringLiteral("-c")) && optionsAmong(args, QStringLiteral("c"));
    if (program == QLatin1String("date"))
        return std::all_of(args.begin(), args.end(), [](const QString &word) {
            return word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'));
        });
    if (program == QLatin1String("hostname"))
        return optionsAmong(args, QStringLiteral("sfi")) &&
               std::all_of(args.begin(), args.end(), [](const QString &word) { return word.startsWith(QLatin1Char('-')); });
    if (program == QLatin1String("bootmgr") || program == QLatin1String("mount"))
        return args.isEmpty();
    if (program == QLatin1String("sysctl"))
        return std::none_of(args.begin(), args.end(), [](const QString &word) { return word.contains(QLatin1Char('=')); });
    if (program == QLatin1String("ifconfig"))
        return args.filter(QRegularExpression(QStringLiteral("^[^-]"))).size() <= 1;
    if (program == QLatin1String("openssl"))
        return QStringList{QStringLiteral("x509"), QStringLiteral("verify"), QStringLiteral("version"),
                           QStringLiteral("crl"), QStringLiteral("asn1parse")}
                   .contains(verb) &&
               !args.contains(QStringLiteral("-out"));
    if (program == QLatin1String("co"))
        // A keyword substitution (-ko, -kkvl) changes only what is printed.
        return !args.filter(QRegularExpression(QStringLiteral("^-p"))).isEmpty() &&
               optionsAmong(args.filter(QRegularExpression(QStringLiteral("^(?!-k)"))),
                            QStringLiteral("pqr0123456789."));
    if (program == QLatin1String("cml"))
        return optionsAmong(args, QStringLiteral("cf"));
    if (program == QLatin1String("sysmgr")) {
        static const QStringList verbs{QStringLiteral("backups"), QStringLiteral("images"), QStringLiteral("list"),
                                       QStringLiteral("status"), QStringLiteral("usage")};
        const QStringList rest = verb == QLatin1String("-b") ? words.mid(2) : args;
        return args.isEmpty() || (rest.size() == 1 && verbs.contains(rest.first()));
    }
    if (program == QLatin1String("postqueue"))
        return args.contains(QStringLiteral("-p")) && optionsAmong(args, QStringLiteral("cp"));
    if (program == QLatin1String("birdc") || program == QLatin1String("birdc6"))
        return args.filter(QRegularExpression(QStringLiteral("^[^-]"))).value(0) == QLatin1String("show");
    if (program == QLatin1String("service")) {
        static const QStringList verbs{QStringLiteral("status"), QStringLiteral("enabled"),
                                       QStringLiteral("onebases_date"), QStringLiteral("onebases_last_update"),
                                       QStringLiteral("onebases_check"), QStringLiteral("onetest")};
        return words.size() == 3 && verbs.contains(words.at(2));
    }
    if (program == QLatin1String("pfctl"))
        return !changes(words) && (args.contains(QStringLiteral("show")) ||
                                   !args.filter(QRegularExpression(QStringLiteral("^-s"))).isEmpty());
    if (program == QLatin1String("uvo")) {
        static const QStringList verbs{QStringLiteral("-v"),      QStringLiteral("-c"),     QStringLiteral("ps"),
                                       QStringLiteral("monitor"),
                                       QStringLiteral("showlog"), QStringLiteral("showapp"), QStringLiteral("greplog"),
                                       QStringLiteral("lsnat"),   QStringLiteral("status")};
        if (verbs.contains(verb))
            return true;
        if (verb == QLatin1String("openvpn") || verb == QLatin1String("cluster"))
            return words.value(2) == QLatin1String("status");
        if (verb == QLatin1String("af"))
            return words.size() == 4 && words.at(3) == QLatin1String("show");
        return false;
    }
    return false;
}

} // namespace

bool isChangingCommand(const QString &line)
{
    const QList<ShellCommand> commands = ShellReader(line).read();
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (!commands.at(i).writes.isEmpty())
            return true;
        const QStringList words = commandWords(commands.at(i));
        if (words.value(0) == QLatin1String("oobctl") && !asksOnly(commands, i))
            return true;
        if (changes(words))
            return true;
    }
    return false;
}

void addKnownReadProgram(const QString &program)
{
    addedReadPrograms() << program;
}

bool readsFilePlainly(const QString &line)
{
    const QList<ShellCommand> commands = ShellReader(line).read();
    return std::any_of(commands.begin(), commands.end(), [](const ShellCommand &command) {
        const QStringList words = commandWords(command);
        const QString program = words.value(0);
        return !command.reads.isEmpty() || program == QLatin1String(".") || program == QLatin1String("source") ||
               (!isBoundedReader(words) && !namedFiles(words).isEmpty());
    });
}

bool isKnownRead(const QString &line)
{
    const QList<ShellCommand> commands = ShellReader(line).read();
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (!commands.at(i).writes.isEmpty() || !commands.at(i).reads.isEmpty())
            return false;
        const QStringList words = commandWords(commands.at(i));
        // A program named by an expansion is not known.
        if (!words.isEmpty() && words.first().contains(QLatin1Char('$')))
            return false;
        if (words.value(0) == QLatin1String("oobctl") ? !asksOnly(commands, i) : !reads(words))
            return false;
    }
    return true;
}

QStringList processLinesOf(const QString &line)
{
    // A variable shows with the value set first; a loop's shows with each of its words.
    QHash<QString, QStringList> values;
    static const QRegularExpression variable(QStringLiteral("\\$\\{?([A-Za-z_][A-Za-z0-9_]*)\\}?"));
    auto expanded = [&values](QString word, const QString &name, const QString &value) {
        QRegularExpressionMatch match;
        qsizetype from = 0;
        while ((match = variable.match(word, from)).hasMatch()) {
            const QString by = match.captured(1) == name ? value : values.value(match.captured(1)).value(0);
            word.replace(match.capturedStart(), match.capturedLength(), by);
            from = match.capturedStart() + by.size();
        }
        return word;
    };
    QStringList lines;
    for (const ShellCommand &command : ShellReader(line).read()) {
        for (const QString &assignment : command.assignments) {
            const QString name = assignment.section(QLatin1Char('='), 0, 0);
            if (!values.contains(name))
                values.insert(name, {expanded(assignment.section(QLatin1Char('='), 1), QString(), QString())});
        }
        const QStringList words = programWords(command.words);
        if (words.value(0) == QLatin1String("for") && words.value(2) == QLatin1String("in")) {
            if (!values.contains(words.value(1)))
                values.insert(words.value(1), words.mid(3));
            continue;
        }
        // One process for each word of a loop's variable the command names.
        QString name;
        for (const QString &word : words)
            if (const auto match = variable.match(word); match.hasMatch() && values.value(match.captured(1)).size() > 1)
                name = match.captured(1);
        for (const QString &value : name.isEmpty() ? QStringList{QString()} : values.value(name)) {
            QStringList shown;
            for (const QString &word : words)
                shown << expanded(word, name, value);
            if (const QString process = LostCommand::processWords(shown.join(QLatin1Char(' '))); !process.isEmpty())
                lines << process;
        }
    }
    return lines;
}
