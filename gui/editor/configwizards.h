#pragma once

class GCMLWidget;
class QDialog;

// The configuration wizards of the editor's "Configuration wizard" menu. The wizards'
// library builds on the editor, so it installs its runner here; until one is installed
// the editor's wizard slots say that this build cannot run them.
class ConfigWizards
{
public:
    enum Kind { TcpTransparentProxy, TcpNonTransparentProxy, OpenVpnRemoteAccess, OpenVpnNetToNet };

    virtual ~ConfigWizards() = default;
    // Runs the wizard modally with the window as parent; its exec() result.
    virtual int run(GCMLWidget *window, Kind kind) = 0;
    // The overview dialog of the wizards, a child of the window.
    virtual QDialog *createOverview(GCMLWidget *window) = 0;

    static ConfigWizards *instance();
    static void install(ConfigWizards *wizards);
};
