#pragma once
// The certificate wizard: a self-signed certificate and its private key made on the
// appliance with openssl, recorded as two shared-file sections of an ssl-params item.

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "gui/wizards/gcmlwizard.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class GCMLWidget;
class TIGCMLCfg;

class GCMLGenCertWizard : public GCMLWizard
{
    Q_OBJECT

public:
    // With regenerate, name1 and name2 name the existing certificate and key sections;
    // without it, name1 is the stem of the new names. holder: the item the certificate is
    // for; new sections go into its system.
    GCMLGenCertWizard(GCMLWidget *editorWindow, bool regenerate, const QString &name1, const QString &name2,
                      TIGCMLCfg *holder = nullptr);

    const char *certificateSectionName() const;
    const char *keySectionName() const;
    QString certificatePath();
    QString keyPath();
    QString subjectField(const QString &name) const;
    // As remotePathState: PathNotChecked, with *unread, where the check got no answer.
    int pathState(const QString &path, QString *unread);
    // The pipeline that answers openssl's questions and writes both files.
    // The answers to openssl's questions, from the subject's fields.
    QStringList subjectAnswers() const;
    // The same for KEY and CERTIFICATE: ANSWERS to openssl's seven questions, valid DAYS.
    static ChangeForm generationForm(const QString &key, const QString &certificate, const QStringList &answers,
                                     const QString &days);
    bool isRunning() const { return running; }

    void accept() override;
    void reject() override;

    // Says the end of a generation whose exit was not seen, or that was refused; true when
    // the user goes back to the wizard (always after a refusal: nothing ran).
    static bool tellUnseenEnd(const CommandEnd &end, const QString &question, QWidget *parent);

    QString certificateName;
    QString keyName;
    QString baseName;
    bool regenerate;
    QPointer<TIGCMLCfg> certificateSection;
    QPointer<TIGCMLCfg> keySection;
    QPointer<TIGCMLCfg> sectionParent;

protected slots:
    void generated(const CommandEnd &end);

private:
    void setRunning(bool on);
    bool running = false;
    QPointer<ChangingCommand> generation;
};

class GCMLGenCertWizardPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    explicit GCMLGenCertWizardPage(QWidget *parent) : GCMLWizardPage(parent) {}
    GCMLGenCertWizard *genCertWizard() const;
    // Finish waits while the generation runs.
    bool isComplete() const override;
};

class GCMLGenCertGeneralPage : public GCMLGenCertWizardPage
{
    Q_OBJECT

public:
    explicit GCMLGenCertGeneralPage(QWidget *parent) : GCMLGenCertWizardPage(parent) {}
    void createContents() override;
    // Regeneration edits existing sections: Cancel puts their paths back.
    void undoChanges() override;

    friend class GCMLGenCertWizard;

private:
    QList<QPair<QPointer<TIGCMLCfg>, QString>> savedPaths;
};
