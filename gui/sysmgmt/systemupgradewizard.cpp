/*
 * Leads the user through picking a target partition, an image and, for a restore to a new system,
 * a backup, then sums up the choices on a last page. The pages pass their choices on as QWizard
 * fields: "partition" holds a partition number, "image" a build number and "backup" a row of the
 * backup list. The wizard parses the partition lines and stores the backup list before it makes
 * the pages, which copy the texts or share that list by pointer. The image page rebuilds its rows
 * when the system manager signals refreshed images, and can narrow them to the build a backup was
 * made of.
 */
#include "gui/sysmgmt/systemupgradewizard.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/sysmgmt/sysmgmtresources.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

// Image tab columns: Installable, Version, Build date, Build number (the identifier).
enum { Installable = 0, Version = 1, BuildDate = 2, BuildNumber = 3 };

void decorate(QWizardPage *page, const QString &title, const QString &subTitle)
{
    page->setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/res/velkorlogo32.svg")));
    page->setTitle(title);
    page->setSubTitle(subTitle);
}

// Field 1 of a backup name: the identifier of the system it was made of.
QString backupIdentifier(const QString &backupName)
{
    // Fields count from 0, so "a-123-b" gives "123". A name without a dash gives an empty string.
    return backupName.section(QLatin1Char('-'), 1, 1);
}

} // namespace

IndexComboBox::IndexComboBox(QWidget *parent) : QComboBox(parent)
{
    // Passes the combo box's own signal on, so that pages connect to selectionChanged and then
    // read currentValue() instead of a row index.
    connect(this, &QComboBox::currentIndexChanged, this, &IndexComboBox::selectionChanged);
}

int IndexComboBox::currentValue() const
{
    // The number stored with the selected item, not its row. With nothing selected the data is
    // invalid and toInt() gives 0.
    return currentData(Qt::UserRole).toInt();
}

// The texts are copied into the combo box here, so the wizard must have parsed the partition lines
// before it makes this page. A current partition outside 1 to 3 shows as unknown.
PartitionWizardPage::PartitionWizardPage(const QString partitionTexts[3], int currentPartition, QWidget *parent)
    : QWizardPage(parent)
{
    decorate(this, tr("Installation partition"), tr("Choose the disk partition where you want to install the new system."));
    auto *layout = new QVBoxLayout(this);
    const QString current = currentPartition >= 1 && currentPartition <= 3 ? partitionTexts[currentPartition - 1]
                                                                           : tr("unknown");
    auto *currentLabel = new QLabel(tr("Current partition is <em>") + richEscaped(current) + QStringLiteral("</em>"),
                                    this);
    currentLabel->setTextFormat(Qt::RichText);
    layout->addWidget(currentLabel);
    layout->addWidget(new QLabel(tr("Available partitions:"), this));
    partitionCombo = new IndexComboBox(this);
    partitionCombo->setObjectName(QStringLiteral("partitionCombo"));
    // Leaves out the running partition and stores the partition number with each item. With
    // partition 2 running, the rows are 1 and 3, so row 1 carries the number 3. With 0 (unknown)
    // all three are offered.
    for (int n = 1; n <= 3; ++n)
        if (n != currentPartition)
            partitionCombo->addItem(partitionTexts[n - 1], n);
    layout->addWidget(partitionCombo);
    layout->addStretch();
    // Never shown: it exists to back the "partition" field. Registering the combo box itself would
    // yield its row, which differs from the partition number as soon as one partition is left out.
    partitionSpin = new QSpinBox(this);
    partitionSpin->setRange(1, 3);
    partitionSpin->hide();
    // The combo box was filled before the connection below exists, so its first selection has to
    // be copied into the spin box by hand. Otherwise the field would keep the spin box's minimum
    // until the user changed the choice.
    selectionChanged();
    connect(partitionCombo, &IndexComboBox::selectionChanged, this, &PartitionWizardPage::selectionChanged);
    registerField(QStringLiteral("partition"), partitionSpin);
}

void PartitionWizardPage::selectionChanged()
{
    partitionSpin->setValue(partitionCombo->currentValue());
}

// Keeps the pointer to the wizard's own list rather than a copy. Row n of the widget must stay
// entry n of that list, because backupName() uses the selected row as an index into it.
BackupWizardPage::BackupWizardPage(SSHConnection *connection, QStringList *backups, QWidget *parent)
    : QWizardPage(parent), backups(backups), connection(connection)
{
    decorate(this, tr("Backup selection"), tr("Choose a backup that you want to load to the newly installed system."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Choose an existing backup: "), this));
    backupsWidget = new QListWidget(this);
    backupsWidget->setObjectName(QStringLiteral("backupsWidget"));
    markRichToolTips(backupsWidget);
    for (const QString &name : *backups) {
        auto *item = new QListWidgetItem(name, backupsWidget);
        item->setData(Qt::ToolTipRole, SystemManager::backupInfo(name));
    }
    // No backup until the user picks one. Set through the view, the view keeps it so when
    // it takes focus, where it would otherwise make the first row current and so complete
    // the page.
    backupsWidget->setCurrentIndex(QModelIndex());
    layout->addWidget(backupsWidget);
    // The star makes the field mandatory: the page is complete only once currentRow differs from
    // its initial value, which is -1 because no row is current at this point.
    registerField(QStringLiteral("backup*"), backupsWidget, "currentRow", SIGNAL(currentRowChanged(int)));
    auto *button = new QPushButton(tr("Upload local backup"), this);
    button->setObjectName(QStringLiteral("uploadBackup"));
    connect(button, &QPushButton::clicked, this, &BackupWizardPage::upload);
    layout->addWidget(button, 0, Qt::AlignLeft);
}

void BackupWizardPage::upload()
{
    // The wizard's list does not say which file a backup holds open: any may be written.
    const QString chosen = RemoteFilesManager::uploadChosenFile(
        connection, QStringLiteral("/data/backup/"), tr("Upload backup"), tr("Backup files (*.tbz)"), this,
        [](const QString &name) { return SystemManager::uploadTouches({}, QStringLiteral("/data/backup/"), name); });
    // The null test must come first, since a null QString is also empty. Null is reported as an
    // error, while an empty but non-null result ends the upload without a message.
    if (chosen.isNull()) {
        OwnedMsgBox::warning(this, boxTitle, tr("Error occured while uploading the backup."), QMessageBox::Ok);
        return;
    }
    if (chosen.isEmpty())
        return;
    const QString name = QFileInfo(chosen).fileName();
    // The name goes to the end of the shared list and of the widget alike, which keeps their
    // indexes equal: with three backups present, the new one is row 3 and entry 3. The list grows
    // before the row is made current, so the field never points past its end.
    backups->append(name);
    auto *item = new QListWidgetItem(name, backupsWidget);
    item->setData(Qt::ToolTipRole, SystemManager::backupInfo(name));
    backupsWidget->setCurrentItem(item);
}

ImageWizardPage::ImageWizardPage(SSHConnection *connection, int imageFilter, const QString &preselectedImage,
                                 SystemManager *systemManager, QWidget *parent)
    : QWizardPage(parent), imageFilter(imageFilter), systemManager(systemManager), connection(connection),
      preselectedImage(preselectedImage)
{
    decorate(this, tr("Installation image"), tr("Choose installation image of the Velkor system to be installed."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Choose an existing image (showing only the applicable ones):"), this));
    imagesTree = new QTreeWidget(this);
    imagesTree->setObjectName(QStringLiteral("imagesTree"));
    markRichToolTips(imagesTree);
    imagesTree->setRootIsDecorated(false);
    imagesTree->setHeaderLabels({tr("Version"), tr("Build date"), tr("Build number")});
    layout->addWidget(imagesTree);
    auto *button = new QPushButton(tr("Upload installation image"), this);
    button->setObjectName(QStringLiteral("uploadImage"));
    connect(button, &QPushButton::clicked, this, &ImageWizardPage::upload);
    layout->addWidget(button, 0, Qt::AlignLeft);
    // Hidden holder of the chosen build number, behind the mandatory "image" field. The page stays
    // incomplete while its text is the initial one. Rows of the tree come and go with each
    // refresh, but this text outlasts them.
    imageEdit = new QLineEdit(this);
    imageEdit->hide();
    registerField(QStringLiteral("image*"), imageEdit);
    connect(imagesTree, &QTreeWidget::currentItemChanged, this, &ImageWizardPage::imageChanged);
    if (systemManager)
        connect(systemManager, qOverload<const QTreeWidget *>(&SystemManager::imagesRefreshed), this,
                &ImageWizardPage::imagesRefreshed);
}

// Sets the edit before asking the manager for the list, because imagesRefreshed() looks there for
// the build to select again.
void ImageWizardPage::initializePage()
{
    if (imageFilter == 2 && !preselectedImage.isEmpty()) {
        imageEdit->setText(preselectedImage);
        // The preselection counts once. On later visits the current row decides, so a choice the
        // user made in the meantime is not overridden.
        preselectedImage.clear();
    } else if (QTreeWidgetItem *current = imagesTree->currentItem()) {
        // Going Back makes QWizard reset this page's fields to their initial values while the tree
        // keeps its current row. Copying the row's build number again brings the two back
        // together.
        imageEdit->setText(current->text(2));
    }
    if (systemManager)
        systemManager->emitImagesRefreshed();
}

// Rebuilds the rows from the manager's tree, keeping the chosen build where it is still listed. A
// null tree leaves the list empty.
void ImageWizardPage::imagesRefreshed(const QTreeWidget *tree)
{
    // Looked up at each refresh, because the user can go back and pick another backup. It matters
    // only with filter 1, which keeps the rows whose build number equals the backup's identifier.
    QString wanted;
    if (auto *owner = qobject_cast<SystemUpgradeWizard *>(wizard()))
        wanted = backupIdentifier(owner->backupName());
    const QString chosen = imageEdit->text();
    imagesTree->clear();
    QTreeWidgetItem *made = nullptr;
    QTreeWidgetItem *last = nullptr;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = tree->topLevelItem(i);
        if (row->text(Installable) != QLatin1String("yes"))
            continue;
        if (imageFilter == 1 && row->text(BuildNumber) != wanted)
            continue;
        // The Installable column is dropped, so the columns shift by one: the build number is
        // column 3 in the manager's tree but column 2 here. Code that reads this page's own items
        // must use 2, not the BuildNumber constant.
        auto *item = new QTreeWidgetItem(imagesTree, {row->text(Version), row->text(BuildDate), row->text(BuildNumber)});
        for (int column = 0; column < 3; ++column)
            item->setData(column, Qt::ToolTipRole, row->data(0, Qt::ToolTipRole));
        last = item;
        // The first row with the chosen build wins, even if the number occurs again further down.
        if (!made && row->text(BuildNumber) == chosen) {
            item->setSelected(true);
            imagesTree->setCurrentItem(item);
            made = item;
        }
    }
    // Without a match the last listed row becomes current. With rows 118, 120 and 125, a chosen
    // 120 stays selected, while a chosen 119 falls to 125. Making the row current runs
    // imageChanged(), which writes the new number into the edit.
    if (!made && last) {
        last->setSelected(true);
        imagesTree->setCurrentItem(last);
    }
    for (int column = 0; column < 3; ++column)
        imagesTree->resizeColumnToContents(column);
}

void ImageWizardPage::imageChanged(QTreeWidgetItem *item)
{
    // The item is null when the tree loses its current row, as when it is cleared for a refresh.
    // The edit then keeps its text.
    if (item)
        imageEdit->setText(item->text(2));
}

void ImageWizardPage::upload()
{
    const QString filter = CapabilityRegistry::hasCapability(QStringLiteral("XZ_IMAGE_FORMAT"))
                               ? tr("Installation images (*.tbz *.txz)")
                               : tr("Installation images (*.tbz)");
    const QString chosen = RemoteFilesManager::uploadChosenFile(
        connection, QStringLiteral("/data/dist/"), tr("Upload installation image"), filter, this,
        [](const QString &name) { return SystemManager::uploadTouches({}, QStringLiteral("/data/dist/"), name); });
    // No row is added here, unlike on the backup page: rows are made in imagesRefreshed(), from
    // the manager's tree, where the installable test and the filter apply.
    if (!chosen.isNull() && systemManager)
        systemManager->refreshImages();
}

// Lays out the labels only. Their texts depend on what the user picks on the earlier pages, so
// initializePage() fills them in when the page is entered.
RecapitulationWizardPage::RecapitulationWizardPage(SSHConnection *connection, int mode, QWidget *parent)
    : QWizardPage(parent), connection(connection)
{
    const QString title = mode == SystemUpgradeWizard::Upgrade   ? tr("Upgrade settings recapitulation")
                          : mode == SystemUpgradeWizard::Install ? tr("Installation settings recapitulation")
                                                                 : tr("Restore settings recapitulation");
    decorate(this, title, tr("Recapitulation of the chosen settings. Finish performs the changes on Velkor."));
    auto *grid = new QGridLayout(this);
    auto heading = [this, grid](int row, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        grid->addWidget(label, row, 0);
    };
    auto value = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        // Rich texts of the wizard's own, the appliance's names escaped in them.
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        return label;
    };
    targetLabel = value("targetLabel");
    imageLabel = value("imageLabel");
    // Made in every mode, because initializePage() sets its text without looking for an
    // installation. In that mode the label is hidden and stays out of the grid.
    backupLabel = value("backupLabel");
    heading(0, tr("<b>Installation target:</b>   "));
    grid->addWidget(targetLabel, 0, 1);
    heading(1, tr("<b>Installation image:</b>   "));
    grid->addWidget(imageLabel, 1, 1);
    int next = 2;
    if (mode == SystemUpgradeWizard::Install) {
        backupLabel->hide();
    } else {
        heading(2, tr("<b>Load backup:</b>   "));
        grid->addWidget(backupLabel, 2, 1);
        next = 3;
    }
    // An empty splitter takes the first free row, 2 for an installation and 3 otherwise. It gets
    // all the stretch, so spare height gathers below the settings instead of between them.
    grid->addWidget(new QSplitter(Qt::Horizontal, this), next, 0, 1, 2);
    grid->setRowStretch(next, 1);
}

void RecapitulationWizardPage::initializePage()
{
    // The cast is unchecked: this page may only be added to a SystemUpgradeWizard.
    auto *owner = static_cast<SystemUpgradeWizard *>(wizard());
    const int partition = field(QStringLiteral("partition")).toInt();
    targetLabel->setText(tr("Partition: <em>") + QString::number(partition) + tr("</em> (<em>")
                         + richEscaped(owner->partitionText(partition)) + QStringLiteral("</em>)"));
    const QString image = field(QStringLiteral("image")).toString();
    imageLabel->setText(tr("Filename: <em>") + richEscaped(image) + QStringLiteral("</em><br>")
                        + SystemManager::imageInfo(image));
    // An upgrade has no backup file to name here, so the running partition is described instead.
    // If that partition is unknown (0), partitionText() supplies its marker text.
    if (owner->mode == SystemUpgradeWizard::Upgrade)
        backupLabel->setText(tr("Backup of the currently running system.<br>Partition: <em>")
                             + QString::number(owner->currentPartition) + tr("</em> (<em>")
                             + richEscaped(owner->partitionText(owner->currentPartition)) + QStringLiteral("</em>)"));
    else
        backupLabel->setText(tr("Filename: <em>") + richEscaped(owner->backupName()) + QStringLiteral("</em><br>")
                             + SystemManager::backupInfo(owner->backupName()));
}

// The parent doubles as the source of images: if it is not a SystemManager, systemManager is null
// and the image page skips its connection and its refreshes.
SystemUpgradeWizard::SystemUpgradeWizard(QWidget *parent, SSHConnection *connection, const QStringList &partitionLines,
                                         const QStringList &backupList, int mode, int imageFilter,
                                         const QString &preselectedImage)
    : QWizard(parent), systemManager(qobject_cast<SystemManager *>(parent)), mode(mode)
{
    initSysmgmtResources();
    setObjectName(QStringLiteral("SystemUpgradeWizard"));
    setWindowTitle(mode == Upgrade ? tr("Upgrade system") : mode == Install ? tr("Install new system")
                                                                            : tr("Restore system"));
    setOption(QWizard::DisabledBackButtonOnLastPage, true);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    // The parameter hides the member of the same name. The member has to be set before
    // setBackups(), which reads it to leave out backups that may still be written.
    this->connection = connection;
    setPartitions(partitionLines);
    setBackups(backupList);
    addPage(new PartitionWizardPage(partitionTexts, currentPartition, this));
    if (mode == RestoreToNew)
        addPage(new BackupWizardPage(connection, &backups, this));
    addPage(new ImageWizardPage(connection, imageFilter, preselectedImage, systemManager, this));
    recapitulationPageId = addPage(new RecapitulationWizardPage(connection, mode, this));
    connect(this, &QWizard::currentIdChanged, this, &SystemUpgradeWizard::changePage);
}

// Takes "F2: text" or the bare "2: text", which is first turned into the F form, and stores the
// whole line as entry 1. Lines of another shape, or with a number outside 1 to 3, are ignored, and
// a later line for the same partition replaces an earlier one.
void SystemUpgradeWizard::setPartitions(const QStringList &lines)
{
    currentPartition = 0;
    static const QRegularExpression bare(QStringLiteral("^[123]: "));
    for (QString line : lines) {
        if (bare.match(line).hasMatch())
            line = tr("F%1").arg(line);
        if (line.startsWith(QLatin1Char('F')) && line.size() > 2 && line.at(2) == QLatin1Char(':')) {
            const int n = line.mid(1, 1).toInt();
            if (n >= 1 && n <= 3)
                partitionTexts[n - 1] = line;
        } else if (line.startsWith(QLatin1String("current_booted="))) {
            bool ok = false;
            // The prefix "current_booted=" is 15 characters long, so the digit stands at index 15.
            // Anything but 1, 2 or 3 gives 0, which means unknown.
            const int n = line.mid(15, 1).toInt(&ok, 10);
            currentPartition = ok && n >= 1 && n <= 3 ? n : 0;
        }
    }
}

// Must run before the backup page is made, since rows and entries have to match. If b of a, b, c
// is left out, the page lists a and c, and row 1 means c in both.
void SystemUpgradeWizard::setBackups(const QStringList &list)
{
    backups = list;
    // A backup that may still be written is not offered (a restore given by the system
    // manager's row is refused at Finish instead: its index is the manager's).
    if (mode == RestoreToNew && connection)
        backups.removeIf([this](const QString &name) {
            return ChangingCommand::knownToMayRun(connection->parameters,
                                                  {Touched::backupFile(QStringLiteral("/data/backup/") + name)});
        });
}

QString SystemUpgradeWizard::backupName() const
{
    // A mode other than the three named below is itself the index of the backup to restore. For a
    // restore to a new system the index is the selected row, where -1 means no choice yet.
    qsizetype index = mode;
    switch (mode) {
    case Upgrade:
        return backups.isEmpty() ? QStringLiteral("current system backup") : backups.last();
    case Install:
        return QLatin1String("");
    case RestoreToNew:
        index = field(QStringLiteral("backup")).toInt();
        break;
    default:
        break;
    }
    // Catches a missing choice and an index beyond the list; both give a null string.
    if (index < 0 || index >= backups.size())
        return QString();
    return backups.at(index);
}

QString SystemUpgradeWizard::partitionText(int partition) const
{
    if (partition < 1 || partition > 3)
        return QStringLiteral("!BAD INDEX");
    return partitionTexts[partition - 1];
}

QString SystemUpgradeWizard::actionTitle() const
{
    // Both kinds of restore, the named mode and a mode that is a backup index, take the last
    // branch here and in actionWord().
    return mode == Upgrade ? tr("Upgrading") : mode == Install ? tr("Installing") : tr("Restoring");
}

QString SystemUpgradeWizard::actionWord() const
{
    return mode == Upgrade ? tr("upgrade") : mode == Install ? tr("installation") : tr("restore");
}

// DisabledBackButtonOnLastPage makes QWizard turn Back off on the last page, and this turns it on
// again for the recapitulation. The queued call runs later, from the event loop, and is dropped if
// the wizard is destroyed first.
void SystemUpgradeWizard::changePage(int id)
{
    // After the toolkit has set its own button states for the page.
    if (id == recapitulationPageId)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The user may have left the page before the queued call runs, so the page is
                // checked again.
                if (currentId() == recapitulationPageId)
                    button(QWizard::BackButton)->setEnabled(true);
            },
            Qt::QueuedConnection);
}
