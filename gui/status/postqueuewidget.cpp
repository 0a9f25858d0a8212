/*
 * Shows the mail queue of one component as a table and runs delete, send and show on the selected
 * mails. The listing command feeds the table, and postQueueRows tells how its lines become
 * columns. A right click leads through queueIds to buildRowMenu, which stores the verb and the ids
 * on each action. perform asks for confirmation and builds the form again from those stored
 * values, so the menu's text is never parsed. The full command and a shortened one for display are
 * both made by queueLoop, which keeps their shape the same.
 */
#include "gui/status/postqueuewidget.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/tableview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/rowformats.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"

#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSet>
#include <QTextBrowser>

namespace {

// The component name fills the place after "postfix."; the path is quoted only after that, so the
// whole of it is one shell word.
const QString configDir = QStringLiteral("/usr/local/velkor/etc/postfix.%1");

// A listing line has six fields separated by tabs, and the last takes the rest of the line,
// further tabs included. The group list puts them in display order: the second field is shown as
// Size and the third as Since. queueIds reads the id from model column 1, so moving ID here means
// changing it there.
RowDescriptor *postQueueRows()
{
    return new RowDescriptorREList(
        nullptr, QStringLiteral("postqueue"), QStringLiteral("postqueue"),
        {QStringLiteral("ID"), QStringLiteral("Since"), QStringLiteral("Sender"), QStringLiteral("Recipients"),
         QStringLiteral("Size"), QStringLiteral("Msg")},
        QStringLiteral("^([^\\t]*)\\t([^\\t]*)\\t([^\\t]*)\\t([^\\t]*)\\t([^\\t]*)\\t(.*)$"), {1, 3, 4, 5, 2, 6},
        {QStringLiteral("Queue ID"), QStringLiteral("Arrival Time"), QStringLiteral("Sender address"),
         QStringLiteral("Recipient addresses"), QStringLiteral("Mail Size"), QStringLiteral("Message")},
        {1, 1, 1, 1, 0, 1});
}

// VERB's step on each mail of LIST (shell words), in the configuration folder DIR (a shell word).
QString queueLoop(const QString &verb, const QString &dir, const QString &list)
{
    // A verb other than "delete" or "send" falls through to postcat, which only reads. For two
    // mails and "send" the result is: for id in A1 B2 ; do postqueue -c DIR -i "$id" ; done. A
    // failing step doesn't stop the loop, whose exit status is that of the last mail.
    const QString step = verb == QLatin1String("delete") ? QStringLiteral("postsuper -c %1 -d \"$id\"")
                         : verb == QLatin1String("send") ? QStringLiteral("postqueue -c %1 -i \"$id\"")
                                                         : QStringLiteral("postcat -c %1 -q \"$id\"");
    return QStringLiteral("for id in %1 ; do %2 ; done").arg(list, step.arg(dir));
}

// Error output of both tools is dropped, so no message of theirs turns up among the rows.
QString listingCommand(const QString &component)
{
    return QStringLiteral("postqueue -c ") + shellQuote(configDir.arg(component)) +
           QStringLiteral(" -p 2>/dev/null | parse-postqueue 2>/dev/null");
}

}  // namespace

// Postfix marks a mail in the active queue with an asterisk after its id, and the queue tools want
// the bare id: "4F1C2A*" becomes "4F1C2A". Asterisks are removed wherever they stand.
QString stripAsterisks(QString text)
{
    return text.remove(QLatin1Char('*'));
}

PostQueueWidget::PostQueueWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters,
                                 const QString &componentName, int frequency, bool actionsEnabled, QWidget *owner)
    : StatusTable(item, postQueueRows(), parameters, listingCommand(componentName), frequency, owner),
      componentName(componentName), actionsEnabled(actionsEnabled)
{
    // Several mails can be selected at once. The filter sits on the viewport because that is the
    // widget which receives an item view's mouse presses.
    tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView->viewport()->installEventFilter(this);
}

bool PostQueueWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The view would make a right press on an unselected row its only selection; the menu
    // acts on the selected mails, so a selection outlives the press that opens it.
    if (watched == tableView->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        QItemSelectionModel *selection = tableView->selectionModel();
        // A press on a selected row, or with nothing selected, goes on to the view as usual. On
        // empty space indexAt gives an invalid index, which counts as not selected, so such a
        // press keeps the selection too.
        if (press->button() == Qt::RightButton && selection && selection->hasSelection()
            && !selection->isSelected(tableView->indexAt(press->position().toPoint())))
            return true;
    }
    return StatusTable::eventFilter(watched, event);
}

// The position only has to hit some row. If there is a selection, its mails are returned even when
// that row is not among them; the row itself counts only when nothing is selected.
QStringList PostQueueWidget::queueIds(const QPoint &pos) const
{
    const QModelIndex at = tableView->indexAt(pos);
    if (!at.isValid() || !tableView->model())
        return {};
    QList<QModelIndex> rows;
    const QModelIndexList selected = tableView->selectionModel() ? tableView->selectionModel()->selectedIndexes()
                                                                 : QModelIndexList();
    if (selected.isEmpty())
        rows << at;
    else
        rows = selected;
    QStringList ids;
    QSet<QString> seen;
    // The selection comes as cells, so one selected mail can turn up once per column. The set
    // drops the repeats, and the list keeps the order in which the ids were met.
    for (const QModelIndex &cell : std::as_const(rows)) {
        const QString id = stripAsterisks(cell.sibling(cell.row(), 1).data(Qt::DisplayRole).toString());
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
    return ids;
}

// Returns null when the position names no mail. The menu is a child of this widget, so it goes
// away with the widget at the latest.
QMenu *PostQueueWidget::buildRowMenu(const QPoint &pos)
{
    const QStringList ids = queueIds(pos);
    if (ids.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    // The question shows what is done to which mails: long ids, folders and lists lose their
    // middle, never the tool, and no word is wider than the box.
    QStringList shownWords;
    // These shortened words are for reading only. A command cut in the middle must not be run, so
    // the real one comes from queueForm with the full ids.
    for (const QString &id : ids)
        shownWords << elidedInTheMiddle(shellQuote(id), 60);
    const QString shownDir = elidedInTheMiddle(shellQuote(configDir.arg(componentName)), 60);
    const QString shownList = elidedInTheMiddle(shownWords.join(QLatin1Char(' ')), 200);
    // One mail is named by its id, three are shown as "3 mails". An "&" would otherwise be taken
    // by Qt as the mark of a menu shortcut.
    const QString label =
        withoutMnemonics(ids.size() == 1 ? ids.first() : QString::number(ids.size()) + tr(" mails"));
    const struct {
        const char *icon;
        QString text;
        QString verb;
    } entries[] = {
        {":/res/remove.svg", tr("Delete from queue (%1)").arg(label), QStringLiteral("delete")},
        {":/res/reload.svg", tr("Send now (%1)").arg(label), QStringLiteral("send")},
        {":/res/file.svg", tr("Show message (%1)").arg(label), QStringLiteral("show")},
    };
    for (const auto &entry : entries) {
        QAction *action = menu->addAction(QIcon(QLatin1String(entry.icon)), entry.text);
        // perform relies on all four values: the data tells that there is a command, the shown
        // text goes into the question, and verb and ids rebuild the form.
        action->setData(queueForm(item, componentName, entry.verb, ids).command());
        action->setProperty("verb", entry.verb);
        action->setProperty("shownCommand", queueLoop(entry.verb, shownDir, shownList));
        action->setProperty("queueIds", ids);
        action->setEnabled(actionsEnabled);
    }
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void PostQueueWidget::perform(QAction *chosen)
{
    // An action without a command is no queue step and ends here before a question is asked.
    const QString command = chosen->data().toString();
    if (command.isEmpty())
        return;
    QString shown = chosen->property("shownCommand").toString();
    if (shown.isEmpty())
        shown = command;
    // The question is rich text, so the command is escaped; otherwise a "<" or "&" in it would be
    // read as markup.
    if (ZEVMessageBox::warning(this, QStringLiteral("Velkor GUI"),
                               tr("Do you really want to perform the command:<br/><br/><tt>%1</tt>")
                                   .arg(richEscaped(shown)),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                               QStringLiteral("autoconfirm/postsuper"), QMessageBox::Yes, 1) != QMessageBox::Yes)
        return;
    if (connection && connection->state == SSHConnection::Connected)
        log->clear();
    // Same item, component, verb and ids as in buildRowMenu, so the command equals the one stored
    // on the action. The form also names the mails it works on, which the bare command text would
    // not.
    runRowCommand(queueForm(item, componentName, chosen->property("verb").toString(),
                            chosen->property("queueIds").toStringList()));
}

ChangeForm PostQueueWidget::queueForm(TIRUVOBase *item, const QString &componentName, const QString &verb,
                                      const QStringList &ids)
{
    // Every id is its own shell word, and stays one in the loop ("$id": no splitting at
    // blanks, no globbing); the component name is part of one path word.
    QStringList words;
    for (const QString &id : ids)
        words << shellQuote(id);
    const QString dir = shellQuote(configDir.arg(componentName));
    const QString list = words.join(QLatin1Char(' '));
    const QString command = queueLoop(verb, dir, list);
    // Showing a message reads; deleting and sending work on each of its mails (a lost one
    // refuses another step on that mail only).
    QList<Touched> touched;
    const QString member = item ? item->systemName : QString();
    if (verb != QLatin1String("show"))
        for (const QString &id : ids) {
            // Another client's step on this mail, or its flush of the whole queue.
            const QString word = QRegularExpression::escape(id);
            touched << Touched{QStringLiteral("mailqueue:%1:%2:%3").arg(member, componentName, id),
                               tr("mail %1 in the queue of %2").arg(id, componentName),
                               {QStringLiteral("^postsuper( .*)? -d %1( |$)").arg(word),
                                QStringLiteral("^postqueue( .*)? -i %1( |$)").arg(word),
                                QStringLiteral("^postqueue( .*)? -f( |$)")}};
        }
    return {command, touched};
}

// The new widget repeats this one's settings but has no owner.
void PostQueueWidget::tearOff()
{
    finishTearOff(new PostQueueWidget(item, parameters, componentName, frequency, actionsEnabled, nullptr));
}
