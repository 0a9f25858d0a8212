/*
 * Lets the user name a file on the remote machine and adds a shared-file section for it to the
 * configuration tree. The constructor finds the system that receives the section, and the page
 * creates the section with its path and format nodes. On Finish, accept() checks the path remotely
 * through checkPath() and remotePathState(), records the file's rights if none are known, and only
 * then hands over to the base class. The remote check runs an event loop, so objects can disappear
 * while it waits.
 */
#include "gui/wizards/sharedfilewizard.h"
#include "gui/kit/plaintext.h"

#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/certificates.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/windowwatch.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QFileInfo>
#include <QMessageBox>

// Lists the parent directory first and the path second, so result 0 speaks of the directory and
// result 1 of the path. For /etc/app/x.pem, a first listing that starts with "drwx" and a second
// that fails give 0; a second that starts with "-rw" gives 1. A bare x.pem has "." as its parent.
int remotePathState(SSHConnection *connection, const QString &path, QObject *parent, QString *unread)
{
    if (path.isEmpty())
        return -1;
    const QString ls = QStringLiteral("ls -l -d ");
    if (!connection) {
        if (unread)
            *unread = QObject::tr("There is no connection to Velkor.");
        return PathNotChecked;
    }
    SSHTaskEnBlock task(QString(), QStringList{ls + shellQuotePath(QFileInfo(path).path()), ls + shellQuotePath(path)},
                        parent, false);
    task.exec(connection);
    // Without an answer nothing is known of the path: neither a new file nor an unusable one.
    if (!task.exited()) {
        if (unread)
            *unread = task.noAnswerText(ls + path);
        return PathNotChecked;
    }
    // A missing result counts as a failed listing, so the size tests must stay ahead of the
    // indexing.
    const QList<int> results = task.results;
    auto isDirectory = [&task](int index) {
        return task.subTaskOutput(index).join(QLatin1Char('\n')).startsWith(QLatin1Char('d'));
    };
    // A link to a directory lists as "l": not a directory to write into.
    if (results.size() < 1 || results[0] != 0 || !isDirectory(0))
        return -1;
    if (results.size() < 2 || results[1] != 0)
        return 0;
    return isDirectory(1) ? -1 : 1;
}

TIGCMLCfg *sharedFileParent(GCMLWizard *wizard, TIGCMLCfg *item)
{
    // This schema keeps shared files in the system, not at the top of the tree.
    TIGCMLCfg *root = wizard->rootNodeItem();
    // A holder that is the root itself counts as no system, and a null item skips the search; both
    // fall back to the wizard's systemNode.
    TIGCMLCfg *holder = item ? sharedFileHolder(item, root) : nullptr;
    return holder && holder != root ? holder : wizard->systemNode.data();
}

GCMLSharedFileWizard::GCMLSharedFileWizard(GCMLWidget *window, FileRights *rights, bool typeSelector,
                                           TIGCMLCfg *holder)
    : GCMLWizard(window), fileRights(rights), fileTypeSelector(typeSelector)
{
    wizardName = QStringLiteral("Choose a shared file (or create a new one)");
    setWindowTitle(wizardName);
    resize(540, 280);
    if (!errorState) {
        // Set before the page is made, because the page's createContents() reads it to place the
        // section. After a base-class error neither is set up here.
        sectionParent = sharedFileParent(this, holder);
        appendPage(new GCMLSharedFileGeneralPage(this));
    }
    mainNode = nullptr;
    finalQuestion.clear();
    cancelQuestion.clear();
}

// Gives an empty string, not null, when the section or its name is absent. Otherwise the pointer
// leads into the node's own string, so it must not be kept past a rename or removal.
const char *GCMLSharedFileWizard::sectionName() const
{
    return sectionItem && sectionItem->node && sectionItem->node->string ? sectionItem->node->string.get() : "";
}

QString GCMLSharedFileWizard::filePath()
{
    return sectionItem ? sectionItem->sharedFilePath() : QString();
}

bool GCMLSharedFileWizard::checkPath()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!files)
        return true;
    QString unread;
    const int state = remotePathState(files->connection(), filePath(), this, &unread);
    // PathNotChecked is -2 and would also satisfy the state < 0 test below, so it has to be
    // singled out first; otherwise a lost connection would be reported as an invalid path.
    if (state == PathNotChecked) {
        plainWarning(this, QStringLiteral("Velkor GUI"),
                     QStringLiteral("The path %1 could not be checked on Velkor: %2\n\nFinish checks it again.")
                         .arg(filePath(), unread));
        return false;
    }
    if (state < 0) {
        RichMessageBox::warning(this, QStringLiteral("Velkor GUI"),
                                QStringLiteral("Path to the selected file <em>") + richEscaped(filePath())
                                    + QStringLiteral("</em> is not a valid path. You must select file name in existing "
                                                     "directory to proceed!"),
                                QMessageBox::Cancel);
        return false;
    }
    return true;
}

void GCMLSharedFileWizard::accept()
{
    if (errorState) {
        GCMLWizard::accept();
        return;
    }
    // Both guards must exist before checkPath() starts waiting. Its result goes into a local, so
    // that self can be tested before any member is touched again.
    const QPointer<GCMLSharedFileWizard> self(this);
    const WindowWatch watch(this);
    const bool usable = checkPath();
    // The check turns the event loop: a wizard cancelled meanwhile finishes nothing.
    if (!self || watch.gone() || !usable)
        return;
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    const QString path = filePath();
    // A Finish refused after the check recorded rights for the path the row named then.
    takeBackRecordedRights({sectionItem.data()}, path);
    // Rights already known for the path win over the wizard's own. The cached state has to be read
    // before setFileRights() can change it, and only rights that were really set are noted for a
    // later take-back.
    if (files && fileRights && !files->fileRights(path, false)) {
        const bool cached = files->contains(path);
        if (files->setFileRights(path, fileRights))
            noteRecordedRights(sectionItem, path, fileRights, cached);
    }
    GCMLWizard::accept();
}

GCMLSharedFileWizard *GCMLSharedFileWizardPage::sharedFileWizard() const
{
    return qobject_cast<GCMLSharedFileWizard *>(wizard());
}

void GCMLSharedFileGeneralPage::createContents()
{
    setupPage(QStringLiteral("Create new shared file"),
              QStringLiteral("Shared file section represents a file, that can be shared by different sections/items "
                             "in the configuration."),
              QStringLiteral("You can either select existing file on the remote Velkor machine or upload a local file "
                             "to Velkor. When you choose upload, the file will actually not be uploaded until you "
                             "choose to commit the configuration, where you can see all the changes you made both in "
                             "the configuration and the shared files."));
    GCMLSharedFileWizard *w = sharedFileWizard();
    TIGCMLCfg *parent = w ? w->sectionParent.data() : nullptr;
    TIGCMLCfg *before = parent ? parent->childOfType("shared-file", true) : nullptr;
    if (before)
        w->sectionItem = w->createNode(before, QStringLiteral("shared-file"), QStringLiteral("SHARED-FILE"), 4);
    else if (parent)
        w->sectionItem = w->createNode(parent, QStringLiteral("shared-file"), QStringLiteral("SHAREDFILE"), 1);
    // Null passes down this chain: no wizard, parent or section leaves path and format null too,
    // and one test reports it. Past that test w is known to be non-null, since section came from
    // it.
    TIGCMLCfg *section = w ? w->sectionItem.data() : nullptr;
    TIGCMLCfg *path = section ? w->createNode(section, QStringLiteral("path"), QString(), 2) : nullptr;
    TIGCMLCfg *format = section ? w->createNode(section, QStringLiteral("format"), QString(), 2) : nullptr;
    if (!section || !path || !format) {
        showError(QStringLiteral("Shared file selection wizard could not create all the needed items in the general "
                                 "page! Start the wizard with valid configuration in order to avoid this error."));
        return;
    }
    addSectionNameRow(section, grid, QStringLiteral("Shared file name"),
                      QStringLiteral("Name of the created shared file section"));
    FileRights *rights = w->fileRights;
    addFileEditorRow(path, grid, QStringLiteral("name"), QStringLiteral("Filename on Velkor"),
                     QStringLiteral("Select the file name of the shared file on Velkor"), rights,
                     rights && !rights->generateCommand.isEmpty() ? QStringLiteral("__SPECIAL__") : QString());
    // The format node is made in both cases, as the test above requires it; without a selector it
    // is hidden rather than left out.
    if (w->fileTypeSelector)
        addEditorRow(format, grid, QStringLiteral("type"), QStringLiteral("File format"),
                     QStringLiteral("Select the format of the file (it influences the parsing of the file)"),
                     QStringLiteral("__OPTIONAL__"));
    else
        format->setVisible(false);
    addVerticalSpacer();
}
