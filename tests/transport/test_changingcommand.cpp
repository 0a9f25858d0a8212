// Which command lines change the appliance, and the check that the client sends none of them
// past its door: every place in the sources that builds a plain task, or hands a command to
// a runner that builds one, is read with the literals that make its command.
#include "gui/transport/changingcommand.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The calls that send their command as a plain task (or make one that is sent later).
const QStringList plainRunners{
    QStringLiteral("SSHTaskEnBlock"), QStringLiteral("SSHTaskCommand"), QStringLiteral("SSHTask"),
    QStringLiteral("runCommand"),     QStringLiteral("setCommand"),     QStringLiteral("SSHSingleCommand"),
    QStringLiteral("queue"),          QStringLiteral("runListing"),     QStringLiteral("runRead")};

// Words of the calls that name no command.
const QStringList ignoredNames{QStringLiteral("QString"), QStringLiteral("QStringLiteral"), QStringLiteral("QStringList"),
                               QStringLiteral("this"),    QStringLiteral("nullptr"),        QStringLiteral("true"),
                               QStringLiteral("false"),   QStringLiteral("arg"),            QStringLiteral("tr"),
                               QStringLiteral("new"),     QStringLiteral("const"),          QStringLiteral("QLatin1String"),
                               QStringLiteral("shellQuote"), QStringLiteral("shellQuotePath"), QStringLiteral("SLOT"),
                               QStringLiteral("parent"),  QStringLiteral("relayTarget"),    QStringLiteral("relay"),
                               QStringLiteral("binary")};

QString literalsIn(const QString &text)
{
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
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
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
    return text.mid(open + 1);
}

// The places in TEXT where a plain runner is given a command that changes the appliance:
// the call's own literals, and those of the variables it is given, where they were made in
// the lines before.
QStringList bypasses(const QString &file, const QString &text)
{
    QStringList found;
    static const QRegularExpression call(
        QStringLiteral("\\b(%1)\\s*(\\*\\s*)?(\\w+\\s*)?\\(").arg(plainRunners.join(QLatin1Char('|'))));
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*\\b"));
    QRegularExpressionMatchIterator it = call.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        // A declaration or a definition of the runner itself is not a use.
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
        const QString before = text.mid(lineStart, match.capturedStart() - lineStart);
        if (before.contains(QLatin1String("::")) || before.trimmed().startsWith(QLatin1String("//")))
            continue;
        const QString arguments = argumentsFrom(text, open);
        QString words = literalsIn(arguments);
        // The variables it is given, wherever the file makes them: a command built in one
        // function and sent in another is read too.
        QRegularExpressionMatchIterator names = identifier.globalMatch(arguments);
        while (names.hasNext()) {
            const QString name = names.next().captured(0);
            if (ignoredNames.contains(name))
                continue;
            const QRegularExpression made(QStringLiteral("\\b%1\\s*(=|\\+=|\\{|<<)([^;]*);").arg(name));
            QRegularExpressionMatchIterator assignments = made.globalMatch(text);
            while (assignments.hasNext())
                words += QStringLiteral(" ; ") + literalsIn(assignments.next().captured(2));
        }
        if (isChangingCommand(words)) {
            const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            found << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(words.simplified());
        }
    }
    return found;
}

QStringList bypassesUnder(const QString &root)
{
    QStringList found;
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
        found << bypasses(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()));
    }
    return found;
}

} // namespace

class TestChangingCommand : public QObject
{
    Q_OBJECT

private slots:
    void classifies_data();
    void classifies();
    void theCheckFindsAWindowWrittenTheOldWay();
    void noChangeIsSentPastTheDoor();
};

void TestChangingCommand::classifies_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("changes");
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
    };
    for (const auto &[line, changes] : table)
        QTest::newRow(line) << QString::fromLatin1(line) << changes;
}

void TestChangingCommand::classifies()
{
    QFETCH(QString, line);
    QFETCH(bool, changes);
    QCOMPARE(isChangingCommand(line), changes);
}

void TestChangingCommand::theCheckFindsAWindowWrittenTheOldWay()
{
    const QStringList found = bypassesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/transport/bypass"));
    QVERIFY2(found.size() == 3, qPrintable(found.join(QLatin1Char('\n'))));
    QVERIFY(found.filter("uvo restart").size() == 1);
    QVERIFY(found.filter("sysmgr -b delimg").size() == 1);
    QVERIFY(found.filter("sysmgr -b backup %1").size() == 1);
}

void TestChangingCommand::noChangeIsSentPastTheDoor()
{
    const QStringList found = bypassesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/gui"));
    for (const QString &place : found)
        qWarning("Sent past the door: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a command that changes the appliance is sent past the door (see above)");
}

QTEST_MAIN(TestChangingCommand)
#include "test_changingcommand.moc"
