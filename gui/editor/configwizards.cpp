#include "gui/editor/configwizards.h"

#include "gui/editor/gcmlwidget.h"

#include <QMessageBox>

namespace {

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

void GCMLWidget::runConfigWizard(int kind)
{
    ConfigWizards *wizards = ConfigWizards::instance();
    if (!wizards) {
        QMessageBox::information(this, QStringLiteral("Velkor GUI"),
                                 QStringLiteral("This build cannot run the configuration wizards."));
        return;
    }
    const int result = wizards->run(this, ConfigWizards::Kind(kind));
    // The wizard overview comes with the overview dialog.
    if (metaObject()->indexOfSlot("hideOverview(int)") >= 0)
        QMetaObject::invokeMethod(this, "hideOverview", Q_ARG(int, result));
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
