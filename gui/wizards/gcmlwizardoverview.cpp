/*
 * Fills a dialog from its generated form and connects its five buttons straight to wizard slots of
 * the editor window, which is also the dialog's Qt parent; no wizard logic is kept here.
 */
#include "gui/wizards/gcmlwizardoverview.h"

#include "gui/editor/gcmlwidget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/smallwidgets.h"

GCMLWizardOverview::GCMLWizardOverview(GCMLWidget *window) : QDialog(window), editorWindow(window)
{
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    btnTcpProxyOut->setIcon(
        OverlayIcon(QStringLiteral(":/res/proxy16.svg"), QStringLiteral(":/res/traffic_out.svg"), 32));
    btnTcpProxyIn->setIcon(
        OverlayIcon(QStringLiteral(":/res/proxy16.svg"), QStringLiteral(":/res/traffic_in.svg"), 32));
    // Decided once: a manager made or dropped later does not change the dialog.
    if (!GCMLWidget::remoteFiles())
        groupBoxCertificates->hide();
    // Both ends must be non-null for connect() to work, so the dialog needs a real window; Qt
    // drops the connections when either object goes.
    connect(btnTcpProxyOut, &QPushButton::clicked, window, &GCMLWidget::tcpTranspProxyWizard);
    connect(btnTcpProxyIn, &QPushButton::clicked, window, &GCMLWidget::tcpNotranspProxyWizard);
    connect(btnOpenVPNRas, &QPushButton::clicked, window, &GCMLWidget::vpnRasWizard);
    connect(btnOpenVPNN2N, &QPushButton::clicked, window, &GCMLWidget::vpnP2PWizard);
    connect(btnGenCerts, &QPushButton::clicked, window, &GCMLWidget::genCertsWizard);
}
