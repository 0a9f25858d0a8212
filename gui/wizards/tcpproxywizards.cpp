/*
 * Builds the configuration of a TCP proxy in one of two variants, chosen by a text table whose
 * transparent flag also decides which nodes are made. The general page creates the proxy, its
 * session ACL and its listening socket; the access page makes or picks an ACL that admits the
 * proxy, and the miscellaneous page adds timeouts and statistics. The pages share proxyItem,
 * sessionAclItem and aclItem through the wizard. aclItem follows the user's choice, and
 * finalizeNodes() names the session ACL after it. An existing ACL is edited while the dialog is
 * open, which undoChanges() reverses.
 */
#include "gui/wizards/tcpproxywizards.h"

#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/ownedloop.h"
#include "runtime/qt/codec.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace {

// Initialised by position, so the entries must keep the order of the fields in TcpProxyTexts. The
// leading false is the transparent flag: it makes the access page build plug-to and source-address
// under the session ACL instead of a "to" node in the new ACL. The fourth entry names the node
// made under listen-on.
const TcpProxyTexts internalTexts = {
    false,
    "TCP proxy to internal network wizard",
    "TCP-PROXY-IN",
    "non-transparent",
    "General network settings, set the proxy name, external network interface and port on which to listen.",
    "Set the name of the TCP proxy, choose external interface and port on which to bind the server on Velkor. "
    "Configuration of the server in the local network is on the next page.",
    "Name of the external interface on which the proxy listens",
    "Port on the chosen interface, from which you want to redirect the communication to a server in local network",
    "Restriction of the clients in external network and local server definition.",
    "Define the allowed communication: either create a new ACL and specify the allowed IP addresses of remote clients "
    "(in the field <i>From addresses</i>) or choose an existing ACL. Select IP address and port of the server in the "
    "local network to which you want to plug the communication from the remote clients.",
    "Create new ACL and set restrictions for client IP addresses from the outer network to be accepted by the proxy",
    "Set of IP addresses of clients in the outer network, from which is the communication with the local server "
    "allowed",
    "Choose an existing accepting ACL that restricts remote client IP addresses",
};

const TcpProxyTexts externalTexts = {
    true,
    "TCP proxy to external network wizard",
    "TCP-PROXY-OUT",
    "transparent",
    "General network settings, set the proxy name, network card and port to listen on.",
    "Set the name of the TCP proxy, choose internal interface on which to bind the proxy and the port of the service.",
    "Name of the internal interface to which the proxy listens",
    "Port of the remote service, on which you want to allow the communication",
    "Restriction of the clients in internal network and of servers in external network on which the clients can "
    "connect.",
    "Define the allowed communication: either create a new ACL and specify the allowed IP addresses of local clients "
    "(in the field <i>From addresses</i>) and IP addresses of remote servers (in the field <i>To addresses</i>) or "
    "choose an existing ACL.",
    "Create new ACL and set restrictions for client IP addresses from the internal network and IP addresses of the "
    "allowed servers in the outer network",
    "Set of client IP addresses in internal network, from which the communication is allowed",
    "Choose an existing accepting ACL that restricts local client and remote server IP addresses",
};

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// The proposed ACL's name: the proxy's with the suffix, the proxy's part shortened where the
// whole would be longer than a name may be (a name the wizard makes never ends it).
QString aclNameFor(const QString &proxy)
{
    const QString suffix = QStringLiteral("-ACCEPT");
    // The suffix has 7 characters, so at most cml_word_name_max minus 7 of the proxy's name are
    // kept. TCP-PROXY-IN, 12 characters, becomes TCP-PROXY-IN-ACCEPT with 19 wherever the limit
    // allows that many.
    return proxy.left(int(cml_word_name_max) - int(suffix.size())) + suffix;
}

QString failure(const char *page)
{
    return QStringLiteral("TCP proxy wizard could not create all the needed items in the ") + text(page)
           + QStringLiteral(" page! Start the wizard with valid configuration in order to avoid this error.");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The wizards

GCMLTcpProxyWizard::GCMLTcpProxyWizard(QWidget *parent, const TcpProxyTexts &textsArg)
    : GCMLWizard(parent), texts(textsArg)
{
    wizardName = text(texts.title);
    setWindowTitle(wizardName);
    if (errorState)
        return;
    // The access and miscellaneous pages build on proxyItem and sessionAclItem, which the general
    // page creates, so that page has to come first.
    appendPage(new GCMLTcpProxyGeneralPage(this));
    appendPage(new GCMLTcpProxyAccessPage(this));
    appendPage(new GCMLTcpProxyMiscPage(this));
    appendPage(new GCMLRecapPage(this, wizardName, QStringLiteral("TCP proxy")));
}

// The session ACL is created with the name * and gets its final one here, from the path of
// whichever ACL aclItem points to. Waiting until now matters because the user can rename the new
// ACL or switch to another one before finishing.
void GCMLTcpProxyWizard::finalizeNodes()
{
    GCMLWizard::finalizeNodes();
    // A refused name leaves the session ACL as it is; the verifier says what is wrong.
    if (sessionAclItem && aclItem)
        if (const std::optional<ApplianceText> path = ApplianceText::of(aclItem->path(true)))
            renameNode(sessionAclItem, path->bytes());
}

GCMLTcpNotranspProxyWizard::GCMLTcpNotranspProxyWizard(QWidget *parent) : GCMLTcpProxyWizard(parent, internalTexts)
{
}

GCMLTcpTranspProxyWizard::GCMLTcpTranspProxyWizard(QWidget *parent) : GCMLTcpProxyWizard(parent, externalTexts) {}

// Gives null when the page sits in another kind of wizard. The createContents() methods here use
// the result untested, so these pages belong only in a GCMLTcpProxyWizard.
GCMLTcpProxyWizard *GCMLTcpProxyWizardPage::tcpWizard() const
{
    return qobject_cast<GCMLTcpProxyWizard *>(wizard());
}

// ---------------------------------------------------------------------------------------
// The general page

void GCMLTcpProxyGeneralPage::createContents()
{
    GCMLTcpProxyWizard *w = tcpWizard();
    const TcpProxyTexts &t = w->texts;
    setupPage(QStringLiteral("General settings"), text(t.generalSubtitle), text(t.generalHelp));
    // In front of the first visible proxy, else at the end of the system.
    TIGCMLCfg *anchor = w->systemNode->childOfType("proxy", true);
    w->proxyItem = w->createNode(anchor, QStringLiteral("tcp-proxy"), text(t.proxyName), 4);
    w->mainNode = w->proxyItem;
    // Both stay null when a step above them fails, so the single test after the block catches a
    // failure at any level.
    TIGCMLCfg *listenOn = nullptr;
    TIGCMLCfg *socket = nullptr;
    if (w->proxyItem) {
        w->sessionAclItem = w->createNode(w->proxyItem, QStringLiteral("session-acl"), QStringLiteral("*"), 2);
        listenOn = w->createNode(w->proxyItem, QStringLiteral("listen-on"), QString(), 2);
        if (listenOn)
            socket = w->createNode(listenOn, text(t.socketKeyword), QString(), 2);
    }
    // The schema has no chroot directory for this proxy: the node is not written.
    if (!w->proxyItem || !w->sessionAclItem || !listenOn || !socket) {
        showError(failure("general"));
        return;
    }
    // proxyName() on the access page asks for the field "Proxy name", so this label and that
    // string have to stay equal.
    addSectionNameRow(w->proxyItem, grid, QStringLiteral("Proxy name"), QStringLiteral("Name of the created proxy"));
    socket->setElementValue("mode", QStringLiteral("iface"));
    auto *select = new GCMLItemSelect(nullptr);
    select->addItems(w->systemNode, "interface");
    // The user picks from the list, while the editor behind it holds the iface value;
    // interfaceChanged() copies the choice across.
    interfaceEditor = addHiddenEditorRow(socket, grid, QStringLiteral("iface"), QStringLiteral("Interface"), select,
                                         text(t.interfaceHelp));
    addEditorRow(socket, grid, QStringLiteral("port"), QStringLiteral("Port"), text(t.portHelp), QString());
    // Connected before the first entry is selected, so that a signal from that selection reaches
    // interfaceChanged(). interfaceEditor has to be set by then as well, since the slot does
    // nothing without it.
    connect(select, &GCMLItemSelect::currentChanged, this, &GCMLTcpProxyGeneralPage::interfaceChanged);
    select->selectIndex(0);
    addVerticalSpacer();
}

void GCMLTcpProxyGeneralPage::interfaceChanged(TIGCMLCfg *interface)
{
    if (!interface || !interfaceEditor)
        return;
    // Only the last part of the dotted path goes in: a path SYSTEM.EXT gives EXT.
    interfaceEditor->setValue(interface->path(false).section(QLatin1Char('.'), -1), 0);
}

// ---------------------------------------------------------------------------------------
// The access page

bool GCMLTcpProxyAccessPage::changeServiceList(TIGCMLCfg *acl, const QString &name, int listOp)
{
    if (!acl)
        return false;
    // The first visible service child takes the change and ends the search. An ACL without one is
    // left alone and reported as false; no service node is added for it.
    for (int row = 0; row < acl->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(acl->child(row));
        if (child && !child->isHidden() && child->isOfType("service"))
            return setElemValue(child, "list", name, listOp);
    }
    return false;
}

bool GCMLTcpProxyAccessPage::addToServiceList(TIGCMLCfg *acl, const QString &name)
{
    return changeServiceList(acl, name, 0);
}

bool GCMLTcpProxyAccessPage::removeFromServiceList(TIGCMLCfg *acl, const QString &name)
{
    return changeServiceList(acl, name, 1);
}

// Reads the name as it stands now. listedProxyName keeps the one last seen by pageEntered(), and
// the two differ after the user goes back and renames the proxy.
QString GCMLTcpProxyAccessPage::proxyName() const
{
    return field(QStringLiteral("Proxy name")).toString();
}

void GCMLTcpProxyAccessPage::createContents()
{
    GCMLTcpProxyWizard *w = tcpWizard();
    const TcpProxyTexts &t = w->texts;
    setupPage(QStringLiteral("Access control"), text(t.accessSubtitle), text(t.accessHelp));
    branchWidget = new GCMLWizardBranch({QStringLiteral("Create new ACL"), QStringLiteral("Use existing accepting ACL")},
                                        {text(t.newAclHelp), QStringLiteral("Existing accepting ACL will be used and no "
                                                                            "modifications to it will be done in the "
                                                                            "wizard")});
    if (t.transparent)
        grid->addWidget(branchWidget, 0, 0);
    else
        grid->addWidget(branchWidget, grid->rowCount(), 0, 1, 2);
    beginFieldHelpGroup(branchWidget->branchHelp(0), false);

    TIGCMLCfg *anchor = w->systemNode->childOfType("acl", true);
    newAclItem = w->createNode(anchor, QStringLiteral("acl"), aclNameFor(proxyName()), 4);
    TIGCMLCfg *service = nullptr;
    if (newAclItem) {
        fromItem = w->createNode(newAclItem, QStringLiteral("from"), QString(), 2);
        if (t.transparent)
            toItem = w->createNode(newAclItem, QStringLiteral("to"), QString(), 2);
        acceptItem = w->createNode(newAclItem, QStringLiteral("accept"), QString(), 2);
        service = w->createNode(newAclItem, QStringLiteral("service"), QString(), 2);
    }
    // These two describe the server side and hang on the proxy's session ACL, so they apply
    // whichever ACL the user picks in the branches above.
    if (!t.transparent && w->sessionAclItem) {
        plugToItem = w->createNode(w->sessionAclItem, QStringLiteral("plug-to"), QString(), 2);
        sourceAddressItem = w->createNode(w->sessionAclItem, QStringLiteral("source-address"), QString(), 2);
    }
    // Nodes of the other variant are not counted as failures: toItem is required only with
    // transparent set, plugToItem and sourceAddressItem only without it.
    if (!newAclItem || !fromItem || !acceptItem || !service || (t.transparent && !toItem)
        || (!t.transparent && (!plugToItem || !sourceAddressItem))) {
        showError(failure("access"));
        return;
    }
    const QString proxy = w->proxyItem ? w->proxyItem->path(true) : QString();
    if (t.transparent)
        toItem->setElementValue("mode", QStringLiteral("transparent"));
    // The new ACL lists the proxy from the start, so branchToggled() has to edit only the service
    // list of an existing ACL when the choice changes.
    service->setElementValue("list", proxy);
    fromItem->setElementValue("addr", QStringLiteral("*"));
    if (t.transparent)
        toItem->setElementValue("destinations", QStringLiteral("*"));
    else
        // The schema says "use the client's address" with the flag of its own, not a mode.
        sourceAddressItem->setElementValue("client", QStringLiteral("true"));

    QGridLayout *fresh = branchWidget->branchLayout(0);
    addSectionNameRow(newAclItem, fresh, QStringLiteral("ACL name"), QStringLiteral("Name of the created ACL"));
    addEditorRow(fromItem, fresh, QStringLiteral("addr"), QStringLiteral("From addresses"), text(t.fromHelp),
                 QString());
    if (t.transparent)
        addEditorRow(toItem, fresh, QStringLiteral("destinations"), QStringLiteral("To addresses"),
                     QStringLiteral("Set of allowed IP addresses of remote servers"), QString());

    beginFieldHelpGroup(branchWidget->branchHelp(1), true);
    aclSelect = new GCMLItemSelect(this);
    // Only visible ACLs with an accept child are offered. newAclItem is already in the tree at
    // this point and has such a child, so it must be left out explicitly; it would otherwise
    // appear as an existing choice.
    for (int row = 0; row < w->systemNode->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(w->systemNode->child(row));
        if (child && !child->isHidden() && child->isAcl() && child != newAclItem && child->childOfType("accept"))
            aclSelect->addItem(child);
    }
    connect(aclSelect.data(), &GCMLItemSelect::currentChanged, this, &GCMLTcpProxyAccessPage::selectedAclChanged);
    // Through selectedAclChanged() this can already write the proxy into an existing ACL and point
    // aclItem at it. With ACLs A and B, A gets the entry here, and branchToggled(0) further down
    // takes it out again and sets aclItem to the new ACL.
    aclSelect->selectIndex(0);
    QGridLayout *existing = branchWidget->branchLayout(1);
    existing->addWidget(new QLabel(QStringLiteral("Choose ACL"), this), 0, 0);
    existing->addWidget(aclSelect, 0, 1);
    addFieldHelp(QStringLiteral("Choose ACL"), text(t.chooseAclHelp));
    w->registerValue(QStringLiteral("create ACL"));
    connect(branchWidget.data(), &GCMLWizardBranch::branchChanged, this, &GCMLTcpProxyAccessPage::branchToggled);
    // Brings the state in line with the first branch. It has to follow both the first selection,
    // whose effects it reverses, and the registering of "create ACL", a value it writes.
    branchToggled(0);
    endFieldHelpGroup();

    if (!t.transparent) {
        addEditorRow(plugToItem, grid, QStringLiteral("addr"), QStringLiteral("Terminal network server socket"),
                     QStringLiteral("IP address and port of server in the local network which handles the "
                                    "communication, e.g. '[192.168.1.13] : 443'."),
                     QString());
        addToggleCheckBoxRow(sourceAddressItem.data(), grid, QStringLiteral("Client source address"),
                             QStringLiteral("If checked, the proxy pretends to the server that the source address is "
                                            "the real client source address, not the address of the Velkor proxy"),
                             false);
    }
    addVerticalSpacer();
}

// Moves the proxy's entry from the ACL chosen before to the new choice, so the old one must be
// cleared before chosenAclItem is overwritten. With a null acl nothing is listed and aclItem
// becomes null, which validatePage() stops in the existing-ACL branch.
void GCMLTcpProxyAccessPage::selectedAclChanged(TIGCMLCfg *acl)
{
    removeFromServiceList(chosenAclItem, proxyName());
    addToServiceList(acl, proxyName());
    chosenAclItem = acl;
    if (GCMLTcpProxyWizard *w = tcpWizard())
        w->aclItem = chosenAclItem;
}

// Keeps three things in step with the branch: aclItem, the proxy's entry in the chosen ACL and the
// visibility of the new ACL. Branch 1 lists the proxy in the chosen ACL, branch 0 removes it.
void GCMLTcpProxyAccessPage::branchToggled(int branch)
{
    GCMLTcpProxyWizard *w = tcpWizard();
    if (branch != 0) {
        createAcl = false;
        w->aclItem = chosenAclItem;
        addToServiceList(chosenAclItem, listedProxyName);
    } else {
        createAcl = true;
        w->aclItem = newAclItem;
        removeFromServiceList(chosenAclItem, proxyName());
    }
    w->setValue(QStringLiteral("create ACL"), createAcl);
    // Hidden, not deleted, so switching back finds the node with what was typed into it.
    if (newAclItem)
        newAclItem->setVisible(createAcl);
}

// Handles a proxy renamed since the last visit. If the user went back and changed TCP-PROXY-IN to
// WEB-IN, the chosen ACL drops the first name and gains the second. On the first visit
// listedProxyName is empty and the name is merely recorded; in the new-ACL branch, too, no list is
// edited here.
void GCMLTcpProxyAccessPage::pageEntered()
{
    const QString name = proxyName();
    if (!createAcl && !listedProxyName.isEmpty() && name != listedProxyName) {
        removeFromServiceList(chosenAclItem, listedProxyName);
        addToServiceList(chosenAclItem, name);
    }
    // Stored in either branch, because a later switch to the existing ACL lists the proxy under
    // this name.
    listedProxyName = name;
}

// The chosen ACL was there before the wizard, so the added entry must be taken out of it. In the
// new-ACL branch, branchToggled(0) has already done that.
void GCMLTcpProxyAccessPage::undoChanges()
{
    if (!createAcl)
        removeFromServiceList(chosenAclItem, listedProxyName);
}

// chosenAclItem is null here when createContents() found no ACL to offer. The new-ACL branch skips
// that test, and the base class still has the last word.
bool GCMLTcpProxyAccessPage::validatePage()
{
    // Without an ACL the proxy would be admitted by none: the user chooses another way.
    if (!createAcl && !chosenAclItem) {
        OwnedMsgBox::warning(this, QStringLiteral("Velkor GUI"),
                             QStringLiteral("There is no existing accepting ACL to choose. Create a new ACL, or add an "
                                            "accepting ACL to the configuration before running the wizard."),
                             QMessageBox::Ok);
        return false;
    }
    return GCMLTcpProxyWizardPage::validatePage();
}

// ---------------------------------------------------------------------------------------
// The miscellaneous page

void GCMLTcpProxyMiscPage::createContents()
{
    GCMLTcpProxyWizard *w = tcpWizard();
    setupPage(QStringLiteral("Miscellaneous settings"),
              QStringLiteral("Connection timeouts definition and generation of statistics/monitoring."),
              QStringLiteral("Define other settings that are not explicitly needed for the communication to work but "
                             "may help you examine the traffic (<i>monitoring, statistics</i>) or control it more "
                             "precisely (timeouts)."));
    TIGCMLCfg *proxy = w->proxyItem;
    TIGCMLCfg *session = w->sessionAclItem;
    TIGCMLCfg *tcpserver = nullptr;
    TIGCMLCfg *maxChildren = nullptr;
    TIGCMLCfg *maxTime = nullptr;
    TIGCMLCfg *idlePeer = nullptr;
    TIGCMLCfg *clientHalfClosed = nullptr;
    TIGCMLCfg *serverHalfClosed = nullptr;
    // Without the general page's nodes nothing is created, and the test below reports it as a
    // failure. Monitoring, statistics and max-children go under the proxy, the timeouts under its
    // session ACL.
    if (proxy && session) {
        monitoringItem = w->createNode(proxy, QStringLiteral("monitoring"), QString(), 2);
        statsDailyItem = w->createNode(proxy, QStringLiteral("stats-daily"), QString(), 2);
        statsWeeklyItem = w->createNode(proxy, QStringLiteral("stats-weekly"), QString(), 2);
        statsMonthlyItem = w->createNode(proxy, QStringLiteral("stats-monthly"), QString(), 2);
        tcpserver = w->createNode(proxy, QStringLiteral("tcpserver"), QString(), 2);
        if (tcpserver)
            maxChildren = w->createNode(tcpserver, QStringLiteral("max-children"), QString(), 2);
        maxTime = w->createNode(session, QStringLiteral("max-time"), QString(), 2);
        // The idle timeouts of the two directions are the two elements of one item here.
        idlePeer = w->createNode(session, QStringLiteral("idle-timeout-peer"), QString(), 2);
        clientHalfClosed = w->createNode(session, QStringLiteral("cl2srv-halfclosed-time"), QString(), 2);
        serverHalfClosed = w->createNode(session, QStringLiteral("srv2cl-halfclosed-time"), QString(), 2);
    }
    if (!monitoringItem || !statsDailyItem || !statsWeeklyItem || !statsMonthlyItem || !tcpserver || !maxChildren
        || !maxTime || !idlePeer || !clientHalfClosed || !serverHalfClosed) {
        showError(failure("miscellaneous"));
        return;
    }
    addToggleCheckBoxRow(monitoringItem.data(), grid, QStringLiteral("Monitoring"),
                         QStringLiteral("Monitoring of a proxy enables you to see active proxy processes (that are "
                                        "currently processing some traffic), their state and progress. The data from "
                                        "monitoring are also used for graph generation"),
                         true);
    // One check box drives the three statistics nodes together, so daily, weekly and monthly are
    // on or off as a set.
    addToggleCheckBoxRow(QList<QObject *>{statsDailyItem.data(), statsWeeklyItem.data(), statsMonthlyItem.data()}, grid,
                         QStringLiteral("Generate statistics"),
                         QStringLiteral("Statistics are very useful tool for traffic examination"), false);
    const QString optional = QStringLiteral("__OPTIONAL__");
    addEditorRow(maxChildren, grid, QStringLiteral("value"), QStringLiteral("Maximum number of children"), QString(),
                 optional);
    QGridLayout *timeouts = addGroupBox(grid, QStringLiteral("Connection timeouts"));
    addEditorRow(maxTime, timeouts, QStringLiteral("seconds"), QStringLiteral("Maximum session time"), QString(),
                 optional);
    clientIdleEditor = addEditorRow(idlePeer, timeouts, QStringLiteral("client"),
                                    QStringLiteral("Client-Server idle timeout"), QString(), optional);
    serverIdleEditor = addEditorRow(idlePeer, timeouts, QStringLiteral("server"),
                                    QStringLiteral("Server-Client idle timeout"), QString(), optional);
    addEditorRow(clientHalfClosed, timeouts, QStringLiteral("seconds"), QStringLiteral("Client-Server halfclosed time"),
                 QString(), optional);
    addEditorRow(serverHalfClosed, timeouts, QStringLiteral("seconds"), QStringLiteral("Server-Client halfclosed time"),
                 QString(), optional);
    addVerticalSpacer();
}

// Acts only when exactly one of the two idle editors is empty. With client 300 and server empty,
// the server editor gets 0; with both empty or both filled, the equal isEmpty() results end it
// early.
void GCMLTcpProxyMiscPage::pageValidated()
{
    // The item writes both directions: the one left empty gets "0", no limit.
    if (!clientIdleEditor || !serverIdleEditor || clientIdleEditor->isEmpty() == serverIdleEditor->isEmpty())
        return;
    (clientIdleEditor->isEmpty() ? clientIdleEditor : serverIdleEditor)->setValue(QStringLiteral("0"), 0);
}
