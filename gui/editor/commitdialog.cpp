/*
 * Lets the user choose what a commit writes to the appliance and asks an installed procedure to do
 * the work. The constructor lists the configuration and the modified shared files, lists the
 * systems of the tree, and saves the pending tree into the local copy so that a diff can show it.
 * commit() only hands the dialog over to the procedure, which has to be installed beforehand. The
 * commitRunning and abortRequested flags tie the two together: while the first is set, closing the
 * dialog becomes a request to cancel, and the second records that the user confirmed it.
 */
#include "gui/editor/commitdialog.h"

#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/difflauncher.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshconnection.h"
#include "runtime/qt/codec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Path behind row 0 of the file list, and the one under which the constructor looks up the local
// copy it saves the tree into.
const QString mainConfig = QStringLiteral("/usr/local/velkor/conf/velkor.cml");

// One procedure serves every dialog. As a function-local static it is constructed on first use, so
// installing it does not depend on the initialisation order of other globals. The reference lets
// installProcedure() replace it, and until then it is an empty function.
CommitConfigurationDialog::Procedure &procedure()
{
    static CommitConfigurationDialog::Procedure p;
    return p;
}

// Shared-file sections stand in the system sections: the whole tree is searched. The
// sections whose file is the path, in tree order.
void sharedFileSections(TIGCMLCfg *parent, const QString &path, QList<TIGCMLCfg *> &found)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        // Children of another item class, or without a node, are passed over together with
        // whatever is below them.
        auto *child = dynamic_cast<TIGCMLCfg *>(parent->child(i));
        if (!child || !child->node || child->node->type != cml_sect)
            continue;
        if (child->isOfType("shared-file")) {
            if (child->sharedFilePath() == path)
                found << child;
        } else {
            // Only sections of other types are searched deeper; a shared-file section is compared
            // and never entered. With sections A and B that each hold a shared-file section of the
            // path, the list gets A's first, then B's.
            sharedFileSections(child, path, found);
        }
    }
}

// The last section in tree order with the path names the row.
QString sharedFileLabel(TIGCMLCfg *root, const QString &path)
{
    QList<TIGCMLCfg *> found;
    sharedFileSections(root, path, found);
    // The null string tells the constructor that no section names the path, and it then gives that
    // file no row.
    if (found.isEmpty())
        return QString();
    TIGCMLCfg *section = found.last();
    const QString keyword = from8bit(cml_node_keyword(section->node));
    // A section may have no string. It then counts as an empty name, because the pointer must not
    // reach from8bit() as null.
    const QString name = from8bit(section->node->string ? section->node->string : "");
    return keyword.isEmpty() ? name : keyword + QLatin1Char(' ') + name;
}

} // namespace

// Builds the widgets and layouts, with the dialog as direct or indirect parent of them all. Apart
// from the Close button nothing is connected here: the constructor does that later, so the initial
// ticks set below trigger no slot.
void Ui_CommitConfigurationDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName("CommitConfigurationDialog");
    dialog->resize(611, 599);
    dialog->setWindowTitle(QObject::tr("Velkor GUI: Commit configuration"));
    auto *vbox = new QVBoxLayout(dialog);

    cbSave = new QGroupBox(QObject::tr("Save file(s)"), dialog);
    cbSave->setObjectName("cbSave");
    cbSave->setMinimumHeight(110);
    auto *saveGrid = new QGridLayout(cbSave);
    tvSave = new QTreeWidget(cbSave);
    tvSave->setObjectName("tvSave");
    tvSave->setRootIsDecorated(false);
    tvSave->setHeaderLabels({QObject::tr("File"), QObject::tr("Remote path")});
    saveGrid->addWidget(tvSave, 0, 0, 2, 1);
    btnDiff = new QPushButton(QIcon(":/res/diff.svg"), QObject::tr("&Diff"), cbSave);
    btnDiff->setObjectName("btnDiff");
    btnDiff->setToolTip(QObject::tr("Shows the differences between the locally changed file and the version of the "
                                    "file on the remote Velkor machine."));
    saveGrid->addWidget(btnDiff, 0, 1);
    btnRCS = new QPushButton(QIcon(":/res/rcs16.svg"), QObject::tr("&RCS Browser"), cbSave);
    btnRCS->setObjectName("btnRCS");
    saveGrid->addWidget(btnRCS, 1, 1);
    // The stretch of 1 stands against 10 for the systems and 9 for the log, so a taller dialog
    // mostly enlarges those two. The minimum height set above keeps the file list usable.
    vbox->addWidget(cbSave, 1);

    cbGenerate = new QCheckBox(QObject::tr("&Generate low level configuration"), dialog);
    cbGenerate->setObjectName("cbGenerate");
    cbGenerate->setChecked(true);
    cbGenerate->setStatusTip(QObject::tr("Generate the low level configuration files out of the configuration (see "
                                         "cml.generate for more information)"));
    vbox->addWidget(cbGenerate);

    cbApply = new QGroupBox(QObject::tr("Apply and synchronize system(s)"), dialog);
    cbApply->setObjectName("cbApply");
    // Unticking a checkable group box also disables its children, so the system list and the
    // synchronization choice cannot be edited while nothing is to be applied.
    cbApply->setCheckable(true);
    cbApply->setChecked(true);
    cbApply->setMinimumHeight(145);
    auto *applyGrid = new QGridLayout(cbApply);
    tvApply = new QTreeWidget(cbApply);
    tvApply->setObjectName("tvApply");
    tvApply->setRootIsDecorated(false);
    tvApply->setMinimumHeight(70);
    tvApply->setHeaderLabels({QObject::tr("System")});
    applyGrid->addWidget(tvApply, 0, 0, 1, 4);
    label = new QLabel(QObject::tr("Synchronization task:"), cbApply);
    label->setObjectName("label");
    cbSynchronization = new QComboBox(cbApply);
    cbSynchronization->setObjectName("cbSynchronization");
    cbSynchronization->setMinimumWidth(200);
    // The order is a contract: the index, not the text, is stored in the settings and evaluated by
    // the commit. There 0 is graceful, 1 forcible, 2 does nothing and 3 is custom, so a new entry
    // may only go at the end.
    cbSynchronization->addItems({QObject::tr("synchronize gracefully"), QObject::tr("synchronize forcibly"),
                                 QObject::tr("do nothing"), QObject::tr("custom synchronization")});
    label->setBuddy(cbSynchronization);
    const QString tip = QObject::tr(
        "Choose synchronization task to be performed.<br><b>Gracefully</b> reloads the changed components.<br><b>"
        "Forcibly</b> restarts them.<br><b>Custom</b> synchronization lets you choose action for every system "
        "component.");
    label->setToolTip(tip);
    cbSynchronization->setToolTip(tip);
    markRichToolTips(label);
    markRichToolTips(cbSynchronization);
    applyGrid->addWidget(label, 1, 0);
    applyGrid->addWidget(cbSynchronization, 1, 1);
    applyGrid->addItem(new QSpacerItem(41, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    chbSaveDefault = new QCheckBox(QObject::tr("save as default choice"), cbApply);
    chbSaveDefault->setObjectName("chbSaveDefault");
    applyGrid->addWidget(chbSaveDefault, 1, 3);
    vbox->addWidget(cbApply, 10);

    auto *line = new QFrame(dialog);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    vbox->addWidget(line);

    log = new InertTextBrowser(dialog);
    log->setObjectName("log");
    log->setMinimumHeight(140);
    vbox->addWidget(log, 9);

    auto *row = new QHBoxLayout();
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(131, 31, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCommit = new QPushButton(QObject::tr("&Commit"), dialog);
    btnCommit->setObjectName("btnCommit");
    btnCommit->setDefault(true);
    row->addWidget(btnCommit);
    cancelButton = new QPushButton(QObject::tr("Cl&ose"), dialog);
    cancelButton->setObjectName("cancelButton");
    row->addWidget(cancelButton);
    vbox->addLayout(row);
    // reject() is virtual, so the button reaches the override below, which asks first when a
    // commit is running.
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
}

// The dialog keeps the node pointer without owning it and walks the tree again in
// stampSharedFile(), so the tree must outlive the dialog.
CommitConfigurationDialog::CommitConfigurationDialog(cml_node *rootNodeArg, const QString &configPathArg,
                                                     QWidget *parent, const QString &systemNameArg,
                                                     bool notInSyncArg)
    : QDialog(parent), Geom("CommitConfigurationDialog", this), rootNode(rootNodeArg), configPath(configPathArg),
      systemName(systemNameArg), notInSync(notInSyncArg)
{
    // A missing tree or a null path ends the whole program, not just the dialog. An empty path
    // that is not null passes this test.
    if (!rootNode || configPath.isNull())
        ::exit(1);
    initEditorFileIcons();
    setupUi(this);
    btnCommit->setFocus();
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));

    // This row gets no check state and so shows no check box: the configuration cannot be
    // deselected, unlike the shared files below it.
    auto *configRow = new QTreeWidgetItem(tvSave, {tr("Configuration"), mainConfig});
    configRow->setData(0, Qt::UserRole, mainConfig);
    configRow->setToolTip(0, tr("Velkor configuration file."));
    configRow->setToolTip(1, tr("Remote file name."));

    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    auto *rootItem = TIGCMLCfg::itemOf(rootNode);
    // Without a root item or a file manager the list holds the configuration row alone.
    if (rootItem && files) {
        for (const QString &path : files->modifiedFiles()) {
            const QString label = sharedFileLabel(rootItem, path);
            // A modified file that no shared-file section names is left out here; the commit keeps
            // its local copy and reports it at the end.
            if (label.isNull())
                continue;
            auto *row = new QTreeWidgetItem(tvSave, {label, path});
            // The slots take the path from this role and not from the visible text of the columns.
            row->setData(0, Qt::UserRole, path);
            row->setCheckState(0, Qt::Checked);
            row->setToolTip(0, tr("Shared-file section name."));
            row->setToolTip(1, tr("Remote file name."));
        }
    }
    tvSave->resizeColumnToContents(0);

    // Both slots are overloaded, hence qOverload. An activated row is passed on directly, while
    // the buttons use the variants without arguments, which take the current row.
    connect(tvSave, &QTreeWidget::itemActivated, this, qOverload<QTreeWidgetItem *, int>(&CommitConfigurationDialog::showDiff));
    connect(btnDiff, &QPushButton::clicked, this, qOverload<>(&CommitConfigurationDialog::showDiff));
    connect(btnRCS, &QPushButton::clicked, this, qOverload<>(&CommitConfigurationDialog::showRCS));
    connect(cbGenerate, &QCheckBox::toggled, this, &CommitConfigurationDialog::generateToggled);
    connect(cbApply, &QGroupBox::toggled, this, &CommitConfigurationDialog::applyToggled);

    // Only direct children of the root are looked at, and only sections with the keyword "system"
    // that pass the flag and cdf tests become rows.
    for (cml_node *node = llcfg.firstChild(rootNode); node; node = node->next) {
        if (node->type != cml_sect || (node->flags & 0x1) || !node->cdf
            || QString::fromLatin1(cml_node_keyword(node)) != QLatin1String("system"))
            continue;
        const QString name = from8bit(node->string ? node->string : "");
        auto *row = new QTreeWidgetItem(tvApply);
        // The bare name is kept apart from the text, since the text may carry the remark about
        // synchronization added below.
        row->setData(0, Qt::UserRole, name);
        row->setToolTip(0, tr("System ") + name);
        // Connected to system a with its configuration not in sync, and with systems a and b in
        // the tree, a is ticked and b is not. If the connected system is unknown or in sync, all
        // rows start ticked. The user can still change each tick.
        if (!systemName.isEmpty() && notInSync && name != systemName) {
            row->setText(0, tr("%1 (cfg not in sync -> not applied by default)").arg(name));
            row->setCheckState(0, Qt::Unchecked);
        } else {
            row->setText(0, name);
            row->setCheckState(0, Qt::Checked);
        }
    }

    connect(btnCommit, &QPushButton::clicked, this, &CommitConfigurationDialog::commit);

    // The diff of row 0 shows every pending change: the tree goes into the local copy,
    // the copy as downloaded stays. The modified flag is kept: only a commit clears it.
    // Its fetch is no download the tree descends from: the commit's reference stays the
    // opening's or the last upload's.
    QString name;
    if (files) {
        if (RemoteFile *file = files->file(mainConfig, name, true, false)) {
            // A negative result means the save failed; the reference hash is then left alone.
            if (llcfg.save(QFile::encodeName(file->fileName()).constData(), 0, true) >= 0)
                file->updateReferenceHash();
        }
    }

    QSettings settings("zev", "gui");
    // The commit writes this key when "save as default choice" was set; without a stored value the
    // graceful entry is chosen.
    cbSynchronization->setCurrentIndex(settings.value("commit/synchronization", 0).toInt());
    commitRunning = false;
    abortRequested = false;
    restoreGeom(0, 0);
}

CommitConfigurationDialog::~CommitConfigurationDialog() = default;

void CommitConfigurationDialog::installProcedure(Procedure p)
{
    // Replaces the procedure for every dialog, open ones included, from their next commit() on. An
    // empty function takes the ability to commit away again.
    procedure() = std::move(p);
}

void CommitConfigurationDialog::generateToggled(bool on)
{
    // Together with applyToggled() this keeps one rule: applying implies generating. The two slots
    // cannot chase each other, because each reacts to one direction only and changes the other box
    // in the opposite case.
    if (!on)
        cbApply->setChecked(false);
}

void CommitConfigurationDialog::applyToggled(bool on)
{
    if (on)
        cbGenerate->setChecked(true);
}

void CommitConfigurationDialog::commit()
{
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (!procedure()) {
        OwnedMsgBox::critical(this, tr("Velkor GUI"), tr("This build cannot commit the configuration."),
                              QMessageBox::Ok);
        return;
    }
    // Runs inside the click handler, so the button's slot returns only when the procedure does.
    // commit() itself does not touch commitRunning, on which reject() and closeEvent() depend.
    procedure()(this);
}

QTreeWidgetItem *CommitConfigurationDialog::currentFileItem()
{
    QTreeWidgetItem *item = tvSave->currentItem();
    // With nothing selected the configuration row is used and made current, so the user sees which
    // file the buttons acted on. Null comes back only from an empty list.
    if (!item) {
        item = tvSave->topLevelItem(0);
        if (item)
            tvSave->setCurrentItem(item);
    }
    return item;
}

void CommitConfigurationDialog::showDiff(QTreeWidgetItem *item, int)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!item || !files)
        return;
    RemoteFile *file = files->file(item->data(0, Qt::UserRole).toString(), false);
    // Compares the copy as downloaded with the local working copy, so the window shows the user's
    // own changes to the file.
    if (file)
        new Diff(file->originalFileName(), file->fileName(), this, true, true);
}

void CommitConfigurationDialog::showDiff()
{
    showDiff(currentFileItem(), 0);
}

void CommitConfigurationDialog::stampSharedFile(const QString &path)
{
    auto *rootItem = TIGCMLCfg::itemOfNode(rootNode);
    if (!rootItem)
        return;
    // Every section with the path is stamped, not just the last one that labels the row. The text
    // is built once before the loop, so all of them carry the same time, taken from the
    // workstation's clock.
    QList<TIGCMLCfg *> found;
    sharedFileSections(rootItem, path, found);
    const QString key = QStringLiteral("Contents changed by GUI");
    const QString text = key + QStringLiteral(", file: ") + path + QStringLiteral(", time: ")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    for (TIGCMLCfg *section : std::as_const(found))
        section->setCommentLine(key, text);
}

void CommitConfigurationDialog::showRCS(QTreeWidgetItem *item, int)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!item || !files)
        return;
    setModal(false);
    // Without a parent the browser is a window of its own and is not destroyed with the dialog. It
    // is shown only if it reports a connection.
    auto *window = new RCSCMLWidget(nullptr, files->connection(), item->data(0, Qt::UserRole).toString(), false);
    if (window->isConnected())
        window->show();
    setModal(true);
}

void CommitConfigurationDialog::showRCS()
{
    showRCS(currentFileItem(), 0);
}

void CommitConfigurationDialog::reject()
{
    // Escape while the commit runs is the title bar's close: asked, and the dialog stays
    // until the commit has stopped.
    if (commitRunning) {
        // close() leads to closeEvent(), which ignores the event while the commit runs. That
        // handler must not call the base version, which would call reject() and so come back here.
        close();
        return;
    }
    QDialog::reject();
}

void CommitConfigurationDialog::closeEvent(QCloseEvent *event)
{
    if (!commitRunning) {
        event->accept();
        return;
    }
    // The dialog stays while the commit runs: its steps wait inside it, and a window left
    // free meanwhile could start a second commit that this one would overtake.
    event->ignore();
    // The user has already confirmed a cancel, so further attempts to close neither ask again nor
    // stop the steps a second time.
    if (abortRequested)
        return;
    // The question runs its own event loop, in which the commit may finish. commitRunning is
    // therefore tested again after the answer: a Yes that comes too late cancels nothing. No is
    // the default button, so a stray Enter does not cancel either.
    if (OwnedMsgBox::warning(this, tr("Velkor GUI"),
                             tr("Do you really want to cancel commiting the configuration? This may leave Velkor in "
                                "inconsist state!\n\nDo you really want to proceed?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes ||
        !commitRunning)
        return;
    // Raised before the upload and the session are ended, so that a step failing because of this
    // can find the flag set and tell a cancel from a lost connection.
    abortRequested = true;
    log->append("<span style='color:#aa3300';>Commiting the configuration was aborted by user.</span>");
    log->append("<span style='color:#aa3300';>Stopping the step that runs; waiting for Velkor...</span>");
    // The upload's pscp and the shell's command both end; what cannot be stopped is said.
    if (RemoteFilesManager *files = GCMLWidget::remoteFiles())
        files->cancelUpload();
    if (SSHConnection *connection = GCMLWidget::editorConnection())
        connection->close(false, 10);
}
