#pragma once

#include <QByteArray>

class FileRights;
class TIGCMLCfg;

// The shared-file wizard, which comes with the configuration wizards: the value editor's
// "Create new shared-file" runs it through the installed instance.
class SharedFileWizardHook
{
public:
    virtual ~SharedFileWizardHook() = default;
    // Runs the wizard modally over the editor window of item, the item that holds the
    // element. When accepted, section is the new shared-file section and name its name.
    virtual bool run(TIGCMLCfg *item, FileRights *rights, bool fileTypeSelector, TIGCMLCfg *&section,
                     QByteArray &name) = 0;

    static SharedFileWizardHook *instance();
    static void install(SharedFileWizardHook *hook);
};
