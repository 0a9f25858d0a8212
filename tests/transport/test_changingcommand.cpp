// Which command lines change the appliance, and the check that the client sends none of them
// past its door: every place in the sources that builds a plain task, or hands a command to
// a runner that builds one, is read with the literals that make its command.
#include "gui/transport/boundedread.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The calls that send their command as a plain task (or make one that is sent later), and the
// console the client types a command of its own into.
const QStringList plainRunners{
    QStringLiteral("SSHTaskEnBlock"), QStringLiteral("SSHTaskCommand"), QStringLiteral("SSHTask"),
    QStringLiteral("runCommand"),     QStringLiteral("setCommand"),     QStringLiteral("SSHSingleCommand"),
    QStringLiteral("queue"),          QStringLiteral("runListing"),     QStringLiteral("runRead"),
    QStringLiteral("openConsole")};

// Words of the calls that name no command.
const QStringList ignoredNames{QStringLiteral("QString"), QStringLiteral("QStringLiteral"), QStringLiteral("QStringList"),
                               QStringLiteral("this"),    QStringLiteral("nullptr"),        QStringLiteral("true"),
                               QStringLiteral("false"),   QStringLiteral("arg"),            QStringLiteral("tr"),
                               QStringLiteral("new"),     QStringLiteral("const"),          QStringLiteral("QLatin1String"),
                               QStringLiteral("shellQuote"), QStringLiteral("shellQuotePath"), QStringLiteral("SLOT"),
                               QStringLiteral("parent"),  QStringLiteral("relayTarget"),    QStringLiteral("relay"),
                               QStringLiteral("binary")};

// Gives the text of the double-quoted literals in TEXT, joined by blanks; what stands outside the
// quotes is dropped. Escapes stay as the source writes them. From `"uvo restart " + name + " now"`
// come the words uvo, restart and now, which is enough to judge the command although the value of
// name is unknown.
QString literalsIn(const QString &text)
{
    // A backslash takes the next character with it, so an escaped quote does not end the literal:
    // `"echo \"a\" b"` is one literal and not two.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList found;
    QRegularExpressionMatchIterator it = literal.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found.join(QLatin1Char(' '));
}

// From an opening parenthesis, the text up to its match.
QString argumentsFrom(const QString &text, qsizetype open)
{
    // The opening parenthesis itself raises the depth from 0 to 1, so OPEN must point at it. In
    // `(a, g(b), c)` the depth goes 1, 2, 1, 0, and the text returned is `a, g(b), c`.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside a literal only its end matters. A parenthesis there, as in the command `"(touch
        // x"`, must not change the depth, or the call would seem to end too early or too late.
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    // No match was found before the text ended: all that is left is taken as the arguments, so the
    // literals in it are still read.
    return text.mid(open + 1);
}

// The places in TEXT where a plain runner is given a command that changes the appliance:
// the call's own literals, and those of the variables it is given, where they were made in
// the lines before.
QStringList bypasses(const QString &file, const QString &text)
{
    QStringList found;
    // A runner's name, then perhaps a star and a variable's name, then the parenthesis. This takes
    // `runCommand(`, `SSHTaskEnBlock task(` and `new SSHTask(` alike. The blanks may be absent, so
    // a longer name that begins with a runner's name matches too.
    static const QRegularExpression call(
        QStringLiteral("\\b(%1)\\s*(\\*\\s*)?(\\w+\\s*)?\\(").arg(plainRunners.join(QLatin1Char('|'))));
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*\\b"));
    QRegularExpressionMatchIterator it = call.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The pattern ends with the parenthesis, so the last character matched is where
        // argumentsFrom() has to start.
        const qsizetype open = match.capturedEnd() - 1;
        // A declaration or a definition of the runner itself is not a use.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
        // What stands on the call's own line ahead of it. On the first line lastIndexOf() gives
        // -1, and the 1 added makes that the start of the text.
        const QString before = text.mid(lineStart, match.capturedStart() - lineStart);
        if (before.contains(QLatin1String("::")) || before.trimmed().startsWith(QLatin1String("//")))
            continue;
        const QString arguments = argumentsFrom(text, open);
        // The literals written in the call itself come first; those of its variables are added
        // behind them below.
        QString words = literalsIn(arguments);
        // The variables it is given, wherever the file makes them: a command built in one
        // function and sent in another is read too.
        QRegularExpressionMatchIterator names = identifier.globalMatch(arguments);
        // The names are looked for in the whole argument text, the words inside its literals
        // included. Such a word adds something only if the file also assigns to a variable of that
        // name.
        while (names.hasNext()) {
            const QString name = names.next().captured(0);
            // Without this, common words such as parent or binary would pull in literals from
            // assignments that have nothing to do with the command.
            if (ignoredNames.contains(name))
                continue;
            // An assignment, an append, a brace initialiser or a stream into the name, up to the
            // next semicolon. A name is made of word characters only, so it can go into the
            // pattern unescaped. One step is followed: variables used on the right-hand side are
            // not looked up in turn.
            const QRegularExpression made(QStringLiteral("\\b%1\\s*(=|\\+=|\\{|<<)([^;]*);").arg(name));
            QRegularExpressionMatchIterator assignments = made.globalMatch(text);
            // The semicolon sets each assignment's literals apart as a command of their own. With
            // `ls` in the call and `cmd = "rm -f x";` elsewhere, the words become `ls ; rm -f x`,
            // and rm is judged as a program rather than as an argument of ls.
            while (assignments.hasNext())
                words += QStringLiteral(" ; ") + literalsIn(assignments.next().captured(2));
        }
        // The words are judged as one command line, so a call is reported at most once, however
        // many of its parts change something.
        if (isChangingCommand(words)) {
            const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            // The words are filled in last, so a placeholder such as %1 inside a command is left
            // as it stands and is not taken for one of the report's own.
            found << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(words.simplified());
        }
    }
    return found;
}

QStringList bypassesUnder(const QString &root)
{
    QStringList found;
    // Sources and headers both, as a call may stand in an inline function. The folders below ROOT
    // are walked too.
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The door and the transport beneath it.
        if (path.endsWith(QLatin1String("/changingcommand.cpp")) || path.endsWith(QLatin1String("/lostcommand.cpp")) ||
            path.endsWith(QLatin1String("/sshtask.cpp")) || path.endsWith(QLatin1String("/sshtask.h")) ||
            path.endsWith(QLatin1String("/sshconnection.cpp")) || path.endsWith(QLatin1String("/sshconnection.h")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // ROOT has to come without a slash at its end: the 1 added drops the slash after it. With
        // the root /src/gui, the path /src/gui/a/b.cpp is reported as a/b.cpp.
        found << bypasses(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
    }
    return found;
}

// The places in TEXT where a read's output is used with no look at its end before: a read
// task's output() (of one made in the file, or a member) where nothing since the task was
// made, or since the function began, asks whether it exited.
QStringList unendedReads(const QString &file, const QString &text)
{
    QStringList found;
    // The ways a task is made: `SSHTaskEnBlock usage(...)`, `auto *read = runRead(...)`, `new
    // SSHTaskEnBlock` or make_unique after an equals sign. The one group captured is the
    // variable's name, which is compared with the name at the use.
    static const QRegularExpression made(QStringLiteral(
        "(?:SSHTaskEnBlock\\s*\\*?\\s*|auto\\s*\\*?\\s*|std::unique_ptr<SSHTaskEnBlock>\\s*)(\\w+)\\s*(?:[({]|=\\s*(?:new\\s+SSHTaskEnBlock|runRead|std::make_unique<SSHTaskEnBlock>))"));
    // The name straight before output() is captured, whether it is reached by a dot or an arrow.
    // The parentheses must be empty.
    static const QRegularExpression use(QStringLiteral("\\b(\\w+)\\s*(?:\\.|->)\\s*output\\s*\\(\\s*\\)"));
    QRegularExpressionMatchIterator it = use.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        // From the function's start (a line that opens at the left margin) or the task's making.
        qsizetype from = text.lastIndexOf(QStringLiteral("\n{"), match.capturedStart());
        // Only what stands before the use is searched, so a task made further down under the same
        // name does not count.
        QRegularExpressionMatchIterator makings = made.globalMatch(text.left(match.capturedStart()));
        bool isTask = false;
        while (makings.hasNext()) {
            const QRegularExpressionMatch making = makings.next();
            // FROM starts at the function's opening brace, which leaves out tasks of the same name
            // in earlier functions. It then moves on with each match, so it ends at the last
            // making before the use: a look at an earlier task says nothing about one made after
            // it.
            if (making.captured(1) == name && making.capturedStart() >= from) {
                from = making.capturedStart();
                isTask = true;
            }
        }
        // The stretch in which a look must be found. A name not made in it still counts as a task
        // if exec() is called on it here, or if it stands in one statement with a task type
        // anywhere in the file. That last search takes the whole text because a member is made in
        // another function.
        const QString before = text.mid(from, match.capturedStart() - from);
        // Only tasks: a CommandEnd's output is had with its end already.
        if (!isTask && !QRegularExpression(QStringLiteral("\\b%1\\s*(?:\\.|->)\\s*exec\\s*\\(").arg(name))
                            .match(before).hasMatch()
            && !QRegularExpression(QStringLiteral("(SSHTaskEnBlock|SSHTaskCommand)\\b[^;]*\\b%1\\b").arg(name))
                    .match(text).hasMatch())
            continue;
        // What counts as asking for the end. `if (!read->exited()) return;` ahead of
        // `read->output()` is enough, while `read->exec();` alone is not. Of the tests on
        // resultCode, only the comparison with 0 by == is known here, so another way of asking has
        // to be added to this pattern.
        static const QString look = QStringLiteral(
            "\\b%1\\s*(?:\\.|->)\\s*(?:exited\\s*\\(|runEnd\\s*\\(|connectionLost\\b|resultCode\\s*==\\s*0)");
        if (QRegularExpression(look.arg(name)).match(before).hasMatch())
            continue;
        const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
        // The use is reported as it was matched, for example `read->output()`, and the test over
        // the samples looks for exactly that text.
        found << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(match.captured(0));
    }
    return found;
}

QStringList unendedReadsUnder(const QString &root)
{
    QStringList found;
    // Only the .cpp files are read here, unlike in bypassesUnder(), which takes the headers too.
    QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The task itself.
        if (path.endsWith(QLatin1String("/sshtask.cpp")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        found << unendedReads(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for the slot named without it. Two kinds of test stand together: those
// that put single command lines to the classifiers, and those that scan source folders, where each
// scan of the client has a partner that proves the scanner on samples with known findings.
class TestChangingCommand : public QObject
{
    Q_OBJECT

private slots:
    void classifies_data();
    void classifies();
    void theCheckFindsAWindowWrittenTheOldWay();
    void noChangeIsSentPastTheDoor();
    void knownReads_data();
    void knownReads();
    void aChangeReadsNoFilePlainly();
    void theReadCheckFindsAWindowWrittenTheOldWay();
    void noReadIsUsedBeforeItsEnd();
};

void TestChangingCommand::classifies_data()
{
    // The column names and types must be the same as in the QFETCH lines of classifies(), which
    // finds its values by them.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("changes");
    // Many rows stand in pairs that differ in one detail, to pin down what decides. `sysmgr -b
    // backup 2` changes and `sysmgr -b backups` does not; touch changes, but not with -c; `echo
    // '0'` piped into oobctl changes and `echo '?'` does not. Others show that quoted text is only
    // a word, as in `echo 'rm -rf /' | cat`, and that sending output to /dev/null or to another
    // descriptor is no change, while `> /tmp/y` is.
    const QList<QPair<const char *, bool>> table{
        {"sysmgr -b backup 2", true},
        {"sysmgr -b install -n 1 'img'", true},
        {"sysmgr -b applycfg 1", true},
        {"sysmgr -b upgradecfg 1", true},
        {"sysmgr -b delimg a b", true},
        {"sysmgr -b resolve 1", true},
        {"sysmgr -b backups", false},
        {"sysmgr -b images && echo '' && ls /data/dist", false},
        {"sysmgr checkcfg", false},
        {"bootmgr", false},
        {"bootmgr -d 1", true},
        {"bootmgr -2 'new title'", true},
        {"cml -s -f /usr/local/velkor/conf/velkor.cml", true},
        {"cml -L -f x", true},
        {"cml -l -f x", true},
        {"cml -u -f x", true},
        {"cml -c x", false},
        {"uvo restart 'ftp'", true},
        {"uvo -v", false},
        {"uvo ps ftp 2>/dev/null", false},
        {"uvo monitor -c x ftp 2>&1", false},
        {"uvo af blacklist flush", true},
        {"uvo af blacklist show 2>/dev/null", false},
        {"uvo cluster take 1", true},
        {"uvo cluster status", false},
        {"uvo kavhttpd-update-bases", true},
        {"uvo rur xmlgen 7 2>&1", true},
        {"reporter_stats -v -d `date -v +1d +\"%Y-%m-%d\"`", true},
        {"uvo kill -9 123", true},
        {"ls -la /tmp; rm -f /tmp/x", true},
        {"touch -c /tmp/x", false},
        {"touch /tmp/x", true},
        {"/bin/mv a b", true},
        {"echo 'rm -rf /' | cat", false},
        {"cat x > /tmp/y", true},
        {"grep x y 2>/dev/null >&2", false},
        {"openssl dhparam -out /tmp/dh 2048", true},
        {"openssl x509 -noout -in c", false},
        {"mkcert.sh -r x", true},
        {"pfctl -t blocklist -T flush", true},
        {"pfctl -s rules", false},
        {"rlog -h x", false},
        {"md5 -q /etc/x", false},
        {"reboot", true},
        {"ps -axww -o pid= -o command=", false},
        {"mount", false},
        {"mount /dev/ad0s2a /mnt", true},
        {"rmuser -y gui_123", true},
        {"if id keygen >/dev/null 2>&1; then rmuser -y keygen; fi", true},
        {"while read l; do echo \"$l\"; done < x", false},
        {"if [ -e x ]; then cat x; else echo none; fi", false},
        {"ls -la '/tmp/it'\\''s>old/'", false},
        {"cat \"a > b\" 'c >> d'", false},
        {"chgrp 'wheel' '/etc/x'", true},
        {"sh -c 'ls /tmp'", true},
        {"uvo af unblock '10.0.0.1'", true},
        {"service kavhttpd onebases_redownload", true},
        {"for id in A1 ; do postsuper -c '/etc/postfix' -d \"$id\" ; done", true},
        {"for id in A1 ; do postqueue -c '/etc/postfix' -i \"$id\" ; done", true},
        {"echo '0' | oobctl -f '/etc/oob.conf'", true},
        {"echo '?' | oobctl -f '/etc/oob.conf' 2>/dev/null", false},
        {"service kavhttpd onebases_last_update", false},
        {"dd if='/d/p' bs=65536 2>/dev/null | head -c 9 | wc -c", false},
        {"dd if=/dev/zero of=/data/x bs=1m", true},
        {"dd if=/d/p bs=1 conv=notrunc", true},
        {"uvo -c ; if [ -f /usr/local/velkor/bin/zevci ] ; then echo 'CAPA + ZEVCI' ; fi; if [ -e '/velkor_system_id' ] && [ ! -f '/velkor_system_id' ]; then echo velkor-fetch-not-regular; exit 1; fi; if [ -f '/velkor_system_id' ] && [ \"$(dd if='/velkor_system_id' bs=65536 2>/dev/null | head -c 4097 | wc -c)\" -gt 4096 ]; then echo velkor-fetch-too-large; exit 1; fi; cat '/velkor_system_id' | head -c 4097; velkor_read=${PIPESTATUS[0]}; echo; [ \"$velkor_read\" = 0 ] || [ \"$velkor_read\" = 141 ]; hostname; service zidur enabled; id", false},
    };
    // The command line serves as the row's name as well, so a failure names the command that was
    // judged wrongly.
    for (const auto &[line, changes] : table)
        QTest::newRow(line) << QString::fromLatin1(line) << changes;
}

void TestChangingCommand::classifies()
{
    QFETCH(QString, line);
    QFETCH(bool, changes);
    QCOMPARE(isChangingCommand(line), changes);
}

// Proves the scanner itself. The next test passes when nothing is found, and a scanner that had
// stopped matching would find nothing either; here it must find the samples.
void TestChangingCommand::theCheckFindsAWindowWrittenTheOldWay()
{
    // VELKOR_SOURCE_DIR has to be a string literal, since it is joined with the path beside it at
    // compile time.
    const QStringList found = bypassesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/transport/bypass"));
    // The count is exact, so a sample missed and a harmless one reported both fail. The message
    // lists what was found.
    QVERIFY2(found.size() == 4, qPrintable(found.join(QLatin1Char('\n'))));
    QVERIFY(found.filter("reporter_stats").size() == 1);
    QVERIFY(found.filter("uvo restart").size() == 1);
    QVERIFY(found.filter("sysmgr -b delimg").size() == 1);
    // The placeholder is still in the words: the command is judged before arg() would put in the
    // number, and that is enough to know it for a change.
    QVERIFY(found.filter("sysmgr -b backup %1").size() == 1);
}

void TestChangingCommand::noChangeIsSentPastTheDoor()
{
    // The places are printed before the check, because QVERIFY2 leaves the function when it fails;
    // one run then shows them all.
    const QStringList found = bypassesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/gui"));
    for (const QString &place : found)
        qWarning("Sent past the door: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a command that changes the appliance is sent past the door (see above)");
}

// The closed list of reads: what the client sends plainly, names holding quotes and shell
// characters read as words, and the changes it sends through the door refused as plain tasks.
void TestChangingCommand::knownReads_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("reads");
    // This is not the first table turned round. `sysmgr checkcfg` and `unknownprogram` are false
    // here, though the first of them is no change in the other table either: a line must be known
    // to read, not merely fail to look like a change. The same program can fall on both sides:
    // `sed -n '$p'` reading a pipe passes, `sed -n 1p /etc/x` names a file and does not; `date`
    // alone reads, while with a number it sets the clock.
    const QList<QPair<const char *, bool>> table{
        {"sysmgr", true},
        {"sysmgr -b backups", true},
        {"sysmgr -b images && echo '' && ls /data/dist", true},
        {"bootmgr", true},
        {"bootmgr | sed -n 's/^F\\{0,1\\}1: \\{0,1\\}//p'", true},
        {"md5 -q '/usr/local/velkor/conf/velkor.cml'", true},
        {"stat -f '%Su%n%Sg%n%Sp' '/etc/x'", true},
        {"[ -e '/etc/x' ]", true},
        {"LANG=C LC_ALL=C ls -1dB '/tmp/it'\\''s>old'", true},
        {"ls -la '/tmp/it'\\''s>old/'", true},
        {"ls \"/tmp/a;rm -rf b\"", true},
        {"cat '/tmp/x > y' 2>/dev/null", false},
        {"f='/a'; if [ -L \"$f\" ]; then r=$(realpath \"$f\") && ls -1dB \"$r\" || exit 3; fi", true},
        {"ps -axww -o pid= -o command=", true},
        {"rlog -h '/etc/x'", true},
        {"cml -c -f '/usr/local/velkor/conf/velkor.cml'", true},
        {"df -k '/data'", true},
        {"uvo ps ftp 2>/dev/null", true},
        {"uvo af blacklist show 2>/dev/null", true},
        {"echo '?' | oobctl -f '/etc/oob.conf' 2>/dev/null", true},
        {"postqueue -c '/etc/postfix' -p 2>/dev/null | parse-postqueue 2>/dev/null", true},
        {"service kavhttpd onebases_date 2>/dev/null", true},
        {"openssl x509 -noout -in c", true},
        {"file_in_sync '/usr/local/velkor/conf/RCS/velkor.cml,v'", true},
        // The polls and probes of the windows, as they send them.
        {"hostname -s && uvo showapp 2>/dev/null && echo '' && uvo ps 2>/dev/null && echo '' && ifconfig", true},
        {"hostname; uvo showapp -o PRTY,NAME,PROG,TYPE,PARM,TAGS,STAT; uvo ps 2>/dev/null; ifconfig; pfctl -s info | head -n 1; uptime; service kavhttpd onebases_last_update", true},
        {"uvo -c ; if [ -f /usr/local/velkor/bin/zevci ] ; then echo 'CAPA + ZEVCI' ; fi; hostname; id -u", true},
        {"hostname -b x", false},
        {"echo \"<b>date:</b>\"; date; echo ; echo \"<b>df -hi:</b>\"; df -hi; echo; echo \"<b>netstat -m:</b>\"; netstat -m; echo ; echo \"<b>netstat -f link -i:</b>\";netstat -f link -i; echo; echo \"<b>uptime:</b>\";uptime", true},
        {"uvo monitor | grep -E '^[^ ]+ [^ ]+$'", true},
        {"echo \"<b>birdc show ospf</b>\"; echo ; birdc show ospf", true},
        {"find -L /data/statistics/ \\( -name '*.html' -o -name '*.xhtml' \\) -mindepth 3 -maxdepth 3 -exec env LANG=C LC_ALL=C ls -1dB {} + | sort -r", true},
        {"hostname; . /etc/.velkor-apply.conf 2>/dev/null && echo $SYSTEM_NAME", false},
        {"[ -e /var/run/doderoz.status ] && perl -lne 'next unless $. == 2; chomp; print qq($_)' /var/run/doderoz.status", false},
        {"uvo -c ; if [ -f /usr/local/velkor/bin/zevci ] ; then echo 'CAPA + ZEVCI' ; fi; hostname; service zidur enabled; id", true},
        {"co -q -p1.9 '/usr/local/velkor/conf/velkor.cml' 2>/dev/null", true},
        {"(touch -c '/data/x'; rcsdiff '/data/x') >/dev/null 2>&1", true},
        // A file's content is read only through the bounded read: the programs that print a
        // file, an input from one, a file sourced, are refused naming it; reading their input is not.
        {"cat '/d/p' | head -c 9", false},
        {"tail +2 /data/var/db/af/threats/QRT_Velkor_Rules.csv 2>/dev/null", false},
        {"tail -f /var/log/messages | grep --line-buffered -e x", false},
        {"head -c 4096 /data/restore/resolve 2>/dev/null | grep -m 1 -F '# '; true", false},
        {"sed -n 1p /etc/x", false},
        {"sed -n -f /tmp/script", false},
        {"awk '{ print $1 }' /etc/x", false},
        {"awk -f /tmp/program", false},
        {"perl /tmp/script.pl", false},
        {"gzcat /var/log/velkor.0.gz", false},
        {"while read l; do echo \"$l\"; done < /etc/x", false},
        {"source /etc/.velkor-apply.conf", false},
        {"find /data -name x -exec cat {} +", false},
        {"netstat -inb | tail -n +2", true},
        {"sockstat -4 | tail +2", true},
        {"uvo -v 2>&1 | sed -n '$p'", true},
        {"uvo ps | awk -F: '{ print $1 }'", true},
        {"echo x | perl -lne 'next unless $. == 2; print qq($_)'", true},
        {"read a < /dev/null", true},
        {"dd if=/dev/zero of=/data/x bs=1m", false},
        {"dd if=/d/p bs=1 conv=notrunc", false},
        {"find /data -exec rm {} +", false},
        {"perl -i -pe 's/a/b/' /etc/x", false},
        {"perl -ne 'system(\"reboot\")'", false},
        {". /tmp/script", false},
        // Changes the client sends through the door.
        {"for id in A1 B2 ; do postsuper -c '/etc/postfix' -d \"$id\" ; done", false},
        {"for id in A1 B2 ; do postqueue -c '/etc/postfix' -i \"$id\" ; done", false},
        {"echo '0' | oobctl -f '/etc/oob.conf'", false},
        {"uvo af unblock '10.0.0.1'", false},
        {"service kavhttpd onebases_redownload", false},
        {"chgrp 'wheel' '/etc/x'", false},
        {"sh -c 'ls /tmp'", false},
        {"sysmgr -b backup 2", false},
        {"sysmgr checkcfg", false},
        {"bootmgr -d 1", false},
        {"cml -l -f x", false},
        {"uvo restart 'ftp'", false},
        {"ls /tmp > /tmp/list", false},
        {"ls '/tmp/it'\\''s>old' > /tmp/list", false},
        {"ls $(rm -rf /tmp/x)", false},
        {"cat \"$(touch /tmp/x)\"", false},
        {"$cmd /tmp", false},
        {"sed -i '' s/a/b/ x", false},
        {"date 202612191200", false},
        {"uvo rur xmlgen 7 2>&1", false},
        {"sort /tmp/a | uniq -c", true},
        {"uniq /tmp/a /tmp/b", false},
        {"unknownprogram", false},
    };
    for (const auto &[line, reads] : table)
        QTest::newRow(line) << QString::fromLatin1(line) << reads;
    // The bounded read in each of its forms, a name holding quotes and blanks among them; and
    // the same reader changed is no longer it.
    const QString path = "/data/it's a \"report\".png";
    // These lines come from BoundedRead itself, so the classifier is held to what the client
    // builds and not to a copy of it. Some are put in a pipe, a sequence or a group, where they
    // must be recognised as well. They get short names because the commands are no use as row
    // names.
    QTest::newRow("bounded read") << BoundedRead::command(path, 9) << true;
    QTest::newRow("bounded read of text") << BoundedRead::command(path, 9, BoundedRead::Text) << true;
    QTest::newRow("bounded read of a log") << BoundedRead::command(path, 9, BoundedRead::Log) + " | grep x" << true;
    QTest::newRow("bounded page") << "echo a; " + BoundedRead::pageCommand(path, 9) + "; echo b" << true;
    QTest::newRow("bounded follow") << BoundedRead::followCommand(path, 10) + " | grep --line-buffered -e x" << true;
    QTest::newRow("bounded head") << "( " + BoundedRead::headCommand(path, 4096) + " ) | grep -m 1 -F '# '" << true;
    // replace() works in place, hence the QString made around the command. If the reader no longer
    // held the word sysread, nothing would be replaced, and this row would fail as the same line
    // as the first bounded read with the opposite answer.
    QTest::newRow("another reader")
        << QString(BoundedRead::command(path, 9)).replace("sysread", "read") << false;
}

void TestChangingCommand::knownReads()
{
    QFETCH(QString, line);
    QFETCH(bool, reads);
    QCOMPARE(isKnownRead(line), reads);
    // What is not known to read is never sent as a plain task.
    const bool refuses = SSHConnection::doorRefuses;
    // Only whether the variable was set is kept. It is cleared so that the result rests on
    // doorRefuses and not on the environment the test was started in, and it is set to 1 again
    // below.
    const bool strict = qEnvironmentVariableIsSet("VELKOR_STRICT_DOOR");
    qunsetenv("VELKOR_STRICT_DOOR");
    SSHConnection::doorRefuses = true;
    // This has to come before the call that prints the message. Qt Test also fails a test whose
    // expected message never comes, so it is asked for only where a refusal is due.
    if (!reads)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("not known to read"));
    // The task is built but not run: no command leaves this test. changesAppliance is not set on
    // it, so it stands for a plain task.
    SSHTaskEnBlock task(QString(), line, nullptr, false);
    // The door must agree with isKnownRead() on every row: refused exactly when the line is not
    // known to read.
    QCOMPARE(SSHConnection::refusedOutsideDoor(&task), !reads);
    SSHConnection::doorRefuses = refuses;
    if (strict)
        qputenv("VELKOR_STRICT_DOOR", "1");
}

// A change through the door reads no file plainly either; its bounded read passes.
void TestChangingCommand::aChangeReadsNoFilePlainly()
{
    // The same switching and putting back as in knownReads(), as both use the same static and the
    // same variable.
    const bool refuses = SSHConnection::doorRefuses;
    const bool strict = qEnvironmentVariableIsSet("VELKOR_STRICT_DOOR");
    qunsetenv("VELKOR_STRICT_DOOR");
    SSHConnection::doorRefuses = true;
    SSHTaskEnBlock plain(QString(), "cat /etc/x > /tmp/y", nullptr, false);
    // Marked as a change, so it is not refused for being sent plainly. What is left to refuse is
    // cat reading a file, and the message expected next says so, unlike the one in knownReads().
    plain.changesAppliance = true;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("past the bounded read"));
    QVERIFY(SSHConnection::refusedOutsideDoor(&plain));
    // The same file and the same redirection as above, with only the reader exchanged. That this
    // one passes shows that cat was refused and not the writing to /tmp/y.
    SSHTaskEnBlock bounded(QString(), BoundedRead::command("/etc/x", 9) + " > /tmp/y", nullptr, false);
    bounded.changesAppliance = true;
    QVERIFY(!SSHConnection::refusedOutsideDoor(&bounded));
    SSHConnection::doorRefuses = refuses;
    if (strict)
        qputenv("VELKOR_STRICT_DOOR", "1");
}

void TestChangingCommand::theReadCheckFindsAWindowWrittenTheOldWay()
{
    // The partner of noReadIsUsedBeforeItsEnd(), as the bypass samples are for the door: three
    // uses must be found, one through a dot and two through an arrow, and no more.
    const QStringList found = unendedReadsUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/transport/readuse"));
    QVERIFY2(found.size() == 3, qPrintable(found.join(QLatin1Char('\n'))));
    QVERIFY(found.filter("usage.output()").size() == 1);
    QVERIFY(found.filter("read->output()").size() == 1);
    QVERIFY(found.filter("digest->output()").size() == 1);
}

void TestChangingCommand::noReadIsUsedBeforeItsEnd()
{
    // The same scan over the client's own sources, where nothing may be found. Each place is
    // printed first, as the check below ends the test.
    const QStringList found = unendedReadsUnder(QStringLiteral(VELKOR_SOURCE_DIR "/gui"));
    for (const QString &place : found)
        qWarning("A read's output used before its end: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a read's output is used with no look at its end (see above)");
}

// Makes the main() that runs the class. The .moc file is included after it because a class with
// Q_OBJECT is declared in this .cpp, and its meta-object code must be compiled where the class is
// visible.
QTEST_MAIN(TestChangingCommand)
#include "test_changingcommand.moc"
