#include "gui/status/pslistwidget.h"

#include "gui/kit/plaintext.h"
#include "gui/kit/tableview.h"
#include "gui/lists/rowformats.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"

#include <QMenu>
#include <QRegularExpression>

namespace {

RowDescriptor *processRows(const QString &componentName)
{
    const QVariant empty;
    return new RowDescriptorREList(
        nullptr, componentName.isEmpty() ? QStringLiteral("ps") : QStringLiteral("psAppl"), QStringLiteral("ps"),
        {QStringLiteral("PID"), QStringLiteral("PPID"), QStringLiteral("State"), QStringLiteral("Time"),
         QStringLiteral("Appl Name"), QStringLiteral("Appl Type"), QStringLiteral("Par/Child"),
         QStringLiteral("Additional info")},
        {QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+\\s+\\S+\\s+/etc/ssh/sshd_(\\S+)_config.*)\\s*$"),
         QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+):\\s+(/usr/local/libexec/postfix/master.*|"
                        "qmgr.*|pickup -l.*)\\s*"),
         QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+):\\s+(parent|child):\\s+(.*)\\s+\\((\\S+)\\)\\s*$"),
         QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+()()()(.*)$")},
        {{1, 2, 3, 4, 6, QStringLiteral("ssh-server"), QStringLiteral("--"), 5},
         {1, 2, 3, 4, 5, QStringLiteral("postfix"), QStringLiteral("--"), 6},
         {1, 2, 3, 4, 5, 8, 6, 7},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {QStringLiteral("Process ID"), QStringLiteral("Parent process ID"), QStringLiteral("State"),
         QStringLiteral("Time"), QStringLiteral("Application Name"), QStringLiteral("Application Type"),
         QStringLiteral("Parent/Child"), QStringLiteral("Additional info")},
        {0, 0, 1, 1, 1, 1, 1, 1});
}

}  // namespace

QString PSListWidget::listCommand(const QString &componentName)
{
    // The empty name keeps its two blanks: the tool then lists every process.
    return QStringLiteral("uvo ps ") + (componentName.isEmpty() ? QString() : shellOperands({componentName})) +
           QStringLiteral(" 2>/dev/null");
}

PSListWidget::PSListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &componentName,
                           int frequency, bool killAllowed, QWidget *owner)
    : StatusTable(item, processRows(componentName), parameters, listCommand(componentName), frequency, owner),
      componentName(componentName), killAllowed(killAllowed)
{
}

QMenu *PSListWidget::buildRowMenu(const QPoint &pos)
{
    const QModelIndex at = tableView->indexAt(pos);
    if (!at.isValid())
        return nullptr;
    const QStringList fields =
        at.sibling(at.row(), 0).data(Qt::UserRole).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString kind = fields.value(5);
    if (kind != QLatin1String("parent:") && kind != QLatin1String("child:"))
        return nullptr;
    const QString pid = fields.value(0);
    const QString ppid = fields.value(1);
    const QString name = fields.value(4).section(QLatin1Char(':'), 0, 0);
    // Only a process number names a process to kill ("NaN" stands where there is none).
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    const bool hasPid = number.match(pid).hasMatch();
    const bool hasParent = number.match(ppid).hasMatch();
    auto *menu = new QMenu(this);
    auto add = [&](const QString &what, const QString &process, const QString &command) {
        QAction *action = menu->addAction(
            QIcon(QStringLiteral(":/res/kill.svg")),
            withoutMnemonics(name + what + process + QStringLiteral("     (") + command + QLatin1Char(')')));
        action->setData(command);
        action->setEnabled(killAllowed);
    };
    // Every word from the row is quoted and none is an option; the asterisk stays in double
    // quotes, unexpanded.
    if (kind == QLatin1String("parent:")) {
        if (hasPid) {
            const QString target = shellOperands({name + QLatin1Char('=') + pid});
            add(tr(": Kill parent process "), pid, QStringLiteral("uvo kill ") + target);
            add(tr(": Kill -9 parent process "), pid, QStringLiteral("uvo kill -9 ") + target);
        }
    } else if (hasParent) {
        if (hasPid) {
            const QString target = shellOperands({name + QLatin1Char('=') + ppid, pid});
            add(tr(": Kill child process "), pid, QStringLiteral("uvo kill ") + target);
            add(tr(": Kill -9 child process "), pid, QStringLiteral("uvo kill -9 ") + target);
            menu->addSeparator();
        }
        add(tr(": Kill all child processes of parent "), ppid,
            QStringLiteral("uvo kill ") + shellOperands({name + QLatin1Char('=') + ppid}) + QStringLiteral(" \"*\""));
    }
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void PSListWidget::perform(QAction *chosen)
{
    const QString command = chosen->data().toString();
    if (command.isEmpty() || !RowCommands::confirm(this, command, QStringLiteral("autoconfirm/psKill")))
        return;
    runRowCommand(command, {RowCommands::killedProcess(member(), command)});
}

void PSListWidget::tearOff()
{
    finishTearOff(new PSListWidget(item, parameters, componentName, frequency, killAllowed, nullptr));
}
