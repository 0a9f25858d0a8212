#pragma once
// The certificate authority wizard: a new or existing CA on the appliance and any number of
// server or client certificates it signs, made by the appliance's "mkcert.sh" on Finish and
// recorded as shared-file sections.

#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "gui/wizards/gcmlwizard.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;
class TIGCMLCfg;

struct CertSubjectField
{
    QChar option;
    QString label;
    QString help;
    QString defaultValue;
    QValidator *validator;
};

// The subject rows of every page, in the order of the script's options.
constexpr int certSubjectFieldCount = 8;
const CertSubjectField *certSubjectFields();

class GCMLGenCertsWizard : public GCMLWizard
{
    Q_OBJECT

public:
    explicit GCMLGenCertsWizard(QWidget *parent);

    bool isRunning() const { return running; }
    // "wiz_" and the wizard's address: the keys of the new files it registered.
    QString newFilePrefix() const;

    QPointer<TIGCMLCfg> caCertItem;
    QPointer<TIGCMLCfg> caKeyItem;
    int lastCertificateId = 0;
    bool finishing = false;
    // The sub-commands of the last run that went ahead.
    QStringList runCommands;

    // A certificate the script makes: its files, whether for a client, its subject's words.
    struct Certificate
    {
        QString certificate;
        QString key;
        bool client = false;
        QStringList subject;
    };
    // The script's run: the authority in DIRECTORY generated (with CASUBJECT) or taken, its
    // files, and the certificates. PASSPHRASEFILE (on the appliance, when given) is written
    // with PASSPHRASE by the run's own command and removed by it however it ends.
    static ChangeForm generationForm(bool generate, const QString &directory, const QString &caCertificate,
                                     const QString &caKey, bool removeCa, const QString &passphraseFile,
                                     const QByteArray &passphrase, const QStringList &caSubject,
                                     const QList<Certificate> &certificates);

public slots:
    void accept() override;
    void reject() override;
    void generated(const CommandEnd &end);
    void buttonClicked(int which);
    void pageChanged(int page);

private:
    QPointer<ChangingCommand> generation;
    // The words of one page's subject: "-" and the option letter, then the value.
    QStringList subjectWords(int page) const;
    void setRunning(bool on);
    bool running = false;
};

class GCMLGenCertsWizardPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    explicit GCMLGenCertsWizardPage(QWidget *parent);

    GCMLGenCertsWizard *certsWizard() const;
    bool validatePage() override;
    bool selectSharedFile(TIGCMLCfg *item, const QString &typeLabel, QString &startPath, bool navigation);
    // False, with the reason in a box and the row's text kept and marked, when a subject row
    // of page ID holds a character the appliance's set cannot carry.
    bool subjectSendable(int id);

    QLineEdit *certificatePathEdit = nullptr;
    QLineEdit *keyPathEdit = nullptr;
    QLabel *certificateLabel = nullptr;
    QLabel *keyLabel = nullptr;
    QLabel *headerLabel = nullptr;
    bool certificateSelected = false;
    bool keySelected = false;
};

class GCMLGenCertsCAPage : public GCMLGenCertsWizardPage
{
    Q_OBJECT

public:
    explicit GCMLGenCertsCAPage(QWidget *parent) : GCMLGenCertsWizardPage(parent) {}

    void createContents() override;
    bool validatePage() override;
    QString certificateLabelText();
    QString keyLabelText();
    // The passphrase the run hands to the script, empty when it gets none.
    QString passphraseInUse() const;

    QPointer<QGroupBox> passphraseGroup;
    QLineEdit *directoryEdit = nullptr;
    QLineEdit *repeatPassphraseEdit = nullptr;
    QPointer<QGroupBox> subjectGroup;

private:
    // The protection the user chose while the group could not show its box.
    bool passphraseChecked = true;

public:

public slots:
    void selectKey();
    void selectCertificate();
    void removeKeyChanged(bool remove = true);
    void caGenerateChanged(bool generate);
};

class GCMLGenCertsCertificatePage : public GCMLGenCertsWizardPage
{
    Q_OBJECT

public:
    GCMLGenCertsCertificatePage(QWidget *parent, int id);

    void createContents() override;
    void pageEntered() override;
    bool validatePage() override;
    QString inheritedDefault(const QString &option, int id) const;

    int certificateId;
    QPointer<TIGCMLCfg> certItem;
    QPointer<TIGCMLCfg> keyItem;
    QPushButton *selectCertificateButton = nullptr;
    QPushButton *selectKeyButton = nullptr;

public slots:
    void selectKey();
    void selectCertificate();
    void omit(bool omit = true);
};
