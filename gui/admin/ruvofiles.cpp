// File transfer, the system and IDS-agent logs, and the rules-usage statistics of the
// administration window.
#include "gui/admin/ruvowidget.h"
#include "gui/kit/ownedloop.h"

#include "gui/lists/listvariants.h"
#include "gui/lists/rowformats.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/sshtask.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExp>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

QSettings settings() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")); }

// A transfer over a connection known to be dead would only show an empty chooser: the
// user is told instead, in the words of the transfer's own failure.
bool requireConnection(RUVOWidget *window, SSHConnection *connection, const QString &failure)
{
    if (!connection) {
        OwnedMsgBox::information(window, boxTitle,
                                 RUVOWidget::tr("You can only transfer files when connected to Velkor."),
                                 QMessageBox::Ok);
        return false;
    }
    if (window->isMainConnectionUp())
        return true;
    OwnedMsgBox::critical(nullptr, boxTitle, failure + QStringLiteral("\n\n") + window->unreachableText(),
                          QMessageBox::Ok);
    return false;
}

} // namespace

void RUVOWidget::openRemoteSyslog() { openChosenLog(QStringLiteral("/var/log/messages"), false); }

void RUVOWidget::openRemoteIdsAgentLog() { openChosenLog(QStringLiteral("/var/log/velkor-ids-agent"), true); }

void RUVOWidget::openChosenLog(const QString &start, bool ids)
{
    if (!requireLogConnection())
        return;
    // Only the chooser uses this connection: it goes when the chooser has closed.
    SSHConnection *browse = connection->create(nullptr, true, this, 5);
    QString path;
    if (browse->state == SSHConnection::Connected) {
        SelectRemoteFile chooser(start, browse, this, true, false, QRegExp(), QRegExp());
        chooser.setWindowTitle(tr("Select the log file"));
        if (execOwned(chooser) == QDialog::Accepted)
            path = chooser.selectedPath();
    } else {
        // A host key or a login refused: no chooser comes, and the box says why.
        QString text = tr("The log cannot be opened: Velkor GUI could not connect to Velkor.");
        if (!browse->errorText.trimmed().isEmpty())
            text += QStringLiteral("\n\n") + browse->errorText.trimmed();
        QMessageBox box(QMessageBox::Critical, boxTitle, text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        execOwned(box);
    }
    delete browse;
    if (path.isEmpty())
        return;
    RowDescriptor *rows = ids ? static_cast<RowDescriptor *>(
                                    new RowDescriptorSnort(nullptr, QStringLiteral("snort"), QStringLiteral("snort")))
                              : new SyslogRowDescriptor(nullptr, QStringLiteral("syslog"), QStringLiteral("syslog"));
    auto *window = new ListViewWidgetFromSSHOffline(rows, connection->parameters,
                                                    ListViewWidgetFromSSHOffline::logCommand(path), false, QString(),
                                                    true, nullptr);
    window->createToolBar(QStringLiteral("ToolBar"), ListViewWidget::createActions(window));
    window->focusIn();
    window->show();
}

// pscp's own words say why (a changed host key, a missing file), as text.
static void transferFailed(const QString &text, const QString &why)
{
    QMessageBox box(QMessageBox::Critical, boxTitle, why.isEmpty() ? text : text + QStringLiteral("\n\n") + why,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    execOwned(box);
}

void RUVOWidget::downloadFile()
{
    if (!requireConnection(this, connection, tr("Download failed.")))
        return;
    const QString remembered =
        settings().value(QStringLiteral("DirsFiles/downloadRemoteFile"), QStringLiteral("/usr/local/etc")).toString();
    SelectRemoteFile chooser(remembered, connection, this, true, false, QRegExp(), QRegExp());
    chooser.setWindowTitle(tr("Select file to be downloaded"));
    if (execOwned(chooser) != QDialog::Accepted)
        return;
    const QString remote = chooser.selectedPath();
    settings().setValue(QStringLiteral("DirsFiles/downloadRemoteFile"), remote);
    // Proposed as the chooser showed it: a name in UTF-8 as its text.
    QString local = visibleName(remote.section(QLatin1Char('/'), -1));
    QString why;
    // Cancel in the save dialog leaves the name empty: nothing failed.
    if (!RemoteFilesManager::download(connection, remote, local, QString(), QString(), true, nullptr, &why)
        && !local.isNull())
        transferFailed(tr("Download failed."), why);
}

void RUVOWidget::uploadFile()
{
    if (!requireConnection(this, connection, tr("Upload failed.")))
        return;
    const QString local = OwnedFileDialog::getOpenFileName(
        nullptr, tr("Select the file for upload"), settings().value(QStringLiteral("DirsFiles/uploadLocalFile")).toString());
    if (local.isEmpty())
        return;
    settings().setValue(QStringLiteral("DirsFiles/uploadLocalFile"), local);
    // Proposed in the bytes the copy takes there.
    const QString name = applianceNameOfLocalFile(QFileInfo(local).fileName());
    const QString last = settings().value(QStringLiteral("DirsFiles/uploadRemoteFile")).toString();
    const QString proposed = last.isEmpty() ? QStringLiteral("/tmp/%1").arg(name)
                                            : QStringLiteral("%1/%2").arg(last.section(QLatin1Char('/'), 0, -2), name);
    SelectRemoteFile chooser(proposed, connection, this, true, true, QRegExp(), QRegExp());
    if (execOwned(chooser) != QDialog::Accepted)
        return;
    const QString remote = chooser.selectedPath();
    settings().setValue(QStringLiteral("DirsFiles/uploadRemoteFile"), remote);
    QString why;
    if (!RemoteFilesManager::upload(connection, local, remote, nullptr, &why))
        transferFailed(tr("Upload failed."), why);
}

void RUVOWidget::downloadRURStats()
{
    if (!CapabilityRegistry::hasCapability(QStringLiteral("CMD_RUR_XMLGEN"))) {
        OwnedMsgBox::critical(this, boxTitle, tr("This feature is supported since version 3.10.6"), QMessageBox::Ok);
        return;
    }
    bool ok = false;
    const int days = OwnedInputDialog::getInt(
        this, tr("Download Rules Usage statistics"),
        tr("The Rules usage statistics will be generated and saved.\nHow many days:"), 30, 1, 9999, 1, &ok);
    if (!ok)
        return;
    SSHConnection *commands = commandConnection();
    if (!commands) {
        // Nothing would answer, and the busy window would never go.
        OwnedMsgBox::critical(this, tr("Command failed"),
                              tr("Cannot generate rules usage statistics: \n\n%1").arg(tr("Cannot connect to Velkor.")),
                              QMessageBox::Ok);
        return;
    }
    // Each request answers for itself: an earlier one still out no longer reports.
    if (rurCommand)
        disconnect(rurCommand, nullptr, this, nullptr);
    // Shown first: a refusal ends the command within its start.
    if (!rurProgress)
        rurProgress = new QProgressDialog(this);
    rurProgress->setLabelText(tr("Preparing the Rules Usage Statistics..."));
    rurProgress->setWindowTitle(boxTitle);
    rurProgress->setValue(1);
    rurProgress->setMaximum(0);
    rurProgress->setCancelButton(nullptr);
    rurProgress->show();
    rurCommand = new ChangingCommand(commands, QString(), rulesUsageForm(days), this, this);
    connect(rurCommand, &ChangingCommand::ended, this,
            [this](const CommandEnd &end) { rurStatsDownloaded(end.exitCode()); });
    rurCommand->start();
}

ChangeForm RUVOWidget::rulesUsageForm(int days)
{
    return {QStringLiteral("uvo rur xmlgen %1 2>&1").arg(days), {Touched::rulesUsage()}};
}

QString RUVOWidget::rurSavedFile(const QString &output, QString *proposedName)
{
    QRegExp saved(QStringLiteral("File '([^']*([^/']*))' saved"));
    if (saved.indexIn(output) < 0)
        return QString();
    const QString remote = saved.cap(1);
    // A greedy matcher leaves the inner group empty: the name is the path's last component.
    if (proposedName)
        *proposedName = remote.section(QLatin1Char('/'), -1).replace(QRegularExpression(QStringLiteral("xml$")),
                                                                      QStringLiteral("xls"));
    return remote;
}

void RUVOWidget::rurStatsDownloaded(int code)
{
    const CommandEnd end = rurCommand ? rurCommand->end() : CommandEnd();
    if (rurCommand)
        rurCommand->deleteLater();
    // A generator not run (refused beside another's, not sent) or whose end was not seen: its
    // end's words say so.
    const QString output = end.exited() ? end.output().join(QLatin1Char('\n')) : end.text();
    if (rurProgress)
        rurProgress->hide();
    QString local;
    const QString remote = rurSavedFile(output, &local);
    if (code != 0 || remote.isEmpty()) {
        OwnedMsgBox::critical(this, tr("Command failed"), tr("Cannot generate rules usage statistics: \n\n%1").arg(output),
                              QMessageBox::Ok);
        return;
    }
    SSHConnection *commands = commandConnection();
    if (!commands || !RemoteFilesManager::download(commands, remote, local, QString(), QString(), true, nullptr)) {
        // Cancelled in the save dialog: nothing to say.
        if (commands && local.isNull())
            return;
        OwnedMsgBox::critical(this, tr("Download failed"), tr("Cannot download file:\n\n%1").arg(remote),
                              QMessageBox::Ok);
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("File saved"), tr("Rules usage statistics have been saved:\n\n%1").arg(local),
                    QMessageBox::Ok, this);
    QPushButton *open = box.addButton(tr("Open"), QMessageBox::AcceptRole);
    execOwned(box);
    // A name with "#", "?" or "%" stays that file.
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(local));
}
