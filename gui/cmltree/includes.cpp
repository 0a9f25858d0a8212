// Includes of other appliance files and the upload of shared files from the tree. Both
// work on the editor's local copies of appliance files; uploads reach the appliance with
// the next commit.
#include "cml/cdf.h"
#include "gui/kit/plaintext.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "runtime/qt/codec.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegExp>

#include <algorithm>
#include <memory>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

// Text is plain by default, so markup characters in file names or error messages show literally. A
// caller that passes Qt::RichText has to escape the variable parts itself.
void plainBox(QWidget *parent, QMessageBox::Icon icon, const QString &text, Qt::TextFormat format = Qt::PlainText)
{
    QMessageBox box(icon, boxTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(format);
    execOwned(box);
}

} // namespace

// Tries the header configuration path, then the main configuration path, then a fixed directory,
// so the result is never empty.
QString includeRoot()
{
    QString root = from8bit(llcfg.headerCfgPath()).trimmed();
    // Strips one enclosing pair of quotes: "/data/conf" in quotes becomes /data/conf. The size
    // check keeps a lone quote from counting as both ends, and a bare pair of quotes becomes empty
    // and falls through to the next source.
    if (root.size() >= 2 && root.startsWith(QLatin1Char('"')) && root.endsWith(QLatin1Char('"')))
        root = root.mid(1, root.size() - 2);
    if (root.isEmpty())
        root = from8bit(llcfg.cfgPath());
    if (root.isEmpty())
        root = QStringLiteral("/usr/local/velkor/conf");
    return root;
}

// Gets the path, downloads the file, then has the engine parse an include statement at the
// insertion point and hands the resulting node to the tree editor. Returns nullptr on cancel or
// failure. The checks and the download come before prepareInsert, so a failure there leaves the
// tree as it was.
TIGCMLCfg *TIGCMLCfg::addInclude(const QString &givenPath, int appendType, int verbose)
{
    GCMLWidget *window = editorWindow();
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    if (!window || !window->ownerConnection || !files) {
        plainBox(window, QMessageBox::Critical, QStringLiteral("Include directive can be only added when connected to Velkor."));
        return nullptr;
    }
    // The chooser browses over a connection of its own, so the editor's stays free.
    std::unique_ptr<SSHConnection> browsing(window->ownerConnection->create(nullptr, true, window, 5));
    if (browsing->state != SSHConnection::Connected) {
        QString text = QStringLiteral("Include directive cannot be added: Velkor GUI could not connect to Velkor.");
        if (!browsing->errorText.trimmed().isEmpty())
            text += QStringLiteral("\n\n") + browsing->errorText.trimmed();
        plainBox(window, QMessageBox::Critical, text);
        return nullptr;
    }
    QString path = givenPath;
    // Only a null path opens the chooser; an empty but non-null string counts as given.
    if (path.isNull()) {
        SelectRemoteFile dialog(window->lastIncludePath, browsing.get(), window, true, false, QRegExp(), QRegExp());
        dialog.setWindowTitle(QStringLiteral("Select the file to be included"));
        dialog.setPathCheck(fileNameRefusal);
        if (execOwned(dialog) != QDialog::Accepted)
            return nullptr;
        path = dialog.selectedPath();
    }
    // Remembered before the download, so after a failed fetch the next chooser still starts from
    // this path.
    window->lastIncludePath = path;

    const QString root = includeRoot();
    // With root /usr/local/velkor/conf, an included value of users.cfg is fetched as
    // /usr/local/velkor/conf/users.cfg, while the statement keeps users.cfg.
    const QString included = includePath(root, path);
    // An absolute include is fetched by its own path, not below the root.
    const QString remote = included.startsWith(QLatin1Char('/')) ? included : root + QLatin1Char('/') + included;
    if (!files->file(remote)) {
        QString text = QStringLiteral("Failed to download the include file '%1'").arg(included);
        if (!files->fetchFailure().isEmpty())
            text += QStringLiteral("\n\n") + files->fetchFailure();
        plainBox(window, QMessageBox::Critical, text);
        return nullptr;
    }

    // The chooser refused a name the configuration cannot hold; a path given is refused here.
    const std::optional<ApplianceText> statement = ApplianceText::of(includeStatement(included));
    if (!statement) {
        plainBox(window, QMessageBox::Critical, unsendableNameMessage(included));
        return nullptr;
    }
    TreeEditor &editing = TreeEditor::instance();
    if (editing.prepareInsert(this, appendType, 0) != 0)
        return nullptr;
    // The statement goes where prepareInsert put the engine; the new node is the include
    // that was not there before.
    cml_node *parent = appendType == 4 ? node->parent : node;
    // Snapshot of the include nodes already there. It must be taken before parseText, because the
    // new node is recognised later by its pointer being absent from this list.
    QList<cml_node *> before;
    for (cml_node *n = parent ? llcfg.firstChild(parent) : nullptr; n; n = n->next)
        if (n->type == cml_incl)
            before << n;
    QStringList messages;
    {
        // Cleared first, so messages left from earlier work are not taken for results of this
        // parse.
        LogHandler::clearCaptured();
        LogHandler::setCapture(true, 4);
        llcfgParser.parseText(statement->constData());
        LogHandler::setCapture(false, 4);
        messages = LogHandler::capturedMessages();
    }
    // exactMatch needs the whole message to fit, hence the .* on both sides. A message without
    // this code does not count as failure and is at most shown as a warning.
    const QRegExp refused(QStringLiteral(".*CMLR-519-C.*"));
    const bool failed = std::any_of(messages.cbegin(), messages.cend(),
                                    [&refused](const QString &m) { return refused.exactMatch(m); });
    // A quiet call gets nullptr and no box; a verbose one goes on to show the messages first.
    if (failed && !verbose)
        return nullptr;
    if (verbose && !messages.isEmpty()) {
        if (failed) {
            QStringList escaped;
            // The box below is rich text, so each message is escaped before being joined with line
            // breaks.
            for (const QString &m : std::as_const(messages))
                escaped << richEscaped(m);
            plainBox(nullptr, QMessageBox::Critical,
                     QStringLiteral("<b>The file was not included.</b><br><br>Following problems were encountered "
                                    "while including the file:<br><br>") +
                         escaped.join(QStringLiteral("<br>")),
                     Qt::RichText);
            return nullptr;
        }
        // Reached only when the include was not refused, so the insertion continues after the box
        // is closed.
        plainBox(nullptr, QMessageBox::Warning,
                 QStringLiteral("Following problems were encountered while including the file:\n\n") +
                     messages.join(QLatin1Char('\n')));
    }
    cml_node *include = nullptr;
    for (cml_node *n = parent ? llcfg.firstChild(parent) : nullptr; n && !include; n = n->next)
        if (n->type == cml_incl && !before.contains(n))
            include = n;
    // Yields nullptr when the parse added no new include node under the parent, even if no failure
    // message was captured.
    return include ? editing.insertNode(this, include, appendType, 1) : nullptr;
}

// Writes through a temporary ElemEditor on the child node. Returns false without changing anything
// when the child is missing or is not a cml_elem.
bool TIGCMLCfg::setElementValue(const char *element, const QString &value)
{
    cml_node *son = findChildNode(element);
    if (!son || son->type != cml_elem)
        return false;
    ElemEditor setter(son, nullptr, nullptr, inVariableApplication, 0);
    return setter.setValue(value, 0);
}

// Copies a chosen local file over the local copy of a remote one. With pathGiven the destination
// is the parent section's shared file path and the name element stays untouched; otherwise the
// user picks the destination and it is written to that element. True means the local copy was
// made, not that the appliance has the file.
bool TIGCMLCfg::uploadSharedFile(const QString &what, bool pathGiven)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    GCMLWidget *window = editorWindow();
    if (!files)
        return false;
    QString start;
    RemoteFilesManager::lastDir(start, QStringLiteral("LoadDir"));
    const QString local = OwnedFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Select local ") + what + QStringLiteral(" to be scheduled for uploading to Velkor"),
        start, QString());
    if (local.isEmpty())
        return false;
    RemoteFilesManager::setLastDir(local, QStringLiteral("LoadDir"));

    TIGCMLCfg *section = parentCfg();
    QString destination = section ? section->sharedFilePath() : QString();
    if (!pathGiven) {
        // Without a usable path from the section, the chooser starts in the last remote directory
        // used.
        if (destination.trimmed().isEmpty()) {
            destination.clear();
            RemoteFilesManager::lastDir(destination, QStringLiteral("RemoteDir"));
        }
        SelectRemoteFile dialog(destination, files->connection(), window, true, true, QRegExp(), QRegExp());
        dialog.setPathCheck(fileNameRefusal);
        if (execOwned(dialog) != QDialog::Accepted)
            return false;
        destination = dialog.selectedPath();
        RemoteFilesManager::setLastDir(destination, QStringLiteral("RemoteDir"));
    }

    if (window)
        window->setCursor(Qt::WaitCursor);
    // A blank destination, possible when pathGiven is set and there is no parent section, skips
    // the copy and ends in the warning below.
    const bool copied = !destination.trimmed().isEmpty() && files->copyFromLocalFile(local, destination);
    if (window)
        window->unsetCursor();
    if (!copied) {
        plainBox(window, QMessageBox::Warning,
                 QStringLiteral("Velkor GUI could not copy local file '") + local +
                     QStringLiteral("' to a local representation of remote file '") + destination +
                     QStringLiteral("'. Please choose readable local file as a source file for the ") + what +
                     QLatin1Char('.') +
                     (files->localCopyError().isEmpty() ? QString() : QStringLiteral("\n\n") + files->localCopyError()));
        return false;
    }
    if (!pathGiven) {
        // The path as a CML string: no quote or ";" in the name can add to the configuration.
        setElementValue("name", cmlQuoted(destination));
        refreshAfterChange();
    }
    return true;
}
