/*
 * Lists the processes of one component, or all of them, and offers to kill those that a row marks
 * as parent or child. The component name selects both the listing command and the row description
 * when the table is built. buildRowMenu reads the raw line of the clicked row and stores the words
 * of each kill on its action. After the confirmation perform turns these words back into a form
 * with killForm, the same method that made the command shown in the menu.
 */
#include "gui/status/pslistwidget.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/tableview.h"
#include "gui/lists/rowformats.h"
#include "gui/status/componentlooks.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"

#include <QMenu>
#include <QRegularExpression>

namespace {

// Describes four kinds of line: sshd with its own configuration file, Postfix processes, parents
// and children of a component, and the rest. The last pattern would fit lines of the other kinds
// as well, so it has to stay behind them.
RowDescriptor *processRows(const QString &componentName)
{
    const QVariant empty;
    // In the column lists a number takes a group of the matching pattern and a string is shown as
    // it is. "210 200 S 0:03 HTTP: child: idle (http)" gives the name HTTP, the type http, "child"
    // and the info "idle". For sshd_admin_config the name is "admin" and the type the fixed
    // "ssh-server". The three empty groups of the last pattern leave name, type and parent/child
    // blank.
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

// listCommand runs here before the base class is constructed, which it may do because it is static
// and needs no object.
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
    // Works on the raw line kept in column 0, not on the displayed columns, so the numbers follow
    // the listing's words: 0 is the process, 1 its parent, 4 the name with its colon, 5 "parent:"
    // or "child:". A shorter line yields empty strings from value() and so no menu.
    const QStringList fields =
        at.sibling(at.row(), 0).data(Qt::UserRole).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString kind = fields.value(5);
    if (kind != QLatin1String("parent:") && kind != QLatin1String("child:"))
        return nullptr;
    const QString pid = fields.value(0);
    const QString ppid = fields.value(1);
    // Cuts at the first colon: "HTTP:" becomes "HTTP".
    const QString name = fields.value(4).section(QLatin1Char(':'), 0, 0);
    // Only a process number names a process to kill ("NaN" stands where there is none).
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    const bool hasPid = number.match(pid).hasMatch();
    const bool hasParent = number.match(ppid).hasMatch();
    auto *menu = new QMenu(this);
    // Makes one kill entry. WHAT and PROCESS only shape the label; the name, PARENT, CHILD and
    // NINE decide the command. perform reads the "kill" list by position, so its four places must
    // keep their order, the last being empty for a plain kill.
    auto add = [&](const QString &what, const QString &process, const QString &parent, const QString &child,
                   bool nine) {
        const QString command = killForm(item, name, parent, child, nine).command();
        QAction *action = menu->addAction(QIcon(QStringLiteral(":/res/kill.svg")),
                                          withoutMnemonics(name + what + process + QStringLiteral("     (") + command +
                                                           QLatin1Char(')')));
        action->setData(command);
        action->setProperty("kill", QStringList{name, parent, child, nine ? QStringLiteral("9") : QString()});
        action->setEnabled(killAllowed);
    };
    // A parent row names its own process as the parent and leaves the child empty. A child row 210
    // under 200 gives the parent 200 with the child 210, and the parent 200 with "*" for all its
    // children.
    if (kind == QLatin1String("parent:")) {
        if (hasPid) {
            add(tr(": Kill parent process "), pid, pid, QString(), false);
            add(tr(": Kill -9 parent process "), pid, pid, QString(), true);
        }
    } else if (hasParent) {
        if (hasPid) {
            add(tr(": Kill child process "), pid, ppid, pid, false);
            add(tr(": Kill -9 child process "), pid, ppid, pid, true);
            menu->addSeparator();
        }
        // Needs only the parent's number, so it is offered even if the row's own process number is
        // unusable.
        add(tr(": Kill all child processes of parent "), ppid, ppid, QStringLiteral("*"), false);
    }
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

ChangeForm PSListWidget::killForm(TIRUVOBase *item, const QString &name, const QString &parent, const QString &child,
                                  bool nine)
{
    // Every word from the row is quoted and none is an option; the asterisk stays in double
    // quotes, unexpanded.
    const bool all = child == QLatin1String("*");
    // The first operand ties the name to the parent process, such as HTTP=200. A single child
    // follows as a second operand; with neither child nor asterisk the parent alone is meant.
    QStringList operands{name + QLatin1Char('=') + parent};
    if (!child.isEmpty() && !all)
        operands << child;
    const QString command = QStringLiteral("uvo kill ") + (nine ? QStringLiteral("-9 ") : QString()) +
                            shellOperands(operands) + (all ? QStringLiteral(" \"*\"") : QString());
    const QString member = item ? item->systemName : QString();
    // Every child of the parent is the parent's.
    const qint64 pid = (child.isEmpty() || all ? parent : child).toLongLong();
    return {command, {Touched::process(member, pid), ComponentLooks::component(item, member, name).unnamed()}};
}

void PSListWidget::perform(QAction *chosen)
{
    const QString command = chosen->data().toString();
    const QStringList kill = chosen->property("kill").toStringList();
    // The check for four entries protects the at() calls below, which must not go past the end of
    // the list. It also turns away actions that were not made by the kill entries.
    if (command.isEmpty() || kill.size() != 4 ||
        !RowCommands::confirm(this, command, QStringLiteral("autoconfirm/psKill")))
        return;
    runRowCommand(killForm(item, kill.at(0), kill.at(1), kill.at(2), !kill.at(3).isEmpty()));
}

void PSListWidget::tearOff()
{
    finishTearOff(new PSListWidget(item, parameters, componentName, frequency, killAllowed, nullptr));
}
