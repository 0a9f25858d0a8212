#include "gui/editor/commitprocedure.h"
#include "gui/kit/plaintext.h"

#include "gui/editor/synchronizecomponents.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTextEdit>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString title = QStringLiteral("Velkor GUI");
const QString okLine = QStringLiteral("<span style='color:#33aa00';>OK</span>");
const QString failedLine = QStringLiteral("<span style='color:#aa3300';>FAILED</span>");
const QString canceledLine = QStringLiteral("<span style='color:#aa3300';>CANCELED</span>");

// A log line that holds escaped text: without a tag the log would show "&quot;" as it is.
QString markup(const QString &escaped)
{
    return QStringLiteral("<span>") + escaped + QStringLiteral("</span>");
}

} // namespace

namespace {

// RCS's own keywords: only these are filled in by a check-in.
const QString rcsKeywords = QStringLiteral("Id|Revision|Date|Author|RCSfile|Header|Source|State|Locker|Name|Log");

// A line of the text a file descends from, as a check-in may have rewritten it: each RCS
// keyword it holds stands for that keyword with any value at that place; everything else
// must be as it is. RCS takes "$Keyword$" and "$Keyword:" up to the next "$" on the line.
struct KeyedLine
{
    QRegularExpression pattern; // set where the line holds a keyword
    QString logLeader;          // the text before "$Log", when the line holds that keyword
    bool log = false;
    bool keyworded = false;

    explicit KeyedLine(const QString &line)
    {
        if (!line.contains(QLatin1Char('$')))
            return;
        static const QRegularExpression keyword(QStringLiteral("\\$(") + rcsKeywords +
                                                QStringLiteral(")(?::[^$]*)?\\$"));
        QString regex = QStringLiteral("\\A");
        qsizetype at = 0;
        bool any = false;
        for (auto it = keyword.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            regex += QRegularExpression::escape(line.mid(at, m.capturedStart() - at)) + QStringLiteral("\\$") +
                     m.captured(1) + QStringLiteral("(?::[^$]*)?\\$");
            if (m.captured(1) == QLatin1String("Log") && !log) {
                log = true;
                logLeader = line.left(m.capturedStart());
            }
            at = m.capturedEnd();
            any = true;
        }
        if (!any)
            return;
        keyworded = true;
        pattern.setPattern(regex + QRegularExpression::escape(line.mid(at)) + QStringLiteral("\\z"));
    }

    bool takes(const QString &before, const QString &now) const
    {
        return before == now || (keyworded && pattern.match(now).hasMatch());
    }
};

// Where a file's text differs from the text it descends from: the hunks of a line
// difference. With KEYWORDS, what a check-in fills in (the keywords the older text held
// there, the entry "$Log" adds below itself) is no difference; without, every byte counts
// (RCS itself made the text compared with).
struct Difference
{
    struct Hunk
    {
        qsizetype old = 0, oldCount = 0, fresh = 0, freshCount = 0;
    };
    QStringList old, fresh;
    QList<Hunk> hunks;

    Difference(const QByteArray &before, const QByteArray &now, bool keywords = true)
        : old(QString::fromLatin1(before).split(QLatin1Char('\n'))),
          fresh(QString::fromLatin1(now).split(QLatin1Char('\n')))
    {
        QList<KeyedLine> keyed;
        keyed.reserve(old.size());
        for (const QString &line : std::as_const(old))
            keyed << KeyedLine(keywords ? line : QString());
        auto same = [&](qsizetype i, qsizetype j) { return keyed.at(i).takes(old.at(i), fresh.at(j)); };
        qsizetype head = 0, tail = 0;
        while (head < old.size() && head < fresh.size() && same(head, head))
            ++head;
        while (tail < old.size() - head && tail < fresh.size() - head &&
               same(old.size() - 1 - tail, fresh.size() - 1 - tail))
            ++tail;
        const qsizetype n = old.size() - head - tail, m = fresh.size() - head - tail;
        QList<Hunk> found;
        if (n == 0 && m == 0) {
        } else if (n == 0 || m == 0 || n * m > 4000000) {
            // Too wide to align line by line: one hunk.
            found << Hunk{head, n, head, m};
        } else {
            // The longest common subsequence of the middle, then its gaps as hunks.
            std::vector<int> length(size_t((n + 1) * (m + 1)), 0);
            auto at = [&](qsizetype i, qsizetype j) -> int & { return length[size_t(i * (m + 1) + j)]; };
            for (qsizetype i = n - 1; i >= 0; --i)
                for (qsizetype j = m - 1; j >= 0; --j)
                    at(i, j) = same(head + i, head + j) ? at(i + 1, j + 1) + 1 : qMax(at(i + 1, j), at(i, j + 1));
            qsizetype i = 0, j = 0;
            Hunk open{-1, 0, -1, 0};
            auto close = [&] {
                if (open.old >= 0)
                    found << open;
                open = Hunk{-1, 0, -1, 0};
            };
            auto mark = [&] {
                if (open.old < 0)
                    open = Hunk{head + i, 0, head + j, 0};
            };
            while (i < n || j < m) {
                if (i < n && j < m && same(head + i, head + j)) {
                    close();
                    ++i;
                    ++j;
                } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
                    mark();
                    ++open.freshCount;
                    ++j;
                } else {
                    mark();
                    ++open.oldCount;
                    ++i;
                }
            }
            close();
        }
        for (const Hunk &hunk : std::as_const(found))
            if (!logEntry(keyed, hunk))
                hunks << hunk;
    }

    // An entry that "$Log" added: lines put in right below its line, the first naming the
    // revision, each beginning with the text before the keyword as RCS writes it (its
    // leading blanks kept, its trailing ones dropped on an empty line of the message).
    bool logEntry(const QList<KeyedLine> &keyed, const Hunk &hunk) const
    {
        if (hunk.oldCount != 0 || hunk.old == 0 || !keyed.at(hunk.old - 1).log)
            return false;
        const QString leader = keyed.at(hunk.old - 1).logLeader;
        if (!fresh.at(hunk.fresh).startsWith(leader + QStringLiteral("Revision ")))
            return false;
        QString bare = leader;
        while (bare.endsWith(QLatin1Char(' ')) || bare.endsWith(QLatin1Char('\t')))
            bare.chop(1);
        for (qsizetype j = hunk.fresh; j < hunk.fresh + hunk.freshCount; ++j)
            if (!fresh.at(j).startsWith(bare))
                return false;
        return true;
    }

    bool none() const { return hunks.isEmpty(); }

    QString text() const
    {
        const qsizetype most = 50;
        QStringList lines;
        qsizetype shown = 0;
        for (qsizetype h = 0; h < hunks.size(); ++h) {
            const Hunk &hunk = hunks.at(h);
            if (shown >= 4 * most) {
                lines << QStringLiteral("... (%1 more differences)").arg(hunks.size() - h);
                break;
            }
            lines << QStringLiteral("@@ line %1").arg(hunk.old + 1);
            auto add = [&](const QStringList &from, qsizetype begin, qsizetype count, const QString &mark) {
                for (qsizetype i = begin; i < begin + count && i < begin + most; ++i)
                    lines << mark + from.at(i);
                if (count > most)
                    lines << mark + QStringLiteral("... (%1 more lines)").arg(count - most);
                shown += qMin(count, most);
            };
            add(old, hunk.old, hunk.oldCount, QStringLiteral("- "));
            add(fresh, hunk.fresh, hunk.freshCount, QStringLiteral("+ "));
        }
        return lines.join(QLatin1Char('\n'));
    }
};

// A revision's text as RCS gives it with OPTION: "-ko" as it was checked in, "-kkvl" as a
// check-in leaves the file (its keywords filled in, the locker named) where the file keeps
// RCS's default keyword mode. REVISION by its number, the head where none is given. Nothing
// where no answer came: WHY gets the words for that.
std::optional<QByteArray> revisionText(SSHConnection *on, const QString &path, const QString &option,
                                       const QString &revision, QString *why)
{
    const QString read = QStringLiteral("co -q %1 -p%2 ").arg(option, revision);
    SSHTaskEnBlock task(QString(), read + shellQuotePath(path) + QStringLiteral(" 2>/dev/null"), nullptr, true);
    task.exec(on);
    if (task.exited() && task.resultCode == 0)
        return task.binaryOutput();
    if (why)
        *why = task.noAnswerText(read + path);
    return std::nullopt;
}

std::optional<QByteArray> headRevision(SSHConnection *on, const QString &path, const QString &option, QString *why)
{
    return revisionText(on, path, option, QString(), why);
}

// The head revision as a check-in leaves it in the file, in the RCS file's own keyword mode
// (another administrator may have set one): with the locker named in RCS's default mode, where
// the check-in names it.
std::optional<QByteArray> headAsCheckedIn(SSHConnection *on, const QString &path)
{
    SSHTaskEnBlock read(QString(),
                        QStringLiteral("m=$(rlog -h %1 2>/dev/null | sed -n 's/^keyword substitution: *//p'); "
                                       "if [ \"$m\" = kv ]; then co -q -kkvl -p %1 2>/dev/null; "
                                       "else co -q -p %1 2>/dev/null; fi")
                            .arg(shellQuotePath(path)),
                        nullptr, true);
    read.exec(on);
    if (read.exited() && read.resultCode == 0)
        return read.binaryOutput();
    return std::nullopt;
}

// The file as it is now, when its digest is DIGEST: what a check-in left there, its keywords
// filled in as RCS did in the file's own keyword mode.
std::optional<QByteArray> fileWithDigest(SSHConnection *on, const QString &path, const QByteArray &digest)
{
    const qint64 bound = BoundedRead::documentBound();
    SSHTaskEnBlock read(QString(), BoundedRead::command(path, bound), nullptr, true);
    read.exec(on);
    if (!read.exited() || BoundedRead::judge(read.binaryOutput(), read.resultCode, bound) != BoundedRead::Read ||
        QCryptographicHash::hash(read.binaryOutput(), QCryptographicHash::Md5).toHex() != digest)
        return std::nullopt;
    return read.binaryOutput();
}

// A revision checked in by a commit that has not generated it yet, kept on the workstation
// per appliance and configuration: a commit cut after its check-in (even by a signal) leaves it.
QString ungeneratedKey(SSHConnection *connection, const QString &configPath)
{
    const QString where = connection->parameters.user + QLatin1Char('@') + connection->parameters.host +
                          QLatin1Char(':') + connection->parameters.port + QLatin1Char(' ') + configPath;
    return QStringLiteral("commit/ungenerated/") +
           QString::fromLatin1(QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Md5).toHex());
}

void markUngenerated(SSHConnection *connection, const QString &configPath, const QByteArray &digest)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    const QString key = ungeneratedKey(connection, configPath);
    if (digest.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, QStringList{QString::fromLatin1(digest),
                                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))});
    // Written now: the client may end before its loop would write it.
    settings.sync();
}

} // namespace

CommitProcedure::CommitProcedure(RemoteFilesManager *files, QTextEdit *log, QWidget *parent,
                                 std::function<QString()> saveTree, std::function<void(const QString &)> stamp,
                                 SynchronizeComponents *synchronize, const bool *abortRequested)
    : files(files), log(log), parent(parent), saveTree(std::move(saveTree)), stamp(std::move(stamp)),
      synchronize(synchronize), abortRequested(abortRequested)
{
}

QString CommitProcedure::preCheckCommand(const QString &path, bool privateKey)
{
    const QString f = shellQuotePath(path);
    // A key must never be readable by others, not even for the moment before its
    // contents arrive.
    return QStringLiteral("if [ ! -e %1 ]; then (umask 077; touch %1) && chmod %2 %1 && chown root:wheel %1 && "
                          "echo 'File created by Velkor GUI' | zevci %1 >/dev/null 2>&1; "
                          "else rcsdiff %1 >/dev/null 2>&1; fi")
        .arg(f, privateKey ? QStringLiteral("0600") : QStringLiteral("0644"));
}

QString CommitProcedure::generateCommand(const QString &configPath)
{
    return QStringLiteral("cml -f ") + shellQuotePath(configPath) + QStringLiteral(" -gk");
}

QString CommitProcedure::applyCommand(const QString &system)
{
    return QStringLiteral("uvo apply ") + shellQuoteOperand(system);
}

ChangeForm CommitProcedure::lockForm(const QString &configPath, const QString &option)
{
    // The check reads, but starts the commit: it is refused beside a change of the configuration.
    return {QStringLiteral("cml -%1 -f ").arg(option) + shellQuotePath(configPath), {Touched::configuration()}};
}

ChangeForm CommitProcedure::generateForm(const QString &configPath)
{
    return {generateCommand(configPath), {Touched::configuration()}};
}

ChangeForm CommitProcedure::applyForm(const QString &system)
{
    // The configuration, in the words of the system it is applied for.
    Touched configuration = Touched::configuration();
    configuration.words = tr("the configuration of system %1").arg(system);
    return {applyCommand(system), {configuration}};
}

ChangeForm CommitProcedure::preCheckForm(const QString &path, bool privateKey)
{
    return {{preCheckCommand(path, privateKey)}, tr("the check of %1 in the RCS").arg(path), {Touched::file(path)}};
}

int CommitProcedure::runChange(const ChangeForm &form, QStringList *output)
{
    ChangingCommand change(files->connection(), QString(), form, shownParent());
    if (log)
        change.setLogWidget(log);
    change.setCancelFlag(abortRequested);
    CommandEnd end = change.exec();
    if (output)
        *output = end.output();
    if (end.exited())
        return end.exitCode();
    // A cancel closes the session under the step: what of it may still run is stopped.
    if (abortRequested && *abortRequested && end.mayStillRun()) {
        change.abort();
        end = change.end();
    }
    notExited(end.text());
    return -1;
}

QWidget *CommitProcedure::shownParent() const
{
    // A dialog no longer shown leaves what follows to the editor window.
    if (parent && !parent->isVisible() && parent->parentWidget())
        return parent->parentWidget();
    return parent;
}

void CommitProcedure::notExited(const QString &text)
{
    sessionGone = true;
    redLine(richEscaped(text));
    plainWarning(shownParent(), title, text);
}

bool CommitProcedure::checkIn(const QString &path, const QString &text, const QByteArray *uploaded,
                              const QString &ungenerated)
{
    readBackFailure.clear();
    readBackUnknown = false;
    QString unconfirmed;
    RemoteFilesManager::CheckedIn made;
    const bool done =
        RemoteFilesManager::checkInFile(files->connection(), path, text, log, &unconfirmed, shownParent(),
                                        abortRequested, &made);
    if (!done && !unconfirmed.isEmpty())
        notExited(unconfirmed);
    if (!done || !uploaded)
        return done;
    // On disk before the read-back: a signal during it still leaves the mark. The digest is
    // the uploaded text's, which the revision holds when it is this commit's.
    if (!ungenerated.isEmpty())
        markUngenerated(files->connection(), ungenerated,
                        QCryptographicHash::hash(*uploaded, QCryptographicHash::Md5).toHex());
    // Another client's replacement of the file may have landed between the upload and the
    // check-in: success is said only of a revision that holds what was uploaded.
    // A check-in confirmed on a new session after its own went is read back on a new one too.
    SSHConnection *on = files->connection();
    std::unique_ptr<SSHConnection> again;
    if (on->state != SSHConnection::Connected) {
        again.reset(on->create(nullptr, false, nullptr, 7));
        on = again.get();
    }
    // RCS decides: the revision this check-in made, by its number, stores the uploaded text
    // byte for byte, or another's. What the check-in left in the file is this editor's own text
    // from now on: the file read back, as long as it is what the check-in left.
    QString why;
    std::optional<QByteArray> stored;
    if (made.revision.isEmpty())
        why = tr("Velkor GUI could not learn which revision of %1 its check-in made.").arg(path);
    else
        stored = revisionText(on, path, QStringLiteral("-ko"), made.revision, &why);
    std::optional<QByteArray> held;
    if (stored && *stored == *uploaded && !made.digest.isEmpty())
        held = fileWithDigest(on, path, made.digest);
    if (again)
        again->close(false, 7);
    if (!stored) {
        readBackUnknown = true;
        readBackFailure = why + tr(" Whether the revision just made of %1 holds the text this commit uploaded is "
                                   "not known.")
                                    .arg(path);
        return true;
    }
    if (*stored != *uploaded) {
        readBackFailure = tr("The revision just made of %1 does not hold the text this commit uploaded: another "
                             "client replaced the file on Velkor before it was checked in. Your changes are not in "
                             "that revision.")
                              .arg(path);
        readBackDifference = Difference(*uploaded, *stored, false).text();
        return true;
    }
    // The check-in filled in the file's RCS keywords: that text is this editor's own too (its
    // bytes at least, where another's change came before the read).
    if (held)
        files->takeCheckedIn(path, *held);
    else if (!made.digest.isEmpty())
        files->acceptRewrite(path, made.digest);
    return true;
}

// Says the read-back's finding: a box with the difference where there is one.
void CommitProcedure::tellReadBack()
{
    redLine(richEscaped(readBackFailure));
    QMessageBox box(QMessageBox::Critical, title, readBackFailure, QMessageBox::Ok, shownParent());
    box.setTextFormat(Qt::PlainText);
    if (!readBackDifference.isEmpty())
        box.setDetailedText(readBackDifference);
    execOwned(box);
    readBackDifference.clear();
}

QString CommitProcedure::refusalBeside()
{
    return ChangingCommand::refusal(files->connection(), {Touched::configuration()}, parent);
}

bool CommitProcedure::uploadBesideAsked(const QString &configPath)
{
    // Between its copy and its rename another client's upload runs no command: only its
    // temporary beside the configuration tells of it, and its rename would land under this
    // commit's check-in.
    const QString directory = QFileInfo(configPath).path();
    SSHTaskEnBlock look(QString(), QStringLiteral("ls -1a ") + shellQuotePath(directory), nullptr, false);
    look.exec(files->connection());
    if (abortPoint())
        return false;
    const std::optional<QStringList> names = look.successfulAnswer();
    if (!names) {
        sessionGone = !look.exited();
        const QString text = tr("Velkor GUI could not look whether another client uploads the configuration: %1 "
                                "Nothing was committed.")
                                 .arg(look.noAnswerText(QStringLiteral("ls -1a ") + directory));
        redLine(richEscaped(text));
        ask(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, true);
        return false;
    }
    // Only the configuration's own upload names its copy by a bare number; another file's
    // upload into the folder does not meet the commit.
    static const QRegularExpression copyOfConfiguration(QStringLiteral("^\\.VelkorGUI-upload\\.[0-9a-f]+$"));
    QStringList copies, left;
    QList<qint64> shells;
    for (const QString &name : *names)
        if (copyOfConfiguration.match(name.trimmed()).hasMatch()) {
            copies << directory + QLatin1Char('/') + name.trimmed();
            // Past its sixteen random digits: the process id of the uploading session's shell.
            const QString digits = name.trimmed().section(QLatin1Char('.'), -1);
            bool number = false;
            const qint64 shell = digits.size() > 16 ? digits.mid(16).toLongLong(&number, 16) : 0;
            shells << (number ? shell : 0);
        }
    if (copies.isEmpty())
        return true;
    // A copy whose session's shell is gone was left by a client that ended: it goes without a
    // question. One of a session still there, or of unknown origin, is asked about.
    if (std::any_of(shells.begin(), shells.end(), [](qint64 shell) { return shell > 0; })) {
        SSHTaskEnBlock processes(QString(), QStringLiteral("ps -axww -o pid="), nullptr, false);
        processes.exec(files->connection());
        if (abortPoint())
            return false;
        if (const std::optional<QStringList> running = processes.successfulAnswer(); running && !running->isEmpty()) {
            QSet<qint64> alive;
            for (const QString &line : *running)
                alive.insert(line.trimmed().section(QLatin1Char(' '), 0, 0).toLongLong());
            QStringList live;
            for (qsizetype i = 0; i < copies.size(); ++i)
                (shells.at(i) > 0 && !alive.contains(shells.at(i)) ? left : live) << copies.at(i);
            copies = live;
        }
    }
    auto remove = [this](const QStringList &which) {
        if (runChange(RemoteFilesManager::temporariesRemovalForm(which)) == 0)
            log->append(okLine);
        return !sessionGone && !abortPoint();
    };
    if (!left.isEmpty()) {
        log->append(markup(tr("Removing the copy that a client which has ended left beside the configuration: %1")
                               .arg(richEscaped(left.join(QStringLiteral(", "))))));
        if (!remove(left))
            return false;
    }
    if (copies.isEmpty())
        return true;
    const QString text =
        tr("Another client's upload of the configuration may be under way on Velkor: its copy %1 waits beside %2. "
           "A commit now could check in that client's text, or have its own replaced by it.\n\nDo you want to "
           "commit anyway? (Only where no other client commits: a client that ended during its upload leaves such a "
           "copy. Yes removes it.)")
            .arg(copies.join(QStringLiteral(", ")), configPath);
    redLine(richEscaped(tr("Another client's upload of the configuration may be under way on Velkor (%1).")
                .arg(copies.join(QStringLiteral(", ")))));
    if (ask(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) != QMessageBox::Yes)
        return false;
    // Left, the copy would be asked about at every later commit; a live upload whose copy goes
    // fails its check and replaces nothing.
    return remove(copies);
}

bool CommitProcedure::abortPoint()
{
    if (abortRequested && *abortRequested)
        stopped = true;
    return stopped;
}

void CommitProcedure::redLine(const QString &text)
{
    if (log)
        log->append(QStringLiteral("<span style='color:#aa3300';>") + text + QStringLiteral("</span>"));
}

int CommitProcedure::ask(int icon, const QString &text, int buttons, int defaultButton, bool plain)
{
    QMessageBox box(QMessageBox::Icon(icon), title, text, QMessageBox::StandardButtons(buttons), parent);
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    // Rich texts are this procedure's own, with names and lines escaped.
    box.setTextFormat(plain ? Qt::PlainText : Qt::RichText);
    return execOwned(box);
}

bool CommitProcedure::confirm(const CommitChoice &choice)
{
    QString text = tr("Do you really want to commit the configuration to Velkor?");
    if (!choice.discarded.isEmpty())
        text += QStringLiteral("\nAll the changes you made in file") +
                (choice.discarded.size() == 1 ? QStringLiteral(" ") : QStringLiteral("s ")) +
                choice.discarded.join(QStringLiteral(", ")) + QStringLiteral(" will be discarded.");
    return ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, true) ==
           QMessageBox::Yes;
}

bool CommitProcedure::checkLock(const QString &configPath)
{
    QString option = QStringLiteral("c");
    for (;;) {
        QStringList output;
        if (runChange(lockForm(configPath, option), &output) == 0)
            return true;
        if (sessionGone)
            return false;
        static const QRegularExpression otherLock(QStringLiteral("^RCSL-739-E .*"));
        static const QRegularExpression owner(QStringLiteral("^.* locked by '([^']*)'( *\\((.*)\\))?$"));
        static const QRegularExpression lost(QStringLiteral("^RCSL-738-E .*"));
        static const QRegularExpression notRcs(QStringLiteral("^RCSL-710-W .*"));
        const QStringList locked = output.filter(otherLock);
        if (!locked.isEmpty()) {
            QString who, info;
            for (const QString &line : locked) {
                const auto m = owner.match(line);
                if (m.hasMatch()) {
                    who += m.captured(1);
                    info += m.captured(3);
                }
            }
            if (!info.isEmpty())
                info = QStringLiteral("\n\nLocked / Last modification: ") + info;
            if (ask(QMessageBox::Critical,
                    tr("The configuration is currently locked by '%1'%2.\n\nDo you want to break the lock and "
                       "continue?")
                        .arg(who, info),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) != QMessageBox::Yes)
                return false;
            option = QStringLiteral("L");
        } else if (!output.filter(lost).isEmpty()) {
            if (ask(QMessageBox::Critical,
                    tr("The configuration is no longer locked and could have changed.\nDo you really want to "
                       "continue with the commit?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) != QMessageBox::Yes)
                return false;
            option = QStringLiteral("l");
        } else if (!output.filter(notRcs).isEmpty()) {
            return ask(QMessageBox::Critical,
                       tr("The original configuration file is not stored in the revision control system "
                          "(RCS).\nDo you want to overwrite the file and continue?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) == QMessageBox::Yes;
        } else {
            ask(QMessageBox::Warning, tr("Failed to acquire the configuration lock. Cannot commit."),
                QMessageBox::Ok, QMessageBox::Ok);
            return false;
        }
    }
}

void CommitProcedure::tellUngenerated(SSHConnection *connection, const QString &configPath, QWidget *window)
{
    if (!connection)
        return;
    const QStringList mark = QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
                                 .value(ungeneratedKey(connection, configPath))
                                 .toStringList();
    if (mark.isEmpty())
        return;
    const std::optional<QByteArray> head = headRevision(connection, configPath, QStringLiteral("-ko"), nullptr);
    if (!head)
        return;
    if (QCryptographicHash::hash(*head, QCryptographicHash::Md5).toHex() != mark.value(0).toUtf8()) {
        // Another commit made a newer revision since.
        markUngenerated(connection, configPath, QByteArray());
        return;
    }
    QMessageBox box(QMessageBox::Warning, title,
                    tr("The last revision of %1 on Velkor was checked in by a commit of this workstation (%2) that "
                       "ended before it generated the configuration: this workstation has not generated it, nor "
                       "applied any system. Commit again to generate and apply it.")
                        .arg(configPath, mark.value(1)),
                    QMessageBox::Ok, window);
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
}

QString CommitProcedure::checkInMessage(const QString &typed)
{
    const QString message = typed.trimmed();
    return message.isEmpty() ? QStringLiteral("No log message given") : message;
}

bool CommitProcedure::run(const CommitChoice &choice)
{
    // The steps wait in local event loops: a second commit could start inside one of them
    // and be overtaken by this one's later steps.
    static CommitProcedure *running = nullptr;
    if (running) {
        const QString text = tr("A commit of the configuration is still running: Velkor GUI starts no second one "
                                "beside it. Commit again once it has ended.");
        redLine(richEscaped(text));
        ask(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, true);
        return false;
    }
    running = this;
    const auto done = qScopeGuard([] { running = nullptr; });
    stopped = false;
    failed.clear();
    reached.clear();
    uploadYesToAll = checkInYesToAll = false;
    sessionGone = false;
    const bool committed = steps(choice);
    if (abortPoint())
        cancelledBox();
    return committed && !stopped;
}

void CommitProcedure::cancelledBox()
{
    const QString text =
        reached.isEmpty()
            ? tr("The commit was cancelled. Nothing of it had reached Velkor: the configuration there was left as it "
                 "was.")
            : tr("The commit was cancelled; no step of it was started after that.\n\nDone on Velkor before: %1.")
                  .arg(reached.join(QStringLiteral("; ")));
    redLine(richEscaped(text));
    ask(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, true);
}

bool CommitProcedure::steps(const CommitChoice &choice)
{
    // A check-in, a generator or an apply still running (a session lost, a client gone) must
    // not get a second one beside it: they write the same revisions and system files.
    const QString refusal = refusalBeside();
    if (!refusal.isEmpty()) {
        redLine(richEscaped(refusal));
        ask(QMessageBox::Warning, refusal, QMessageBox::Ok, QMessageBox::Ok, true);
        return false;
    }
    if (!uploadBesideAsked(choice.configPath))
        return false;
    if (CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS")) && !checkLock(choice.configPath))
        return false;
    if (abortPoint())
        return false;

    // A character the appliance cannot hold is refused here, before anything is uploaded.
    message = StringInputDialog::getText(parent, tr("RCS Log Message"), tr("RCS Log Message:"), QString(), 0, 1,
                                         [](const QString &typed) {
                                             return unsendableTextRefusal(tr("The RCS Log Message"), typed);
                                         });
    if (message.isNull()) {
        log->append(canceledLine);
        ask(QMessageBox::Critical, tr("Check-in of the new configuration to the RCS system was cancelled by the user."),
            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    message = checkInMessage(message);

    auto errorEnd = [this](const QString &text) {
        log->append(failedLine);
        ask(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    };

    // The configuration file.
    log->append(tr("Saving configuration to temporary file..."));
    processEventsOwned(this);
    const QString temporary = saveTree ? saveTree() : QString();
    if (temporary.isEmpty()) {
        // The saver has told the user why.
        log->append(failedLine);
        return false;
    }
    log->append(okLine);
    if (abortPoint() || keepsRemoteChanges(choice.configPath, true, false)) {
        QFile::remove(temporary);
        if (stopped || sessionGone)
            return false;
        return errorEnd(tr("The configuration on Velkor was left as it is."));
    }
    log->append(markup(tr("Uploading configuration file to Velkor (remote filename %1)...")
                           .arg(richEscaped(choice.configPath))));
    processEventsOwned(this);
    if (abortPoint()) {
        QFile::remove(temporary);
        return false;
    }
    QString why;
    bool unsure = false;
    QByteArray sent;
    {
        QFile source;
        QString unread;
        if (openRegularFile(source, temporary, QIODevice::ReadOnly, &unread))
            sent = source.readAll();
    }
    const bool uploaded = files->uploadFile(temporary, choice.configPath, &why, &unsure);
    QFile::remove(temporary);
    if (unsure)
        reached << tr("the upload may have replaced the configuration (its end was not seen)");
    if (uploaded) {
        log->append(okLine);
        reached << tr("the configuration was uploaded");
        // A cancel during the upload came too late to keep it: nothing after it runs.
        if (abortPoint())
            return false;
        log->append(tr("Checking in the configuration..."));
        if (checkIn(choice.configPath, message, &sent, choice.generate ? choice.configPath : QString())) {
            reached << tr("it was checked in");
            // Another client's revision is not this commit's to claim.
            if (choice.generate && !readBackFailure.isEmpty() && !readBackUnknown)
                markUngenerated(files->connection(), choice.configPath, QByteArray());
            if (!readBackFailure.isEmpty()) {
                // Nothing is generated from a text that is not the one committed.
                log->append(failedLine);
                if (readBackUnknown)
                    readBackFailure += tr("\n\nThe configuration was uploaded and checked in; it was not generated, "
                                          "and no system was applied.");
                tellReadBack();
                return false;
            }
        } else {
            if (abortPoint() || sessionGone)
                return false;
            const QString text = tr("Failed to check in the configuration to the RCS system.");
            if (ask(QMessageBox::Warning,
                    tr("Failed to check in the configuration to the RCS system. Do you want to continue without "
                       "successfull check-in?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return errorEnd(text);
            redLine(text);
            failed << text;
        }
    } else {
        if (abortPoint())
            return false;
        // pscp's own words (a refused host key, a full disk) say why.
        const QString reason = why.isEmpty() ? QString() : QStringLiteral("\n\n") + why;
        const QString text = tr("Failed to upload the configuration to Velkor.");
        redLine(richEscaped(text + reason));
        if (ask(QMessageBox::Warning,
                tr("Failed to upload the configuration. Do you want to continue with the commit?") + reason,
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true) != QMessageBox::Yes) {
            log->append(failedLine);
            ask(QMessageBox::Critical, text + reason, QMessageBox::Ok, QMessageBox::Ok, true);
            return false;
        }
        failed << text + reason;
    }
    log->append(okLine);
    if (abortPoint())
        return false;

    // Shared files.
    QStringList notUploaded;
    for (const QString &path : choice.sharedFiles) {
        if (!sharedFile(path)) {
            if (stopped || sessionGone)
                return false;
            if (!errorText.isEmpty())
                return errorEnd(errorText);
            notUploaded << path;
        }
    }
    // Changes that did not reach the appliance (a failed upload, a changed file no
    // section names) keep their local copies for the next commit and are reported; the
    // cache goes only when nothing of it is left to send.
    QStringList unlisted;
    for (const QString &path : files->modifiedFiles())
        if (path != choice.configPath && !choice.sharedFiles.contains(path) && !choice.discarded.contains(path))
            unlisted << path;
    if (!notUploaded.isEmpty())
        failed << tr("Not uploaded: %1").arg(notUploaded.join(QStringLiteral(", ")));
    if (!unlisted.isEmpty())
        failed << tr("Kept, named by no shared-file section: %1").arg(unlisted.join(QStringLiteral(", ")));
    if (notUploaded.isEmpty() && unlisted.isEmpty())
        files->clear();
    if (abortPoint())
        return false;

    if (!choice.generate) {
        finalBox(tr("The configuration has been successfully uploaded to Velkor."));
        return failed.isEmpty();
    }
    log->append(tr("Generating the configuration..."));
    processEventsOwned(this);
    const int generated =
        runChange(generateForm(choice.configPath));
    if (abortPoint() || sessionGone)
        return false;
    if (generated != 0)
        return errorEnd(tr("Failed to generate the configuration"));
    markUngenerated(files->connection(), choice.configPath, QByteArray());
    log->append(okLine);
    reached << tr("the configuration was generated");

    if (!choice.apply) {
        finalBox(tr("The configuration has been successfully uploaded to Velkor and generated."));
        return failed.isEmpty();
    }
    QStringList applied;
    QStringList notApplied;
    for (const QString &system : choice.systems) {
        log->append(markup(tr("Applying the configuration for system %1").arg(richEscaped(system))));
        for (;;) {
            QStringList output;
            if (runChange(applyForm(system), &output) == 0) {
                applied << system;
                log->append(okLine);
                reached << tr("system %1 was applied").arg(system);
                break;
            }
            // Retry is only for an apply that exited non-zero: one whose end was lost may run on.
            if (abortPoint() || sessionGone)
                return false;
            const int answer = ask(QMessageBox::Warning,
                                   tr("Velkor GUI failed to apply system %1!\n\n").arg(system) +
                                       output.join(QStringLiteral("\n")),
                                   QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Abort, QMessageBox::Retry,
                                   true);
            if (answer == QMessageBox::Retry) {
                redLine(tr("Failed to apply system %1, retrying...").arg(richEscaped(system)));
                continue;
            }
            if (answer == QMessageBox::Ignore) {
                redLine(tr("Failed to apply system %1, skipping this system.").arg(richEscaped(system)));
                notApplied << system;
                break;
            }
            redLine(tr("Failed to apply system %1, aborting rest of the commit.").arg(richEscaped(system)));
            return false;
        }
    }
    if (!notApplied.isEmpty())
        failed << tr("Not applied: %1").arg(notApplied.join(QStringLiteral(", ")));
    if (abortPoint())
        return false;
    if (choice.saveDefault)
        QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
            .setValue(QStringLiteral("commit/synchronization"), choice.synchronization);

    QString sentence;
    if (choice.synchronization == 2 || !synchronize) {
        sentence = tr("No synchronization task was performed, you may want to reload some system components so that "
                      "the changes made will take effect.");
    } else {
        const int preset = choice.synchronization == 0 ? 2 : choice.synchronization == 1 ? 3 : 1;
        QStringList systems = applied;
        if (systems.isEmpty() && !choice.connectedSystem.isEmpty())
            systems << choice.connectedSystem;
        synchronize->setCommitFailures(failed);
        const int synchronized = synchronize->exec(parent, files->connection(), systems, preset, true);
        sentence = synchronized == 1 ? tr("Synchronization with the configuration was successfully performed.")
                   : synchronized == 2
                       ? tr("No synchronization task was performed, you may want to reload some system components so "
                            "that the changes made will take effect.")
                       : tr("Synchronization was not performed correctly, please do it later so that the changes "
                            "made will take effect.");
    }
    finalBox(tr("The configuration has been successfully uploaded to Velkor, generated and applied. ") + sentence);
    return failed.isEmpty();
}


// A change made on the appliance since this editor's reference (what it downloaded, or
// last uploaded itself) would be overwritten unseen: its difference is shown and the
// user decides. True when the commit must leave the file alone.
bool CommitProcedure::keepsRemoteChanges(const QString &path, bool configuration, bool secret)
{
    const RemoteFilesManager::Reference *reference = files->reference(path);
    if (!reference)
        return false;
    const QString f = shellQuotePath(path);
    SSHTaskEnBlock digest(QString(), QStringLiteral("if [ -e %1 ]; then md5 -q %1; else echo absent; fi").arg(f),
                          nullptr, false);
    digest.exec(files->connection());
    if (abortPoint())
        return true;
    if (!digest.exited()) {
        // Only a look: nothing was changed, and nothing is sent after it.
        sessionGone = true;
        const QString text = tr("The connection to Velkor was lost while Velkor GUI looked whether %1 was changed "
                                "there. It was not uploaded, and the commit ends here.")
                                 .arg(path);
        redLine(richEscaped(text));
        ask(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok, true);
        return true;
    }
    const QString answer = digest.output().value(0).trimmed();
    const bool absentNow = digest.resultCode == 0 && answer == QLatin1String("absent");
    if (digest.resultCode == 0 && (reference->absent ? absentNow : reference->digests.contains(answer.toUtf8())))
        return false;
    QString difference;
    if (secret) {
        difference = tr("The file holds a private key: its contents are not shown.");
    } else if (absentNow) {
        difference = tr("The file is no longer on Velkor.");
    } else {
        RemoteFile now(path, files->connection(), QString(), nullptr, QFileInfo(path).fileName(), 1, 1, false, true);
        if (now.fetchFailed()) {
            difference = tr("The file cannot be read on Velkor: %1").arg(now.failureText());
        } else {
            const QByteArray text = now.data();
            // Where the head revision is the reference's (a check-in of this editor's text
            // that ended unseen, its session lost or the commit cancelled; another's of the
            // same text), RCS says what that check-in left in the file: only a change to it counts.
            std::optional<QByteArray> expected;
            if (!reference->absent) {
                const std::optional<QByteArray> stored =
                    headRevision(files->connection(), path, QStringLiteral("-ko"), nullptr);
                expected = headAsCheckedIn(files->connection(), path);
                if (expected && !(stored && *stored == reference->text) && *expected != reference->text)
                    expected.reset();
            }
            if (abortPoint())
                return true;
            const Difference lines = expected ? Difference(*expected, text, false) : Difference(reference->text, text);
            if (!reference->absent && lines.none()) {
                if (expected)
                    files->takeCheckedIn(path, text);
                else
                    files->acceptRewrite(path, QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
                return false;
            }
            difference = lines.text();
        }
    }
    const QString what = configuration ? tr("The configuration %1").arg(path) : tr("The file %1").arg(path);
    redLine(richEscaped(tr("%1 on Velkor was changed since it was downloaded.").arg(what)));
    QMessageBox box(QMessageBox::Warning, title,
                    tr("%1 on Velkor was changed since it was downloaded (by hand or by another program). The "
                       "commit overwrites these changes.\n\nDo you want to overwrite them?")
                        .arg(what),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(difference);
    return execOwned(box) != QMessageBox::Yes;
}

bool CommitProcedure::sharedFile(const QString &path)
{
    errorText.clear();
    log->append(markup(tr("Checking original file %1 for correct check-in in the RCS system.").arg(richEscaped(path))));
    bool privateKey = false;
    if (RemoteFile *copy = files->contains(path) ? files->file(path, true) : nullptr) {
        const FileRights *rights = copy->rights();
        privateKey = copy->data().contains("PRIVATE KEY-----") ||
                     (rights && rights->mode.endsWith(QLatin1String("00")));
    }
    if (keepsRemoteChanges(path, false, privateKey)) {
        if (stopped || sessionGone)
            return false;
        // Not uploaded: the local change stays for a later commit, and the end says so.
        redLine(richEscaped(tr("The file %1 on Velkor was left as it is.").arg(path)));
        return false;
    }
    const int code = runChange(preCheckForm(path, privateKey));
    if (abortPoint() || sessionGone)
        return false;
    if (code != 0) {
        QString question, kind;
        if (code == 1) {
            question = tr("Original content of file %1 differs from the one stored in the RCS! \nDo you want to "
                          "check-in the original contents of file %1 into the RCS system?")
                           .arg(path);
            kind = tr("RCS Log Message");
        } else {
            question = (code == 2 ? tr("File %1 is not stored in the RCS system! \n")
                                  : tr("File %1: unknown error in the RCS system! \n"))
                           .arg(path) +
                       tr("Do you want to set the initial RCS description of file %1?").arg(path);
            kind = tr("RCS Initial Description");
        }
        redLine(richEscaped(question));
        if (ask(QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, true) ==
            QMessageBox::Yes) {
            QString text = StringInputDialog::getText(parent, kind + tr(" of ") + path, kind + QStringLiteral(":"),
                                                      QString(), 0, 1, [kind](const QString &typed) {
                                                          return unsendableTextRefusal(tr("The ") + kind, typed);
                                                      });
            if (!text.isNull()) {
                if (text.trimmed().isEmpty())
                    text = tr("No ") + kind + tr(" given");
                checkIn(path, text, nullptr);
            }
        }
        if (abortPoint() || sessionGone)
            return false;
    }
    log->append(tr("Uploading file..."));
    const QString continueText =
        tr(" Do you want to continue with the commit?<br><br><b>Yes</b> to continue with commiting other files and "
           "the configuration.<br><b>Yes to All</b> to continue and never ask again<br><b>No</b> to stop commiting "
           "the configuration.");
    const int buttons = QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No;
    const QString shown = richEscaped(path);
    QString why;
    if (files->commitFile(path, &why)) {
        reached << tr("file %1 was uploaded").arg(path);
        if (stamp)
            stamp(path);
        const RemoteFilesManager::Reference *reference = files->reference(path);
        const QByteArray uploaded = reference && !reference->absent ? reference->text : QByteArray();
        const bool checkedIn = checkIn(path, message, reference && !reference->absent ? &uploaded : nullptr);
        if (checkedIn && !readBackFailure.isEmpty()) {
            if (privateKey)
                readBackDifference.clear();
            tellReadBack();
            failed << readBackFailure;
        } else if (!checkedIn) {
            if (abortPoint() || sessionGone)
                return false;
            const QString text = tr("RCS checkin FAILED!");
            if (!checkInYesToAll) {
                const int answer =
                    ask(QMessageBox::Warning,
                        tr("Failed to checkin file <em>%1</em> into the RCS system.").arg(shown) + continueText,
                        buttons, QMessageBox::Yes);
                if (answer != QMessageBox::Yes && answer != QMessageBox::YesToAll) {
                    errorText = text;
                    return false;
                }
                checkInYesToAll = answer == QMessageBox::YesToAll;
            }
            redLine(text);
            failed << tr("Not checked in: %1").arg(path);
        }
    } else {
        if (abortPoint())
            return false;
        const QString text = tr("Uploading FAILED!");
        const QString reason = why.isEmpty() ? QString() : QStringLiteral("<br><br>") + richEscaped(why);
        if (!why.isEmpty())
            redLine(richEscaped(why));
        if (!uploadYesToAll) {
            const int answer =
                ask(QMessageBox::Warning, tr("Failed to upload file %1.").arg(shown) + reason + continueText, buttons,
                    QMessageBox::Yes);
            if (answer != QMessageBox::Yes && answer != QMessageBox::YesToAll) {
                errorText = text;
                return false;
            }
            uploadYesToAll = answer == QMessageBox::YesToAll;
        }
        redLine(text);
        log->append(okLine);
        return false;
    }
    log->append(okLine);
    return true;
}

void CommitProcedure::finalBox(const QString &success)
{
    if (failed.isEmpty()) {
        ask(QMessageBox::Information, success, QMessageBox::Ok, QMessageBox::Ok, true);
        return;
    }
    ask(QMessageBox::Warning,
        tr("The commit went on past failures:\n") + failed.join(QStringLiteral("\n")), QMessageBox::Ok,
        QMessageBox::Ok, true);
}
