#pragma once

class GCMLWidget;
class QDialog;
class QWidget;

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

    // True, once the user is told, when the editor is read-only (the lock held elsewhere):
    // a wizard writes into the tree from its first page on, and some run commands on the
    // appliance, so none starts; nor does a certificate's generation or upload.
    static bool refusedReadOnly(QWidget *parent);
};
