/*
 * Builds two OpenVPN wizards, net-to-net and remote access, from pages that create nodes in the
 * configuration tree and put editor rows on them. The virtual page stores interfaceNode and
 * openvpnNode in the wizard, and the later pages hang their own nodes below openvpnNode, so the
 * virtual page has to come first. Each createContents sets the page texts, creates its nodes and
 * only then adds rows; when a node is missing it reports through creationFailed and adds none.
 * Rows are found again by their label text, so a label is a key as well as a caption. Choices such
 * as the authentication method act largely by showing and hiding nodes, and references that
 * contain a section name are written late, in pageValidated and finalizeNodes.
 */
#include "gui/wizards/vpnwizards.h"

#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefile.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");

// Linear search by pointer identity, giving the position among all children, hidden ones included.
// The result is -1 when the child is not directly below this parent, so callers can compare rows
// to learn which of two siblings comes first.
int childRow(TreeItemBase *parent, TreeItemBase *child)
{
    for (int row = 0; row < parent->childCount(); ++row)
        if (parent->child(row) == child)
            return row;
    return -1;
}
// Kept without quotes because createTlsNodes compares it with sharedFilePath(); the quotes are
// added only where the path is written into a node.
const QString dhSamplePath = QStringLiteral("/usr/local/velkor/conf/samples/shared/openvpn-dh.pem");
// These two labels are also the keys under which the rows' editors are looked up, in pageValidated
// and in authTypeChanged. Sharing the constants keeps the row and its lookups in step when the
// wording changes.
const QString dhRowLabel = QStringLiteral("Diffie Hellman parameters");
const QString crlRowLabel = QStringLiteral("Certificate revocation list");

}  // namespace

// ---------------------------------------------------------------------------------------
// The wizards

GCMLVPNWizardBase::GCMLVPNWizardBase(QWidget *parent, const QString &tagArg) : GCMLWizard(parent), tag(tagArg)
{
    wizardName = QStringLiteral("VPN Wizard base");
    setWindowTitle(wizardName);
    resize(620, 580);
}

// Supplies the first words of the creationFailed message, so pages shared by both wizards can name
// the one that is running.
QString GCMLVPNWizardBase::failureName() const
{
    return netToNet() ? QStringLiteral("OpenVPN Net2Net wizard") : QStringLiteral("OpenVPN Remote Access Server wizard");
}

// Writes the reference from the openvpn section to its interface section. The user can edit the
// interface's name on the virtual page, so the path is read only now, when the pages are done, and
// before the base class finishes the nodes. If the virtual page failed, one of the two pointers is
// null and nothing is written.
void GCMLVPNWizardBase::finalizeNodes()
{
    if (interfaceItem && interfaceNode)
        interfaceItem->setElementValue("ifname", interfaceNode->path(true));
    GCMLWizard::finalizeNodes();
}

// Pages are appended only if the base constructor left no error state. Their order matters: the
// physical, certificate and miscellaneous pages all need the openvpnNode that the virtual page
// creates, and the physical page also reads the interface name entered there.
GCMLVPNP2PWizard::GCMLVPNP2PWizard(QWidget *parent) : GCMLVPNWizardBase(parent, QStringLiteral("N2N"))
{
    wizardName = QStringLiteral("Net-To-Net OpenVPN wizard");
    setWindowTitle(wizardName);
    if (errorState)
        return;
    appendPage(new GCMLVPNP2PVirtualPage(this));
    appendPage(new GCMLVPNP2PPhysicalPage(this));
    appendPage(new GCMLVPNP2PCertificatePage(this));
    appendPage(new GCMLVPNP2PMiscPage(this));
    appendPage(new GCMLRecapPage(this, wizardName, QStringLiteral("OpenVPN interface")));
}

// Follows the same order as the net-to-net wizard, with the client page added after the
// certificates. That page, too, creates its nodes below the openvpnNode of the virtual page.
GCMLVPNRASWizard::GCMLVPNRASWizard(QWidget *parent) : GCMLVPNWizardBase(parent, QStringLiteral("RAS"))
{
    wizardName = QStringLiteral("Remote Access Server OpenVPN wizard");
    setWindowTitle(wizardName);
    if (errorState)
        return;
    appendPage(new GCMLVPNRASVirtualPage(this));
    appendPage(new GCMLVPNRASPhysicalPage(this));
    appendPage(new GCMLVPNRASCertificatePage(this));
    appendPage(new GCMLVPNRASClientPage(this));
    appendPage(new GCMLVPNRASMiscPage(this));
    appendPage(new GCMLRecapPage(this, wizardName, QStringLiteral("OpenVPN interface")));
}

// The cast gives null if the page sits in any other kind of wizard. The createContents methods use
// the result without a test, so these pages must be constructed with a GCMLVPNWizardBase.
GCMLVPNWizardBase *GCMLVPNWizardPage::vpnWizard() const
{
    return qobject_cast<GCMLVPNWizardBase *>(wizard());
}

// Only shows the message; the caller has to return by itself. With "OpenVPN Net2Net wizard" and
// "virtual" the text begins "OpenVPN Net2Net wizard could not create all the needed items in the
// virtual page!".
void GCMLVPNWizardPage::creationFailed(const QString &wizardWords, const QString &pageWords)
{
    showError(wizardWords + QStringLiteral(" could not create all the needed items in the ") + pageWords
              + QStringLiteral(" page! Start the wizard with valid configuration in order to avoid this error."));
}

// ---------------------------------------------------------------------------------------
// The virtual pages

bool GCMLVPNVirtualPage::createVirtualNodes(const QString &tag)
{
    // Finds the place for the new sections first, then creates the interface, the openvpn section
    // and their inner nodes. The tag argument only shapes the proposed names. A false result means
    // that at least one node is missing, and the caller must not build rows on them.
    GCMLVPNWizardBase *w = vpnWizard();
    TIGCMLCfg *system = w->systemNode;
    const QStringList kinds = {QStringLiteral("interface"), QStringLiteral("openvpn")};
    // Behind the last visible interface or openvpn section, else at the end of the system.
    TIGCMLCfg *anchor = system->childOfTypes(kinds);
    // The append type goes with the anchor: 4 puts the new node beside the anchor as a sibling,
    // while 2, used further down, puts it inside the given node.
    int appendType = 4;
    // Only the net-to-net wizard writes routes through the tunnel, so for remote access routes
    // stays null, routesRow stays -1 and the default anchor is kept.
    TIGCMLCfg *routes = w->netToNet() ? system->childOfType("routes") : nullptr;
    const int routesRow = routes ? childRow(system, routes) : -1;
    // Example: with an interface at row 0, routes at row 1 and an openvpn section at row 2, the
    // default anchor is row 2, which lies behind the routes. It is dropped, the loop finds row 0,
    // and the new sections land between row 0 and the routes.
    if (routes && (!anchor || childRow(system, anchor) > routesRow)) {
        // The routes' gateway will refer to the new interface, and a reference reaches
        // only what stands before it (the saved text is read in order): the sections go
        // in front of that routes section, behind the last of their kind there.
        anchor = nullptr;
        // There is no break, so the last match before the routes wins. Hidden sections are passed
        // over, just as the default anchor is a visible one.
        for (int row = 0; row < routesRow; ++row) {
            auto *child = qobject_cast<TIGCMLCfg *>(system->child(row));
            if (child && !child->isHidden() && (child->isOfType("interface") || child->isOfType("openvpn")))
                anchor = child;
        }
        if (!anchor)
            anchor = system->childOfType("routes", true);
        // Here alone the anchor is the system section itself and not one of its children, so the
        // append type has to change together with it.
        if (!anchor) {
            anchor = system;
            appendType = 1;
        }
    }
    // For the tag "N2N" this gives an openvpn section named OPENVPN-N2N and an interface named
    // OPENVPN-N2N-IF. Both are proposals that the user can change in the name rows.
    const QString stem = QStringLiteral("OPENVPN-") + tag;
    w->interfaceNode = w->createNode(anchor, QStringLiteral("interface"), stem + QStringLiteral("-IF"), appendType);
    if (!w->interfaceNode)
        return false;
    // Placed as a sibling right behind the new interface. The openvpn section refers to that
    // interface, so it must not stand before it, and in the net-to-net case both still come before
    // the routes.
    w->openvpnNode = w->createNode(w->interfaceNode, QStringLiteral("openvpn"), stem, 4);
    if (!w->openvpnNode)
        return false;
    // This is the small item inside the openvpn section that names the interface in use, not the
    // interface section itself. It stays unfilled until finalizeNodes writes the path of
    // interfaceNode into it.
    w->interfaceItem = w->createNode(w->openvpnNode, QStringLiteral("interface"), QString(), 2);
    w->mainNode = w->openvpnNode;
    devNode = w->createNode(w->interfaceNode, QStringLiteral("dev"), QString(), 2);
    ipv4Node = w->createNode(w->interfaceNode, QStringLiteral("ipv4"), QString(), 2);
    return w->interfaceItem && devNode && ipv4Node;
}

// Does the part of the virtual page that both wizards share. On failure it has already shown the
// message and returns false, so the caller only has to stop; on success ipv4Node is ready for the
// address rows that each caller adds.
bool GCMLVPNVirtualPage::buildCommon(const QString &subtitle, const QString &help, const QStringList &deviceTypes)
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Virtual network settings"), subtitle, help);
    bool created = createVirtualNodes(w->tag);
    // A server node marks the remote-access case; a net-to-net tunnel has two equal peers and gets
    // none.
    if (created && !w->netToNet())
        created = w->createNode(w->openvpnNode, QStringLiteral("server"), QString(), 2);
    if (!created) {
        creationFailed(w->failureName(), QStringLiteral("virtual"));
        return false;
    }
    addSectionNameRow(w->openvpnNode, grid, QStringLiteral("OpenVPN section name"),
                      QStringLiteral("Name of the created OpenVPN section"));
    // GCMLVPNP2PPhysicalPage::pageValidated reads this field by its label to build the gateway
    // reference, so the text must stay the same in both places.
    addSectionNameRow(w->interfaceNode, grid, QStringLiteral("OpenVPN interface name"),
                      QStringLiteral("Name of the created interface used by the OpenVPN"));
    // The caller decides which device types are offered: net-to-net passes only tun, remote access
    // passes tun and tap.
    deviceSelect = GCMLDeviceSelect::create(this, devNode, grid, deviceTypes);
    return true;
}

void GCMLVPNP2PVirtualPage::createContents()
{
    if (!buildCommon(QStringLiteral("Select the names of the created CML sections and virtual network settings (virtual "
                                    "device and virtual IP addresses of both peers)."),
                     QStringLiteral("Choose the virtual device type and number to be allocated for this OpenVPN "
                                    "tunnel. Set the virtual IP address of the local and remote peers."),
                     {QStringLiteral("tun")}))
        return;
    // Kept in a member because validatePage may have to complete the value with a mask.
    localAddressEditor =
        addEditorRow(ipv4Node, grid, QStringLiteral("addr"), QStringLiteral("Local virtual IP address with mask"),
                     QStringLiteral("IP address of the local peer in the virtual OpenVPN network. Mask /32 is "
                                    "typically used. If the value is specified as an IP address without mask, the "
                                    "mask /32 will be added automatically."),
                     QString());
    addEditorRow(ipv4Node, grid, QStringLiteral("dest"), QStringLiteral("Remote peer's virtual IP address"),
                 QStringLiteral("IP address of the remote peer in the virtual OpenVPN network"),
                 QStringLiteral("__OBLIGATORY__"));
    addVerticalSpacer();
}

bool GCMLVPNP2PVirtualPage::validatePage()
{
    if (localAddressEditor) {
        // The pattern is anchored at both ends and requires the brackets, so an empty field, a
        // reference or an address that already has a mask is left alone. It tests only for four
        // groups of digits, not for their range.
        static const QRegularExpression bare(QStringLiteral("^\\[(\\d+\\.\\d+\\.\\d+\\.\\d+)\\]$"));
        const QRegularExpressionMatch match = bare.match(localAddressEditor->getValue(true).trimmed());
        if (match.hasMatch())
            localAddressEditor->setValue(QStringLiteral("[%1/32]").arg(match.captured(1)), 0);
    }
    return GCMLVPNVirtualPage::validatePage();
}

void GCMLVPNRASVirtualPage::createContents()
{
    if (!buildCommon(QStringLiteral("Select the names of the created CML sections and virtual network settings (virtual "
                                    "device and virtual server/client IP address)."),
                     QStringLiteral("Choose the virtual device type and number to be allocated for this OpenVPN "
                                    "server. Set the virtual IP address of the server and mask of the virtual network. "
                                    "You also need to specify the client virtual IP address in case of 'tun' device "
                                    "type selected."),
                     {QStringLiteral("tun"), QStringLiteral("tap")}))
        return;
    // A change of device type decides whether the client address row below is needed. The slot
    // tolerates being called before that row exists, because it looks the editor up and returns if
    // there is none.
    if (deviceSelect)
        connect(deviceSelect.data(), &GCMLDeviceSelect::changed, this, &GCMLVPNRASVirtualPage::deviceChanged);
    addEditorRow(ipv4Node, grid, QStringLiteral("addr"), QStringLiteral("Virtual server IP address and network mask"),
                 QStringLiteral("Define the server IP address and network mask. For example [10.8.0.1/24]."),
                 QString());
    addEditorRow(ipv4Node, grid, QStringLiteral("dest"), QStringLiteral("Virtual client IP address"), QString(),
                 QStringLiteral("__OBLIGATORY__"));
    // Must directly follow the row it belongs to, since lastRowWidget takes the widget from the
    // row added last. The label is kept so that deviceChanged can hide it along with the editor.
    clientAddressLabel = qobject_cast<QLabel *>(lastRowWidget(grid, 0));
    addVerticalSpacer();
}

// Shows the client address row for tun and hides it for tap. The editor is found by the row's
// label in the wizard's map, so that text must match the one in createContents.
void GCMLVPNRASVirtualPage::deviceChanged(const QString &type, int number)
{
    (void)number;
    const bool tun = type == QLatin1String("tun");
    GCMLVPNWizardBase *w = vpnWizard();
    ElemEditor *editor = w ? w->editors.value(QStringLiteral("Virtual client IP address")).data() : nullptr;
    if (!editor)
        return;
    editor->setVisible(tun);
    if (clientAddressLabel)
        clientAddressLabel->setVisible(tun);
    // The validity check follows the visibility: an obligatory row that is hidden and empty could
    // otherwise keep the user on the page with nothing visible to correct. After switching from
    // tun to tap and back, the address is blank and has to be entered again.
    editor->setCheckValidity(tun);
    // A tap server has no point-to-point peer.
    if (!tun)
        editor->setValue(QString(), 0);
}

// ---------------------------------------------------------------------------------------
// The physical pages

bool GCMLVPNPhysicalPage::createPhysicalNodes(const QString &tag)
{
    (void)tag;
    // Creates the two nodes that both physical pages edit. It depends on the virtual page having
    // made the openvpn section and returns false if that did not happen, which the callers report
    // like any other missing node.
    GCMLVPNWizardBase *w = vpnWizard();
    if (!w->openvpnNode)
        return false;
    localNode = w->createNode(w->openvpnNode, QStringLiteral("local"), QString(), 2);
    protoNode = w->createNode(w->openvpnNode, QStringLiteral("proto"), QString(), 2);
    return localNode && protoNode;
}

void GCMLVPNPhysicalPage::addCommonRows(const QString &portHelp)
{
    // The two lists are matched by position: 'any' has an empty element name and so no value to
    // enter, while 'addr' brings an editor for the addr element.
    addElemBranchRow(localNode, grid, QStringLiteral("local-scope"), QStringLiteral("Local address to listen on"),
                     {QStringLiteral("any"), QStringLiteral("addr")}, {QString(), QStringLiteral("addr")},
                     QStringLiteral("Choose local address on which let the OpenVPN listen, either choose 'any' to "
                                    "listen on all interfaces or choose 'addr' and set a specific IP address"));
    addEditorRow(localNode, grid, QStringLiteral("port"), QStringLiteral("Port"), portHelp, QString());
    addEditorRow(protoNode, grid, QStringLiteral("proto"), QStringLiteral("Protocol"),
                 QStringLiteral("OpenVPN transport protocol"), QString());
}

void GCMLVPNP2PPhysicalPage::createContents()
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Physical network settings"),
              QStringLiteral("Choose the 'real' IP addresses and ports of both peers along with the transport protocol "
                             "used for their communication."),
              QStringLiteral("Choose the IP address of the interface on which to bind the local peer ([0.0.0.0] for "
                             "any interface), the port to listen on and the IP address and port of the remote peer."));
    // Set by findOrCreateNode and handed on to the routes row, which must know whether the section
    // is one the wizard has just made or one that was already in the configuration.
    bool routesCreated = false;
    TIGCMLCfg *remote = nullptr;
    TIGCMLCfg *routes = nullptr;
    if (createPhysicalNodes(w->tag)) {
        remote = w->createNode(w->openvpnNode, QStringLiteral("remote"), QString(), 2);
        // An existing routes section is reused where there is one. This is the section that
        // createVirtualNodes took into account when it placed the new interface in front of it.
        routes = w->findOrCreateNode(w->systemNode, QStringLiteral("routes"), routesCreated);
    }
    // Without a routes section the routes row has nowhere to write: as a missing node.
    if (!remote || !routes) {
        creationFailed(w->failureName(), QStringLiteral("physical"));
        return;
    }
    addCommonRows(QStringLiteral("Number of the port on which the local peer listens."));
    addEditorRow(remote, grid, QStringLiteral("host"), QStringLiteral("Remote IP address"), QString(), QString());
    addEditorRow(remote, grid, QStringLiteral("port"), QStringLiteral("Remote port"), QString(), QString());
    routesEditor = addRoutesEditorRow(routes, routesCreated, w->openvpnNode->path(true), grid,
                                      QStringLiteral("Remote networks routed to the tunnel"),
                                      QStringLiteral("Define the remote networks to be routed through this Net2Net "
                                                     "OpenVPN connection"));
    // Names both rows by their labels, the dependent one first, so the texts have to equal those
    // used in the two rows above.
    addFieldDependency(QStringLiteral("Remote port"), QStringLiteral("Remote IP address"));
    addVerticalSpacer();
}

// Points the routes at the remote peer's address inside the new interface. With the name
// OPENVPN-N2N-IF the gateway becomes "^system.OPENVPN-N2N-IF.ipv4.dest", the element filled in by
// the row for the remote peer's virtual IP address. It is built here, not in createContents, so
// that it carries the name in the field when this page is validated.
void GCMLVPNP2PPhysicalPage::pageValidated()
{
    const QString name = field(QStringLiteral("OpenVPN interface name")).toString();
    if (routesEditor)
        routesEditor->setGateway(QStringLiteral("^system.") + name + QStringLiteral(".ipv4.dest"));
}

// The server waits for its clients, so unlike the net-to-net page this one has no remote node and
// no routes row.
void GCMLVPNRASPhysicalPage::createContents()
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Physical network settings"),
              QStringLiteral("Choose the IP address of the interface on which to bind the server, the port to listen "
                             "on and the OpenVPN transport protocol."),
              QStringLiteral("Choose the IP address of the interface on which to bind the server ([0.0.0.0] for any "
                             "interface), the port to listen on and the OpenVPN transport protocol."));
    if (!createPhysicalNodes(w->tag)) {
        creationFailed(w->failureName(), QStringLiteral("physical"));
        return;
    }
    addCommonRows(QStringLiteral("Number of the port on which the server listens (where the clients connect)."));
    addVerticalSpacer();
}

// ---------------------------------------------------------------------------------------
// The certificate pages

bool GCMLVPNCertificatePage::createTlsNodes(const QString &tag)
{
    (void)tag;
    // Creates the TLS nodes and makes sure there is a shared file for the Diffie Hellman
    // parameters, either one found in the tree or a new one. After success dhParamsFile is set,
    // and dhParamsFileCreated tells pageValidated which of the two it was.
    GCMLVPNWizardBase *w = vpnWizard();
    if (!w->openvpnNode)
        return false;
    tlsMatNode = w->createNode(w->openvpnNode, QStringLiteral("tls-mat"), QString(), 2);
    dhNode = w->createNode(w->openvpnNode, QStringLiteral("dh"), QString(), 2);
    crlVerifyNode = w->createNode(w->openvpnNode, QStringLiteral("crl-verify"), QString(), 2);
    // Cleared before the search because the loop conditions below test dhParamsFile to see whether
    // a match has been found.
    dhParamsFile = nullptr;
    dhParamsFileCreated = false;
    // Shared files stand in the system here, and may stand at the top of the tree.
    const QList<TIGCMLCfg *> holders = {w->editorWindow ? w->editorWindow->rootItem() : nullptr, w->systemNode.data()};
    // Remembers the first visible shared file of any path, so that a new one can be placed beside
    // it. It stays null if the tree has none.
    TIGCMLCfg *firstShared = nullptr;
    // The top of the tree is searched before the system, so a match there wins. Without an editor
    // window the first holder is null, and the inner loop skips it.
    for (TIGCMLCfg *holder : holders) {
        for (int row = 0; holder && row < holder->childCount() && !dhParamsFile; ++row) {
            auto *child = qobject_cast<TIGCMLCfg *>(holder->child(row));
            if (!child || child->isHidden() || !child->isOfType("shared-file"))
                continue;
            if (!firstShared)
                firstShared = child;
            // Setting dhParamsFile ends the inner loop and also keeps the loop over the next
            // holder from starting, so the first match is the one that is used.
            if (child->sharedFilePath() == dhSamplePath)
                dhParamsFile = child;
        }
    }
    if (!dhParamsFile) {
        dhParamsFile = w->createNode(firstShared, QStringLiteral("shared-file"), QStringLiteral("OPENVPN-DH-PARAMS"),
                                     4);
        // Created only if the shared file itself exists. A null path then stands for either
        // failure, and the single test below covers both.
        TIGCMLCfg *path = dhParamsFile ? w->createNode(dhParamsFile, QStringLiteral("path"), QString(), 2) : nullptr;
        if (!path || !path->setElementValue("name", QLatin1Char('"') + dhSamplePath + QLatin1Char('"')))
            return false;
        // Set only after the path has been written, so a half-made shared file is never taken for
        // a finished one of the wizard's own.
        dhParamsFileCreated = true;
    }
    return tlsMatNode && dhNode && crlVerifyNode && dhParamsFile;
}

// Shows the shared file made by this wizard only if the Diffie Hellman row really refers to it,
// and hides it when the user picked another file. It can become visible again if the page is
// validated with a changed choice. A shared file that was already in the tree is left untouched.
void GCMLVPNCertificatePage::pageValidated()
{
    if (!dhParamsFile || !dhParamsFileCreated)
        return;
    GCMLVPNWizardBase *w = vpnWizard();
    dhParamsFile->setVisible(w && w->editorValue(dhRowLabel) == dhParamsFile->path(true));
}

// Builds the authentication choices plus the CRL and DH rows below them. It needs a successful
// createTlsNodes, because it uses dhNode and dhParamsFile without a test. A null secret leaves out
// the third branch, so labels and helps need three entries with a secret and two without. The
// label pointers are optional outputs; the caller connects the returned branch and selects the
// first choice.
GCMLWizardBranch *GCMLVPNCertificatePage::buildBranches(const QStringList &labels, const QStringList &helps,
                                                        TIGCMLCfg *secret, QPointer<QLabel> *crlLabel,
                                                        QPointer<QLabel> *dhLabel)
{
    GCMLVPNWizardBase *w = vpnWizard();
    // Set before the row is created, so that the DH editor starts with the shared file as its
    // value. The same path(true) form is compared in pageValidated.
    dhNode->setElementValue("dh", dhParamsFile->path(true));
    auto *branch = new GCMLWizardBranch(labels, helps);
    grid->addWidget(branch, grid->rowCount(), 0, 1, 2);

    // The editor window keeps the rights: they travel with a shared file made from a row.
    QObject *owner = w->editorWindow ? static_cast<QObject *>(w->editorWindow.data()) : w;
    // Makes the owner, group and mode that go with a file created from a row. Each call returns a
    // new object with the editor window as its parent where there is one, so the object can
    // outlive the wizard.
    auto rights = [owner](const char *mode, const char *command) {
        auto *made = new FileRights(QStringLiteral("root"), QStringLiteral("wheel"), QString::fromLatin1(mode), owner);
        made->generateCommand = QString::fromLatin1(command);
        made->changed = true;
        return made;
    };
    // Mode 600 lets only the owner read the file and is used wherever a private key is inside,
    // which includes the PKCS12 file. Mode 644 is for certificates, the revocation list and the DH
    // parameters, which are public. Rows of the same kind share one object.
    FileRights *privateRights = rights("600", "");
    FileRights *publicRights = rights("644", "");
    FileRights *dhRights = rights("644", "openssl dhparam 1024 -out");

    const QString none;
    // Rows added from here on put their help into the branch they belong to, until the next group
    // begins or endFieldHelpGroup is called.
    beginFieldHelpGroup(branch->branchHelp(0), false);
    addFileEditorRow(tlsMatNode, branch->branchLayout(0), QStringLiteral("pkcs12"),
                     QStringLiteral("PKCS12 local certificate"), none, privateRights, none);
    beginFieldHelpGroup(branch->branchHelp(1), true);
    QGridLayout *pem = branch->branchLayout(1);
    addFileEditorRow(tlsMatNode, pem, QStringLiteral("ca"), QStringLiteral("CA certificate"),
                     QStringLiteral("Certificate of the Certification Authority"), publicRights, none);
    addFileEditorRow(tlsMatNode, pem, QStringLiteral("cert"), QStringLiteral("Local certificate"),
                     QStringLiteral("Certificate of the RAS server"), publicRights, none);
    addFileEditorRow(tlsMatNode, pem, QStringLiteral("key"), QStringLiteral("Local private key"),
                     QStringLiteral("Private key of the RAS server"), privateRights, none);
    if (secret) {
        beginFieldHelpGroup(branch->branchHelp(2), true);
        // The secret gets rights of its own instead of privateRights, because it carries a command
        // that can generate the key. The command ends in --secret, the option that takes the name
        // of the output file.
        addFileEditorRow(secret, branch->branchLayout(2), QStringLiteral("secret"),
                         QStringLiteral("Static key file"), none,
                         rights("600", "/usr/local/sbin/openvpn --genkey --secret"), none);
    }
    // The CRL and DH rows below stand outside the branches, so the grouping has to end before they
    // are added.
    endFieldHelpGroup();

    // Works only after the rows have been added, since it reads the map they register in; the
    // labels must repeat theirs exactly.
    auto editor = [w](const char *label) { return w->editors.value(QString::fromLatin1(label)).data(); };
    branch->setBranchContents(0, {tlsMatNode}, {editor("PKCS12 local certificate")});
    // Lists tlsMatNode again, as branch 0 does: one node holds either the PKCS12 file or the three
    // PEM files, and writeVariant records which of them applies.
    branch->setBranchContents(1, {tlsMatNode},
                              {editor("Local certificate"), editor("Local private key"), editor("CA certificate")});
    if (secret)
        branch->setBranchContents(2, {secret}, {editor("Static key file")});

    addFileEditorRow(crlVerifyNode, grid, QStringLiteral("crl"), crlRowLabel, none, publicRights,
                     QStringLiteral("__OPTIONAL__"));
    // Has to come before the DH row is added, because lastRowWidget would then return the label of
    // that row instead.
    if (crlLabel)
        *crlLabel = qobject_cast<QLabel *>(lastRowWidget(grid, 0));
    addFileEditorRow(dhNode, grid, QStringLiteral("dh"), dhRowLabel,
                     QStringLiteral("Select file with Diffie Hellman parameters in .pem format. This file is "
                                    "considered public, you can use the default OPENVPN-DH-PARAMS shared file. "
                                    "Generating the file with the GUI is possible, however it takes really long time."),
                     dhRights, none);
    if (dhLabel)
        *dhLabel = qobject_cast<QLabel *>(lastRowWidget(grid, 0));
    return branch;
}

// Records which form of certificate tls-mat holds: 0 gives "pkcs12" and 1 gives "ca-cert-key". For
// 2, the static key, nothing is written, since that method uses the separate secret node and the
// variant keeps its last value.
void GCMLVPNCertificatePage::writeVariant(int type)
{
    if (!tlsMatNode)
        return;
    if (type == 0)
        tlsMatNode->setElementValue("variant", QStringLiteral("pkcs12"));
    else if (type == 1)
        tlsMatNode->setElementValue("variant", QStringLiteral("ca-cert-key"));
}

void GCMLVPNP2PCertificatePage::createContents()
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Authentication settings"),
              QStringLiteral("Select authentication method (certificate or static key) and choose the files."),
              QStringLiteral("Authentication can be done by certificates (either a single one PKCS12 or three PEM "
                             "certificate files) or by providing preshared secret key file (both peers must have it). "
                             "List the needed shared-files for the chosen authentication method."));
    // If this fails, the three nodes inside are not created and remain null, so the test below
    // also catches failures that leave the TLS nodes themselves in place, such as a shared file
    // whose path could not be written.
    if (createTlsNodes(w->tag)) {
        secretNode = w->createNode(w->openvpnNode, QStringLiteral("secret"), QString(), 2);
        tlsServerNode = w->createNode(w->openvpnNode, QStringLiteral("tls-server"), QString(), 2);
        tlsClientNode = w->createNode(w->openvpnNode, QStringLiteral("tls-client"), QString(), 2);
    }
    if (!tlsMatNode || !dhNode || !crlVerifyNode || !dhParamsFile || !secretNode || !tlsServerNode
        || !tlsClientNode) {
        creationFailed(w->failureName(), QStringLiteral("certificate"));
        return;
    }
    GCMLWizardBranch *branch = buildBranches(
        {QStringLiteral("Single PKCS #12 key/certificate file"),
         QStringLiteral("Multiple certificate/key files in PEM format"), QStringLiteral("Preshared static key file")},
        {QStringLiteral("Use PKCS #12 file containing local private key, local certificate, and root CA certificate."),
         QStringLiteral("Use separate server and CA ceritificate files."),
         QStringLiteral("Use static key file that is known by both peers (was preshared).")},
        secretNode, &crlLabel, &dhLabel);
    // Connected before selectBranch(0) at the end, so that the first selection can already bring
    // the nodes and rows into the matching state.
    connect(branch, &GCMLWizardBranch::branchChanged, this, &GCMLVPNP2PCertificatePage::authTypeChanged);
    // tls-server and tls-client exclude each other, so one selector manages both nodes. The texts
    // are matched to the nodes by position.
    tlsModeSelect = new GCMLActiveItemSelect(this, {tlsServerNode, tlsClientNode},
                                             {QStringLiteral("TLS Server mode"), QStringLiteral("TLS Client mode")});
    addWidgetRow(grid, QStringLiteral("Local peer mode"), tlsModeSelect,
                 QStringLiteral("Mode of local peer during TLS handshake, after it is finished, both sides act as "
                                "peers."));
    tlsModeLabel = qobject_cast<QLabel *>(lastRowWidget(grid, 0));
    addVerticalSpacer();
    // Comes last because authTypeChanged works on the mode selector and the three labels, which
    // must exist by then.
    branch->selectBranch(0);
}

// Brings nodes, rows and labels in line with the chosen method. Types 0 and 1 use certificates, so
// the CRL, DH and TLS mode are shown; type 2 is the static key and hides them all. The nodes are
// switched together with their rows, so what the user sees and what is active in the tree agree.
void GCMLVPNP2PCertificatePage::authTypeChanged(int type)
{
    GCMLVPNWizardBase *w = vpnWizard();
    const bool cert = type != 2;
    if (crlVerifyNode)
        crlVerifyNode->setVisible(cert);
    if (dhNode)
        dhNode->setVisible(cert);
    // Both mode nodes are hidden first, whatever the method, and the selected one is shown again
    // further down. That way at most one of them is visible, and none with a static key.
    if (tlsServerNode)
        tlsServerNode->setVisible(false);
    if (tlsClientNode)
        tlsClientNode->setVisible(false);
    for (const QString &label : {crlRowLabel, dhRowLabel}) {
        if (ElemEditor *editor = w->editors.value(label)) {
            editor->setVisible(cert);
            // A hidden row must not be checked either, or a missing DH file could block the page
            // although the static key does not need it.
            editor->setCheckValidity(cert);
        }
    }
    for (QLabel *label : {crlLabel.data(), dhLabel.data(), tlsModeLabel.data()})
        if (label)
            label->setVisible(cert);
    if (tlsModeSelect) {
        tlsModeSelect->setVisible(cert);
        // Shows the mode that was selected before, so switching to the static key and back does
        // not lose the choice between server and client.
        if (cert && tlsModeSelect->currentItem())
            tlsModeSelect->currentItem()->setVisible(true);
    }
    writeVariant(type);
}

void GCMLVPNRASCertificatePage::createContents()
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Authentication settings"),
              QStringLiteral("Select authentication method (PKCS12 or PEM) and choose the certificates."),
              QStringLiteral("Client authentication can be either done by a single PKCS12 certificate or three PEM "
                             "certificate files. Select the authentication method and choose the shared-files used as "
                             "certificates (you can also upload local certificate)."));
    if (!createTlsNodes(w->tag)) {
        creationFailed(QStringLiteral("OpenVPN RAS wizard"), QStringLiteral("certificate"));
        return;
    }
    // The null secret limits the page to the two certificate methods. The label pointers are null
    // as well, because the CRL and DH rows apply to both methods and are not hidden here.
    GCMLWizardBranch *branch =
        buildBranches({QStringLiteral("Single PKCS #12 certificate file"),
                       QStringLiteral("Multiple certificate/key files in PEM format")},
                      {QStringLiteral("Use PKCS #12 file containing local private key, local certificate, and root CA "
                                      "certificate."),
                       QStringLiteral("Use separate CA, and server ceritificate files and private server key.")},
                      nullptr, nullptr, nullptr);
    // As on the net-to-net page, the connection has to exist before the first branch is selected,
    // so that the variant can be written for a user who never changes the method.
    connect(branch, &GCMLWizardBranch::branchChanged, this, &GCMLVPNRASCertificatePage::authTypeChanged);
    addVerticalSpacer();
    branch->selectBranch(0);
}

void GCMLVPNRASCertificatePage::authTypeChanged(int type)
{
    writeVariant(type);
}

// ---------------------------------------------------------------------------------------
// The miscellaneous pages

bool GCMLVPNMiscPage::createMiscNodes(const QString &tag)
{
    (void)tag;
    // Creates the nodes behind the rows that both miscellaneous pages have in common. The float
    // node is not among them, as build adds it for net-to-net only.
    GCMLVPNWizardBase *w = vpnWizard();
    if (!w->openvpnNode)
        return false;
    keepaliveNode = w->createNode(w->openvpnNode, QStringLiteral("keepalive"), QString(), 2);
    cipherNode = w->createNode(w->openvpnNode, QStringLiteral("cipher"), QString(), 2);
    compLzoNode = w->createNode(w->openvpnNode, QStringLiteral("comp-lzo"), QString(), 2);
    // The instance's debug log is the one whose level says how much it writes.
    TIGCMLCfg *log = w->createNode(w->openvpnNode, QStringLiteral("log-debug"), QString(), 2);
    // The level is a node inside log-debug, not a direct child of the openvpn section, so it can
    // exist only if the log does. If either fails, logLevelNode is null and the result is false.
    logLevelNode = log ? w->createNode(log, QStringLiteral("level"), QString(), 2) : nullptr;
    return keepaliveNode && cipherNode && compLzoNode && logLevelNode;
}

// Shared by both wizards, which differ only in the help text and in the float option. The kind of
// wizard is asked through netToNet(), so the callers pass nothing but the help.
void GCMLVPNMiscPage::build(const QString &help)
{
    GCMLVPNWizardBase *w = vpnWizard();
    setupPage(QStringLiteral("Miscellaneous settings"),
              QStringLiteral("Select the connection encryption and packet compression algorithms and the amount of "
                             "information in the logs."),
              help);
    TIGCMLCfg *floatNode = nullptr;
    bool created = createMiscNodes(w->tag);
    if (created && w->netToNet()) {
        floatNode = w->createNode(w->openvpnNode, QStringLiteral("float"), QString(), 2);
        created = floatNode;
    }
    if (!created) {
        creationFailed(w->failureName(), QStringLiteral("miscellaneous"));
        return;
    }
    // Null at this point means a remote-access wizard, not a failure, because a failed float node
    // has already led to the return above.
    if (floatNode)
        addToggleCheckBoxRow(floatNode, grid, QStringLiteral("Allow remote peer to change its IP address/port"),
                             QStringLiteral("If checked, VPN will accept authenticated packets from any IP address "
                                            "(good when the peer holds a dynamic address)."),
                             true);
    const QString none;
    addEditorRow(keepaliveNode, grid, QStringLiteral("ping"), QStringLiteral("Keepalive ping timeout"), none, none);
    addEditorRow(keepaliveNode, grid, QStringLiteral("ping-restart"), QStringLiteral("Keepalive ping restart timeout"),
                 none, none);
    addEditorRow(cipherNode, grid, QStringLiteral("alg"), QStringLiteral("Encryption algorithm"),
                 QStringLiteral("Select algorithm that will be used for packet encryption. Same encryption algorithm "
                                "must be used on clients and the server."),
                 none);
    addEditorRow(compLzoNode, grid, QStringLiteral("mode"), QStringLiteral("LZO compression"), none, none);
    addEditorRow(logLevelNode, grid, QStringLiteral("value"), QStringLiteral("Log level"), none, none);
    addFieldDependency(QStringLiteral("Keepalive ping restart timeout"), QStringLiteral("Keepalive ping timeout"));
    addVerticalSpacer();
}

void GCMLVPNP2PMiscPage::createContents()
{
    build(QStringLiteral("Select the miscellaneous settings of OpenVPN Net-To-Net, like connection encryption and "
                         "packet compression algorithm.Set the name of the OpenVPN interface. Both the client and the "
                         "server must use the same encryption and compression algorithms."));
}

void GCMLVPNRASMiscPage::createContents()
{
    build(QStringLiteral("Select the miscellaneous settings of OpenVPN RAS, like connection encryption and packet "
                         "compression algorithm.Set the name of the OpenVPN interface. Both the client and the server "
                         "must use the same encryption and compression algorithms."));
}

// ---------------------------------------------------------------------------------------
// The remote-access client page

void GCMLVPNRASClientPage::createContents()
{
    // Creates all nodes for the options and pushed addresses first, then the rows, and last the
    // list of clients, which starts empty and grows through addCCD. Only ccdExclusiveNode is kept
    // in a member, since validatePage needs it again.
    GCMLVPNWizardBase *w = vpnWizard();
    const QString about = QStringLiteral("Choose several important IP addresses to be pushed to each connected client "
                                         "and the restrictions applied to the clients.");
    setupPage(QStringLiteral("Client settings"), about, about);
    TIGCMLCfg *vpn = w->openvpnNode;
    TIGCMLCfg *clientToClient = nullptr;
    TIGCMLCfg *duplicateCn = nullptr;
    TIGCMLCfg *push = nullptr;
    TIGCMLCfg *gateway = nullptr;
    QList<TIGCMLCfg *> options;
    if (vpn) {
        ccdExclusiveNode = w->createNode(vpn, QStringLiteral("ccd-exclusive"), QString(), 2);
        clientToClient = w->createNode(vpn, QStringLiteral("client-to-client"), QString(), 2);
        duplicateCn = w->createNode(vpn, QStringLiteral("duplicate-cn"), QString(), 2);
        push = w->createNode(vpn, QStringLiteral("push"), QString(), 2);
    }
    // Four dhcp-option nodes are made up front, one for each address that can be pushed. Their
    // position in the list decides which type and which row they get.
    if (push) {
        gateway = w->createNode(push, QStringLiteral("redirect-gateway"), QString(), 2);
        for (int i = 0; i < 4; ++i)
            options << w->createNode(push, QStringLiteral("dhcp-option"), QString(), 2);
    }
    // The test of gateway also covers a missing push node: options is then empty,
    // contains(nullptr) is false, and the at() calls below would run past the end of the list.
    if (!ccdExclusiveNode || !clientToClient || !duplicateCn || !gateway || options.contains(nullptr)) {
        creationFailed(w->failureName(), QStringLiteral("client"));
        return;
    }
    // With def1 an OpenVPN client covers the address space with two half-sized routes instead of
    // replacing its original default route.
    gateway->setElementValue("flags", QStringLiteral("def1"));
    // The order must match the rows below: options 0 and 1 are the two DNS servers, 2 is WINS and
    // 3 is NTP. Each row edits the element that belongs to its type, so a different order here
    // would put an address under the wrong type.
    const char *types[] = {"DNS", "DNS", "WINS", "NTP"};
    for (int i = 0; i < 4; ++i)
        options.at(i)->setElementValue("type", QString::fromLatin1(types[i]));

    // The check box works through the visibility of the node, which is why validatePage reads
    // isHidden() as "not checked".
    addToggleCheckBoxRow(ccdExclusiveNode.data(), grid,
                         QStringLiteral("Deny connection of clients which are not explicitly allowed by CCD sections"),
                         QStringLiteral("If checked, the server will only accept connections from clients configured by "
                                        "CCD section."),
                         false);
    addToggleCheckBoxRow(clientToClient, grid, QStringLiteral("Allow connection among clients"),
                         QStringLiteral("If checked, the clients will be able to see other clients and use the server "
                                        "as a router while communicating with each other."),
                         false);
    addToggleCheckBoxRow(duplicateCn, grid, QStringLiteral("Allow multiple clients with the same common name"),
                         QString(), false);

    QGridLayout *pushGrid = addGroupBox(grid, QStringLiteral("Push settings to clients"));
    addToggleCheckBoxRow(gateway, pushGrid, QStringLiteral("Push default gateway to client"),
                         QStringLiteral("Sends the default gateway address to each client, thus they use it as their "
                                        "gateway."),
                         true);
    const QString optional = QStringLiteral("__OPTIONAL__");
    addEditorRow(options.at(0), pushGrid, QStringLiteral("dns"), QStringLiteral("Push DNS1 to client"),
                 QStringLiteral("IP address of the primary DNS server to be pushed to client."), optional);
    addEditorRow(options.at(1), pushGrid, QStringLiteral("dns"), QStringLiteral("Push DNS2 to client"),
                 QStringLiteral("IP address of the secondary DNS server to be pushed to client."), optional);
    addEditorRow(options.at(2), pushGrid, QStringLiteral("wins"), QStringLiteral("Push WINS to client"),
                 QStringLiteral("IP address of the WINS server to be pushed to client."), optional);
    addEditorRow(options.at(3), pushGrid, QStringLiteral("ntp"), QStringLiteral("Push NTP to client"),
                 QStringLiteral("IP address of the NTP server to be pushed to client."), optional);

    QGridLayout *clients = addGroupBox(grid, QStringLiteral("Individual CCD settings"));
    addFieldHelp(QStringLiteral("Individual CCD settings"),
                 QStringLiteral("Define the clients that are allowed to be connected (in case of denying connection of "
                                "unconfigured clients). Administrator can also set the IP address to be pushed to the "
                                "client with the given CNAME."));
    // Row 0 holds the note for an empty list, row 1 the headers, and clients follow from row 2
    // with the name, the address and the remove button in columns 0 to 2. The grid is nested in
    // the group so that it can grow above the button.
    ccdLayout = new QGridLayout;
    clients->addLayout(ccdLayout, 0, 0);
    auto *add = new QPushButton(QIcon(QStringLiteral(":/res/add.svg")), QStringLiteral("&Add new CCD"), this);
    connect(add, &QPushButton::pressed, this, &GCMLVPNRASClientPage::addCCD);
    clients->addWidget(add, 1, 0, Qt::AlignLeft);
    noClientsLabel = new QLabel(
        QStringLiteral("No clients are configured, click the 'Add new CCD' button to add a client."), this);
    clientNameHeader = new QLabel(QStringLiteral("<b>Client name</b>"), this);
    clientNameHeader->setTextFormat(Qt::RichText);
    clientNameHeader->setToolTip(QStringLiteral("Unique name of the client"));
    clientIpHeader = new QLabel(QStringLiteral("Client IP"), this);
    clientIpHeader->setToolTip(QStringLiteral("IP address to be pushed to the client, optional value."));
    ccdLayout->addWidget(noClientsLabel, 0, 0, 1, 3);
    ccdLayout->addWidget(clientNameHeader, 1, 0);
    ccdLayout->addWidget(clientIpHeader, 1, 1);
    // With no clients yet, only the note is visible. addCCD and removeCCD swap the note and the
    // headers when the list gets its first entry or loses its last.
    clientNameHeader->hide();
    clientIpHeader->hide();
    addVerticalSpacer();
}

// Adds one client: a ccd section with an ifconfig-push node, and a grid row to edit them. The
// nodes are created before any widget, so a failure shows the warning and leaves the grid as it
// was.
void GCMLVPNRASClientPage::addCCD()
{
    GCMLVPNWizardBase *w = vpnWizard();
    auto refused = [this] {
        OwnedMsgBox::warning(this, boxTitle,
                             QStringLiteral("OpenVPN RAS wizard could not create the CCD section. Please, create the "
                                            "CCD sections manually."),
                             QMessageBox::Cancel);
    };
    TIGCMLCfg *ccd = w && w->openvpnNode ? w->createNode(w->openvpnNode, QStringLiteral("ccd"), QStringLiteral("client"), 2)
                                         : nullptr;
    TIGCMLCfg *push = ccd ? w->createNode(ccd, QStringLiteral("ifconfig-push"), QString(), 2) : nullptr;
    // The address editor works on the local element inside ifconfig-push, so without that element
    // there is nothing to edit and the client is refused. The chained tests make local null if any
    // earlier step failed.
    cml_node *local = push ? push->findChildNode("local") : nullptr;
    if (!local) {
        refused();
        return;
    }
    auto *name = new SectionNameEditor(ccd, this);
    name->setToolTip(QStringLiteral("Client common name"));
    auto *address = new ElemEditor(local, nullptr, this, false, 3);
    address->setToolTip(QStringLiteral("IP address to be pushed to client"));
    auto *remove = new QToolButton(this);
    remove->setIcon(QIcon(QStringLiteral(":/res/remove.svg")));
    remove->setToolTip(QStringLiteral("Remove client configuration"));
    // QGridLayout never shrinks its row count, so a new client always gets a fresh row. After
    // adding clients in rows 2 and 3 and removing the first, the next one goes to row 4.
    const int row = ccdLayout->rowCount();
    ccdLayout->addWidget(name, row, 0);
    ccdLayout->addWidget(address, row, 1);
    ccdLayout->addWidget(remove, row, 2);
    // The button is the key by which removeCCD finds the section, and the size of the map tells
    // whether any client is left.
    ccdSections.insert(remove, ccd);
    connect(remove, &QToolButton::pressed, this, &GCMLVPNRASClientPage::removeCCD);
    // Checked on Next like the page's other rows: a refused name is not applied, so
    // the section would keep the last name it took.
    nameRows.append({QStringLiteral("Client name"), name});
    editorRows.append({QStringLiteral("Client IP"), address});
    // The address may stay empty, so the ifconfig-push node is registered together with the editor
    // whose value decides about it.
    w->registerOptionalValue(push, address);
    noClientsLabel->hide();
    clientNameHeader->show();
    clientIpHeader->show();
}

// Works only as a slot of the remove buttons, because it learns the client from sender(). A button
// no longer in the map, or one whose section is gone, is ignored, so a second press does no harm.
// The section and the widgets are hidden, not deleted.
void GCMLVPNRASClientPage::removeCCD()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button || !ccdSections.contains(button) || !ccdSections.value(button))
        return;
    ccdSections.value(button)->setVisible(false);
    // Removed before the test for an empty map, otherwise the note would not come back after the
    // last client.
    ccdSections.remove(button);
    if (ccdSections.isEmpty()) {
        noClientsLabel->show();
        clientNameHeader->hide();
        clientIpHeader->hide();
    }
    const int row = hideGridRowThrough(ccdLayout, button);
    if (row < 0)
        return;
    // The hidden widgets stay in the layout, so they can still be reached through their position
    // in the row.
    QWidget *name = ccdLayout->itemAtPosition(row, 0) ? ccdLayout->itemAtPosition(row, 0)->widget() : nullptr;
    // Without this the hidden name would still be checked on Next, and the user could be stopped
    // by a row that can no longer be seen. The address editor is taken out of editorRows below for
    // the same reason.
    nameRows.removeIf([name](const auto &entry) { return entry.second.data() == name; });
    if (QLayoutItem *cell = ccdLayout->itemAtPosition(row, 1))
        if (auto *editor = qobject_cast<ElemEditor *>(cell->widget())) {
            editorRows.removeIf([editor](const auto &entry) { return entry.second.data() == editor; });
            // The registration made in addCCD is not undone here; the editor keeps a well-formed
            // address in place of whatever was typed.
            editor->setValue(QStringLiteral("[1.1.1.1]"), 0);
        }
}

// Runs the ordinary row checks first and asks its question only when they pass. The question comes
// up if unlisted clients are denied and no client is listed, which is also the case after the only
// client was added and removed again.
bool GCMLVPNRASClientPage::validatePage()
{
    if (!GCMLVPNWizardPage::validatePage())
        return false;
    if (!ccdExclusiveNode || ccdExclusiveNode->isHidden() || !ccdSections.isEmpty())
        return true;
    // Only Yes lets the wizard go on; any other answer keeps the user on the page.
    return RichMessageBox::warning(
               this, boxTitle,
               QStringLiteral("You have chosen to deny connections of clients, that are not explicitly allowed, "
                              "however you did not allow any client. Thus no client will be able to connect to the "
                              "server. Do you want to continue?<br><br>Press <b>Yes</b> to continue and create the CCD "
                              "sections later using the standard GCML interface.<br><b>No</b> allows you to configure "
                              "clients in the 'Individual CCD settings' group or uncheck the 'Deny connections of "
                              "clients ...' checkbox."),
               QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}
