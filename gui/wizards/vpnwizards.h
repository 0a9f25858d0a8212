#pragma once
// The OpenVPN wizards: one end of a net-to-net tunnel, and a remote-access server. Both
// build an interface section and the openvpn section tied to it; their pages share one
// design per kind of page and differ where the tag ("N2N" or "RAS") says.

#include "gui/wizards/gcmlwizard.h"

#include <QHash>
#include <QPointer>
#include <QString>

class ElemEditor;
class FileRights;
class GCMLActiveItemSelect;
class GCMLRoutesEditor;
class QGridLayout;
class QLabel;
class QToolButton;
class TIGCMLCfg;

class GCMLVPNWizardBase : public GCMLWizard
{
    Q_OBJECT

public:
    GCMLVPNWizardBase(QWidget *parent, const QString &tag);

    bool netToNet() const { return tag == QLatin1String("N2N"); }
    // Words of the page failure messages: "OpenVPN Net2Net wizard" and its twin.
    QString failureName() const;

    QPointer<TIGCMLCfg> interfaceNode;
    QPointer<TIGCMLCfg> openvpnNode;
    QPointer<TIGCMLCfg> interfaceItem;
    const QString tag;

protected:
    // The openvpn section names its interface section by the name it has now.
    void finalizeNodes() override;
};

class GCMLVPNP2PWizard : public GCMLVPNWizardBase
{
    Q_OBJECT

public:
    explicit GCMLVPNP2PWizard(QWidget *parent);
};

class GCMLVPNRASWizard : public GCMLVPNWizardBase
{
    Q_OBJECT

public:
    explicit GCMLVPNRASWizard(QWidget *parent);
};

class GCMLVPNWizardPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    using GCMLWizardPage::GCMLWizardPage;
    GCMLVPNWizardBase *vpnWizard() const;

protected:
    // The page's creation failure: "<wizard> could not create ... in the <page> page! ...".
    void creationFailed(const QString &wizardWords, const QString &pageWords);
};

// ---- the virtual page: the interface and openvpn sections, device and addresses

class GCMLVPNVirtualPage : public GCMLVPNWizardPage
{
    Q_OBJECT

public:
    using GCMLVPNWizardPage::GCMLVPNWizardPage;
    bool createVirtualNodes(const QString &tag);

    QPointer<TIGCMLCfg> devNode;
    QPointer<TIGCMLCfg> ipv4Node;
    QPointer<GCMLDeviceSelect> deviceSelect;

protected:
    // Both pages' rows up to the device selector; false when the nodes are missing.
    bool buildCommon(const QString &subtitle, const QString &help, const QStringList &deviceTypes);
};

class GCMLVPNP2PVirtualPage : public GCMLVPNVirtualPage
{
    Q_OBJECT

public:
    using GCMLVPNVirtualPage::GCMLVPNVirtualPage;
    void createContents() override;
    // A bare local address becomes a /32 network before the page is checked.
    bool validatePage() override;

    QPointer<ElemEditor> localAddressEditor;
};

class GCMLVPNRASVirtualPage : public GCMLVPNVirtualPage
{
    Q_OBJECT

public:
    using GCMLVPNVirtualPage::GCMLVPNVirtualPage;
    void createContents() override;

    QPointer<QLabel> clientAddressLabel;

protected slots:
    void deviceChanged(const QString &type, int number);
};

// ---- the physical page: where the instance listens, and the peer

class GCMLVPNPhysicalPage : public GCMLVPNWizardPage
{
    Q_OBJECT

public:
    using GCMLVPNWizardPage::GCMLVPNWizardPage;
    bool createPhysicalNodes(const QString &tag);

    QPointer<TIGCMLCfg> localNode;
    QPointer<TIGCMLCfg> protoNode;

protected:
    void addCommonRows(const QString &portHelp);
};

class GCMLVPNP2PPhysicalPage : public GCMLVPNPhysicalPage
{
    Q_OBJECT

public:
    using GCMLVPNPhysicalPage::GCMLVPNPhysicalPage;
    void createContents() override;
    // The routed networks go through the peer's virtual address.
    void pageValidated() override;

    GCMLRoutesEditor *routesEditor = nullptr;
};

class GCMLVPNRASPhysicalPage : public GCMLVPNPhysicalPage
{
    Q_OBJECT

public:
    using GCMLVPNPhysicalPage::GCMLVPNPhysicalPage;
    void createContents() override;
};

// ---- the certificate page: how the instance proves itself, and the key files

class GCMLVPNCertificatePage : public GCMLVPNWizardPage
{
    Q_OBJECT

public:
    using GCMLVPNWizardPage::GCMLVPNWizardPage;
    // A created sample DH section stays only while the DH row names it.
    void pageValidated() override;
    virtual bool createTlsNodes(const QString &tag);

    QPointer<TIGCMLCfg> dhParamsFile;
    QPointer<TIGCMLCfg> tlsMatNode;
    QPointer<TIGCMLCfg> dhNode;
    QPointer<TIGCMLCfg> crlVerifyNode;
    bool dhParamsFileCreated = false;

protected:
    // The branches and rows of both pages, in order; the static-key branch with a secret.
    GCMLWizardBranch *buildBranches(const QStringList &labels, const QStringList &helps, TIGCMLCfg *secret,
                                    QPointer<QLabel> *crlLabel, QPointer<QLabel> *dhLabel);
    void writeVariant(int type);
};

class GCMLVPNP2PCertificatePage : public GCMLVPNCertificatePage
{
    Q_OBJECT

public:
    using GCMLVPNCertificatePage::GCMLVPNCertificatePage;
    void createContents() override;

    QPointer<TIGCMLCfg> secretNode;
    QPointer<TIGCMLCfg> tlsServerNode;
    QPointer<TIGCMLCfg> tlsClientNode;
    GCMLActiveItemSelect *tlsModeSelect = nullptr;
    QPointer<QLabel> dhLabel;
    QPointer<QLabel> crlLabel;
    QPointer<QLabel> tlsModeLabel;

protected slots:
    void authTypeChanged(int type);
};

class GCMLVPNRASCertificatePage : public GCMLVPNCertificatePage
{
    Q_OBJECT

public:
    using GCMLVPNCertificatePage::GCMLVPNCertificatePage;
    void createContents() override;

protected slots:
    void authTypeChanged(int type);
};

// ---- the miscellaneous page: timers, cipher, compression, logging

class GCMLVPNMiscPage : public GCMLVPNWizardPage
{
    Q_OBJECT

public:
    using GCMLVPNWizardPage::GCMLVPNWizardPage;
    bool createMiscNodes(const QString &tag);

    QPointer<TIGCMLCfg> keepaliveNode;
    QPointer<TIGCMLCfg> cipherNode;
    QPointer<TIGCMLCfg> compLzoNode;
    QPointer<TIGCMLCfg> logLevelNode;

protected:
    void build(const QString &help);
};

class GCMLVPNP2PMiscPage : public GCMLVPNMiscPage
{
    Q_OBJECT

public:
    using GCMLVPNMiscPage::GCMLVPNMiscPage;
    void createContents() override;
};

class GCMLVPNRASMiscPage : public GCMLVPNMiscPage
{
    Q_OBJECT

public:
    using GCMLVPNMiscPage::GCMLVPNMiscPage;
    void createContents() override;
};

// ---- the remote-access client page: restrictions, pushed settings, client sections

class GCMLVPNRASClientPage : public GCMLVPNWizardPage
{
    Q_OBJECT

public:
    using GCMLVPNWizardPage::GCMLVPNWizardPage;
    void createContents() override;
    bool validatePage() override;

    QGridLayout *ccdLayout = nullptr;
    QLabel *noClientsLabel = nullptr;
    QLabel *clientNameHeader = nullptr;
    QLabel *clientIpHeader = nullptr;
    QHash<QToolButton *, QPointer<TIGCMLCfg>> ccdSections;
    QPointer<TIGCMLCfg> ccdExclusiveNode;

public slots:
    void addCCD();
    void removeCCD();
};
