// Configuration text in the files a shell sources or cron runs: sh and bash read every
// value back as it was written, and nothing of it runs.
#include "tests/gen/gen_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace gen_fixture;

using ShellWords = Generate;

// Quotes of both kinds, expansions, a glob, a run of blanks, backslashes and a percent sign.
const std::string hostile = "Jo \"Q\" O'Neil $(touch MARK) `touch MARK` ${HOME} *  \\x \\%d 100% end";

// The text as a CML string.
std::string cml_string(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Runs the shell on the script with the arguments in the directory; its standard output.
std::string run_shell(const char *shell, const std::string &script, const std::vector<std::string> &args,
                      const std::string &cwd)
{
    int out[2];
    if (pipe(out) != 0)
        return "<no pipe>";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The scripts run in the test's directory, so a stray "touch MARK" leaves its file where
        // the test looks for it.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // The word after the script of -c becomes $0, so the shell's name is given again and the
        // caller's arguments start at $1.
        std::vector<char *> argv{const_cast<char *>(shell), const_cast<char *>("-c"), const_cast<char *>(script.c_str()),
                                 const_cast<char *>(shell)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(shell, argv.data());
        // _exit ends the forked child without running the test program's exit handlers or flushing
        // its copied buffers.
        _exit(127);
    }
    // While the parent holds a write end, read never sees the end of the output and the loop below
    // would hang.
    close(out[1]);
    std::string text;
    char buf[4096];
    // The pipe is emptied before waitpid, since a child that fills it would block and never exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A failure becomes part of the text, so a plain comparison catches it: exit code 127 adds
    // "<exit 127>", death by a signal "<exit -1>".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "<exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ">";
    return text;
}

// What cron hands to the shell of a command field: "\%" is a "%", a bare "%" ends it.
std::string cron_command(const std::string &field)
{
    std::string out;
    bool escaped = false;
    for (char c : field) {
        if (escaped) {
            // The backslash is already in the output, so a percent sign overwrites it while
            // another character follows it: "5\% \x" gives "5% \x".
            if (c == '%')
                out.back() = '%';
            else
                out += c;
            // An escape covers one character only, so in "\\%" the second backslash uses it up and
            // the percent sign ends the command.
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
            out += c;
        } else if (c == '%') {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

TEST_F(ShellWords, SourcedFilesAndTheCrontabGiveBackEveryValueAsWritten)
{
    merge_stub();
    const std::string h = cml_string(hostile);
    std::string text = system_text("  shared-file keytab { path \"krb5.keytab\"; }\n"
                                   "  kerberos-auth windows { domain \"corp.example.org\"; kinit " + h +
                                   "; keytab keytab; ad-controller [192.0.2.10]; }\n"
                                   "  update { sorvia { credentials " + h + " " + h +
                                   "; }\n    adaptive-firewall { ids-agent { schedule daily time 0330;"
                                   " downloader-extra-flags " + h + "; } } }\n"
                                   "  packet-filter { filter-acl any { accept; } }\n"
                                   "  adaptive-firewall { ids-agent { iface lan; engine { flags " + h +
                                   "; } } address-groups { home-net { [10.1.0.0/16] }; } }\n");
    // A length of 0 makes replace an insertion before the interface; it throws if the text is not
    // found.
    text.replace(text.find("  interface lan"), 0,
                 "  users { user Alice { role admin; full-name " + h + "; } }\n");
    ASSERT_EQ(generate(text), 0) << all();

    // The expected values include what the generator adds around the text or changes: "Alice"
    // comes back as "alice", and the engine's flags gain a leading "-D ".
    struct sourced {
        const char *file, *variable;
        std::string value;
    } const values[] = {
        {"etc/.velkor-apply.conf", "VELKOR_USERS", "alice:+:admin:" + hostile + ":\n"},
        {"etc/.sorvia-db-update.conf", "DOWNLOAD_USER", hostile},
        {"etc/.sorvia-db-update.conf", "DOWNLOAD_PASSWORD", hostile},
        {"usr/local/velkor/etc/IDS-AGENT.cfg", "suricata_flags", "-D " + hostile},
        {"usr/local/velkor/etc/IDS-AGENT.cfg", "PULLEDPORK_EXTRA_FLAGS", hostile},
    };
    for (const char *shell : {"sh", "bash"})
        for (const sourced &v : values) {
            // The double quotes keep the value from being split or globbed, and the '%s' format
            // keeps its percent signs and backslashes from being interpreted.
            const std::string script = std::string(". \"$1\" && printf '%s' \"$") + v.variable + "\"";
            EXPECT_EQ(run_shell(shell, script, {system_dir() + "/" + v.file}, dir), v.value)
                << shell << " " << v.file << " " << v.variable;
        }

    // The keytab and the principal reach kinit as two words, whatever cron and sh make of the line.
    std::string kinit;
    for (const std::string &line : lines(file("etc/crontab")))
        if (line.find(" kinit ") != std::string::npos)
            kinit = line;
    ASSERT_FALSE(kinit.empty()) << file("etc/crontab");
    std::string field = kinit;
    // Five time fields and the user come before the command. Each pass drops leading blanks, then
    // one word, so "0 3 * * * root cmd" ends as " cmd".
    for (int f = 0; f < 6; ++f) {
        field.erase(0, field.find_first_not_of(' '));
        field.erase(0, field.find(' '));
    }
    const std::string command = cron_command(field);
    const std::string expected =
        "-t\n/usr/local/velkor/etc/shared/krb5.keytab\n" + hostile + "@corp.example.org\n";
    for (const char *shell : {"sh", "bash"}) {
        // Without this, the second shell could pass on the file the first one left.
        std::filesystem::remove(dir + "/kinit.args");
        // A shell function is found before a program of the same name, so kinit only records its
        // arguments, one per line. $1 is saved in out first because inside the function it means
        // the function's own argument.
        const std::string output =
            run_shell(shell, "out=$1; kinit() { printf '%s\\n' \"$@\" > \"$out.args\"; }; " + command, {dir + "/kinit"}, dir);
        std::ifstream in(dir + "/kinit.args");
        std::stringstream args;
        args << in.rdbuf();
        // Anything the command prints, or a failed exit, comes before the arguments and breaks the
        // match.
        EXPECT_EQ(output + args.str(), expected) << shell << ": " << kinit;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/MARK"));
}

TEST_F(ShellWords, CrontabVariablesTakeTheQuoteCronUnderstands)
{
    auto with_crontab = [](const std::string &body) {
        std::string text = system_text("");
        // 13 is the length of the empty crontab block searched for, so the new block takes its
        // place exactly.
        text.replace(text.find("  crontab { }"), 13, "  crontab { " + body + " }");
        return text;
    };
    ASSERT_EQ(generate(with_crontab("set-env GREETING \"it's here\"; set-env QUOTED \"say \\\"hi\\\"\";")), 0) << all();
    std::string cron = file("etc/crontab");
    // The value decides the quote: one holding an apostrophe is put in double quotes, one holding
    // double quotes in single ones, with no backslash in either.
    EXPECT_TRUE(has_line(cron, "GREETING=\"it's here\"")) << cron;
    EXPECT_TRUE(has_line(cron, "QUOTED='say \"hi\"'")) << cron;

    // Both quotes: cron has no form for it, and a table it misreads is worse than none.
    EXPECT_EQ(generate(with_crontab("set-env BOTH \"it's \\\"both\\\"\";")), -1);
    EXPECT_EQ(texts("CZMR-395-E"), Strings{"CZMR-395-E A value of file 'etc/crontab' cannot be written in its syntax"})
        << all();
    EXPECT_EQ(texts("CZMR-799-C"), Strings{"CZMR-799-C File 'etc/crontab' not saved"});
}

} // namespace
