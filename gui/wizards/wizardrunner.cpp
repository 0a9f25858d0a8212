#include "gui/wizards/wizardrunner.h"

#include "gui/editor/configwizards.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/wizards/tcpproxywizards.h"
#include "gui/wizards/vpnwizards.h"

#include <memory>

namespace {

class Runner : public ConfigWizards
{
public:
    int run(GCMLWidget *window, Kind kind) override
    {
        std::unique_ptr<GCMLWizard> wizard;
        switch (kind) {
        case TcpTransparentProxy:
            wizard = std::make_unique<GCMLTcpTranspProxyWizard>(window);
            break;
        case TcpNonTransparentProxy:
            wizard = std::make_unique<GCMLTcpNotranspProxyWizard>(window);
            break;
        case OpenVpnRemoteAccess:
            wizard = std::make_unique<GCMLVPNRASWizard>(window);
            break;
        case OpenVpnNetToNet:
            wizard = std::make_unique<GCMLVPNP2PWizard>(window);
            break;
        }
        return wizard ? wizard->exec() : 0;
    }
};

}  // namespace

void installConfigWizards()
{
    static Runner runner;
    if (!ConfigWizards::instance())
        ConfigWizards::install(&runner);
}
