// plink's argument vectors, the quoting helper and the wrappers written into the shell.
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QtTest>

// Compares the argument lists given to plink and the shell text written for remote commands with
// their exact expected form. Most functions take their rows from a data table, and the metatype
// lets connection parameters travel through such a table. Where text is quoted or settings are
// read, the local /bin/sh serves as the reference, so the expected strings are themselves checked
// against a real shell. No connection is opened; the wrappers are only built, not run.
Q_DECLARE_METATYPE(SSHConnectionParameters)

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void plinkArguments_data();
    void plinkArguments();
    void defaultsWrittenBack();
    void quoting_data();
    void quoting();
    void bareWords_data();
    void bareWords();
    void nodeNames_data();
    void nodeNames();
    void sourcedValues_data();
    void sourcedValues();
    void wrappers_data();
    void wrappers();
    void relayWrapper();
};

// The mode decides how the command is passed: shell mode puts an echo of ok and the helper in
// front, command mode only the helper, and terminal mode passes it unchanged. Parameters built
// with the fourth argument get an empty -pw, and -A as well if it is true.
void TestCommands::plinkArguments_data()
{
    QTest::addColumn<SSHConnectionParameters>("parameters");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expected");

    const QString bash = QStringLiteral("/usr/local/bin/bash");
    QTest::newRow("agent, forwarding, shell")
        << SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), true) << int(SSHConnection::ShellMode)
        << bash
        << QStringList{"-C", "-T", "-A", "-pw", "", "-ssh", "-P", "22", "-l", "root", "fw1",
                       "echo 'ok';exec /usr/local/velkor/bin/gui-pty-helper /usr/local/bin/bash"};
    QTest::newRow("agent without forwarding")
        << SSHConnectionParameters(QStringLiteral("fw1"), QStringLiteral("2222"), QStringLiteral("admin"), false)
        << int(SSHConnection::ShellMode) << bash
        << QStringList{"-C", "-T", "-pw", "", "-ssh", "-P", "2222", "-l", "admin", "fw1",
                       "echo 'ok';exec /usr/local/velkor/bin/gui-pty-helper /usr/local/bin/bash"};
    // The password goes in front (as -pwfile), never into this list.
    QTest::newRow("password")
        << SSHConnectionParameters(QStringLiteral("fw1"), QStringLiteral("22"), QStringLiteral("root"))
        << int(SSHConnection::ShellMode) << bash
        << QStringList{"-C", "-T", "-ssh", "-P", "22", "-l", "root", "fw1",
                       "echo 'ok';exec /usr/local/velkor/bin/gui-pty-helper /usr/local/bin/bash"};
    // Terminal mode asks for a remote terminal with -t, where the other modes refuse one with -T.
    QTest::newRow("terminal")
        << SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false)
        << int(SSHConnection::TerminalMode) << QStringLiteral("top")
        << QStringList{"-C", "-t", "-pw", "", "-ssh", "-P", "22", "-l", "root", "fw1", "top"};
    QTest::newRow("command")
        << SSHConnectionParameters(QStringLiteral("fw1"), QString(), QString(), false)
        << int(SSHConnection::CommandMode) << QStringLiteral("uvo -c")
        << QStringList{"-C", "-T", "-pw", "", "-ssh", "-P", "22", "-l", "root", "fw1",
                       "exec /usr/local/velkor/bin/gui-pty-helper uvo -c"};
    // Without a command the host is the last argument. The port keeps its blanks here, since only
    // a port that is blank altogether is replaced by 22.
    QTest::newRow("no command")
        << SSHConnectionParameters(QStringLiteral("fw1"), QStringLiteral(" 22 "), QStringLiteral("u"), false)
        << int(SSHConnection::ShellMode) << QString()
        << QStringList{"-C", "-T", "-pw", "", "-ssh", "-P", " 22 ", "-l", "u", "fw1"};
}

void TestCommands::plinkArguments()
{
    QFETCH(SSHConnectionParameters, parameters);
    QFETCH(int, mode);
    QFETCH(QString, command);
    QFETCH(QStringList, expected);
    QCOMPARE(SSHConnection::plinkArguments(parameters, mode, command), expected);
}

// plinkArguments() fills in missing values in the caller's own object, so the port and user
// actually used can be read there afterwards. A port of two blanks counts as missing.
void TestCommands::defaultsWrittenBack()
{
    SSHConnectionParameters parameters(QStringLiteral("fw1"), QStringLiteral("  "), QString(), false);
    SSHConnection::plinkArguments(parameters, SSHConnection::ShellMode, QString());
    QCOMPARE(parameters.port, QStringLiteral("22"));
    QCOMPARE(parameters.user, QStringLiteral("root"));
}

void TestCommands::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("empty") << "" << "''";
    // The word is built from three adjoining pieces: 'don', an escaped quote and 't', which the
    // shell joins to don't.
    QTest::newRow("quote") << "don't" << "'don'\\''t'";
    QTest::newRow("shell characters") << "a b;$x`y`\"\\" << "'a b;$x`y`\"\\'";
}

void TestCommands::quoting()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(shellQuote(text), quoted);
    // What the shell makes of it is the text itself.
    QProcess sh;
    // printf %s adds no line end, so the output must equal the text exactly. It also reveals a
    // word that fell apart: an unquoted a b would be printed as ab, since printf reuses its format
    // for each argument.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted});
    QVERIFY(sh.waitForFinished());
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), text);
}

void TestCommands::bareWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("name") << "http1" << "http1";
    QTest::newRow("kill target") << "smtp=1234" << "smtp=1234";
    QTest::newRow("path") << "/var/run/velkor/monitor" << "/var/run/velkor/monitor";
    // Left bare, an empty word would vanish from the command line and shift the arguments after
    // it.
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("blank and substitution") << "a'b $(x)" << "'a'\\''b $(x)'";
    QTest::newRow("glob") << "*" << "'*'";
    // Bare, the shell would replace this with root's home directory, just as it would replace the
    // star above with file names.
    QTest::newRow("tilde") << "~root" << "'~root'";
    QTest::newRow("not 8-bit") << "\u00e9t\u00e9" << "'\u00e9t\u00e9'";
}

// Unlike shellQuote(), shellWord() leaves harmless words as they are and adds quotes only where
// the shell could change the text. The second half proves for both kinds that the shell gives back
// the original.
void TestCommands::bareWords()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QCOMPARE(shellWord(text), word);
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
    QVERIFY(sh.waitForFinished());
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), text);
}

void TestCommands::sourcedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("told");  // the value can be had without running anything
    QTest::newRow("plain") << "SYSTEM_NAME=fw1\nCONFIG_SYNC=\"\"" << true;
    QTest::newRow("single quotes") << "SYSTEM_NAME='R&D <b>x</b>'" << true;
    QTest::newRow("a quote inside") << "SYSTEM_NAME='it'\\''s'" << true;
    QTest::newRow("double quotes") << "SYSTEM_NAME=\"a \\\"b\\\" \\$c \\\\ d\"" << true;
    // The later assignment wins, giving b; the indentation, the export and the trailing comment
    // are not part of the value.
    QTest::newRow("the last one, exported") << "SYSTEM_NAME=a\n  export SYSTEM_NAME=b # comment" << true;
    // A name that is not set gives no value at all, which a caller can tell from an empty one.
    QTest::newRow("unset") << "OTHER=x" << false;
    QTest::newRow("an expansion") << "SYSTEM_NAME=${NODE:-fw1}" << false;
    QTest::newRow("a command") << "SYSTEM_NAME=\"$(reboot)\"" << false;
    QTest::newRow("a backquote") << "SYSTEM_NAME=`id`" << false;
    QTest::newRow("an open quote") << "SYSTEM_NAME='fw1" << false;
    // In this form the shell sets the variable only for the command true, so sourcing the line
    // would not leave fw1 behind.
    QTest::newRow("a command after it") << "SYSTEM_NAME=fw1 true" << false;
}

// What the appliance's settings give a name, as its shell sourcing them gives it, or nothing
// where only running them would tell.
void TestCommands::sourcedValues()
{
    QFETCH(QString, text);
    QFETCH(bool, told);
    const std::optional<QString> value = sourcedValue(text.split('\n'), "SYSTEM_NAME");
    QCOMPARE(value.has_value(), told);
    // The rows without a value must stop here: running them would execute their substitutions, and
    // one of them calls reboot.
    if (!told)
        return;
    QProcess sh;
    sh.start("/bin/sh", {"-c", text + "\nprintf %s \"$SYSTEM_NAME\""});
    QVERIFY(sh.waitForFinished());
    QCOMPARE(*value, QString::fromUtf8(sh.readAllStandardOutput()));
}

// Letters, digits, underscore, dot and hyphen are accepted. The name becomes part of a quoted
// script path in the relay wrapper, so a slash would lead to another directory and a quote would
// end the quoting.
void TestCommands::nodeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "fw2" << true;
    QTest::newRow("all classes") << "Node_1.b-2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "../x" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("quote") << "a'b" << false;
    QTest::newRow("line end") << "a\nb" << false;
}

void TestCommands::nodeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(isValidNodeName(name), valid);
}

void TestCommands::wrappers_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    // The command's exit status travels over descriptor 3 and its output over descriptor 4, so RC
    // gives the status of ls and not that of sed. The dot sed puts before each line keeps output
    // apart from the status line: a printed RC=0 arrives as .RC=0.
    const QString text = QStringLiteral(
        "( ( ( ( ( ( ls -l ) 2>&1 3>&- 4>&-); echo $? >&3) | sed -l 's/^/./' >&4) 3>&1) | (read xs; exit $xs)) "
        "4>&1 ; echo RC=$? \n");
    // Here the status is the last character, 0 or 1. Tildes in the data are doubled and a single
    // one is put before the status, so the output a~b without a line end arrives as a~~b~0 when
    // the command succeeds.
    const QString bin = QStringLiteral(
        "( if ( %1 ) ; then echo 0; else echo 1; fi ) 2>&1 | sed 's/~/~~/g;$s/\\(.\\)$/~\\1/' \n");
    QTest::newRow("text, run") << false << 1 << text;
    QTest::newRow("text, skip as failed") << false << 2 << "echo RC=1\n";
    QTest::newRow("text, skip as succeeded") << false << 3 << "echo RC=0\n";
    // State 7 gives the text form the same answer as state 2, while the binary form below answers
    // as in state 3.
    QTest::newRow("text, other state") << false << 7 << "echo RC=1\n";
    QTest::newRow("binary, run") << true << 1 << bin.arg("ls -l ; ");
    QTest::newRow("binary, skip as failed") << true << 2 << bin.arg("false");
    QTest::newRow("binary, skip as succeeded") << true << 3 << bin.arg("true");
    QTest::newRow("binary, other state") << true << 7 << bin.arg("true");
}

void TestCommands::wrappers()
{
    QFETCH(bool, binary);
    QFETCH(int, state);
    QFETCH(QString, expected);
    // Trailing blanks and semicolons leave the text form only.
    SSHTaskCommand task(QString(), QStringLiteral("ls -l ; "), nullptr, binary);
    // The state belongs to a subtask by index; a task made from a single command has only index 0.
    task.setSubTaskState(0, state);
    QCOMPARE(task.wrappedCommand(), expected);
}

void TestCommands::relayWrapper()
{
    SSHTaskCommand task(QStringLiteral("fw2"), QStringList{"true", "false"}, nullptr, false);
    // States 3 and 2 replace the commands by their results, so the relayed text holds RC=0 and
    // RC=1 instead of true and false.
    task.setSubTaskState(0, 3);
    task.setSubTaskState(1, 2);
    // The quoted delimiter keeps the first shell from expanding anything in the text, which the
    // node's script passes on to bash. If the relay itself fails, the echo reports ZERE_ERR,
    // starting with a line break so that RC begins a line even after unfinished output.
    QCOMPARE(task.wrappedCommand(),
             QStringLiteral("cat <<'EOF' | '/home/_zidur/fw2.sh' -T bash || echo '\nRC=ZERE_ERR' \n "
                            "echo RC=0;echo RC=1\n \nEOF\n"));

    // A command text holding the delimiter on a line of its own gets another one.
    task.setCommand(QStringLiteral("printf '%s\\n' x\nEOF\necho"));
    const QString wrapped = task.wrappedCommand();
    QVERIFY(wrapped.startsWith(QStringLiteral("cat <<'EOF_1' |")));
    QVERIFY(wrapped.endsWith(QStringLiteral("\nEOF_1\n")));

    // A name that is no node name never reaches the shell.
    SSHTaskCommand bad(QStringLiteral("x;rm -rf /"), QStringLiteral("true"), nullptr, false);
    // The error is reported through the usual RC line, so a reader of the output needs no separate
    // path for it, and no part of the name is in the text.
    QCOMPARE(bad.wrappedCommand(), QStringLiteral("echo; echo RC=ZERE_ERR\n"));
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
