#pragma once
// The shared-file wizard: one new shared-file section for the element being edited, naming
// an existing or new file on the appliance; and the path check the certificate wizards share.

#include "gui/wizards/gcmlwizard.h"

#include <QPointer>
#include <QString>

class FileRights;
class GCMLWidget;
class SSHConnection;
class TIGCMLCfg;

// What a remote path is good for as a file to write: -1 unusable (its directory is not a
// directory, or the path is one), 0 a new file, 1 an existing file; -2 not known, the check
// got no answer (*unread, when given, says why), which is none of those. An empty path is -1
// and runs nothing.
enum { PathNotChecked = -2 };
int remotePathState(SSHConnection *connection, const QString &path, QObject *parent, QString *unread = nullptr);

// Where wizards put shared-file sections: the system that holds item, else the first system.
TIGCMLCfg *sharedFileParent(GCMLWizard *wizard, TIGCMLCfg *item);

class GCMLSharedFileWizard : public GCMLWizard
{
    Q_OBJECT

public:
    // holder: the item of the element the section is for; the section goes into its system.
    GCMLSharedFileWizard(GCMLWidget *editorWindow, FileRights *fileRights, bool fileTypeSelector,
                         TIGCMLCfg *holder = nullptr);

    const char *sectionName() const;
    QString filePath();
    // False, with the box that says why, where the path is no file to write or was not checked.
    bool checkPath();
    void accept() override;

    QPointer<TIGCMLCfg> sectionItem;
    QPointer<FileRights> fileRights;
    bool fileTypeSelector;
    QPointer<TIGCMLCfg> sectionParent;
};

class GCMLSharedFileWizardPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    explicit GCMLSharedFileWizardPage(QWidget *parent) : GCMLWizardPage(parent) {}
    GCMLSharedFileWizard *sharedFileWizard() const;
};

class GCMLSharedFileGeneralPage : public GCMLSharedFileWizardPage
{
    Q_OBJECT

public:
    explicit GCMLSharedFileGeneralPage(QWidget *parent) : GCMLSharedFileWizardPage(parent) {}
    void createContents() override;
};
