/*
 * Keeps the single pointer through which the editor reaches the installed wizards, and implements
 * the editor slots that use it. Each wizard slot passes its kind to runConfigWizard, whose result
 * decides whether the overview dialog is hidden. The overview itself is created on first use and
 * then kept for the window.
 */
#include "gui/editor/configwizards.h"

#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"

#include <QDialog>
#include <QMessageBox>

namespace {

// Not owned: nothing here deletes it, and a later install() simply replaces it. Null means that no
// wizards are installed.
ConfigWizards *installedRunner = nullptr;

}  // namespace

ConfigWizards *ConfigWizards::instance()
{
    return installedRunner;
}

void ConfigWizards::install(ConfigWizards *wizards)
{
    installedRunner = wizards;
}

bool ConfigWizards::refusedReadOnly(QWidget *parent)
{
    if (GCMLWidget::isEditable())
        return false;
    OwnedMsgBox::information(parent, QStringLiteral("Velkor GUI"),
                             QStringLiteral("The configuration is opened read-only: the wizards cannot change it "
                                            "or run anything on Velkor."));
    return true;
}

// The int is cast to Kind without a range check, so callers must pass one of the enum's values.
void GCMLWidget::runConfigWizard(int kind)
{
    ConfigWizards *wizards = ConfigWizards::instance();
    if (!wizards) {
        OwnedMsgBox::information(this, QStringLiteral("Velkor GUI"),
                                 QStringLiteral("This build cannot run the configuration wizards."));
        return;
    }
    hideOverview(wizards->run(this, ConfigWizards::Kind(kind)));
}

void GCMLWidget::gcmlWizardOverview()
{
    ConfigWizards *wizards = ConfigWizards::instance();
    // Created once per window and reused afterwards; if creation gives null, the box below appears
    // and the next call tries again.
    if (!wizardOverview && wizards)
        wizardOverview = wizards->createOverview(this);
    if (!wizardOverview) {
        OwnedMsgBox::information(this, QStringLiteral("Velkor GUI"),
                                 QStringLiteral("This build cannot run the configuration wizards."));
        return;
    }
    wizardOverview->show();
    wizardOverview->raise();
}

void GCMLWidget::hideOverview(int result)
{
    // Only an accepted wizard hides the overview. After a cancelled one it stays open for another
    // choice.
    if (result == QDialog::Accepted && wizardOverview && wizardOverview->isVisible())
        wizardOverview->hide();
}

void GCMLWidget::tcpTranspProxyWizard()
{
    runConfigWizard(ConfigWizards::TcpTransparentProxy);
}

void GCMLWidget::tcpNotranspProxyWizard()
{
    runConfigWizard(ConfigWizards::TcpNonTransparentProxy);
}

void GCMLWidget::vpnRasWizard()
{
    runConfigWizard(ConfigWizards::OpenVpnRemoteAccess);
}

void GCMLWidget::vpnP2PWizard()
{
    runConfigWizard(ConfigWizards::OpenVpnNetToNet);
}
