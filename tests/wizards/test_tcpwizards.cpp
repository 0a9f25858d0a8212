// The two TCP proxy wizards over a real editor window: what they add to the printed
// configuration, where the proxy lands, the existing-ACL branch and its undoing.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/messagelist.h"
#include "gui/wizards/tcpproxywizards.h"
#include "tests/wizards/wizard_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace {

using namespace wizard_fixture;

// Types text into the value editor registered under label.

QRadioButton *existingBranch(GCMLWizard &wizard)
{
    // Compares the exact label over all nested children of the wizard and gives null when no
    // button carries it, so callers check the result before clicking.
    for (QRadioButton *radio : wizard.findChildren<QRadioButton *>())
        if (radio->text() == "Use existing accepting ACL")
            return radio;
    return nullptr;
}

// The wizard to the internal network, or the one to the external network, on the window.
std::unique_ptr<GCMLTcpProxyWizard> tcpWizard(bool internal, GCMLWidget *window)
{
    // The window becomes the wizard's parent while the caller owns it through the pointer. The
    // caller therefore has to let the wizard go before the window, or it would be deleted twice.
    if (internal)
        return std::make_unique<GCMLTcpNotranspProxyWizard>(window);
    return std::make_unique<GCMLTcpTranspProxyWizard>(window);
}

}  // namespace

// Each test opens its own Session on a sample configuration, with the answers for the message
// boxes listed in the order they come up. It then walks the wizard through page 0 (general), 1
// (access), 2 (miscellaneous) and 3 (recapitulation). The wizard edits the live tree while it
// runs, so tests look at the tree between steps as well as at the end. A finished run is compared
// section by section, a cancelled one by the whole printed text against `before`.
class TestTcpWizards : public QObject
{
    Q_OBJECT

private slots:
    void internalProxyWithItsDefaults();
    void externalProxyWithItsDefaults();
    void existingAclBranchAndCancel();
    void proxyPlacement_data();
    void proxyPlacement();
    void miscellaneousRows();
    void untouchedObligatoryFieldsStopNext();
    void everyBranchOpensAgain_data();
    void everyBranchOpensAgain();
    void accessPagesFitTheWizard_data();
    void accessPagesFitTheWizard();
};

void TestTcpWizards::internalProxyWithItsDefaults()
{
    // The single "Yes" goes to the question that finishing the wizard asks.
    Session s("tcp.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // Taken before the wizard is constructed, because the wizard puts its sections into the tree
    // before it is finished.
    const QStringList before = systemSons();
    GCMLTcpNotranspProxyWizard wizard(s.editor.window);
    QCOMPARE(wizard.windowTitle(), QString("TCP proxy to internal network wizard"));
    QVERIFY(showWizard(wizard));
    QVERIFY(shoot(wizard, "tcp-internal-first"));
    QCOMPARE(wizard.field("Proxy name").toString(), QString("TCP-PROXY-IN"));
    // The first interface is chosen at once.
    QCOMPARE(wizard.editorValue("Interface"), QString("lan"));
    // The port has no usable default; without it Next would stay on page 0.
    QVERIFY(type(wizard, "Port", "8443"));
    wizard.next();
    QCOMPARE(wizard.currentId(), 1);
    QCOMPARE(wizard.field("ACL name").toString(), QString("TCP-PROXY-IN-ACCEPT"));
    // The accepting, visible ACLs are offered, in tree order.
    GCMLItemSelect *select = qobject_cast<GCMLTcpProxyAccessPage *>(wizard.page(1))->aclSelect;
    QVERIFY(select);
    QCOMPARE(select->count(), 2);
    QCOMPARE(select->itemText(0), QString("office"));
    QCOMPARE(select->itemText(1), QString("branch"));
    QVERIFY(type(wizard, "Terminal network server socket", "[192.168.1.13]:443"));
    wizard.next();
    // Passes the miscellaneous page with its defaults, which is why the empty `monitoring` and
    // `tcpserver` sections appear in the printed proxy below.
    wizard.next();
    QCOMPARE(wizard.currentId(), 3);
    QVERIFY(wizard.recapLabel && wizard.recapLabel->text().contains("session-acl TCP-PROXY-IN-ACCEPT"));
    QVERIFY(shoot(wizard, "tcp-internal-last"));
    // The recapitulation has verified the configuration by now; its messages are put into the
    // failure text.
    QVERIFY2(wizard.verifyBox.count() == 0, qPrintable(wizard.verifyBox.messages.join('\n')));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));

    // The ACL in front of the first visible ACL, the proxy in front of the first visible proxy.
    QStringList expected = before;
    expected.insert(before.indexOf("acl office"), "acl TCP-PROXY-IN-ACCEPT");
    // Searched in `expected`, not in `before`, because the ACL has just been inserted. If `acl
    // office` were at 3 and `ssh-relay` at 6, the proxy would belong at 7 and not at 6.
    expected.insert(expected.indexOf("tcp-proxy ssh-relay"), "tcp-proxy TCP-PROXY-IN");
    QCOMPARE(systemSons(), expected);
    // The ACL and the proxy refer to each other: `service` names the proxy here, and `session-acl`
    // names the ACL in the section below.
    QCOMPARE(sectionText(son(gw(), cml_sect, "TCP-PROXY-IN-ACCEPT")),
             QString("acl TCP-PROXY-IN-ACCEPT {\n    from { * };\n    accept;\n    service { TCP-PROXY-IN };\n  }"));
    QCOMPARE(sectionText(son(gw(), cml_sect, "TCP-PROXY-IN")),
             QString("tcp-proxy TCP-PROXY-IN {\n"
                     "    session-acl TCP-PROXY-IN-ACCEPT {\n      plug-to [192.168.1.13] : 443;\n    }\n"
                     "    listen-on {\n      non-transparent iface lan port 8443;\n    }\n"
                     "    monitoring {\n    }\n    tcpserver {\n    }\n  }"));
    QCOMPARE(verified(s.editor.window), QString());
    // The tree's model is released again once the wizard has finished.
    QVERIFY(!s.blocked());
}

void TestTcpWizards::externalProxyWithItsDefaults()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    const QStringList before = systemSons();
    GCMLTcpTranspProxyWizard wizard(s.editor.window);
    QCOMPARE(wizard.windowTitle(), QString("TCP proxy to external network wizard"));
    QVERIFY(showWizard(wizard));
    QVERIFY(shoot(wizard, "tcp-external-first"));
    QVERIFY(type(wizard, "Port", "443"));
    wizard.next();
    // No accepting ACL in this configuration: the existing branch offers nothing.
    GCMLItemSelect *select = qobject_cast<GCMLTcpProxyAccessPage *>(wizard.page(1))->aclSelect;
    // The list has to exist and be empty. A null pointer would mean that the page was not built as
    // expected.
    QVERIFY(select && select->count() == 0);
    // No server socket is typed: the transparent proxy has no such obligatory row, and its
    // `session-acl` stays empty below.
    wizard.next();
    wizard.next();
    QVERIFY(shoot(wizard, "tcp-external-last"));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // Neither an ACL nor a proxy before: both go to the end of the system.
    const QStringList added = {"tcp-proxy TCP-PROXY-OUT", "acl TCP-PROXY-OUT-ACCEPT"};
    // The order of the two additions matters: the proxy comes first and its ACL behind it.
    QCOMPARE(systemSons(), before + added);
    // Unlike the ACL of the internal proxy, this one carries `to transparent { * }`.
    QCOMPARE(sectionText(son(gw(), cml_sect, "TCP-PROXY-OUT-ACCEPT")),
             QString("acl TCP-PROXY-OUT-ACCEPT {\n    from { * };\n    to transparent { * };\n    accept;\n"
                     "    service { TCP-PROXY-OUT };\n  }"));
    QCOMPARE(sectionText(son(gw(), cml_sect, "TCP-PROXY-OUT")),
             QString("tcp-proxy TCP-PROXY-OUT {\n    session-acl TCP-PROXY-OUT-ACCEPT {\n    }\n"
                     "    listen-on {\n      transparent iface lan port 443;\n    }\n"
                     "    monitoring {\n    }\n    tcpserver {\n    }\n  }"));
}

void TestTcpWizards::existingAclBranchAndCancel()
{
    Session s("tcp.cml", {"OK", "Yes"});
    QVERIFY(s.editor.opened);
    // Reads the list from the live tree on every call, so the same expression shows each change
    // the page makes.
    auto services = [](const char *acl) { return text(sonOfType(son(gw(), cml_sect, acl), "service")); };
    const QString office = services("office");
    const QString branch = services("branch");
    GCMLTcpNotranspProxyWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Port", "8443"));
    wizard.next();
    // Built: the new ACL is in force and no existing list changed.
    QCOMPARE(services("office"), office);
    // `aclItem` follows the ACL in force. It is the wizard's own here, `office` after the radio
    // button is clicked.
    QCOMPARE(wizard.aclItem.data(), itemOf(son(gw(), cml_sect, "TCP-PROXY-IN-ACCEPT")));
    QRadioButton *existing = existingBranch(wizard);
    QVERIFY(existing);
    existing->click();
    // The choice takes effect at the click, without Next: the proxy's name is appended to the list
    // of the first offered ACL, which is index 0, `office`.
    QCOMPARE(services("office"), QString("service { ssh-relay, TCP-PROXY-IN };"));
    // The wizard's own ACL is hidden and not removed, so it can still be found by name.
    QVERIFY(son(gw(), cml_sect, "TCP-PROXY-IN-ACCEPT")->flags & CML_HIDDEN);
    QCOMPARE(wizard.aclItem.data(), itemOf(son(gw(), cml_sect, "office")));
    // Another ACL takes the name over.
    GCMLItemSelect *select = qobject_cast<GCMLTcpProxyAccessPage *>(wizard.page(1))->aclSelect;
    // Index 1 is `branch`. The name has to leave `office` exactly as it was, or two ACLs would
    // serve the proxy.
    select->setCurrentIndex(1);
    QCOMPARE(services("office"), office);
    QCOMPARE(services("branch"), QString("service { ssh-relay, TCP-PROXY-IN };"));
    // Renamed on the general page: the chosen list follows on the next entry.
    wizard.back();
    // Takes the first line edit of the page for the proxy name; the field checked below confirms
    // that it was the right one.
    auto *name = qobject_cast<QLineEdit *>(wizard.page(0)->findChild<QLineEdit *>());
    QVERIFY(name);
    name->setText("RELAY");
    QCOMPARE(wizard.field("Proxy name").toString(), QString("RELAY"));
    wizard.next();
    // The old name is replaced, not joined by the new one: `TCP-PROXY-IN` is gone from the list
    // and `RELAY` stands in its place.
    QCOMPARE(services("branch"), QString("service { ssh-relay, RELAY };"));
    QVERIFY(type(wizard, "Terminal network server socket", "[192.168.1.13]:443"));
    wizard.next();
    wizard.next();
    QVERIFY(wizard.recapLabel->text().contains("session-acl branch"));
    // Cancelling has to undo more than the new sections, since the list of an ACL that existed
    // before was changed too.
    wizard.reject();
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QCOMPARE(services("branch"), branch);
    QCOMPARE(services("office"), office);
    QCOMPARE(s.printed(), s.before);
}

void TestTcpWizards::proxyPlacement_data()
{
    QTest::addColumn<QString>("file");
    // The son of the system that must stand directly in front of the new proxy.
    QTest::addColumn<QString>("behind");
    QTest::newRow("no proxy: last son") << "wizard.cml" << "resolver r1";
    QTest::newRow("a proxy first: last son") << "tcp-first.cml" << "interface lan";
    // Behind the item before the first visible proxy, a hidden one included.
    QTest::newRow("proxies further down") << "tcp.cml" << "tcp-proxy old-relay";
}

void TestTcpWizards::proxyPlacement()
{
    QFETCH(QString, file);
    QFETCH(QString, behind);
    Session s(file, {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLTcpTranspProxyWizard wizard(s.editor.window);
    // No Next is needed: the proxy is in the tree as soon as the wizard shows, so its place can be
    // read at once.
    QVERIFY(showWizard(wizard));
    const QStringList sons = systemSons();
    const int at = int(sons.indexOf("tcp-proxy TCP-PROXY-OUT"));
    // Rejects -1, which means not found, and also 0, where there would be no son at `at - 1`.
    QVERIFY2(at > 0, qPrintable(sons.join(", ")));
    QCOMPARE(sons.at(at - 1), behind);
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

void TestTcpWizards::miscellaneousRows()
{
    Session s("tcp.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    GCMLTcpNotranspProxyWizard wizard(s.editor.window);
    QVERIFY(showWizard(wizard));
    QVERIFY(type(wizard, "Port", "8443"));
    wizard.next();
    QVERIFY(type(wizard, "Terminal network server socket", "[192.168.1.13]:443"));
    // The client's own address towards the server.
    for (QCheckBox *box : wizard.page(1)->findChildren<QCheckBox *>())
        if (box->text() == "Client source address")
            box->setChecked(true);
    wizard.next();
    for (QCheckBox *box : wizard.page(2)->findChildren<QCheckBox *>()) {
        // The section is there by default, so clearing the box has to take it out again.
        if (box->text() == "Monitoring")
            box->setChecked(false);
        // One box stands for three entries: the daily, weekly and monthly statistics.
        if (box->text() == "Generate statistics")
            box->setChecked(true);
    }
    QVERIFY(type(wizard, "Maximum session time", "600"));
    // One direction's idle timeout keeps the item of both.
    QVERIFY(type(wizard, "Server-Client idle timeout", "90"));
    wizard.next();
    QVERIFY(shoot(wizard, "tcp-internal-misc-recap"));
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    cml_node *proxy = son(gw(), cml_sect, "TCP-PROXY-IN");
    QVERIFY(proxy);
    QVERIFY(!sonOfType(proxy, "monitoring"));
    for (const char *stats : {"stats-daily", "stats-weekly", "stats-monthly"})
        QVERIFY2(sonOfType(proxy, stats), stats);
    cml_node *session = sonOfType(proxy, "session-acl");
    QVERIFY(session);
    QCOMPARE(text(sonOfType(session, "max-time")), QString("max-time 600;"));
    // The entry holds both directions, client to server first. The 90 was typed for the server's
    // direction, so the untouched one is written as 0.
    QCOMPARE(text(sonOfType(session, "idle-timeout-peer")), QString("idle-timeout-peer 0 90;"));
    // A row left alone adds no entry.
    QVERIFY(!sonOfType(session, "cl2srv-halfclosed-time"));
    QCOMPARE(text(sonOfType(session, "source-address")), QString("source-address client;"));
    // The process model stays, without the empty limit.
    QVERIFY(sonOfType(proxy, "tcpserver") && !sonOfType(sonOfType(proxy, "tcpserver"), "max-children"));
    QCOMPARE(verified(s.editor.window), QString());
}

void TestTcpWizards::untouchedObligatoryFieldsStopNext()
{
    // The port and the server's socket left as they were built: Next shows the warning.
    {
        // The answers in order: one "OK" for each of the two refused pages, then "Yes" for the
        // cancelling.
        Session s("tcp.cml", {"OK", "OK", "Yes"});
        QVERIFY(s.editor.opened);
        GCMLTcpNotranspProxyWizard wizard(s.editor.window);
        QVERIFY(showWizard(wizard));
        // The editor is invalid before anyone touches it, so the refusal does not depend on an
        // edit having taken place.
        QVERIFY(!wizard.editors.value("Port")->isValid());
        wizard.next();
        QCOMPARE(wizard.currentId(), 0);
        QVERIFY(s.editor.boxes.texts.last().contains(" * Port"));
        QVERIFY(shoot(wizard, "tcp-internal-port-refused"));
        QVERIFY(type(wizard, "Port", "8443"));
        wizard.next();
        QCOMPARE(wizard.currentId(), 1);
        // Page 1 refuses in the same way, this time for the socket that the proxy connects to.
        wizard.next();
        QCOMPARE(wizard.currentId(), 1);
        QVERIFY(s.editor.boxes.texts.last().contains(" * Terminal network server socket"));
        wizard.reject();
        QCOMPARE(s.printed(), s.before);
    }
    {
        // The external wizard has one refusal to answer, as its access page asks for no server
        // socket.
        Session s("wizard.cml", {"OK", "Yes"});
        QVERIFY(s.editor.opened);
        GCMLTcpTranspProxyWizard wizard(s.editor.window);
        QVERIFY(showWizard(wizard));
        wizard.next();
        QCOMPARE(wizard.currentId(), 0);
        QVERIFY(s.editor.boxes.texts.last().contains(" * Port"));
        wizard.reject();
    }
}

void TestTcpWizards::everyBranchOpensAgain_data()
{
    QTest::addColumn<bool>("internal");
    QTest::addColumn<bool>("existingAcl");
    QTest::addColumn<QString>("file");
    // A proxy name of this many characters typed, none: the wizard's own.
    QTest::addColumn<int>("nameLength");
    QTest::newRow("internal, new ACL") << true << false << "tcp.cml" << 0;
    QTest::newRow("internal, existing ACL") << true << true << "tcp.cml" << 0;
    QTest::newRow("external, new ACL") << false << false << "wizard.cml" << 0;
    QTest::newRow("external, new ACL, proxies further down") << false << false << "tcp.cml" << 0;
    // The ACL's name proposed from the longest names that leave no room for its suffix.
    QTest::newRow("internal, new ACL, 56 characters") << true << false << "tcp.cml" << 56;
    QTest::newRow("internal, new ACL, 57 characters") << true << false << "tcp.cml" << 57;
    QTest::newRow("internal, new ACL, 63 characters") << true << false << "tcp.cml" << 63;
    QTest::newRow("external, new ACL, 63 characters") << false << false << "wizard.cml" << 63;
}

void TestTcpWizards::everyBranchOpensAgain()
{
    QFETCH(bool, internal);
    QFETCH(bool, existingAcl);
    QFETCH(QString, file);
    QFETCH(int, nameLength);
    // Every row filled that adds a node: what the editor saves opens again.
    Session s(file, {"Yes"});
    QVERIFY(s.editor.opened);
    // Declared after the session, so on an early return from a failed check the wizard is
    // destroyed before the window that is its parent.
    std::unique_ptr<GCMLTcpProxyWizard> wizard = tcpWizard(internal, s.editor.window);
    QVERIFY(showWizard(*wizard));
    // With a length of 57 this is a run of 57 `p`; with 0 the name that the wizard proposes is
    // kept and used for the lookups below.
    const QString proxy = nameLength ? QString(nameLength, QLatin1Char('p')) : wizard->field("Proxy name").toString();
    if (nameLength) {
        auto *name = wizard->page(0)->findChild<QLineEdit *>();
        QVERIFY(name);
        // Selects the proposed name so that the keys replace it. The text goes in as key events,
        // by the path a user's typing takes.
        name->selectAll();
        QTest::keyClicks(name, proxy);
        QCOMPARE(wizard->field("Proxy name").toString(), proxy);
    }
    QVERIFY(type(*wizard, "Port", "8443"));
    wizard->next();
    QCOMPARE(wizard->currentId(), 1);
    // Works for the short names too: `TCP-PROXY-IN` is shorter than 56, so `left` returns it whole
    // and the result is `TCP-PROXY-IN-ACCEPT`.
    const QString acl = proxy.left(56) + "-ACCEPT";
    QCOMPARE(wizard->field("ACL name").toString(), acl);
    if (nameLength) {
        // The long name widens nothing.
        auto *scroll = wizard->currentPage()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Retried, because the layout settles in the event loop after the page has changed.
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(shoot(*wizard, QString("tcp-%1-access-%2").arg(internal ? "internal" : "external").arg(nameLength)));
    }
    if (existingAcl) {
        // The rows with an existing ACL use `tcp.cml`, whose accepting ACLs give this branch
        // something to choose.
        QVERIFY(existingBranch(*wizard));
        existingBranch(*wizard)->click();
    }
    if (internal) {
        QVERIFY(type(*wizard, "Terminal network server socket", "[192.168.1.13]:443"));
        for (QCheckBox *box : wizard->page(1)->findChildren<QCheckBox *>())
            if (box->text() == "Client source address")
                box->setChecked(true);
    }
    wizard->next();
    QCOMPARE(wizard->currentId(), 2);
    for (QCheckBox *box : wizard->page(2)->findChildren<QCheckBox *>())
        if (box->text() == "Generate statistics")
            box->setChecked(true);
    for (const char *label : {"Maximum number of children", "Maximum session time", "Client-Server idle timeout",
                              "Server-Client idle timeout", "Client-Server halfclosed time",
                              "Server-Client halfclosed time"}) {
        ElemEditor *editor = wizard->editors.value(label);
        // `qstrcmp` gives 0 for equal strings, so the number of children gets "1000" and the five
        // time limits get "60".
        QVERIFY2(editor && editor->setValue(qstrcmp(label, "Maximum number of children") ? "60" : "1000", 0), label);
    }
    wizard->next();
    QCOMPARE(wizard->currentId(), 3);
    QVERIFY2(wizard->verifyBox.count() == 0, qPrintable(wizard->verifyBox.messages.join('\n')));
    wizard->accept();
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
    // The wizard is the window's child, so it is destroyed here, before the configuration is
    // opened again.
    wizard.reset();
    cml_node *made = son(gw(), cml_sect, proxy.toLatin1().constData());
    QVERIFY2(made, qPrintable(systemSons().join(", ")));
    // The text of a section is its heading alone, which is why the expected string ends at the
    // opening brace.
    if (!existingAcl)
        QCOMPARE(text(sonOfType(made, "session-acl")), "session-acl " + acl + " {");
    QCOMPARE(reopened(s), QString());
}

void TestTcpWizards::accessPagesFitTheWizard_data()
{
    QTest::addColumn<bool>("transparent");
    QTest::newRow("internal") << false;
    QTest::newRow("external") << true;
}

void TestTcpWizards::accessPagesFitTheWizard()
{
    QFETCH(bool, transparent);
    Session s("tcp.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // The factory asks for `internal`, the opposite of this column.
    std::unique_ptr<GCMLTcpProxyWizard> wizard = tcpWizard(!transparent, s.editor.window);
    QVERIFY(showWizard(*wizard));
    QVERIFY(type(*wizard, "Port", "8443"));
    wizard->next();
    QCOMPARE(wizard->currentId(), 1);
    QWizardPage *page = wizard->currentPage();
    auto *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // No sideways scrolling, every button of the list editors whole.
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(shoot(*wizard, transparent ? "tcp-external-access" : "tcp-internal-access"));
    QWidget *viewport = scroll->viewport();
    int buttons = 0;
    // Goes through the whole page, so buttons inside the nested list editors are measured as well.
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        // Asks whether the button would show along with the page, which leaves out buttons that
        // the page itself hides.
        if (!button->isVisibleTo(page))
            continue;
        ++buttons;
        // The corner is mapped into the viewport. `right()` is left + width - 1: in a viewport of
        // 400, a button 80 wide at 320 ends at 399 and passes, while at 321 it ends at 400 and
        // counts as cut.
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        QVERIFY2(shown.left() >= 0 && shown.right() < viewport->width(), qPrintable(button->text() + " is cut"));
    }
    // Without a visible button the loop would have checked nothing and passed.
    QVERIFY(buttons > 0);
    wizard->reject();
    QCOMPARE(s.printed(), s.before);
}

QTEST_MAIN(TestTcpWizards)
#include "test_tcpwizards.moc"
