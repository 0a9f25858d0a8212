/*
 * Runs the editor's wizards behind three hook interfaces, so that callers reach them without
 * naming the wizard classes. installConfigWizards hands one static object to each interface. Every
 * run first turns away a read-only window, then builds its wizard, executes it through execOwned
 * and reads any results from it before it is destroyed.
 */
#include "gui/wizards/wizardrunner.h"

#include "gui/cmltree/sharedfilewizardhook.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/certificates.h"
#include "gui/editor/configwizards.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/wizards/certswizard.h"
#include "gui/wizards/certwizard.h"
#include "gui/wizards/gcmlwizardoverview.h"
#include "gui/wizards/sharedfilewizard.h"
#include "gui/wizards/tcpproxywizards.h"
#include "gui/wizards/vpnwizards.h"
#include "runtime/qt/codec.h"

#include <memory>

namespace {

class Runner : public ConfigWizards
{
public:
    int run(GCMLWidget *window, Kind kind) override
    {
        // A refusal gives 0, the value of QDialog::Rejected, so the result alone does not tell it
        // from a cancelled wizard.
        if (ConfigWizards::refusedReadOnly(window))
            return 0;
        // Stays empty for a value outside the four kinds, and the run then ends with 0.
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
        return wizard ? execOwned(*wizard) : 0;
    }

    QDialog *createOverview(GCMLWidget *window) override { return new GCMLWizardOverview(window); }
};

class SharedFileRunner : public SharedFileWizardHook
{
public:
    bool run(TIGCMLCfg *item, FileRights *rights, bool fileTypeSelector, TIGCMLCfg *&section,
             QByteArray &name) override
    {
        GCMLWidget *window = item ? item->editorWindow() : nullptr;
        if (!window || ConfigWizards::refusedReadOnly(window))
            return false;
        GCMLSharedFileWizard wizard(window, rights, fileTypeSelector, item);
        // Acceptance alone is not enough: without a section item the caller gets false, and
        // section and name stay untouched.
        if (execOwned(wizard) != QDialog::Accepted || !wizard.sectionItem)
            return false;
        section = wizard.sectionItem;
        name = wizard.sectionName();
        return true;
    }
};

class CertificateRunner : public CertificateWizards
{
public:
    int runAuthorityWizard(GCMLWidget *window) override
    {
        if (ConfigWizards::refusedReadOnly(window))
            return 0;
        GCMLGenCertsWizard wizard(window);
        return execOwned(wizard);
    }

    bool runCertificateWizard(GCMLWidget *window, TIGCMLCfg *item, bool regenerate, const QString &first,
                              const QString &second, QString &certificateSection, QString &keySection) override
    {
        if (ConfigWizards::refusedReadOnly(window))
            return false;
        GCMLGenCertWizard wizard(window, regenerate, first, second, item);
        if (execOwned(wizard) != QDialog::Accepted)
            return false;
        // Written only after acceptance; a refused or cancelled run leaves both names as the
        // caller passed them.
        certificateSection = from8bit(wizard.certificateSectionName());
        keySection = from8bit(wizard.keySectionName());
        return true;
    }
};

}  // namespace

void installConfigWizards()
{
    // Static because the hooks are handed their addresses, which must stay valid after this
    // function returns.
    static Runner runner;
    static SharedFileRunner sharedFiles;
    static CertificateRunner certificates;
    // A hook that is already set is kept, here and for the two below.
    if (!ConfigWizards::instance())
        ConfigWizards::install(&runner);
    if (!SharedFileWizardHook::instance())
        SharedFileWizardHook::install(&sharedFiles);
    if (!CertificateWizards::instance())
        CertificateWizards::install(&certificates);
}
