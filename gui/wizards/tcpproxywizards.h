#pragma once
// The two TCP proxy wizards: a proxy towards a server of the internal network (not
// transparent) and a transparent one towards the outside, each with the ACL that admits it.
// One design; the wizard's texts say where the two differ.

#include "gui/wizards/gcmlwizard.h"

#include <QPointer>
#include <QString>

class ElemEditor;
class GCMLItemSelect;
class GCMLWizardBranch;
class TIGCMLCfg;

// What the two wizards say and create differently.
struct TcpProxyTexts
{
    bool transparent;
    const char *title;
    const char *proxyName;
    const char *socketKeyword;
    const char *generalSubtitle;
    const char *generalHelp;
    const char *interfaceHelp;
    const char *portHelp;
    const char *accessSubtitle;
    const char *accessHelp;
    const char *newAclHelp;
    const char *fromHelp;
    const char *chooseAclHelp;
};

class GCMLTcpProxyWizard : public GCMLWizard
{
    Q_OBJECT

public:
    GCMLTcpProxyWizard(QWidget *parent, const TcpProxyTexts &texts);

    const TcpProxyTexts &texts;
    QPointer<TIGCMLCfg> proxyItem;
    QPointer<TIGCMLCfg> aclItem;
    QPointer<TIGCMLCfg> sessionAclItem;

protected:
    // The session ACL takes the name of the ACL in force.
    void finalizeNodes() override;
};

class GCMLTcpNotranspProxyWizard : public GCMLTcpProxyWizard
{
    Q_OBJECT

public:
    explicit GCMLTcpNotranspProxyWizard(QWidget *parent);
};

class GCMLTcpTranspProxyWizard : public GCMLTcpProxyWizard
{
    Q_OBJECT

public:
    explicit GCMLTcpTranspProxyWizard(QWidget *parent);
};

class GCMLTcpProxyWizardPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    using GCMLWizardPage::GCMLWizardPage;
    GCMLTcpProxyWizard *tcpWizard() const;
};

class GCMLTcpProxyGeneralPage : public GCMLTcpProxyWizardPage
{
    Q_OBJECT

public:
    using GCMLTcpProxyWizardPage::GCMLTcpProxyWizardPage;
    void createContents() override;

    QPointer<ElemEditor> interfaceEditor;

public slots:
    void interfaceChanged(TIGCMLCfg *interface);
};

class GCMLTcpProxyAccessPage : public GCMLTcpProxyWizardPage
{
    Q_OBJECT

public:
    using GCMLTcpProxyWizardPage::GCMLTcpProxyWizardPage;
    void createContents() override;
    void undoChanges() override;
    void pageEntered() override;
    bool validatePage() override;

    // The first visible "service" son of the ACL gets (0) or loses (1) the name.
    static bool changeServiceList(TIGCMLCfg *acl, const QString &name, int listOp);
    static bool addToServiceList(TIGCMLCfg *acl, const QString &name);
    static bool removeFromServiceList(TIGCMLCfg *acl, const QString &name);

    QPointer<TIGCMLCfg> newAclItem;
    QPointer<TIGCMLCfg> acceptItem;
    QPointer<TIGCMLCfg> fromItem;
    QPointer<TIGCMLCfg> toItem;
    QPointer<TIGCMLCfg> plugToItem;
    QPointer<TIGCMLCfg> sourceAddressItem;
    QPointer<TIGCMLCfg> chosenAclItem;
    QPointer<GCMLItemSelect> aclSelect;
    QPointer<GCMLWizardBranch> branchWidget;
    QString listedProxyName;
    bool createAcl = true;

public slots:
    void branchToggled(int branch);
    void selectedAclChanged(TIGCMLCfg *acl);

private:
    QString proxyName() const;
};

class GCMLTcpProxyMiscPage : public GCMLTcpProxyWizardPage
{
    Q_OBJECT

public:
    using GCMLTcpProxyWizardPage::GCMLTcpProxyWizardPage;
    void createContents() override;
    void pageValidated() override;

    QPointer<TIGCMLCfg> monitoringItem;
    QPointer<TIGCMLCfg> statsDailyItem;
    QPointer<TIGCMLCfg> statsWeeklyItem;
    QPointer<TIGCMLCfg> statsMonthlyItem;
    QPointer<ElemEditor> clientIdleEditor;
    QPointer<ElemEditor> serverIdleEditor;
};
