// The boot partitions tab: what "bootmgr" lists, and its changes.
#include "gui/kit/ownedloop.h"
#include "gui/sysmgmt/systemmanager.h"

#include "gui/kit/inputdialogs.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QDebug>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeWidget>

void SystemManager::refreshPartitions()
{
    ++refreshCount;
    refreshWidget->setVisible(true);
    queue(QStringLiteral("bootmgr"), SLOT(partitionsRefreshed(QStringList, int)));
}

void SystemManager::partitionsRefreshed(const QStringList &output, int rc)
{
    systems->setEnabled(true);
    listingAnswered();
    auto *task = qobject_cast<SSHTaskEnBlock *>(sender());
    if (!task || !task->successfulAnswer()) {
        // The whole line has to match, together with a non-zero exit code. Without bootmgr there
        // is nothing to manage, so the window closes instead of marking one listing as not read.
        if (task && task->exited() && rc != 0 && output.contains(QStringLiteral("bootmgr: not found"))) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"),
                            tr("Velkor does not provide system management utilities (<b>bootmgr</b> and "
                               "<b>sysmgr</b>)!"),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::RichText);
            execOwned(box);
            reject();
            return;
        }
        // Neither the partitions read before nor none: what runs where is not known.
        partitionsList.clear();
        // 0 stands for no known partition; the real ones are 1 to 3.
        currentPartition = 0;
        listingNotRead(Systems, tvPartitions, task ? task->noAnswerText(tr("the list of partitions")) : QString());
        return;
    }
    listingRead(Systems, tvPartitions);
    partitionsList = output;
    // Asked for before clear() below drops the rows, and used at the end to choose the same
    // partition again.
    const int remembered = currentPartitionRow();
    currentPartition = 0;
    tvPartitions->clear();
    int defaultNumber = 0;
    QStringList bootable;
    static const QRegularExpression bare(QStringLiteral("^[123]: "));
    const QString booted = QStringLiteral("current_booted=");
    const QString selection = QStringLiteral("default_selection=F");
    const QString update = QStringLiteral("update=");
    const QString bootableKey = QStringLiteral("bootable=");
    for (QString line : output) {
        // Also keeps the look at the third character below within the line.
        if (line.size() <= 2)
            continue;
        // Lines come with or without the F: "2: title" becomes "F2: title", so one branch reads
        // both.
        if (bare.match(line).hasMatch())
            line.prepend(QLatin1Char('F'));
        if (line.startsWith(QLatin1Char('F')) && line.at(2) == QLatin1Char(':')) {
            const int n = line.mid(1, 1).toInt();
            // Another digit, or a character that is none (read as 0), gets no row.
            if (n >= 1 && n <= 3) {
                // The columns are running, bootable, default and the line itself. Bootable starts
                // as a plain "no" because setDefaultPartition compares with that word; the other
                // two stay empty until marked. The number goes into the row's data, where the
                // changes read it.
                auto *item = new QTreeWidgetItem(tvPartitions, {QString(), QStringLiteral("no"), QString(), line});
                item->setData(0, Qt::UserRole, n);
            }
        } else if (line.startsWith(booted) && line.size() > booted.size()) {
            // One character is the number: current_booted=2 gives 2. Anything but a digit gives 0,
            // and no row is marked as running.
            currentPartition = line.mid(booted.size(), 1).toInt();
        } else if (line.startsWith(selection) && line.size() > selection.size()) {
            // The key includes the F, so default_selection=F3 leaves 3.
            defaultNumber = line.mid(selection.size(), 1).toInt();
        } else if (line.startsWith(update) && line.size() > update.size()) {
            // Only an exact "yes" checks the box; a listing without this line leaves it as it was.
            cbUpdateDefault->setChecked(line.mid(update.size()) == QLatin1String("yes"));
        } else if (line.startsWith(bootableKey) && line.size() > bootableKey.size()) {
            bootable = line.mid(bootableKey.size()).split(QLatin1Char(' '));
        }
    }
    const int rows = tvPartitions->topLevelItemCount();
    // Marked after the loop, so the key lines may stand before or after the partitions. Partition
    // n is looked for in row n - 1, which relies on bootmgr listing them in order from 1; the row
    // count keeps a missing one from being reached.
    if (currentPartition >= 1 && currentPartition <= 3 && rows >= currentPartition)
        tvPartitions->topLevelItem(currentPartition - 1)->setText(0, QStringLiteral("yes"));
    if (defaultNumber >= 1 && defaultNumber <= 3 && rows >= defaultNumber)
        tvPartitions->topLevelItem(defaultNumber - 1)->setText(2, QStringLiteral("yes"));
    // "bootable=1 3" marks the first and third rows. An empty or non-numeric piece reads as 0 and
    // is passed over.
    for (const QString &entry : bootable)
        if (const int n = entry.toInt(); n >= 1 && rows >= n)
            tvPartitions->topLevelItem(n - 1)->setText(1, QStringLiteral("yes"));
    for (int column = 0; column < 3; ++column)
        tvPartitions->resizeColumnToContents(column);
    // Every change here lists the partitions anew, and without this the user would have to choose
    // the row again each time.
    if (remembered != 0 && rows >= remembered) {
        QTreeWidgetItem *item = tvPartitions->topLevelItem(remembered - 1);
        item->setSelected(true);
        tvPartitions->setCurrentItem(item);
    }
}

void SystemManager::changePartitionTitle()
{
    QTreeWidgetItem *item = tvPartitions->currentItem();
    if (!item) {
        warn(tr("You must select the partition for which you want to change the title."));
        return;
    }
    // Number and text are copied before the dialog opens: a listing that comes while it is open
    // deletes the row.
    const int n = item->data(0, Qt::UserRole).toInt();
    const QString text = item->text(3);
    const int blank = text.indexOf(QLatin1Char(' '));
    // The row holds the whole line, so the title starts after the first blank: "F2: My system"
    // proposes "My system". A line without a blank proposes nothing.
    const QString proposed = blank < 0 ? QString() : text.mid(blank + 1);
    // A character the appliance's set lacks is refused in the box, which keeps the text.
    const QString title = CheckedInputDialog::getText(this, QStringLiteral("Velkor GUI"), tr("Partition title:"), proposed,
                                                      [](const QString &typed) {
                                                          return unsendableTextRefusal(tr("The partition title"), typed);
                                                      });
    // An empty answer sends nothing, so a title cannot be blanked from here.
    if (title.isEmpty())
        return;
    bootManagerChange(titleForm(n, title));
}

void SystemManager::toggleBootable()
{
    QTreeWidgetItem *item = tvPartitions->currentItem();
    if (!item) {
        warn(tr("You must select the partition which you want to toggle bootable."));
        return;
    }
    const int n = item->data(0, Qt::UserRole).toInt();
    // The sign is the opposite of what the row shows, and the command names the wanted state. If
    // another client changed it meanwhile, the user still gets what the row led them to expect.
    const QString sign = item->text(1) == QLatin1String("yes") ? QStringLiteral("-") : QStringLiteral("+");
    bootManagerChange(bootableForm(n, sign == QLatin1String("+")));
}

void SystemManager::setDefaultPartition()
{
    QTreeWidgetItem *item = tvPartitions->currentItem();
    if (!item) {
        warn(tr("You must select the partition which you want to set the default partition."));
        return;
    }
    // Judged by the last listing, not asked anew.
    if (item->text(1) == QLatin1String("no")) {
        warn(tr("Only bootable partitions may be selected as the default boot choice."));
        return;
    }
    bootManagerChange(defaultPartitionForm(item->data(0, Qt::UserRole).toInt()));
}

void SystemManager::rebootChangesDefault(bool checked)
{
    bootManagerChange(rebootChoiceForm(checked));
}

// The number is filled in before the title is appended, so a title containing "%1" is sent as
// typed.
ChangeForm SystemManager::titleForm(int partition, const QString &title)
{
    return {QStringLiteral("bootmgr -%1 ").arg(partition) + shellQuote(title), {Touched::bootManager()}};
}

// The sign is an argument of its own: partition 2 gives "bootmgr -2 +" or "bootmgr -2 -".
ChangeForm SystemManager::bootableForm(int partition, bool bootable)
{
    return {QStringLiteral("bootmgr -%1 %2").arg(partition).arg(bootable ? QStringLiteral("+") : QStringLiteral("-")),
            {Touched::bootManager()}};
}

ChangeForm SystemManager::defaultPartitionForm(int partition)
{
    // Not beside an installation into that partition (any client's).
    return {QStringLiteral("bootmgr -d %1").arg(partition), {Touched::bootManager(), Touched::installation(partition)}};
}

ChangeForm SystemManager::rebootChoiceForm(bool changesDefault)
{
    return {changesDefault ? QStringLiteral("bootmgr -u") : QStringLiteral("bootmgr -n"), {Touched::bootManager()}};
}

// The one way out for the title, bootable, default and reboot choices. Their forms all claim the
// boot manager, and refreshPartitions is handed on because the marks and the check box are set
// from bootmgr's own answer, not from what was sent.
void SystemManager::bootManagerChange(const ChangeForm &form)
{
    runChange(form, [this](const CommandEnd &end) {
        changeEnded(end, tr("Error occured while communicating with Velkor."), &SystemManager::refreshPartitions);
    });
}
