// The OpenVPN wizards over a real editor window: the sections they add, their names on
// a second run, the address completion, the tap device, the static-key branch and the
// sample Diffie-Hellman section.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/messagelist.h"
#include "gui/kit/treeview.h"
#include "gui/transport/remotefile.h"
#include "gui/wizards/sharedfilewizard.h"
#include "gui/wizards/vpnwizards.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/typed_texts.h"
#include "tests/wizards/wizard_fixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

using namespace wizard_fixture;

QString value(GCMLWizard &wizard, const QString &label)
{
    return wizard.editorValue(label);
}


// The verifier's errors in its messages; its frame of each system's run says nothing by itself.
QString errorsOf(const QString &messages)
{
    // Gives back either nothing or the whole text. With two `CZMR-7` lines and one other line, all
    // three are returned, so a failed comparison shows the error inside its frame. Messages made
    // up of frame lines alone count as no error.
    const QStringList lines = messages.split('\n', Qt::SkipEmptyParts);
    bool errors = false;
    for (const QString &line : lines)
        errors = errors || !line.startsWith("CZMR-7");
    return errors ? lines.join('\n') : QString();
}

QRadioButton *radio(QWizardPage *page, const QString &text)
{
    // Matches the whole label and returns null when there is none. Labels of which just the start
    // is known need a search of their own, as in everyBranchOpensAgain.
    for (QRadioButton *button : page->findChildren<QRadioButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

QCheckBox *checkBox(QWizardPage *page, const QString &text)
{
    for (QCheckBox *box : page->findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// Runs the net-to-net wizard through its pages with the values it needs, then finishes.
void runNetToNet(Session &s, const QString &port, const QString &shots = QString())
{
    // A failed check in here leaves this helper and not the test that called it, so callers have
    // to look at `currentTestFailed()` before going on. A non-empty `shots` is the prefix for
    // pictures of the first and the last page.
    GCMLVPNP2PWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    if (!shots.isEmpty())
        QVERIFY(shoot(wizard, shots + "-first"));
    QVERIFY(type(wizard, "Local virtual IP address with mask", "[10.1.1.1]"));
    QVERIFY(type(wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
    wizard.next();
    QCOMPARE(wizard.currentId(), 1);
    QVERIFY(type(wizard, "Port", port));
    QVERIFY(type(wizard, "Remote IP address", "[203.0.113.7]"));
    wizard.next();
    // The row takes the name of a shared-file section of the configuration, not a path.
    QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    wizard.next();
    wizard.next();
    QCOMPARE(wizard.currentId(), 4);
    if (!shots.isEmpty())
        QVERIFY(shoot(wizard, shots + "-last"));
    QCOMPARE(errorsOf(wizard.verifyBox.messages.join('\n')), QString());
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

// The address editor of the last network the routes editor of the page lists.
ElemEditor *routedNetwork(QWizardPage *page)
{
    // There is no break, so the last match wins: after `addNetwork()` that is the row just added.
    // The tooltip is what tells this editor from the others on the page.
    ElemEditor *found = nullptr;
    for (ElemEditor *editor : page->findChildren<ElemEditor *>())
        if (editor->toolTip() == "Network address, e.g. [192.168.13.0/24]")
            found = editor;
    return found;
}

// The virtual and physical pages filled with working addresses, on to the certificate page.
bool toCertificatePage(GCMLVPNP2PWizard &wizard)
{
    // Stops at the first value that its editor refuses. True means that the values were taken;
    // whether the certificate page was reached shows in the caller's next step. The port is left
    // alone and keeps its default.
    if (!type(wizard, "Local virtual IP address with mask", "[10.1.1.1/32]") ||
        !type(wizard, "Remote peer's virtual IP address", "[10.1.1.2]"))
        return false;
    wizard.next();
    if (!type(wizard, "Remote IP address", "[203.0.113.7]"))
        return false;
    wizard.next();
    return true;
}

// Accepts null, which wrongRows passes when a row has no known row above it to hang under.
QString rowName(TreeItemBase *item)
{
    return item ? item->data(0, Qt::DisplayRole).toString() : QStringLiteral("the top");
}

// What the editor's tree would paint wrongly, one line each: a row standing for an item
// that left the configuration tree, a blank row, or an item drawn under another row than
// its parent. With `whole`, the rows must also be every item below the expanded ones, in
// the tree's order.
QString wrongRows(TreeModelBase *model, bool whole)
{
    TreeView *view = model->view();
    // Every item reachable from the root, collected by address. The order of the walk does not
    // matter, as the set is used for lookups alone.
    QSet<const void *> live;
    QList<TreeItemBase *> walk{model->rootItem()};
    while (!walk.isEmpty()) {
        TreeItemBase *item = walk.takeLast();
        live.insert(item);
        walk << item->childItems;
    }
    QStringList wrong;
    QList<TreeItemBase *> shown;
    QList<TreeItemBase *> above;  // the last row shown at each depth
    // The walk starts from the row at the top corner, so the view has to be scrolled up first.
    // With no row there, the index is invalid and the loop does not run.
    view->scrollToTop();
    const QModelIndex first = view->indexAt(QPoint(1, 1));
    const int left = view->visualRect(first).x();
    for (QModelIndex row = first; row.isValid(); row = view->indexBelow(row)) {
        // The index may still hold the address of a deleted item. It is compared as a bare pointer
        // before anything follows it.
        if (!live.contains(row.internalPointer())) {
            wrong << QStringLiteral("row %1 stands for an item no longer in the tree").arg(shown.size());
            // The null keeps the row numbers in the messages right, and makes the list differ from
            // the expected one later.
            shown << nullptr;
            continue;
        }
        // The view paints the cells of the row its index names under the index's parent.
        TreeItemBase *item = model->itemFromIndex(model->index(row.row(), 0, row.parent()));
        // The depth is read from the painted position and not from the model. With an indentation
        // of 20 and the first row at 20, a row at 60 has depth 2. Positions left of the first row
        // count as 0.
        const int depth = qMax(0, (view->visualRect(row).x() - left) / view->indentation());
        // `value()` gives null for a depth that has no row yet, so a row drawn too deep is
        // reported and does not read past the list.
        TreeItemBase *drawnUnder = depth == 0 ? model->rootItem() : above.value(depth - 1);
        if (!item)
            wrong << QStringLiteral("row %1 is blank").arg(shown.size());
        else if (item->parentItem() != drawnUnder)
            wrong << rowName(item) + " under " + rowName(drawnUnder) + ", not " + rowName(item->parentItem());
        // Cuts off the rows of the branch just left. After rows at depths 0, 1 and 2, a new row at
        // depth 1 shortens the list to two, so the old row of depth 2 cannot pass for a parent
        // further down.
        above.resize(depth + 1);
        above[depth] = item;
        shown << item;
    }
    // Callers that look while a wizard runs stop here: the rows shown have to be right, but they
    // need not be complete.
    if (!whole)
        return wrong.join('\n');
    QList<TreeItemBase *> expected;
    QList<QModelIndex> stack;
    // Pushed in reverse, so that the first row is taken off the stack first. The children of a row
    // are pushed right after it is taken, which gives the order from top to bottom that the view
    // uses.
    for (int r = model->rowCount() - 1; r >= 0; --r)
        stack << model->index(r, 0);
    while (!stack.isEmpty()) {
        const QModelIndex index = stack.takeLast();
        expected << model->itemFromIndex(index);
        // A collapsed row counts itself but not its children, just as the view shows it.
        if (view->isExpanded(index))
            for (int r = model->rowCount(index) - 1; r >= 0; --r)
                stack << model->index(r, 0, index);
    }
    // Comparing the lists finds missing, surplus and misplaced rows that the check of the parents
    // alone would let through.
    if (shown != expected) {
        QStringList rows;
        for (TreeItemBase *item : std::as_const(expected))
            rows << rowName(item);
        wrong << QStringLiteral("%1 rows shown, the tree has %2: ").arg(shown.size()).arg(expected.size())
                     + rows.join(", ");
    }
    return wrong.join('\n');
}

}  // namespace

// Each test opens a Session on a sample configuration, whose answers are used up by the message
// boxes in order, and drives a wizard by its pages. In the net-to-net wizard, page 2 holds the
// certificates and 4 is the last; the remote access wizard has a page for clients at 3 and ends at
// 5. The sections are in the live tree while the wizard runs, hidden when a choice makes them
// needless. Finished runs are checked by printed text, verification and reopening, cancelled ones
// against the text from before.
class TestVpnWizards : public QObject
{
    Q_OBJECT

private slots:
    void netToNetTwice();
    void localAddressCompletion_data();
    void localAddressCompletion();
    void remoteAccessWithItsDefaults();
    void remoteAccessTapAndClients();
    void staticKeyBranch();
    void sampleDhSection();
    void offeredDhFileInALocalCopyOfTheSample_data();
    void offeredDhFileInALocalCopyOfTheSample();
    void sampleDhSectionCreated();
    void generateCommandsOfTheRows();
    void untouchedObligatoryFieldsStopNext();
    void refusedClientRowsStopNext();
    void sectionNameNamesTheRefusedCharacter_data() { typedTextsTheSetLacks(); }
    void sectionNameNamesTheRefusedCharacter();
    void routedNetworkOpensAgain();
    void forwardReferenceFailsVerification();
    void everyBranchOpensAgain_data();
    void everyBranchOpensAgain();
    void treeBehindRunningWizards_data();
    void treeBehindRunningWizards();
};

void TestVpnWizards::netToNetTwice()
{
    // One "Yes" for each of the two runs.
    Session s("vpn.cml", {"Yes", "Yes"});
    QVERIFY(s.editor.opened);
    const QStringList before = systemSons();
    runNetToNet(s, "1194", "vpn-n2n");
    // The helper's failures do not end this test by themselves.
    if (QTest::currentTestFailed())
        return;
    QStringList expected = before;
    expected.insert(before.indexOf("interface lan") + 1, "interface OPENVPN-N2N-IF");
    expected.insert(before.indexOf("interface lan") + 2, "openvpn OPENVPN-N2N");
    // The index comes from `before` although two entries have been inserted since. That fits as
    // long as `shared-file services` stands ahead of `interface lan`; behind it, the place would
    // be off by two.
    expected.insert(before.indexOf("shared-file services") + 1, "shared-file OPENVPN-DH-PARAMS");
    // No network was routed: the routes section made for them went again.
    QCOMPARE(systemSons(), expected);
    QCOMPARE(sectionText(son(gw(), cml_sect, "OPENVPN-N2N-IF")),
             QString("interface OPENVPN-N2N-IF {\n    dev tun0;\n    ipv4 [10.1.1.1/32] [10.1.1.2];\n  }"));
    // The port typed by the helper stands behind `local any`. The `interface` entry links the
    // tunnel to the section checked above.
    QCOMPARE(sectionText(son(gw(), cml_sect, "OPENVPN-N2N")),
             QString("openvpn OPENVPN-N2N {\n    interface OPENVPN-N2N-IF;\n    local any 1194;\n    proto udp;\n"
                     "    remote [203.0.113.7];\n    tls-mat pkcs12 gw-p12;\n    dh OPENVPN-DH-PARAMS;\n"
                     "    tls-server;\n    keepalive;\n    cipher AES-256-CBC;\n    comp-lzo adaptive;\n"
                     "    log-debug {\n      level normal;\n    }\n    float;\n  }"));
    QCOMPARE(sectionText(son(gw(), cml_sect, "OPENVPN-DH-PARAMS")),
             QString("shared-file OPENVPN-DH-PARAMS {\n    path \"/usr/local/velkor/conf/samples/shared/openvpn-dh.pem\";\n"
                     "  }"));
    QCOMPARE(errorsOf(verified(s.editor.window)), QString());

    // Taken names give "_0"; the link and the sample section follow what is there.
    runNetToNet(s, "1195");
    if (QTest::currentTestFailed())
        return;
    cml_node *vpn = son(gw(), cml_sect, "OPENVPN-N2N_0");
    QVERIFY(son(gw(), cml_sect, "OPENVPN-N2N-IF_0") && vpn);
    // The link has to name the new interface, not the one of the first run that has the plain
    // name.
    QCOMPARE(text(sonOfType(vpn, "interface")), QString("interface OPENVPN-N2N-IF_0;"));
    QCOMPARE(text(sonOfType(vpn, "dh")), QString("dh OPENVPN-DH-PARAMS;"));
    // `tun0` is taken by the first run, so the device number goes up as well.
    QCOMPARE(text(sonOfType(son(gw(), cml_sect, "OPENVPN-N2N-IF_0"), "dev")), QString("dev tun1;"));
    // The sample's section is shared: the second tunnel refers to the one that is there, and no
    // copy is made.
    QVERIFY(!son(gw(), cml_sect, "OPENVPN-DH-PARAMS_0"));
}

void TestVpnWizards::localAddressCompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("bare address") << "[10.1.1.1]" << "[10.1.1.1/32]";
    QTest::newRow("blanks around") << "  [10.1.1.1] " << "[10.1.1.1/32]";
    QTest::newRow("with a mask") << "[10.1.1.1/30]" << "[10.1.1.1/30]";
}

void TestVpnWizards::localAddressCompletion()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    // A peer address that is no address: the page refuses after completing.
    Session s("vpn.cml", {"OK", "Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNP2PWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    type(wizard, "Local virtual IP address with mask", typed);
    // `type` returns false when the editor judges the text invalid, which is what this row needs.
    QVERIFY(!type(wizard, "Remote peer's virtual IP address", "nowhere"));
    wizard.next();
    QCOMPARE(wizard.currentId(), 0);
    QVERIFY(s.editor.boxes.texts.last().contains("Remote peer's virtual IP address"));
    QCOMPARE(value(wizard, "Local virtual IP address with mask"), after);
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

void TestVpnWizards::remoteAccessWithItsDefaults()
{
    Session s("vpn.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNRASWizard wizard(s.editor.window);
    QCOMPARE(wizard.windowTitle(), QString("Remote Access Server OpenVPN wizard"));
    QVERIFY(showWizard(wizard));
    QVERIFY(shoot(wizard, "vpn-ras-first"));
    QVERIFY(type(wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
    QVERIFY(type(wizard, "Virtual client IP address", "[10.8.0.2]"));
    // The two calls pass the virtual and the physical page. The second asks for nothing here,
    // since a server needs no remote address.
    wizard.next();
    wizard.next();
    QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    wizard.next();
    wizard.next();
    QCOMPARE(wizard.currentId(), 5);
    QVERIFY(shoot(wizard, "vpn-ras-last"));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(sectionText(son(gw(), cml_sect, "OPENVPN-RAS-IF")),
             QString("interface OPENVPN-RAS-IF {\n    dev tun0;\n    ipv4 [10.8.0.1/24] [10.8.0.2];\n  }"));
    // No port was typed, so `local any;` stands without one, where the net-to-net test gets `local
    // any 1194;`. The `push` section with its gateway redirection is there by default.
    QCOMPARE(sectionText(son(gw(), cml_sect, "OPENVPN-RAS")),
             QString("openvpn OPENVPN-RAS {\n    interface OPENVPN-RAS-IF;\n    server;\n    local any;\n    proto udp;\n"
                     "    tls-mat pkcs12 gw-p12;\n    dh OPENVPN-DH-PARAMS;\n    push {\n      redirect-gateway { def1 };\n"
                     "    }\n    keepalive;\n    cipher AES-256-CBC;\n    comp-lzo adaptive;\n    log-debug {\n      level normal;\n"
                     "    }\n  }"));
    QCOMPARE(errorsOf(verified(s.editor.window)), QString());
}

void TestVpnWizards::remoteAccessTapAndClients()
{
    // The deny question is answered No, then Yes after the last client went again.
    Session s("vpn.cml", {"No", "Yes", "Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNRASWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    auto *page = qobject_cast<GCMLVPNRASVirtualPage *>(wizard.currentPage());
    QVERIFY(page && page->deviceSelect && page->deviceSelect->typeCombo);
    ElemEditor *client = wizard.editors.value("Virtual client IP address");
    QVERIFY(client && client->isVisible());
    QVERIFY(type(wizard, "Virtual client IP address", "[10.8.0.2]"));
    // Index 1 is the tap device, as the `tap0` at the end confirms; index 0 is tun.
    page->deviceSelect->typeCombo->setCurrentIndex(1);
    QVERIFY(!client->isVisible() && !page->clientAddressLabel->isVisible());
    // Switching clears the address typed above. Hidden and empty, the row has to count as valid,
    // or it would block Next with nothing visible to correct.
    QVERIFY(client->isEmpty());
    QVERIFY(client->isValid());
    page->deviceSelect->typeCombo->setCurrentIndex(0);
    // Back on tun the row is obligatory again, and the old address does not return.
    QVERIFY(client->isVisible() && client->isEmpty() && !client->isValid());
    page->deviceSelect->typeCombo->setCurrentIndex(1);
    QVERIFY(type(wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
    wizard.next();
    wizard.next();
    QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    QWizardPage *clients = wizard.currentPage();
    QVERIFY(checkBox(clients, "Deny connection of clients which are not explicitly allowed by CCD sections"));
    checkBox(clients, "Deny connection of clients which are not explicitly allowed by CCD sections")->setChecked(true);
    QPushButton *add = nullptr;
    for (QPushButton *button : clients->findChildren<QPushButton *>())
        if (button->text() == "&Add new CCD")
            add = button;
    QVERIFY(add);
    auto *clientPage = qobject_cast<GCMLVPNRASClientPage *>(clients);
    // Called by name through the meta-object system. The page lives in this thread, so each call
    // has finished when it returns.
    QMetaObject::invokeMethod(clientPage, "addCCD");
    QMetaObject::invokeMethod(clientPage, "addCCD");
    QCOMPARE(clientPage->ccdSections.size(), 2);
    // "client" is a keyword of the section: the rows get its free variants.
    QVERIFY(son(son(gw(), cml_sect, "OPENVPN-RAS"), cml_sect, "client_0"));
    QVERIFY(son(son(gw(), cml_sect, "OPENVPN-RAS"), cml_sect, "client_1"));
    // The map is keyed by each row's remove button. Which of the two belongs to `client_0` does
    // not matter, since both rows are removed.
    QToolButton *first = clientPage->ccdSections.keys().first();
    QToolButton *second = clientPage->ccdSections.keys().last();
    QObject::connect(first, &QToolButton::clicked, clientPage, &GCMLVPNRASClientPage::removeCCD);
    QObject::connect(second, &QToolButton::clicked, clientPage, &GCMLVPNRASClientPage::removeCCD);
    first->click();
    second->click();
    QVERIFY(clientPage->ccdSections.isEmpty() && clientPage->noClientsLabel->isVisible());
    // Denying unknown clients with no client defined would shut everybody out, so Next asks. The
    // scripted "No" keeps the page, and the same step with "Yes" goes on.
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    QVERIFY(s.editor.boxes.texts.last().startsWith("You have chosen to deny connections of clients"));
    wizard.next();
    QCOMPARE(wizard.currentId(), 4);
    wizard.next();
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    cml_node *ras = son(gw(), cml_sect, "OPENVPN-RAS");
    // With a tap device the interface has the server's address alone, without the peer address
    // that tun adds.
    QCOMPARE(text(sonOfType(son(gw(), cml_sect, "OPENVPN-RAS-IF"), "ipv4")), QString("ipv4 [10.8.0.1/24];"));
    QVERIFY(sonOfType(ras, "ccd-exclusive"));
    QVERIFY(!son(ras, cml_sect, "client_0") && !son(ras, cml_sect, "client_1"));
    QCOMPARE(text(sonOfType(son(gw(), cml_sect, "OPENVPN-RAS-IF"), "dev")), QString("dev tap0;"));
}

void TestVpnWizards::staticKeyBranch()
{
    Session s("vpn.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNP2PWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(toCertificatePage(wizard));
    auto *page = qobject_cast<GCMLVPNP2PCertificatePage *>(wizard.currentPage());
    QVERIFY(page);
    // Initially: PKCS #12, the server role.
    QCOMPARE(text(sonOfType(page->tlsMatNode->node, "variant")), QString("pkcs12"));
    QVERIFY(page->tlsClientNode->isHidden() && !page->tlsServerNode->isHidden());
    // The static key replaces TLS, so its nodes are hidden in the tree and their rows on the page.
    // Nothing is deleted yet, which lets the next click bring them back.
    radio(page, "Preshared static key file")->click();
    QVERIFY(page->tlsMatNode->isHidden() && page->dhNode->isHidden() && page->tlsServerNode->isHidden());
    QVERIFY(!page->tlsModeSelect->isVisible() && !page->dhLabel->isVisible());
    // Back to PEM: the role's node again, and the PEM variant.
    radio(page, "Multiple certificate/key files in PEM format")->click();
    QVERIFY(!page->tlsServerNode->isHidden() && page->tlsModeSelect->isVisible());
    QCOMPARE(text(sonOfType(page->tlsMatNode->node, "variant")), QString("ca-cert-key"));
    radio(page, "Preshared static key file")->click();
    QVERIFY(wizard.editors.value("Static key file")->setValue("n2n-key", 0));
    // An invalid DH value does not block the static-key branch.
    QVERIFY(wizard.editors.value("Diffie Hellman parameters")->setValue("", 0));
    // Next accepts the page although the Diffie-Hellman row is empty, because that row is hidden
    // in this branch.
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    wizard.next();
    QVERIFY(shoot(wizard, "vpn-n2n-static-key"));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    cml_node *vpn = son(gw(), cml_sect, "OPENVPN-N2N");
    QCOMPARE(text(sonOfType(vpn, "secret")), QString("secret n2n-key;"));
    // What was hidden while the wizard ran is gone from the tree after Finish. None of the entries
    // that belong to TLS may remain beside `secret`.
    for (const char *gone : {"tls-mat", "dh", "crl-verify", "tls-server", "tls-client"})
        QVERIFY2(!sonOfType(vpn, gone), gone);
    // The sample section no row names any longer is dropped.
    QVERIFY(!son(gw(), cml_sect, "OPENVPN-DH-PARAMS"));
}

// Fills the wizard shown over a copy of the bundled sample, the DH row left as offered, up
// to its last page; the recapitulation's words, or what went wrong.
QString fillLeavingTheOfferedDh(GCMLWizard *shown)
{
    // Works for either OpenVPN wizard and reports in words, because it runs inside a dialog
    // handler, where a failed check would not end the test. An empty result means that the last
    // page was reached and its verification said nothing.
    if (auto *wizard = qobject_cast<GCMLVPNP2PWizard *>(shown)) {
        if (!type(*wizard, "Local virtual IP address with mask", "[10.1.1.1]")
            || !type(*wizard, "Remote peer's virtual IP address", "[10.1.1.2]"))
            return QStringLiteral("virtual page refused");
        wizard->next();
        if (!type(*wizard, "Port", "1194") || !type(*wizard, "Remote IP address", "[203.0.113.7]"))
            return QStringLiteral("physical page refused");
        wizard->next();
    } else if (auto *wizard = qobject_cast<GCMLVPNRASWizard *>(shown)) {
        if (!type(*wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]")
            || !type(*wizard, "Virtual client IP address", "[10.8.0.2]"))
            return QStringLiteral("virtual page refused");
        wizard->next();
        wizard->next();
    } else {
        return QStringLiteral("no OpenVPN wizard");
    }
    // The caller depends on the offered section being used, so a different offer is returned as an
    // error.
    if (shown->editorValue("Diffie Hellman parameters") != "OPENVPN-DH-PARAMS")
        return QStringLiteral("offered: ") + shown->editorValue("Diffie Hellman parameters");
    if (!shown->editors.value("PKCS12 local certificate")->setValue("gw-cert", 0))
        return QStringLiteral("certificate refused");
    // From the certificate page the last one is two steps away in the net-to-net wizard and three
    // in the remote access one. The limit of four ends the loop when a page refuses Next.
    for (int i = 0; i < 4 && shown->currentPage() && !shown->currentPage()->isFinalPage(); ++i)
        shown->next();
    if (!shown->currentPage() || !shown->currentPage()->isFinalPage())
        return QStringLiteral("no last page");
    return shown->verifyBox.messages.join('\n');
}

void TestVpnWizards::offeredDhFileInALocalCopyOfTheSample_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("net to net") << "OpenVPN Network to Network";
    QTest::newRow("remote access") << "OpenVPN Remote Access Server";
}

// The offered DH file lies in the appliance's own configuration directory: a local copy
// of the sample judges it as the appliance does. The recapitulation verifies both
// systems, Finish asks nothing, and the saved file verifies again in a process of its own.
void TestVpnWizards::offeredDhFileInALocalCopyOfTheSample()
{
    QFETCH(QString, entry);
    // The wizards the menu runs, as the program's start installs them.
    installConfigWizards();
    // Declared before the editor, so the directory outlives the window that has its file open.
    QTemporaryDir dir;
    const QString file = dir.filePath("velkor.cml");
    // A copy, so that the shared sample is not written to. The copy fails, and the test with it,
    // when the variable names no readable file.
    QVERIFY(QFile::copy(qEnvironmentVariable("VELKOR_SAMPLE"), file));
    OpenedEditor e(file, {"OK"});
    QVERIFY(e.opened);
    // Stays as it is when no wizard appears, so that case cannot pass for an empty verification.
    QString recap = QStringLiteral("not shown");
    // Has to stand before the action is triggered: the handler fills in and finishes the wizard
    // while `trigger()` is still running.
    ShownDialogs wizards([](QWidget *w) { return qobject_cast<GCMLWizard *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *wizard = static_cast<GCMLWizard *>(w);
                             recap = fillLeavingTheOfferedDh(wizard);
                             wizard->accept();
                         });
    QAction *action = nullptr;
    for (QAction *a : e.window->findChildren<QAction *>())
        if (a->text() == entry)
            action = a;
    QVERIFY(action);
    // Drops the boxes from opening the file, so that the list compared below holds the wizard's
    // alone.
    e.boxes.texts.clear();
    e.boxes.answers = QStringList{"Yes"};
    action->trigger();
    // The recapitulation lists what the wizard's settings add to the verification: nothing.
    QCOMPARE(recap, QString());
    // Finish asks only whether to take the changes: no new error is there to ask about.
    QCOMPARE(e.boxes.texts, QStringList{"The wizard is finished, do you want to commit the changes into Velkor "
                                        "configuration?"});
    QVERIFY(son(gw(), cml_sect, "OPENVPN-DH-PARAMS"));
    // Here the frame lines are not filtered out: the verification has to say nothing at all.
    QCOMPARE(verified(e.window), QString());

    const QString saved = dir.filePath("saved.cml");
    QVERIFY(e.window->saveAs(saved));
    // Error messages carry `-E ` behind their code, as in `CMLT-530-E Forward reference
    // encountered`. Saving must not have shown one.
    QVERIFY2(e.boxes.texts.filter("-E ").isEmpty(), qPrintable(e.boxes.texts.join('\n')));
    // The file names the appliance's configuration root, not the root the window reads it from.
    QFile back(saved);
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QByteArray head = back.read(400);
    // Both conditions are needed: the right root is named, and the root used for reading a local
    // file has not slipped in.
    QVERIFY2(head.contains("\ncfgpath \"" + QByteArray(llcfg.cfgPath()) + "\";\n") && !head.contains("cfgpath \"/\""),
             head.constData());
    QProcess child;
    // Starts this same program; `main` sees `--verify` and checks the file instead of running the
    // tests. A new process shares no loaded configuration with this one.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--verify"), saved});
    QVERIFY(child.waitForFinished(patience * 4));
    const QByteArray said = child.readAllStandardOutput() + child.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is ruled out first. The
    // child's output becomes the failure text.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
}

void TestVpnWizards::sampleDhSection()
{
    Session s("vpn-dh.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNRASWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
    QVERIFY(type(wizard, "Virtual client IP address", "[10.8.0.2]"));
    wizard.next();
    wizard.next();
    // The DH section is looked up when the certificate page is entered, so the two pages before it
    // have to be passed first.
    auto *page = qobject_cast<GCMLVPNCertificatePage *>(wizard.currentPage());
    QVERIFY(page);
    // A hidden section is passed over; the relative path of a visible one is the sample.
    QVERIFY(!page->dhParamsFileCreated);
    QCOMPARE(page->dhParamsFile.data(), itemOf(son(gw(), cml_sect, "sample-dh")));
    QCOMPARE(value(wizard, "Diffie Hellman parameters"), QString("sample-dh"));
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

void TestVpnWizards::sampleDhSectionCreated()
{
    // Without a visible sample the section is made, behind the first visible shared
    // file, under a free name; another DH file chosen hides it.
    Session other("vpn-dh.cml", {"Yes"});
    QVERIFY(other.editor.opened);
    // Hidden before the wizard starts, so that its search finds no visible section for the sample.
    itemOf(son(gw(), cml_sect, "sample-dh"))->setVisible(false);
    GCMLVPNRASWizard second(other.editor.window);
    QVERIFY(showWizard(second));
    QVERIFY(type(second, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
    QVERIFY(type(second, "Virtual client IP address", "[10.8.0.2]"));
    second.next();
    second.next();
    auto *page = qobject_cast<GCMLVPNCertificatePage *>(second.currentPage());
    QVERIFY(page && page->dhParamsFileCreated);
    // `OPENVPN-DH-PARAMS` is taken in this configuration, which is also why it can be chosen as
    // the other file below. The new section gets `_0`.
    QCOMPARE(value(second, "Diffie Hellman parameters"), QString("OPENVPN-DH-PARAMS_0"));
    const QStringList sons = systemSons();
    const int made = int(sons.indexOf("shared-file OPENVPN-DH-PARAMS_0"));
    // The upper bound matters as much as the lower: `use-services` stands behind the shared files,
    // so the new section is still among them.
    QVERIFY2(made > sons.indexOf("shared-file services") && made < sons.indexOf("use-services"),
             qPrintable(sons.join(", ")));
    // The recapitulation reads the new file's path as written: its quotes escaped once.
    const QString recap = second.recapitulationText();
    // A quote escaped once is `&quot;`; escaped twice it would be `&amp;quot;`, which the last
    // condition finds.
    QVERIFY2(recap.contains("shared-file OPENVPN-DH-PARAMS_0 {") && recap.contains("path &quot;")
                 && !recap.contains("&amp;"),
             qPrintable(recap));
    QVERIFY(second.editors.value("PKCS12 local certificate")->setValue("services", 0));
    QVERIFY(second.editors.value("Diffie Hellman parameters")->setValue("OPENVPN-DH-PARAMS", 0));
    second.next();
    // The section made for the offer is no longer referred to. It is hidden on Next, and the item
    // is still there to be shown again.
    QVERIFY(page->dhParamsFile->isHidden());
    second.reject();
}

void TestVpnWizards::generateCommandsOfTheRows()
{
    Session s("vpn.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNP2PWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(toCertificatePage(wizard));
    struct Row
    {
        const char *label;
        const char *mode;
        const char *command;
    };
    // Rows whose file holds a secret (PKCS #12, private key, static key) get mode 600, the others
    // 644. An empty command means that the row has no command for generating its file.
    const Row rows[] = {
        {"PKCS12 local certificate", "600", ""},
        {"CA certificate", "644", ""},
        {"Local certificate", "644", ""},
        {"Local private key", "600", ""},
        {"Static key file", "600", "/usr/local/sbin/openvpn --genkey --secret"},
        {"Certificate revocation list", "644", ""},
        {"Diffie Hellman parameters", "644", "openssl dhparam 1024 -out"},
    };
    for (const Row &row : rows) {
        ElemEditor *editor = wizard.editors.value(row.label);
        QVERIFY2(editor && editor->fileRightsObject(), row.label);
        FileRights *rights = editor->fileRightsObject();
        QCOMPARE(rights->owner, QString("root"));
        QCOMPARE(rights->group, QString("wheel"));
        QCOMPARE(rights->mode, QString(row.mode));
        QCOMPARE(rights->generateCommand, QString(row.command));
        // Marked as changed although nobody edited the rights.
        QVERIFY(rights->changed);
        // The window is the parent, not the wizard, so the rights are not deleted along with the
        // wizard.
        QCOMPARE(rights->parent(), s.editor.window.data());
    }
    wizard.reject();
}

void TestVpnWizards::untouchedObligatoryFieldsStopNext()
{
    // Rows never focused nor typed into are checked as they stand: the obligatory
    // addresses and the PKCS #12 file stop Next with the page's warning.
    const QString warning = "You need to fill in all the required fields correctly to proceed in the wizard.";
    {
        // Two refused pages take an "OK" each, and the cancelling takes the "Yes".
        Session s("vpn.cml", {"OK", "OK", "Yes"});
        QVERIFY(s.editor.opened);
        GCMLVPNP2PWizard wizard(s.editor.window);
        QVERIFY(showWizard(wizard));
        QVERIFY(type(wizard, "Local virtual IP address with mask", "[10.1.1.1]"));
        // Not touched so far, and already invalid.
        QVERIFY(!wizard.editors.value("Remote peer's virtual IP address")->isValid());
        wizard.next();
        QCOMPARE(wizard.currentId(), 0);
        QVERIFY(s.editor.boxes.texts.last().startsWith(warning));
        QVERIFY(s.editor.boxes.texts.last().contains(" * Remote peer's virtual IP address"));
        QVERIFY(type(wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
        wizard.next();
        // A defaulted field shows its hint as soon as its page shows, before any focus.
        QCOMPARE(wizard.editors.value("Port")->lineEditorWidget()->lineEditWidget()->text(),
                 QString("Enter value to change the default (1194)"));
        // The hint is shown in the field but is not its value: the row counts as valid because the
        // default applies.
        QVERIFY(wizard.editors.value("Port")->isValid());
        QVERIFY(type(wizard, "Remote IP address", "[203.0.113.7]"));
        wizard.next();
        QCOMPARE(wizard.currentId(), 2);
        wizard.next();
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(s.editor.boxes.texts.last().contains(" * PKCS12 local certificate"));
        wizard.reject();
    }
    {
        Session s("vpn.cml", {"Yes"});
        QVERIFY(s.editor.opened);
        GCMLVPNRASWizard wizard(s.editor.window);
        QVERIFY(showWizard(wizard));
        QVERIFY(type(wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
        // The warning as it is shown, kept among the artefacts.
        QString warned;
        bool saved = false;
        // This handler takes the warning itself, which is why the session has no "OK" among its
        // answers. The filter goes by the text, so other message boxes are left alone.
        ShownDialogs warnings(
            [](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                return box && box->text().contains("Virtual client IP address");
            },
            [&](QWidget *w) {
                auto *box = static_cast<QMessageBox *>(w);
                warned = box->text();
                const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
                QDir().mkpath(dir);
                saved = box->grab().save(dir + "/vpn-ras-obligatory-warning.png");
                // Without this click the box would stay open and `next()` would not return.
                box->button(QMessageBox::Ok)->click();
            });
        wizard.next();
        QCOMPARE(wizard.currentId(), 0);
        // Proves two things: the box did appear, and its picture was written.
        QVERIFY(saved);
        QVERIFY(warned.startsWith(warning));
        QVERIFY(warned.contains(" * Virtual client IP address"));
        QVERIFY(shoot(wizard, "vpn-ras-obligatory-refused"));
        wizard.reject();
        QCOMPARE(s.printed(), s.before);
    }
}

void TestVpnWizards::refusedClientRowsStopNext()
{
    // Two refusals for the client's row, first for the name and then for the address, and then the
    // cancelling.
    Session s("vpn.cml", {"OK", "OK", "Yes"});
    QVERIFY(s.editor.opened);
    GCMLVPNRASWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
    QVERIFY(type(wizard, "Virtual client IP address", "[10.8.0.2]"));
    wizard.next();
    wizard.next();
    QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    auto *page = qobject_cast<GCMLVPNRASClientPage *>(wizard.currentPage());
    QVERIFY(page);
    QMetaObject::invokeMethod(page, "addCCD");
    // `value(0)` gives null on an empty list, so a missing row fails the check below.
    auto *name = page->findChildren<SectionNameEditor *>().value(0);
    QVERIFY(name);
    // A blank ends the name the engine takes: the row is refused, not cut to "my".
    name->selectAll();
    QTest::keyClicks(name, "my client");
    QVERIFY(!name->isValid());
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    QVERIFY(s.editor.boxes.texts.last().contains(" * Client name"));
    name->selectAll();
    QTest::keyClicks(name, "office");
    QVERIFY(name->isValid());
    // Found by its tooltip, because the rows of clients are added at run time.
    ElemEditor *address = nullptr;
    for (ElemEditor *editor : page->findChildren<ElemEditor *>())
        if (editor->toolTip() == "IP address to be pushed to client")
            address = editor;
    QVERIFY(address);
    // The result is ignored on purpose: the value is meant to be refused, and the next line checks
    // that.
    address->setValue("nowhere", 0);
    QVERIFY(!address->isValid());
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    QVERIFY(s.editor.boxes.texts.last().contains(" * Client IP"));
    QVERIFY(address->setValue("[10.8.0.9]", 0));
    wizard.next();
    QCOMPARE(wizard.currentId(), 4);
    // The section made under a proposed name now bears the typed one, below the server's section.
    QVERIFY(son(son(gw(), cml_sect, "OPENVPN-RAS"), cml_sect, "office"));
    wizard.reject();
}

// A section name goes into the configuration, which holds the appliance's 8-bit set: Next
// stays and names the character the name cannot hold, which its field selects.
void TestVpnWizards::sectionNameNamesTheRefusedCharacter()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, marked);
    Session s("vpn.cml", {"OK"});
    QVERIFY(s.editor.opened);
    GCMLVPNP2PWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Local virtual IP address with mask", "[10.1.1.1]"));
    QVERIFY(type(wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
    auto *name = wizard.currentPage()->findChildren<SectionNameEditor *>().value(0);
    QVERIFY(name);
    // Each row gives the text to type, the character as the message names it, and the part that
    // the field must select.
    typeOver(name, typed);
    QCOMPARE(name->text(), typed);
    wizard.next();
    QCOMPARE(wizard.currentId(), 0);
    QVERIFY2(s.editor.boxes.texts.last().contains(" * OpenVPN section name: its character " + named
                                                  + " is outside the ISO-8859-2 character set"),
             qPrintable(s.editor.boxes.texts.last()));
    // The text is left as typed. The offending part is merely selected, so the user can overwrite
    // it at once.
    QCOMPARE(name->text(), typed);
    QCOMPARE(name->selectedText(), marked);
    wizard.reject();
}

void TestVpnWizards::routedNetworkOpensAgain()
{
    // The routes section stands before every interface: the route's gateway refers to
    // the new interface, which therefore goes in front of it.
    Session s("vpn-routes.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // Held by a pointer, so that it can be destroyed ahead of the window while the session goes
    // on.
    auto wizardOwner = std::make_unique<GCMLVPNP2PWizard>(s.editor.window);
    GCMLVPNP2PWizard &wizard = *wizardOwner;
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Local virtual IP address with mask", "[10.1.1.1]"));
    QVERIFY(type(wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
    wizard.next();
    QVERIFY(type(wizard, "Remote IP address", "[203.0.113.7]"));
    auto *physical = qobject_cast<GCMLVPNP2PPhysicalPage *>(wizard.currentPage());
    QVERIFY(physical && physical->routesEditor);
    // The first network makes the routes worth keeping: without one, the section made for them is
    // taken out again, as in netToNetTwice.
    physical->routesEditor->addNetwork();
    ElemEditor *network = routedNetwork(physical);
    QVERIFY(network && network->setValue("[192.168.50.0/24]", 0));
    wizard.next();
    QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    wizard.next();
    wizard.next();
    QCOMPARE(wizard.currentId(), 4);
    QCOMPARE(errorsOf(wizard.verifyBox.messages.join('\n')), QString());
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // The wizard is the window's child: it goes before the window does.
    wizardOwner.reset();
    const QStringList sons = systemSons();
    // The first condition is needed because a missing interface gives -1, which is less than any
    // position. The order asked for is `crontab`, the new interface, `openvpn`, and `routes`
    // further down.
    QVERIFY2(sons.indexOf("interface OPENVPN-N2N-IF") >= 0 && sons.indexOf("interface OPENVPN-N2N-IF") < sons.indexOf("routes")
                 && sons.indexOf("openvpn OPENVPN-N2N") == sons.indexOf("interface OPENVPN-N2N-IF") + 1
                 && sons.indexOf("interface OPENVPN-N2N-IF") == sons.indexOf("crontab") + 1,
             qPrintable(sons.join(", ")));
    const QByteArray printed = s.printed();
    // The network's route refers to the address of the peer through the interface, so it follows
    // when that address changes.
    QVERIFY(printed.contains("    static OPENVPN-N2N {\n      dest [192.168.50.0/24];\n"
                             "      gw ^system.OPENVPN-N2N-IF.ipv4.dest;\n"));
    QCOMPARE(errorsOf(verified(s.editor.window)), QString());
    // Verifying the tree in memory is not enough here: the order of the sections counts when the
    // text is read from top to bottom.
    QCOMPARE(reopened(s), QString());
}

void TestVpnWizards::forwardReferenceFailsVerification()
{
    // A reference to a node that stands behind it is found in the tree but refused when
    // the saved text is read: verification says so, as the load would.
    Session s("vpn-routes.cml");
    QVERIFY(s.editor.opened);
    // Without messages at the start, so what appears later comes from the route added here.
    QCOMPARE(verified(s.editor.window), QString());
    TIGCMLCfg *routes = itemOf(sonOfType(gw(), "routes"));
    QVERIFY(routes);
    // Built through the tree editor, without a wizard, since a wizard would put the interface in
    // front of the route.
    TIGCMLCfg *route = TreeEditor::instance().addNode(routes, 0, 2, "static", "later");
    QVERIFY(route);
    TIGCMLCfg *dest = TreeEditor::instance().addNode(route, 0, 2, "dest", QString());
    TIGCMLCfg *gateway = TreeEditor::instance().addNode(route, 0, 2, "gw", QString());
    QVERIFY(dest && gateway);
    QVERIFY(setElemValue(dest, "dst", "[10.7.0.0/16]", 0));
    // The value is accepted, as the path can be found in the tree. The order is not judged until
    // the verification.
    QVERIFY(setElemValue(gateway, "gw", "^system.tun9.ipv4.dest", 0));
    const QString messages = verified(s.editor.window);
    QVERIFY2(messages.contains("CMLT-530-E Forward reference encountered")
                 && messages.contains("routes.later.gw: Variable/path '^system.tun9.ipv4.dest' dereferencing failed"),
             qPrintable(messages));
    // Backward, the same reference verifies.
    QVERIFY(setElemValue(gateway, "gw", "[192.168.1.254]", 0));
    QCOMPARE(verified(s.editor.window), QString());
}

void TestVpnWizards::everyBranchOpensAgain_data()
{
    QTest::addColumn<bool>("netToNet");
    // Index into the list of certificate forms in the test: 0 is PKCS #12, 1 is PEM files, 2 is
    // the static key.
    QTest::addColumn<int>("branch");
    QTest::addColumn<bool>("clientMode");
    QTest::newRow("net-to-net, PKCS #12") << true << 0 << false;
    QTest::newRow("net-to-net, PEM, client mode") << true << 1 << true;
    QTest::newRow("net-to-net, static key") << true << 2 << false;
    QTest::newRow("remote access, PKCS #12, clients") << false << 0 << false;
    QTest::newRow("remote access, PEM, clients") << false << 1 << false;
}

void TestVpnWizards::everyBranchOpensAgain()
{
    QFETCH(bool, netToNet);
    QFETCH(int, branch);
    QFETCH(bool, clientMode);
    // Every branch that adds nodes, finished: what the editor saves opens again.
    Session s("vpn-routes.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // The pages differ but the steps are the same, so both wizards run through their common base.
    std::unique_ptr<GCMLVPNWizardBase> wizard;
    if (netToNet)
        wizard = std::make_unique<GCMLVPNP2PWizard>(s.editor.window);
    else
        wizard = std::make_unique<GCMLVPNRASWizard>(s.editor.window);
    QVERIFY(showWizard(*wizard));
    if (netToNet) {
        QVERIFY(type(*wizard, "Local virtual IP address with mask", "[10.1.1.1]"));
        QVERIFY(type(*wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
    } else {
        QVERIFY(type(*wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
        QVERIFY(type(*wizard, "Virtual client IP address", "[10.8.0.2]"));
    }
    wizard->next();
    if (netToNet) {
        QVERIFY(type(*wizard, "Remote IP address", "[203.0.113.7]"));
        // An optional row, filled because it adds to the configuration that is opened again.
        QVERIFY(wizard->editors.value("Remote port")->setValue("1195", 0));
        auto *physical = qobject_cast<GCMLVPNP2PPhysicalPage *>(wizard->currentPage());
        QVERIFY(physical && physical->routesEditor);
        physical->routesEditor->addNetwork();
        QVERIFY(routedNetwork(physical) && routedNetwork(physical)->setValue("[192.168.50.0/24]", 0));
    }
    wizard->next();
    QWizardPage *certificates = wizard->currentPage();
    const QStringList branches = {"Single PKCS #12", "Multiple certificate/key files in PEM format",
                                  "Preshared static key file"};
    QRadioButton *chosen = nullptr;
    // Compares the beginning, as the full label may go on behind the words in the list.
    for (QRadioButton *button : certificates->findChildren<QRadioButton *>())
        if (button->text().startsWith(branches.at(branch)))
            chosen = button;
    QVERIFY(chosen);
    chosen->click();
    if (clientMode) {
        auto *page = qobject_cast<GCMLVPNP2PCertificatePage *>(certificates);
        QVERIFY(page && page->tlsModeSelect);
        // Index 1 is the client role; without this step the wizard stays with the server role.
        page->tlsModeSelect->setCurrentIndex(1);
    }
    if (branch == 0) {
        QVERIFY(wizard->editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
    } else if (branch == 1) {
        QVERIFY(wizard->editors.value("CA certificate")->setValue("services", 0));
        QVERIFY(wizard->editors.value("Local certificate")->setValue("gw-p12", 0));
        QVERIFY(wizard->editors.value("Local private key")->setValue("n2n-key", 0));
    } else {
        QVERIFY(wizard->editors.value("Static key file")->setValue("n2n-key", 0));
    }
    wizard->next();
    // The remote access wizard has the clients' page in between, so it takes one Next more to
    // reach the keepalive rows.
    if (!netToNet) {
        auto *clients = qobject_cast<GCMLVPNRASClientPage *>(wizard->currentPage());
        QVERIFY(clients);
        checkBox(clients, "Allow connection among clients")->setChecked(true);
        checkBox(clients, "Allow multiple clients with the same common name")->setChecked(true);
        QVERIFY(wizard->editors.value("Push DNS1 to client")->setValue("[192.168.1.53]", 0));
        QVERIFY(wizard->editors.value("Push NTP to client")->setValue("[192.168.1.123]", 0));
        QMetaObject::invokeMethod(clients, "addCCD");
        // As the client was just added, the last editor with this tooltip belongs to its row.
        ElemEditor *address = nullptr;
        for (ElemEditor *editor : clients->findChildren<ElemEditor *>())
            if (editor->toolTip() == "IP address to be pushed to client")
                address = editor;
        QVERIFY(address && address->setValue("[10.8.0.9]", 0));
        wizard->next();
    }
    QVERIFY(wizard->editors.value("Keepalive ping timeout")->setValue("10", 0));
    QVERIFY(wizard->editors.value("Keepalive ping restart timeout")->setValue("60", 0));
    wizard->next();
    // Taken from the wizard's own list, as the last page is 4 in one wizard and 5 in the other.
    QCOMPARE(wizard->currentId(), wizard->pageIds().last());
    QCOMPARE(errorsOf(wizard->verifyBox.messages.join('\n')), QString());
    wizard->accept();
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    QCOMPARE(errorsOf(verified(s.editor.window)), QString());
    // The wizard is a child of the window and has to be gone before the configuration is opened
    // again.
    wizard.reset();
    QCOMPARE(reopened(s), QString());
}

void TestVpnWizards::treeBehindRunningWizards_data()
{
    QTest::addColumn<int>("nested");  // no shared-file wizard, one finished, one cancelled
    QTest::addColumn<bool>("outerFinishes");
    QTest::newRow("alone, finish") << 0 << true;
    QTest::newRow("alone, cancel") << 0 << false;
    QTest::newRow("nested finish, finish") << 1 << true;
    QTest::newRow("nested finish, cancel") << 1 << false;
    QTest::newRow("nested cancel, finish") << 2 << true;
    QTest::newRow("nested cancel, cancel") << 2 << false;
}

void TestVpnWizards::treeBehindRunningWizards()
{
    QFETCH(int, nested);
    QFETCH(bool, outerFinishes);
    installConfigWizards();
    Session s("vpn.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TreeModelBase *model = s.editor.window->model();
    // Watches the model for the whole test and reports a broken signal order or a wrong index as a
    // failure, even if the picture looks right.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With everything expanded, the complete comparison covers every item of the tree.
    model->view()->expandAll();
    QCOMPARE(wrongRows(model, true), QString());
    QWidget *viewport = model->view()->viewport();
    // Taken before the wizard exists; `seen` compares later pictures with it.
    const QImage before = viewport->grab().toImage();
    // While a wizard runs the tree shows its picture from before, or else a right tree.
    auto seen = [&] { return viewport->grab().toImage() == before ? QString() : wrongRows(model, false); };
    {
        GCMLVPNP2PWizard wizard(s.editor.window);
        QVERIFY(showWizard(wizard));
        QVERIFY(toCertificatePage(wizard));
        QCOMPARE(seen(), QString());
        if (nested) {
            // The CA row's "Create new shared-file" runs the shared-file wizard.
            QString whileNested = "the shared-file wizard did not show";
            int nestedResult = -1;
            ShownDialogs shown([](QWidget *w) { return qobject_cast<GCMLSharedFileWizard *>(w) != nullptr; },
                               [&](QWidget *w) {
                                   auto *shared = static_cast<GCMLSharedFileWizard *>(w);
                                   // Looked at while both wizards are open, before the inner one
                                   // has changed anything further.
                                   whileNested = seen();
                                   ElemEditor *path = shared->editors.value("Filename on Velkor");
                                   if (nested == 1 && path && path->setValue("\"ca.pem\"", 0))
                                       shared->accept();
                                   // Covers the cancelled case, and also a Finish that was
                                   // refused: the inner wizard is closed in any case, so that
                                   // `trigger()` returns.
                                   if (shared->isVisible())
                                       shared->reject();
                                   nestedResult = shared->result();
                               });
            QAction create("Create new shared-file");
            // Stands in for the entry of the row's menu. The connection has the CA row's editor as
            // its receiver, so the new section is meant for that row.
            connect(&create, &QAction::triggered, wizard.editors.value("CA certificate"),
                    &ElemEditor::createSharedFile);
            create.trigger();
            QCOMPARE(nestedResult, int(nested == 1 ? QDialog::Accepted : QDialog::Rejected));
            QCOMPARE(whileNested, QString());
            // The outer wizard still runs: the model stays quiet.
            QVERIFY(s.blocked());
            QCOMPARE(seen(), QString());
        }
        QVERIFY(wizard.editors.value("PKCS12 local certificate")->setValue("gw-p12", 0));
        wizard.next();
        wizard.next();
        QCOMPARE(wizard.currentId(), 4);
        QCOMPARE(seen(), QString());
        if (outerFinishes)
            wizard.accept();
        else
            wizard.reject();
        QCOMPARE(wizard.result(), int(outerFinishes ? QDialog::Accepted : QDialog::Rejected));
        QVERIFY(!s.blocked());
        // The model is in step again as soon as the wizard has ended, while the wizard object
        // still exists.
        QCOMPARE(wrongRows(model, true), QString());
    }
    // Repeated after the wizard has been destroyed, as its destruction could still touch the tree.
    QCOMPARE(wrongRows(model, true), QString());
    // Cancelling also has to undo the section that a finished inner wizard added.
    if (!outerFinishes)
        QCOMPARE(s.printed(), s.before);
}

// A child run: the editor on the file in a process of its own, and what its verifier says.
int verifyInAProcessOfItsOwn(const QString &file)
{
    // Returns 0 when the verifier says nothing, 1 when it has messages and 2 when the file did not
    // open. The messages go to the error output, which the calling test reads for its failure
    // text.
    OpenedEditor e(file, {"OK"});
    if (!e.opened) {
        std::fprintf(stderr, "not opened: %s\n", qPrintable(e.boxes.texts.join('\n')));
        return 2;
    }
    const QString said = verified(e.window);
    if (!said.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(said));
    return said.isEmpty() ? 0 : 1;
}

// Written out instead of QTEST_MAIN, because the program has a second mode besides the tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Decided before `qExec`, which would take `--verify` for an option of its own. The
    // application object above is needed in both modes, as both open an editor window.
    if (argc == 3 && QByteArray(argv[1]) == "--verify")
        return verifyInAProcessOfItsOwn(QString::fromLocal8Bit(argv[2]));
    // Fixes the font resolution at 96 dpi, so that sizes and pictures do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestVpnWizards test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_vpnwizards.moc"
