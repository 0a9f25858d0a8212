#pragma once
// "Initialize new system": logs in to a freshly installed appliance as "keygen" with the
// installation password, downloads the root login's private key, stores it in a file
// only the user may read, and removes the keys from the appliance (a one-time step).
#include <QPointer>
#include <QByteArray>
#include <QStringList>
#include <QWizard>
#include <QWizardPage>

#include <optional>

#include "gui/transport/changeform.h"

class ChangingCommand;
class CommandEnd;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class SSHConnection;
class SSHTaskEnBlock;

class WizardInitFW : public QWizard
{
    Q_OBJECT
public:
    explicit WizardInitFW(QWidget *parent);

    QPointer<SSHConnection> connection;
    QStringList keyLines;
    QProgressDialog *progressDialog = nullptr;

    // The text stored in the key file.
    static std::optional<QByteArray> keyFileText(const QStringList &lines);
    // The removal of the downloaded keys from the appliance.
    static ChangeForm keysRemovalForm();

public slots:
    void removed(const CommandEnd &end);
    void removeAborted();
    void accept() override;
    void reject() override;

private:
    QPointer<ChangingCommand> removal;
    bool removing = false;
    bool aborted = false;
    // Writes the key file, readable by the user only from its creation; false after the
    // box that says why.
    bool storeKey(const QString &file);
};

class WizardInitFwHostnamePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInitFwHostnamePage(QWidget *parent = nullptr);
    QLineEdit *hostnameEdit;
};

class WizardInitFWConnectPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInitFWConnectPage(QWidget *parent = nullptr);
    ~WizardInitFWConnectPage() override;
    void initializePage() override;
    bool isComplete() const override;

    QLabel *statusLabel;
    QLabel *hintLabel;
    QPointer<SSHConnection> connection;
    QProgressBar *progressBar;

public slots:
    void connected();
    void connectionError(QString stdErr);
    void connectionLost();

private:
    void dropConnection();
    bool reached = false;
};

class WizardInitFWDownloadAndStoreKey : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInitFWDownloadAndStoreKey(QWidget *parent = nullptr);
    void initializePage() override;
    bool isComplete() const override;

    QLabel *statusLabel;
    QLabel *fileLabel;
    QLineEdit *fileNameEdit;
    QPushButton *browseButton;
    QProgressBar *progressBar;
    QCheckBox *connectNowCheckBox;
    QPointer<SSHTaskEnBlock> downloadTask;
    WizardInitFW *initWizard = nullptr;

public slots:
    void keyDownloaded(QStringList lines, int retCode);
    void browse();
    // The session went before the key came: said, and nothing waits for it.
    void connectionLost();

private:
    bool downloaded = false;
};
