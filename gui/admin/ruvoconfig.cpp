// The configuration menu's actions: the appliance's configuration, a sample or a local file
// in the editor window, its RCS history, and the version check of a cluster.
#include "gui/admin/ruvowidget.h"
#include "gui/kit/ownedloop.h"

#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/transport/selectremotefile.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QRegExp>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
const QString configurationFile = QStringLiteral("/usr/local/velkor/conf/velkor.cml");

QString word(bool edit) { return edit ? QStringLiteral("edit") : QStringLiteral("view"); }

// Says, when there is no main connection, that the configuration needs one.
bool connectedFor(RUVOWidget *window, SSHConnection *connection, bool edit, bool sample)
{
    // edit and sample only choose the wording of the box; the caller must stop on false, since it
    // goes on to hand out the connection.
    if (connection)
        return true;
    OwnedMsgBox::information(
        window, boxTitle,
        (sample ? RUVOWidget::tr("You can only download and %1 the remote sample configuration when connected to "
                                 "Velkor.")
                : RUVOWidget::tr("You can only download and %1 the remote configuration when connected to Velkor."))
            .arg(word(edit)),
        QMessageBox::Ok);
    return false;
}

} // namespace

void RUVOWidget::installRcsHooks()
{
    // The RCS window knows its owner only as a QObject and asks it through these two static hooks,
    // so each casts back and answers an owner of another type with an empty list or false.
    RCSCMLWidget::ownerSystems = [](QObject *owner) {
        QList<RCSCMLWidget::System> systems;
        auto *window = qobject_cast<RUVOWidget *>(owner);
        if (!window)
            return systems;
        for (TIRUVOSystem *system : window->systemItems(false)) {
            QString host = system->hostName;
            // Without a host name the system's name stands in, and only if that is empty too does
            // the main connection's host: an empty hostName with the systemName node2 gives node2.
            if (host.isEmpty())
                host = system->systemName.isEmpty() && window->connection ? window->connection->parameters.host
                                                                          : system->systemName;
            systems << RCSCMLWidget::System{system->systemName, host};
        }
        return systems;
    };
    RCSCMLWidget::ownerHasEditor = [](QObject *owner) {
        auto *window = qobject_cast<RUVOWidget *>(owner);
        return window && window->isCMLEditorOpen();
    };
}

// source carries the origin of the text: the callers here pass an empty string for the
// configuration itself, @ and a path for a sample, ! and a path for a local file, or what
// revisionSpec made of a revision.
void RUVOWidget::openEditor(bool edit, const QString &source)
{
    // destroyed is emitted while the editor is still going down; the queued connection runs the
    // refresh afterwards, from the event loop, and not at all once this window is gone.
    cmlEditor = new GCMLWidget(this, edit, connection, source);
    // The menu's enabled states follow the open editor.
    connect(cmlEditor, &QObject::destroyed, this, [] { Broadcast::refreshToolButtons(); }, Qt::QueuedConnection);
    Broadcast::refreshToolButtons();
}

void RUVOWidget::remoteCML(QVariant editArg)
{
    const bool edit = editArg.toBool();
    if (!connectedFor(this, connection, edit, false))
        return;
    if (OwnedMsgBox::question(this, boxTitle,
                              tr("Do you really want to download and %1 the Velkor configuration?").arg(word(edit)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    // Passes a function, not a list, so that Retry reads the versions anew.
    if (clusterRoot && !checkClusterVersions([this] { return systemVersions(); }))
        return;
    openEditor(edit, QString());
}

void RUVOWidget::remoteExample(QVariant editArg)
{
    const bool edit = editArg.toBool();
    if (!connectedFor(this, connection, edit, true))
        return;
    // A separate connection for browsing, deleted at the end of this method in both outcomes. The
    // chooser uses it and is declared inside the branch, so it is gone before the delete. The
    // editor gets the main connection instead.
    SSHConnection *browse = connection->create(nullptr, true, this, 5);
    if (browse->state == SSHConnection::Connected) {
        SelectRemoteFile chooser(QStringLiteral("/usr/local/velkor/conf/samples/cml/"), browse, this, false, false,
                                 QRegExp(), QRegExp());
        chooser.setWindowTitle(tr("Select the sample configuration file"));
        if (execOwned(chooser) == QDialog::Accepted)
            openEditor(edit, QStringLiteral("@") + chooser.selectedPath());
    } else {
        QString reason = browse->errorText.trimmed();
        if (reason.isEmpty())
            reason = tr("The reason is unknown");
        OwnedMsgBox::critical(this, boxTitle, tr("Connection failed:\n\n%1.").arg(reason));
    }
    delete browse;
}

void RUVOWidget::remoteImport(QVariant editArg)
{
    const bool edit = editArg.toBool();
    if (!connectedFor(this, connection, edit, false))
        return;
    const QString file = getOpenFileNameRemembered(this, tr("Select file to be imported"), QStringLiteral("?$program"),
                                                   tr("Velkor configuration files(*.cml);;All files(*)"));
    if (file.isEmpty())
        return;
    // Tested before nonRegularFileText so that a missing file gets its own message.
    if (!QFileInfo::exists(file)) {
        OwnedMsgBox::critical(this, boxTitle, tr("The given file does not exist."), QMessageBox::Ok);
        return;
    }
    if (const QString refusal = nonRegularFileText(file); !refusal.isEmpty()) {
        OwnedMsgBox::critical(this, boxTitle, refusal, QMessageBox::Ok);
        return;
    }
    openEditor(edit, QStringLiteral("!") + file);
}

void RUVOWidget::openRCS(QVariant editArg)
{
    // An open history window is brought forward in the mode it was opened in, whatever editArg
    // says now, and even if the connection has gone since.
    if (rcsWindow) {
        rcsWindow->show();
        rcsWindow->raise();
        rcsWindow->activateWindow();
        return;
    }
    if (!connectedFor(this, connection, editArg.toBool(), false))
        return;
    auto *window = new RCSCMLWidget(this, connection, configurationFile, editArg.toBool());
    // It said why it could not connect and is going.
    if (!window->isConnected())
        return;
    // Stored only once connected, so a window that failed is never the one brought forward by the
    // next call.
    rcsWindow = window;
    connect(window, &RCSCMLWidget::openRecentCfgPressed, this, &RUVOWidget::openRemoteCML);
    window->show();
}

void RUVOWidget::openRemoteCML(const QString &par, bool edit)
{
    if (!connectedFor(this, connection, edit, false))
        return;
    // The revision becomes part of a remote command: only digits and dots pass.
    const QString source = GCMLWidget::revisionSpec(par.trimmed());
    // An empty source must not go on to openEditor, where it would mean the current configuration
    // instead of a revision.
    if (source.isEmpty()) {
        OwnedMsgBox::critical(this, boxTitle, tr("Failed to open the CML editor. Invalid cml version number."),
                              QMessageBox::Ok);
        return;
    }
    openEditor(edit, source);
}

QList<RUVOWidget::SystemVersion> RUVOWidget::systemVersions()
{
    QList<SystemVersion> rows;
    for (TIRUVOSystem *system : systemItems(false))
        rows << SystemVersion{system->systemName.isEmpty() ? system->reportedName : system->systemName,
                              system->versionText, system->version};
    return rows;
}

RUVOWidget::VersionVerdict RUVOWidget::compareVersions(const QList<SystemVersion> &systems, QString *lines)
{
    QStringList shown;
    bool unknown = false;
    bool differ = false;
    QString reference;
    // Only the first nine characters of raw count: 10.2.4-11-a and 10.2.4-11-b both give 10.2.4-11
    // and agree. The first version found becomes the reference for those after it.
    for (const SystemVersion &system : systems) {
        QString version = system.shown;
        if (version.isEmpty()) {
            version = QStringLiteral("(unknown/connecting...)");
            unknown = true;
        }
        shown << QStringLiteral("%1:\t%2").arg(system.name, version);
        // A system not read before any reference exists compares equal; after it, it differs.
        if (reference.isNull())
            reference = system.raw.isNull() ? QString() : system.raw.left(9);
        else if (system.raw.left(9) != reference)
            differ = true;
    }
    if (lines)
        *lines = shown.join(QLatin1Char('\n'));
    // An unread version alone is no difference; unknown only picks the verdict once something
    // differs. With raw versions none, A, A the result is VersionsAgree; with A, none, A, and
    // nothing shown for the second, it is VersionsUnknown.
    if (!differ)
        return VersionsAgree;
    return unknown ? VersionsUnknown : VersionsDiffer;
}

bool RUVOWidget::checkClusterVersions(const std::function<QList<SystemVersion>()> &rows)
{
    const QString warning = tr("\n\nIt is dangerous to apply the configuration to the system that uses different (or "
                               "unknown) vesion.\n\nDo you want to continue?");
    // Each round calls rows again, so Retry judges what has been read in the meantime. Only
    // agreement or a Yes lets the caller go on.
    for (;;) {
        QString lines;
        switch (compareVersions(rows(), &lines)) {
        case VersionsAgree:
            return true;
        case VersionsDiffer:
            return OwnedMsgBox::critical(this, tr("System versions differ"),
                                         tr("Different Velkor versions:\n\n%1").arg(lines) + warning,
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
                   == QMessageBox::Yes;
        case VersionsUnknown: {
            const auto answer = OwnedMsgBox::critical(this, tr("System versions unknown"),
                                                      tr("System version not determined:\n\n%1").arg(lines) + warning,
                                                      QMessageBox::Yes | QMessageBox::Retry | QMessageBox::Cancel,
                                                      QMessageBox::Retry);
            // The continue belongs to the for loop, not to the switch, and so asks for the
            // versions again.
            if (answer == QMessageBox::Retry)
                continue;
            return answer == QMessageBox::Yes;
        }
        }
    }
}
