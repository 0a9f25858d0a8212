// The consoles of the administration window: putty with a command file, and the user's
// custom console commands kept in the settings.
#include "gui/kit/ownedloop.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/admin/ruvowidget.h"

#include "gui/admin/customconsoledialog.h"

#include "gui/transport/appdir.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/sendablefield.h"
#include "gui/transport/shellquote.h"
#include "runtime/qt/codec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryFile>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
const QString customKey = QStringLiteral("console/customCommands");
const QString readEnterTail = QStringLiteral(" ); if [ $? = 0 ] ; then echo Command succeeded. ; else echo Command "
                                             "failed. ; fi ; echo ; echo -n Press enter to exit the window ...; "
                                             "read enter");
const QString shortReadEnterTail = QStringLiteral(" ); echo ; echo -n Press enter to exit the window ...; read enter");

QStringList storedConsoles() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")).value(customKey).toStringList(); }

void storeConsoles(const QStringList &list) { QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(customKey, list); }

// The index of the first stored pair equal to (title, command), or -1.
qsizetype findPair(const QStringList &list, const QString &title, const QString &command)
{
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        if (list.at(i) == title && list.at(i + 1) == command)
            return i;
    return -1;
}

// The entry an "Edit command" or "Remove command" item refers to.
QAction *referencedEntry(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    return item ? qobject_cast<QAction *>(item->data().value<QObject *>()) : nullptr;
}

// A custom console's whole title: its entry shows it cut to a width that keeps the menu
// on the screen.
const char titleProperty[] = "consoleTitle";
// The entry whose run item starts the console.
const char entryProperty[] = "consoleEntry";

QString titleOf(const QAction *entry)
{
    const QVariant title = entry->property(titleProperty);
    return title.isValid() ? title.toString() : entry->text();
}

// A menu item's text cut to forty characters' width; typed words, so no "&" is a mnemonic.
QString shownInMenu(const QString &text)
{
    const QFontMetrics metrics(QApplication::font("QMenu"));
    return withoutMnemonics(metrics.elidedText(text, Qt::ElideRight, 40 * metrics.averageCharWidth()));
}

void setEntryTitle(QAction *entry, const QString &title)
{
    entry->setProperty(titleProperty, title);
    entry->setText(shownInMenu(title));
}

// The wait wrapper's tail after a line of its own: a command ending in a "#" comment would
// take the tail into its comment.
QString runnable(const QString &command)
{
    const QString inner = RUVOWidget::trimReadEnter(command);
    if (inner == command)
        return command;
    return QStringLiteral("( ") + inner + QLatin1Char('\n') + command.mid(2 + inner.size());
}

QList<QMenu *> menusHolding(QAction *action)
{
    QList<QMenu *> menus;
    for (QObject *object : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(object))
            menus << menu;
    return menus;
}

} // namespace

QString RUVOWidget::addReadEnter(const QString &command) { return QStringLiteral("( ") + command + readEnterTail; }

QString RUVOWidget::trimReadEnter(const QString &command)
{
    if (!command.startsWith(QLatin1String("( ")))
        return command;
    for (const QString &tail : {readEnterTail, shortReadEnterTail})
        if (command.size() >= 2 + tail.size() && command.endsWith(tail))
            return command.mid(2, command.size() - 2 - tail.size());
    return command;
}

QString RUVOWidget::argsToString(const QStringList &arguments)
{
    QString text;
    for (const QString &argument : arguments) {
        const bool quoted = argument.startsWith(QLatin1Char('"')) || argument.startsWith(QLatin1Char('\''));
        if (argument.isEmpty() || (argument.contains(QLatin1Char(' ')) && !quoted))
            text += QLatin1Char('"') + argument + QStringLiteral("\" ");
        else
            text += argument + QLatin1Char(' ');
    }
    return text;
}

QProcess *RUVOWidget::openConsole(const QString &command, const QString &zere, const QString &title)
{
    // The member name becomes an argument of ssh on the appliance: only a plain node name,
    // never one that ssh would take as an option.
    if (!zere.isEmpty() && (!isValidNodeName(zere) || zere.startsWith(QLatin1Char('-')))) {
        OwnedMsgBox::critical(this, boxTitle, tr("Cannot open a console on '%1': it is not a cluster node name.").arg(zere),
                              QMessageBox::Ok);
        return nullptr;
    }
    SSHConnectionParameters parameters = connection ? connection->parameters : SSHConnectionParameters();
    const QString consoleTitle =
        title + QStringLiteral(" (@%1)").arg(zere.isEmpty() ? connectedSystemName() : zere);

    // A relayed command runs whole on the member: it is one word of ssh, so that no stage
    // of a pipeline stays on the connected appliance.
    QString remote = runnable(command);
    if (!zere.isEmpty()) {
        QString what = remote;
        if (what.isEmpty()) {
            SSHConnection *users = commandConnection();
            QString user = users ? users->parameters.user : parameters.user;
            if (user.trimmed().isEmpty())
                user = QStringLiteral("root");
            what = QStringLiteral("su - ") + shellQuote(user);
        }
        remote = QStringLiteral("ssh -t ") + shellQuote(zere) + QLatin1Char(' ') + shellQuote(what);
    }

    // The command file is the appliance's bytes: a title or a command its set cannot hold (a
    // console stored so) opens no console. The title is the appliance's system name too: it is
    // printed as one literal word, so that nothing in it reaches the console's shell as a command.
    for (const auto &[what, text] : {std::pair{tr("The console's title"), consoleTitle}, std::pair{tr("The command"), remote}})
        if (const QString refusal = unsendableTextRefusal(what, text); !refusal.isEmpty()) {
            plainWarning(this, boxTitle, refusal);
            return nullptr;
        }
    const std::optional<ApplianceText> commands =
        ApplianceText::of(QStringLiteral("printf '\\033]0;%s\\007' ") + shellQuote(consoleTitle) + QLatin1Char('\n')
                          + (remote.isEmpty() ? QStringLiteral("bash") : remote));
    if (!commands)
        return nullptr;

    auto *process = new QProcess(this);
    connect(process, &QProcess::finished, this, &RUVOWidget::consoleFinished);
    connect(process, &QProcess::started, this, &RUVOWidget::consoleStarted);
    connect(process, &QProcess::readyReadStandardError, this, &RUVOWidget::consoleRead);
    connect(process, &QProcess::readyReadStandardOutput, this, &RUVOWidget::consoleRead);

    // The key comes from the agent, a password from putty's own prompt: neither is here.
    QStringList arguments{QStringLiteral("-t")};
    arguments += SSHConnection::plinkArguments(parameters, SSHConnection::TerminalMode, QString());

    const QString program = puttyTool(QStringLiteral("putty"));
    if (!QFileInfo(program).isExecutable())
        OwnedMsgBox::critical(nullptr, boxTitle,
                              tr("Cannot connect: Cannot locate executable ") + QLatin1Char('\n') + program,
                              QMessageBox::Ok);

    auto *file = new QTemporaryFile(privateCopyDir() + QStringLiteral("/VelkorRemoteCommand"), this);
    QString fileName;
    if (file->open()) {
        file->write(commands->bytes());
        fileName = file->fileName();
        file->close();
    }
    connect(process, &QProcess::finished, file, &QObject::deleteLater);

    arguments << QStringLiteral("-m") << fileName;
    keepOnlyStandardDescriptors(process);
    prepareConsoleEnvironment(process);
    process->start(program, arguments, QIODevice::ReadWrite);
    return process;
}

void RUVOWidget::openConsole()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action) {
        openConsole(QString(), QString(), QString());
        return;
    }
    // A custom console's run item titles the console with its entry's title.
    const auto *entry = qobject_cast<QAction *>(action->property(entryProperty).value<QObject *>());
    openConsole(action->data().toString(), QString(), titleOf(entry ? entry : action));
}

QAction *RUVOWidget::createCustomConsoleAction(const QString &title, const QString &command)
{
    const QIcon icon(QStringLiteral(":/res/console.svg"));
    auto *action = new QAction(icon, QString(), this);
    setEntryTitle(action, title);
    action->setData(command);
    action->setToolTip(command);
    connect(action, &QAction::triggered, this, qOverload<>(&RUVOWidget::openConsole));

    auto *menu = new QMenu;
    QAction *run = menu->addAction(icon, shownInMenu(trimReadEnter(command)));
    run->setData(command);
    run->setProperty(entryProperty, QVariant::fromValue<QObject *>(action));
    connect(run, &QAction::triggered, this, qOverload<>(&RUVOWidget::openConsole));
    menu->addSeparator();
    QAction *edit = menu->addAction(QIcon(QStringLiteral(":/res/edit.svg")), tr("Edit command"));
    edit->setData(QVariant::fromValue<QObject *>(action));
    connect(edit, &QAction::triggered, this, &RUVOWidget::editCustomConsole);
    QAction *remove = menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")), tr("Remove command"));
    remove->setData(QVariant::fromValue<QObject *>(action));
    connect(remove, &QAction::triggered, this, &RUVOWidget::removeCustomConsole);
    menu->setDefaultAction(run);
    action->setMenu(menu);
    // The submenu has no parent widget: it goes with its entry.
    connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    return action;
}

CustomConsoleDialog::CustomConsoleDialog(QWidget *parent, const QString &title, const QString &command)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("customConsoleDialog"));
    setWindowTitle(tr("Add custom command"));
    auto *form = new QFormLayout(this);
    titleEdit = new QLineEdit(title, this);
    titleEdit->setObjectName(QStringLiteral("title"));
    commandEdit = new QLineEdit(RUVOWidget::trimReadEnter(command), this);
    commandEdit->setObjectName(QStringLiteral("command"));
    commandEdit->setMinimumWidth(320);
    waitForEnter = new QCheckBox(tr("Wait for ENTER after the command exits"), this);
    waitForEnter->setObjectName(QStringLiteral("waitForEnter"));
    waitForEnter->setChecked(RUVOWidget::trimReadEnter(command) != command);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(tr("Title"), titleEdit);
    form->addRow(tr("Command"), commandEdit);
    form->addRow(waitForEnter);
    form->addRow(buttons);
}

QString CustomConsoleDialog::title() const { return applianceForm(titleEdit->text()); }

QString CustomConsoleDialog::command() const
{
    const QString command = applianceForm(commandEdit->text());
    return waitForEnter->isChecked() ? RUVOWidget::addReadEnter(command) : command;
}

void CustomConsoleDialog::accept()
{
    if (!refuseUnsendable(this, titleEdit, tr("The title")) && !refuseUnsendable(this, commandEdit, tr("The command")))
        QDialog::accept();
}

void RUVOWidget::addCustomConsole() { editConsoleCommand(nullptr); }

void RUVOWidget::editCustomConsole()
{
    if (QAction *entry = referencedEntry(sender()))
        editConsoleCommand(entry);
}

void RUVOWidget::editConsoleCommand(QAction *action)
{
    const QString oldTitle = action ? titleOf(action) : QString();
    const QString oldCommand = action ? action->data().toString() : QString();

    CustomConsoleDialog dialog(this, oldTitle, oldCommand);
    if (execOwned(dialog) != QDialog::Accepted)
        return;
    const QString newTitle = dialog.title();
    const QString newCommand = dialog.command();

    QStringList list = storedConsoles();
    if (!action) {
        storeConsoles(list << newTitle << newCommand);
        if (auto *adder = qobject_cast<QAction *>(sender())) {
            QAction *entry = createCustomConsoleAction(newTitle, newCommand);
            for (QMenu *menu : menusHolding(adder))
                menu->addAction(entry);
        }
        return;
    }
    setEntryTitle(action, newTitle);
    action->setData(newCommand);
    action->setToolTip(newCommand);
    if (QMenu *menu = action->menu(); menu && !menu->actions().isEmpty()) {
        QAction *run = menu->actions().first();
        run->setText(shownInMenu(trimReadEnter(newCommand)));
        run->setData(newCommand);
    }
    if (const qsizetype at = findPair(list, oldTitle, oldCommand); at >= 0) {
        list[at] = newTitle;
        list[at + 1] = newCommand;
    }
    storeConsoles(list);
}

void RUVOWidget::removeCustomConsole()
{
    QAction *entry = referencedEntry(sender());
    if (!entry)
        return;
    if (OwnedMsgBox::question(this, boxTitle, tr("Do you really want to remove the selected custom console?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    QStringList list = storedConsoles();
    if (const qsizetype at = findPair(list, titleOf(entry), entry->data().toString()); at >= 0)
        list.remove(at, 2);
    storeConsoles(list);
    for (QMenu *menu : menusHolding(entry))
        menu->removeAction(entry);
    // The remove item that sent this lives in the entry's submenu: it goes after the signal.
    entry->deleteLater();
}
